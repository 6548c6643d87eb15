// The batcher, the pipeline states and the built-in programs on a real OpenGL context (SDL's
// offscreen driver; Mesa's llvmpipe reads back exactly). Vertices are given in clip space with
// every matrix the identity, so a position is where it lands: y = +1 is the top row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "HeadlessDevice.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "support/LineConsole.h"

namespace {

constexpr int kW = 32;
constexpr int kH = 32;

struct V16 {
    float x, y, z;
    uint32_t colour;
};

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(kW, kH));
        RenderStateManager::Initialise();
        GR_D3D_BeginScene();
        GR_D3D_SetViewport(0, 0, kW, kH);
        Matrix identity;
        Matrix_SetIdentity(identity);
        GR_D3D_SetMatrices(&identity, &identity, &identity);
        Set(RS_ZTESTENABLE, 0);
        Set(RS_ZWRITEENABLE, 0);
        Set(RS_CULLMODE, 0);
        Set(RS_BLENDENABLE, 0);
        Set(RS_ALPHATESTENABLE, 0);
        Set(RS_FOGENABLE, 0);
        Set(RS_LIGHTINGENABLE, 0);
        Set(RS_COLORWRITEENABLE, 15);
        Set(RS_FILLMODE, 3);
        GR_D3D_FlushBatch();
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    }
    void TearDown() override {
        GR_D3D_FlushBatch();
        GR_D3D_EndScene();
        GR_D3D_Shutdown();
    }
    static void Set(int index, int32_t value) { RenderStateManager::SetRenderState(index, value); }

    // A quad of two triangles covering [x0, x1] x [y0, y1] in clip space, clockwise on screen.
    static void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f) {
        auto* v = static_cast<V16*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 16, 6));
        ASSERT_NE(v, nullptr);
        const V16 tl{x0, y1, z, colour}, tr{x1, y1, z, colour}, bl{x0, y0, z, colour}, br{x1, y0, z, colour};
        v[0] = tl, v[1] = tr, v[2] = bl, v[3] = tr, v[4] = br, v[5] = bl;
    }
    // The pixel at column x, row y counted from the top.
    static Rgba Pixel(int x, int y) {
        GR_D3D_FlushBatch();
        uint8_t* p = GR_D3D_ReadScreen(0, 0, x, y, 1, 1);
        EXPECT_NE(p, nullptr);
        if (!p) return {};
        Rgba c{p[0], p[1], p[2], p[3]};
        MemFree(p);
        return c;
    }
    int32_t DrawCallsOf(void (*draw)()) {
        GR_D3D_FlushBatch();
        int32_t before = g_GR_DrawCalls;
        draw();
        GR_D3D_FlushBatch();
        return g_GR_DrawCalls - before;
    }
    LineConsole console{&g_DebugConsole};
};

TEST_F(Batch, CompatibleRequestsShareOneDrawCallAndChangesSplitThem) {
    struct Case {
        const char* what;
        void (*draw)();
        int32_t calls;
    };
    const Case cases[] = {
        {"same texture, no state change", [] { Quad(-1, -1, 0, 0, ~0u); Quad(0, 0, 1, 1, ~0u); }, 1},
        {"blendenable between", [] { Quad(-1, -1, 0, 0, ~0u); Set(RS_BLENDENABLE, 1); Quad(0, 0, 1, 1, ~0u); }, 2},
        {"a state set and set back", [] { Quad(-1, -1, 0, 0, ~0u); Set(RS_FOGENABLE, 1); Set(RS_FOGENABLE, 0); Quad(0, 0, 1, 1, ~0u); }, 1},
        {"another texture", [] {
             Quad(-1, -1, 0, 0, ~0u);
             const uint32_t texel = 0xFFFFFFFFu;
             D3DTexture* other = GR_D3D_CreateTextureFromPixels(&texel, 1, 1, nullptr);
             auto* v = static_cast<V16*>(GR_D3D_AllocVertices(kPrimTriangleList, other, 16, 3));
             std::memset(v, 0, 3 * sizeof(V16));
             GR_D3D_FreeTexture(other);  // flushes the batch first
         }, 2},
        {"strips never continue", [] {
             for (int i = 0; i < 2; ++i) std::memset(GR_D3D_AllocVertices(kPrimTriangleStrip, nullptr, 16, 4), 0, 4 * sizeof(V16));
         }, 2},
    };
    for (const Case& c : cases) {
        Set(RS_BLENDENABLE, 0);
        EXPECT_EQ(DrawCallsOf(c.draw), c.calls) << c.what;
    }
}

