// Particle types, systems and emitters and the per-step update: the order of the random draws
// (through a recording generator), the ranges and defaults of types, the motion, wiggles, alpha
// and spawning of the update, emitter regions and chances, the creation messages and errors,
// the bounds on spawning and growth, the layer elements of newer-format games, the wiring into
// the frame step, and bit-identical replays of a seeded scene.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/FrameStep.h"
#include "motion/Particles.h"
#include "platform/Console.h"
#include "platform/Random.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_ParticleElements.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/VM_Errors.h"
#include "world/DeferredLists.h"
#include "world/GameHeader.h"

// Exercises the particle API from type creation to the per-step update. A type holds ranges, a
// system holds an array of particles and its emitters, and a particle gets its start values from
// its type when it is made, so the tests set up the type first, then create or burst, then update.
// The fixture starts each test with a seeded generator and the default host hooks; tests of the
// draws swap in the recorder after that. The later fixture adds a current room, in which a system
// is also an element on a layer. The last tests hash whole particle arrays to catch a change in
// the order of draws or in the arithmetic.
extern char** environ;

namespace {

// Every draw of the generator, as "R<x>" or "I<n>"; the answers come from `script` (each entry a
// fraction of the range) and are 0.5 once it is used up.
struct Recorder {
    // Both members are static because the host hooks are plain functions without a context
    // argument. They therefore outlive a test, and the fixture's SetUp has to clear them.
    static inline std::vector<std::string> log;
    static inline std::deque<double> script;

    // An entry is used up by one draw, whether real or integer, so a script must list its answers
    // in the exact order in which the code under test draws.
    static double Next() {
        if (script.empty()) return 0.5;
        const double v = script.front();
        script.pop_front();
        return v;
    }
    // Logs the bound as it was asked for, then returns the scripted fraction of it: with 0.25
    // scripted, a draw of R1 gives 0.25.
    static double Real(double x) {
        log.push_back("R" + Num(x));
        return Next() * x;
    }
    // The product is cut to a whole number, so a scripted 0.7 with n = 100000 gives 70000. The
    // bound is logged with its sign, while the answer uses its size; taking abs of a double also
    // avoids the overflow that an int abs has for the smallest value.
    static int32_t Int(int32_t n) {
        log.push_back("I" + std::to_string(n));
        return int32_t(Next() * std::abs(double(n)));
    }
    // %g drops trailing zeros, so a bound of 1.0 is logged as "R1" and the expected strings stay
    // short.
    static std::string Num(double x) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", x);
        return text;
    }
    // Puts one space between entries and none at the ends, so a whole sequence of draws can be
    // compared as a single string and a failure shows it at once.
    static std::string Joined() {
        std::string out;
        for (const std::string& s : log) out += (out.empty() ? "" : " ") + s;
        return out;
    }
};

// Holds the set-up that all tests here share. Since gtest builds a new object for each test,
// nothing kept in a member carries over; the particle tables, the host hooks and the recorder are
// global and need the explicit resets below.
class Particles : public ::testing::Test {
protected:
    // The host is reset before anything else so that hooks left by another test cannot answer. The
    // fixed seed makes the tests that count random events give the same counts on each run.
    void SetUp() override {
        Particle_ResetHost();
        Particles_Init();
        SeedRandom(12345);
        Recorder::log.clear();
        Recorder::script.clear();
    }
    // The host is reset again after the shutdown, so a test that installed the recorder or other
    // hooks does not leave them to the next one.
    void TearDown() override {
        Particles_Shutdown();
        Particle_ResetHost();
    }
    // Replaces the two random hooks and leaves the log alone. Draws made before this call go to
    // the real generator and do not show up in the log.
    static void Record() {
        Particle_Host().randomReal = Recorder::Real;
        Particle_Host().randomInt = Recorder::Int;
    }
    // The index names a slot, not a particle. When particles die the survivors move forward, so
    // after an update the same index can give a different particle; fetch it again instead of
    // keeping the reference.
    static const CParticle& P(int32_t sys, int32_t i) { return ParticleSystem_Get(sys)->particles[i]; }
    // A system with one particle of a fresh type set up by `setup`.
    static int32_t OneParticle(int32_t* type, void (*setup)(int32_t), float x = 0, float y = 0) {
        *type = ParticleType_Create();
        // The set-up has to run before the particle is made, because the start values are taken
        // from the type at creation. It is a plain function pointer, so the lambdas passed here
        // cannot capture anything and receive the type id as their argument.
        setup(*type);
        const int32_t sys = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(sys, x, y, *type, 1);
        return sys;
    }

    // Collects the lines that the particle code prints. A test that loops over cases shares one
    // console between them and must clear the lines itself.
    LineConsole console{&g_DebugConsole};
};

// ---- random draws ----

TEST_F(Particles, ANewParticleDrawsInItsFixedOrderAndSkipsEmptyRanges) {
    // `draws` is the full expected log: an extra draw, a missing one or a different bound all fail
    // the case. This matters because one draw more or less shifts the random numbers for
    // everything made afterwards.
    struct Case {
        const char* name;
        void (*setup)(int32_t);
        const char* draws;
    };
    const Case cases[] = {
        {"defaults: only the phase", [](int32_t) {}, "I100000"},
        {"every range, RGB colour, random image",
         [](int32_t t) {
             // Gives eight ranges a width: speed, direction, orientation, life, three colour
             // channels and size. That makes the eight R1 entries; the random image adds I10000,
             // and the phase is drawn last.
             ParticleType_SetSpeed(t, 1, 3, 0, 0);
             ParticleType_SetDirection(t, 0, 360, 0, 0);
             ParticleType_SetOrientation(t, 0, 90, 0, 0, false);
             ParticleType_SetLife(t, 10, 20);
             ParticleType_SetColourRGB(t, 0, 255, 10, 20, 30, 40);
             ParticleType_SetSize(t, 1, 2, 0, 0);
             ParticleType_SetSprite(t, 3, true, false, true);
         },
         "R1 R1 R1 R1 R1 R1 R1 R1 I10000 I100000"},
        {"HSV colour with one empty channel range",
         [](int32_t t) { ParticleType_SetColourHSV(t, 0, 255, 100, 100, 0, 255); }, "R1 R1 I100000"},
        {"mixed colour", [](int32_t t) { ParticleType_SetColourMix(t, 0xFF, 0xFF00); }, "R1 I100000"},
        {"two colours draw nothing", [](int32_t t) { ParticleType_SetColour2(t, 0xFF, 0xFF00); }, "I100000"},
        {"pairs with max at or below min",
         [](int32_t t) {
             // The size maximum lies below its minimum and the other two pairs are equal. None of
             // them costs a draw, so only the phase is left in the log.
             ParticleType_SetSize(t, 0.4f, 0.3f, 0, 0);
             ParticleType_SetLife(t, 15, 15);
             ParticleType_SetSpeed(t, 2, 2, 0, 0);
         },
         "I100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder::log.clear();
        int32_t type;
        // This helper also makes a particle, but it does so before the recorder is installed, so
        // its draws are not logged. The particle that counts is made in a second system after the
        // set-up.
        OneParticle(&type, [](int32_t) {});
        Record();
        c.setup(type);
        const int32_t sys = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(sys, 0, 0, type, 1);
        EXPECT_EQ(Recorder::Joined(), c.draws);
        // Takes the recorder out again, so that the helper call in the next case draws from the
        // real generator.
        Particle_ResetHost();
    }
}

TEST_F(Particles, DrawnValuesFollowTheRangesAndModes) {
    int32_t type;
    OneParticle(&type, [](int32_t) {});
    // Speed and life have widths of 2 and 10. The script gives 2 + 0.25 x 2 = 2.5 for the speed
    // and 10 + 0.99 x 10 = 19.9 for the life, which is cut to 19.
    ParticleType_SetSpeed(type, 2, 4, 0, 0);
    ParticleType_SetLife(type, 10, 20);
    // Green has equal bounds and takes no answer from the script. Red becomes 0.5 x 200 = 100 and
    // blue 10 + 0.5 x 20 = 20; the expected colour has red in the low byte, then green, then blue.
    ParticleType_SetColourRGB(type, 0, 200, 100, 100, 10, 30);
    ParticleType_SetSprite(type, 3, true, false, true);
    Record();
    // speed 0.25, direction/angle/size ranges empty, life 0.99, red 0.5, blue 0.5, image, phase
    Recorder::script = {0.25, 0.99, 0.5, 0.5, 0.3, 0.7};
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(sys, 5, 6, type, 1);
    const CParticle& p = P(sys, 0);
    EXPECT_FLOAT_EQ(p.speed, 2.5f);
    EXPECT_EQ(p.life, 19);
    EXPECT_EQ(p.colour, 100 + 256 * 100 + 65536 * 20);
    EXPECT_EQ(p.image, 3000);
    EXPECT_EQ(p.phase, 70000);
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.yPrevious, 6.0f);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.alive, 1);
}

