// The instance builtins called through the builtin table, over the event world's room: instances
// made by the run commands, events recorded, the room's own lists and the id map.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../game/CommandWorld.h"
#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "game/MappedInstances.h"
#include "game/RunState.h"
#include "game/VariableHosts.h"
#include "platform/Console.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "room/Room_Registry.h"
#include "runtime/JS_Runtime.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"
#include "world/DeferredLists.h"
#include "world/GameHeader.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"

namespace {


using Ev = std::pair<int32_t, int32_t>;

// Runs the instance builtins against the test room and checks their results, the events they
// trigger and the state they leave. This function finds a handler by name, filling the table with
// the instance family if it is empty, and gives null for an unknown name. `Call` invokes the
// handler with a chosen self and other and releases the arguments; `Real` adds the demand that the
// answer is a number. Tests define objects with `AddObject`, make instances with `Create`, and
// then look at instance flags, the recorded `s_runs`, the room's active list and the pending
// activations.
BuiltinHandler Handler(const char* name) {
    // A table that already has entries is used as it stands; nothing is added to it.
    if (BuiltinFunctionCount() == 0) Builtins_RegisterInstance();
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) {
            BuiltinFunctionRecord* record = nullptr;
            BuiltinHandler handler = nullptr;
            int32_t count = 0;
            GetBuiltinRecord(id, &record, &handler, &count);
            return handler;
        }
    return nullptr;
}

RValue Num(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}
// `Call` releases the arguments it is given, so a value made here and passed to it must not be
// freed again by the test.
RValue Str(const char* s) {
    RValue v{};
    RValue_SetString(&v, s);
    return v;
}

class InstanceBuiltinsTest : public CommandWorld {
protected:
    // Calls a builtin with numbers (or prepared values) and returns its result.
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr) {
        BuiltinHandler handler = Handler(name);
        // A missing name fails the test without stopping it, which is why the handler is tested
        // again before it is called.
        EXPECT_NE(handler, nullptr) << name;
        RValue result{};
        // Starting from undefined means a builtin that writes no result is seen as such, and
        // `Real` then fails instead of reading a stray zero as an answer.
        result.kind = VALUE_UNDEFINED;
        // The arguments are released also when the builtin raises.
        struct ReleaseArgs {
            // Refers to the argument list itself, so the destructor frees the values the handler
            // worked on. It must be declared before the handler runs to cover an error that leaves
            // `Call` early.
            std::vector<RValue>& list;
            ~ReleaseArgs() {
                for (RValue& a : list) RValue_Free(&a);
            }
        } release{args};
        if (handler) handler(result, self, other, int(args.size()), args.data());
        // A result that holds an object reference is the caller's to free; plain numbers need
        // nothing.
        return result;
    }
    // Object references and undefined results fail here, so tests that expect those use `Call`
    // instead.
    double Real(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr) {
        RValue r = Call(name, std::move(args), self, other);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << name;
        return r.val;
    }
    // Uses the run command directly, not a builtin, and always depth 0. Events of the object run
    // and are recorded, so tests that count events clear `s_runs` after creating.
    CInstance* Create(int32_t obj, float x = 0, float y = 0) { return Command_InstanceCreateDepth(obj, x, y, 0, nullptr); }
    // Reduces each recorded run to type and subtype, in the order they ran. Which instance ran the
    // event is lost; a test that needs it reads `s_runs` itself.
    std::vector<Ev> Events() const {
        std::vector<Ev> out;
        for (const EventRun& r : s_runs) out.emplace_back(r.type, r.subtype);
        return out;
    }
};

TEST_F(InstanceBuiltinsTest, EveryNameIsRegisteredWithItsCount) {
    Builtins_RegisterInstance();
    // The -1 of `instance_destroy` marks a variable argument count: it is called below with none,
    // one and two arguments.
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"instance_create_depth", 4},     {"instance_create_layer", 4},      {"instance_copy", 1},
        {"instance_change", 2},           {"instance_destroy", -1},          {"instance_exists", 1},
        {"instance_number", 1},           {"instance_find", 2},              {"instance_id_get", 1},
        {"instance_nearest", 3},          {"instance_furthest", 3},          {"instance_deactivate_all", 1},
        {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6}, {"instance_activate_all", 0},
        {"instance_activate_object", 1},  {"instance_activate_region", 5},
    };
    ExpectRegisteredOnce(expected);
}

