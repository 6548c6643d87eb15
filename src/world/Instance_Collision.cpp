// The box computation and the collision tests of Instance_Collision.h. Boxes are in float
// arithmetic on the instance's float fields, oriented boxes in double with single-precision
// axes. A degenerate edge (zero length, from a zero scale) gives a zero axis, on which every
// projection is 0 and the shapes count as apart; a zero-length line skips its own normal (it is a
// point, already tested on the box's axes). Without these, NaN axes would make a scale-0 box hit
// everything and a point-line miss a box it lies in.
#include "world/Instance_Collision.h"

#include <algorithm>
#include <cmath>

#include "motion/Path_Registry.h"
#include "runtime/Instance.h"
#include "sequence/Skeleton.h"
#include "skeleton/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "world/InstanceTree.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// A mask index of 0 or more replaces the drawn sprite for collisions, and a negative one falls
// back to it. The result can be null, so callers check it before reading fields.
const CSprite* CollisionSprite(const CInstance* inst) {
    return Sprite_Get(inst->m_maskIndex >= 0 ? inst->m_maskIndex : inst->m_spriteIndex);
}
// Takes null as well, so one check guards every later read of the sprite and its masks.
bool HasFrames(const CSprite* sprite) { return sprite && sprite->frameCount > 0; }
bool IsDead(const CInstance* inst) { return (inst->m_instFlags & INSTFLAG_DESTROYED) != 0; }
SpriteBox BoxOf(const CInstance* inst) {
    return {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
}
// Turns an exclusive far edge into the inclusive pixel the instance box stores. The lowest int32
// is kept as it is, because subtracting from it would overflow, which is undefined for signed
// integers.
int32_t MinusOne(int32_t v) { return v == INT32_MIN ? v : v - 1; }
// Drops the fraction, so an image index of 2.9 selects frame 2. Nothing is wrapped to the frame
// count here.
int32_t FrameOf(const CInstance* inst) { return TruncToInt32(inst->m_imageIndex); }

// The collision sprite's extents around the origin, scaled: xa..xb, ya..yb.
void Extents(const CInstance* inst, const CSprite* s, double* xa, double* xb, double* ya, double* yb) {
    // The far edge of the last pixel is included before scaling: a box of 0..15 with origin 8 at
    // scale 2 gives -16..16. A negative scale reverses the pair (scale -1 gives 8..-8), so callers
    // take the minimum and maximum themselves.
    const double xs = inst->m_imageXScale, ys = inst->m_imageYScale;
    // A nine-slice box arrives with the scales already applied, so its edges are not multiplied
    // again and the extra pixel is added after scaling.
    if (s->NineSliceEnabled()) {
        const SpriteBox b = s->GetScaledBBox(inst->m_imageXScale, inst->m_imageYScale);
        *xa = b.left;
        *xb = double(b.right) + 1.0;
        *ya = b.top;
        *yb = double(b.bottom) + 1.0;
        return;
    }
    *xa = double(std::min(s->bboxLeft, s->bboxRight) - s->xOrigin) * xs;
    *xb = (double(std::max(s->bboxLeft, s->bboxRight) - s->xOrigin) + 1.0) * xs;
    *ya = double(std::min(s->bboxTop, s->bboxBottom) - s->yOrigin) * ys;
    *yb = (double(std::max(s->bboxTop, s->bboxBottom) - s->yOrigin) + 1.0) * ys;
}

// Poses the skeleton where the instance is; false (nothing posed) until a pose has shown a box.
bool PoseSkeletonBox(CInstance* inst, CSkeletonInstance* skeleton, int32_t box[4]) {
    return skeleton->GetBoundingBox(box, CInstance_SkeletonPose(inst, skeleton));
}

// The skeleton's pose box becomes the instance box; false when the pose shows none.
bool RefreshSkeletonBox(CInstance* inst, CSkeletonInstance* skeleton) {
    int32_t box[4];
    // The pose writes to a local array first, so a pose that shows no box leaves the instance's
    // box and flags as they were.
    if (!PoseSkeletonBox(inst, skeleton, box)) return false;
    inst->m_bboxLeft = box[0];
    inst->m_bboxTop = box[1];
    inst->m_bboxRight = box[2];
    inst->m_bboxBottom = box[3];
    // Clearing the dirty flag keeps a following RecomputeIfDirty from replacing the pose box with
    // the sprite's. The precise flag lets the rectangle, ellipse and line tests go on to the
    // skeleton's own shapes. The spatial index is not told here; CInstance_UpdatePlaceBox does
    // that with the box it saved.
    inst->m_instFlags = (inst->m_instFlags & ~uint32_t(INSTFLAG_BBOX_DIRTY)) | kInstFlagPreciseMask;
    return true;
}

// Passes true, so a box refreshed in the middle of a test also reaches the spatial index.
void RecomputeIfDirty(CInstance* inst) {
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, true);
}

