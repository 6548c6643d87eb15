// The GPU state and lighting builtins through the builtin table, without a device: what each
// setter leaves in the render state manager, what the getters read back, the argument-count and
// array errors (which change nothing), the sampler stages, the state map and stack, the light
// table with what the renderer's light store receives, and the texture flush's message.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtins/Function_Graphics.h"
#include "builtins/RegistrationCheck.h"
#include "debug/Debug.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "gfx/GR_Draw.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_States.h"
#include "runtime/RValue.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"
#include "world/GameHeader.h"

namespace {

// Drives the GPU state and lighting builtins by name and checks their effect in the global render
// state manager, the renderer's light store, the consoles and the debugger's message queue. The
// fixture rebuilds the builtin table and resets the render states around each test, while the
// light tests set up the lights they depend on themselves. Calls go through small helpers that
// return either the error text or the result, and free that result. Tests of refused calls compare
// a snapshot of all states from before and after.
class GpuBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting from an empty table keeps builtins left by an earlier test out of the
        // registration checks.
        CodeFunction_FreeTable();
        // Registration reads this flag, so it must come first; with it off only the two flush
        // builtins are registered.
        g_GameHeader.newerFormat = true;
        Builtins_RegisterGpu();
        Builtins_RegisterLighting();
        RenderStateManager::Initialise();
    }
    void TearDown() override {
        g_GameHeader.newerFormat = false;
        // The flush test switches debugging on, and SetUp doesn't touch this flag, so it is put
        // back here for the tests that follow.
        g_GameHeader.debugDisabled = 1;
        CodeFunction_FreeTable();
        RenderStateManager::Initialise();
    }
    // The whole array is one argument to the builtin, however many values it holds, which is what
    // separates an array error from an argument-count error.
    static RValue Array(const std::vector<double>& values) {
        RValue v{};
        CreateRealArray(&v, int32_t(values.size()), values.data());
        return v;
    }
    // Makes one argument per number, so an empty list gives a call without arguments.
    static std::vector<RValue> Reals(const std::vector<double>& numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(ArgReal(d));
        return args;
    }
    // Returns the message the call raised, or an empty string when it was accepted. The result is
    // of no interest here but still has to be freed.
    static std::string Error(const char* name, std::vector<RValue> args) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        RValue_Free(&o.result);
        return o.error;
    }
    // For calls that must succeed: an error fails the test under the builtin's name. Setters are
    // read through it too, and answer -1.
    static double Real(const char* name, const std::vector<double>& numbers = {}) {
        BuiltinOutcome o = CallBuiltin(name, Reals(numbers));
        EXPECT_EQ(o.error, "") << name;
        const double d = o.Real();
        RValue_Free(&o.result);
        return d;
    }
    // An array result as reals (empty for another kind).
    static std::vector<double> Values(const char* name, std::vector<RValue> args = {}) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        std::vector<double> out;
        // The array pointer is valid only for an array result, so the kind is tested before it is
        // followed. The numbers are copied out before the result is freed.
        if (RValue_Kind(&o.result) == VALUE_ARRAY)
            for (int32_t i = 0; i < o.result.pRefArray->m_length; ++i)
                out.push_back(o.result.pRefArray->m_items[i].val);
        RValue_Free(&o.result);
        return out;
    }
    // States are read as raw 32-bit integers; those holding a fraction, such as the mip bias, show
    // up as the bits of a float.
    static int32_t Rs(int index) { return RenderStateManager::GetRenderState(index); }
    static int32_t Ss(int stage, int type) { return RenderStateManager::GetSamplerState(stage, type); }
    // Every state a script can reach.
    static std::vector<int32_t> Snapshot() {
        // The order matters to callers: render states come first, then the samplers stage by
        // stage, so a sampler state sits at kRenderStateCount + stage * kSamplerTypeCount + type.
        // The state map test works out its indices from this.
        std::vector<int32_t> all;
        for (int i = 0; i < kRenderStateCount; ++i) all.push_back(Rs(i));
        for (int stage = 0; stage < kSamplerStageCount; ++stage)
            for (int type = 0; type < kSamplerTypeCount; ++type) all.push_back(Ss(stage, type));
        return all;
    }
    // A spread of changes to render and sampler states.
    static void ChangeMany() {
        // The mix is deliberate in kind: whole numbers, a colour, floats, states set on all stages
        // and states set on a single stage (3 and 5). A restore that skipped one of these kinds
        // would leave a difference in the snapshot.
        Real("gpu_set_blendmode_ext_sepalpha", {2, 3, 4, 7});
        Real("gpu_set_fog", {1, 0x123456, 5, 50});
        Real("gpu_set_ztestenable", {1});
        Real("gpu_set_zfunc", {3});
        Real("gpu_set_cullmode", {2});
        Real("gpu_set_alphatestref", {77});
        Real("gpu_set_colourwriteenable", {1, 1, 0, 0});
        Real("gpu_set_texfilter_ext", {3, 0});
        Real("gpu_set_tex_mip_bias", {-1.5});
        Real("gpu_set_tex_max_aniso_ext", {5, 4});
    }
};

