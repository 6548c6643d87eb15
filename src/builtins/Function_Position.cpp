// The geometry builtins on numbers (point and rectangle containment) and the distances and grid
// test of the calling instance. Containment is done in 32-bit floats as the collision code does, so
// a point on a boundary lands on the same side whichever builtin asks; the grid test and the
// distance to a point work in doubles because a position a thousandth off the grid must show.
#include <cmath>
#include <cstdint>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Variables.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Query.h"

namespace {

// Both the answer of distance_to_object when nothing matches and its ceiling: the running minimum
// starts here, so an instance farther off than this still reports 1000000.
constexpr float kFarAway = 1000000.0f;
// The comparison with this is strict and in the same units as the position: 0.0005 off a grid line
// passes, 0.002 off fails.
constexpr double kSnapTolerance = 0.001;

// All four edges count as inside. The bounds must come sorted: with l > r or t > b no point
// passes. A NaN coordinate also answers false.
bool Inside(float x, float y, float l, float t, float r, float b) { return x >= l && x <= r && y >= t && y <= b; }

// Call this before reading any m_bbox field; while the dirty flag is set, the stored box may lag
// behind the instance.
void UpdateBox(CInstance* inst) {
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, true);
}

// The corners go to Inside as given, so x1 must not exceed x2, nor y1 exceed y2, for a point to be
// found. rectangle_in_rectangle sorts its corners instead.
BUILTIN(F_PointInRectangle) {
    SetReal(result, Inside(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3),
                           ParamF32(args, argc, 4), ParamF32(args, argc, 5))
                        ? 1.0
                        : 0.0);
}

BUILTIN(F_PointInTriangle) {
    SetReal(result,
            PointInTriangle(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3),
                            ParamF32(args, argc, 4), ParamF32(args, argc, 5), ParamF32(args, argc, 6), ParamF32(args, argc, 7))
                ? 1.0
                : 0.0);
}

// A point on the rim is inside: offsets 3 and 4 give distance 5, which a radius of 5 accepts. The
// radius is compared unsquared, so a negative one contains nothing.
BUILTIN(F_PointInCircle) {
    const float dx = ParamF32(args, argc, 0) - ParamF32(args, argc, 2);
    const float dy = ParamF32(args, argc, 1) - ParamF32(args, argc, 3);
    const float distance = float(std::sqrt(double(dx * dx + dy * dy)));
    SetReal(result, ParamF32(args, argc, 4) >= distance ? 1.0 : 0.0);
}

// Answers 1 when the first rectangle lies wholly in the second, 2 for any other contact and 0 when
// apart. The order of the two matters: (2,2)-(4,4) against (0,0)-(10,10) gives 1, while the
// reverse gives 2.
int32_t RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
    // Sorting lets a script name any two opposite corners, and gives Inside the ordered bounds it
    // needs.
    const float l = std::fmin(sx1, sx2), r = std::fmax(sx1, sx2), t = std::fmin(sy1, sy2), b = std::fmax(sy1, sy2);
    const float L = std::fmin(dx1, dx2), R = std::fmax(dx1, dx2), T = std::fmin(dy1, dy2), B = std::fmax(dy1, dy2);
    const int inside = int(Inside(l, t, L, T, R, B)) + int(Inside(r, t, L, T, R, B)) + int(Inside(r, b, L, T, R, B)) +
                       int(Inside(l, b, L, T, R, B));
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    // Reached only when no corner of the first is in the second, so a hit here means the first
    // surrounds or overlaps the second, which is still 2.
    if (Inside(L, T, l, t, r, b) || Inside(R, T, l, t, r, b) || Inside(R, B, l, t, r, b) || Inside(L, B, l, t, r, b))
        return 2;
    // Edges that cross with no corner of either inside the other (a plus sign of two bars).
    for (float x : {L, R})
        for (float y : {t, b})
            if (x >= l && x <= r && y >= T && y <= B) return 2;
    // The same crossing with the roles swapped: upright edges of the first against level edges of
    // the second. The loop above catches a level first bar, 0..10 by 4..6, against an upright
    // second one, 4..6 by 0..10, at x = 4, y = 4.
    for (float x : {l, r})
        for (float y : {T, B})
            if (x >= L && x <= R && y >= t && y <= b) return 2;
    return 0;
}

