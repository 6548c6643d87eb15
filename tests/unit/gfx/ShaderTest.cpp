// Game shaders on a real context: programs assembled by gamepack are translated, drawn with and
// read back; the uniform write rules land in the constant-buffer shadows; lookups, input layouts
// and the built-in uniforms of a commit; the shader table as the "SHDR" chunk fills it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "gfx/GR_Texture.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GL_ShaderTranslate.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/gl/GR_D3D_States.h"
#include "platform/Matrix.h"
#include "support/LineConsole.h"
#include "support/ShaderTable.h"
#include "vm/VM_Errors.h"

namespace {

// Runs game shaders from load to pixels. A test loads shader records into the shader table, makes
// one current with Use, writes uniforms through handles, draws the small texture or a primitive
// and reads the pixels back. The uniform rules are checked in the shadow memory that uniform
// writes land in. Handles are plain indexes that apply to whichever shader is current, so Use has
// to come before a write. The table, the current shader, the lights and the error site are global,
// and what a test changes there must not reach the next one.
class Shaders : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        // 2 x 2: red, green / blue, white.
        const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        // The last argument is the size in bytes: 2 * 2 texels of 4 bytes. On a little-endian
        // machine 0xFF0000FF is stored as FF 00 00 FF, red first.
        small = GR_Texture_CreateFromRGBA(2, 2, reinterpret_cast<const uint8_t*>(texels), 16);
        ASSERT_GE(small, 0);
    }
    void TearDown() override {
        Shader_FreeAll();
        GR_Texture_Free(small);
        DrawOnScreen::TearDown();
    }
    // A negative index asks for no shader. The commit runs only while g_ShaderChanged is set, so a
    // request that changes nothing costs no commit.
    static void Use(int32_t index) {
        Shader_SetPending(index < 0 ? nullptr : Shader_Get(index));
        if (g_ShaderChanged) Shader_Commit();
    }
    static D3DShader* BackEnd(int32_t index) { return GR_D3D_GetShader(Shader_Get(index)->backEndIndex); }
    // The shadow bytes of a uniform as floats.
    static std::vector<float> Shadow(int32_t index, const char* name, int count) {
        D3DShader* s = BackEnd(index);
        const int32_t handle = GR_D3D_GetUniformIndex(Shader_Get(index), name);
        // The fill of -1 makes an unknown name show up as -1s instead of passing for zeroed
        // memory. The caller keeps count within the uniform's room, as the copy does not check it.
        std::vector<float> v(static_cast<size_t>(count), -1.0f);
        if (handle >= 0) std::memcpy(v.data(), s->uniforms[handle].location, size_t(count) * 4);
        return v;
    }
    int32_t small = -1;
};

// A pixel program whose one uniform is described by the record fields given.
gamepack::ShaderRecord WithUniform(const std::string& name, gamepack::ShaderBlobUniformRecord u, uint32_t bufferSize) {
    // The tint keeps bytes 0 to 15 of the buffer, so the given uniform must start at 16 or later
    // and bufferSize must cover its end, as with 16 + 64 = 80 for a matrix.
    gamepack::ShaderRecord s = TintShader(name);
    s.pixel.program.cbuffers = {{"$Globals", 0, bufferSize}};
    s.pixel.uniforms = {u, {"tint", 0, 0, 16, 3, 4, 1, 0}};
    return s;
}

