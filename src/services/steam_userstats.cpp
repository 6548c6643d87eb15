/*
 * Keeps a game's Steam statistics, achievements and leaderboards. Statistic calls do nothing until
 * Steam has delivered the current values; accepted changes raise one shared flag, and the frame
 * step sends them together. Leaderboards are addressed by name, so the first use of a name starts
 * a lookup and keeps a slot for it, while uploads and downloads that come before the handle wait
 * in a queue that the lookup's answer drains. Handlers own themselves until their result arrives;
 * an upload's result is posted as an event, a download's is written into an HTTP request record
 * whose process function builds the event. Init must run before the rest, and Shutdown drops
 * whatever still waits.
 */
#include "services/steam_userstats.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "services/AsyncQueue.h"
#include "services/Steam.h"
#include "services/SteamPending.h"

namespace {

// ---- statistics ----

bool s_ready = false;
// Raised by an accepted change or a reset, lowered when Steam accepts the store request. It says
// that something is unsent, not what.
bool s_changed = false;

// The standing callbacks for statistics, alive from Init to Shutdown. All three ignore answers
// that carry another game's id.
class UserStatCallbacks {
public:
    UserStatCallbacks()
        : m_stored(this, &UserStatCallbacks::OnStored),
          m_achievementStored(this, &UserStatCallbacks::OnAchievementStored),
          m_received(this, &UserStatCallbacks::OnReceived) {}
    void Register() {
        m_stored.Register();
        m_achievementStored.Register();
        m_received.Register();
    }
    void Unregister() {
        m_received.Unregister();
        m_achievementStored.Unregister();
        m_stored.Unregister();
    }

private:
    // Opens the statistics: ReadyStats gives null until a successful answer arrives here. A failed
    // answer leaves s_ready as it was, so a later failure does not close statistics that were
    // already open.
    void OnReceived(UserStatsReceived_t* r) {
        if (!Steam_IsThisGame(r->gameId)) return;
        if (r->result == kSteamResultOK) {
            g_DebugConsole->Output("Received stats and achievements from Steam\n");
            s_ready = true;
        } else {
            g_DebugConsole->Output("RequestStats - failed: %d\n", r->result);
        }
    }
    // Logs the outcome and nothing more. s_changed was settled in Steam_UserStats_StoreStep when
    // the request was accepted, so a failure reported here does not cause another store.
    void OnStored(UserStatsStored_t* r) {
        if (!Steam_IsThisGame(r->gameId)) return;
        if (r->result == kSteamResultOK)
            g_DebugConsole->Output("StoreStats - success\n");
        else if (r->result == kSteamResultInvalidParam)
            g_DebugConsole->Output("StoreStats - some failed to validate\n");
        else
            g_DebugConsole->Output("Error storing stats\n");
    }
    void OnAchievementStored(UserAchievementStored_t* r) {
        if (!Steam_IsThisGame(r->gameId)) return;
        g_DebugConsole->Output("achievement store SUCCESS\n");
    }