// The order matters: a successful pose clears the dirty flag, so the sprite's box is computed only
// for an instance without a skeleton or one whose pose shows no box. The shape tests rely on this
// call before they read the box, the precise flag or m_pSkeleton.
void PrepareForShape(CInstance* inst) {
    if (CSkeletonInstance* skeleton = inst->GetSkeleton()) RefreshSkeletonBox(inst, skeleton);
    RecomputeIfDirty(inst);
}

bool BoxesOverlap(const CInstance* a, const CInstance* b) {
    // Widening to 64 bits keeps the + 1 from overflowing at the int32 maximum. With a right edge
    // of 9, a neighbour starting at 9 overlaps (9 < 10) and one starting at 10 does not.
    return int64_t(a->m_bboxLeft) < int64_t(b->m_bboxRight) + 1 &&
           int64_t(b->m_bboxLeft) < int64_t(a->m_bboxRight) + 1 &&
           int64_t(a->m_bboxTop) < int64_t(b->m_bboxBottom) + 1 &&
           int64_t(b->m_bboxTop) < int64_t(a->m_bboxBottom) + 1;
}

// The rectangle rejections shared by the rectangle, ellipse and line tests.
bool RejectsExtent(const CInstance* inst, double x1, double y1, double x2, double y2) {
    // The far side is exclusive and the near side inclusive: for a box of 10..19, a shape starting
    // at x = 20 is rejected, while one ending exactly at x = 10 is kept for the later tests. The
    // shape's corners may come in either order.
    return std::min(x1, x2) >= double(inst->m_bboxRight) + 1.0 ||
           double(inst->m_bboxLeft) > std::max(x1, x2) ||
           std::min(y1, y2) >= double(inst->m_bboxBottom) + 1.0 || double(inst->m_bboxTop) > std::max(y1, y2);
}

// The extreme projections of a convex shape lie at its corners, so four dot products give its
// whole interval on the axis. The result does not depend on the order of the corners.
void Project(const OrientedBox& box, float ax, float ay, double* lo, double* hi) {
    double mn = box.x[0] * ax + box.y[0] * ay, mx = mn;
    for (int k = 1; k < 4; ++k) {
        const double p = box.x[k] * ax + box.y[k] * ay;
        mn = std::min(mn, p);
        mx = std::max(mx, p);
    }
    *lo = mn;
    *hi = mx;
}

// Turns the edge by a quarter and scales it to length 1: an edge of (3, 4) has length 5 and gives
// the axis (-0.8, 0.6). The differences are taken in double before narrowing, which keeps more of
// a small edge far from the room's origin.
void EdgeNormal(double x0, double y0, double x1, double y1, float* ax, float* ay) {
    const float dx = float(x1 - x0), dy = float(y1 - y0);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) {
        *ax = *ay = 0.0f;
        return;
    }
    *ax = -dy / length;
    *ay = dx / length;
}

