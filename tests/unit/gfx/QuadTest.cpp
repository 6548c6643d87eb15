// Textured quads on a real context: the vertices each member writes into the batch (corners,
// texture coordinates, colours and alpha bytes) and the pixels they land on, end to end through
// the copy to the window.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawSupport.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "sprites/Sprite_Class.h"

namespace {

class Quads : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        // 2 x 2: red, green / blue, white.
        const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        small = GR_Texture_CreateFromRGBA(2, 2, reinterpret_cast<const uint8_t*>(texels), 16);
        std::vector<uint32_t> white(32 * 32, 0xFFFFFFFFu);
        page = GR_Texture_CreateFromRGBA(32, 32, reinterpret_cast<const uint8_t*>(white.data()), 32 * 32 * 4);
        ASSERT_GE(small, 0);
        ASSERT_GE(page, 0);
    }
    void TearDown() override {
        GR_Texture_Free(small);
        GR_Texture_Free(page);
        DrawOnScreen::TearDown();
    }
    // An entry on the 32 x 32 page: source (sx, sy, sw, sh), placed at (tx, ty) of a bw x bh frame.
    TexturePageEntry Entry(uint16_t sx, uint16_t sy, uint16_t sw, uint16_t sh, uint16_t tx, uint16_t ty, uint16_t bw,
                           uint16_t bh) const {
        return TexturePageEntry{sx, sy, sw, sh, tx, ty, sw, sh, bw, bh, int16_t(page)};
    }
    static uint32_t Alpha(int k = 0) { return Textured()[k].colour >> 24; }
    int32_t small = -1, page = -1;
};

uint32_t WindowPixel(int x, int rowFromTop, int height) {
    uint8_t p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, height - 1 - rowFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TEST_F(Quads, TheTopRowOfATextureIsDrawnAtTheTopOfTheScreenAndOfTheWindow) {
    ASSERT_TRUE(GR_Texture_Draw(small, 0, 0, 4, 4, 4, 4, 0, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);    // red
    EXPECT_EQ(Pixel(10, 5), 0xFF00FF00u);   // green
    EXPECT_EQ(Pixel(5, 11), 0xFFFF0000u);   // blue
    EXPECT_EQ(Pixel(10, 11), 0xFFFFFFFFu);  // white
    EXPECT_EQ(Pixel(12, 12), 0xFF000000u);
    End_Frame(true);
    EXPECT_EQ(WindowPixel(5, 5, kH), 0xFF0000FFu);
    EXPECT_EQ(WindowPixel(5, 11, kH), 0xFFFF0000u);
}

// A stage holding a single-level texture samples without choosing a level, one holding a
// mipmapped texture with its levels. The same 2 x 2 texels (red, green / blue, white) as a
// single-level texture and as one marked for mips ("mipenable" 2), drawn in turn into one pixel
// each with point filtering: the first reads one of its texels, the second the grey mean of all
// four from its second level, however often the stage goes from one to the other.
TEST_F(Quads, AMinifiedTextureReadsItsLevelsOnlyWhenItHasThem) {
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    TextureInfo info{};
    D3DTexture* single = GR_D3D_CreateTextureFromPixels(texels, 2, 2, &info);
    D3DTexture* mipped = GR_D3D_CreateTexture(2, 2, 0, kTexCreateMipmaps, kTexFormatRGBA);
    ASSERT_TRUE(single && mipped);
    ASSERT_TRUE(GR_D3D_UpdateTexture(mipped, 2, 2, texels));
    RenderStateManager::SetSamplerState(0, SS_MIPENABLE, 2);
    RenderStateManager::SetSamplerState(0, SS_MIPFILTER, 0);
    RenderStateManager::Flush();
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int x = 0; x < 4; ++x) {
        const float left = float(x);
        D3DTexture* const texture = x % 2 ? mipped : single;
        GR_EmitTexturedQuad(texture, left, 0, left + 1, 0, left + 1, 1, left, 1, 0, 0, 1, 1, white);
        GR_D3D_FlushBatch();
    }
    for (int x = 0; x < 4; x += 2) {
        const uint32_t flat = Pixel(x, 0);
        EXPECT_TRUE(flat == texels[0] || flat == texels[1] || flat == texels[2] || flat == texels[3])
            << std::hex << flat;
        const uint32_t mean = Pixel(x + 1, 0);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(mean >> shift & 0xFF), 128, 1) << std::hex << mean;
        EXPECT_EQ(mean >> 24, 0xFFu);
    }
    GR_D3D_FreeTexture(single);
    GR_D3D_FreeTexture(mipped);
}

