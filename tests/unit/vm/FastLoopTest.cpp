// The fast loop's inline cases and instruction sequences against the handlers: every program runs
// once in the fast loop and once in the debug loop (which calls the handlers one instruction at a
// time) and both must give the same value or the same error, including the operands a case
// leaves to its handler (strings, NaN, a zero divisor, unset locals, arrays in the target).
// Also: branch counting, branches into the middle of a sequence, member and conversion fast
// paths, and which code is entered without a locals struct.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "vm/Code_Main.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

namespace {

int32_t ArgumentVariable(const char* name) {
    const std::string n = name;
    if (n == "argument") return BuiltinInstanceVariableCount + 1;
    if (n.rfind("argument", 0) == 0 && n.size() > 8 && n[8] >= '0' && n[8] <= '9')
        return BuiltinInstanceVariableCount + 2 + std::stoi(n.substr(8));
    return -1;
}
const char* ArgumentVariableName(int32_t) { return "<unknown built-in variable>"; }

bool AlwaysTrue() { return true; }
bool AlwaysFalse() { return false; }

void F_Seven(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 7); }

}  // namespace

class FastLoopTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CodeVariable_SetBuiltinLookup({ArgumentVariable, ArgumentVariableName});
        VMLocalsSlotCount = 8;
        VMLoopEnabled = true;
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        JS_InitGlobals();
        g_RuntimeJSMode = false;
        m_self = new CInstance(0, 0, 100005, 3, false);
        m_savedDebugger = g_VMDebuggerHooks;
        RegisterBuiltin("seven", F_Seven, 0, 0);
    }
    void TearDown() override {
        g_VMDebuggerHooks = m_savedDebugger;
        Script_Free();
        JS_ResetGlobals();
        GCSetGlobalObject(nullptr);
        ProgramTest::TearDown();
    }

    void Build(const std::vector<std::pair<std::string, std::string>>& scripts) {
        ProgramSpec program;
        for (size_t i = 0; i < scripts.size(); ++i) {
            program.asmBlocks[scripts[i].first] = scripts[i].second;
            program.entries.push_back({scripts[i].first, scripts[i].first, 0, 4, 1, 0});
            program.scripts.push_back({scripts[i].first, uint32_t(i)});
        }
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
    }
    void UseLoop(bool debug) {
        g_VMDebuggerHooks = m_savedDebugger;
        if (!debug) return;
        g_VMDebuggerHooks = VMDebuggerHooks{};
        g_VMDebuggerHooks.exists = AlwaysTrue;
        g_VMDebuggerHooks.gameRunning = AlwaysFalse;
    }
    // "main"'s result (kind:text) or "error:" and the first line of the raised message.
    std::string Outcome(const RValue& argument) {
        RValue arg = argument;
        RValue_TakeReference(arg.kind, arg.ptr);
        RValue result = Value(VALUE_UNDEFINED);
        std::string text;
        const std::string error = RaisedMessage([&] {
            ScriptArguments block{1, &arg};
            Script_Perform(Script_Find("main"), m_self, m_self, 1, &result, &block);
            ValueText t;
            ValueToString(t, &result);
            text = std::string(KindName(&result)) + ":" + t.CStr();
            RValue_Free(&result);
        });
        RValue_Free(&arg);
        EXPECT_EQ(VMStackPool_UsedCount(), 0u);
        return error.empty() ? text : "error:" + error.substr(0, error.find('\n'));
    }
    // The outcome in both loops, which must agree.
    std::string BothLoops(const std::string& code, const RValue& argument) {
        Build({{"main", code}});
        UseLoop(false);
        const std::string fast = Outcome(argument);
        UseLoop(true);
        const std::string handlers = Outcome(argument);
        UseLoop(false);
        EXPECT_EQ(fast, handlers) << code;
        Script_Free();
        return fast;
    }
    RValue Text(const char* s) {
        RValue v = Value(VALUE_UNDEFINED);
        RValue_SetString(&v, s);
        return v;
    }

    KQObjectBase* m_global = nullptr;
    CInstance* m_self = nullptr;
    VMDebuggerHooks m_savedDebugger{};
};

