// Instance creation, destruction, object change, copying and (de)activation through the run
// commands, with events recorded by the event world and the room's own lists and id map.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "CommandWorld.h"
#include "game/MappedInstances.h"
#include "game/RunState.h"
#include "motion/Physics_Internal.h"
#include "platform/Console.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "room/Room_Physics.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "support/LineConsole.h"
#include "world/DeferredLists.h"
#include "world/GameHeader.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"

namespace {

using Ev = std::pair<int32_t, int32_t>;

// Fixture for the run command tests. Each event run is recorded in s_runs by the base, and a test
// compares the order through Events. Creating an instance runs events as well, so tests that look
// at a later command clear s_runs after their setup.
class RunCommandTest : public CommandWorld {
protected:
    // Keeps the order of s_runs but drops all except type and subtype. A test that needs the
    // object an event ran as reads eventObject from s_runs itself.
    std::vector<Ev> Events() const {
        std::vector<Ev> out;
        for (const EventRun& r : s_runs) out.emplace_back(r.type, r.subtype);
        return out;
    }
};

TEST_F(RunCommandTest, CreateForMissingObjectRaisesAndMakesNothing) {
    const std::string message = RaisedMessage([] { Command_InstanceCreateDepth(99, 0, 0, 0, nullptr); });
    EXPECT_NE(message.find("Creating instance for non-existing object: 99"), std::string::npos) << message;
    // Both the active list and the id map are checked, since a successful creation enters the
    // instance in both; zeros here show that the object check comes before either registration.
    EXPECT_EQ(m_room.active.count, 0);
    EXPECT_EQ(InstanceIdMap.Count(), 0u);
    // The other three forms check the object the same way.
    EXPECT_NE(RaisedMessage([] { Command_InstanceCreate(99, 0, 0); }), "");
    EXPECT_NE(RaisedMessage([] { Command_InstanceCreateLayer(99, 0, 0, 1, nullptr); }), "");
    EXPECT_NE(RaisedMessage([] { Command_InstanceCreateLayerName(99, 0, 0, "a", nullptr); }), "");
}

TEST_F(RunCommandTest, WithoutARoomCreationMakesNothingSilently) {
    const int32_t obj = AddObject({{14, 0}, {0, 0}});
    g_CurrentRoom = nullptr;
    // Starts from a non-null pointer value, so that the null check below proves the command
    // returned null. Starting from null would also pass if nothing had been assigned.
    CInstance* made = reinterpret_cast<CInstance*>(1);
    EXPECT_EQ(RaisedMessage([&] { made = Command_InstanceCreateDepth(obj, 0, 0, 0, nullptr); }), "");
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(Command_InstanceCreate(obj, 0, 0), nullptr);
    EXPECT_TRUE(s_runs.empty());
    EXPECT_EQ(InstanceIdMap.Count(), 0u);
    // The layer forms have no room check: their layer lookup fails instead.
    EXPECT_EQ(Command_InstanceCreateLayer(obj, 0, 0, 3, nullptr), nullptr);
    // An unknown layer number prints one line and returns null, while an unknown layer name raises
    // an error. The whole vector is compared, so the two roomless creations above must have
    // printed nothing.
    EXPECT_EQ(console.lines, std::vector<std::string>{"Specified layer does not exist\n"});
    EXPECT_NE(RaisedMessage([&] { Command_InstanceCreateLayerName(obj, 0, 0, "walls", nullptr); })
                  .find("instance_create_layer :: specified layer \"walls\" does not exist"),
              std::string::npos);
}

TEST_F(RunCommandTest, PreCreateRunsBeforeCreateAndCreateDoneComesAfterBoth) {
    const int32_t obj = AddObject({{14, 0}, {0, 0}});
    std::vector<bool> doneDuring;
    // The flag has to be sampled while each event runs: after the command returns it is set, and
    // nothing would show whether it was set before or after the events.
    s_action = [&](CInstance* self) { doneDuring.push_back((self->m_instFlags & kInstFlagCreateDone) != 0); };
    CInstance* inst = Command_InstanceCreateDepth(obj, 5, 6, -3, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(Events(), (std::vector<Ev>{{14, 0}, {0, 0}}));
    EXPECT_EQ(doneDuring, (std::vector<bool>{false, false}));
    EXPECT_TRUE(inst->m_instFlags & kInstFlagCreateDone);
    EXPECT_EQ(inst->m_depth, -3.0f);
    EXPECT_EQ(inst->m_x, 5.0f);
    EXPECT_EQ(m_room.active.first, inst);
    EXPECT_EQ(InstanceIdMap.Find(inst->m_id), inst);
    // A null struct argument stores nothing and leaves the flag clear;
    // CreationStructIsKeptAndFlagged covers the other case.
    EXPECT_EQ(Instance_GetCreationStruct(inst), nullptr);
    EXPECT_FALSE(inst->m_instFlags & kInstFlagCreationStruct);
}

TEST_F(RunCommandTest, CreationStructIsKeptAndFlagged) {
    const int32_t obj = AddObject({});
    CInstance* holder = Make(obj);  // any collected object serves as the struct
    CInstance* inst = Command_InstanceCreateDepth(obj, 0, 0, 0, holder);
    ASSERT_NE(inst, nullptr);
    // Compares with the whole constant, so each bit in kInstFlagCreationStruct must be set; a
    // plain truth test would also pass with only some of them.
    EXPECT_EQ(inst->m_instFlags & kInstFlagCreationStruct, kInstFlagCreationStruct);
    EXPECT_EQ(Instance_GetCreationStruct(inst), holder);
}

TEST_F(RunCommandTest, SecondDestroyRunsNoEvents) {
    const int32_t obj = AddObject({{1, 0}, {12, 0}});
    CInstance* inst = Command_InstanceCreate(obj, 0, 0);
    s_runs.clear();
    Command_InstanceDestroy(inst);
    // The instance stays reachable until the room drops its dead instances, so a second destroy
    // can happen. It must add neither events nor a second count to
    // g_InstancesMarkedForDestruction.
    Command_InstanceDestroy(inst);
    EXPECT_EQ(Events(), (std::vector<Ev>{{1, 0}, {12, 0}}));
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_DESTROYED);
    EXPECT_EQ(g_InstancesMarkedForDestruction, 1);
    // Just the list that holds the instance is marked as changed.
    // DestroyOfADeactivatedInstanceMarksTheInactiveList checks the opposite choice.
    EXPECT_TRUE(g_ActiveListChanged);
    EXPECT_FALSE(g_InactiveListChanged);
    // It stays listed until the room removes dead instances.
    EXPECT_EQ(m_room.active.first, inst);
}

TEST_F(RunCommandTest, DestroyOfADeactivatedInstanceMarksTheInactiveList) {
    const int32_t obj = AddObject({});
    CInstance* inst = Command_InstanceCreate(obj, 0, 0);
    // The bit is set by hand because CInstance_Deactivate marks both lists as changed, and the
    // checks below would then not show what the destroy itself marks.
    inst->m_instFlags |= INSTFLAG_DEACTIVATED;
    Command_InstanceDestroy(inst);
    EXPECT_TRUE(g_InactiveListChanged);
    EXPECT_FALSE(g_ActiveListChanged);
}

TEST_F(RunCommandTest, DestroyOfNoInstanceRaises) {
    EXPECT_NE(RaisedMessage([] { Command_InstanceDestroy(nullptr); }).find("not an instance"), std::string::npos);
}

TEST_F(RunCommandTest, ChangeWithEventsRunsDestroyCleanUpPreCreateCreate) {
    const int32_t from = AddObject({{1, 0}, {12, 0}, {14, 0}, {0, 0}});
    const int32_t to = AddObject({{1, 0}, {12, 0}, {14, 0}, {0, 0}});
    // The sprite and the persistent bit are given to the new object only, so finding them on the
    // instance afterwards shows that the change took them over.
    Object_Get(to)->m_spriteIndex = 4;
    Object_Get(to)->m_flags |= OBJFLAG_PERSISTENT;
    CInstance* inst = Command_InstanceCreate(from, 0, 0);
    // The creation already ran 14, 0 and 0, 0 for the first object; without this clear they would
    // stand in front of the four expected events.
    s_runs.clear();
    Command_InstanceChange(inst, to, true);
    EXPECT_EQ(Events(), (std::vector<Ev>{{1, 0}, {12, 0}, {14, 0}, {0, 0}}));
    // Destroy and clean up run as the old object, pre-create and create as the new one.
    ASSERT_EQ(s_runs.size(), 4u);
    EXPECT_EQ(s_runs[0].eventObject, from);
    EXPECT_EQ(s_runs[3].eventObject, to);
    EXPECT_EQ(inst->m_objectIndex, to);
    EXPECT_EQ(inst->m_spriteIndex, 4);
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_PERSISTENT);
    // The destroy event runs here as part of a change. Were the instance marked as destroyed too,
    // the room would remove it together with the dead ones.
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_DESTROYED);
    EXPECT_TRUE(inst->m_instFlags & kInstFlagObjectChangePending);
    // Moving the instance from one object's list to the other's is put off: it waits in
    // g_ObjectChangeList with its old object remembered.
    // DeferredRefilingMovesObjectListsAndSortsByDepth checks the second half.
    EXPECT_EQ(g_ObjectChangeList.count, 1);
    EXPECT_EQ(CInstance_PreviousObject(inst), from);
}

