// The native stack's low-water line: the thread's stack bounds from pthread_getattr_np, and a
// reserve above the lowest address that covers the deepest library call a script can make from
// the last level allowed (text formatting, file and image decoders) and the error report itself.
#include "platform/NativeStack.h"

#include <pthread.h>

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
    if (size == 0) {
        // Unknown bounds: measure from here with the smallest stack a thread here gets by default.
        size = size_t(2) << 20;
        low = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - size;
    }
    const size_t reserve = std::max<size_t>(size / 8, size_t(256) << 10);
    g_NativeStackFloor = reserve < size ? low + reserve : low + size / 2;
    return g_NativeStackFloor;
}
