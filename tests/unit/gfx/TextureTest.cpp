// Textures, render targets and the texture table on a real headless GL context: what is uploaded
// is read back from the GPU (glGetTexImage, or a sampling draw), render targets are drawn into
// and read back. Also the texture groups and embedded images, which need no context.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "GLCompile.h"
#include "HeadlessDevice.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/EmbeddedImages.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "support/LineConsole.h"
#include "vm/VM_Errors.h"

namespace {

// Follows textures from their source to the GPU and back. A test makes a record from pixels, a
// blob, a built-in image or a render target, gets its GPU copy through GR_D3D_EnsureTexture or by
// binding it, and compares the result through ReadLevel or a drawn pixel. The fixture's tests
// share the device, the texture table, the render target stack and the bound stages, which its
// teardown puts back in order. The last two tests need no device: they assemble a small data file
// in memory with Image and run the chunk loaders on it.
constexpr int kW = 32;
constexpr int kH = 32;

class Textures : public ::testing::Test {
protected:
    // Emptying the table makes ids predictable: the first texture a test creates gets id 0.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(kW, kH));
        GR_Texture_FreeTable();
    }
    // The order matters. Freeing a texture that is still a render target throws, so the target
    // stack is unwound and the screen target bound before the table is freed. The device goes last
    // because the steps above still use it.
    void TearDown() override {
        while (GR_D3D_GetRenderTargetLevel() > 0) GR_D3D_PopRenderTargets();
        GR_D3D_SetScreenRenderTarget();
        GR_Texture_FreeAll();
        GR_D3D_SetAntialias(0);
        g_GfxHost.displayResetPending = [] { return false; };
        GR_D3D_Shutdown();
    }
    // Receives what is written to the debug console, where refused bindings and failed decodes
    // leave their message.
    LineConsole console{&g_DebugConsole};
};

// The GPU's level `level` of a record, as 32-bit words (red in the low byte).
std::vector<uint32_t> ReadLevel(D3DTexture* t, int level, int* w = nullptr, int* h = nullptr) {
    // Brings the GPU copy up to date first, which also resolves a multisampled target. The -1
    // leaves an existing mip chain as it is: after a call with mode 1, level 8 of a 256 x 256
    // texture can still be read.
    GR_D3D_EnsureTexture(t, true, -1);
    EXPECT_NE(t->gpu, nullptr);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded above and an empty vector goes back.
    if (!t->gpu) return {};
    glBindTexture(GL_TEXTURE_2D, t->gpu->texture);
    // The size comes from GL rather than from the record because it depends on the level: level 1
    // of a 4 x 1 texture is 2 x 1.
    GLint lw = 0, lh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &lw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &lh);
    std::vector<uint32_t> out(size_t(lw) * size_t(lh));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (w) *w = lw;
    if (h) *h = lh;
    return out;
}

// Gives the highest level GL may sample, which is one less than the level count: 8 for a chain of
// 9. The record must already have its GPU copy.
GLint MaxLevel(D3DTexture* t) {
    GLint max = -1;
    glBindTexture(GL_TEXTURE_2D, t->gpu->texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max);
    return max;
}

// Builds a 16-byte header, made of the tag, width, height and format at four bytes each, followed
// by the rows. With rowBytes 0 the blob is a header alone and rows may be null, which is how tests
// describe an image without supplying its texels.
std::vector<uint8_t> RawBlob(uint32_t w, uint32_t h, uint32_t format, const void* rows, size_t rowBytes) {
    std::vector<uint8_t> blob(16 + rowBytes);
    std::memcpy(blob.data(), "RAW ", 4);
    std::memcpy(blob.data() + 4, &w, 4);
    std::memcpy(blob.data() + 8, &h, 4);
    std::memcpy(blob.data() + 12, &format, 4);
    if (rowBytes) std::memcpy(blob.data() + 16, rows, rowBytes);
    return blob;
}

