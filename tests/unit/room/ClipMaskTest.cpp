// Clip masks nest as a strict stack: the outer mask writes stencil reference 1, the inner one 2;
// the inner subject draws with the equal test and no colour writes; an inner mask's end gives
// its parent's subject back its own state, and the outermost end restores every state.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/RenderStateManager.h"
#include "room/Room_ClipMask.h"

namespace {

// The stencil and colour states that a callback finds in force, copied at that moment because
// later steps overwrite them.
struct Seen {
    int32_t ref, func, pass, colourWrite, enable;
};
Seen Now() {
    return Seen{RenderStateManager::GetRenderState(RS_STENCILREF), RenderStateManager::GetRenderState(RS_STENCILFUNC),
                RenderStateManager::GetRenderState(RS_STENCILPASS),
                RenderStateManager::GetRenderState(RS_COLORWRITEENABLE),
                RenderStateManager::GetRenderState(RS_STENCILENABLE)};
}

// Steps in call order. The labels are string literals, so storing bare pointers is enough.
struct Log {
    std::vector<std::pair<const char*, Seen>> steps;
};

// The callbacks draw nothing; each records the state that ClipMask_Draw set up before calling it.
// The context pointer is the test's Log.
void InnerMask(void* c) { static_cast<Log*>(c)->steps.push_back({"inner mask", Now()}); }
void InnerSubject(void* c) { static_cast<Log*>(c)->steps.push_back({"inner subject", Now()}); }
void OuterMask(void* c) { static_cast<Log*>(c)->steps.push_back({"outer mask", Now()}); }
// The nested draw runs inside the outer subject, which is what makes the depth two. Recording on
// both sides of it shows whether the inner mask gave the outer subject's state back.
void OuterSubject(void* c) {
    auto* log = static_cast<Log*>(c);
    log->steps.push_back({"outer subject", Now()});
    ClipMask_Draw(InnerMask, InnerSubject, c);
    log->steps.push_back({"outer subject after the inner mask", Now()});
}

TEST(ClipMask, NestedMasksUseReferencesOneAndTwoAsAStrictStack) {
    RenderStateManager::Reset();
    // Values that differ from those used while masking, so the checks at the end can tell a real
    // restore from leftovers.
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
    RenderStateManager::SetRenderState(RS_STENCILREF, 9);
    Log log;
    ClipMask_Draw(OuterMask, OuterSubject, &log);
    // Seven steps from four callbacks: each mask runs twice, before its subject with function 5
    // and pass 3, and after it with 3 and 2, at the same reference. The inner pair therefore lies
    // wholly between the two outer subject entries.
    struct Want {
        const char* step;
        int32_t ref, func, pass, colourWrite;
    } want[] = {
        {"outer mask", 1, 5, 3, 0},
        {"outer subject", 1, 4, 7, 15},
        {"inner mask", 2, 5, 3, 0},
        {"inner subject", 2, 3, 7, 0},
        {"inner mask", 2, 3, 2, 0},
        {"outer subject after the inner mask", 1, 4, 7, 15},
        {"outer mask", 1, 3, 2, 0},
    };
    // Fatal on a mismatch, since the loop indexes the log by the table's size.
    ASSERT_EQ(log.steps.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const Seen& s = log.steps[i].second;
        EXPECT_STREQ(log.steps[i].first, want[i].step);
        EXPECT_EQ(s.ref, want[i].ref) << want[i].step;
        EXPECT_EQ(s.func, want[i].func) << want[i].step;
        EXPECT_EQ(s.pass, want[i].pass) << want[i].step;
        EXPECT_EQ(s.colourWrite, want[i].colourWrite) << want[i].step;
        EXPECT_EQ(s.enable, 1) << want[i].step;
    }
    EXPECT_EQ(ClipMask_Depth(), 0);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILENABLE), 0) << "back as before";
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), 9);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_COLORWRITEENABLE), 15);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ALPHATESTENABLE), 0);
    // The render states are static and outlive the test, so they are reset for the next one.
    RenderStateManager::Reset();
}

TEST(ClipMask, AStateRecordLeavesItsUnchangedValues) {
    RenderStateManager::Reset();
    RenderStateManager::SetRenderState(RS_STENCILREF, 4);
    StencilStateRecord r;
    // Every slot starts as the marker for "leave alone"; then one gets a real value. The reference
    // set to 4 beforehand must survive the apply, while the function becomes 6.
    for (int32_t& v : r.values) v = kStencilUnchanged;
    r.values[2] = 6;  // the stencil function
    StencilState_Apply(r);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), 4);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILFUNC), 6);
    RenderStateManager::Reset();
}

}  // namespace