TEST_F(GpuBuiltins, NamesAndCountsOfNewerFormatGames) {
    // Each pair is a name and its registered argument count. A count of -1 marks the setters that
    // accept either separate numbers or one array. Both spellings of colour are names of their
    // own.
    ExpectRegisteredOnce({
        {"gpu_set_blendenable", 1},        {"gpu_set_ztestenable", 1},          {"gpu_set_zfunc", 1},
        {"gpu_set_cullmode", 1},           {"gpu_set_blendmode", 1},            {"gpu_set_blendmode_ext", -1},
        {"gpu_set_blendmode_ext_sepalpha", -1}, {"gpu_set_colorwriteenable", -1}, {"gpu_set_colourwriteenable", -1},
        {"gpu_set_alphatestenable", 1},    {"gpu_set_alphatestref", 1},         {"gpu_set_zwriteenable", 1},
        {"gpu_set_fog", -1},               {"gpu_get_blendenable", 0},          {"gpu_get_ztestenable", 0},
        {"gpu_get_zfunc", 0},              {"gpu_get_cullmode", 0},             {"gpu_get_blendmode", 0},
        {"gpu_get_blendmode_ext", 0},      {"gpu_get_blendmode_ext_sepalpha", 0}, {"gpu_get_blendmode_src", 0},
        {"gpu_get_blendmode_dest", 0},     {"gpu_get_blendmode_srcalpha", 0},   {"gpu_get_blendmode_destalpha", 0},
        {"gpu_get_colorwriteenable", 0},   {"gpu_get_colourwriteenable", 0},    {"gpu_get_alphatestenable", 0},
        {"gpu_get_alphatestref", 0},       {"gpu_get_zwriteenable", 0},         {"gpu_get_fog", 0},
        {"gpu_set_texfilter", 1},          {"gpu_set_tex_filter", 1},           {"gpu_set_texfilter_ext", 2},
        {"gpu_set_tex_filter_ext", 2},     {"gpu_set_texrepeat", 1},            {"gpu_set_tex_repeat", 1},
        {"gpu_set_texrepeat_ext", 2},      {"gpu_set_tex_repeat_ext", 2},       {"gpu_set_tex_mip_filter", 1},
        {"gpu_set_tex_mip_filter_ext", 2}, {"gpu_set_tex_mip_bias", 1},         {"gpu_set_tex_mip_bias_ext", 2},
        {"gpu_set_tex_min_mip", 1},        {"gpu_set_tex_min_mip_ext", 2},      {"gpu_set_tex_max_mip", 1},
        {"gpu_set_tex_max_mip_ext", 2},    {"gpu_set_tex_max_aniso", 1},        {"gpu_set_tex_max_aniso_ext", 2},
        {"gpu_set_tex_mip_enable", 1},     {"gpu_set_tex_mip_enable_ext", 2},   {"gpu_get_texfilter", 0},
        {"gpu_get_tex_filter", 0},         {"gpu_get_texfilter_ext", 1},        {"gpu_get_tex_filter_ext", 1},
        {"gpu_get_texrepeat", 0},          {"gpu_get_tex_repeat", 0},           {"gpu_get_texrepeat_ext", 1},
        {"gpu_get_tex_repeat_ext", 1},     {"gpu_get_tex_mip_filter", 0},       {"gpu_get_tex_mip_filter_ext", 1},
        {"gpu_get_tex_mip_bias", 0},       {"gpu_get_tex_mip_bias_ext", 1},     {"gpu_get_tex_min_mip", 0},
        {"gpu_get_tex_min_mip_ext", 1},    {"gpu_get_tex_max_mip", 0},          {"gpu_get_tex_max_mip_ext", 1},
        {"gpu_get_tex_max_aniso", 1},      {"gpu_get_tex_max_aniso_ext", 2},    {"gpu_get_tex_mip_enable", 0},
        {"gpu_get_tex_mip_enable_ext", 1}, {"gpu_push_state", 0},               {"gpu_pop_state", 0},
        {"gpu_get_state", 0},              {"gpu_set_state", 1},                {"draw_light_define_ambient", 1},
        {"draw_light_define_direction", 5}, {"draw_light_define_point", 6},     {"draw_light_enable", 2},
        {"draw_set_lighting", 1},          {"draw_get_lighting", 0},            {"draw_light_get_ambient", 0},
        {"draw_light_get", 1},             {"draw_flush", 0},                   {"draw_texture_flush", 0},
    });
    // The registration made the draw colour opaque white.
    EXPECT_EQ(GR_GetColour(), 0xFFFFFFFFu);
}

