// The script runtime's builtins as registered in the builtin table and reached from bytecode:
// script exceptions caught by try blocks (across frames and across nested interpreter runs under
// a builtin), the report of an exception nobody catches, and the typeof, instanceof, Array
// construction, for-in, construction and static-copy builtins.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "vm/Code_Convert.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/CallStackBuiltin.h"
#include "vm/VM_Frames.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_Variables.h"

namespace {

std::string Text(const RValue& v) {
    ValueText t;
    ValueToString(t, &v);
    return std::string(KindName(&v)) + ":" + t.CStr();
}

int32_t ArgumentVariable(const char* name) {
    const std::string n = name;
    if (n.rfind("argument", 0) == 0 && n.size() > 8 && n[8] >= '0' && n[8] <= '9')
        return BuiltinInstanceVariableCount + 2 + std::stoi(n.substr(8));
    return -1;
}
const char* ArgumentVariableName(int32_t) { return "<unknown built-in variable>"; }

struct Probe {
    int64_t ownerSeen = -1;         // CurrentArrayOwner inside "owner_probe"
    int runs = 0;                   // the runs on the context chain at "owner_probe"
    const char* nameInCallback = nullptr;
    int calls = 0;
} s_probe;

void F_ThrowType(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowTypeError("bad thing"); }
void F_ThrowReference(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowReferenceError("no such thing"); }
void F_RaiseError(RValue&, CInstance*, CInstance*, int, RValue*) { RaiseRuntimeError("raised"); }
void F_Unset(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
}
void F_Undefined(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetUndefined(&result); }
void F_OwnerProbe(RValue& result, CInstance*, CInstance*, int, RValue*) {
    s_probe.ownerSeen = CurrentArrayOwner;
    s_probe.runs = 0;
    for (VMContext* c = VMCurrentContext; c; c = c->parent) ++s_probe.runs;
    RValue_SetReal(&result, 0);
}
void F_NameProbe(RValue& result, CInstance*, CInstance*, int, RValue*) {
    s_probe.nameInCallback = CurrentBuiltinName;
    RValue_SetReal(&result, 0);
}
// Calls argument 0 (a function id) back from native code: a nested interpreter run.
void F_CallBack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ++s_probe.calls;
    CurrentArrayOwner = 5555;  // a builtin may move the stamp; the call instruction restores it
    RValue r = Value(VALUE_UNDEFINED);
    if (argc > 0) CallMethod(JS_AsObject(self), JS_AsObject(other), &r, 0, &args[0], nullptr);
    RValue_Free(&result);
    result = r;
}
// call_back_with(f, x): calls the function id f back from native code with x, as CallMethod's
// callers do (it copies the arguments it is handed).
void F_CallBackWith(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue r = Value(VALUE_UNDEFINED);
    RValue* passed[1] = {argc > 1 ? &args[1] : nullptr};
    if (argc > 1) CallMethod(JS_AsObject(self), JS_AsObject(other), &r, 1, &args[0], passed);
    RValue_Free(&result);
    result = r;
}
// The Array constructor as a function object, for "@@new@@".
void F_ArrayCtor(RValue& result, CInstance*, CInstance*, int, RValue*) {
    CScriptRef* fn = JS_CreateFunctionObject(JS_Array_Constructor, 1, true);
    fn->m_construct = reinterpret_cast<void*>(&JS_Array_Construct);
    RValue_SetObject(&result, fn);
}

}  // namespace

class RuntimeBuiltinsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CodeVariable_SetBuiltinLookup({ArgumentVariable, ArgumentVariableName});
        VMLocalsSlotCount = 8;
        VMLoopEnabled = true;
        s_probe = Probe{};
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        MakeScriptGlobals();
        g_RuntimeJSMode = true;
        m_self = new CInstance(0, 0, 100005, 3, false);
        m_other = new CInstance(0, 0, 100006, 3, false);
        InstanceRegistry_Add(m_self);
        InstanceRegistry_Add(m_other);
        RegisterBuiltin("throw_type", F_ThrowType, 0, 0);
        RegisterBuiltin("throw_reference", F_ThrowReference, 0, 0);
        RegisterBuiltin("raise_error", F_RaiseError, -1, 0);
        RegisterBuiltin("unset_value", F_Unset, 0, 0);
        RegisterBuiltin("undefined_value", F_Undefined, 0, 0);
        RegisterBuiltin("owner_probe", F_OwnerProbe, 0, 0);
        RegisterBuiltin("name_probe", F_NameProbe, 0, 0);
        RegisterBuiltin("call_back", F_CallBack, 1, 0);
        RegisterBuiltin("call_back_with", F_CallBackWith, 2, 0);
        RegisterBuiltin("array_ctor", F_ArrayCtor, 0, 0);
        VM_RegisterRuntimeBuiltins();
    }
    void TearDown() override {
        Script_Free();
        VM_SetUnhandledExceptionHandler(nullptr);
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        FreeScriptGlobals();
        ErrorSuppression = false;
        ProgramTest::TearDown();
    }

    // A call of a builtin by its table id (the runtime's names are not assembler identifiers).
    static std::string Call(const char* name, int argc) {
        int32_t id = -1;
        EXPECT_TRUE(FindFunctionByName(name, &id)) << name;
        char text[64];
        std::snprintf(text, sizeof text, ".word 0x%08X %d\n", 0xD9020000u | uint32_t(argc), id);
        return text;
    }
    // Word 1 (offset 4) is the catch block: it stores the exception in self.caught, ends the
    // catch and returns 42. `body` runs inside the try block and returns 1 when nothing throws.
    static std::string TryCatch(const std::string& body) {
        return "b start\n"
               "pop.v.v self.caught\n" + Call("@@finish_catch@@", 0) + "popz.v\npush.d 42\nconv.d.v\nret.v\n"
               "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\n" + Call("@@try_hook@@", 2) + "popz.v\n" +
               body + Call("@@try_unhook@@", 0) + "popz.v\npush.d 1\nconv.d.v\nret.v\n";
    }

    struct Script {
        std::string name;
        std::string code;
        uint16_t arguments = 0;
        bool constructor = false;  // the top bit of its code index
    };
    void Build(const std::vector<Script>& scripts) {
        ProgramSpec program;
        for (size_t i = 0; i < scripts.size(); ++i) {
            program.asmBlocks[scripts[i].name] = scripts[i].code;
            program.entries.push_back({scripts[i].name, scripts[i].name, 0, 4, scripts[i].arguments, 0});
            program.scripts.push_back({scripts[i].name, uint32_t(i) | (scripts[i].constructor ? 0x80000000u : 0u)});
        }
        Script_Free();
        Code_FreeTable();
        g_RuntimeJSMode = false;  // preparing would run every script's top-level code
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
        InitGlobalsAfterLoad();
    }
    // As in the game, the standard objects are made after the variable pass renumbered the names.
    void InitGlobalsAfterLoad() {
        JS_ResetGlobals();
        JS_InitGlobals();
        g_RuntimeJSMode = true;
    }
    // A program of the plain runtime in place of the fixture's, with the globals made after load.
    void LoadWithGlobals(const ProgramSpec& program) {
        Script_Free();
        Code_FreeTable();
        g_RuntimeJSMode = false;
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
        InitGlobalsAfterLoad();
    }
    RValue Perform(const char* name) {
        RValue result = Value(VALUE_UNDEFINED);
        const int32_t index = Script_Find(name);
        EXPECT_GE(index, 0) << name;
        Script_Perform(index, m_self, m_other, 0, &result, nullptr);
        return result;
    }
    RValue* Cell(KQObjectBase* obj, const char* name) { return obj->GetPropertyRef(VariableIdMake(name)); }
    // Build on a fresh global object (the build makes the standard objects on it): the
    // constructors an earlier run hung on the old one are gone with their scripts.
    void BuildWithFreshGlobal(const std::vector<Script>& scripts) {
        FreeScriptGlobals();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        Build(scripts);
    }
    std::string Caught(const char* member) { return MemberText(*Cell(m_self, "caught"), member); }
    // The handler-only loop for the runs that follow (the caller puts the saved hooks back).
    static void UseDebugLoop() {
        VM_SetDebuggerHooks(VMDebuggerHooks{});
        g_VMDebuggerHooks.exists = [] { return true; };
        g_VMDebuggerHooks.gameRunning = [] { return false; };
        VM_DebuggerHooksChanged();
    }
    // `cell` is the only holder of its text and no stack block is left taken; then lets go of it.
    static void ExpectOnlyHolder(RValue* cell) {
        ASSERT_EQ(RValue_Kind(cell), VALUE_STRING);
        EXPECT_EQ(cell->pRefString->m_refCount.load(), 1);
        EXPECT_EQ(VMStackPool_UsedCount(), 0u);
        RValue_Free(cell);
    }
    // Runs main twice, each catching (with `message`, the caught struct's message) and giving 42;
    // then self.s (given a text of its own before) must be its text's only holder.
    void CatchTwiceLeavingOnlyHolder(RValue* s, const char* message = nullptr) {
        for (int run = 0; run < 2; ++run) {
            RValue r = Perform("main");
            EXPECT_EQ(Text(r), "number:42");
            RValue_Free(&r);
            if (message) {
                EXPECT_EQ(Caught("message"), message);
            }
        }
        ExpectOnlyHolder(s);
    }
    int64_t SelfStamp() const { return int64_t(reinterpret_cast<intptr_t>(JS_AsObject(m_self))); }

    CInstance* m_self = nullptr;
    CInstance* m_other = nullptr;
};