TEST_F(InstanceBuiltinsTest, CreateDepthRunsPreCreateAndCreateAndReturnsTheId) {
    // The pairs are event type and subtype: {14, 0} is the pre-create event and {0, 0} the create
    // event.
    const int32_t obj = AddObject({{14, 0}, {0, 0}});
    const double id = Real("instance_create_depth", {Num(3.5), Num(4), Num(-7.9), Num(obj)});
    CInstance* inst = Instance_FindById(int32_t(id));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->m_x, 3.5f);
    // The fraction is cut off towards zero: -7.9 becomes -7, where rounding down would give -8.
    // The x position above keeps its 3.5.
    EXPECT_EQ(inst->m_depth, -7.0f);  // depths are read as integers
    EXPECT_EQ(Events(), (std::vector<Ev>{{14, 0}, {0, 0}}));
    EXPECT_TRUE(inst->m_instFlags & kInstFlagCreateDone);
}

TEST_F(InstanceBuiltinsTest, CreateForAMissingObjectFailsWithItsOwnResult) {
    // Outside a suppression scope the error is raised and carries the object number.
    EXPECT_NE(RaisedMessage([&] { Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(42)}); })
                  .find("Creating instance for non-existing object: 42"),
              std::string::npos);
    // From here to the end of the test errors no longer leave the call, so the fallback results
    // can be read: -1 from the depth form and -4 from the layer form.
    ErrorSuppressionScope inTry;
    EXPECT_EQ(Real("instance_create_depth", {Num(0), Num(0), Num(0), Num(42)}), -1.0);
    EXPECT_TRUE(PendingErrorFlag);
    EXPECT_EQ(Real("instance_create_layer", {Num(0), Num(0), Num(1), Num(42)}), -4.0);
    // A failed creation must not leave a half-made instance in the room.
    EXPECT_EQ(m_room.active.count, 0);
}

TEST_F(InstanceBuiltinsTest, CreateLayerByNameIgnoresLetterCaseAndByIdReportsAMissingLayer) {
    g_GameHeader.newerFormat = true;
    const int32_t obj = AddObject({});
    CLayer* layer = Layer_Create(&m_room, 50, "Walls");
    ASSERT_NE(layer, nullptr);
    // "wALLS" has to find the layer made as "Walls".
    const double id = Real("instance_create_layer", {Num(1), Num(2), Str("wALLS"), Num(obj)});
    CInstance* inst = Instance_FindById(int32_t(id));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->m_layerId, layer->m_id);
    // An id 1000 above the only layer made here matches nothing. That is answered with -4 and a
    // console line, while an unknown name, tested last, raises an error instead.
    EXPECT_EQ(Real("instance_create_layer", {Num(1), Num(2), Num(layer->m_id + 1000), Num(obj)}), -4.0);
    EXPECT_EQ(console.lines, std::vector<std::string>{"Specified layer does not exist\n"});
    EXPECT_NE(RaisedMessage([&] { Call("instance_create_layer", {Num(1), Num(2), Str("floor"), Num(obj)}); })
                  .find("instance_create_layer :: specified layer \"floor\" does not exist"),
              std::string::npos);
}

TEST_F(InstanceBuiltinsTest, InstanceResultsAreReferencesWhenTheHeaderSaysSo) {
    // This header bit switches the results of the creating and finding builtins from id numbers to
    // object references.
    g_GameHeader.infoFlags = 0x8000;
    const int32_t obj = AddObject({});
    RValue made = Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(obj)});
    ASSERT_EQ(RValue_Kind(&made), VALUE_OBJECT);
    EXPECT_EQ(made.pObj, JS_AsObject(m_room.active.first));
    // One instance exists, so index 1 is past the end. In this mode that gives an object value
    // holding null, not the number -4.
    RValue past = Call("instance_find", {Num(obj), Num(1)});
    EXPECT_EQ(RValue_Kind(&past), VALUE_OBJECT);
    EXPECT_EQ(past.pObj, nullptr);
    // instance_copy keeps answering with a number.
    const int32_t nextId = m_room.active.first->m_id + 1;
    // The copy takes the id following that of the only instance, and `Real` confirms it comes back
    // as a number although the header bit is set.
    EXPECT_EQ(Real("instance_copy", {Num(0)}, m_room.active.first), double(nextId));
    // The reference returned by the creation is released here, since `Call` frees arguments but
    // not results.
    RValue_Free(&made);
}