// One particle burst over (0, 0)-(100, 100) with scripted answers: the draws and where it lands.
TEST_F(Particles, RegionsRedrawRejectedPairsAndTheInverseGaussianRedrawsOneCoordinate) {
    // In the ellipse case (0, 0) is a corner, 0.5 from the centre on both axes: 0.25 + 0.25
    // exceeds 0.25, so the pair is drawn again. In the inverse gaussian cases the first four
    // answers make both coordinates 0, the fifth picks the one to redraw (0.25 the first, 0.75 the
    // second), and the sixth, 0.8, becomes its new value: 80 of 100.
    struct Case {
        const char* name;
        int32_t shape, distribution;
        std::deque<double> script;
        const char* draws;
        float x, y;
    };
    // A gaussian coordinate from 0.5 and 0.5: t = (0.5 - 0.5) x 6 = 0, accepted as exp(0) > 0.5,
    // not below 0, so the coordinate is 0.
    const Case cases[] = {
        {"ellipse: a corner is drawn again", 1, 0, {0.0, 0.0, 0.5, 0.75}, "R1 R1 R1 R1 I100000", 50, 75},
        {"diamond: outside is drawn again", 2, 0, {0.9, 0.9, 0.75, 0.75}, "R1 R1 R1 R1 I100000", 75, 75},
        {"rectangle keeps any pair", 0, 0, {0.0, 0.0}, "R1 R1 I100000", 0, 0},
        {"line uses u twice", 3, 0, {0.25, 0.9}, "R1 R1 I100000", 25, 25},
        {"inverse gaussian redraws u", 0, 2, {0.5, 0.5, 0.5, 0.5, 0.25, 0.8}, "R1 R1 R1 R1 R1 R1 I100000", 80, 0},
        {"inverse gaussian redraws v", 0, 2, {0.5, 0.5, 0.5, 0.5, 0.75, 0.8}, "R1 R1 R1 R1 R1 R1 I100000", 0, 80},
        {"inverse gaussian on a line redraws nothing", 3, 2, {0.5, 0.5, 0.5, 0.5}, "R1 R1 R1 R1 I100000", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the particle tables and drops the recorder of the previous case, so the system
        // starts with no particles and the burst below is the only source of logged draws.
        Particles_Shutdown();
        Particle_ResetHost();
        const int32_t type = ParticleType_Create();
        const int32_t sys = ParticleSystem_Create(-1, true);
        const int32_t em = ParticleEmitter_Create(sys);
        ParticleEmitter_SetRegion(sys, em, 0, 100, 0, 100, c.shape, c.distribution);
        Record();
        // Cleared after the type, system and emitter are set up, just before the burst, so the log
        // holds the draws of that one call.
        Recorder::log.clear();
        Recorder::script = c.script;
        ParticleEmitter_Burst(sys, em, type, 1);
        EXPECT_EQ(Recorder::Joined(), c.draws);
        // An ASSERT, because the two checks after it read slot 0 and need a particle there.
        ASSERT_EQ(ParticleSystem_CountParticles(sys), 1);
        EXPECT_FLOAT_EQ(P(sys, 0).x, c.x);
        EXPECT_FLOAT_EQ(P(sys, 0).y, c.y);
    }
}

// ---- types, systems and emitters ----

TEST_F(Particles, LifeAndSizeRangesAndTheAlphaSetters) {
    const int32_t t = ParticleType_Create();
    // A life is the minimum plus a part of the width, cut to a whole number: 10 + 5 x r with r
    // below 1 gives 10 to 14, so the maximum itself does not come up. With about 400 of the 2000
    // particles on each value, both ends are sure to be seen in practice.
    ParticleType_SetLife(t, 10, 15);
    ParticleType_SetSize(t, 0.4f, 0.3f, 0, 0);
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 2000);
    int32_t low = 100, high = 0;
    for (int32_t i = 0; i < 2000; ++i) {
        low = std::min(low, P(sys, i).life);
        high = std::max(high, P(sys, i).life);
        // The size maximum is below the minimum, so all particles get the minimum exactly, without
        // interpolation.
        ASSERT_EQ(P(sys, i).size, 0.4f);
    }
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 14);
    // With equal bounds the particle gets that value itself, here 15, although an upper bound is
    // otherwise left out.
    ParticleType_SetLife(t, 15, 15);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    EXPECT_EQ(P(sys, 2000).life, 15);

    // The two-value setter puts the mean into the middle point: (1 + 0) / 2 = 0.5. The one-value
    // setter below writes all three points, so the middle and end do not keep values from an
    // earlier call.
    ParticleType_SetAlpha2(t, 1, 0);
    const CParticleType* type = ParticleType_Get(t);
    EXPECT_EQ(type->alpha1, 1.0f);
    EXPECT_EQ(type->alpha2, 0.5f);
    EXPECT_EQ(type->alpha3, 0.0f);
    ParticleType_SetAlpha1(t, 0.25f);
    EXPECT_EQ(type->alpha2, 0.25f);
    EXPECT_EQ(type->alpha3, 0.25f);
}

