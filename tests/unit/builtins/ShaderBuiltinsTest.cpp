// The vertex-format and shader builtins through the builtin table, without a device: format ids,
// offsets and strides and the builder's errors; shader selection, lookups, setters and their
// errors on a table that the "SHDR" chunk filled (programs are still translated without a
// device, so a good shader is compiled here too).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "builtins/RegistrationCheck.h"
#include "support/ShaderTable.h"
#include "builtins/Builtins.h"
#include "builtins/Function_Graphics.h"
#include "gfx/GR_Texture.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "runtime/RValue.h"

namespace {

// Calls the vertex-format and shader builtins by name through CallBuiltin, then checks the
// returned value, the error text and the engine state behind them. The shader table, the current
// shader and the format under construction outlive a single call, so the fixture clears them
// around each test. A shader test first fills the table with LoadShaderRecords, then selects an
// entry with shader_set, because the uniform setters write to the current shader. Values reads
// those uniforms back from the back-end shader's memory. A format test goes from begin through the
// add calls to end, which gives the id for VertexFormat_Find.
class ShaderBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // Registrations last beyond one test, so one name of each group is probed first. Without
        // the probe the next test in the same process would register the group again, and the
        // registered-once check could fail.
        if (!BuiltinRegistered("shader_set")) Builtins_RegisterShader();
        if (!BuiltinRegistered("vertex_format_begin")) Builtins_RegisterVertexFormat();
        Shader_FreeAll();
    }
    void TearDown() override {
        Shader_FreeAll();
        // A test that stops at a failed ASSERT can leave a format open, and the next
        // vertex_format_begin would then answer that another one is still being created.
        if (VertexFormat_Building()) VertexFormat_End();
    }
    // Returns just the error text, which is empty when the call succeeded. The result is freed
    // here because the caller never sees it.
    static std::string Error(const char* name, std::vector<RValue> args) {
        BuiltinOutcome out = CallBuiltin(name, std::move(args));
        RValue_Free(&out.result);
        return out.error;
    }
    // An empty list is valid and gives an array of no items, which the "Illegal array count" cases
    // rely on.
    static RValue Array(const std::vector<double>& values) {
        RValue v{};
        CreateRealArray(&v, int32_t(values.size()), values.data());
        return v;
    }
    // The float values of the current shader's uniform `handle`.
    static std::vector<float> Values(int32_t handle, int count) {
        // Needs a current shader and a valid handle, since neither is checked here. The count is
        // not held against the uniform's size either, so a larger one reads on into whatever
        // follows in memory.
        const D3DShader* s = GR_D3D_GetShader(g_CurrentShader->backEndIndex);
        std::vector<float> v(static_cast<size_t>(count));
        std::memcpy(v.data(), s->uniforms[handle].location, size_t(count) * 4);
        return v;
    }
};

}  // namespace

TEST_F(ShaderBuiltins, EveryNameIsRegisteredOnceWithItsCount) {
    // A count of -1 marks a varying number of arguments: shader_set_uniform_f is called below with
    // three and with seven. The alternative spellings (colour and color, textcoord and texcoord)
    // are separate entries and each needs its own row.
    ExpectRegisteredOnce({{"shader_set", 1},
                          {"shader_get_name", 1},
                          {"shader_reset", 1},
                          {"shader_current", 0},
                          {"shader_get_uniform", 2},
                          {"shader_get_sampler_index", 2},
                          {"shader_set_uniform_i", -1},
                          {"shader_set_uniform_i_array", 2},
                          {"shader_set_uniform_f", -1},
                          {"shader_set_uniform_f_array", 2},
                          {"shader_set_uniform_matrix", 1},
                          {"shader_set_uniform_matrix_array", 2},
                          {"shader_is_compiled", 1},
                          {"shaders_are_supported", 0},
                          {"texture_set_stage", 2},
                          {"texture_get_texel_width", 1},
                          {"texture_get_texel_height", 1},
                          {"vertex_format_begin", 0},
                          {"vertex_format_delete", 1},
                          {"vertex_format_end", 0},
                          {"vertex_format_add_position", 0},
                          {"vertex_format_add_position_3d", 0},
                          {"vertex_format_add_colour", 0},
                          {"vertex_format_add_color", 0},
                          {"vertex_format_add_normal", 0},
                          {"vertex_format_add_textcoord", 0},
                          {"vertex_format_add_texcoord", 0},
                          {"vertex_format_add_custom", 2}});
}

