// The recognisers' state machines: every touch starts as an unknown gesture that becomes a tap or
// a drag; a tap may lead to a double tap (and, with tap counting on, to taps counted 2, 3, ...); a
// drag released fast enough ends in a flick; two touches moving along their line start a pinch,
// two touches whose line turns steadily start a rotation. Thresholds are the gesture settings, in
// inches, seconds and degrees.
#include <cmath>
#include <string>

#include "ds/DS_Locked.h"
#include "io/Display.h"
#include "io/Gesture_Internal.h"
#include "io/ViewPorts.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRadiansToDegrees = 57.2957763671875f;
constexpr float kOppositeDegrees = 45.0f;  // pinch: the two motions more than 135 degrees apart
constexpr float kStill = 0.001f;           // inches: below this a touch has not left its point

float Radians(float degrees) { return degrees * kPi / 180.0f; }

float Dot(float ax, float ay, float bx, float by) { return ax * bx + ay * by; }

// Touch motion since touch-down in inches; (0, 0) without samples.
void Motion(const TouchTrack* t, float* vx, float* vy) {
    // Measured from the stored start, not from the oldest sample in the ring, so a long touch
    // keeps its full motion.
    const TouchSample* s = t->LatestSample();
    *vx = s ? s->inchX - t->start.inchX : 0.0f;
    *vy = s ? s->inchY - t->start.inchY : 0.0f;
}

// Skip a pair when a live recogniser of this kind holds both touches, or a live two-finger
// recogniser holds exactly one of them.
bool PairTaken(int32_t a, int32_t b, int32_t kind) {
    for (const CGesture* g : Gesture_List()) {
        const bool ma = g->MatchesTouch(a), mb = g->MatchesTouch(b);
        if (g->recogniserKind == kind && ma && mb) return true;
        // With a pinch on touches 1 and 2, the pair 1 and 3 is refused for both kinds, while 1 and
        // 2 may still start a rotation.
        if (g->TouchCount() >= 2 && ma != mb) return true;
    }
    return false;
}

// Each pair of touches (q earlier, s later), neither released nor taken for the kind.
template <class Visit>
void ForEachFreePair(int32_t kind, Visit visit) {
    // The visitor may append recognisers: PairTaken reads the live list for each pair, so one
    // appended for an earlier pair already blocks later pairs in the same pass. The touch list
    // itself must not change during the walk.
    const std::vector<TouchTrack*>& touches = Gesture_Touches();
    for (size_t qi = 0; qi < touches.size(); ++qi) {
        for (size_t si = qi + 1; si < touches.size(); ++si) {
            const TouchTrack* q = touches[qi];
            const TouchTrack* s = touches[si];
            if (q->released || s->released || PairTaken(q->touchId, s->touchId, kind)) continue;
            visit(q, s);
        }
    }
}

// Compares the two newest samples, which for a held touch are those of this step and the one
// before. A missing touch or a single sample counts as unchanged.
bool Changed(const TouchTrack* t) {
    const TouchSample* latest = t ? t->LatestSample() : nullptr;
    const TouchSample* before = t ? t->Older(1) : nullptr;
    return latest && before && (latest->x != before->x || latest->y != before->y);
}

// Through the recorded view port; the topmost one under the point while none is recorded (and
// when the recorded one has gone since).
void RoomPointThrough(int32_t viewPort, int32_t x, int32_t y, int32_t* rx, int32_t* ry) {
    // The result for the topmost port is written first, so there is a value to fall back on before
    // the recorded port is tried.
    WindowToRoomCoords(x, y, rx, ry);
    if (viewPort >= 0) ViewPort_WindowToRoom(viewPort, x, y, rx, ry);
}

}  // namespace

// Angle of a vector in radians, from 0 to 2 pi, measured from the positive y axis towards positive
// x. The vector (1, 0) gives acos(0) = pi/2, and (-1, 0) is mirrored to 3 pi/2. A zero vector has
// no angle: the result is false and the output is left alone.
bool Gesture_Angle(float wx, float wy, float* angle) {
    const float length = std::sqrt(wx * wx + wy * wy);
    if (!(length > 0.0f)) return false;
    float c = wy / length;
    // Rounding can push the quotient slightly past 1, where acos would return NaN.
    c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
    float a = std::acos(c);
    if (wx < 0.0f) a = 2.0f * kPi - a;
    *angle = a;
    return true;
}

