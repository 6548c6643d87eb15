// The effect presets (what each recipe makes at a frame scale, sizes, the smoke's draw order,
// rain and snow over the room, the systems' depths, clearing, and the presets' ownership of their
// types and systems) and the particle systems' layer elements across room changes and layer
// moves in newer-format games.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "motion/Particle_Effects.h"
#include "motion/Particles.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_ParticleElements.h"
#include "world/GameHeader.h"

namespace {

// The run the presets see, set per test.
struct Run {
    static inline bool newer = false;
    static inline bool hasRoom = true;
    static inline int32_t width = 640, height = 480, speed = 30;
    static inline double clock = 30;
    static inline int32_t measured = 30;
    static inline std::deque<int32_t> ints;  // answers of RandomInt(n) for n below 100000
    static inline double realFraction = -1;  // when set, every RandomReal(x) gives x times it
};

class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        Particle_ResetHost();
        Particles_Init();
        Run::newer = false;
        Run::hasRoom = true;
        Run::width = 640, Run::height = 480, Run::speed = 30;
        Run::clock = 30, Run::measured = 30;
        Run::ints.clear();
        Run::realFraction = -1;
        ParticleHost& h = Particle_Host();
        h.newerFormat = [] { return Run::newer; };
        // A fixed answer in place of a real layer element, so the presets can make their systems
        // without any room.
        h.placeAtDepth = [](int32_t, int32_t) { return 7; };
        h.currentRoom = [](int32_t* w, int32_t* hh, int32_t* s) {
            *w = Run::width, *hh = Run::height, *s = Run::speed;
            return Run::hasRoom;
        };
        h.clockFPS = [] { return Run::clock; };
        h.measuredFPS = [] { return Run::measured; };
        defaultReal = h.randomReal;
        defaultInt = h.randomInt;
    }
    void TearDown() override {
        Particles_Shutdown();
        Particle_ResetHost();
    }
    // To be called after the set-up, since it replaces two of the host's hooks. Small integer
    // draws take the queued answers in order and give 0 once the queue is empty; draws from 100000
    // upwards give 0 without using up an answer.
    static void ScriptRandom() {
        Particle_Host().randomInt = [](int32_t n) {
            if (n < 100000 && !Run::ints.empty()) {
                const int32_t v = Run::ints.front();
                Run::ints.pop_front();
                return v;
            }
            return int32_t(0);
        };
        Particle_Host().randomReal = [](double x) {
            return Run::realFraction >= 0 ? x * Run::realFraction : 0.0;
        };
    }
    // Looked up by number at each call rather than kept, because tests destroy systems and types
    // and have them made again under other numbers.
    static const CParticleSystem& Below() { return *ParticleSystem_Get(Effect_System(false)); }
    static const CParticleSystem& Above() { return *ParticleSystem_Get(Effect_System(true)); }
    static const CParticleType& Type(int32_t preset) { return *ParticleType_Get(Effect_TypeId(preset)); }

    double (*defaultReal)(double) = nullptr;
    int32_t (*defaultInt)(int32_t) = nullptr;
};

}  // namespace

TEST_F(Effects, AtThirtyFramesASmallExplosionIsTwentyParticlesAndABlackCore) {
    // The set-up's rate of 30 gives a frame scale of 1, so the recipe's numbers appear unchanged.
    // The first argument, false, picks the system that draws below.
    Effect_Create(false, 0, 100, 50, 0, 0x00FF00);
    const CParticleSystem& s = Below();
    ASSERT_EQ(s.count, 21);
    // The life range is 10 to 15 with the upper end left out, so 14 is the longest life that can
    // occur. The colour given goes to these twenty; the core after them stays black.
    for (int32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(s.particles[i].speed, 2.0f);
        EXPECT_GE(s.particles[i].life, 10);
        EXPECT_LE(s.particles[i].life, 14);
        EXPECT_EQ(s.particles[i].colour, 0x00FF00);
        EXPECT_EQ(s.particles[i].x, 100.0f);
        EXPECT_EQ(s.particles[i].type, Effect_TypeId(0));
    }
    EXPECT_EQ(s.particles[20].colour, 0);
    EXPECT_EQ(s.particles[20].type, Effect_TypeId(1));
    EXPECT_EQ(Type(0).lifeMin, 10);
    EXPECT_EQ(Type(0).lifeMax, 15);
    EXPECT_EQ(Type(0).speedIncrement, -0.1f);
    EXPECT_EQ(Type(0).shape, 10);
    EXPECT_EQ(Above().count, 0);
}

