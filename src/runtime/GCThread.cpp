// The collector thread and the hand-over protocol. Ownership alternates: while done < requested
// the hand-over list, the deferred record and the thread's shell lists belong to the thread;
// otherwise to the main thread. Each side raises its own counter only after the data it covers is
// complete (release store); the other side reads it with an acquire load before touching the data.
#include "runtime/GCThread.h"

#include <linux/futex.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "runtime/GCBlock.h"
#include "runtime/GCIncremental.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"

namespace {

KQObjectBase** s_handOver = nullptr;
int32_t s_handOverCount = 0;
int32_t s_handOverCapacity = 0;
int32_t s_published = 0;
int32_t s_released = 0;  // of the published list, released so far (the thread's while pending)

std::atomic<int32_t> s_requested{0};
std::atomic<int32_t> s_done{0};  // also the futex word a waiting main thread sleeps on
std::atomic<int32_t> s_doneWaiters{0};  // 1 while the main thread sleeps on "done"
std::atomic<int32_t> s_workTime{0};
std::atomic<double> s_frameRate{30.0};
std::atomic<bool> s_running{false};
std::atomic<bool> s_stopping{false};

GCDeferredRelease s_deferred;
KQObjectBase* s_shellHead[OBJECT_KIND_COUNT];
KQObjectBase* s_shellTail[OBJECT_KIND_COUNT];
int32_t s_shellCount[OBJECT_KIND_COUNT];

Thread* s_thread = nullptr;
Mutex* s_termMutex = nullptr;

constexpr int64_t kMaxPassSpan = 40000;

// The thread's paced sleep, which a waiting main thread or a stop request ends early.
GCWakeableSleep s_passSleep;

bool IsShellKind(const KQObjectBase* obj) {
    int32_t k = obj->m_objectKind;
    return (k == OBJECT_KIND_PLAIN || k == OBJECT_KIND_ACCESSOR || k == OBJECT_KIND_FUNCTION ||
            k == OBJECT_KIND_PROPERTY) &&
           !obj->m_freeDeletes;
}

// Asks for what the releases a few entries ahead of `i` will read, so that their misses overlap
// the releases before them: each stage asks for what the one before it brought in, the header 32
// ahead, the map record and slot array 16 ahead, the map's slot records 8 ahead and the member
// cells (pooled apart from their map, a miss each) 4 ahead. A release whose lines are all in takes
// less than one miss, so a stage must be a few releases ahead of the next to have arrived, and on
// a loaded machine a miss outlasts several releases.
// Always inlined: GCC takes a function that only prefetches for one without effects and drops
// its calls, prefetches and all.
[[gnu::always_inline]] inline void PrefetchReleases(KQObjectBase* const* list, int32_t i, int32_t n) {
    if (i + 32 < n && list[i + 32]) GCPrefetchObject(list[i + 32], true);
    if (i + 16 < n && list[i + 16]) {
        const KQObjectBase* near = list[i + 16];
        if (near->m_propertyMap) __builtin_prefetch(near->m_propertyMap, 1);
        if (near->m_slots) __builtin_prefetch(near->m_slots, 1);
    }
    if (i + 8 < n && list[i + 8] && list[i + 8]->m_propertyMap)
        __builtin_prefetch(list[i + 8]->m_propertyMap->Slots(), 1);
    if (i + 4 < n && list[i + 4]) {
        if (const PropertyMap* map = list[i + 4]->m_propertyMap) {
            const PropertyMap::Slot* slots = map->Slots();
            const uint32_t count = map->SlotCount() <= 8 ? map->SlotCount() : 8;
            for (uint32_t s = 0; s < count; ++s)
                if (slots[s].hash) __builtin_prefetch(slots[s].value, 1);
        }
    }
}

// Releases the published hand-over from where the last pass stopped; with a deadline
// (TimeMicroseconds, 0: none) it stops once the clock passes it, the rest left to the next pass.
// When the list is done it raises "done" and wakes a main thread waiting for it; true then (and
// when nothing was pending).
bool ReleasePublished(int64_t deadline) {
    if (s_done.load(std::memory_order_relaxed) >= s_requested.load(std::memory_order_acquire)) return true;
    const int32_t n = s_published;
    while (s_released < n) {
        PrefetchReleases(s_handOver, s_released, n);
        GCThread_ReleaseObject(s_handOver[s_released++], &s_deferred);
        if (deadline != 0 && (s_released & 63) == 0 && TimeMicroseconds() > deadline) break;
    }
    if (s_released < n) return false;
    // Sequentially consistent with the waiter's flag: either the waiter sees the new count
    // before it sleeps, or this side sees the flag and wakes it.
    s_done.store(s_done.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
    if (s_doneWaiters.load(std::memory_order_seq_cst))
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&s_done), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
    return true;
}

// A request of the main thread's wait (GCThread_WorkUntil), its state the futex word the main
// thread sleeps on.
enum : int32_t { kMarkNone = 0, kMarkAsked = 1, kMarkRunning = 2, kMarkAnswered = 3 };
std::atomic<int32_t> s_markState{kMarkNone};
int64_t s_markDeadline = 0;  // written before the request, read after taking it
bool s_markCollect = false;  // the request includes the collection's marking or sweep

// A collection that promoted has ended since the thread last gave the C heap's free pages back.
std::atomic<bool> s_trimAsked{false};
int64_t s_lastTrim = INT64_MIN / 2;  // the thread's
// The least time between two trims. A game that makes and drops large blocks every frame keeps
// them in the heap on purpose (MemoryManager_Init), so that they cost no page faults; a trim
// gives their pages back too, and the frame after it faults them in again: at most once this often.
constexpr int64_t kTrimInterval = 1000000;

// Gives the free pages of every malloc arena back to the system (the collector thread's own
// arena holds the tables it grows while marking, the main arena those the steps make): blocks
// freed by a shrunk or dropped set, or by a list that grew into a larger block, otherwise stay
// resident for the life of the process. Only after a promoting collection, with time left in the
// wait, and not within kTrimInterval of the last trim.
void TrimHeap(int64_t deadline) {
    if (!s_trimAsked.load(std::memory_order_relaxed)) return;
    const int64_t now = TimeMicroseconds();
    if (now >= deadline || now - s_lastTrim < kTrimInterval) return;
    s_trimAsked.store(false, std::memory_order_relaxed);
    s_lastTrim = now;
    malloc_trim(0);
}

// The thread's side: works when asked (the main thread owns nothing meanwhile): the published
// hand-over first, then the collection's part; true when it took a request.
bool TakeMarkRequest() {
    int32_t asked = kMarkAsked;
    if (!s_markState.compare_exchange_strong(asked, kMarkRunning, std::memory_order_acq_rel)) return false;
    // With the time left: the pages the next frames will take, then the heap's trim when due.
    if (ReleasePublished(s_markDeadline) && (!s_markCollect || GCCollectOnThread(s_markDeadline)) &&
        MemPrefaultPages(s_markDeadline))
        TrimHeap(s_markDeadline);
    s_markState.store(kMarkAnswered, std::memory_order_seq_cst);
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&s_markState), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    return true;
}

}  // namespace

