// The native stack's low-water line per thread. Everything that nests on the C stack at a
// script's command (runs of scripts started from native code, calls of builtin functions from
// native code, walks of nested script data: text, JSON, comparison, copies, saves, container
// texts) asks NativeStack_Low() at each level and stops with an error when it answers true,
// instead of running into the guard page. One compare per call; the line is worked out on a
// thread's first question.
#pragma once

#include <cstdint>

// 0 until the thread's first question works it out.
extern constinit thread_local uintptr_t g_NativeStackFloor;
uintptr_t NativeStack_WorkOutFloor();

// True when the caller's frame lies below the line: less than the thread's reserve is left.
[[gnu::always_inline]] inline bool NativeStack_Low() {
    uintptr_t floor = g_NativeStackFloor;
    if (!floor) [[unlikely]] floor = NativeStack_WorkOutFloor();
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
}

// The text of the runtime error every such stop raises.
inline constexpr const char* kNativeStackOverflowText = "Stack overflow";
