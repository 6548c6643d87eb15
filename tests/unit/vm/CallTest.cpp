// Calls, returns and frames, run from whole data files that gamepack writes (code, variables,
// function references and scripts, resolved by the load passes): recursion, arguments, locals,
// builtins, calls by script id and through a script id argument, function values, the stack
// growing under deep recursion, try blocks across frames, and the break sub-operations.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "vm/HandStack.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Exec.h"
#include "vm/CallStackBuiltin.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

namespace {

std::string Text(const RValue& v) {
    ValueText t;
    ValueToString(t, &v);
    return std::string(KindName(&v)) + ":" + t.CStr();
}
// A result handed straight in is released once read.
std::string Text(RValue&& v) {
    std::string text = Text(static_cast<const RValue&>(v));
    RValue_Free(&v);
    return text;
}

// ---- test builtins ----
struct Probe {
    const char* builtinName = nullptr;
    KQObjectBase* topRoot = reinterpret_cast<KQObjectBase*>(1);
    uintptr_t argumentsOffAlignment = 0;  // of the records "sum3" was handed
    uintptr_t frameOffAlignment = 0;      // of the frame and arguments of the code calling "frame_probe"
    int32_t argCount = -1;
    int32_t deepestStackSize = 0;
    int32_t deepestDepth = 0;
    int32_t framesWalked = 0;
    KQObjectBase* self = nullptr;
};
Probe s_probe;

void F_Sum3(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    s_probe.builtinName = CurrentBuiltinName;
    s_probe.topRoot = GCTopRoot();
    s_probe.argumentsOffAlignment = reinterpret_cast<uintptr_t>(args) % alignof(RValue);
    double total = 0;
    for (int i = 0; i < argc; ++i) total = total * 10 + RValueToReal(&args[i]);
    RValue_SetReal(&result, total);
}
void F_FrameProbe(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const VMContext* c = VMCurrentContext;
    s_probe.frameOffAlignment = reinterpret_cast<uintptr_t>(c->frame) % alignof(VMFrame) +
                                reinterpret_cast<uintptr_t>(VM_RunArgs()) % alignof(RValue);
    RValue_SetReal(&result, 0);
}
void F_Seven(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 7); }
void F_ArgCount(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, VM_RunArgCount()); }
void F_Self(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    s_probe.self = JS_AsObject(self);
    RValue_SetReal(&result, 1);
}
// Gives the running code's locals struct new cells holding 42 and only then frees the old cells,
// so a pointer to an old cell reads a released value rather than a reused cell.
void F_ReplaceLocalCells(RValue&, CInstance*, CInstance*, int, RValue*) {
    KQObjectBase* locals = VMCurrentContext->locals;
    KQObjectBase* copy = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase::CopyProperties(copy, locals);
    for (auto& slot : *copy->m_propertyMap) RValue_SetReal(slot.value, 42);
    PropertyMap* old = locals->m_propertyMap;
    locals->m_propertyMap = nullptr;
    KQObjectBase::CopyProperties(locals, copy);
    PropertyMap_Destroy(old);
    copy->FreeNow(false);
}
void F_Fail(RValue&, CInstance*, CInstance*, int, RValue*) {
    CurrentArrayOwner = 12345;
    RaiseRuntimeError("fail from a builtin");
}
void F_DeepProbe(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VMContext* c = VMCurrentContext;
    s_probe.deepestStackSize = c->stackSize;
    s_probe.deepestDepth = c->callDepth;
    s_probe.framesWalked = 0;
    VMContext_WalkFrames(
        c, [](const VMCallerPosition&, void*) { ++s_probe.framesWalked; }, nullptr);
    RValue_SetReal(&result, 0);
}

bool AlwaysTrue() { return true; }
bool AlwaysFalse() { return false; }

}  // namespace

class CallTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
        VMLocalsSlotCount = 8;
        BadReferencesIgnored = false;
        VMLoopEnabled = true;
        s_probe = Probe{};
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        ObjectRegistry_SetName(3, "obj_player");
        MakeScriptGlobals();
        m_self = new CInstance(0, 0, 100005, 3, false);
        m_other = new CInstance(0, 0, 100006, 3, false);
        InstanceRegistry_Add(m_self);
        InstanceRegistry_Add(m_other);
        m_savedDebugger = g_VMDebuggerHooks;
        RegisterBuiltin("sum3", F_Sum3, 3, 0);
        RegisterBuiltin("seven", F_Seven, 0, 0);
        RegisterBuiltin("frame_probe", F_FrameProbe, 0, 0);
        RegisterBuiltin("argc", F_ArgCount, 0, 0);
        RegisterBuiltin("whoami", F_Self, 0, 0);
        RegisterBuiltin("fail", F_Fail, 0, 0);
        RegisterBuiltin("fail_any", F_Fail, -1, 0);
        RegisterBuiltin("replace_local_cells", F_ReplaceLocalCells, 0, 0);
        RegisterBuiltin("deep_probe", F_DeepProbe, 0, 0);
        RegisterBuiltin("try_hook", F_TryHook, 2, 0);
        RegisterBuiltin("try_unhook", F_TryUnhook, 0, 0);
        RegisterBuiltin("finish_catch", JS_Builtin_FinishCatch, 0, 0);
        RegisterBuiltin("debug_get_callstack", F_DebugGetCallstack, -1, 0);
    }
    std::vector<CInstance*> InstancesMadeBeforeLoad() override { return {m_self, m_other}; }
    void TearDown() override {
        VM_SetDebuggerHooks(m_savedDebugger);
        Script_Free();
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        FreeScriptGlobals();
        ErrorSuppression = false;
        ProgramTest::TearDown();
    }

    // Scripts named by their blocks; script i runs code entry i. {name, code, arguments, flags}.
    struct Script {
        std::string name;
        std::string code;
        uint16_t arguments = 0;
        uint8_t flags = 0;
    };
    void Build(const std::vector<Script>& scripts) {
        ProgramSpec program;
        for (size_t i = 0; i < scripts.size(); ++i) {
            program.asmBlocks[scripts[i].name] = scripts[i].code;
            program.entries.push_back({scripts[i].name, scripts[i].name, 0, 4, scripts[i].arguments, scripts[i].flags});
            program.scripts.push_back({scripts[i].name, uint32_t(i)});
        }
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
        // Loading renumbers the names: the standard objects are made again, after the names, as
        // a game's header does.
        JS_ResetGlobals();
        JS_InitGlobals();
        g_RuntimeJSMode = false;
    }
    RValue Perform(const char* name, std::vector<RValue> args = {}) {
        RValue result = Value(VALUE_UNDEFINED);
        ScriptArguments block{int32_t(args.size()), args.empty() ? nullptr : args.data()};
        const int32_t index = Script_Find(name);
        EXPECT_GE(index, 0) << name;
        Script_Perform(index, m_self, m_other, int32_t(args.size()), &result, &block);
        return result;
    }
    std::string PerformError(const char* name) {
        return RaisedMessage([&] {
            RValue result = Perform(name);
            RValue_Free(&result);
        });
    }
    void UseDebugLoop() {
        VM_SetDebuggerHooks(VMDebuggerHooks{});
        g_VMDebuggerHooks.exists = AlwaysTrue;
        g_VMDebuggerHooks.gameRunning = AlwaysFalse;
        VM_DebuggerHooksChanged();
    }
    RValue* Cell(KQObjectBase* obj, const char* name) { return obj->GetPropertyRef(VariableIdMake(name)); }

    CInstance* m_self = nullptr;
    CInstance* m_other = nullptr;
    VMDebuggerHooks m_savedDebugger{};
};

namespace {

const char* kFib = R"(
  push.v argument.argument0
  pushi.e 2
  set.i.v lt
  bf recurse
  push.v argument.argument0
  ret.v
recurse:
  push.v argument.argument0
  pushi.e 1
  sub.i.v
  call.i fib 1
  push.v argument.argument0
  pushi.e 2
  sub.i.v
  call.i fib 1
  add.v.v
  ret.v
)";

}  // namespace

// ---- recursion ----

TEST_F(CallTest, FibonacciRecursesInOneLoopOnBothLoops) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug loop" : "fast loop");
        if (debug) UseDebugLoop();
        Build({{"main", "pushi.e 15\nconv.i.v\ncall.i fib 1\nret.v\n"}, {"fib", kFib, 1}});
        EXPECT_EQ(Text(Perform("main")), "number:610");
        EXPECT_EQ(VMCurrentContext, nullptr);
        EXPECT_EQ(VMStackPool_UsedCount(), 0u);
        Script_Free();
    }
}

namespace {
// sum(n) = n + sum(n - 1), with n kept in a local across the recursive call.
const char* kSum =
    "push.v argument.argument0\npop.v.v local.k\n"
    "push.v argument.argument0\npushi.e 0\nset.i.v eq\nbf more\n"
    "call.i deep_probe 0\nret.v\n"
    "more:\npushl.v k\npushi.e 1\nsub.i.v\ncall.i sum 1\npushl.v k\nadd.v.v\nret.v\n";
}  // namespace

TEST_F(CallTest, DeepRecursionMovesTheStackAndKeepsArgumentsLocalsAndFrames) {
    Build({{"main", "push.i 10000\nconv.i.v\ncall.i sum 1\nret.v\n"}, {"sum", kSum, 1}});
    EXPECT_EQ(Text(Perform("main")), "number:50005000");
    EXPECT_GT(s_probe.deepestStackSize, 10000 * int32_t(sizeof(VMFrame)));
    EXPECT_EQ(s_probe.deepestDepth, 10001);
    EXPECT_EQ(s_probe.framesWalked, 10001);  // every caller reached through markers and positions
    EXPECT_EQ(VMStackPool_UsedCount(), 0u);
    EXPECT_EQ(VMCurrentContext, nullptr);
}

// Local reads and writes keep found cells between instructions; a cell freed under the running
// code (here by a builtin) must not be used again.
TEST_F(CallTest, LocalAccessSeesCellsReplacedDuringTheRun) {
    // The builtin reaches into the run's locals struct, which only the stack code keeps (the
    // register form holds its locals in slots no builtin sees).
    const StackCodeOnly stackCode;
    Build({{"main",
            "pushi.e 1\npop.v.i local.k\npushl.v k\npopz.v\n"
            "call.i replace_local_cells 0\npopz.v\n"
            "pushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\n"
            "call.i replace_local_cells 0\npopz.v\n"
            "pushl.v k\npushl.v k\nadd.v.v\nret.v\n"}});
    EXPECT_EQ(Text(Perform("main")), "number:84");
}

