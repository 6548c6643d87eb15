#include "game/Async_Events.h"

#include "ds/DS_Handles.h"
#include "game/IO_Hosts.h"
#include "ds/DS_Locked.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"
#include "sequence/Sequence.h"
#include "services/Network.h"
#include "platform/Thread.h"
#include "runtime/Instance.h"
#include "services/AsyncQueue.h"
#include "services/Http.h"
#include "vm/VM_Errors.h"

namespace {

constexpr int32_t kAsyncSubtypeUnnamed = 65;

// Lends the map to the scripts for one event and destroys it afterwards (its slot emptied);
// async_load is -1 again on every way out.
void RaiseWithMap(int32_t map, int32_t subtype) {
    struct Lend {
        ~Lend() {
            if (g_AsyncLoad >= 0) DsMap_DestroyHandle(g_AsyncLoad);
            g_AsyncLoad = -1;
        }
    } lend;
    g_AsyncLoad = map;
    PerformAsyncEvent(subtype);
}

// A download in progress: one progress event with a map made for it. The counts are read while
// the worker may be writing them; each is one atomic value.
void RaiseProgress(HTTP_REQ_CONTEXT* request) {
    g_AsyncLoad = -1;
    if (!request->m_pProcess) return;
    const DsMapListEntry entries[] = {
        {"id", double(request->m_id), nullptr},
        {"status", 1.0, nullptr},
        {"url", 0.0, request->m_pURL},
        {"contentLength", double(request->m_expectedLength.load(std::memory_order_relaxed)), nullptr},
        {"sizeDownloaded", double(request->m_received.load(std::memory_order_relaxed)), nullptr},
    };
    RaiseWithMap(DsMap_CreateFromEntries(entries, 5), kAsyncSubtypeHttp);
}

// A finished record, already off the list: its map and event, then its clean-up and deletion.
// The record is deleted even when an event's error unwinds through here.
void Deliver(HTTP_REQ_CONTEXT* request) {
    struct Finish {
        HTTP_REQ_CONTEXT* request;
        ~Finish() {
            g_AsyncLoad = -1;
            if (request->m_pCleanup) request->m_pCleanup(request);
            delete request;
        }
    } finish{request};
    g_AsyncLoad = -1;
    if (!request->m_pProcess) return;
    const int32_t subtype = request->m_pProcess(request, request->m_pUserData, &g_AsyncLoad);
    // A subtype below 60 raises nothing, yet the map it made goes all the same.
    RaiseWithMap(g_AsyncLoad, subtype >= kAsyncSubtypeFirst ? subtype : -1);
}

}  // namespace

void PerformAsyncEvent(int32_t subtype) {
    if (subtype < kAsyncSubtypeFirst || subtype > kAsyncSubtypeLast || subtype == kAsyncSubtypeUnnamed)
        return;
    SequenceDispatchEvent(EVENT_OTHER, subtype);
    EventPass_Run(EVENT_OTHER, subtype, [subtype](CInstance* inst) {
        try {
            PerformEventUnchecked(inst, inst, inst->m_objectIndex, EVENT_OTHER, subtype);
        } catch (const KQTXLException& e) {
            UncaughtExceptionReport(&e.m_value);
        }
    });
}

void ProcessAsyncEvents() {
    PushNotifications_Poll();
    ScriptCallbacks_RunQueued();
    HttpPoll();

    static uint32_t s_stage = 0;
    if (++s_stage == 0) s_stage = 1;  // 0 is the mark of a record no stage has visited

    MutexLock http(HttpMutex());
    DsLockScope ds;
    HTTP_REQ_CONTEXT* request = g_pHttpHead;
    while (request) {
        if (!request->m_active.load(std::memory_order_acquire)) {
            request = request->m_pNext;
            continue;
        }
        // The walk restarts at the head after every delivery; polls and progress events belong to
        // the frame, once per record, however many restarts pass it.
        const bool firstVisit = request->m_visitedStage != s_stage;
        request->m_visitedStage = s_stage;
        if (firstVisit && request->m_pPoll) request->m_pPoll(request);
        const int32_t state = request->m_state.load(std::memory_order_acquire);
        if (state == kHttpStateFinished) {
            AsyncRequest_Unlink(request);
            Deliver(request);
            // Whatever the event posted is on the list now: start again at the head.
            request = g_pHttpHead;
            continue;
        }
        if (firstVisit && state == kHttpStateReceiving) RaiseProgress(request);
        // Read after the poll and the event: either may have linked or removed records, and the
        // record itself stays on the list.
        request = request->m_pNext;
    }
}
