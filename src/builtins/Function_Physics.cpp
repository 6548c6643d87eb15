// The scripts' interface to the physics layer: the current room's world, the fixture definitions
// scripts build and bind, the calling instance's body, joints, the world's liquid particles and
// groups, and the debug and particle drawing. Pixels become metres through the world's scale
// (the particle operations convert inside the world); every check that raises stops the builtin
// with its result as preset.
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "motion/Physics.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Query.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

// Turns script calls into operations on the current room's physics world, on fixture definitions
// found by id, on the caller's body and on joint records. A handler typically presets its result,
// resolves what it needs through a helper that raises when something is absent, converts units and
// forwards to one member. The order of those checks decides which error a script sees. A world has
// to exist before shapes with lengths are defined, because their conversion reads its scale;
// fixtures are then bound to instances, which is what joints and body calls build on. The table at
// the end ties script names to handlers, many of them template instances.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
// The E numbers in the comments below stand for these texts: E1 is kNoWorld, E2 kNoRoom, E3
// kNoFixture and E4 kNoBody.
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
// Takes the place of kNoWorld in the rows that bind or remove fixtures.
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
// Multiplies degrees into radians: 90 becomes about 1.5708.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// The silent lookup: null stands for no room as well as for a room without a world. Callers choose
// the error text themselves, which is why a missing room is mostly reported as a missing world.
CPhysicsWorld* CurrentWorld() { return g_CurrentRoom ? g_CurrentRoom->physicsWorld : nullptr; }

// For fixed texts; messages with %s or %d call RaiseRuntimeError with their arguments. It returns
// void so that a handler can raise and leave in one statement, "return Raise(...)".
void Raise(const char* text) { RaiseRuntimeErrorText(text); }

// The current room's world, raising E2 without a room and E1 without a world.
CPhysicsWorld* RoomWorld() {
    // The room is tested first because the next check reads through it.
    if (!g_CurrentRoom) {
        Raise(kNoRoom);
        return nullptr;
    }
    if (!g_CurrentRoom->physicsWorld) Raise(kNoWorld);
    // Null after the error above, so callers test the pointer and need not raise again.
    return g_CurrentRoom->physicsWorld;
}


// Calls `visit` with every instance the target names that is neither being destroyed nor
// deactivated.
template <typename Visit>
void OverTarget(int32_t target, CInstance* self, CInstance* other, Visit visit) {
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, other, false);
    // Added with |= after GameBegin has set the iterator up, so the flags it already carries are
    // kept.
    it.skipFlags |= kIterSkipNotLive;
    // IsLive is asked again right before the visit, in addition to the iterator's own skipping.
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it))
        if (inst->IsLive()) visit(inst);
}

// ---- world ----

BUILTIN(F_WorldCreate) {
    CRoom* room = g_CurrentRoom;
    if (!room) return Raise(kNoRoom);
    const float scale = ParamF32(args, argc, 0);
    // Every conversion divides by the scale: anything but a positive finite one breaks them all.
    if (!(std::isfinite(scale) && scale > 0.0f)) return Raise("physics_world_create: the scale must be a positive number");
    // The steps per second start from the room's speed; the newer format takes them from the game
    // clock instead.
    int32_t rate = room->speed;
    if (g_GameHeader.newerFormat) {
        const double fps = FrameTimer_GetFPS(&g_GameClock);
        // Truncates and clamps to 1..1000000: 59.94 gives 59, 0.5 gives 1, 2000000 gives 1000000.
        // NaN fails the first comparison and gives 1. The bounds are tested before the cast
        // because converting a double that does not fit an int32 is undefined.
        rate = fps >= 1.0 ? (fps < 1.0e6 ? int32_t(fps) : 1000000) : 1;
    }
    // A second call in the same room keeps the world object and changes its scale and rate in
    // place, so pointers to that world stay valid. Lengths converted with the earlier scale are
    // not converted again here.
    if (room->physicsWorld) {
        room->physicsWorld->m_scale = scale;
        room->physicsWorld->m_updateSpeed = rate;
    } else {
        room->physicsWorld = new CPhysicsWorld(scale, rate);
    }
}

BUILTIN(F_WorldGravity) {
    // RoomWorld is used here rather than CurrentWorld, so a missing room and a missing world give
    // different errors. The two components are passed on without scaling.
    if (CPhysicsWorld* world = RoomWorld()) world->SetGravity(ParamF32(args, argc, 0), ParamF32(args, argc, 1));
}

BUILTIN(F_WorldUpdateSpeed) {
    // Overwrites the rate that physics_world_create chose, and a later physics_world_create
    // overwrites this one. The value is stored as given, without the clamp used there.
    if (CPhysicsWorld* world = RoomWorld()) world->m_updateSpeed = ParamI32(args, argc, 0);
}

BUILTIN(F_WorldUpdateIterations) {
    if (CPhysicsWorld* world = RoomWorld()) world->m_iterations = ParamI32(args, argc, 0);
}

BUILTIN(F_WorldDrawDebug) {
    CPhysicsWorld* world = CurrentWorld();
    // CurrentWorld does not tell the two cases apart, so a missing room is reported with the
    // world's text as well.
    if (!world) return Raise(kNoWorld);
    world->DrawDebug(ParamU32(args, argc, 0));
}

BUILTIN(F_PauseEnable) {
    CPhysicsWorld* world = CurrentWorld();
    // This row carries its own text with its name in front, instead of the shared kNoWorld.
    if (!world) return Raise("physics_pause_enable() The current room does not have a physics world representation");
    world->m_paused = ParamFlag(args, argc, 0);
}

// ---- fixture definitions ----

// The definition named by argument 0, raising E3 when there is none.
CPhysicsFixture* FixtureArg(RValue* args, int argc) {
    // The lookup is by the id that physics_fixture_create returned. Definitions are found without
    // a room or a world, so rows that take no lengths work before a world exists.
    CPhysicsFixture* f = PhysicsFixture_Find(ParamI32(args, argc, 0));
    if (!f) Raise(kNoFixture);
    return f;
}