// Fills the bound target with stage 0's texture sampled at its centre.
void DrawSampled() {
    GLuint program = glCreateProgram();
    // No vertex buffer is needed, since the corners come from gl_VertexID: (-1, -1), (3, -1) and
    // (-1, 3). This one triangle covers the whole -1 to 1 square, so each pixel of the viewport is
    // filled.
    glAttachShader(program, Compile(GL_VERTEX_SHADER,
                                    "#version 330 core\n"
                                    "void main() { vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, "
                                    "gl_VertexID == 2 ? 3.0 : -1.0); gl_Position = vec4(p, 0.5, 1.0); }\n"));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER,
                                    "#version 330 core\nuniform sampler2D s;\nout vec4 c;\n"
                                    "void main() { c = texture(s, vec2(0.5, 0.5)); }\n"));
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "s"), 0);
    // A scissor box, blending or a depth test left over from earlier drawing could hide or alter
    // the sampled colour.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, kW, kH);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The scissor test is switched on again after each raw GL draw or clear in these tests, so
    // later drawing finds it enabled.
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(0);
    glDeleteProgram(program);
}

}  // namespace

// The sizes go up to the next power of two, 100 to 128 and 60 to 64, so the image covers 100 / 128
// = 0.78125 of the width and 60 / 64 = 0.9375 of the height. Those fractions are what
// GR_Texture_GetWidth and GR_Texture_GetHeight answer, while the entry keeps the unpadded 100.
TEST_F(Textures, PixelTexturesArePaddedWithTheirLastColumnAndRowRepeated) {
    constexpr int w = 100, h = 60;
    std::vector<uint32_t> pixels(w * h);
    // Each texel holds its own position, x in red and y in green, so a shifted or swapped copy
    // shows up. Texel (37, 21) is 0xFF001525.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    int32_t id = GR_Texture_CreateFromRGBA(w, h, reinterpret_cast<const uint8_t*>(pixels.data()), w * h * 4);
    ASSERT_EQ(id, 0);
    D3DTexture* t = GR_Texture_GetHandle(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 128);
    EXPECT_EQ(t->height, 64);
    EXPECT_EQ(t->textureId, id);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(id), 0.78125f);
    EXPECT_FLOAT_EQ(GR_Texture_GetHeight(id), 0.9375f);
    EXPECT_EQ(GR_Texture_Get(id)->width, 100);

    int lw = 0, lh = 0;
    std::vector<uint32_t> gpu = ReadLevel(t, 0, &lw, &lh);
    ASSERT_EQ(lw, 128);
    ASSERT_EQ(lh, 64);
    auto at = [&](int x, int y) { return gpu[size_t(y * 128 + x)]; };
    EXPECT_EQ(at(37, 21), pixels[21 * w + 37]);
    // Column 100 and row 60 are the first beyond the image. Repeating the edge there keeps a
    // linear filter at the border from mixing in the zero padding. The corner (100, 60) takes the
    // image's last texel, (99, 59).
    for (int y : {0, 30, 59}) EXPECT_EQ(at(100, y), at(99, y)) << y;
    for (int x : {0, 50, 99}) EXPECT_EQ(at(x, 60), at(x, 59)) << x;
    EXPECT_EQ(at(100, 60), at(99, 59));
    // Everything else of the padding is zero, never left-over memory.
    for (int y : {0, 30, 60, 61, 63}) EXPECT_EQ(at(101, y), 0u) << y;
    for (int x : {0, 101, 127}) EXPECT_EQ(at(x, 61), 0u) << x;
    EXPECT_EQ(std::memcmp(gpu.data(), t->cpu, gpu.size() * 4), 0);  // the CPU copy is what went up
}