TEST_F(Batch, AFanIsDrawnAsATriangleListAndAShortFanDrawsNothing) {
    // The fan (0,1,2), (0,2,3), (0,3,4) around the centre covers the top half.
    const V16 fan[5] = {{0, 0, 0.5f, 0xFF0000FFu}, {-1, 0, 0.5f, 0xFF0000FFu}, {-1, 1, 0.5f, 0xFF0000FFu},
                        {1, 1, 0.5f, 0xFF0000FFu}, {1, 0, 0.5f, 0xFF0000FFu}};
    GR_D3D_FlushBatch();
    int32_t before = g_GR_DrawCalls;
    std::memcpy(GR_D3D_AllocVertices(kPrimTriangleFan, nullptr, 16, 5), fan, sizeof fan);
    GR_D3D_FlushBatch();
    EXPECT_EQ(g_GR_DrawCalls - before, 1);
    GRRingBufferView ring = GR_D3D_RingBuffer(GR_D3D_RingCurrent());
    // The first upload of a new device: nine list vertices from the buffer's start.
    int32_t usedAfterFan = ring.used;
    EXPECT_EQ(usedAfterFan, 9 * 16);
    EXPECT_EQ(Pixel(kW / 2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(2, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(kW / 2, kH - 3), (Rgba{0, 0, 0, 255}));

    for (int n : {1, 2}) {
        before = g_GR_DrawCalls;
        int32_t used = GR_D3D_RingBuffer(GR_D3D_RingCurrent()).used;
        std::memcpy(GR_D3D_AllocVertices(kPrimTriangleFan, nullptr, 16, n), fan, size_t(n) * sizeof(V16));
        GR_D3D_FlushBatch();
        EXPECT_EQ(g_GR_DrawCalls, before) << n;
        EXPECT_EQ(GR_D3D_RingBuffer(GR_D3D_RingCurrent()).used, used) << n;
    }
}

TEST_F(Batch, ABigBatchGetsABufferOfItsSizeAndABufferUsedThisFrameIsNeverReused) {
    const int32_t minimum = GR_D3D_GetVertexBufferSize();
    ASSERT_EQ(minimum, 0x90000);
    auto points = [](int n) { std::memset(GR_D3D_AllocVertices(kPrimPointList, nullptr, 16, n), 0, size_t(n) * 16); GR_D3D_FlushBatch(); };
    GR_D3D_EndBatchFrame();
    const int32_t start = GR_D3D_RingCount();
    // Larger than the minimum: a buffer of exactly its size.
    points(minimum / 16 + 7);
    ASSERT_EQ(GR_D3D_RingCount(), start + 1);
    EXPECT_EQ(GR_D3D_RingBuffer(start).size, (minimum / 16 + 7) * 16);
    EXPECT_EQ(GR_D3D_RingBuffer(start).used, (minimum / 16 + 7) * 16);
    // The big buffer is full and used this frame: a small batch gets a new minimum-sized one.
    points(100);
    ASSERT_EQ(GR_D3D_RingCount(), start + 2);
    EXPECT_EQ(GR_D3D_RingBuffer(start + 1).size, minimum);
    // Filling the current one: the big one would fit the rest but was used this frame.
    points(minimum / 16 - 50);
    ASSERT_EQ(GR_D3D_RingCount(), start + 3);
    EXPECT_EQ(GR_D3D_RingCurrent(), start + 2);
    // Next frame the search after the current buffer wraps to the first one big enough.
    GR_D3D_EndBatchFrame();
    points(minimum / 16);
    EXPECT_EQ(GR_D3D_RingCount(), start + 3);
    EXPECT_EQ(GR_D3D_RingBuffer(GR_D3D_RingCurrent()).used, minimum);
    EXPECT_EQ(GR_D3D_RingBuffer(GR_D3D_RingCurrent()).lastFrame, GR_D3D_BatchFrame());
}

TEST_F(Batch, AnUntexturedQuadDrawsItsVertexColour) {
    Quad(-1, -1, 1, 1, 0xFF00FF00u);
    EXPECT_EQ(Pixel(3, 3), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(kW - 1, kH - 1), (Rgba{0, 255, 0, 255}));
}

TEST_F(Batch, AlphaTestDiscardsAtOrBelowTheReference) {
    Set(RS_ALPHATESTENABLE, 1);
    Set(RS_ALPHATESTREF, 128);
    Quad(-1, -1, 0, 1, 0x800000FFu);  // left half, alpha 0x80: discarded
    Quad(0, -1, 1, 1, 0x810000FFu);   // right half, alpha 0x81: drawn
    EXPECT_EQ(Pixel(4, kH / 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(kW - 4, kH / 2), (Rgba{255, 0, 0, 0x81}));
}

// Draws with the alpha test off take a program without it: switched on and off between draws of
// one frame, the test applies to exactly the draws made while it is on.
TEST_F(Batch, TheAlphaTestAppliesToTheDrawsMadeWhileItIsOn) {
    Set(RS_ALPHATESTREF, 128);
    Quad(-1, -1, -0.5f, 1, 0x800000FFu);  // off: drawn
    Set(RS_ALPHATESTENABLE, 1);
    Quad(-0.5f, -1, 0.5f, 1, 0x800000FFu);  // on: discarded
    Set(RS_ALPHATESTENABLE, 0);
    Quad(0.5f, -1, 1, 1, 0x800000FFu);  // off again: drawn
    EXPECT_EQ(Pixel(2, kH / 2), (Rgba{255, 0, 0, 0x80}));
    EXPECT_EQ(Pixel(kW / 2, kH / 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(kW - 2, kH / 2), (Rgba{255, 0, 0, 0x80}));
}

TEST_F(Batch, LinearFogReachesTheFogColourAtItsEnd) {
    Set(RS_FOGENABLE, 1);
    Set(RS_FOGCOLOR, 0x0000FF);
    Set(RS_FOGSTART, RenderState_FloatBits(0.0f));
    Set(RS_FOGEND, RenderState_FloatBits(1.0f));
    // A view that moves everything 3 units away; the projection brings it back inside the depth range.
    Matrix identity, view, projection;
    Matrix_SetIdentity(identity);
    view = identity;
    view.m[14] = 3.0f;
    projection = identity;
    projection.m[10] = 0.1f;
    GR_D3D_SetMatrices(&identity, &view, &projection);
    Quad(-1, -1, 0, 1, 0xFF00FF00u, 0.0f);   // view z 3
    Quad(0, -1, 1, 1, 0xFF00FF00u, -2.5f);   // view z 0.5: half way
    EXPECT_EQ(Pixel(4, kH / 2), (Rgba{255, 0, 0, 255}));
    Rgba half = Pixel(kW - 4, kH / 2);
    EXPECT_NEAR(half.r, 128, 1);
    EXPECT_NEAR(half.g, 128, 1);
}

TEST_F(Batch, CullModeOneCullsClockwiseTrianglesAndTwoCounterClockwiseOnes) {
    struct Case {
        int32_t mode;
        bool clockwiseDrawn, counterDrawn;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}}) {
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        Set(RS_CULLMODE, c.mode);
        auto* v = static_cast<V16*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 16, 6));
        // Left: top-left, top-right, bottom-left is clockwise on screen; right: the reverse.
        v[0] = {-1, 1, 0.5f, 0xFFFFFFFFu}, v[1] = {-0.1f, 1, 0.5f, 0xFFFFFFFFu}, v[2] = {-1, -1, 0.5f, 0xFFFFFFFFu};
        v[3] = {0.1f, 1, 0.5f, 0xFFFFFFFFu}, v[4] = {0.1f, -1, 0.5f, 0xFFFFFFFFu}, v[5] = {1, 1, 0.5f, 0xFFFFFFFFu};
        EXPECT_EQ(Pixel(2, 2).r, c.clockwiseDrawn ? 255 : 0) << c.mode;
        EXPECT_EQ(Pixel(kW / 2 + 4, 2).r, c.counterDrawn ? 255 : 0) << c.mode;
    }
}