// The definition and the world whose scale its lengths need: E3, then E1.
bool FixtureAndWorld(RValue* args, int argc, CPhysicsFixture** f, CPhysicsWorld** world) {
    *f = FixtureArg(args, argc);
    // The fixture comes first, so when both are missing the script hears about the fixture. On
    // false the caller must use neither output: the first failure leaves *world unwritten.
    if (!*f) return false;
    *world = CurrentWorld();
    if (!*world) Raise(kNoWorld);
    return *world != nullptr;
}

// The script holds the id, not the object; the other fixture rows find the definition again
// through FixtureArg.
BUILTIN(F_FixtureCreate) { SetReal(result, double(PhysicsFixture_Create()->id)); }

BUILTIN(F_FixtureSetKinematic) {
    // Goes one way: no row here sets the field back to false.
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->kinematic = true;
}

// The rows that store argument 1 in a field of the definition as it comes.
template <float CPhysicsFixture::*Field>
BUILTIN(F_FixtureSetNumber) {
    // No range check and no scaling: density, restitution and both dampings are stored as the
    // script gave them. Friction has its own handler because it is clamped.
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->*Field = ParamF32(args, argc, 1);
}

template <bool CPhysicsFixture::*Field>
BUILTIN(F_FixtureSetSwitch) {
    // Serves awake and sensor, the two definition fields a script can switch both ways.
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->*Field = ParamFlag(args, argc, 1);
}

BUILTIN(F_FixtureSetFriction) {
    CPhysicsFixture* f = FixtureArg(args, argc);
    if (!f) return;
    const float value = ParamF32(args, argc, 1);
    f->friction = value > 0.0f ? value : 0.0f;  // NaN and -0 fail the test too
}

BUILTIN(F_FixtureSetCollisionGroup) {
    // Keeps the low 16 bits and reads them as signed, so small negative groups survive: -1 stays
    // -1, 65537 becomes 1 and 40000 becomes -25536. Going through uint16_t makes the cut explicit.
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->groupIndex = int16_t(uint16_t(ParamI32(args, argc, 1)));
}

BUILTIN(F_FixtureSetCircleShape) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    // The radius is converted with the scale the world has at this moment: 32 pixels at a scale of
    // 0.1 are passed on as 3.2.
    if (FixtureAndWorld(args, argc, &f, &world)) f->SetCircleShape(ParamF32(args, argc, 1) * world->Scale());
}

BUILTIN(F_FixtureSetBoxShape) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    if (!FixtureAndWorld(args, argc, &f, &world)) return;
    // Read once so that both lengths use the same factor.
    const float s = world->Scale();
    f->SetBoxShape(ParamF32(args, argc, 1) * s, ParamF32(args, argc, 2) * s);
}

BUILTIN(F_FixtureSetEdgeShape) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    if (!FixtureAndWorld(args, argc, &f, &world)) return;
    const float s = world->Scale();
    f->SetEdgeShape(ParamF32(args, argc, 1) * s, ParamF32(args, argc, 2) * s, ParamF32(args, argc, 3) * s, ParamF32(args, argc, 4) * s);
}

BUILTIN(F_FixtureSetPolygonShape) {
    // Takes no lengths, so it needs no world. The points follow one at a time through
    // F_FixtureAddPoint, which does need one for its scale.
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->SetPolygonShape();
}

BUILTIN(F_FixtureSetChainShape) {
    // Like the polygon row, this sets the kind of shape without any points; argument 1 is a flag
    // handed to SetChainShape.
    if (CPhysicsFixture* f = FixtureArg(args, argc)) f->SetChainShape(ParamFlag(args, argc, 1));
}

BUILTIN(F_FixtureAddPoint) {
    CPhysicsFixture* f;
    CPhysicsWorld* world;
    if (!FixtureAndWorld(args, argc, &f, &world)) return;
    const float s = world->Scale();
    // AddPoint answers with a single bool, so one text lists the conditions together and the
    // script cannot tell which of them failed.
    if (!f->AddPoint(ParamF32(args, argc, 1) * s, ParamF32(args, argc, 2) * s))
        Raise("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// The common body of both bind rows. One definition is bound to each live instance the target
// names, and the script gets the value from the last binding: if three instances yield 4, 5 and 6,
// the result is 6.
void Bind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, float ox, float oy) {
    SetReal(result, -1.0);
    CPhysicsFixture* f = FixtureArg(args, argc);
    if (!f) return;
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoBindWorld);
    // Stays -1 when the target names no live instance, which raises no error.
    int32_t last = -1;
    // The lambda captures by reference, which is what lets the last visit's id outlive the loop.
    // The offsets go to BindFixture as given, without scaling here.
    OverTarget(ParamI32(args, argc, 1), self, other,
               [&](CInstance* inst) { last = world->BindFixture(f, inst, ox, oy, false); });
    SetReal(result, double(last));
}

BUILTIN(F_FixtureBind) { Bind(result, self, other, argc, args, 0.0f, 0.0f); }

// The offsets are read while the call is being made, before Bind checks anything, so a bad offset
// is met ahead of a missing fixture.
BUILTIN(F_FixtureBindExt) { Bind(result, self, other, argc, args, ParamF32(args, argc, 2), ParamF32(args, argc, 3)); }

// The id goes straight to the delete call: unlike the other fixture rows, this one does not raise
// E3 for an unknown id.
BUILTIN(F_FixtureDelete) { PhysicsFixture_Delete(ParamI32(args, argc, 0)); }

// ---- the calling instance's body ----

CPhysicsObject* BodyOf(CInstance* inst) { return inst ? inst->m_pPhysicsObject : nullptr; }