TEST_F(ShaderBuiltins, FormatsCountTheirIdsPlaceTheirElementsAndRefuseMisuse) {
    const double first = CallForReal("vertex_format_begin", {});
    // Beginning a format gives -1, not an id; the id comes from vertex_format_end.
    EXPECT_EQ(first, -1.0);
    EXPECT_EQ(Error("vertex_format_begin", {}), "vertex_format_begin(): Can't start a new format, still creating another one.");
    VertexFormat* building = VertexFormat_Building();
    CallBuiltin("vertex_format_add_position", {});
    CallBuiltin("vertex_format_add_colour", {});
    CallBuiltin("vertex_format_add_texcoord", {});
    EXPECT_EQ(VertexFormat_Building(), building);  // the second begin kept the first format
    const double id = CallForReal("vertex_format_end", {});
    // Only the top byte is compared, because the low 24 bits depend on how many formats were ended
    // earlier in the process.
    EXPECT_EQ(int32_t(id) & 0xFF000000, 0x1000000);
    const VertexFormat* f = VertexFormat_Find(int32_t(id));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->elementCount, 3);
    // The position takes 8 bytes, the colour 4 and the texture coordinate 8, so the offsets are 0,
    // 8 and 8 + 4 = 12, and the stride is 12 + 8 = 20.
    EXPECT_EQ(f->elements[0].offset, 0);
    EXPECT_EQ(f->elements[1].offset, 8);
    EXPECT_EQ(f->elements[2].offset, 12);
    EXPECT_EQ(f->stride, 20);
    EXPECT_EQ(f->usageMask, 2u | 4u | 16u);
    EXPECT_EQ(f->elementMask, 7u);

    // Ids keep counting after a delete; deleting an unknown id does nothing.
    CallBuiltin("vertex_format_delete", {ArgReal(id)});
    EXPECT_EQ(VertexFormat_Find(int32_t(id)), nullptr);
    EXPECT_EQ(Error("vertex_format_delete", {ArgReal(id)}), "");
    CallBuiltin("vertex_format_begin", {});
    // The deleted format's number is not handed out again: the new id is one higher although the
    // old one is free.
    EXPECT_EQ(CallForReal("vertex_format_end", {}), id + 1);
    EXPECT_EQ(VertexFormat_Find(int32_t(id) + 1)->stride, 0);  // an empty format

    EXPECT_EQ(Error("vertex_format_end", {}), "vertex_format_end(): Can't end format, you haven't started one yet.");
    // The refused call must not open a format, or the add calls below would succeed instead of
    // reporting that none was started.
    EXPECT_EQ(Error("vertex_format_begin", {ArgReal(1)}), "vertex_format_begin(): Illegal argument count");
    // The message carries a fixed function name and not the name called: vertex_format_add_color
    // reports itself as vertex_format_add_colour().
    const struct {
        const char* name;
        const char* text;
    } typed[] = {{"vertex_format_add_position", "vertex_format_add_position(): haven't started a new format."},
                 {"vertex_format_add_position_3d", "vertex_format_add_position_3d(): haven't started a new format."},
                 {"vertex_format_add_color", "vertex_format_add_colour(): haven't started a new format."},
                 {"vertex_format_add_normal", "vertex_format_add_normal(): haven't started a new format."},
                 {"vertex_format_add_textcoord", "vertex_format_add_textcoord(): haven't started a new format."}};
    for (const auto& t : typed) EXPECT_EQ(Error(t.name, {}), t.text) << t.name;
}