TEST_F(CallTest, RunawayRecursionStopsAtTheStackLimit) {
    Build({{"main", "push.i 100000\nconv.i.v\ncall.i sum 1\nret.v\n"}, {"sum", kSum, 1}});
    EXPECT_EQ(VMStackLimit, int64_t(64) << 20);  // the default
    StackLimitScope limit(256 * 1024);
    EXPECT_EQ(PerformError("main"), "Stack overflow");
    EXPECT_EQ(VMCurrentContext, nullptr);
    EXPECT_EQ(VMStackPool_UsedCount(), 0u);
    {
        // Suppressed, the run ends there and the caller goes on.
        ErrorSuppressionScope quiet;
        Perform("main");
        EXPECT_TRUE(PendingErrorFlag);
    }
    EXPECT_EQ(VMCurrentContext, nullptr);
    // Within the limit the same recursion completes.
    VMStackLimit = int64_t(64) << 20;
    Script_Free();
    Build({{"main", "push.i 300\nconv.i.v\ncall.i sum 1\nret.v\n"}, {"sum", kSum, 1}});
    EXPECT_EQ(Text(Perform("main")), "number:45150");
}

// ---- arguments and locals ----

TEST_F(CallTest, MissingArgumentsReadUndefinedAndTheCallerStackIsRestored) {
    Build({{"main",
            "push.s \"below\"\nconv.s.v\n"       // stays under the call
            "push.d 4\nconv.d.v\ncall.i three 1\n"
            "pop.v.v self.got\n"
            "ret.v\n"},
           {"three",
            "push.v argument.argument1\npop.v.v self.a1\npush.v argument.argument2\npop.v.v self.a2\n"
            "call.i argc 0\npop.v.v self.count\npush.v argument.argument0\nret.v\n",
            3}});
    EXPECT_EQ(Text(Perform("main")), "string:below");
    EXPECT_EQ(Text(*Cell(m_self, "got")), "number:4");
    EXPECT_EQ(Text(*Cell(m_self, "a1")), "undefined:undefined");
    EXPECT_EQ(Text(*Cell(m_self, "a2")), "undefined:undefined");
    EXPECT_EQ(Text(*Cell(m_self, "count")), "number:3");
}

TEST_F(CallTest, EachCallHasItsOwnLocals) {
    // outer(0): k = 0 + 1; inner call sets its own k = 2; outer returns k * 10 + inner = 12.
    Build({{"main", "push.d 0\nconv.d.v\ncall.i twice 1\nret.v\n"},
           {"twice",
            "push.v argument.argument0\npushi.e 1\nadd.i.v\npop.v.v local.k\n"
            "push.v argument.argument0\npushi.e 0\nset.i.v eq\nbf leaf\n"
            "pushl.v k\ncall.i twice 1\npushl.v k\npushi.e 10\nmul.i.v\nadd.v.v\nret.v\n"
            "leaf:\npushl.v k\nret.v\n",
            1}});
    EXPECT_EQ(Text(Perform("main")), "number:12");
}

// ---- builtins ----

TEST_F(CallTest, BuiltinsLeaveOneValueWhereTheirArgumentsWere) {
    Build({{"main",
            "push.s \"under\"\nconv.s.v\n"
            "push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i sum3 3\npop.v.v self.r3\n"
            "call.i seven 0\npop.v.v self.r0\n"
            "ret.v\n"}});
    EXPECT_EQ(Text(Perform("main")), "string:under");
    EXPECT_EQ(Text(*Cell(m_self, "r3")), "number:123");  // argument 0 on top
    EXPECT_EQ(Text(*Cell(m_self, "r0")), "number:7");
    EXPECT_STREQ(s_probe.builtinName, "sum3");
    EXPECT_EQ(s_probe.topRoot, nullptr);
    EXPECT_STREQ(CurrentBuiltinName, "");
}

TEST_F(CallTest, ABuiltinThatThrowsStillRestoresTheOwnerAndName) {
    Build({{"main", "call.i fail 0\nret.v\n"}});
    CurrentArrayOwner = 77;
    EXPECT_EQ(PerformError("main"), "fail from a builtin");
    EXPECT_EQ(CurrentArrayOwner, 77);
    EXPECT_STREQ(CurrentBuiltinName, "");
}

// ---- script ids ----

TEST_F(CallTest, ScriptCallsByIdAndThroughTheFirstArgument) {
    // 0xD9020000 | argc, then the id as the operand (no name for the load pass to resolve).
    Build({{"main",
            "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\npush.i 100001\nconv.i.v\n.word 0xD9020003 499999\n"
            "pop.v.v self.via\n"
            "push.d 5\nconv.d.v\npush.d 6\nconv.d.v\n.word 0xD9020002 100001\npop.v.v self.direct\n"
            "push.d 0\nconv.d.v\nret.v\n"},
           {"pair", "push.v argument.argument0\npushi.e 10\nmul.i.v\npush.v argument.argument1\nadd.v.v\nret.v\n", 2}});
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "generic handler" : "prepared handlers");
        if (debug) UseDebugLoop();
        EXPECT_EQ(Text(Perform("main")), "number:0");
        EXPECT_EQ(Text(*Cell(m_self, "via")), "number:12");
        EXPECT_EQ(Text(*Cell(m_self, "direct")), "number:65");
    }
}

