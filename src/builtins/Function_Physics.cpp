// The scripts' interface to the physics layer: the current room's world, the fixture definitions
// scripts build and bind, and the calling instance's body. Pixels become metres through the
// world's scale at this boundary only; every check that raises stops the builtin with its result
// as preset.
#include <cmath>
#include <cstdint>

#include "builtins/BuiltinArgs.h"
#include "builtins/Builtins.h"
#include "motion/Physics.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "world/Instance_Iter.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

CPhysicsWorld* CurrentWorld() { return g_CurrentRoom ? g_CurrentRoom->physicsWorld : nullptr; }

void Raise(const char* text) { RaiseRuntimeErrorText(text); }

// The current room's world, raising E2 without a room and E1 without a world.
CPhysicsWorld* RoomWorld() {
    if (!g_CurrentRoom) {
        Raise(kNoRoom);
        return nullptr;
    }
    if (!g_CurrentRoom->physicsWorld) Raise(kNoWorld);
    return g_CurrentRoom->physicsWorld;
}

void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }

// Calls `visit` with every instance the target names that is neither being destroyed nor
// deactivated.
template <typename Visit>
void OverTarget(int32_t target, CInstance* self, CInstance* other, Visit visit) {
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, other, false);
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it))
        if (inst->IsLive()) visit(inst);
}

// ---- world ----

void F_WorldCreate(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CRoom* room = g_CurrentRoom;
    if (!room) return Raise(kNoRoom);
    const float scale = F32(args, argc, 0);
    // Every conversion divides by the scale: anything but a positive finite one breaks them all.
    if (!(std::isfinite(scale) && scale > 0.0f)) return Raise("physics_world_create: the scale must be a positive number");
    int32_t rate = room->speed;
    if (g_GameHeader.newerFormat) {
        const double fps = FrameTimer_GetFPS(&g_GameClock);
        rate = fps >= 1.0 ? (fps < 1.0e6 ? int32_t(fps) : 1000000) : 1;
    }
    if (room->physicsWorld) {
        room->physicsWorld->m_scale = scale;
        room->physicsWorld->m_updateSpeed = rate;
    } else {
        room->physicsWorld = new CPhysicsWorld(scale, rate);
    }
}

void F_WorldGravity(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = RoomWorld()) world->SetGravity(F32(args, argc, 0), F32(args, argc, 1));
}

void F_WorldUpdateSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = RoomWorld()) world->m_updateSpeed = I32(args, argc, 0);
}

void F_WorldUpdateIterations(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsWorld* world = RoomWorld()) world->m_iterations = I32(args, argc, 0);
}

void F_PauseEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise("physics_pause_enable() The current room does not have a physics world representation");
    world->m_paused = Flag(args, argc, 0);
}

// ---- fixture definitions ----

// The definition named by argument 0, raising E3 when there is none.
CPhysicsFixture* FixtureArg(RValue* args, int argc) {
    CPhysicsFixture* f = PhysicsFixture_Find(I32(args, argc, 0));
    if (!f) Raise(kNoFixture);
    return f;
}

// The definition and the world whose scale its lengths need: E3, then E1.
bool FixtureAndWorld(RValue* args, int argc, CPhysicsFixture** f, CPhysicsWorld** world) {
    *f = FixtureArg(args, argc);
    if (!*f) return false;
    *world = CurrentWorld();
    if (!*world) Raise(kNoWorld);
    return *world != nullptr;
}

void F_FixtureCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, double(PhysicsFixture_Create()->id));
}

void F_FixtureSetKinematic(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->kinematic = true;
}

// The rows that store argument 1 in a field of the definition as it comes.
template <float CPhysicsFixture::*Field>
void F_FixtureSetNumber(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->*Field = F32(args, argc, 1);
}

template <bool CPhysicsFixture::*Field>
void F_FixtureSetSwitch(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->*Field = Flag(args, argc, 1);
}

void F_FixtureSetFriction(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsFixture* f = FixtureArg(args, argc);
    if (!f) return;
    const float value = F32(args, argc, 1);
    f->friction = value > 0.0f ? value : 0.0f;  // NaN and -0 fail the test too
}

void F_FixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->groupIndex = int16_t(uint16_t(I32(args, argc, 1)));
}