    CCallback<UserStatCallbacks, UserStatsStored_t> m_stored;
    CCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored;
    CCallback<UserStatCallbacks, UserStatsReceived_t> m_received;
};

UserStatCallbacks* s_callbacks = nullptr;

// Null while Steam is not initialised, so callers test the pointer instead of asking about Steam
// separately.
ISteamUserStats* Stats() { return Steam_IsInitialised() ? g_SteamContext.userStats : nullptr; }
// The interface while the stats are there to be changed.
ISteamUserStats* ReadyStats() { return s_ready ? Stats() : nullptr; }

// Passes Steam's verdict through to the caller and remembers a success for the next store step. A
// refused change leaves the flag alone, because an earlier change may still be unsent.
bool NoteChange(bool accepted) {
    if (accepted) s_changed = true;
    return accepted;
}

// ---- leaderboards ----

struct LeaderboardSlot {
    // Meaningful once `found` is true; until then the slot merely marks a lookup under way.
    SteamLeaderboard_t handle = 0;
    std::string name;  // at most kLeaderboardNameBytes bytes
    bool found = false;
    // True once a find-or-create lookup was sent for the name. A plain find leaves it false, so a
    // later create request can still go out while that find is pending.
    bool issued = false;
};

// A request made before its board's handle was known. Uploads use score, postId and details;
// downloads use kind, the range and request. The list owns the records but not the HTTP request a
// record points to.
struct QueuedLeaderboardRequest {
    std::string name;
    bool upload = false;
    int32_t kind = 0;
    int32_t score = 0;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    HTTP_REQ_CONTEXT* request = nullptr;
    QueuedLeaderboardRequest* next = nullptr;
    int32_t postId = 0;
    std::vector<int32_t> details;
};

// The details of one entry: `count` tells how many leading values of the fixed array are in use,
// from 0 to kLeaderboardMaxDetails.
struct LeaderboardDetailRecord {
    int32_t count;
    int32_t details[kLeaderboardMaxDetails];
};

// The receive buffer of a download's request.
struct LeaderboardDownloadBlock {
    SteamLeaderboard_t handle;
    char name[kLeaderboardNameBytes];
    int32_t count;
    LeaderboardEntry_t entries[kLeaderboardMaxEntries];
    LeaderboardDetailRecord records[kLeaderboardMaxEntries];
};
// The request's buffer is allocated with kLeaderboardDownloadBytes and then cast to this block, so
// a larger block would be written past the buffer's end. Raise the constant along with the entry
// or detail limits.
static_assert(sizeof(LeaderboardDownloadBlock) <= size_t(kLeaderboardDownloadBytes));

std::vector<LeaderboardSlot>* s_slots = nullptr;
QueuedLeaderboardRequest* s_queue = nullptr;
// The id of the next upload. It starts at 1 and counts up, which keeps it apart from the -1 that
// Steam_UploadScore returns when the user is not logged on.
int32_t s_postId = 1;

// The key form of a board name: null becomes empty and long names are cut. Slots, queue records
// and lookups must all use it, or a long name would never match its own slot. Names that differ
// only after the cut share one slot.
std::string BoardName(const char* name) {
    std::string n = name ? name : "";
    if (n.size() > size_t(kLeaderboardNameBytes)) n.resize(size_t(kLeaderboardNameBytes));
    return n;
}

// The pointer is good until the table next changes: AddSlot may move the storage, and ForgetSlot
// moves the last slot into the gap.
LeaderboardSlot* FindSlot(const std::string& name) {
    if (!s_slots) return nullptr;
    for (LeaderboardSlot& s : *s_slots)
        if (s.name == name) return &s;
    return nullptr;
}

// Does not look for duplicates; callers have already searched for the name and found nothing.
void AddSlot(const std::string& name, bool issued) {
    if (!s_slots) return;
    // The table grows by 64 slots at a time.
    if (s_slots->size() == s_slots->capacity()) s_slots->reserve(s_slots->capacity() + 64);
    LeaderboardSlot slot;
    slot.name = name;
    slot.issued = issued;
    s_slots->push_back(slot);
}

// The last slot takes the place of the forgotten one.
void ForgetSlot(const std::string& name) {
    LeaderboardSlot* slot = FindSlot(name);
    if (!slot) return;
    LeaderboardSlot& last = s_slots->back();
    // Order in the table does not matter, so removal costs one copy: forgetting B in A, B, C, D
    // leaves A, D, C. When the slot is itself the last one, there is nothing to copy.
    if (&last != slot) *slot = last;
    s_slots->pop_back();
}

// Gives an empty string, not null, when Steam is down or knows no name, since callers print the
// result with %s and build strings from it.
const char* LeaderboardName(SteamLeaderboard_t handle) {
    ISteamUserStats* stats = Stats();
    const char* name = stats ? stats->GetLeaderboardName(handle) : nullptr;
    return name ? name : "";
}

// Ends a download's request with the failure status; its event reports it.
void FinishDownload(HTTP_REQ_CONTEXT* request, int32_t status) {
    MutexLock http(HttpMutex());
    // The status goes in before the state: whoever sees the finished state with an acquiring read
    // then also sees the status that belongs to it.
    request->m_status.store(status, std::memory_order_release);
    request->m_state.store(kHttpStateFinished, std::memory_order_release);
}

// A tag that is declared but never defined. It sets this module's pending requests apart from the
// same template used with another tag, so DeleteAll at the shutdown concerns the handlers below.
struct StatsRequests;
using PendingHandler = SteamPendingRequest<StatsRequests>;

// Looks up one board name, creating the board if asked. It is made with new and deletes itself
// after its final answer; after an I/O failure the same object asks again. The sort and display
// values matter only when creating.
class CLeaderboardFindHandler final : public PendingHandler {
public:
    CLeaderboardFindHandler(const std::string& name, bool create, int32_t sort, int32_t display)
        : m_name(name), m_create(create), m_sort(sort), m_display(display) {}
    // Issues the lookup; a refused call is never answered, so the handler goes at once.
    void Issue() {
        ISteamUserStats* stats = Stats();
        const SteamAPICall_t call = !stats ? 0
                                    : m_create
                                        ? stats->FindOrCreateLeaderboard(m_name.c_str(), m_sort, m_display)
                                        : stats->FindLeaderboard(m_name.c_str());
        // After Issue the caller must not touch the handler, because a refused call deletes it
        // before returning. The slot must already exist when Issue runs, since the refusal path
        // removes it.
        m_call.Set(call, this, &CLeaderboardFindHandler::OnResult);
        if (call) return;
        // Nothing will answer: the name is forgotten, so its next use looks it up again.
        ForgetSlot(m_name);
        delete this;
    }

private:
    void OnResult(LeaderboardFindResult_t* result, bool ioFailure);

