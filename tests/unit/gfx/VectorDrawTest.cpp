// Vector sprite drawing on a real context: vertex colours through the colour transform, clipping
// layers in the stencil buffer (read back as pixels), the anti-aliasing fringe's width on screen,
// the frame wrap, the vertex format with a shader current, oversized meshes, tiling, and that a
// draw allocates nothing once warm. Sprites are built from gamepack's vector data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawSupport.h"
#include "gamepack/VectorSprite.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/Shader.h"
#include "gfx/Sprite_VectorDraw.h"
#include "platform/Console.h"
#include "sprites/Sprite_Class.h"
#include "sprites/TBitmap.h"
#include "support/LineConsole.h"

namespace {

using gamepack::VectorFill;
using gamepack::VectorItem;
using gamepack::VectorMesh;
using gamepack::VectorObject;
using gamepack::VectorSprite;

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
// What an opaque fill drawn in white at alpha 1 leaves: 255 x 255 / 256 = 254 in every channel.
constexpr uint32_t kShownRed = 0xFE0000FEu, kShownGreen = 0xFE00FE00u, kShownBlue = 0xFEFE0000u;

// A rectangle in pixels (twips x 20) with one fill, fringe vectors pointing outwards along x and
// its left and right edges marked for fringes.
VectorItem Rect(int32_t id, float x0, float y0, float x1, float y1, VectorFill fill) {
    VectorItem shape;
    shape.type = 1;
    shape.id = id;
    gamepack::VectorSubshape sub;
    sub.fills.push_back(fill);
    VectorMesh m;
    m.fill = 0;
    m.vertices = {x0 * 20, y0 * 20, x1 * 20, y0 * 20, x1 * 20, y1 * 20, x0 * 20, y1 * 20};
    m.triangles = {0, 1, 2, 0, 2, 3};
    m.fillEdges = {3, 0, 1, 2};
    m.fillFringe = {-1, 0, 1, 0, 1, 0, -1, 0};
    sub.meshes.push_back(m);
    shape.subshapes.push_back(sub);
    return shape;
}

VectorFill Solid(uint32_t colour) {
    VectorFill f;
    f.colour = colour;
    return f;
}

VectorObject Show(int32_t item, int32_t depth, int32_t clip = 0) {
    VectorObject o;
    o.item = item;
    o.depth = depth;
    o.clipDepth = clip;
    return o;
}

class VectorDraw : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        GR_InstallSpriteTextureHost();
        g_SpriteCullingOff = true;
        g_SwfAntialias = false;
        g_SwfAntialiasLevel = 1.0f;
    }
    void TearDown() override {
        g_SwfAntialias = false;
        g_SwfAntialiasLevel = 1.0f;
        g_CurrentShader = nullptr;
        g_SpriteCullingOff = false;
        sprite.pageEntries.clear();
        sprite.Clear();
        DrawOnScreen::TearDown();
    }
    void Build(VectorSprite data) {
        if (data.bounds[1] == 0.0f) {
            data.bounds[1] = 32 * 20;
            data.bounds[3] = 32 * 20;
        }
        const std::vector<uint8_t> bytes = data.Bytes();
        std::string why;
        ASSERT_TRUE(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0, &why)) << why;
    }
    // One frame of one object showing `item`.
    static VectorSprite Single(VectorItem item, VectorObject object = Show(0, 1)) {
        VectorSprite s;
        s.items = {std::move(item)};
        s.frames.resize(1);
        s.frames[0].objects = {object};
        return s;
    }
    // A white rectangle over the whole screen drawn only where the stencil is 0.
    static void StencilZeroEverywhere() {
        RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
        RenderStateManager::SetRenderState(RS_STENCILFUNC, 3);
        RenderStateManager::SetRenderState(RS_STENCILREF, 0);
        RenderStateManager::SetRenderState(RS_STENCILPASS, 1);
        GR_SetColour(0xFFFFFFu);
        GR_Draw_Rectangle(-1, -1, 40, 40, false);
        GR_D3D_FlushBatch();
        RenderStateManager::SetRenderState(RS_STENCILENABLE, 0);
        for (int y = 1; y < 32; y += 3)
            for (int x = 1; x < 32; x += 3) ASSERT_EQ(Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    }
    CSprite sprite;
};

uint32_t Rgba(int r, int g, int b, int a) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