// Ids 0 to 4 are handed out, then 3 and 1 are freed. The next two textures fill the gaps as 1 and
// 3, and with no gap left the third gets the new id 5, which makes the count 6.
TEST_F(Textures, FreedIdsAreReusedLowestFirstAndInvalidIdsAnswerTheirDefaults) {
    const uint8_t px[4] = {1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(GR_Texture_CreateFromRGBA(1, 1, px, 4), i);
    GR_Texture_Free(3);
    GR_Texture_Free(1);
    EXPECT_FALSE(GR_Texture_Exists(3));
    EXPECT_EQ(GR_Texture_CreateFromRGBA(1, 1, px, 4), 1);
    EXPECT_EQ(GR_Texture_CreateFromRGBA(1, 1, px, 4), 3);
    EXPECT_EQ(GR_Texture_CreateFromRGBA(1, 1, px, 4), 5);
    EXPECT_EQ(GR_Texture_Count(), 6);
    // These are the cases below the table, exactly one past its last id 5, and far beyond it. The
    // size answer 1.0 is the same as for an unpadded texture.
    for (int32_t bad : {-1, 6, 1000}) {
        EXPECT_FALSE(GR_Texture_Exists(bad));
        EXPECT_EQ(GR_Texture_Get(bad), nullptr);
        EXPECT_EQ(GR_Texture_GetHandle(bad), nullptr);
        EXPECT_EQ(GR_Texture_GetWidth(bad), 1.0f);
        EXPECT_EQ(GR_Texture_GetHeight(bad), 1.0f);
        GR_Texture_Free(bad);  // ignored
    }
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
}

TEST_F(Textures, ARawFormatOneBlobGivesASixteenBitOpaqueTexture) {
    // Each channel is either empty or full, so widening 5 or 6 bits to 8 gives exactly 0 or 255.
    // The format has no alpha bits, which is why even texel 0x0000 must come back as opaque black,
    // 0xFF000000.
    const uint16_t texels[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF800};
    std::vector<uint8_t> blob = RawBlob(3, 2, 1, texels, sizeof texels);
    // Handed over: the texture owns the buffer and frees it with itself.
    auto* owned = static_cast<uint8_t*>(MemAlloc(blob.size(), __FILE__, __LINE__, false));
    std::memcpy(owned, blob.data(), blob.size());
    int32_t id = GR_Texture_CreateFromData(owned, uint32_t(blob.size()));
    ASSERT_GE(id, 0);
    D3DTexture* t = GR_Texture_GetHandle(id);
    EXPECT_EQ(t->format, kTexFormat565);
    EXPECT_EQ(GR_Texture_Get(id)->width, 3);
    EXPECT_EQ(GR_Texture_Get(id)->height, 2);
    // The reciprocal is of the image's own width, 3. The blob's texture is not padded to 4, so the
    // whole texture is used.
    EXPECT_FLOAT_EQ(GR_Texture_Get(id)->recipWidth, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(id), 1.0f);  // unpadded: the whole texture
    EXPECT_FLOAT_EQ(GR_Texture_GetHeight(id), 1.0f);
    std::vector<uint32_t> gpu = ReadLevel(t, 0);
    ASSERT_EQ(gpu.size(), 6u);
    EXPECT_EQ(gpu[0], 0xFF0000FFu);  // (255, 0, 0, 255)
    EXPECT_EQ(gpu[1], 0xFF00FF00u);
    EXPECT_EQ(gpu[2], 0xFFFF0000u);
    EXPECT_EQ(gpu[3], 0xFFFFFFFFu);
    EXPECT_EQ(gpu[4], 0xFF000000u);
    GR_Texture_Free(id);
}

TEST_F(Textures, BlobsOfOtherKindsGiveNoTextureAndAnUnreadablePngIsOneByOne) {
    // These eight bytes are just the PNG signature: enough to be recognised as a PNG, with nothing
    // behind it to decode. The result is a 1 x 1 texture and a console message rather than null.
    const uint8_t shortPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromData(shortPng, sizeof shortPng, &info, 0, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 1);
    EXPECT_TRUE(console.Has("an error occured"));
    t->blob = nullptr;  // the stack bytes are not the record's to free
    GR_D3D_FreeTexture(t);
    std::vector<uint8_t> raw = RawBlob(3, 2, 0, nullptr, 0);
    EXPECT_EQ(GR_D3D_CreateTextureFromData("GIF89a", 6, &info, 0, 1), nullptr);
    // Twelve bytes end before the format field of the 16-byte header.
    EXPECT_EQ(GR_D3D_CreateTextureFromData(raw.data(), 12, &info, 0, 1), nullptr);  // cut header
    EXPECT_EQ(GR_D3D_CreateTextureFromData(nullptr, 0, &info, 0, 1), nullptr);
    EXPECT_EQ(GR_Texture_CreateFromTXTR(reinterpret_cast<const uint8_t*>("GIF89a"), 6, 0, 0), -1);
    // A length other than w x h x 4 is a blob, copied and owned: a RAW one of 2 x 1 works.
    const uint32_t two[2] = {0xFF0000FFu, 0xFF00FF00u};
    raw = RawBlob(2, 1, 0, two, sizeof two);
    // The blob is 16 + 8 = 24 bytes, while 2 x 1 pixels would be 8, so the length alone tells the
    // function to treat the data as a blob.
    int32_t id = GR_Texture_CreateFromRGBA(2, 1, raw.data(), uint32_t(raw.size()));
    ASSERT_GE(id, 0);
    // The record must hold its own copy, because the vector keeps ownership of its bytes.
    EXPECT_NE(GR_Texture_GetHandle(id)->blob, raw.data());
    EXPECT_EQ(ReadLevel(GR_Texture_GetHandle(id), 0)[1], 0xFF00FF00u);
}

TEST_F(Textures, BuiltInImagesTakeTheirSizeFromTheBlobAndKeepItInPlace) {
    EmbeddedImages_SetTable(g_EmbeddedImageTable);
    struct Case {
        int index, width, height;
    };
    // 17 is the last valid index, as 18 gives null below.
    for (const Case& c : {Case{15, 256, 128}, Case{0, 64, 64}, Case{17, 480, 270}}) {
        SCOPED_TRACE(c.index);
        D3DTexture* t = EmbeddedImages_CreateTexture(c.index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, c.width);
        EXPECT_EQ(t->height, c.height);
        uint32_t size = 0;
        // The pointers are equal, so the record refers to the table's bytes directly instead of
        // copying them.
        EXPECT_EQ(t->blob, EmbeddedImages_GetData(c.index, &size));
        EXPECT_EQ(t->blobSize, size);
        EXPECT_EQ(t->cpu, nullptr);
        EXPECT_EQ(t->gpu, nullptr);  // nothing decoded before first use
        GR_D3D_EnsureTexture(t, true, 0);
        EXPECT_NE(t->gpu, nullptr);
        GR_D3D_FreeTexture(t);  // must leave the table's bytes alone
    }
    EXPECT_EQ(EmbeddedImages_CreateTexture(18), nullptr);
    EXPECT_EQ(EmbeddedImages_CreateTexture(-1), nullptr);
}

TEST_F(Textures, MipChainsFollowTheModeAndTheLimit) {
    std::vector<uint32_t> pixels(256 * 256, 0xFF336699u);
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(pixels.data(), 256, 256, &info);
    GR_D3D_EnsureTexture(t, true, 1);
    // Halving 256 down to 1 gives nine levels, numbered 0 to 8. The texture has one colour
    // throughout, so averaging must leave even the last level unchanged.
    EXPECT_EQ(t->gpu->mipLevels, 9);
    EXPECT_EQ(MaxLevel(t), 8);
    EXPECT_EQ(ReadLevel(t, 8)[0], 0xFF336699u);
    GR_D3D_EnsureTexture(t, true, 0);  // no mips wanted now: made again with one level
    EXPECT_EQ(t->gpu->mipLevels, 1);
    EXPECT_EQ(MaxLevel(t), 0);
    // The limit is the highest level number, not a count: 2 allows levels 0, 1 and 2, hence three
    // levels.
    t->mipLimit = 2;
    GR_D3D_EnsureTexture(t, true, 1);
    EXPECT_EQ(t->gpu->mipLevels, 3);
    GR_D3D_EnsureTexture(t, true, 2);  // mode 2 follows the record's wish, which is none
    EXPECT_EQ(t->gpu->mipLevels, 1);
    GR_D3D_FreeTexture(t);

    // A 4 x 1 texture: level 1 holds two texels, each the mean of its pair.
    const uint32_t row[4] = {0x00000000u, 0x281E140Au, 0x64646464u, 0xFF3200C8u};
    t = GR_D3D_CreateTextureFromPixels(row, 4, 1, &info);
    GR_D3D_EnsureTexture(t, true, 1);
    int w = 0, h = 0;
    std::vector<uint32_t> level1 = ReadLevel(t, 1, &w, &h);
    ASSERT_EQ(w, 2);
    // A side that is already 1 stays 1 instead of halving to 0.
    ASSERT_EQ(h, 1);
    EXPECT_EQ(level1[0], 0x140F0A05u);
    EXPECT_EQ(level1[1], 0xB14B3296u);
    GR_D3D_FreeTexture(t);
}

TEST_F(Textures, ASingleLevelTextureSampledWithAMipFilterReadsItsColour) {
    const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(red, 2, 2, &info);
    GR_D3D_EnsureTexture(t, true, 0);
    GR_D3D_SetTexture(0, t);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), t);
    // A trilinear filter on a texture without mips: incomplete (black) unless the level count is bounded.
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    // A bound sampler object overrides the texture's own filter settings, so this filter applies
    // whatever the texture was created with.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glBindSampler(0, sampler);
    GR_D3D_SetScreenRenderTarget();
    DrawSampled();
    // The sampler would go on overriding stage 0 for later draws, so it is unbound before it is
    // deleted.
    glBindSampler(0, 0);
    glDeleteSamplers(1, &sampler);
    EXPECT_EQ(ScreenPixel(kW / 2, kH / 2), 0xFF0000FFu);
    GR_D3D_FreeTexture(t);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), nullptr);  // freeing unbinds it
}