// Whether this process maps a file whose name holds `part`.
bool Mapped(const char* part) {
    // Linux lists the process's mapped files here with their paths. If the list cannot be opened,
    // the loop body does not run and the answer is false.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// The translators are not linked: a device and its built-in programs leave them unmapped, and the
// first game program translated opens both.
TEST_F(Shaders, TheTranslatorsAreOpenedByTheFirstGameProgram) {
    // An earlier test in the same process may already have opened the translators, so the unmapped
    // half is checked only if that has not happened.
    if (!GL_TranslatorsOpened()) {
        EXPECT_FALSE(Mapped("libvkd3d-shader")) << "mapped before any program";
        EXPECT_FALSE(Mapped("libspirv-cross-c")) << "mapped before any program";
    }
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint")}));
    ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
    EXPECT_TRUE(GL_TranslatorsOpened());
    EXPECT_TRUE(Mapped("libvkd3d-shader"));
    EXPECT_TRUE(Mapped("libspirv-cross-c"));
}

TEST_F(Shaders, ATintUniformChangesTheDrawnPixelsAndNoShaderDrawsThemPlainAgain) {
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint"), TintShader("sh_tint_t1", 1)}));
    for (int32_t index : {0, 1}) {
        ASSERT_EQ(Shader_Get(index)->errorText, nullptr) << index;
        Use(index);
        EXPECT_EQ(g_BaseTextureStage, 0);
        const int32_t tint = GR_D3D_GetUniformIndex(Shader_Get(index), "tint");
        ASSERT_GE(tint, 0);
        // Multiplies red by 1, green by 0.5 and blue by 0: green 255 becomes 127.5, which reads
        // back as 128, or 0x80.
        ASSERT_TRUE(GR_D3D_SetUniformF(tint, 4, 1.0, 0.5, 0.0, 1.0));
        // The 2 x 2 texture at scale 4 covers pixels 4 to 11, four to a texel, so x = 10 is in the
        // right column and 12 is just outside.
        ASSERT_TRUE(GR_Texture_Draw(small, 0, 0, 4, 4, 4, 4, 0, 0xFFFFFFu, 1.0f));
        EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu) << index;   // red stays red
        EXPECT_EQ(Pixel(10, 5), 0xFF008000u) << index;  // green halves
        EXPECT_EQ(Pixel(5, 11), 0xFF000000u) << index;  // blue goes
        EXPECT_EQ(Pixel(10, 11), 0xFF0080FFu) << index;
        EXPECT_EQ(Pixel(12, 12), 0xFF000000u) << index;  // nothing outside the quad
    }
    Use(-1);
    ASSERT_TRUE(GR_Texture_Draw(small, 0, 0, 4, 4, 4, 4, 0, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Pixel(10, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 11), 0xFFFF0000u);
}

TEST_F(Shaders, TheMatricesFollowEveryMatrixChangeWhileTheShaderIsCurrent) {
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint")}));
    Use(0);
    // An unset tint is all zero and would draw the quad black, the same as the background.
    GR_D3D_SetUniformF(GR_D3D_GetUniformIndex(Shader_Get(0), "tint"), 4, 1, 1, 1, 1);
    Matrix moved;
    Matrix_SetIdentity(moved);
    moved.m[12] = 16.0f;  // the translation row: 16 pixels to the right
    GR_D3D_SetMatrix(kMatrixWorld, moved);
    ASSERT_TRUE(GR_Texture_Draw(small, 0, 0, 4, 4, 4, 4, 0, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(Pixel(21, 5), 0xFF0000FFu);
    // 48 floats are the first three matrices of 16; the third starts at float 32.
    const std::vector<float> world = Shadow(0, "qv_Matrices", 48);
    EXPECT_EQ(world[32 + 12], 16.0f);  // matrix 2, row 3, column 0
}

TEST_F(Shaders, AProgramTheTranslatorRefusesReportsItsStageAndTheTableGoesOn) {
    gamepack::ShaderRecord badVertex = TintShader("sh_bad_vs");
    badVertex.vertex.bytecode = std::vector<uint8_t>{'D', 'X', 'B', 'C', 0, 1, 2, 3};
    gamepack::ShaderRecord badPixel = TintShader("sh_bad_ps");
    badPixel.pixel.bytecode = std::vector<uint8_t>(64, 0);
    gamepack::ShaderRecord swapped = TintShader("sh_swapped");  // a pixel program in the vertex entry
    swapped.vertex = TintPixelProgram();
    gamepack::ShaderRecord undeclared = TintShader("sh_undeclared");  // samples a texture it never declared
    undeclared.pixel.program.code[0] = "sample r0, v2.xyxx, t1, s0";
    // The good shader comes last to show that failures before it neither stop the load nor shift
    // the indexes.
    ASSERT_TRUE(LoadShaderRecords({badVertex, badPixel, swapped, undeclared, TintShader("sh_good")}));
    const struct {
        const char* text;
        uint8_t stage;
    } expected[] = {{"Vertex shader not compatible with this device", 0},
                    {"Pixel shader not compatible with this device", 1},
                    {"Vertex shader not compatible with this device", 0},
                    {"Pixel shader not compatible with this device", 1},
                    {nullptr, 0}};
    for (int32_t i = 0; i < 5; ++i) {
        const Shader* s = Shader_Get(i);
        if (expected[i].text) {
            ASSERT_NE(s->errorText, nullptr) << i;
            EXPECT_STREQ(s->errorText, expected[i].text) << i;
            EXPECT_EQ(s->backEndIndex, -1) << i;
        } else {
            EXPECT_EQ(s->errorText, nullptr) << i;
        }
        EXPECT_EQ(s->errorStage, expected[i].stage) << i;
    }
    // Committing a failed shader raises its error as a shader compilation error.
    Shader_SetPending(Shader_Get(1));
    // The commit has to throw, but not before it has filled g_ErrorSite and made the failed shader
    // current; both are read after the catch.
    try {
        Shader_Commit();
        ADD_FAILURE() << "no error raised";
    } catch (const KQTXLException&) {
    }
    EXPECT_EQ(g_ErrorSite.eventType, kErrorEventShader);
    EXPECT_EQ(g_ErrorSite.shaderStage, 1);
    EXPECT_STREQ(g_ErrorSite.shaderName, "sh_bad_ps");
    EXPECT_EQ(g_CurrentShader, Shader_Get(1));
    g_ErrorSite = VMErrorSite{};
}

TEST_F(Shaders, PackedArraysTakeARegisterAnElementAndRefuseTooMuchOrTooLittle) {
    // A float2 array of 3 takes 40 bytes: two full registers of 16 and the 8 used in the last. The
    // float4 array is given the same 40 bytes, less than its full 48, to show the clamp.
    ASSERT_TRUE(LoadShaderRecords({WithUniform("sh", {"pairs", 0, 16, 40, 3, 2, 1, 3}, 64),
                                   WithUniform("sh4", {"quads", 0, 16, 40, 3, 4, 1, 3}, 64)}));
    Use(0);
    LineConsole release(&g_ReleaseConsole);
    const int32_t pairs = GR_D3D_GetUniformIndex(Shader_Get(0), "pairs");
    const float six[6] = {1, 2, 3, 4, 5, 6};
    // Each pair starts a register of four floats, so 3 and 4 land at floats 4 and 5, and the gaps
    // stay 0.
    ASSERT_TRUE(GR_D3D_SetUniformFArray(pairs, 6, six));
    EXPECT_EQ(Shadow(0, "pairs", 10), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6}));
    const float eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // 8 floats are four pairs for three elements, and 1 float is less than one pair; both are
    // refused whole, with the shadow left as it was.
    GR_D3D_SetUniformFArray(pairs, 8, eight);
    GR_D3D_SetUniformFArray(pairs, 1, eight);
    EXPECT_EQ(Shadow(0, "pairs", 10), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6}));
    EXPECT_EQ(release.lines, (std::vector<std::string>{"Trying to set too much data for shader uniform pairs...\n",
                                                       "Trying to set too little data for shader uniform pairs...\n"}));
    // Three floats: one element and a part that fits.
    GR_D3D_SetUniformFArray(pairs, 3, eight);
    // The third float opens the second register, at float 4, where it replaces the 3.
    EXPECT_EQ(Shadow(0, "pairs", 5), (std::vector<float>{9, 9, 0, 0, 9}));
    // A float4 array is copied straight, clamped to its size.
    Use(1);
    const float many[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GR_D3D_SetUniformFArray(GR_D3D_GetUniformIndex(Shader_Get(1), "quads"), 12, many);
    EXPECT_EQ(Shadow(1, "quads", 10), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Shadow(1, "tint", 4), (std::vector<float>{0, 0, 0, 0}));  // the uniform before it is untouched
}

