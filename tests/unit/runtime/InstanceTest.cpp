/*
 * Checks what a new CInstance holds as a script object and what its release hands back to the
 * engine. The fixture replaces two runtime services with counters before each test, so a test can
 * tell how often the engine step and the physics release ran, and puts the defaults back
 * afterwards.
 */
#include <gtest/gtest.h>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/RuntimeServices.h"

namespace {
int g_released = 0;
int g_physicsFreed = 0;
void CountRelease(CInstance*) { ++g_released; }
void CountPhysics(CPhysicsObject*) { ++g_physicsFreed; }

struct InstanceFixture : ::testing::Test {
    void SetUp() override {
        g_released = g_physicsFreed = 0;
        g_RuntimeServices.releaseInstance = CountRelease;
        g_RuntimeServices.freePhysicsObject = CountPhysics;
    }
    void TearDown() override { RuntimeServices_SetDefaults(); }
};
}  // namespace

TEST_F(InstanceFixture, ObjectSideOfANewInstance) {
    // The constructor takes the slot count from this global, while m_slots stays null until
    // storage is needed. It is set back to 0 below so the 12 does not reach later tests.
    g_InstanceVariableCount = 12;
    auto* inst = new CInstance(10.0f, 20.0f, 100001, 3, false);
    EXPECT_EQ(inst->m_objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_GE(inst->m_tableSlot, 0);
    EXPECT_EQ(inst->m_slotCount, 12);
    EXPECT_EQ(inst->m_slots, nullptr);
    EXPECT_EQ(inst->DefaultKind(), uint32_t(VALUE_UNSET));
    EXPECT_EQ(inst->m_objectIndex, 3);
    EXPECT_EQ(inst->m_id, 100001);
    EXPECT_EQ(inst->m_xStart, 10.0f);
    EXPECT_TRUE(inst->IsLive());
    ASSERT_NE(inst->m_prototype, nullptr);
    EXPECT_STREQ(inst->m_prototype->ClassName(), "[[Instance]]");
    EXPECT_NE(inst->m_prototype, Runtime_SharedStructPrototype());
    auto* other = new CInstance(0, 0, 100002, 3, false);
    EXPECT_EQ(other->m_prototype, inst->m_prototype);
    for (int32_t& alarm : inst->m_alarms) EXPECT_EQ(alarm, -1);
    g_InstanceVariableCount = 0;
    inst->FreeNow(false);
    other->FreeNow(false);
}

// The next game of the process (an in-process restart or hand-over) makes its own shared
// prototype: the old one was freed with the first game's objects.
TEST_F(InstanceFixture, ReleasingTheGlobalsForgetsTheSharedPrototype) {
    KQObjectBase* first = Instance_SharedPrototype();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Instance_SharedPrototype(), first);
    GCReleaseGlobals();
    KQObjectBase* second = Instance_SharedPrototype();
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->ClassName(), "[[Instance]]");
}

TEST_F(InstanceFixture, ReleaseRunsTheEngineStepAndFreesPhysicsOnce) {
    auto* inst = new CInstance(0, 0, 100003, 0, false);
    // CountPhysics ignores its argument, so a made-up address will do; nothing may dereference it.
    inst->m_pPhysicsObject = reinterpret_cast<CPhysicsObject*>(0x1000);
    // Read after the construction, so the drop by one at the end is this instance's own.
    int32_t live = g_ObjectTable.liveCount;
    inst->FreeNow(false);
    EXPECT_EQ(g_physicsFreed, 1);
    EXPECT_GE(g_released, 1);
    EXPECT_EQ(g_ObjectTable.liveCount, live - 1);
}

TEST_F(InstanceFixture, ContainerRemovalFreesTheInstancesPhysics) {
    GCContainer_Create();
    auto* inst = new CInstance(0, 0, 100004, 0, false);
    inst->m_pPhysicsObject = reinterpret_cast<CPhysicsObject*>(0x2000);
    GCContainer_Add(inst);
    GCContainer_Remove(inst);
    EXPECT_EQ(g_physicsFreed, 1);
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    EXPECT_FALSE(GCContainer_Contains(inst));
    // The removal left m_pPhysicsObject null, so this second release finds no physics to free and
    // the count stays at 1.
    inst->FreeNow(false);
    EXPECT_EQ(g_physicsFreed, 1);
}