TEST_F(Textures, RenderTargetsAreDrawnIntoAndReadBackRowsTopFirst) {
    int32_t id = GR_Texture_CreateRenderTarget(20, 10, true, false, 4);
    ASSERT_GE(id, 0);
    D3DTexture* t = GR_Texture_GetHandle(id);
    EXPECT_EQ(t->width, 20);  // exact size
    // A render target is drawn on the GPU, so there is no CPU copy it could be rebuilt from.
    EXPECT_EQ(t->cpu, nullptr);
    EXPECT_TRUE(t->flags & kTexDepthBuffer);  // surface depth buffers are on at start
    // The push opens a new level, so the targets set on it are dropped by the pop and the previous
    // ones return.
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, t));
    EXPECT_EQ(GR_D3D_GetRenderTarget(4), t);  // slot 0 is the depth target too
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL row 0 is the first row read back. Rows 0 to 2 become red, so index 2 * 20 + 19 is the
    // last red texel and 3 * 20 the first blue one.
    glScissor(0, 0, 20, 3);  // the top three rows
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(GR_D3D_PopRenderTargets());
    std::vector<uint32_t> gpu = ReadLevel(t, 0);
    EXPECT_EQ(gpu[0], 0xFF0000FFu);
    EXPECT_EQ(gpu[2 * 20 + 19], 0xFF0000FFu);
    EXPECT_EQ(gpu[3 * 20], 0xFFFF0000u);
    // Slot 4 can be queried for the depth target, but it cannot be set directly.
    EXPECT_FALSE(GR_D3D_SetRenderTarget(4, t));
    // Without the target flag: an empty padded texture with a zeroed CPU copy.
    id = GR_Texture_CreateRenderTarget(20, 10, false, false, 4);
    t = GR_Texture_GetHandle(id);
    // Here 20 x 10 is padded to 32 x 16, so the last word of the CPU copy is 32 * 16 - 1 = 511.
    EXPECT_EQ(t->width, 32);
    ASSERT_NE(t->cpu, nullptr);
    EXPECT_EQ(t->cpu[32 * 16 - 1], 0u);
}