TEST_F(InstanceBuiltinsTest, CopyWithoutEventsRunsNoneAndKeepsTheCreatedFlag) {
    const int32_t obj = AddObject({{14, 0}, {0, 0}});
    CInstance* src = Create(obj, 8, 9);
    // A value no event sets, so finding it on the copy shows the fields were carried over.
    src->m_hspeed = 2.0f;
    // Drops the runs from creating the source, so that the empty check at the end is about the
    // copying alone.
    s_runs.clear();
    for (bool created : {false, true}) {
        // The first pass clears the flag on the source and the second sets it; the copy must show
        // the same state each time.
        if (created) src->m_instFlags |= kInstFlagCreateDone;
        else src->m_instFlags &= ~kInstFlagCreateDone;
        const double id = Real("instance_copy", {Num(0)}, src);
        CInstance* copy = Instance_FindById(int32_t(id));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, src);
        EXPECT_EQ(copy->m_hspeed, 2.0f);
        EXPECT_EQ(copy->m_x, 8.0f);
        EXPECT_EQ((copy->m_instFlags & kInstFlagCreateDone) != 0, created);
    }
    EXPECT_TRUE(s_runs.empty());
    // The source and the two copies.
    EXPECT_EQ(Real("instance_number", {Num(obj)}), 3.0);
}

TEST_F(InstanceBuiltinsTest, CopyWithEventsRunsThemOnTheCopyAndNeedsARoom) {
    const int32_t obj = AddObject({{14, 0}, {0, 0}});
    CInstance* src = Create(obj);
    s_runs.clear();
    const double id = Real("instance_copy", {Num(1)}, src);
    ASSERT_EQ(s_runs.size(), 2u);
    EXPECT_EQ(Events(), (std::vector<Ev>{{14, 0}, {0, 0}}));
    // The events run with the copy as self, not the source.
    EXPECT_EQ(s_runs[0].self->m_id, int32_t(id));
    // With no current room there is nowhere to put a copy, and the answer is -1.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Real("instance_copy", {Num(1)}, src), -1.0);
}

TEST_F(InstanceBuiltinsTest, DestroyChoosesTargetAndEventFromTheArgumentCount) {
    // Type 1 is the destroy event and type 12 the clean-up event.
    const int32_t obj = AddObject({{1, 0}, {12, 0}});
    CInstance* a = Create(obj);
    CInstance* b = Create(obj);
    CInstance* c = Create(obj);
    s_runs.clear();
    // Without arguments the caller itself is the target and both events run.
    Call("instance_destroy", {}, a);
    EXPECT_EQ(Events(), (std::vector<Ev>{{1, 0}, {12, 0}}));
    Call("instance_destroy", {}, a);  // a second destroy runs nothing
    EXPECT_EQ(s_runs.size(), 2u);
    s_runs.clear();
    // The object index also matches `a`, but that one is already destroyed and runs nothing. The
    // second argument 0 leaves out the destroy event, so two clean-ups remain.
    Call("instance_destroy", {Num(obj), Num(0)}, a);  // b and c: clean-up only
    EXPECT_EQ(Events(), (std::vector<Ev>{{12, 0}, {12, 0}}));
    EXPECT_TRUE(b->m_instFlags & INSTFLAG_DESTROYED);
    EXPECT_TRUE(c->m_instFlags & INSTFLAG_DESTROYED);
    // One for each instance: the repeated destroy of `a` must not have been counted again.
    EXPECT_EQ(g_InstancesMarkedForDestruction, 3);
    // Still linked, yet gone for every builtin.
    EXPECT_EQ(m_room.active.count, 3);
    EXPECT_EQ(Real("instance_exists", {Num(b->m_id)}), 0.0);
    EXPECT_EQ(Real("instance_exists", {Num(obj)}), 0.0);
    EXPECT_EQ(Real("instance_number", {Num(-3)}), 0.0);
}