TEST_F(RunCommandTest, ChangeWithoutEventsRunsNoneAndListsOnce) {
    const int32_t a = AddObject({{1, 0}, {0, 0}});
    const int32_t b = AddObject({{1, 0}, {0, 0}});
    const int32_t c = AddObject({});
    CInstance* inst = Command_InstanceCreate(a, 0, 0);
    s_runs.clear();
    // Both changes happen before the waiting lists are worked off, so the instance is still filed
    // under a. The entry must stay single and keep a as the previous object; b would name a list
    // that the instance never entered.
    Command_InstanceChange(inst, b, false);
    Command_InstanceChange(inst, c, false);
    Command_InstanceChange(inst, c, false);  // the same object: nothing
    EXPECT_TRUE(s_runs.empty());
    EXPECT_EQ(g_ObjectChangeList.count, 1);
    EXPECT_EQ(CInstance_PreviousObject(inst), a);  // the first object is the one re-filed from
    // Older-format games re-depth the changed instance too, once.
    EXPECT_EQ(g_DepthChangeList.count, 1);
}

TEST_F(RunCommandTest, ChangeChecksObjectThenInstance) {
    const int32_t a = AddObject({});
    // Object and instance are both wrong here, and the object error wins. With the valid object
    // below, the same null instance gives the instance error, which fixes the order of the two
    // checks.
    EXPECT_NE(RaisedMessage([] { Command_InstanceChange(nullptr, 77, true); })
                  .find("Asking to change into non-existing object: 77"),
              std::string::npos);
    EXPECT_NE(RaisedMessage([&] { Command_InstanceChange(nullptr, a, true); }).find("not an instance"),
              std::string::npos);
}

