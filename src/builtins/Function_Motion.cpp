// The motion builtins of the calling instance and the place tests they rest on: toward a point, to
// contact, out of contact, bouncing, onto a grid (the engine's move commands), around the room's
// edges, to a random free place, and the motion vector. Positions change through SetPosition so
// the box and the collision index follow; every computation stays in single precision as the
// step's own motion does.
#include <cmath>
#include <cstdint>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "platform/Random.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/InstanceTree.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Move.h"
#include "world/Instance_Query.h"

namespace {

// Moves the calling instance and answers whether a place is free, either by passing the arguments
// to an engine command or by computing the new position here. The builtins that work on the
// instance directly first replace self with the result of Instance_RequireSelf and do nothing when
// that is null. F_MoveRandom accepts a spot by the same Command_PlaceFree test that place_free
// gives to scripts. No state is kept here between calls.
constexpr int32_t kRandomAttempts = 100;

// The commands take the opposite flag, true for all instances, hence !Solid: move_contact_solid is
// the <true> form and passes false. The outside and bounce templates work the same way.
template <bool Solid>
BUILTIN(F_MoveContact) {
    Command_MoveContact(self, ParamF32(args, argc, 0), ParamF32(args, argc, 1), !Solid);
}

template <bool Solid>
BUILTIN(F_MoveOutside) {
    Command_MoveOutside(self, ParamF32(args, argc, 0), ParamF32(args, argc, 1), !Solid);
}

template <bool Solid>
BUILTIN(F_MoveBounce) {
    Command_MoveBounce(self, ParamFlag(args, argc, 0), !Solid);
}

BUILTIN(F_MoveTowardsPoint) {
    Command_MoveTowardsPoint(self, ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2));
}

BUILTIN(F_MoveSnap) { Command_MoveSnap(self, ParamF32(args, argc, 0), ParamF32(args, argc, 1)); }

BUILTIN(F_MoveWrap) {
    if (!g_CurrentRoom) return;
    self = Instance_RequireSelf(self);
    if (!self) return;
    const bool horizontal = ParamFlag(args, argc, 0), vertical = ParamFlag(args, argc, 1);
    const float m = ParamF32(args, argc, 2);
    const float w = float(g_CurrentRoom->width), h = float(g_CurrentRoom->height);
    float x = self->m_x, y = self->m_y;
    // In a room 640 wide with margin 16, x may lie from -16 to 656, both included. -20 becomes 652
    // and 660 becomes -12. The shift is made once, not repeated: -2000 only gets to -1328.
    if (horizontal) {
        if (x < -m) x = x + w + 2.0f * m;
        if (x > w + m) x = x - w - 2.0f * m;
    }
    if (vertical) {
        if (y < -m) y = y + h + 2.0f * m;
        if (y > h + m) y = y - h - 2.0f * m;
    }
    if (x != self->m_x || y != self->m_y) self->SetPosition(x, y);
}

BUILTIN(F_MoveRandom) {
    if (!g_CurrentRoom) return;
    self = Instance_RequireSelf(self);
    if (!self) return;
    const int32_t hs = ParamI32(args, argc, 0), vs = ParamI32(args, argc, 1);
    int32_t x1 = 0, y1 = 0, x2 = g_CurrentRoom->width, y2 = g_CurrentRoom->height;
    // With a collision sprite the range is narrowed so that the box, not just the origin, lies in
    // the room; otherwise the origin may fall anywhere in the room's range.
    if (Instance_CollisionSpriteFrames(self) >= 0) {
        // The edges read below must match the current position, or the offsets from origin to box
        // would be wrong.
        if (self->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(self, true);
        // The origin's distance from the box's left edge is the smallest x that keeps the box
        // inside. With x 100, left 84, right 115 and a room 640 wide, x1 is 16 and x2 is 625.
        x1 = int32_t(std::nearbyint(self->m_x - float(self->m_bboxLeft)));
        x2 = int32_t(std::nearbyint(float(g_CurrentRoom->width) + self->m_x - float(self->m_bboxRight)));
        y1 = int32_t(std::nearbyint(self->m_y - float(self->m_bboxTop)));
        y2 = int32_t(std::nearbyint(float(g_CurrentRoom->height) + self->m_y - float(self->m_bboxBottom)));
    }
    // When all 100 tries hit something, the instance stays where it was and no error is raised.
    for (int32_t attempt = 0; attempt < kRandomAttempts; ++attempt) {
        float nx = float(x1 + RandomInt(x2 - x1));
        // Rounds down to the grid, so 50 with a step of 16 gives 48. A step of zero or less means
        // no grid, which also avoids dividing by zero.
        if (hs > 0) nx = std::floor(nx / float(hs)) * float(hs);
        float ny = float(y1 + RandomInt(y2 - y1));
        if (vs > 0) ny = std::floor(ny / float(vs)) * float(vs);
        if (Command_PlaceFree(self, nx, ny)) {
            self->SetPosition(nx, ny);
            return;
        }
    }
}

BUILTIN(F_MotionSet) {
    self = Instance_RequireSelf(self);
    if (!self) return;
    self->SetDirection(ParamF32(args, argc, 0));
    self->SetSpeed(ParamF32(args, argc, 1));
}

BUILTIN(F_MotionAdd) {
    if ((self = Instance_RequireSelf(self))) self->AddMotion(ParamF32(args, argc, 0), ParamF32(args, argc, 1));
}

BUILTIN(F_PlaceFree) {
    SetReal(result, Command_PlaceFree(self, ParamF32(args, argc, 0), ParamF32(args, argc, 1)) ? 1.0 : 0.0);
}

BUILTIN(F_PlaceEmpty) {
    // The target is read only when exactly three arguments are given.
    const int32_t target = argc == 3 ? ParamI32(args, argc, 2) : -3;
    SetReal(result, Command_PlaceEmpty(self, ParamF32(args, argc, 0), ParamF32(args, argc, 1), target) ? 1.0 : 0.0);
}

BUILTIN(F_PlaceMeeting) {
    // Set first, so the early return for -4 and a failed test both answer 0.
    SetReal(result, 0.0);
    int32_t target = ParamI32(args, argc, 2);
    // -1 and -2 are exchanged for the id of self or other when that is an instance; otherwise the
    // number goes to the command unchanged.
    if (target == -1 && Instance_Of(self)) target = Instance_Of(self)->m_id;
    if (target == -2 && Instance_Of(other)) target = Instance_Of(other)->m_id;
    if (target == -4) return;
    if (Command_PlaceMeeting(self, target, ParamF32(args, argc, 0), ParamF32(args, argc, 1))) SetReal(result, 1.0);
}

}  // namespace

const BuiltinRow kRows[] = {
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact_solid", F_MoveContact<true>, 2},
    {"move_contact_all", F_MoveContact<false>, 2},
    {"move_outside_solid", F_MoveOutside<true>, 2},
    {"move_outside_all", F_MoveOutside<false>, 2},
    {"move_bounce_solid", F_MoveBounce<true>, 1},
    {"move_bounce_all", F_MoveBounce<false>, 1},
    {"move_snap", F_MoveSnap, 2},
    {"move_wrap", F_MoveWrap, 3},
    {"move_random", F_MoveRandom, 2},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
};

void Builtins_RegisterMotion() { RegisterRows(kRows); }
