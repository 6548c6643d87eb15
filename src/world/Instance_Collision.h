// Bounding boxes and collision tests. An instance's box (left, top, right, bottom, inclusive
// pixels) is recomputed lazily while the dirty flag is set; every test first compares boxes
// (with right + 1 and bottom + 1, so boxes sharing a pixel overlap), then the oriented box of
// rotated-box sprites (separating axes, touching counts as apart), and last, when the caller asks
// for precision and the mask is precise, the sprite's or skeleton's own test. Coordinates round
// half to even. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonInstance;
struct SkeletonPose;

// Flag 9 of the instance flags word: the box came from a precise mask (or a skeleton's pose).
inline constexpr uint32_t kInstFlagPreciseMask = 0x200;

struct OrientedBox {
    double x[4];
    double y[4];  // corners in cyclic order
};
struct BoxAxes {
    float x[2];
    float y[2];
};

// Recomputes the box from the collision sprite and clears the dirty flag; with `updateIndex` a
// box from a sprite reaches the spatial index with the box it replaced.
void Compute_BoundingBox(CInstance* instance, bool updateIndex);
// The box of an instance placed for a test: with skeleton state whose pose has shown a box (a
// first draw poses it), the skeleton posed at the instance's position gives it (precise, not
// dirty); otherwise a dirty box is recomputed from the collision sprite. With `updateIndex` the
// spatial index follows.
void CInstance_UpdatePlaceBox(CInstance* instance, bool updateIndex);
// Poses the instance's skeleton (once it has shown a box) where the instance now is, after a test
// moved it and put it back; the instance box is left alone.
void CInstance_PoseSkeletonInPlace(CInstance* instance);
// The instance's rotated box from its collision sprite's extents (image_angle, scales).
OrientedBox CInstance_GetOrientedBox(CInstance* instance);

bool Collision_Instance(CInstance* a, CInstance* b, bool precise, bool recomputeBoxes);
// The pose an instance's skeleton takes for its box and collisions, as drawing poses it: the image
// index wrapped within the animation, position, scales, angle and sprite.
SkeletonPose CInstance_SkeletonPose(CInstance* instance, const CSkeletonInstance* skeleton);
bool CInstance_CollisionPoint(CInstance* instance, double x, double y, bool precise);
bool CInstance_CollisionRectangle(CInstance* instance, double x1, double y1, double x2, double y2, bool precise);
// The ellipse inscribed in the rectangle.
bool CInstance_CollisionEllipse(CInstance* instance, double x1, double y1, double x2, double y2, bool precise);
bool CInstance_CollisionLine(CInstance* instance, double x1, double y1, double x2, double y2, bool precise);

BoxAxes OrientedBox_GetAxes(const OrientedBox& box);
bool OrientedBox_Overlaps(const OrientedBox& a, const OrientedBox& b);
bool OrientedBox_ContainsPoint(const OrientedBox& box, double x, double y);
bool OrientedBox_OverlapsLine(const OrientedBox& box, double x1, double y1, double x2, double y2);
bool OrientedBox_OverlapsEllipse(const OrientedBox& box, double cx, double cy, double rx, double ry);

// Nearest integer, ties to even, held within int32 (NaN gives 0).
int32_t RoundHalfEven(double value);
// Toward zero, held within int32 (NaN gives 0).
int32_t TruncToInt32(double value);