TEST_F(Effects, TheFrameScaleFollowsTheTargetAndTheMeasuredRate) {
    // The scale is 30 over the target rate, at most 1. Newer games take the clock as target, older
    // ones the room speed, or 30 without a room. A measured rate well below the target replaces
    // it, 30 / 40 = 0.75, while 55 of 60 is near enough to be ignored. A measured 25 would give
    // 1.2 and is held at 1.
    const struct {
        bool newer, room;
        double clock;
        int32_t speed, measured;
        double e;
    } cases[] = {
        {true, true, 60, 30, 60, 0.5},   {true, true, 60, 30, 40, 0.75}, {true, true, 60, 30, 55, 0.5},
        {true, true, 60.9, 30, 60, 0.5}, {true, true, 30, 30, 60, 1},    {true, true, 60, 30, 25, 1},
        {true, false, 60, 30, 60, 0.5},  {false, true, 30, 60, 60, 0.5}, {false, true, 60, 30, 60, 1},
        {false, false, 60, 60, 60, 1},
    };
    for (const auto& c : cases) {
        Run::newer = c.newer, Run::hasRoom = c.room, Run::clock = c.clock, Run::speed = c.speed;
        Run::measured = c.measured;
        EXPECT_DOUBLE_EQ(Effect_FrameScale(), c.e)
            << c.newer << " " << c.clock << " " << c.speed << " " << c.measured;
    }
}

TEST_F(Effects, AtSixtyFramesLivesDoubleAndGrowthHalves) {
    // The measured rate has to be raised along with the clock: left at 30 it would replace the
    // target and bring the scale back to 1.
    Run::newer = true, Run::clock = 60, Run::measured = 60;
    Effect_Create(true, 1, 10, 10, 2, 0xFFFFFF);
    EXPECT_EQ(Type(8).lifeMin, 36);
    EXPECT_EQ(Type(8).lifeMax, 40);
    // Half of the 0.4 this preset has at thirty frames, because twice as many updates apply it.
    // The lives are twice 18 and 20 for the same reason.
    EXPECT_EQ(Type(8).sizeIncrement, 0.2f);
    EXPECT_EQ(Above().count, 1);
}

TEST_F(Effects, SizesOtherThanSmallAndLargeAreMedium) {
    // Sizes 0, 1 and 2 use presets 6, 7 and 8. Anything else, such as 5 or -1, falls back to the
    // medium one instead of reaching a neighbouring preset.
    const struct {
        int32_t size, preset;
        float increment;
    } cases[] = {{0, 6, 0.15f}, {1, 7, 0.25f}, {5, 7, 0.25f}, {-1, 7, 0.25f}, {2, 8, 0.4f}};
    for (const auto& c : cases) {
        Effect_Create(false, 1, 0, 0, c.size, 0);
        EXPECT_EQ(Type(c.preset).sizeIncrement, c.increment) << c.size;
        EXPECT_EQ(Below().particles[Below().count - 1].type, Effect_TypeId(c.preset)) << c.size;
    }
}

TEST_F(Effects, RecipesMakeTheirCountsWithTheirTypes) {
    const struct {
        int32_t kind, size, count, preset, shape;
    } cases[] = {
        {2, 0, 1, 9, 6},    {3, 0, 75, 13, 8}, {3, 1, 150, 13, 8}, {3, 2, 250, 13, 8}, {4, 1, 11, 16, 10},
        {5, 2, 16, 20, 10}, {6, 0, 1, 21, 4},  {7, 1, 1, 25, 9},   {8, 2, 1, 29, 8},   {9, 0, 1, 30, 10},
    };
    for (const auto& c : cases) {
        // The counts are totals of the system, and the first particle is the one examined, so
        // leftovers of the previous effect would spoil both checks.
        Effect_Clear();
        Effect_Create(false, c.kind, 5, 5, c.size, 0x0000FF);
        EXPECT_EQ(Below().count, c.count) << c.kind << " " << c.size;
        EXPECT_EQ(Below().particles[0].type, Effect_TypeId(c.preset)) << c.kind;
        EXPECT_EQ(Type(c.preset).shape, c.shape) << c.kind;
    }
    // The small star's size pair lies backwards: always its minimum.
    Effect_Clear();
    Effect_Create(false, 6, 5, 5, 0, 0);
    EXPECT_EQ(Below().particles[0].size, 0.4f);
    // Firework's two unused types keep their defaults.
    EXPECT_EQ(Type(12).shape, 0);
    EXPECT_EQ(Type(14).shape, 0);
}

