// Collision masks and the pixel tests, on sprites built in code: the mask text rows below are
// '#' solid and '.' empty, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "sprites/CBitmap32.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"

namespace {

// A one-frame sprite whose single mask is the rows given (all rows the same width).
void Masked(CSprite* s, std::initializer_list<const char*> rows, int32_t ox = 0, int32_t oy = 0) {
    s->width = int32_t(std::string(*rows.begin()).size());
    s->height = int32_t(rows.size());
    s->frameCount = 1;
    s->xOrigin = ox;
    s->yOrigin = oy;
    s->bboxRight = s->width - 1;
    s->bboxBottom = s->height - 1;
    s->SetCollisionKind(SPRITE_COLLISION_PRECISE);
    std::vector<uint8_t> mask;
    for (const char* row : rows)
        for (const char* c = row; *c; ++c) mask.push_back(*c == '#');
    s->masks.assign(1, mask);
    s->maskCount = 1;
    s->masksPresent = true;
}

CBitmap32* Frame(int32_t w, int32_t h, std::initializer_list<std::tuple<int, int, uint32_t>> pixels) {
    auto* frame = new CBitmap32(w, h, 0);
    std::fill(frame->GetPixels(), frame->GetPixels() + w * h, 0u);
    for (auto [x, y, v] : pixels) frame->GetPixels()[y * w + x] = v;
    return frame;
}

TEST(SpriteMasks, UnpackingReadsTheTopBitAsTheLeftmostPixelMaskByMask) {
    const uint8_t packed[] = {0xA0, 0x01, 0x40, 0x00, /* mask 1 */ 0xFF, 0xFF, 0x00, 0x80};
    CSprite s;
    s.width = 9;
    s.height = 2;
    s.frameCount = 2;
    s.packedMasks = packed;
    s.packedMaskCount = 2;
    s.UnpackMasks();
    ASSERT_TRUE(s.masksPresent);
    EXPECT_TRUE(s.separateMasks);
    EXPECT_EQ(s.masks[0], (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, /**/ 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.masks[1], (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, /**/ 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(s.MaskIndex(-1), 1);
    EXPECT_EQ(s.MaskIndex(4), 0);
}

TEST(SpriteMasks, UnrotatedInstancesCompareRoundedPositionsPixelByPixel) {
    CSprite a, b;
    Masked(&a, {"#...", "....", "....", "...#"});
    Masked(&b, {"#"});
    const SpriteBox boxA{10, 10, 13, 13}, boxB{0, 0, 100, 100};
    // b's pixel at (13, 13) meets a's solid corner; at (11, 10) it meets an empty pixel.
    EXPECT_TRUE(PreciseCollision(&a, 0, boxA, 10, 10, 1, 1, 0, &b, 0, boxB, 13, 13, 1, 1, 0));
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, 10, 10, 1, 1, 0, &b, 0, boxB, 11, 10, 1, 1, 0));
    // 10.5 rounds to 10 (ties to even), 11.5 to 12.
    EXPECT_TRUE(PreciseCollision(&a, 0, boxA, 10.5f, 10.5f, 1, 1, 0, &b, 0, boxB, 10, 10, 1, 1, 0));
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, 11.5f, 11.5f, 1, 1, 0, &b, 0, boxB, 10, 10, 1, 1, 0));
    // 1.000001 is 1 under the default epsilon.
    EXPECT_TRUE(PreciseCollision(&a, 0, boxA, 10, 10, 1.000001f, 1, 0, &b, 0, boxB, 13, 13, 1, 1, 0));
    // Boxes that do not meet, a missing sprite, a zero scale and a frameless sprite: no.
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, 10, 10, 1, 1, 0, &b, 0, {20, 20, 30, 30}, 13, 13, 1, 1, 0));
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, 10, 10, 1, 1, 0, nullptr, 0, boxB, 13, 13, 1, 1, 0));
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, 10, 10, 0, 1, 0, &b, 0, boxB, 13, 13, 1, 1, 0));
    b.frameCount = 0;
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, 10, 10, 1, 1, 0, &b, 0, boxB, 13, 13, 1, 1, 0));
}

