// Targets as scripts name them, iterated over the game's own lists.
#include "EventWorld.h"
#include "world/DeferredLists.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Query.h"
#include "vm/VM_Variables.h"

namespace {

class InstanceIterTest : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        InstanceIter_Install();
    }
    void TearDown() override {
        g_InstanceIterHost = {nullptr, nullptr};
        g_ObjectChangeList.Clear();
        g_PendingActivation.Clear();
        EventWorld::TearDown();
    }
    std::vector<CInstance*> Walk(int32_t target, CInstance* self = nullptr, CInstance* other = nullptr,
                                 bool includeDeactivated = false, bool liveOnly = false) {
        std::vector<CInstance*> seen;
        InstanceIterator it;
        InstanceIter_Begin(&it, target, self, other, includeDeactivated);
        if (liveOnly) it.skipFlags |= kIterSkipNotLive;
        for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it)) seen.push_back(inst);
        return seen;
    }
};

}  // namespace

TEST_F(InstanceIterTest, TargetsNameTheirInstances) {
    const int32_t parent = AddObject({});
    const int32_t child = AddObject({}, parent);
    const int32_t other = AddObject({});
    CInstance* p1 = Make(parent, 0, 0, true);
    CInstance* c1 = Make(child, 0, 0, true);
    CInstance* o1 = Make(other, 0, 0, true);
    CInstance* p2 = Make(parent, 0, 0, true);

    using List = std::vector<CInstance*>;
    EXPECT_EQ(Walk(-1, o1, p1), List{o1});
    EXPECT_EQ(Walk(-2, o1, p1), List{p1});
    EXPECT_EQ(Walk(-3), (List{p1, c1, o1, p2}));  // the room's active list, in its order
    EXPECT_EQ(Walk(parent), (List{p1, c1, p2}));  // the object with its descendants
    EXPECT_EQ(Walk(child), List{c1});
    EXPECT_EQ(Walk(-4), List{});                  // noone
    EXPECT_EQ(Walk(-5), List{});                  // the global object is no instance
    EXPECT_EQ(Walk(77), List{});                  // no such object
    EXPECT_EQ(Instance_FindFirst(nullptr, nullptr, parent), p1);
}

TEST_F(InstanceIterTest, PendingChangesFollowTheObjectsOwnList) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({}, a);
    CInstance* a1 = Make(a, 0, 0, true);
    // Waiting to become an `a` (already carrying its new index) and waiting for activation.
    CInstance* changing = Make(b, 0, 0, true);
    Object_RemoveInstance(Object_Get(b), changing);
    changing->m_objectIndex = a;
    g_ObjectChangeList.Add(changing);
    CInstance* waking = Make(b, 0, 0, false);
    Object_RemoveInstance(Object_Get(b), waking);
    g_PendingActivation.Add(waking);

    using List = std::vector<CInstance*>;
    EXPECT_EQ(Walk(a), (List{a1, changing}));  // exact object only in the pending lists
    EXPECT_EQ(Walk(b), List{waking});
}

TEST_F(InstanceIterTest, AnInstanceWaitingForItsChangeIsMetOnlyUnderItsNewObject) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({}, a);
    const int32_t c = AddObject({});
    // A `b` changing into an `a` stays in b's lists (and so in a's with-descendants list) until the
    // stage's deferred work; a `b` changing into a `c` likewise.
    CInstance* toParent = Make(b, 0, 0, true);
    CInstance* toOther = Make(b, 0, 0, true);
    CInstance* stays = Make(b, 0, 0, true);
    for (auto [inst, target] : {std::pair{toParent, a}, std::pair{toOther, c}}) {
        inst->m_objectIndex = target;
        inst->m_instFlags |= kInstFlagObjectChangePending;
        g_ObjectChangeList.Add(inst);
    }

    using List = std::vector<CInstance*>;
    EXPECT_EQ(Walk(a), (List{stays, toParent}));  // once, and only as an `a`
    EXPECT_EQ(Walk(b), List{stays});
    EXPECT_EQ(Walk(c), List{toOther});
    EXPECT_EQ(Walk(-3), (List{toParent, toOther, stays}));  // the room's list is not filtered
}

TEST_F(InstanceIterTest, DeactivatedInstancesOnlyWhenAsked) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({}, a);
    CInstance* live = Make(a, 0, 0, true);
    CInstance* asleep = Make(b, 0, 0, false);
    Object_RemoveInstance(Object_Get(b), asleep);
    Room_AppendInactive(&m_room, asleep);

    using List = std::vector<CInstance*>;
    EXPECT_EQ(Walk(a), List{live});
    EXPECT_EQ(Walk(a, nullptr, nullptr, true), (List{live, asleep}));  // a descendant in the inactive list
    Room_RemoveInactiveInstance(&m_room, asleep);
}

TEST_F(InstanceIterTest, ALiveOnlyWalkStepsOverTheDestroyedAndDeactivatedStillListed) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({}, a);
    CInstance* first = Make(a, 0, 0, true);
    CInstance* destroyed = Make(b, 0, 0, true);
    CInstance* asleep = Make(a, 0, 0, true);
    CInstance* last = Make(b, 0, 0, true);
    CInstance* changing = Make(b, 0, 0, true);
    // Destroyed and deactivated in this step: both stay in the objects' lists until the step's
    // list work, and a destroyed one waiting for its change is still skipped as waiting.
    destroyed->m_instFlags |= INSTFLAG_DESTROYED;
    asleep->m_instFlags |= INSTFLAG_DEACTIVATED;
    changing->m_objectIndex = a;
    changing->m_instFlags |= kInstFlagObjectChangePending | INSTFLAG_DESTROYED;
    g_ObjectChangeList.Add(changing);

    using List = std::vector<CInstance*>;
    EXPECT_EQ(Walk(a), (List{first, destroyed, asleep, last, changing}));
    EXPECT_EQ(Walk(a, nullptr, nullptr, false, true), (List{first, last, changing}));  // the pending list is not filtered
    EXPECT_EQ(Walk(b, nullptr, nullptr, false, true), List{last});
    EXPECT_EQ(Command_InstanceNumber(a), 2);
    EXPECT_EQ(Command_InstanceNumber(b), 1);
    for (CInstance* inst : {destroyed, asleep, changing}) inst->m_instFlags &= ~uint32_t(INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED);
}