void GCThread_ReleaseObject(KQObjectBase* obj, GCDeferredRelease* deferred) {
    if (!obj) return;
    if (IsShellKind(obj)) {
        // The shell keeps an emptied small map (and its slot array), as a release on the main
        // thread does: most shells come back as structs of the same few members, which then find
        // their map made instead of allocating one and zeroing it for every new struct.
        obj->ThreadFree(true, deferred);
        // The shell's state for its next life (the object is the thread's until handed back).
        obj->SetClassName(nullptr);
        obj->m_prototype = nullptr;
        obj->m_flags = OBJFLAG_EXTENSIBLE | (obj->m_flags & kObjectFlagKeptCells);
        obj->m_hookSet = 0;
        int32_t k = obj->m_objectKind;
        obj->m_next = s_shellHead[k];
        if (!s_shellHead[k]) s_shellTail[k] = obj;
        s_shellHead[k] = obj;
        ++s_shellCount[k];
        return;
    }
    if (obj->m_freeDeletes) {
        obj->ThreadFree(false, deferred);  // the subclasses hand themselves to the record
        return;
    }
    // A bare object of a kind without recycling (an element store): its contents here, its
    // deletion on the main thread.
    obj->FreeContents(false, deferred);
    deferred->AddArray(obj);
}

// ---- hand-over ----

void GCHandOver_Add(KQObjectBase* obj) {
    if (s_handOverCount == s_handOverCapacity) {
        int32_t cap = s_handOverCapacity ? s_handOverCapacity * 2 : 1;
        auto* grown = GCBlock_ResizeTyped(s_handOver, uint64_t(s_handOverCapacity), uint64_t(cap));
        if (!grown) {
            // Without room on the list the object is released here instead.
            obj->FreeNow(false);
            return;
        }
        s_handOver = grown;
        s_handOverCapacity = cap;
    }
    s_handOver[s_handOverCount++] = obj;
}