TEST_F(RuntimeBuiltinsTest, TheTableIsRegisteredInOrderWithEveryHandler) {
    int count = 0;
    const JSRuntimeBuiltin* table = JS_RuntimeBuiltinTable(&count);
    int32_t first = -1;
    ASSERT_TRUE(FindFunctionByName(table[0].name, &first));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].name);
        int32_t id = -1;
        ASSERT_TRUE(FindFunctionByName(table[i].name, &id));
        EXPECT_EQ(id, first + i);
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argc = -2;
        GetBuiltinRecord(id, &record, &handler, &argc);
        EXPECT_NE(handler, nullptr);
        EXPECT_EQ(argc, table[i].argumentCount);
    }
    EXPECT_EQ(g_pJSToNumber, &JS_ToNumber);
}

TEST_F(RuntimeBuiltinsTest, ATypeErrorTwoFramesDownResumesAtTheCatchTarget) {
    Build({{"main", TryCatch(Call("throw_type", 0) + "popz.v\n")}});
    EXPECT_EQ(Text(Perform("main")), "number:42");
    EXPECT_EQ(Caught("name"), "TypeError");
    EXPECT_EQ(Caught("message"), "bad thing");
    Script_Free();

    Build({{"main", TryCatch("call.i outer 0\npopz.v\n")},
           {"outer", "call.i inner 0\nret.v\n"},
           {"inner", Call("throw_type", 0) + "ret.v\n"}});
    EXPECT_EQ(Text(Perform("main")), "number:42");
    EXPECT_EQ(Caught("name"), "TypeError");
    // The call stack at the throw: innermost first.
    const std::string stack = Caught("callstack");
    const size_t inner = stack.find("inner"), outer = stack.find("outer"), main = stack.find("main");
    ASSERT_NE(inner, std::string::npos) << stack;
    ASSERT_NE(outer, std::string::npos) << stack;
    ASSERT_NE(main, std::string::npos) << stack;
    EXPECT_LT(inner, outer);
    EXPECT_LT(outer, main);
    EXPECT_FALSE(VMHasEnclosingTry());
    EXPECT_EQ(VMCurrentContext, nullptr);
}