TEST_F(InstanceBuiltinsTest, DestroyOfAnIdWithEventAndWithoutACallerRaises) {
    const int32_t obj = AddObject({{1, 0}, {12, 0}});
    CInstance* a = Create(obj);
    s_runs.clear();
    // An id as the only argument needs no caller, and the destroy event runs by default.
    Call("instance_destroy", {Num(a->m_id)});
    EXPECT_EQ(Events(), (std::vector<Ev>{{1, 0}, {12, 0}}));
    // No argument and no self leaves nothing to destroy, which is an error.
    EXPECT_NE(RaisedMessage([&] { Call("instance_destroy", {}); }).find("not an instance"), std::string::npos);
}

TEST_F(InstanceBuiltinsTest, ExistsNumberAndFindSeeOnlyActiveInstances) {
    const int32_t parent = AddObject({});
    const int32_t child = AddObject({}, parent);
    CInstance* a = Create(parent);
    CInstance* b = Create(child);
    CInstance* c = Create(child);
    CInstance* d = Create(parent);
    // The flags are set by hand and the instances stay in the active list, so the builtins must
    // look at the flags and not just at list membership.
    b->m_instFlags |= INSTFLAG_DESTROYED;
    c->m_instFlags |= INSTFLAG_DEACTIVATED;
    EXPECT_EQ(Real("instance_number", {Num(parent)}), 2.0);  // a and d (the child's b, c are gone)
    EXPECT_EQ(Real("instance_number", {Num(child)}), 0.0);
    // Targets below zero are special: -1 is self, -2 is other and -3 is all instances. Here -3
    // counts `a` and `d`.
    EXPECT_EQ(Real("instance_number", {Num(-3)}), 2.0);
    EXPECT_EQ(Real("instance_number", {Num(-1)}, a), 1.0);
    EXPECT_EQ(Real("instance_number", {Num(-2)}, a, c), 0.0);
    EXPECT_EQ(Real("instance_number", {Num(d->m_id)}), 1.0);
    EXPECT_EQ(Real("instance_exists", {Num(child)}), 0.0);
    EXPECT_EQ(Real("instance_exists", {Num(parent)}), 1.0);
    EXPECT_EQ(Real("instance_exists", {Num(-1)}, c), 0.0);
    EXPECT_EQ(Real("instance_exists", {Num(-5)}), 0.0);
    EXPECT_EQ(Real("instance_find", {Num(-3), Num(0)}), double(a->m_id));
    // The index counts only instances that are still active: `d` was created fourth but is at
    // index 1, because `b` and `c` are skipped.
    EXPECT_EQ(Real("instance_find", {Num(-3), Num(1)}), double(d->m_id));
    // Two instances remain, so index 2 is past the end; it gives -4, as a negative index does.
    EXPECT_EQ(Real("instance_find", {Num(-3), Num(2)}), -4.0);
    EXPECT_EQ(Real("instance_find", {Num(-3), Num(-1)}), -4.0);
    EXPECT_EQ(Real("instance_find", {Num(child), Num(0)}), -4.0);
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Real("instance_number", {Num(parent)}), 0.0);
}