TEST_F(Particles, ClearRestoresDefaultsButKeepsAdditiveAndTheLastColours) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetBlend(t, true);
    // The six channel bounds go into the six colour slots in order, so slot 3 holds 4 and slot 5
    // holds 6. Clearing resets slots 0 to 2 to white and leaves these later ones as they are.
    ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_SetGravity(t, 3, 90);
    ParticleType_SetSprite(t, 7, false, true, true);
    ParticleType_Clear(t);
    const CParticleType* type = ParticleType_Get(t);
    EXPECT_EQ(type->additive, 1);
    EXPECT_EQ(type->colourMode, 0);
    EXPECT_EQ(type->colour[0], 0xFFFFFF);
    EXPECT_EQ(type->colour[2], 0xFFFFFF);
    EXPECT_EQ(type->colour[3], 4);
    EXPECT_EQ(type->colour[5], 6);
    EXPECT_EQ(type->gravityDirection, 270.0f);
    EXPECT_EQ(type->gravityAmount, 0.0f);
    EXPECT_EQ(type->sprite, -1);
    EXPECT_EQ(type->animate, 1);
    EXPECT_EQ(type->randomImage, 0);
    EXPECT_EQ(type->lifeMin, 100);
    // A newly made type starts without additive blending, so the 1 kept above comes from this
    // type's own setting and is not the default. The earlier pointer is used again below, so
    // adding a type must not move existing records.
    EXPECT_EQ(ParticleType_Get(ParticleType_Create())->additive, 0);
    ParticleType_SetShape(t, 4);
    EXPECT_EQ(type->shape, 4);
}

TEST_F(Particles, IdsTakeTheLowestFreeSlotAndTheCountsFollow) {
    // The ids are 0, 1 and 2. After 1 is destroyed the next type takes that slot, and the one
    // after it has to go on to 3, because no lower slot is free.
    const int32_t a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
    EXPECT_EQ(c, 2);
    ParticleType_Destroy(b);
    EXPECT_FALSE(ParticleType_Exists(b));
    EXPECT_EQ(ParticleType_CountLive(), 2);
    EXPECT_EQ(ParticleType_Create(), b);
    EXPECT_EQ(ParticleType_Create(), 3);
    ParticleType_Destroy(a);
    ParticleType_Destroy(99);  // ignored
    EXPECT_EQ(ParticleType_CountLive(), 3);

    const int32_t s0 = ParticleSystem_Create(-1, true), s1 = ParticleSystem_Create(-1, false);
    ParticleSystem_Destroy(s0);
    EXPECT_EQ(ParticleSystem_CountLive(), 1);
    EXPECT_EQ(ParticleSystem_Create(-1, true), s0);

    // The emitter slots of s1 are 0 to 2, numbered within their own system, while the live count
    // covers all systems: three here and one on s0 make 4. Destroying and remaking slot 1 leaves
    // it at 4.
    for (int i = 0; i < 3; ++i) ParticleEmitter_Create(s1);
    const int32_t other = ParticleEmitter_Create(s0);
    EXPECT_EQ(ParticleEmitter_CountLive(), 4);
    ParticleEmitter_Destroy(s1, 1);
    EXPECT_FALSE(ParticleEmitter_Exists(s1, 1));
    EXPECT_EQ(ParticleEmitter_Create(s1), 1);
    // Without a system to hold it no emitter is made; the caller gets -1 and the count stays the
    // same.
    EXPECT_EQ(ParticleEmitter_Create(-1), -1);
    // Clearing a system removes its emitters even with the flag false. The three of s1 go, which
    // leaves the one on s0, and destroying s0 takes that one along.
    ParticleSystem_Clear(s1, false);
    EXPECT_EQ(ParticleEmitter_CountLive(), 1);
    EXPECT_TRUE(ParticleEmitter_Exists(s0, other));
    ParticleSystem_Destroy(s0);
    EXPECT_EQ(ParticleEmitter_CountLive(), 0);
}

TEST_F(Particles, ClearingASystemRestoresItsDefaults) {
    const int32_t t = ParticleType_Create();
    const int32_t sys = ParticleSystem_Create(-1, true);
    // Moves the settings away from their defaults first, so that the checks after the clear can
    // tell a restored value from one that was not touched.
    ParticleSystem_SetDrawOrder(sys, false);
    ParticleSystem_SetPosition(sys, 3, 4);
    ParticleSystem_SetAutomaticUpdate(sys, false);
    ParticleSystem_SetAutomaticDraw(sys, false);
    ParticleSystem_SetDepth(sys, 50);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 5);
    // Besides the settings, the clear gives up the particle array: the capacity goes back to 0
    // along with the count.
    ParticleSystem_Clear(sys, true);
    const CParticleSystem* s = ParticleSystem_Get(sys);
    EXPECT_EQ(s->oldToNew, 1);
    EXPECT_EQ(s->xOffset, 0.0f);
    EXPECT_EQ(s->automaticUpdate, 1);
    EXPECT_EQ(s->automaticDraw, 1);
    EXPECT_EQ(s->depth, 0.0f);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(s->capacity, 0);
    EXPECT_EQ(s->elementId, -1);  // an older-format game: no element
}

TEST_F(Particles, CreationReportsAMissingSystemOrTypeAndIgnoresEmptyRequests) {
    const int32_t t = ParticleType_Create();
    const int32_t sys = ParticleSystem_Create(-1, true);
    // A count of 0 or less is accepted in silence; only a missing system or type prints a line.
    // The colour variant reports under the same function name as the plain one, as the expected
    // lines show.
    ParticleSystem_CreateParticles(sys, 0, 0, t, 0);
    ParticleSystem_CreateParticles(sys, 0, 0, t, -3);
    ParticleSystem_CreateParticlesColour(sys, 0, 0, t, 0xFF, 0);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);
    ParticleSystem_CreateParticles(sys + 1, 0, 0, t, 1);
    ParticleSystem_CreateParticles(sys, 0, 0, t + 1, 1);
    ParticleSystem_CreateParticlesColour(sys, 0, 0, -1, 0xFF, 1);
    EXPECT_EQ(console.lines, (std::vector<std::string>{
                                 "part_particles_create :: particle system does not exist!\n",
                                 "part_particles_create :: particle type does not exist!\n",
                                 "part_particles_create :: particle type does not exist!\n"}));
    ParticleType_SetColour1(t, 0x123456);
    // The colour passed in replaces the one from the type, for all particles of the call.
    ParticleSystem_CreateParticlesColour(sys, 0, 0, t, 0xABCDEF, 2);
    ASSERT_EQ(ParticleSystem_CountParticles(sys), 2);
    EXPECT_EQ(P(sys, 1).colour, 0xABCDEF);
    EXPECT_EQ(ParticleSystem_CountParticles(99), 0);
}

TEST_F(Particles, GrowthPastTheLargestCountMakesNothing) {
    const int32_t t = ParticleType_Create();
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 150);
    EXPECT_EQ(ParticleSystem_Get(sys)->capacity, 200);  // grows by 100 at a time
    // 150 particles are already there, so this sum does not fit a 32-bit int. The request is
    // refused as a whole: neither the count nor the capacity changes. The burst below passes the
    // limit too, with 150 + INT_MAX - 100.
    ParticleSystem_CreateParticles(sys, 0, 0, t, INT_MAX);
    const int32_t em = ParticleEmitter_Create(sys);
    ParticleEmitter_Burst(sys, em, t, INT_MAX - 100);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 150);
    EXPECT_EQ(ParticleSystem_Get(sys)->capacity, 200);
    // 150 + 300 = 450 becomes the capacity exactly, where the direct creation above went up in
    // blocks of 100 and ended at 200 for 150 particles.
    ParticleEmitter_Burst(sys, em, t, 300);
    EXPECT_EQ(ParticleSystem_Get(sys)->capacity, 450);  // a burst grows to what it needs
}