TEST_F(RunCommandTest, ChangeAfterDestroyBegunSkipsTheDestroyEvents) {
    const int32_t a = AddObject({{1, 0}, {12, 0}, {0, 0}});
    const int32_t b = AddObject({{1, 0}, {12, 0}, {0, 0}});
    CInstance* inst = Command_InstanceCreate(a, 0, 0);
    // Puts the instance in the state it has once its destroy has begun, where running 1, 0 and 12,
    // 0 again would repeat them. Neither object has a 14, 0 event, so 0, 0 of the new object is
    // all that is left to see.
    inst->m_instFlags |= kInstFlagDestroyStarted;
    s_runs.clear();
    Command_InstanceChange(inst, b, true);
    EXPECT_EQ(Events(), (std::vector<Ev>{{0, 0}}));
}

TEST_F(RunCommandTest, DeferredRefilingMovesObjectListsAndSortsByDepth) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({});
    CInstance* first = Command_InstanceCreateDepth(a, 0, 0, 10, nullptr);
    CInstance* second = Command_InstanceCreateDepth(a, 0, 0, 20, nullptr);
    ASSERT_EQ(m_room.active.first, first);
    Object_Get(b)->m_depth = 30;  // older-format games take the new object's depth
    Command_InstanceChange(first, b, false);
    // Works off what the change left waiting. The depths in list order go from 10, 20 to 20, 30,
    // so the changed instance moves from first to last; the two instances of a become one for a
    // and one for b, and the remembered previous object returns to -1.
    UpdateActiveLists();
    EXPECT_EQ(first->m_depth, 30.0f);
    EXPECT_EQ(m_room.active.first, second);
    EXPECT_EQ(m_room.active.last, first);
    EXPECT_EQ(m_room.active.count, 2);
    EXPECT_EQ(Object_Get(a)->m_instances.Count(), 1);
    EXPECT_EQ(Object_Get(b)->m_instances.Count(), 1);
    EXPECT_EQ(CInstance_PreviousObject(first), -1);
    EXPECT_FALSE(first->m_instFlags & kInstFlagObjectChangePending);
}

