// Nine-slice geometry: the grid's columns and rows for stretched targets smaller and larger than
// the slices, mirrored targets, the tiles of repeat and mirror modes, and the cache that a second
// draw of the same sprite, frame and size reuses.
#include <gtest/gtest.h>

#include <vector>

#include "DrawSupport.h"
#include "gfx/GR_Texture.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Class.h"

namespace {

// A 48 x 48 frame on a 64 x 64 page, slices 16 on every side.
class NineSliceDraw : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
        page = GR_Texture_CreateFromRGBA(64, 64, reinterpret_cast<const uint8_t*>(white.data()), 64 * 64 * 4);
        ASSERT_GE(page, 0);
        entry = TexturePageEntry{0, 0, 48, 48, 0, 0, 48, 48, 48, 48, int16_t(page)};
        sprite.width = sprite.height = 48;
        sprite.frameCount = 1;
        sprite.index = 7;
        sprite.pageEntries.push_back(&entry);
        settings = new CNineSliceData;
        settings->left = settings->top = settings->right = settings->bottom = 16;
        settings->enabled = true;
        sprite.SetNineSlice(settings);
    }
    void TearDown() override {
        sprite.SetNineSlice(nullptr);
        sprite.pageEntries.clear();
        GR_Texture_Free(page);
        DrawOnScreen::TearDown();
    }
    void Modes(int32_t l, int32_t t, int32_t r, int32_t b, int32_t c) {
        const int32_t m[5] = {l, t, r, b, c};
        for (int k = 0; k < 5; ++k) settings->tileModes[k] = m[k];
        settings->MarkDirty();
    }
    // Cell k of a direct draw: its left and right target x (vertices top-left and top-right).
    static std::pair<float, float> CellX(int k) { return {Textured()[6 * k].x, Textured()[6 * k + 1].x}; }
    // Quad q of the cache: target x range and texture u range (vertices top-left, top-right).
    struct Quad {
        float x0, x1, y0, y1, u0, u1;
    };
    Quad Cached(int q) const {
        const float* p = settings->positions + 12 * q;
        const float* t = settings->texCoords + 12 * q;
        return Quad{p[0], p[2], p[1], p[5], t[0], t[2]};
    }

    int32_t page = -1;
    TexturePageEntry entry{};
    CSprite sprite;
    CNineSliceData* settings = nullptr;
};

