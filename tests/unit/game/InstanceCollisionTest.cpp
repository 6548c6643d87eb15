// Bounding boxes and collision tests: the box table (half-to-even rounding, negative scales,
// origins, rotation, nine-slice, no sprite, mask before sprite), inclusive right and bottom edges,
// corner-pixel overlap, self and dead instances, rotated-box sprites, the precise stage only when
// asked, ellipses (zero rounded width as a rectangle, corner rejection), line clipping, the
// separating-axis answers with degenerate shapes, and a skeleton's pose box.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "motion/Path_Registry.h"
#include "runtime/Instance.h"
#include "sequence/Skeleton.h"
#include "skeleton/Skeleton.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"
#include "world/InstanceTree.h"
#include "world/Instance_Collision.h"

namespace {

class Collision : public ::testing::Test {
protected:
    void SetUp() override { Sprite_Free(); }
    void TearDown() override {
        for (auto& inst : m_instances) {
            delete inst->m_pSkeleton;
            inst->m_pSkeleton = nullptr;
        }
        Sprite_Free();
    }
    // A sprite whose box is 0..w-1 x 0..h-1 around the origin (ox, oy).
    static int32_t Sprite(int32_t w, int32_t h, int32_t ox = 0, int32_t oy = 0,
                          int32_t kind = SPRITE_COLLISION_BOX) {
        CSprite s;
        s.width = w;
        s.height = h;
        s.bboxRight = w - 1;
        s.bboxBottom = h - 1;
        s.xOrigin = ox;
        s.yOrigin = oy;
        s.frameCount = 1;
        s.SetCollisionKind(kind);
        return Sprite_AddCopy(s);
    }
    CInstance* Make(int32_t sprite, float x, float y) {
        m_instances.push_back(
            std::make_unique<CInstance>(x, y, 100000 + int32_t(m_instances.size()), 0, false));
        CInstance* inst = m_instances.back().get();
        inst->m_spriteIndex = sprite;
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        return inst;
    }
    static std::tuple<int32_t, int32_t, int32_t, int32_t> Box(const CInstance* i) {
        return {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
    }
    std::vector<std::unique_ptr<CInstance>> m_instances;
};

TEST_F(Collision, BoundingBoxTable) {
    const int32_t plain = Sprite(16, 16);
    const int32_t centred = Sprite(16, 16, 8, 8);
    const int32_t wide = Sprite(16, 8);
    CSprite nine;
    nine.width = 16;
    nine.height = 8;
    nine.bboxRight = 15;
    nine.bboxBottom = 7;
    nine.frameCount = 1;
    nine.SetCollisionKind(SPRITE_COLLISION_BOX);
    nine.nineSlice = new CNineSliceData;
    nine.nineSlice->enabled = true;
    const int32_t nineSlice = Sprite_AddCopy(nine);
    const struct {
        int32_t sprite;
        float x, y, xscale, yscale, angle;
        std::tuple<int32_t, int32_t, int32_t, int32_t> box;
    } cases[] = {
        {plain, 0.5f, 0.0f, 1, 1, 0, {0, 0, 15, 15}},    // 0.5 rounds to 0
        {plain, 1.5f, 2.5f, 1, 1, 0, {2, 2, 17, 17}},    // 1.5 to 2, 2.5 to 2
        {plain, 10.0f, 0.0f, -1, 1, 0, {-6, 0, 9, 15}},  // a mirrored box is ordered
        {centred, 20.0f, 20.0f, 0.5f, 2, 0, {16, 4, 23, 35}},
        {wide, 100.0f, 100.0f, 1, 1, 90, {100, 84, 107, 99}},
        {nineSlice, 10.7f, 5.2f, 2, 1, 0, {10, 5, 41, 12}},  // scaled box 0..31 x 0..7, moved, truncated
        {-1, 3.7f, -2.5f, 1, 1, 0, {3, -2, 3, -2}},          // no sprite: one pixel, truncated
    };
    for (const auto& c : cases) {
        CInstance* inst = Make(c.sprite, c.x, c.y);
        inst->m_imageXScale = c.xscale;
        inst->m_imageYScale = c.yscale;
        inst->m_imageAngle = c.angle;
        Compute_BoundingBox(inst, false);
        EXPECT_EQ(Box(inst), c.box) << c.sprite << " at " << c.x << "," << c.y;
        EXPECT_EQ(inst->m_instFlags & INSTFLAG_BBOX_DIRTY, 0u);
    }
}

TEST_F(Collision, PreciseFlagMaskPrecedenceAndIndexUpdate) {
    const int32_t precise = Sprite(4, 4, 0, 0, SPRITE_COLLISION_PRECISE);
    const int32_t big = Sprite(40, 40);
    CInstance* inst = Make(big, 0, 0);
    inst->m_maskIndex = precise;
    const int32_t updates = InstanceTree_UpdateCalls();
    Compute_BoundingBox(inst, true);
    EXPECT_EQ(Box(inst), std::make_tuple(0, 0, 3, 3));
    EXPECT_NE(inst->m_instFlags & kInstFlagPreciseMask, 0u);
    EXPECT_EQ(InstanceTree_UpdateCalls(), updates + 1);

    inst->m_maskIndex = 99;  // a mask that does not exist: no sprite at all
    inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    Compute_BoundingBox(inst, true);
    EXPECT_EQ(Box(inst), std::make_tuple(0, 0, 0, 0));
    EXPECT_EQ(inst->m_instFlags & kInstFlagPreciseMask, 0u);
    EXPECT_EQ(InstanceTree_UpdateCalls(), updates + 1);
}

TEST_F(Collision, PointsOnTheRightAndBottomColumnsHitAndOnePastMisses) {
    CInstance* inst = Make(Sprite(16, 16), 0, 0);
    const struct {
        double x, y;
        bool hit;
    } cases[] = {{15, 5, true},     {15.99, 5, true}, {16, 5, false}, {0, 5, true},
                 {-0.01, 5, false}, {5, 15, true},    {5, 16, false}, {5, -0.5, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CInstance_CollisionPoint(inst, c.x, c.y, true), c.hit) << c.x << "," << c.y;
}

TEST_F(Collision, NoSpriteFramelessSelfAndDeadNeverCollide) {
    const int32_t s = Sprite(16, 16);
    CSprite empty;
    empty.frameCount = 0;
    empty.bboxRight = empty.bboxBottom = 15;
    const int32_t frameless = Sprite_AddCopy(empty);
    CInstance* a = Make(s, 0, 0);
    CInstance* bare = Make(-1, 5, 5);
    CInstance* none = Make(frameless, 0, 0);
    CInstance* dead = Make(s, 0, 0);
    dead->m_instFlags |= INSTFLAG_DESTROYED;
    EXPECT_FALSE(Collision_Instance(a, a, false, true));
    EXPECT_FALSE(Collision_Instance(a, bare, false, true));
    EXPECT_FALSE(Collision_Instance(a, none, false, true));
    EXPECT_FALSE(Collision_Instance(a, dead, false, true));
    EXPECT_FALSE(CInstance_CollisionPoint(bare, 5, 5, false));
    EXPECT_FALSE(CInstance_CollisionPoint(none, 5, 5, false));
    EXPECT_FALSE(CInstance_CollisionPoint(dead, 5, 5, false));
    EXPECT_FALSE(CInstance_CollisionRectangle(dead, 0, 0, 20, 20, false));
    EXPECT_FALSE(CInstance_CollisionLine(bare, 0, 0, 20, 20, false));
}

TEST_F(Collision, BoxesSharingOnlyACornerPixelOverlap) {
    const int32_t s = Sprite(16, 16);
    CInstance* a = Make(s, 0, 0);
    CInstance* corner = Make(s, 15, 15);
    CInstance* apart = Make(s, 16, 15);
    EXPECT_TRUE(Collision_Instance(a, corner, true, true));
    EXPECT_TRUE(Collision_Instance(corner, a, true, true));
    EXPECT_FALSE(Collision_Instance(a, apart, true, true));
}

TEST_F(Collision, RotatedBoxAt45DegreesMissesAPointInsideItsAxisAlignedBox) {
    CInstance* rotated = Make(Sprite(20, 20, 10, 10, SPRITE_COLLISION_ROTATED), 50, 50);
    CInstance* plain = Make(Sprite(20, 20, 10, 10), 50, 50);
    rotated->m_imageAngle = plain->m_imageAngle = 45.0f;
    Compute_BoundingBox(rotated, false);
    EXPECT_EQ(Box(rotated), std::make_tuple(36, 36, 63, 63));
    EXPECT_FALSE(CInstance_CollisionPoint(rotated, 38, 38, false));
    EXPECT_TRUE(CInstance_CollisionPoint(plain, 38, 38, false));
    EXPECT_TRUE(CInstance_CollisionPoint(rotated, 50, 50, false));
    // A rectangle in the axis-aligned box's corner misses too; one over the centre hits.
    EXPECT_FALSE(CInstance_CollisionRectangle(rotated, 36, 36, 39, 39, false));
    EXPECT_TRUE(CInstance_CollisionRectangle(rotated, 48, 48, 52, 52, false));
    // Two rotated boxes whose axis-aligned boxes overlap only in the corners.
    CInstance* other = Make(Sprite(20, 20, 10, 10, SPRITE_COLLISION_ROTATED), 77, 77);
    other->m_imageAngle = 45.0f;
    EXPECT_FALSE(Collision_Instance(rotated, other, false, true));
    other->m_x = other->m_y = 60;
    other->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    EXPECT_TRUE(Collision_Instance(rotated, other, false, true));
}

TEST_F(Collision, PreciseTestsRunOnlyWhenAskedAndTheMaskIsPrecise) {
    CSprite mask;
    mask.width = mask.height = 16;
    mask.bboxRight = mask.bboxBottom = 15;
    mask.frameCount = 1;
    mask.SetCollisionKind(SPRITE_COLLISION_PRECISE);
    // An empty mask: every pixel test that runs answers no.
    mask.masks.assign(1, std::vector<uint8_t>(16 * 16, 0));
    mask.maskCount = 1;
    mask.masksPresent = true;
    const int32_t precise = Sprite_AddCopy(mask);
    CInstance* a = Make(precise, 0, 0);
    CInstance* b = Make(precise, 8, 8);
    CInstance* boxed = Make(Sprite(16, 16), 8, 8);
    EXPECT_TRUE(CInstance_CollisionPoint(a, 4, 4, false));
    EXPECT_TRUE(Collision_Instance(a, b, false, true));
    EXPECT_TRUE(CInstance_CollisionRectangle(a, 2, 2, 4, 4, false));
    EXPECT_FALSE(CInstance_CollisionPoint(a, 4, 4, true));
    EXPECT_FALSE(Collision_Instance(a, b, true, true));
    EXPECT_FALSE(CInstance_CollisionRectangle(a, 2, 2, 4, 4, true));
    EXPECT_FALSE(CInstance_CollisionEllipse(a, 2, 2, 6, 6, true));
    EXPECT_FALSE(CInstance_CollisionLine(a, 0, 0, 6, 6, true));
    EXPECT_TRUE(CInstance_CollisionPoint(boxed, 10, 10, true));  // not a precise mask
}

TEST_F(Collision, EllipseOfRoundedWidthZeroIsARectangleAndCornersOutsideTheEllipseMiss) {
    CInstance* inst = Make(Sprite(10, 10), 0, 0);  // box 0..9
    // Width 9.8..10.2 rounds to 10..10: the rectangle test, which touches the right column.
    EXPECT_TRUE(CInstance_CollisionEllipse(inst, 10.2, -5, 9.8, 0.2, false));
    // The rectangle 8..20 covers the corner (9, 9); the ellipse inside it does not.
    EXPECT_TRUE(CInstance_CollisionRectangle(inst, 8, 8, 20, 20, false));
    EXPECT_FALSE(CInstance_CollisionEllipse(inst, 8, 8, 20, 20, false));
    EXPECT_TRUE(CInstance_CollisionEllipse(inst, 4, 4, 20, 20, false));
    // A rotated-box sprite tests the ellipse against its oriented box.
    CInstance* rotated = Make(Sprite(20, 20, 10, 10, SPRITE_COLLISION_ROTATED), 50, 50);
    rotated->m_imageAngle = 45.0f;
    EXPECT_FALSE(CInstance_CollisionEllipse(rotated, 30, 30, 40, 40, false));
    EXPECT_TRUE(CInstance_CollisionEllipse(rotated, 40, 40, 60, 60, false));
}

TEST_F(Collision, LinesAreClippedToTheBoxBeforeTheRowTest) {
    CInstance* inst = Make(Sprite(10, 10), 0, 0);  // box 0..9
    const struct {
        double x1, y1, x2, y2;
        bool hit;
    } cases[] = {
        {-10, 5, 5, -10, false},   // passes the top-left corner above the box
        {5, -10, -10, 5, false},   // the same, endpoints swapped
        {-10, 20, 20, -10, true},  // through (5, 5)
        {5, -5, 5, 20, true},      // vertical through the box
        {9, -5, 9, 20, true},      // on the right column
        {10, -5, 10, 20, false},   // one past it
        {-5, 10, 20, 10, false},   // one below the bottom row
        {-5, 9, 20, 9, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInstance_CollisionLine(inst, c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.x1 << "," << c.y1;
    CInstance* rotated = Make(Sprite(20, 20, 10, 10, SPRITE_COLLISION_ROTATED), 50, 50);
    rotated->m_imageAngle = 45.0f;
    EXPECT_FALSE(CInstance_CollisionLine(rotated, 36, 42, 42, 36, false));  // across the empty corner
    EXPECT_TRUE(CInstance_CollisionLine(rotated, 36, 50, 64, 50, false));
}

TEST_F(Collision, SeparatingAxesTouchingIsApartAndDegenerateShapesAreHandled) {
    const OrientedBox unit{{0, 1, 1, 0}, {0, 0, 1, 1}};
    const OrientedBox touching{{1, 2, 2, 1}, {0, 0, 1, 1}};
    const OrientedBox overlapping{{0.5, 1.5, 1.5, 0.5}, {0, 0, 1, 1}};
    const OrientedBox point{{0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    EXPECT_FALSE(OrientedBox_Overlaps(unit, touching));
    EXPECT_TRUE(OrientedBox_Overlaps(unit, overlapping));
    EXPECT_FALSE(OrientedBox_Overlaps(unit, point));  // a zero-size box has no area to hit
    EXPECT_TRUE(OrientedBox_ContainsPoint(unit, 0.5, 0.5));
    EXPECT_FALSE(OrientedBox_ContainsPoint(unit, 1.0, 0.5));          // on the edge
    EXPECT_TRUE(OrientedBox_OverlapsLine(unit, 0.5, 0.5, 0.5, 0.5));  // a zero-length line inside
    EXPECT_FALSE(OrientedBox_OverlapsLine(unit, 2, 2, 2, 2));
    EXPECT_TRUE(OrientedBox_OverlapsLine(unit, -1, 0.5, 2, 0.5));
    EXPECT_FALSE(OrientedBox_OverlapsLine(unit, -1, 1.0, 2, 1.0));  // along the edge
    EXPECT_TRUE(OrientedBox_OverlapsEllipse(unit, 1.5, 0.5, 0.6, 0.2));
    EXPECT_FALSE(OrientedBox_OverlapsEllipse(unit, 1.5, 0.5, 0.4, 0.2));
    const BoxAxes axes = OrientedBox_GetAxes(unit);
    EXPECT_EQ(std::make_tuple(axes.x[0], axes.y[0], axes.x[1], axes.y[1]),
              std::make_tuple(-0.0f, 1.0f, -1.0f, 0.0f));
}

TEST_F(Collision, ASkeletonWithoutAPoseBoxKeepsTheSpriteBoxAndAnswersNoWhenPrecise) {
    CSprite skeletal;
    skeletal.kind = SPRITE_SKELETAL;
    skeletal.frameCount = 1;
    skeletal.SetCollisionKind(SPRITE_COLLISION_BOX);
    skeletal.bboxRight = skeletal.bboxBottom = 3;
    const int32_t s = Sprite_AddCopy(skeletal);
    CInstance* inst = Make(s, 10, 20);
    ASSERT_NE(inst->GetSkeleton(), nullptr);
    EXPECT_TRUE(CInstance_CollisionPoint(inst, 13, 23, false));
    EXPECT_FALSE(CInstance_CollisionPoint(inst, 14, 23, false));
    EXPECT_EQ(Box(inst), std::make_tuple(10, 20, 13, 23));
    // Against a precise instance the boxes meet, but the skeleton's own test finds nothing.
    CSprite precise;
    precise.bboxRight = precise.bboxBottom = 99;
    precise.frameCount = 1;
    precise.SetCollisionKind(SPRITE_COLLISION_PRECISE);
    CInstance* other = Make(Sprite_AddCopy(precise), 0, 0);
    EXPECT_FALSE(Collision_Instance(inst, other, true, false));
    EXPECT_FALSE(Collision_Instance(other, inst, true, false));
    EXPECT_TRUE(Collision_Instance(other, inst, false, false));
}

}  // namespace