TEST_F(RunCommandTest, DeactivateAndReactivateInOneStepStaysInItsList) {
    const int32_t obj = AddObject({});
    CInstance* inst = Command_InstanceCreate(obj, 0, 0);
    CInstance_Deactivate(inst);
    // Deactivating sets the flag and notes the instance as pending; the move between the room's
    // lists is left to Room_ApplyActivation. Activating before that takes the note back, so the
    // apply finds nothing to move and no error is printed.
    EXPECT_EQ(g_PendingActivation.count, 1);
    EXPECT_TRUE(g_ActiveListChanged && g_InactiveListChanged);
    CInstance_Activate(inst);
    EXPECT_EQ(g_PendingActivation.count, 0);
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_DEACTIVATED);
    Room_ApplyActivation(&m_room);
    EXPECT_EQ(m_room.active.first, inst);
    EXPECT_EQ(m_room.inactive.count, 0);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(RunCommandTest, ReactivatingAnUnlistedInstanceReportsIt) {
    const int32_t obj = AddObject({});
    CInstance* inst = Command_InstanceCreate(obj, 0, 0);
    // The instance is already active and not pending, so there is no deactivation to take back,
    // and the call reports that instead of changing a list.
    CInstance_Activate(inst);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "Error re-activating instance " + std::to_string(inst->m_id) + "\n");
    // Deactivating one that is in the inactive list and not pending reports the mirror message.
    inst->m_instFlags |= kInstFlagInInactiveList;
    CInstance_Deactivate(inst);
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[1], "Error re-deactivating instance " + std::to_string(inst->m_id) + "\n");
    // The bit was set without moving the instance to the inactive list, so it is cleared again to
    // make flag and list agree before teardown.
    inst->m_instFlags &= ~kInstFlagInInactiveList;
}

TEST_F(RunCommandTest, SetDeactivatedMarksOnlyOnAChange) {
    const int32_t obj = AddObject({});
    CInstance* inst = Command_InstanceCreate(obj, 0, 0);
    // The instance is active already, so this call changes nothing and must leave both list flags
    // clear.
    CInstance_SetDeactivated(inst, false);
    EXPECT_FALSE(g_ActiveListChanged || g_InactiveListChanged);
    CInstance_SetDeactivated(inst, true);
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_TRUE(g_ActiveListChanged && g_InactiveListChanged);
    // Unlike CInstance_Deactivate, this call sets the bit and marks the lists without noting the
    // instance in g_PendingActivation.
    EXPECT_EQ(g_PendingActivation.count, 0);
}