TEST_F(RuntimeBuiltinsTest, AnExceptionNobodyCatchesIsReported) {
    struct Case {
        const char* thrower;
        const char* text;
    };
    const Case cases[] = {
        {"throw_type", "Unable to find a handler for exception TypeError: bad thing\n"},
        {"throw_reference", "Unable to find a handler for exception ReferenceError: no such thing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrower);
        Build({{"main", "call.i inner 0\nret.v\n"}, {"inner", Call(c.thrower, 0) + "ret.v\n"}});
        const std::string raised = RaisedMessage([&] { Perform("main"); });
        EXPECT_EQ(raised.rfind(c.text, 0), 0u) << raised;
        EXPECT_NE(raised.find("inner"), std::string::npos) << raised;  // the error's call stack
        EXPECT_FALSE(g_VMUnwindState.pending);
        EXPECT_EQ(VMCurrentContext, nullptr);
    }
    // Through a finally block (inner's try has only a finally, at word 1): the finally runs and
    // the exception goes on outward with its own value.
    Build({{"main", "call.i inner 0\nret.v\n"},
           {"inner", "b start\npopz.v\n" + Call("@@try_unhook@@", 0) + "popz.v\n" + Call("@@finish_finally@@", 0) +
                         "popz.v\npush.d 5\nconv.d.v\nret.v\n"
                         "start:\npush.i 4\nconv.i.v\npush.i -1\nconv.i.v\n" + Call("@@try_hook@@", 2) +
                         "popz.v\n" + Call("throw_type", 0) + "ret.v\n"}});
    const std::string passed = RaisedMessage([&] { Perform("main"); });
    EXPECT_EQ(passed.rfind("Unable to find a handler for exception TypeError: bad thing\n", 0), 0u) << passed;
    EXPECT_EQ(VMCurrentContext, nullptr);
    // A thrown number has no call stack of its own.
    RValue seven = Real(7);
    EXPECT_EQ(RaisedMessage([&] { JS_Throw(&seven); }), "Unable to find a handler for exception 7\nNO CALLSTACK\n");
    // A value with no text of its own (no toString anywhere) is still reported, with the
    // machine's text: the frames are gone, so the interrupted code must not run on.
    RValue bare = Value(VALUE_UNDEFINED);
    RValue_SetObject(&bare, NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
    bare.pObj->SetPrototype(nullptr);
    const std::string raised = RaisedMessage([&] { JS_Throw(&bare); });
    EXPECT_EQ(raised.rfind("Unable to find a handler for exception ", 0), 0u) << raised;
    EXPECT_EQ(raised.substr(raised.size() - 14), "\nNO CALLSTACK\n") << raised;
}

TEST_F(RuntimeBuiltinsTest, TryCatchAcrossABuiltinThatRunsScriptCode) {
    // main's try block calls call_back, which runs "thrower" (or "quiet") in a nested run.
    const std::string probes = Call("owner_probe", 0) + "popz.v\n";
    for (bool throws : {true, false}) {
        SCOPED_TRACE(throws ? "exception path" : "normal path");
        Build({{"main",
                "b start\n"
                "pop.v.v self.caught\n" + Call("@@finish_catch@@", 0) + "popz.v\n" + probes +
                    "push.d 42\nconv.d.v\nret.v\n"
                    "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\n" + Call("@@try_hook@@", 2) + "popz.v\n" +
                    "push.i " + std::to_string(100000 + (throws ? 1 : 2)) + "\nconv.i.v\n" + Call("call_back", 1) +
                    "pop.v.v self.back\n" + Call("@@try_unhook@@", 0) + "popz.v\n" + probes +
                    "push.d 1\nconv.d.v\nret.v\n"},
               {"thrower", "push.i -9\nbreak.e setowner\n" + Call("name_probe", 0) + "popz.v\n" +
                               Call("throw_type", 0) + "ret.v\n"},
               {"quiet", "push.i -9\nbreak.e setowner\n" + Call("name_probe", 0) + "popz.v\npush.d 7\nconv.d.v\nret.v\n"}});
        CurrentArrayOwner = 77;
        CurrentBuiltinName = "";
        EXPECT_EQ(Text(Perform("main")), throws ? "number:42" : "number:1");
        EXPECT_EQ(s_probe.calls, 1);
        EXPECT_STREQ(s_probe.nameInCallback, "name_probe");
        // Back in main the stamp is main's own again, and after the run the caller's.
        EXPECT_EQ(s_probe.ownerSeen, SelfStamp());
        EXPECT_EQ(CurrentArrayOwner, 77);
        EXPECT_STREQ(CurrentBuiltinName, "");
        if (throws)
            EXPECT_EQ(Caught("name"), "TypeError");
        else
            EXPECT_EQ(Text(*Cell(m_self, "back")), "number:7");
        EXPECT_FALSE(g_VMUnwindState.pending);
        EXPECT_EQ(VMCurrentContext, nullptr);
        s_probe = Probe{};
    }
}

TEST_F(RuntimeBuiltinsTest, TypeofInstanceofAndArrayConstructionFromBytecode) {
    struct Case {
        const char* what;
        std::string code;
        const char* result;     // the script's result
        const char* errorName;  // "" when nothing is caught
        const char* message;
    };
    const std::string newArray = Call("array_ctor", 0) + Call("@@new@@", 2);
    const Case cases[] = {
        {"typeof int64", "push.l 5\nconv.l.v\n" + Call("@@typeof@@", 1) + "ret.v\n", "string:number", "", ""},
        {"typeof bool", "push.b 1\nconv.b.v\n" + Call("@@typeof@@", 1) + "ret.v\n", "string:boolean", "", ""},
        {"instanceof with an unset lhs",
         TryCatch(Call("unset_value", 0) + Call("array_ctor", 0) + Call("@@instanceof@@", 2) + "popz.v\n"), "number:42",
         "ReferenceError", "lhs of instanceof does not exist"},
        {"new Array(5.5)", TryCatch("push.d 5.5\nconv.d.v\n" + newArray + "popz.v\n"), "number:42", "RangeError",
         "NoMessage"},
        {"new Array(-1)", TryCatch("push.d -1\nconv.d.v\n" + newArray + "popz.v\n"), "number:42", "RangeError",
         "NoMessage"},
        {"new Array(5)", "push.d 5\nconv.d.v\n" + newArray + Call("@@typeof@@", 1) + "ret.v\n", "string:object", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build({{"main", c.code}});
        RValue r = Perform("main");
        EXPECT_EQ(Text(r), c.result);
        RValue_Free(&r);
        if (*c.errorName) {
            EXPECT_EQ(Caught("name"), c.errorName);
            EXPECT_EQ(Caught("message"), c.message);
        }
    }
}

TEST_F(RuntimeBuiltinsTest, ForInOverUndefinedRunsZeroTimes) {
    Build({{"main",
            "push.d 0\nconv.d.v\npop.v.v self.count\n" + Call("undefined_value", 0) + Call("@@ForInIterator@@", 1) +
                "loop:\ndup.v 0\n" + Call("@@ForInIteratorGetNext@@", 1) +
                "break.e -10\nbt done\n"
                "popz.v\npush.v self.count\npushi.e 1\nadd.i.v\npop.v.v self.count\nb loop\n"
                "done:\npopz.v\n" + Call("@@ForInIteratorDelete@@", 1) + "popz.v\npush.v self.count\nret.v\n"}});
    EXPECT_EQ(Text(Perform("main")), "number:0");
}

TEST_F(RuntimeBuiltinsTest, NewTXLObjectCopyStaticGlobalScopeAndGetInstance) {
    // "Point" is a constructor (top bit of its code index): it sets self.x from argument 0.
    ProgramSpec program;
    program.asmBlocks["main"] = "push.d 3\nconv.d.v\npush.i 100001\nconv.i.v\n" + Call("@@NewTXLObject@@", 2) + "ret.v\n";
    program.asmBlocks["ctor"] = "push.v argument.argument0\npop.v.v self.x\nexit.i\n";
    program.entries.push_back({"main", "main", 0, 4, 0, 0});
    program.entries.push_back({"ctor", "ctor", 0, 4, 1, 0});
    program.scripts.push_back({"main", 0});
    program.scripts.push_back({"txl_Script_Point", 0x80000001u});
    LoadWithGlobals(program);

    RValue made = Perform("main");
    ASSERT_EQ(RValue_Kind(&made), VALUE_OBJECT);
    EXPECT_EQ(Text(*Cell(made.pObj, "x")), "number:3");
    EXPECT_STREQ(made.pObj->ClassName(), "txl_Script_Point");
    // The constructor now hangs from the global object under the script's own name.
    RValue* member = Cell(g_JSGlobalObject, "Point");
    ASSERT_TRUE(RValue_IsFunctionObject(member));
    EXPECT_EQ(made.pObj->m_prototype, static_cast<CScriptRef*>(member->pObj)->m_staticPrototype);
    KQObjectBase* firstCtor = member->pObj;
    Perform("main");
    EXPECT_EQ(Cell(g_JSGlobalObject, "Point")->pObj, firstCtor);  // found there the second time

    // Static members are copied into self's prototype once.
    KQObjectBase* statics = made.pObj->m_prototype;
    ASSERT_NE(statics, nullptr);
    RValue_SetReal(Cell(statics, "count"), 9);
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    obj->SetPrototype(proto);
    RValue id = Real(100001);
    RValue ignored = Value(VALUE_UNDEFINED);
    F_CopyStatic(ignored, JS_AsInstance(obj), nullptr, 1, &id);
    EXPECT_EQ(Text(*Cell(proto, "count")), "number:9");
    RValue_SetReal(Cell(proto, "count"), 1);
    RValue_SetReal(proto->GetPropertyRef(kStaticInitMarkerId), 1);  // marked: nothing is copied
    F_CopyStatic(ignored, JS_AsInstance(obj), nullptr, 1, &id);
    EXPECT_EQ(Text(*Cell(proto, "count")), "number:1");

    RValue scope = Value(VALUE_UNDEFINED);
    F_GlobalScope(scope, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(scope.pObj, m_global);
    RValue first = Value(VALUE_UNDEFINED);
    RValue target = Real(-1);  // self
    F_GetInstance(first, m_self, m_other, 1, &target);
    EXPECT_EQ(first.pObj, JS_AsObject(m_self));
}

TEST_F(RuntimeBuiltinsTest, NewFindsEachConstructorByItsOwnNameOnEveryCall) {
    // main: self.p = new <script 1>(1); return new <script 2>(2). Each constructor stores its
    // argument under its own member; both runs find each by its own name.
    ProgramSpec program;
    program.asmBlocks["main"] = "push.d 1\nconv.d.v\npush.i 100001\nconv.i.v\n" + Call("@@NewTXLObject@@", 2) +
                                "pop.v.v self.p\npush.d 2\nconv.d.v\npush.i 100002\nconv.i.v\n" +
                                Call("@@NewTXLObject@@", 2) + "ret.v\n";
    program.asmBlocks["ctorA"] = "push.v argument.argument0\npop.v.v self.a\nexit.i\n";
    program.asmBlocks["ctorB"] = "push.v argument.argument0\npop.v.v self.b\nexit.i\n";
    program.entries.push_back({"main", "main", 0, 4, 0, 0});
    program.entries.push_back({"ctorA", "ctorA", 0, 4, 1, 0});
    program.entries.push_back({"ctorB", "ctorB", 0, 4, 1, 0});
    program.scripts.push_back({"main", 0});
    program.scripts.push_back({"txl_Script_Point", 0x80000001u});
    program.scripts.push_back({"txl_Script_Line", 0x80000002u});
    LoadWithGlobals(program);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        RValue second = Perform("main");
        ASSERT_EQ(RValue_Kind(&second), VALUE_OBJECT);
        EXPECT_STREQ(second.pObj->ClassName(), "txl_Script_Line");
        EXPECT_EQ(Text(*Cell(second.pObj, "b")), "number:2");
        RValue* first = Cell(JS_AsObject(m_self), "p");
        ASSERT_EQ(RValue_Kind(first), VALUE_OBJECT);
        EXPECT_STREQ(first->pObj->ClassName(), "txl_Script_Point");
        EXPECT_EQ(Text(*Cell(first->pObj, "a")), "number:1");
    }
}

TEST_F(RuntimeBuiltinsTest, ExceptionUnhandledHandlerReturnsThePreviousOne) {
    Build({{"main", "exit.i\n"}});
    RValue result = Value(VALUE_UNSET);
    RValue script = Real(100000);
    F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &script);
    EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);  // none before
    const RValue* installed = VM_GetUnhandledExceptionHandler();
    ASSERT_TRUE(RValue_IsFunctionObject(installed));
    KQObjectBase* method = installed->pObj;
    EXPECT_TRUE(GCContainer_Contains(method));
    RValue none = Value(VALUE_UNDEFINED);
    F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &none);
    EXPECT_EQ(result.pObj, method);
    EXPECT_FALSE(GCContainer_Contains(method));
    RValue bad = Real(99999);
    EXPECT_EQ(RaisedMessage([&] { F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &bad); }),
              "attempting to call invalid function with script index 99999");
    RValue text = Str("x");
    EXPECT_EQ(RaisedMessage([&] { F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &text); }),
              "argument needs to be callable");
    RValue_Free(&text);
}

