// The particle and effect builtins through the builtin table: the 61 names in their order with
// their argument counts (the layer ones only in newer-format games), one handler per color and
// colour spelling, the emitter-stream messages, the answers for missing systems, and layers
// found by name in any letter case.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtins/Builtins.h"
#include "motion/Particle_Effects.h"
#include "motion/Particles.h"
#include "platform/Console.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_ParticleElements.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"
#include "world/GameHeader.h"

namespace {

// The expected table, one row per name with the argument count it registers under. The order is
// part of the test, because the names are compared as whole vectors, so a new builtin must go in
// at the same position here as in the registration. The count is the registered one and not a
// minimum: part_system_create_layer is listed with 2 and is called below with a single argument.
const std::vector<std::pair<const char*, int32_t>> kParticleBuiltins = {
    {"part_type_create", 0},
    {"part_type_destroy", 1},
    {"part_type_exists", 1},
    {"part_type_clear", 1},
    {"part_type_shape", 2},
    {"part_type_sprite", 5},
    {"part_type_size", 5},
    {"part_type_scale", 3},
    {"part_type_life", 3},
    {"part_type_step", 3},
    {"part_type_death", 3},
    {"part_type_speed", 5},
    {"part_type_direction", 5},
    {"part_type_orientation", 6},
    {"part_type_gravity", 3},
    {"part_type_color_mix", 3},
    {"part_type_color_rgb", 7},
    {"part_type_color_hsv", 7},
    {"part_type_color1", 2},
    {"part_type_color2", 3},
    {"part_type_color3", 4},
    {"part_type_colour_mix", 3},
    {"part_type_colour_rgb", 7},
    {"part_type_colour_hsv", 7},
    {"part_type_colour1", 2},
    {"part_type_colour2", 3},
    {"part_type_colour3", 4},
    {"part_type_alpha1", 2},
    {"part_type_alpha2", 3},
    {"part_type_alpha3", 4},
    {"part_type_blend", 2},
    {"part_system_create", 0},
    {"part_system_destroy", 1},
    {"part_system_exists", 1},
    {"part_system_clear", 1},
    {"part_system_draw_order", 2},
    {"part_system_depth", 2},
    {"part_system_position", 3},
    {"part_system_automatic_update", 2},
    {"part_system_automatic_draw", 2},
    {"part_system_update", 1},
    {"part_system_drawit", 1},
    {"part_system_create_layer", 2},
    {"part_system_get_layer", 1},
    {"part_system_layer", 2},
    {"part_particles_create", 5},
    {"part_particles_create_color", 6},
    {"part_particles_create_colour", 6},
    {"part_particles_clear", 1},
    {"part_particles_count", 1},
    {"part_emitter_create", 1},
    {"part_emitter_destroy", 2},
    {"part_emitter_destroy_all", 1},
    {"part_emitter_exists", 2},
    {"part_emitter_clear", 2},
    {"part_emitter_region", 8},
    {"part_emitter_burst", 4},
    {"part_emitter_stream", 4},
    {"effect_create_below", 5},
    {"effect_create_above", 5},
    {"effect_clear", 0},
};

// Matches the text anywhere in the name, which picks out three rows: part_system_create_layer,
// part_system_get_layer and part_system_layer. Taking them from the 61 leaves the 58 expected for
// older games.
bool LayerOnly(const char* name) { return std::strstr(name, "_layer") != nullptr; }

// Registers the family once more and gives what it appended: names, counts and handlers.
struct Registered {
    std::vector<std::string> names;
    std::vector<int32_t> counts;
    std::vector<BuiltinHandler> handlers;
};
Registered RegisterFamily() {
    Registered out;
    // The count before registering is the first new id, since the table grows at its end. SetUp
    // has already registered the family once, so looking the names up could find the earlier
    // entries; reading the ids from here on isolates what this one call appended.
    const int32_t first = BuiltinFunctionCount();
    Builtins_RegisterParticle();
    for (int32_t id = first; id < BuiltinFunctionCount(); ++id) {
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        out.names.push_back(BuiltinFunctionName(id));
        out.counts.push_back(count);
        out.handlers.push_back(handler);
    }
    return out;
}

// Wraps a plain number as a script value. Handles travel this way too, so the tests keep system,
// type and emitter handles as doubles and cast them to int32_t only to look at the objects
// directly.
RValue Num(double v) {
    RValue r{};
    RValue_SetReal(&r, v);
    return r;
}
RValue Text(const char* s) {
    RValue r{};
    RValue_SetString(&r, s);
    return r;
}

class ParticleBuiltins : public ::testing::Test {
protected:
    // Resets the host hooks before the tables are set up, so a room host installed by an earlier
    // test cannot carry over. The format flag must be set before the registration below, because
    // registering reads it to decide whether the layer names go in.
    void SetUp() override {
        Particle_ResetHost();
        Particles_Init();
        // Every test starts from a fresh process's tables.
        g_GameHeader.newerFormat = true;
        Builtins_RegisterParticle();
    }
    void TearDown() override {
        Particles_Shutdown();
        Particle_ResetHost();
        // The header is a global that outlives the test. Putting the defaults back keeps
        // newerFormat, which the tests set, from leaking into other fixtures in the same program.
        g_GameHeader = GameHeaderFacts{};
    }
    static double Call(const char* name, std::vector<RValue> args) {
        return CallBuiltin(name, std::move(args)).Real();
    }
    // Collects what is printed to the debug console for as long as the fixture lives. Setup calls
    // may print as well, so tests clear the lines just before the calls whose output they compare.
    LineConsole console{&g_DebugConsole};
};

}  // namespace

