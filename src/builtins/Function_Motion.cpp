// The motion builtins of the calling instance and the place tests they rest on: toward a point, to
// contact, out of contact, bouncing, onto a grid (the engine's move commands), around the room's
// edges, to a random free place, and the motion vector. Positions change through SetPosition so
// the box and the collision index follow; every computation stays in single precision as the
// step's own motion does.
#include <cmath>
#include <cstdint>

#include "builtins/BuiltinArgs.h"
#include "builtins/Builtins.h"
#include "platform/Random.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/Instance_Collision.h"
#include "world/InstanceTree.h"
#include "world/Instance_Move.h"
#include "world/Instance_Query.h"

namespace {

constexpr int32_t kRandomAttempts = 100;

float F(RValue* args, int argc, int i) { return ArgAsFloat(Arg(args, argc, i), 0); }
int32_t I(RValue* args, int argc, int i) { return ArgAsInt32(Arg(args, argc, i), 0); }
bool B(RValue* args, int argc, int i) { return ArgAsBool(Arg(args, argc, i), 0); }

template <bool Solid>
void F_MoveContact(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveContact(self, F(args, argc, 0), F(args, argc, 1), !Solid);
}

template <bool Solid>
void F_MoveOutside(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveOutside(self, F(args, argc, 0), F(args, argc, 1), !Solid);
}

template <bool Solid>
void F_MoveBounce(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveBounce(self, B(args, argc, 0), !Solid);
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveTowardsPoint(self, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2));
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveSnap(self, F(args, argc, 0), F(args, argc, 1));
}

void F_MoveWrap(RValue&, CInstance* caller, CInstance*, int argc, RValue* args) {
    if (!g_CurrentRoom) return;
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return;
    const bool horizontal = B(args, argc, 0), vertical = B(args, argc, 1);
    const float m = F(args, argc, 2);
    const float w = float(g_CurrentRoom->width), h = float(g_CurrentRoom->height);
    float x = self->m_x, y = self->m_y;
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

void F_MoveRandom(RValue&, CInstance* caller, CInstance*, int argc, RValue* args) {
    if (!g_CurrentRoom) return;
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return;
    const int32_t hs = I(args, argc, 0), vs = I(args, argc, 1);
    int32_t x1 = 0, y1 = 0, x2 = g_CurrentRoom->width, y2 = g_CurrentRoom->height;
    if (Instance_CollisionSpriteFrames(self) >= 0) {
        if (self->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(self, true);
        x1 = int32_t(std::nearbyint(self->m_x - float(self->m_bboxLeft)));
        x2 = int32_t(std::nearbyint(float(g_CurrentRoom->width) + self->m_x - float(self->m_bboxRight)));
        y1 = int32_t(std::nearbyint(self->m_y - float(self->m_bboxTop)));
        y2 = int32_t(std::nearbyint(float(g_CurrentRoom->height) + self->m_y - float(self->m_bboxBottom)));
    }
    for (int32_t attempt = 0; attempt < kRandomAttempts; ++attempt) {
        float nx = float(x1 + RandomInt(x2 - x1));
        if (hs > 0) nx = std::floor(nx / float(hs)) * float(hs);
        float ny = float(y1 + RandomInt(y2 - y1));
        if (vs > 0) ny = std::floor(ny / float(vs)) * float(vs);
        if (Command_PlaceFree(self, nx, ny)) {
            self->SetPosition(nx, ny);
            return;
        }
    }
}

void F_MotionSet(RValue&, CInstance* caller, CInstance*, int argc, RValue* args) {
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return;
    self->SetDirection(F(args, argc, 0));
    self->SetSpeed(F(args, argc, 1));
}

void F_MotionAdd(RValue&, CInstance* caller, CInstance*, int argc, RValue* args) {
    if (CInstance* self = Instance_RequireSelf(caller)) self->AddMotion(F(args, argc, 0), F(args, argc, 1));
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, Command_PlaceFree(self, F(args, argc, 0), F(args, argc, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const int32_t target = argc == 3 ? I(args, argc, 2) : -3;
    RValue_SetReal(&result, Command_PlaceEmpty(self, F(args, argc, 0), F(args, argc, 1), target) ? 1.0 : 0.0);
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_SetReal(&result, 0.0);
    int32_t target = I(args, argc, 2);
    if (target == -1 && Instance_Of(self)) target = Instance_Of(self)->m_id;
    if (target == -2 && Instance_Of(other)) target = Instance_Of(other)->m_id;
    if (target == -4) return;
    if (Command_PlaceMeeting(self, target, F(args, argc, 0), F(args, argc, 1))) RValue_SetReal(&result, 1.0);
}

}  // namespace

void Builtins_RegisterMotion() {
    RegisterBuiltin("place_free", F_PlaceFree, 2, 0);
    RegisterBuiltin("place_empty", F_PlaceEmpty, 2, 0);
    RegisterBuiltin("place_meeting", F_PlaceMeeting, 3, 0);
    RegisterBuiltin("move_towards_point", F_MoveTowardsPoint, 3, 0);
    RegisterBuiltin("move_contact_solid", F_MoveContact<true>, 2, 0);
    RegisterBuiltin("move_contact_all", F_MoveContact<false>, 2, 0);
    RegisterBuiltin("move_outside_solid", F_MoveOutside<true>, 2, 0);
    RegisterBuiltin("move_outside_all", F_MoveOutside<false>, 2, 0);
    RegisterBuiltin("move_bounce_solid", F_MoveBounce<true>, 1, 0);
    RegisterBuiltin("move_bounce_all", F_MoveBounce<false>, 1, 0);
    RegisterBuiltin("move_snap", F_MoveSnap, 2, 0);
    RegisterBuiltin("move_wrap", F_MoveWrap, 3, 0);
    RegisterBuiltin("move_random", F_MoveRandom, 2, 0);
    RegisterBuiltin("motion_set", F_MotionSet, 2, 0);
    RegisterBuiltin("motion_add", F_MotionAdd, 2, 0);
}