namespace {
struct ExtensionProbe {
    int32_t extensionId = -1;
    int argc = -1;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
} s_extension;
int32_t FindExtension(const char* name) { return std::strcmp(name, "ext_mul") == 0 ? 2 : -1; }
void CallExtension(int32_t extensionId, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    s_extension.extensionId = extensionId;
    s_extension.argc = argc;
    s_extension.self = self;
    s_extension.other = other;
    double total = extensionId * 1000;
    for (int i = 0; i < argc; ++i) total += RValueToReal(&args[i]);
    RValue_SetReal(&result, total);
}
}  // namespace

TEST_F(CallTest, IdsFromHalfAMillionCallTheExtensionInterface) {
    // The instruction also releases the arguments and leaves the result in their place.
    g_ExtensionFunctions = {FindExtension, CallExtension};
    s_extension = ExtensionProbe{};
    // By name through the load pass (extension 2 gets id 500002), and extension 0 by its id.
    Build({{"main",
            "push.s \"under\"\nconv.s.v\n"
            "push.d 7\nconv.d.v\npush.d 6\nconv.d.v\ncall.i ext_mul 2\npop.v.v self.product\n"
            "push.d 1\nconv.d.v\n.word 0xD9020001 500000\npop.v.v self.zero\n"
            "ret.v\n"}});
    int32_t id = -1;
    ASSERT_TRUE(FindFunctionByName("ext_mul", &id));
    EXPECT_EQ(id, 500002);
    EXPECT_EQ(Text(Perform("main")), "string:under");  // each call left exactly one value
    EXPECT_EQ(Text(*Cell(m_self, "product")), "number:2013");  // extension 2, arguments 6 and 7
    EXPECT_EQ(s_extension.extensionId, 0);  // the last call: id 500000
    EXPECT_EQ(s_extension.argc, 1);
    EXPECT_EQ(s_extension.self, m_self);
    EXPECT_EQ(s_extension.other, m_other);
    EXPECT_EQ(Text(*Cell(m_self, "zero")), "number:1");
}

TEST_F(CallTest, MissingAndCodelessScripts) {
    Build({{"main", "push.s \"keep\"\nconv.s.v\npush.d 1\nconv.d.v\ncall.i empty 1\npop.v.v self.r\nret.v\n"},
           {"empty", ""},
           {"bad", ".word 0xD9020000 100050\n"}});
    EXPECT_EQ(Text(Perform("main")), "string:keep");
    EXPECT_EQ(Text(*Cell(m_self, "r")), "undefined:undefined");
    EXPECT_EQ(PerformError("bad"), "call to non-existent script\n");
    {
        ErrorSuppressionScope quiet;
        Perform("bad");
        EXPECT_TRUE(PendingErrorFlag);
    }
    EXPECT_EQ(VMCurrentContext, nullptr);
}

// ---- ret and exit ----

TEST_F(CallTest, RetAndExitAtDepthOneAndTheEndOfCode) {
    struct Case {
        const char* callee;
        const char* expected;
    };
    const Case cases[] = {
        {"push.d 2.5\nret.d\n", "number:2.50"},          // 8 bytes, converted by the caller
        {"push.s \"t\"\nconv.s.v\nret.v\n", "string:t"},  // 16 bytes
        {"ret.e\n", "undefined:undefined"},               // nothing returned: undefined pushed
        {"push.d 9\nconv.d.v\nexit.i\n", "undefined:undefined"},
        {"push.d 9\npopz.d\n", "number:0"},               // end of code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callee);
        const bool eight = std::strstr(c.callee, "ret.d") != nullptr;
        Build({{"main", std::string("push.d 1\nconv.d.v\ncall.i f 1\n") + (eight ? "conv.d.v\n" : "") + "ret.v\n"},
               {"f", c.callee, 1}});
        EXPECT_EQ(Text(Perform("main")), c.expected);
        Script_Free();
    }
}

// ---- errors and the call stack ----

TEST_F(CallTest, AnErrorInNestedCallsNamesEveryFrame) {
    Build({{"main", "call.i outer 0\nret.v\n"},
           {"outer", "call.i inner 0\nret.v\n"},
           {"inner", "push.v self.nothing\nret.v\n"}});
    try {
        Perform("main");
        FAIL() << "no error";
    } catch (const KQTXLException& e) {
        const std::string stack = MemberText(e.m_value, "stacktrace");
        const size_t a = stack.find("inner"), b = stack.find("outer"), c = stack.find("main");
        ASSERT_NE(a, std::string::npos) << stack;
        ASSERT_NE(b, std::string::npos) << stack;
        ASSERT_NE(c, std::string::npos) << stack;
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
    }
    EXPECT_EQ(VMCurrentContext, nullptr);
}

TEST_F(CallTest, DebugGetCallstackListsEveryFrame) {
    Build({{"main", "call.i outer 0\nret.v\n"},
           {"outer", "call.i inner 0\nret.v\n"},
           {"inner", "call.i debug_get_callstack 0\nret.v\n"}});
    RValue r = Perform("main");
    ASSERT_EQ(RValue_Kind(&r), VALUE_ARRAY);
    ASSERT_EQ(r.pRefArray->m_length, 4);
    EXPECT_EQ(Text(r.pRefArray->m_items[0]), "string:inner");
    EXPECT_EQ(Text(r.pRefArray->m_items[1]), "string:outer");
    EXPECT_EQ(Text(r.pRefArray->m_items[2]), "string:main");
    EXPECT_EQ(Text(r.pRefArray->m_items[3]), "number:0");
    RValue_Free(&r);
}