TEST_F(RunCommandTest, CopyCarriesStateVariablesAndPath) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({});
    CInstance* src = Command_InstanceCreate(a, 3, 4);
    // The target starts under another object and at another position, so a copy that does nothing
    // cannot pass the checks below.
    CInstance* dst = Command_InstanceCreate(b, 0, 0);
    src->m_hspeed = 2.5f;
    src->m_alarms[11] = 9;
    src->m_layerId = 7;
    PathTimelineState* p = src->PathTimeline();
    p->pathIndex = 2;
    p->pathPosition = 0.25f;
    p->pathXOrigin = 40.0f;
    p->pathYOrigin = 50.0f;
    src->AddInt("hp", 12, 0);
    CInstance_CopyFromInstance(dst, src, true);
    // The copy takes over the id as well, so two instances now carry the same one. The target also
    // changes object lists at once, giving 2 and 0, without waiting for the deferred lists.
    EXPECT_EQ(dst->m_id, src->m_id);
    EXPECT_EQ(dst->m_objectIndex, a);
    EXPECT_EQ(dst->m_pObject, Object_Get(a));
    EXPECT_EQ(Object_Get(a)->m_instances.Count(), 2);
    EXPECT_EQ(Object_Get(b)->m_instances.Count(), 0);
    EXPECT_EQ(dst->m_x, 3.0f);
    EXPECT_EQ(dst->m_hspeed, 2.5f);
    EXPECT_EQ(dst->m_alarms[11], 9);
    EXPECT_EQ(dst->m_layerId, 7);
    ASSERT_NE(dst->m_pPathTimeline, nullptr);
    // The path state must be a block of its own; with a shared pointer, moving one instance along
    // its path would move the other's position too.
    EXPECT_NE(dst->m_pPathTimeline, src->m_pPathTimeline);
    // A relative path goes on from the same origin.
    EXPECT_EQ(dst->m_pPathTimeline->pathXOrigin, 40.0f);
    EXPECT_EQ(dst->m_pPathTimeline->pathYOrigin, 50.0f);
    EXPECT_EQ(dst->m_pPathTimeline->pathPosition, 0.25f);
    ASSERT_NE(dst->m_propertyMap, nullptr);
    EXPECT_EQ(dst->m_propertyMap->Count(), src->m_propertyMap->Count());
    // Unlinks the copy by hand and clears its object pointer, so that teardown finds no object
    // link on this second instance with the same id.
    Object_RemoveInstance(dst);
    dst->m_pObject = nullptr;
}

TEST_F(RunCommandTest, DeleteAllEmptiesTheIdMap) {
    const int32_t obj = AddObject({});
    CInstance* x = Command_InstanceCreate(obj, 0, 0);
    CInstance* y = Command_InstanceCreate(obj, 0, 0);
    // The pointers are kept aside because the id map no longer leads to the instances after
    // CInstance_DeleteAll, yet they are still allocated and have to be freed below.
    std::vector<CInstance*> both{x, y};
    CInstance_DeleteAll();
    EXPECT_EQ(InstanceIdMap.Count(), 0u);
    EXPECT_EQ(Object_Get(obj)->m_instances.Count(), 0);
    for (CInstance* inst : both) inst->FreeNow(false);
    // Gives the room a fresh list, so that teardown does not walk links through the two instances
    // just freed.
    m_room.active = RoomInstanceList{};
}

// What the collector's release of an instance does on the game's side: whatever lists it is still
// in, it leaves; and a second release (the destructor after PreFree) finds nothing to do.
TEST_F(RunCommandTest, ReleasedInstanceLeavesItsObjectAndDeferredLists) {
    const int32_t obj = AddObject({});
    CInstance* x = Command_InstanceCreate(obj, 0, 0);
    // Adds a second kind of membership, so the release has both the object's lists and a deferred
    // list to undo.
    g_DepthChangeList.Add(x);
    ASSERT_EQ(Object_Get(obj)->m_instances.Count(), 1);
    // The first pass clears m_pObject, so the second one has to cope with an instance that no
    // longer has an object.
    for (int pass = 0; pass < 2; ++pass) {
        CInstance_ReleaseEngineSide(x);
        EXPECT_EQ(Object_Get(obj)->m_instances.Count(), 0);
        EXPECT_EQ(Object_Get(obj)->m_instancesRecursive.Count(), 0);
        EXPECT_EQ(g_DepthChangeList.count, 0);
        EXPECT_EQ(x->m_pObject, nullptr);
    }
}