TEST_F(Effects, SmokeDrawsItsYOffsetBeforeItsX) {
    ScriptRandom();
    // The first answer goes to y and the second to x: y = 200 - 5 + 1 = 196 and x = 100 - 5 + 7 =
    // 102. With the draws in the other order the two offsets would be swapped.
    Run::ints = {1, 7};
    Effect_Create(false, 4, 100, 200, 0, 0);
    ASSERT_EQ(Below().count, 6);
    EXPECT_EQ(Below().particles[0].x, 100.0f - 5 + 7);
    EXPECT_EQ(Below().particles[0].y, 200.0f - 5 + 1);
}

TEST_F(Effects, RainAndSnowFallOverTheRoomFromAboveItsTop) {
    ScriptRandom();
    Run::realFraction = 0.5;
    // The odd height makes half of it fall exactly between two whole numbers, which shows how ties
    // are rounded.
    Run::width = 200, Run::height = 101;
    const struct {
        int32_t kind, size, count;
        float x;
        int32_t life;
    } cases[] = {{10, 0, 2, 120, 20}, {10, 1, 5, 120, 20}, {10, 2, 9, 120, 20},
                 {11, 0, 1, 60, 50},  {11, 1, 3, 60, 50},  {11, 2, 7, 60, 50}};
    for (const auto& c : cases) {
        Effect_Clear();
        // The position 999, 999 must have no effect: rain and snow take theirs from the room's
        // size and start 20 pixels above its top.
        Effect_Create(true, c.kind, 999, 999, c.size, 0);
        ASSERT_EQ(Above().count, c.count) << c.kind;
        EXPECT_EQ(Above().particles[0].x, c.x) << c.kind;
        EXPECT_EQ(Above().particles[0].y, -20.0f) << c.kind;
        EXPECT_EQ(Above().particles[0].life, c.life) << c.kind;
    }
    // 0.2 x 101 = 20.2 and 0.5 x 101 = 50.5: ties go to the even neighbour.
    EXPECT_EQ(Type(34).lifeMax, 50);
    // Straight down is 270, so 260 is down and slightly to the left.
    EXPECT_EQ(Type(33).directionMin, 260.0f);
    EXPECT_EQ(Type(33).angleRelative, 1);
}

TEST_F(Effects, WithoutARoomRainMakesNothingAndKindTwelveOnlyResources) {
    Run::hasRoom = false;
    Effect_Create(true, 10, 5, 5, 1, 0);
    Effect_Create(true, 11, 5, 5, 1, 0);
    EXPECT_EQ(Above().count, 0);
    // Nothing falls, but the call has still made all the preset types and both systems.
    EXPECT_EQ(ParticleType_CountLive(), kEffectTypeCount);
    EXPECT_EQ(ParticleSystem_CountLive(), 2);

    // Starts again with empty tables; otherwise the types and systems made above would satisfy the
    // checks for kinds 12 and -1 as well.
    Particles_Shutdown();
    Particles_Init();
    for (int32_t kind : {12, -1}) Effect_Create(false, kind, 5, 5, 1, 0);
    EXPECT_EQ(ParticleType_CountLive(), kEffectTypeCount);
    EXPECT_EQ(ParticleSystem_CountLive(), 2);
    EXPECT_EQ(Below().count + Above().count, 0);
}

TEST_F(Effects, TheTwoSystemsSitBehindAndInFrontByTheGameFormat) {
    for (bool newer : {false, true}) {
        // The depth is given to a system when it is made, so each format needs new systems. The
        // pair from the first round would keep the older format's depths.
        Particles_Shutdown();
        Particles_Init();
        Run::newer = newer;
        Effect_EnsureResources();
        EXPECT_EQ(Below().depth, newer ? 50.0f : 100000.0f);
        EXPECT_EQ(Above().depth, newer ? -15000.0f : -100000.0f);
        EXPECT_EQ(Below().destroyAtRoomEnd, 0);
    }
}

TEST_F(Effects, ClearingEmptiesBothSystemsAndKeepsThem) {
    Effect_Create(false, 0, 5, 5, 0, 0);
    Effect_Create(true, 0, 5, 5, 0, 0);
    const int32_t below = Effect_System(false), above = Effect_System(true);
    Effect_Clear();
    EXPECT_EQ(Below().count, 0);
    EXPECT_EQ(Above().count, 0);
    // The numbers stay the same, so clearing empties the systems without destroying and making
    // them again.
    EXPECT_EQ(Effect_System(false), below);
    EXPECT_EQ(Effect_System(true), above);
}

