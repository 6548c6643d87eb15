// The render-state store: what a flush sends and in which order, the dirty rules, the bounds of
// the readers, the GPU state stack and the debugger's state record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/RenderStateManager.h"
#include "support/LineConsole.h"
#include "ds/Buffer.h"

namespace {

// Checks the render-state store by putting a recorder in place of the back end. The fixture hands
// the store two functions that append to s_sent, then initialises and flushes it, so a test starts
// with nothing dirty and an empty record. A test then changes states through the static setters,
// flushes, and compares s_sent with the exact sends it expects, order included. The store is
// process-wide, so the recorders have to come out again when a test ends. Console text caught by
// the fixture shows the stack's complaints.
struct Sent {
    bool sampler;
    int a, b;
    int32_t value;
    bool operator==(const Sent&) const = default;
};
std::vector<Sent> s_sent;

void RecordRender(int index, int32_t value) { s_sent.push_back({false, index, 0, value}); }
void RecordSampler(int stage, int type, int32_t value) { s_sent.push_back({true, stage, type, value}); }

class RenderStates : public ::testing::Test {
protected:
    // The sender goes in first because the flush already sends through it. That flush drains what
    // initialising marked, and the clear drops its record, so later entries come from the test
    // alone.
    void SetUp() override {
        RenderStateManager::SetSender({RecordRender, RecordSampler});
        RenderStateManager::Initialise();
        RenderStateManager::Flush();
        s_sent.clear();
    }
    // Without this, tests that run later in the same process would go on filling s_sent.
    void TearDown() override { RenderStateManager::SetSender(RenderStateManager::DefaultSender()); }
    LineConsole console{&g_DebugConsole};
};

constexpr int32_t kOne = 0x3F800000;      // 1.0f
constexpr int32_t kSixteen = 0x41800000;  // 16.0f
constexpr int32_t kMinusZero = int32_t(0x80000000u);

}  // namespace

TEST_F(RenderStates, AfterResetAFlushSendsEveryStateWithItsDefaultInIndexOrder) {
    RenderStateManager::Reset();
    RenderStateManager::Flush();
    // 36 render states, then 8 stages of 10 sampler types.
    ASSERT_EQ(s_sent.size(), 36u + 80u);
    const int32_t render[36] = {0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0, kOne,
                                0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, -1, -1, 0, 5, 6};
    for (int i = 0; i < 36; ++i) EXPECT_EQ(s_sent[size_t(i)], (Sent{false, i, 0, render[i]})) << "render state " << i;
    const int32_t sampler[10] = {1, 1, 1, 1, 1, 0, kSixteen, 0, 16, 2};
    // Stage and type come from the running number: n = 57 is stage 5, type 7, whose default is 0.
    for (int n = 0; n < 80; ++n)
        EXPECT_EQ(s_sent[size_t(36 + n)], (Sent{true, n / 10, n % 10, sampler[n % 10]})) << "sampler state " << n;
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
}

TEST_F(RenderStates, ForceApplyAllSendsEverythingEvenWhenNothingChanged) {
    RenderStateManager::ForceApplyAll();
    EXPECT_EQ(s_sent.size(), 116u);
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
}

TEST_F(RenderStates, SettingTheCurrentValueSetsNoDirtyBit) {
    // 1 and 16 are the values the store already holds, so the setters have nothing to mark.
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 1);
    RenderStateManager::SetSamplerState(2, SS_MAXANISO, 16);
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
    RenderStateManager::Flush();
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(RenderStates, AChangeIsSentOnceAndAChangeUndoneBeforeTheFlushIsNotSent) {
    RenderStateManager::SetRenderState(RS_CULLMODE, 2);
    EXPECT_NE(RenderStateManager::AnyDirty(), 0u);
    // The dirty bit follows a comparison with the value last sent: 2 differs from 5 and marks the
    // state, 5 equals it and takes the mark off.
    RenderStateManager::SetRenderState(RS_SRCBLEND, 2);
    RenderStateManager::SetRenderState(RS_SRCBLEND, 5);  // back to what the back end has
    RenderStateManager::Flush();
    EXPECT_EQ(s_sent, (std::vector<Sent>{{false, RS_CULLMODE, 0, 2}}));
    s_sent.clear();
    RenderStateManager::Flush();
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
}