// Self's body: a caller that is no instance raises "current self is not an instance", an instance
// without a body E4.
CPhysicsObject* SelfBody(CInstance* caller) {
    // Two separate failures end in null: a caller that is no instance, for which
    // Instance_RequireSelf raises, and an instance without a body, for which this helper raises.
    // Callers just test the pointer.
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return nullptr;
    CPhysicsObject* body = BodyOf(self);
    if (!body) Raise(kNoBody);
    return body;
}

// The world's scale and self's body for the rows that convert points: E1, then E4.
CPhysicsObject* ScaledBody(CInstance* self, float* scale) {
    // The world is checked before the caller, so a struct's method in a room without a world gets
    // E1. When that happens *scale stays unwritten, and callers may read it only after a non-null
    // answer.
    CPhysicsWorld* world = CurrentWorld();
    if (!world) {
        Raise(kNoWorld);
        return nullptr;
    }
    *scale = world->Scale();
    return SelfBody(self);
}

// One body for force and impulse, world and local. Only the point of application is converted;
// arguments 2 and 3 are passed as given. At a scale of 0.1 the arguments (320, 200, 5, 0) become
// (32, 20, 5, 0).
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
BUILTIN(F_ApplyAtPoint) {
    float s;
    if (CPhysicsObject* body = ScaledBody(self, &s))
        (body->*Apply)(ParamF32(args, argc, 0) * s, ParamF32(args, argc, 1) * s, ParamF32(args, argc, 2), ParamF32(args, argc, 3));
}

BUILTIN(F_ApplyAngularImpulse) {
    float s;
    // ScaledBody is called for its world check, not for a conversion: without a world this raises
    // E1, while F_ApplyTorque asks for the body alone.
    if (CPhysicsObject* body = ScaledBody(self, &s)) body->ApplyAngularImpulse(ParamF32(args, argc, 0));
}

BUILTIN(F_ApplyTorque) {
    if (CPhysicsObject* body = SelfBody(self)) body->ApplyTorque(ParamF32(args, argc, 0));
}

BUILTIN(F_MassProperties) {
    // Arguments 1 and 2 are lengths and are scaled; arguments 0 and 3 go to the body unchanged.
    float s;
    if (CPhysicsObject* body = ScaledBody(self, &s))
        body->SetMassProperties(ParamF32(args, argc, 0), ParamF32(args, argc, 1) * s, ParamF32(args, argc, 2) * s, ParamF32(args, argc, 3));
}

// Self's outline in the current world's pixels; nothing (and no error) for an instance without a body.
BUILTIN(F_DrawDebug) {
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoWorld);
    // Replaces the parameter with the checked instance, so that the lines below work on an
    // instance or are not reached.
    self = Instance_RequireSelf(self);
    if (!self) return;
    // The inverse scale takes metres back to pixels: at a scale of 0.1 the factor is 10.
    if (const CPhysicsObject* body = BodyOf(self)) body->DrawDebug(1.0f / world->Scale());
}

BUILTIN(F_TestOverlap) {
    // Preset to 0, so the error returns and the case without a hit give the same answer.
    SetReal(result, 0.0);
    // The body is checked before the world, the reverse of ScaledBody, so a caller without a body
    // gets E4 even where there is no world either.
    if (!SelfBody(self)) return;
    self = Instance_Of(self);  // SelfBody found it an instance
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoWorld);
    const float s = world->Scale();
    // Position and angle come from the script in pixels and degrees and are brought to the world's
    // units once, before the loop.
    const float x = ParamF32(args, argc, 0) * s, y = ParamF32(args, argc, 1) * s, angle = ParamF32(args, argc, 2) * kDegToRad;
    int32_t target = ParamI32(args, argc, 3);
    // -1 is replaced by the caller's own id, so the iteration looks for that one instance.
    if (target == -1) target = self->m_id;
    bool hit = false;
    OverTarget(target, self, other, [&](CInstance* inst) {
        // OverTarget has no early exit, so the remaining instances are still visited after a hit;
        // the guard spares them the overlap test and keeps a later miss from undoing the hit.
        if (!hit) hit = Physics_TestOverlap(world, self, inst, x, y, angle);
    });
    if (hit) SetReal(result, 1.0);
}

BUILTIN(F_RemoveFixture) {
    // Stays -1 when no visited instance has a body, which sets that case apart from 0, where a
    // body did not remove the fixture.
    SetReal(result, -1.0);
    if (!CurrentWorld()) return Raise(kNoBindWorld);
    const int32_t id = ParamI32(args, argc, 1);
    // The id is tried on each body the target names and the last one decides the result: a removal
    // on the first instance followed by a failure on the second gives 0.
    OverTarget(ParamI32(args, argc, 0), self, other, [&](CInstance* inst) {
        if (CPhysicsObject* body = BodyOf(inst)) SetReal(result, body->RemoveFixture(id) ? 1.0 : 0.0);
    });
}

template <float (CPhysicsObject::*Get)(int32_t) const>
BUILTIN(F_GetFixture) {
    SetReal(result, -1.0);
    // Argument 0 is the fixture id the body is asked for. No world check is needed, as nothing is
    // converted.
    if (CPhysicsObject* body = SelfBody(self)) SetReal(result, double((body->*Get)(ParamI32(args, argc, 0))));
}

// A filter for F_SetFixture. NaN and -0 are not below zero and pass through, unlike in
// F_FixtureSetFriction, where the test is for greater than zero.
float NotNegative(float value) { return value < 0.0f ? 0.0f : value; }
// The filter for density and restitution, which lets F_SetFixture keep a single body with no
// special case for unclamped values.
float AsGiven(float value) { return value; }

template <void (CPhysicsObject::*Set)(int32_t, float), float (*Filter)(float)>
BUILTIN(F_SetFixture) {
    // The result is 0 on success too, so it does not tell the script whether the value was set.
    SetReal(result, 0.0);
    if (CPhysicsObject* body = SelfBody(self)) (body->*Set)(ParamI32(args, argc, 0), Filter(ParamF32(args, argc, 1)));
}

