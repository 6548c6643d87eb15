// Touch tracking and the gesture recognisers. Pointer devices 0 to 9 double as touches: once per
// step (the start of the mouse stage) the gesture step follows every held device in a touch
// record, updates the live recognisers, raises the gesture events they queued (type 13: the
// instance form, subtypes 0-12, at the instances under the gesture; the global form, 64 + kind,
// at every instance whose object has it, with event_data the event's map) and starts recognisers
// for new touches. Nothing runs for older-format data files or when no object has a gesture event
// (asked once per run). Distances are inches through the screen's DPI; times come from a clock
// source that defaults to TimeMicroseconds. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Gesture kinds; the global event subtype is 64 + kind.
enum GestureKind : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP,
    GESTURE_DRAG_START,
    GESTURE_DRAGGING,
    GESTURE_DRAG_END,
    GESTURE_FLICK,
    GESTURE_PINCH_START,
    GESTURE_PINCH_IN,
    GESTURE_PINCH_OUT,
    GESTURE_PINCH_END,
    GESTURE_ROTATE_START,
    GESTURE_ROTATING,
    GESTURE_ROTATE_END,
};
inline constexpr int32_t kGestureKinds = 13;
inline constexpr int32_t kGestureGlobalBase = 64;

// The kind's event subtype (the global form: 64 + kind); -1 for a kind outside 0 to 12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// The eleven process-wide settings the recognisers read; set by the gesture_* builtins, never
// reset, applied from the next gesture step on. No range is checked: what a script sets is kept.
struct GestureSettings {
    int64_t dragTime = 160000;  // microseconds
    float dragDistance = 0.1f;  // inches
    float flickSpeed = 2.0f;    // inches per second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;  // degrees
    float pinchAngleAway = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// One sample of a touch: clock time, window pixels, and the same in inches.
struct TouchSample {
    int64_t time;
    int32_t x, y;
    float inchX, inchY;
};

// A held device's touch: a ring of 64 samples holding at most 63 (head == tail: empty; a write
// that meets the tail drops the oldest). Lives from the step its button is first seen held to the
// step after the one that saw it released.
struct TouchTrack {
    static constexpr int32_t kRing = 64;
    int32_t device = 0;
    int32_t touchId = 0;
    TouchSample start{};
    TouchSample samples[kRing];
    int32_t head = 0, tail = 0;
    bool released = false;
    int64_t releaseTime = 0;

    void AddSample(int64_t time, int32_t x, int32_t y);
    int32_t SampleCount() const { return (head - tail + kRing) % kRing; }
    // The newest sample, or null; Older(n) is n samples before it (null past the oldest).
    const TouchSample* LatestSample() const { return Older(0); }
    const TouchSample* Older(int32_t n) const;
};

// What the gesture step needs of the game: the newer-format flag, how many objects answer a
// gesture event (types 13, 0-12 and 64-76), the ids of the live instances whose object has event
// (13, subtype) and whose precise shape holds the room point (in the per-event list's order, with
// a fresh instance stamp), and the raising of one queued event on its instances and then on every
// instance with its global form. The game installs them; the defaults do nothing.
struct GestureHost {
    bool (*newerFormat)();
    int32_t (*gestureObjectCount)();
    void (*collect)(int32_t subtype, int32_t roomX, int32_t roomY, std::vector<int32_t>* ids);
    void (*raise)(int32_t kind, const int32_t* ids, int32_t count);
};
extern GestureHost g_GestureHost;
void GestureHost_SetDefaults();

// The clock the gesture step reads; null restores TimeMicroseconds.
using GestureClock = int64_t (*)();
void Gesture_SetClock(GestureClock clock);

// The gesture step: called at the start of the step's mouse stage.
void Gesture_Update();
// The square root of (dx / DPI x)^2 + (dy / DPI y)^2, in single precision.
float Gesture_InchDistance(int32_t dx, int32_t dy);
// Deletes every live recogniser and the queued events with their maps (shutdown).
void Gesture_FreeAll();
// Everything forgotten as at process start, settings, counters and the cached object count too
// (tests; a fresh run of the player never needs it).
void Gesture_Reset();

// The live touch records in creation order and the live recognisers' count (tests and the debug
// views read them).
int32_t Gesture_TouchCount();
const TouchTrack* Gesture_Touch(int32_t index);
int32_t Gesture_LiveCount();