    std::string m_name;
    bool m_create;
    int32_t m_sort;
    int32_t m_display;
    CCallResult<LeaderboardFindResult_t, CLeaderboardFindHandler> m_call;
};

// Carries one score to Steam and turns the answer into a "leaderboard_upload" event. The post id
// is what lets the game match that event with the value Steam_UploadScore returned.
class CLeaderboardUploadHandler final : public PendingHandler {
public:
    explicit CLeaderboardUploadHandler(int32_t postId) : m_postId(postId) {}
    // Method 1 keeps the better of the old and new score, 2 replaces the old one. Details are
    // passed as null when empty, with a count of 0.
    void Issue(SteamLeaderboard_t board, int32_t method, int32_t score, const std::vector<int32_t>& details) {
        ISteamUserStats* stats = Stats();
        const SteamAPICall_t call =
            stats ? stats->UploadLeaderboardScore(board, method, score,
                                                  details.empty() ? nullptr : details.data(),
                                                  int32_t(details.size()))
                  : 0;
        m_call.Set(call, this, &CLeaderboardUploadHandler::OnResult);
        // With no answer to come, the handler goes at once, and no event is posted for this
        // upload.
        if (!call) delete this;
    }

private:
    void OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure) {
        const std::string name = LeaderboardName(result->leaderboard);
        bool success = false;
        bool updated = false;
        if (ioFailure) {
            g_DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", result->score, name.c_str());
        } else if (result->success) {
            g_DebugConsole->Output(result->scoreChanged
                                       ? "uploaded score %d to lb %s - score was updated\n"
                                       : "uploaded score %d to lb %s - score was not updated\n",
                                   result->score, name.c_str());
            success = true;
            updated = result->scoreChanged != 0;
        } else {
            g_DebugConsole->Output("Failed to upload score %d to \"%s\"\n", result->score, name.c_str());
        }
        // An answered upload posts its event in all three cases. "success" tells whether Steam
        // took the score, "updated" whether it replaced the stored one: a lower score sent to a
        // keep-best board can give success 1 and updated 0.
        const DsMapListEntry entries[] = {
            {"event_type", 0.0, "leaderboard_upload"}, {"lb_name", 0.0, name.c_str()},
            {"success", success ? 1.0 : 0.0, nullptr}, {"updated", updated ? 1.0 : 0.0, nullptr},
            {"post_id", double(m_postId), nullptr},    {"score", double(result->score), nullptr},
        };
        Steam_PostEvent(DsMap_CreateFromEntries(entries, 6));
        delete this;
    }