TEST(SpriteMasks, ScaledAndRotatedInstancesMapRoomPixelsIntoTheFrame) {
    CSprite bar, dot;
    Masked(&bar, {"####"});  // 4 x 1, origin at its left end
    Masked(&dot, {"#"});
    const SpriteBox all{-100, -100, 100, 100};
    // Scaled by 2: pixels 0..7 of the row.
    EXPECT_TRUE(PreciseCollision(&bar, 0, all, 0, 0, 2, 1, 0, &dot, 0, all, 7, 0, 1, 1, 0));
    EXPECT_FALSE(PreciseCollision(&bar, 0, all, 0, 0, 2, 1, 0, &dot, 0, all, 8, 0, 1, 1, 0));
    // Mirrored: the position moves by -1, the bar covers -4..-1.
    EXPECT_TRUE(PreciseCollision(&bar, 0, all, 0, 0, -1, 1, 0, &dot, 0, all, -4, 0, 1, 1, 0));
    EXPECT_FALSE(PreciseCollision(&bar, 0, all, 0, 0, -1, 1, 0, &dot, 0, all, 0, 0, 1, 1, 0));
    // Turned by 90 degrees (counter-clockwise on screen): the bar points up.
    EXPECT_TRUE(PreciseCollision(&bar, 0, all, 0, 0, 1, 1, 90, &dot, 0, all, 0, -3, 1, 1, 0));
    EXPECT_FALSE(PreciseCollision(&bar, 0, all, 0, 0, 1, 1, 90, &dot, 0, all, 3, 0, 1, 1, 0));
}

TEST(SpriteMasks, SingleShapeTests) {
    CSprite s;
    Masked(&s, {"##..", "##..", "....", "...#"});
    const SpriteBox box{20, 20, 23, 23};
    // Point: the pixel under it.
    EXPECT_TRUE(s.PreciseCollisionPoint(0, box, 20, 20, 1, 1, 0, 21, 21));
    EXPECT_FALSE(s.PreciseCollisionPoint(0, box, 20, 20, 1, 1, 0, 22, 21));
    EXPECT_TRUE(s.PreciseCollisionPoint(0, box, 20, 20, 1, 1, 0, 23, 23));
    // Rectangle: box and rectangle intersect over solid pixels or not.
    EXPECT_TRUE(s.PreciseCollisionRectangle(0, box, 20, 20, 1, 1, 0, 22, 22, 30, 30));
    EXPECT_FALSE(s.PreciseCollisionRectangle(0, box, 20, 20, 1, 1, 0, 22, 20, 30, 22));
    // Scale exactly 1 truncates toward zero: column 19 maps onto column 0; 1.000001 floors to -1.
    const SpriteBox wide{19, 20, 23, 23};
    EXPECT_TRUE(s.PreciseCollisionRectangle(0, wide, 20, 20, 1, 1, 0, 19, 20, 19, 20));
    EXPECT_FALSE(s.PreciseCollisionRectangle(0, wide, 20, 20, 1.000001f, 1, 0, 19, 20, 19, 20));
    // Ellipse: the solid corner pixel (23, 23) lies outside the ellipse in 23..27.
    EXPECT_FALSE(s.PreciseCollisionEllipse(0, box, 20, 20, 1, 1, 0, 23, 23, 27, 27));
    EXPECT_TRUE(s.PreciseCollisionEllipse(0, box, 20, 20, 1, 1, 0, 22, 22, 26, 26));
    EXPECT_TRUE(s.PreciseCollisionEllipse(0, box, 20, 20, 1, 1, 0, 19, 19, 23, 23));
    // A width-1 ellipse rectangle has radius 0; its centre pixel (0/0) still takes part.
    EXPECT_TRUE(s.PreciseCollisionEllipse(0, box, 20, 20, 1, 1, 0, 21, 21, 21, 21));
    // Lines: a diagonal through the solid corners, one along an empty row, a horizontal one as a
    // rectangle.
    EXPECT_TRUE(s.PreciseCollisionLine(0, box, 20, 20, 1, 1, 0, 20, 23, 23, 20) ||
                s.PreciseCollisionLine(0, box, 20, 20, 1, 1, 0, 20, 20, 23, 23));
    EXPECT_FALSE(s.PreciseCollisionLine(0, box, 20, 20, 1, 1, 0, 22, 20, 23, 21));
    EXPECT_TRUE(s.PreciseCollisionLine(0, box, 20, 20, 1, 1, 0, 18, 21, 30, 21));
    EXPECT_FALSE(s.PreciseCollisionLine(0, box, 20, 20, 1, 1, 0, 18, 22, 30, 22));
    // Without masks every test answers yes; with masks but no frames, no.
    CSprite bare;
    bare.frameCount = 1;
    EXPECT_TRUE(bare.PreciseCollisionPoint(0, box, 20, 20, 1, 1, 0, 99, 99));
    EXPECT_TRUE(bare.PreciseCollisionLine(0, box, 20, 20, 1, 1, 0, 0, 0, 5, 9));
    s.frameCount = 0;
    EXPECT_FALSE(s.PreciseCollisionPoint(0, box, 20, 20, 1, 1, 0, 21, 21));
    EXPECT_FALSE(s.PreciseCollisionRectangle(0, box, 20, 20, 1, 1, 0, 0, 0, 99, 99));
    EXPECT_FALSE(s.PreciseCollisionEllipse(0, box, 20, 20, 1, 1, 0, 0, 0, 99, 99));
    EXPECT_FALSE(s.PreciseCollisionLine(0, box, 20, 20, 1, 1, 0, 0, 0, 99, 98));
}