TEST_F(ShaderBuiltins, AFormatHoldsThirtyTwoElementsAndCustomUsagesAreChecked) {
    CallBuiltin("vertex_format_begin", {});
    // The first argument is the type and the second the usage. Neither refused call may add an
    // element, otherwise the count of exactly 32 below would be reached too early.
    EXPECT_EQ(Error("vertex_format_add_custom", {ArgReal(7), ArgReal(1)}), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(Error("vertex_format_add_custom", {ArgReal(4), ArgReal(15)}), "vertex_format_add_custom(): illegal usage");
    CallBuiltin("vertex_format_add_custom", {ArgReal(4), ArgReal(5)});  // blend weights: a texture coordinate
    CallBuiltin("vertex_format_add_custom", {ArgReal(6), ArgReal(6)});
    CallBuiltin("vertex_format_add_textcoord", {});
    // Three elements are in place, so i from 3 to 31 adds 29 normals and fills the format to 32.
    // The next add must fail and leave count and stride as they are.
    for (int i = 3; i < 32; ++i) EXPECT_EQ(Error("vertex_format_add_normal", {}), "") << i;
    EXPECT_EQ(Error("vertex_format_add_normal", {}), "vertex_format_add_normal(): Too many elements");
    const VertexFormat* f = VertexFormat_Building();
    ASSERT_EQ(f->elementCount, 32);
    EXPECT_EQ(f->elements[0].usage, kUsageTexcoord);
    EXPECT_EQ(f->elements[1].usage, kUsageTexcoord);
    // Custom type 4 takes 16 bytes, custom type 6 takes 4, the texture coordinate 8 and each of
    // the 29 normals 12, which makes 376.
    EXPECT_EQ(f->stride, 16 + 4 + 8 + 29 * 12);
    const int32_t id = int32_t(CallForReal("vertex_format_end", {}));
    // Three texture coordinates: semantic indexes 0, 1, 2.
    const VertexFormat* ended = VertexFormat_Find(id);
    // Semantic indexes count separately for each usage. Elements 0 to 2 are all texture
    // coordinates, so the third has index 2; the normals start again at 0 with element 3, so
    // element 31 has 31 - 3 = 28.
    EXPECT_EQ(ended->layout[2].usageIndex, 2);
    EXPECT_EQ(ended->layout[3].usageIndex, 0);
    EXPECT_EQ(ended->layout[31].usageIndex, 28);
}

TEST_F(ShaderBuiltins, SelectionNamesAndCompileStateOfTheTable) {
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint"), FailedShader("sh_broken", "error X3004: undeclared identifier"),
                                   TintShader("sh_tint")}));
    EXPECT_EQ(CallForReal("shader_current", {}), -1);
    CallBuiltin("shader_set", {ArgReal(2)});
    EXPECT_EQ(CallForReal("shader_current", {}), 2);
    EXPECT_EQ(g_CurrentShader, Shader_Get(2));
    // Handles on both sides of the table's range 0 to 2 are refused, and the earlier selection of
    // shader 2 must survive both errors.
    EXPECT_EQ(Error("shader_set", {ArgReal(-2)}), "Illegal shader handle");
    EXPECT_EQ(Error("shader_set", {ArgReal(3)}), "Illegal shader handle");
    EXPECT_EQ(g_CurrentShader, Shader_Get(2));
    CallBuiltin("shader_reset", {});
    EXPECT_EQ(g_CurrentShader, nullptr);
    EXPECT_EQ(CallForReal("shader_current", {}), -1);

    BuiltinOutcome name = CallBuiltin("shader_get_name", {ArgReal(1)});
    EXPECT_EQ(TakeText(name), "sh_broken");
    EXPECT_EQ(Error("shader_get_name", {ArgReal(99)}), "Illegal shader index 99");
    // Entries 0 and 2 share this name and the lower index wins. The search is case-sensitive, so
    // the upper-case form finds nothing.
    EXPECT_EQ(Shader_FindByName("sh_tint"), 0);
    EXPECT_EQ(Shader_FindByName("SH_TINT"), -1);

    EXPECT_EQ(CallForReal("shader_is_compiled", {ArgReal(0)}), 1);
    EXPECT_EQ(CallForReal("shader_is_compiled", {ArgReal(1)}), 0);
    BuiltinOutcome invalid = CallBuiltin("shader_is_compiled", {ArgReal(7)});
    EXPECT_EQ(invalid.error, "Illegal shader handle");
    EXPECT_EQ(CallForReal("shaders_are_supported", {}), 1);

    // Committing the broken shader raises its compile text; it is current all the same.
    EXPECT_EQ(Error("shader_set", {ArgReal(1)}), "error X3004: undeclared identifier");
    EXPECT_EQ(g_CurrentShader, Shader_Get(1));
    // Stage 0 is the vertex program, which is where FailedShader puts its error text. The error
    // site is global and the fixture does not reset it, so the next line clears it for later
    // tests.
    EXPECT_EQ(g_ErrorSite.shaderStage, 0);
    g_ErrorSite = VMErrorSite{};
}

