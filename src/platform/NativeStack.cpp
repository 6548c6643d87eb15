// The native stack's low-water line: the thread's stack bounds from pthread_getattr_np, and a
// reserve above the lowest address that covers the deepest library call a script can make from
// the last level allowed (text formatting, file and image decoders) and the error report itself.
#include "platform/NativeStack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

constinit thread_local uintptr_t g_NativeStackFloor = 0;

uintptr_t NativeStack_WorkOutFloor() {
    uintptr_t low = 0;
    size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* address = nullptr;
        if (pthread_attr_getstack(&attr, &address, &size) != 0) size = 0;
        low = reinterpret_cast<uintptr_t>(address);
        pthread_attr_destroy(&attr);
    }
    // The main thread's stack grows down to its limit: a size read before it grew (a process under
    // a tool that maps that stack itself reports the pages mapped so far) is widened to the limit.
    rlimit limit{};
    if (size != 0 && getpid() == gettid() && getrlimit(RLIMIT_STACK, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur / 2 > size && limit.rlim_cur <= low + size) {
        low = low + size - limit.rlim_cur;
        size = limit.rlim_cur;
    }
    // Bounds that do not hold this frame (a stack of the program's own switched to, a process
    // under a tool that moves the main thread's stack) say nothing about it.
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (size != 0 && (here < low || here - low >= size)) size = 0;
    if (size == 0) {
        // Unknown bounds: measure from here with the smallest stack a thread here gets by default.
        size = size_t(2) << 20;
        low = here - size;
    }
    const size_t reserve = std::max<size_t>(size / 8, size_t(256) << 10);
    g_NativeStackFloor = reserve < size ? low + reserve : low + size / 2;
    return g_NativeStackFloor;
}