TEST_F(CallTest, ATryBlockCatchesAnErrorTwoFramesDown) {
    // Offset 4 is the catch block; try_hook(catch 4, finally -1).
    Build({{"main",
            "b start\n"
            "pop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npush.d 42\nconv.d.v\nret.v\n"
            "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
            "call.i outer 0\npopz.v\npush.d 1\nconv.d.v\nret.v\n"},
           {"outer", "push.d 3\nconv.d.v\ncall.i inner 1\nret.v\n"},
           {"inner", "push.v self.nothing\nret.v\n", 1}});
    EXPECT_EQ(Text(Perform("main")), "number:42");
    EXPECT_NE(MemberText(*Cell(m_self, "caught"), "message").find("nothing"), std::string::npos);
    EXPECT_FALSE(VMHasEnclosingTry());
}

TEST_F(CallTest, AnErrorCaughtFromACalleeWithLocalsLeavesItsLaterCallsTheirOwn) {
    // f(k) keeps k in a local and fails for 0 after storing it (reading a local never set, or a
    // member self does not have); caught in main, whose catch block (offset 4) calls f twice
    // more: each call starts with its locals unset and gets its own.
    for (const char* failing : {"nope", "nothing"}) {
        const std::string read = failing == std::string("nope") ? "pushl.v nope" : "push.v self.nothing";
        const std::string f = "push.v argument.argument0\npop.v.v local.k\npush.v argument.argument0\npushi.e 0\n"
                              "set.i.v eq\nbf fine\n" + read + "\nret.v\nfine:\npushl.v k\npushl.v k\nadd.v.v\nret.v\n";
        for (bool debug : {false, true}) {
            SCOPED_TRACE(read + (debug ? " debug loop" : " fast loop"));
            VM_SetDebuggerHooks(m_savedDebugger);
            if (debug) UseDebugLoop();
            Build({{"main",
                    "b start\n"
                    "pop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npushi.e 5\nconv.i.v\ncall.i f 1\n"
                    "pushi.e 6\nconv.i.v\ncall.i f 1\nadd.v.v\nret.v\n"
                    "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
                    "pushi.e 1\nconv.i.v\ncall.i f 1\npopz.v\npushi.e 0\nconv.i.v\ncall.i f 1\npopz.v\n"
                    "push.d 1\nconv.d.v\nret.v\n"},
                   {"f", f, 1}});
            EXPECT_EQ(Text(Perform("main")), "number:22");
            EXPECT_NE(MemberText(*Cell(m_self, "caught"), "message").find(failing), std::string::npos);
            EXPECT_FALSE(VMHasEnclosingTry());
            EXPECT_EQ(VMStackPool_UsedCount(), 0u);
            Script_Free();
        }
    }
}

// ---- function values ----