// ---- joints ----

constexpr const char* kNoJoint = "A joint does not exist";

// -1 self, -2 other, below 100000 the first instance in the object's own list, else an id.
CInstance* Physics_FindInstance(int32_t value, CInstance* self, CInstance* other) {
    // Instance_Of narrows the caller to an instance; a null from here is reported by JointBodies
    // as "Unable to find instance".
    if (value == -1) return Instance_Of(self);
    if (value == -2) return Instance_Of(other);
    // Values below 100000 are object indices, and negatives other than -1 and -2 also land here.
    // An unknown object gives null.
    if (value < 100000) {
        CObject* object = Object_Get(value);
        return object ? object->m_instances.First() : nullptr;
    }
    return Instance_FindById(value);
}

// Steps 1 and 2 of every creation: both instances found and both with a body, else the error.
bool JointBodies(const char* name, CInstance* self, CInstance* other, int argc, RValue* args, CPhysicsObject** a,
                 CPhysicsObject** b) {
    CInstance* inst[2];
    // The instances are sought in argument order, and the first one missing is named in the error.
    // Bodies are looked at only after both are found, so a missing instance is reported ahead of a
    // missing body.
    for (int i = 0; i < 2; ++i) {
        const int32_t value = ParamI32(args, argc, i);
        inst[i] = Physics_FindInstance(value, self, other);
        if (!inst[i]) {
            RaiseRuntimeError("Unable to find instance: %d", value);
            return false;
        }
    }
    *a = inst[0]->m_pPhysicsObject;
    *b = inst[1]->m_pPhysicsObject;
    if (*a && *b) return true;
    // A body is absent on one side. If there is no world either, that is the error reported;
    // otherwise the text names the creating function, passed in as name.
    if (CurrentWorld()) RaiseRuntimeError("%s: An instance does not have an associated physics representation", name);
    else Raise(kNoWorld);
    return false;
}

// The whole preamble: the result preset, the bodies, then the world (E1).
CPhysicsWorld* JointStart(const char* name, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args,
                          CPhysicsObject** a, CPhysicsObject** b) {
    // Preset before anything can fail, so a joint that could not be created reads as -1.
    SetReal(result, -1.0);
    if (!JointBodies(name, self, other, argc, args, a, b)) return nullptr;
    CPhysicsWorld* world = CurrentWorld();
    // Two bodies do not prove that the current room has a world, so it is checked separately; the
    // handlers call through the returned pointer straight away.
    if (!world) Raise(kNoWorld);
    return world;
}

// Declares a, b and world in the calling handler and returns from it when the preamble failed. It
// uses the handler's own names result, self, other, argc and args, and expands to several
// statements, so it belongs at the top of a body and not under an unbraced if. The closing
// semicolon comes from the place of use.
#define JOINT_START(name)                                                             \
    CPhysicsObject *a, *b;                                                            \
    CPhysicsWorld* world = JointStart(name, result, self, other, argc, args, &a, &b); \
    if (!world) return

BUILTIN(F_JointDistance) {
    JOINT_START("physics_joint_distance_create");
    // Coordinates and lengths go to the world as the script gave them; unlike the fixture rows,
    // the joint rows apply no scale here.
    SetReal(result, world->CreateDistanceJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4),
                                               ParamF32(args, argc, 5), ParamFlag(args, argc, 6)));
}

BUILTIN(F_JointRope) {
    JOINT_START("physics_rope_distance_create");
    SetReal(result, world->CreateRopeJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4),
                                           ParamF32(args, argc, 5), ParamF32(args, argc, 6), ParamFlag(args, argc, 7)));
}

BUILTIN(F_JointRevolute) {
    JOINT_START("physics_joint_revolute_create");
    // Arguments 4 and 5 are angles, converted from degrees to radians: limits of -45 and 45 arrive
    // as about -0.785 and 0.785. The remaining numbers are passed unchanged.
    SetReal(result, world->CreateRevoluteJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3),
                                               ParamF32(args, argc, 4) * kDegToRad, ParamF32(args, argc, 5) * kDegToRad,
                                               ParamFlag(args, argc, 6), ParamF32(args, argc, 7), ParamF32(args, argc, 8),
                                               ParamFlag(args, argc, 9), ParamFlag(args, argc, 10)));
}

BUILTIN(F_JointPrismatic) {
    JOINT_START("physics_joint_prismatic_create");
    // Nothing is converted to radians in this row; the numbers and the three flags (arguments 8,
    // 11 and 12) go on in script order.
    SetReal(result, world->CreatePrismaticJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4),
                                                ParamF32(args, argc, 5), ParamF32(args, argc, 6), ParamF32(args, argc, 7),
                                                ParamFlag(args, argc, 8), ParamF32(args, argc, 9), ParamF32(args, argc, 10),
                                                ParamFlag(args, argc, 11), ParamFlag(args, argc, 12)));
}

BUILTIN(F_JointPulley) {
    JOINT_START("physics_joint_pulley_create");
    // Ten numbers and a final flag follow the two bodies, passed in script order.
    SetReal(result, world->CreatePulleyJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4),
                                             ParamF32(args, argc, 5), ParamF32(args, argc, 6), ParamF32(args, argc, 7),
                                             ParamF32(args, argc, 8), ParamF32(args, argc, 9), ParamF32(args, argc, 10),
                                             ParamFlag(args, argc, 11)));
}

BUILTIN(F_JointWheel) {
    JOINT_START("physics_joint_wheel_create");
    SetReal(result, world->CreateWheelJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4),
                                            ParamF32(args, argc, 5), ParamFlag(args, argc, 6), ParamF32(args, argc, 7),
                                            ParamF32(args, argc, 8), ParamF32(args, argc, 9), ParamF32(args, argc, 10),
                                            ParamFlag(args, argc, 11)));
}