    int32_t m_postId;
    CCallResult<LeaderboardScoreUploaded_t, CLeaderboardUploadHandler> m_call;
};

// Fetches entries into the HTTP request with the given id. It holds the id, not a pointer, and
// searches the request list when the answer arrives, so a request that has left the list by then
// is reported in the log and not touched.
class CLeaderboardDownloadHandler final : public PendingHandler {
public:
    explicit CLeaderboardDownloadHandler(int32_t requestId) : m_requestId(requestId) {}
    // False when Steam refused the call (the handler is gone then).
    bool Issue(SteamLeaderboard_t board, int32_t kind, int32_t start, int32_t end) {
        ISteamUserStats* stats = Stats();
        const SteamAPICall_t call = stats ? stats->DownloadLeaderboardEntries(board, kind, start, end) : 0;
        m_call.Set(call, this, &CLeaderboardDownloadHandler::OnResult);
        if (call) return true;
        delete this;
        return false;
    }

private:
    void OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure) {
        // The list is walked and the record written under its lock: other threads link records.
        MutexLock http(HttpMutex());
        HTTP_REQ_CONTEXT* request = g_pHttpHead;
        while (request && request->m_id != m_requestId) request = request->m_pNext;
        if (!request || !request->m_pBuffer) {
            g_DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
            delete this;
            return;
        }
        if (ioFailure) {
            request->m_status.store(-1, std::memory_order_release);
            g_DebugConsole->Output("Download leaderboard scores: IO Failure\n");
        } else {
            auto* block = reinterpret_cast<LeaderboardDownloadBlock*>(request->m_pBuffer);
            int32_t count = result->entryCount;
            // The block has room for kLeaderboardMaxEntries entries. Further ones are dropped, and
            // the clamped count is the one stored, so the reader never walks past the arrays.
            if (count > kLeaderboardMaxEntries) count = kLeaderboardMaxEntries;
            if (count < 0) count = 0;
            block->count = count;
            block->handle = result->leaderboard;
            std::snprintf(block->name, sizeof block->name, "%s", LeaderboardName(result->leaderboard));
            g_DebugConsole->Output("got scores for lb:%s %d entries\n", block->name, count);
            ISteamUserStats* stats = Stats();
            for (int32_t i = 0; i < count; ++i) {
                LeaderboardEntry_t& entry = block->entries[i];
                // Cleared first, so an entry that Steam does not fill in reads as zeros with no
                // details instead of whatever the buffer held.
                entry = LeaderboardEntry_t{};
                LeaderboardDetailRecord& record = block->records[i];
                if (stats)
                    stats->GetDownloadedLeaderboardEntry(result->entries, i, &entry, record.details,
                                                         kLeaderboardMaxDetails);
                // The entry's own detail count may exceed the space offered to Steam, so the
                // record keeps a count limited to what its array can hold.
                int32_t details = entry.detailCount;
                if (details > kLeaderboardMaxDetails) details = kLeaderboardMaxDetails;
                if (details < 0) details = 0;
                record.count = details;
            }
            request->m_status.store(1, std::memory_order_release);
        }
        // Set last on both paths, after the block and the status are complete, because the
        // finished state hands the request over for delivery.
        request->m_state.store(kHttpStateFinished, std::memory_order_release);
        delete this;
    }

    int32_t m_requestId;
    CCallResult<LeaderboardScoresDownloaded_t, CLeaderboardDownloadHandler> m_call;
};