int32_t GCHandOver_Count() { return s_handOverCount; }

void GCThread_ReleaseSwept() {
    for (int32_t i = 0; i < s_handOverCount; ++i) {
        PrefetchReleases(s_handOver, i, s_handOverCount);
        GCThread_ReleaseObject(s_handOver[i], &s_deferred);
    }
    s_handOverCount = 0;
}

void GCThread_RetireReleased() {
    s_handOverCount = 0;
    s_published = 0;
    s_released = 0;
}

bool GCThread_TakeBackResults() {
    if (GCThreadWorkPending() || s_published != s_handOverCount) return false;
    GCProcessFreeLists();
    return true;
}

void GCHandOver_Publish() {
    if (s_handOverCount == 0) {
        s_workTime.store(0, std::memory_order_relaxed);
        return;
    }
    s_published = s_handOverCount;
    s_requested.store(s_requested.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

int32_t GCThread_Requested() { return s_requested.load(std::memory_order_acquire); }
int32_t GCThread_Done() { return s_done.load(std::memory_order_acquire); }
int32_t GCThread_WorkTime() { return s_workTime.load(std::memory_order_relaxed); }
void GCThread_PublishFrameRate(double fps) { s_frameRate.store(fps, std::memory_order_release); }

bool GCThreadWorkPending() {
    return s_done.load(std::memory_order_acquire) < s_requested.load(std::memory_order_relaxed);
}

// ---- the wakeable sleep ----

bool GCWakeableSleep::Sleep(int64_t microseconds, const std::atomic<bool>* stopping) {
    const int64_t end = TimeMicroseconds() + microseconds;
    for (;;) {
        if (m_word.exchange(0, std::memory_order_seq_cst) != 0) return true;
        if (stopping && stopping->load(std::memory_order_acquire)) return true;
        const int64_t left = end - TimeMicroseconds();
        if (left <= 0) return false;
        timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
        // Returns at once when the word is no longer 0 (a wake came first), else on a wake, a
        // signal or the timeout: the loop looks again in every case.
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&m_word), FUTEX_WAIT_PRIVATE, 0, &ts, nullptr, 0);
    }
}

void GCWakeableSleep::Wake() {
    if (m_word.exchange(1, std::memory_order_seq_cst) == 0)
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&m_word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void GCWakeableSleep::Clear() { m_word.store(0, std::memory_order_seq_cst); }

void GCThread_AskTrim() { s_trimAsked.store(true, std::memory_order_relaxed); }

void GCNudgeThread() {
    if (GCThreadWorkPending()) s_passSleep.Wake();
}

void GCWaitForThread() {
    if (!GCThreadWorkPending()) return;
    // A thread asleep between its paced passes would take the work only at its next pass, up
    // to a frame later: the wait wakes it, then sleeps on "done" until the thread raises it (a
    // spin would burn a core the thread may need and count as frame time).
    s_passSleep.Wake();
    s_doneWaiters.store(1, std::memory_order_seq_cst);
    for (;;) {
        const int32_t done = s_done.load(std::memory_order_seq_cst);
        if (done >= s_requested.load(std::memory_order_relaxed)) break;
        // Returns at once when "done" moved on since the load above; the loop looks again.
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&s_done), FUTEX_WAIT_PRIVATE, done, nullptr, nullptr, 0);
    }
    s_doneWaiters.store(0, std::memory_order_relaxed);
}

bool GCThread_WorkUntil(int64_t deadline, bool collect) {
    if (!s_thread) return false;
    s_markDeadline = deadline;
    s_markCollect = collect;
    s_markState.store(kMarkAsked, std::memory_order_seq_cst);
    s_passSleep.Wake();
    for (;;) {
        const int32_t state = s_markState.load(std::memory_order_seq_cst);
        if (state == kMarkAnswered) {
            s_markState.store(kMarkNone, std::memory_order_relaxed);
            return true;
        }
        timespec ts{};
        timespec* timeout = nullptr;
        if (state == kMarkAsked) {
            // Not taken yet (the thread is releasing): taken back once the deadline comes.
            const int64_t left = deadline - TimeMicroseconds();
            if (left <= 0) {
                int32_t asked = kMarkAsked;
                if (s_markState.compare_exchange_strong(asked, kMarkNone, std::memory_order_seq_cst)) return false;
                continue;
            }
            ts = timespec{time_t(left / 1000000), long(left % 1000000) * 1000};
            timeout = &ts;
        }
        // Returns at once when the state moved on since the load above; the loop looks again.
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&s_markState), FUTEX_WAIT_PRIVATE, state, timeout, nullptr, 0);
    }
}