TEST_F(Particles, ANegativeBurstMakesAtMostOneParticleOnceInNCalls) {
    const int32_t t = ParticleType_Create();
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t em = ParticleEmitter_Create(sys);
    ParticleEmitter_SetRegion(sys, em, 0, 10, 0, 10, 0, 0);
    int32_t before = 0;
    for (int i = 0; i < 4000; ++i) {
        // A number of -4 means one particle with a chance of 1 in 4. Over 4000 calls about 1000
        // are expected with a standard deviation near 27, so the bounds of 100 either way are
        // wide.
        ParticleEmitter_Burst(sys, em, t, -4);
        const int32_t now = ParticleSystem_CountParticles(sys);
        ASSERT_LE(now - before, 1);
        before = now;
    }
    EXPECT_GT(before, 900);
    EXPECT_LT(before, 1100);
}

// 300 particles of each distribution in a region of (10, 20)-(110, 70); how far each lies
// outside the shape (0 or less: inside).
TEST_F(Particles, LineAndEllipseRegionsHoldEveryDistribution) {
    // `outside` returns 0 or less for a point in the shape, with a small slack for float rounding.
    // The line runs from (10, 20) to (110, 70) with slope 0.5, and an x beyond its ends adds 1.
    struct Case {
        int32_t shape;
        double (*outside)(double x, double y);
    };
    const Case cases[] = {
        {3, [](double x, double y) { return std::fabs(y - (20.0 + (x - 10.0) * 0.5)) - 1e-3 + (x < 10 || x > 110); }},
        {1, [](double x, double y) {
             // Scales the region to a unit square around the centre, so the ellipse becomes a
             // circle of radius 0.5 and the test is against 0.25. The centre (60, 45) gives u = v
             // = 0 and a result well below 0.
             const double u = (x - 10.0) / 100.0 - 0.5, v = (y - 20.0) / 50.0 - 0.5;
             return u * u + v * v - 0.25 - 1e-6;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        Particles_Shutdown();
        const int32_t t = ParticleType_Create();
        const int32_t sys = ParticleSystem_Create(-1, true);
        const int32_t em = ParticleEmitter_Create(sys);
        for (int32_t distribution = 0; distribution < 3; ++distribution) {
            // The same emitter gets a new distribution while the particles of the earlier ones
            // stay in the system, so the three bursts of 300 add up to the 900 checked below.
            ParticleEmitter_SetRegion(sys, em, 10, 110, 20, 70, c.shape, distribution);
            ParticleEmitter_Burst(sys, em, t, 300);
        }
        ASSERT_EQ(ParticleSystem_CountParticles(sys), 900);
        for (int32_t i = 0; i < 900; ++i) ASSERT_LE(c.outside(P(sys, i).x, P(sys, i).y), 0.0) << i;
    }
}

TEST_F(Particles, EmitterSettersActOnlyOnExistingEmitters) {
    const int32_t t = ParticleType_Create();
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t em = ParticleEmitter_Create(sys);
    ParticleEmitter_Stream(sys, em, t, 5);
    ParticleEmitter_SetRegion(sys, em, 1, 2, 3, 4, 2, 1);
    // Refers to the emitter's slot in the system, so the checks see what the setters write. The
    // slot is still read after the destroy below, to show that a later setter leaves it untouched.
    const CParticleEmitter& e = ParticleSystem_Get(sys)->emitters[em];
    EXPECT_EQ(e.streamNumber, 5);
    EXPECT_EQ(e.shape, 2);
    ParticleEmitter_Clear(sys, em);
    EXPECT_EQ(e.streamNumber, 0);
    EXPECT_EQ(e.xMax, 0.0f);
    EXPECT_EQ(e.distribution, 0);
    ParticleEmitter_Destroy(sys, em);
    ParticleEmitter_Stream(sys, em, t, 9);
    // 0 and not 9: the destroyed emitter's slot ignored the call. The burst that follows makes
    // nothing for the same reason.
    EXPECT_EQ(e.streamNumber, 0);
    ParticleEmitter_Burst(sys, em, t, 3);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);
    ParticleEmitter_Create(sys);
    ParticleEmitter_Create(sys);
    ParticleEmitter_DestroyAll(sys);
    EXPECT_EQ(ParticleEmitter_CountLive(), 0);
    EXPECT_EQ(ParticleSystem_Get(sys)->emitterCount, 0);
}

// ---- the update ----

TEST_F(Particles, GravityTurnsAndSpeedsUpAMovingParticle) {
    // Velocities are added as vectors, with y growing downwards and 270 degrees pointing down. (2,
    // 0) plus (0, 0.5) gives a speed of sqrt(4.25) = 2.0616 and a direction of 360 - 14.04 =
    // 345.96, and the particle moves by the new velocity in the same step.
    int32_t t;
    const int32_t sys = OneParticle(&t, [](int32_t type) {
        ParticleType_SetSpeed(type, 2, 2, 0, 0);
        ParticleType_SetGravity(type, 0.5f, 270);
    });
    ParticleSystem_Update(sys);
    const CParticle& p = P(sys, 0);
    EXPECT_NEAR(p.direction, 345.96f, 0.01f);
    EXPECT_NEAR(p.speed, 2.0616f, 1e-4f);
    EXPECT_NEAR(p.x, 2.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.5f, 1e-4f);
    EXPECT_EQ(p.xPrevious, 0.0f);
    EXPECT_EQ(p.age, 1);
}

TEST_F(Particles, MotionStepsWithoutGravity) {
    // The expected values hold after a single update. In the first case 1 - 3 = -2 is raised to 0.
    // In the second 350 + 100 = 450 is stored as it is and moves the particle like 90 degrees, up
    // by 1. In the third a particle at rest takes over the direction of gravity.
    struct Case {
        const char* name;
        void (*setup)(int32_t);
        float speed, direction, x, y;
    };
    const Case cases[] = {
        {"a negative speed stops at 0 and keeps its direction",
         [](int32_t t) {
             ParticleType_SetSpeed(t, 1, 1, -3, 0);
             ParticleType_SetDirection(t, 90, 90, 0, 0);
         },
         0, 90, 0, 0},
        {"the direction is not reduced",
         [](int32_t t) {
             ParticleType_SetSpeed(t, 1, 1, 0, 0);
             ParticleType_SetDirection(t, 350, 350, 100, 0);
         },
         1, 450, 0, -1},
        {"straight down under gravity alone",
         [](int32_t t) { ParticleType_SetGravity(t, 1, 270); }, 1, 270, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t t;
        const int32_t sys = OneParticle(&t, c.setup);
        ParticleSystem_Update(sys);
        const CParticle& p = P(sys, 0);
        EXPECT_NEAR(p.speed, c.speed, 1e-5);
        EXPECT_NEAR(p.direction, c.direction, 1e-3);
        EXPECT_NEAR(p.x, c.x, 1e-4);
        EXPECT_NEAR(p.y, c.y, 1e-4);
    }
}

TEST_F(Particles, TheSpeedWiggleRunsATriangleOfPeriodTwenty) {
    int32_t t;
    // Base speed 3 without an increment, and a wiggle of 2 either way. The direction stays at 0,
    // so the change in x is the whole distance moved in a step.
    const int32_t sys = OneParticle(&t, [](int32_t type) {
        ParticleType_SetSpeed(type, 3, 3, 0, 2);
        ParticleType_SetLife(type, 100, 100);
    });
    // The phase is drawn at random and shifts where the wiggle starts, so it is set to 0 to make
    // the ages below line up with the turning points.
    ParticleSystem_Get(sys)->particles[0].phase = 0;
    ParticleSystem_Get(sys)->particles[0].age = -1;  // the update ages it to 0 before it moves
    // The wiggle part at ages 0, 5, 10 and 15, a quarter of the period apart. Added to the base
    // speed, the particle moves 1, 3, 5 and 3 in those steps.
    const float expected[] = {-2, 0, 2, 0};
    for (int k = 0; k < 4; ++k) {
        // All five updates run to get to the next quarter, but only the first of them is measured.
        for (int s = 0; s < 5; ++s) {
            const float before = P(sys, 0).x;
            ParticleSystem_Update(sys);
            if (s == 0) {
                EXPECT_EQ(P(sys, 0).age, 5 * k);
                EXPECT_NEAR(P(sys, 0).x - before, 3 + expected[k], 1e-5) << "age " << 5 * k;
            }
        }
    }
}

TEST_F(Particles, AlphaAndColoursChangeOverLife) {
    int32_t t;
    const int32_t sys = OneParticle(&t, [](int32_t type) {
        ParticleType_SetLife(type, 100, 100);
        ParticleType_SetAlpha3(type, 1, 0.5f, 0);
        ParticleType_SetColour3(type, 0x0000FF, 0x00FF00, 0xFF0000);
        ParticleType_SetSize(type, 1, 1, -0.3f, 0);
    });
    // The middle value is reached at half the life. From 1 to 0.5 over 50 steps gives 0.75 at age
    // 25, and from 0.5 to 0 over the second half gives 0.25 at age 75. A life of 100 keeps the
    // particle there for all the points.
    const std::pair<int32_t, float> points[] = {{25, 0.75f}, {50, 0.5f}, {75, 0.25f}};
    for (const auto& [age, alpha] : points) {
        while (P(sys, 0).age < age) ParticleSystem_Update(sys);
        EXPECT_FLOAT_EQ(P(sys, 0).alpha, alpha) << age;
    }
    // At -0.3 a step the size would fall below 0 in the fourth update; it is held at 0 instead of
    // going negative.
    EXPECT_EQ(P(sys, 0).size, 0.0f);
    EXPECT_EQ(P(sys, 0).colour, 0x808000);  // halfway from green to blue at three quarters (127.5 rounds to even)
}

TEST_F(Particles, LifeOneParticlesDieInTheirFirstUpdateAndStreamsAreNotAged) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 1, 1);
    ParticleType_SetSpeed(t, 4, 4, 0, 0);
    const int32_t sys = ParticleSystem_Create(-1, true);
    // These three reach age 1, their whole life, in the first update and are removed. The
    // emitter's two are added in the same update after ageing and motion, so they still have age 0
    // and have not moved in spite of their speed of 4.
    ParticleSystem_CreateParticles(sys, 0, 0, t, 3);
    const int32_t em = ParticleEmitter_Create(sys);
    ParticleEmitter_Stream(sys, em, t, 2);
    ParticleSystem_Update(sys);
    ASSERT_EQ(ParticleSystem_CountParticles(sys), 2);  // only the streamed ones
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(P(sys, i).age, 0);
        EXPECT_EQ(P(sys, i).x, 0.0f);
    }
}

