// Thin wrappers over the platform's locks and threads. A Mutex is recursive for its owning
// thread and its section lives on the C heap, so the allocator can use one. A Thread is stopped
// by a fixed protocol: the owner sets the stop flag under the record's "TermMutex" and joins;
// the thread function reads the flag under the same mutex on every pass and returns when set.
#pragma once

#include <pthread.h>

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
    volatile bool running = false;  // a status byte for observers, not a synchronisation point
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