TEST_F(Batch, BlendCodesMapAsTheDeviceTakesThem) {
    struct Case {
        int32_t code, colour, alpha;
    };
    const Case cases[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 2},   {3, 3, 5},   {4, 4, 6},   {5, 5, 5},   {6, 6, 6},  {7, 7, 7},
                          {8, 8, 8},  {9, 9, 7},  {10, 10, 8}, {11, 11, 11}, {12, 1, 1}, {13, 1, 1}, {14, 14, 14}, {15, 15, 15},
                          {16, 1, 1}, {-1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GR_D3D_TranslateColourBlend(c.code), c.colour) << c.code;
        EXPECT_EQ(GR_D3D_TranslateAlphaBlend(c.code), c.alpha) << c.code;
    }
    // Drawn: source 12 (zero) and destination 2 (one) leave the target as it was; destination
    // alpha as the source alpha factor (9) takes the target's alpha.
    Quad(-1, -1, 1, 1, 0x40102030u);
    Set(RS_BLENDENABLE, 1);
    Set(RS_SRCBLEND, 12);
    Set(RS_DESTBLEND, 2);
    Set(RS_SRCBLENDALPHA, 12);
    Set(RS_DESTBLENDALPHA, 2);
    Quad(-1, -1, 0, 1, 0xFFFFFFFFu);
    Set(RS_SRCBLENDALPHA, 9);
    Set(RS_DESTBLENDALPHA, 13);
    Quad(0, -1, 1, 1, 0x80FFFFFFu);
    EXPECT_EQ(Pixel(4, kH / 2), (Rgba{0x30, 0x20, 0x10, 0x40}));
    EXPECT_EQ(Pixel(kW - 4, kH / 2), (Rgba{0x30, 0x20, 0x10, 0x20}));  // 0x80 x 0x40 / 255
}

