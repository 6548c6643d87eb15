// Thin wrappers over the platform's locks and threads. A Mutex is recursive for its owning
// thread and its section lives on the C heap, so the allocator can use one. A Thread is stopped
// by a fixed protocol: the owner sets the stop flag under the record's "TermMutex" and joins;
// the thread function reads the flag under the same mutex on every pass and returns when set.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

class Mutex {
public:
    Mutex() = default;
    explicit Mutex(const char* name) { Init(name); }
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // The name only documents the call site.
    void Init(const char* name);
    bool Lock();
    void Unlock();

private:
    pthread_mutex_t* m_section = nullptr;
};

// Scoped lock over a Mutex.
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

// A recursive lock for a hot section that is seldom contended: taking it free is one
// compare-and-swap of the state word, entering again as its holder one compare of the owner tag,
// and the last unlock one exchange; a thread that finds it held sleeps on the state word (0 free,
// 1 held, 2 held with sleepers). Constant-initialised and trivially destroyed, so a static one is
// usable from any thread at any time, static destruction included.
class RecursiveLock {
public:
    constexpr RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Lock() {
        const uintptr_t self = CurrentThreadTag();
        // Only this thread ever stores its own tag, so a match means it holds the lock.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        int free = 0;
        if (!m_state.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
            [[unlikely]]
            WaitAndTake();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    void Unlock() {
        if (--m_depth != 0) return;
        m_owner.store(0, std::memory_order_relaxed);
        if (m_state.exchange(0, std::memory_order_release) == 2) [[unlikely]]
            WakeOne();
    }

    // A tag of the calling thread, unique among live threads and never 0.
    static uintptr_t CurrentThreadTag() {
        static thread_local const char tag = 0;
        return reinterpret_cast<uintptr_t>(&tag);
    }

private:
    void WaitAndTake();
    void WakeOne();

    std::atomic<int> m_state{0};
    std::atomic<uintptr_t> m_owner{0};
    int32_t m_depth = 0;  // the holder's own count
};

// A recursive lock most often taken by one thread, the process's first (the one that runs the
// game's scripts), and seldom by others. The first thread takes and gives it back with plain stores
// and loads: it marks itself inside, then looks whether another thread wants the lock, and enters
// when none does. Another thread takes the inner lock (which orders the other threads, and the
// first thread whenever one of them holds or wants the lock), marks that it wants the lock, and
// waits until the first thread is not inside. The two marks are written and then the other one read
// on both sides (each side's store must be seen before its load), which on its own would need a
// full fence on every take by the first thread: the other thread pays for both instead, with a
// barrier the kernel runs on every thread of the process (membarrier). Where the kernel offers no
// such barrier every thread takes the inner lock, as RecursiveLock does. A compare-and-swap and an
// exchange on every take and give-back drain the processor's stores and stop its later loads: for a
// lock taken by each call of a short builtin (the data structures' finds and stores) they cost more
// than the builtin's own work. Constant-initialised and trivially destroyed, as RecursiveLock.
class FavouredLock {
public:
    constexpr FavouredLock() = default;
    FavouredLock(const FavouredLock&) = delete;
    FavouredLock& operator=(const FavouredLock&) = delete;

    void Lock() {
        if (!IsFavouredThread()) return LockOther();
        if (m_favouredDepth != 0) {
            ++m_favouredDepth;
            return;
        }
        if (BarrierWorks()) {
            m_favouredInside.store(1, std::memory_order_relaxed);
            // (the store before the load below: the compiler keeps the order, the other side's
            // barrier makes the processor keep it)
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_othersWant.load(std::memory_order_acquire) == 0) [[likely]] {
                m_favouredDepth = 1;
                m_favouredInner = false;
                return;
            }
            m_favouredInside.store(0, std::memory_order_release);
        }
        m_inner.Lock();
        m_favouredDepth = 1;
        m_favouredInner = true;
    }
    void Unlock() {
        if (!IsFavouredThread()) return UnlockOther();
        if (--m_favouredDepth != 0) return;
        if (m_favouredInner)
            m_inner.Unlock();
        else
            m_favouredInside.store(0, std::memory_order_release);
    }

    // Whether the calling thread is the process's first thread.
    static bool IsFavouredThread() {
        static thread_local int8_t favoured = -1;
        if (favoured < 0) [[unlikely]]
            favoured = ComputeFavoured() ? 1 : 0;
        return favoured != 0;
    }
    // Whether the kernel's process-wide barrier is there (asked once; the answer holds for good).
    static bool BarrierWorks() {
        const int8_t works = s_barrierWorks.load(std::memory_order_relaxed);
        return works < 0 ? AskBarrier() : works != 0;
    }

private:
    static bool AskBarrier();
    static bool ComputeFavoured();
    static inline std::atomic<int8_t> s_barrierWorks{-1};
    void LockOther();
    void UnlockOther();

    std::atomic<int32_t> m_favouredInside{0};  // the first thread is inside without the inner lock
    std::atomic<int32_t> m_othersWant{0};      // another thread holds or is taking the inner lock
    int32_t m_favouredDepth = 0;               // the first thread's own count
    bool m_favouredInner = false;              // the first thread holds the inner lock
    int32_t m_otherDepth = 0;                  // the other holder's count (under the inner lock)
    RecursiveLock m_inner;
};

enum ThreadPriority : int {
    kThreadPriorityBelowNormal = 0,
    kThreadPriorityNormal = 1,
    kThreadPriorityTimeCritical = 2,
};

struct Thread;
using ThreadFunction = int (*)(Thread* thread);

// Allocated and zeroed by its owner, who also creates `termMutex`.
struct Thread {
    pthread_t handle{};
    uint32_t lastError = 0;
    bool stop = false;
    // False once the thread function has returned; an observer that reads false sees everything
    // the function wrote (the audio groups finish a load on it before they join).
    std::atomic<bool> running{false};
    void* argument = nullptr;
    ThreadFunction function = nullptr;
    Mutex* termMutex = nullptr;
    int priority = kThreadPriorityNormal;
    bool started = false;

    bool Start(ThreadFunction fn, void* arg, const char* name, int prio);
    void Join();
    // The owner's half of the stop protocol: set the flag under termMutex, then join.
    void RequestStopAndJoin();
    // The thread's half: read the flag under termMutex.
    bool ShouldStop();
    static void* EntryPoint(void* record);
};

// Thread-local storage wrappers.
using TlsIndex = pthread_key_t;
TlsIndex Tls_Alloc();
void Tls_Set(TlsIndex index, void* value);
void* Tls_Get(TlsIndex index);

// The main-thread mark: set once by the program entry; message pumps run only there.
void Thread_MarkMainThread();
bool Thread_IsMainThread();

void SleepMilliseconds(uint32_t ms);