TEST_F(CallTest, CallvOfNumbersMethodsAndBadTargets) {
    Build({{"main",
            "push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\npushi.e -1\nconv.i.v\npush.v self.f\n"
            "callv.v 3\nret.v\n"},
           {"padded",
            "push.v argument.argument3\npop.v.v self.p3\ncall.i argc 0\npop.v.v self.n\npush.v argument.argument0\n"
            "ret.v\n"}});
    // A builtin id as a number: called as a method with an undefined self.
    const int32_t sum3 = [] {
        int32_t id;
        FindFunctionByName("sum3", &id);
        return id;
    }();
    RValue_SetReal(Cell(m_self, "f"), sum3);
    EXPECT_EQ(Text(Perform("main")), "number:123");

    // A method value of a script whose "length" is 3, called with fewer: padded with undefined.
    RValue method;
    ASSERT_TRUE(MakeMethodForFunctionId(&method, 100000 + Script_Find("padded")));
    RValue_SetReal(method.pObj->GetPropertyRef(VariableIdMake("length")), 5);
    RValue_Copy(Cell(m_self, "f"), &method);
    EXPECT_EQ(Text(Perform("main")), "number:1");
    EXPECT_EQ(Text(*Cell(m_self, "n")), "number:5");
    EXPECT_EQ(Text(*Cell(m_self, "p3")), "undefined:undefined");

    struct Bad {
        RValue f;
        bool ignore;
        bool jsMode;  // only the runtime's games keep unset values on the stack
        const char* message;
    };
    Bad bad[] = {
        {Real(99999), false, false, "attempting to call invalid function with script index 99999"},
        {Value(VALUE_UNSET), false, true, "Invalid callv target"},
        {Str("text"), false, false, "Invalid callv target #2"},
        {Str("text"), true, false, ""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        BadReferencesIgnored = b.ignore;
        g_RuntimeJSMode = b.jsMode;
        RValue_Copy(Cell(m_self, "f"), &b.f);
        std::string raised = PerformError("main");
        // A script exception nobody catches stays the runtime's exception value.
        if (b.jsMode) raised = MemberText(g_VMUnwindState.exception, "message");
        if (*b.message)
            EXPECT_NE(raised.find(b.message), std::string::npos) << raised;
        else
            EXPECT_EQ(raised, "");
    }
    for (Bad& b : bad) RValue_Free(&b.f);
    RValue_Free(Cell(m_self, "f"));
    BadReferencesIgnored = false;
    g_RuntimeJSMode = false;
}

TEST_F(CallTest, CallMethodFromNativeCode) {
    Build({{"scaled", "push.v argument.argument0\npushi.e 3\nmul.i.v\nret.v\n", 1}});
    RValue method;
    ASSERT_TRUE(MakeMethodForFunctionId(&method, 100000));
    RValue four = Real(4);
    RValue* args[] = {&four};
    RValue invalid = Real(99999);
    RValue result = Value(VALUE_UNDEFINED);
    g_JSVMHooks.scriptCodeFlags = nullptr;  // the frame module installs it again below
    VMFrames_InstallHooks();
    CallMethod(m_self, m_other, &result, 1, &method, args);
    EXPECT_EQ(Text(result), "number:12");
    EXPECT_EQ(RaisedMessage([&] { CallMethod(m_self, m_other, &result, 0, &invalid, nullptr); }),
              "attempting to call invalid function with script index 99999");
    RValue text = Str("x");
    EXPECT_EQ(RaisedMessage([&] { CallMethod(m_self, m_other, &result, 0, &text, nullptr); }),
              "argument is not a method, unable to call");
    RValue_Free(&text);
}

TEST_F(CallTest, CallMethodPassesCopiesOfEveryArgument) {
    // The callee gives back its last argument; the caller's strings keep their references.
    const int32_t counts[] = {1, 8, 9, 12};
    std::vector<Script> scripts;
    for (int32_t n : counts)
        scripts.push_back({"last" + std::to_string(n), "push.v argument.argument" + std::to_string(n - 1) + "\nret.v\n",
                           uint16_t(n)});
    Build(scripts);
    VMFrames_InstallHooks();
    for (size_t k = 0; k < std::size(counts); ++k) {
        const int32_t n = counts[k];
        SCOPED_TRACE(n);
        RValue method;
        ASSERT_TRUE(MakeMethodForFunctionId(&method, 100000 + int32_t(k)));
        std::vector<RValue> values;
        std::vector<RValue*> args;
        for (int32_t i = 0; i < n; ++i) values.push_back(Str(("s" + std::to_string(i)).c_str()));
        for (RValue& v : values) args.push_back(&v);
        RValue result = Value(VALUE_UNDEFINED);
        CallMethod(m_self, m_other, &result, n, &method, args.data());
        EXPECT_EQ(Text(result), "string:s" + std::to_string(n - 1));
        RValue_Free(&result);
        for (RValue& v : values) {
            EXPECT_EQ(v.pRefString->RefCount(), 1);
            RValue_Free(&v);
        }
    }
}

// ---- break sub-operations ----

TEST_F(CallTest, BreakChecksOwnerStampAndStaticMarker) {
    struct Case {
        int32_t index;
        const char* message;
    };
    const Case cases[] = {{0, ""}, {31999, ""}, {32000, "Array index must be < 32000"}, {-1, "Array index must be positive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Build({{"main", "push.i " + std::to_string(c.index) + "\nbreak.e chkindex\nconv.i.v\nret.v\n"}});
        const std::string raised = PerformError("main");
        EXPECT_EQ(raised, c.message);
        Script_Free();
    }
    Build({{"main",
            "push.i -9\nbreak.e setowner\n"
            "break.e isstaticok\nconv.b.v\npop.v.v self.before\nbreak.e setstatic\n"
            "break.e isstaticok\nconv.b.v\nret.v\n"},
           {"bad", "break.e -11\n"}});
    EXPECT_EQ(Text(Perform("main")), "bool:1");
    EXPECT_EQ(Text(*Cell(m_self, "before")), "bool:0");
    EXPECT_EQ(CurrentArrayOwner, 0);  // the run restores the caller's stamp
    EXPECT_EQ(PerformError("bad"), "Unhandled break instruction 0000fff5");
}

TEST_F(CallTest, NullTestAndTwoDimensionalWrites) {
    struct Null {
        RValue v;
        int32_t expected;
    };
    RValue nullPtr = Value(VALUE_PTR);
    RValue empty = Str("");
    const Null nulls[] = {{Value(VALUE_UNDEFINED), 1}, {nullPtr, 1}, {Real(0), 0}, {empty, 0}};
    for (const Null& n : nulls) {
        HandStack s;
        s.PushValue(n.v);
        s.sp = DoBreak(0xFFFFFFF6u, -10, s.sp, nullptr, &s.context, true);
        EXPECT_EQ(s.Top<int32_t>(), n.expected);
    }
    RValue_Free(&empty);

    // a[1][2] = 5 on an array whose element 1 is undefined: the inner array is made.
    RValue outer = Value(VALUE_UNDEFINED);
    outer.pRefArray = NewArrayObject();
    outer.kind = VALUE_ARRAY;
    auto write = [&](int32_t i, int32_t j, double value) {
        HandStack s;
        s.PushValue(Real(value));
        RValue ref = Value(VALUE_PTR);  // as a write-mode push of `a` leaves it
        ref.ptr = &outer;
        ref.flags = RVFLAG_CELL_REF;
        s.PushValue(ref);
        s.Push(i);
        s.sp = DoBreak(0xFFFFFFFCu, -4, s.sp, nullptr, &s.context, true);  // pushac: reference to a[i]
        s.Push(j);
        s.sp = DoBreak(0xFFFFFFFDu, -3, s.sp, nullptr, &s.context, true);  // popaf: a[i][j] = value
        EXPECT_EQ(s.Depth(), 0u);
    };
    write(1, 2, 5);
    {
        // A ptr value the machine did not make (a buffer's address, say) is never written through.
        HandStack p;
        p.PushValue(Real(7));
        RValue plain = Value(VALUE_PTR);
        plain.ptr = &outer;
        p.PushValue(plain);
        p.Push(int32_t(0));
        EXPECT_EQ(RaisedMessage([&] { DoBreak(0xFFFFFFFDu, -3, p.sp, nullptr, &p.context, true); }),
                  "Array setup incorrect");
        EXPECT_EQ(RValue_Kind(&outer), VALUE_ARRAY);
    }
    ASSERT_EQ(outer.pRefArray->m_length, 2);
    RValue* inner = &outer.pRefArray->m_items[1];
    ASSERT_EQ(RValue_Kind(inner), VALUE_ARRAY);
    RefDynamicArrayOfRValue* innerArray = inner->pRefArray;
    EXPECT_EQ(Text(innerArray->m_items[2]), "number:5");
    write(1, 0, 6);  // into the existing inner array, in place
    EXPECT_EQ(outer.pRefArray->m_items[1].pRefArray, innerArray);
    EXPECT_EQ(Text(innerArray->m_items[0]), "number:6");

    // pushaf reads a[1][2]; an index out of range says so.
    HandStack s;
    RValue copy = Value(VALUE_UNDEFINED);
    RValue_Copy(&copy, inner);
    s.PushValue(copy);
    s.Push(int32_t(2));
    s.sp = DoBreak(0xFFFFFFFEu, -2, s.sp, nullptr, &s.context, true);
    EXPECT_EQ(Text(s.Top<RValue>()), "number:5");
    RValue_Copy(&copy, inner);
    HandStack t;
    t.PushValue(copy);
    t.Push(int32_t(9));
    EXPECT_EQ(RaisedMessage([&] { DoBreak(0xFFFFFFFEu, -2, t.sp, nullptr, &t.context, true); }),
              "Variable Index [9] out of range [3]");
    RValue notArray = Real(1);
    HandStack u;
    u.PushValue(notArray);
    u.Push(int32_t(0));
    EXPECT_EQ(RaisedMessage([&] { DoBreak(0xFFFFFFFCu, -4, u.sp, nullptr, &u.context, true); }),
              "variable is not an array");
    RValue_Free(&outer);
}

// ---- what an error leaves ----

TEST_F(CallTest, AnErrorEndingARunReleasesWhatItsStackHolds) {
    // A text held once by self.s is copied onto the stack at both levels (below an int32 and a
    // double, which put the values off their 16-byte places) and passed to the callee; the callee
    // raises in each way below. After the run only self.s holds the text, in both loops.
    const std::string main =
        "push.v self.s\npushi.e 3\npush.d 2.5\npush.v self.s\ncall.i inner 1\npopz.v\npopz.d\npopz.i\npopz.v\n";
    struct Case {
        const char* inner;
        const char* message;
    };
    const Case cases[] = {
        // a builtin raising, its arguments on the stack
        {"push.v self.s\npushi.e 1\npush.v self.s\npush.v argument.argument0\ncall.i fail_any 2\n",
         "fail from a builtin"},
        // an instruction raising
        {"push.v self.s\npushi.e 1\nbreak.e -11\n", "Unhandled break instruction 0000fff5"},
        // after texts joined (a constant appended on either side, two constants)
        {"push.v self.s\npush.v self.s\npush.s \"x\"\nadd.s.v\npush.s \"y\"\npush.v self.s\nadd.v.s\n"
         "push.s \"a\"\npush.s \"b\"\nadd.s.s\nbreak.e -11\n",
         "Unhandled break instruction 0000fff5"},
        // the callee taking more than it pushed
        {"push.v self.s\npopz.v\npopz.v\n", "Value stack underflow"},
        // inside a with-block
        {"pushi.e -1\npushenv end\nbody:\npush.v self.s\ncall.i fail 0\npopz.v\npopz.v\nend:\npopenv body\n",
         "fail from a builtin"},
        // recursion past the stack's limit, through a growth of the stack
        {"push.v self.s\npushi.e 1\npush.v argument.argument0\ncall.i inner 1\npopz.v\npopz.i\npopz.v\n",
         "Stack overflow"},
    };
    StackLimitScope limit(256 * 1024);
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(c.inner) + (debug ? " debug loop" : " fast loop"));
            Build({{"main", main}, {"inner", c.inner, 1}});
            if (debug) UseDebugLoop();
            RValue* s = Cell(m_self, "s");
            RValue_SetString(s, "a text of its own");
            EXPECT_NE(PerformError("main").find(c.message), std::string::npos);
            ASSERT_EQ(RValue_Kind(s), VALUE_STRING);
            EXPECT_EQ(s->pRefString->RefCount(), 1);
            EXPECT_EQ(VMStackPool_UsedCount(), 0u);
            RValue_Free(s);
            VM_SetDebuggerHooks(m_savedDebugger);
            Script_Free();
        }
    }
}