TEST_F(Shaders, TypeOneShadersTakeFourByFourFloatMatricesTransposed) {
    const gamepack::ShaderBlobUniformRecord matrix = {"m", 0, 16, 64, 5, 4, 4, 0};
    ASSERT_TRUE(LoadShaderRecords({WithUniform("t1", matrix, 80), WithUniform("t2", matrix, 80)}));
    // Both records hold the same matrix uniform. The type, changed here after loading but before
    // the write, is what makes the first one transpose.
    Shader_Get(0)->type = 1;
    float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    Use(0);
    // Transposing moves the translation 7, 8, 9 from floats 12 to 14 to floats 3, 7 and 11.
    GR_D3D_SetUniformMatrix(GR_D3D_GetUniformIndex(Shader_Get(0), "m"), 1, translation);
    EXPECT_EQ(Shadow(0, "m", 16), (std::vector<float>{1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1}));
    Use(1);
    GR_D3D_SetUniformMatrix(GR_D3D_GetUniformIndex(Shader_Get(1), "m"), 1, translation);
    EXPECT_EQ(Shadow(1, "m", 16), std::vector<float>(translation, translation + 16));
}

TEST_F(Shaders, LookupsFindDecoratedNamesAndHandlesApplyToTheCurrentShader) {
    gamepack::ShaderRecord a = TintShader("a");
    a.pixel.uniforms = {{"_colour", 0, 0, 16, 3, 4, 1, 0}};
    a.pixel.program.samplers = {{"sampler__qv_BaseTexture", 0}};
    gamepack::ShaderRecord b = TintShader("b");
    b.pixel.program.samplers = {{"other", 3}};
    b.pixel.program.code[0] = "sample r0, v2.xyxx, t3, s3";
    ASSERT_TRUE(LoadShaderRecords({a, b}));
    EXPECT_EQ(GR_D3D_GetUniformIndex(Shader_Get(0), "colour"), 1);  // after the vertex stage's matrices
    EXPECT_EQ(GR_D3D_GetUniformIndex(Shader_Get(0), "_colour"), 1);
    EXPECT_EQ(GR_D3D_GetUniformIndex(Shader_Get(0), "Colour"), -1);
    EXPECT_EQ(GR_D3D_GetSamplerIndex(Shader_Get(0), "qv_BaseTexture"), 0);
    // The answer is the slot, 3, and not the sampler's place in the list, which is 0.
    EXPECT_EQ(GR_D3D_GetSamplerIndex(Shader_Get(1), "other"), 3);
    // Without qv_BaseTexture the draw's texture stage is -1 while the shader is current.
    Use(1);
    EXPECT_EQ(g_BaseTextureStage, -1);
    // Shader a's handle 1 writes shader b's uniform 1 (its tint).
    EXPECT_TRUE(GR_D3D_SetUniformF(1, 2, 0.25, 0.5, 9, 9));
    // The count of 2 limits the write: the two 9s are ignored and the rest of the tint stays 0.
    EXPECT_EQ(Shadow(1, "tint", 4), (std::vector<float>{0.25f, 0.5f, 0, 0}));
    // Shader b has uniforms 0 and 1, so 2 is the first handle out of range.
    EXPECT_FALSE(GR_D3D_SetUniformF(2, 1, 1, 0, 0, 0));
    EXPECT_FALSE(GR_D3D_SetUniformF(-1, 1, 1, 0, 0, 0));
    Use(-1);
    EXPECT_EQ(g_BaseTextureStage, 0);
    EXPECT_FALSE(GR_D3D_SetUniformF(1, 1, 1, 0, 0, 0));
}

