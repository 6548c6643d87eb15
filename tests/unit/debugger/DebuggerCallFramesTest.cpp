// The call frames of the paused state, read from a value stack laid out as the interpreter lays it
// out: a script two calls deep below the current context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "game/RunState.h"
#include "support/DebuggerInProcess.h"
#include "vm/Code_Main.h"
#include "vm/VM_Context.h"

namespace {

std::vector<uint8_t> AskCallStack(uint32_t flags) {
    dbgtest::Bytes p;
    dbgtest::PutU32(p, flags);
    return dbgtest::AskInProcess(11, p);
}

struct PausedInScript {
    PausedInScript() : block(1024, 0), current(7, 0), script(3, 0), event(1, 0) {
        std::memset(&context, 0, sizeof context);
        context.stackBlock = block.data();
        context.stackSize = int32_t(block.size());
        context.code = &current;
        context.pc = 24;
        // Frames and values sit on 8-byte boundaries, as the interpreter keeps them.
        // Newest frame at distance 200: it returns into the script at 40, whose frame (at 504)
        // holds one argument.
        VMFrame* inner = Frame(200);
        inner->returnPosition = 40;
        inner->callerCode = &script;
        inner->callerBuffer = Fake(1);
        inner->callerFramePosition = 504;
        // It was called from the event code, resuming at 12.
        VMFrame* outer = Frame(504);
        outer->argCount = 1;
        RValue* arg = VMFrameArgs(outer);
        arg->val = 2.5;
        arg->kind = VALUE_REAL;
        outer->returnPosition = 12;
        outer->callerCode = &event;
        outer->callerBuffer = Fake(2);
        outer->callerFramePosition = 800;
        // The run's base frame: no code buffer, the walk ends.
        Frame(800);
        context.frame = inner;
        VMCurrentContext = &context;
        g_DebuggerPaused = 1;
    }
    ~PausedInScript() {
        VMCurrentContext = nullptr;
        g_DebuggerPaused = 0;
    }
    VMFrame* Frame(int32_t distance) {
        auto* f = reinterpret_cast<VMFrame*>(block.data() + block.size() - distance);
        f->marker = kVMFrameMarker;
        f->callerFramePosition = -1;
        return f;
    }
    static VMBuffer* Fake(uintptr_t n) { return reinterpret_cast<VMBuffer*>(n * 16); }
    std::vector<uint8_t> block;
    CCode current, script, event;
    VMContext context;
};

uint64_t U64(const std::vector<uint8_t>& b, size_t at) {
    return dbgtest::GetU32(b, at) | (uint64_t(dbgtest::GetU32(b, at + 4)) << 32);
}

}  // namespace

TEST(DebuggerCallFrames, ScriptFramesComeNewestFirstWithTheirCallersAndOffsets) {
    PausedInScript paused;
    const std::vector<uint8_t> r = AskCallStack(64);
    // Header 12, paused, heap, pools; then the current code and its next instruction.
    size_t at = 12 + 4 + 4 + 8;
    EXPECT_EQ(U64(r, at), 8ull << 32);
    EXPECT_EQ(dbgtest::GetU32(r, at + 8), 24u);
    at += 12;
    // Self and other (no objects): unset references; no locals; no self record.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(dbgtest::GetU32(r, at), 0xFFFFFFFFu);
        EXPECT_EQ(dbgtest::GetU32(r, at + 4), 0x00FFFFFFu);
        at += 8;
    }
    EXPECT_EQ(dbgtest::GetU32(r, at), 0u);
    EXPECT_EQ(dbgtest::GetU32(r, at + 4), 0u);
    at += 8;
    EXPECT_EQ(dbgtest::GetU32(r, at), 0u);  // no arguments of the call in progress
    EXPECT_EQ(dbgtest::GetU32(r, at + 4), 2u);  // two frames
    at += 8;
    // The script, resuming at 40, its one argument 2.5.
    EXPECT_EQ(U64(r, at), 4ull << 32);
    EXPECT_EQ(dbgtest::GetU32(r, at + 8), 40u);
    at += 12 + 16;
    ASSERT_EQ(dbgtest::GetU32(r, at), 1u);
    EXPECT_EQ(dbgtest::GetU32(r, at + 4), 0u);
    double d;
    std::memcpy(&d, r.data() + at + 8, 8);
    EXPECT_EQ(d, 2.5);
    at += 16;
    EXPECT_EQ(dbgtest::GetU32(r, at), 0u);  // no locals
    at += 4;
    // The event code, resuming at 12.
    EXPECT_EQ(U64(r, at), 2ull << 32);
    EXPECT_EQ(dbgtest::GetU32(r, at + 8), 12u);
    at += 12 + 16;
    EXPECT_EQ(dbgtest::GetU32(r, at), 0u);
    EXPECT_EQ(dbgtest::GetU32(r, at + 4), 0u);
    at += 8;
    // Globals off, the console text, the table sizes, and the rest off.
    EXPECT_EQ(dbgtest::GetU32(r, at), 0u);
    ASSERT_GE(r.size(), at + 8);
}

TEST(DebuggerCallFrames, WithoutTheFrameBitTheFramesAreOneAllOnesWord) {
    PausedInScript paused;
    const std::vector<uint8_t> r = AskCallStack(0);
    const size_t frames = 12 + 4 + 4 + 8 + 12 + 16 + 4 + 4;
    EXPECT_EQ(dbgtest::GetU32(r, frames), 0xFFFFFFFFu);
    EXPECT_EQ(dbgtest::GetU32(r, frames + 4), 0u);  // the globals list follows at once
}