void F_FixtureSetCircleShape(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    if (FixtureAndWorld(args, argc, &f, &world)) f->SetCircleShape(F32(args, argc, 1) * world->Scale());
}

void F_FixtureSetBoxShape(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    if (!FixtureAndWorld(args, argc, &f, &world)) return;
    const float s = world->Scale();
    f->SetBoxShape(F32(args, argc, 1) * s, F32(args, argc, 2) * s);
}

void F_FixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    if (!FixtureAndWorld(args, argc, &f, &world)) return;
    const float s = world->Scale();
    f->SetEdgeShape(F32(args, argc, 1) * s, F32(args, argc, 2) * s, F32(args, argc, 3) * s, F32(args, argc, 4) * s);
}

void F_FixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->SetPolygonShape();
}

void F_FixtureSetChainShape(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->SetChainShape(Flag(args, argc, 1));
}

void F_FixtureAddPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    if (!FixtureAndWorld(args, argc, &f, &world)) return;
    const float s = world->Scale();
    if (!f->AddPoint(F32(args, argc, 1) * s, F32(args, argc, 2) * s))
        Raise("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void Bind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, float ox, float oy) {
    SetReal(result, -1.0);
    CPhysicsFixture* f = FixtureArg(args, argc);
    if (!f) return;
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoBindWorld);
    int32_t last = -1;
    OverTarget(I32(args, argc, 1), self, other,
               [&](CInstance* inst) { last = world->BindFixture(f, inst, ox, oy, false); });
    SetReal(result, double(last));
}

void F_FixtureBind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Bind(result, self, other, argc, args, 0.0f, 0.0f);
}

void F_FixtureBindExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Bind(result, self, other, argc, args, F32(args, argc, 2), F32(args, argc, 3));
}

void F_FixtureDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) { PhysicsFixture_Delete(I32(args, argc, 0)); }


// ---- the calling instance's body ----

CPhysicsObject* BodyOf(CInstance* self) { return self ? self->m_pPhysicsObject : nullptr; }

// Self's body, raising E4 when it has none.
CPhysicsObject* SelfBody(CInstance* self) {
    CPhysicsObject* body = BodyOf(self);
    if (!body) Raise(kNoBody);
    return body;
}

// The world's scale and self's body for the rows that convert points: E1, then E4.
CPhysicsObject* ScaledBody(CInstance* self, float* scale) {
    CPhysicsWorld* world = CurrentWorld();
    if (!world) {
        Raise(kNoWorld);
        return nullptr;
    }
    *scale = world->Scale();
    return SelfBody(self);
}

template <void (CPhysicsObject::*Apply)(float, float, float, float)>
void F_ApplyAtPoint(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    float s;
    if (CPhysicsObject* body = ScaledBody(self, &s))
        (body->*Apply)(F32(args, argc, 0) * s, F32(args, argc, 1) * s, F32(args, argc, 2), F32(args, argc, 3));
}

void F_ApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    float s;
    if (CPhysicsObject* body = ScaledBody(self, &s)) body->ApplyAngularImpulse(F32(args, argc, 0));
}

void F_ApplyTorque(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (CPhysicsObject* body = SelfBody(self)) body->ApplyTorque(F32(args, argc, 0));
}

void F_MassProperties(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    float s;
    if (CPhysicsObject* body = ScaledBody(self, &s))
        body->SetMassProperties(F32(args, argc, 0), F32(args, argc, 1) * s, F32(args, argc, 2) * s, F32(args, argc, 3));
}

void F_TestOverlap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    SetReal(result, 0.0);
    if (!SelfBody(self)) return;
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoWorld);
    const float s = world->Scale();
    const float x = F32(args, argc, 0) * s, y = F32(args, argc, 1) * s, angle = F32(args, argc, 2) * kDegToRad;
    int32_t target = I32(args, argc, 3);
    if (target == -1) target = self->m_id;
    bool hit = false;
    OverTarget(target, self, other, [&](CInstance* inst) {
        if (!hit) hit = Physics_TestOverlap(world, self, inst, x, y, angle);
    });
    if (hit) SetReal(result, 1.0);
}