TEST(SpriteMasks, ScaledBoxAroundTheOriginWithMirroringAndNineSlices) {
    CSprite s;
    s.width = s.height = 32;
    s.xOrigin = s.yOrigin = 16;
    s.bboxRight = s.bboxBottom = 31;
    const SpriteBox mirrored = s.GetScaledBBox(-1, 1);
    EXPECT_EQ(mirrored.left, -16);
    EXPECT_EQ(mirrored.right, 15);
    const SpriteBox doubled = s.GetScaledBBox(2, 0.5f);
    EXPECT_EQ((std::vector<int32_t>{doubled.left, doubled.top, doubled.right, doubled.bottom}),
              (std::vector<int32_t>{-32, -8, 31, 7}));
    // Nine-slice: the whole frame stretches; an inner box maps through the slices.
    s.nineSlice = new CNineSliceData;
    s.nineSlice->enabled = true;
    s.nineSlice->left = s.nineSlice->right = 4;
    s.nineSlice->top = s.nineSlice->bottom = 4;
    const SpriteBox whole = s.GetScaledBBox(3, 1);
    EXPECT_EQ((std::vector<int32_t>{whole.left, whole.right}), (std::vector<int32_t>{-48, 47}));
    s.bboxLeft = 2;
    s.bboxRight = 29;  // edge 30 lies in the right slice
    const SpriteBox inner = s.GetScaledBBox(3, 1);
    // left 2 stays 2; right 30 -> 30 - 28 + (88 + 4) = 94; minus the origin 48.
    EXPECT_EQ((std::vector<int32_t>{inner.left, inner.right}), (std::vector<int32_t>{2 - 48, 94 - 48 - 1}));
}

