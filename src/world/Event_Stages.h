// The step, alarm and other-event stages of the frame step. Each walks the per-event object lists
// with the event pass, so only objects that answer the event are visited, and only their own
// instances, each once. The only state carried between stages is the instance's outside-room
// flag; view regions are recomputed in every stage. Main thread only.
#pragma once

#include <cstdint>

struct CRoom;

// Flag 13 of the instance flags word: outside the room at the last boundary check.
inline constexpr uint32_t kInstFlagOutsideRoom = 0x2000;

// Begin (1), normal (0) or end (2) step to every instance that has it.
void HandleStep(int32_t subtype);
// Counts down the twelve alarms of every instance whose object has the alarm's event, firing each
// that reaches 0.
void HandleAlarm();
// Outside room, intersect boundary, outside view and boundary view.
void HandleOther();

// The region a view covers in the room: its bounding rectangle, a rotation marker (0 unrotated)
// and, for rotated views, the quadrilateral's corners in order.
struct ViewRegion {
    int32_t l = 0, t = 0, r = 0, b = 0;
    float marker = 0.0f;
    float cx[4] = {}, cy[4] = {};
};
// False when the room has views off or view `view` is not visible.
bool View_ComputeRegion(CRoom* room, int32_t view, ViewRegion* out);
// A point outside the quadrilateral (on an edge line counts as inside).
bool ViewRegion_PointOutside(const ViewRegion& region, float x, float y);
// All four corners beyond one edge (on the line counts as beyond).
bool ViewRegion_BoxOutside(const ViewRegion& region, const float bx[4], const float by[4]);

// The keyboard, joystick and mouse event stages, over the input layer still to come (stand-ins:
// src/stand_ins.txt).
void HandleKeyboard();
void HandleJoystick();
void HandleMouse();