void F_RemoveFixture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    SetReal(result, -1.0);
    if (!CurrentWorld()) return Raise(kNoBindWorld);
    const int32_t id = I32(args, argc, 1);
    OverTarget(I32(args, argc, 0), self, other, [&](CInstance* inst) {
        if (CPhysicsObject* body = BodyOf(inst)) SetReal(result, body->RemoveFixture(id) ? 1.0 : 0.0);
    });
}

template <float (CPhysicsObject::*Get)(int32_t) const>
void F_GetFixture(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetReal(result, -1.0);
    if (CPhysicsObject* body = SelfBody(self)) SetReal(result, double((body->*Get)(I32(args, argc, 0))));
}

float NotNegative(float value) { return value < 0.0f ? 0.0f : value; }
float AsGiven(float value) { return value; }

template <void (CPhysicsObject::*Set)(int32_t, float), float (*Filter)(float)>
void F_SetFixture(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetReal(result, 0.0);
    if (CPhysicsObject* body = SelfBody(self)) (body->*Set)(I32(args, argc, 0), Filter(F32(args, argc, 1)));
}

// ---- joints ----

constexpr const char* kNoJoint = "A joint does not exist";

// -1 self, -2 other, below 100000 the first instance in the object's own list, else an id.
CInstance* Physics_FindInstance(int32_t value, CInstance* self, CInstance* other) {
    if (value == -1) return self;
    if (value == -2) return other;
    if (value < 100000) {
        CObject* object = Object_Get(value);
        auto* node = object ? object->m_instances.First() : nullptr;
        return node ? node->item : nullptr;
    }
    return Instance_FindById(value);
}

// Steps 1 and 2 of every creation: both instances found and both with a body, else the error.
bool JointBodies(const char* name, CInstance* self, CInstance* other, int argc, RValue* args, CPhysicsObject** a,
                 CPhysicsObject** b) {
    CInstance* inst[2];
    for (int i = 0; i < 2; ++i) {
        const int32_t value = I32(args, argc, i);
        inst[i] = Physics_FindInstance(value, self, other);
        if (!inst[i]) {
            RaiseRuntimeError("Unable to find instance: %d", value);
            return false;
        }
    }
    *a = inst[0]->m_pPhysicsObject;
    *b = inst[1]->m_pPhysicsObject;
    if (*a && *b) return true;
    if (CurrentWorld()) RaiseRuntimeError("%s: An instance does not have an associated physics representation", name);
    else Raise(kNoWorld);
    return false;
}

// The whole preamble: the result preset, the bodies, then the world (E1).
CPhysicsWorld* JointStart(const char* name, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args,
                          CPhysicsObject** a, CPhysicsObject** b) {
    SetReal(result, -1.0);
    if (!JointBodies(name, self, other, argc, args, a, b)) return nullptr;
    CPhysicsWorld* world = CurrentWorld();
    if (!world) Raise(kNoWorld);
    return world;
}

#define JOINT_START(name)                                                             \
    CPhysicsObject *a, *b;                                                            \
    CPhysicsWorld* world = JointStart(name, result, self, other, argc, args, &a, &b); \
    if (!world) return

void F_JointDistance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_joint_distance_create");
    SetReal(result, world->CreateDistanceJoint(a, b, F32(args, argc, 2), F32(args, argc, 3), F32(args, argc, 4),
                                               F32(args, argc, 5), Flag(args, argc, 6)));
}

void F_JointRope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_rope_distance_create");
    SetReal(result, world->CreateRopeJoint(a, b, F32(args, argc, 2), F32(args, argc, 3), F32(args, argc, 4),
                                           F32(args, argc, 5), F32(args, argc, 6), Flag(args, argc, 7)));
}

void F_JointRevolute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_joint_revolute_create");
    SetReal(result, world->CreateRevoluteJoint(a, b, F32(args, argc, 2), F32(args, argc, 3),
                                               F32(args, argc, 4) * kDegToRad, F32(args, argc, 5) * kDegToRad,
                                               Flag(args, argc, 6), F32(args, argc, 7), F32(args, argc, 8),
                                               Flag(args, argc, 9), Flag(args, argc, 10)));
}

void F_JointPrismatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_joint_prismatic_create");
    SetReal(result, world->CreatePrismaticJoint(a, b, F32(args, argc, 2), F32(args, argc, 3), F32(args, argc, 4),
                                                F32(args, argc, 5), F32(args, argc, 6), F32(args, argc, 7),
                                                Flag(args, argc, 8), F32(args, argc, 9), F32(args, argc, 10),
                                                Flag(args, argc, 11), Flag(args, argc, 12)));
}