TEST(SpriteMasks, CollisionMaskShapesAndTolerance) {
    CSprite s;
    s.AddRuntimeFrame(Frame(10, 10, {{2, 3, 0x01000000}, {7, 8, 0xFF000000}}));
    // Ellipse in the full box: centre (4, 4), radii 4.5.
    s.SetCollisionMask(true, SPRITE_BBOX_FULL, {}, 2, 0);
    ASSERT_TRUE(s.masksPresent);
    EXPECT_EQ((std::vector<int32_t>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<int32_t>{0, 0, 9, 9}));
    EXPECT_EQ(s.masks[0][4 * 10 + 0], 1);  // (0, 4): 0.79
    EXPECT_EQ(s.masks[0][0], 0);           // (0, 0): 1.58
    EXPECT_EQ(s.masks[0][4 * 10 + 9], 0);  // (9, 4): 1.23
    // Diamond and rectangle in a manual box clamped to the frame.
    s.SetCollisionMask(true, SPRITE_BBOX_MANUAL, {-5, 2, 4, 99}, 1, 0);
    EXPECT_EQ((std::vector<int32_t>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<int32_t>{0, 2, 4, 9}));
    EXPECT_EQ(s.masks[0][2 * 10 + 4], 1);
    EXPECT_EQ(s.masks[0][2 * 10 + 5], 0);
    EXPECT_EQ(s.masks[0][1 * 10 + 0], 0);
    // Automatic box and precise pixels: tolerance 0 takes alpha 1 and more, 255 none.
    s.SetCollisionMask(true, SPRITE_BBOX_AUTOMATIC, {}, 0, 0);
    EXPECT_EQ((std::vector<int32_t>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<int32_t>{2, 3, 7, 8}));
    EXPECT_EQ(s.masks[0][3 * 10 + 2], 1);
    EXPECT_EQ(s.masks[0][8 * 10 + 7], 1);
    s.SetCollisionMask(true, SPRITE_BBOX_AUTOMATIC, {}, 0, 255u << 24);
    EXPECT_EQ((std::vector<int32_t>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::count(s.masks[0].begin(), s.masks[0].end(), 1), 0);
}

TEST(SpriteMasks, SharedMasksAddFrameZeroToEachLaterFrame) {
    CSprite s;
    s.AddRuntimeFrame(Frame(2, 1, {{0, 0, 0xFF000000}}));
    s.AddRuntimeFrame(Frame(2, 1, {{1, 0, 0xFF000000}}));
    s.AddRuntimeFrame(Frame(2, 1, {}));
    s.SetCollisionMask(false, SPRITE_BBOX_FULL, {}, 0, 0);
    EXPECT_EQ(s.masks[1], (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(s.masks[2], (std::vector<uint8_t>{1, 0}));
    s.SetCollisionMask(true, SPRITE_BBOX_FULL, {}, 0, 0);
    EXPECT_EQ(s.masks[2], (std::vector<uint8_t>{0, 0}));
    // A data-file sprite (page entries it does not own) only drops its masks.
    TexturePageEntry entry{};
    CSprite data;
    data.frameCount = 1;
    data.pageEntries = {&entry};
    data.masks.assign(1, {1});
    data.maskCount = 1;
    data.masksPresent = true;
    data.SetCollisionMask(true, SPRITE_BBOX_FULL, {}, 1, 0);
    EXPECT_FALSE(data.masksPresent);
    data.pageEntries.clear();
}

TEST(SpriteBoxes, ModesAndFramesDecideTheBox) {
    CSprite s;
    s.AddRuntimeFrame(Frame(8, 8, {{3, 2, 0x80000000}}));
    s.AddRuntimeFrame(Frame(8, 8, {{5, 6, 0x80000000}}));
    s.ComputeBoundingBox();
    EXPECT_EQ((std::vector<int32_t>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<int32_t>{3, 2, 5, 6}));
    EXPECT_EQ(s.boundingRadius, 12);  // ceil(sqrt(128))
    s.SetBBoxMode(3);                 // not a mode: nothing
    EXPECT_EQ(s.bboxMode, SPRITE_BBOX_AUTOMATIC);
    s.SetBBox({1, 1, 2, 2});  // only in manual mode
    EXPECT_EQ(s.bboxLeft, 3);
    s.SetBBoxMode(SPRITE_BBOX_FULL);
    EXPECT_EQ((std::vector<int32_t>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<int32_t>{0, 0, 7, 7}));
    s.SetBBoxMode(SPRITE_BBOX_MANUAL);
    s.SetBBox({1, 1, 2, 2});
    EXPECT_EQ(s.bboxRight, 2);
    EXPECT_EQ(s.GetFrameBBox(1).left, 5);
    EXPECT_EQ(s.GetFrameBBox(2).left, 0);  // out of range: zeros
    EXPECT_EQ(s.GetFrameTexture(-1), -1);  // no device: no texture
    s.BuildAlphaMasks();
    ASSERT_TRUE(s.masksPresent);
    EXPECT_EQ(s.masks[1][6 * 8 + 5], 1);
    EXPECT_EQ(s.masks[1][2 * 8 + 3], 0);
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { Sprite_Init(); }
    void TearDown() override { Sprite_Init(); }
};

TEST_F(Registry, RunTimeSlotsAreNamedByIndexAndNeverReused) {
    const int32_t a = Sprite_AddEmpty();
    CSprite shape;
    Masked(&shape, {"#."});
    const int32_t b = Sprite_AddCopy(shape);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_STREQ(Sprite_GetName(1), "__newsprite1");
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    EXPECT_EQ(Sprite_Get(b)->masks[0], (std::vector<uint8_t>{1, 0}));
    const int32_t c = Sprite_Duplicate(b);
    EXPECT_EQ(c, 2);
    EXPECT_STREQ(Sprite_Get(c)->name, "__newsprite2");
    EXPECT_EQ(Sprite_Get(c)->width, 2);
    EXPECT_EQ(Sprite_Duplicate(9), -1);
    EXPECT_TRUE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Exists(a));
    EXPECT_STREQ(Sprite_GetName(a), "<undefined>");
    EXPECT_EQ(Sprite_Find("__newsprite0"), -1);
    EXPECT_EQ(Sprite_AddEmpty(), 3);
    EXPECT_EQ(Sprite_CountExisting(), 3);
    // Assign copies the source into the destination, which keeps its own name and index.
    EXPECT_TRUE(Sprite_Assign(3, b));
    EXPECT_EQ(Sprite_Get(3)->width, 2);
    EXPECT_STREQ(Sprite_Get(3)->name, "__newsprite3");
    EXPECT_EQ(Sprite_Get(3)->index, 3);
    EXPECT_FALSE(Sprite_Assign(3, a));   // empty source
    EXPECT_FALSE(Sprite_Assign(40, b));  // destination out of range
    EXPECT_TRUE(Sprite_Assign(a, b));    // an empty slot gets a sprite
    EXPECT_TRUE(Sprite_Exists(a));
    Sprite_Free();
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(Sprite_Get(0), nullptr);
}

}  // namespace
