// The gesture step: touch records, the recogniser list walked by index (recognisers appended
// during the walk are updated in the same walk), the event queue whose maps live until the next
// step, instance collection through the view ports, and the single-finger event map.
#include <cmath>

#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "io/Display.h"
#include "io/Gesture.h"
#include "io/Gesture_Internal.h"
#include "io/IO_Main.h"
#include "io/ViewPorts.h"
#include "platform/Timing.h"

// Thresholds are read from here at the moment of each test, so a changed setting also affects
// gestures already in progress. Gesture_Reset puts the defaults back.
GestureSettings g_GestureSettings;

namespace {

// One event waiting to be raised. The ids are a copy, so the recogniser may collect again or be
// deleted without changing the event. A map handle of 0 or more belongs to the queue, which
// destroys it at the start of the next step.
struct QueuedEvent {
    int32_t kind;
    int32_t map;
    std::vector<int32_t> ids;
};

std::vector<TouchTrack*> s_touches;
std::vector<CGesture*> s_gestures;
std::vector<QueuedEvent> s_events;
int32_t s_nextTouchId = 0;
int32_t s_nextGestureId = 0;
int32_t s_gestureObjects = -1;  // not counted yet
GestureClock s_clock = TimeMicroseconds;

bool NoNewer() { return false; }
int32_t NoObjects() { return 0; }
void NoCollect(int32_t, int32_t, int32_t, std::vector<int32_t>*) {}
void NoRaise(int32_t, const int32_t*, int32_t) {}

bool ButtonHeld(int32_t device) { return IO_ButtonDown(1, device) != 0; }

bool HasTouch(int32_t device) {
    for (const TouchTrack* t : s_touches)
        if (t->device == device) return true;
    return false;
}

// A record outlives its release by one step: the step that sees the button up marks it released,
// and the next one deletes it. Recognisers use that step to see the release together with the last
// position.
void TouchTracker_Update(int64_t now) {
    size_t kept = 0;
    for (TouchTrack* t : s_touches) {
        if (t->released) {
            delete t;
            continue;
        }
        // A held touch gets a sample in every step, moved or not, so comparing the two newest
        // samples tells whether it moved in this step.
        if (ButtonHeld(t->device)) {
            t->AddSample(now, IO_GetRawMouseX(t->device), IO_GetRawMouseY(t->device));
        } else {
            t->released = true;
            t->releaseTime = now;
        }
        // The write index never passes the read position, so the list is compacted in place
        // without overwriting an entry that is still to be read.
        s_touches[kept++] = t;
    }
    s_touches.resize(kept);
    for (int32_t device = 0; device < kPointerDevices; ++device) {
        if (!ButtonHeld(device) || HasTouch(device)) continue;
        auto* t = new TouchTrack;
        t->device = device;
        t->touchId = s_nextTouchId++;
        t->AddSample(now, IO_GetRawMouseX(device), IO_GetRawMouseY(device));
        // The first sample is copied because the ring overwrites old samples, while pinch
        // detection measures motion from touch-down.
        t->start = *t->LatestSample();
        s_touches.push_back(t);
    }
}

void GestureEventList_Clear() {
    if (s_events.empty()) return;
    DsLockScope lock;
    for (const QueuedEvent& e : s_events)
        if (e.map >= 0) DsMap_DestroyHandle(e.map);
    s_events.clear();
}

void Gesture_RaiseQueuedEvents() {
    // An event's code may queue nothing here (the queue is the step's own), but the walk goes by
    // index all the same.
    for (size_t i = 0; i < s_events.size(); ++i) {
        const QueuedEvent& e = s_events[i];
        // The event's map is visible through g_EventData just for the duration of the raise; -1
        // means no map.
        g_EventData = e.map;
        g_GestureHost.raise(e.kind, e.ids.data(), int32_t(e.ids.size()));
        g_EventData = -1;
    }
}

bool AnyGestureObjects() {
    // The host is asked once and the answer kept until Gesture_Reset sets the count back to -1.
    if (s_gestureObjects < 0) s_gestureObjects = g_GestureHost.gestureObjectCount();
    return s_gestureObjects > 0;
}

bool DeviceHasGesture(int32_t device) {
    for (const CGesture* g : s_gestures)
        if (g->MatchesDevice(device)) return true;
    return false;
}

}  // namespace

GestureHost g_GestureHost = {NoNewer, NoObjects, NoCollect, NoRaise};

// Maps an event kind to its subtype number. Global events use the same order shifted by the base,
// so kind 3 becomes kGestureGlobalBase + 3; a kind out of range gives -1.
int32_t Gesture_EventSubtype(int32_t kind, bool global) {
    if (kind < 0 || kind >= kGestureKinds) return -1;
    return global ? kGestureGlobalBase + kind : kind;
}

void GestureHost_SetDefaults() { g_GestureHost = {NoNewer, NoObjects, NoCollect, NoRaise}; }