void F_JointPulley(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_joint_pulley_create");
    SetReal(result, world->CreatePulleyJoint(a, b, F32(args, argc, 2), F32(args, argc, 3), F32(args, argc, 4),
                                             F32(args, argc, 5), F32(args, argc, 6), F32(args, argc, 7),
                                             F32(args, argc, 8), F32(args, argc, 9), F32(args, argc, 10),
                                             Flag(args, argc, 11)));
}

void F_JointWheel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_joint_wheel_create");
    SetReal(result, world->CreateWheelJoint(a, b, F32(args, argc, 2), F32(args, argc, 3), F32(args, argc, 4),
                                            F32(args, argc, 5), Flag(args, argc, 6), F32(args, argc, 7),
                                            F32(args, argc, 8), F32(args, argc, 9), F32(args, argc, 10),
                                            Flag(args, argc, 11)));
}

void F_JointGear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    SetReal(result, -1.0);
    CPhysicsObject *a, *b;
    if (!JointBodies("physics_joint_gear_create", self, other, argc, args, &a, &b)) return;
    PhysicsJointRecord* j1 = PhysicsJoint_Find(I32(args, argc, 2));
    PhysicsJointRecord* j2 = PhysicsJoint_Find(I32(args, argc, 3));
    if (!j1 || !j2) return Raise(kNoJoint);
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoWorld);
    SetReal(result, world->CreateGearJoint(a, b, j1, j2, F32(args, argc, 4)));
}

void F_JointWeld(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_joint_weld_create");
    SetReal(result, world->CreateWeldJoint(a, b, F32(args, argc, 2), F32(args, argc, 3), F32(args, argc, 4),
                                           F32(args, argc, 5), F32(args, argc, 6), Flag(args, argc, 7)));
}

void F_JointFriction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JOINT_START("physics_joint_friction_create");
    SetReal(result, world->CreateFrictionJoint(a, b, F32(args, argc, 2), F32(args, argc, 3), F32(args, argc, 4),
                                               F32(args, argc, 5), Flag(args, argc, 6)));
}

#undef JOINT_START

PhysicsJointRecord* JointArg(RValue* args, int argc) {
    PhysicsJointRecord* joint = PhysicsJoint_Find(I32(args, argc, 0));
    if (!joint) Raise(kNoJoint);
    return joint;
}

void F_JointEnableMotor(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (PhysicsJointRecord* joint = JointArg(args, argc)) joint->EnableMotor(Flag(args, argc, 1));
}

void F_JointGetValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (PhysicsJointRecord* joint = JointArg(args, argc)) SetReal(result, double(joint->GetValue(I32(args, argc, 1))));
}

void F_JointSetValue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (PhysicsJointRecord* joint = JointArg(args, argc)) joint->SetValue(I32(args, argc, 1), F32(args, argc, 2));
}

void F_JointDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoWorld);
    world->DeleteJoint(I32(args, argc, 0));
}

}  // namespace

