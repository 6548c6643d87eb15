// HandleKeyboard, HandleJoystick and HandleMouse. Key codes below 8 are never scanned, and the
// lists stop at subtype 128, so keys 129 to 255 raise nothing. The joystick stage asks once per
// run whether any object answers a joystick event at all, and polls the connection only when a
// device change asked for it. The gesture step's instance lookups and event raising live here too.
#include "world/Input_Events.h"

#include <vector>

#include "debug/Debug.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"
#include "world/GameHeader.h"
#include "world/Instance_Collision.h"
#include "world/Object_Main.h"
#include "io/Gesture.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/Joystick.h"
#include "io/ViewPorts.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"

namespace {

// Only subtypes without a button number are named here. The rest are worked out from button 1 to 3
// where they are raised: button 2 gives 1 and 51 while held, 5 and 54 on press, 8 and 57 on
// release.
constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMouseGlobalPress = 12;
constexpr int32_t kMouseGlobalRelease = 13;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;

constexpr uint32_t kJoystick1 = 0x1;
constexpr uint32_t kJoystick2 = 0x2;
constexpr uint32_t kJoystickPollNext = 0x10000;

bool s_windowVisible = true;
int32_t s_mouseX = 0, s_mouseY = 0;
int32_t s_previousMouseX = 0, s_previousMouseY = 0;
uint32_t s_joystickConnection = kJoystickPollNext;
int32_t s_joystickEventsUsed = -1;  // not asked yet

void DispatchAll(int32_t type, int32_t subtype) {
    EventPass_Run(type, subtype, [type, subtype](CInstance* inst) { PerformEventSafe(inst, inst, type, subtype); });
}

bool UnderMouse(CInstance* inst) { return CInstance_CollisionPoint(inst, s_mouseX, s_mouseY, true); }

// The answer is kept as 0 or 1 after the first call, so an object list that fills later is noticed
// only after InputEvents_Reset puts -1 back.
bool JoystickEventsUsed() {
    if (s_joystickEventsUsed < 0) {
        // These are the subtypes HandleJoystick can raise, first directions and then buttons, for
        // joystick 1 and then joystick 2. A change to the base numbers passed there has to be made
        // here too, or objects using only the new ones would get no joystick events.
        static const int32_t kRanges[][2] = {{16, 19}, {21, 28}, {31, 34}, {36, 43}};
        int32_t objects = 0;
        for (const auto& range : kRanges)
            for (int32_t subtype = range[0]; subtype <= range[1]; ++subtype) objects += EventList_Get(EVENT_MOUSE, subtype).count;
        s_joystickEventsUsed = objects > 0 ? 1 : 0;
    }
    return s_joystickEventsUsed == 1;
}

void PollConnection() {
    // Both bits are cleared first so that a joystick that stopped answering drops out; a pending
    // poll request in bit 16 survives.
    s_joystickConnection &= ~(kJoystick1 | kJoystick2);
    if (Joystick_GetPos(0, nullptr) == 0) s_joystickConnection |= kJoystick1;
    if (Joystick_GetPos(1, nullptr) == 0) s_joystickConnection |= kJoystick2;
}

void JoystickEvents(int32_t id, int32_t firstDirection, int32_t firstButton) {
    JoystickPosition pos;
    if (Joystick_GetPos(id, &pos) != 0) return;
    // Readings from 20000 to 44000 count as centred. Each axis is tested by itself, so a diagonal
    // raises two events: joystick 2 at x 50000, y 10000 gives 32 and 33.
    if (pos.x < 20000) DispatchJoystickEvent(firstDirection);
    if (pos.x > 44000) DispatchJoystickEvent(firstDirection + 1);
    if (pos.y < 20000) DispatchJoystickEvent(firstDirection + 2);
    if (pos.y > 44000) DispatchJoystickEvent(firstDirection + 3);
    for (int32_t n = 1; n <= 8; ++n)
        if (pos.buttons & (1u << (n - 1))) DispatchJoystickEvent(firstButton + n - 1);
}

void HeldRows() {
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        // A press counts as held even when the button is already up again, so a click that begins
        // and ends within one step still raises the held events.
        if (!IO_ButtonDown(b, 0) && !IO_ButtonPressed(b, 0)) continue;
        any = true;
        DispatchMouseEventUnderCursor(b - 1);
        DispatchMouseEvent(b + 49);
    }
    if (!any) DispatchMouseEventUnderCursor(kMouseNoButton);
}

