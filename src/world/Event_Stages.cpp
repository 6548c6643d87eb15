// HandleStep, HandleAlarm and HandleOther over the per-event object lists. Boxes are brought up
// to date only when an instance's dirty flag says so. The view quadrilateral's inside is found
// from its winding (the sign of its area), so camera matrices that flip y work the same as the
// older views' corner order.
#include "world/Event_Stages.h"

#include <algorithm>
#include <cmath>

#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"
#include "world/Instance_Collision.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "room/Room_Class.h"
#include "sprites/Sprite_Main.h"
#include "world/GameHeader.h"
#include "runtime/Instance.h"
#include "gfx/CameraManager.h"

namespace {

// Sizes the region arrays in HandleOther and bounds the view index. The view number is added to
// subtypes 40 and 50, whose named ranges hold eight entries each.
constexpr int32_t kViewCount = 8;

bool HasSpriteOrMask(const CInstance* inst) { return Sprite_Exists(inst->m_spriteIndex) || Sprite_Exists(inst->m_maskIndex); }

// Has to run before any m_bbox field is read, or a moved instance could be tested with its old
// box.
void FreshBox(CInstance* inst) {
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, true);
}

// Cross product of edge k, from corner k to the next, with the vector from corner k to the point.
// Its sign tells the side and 0 means on the line. For an edge from (0,0) to (10,0), the point
// (5,5) gives 10 * 5 - 0 * 5 = 50. The "& 3" closes the shape by leading corner 3 back to corner
// 0.
float Cross(const ViewRegion& region, int32_t k, float x, float y) {
    const int32_t n = (k + 1) & 3;
    const float ex = region.cx[n] - region.cx[k], ey = region.cy[n] - region.cy[k];
    return ex * (y - region.cy[k]) - ey * (x - region.cx[k]);
}

// +1 when the inside lies to the positive side of each edge, -1 to the negative, 0 degenerate.
float InsideSign(const ViewRegion& region) {
    // The shoelace sum is twice the signed area, and halving is left out as only the sign matters.
    // Corners (0,0), (10,0), (10,10), (0,10) add up to 200, so the sign is +1; the reverse order
    // gives -1.
    float area = 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t n = (k + 1) & 3;
        area += region.cx[k] * region.cy[n] - region.cx[n] * region.cy[k];
    }
    // A sign of 0 turns the products in the callers into 0. The strict tests then find nothing
    // outside, while the "<= 0" test in ViewRegion_BoxOutside finds the box outside.
    return area > 0.0f ? 1.0f : (area < 0.0f ? -1.0f : 0.0f);
}

// Writes the corners in the order left-top, right-top, right-bottom, left-bottom.
void BoxCorners(const CInstance* inst, float bx[4], float by[4]) {
    bx[0] = bx[3] = float(inst->m_bboxLeft);
    bx[1] = bx[2] = float(inst->m_bboxRight);
    by[0] = by[1] = float(inst->m_bboxTop);
    by[2] = by[3] = float(inst->m_bboxBottom);
}

// A corner lying exactly on an edge does not count. OnViewBoundary pairs this with
// ViewRegion_BoxOutside to find boxes that straddle an edge.
bool AnyCornerStrictlyOutside(const ViewRegion& region, const float bx[4], const float by[4]) {
    const float sign = InsideSign(region);
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t c = 0; c < 4; ++c)
            if (Cross(region, k, bx[c], by[c]) * sign < 0.0f) return true;
    return false;
}

void SetRectFromCorners(ViewRegion* region) {
    float minX = region->cx[0], maxX = minX, minY = region->cy[0], maxY = minY;
    for (int32_t k = 1; k < 4; ++k) {
        minX = std::min(minX, region->cx[k]);
        maxX = std::max(maxX, region->cx[k]);
        minY = std::min(minY, region->cy[k]);
        maxY = std::max(maxY, region->cy[k]);
    }
    region->l = TruncToInt32(minX);
    region->r = TruncToInt32(maxX);
    region->t = TruncToInt32(minY);
    region->b = TruncToInt32(maxY);
}

// With a sprite or mask, the whole box must be past one side; otherwise the position is tested.
// The comparisons are strict, so in a room 640 wide a box whose left is 640 is still inside and
// one at 641 is outside.
bool OutsideRoom(CInstance* inst, const CRoom& g) {
    if (HasSpriteOrMask(inst)) {
        FreshBox(inst);
        return inst->m_bboxRight < 0 || inst->m_bboxLeft > g.width || inst->m_bboxBottom < 0 || inst->m_bboxTop > g.height;
    }
    return inst->m_x < 0.0f || inst->m_x > float(g.width) || inst->m_y < 0.0f || inst->m_y > float(g.height);
}