// Signed change by the shorter way round. From 350 to 10 degrees the plain difference is -340, and
// adding a full turn gives +20. One correction is enough because both angles lie between 0 and 2
// pi. The code works in radians.
float Gesture_AngleChange(float from, float to) {
    float c = to - from;
    if (c > kPi) c -= 2.0f * kPi;
    if (c < -kPi) c += 2.0f * kPi;
    return c;
}

// ---- single finger ----

void CSingleFingerGesture::RoomPoint(int32_t x, int32_t y, int32_t* rx, int32_t* ry) const {
    RoomPointThrough(viewPort, x, y, rx, ry);
}

void CGestureUnknown::Update(int64_t now) {
    SampleDevice(now);
    const bool held = Held();
    // Undecided while the finger is down, the press is short and the finger has not moved enough.
    // Held too long or moved, it becomes a drag; released before that, a tap. The successor is
    // appended during the walk of Gesture_Update, so it gets its first update in this same step.
    if (held && !Long(now) && !Moved()) return;
    if (held)
        GestureList_Append(new CGestureDrag(device, now, startX, startY));
    else
        GestureList_Append(new CGestureTap(device, now, curX, curY, startX, startY));
    Finish();
}

// The start stays that of the first press, so with counting on, the third and later taps are also
// measured from there and not from the tap before.
bool CGestureTap::NearStart() const {
    return Gesture_InchDistance(curX - startX, curY - startY) < g_GestureSettings.doubleTapDistance;
}

// The instances are collected afresh at the tap point for each tap, so a series of counted taps
// can reach different instances.
void CGestureTap::EmitTap(int32_t x, int32_t y, int32_t px, int32_t py, int32_t count) {
    const int32_t map = FillEventMap(x, y, px, py);
    DsMap_TryAddReal(map, "tapcount", double(count));
    Collect(GESTURE_TAP, float(x), float(y), false);
    Emit(GESTURE_TAP, map);
}

void CGestureTap::Update(int64_t now) {
    SampleDevice(now);
    if (g_GestureSettings.tapCount)
        UpdateCounting(now);
    else
        UpdateNotCounting(now);
}

void CGestureTap::UpdateCounting(int64_t now) {
    switch (state) {
        // With counting on, the first tap is reported at once. State 1 then waits for another
        // press and state 2 for its release, so three quick taps near each other give events with
        // tapcount 1, 2 and 3.
        case 0:
            tapCount = 1;
            EmitTap(curX, curY, prevX, prevY, tapCount);
            state = 1;
            startTime = now;
            return;
        case 1:
            // The wait for another press is over. No event is due, since each tap was reported at
            // its release.
            if (now - startTime > g_GestureSettings.doubleTapTime) {
                Finish();
                return;
            }
            if (!Held()) return;
            // The press is too far away to continue the series. With this recogniser gone,
            // Gesture_Update can start a new unknown gesture for it.
            if (!NearStart()) {
                Finish();
                return;
            }
            state = 2;
            startTime = now;
            // Just the second press gets a double tap recogniser, which runs beside this one: a
            // quick release then gives both a tap with tapcount 2 and a double tap. The later
            // presses of the series add none.
            if (tapCount == 1) GestureList_Append(new CGestureDoubleTap(device, now, curX, curY));
            return;
        case 2:
            if (Held()) {
                // The press turned out not to be a tap, so it goes on as a drag and the count ends
                // here.
                if (Long(now) || Moved()) {
                    GestureList_Append(new CGestureDrag(device, now, startX, startY));
                    Finish();
                }
                return;
            }
            ++tapCount;
            EmitTap(curX, curY, prevX, prevY, tapCount);
            // Back to waiting, with the time limit counted from this release.
            state = 1;
            startTime = now;
            return;
        default:
            return;
    }
}

// Without counting a tap waits out the double-tap time after the release, or ends when a new
// press lands too far away.
void CGestureTap::UpdateNotCounting(int64_t now) {
    // The tap is held back until no second press can turn it into a double tap. This test comes
    // first, so a press seen after the limit no longer counts as the second one.
    if (now - startTime > g_GestureSettings.doubleTapTime) {
        EmitTap(curX, curY, prevX, prevY, 1);
        Finish();
        return;
    }
    if (!Held()) return;
    // No tap is reported for a press near the start: the double tap recogniser takes over and
    // reports either a double tap or the tap that was held back.
    if (NearStart())
        GestureList_Append(new CGestureDoubleTap(device, now, curX, curY));
    else
        EmitTap(curX, curY, prevX, prevY, 1);
    Finish();
}