TEST_F(Quads, AlphaBytesTruncateExceptInTheGeneralPageDrawAndTheTiledTextureDraw) {
    TexturePageEntry entry = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    struct Member {
        const char* name;
        bool (*draw)(TexturePageEntry* e, int32_t id, float alpha);
        uint32_t half;
    } members[] = {
        {"GR_TPE_Draw", [](TexturePageEntry* e, int32_t, float a) { return GR_TPE_Draw(e, 0, 0, 0, 0, 1, 1, 0, 0x123456u, a); }, 127},
        {"GR_TPE_DrawGeneral",
         [](TexturePageEntry* e, int32_t, float a) {
             return GR_TPE_DrawGeneral(e, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x123456u, 0x123456u, 0x123456u, 0x123456u, a);
         },
         128},
        {"GR_TPE_DrawPart", [](TexturePageEntry* e, int32_t, float a) { return GR_TPE_DrawPart(e, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x123456u, a); }, 127},
        {"GR_Texture_Draw", [](TexturePageEntry*, int32_t id, float a) { return GR_Texture_Draw(id, 0, 0, 0, 0, 1, 1, 0, 0x123456u, a); }, 127},
        {"GR_Texture_DrawGeneral",
         [](TexturePageEntry*, int32_t id, float a) {
             return GR_Texture_DrawGeneral(id, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0x123456u, 0x123456u, 0x123456u, 0x123456u, a);
         },
         127},
        {"GR_Texture_DrawTiled",
         [](TexturePageEntry*, int32_t id, float a) {
             return GR_Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, false, false, 0, 0, 32, 32, 0x123456u, a);
         },
         128},
    };
    for (const Member& m : members) {
        for (auto [alpha, want] : {std::pair<float, uint32_t>{0.5f, m.half}, {1.2f, 255}, {-0.3f, 0}}) {
            Fresh();
            ASSERT_TRUE(m.draw(&entry, small, alpha)) << m.name;
            ASSERT_GT(Count(), 0) << m.name;
            EXPECT_EQ(Alpha(), want) << m.name << " " << alpha;
            EXPECT_EQ(Textured()[0].colour & 0xFFFFFFu, 0x123456u) << m.name;
        }
    }
}

TEST_F(Quads, CornerIdsMarkPageEntryCornersButNotWholeTextures) {
    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    g_CornerIdMode = true;
    for (uint32_t colour : {0x123456u, 0xFFFFFFu}) {
        Fresh();
        ASSERT_TRUE(GR_TPE_Draw(&e, 0, 0, 0, 0, 1, 1, 0, colour, 1.0f));
        // Vertices: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
        const TexturedVertex* v = Textured();
        const uint32_t bits[6] = {0x0u, 0x1u, 0x10000u, 0x10000u, 0x10001u, 0x0u};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k].colour & 0x10001u, bits[k]) << colour << " vertex " << k;
        EXPECT_EQ(v[1].colour & 0xFEFFFEu, colour & 0xFEFFFEu);
    }
    Fresh();
    ASSERT_TRUE(GR_Texture_Draw(small, 0, 0, 0, 0, 1, 1, 0, 0x123456u, 1.0f));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Textured()[k].colour, 0xFF123456u) << k;
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawGeneral(&e, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x10001u, 0x10001u, 0x10001u, 0x10001u, 1.0f));
    EXPECT_EQ(Textured()[0].colour & 0x10001u, 0u);
    EXPECT_EQ(Textured()[4].colour & 0x10001u, 0x10001u);
}