TEST_F(VectorDraw, SolidFillColourTakesTheDrawColourAndTheTransform) {
    struct Case {
        int32_t multiplier, addition;  // red's; the other channels unchanged
        float alpha;
        uint32_t colour;
    } cases[] = {
        {256, 0, 0.5f, Rgba(254, 0, 0, 126)},  // alpha8 127: 255 x 127 / 256 = 126
        {256, 0, 1.0f, Rgba(254, 0, 0, 254)},
        {-1, 1, 1.0f, Rgba(0, 0, 0, 254)},     // -254 / 256 rounds down to -1; + 1 = 0
        {-256, 0, 1.0f, Rgba(0, 0, 0, 254)},
        {512, 0, 1.0f, Rgba(255, 0, 0, 254)},  // clamped
        {0, 300, 1.0f, Rgba(255, 0, 0, 254)},
    };
    for (const Case& c : cases) {
        VectorObject o = Show(0, 1);
        o.multipliers[0] = c.multiplier;
        o.additions[0] = c.addition;
        sprite.Clear();
        ASSERT_NO_FATAL_FAILURE(Build(Single(Rect(1, 0, 0, 10, 10, Solid(kRed)), o)));
        Fresh();
        sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, c.alpha);
        ASSERT_EQ(GR_D3D_BatchView().formatId, 16);
        ASSERT_EQ(Count(), 6);
        EXPECT_EQ(Plain()[0].colour, c.colour) << c.multiplier << " " << c.addition;
    }
}

TEST_F(VectorDraw, NegativeMultiplierGivesZeroForEveryFillKind) {
    VectorFill gradient;
    gradient.type = 2;
    gradient.stops = {{0, kRed}, {255, kRed}};
    // A bitmap of the data file's images: one red pixel in direct colour (blue, green, red, alpha).
    VectorItem bitmap;
    bitmap.type = 2;
    bitmap.id = 9;
    bitmap.format = 6;
    bitmap.width = bitmap.height = 1;
    bitmap.image = {0, 0, 255, 255};
    VectorFill bitmapFill;
    bitmapFill.type = 3;
    bitmapFill.bitmapId = 9;
    for (const VectorFill& fill : {Solid(kRed), gradient, bitmapFill}) {
        VectorSprite data;
        data.version = 7;
        data.items = {bitmap, Rect(1, 0, 0, 10, 10, fill)};
        VectorObject o = Show(1, 1);
        for (int k = 0; k < 3; ++k) o.multipliers[k] = -256;
        data.frames.resize(1);
        data.frames[0].objects = {o};
        sprite.Clear();
        ASSERT_NO_FATAL_FAILURE(Build(data));
        Fresh();
        sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
        ASSERT_EQ(Count(), 6) << fill.type;
        const uint32_t colour = fill.type == 1 ? Plain()[0].colour : Textured()[0].colour;
        EXPECT_EQ(colour & 0xFFFFFFu, 0u) << "fill type " << fill.type;
        EXPECT_EQ(GR_D3D_BatchView().formatId, fill.type == 1 ? 16 : 24);
    }
}


// Mask (clip depth 3) over the left half; depth 2 and 3 are clipped to it, depth 4 ends it.
VectorSprite MaskedFrame() {
    VectorSprite s;
    s.items = {Rect(1, 0, 0, 10, 32, Solid(0xFFFFFFFFu)), Rect(2, 0, 0, 20, 8, Solid(kRed)),
               Rect(3, 0, 10, 20, 18, Solid(kGreen)), Rect(4, 0, 20, 20, 28, Solid(kBlue))};
    s.frames.resize(1);
    s.frames[0].objects = {Show(0, 1, 3), Show(1, 2), Show(2, 3), Show(3, 4)};
    return s;
}

TEST_F(VectorDraw, MasksClipTheObjectsUpToTheirDepth) {
    ASSERT_NO_FATAL_FAILURE(Build(MaskedFrame()));
    RenderStateManager::SetRenderState(RS_STENCILREF, 7);
    RenderStateManager::SetRenderState(RS_STENCILFUNC, 5);
    RenderStateManager::SetRenderState(RS_STENCILPASS, 3);
    RenderStateManager::SetSamplerState(0, SS_ADDRESSU, 3);
    const int states[] = {RS_STENCILREF, RS_STENCILENABLE, RS_STENCILFUNC, RS_STENCILPASS, RS_COLORWRITEENABLE,
                          RS_ZWRITEENABLE};
    int32_t before[6];
    for (int k = 0; k < 6; ++k) before[k] = RenderStateManager::GetRenderState(states[k]);
    // The fringe is on: masks are drawn without it even so (a fringe would widen the clip).
    g_SwfAntialias = true;
    sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(RenderStateManager::GetRenderState(states[k]), before[k]) << states[k];
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_ADDRESSU), 3);
    EXPECT_EQ(Pixel(5, 4), kShownRed);     // depth 2 inside the mask
    EXPECT_EQ(Pixel(15, 4), kBlack);  // and clipped outside it
    EXPECT_EQ(Pixel(10, 4), kBlack);  // just right of the mask: no fringe on the mask
    EXPECT_EQ(Pixel(5, 14), kShownGreen);  // depth 3: still clipped
    EXPECT_EQ(Pixel(15, 14), kBlack);
    EXPECT_EQ(Pixel(5, 24), kShownBlue);   // depth 4 ends the mask first
    EXPECT_EQ(Pixel(15, 24), kShownBlue);
    EXPECT_EQ(Pixel(5, 30), kBlack);  // the mask writes no colour
    // The stencil is back to 0: a rectangle drawn where it is 0 covers everything.
    EXPECT_NO_FATAL_FAILURE(StencilZeroEverywhere());
}

