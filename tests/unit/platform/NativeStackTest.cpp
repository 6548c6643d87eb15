// The native stack's low-water line, asked from a thread's own stack and from a stack the program
// switched to: only bounds that hold the asking frame are believed.
#include <gtest/gtest.h>
#include <ucontext.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/NativeStack.h"

namespace {

bool g_lowAnswer = true;
uintptr_t g_floorAnswer = 0;
ucontext_t g_back, g_switched;

void AskOnTheSwitchedStack() {
    g_lowAnswer = NativeStack_Low();
    g_floorAnswer = g_NativeStackFloor;
}

// Deeper and deeper frames until the line answers; the depth reached is returned.
int DescendUntilLow(int depth) {
    volatile char frame[4096];
    frame[0] = char(depth);
    if (NativeStack_Low()) return depth;
    const int reached = DescendUntilLow(depth + 1);
    frame[1] = frame[0];  // keeps the frame (no tail call)
    return reached;
}

}  // namespace

TEST(NativeStackTest, AThreadsOwnStackIsUsedAndAnswersBeforeItsEnd) {
    std::thread([] {
        EXPECT_FALSE(NativeStack_Low());
        const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        EXPECT_LT(g_NativeStackFloor, here);
        // The line stops a descent long before the guard page (the default thread stack is
        // megabytes; each level takes 4 KB).
        const int depth = DescendUntilLow(0);
        EXPECT_GT(depth, 16);
    }).join();
}

TEST(NativeStackTest, AStackTheProgramSwitchedToIsMeasuredFromTheAskingFrame) {
    // The thread's reported bounds do not hold a frame on this heap stack: believing them put
    // the line above (or far below) it, and every question answered "low".
    std::thread([] {
        std::vector<char> stack(size_t(4) << 20);
        getcontext(&g_switched);
        g_switched.uc_stack.ss_sp = stack.data();
        g_switched.uc_stack.ss_size = stack.size();
        g_switched.uc_link = &g_back;
        makecontext(&g_switched, AskOnTheSwitchedStack, 0);
        ASSERT_EQ(swapcontext(&g_back, &g_switched), 0);
        EXPECT_FALSE(g_lowAnswer);
        const auto base = reinterpret_cast<uintptr_t>(stack.data());
        EXPECT_LT(g_floorAnswer, base + stack.size());
    }).join();
}