// Sends one queued record now that its board is known. The record stays the caller's to delete;
// details are handed to Steam during the call, so it must live until this returns.
void SendQueued(QueuedLeaderboardRequest* record, SteamLeaderboard_t board) {
    const char* name = LeaderboardName(board);
    if (record->upload) {
        g_DebugConsole->Output("Sending queued LB post: %s, %d \n", name, record->score);
        // A queued upload keeps the best score, whatever its builtin asked for.
        (new CLeaderboardUploadHandler(record->postId))->Issue(board, 1, record->score, record->details);
    } else {
        // A refused download still has a request waiting, so it is finished with status -1 and the
        // game gets a failure event.
        const int32_t id = record->request ? record->request->m_id : -1;
        g_DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, id, record->kind,
                               record->rangeStart, record->rangeEnd);
        if (!(new CLeaderboardDownloadHandler(id))
                 ->Issue(board, record->kind, record->rangeStart, record->rangeEnd) &&
            record->request)
            FinishDownload(record->request, -1);
    }
}

// Settles a lookup. Found: the slot gets its handle and the queue is served. Not found: the
// waiting records of this name are dropped and the slot forgotten. I/O failure: the slot stays and
// the lookup is repeated. It is defined down here because it needs SendQueued, which in turn needs
// the other two handlers.
void CLeaderboardFindHandler::OnResult(LeaderboardFindResult_t* result, bool ioFailure) {
    LeaderboardSlot* slot = FindSlot(m_name);
    if (!slot) {
        g_DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name.c_str());
        delete this;
        return;
    }
    if (ioFailure) {
        g_DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name.c_str());
        // Issue either waits again with this same object or deletes it, so nothing may follow but
        // the return; falling through to the final delete would free it twice or while Steam still
        // owes an answer.
        Issue();
        return;
    }
    if (result->found) {
        g_DebugConsole->Output("found leaderboard: %s\n", m_name.c_str());
        slot->found = true;
        slot->handle = result->leaderboard;
        // `link` points at the pointer that leads to the current record, so the head and the
        // middle are unlinked alike. With A, B, C queued and B's board found, link moves on to A's
        // next, which is then set to C. The whole queue is checked, so records of other boards
        // already found go out too.
        QueuedLeaderboardRequest** link = &s_queue;
        while (QueuedLeaderboardRequest* record = *link) {
            LeaderboardSlot* board = FindSlot(record->name);
            if (board && board->found) {
                *link = record->next;
                SendQueued(record, board->handle);
                delete record;
            } else {
                link = &record->next;
            }
        }
    } else {
        g_DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_name.c_str());
        QueuedLeaderboardRequest** link = &s_queue;
        // Here just the records of the missing board leave the queue. Downloads among them end
        // with status -1, so their requests are still delivered; the others wait for their own
        // lookups.
        while (QueuedLeaderboardRequest* record = *link) {
            if (record->name == m_name) {
                *link = record->next;
                if (record->request) FinishDownload(record->request, -1);
                delete record;
            } else {
                link = &record->next;
            }
        }
        // With the slot gone, the next use of the name asks Steam again, which matters for a board
        // that is created later.
        ForgetSlot(m_name);
    }
    delete this;
}

// The head moves on before its record is freed, since `next` is part of that record.
void FreeQueue() {
    while (QueuedLeaderboardRequest* record = s_queue) {
        s_queue = record->next;
        delete record;
    }
}

void AppendEscaped(std::string& out, const std::string& name) {
    for (unsigned char c : name) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += char(c);
        }
    }
}

}  // namespace

// ---- feature start, frame step and stop ----

void Steam_UserStats_Init() {
    delete s_callbacks;
    s_callbacks = new UserStatCallbacks();
    s_callbacks->Register();
    delete s_slots;
    s_slots = new std::vector<LeaderboardSlot>();
    s_slots->reserve(64);
    s_ready = false;
    s_changed = false;
    // Asked last, when the callbacks are registered and s_ready is false: the answer reaches
    // OnReceived, which opens the statistics.
    if (ISteamUserStats* stats = g_SteamContext.userStats) stats->RequestCurrentStats();
}