TEST_F(InstanceBuiltinsTest, NearestAndFurthestKeepTheFirstOfEqualDistances) {
    const int32_t obj = AddObject({});
    // From the origin `a` and `b` are both 10 away and the two far ones both 50, so the expected
    // winner of each pair is the one created first.
    CInstance* a = Create(obj, 10, 0);
    CInstance* b = Create(obj, -10, 0);
    CInstance* far = Create(obj, 0, 50);
    CInstance* farTie = Create(obj, 0, -50);
    CInstance* gone = Create(obj, 1, 0);
    // At distance 1 this instance would be nearest if deactivated ones were considered.
    gone->m_instFlags |= INSTFLAG_DEACTIVATED;
    EXPECT_EQ(Real("instance_nearest", {Num(0), Num(0), Num(obj)}), double(a->m_id));
    EXPECT_EQ(Real("instance_nearest", {Num(0), Num(0), Num(-3)}), double(a->m_id));
    EXPECT_EQ(Real("instance_furthest", {Num(0), Num(0), Num(obj)}), double(far->m_id));
    // From x = -9, `b` is 1 away and `a` 19, which shows that `b` is a candidate and lost before
    // only by the tie.
    EXPECT_EQ(Real("instance_nearest", {Num(-9), Num(0), Num(obj)}), double(b->m_id));
    // These searches take an object index or -3. A single instance's id, or -1 for self, finds
    // nothing even though that instance is active.
    EXPECT_EQ(Real("instance_nearest", {Num(0), Num(0), Num(a->m_id)}), -4.0);
    EXPECT_EQ(Real("instance_furthest", {Num(0), Num(0), Num(-1)}, a), -4.0);
    (void)farTie;
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Real("instance_nearest", {Num(0), Num(0), Num(obj)}), -4.0);
    EXPECT_EQ(Real("instance_furthest", {Num(0), Num(0), Num(obj)}), -4.0);
}

TEST_F(InstanceBuiltinsTest, DeactivateAllIsSeenAtOnceWhileTheListsMoveLater) {
    const int32_t obj = AddObject({});
    CInstance* me = Create(obj);
    Create(obj);
    Create(obj);
    // The argument 0 means the caller is not spared.
    Call("instance_deactivate_all", {Num(0)}, me);
    EXPECT_EQ(Real("instance_number", {Num(-3)}), 0.0);
    // Only the flags have changed so far: all three are still linked in the active list and also
    // wait in the pending list for the move.
    EXPECT_EQ(m_room.active.count, 3);
    EXPECT_EQ(g_PendingActivation.count, 3);
    // Everything back, then all but the caller.
    Call("instance_activate_all", {});
    EXPECT_EQ(Real("instance_number", {Num(-3)}), 3.0);
    // With 1 the caller stays active, so one of the three is left.
    Call("instance_deactivate_all", {Num(1)}, me);
    EXPECT_EQ(Real("instance_number", {Num(-3)}), 1.0);
    EXPECT_EQ(Real("instance_exists", {Num(-1)}, me), 1.0);
}