// Skeleton against anything: a has skeleton state.
bool CollisionSkeleton(CInstance* a, CSkeletonInstance* skeleton, CInstance* b, bool precise) {
    // Both boxes are brought up to date before they are compared, pose first and dirty sprite box
    // second. This happens whatever recomputeBoxes the caller gave Collision_Instance, as that
    // choice is not passed on.
    RefreshSkeletonBox(a, skeleton);
    CSkeletonInstance* other = b->GetSkeleton();
    if (other) RefreshSkeletonBox(b, other);
    RecomputeIfDirty(a);
    RecomputeIfDirty(b);
    if (!BoxesOverlap(a, b)) return false;
    const CSprite* bs = CollisionSprite(b);
    if (!HasFrames(bs)) return false;
    // Collision_Instance sends a here only when its mask index is negative, so its own sprite is
    // also its collision sprite. It may be null, and then b's sprite alone decides whether
    // precision applies.
    const CSprite* as = Sprite_Get(a->m_spriteIndex);
    const bool anyPrecise = (as && as->precise) || bs->precise;
    if (!precise || !anyPrecise) return true;
    const SkeletonPose pose = CInstance_SkeletonPose(a, skeleton);
    if (other) return skeleton->CollideSkeleton(pose, other, CInstance_SkeletonPose(b, other));
    bs->UnpackMasks();
    return skeleton->CollideSprite(pose, bs, FrameOf(b), BoxOf(b), b->m_x, b->m_y, b->m_imageXScale,
                                   b->m_imageYScale, b->m_imageAngle);
}

bool IsRotated(const CSprite* s) { return s->rotatedRectangle; }

}  // namespace

SkeletonPose CInstance_SkeletonPose(CInstance* inst, const CSkeletonInstance* skeleton) {
    SkeletonPose pose;
    pose.sprite = Sprite_Get(inst->m_spriteIndex);
    pose.frame = inst->GetImageIndex();
    const float frames = skeleton->GetAnimationFrames(pose.sprite, 0);
    // With 10 frames an index of 12.5 becomes 2.5. A count of 0 leaves the index alone, since a
    // remainder by 0 has no value.
    if (frames > 0) pose.frame = PositiveFmod(pose.frame, frames);
    pose.x = inst->m_x;
    pose.y = inst->m_y;
    pose.xscale = inst->m_imageXScale;
    pose.yscale = inst->m_imageYScale;
    pose.angle = inst->m_imageAngle;
    pose.drawn = CurrentDrawnInstance();
    return pose;
}