TEST_F(Textures, MultisampledTargetsResolveByBlit) {
    // The support value is a bit mask in which bit 4 stands for four samples.
    if (!(GR_D3D_GetMultisampleSupport() & 4)) GTEST_SKIP() << "no 4x multisampling";
    GR_D3D_SetAntialias(4);
    D3DTexture* t = GR_D3D_CreateTexture(8, 8, 0, kTexCreateRenderTarget | kTexCreateDepth, kTexFormatRGBA);
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, t));
    ASSERT_NE(t->gpu, nullptr);
    EXPECT_TRUE(t->gpu->state & kGpuMultisampled);
    EXPECT_TRUE(t->gpu->state & kGpuNeedsResolve);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The clear only reached the multisampled storage. ReadLevel reads the plain texture, so the
    // needs-resolve flag must be gone once it has run.
    GR_D3D_PopRenderTargets();
    std::vector<uint32_t> gpu = ReadLevel(t, 0);  // made current with resolve
    EXPECT_FALSE(t->gpu->state & kGpuNeedsResolve);
    EXPECT_EQ(gpu[0], 0xFF00FF00u);
    EXPECT_EQ(gpu[63], 0xFF00FF00u);
    GR_D3D_FreeTexture(t);

    // A multisampled screen target: every read resolves what was drawn since the last one.
    GR_D3D_RecreateScreenTarget();
    ASSERT_TRUE(GR_D3D_ScreenTarget()->gpu->state & kGpuMultisampled);
    GR_D3D_SetScreenRenderTarget();
    // Two different colours are needed: if only the first read resolved, the second would still
    // find blue.
    for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(float(colour & 0xFF) / 255.0f, 0, float(colour >> 16 & 0xFF) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        EXPECT_EQ(ScreenPixel(3, 3), colour);
    }
}