TEST_F(NineSliceDraw, StretchedColumnsFollowTheTargetWidth) {
    struct Case {
        float width;
        float edges[4];  // the target column edges
    } cases[] = {
        {96, {0, 16, 80, 96}},  // the centre takes what the corners leave
        {32, {0, 16, 16, 32}},  // only the corners: centre scale 0, right column 16
        {24, {0, 16, 16, 24}},  // the right column gets what is left
        {10, {0, 10, 10, 10}},  // narrower than the left slice: a 10-pixel left column
    };
    for (const Case& c : cases) {
        Fresh();
        settings->Draw(0, 0, c.width, 48, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
        ASSERT_EQ(Count(), 54) << c.width;  // nine cells, empty ones too
        for (int col = 0; col < 3; ++col) {
            EXPECT_FLOAT_EQ(CellX(col).first, c.edges[col]) << c.width << " column " << col;
            EXPECT_FLOAT_EQ(CellX(col).second, c.edges[col + 1]) << c.width << " column " << col;
        }
    }
    // The 10-pixel left column is cut from the frame's first ten columns.
    Fresh();
    settings->Draw(0, 0, 10, 48, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    EXPECT_FLOAT_EQ(Textured()[1].u, 10.0f / 64.0f);
}

TEST_F(NineSliceDraw, SlicesWiderThanTheFrameOrTheTargetNeverGiveNegativeCells) {
    settings->left = settings->right = 30;
    settings->top = settings->bottom = -5;
    for (float width : {4.0f, 40.0f, 70.0f, 200.0f}) {
        Fresh();
        settings->Draw(0, 0, width, 48, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
        ASSERT_EQ(Count(), 54);
        for (int cell = 0; cell < 9; ++cell) {
            const TexturedVertex* v = Textured() + 6 * cell;
            EXPECT_GE(v[1].x, v[0].x) << width << " cell " << cell;
            EXPECT_GE(v[2].y, v[0].y) << width << " cell " << cell;
            EXPECT_GE(v[1].u, v[0].u) << width << " cell " << cell;
        }
    }
}

TEST_F(NineSliceDraw, ANegativeWidthMirrorsTheGridAndReversesTheTriangles) {
    Fresh();
    settings->Draw(40, 0, -96, 48, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    ASSERT_EQ(Count(), 54);
    const TexturedVertex* v = Textured();
    // First vertex of a mirrored cell is its bottom-left; x runs leftwards from the position.
    EXPECT_FLOAT_EQ(v[0].y, 16.0f);
    EXPECT_FLOAT_EQ(v[0].x, 40.0f);
    EXPECT_FLOAT_EQ(v[1].x, 40.0f - 16.0f);
    EXPECT_FLOAT_EQ(v[2].y, 0.0f);
}

TEST_F(NineSliceDraw, RepeatLaysWholeTilesAndCutsTheLastAtTheTarget) {
    Modes(NINESLICE_HIDE, NINESLICE_REPEAT, NINESLICE_HIDE, NINESLICE_HIDE, NINESLICE_HIDE);
    settings->Draw(0, 0, 72, 48, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    // Row 0: the top-left corner, three tiles of the 16-pixel top edge over 40 pixels, the corner.
    ASSERT_EQ(settings->vertexCount, 6 * (4 + 3));
    const float tile[3][2] = {{16, 32}, {32, 48}, {48, 56}};
    for (int k = 0; k < 3; ++k) {
        const Quad q = Cached(1 + k);
        EXPECT_FLOAT_EQ(q.x0, tile[k][0]) << k;
        EXPECT_FLOAT_EQ(q.x1, tile[k][1]) << k;
        EXPECT_FLOAT_EQ(q.u0, 16.0f / 64.0f) << k;
    }
    EXPECT_FLOAT_EQ(Cached(3).u1, 24.0f / 64.0f);  // the last tile shows half the edge
    EXPECT_FLOAT_EQ(Cached(2).u1, 32.0f / 64.0f);
}

TEST_F(NineSliceDraw, MirrorFlipsEverySecondTile) {
    Modes(NINESLICE_HIDE, NINESLICE_MIRROR, NINESLICE_HIDE, NINESLICE_HIDE, NINESLICE_HIDE);
    settings->Draw(0, 0, 96, 48, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    ASSERT_EQ(settings->vertexCount, 6 * (4 + 4));
    for (int k = 0; k < 4; ++k) {
        const Quad q = Cached(1 + k);
        const bool flipped = k % 2 == 1;  // the second and the fourth
        EXPECT_FLOAT_EQ(q.u0, (flipped ? 32.0f : 16.0f) / 64.0f) << k;
        EXPECT_FLOAT_EQ(q.u1, (flipped ? 16.0f : 32.0f) / 64.0f) << k;
    }
}

TEST_F(NineSliceDraw, AHugeRepeatedTargetLaysABoundedNumberOfTiles) {
    Modes(NINESLICE_HIDE, NINESLICE_HIDE, NINESLICE_HIDE, NINESLICE_HIDE, NINESLICE_REPEAT);
    settings->BuildGeometry(1.0e7f, 1.0e7f, 0, &sprite);
    // Four corners and the centre's tiles, whole rows of them up to 2^18 tiles.
    EXPECT_GT(settings->vertexCount, 6 * 4);
    EXPECT_LE(settings->vertexCount, 6 * (4 + (1 << 18)));
}

TEST_F(NineSliceDraw, TheCacheIsReusedForTheSameDrawAndRebuiltWhenASliceChanges) {
    Modes(NINESLICE_REPEAT, NINESLICE_REPEAT, NINESLICE_REPEAT, NINESLICE_REPEAT, NINESLICE_REPEAT);
    Fresh();
    settings->Draw(5, 5, 72, 72, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    const int32_t count = settings->vertexCount;
    EXPECT_EQ(Count(), count);
    settings->positions[0] = 1000.0f;  // a mark a rebuild would overwrite
    Fresh();
    settings->Draw(5, 5, 72, 72, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    EXPECT_FLOAT_EQ(Textured()[0].x, 1005.0f);
    // "enabled" leaves the cache valid; a slice width does not.
    settings->enabled = true;
    Fresh();
    settings->Draw(5, 5, 72, 72, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    EXPECT_FLOAT_EQ(Textured()[0].x, 1005.0f);
    settings->left = 8;
    settings->MarkDirty();
    Fresh();
    settings->Draw(5, 5, 72, 72, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    EXPECT_FLOAT_EQ(Textured()[0].x, 5.0f);
    // Another size rebuilds too.
    settings->positions[0] = 1000.0f;
    Fresh();
    settings->Draw(5, 5, 80, 72, 0, 0xFFFFFFu, 1.0f, 0, &sprite, true);
    EXPECT_FLOAT_EQ(Textured()[0].x, 5.0f);
}

TEST_F(NineSliceDraw, SpritesDrawThroughEnabledSettingsWithTheirScaledSize) {
    sprite.xOrigin = sprite.yOrigin = 24;
    Fresh();
    sprite.Draw(0, 16, 16, 2, 1, 0, 0xFFFFFFu, 1.0f);
    ASSERT_EQ(Count(), 54);
    // 96 wide around the origin scaled with it: the grid starts 48 left of the position.
    EXPECT_FLOAT_EQ(Textured()[0].x, 16.0f - 48.0f);
    EXPECT_FLOAT_EQ(Textured()[6 * 2 + 1].x, 16.0f + 48.0f);
    Fresh();
    sprite.DrawStretched(0, 3, 4, 32, 32, 0xFFFFFFu, 1.0f);
    ASSERT_EQ(Count(), 54);
    EXPECT_FLOAT_EQ(Textured()[0].x, 3.0f);  // the stretched draw ignores the origin
    EXPECT_FLOAT_EQ(Textured()[0].y, 4.0f);
    settings->enabled = false;
    Fresh();
    sprite.Draw(0, 16, 16, 2, 1, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Count(), 6);
}

}  // namespace