TEST_F(Particles, DeathAndStepParticlesAreMadeWhereTheParentStood) {
    const int32_t child = ParticleType_Create();
    ParticleType_SetLife(child, 50, 50);
    const int32_t parent = ParticleType_Create();
    ParticleType_SetLife(parent, 2, 2);
    ParticleType_SetSpeed(parent, 10, 10, 0, 0);
    ParticleType_SetStep(parent, 1, child);
    ParticleType_SetDeath(parent, 3, child);
    // The order within an update matters here: the life stage makes children at the parent's
    // position, and motion comes after it. So the first child lies at 0 although the parent ends
    // that update at 10.
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(sys, 0, 0, parent, 1);
    ParticleSystem_Update(sys);  // step: one child at 0, then the parent moves to 10
    ASSERT_EQ(ParticleSystem_CountParticles(sys), 2);
    EXPECT_EQ(P(sys, 1).type, child);
    EXPECT_EQ(P(sys, 1).x, 0.0f);
    EXPECT_EQ(P(sys, 1).age, 1);  // made in the life stage, aged by it
    ParticleSystem_Update(sys);   // the parent dies at 10 with three children
    // One child from the first update and three from the death. The dying parent does not make a
    // step child as well, or there would be five.
    ASSERT_EQ(ParticleSystem_CountParticles(sys), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(P(sys, i).type, child);
    EXPECT_EQ(P(sys, 1).x, 10.0f);
    EXPECT_EQ(P(sys, 1).age, 1);
    EXPECT_EQ(P(sys, 0).age, 2);  // order kept by the compaction
}

TEST_F(Particles, NegativeNumbersAreChancesOfOneInN) {
    struct Case {
        // The bounds lie about five standard deviations from the mean for the step case (about 30
        // each) and more than three for the death case (about 14 each).
        const char* name;
        void (*setup)(int32_t parent, int32_t child);
        int32_t steps;
        int32_t low, high;
    };
    // 1000 parents: step -10 over 10 steps gives about 1000 children; death -4 about 250.
    const Case cases[] = {
        {"step -10",
         [](int32_t parent, int32_t child) {
             ParticleType_SetStep(parent, -10, child);
             ParticleType_SetLife(parent, 100, 100);
         },
         10, 850, 1150},
        {"death -4",
         [](int32_t parent, int32_t child) {
             ParticleType_SetDeath(parent, -4, child);
             ParticleType_SetLife(parent, 1, 1);
         },
         1, 200, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Particles_Shutdown();
        const int32_t child = ParticleType_Create();
        const int32_t parent = ParticleType_Create();
        c.setup(parent, child);
        const int32_t sys = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(sys, 0, 0, parent, 1000);
        // The children have the default life of 100, so those made in the first step are still
        // there after ten and can be counted.
        for (int s = 0; s < c.steps; ++s) ParticleSystem_Update(sys);
        int32_t children = 0;
        for (int32_t i = 0; i < ParticleSystem_CountParticles(sys); ++i) children += P(sys, i).type == child;
        EXPECT_GE(children, c.low);
        EXPECT_LE(children, c.high);
    }
}

TEST_F(Particles, ASelfSpawningTypeRaisesAfterTheLifeStageCompacted) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 2, 2);
    ParticleType_SetSpeed(t, 5, 5, 0, 0);
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 2);
    ParticleSystem_Update(sys);  // ages 1, moved to 5
    // A new life applies to particles made from now on. The two already there keep the 2 they were
    // given, so in the next update they die while the new one goes on to age 1.
    ParticleType_SetLife(t, 3, 3);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);  // a younger one, dying later
    ParticleType_SetStep(t, 1, t);
    // Starts from an empty error site, because the check below compares the whole message.
    g_ErrorSite = VMErrorSite{};
    std::string message;
    try {
        ParticleSystem_Update(sys);
    } catch (const KQTXLException& e) {
        message = RaisedMessage(e);
    }
    EXPECT_EQ(message, "Error: a particle cannot spawn another of the same type");
    // The two old ones died and are gone; the young one is neither moved nor doubled.
    ASSERT_EQ(ParticleSystem_CountParticles(sys), 1);
    EXPECT_EQ(P(sys, 0).x, 0.0f);
    EXPECT_EQ(P(sys, 0).age, 1);

    // Inside a try block only the flag is set, and the update goes on.
    {
        ErrorSuppressionScope suppress;
        ParticleSystem_Update(sys);
        EXPECT_TRUE(PendingErrorFlag);
    }
    // With the error suppressed, the update goes on to the motion stage: the particle moves its 5
    // and is still the only one, as the step spawn makes nothing.
    EXPECT_EQ(P(sys, 0).x, 5.0f);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 1);
}