TEST_F(Shaders, CommitLoadsTheLightsWithDisabledLightsBlackAndTheLightingFlag) {
    gamepack::ShaderRecord s = TintShader("lit");
    // Three arrays of 8 * 16 = 128 bytes reach 384, the ambient colour 400 and the flag 404,
    // rounded up to whole registers of 16: 416.
    s.vertex.program.cbuffers.push_back({"lights", 1, 416});
    s.vertex.uniforms.push_back({"qv_Lights_Direction", 1, 0, 128, 3, 4, 1, 8});
    s.vertex.uniforms.push_back({"qv_Lights_PosRange", 1, 128, 128, 3, 4, 1, 8});
    s.vertex.uniforms.push_back({"qv_Lights_Colour", 1, 256, 128, 3, 4, 1, 8});
    s.vertex.uniforms.push_back({"qv_AmbientColour", 1, 384, 16, 3, 4, 1, 0});
    s.vertex.uniforms.push_back({"qv_LightingEnabled", 1, 400, 4, 2, 1, 1, 0});
    ASSERT_TRUE(LoadShaderRecords({s}));
    // Lights, ambient colour and flag are set before Use, because the commit is what loads them
    // into the shadows.
    GR_D3D_SetLightDirectional(0, 0.0f, 0.0f, 1.0f, 0xFF0000FFu);
    GR_D3D_EnableLight(0, false);
    GR_D3D_SetLightPoint(1, 1.0f, 2.0f, 3.0f, 50.0f, 0xFF00FF00u);
    GR_D3D_EnableLight(1, true);
    GR_D3D_SetAmbient(0xFF808080u);
    RenderStateManager::SetRenderState(RS_LIGHTINGENABLE, 1);
    GR_D3D_FlushBatch();
    Use(0);
    const std::vector<float> direction = Shadow(0, "qv_Lights_Direction", 8);
    // The direction is stored reversed, with 1 in the fourth float. Light 0 is off, yet its
    // direction is loaded; the switch shows in its colour. Light 1 is a point light and leaves its
    // direction zero.
    EXPECT_EQ(direction, (std::vector<float>{0, 0, -1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Shadow(0, "qv_Lights_PosRange", 8), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 50}));
    EXPECT_EQ(Shadow(0, "qv_Lights_Colour", 8), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 1}));  // light 0 is off
    EXPECT_FLOAT_EQ(Shadow(0, "qv_AmbientColour", 1)[0], 128.0f / 255.0f);
    // The flag is an integer and is read as one; an integer 1 taken as float bits would be a tiny
    // number, not 1.0.
    int32_t enabled = 0;
    std::memcpy(&enabled, BackEnd(0)->uniforms[GR_D3D_GetUniformIndex(Shader_Get(0), "qv_LightingEnabled")].location, 4);
    EXPECT_EQ(enabled, 1);
    GR_D3D_EnableLight(1, false);
    RenderStateManager::SetRenderState(RS_LIGHTINGENABLE, 0);
}