TEST_F(ShaderBuiltins, SettersWriteTheCurrentShaderWithTheirCountsAndErrors) {
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint")}));
    EXPECT_EQ(CallForReal("shader_get_uniform", {ArgReal(0), ArgText("tint")}), 1);
    EXPECT_EQ(CallForReal("shader_get_uniform", {ArgReal(0), ArgText("nothing")}), -1);
    EXPECT_EQ(CallForReal("shader_get_sampler_index", {ArgReal(0), ArgText("qv_BaseTexture")}), 0);
    // A bad shader handle both raises an error and returns -1, while an unknown uniform name gives
    // -1 with no error checked for.
    BuiltinOutcome bad = CallBuiltin("shader_get_uniform", {ArgReal(5), ArgText("tint")});
    EXPECT_EQ(bad.error, "Illegal shader handle");
    EXPECT_EQ(bad.Real(), -1);

    CallBuiltin("shader_set", {ArgReal(0)});
    // The first argument is the uniform handle and the rest are values. Two values fill the first
    // two components of tint and leave the others at 0.
    CallBuiltin("shader_set_uniform_f", {ArgReal(1), ArgReal(1), ArgReal(2)});
    EXPECT_EQ(Values(1, 4), (std::vector<float>{1, 2, 0, 0}));
    // Six values for a uniform of four components: 9 and 10 are dropped.
    CallBuiltin("shader_set_uniform_f", {ArgReal(1), ArgReal(5), ArgReal(6), ArgReal(7), ArgReal(8), ArgReal(9), ArgReal(10)});
    EXPECT_EQ(Values(1, 4), (std::vector<float>{5, 6, 7, 8}));
    // The reals are cut towards zero, so 2.9 becomes 2 and -2.9 becomes -2. They are stored as
    // integer bits, which is why they are read back as int32_t and not through Values.
    CallBuiltin("shader_set_uniform_i", {ArgReal(1), ArgReal(2.9), ArgReal(-2.9)});
    const D3DShader* s = GR_D3D_GetShader(g_CurrentShader->backEndIndex);
    int32_t ints[2];
    std::memcpy(ints, s->uniforms[1].location, 8);
    EXPECT_EQ(ints[0], 2);
    EXPECT_EQ(ints[1], -2);
    CallBuiltin("shader_set_uniform_f_array", {ArgReal(1), Array({0.5, 0.25, 0.125})});
    EXPECT_EQ(Values(1, 3), (std::vector<float>{0.5f, 0.25f, 0.125f}));

    std::vector<double> twenty(20, 3.0);
    // The last four items stay 3.0, so a write that ran past the first matrix would show as 3 in
    // the seventeenth value, where 1 is expected.
    for (int i = 0; i < 16; ++i) twenty[size_t(i)] = double(i);
    CallBuiltin("shader_set_uniform_matrix_array", {ArgReal(0), Array(twenty)});
    // One matrix: the four items after it are not written (the next matrix still begins with the
    // identity's 1 that the commit wrote).
    EXPECT_EQ(Values(0, 17), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1}));

    // Three rows pass something that is not an array, two pass an empty array, and the last has 15
    // items, one short of a matrix. The check after the loop shows that none of them changed the
    // uniform.
    const struct {
        const char* name;
        RValue value;
        const char* text;
    } errors[] = {{"shader_set_uniform_f_array", ArgReal(3), "Illegal argument type"},
                  {"shader_set_uniform_i_array", ArgText("x"), "Illegal argument type"},
                  {"shader_set_uniform_matrix_array", ArgReal(1), "Illegal argument type"},
                  {"shader_set_uniform_f_array", Array({}), "Illegal array count"},
                  {"shader_set_uniform_i_array", Array({}), "Illegal array count"},
                  {"shader_set_uniform_matrix_array", Array(std::vector<double>(15, 1.0)), "Illegal array count"}};
    for (const auto& e : errors) EXPECT_EQ(Error(e.name, {ArgReal(1), e.value}), e.text) << e.name;
    EXPECT_EQ(Values(1, 3), (std::vector<float>{0.5f, 0.25f, 0.125f}));
}