TEST_F(Textures, TheTargetStackHasNineLevels) {
    // The stack starts at level 0 and eight pushes reach level 8, which makes nine levels. A ninth
    // push returns false and leaves the level alone.
    for (int i = 1; i <= 8; ++i) ASSERT_TRUE(GR_D3D_PushRenderTargets()) << i;
    EXPECT_FALSE(GR_D3D_PushRenderTargets());
    EXPECT_EQ(GR_D3D_GetRenderTargetLevel(), 8);
    // Popping at level 0 still reports success, so ten pops from level 8 are harmless. This
    // differs from the surface stack, which raises an error when it is empty.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(GR_D3D_PopRenderTargets());
    EXPECT_EQ(GR_D3D_GetRenderTargetLevel(), 0);  // never below 0
}

TEST_F(Textures, ATargetOfAnyLevelUpToTheCurrentCannotBeFreed) {
    D3DTexture* t = GR_D3D_CreateTexture(4, 4, 0, kTexCreateRenderTarget, kTexFormatRGBA);
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, t));  // colour target 0 of level 2
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    D3DTexture* other = GR_D3D_CreateTexture(4, 4, 0, kTexCreateRenderTarget, kTexFormatRGBA);
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, other));  // level 3 draws elsewhere
    // Level 3 draws to the other texture, but two pops would make t the current target again. The
    // check therefore has to look at the levels below the current one too.
    EXPECT_THROW(GR_D3D_FreeTexture(t), KQTXLException);
    EXPECT_NE(t->gpu, nullptr);  // the record survives
    GR_D3D_PopRenderTargets();
    GR_D3D_PopRenderTargets();
    EXPECT_EQ(GR_D3D_GetRenderTargetLevel(), 1);
    // At level 1 the texture is no longer a target of the current level or a lower one, so the
    // same call now succeeds.
    EXPECT_TRUE(GR_D3D_FreeTexture(t));
    GR_D3D_PopRenderTargets();
    EXPECT_TRUE(GR_D3D_FreeTexture(other));
}

// The second texture sits in slot 1 and is refused as a surface. The first sits in slot 0, which
// also makes it the depth target, and it gets the depth buffer message. After both refusals the
// stage has no texture.
TEST_F(Textures, BindingACurrentTargetIsRefusedWithTheSurfaceMessage) {
    D3DTexture* colour = GR_D3D_CreateTexture(4, 4, 0, kTexCreateRenderTarget, kTexFormatRGBA);
    D3DTexture* second = GR_D3D_CreateTexture(4, 4, 0, kTexCreateRenderTarget, kTexFormatRGBA);
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, colour));
    ASSERT_TRUE(GR_D3D_SetRenderTarget(1, second));
    GR_D3D_SetTexture(0, second);
    EXPECT_TRUE(console.Has("Trying to set texture that is also bound as surface - bailing...\n"));
    GR_D3D_SetTexture(0, colour);
    EXPECT_TRUE(console.Has("Trying to set texture that is also bound as depth buffer - bailing...\n"));
    EXPECT_EQ(GR_D3D_GetStageTexture(0), nullptr);
    GR_D3D_PopRenderTargets();
    GR_D3D_SetTexture(0, second);  // at level 0 nothing is refused
    EXPECT_EQ(GR_D3D_GetStageTexture(0), second);
    GR_D3D_FreeTexture(colour);
    GR_D3D_FreeTexture(second);
}

TEST_F(Textures, ATooLargeTextureIsReportedOnceAndDrawsWhite) {
    // The header claims one texel more than the device's limit and no rows follow. Creating the
    // record succeeds because the size is not checked until the texture is first bound.
    std::vector<uint8_t> blob = RawBlob(uint32_t(GR_D3D_GetMaxTextureSize()) + 1, 1, 0, nullptr, 0);
    D3DTexture* t = GR_D3D_CreateTextureFromData(blob.data(), uint32_t(blob.size()), nullptr, 0, 1);
    ASSERT_NE(t, nullptr);
    // In headless mode the message goes to stderr, where it can be captured, instead of opening a
    // box that waits for someone.
    MessageBox_SetHeadless(true);
    testing::internal::CaptureStderr();
    GR_D3D_SetTexture(0, t);
    // The second bind is refused as well but must stay silent, otherwise a texture drawn each
    // frame would report each time.
    GR_D3D_SetTexture(0, t);
    std::string said = testing::internal::GetCapturedStderr();
    MessageBox_SetHeadless(false);
    EXPECT_EQ(t->gpu, nullptr);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), nullptr);  // the stage has the white texture
    size_t first = said.find("this is bigger than the maximum allowable dimension");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("this is bigger", first + 1), std::string::npos);
    // The bytes belong to the vector, so the record has to let go of them before it is freed.
    t->blob = nullptr;
    GR_D3D_FreeTexture(t);
}