TEST_F(RuntimeBuiltinsTest, ConstructionsInTheFastLoopGiveWhatTheBuiltinsRunGives) {
    // The fast loop enters a script constructor as a frame on the caller's run wherever the
    // builtin's run of it could not be told from one; the debug loop (a debugger that exists, its
    // game not running) leaves every `new` to the builtin. Script i is function 100000 + i.
    RegisterBuiltin("debug_get_callstack", F_DebugGetCallstack, -1, 0);
    const std::string new1 = Call("@@NewTXLObject@@", 1), new2 = Call("@@NewTXLObject@@", 2),
                      new3 = Call("@@NewTXLObject@@", 3), new4 = Call("@@NewTXLObject@@", 4);
    const std::string point = "push.i 100001\nconv.i.v\n";  // the constructor of script 1
    const Script pointScript{"txl_Script_Point", "push.v argument.argument0\npop.v.v self.x\n", 1, true};
    struct Case {
        std::vector<Script> scripts;  // main first
        const char* expected;
    };
    const std::vector<Case> cases = {
        // the struct, its class and prototype; exit, a returned value and the end of the code
        {{{"main", "push.d 3\nconv.d.v\n" + point + new2 + "ret.v\n"},
          {"txl_Script_Point", "push.v argument.argument0\npop.v.v self.x\nexit.i\n", 1, true}},
         "struct:{ x : 3 }|txl_Script_Point|txl_Script_Point"},
        {{{"main", "push.d 3\nconv.d.v\n" + point + new2 + "ret.v\n"},
          {"txl_Script_Point", "push.v argument.argument0\npop.v.v self.x\npush.s \"no\"\nconv.s.v\nret.v\n", 1, true}},
         "struct:{ x : 3 }|txl_Script_Point|txl_Script_Point"},
        {{{"main", "push.d 3\nconv.d.v\n" + point + new2 + "ret.v\n"}, pointScript},
         "struct:{ x : 3 }|txl_Script_Point|txl_Script_Point"},
        // fewer arguments than declared (padded), none at all, and an array argument (the builtin)
        {{{"main", "push.d 3\nconv.d.v\n" + point + new2 + "ret.v\n"},
          {"txl_Script_Point", "push.v argument.argument0\npop.v.v self.x\npush.v argument.argument1\npop.v.v self.y\n", 2,
           true}},
         "struct:{ x : 3, y : undefined }|txl_Script_Point|txl_Script_Point"},
        {{{"main", point + new1 + "ret.v\n"}, {"txl_Script_Point", "pushi.e 1\npop.v.i self.k\n", 0, true}},
         "struct:{ k : 1 }|txl_Script_Point|txl_Script_Point"},
        {{{"main", "push.d 4\nconv.d.v\n" + Call("@@NewTXLArray@@", 1) + point + new2 + "ret.v\n"}, pointScript},
         "struct:{ x : [ 4 ] }|txl_Script_Point|txl_Script_Point"},
        // locals of its own; a construction inside a construction; a parent constructor called as
        // a script (its prototype while it runs, the child's again afterwards)
        {{{"main", "push.d 3\nconv.d.v\n" + point + new2 + "ret.v\n"},
          {"txl_Script_Point", "push.v argument.argument0\npop.v.v local.t\npushl.v t\npushl.v t\nadd.v.v\npop.v.v self.x\n",
           1, true}},
         "struct:{ x : 6 }|txl_Script_Point|txl_Script_Point"},
        {{{"main", "push.d 5\nconv.d.v\npush.i 100002\nconv.i.v\n" + new2 + "ret.v\n"}, pointScript,
          {"txl_Script_Line", "push.v argument.argument0\n" + point + new2 + "pop.v.v self.a\n", 1, true}},
         "struct:{ a : { x : 5 } }|txl_Script_Line|txl_Script_Line"},
        {{{"main", "push.d 5\nconv.d.v\npush.i 100002\nconv.i.v\n" + new2 + "ret.v\n"},
          {"txl_Script_Point", "push.v argument.argument0\npop.v.v self.x\ncall.i debug_get_callstack 0\npop.v.v self.s\n", 1,
           true},
          {"txl_Script_Child", "push.v argument.argument0\ncall.i txl_Script_Point 1\npopz.v\npushi.e 7\npop.v.i self.c\n", 1,
           true}},
         "struct:{ c : 7, x : 5, s : [ \"txl_Script_Point\",\"txl_Script_Child\",\"main\",0 ] }|txl_Script_Child|txl_Script_Child"},
        // a list of nodes made in a loop, each holding the one before
        {{{"main", "pushi.e 0\npop.v.i local.i\npushi.e 0\npop.v.i local.l\ntop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n"
                   "pushl.v l\npushl.v i\npush.i 100001\nconv.i.v\n" + new3 +
                   "pop.v.v local.l\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushl.v l\nret.v\n"},
          {"txl_Script_Point", "push.v argument.argument0\npop.v.v self.v\npush.v argument.argument1\npop.v.v self.next\n", 2,
           true}},
         "struct:{ v : 2, next : { v : 1, next : { v : 0, next : 0 } } }|txl_Script_Point|txl_Script_Point"},
        // stores of arguments and constants made with the struct (no frame for a constructor that
        // is nothing else): eleven members in a map grown twice, their order the map's; an
        // argument stored twice, a text, a struct, a number past 16 bits
        {{{"main", "push.s \"t\"\nconv.s.v\npush.d 2.5\nconv.d.v\n" + point + new1 + point + new4 + "ret.v\n"},
          {"txl_Script_Point",
           "push.v argument.argument2\npop.v.v self.k1\npush.v argument.argument0\npop.v.v self.b\npushi.e 7\n"
           "pop.v.i self.c\npush.v argument.argument1\npop.v.v self.d\npush.v argument.argument0\npop.v.v self.e\n"
           "push.v argument.argument2\npop.v.v self.f\npushi.e -3\npop.v.i self.g\npush.v argument.argument1\n"
           "pop.v.v self.h\npush.i 100000\npop.v.i self.i\npush.v argument.argument1\npop.v.v self.j\npushi.e 0\n"
           "pop.v.i self.a\nexit.i\n",
           3, true}},
         "struct:{ k1 : \"t\", c : 7, e : { k1 : undefined, c : 7, e : undefined, g : -3, i : 100000, a : 0, b : undefined, "
         "d : undefined, f : undefined, h : undefined, j : undefined }, g : -3, i : 100000, a : 0, b : \"Warning: recursive "
         "struct found\", d : 2.50, f : \"t\", h : 2.50, j : 2.50 }|txl_Script_Point|txl_Script_Point"},
        // the stores made with the struct, the rest run by the frame, which reads them; a member
        // stored twice (the second store the frame's)
        {{{"main", "push.d 4\nconv.d.v\npush.d 3\nconv.d.v\n" + point + new3 + "ret.v\n"},
          {"txl_Script_Point",
           "push.v argument.argument0\npop.v.v self.x\npush.v argument.argument1\npop.v.v self.y\npush.v self.x\n"
           "push.v self.y\nadd.v.v\npop.v.v self.z\npush.v argument.argument0\npop.v.v self.w\n",
           2, true}},
         "struct:{ x : 3, y : 4, z : 7, w : 3 }|txl_Script_Point|txl_Script_Point"},
        {{{"main", "push.d 4\nconv.d.v\npush.d 3\nconv.d.v\n" + point + new3 + "ret.v\n"},
          {"txl_Script_Point", "push.v argument.argument0\npop.v.v self.x\npush.v argument.argument1\npop.v.v self.x\n", 2,
           true}},
         "struct:{ x : 4 }|txl_Script_Point|txl_Script_Point"},
        // a static member on the prototype from the first construction on; more arguments than
        // declared
        {{{"main", "push.s \"u\"\nconv.s.v\npush.d 3\nconv.d.v\n" + point + new3 + "ret.v\n"},
          {"txl_Script_Point",
           "push.v argument.argument0\npop.v.v self.x\npushi.e 5\npop.v.i static.count\npush.i 100001\nconv.i.v\n" +
               Call("@@CopyStatic@@", 1) + "popz.v\n",
           1, true}},
         "struct:{ x : 3 }|txl_Script_Point|txl_Script_Point"},
        // an error inside the constructor and inside a script it calls: the text and the call stack
        {{{"main", "push.d 3\nconv.d.v\n" + point + new2 + "ret.v\n"},
          {"txl_Script_Point", "push.v self.missing\npop.v.v self.x\n", 1, true}},
         "error:Unable to find a handler for exception ReferenceError: Attempting to set variable x to an invalid "
         "value\ntxl_Script_Point:-1\nmain:-1\n\n|[ \"txl_Script_Point (line 0)\",\"main (line 0)\" ]"},
        {{{"main", "push.d 3\nconv.d.v\n" + point + new2 + "ret.v\n"},
          {"txl_Script_Point", "call.i helper 0\npop.v.v self.x\n", 1, true},
          {"helper", Call("throw_type", 0) + "ret.v\n"}},
         "error:Unable to find a handler for exception TypeError: bad thing\nhelper:-1\ntxl_Script_Point:-1\nmain:-1\n\n|[ "
         "\"txl_Script_Point (line 0)\",\"main (line 0)\" ]"},
        // a throw inside the constructor caught around the `new`
        {{{"main", TryCatch("push.d 3\nconv.d.v\n" + point + new2 + "popz.v\n")},
          {"txl_Script_Point", Call("throw_type", 0) + "popz.v\n", 1, true}},
         "number:42|||caught bad thing"},
        // the array owner set before the `new` is the caller's again after it
        {{{"main", "push.i 77\nbreak.e -5\npush.d 3\nconv.d.v\n" + point + new2 + "popz.v\ncall.i owner_probe 0\nret.v\n"},
          pointScript},
         "number:0|||owner 77"},
    };
    const VMDebuggerHooks saved = g_VMDebuggerHooks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts[0].code);
        std::string outcomes[2];
        for (bool debug : {false, true}) {
            BuildWithFreshGlobal(c.scripts);
            VM_SetDebuggerHooks(saved);
            if (debug) UseDebugLoop();
            std::string& out = outcomes[debug];
            try {
                // The first `new` of a script hangs its constructor on the global object, where
                // the second finds it: the second run is the one compared.
                RValue first = Perform("main");
                RValue_Free(&first);
                s_probe = Probe{};
                RValue made = Perform("main");
                out = Text(made);
                KQObjectBase* obj = RValue_Kind(&made) == VALUE_OBJECT ? made.pObj : nullptr;
                out +=
                    std::string("|") + (obj && obj->ClassName() ? obj->ClassName() : "") + "|" +
                    (obj && obj->m_prototype && obj->m_prototype->ClassName() ? obj->m_prototype->ClassName()
                                                                              : "");
                RValue_Free(&made);
            } catch (const KQTXLException& e) {
                out = "error:" + MemberText(e.m_value, "message") + "|" + MemberText(e.m_value, "stacktrace");
            }
            if (out.rfind("error:", 0) != 0) {
                if (const int64_t owner = s_probe.ownerSeen; owner != -1)
                    out += "|owner " + (owner == SelfStamp() ? std::string("self") : std::to_string(owner));
                if (RValue_Kind(Cell(JS_AsObject(m_self), "caught")) == VALUE_OBJECT) out += "|caught " + Caught("message");
            }
            EXPECT_EQ(VMCurrentContext, nullptr);
            EXPECT_EQ(VMStackPool_UsedCount(), 0u);
            Script_Free();
            VM_SetDebuggerHooks(saved);
        }
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(outcomes[0], c.expected);
    }

    // The constructor found on the global object runs on the caller's run in the fast loop and on
    // the register form (a construction's frame), in a run of its own under the builtin in the debug
    // loop.
    const bool registerForm = VMRegisterFormEnabled;
    for (int way : {0, 1, 2}) {
        const bool debug = way == 1;
        VMRegisterFormEnabled = way == 2;
        BuildWithFreshGlobal({{"main", point + new1 + "ret.v\n"},
                              {"txl_Script_Point", "call.i owner_probe 0\npopz.v\n", 0, true}});
        if (debug) UseDebugLoop();
        for (int run = 0; run < 2; ++run) {
            s_probe = Probe{};
            RValue made = Perform("main");
            RValue_Free(&made);
            EXPECT_EQ(s_probe.runs, run == 1 && !debug ? 1 : 2) << run << " way " << way;
        }
        Script_Free();
        VM_SetDebuggerHooks(saved);
    }
    VMRegisterFormEnabled = registerForm;
}