TEST_F(ShaderBuiltins, TexelSizesOfNoTextureAreOne) {
    EXPECT_EQ(CallForReal("texture_get_texel_width", {ArgReal(-1)}), 1);
    EXPECT_EQ(CallForReal("texture_get_texel_height", {ArgReal(12345)}), 1);
}

TEST_F(ShaderBuiltins, TheTableSkipsHolesReadsExtendedTailsAndNamesItsFailures) {
    gamepack::ShaderRecord none;  // both programs 0: not built for this target
    none.name = "sh_none";
    gamepack::ShaderRecord pixelText = FailedShader("sh_pixel_text");
    // FailedShader carries its text in the vertex program. The swap moves it to the pixel program,
    // so the failure is reported for stage 1.
    std::swap(pixelText.vertex, pixelText.pixel);
    gamepack::ShaderRecord tail0 = TintShader("sh_tail0"), tail1 = TintShader("sh_tail1"), tail2 = TintShader("sh_dup");
    tail0.tailVersion = 0;
    tail1.tailVersion = 1;
    tail2.tailVersion = 2;
    gamepack::ShaderRecord hole;
    hole.hole = true;
    LineConsole debug(&g_DebugConsole);
    ASSERT_TRUE(LoadShaderRecords({none, hole, pixelText, tail0, tail1, tail2, TintShader("sh_dup")}));
    // Seven records with one hole give six shaders, and the indexes close up over the hole:
    // pixelText, third in the list, becomes shader 1.
    ASSERT_EQ(Shader_Count(), 6);
    const struct {
        const char* name;
        const char* error;
        uint8_t stage;
    } rows[] = {{"sh_none", "Invalid shader", 0}, {"sh_pixel_text", "error X3000", 1}, {"sh_tail0", nullptr, 0},
                {"sh_tail1", nullptr, 0},     {"sh_dup", nullptr, 0},             {"sh_dup", nullptr, 0}};
    for (int32_t i = 0; i < 6; ++i) {
        const Shader* s = Shader_Get(i);
        EXPECT_EQ(s->index, i);
        EXPECT_STREQ(Shader_GetName(i), rows[i].name) << i;
        if (rows[i].error) EXPECT_STREQ(s->errorText, rows[i].error) << i;
        else EXPECT_EQ(s->errorText, nullptr) << i;
        EXPECT_EQ(s->errorStage, rows[i].stage) << i;
        EXPECT_EQ(s->blobs[0], nullptr) << i;
    }
    // A shader that failed to load has no back-end program and keeps -1; shader 2, the one with
    // the version 0 tail, did get one.
    EXPECT_EQ(Shader_Get(1)->backEndIndex, -1);
    EXPECT_GE(Shader_Get(2)->backEndIndex, 0);
    EXPECT_EQ(Shader_Get(3)->attributeCount, 3);
    // Just the shader with no programs writes a console line. The pixel error text is kept in its
    // table entry without a message.
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n"}));
    // Shaders 4 and 5 share the name, and the first is found.
    EXPECT_EQ(Shader_FindByName("sh_dup"), 4);
    EXPECT_STREQ(Shader_GetName(-1), "<undefined>");
    EXPECT_STREQ(Shader_GetName(6), "<undefined>");
    EXPECT_EQ(Shader_Get(6), nullptr);
}