TEST_F(InstanceBuiltinsTest, DeactivateRegionCountsTheEdgesAsInsideAndSparesTheCaller) {
    const int32_t obj = AddObject({});
    auto boxed = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        CInstance* inst = Create(obj);
        // Clears the dirty mark so that the box written by hand below is taken as valid and not
        // worked out again from the instance.
        inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
        inst->m_bboxLeft = l, inst->m_bboxTop = t, inst->m_bboxRight = r, inst->m_bboxBottom = b;
        return inst;
    };
    CInstance* me = boxed(10, 10, 20, 20);
    CInstance* touching = boxed(100, 50, 120, 60);  // touches x = 100 exactly
    CInstance* outside = boxed(101, 50, 120, 60);
    // The region runs from 0 to 100 both ways. A left edge at 100 still counts as inside and one
    // at 101 does not; `me` lies inside and is kept only by the last argument.
    Call("instance_deactivate_region", {Num(0), Num(0), Num(100), Num(100), Num(1), Num(1)}, me);
    EXPECT_FALSE(me->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_TRUE(touching->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_FALSE(outside->m_instFlags & INSTFLAG_DEACTIVATED);
    Call("instance_activate_all", {});
    // Inside false: those entirely outside go; "not me" false lets the caller go too.
    Call("instance_deactivate_region", {Num(0), Num(0), Num(100), Num(100), Num(0), Num(0)}, me);
    // The caller is not protected this time; it stays because its box lies inside the region and
    // only those outside are taken.
    EXPECT_FALSE(me->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_FALSE(touching->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_TRUE(outside->m_instFlags & INSTFLAG_DEACTIVATED);
}

TEST_F(InstanceBuiltinsTest, ActivateRegionTestsTheBareInstancesPosition) {
    const int32_t obj = AddObject({});
    CInstance* onEdge = Create(obj, 100, 40);
    // Half a unit past the edge is enough to be outside, so the position must not be cut down to
    // 100 before the test.
    CInstance* beyond = Create(obj, 100.5f, 40);
    Call("instance_deactivate_object", {Num(obj)});
    EXPECT_EQ(Real("instance_number", {Num(obj)}), 0.0);
    Call("instance_activate_region", {Num(0), Num(0), Num(100), Num(100), Num(1)});
    EXPECT_FALSE(onEdge->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_TRUE(beyond->m_instFlags & INSTFLAG_DEACTIVATED);
    // With the last argument 0 the choice is reversed and instances outside the region are
    // activated.
    Call("instance_activate_region", {Num(0), Num(0), Num(100), Num(100), Num(0)});
    EXPECT_FALSE(beyond->m_instFlags & INSTFLAG_DEACTIVATED);
}

TEST_F(InstanceBuiltinsTest, ActivateObjectByTargetKind) {
    const int32_t parent = AddObject({});
    const int32_t child = AddObject({}, parent);
    const int32_t other = AddObject({});
    CInstance* p = Create(parent);
    CInstance* c = Create(child);
    CInstance* o = Create(other);
    Call("instance_deactivate_object", {Num(-3)});
    Call("instance_activate_object", {Num(parent)});  // the parent's and the child's instances
    EXPECT_FALSE(p->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_FALSE(c->m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_TRUE(o->m_instFlags & INSTFLAG_DEACTIVATED);
    // The id of a deactivated instance must still be found, otherwise it could not be woken by id.
    Call("instance_activate_object", {Num(o->m_id)});
    EXPECT_FALSE(o->m_instFlags & INSTFLAG_DEACTIVATED);
    // Re-activating an active caller that waits for no move is reported and nothing else.
    g_PendingActivation.Clear();
    console.lines.clear();
    // The clear above removed the entry left by waking `p`, so it is active with no move pending,
    // which is the case that gets reported.
    Call("instance_activate_object", {Num(-1)}, p);
    EXPECT_EQ(console.lines, std::vector<std::string>{"Error re-activating instance " + std::to_string(p->m_id) + "\n"});
}

TEST_F(InstanceBuiltinsTest, ChangeGoesThroughTheRunCommand) {
    const int32_t from = AddObject({{1, 0}, {12, 0}});
    const int32_t to = AddObject({{14, 0}, {0, 0}});
    CInstance* inst = Create(from);
    s_runs.clear();
    // The second argument 1 asks for events: the old object's destroy and clean-up come first,
    // then the new object's pre-create and create.
    Call("instance_change", {Num(to), Num(1)}, inst);
    EXPECT_EQ(Events(), (std::vector<Ev>{{1, 0}, {12, 0}, {14, 0}, {0, 0}}));
    EXPECT_EQ(inst->m_objectIndex, to);
    // An unknown object raises an error, with events turned off as well.
    EXPECT_NE(RaisedMessage([&] { Call("instance_change", {Num(99), Num(0)}, inst); })
                  .find("Asking to change into non-existing object: 99"),
              std::string::npos);
}

TEST_F(InstanceBuiltinsTest, IdGetNamesTheRoomsActiveInstances) {
    // The builtin variables are registered, then initialised, and their hosts installed before the
    // builtin is called.
    Builtins_RegisterVariables();
    InitBuiltinVariables();
    VariableHosts_Install();
    const int32_t obj = AddObject({});
    Create(obj);
    CInstance* b = Create(obj);
    // The index counts from 0, so 1 names the second instance; 2 and -1 are outside the list and
    // give -4.
    EXPECT_EQ(Real("instance_id_get", {Num(1)}), double(b->m_id));
    EXPECT_EQ(Real("instance_id_get", {Num(2)}), -4.0);
    EXPECT_EQ(Real("instance_id_get", {Num(-1)}), -4.0);
}

}  // namespace