// A "Property" object put on a constructor's prototype under a member's name after constructions
// that found none there takes the next construction's write of that member through its setter.
int g_setterCalls = 0;
bool CountingSetter(void*, int32_t, const RValue*) {
    ++g_setterCalls;
    return true;
}

TEST_F(RuntimeBuiltinsTest, APropertyObjectPutOnThePrototypeTakesTheNextConstructionsWrite) {
    const std::string point = "push.i 100001\nconv.i.v\n";  // the constructor of script 1
    BuildWithFreshGlobal({{"main", "push.d 3\nconv.d.v\n" + point + Call("@@NewTXLObject@@", 2) + "ret.v\n"},
                          {"txl_Script_Point", "push.v argument.argument0\npop.v.v self.x\n", 1, true}});
    RValue made[3];
    for (RValue& v : made) v = Value(VALUE_UNDEFINED);
    made[0] = Perform("main");  // hangs the constructor on the global object
    made[1] = Perform("main");  // made with its member at once
    EXPECT_EQ(Text(made[1]), "struct:{ x : 3 }");
    ASSERT_EQ(RValue_Kind(&made[1]), uint32_t(VALUE_OBJECT));
    KQObjectBase* proto = made[1].pObj->m_prototype;
    ASSERT_NE(proto, nullptr);
    g_setterCalls = 0;
    proto->AddObject("x", NewPropertyObject(nullptr, nullptr, CountingSetter), 0);
    made[2] = Perform("main");
    EXPECT_EQ(g_setterCalls, 1);
    ASSERT_EQ(RValue_Kind(&made[2]), uint32_t(VALUE_OBJECT));
    const PropertyMap* own = made[2].pObj->m_propertyMap;
    EXPECT_TRUE(!own || !own->FindValue(VariableIdMake("x")));  // no member of its own
    for (RValue& v : made) RValue_Free(&v);
    Script_Free();
}