void CGestureDoubleTap::Update(int64_t now) {
    SampleDevice(now);
    const bool held = Held();
    if (held && !Long(now) && !Moved()) return;
    if (held) {
        // The second press became long or moved, so there is no double tap. Without counting, the
        // first tap has not been reported yet and is sent now, and the press goes on as a drag.
        // With counting, CGestureTap has reported the first tap and starts the drag itself.
        if (!g_GestureSettings.tapCount) {
            GestureList_Append(new CGestureDrag(device, now, startX, startY));
            EmitTap(startX, startY, prevX, prevY, 1);
        }
    } else {
        const int32_t map = FillEventMap(curX, curY, prevX, prevY);
        Collect(GESTURE_DOUBLE_TAP, float(curX), float(curY), false);
        Emit(GESTURE_DOUBLE_TAP, map);
    }
    Finish();
}

void CGestureDrag::Update(int64_t now) {
    SampleDevice(now);
    // The start is reported at the point of the press, not where the finger is by now.
    if (state == 0) {
        const int32_t map = FillEventMap(startX, startY, startX, startY);
        // The instances under the start point are gathered for all four drag events together.
        // Later events go to this same set even when the finger has left those instances, so an
        // object with just a drag end event is still reached.
        Collect(GESTURE_DRAG_START, float(startX), float(startY), false);
        Collect(GESTURE_DRAGGING, float(startX), float(startY), true);
        Collect(GESTURE_DRAG_END, float(startX), float(startY), true);
        Collect(GESTURE_FLICK, float(startX), float(startY), true);
        Emit(GESTURE_DRAG_START, map);
        state = 1;
        return;
    }
    if (Held()) {
        // A finger that is held without moving causes no event.
        if (curX != prevX || curY != prevY) Emit(GESTURE_DRAGGING, FillEventMap(curX, curY, prevX, prevY));
        return;
    }
    const int32_t endMap = FillEventMap(curX, curY, prevX, prevY);
    // Seconds since the previous update. With 40 pixels in the last held step and 20000
    // microseconds since then, dt is 0.02 and the speed 2000 pixels per second; at 100 DPI that is
    // 20 inches per second, which is compared with flickSpeed.
    const double dt = double(now - lastUpdateTime) / 1000000.0;
    int32_t vx = 0, vy = 0;
    // Without elapsed time the speed stays zero instead of being a division by zero.
    if (dt != 0.0) {
        vx = int32_t(double(curX - prevX) / dt);
        vy = int32_t(double(curY - prevY) / dt);
    }
    const bool flick = Gesture_InchDistance(vx, vy) > g_GestureSettings.flickSpeed;
    // The drag end event already says whether a flick event follows it in the queue.
    DsMap_TryAddReal(endMap, "isflick", flick ? 1.0 : 0.0);
    Emit(GESTURE_DRAG_END, endMap);
    if (flick) {
        // The flick needs a map of its own, because the queue destroys one map per event and a
        // shared handle would be destroyed twice.
        const int32_t map = FillEventMap(curX, curY, prevX, prevY);
        // Adds the instances under the release point to those gathered at the start, so both
        // groups receive the flick.
        Collect(GESTURE_FLICK, float(curX), float(curY), true);
        Emit(GESTURE_FLICK, map);
    }
    Finish();
}

// ---- two fingers ----

CTwoFingerGesture::CTwoFingerGesture(int32_t kind, int32_t touch1, int32_t touch2, int64_t now)
    : CGesture(kind), touchId1(touch1), touchId2(touch2) {
    state = 0;
    startTime = lastUpdateTime = now;
}

// Devices are found through the touch records, so once both records are gone no device matches any
// more.
bool CTwoFingerGesture::MatchesDevice(int32_t device) const {
    const TouchTrack* t1 = Gesture_FindTouch(touchId1);
    const TouchTrack* t2 = Gesture_FindTouch(touchId2);
    return (t1 && t1->device == device) || (t2 && t2->device == device);
}