// The update pass of Mouse Enter and Leave: each instance of either list once, whichever list
// it is found in first (the stamp moves to the pass, and the walk takes only older stamps).
void UpdateMouseOver(uint64_t pass, int32_t subtype) {
    // With pass 0 the limit pass - 1 would wrap to the largest 64-bit value.
    if (pass == 0) return;  // nothing is older than the first pass
    auto update = [pass](CInstance* inst) {
        inst->m_creationStep = pass;
        const uint16_t over = UnderMouse(inst) ? 1 : 2;
        // Bits 0 and 1 hold the present side (1 over, 2 not over), bits 2 and 3 what changed since
        // the last side. Moving on from 2: 2 ^ 1 = 3, times 4, plus 1 gives 13. Staying over gives
        // 1, and moving off gives 14.
        inst->m_mouseOverState = uint16_t((((inst->m_mouseOverState & 3) ^ over) << 2) + over);
    };
    EventPass_Walk(pass - 1, EVENT_MOUSE, subtype, update);
}

// ---- what the gesture step asks of the world ----

int32_t GestureObjectCount() {
    int32_t objects = 0;
    for (int32_t kind = 0; kind < kGestureKinds; ++kind)
        objects += EventList_Get(EVENT_GESTURE, kind).count +
                   EventList_Get(EVENT_GESTURE, Gesture_EventSubtype(kind, true)).count;
    return objects;
}

// Ids are stored rather than pointers, since events raised later can destroy an instance;
// RaiseGestureEvent looks each one up again.
void CollectGestureInstances(int32_t subtype, int32_t roomX, int32_t roomY, std::vector<int32_t>* ids) {
    auto hit = [&](CInstance* inst) {
        if (CInstance_CollisionPoint(inst, roomX, roomY, true)) ids->push_back(inst->m_id);
    };
    EventPass_Run(EVENT_GESTURE, subtype, hit);
}

// The instance form on the event's own instances that still answer it, then the global form on
// every instance of every object that has it; instances made during the raising get neither.
void RaiseGestureEvent(int32_t kind, const int32_t* ids, int32_t count) {
    const uint64_t pass = g_EventPassCounter++;
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] < 0) continue;
        // An earlier event in this loop can have destroyed the instance or changed its object, so
        // both are checked just before each call.
        CInstance* inst = Instance_FindById(ids[i]);
        if (!inst || !inst->IsLive() || Instance_GetCreationStep(inst) > pass) continue;
        if (!inst->m_pObject || !Object_HasEvent(inst->m_pObject, EVENT_GESTURE, kind)) continue;
        PerformEventSafe(inst, inst, EVENT_GESTURE, kind);
    }
    const int32_t global = Gesture_EventSubtype(kind, true);
    auto run = [global](CInstance* inst) { PerformEventSafe(inst, inst, EVENT_GESTURE, global); };
    EventPass_Walk(pass, EVENT_GESTURE, global, run);
}

}  // namespace

void GestureEvents_Install() {
    g_GestureHost.newerFormat = [] { return g_GameHeader.newerFormat; };
    g_GestureHost.gestureObjectCount = GestureObjectCount;
    g_GestureHost.collect = CollectGestureInstances;
    g_GestureHost.raise = RaiseGestureEvent;
}

void InputEvents_SetWindowVisible(bool visible) { s_windowVisible = visible; }
// The poll request has to be set along with the unknown answer: with all connection bits clear,
// HandleJoystick would return early until a device change. Window visibility is kept.
void InputEvents_Reset() {
    s_joystickConnection = kJoystickPollNext;
    s_joystickEventsUsed = -1;
    s_mouseX = s_mouseY = s_previousMouseX = s_previousMouseY = 0;
}
int32_t InputEvents_MouseX() { return s_mouseX; }
int32_t InputEvents_MouseY() { return s_mouseY; }

void DispatchKeyboardEvent(int32_t key) { DispatchAll(EVENT_KEYBOARD, key); }
void DispatchKeyPressEvent(int32_t key) { DispatchAll(EVENT_KEYPRESS, key); }
void DispatchKeyReleaseEvent(int32_t key) { DispatchAll(EVENT_KEYRELEASE, key); }
void DispatchMouseEvent(int32_t subtype) { DispatchAll(EVENT_MOUSE, subtype); }
void DispatchJoystickEvent(int32_t subtype) { DispatchAll(EVENT_MOUSE, subtype); }

// The hit test runs at each instance's turn, so one moved by an earlier event of the same pass is
// tested where it is now.
void DispatchMouseEventUnderCursor(int32_t subtype) {
    EventPass_Run(EVENT_MOUSE, subtype, [subtype](CInstance* inst) {
        if (UnderMouse(inst)) PerformEventSafe(inst, inst, EVENT_MOUSE, subtype);
    });
}