TEST_F(RenderStates, ClearingASamplerBitLeavesTheOthersOfItsWord) {
    // (3, 1) is bit 31 of the first word; (0, 0) shares that word.
    RenderStateManager::SetSamplerState(0, SS_MAGFILTER, 0);
    // Stage 3, type 1 gives bit 3 * 10 + 1 = 31. Setting it away and back clears that bit, and bit
    // 0 must survive with its pending send.
    RenderStateManager::SetSamplerState(3, SS_MINFILTER, 0);
    RenderStateManager::SetSamplerState(3, SS_MINFILTER, 1);
    RenderStateManager::Flush();
    EXPECT_EQ(s_sent, (std::vector<Sent>{{true, 0, SS_MAGFILTER, 0}}));
    // A sampler change alone marks the any-dirty word too.
    RenderStateManager::SetSamplerState(7, SS_MIPENABLE, 1);
    EXPECT_NE(RenderStateManager::AnyDirty(), 0u);
}

TEST_F(RenderStates, FloatStatesCompareBitForBit) {
    // As floats the two zeros are equal and the change would be lost; their bits, 0x80000000 and
    // 0, differ, so it is sent.
    RenderStateManager::SetRenderState(RS_FOGSTART, kMinusZero);  // -0.0 against the default 0.0
    RenderStateManager::SetSamplerState(1, SS_MIPBIAS, kMinusZero);
    RenderStateManager::Flush();
    EXPECT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(RenderState_BitsFloat(RenderStateManager::GetRenderState(RS_FOGEND)), 1.0f);
}

TEST_F(RenderStates, ReadersAnswerZeroOutsideTheTablesAndOutOfRangeSamplerSetsChangeNothing) {
    struct Case {
        int stage, type;
    };
    for (int index : {36, -1, 1000}) EXPECT_EQ(RenderStateManager::GetRenderState(index), 0) << index;
    // Stages run 0 to 7 and types 0 to 9, and each needs its own check. A check of the flat index
    // alone would let (0, 10) through as 0 * 10 + 10, the slot of (1, 0), and read its default 1.
    for (Case c : {Case{8, 0}, Case{0, 10}, Case{-1, 0}, Case{0, -1}}) {
        EXPECT_EQ(RenderStateManager::GetSamplerState(c.stage, c.type), 0);
        EXPECT_EQ(RenderStateManager::GetAppliedSamplerState(c.stage, c.type), 0);
        RenderStateManager::SetSamplerState(c.stage, c.type, 5);
    }
    EXPECT_EQ(RenderStateManager::AnyDirty(), 0u);
}

TEST_F(RenderStates, TheAppliedSamplerValueFollowsTheFlush) {
    RenderStateManager::SetSamplerState(4, SS_MIPENABLE, 1);
    EXPECT_EQ(RenderStateManager::GetSamplerState(4, SS_MIPENABLE), 1);
    // 2 is the default, which the back end still has until the flush.
    EXPECT_EQ(RenderStateManager::GetAppliedSamplerState(4, SS_MIPENABLE), 2);
    RenderStateManager::Flush();
    EXPECT_EQ(RenderStateManager::GetAppliedSamplerState(4, SS_MIPENABLE), 1);
}