TEST_F(CallTest, ARunThatLeavesValuesBelowItsResultReleasesThem) {
    // Code that leaves more than its result on the stack (compiled code never does): what lies
    // below the result is let go of, however the code ends.
    const char* codes[] = {
        "push.v self.s\npushi.e 2\npush.v self.s\n",
        "push.v self.s\npush.d 1.5\npush.v self.s\nret.v\n",
        "push.v self.s\npush.v self.s\nexit.i\n",
    };
    for (const char* code : codes) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(code) + (debug ? " debug loop" : " fast loop"));
            Build({{"main", code}});
            if (debug) UseDebugLoop();
            RValue* s = Cell(m_self, "s");
            RValue_SetString(s, "a text of its own");
            RValue r = Perform("main");
            RValue_Free(&r);
            ASSERT_EQ(RValue_Kind(s), VALUE_STRING);
            EXPECT_EQ(s->pRefString->RefCount(), 1);
            RValue_Free(s);
            VM_SetDebuggerHooks(m_savedDebugger);
            Script_Free();
        }
    }
}

TEST_F(CallTest, ARunGoingOnPastASuppressedErrorStillReleasesWhatItLeaves) {
    // The builtin's error is suppressed and the run goes on to a way out with values below its
    // result: they are let go of as after any run.
    const char* codes[] = {
        "push.v self.s\ncall.i fail 0\npopz.v\npushi.e 2\npush.v self.s\n",
        "push.v self.s\ncall.i fail 0\npopz.v\npush.d 1.5\npush.v self.s\nret.v\n",
        "push.v self.s\ncall.i fail 0\npopz.v\npush.v self.s\nexit.i\n",
    };
    for (const char* code : codes) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(code) + (debug ? " debug loop" : " fast loop"));
            Build({{"main", code}});
            if (debug) UseDebugLoop();
            RValue* s = Cell(m_self, "s");
            RValue_SetString(s, "a text of its own");
            {
                ErrorSuppressionScope quiet;
                RValue r = Perform("main");
                EXPECT_TRUE(PendingErrorFlag);
                RValue_Free(&r);
            }
            ASSERT_EQ(RValue_Kind(s), VALUE_STRING);
            EXPECT_EQ(s->pRefString->RefCount(), 1);
            RValue_Free(s);
            VM_SetDebuggerHooks(m_savedDebugger);
            Script_Free();
        }
    }
}