TEST_F(ParticleBuiltins, SixtyOneNamesInOrderTheLayerOnesOnlyInNewerGames) {
    // The flag is flipped between two registrations in one process, which shows that it is read at
    // each registration and not once.
    for (bool newer : {true, false}) {
        g_GameHeader.newerFormat = newer;
        const Registered r = RegisterFamily();
        std::vector<std::string> names;
        std::vector<int32_t> counts;
        for (const auto& [name, count] : kParticleBuiltins) {
            if (!newer && LayerOnly(name)) continue;
            names.push_back(name);
            counts.push_back(count);
        }
        EXPECT_EQ(r.names, names) << newer;
        EXPECT_EQ(r.counts, counts) << newer;
        EXPECT_EQ(r.names.size(), newer ? 61u : 58u);
        for (BuiltinHandler h : r.handlers) EXPECT_NE(h, nullptr);
        // Each color spelling shares its colour twin's handler.
        for (size_t i = 0; i < r.names.size(); ++i) {
            const size_t at = r.names[i].find("_color");
            // Only the shorter spelling goes on from here: "_colour" does not contain "_color",
            // because a u follows the second o. For part_type_color_mix the six characters
            // "_color" are replaced and the twin is part_type_colour_mix.
            if (at == std::string::npos) continue;
            std::string twin = r.names[i];
            twin.replace(at, 6, "_colour");
            size_t k = 0;
            while (k < r.names.size() && r.names[k] != twin) ++k;
            // The search stops at the size of the list when the twin is missing, so this has to be
            // an assertion that ends the test before the handler at k is read.
            ASSERT_LT(k, r.names.size()) << twin;
            EXPECT_EQ(r.handlers[i], r.handlers[k]) << twin;
        }
    }
}

TEST_F(ParticleBuiltins, BothSpellingsSetTheSameColourMode) {
    const double t = Call("part_type_create", {});
    // Two colours give mode 1, and the one-colour call under the other spelling brings it back to
    // 0. The mode has to change for the second check to mean anything, since a call that did
    // nothing would leave it at 1.
    Call("part_type_color2", {Num(t), Num(1), Num(2)});
    EXPECT_EQ(ParticleType_Get(int32_t(t))->colourMode, 1);
    Call("part_type_colour1", {Num(t), Num(0xFF)});
    EXPECT_EQ(ParticleType_Get(int32_t(t))->colourMode, 0);
    EXPECT_EQ(ParticleType_Get(int32_t(t))->colour[0], 0xFF);
    EXPECT_EQ(Call("part_type_exists", {Num(t)}), 1.0);
    // The tables are fresh and one type has been made, so the next index up is sure to be free.
    EXPECT_EQ(Call("part_type_exists", {Num(t + 1)}), 0.0);
}

TEST_F(ParticleBuiltins, EmitterStreamReportsAMissingSystemOrAnEmitterOutOfRange) {
    const double sys = Call("part_system_create", {});
    const double e = Call("part_emitter_create", {Num(sys)});
    const double other = Call("part_emitter_create", {Num(sys)});
    // Destroys the second emitter so that its index stays within the system's range without being
    // in use. The stream call is expected to test the range alone: this index brings no message,
    // while 7 and -1 do.
    Call("part_emitter_destroy", {Num(sys), Num(other)});
    console.lines.clear();
    Call("part_emitter_stream", {Num(sys + 5), Num(e), Num(0), Num(3)});
    Call("part_emitter_stream", {Num(sys), Num(7), Num(0), Num(3)});
    Call("part_emitter_stream", {Num(sys), Num(-1), Num(0), Num(3)});
    Call("part_emitter_stream", {Num(sys), Num(other), Num(0), Num(3)});  // in range: quiet
    Call("part_emitter_stream", {Num(sys), Num(e), Num(0), Num(3)});
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"part_emitter_stream :: particle system does not exist!\n",
                                        "part_emitter_stream :: specified emitter does not exist\n",
                                        "part_emitter_stream :: specified emitter does not exist\n"}));
    EXPECT_EQ(ParticleSystem_Get(int32_t(sys))->emitters[int32_t(e)].streamNumber, 3);
    // The call on the destroyed emitter was silent and also changed nothing; a stream number of 3
    // here would mean that it had been written to.
    EXPECT_EQ(ParticleSystem_Get(int32_t(sys))->emitters[int32_t(other)].streamNumber, 0);
}