// Takes one view of both touches for the whole update. A released record still exists in the step
// of its release, so the end event can carry the last positions. A missing record counts as ended
// too.
CTwoFingerGesture::Fingers CTwoFingerGesture::Find() const {
    Fingers f;
    f.t1 = Gesture_FindTouch(touchId1);
    f.t2 = Gesture_FindTouch(touchId2);
    if (const TouchSample* s = f.t1 ? f.t1->LatestSample() : nullptr) f.x1 = s->x, f.y1 = s->y;
    if (const TouchSample* s = f.t2 ? f.t2->LatestSample() : nullptr) f.x2 = s->x, f.y2 = s->y;
    f.ended = !f.t1 || !f.t2 || f.t1->released || f.t2->released;
    return f;
}

// Builds the map of a two-finger event. The caller names the centre and two extra values:
// "midpoint" gives the keys midpointX, rawmidpointX, guimidpointX and the same for Y.
int32_t CTwoFingerGesture::FillEventMap(const Fingers& f, const char* centre, float cx, float cy,
                                        const char* name1, double value1, const char* name2,
                                        double value2) const {
    int32_t r1x, r1y, r2x, r2y, rcx, rcy;
    RoomPointThrough(viewPort, f.x1, f.y1, &r1x, &r1y);
    RoomPointThrough(viewPort, f.x2, f.y2, &r2x, &r2y);
    RoomPointThrough(viewPort, int32_t(cx), int32_t(cy), &rcx, &rcy);
    float g1x, g1y, g2x, g2y, gcx, gcy;
    TransformToGui(float(f.x1), float(f.y1), &g1x, &g1y);
    TransformToGui(float(f.x2), float(f.y2), &g2x, &g2y);
    TransformToGui(cx, cy, &gcx, &gcy);
    const std::string c = centre;
    // The entries borrow the characters of these strings, so the array has to live until the map
    // has been created.
    const std::string names[6] = {c + "X",         c + "Y",         "raw" + c + "X",
                                  "raw" + c + "Y", "gui" + c + "X", "gui" + c + "Y"};
    // A touch whose record is gone is reported as device -1.
    const DsMapListEntry entries[] = {
        {"gesture", double(id), nullptr},
        {"touch1", double(f.t1 ? f.t1->device : -1), nullptr},
        {"touch2", double(f.t2 ? f.t2->device : -1), nullptr},
        {"posX1", double(r1x), nullptr},
        {"posY1", double(r1y), nullptr},
        {"rawposX1", double(f.x1), nullptr},
        {"rawposY1", double(f.y1), nullptr},
        {"guiposX1", double(g1x), nullptr},
        {"guiposY1", double(g1y), nullptr},
        {"posX2", double(r2x), nullptr},
        {"posY2", double(r2y), nullptr},
        {"rawposX2", double(f.x2), nullptr},
        {"rawposY2", double(f.y2), nullptr},
        {"guiposX2", double(g2x), nullptr},
        {"guiposY2", double(g2y), nullptr},
        {names[0].c_str(), double(rcx), nullptr},
        {names[1].c_str(), double(rcy), nullptr},
        {names[2].c_str(), double(cx), nullptr},
        {names[3].c_str(), double(cy), nullptr},
        {names[4].c_str(), double(gcx), nullptr},
        {names[5].c_str(), double(gcy), nullptr},
        {name1, value1, nullptr},
        {name2, value2, nullptr},
    };
    return DsMap_CreateFromEntries(entries, int32_t(sizeof entries / sizeof entries[0]));
}