// A null clock restores the default one. A replacement must also count in microseconds, since the
// drag's speed divides by 1000000 to get seconds.
void Gesture_SetClock(GestureClock clock) { s_clock = clock ? clock : TimeMicroseconds; }

// ---- touch records ----

void TouchTrack::AddSample(int64_t time, int32_t x, int32_t y) {
    // The head is the next slot to write and the tail the oldest sample. When the head catches up
    // with the tail, the oldest sample is dropped, so a full ring holds kRing - 1 samples.
    TouchSample& s = samples[head];
    s.time = time;
    s.x = x;
    s.y = y;
    s.inchX = float(x) / Display_GetDpiX();
    s.inchY = float(y) / Display_GetDpiY();
    head = (head + 1) % kRing;
    if (head == tail) tail = (tail + 1) % kRing;
}

const TouchSample* TouchTrack::Older(int32_t n) const {
    // Counts back from the newest sample, which is 0. Null marks the end of the history, and
    // Gesture_DetectRotate relies on it to stop its walk.
    if (n < 0 || n >= SampleCount()) return nullptr;
    // The remainder of a negative number is negative in C++, hence the added kRing. In a ring of 8
    // with the head at 0, the newest sample is -1 % 8 = -1, plus 8 gives slot 7.
    return &samples[((head - 1 - n) % kRing + kRing) % kRing];
}

// Each axis is scaled by its own DPI before the length is taken. The drag also passes pixels per
// second, which gives inches per second.
float Gesture_InchDistance(int32_t dx, int32_t dy) {
    const float x = float(dx) / Display_GetDpiX();
    const float y = float(dy) / Display_GetDpiY();
    return std::sqrt(x * x + y * y);
}

// Gives null once the record has been deleted, so two-finger recognisers keep touch ids and look
// them up at each update instead of holding pointers.
const TouchTrack* Gesture_FindTouch(int32_t touchId) {
    for (const TouchTrack* t : s_touches)
        if (t->touchId == touchId) return t;
    return nullptr;
}

const std::vector<CGesture*>& Gesture_List() { return s_gestures; }
const std::vector<TouchTrack*>& Gesture_Touches() { return s_touches; }
int32_t Gesture_TouchCount() { return int32_t(s_touches.size()); }
const TouchTrack* Gesture_Touch(int32_t index) {
    return index >= 0 && index < int32_t(s_touches.size()) ? s_touches[size_t(index)] : nullptr;
}
int32_t Gesture_LiveCount() { return int32_t(s_gestures.size()); }

// The list takes ownership. Appending may move the vector's storage, so a walk that can lead here
// must go by index.
void GestureList_Append(CGesture* gesture) { s_gestures.push_back(gesture); }

void GestureEventQueue_Append(int32_t kind, int32_t map, const std::vector<int32_t>& ids) {
    s_events.push_back(QueuedEvent{kind, map, ids});
}

// With append set, an id already in the list before the call is skipped, so an instance that
// handles several subtypes of a gesture is listed once. Otherwise the list is replaced.
void Gesture_CollectInstances(int32_t subtype, float x, float y, std::vector<int32_t>* ids, bool append) {
    if (!append) ids->clear();
    const size_t before = ids->size();
    int32_t rx = 0, ry = 0;
    WindowToRoomCoords(int32_t(x), int32_t(y), &rx, &ry);
    std::vector<int32_t> found;
    g_GestureHost.collect(subtype, rx, ry, &found);
    for (int32_t id : found) {
        bool seen = false;
        for (size_t i = 0; append && i < before && !seen; ++i) seen = (*ids)[i] == id;
        if (!seen) ids->push_back(id);
    }
}

// ---- the step ----