TEST_F(ParticleBuiltins, MissingSystemsAnswerMinusOneAndZero) {
    const double sys = Call("part_system_create", {});
    // The handle is kept after the system is destroyed, so the calls below use an index that was
    // valid once. The -3 further down covers one that never was.
    Call("part_system_destroy", {Num(sys)});
    EXPECT_EQ(Call("part_emitter_create", {Num(sys)}), -1.0);
    EXPECT_EQ(Call("part_emitter_exists", {Num(sys), Num(0)}), 0.0);
    EXPECT_EQ(Call("part_particles_count", {Num(sys)}), 0.0);
    EXPECT_EQ(Call("part_particles_count", {Num(-3)}), 0.0);
    EXPECT_EQ(Call("part_system_exists", {Num(sys)}), 0.0);
    console.lines.clear();
    Call("part_particles_create", {Num(sys), Num(0), Num(0), Num(0), Num(1)});
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"part_particles_create :: particle system does not exist!\n"}));
}

TEST_F(ParticleBuiltins, ParticlesAreCreatedCountedAndEffectsMade) {
    const double sys = Call("part_system_create", {});
    const double t = Call("part_type_create", {});
    Call("part_particles_create_colour", {Num(sys), Num(3), Num(4), Num(t), Num(0x00FF00), Num(5)});
    EXPECT_EQ(Call("part_particles_count", {Num(sys)}), 5.0);
    // Five particles were asked for, so index 4 is the last one. Checking it shows that the given
    // colour reached the end of the batch and not just the first particle.
    EXPECT_EQ(ParticleSystem_Get(int32_t(sys))->particles[4].colour, 0x00FF00);
    Call("part_particles_clear", {Num(sys)});
    EXPECT_EQ(Call("part_particles_count", {Num(sys)}), 0.0);

    Call("effect_create_above", {Num(0), Num(10), Num(10), Num(0), Num(0xFF)});
    Call("effect_create_below", {Num(1), Num(10), Num(10), Num(2), Num(0xFF)});
    // The above and below effects go to separate systems. The kind 0 effect leaves 21 particles in
    // the one above and the kind 1 effect a single particle in the one below, so a mix-up of the
    // two would show in both counts.
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_System(true)), 21);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_System(false)), 1);
    Call("effect_clear", {});
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_System(true)), 0);
}

TEST_F(ParticleBuiltins, LayerSystemsFindTheirLayerInAnyCaseAndMovingAnswersMinusOne) {
    // SetUp cleared the host, so the room's side has to be installed again before a particle
    // system can be placed on a layer.
    Room_InstallParticleHost();
    g_GameHeader.newerFormat = true;
    auto room = std::make_unique<CRoom>();
    g_CurrentRoom = room.get();
    CLayer* fire = Layer_Create(room.get(), 120, "Fire");
    CLayer* smoke = Layer_Create(room.get(), -5, "Smoke");

    const double sys = Call("part_system_create_layer", {Text("FIRE")});
    ASSERT_GE(sys, 0.0);
    EXPECT_EQ(Call("part_system_get_layer", {Num(sys)}), double(fire->m_id));
    EXPECT_EQ(ParticleSystem_Get(int32_t(sys))->depth, 120.0f);
    EXPECT_EQ(ParticleSystem_Get(int32_t(sys))->destroyAtRoomEnd, 1);  // one argument: not persistent
    // The layer is given by its id this time and not by name. The second argument makes the system
    // persistent, which is stored the other way round: destroyAtRoomEnd becomes 0.
    const double kept = Call("part_system_create_layer", {Num(smoke->m_id), Num(1)});
    EXPECT_EQ(ParticleSystem_Get(int32_t(kept))->destroyAtRoomEnd, 0);
    EXPECT_EQ(Call("part_system_create_layer", {Text("Water"), Num(1)}), -1.0);

    // The call gives -1 even when the move succeeds, so its result says nothing. The layer is read
    // back afterwards to tell this move from the one to "nowhere", which leaves the system on the
    // layer it had.
    EXPECT_EQ(Call("part_system_layer", {Num(sys), Text("smoke")}), -1.0);
    EXPECT_EQ(Call("part_system_get_layer", {Num(sys)}), double(smoke->m_id));
    EXPECT_EQ(Call("part_system_layer", {Num(sys), Text("nowhere")}), -1.0);
    EXPECT_EQ(Call("part_system_get_layer", {Num(sys)}), double(smoke->m_id));
    EXPECT_EQ(Call("part_system_get_layer", {Num(99)}), -1.0);

    // Drops the particle tables while the room and its layers still exist. The room is freed when
    // this function returns, before TearDown runs, so TearDown's own shutdown would come too late
    // and finds the tables already shut down. The global pointer is cleared for the same reason.
    Particles_Shutdown();
    g_CurrentRoom = nullptr;
}