TEST_F(Particles, SpawnChainsStopAtTheBudgetWithOneLine) {
    struct Case {
        const char* name;
        void (*setup)(int32_t a, int32_t b);
        // In the death case each replacement also dies in the same life stage, so none are left.
        // In the step chain the new particles are aged in the stage that made them and spawn in
        // turn, but none die: 1 at the start plus 1000000 spawned gives 1000001.
        int32_t left;  // particles alive after the update
    };
    const Case cases[] = {
        {"a death type dying in its first stage",
         [](int32_t a, int32_t) {
             ParticleType_SetLife(a, 1, 1);
             ParticleType_SetDeath(a, 1, a);
         },
         0},
        {"a step chain A -> B -> A",
         [](int32_t a, int32_t b) {
             ParticleType_SetStep(a, 1, b);
             ParticleType_SetStep(b, 1, a);
         },
         1000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the million particles of a case and restarts the tables. The console lines are
        // cleared with them, since each case must print its own single line.
        Particles_Shutdown();
        console.lines.clear();
        const int32_t a = ParticleType_Create(), b = ParticleType_Create();
        c.setup(a, b);
        const int32_t sys = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(sys, 0, 0, a, 1);
        ParticleSystem_Update(sys);
        EXPECT_EQ(ParticleSystem_CountParticles(sys), c.left);
        // One line in total, however many spawns are refused after the budget is used up.
        ASSERT_EQ(console.lines.size(), 1u);
        EXPECT_NE(console.lines[0].find("1000000"), std::string::npos);
    }
}

TEST_F(Particles, ParticlesOfADestroyedTypeStayAndDieWithoutSpawning) {
    const int32_t child = ParticleType_Create();
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 3, 3);
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    ParticleType_SetDeath(t, 5, child);
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    ParticleSystem_Update(sys);
    // From here on nothing can be looked up in the type. The particle still ages towards the life
    // of 3 stored in itself, but it stays at x = 1, and its death makes none of the five children.
    ParticleType_Destroy(t);
    ParticleSystem_Update(sys);
    EXPECT_EQ(P(sys, 0).x, 1.0f);
    EXPECT_EQ(P(sys, 0).age, 2);
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);
}

TEST_F(Particles, UpdateAllRunsOnlyAutomaticSystems) {
    const int32_t t = ParticleType_Create();
    const int32_t on = ParticleSystem_Create(-1, true), off = ParticleSystem_Create(-1, true);
    // The setting matters for the update of all systems at once. A direct call for this system, as
    // made below, runs regardless.
    ParticleSystem_SetAutomaticUpdate(off, false);
    ParticleSystem_CreateParticles(on, 0, 0, t, 1);
    ParticleSystem_CreateParticles(off, 0, 0, t, 1);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(P(on, 0).age, 1);
    EXPECT_EQ(P(off, 0).age, 0);
    ParticleSystem_Update(off);  // part_system_update
    EXPECT_EQ(P(off, 0).age, 1);
}

// The game step's last stage before drawing is the particle update itself.
TEST_F(Particles, TheFrameStepRunsTheUpdate) {
    FrameStepStages& st = FrameStep_Stages();
    // Copied before the table is overwritten, because this is the stage under test. The other
    // stages become stubs, so an effect on the particle can come only from the particle stage.
    const auto particles = st.particles;
    st = FrameStepStages{};
    st.resendRenderStates = st.performQueuedLoad = st.inputUpdate = st.platformTick = [] {};
    st.mainWindowActive = [] { return false; };
    st.removeDeadInstances = st.layerElements = st.network = st.steam = st.timelines = st.alarms = [] {};
    st.keyboard = st.joystick = st.mouse = st.effectsStep = st.sequenceUpdate = [] {};
    st.raiseSpriteMessages = st.clearSpriteMessages = st.other = st.async = st.collisions = [] {};
    st.drawRoom = st.scrollViews = st.gcStep = [] {};
    st.performEventAll = st.sequenceEvent = [](int32_t, int32_t) {};
    st.step = [](int32_t) {};
    st.physicsWorld = [](CPhysicsWorld*, int32_t, bool) {};
    st.particles = particles;
    int32_t t;
    const int32_t sys = OneParticle(&t, [](int32_t type) { ParticleType_SetSpeed(type, 3, 3, 0, 0); });
    DoAStep();
    DoAStep();
    // The stage table is global, so it is put back before the test ends; otherwise other tests
    // would step with these stubs. Two steps at speed 3 give the x of 6 checked below.
    FrameStep_ResetStages();
    EXPECT_EQ(P(sys, 0).age, 2);
    EXPECT_FLOAT_EQ(P(sys, 0).x, 6.0f);
}

// ---- layer elements of newer-format games ----

class ParticleLayers : public Particles {
protected:
    // The base SetUp must come first: it resets the host and would remove the room hooks installed
    // here. The newer format and a current room are what make a new system place an element on a
    // layer.
    void SetUp() override {
        Particles::SetUp();
        Room_InstallParticleHost();
        g_GameHeader.newerFormat = true;
        room = std::make_unique<CRoom>();
        g_CurrentRoom = room.get();
    }
    // The particle tables are shut down while the room still exists, and the global pointer is
    // cleared before the room is freed, so it does not point at a deleted room. The depth list and
    // the header are global too and go back to empty.
    void TearDown() override {
        Particles::TearDown();
        g_ParticleDepthList.Clear();
        g_CurrentRoom = nullptr;
        room.reset();
        g_GameHeader = GameHeaderFacts{};
    }
    // Returns the layer that holds the system's element, or null when there is none, and checks on
    // the way that the element refers back to the same system. It uses EXPECT and an if because
    // the fatal ASSERT macros work only in functions that return void.
    CLayer* LayerOf(int32_t sys) {
        CLayer* layer = nullptr;
        CLayerElementBase* e = Layer_FindElement(room.get(), ParticleSystem_Get(sys)->elementId, &layer);
        EXPECT_NE(e, nullptr);
        if (e) {
            EXPECT_EQ(static_cast<CLayerParticleElement*>(e)->m_systemID, sys);
        }
        return layer;
    }
    std::unique_ptr<CRoom> room;
};