// One side of the box past the room is enough. In a room 640 wide, a box from 630 to 650
// intersects but is not outside, while a box from 700 to 720 meets both tests.
bool IntersectsBoundary(CInstance* inst, const CRoom& g) {
    if (HasSpriteOrMask(inst)) {
        FreshBox(inst);
        return inst->m_bboxLeft < 0 || inst->m_bboxRight > g.width || inst->m_bboxTop < 0 || inst->m_bboxBottom > g.height;
    }
    return inst->m_x < 0.0f || inst->m_x > float(g.width) || inst->m_y < 0.0f || inst->m_y > float(g.height);
}

// The rectangle is tested first as a cheap rejection. For a rotated view it is only the bounds of
// the quadrilateral, so a point or box in one of its empty corners needs the edge tests that
// follow.
bool OutsideView(CInstance* inst, const ViewRegion& v) {
    if (!HasSpriteOrMask(inst)) {
        const float x = inst->m_x, y = inst->m_y;
        if (x < float(v.l) || x > float(v.r) || y < float(v.t) || y > float(v.b)) return true;
        return v.marker != 0.0f && ViewRegion_PointOutside(v, x, y);
    }
    FreshBox(inst);
    if (inst->m_bboxRight < v.l || inst->m_bboxLeft > v.r || inst->m_bboxBottom < v.t || inst->m_bboxTop > v.b) return true;
    if (v.marker == 0.0f) return false;
    float bx[4], by[4];
    BoxCorners(inst, bx, by);
    return ViewRegion_BoxOutside(v, bx, by);
}

// An instance with neither sprite nor mask is never on a boundary. The others must overlap the
// view before its edges are looked at.
bool OnViewBoundary(CInstance* inst, const ViewRegion& v) {
    if (!HasSpriteOrMask(inst)) return false;
    FreshBox(inst);
    if (!(inst->m_bboxRight >= v.l && inst->m_bboxLeft <= v.r && inst->m_bboxBottom >= v.t && inst->m_bboxTop <= v.b))
        return false;
    // Touching counts here: for a view from 0 to 640, a box from 600 to 640 is on the boundary.
    // The quadrilateral test below instead needs a corner strictly outside.
    if (v.marker == 0.0f)
        return inst->m_bboxRight >= v.r || inst->m_bboxLeft <= v.l || inst->m_bboxBottom >= v.b || inst->m_bboxTop <= v.t;
    float bx[4], by[4];
    BoxCorners(inst, bx, by);
    return !ViewRegion_BoxOutside(v, bx, by) && AnyCornerStrictlyOutside(v, bx, by);
}

}  // namespace

bool ViewRegion_PointOutside(const ViewRegion& region, float x, float y) {
    const float sign = InsideSign(region);
    for (int32_t k = 0; k < 4; ++k)
        if (Cross(region, k, x, y) * sign < 0.0f) return true;
    return false;
}

// Looks for one view edge that has the whole box on its far side. A box can also be separated
// along its own sides, which this does not see; OutsideView and OnViewBoundary cover that with the
// rectangle test beforehand.
bool ViewRegion_BoxOutside(const ViewRegion& region, const float bx[4], const float by[4]) {
    const float sign = InsideSign(region);
    for (int32_t k = 0; k < 4; ++k) {
        bool allBeyond = true;
        for (int32_t c = 0; c < 4 && allBeyond; ++c) allBeyond = Cross(region, k, bx[c], by[c]) * sign <= 0.0f;
        if (allBeyond) return true;
    }
    return false;
}

