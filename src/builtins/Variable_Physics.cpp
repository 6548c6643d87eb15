// The phy_ instance builtins: unit conversion between the body (metres, radians, per second) and
// the script's view (pixels, degrees, per step), read from the instance's physics object and the
// current room's world. A getter whose body or
// world is missing answers undefined and never raises; a setter checks the room and world first
// (for the positional ones), then the body, and changes nothing when a check fails. The step rate
// of the per-step speeds is read at the moment of access and is never below 1.
#include <box2d/box2d.h>

#include <cmath>

#include "builtins/Builtins.h"
#include "motion/Physics.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Accessors.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

constexpr float kPi = 3.1415927f;
float ToDegrees(float radians) { return radians * 180.0f / kPi; }

// Frames per second of the step: the game clock for newer-format games, the room's speed
// otherwise; a rate that would divide by zero or flip signs counts as 1.
double StepRate() {
    double rate = 1.0;
    if (g_GameHeader.newerFormat) rate = FrameTimer_GetFPS();
    else if (g_CurrentRoom) rate = double(g_CurrentRoom->speed);
    return rate >= 1.0 ? rate : 1.0;
}

// The body of the instance's physics object, or null.
b2Body* BodyOf(CInstance* inst) {
    const CPhysicsObject* po = inst ? inst->m_pPhysicsObject : nullptr;
    return po ? po->m_body : nullptr;
}

// Metres per pixel of the current room's world; false without one.
bool WorldScale(float* metresPerPixel) {
    const CPhysicsWorld* world = Physics_Host().currentWorld();
    if (!world) return false;
    *metresPerPixel = world->Scale();
    return true;
}

int32_t CollisionPointCount(CInstance* inst) {
    const CPhysicsWorld* world = Physics_Host().currentWorld();
    return world ? world->GetCollisionPointCount(inst) : 0;
}

// ---- getters ----

enum class Need { Body, World };

template <Need N>
const b2Body* Read(CInstance* self, float* scale) {
    const b2Body* body = BodyOf(self);
    if (!body) return nullptr;
    return N == Need::Body || WorldScale(scale) ? body : nullptr;
}

// Body quantities that need no world.
enum BodyValue { BV_ROTATION, BV_ANGULAR_VELOCITY, BV_ANGULAR_DAMPING, BV_LINEAR_DAMPING, BV_BULLET,
                 BV_FIXED_ROTATION, BV_ACTIVE, BV_MASS, BV_INERTIA, BV_DYNAMIC, BV_KINEMATIC, BV_SLEEPING };

template <BodyValue V>
bool GetBody(CInstance* self, int32_t, RValue* result) {
    float scale = 0.0f;
    const b2Body* b = Read<Need::Body>(self, &scale);
    if (!b) {
        RValue_SetUndefined(result);
        return true;
    }
    double v = 0.0;
    switch (V) {
        case BV_ROTATION: v = ToDegrees(b->GetAngle()); break;
        case BV_ANGULAR_VELOCITY: v = ToDegrees(b->GetAngularVelocity()); break;
        case BV_ANGULAR_DAMPING: v = b->GetAngularDamping(); break;
        case BV_LINEAR_DAMPING: v = b->GetLinearDamping(); break;
        case BV_BULLET: v = b->IsBullet() ? 1.0 : 0.0; break;
        case BV_FIXED_ROTATION: v = b->IsFixedRotation() ? 1.0 : 0.0; break;
        case BV_ACTIVE: v = b->IsEnabled() ? 1.0 : 0.0; break;
        case BV_MASS: v = b->GetMass(); break;
        case BV_INERTIA: {
            // The library keeps the inertia about the origin; about the centre, moved back out.
            b2MassData mass;
            b->GetMassData(&mass);
            const float aboutCentre = mass.I - mass.mass * b2Dot(mass.center, mass.center);
            const b2Vec2 centre = b->GetLocalCenter();
            v = b->GetMass() * (centre.x * centre.x + centre.y * centre.y) + aboutCentre;
            break;
        }
        case BV_DYNAMIC: v = b->GetType() == b2_dynamicBody ? 1.0 : 0.0; break;
        case BV_KINEMATIC: v = b->GetType() == b2_kinematicBody ? 1.0 : 0.0; break;
        case BV_SLEEPING: v = b->IsAwake() ? 0.0 : 1.0; break;
    }
    RValue_SetReal(result, v);
    return true;
}

// Quantities in room units: they need the world's scale.
enum WorldValue { WV_X, WV_Y, WV_VX, WV_VY, WV_SPEED_X, WV_SPEED_Y, WV_COM_X, WV_COM_Y, WV_SPEED, WV_XPREV, WV_YPREV };