TEST_F(ShaderBuiltins, AChunkReachingOutsideTheFileIsRefusedAndLeavesNoTable) {
    // A good table is loaded first, so the count of 0 after the first refused chunk shows that a
    // failed load also drops the table from before.
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_a")}));
    // The first case announces two shaders but has room for one list entry, and the second points
    // to byte 4000 of an 8-byte image. In the last, offset 52 is word 13, the final word of a
    // 56-byte image: four letters with no terminating zero before the end.
    const struct {
        std::vector<uint32_t> words;
        const char* why;
    } cases[] = {{{2, 0}, "the list of shader 0"},
                 {{1, 4000}, "the record of shader 0"},
                 // A record at 8 whose attribute count (word 10) runs past the file.
                 {{1, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFF}, "the attributes of shader 0"},
                 // Its vertex program is a text that never ends.
                 {{1, 8, 0, 1, 0, 0, 0, 0, 0, 0, 52, 0, 0, 0x41414141}, "the error text of shader 0"}};
    for (const auto& c : cases) {
        std::vector<uint8_t> image(c.words.size() * 4);
        std::memcpy(image.data(), c.words.data(), image.size());
        std::string why;
        // One buffer serves as both chunk and file, so the offsets in the words count from its
        // first byte.
        EXPECT_FALSE(SHDR_Load(image.data(), uint32_t(image.size()), image.data(), image.size(), &why)) << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(Shader_Count(), 0);
    }
}

TEST_F(ShaderBuiltins, TextureStagesTakeLiveTexturesAndTexelSizesAreReciprocals) {
    const std::vector<uint32_t> texels(8, 0xFFFFFFFFu);
    // Eight texels of 4 bytes make the 32 bytes of a 4 by 2 image, so the texel sizes are 1/4 and
    // 1/2.
    const int32_t id = GR_Texture_CreateFromRGBA(4, 2, reinterpret_cast<const uint8_t*>(texels.data()), 32);
    ASSERT_GE(id, 0);
    EXPECT_EQ(CallForReal("texture_get_texel_width", {ArgReal(id)}), 0.25);
    EXPECT_EQ(CallForReal("texture_get_texel_height", {ArgReal(id)}), 0.5);
    CallBuiltin("texture_set_stage", {ArgReal(2), ArgReal(id)});
    EXPECT_EQ(GR_D3D_GetStageTexture(2), GR_Texture_GetHandle(id));
    CallBuiltin("texture_set_stage", {ArgReal(2), ArgReal(id + 100)});  // names no live texture: the stage empties
    EXPECT_EQ(GR_D3D_GetStageTexture(2), nullptr);
    // The texture is bound again first, so that the empty stage after the -1 call is that call's
    // doing and not left over from the unknown id. The stage is also empty by the time the texture
    // is freed.
    CallBuiltin("texture_set_stage", {ArgReal(2), ArgReal(id)});
    CallBuiltin("texture_set_stage", {ArgReal(2), ArgReal(-1)});
    EXPECT_EQ(GR_D3D_GetStageTexture(2), nullptr);
    GR_Texture_Free(id);
}

TEST_F(ShaderBuiltins, AProgramTheTranslatorWouldAbortOnIsRefusedAndThePlayerGoesOn) {
    // One byte of this program's tokens changed (the checksum made again): the translator asserts
    // on what it then reads.
    gamepack::DxbcProgram p = TintPixelProgram().program;
    p.code = {"sample r0, v2.xyxx, t0, s0", "mul r0, r0, v1", "if_nz r0.x", "discard_z r0.y", "endif",
              "mad o0, r0, cb0[0], l(1,2,3,4)", "ret"};
    std::vector<uint8_t> bytes = gamepack::AssembleDxbc(p);
    // The patch below goes to a fixed position. If the assembler ever lays the program out with
    // another size, byte 610 may belong to a different token, so the test stops here.
    ASSERT_EQ(bytes.size(), 772u);
    bytes[610] = 0xD4;
    uint32_t sum[4];
    // The checksum sits in bytes 4 to 19 and is computed over everything from byte 20 on. It has
    // to be made again after the patch, so that the changed token is what gets the program refused
    // and not a stale sum.
    gamepack::DxbcChecksum(bytes.data() + 20, bytes.size() - 20, sum);
    std::memcpy(bytes.data() + 4, sum, 16);
    gamepack::ShaderRecord s = TintShader("sh_trap");
    s.pixel.bytecode = bytes;
    // The load as a whole still succeeds. The refused program costs its own shader alone, and the
    // good shader behind it shows that loading went on.
    ASSERT_TRUE(LoadShaderRecords({s, TintShader("sh_after")}));
    EXPECT_STREQ(Shader_Get(0)->errorText, "Pixel shader not compatible with this device");
    EXPECT_EQ(Shader_Get(1)->errorText, nullptr);
}