void Gesture_DetectPinch(int64_t now) {
    const GestureSettings& set = g_GestureSettings;
    // Angles are compared by their cosines: a dot product of unit vectors above the cosine means
    // an angle below the limit, which spares an acos for each pair.
    const float cT = std::cos(Radians(set.pinchAngleTowards));
    const float cA = std::cos(Radians(set.pinchAngleAway));
    const float cX = std::cos(Radians(kOppositeDegrees));
    const float d2 = set.pinchDistance * set.pinchDistance;
    ForEachFreePair(CGesture::KIND_PINCH, [&](const TouchTrack* q, const TouchTrack* s) {
        float vqx, vqy, vsx, vsy;
        Motion(q, &vqx, &vqy);
        Motion(s, &vsx, &vsy);
        // At least one touch must have moved further than the pinch distance; squared lengths are
        // compared, so no root is needed.
        if (!(Dot(vqx, vqy, vqx, vqy) > d2 || Dot(vsx, vsy, vsx, vsy) > d2)) return;
        const float lq = std::sqrt(Dot(vqx, vqy, vqx, vqy));
        const float ls = std::sqrt(Dot(vsx, vsy, vsx, vsy));
        const TouchSample* pq = q->LatestSample();
        const TouchSample* ps = s->LatestSample();
        // Unit vector along the line from q to s. Touches at the same point have no line, and the
        // zero vector then makes both dot products 0.
        float ux = ps->inchX - pq->inchX, uy = ps->inchY - pq->inchY;
        const float lu = std::sqrt(Dot(ux, uy, ux, uy));
        if (lu > 0.0f) {
            ux /= lu;
            uy /= lu;
        } else {
            ux = uy = 0.0f;
        }
        // A touch that has not moved at all has no direction: its test fails.
        const bool qDir = lq > 0.0f, sDir = ls > 0.0f;
        // Cosine between the motion of q and the direction to s: 1 is straight towards it, -1
        // straight away.
        const float dq = qDir ? Dot(vqx / lq, vqy / lq, ux, uy) : 0.0f;
        // The line is reversed for s, so a positive value means moving towards the other finger
        // for both touches.
        const float ds = sDir ? Dot(vsx / ls, vsy / ls, -ux, -uy) : 0.0f;
        // Passes when the motion is within the towards angle of the line, or within the away angle
        // of the opposite direction.
        const bool qPasses = qDir && (dq > cT || dq < -cA);
        const bool sPasses = sDir && (ds > cT || ds < -cA);
        bool start;
        // When one finger rests, the other decides alone. When both have moved, their motions must
        // also be nearly opposite: (1, 0) and (-1, 0) give -1, below -0.707, while two fingers
        // sliding the same way give +1 and start nothing.
        if (lq < kStill)
            start = ls >= kStill ? sPasses : qPasses;
        else if (ls < kStill)
            start = qPasses;
        else
            start = Dot(vqx / lq, vqy / lq, vsx / ls, vsy / ls) < -cX && (sPasses || qPasses);
        if (start) GestureList_Append(new CGesturePinch(q->touchId, s->touchId, now));
    });
}

void CGesturePinch::EmitScale(const Fingers& f, int32_t kind, float relative, float absolute) {
    // The midpoint is set by the first update and not moved afterwards, so all events of one pinch
    // report the same centre.
    Emit(kind, FillEventMap(f, "midpoint", midX, midY, "relativescale", relative, "absolutescale", absolute));
}

void CGesturePinch::Update(int64_t) {
    const Fingers f = Find();
    if (state == 0) {
        midX = float(f.x1 + f.x2) * 0.5f;
        midY = float(f.y1 + f.y2) * 0.5f;
        // One set of instances is gathered at the midpoint for all four pinch events and kept to
        // the end of the gesture.
        Collect(GESTURE_PINCH_IN, midX, midY, false);
        Collect(GESTURE_PINCH_OUT, midX, midY, true);
        Collect(GESTURE_PINCH_START, midX, midY, true);
        Collect(GESTURE_PINCH_END, midX, midY, true);
        startDistance = previousDistance = Gesture_InchDistance(f.x2 - f.x1, f.y2 - f.y1);
        // Must be set before the start event is built, because FillEventMap converts its points
        // through this view port.
        viewPort = WindowToViewPortIndex(int32_t(midX), int32_t(midY));
        EmitScale(f, GESTURE_PINCH_START, 1.0f, 1.0f);
        state = 1;
        return;
    }
    if (state != 1) return;
    // The end event carries scales of 1, whatever the pinch had reached.
    if (f.ended) {
        EmitScale(f, GESTURE_PINCH_END, 1.0f, 1.0f);
        Finish();
        return;
    }
    if (!Changed(f.t1) && !Changed(f.t2)) return;
    const float d = Gesture_InchDistance(f.x2 - f.x1, f.y2 - f.y1);
    // Relative compares with the last measured distance, absolute with the one at the start.
    // Starting at 2 inches, with 3 measured before and 4 now, relative is 1.33 and absolute 2,
    // reported as a pinch out.
    const float absolute = startDistance > 0.0f ? d / startDistance : 1.0f;
    if (!(previousDistance > 0.0f)) return;
    const float relative = d / previousDistance;
    previousDistance = d;
    // Fingers that moved but kept their distance give exactly 1 and no event.
    if (relative > 1.0f)
        EmitScale(f, GESTURE_PINCH_OUT, relative, absolute);
    else if (relative < 1.0f)
        EmitScale(f, GESTURE_PINCH_IN, relative, absolute);
}

