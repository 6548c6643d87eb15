// The motion builtins of the calling instance and the place tests they rest on: toward a point, to
// contact, out of contact, bouncing, onto a grid, around the room's edges, to a random free place,
// and the motion vector. Positions change through SetPosition so the box and the collision index
// follow; every computation stays in single precision as the step's own motion does.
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
#include "world/Place_StandIns.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kDefaultSteps = 1000;
constexpr int32_t kBounceTurns = 35;
constexpr int32_t kRandomAttempts = 100;

float F(RValue* args, int argc, int i) { return ArgAsFloat(Arg(args, argc, i), 0); }
int32_t I(RValue* args, int argc, int i) { return ArgAsInt32(Arg(args, argc, i), 0); }
bool B(RValue* args, int argc, int i) { return ArgAsBool(Arg(args, argc, i), 0); }
float Radians(float degrees) { return degrees * kPi / 180.0f; }

bool Free(CInstance* inst, float x, float y, bool solidOnly) {
    return solidOnly ? Command_PlaceFree(inst, x, y) : Command_PlaceEmpty(inst, x, y, -3);
}

int32_t StepCount(float maximum) { return maximum <= 0.0f ? kDefaultSteps : int32_t(std::nearbyint(maximum)); }

void MoveContact(CInstance* inst, float direction, float maximum, bool solidOnly) {
    const float a = Radians(direction);
    const float dx = std::cos(a), dy = -std::sin(a);
    if (!Free(inst, inst->m_x, inst->m_y, solidOnly)) return;
    const int32_t steps = StepCount(maximum);
    for (int32_t i = 0; i < steps; ++i) {
        const float nx = inst->m_x + dx, ny = inst->m_y + dy;
        if (!Free(inst, nx, ny, solidOnly)) return;
        inst->SetPosition(nx, ny);
    }
}

void MoveOutside(CInstance* inst, float direction, float maximum, bool solidOnly) {
    const double a = double(Radians(direction));
    const float dx = float(std::cos(a)), dy = float(-std::sin(a));
    if (Free(inst, inst->m_x, inst->m_y, solidOnly)) return;
    const int32_t steps = StepCount(maximum);
    for (int32_t i = 0; i < steps; ++i) {
        inst->SetPosition(inst->m_x + dx, inst->m_y + dy);
        if (Free(inst, inst->m_x, inst->m_y, solidOnly)) return;
    }
}

void MoveBounce(CInstance* inst, bool advanced, bool solidOnly) {
    bool blocked = false;
    if (!Free(inst, inst->m_x, inst->m_y, solidOnly)) {
        inst->SetPosition(inst->m_xPrevious, inst->m_yPrevious);
        blocked = true;
    }
    const float x = inst->m_x, y = inst->m_y;
    if (advanced) {
        const float speed = inst->m_speed;
        const float base = std::nearbyint(inst->m_direction / 10.0f) * 10.0f;
        auto freeAt = [&](float angle) {
            const float r = Radians(angle);
            return Free(inst, x + speed * std::cos(r), y - speed * std::sin(r), solidOnly);
        };
        float a = base;
        for (int32_t i = 0; i < kBounceTurns; ++i) {
            a -= 10.0f;
            if (freeAt(a)) break;
            blocked = true;
        }
        float b = base;
        bool firstFree = false;
        for (int32_t i = 0; i < kBounceTurns; ++i) {
            b += 10.0f;
            if (freeAt(b)) {
                firstFree = i == 0;
                break;
            }
            blocked = true;
        }
        if (firstFree && !blocked) return;
        inst->SetDirection(a + b + 180.0f - base);
        return;
    }
    const float h = inst->m_hspeed, v = inst->m_vspeed;
    const bool horizontal = !Free(inst, x + h, y, solidOnly);
    const bool vertical = !Free(inst, x, y + v, solidOnly);
    const bool diagonal = !Free(inst, x + h, y + v, solidOnly);
    if (horizontal) {
        inst->SetHSpeed(-h);
        if (vertical) inst->SetVSpeed(-v);
    } else if (vertical) {
        inst->SetVSpeed(-v);
    } else if (diagonal) {
        inst->SetHSpeed(-h);
        inst->SetVSpeed(-v);
    }
}

template <bool Solid>
void F_MoveContact(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (CInstance* inst = Builtins_CallerInstance(self)) MoveContact(inst, F(args, argc, 0), F(args, argc, 1), Solid);
}

template <bool Solid>
void F_MoveOutside(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (CInstance* inst = Builtins_CallerInstance(self)) MoveOutside(inst, F(args, argc, 0), F(args, argc, 1), Solid);
}

template <bool Solid>
void F_MoveBounce(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (CInstance* inst = Builtins_CallerInstance(self)) MoveBounce(inst, B(args, argc, 0), Solid);
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CInstance* inst = Builtins_CallerInstance(self);
    if (!inst) return;
    inst->SetHSpeed(F(args, argc, 0) - inst->m_x);
    inst->SetVSpeed(F(args, argc, 1) - inst->m_y);
    inst->SetSpeed(F(args, argc, 2));
}

float Snap(float value, float step) { return step > 0.0f ? std::nearbyint(value / step) * step : value; }

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CInstance* inst = Builtins_CallerInstance(self);
    if (!inst) return;
    inst->SetPosition(Snap(inst->m_x, F(args, argc, 0)), Snap(inst->m_y, F(args, argc, 1)));
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!g_CurrentRoom || !self) return;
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

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!g_CurrentRoom || !self) return;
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

void F_MotionSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!self) return;
    self->SetDirection(F(args, argc, 0));
    self->SetSpeed(F(args, argc, 1));
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (self) self->AddMotion(F(args, argc, 0), F(args, argc, 1));
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CInstance* inst = Builtins_CallerInstance(self);
    RValue_SetReal(&result, !inst || Command_PlaceFree(inst, F(args, argc, 0), F(args, argc, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CInstance* inst = Builtins_CallerInstance(self);
    const int32_t target = argc == 3 ? I(args, argc, 2) : -3;
    RValue_SetReal(&result,
                   !inst || Command_PlaceEmpty(inst, F(args, argc, 0), F(args, argc, 1), target) ? 1.0 : 0.0);
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_SetReal(&result, 0.0);
    int32_t target = I(args, argc, 2);
    if (target == -1 && self) target = self->m_id;
    if (target == -2 && other) target = other->m_id;
    if (target == -4) return;
    CInstance* inst = Builtins_CallerInstance(self);
    if (inst && Command_PlaceMeeting(inst, target, F(args, argc, 0), F(args, argc, 1))) RValue_SetReal(&result, 1.0);
}

}  // namespace

CInstance* Builtins_CallerInstance(CInstance* self) {
    if (self && self->m_objectKind == OBJECT_KIND_INSTANCE) return self;
    RaiseRuntimeError("current self is not an instance");
    return nullptr;
}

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
