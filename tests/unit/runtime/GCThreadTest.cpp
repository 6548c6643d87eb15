#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "GCTestSupport.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

using namespace gctest;

namespace {

struct CollectorThread : LoadedGame {
    void SetUp() override {
        LoadedGame::SetUp();
        GCStartThread();
        GCStep(0);  // the thread flag follows the setting from this collection on
        ASSERT_TRUE(g_GC.threadInUse);
    }
    // Waits for the thread without taking its results back.
    static void WaitDone() {
        while (GCThread_Done() < GCThread_Requested()) std::this_thread::yield();
    }
};

RValue Undefined() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

}  // namespace

TEST_F(CollectorThread, DeadContentsKeepTheirCountsUntilTheMainThreadTakesTheResultsBack) {
    RValue text = Undefined();
    RValue_SetString(&text, "held by a dead struct");
    auto* kept = new RefDynamicArrayOfRValue(1);
    global->AddObject("keptArray", kept, 0);
    auto* deadArray = new RefDynamicArrayOfRValue(1);
    RValue item = Undefined();
    item.pRefArray = kept;
    item.kind = VALUE_ARRAY;
    RValue_Copy(&deadArray->m_items[0], &item);  // the dead array's item holds the kept array
    int32_t keptCount = kept->m_refCount;

    KQObjectBase* dead = NewPlain();
    dead->AddValue("s", &text, 0);
    dead->AddObject("arr", deadArray, 0);
    ASSERT_EQ(text.pRefString->RefCount(), 2);
    int32_t requested = GCThread_Requested();

    GCStep(0);
    EXPECT_EQ(GCThread_Requested(), requested + 1);
    WaitDone();
    EXPECT_EQ(text.pRefString->RefCount(), 2);  // the thread only deferred it
    EXPECT_EQ(kept->m_refCount, keptCount);
    GCProcessFreeLists();
    EXPECT_EQ(text.pRefString->RefCount(), 1);
    EXPECT_EQ(kept->m_refCount, keptCount - 1);
    EXPECT_GE(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), 1);
    EXPECT_EQ(KQObjectBase_RecycleHead(OBJECT_KIND_PLAIN), dead);  // the shell, spliced in front
    ASSERT_NE(dead->m_propertyMap, nullptr);  // a small map stays, emptied, for the next life
    EXPECT_EQ(dead->m_propertyMap->Count(), 0u);
    EXPECT_EQ(dead->ClassName(), nullptr);
    RValue_Free(&text);
}

