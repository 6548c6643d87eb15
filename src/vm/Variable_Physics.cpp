// The phy_ instance builtins: unit conversion between the body (metres, radians, per second) and
// the script's view (pixels, degrees, per step), over the physics host. A getter whose body or
// world is missing answers undefined and never raises; a setter checks the room and world first
// (for the positional ones), then the body, and changes nothing when a check fails. The step rate
// of the per-step speeds is read at the moment of access and is never below 1.
#include <cmath>

#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Accessors.h"
#include "vm/Variable_Hosts.h"

namespace {

// Shorthand for the physics host, undefined again before the accessor table so that it stays
// inside the accessor code.
#define PHYS g_VariablePhysicsHost

constexpr float kPi = 3.1415927f;
// The math stays in float, so 3.1415927 radians gives 180 degrees.
float ToDegrees(float radians) { return radians * 180.0f / kPi; }

// Frames per second of the step: the game clock for newer-format games, the room's speed
// otherwise; a rate that would divide by zero or flip signs counts as 1.
double StepRate() {
    // This value survives only when the game is not of the newer format and the room host gives no
    // address for the speed field, so callers get a usable rate even without a room.
    double rate = 1.0;
    if (g_VariableGameHost.newerFormat()) {
        rate = g_VariableGameHost.clockFPS();
    } else if (const auto* speed = static_cast<const int32_t*>(g_VariableRoomHost.field(ROOMF_SPEED, 0))) {
        rate = double(*speed);
    }
    // Written as "at least 1, else 1" so that a NaN rate, which fails the comparison, also ends up
    // as 1. A rate of 30 passes through, while 0, 0.5 and -30 all become 1.
    return rate >= 1.0 ? rate : 1.0;
}

// ---- getters ----

enum class Need { Body, World };

template <Need N>
bool Read(CInstance* self, PhysicsBodyReading* body, float* scale) {
    // The body is read first, so a missing body ends the call before the world is asked for.
    if (!PHYS.readBody(self, body)) return false;
    // With Need::Body the left side is true and worldScale is not called: the caller's scale keeps
    // its old value and must not be used. With Need::World a missing world fails the whole read.
    return N == Need::Body || PHYS.worldScale(scale);
}

// Body quantities that need no world.
enum BodyValue { BV_ROTATION, BV_ANGULAR_VELOCITY, BV_ANGULAR_DAMPING, BV_LINEAR_DAMPING, BV_BULLET,
                 BV_FIXED_ROTATION, BV_ACTIVE, BV_MASS, BV_INERTIA, BV_DYNAMIC, BV_KINEMATIC, BV_SLEEPING };

// Each quantity is its own instantiation, because the accessor table holds plain function pointers
// with no room for a selector. V is a compile-time constant, so the switch has one live case per
// instantiation. Adding a quantity takes an enumerator, a case and a table row.
template <BodyValue V>
bool GetBody(CInstance* self, int32_t, RValue* result) {
    PhysicsBodyReading b;
    float scale = 0.0f;
    if (!Read<Need::Body>(self, &b, &scale)) {
        RValue_SetUndefined(result);
        // True means the access succeeded: undefined is an ordinary answer here, and false is kept
        // for accesses that raised an error.
        return true;
    }
    double v = 0.0;
    switch (V) {
        case BV_ROTATION: v = ToDegrees(b.angle); break;
        case BV_ANGULAR_VELOCITY: v = ToDegrees(b.angularVelocity); break;
        case BV_ANGULAR_DAMPING: v = b.angularDamping; break;
        case BV_LINEAR_DAMPING: v = b.linearDamping; break;
        case BV_BULLET: v = b.bullet ? 1.0 : 0.0; break;
        case BV_FIXED_ROTATION: v = b.fixedRotation ? 1.0 : 0.0; break;
        case BV_ACTIVE: v = b.active ? 1.0 : 0.0; break;
        case BV_MASS: v = b.mass; break;
        case BV_INERTIA:
            // Parallel axis theorem: the inertia about the body's own origin is the inertia about
            // its centre of mass plus mass times the squared distance between the two. With mass
            // 2, centre (3, 4) and central inertia 10 this is 2 * 25 + 10 = 60.
            v = b.mass * (b.localCentreX * b.localCentreX + b.localCentreY * b.localCentreY) + b.inertiaAboutCentre;
            break;
        // Type 2 reads as dynamic here and type 1 as kinematic below, so a body of another type
        // answers 0 to both.
        case BV_DYNAMIC: v = b.type == 2 ? 1.0 : 0.0; break;
        case BV_KINEMATIC: v = b.type == 1 ? 1.0 : 0.0; break;
        case BV_SLEEPING: v = b.awake ? 0.0 : 1.0; break;
    }
    RValue_SetReal(result, v);
    return true;
}

// Quantities in room units: they need the world's scale.
enum WorldValue { WV_X, WV_Y, WV_VX, WV_VY, WV_SPEED_X, WV_SPEED_Y, WV_COM_X, WV_COM_Y, WV_SPEED, WV_XPREV, WV_YPREV };

template <WorldValue V>
bool GetWorld(CInstance* self, int32_t, RValue* result) {
    PhysicsBodyReading b;
    float scale = 0.0f;
    if (!Read<Need::World>(self, &b, &scale)) {
        RValue_SetUndefined(result);
        return true;
    }
    double v = 0.0;
    switch (V) {
        case WV_X: v = b.x / scale; break;
        case WV_Y: v = b.y / scale; break;
        case WV_VX: v = b.vx / scale; break;
        case WV_VY: v = b.vy / scale; break;
        // Two conversions in a row: 6 metres per second at scale 0.1 is 60 pixels per second, and
        // at 30 steps per second that is 2 pixels per step.
        case WV_SPEED_X: v = b.vx / scale / StepRate(); break;
        case WV_SPEED_Y: v = b.vy / scale / StepRate(); break;
        case WV_COM_X: v = b.worldCentreX / scale; break;
        case WV_COM_Y: v = b.worldCentreY / scale; break;
        case WV_SPEED: {
            // Read once so that both components are divided by the same rate. Per-step components
            // of 3 and 4 then give a speed of 5.
            const double rate = StepRate();
            const double sx = b.vx / scale / rate, sy = b.vy / scale / rate;
            v = std::sqrt(sx * sx + sy * sy);
            break;
        }
        case WV_XPREV: v = b.xPrevious / scale; break;
        case WV_YPREV: v = b.yPrevious / scale; break;
    }
    RValue_SetReal(result, v);
    return true;
}

bool GetCollisionPoints(CInstance* self, int32_t, RValue* result) {
    float scale = 0.0f;
    // Only the room and the world are required here. The body is not read, so the count is asked
    // of the host even for an instance without one.
    if (!g_VariableRoomHost.hasRoom() || !PHYS.worldScale(&scale)) {
        RValue_SetUndefined(result);
        return true;
    }
    RValue_SetReal(result, double(PHYS.collisionPointCount(self)));
    return true;
}

// Contact point or normal i. Beyond the contact's points the result stays unset.
template <bool Normal, bool Y>
bool GetCollisionArray(CInstance* self, int32_t arrayIndex, RValue* result) {
    // Indexed by the two template flags, false as 0 and true as 1, so that the error text names
    // the variable the script actually used.
    static const char* const kNames[2][2] = {{"phy_collision_x", "phy_collision_y"},
                                             {"phy_col_normal_x", "phy_col_normal_y"}};
    float scale = 0.0f;
    if (!g_VariableRoomHost.hasRoom() || !PHYS.worldScale(&scale)) {
        RValue_SetUndefined(result);
        return true;
    }
    // This check comes after the one for room and world, so a negative index raises only where
    // physics exists; elsewhere the answer is undefined.
    if (arrayIndex < 0) {
        RaiseRuntimeError("Invalid index passed to %s %d", kNames[Normal][Y], arrayIndex);
        return false;
    }
    // Valid indices run from 0 to count - 1. With two points, index 2 returns success without
    // writing the result, so the caller keeps whatever it put there beforehand.
    if (arrayIndex >= PHYS.collisionPointCount(self)) return true;
    float x = 0.0f, y = 0.0f;
    // A normal is a direction and is returned as it is. A point is a position in metres and has to
    // be divided by the scale to become pixels.
    if (Normal) {
        PHYS.collisionNormal(arrayIndex, &x, &y);
        RValue_SetReal(result, double(Y ? y : x));
    } else {
        PHYS.collisionPoint(arrayIndex, &x, &y);
        RValue_SetReal(result, double((Y ? y : x) / scale));
    }
    return true;
}

// ---- setters ----

// Step 1 of the positional setters: true to go on; `done` set when the setter ends here.
bool CheckRoomWorld(float* scale, bool* ok) {
    // Without a room the write is dropped silently: the setter stops, but reports success through
    // ok.
    if (!g_VariableRoomHost.hasRoom()) {
        *ok = true;
        return false;
    }
    if (!PHYS.worldScale(scale)) {
        // A room without a physics world is a script error, so this path raises and hands false
        // back through ok. When the function returns true, ok is left untouched.
        RaiseRuntimeError("Can not set any physics properties as physics has not been in this room.");
        *ok = false;
        return false;
    }
    return true;
}

// Besides guarding the setter, this fills the reading from which SetWorld takes the component it
// must preserve.
bool CheckBody(CInstance* self, PhysicsBodyReading* body) {
    if (PHYS.readBody(self, body)) return true;
    RaiseRuntimeError("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                      "object.",
                      VM_ObjectName(self->m_objectIndex));
    return false;
}

enum WorldSetter { WS_X, WS_Y, WS_VX, WS_VY, WS_SPEED_X, WS_SPEED_Y };

// The host sets x and y together, so each setter writes back the current value of the other axis
// from the reading. Passing anything else there would move or redirect the body on an axis the
// script did not touch.
template <WorldSetter S>
bool SetWorld(CInstance* self, int32_t, const RValue* value) {
    float scale = 0.0f;
    bool ok = true;
    // Returns what the check decided: true for a missing room, false after the error for a missing
    // world.
    if (!CheckRoomWorld(&scale, &ok)) return ok;
    PhysicsBodyReading b;
    if (!CheckBody(self, &b)) return false;
    const double real = RValueToReal(value);
    switch (S) {
        // The reverse of the getter: 32 pixels at scale 0.1 become 3.2 metres.
        case WS_X: PHYS.setPosition(self, float(real * scale), b.y); break;
        case WS_Y: PHYS.setPosition(self, b.x, float(real * scale)); break;
        case WS_VX: PHYS.setLinearVelocity(self, float(real * scale), b.vy); break;
        case WS_VY: PHYS.setLinearVelocity(self, b.vx, float(real * scale)); break;
        // Undoes both of the getter's divisions: 2 pixels per step at scale 0.1 and 30 steps per
        // second is stored as 6 metres per second. The step rate is not kept, so if it changes
        // later the same velocity reads back as a different per-step speed.
        case WS_SPEED_X: PHYS.setLinearVelocity(self, float(real * scale * StepRate()), b.vy); break;
        case WS_SPEED_Y: PHYS.setLinearVelocity(self, b.vx, float(real * scale * StepRate())); break;
    }
    return true;
}

enum BodySetter { BS_ROTATION, BS_ANGULAR_VELOCITY, BS_ANGULAR_DAMPING, BS_LINEAR_DAMPING, BS_BULLET,
                  BS_FIXED_ROTATION, BS_ACTIVE };

// None of these quantities depends on the world's scale, so there is no room or world check and a
// missing body is the one failure tested for here.
template <BodySetter S>
bool SetBody(CInstance* self, int32_t, const RValue* value) {
    PhysicsBodyReading b;
    if (!CheckBody(self, &b)) return false;
    const double real = RValueToReal(value);
    switch (S) {
        case BS_ROTATION: PHYS.setRotation(self, float(real)); break;
        case BS_ANGULAR_VELOCITY: PHYS.setAngularVelocity(self, float(real)); break;
        case BS_ANGULAR_DAMPING: PHYS.setAngularDamping(self, float(real)); break;
        case BS_LINEAR_DAMPING: PHYS.setLinearDamping(self, float(real)); break;
        case BS_BULLET: PHYS.setBullet(self, SetterFlagPhysics(real)); break;
        case BS_FIXED_ROTATION: PHYS.setFixedRotation(self, SetterFlagPhysics(real)); break;
        case BS_ACTIVE: PHYS.setActive(self, SetterFlagPhysics(real)); break;
    }
    return true;
}

#undef PHYS

// Rows are found by name, so their order here is free; the ids come from the name lists in
// Variable_Register.cpp. A null setter makes the variable read-only, because Apply derives canSet
// from it.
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

// This table is not among kOwnFamilies, so its rows serve the builtins only once they are handed
// to Variables_RegisterFamily.
const BuiltinAccessorTable kPhysicsAccessors = {kRows, sizeof(kRows) / sizeof(kRows[0])};
