// The object, room, script and timeline builtins called through the builtin table over the real
// object and timeline registries: registration, the answers for missing resources, the error
// texts and what the parenting, timeline and calling builtins change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "game/EventWorld.h"
#include "game/RunState.h"
#include "world/TimeLine.h"
#include "platform/Console.h"
#include "room/Room_Load.h"
#include "room/Room_Registry.h"
#include "support/LineConsole.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

// Each test drives a builtin by name: IdOf finds its id in the shared table, registering the
// family on the first miss, CallValues fetches the handler and runs it with no instances, and
// Call, Real and Text wrap that for numeric arguments and for number or string answers. The tests
// then compare both the answer and the state of the registries, reading objects, events, timelines
// and rooms directly. RaisedMessage captures the error text of a failing call, while setting
// ErrorSuppression makes the delete builtins return a value instead. The function table outlives a
// single test, whereas the timelines are set up and freed around each one.
const std::vector<std::pair<const char*, int32_t>> kResourceBuiltins = {
    {"object_exists", 1},          {"object_get_name", 1},          {"object_get_sprite", 1},
    {"object_get_mask", 1},        {"object_get_parent", 1},        {"object_get_solid", 1},
    {"object_get_visible", 1},     {"object_get_persistent", 1},    {"object_get_physics", 1},
    {"object_is_ancestor", 2},     {"object_set_sprite", 2},        {"object_set_mask", 2},
    {"object_set_solid", 2},       {"object_set_visible", 2},       {"object_set_persistent", 2},
    {"object_set_parent", 2},      {"object_add", 0},               {"object_delete", 1},
    {"object_event_add", 4},       {"object_event_clear", 3},       {"room_exists", 1},
    {"room_get_name", 1},          {"room_add", 0},                 {"room_duplicate", 1},
    {"room_assign", 2},            {"room_instance_add", 4},        {"room_instance_clear", 1},
    {"room_set_width", 2},         {"room_set_height", 2},          {"room_set_caption", 2},
    {"room_set_persistent", 2},    {"room_set_background_colour", 3}, {"room_set_background_color", 3},
    {"room_set_view_enabled", 2},  {"room_set_viewport", 7},        {"room_get_viewport", 2},
    {"room_get_camera", 2},        {"room_set_camera", 3},          {"script_exists", 1},
    {"script_get_name", 1},        {"script_execute", -1},          {"script_execute_ext", -1},
    {"timeline_exists", 1},        {"timeline_get_name", 1},        {"timeline_add", 0},
    {"timeline_delete", 1},        {"timeline_clear", 1},           {"timeline_size", 1},
    {"timeline_max_moment", 1},    {"timeline_moment_clear", 2},    {"timeline_moment_add_script", 3},
    {"timeline_moment_add", 3},
};

// A builtin that answers the number of arguments it was given.
void F_ArgCount(RValue& result, CInstance*, CInstance*, int argc, RValue*) { RValue_SetReal(&result, argc); }

// Looks the name up, and on a miss registers the builtins and looks once more, so whichever test
// runs first fills the table and later ones find it filled. A name still absent after the second
// pass gives -1.
int32_t IdOf(const char* name) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
            if (std::strcmp(BuiltinFunctionName(id), name) == 0) return id;
        g_GameHeader.newerFormat = true;
        Builtins_RegisterResource();
        // Registered with count -1, as script_execute is in the list above, because the tests call
        // it with anything from zero to five arguments.
        RegisterBuiltin("test_arg_count", F_ArgCount, -1, 0);
    }
    return -1;
}

