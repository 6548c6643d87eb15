// The asynchronous stage over the request list: delivery order (head-linked records before the
// appended ones, posts in post order), async_load during and after an event, the maps destroyed,
// subtypes outside 60 to 75 (and 65) raising nothing while their clean-up still runs, records
// left alone (new, inactive, sending), progress events, delivery while a room change waits, the
// shared request counter, and a producer thread posting while the stage runs (the lock order
// "HttpMutex" before "DsMutex"; run under ThreadSanitizer with -DTARVEX_TSAN=ON).
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EventWorld.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "game/Async_Events.h"
#include "world/Event_Names.h"
#include "platform/Thread.h"
#include "services/AsyncQueue.h"

namespace {

struct Seen {
    int32_t instance;
    int32_t subtype;
    int32_t asyncLoad;
    std::string n;  // the map's "n" entry, "-" without one
};

class AsyncStage : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        Drain();
        Ds_FreeAll();
        s_seen.clear();
        s_action = [](CInstance* self) {
            s_seen.push_back({self->m_id, Event_CurrentSubtype(), g_AsyncLoad, EntryN()});
        };
    }
    void TearDown() override {
        Drain();
        Ds_FreeAll();
        EventWorld::TearDown();
    }
    static void Drain() {
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) AsyncRequest_Remove(r);
    }
    static std::string EntryN() {
        CDS_Map* m = g_DsMaps.Get(g_AsyncLoad);
        if (!m) return "-";
        RValue key{{0}, 0, VALUE_UNDEFINED};
        RValue_SetString(&key, "n");
        CDS_Map::Entry* e = m->Find(&key);
        RValue_Free(&key);
        if (!e) return "-";
        if (RValue_Kind(&e->value) == VALUE_STRING) return e->value.pRefString->Text();
        return std::to_string(int(e->value.val));
    }
    // Objects answering other event (7, s) for each subtype given; the lists rebuilt.
    int32_t Listener(std::initializer_list<int32_t> subtypes) {
        const int32_t index = Object_Add();
        for (int32_t s : subtypes) Object_Get(index)->AddOwnEvent(EVENT_OTHER, s, nullptr);
        Object_BuildEventList(EVENT_OTHER, 128);
        return index;
    }
    static int32_t MapN(double n) {
        return DsMap_CreateFromList(1, "n", n, static_cast<const char*>(nullptr));
    }
    static int32_t ListLength() {
        MutexLock lock(HttpMutex());
        int32_t n = 0;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) ++n;
        return n;
    }
    static int32_t LiveMaps() { return DsMap_CountLive(nullptr); }

    static inline std::vector<Seen> s_seen;
};

// A producer's own record: its process callback makes a map {"n": subtype} and answers the
// record's subtype; its clean-up counts.
struct OwnRecord {
    int32_t subtype;
    int32_t cleanups = 0;
};
int32_t OwnProcess(HTTP_REQ_CONTEXT*, void* user, int32_t* map) {
    auto* own = static_cast<OwnRecord*>(user);
    *map = DsMap_CreateFromList(1, "n", double(own->subtype), static_cast<const char*>(nullptr));
    return own->subtype;
}
void OwnCleanup(HTTP_REQ_CONTEXT* r) { ++static_cast<OwnRecord*>(r->m_pUserData)->cleanups; }

HTTP_REQ_CONTEXT* Own(OwnRecord* own, bool append, int32_t state = kHttpStateFinished) {
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, OwnProcess, OwnCleanup, own, append);
    r->m_state = state;
    return r;
}

TEST_F(AsyncStage, PostsArriveInPostOrderAfterFinishedRecordsAtTheHead) {
    const int32_t a = Make(Listener({70}))->m_id;
    const int32_t b = Make(Listener({70}))->m_id;
    const int32_t m1 = MapN(1), m2 = MapN(2);
    PostAsyncEvent(m1, 70);
    PostAsyncEvent(m2, 70);
    OwnRecord head{70};
    Own(&head, false);  // linked at the head, as HTTP requests and dialogs are
    ProcessAsyncEvents();

    ASSERT_EQ(s_seen.size(), 6u);
    const int32_t order[] = {a, b, a, b, a, b};
    const char* ns[] = {"70", "70", "1", "1", "2", "2"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s_seen[i].instance, order[i]) << i;
        EXPECT_EQ(s_seen[i].subtype, 70) << i;
        EXPECT_EQ(s_seen[i].n, ns[i]) << i;
    }
    EXPECT_EQ(s_seen[2].asyncLoad, m1);
    EXPECT_EQ(s_seen[4].asyncLoad, m2);
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(head.cleanups, 1);
    EXPECT_EQ(ListLength(), 0);
    // The lent maps and every record's result map are gone.
    EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(AsyncStage, OnlySubtypesSixtyToSeventyFiveButSixtyFiveRaiseYetEveryRecordIsCleanedUp) {
    Make(Listener({59, 60, 64, 65, 75, 76}));
    const struct {
        int32_t subtype;
        bool raised;
    } cases[] = {{59, false}, {60, true}, {64, true}, {65, false}, {75, true}, {76, false}, {-1, false}};
    for (const auto& c : cases) {
        s_seen.clear();
        OwnRecord own{c.subtype};
        Own(&own, true);
        ProcessAsyncEvents();
        EXPECT_EQ(s_seen.size(), c.raised ? 1u : 0u) << c.subtype;
        if (c.raised) {
            EXPECT_EQ(s_seen[0].subtype, c.subtype);
        }
        EXPECT_EQ(own.cleanups, 1) << c.subtype;
        EXPECT_EQ(ListLength(), 0) << c.subtype;
        EXPECT_EQ(LiveMaps(), 0) << c.subtype;
        EXPECT_EQ(g_AsyncLoad, -1) << c.subtype;
    }
}

