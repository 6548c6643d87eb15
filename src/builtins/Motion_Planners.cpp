/*
 * Moves an instance toward a goal, either one step per call or as a whole route written into a
 * path. The route planners use the instance itself as the probe: they step it repeatedly, add each
 * new position to the path, and a SavedPlace puts it back when they return. Linear motion follows
 * the straight line and stops at an obstacle, while potential motion tries directions to both
 * sides of the line. Both test places through Free, and the potential planners share one
 * process-wide set of settings. Instances are also handed to the grids here, with the collision
 * test as a callback.
 */
#include "builtins/Motion_Planners.h"

#include <algorithm>
#include <cmath>

#include "builtins/Builtins_State.h"
#include "motion/MotionGrid.h"
#include "motion/Path_Class.h"
#include "runtime/Instance.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Query.h"

namespace {

PotentialSettings s_settings;

bool MaskTouches(CInstance* instance, double x1, double y1, double x2, double y2) {
    return CInstance_CollisionRectangle(instance, x1, y1, x2, y2, true);
}

}  // namespace

void MPGrid_AddWorldInstance(int32_t id, CInstance* instance, bool precise) {
    if (!instance || !MPGrid_Get(id)) return;
    // Must come before the grid call, which would otherwise work from the box of an earlier
    // position.
    if (instance->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(instance, true);
    MPGrid_AddInstance(id, instance, precise, MaskTouches);
}

// ---- linear and potential-field motion ----

const PotentialSettings& Motion_GetPotentialSettings() { return s_settings; }

void MotionPlanners_ResetSettings() { s_settings = PotentialSettings{}; }

void Motion_PotentialSettings(float maxRotation, float rotateStep, float ahead, bool onSpot) {
    // The lower bounds keep the probe loop finite: a rotateStep of 0 would never advance it. With
    // 1.0f as the first argument, std::max also turns a NaN into 1.
    s_settings.maxRotation = std::max(1.0f, maxRotation);
    s_settings.rotateStep = std::max(1.0f, rotateStep);
    s_settings.ahead = std::max(1.0f, ahead);
    s_settings.onSpot = onSpot;
}

// Angles are in degrees, counterclockwise on a screen whose y grows downward. From (0, 0) to (10,
// -10) atan2 gives -45 and the answer is 45; to (10, 10) it gives 45 and the answer is 315. Equal
// points give 0.
float Motion_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    const float a = std::atan2(dy, dx) * 180.0f / 3.14159265f;
    return a <= 0.0f ? -a : 360.0f - a;
}

namespace {

bool Free(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
    if (object != -3) return !Command_PlaceMeeting(instance, object, x, y);
    return checkAll ? Command_PlaceEmpty(instance, x, y, -3) : Command_PlaceFree(instance, x, y);
}

void MoveTo(CInstance* instance, float direction, float x, float y) {
    instance->SetDirection(direction);
    instance->SetPosition(x, y);
}

// A goal or step that is not a finite number would walk the caller off to NaN, or a path planner
// on forever: such a request plans and moves nothing.
bool Finite(float a, float b, float c, float d = 0.0f) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Exact comparison is meant: the last step is given xg and yg themselves, not a computed sum, so
// rounding cannot leave it just beside the goal.
bool AtGoal(const CInstance* instance, float xg, float yg) {
    return instance->m_x == xg && instance->m_y == yg;
}

float DistanceTo(const CInstance* instance, float xg, float yg) {
    const float dx = xg - instance->m_x, dy = yg - instance->m_y;
    return std::sqrt(dx * dx + dy * dy);
}

constexpr float kDegToRad = 3.14159265f / 180.0f;

// Tries one heading and moves the instance only if the turn is small enough and both probed places
// are free. On false, position and direction are as before.
bool TryDirection(float a, CInstance* instance, float step, int32_t object, bool checkAll) {
    float h = a;
    while (h <= 0.0f) h += 360.0f;
    while (h >= 360.0f) h -= 360.0f;
    float c = instance->m_direction;
    while (c < 0.0f) c += 360.0f;
    while (c >= 360.0f) c -= 360.0f;
    // The shorter way round: headings 350 and 10 differ by 340, which becomes 20 and passes the
    // default limit of 30.
    float diff = std::fabs(c - h);
    if (diff > 180.0f) diff = 360.0f - diff;
    if (diff > s_settings.maxRotation) return false;
    const float cs = std::cos(a * kDegToRad), sn = std::sin(a * kDegToRad);
    // With step 4 and the default ahead of 3, the place 12 units on is tested first, then the one
    // 4 units on. Places between them are not tested.
    const float far = step * s_settings.ahead;
    if (!Free(instance, instance->m_x + cs * far, instance->m_y - sn * far, object, checkAll)) return false;
    const float x = instance->m_x + cs * step, y = instance->m_y - sn * step;
    if (!Free(instance, x, y, object, checkAll)) return false;
    MoveTo(instance, a, x, y);
    return true;
}

// The probes around the direct direction; the turn on the spot when none is free.
void PotentialProbe(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll) {
    const float g = Motion_PointDirection(instance->m_x, instance->m_y, xg, yg);
    // Offsets grow from 0, so the free heading nearest the goal direction wins. With rotateStep 10
    // the order is 0, -10, +10, -20, +20 and so on up to 170 on each side.
    for (float r = 0.0f; r < 180.0f; r += s_settings.rotateStep) {
        if (TryDirection(g - r, instance, step, object, checkAll)) return;
        if (TryDirection(g + r, instance, step, object, checkAll)) return;
    }
    // Turning without moving brings other headings within maxRotation of the instance's direction,
    // so a later call can take one that was refused now.
    if (s_settings.onSpot) instance->SetDirection(instance->m_direction + s_settings.maxRotation);
}

// Within one step: onto the goal when it is free.
void StepOntoGoal(CInstance* instance, float xg, float yg, int32_t object, bool checkAll) {
    if (Free(instance, xg, yg, object, checkAll))
        MoveTo(instance, Motion_PointDirection(instance->m_x, instance->m_y, xg, yg), xg, yg);
}

// Planning paths leave the caller exactly where it was.
struct SavedPlace {
    // Restoring in the destructor covers each return of the planners, failures included. The
    // constructor reads the instance, so the null checks must come first.
    CInstance* instance;
    float x, y, direction;
    explicit SavedPlace(CInstance* i) : instance(i), x(i->m_x), y(i->m_y), direction(i->m_direction) {}
    ~SavedPlace() {
        instance->SetPosition(x, y);
        instance->SetDirection(direction);
    }
};

void StartPath(CPath* path, const CInstance* instance) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(instance->m_x, instance->m_y, 100.0f);
}

}  // namespace