// Programs take argument0 into the local x first.
static const char* kTakeX = "push.v argument.argument0\npop.v.v local.x\n";

TEST_F(FastLoopTest, SequencesGiveWhatTheInstructionsGiveOneByOne) {
    const RValue nan = Real(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // local, constant, operation
        {"pushl.v x\npushi.e 3\nadd.i.v\nret.v\n", Real(5), "number:8"},
        {"pushl.v x\npushi.e 3\nsub.i.v\nret.v\n", Real(5), "number:2"},
        {"pushl.v x\npush.i 100000\nmul.i.v\nret.v\n", Real(3), "number:300000"},
        {"pushl.v x\npushi.e 2\nmod.i.v\nret.v\n", Real(-7), "number:-1"},
        {"pushl.v x\npushi.e 2\nmod.i.v\nret.v\n", Real(7.5), "number:1.50"},
        {"pushl.v x\npush.i 3\nmod.i.v\nret.v\n", Real(9007199254740992.0), "number:2"},  // beyond 2^53: fmod
        {"pushl.v x\npushi.e 0\nmod.i.v\nret.v\n", Real(7), "error:DoMod :: Divide by zero"},
        {"pushl.v x\npushi.e 2\nadd.i.v\nret.v\n", Value(VALUE_BOOL), "number:2"},
        {"pushl.v x\npushi.e 2\nadd.i.v\nret.v\n", Text("s"), "error:DoAdd :: Execution Error"},
        {"pushl.v x\npushi.e 2\nset.i.v lt\nconv.b.v\nret.v\n", Real(1.99999), "bool:1"},
        {"pushl.v x\npushi.e 2\nset.i.v eq\nconv.b.v\nret.v\n", Real(2.000001), "bool:1"},
        {"pushl.v x\npushi.e 2\nset.i.v eq\nconv.b.v\nret.v\n", nan, "bool:0"},
        // ... and stored into a local
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.y\npushl.v y\nret.v\n", Real(41), "number:42"},
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.x\npushl.v x\nret.v\n", Value(VALUE_BOOL), "number:1"},
        {"push.s \"old\"\npop.v.s local.y\npushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.y\npushl.v y\nret.v\n",
         Real(1), "number:2"},
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.q\npushl.v q\nret.v\n", Real(1), "number:2"},
        {"pushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.x\npushl.v x\nret.v\n", Real(1),
         "error:local variable z(100001) not set before reading it."},
        // constant and operation on the value on top
        {"push.v argument.argument0\npushi.e 10\nadd.i.v\nret.v\n", Real(0.5), "number:10.50"},
        {"push.v argument.argument0\npushi.e 10\nmod.i.v\nret.v\n", Real(-25), "number:-5"},
        {"push.v argument.argument0\npushi.e 10\nadd.i.v\nret.v\n", Value(VALUE_UNDEFINED),
         "error:DoAdd :2: undefined value"},
        {"push.v argument.argument0\npushi.e 10\nsub.i.v\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000),
         "number:-9"},
        {"push.v argument.argument0\npushi.e 10\nsub.i.v\nret.v\n", Text("4"), "number:-6"},
        // comparisons and branches
        {"push.v argument.argument0\npushi.e 3\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\n"
         "conv.i.v\nret.v\n",
         Text("2"), "number:1"},
        {"pushl.v x\npushi.e 3\nset.i.v ge\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(3), "number:1"},
        {"push.v argument.argument0\npushi.e 3\nset.i.v ne\nbt yes\npushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\n"
         "conv.i.v\nret.v\n",
         Real(3), "number:0"},
        {"push.v argument.argument0\npushi.e 3\nset.i.v ne\nbt yes\npushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\n"
         "conv.i.v\nret.v\n",
         nan, "number:0"},  // a NaN difference is neither inside nor outside the tolerance
        {"pushi.e 4\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\nset.v.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
         "no:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(3.99), "number:1"},
        {"pushi.e 4\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\nset.v.v gt\nbt yes\npushi.e 0\nconv.i.v\n"
         "ret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n",
         Text("9"), "number:1"},
        {"pushl.v x\npushl.v x\nadd.v.v\nret.v\n", Text("ab"), "string:abab"},
        // conversions of a value to int32 and bool
        {"push.v argument.argument0\nconv.v.i\nconv.i.v\nret.v\n", Real(-2.7), "number:-2"},
        {"push.v argument.argument0\nconv.v.i\nconv.i.v\nret.v\n", Real(3e10), "number:-2147483648"},
        {"push.v argument.argument0\nconv.v.b\nconv.b.v\nret.v\n", Real(0.5), "bool:0"},
        {"push.v argument.argument0\nconv.v.b\nconv.b.v\nret.v\n", Real(0.51), "bool:1"},
        {"push.v argument.argument0\nconv.v.i\nconv.i.v\nret.v\n", Text("12"), "number:12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(BothLoops(std::string(kTakeX) + c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, ABranchIntoASequenceRunsFromThere) {
    // The branch lands on the constant of "pushl, const, add": the add then takes the value the
    // code before the branch left.
    const char* code =
        "pushi.e 100\nconv.i.v\nb mid\npushl.v x\nmid:\npushi.e 1\nadd.i.v\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + code, Real(10)), "number:101");
}

TEST_F(FastLoopTest, LoopsCountEveryBranchAsTheHandlersDo) {
    // 10,000 rounds of a fused compare-and-branch and a plain branch cross the every-4,096th
    // branch that goes to the handler (which pumps the messages).
    const char* code =
        "pushi.e 0\nconv.i.v\npop.v.v local.i\n"
        "top:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n"
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\npushl.v i\nret.v\n";
    Build({{"main", std::string(kTakeX) + code}});
    uint32_t counted[2];
    for (bool debug : {false, true}) {
        UseLoop(debug);
        const uint32_t before = g_BranchCounter;
        EXPECT_EQ(Outcome(Real(10000)), "number:10000");
        counted[debug] = g_BranchCounter - before;
    }
    EXPECT_EQ(counted[0], 20001u);
    EXPECT_EQ(counted[1], 20001u);
}

TEST_F(FastLoopTest, MemberReadsAndWritesOfStructsAndSelf) {
    KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(point);
    RValue pointValue = Value(VALUE_OBJECT);
    pointValue.pObj = point;
    const char* code =
        "pushl.v x\npush.v stacktop.n\npushi.e 1\nadd.i.v\npushl.v x\npop.v.v stacktop.n\n"
        "pushl.v x\npush.v stacktop.s\npushl.v x\npop.v.v stacktop.t\n"
        "pushl.v x\npush.v stacktop.t\npush.v self.k\nadd.v.v\npop.v.v self.k\n"
        "pushl.v x\npush.v stacktop.n\nret.v\n";
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug loop" : "fast loop");
        Build({{"main", std::string(kTakeX) + code}});
        const int32_t n = VariableIdMake("n"), s = VariableIdMake("s"), k = VariableIdMake("k");
        RValue_SetReal(point->GetPropertyRef(n), 4);
        RValue_SetString(point->GetPropertyRef(s), "ab");
        RValue_SetString(m_self->GetPropertyRef(k), "<");
        RValue_SetUndefined(point->GetPropertyRef(VariableIdMake("t")));
        UseLoop(debug);
        EXPECT_EQ(Outcome(pointValue), "number:5");
        ValueText t;
        ValueToString(t, m_self->GetPropertyRef(k));
        EXPECT_STREQ(t.CStr(), "ab<");
        RValue* copied = point->GetPropertyRef(VariableIdMake("t"));
        ASSERT_EQ(RValue_Kind(copied), uint32_t(VALUE_STRING));
        EXPECT_EQ(copied->pRefString, point->GetPropertyRef(s)->pRefString);
        EXPECT_EQ(copied->pRefString->m_refCount.load(), 2);  // the two members, nothing left over
        Script_Free();
    }
}

TEST_F(FastLoopTest, CodeThatCannotSeeItsLocalsIsEnteredWithout) {
    struct Case {
        const char* code;
        bool unused;
    };
    const Case cases[] = {
        {"push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n", true},
        {"push.v self.k\npush.v global.g\nadd.v.v\npop.v.v self.k\nb e\ne:\nexit.i\n", true},
        {"push.v argument.argument0\ncall.i main 1\nret.v\n", true},
        {"pushl.v x\nret.v\n", false},
        {"push.v argument.argument0\npop.v.v local.x\n", false},
        {"push.v local.x\nret.v\n", false},
        {"call.i seven 0\nret.v\n", false},            // a builtin may keep the running locals
        {"pushi.e -7\npush.v stack.x\nret.v\n", false},  // an instance from the stack
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Build({{"main", c.code}});
        VMBuffer* buffer = Script_Get(0)->m_code->m_buffer;
        buffer->Prepare();
        EXPECT_EQ(buffer->m_localsUnused, c.unused);
        Script_Free();
    }
}

TEST_F(FastLoopTest, RecursionWithoutLocalsAndWithThemAgree) {
    // fib through arguments only (entered without locals) and the same through a local.
    const char* viaArgument =
        "push.v argument.argument0\npushi.e 2\nset.i.v lt\nbf r\npush.v argument.argument0\nret.v\n"
        "r:\npush.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i main 1\n"
        "push.v argument.argument0\npushi.e 2\nsub.i.v\ncall.i main 1\nadd.v.v\nret.v\n";
    const char* viaLocal =
        "push.v argument.argument0\npop.v.v local.n\npushl.v n\npushi.e 2\nset.i.v lt\nbf r\npushl.v n\nret.v\n"
        "r:\npushl.v n\npushi.e 1\nsub.i.v\ncall.i main 1\npushl.v n\npushi.e 2\nsub.i.v\ncall.i main 1\n"
        "add.v.v\nret.v\n";
    EXPECT_EQ(BothLoops(viaArgument, Real(15)), "number:610");
    EXPECT_EQ(BothLoops(viaLocal, Real(15)), "number:610");
}

TEST_F(FastLoopTest, LocalElementStoresGrowCopyAndRefuseAsTheElementStoreDoes) {
    auto makeArray = [](int64_t owner, uint32_t flags) {
        RValue v = Value(VALUE_ARRAY);
        v.pRefArray = NewArrayObject();
        Array_Grow(v.pRefArray, 3);
        for (int i = 0; i < 3; ++i) v.pRefArray->m_items[i] = Real(i + 1);
        v.pRefArray->m_owner = owner;
        v.pRefArray->m_arrayFlags = flags;
        return v;
    };
    // a = argument0; a[1] = 9; a[5] = 7 (growing it); the result is a[1] + a[4] + a[5].
    const char* code =
        "push.v argument.argument0\npop.v.v local.a\n"
        "pushi.e 9\nconv.i.v\npushi.e 1\npop.v.v local.a[]\n"
        "pushi.e 7\nconv.i.v\npushi.e 5\npop.v.v local.a[]\n"
        "pushi.e 1\npush.v local.a[]\npushi.e 4\npush.v local.a[]\nadd.v.v\n"
        "pushi.e 5\npush.v local.a[]\nadd.v.v\nret.v\n";
    struct Case {
        int64_t owner;
        uint32_t flags;
        const char* expected;
        double originalSecond;  // element 1 of the array handed in, afterwards
    };
    const Case cases[] = {
        {0, 0, "number:16", 9},        // no stamp yet: the run's own array, written in place
        {777, 0, "number:16", 2},      // another owner's shared array: copied before the write
        {0, 1, "error:Unable to write to immutable array", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        for (bool debug : {false, true}) {
            RValue array = makeArray(c.owner, c.flags);
            array.pRefArray->IncRef();  // the test's hold: the run's copy makes it shared
            Build({{"main", code}});
            UseLoop(debug);
            EXPECT_EQ(Outcome(array), c.expected) << (debug ? "debug loop" : "fast loop");
            EXPECT_EQ(array.pRefArray->m_items[1].val, c.originalSecond);
            Script_Free();
            UseLoop(false);
        }
    }
}