BUILTIN(F_JointGear) {
    // Does not use JOINT_START because the two joints are looked up between the bodies and the
    // world. The errors therefore come in the order instance or body, joint, world.
    SetReal(result, -1.0);
    CPhysicsObject *a, *b;
    if (!JointBodies("physics_joint_gear_create", self, other, argc, args, &a, &b)) return;
    PhysicsJointRecord* j1 = PhysicsJoint_Find(ParamI32(args, argc, 2));
    PhysicsJointRecord* j2 = PhysicsJoint_Find(ParamI32(args, argc, 3));
    // Either joint being absent gives the same error, and both are required before the world is
    // asked for.
    if (!j1 || !j2) return Raise(kNoJoint);
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoWorld);
    SetReal(result, world->CreateGearJoint(a, b, j1, j2, ParamF32(args, argc, 4)));
}

BUILTIN(F_JointWeld) {
    JOINT_START("physics_joint_weld_create");
    SetReal(result, world->CreateWeldJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4),
                                           ParamF32(args, argc, 5), ParamF32(args, argc, 6), ParamFlag(args, argc, 7)));
}

BUILTIN(F_JointFriction) {
    JOINT_START("physics_joint_friction_create");
    SetReal(result, world->CreateFrictionJoint(a, b, ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4),
                                               ParamF32(args, argc, 5), ParamFlag(args, argc, 6)));
}

#undef JOINT_START

// Joints are found by id without going through the room, so reading and changing one does not need
// a current world.
PhysicsJointRecord* JointArg(RValue* args, int argc) {
    PhysicsJointRecord* joint = PhysicsJoint_Find(ParamI32(args, argc, 0));
    if (!joint) Raise(kNoJoint);
    return joint;
}

BUILTIN(F_JointEnableMotor) {
    if (PhysicsJointRecord* joint = JointArg(args, argc)) joint->EnableMotor(ParamFlag(args, argc, 1));
}

BUILTIN(F_JointGetValue) {
    // Argument 1 is a whole number that selects which of the joint's values is read;
    // F_JointSetValue takes its selector from the same position.
    if (PhysicsJointRecord* joint = JointArg(args, argc)) SetReal(result, double(joint->GetValue(ParamI32(args, argc, 1))));
}

BUILTIN(F_JointSetValue) {
    if (PhysicsJointRecord* joint = JointArg(args, argc)) joint->SetValue(ParamI32(args, argc, 1), ParamF32(args, argc, 2));
}

BUILTIN(F_JointDelete) {
    CPhysicsWorld* world = CurrentWorld();
    if (!world) return Raise(kNoWorld);
    // Deletion goes through the world rather than JointArg, so the id is handed over unchecked and
    // no "joint does not exist" error is raised here.
    world->DeleteJoint(ParamI32(args, argc, 0));
}

// ---- particles ----
// Every row first needs the world; its error is the row's own prefix before E1.

constexpr float kParticleDegToRad = 3.1415927f / 180.0f;

// Joins the row's name and the shared text with a space, as in "physics_particle_create() The
// current room does not have a physics world representation".
CPhysicsWorld* ParticleWorld(const char* prefix) {
    CPhysicsWorld* world = CurrentWorld();
    if (!world) RaiseRuntimeError("%s %s", prefix, kNoWorld);
    return world;
}

// The buffer of a handle, or null after "Illegal Buffer Index".
IBuffer* BufferArg(RValue* args, int argc, int i) {
    // The argument's position is a parameter because the buffer is argument 0 when all particles
    // are written and argument 1 when a particle or group id comes first.
    IBuffer* buffer = GetBuffer(ParamI32(args, argc, i));
    if (!buffer) Raise("Illegal Buffer Index");
    return buffer;
}

// A count read as a number, truncated: not a number gives 0, beyond int32 its nearest end.
int32_t CountOf(float value) {
    // Only NaN differs from itself. It has to be caught first, since it would fail both range
    // tests and reach the cast.
    if (!(value == value)) return 0;
    // As a float this limit rounds to 2147483648, so the test catches the values that would not
    // fit. The next float below is 2147483520, which does, and the cast at the end is always in
    // range: 2.9 gives 2, -2.9 gives -2.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

// Declares world in the handler and returns from it after the error. Handlers with a result preset
// it before this line, otherwise a missing world would leave the result unset.
#define PARTICLE_WORLD(prefix)                    \
    CPhysicsWorld* world = ParticleWorld(prefix); \
    if (!world) return

BUILTIN(F_ParticleCreate) {
    SetReal(result, -1.0);
    PARTICLE_WORLD("physics_particle_create()");
    // Positions and velocities are passed unscaled, since the world converts them itself.
    SetReal(result, world->CreateParticle(ParamU32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                          ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamI32(args, argc, 5),
                                          ParamF32(args, argc, 6), ParamI32(args, argc, 7)));
}

// The list's numbers in (x, y) pairs; only the first 8 points can be used, so only they are read.
BUILTIN(F_ParticleDeletePoly) {
    PARTICLE_WORLD("physics_particle_delete_region_poly()");
    CDS_List* list = DsList_Get(ParamI32(args, argc, 0));
    // A missing or empty list ends the call without an error, but only after the world check has
    // passed.
    if (!list || list->Size() == 0) return;
    // Counts whole pairs, so an odd last number is dropped: 7 numbers make 3 points, and the loop
    // then reads 6 of them.
    const int32_t n = list->Size() / 2;
    // Room for 8 points of two floats; the loop's second condition keeps the writes within it.
    float xy[16];
    for (int32_t i = 0; i < 2 * n && i < 16; ++i) xy[i] = ArgAsFloat(list->GetItem(i), 0);
    world->DeleteParticlesInPolygon(xy, n);
}

// A sprite index that names no sprite draws nothing and raises nothing.
BUILTIN(F_ParticleDraw) {
    PARTICLE_WORLD("physics_particles_draw()");
    if (const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 2)))
        world->DrawParticles(ParamU32(args, argc, 0), ParamI32(args, argc, 1), sprite, ParamI32(args, argc, 3));
}

