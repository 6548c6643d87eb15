// Event dispatch: the per-event object lists and their subtype bounds, delivery order (object
// index, then each object's own instances in link order), inherited events run with the ancestor
// as event object, the event pass skipping instances made during it, the nesting limit, the
// restoring of depth and current event when an error leaves an event, the pending-room-change
// filters, PerformEventAll, the unhandled end of PerformEventSafe and the with-block host.
#include <tuple>

#include "EventWorld.h"
#include "world/DeferredLists.h"
#include "world/Event_Names.h"
#include "world/Event_Stages.h"
#include "world/Instance_Iter.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Variables.h"

namespace {

using Dispatch = EventWorld;

// Copies the list into a vector so that EXPECT_EQ can compare it whole, order included. Only the
// first count entries are read, so an empty list gives an empty vector.
std::vector<int32_t> ListOf(int32_t type, int32_t subtype) {
    const EventObjectList& list = EventList_Get(type, subtype);
    return std::vector<int32_t>(list.items, list.items + list.count);
}

// Object indexes follow the order of the AddObject calls: parent is 0, plain is 1, the heir is 2
// and edges is 3. The expected lists below rest on that order.
TEST_F(Dispatch, ListsHoldAscendingObjectsWithOwnOrInheritedEventsWithinEachTypesBound) {
    const int32_t parent = AddObject({{EVENT_STEP, 0}});
    const int32_t plain = AddObject({});
    AddObject({}, parent);  // inherits the step
    // The subtypes come in pairs on either side of a type's bound, such as alarm 12 and 13 or draw
    // 77 and 78. Collision 0 and clean-up 0 stand for types that get no list even at their lowest
    // subtype.
    const int32_t edges = AddObject({{EVENT_STEP, 0},     {EVENT_ALARM, 12},    {EVENT_ALARM, 13},   {EVENT_STEP, 16},
                                     {EVENT_STEP, 17},    {EVENT_KEYBOARD, 128}, {EVENT_KEYBOARD, 200}, {EVENT_DRAW, 77},
                                     {EVENT_DRAW, 78},    {EVENT_COLLISION, 0},  {EVENT_CREATE, 0},    {EVENT_CREATE, 1},
                                     {EVENT_CLEANUP, 0},  {EVENT_GESTURE, 128},  {EVENT_GESTURE, 129}, {EVENT_PRE_CREATE, 0}});
    (void)plain;
    Object_BuildEventLists();

    // Index 1 is missing because plain neither has nor inherits a step. Index 2 is there through
    // its parent alone.
    EXPECT_EQ(ListOf(EVENT_STEP, 0), (std::vector<int32_t>{0, 2, 3}));
    const struct {
        int32_t type, subtype;
        bool listed;
    } cases[] = {
        {EVENT_ALARM, 12, true},     {EVENT_ALARM, 13, false},     {EVENT_STEP, 16, true},      {EVENT_STEP, 17, false},
        {EVENT_KEYBOARD, 128, true}, {EVENT_KEYBOARD, 200, false}, {EVENT_DRAW, 77, true},      {EVENT_DRAW, 78, false},
        {EVENT_COLLISION, 0, false}, {EVENT_CREATE, 0, true},      {EVENT_CREATE, 1, false},    {EVENT_CLEANUP, 0, false},
        {EVENT_GESTURE, 128, true},  {EVENT_GESTURE, 129, false},  {EVENT_PRE_CREATE, 0, true},
    };
    for (const auto& c : cases) {
        // The object does have the events that are not listed, so a missing entry comes from the
        // bound of the lists and not from the object.
        EXPECT_TRUE(Object_Get(edges)->HasEvent(c.type, c.subtype));
        EXPECT_EQ(ListOf(c.type, c.subtype), c.listed ? std::vector<int32_t>{edges} : std::vector<int32_t>{})
            << c.type << "," << c.subtype;
    }
    // A type below the range and a subtype past its end both give a list with a count of 0, so a
    // caller can loop over the answer without checking its arguments first.
    EXPECT_EQ(EventList_Get(-1, 0).count, 0);
    EXPECT_EQ(EventList_Get(3, 256).count, 0);

    // Looking up a list stays allowed after the lists are freed and finds it empty.
    Object_FreeEventLists();
    EXPECT_EQ(ListOf(EVENT_STEP, 0), std::vector<int32_t>{});
}

TEST_F(Dispatch, KeyboardEventOfKeyCode200IsNeverDeliveredByAStagePass) {
    const int32_t obj = AddObject({{EVENT_KEYBOARD, 200}});
    CInstance* inst = Make(obj);
    Object_BuildEventLists();
    // The pass finds its instances through the list for the subtype, and 200 lies beyond the
    // keyboard bound, so the callback is not reached at all. The direct call below goes to the
    // instance without any list and does run the event.
    EventPass_Run(EVENT_KEYBOARD, 200, [](CInstance* i) { PerformEventSafe(i, i, EVENT_KEYBOARD, 200); });
    EXPECT_TRUE(s_runs.empty());
    PerformEventSafe(inst, inst, EVENT_KEYBOARD, 200);  // the event itself exists
    EXPECT_EQ(s_runs.size(), 1u);
}

TEST_F(Dispatch, StepIsDeliveredByObjectIndexThenLinkOrderNotRoomOrder) {
    const int32_t o0 = AddObject({{EVENT_STEP, 0}});
    const int32_t o1 = AddObject({{EVENT_STEP, 0}});
    const int32_t o2 = AddObject({{EVENT_STEP, 0}});
    // The instances are made in the order a, b, c, d, against the object indexes. Object 0 owns b
    // and d, object 1 owns c and object 2 owns a, so delivery by object gives b, d, c, a.
    CInstance* a = Make(o2, 0, 0, true);
    CInstance* b = Make(o0, 0, 0, true);
    CInstance* c = Make(o1, 0, 0, true);
    CInstance* d = Make(o0, 0, 0, true);
    CInstance* dead = Make(o0);
    CInstance* asleep = Make(o1);
    // Setting the flags by hand leaves both instances linked to their objects, so the pass has to
    // recognise them by flag while it walks.
    dead->m_instFlags |= INSTFLAG_DESTROYED;
    asleep->m_instFlags |= INSTFLAG_DEACTIVATED;
    Object_BuildEventLists();

    HandleStep(0);
    std::vector<CInstance*> order;
    for (const EventRun& r : s_runs) order.push_back(r.self);
    EXPECT_EQ(order, (std::vector<CInstance*>{b, d, c, a}));
    // The argument is the step subtype. The runs are not cleared in between, so a count still at 4
    // means that this pass added none.
    HandleStep(1);  // no begin step anywhere
    EXPECT_EQ(s_runs.size(), 4u);
}

TEST_F(Dispatch, InheritedStepRunsWithTheAncestorAsEventObjectAndTheCurrentEventIsRestored) {
    const int32_t parent = AddObject({{EVENT_STEP, 0}});
    const int32_t child = AddObject({}, parent);
    CInstance* inst = Make(child);
    Object_BuildEventLists();
    // These values differ from the resting ones (type 0, object -1) and from the step about to
    // run. The checks at the end can therefore tell a real restore from a mere reset.
    g_ErrorSite.eventType = EVENT_DRAW;
    g_ErrorSite.eventSubtype = 64;
    g_ErrorSite.objectIndex = 9;
    g_ArgumentRelative = true;

    HandleStep(0);
    ASSERT_EQ(s_runs.size(), 1u);
    EXPECT_EQ(s_runs[0].self, inst);
    // The child has no step of its own, so the event is found on the parent and the parent's index
    // is reported, while self stays the child's instance.
    EXPECT_EQ(s_runs[0].eventObject, parent);
    EXPECT_EQ(s_runs[0].type, EVENT_STEP);
    EXPECT_EQ(s_runs[0].subtype, 0);
    // Depth is counted from 1 inside an outermost event and is back at 0 once it returns.
    EXPECT_EQ(s_runs[0].depth, 1);
    // The flag was true before the pass. It is cleared for the length of the event and put back
    // afterwards, so an event does not see its caller's setting.
    EXPECT_FALSE(s_runs[0].argumentRelative);
    EXPECT_EQ(std::make_tuple(Event_CurrentType(), Event_CurrentSubtype(), Event_CurrentObject()),
              std::make_tuple(EVENT_DRAW, 64, 9));
    EXPECT_TRUE(g_ArgumentRelative);
    EXPECT_EQ(g_EventNestingDepth, 0);
}

TEST_F(Dispatch, AnInstanceMadeByAStepEventIsSteppedOnlyFromTheNextPass) {
    const int32_t obj = AddObject({{EVENT_STEP, 0}});
    Make(obj);
    Object_BuildEventLists();
    // The action runs in each step event, so the size check limits it to one new instance. The
    // first pass then gives 1 run and the second steps both instances, 1 + 2 = 3 in all.
    s_action = [this, obj](CInstance*) {
        if (m_instances.size() < 2) Make(obj);  // stamped with the pass's counter when made
    };
    HandleStep(0);
    EXPECT_EQ(s_runs.size(), 1u);
    HandleStep(0);
    EXPECT_EQ(s_runs.size(), 3u);
    EXPECT_EQ(s_runs[2].self, m_instances[1].get());
}

// An event that takes an instance out of the lists ahead of the pass leaves a hole the pass steps
// over to the instances after it; one that takes out the instance being stepped does not move the
// rest under the pass, even when a removal point comes inside the event (its holes stay till the next).
TEST_F(Dispatch, APassStepsOverInstancesUnlistedByItsEventsAndKeepsItsPlace) {
    const int32_t obj = AddObject({{EVENT_STEP, 0}});
    std::vector<CInstance*> m;
    for (int32_t i = 0; i < 5; ++i) m.push_back(Make(obj));
    Object_BuildEventLists();
    // The first instance unlists one that the pass has not reached yet, and the fourth unlists
    // itself while it is being stepped.
    s_action = [&](CInstance* self) {
        if (self == m[0]) Object_RemoveInstance(m[2]);
        if (self == m[3]) {
            Object_RemoveInstance(m[3]);
            // With holes at slots 2 and 3, closing up at this point would move the last instance
            // from slot 4 to slot 2, behind the pass at slot 3, and it would miss its step. The
            // request must therefore wait.
            InstanceList::CompactAll();
        }
    };
    HandleStep(0);
    std::vector<CInstance*> stepped;
    for (const auto& run : s_runs) stepped.push_back(run.self);
    EXPECT_EQ(stepped, (std::vector<CInstance*>{m[0], m[1], m[3], m[4]}));
    EXPECT_EQ(Object_Get(obj)->m_instances.End(), 5);  // put off while the pass walked
    // No pass is walking now, so the two holes close and the five slots shrink to three.
    InstanceList::CompactAll();
    EXPECT_EQ(Object_Get(obj)->m_instances.End(), 3);
    s_runs.clear();
    // The action has to go before the second pass, or the first and fourth instances would try to
    // remove instances that are already unlisted.
    s_action = nullptr;
    HandleStep(0);
    ASSERT_EQ(s_runs.size(), 3u);
    EXPECT_EQ(s_runs[2].self, m[4]);
}

TEST_F(Dispatch, TheThirtyThirdNestedEventRaisesTheRecursionError) {
    const int32_t obj = AddObject({{EVENT_OTHER, 10}});
    CInstance* inst = Make(obj);
    // Each event performs itself again, so only the nesting limit ends the chain.
    s_action = [obj](CInstance* self) { PerformEvent(self, self, obj, EVENT_OTHER, 10); };
    const std::string message = RaisedMessage([&] { PerformEvent(inst, inst, obj, EVENT_OTHER, 10); });
    EXPECT_EQ(message, "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    // The outermost call counts as depth 1, so depths 1 to 32 run. The 33rd call is refused before
    // its event is recorded.
    EXPECT_EQ(s_runs.size(), 32u);
    EXPECT_EQ(s_runs.back().depth, 32);
    // Restored on the way out of every level.
    EXPECT_EQ(g_EventNestingDepth, 0);
    EXPECT_EQ(Event_CurrentObject(), -1);
}

TEST_F(Dispatch, InsideAScriptTryBlockTheTooDeepEventIsSkipped) {
    const int32_t obj = AddObject({{EVENT_OTHER, 10}});
    CInstance* inst = Make(obj);
    // With suppression on, the limit sets PendingErrorFlag instead of raising. The refused call
    // simply returns and the 32 open events finish normally, which is why nothing here has to
    // catch an error.
    ErrorSuppression = true;
    s_action = [obj](CInstance* self) { PerformEvent(self, self, obj, EVENT_OTHER, 10); };
    PerformEvent(inst, inst, obj, EVENT_OTHER, 10);
    EXPECT_EQ(s_runs.size(), 32u);
    EXPECT_TRUE(PendingErrorFlag);
    EXPECT_EQ(g_EventNestingDepth, 0);
}

TEST_F(Dispatch, ErrorsLeavingEventsRestoreDepthAndCurrentEventSoLaterEventsStillRun) {
    const int32_t obj = AddObject({{EVENT_OTHER, 11}, {EVENT_OTHER, 12}});
    CInstance* inst = Make(obj);
    g_ArgumentRelative = true;
    // The action reads the subtype of the running event, so one action can fail event 11 and let
    // event 12 through.
    s_action = [](CInstance*) {
        if (Event_CurrentSubtype() == 11) RaiseRuntimeError("fails %d", 11);
    };
    // Forty rounds exceed the limit of 32 on purpose. If each failure left one level behind, a
    // later round would report the recursion error instead of "fails 11".
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(RaisedMessage([&] { PerformEvent(inst, inst, obj, EVENT_OTHER, 11); }), "fails 11");
        EXPECT_EQ(g_EventNestingDepth, 0);
        EXPECT_EQ(Event_CurrentType(), 0);
        EXPECT_EQ(Event_CurrentObject(), -1);
        EXPECT_TRUE(g_ArgumentRelative);
    }
    PerformEvent(inst, inst, obj, EVENT_OTHER, 12);
    // A run is recorded before its action raises, so the 40 failed events count along with the one
    // that succeeds.
    ASSERT_EQ(s_runs.size(), 41u);
    EXPECT_EQ(s_runs.back().subtype, 12);
    EXPECT_EQ(s_runs.back().depth, 1);
}

TEST_F(Dispatch, PendingRoomChangeFilters) {
    // With a room change pending, step and draw are held back even when both instance and room are
    // persistent. Alarm and other events need one of the two to be persistent. Clean-up runs with
    // neither, but a pending error stops it.
    const struct {
        int32_t type, subtype;
        bool persistentInstance, persistentRoom, pendingError;
        bool runs;
    } cases[] = {
        {EVENT_STEP, 0, true, true, false, false},     {EVENT_DRAW, 0, true, true, false, false},
        {EVENT_ALARM, 0, false, false, false, false},  {EVENT_ALARM, 0, true, false, false, true},
        {EVENT_ALARM, 0, false, true, false, true},    {EVENT_OTHER, 10, false, false, false, false},
        {EVENT_OTHER, 10, true, false, false, true},   {EVENT_CREATE, 0, false, true, false, true},
        {EVENT_DESTROY, 0, true, false, false, true},  {EVENT_PRE_CREATE, 0, true, false, false, true},
        {EVENT_CLEANUP, 0, false, false, false, true}, {EVENT_CLEANUP, 0, true, true, true, false},
    };
    const int32_t obj = AddObject({{EVENT_STEP, 0},
                                   {EVENT_DRAW, 0},
                                   {EVENT_ALARM, 0},
                                   {EVENT_OTHER, 10},
                                   {EVENT_CREATE, 0},
                                   {EVENT_DESTROY, 0},
                                   {EVENT_PRE_CREATE, 0},
                                   {EVENT_CLEANUP, 0}});
    CInstance* inst = Make(obj);
    for (const auto& c : cases) {
        s_runs.clear();
        g_RoomChangeRequest = 3;
        // Only the persistent bit changes from row to row, and the instance's other flags are
        // kept.
        inst->m_instFlags = c.persistentInstance ? (inst->m_instFlags | INSTFLAG_PERSISTENT) : (inst->m_instFlags & ~INSTFLAG_PERSISTENT);
        m_room.persistent = c.persistentRoom;
        PendingErrorFlag = c.pendingError;
        PerformEvent(inst, inst, obj, c.type, c.subtype);
        EXPECT_EQ(s_runs.size(), c.runs ? 1u : 0u) << c.type << " " << c.persistentInstance << c.persistentRoom;
        // The safe form (instance creation and destruction) filters alike.
        s_runs.clear();
        // The result is true even in the rows where the filter drops the event, so it does not
        // tell whether an event ran.
        EXPECT_TRUE(PerformEventSafe(inst, inst, c.type, c.subtype));
        EXPECT_EQ(s_runs.size(), c.runs ? 1u : 0u)
            << "safe " << c.type << " " << c.persistentInstance << c.persistentRoom;
    }
    // A pending error stops clean-up even without a room change; nothing else.
    g_RoomChangeRequest = kRoomChangeNone;
    PendingErrorFlag = true;
    s_runs.clear();
    PerformEvent(inst, inst, obj, EVENT_CLEANUP, 0);
    // Both calls are made under the pending error, so the single recorded run has to be the step.
    PerformEvent(inst, inst, obj, EVENT_STEP, 0);
    ASSERT_EQ(s_runs.size(), 1u);
    EXPECT_EQ(s_runs[0].type, EVENT_STEP);
    // The unchecked form ignores the pending change.
    PendingErrorFlag = false;
    g_RoomChangeRequest = 3;
    // The runs are not cleared after the step above, so the expected 2 is that one plus this one.
    PerformEventUnchecked(inst, inst, obj, EVENT_STEP, 0);
    EXPECT_EQ(s_runs.size(), 2u);
}

TEST_F(Dispatch, WithoutRoomObjectOrEventNothingRuns) {
    const int32_t obj = AddObject({{EVENT_STEP, 0}});
    CInstance* inst = Make(obj);
    // Each of the three calls lacks something different, and one check of s_runs afterwards covers
    // them all.
    PerformEvent(inst, inst, obj, EVENT_STEP, 1);  // no such event
    PerformEvent(inst, inst, 77, EVENT_STEP, 0);   // no such object
    g_CurrentRoom = nullptr;
    PerformEvent(inst, inst, obj, EVENT_STEP, 0);
    EXPECT_TRUE(s_runs.empty());
    EXPECT_FALSE(PerformEventSafe(nullptr, nullptr, EVENT_STEP, 0));
}

TEST_F(Dispatch, PerformEventAllFollowsTheRoomListAndSkipsDeadAndDeactivated) {
    const int32_t o0 = AddObject({{EVENT_OTHER, 4}});
    const int32_t o1 = AddObject({{EVENT_OTHER, 4}});
    // The first instance belongs to the higher object index. Delivery by object would run b before
    // a, so the order a, b can only come from the room list.
    CInstance* a = Make(o1, 0, 0, true);
    CInstance* dead = Make(o0, 0, 0, true);
    CInstance* b = Make(o0, 0, 0, true);
    CInstance* asleep = Make(o0, 0, 0, true);
    dead->m_instFlags |= INSTFLAG_DESTROYED;
    asleep->m_instFlags |= INSTFLAG_DEACTIVATED;
    PerformEventAll(EVENT_OTHER, 4);
    ASSERT_EQ(s_runs.size(), 2u);
    EXPECT_EQ(s_runs[0].self, a);
    EXPECT_EQ(s_runs[1].self, b);
    // A pending change holds these events back for instances that are not persistent, so the total
    // stays at 2.
    g_RoomChangeRequest = 2;
    PerformEventAll(EVENT_OTHER, 4);
    EXPECT_EQ(s_runs.size(), 2u);
}

// Thrown by the exit hook in place of ending the process, so that the test can catch the exit and
// go on.
struct ExitCalled {
    int code;
};

TEST_F(Dispatch, AnErrorLeavingPerformEventSafeEndsTheProcess) {
    const int32_t obj = AddObject({{EVENT_STEP, 0}});
    CInstance* inst = Make(obj);
    VM_SetExitHook([](int code) { throw ExitCalled{code}; });
    s_action = [](CInstance*) { RaiseRuntimeError("boom"); };
    bool exited = false;
    try {
        PerformEventSafe(inst, inst, EVENT_STEP, 0);
    } catch (const ExitCalled&) {
        exited = true;
    }
    // The hook is global and would stay in force for later tests. It is taken out after the try
    // block, so this happens whether or not the exit was reached.
    VM_SetExitHook(nullptr);
    EXPECT_TRUE(exited);
}

TEST_F(Dispatch, WithHostReadsTheRoomAndIdsAndWalksObjectsWithTheGamesIteration) {
    // The host is emptied first, so the functions found below can only have been put there by the
    // install call.
    g_InstanceIterHost = {nullptr, nullptr, nullptr};
    Event_InstallWithHost();
    // This check must stop the test on failure, because the pointer is called further down.
    ASSERT_NE(g_WithHost.activeInstances, nullptr);
    EXPECT_EQ(g_InstanceIterHost.begin, &InstanceIter_GameBegin);
    EXPECT_EQ(g_InstanceIterHost.next, &InstanceIter_GameNext);
    EXPECT_EQ(g_InstanceIterHost.take, &InstanceIter_GameTake);
    const int32_t o0 = AddObject({});
    CInstance* a = Make(o0, 0, 0, true);
    EXPECT_EQ(g_WithHost.activeInstances(), a);
    // Without a room the host answers null for the first instance instead of reading through the
    // missing room.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(g_WithHost.activeInstances(), nullptr);
    EXPECT_EQ(g_WithHost.findById(-4), nullptr);
}

}  // namespace