BUILTIN(F_RectangleInRectangle) {
    SetReal(result, RectangleInRectangle(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                         ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamF32(args, argc, 5),
                                         ParamF32(args, argc, 6), ParamF32(args, argc, 7)));
}

// Counts rectangle corners inside the triangle first; when there are none, it looks for an axis on
// which the shadows of the two shapes do not overlap. Both shapes are convex, so finding no such
// axis proves that they overlap.
int32_t RectangleInTriangle(const float rx[4], const float ry[4], const float tx[3], const float ty[3]) {
    int inside = 0;
    for (int i = 0; i < 4; ++i) inside += PointInTriangle(rx[i], ry[i], tx[0], ty[0], tx[1], ty[1], tx[2], ty[2]);
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    // The first two axes are the rectangle's own directions, which is enough only because its
    // sides are parallel to x and y. The loop below fills in the other three.
    float ax[5] = {0.0f, 1.0f}, ay[5] = {1.0f, 0.0f};
    for (int e = 0; e < 3; ++e) {
        const int a = e, b = (e + 1) % 3;
        // This is the edge turned by a right angle: the edge (0,0) to (4,0) gives the axis (0,4).
        // It needs no normalising, since both shapes are projected with the same scale.
        ax[2 + e] = ty[a] - ty[b];
        ay[2 + e] = tx[b] - tx[a];
    }
    for (int k = 0; k < 5; ++k) {
        float tMin = INFINITY, tMax = -INFINITY, rMin = INFINITY, rMax = -INFINITY;
        for (int i = 0; i < 3; ++i) {
            const float p = tx[i] * ax[k] + ty[i] * ay[k];
            tMin = std::fmin(tMin, p), tMax = std::fmax(tMax, p);
        }
        for (int i = 0; i < 4; ++i) {
            const float p = rx[i] * ax[k] + ry[i] * ay[k];
            rMin = std::fmin(rMin, p), rMax = std::fmax(rMax, p);
        }
        // Shapes that only touch are apart.
        if (tMin >= rMax || rMin >= tMax) return 0;
    }
    // Overlap without a corner inside, such as a triangle lying wholly within the rectangle.
    return 2;
}

BUILTIN(F_RectangleInTriangle) {
    const float x1 = ParamF32(args, argc, 0), y1 = ParamF32(args, argc, 1), x2 = ParamF32(args, argc, 2),
                y2 = ParamF32(args, argc, 3);
    const float rx[4] = {x1, x2, x2, x1}, ry[4] = {y1, y1, y2, y2};
    const float tx[3] = {ParamF32(args, argc, 4), ParamF32(args, argc, 6), ParamF32(args, argc, 8)};
    const float ty[3] = {ParamF32(args, argc, 5), ParamF32(args, argc, 7), ParamF32(args, argc, 9)};
    SetReal(result, RectangleInTriangle(rx, ry, tx, ty));
}

BUILTIN(F_RectangleInCircle) {
    const float sx1 = ParamF32(args, argc, 0), sy1 = ParamF32(args, argc, 1), sx2 = ParamF32(args, argc, 2),
                sy2 = ParamF32(args, argc, 3);
    const float cx = ParamF32(args, argc, 4), cy = ParamF32(args, argc, 5), radius = ParamF32(args, argc, 6);
    const float r2 = radius * radius;
    // Clamping the centre to the rectangle gives its nearest point, and relies on sx1 <= sx2 and
    // sy1 <= sy2. With x from 0 to 4 and a centre at 10, the nearest x is 4 and nx is -6.
    const float nx = std::fmin(sx2, std::fmax(sx1, cx)) - cx, ny = std::fmin(sy2, std::fmax(sy1, cy)) - cy;
    if (r2 < nx * nx + ny * ny) {
        SetReal(result, 0.0);
        return;
    }
    auto within = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
    // A circle is convex, so four corners within it put the whole rectangle within it.
    const bool all = within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2);
    SetReal(result, all ? 1.0 : 2.0);
}

bool OnGrid(double position, double step) {
    // A step of zero, a negative step or NaN puts no limit on that axis, and it avoids the
    // division below.
    if (!(step > 0.0)) return true;
    return std::fabs(position - std::nearbyint(position / step) * step) < kSnapTolerance;
}