TEST_F(Quads, RotationThresholdsDifferByMember) {
    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    Fresh();
    ASSERT_TRUE(GR_TPE_Draw(&e, 0, 0, 10, 10, 1, 1, 0.0005f, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Textured()[0].y, Textured()[1].y);
    Fresh();
    ASSERT_TRUE(GR_Texture_DrawGeneral(small, 0, 0, 2, 2, 10, 10, 4, 4, 0.0005f, 0, 0, 0, 0, 1.0f));
    EXPECT_NE(Textured()[0].y, Textured()[1].y);
    // A quarter turn counter-clockwise on screen: the top-right corner goes up from (x, y).
    Fresh();
    ASSERT_TRUE(GR_TPE_Draw(&e, 0, 0, 10, 10, 1, 1, 3.14159265f / 2, 0xFFFFFFu, 1.0f));
    EXPECT_NEAR(Textured()[1].x, 10.0f, 1e-4);
    EXPECT_NEAR(Textured()[1].y, 2.0f, 1e-4);
}

TEST_F(Quads, PageEntriesArePlacedByTheirTrimAndOrigin) {
    // An 8 x 8 image trimmed out of a 16 x 16 frame at (4, 2), drawn with origin (8, 8) at (20, 20), scale 2.
    TexturePageEntry e = Entry(16, 8, 8, 8, 4, 2, 16, 16);
    Fresh();
    ASSERT_TRUE(GR_TPE_Draw(&e, 8, 8, 20, 20, 2, 2, 0, 0xFFFFFFu, 1.0f));
    const TexturedVertex* v = Textured();
    EXPECT_EQ(v[0].x, 20 - 8.0f);
    EXPECT_EQ(v[0].y, 20 - 12.0f);
    EXPECT_EQ(v[2].x, 20 - 8.0f + 16);
    EXPECT_EQ(v[0].u, 0.5f);
    EXPECT_EQ(v[2].u, 0.75f);
    EXPECT_EQ(v[2].v, 0.5f);
    // The simple form at the trim offset, unscaled.
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawSimple(&e, 1, 1));
    EXPECT_EQ(Textured()[0].x, 5.0f);
    EXPECT_EQ(Textured()[2].y, 11.0f);
    // A target size of 0 is stored back as 1.
    TexturePageEntry flat = Entry(0, 0, 4, 4, 0, 0, 4, 4);
    flat.targetWidth = 0;
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawSimple(&flat, 0, 0));
    EXPECT_EQ(flat.targetWidth, 1);
    EXPECT_EQ(Textured()[1].x, 1.0f);
}

TEST_F(Quads, PartsAreClippedToTheTrimmedImage) {
    // An 8-pixel-wide image at x 10 of its 32-pixel frame: a part wholly to its left draws nothing.
    TexturePageEntry trimmed = Entry(0, 0, 8, 8, 10, 0, 32, 8);
    Fresh();
    EXPECT_TRUE(GR_TPE_DrawPart(&trimmed, 0, 0, 5, 8, 0, 0, 1, 1, 0, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Count(), 0);
    // A part straddling the image's left edge starts at the edge.
    Fresh();
    EXPECT_TRUE(GR_TPE_DrawPart(&trimmed, 6, 0, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Textured()[0].x, 4.0f);
    EXPECT_EQ(Textured()[1].x, 8.0f);
    // Untrimmed 32 x 32, left 10, width 32: only the 22 pixels from 10 to 32.
    TexturePageEntry whole = Entry(0, 0, 32, 32, 0, 0, 32, 32);
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawGeneral(&whole, 10, 0, 32, 32, 0, 0, 1, 1, 0, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Textured()[1].x - Textured()[0].x, 22.0f);
    EXPECT_EQ(Textured()[0].u, 10.0f / 32);
    EXPECT_EQ(Textured()[1].u, 1.0f);
    // Its corner colours go top-left, top-right, bottom-right, bottom-left.
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawGeneral(&whole, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1.0f));
    const uint32_t order[6] = {1, 2, 3, 3, 4, 1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Textured()[k].colour & 0xFF, order[k]) << k;
}

TEST_F(Quads, TiledDraws) {
    // A tile of no whole pixel draws nothing and answers false.
    EXPECT_FALSE(GR_Texture_DrawTiled(page, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 32, 32, 0xFFFFFFu, 1.0f));
    // Red tiles of the white page over the whole area, in the colour given.
    ASSERT_TRUE(GR_Texture_DrawTiled(page, 0, 0, 3, 3, 1, 1, true, true, 0, 0, kW, kH, 0x0000FFu, 1.0f));
    for (int p : {0, 3, 17, 31}) EXPECT_EQ(Pixel(p, p), 0xFF0000FFu) << p;
    // Without the flags, one copy at (x, y).
    Fresh();
    ASSERT_TRUE(GR_Texture_DrawTiled(small, 0, 0, 3, 3, 2, 2, false, false, 0, 0, kW, kH, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Count(), 6);
    EXPECT_EQ(Textured()[0].x, 3.0f);

    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    EXPECT_FALSE(GR_TPE_DrawTiled(&e, 0, 0, 0, 0, -1, 1, true, true, 0xFFFFFFu, 1.0f));
    EXPECT_FALSE(GR_TPE_DrawTiled(nullptr, 0, 0, 0, 0, 1, 1, true, true, 0xFFFFFFu, 1.0f));
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawTiled(&e, 0, 0, 5, 5, 1, 1, false, false, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Count(), 6);
    // Over the 32 x 32 view: columns and rows of 8 from one tile before the view to past its end.
    GR_InvalidateViewBounds();
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawTiled(&e, 0, 0, 3, 0, 1, 1, true, false, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Count(), 6 * 6);
    EXPECT_EQ(Textured()[1].x, 3.0f - 8);  // the first tile's top-left
    // Each tile goes bottom-left, top-left, top-right, top-right, bottom-right, bottom-left and
    // takes the quad colours in that order: bottom-left the first, top-left the second, ...
    g_CornerIdMode = true;
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawTiled(&e, 0, 0, 3, 0, 1, 1, true, false, 0x123456u, 1.0f));
    const float ys[6] = {8, 0, 0, 0, 8, 8};
    const uint32_t ids[6] = {0x0u, 0x1u, 0x10000u, 0x10000u, 0x10001u, 0x0u};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Textured()[k].y, ys[k]) << k;
        EXPECT_EQ(Textured()[k].colour & 0x10001u, ids[k]) << k;
    }
}