RValue Number(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

// The call helpers are static and keep nothing between calls; what one call leaves for the next
// lives in the global registries.
class ResourceBuiltins : public EventWorld {
protected:
    // The timeline registry must start empty: TimelineBuiltins expects its first added timeline to
    // be named "__newtimeline0".
    void SetUp() override {
        EventWorld::SetUp();
        TimeLine_Init();
    }
    // Undoes SetUp in reverse order, timelines first and the base world last.
    void TearDown() override {
        TimeLine_FreeAll();
        EventWorld::TearDown();
    }
    // Takes over the arguments: they are freed once the handler returns, so a caller must not use
    // them afterwards and has to build new ones for each call. The result passes to the caller.
    static RValue CallValues(const char* name, std::vector<RValue> args) {
        const int32_t id = IdOf(name);
        EXPECT_GE(id, 0) << name;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        RValue result{};
        // A handler that writes no result leaves this kind in place, so the kind check in Real
        // fails instead of accepting a zero that was never answered.
        result.kind = VALUE_UNDEFINED;
        if (handler) handler(result, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }
    static RValue Call(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(Number(d));
        return CallValues(name, std::move(args));
    }
    // The kind check does not stop the test, so the value is returned even after a mismatch.
    static double Real(const char* name, std::vector<double> numbers) {
        RValue r = Call(name, std::move(numbers));
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << name;
        return r.val;
    }
    // Copies the characters out before freeing the result that holds them. The fallback text
    // differs from "<undefined>" and "<unknown>", which are genuine string answers, so a wrong
    // kind cannot pass for one of them.
    static std::string Text(const char* name, std::vector<double> numbers) {
        RValue r = Call(name, std::move(numbers));
        std::string text = RValue_Kind(&r) == VALUE_STRING && r.pRefString ? r.pRefString->Text() : "<not a string>";
        RValue_Free(&r);
        return text;
    }
    // Anything but an array gives an empty vector, so comparing with five zeros also checks that
    // an array came back.
    static std::vector<double> Reals(const RValue& r) {
        std::vector<double> out;
        if (RValue_Kind(&r) != VALUE_ARRAY || !r.pRefArray) return out;
        for (int32_t i = 0; i < r.pRefArray->m_length; ++i) out.push_back(r.pRefArray->m_items[i].val);
        return out;
    }
    // Builds the array 0, 1, 2, 3, 4. The length is set first so that the slots exist when the
    // loop fills them, and the reference is counted for the returned value, which CallValues later
    // frees.
    static RValue FiveItems() {
        RefDynamicArrayOfRValue* array = NewArrayObject();
        array->SetLength(5);
        for (int32_t i = 0; i < 5; ++i) RValue_SetReal(&array->m_items[i], i);
        RValue v{};
        v.pRefArray = array;
        v.kind = VALUE_ARRAY;
        array->IncRef();
        return v;
    }
};

TEST_F(ResourceBuiltins, EveryNameIsRegisteredOnceWithItsCount) {
    // Called only for its side effect: when this test runs alone, the table has to be filled
    // before the check scans it.
    IdOf("object_exists");
    ExpectRegisteredOnce(kResourceBuiltins);
}

TEST_F(ResourceBuiltins, TimelineBuiltins) {
    const double t = Real("timeline_add", {});
    EXPECT_EQ(Text("timeline_get_name", {t}), "__newtimeline0");
    EXPECT_EQ(Real("timeline_max_moment", {t}), 0);
    // The id after t is not in use yet. A missing timeline answers -1, which tells it apart from
    // the empty one, whose answer is 0.
    EXPECT_EQ(Real("timeline_max_moment", {t + 1}), -1);
    EXPECT_EQ(Real("timeline_size", {t + 1}), -1);
    Call("timeline_moment_add_script", {t, 5, 100000});
    Call("timeline_moment_add_script", {t, 5, 100003});
    Call("timeline_moment_add_script", {t, 2, 100001});
    // Three adds make two entries, since moment 5 was used twice. Entries are ordered by moment,
    // not by time of adding: index 0 is moment 2 and index 1 is moment 5, which answers with the
    // later script, 100003.
    EXPECT_EQ(Real("timeline_size", {t}), 2);
    EXPECT_EQ(Real("timeline_max_moment", {t}), 5);
    EXPECT_EQ(TimelineEntry_Script(TimeLine_Get(int32_t(t))->GetEvent(1)), 100003);
    Call("timeline_moment_clear", {t, 5});
    EXPECT_EQ(Real("timeline_size", {t}), 1);
    Call("timeline_clear", {t});
    EXPECT_EQ(Real("timeline_size", {t}), 0);
    // Added before t is deleted, to show that a deletion does not shift the other ids: the second
    // timeline keeps its id and its name.
    const double later = Real("timeline_add", {});
    EXPECT_EQ(Real("timeline_delete", {t}), 1);
    EXPECT_EQ(Real("timeline_exists", {later}), 1);
    EXPECT_EQ(Text("timeline_get_name", {later}), "__newtimeline1");
    EXPECT_EQ(RaisedMessage([&] { Call("timeline_delete", {t}); }), "Trying to delete non-existing timeline.");
    ErrorSuppression = true;  // inside a try block the builtin returns its preset
    EXPECT_EQ(Real("timeline_delete", {t}), 0);
}

TEST_F(ResourceBuiltins, ObjectParentsAndErrors) {
    const int32_t a = AddObject({{3, 0}});
    const int32_t b = AddObject({}, a);
    const int32_t c = AddObject({}, b);
    // The chain is c, b, a, so the search must go past the direct parent. An object does not count
    // as its own ancestor.
    EXPECT_EQ(Real("object_is_ancestor", {double(c), double(a)}), 1);
    EXPECT_EQ(Real("object_is_ancestor", {double(a), double(a)}), 0);
    EXPECT_EQ(Real("object_is_ancestor", {double(a), double(c)}), 0);
    // a's parent c would close a cycle: a keeps no parent, c keeps the inherited step.
    EXPECT_EQ(RaisedMessage([&] { Call("object_set_parent", {double(a), double(c)}); }),
              "Creating a cycle in the parent relation.");
    EXPECT_EQ(Real("object_get_parent", {double(a)}), -1);
    EXPECT_EQ(RaisedMessage([&] { Call("object_set_parent", {double(c), 99}); }), "Setting a non-existing parent.");
    // The failed call left the old parent in place, and with it the step event that comes from a
    // through b.
    EXPECT_EQ(Real("object_get_parent", {double(c)}), b);
    EXPECT_TRUE(Object_HasEvent(Object_Get(c), 3, 0));
    // Unparenting drops the inherited event; parenting again brings it back.
    Call("object_set_parent", {double(c), -1});
    EXPECT_FALSE(Object_HasEvent(Object_Get(c), 3, 0));
    Call("object_set_parent", {double(c), double(a)});
    EXPECT_TRUE(Object_HasEvent(Object_Get(c), 3, 0));
    EXPECT_EQ(RaisedMessage([&] { Call("object_delete", {99}); }), "Trying to delete non-existing object.");
    // Set only after the last RaisedMessage check, since from here on the same delete answers 0.
    ErrorSuppression = true;
    EXPECT_EQ(Real("object_delete", {99}), 0);
    EXPECT_EQ(Text("object_get_name", {99}), "<undefined>");
    EXPECT_EQ(Real("object_get_sprite", {99}), -1);
}

TEST_F(ResourceBuiltins, ScriptCalls) {
    const double argCount = IdOf("test_arg_count");
    // The first argument names the callee and is not passed on, so three arguments arrive as two.
    EXPECT_EQ(Real("script_execute", {argCount, 7, 8}), 2);
    EXPECT_EQ(RaisedMessage([&] { Call("script_execute", {99999}); }), "Trying to execute non-existing script.");
    EXPECT_EQ(Text("script_get_name", {-1}), "<unknown>");
    EXPECT_EQ(Text("script_get_name", {argCount}), "test_arg_count");
    struct Case {
        std::vector<double> tail;  // offset, count
        double passed;
        const char* error;
    };
    // The array has five items. Offset 2 leaves 3; offset 5 is still valid and leaves 0, while 6
    // is out of range. A count is cut to what remains, so offset 1 with count 9 passes 4, and
    // count -1 passes none. Rows with an error text do not use their passed value.
    const Case cases[] = {
        {{}, 5, ""}, {{5}, 0, ""}, {{2}, 3, ""}, {{0, 2}, 2, ""}, {{0, -1}, 0, ""}, {{1, 9}, 4, ""},
        {{6}, -1, "array base offset 6 is out of range 0..5"},
        {{-1}, -1, "array base offset -1 is out of range 0..5"},
    };
    for (const Case& c : cases) {
        // Builds the arguments anew on each run, because CallValues frees them, the array
        // included.
        auto call = [&] {
            std::vector<RValue> args = {Number(argCount), FiveItems()};
            for (double d : c.tail) args.push_back(Number(d));
            return CallValues("script_execute_ext", std::move(args));
        };
        if (*c.error) {
            EXPECT_EQ(RaisedMessage([&] { call(); }), c.error);
        } else {
            RValue r = call();
            EXPECT_EQ(r.val, c.passed) << c.tail.size();
        }
    }
}

TEST_F(ResourceBuiltins, MissingRoomsAndViews) {
    EXPECT_EQ(Reals(Call("room_get_viewport", {0, 8})), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Real("room_get_camera", {0, -1}), -1);
    EXPECT_EQ(Real("room_instance_add", {99, 1, 2, 0}), -1);
    EXPECT_EQ(Text("room_get_name", {99}), "<undefined>");
    EXPECT_EQ(Real("room_exists", {99}), 0);
}

}  // namespace

namespace {

TEST_F(ResourceBuiltins, EventClearRemovesTheOwnEventAndInheritsAnew) {
    const int32_t a = AddObject({{3, 0}});
    const int32_t b = AddObject({{3, 0}, {3, 2}}, a);
    const int32_t c = AddObject({}, b);
    // Kept as a pointer so the checks below prove that b and c end up with a's very event, not
    // merely some step event.
    CEvent* aStep = Object_GetOwnEvent(Object_Get(a), 3, 0);
    Call("object_event_clear", {double(b), 3, 0});
    EXPECT_EQ(Object_GetOwnEvent(Object_Get(b), 3, 0), nullptr);
    EXPECT_EQ(Object_GetEvent(Object_Get(b), 3, 0), aStep);
    EXPECT_EQ(Object_GetEvent(Object_Get(c), 3, 0), aStep);
    // No ancestor of b has this event, so clearing it leaves nothing to inherit: c loses it too
    // and the event's object list becomes empty.
    Call("object_event_clear", {double(b), 3, 2});
    EXPECT_FALSE(Object_HasEvent(Object_Get(c), 3, 2));
    const EventObjectList& end = EventList_Get(3, 2);
    EXPECT_EQ(end.count, 0);
    // An event the object only inherits stays.
    Call("object_event_clear", {double(c), 3, 0});
    EXPECT_EQ(Object_GetEvent(Object_Get(c), 3, 0), aStep);
}

// A collision event also reaches the named object's descendants (and the owner's heirs): clearing
// it leaves no table holding it, and the parent's collision event with the same target takes
// every one of its places.
TEST_F(ResourceBuiltins, EventClearOfACollisionEventReachesItsDescendantEntries) {
    const int32_t target = AddObject({});
    const int32_t targetChild = AddObject({});
    const int32_t parent = AddObject({{4, target}});
    const int32_t owner = AddObject({{4, target}});
    const int32_t heir = AddObject({});
    // The parents are written straight into the fields, so nothing is inherited until
    // Object_LinkParents runs, which must come after all three assignments.
    Object_Get(targetChild)->m_parentIndex = target;
    Object_Get(owner)->m_parentIndex = parent;
    Object_Get(heir)->m_parentIndex = owner;
    Object_LinkParents();
    CEvent* cleared = Object_GetOwnEvent(Object_Get(owner), 4, target);
    CEvent* parents = Object_GetOwnEvent(Object_Get(parent), 4, target);
    // Stops the test here, as a null pointer would let the comparisons below match events that are
    // simply absent.
    ASSERT_NE(cleared, nullptr);
    for (int32_t o : {owner, heir})
        for (int32_t t : {target, targetChild}) ASSERT_EQ(Object_GetEvent(Object_Get(o), 4, t), cleared);

    Call("object_event_clear", {double(owner), 4, double(target)});
    for (int32_t o : {owner, heir})
        for (int32_t t : {target, targetChild})
            EXPECT_EQ(Object_GetEvent(Object_Get(o), 4, t), parents) << o << " with " << t;
    EXPECT_EQ(Object_GetEvent(Object_Get(parent), 4, targetChild), parents);
}

}  // namespace

namespace {

TEST_F(ResourceBuiltins, DeprecatedBuiltinsOnlySaySo) {
    // Collects what is written to the debug console; the exact comparison below also shows that
    // the two calls print nothing else.
    LineConsole debug(&g_DebugConsole);
    Call("object_event_add", {0, 3, 0, 0});
    Call("timeline_moment_add", {0, 0, 0});
    EXPECT_EQ(debug.text, "object_event_add :: deprecated function\ntimeline_moment_add :: deprecated function\n");
}

TEST_F(ResourceBuiltins, StoredInstancesAreAddedAndCleared) {
    // The test sets up and frees the rooms itself, as the fixture's own steps above handle only
    // the timelines.
    Room_Init();
    const double room = Real("room_add", {});
    const double first = Real("room_instance_add", {room, 10, 20, 0});
    // Instance ids are handed out consecutively, so the second is one above the first.
    EXPECT_EQ(Real("room_instance_add", {room, 30, 40, 0}), first + 1);
    EXPECT_EQ(RoomRecords_Count(Room_Get(int32_t(room)), false), 2);
    Call("room_instance_clear", {room});
    EXPECT_EQ(RoomRecords_Count(Room_Get(int32_t(room)), false), 0);
    Room_FreeAll();
}

}  // namespace