BUILTIN(F_PlaceSnapped) {
    SetReal(result, 0.0);
    self = Instance_RequireSelf(self);
    if (!self) return;
    const double h = ParamReal(args, argc, 0), v = ParamReal(args, argc, 1);
    if (OnGrid(double(self->m_x), h) && OnGrid(double(self->m_y), v)) SetReal(result, 1.0);
}

BUILTIN(F_DistanceToPoint) {
    SetReal(result, 0.0);
    self = Instance_RequireSelf(self);
    if (!self) return;
    UpdateBox(self);
    const double x = ParamReal(args, argc, 0), y = ParamReal(args, argc, 1);
    // Each gap is zero while the point is within the box's span on that axis, so a point inside
    // the box is at distance 0. The sign does not matter, as the gaps are squared: 5 past the
    // right and 12 below gives 13.
    const double dx = x < self->m_bboxLeft ? x - self->m_bboxLeft : x > self->m_bboxRight ? x - self->m_bboxRight : 0.0;
    const double dy = y < self->m_bboxTop ? y - self->m_bboxTop : y > self->m_bboxBottom ? y - self->m_bboxBottom : 0.0;
    SetReal(result, std::sqrt(dx * dx + dy * dy));
}

BUILTIN(F_DistanceToObject) {
    const int32_t target = ParamI32(args, argc, 0);
    float best = kFarAway;
    // Written before the self check, so the early return leaves 1000000 as the answer.
    SetReal(result, best);
    self = Instance_RequireSelf(self);
    if (!self) return;
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, other, false);
    it.skipFlags |= kIterSkipNotLive;
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it)) {
        if (!inst->IsLive()) continue;
        float distance = kFarAway;
        // The caller may match its own target; it then keeps kFarAway instead of scoring 0 and
        // hiding the other instances.
        if (inst != self) {
            UpdateBox(inst);
            UpdateBox(self);
            // The gaps are held as whole numbers and stay 0 where the boxes overlap on that axis.
            // Gaps of 3 and 4 give a distance of 5.
            int32_t dx = 0, dy = 0;
            if (inst->m_bboxRight < self->m_bboxLeft) dx = inst->m_bboxRight - self->m_bboxLeft;
            else if (self->m_bboxRight < inst->m_bboxLeft) dx = inst->m_bboxLeft - self->m_bboxRight;
            if (inst->m_bboxBottom < self->m_bboxTop) dy = inst->m_bboxBottom - self->m_bboxTop;
            else if (self->m_bboxBottom < inst->m_bboxTop) dy = inst->m_bboxTop - self->m_bboxBottom;
            distance = std::sqrt(float(dx) * float(dx) + float(dy) * float(dy));
        }
        if (!(best < distance)) best = distance;
    }
    SetReal(result, best);
}

}  // namespace

// Solves p = corner1 + u * e1 + v * e2 from dot products, so either winding works. For (0,0),
// (4,0), (0,4) and the point (1,1), u and v are both 0.25: inside. The two edges leaving the first
// corner count as inside, but the edge opposite does not: (2,2) gives u + v = 1 and fails.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    const float e1x = x2 - x1, e1y = y2 - y1, e2x = x3 - x1, e2y = y3 - y1, wx = px - x1, wy = py - y1;
    const float d11 = e1x * e1x + e1y * e1y, d22 = e2x * e2x + e2y * e2y, d12 = e1x * e2x + e1y * e2y;
    const float w1 = wx * e1x + wy * e1y, w2 = wx * e2x + wy * e2y;
    const float inverse = 1.0f / (d11 * d22 - d12 * d12);
    const float v = (d11 * w2 - d12 * w1) * inverse;
    const float u = (d22 * w1 - d12 * w2) * inverse;
    // A degenerate triangle makes the inverse infinite and u, v NaN or infinite: no point inside.
    return v >= 0.0f && u >= 0.0f && u + v < 1.0f;
}

// The number in each row matches the count of arguments its handler reads, so the two must change
// together.
const BuiltinRow kRows[] = {
    {"place_snapped", F_PlaceSnapped, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

void Builtins_RegisterPosition() { RegisterRows(kRows); }