// Through a camera that is not 2D in a newer-format game the view bounds say nothing about what
// is seen: a tiled page-entry draw puts one copy at its position instead.
TEST_F(Quads, TiledPageDrawsUnderA3DCameraDrawOneCopy) {
    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    CCamera* camera = g_CameraManager.Create();
    camera->SetWidth(32.0f);
    camera->SetHeight(32.0f);
    camera->BuildPerspectiveMatrices(16.0f, 16.0f);
    g_CameraManager.SetActive(camera->GetID());
    const auto savedNewer = g_GfxHost.newerFormat;
    g_GfxHost.newerFormat = [] { return true; };
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawTiled(&e, 0, 0, 3, 0, 1, 1, true, true, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Count(), 6);
    // An older-format game tiles under any camera; so does a newer one under a 2D camera.
    g_GfxHost.newerFormat = savedNewer;
    GR_InvalidateViewBounds();
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawTiled(&e, 0, 0, 3, 0, 1, 1, true, false, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Count(), 6 * 6);
    g_GfxHost.newerFormat = [] { return true; };
    camera->BuildOrthoMatrices(16.0f, 16.0f);
    Fresh();
    ASSERT_TRUE(GR_TPE_DrawTiled(&e, 0, 0, 3, 0, 1, 1, true, false, 0xFFFFFFu, 1.0f));
    EXPECT_EQ(Count(), 6 * 6);
    g_GfxHost.newerFormat = savedNewer;
    g_CameraManager.FreeAll();
}

TEST_F(Quads, InvalidTexturesDrawNothing) {
    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    e.texture = 999;
    Fresh();
    EXPECT_FALSE(GR_Texture_Draw(-1, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_Texture_Draw(GR_Texture_Count(), 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_Texture_DrawSimple(-5, 0, 0));
    EXPECT_FALSE(GR_TPE_Draw(&e, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_TPE_DrawPos(nullptr, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1));
    const int32_t freed = GR_Texture_CreateFromRGBA(1, 1, reinterpret_cast<const uint8_t*>("\xff\xff\xff\xff"), 4);
    GR_Texture_Free(freed);
    EXPECT_FALSE(GR_Texture_DrawPart(freed, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_EQ(Count(), 0);
}

TEST_F(Quads, AChangeOfTextureFlushesTheBatch) {
    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    Fresh();
    const int32_t before = g_GR_DrawCalls;
    GR_TPE_Draw(&e, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFFu, 1.0f);
    GR_TPE_Draw(&e, 0, 0, 8, 0, 1, 1, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(g_GR_DrawCalls, before);
    EXPECT_EQ(Count(), 12);
    GR_Texture_Draw(small, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(g_GR_DrawCalls, before + 1);
    EXPECT_EQ(Count(), 6);
}