TEST_F(Batch, StateChangesMarkOnlyTheGroupsThatDependOnThem) {
    GR_D3D_ApplyStates(true);
    ASSERT_EQ(GR_D3D_DirtyMask(), 0u);
    GR_D3D_SetRenderState(RS_FOGEND, RenderState_FloatBits(9.0f));
    EXPECT_EQ(GR_D3D_DirtyMask(), kDirtyVertexMaterial);
    GR_D3D_ApplyStates(true);
    GR_D3D_NoteStageTexture(5, false);
    GR_D3D_SetSamplerState(5, SS_MAGFILTER, 1);
    EXPECT_EQ(GR_D3D_DirtyMask(), 0u);  // no texture at stage 5: the sampler waits
    GR_D3D_NoteStageTexture(5, true);
    EXPECT_EQ(GR_D3D_DirtyMask(), kDirtySampler0 << 5);
    GR_D3D_ApplyStates(false);  // a game-shader draw keeps the built-in buffers to write
    GR_D3D_SetRenderState(RS_CULLMODE, 1);
    GR_D3D_ApplyStates(false);
    EXPECT_EQ(GR_D3D_DirtyMask(), 0u);
    GR_D3D_MarkDirty(kDirtyBuiltinBuffers);
    GR_D3D_ApplyStates(false);
    EXPECT_EQ(GR_D3D_DirtyMask(), kDirtyBuiltinBuffers);
}