// Batches the changes: ten accepted changes between two steps lead to one StoreStats call. If
// Steam refuses the call, the flag stays up and the next step tries again.
void Steam_UserStats_StoreStep() {
    ISteamUserStats* stats = ReadyStats();
    if (!stats || !s_changed) return;
    g_DebugConsole->Output("StoreStats called\n");
    s_changed = !stats->StoreStats();
}

void Steam_UserStats_Shutdown() {
    // Handlers go first, while the slots and the queue they work on still exist, so no result can
    // arrive in the middle of the teardown.
    PendingHandler::DeleteAll();
    if (s_callbacks) s_callbacks->Unregister();
    delete s_callbacks;
    s_callbacks = nullptr;
    delete s_slots;
    s_slots = nullptr;
    FreeQueue();
}

// ---- statistics and achievements ----

bool Steam_UserStats_Ready() { return s_ready; }
bool Steam_UserStats_Changed() { return s_changed; }

// Like the other setters below, it returns false and changes nothing until the statistics have
// arrived. True means Steam accepted the change locally; the store step sends it.
bool Steam_SetAchievement(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    return stats && NoteChange(stats->SetAchievement(name));
}

bool Steam_GetAchievement(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    bool achieved = false;
    // The call's success and the achievement's state are separate answers; both must be true, so
    // an unknown name reads as not achieved.
    return stats && stats->GetAchievement(name, &achieved) && achieved;
}

bool Steam_ClearAchievement(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    return stats && NoteChange(stats->ClearAchievement(name));
}

bool Steam_SetStatInt(const char* name, int32_t value) {
    ISteamUserStats* stats = ReadyStats();
    // The argument's type picks the SetStat overload, integer here and float in the next function,
    // so a cast would change which kind of statistic is addressed.
    return stats && NoteChange(stats->SetStat(name, value));
}

bool Steam_SetStatFloat(const char* name, float value) {
    ISteamUserStats* stats = ReadyStats();
    return stats && NoteChange(stats->SetStat(name, value));
}

bool Steam_SetStatAvgRate(const char* name, float count, double length) {
    ISteamUserStats* stats = ReadyStats();
    return stats && NoteChange(stats->UpdateAvgRateStat(name, count, length));
}

// Gives 0 when the statistics are not ready or Steam refuses the name, which a caller cannot tell
// from a stored 0.
int32_t Steam_GetStatInt(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    int32_t value = 0;
    return stats && stats->GetStat(name, &value) ? value : 0;
}

float Steam_GetStatFloat(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    float value = 0;
    return stats && stats->GetStat(name, &value) ? value : 0.0f;
}

void Steam_ResetAllStats(bool achievementsToo) {
    ISteamUserStats* stats = ReadyStats();
    if (!stats) return;
    stats->ResetAllStats(achievementsToo);
    // Marked without looking at the call's result, so the next store step sends the reset.
    s_changed = true;
}

// ---- leaderboards ----

bool Steam_FindLeaderboard(const char* name, SteamLeaderboard_t* handle) {
    const std::string board = BoardName(name);
    if (LeaderboardSlot* slot = FindSlot(board)) {
        // A lookup for this name is still running, so no second one is started. `*handle` is
        // written only when the function returns true.
        if (!slot->found) return false;
        *handle = slot->handle;
        return true;
    }
    // Without Steam no slot is added; a slot that no lookup will ever settle would block the name
    // for good.
    if (!s_slots || !Stats()) return false;
    // The slot comes before the lookup because both a refusal and the answer search for it.
    AddSlot(board, false);
    (new CLeaderboardFindHandler(board, false, 0, 0))->Issue();
    return false;
}

bool Steam_FindOrCreateLeaderboard(const char* name, SteamLeaderboard_t* handle, int32_t sortMethod,
                                   int32_t displayType) {
    const std::string board = BoardName(name);
    if (LeaderboardSlot* slot = FindSlot(board)) {
        if (slot->found) {
            *handle = slot->handle;
            return true;
        }
        // A create request is already on its way. If only a plain find was sent, the code goes on
        // and sends the create as well, using the same slot.
        if (slot->issued) return false;
        slot->issued = true;
    } else {
        if (!s_slots || !Stats()) return false;
        AddSlot(board, true);
    }
    (new CLeaderboardFindHandler(board, true, sortMethod, displayType))->Issue();
    return false;
}

