// Targets as scripts name them, iterated over the game's own lists.
#include "EventWorld.h"
#include "world/DeferredLists.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Query.h"
#include "vm/VM_Variables.h"
#include "builtins/Builtins.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "support/BuiltinCall.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "world/Instance_Records.h"

namespace {

class InstanceIterTest : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        InstanceIter_Install();
    }
    void TearDown() override {
        g_InstanceIterHost = {nullptr, nullptr, nullptr};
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

// A struct as self or other (a constructor's, a method's, a with-block's over a struct) is no
// instance: -1 and -2 name none, in the game's walk and the machine's own alike. As the owner of
// variables it stays itself.
TEST_F(InstanceIterTest, AStructSelfOrOtherNamesNoInstanceButOwnsItsVariables) {
    const int32_t object = AddObject({});
    CInstance* inst = Make(object, 0, 0, true);
    RValue made{};
    made.kind = VALUE_UNDEFINED;
    JS_NewPlainObject(&made);
    KQObjectBase* st = made.pObj;
    CInstance* structSelf = JS_AsInstance(st);

    using List = std::vector<CInstance*>;
    for (bool gameWalk : {true, false}) {
        if (!gameWalk) g_InstanceIterHost = {nullptr, nullptr, nullptr};
        EXPECT_EQ(Walk(-1, structSelf, inst), List{}) << gameWalk;
        EXPECT_EQ(Walk(-2, inst, structSelf), List{}) << gameWalk;
        EXPECT_EQ(Walk(-2, structSelf, inst), List{inst}) << gameWalk;
        EXPECT_EQ(Instance_FindFirst(structSelf, structSelf, -1), nullptr) << gameWalk;
        EXPECT_EQ(Owner_FindFirst(st, JS_AsObject(inst), -1), st) << gameWalk;
        EXPECT_EQ(Owner_FindFirst(JS_AsObject(inst), st, -2), st) << gameWalk;
    }
    InstanceIter_Install();
    EXPECT_EQ(Owner_FindFirst(st, st, object), JS_AsObject(inst));
    EXPECT_EQ(Instance_Of(st), nullptr);
    EXPECT_EQ(Instance_Of(structSelf), nullptr);
    EXPECT_EQ(Instance_Of(JS_AsObject(inst)), inst);
    EXPECT_EQ(Instance_Of(static_cast<KQObjectBase*>(nullptr)), nullptr);
    RValue_Free(&made);
}

TEST_F(InstanceIterTest, PendingChangesFollowTheObjectsOwnList) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({}, a);
    CInstance* a1 = Make(a, 0, 0, true);
    // Waiting to become an `a` (already carrying its new index) and waiting for activation.
    CInstance* changing = Make(b, 0, 0, true);
    Object_RemoveInstance(changing);
    changing->m_objectIndex = a;
    g_ObjectChangeList.Add(changing);
    CInstance* waking = Make(b, 0, 0, false);
    Object_RemoveInstance(waking);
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
    Object_RemoveInstance(asleep);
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

TEST_F(InstanceIterTest, WalksForLiveOnesJumpTheDestroyedWithoutChangingWhatAnyWalkMeets) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({}, a);
    std::vector<CInstance*> m;  // a a b a a b a a b a: b's are also in a's with-descendants list
    for (int32_t i = 0; i < 10; ++i) m.push_back(Make(i % 3 == 2 ? b : a, 0, 0, true));
    auto destroy = [&](std::initializer_list<int32_t> which) {
        for (int32_t i : which) m[size_t(i)]->m_instFlags |= INSTFLAG_DESTROYED;
    };
    auto live = [&](int32_t target) { return Walk(target, nullptr, nullptr, false, true); };
    auto of = [&](std::initializer_list<int32_t> which) {
        std::vector<CInstance*> out;
        for (int32_t i : which) out.push_back(m[size_t(i)]);
        return out;
    };
    // A walk left open (a break, or an outer with) while nested code destroys ahead of it.
    InstanceIterator outer;
    InstanceIter_Begin(&outer, a, nullptr, nullptr, false);
    outer.skipFlags |= kIterSkipNotLive;
    EXPECT_EQ(InstanceIter_Current(&outer), m[0]);
    EXPECT_EQ(InstanceIter_Current(&outer), m[1]);
    destroy({2, 3, 4, 6, 7});
    m[5]->m_instFlags |= INSTFLAG_DEACTIVATED;  // never jumped: it may come back
    for (int32_t pass = 0; pass < 2; ++pass) {  // the second pass takes the runs' links
        EXPECT_EQ(live(a), of({0, 1, 8, 9}));
        EXPECT_EQ(live(b), of({8}));
        EXPECT_EQ(Command_InstanceNumber(a), 4);
        EXPECT_EQ(Instance_FindFirst(nullptr, nullptr, b), m[2]);  // not a live-only walk: the destroyed first
    }
    m[5]->m_instFlags &= ~uint32_t(INSTFLAG_DEACTIVATED);
    EXPECT_EQ(live(a), of({0, 1, 5, 8, 9}));
    EXPECT_EQ(Command_InstanceNumber(b), 2);
    EXPECT_EQ(InstanceIter_Current(&outer), m[5]);
    // A run reaching the end of the list stays open to an instance made during the walk.
    destroy({8, 9});
    EXPECT_EQ(live(a), of({0, 1, 5}));
    CInstance* late = Make(b, 0, 0, true);
    EXPECT_EQ(InstanceIter_Current(&outer), late);
    EXPECT_EQ(InstanceIter_Current(&outer), nullptr);
    EXPECT_EQ(Walk(a).size(), 11u);  // every listed instance for walks not only for live ones
    EXPECT_EQ(Object_Get(a)->m_instancesRecursive.Count(), 11);
    // The removal point takes the destroyed out, the ends of linked runs among them.
    for (int32_t i : {2, 3, 4, 6, 7, 8, 9}) Object_RemoveInstance(m[size_t(i)]);
    EXPECT_EQ(Walk(a), (std::vector<CInstance*>{m[0], m[1], m[5], late}));
    EXPECT_EQ(live(b), (std::vector<CInstance*>{m[5], late}));
    EXPECT_EQ(Object_Get(a)->m_instancesRecursive.Count(), 4);
    for (CInstance* inst : m) inst->m_instFlags &= ~uint32_t(INSTFLAG_DESTROYED);
}