bool Motion_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll) {
    if (!Finite(xg, yg, step)) return false;
    if (AtGoal(instance, xg, yg)) return true;
    const float d = DistanceTo(instance, xg, yg);
    const bool reached = d <= step;
    // From (0, 0) to (30, 40) with step 5, d is 50 and the new place is (3, 4). Within one step
    // the division is skipped, which also covers a d of 0.
    const float x = reached ? xg : instance->m_x + (xg - instance->m_x) * step / d;
    const float y = reached ? yg : instance->m_y + (yg - instance->m_y) * step / d;
    if (Free(instance, x, y, object, checkAll))
        MoveTo(instance, Motion_PointDirection(instance->m_x, instance->m_y, x, y), x, y);
    // True means the goal was at most one step away, even when the place was taken and the
    // instance stayed put.
    return reached;
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t object,
                       bool checkAll) {
    if (!path || !instance || step <= 0.0f || !Finite(xg, yg, step)) return false;
    SavedPlace saved(instance);
    StartPath(path, instance);
    for (;;) {
        if (AtGoal(instance, xg, yg)) {
            path->AddPoint(xg, yg, 100.0f);
            return true;
        }
        const float ox = instance->m_x, oy = instance->m_y;
        if (Motion_LinearStep(instance, xg, yg, step, object, checkAll)) {
            path->AddPoint(xg, yg, 100.0f);
            return true;
        }
        // No movement means the place was blocked or the step too small to change the coordinates.
        // The next try would be the same, so the loop ends here; the path keeps the points found
        // so far.
        if (instance->m_x == ox && instance->m_y == oy) return false;
        path->AddPoint(instance->m_x, instance->m_y, 100.0f);
    }
}

bool Motion_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t object,
                          bool checkAll) {
    if (!Finite(xg, yg, step)) return false;
    if (AtGoal(instance, xg, yg)) return true;
    if (DistanceTo(instance, xg, yg) <= step) {
        StepOntoGoal(instance, xg, yg, object, checkAll);
        return true;
    }
    PotentialProbe(instance, xg, yg, step, object, checkAll);
    return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor,
                          int32_t object, bool checkAll) {
    if (!path || !instance || factor < 1.0f || step <= 0.0f || !Finite(xg, yg, step, factor)) return false;
    SavedPlace saved(instance);
    // Measured before the walk begins: factor 2 and a goal 100 units away allow a path of 200. A
    // factor below 1 is refused above because no route is shorter than the straight line.
    const float limit = factor * DistanceTo(instance, xg, yg);
    StartPath(path, instance);
    int32_t still = 0;
    float previous = 0.0f;
    for (;;) {
        if (AtGoal(instance, xg, yg)) {
            path->AddPoint(xg, yg, 100.0f);
            return true;
        }
        if (DistanceTo(instance, xg, yg) <= step) {
            StepOntoGoal(instance, xg, yg, object, checkAll);
            path->AddPoint(xg, yg, 100.0f);
            return true;
        }
        PotentialProbe(instance, xg, yg, step, object, checkAll);
        path->AddPoint(instance->m_x, instance->m_y, 100.0f);
        const float length = path->GetLength();
        if (length > limit) return false;
        // A probe that only turned adds a point at the same place, so the length stays equal. The
        // 101st such probe in a row gives up, and one that adds length starts the count again.
        if (length == previous) {
            if (++still > 100) return false;
        } else {
            still = 0;
        }
        previous = length;
    }
}