TEST_F(ParticleLayers, ASystemGoesOnTheDepthZeroDynamicLayerOrTheLayerNamed) {
    // Lies at depth 0 like the layer a system is put on by default, but it is not dynamic. The
    // system must get a dynamic layer of its own instead of joining this one.
    CLayer* designed = Layer_Create(room.get(), 0, "Designed");
    CLayer* high = Layer_Create(room.get(), 300, "High");
    const int32_t a = ParticleSystem_Create(-1, false);
    CLayer* dynamic = LayerOf(a);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_NE(dynamic, designed);
    EXPECT_TRUE(dynamic->m_dynamic);
    EXPECT_EQ(dynamic->m_depth, 0);
    EXPECT_EQ(ParticleSystem_Get(a)->destroyAtRoomEnd, 1);
    const int32_t b = ParticleSystem_Create(-1, true);
    // The second system reuses the dynamic layer made for the first. The persistence argument ends
    // up inverted: false stores destroyAtRoomEnd as 1, true as 0.
    EXPECT_EQ(LayerOf(b), dynamic);
    EXPECT_EQ(ParticleSystem_Get(b)->destroyAtRoomEnd, 0);

    const int32_t c = ParticleSystem_Create(high->m_id, true);
    EXPECT_EQ(LayerOf(c), high);
    EXPECT_EQ(ParticleSystem_Get(c)->depth, 300.0f);
    // An unknown layer id fails the whole creation: the caller gets -1, and the live count below
    // still shows the three systems made before.
    EXPECT_EQ(ParticleSystem_Create(high->m_id + 1000, true), -1);
    EXPECT_EQ(ParticleSystem_CountLive(), 3);

    // Destroying takes the element out of its layer.
    const int32_t element = ParticleSystem_Get(c)->elementId;
    ParticleSystem_Destroy(c);
    EXPECT_EQ(Layer_FindElement(room.get(), element), nullptr);
    // Without a room no element can be placed.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(ParticleSystem_Create(-1, true), -1);
    // The room is made current again, so the teardown runs under the same conditions as in the
    // other tests.
    g_CurrentRoom = room.get();
}

TEST_F(ParticleLayers, ClearMovesTheElementToDepthZeroOnlyWhenAskedAndNeeded) {
    CLayer* high = Layer_Create(room.get(), 300, "High");
    const int32_t sys = ParticleSystem_Create(high->m_id, true);
    // With the flag false the particles and emitters go, but the element stays on its layer and at
    // its depth.
    ParticleSystem_Clear(sys, false);
    EXPECT_EQ(LayerOf(sys), high);
    ParticleSystem_Clear(sys, true);
    CLayer* zero = LayerOf(sys);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->m_depth, 0);
    EXPECT_TRUE(zero->m_dynamic);
    // The element has left the old layer and was not copied, so the system is on one layer at a
    // time.
    EXPECT_EQ(high->m_elements.count, 0);
    const int32_t element = ParticleSystem_Get(sys)->elementId;
    ParticleSystem_Clear(sys, true);  // already at depth 0: the same element
    EXPECT_EQ(ParticleSystem_Get(sys)->elementId, element);
}

TEST_F(ParticleLayers, ADepthChangeIsQueuedOnceAndReplacesTheElement) {
    const int32_t sys = ParticleSystem_Create(-1, true);
    // The change goes on a list by system id. The second call finds the system already there and
    // only changes the depth, so one entry is left and the later value wins.
    ParticleSystem_SetDepth(sys, 40.7f);
    ParticleSystem_SetDepth(sys, 50.7f);
    ASSERT_EQ(g_ParticleDepthList.count, 1);
    EXPECT_EQ(g_ParticleDepthList.items[0], sys);
    // Works off the queue: the element ends up on a dynamic layer at the new depth. Layer depths
    // are whole numbers, so 50.7 becomes 50.
    UpdateActiveLists();
    EXPECT_EQ(g_ParticleDepthList.count, 0);
    CLayer* layer = LayerOf(sys);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, 50);
    EXPECT_TRUE(layer->m_dynamic);
}

TEST_F(ParticleLayers, OlderFormatGamesNeitherRelocateNorQueue) {
    g_GameHeader.newerFormat = false;
    // A room with a layer is there on purpose: the missing element below is due to the format flag
    // and not to a missing room. The final count of 1 shows that no dynamic layer was added.
    Layer_Create(room.get(), 300, "High");
    const int32_t sys = ParticleSystem_Create(-1, true);
    EXPECT_EQ(ParticleSystem_Get(sys)->elementId, -1);
    ParticleSystem_SetDepth(sys, 10);
    EXPECT_EQ(g_ParticleDepthList.count, 0);
    EXPECT_EQ(ParticleSystem_Get(sys)->depth, 10.0f);
    ParticleSystem_Clear(sys, true);
    EXPECT_EQ(ParticleSystem_Get(sys)->elementId, -1);
    EXPECT_EQ(room->m_Layers.count, 1);
}

// ---- determinism ----