TEST_F(Batch, AnUnknownFormatIsReportedAndDrawsNothing) {
    GR_D3D_FlushBatch();
    int32_t before = g_GR_DrawCalls;
    EXPECT_EQ(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 0x1000005, 3), nullptr);
    GR_D3D_FlushBatch();
    EXPECT_EQ(g_GR_DrawCalls, before);
    EXPECT_TRUE(console.Has("Invalid vertex format: 0x1000005\n"));
}

TEST_F(Batch, AFrozenBufferDrawsFromItsByteOffsetAsOneDrawCall) {
    // Two quads in one buffer; the second (green, right half) is drawn alone from its offset.
    std::vector<V16> v;
    auto quad = [&](float x0, float x1, uint32_t colour) {
        const V16 tl{x0, 1, 0.5f, colour}, tr{x1, 1, 0.5f, colour}, bl{x0, -1, 0.5f, colour}, br{x1, -1, 0.5f, colour};
        v.insert(v.end(), {tl, tr, bl, tr, br, bl});
    };
    quad(-1, 0, 0xFF0000FFu);
    quad(0, 1, 0xFF00FF00u);
    D3DVertexBuffer record{};
    ASSERT_TRUE(GR_D3D_CreateVertexBuffer(&record, 16, 12, 0));
    EXPECT_EQ(record.size, 12 * 16);
    GR_D3D_UpdateVertexBuffer(&record, v.data(), 1000);  // more than the buffer: only its size is copied
    GR_D3D_FlushBatch();
    int32_t before = g_GR_DrawCalls;
    GR_D3D_DrawVertexBuffer(kPrimTriangleList, 6, 6 * 16, 16, nullptr, &record);
    GR_D3D_DrawVertexBuffer(kPrimTriangleList, 6, 0, 16, nullptr, nullptr);  // no record: nothing
    EXPECT_EQ(g_GR_DrawCalls - before, 1);
    EXPECT_EQ(Pixel(4, kH / 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(kW - 4, kH / 2), (Rgba{0, 255, 0, 255}));
    GR_D3D_ReleaseVertexBuffer(&record);
    EXPECT_EQ(record.buffer, 0u);
}

TEST_F(Batch, ThreeDVerticesAreLitByDirectionalAndPointLightsInRange) {
    struct V36 {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    };
    const float ambient[4] = {0, 0, 0.25f, 1};
    GR_D3D_SetAmbient(ambient);
    GR_D3D_SetLight(0, GRLight{0, 1, 0, 0, 1, 0, {1, 0, 0, 1}});      // directional, facing the normal
    GR_D3D_SetLight(1, GRLight{1, 1, 0, 0, -0.5f, 0.25f, {0, 1, 0, 1}});  // point light 1 away, range 0.25: out
    GR_D3D_SetLight(2, GRLight{0, 0, 0, 0, 1, 0, {0, 1, 0, 1}});      // disabled: adds nothing
    auto quad = [](float x0, float x1) {
        auto* v = static_cast<V36*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 36, 6));
        const V36 tl{x0, 1, 0.5f, 0, 0, -1, 0xFF808080u, 0, 0}, tr{x1, 1, 0.5f, 0, 0, -1, 0xFF808080u, 1, 0},
            bl{x0, -1, 0.5f, 0, 0, -1, 0xFF808080u, 0, 1}, br{x1, -1, 0.5f, 0, 0, -1, 0xFF808080u, 1, 1};
        v[0] = tl, v[1] = tr, v[2] = bl, v[3] = tr, v[4] = br, v[5] = bl;
    };
    Set(RS_LIGHTINGENABLE, 1);
    quad(-1, 0);
    Set(RS_LIGHTINGENABLE, 0);
    quad(0, 1);
    // Lit: red light x grey vertex plus blue ambient; unlit: the vertex colour (white texture).
    EXPECT_EQ(Pixel(4, kH / 2), (Rgba{0x80, 0, 64, 255}));
    EXPECT_EQ(Pixel(kW - 4, kH / 2), (Rgba{0x80, 0x80, 0x80, 255}));
}