template <WorldValue V>
bool GetWorld(CInstance* self, int32_t, RValue* result) {
    float scale = 0.0f;
    const b2Body* b = Read<Need::World>(self, &scale);
    if (!b) {
        RValue_SetUndefined(result);
        return true;
    }
    const b2Vec2 position = b->GetPosition();
    const b2Vec2 velocity = b->GetLinearVelocity();
    double v = 0.0;
    switch (V) {
        case WV_X: v = position.x / scale; break;
        case WV_Y: v = position.y / scale; break;
        case WV_VX: v = velocity.x / scale; break;
        case WV_VY: v = velocity.y / scale; break;
        case WV_SPEED_X: v = velocity.x / scale / StepRate(); break;
        case WV_SPEED_Y: v = velocity.y / scale / StepRate(); break;
        case WV_COM_X: v = b->GetWorldCenter().x / scale; break;
        case WV_COM_Y: v = b->GetWorldCenter().y / scale; break;
        case WV_SPEED: {
            const double rate = StepRate();
            const double sx = velocity.x / scale / rate, sy = velocity.y / scale / rate;
            v = std::sqrt(sx * sx + sy * sy);
            break;
        }
        case WV_XPREV: v = self->m_pPhysicsObject->m_previousX / scale; break;
        case WV_YPREV: v = self->m_pPhysicsObject->m_previousY / scale; break;
    }
    RValue_SetReal(result, v);
    return true;
}

bool GetCollisionPoints(CInstance* self, int32_t, RValue* result) {
    float scale = 0.0f;
    if (!g_CurrentRoom || !WorldScale(&scale)) {
        RValue_SetUndefined(result);
        return true;
    }
    RValue_SetReal(result, double(CollisionPointCount(self)));
    return true;
}

// Contact point or normal i. Beyond the contact's points the result stays unset.
template <bool Normal, bool Y>
bool GetCollisionArray(CInstance* self, int32_t arrayIndex, RValue* result) {
    static const char* const kNames[2][2] = {{"phy_collision_x", "phy_collision_y"},
                                             {"phy_col_normal_x", "phy_col_normal_y"}};
    float scale = 0.0f;
    if (!g_CurrentRoom || !WorldScale(&scale)) {
        RValue_SetUndefined(result);
        return true;
    }
    if (arrayIndex < 0) {
        RaiseRuntimeError("Invalid index passed to %s %d", kNames[Normal][Y], arrayIndex);
        return false;
    }
    if (arrayIndex >= CollisionPointCount(self)) return true;
    // The count said the contact is the reader's: normals are unit vectors, points in pixels.
    const CPhysicsWorld* world = Physics_Host().currentWorld();
    float x = 0.0f, y = 0.0f;
    if (Normal) world->GetCollisionNormal(self, arrayIndex, &x, &y);
    else world->GetCollisionPoint(self, arrayIndex, &x, &y);
    RValue_SetReal(result, double(Y ? y : x));
    return true;
}

// ---- setters ----

// Step 1 of the positional setters: true to go on; `done` set when the setter ends here.
bool CheckRoomWorld(float* scale, bool* ok) {
    if (!g_CurrentRoom) {
        *ok = true;
        return false;
    }
    if (!WorldScale(scale)) {
        RaiseRuntimeError("Can not set any physics properties as physics has not been in this room.");
        *ok = false;
        return false;
    }
    return true;
}

// The instance's physics object when it has a body, else raises and gives null.
CPhysicsObject* CheckBody(CInstance* self) {
    if (BodyOf(self)) return self->m_pPhysicsObject;
    RaiseRuntimeError("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                      "object.",
                      VM_ObjectName(self->m_objectIndex));
    return nullptr;
}

enum WorldSetter { WS_X, WS_Y, WS_VX, WS_VY, WS_SPEED_X, WS_SPEED_Y };

template <WorldSetter S>
bool SetWorld(CInstance* self, int32_t, const RValue* value) {
    float scale = 0.0f;
    bool ok = true;
    if (!CheckRoomWorld(&scale, &ok)) return ok;
    CPhysicsObject* po = CheckBody(self);
    if (!po) return false;
    const b2Vec2 position = po->m_body->GetPosition();
    const b2Vec2 velocity = po->m_body->GetLinearVelocity();
    const double real = RValueToReal(value);
    switch (S) {
        case WS_X: po->SetPosition(float(real * scale), position.y); break;
        case WS_Y: po->SetPosition(position.x, float(real * scale)); break;
        case WS_VX: po->SetLinearVelocity(float(real * scale), velocity.y); break;
        case WS_VY: po->SetLinearVelocity(velocity.x, float(real * scale)); break;
        case WS_SPEED_X: po->SetLinearVelocity(float(real * scale * StepRate()), velocity.y); break;
        case WS_SPEED_Y: po->SetLinearVelocity(velocity.x, float(real * scale * StepRate())); break;
    }
    return true;
}