// The 1 says that the user was logged on and the request was passed on, not that the board exists;
// the handle is discarded, and later calls find the board by name.
int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
    ISteamUser* user = g_SteamContext.user;
    if (!user || !user->BLoggedOn()) {
        g_DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    SteamLeaderboard_t handle = 0;
    Steam_FindOrCreateLeaderboard(name, &handle, sortMethod, displayType);
    return 1;
}

int32_t Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool force) {
    ISteamUser* user = g_SteamContext.user;
    if (!user || !user->BLoggedOn()) {
        g_DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    std::vector<int32_t> details;
    // A negative index means no details. The buffer's content up to its current position is taken,
    // and with a missing buffer or a position of 0 the score goes up alone.
    if (bufferIndex >= 0) {
        IBuffer* buffer = GetBuffer(bufferIndex);
        if (!buffer) {
            g_DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n",
                                   bufferIndex);
        } else if (int32_t n = buffer->Position(); n > 0) {
            if (n > kLeaderboardDetailBytes) {
                g_DebugConsole->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 "
                    "bytes\n",
                    n);
                n = kLeaderboardDetailBytes;
            }
            // Zeroed so that the bytes which round the length up to whole 32-bit values are
            // defined. A position of 6 gives (6 + 3) / 4 = 2 values: 8 bytes are copied, the last
            // two of them zero.
            uint8_t block[kLeaderboardDetailBytes] = {};
            // A position past the end of the block reads only the block.
            const int32_t available = buffer->Size() < n ? buffer->Size() : n;
            if (available > 0 && buffer->Data()) std::memcpy(block, buffer->Data(), size_t(available));
            details.resize(size_t((n + 3) / 4));
            std::memcpy(details.data(), block, details.size() * 4);
        }
    }
    const int32_t postId = s_postId++;
    SteamLeaderboard_t handle = 0;
    if (Steam_FindLeaderboard(name, &handle)) {
        (new CLeaderboardUploadHandler(postId))->Issue(handle, force ? 2 : 1, score, details);
    } else {
        // The board is not known yet. The lookup started above is answered in a later callback
        // run, so the record is queued in time. Records are pushed at the head, so the newest is
        // sent first.
        auto* record = new QueuedLeaderboardRequest();
        record->name = BoardName(name);
        record->upload = true;
        record->score = score;
        record->postId = postId;
        record->details = std::move(details);
        record->next = s_queue;
        s_queue = record;
    }
    return postId;
}

int32_t Steam_DownloadScores(const char* name, int32_t kind, int32_t rangeStart, int32_t rangeEnd) {
    ISteamUser* user = g_SteamContext.user;
    if (!user || !user->BLoggedOn()) {
        g_DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    // The request serves as the carrier of the answer: its buffer receives the block, its id is
    // what the game gets back, and Steam_LeaderboardDownload_Process turns it into the event.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, kLeaderboardDownloadBytes,
                                         Steam_LeaderboardDownload_Process, nullptr, nullptr, false);
    const int32_t id = request->m_id;
    SteamLeaderboard_t handle = 0;
    if (Steam_FindLeaderboard(name, &handle)) {
        if (!(new CLeaderboardDownloadHandler(id))->Issue(handle, kind, rangeStart, rangeEnd))
            FinishDownload(request, -1);
    } else {
        // The record keeps the request's pointer, so that the lookup can either send the download
        // under its id or finish it as failed.
        auto* record = new QueuedLeaderboardRequest();
        record->name = BoardName(name);
        record->kind = kind;
        record->rangeStart = rangeStart;
        record->rangeEnd = rangeEnd;
        record->request = request;
        record->next = s_queue;
        s_queue = record;
    }
    return id;
}