// Quads in the batch's quad form: (v0 v1 v2) and (v2 v4 v0), corner colours all different so the
// split shows; one axis-aligned, one turned, one a sliver.
void WriteQuads(V16* v) {
    const V16 corners[3][4] = {
        {{-0.9f, 0.9f, 0.5f, 0xFF0000FFu}, {0.1f, 0.8f, 0.5f, 0xFF00FF00u}, {0.2f, -0.3f, 0.5f, 0xFFFF0000u}, {-0.8f, -0.2f, 0.5f, 0xFFFFFFFFu}},
        {{0.3f, 0.1f, 0.5f, 0x80FF00FFu}, {0.95f, 0.6f, 0.5f, 0xFF00FFFFu}, {0.7f, -0.9f, 0.5f, 0x40FFFF00u}, {0.1f, -0.6f, 0.5f, 0xFF102030u}},
        {{-1, -0.7f, 0.5f, 0xFF2080F0u}, {1, -0.72f, 0.5f, 0xFFF08020u}, {1, -0.75f, 0.5f, 0xFF20F080u}, {-1, -0.73f, 0.5f, 0xFF8020F0u}},
    };
    for (const auto& c : corners) {
        v[0] = c[0], v[1] = c[1], v[2] = c[2], v[3] = c[2], v[4] = c[3], v[5] = c[0];
        v += 6;
    }
}

std::vector<uint8_t> Screen() {
    GR_D3D_FlushBatch();
    uint8_t* p = GR_D3D_ReadScreen(0, 0, 0, 0, kW, kH);
    EXPECT_NE(p, nullptr);
    if (!p) return {};
    std::vector<uint8_t> bytes(p, p + kW * kH * 4);
    MemFree(p);
    return bytes;
}

// The quads of WriteQuads through the quad request or as plain triangles, then `extra` more
// vertices (a triangle in the top-left corner) and `unalloc` vertices given back; the picture,
// with the draw calls and ring bytes the flush took.
struct Drawn {
    std::vector<uint8_t> screen;
    int32_t calls, bytes;
};
Drawn DrawQuadScene(bool asQuads, int32_t extra, int32_t unalloc) {
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    GR_D3D_FlushBatch();
    GR_D3D_EndBatchFrame();
    auto* v = static_cast<V16*>(asQuads ? GR_D3D_AllocQuads(nullptr, 16, 3)
                                        : GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 16, 18));
    EXPECT_NE(v, nullptr);
    if (!v) return {};
    WriteQuads(v);
    if (extra) {
        auto* t = static_cast<V16*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 16, extra));
        t[0] = {-1, 1, 0.5f, 0xFF00FF00u}, t[1] = {-0.8f, 1, 0.5f, 0xFF00FF00u}, t[2] = {-1, 0.8f, 0.5f, 0xFF00FF00u};
    }
    GR_D3D_UnallocVertices(unalloc);
    EXPECT_EQ(GR_D3D_BatchView().count, 18 + extra - unalloc);
    const int32_t used = GR_D3D_RingCurrent() >= 0 ? GR_D3D_RingBuffer(GR_D3D_RingCurrent()).used : 0;
    const int32_t calls = g_GR_DrawCalls;
    GR_D3D_FlushBatch();
    const int32_t bytes = GR_D3D_RingBuffer(GR_D3D_RingCurrent()).used - used;
    return Drawn{Screen(), g_GR_DrawCalls - calls, bytes};
}