TEST_F(GpuBuiltins, OlderFormatGamesHaveOnlyTheFlushes) {
    // The fixture has already registered the newer set, so the table is emptied before the older
    // format registers its own.
    CodeFunction_FreeTable();
    g_GameHeader.newerFormat = false;
    // Opaque black differs from the white that newer-format registration sets, so the last check
    // can tell whether the older path left the draw colour alone.
    GR_SetColour(0xFF000000u);
    Builtins_RegisterGpu();
    Builtins_RegisterLighting();
    EXPECT_EQ(BuiltinFunctionCount(), 2);
    ExpectRegisteredOnce({{"draw_flush", 0}, {"draw_texture_flush", 0}});
    EXPECT_EQ(GR_GetColour(), 0xFF000000u);
}

TEST_F(GpuBuiltins, BlendModesSetBothFactorPairsAndReadBack) {
    struct Case {
        double mode;
        int32_t src, dest;
        double readBack;
    };
    // Each row is mode, source factor, destination factor and the mode read back. The unknown
    // modes 7 and -1 get the factors 5 and 6 of mode 0, and so read back as 0.
    const Case cases[] = {{0, 5, 6, 0}, {1, 5, 2, 1}, {2, 5, 4, 2}, {3, 1, 4, 3}, {7, 5, 6, 0}, {-1, 5, 6, 0}};
    for (const Case& c : cases) {
        // Starting from values no mode uses proves that setting a mode overwrites all four factors
        // and turns separate alpha off, and doesn't only change the colour pair.
        Real("gpu_set_blendmode_ext_sepalpha", {9, 9, 9, 9});  // separate alpha on, every factor 9
        EXPECT_EQ(Real("gpu_set_blendmode", {c.mode}), -1.0);
        EXPECT_EQ(Rs(RS_SRCBLEND), c.src) << c.mode;
        EXPECT_EQ(Rs(RS_SRCBLENDALPHA), c.src) << c.mode;
        EXPECT_EQ(Rs(RS_DESTBLEND), c.dest) << c.mode;
        EXPECT_EQ(Rs(RS_DESTBLENDALPHA), c.dest) << c.mode;
        EXPECT_EQ(Rs(RS_SEPALPHAENABLE), 0) << c.mode;
        EXPECT_EQ(Real("gpu_get_blendmode"), c.readBack) << c.mode;
    }
    // The colour pair 5, 6 is that of mode 0, but the alpha pair 2, 4 is not the same, so no
    // single mode describes the state and the getter answers -1.
    Real("gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 4});
    EXPECT_EQ(Rs(RS_SEPALPHAENABLE), 1);
    EXPECT_EQ(Real("gpu_get_blendmode"), -1.0) << "colour and alpha pairs differ";
    EXPECT_EQ(Values("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{5, 6, 2, 4}));
    // The two-factor setter writes its pair to alpha as well, which is why the alpha getters
    // answer 9 and 10 below.
    Real("gpu_set_blendmode_ext", {9, 10});
    EXPECT_EQ(Real("gpu_get_blendmode"), -1.0) << "a pair no mode has";
    EXPECT_EQ(Real("gpu_get_blendmode_srcalpha"), 9.0);
    EXPECT_EQ(Real("gpu_get_blendmode_destalpha"), 10.0);
}

TEST_F(GpuBuiltins, BlendArraysAndTheirErrors) {
    EXPECT_EQ(Error("gpu_set_blendmode_ext", {Array({2, 3, 11})}), "");
    EXPECT_EQ(Values("gpu_get_blendmode_ext"), (std::vector<double>{2, 3})) << "an array of 3 gives its first two";
    EXPECT_EQ(Rs(RS_SRCBLENDALPHA), 2);
    // Taken after the valid call above, so anything the refused calls changed would show at the
    // end.
    const std::vector<int32_t> before = Snapshot();
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"gpu_set_blendmode_ext", {Array({7})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"});
    // A lone number is treated as a failed attempt to pass an array, hence the same message as for
    // an array that is too short.
    cases.push_back({"gpu_set_blendmode_ext", {ArgReal(7)}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"});
    cases.push_back({"gpu_set_blendmode_ext", Reals({1, 2, 3}), "gpu_set_blendmode_ext() - should be passed two parameters"});
    // Here a longer array is refused, unlike in the two-factor setter above, which takes the first
    // two values of three.
    cases.push_back({"gpu_set_blendmode_ext_sepalpha", {Array({1, 2, 3, 4, 5})},
                     "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"});
    cases.push_back({"gpu_set_blendmode_ext_sepalpha", Reals({1, 2}),
                     "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"});
    cases.push_back({"gpu_set_colourwriteenable", {Array({1, 1, 1})},
                     "gpu_set_colourwriteenable() - invalid array (must be 4 values)"});
    // The message carries the "colour" spelling even though the call used "color".
    cases.push_back({"gpu_set_colorwriteenable", Reals({1, 1}),
                     "gpu_set_colourwriteenable() - should be passed four parameters"});
    cases.push_back({"gpu_set_fog", {ArgReal(1)}, "gpu_set_fog() - invalid array (must be 4 values)"});
    cases.push_back({"gpu_set_fog", Reals({1, 2, 3}),
                     "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"});
    cases.push_back({"gpu_set_blendmode", {}, "gpu_set_blendmode() - should be passed a single parameter"});
    cases.push_back({"gpu_set_zfunc", Reals({1, 2}), "gpu_set_zfunc() - should be passed a single parameter"});
    cases.push_back({"gpu_set_alphatestref", {},
                     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"});
    // The arguments are moved out of each case, so the loop takes a mutable reference and a case
    // can run only once.
    for (Case& c : cases) EXPECT_EQ(Error(c.name, std::move(c.args)), c.error) << c.name;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GpuBuiltins, EnablesStoreWhatTheyAreGivenAndReadBackAsFlags) {
    // The depth test flag keeps the number it is given, here 2, and only the getter reduces it to
    // 1. The depth write flag below is reduced when it is stored.
    Real("gpu_set_ztestenable", {2});
    EXPECT_EQ(Rs(RS_ZTESTENABLE), 2);
    EXPECT_EQ(Real("gpu_get_ztestenable"), 1.0);
    Real("gpu_set_zwriteenable", {5});
    EXPECT_EQ(Rs(RS_ZWRITEENABLE), 1) << "a boolean is stored as 1";
    // The reference isn't clamped to the 0-255 that its error message speaks of: 300 is stored and
    // read back whole.
    Real("gpu_set_alphatestref", {300});
    EXPECT_EQ(Real("gpu_get_alphatestref"), 300.0);
    // The four flags become bits 0 to 3 in argument order, so 1, 0, 0, 1 is stored as 1 + 8 = 9.
    Real("gpu_set_colourwriteenable", {1, 0, 0, 1});
    EXPECT_EQ(Rs(RS_COLORWRITEENABLE), 9);
    EXPECT_EQ(Values("gpu_get_colorwriteenable"), (std::vector<double>{1, 0, 0, 1}));
    std::vector<RValue> mask;
    mask.push_back(Array({0, 1, 1, 0}));
    EXPECT_EQ(Error("gpu_set_colorwriteenable", std::move(mask)), "");
    EXPECT_EQ(Values("gpu_get_colourwriteenable"), (std::vector<double>{0, 1, 1, 0}));
}

TEST_F(GpuBuiltins, FogKeepsItsColourWhenSwitchedOff) {
    // The colour is stored with full alpha added: 0x00FF00 becomes 0xFF00FF00, which is 4278255360
    // as a real.
    Real("gpu_set_fog", {1, 0x00FF00, 10, 100});
    EXPECT_EQ(Values("gpu_get_fog"), (std::vector<double>{1, 4278255360.0, 10, 100}));
    // With the enable flag at 0 the other three arguments are ignored, so the start and end
    // distances stay at 10 and 100 along with the colour.
    Real("gpu_set_fog", {0, 0x0000FF, 1, 2});
    EXPECT_EQ(Values("gpu_get_fog"), (std::vector<double>{0, 4278255360.0, 10, 100}));
    std::vector<RValue> any = Reals({1, 2, 3});
    EXPECT_EQ(Values("gpu_get_fog", std::move(any)).size(), 4u) << "the fog getter takes any arguments";
    std::vector<RValue> array;
    array.push_back(Array({1, 0x102030, 0.5, 2.5}));
    EXPECT_EQ(Error("gpu_set_fog", std::move(array)), "");
    EXPECT_EQ(Values("gpu_get_fog"), (std::vector<double>{1, double(0xFF102030u), 0.5, 2.5}));
}

TEST_F(GpuBuiltins, CountErrorsChangeNothing) {
    // The filter is turned off first so that a refused texfilter call that stored its 1 anyway
    // would show in the snapshot.
    Real("gpu_set_texfilter", {0});
    const std::vector<int32_t> before = Snapshot();
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* error;
        double preset;
    };
    // The last field is the result a refused call leaves behind, which is 0 for some getters and
    // -1 for the others and for the setters. Message texts don't always match the registered name,
    // so they are compared as they are.
    const Case cases[] = {
        {"gpu_get_zfunc", {1}, "gpu_get_zfunc() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode", {1}, "gpu_get_blendmode() - shouldn't take any arguments", -1},
        {"gpu_get_colourwriteenable", {1}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments", 0},
        {"gpu_get_colorwriteenable", {1}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments", 0},
        {"gpu_set_texfilter_ext", {1}, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
         -1},
        {"gpu_set_texfilter", {1, 1}, "gpu_set_texfilter() - should be passed a single parameter", -1},
        {"gpu_set_tex_mip_enable_ext", {1},
         "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)", -1},
        {"gpu_get_tex_max_aniso", {1}, "gpu_get_texmaxaniso() - shouldn't take any parameters", -1},
        {"gpu_get_tex_max_aniso_ext", {1, 2}, "gpu_get_texmaxaniso_ext() - should take stage index", -1},
        {"gpu_get_texfilter_ext", {}, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index", 0},
        {"gpu_get_tex_mip_bias", {1}, "gpu_get_texmipbias() - shouldn't take any parameters", -1},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map", -1},
    };
    for (const Case& c : cases) {
        // The call is made directly because the Real helper would report the expected error as a
        // failure.
        BuiltinOutcome o = CallBuiltin(c.name, Reals(c.args));
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.Real(), c.preset) << c.name;
        RValue_Free(&o.result);
    }
    EXPECT_EQ(Snapshot(), before);
    // Registered with one argument, it takes none.
    EXPECT_EQ(Real("gpu_get_tex_max_aniso"), 16.0);
}

TEST_F(GpuBuiltins, PlainSamplerSettersSetEveryStageAndGettersReadStageZero) {
    struct Case {
        const char* setter;
        double value;
        int type;
        int32_t stored;
        const char* getter;
        double readBack;
    };
    // Repeat is stored inverted: 1 puts 0 in the address mode and 0 puts 1, and the getter turns
    // it back. The mip bias and the mip limits are stored as float bits, the rest as plain
    // integers.
    const Case cases[] = {
        {"gpu_set_texfilter", 0, SS_MAGFILTER, 0, "gpu_get_texfilter", 0},
        {"gpu_set_tex_filter", 1, SS_MINFILTER, 1, "gpu_get_tex_filter", 1},
        {"gpu_set_texrepeat", 1, SS_ADDRESSU, 0, "gpu_get_texrepeat", 1},
        {"gpu_set_tex_repeat", 0, SS_ADDRESSV, 1, "gpu_get_tex_repeat", 0},
        {"gpu_set_tex_mip_filter", 2, SS_MIPFILTER, 2, "gpu_get_tex_mip_filter", 2},
        {"gpu_set_tex_mip_bias", -0.5, SS_MIPBIAS, RenderState_FloatBits(-0.5f), "gpu_get_tex_mip_bias", -0.5},
        {"gpu_set_tex_min_mip", 2, SS_MINMIP, RenderState_FloatBits(2.0f), "gpu_get_tex_min_mip", 2},
        {"gpu_set_tex_max_mip", 3.5, SS_MAXMIP, RenderState_FloatBits(3.5f), "gpu_get_tex_max_mip", 3.5},
        {"gpu_set_tex_max_aniso", 8, SS_MAXANISO, 8, "gpu_get_tex_max_aniso", 8},
        {"gpu_set_tex_mip_enable", 1, SS_MIPENABLE, 1, "gpu_get_tex_mip_enable", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.setter, {c.value}), -1.0) << c.setter;
        for (int stage = 0; stage < kSamplerStageCount; ++stage) EXPECT_EQ(Ss(stage, c.type), c.stored) << c.setter;
        EXPECT_EQ(Real(c.getter), c.readBack) << c.getter;
    }
    // The _ext forms: one stage; an unknown stage is passed over without an error (the getters
    // then give their presets).
    Real("gpu_set_tex_mip_bias_ext", {5, 1.25});
    // Stage 5 now has its own bias, while the plain getter still reads stage 0 and finds the -0.5
    // set for all stages by the table above.
    EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {5}), 1.25);
    EXPECT_EQ(Real("gpu_get_tex_mip_bias"), -0.5);
    const std::vector<int32_t> before = Snapshot();
    // Valid stages run from 0 to 7, so 8 and -1 are the nearest values outside on either side.
    EXPECT_EQ(Real("gpu_set_texfilter_ext", {8, 1}), -1.0);
    EXPECT_EQ(Real("gpu_set_tex_repeat_ext", {-1, 1}), -1.0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Real("gpu_get_texfilter_ext", {8}), 0.0);
    EXPECT_EQ(Real("gpu_get_tex_mip_filter_ext", {8}), -1.0);
}

TEST_F(GpuBuiltins, AnisotropyOutsideOneToSixteenIsRefusedOnTheConsole) {
    LineConsole console(&g_DebugConsole);
    // A known value goes in first, so the check over all stages can tell a refused value from a
    // stored one.
    Real("gpu_set_tex_max_aniso", {4});
    for (const double bad : {0.0, 17.0, -3.0}) {
        EXPECT_EQ(Real("gpu_set_tex_max_aniso", {bad}), -1.0);
        EXPECT_EQ(Real("gpu_set_tex_max_aniso_ext", {2, bad}), -1.0);
    }
    // Three bad values through two setters make six lines; the _ext form prints the same text as
    // the plain one.
    EXPECT_EQ(console.CountOf("gpu_set_tex_max_aniso() - value must be between 1 and 16\n"), 6u);
    for (int stage = 0; stage < kSamplerStageCount; ++stage) EXPECT_EQ(Ss(stage, SS_MAXANISO), 4);
    // The upper limit itself is accepted, and only on the stage named.
    Real("gpu_set_tex_max_aniso_ext", {2, 16});
    EXPECT_EQ(Real("gpu_get_tex_max_aniso_ext", {2}), 16.0);
}

// The map's values by key (under the lock), and it destroyed.
std::map<std::string, double> TakeMap(int32_t handle) {
    std::map<std::string, double> out;
    // The lock is held across the lookup, the walk and the destruction, so the map can't change or
    // vanish in between.
    DsLockScope lock;
    CDS_Map* map = DsMap_Get(handle);
    if (!map) return out;
    // Keys are read as strings and values as reals without checking their kinds, so this helper
    // suits only maps such as those from gpu_get_state.
    map->ForEach([&](const CDS_Map::Entry& e) { out[e.key.pRefString->Text()] = e.value.val; });
    DsMap_DestroyHandle(handle);
    return out;
}

TEST_F(GpuBuiltins, StateMapHoldsEveryStateAndRestoresIt) {
    // Non-default values are set before saving, one of them on a single stage. Otherwise a restore
    // that merely reset everything to defaults would pass.
    Real("gpu_set_tex_min_mip_ext", {6, 1.5});
    Real("gpu_set_fog", {1, 0xFF, 0.25, 9});
    const std::vector<int32_t> saved = Snapshot();
    const double handle = Real("gpu_get_state");
    ChangeMany();
    EXPECT_NE(Snapshot(), saved);
    // Applying the map doesn't consume it: the same handle is read and destroyed below.
    EXPECT_EQ(Real("gpu_set_state", {handle}), -1.0);
    EXPECT_EQ(Snapshot(), saved) << "every state back";

    const std::map<std::string, double> entries = TakeMap(int32_t(handle));
    EXPECT_EQ(entries.size(), 98u);
    // The lowest mip level is stored under "mipmip" plus the stage, as the 1.5 set on stage 6
    // confirms, and there is no "minmip" key. Code that builds such a map by hand must use the
    // same spelling.
    for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(entries.count("mipmip" + std::to_string(stage)), 1u);
    EXPECT_EQ(entries.at("mipmip6"), 1.5);
    EXPECT_EQ(entries.at("fogcolor"), double(0xFF0000FFu));
    // Float states go into the map as ordinary numbers, not as their stored bits.
    EXPECT_EQ(entries.at("fogstart"), 0.25);
    EXPECT_EQ(entries.at("srcblend"), 5.0);
    EXPECT_EQ(entries.count("minmip0"), 0u);
}

TEST_F(GpuBuiltins, PushAndPopRestoreEveryState) {
    const std::vector<int32_t> saved = Snapshot();
    CallBuiltin("gpu_push_state", {});
    // Everything changed between the push and the pop must be undone, including states set on one
    // stage only.
    ChangeMany();
    EXPECT_NE(Snapshot(), saved);
    CallBuiltin("gpu_pop_state", {});
    EXPECT_EQ(Snapshot(), saved);
}

TEST_F(GpuBuiltins, SetStateReadsSamplerKeysByPrefixAndStage) {
    const int32_t map = DsMap_Create();
    DsMap_AddReal(map, "magfilter", 0);              // no digits: stage 0
    DsMap_AddReal(map, "addressu7", 0);              // the last stage
    DsMap_AddReal(map, "addressv8", 0);              // no stage 8: passed over
    DsMap_AddReal(map, "minfilter99999999999", 0);   // far beyond the stages, without overflow
    DsMap_AddReal(map, "mipbias-1", 2);              // below the stages
    DsMap_AddReal(map, "maxmip3", 2.5);
    DsMap_AddReal(map, "ZFUNC", 1);                  // keys are case-sensitive
    DsMap_AddReal(map, "zfunc", 6);
    DsMap_AddReal(map, "stencilref", 5);             // not a key of the map
    DsMap_AddReal(map, "cullmode", 2);
    const std::vector<int32_t> before = Snapshot();
    EXPECT_EQ(Real("gpu_set_state", {double(map)}), -1.0);
    // The expectation starts as a copy of the old states and is altered only for the entries that
    // should count, so a key that should be passed over but took effect would fail the comparison.
    std::vector<int32_t> expected = before;
    // Finds a sampler state in the snapshot by the layout Snapshot builds; the two must change
    // together.
    auto sampler = [&](int stage, int type) -> int32_t& {
        return expected[size_t(kRenderStateCount + stage * kSamplerTypeCount + type)];
    };
    sampler(0, SS_MAGFILTER) = 0;
    sampler(7, SS_ADDRESSU) = 0;
    sampler(3, SS_MAXMIP) = RenderState_FloatBits(2.5f);
    expected[RS_ZFUNC] = 6;
    expected[RS_CULLMODE] = 2;
    EXPECT_EQ(Snapshot(), expected);
    // The map is destroyed by its handle with the data structure lock held, as TakeMap does
    // through its scope object.
    DsLock();
    DsMap_DestroyHandle(map);
    DsUnlock();

    // One handle was never created and the other is negative; both give the same error.
    EXPECT_EQ(Error("gpu_set_state", Reals({12345})), "gpu_set_state() - ds_map index is invalid");
    EXPECT_EQ(Error("gpu_set_state", Reals({-1})), "gpu_set_state() - ds_map index is invalid");
}

// ---- lights ----

TEST_F(GpuBuiltins, AmbientAndSwitchStartAsTheyShould) {
    // Nothing before this test defines an ambient colour or switches lighting on.
    EXPECT_EQ(Real("draw_light_get_ambient"), 4294967295.0);
    EXPECT_EQ(Real("draw_get_lighting"), 0.0);
    CallBuiltin("draw_light_define_ambient", Reals({0x404040}));
    EXPECT_EQ(Real("draw_light_get_ambient"), 4210752.0) << "no alpha is added";
    // The renderer holds each channel as a fraction: 0x40 is 64, so it receives 64 / 255.
    EXPECT_FLOAT_EQ(GR_D3D_Lighting().ambient[0], 64.0f / 255.0f);
    CallBuiltin("draw_set_lighting", Reals({1}));
    EXPECT_EQ(Real("draw_get_lighting"), 1.0);
    // The switch is also a render state, so the getter and the state manager have to agree after
    // each change.
    EXPECT_EQ(Rs(RS_LIGHTINGENABLE), 1);
    CallBuiltin("draw_set_lighting", Reals({0}));
    EXPECT_EQ(Real("draw_get_lighting"), 0.0);
    EXPECT_EQ(Rs(RS_LIGHTINGENABLE), 0);
}

TEST_F(GpuBuiltins, DirectionalLightsStoreTheDirectionTheyComeFrom) {
    // The enabled flag survives a redefinition, so it is cleared here instead of relying on what
    // earlier tests left.
    CallBuiltin("draw_light_enable", Reals({0, 0}));
    EXPECT_EQ(Error("draw_light_define_direction", Reals({0, 0, 0, 1, 0x0000FF})), "");
    // The array holds the enabled flag, the type (0 for directional), three components, a 1 and
    // the colour. The given direction 0, 0, 1 comes back negated, and 0x0000FF gains full alpha to
    // become 4278190335.
    EXPECT_EQ(Values("draw_light_get", Reals({0})), (std::vector<double>{0, 0, 0, 0, -1, 1, 4278190335.0}));
    // The renderer gets the direction as given (normalised) and the colour with full alpha.
    const GRLight& l = GR_D3D_Lighting().lights[0];
    EXPECT_EQ(l.type, 0);
    EXPECT_EQ((std::vector<float>{l.x, l.y, l.z}), (std::vector<float>{0, 0, 1}));
    // Red is the lowest byte of a script colour, so 0x0000FF arrives as full red.
    EXPECT_EQ((std::vector<float>{l.colour[0], l.colour[1], l.colour[2], l.colour[3]}),
              (std::vector<float>{1, 0, 0, 1}));

    CallBuiltin("draw_light_enable", Reals({3, 1}));
    // The vector 3, 0, 4 has length 5, so the renderer gets 0.6, 0, 0.8 and the script reads back
    // -0.6, 0, -0.8.
    CallBuiltin("draw_light_define_direction", Reals({3, 3, 0, 4, 0x804020}));
    const std::vector<double> got = Values("draw_light_get", Reals({3}));
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], 1.0) << "redefining keeps the light enabled";
    EXPECT_FLOAT_EQ(float(got[2]), -0.6f);
    EXPECT_EQ(got[3], 0.0);
    EXPECT_FLOAT_EQ(float(got[4]), -0.8f);
    EXPECT_EQ(got[5], 1.0);
    EXPECT_EQ(got[6], double(0xFF804020u));
    EXPECT_FLOAT_EQ(GR_D3D_Lighting().lights[3].x, 0.6f);
    EXPECT_TRUE(GR_D3D_Lighting().lights[3].enabled);
}

TEST_F(GpuBuiltins, ZeroLengthDirectionIsKeptAsNoDirection) {
    // A vector of length zero can't be normalised by division, so it has to come through as plain
    // zeros on both sides.
    CallBuiltin("draw_light_define_direction", Reals({4, 0, 0, 0, 0xFFFFFF}));
    EXPECT_EQ(Values("draw_light_get", Reals({4})), (std::vector<double>{0, 0, 0, 0, 0, 1, 4294967295.0}));
    const GRLight& l = GR_D3D_Lighting().lights[4];
    EXPECT_EQ((std::vector<float>{l.x, l.y, l.z}), (std::vector<float>{0, 0, 0})) << "no NaNs for the shader";
    // Components whose squares overflow a float still point somewhere.
    CallBuiltin("draw_light_define_direction", Reals({4, 0, 3e30, 0, 0xFFFFFF}));
    // The square of 3e30 is 9e60, beyond the largest float of about 3.4e38. A length worked out in
    // single precision would be infinite and the direction would collapse to 0 instead of -1.
    EXPECT_EQ(Values("draw_light_get", Reals({4}))[3], -1.0);
}

TEST_F(GpuBuiltins, PointLightsKeepPositionAndRange) {
    CallBuiltin("draw_light_enable", Reals({7, 1}));
    CallBuiltin("draw_light_define_point", Reals({7, 10, 20, 30, 200, 0x00FF00}));
    // A point light answers type 1 and its position as given, without negation, and its range
    // stands where a directional light has the fixed 1.
    EXPECT_EQ(Values("draw_light_get", Reals({7})), (std::vector<double>{1, 1, 10, 20, 30, 200, 4278255360.0}));
    const GRLight& l = GR_D3D_Lighting().lights[7];
    EXPECT_EQ(l.type, 1);
    EXPECT_EQ((std::vector<float>{l.x, l.y, l.z, l.range}), (std::vector<float>{10, 20, 30, 200}));
    EXPECT_TRUE(l.enabled);
    // A new definition of another light leaves it disabled.
    CallBuiltin("draw_light_define_point", Reals({6, 1, 2, 3, 4, 0}));
    EXPECT_EQ(Values("draw_light_get", Reals({6}))[0], 0.0);
}

TEST_F(GpuBuiltins, LightIndexErrorsChangeNothing) {
    // Light 2 gets known contents first, so the final comparison can show that none of the refused
    // calls reached it.
    CallBuiltin("draw_light_define_point", Reals({2, 1, 2, 3, 4, 0x112233}));
    const std::vector<double> before = Values("draw_light_get", Reals({2}));
    const char* range = "Light index out of range - must be between 0 and 7 (inclusive)";
    EXPECT_EQ(Error("draw_light_enable", Reals({8, 1})), range);
    EXPECT_EQ(Error("draw_light_enable", Reals({-1, 1})), range);
    EXPECT_EQ(Error("draw_light_define_direction", Reals({8, 1, 0, 0, 0})), range);
    EXPECT_EQ(Error("draw_light_define_point", Reals({-6, 1, 0, 0, 1, 0})), range);
    // The getter has a message of its own, while the enable and define calls share one.
    EXPECT_EQ(Error("draw_light_get", Reals({-1})), "draw_light_get() - light index out of range");
    EXPECT_EQ(Error("draw_light_get", Reals({8})), "draw_light_get() - light index out of range");
    EXPECT_EQ(Error("draw_light_get", {}), "draw_light_get() - wrong number of arguments - should take light index");
    EXPECT_EQ(Values("draw_light_get", Reals({2})), before);
}

TEST_F(GpuBuiltins, TextureFlushAnswersZeroAndTellsTheDebugger) {
    // Messages queued earlier are thrown away so that the count below covers this test alone.
    Debug_TakeMessages();
    g_GameHeader.debugDisabled = 0;
    EXPECT_EQ(Real("draw_texture_flush"), 0.0);
    EXPECT_EQ(Real("draw_flush"), 0.0);
    std::vector<DebugMessage> messages = Debug_TakeMessages();
    // Two builtins were called but only one message is queued: draw_flush tells the debugger
    // nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, 4);
    EXPECT_EQ(messages[0].text, "Flushed all textures");
    // Not when the game turns debugging off, nor in older-format games.
    g_GameHeader.debugDisabled = 1;
    Real("draw_texture_flush");
    g_GameHeader.debugDisabled = 0;
    // The format flag is read again when the builtin runs, not only at registration, so clearing
    // it now silences a builtin that is already in the table. Debugging is back on, which leaves
    // the format as the only reason for silence.
    g_GameHeader.newerFormat = false;
    Real("draw_texture_flush");
    EXPECT_EQ(Debug_MessageCount(), 0u);
}

}  // namespace