TEST_F(RuntimeBuiltinsTest, TheArgumentsOfACallAnExceptionLeavesAreReleased) {
    // A text held once by self.s is passed to a `new` whose constructor throws, and to a builtin
    // that throws (called by id and as a function value), inside a try block: after the catch
    // self.s is again its only holder, in the fast loop (the construction runs as a frame) and in
    // the debug loop (the builtin runs it).
    const std::string point = "push.i 100001\nconv.i.v\n";  // the constructor of script 1
    int32_t throwType = -1;
    ASSERT_TRUE(FindFunctionByName("throw_type", &throwType));
    const std::vector<std::string> bodies = {
        "push.v self.s\n" + point + Call("@@NewTXLObject@@", 2) + "popz.v\n",
        "push.v self.s\npush.v self.s\n" + point + Call("@@NewTXLObject@@", 3) + "popz.v\n",
        "push.v self.s\npush.v self.s\n" + Call("throw_type", 2) + "popz.v\n",
        // the builtin as a function value (its id as a number, self undefined)
        "push.v self.s\npush.v self.s\npushi.e -1\nconv.i.v\npush.i " + std::to_string(throwType) +
            "\nconv.i.v\ncallv.v 2\npopz.v\n",
    };
    const VMDebuggerHooks saved = g_VMDebuggerHooks;
    for (const std::string& body : bodies) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(body + (debug ? " debug loop" : " fast loop"));
            BuildWithFreshGlobal({{"main", TryCatch(body)},
                                  {"txl_Script_Point", Call("throw_type", 0) + "popz.v\n", 2, true}});
            VM_SetDebuggerHooks(saved);
            if (debug) UseDebugLoop();
            RValue* s = Cell(JS_AsObject(m_self), "s");
            RValue_SetString(s, "a text of its own");
            CatchTwiceLeavingOnlyHolder(s, "bad thing");
            Script_Free();
            VM_SetDebuggerHooks(saved);
        }
    }
}