enum BodySetter { BS_ROTATION, BS_ANGULAR_VELOCITY, BS_ANGULAR_DAMPING, BS_LINEAR_DAMPING, BS_BULLET,
                  BS_FIXED_ROTATION, BS_ACTIVE };

template <BodySetter S>
bool SetBody(CInstance* self, int32_t, const RValue* value) {
    CPhysicsObject* po = CheckBody(self);
    if (!po) return false;
    const double real = RValueToReal(value);
    switch (S) {
        case BS_ROTATION: po->SetRotation(float(real)); break;
        case BS_ANGULAR_VELOCITY: po->SetAngularVelocity(float(real)); break;
        case BS_ANGULAR_DAMPING: po->SetAngularDamping(float(real)); break;
        case BS_LINEAR_DAMPING: po->SetLinearDamping(float(real)); break;
        case BS_BULLET: po->SetBullet(SetterFlagPhysics(real)); break;
        case BS_FIXED_ROTATION: po->SetFixedRotation(SetterFlagPhysics(real)); break;
        case BS_ACTIVE: po->SetActive(SetterFlagPhysics(real)); break;
    }
    return true;
}

const BuiltinAccessorRow kRows[] = {
    {"phy_rotation", GetBody<BV_ROTATION>, SetBody<BS_ROTATION>},
    {"phy_position_x", GetWorld<WV_X>, SetWorld<WS_X>},
    {"phy_position_y", GetWorld<WV_Y>, SetWorld<WS_Y>},
    {"phy_angular_velocity", GetBody<BV_ANGULAR_VELOCITY>, SetBody<BS_ANGULAR_VELOCITY>},
    {"phy_linear_velocity_x", GetWorld<WV_VX>, SetWorld<WS_VX>},
    {"phy_linear_velocity_y", GetWorld<WV_VY>, SetWorld<WS_VY>},
    {"phy_speed_x", GetWorld<WV_SPEED_X>, SetWorld<WS_SPEED_X>},
    {"phy_speed_y", GetWorld<WV_SPEED_Y>, SetWorld<WS_SPEED_Y>},
    {"phy_angular_damping", GetBody<BV_ANGULAR_DAMPING>, SetBody<BS_ANGULAR_DAMPING>},
    {"phy_linear_damping", GetBody<BV_LINEAR_DAMPING>, SetBody<BS_LINEAR_DAMPING>},
    {"phy_bullet", GetBody<BV_BULLET>, SetBody<BS_BULLET>},
    {"phy_fixed_rotation", GetBody<BV_FIXED_ROTATION>, SetBody<BS_FIXED_ROTATION>},
    {"phy_active", GetBody<BV_ACTIVE>, SetBody<BS_ACTIVE>},
    {"phy_mass", GetBody<BV_MASS>, nullptr},
    {"phy_inertia", GetBody<BV_INERTIA>, nullptr},
    {"phy_com_x", GetWorld<WV_COM_X>, nullptr},
    {"phy_com_y", GetWorld<WV_COM_Y>, nullptr},
    {"phy_speed", GetWorld<WV_SPEED>, nullptr},
    {"phy_dynamic", GetBody<BV_DYNAMIC>, nullptr},
    {"phy_kinematic", GetBody<BV_KINEMATIC>, nullptr},
    {"phy_sleeping", GetBody<BV_SLEEPING>, nullptr},
    {"phy_position_xprevious", GetWorld<WV_XPREV>, nullptr},
    {"phy_position_yprevious", GetWorld<WV_YPREV>, nullptr},
    {"phy_collision_points", GetCollisionPoints, nullptr},
    {"phy_collision_x", GetCollisionArray<false, false>, nullptr},
    {"phy_collision_y", GetCollisionArray<false, true>, nullptr},
    {"phy_col_normal_x", GetCollisionArray<true, false>, nullptr},
    {"phy_col_normal_y", GetCollisionArray<true, true>, nullptr},
};

}  // namespace

void Builtins_RegisterPhysicsVariables() { Variables_RegisterFamily(kRows, sizeof(kRows) / sizeof(kRows[0])); }