TEST_F(AsyncStage, AnEventPostedByAnEventArrivesInTheSameStage) {
    Make(Listener({70}));
    s_action = [](CInstance* self) {
        s_seen.push_back({self->m_id, Event_CurrentSubtype(), g_AsyncLoad, EntryN()});
        if (s_seen.size() < 3) PostAsyncEvent(MapN(double(s_seen.size())), 70);
    };
    PostAsyncEvent(MapN(0), 70);
    ProcessAsyncEvents();
    ASSERT_EQ(s_seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s_seen[i].n, std::to_string(i));
    EXPECT_EQ(ListLength(), 0);
    EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(AsyncStage, RecordsNotFinishedOrInactiveStayAndAreNeverDelivered) {
    Make(Listener({70}));
    OwnRecord fresh{70}, sending{70}, waiting{70}, inactive{70}, later{70};
    Own(&fresh, true, kHttpStateNew);
    Own(&sending, true, kHttpStateSending);
    Own(&waiting, true, kHttpStateWaitGet);
    Own(&inactive, true)->m_active = 0;
    Own(&later, true);
    // A finished record without callbacks is simply taken off and deleted.
    (new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true))->m_state = kHttpStateFinished;
    for (int frame = 0; frame < 3; ++frame) ProcessAsyncEvents();
    ASSERT_EQ(s_seen.size(), 1u);  // only the finished, active one, once
    EXPECT_EQ(later.cleanups, 1);
    for (const OwnRecord* r : {&fresh, &sending, &waiting, &inactive}) EXPECT_EQ(r->cleanups, 0);
    EXPECT_EQ(ListLength(), 4);
    EXPECT_EQ(LiveMaps(), 4);  // their result maps
}

TEST_F(AsyncStage, ADownloadInProgressRaisesAProgressEventEveryStage) {
    const int32_t obj = Listener({62});
    Make(obj);
    struct Progress {
        int32_t asyncLoad;
        std::vector<std::string> fields;
    };
    static std::vector<Progress> progress;
    progress.clear();
    s_action = [](CInstance*) {
        Progress p{g_AsyncLoad, {}};
        g_DsMaps.Get(g_AsyncLoad)->ForEach([&](const CDS_Map::Entry& e) {
            std::string text = e.key.pRefString->Text();
            text += "=";
            text += RValue_Kind(&e.value) == VALUE_STRING ? e.value.pRefString->Text()
                                                          : std::to_string(int(e.value.val));
            p.fields.push_back(text);
        });
        std::sort(p.fields.begin(), p.fields.end());
        progress.push_back(p);
    };
    OwnRecord own{62};
    auto* r = new HTTP_REQ_CONTEXT("http://example.invalid/f", 16, OwnProcess, OwnCleanup, &own, true);
    r->m_expectedLength = 100;
    r->m_received = 40;
    r->m_state = kHttpStateReceiving;
    OwnRecord quiet{62};
    auto* silent = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, &quiet, true);
    silent->m_state = kHttpStateReceiving;
    ProcessAsyncEvents();
    r->m_received = 70;
    ProcessAsyncEvents();
    ASSERT_EQ(progress.size(), 2u);
    const std::string id = "id=" + std::to_string(r->m_id);
    EXPECT_EQ(progress[0].fields, (std::vector<std::string>{"contentLength=100", id, "sizeDownloaded=40",
                                                            "status=1", "url=http://example.invalid/f"}));
    EXPECT_EQ(progress[1].fields[2], "sizeDownloaded=70");
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(own.cleanups, 0);
    EXPECT_EQ(ListLength(), 2);
    EXPECT_EQ(LiveMaps(), 2);  // only the two records' result maps: the progress maps went
    // The record's buffer was made with it, filled with 0xFF.
    EXPECT_EQ(r->m_pBuffer[0], 0xFF);
    EXPECT_EQ(r->m_pBuffer[15], 0xFF);
    r->m_state = kHttpStateFinished;
    ProcessAsyncEvents();
    EXPECT_EQ(own.cleanups, 1);
    EXPECT_EQ(ListLength(), 1);
}