TEST_F(RuntimeBuiltinsTest, AThrowNobodyCatchesReleasesItsArgumentOnce) {
    // The thrown text, held by self.s, is the throw's argument in its 16-byte place or 4 bytes off
    // it below an int32 (as a repeat's count leaves it: the builtin is handed an aligned copy),
    // in both loops. The error that ends the run releases the argument once: self.s and the
    // unwind state, which keeps the last value thrown until the next throw, hold the text after.
    const std::string bodies[] = {
        "push.v self.s\n" + Call("@@throw@@", 1) + "popz.v\nret.v\n",
        "pushi.e 3\npush.v self.s\n" + Call("@@throw@@", 1) + "popz.v\npopz.i\nret.v\n",
    };
    const VMDebuggerHooks saved = g_VMDebuggerHooks;
    for (const std::string& body : bodies) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(body + (debug ? " debug loop" : " fast loop"));
            Build({{"main", body}});
            if (debug) UseDebugLoop();
            RValue* s = Cell(JS_AsObject(m_self), "s");
            RValue_SetString(s, "thrown");
            const std::string raised = RaisedMessage([&] { Perform("main"); });
            EXPECT_EQ(raised.rfind("Unable to find a handler for exception thrown\n", 0), 0u) << raised;
            ASSERT_EQ(RValue_Kind(&g_VMUnwindState.exception), VALUE_STRING);
            ASSERT_EQ(g_VMUnwindState.exception.pRefString, s->pRefString);
            EXPECT_EQ(s->pRefString->m_refCount.load(), 2);
            RValue_FreeAndUndefine(&g_VMUnwindState.exception);
            ExpectOnlyHolder(s);
            VM_SetDebuggerHooks(saved);
        }
    }
}

TEST_F(RuntimeBuiltinsTest, WhatTheStackHeldBetweenTheThrowAndTheCatchIsReleased) {
    // A text held once by self.s is left on the stack (below an int32 and a double, which put the
    // values off their 16-byte places) at every level between the throw and the catch: in main's
    // try block, in a called script, in a with-block, in a run nested under a builtin, on a deep
    // stack. After the catch self.s is again its only holder, in both loops.
    const std::string keep = "push.v self.s\npushi.e 3\npush.d 2.5\npush.v self.s\n";
    const std::string drop = "popz.v\npopz.d\npopz.i\npopz.v\n";
    const std::string thrower = "push.i 100001\nconv.i.v\n";  // script 1 as a function id
    std::string deepKeep, deepDrop;  // more slots than a level's layout usually has
    for (int i = 0; i < 80; ++i) {
        deepKeep += "push.v self.s\n";
        deepDrop += "popz.v\n";
    }
    const std::vector<std::string> throws = {
        Call("throw_type", 0) + "popz.v\n",                             // a builtin throwing
        "push.v self.s\n" + Call("raise_error", 1) + "popz.v\n",         // a builtin raising an error
        "pushi.e 1\nbreak.e -11\n",                                      // an instruction raising
        "call.i inner 0\npopz.v\n",                                      // in a called script
        thrower + Call("call_back", 1) + "popz.v\n",                     // in a run under a builtin
        "pushi.e -1\npushenv end\nbody:\n" + keep + Call("throw_type", 0) + "popz.v\n" + drop +
            "end:\npopenv body\n",                                      // inside a with-block
        deepKeep + Call("throw_type", 0) + "popz.v\n" + deepDrop,      // on a deep stack
    };
    const VMDebuggerHooks saved = g_VMDebuggerHooks;
    for (const std::string& at : throws) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(at + (debug ? " debug loop" : " fast loop"));
            BuildWithFreshGlobal({{"main", TryCatch(keep + at + drop)},
                                  {"inner", keep + Call("throw_type", 0) + "popz.v\n" + drop + "push.d 0\nconv.d.v\nret.v\n"}});
            if (debug) UseDebugLoop();
            RValue* s = Cell(JS_AsObject(m_self), "s");
            RValue_SetString(s, "a text of its own");
            CatchTwiceLeavingOnlyHolder(s);
            Script_Free();
            VM_SetDebuggerHooks(saved);
        }
    }
}