void Gesture_DetectRotate(int64_t now) {
    const GestureSettings& set = g_GestureSettings;
    // Start of the time window through which the line must have kept turning.
    const int64_t since = now - set.rotateTime;
    const float minimum = Radians(set.rotateAngle);
    ForEachFreePair(CGesture::KIND_ROTATE, [&](const TouchTrack* q, const TouchTrack* s) {
        // Backwards through both histories while the line between them turns one way.
        int32_t nq = 0, ns = 0;
        float turned = 0.0f, previous = 0.0f;
        bool first = true;
        int64_t t = now;
        for (;;) {
            const TouchSample* sq = q->Older(nq);
            const TouchSample* ss = s->Older(ns);
            if (!sq || !ss) break;
            t = sq->time < ss->time ? sq->time : ss->time;
            // Both samples are older than the window, so enough history has been seen.
            if (sq->time < since && ss->time < since) break;
            float a;
            if (Gesture_Angle(ss->inchX - sq->inchX, ss->inchY - sq->inchY, &a)) {
                if (!first) {
                    // The walk runs from new to old, so this is the turn in reversed time. The
                    // sign does not matter, as just the size of the sum is tested at the end.
                    const float c = Gesture_AngleChange(previous, a);
                    // Stops when a change would carry the sum across zero. After 10 degrees, a
                    // change of -3 leaves 7 and the walk goes on; one of -12 would leave -2 and
                    // ends it.
                    if ((turned + c) * turned < 0.0f) break;
                    turned += c;
                }
                first = false;
                previous = a;
            }
            // Steps back in the history whose sample is newer, or in both when the times are
            // equal, so the compared samples stay close in time.
            const bool stepQ = sq->time >= ss->time, stepS = ss->time >= sq->time;
            if ((stepQ && !q->Older(nq + 1)) || (stepS && !s->Older(ns + 1))) break;
            nq += stepQ;
            ns += stepS;
        }
        // The samples walked must reach back to the start of the window, so a pair that has been
        // down for less than the rotate time cannot start a rotation, however far it turned.
        if (t <= since && std::fabs(turned) > minimum)
            GestureList_Append(new CGestureRotate(q->touchId, s->touchId, now));
    });
}

void CGestureRotate::EmitAngle(const Fingers& f, int32_t kind, float relative, float absolute) {
    // Angles are kept in radians and converted to degrees for the event: 0.5 becomes about 28.6.
    Emit(kind, FillEventMap(f, "pivot", pivotX, pivotY, "relativeangle", double(relative * kRadiansToDegrees),
                            "absoluteangle", double(absolute * kRadiansToDegrees)));
}

void CGestureRotate::Update(int64_t) {
    const Fingers f = Find();
    const TouchSample* s1 = f.t1 ? f.t1->LatestSample() : nullptr;
    const TouchSample* s2 = f.t2 ? f.t2->LatestSample() : nullptr;
    float angle = 0.0f;
    // False when a touch is missing or both are at the same point. The direction runs from the
    // first touch to the second, so the two must keep their order.
    const bool hasAngle = s1 && s2 && Gesture_Angle(s2->inchX - s1->inchX, s2->inchY - s1->inchY, &angle);
    if (state == 0) {
        pivotX = float(f.x1 + f.x2) * 0.5f;
        pivotY = float(f.y1 + f.y2) * 0.5f;
        Collect(GESTURE_ROTATING, pivotX, pivotY, false);
        Collect(GESTURE_ROTATE_START, pivotX, pivotY, true);
        Collect(GESTURE_ROTATE_END, pivotX, pivotY, true);
        if (hasAngle) startAngle = previousAngle = angle;
        viewPort = WindowToViewPortIndex(int32_t(pivotX), int32_t(pivotY));
        EmitAngle(f, GESTURE_ROTATE_START, 0.0f, 0.0f);
        state = 1;
        return;
    }
    if (state != 1) return;
    if (f.ended) {
        // The end event reports no change for this step and the whole turn made since the start.
        EmitAngle(f, GESTURE_ROTATE_END, 0.0f, accumulatedAngle);
        Finish();
        return;
    }
    if (!hasAngle || angle == previousAngle) return;
    const float c = Gesture_AngleChange(previousAngle, angle);
    // Adding up the small changes lets the total pass a full turn: ten steps of 40 degrees give
    // 400, where comparing with the start angle would give 40.
    accumulatedAngle += c;
    previousAngle = angle;
    EmitAngle(f, GESTURE_ROTATING, c, accumulatedAngle);
}