// A seeded scene of every region shape and distribution, gravity, wiggles and spawning, run
// 600 steps; a hash of every record after the last.
uint64_t RunScene() {
    // The tables are emptied and the generator seeded before anything is made. Ids therefore start
    // from 0, so callers can read the scene's system as id 0, and two calls begin from the same
    // state.
    Particles_Shutdown();
    SeedRandom(777);
    const int32_t spark = ParticleType_Create();
    ParticleType_SetLife(spark, 5, 20);
    ParticleType_SetSpeed(spark, 1, 2, -0.05f, 0.5f);
    ParticleType_SetColour3(spark, 0xFF, 0xFF00, 0xFF0000);
    const int32_t fall = ParticleType_Create();
    ParticleType_SetLife(fall, 20, 60);
    ParticleType_SetSpeed(fall, 1, 4, 0, 1);
    ParticleType_SetDirection(fall, 0, 360, 1, 20);
    ParticleType_SetGravity(fall, 0.2f, 270);
    ParticleType_SetOrientation(fall, 0, 360, 2, 5, true);
    ParticleType_SetColourHSV(fall, 0, 255, 100, 200, 150, 255);
    ParticleType_SetSize(fall, 0.5f, 1.5f, -0.01f, 0.1f);
    // On average one spark in eight steps for each particle, plus two at its death. Sparks spawn
    // nothing themselves, so these chains end there.
    ParticleType_SetStep(fall, -8, spark);
    ParticleType_SetDeath(fall, 2, spark);
    const int32_t rgb = ParticleType_Create();
    ParticleType_SetColourRGB(rgb, 0, 255, 0, 255, 0, 255);
    ParticleType_SetLife(rgb, 30, 40);
    ParticleType_SetSprite(rgb, 1, true, false, true);
    ParticleType_SetDeath(rgb, -3, fall);
    const int32_t sys = ParticleSystem_Create(-1, true);
    int32_t n = 0;
    for (int32_t shape = 0; shape < 4; ++shape) {
        for (int32_t distribution = 0; distribution < 3; ++distribution, ++n) {
            const int32_t em = ParticleEmitter_Create(sys);
            ParticleEmitter_SetRegion(sys, em, 10.0f * n, 10.0f * n + 50, 5, 80, shape, distribution);
            // n is 3 x shape + distribution, so n % 3 is the distribution. The uniform emitters
            // thus make one particle with a chance of 1 in 2 and the others one a step, while odd
            // and even n alternate between the two types.
            ParticleEmitter_Stream(sys, em, n % 2 ? fall : rgb, n % 3 == 0 ? -2 : 1);
        }
    }
    for (int step = 0; step < 600; ++step) ParticleSystem_UpdateAll();
    const CParticleSystem* s = ParticleSystem_Get(sys);
    uint64_t h = 1469598103934665603ull;
    // Takes the records as raw memory, so a change of their layout changes the result. That is no
    // matter here, because the value is compared only with other runs of the same program.
    const auto* bytes = reinterpret_cast<const unsigned char*>(s->particles);
    for (size_t i = 0; i < size_t(s->count) * sizeof(CParticle); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h ^ uint64_t(s->count);
}

// Every field of every particle, in array order (the order of drawing), hashed.
uint64_t RecordHash(int32_t sys) {
    const CParticleSystem* s = ParticleSystem_Get(sys);
    uint64_t h = 1469598103934665603ull;
    // Works on the bytes of a value and not on its number, so 0.0 and -0.0 give different hashes
    // and a change in the last bit of a float shows up.
    const auto mix = [&h](const auto& v) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        for (size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(s->count);
    for (int32_t i = 0; i < s->count; ++i) {
        const CParticle& p = s->particles[i];
        // Goes field by field, so neither padding nor the layout of the record matters. The order
        // of the fields does: the comma operator runs them left to right, and the stored hashes
        // depend on that order.
        mix(p.alive), mix(p.type), mix(p.age), mix(p.life), mix(p.x), mix(p.y), mix(p.xPrevious);
        mix(p.yPrevious), mix(p.speed), mix(p.direction), mix(p.angle), mix(p.colour), mix(p.alpha);
        mix(p.size), mix(p.image), mix(p.phase);
    }
    return h;
}

// Streams of one life (the oldest die first) and of ranged lives (particles die between
// others), gravity with and without a direction wiggle, a direction that its increment leaves
// unchanged and one beyond 8192 radians, a negative zero direction, speeds that run down to 0,
// particles spawned during the life stage, and bursts that grow the array while dead ones lie
// in front of the survivors: the records after 100, 200 and 300 steps, and the first scene's
// after its last, are the ones these scenes have always given.
TEST_F(Particles, SeededScenesKeepTheirRecords) {
    SeedRandom(4242);
    const int32_t fall = ParticleType_Create();
    // With one fixed life the particles die in the order they were made, so the dead lie at the
    // front of those streamed together.
    ParticleType_SetLife(fall, 30, 30);
    ParticleType_SetSpeed(fall, 1, 3, 0, 0);
    ParticleType_SetDirection(fall, 60, 120, 0, 0);
    ParticleType_SetGravity(fall, 0.2f, 270);
    const int32_t drift = ParticleType_Create();
    ParticleType_SetLife(drift, 20, 45);
    ParticleType_SetSpeed(drift, 1, 2, -0.02f, 0);
    ParticleType_SetDirection(drift, 0, 360, 0, 0);
    ParticleType_SetColour2(drift, 0xFF, 0xFF00);
    ParticleType_SetAlpha3(drift, 1, 0.5f, 0);
    const int32_t zero = ParticleType_Create();
    ParticleType_SetLife(zero, 25, 25);
    ParticleType_SetSpeed(zero, 1, 1, 0, 0);
    // Equal bounds need no draw, so the particle starts with the negative zero itself. Gravity
    // also points along 0 degrees and speeds it up without turning it.
    ParticleType_SetDirection(zero, -0.0f, -0.0f, 0, 0);
    ParticleType_SetGravity(zero, 0.05f, 0);
    const int32_t far = ParticleType_Create();
    ParticleType_SetLife(far, 40, 40);
    ParticleType_SetSpeed(far, 2, 2, 0, 0);
    // One million degrees is about 17453 radians. Floats of this size lie 0.0625 apart, so adding
    // 0.01 rounds back to the same value and the direction stays as it is.
    ParticleType_SetDirection(far, 1.0e6f, 1.0e6f, 0.01f, 0);
    const int32_t wobble = ParticleType_Create();
    ParticleType_SetLife(wobble, 10, 50);
    ParticleType_SetSpeed(wobble, 1, 2, 0, 0.5f);
    ParticleType_SetDirection(wobble, 0, 360, 0.5f, 10);
    ParticleType_SetGravity(wobble, 0.1f, 250);
    // Children come in two ways: drift with a chance of 1 in 20 a step, and two fall at the death.
    // Neither of these types spawns, so a chain is one level deep.
    ParticleType_SetStep(wobble, -20, drift);
    ParticleType_SetDeath(wobble, 2, fall);
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t types[] = {fall, drift, zero, far, wobble};
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t em = ParticleEmitter_Create(sys);
        ParticleEmitter_SetRegion(sys, em, 50.0f * float(i), 50.0f * float(i) + 40, 0, 40, i % 3, 0);
        // The first four types get 7, 8, 9 and 10 particles a step. The spawning type gets one
        // with a chance of 1 in 3.
        ParticleEmitter_Stream(sys, em, types[i], i == 4 ? -3 : 7 + i);
    }
    std::vector<uint64_t> hashes;
    for (int step = 1; step <= 300; ++step) {
        // Runs at steps 37, 74 and so on up to 296, eight times. Odd multiples of 37 add fall and
        // even ones far, and the particles are added before the update of that step, so they go
        // through it.
        if (step % 37 == 0) ParticleSystem_CreateParticles(sys, 10, 10, step % 74 ? fall : far, 500);
        ParticleSystem_UpdateAll();
        if (step % 100 == 0) hashes.push_back(RecordHash(sys));
    }
    // Empties the tables and seeds the generator again, so the fourth hash does not depend on the
    // scene above. Its system is id 0, the first one made after the shutdown.
    RunScene();
    hashes.push_back(RecordHash(0));
    // These values depend on the order of the draws, the order of the array and the exact float
    // arithmetic. A change that is meant to keep behaviour must leave them as they are.
    const std::vector<uint64_t> expected = {0xe90fcb445f9177eeull, 0x9d9a9edf82601331ull, 0x3cac6893ad95d2d2ull,
                                            0x57a6afa6417a90fdull};
    EXPECT_EQ(hashes, expected);
}

TEST_F(Particles, ASeededSceneReplaysBitForBit) {
    const uint64_t first = RunScene();
    // Guards against an empty scene, which would replay identically without showing anything.
    EXPECT_GT(ParticleSystem_CountParticles(0), 100);
    EXPECT_EQ(RunScene(), first);

    // In a process of its own.
    if (const char* out = std::getenv("TARVEX_PARTICLE_SCENE_OUT")) {
        std::ofstream(out) << first;
        return;
    }
    char outPath[] = "/tmp/tarvex_particle_sceneXXXXXX";
    // mkstemp creates the file and replaces the X characters in the path. Only the name is needed,
    // since the child opens the file itself, so the descriptor is closed at once.
    const int fd = mkstemp(outPath);
    ASSERT_GE(fd, 0);
    close(fd);
    // The environment array built below holds a pointer into this string, so the string has to
    // live until the child has been started.
    const std::string env = std::string("TARVEX_PARTICLE_SCENE_OUT=") + outPath;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    // posix_spawn finds the end of the environment, as of the arguments, by a null pointer.
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    // Limits the child to this one test, so it runs the scene and nothing else.
    std::string filter = "--gtest_filter=Particles.ASeededSceneReplaysBitForBit";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child has ended by now, so its file can be read. An exit status of 0 also means that its
    // own replay check passed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Starts at 0, and a failed read leaves 0 as well, so an empty or missing file shows up as a
    // mismatch with the first hash.
    uint64_t other = 0;
    std::ifstream(outPath) >> other;
    std::remove(outPath);
    EXPECT_EQ(other, first);
}

}  // namespace