// A shell keeps its map only while the map is small; the next struct made from it fills that map
// and reads back what it wrote, whatever the map held before.
TEST_F(CollectorThread, AShellKeepsItsMapOnlyWhileSmallAndTheNextStructFillsIt) {
    struct Case {
        const char* what;
        int members;
        bool mapKept;
    } cases[] = {
        {"three members", 3, true},
        {"four members (the most an 8-slot map holds)", 4, true},
        {"twenty members (a grown map)", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GCWaitForThread();
        GCProcessFreeLists();
        KQObjectBase* dead = NewPlain();
        for (int i = 0; i < c.members; ++i) dead->AddReal(("m" + std::to_string(i)).c_str(), i, 0);
        const PropertyMap* map = dead->m_propertyMap;
        GCStep(0);
        WaitDone();
        GCProcessFreeLists();
        ASSERT_EQ(KQObjectBase_RecycleHead(OBJECT_KIND_PLAIN), dead);
        if (c.mapKept) {
            EXPECT_EQ(dead->m_propertyMap, map);
            ASSERT_NE(dead->m_propertyMap, nullptr);
            EXPECT_EQ(dead->m_propertyMap->Count(), 0u);
        } else {
            EXPECT_EQ(dead->m_propertyMap, nullptr);
        }
        KQObjectBase* next = NewPlain();
        ASSERT_EQ(next, dead);  // the shell, taken back
        next->AddReal("m1", 7, 0);
        next->AddString("other", "text", 0);
        const RValue* m1 = next->GetPropertyRefByName("m1");
        ASSERT_NE(m1, nullptr);
        EXPECT_EQ(m1->val, 7.0);
        EXPECT_FALSE(next->HasProperty("m0"));  // nothing of the last life
        EXPECT_EQ(next->m_propertyMap->Count(), 2u);
        global->AddObject(("keep" + std::to_string(c.members)).c_str(), next, 0);  // not the next case's garbage
    }
}

// The thread's release leaves a shell its members' cells (those whose values it released); once
// the shell is back on the main thread's list they count as freed, and the next struct made from
// the shell takes them for its members.
TEST_F(CollectorThread, AShellTheThreadReleasedHandsItsMembersCellsToTheNextStruct) {
    GCWaitForThread();
    GCProcessFreeLists();
    KQObjectBase* dead = NewPlain();
    dead->AddString("s", "released by the main thread", 0);
    for (const char* name : {"x", "y", "z"}) dead->AddReal(name, 1, 0);
    std::vector<RValue*> released;
    for (const char* name : {"x", "y", "z"}) released.push_back(dead->GetPropertyRefByName(name));
    const uint32_t freesBefore = g_PropertyCellFreeCount;
    GCStep(0);
    WaitDone();
    GCProcessFreeLists();
    ASSERT_EQ(KQObjectBase_RecycleHead(OBJECT_KIND_PLAIN), dead);
    EXPECT_NE(dead->m_flags & kObjectFlagKeptCells, 0u);
    EXPECT_GE(g_PropertyCellFreeCount - freesBefore, 4u);
    KQObjectBase* next = NewPlain();
    ASSERT_EQ(next, dead);
    EXPECT_EQ(next->m_flags & kObjectFlagKeptCells, 0u);
    std::vector<RValue*> taken;
    for (const char* name : {"a", "b", "c"}) {
        next->AddReal(name, 2, 0);
        taken.push_back(next->GetPropertyRefByName(name));
    }
    std::sort(released.begin(), released.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, released);
    EXPECT_FALSE(next->HasProperty("x"));
    EXPECT_EQ(next->GetPropertyRefByName("b")->val, 2.0);
    global->AddObject("keptCells", next, 0);
}

TEST_F(CollectorThread, StringSlotsOfADeadInstanceLikeObjectWaitForTheMainThread) {
    RValue text = Undefined();
    RValue_SetString(&text, "slot text");
    KQObjectBase* dead = NewScriptObject(4, VALUE_UNDEFINED, OBJECT_KIND_PLAIN, true);
    ASSERT_NE(dead->m_slots, nullptr);
    RValue_Copy(&dead->m_slots[2], &text);
    GCStep(0);
    WaitDone();
    EXPECT_EQ(text.pRefString->RefCount(), 2);
    GCProcessFreeLists();
    EXPECT_EQ(text.pRefString->RefCount(), 1);
    RValue_Free(&text);
}

TEST_F(CollectorThread, ASweepWithNothingToHandOverLeavesTheCountersAlone) {
    GCWaitForThread();
    GCProcessFreeLists();
    int32_t requested = GCThread_Requested();
    int32_t done = GCThread_Done();
    GCStep(0);
    EXPECT_EQ(GCThread_Requested(), requested);
    EXPECT_EQ(GCThread_Done(), done);
    EXPECT_EQ(GCThread_WorkTime(), 0);
    EXPECT_EQ(GCGetStats().collectionTime, 0);
}

TEST_F(CollectorThread, TheMultithreadedSettingOffReleasesOnTheMainThread) {
    GCSetMultithreaded(false);
    GCStep(0);  // takes effect for the collection after the setting is read
    ASSERT_FALSE(g_GC.threadInUse);
    int32_t requested = GCThread_Requested();
    RValue text = Undefined();
    RValue_SetString(&text, "text");
    KQObjectBase* dead = NewPlain();
    dead->AddValue("s", &text, 0);
    GCStep(0);
    EXPECT_EQ(GCThread_Requested(), requested);
    EXPECT_EQ(text.pRefString->RefCount(), 1);
    RValue_Free(&text);
}

TEST_F(CollectorThread, ShutdownStopsAndJoinsTheThread) {
    NewPlain();
    GCStep(0);
    GCShutdown();
    EXPECT_FALSE(GCThreadRunning());
    EXPECT_EQ(GCThread_Done(), GCThread_Requested());
    GCStartThread();  // an in-process restart starts it again
    EXPECT_TRUE(GCThreadRunning());
}

TEST(CollectorThreadPacing, PassDeadlineFollowsTheFrameRate) {
    struct Case {
        const char* what;
        double fps;
        bool pending;
        int64_t sincePrevious;
        int64_t span;
    };
    const Case cases[] = {
        {"60 fps, idle", 60.0, false, 100000, 16666},
        {"60 fps, busy and late", 60.0, true, 100000, 16666},
        {"60 fps, busy since 5 ms", 60.0, true, 5000, 5000},
        {"10 fps capped", 10.0, false, 0, 40000},
        {"1 fps", 1.0, false, 0, 40000},
        {"0 fps", 0.0, false, 0, 40000},
        {"1.9 fps is taken as 1", 1.9, true, 900000, 40000},
        {"59.9 fps truncates", 59.9, false, 0, 16949},
    };
    const int64_t now = 5000000;
    for (const Case& c : cases) {
        EXPECT_EQ(GCThread_PassDeadline(now, now - c.sincePrevious, c.pending, c.fps), now + c.span) << c.what;
    }
}

TEST(CollectorThreadPacing, SleepEstimateAdaptsQuicklyDownAndSlowlyUp) {
    EXPECT_EQ(GCThread_NextSleep(12345, 10000, true), 0);
    EXPECT_EQ(GCThread_NextSleep(0, 10000, false), 200);       // up by 2% of the difference
    EXPECT_EQ(GCThread_NextSleep(9000, 10000, false), 7000);   // down to 70% of what is left
    EXPECT_EQ(GCThread_NextSleep(5000, -300, false), 0);       // never negative
    EXPECT_EQ(GCThread_NextSleep(7000, 10000, false), 7060);   // exactly 70%: grows by 2% of 3000
}

TEST(CollectorThreadPacing, TheSleepEndsOnAWakeOrAStopAndOtherwiseRunsOut) {
    // A wake given before the sleep starts (the thread still working) ends the next sleep at
    // once; a cleared one does not. A sleep of a minute that returns at all was ended early.
    GCWakeableSleep sleep;
    sleep.Wake();
    EXPECT_TRUE(sleep.Sleep(60000000));
    EXPECT_FALSE(sleep.Sleep(1000));  // the wake was taken
    sleep.Wake();
    sleep.Clear();
    EXPECT_FALSE(sleep.Sleep(1000));
    std::atomic<bool> stopping{true};
    EXPECT_TRUE(sleep.Sleep(60000000, &stopping));
    // A wake from another thread ends a sleep already under way.
    std::atomic<bool> started{false};
    bool woken = false;
    std::thread sleeper([&] {
        started = true;
        woken = sleep.Sleep(60000000);
    });
    while (!started) std::this_thread::yield();
    sleep.Wake();
    sleeper.join();
    EXPECT_TRUE(woken);
}

TEST(CollectorThreadTrim, TheCHeapsFreePagesGoBackInAWaitOnlyWhenAsked) {
    // A freed block in the middle of the heap stays resident (malloc keeps it for the next
    // request) until a wait after a request for the trim. Run in a fresh process, with the
    // player's heap settings (a block of 2 MB comes from the heap, not a mapping of its own), the
    // thread started and everything the check allocates made before the block is freed. At most
    // one trim a second.
#if defined(TARVEX_SANITIZE) || defined(TARVEX_TSAN)
    GTEST_SKIP() << "sanitizer build: its allocator stands in for the C library's heap";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        // The thread answers a wait at once when it has nothing to mark; the deadline only bounds
        // how long a loaded machine may keep it from being scheduled.
        constexpr int64_t kPatience = 5000000;
        MemoryManager_Init();
        GCStartThread();
        if (!GCThread_WorkUntil(TimeMicroseconds() + kPatience, false)) std::_Exit(2);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t pages = 256 * 1024 / page;
        std::vector<unsigned char> in(pages);
        constexpr size_t kBlock = size_t(2) << 20;
        auto* block = static_cast<unsigned char*>(std::malloc(kBlock));
        auto* after = static_cast<unsigned char*>(std::malloc(kBlock));  // the block does not end the heap
        if (!block || !after || after < block + kBlock) std::_Exit(3);
        std::memset(block, 1, kBlock);
        auto* first =
            reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block) + 64 * 1024) & ~(page - 1));
        std::free(block);
        const auto resident = [&] {  // of the pages well inside the freed block
            if (mincore(first, pages * page, in.data()) != 0) std::_Exit(4);
            return std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
        };
        if (resident() != ptrdiff_t(pages)) std::_Exit(5);
        if (!GCThread_WorkUntil(TimeMicroseconds() + kPatience, false)) std::_Exit(6);
        if (resident() != ptrdiff_t(pages)) std::_Exit(7);  // not asked: kept
        GCThread_AskTrim();
        if (!GCThread_WorkUntil(TimeMicroseconds() + kPatience, false)) std::_Exit(8);
        if (resident() != 0) std::_Exit(1);
        // Asked again within the interval (a game that drops large blocks every frame would
        // fault them in again after every trim): kept until the interval has passed.
        auto* again = static_cast<unsigned char*>(std::malloc(kBlock));
        if (again != block) std::_Exit(9);
        std::memset(again, 1, kBlock);
        std::free(again);
        GCThread_AskTrim();
        if (!GCThread_WorkUntil(TimeMicroseconds() + kPatience, false)) std::_Exit(10);
        std::_Exit(resident() == ptrdiff_t(pages) ? 0 : 11);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}
