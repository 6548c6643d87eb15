/*
 * Checks the random generator against a second implementation of the same algorithm and against
 * its own saved states. Most tests copy the state, draw, put the state back and draw again, so two
 * calls can be compared on the same underlying draw. The generator is shared by the whole process,
 * so tests that need a known sequence seed it first. The start values are captured during static
 * initialisation, because later draws would overwrite them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/Random.h"

namespace {

// Taken by this file's own initialiser, before any test draws.
WellRandomState CaptureStartState() {
    WellRandomState s;
    Random_GetState(&s);
    return s;
}
const WellRandomState g_startState = CaptureStartState();
const uint32_t g_startSeed = Random_GetSeed();

// The index counts as much as the words: equal words read from another index give different draws.
bool SameState(const WellRandomState& a, const WellRandomState& b) {
    return a.index == b.index && std::memcmp(a.state, b.state, sizeof(a.state)) == 0;
}

WellRandomState Current() {
    WellRandomState s;
    Random_GetState(&s);
    return s;
}

// WELL512a in the form its authors published (state index macros, index stepping down).
struct ReferenceWell {
    uint32_t state[16];
    // Starts at 0, as a freshly seeded generator does, so copying the 16 words is enough to bring
    // both into step.
    unsigned i = 0;
    uint32_t Next() {
#define V0 state[i]
#define VM1 state[(i + 13) & 15]
#define VM2 state[(i + 9) & 15]
#define VRm1 state[(i + 15) & 15]
#define newV0 state[(i + 15) & 15]
#define newV1 state[i]
        // VRm1 and newV0 name the same word, and V0 and newV1 another, so z0, z1 and z2 must be
        // computed before either word is written.
        uint32_t z0 = VRm1;
        uint32_t z1 = (V0 ^ (V0 << 16)) ^ (VM1 ^ (VM1 << 15));
        uint32_t z2 = VM2 ^ (VM2 >> 11);
        newV1 = z1 ^ z2;
        newV0 = z0 ^ (z0 << 2) ^ z1 ^ (z1 << 18) ^ (z2 << 28) ^ (newV1 ^ ((newV1 << 5) & 0xDA442D24u));
        // Adding 15 modulo 16 steps down by one, so 0 goes to 15. The index then points at the
        // word just written as newV0, which is the result.
        i = (i + 15) & 15;
        return state[i];
#undef V0
#undef VM1
#undef VM2
#undef VRm1
#undef newV0
#undef newV1
    }
};

}  // namespace

TEST(RandomTest, StartStateIsSeedZeroWithoutASeed) {
    EXPECT_EQ(g_startSeed, 0u);
    EXPECT_EQ(g_startState.index, 0u);
    EXPECT_EQ(g_startState.state[0], 38u);   // (0 * 214013 + 2531011) >> 16
    EXPECT_EQ(g_startState.state[1], 162u);  // (38 * 214013 + 2531011) >> 16
    // Each word is a 32-bit value shifted right by 16, so it fits in 16 bits.
    for (uint32_t w : g_startState.state) EXPECT_LT(w, 65536u);

    // The start-up initialiser re-creates that state and leaves an earlier seed in place.
    EXPECT_EQ(SeedRandom(77), 77u);
    // Moves the state away from its start, so the reset below has something to undo.
    WellRandom();
    Random_InitState();
    EXPECT_TRUE(SameState(Current(), g_startState));
    EXPECT_EQ(Random_GetSeed(), 77u);
    SeedRandom(0);
    EXPECT_TRUE(SameState(Current(), g_startState));
    EXPECT_EQ(Random_GetSeed(), 0u);
}

TEST(RandomTest, SeededSequenceRepeatsAndMatchesWell512a) {
    for (uint32_t seed : {0u, 1u, 123456789u, 0xFFFFFFFFu}) {
        SeedRandom(seed);
        ReferenceWell ref;
        WellRandomState seeded = Current();
        std::memcpy(ref.state, seeded.state, sizeof(ref.state));
        std::vector<uint32_t> first;
        for (int k = 0; k < 100; ++k) {
            first.push_back(WellRandom());
            ASSERT_EQ(first.back(), ref.Next()) << seed << " draw " << k;
        }
        // Drawing changes the state but not the recorded seed.
        EXPECT_EQ(Random_GetSeed(), seed);
        SeedRandom(seed);
        for (int k = 0; k < 100; ++k) ASSERT_EQ(WellRandom(), first[k]);
    }
}

TEST(RandomTest, SavedStateReplaysTheSameDraws) {
    SeedRandom(42);
    for (int k = 0; k < 7; ++k) WellRandom();  // an index other than 0
    WellRandomState saved = Current();
    std::vector<uint32_t> draws;
    for (int k = 0; k < 40; ++k) draws.push_back(WellRandom());
    Random_SetState(&saved);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(WellRandom(), draws[k]);

    // The last hexadecimal digit is the remainder modulo 16, here 3.
    saved.index = 0xFFFFFFF3u;  // damaged: taken modulo 16
    Random_SetState(&saved);
    EXPECT_EQ(Current().index, 3u);
}

TEST(RandomTest, RandomIntUsesTheMagnitude) {
    SeedRandom(2024);
    for (int k = 0; k < 200; ++k) {
        WellRandomState s = Current();
        int32_t positive = RandomInt(6);
        // Rewinds so that both signs use the same draw.
        Random_SetState(&s);
        int32_t negative = RandomInt(-6);
        ASSERT_EQ(positive, negative);
        ASSERT_GE(positive, 0);
        ASSERT_LT(positive, 6);
    }
    // The mod is unsigned: the full 32-bit draw, not a signed one.
    WellRandomState s = Current();
    uint32_t raw = WellRandom();
    Random_SetState(&s);
    EXPECT_EQ(RandomInt(1000), int32_t(raw % 1000u));
    for (int k = 0; k < 200; ++k) {
        // The magnitude of INT_MIN is 2147483648, which int32_t cannot hold; as an unsigned
        // divisor it leaves at most 2147483647, so the result stays non-negative.
        int32_t v = RandomInt(INT_MIN);
        ASSERT_GE(v, 0);
    }
}

TEST(RandomTest, RandomIntOfZeroIsZeroAndDrawsNothing) {
    SeedRandom(5);
    WellRandomState before = Current();
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_TRUE(SameState(Current(), before));
}

TEST(RandomTest, RandomRealStaysBelowItsBound) {
    SeedRandom(31337);
    // Each starts at the opposite end of the range, so the first draw replaces them.
    double lowest = 1, highest = 0;
    for (int k = 0; k < 100000; ++k) {
        double v = RandomReal(1);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);
    // The largest draw, 0xFFFFFFFF * 2^-32, is still below 1.
    EXPECT_LT(4294967295.0 * (1.0 / 4294967296.0), 1.0);

    WellRandomState s = Current();
    uint32_t raw = WellRandom();
    Random_SetState(&s);
    EXPECT_DOUBLE_EQ(RandomReal(20), raw / 4294967296.0 * 20);
}