TEST_F(RuntimeBuiltinsTest, ACallBackFromNativeCodeHandsItsArgumentsBackHoweverItEnds) {
    // main passes self.s through a builtin to script 1, which stores self.t into that argument
    // and then returns, throws (caught in main) or raises an error (caught in main): afterwards
    // self.s and self.t are again each text's only holders (the argument's copy let go of once,
    // the value stored into it once).
    const std::string store = "push.v self.t\npop.v.v argument.argument0\n";
    const std::string endings[] = {
        "push.d 0\nconv.d.v\nret.v\n",
        Call("throw_type", 0) + "popz.v\n",
        "push.v self.s\n" + Call("raise_error", 1) + "popz.v\n",
    };
    const std::string body = "push.v self.s\npush.i 100001\nconv.i.v\n" + Call("call_back_with", 2) + "popz.v\n";
    const VMDebuggerHooks saved = g_VMDebuggerHooks;
    for (const std::string& ending : endings) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(ending + (debug ? " debug loop" : " fast loop"));
            BuildWithFreshGlobal({{"main", TryCatch(body)}, {"inner", store + ending, 1}});
            if (debug) UseDebugLoop();
            RValue* s = Cell(JS_AsObject(m_self), "s");
            RValue* t = Cell(JS_AsObject(m_self), "t");
            RValue_SetString(s, "the argument");
            RValue_SetString(t, "stored into it");
            for (int run = 0; run < 2; ++run) {
                RValue r = Perform("main");
                RValue_Free(&r);
            }
            ExpectOnlyHolder(s);
            ExpectOnlyHolder(t);
            Script_Free();
            VM_SetDebuggerHooks(saved);
        }
    }
}

TEST_F(RuntimeBuiltinsTest, ACatchAboveAScriptCallingABuiltinBackKeepsItsArguments) {
    // main calls mid(self.s); mid's try block calls inner(5), and inner a builtin that runs
    // thrower, which throws: mid's catch answers its own argument, which is still self.s (one
    // script frame lay between the catch and the builtin; its arguments and the builtin's
    // operands are let go of once, mid's are not).
    const std::string thrower = "push.i 100003\nconv.i.v\n";  // script 3 as a function id
    const std::string mid = "b start\npop.v.v self.caught\n" + Call("@@finish_catch@@", 0) +
                            "popz.v\npush.v argument.argument0\nret.v\n"
                            "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\n" + Call("@@try_hook@@", 2) +
                            "popz.v\npush.v self.s\npush.d 5\nconv.d.v\ncall.i inner 1\npopz.v\npopz.v\n" +
                            Call("@@try_unhook@@", 0) + "popz.v\npush.d 1\nconv.d.v\nret.v\n";
    const std::string viaBuiltin[] = {
        thrower + Call("call_back", 1) + "popz.v\n",
        "push.v self.s\n" + thrower + Call("call_back_with", 2) + "popz.v\n",
    };
    const VMDebuggerHooks saved = g_VMDebuggerHooks;
    for (const std::string& via : viaBuiltin) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(via + (debug ? " debug loop" : " fast loop"));
            BuildWithFreshGlobal({{"main", "push.v self.s\ncall.i mid 1\npop.v.v self.r\npush.d 0\nconv.d.v\nret.v\n"},
                                  {"mid", mid, 1},
                                  {"inner", "push.v self.s\n" + via + "popz.v\npush.d 0\nconv.d.v\nret.v\n", 1},
                                  {"thrower", Call("throw_type", 0) + "popz.v\npush.d 0\nconv.d.v\nret.v\n"}});
            if (debug) {
                VM_SetDebuggerHooks(VMDebuggerHooks{});
                g_VMDebuggerHooks.exists = [] { return true; };
                g_VMDebuggerHooks.gameRunning = [] { return false; };
                VM_DebuggerHooksChanged();
            }
            RValue* s = Cell(JS_AsObject(m_self), "s");
            RValue_SetString(s, "mid's argument");
            for (int run = 0; run < 2; ++run) {
                RValue r = Perform("main");
                RValue_Free(&r);
                EXPECT_EQ(Text(*Cell(JS_AsObject(m_self), "r")), "string:mid's argument");
            }
            RValue_Free(Cell(JS_AsObject(m_self), "r"));
            ASSERT_EQ(RValue_Kind(s), VALUE_STRING);
            EXPECT_EQ(s->pRefString->m_refCount.load(), 1);
            EXPECT_EQ(VMStackPool_UsedCount(), 0u);
            RValue_Free(s);
            Script_Free();
            VM_SetDebuggerHooks(saved);
        }
    }
}

TEST_F(RuntimeBuiltinsTest, TheLocalsOfTheCallsAnExceptionPassesAreLetGoOfAndComeBackUnset) {
    // main sums mid(i) for i = 0, 1, 2 in locals of its own. mid(a) keeps k = 10a in a local and
    // calls inner(a) in a try block, giving k + 100 when something was caught, else k. inner(a)
    // stores self.s into its local t and throws, except inner(1), which reads t first: a call
    // after a thrown one sees its locals unset as on a first call (the read raises, caught). Each
    // locals struct the exception passes lets go of what it held: self.s is its only holder.
    // Both loops; the fast loop's inner keeps one struct for its next call.
    const std::string mid = "b start\npop.v.v self.caught\n" + Call("@@finish_catch@@", 0) +
                            "popz.v\npushl.v k\npush.d 100\nconv.d.v\nadd.v.v\nret.v\n"
                            "start:\npush.v argument.argument0\npushi.e 10\nmul.i.v\npop.v.v local.k\n"
                            "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\n" + Call("@@try_hook@@", 2) +
                            "popz.v\npush.v argument.argument0\ncall.i inner 1\npopz.v\n" +
                            Call("@@try_unhook@@", 0) + "popz.v\npushl.v k\nret.v\n";
    const std::string inner = "push.v argument.argument0\npushi.e 1\nset.i.v eq\nbf store\n"
                              "pushl.v t\nret.v\n"
                              "store:\npush.v self.s\npop.v.v local.t\n" + Call("throw_type", 0) + "ret.v\n";
    const std::string main = "pushi.e 0\npop.v.i local.sum\npushi.e 0\npop.v.i local.i\n"
                             "loop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n"
                             "pushl.v sum\npushl.v i\ncall.i mid 1\nadd.v.v\npop.v.v local.sum\n"
                             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
                             "done:\npushl.v sum\nret.v\n";
    const VMDebuggerHooks saved = g_VMDebuggerHooks;
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug loop" : "fast loop");
        BuildWithFreshGlobal({{"main", main}, {"mid", mid, 1}, {"inner", inner, 1}});
        if (debug) UseDebugLoop();
        RValue* s = Cell(JS_AsObject(m_self), "s");
        RValue_SetString(s, "inner's local");
        for (int run = 0; run < 2; ++run) {
            RValue r = Perform("main");
            EXPECT_EQ(Text(r), "number:330");  // 100 + 110 + 120
            RValue_Free(&r);
            EXPECT_EQ(Caught("name"), "TypeError");
        }
        // (On the register form mid calls inner as a frame of its run: no locals struct is made.)
        if (!debug) {
            EXPECT_EQ(Script_Get(2)->m_code->m_spareLocalsCount, VMRegisterFormEnabled ? 0 : 1);
        }
        ExpectOnlyHolder(s);
        Script_Free();
        VM_SetDebuggerHooks(saved);
    }
}