// Surfaces made with and without a depth buffer both carry a stencil for the masks.
TEST_F(VectorDraw, MasksClipOnSurfacesWithAndWithoutDepth) {
    ASSERT_NO_FATAL_FAILURE(Build(MaskedFrame()));
    for (bool depth : {true, false}) {
        g_SurfaceDepthEnabled = depth;
        const int32_t surface = GR_Surface_Create(32, 32, -1);
        g_SurfaceDepthEnabled = true;
        ASSERT_GE(surface, 0);
        ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
        GR_Draw_Clear(kBlack);
        sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
        GR_D3D_FlushBatch();
        ASSERT_TRUE(GR_Surface_ResetTarget());
        TBitmap* pixels = GR_Surface_GetPixels(surface, 0, 0, 32, 32);
        ASSERT_NE(pixels, nullptr);
        auto at = [&](int x, int y) {
            uint32_t c;
            uint8_t* row = nullptr;
            pixels->GetScanline(y, &row, nullptr);
            std::memcpy(&c, row + x * 4, 4);
            return c;
        };
        EXPECT_EQ(at(5, 4), kShownRed) << depth;
        EXPECT_EQ(at(15, 4), kBlack) << depth;  // clipped
        EXPECT_EQ(at(15, 24), kShownBlue) << depth;
        delete pixels;
        GR_Surface_Free(surface, true);
    }
}

TEST_F(VectorDraw, MasksLeftOpenAtTheEndAreUndone) {
    VectorSprite s = MaskedFrame();
    s.frames[0].objects.pop_back();  // the frame ends inside the mask
    ASSERT_NO_FATAL_FAILURE(Build(s));
    sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Pixel(5, 4), kShownRed);
    EXPECT_EQ(Pixel(15, 4), kBlack);
    EXPECT_NO_FATAL_FAILURE(StencilZeroEverywhere());  // the mask was undone after the last object
}