TEST_F(Textures, ContextLossMakesCopiesStaleAndFlushAllKeepsTheKeepers) {
    const uint32_t px = 0xFF123456u;
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(&px, 1, 1, &info);
    GR_D3D_EnsureTexture(t, true, 0);
    ASSERT_NE(t->gpu, nullptr);
    // Dropping the GPU copy loses nothing here, since the record can upload its CPU copy again.
    // The screen target has to keep its copy.
    GR_Texture_FlushAll(false);
    EXPECT_EQ(t->gpu, nullptr);
    EXPECT_NE(GR_D3D_ScreenTarget()->gpu, nullptr);  // kept
    GR_D3D_HandleDeviceLost();
    ASSERT_TRUE(GR_D3D_HasDevice());
    // ReadLevel calls GR_D3D_EnsureTexture, and that is what makes the copy again after the loss.
    EXPECT_EQ(ReadLevel(t, 0)[0], 0xFF123456u);  // made again from the CPU copy
    GR_D3D_FreeTexture(t);
}

TEST_F(Textures, FlushAllLeavesRenderTargetsAndStagesForgetTheCopiesItDrops) {
    const uint32_t px = 0xFF00FF00u;
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(&px, 1, 1, &info);
    GR_D3D_SetTexture(0, t);
    ASSERT_NE(t->gpu, nullptr);
    D3DTexture* target = GR_D3D_CreateTexture(4, 4, 0, kTexCreateRenderTarget, kTexFormatRGBA);
    // Nothing has bound this target, so its GPU copy is made explicitly. Without it the check
    // after the flush would prove nothing.
    GR_D3D_EnsureTexture(target, false, -1);
    ASSERT_NE(target->gpu, nullptr);
    GR_Texture_FlushAll(false);
    EXPECT_EQ(t->gpu, nullptr);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), nullptr) << "the stage does not hold on to the dropped copy";
    EXPECT_NE(target->gpu, nullptr) << "a render target's pixels are only on the GPU";
    // Binding the record again uploads it afresh, with no separate call to ensure it.
    GR_D3D_SetTexture(0, t);
    ASSERT_NE(t->gpu, nullptr);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), t);
    EXPECT_EQ(ReadLevel(t, 0)[0], 0xFF00FF00u);
    GR_D3D_SetTexture(0, nullptr);
    GR_D3D_FreeTexture(target);
    GR_D3D_FreeTexture(t);
}

// ---- texture groups and embedded images ----

namespace {

// A data-file image built by hand: offsets are absolute.
struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);  // offset 0 is "none"
    // Appends a word in the machine's byte order and returns its offset. Offsets are used because
    // the vector may move its storage as it grows, which would leave pointers dangling.
    uint32_t U32(uint32_t v) {
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
        return at;
    }
    // The terminating zero is stored and nothing is padded to four bytes. After "level_one" and
    // "ui" the next word starts at 8 + 10 + 3 = 21.
    uint32_t Text(const char* s) {
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    // The count comes first and the returned offset points at it, with the items directly behind.
    uint32_t List(std::initializer_list<uint32_t> items) {
        uint32_t at = U32(uint32_t(items.size()));
        for (uint32_t v : items) U32(v);
        return at;
    }
    // Overwrites a word in place and never grows the image, so the offset must be one that U32
    // returned.
    void Patch(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
};

}  // namespace

