#include "platform/Thread.h"

#include <linux/membarrier.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

Mutex::~Mutex() {
    if (m_section) {
        pthread_mutex_destroy(m_section);
        std::free(m_section);
        m_section = nullptr;
    }
}

void Mutex::Init(const char* /*name*/) {
    if (m_section) return;
    m_section = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
    if (!m_section) std::abort();
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m_section, &attr);
    pthread_mutexattr_destroy(&attr);
}

bool Mutex::Lock() {
    if (!m_section) Init(nullptr);
    pthread_mutex_lock(m_section);
    return true;
}

void Mutex::Unlock() {
    if (m_section) pthread_mutex_unlock(m_section);
}

void RecursiveLock::WaitAndTake() {
    // Marked as having sleepers before each sleep, so the holder's unlock wakes one.
    while (m_state.exchange(2, std::memory_order_acquire) != 0) m_state.wait(2, std::memory_order_relaxed);
}

void RecursiveLock::WakeOne() { m_state.notify_one(); }

namespace {

int Membarrier(int command) { return int(syscall(SYS_membarrier, command, 0, 0)); }

// The process-wide barrier: every thread of the process, wherever it is, passes a full fence
// before this returns. A child made by fork may have to register again.
bool ProcessBarrier() {
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return true;
    if (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return true;
    return Membarrier(MEMBARRIER_CMD_GLOBAL) == 0;
}

}  // namespace

bool FavouredLock::AskBarrier() {
    // Asked once, by whichever thread comes first: every later take by any thread sees the answer.
    static const bool works = [] {
        const int offered = Membarrier(MEMBARRIER_CMD_QUERY);
        return offered > 0 && (offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
               Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
               Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
    }();
    s_barrierWorks.store(works ? 1 : 0, std::memory_order_relaxed);
    return works;
}

bool FavouredLock::ComputeFavoured() { return pid_t(syscall(SYS_gettid)) == getpid(); }

void FavouredLock::LockOther() {
    m_inner.Lock();
    if (++m_otherDepth > 1 || !BarrierWorks()) return;
    m_othersWant.store(1, std::memory_order_relaxed);
    // Past the barrier either the first thread's mark of being inside is seen here, or its next
    // look sees this thread's want and it takes the inner lock.
    if (!ProcessBarrier()) std::abort();  // (the barrier worked when first asked; the kernel took it away)
    while (m_favouredInside.load(std::memory_order_acquire) != 0) {
        const timespec pause{0, 20000};
        nanosleep(&pause, nullptr);
    }
}

void FavouredLock::UnlockOther() {
    if (--m_otherDepth == 0) m_othersWant.store(0, std::memory_order_release);
    m_inner.Unlock();
}

namespace {

// Linux priorities are per-thread nice values; they can only be set from the thread itself
// (by its kernel id). Raising priority needs privileges the process may not have: a refusal
// leaves the thread at normal priority.
void ApplyPriority(int priority) {
    pid_t tid = pid_t(syscall(SYS_gettid));
    int base = getpriority(PRIO_PROCESS, 0);
    switch (priority) {
        case kThreadPriorityBelowNormal: setpriority(PRIO_PROCESS, id_t(tid), base + 2); break;
        case kThreadPriorityTimeCritical: setpriority(PRIO_PROCESS, id_t(tid), base - 10); break;
        default: break;
    }
}

}  // namespace

void* Thread::EntryPoint(void* record) {
    auto* self = static_cast<Thread*>(record);
    ApplyPriority(self->priority);
    int result = self->function(self);
    self->running.store(false, std::memory_order_release);
    return reinterpret_cast<void*>(intptr_t(result));
}

bool Thread::Start(ThreadFunction fn, void* arg, const char* /*name*/, int prio) {
    argument = arg;
    function = fn;
    priority = prio;
    running.store(true, std::memory_order_relaxed);
    int err = pthread_create(&handle, nullptr, &Thread::EntryPoint, this);
    if (err != 0) {
        lastError = uint32_t(err);
        running.store(false, std::memory_order_relaxed);
        started = false;
        return false;
    }
    started = true;
    return true;
}

void Thread::Join() {
    if (!started) return;
    pthread_join(handle, nullptr);
    started = false;
}

void Thread::RequestStopAndJoin() {
    if (termMutex) {
        MutexLock guard(*termMutex);
        stop = true;
    } else {
        stop = true;
    }
    Join();
}

bool Thread::ShouldStop() {
    if (!termMutex) return stop;
    MutexLock guard(*termMutex);
    return stop;
}

TlsIndex Tls_Alloc() {
    pthread_key_t key;
    pthread_key_create(&key, nullptr);
    return key;
}
void Tls_Set(TlsIndex index, void* value) { pthread_setspecific(index, value); }
void* Tls_Get(TlsIndex index) { return pthread_getspecific(index); }

namespace {
thread_local bool t_isMainThread = false;
}
void Thread_MarkMainThread() { t_isMainThread = true; }
bool Thread_IsMainThread() { return t_isMainThread; }

void SleepMilliseconds(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}
