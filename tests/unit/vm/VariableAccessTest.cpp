// Variable access by owner and by target: builtin ids on instances and on other owners, the
// one-level prototype lookup, arrays made on the fly, the targets -3, instance ids and object
// indices with their errors, and the owner names of messages.
#include "vm/VariableTestSupport.h"

namespace {

// Helpers that turn a read into one line of text, so that a test checks result, value and
// missing-target flag in a single comparison.
class VariableAccessTest : public VariableTest {
protected:
    // Makes a struct without a prototype, so lookups see only its own cells unless a test links
    // one. A null class name gives an owner without a name.
    KQObjectBase* NewStruct(const char* className = "___struct___3") {
        KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(obj);
        obj->m_prototype = nullptr;  // the shared prototype outlives the name numbering of one test
        obj->SetClassName(className);
        return obj;
    }
    // The result starts as unset, so "false unset" means the read failed and left the cell
    // untouched.
    std::string Read(KQObjectBase* owner, int32_t id, int32_t index = kBuiltinNoIndex) {
        RValue r = Unset();
        const bool ok = GetVariableValue(owner, id, index, &r, false, false);
        return (ok ? "" : "false ") + VarText(r);
    }
    // Like Read, but through a target number; " missing" is added when the access reported that
    // the target was not found.
    std::string ReadTarget(int32_t target, int32_t id) {
        RValue r = Unset();
        const bool ok = GetVariableOfTarget(target, id, kBuiltinNoIndex, &r, false, false);
        return (ok ? "" : "false ") + VarText(r) + (VariableTargetMissing ? " missing" : "");
    }
};

TEST_F(VariableAccessTest, ReadOnlyInstanceBuiltinRaisesOnWrite) {
    CInstance* inst = AddInstance(100001, 3);
    RValue v = Real(9);
    // The error is raised before the field is touched, as the unchanged object index shows.
    EXPECT_EQ(RaisedMessage([&] { SetVariableValue(inst, FindBuiltinVariable("object_index"), kBuiltinNoIndex, &v); }),
              "unable to set built in variable object_index\n");
    EXPECT_EQ(inst->m_objectIndex, 3);
    // With errors suppressed, control comes back to the caller: the write returns false and
    // PendingErrorFlag is the only trace.
    ErrorSuppressionScope quiet;
    EXPECT_FALSE(SetVariableValue(inst, FindBuiltinVariable("id"), kBuiltinNoIndex, &v));
    EXPECT_TRUE(PendingErrorFlag);
}

// Builtin ids below 89 reach fields only on instances. On a struct, id 0 is a plain key that is
// missing until written.
TEST_F(VariableAccessTest, InstanceBuiltinIdsAreOrdinaryKeysOnOtherOwners) {
    KQObjectBase* st = NewStruct();
    const int32_t x = FindBuiltinVariable("x");
    EXPECT_EQ(Read(st, x), "false unset");
    RValue v = Real(4);
    EXPECT_TRUE(SetVariableValue(st, x, kBuiltinNoIndex, &v));
    ASSERT_NE(st->FindProperty(x), nullptr);
    EXPECT_EQ(Read(st, x), "number:4");
    // A global builtin through an owner, even an instance, is the owner's own property.
    CInstance* inst = AddInstance(100001, 3);
    const int32_t room = FindBuiltinVariable("room");
    EXPECT_EQ(Read(inst, room), "false unset");
    v = Real(2);
    EXPECT_TRUE(SetVariableValue(inst, room, kBuiltinNoIndex, &v));
    EXPECT_EQ(Read(inst, room), "number:2");
    // Found in the instance's own property map, so the write did not go to the global builtin.
    EXPECT_EQ(VarText(*inst->FindProperty(room)), "number:2");
}

TEST_F(VariableAccessTest, PrototypeIsSearchedOneLevelOnly) {
    KQObjectBase* grand = NewStruct();
    KQObjectBase* proto = NewStruct();
    KQObjectBase* st = NewStruct();
    // The chain is st, proto, grand: "near" is one step away and is found, "far" is two steps away
    // and is not.
    proto->m_prototype = grand;
    st->m_prototype = proto;
    RValue one = Real(1);
    RValue two = Real(2);
    // The cells are filled directly, so the setup does not depend on the write path tested below.
    RValue_Copy(proto->GetPropertyRef(Id("near")), &one);
    RValue_Copy(grand->GetPropertyRef(Id("far")), &two);
    EXPECT_EQ(Read(st, Id("near")), "number:1");
    EXPECT_EQ(Read(st, Id("far")), "false unset");
    // A write never lands on the prototype's plain cell.
    RValue three = Real(3);
    SetVariableValue(st, Id("near"), kBuiltinNoIndex, &three);
    EXPECT_EQ(VarText(*proto->FindProperty(Id("near"))), "number:1");
    EXPECT_EQ(VarText(*st->FindProperty(Id("near"))), "number:3");
}

TEST_F(VariableAccessTest, WriteModeMakesAMissingVariableAnEmptyArray) {
    KQObjectBase* st = NewStruct();
    RValue r = Unset();
    // Index 2 is asked for on a variable that does not exist. The two flags, false in Read, make
    // the access create an array reaching to that index, so its length is 2 + 1 = 3.
    EXPECT_TRUE(GetVariableValue(st, Id("grid"), 2, &r, true, true));
    RValue* cell = st->FindProperty(Id("grid"));
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(RValue_Kind(cell), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(cell->pRefArray->m_length, 3);
    // The access owner is global state and must be empty again once the access is over.
    EXPECT_EQ(CurrentAccessOwner, nullptr);
}

TEST_F(VariableAccessTest, AllInstancesTargetReadsTheFirstLiveOne) {
    // The two instances that must be skipped are added first, so taking simply the first one would
    // give the wrong answer.
    AddInstance(100001, 3, INSTFLAG_DESTROYED);
    AddInstance(100002, 3, INSTFLAG_DEACTIVATED);
    CInstance* live = AddInstance(100003, 4);
    live->m_x = 8;
    EXPECT_EQ(ReadTarget(-3, FindBuiltinVariable("x")), "number:8");
    EXPECT_EQ(ReadTarget(-3, FindBuiltinVariable("id")), "number:100003");
    // Without a room there is nothing to search, and the live instance is no longer found.
    m_world.hasRoom = false;
    EXPECT_EQ(ReadTarget(-3, FindBuiltinVariable("x")), "false unset missing");
    for (int32_t target : {-1, -2, -4, -7}) EXPECT_EQ(ReadTarget(target, 0), "false unset missing") << target;
}

// An id names one instance, so a deactivated one is still read and written, whereas the target -3
// passes it over.
TEST_F(VariableAccessTest, InstanceIdTargetSkipsOnlyTheDestroyed) {
    AddInstance(100001, 3, INSTFLAG_DESTROYED);
    AddInstance(100002, 3, INSTFLAG_DEACTIVATED)->m_x = 2;
    EXPECT_EQ(ReadTarget(100001, 0), "false unset missing");
    // Variable id 0 is "x", which was set to 2 above.
    EXPECT_EQ(ReadTarget(100002, 0), "number:2");
    EXPECT_EQ(ReadTarget(100099, 0), "false unset missing");
    // Writing: destroyed does nothing and raises nothing; missing raises; deactivated is written.
    RValue v = Real(5);
    EXPECT_EQ(RaisedMessage([&] { EXPECT_FALSE(SetVariableOfTarget(100001, Id("hp"), kBuiltinNoIndex, &v)); }), "");
    // The refused write may not even have made a property map, and that counts as not written too.
    EXPECT_EQ(m_world.all[0]->m_propertyMap ? m_world.all[0]->FindProperty(Id("hp")) : nullptr, nullptr);
    EXPECT_EQ(RaisedMessage([&] { SetVariableOfTarget(100099, Id("hp"), kBuiltinNoIndex, &v); }),
              "Unable to find any instance for object index '100099'");
    EXPECT_TRUE(SetVariableOfTarget(100002, Id("hp"), kBuiltinNoIndex, &v));
    EXPECT_EQ(VarText(*m_world.all[1]->FindProperty(Id("hp"))), "number:5");
}

TEST_F(VariableAccessTest, AllInstancesTargetWritesEveryLiveOne) {
    CInstance* a = AddInstance(100001, 3);
    // Placed between the two live instances, so the loop has to go on after skipping it.
    CInstance* dead = AddInstance(100002, 3, INSTFLAG_DESTROYED);
    CInstance* b = AddInstance(100003, 4);
    RValue v = Real(6);
    EXPECT_TRUE(SetVariableOfTarget(-3, Id("hp"), kBuiltinNoIndex, &v));
    EXPECT_EQ(VarText(*a->FindProperty(Id("hp"))), "number:6");
    EXPECT_EQ(VarText(*b->FindProperty(Id("hp"))), "number:6");
    EXPECT_EQ(dead->FindProperty(Id("hp")), nullptr);
    // The result is the last assignment's: a read-only builtin on every instance fails.
    {
        ErrorSuppressionScope quiet;
        EXPECT_FALSE(SetVariableOfTarget(-3, FindBuiltinVariable("object_index"), kBuiltinNoIndex, &v));
    }
    // Without a room: false and silent.
    m_world.hasRoom = false;
    EXPECT_EQ(RaisedMessage([&] { EXPECT_FALSE(SetVariableOfTarget(-3, Id("hp"), kBuiltinNoIndex, &v)); }), "");
}

// A room without a live instance raises an error, while a missing room or an unsupported negative
// target such as -7 fails silently.
TEST_F(VariableAccessTest, AllInstancesTargetWithoutLiveInstancesRaises) {
    AddInstance(100001, 3, INSTFLAG_DEACTIVATED);
    RValue v = Real(1);
    EXPECT_EQ(RaisedMessage([&] { SetVariableOfTarget(-3, Id("hp"), kBuiltinNoIndex, &v); }),
              "Unable to find any instance for object index '-3'");
    EXPECT_EQ(RaisedMessage([&] { EXPECT_FALSE(SetVariableOfTarget(-7, Id("hp"), kBuiltinNoIndex, &v)); }), "");
}

TEST_F(VariableAccessTest, ObjectTargetFallsBackToThePendingLists) {
    // No instance of object 3 in the room; a live pending instance of its child 4 is read.
    CInstance* pendingDead = AddInstance(100001, 4, INSTFLAG_DEACTIVATED, false);
    CInstance* pendingLive = AddInstance(100002, 4, 0, false);
    pendingLive->m_x = 11;
    // The deactivated instance stands in the first list and the live one in the second, so both
    // lists must be searched.
    m_world.pending[0].push_back(pendingDead);
    m_world.pending[1].push_back(pendingLive);
    // Object 4 is a child of 3, so its instance answers for target 3; nothing answers for 7.
    EXPECT_EQ(ReadTarget(3, 0), "number:11");
    EXPECT_EQ(ReadTarget(7, 0), "false unset missing");
    // A room instance of the object itself comes first.
    AddInstance(100003, 3)->m_x = 1;
    EXPECT_EQ(ReadTarget(3, 0), "number:1");
}

// Reading turns to the pending lists only when the room has no match, but writing covers both in
// one call. The instance of object 7 shares the list and is left alone because it does not descend
// from 3.
TEST_F(VariableAccessTest, ObjectTargetWritesRoomAndPendingInstances) {
    CInstance* inRoom = AddInstance(100001, 3);
    CInstance* pendingChild = AddInstance(100002, 4, 0, false);
    CInstance* pendingOther = AddInstance(100003, 7, 0, false);
    m_world.pending[0] = {pendingChild, pendingOther};
    RValue v = Real(3);
    EXPECT_TRUE(SetVariableOfTarget(3, Id("hp"), kBuiltinNoIndex, &v));
    EXPECT_EQ(VarText(*inRoom->FindProperty(Id("hp"))), "number:3");
    EXPECT_EQ(VarText(*pendingChild->FindProperty(Id("hp"))), "number:3");
    EXPECT_EQ(pendingOther->FindProperty(Id("hp")), nullptr);
}

TEST_F(VariableAccessTest, ObjectTargetErrorsNameTheObject) {
    RValue v = Real(3);
    // Object 7 exists and gives its name to the message; 42 is no object, so the name prints as
    // "(null)".
    EXPECT_EQ(RaisedMessage([&] { SetVariableOfTarget(7, Id("hp"), kBuiltinNoIndex, &v); }),
              "Unable to find any instance for object index '7' name 'obj_missing'");
    EXPECT_EQ(RaisedMessage([&] { SetVariableOfTarget(42, Id("hp"), kBuiltinNoIndex, &v); }),
              "Unable to find any instance for object index '42' name '(null)'");
    // A matching pending instance that is not live still counts as found.
    CInstance* asleep = AddInstance(100004, 7, INSTFLAG_DEACTIVATED, false);
    m_world.pending[1].push_back(asleep);
    // Being found is enough to hold back the error, yet the write still returns false and stores
    // nothing.
    EXPECT_EQ(RaisedMessage([&] { EXPECT_FALSE(SetVariableOfTarget(7, Id("hp"), kBuiltinNoIndex, &v)); }), "");
    EXPECT_EQ(asleep->FindProperty(Id("hp")), nullptr);
}

TEST_F(VariableAccessTest, OwnerNamesForMessages) {
    CInstance* self = AddInstance(100001, 3);
    // Its object index 55 has no object behind it, so no name can be found.
    CInstance* orphan = AddInstance(100002, 55);
    struct Case {
        // Typed as the base class so that structs and accessors fit as well as instances.
        KQObjectBase* self;
        int32_t target;
        const char* name;
        bool missing;
    };
    KQObjectBase* script = NewStruct("txl_Script_player_stats");
    KQObjectBase* anonymous = NewStruct("___struct___12");
    KQObjectBase* nameless = NewStruct(nullptr);
    KQObjectBase* accessor = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    // With target -1 the name comes from self: an instance gives its object's name, a script's
    // struct its class name without "txl_Script_", and a numbered "___struct___" name just
    // "struct". With an instance id the name comes from that instance instead.
    const Case cases[] = {
        {self, -1, "obj_player", false},
        {orphan, -1, "<unknown_object>", true},
        {script, -1, "player_stats", false},
        {anonymous, -1, "struct", false},
        {nameless, -1, "<unknown_object>", true},
        {accessor, -1, "accessor", false},
        {self, 100001, "obj_player", false},
        {self, 100777, "<unknown_object>", true},
    };
    for (const Case& c : cases) {
        // The flag is global, so a miss in one case would otherwise show up in the next.
        VariableTargetMissing = false;
        EXPECT_STREQ(OwnerNameForMessage(reinterpret_cast<CInstance*>(c.self), nullptr, c.target, 0), c.name) << c.name;
        EXPECT_EQ(VariableTargetMissing, c.missing) << c.name;
    }
    // Target -5 takes its name from the global object's class, whatever self is.
    m_global->SetClassName("Object");
    EXPECT_STREQ(OwnerNameForMessage(self, nullptr, -5, 0), "Object");
}

}  // namespace