void Gesture_Update() {
    // Without the newer format or any gesture objects the whole step is skipped, including the
    // clearing of the previous events.
    if (!g_GestureHost.newerFormat() || !AnyGestureObjects()) return;
    GestureEventList_Clear();
    // One time is read for the whole step, so samples and recognisers agree on it exactly.
    const int64_t now = s_clock();
    TouchTracker_Update(now);
    std::vector<CGesture*> finished;
    for (size_t i = 0; i < s_gestures.size(); ++i) {
        CGesture* g = s_gestures[i];
        g->Update(now);
        // Set after Update, so that inside Update the difference to now is the time since the
        // previous update; CGestureDrag derives its release speed from it.
        g->lastUpdateTime = now;
        if (g->state == kGestureFinished) finished.push_back(g);
    }
    // Events are raised before the finished recognisers are deleted and before new ones are
    // started.
    Gesture_RaiseQueuedEvents();
    if (!finished.empty()) {
        size_t kept = 0;
        for (CGesture* g : s_gestures) {
            if (g->state == kGestureFinished) {
                delete g;
                continue;
            }
            s_gestures[kept++] = g;
        }
        s_gestures.resize(kept);
    }
    // A held device that no recogniser matches gets an unknown gesture. Coming after the walk, it
    // has its first Update in the next step.
    for (int32_t device = 0; device < kPointerDevices; ++device) {
        if (!ButtonHeld(device) || DeviceHasGesture(device)) continue;
        GestureList_Append(
            new CGestureUnknown(device, now, IO_GetRawMouseX(device), IO_GetRawMouseY(device)));
    }
    // Detection runs last, on this step's samples. A pinch and a rotation may both start on the
    // same pair of touches.
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

void Gesture_FreeAll() {
    for (CGesture* g : s_gestures) delete g;
    s_gestures.clear();
    GestureEventList_Clear();
}

// Returns ids, touches, settings and the object count to their initial state; the clock and the
// host stay as they were set.
void Gesture_Reset() {
    Gesture_FreeAll();
    for (TouchTrack* t : s_touches) delete t;
    s_touches.clear();
    s_nextTouchId = s_nextGestureId = 0;
    s_gestureObjects = -1;
    g_GestureSettings = GestureSettings{};
    g_EventData = -1;
}

// ---- the recogniser base ----

CGesture::CGesture(int32_t kind) : id(s_nextGestureId++), recogniserKind(kind) {}

void CGesture::Collect(int32_t subtype, float x, float y, bool append) {
    Gesture_CollectInstances(subtype, x, y, &instanceIds, append);
}

// Queues a copy of the current instance ids, so Collect has to come before Emit.
void CGesture::Emit(int32_t kind, int32_t map) { GestureEventQueue_Append(kind, map, instanceIds); }

// The previous point equals the current one, so the first difference is zero. The start point is
// passed separately because a successor recogniser keeps the press point of the one before it.
CSingleFingerGesture::CSingleFingerGesture(int32_t kind, int32_t d, int64_t now, int32_t x, int32_t y,
                                           int32_t sx, int32_t sy)
    : CGesture(kind), device(d), curX(x), curY(y), prevX(x), prevY(y), startX(sx), startY(sy) {
    state = 0;
    startTime = lastUpdateTime = now;
}

bool CSingleFingerGesture::Held() const { return ButtonHeld(device); }

// Compares the movement between the last two held samples, not the distance from the start. With a
// drag distance of 0.1 inch, a step of 0.15 counts as moved and one of 0.05 does not.
bool CSingleFingerGesture::Moved() const {
    return Gesture_InchDistance(lastDX, lastDY) > g_GestureSettings.dragDistance;
}

void CSingleFingerGesture::SampleDevice(int64_t) {
    // After the release nothing is changed, so the current and previous points still describe the
    // last held step, which the drag needs for its flick test.
    if (!Held()) return;
    prevX = curX;
    prevY = curY;
    curX = IO_GetRawMouseX(device);
    curY = IO_GetRawMouseY(device);
    lastDX = curX - prevX;
    lastDY = curY - prevY;
    // The view port is fixed by the first sample, so room coordinates keep using the same view
    // when the finger crosses into another.
    if (!m_sampled) {
        m_sampled = true;
        viewPort = WindowToViewPortIndex(curX, curY);
    }
}

// Builds the map of a single-finger event: current point, previous point and start point, each in
// room, window and GUI coordinates. The differences are current minus previous: x 110 after 100
// gives rawdiffX 10. The caller hands the returned handle to Emit.
int32_t CSingleFingerGesture::FillEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const {
    int32_t rx, ry, rpx, rpy, rsx, rsy;
    RoomPoint(x, y, &rx, &ry);
    RoomPoint(px, py, &rpx, &rpy);
    RoomPoint(startX, startY, &rsx, &rsy);
    float gx, gy, gpx, gpy, gsx, gsy;
    TransformToGui(float(x), float(y), &gx, &gy);
    TransformToGui(float(px), float(py), &gpx, &gpy);
    TransformToGui(float(startX), float(startY), &gsx, &gsy);
    const DsMapListEntry entries[] = {
        {"gesture", double(id), nullptr},
        {"touch", double(device), nullptr},
        {"posX", double(rx), nullptr},
        {"posY", double(ry), nullptr},
        {"rawposX", double(x), nullptr},
        {"rawposY", double(y), nullptr},
        {"guiposX", double(gx), nullptr},
        {"guiposY", double(gy), nullptr},
        {"diffX", double(rx - rpx), nullptr},
        {"diffY", double(ry - rpy), nullptr},
        {"rawdiffX", double(x - px), nullptr},
        {"rawdiffY", double(y - py), nullptr},
        {"guidiffX", double(gx - gpx), nullptr},
        {"guidiffY", double(gy - gpy), nullptr},
        {"viewstartposX", double(rsx), nullptr},
        {"viewstartposY", double(rsy), nullptr},
        {"rawstartposX", double(startX), nullptr},
        {"rawstartposY", double(startY), nullptr},
        {"guistartposX", double(gsx), nullptr},
        {"guistartposY", double(gsy), nullptr},
    };
    return DsMap_CreateFromEntries(entries, int32_t(sizeof entries / sizeof entries[0]));
}