// A walk left open while code runs meets what is listed before it has handed back the last
// instance, and nothing listed after that; it steps over what is unlisted ahead of it, and what is
// unlisted behind it moves nothing under it. The removal point closes the holes, each instance
// keeping its place.
TEST_F(InstanceIterTest, AnOpenWalkMeetsWhatIsListedBeforeItsEndAndStepsOverWhatIsUnlisted) {
    const int32_t a = AddObject({});
    std::vector<CInstance*> m;
    for (int32_t i = 0; i < 4; ++i) m.push_back(Make(a, 0, 0, true));
    InstanceIterator it;
    InstanceIter_Begin(&it, a, nullptr, nullptr, false);
    EXPECT_EQ(InstanceIter_Current(&it), m[0]);
    Object_RemoveInstance(m[0]);
    Object_RemoveInstance(m[2]);
    EXPECT_EQ(InstanceIter_Current(&it), m[1]);
    CInstance* early = Make(a, 0, 0, true);
    EXPECT_EQ(InstanceIter_Current(&it), m[3]);
    EXPECT_EQ(InstanceIter_Current(&it), early);
    CInstance* late = Make(a, 0, 0, true);
    EXPECT_EQ(InstanceIter_Current(&it), nullptr);
    // The last listed instance handed back with only holes after it: the walk has ended.
    Object_RemoveInstance(late);
    InstanceIterator again;
    InstanceIter_Begin(&again, a, nullptr, nullptr, false);
    EXPECT_EQ(InstanceIter_Current(&again), m[1]);
    EXPECT_EQ(InstanceIter_Current(&again), m[3]);
    EXPECT_EQ(InstanceIter_Current(&again), early);
    CInstance* later = Make(a, 0, 0, true);
    EXPECT_EQ(InstanceIter_Current(&again), nullptr);

    using List = std::vector<CInstance*>;
    EXPECT_EQ(Object_Get(a)->m_instancesRecursive.End(), 7);
    EXPECT_EQ(Command_InstanceNumber(a), 4);
    InstanceList::CompactAll();
    EXPECT_EQ(Object_Get(a)->m_instancesRecursive.End(), 4);
    EXPECT_EQ(Walk(a), (List{m[1], m[3], early, later}));
    Object_RemoveInstance(m[3]);
    EXPECT_EQ(Walk(a), (List{m[1], early, later}));
    EXPECT_EQ(Walk(a, nullptr, nullptr, false, true), (List{m[1], early, later}));
}