void InitPhysicsFunctions() {
    RegisterBuiltin("physics_world_create", F_WorldCreate, 1, 0);
    RegisterBuiltin("physics_world_gravity", F_WorldGravity, 2, 0);
    RegisterBuiltin("physics_world_update_speed", F_WorldUpdateSpeed, 1, 0);
    RegisterBuiltin("physics_world_update_iterations", F_WorldUpdateIterations, 1, 0);
    RegisterBuiltin("physics_pause_enable", F_PauseEnable, 1, 0);
    RegisterBuiltin("physics_fixture_create", F_FixtureCreate, 0, 0);
    RegisterBuiltin("physics_fixture_set_kinematic", F_FixtureSetKinematic, 1, 0);
    RegisterBuiltin("physics_fixture_set_awake", F_FixtureSetSwitch<&CPhysicsFixture::awake>, 2, 0);
    RegisterBuiltin("physics_fixture_set_density", F_FixtureSetNumber<&CPhysicsFixture::density>, 2, 0);
    RegisterBuiltin("physics_fixture_set_restitution", F_FixtureSetNumber<&CPhysicsFixture::restitution>, 2, 0);
    RegisterBuiltin("physics_fixture_set_friction", F_FixtureSetFriction, 2, 0);
    RegisterBuiltin("physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2, 0);
    RegisterBuiltin("physics_fixture_set_sensor", F_FixtureSetSwitch<&CPhysicsFixture::sensor>, 2, 0);
    RegisterBuiltin("physics_fixture_set_linear_damping", F_FixtureSetNumber<&CPhysicsFixture::linearDamping>, 2, 0);
    RegisterBuiltin("physics_fixture_set_angular_damping", F_FixtureSetNumber<&CPhysicsFixture::angularDamping>, 2, 0);
    RegisterBuiltin("physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2, 0);
    RegisterBuiltin("physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3, 0);
    RegisterBuiltin("physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5, 0);
    RegisterBuiltin("physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1, 0);
    RegisterBuiltin("physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2, 0);
    RegisterBuiltin("physics_fixture_add_point", F_FixtureAddPoint, 3, 0);
    RegisterBuiltin("physics_fixture_bind", F_FixtureBind, 2, 0);
    RegisterBuiltin("physics_fixture_bind_ext", F_FixtureBindExt, 4, 0);
    RegisterBuiltin("physics_fixture_delete", F_FixtureDelete, 1, 0);
    RegisterBuiltin("physics_apply_force", F_ApplyAtPoint<&CPhysicsObject::ApplyForce>, 4, 0);
    RegisterBuiltin("physics_apply_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyImpulse>, 4, 0);
    RegisterBuiltin("physics_apply_angular_impulse", F_ApplyAngularImpulse, 1, 0);
    RegisterBuiltin("physics_apply_local_force", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalForce>, 4, 0);
    RegisterBuiltin("physics_apply_local_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalImpulse>, 4, 0);
    RegisterBuiltin("physics_apply_torque", F_ApplyTorque, 1, 0);
    RegisterBuiltin("physics_mass_properties", F_MassProperties, 4, 0);
    RegisterBuiltin("physics_test_overlap", F_TestOverlap, 4, 0);
    RegisterBuiltin("physics_remove_fixture", F_RemoveFixture, 2, 0);
    RegisterBuiltin("physics_get_friction", F_GetFixture<&CPhysicsObject::GetFixtureFriction>, 1, 0);
    RegisterBuiltin("physics_get_density", F_GetFixture<&CPhysicsObject::GetFixtureDensity>, 1, 0);
    RegisterBuiltin("physics_get_restitution", F_GetFixture<&CPhysicsObject::GetFixtureRestitution>, 1, 0);
    RegisterBuiltin("physics_set_friction", F_SetFixture<&CPhysicsObject::SetFixtureFriction, NotNegative>, 2, 0);
    RegisterBuiltin("physics_set_density", F_SetFixture<&CPhysicsObject::SetFixtureDensity, AsGiven>, 2, 0);
    RegisterBuiltin("physics_set_restitution", F_SetFixture<&CPhysicsObject::SetFixtureRestitution, AsGiven>, 2, 0);
    RegisterBuiltin("physics_joint_distance_create", F_JointDistance, 7, 0);
    RegisterBuiltin("physics_joint_rope_create", F_JointRope, 8, 0);
    RegisterBuiltin("physics_joint_revolute_create", F_JointRevolute, 11, 0);
    RegisterBuiltin("physics_joint_prismatic_create", F_JointPrismatic, 13, 0);
    RegisterBuiltin("physics_joint_pulley_create", F_JointPulley, 12, 0);
    RegisterBuiltin("physics_joint_wheel_create", F_JointWheel, 12, 0);
    RegisterBuiltin("physics_joint_gear_create", F_JointGear, 5, 0);
    RegisterBuiltin("physics_joint_weld_create", F_JointWeld, 8, 0);
    RegisterBuiltin("physics_joint_friction_create", F_JointFriction, 7, 0);
    RegisterBuiltin("physics_joint_enable_motor", F_JointEnableMotor, 2, 0);
    RegisterBuiltin("physics_joint_get_value", F_JointGetValue, 2, 0);
    RegisterBuiltin("physics_joint_set_value", F_JointSetValue, 3, 0);
    RegisterBuiltin("physics_joint_delete", F_JointDelete, 1, 0);
}