bool View_ComputeRegion(CRoom* room, int32_t view, ViewRegion* out) {
    // The index and pointers are checked before views[view] is read. On false, out is left
    // untouched, so callers must not use it.
    if (!room || view < 0 || view >= kViewCount || !room->viewsEnabled || !room->views || !room->views[view].enabled)
        return false;
    const RoomView& v = room->views[view];
    *out = ViewRegion{};
    if (g_GameHeader.newerFormat) {
        CCamera* camera = g_CameraManager.Get(v.cameraId);
        // An enabled view with no camera still returns true, with the zeroed region and marker 0.
        if (!camera) return true;
        if (camera->IsDirty()) camera->Update();
        Matrix inverse;
        camera->GetInvViewProjMatrix(&inverse);
        const float* m = inverse.m;
        // Takes the four corners of clip space at depth 0 back into the room. The depth terms of
        // the matrix drop out, and there is no division by w, which suits an affine matrix.
        const float clipX[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, clipY[4] = {1.0f, 1.0f, -1.0f, -1.0f};
        for (int32_t k = 0; k < 4; ++k) {
            out->cx[k] = clipX[k] * m[0] + clipY[k] * m[4] + m[12];
            out->cy[k] = clipX[k] * m[1] + clipY[k] * m[5] + m[13];
        }
        SetRectFromCorners(out);
        // Not an angle: any nonzero marker makes the tests use the corners, so camera views go
        // through the edge tests even when they are not turned.
        out->marker = -1.0f;
        return true;
    }
    if (v.angle <= 0.0001f) {
        out->l = RoundHalfEven(v.viewX);
        out->t = RoundHalfEven(v.viewY);
        out->r = RoundHalfEven(v.viewX + v.viewW);
        out->b = RoundHalfEven(v.viewY + v.viewH);
        // The corners are filled in as well, so the ViewRegion functions work on this region too.
        // The marker stays 0, which keeps the instance tests on the rectangle.
        const float l = float(out->l), t = float(out->t), r = float(out->r), b = float(out->b);
        const float cx[4] = {l, r, r, l}, cy[4] = {t, t, b, b};
        std::copy(cx, cx + 4, out->cx);
        std::copy(cy, cy + 4, out->cy);
        return true;
    }
    const float theta = -v.angle * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float hw = v.viewW * 0.5f, hh = v.viewH * 0.5f;
    const float mx = v.viewX + hw, my = v.viewY + hh;
    // Rotates the half sizes around the view's centre, starting at the left-bottom corner for a
    // small angle. A 40 by 20 view centred on (0,0) at 90 degrees has c = 0 and s = -1, giving
    // (-10,-20), (-10,20), (10,20), (10,-20). This winds opposite to the unrotated corners, hence
    // InsideSign.
    const float cx[4] = {mx - hw * c + hh * s, mx + hw * c + hh * s, mx + hw * c - hh * s, mx - hw * c - hh * s};
    const float cy[4] = {my + hw * s + hh * c, my - hw * s + hh * c, my - hw * s - hh * c, my + hw * s - hh * c};
    std::copy(cx, cx + 4, out->cx);
    std::copy(cy, cy + 4, out->cy);
    SetRectFromCorners(out);
    out->marker = v.angle;
    return true;
}

void HandleStep(int32_t subtype) {
    EventPass_Perform(EVENT_STEP, subtype);
}

void HandleAlarm() {
    const uint64_t pass = g_EventPassCounter++;
    for (int32_t alarm = 0; alarm < 12; ++alarm) {
        auto tick = [alarm](CInstance* inst) {
            int32_t& counter = inst->m_alarms[alarm];
            // A negative counter is idle. A counter of 1 drops to 0 and fires; on the next call 0
            // drops to -1 without firing, and the alarm rests.
            if (counter < 0) return;
            // Counting down before the event lets the handler set the alarm again: nothing here
            // touches the counter afterwards.
            --counter;
            if (counter == 0) PerformEventSafe(inst, inst, EVENT_ALARM, alarm);
        };
        EventPass_Walk(pass, EVENT_ALARM, alarm, tick);
    }
}

void HandleOther() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const CRoom& geometry = *room;

    EventPass_Run(EVENT_OTHER, OTHER_OUTSIDE_ROOM, [&geometry](CInstance* inst) {
        // Fires only on the change from inside to outside, using the flag of the previous check.
        // The result is taken before the event, so a handler that moves the instance back still
        // leaves the flag set until the next check.
        const bool outside = OutsideRoom(inst, geometry);
        if (outside && !(inst->m_instFlags & kInstFlagOutsideRoom)) PerformEventSafe(inst, inst, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
        if (outside) inst->m_instFlags |= kInstFlagOutsideRoom;
        else inst->m_instFlags &= ~kInstFlagOutsideRoom;
    });
    // No flag is kept for this one, so the event repeats on each call while the instance crosses
    // the boundary.
    EventPass_Run(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY, [&geometry](CInstance* inst) {
        if (IntersectsBoundary(inst, geometry)) PerformEventSafe(inst, inst, EVENT_OTHER, OTHER_INTERSECT_BOUNDARY);
    });

    // Computed after the room events and before the view events: view changes made by the former
    // are seen, while those made by the latter wait for the next call.
    ViewRegion regions[kViewCount];
    bool enabled[kViewCount];
    for (int32_t v = 0; v < kViewCount; ++v) enabled[v] = View_ComputeRegion(room, v, &regions[v]);

    uint64_t pass = g_EventPassCounter++;
    for (int32_t v = 0; v < kViewCount; ++v) {
        if (!enabled[v]) continue;
        const ViewRegion& region = regions[v];
        const int32_t subtype = OTHER_OUTSIDE_VIEW0 + v;
        auto visit = [&region, subtype](CInstance* inst) {
            if (OutsideView(inst, region)) PerformEventSafe(inst, inst, EVENT_OTHER, subtype);
        };
        EventPass_Walk(pass, EVENT_OTHER, subtype, visit);
    }
    // The boundary group takes a new pass number after the outside group is finished. Within a
    // group the views share one number and run in order, so view 3 sends 43 in the first group and
    // 53 in this one.
    pass = g_EventPassCounter++;
    for (int32_t v = 0; v < kViewCount; ++v) {
        if (!enabled[v]) continue;
        const ViewRegion& region = regions[v];
        const int32_t subtype = OTHER_BOUNDARY_VIEW0 + v;
        auto visit = [&region, subtype](CInstance* inst) {
            if (OnViewBoundary(inst, region)) PerformEventSafe(inst, inst, EVENT_OTHER, subtype);
        };
        EventPass_Walk(pass, EVENT_OTHER, subtype, visit);
    }
}
