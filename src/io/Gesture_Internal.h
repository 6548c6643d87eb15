// The recognisers behind io/Gesture.h: the base record every recogniser shares, the single-finger
// base with its device sampling and event map, and the six state machines. States: -2 as made,
// 0 started, 1 running, 2 (tap: pressed again), -1 finished; a finished recogniser is deleted by
// the gesture step after that step's events were raised. Every event a recogniser queues carries
// a copy of the instance ids its list held at that moment. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "io/Gesture.h"

inline constexpr int32_t kGestureFinished = -1;

class CGesture {
public:
    // Recogniser kinds.
    enum { KIND_BASE = -1, KIND_UNKNOWN, KIND_TAP, KIND_DOUBLE_TAP, KIND_DRAG, KIND_PINCH, KIND_ROTATE };

    explicit CGesture(int32_t recogniserKind);
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool MatchesDevice(int32_t device) const = 0;
    virtual bool MatchesTouch(int32_t touchId) const = 0;
    virtual int32_t TouchCount() const = 0;

    int32_t id;
    int32_t recogniserKind;
    std::vector<int32_t> instanceIds;
    int32_t state = -2;
    int64_t startTime = -1, lastUpdateTime = -1;

protected:
    // Gesture_CollectInstances for this recogniser's list at window point (x, y).
    void Collect(int32_t subtype, float x, float y, bool append);
    // Queues an event of the kind with the map and the ids the list holds now.
    void Emit(int32_t kind, int32_t map);
    void Finish() { state = kGestureFinished; }
};

class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int32_t recogniserKind, int32_t device, int64_t now, int32_t x, int32_t y,
                         int32_t startX, int32_t startY);
    bool MatchesDevice(int32_t d) const override { return d == device; }
    bool MatchesTouch(int32_t) const override { return false; }
    int32_t TouchCount() const override { return 1; }

    // With the device's button 1 held: previous := current, current := the device's position,
    // last delta := their difference; the first such sample fixes the view port.
    void SampleDevice(int64_t now);
    // A new map of the 20 single-finger entries for point (x, y) coming from (px, py).
    int32_t FillEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const;

    int32_t device;
    int32_t viewPort = -1;
    int32_t curX, curY, prevX, prevY, startX, startY;
    int32_t lastDX = 0, lastDY = 0;

protected:
    bool Held() const;
    bool Moved() const;  // the last delta exceeds the drag distance
    bool Long(int64_t now) const { return now - startTime > g_GestureSettings.dragTime; }
    void RoomPoint(int32_t x, int32_t y, int32_t* rx, int32_t* ry) const;

private:
    bool m_sampled = false;
};

class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t d, int64_t now, int32_t x, int32_t y)
        : CSingleFingerGesture(KIND_UNKNOWN, d, now, x, y, x, y) {}
    void Update(int64_t now) override;
};

class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int32_t d, int64_t now, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t kind = KIND_TAP)
        : CSingleFingerGesture(kind, d, now, x, y, sx, sy) {}
    void Update(int64_t now) override;
    int32_t tapCount = 0;

protected:
    // A tap event of the map of (x, y) from (px, py) with "tapcount", collected at (x, y), fresh.
    void EmitTap(int32_t x, int32_t y, int32_t px, int32_t py, int32_t count);
    bool NearStart() const;  // the current position within the double-tap distance of the start

private:
    void UpdateCounting(int64_t now);
    void UpdateNotCounting(int64_t now);
};

class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int32_t d, int64_t now, int32_t x, int32_t y)
        : CGestureTap(d, now, x, y, x, y, KIND_DOUBLE_TAP) {}
    void Update(int64_t now) override;
};

class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t d, int64_t now, int32_t x, int32_t y)
        : CSingleFingerGesture(KIND_DRAG, d, now, x, y, x, y) {}
    void Update(int64_t now) override;
};

// The shared part of pinch and rotation: two touch ids and the two-finger event map.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int32_t recogniserKind, int32_t touch1, int32_t touch2, int64_t now);
    bool MatchesDevice(int32_t device) const override;
    bool MatchesTouch(int32_t touchId) const override { return touchId == touchId1 || touchId == touchId2; }
    int32_t TouchCount() const override { return 2; }

    int32_t touchId1, touchId2;
    int32_t viewPort = -1;

protected:
    struct Fingers {
        const TouchTrack* t1;
        const TouchTrack* t2;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool ended = false;
    };
    Fingers Find() const;
    // A new map of the 23 entries: the fingers, the centre under `centre` ("midpoint" or "pivot")
    // and the two values under their names.
    int32_t FillEventMap(const Fingers& f, const char* centre, float cx, float cy, const char* name1,
                         double value1, const char* name2, double value2) const;
};

class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int32_t touch1, int32_t touch2, int64_t now)
        : CTwoFingerGesture(KIND_PINCH, touch1, touch2, now) {}
    void Update(int64_t now) override;
    float midX = 0, midY = 0;
    float startDistance = 0, previousDistance = 0;

private:
    void EmitScale(const Fingers& f, int32_t kind, float relative, float absolute);
};

class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int32_t touch1, int32_t touch2, int64_t now)
        : CTwoFingerGesture(KIND_ROTATE, touch1, touch2, now) {}
    void Update(int64_t now) override;
    float pivotX = 0, pivotY = 0;
    float startAngle = 0, previousAngle = 0, accumulatedAngle = 0;

private:
    void EmitAngle(const Fingers& f, int32_t kind, float relative, float absolute);
};

// Shared by the recognisers and the step.
void GestureList_Append(CGesture* gesture);
void GestureEventQueue_Append(int32_t kind, int32_t map, const std::vector<int32_t>& ids);
const TouchTrack* Gesture_FindTouch(int32_t touchId);
const std::vector<CGesture*>& Gesture_List();
const std::vector<TouchTrack*>& Gesture_Touches();
void Gesture_CollectInstances(int32_t subtype, float x, float y, std::vector<int32_t>* ids, bool append);
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);
// The angle of the vector between two touches (0 down, growing counter-clockwise on the screen);
// false for a zero vector. The change between two angles lies in -pi..pi.
bool Gesture_Angle(float wx, float wy, float* angle);
float Gesture_AngleChange(float from, float to);