// Adds a physics world with 0.1 metres per pixel and one physics object of density 0.5. A test
// sets the shape with Shape, takes an instance from Scaled and then calls
// CInstance_CreatePhysicsBody; the steps are separate because the fixture's size is worked out
// from the instance's scale during that last call.
class PhysicsBodyTest : public RunCommandTest {
protected:
    void SetUp() override {
        RunCommandTest::SetUp();
        Room_InstallPhysicsHost();
        Sprite_Free();
        CSprite plain;
        plain.frameCount = 1;
        plain.SetCollisionKind(SPRITE_COLLISION_BOX);
        sprite = Sprite_AddCopy(plain);
        m_room.physicsWorld = new CPhysicsWorld(0.1f, 60);
        object = AddObject({});
        CObject* o = Object_Get(object);
        o->m_usesPhysics = true;
        o->m_spriteIndex = sprite;
        o->m_density = 0.5f;
    }
    void TearDown() override {
        // The world is deleted while the room and the physics host still exist, and the pointer is
        // cleared so that the base teardown cannot reach a deleted world.
        delete m_room.physicsWorld;
        m_room.physicsWorld = nullptr;
        Physics_ResetHost();
        Sprite_Free();
        RunCommandTest::TearDown();
    }
    // Points are in unscaled pixels. With shape 0 the first point is the circle's centre and the x
    // of the second its radius; with shape 2 the points are the corners of a polygon.
    void Shape(int32_t shape, std::vector<PhysicsShapePoint> points) {
        CObject* o = Object_Get(object);
        o->m_shape = shape;
        o->SetShapePoints(points.data(), int32_t(points.size()));
    }
    // A bare instance of the object, scaled, without a body yet.
    CInstance* Scaled(float sx, float sy) {
        CInstance* inst = Make(object);
        // Needed for a body to be made at all: with a sprite index of -1,
        // CInstance_CreatePhysicsBody makes none.
        inst->m_spriteIndex = sprite;
        inst->m_imageXScale = sx;
        inst->m_imageYScale = sy;
        return inst;
    }
    // Gives null both for an instance without a physics object and for one whose physics object
    // has no body, so one check covers the two.
    static b2Body* BodyOf(const CInstance* inst) {
        return inst->m_pPhysicsObject ? inst->m_pPhysicsObject->m_body : nullptr;
    }
    // Whether the body's one polygon has the vertex (metres).
    static bool HasVertex(const CInstance* inst, float x, float y) {
        // The cast needs a body whose first fixture is a polygon. The search covers all vertices
        // because Box2D arranges the hull in its own order, and the tolerance absorbs float
        // rounding in the conversion to metres.
        const auto* p = static_cast<const b2PolygonShape*>(BodyOf(inst)->GetFixtureList()->GetShape());
        for (int32_t i = 0; i < p->m_count; ++i)
            if (std::fabs(p->m_vertices[i].x - x) < 1e-5f && std::fabs(p->m_vertices[i].y - y) < 1e-5f) return true;
        return false;
    }
    int32_t sprite = -1;
    int32_t object = -1;
};