// A destroyed instance stays listed, and so found by the readers that take a target's first
// instance as the iteration yields it, until the removal point; from then on none of them reaches
// it, also when its object change was still waiting (it leaves the lists it joined).
TEST_F(InstanceIterTest, ReadersFindADestroyedInstanceUntilTheRemovalPointAndNeverAfter) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({});
    CInstance* destroyed = Make(a, 0, 0, true);
    CInstance* changing = Make(a, 0, 0, true);
    CInstance* live = Make(a, 0, 0, true);
    changing->m_objectIndex = b;  // waiting to become a `b`: still in a's lists
    changing->m_pObject = Object_Get(b);
    changing->m_instFlags |= kInstFlagObjectChangePending;
    g_ObjectChangeList.Add(changing);
    for (CInstance* inst : {destroyed, changing}) inst->m_instFlags |= INSTFLAG_DESTROYED;
    g_InstancesMarkedForDestruction = 2;

    if (!BuiltinRegistered("method")) Builtins_RegisterType();
    if (!BuiltinRegistered("physics_joint_distance_create")) Builtins_RegisterPhysics();
    constexpr const char* kNoWorld = "The current room does not have a physics world representation";
    const std::string target = std::to_string(a);
    auto expectFirst = [&](CInstance* first, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Instance_FindFirst(nullptr, nullptr, a), first);
        RValue arg = ArgReal(a);
        RValue got{};
        RValue_SetUndefined(&got);
        F_GetInstance(got, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(RValue_Kind(&got) == VALUE_OBJECT ? got.pObj : nullptr, first ? JS_AsObject(first) : nullptr);
        RValue_Free(&got);
        const std::string unbound = first ? "" : "Unable to find instance for id " + target;
        BuiltinOutcome bound = CallBuiltin("method", {arg, ArgReal(-1)});
        EXPECT_EQ(bound.error, unbound);
        RValue_Free(&bound.result);
        // A joint's instances found, no body and no world; or none found.
        const std::string joint = first ? kNoWorld : "Unable to find instance: " + target;
        const RValue x = ArgReal(0);
        EXPECT_EQ(CallBuiltin("physics_joint_distance_create", {arg, arg, x, x, x, x, x}).error, joint);
    };
    expectFirst(destroyed, "before the removal point");
    Room_RemoveDeadInstances(&m_room);
    EXPECT_EQ(Object_Get(a)->m_instancesRecursive.Count(), 1);
    EXPECT_EQ(Object_Get(b)->m_instancesRecursive.Count(), 0);
    EXPECT_EQ(m_room.active.count, 1);
    expectFirst(live, "after it");
    live->m_instFlags |= INSTFLAG_DESTROYED;
    g_InstancesMarkedForDestruction = 1;
    Room_RemoveDeadInstances(&m_room);
    expectFirst(nullptr, "after the last one's");
}

// Taking a stretch of the object's list at once hands back what as many single steps would, in
// order, whatever the room: across runs of destroyed instances (their links made by an earlier
// walk or by this one), deactivated and waiting ones, and on to the pending lists after it.
TEST_F(InstanceIterTest, TakingStretchesMeetsWhatSingleStepsMeet) {
    const int32_t a = AddObject({});
    const int32_t b = AddObject({}, a);
    std::vector<CInstance*> m;
    for (int32_t i = 0; i < 40; ++i) m.push_back(Make(i % 4 == 3 ? b : a, 0, 0, true));
    for (int32_t i : {1, 2, 3, 7, 8, 9, 10, 20, 38, 39}) m[size_t(i)]->m_instFlags |= INSTFLAG_DESTROYED;
    m[12]->m_instFlags |= INSTFLAG_DEACTIVATED;
    m[15]->m_instFlags |= kInstFlagObjectChangePending;
    g_ObjectChangeList.Add(m[15]);

    auto taking = [&](int32_t target, int32_t room) {
        std::vector<CInstance*> seen;
        InstanceIterator it;
        InstanceIter_Begin(&it, target, nullptr, nullptr, false);
        it.skipFlags |= kIterSkipNotLive;
        std::vector<CInstance*> buffer(static_cast<size_t>(room));
        for (int32_t n; (n = InstanceIter_Take(&it, buffer.data(), room)) > 0;)
            seen.insert(seen.end(), buffer.begin(), buffer.begin() + n);
        for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it))
            seen.push_back(inst);
        return seen;
    };
    for (int32_t pass = 0; pass < 2; ++pass) {  // the second pass takes the runs' links
        for (int32_t target : {a, b}) {
            const std::vector<CInstance*> stepped = Walk(target, nullptr, nullptr, false, true);
            EXPECT_EQ(stepped.size(), target == a ? 28u : 7u);
            for (int32_t room : {1, 2, 3, 5, 64})
                EXPECT_EQ(taking(target, room), stepped) << target << " " << room;
        }
    }
    EXPECT_EQ(Command_InstanceNumber(a), 28);
    EXPECT_EQ(Command_InstanceNumber(b), 7);  // the waiting one under its (unchanged) object
    // Outside an object's list there is nothing to take.
    InstanceIterator all;
    InstanceIter_Begin(&all, -3, nullptr, nullptr, false);
    CInstance* one[1];
    EXPECT_EQ(InstanceIter_Take(&all, one, 1), 0);
    for (CInstance* inst : m)
        inst->m_instFlags &=
            ~uint32_t(INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED | kInstFlagObjectChangePending);
}