TEST_F(Shaders, AFormatWithoutAnAttributeTheShaderReadsFailsItsLayoutOnceAndDrawsNothing) {
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint")}));
    Use(0);
    GR_D3D_SetUniformF(GR_D3D_GetUniformIndex(Shader_Get(0), "tint"), 4, 1, 1, 1, 1);
    LineConsole debug(&g_DebugConsole);
    // Format 16 (triangles) has no texture coordinate.
    GR_Draw_Triangle(0, 0, 8, 0, 0, 8, false);
    // Sends the first triangle by itself, so that the second makes a draw of its own. The failed
    // layout is reported once and remembered, while both draws that need it report their failure.
    GR_D3D_FlushBatch();
    GR_Draw_Triangle(0, 0, 8, 0, 0, 8, false);
    EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(debug.CountOf("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n"), 1u);
    EXPECT_EQ(debug.CountOf("Draw failed due to invalid input layout\n"), 2u);
    // A custom format with position, colour and texture coordinate feeds it.
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_Add(kVertexTypeFloat3, kUsagePosition);
    VertexFormat_Add(kVertexTypeColour, kUsageColour);
    VertexFormat_Add(kVertexTypeFloat2, kUsageTexcoord);
    const int32_t format = VertexFormat_End();
    ASSERT_NE(BackEnd(0)->GetInputLayout(format), nullptr);
    VertexFormat_Delete(uint32_t(format));
}

TEST_F(Shaders, DeviceLossRebuildsTheProgramsAndKeepsTheHandlesAndShadows) {
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint")}));
    Use(0);
    const int32_t tint = GR_D3D_GetUniformIndex(Shader_Get(0), "tint");
    GR_D3D_SetUniformF(tint, 4, 0.0, 1.0, 0.0, 1.0);
    GR_D3D_HandleDeviceLost();
    // The store goes back to its defaults and the frame, viewport, view and blending are set up
    // afresh, so that the draw below can be compared with the ones before the loss.
    RenderStateManager::Initialise();
    Start_Frame();
    GR_SetViewport(0, 0, kW, kH);
    GR_SetView2D(0, 0, float(kW), float(kH), 0);
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    GR_D3D_FlushBatch();
    GR_Draw_Clear(0xFF000000u);
    EXPECT_EQ(GR_D3D_GetUniformIndex(Shader_Get(0), "tint"), tint);
    EXPECT_EQ(Shadow(0, "tint", 4), (std::vector<float>{0, 1, 0, 1}));
    // No uniform is written again: the draw takes its tint from the shadow filled before the loss.
    // White times (0, 1, 0) is green, and red becomes black.
    Use(0);
    ASSERT_TRUE(GR_Texture_Draw(small, 0, 0, 4, 4, 4, 4, 0, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Pixel(10, 11), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 5), 0xFF000000u);
}

TEST_F(Shaders, CustomFormatsDrawWithTheBuiltInProgramsTheirUsagesChoose) {
    // Must match the format added below field for field: 12 bytes of position, then 4 of colour,
    // with no padding.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_Add(kVertexTypeFloat3, kUsagePosition);
    VertexFormat_Add(kVertexTypeColour, kUsageColour);
    const int32_t plain = VertexFormat_End();
    ASSERT_TRUE(GR_D3D_CanEmulateFormat(VertexFormat_Find(plain)->usageMask));
    // Hands out room for three vertices, which the test fills in place; no separate draw call
    // follows.
    auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, plain, 3));
    ASSERT_NE(v, nullptr);
    v[0] = Vertex{0, 0, 0, 0xFF00FF00u};
    v[1] = Vertex{16, 0, 0, 0xFF00FF00u};
    v[2] = Vertex{0, 16, 0, 0xFF00FF00u};
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
    // An id that names no format gives no room at all.
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, plain + 1000, 3), nullptr);
    EXPECT_TRUE(debug.Has("Invalid vertex format: 0x"));
    VertexFormat_Delete(uint32_t(plain));
}