TEST_F(Effects, PresetsMakeAFreshTypeRatherThanRewriteAScriptsOwn) {
    Effect_Create(false, 6, 5, 5, 0, 0);
    const int32_t star = Effect_TypeId(21);
    ParticleType_Destroy(star);
    const int32_t mine = ParticleType_Create();
    // The freed number is handed out again, so the script's type now has the very number the
    // preset remembers. The number alone cannot show whose type it is.
    ASSERT_EQ(mine, star);
    ParticleType_SetShape(mine, 2);
    Effect_Create(false, 6, 5, 5, 0, 0);
    EXPECT_EQ(ParticleType_Get(mine)->shape, 2);
    // A type's default life. The star's recipe would have changed it, so this shows that the
    // script's type was not written to.
    EXPECT_EQ(ParticleType_Get(mine)->lifeMin, 100);
    EXPECT_NE(Effect_TypeId(21), mine);
    EXPECT_EQ(Type(21).shape, 4);
    EXPECT_EQ(Below().particles[Below().count - 1].type, Effect_TypeId(21));

    // A system of the script's in the below system's slot is left alone too.
    const int32_t below = Effect_System(false);
    ParticleSystem_Destroy(below);
    const int32_t mySystem = ParticleSystem_Create(-1, true);
    ASSERT_EQ(mySystem, below);
    Effect_Create(false, 6, 5, 5, 0, 0);
    EXPECT_EQ(ParticleSystem_CountParticles(mySystem), 0);
    EXPECT_NE(Effect_System(false), mySystem);
    // Clears once while the script's system is empty and once after it has a particle. The second
    // call must leave that particle, although the system has the number the effects once used.
    Effect_Clear();
    ParticleSystem_CreateParticles(mySystem, 0, 0, mine, 1);
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_CountParticles(mySystem), 1);

    // Emptying the type table makes every preset type again.
    ParticleType_DestroyAll();
    // Asking for a preset does not make it: after the table is emptied the answer is -1 until the
    // next effect needs the types.
    EXPECT_EQ(Effect_TypeId(0), -1);
    Effect_Create(false, 0, 5, 5, 0, 0);
    EXPECT_EQ(ParticleType_CountLive(), kEffectTypeCount);
    EXPECT_EQ(Type(0).shape, 10);
}

// ---- layer elements across rooms ----

namespace {

class RoomSystems : public ::testing::Test {
protected:
    void SetUp() override {
        Particle_ResetHost();
        Particles_Init();
        // These tests use the real room hooks and not scripted ones, so elements end up on actual
        // layers. The format flag decides whether systems have elements at all across rooms.
        Room_InstallParticleHost();
        g_GameHeader.newerFormat = true;
        first = std::make_unique<CRoom>();
        second = std::make_unique<CRoom>();
        g_CurrentRoom = first.get();
    }
    void TearDown() override {
        // The systems go first, while the rooms holding their elements still exist. The
        // current-room pointer is then cleared before the rooms it could point to are freed.
        Particles_Shutdown();
        g_CurrentRoom = nullptr;
        first.reset();
        second.reset();
        g_GameHeader = GameHeaderFacts{};
        Particle_ResetHost();
    }
    // The current room's layer holding the system's element, or null.
    static CLayer* LayerOf(int32_t sys) {
        CLayer* layer = nullptr;
        // The element is found by the number the system stores. A null result means that the
        // current room has no such element, for example while the system is detached.
        if (!Layer_FindElement(g_CurrentRoom, ParticleSystem_Get(sys)->elementId, &layer)) return nullptr;
        return layer;
    }
    // Keeps the order of a real room change: elements leave the old room while it is still the
    // current one, and are placed again once the new room has taken its place.
    static void Switch(CRoom* to) {
        ParticleSystem_DetachFromRoom(g_CurrentRoom);
        g_CurrentRoom = to;
        ParticleSystem_AttachToRoomLayers(to);
    }
    std::unique_ptr<CRoom> first, second;
};

}  // namespace