TEST_F(CallTest, CallsBelowAnInt32GetAlignedArgumentsAndFrames) {
    // An int32 left on the stack (a repeat's count) puts the values pushed after it 4 bytes off
    // their alignment: a builtin, called by id or as a function value, still reads aligned records;
    // a script so called gets its frame and arguments aligned, and its caller the result where it
    // pushed the arguments, over the int32 as it was.
    int32_t sum3 = -1;
    ASSERT_TRUE(FindFunctionByName("sum3", &sum3));
    const std::string args = "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\n";
    const std::string inner =
        "call.i frame_probe 0\npopz.v\npush.v argument.argument2\npush.v argument.argument1\n"
        "push.v argument.argument0\ncall.i sum3 3\nret.v\n";
    const std::string calls[] = {
        "call.i sum3 3\n",
        "pushi.e -1\nconv.i.v\npush.i " + std::to_string(sum3) + "\nconv.i.v\ncallv.v 3\n",
        "call.i inner 3\n",
        "pushi.e -1\nconv.i.v\npush.i 100001\nconv.i.v\ncallv.v 3\n",  // script 1 as a function id
    };
    for (const std::string& call : calls) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(call + (debug ? " debug loop" : " fast loop"));
            Build({{"main", "pushi.e 5\n" + args + call + "pop.v.v self.x\nconv.i.v\npop.v.v self.y\n"},
                   {"inner", inner, 3}});
            if (debug) UseDebugLoop();
            s_probe.argumentsOffAlignment = 1;
            s_probe.frameOffAlignment = 0;
            RValue r = Perform("main");
            RValue_Free(&r);
            EXPECT_EQ(Text(*Cell(m_self, "x")), "number:321");
            EXPECT_EQ(Text(*Cell(m_self, "y")), "number:5");
            EXPECT_EQ(s_probe.argumentsOffAlignment, 0u);
            EXPECT_EQ(s_probe.frameOffAlignment, 0u);
            VM_SetDebuggerHooks(m_savedDebugger);
            Script_Free();
        }
    }
}

TEST_F(CallTest, ARunLeavesNoArrayReferenceBehind) {
    // The saved and current array references of an element write are the run's: one that ends
    // between the reference step and the write (finished, or by an error) leaves neither set, so
    // no later run can reach an array a collection has freed since.
    const std::string step =
        "pushi.e 5\nconv.i.v\npushi.e 0\npush.v self.arr*\npushi.e 1\nbreak.e pushac\nbreak.e savearef\n";
    const std::string endings[] = {"popz.v\npopz.v\n", "call.i fail 0\n"};
    for (const std::string& ending : endings) {
        SCOPED_TRACE(ending);
        Build({{"main", step + ending}});
        PerformError("main");
        EXPECT_EQ(SavedArrayReference, nullptr);
        EXPECT_EQ(CurrentArrayReference, nullptr);
        RValue_Free(Cell(m_self, "arr"));
        Script_Free();
    }
}