// Builds the JSON text of the "entries" key. One entry named Al with score 50, rank 3 and no
// details gives the line { "name":"Al" , "score":50 , "rank":3 }.
std::string Steam_LeaderboardEntriesText(const LeaderboardTextEntry* entries, int32_t count) {
    std::string text = "{\n\"entries\": [\n";
    std::vector<char> data;
    for (int32_t i = 0; i < count; ++i) {
        const LeaderboardTextEntry& e = entries[i];
        text += "{ \"name\":\"";
        AppendEscaped(text, e.name);
        char numbers[64];
        // Begins by closing the name's quote. With two 11-character numbers the text is 44
        // characters long, so 64 bytes are enough.
        std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d", e.score, e.rank);
        text += numbers;
        if (e.detailCount > 0) {
            // Each detail as its four bytes, low byte first.
            std::vector<uint8_t> bytes;
            for (int32_t d = 0; d < e.detailCount; ++d)
                for (int shift = 0; shift < 32; shift += 8)
                    bytes.push_back(uint8_t(uint32_t(e.details[d]) >> shift));
            // Base64 turns each started group of 3 bytes into 4 characters, plus one for the
            // terminator. Two details are 8 bytes: (8 + 2) / 3 = 3 groups, so 12 + 1 = 13
            // characters.
            data.assign(4 * ((bytes.size() + 2) / 3) + 1, 0);
            Base64Encode(bytes.data(), bytes.size(), data.data());
            text += ", \"data\":\"";
            text += data.data();
            text += "\" }";
        } else {
            text += " }";
        }
        // No comma after the last entry, which JSON would reject.
        text += i + 1 < count ? ",\n" : "\n";
    }
    text += "]}";
    return text;
}

// Turns a finished download into its event. Failure and success fill the same six keys, so the
// game can read them without testing first; "status" is -1 on failure and 0 on success, not the 1
// kept in the request.
int32_t Steam_LeaderboardDownload_Process(HTTP_REQ_CONTEXT* request, void*, int32_t* mapOut) {
    const auto* block = reinterpret_cast<const LeaderboardDownloadBlock*>(request->m_pBuffer);
    if (request->m_status.load(std::memory_order_acquire) == -1 || !block) {
        const DsMapListEntry entries[] = {
            {"event_type", 0.0, "leaderboard_download"},
            {"id", double(request->m_id), nullptr},
            {"status", -1.0, nullptr},
            {"lb_name", 0.0, nullptr},
            {"num_entries", 0.0, nullptr},
            {"entries", 0.0, nullptr},
        };
        *mapOut = DsMap_CreateFromEntries(entries, 6);
        return kSteamEventSubtype;
    }
    int32_t count = block->count;
    if (count < 0 || count > kLeaderboardMaxEntries) count = 0;
    ISteamFriends* friends = Steam_IsInitialised() ? g_SteamContext.friends : nullptr;
    // One element more than needed, so the vector is never empty and data() points at real storage
    // even for 0 entries.
    std::vector<LeaderboardTextEntry> entries(size_t(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
        const LeaderboardEntry_t& entry = block->entries[i];
        // The persona names are the ones Steam knows now, as the event is delivered.
        const char* persona = friends ? friends->GetFriendPersonaName(entry.user) : nullptr;
        entries[size_t(i)] = {persona ? persona : "", entry.score, entry.globalRank,
                              block->records[i].details, block->records[i].count};
    }
    const std::string text = Steam_LeaderboardEntriesText(entries.data(), count);
    // One byte longer than the block's field, so the copy ends in a zero even if the field is
    // filled completely.
    char name[kLeaderboardNameBytes + 1];
    std::memcpy(name, block->name, sizeof block->name);
    name[kLeaderboardNameBytes] = 0;
    const DsMapListEntry map[] = {
        {"event_type", 0.0, "leaderboard_download"},
        {"id", double(request->m_id), nullptr},
        {"status", 0.0, nullptr},
        {"lb_name", 0.0, name},
        {"num_entries", double(count), nullptr},
        {"entries", 0.0, text.c_str()},
    };
    *mapOut = DsMap_CreateFromEntries(map, 6);
    return kSteamEventSubtype;
}