BUILTIN(F_ParticleDrawExt) {
    PARTICLE_WORLD("physics_particles_draw()");
    // The sprite is looked up after the world check, so a missing world is reported even when the
    // sprite is missing too. Argument 6 is an angle in degrees and is converted; the other numbers
    // go on as given.
    if (const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 2)))
        world->DrawParticlesExt(ParamU32(args, argc, 0), ParamI32(args, argc, 1), sprite, ParamI32(args, argc, 3),
                                ParamF32(args, argc, 4), ParamF32(args, argc, 5),
                                ParamF32(args, argc, 6) * kParticleDegToRad, ParamI32(args, argc, 7),
                                ParamF32(args, argc, 8));
}

// The data rows keep their preset -1 whatever they write.
BUILTIN(F_ParticleGetData) {
    SetReal(result, -1.0);
    PARTICLE_WORLD("physics_particle_data()");
    // The world is checked first, then the buffer. Argument 1 is a flag word handed on to the
    // writer.
    if (IBuffer* buffer = BufferArg(args, argc, 0)) world->WriteAllParticleData(buffer, ParamU32(args, argc, 1));
}

BUILTIN(F_ParticleGetDataParticle) {
    SetReal(result, -1.0);
    PARTICLE_WORLD("physics_particle_get_data_particle()");
    // The id is argument 0 and the buffer argument 1, yet the world's function takes the buffer
    // first, so the order is turned round here and in F_GroupGetData.
    if (IBuffer* buffer = BufferArg(args, argc, 1))
        world->WriteOneParticleData(buffer, ParamU32(args, argc, 2), ParamI32(args, argc, 0));
}

BUILTIN(F_GroupGetData) {
    SetReal(result, -1.0);
    PARTICLE_WORLD("physics_particle_group_get_data()");
    if (IBuffer* buffer = BufferArg(args, argc, 1))
        world->WriteGroupParticleData(buffer, ParamU32(args, argc, 2), ParamI32(args, argc, 0));
}

BUILTIN(F_GroupEnd) {
    SetReal(result, -1.0);
    PARTICLE_WORLD("physics_particle_group_end()");
    // The row needs its own handler because F_ParticleRow discards what the operation returns, and
    // this number is the script's result.
    SetReal(result, world->EndParticleGroup());
}

// A group query of argument 0: result -1 first, then the answer (0 for a slot without a group).
template <auto Query, const char* Prefix>
BUILTIN(F_GroupQuery) {
    // Query is declared auto so that one template accepts queries with different return types,
    // whole numbers and floats alike; the cast to double below brings them together.
    SetReal(result, -1.0);
    PARTICLE_WORLD(Prefix);
    SetReal(result, double((world->*Query)(ParamI32(args, argc, 0))));
}

// A world-wide particle setting: result -1 first, then the setting.
template <auto Get, const char* Prefix>
BUILTIN(F_ParticleSetting) {
    // Works like F_GroupQuery, but the getter takes no argument and the row declares a count of 0.
    SetReal(result, -1.0);
    PARTICLE_WORLD(Prefix);
    SetReal(result, double((world->*Get)()));
}

// Argument i read as its kind: 'f' a number, 'i' an int32 (ids, indices, colours, categories), 'u'
// a flag word.
template <char Kind>
auto ParticleArg(RValue* args, int argc, int i) {
    // The choice has to be made with if constexpr: the discarded branches then take no part in
    // deducing the return type, so each Kind gets exactly one of float, int32 or the flag word's
    // type. Any letter other than 'f' and 'i' is read as a flag word.
    if constexpr (Kind == 'f')
        return ParamF32(args, argc, i);
    else if constexpr (Kind == 'i')
        return ParamI32(args, argc, i);
    else
        return ParamU32(args, argc, i);
}

// Read left to right (a braced list keeps the order), so a bad argument's error is the first one's.
template <auto Operation, char... Kinds, size_t... I>
void ForwardToWorld(CPhysicsWorld* world, RValue* args, int argc, std::index_sequence<I...>) {
    const std::tuple<decltype(ParticleArg<Kinds>(args, argc, 0))...> values{
        ParticleArg<Kinds>(args, argc, int(I))...};
    // Unpacks the tuple into the call. With no Kinds the tuple is empty and the operation is
    // called without arguments, as for SetGroupPolygon.
    std::apply([world](auto... v) { (world->*Operation)(v...); }, values);
}

// The rows that hand their arguments, read by kind in order, to one world operation.
template <const char* Prefix, auto Operation, char... Kinds>
BUILTIN(F_ParticleRow) {
    PARTICLE_WORLD(Prefix);
    // The index sequence is as long as the list of kinds. For physics_particle_set_flags with 'i',
    // 'u' it is 0, 1: argument 0 is read as an int32, argument 1 as a flag word, and
    // SetParticleFlags gets both.
    ForwardToWorld<Operation, Kinds...>(world, args, argc, std::make_index_sequence<sizeof...(Kinds)>{});
}

BUILTIN(F_SetParticleMaxCount) {
    PARTICLE_WORLD("physics_particle_set_max_count()");
    // Has its own handler because the count is read as a float and saturated by CountOf, which
    // F_ParticleRow's kinds do not offer. A count of 3000000000 thus becomes 2147483647.
    world->SetParticleMaxCount(CountOf(ParamF32(args, argc, 0)));
}

#undef PARTICLE_WORLD