// A batch of quads goes to the ring as four vertices a quad, drawn through the shared indices;
// anything else in the batch (triangles appended, vertices given back) sends it as it stands.
// Either way the picture is the one the six vertices make as plain triangles, blending on.
TEST_F(Batch, QuadsDrawTheTrianglesOfTheirSixVertices) {
    struct Case {
        const char* what;
        int32_t extra, unalloc, bytes;
    };
    const Case cases[] = {
        {"quads alone: four vertices a quad", 0, 0, 12 * 16},
        {"three more vertices", 3, 0, 21 * 16},
        {"three given back", 0, 3, 15 * 16},
        {"a whole quad given back", 0, 6, 8 * 16},
    };
    Set(RS_BLENDENABLE, 1);
    for (const Case& c : cases) {
        const Drawn plain = DrawQuadScene(false, c.extra, c.unalloc);
        const Drawn quads = DrawQuadScene(true, c.extra, c.unalloc);
        EXPECT_EQ(quads.calls, 1) << c.what;
        EXPECT_EQ(quads.bytes, c.bytes) << c.what;
        EXPECT_TRUE(quads.screen == plain.screen) << c.what;
        EXPECT_NE(plain.screen[(kH / 2 * kW + 4) * 4], 0) << c.what;  // the scene drew something
    }
}

// One indexed draw reaches 16,384 quads: a batch of more is drawn in parts, every quad drawn.
TEST_F(Batch, MoreQuadsThanOneIndexedDrawReachesAreDrawnInParts) {
    const int32_t n = 16384 + 2;
    GR_D3D_FlushBatch();
    auto* v = static_cast<V16*>(GR_D3D_AllocQuads(nullptr, 16, n));
    ASSERT_NE(v, nullptr);
    std::memset(v, 0, size_t(n) * 6 * sizeof(V16));  // degenerate quads: nothing drawn
    auto quad = [](V16* q, float x0, float x1, uint32_t colour) {
        const V16 tl{x0, 1, 0.5f, colour}, tr{x1, 1, 0.5f, colour}, br{x1, -1, 0.5f, colour}, bl{x0, -1, 0.5f, colour};
        q[0] = tl, q[1] = tr, q[2] = br, q[3] = br, q[4] = bl, q[5] = tl;
    };
    quad(v, -1, -0.5f, 0xFF0000FFu);                                // first part
    quad(v + size_t(16383) * 6, -0.5f, 0, 0xFF00FF00u);             // the last of the first part
    quad(v + size_t(16384) * 6, 0, 0.5f, 0xFFFF0000u);              // the first of the second
    quad(v + size_t(n - 1) * 6, 0.5f, 1, 0xFFFFFFFFu);              // the last
    const int32_t before = g_GR_DrawCalls;
    GR_D3D_FlushBatch();
    EXPECT_EQ(g_GR_DrawCalls - before, 2);
    EXPECT_EQ(Pixel(2, kH / 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(kW / 4 + 2, kH / 2), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(kW / 2 + 2, kH / 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(kW - 2, kH / 2), (Rgba{255, 255, 255, 255}));
}

TEST(BatchRules, FormatsAndPrimitivesTheBackEndTakes) {
    EXPECT_FALSE(GR_D3D_CanEmulateFormat(2));
    EXPECT_TRUE(GR_D3D_CanEmulateFormat(6));
    EXPECT_TRUE(GR_D3D_CanEmulateFormat(30));
    EXPECT_FALSE(GR_D3D_CanFreezePrimitive(kPrimTriangleFan));
    EXPECT_TRUE(GR_D3D_CanFreezePrimitive(kPrimTriangleStrip));
    EXPECT_EQ(GR_D3D_GetMaxBatchVertices(), 16384);
}

}  // namespace