int32_t RoundHalfEven(double value) {
    // Only NaN differs from itself. It has to be caught first, because it would pass both range
    // checks below and reach a cast that is undefined for it.
    if (!(value == value)) return 0;
    // Ties go to even under the default floating-point rounding mode, which this call follows: 2.5
    // gives 2 and 3.5 gives 4. The limits are checked before the cast because converting an
    // out-of-range double to int32 is undefined.
    const double r = std::nearbyint(value);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

// The cast drops the fraction, so 2.7 gives 2 and -2.7 gives -2. As in RoundHalfEven, NaN and
// values beyond the range are settled before it.
int32_t TruncToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

void Compute_BoundingBox(CInstance* inst, bool updateIndex) {
    // Read before any branch writes the new edges, because the index update at the end needs the
    // box being replaced.
    const int32_t old[4] = {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
    const CSprite* s = CollisionSprite(inst);
    const uint32_t cleared = inst->m_instFlags & ~uint32_t(INSTFLAG_BBOX_DIRTY | kInstFlagPreciseMask);
    // Without a sprite the box is the single pixel at the truncated position: (10.7, -3.2) gives
    // 10 for left and right and -3 for top and bottom. This path returns before the index update,
    // even when updateIndex is set.
    if (!s) {
        inst->m_bboxLeft = inst->m_bboxRight = TruncToInt32(inst->m_x);
        inst->m_bboxTop = inst->m_bboxBottom = TruncToInt32(inst->m_y);
        inst->m_instFlags = cleared;
        return;
    }
    const float x = inst->m_x, y = inst->m_y, xs = inst->m_imageXScale, ys = inst->m_imageYScale;
    if (inst->m_imageAngle == 0.0f && !s->NineSliceEnabled()) {
        // The far edge is measured from the rounded near edge, so a fractional position does not
        // change the width. For columns 0..15, origin 8, scale 2 and x = 100, l is 84 and r is 84
        // + 32 = 116, stored as 84..115. Scale -1 gives l = 108 and r = 92, which the minimum and
        // maximum put in order as 92..107. Scale 0 leaves the right edge one below the left.
        const int32_t l = RoundHalfEven(float(s->bboxLeft - s->xOrigin) * xs + x);
        const int32_t r = RoundHalfEven(float(s->bboxRight - s->bboxLeft + 1) * xs + float(l));
        const int32_t t = RoundHalfEven(float(s->bboxTop - s->yOrigin) * ys + y);
        const int32_t b = RoundHalfEven(float(s->bboxBottom - s->bboxTop + 1) * ys + float(t));
        inst->m_bboxLeft = std::min(l, r);
        inst->m_bboxRight = MinusOne(std::max(l, r));
        inst->m_bboxTop = std::min(t, b);
        inst->m_bboxBottom = MinusOne(std::max(t, b));
    } else if (inst->m_imageAngle == 0.0f) {
        // These edges are already scaled and inclusive, so they are only moved to the position and
        // truncated, with no pixel taken off the far side.
        const SpriteBox box = s->GetScaledBBox(xs, ys);
        inst->m_bboxLeft = TruncToInt32(double(box.left) + x);
        inst->m_bboxTop = TruncToInt32(double(box.top) + y);
        inst->m_bboxRight = TruncToInt32(double(box.right) + x);
        inst->m_bboxBottom = TruncToInt32(double(box.bottom) + y);
    } else {
        double xa, xb, ya, yb;
        // Each edge takes the extreme of the x part and of the y part separately, which gives the
        // box around all four turned corners. At 90 degrees, extents 0..10 by 0..4 placed at (100,
        // 100) give columns 100..103 and rows 90..99: positive angles turn counter-clockwise on a
        // y-down screen.
        Extents(inst, s, &xa, &xb, &ya, &yb);
        const double angle = double(inst->m_imageAngle) * kDegToRad;
        const double c = std::cos(angle), sn = std::sin(angle);
        inst->m_bboxLeft = RoundHalfEven(x + std::min(c * xa, c * xb) + std::min(sn * ya, sn * yb));
        inst->m_bboxRight =
            MinusOne(RoundHalfEven(x + std::max(c * xa, c * xb) + std::max(sn * ya, sn * yb)));
        inst->m_bboxTop = RoundHalfEven(y + std::min(c * ya, c * yb) - std::max(sn * xa, sn * xb));
        inst->m_bboxBottom =
            MinusOne(RoundHalfEven(y + std::max(c * ya, c * yb) - std::min(sn * xa, sn * xb)));
    }
    // The precise bit was cleared together with the dirty one and returns only if this sprite is
    // precise, so a bit left by an earlier sprite or pose does not survive.
    inst->m_instFlags = cleared | (s->precise ? kInstFlagPreciseMask : 0u);
    // Comes last, so the index sees the instance with its new box and flags in place.
    if (updateIndex) InstanceTree_Update(inst, old);
}

void CInstance_UpdatePlaceBox(CInstance* inst, bool updateIndex) {
    // m_pSkeleton, not GetSkeleton: a skeleton not made yet has never been posed, and a bitmap
    // instance pays nothing more than this test.
    if (CSkeletonInstance* skeleton = inst->m_pSkeleton) {
        // Saved before the refresh overwrites it. With a skeleton the box is taken from the pose
        // on each call, dirty or not; if the pose shows none, control falls through to the
        // sprite's box below.
        const int32_t old[4] = {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
        if (RefreshSkeletonBox(inst, skeleton)) {
            if (updateIndex) InstanceTree_Update(inst, old);
            return;
        }
    }
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, updateIndex);
}

void CInstance_PoseSkeletonInPlace(CInstance* inst) {
    if (CSkeletonInstance* skeleton = inst->m_pSkeleton) {
        // The box is thrown away; the call is made for the pose it leaves in the skeleton.
        int32_t box[4];
        PoseSkeletonBox(inst, skeleton, box);
    }
}

OrientedBox CInstance_GetOrientedBox(CInstance* inst) {
    OrientedBox box{};
    const CSprite* s = CollisionSprite(inst);
    // Without a sprite the extents stay 0 and all four corners fall on one point, which the
    // overlap and containment tests then count as apart.
    double xa = 0, xb = 0, ya = 0, yb = 0;
    if (s) Extents(inst, s, &xa, &xb, &ya, &yb);
    // The negated angle with the ordinary rotation formulas below gives the same turn as the signs
    // in Compute_BoundingBox, so the two must change together.
    const double angle = -double(inst->m_imageAngle) * kDegToRad;
    const double c = std::cos(angle), sn = std::sin(angle);
    // The half-pixel shift puts whole coordinates at pixel centres. Extents 0..16 at x = 100
    // become 99.5..115.5, so points 100 to 115 lie strictly inside and the strict comparisons lose
    // no edge pixel.
    const double px = double(inst->m_x) - 0.5, py = double(inst->m_y) - 0.5;
    // The corners go round the box, so edges 0-1 and 1-2 are neighbouring sides, as
    // OrientedBox_GetAxes needs.
    const double ex[4] = {xa, xb, xb, xa}, ey[4] = {ya, ya, yb, yb};
    for (int k = 0; k < 4; ++k) {
        box.x[k] = c * ex[k] - sn * ey[k] + px;
        box.y[k] = c * ey[k] + sn * ex[k] + py;
    }
    return box;
}

BoxAxes OrientedBox_GetAxes(const OrientedBox& box) {
    BoxAxes axes{};
    // Two edges are enough for a box: the other two are parallel to them and would give the same
    // axes again.
    EdgeNormal(box.x[0], box.y[0], box.x[1], box.y[1], &axes.x[0], &axes.y[0]);
    EdgeNormal(box.x[1], box.y[1], box.x[2], box.y[2], &axes.x[1], &axes.y[1]);
    return axes;
}

bool OrientedBox_Overlaps(const OrientedBox& a, const OrientedBox& b) {
    const BoxAxes axesA = OrientedBox_GetAxes(a), axesB = OrientedBox_GetAxes(b);
    // For two convex shapes, one axis with disjoint projections proves them apart, so the loop can
    // stop at the first. Overlap needs all four axes, two from each box, to fail to separate them.
    const float ax[4] = {axesA.x[0], axesA.x[1], axesB.x[0], axesB.x[1]};
    const float ay[4] = {axesA.y[0], axesA.y[1], axesB.y[0], axesB.y[1]};
    for (int k = 0; k < 4; ++k) {
        double minA, maxA, minB, maxB;
        Project(a, ax[k], ay[k], &minA, &maxA);
        Project(b, ax[k], ay[k], &minB, &maxB);
        if (maxA <= minB || minA >= maxB) return false;
    }
    return true;
}

bool OrientedBox_ContainsPoint(const OrientedBox& box, double x, double y) {
    const BoxAxes axes = OrientedBox_GetAxes(box);
    for (int k = 0; k < 2; ++k) {
        double lo, hi;
        Project(box, axes.x[k], axes.y[k], &lo, &hi);
        const double p = x * axes.x[k] + y * axes.y[k];
        // Written as a negated "inside", so a NaN coordinate, for which both comparisons are
        // false, counts as outside.
        if (!(p > lo && p < hi)) return false;
    }
    return true;
}

bool OrientedBox_OverlapsLine(const OrientedBox& box, double x1, double y1, double x2, double y2) {
    const BoxAxes axes = OrientedBox_GetAxes(box);
    for (int k = 0; k < 2; ++k) {
        double lo, hi;
        Project(box, axes.x[k], axes.y[k], &lo, &hi);
        const double p1 = x1 * axes.x[k] + y1 * axes.y[k], p2 = x2 * axes.x[k] + y2 * axes.y[k];
        if (hi <= std::min(p1, p2) || std::max(p1, p2) <= lo) return false;
    }
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) return true;
    // The box's own axes miss a line that passes a corner diagonally. For a box of 0..10 by 0..10,
    // the line (9, -4) to (14, 1) overlaps it on both axes, but on the line's normal it lies at
    // about -9.19 while the box spans -7.07..7.07. A line has one value on its normal, so a hit
    // needs box corners on both sides of it.
    const double nx = -dy / length, ny = dx / length;
    const double v = x1 * nx + y1 * ny;
    double lo = box.x[0] * nx + box.y[0] * ny, hi = lo;
    for (int k = 1; k < 4; ++k) {
        const double p = box.x[k] * nx + box.y[k] * ny;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    return v > lo && v < hi;
}

bool OrientedBox_OverlapsEllipse(const OrientedBox& box, double cx, double cy, double rx, double ry) {
    // A flat ellipse is tested as the line it collapses to, which also keeps a zero rx out of the
    // division below.
    if (rx == 0.0 || ry == 0.0) return OrientedBox_OverlapsLine(box, cx - rx, cy - ry, cx + rx, cy + ry);
    // Scaling x by ry / rx turns the ellipse into a circle: radii 20 and 10 give a factor of 0.5
    // and a circle of radius 10. The box and the centre must be scaled by the same factor.
    const double k = std::fabs(ry / rx), radius = std::fabs(ry);
    OrientedBox t = box;
    for (double& x : t.x) x *= k;
    const double tcx = cx * k;
    // The axes are taken after scaling, because a turned box becomes a slanted parallelogram and
    // its old normals no longer fit. Opposite sides stay parallel, so two axes still cover its
    // edges.
    const BoxAxes axes = OrientedBox_GetAxes(t);
    for (int a = 0; a < 2; ++a) {
        double lo, hi;
        Project(t, axes.x[a], axes.y[a], &lo, &hi);
        const double p = tcx * axes.x[a] + cy * axes.y[a];
        if (!(p - radius < hi && p + radius > lo)) return false;
    }
    return true;
}

bool Collision_Instance(CInstance* a, CInstance* b, bool precise, bool recomputeBoxes) {
    if (a == b || !a || !b || IsDead(a) || IsDead(b)) return false;
    // A mask sprite takes the place of the skeleton, so only an instance without one is tested by
    // its pose. CollisionSkeleton expects the posed instance first, hence the swapped arguments
    // when only b qualifies.
    if (a->m_maskIndex < 0) {
        if (CSkeletonInstance* skeleton = a->GetSkeleton()) return CollisionSkeleton(a, skeleton, b, precise);
    }
    if (b->m_maskIndex < 0) {
        if (CSkeletonInstance* skeleton = b->GetSkeleton()) return CollisionSkeleton(b, skeleton, a, precise);
    }
    // When false, the boxes are compared as they stand, so the caller must have brought them up to
    // date.
    if (recomputeBoxes) {
        RecomputeIfDirty(b);
        RecomputeIfDirty(a);
    }
    if (!BoxesOverlap(a, b)) return false;
    const CSprite* as = CollisionSprite(a);
    const CSprite* bs = CollisionSprite(b);
    if (!HasFrames(as) || !HasFrames(bs)) return false;
    const bool anyPrecise = as->precise || bs->precise;
    // For two plain box sprites the overlap found above is already the full answer. If either is a
    // rotated-box sprite, or a precise test will follow, the oriented boxes are compared first and
    // can end the test before the costlier mask comparison.
    if (!IsRotated(as) && !IsRotated(bs) && (!precise || !anyPrecise)) return true;
    if (!OrientedBox_Overlaps(CInstance_GetOrientedBox(a), CInstance_GetOrientedBox(b))) return false;
    if (!precise || !anyPrecise) return true;
    return PreciseCollision(as, FrameOf(a), BoxOf(a), a->m_x, a->m_y, a->m_imageXScale, a->m_imageYScale,
                            a->m_imageAngle, bs, FrameOf(b), BoxOf(b), b->m_x, b->m_y, b->m_imageXScale,
                            b->m_imageYScale, b->m_imageAngle);
}

bool CInstance_CollisionPoint(CInstance* inst, double x, double y, bool precise) {
    if (!inst || IsDead(inst)) return false;
    PrepareForShape(inst);
    if (x >= double(inst->m_bboxRight) + 1.0 || x < double(inst->m_bboxLeft) ||
        y >= double(inst->m_bboxBottom) + 1.0 || y < double(inst->m_bboxTop))
        return false;
    const CSprite* s = CollisionSprite(inst);
    if (!HasFrames(s)) return false;
    if (IsRotated(s) && !OrientedBox_ContainsPoint(CInstance_GetOrientedBox(inst), x, y)) return false;
    // This test reads precision from the sprite, whereas the rectangle, ellipse and line tests
    // read the instance flag, which a skeleton's pose also sets.
    if (!precise || !s->precise) return true;
    const int32_t px = RoundHalfEven(x), py = RoundHalfEven(y);
    if (CSkeletonInstance* skeleton = inst->m_pSkeleton)
        return skeleton->CollidePoint(CInstance_SkeletonPose(inst, skeleton), px, py);
    return s->PreciseCollisionPoint(FrameOf(inst), BoxOf(inst), RoundHalfEven(inst->m_x),
                                    RoundHalfEven(inst->m_y), inst->m_imageXScale, inst->m_imageYScale,
                                    inst->m_imageAngle, px, py);
}

bool CInstance_CollisionRectangle(CInstance* inst, double x1, double y1, double x2, double y2, bool precise) {
    if (!inst || IsDead(inst)) return false;
    PrepareForShape(inst);
    if (RejectsExtent(inst, x1, y1, x2, y2)) return false;
    const CSprite* s = CollisionSprite(inst);
    if (!HasFrames(s)) return false;
    if (IsRotated(s)) {
        const OrientedBox rect{{x1, x2, x1, x2}, {y1, y1, y2, y2}};
        if (!OrientedBox_Overlaps(CInstance_GetOrientedBox(inst), rect)) return false;
    }
    // PrepareForShape has just refreshed this flag, so it describes the box used above, whether
    // that came from the sprite or from a pose.
    if (!precise || !(inst->m_instFlags & kInstFlagPreciseMask)) return true;
    // The corners may arrive in any order; they are sorted here because the tests below receive
    // them as left, top, right, bottom.
    const int32_t l = RoundHalfEven(std::min(x1, x2)), r = RoundHalfEven(std::max(x1, x2));
    const int32_t t = RoundHalfEven(std::min(y1, y2)), b = RoundHalfEven(std::max(y1, y2));
    if (CSkeletonInstance* skeleton = inst->m_pSkeleton)
        return skeleton->CollideRectangle(CInstance_SkeletonPose(inst, skeleton), l, t, r, b);
    return s->PreciseCollisionRectangle(FrameOf(inst), BoxOf(inst), RoundHalfEven(inst->m_x),
                                        RoundHalfEven(inst->m_y), inst->m_imageXScale, inst->m_imageYScale,
                                        inst->m_imageAngle, l, t, r, b);
}

bool CInstance_CollisionEllipse(CInstance* inst, double x1, double y1, double x2, double y2, bool precise) {
    if (!inst || IsDead(inst)) return false;
    PrepareForShape(inst);
    if (RejectsExtent(inst, x1, y1, x2, y2)) return false;
    const CSprite* s = CollisionSprite(inst);
    if (!HasFrames(s)) return false;
    // An ellipse that rounds to a single column or row is handled as a rectangle, from the
    // original unrounded corners.
    if (RoundHalfEven(x1) == RoundHalfEven(x2) || RoundHalfEven(y1) == RoundHalfEven(y2))
        return CInstance_CollisionRectangle(inst, x1, y1, x2, y2, precise);
    const double cx = (x1 + x2) * 0.5, cy = (y1 + y2) * 0.5;
    // The corner test below proves a miss only when the centre lies diagonally off the box. Level
    // with a side, the ellipse could reach in between two corners while all four stay outside it.
    const bool outsideX = cx < double(inst->m_bboxLeft) || cx > double(inst->m_bboxRight);
    const bool outsideY = cy < double(inst->m_bboxTop) || cy > double(inst->m_bboxBottom);
    // Held in 64 bits so the sums and differences below cannot overflow. The values themselves
    // come from int32, so casting them back later loses nothing.
    const int64_t ix1 = RoundHalfEven(std::min(x1, x2)), ix2 = RoundHalfEven(std::max(x1, x2));
    const int64_t iy1 = RoundHalfEven(std::min(y1, y2)), iy2 = RoundHalfEven(std::max(y1, y2));
    if (outsideX && outsideY) {
        const double icx = double((ix1 + ix2) / 2), icy = double((iy1 + iy2) / 2);
        const double irx = double((ix2 - ix1) / 2), iry = double((iy2 - iy1) / 2);
        const double cornersX[4] = {double(inst->m_bboxLeft), double(inst->m_bboxLeft),
                                    double(inst->m_bboxRight), double(inst->m_bboxRight)};
        const double cornersY[4] = {double(inst->m_bboxTop), double(inst->m_bboxBottom),
                                    double(inst->m_bboxTop), double(inst->m_bboxBottom)};
        bool allOutside = true;
        for (int k = 0; k < 4 && allOutside; ++k) {
            const double dx = (icx - cornersX[k]) / irx, dy = (icy - cornersY[k]) / iry;
            // A corner is outside when its scaled squared distance exceeds 1: with radii 10 and 5,
            // an offset of (8, 4) gives 0.64 + 0.64 = 1.28. Halving a width of 1 gives radius 0,
            // and 0 / 0 is NaN; the negated comparison counts that as not outside, so the later
            // tests decide.
            if (!(dx * dx + dy * dy > 1.0)) allOutside = false;
        }
        if (allOutside) return false;
    }
    if (IsRotated(s) && !OrientedBox_OverlapsEllipse(CInstance_GetOrientedBox(inst), cx, cy,
                                                     std::fabs(x2 - x1) * 0.5, std::fabs(y2 - y1) * 0.5))
        return false;
    if (!precise || !(inst->m_instFlags & kInstFlagPreciseMask)) return true;
    if (CSkeletonInstance* skeleton = inst->m_pSkeleton)
        return skeleton->CollideEllipse(CInstance_SkeletonPose(inst, skeleton), int32_t(ix1), int32_t(iy1),
                                        int32_t(ix2), int32_t(iy2));
    return s->PreciseCollisionEllipse(
        FrameOf(inst), BoxOf(inst), RoundHalfEven(inst->m_x), RoundHalfEven(inst->m_y), inst->m_imageXScale,
        inst->m_imageYScale, inst->m_imageAngle, int32_t(ix1), int32_t(iy1), int32_t(ix2), int32_t(iy2));
}

bool CInstance_CollisionLine(CInstance* inst, double x1, double y1, double x2, double y2, bool precise) {
    if (!inst || IsDead(inst)) return false;
    PrepareForShape(inst);
    if (RejectsExtent(inst, x1, y1, x2, y2)) return false;
    // Ordered left to right, so only the first end can need clipping at the left edge and only the
    // second at the right. The y values move with their ends to keep the slope.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double left = inst->m_bboxLeft, right1 = double(inst->m_bboxRight) + 1.0;
    // The division cannot be by zero: RejectsExtent has already ruled out a line ending before the
    // left edge, so x2 is beyond x1 here. For the line (0, 0) to (20, 10) and a left edge of 10,
    // the start moves to (10, 5).
    if (left > x1) {
        y1 += (left - x1) * (y2 - y1) / (x2 - x1);
        x1 = left;
    }
    if (x2 > right1) {
        // Continues from the clipped start: with that line and an exclusive right edge of 15, y2
        // becomes 5 + 5 * 5 / 10 = 7.5.
        y2 = y1 + (right1 - x1) * (y2 - y1) / (x2 - x1);
        x2 = right1;
    }
    const double top = inst->m_bboxTop, bottom1 = double(inst->m_bboxBottom) + 1.0;
    // Needs the clipped ends. The line (0, 0) to (100, 100) overlaps the extents of a box with
    // columns 60..69 and rows 10..19, but over those columns its y runs from 60 to 70, wholly
    // below the box.
    if ((y1 < top && y2 < top) || (y1 >= bottom1 && y2 >= bottom1)) return false;
    const CSprite* s = CollisionSprite(inst);
    if (!HasFrames(s)) return false;
    if (IsRotated(s) && !OrientedBox_OverlapsLine(CInstance_GetOrientedBox(inst), x1, y1, x2, y2))
        return false;
    if (!precise || !(inst->m_instFlags & kInstFlagPreciseMask)) return true;
    // Rounds the clipped ends, so the sprite's or skeleton's test receives only the part of the
    // line over the box's columns.
    const int32_t ix1 = RoundHalfEven(x1), iy1 = RoundHalfEven(y1), ix2 = RoundHalfEven(x2),
                  iy2 = RoundHalfEven(y2);
    if (CSkeletonInstance* skeleton = inst->m_pSkeleton)
        return skeleton->CollideLine(CInstance_SkeletonPose(inst, skeleton), ix1, iy1, ix2, iy2);
    return s->PreciseCollisionLine(FrameOf(inst), BoxOf(inst), RoundHalfEven(inst->m_x),
                                   RoundHalfEven(inst->m_y), inst->m_imageXScale, inst->m_imageYScale,
                                   inst->m_imageAngle, ix1, iy1, ix2, iy2);
}