// These are named arrays because a string literal cannot be a template argument, while the address
// of a constexpr array can. A new row built on F_ParticleRow, F_GroupQuery or F_ParticleSetting
// needs an array of its own here to name itself in the error.
constexpr char kDelete[] = "physics_particle_delete()";
constexpr char kDeleteCircle[] = "physics_particle_delete_region_circle()";
constexpr char kDeleteBox[] = "physics_particle_delete_region_box()";
constexpr char kSetFlags[] = "physics_particle_set_flags()";
constexpr char kSetCategoryFlags[] = "physics_particle_set_category_flags()";
constexpr char kGroupBegin[] = "physics_particle_group_begin()";
constexpr char kGroupCircle[] = "physics_particle_group_circle()";
constexpr char kGroupBox[] = "physics_particle_group_box()";
constexpr char kGroupPolygon[] = "physics_particle_group_polygon()";
constexpr char kGroupAddPoint[] = "physics_particle_group_add_point()";
constexpr char kGroupJoin[] = "physics_particle_group_join()";
constexpr char kGroupDelete[] = "physics_particle_group_delete()";
constexpr char kSetGroupFlags[] = "physics_particle_set_group_flags()";
constexpr char kCount[] = "physics_particle_count()";
constexpr char kGroupCount[] = "physics_particle_group_count()";
constexpr char kGroupMass[] = "physics_particle_group_get_mass()";
constexpr char kGroupInertia[] = "physics_particle_group_get_inertia()";
constexpr char kGroupCentreX[] = "physics_particle_group_get_centre_x()";
constexpr char kGroupCentreY[] = "physics_particle_group_get_centre_y()";
constexpr char kGroupVelX[] = "physics_particle_group_get_vel_x()";
constexpr char kGroupVelY[] = "physics_particle_group_get_vel_y()";
constexpr char kGroupAngVel[] = "physics_particle_group_get_ang_vel()";
constexpr char kGroupX[] = "physics_particle_group_get_x()";
constexpr char kGroupY[] = "physics_particle_group_get_y()";
constexpr char kGroupAngle[] = "physics_particle_group_get_angle()";
constexpr char kGetGroupFlags[] = "physics_particle_get_group_flags()";
constexpr char kMaxCount[] = "physics_particle_max_count()";
constexpr char kRadius[] = "physics_particle_radius()";
constexpr char kDensity[] = "physics_particle_density()";
constexpr char kDamping[] = "physics_particle_damping()";
constexpr char kGravityScale[] = "physics_particle_gravity_scale()";
constexpr char kSetRadius[] = "physics_particle_set_radius()";
constexpr char kSetDensity[] = "physics_particle_set_density()";
constexpr char kSetDamping[] = "physics_particle_set_damping()";
constexpr char kSetGravityScale[] = "physics_particle_set_gravity_scale()";

}  // namespace