TEST_F(PhysicsBodyTest, CircleTakesRadiusAndOffsetFromItsVertices) {
    Shape(0, {{4.0f, 6.0f}, {20.0f, 0.0f}});
    CInstance* inst = Scaled(2.0f, 2.0f);
    inst->m_x = 100.0f;
    inst->m_y = 50.0f;
    CInstance_CreatePhysicsBody(inst, &m_room);
    b2Body* body = BodyOf(inst);
    ASSERT_NE(body, nullptr);
    const b2Fixture* f = body->GetFixtureList();
    ASSERT_EQ(f->GetType(), b2Shape::e_circle);
    // 20 pixels at 0.1 metres per pixel and scale 2 give a radius of 4 metres.
    EXPECT_FLOAT_EQ(f->GetShape()->m_radius, 20.0f * 0.1f * 2.0f);
    EXPECT_FLOAT_EQ(f->GetDensity(), 0.5f);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // The object's shape keeps the body's origin off the instance by the negated, scaled centre.
    EXPECT_EQ(inst->m_pPhysicsObject->m_offsetX, -8.0f);
    EXPECT_EQ(inst->m_pPhysicsObject->m_offsetY, -12.0f);
    // The centre 4, 6 at scale 2 is 8, 12 pixels away from the instance, so the body stands at 108
    // and 62 pixels, which is 10.8 and 6.2 metres.
    EXPECT_FLOAT_EQ(body->GetPosition().x, (100.0f + 8.0f) * 0.1f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, (50.0f + 12.0f) * 0.1f);
}

TEST_F(PhysicsBodyTest, CircleOnAnUnevenlyScaledInstanceRaisesAndMakesNoBody) {
    Shape(0, {{0.0f, 0.0f}, {8.0f, 0.0f}});
    CObject* o = Object_Get(object);
    Object_SetName(o, "obj_ball");
    // Uneven scaling would turn the circle into an ellipse, which a Box2D circle shape cannot hold
    // because it has a single radius.
    CInstance* inst = Scaled(2.0f, 1.0f);
    const std::string message = RaisedMessage([&] { CInstance_CreatePhysicsBody(inst, &m_room); });
    EXPECT_NE(message.find("Image scale for physics object using circle collision should not vary across axes: obj_ball"),
              std::string::npos)
        << message;
    EXPECT_EQ(BodyOf(inst), nullptr);
    // One point gives a centre but no radius, so this is reported as corrupt data instead of being
    // read as a circle.
    Shape(0, {{0.0f, 0.0f}});
    EXPECT_NE(RaisedMessage([&] { CInstance_CreatePhysicsBody(Scaled(1, 1), &m_room); }).find("Corrupt shape data for obj_ball"),
              std::string::npos);
}

TEST_F(PhysicsBodyTest, PolygonPointsAreScaledAndReversedWhenMirrored) {
    Shape(2, {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 20.0f}});
    CInstance* plain = Scaled(1.0f, 2.0f);
    // A negative x scale flips the winding of the points. The corner 10, 20 lands at 1, 4 metres
    // for the scale 1 by 2 and at -1, 2 for the scale -1 by 1.
    CInstance* mirrored = Scaled(-1.0f, 1.0f);
    CInstance_CreatePhysicsBody(plain, &m_room);
    CInstance_CreatePhysicsBody(mirrored, &m_room);
    ASSERT_NE(BodyOf(plain), nullptr);
    ASSERT_NE(BodyOf(mirrored), nullptr);
    EXPECT_TRUE(HasVertex(plain, 1.0f, 20.0f * 0.1f * 2.0f));
    EXPECT_TRUE(HasVertex(mirrored, -1.0f, 2.0f));
    // Polygon vertices carry their own positions, so the body stays on the instance, unlike a
    // circle with its centre moved away.
    EXPECT_EQ(plain->m_pPhysicsObject->m_offsetX, 0.0f);
}