void GCProcessFreeLists() {
    const ArrayZeroListClosed zeroListClosed;
    for (int32_t k = 0; k < OBJECT_KIND_COUNT; ++k) {
        if (!s_shellHead[k]) continue;
        KQObjectBase_SpliceRecycled(k, s_shellHead[k], s_shellTail[k], s_shellCount[k]);
        s_shellHead[k] = nullptr;
        s_shellTail[k] = nullptr;
        s_shellCount[k] = 0;
    }
    s_deferred.Process();
    s_handOverCount = 0;
    s_published = 0;
    s_released = 0;
}

// ---- pacing ----

int64_t GCThread_PassDeadline(int64_t now, int64_t previousStart, bool workPending, double fps) {
    int64_t rate = int64_t(fps);
    if (!(fps >= 2.0)) rate = 1;  // also NaN
    int64_t period = 1000000 / rate;
    int64_t span = workPending ? now - previousStart : period;
    if (span > period) span = period;
    if (span > kMaxPassSpan) span = kMaxPassSpan;
    return now + span;
}

int64_t GCThread_NextSleep(int64_t estimate, int64_t remaining, bool firstSleep) {
    int64_t s = estimate;
    if (firstSleep) {
        s = 0;
    } else if (double(s) > double(remaining) * 0.7) {
        s = int64_t(double(remaining) * 0.7);  // a negative result is raised to 0 below
    } else {
        s += int64_t(double(remaining - s) * 0.02);
    }
    return s < 0 ? 0 : s;
}

// ---- the thread ----

int GCThreadMain(Thread* thread) {
    s_running.store(true, std::memory_order_release);
    bool firstPass = true;
    bool firstSleep = true;
    int64_t previousStart = 0;
    int64_t sleepEstimate = 0;
    while (!thread->ShouldStop()) {
        // A wake asked for before this pass looks at the counters is answered by this pass.
        s_passSleep.Clear();
        // A marking request first: the main thread waits for it, while releases can wait.
        if (TakeMarkRequest()) continue;
        int64_t now = TimeMicroseconds();
        bool pending = s_done.load(std::memory_order_relaxed) < s_requested.load(std::memory_order_acquire);
        int64_t deadline = 0;
        if (!firstPass)
            deadline = GCThread_PassDeadline(now, previousStart, pending,
                                             s_frameRate.load(std::memory_order_acquire));
        previousStart = now;
        if (pending) ReleasePublished(0);
        if (!firstPass) {
            int64_t t = TimeMicroseconds();
            s_workTime.store(int32_t(t - now), std::memory_order_relaxed);
            sleepEstimate = GCThread_NextSleep(sleepEstimate, deadline - t, firstSleep);
            firstSleep = false;
            // Work published meanwhile is taken at the next pass, as the pacing intends; only
            // a main thread waiting for it (GCWaitForThread) or a stop request cuts the sleep
            // short.
            if (sleepEstimate > 0) s_passSleep.Sleep(sleepEstimate, &s_stopping);
        }
        firstPass = false;
    }
    s_running.store(false, std::memory_order_release);
    return 0;
}

void GCStartThread() {
    if (s_thread) return;
    s_stopping.store(false, std::memory_order_release);
    s_termMutex = new Mutex("TermMutex");
    s_thread = new Thread;
    s_thread->termMutex = s_termMutex;
    if (!s_thread->Start(GCThreadMain, nullptr, "GC Thread", kThreadPriorityNormal)) {
        delete s_thread;
        delete s_termMutex;
        s_thread = nullptr;
        s_termMutex = nullptr;
    }
}

bool GCThreadRunning() { return s_thread != nullptr; }

void GCStopThread() {
    if (!s_thread) return;
    GCWaitForThread();
    GCProcessFreeLists();
    s_stopping.store(true, std::memory_order_release);
    s_passSleep.Wake();
    s_thread->RequestStopAndJoin();
    delete s_thread;
    delete s_termMutex;
    s_thread = nullptr;
    s_termMutex = nullptr;
}