// Rows with template handlers choose the field, member function, filter or argument kinds, so much
// of the behaviour is decided in this table. The kinds of an F_ParticleRow must match the
// parameters of its operation in number and order. A const array at namespace scope is local to
// its source file, so the name kRows does not clash with the path builtins' table.
const BuiltinRow kRows[] = {
    {"physics_world_create", F_WorldCreate, 1},
    {"physics_world_gravity", F_WorldGravity, 2},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1},
    {"physics_pause_enable", F_PauseEnable, 1},
    {"physics_fixture_create", F_FixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_FixtureSetSwitch<&CPhysicsFixture::awake>, 2},
    {"physics_fixture_set_density", F_FixtureSetNumber<&CPhysicsFixture::density>, 2},
    {"physics_fixture_set_restitution", F_FixtureSetNumber<&CPhysicsFixture::restitution>, 2},
    {"physics_fixture_set_friction", F_FixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_FixtureSetSwitch<&CPhysicsFixture::sensor>, 2},
    {"physics_fixture_set_linear_damping", F_FixtureSetNumber<&CPhysicsFixture::linearDamping>, 2},
    {"physics_fixture_set_angular_damping", F_FixtureSetNumber<&CPhysicsFixture::angularDamping>, 2},
    {"physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3},
    {"physics_fixture_bind", F_FixtureBind, 2},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
    {"physics_fixture_delete", F_FixtureDelete, 1},
    {"physics_apply_force", F_ApplyAtPoint<&CPhysicsObject::ApplyForce>, 4},
    {"physics_apply_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyImpulse>, 4},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalForce>, 4},
    {"physics_apply_local_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalImpulse>, 4},
    {"physics_apply_torque", F_ApplyTorque, 1},
    {"physics_mass_properties", F_MassProperties, 4},
    {"physics_draw_debug", F_DrawDebug, 0},
    {"physics_test_overlap", F_TestOverlap, 4},
    {"physics_remove_fixture", F_RemoveFixture, 2},
    {"physics_get_friction", F_GetFixture<&CPhysicsObject::GetFixtureFriction>, 1},
    {"physics_get_density", F_GetFixture<&CPhysicsObject::GetFixtureDensity>, 1},
    {"physics_get_restitution", F_GetFixture<&CPhysicsObject::GetFixtureRestitution>, 1},
    {"physics_set_friction", F_SetFixture<&CPhysicsObject::SetFixtureFriction, NotNegative>, 2},
    {"physics_set_density", F_SetFixture<&CPhysicsObject::SetFixtureDensity, AsGiven>, 2},
    {"physics_set_restitution", F_SetFixture<&CPhysicsObject::SetFixtureRestitution, AsGiven>, 2},
    {"physics_joint_distance_create", F_JointDistance, 7},
    {"physics_joint_rope_create", F_JointRope, 8},
    {"physics_joint_revolute_create", F_JointRevolute, 11},
    {"physics_joint_prismatic_create", F_JointPrismatic, 13},
    {"physics_joint_pulley_create", F_JointPulley, 12},
    {"physics_joint_wheel_create", F_JointWheel, 12},
    {"physics_joint_gear_create", F_JointGear, 5},
    {"physics_joint_weld_create", F_JointWeld, 8},
    {"physics_joint_friction_create", F_JointFriction, 7},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2},
    {"physics_joint_get_value", F_JointGetValue, 2},
    {"physics_joint_set_value", F_JointSetValue, 3},
    {"physics_joint_delete", F_JointDelete, 1},
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleRow<kDelete, &CPhysicsWorld::DeleteParticle, 'i'>, 1},
    {"physics_particle_delete_region_circle",
     F_ParticleRow<kDeleteCircle, &CPhysicsWorld::DeleteParticlesInCircle, 'f', 'f', 'f'>, 3},
    {"physics_particle_delete_region_box",
     F_ParticleRow<kDeleteBox, &CPhysicsWorld::DeleteParticlesInBox, 'f', 'f', 'f', 'f'>, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeletePoly, 1},
    {"physics_particle_set_flags", F_ParticleRow<kSetFlags, &CPhysicsWorld::SetParticleFlags, 'i', 'u'>, 2},
    {"physics_particle_set_category_flags",
     F_ParticleRow<kSetCategoryFlags, &CPhysicsWorld::SetCategoryParticleFlags, 'i', 'u'>, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleSetting<&CPhysicsWorld::GetParticleCount, kCount>, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3},
    {"physics_particle_group_begin",
     F_ParticleRow<kGroupBegin, &CPhysicsWorld::BeginParticleGroup, 'u', 'u', 'f', 'f', 'f', 'f', 'f', 'f',
                   'i', 'f', 'f', 'i'>,
     12},
    {"physics_particle_group_circle", F_ParticleRow<kGroupCircle, &CPhysicsWorld::SetGroupCircle, 'f'>, 2},
    {"physics_particle_group_box", F_ParticleRow<kGroupBox, &CPhysicsWorld::SetGroupBox, 'f', 'f'>, 3},
    {"physics_particle_group_polygon", F_ParticleRow<kGroupPolygon, &CPhysicsWorld::SetGroupPolygon>, 1},
    {"physics_particle_group_add_point",
     F_ParticleRow<kGroupAddPoint, &CPhysicsWorld::AddGroupPoint, 'f', 'f'>, 3},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_ParticleRow<kGroupJoin, &CPhysicsWorld::JoinParticleGroups, 'i', 'i'>,
     2},
    {"physics_particle_group_delete", F_ParticleRow<kGroupDelete, &CPhysicsWorld::DeleteParticleGroup, 'i'>,
     1},
    {"physics_particle_group_count", F_GroupQuery<&CPhysicsWorld::GetGroupCount, kGroupCount>, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupQuery<&CPhysicsWorld::GetGroupMass, kGroupMass>, 1},
    {"physics_particle_group_get_inertia", F_GroupQuery<&CPhysicsWorld::GetGroupInertia, kGroupInertia>, 1},
    {"physics_particle_group_get_centre_x", F_GroupQuery<&CPhysicsWorld::GetGroupCentreX, kGroupCentreX>, 1},
    {"physics_particle_group_get_centre_y", F_GroupQuery<&CPhysicsWorld::GetGroupCentreY, kGroupCentreY>, 1},
    {"physics_particle_group_get_vel_x", F_GroupQuery<&CPhysicsWorld::GetGroupVelocityX, kGroupVelX>, 1},
    {"physics_particle_group_get_vel_y", F_GroupQuery<&CPhysicsWorld::GetGroupVelocityY, kGroupVelY>, 1},
    {"physics_particle_group_get_ang_vel",
     F_GroupQuery<&CPhysicsWorld::GetGroupAngularVelocity, kGroupAngVel>, 1},
    {"physics_particle_group_get_x", F_GroupQuery<&CPhysicsWorld::GetGroupX, kGroupX>, 1},
    {"physics_particle_group_get_y", F_GroupQuery<&CPhysicsWorld::GetGroupY, kGroupY>, 1},
    {"physics_particle_group_get_angle", F_GroupQuery<&CPhysicsWorld::GetGroupAngle, kGroupAngle>, 1},
    {"physics_particle_set_group_flags",
     F_ParticleRow<kSetGroupFlags, &CPhysicsWorld::SetGroupFlags, 'i', 'u'>, 2},
    {"physics_particle_get_group_flags", F_GroupQuery<&CPhysicsWorld::GetGroupFlags, kGetGroupFlags>, 1},
    {"physics_particle_get_max_count", F_ParticleSetting<&CPhysicsWorld::GetParticleMaxCount, kMaxCount>, 0},
    {"physics_particle_get_radius", F_ParticleSetting<&CPhysicsWorld::GetParticleRadius, kRadius>, 0},
    {"physics_particle_get_density", F_ParticleSetting<&CPhysicsWorld::GetParticleDensity, kDensity>, 0},
    {"physics_particle_get_damping", F_ParticleSetting<&CPhysicsWorld::GetParticleDamping, kDamping>, 0},
    {"physics_particle_get_gravity_scale",
     F_ParticleSetting<&CPhysicsWorld::GetParticleGravityScale, kGravityScale>, 0},
    {"physics_particle_set_max_count", F_SetParticleMaxCount, 1},
    {"physics_particle_set_radius", F_ParticleRow<kSetRadius, &CPhysicsWorld::SetParticleRadius, 'f'>, 1},
    {"physics_particle_set_density", F_ParticleRow<kSetDensity, &CPhysicsWorld::SetParticleDensity, 'f'>, 1},
    {"physics_particle_set_damping", F_ParticleRow<kSetDamping, &CPhysicsWorld::SetParticleDamping, 'f'>, 1},
    {"physics_particle_set_gravity_scale",
     F_ParticleRow<kSetGravityScale, &CPhysicsWorld::SetParticleGravityScale, 'f'>, 1},
};

// The handlers and the table are private to this source file; this function is how they reach the
// builtin registry.
void Builtins_RegisterPhysics() { RegisterRows(kRows); }