TEST_F(PhysicsBodyTest, NoVerticesNoSpriteOrNoWorldMakeNoBody) {
    CInstance* inst = Scaled(1, 1);
    CInstance_CreatePhysicsBody(inst, &m_room);
    EXPECT_EQ(BodyOf(inst), nullptr);
    EXPECT_EQ(console.lines, std::vector<std::string>{"Physics data with no vertices found, ignoring\n"});
    Shape(1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    inst->m_spriteIndex = -1;
    CInstance_CreatePhysicsBody(inst, &m_room);
    EXPECT_EQ(BodyOf(inst), nullptr);
    inst->m_spriteIndex = sprite;
    CInstance_CreatePhysicsBody(inst, &m_room);
    EXPECT_NE(BodyOf(inst), nullptr);
    // Exactly one body in the world shows that the two calls without a result left nothing behind.
    EXPECT_EQ(m_room.physicsWorld->World()->GetBodyCount(), 1);
    // An object change to one without physics takes the body away.
    const int32_t plain = AddObject({});
    // The body goes during the change itself, with no call to UpdateActiveLists in between.
    CInstance_ChangeObject(inst, plain);
    EXPECT_EQ(BodyOf(inst), nullptr);
    EXPECT_EQ(m_room.physicsWorld->World()->GetBodyCount(), 0);
}

// A persistent room's instance that was inactive when the room ended keeps its body; the room's
// start builds the object's body again, which replaces that body instead of adding a second
// fixture to it (the mass would grow at each visit).
TEST_F(PhysicsBodyTest, AnInstanceThatStillHasABodyGetsTheObjectsBodyOnlyOnce) {
    Shape(0, {{0.0f, 0.0f}, {8.0f, 0.0f}});
    CInstance* inst = Scaled(1, 1);
    for (int visit = 0; visit < 3; ++visit) CInstance_CreatePhysicsBody(inst, &m_room);
    ASSERT_NE(BodyOf(inst), nullptr);
    EXPECT_EQ(inst->m_pPhysicsObject->m_fixtures.size(), 1u);
    EXPECT_EQ(BodyOf(inst)->GetFixtureList()->GetNext(), nullptr);
    EXPECT_EQ(m_room.physicsWorld->World()->GetBodyCount(), 1);
    // Mass is density times area. The radius is 8 pixels times 0.1, or 0.8 metres, so the mass is
    // 0.5 times pi times 0.64, about 1.005; a second fixture would double it.
    EXPECT_NEAR(BodyOf(inst)->GetMass(), 0.5f * 3.1415927f * 0.8f * 0.8f, 1e-5f);
}

TEST_F(RunCommandTest, PositionCommandsActOnInstancesUnderThePoint) {
    Sprite_Free();
    CSprite box;
    box.width = box.height = 16;
    box.bboxRight = box.bboxBottom = 15;
    box.frameCount = 1;
    box.SetCollisionKind(SPRITE_COLLISION_BOX);
    const int32_t sprite = Sprite_AddCopy(box);
    const int32_t a = AddObject({{1, 0}, {12, 0}});
    const int32_t b = AddObject({{14, 0}, {0, 0}});
    Object_Get(a)->m_spriteIndex = sprite;
    CInstance* hit = Command_InstanceCreate(a, 0, 0);
    CInstance* also = Command_InstanceCreate(a, 8, 8);
    CInstance* miss = Command_InstanceCreate(a, 100, 100);
    s_runs.clear();
    // The sprite's box covers 0 to 15, so the point 10, 10 lies in the instance at 0 and in the
    // one at 8, which reaches 23, but not in the one at 100.
    Command_PositionChange(10, 10, b, true);
    EXPECT_EQ(hit->m_objectIndex, b);
    EXPECT_EQ(also->m_objectIndex, b);
    EXPECT_EQ(miss->m_objectIndex, a);
    EXPECT_EQ(s_runs.size(), 8u);  // destroy, clean up, pre-create, create for each of the two
    EXPECT_NE(RaisedMessage([] { Command_PositionChange(0, 0, 55, false); }).find("Asking to change into non-existing object: 55"),
              std::string::npos);
    s_runs.clear();
    // Only the instance at 100 covers this point, with a box up to 115, and it is still of the
    // first object, so its destroy and clean up events are the two recorded.
    Command_PositionDestroy(105, 105);
    EXPECT_TRUE(miss->m_instFlags & INSTFLAG_DESTROYED);
    EXPECT_FALSE(hit->m_instFlags & INSTFLAG_DESTROYED);
    EXPECT_EQ(Events(), (std::vector<Ev>{{1, 0}, {12, 0}}));
    Sprite_Free();
}

}  // namespace