TEST_F(RoomSystems, ASystemOnANamedLayerFollowsTheNameIntoTheNextRoom) {
    CLayer* fire = Layer_Create(first.get(), 100, "Fire");
    const int32_t sys = ParticleSystem_Create(fire->m_id, true);
    EXPECT_EQ(LayerOf(sys), fire);
    EXPECT_EQ(ParticleSystem_Get(sys)->depth, 100.0f);
    // Differs from "Fire" in case only, and is still taken as the same layer.
    CLayer* there = Layer_Create(second.get(), 300, "FIRE");
    Switch(second.get());
    EXPECT_EQ(LayerOf(sys), there);
    EXPECT_EQ(ParticleSystem_GetLayer(sys), there->m_id);

    // Back in a room without the name: a layer of that name at the system's truncated depth.
    CRoom* third = new CRoom();
    // Written straight into the record, so the element does not move until the switch. Cutting
    // towards zero gives -40, where rounding down would give -41.
    ParticleSystem_Get(sys)->depth = -40.7f;
    Switch(third);
    CLayer* made = LayerOf(sys);
    ASSERT_NE(made, nullptr);
    // The name remembered is that of the last layer the system was on, the second room's "FIRE",
    // not the "Fire" it started with.
    EXPECT_STREQ(made->m_pName, "FIRE");
    EXPECT_EQ(made->m_depth, -40);
    EXPECT_FALSE(made->m_dynamic);
    // The third room is not owned by the fixture, so the current-room pointer leaves it before it
    // is deleted.
    g_CurrentRoom = first.get();
    delete third;
}

TEST_F(RoomSystems, ASystemOnADynamicLayerIsPlacedByDepth) {
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(sys, 25.9f);
    // The changed depth reaches the room's layers through this call, so before the switch the
    // system sits on a dynamic layer for depth 25.
    ParticleSystem_UpdateLayerElement(sys);
    // A designed layer at the very depth the system wants. It is not used: a system from a dynamic
    // layer gets a dynamic layer again, here a second one at 25.
    Layer_Create(second.get(), 25, "Designed");
    Switch(second.get());
    CLayer* layer = LayerOf(sys);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->m_dynamic);
    EXPECT_EQ(layer->m_depth, 25);
}

TEST_F(RoomSystems, ANonPersistentLayerSystemIsDestroyedAtRoomEnd) {
    CLayer* fire = Layer_Create(first.get(), 100, "Fire");
    // The second argument is persistence. Without it, leaving the room destroys the system and
    // takes its element off the layer; the persistent one only loses its element and is placed
    // again in the next room.
    const int32_t gone = ParticleSystem_Create(fire->m_id, false);
    const int32_t kept = ParticleSystem_Create(-1, true);
    ParticleSystem_DetachFromRoom(first.get());
    EXPECT_FALSE(ParticleSystem_Exists(gone));
    EXPECT_TRUE(ParticleSystem_Exists(kept));
    EXPECT_EQ(ParticleSystem_Get(kept)->elementId, -1);
    EXPECT_EQ(fire->m_elements.count, 0);
    g_CurrentRoom = second.get();
    ParticleSystem_AttachToRoomLayers(second.get());
    EXPECT_NE(LayerOf(kept), nullptr);
    EXPECT_EQ(ParticleSystem_Get(gone), nullptr);
}

TEST_F(RoomSystems, OlderFormatGamesKeepNoElementsAcrossRooms) {
    g_GameHeader.newerFormat = false;
    // Not persistent, and it still survives the switch: in older-format games leaving a room
    // destroys no system here, and entering one creates no layer for it.
    const int32_t sys = ParticleSystem_Create(-1, false);
    Switch(second.get());
    EXPECT_TRUE(ParticleSystem_Exists(sys));
    EXPECT_EQ(second->m_Layers.count, 0);
}

TEST_F(RoomSystems, SetLayerMovesTheElementAndTakesTheLayersDepth) {
    CLayer* high = Layer_Create(first.get(), 300, "High");
    const int32_t sys = ParticleSystem_Create(-1, true);
    ParticleSystem_SetLayer(sys, high->m_id);
    EXPECT_EQ(LayerOf(sys), high);
    EXPECT_EQ(ParticleSystem_Get(sys)->depth, 300.0f);
    EXPECT_EQ(ParticleSystem_GetLayer(sys), high->m_id);

    // No such layer: the dynamic layer at the system's depth.
    ParticleSystem_SetLayer(sys, 9999);
    CLayer* layer = LayerOf(sys);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->m_dynamic);
    EXPECT_EQ(layer->m_depth, 300);
    EXPECT_EQ(high->m_elements.count, 0);
    // A system that does not exist has no layer, and the answer is -1.
    EXPECT_EQ(ParticleSystem_GetLayer(12345), -1);
}