TEST_F(RenderStates, ThirtyOnePushesSucceedTheThirtySecondRunsOutAndPopsRestoreInReverse) {
    for (int i = 0; i < 31; ++i) {
        RenderStateManager::SetRenderState(RS_STENCILREF, i);
        RenderStateManager::PushState();
    }
    EXPECT_EQ(RenderStateManager::StackDepth(), 31);
    EXPECT_TRUE(console.lines.empty());
    RenderStateManager::SetRenderState(RS_STENCILREF, 99);
    // The refused push saves nothing, so 99 is lost at the first pop, which brings back 30, the
    // last value saved.
    RenderStateManager::PushState();
    EXPECT_EQ(console.lines, std::vector<std::string>{"GPU state stack has run out of space\n"});
    EXPECT_EQ(RenderStateManager::StackDepth(), 31);
    for (int i = 30; i >= 0; --i) {
        RenderStateManager::PopState();
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), i);
    }
    EXPECT_EQ(RenderStateManager::StackDepth(), 0);
    EXPECT_EQ(console.lines.size(), 1u);
}

TEST_F(RenderStates, PopsOnlyMarkStatesAndTheFlushCarriesThem) {
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    RenderStateManager::SetSamplerState(5, SS_ADDRESSU, 0);
    // This flush matters: without it the pop would return both states to what the back end has,
    // and nothing would be left to send.
    RenderStateManager::Flush();
    s_sent.clear();
    RenderStateManager::PopState();
    EXPECT_TRUE(s_sent.empty());
    RenderStateManager::Flush();
    EXPECT_EQ(s_sent, (std::vector<Sent>{{false, RS_BLENDENABLE, 0, 1}, {true, 5, SS_ADDRESSU, 1}}));
}

TEST_F(RenderStates, APopAtTheBottomWithoutAPushRestoresTheDefaults) {
    // The slots start as the defaults: a stray pop must not turn colour writes off.
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 3);
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 1);
    RenderStateManager::PopState();
    EXPECT_EQ(console.lines, std::vector<std::string>{"Attempting to drop below bottom of GPU state stack\n"});
    EXPECT_EQ(RenderStateManager::StackDepth(), 0);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_COLORWRITEENABLE), 15);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ZTESTENABLE), 0);
    EXPECT_EQ(RenderStateManager::GetSamplerState(7, SS_MAXMIP), kSixteen);
}

TEST_F(RenderStates, APopAtTheBottomAfterPushesRestoresTheOutermostSave) {
    RenderStateManager::SetRenderState(RS_FILLMODE, 2);
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(RS_FILLMODE, 3);
    RenderStateManager::PopState();
    RenderStateManager::SetRenderState(RS_FILLMODE, 1);
    // The first pop left slot 0 as saved, with fill mode 2, and at depth 0 a further pop reads it
    // again.
    RenderStateManager::PopState();  // below the bottom: slot 0 again
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_FILLMODE), 2);
    EXPECT_EQ(console.CountOf("Attempting to drop below bottom of GPU state stack\n"), 1u);
}

TEST_F(RenderStates, WriteStatesWritesRenderStatesOneToThirtyFiveLittleEndian) {
    RenderStateManager::SetRenderState(RS_STENCILREF, 0x01020304);
    Buffer_Standard buffer(16, kBufferKindGrow, 1);
    RenderStateManager::WriteStates(&buffer);
    // 35 states of 4 bytes. State 0 is left out, so state n begins at byte (n - 1) * 4, and state
    // 35 at 136.
    ASSERT_EQ(buffer.UsedSize(), 140);
    const uint8_t* bytes = buffer.Data();
    EXPECT_EQ(bytes[0], 0);  // state 1, ztestenable 0
    EXPECT_EQ(bytes[4], 3);  // state 2, fillmode 3
    const uint8_t ref[4] = {4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(bytes + (RS_STENCILREF - 1) * 4, ref, 4), 0);
    const uint8_t allOnes[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // stencilreadmask -1
    EXPECT_EQ(std::memcmp(bytes + (RS_STENCILREADMASK - 1) * 4, allOnes, 4), 0);
    EXPECT_EQ(bytes[136], 6);  // state 35, destblendalpha
}