void HandleKeyboard() {
    const InputState& s = g_InputState;
    // Seeded from the input state's own flags, so a key outside the scanned range can still count
    // for the any-key events below.
    bool heldAny = s.anyKeyDown || s.anyKeyPressed;
    bool pressedAny = s.anyKeyPressed;
    bool releasedAny = s.anyKeyReleased;
    for (int32_t key = 8; key < kKeyCount; ++key) {
        // A fresh press also counts as held, so a key tapped within one step raises keyboard, key
        // press and key release, in that order.
        if (IO_KeyDown(key) || IO_KeyPressed(key)) {
            DispatchKeyboardEvent(key);
            heldAny = true;
        }
        if (IO_KeyPressed(key)) {
            DispatchKeyPressEvent(key);
            pressedAny = true;
        }
        if (IO_KeyReleased(key)) {
            DispatchKeyReleaseEvent(key);
            releasedAny = true;
        }
    }
    // Subtype 1 stands for any key and 0 for none, so each kind raises exactly one of the two per
    // step, after the single keys.
    DispatchKeyboardEvent(heldAny ? 1 : 0);
    DispatchKeyPressEvent(pressedAny ? 1 : 0);
    DispatchKeyReleaseEvent(releasedAny ? 1 : 0);
}

void HandleMouse() {
    if (!s_windowVisible) return;
    Profiler_Push(6, 9);
    Gesture_Update();
    s_previousMouseX = s_mouseX;
    s_previousMouseY = s_mouseY;
    s_mouseX = Window_ViewsMouseGetX(0);
    s_mouseY = Window_ViewsMouseGetY(0);
    const bool newer = g_GameHeader.newerFormat;
    // The format decides only where the held events fall: before the presses in the older one,
    // between presses and releases in the newer.
    if (!newer) HeldRows();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_ButtonPressed(b, 0)) continue;
        DispatchMouseEventUnderCursor(b + 3);
        DispatchMouseEvent(kMouseGlobalPress);
        DispatchMouseEvent(b + 52);
    }
    if (newer) HeldRows();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_ButtonReleased(b, 0)) continue;
        DispatchMouseEventUnderCursor(b + 6);
        DispatchMouseEvent(kMouseGlobalRelease);
        DispatchMouseEvent(b + 55);
    }
    HandleMouseEnterLeave();
    if (IO_WheelUp(0)) DispatchMouseEvent(kMouseWheelUp);
    if (IO_WheelDown(0)) DispatchMouseEvent(kMouseWheelDown);
    Profiler_Pop();
}

void HandleMouseEnterLeave() {
    // Both updates share one pass number, so an instance stamped under Mouse Enter is passed over
    // under Mouse Leave. A second update in the same step would compare the new side with itself
    // and erase the crossing, turning 13 into 1.
    const uint64_t pass = g_EventPassCounter++;
    UpdateMouseOver(pass, kMouseEnter);
    UpdateMouseOver(pass, kMouseLeave);
    EventPass_Run(EVENT_MOUSE, kMouseEnter, [](CInstance* inst) {
        // A crossing between sides 1 and 2 sets both change bits, so the present side has to be
        // tested too: 13 passes here, 14 only below.
        if ((inst->m_mouseOverState & 4) && (inst->m_mouseOverState & 1)) PerformEventSafe(inst, inst, EVENT_MOUSE, kMouseEnter);
    });
    EventPass_Run(EVENT_MOUSE, kMouseLeave, [](CInstance* inst) {
        if ((inst->m_mouseOverState & 8) && (inst->m_mouseOverState & 2)) PerformEventSafe(inst, inst, EVENT_MOUSE, kMouseLeave);
    });
}

// A device change before the first joystick stage leaves the answer to that stage, which polls.
void PollJoystickConnection() {
    if (s_joystickEventsUsed == 1) PollConnection();
}

void HandleJoystick() {
    if (g_WindowHost.noDirectInput()) return;
    if (!JoystickEventsUsed()) return;
    if (s_joystickConnection & kJoystickPollNext) {
        s_joystickConnection &= ~kJoystickPollNext;
        PollConnection();
    }
    if (!(s_joystickConnection & (kJoystick1 | kJoystick2))) return;
    if (s_joystickConnection & kJoystick1) JoystickEvents(0, 16, 21);
    if (s_joystickConnection & kJoystick2) JoystickEvents(1, 31, 36);
}