TEST(TextureGroups, ChunkPagesAreRemappedAndAppendedOnesKept) {
    Image im;
    uint32_t nameA = im.Text("level_one"), nameB = im.Text("ui");
    uint32_t pages = im.List({0, 2, 9}), sprites = im.List({3}), skeletons = im.List({7, 8});
    // A group record is its name followed by five list offsets, where 0 stands for a list that is
    // not there.
    uint32_t recA = im.U32(nameA);
    for (uint32_t v : {pages, sprites, skeletons, 0u, 0u}) im.U32(v);
    uint32_t uiPages = im.List({1});
    uint32_t recB = im.U32(nameB);
    for (uint32_t v : {uiPages, 0u, 0u, 0u, 0u}) im.U32(v);
    // The chunk body is written last, so its size runs to the end of the image: version, count and
    // two record offsets, 16 bytes.
    uint32_t body = im.U32(1);
    im.U32(2);
    im.U32(recA);
    im.U32(recB);
    uint32_t bodySize = uint32_t(im.bytes.size()) - body;

    ASSERT_TRUE(TGIN_Load(im.bytes.data() + body, bodySize, im.bytes.data(), im.bytes.size()));
    // What the skeletal layer adds after the chunk's pages (its sprites' atlas pages).
    const int32_t added[3] = {700, 701, 702};
    ASSERT_TRUE(TextureGroup_AppendTextures(TextureGroup_Find("level_one"), added, 3));
    EXPECT_TRUE(TextureGroup_AppendTextures(TextureGroup_Find("ui"), added, 0));
    const int32_t ids[3] = {40, 41, 42};
    // The file's page numbers are indices into ids: 0 becomes 40 and 2 becomes 42. The 9 and the
    // appended 700 to 702 lie beyond the three ids and stay. Group "ui" turns from page 1 into 41,
    // which the lookup by texture relies on.
    TGIN_RemapTextures(ids, 3);
    TextureGroup* a = TextureGroup_Find("level_one");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->textureCount, 6);
    const int32_t want[6] = {40, 42, 9, 700, 701, 702};  // 9 is past the chunk's textures: kept
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a->textures[i], want[i]) << i;
    EXPECT_EQ(a->spriteCount, 1);
    EXPECT_EQ(a->sprites[0], 3);
    EXPECT_EQ(a->skeletonCount, 2);
    EXPECT_EQ(TextureGroup_Find("level"), nullptr);  // exact names only
    EXPECT_EQ(TextureGroup_Find(nullptr), nullptr);
    EXPECT_EQ(TextureGroup_FindByTexture(41), TextureGroup_Find("ui"));
    EXPECT_EQ(TextureGroup_FindByTexture(701), a);
    EXPECT_EQ(TextureGroup_FindByTexture(5), nullptr);

    im.Patch(body, 2);  // a newer version: no groups, the load carries on
    // A rejected load also drops the groups of the previous one, so the count falls from 2 to 0.
    EXPECT_FALSE(TGIN_Load(im.bytes.data() + body, bodySize, im.bytes.data(), im.bytes.size()));
    EXPECT_EQ(TextureGroup_Count(), 0);
    TGIN_Free();
}

TEST(EmbeddedImages, FoundByExactNameOrBySubstringInChunkOrder) {
    Image im;
    uint32_t smoke = im.Text("pt_shape_smoke"), cloud = im.Text("pt_shape_cloud"),
             snow = im.Text("pt_shape_snow");
    uint32_t page = im.U32(0x1234);
    // The body is a version, a count and one pair of offsets, name and page, for each image.
    uint32_t body = im.U32(1);
    im.U32(3);
    for (uint32_t n : {smoke, cloud, snow}) {
        im.U32(n);
        im.U32(page);
    }
    uint32_t bodySize = uint32_t(im.bytes.size()) - body;
    ASSERT_TRUE(EMBI_Load(im.bytes.data() + body, bodySize, im.bytes.data(), im.bytes.size()));
    EXPECT_EQ(EMBI_Count(), 3);
    const EmbeddedImage* e = EMBI_Find("pt_shape_cloud", false);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "pt_shape_cloud");
    // The page points straight into the loaded data, so the image's bytes have to outlive the
    // table.
    EXPECT_EQ(e->page, im.bytes.data() + page);
    EXPECT_EQ(EMBI_Find("cloud", false), nullptr);
    EXPECT_STREQ(EMBI_Find("cloud", true)->name, "pt_shape_cloud");
    // "s" occurs in all three names, so only the chunk order decides.
    EXPECT_STREQ(EMBI_Find("s", true)->name, "pt_shape_smoke");  // the earlier of several
    EXPECT_EQ(EMBI_Find(nullptr, true), nullptr);
    EXPECT_EQ(EMBI_Find("rain", true), nullptr);
    // Version 1 is accepted above, and its neighbours on both sides are refused and leave the
    // table empty.
    for (uint32_t version : {0u, 2u}) {
        im.Patch(body, version);
        EXPECT_FALSE(EMBI_Load(im.bytes.data() + body, bodySize, im.bytes.data(), im.bytes.size()));
        EXPECT_EQ(EMBI_Count(), 0);
    }
}