TEST_F(AsyncStage, RestartsAfterDeliveriesPollAndRaiseProgressOncePerStage) {
    Make(Listener({62, 70}));
    static int polls = 0;
    polls = 0;
    OwnRecord own{62};
    auto* download = new HTTP_REQ_CONTEXT("http://example.invalid/f", 0, OwnProcess, OwnCleanup, &own, false);
    download->m_pPoll = [](HTTP_REQ_CONTEXT*) { ++polls; };
    download->m_state = kHttpStateReceiving;
    for (int frame = 1; frame <= 2; ++frame) {
        s_seen.clear();
        // Three deliveries behind the download, so three restarts pass it again.
        for (int i = 0; i < 3; ++i) PostAsyncEvent(MapN(i), 70);
        ProcessAsyncEvents();
        int progress = 0, results = 0;
        for (const Seen& seen : s_seen) (seen.subtype == 62 ? progress : results) += 1;
        EXPECT_EQ(progress, 1) << frame;
        EXPECT_EQ(results, 3) << frame;
        EXPECT_EQ(polls, frame);
    }
}

TEST_F(AsyncStage, ResultsArriveWhileARoomChangeWaits) {
    const int32_t obj = Listener({70});
    CInstance* plain = Make(obj);
    CInstance* asleep = Make(obj);
    asleep->m_instFlags |= INSTFLAG_DEACTIVATED;
    g_RoomChangeRequest = 1;  // the next room is asked for; neither instance nor the room persists
    PostAsyncEvent(MapN(5), 70);
    ProcessAsyncEvents();
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].instance, plain->m_id);
    EXPECT_EQ(s_seen[0].n, "5");
}

TEST_F(AsyncStage, TheBufferOfAnEventGoesWithIt) {
    Make(Listener({68}));
    const int32_t buffer = CreateBuffer(8, kBufferKindFixed, 1);
    ASSERT_NE(GetBuffer(buffer), nullptr);
    PostAsyncEventWithBuffer(MapN(1), buffer, 68);
    ProcessAsyncEvents();
    EXPECT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(GetBuffer(buffer), nullptr);
    // A script may post without a map; the clean-up has nothing to destroy and says nothing.
    PostAsyncEvent(-1, 68);
    EXPECT_NO_THROW(ProcessAsyncEvents());
    EXPECT_EQ(s_seen.back().asyncLoad, -1);
}

TEST_F(AsyncStage, RequestsShareOneCounterAndRemoveTakesOnlyListedRecords) {
    HTTP_REQ_CONTEXT* first = PostAsyncEvent(MapN(1), 70);
    const int32_t next = g_HttpRequestCount.load();
    OwnRecord own{70};
    HTTP_REQ_CONTEXT* second = Own(&own, false);
    EXPECT_EQ(second->m_id, next);
    EXPECT_EQ(second->m_id, first->m_id + 1);
    EXPECT_EQ(second->m_status.load(), 200);
    EXPECT_EQ(second->m_expectedLength.load(), -1);
    EXPECT_EQ(LiveMaps(), 3);
    AsyncRequest_Remove(second);
    EXPECT_EQ(ListLength(), 1);
    EXPECT_EQ(LiveMaps(), 2);  // its result map went with it
    ASSERT_TRUE(AsyncRequest_Unlink(first));
    AsyncRequest_Remove(first);  // no longer listed: left alone
    EXPECT_EQ(first->m_resultMap >= 0, true);
    AsyncEvent_Cleanup(first);
    delete first;
    EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(AsyncStage, AProducerThreadPostsWhileTheStageDelivers) {
    Make(Listener({70, 62}));
    constexpr int kPosts = 300;
    std::atomic<bool> done{false};
    OwnRecord download{62};
    auto* transfer =
        new HTTP_REQ_CONTEXT("http://example.invalid/big", 0, OwnProcess, OwnCleanup, &download, true);
    transfer->m_state = kHttpStateReceiving;
    std::thread producer([&] {
        for (int i = 0; i < kPosts; ++i) {
            // Built under "DsMutex" alone, then posted under "HttpMutex" and "DsMutex" in order.
            const int32_t map = DsMap_CreateFromList(1, "n", double(i), static_cast<const char*>(nullptr));
            DsMap_AddRealLocked(map, "twice", 2.0 * i);
            DsMap_AddStringLocked(map, "from", "worker");
            PostAsyncEvent(map, 70);
            transfer->m_received.fetch_add(1);
            if (i % 50 == 0) std::this_thread::yield();
        }
        done = true;
    });
    size_t delivered = 0;
    while (!done || delivered < size_t(kPosts)) {
        ProcessAsyncEvents();
        delivered = 0;
        for (const Seen& s : s_seen) delivered += s.subtype == 70;
    }
    producer.join();
    int expected = 0;
    for (const Seen& s : s_seen) {
        if (s.subtype == 70) {
            EXPECT_EQ(s.n, std::to_string(expected++));
        }
    }
    EXPECT_EQ(expected, kPosts);
    transfer->m_state = kHttpStateFinished;
    ProcessAsyncEvents();
    EXPECT_EQ(download.cleanups, 1);
    EXPECT_EQ(ListLength(), 0);
    EXPECT_EQ(LiveMaps(), 0);
}

}  // namespace