TEST_F(VectorDraw, FringesSpanTheLevelInScreenPixelsAtAnyScale) {
    ASSERT_NO_FATAL_FAILURE(Build(Single(Rect(1, 0, 0, 4, 4, Solid(kRed)))));
    g_SwfAntialias = true;
    struct Case {
        float scale, level, width;
    } cases[] = {{1, 1, 1}, {4, 1, 1}, {0.5f, 1, 1}, {4, 0, 0}, {2, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        g_SwfAntialiasLevel = c.level;
        Fresh();
        sprite.Draw(0, 8, 8, c.scale, c.scale, 0, 0xFFFFFF, 1.0f);
        // Two edges of two fringe triangles each, then the two fill triangles.
        ASSERT_EQ(Count(), 12 + 6);
        const PlainVertex* v = Plain();
        // Edge (3, 0): vertex 3, vertex 0, fringe 3, fringe 3, vertex 0, fringe 0.
        EXPECT_NEAR(v[2].x - v[0].x, -c.width, 1e-3) << c.scale << " " << c.level;
        EXPECT_NEAR(v[2].y, v[0].y, 1e-4);
        EXPECT_EQ(v[0].colour, Rgba(254, 0, 0, 254));
        EXPECT_EQ(v[2].colour, Rgba(254, 0, 0, 0));  // outer: the draw colour without alpha
    }
}

TEST_F(VectorDraw, FrameMinusOneIsTheLast) {
    VectorSprite s;
    s.items = {Rect(1, 0, 0, 32, 32, Solid(kRed)), Rect(2, 0, 0, 32, 32, Solid(kGreen))};
    s.frames.resize(2);
    s.frames[0].objects = {Show(0, 1)};
    s.frames[1].objects = {Show(1, 1)};
    ASSERT_NO_FATAL_FAILURE(Build(s));
    EXPECT_EQ(sprite.frameCount, 2);
    sprite.DrawVectorFrame(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Pixel(16, 16), kShownGreen);
    sprite.DrawVectorFrame(2, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Pixel(16, 16), kShownRed);
}

TEST_F(VectorDraw, WithAShaderSolidFillsUseThePageTextureOnlyWhenThereIsOne) {
    ASSERT_NO_FATAL_FAILURE(Build(Single(Rect(1, 0, 0, 8, 8, Solid(kRed)))));
    // The shader is never used here: the batch is read before anything flushes it.
    Shader* const anyShader = reinterpret_cast<Shader*>(&sprite);
    Fresh();
    g_CurrentShader = anyShader;
    sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    const GRBatchView plain = GR_D3D_BatchView();
    g_CurrentShader = nullptr;
    EXPECT_EQ(plain.formatId, 16);
    EXPECT_EQ(plain.texture, nullptr);

    std::vector<uint32_t> texels(64 * 64, 0xFFFFFFFFu);
    const int32_t page = GR_Texture_CreateFromRGBA(64, 64, reinterpret_cast<const uint8_t*>(texels.data()), 64 * 64 * 4);
    TexturePageEntry entry{16, 32, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
    sprite.pageEntries = {&entry};
    Fresh();
    g_CurrentShader = anyShader;
    sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    const GRBatchView paged = GR_D3D_BatchView();
    const TexturedVertex first = Textured()[0];
    GR_D3D_UnallocVertices(paged.count);
    g_CurrentShader = nullptr;
    EXPECT_EQ(paged.formatId, 24);
    EXPECT_EQ(paged.texture, GR_Texture_GetHandle(page));
    EXPECT_FLOAT_EQ(first.u, 0.25f);
    EXPECT_FLOAT_EQ(first.v, 0.5f);
    // Without a shader the page is not used.
    Fresh();
    sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(GR_D3D_BatchView().formatId, 16);
    sprite.pageEntries.clear();
    GR_Texture_Free(page);
}

TEST_F(VectorDraw, OversizedMeshesAreSkippedWithTheirMessage) {
    VectorItem shape = Rect(1, 0, 0, 32, 32, Solid(kGreen));
    VectorMesh huge;
    huge.fill = 0;
    huge.vertices.assign(size_t(65537) * 2, 0.0f);
    huge.vertices[2] = huge.vertices[4] = huge.vertices[5] = 640.0f;
    huge.triangles = {0, 1, 2};
    shape.subshapes[0].meshes.insert(shape.subshapes[0].meshes.begin(), huge);
    ASSERT_NO_FATAL_FAILURE(Build(Single(shape)));
    LineConsole debug(&g_DebugConsole);
    Fresh();
    sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Count(), 6);  // only the second mesh
    EXPECT_NE(debug.text.find("SWF subshape has too many verts!!"), std::string::npos);
    EXPECT_EQ(Pixel(16, 16), kShownGreen);
}

TEST_F(VectorDraw, TilingCoversTheAreaWithCopies) {
    ASSERT_NO_FATAL_FAILURE(Build(Single(Rect(1, 0, 0, 8, 8, Solid(kRed)))));
    ASSERT_EQ(sprite.width, 32);
    Fresh();
    sprite.DrawTiled(0, 5, 5, 1, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Count(), 25 * 6);  // ceil(100 / 32) + 1 = 5 columns and rows
    Fresh();
    sprite.DrawTiled(0, 5, 5, 1, 1, true, false, 0, 0, 100, 100, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Count(), 5 * 6);
    // The first copy starts one tile before the position's remainder: (5 - 32, 5 - 32).
    EXPECT_FLOAT_EQ(Plain()[0].x, -27.0f);
    Fresh();
    sprite.DrawTiled(0, 5, 5, 0, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Count(), 0);
}

TEST_F(VectorDraw, DrawingAMaskedFrameAllocatesNothingOnceWarm) {
    ASSERT_NO_FATAL_FAILURE(Build(MaskedFrame()));
    g_SwfAntialias = true;
    // One frame warms the batcher's ring and the mask stack; the next draws the same.
    auto frame = [&] {
        Start_Frame();
        GR_SetViewport(0, 0, kW, kH);
        GR_SetView2D(0, 0, float(kW), float(kH), 0);
        sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
        sprite.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 40, 40, 0xFFFFFF, 1.0f);
        GR_D3D_FlushBatch();
        End_Frame(false);
        GR_D3D_EndBatchFrame();  // what presenting does: the ring's buffers are free again
    };
    End_Frame(false);
    frame();
    // The memory manager's own counters: its large blocks and what its pools hold free.
    const uint64_t bytesBefore = MemLiveLargeBytes();
    const uint32_t blocksBefore = MemLiveLargeBlocks();
    const int64_t poolFreeBefore = MemBucketTotal();
    const uint64_t pagesBefore = MemPageBytes();
    frame();
    EXPECT_EQ(MemLiveLargeBytes(), bytesBefore);
    EXPECT_EQ(MemLiveLargeBlocks(), blocksBefore);
    EXPECT_EQ(MemBucketTotal(), poolFreeBefore);
    EXPECT_EQ(MemPageBytes(), pagesBefore);
    Start_Frame();
}

}  // namespace
