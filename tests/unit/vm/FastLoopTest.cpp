// The fast loop's inline cases and instruction sequences against the handlers: every program runs
// once in the fast loop and once in the debug loop (which calls the handlers one instruction at a
// time) and both must give the same value or the same error, including the operands a case
// leaves to its handler (strings, NaN, a zero divisor, unset locals, arrays in the target).
// Also: branch counting, branches into the middle of a sequence, member and conversion fast
// paths, and which code is entered without a locals struct; script calls, function-value calls and
// returns made inline against the handlers' frames (results, errors and their call stacks).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "vm/CallStackBuiltin.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/ProgramFile.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_Frames.h"
#include "vm/VM_MathKernels.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_Register.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

namespace {

void F_Seven(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 7); }

// set_tolerance(e): the compares' tolerance set to e as it is, any sign (math_set_epsilon refuses
// some).
void F_SetTolerance(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    g_MathEpsilon = args[0].val;
    RValue_SetReal(&result, 0);
}

// refs(s): the references a string's record counts (the argument's own among them); -1 for any
// other value.
void F_Refs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const bool text = argc >= 1 && RValue_Kind(&args[0]) == VALUE_STRING && args[0].pRefString;
    RValue_SetReal(&result, text ? args[0].pRefString->RefCount() : -1);
}

// call2(id, x, y): calls script `id` as a sort calls its comparator (JS_Call with copies of x and
// y, which the callee may assign to) and gives "result|x|y" with the copies as they came back.
// call2x(id, x, y): the same three times through one JSRepeatedCalls, as a sort's comparisons run,
// each with fresh copies; the one text when all three agree and the held value-stack block went
// back to the pool at the end, else what differed.
std::string CallWithCopies(JSRepeatedCalls* calls, KQObjectBase* fn, const RValue* args) {
    RValue pair[2]{};
    pair[0].kind = pair[1].kind = VALUE_UNSET;
    RValue_Copy(&pair[0], &args[1]);
    RValue_Copy(&pair[1], &args[2]);
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    if (calls) calls->Call(nullptr, nullptr, &r, fn, 2, pair);
    else JS_Call(nullptr, nullptr, &r, fn, 2, pair);
    std::string text;
    for (const RValue* v : {&r, &pair[0], &pair[1]}) {
        ValueText t;
        ValueToString(t, v);
        text += std::string(text.empty() ? "" : "|") + t.CStr();
    }
    RValue_Free(&r);
    RValue_Free(&pair[0]);
    RValue_Free(&pair[1]);
    return text;
}

void F_Call2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue fn{};
    if (argc < 3 || !MakeMethodForFunctionId(&fn, RValueToInt32(&args[0]))) return;
    RValue_SetString(&result, CallWithCopies(nullptr, fn.pObj, args).c_str());
}

void F_Call2Repeated(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue fn{};
    if (argc < 3 || !MakeMethodForFunctionId(&fn, RValueToInt32(&args[0]))) return;
    const uint32_t used = VMStackPool_UsedCount();
    std::string texts[3];
    {
        JSRepeatedCalls calls;
        for (std::string& text : texts) text = CallWithCopies(&calls, fn.pObj, args);
    }
    std::string text = texts[0];
    if (texts[1] != text || texts[2] != text) text = "differ:" + texts[0] + "/" + texts[1] + "/" + texts[2];
    if (VMStackPool_UsedCount() != used) text += " (a block kept)";
    RValue_SetString(&result, text.c_str());
}

// script_execute as the game's builtin runs it: the script its index names run as a run of its
// own with copies of the arguments after the index, self and other the caller's; anything else
// the builtin's error.
void F_Execute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t id = argc > 0 ? RValueToInt32(&args[0]) : -1;
    if (id < kScriptFunctionIdBase || !Script_Get(id - kScriptFunctionIdBase)) {
        RaiseRuntimeErrorText("Trying to execute non-existing script.");
        return;
    }
    std::vector<RValue> copies(size_t(argc - 1));
    for (int i = 1; i < argc; ++i) {
        copies[size_t(i - 1)] = RValue_Undefined();
        RValue_Copy(&copies[size_t(i - 1)], &args[i]);
    }
    ScriptArguments arguments{argc - 1, copies.data()};
    RValue value = RValue_Undefined();
    Script_Perform(id - kScriptFunctionIdBase, self, other, argc - 1, &value, &arguments);
    for (RValue& copy : copies) RValue_Free(&copy);
    RValue_Free(&result);
    result = value;
}

}  // namespace

// Programs take argument0 into the local x first.
static const char* kTakeX = "push.v argument.argument0\npop.v.v local.x\n";

class FastLoopTest : public BothLoopsTest {
protected:
    // A switch run for one value: what both loops give (see ExpectOutcome).
    struct SwitchRow {
        RValue x;
        const char* expected;
    };
    // `code` (after x is taken) in both loops for each row's value, let go of afterwards.
    void ExpectSwitchOutcomes(const std::string& code, const std::vector<SwitchRow>& rows) {
        for (const SwitchRow& row : rows) {
            ExpectOutcome(BothLoops(std::string(kTakeX) + code, row.x), row.expected);
            RValue x = row.x;
            RValue_Free(&x);
        }
    }
    // A loop of 5000 turns over a switch's case tests (`tests`: the switched value pushed, then the
    // tests, each branching to "next", where the value is dropped), with x as given: both loops
    // count the same branches.
    void ExpectSwitchBranchesCounted(const std::string& tests, const RValue& x) {
        Build({{"main", std::string(kTakeX) +
                            "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 5000\nset.i.v lt\nbf done\n" + tests +
                            "next:\npopz.v\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v i\nret.v\n"}});
        uint32_t counted[2];
        for (bool debug : {false, true}) {
            UseLoop(debug);
            const uint32_t before = g_BranchCounter;
            EXPECT_EQ(Outcome(x), "number:5000");
            counted[debug] = g_BranchCounter - before;
        }
        EXPECT_EQ(counted[0], counted[1]);
        Script_Free();
    }
    void SetUp() override {
        BothLoopsTest::SetUp();
        RegisterBuiltin("seven", F_Seven, 0, 0);
        RegisterBuiltin("set_tolerance", F_SetTolerance, 1, 0);
        RegisterBuiltin("refs", F_Refs, 1, 0);
        RegisterBuiltin("call2", F_Call2, 3, 0);
        RegisterBuiltin("call2x", F_Call2Repeated, 3, 0);
        RegisterBuiltin("debug_get_callstack", F_DebugGetCallstack, -1, 0);
    }
    // `arguments[i]`: the declared argument count of script i (1 when not given); the scripts named
    // in `constructors` are constructors.
    void Build(const std::vector<std::pair<std::string, std::string>>& scripts,
               const std::vector<uint16_t>& arguments = {}, const std::vector<std::string>& constructors = {}) {
        ProgramSpec program;
        for (size_t i = 0; i < scripts.size(); ++i) {
            program.asmBlocks[scripts[i].first] = scripts[i].second;
            const uint16_t declared = i < arguments.size() ? arguments[i] : 1;
            program.entries.push_back({scripts[i].first, scripts[i].first, 0, 4, declared, 0});
            const bool constructor =
                std::find(constructors.begin(), constructors.end(), scripts[i].first) != constructors.end();
            program.scripts.push_back({scripts[i].first, uint32_t(i) | (constructor ? 0x80000000u : 0u)});
        }
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
    }
    // The builtins the compiler's try blocks call (try_hook, try_unhook, finish_catch,
    // finish_finally) and throw.
    static void RegisterTryBuiltins() {
        RegisterBuiltin("try_hook", F_TryHook, 2, 0);
        RegisterBuiltin("try_unhook", F_TryUnhook, 0, 0);
        RegisterBuiltin("finish_catch", JS_Builtin_FinishCatch, 0, 0);
        RegisterBuiltin("finish_finally", JS_Builtin_FinishFinally, 0, 0);
        RegisterBuiltin("throw", JS_Builtin_Throw, 1, 0);
    }
    // Every script's prepared form made now, so that the fast loop enters callees inline from
    // their first call (an unprepared callee goes through the general entry, which prepares it).
    void PrepareAll() {
        for (int32_t i = 0; i < Script_Count(); ++i)
            if (CScript* s = Script_Get(i); s && s->m_code && s->m_code->m_buffer) s->m_code->m_buffer->Prepare();
    }
    // "main"'s result (kind:text; an array: its elements) or "error:" and the first line of the
    // raised message (`wholeError`: all of it and the call stack).
    std::string Outcome(const RValue& argument, bool wholeError = false) {
        RValue arg = argument;
        RValue_TakeReference(arg.kind, arg.ptr);
        RValue result = Value(VALUE_UNDEFINED);
        std::string text;
        std::string error;
        auto run = [&] {
            ScriptArguments block{1, &arg};
            Script_Perform(Script_Find("main"), m_self, m_self, 1, &result, &block);
            if (RValue_Kind(&result) == VALUE_ARRAY) {
                for (int32_t i = 0; i < result.pRefArray->m_length; ++i) {
                    ValueText t;
                    ValueToString(t, &result.pRefArray->m_items[i]);
                    text += std::string(i ? "," : "") + t.CStr();
                }
            } else {
                ValueText t;
                ValueToString(t, &result);
                text = std::string(KindName(&result)) + ":" + t.CStr();
            }
            RValue_Free(&result);
        };
        try {
            run();
        } catch (const KQTXLException& e) {
            error = MemberText(e.m_value, "message");
            if (wholeError) error += "| " + MemberText(e.m_value, "stacktrace");
        }
        RValue_Free(&arg);
        EXPECT_EQ(VMStackPool_UsedCount(), 0u);
        if (error.empty()) return text;
        return "error:" + (wholeError ? error : error.substr(0, error.find('\n')));
    }
    // The outcome in both loops, which must agree.
    // The whole outcome of `scripts` (main first, run with the real 3) in the fast loop, checked
    // against the handler-only loop's.
    // `onTheForm`: scripts the register form must take whole.
    std::string ScriptsInBothLoops(const std::vector<std::pair<std::string, std::string>>& scripts,
                                   const std::vector<uint16_t>& arguments,
                                   const std::vector<std::string>& constructors = {},
                                   const std::vector<std::string>& onTheForm = {}) {
        std::string outcomes[3];
        const bool registerForm = VMRegisterFormEnabled;
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            Build(scripts, arguments, constructors);
            PrepareAll();
            if (way == 0)
                for (const std::string& name : onTheForm) {
                    CScript* script = Script_Get(Script_Find(name.c_str()));
                    EXPECT_TRUE(VMRegister_Runs(script->m_code))
                        << name << ": " << vmreg::TranslateScript(script).reason;
                }
            UseLoop(way == 2);
            outcomes[way] = Outcome(Real(3), true);
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
        EXPECT_EQ(outcomes[1], outcomes[2]);
        return outcomes[0];
    }
    // `code` run with the argument `x` on the register form must be taken by it whole and give what
    // both stack loops give (Agreed), `expected` (ExpectOutcome). `afterBuild` runs before the run.
    void ExpectOnTheRegisterForm(const std::string& code, const RValue& x, const std::string& expected,
                                 const std::function<void()>& afterBuild = nullptr) {
        Build({{"main", code}});
        if (afterBuild) afterBuild();
        const uint64_t before = VMRegisterRuns;
        const std::string outcome = Agreed([&] { return Outcome(x, true); }, code);
        EXPECT_EQ(VMRegisterRuns, before + 1);
        ExpectOutcome(outcome, expected);
        Script_Free();
    }
    // A case of ExpectCasesOnTheRegisterForm.
    struct RegisterCase {
        std::string code;
        RValue x;
        const char* expected;
    };
    // Each case (its `code` after x is taken into a local, its argument `x`, its `expected`) as
    // ExpectOnTheRegisterForm checks it; each x released after.
    template <class Cases>
    void ExpectCasesOnTheRegisterForm(const Cases& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.code);
            ExpectOnTheRegisterForm(std::string(kTakeX) + c.code, c.x, c.expected);
            RValue x = c.x;
            RValue_Free(&x);
        }
    }
    // `expected` ending in "*" is a prefix of the outcome (the rest is whatever both loops agree on).
    // `expected` whole, or a prefix before a closing '*'; "error:*TEXT*" is an error whose message
    // holds TEXT.
    static void ExpectOutcome(const std::string& outcome, const std::string& expected) {
        if (expected.size() > 8 && expected.rfind("error:*", 0) == 0 && expected.back() == '*') {
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
            EXPECT_NE(outcome.find(expected.substr(7, expected.size() - 8)), std::string::npos) << outcome;
        } else if (!expected.empty() && expected.back() == '*')
            EXPECT_EQ(outcome.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, expected);
    }
    std::string BothLoops(const std::string& code, const RValue& argument) {
        Build({{"main", code}});
        const std::string fast = Agreed([&] { return Outcome(argument); }, code);
        Script_Free();
        return fast;
    }
    // Each case's code between `before` and `after` run with its x in both loops: the outcome
    // expected ("error:" alone: an error, whatever its text, in both loops alike); each x released
    // afterwards.
    template <class Cases>
    void ExpectCasesIn(const Cases& cases, const std::string& before, const std::string& after) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.code);
            const std::string outcome = BothLoops(before + c.code + after, c.x);
            ExpectOutcome(outcome, std::strcmp(c.expected, "error:") == 0 ? "error:*" : c.expected);
            RValue x = c.x;
            RValue_Free(&x);
        }
    }
    // The same with the code after kTakeX and `prefix`.
    template <class Cases>
    void ExpectCasesWithX(const Cases& cases, const std::string& prefix = "") {
        ExpectCasesIn(cases, std::string(kTakeX) + prefix, "");
    }
    // A case of ExpectBuiltinCallCases: how often the counted builtin's handler runs on the form.
    struct BuiltinCallCase {
        std::string code;
        RValue x;
        const char* expected;
        int32_t handlerCalls;
    };
    // Each case's code after kTakeX run once on the register form, in the stack loop and by the
    // handlers: the outcome expected, the handler (counted by `*calls`) run as often on the form as
    // the case says and in the stack loop as on the form (`stackLoopAsForm`; else the stack loop
    // may call the handler where the form does not), every count a text x took given back (the
    // handler-only loop lets go of its locals later); each x released after.
    void ExpectBuiltinCallCases(const std::vector<BuiltinCallCase>& cases, int32_t* calls,
                                bool stackLoopAsForm = true) {
        for (const BuiltinCallCase& c : cases) {
            SCOPED_TRACE(c.code);
            const std::string code = std::string(kTakeX) + c.code;
            Build({{"main", code}});
            int32_t counted[3] = {0, 0, 0};
            int way = 0;
            const uint64_t before = VMRegisterRuns;
            const std::string outcome = Agreed(
                [&] {
                    *calls = 0;
                    std::string o = Outcome(c.x, true);
                    if (RValue_Kind(&c.x) == VALUE_STRING && way != 2) {
                        EXPECT_EQ(c.x.pRefString->RefCount(), 1) << "way " << way;
                    }
                    counted[way++] = *calls;
                    return o;
                },
                code);
            EXPECT_EQ(VMRegisterRuns, before + 1);
            ExpectOutcome(outcome, c.expected);
            EXPECT_EQ(counted[0], c.handlerCalls) << "on the register form";
            if (stackLoopAsForm) {
                EXPECT_EQ(counted[1], counted[0]) << "in the stack loop";
            }
            Script_Free();
            RValue x = c.x;
            RValue_Free(&x);
        }
    }
};

// The copies a move, an argument, a result, an element or a member access makes word by word
// (vmfast::CopyWords, and VM_MoveValueBits for a builtin's result) carry all sixteen bytes: the payload,
// the flags (a cell reference's mark, a member's attributes) and the kind word with its high bits,
// whatever the destination held, the destination also the source.
TEST(ValueCopies, KeepThePayloadTheFlagsAndTheKindWord) {
    struct Case {
        uint64_t payload;
        uint32_t flags, kind;
    };
    const Case cases[] = {
        {0x3FF8000000000000ull, 0, VALUE_REAL},
        {0x0000123456789ABCull, RVFLAG_CELL_REF, VALUE_PTR},
        {0xFFFFFFFFFFFFFFFFull, RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE, VALUE_INT64},
        {0x8000000000000001ull, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    using Copy = void (*)(void*, const void*);
    for (Copy copy : {Copy(vmfast::CopyWords), Copy(VM_MoveValueBits)}) {
        for (const Case& c : cases) {
            RValue src;
            src.v64 = int64_t(c.payload);
            src.flags = c.flags;
            src.kind = c.kind;
            RValue dst;
            std::memset(static_cast<void*>(&dst), 0xA5, sizeof dst);
            copy(&dst, &src);
            EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0) << std::hex << c.payload << " " << c.flags;
            RValue same = src;
            copy(&same, &same);
            EXPECT_EQ(std::memcmp(&same, &src, sizeof same), 0) << std::hex << c.payload;
        }
    }
}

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
        // a local's truth branched on (while (x), if (!x)): reals about 0.5, a bool, and values the
        // conversion takes (a NaN, a text, undefined)
        {"pushl.v x\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Real(0.6), "number:1"},
        {"pushl.v x\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Real(0.5), "number:0"},
        {"pushl.v x\nconv.v.b\nbt no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Real(-1), "number:1"},
        {"pushl.v x\nconv.v.b\nnot.b.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Real(0),
         "number:1"},
        {"pushl.v x\nconv.v.b\nnot.b.b\nbt no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Real(2),
         "number:1"},
        {"pushl.v x\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Value(VALUE_BOOL),
         "number:0"},
        {"pushl.v x\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", nan, "*"},
        {"pushl.v x\nconv.v.b\nnot.b.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Text("1"),
         "*"},
        {"pushl.v x\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Value(VALUE_UNDEFINED), "*"},
        {"pushl.v y\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n", Real(1), "error:"},
        // two locals operated on and stored; constants made values
        {"pushi.e 4\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\nsub.v.v\npop.v.v local.y\npushl.v y\n"
         "ret.v\n",
         Real(10), "number:6"},
        {"pushi.e 0\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\ndiv.v.v\npop.v.v local.y\npushl.v y\n"
         "ret.v\n",
         Real(10), "*"},
        {"pushl.v x\npushl.v x\nmul.v.v\npop.v.v local.y\npushl.v y\nret.v\n", Value(VALUE_BOOL), "number:0"},
        {"pushi.e 4\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\nsub.v.v\nret.v\n", Real(10), "number:6"},
        {"pushi.e 4\nconv.i.v\npop.v.v local.y\npushl.v y\npushl.v x\nmod.v.v\nret.v\n", Real(0), "error:*"},
        {"pushl.v x\npushl.v z\nmul.v.v\nret.v\n", Real(1), "error:*"},
        {"pushl.v x\npushl.v x\nadd.v.v\npop.v.v local.y\npushl.v y\nret.v\n", Text("ab"), "string:abab"},
        {"pushl.v x\npushl.v z\nadd.v.v\npop.v.v local.y\npushl.v y\nret.v\n", Real(1), "error:*"},
        {"pushl.v x\npushi.e 0\npop.v.v local.y[]\npushl.v x\npushl.v x\nadd.v.v\npop.v.v local.y\npushl.v y\n"
         "ret.v\n",
         Real(2), "number:4"},  // over an array: the general store
        {"pushi.e -3\nconv.i.v\nret.v\n", Real(0), "number:-3"},
        {"push.i 100000\nconv.i.v\nret.v\n", Real(0), "number:100000"},
        {"pushi.e -3\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e 0\nconv.b.v\nret.v\n", Real(0), "bool:0"},
        {"push.d 2.5\nconv.d.v\npushl.v x\nadd.v.v\nret.v\n", Real(1), "number:3.50"},
        {"push.d -0.0\nconv.d.v\nret.v\n", Real(1), "number:0"},
        {"push.s \"ab\"\nconv.s.v\npop.v.v local.y\npushl.v y\npush.s \"c\"\nconv.s.v\nadd.v.v\npushl.v y\n"
         "add.v.v\nret.v\n",
         Real(0), "string:abcab"},
        // a value and a local; a local and a constant compared and branched on
        {"pushi.e 3\nconv.i.v\npushl.v x\nmul.v.v\nret.v\n", Real(4), "number:12"},
        {"pushi.e 3\nconv.i.v\npushl.v x\nmod.v.v\nret.v\n", Real(0), "error:*"},
        {"pushi.e 3\nconv.i.v\npushl.v x\nsub.v.v\nret.v\n", Text("s"), "error:*"},
        {"push.s \"a\"\nconv.s.v\npushl.v x\nadd.v.v\nret.v\n", Text("b"), "string:ab"},
        {"pushi.e 3\nconv.i.v\npushl.v z\nadd.v.v\nret.v\n", Real(1), "error:*"},
        {"pushl.v x\npushi.e 5\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(4.99), "number:1"},
        {"pushl.v x\npushi.e 5\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(5), "number:0"},
        {"pushl.v x\npushi.e 5\nset.i.v ne\nbt yes\npushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n",
         nan, "*"},
        {"pushl.v x\npushi.e 5\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Text("s"), "*"},
        // a value and a double constant
        {"pushl.v x\npush.d 0.25\nmul.d.v\nret.v\n", Real(10), "number:2.50"},
        {"pushl.v x\npush.d 0.25\nsub.d.v\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000), "number:0.75"},
        {"pushl.v x\npush.d 2.5\nmod.d.v\nret.v\n", Real(-6), "number:-1"},
        {"pushl.v x\npush.d 0\nmod.d.v\nret.v\n", Real(6), "error:*"},
        {"pushl.v x\npush.d 0\ndiv.d.v\nret.v\n", Real(6), "*"},
        {"pushl.v x\npush.d 4\ndiv.d.v\nret.v\n", Real(6), "number:1.50"},
        {"pushl.v x\npush.d 0.5\nadd.d.v\nret.v\n", Text("s"), "error:*"},
        {"pushl.v x\npush.d 0.5\nset.d.v lt\nconv.b.v\nret.v\n", Real(0.25), "bool:1"},
        // a constant on the left of an operation on a local and a constant
        {"pushi.e 100\npushl.v x\npushi.e 13\nmod.i.v\nsub.v.i\nret.v\n", Real(41), "number:98"},
        {"pushi.e 100\npushl.v x\npushi.e 13\nmod.i.v\ndiv.v.i\nret.v\n", Real(14), "number:100"},
        {"pushi.e 100\npushl.v x\npushi.e 13\nmod.i.v\ndiv.v.i\nret.v\n", Real(13), "*"},  // by zero
        {"pushi.e 100\npushl.v x\npushi.e 0\nmod.i.v\nsub.v.i\nret.v\n", Real(13), "error:*"},
        {"pushi.e 100\npushl.v x\npushi.e 2\nmul.i.v\nmod.v.i\nret.v\n", Real(0), "error:*"},
        {"pushi.e 3\npushl.v x\npushi.e 2\nadd.i.v\nmul.v.i\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000),
         "number:9"},
        {"pushi.e 3\npushl.v x\npushi.e 2\nadd.i.v\nmul.v.i\nret.v\n", Text("s"), "error:*"},
        {"pushi.e 5\npushl.v x\npushi.e 11\nmod.i.v\nset.v.i lt\nconv.b.v\nret.v\n", Real(17), "bool:1"},
        {"pushi.e 5\npushl.v x\npushi.e 11\nmod.i.v\nset.v.i lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\n"
         "pushi.e 0\nconv.i.v\nret.v\n",
         Real(16), "number:0"},
        {"pushi.e 5\npushl.v x\npushi.e 1\nmul.i.v\nset.v.i eq\nconv.b.v\nret.v\n", Real(5.0000001), "bool:1"},
        {"pushi.e 5\npushl.v x\npushi.e 1\nmul.i.v\nset.v.i ne\nconv.b.v\nret.v\n", nan, "*"},
        {"pushl.v x\npushi.e 8\ndiv.i.v\nret.v\n", Real(-12), "number:-1.50"},
        {"pushl.v x\npushi.e 0\ndiv.i.v\nret.v\n", Real(7), "*"},  // the handler's, whatever it is
        {"pushl.v x\npushi.e 8\ndiv.i.v\nret.v\n", Text("s"), "error:*"},
        {"pushl.v x\npushi.e 4\ndiv.i.v\npop.v.v local.y\npushl.v y\nret.v\n", Real(10), "number:2.50"},
        {"pushl.v x\npushl.v x\npushi.e 2\ndiv.i.v\nadd.v.v\nret.v\n", Real(3), "number:4.50"},
        {"pushl.v x\npushl.v x\npushi.e 0\ndiv.i.v\nadd.v.v\nret.v\n", Real(3), "*"},
        {"pushl.v x\npushl.v x\ndiv.v.v\nret.v\n", Real(3), "number:1"},
        {"pushi.e 0\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\ndiv.v.v\nret.v\n", Real(3), "*"},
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
        // a text stored typed over a text, and over the number x held
        {"push.s \"ab\"\npop.v.s local.y\npush.s \"cd\"\npop.v.s local.y\npushl.v y\nret.v\n", Real(1), "string:cd"},
        {"push.s \"ab\"\npop.v.s local.x\npushl.v x\npushl.v x\nadd.v.v\nret.v\n", Real(1), "string:abab"},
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
        // two locals, a constant and two operations (s + i * 3)
        {"pushi.e 5\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\npushi.e 3\nmul.i.v\nadd.v.v\nret.v\n",
         Real(1), "number:16"},
        {"pushi.e 5\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\npushi.e 3\nmod.i.v\nsub.v.v\nret.v\n",
         Value(VALUE_BOOL, 0x3FF0000000000000), "number:-1"},
        {"pushi.e 5\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\npushi.e 0\nmod.i.v\nadd.v.v\nret.v\n",
         Real(1), "error:DoMod :: Divide by zero"},
        {"pushi.e 5\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\npushi.e 3\nmul.i.v\nadd.v.v\nret.v\n",
         Text("s"), "error:DoAdd :: Execution Error"},
        {"pushi.e 5\nconv.i.v\npop.v.v local.y\npushl.v y\npushl.v x\npushi.e 3\nmul.i.v\nadd.v.v\nret.v\n",
         Text("4"), "error:DoMul :: Execution Error"},  // the inner operand a string
        {"pushl.v x\npushl.v z\npushi.e 3\nmul.i.v\nadd.v.v\nret.v\n", Real(1),
         "error:local variable z(100001) not set before reading it."},
        // a local, a constant, an operation, then compared with a constant and branched on
        {"pushl.v x\npushi.e 7\nmod.i.v\npushi.e 0\nset.i.v eq\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\n"
         "pushi.e 0\nconv.i.v\nret.v\n",
         Real(14), "number:1"},
        {"pushl.v x\npushi.e 7\nmod.i.v\npushi.e 0\nset.i.v eq\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\n"
         "pushi.e 0\nconv.i.v\nret.v\n",
         Real(-15), "number:0"},
        {"pushl.v x\npushi.e 2\nsub.i.v\npushi.e 3\nset.i.v gt\nbt yes\npushi.e 0\nconv.i.v\nret.v\nyes:\n"
         "pushi.e 1\nconv.i.v\nret.v\n",
         nan, "number:0"},
        {"pushl.v x\npushi.e 0\nmod.i.v\npushi.e 0\nset.i.v eq\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\n"
         "pushi.e 0\nconv.i.v\nret.v\n",
         Real(14), "error:DoMod :: Divide by zero"},
        {"pushl.v x\npushi.e 7\nadd.i.v\npushi.e 0\nset.i.v eq\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\n"
         "pushi.e 0\nconv.i.v\nret.v\n",
         Text("a"), "error:DoAdd :: Execution Error"},
        // a member of the struct in a local read and written: a local that holds none
        {"pushl.v x\npush.v stacktop.n\nret.v\n", Real(3), "error:"},
        {"pushi.e 1\nconv.i.v\npushl.v x\npop.v.v stacktop.n\npushi.e 0\nconv.i.v\nret.v\n", Text("p"), "error:"},
        // an argument as the right operand
        {"pushl.v x\npush.v argument.argument0\nmul.v.v\nret.v\n", Real(-3), "number:9"},
        {"pushl.v x\npush.v argument.argument0\nadd.v.v\nret.v\n", Text("ab"), "string:abab"},
        {"pushi.e 5\nconv.i.v\npush.v argument.argument0\nmod.v.v\nret.v\n", Real(0), "error:DoMod :: Divide by zero"},
        // an operation stored into a member of self
        // (the first makes the member, so that the second finds a string there and replaces it)
        {"pushl.v x\npushl.v x\nadd.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Text("ab"), "string:abab"},
        {"pushl.v x\npushl.v x\nadd.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Real(2.5), "number:5"},
        // ... and with an argument as the right operand (a string there: the handlers' concatenation)
        {"pushl.v x\npush.v argument.argument0\nsub.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Real(2.5),
         "number:0"},
        {"pushl.v x\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Text("c"),
         "string:cc"},
        {"pushl.v x\npush.v argument.argument0\nmod.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Real(0),
         "error:DoMod :: Divide by zero"},
        // an operation with a constant stored into a member of the struct in a local: none there
        {"pushi.e 1\nconv.i.v\npushi.e 2\nadd.i.v\npushl.v x\npop.v.v stacktop.n\npushi.e 0\nconv.i.v\nret.v\n",
         Real(1), "error:"},
        // conversions of a value to int32 and bool
        {"push.v argument.argument0\nconv.v.i\nconv.i.v\nret.v\n", Real(-2.7), "number:-2"},
        {"push.v argument.argument0\nconv.v.i\nconv.i.v\nret.v\n", Real(3e10), "number:-2147483648"},
        {"push.v argument.argument0\nconv.v.b\nconv.b.v\nret.v\n", Real(0.5), "bool:0"},
        {"push.v argument.argument0\nconv.v.b\nconv.b.v\nret.v\n", Real(0.51), "bool:1"},
        {"push.v argument.argument0\nconv.v.i\nconv.i.v\nret.v\n", Text("12"), "number:12"},
        {"pushi.e 2\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e 0\nconv.b.v\nret.v\n", Real(0), "bool:0"},
        {"pushi.e -1\nconv.b.v\npushl.v x\nadd.v.v\nret.v\n", Real(2), "number:3"},
        // compares with a constant on the left or a double
        {"pushi.e 5\npushl.v x\nset.v.i lt\nconv.b.v\nret.v\n", Real(6), "bool:1"},
        {"pushi.e 5\npushl.v x\nset.v.i lt\nconv.b.v\nret.v\n", Real(5.0000000001), "bool:0"},
        {"pushi.e 5\npushl.v x\nset.v.i eq\nconv.b.v\nret.v\n", Real(4.99999999999), "bool:1"},
        {"pushi.e 5\npushl.v x\nset.v.i gt\nconv.b.v\nret.v\n", nan, "bool:0"},
        {"pushi.e 5\npushl.v x\nset.v.i ne\nconv.b.v\nret.v\n", Text("5"), "bool:0"},
        {"push.d 2.5\npushl.v x\nset.v.d ge\nconv.b.v\nret.v\n", Real(2.5), "bool:1"},
        {"pushl.v x\npush.d 2.5\nset.d.v le\nconv.b.v\nret.v\n", Real(2.4), "bool:1"},
        {"pushi.e 5\npushl.v x\nset.v.i lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(7), "number:1"},
        // 8-byte constants, constants on the left and division
        {"push.d 2.5\nconv.d.v\nret.v\n", Real(0), "number:2.50"},
        {"push.l 5000000000\nconv.l.v\nret.v\n", Real(0), "int64:5000000000"},
        {"pushl.v x\npush.d 2.5\nmul.d.v\nret.v\n", Real(3), "number:7.50"},
        {"pushl.v x\npush.d 0.5\nadd.d.v\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000), "number:1.50"},
        {"pushl.v x\npush.d 2.5\nmul.d.v\nret.v\n", Text("ab"), "error:"},
        {"pushl.v x\npush.d 2.5\nmod.d.v\nret.v\n", Real(-7), "number:-2"},
        {"pushl.v x\npush.d 0\nmod.d.v\nret.v\n", Real(7), "error:DoMod :: Divide by zero"},
        {"pushi.e 31\npushl.v x\nmul.v.i\nret.v\n", Real(2), "number:62"},
        {"pushi.e 100\npushl.v x\nsub.v.i\nret.v\n", Real(1.5), "number:98.50"},
        {"pushi.e 7\npushl.v x\nmod.v.i\nret.v\n", Real(4), "number:3"},
        {"pushi.e 7\npushl.v x\nmod.v.i\nret.v\n", Real(0), "error:DoMod :: Divide by zero"},
        {"pushi.e 7\npushl.v x\nadd.v.i\nret.v\n", Text("s"), "error:"},
        {"pushi.e 7\npushl.v x\ndiv.v.i\nret.v\n", Real(2), "number:3.50"},
        {"pushi.e 7\npushl.v x\ndiv.v.i\nret.v\n", Real(0), "number:inf"},
        {"pushi.e 7\npushl.v x\nmod.v.i\nret.v\n", Real(-2.5), "number:2"},
        {"push.i 100000\npushl.v x\nsub.v.i\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000), "number:99999"},
        {"pushi.e 7\npushl.v z\nmul.v.i\nret.v\n", Real(1), "error:"},
        {"push.d 0.01\npushl.v x\ndiv.v.d\nret.v\n", Real(4), "number:0.00"},
        {"push.d 1\npushl.v x\ndiv.v.d\nret.v\n", Real(0.25), "number:4"},
        {"pushl.v x\npushi.e 8\ndiv.i.v\nret.v\n", Real(20), "number:2.50"},
        {"pushl.v x\npushl.v x\ndiv.v.v\nret.v\n", Real(0), "number:NaN"},
        {"pushl.v x\npushi.e 0\ndiv.i.v\nret.v\n", Real(1), "number:inf"},
        {"pushl.v x\npushi.e 2\ndiv.i.v\nret.v\n", Text("8"), "number:4"},
        {"pushl.v x\npushi.e 2\ndiv.i.v\nret.v\n", Value(VALUE_UNDEFINED), "error:"},
        // text constants made values: stored, the same constant again, joined and returned
        {"push.s \"ab\"\nconv.s.v\npop.v.v local.y\npush.s \"ab\"\nconv.s.v\npushl.v y\nadd.v.v\npushl.v x\n"
         "add.v.v\nret.v\n",
         Text("c"), "string:ababc"},
        {"push.s \"\"\nconv.s.v\nret.v\n", Real(0), "string:"},
        // a local array's element at a constant index: a real (taken on by the arithmetic after
        // it), a text, beyond the end, below 0, of a local holding no array
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushl.v x\npushi.e 1\npop.v.v local.a[]\n"
         "pushi.e 1\npush.v local.a[]\npushi.e 3\nmul.i.v\npop.v.v local.y\npushi.e 0\npush.v local.a[]\n"
         "pushl.v y\nadd.v.v\nret.v\n",
         Real(2), "number:11"},
        {"pushl.v x\npushi.e 1\npop.v.v local.a[]\npush.i 1\npush.v local.a[]\nret.v\n", Text("s"), "string:s"},
        {"pushl.v x\npushi.e 1\npop.v.v local.a[]\npushi.e 2\npush.v local.a[]\nret.v\n", Real(1), "error:"},
        {"pushl.v x\npushi.e 1\npop.v.v local.a[]\npushi.e -1\npush.v local.a[]\nret.v\n", Real(1), "error:"},
        {"pushi.e 0\npush.v local.a[]\nret.v\n", Real(1), "error:"},
        {"pushl.v x\npop.v.v local.a\npushi.e 0\npush.v local.a[]\nret.v\n", Real(1), "error:"},
        // globals: the first store makes the cell (the general write), later ones replace it
        {"pushl.v x\npop.v.v global.g\npushl.v x\npushi.e 1\nadd.i.v\npop.v.v global.g\npush.v global.g\nret.v\n",
         Real(4), "number:5"},
        {"pushl.v x\npop.v.v global.g\npushl.v x\npop.v.v global.g\npushg.v g\nret.v\n", Text("ab"), "string:ab"},
        {"pushl.v x\npop.v.v global.g\npushi.e 2\nconv.i.v\npop.v.v global.g\npush.v global.g\nret.v\n",
         Text("ab"), "number:2"},
        // a number or bool of its stack type over the cell the first store made (a text let go of),
        // before the last store of undefined, which the reads of a global never set find after it:
        // an int32, a double, an int64 and a compare's bool, as the pop makes each a value
        {"pushl.v x\npop.v.v global.g\npushi.e 7\npop.v.i global.g\npush.v global.g\nret.v\n", Text("ab"),
         "number:7"},
        {"pushl.v x\npop.v.v global.g\npush.d 2.5\npop.v.d global.g\npush.v global.g\nret.v\n", Text("ab"),
         "number:2.50"},
        {"pushl.v x\npop.v.v global.g\npush.l 5\npop.v.l global.g\npush.v global.g\nret.v\n", Real(1),
         "int64:5"},
        {"pushl.v x\npop.v.v global.g\npushl.v x\npushi.e 2\nset.i.v lt\npop.v.b global.g\npush.v global.g\n"
         "ret.v\n",
         Real(1), "bool:1"},
        {"pushl.v x\npop.v.v global.g\npushl.v x\npop.v.v global.g\npush.v global.g\nret.v\n",
         Value(VALUE_UNDEFINED), "undefined:undefined"},
        {"push.v global.never_set\nret.v\n", Real(0), "undefined:undefined"},
        {"pushg.v never_set\nret.v\n", Real(0), "undefined:undefined"},
        // global array elements: the first store makes the array (the general write)
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v global.ga[]\npushl.v x\npushi.e 1\npop.v.v global.ga[]\n"
         "pushi.e 1\npush.v global.ga[]\npushi.e 0\npush.v global.ga[]\nadd.v.v\nret.v\n",
         Real(2), "number:7"},
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v global.gb[]\npushl.v x\npushi.e 3\npop.v.v global.gb[]\n"
         "pushi.e 3\npush.v global.gb[]\nret.v\n",
         Text("s"), "string:s"},
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v global.gc[]\npushi.e 9\npush.v global.gc[]\nret.v\n", Real(0),
         "error:"},
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v global.gd[]\npushl.v x\npushi.e -1\npop.v.v global.gd[]\n"
         "pushi.e 0\npush.v global.gd[]\nret.v\n",
         Real(2), "error:"},
    };
    ExpectCasesWithX(cases);
}


TEST_F(FastLoopTest, SelfMemberUpdatedByAnArgumentGivesWhatTheInstructionsGive) {
    // "self.n = self.m op argument0" after self.k = 5 and self.j = "s" (each run sets them first).
    const std::string init =
        "pushi.e 5\nconv.i.v\npop.v.v self.k\npush.s \"s\"\nconv.s.v\npop.v.v self.j\n";
    struct Case {
        const char* code;
        RValue argument;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // the same member read and written
        {"push.v self.k\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Real(2.5),
         "number:7.50"},
        {"push.v self.k\npush.v argument.argument0\nmod.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Real(-3),
         "number:2"},
        {"push.v self.k\npush.v argument.argument0\nsub.v.v\npop.v.v self.k\npush.v self.k\nret.v\n",
         Value(VALUE_BOOL, 0x3FF0000000000000), "number:4"},
        // another member written: a new one, and one holding a string (replaced)
        {"push.v self.k\npush.v argument.argument0\nmul.v.v\npop.v.v self.fresh\npush.v self.fresh\nret.v\n",
         Real(3), "number:15"},
        {"push.v self.k\npush.v argument.argument0\nmul.v.v\npop.v.v self.j\npush.v self.j\nret.v\n", Real(3),
         "number:15"},
        // operands the sequence leaves to the instructions: a string member or argument, a zero
        // divisor, an undefined argument
        {"push.v self.j\npush.v argument.argument0\nadd.v.v\npop.v.v self.j\npush.v self.j\nret.v\n", Text("t"),
         "string:st"},
        {"push.v self.k\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Text("t"),
         "error:"},
        {"push.v self.k\npush.v argument.argument0\nmod.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Real(0),
         "error:DoMod :: Divide by zero"},
        {"push.v self.j\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\npush.v self.k\nret.v\n", Real(1),
         "error:"},
        {"push.v self.k\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\npush.v self.k\nret.v\n",
         Value(VALUE_UNDEFINED), "error:"},
        // a branch onto the argument read: the member read is skipped, the value below taken
        {"pushi.e 1\nconv.i.v\nb mid\npush.v self.k\nmid:\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\n"
         "push.v self.k\nret.v\n",
         Real(2), "number:3"},
        // in a loop: the cell found once serves every round
        {"pushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\npushi.e 4\nset.i.v lt\nbf done\n"
         "push.v self.k\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\npushl.v i\npushi.e 1\nadd.i.v\n"
         "pop.v.v local.i\nb loop\ndone:\npush.v self.k\nret.v\n",
         Real(0.5), "number:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string outcome = BothLoops(init + c.code, c.argument);
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, c.expected);
        RValue a = c.argument;
        RValue_Free(&a);
    }
}

TEST_F(FastLoopTest, SelfMembersWithConstantsGiveWhatTheInstructionsGive) {
    // "self.n = self.m op k", "self.m op k" and "if (self.m < k)" after self.k = 5 and self.j = "s"
    // (each run sets them first).
    const std::string init =
        "pushi.e 5\nconv.i.v\npop.v.v self.k\npush.s \"s\"\nconv.s.v\npop.v.v self.j\n";
    const std::string test = "bf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    struct Case {
        std::string code;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // the same member read and written, another one (holding a string, or new)
        {"push.v self.k\npushi.e 1\nsub.i.v\npop.v.v self.k\npush.v self.k\nret.v\n", "number:4"},
        {"push.v self.k\npush.i 100000\nmul.i.v\npop.v.v self.j\npush.v self.j\nret.v\n", "number:500000"},
        {"push.v self.k\npushi.e 3\nmod.i.v\npop.v.v self.fresh\npush.v self.fresh\nret.v\n", "number:2"},
        // operands the sequence leaves to the instructions: a string member, a zero divisor
        {"push.v self.j\npushi.e 1\nadd.i.v\npop.v.v self.k\npush.v self.k\nret.v\n", "error:"},
        {"push.v self.k\npushi.e 0\nmod.i.v\npop.v.v self.k\npush.v self.k\nret.v\n", "error:DoMod :: Divide by zero"},
        // the result pushed: an operation, a compare; a string member, a zero divisor
        {"push.v self.k\npushi.e 3\nadd.i.v\nret.v\n", "number:8"},
        {"push.v self.k\npushi.e 2\nmod.i.v\npushi.e 10\nconv.i.v\nmul.v.v\nret.v\n", "number:10"},
        {"push.v self.k\npushi.e 5\nset.i.v eq\nconv.b.v\nret.v\n", "bool:1"},
        {"push.v self.j\npushi.e 3\nadd.i.v\nret.v\n", "error:"},
        {"push.v self.k\npushi.e 0\nmod.i.v\nret.v\n", "error:DoMod :: Divide by zero"},
        // compared and branched on, either way; a string member
        {"push.v self.k\npushi.e 5\nset.i.v ge\n" + test, "number:1"},
        {"push.v self.k\npushi.e 5\nset.i.v lt\n" + test, "number:0"},
        {"push.v self.k\npushi.e 5\nset.i.v eq\nbt no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         "number:0"},
        {"push.v self.j\npushi.e 5\nset.i.v eq\n" + test, "number:0"},
        // a branch onto the constant: the member read is skipped, the value below taken
        {"pushi.e 1\nconv.i.v\nb mid\npush.v self.k\nmid:\npushi.e 2\nadd.i.v\npop.v.v self.k\npush.v self.k\nret.v\n",
         "number:3"},
        // a count down in a loop: the cell found once serves every round
        {"pushi.e 0\npop.v.i local.n\nloop:\npush.v self.k\npushi.e 0\nset.i.v le\nbt done\npush.v self.k\npushi.e 2\n"
         "sub.i.v\npop.v.v self.k\npushl.v n\npushi.e 1\nadd.i.v\npop.v.v local.n\nb loop\ndone:\npushl.v n\nret.v\n",
         "number:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string outcome = BothLoops(init + c.code, Real(0));
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, c.expected);
    }
}

TEST_F(FastLoopTest, MembersOfAStructArgumentGiveWhatTheInstructionsGive) {
    // argument0.m of a struct {n: 4, s: "ab", o: {n: 7}}, as a comparator reads its two items (the
    // member ids are the loaded program's: the struct is made once it is loaded).
    struct Case {
        const char* code;
        bool structArgument;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"push.v argument.argument0\npush.v stacktop.n\npushi.e 1\nadd.i.v\nret.v\n", true, "number:5"},
        {"push.v argument.argument0\npush.v stacktop.s\nret.v\n", true, "string:ab"},
        {"push.v argument.argument0\npush.v stacktop.o\npush.v stacktop.n\nret.v\n", true, "number:7"},
        {"push.v argument.argument0\npush.v stacktop.n\npush.v argument.argument0\npush.v stacktop.o\n"
         "push.v stacktop.n\nsub.v.v\nret.v\n",
         true, "number:-3"},
        {"push.v argument.argument0\npush.v stacktop.n\npushi.e 4\nset.i.v eq\nconv.b.v\nret.v\n", true, "bool:1"},
        // a text read keeps its own reference: the member overwritten after it (and given the text
        // back, for the other loop's run)
        {"push.v argument.argument0\npush.v stacktop.s\npop.v.v local.t\npushi.e 1\nconv.i.v\n"
         "push.v argument.argument0\npop.v.v stacktop.s\npushl.v t\npush.v argument.argument0\n"
         "pop.v.v stacktop.s\npushl.v t\nret.v\n",
         true, "string:ab"},
        // what the pair leaves to the instructions: a member the struct lacks, an argument that is
        // no struct, an argument the run was not given
        {"push.v argument.argument0\npush.v stacktop.missing\nret.v\n", true, "error:"},
        {"push.v argument.argument0\npush.v stacktop.n\nret.v\n", false, "error:"},
        {"push.v argument.argument1\npush.v stacktop.n\nret.v\n", true, "error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Build({{"main", c.code}});
        KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(point);
        KQObjectBase* inner = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(inner);
        RValue_SetReal(point->GetPropertyRef(VariableIdMake("n")), 4);
        RValue_SetString(point->GetPropertyRef(VariableIdMake("s")), "ab");
        RValue innerValue = Value(VALUE_OBJECT);
        innerValue.pObj = inner;
        RValue_Copy(point->GetPropertyRef(VariableIdMake("o")), &innerValue);
        RValue_SetReal(inner->GetPropertyRef(VariableIdMake("n")), 7);
        RValue argument = c.structArgument ? Value(VALUE_OBJECT) : Real(3);
        if (c.structArgument) argument.pObj = point;
        const std::string outcome = Agreed([&] { return Outcome(argument); }, c.code);
        Script_Free();
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, c.expected);
    }
}

TEST_F(FastLoopTest, IntCountsStaticsUndefinedTestsAndIndexedArgumentsGiveWhatTheHandlersGive) {
    // repeat (x) { s += 1 } as the compiler makes it: the count an int32 on the stack.
    const std::string repeat =
        "pushi.e 0\npop.v.i local.s\npushl.v x\nconv.v.i\ndup.i 0\npushi.e 0\nset.i.i le\nbt end\ntop:\n"
        "pushl.v s\npushi.e 1\nadd.i.v\npop.v.v local.s\npush.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt top\nend:\n"
        "popz.i\npushl.v s\nret.v\n";
    // k = 10, then k += x, k a static (written typed and from a value; every run sets it first, as
    // the static struct outlives the run).
    const std::string statics =
        "pushi.e 10\npop.v.i static.k\npush.v static.k\npushl.v x\nadd.v.v\npop.v.v static.k\npush.v static.k\n"
        "ret.v\n";
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        {repeat, Real(5), "number:5"},
        {repeat, Real(0), "number:0"},
        {repeat, Real(-3), "number:0"},
        // conv.i.b is "above 0"; add.i.i and sub.i.i wrap; set.i.i of every kind
        {"pushi.e -2\nconv.i.b\nconv.b.v\nret.v\n", Real(0), "bool:0"},
        {"pushi.e 2\nconv.i.b\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"push.i 2147483647\npushi.e 1\nadd.i.i\nconv.i.v\nret.v\n", Real(0), "number:-2147483648"},
        {"push.i -2147483648\npushi.e 1\nsub.i.i\nconv.i.v\nret.v\n", Real(0), "number:2147483647"},
        {"pushi.e 3\npushi.e 5\nset.i.i lt\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e 5\npushi.e 5\nset.i.i le\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e 5\npushi.e 5\nset.i.i eq\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e 5\npushi.e 4\nset.i.i ne\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e 4\npushi.e 5\nset.i.i ge\nconv.b.v\nret.v\n", Real(0), "bool:0"},
        {"pushi.e -1\npush.i 2147483647\nset.i.i gt\nconv.b.v\nret.v\n", Real(0), "bool:0"},
        // statics: a number added, a string joined (the general add), a read before any write
        {statics, Real(2.5), "number:12.50"},
        {statics, Text("s"), "error:*"},
        {"push.v static.never\nret.v\n", Real(0), "*"},  // the general read (whatever it finds)
        {"pushl.v x\npop.v.v static.k\npushl.v x\npop.v.v static.k\npush.v static.k\nret.v\n", Text("ab"),
         "string:ab"},
        // a value against undefined (a default argument's test, argument[1] past the count), each side
        {"pushl.v x\npushi.e 1\npush.v argument.argument[]\nset.v.v eq\nconv.b.v\nret.v\n", Value(VALUE_UNDEFINED), "bool:1"},
        {"pushl.v x\npushi.e 1\npush.v argument.argument[]\nset.v.v le\nconv.b.v\nret.v\n", Value(VALUE_UNDEFINED), "bool:1"},
        {"pushl.v x\npushi.e 1\npush.v argument.argument[]\nset.v.v lt\nconv.b.v\nret.v\n", Value(VALUE_UNDEFINED), "bool:0"},
        {"pushl.v x\npushi.e 1\npush.v argument.argument[]\nset.v.v eq\nconv.b.v\nret.v\n", Real(0), "bool:0"},
        {"pushi.e 1\npush.v argument.argument[]\npushl.v x\nset.v.v ne\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e 1\npush.v argument.argument[]\npushl.v x\nset.v.v ge\nconv.b.v\nret.v\n", Text("s"), "bool:0"},
        {"pushl.v x\npushi.e 1\npush.v argument.argument[]\nset.v.v ne\nbf same\npushi.e 1\nconv.i.v\nret.v\nsame:\npushi.e 2\n"
         "conv.i.v\nret.v\n",
         Text("s"), "number:1"},
        // argument[i]: in range, past the count, negative; a string argument copied
        {"pushi.e 0\npush.v argument.argument[]\nret.v\n", Real(7), "number:7"},
        {"pushi.e 0\npush.v argument.argument[]\nret.v\n", Text("t"), "string:t"},
        {"pushi.e 1\npush.v argument.argument[]\nret.v\n", Real(7), "undefined:undefined"},
        {"pushi.e -1\npush.v argument.argument[]\nret.v\n", Real(7), "undefined:undefined"},
    };
    ExpectCasesWithX(cases);
}

TEST_F(FastLoopTest, ABranchIntoASequenceRunsFromThere) {
    // The branch lands on the constant of "pushl, const, add": the add then takes the value the
    // code before the branch left.
    const char* code =
        "pushi.e 100\nconv.i.v\nb mid\npushl.v x\nmid:\npushi.e 1\nadd.i.v\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + code, Real(10)), "number:101");
    // Into the second local of "pushl, pushl, const, op, op", and onto the second constant of
    // "pushl, const, op, const, set, bf".
    const char* intoLocals =
        "pushi.e 2\nconv.i.v\npop.v.v local.y\npushi.e 100\nconv.i.v\nb mid\npushl.v x\nmid:\npushl.v y\n"
        "pushi.e 3\nmul.i.v\nadd.v.v\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + intoLocals, Real(10)), "number:106");
    const char* intoCompare =
        "pushi.e 0\nconv.i.v\nb mid\npushl.v x\npushi.e 7\nmod.i.v\nmid:\npushi.e 0\nset.i.v eq\nbf no\npushi.e 1\n"
        "conv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + intoCompare, Real(10)), "number:1");
    // Onto the operation of "push.v argument, op".
    const char* intoArgumentOp =
        "pushl.v x\npushl.v x\nb mid\npush.v argument.argument0\nmid:\nsub.v.v\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + intoArgumentOp, Real(10)), "number:0");
}

TEST_F(FastLoopTest, AStackUnderflowInsideASequenceNamesTheInstructionThatMadeIt) {
    // The compare of "const, set, bf" and of "set, bf" takes more than the stack holds (the
    // bytes beyond read as a real 0 here; its 4-byte result lands in the base frame's "with"
    // state, which nothing reads afterwards): both loops name the compare.
    const char* programs[] = {
        "pushi.e 0\npushi.e 0\nset.i.v eq\nbf no\nno:\npushi.e 0\nconv.i.v\nret.v\n",
        "pushi.e 0\npushi.e 0\nconv.i.v\nset.v.v eq\nbf no\nno:\npushi.e 0\nconv.i.v\nret.v\n",
    };
    for (const char* code : programs) {
        SCOPED_TRACE(code);
        EXPECT_EQ(BothLoops(code, Real(1)).rfind("error:Value stack underflow at ", 0), 0u);
    }
}

TEST_F(FastLoopTest, LoopsCountEveryBranchAsTheHandlersDo) {
    // 10,000 rounds of a fused compare-and-branch and a plain branch cross the every-4,096th
    // branch that goes to the handler (which pumps the messages); the step adds a constant or
    // another local (each step's sequence takes the closing branch itself).
    // The test compares with another local or with a constant.
    const char* tests[] = {"pushl.v i\npushl.v x\nset.v.v lt\nbf done\n", "pushl.v i\npush.i 10000\nset.i.v lt\nbf done\n"};
    const char* steps[] = {"pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\n",
                           "pushl.v i\npushl.v k\nadd.v.v\npop.v.v local.i\n"};
    for (int variant = 0; variant < 4; ++variant) {
        const char* test = tests[variant / 2];
        const char* step = steps[variant % 2];
        SCOPED_TRACE(std::string(test) + step);
        const std::string code = std::string(kTakeX) +
                                 "pushi.e 0\nconv.i.v\npop.v.v local.i\npushi.e 1\nconv.i.v\npop.v.v local.k\n"
                                 "top:\n" + test + step + "b top\ndone:\npushl.v i\nret.v\n";
        Build({{"main", code}});
        uint32_t counted[2];
        for (bool debug : {false, true}) {
            UseLoop(debug);
            const uint32_t before = g_BranchCounter;
            EXPECT_EQ(Outcome(Real(10000)), "number:10000");
            counted[debug] = g_BranchCounter - before;
        }
        EXPECT_EQ(counted[0], 20001u);
        EXPECT_EQ(counted[1], 20001u);
        Script_Free();
    }
}

TEST_F(FastLoopTest, LocalCopiesGiveWhatTheInstructionsGive) {
    // b = a (pushl a, pop.v.v local.b): numbers, bools, undefined, texts and structs copied in one
    // case; an unset a, an array in a or in b run as the two records.
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const char* copy = "pushl.v x\npop.v.v local.y\npushl.v y\nret.v\n";
    // y = z (a text held by z and y alone), then y = x (a struct); refs(z)
    const char* structOntoText =
        "push.s \"te\"\nconv.s.v\npush.s \"xt\"\nconv.s.v\nadd.v.v\npop.v.v local.z\npushl.v z\n"
        "pop.v.v local.y\npushl.v x\npop.v.v local.y\npushl.v z\ncall.i refs 1\nret.v\n";
    KQObjectBase* const structObject = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(structObject);
    RValue aStruct = Value(VALUE_OBJECT);
    aStruct.pObj = structObject;
    const std::vector<Case> cases = {
        {copy, Real(2.5), "number:2.50"},
        {copy, Value(VALUE_INT32, -7), "int32:-7"},
        {copy, Value(VALUE_INT64, int64_t(1) << 40), "int64:1099511627776"},
        {copy, Value(VALUE_BOOL, 1), "bool:1"},
        {copy, Value(VALUE_UNDEFINED), "undefined:undefined"},
        {copy, Text("ab"), "string:ab"},
        {"pushl.v x\npop.v.v local.x\npushl.v x\nret.v\n", Text("ab"), "string:ab"},  // onto itself
        // the copy holds its own reference: an append to the original makes a new text
        {"pushl.v x\npop.v.v local.y\npushl.v x\npush.s \"c\"\nadd.s.v\npop.v.v local.x\npushl.v y\nret.v\n", Text("ab"),
         "string:ab"},
        {"pushl.v x\npop.v.v local.y\npushl.v x\npush.s \"c\"\nadd.s.v\npop.v.v local.x\npushl.v x\nret.v\n", Text("ab"),
         "string:abc"},
        // the text b held let go
        {"push.s \"old\"\nconv.s.v\npop.v.v local.y\npushl.v x\npop.v.v local.y\npushl.v y\nret.v\n", Real(3),
         "number:3"},
        // an array in a, or in b: the two records
        {"pushi.e 4\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushl.v a\npop.v.v local.y\npushi.e 0\npush.v local.y[]\n"
         "ret.v\n",
         Real(0), "number:4"},
        {"pushi.e 4\nconv.i.v\npushi.e 0\npop.v.v local.y[]\npushl.v x\npop.v.v local.y\npushl.v y\nret.v\n", Real(3),
         "number:3"},
        {"pushl.v z\npop.v.v local.y\npushl.v y\nret.v\n", Real(0), "error:"},  // a never set
        // a b after the store taken with it
        {"pushl.v x\npop.v.v local.y\nb a\npushi.e 1\nconv.i.v\nret.v\na:\npushl.v y\nret.v\n", Real(5), "number:5"},
    };
    ExpectCasesWithX(cases);
    // the text y held let go: z's and the argument's left
    ExpectCasesWithX(std::vector<Case>{{structOntoText, aStruct, "number:2"}});
}

TEST_F(FastLoopTest, EqualTextsBuiltApartAndStoredIntoElementsKeepTheirTexts) {
    // s = x + "cd" built again and again and stored into a local's array, by a constant index and
    // by a converted one, with texts of the same length between them: equal texts may share one
    // record, and every element, and s appended to after its store, reads as it was built.
    const std::string build = "pushl.v x\npush.s \"cd\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n";
    const std::string other = "pushl.v x\npush.s \"ce\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n";
    const auto storeAt = [](int i, bool converted) {
        return converted ? "pushl.v s\npushi.e " + std::to_string(i) +
                               "\npop.v.i local.i\npushl.v i\nconv.v.i\npop.v.v local.a[]\n"
                         : "pushl.v s\npushi.e " + std::to_string(i) + "\npop.v.v local.a[]\n";
    };
    const std::string code = build + storeAt(0, false) + build + storeAt(1, true) + other + storeAt(2, true) +
                             build + storeAt(3, false) +
                             "pushl.v s\npush.s \"e\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n" +
                             storeAt(4, true) + build + storeAt(5, true) + "pushl.v a\nret.v\n";
    ExpectCasesOnTheRegisterForm(std::vector<RegisterCase>{
        {code, Text("ab"), "abcd,abcd,abce,abcd,abcde,abcd"},
        {code, Text("a"), "acd,acd,ace,acd,acde,acd"},
    });
}

TEST_F(FastLoopTest, CopiesAndSwitchEndsInLoopsCountEveryBranchAsTheHandlersDo) {
    // 10,000 rounds crossing the every-4,096th branch the handler takes: a loop closed by a local
    // copy and its b, and a switch whose cases' b's go to the popz.v and the b back to the test.
    const std::string start = std::string(kTakeX) +
                              "pushi.e 0\nconv.i.v\npop.v.v local.i\npushi.e 0\nconv.i.v\npop.v.v local.s\n"
                              "top:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n";
    const std::string bodies[] = {
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.k\npushl.v k\npop.v.v local.i\npushl.v k\npop.v.v local.s\nb top\n",
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\npushl.v i\npushi.e 3\nmod.i.v\n"
        "dup.v 0\npushi.e 0\nset.i.v eq\nbt c0\ndup.v 0\npushi.e 1\nset.i.v eq\nbt c1\nb end\n"
        "c0:\npushl.v s\npushi.e 5\nadd.i.v\npop.v.v local.s\nb end\n"
        "c1:\npushl.v s\npushi.e 7\nadd.i.v\npop.v.v local.s\nb mid\nmid:\nb end\n"
        "end:\npopz.v\nb top\n",
    };
    const char* expected[] = {"number:10000", "number:40003"};
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(bodies[variant]);
        Build({{"main", start + bodies[variant] + "done:\npushl.v s\nret.v\n"}});
        uint32_t counted[2];
        for (bool debug : {false, true}) {
            UseLoop(debug);
            const uint32_t before = g_BranchCounter;
            EXPECT_EQ(Outcome(Real(10000)), expected[variant]);
            counted[debug] = g_BranchCounter - before;
        }
        EXPECT_EQ(counted[0], counted[1]);
        Script_Free();
    }
    // The value dropped at a switch's end released (a text), and a drop with nothing on the stack.
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pushl.v x\nb a\npushi.e 1\nconv.i.v\nret.v\na:\npopz.v\nb z\npushi.e 2\nconv.i.v\nret.v\nz:\npushl.v x\nret.v\n",
         Text("ab"), "string:ab"},
        {"pushl.v x\nb b\nb:\nb a\na:\npopz.v\nb z\nz:\npushl.v x\nret.v\n", Real(4), "number:4"},
        {"b a\na:\npopz.v\nb z\nz:\npushl.v x\nret.v\n", Real(1), "error:"},
    };
    ExpectCasesWithX(cases);
}

TEST_F(FastLoopTest, AnElementReadTakesACompareWithALocalAndAnotherElementRead) {
    // a = [5, 7, "s"], i = 0, j = 1: a real element compared with a local and branched on, and an
    // element read after a real one, each with operands of other forms (the records' own cases).
    const std::string array =
        "pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushi.e 7\nconv.i.v\npushi.e 1\npop.v.v local.a[]\n"
        "push.s \"s\"\nconv.s.v\npushi.e 2\npop.v.v local.a[]\n"
        "pushi.e 0\nconv.i.v\npop.v.v local.i\npushi.e 1\nconv.i.v\npop.v.v local.j\n";
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const char* le = "pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nset.v.v le\nbf no\n"
                     "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    const char* gtTrue = "pushl.v j\nconv.v.i\npush.v local.a[]\npushl.v x\nset.v.v gt\nbt yes\n"
                         "pushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n";
    const char* two = "pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npush.v local.a[]\nsub.v.v\nret.v\n";
    const char* kept = "pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npush.v local.a[]\n"
                       "pop.v.v local.z\npop.v.v local.w\npushl.v z\nret.v\n";
    const char* below = "pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npush.v local.a[]\n"
                        "pop.v.v local.z\npop.v.v local.w\npushl.v w\nret.v\n";
    const char* three = "pushl.v j\nconv.v.i\npush.v local.a[]\npushl.v i\nconv.v.i\npush.v local.a[]\n"
                        "pushl.v x\nconv.v.i\npush.v local.a[]\nadd.v.v\nadd.v.v\nret.v\n";
    const char* store = "pushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.z\npushl.v z\nret.v\n";
    const std::vector<Case> cases = {
        {le, Real(6), "number:1"},
        {le, Real(5), "number:1"},
        {le, Real(4.5), "number:0"},
        {le, Value(VALUE_INT32, 6), "number:1"},
        {le, Value(VALUE_BOOL, 1), "number:0"},
        {le, Text("z"), "*"},
        {le, Value(VALUE_UNDEFINED), "*"},
        {gtTrue, Real(6.5), "number:1"},
        {gtTrue, Real(7), "number:0"},
        {two, Real(1), "number:-2"},
        {two, Real(1.7), "number:-2"},  // the index truncated
        {two, Real(0), "number:0"},
        {two, Real(3), "error:"},   // past the end
        {two, Real(-1), "error:"},  // below 0
        {two, Real(2), "error:"},   // a number less a text
        {kept, Real(2), "string:s"},  // a text element pushed as it is, the real below it
        {below, Real(2), "number:5"},
        {kept, Real(1), "number:7"},
        {three, Real(0), "number:17"},
        {three, Real(2), "error:"},
        // x = a[i]: a real, a text (its own reference: the element replaced after), into a local
        // holding an array, past the end, an index that is no number
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npop.v.v local.z\npushl.v z\nret.v\n", Real(0), "number:5"},
        {store, Real(1), "number:7"},
        {store, Real(2), "string:s"},
        {store, Real(3), "error:"},
        {store, Text("t"), "*"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.z\npush.s \"u\"\nconv.s.v\npushi.e 2\n"
         "pop.v.v local.a[]\npushl.v z\nret.v\n",
         Real(2), "string:s"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.z[]\npushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.z\n"
         "pushl.v z\nret.v\n",
         Real(2), "string:s"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.z[]\npushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.z\n"
         "pushl.v z\nret.v\n",
         Real(0), "number:5"},
    };
    ExpectCasesWithX(cases, array);
}

TEST_F(FastLoopTest, ArithmeticOnArgumentsGivesWhatTheInstructionsGive) {
    // k op argument N (the constant on the left, "6 - from"), a real result then op argument N
    // ("- to"), a op (b op k) on two arguments: reals and bools taken here, anything else (and a
    // refused divisor) by the records.
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const char* less = "pushi.e 6\npush.v argument.argument0\nsub.v.i\nret.v\n";
    const char* lessTwice = "pushi.e 6\npush.v argument.argument0\nsub.v.i\npush.v argument.argument0\nsub.v.v\nret.v\n";
    const std::vector<Case> cases = {
        {less, Real(2), "number:4"},
        {less, Real(-1.5), "number:7.50"},
        {less, [] { RValue b = Real(1); b.kind = VALUE_BOOL; return b; }(), "number:5"},
        {less, Value(VALUE_INT32, 2), "*"},
        {less, Text("a"), "error:"},
        {less, Value(VALUE_UNDEFINED), "error:"},
        {lessTwice, Real(2), "number:2"},
        {lessTwice, Real(0.25), "number:5.50"},
        {"push.i 100000\npush.v argument.argument0\nmul.v.i\nret.v\n", Real(3), "number:300000"},
        {"pushi.e 7\npush.v argument.argument0\nmod.v.i\nret.v\n", Real(4), "number:3"},
        {"pushi.e 7\npush.v argument.argument0\nmod.v.i\nret.v\n", Real(0), "error:"},
        {"pushi.e 6\npush.v argument.argument0\nsub.v.i\npush.v argument.argument0\nmul.v.v\npush.v argument.argument0\n"
         "add.v.v\nret.v\n",
         Real(2), "number:10"},
        // the argument after the real not passed: the record's own read
        {"pushi.e 6\npush.v argument.argument0\nsub.v.i\npush.v argument.argument1\nsub.v.v\nret.v\n", Real(2), "*"},
        // a op (b op k) on two arguments, its result taken on (a compare with a constant, a store)
        {"push.v argument.argument0\npush.v argument.argument0\npushi.e 1\nshr.i.v\nand.v.v\nret.v\n", Real(6), "number:2"},
        {"push.v argument.argument0\npush.v argument.argument0\npushi.e 1\nadd.i.v\nmul.v.v\nret.v\n", Real(4), "number:20"},
        {"push.v argument.argument0\npush.v argument.argument0\npushi.e 1\nshr.i.v\nand.v.v\npushi.e 0\nset.i.v ne\n"
         "bf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(5), "number:0"},
        {"push.v argument.argument0\npush.v argument.argument0\npushi.e 1\nshr.i.v\nand.v.v\npop.v.v local.m\n"
         "pushl.v m\nret.v\n",
         Real(7), "number:3"},
        {"push.v argument.argument0\npush.v argument.argument0\npushi.e 0\nmod.i.v\nadd.v.v\nret.v\n", Real(7), "error:"},
        {"push.v argument.argument0\npush.v argument.argument0\npushi.e 1\nadd.i.v\nmul.v.v\nret.v\n", Text("a"), "error:"},
        {"push.v argument.argument0\npush.v argument.argument1\npushi.e 1\nadd.i.v\nmul.v.v\nret.v\n", Real(4), "*"},
    };
    ExpectCasesWithX(cases);
}

// A test's builtin registered under `name` as the maths kernel's handler, the kernel's own handler
// given back when the test ends.
struct MathBuiltinForTest {
    vmmath::Kernel kernel;
    BuiltinHandler saved;
    MathBuiltinForTest(const char* name, vmmath::Kernel k, BuiltinHandler handler)
        : kernel(k), saved(g_VMMathBuiltins[k]) {
        RegisterBuiltin(name, handler, 1, 0);
        VM_RegisterMathBuiltin(k, handler);
    }
    ~MathBuiltinForTest() { g_VMMathBuiltins[kernel] = saved; }
};

// flr(x): floor, the handler the maths kernel stands for.
void F_Flr(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(&result, std::floor(RValueToReal(&args[0])));
}

TEST_F(FastLoopTest, AResultTakenOnByAMathsBuiltinAndACompareGivesWhatTheInstructionsGive) {
    // argument op k, then op k, then a one-argument maths builtin, then a compare with the value
    // below and its branch ("while (t <= floor((x + 11) / 16))"): taken on in a register; a value
    // below that is no real, a NaN, or an argument of another kind by the records.
    const MathBuiltinForTest flr("flr", vmmath::kFloor, F_Flr);
    using Case = RegisterCase;
    // t (pushed first) compared by `kind` with floor((x + 11) / 16): 1 when the compare holds.
    const auto test = [](const char* t, const char* kind) {
        return std::string(t) +
               "push.v argument.argument0\npushi.e 11\nadd.i.v\npushi.e 16\ndiv.i.v\ncall.i flr 1\nset.v.v " + kind +
               "\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    };
    const char* one = "pushi.e 1\nconv.i.v\n";
    std::vector<Case> cases = {
        // floor(16 / 16) = 1 and floor(15 / 16) = 0 against 1, by every kind
        {test(one, "le"), Real(5), "number:1"},  {test(one, "le"), Real(4), "number:0"},
        {test(one, "lt"), Real(5), "number:0"},  {test(one, "lt"), Real(21), "number:1"},
        {test(one, "eq"), Real(5), "number:1"},  {test(one, "eq"), Real(4), "number:0"},
        {test(one, "ne"), Real(5), "number:0"},  {test(one, "ne"), Real(-30), "number:1"},
        {test(one, "ge"), Real(5), "number:1"},  {test(one, "ge"), Real(21), "number:0"},
        {test(one, "gt"), Real(4), "number:1"},  {test(one, "gt"), Real(5), "number:0"},
        {test(one, "le"), [] { RValue b = Real(5); b.kind = VALUE_BOOL; return b; }(), "number:1"},
        // within the compare's tolerance of equal
        {test("push.d 1.0000000000001\nconv.d.v\n", "eq"), Real(5), "number:1"},
        // what the records do: a text below, a NaN, an argument of another kind
        {test("push.s \"a\"\nconv.s.v\n", "le"), Real(5), "*"},
        {test(one, "le"), Real(std::nan("")), "*"},
        {test(one, "le"), Text("a"), "error:"},
        {test(one, "le"), Value(VALUE_UNDEFINED), "error:"},
        // floor(x / 16) stored into a local, and added to after the builtin
        {"push.v argument.argument0\npushi.e 16\ndiv.i.v\ncall.i flr 1\npop.v.v local.t\npushl.v t\nret.v\n", Real(40),
         "number:2"},
        {"push.v argument.argument0\npushi.e 16\ndiv.i.v\ncall.i flr 1\npushi.e 3\nadd.i.v\nret.v\n", Real(-1),
         "number:2"},
    };
    ExpectCasesIn(cases, "", "");
    // A loop whose test ends so counts every branch as the handlers do.
    Build({{"main",
            "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npush.v argument.argument0\npushi.e 0\nadd.i.v\npushi.e 1\n"
            "div.i.v\ncall.i flr 1\nset.v.v lt\nbf done\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
            "done:\npushl.v i\nret.v\n"}});
    uint32_t counted[2];
    for (bool debug : {false, true}) {
        UseLoop(debug);
        const uint32_t before = g_BranchCounter;
        EXPECT_EQ(Outcome(Real(5000.5)), "number:5000");
        counted[debug] = g_BranchCounter - before;
    }
    UseLoop(false);
    EXPECT_EQ(counted[0], counted[1]);
    Script_Free();
}

// absv(x): fabs, the handler the maths kernel stands for.
void F_AbsValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(&result, std::fabs(RValueToReal(&args[0])));
}

TEST_F(FastLoopTest, ALocalAndAMathsBuiltinOfAnotherLocalGiveWhatTheInstructionsGive) {
    // t op abs(x) ("total + abs(aim)"), stored into t or returned: x a real, an int32 or int64
    // (which the builtin reads as a real), a bool, and kinds the case leaves to the records (a
    // text, undefined, unset); t a real, a bool, and an int32, a text, undefined or unset, which
    // the records take.
    const MathBuiltinForTest absv("absv", vmmath::kAbs, F_AbsValue);
    using Case = RegisterCase;
    const auto with = [](const char* t, const char* op) {
        return std::string(t) + "pushl.v t\npushl.v x\ncall.i absv 1\n" + op +
               "\npop.v.v local.t\npushl.v t\nret.v\n";
    };
    const char* ten = "push.d 10\nconv.d.v\npop.v.v local.t\n";
    const RValue one = Value(VALUE_BOOL, 0x3FF0000000000000);
    std::vector<Case> cases = {
        {with(ten, "add.v.v"), Real(-3), "number:13"},
        {with(ten, "sub.v.v"), Real(-3.5), "number:6.50"},
        {with(ten, "mul.v.v"), Real(2), "number:20"},
        {with(ten, "div.v.v"), Real(-4), "number:2.50"},
        {with(ten, "div.v.v"), Real(0), "*"},  // a zero divisor: the handler's
        {with(ten, "add.v.v"), Value(VALUE_INT32, -3), "number:13"},
        {with(ten, "add.v.v"), Value(VALUE_INT64, -7), "number:17"},
        {with(ten, "add.v.v"), one, "number:11"},
        {with(ten, "add.v.v"), Text("a"), "*"},
        {with(ten, "add.v.v"), Value(VALUE_UNDEFINED), "*"},
        {with("pushi.e 10\npop.v.i local.t\n", "add.v.v"), Real(-3), "number:13"},
        {with("pushi.e 1\nconv.b.v\npop.v.v local.t\n", "add.v.v"), Real(-3), "number:4"},
        {with("push.s \"a\"\nconv.s.v\npop.v.v local.t\n", "add.v.v"), Real(-3), "*"},
        {with("pushb.v undefined\npop.v.v local.t\n", "add.v.v"), Real(-3), "*"},
        {with("", "add.v.v"), Real(-3), "error:*"},  // t unset
        {std::string(ten) + "pushl.v t\npushl.v u\ncall.i absv 1\nadd.v.v\nret.v\n", Real(1),
         "error:*"},  // x unset
        // the result taken on: compared and branched on
        {std::string(ten) + "pushl.v t\npushl.v x\ncall.i absv 1\nadd.v.v\npushi.e 12\nset.i.v gt\nbf no\n"
                            "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(-3), "number:1"},
    };
    ExpectCasesWithX(cases);
}

TEST_F(FastLoopTest, TheStatementAfterALoopTestTakesTheValuesTheTestRead) {
    // i and s start at 0; the loop runs while its test holds (x = 10), the counter step closes it.
    const std::string init = "pushi.e 0\nconv.i.v\npop.v.v local.i\npushi.e 0\nconv.i.v\npop.v.v local.s\n";
    const std::string step = "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushl.v s\nret.v\n";
    struct Case {
        const char* test;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        // s += i mod 3: the counter is the test's left local
        {"top:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n", "pushl.v i\npushi.e 3\nmod.i.v\npushl.v s\nadd.v.v\npop.v.v local.s\n",
         "number:9"},
        // ... its right one (x > i), and a local the test did not read (s = s + 1 + i)
        {"top:\npushl.v x\npushl.v i\nset.v.v gt\nbf done\n", "pushl.v i\npushi.e 2\nmul.i.v\npushl.v s\nadd.v.v\npop.v.v local.s\n",
         "number:90"},
        {"top:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n", "pushl.v s\npushi.e 1\nadd.i.v\npushl.v i\nadd.v.v\npop.v.v local.s\n",
         "number:55"},
        // the statement on the branch's taken side
        {"top:\npushl.v i\npushl.v x\nset.v.v lt\nbt body\nb done\nbody:\n",
         "pushl.v i\npushi.e 3\nmod.i.v\npushl.v s\nadd.v.v\npop.v.v local.s\n", "number:9"},
        // a statement the case leaves to the instructions: a zero divisor
        {"top:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n", "pushl.v i\npushi.e 0\nmod.i.v\npushl.v s\nadd.v.v\npop.v.v local.s\n",
         "error:DoMod :: Divide by zero"},
        // a compare with the statement's local set to a string by the body: the statement's
        // handler path after the first round
        {"top:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n",
         "pushl.v s\npushi.e 1\nadd.i.v\npop.v.v local.s\npush.s \"a\"\nconv.s.v\npop.v.v local.s\n", "error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.test) + c.body);
        const std::string outcome = BothLoops(std::string(kTakeX) + init + c.test + c.body + step, Real(10));
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, c.expected);
    }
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

namespace {
double g_prototypeSetterValue = 0;
bool PrototypeSetter(void*, int32_t, const RValue* value) {
    g_prototypeSetterValue = RValueToReal(value);
    return true;
}
}  // namespace

TEST_F(FastLoopTest, MembersMadeByTheirFirstWriteGiveWhatTheHandlersGive) {
    // A fresh struct (argument0, its prototype holding a "Property" object for "q") and self get
    // their members from writes of every type a pop stores, as a constructor's first writes do.
    const char* code =
        "pushi.e 3\npushl.v x\npop.v.i stacktop.a\n"
        "push.d 2.5\npushl.v x\npop.v.d stacktop.b\n"
        "push.s \"hi\"\npushl.v x\npop.v.s stacktop.c\n"
        "pushi.e 1\npushl.v x\npop.v.b stacktop.d\n"
        "push.l 5\npushl.v x\npop.v.l stacktop.e\n"
        "pushl.v x\npushl.v x\npop.v.v stacktop.f\n"
        "pushi.e 9\npushl.v x\npop.v.i stacktop.q\n"
        "push.s \"me\"\npop.v.s self.g\npushi.e 4\npop.v.i self.h\n"
        "pushi.e 6\npushl.v x\npop.v.i stacktop.a\n"
        "pushl.v x\npush.v stacktop.c\npush.v self.g\nadd.v.v\nret.v\n";
    const char* names[] = {"a", "b", "c", "d", "e", "f", "q"};
    std::string described[2];
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug loop" : "fast loop");
        Build({{"main", std::string(kTakeX) + code}});
        KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        RValue_SetObject(proto->GetPropertyRef(VariableIdMake("q")),
                         NewPropertyObject(nullptr, nullptr, PrototypeSetter));
        KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(point);
        point->SetPrototype(proto);
        RValue pointValue = Value(VALUE_OBJECT);
        pointValue.pObj = point;
        g_prototypeSetterValue = 0;
        UseLoop(debug);
        EXPECT_EQ(Outcome(pointValue), "string:hime");
        EXPECT_EQ(g_prototypeSetterValue, 9);  // the prototype's setter took q
        std::string& text = described[debug];
        for (const char* name : names) {
            RValue* cell = point->FindProperty(VariableIdMake(name));
            if (!cell) {
                text += std::string(name) + "=none ";
                continue;
            }
            ValueText t;
            ValueToString(t, cell);
            text += std::string(name) + "=" + KindName(cell) + ":" + (RValue_Kind(cell) == VALUE_OBJECT ? "" : t.CStr()) +
                    " ";
        }
        RValue* c = point->FindProperty(VariableIdMake("c"));
        ASSERT_NE(c, nullptr);
        // The constant's own record, not a copy: constants' records are not counted.
        const int32_t refs = c->pRefString->RefCount();
        text += "refs=" + (refs >= kRefStringSharedCount ? std::string("constant") : std::to_string(refs)) + " ";
        ValueText g, h;
        ValueToString(g, m_self->GetPropertyRef(VariableIdMake("g")));
        ValueToString(h, m_self->GetPropertyRef(VariableIdMake("h")));
        text += std::string("g=") + g.CStr() + " h=" + h.CStr();
        EXPECT_EQ(point->FindProperty(VariableIdMake("f"))->pObj, point);
        Script_Free();
    }
    UseLoop(false);
    EXPECT_EQ(described[0], described[1]);
    EXPECT_EQ(described[0], "a=number:6 b=number:2.50 c=string:hi d=bool:1 e=int64:5 f=struct: q=none refs=constant g=me h=4");
}

TEST_F(FastLoopTest, ANumberWrittenOverAMembersTextLetsGoOfTheText) {
    // x.t (x a struct in a local, in argument0, or self) holds a counted text; three rounds write
    // a number of each kind over it (the first round over the text, the next over a number) and
    // the member is read back. The text's record must end with our own reference only.
    const auto rounds = [](const std::string& write, const std::string& read) {
        return std::string(kTakeX) +
               "pushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n" +
               write + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" + read + "ret.v\n";
    };
    const std::string local = "pushl.v x\npush.v stacktop.t\n";
    struct Case {
        std::string code;
        const char* expected;
    };
    const Case cases[] = {
        {rounds("push.d 2.5\nconv.d.v\npushl.v x\npop.v.v stacktop.t\n", local), "number:2.50"},
        {rounds("pushl.v i\npushl.v x\npop.v.v stacktop.t\n", local), "number:2"},
        {rounds("pushi.e 7\npushl.v x\npop.v.i stacktop.t\n", local), "number:7"},
        {rounds("pushi.e 1\nconv.b.v\npushl.v x\npop.v.v stacktop.t\n", local), "bool:1"},
        {rounds("push.d 1.5\nconv.d.v\npush.v argument.argument0\npop.v.v stacktop.t\n",
                "push.v argument.argument0\npush.v stacktop.t\n"),
         "number:1.50"},
        {rounds("pushl.v i\npop.v.v self.t\n", "push.v self.t\n"), "number:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Build({{"main", c.code}});
        KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(point);
        RValue pointValue = Value(VALUE_OBJECT);
        pointValue.pObj = point;
        const int32_t t = VariableIdMake("t");
        const uint64_t runs = VMRegisterRuns;
        const std::string outcome = Agreed(
            [&] {
                KQObjectBase* owner = c.code.find("self.t") != std::string::npos ? m_self : point;
                RValue* cell = owner->GetPropertyRef(t);
                RValue_Free(cell);
                RValue_SetString(cell, "held");
                RefString* text = cell->pRefString;
                RefString_AddRef(text);
                std::string result = Outcome(pointValue, true);
                result += " refs=" + std::to_string(text->RefCount());
                RefString_Release(text);
                return result;
            },
            c.code);
        EXPECT_EQ(VMRegisterRuns, runs + 1);  // the first way ran on the register form
        EXPECT_EQ(outcome, std::string(c.expected) + " refs=1");
        Script_Free();
    }
}

namespace {
bool GetterOfSeven(void*, int32_t, RValue* out) {
    *out = Real(7);
    return true;
}
}  // namespace

TEST_F(FastLoopTest, AMemberOfEachKindReadInALoopGivesWhatTheGeneralReadGives) {
    // x.m read three times by one site and the last read returned, x a struct in a local holding
    // a number, a counted text, an array, a struct and an accessor (read through its getter).
    const auto read = [](const std::string& m, const std::string& after) {
        return std::string(kTakeX) +
               "pushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n"
               "pushl.v x\npush.v stacktop." +
               m +
               "\npop.v.v local.y\n"
               "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v y\n" +
               after + "ret.v\n";
    };
    struct Case {
        std::string code;
        const char* expected;
    };
    const Case cases[] = {
        {read("n", ""), "number:2.50"},
        {read("s", ""), "string:held"},
        {read("a", "pop.v.v local.z\npushi.e 1\npush.v local.z[]\n"), "number:4"},
        {read("o", "push.v stacktop.n\n"), "number:2.50"},
        {read("g", ""), "number:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(point);
        RValue pointValue = Value(VALUE_OBJECT);
        pointValue.pObj = point;
        RefString* text = nullptr;
        ExpectOnTheRegisterForm(c.code, pointValue, c.expected, [&] {
            RValue_SetReal(point->GetPropertyRef(VariableIdMake("n")), 2.5);
            RValue_SetString(point->GetPropertyRef(VariableIdMake("s")), "held");
            NewArrayValue(point->GetPropertyRef(VariableIdMake("a")), 2)->m_items[1] = Real(4);
            RValue_SetObject(point->GetPropertyRef(VariableIdMake("o")), point);
            RValue_SetObject(point->GetPropertyRef(VariableIdMake("g")),
                             NewPropertyObject(nullptr, GetterOfSeven, nullptr));
            text = point->GetPropertyRef(VariableIdMake("s"))->pRefString;
            RefString_AddRef(text);
        });
        EXPECT_EQ(text->RefCount(), 2);  // the member's and ours: every copy read was let go of
        RefString_Release(text);
    }
}

TEST_F(FastLoopTest, OneMemberSiteOverSeveralStructsGivesWhatTheHandlersGive) {
    // a = argument0, an array of three structs; six rounds of s += a[k mod 3].n, then
    // a[k mod 3].n = a[k mod 3].n + 10: one read site and one write site meet every struct in
    // turn (each holds n among other members, made in another order). After the first run one
    // struct loses n and gets it back (its old cell freed): the sites must find the new cell.
    const char* code =
        "push.v argument.argument0\npop.v.v local.a\n"
        "pushi.e 0\nconv.i.v\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.k\n"
        "loop:\npushl.v k\npushi.e 6\nset.i.v lt\nbf done\n"
        "pushl.v s\npushl.v k\npushi.e 3\nmod.i.v\nconv.v.i\npush.v local.a[]\npush.v stacktop.n\nadd.v.v\n"
        "pop.v.v local.s\n"
        "pushl.v k\npushi.e 3\nmod.i.v\nconv.v.i\npush.v local.a[]\npush.v stacktop.n\npushi.e 10\nadd.i.v\n"
        "pushl.v k\npushi.e 3\nmod.i.v\nconv.v.i\npush.v local.a[]\npop.v.v stacktop.n\n"
        "pushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\nb loop\n"
        "done:\npushl.v s\nret.v\n";
    const char* others[] = {"p", "q", "r"};
    std::string missing[2];
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug loop" : "fast loop");
        Build({{"main", code}});
        RValue array = Value(VALUE_ARRAY);
        array.pRefArray = NewArrayObject();
        Array_Grow(array.pRefArray, 3);
        KQObjectBase* structs[3];
        for (int i = 0; i < 3; ++i) {
            structs[i] = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            MakeStructObject(structs[i]);
            for (int j = 0; j <= i; ++j) RValue_SetReal(structs[i]->GetPropertyRef(VariableIdMake(others[j])), j);
            RValue_SetReal(structs[i]->GetPropertyRef(VariableIdMake("n")), i + 1);
            RValue v = Value(VALUE_OBJECT);
            v.pObj = structs[i];
            array.pRefArray->m_items[i] = v;
        }
        UseLoop(debug);
        EXPECT_EQ(Outcome(array), "number:42");  // 1 + 2 + 3 + 11 + 12 + 13
        // n of the second struct dropped and made again: a new cell.
        const int32_t n = VariableIdMake("n");
        RValue* old = *structs[1]->m_propertyMap->FindValue(n);
        structs[1]->m_propertyMap->Delete(n);
        FreePropertyCell(old);  // as variable_struct_remove drops a member
        RValue_SetReal(structs[1]->GetPropertyRef(n), 100);
        EXPECT_EQ(Outcome(array), "number:318");  // 21 + 100 + 23 + 31 + 110 + 33
        // n dropped from the second struct for good: its slot, which the sites' layout hint names,
        // is empty now (its freed cell given to a member of the first struct), and the read must
        // fail as the handlers' read fails.
        RValue* made = *structs[1]->m_propertyMap->FindValue(n);
        structs[1]->m_propertyMap->Delete(n);
        FreePropertyCell(made);
        RValue_SetReal(structs[0]->GetPropertyRef(VariableIdMake("z")), 5);
        missing[debug] = Outcome(array);
        RValue_Free(&array);
        Script_Free();
    }
    UseLoop(false);
    EXPECT_EQ(missing[0], missing[1]);
    EXPECT_NE(missing[0].find("not set before reading it"), std::string::npos) << missing[0];
}

TEST_F(FastLoopTest, MemberSitesFollowTheirStructsAcrossLayoutChanges) {
    // Four turns of s = a[k mod 2]; s.m = s.m + 1; t = t + s.m over two structs of two layouts
    // (the step's, the read's and the write's sites each meet both), run once to leave every site
    // its layout hints, then once more after each row's change: the sites must find m where it
    // is now, or fail as the handlers fail where it is gone.
    const char* code =
        "push.v argument.argument0\npop.v.v local.a\n"
        "pushi.e 0\nconv.i.v\npop.v.v local.t\npushi.e 0\nconv.i.v\npop.v.v local.k\n"
        "loop:\npushl.v k\npushi.e 4\nset.i.v lt\nbf done\n"
        "pushl.v k\npushi.e 2\nmod.i.v\nconv.v.i\npush.v local.a[]\npop.v.v local.s\n"
        "pushl.v s\npush.v stacktop.m\npushi.e 1\nadd.i.v\npushl.v s\npop.v.v stacktop.m\n"
        "pushl.v t\npushl.v s\npush.v stacktop.m\nadd.v.v\npop.v.v local.t\n"
        "pushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\nb loop\n"
        "done:\npushl.v t\nret.v\n";
    const auto makeStruct = [](std::initializer_list<std::pair<const char*, double>> members) {
        KQObjectBase* s = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(s);
        for (const auto& [name, value] : members)
            RValue_SetReal(s->GetPropertyRef(VariableIdMake(name)), value);
        return s;
    };
    const auto drop = [](KQObjectBase* s, const char* name) {
        const int32_t id = VariableIdMake(name);
        RValue* cell = *s->m_propertyMap->FindValue(id);
        s->m_propertyMap->Delete(id);
        FreePropertyCell(cell);  // as variable_struct_remove drops a member
    };
    struct Row {
        const char* change;
        std::function<void(KQObjectBase** structs, RValue& array)> apply;
        const char* expected;  // the second run's outcome (the first leaves the first m 12, the second 22)
    };
    const Row rows[] = {
        {"none", [](KQObjectBase**, RValue&) {}, "number:74"},
        {"members added to the first until its map grows",
         [](KQObjectBase** s, RValue&) {
             for (const char* name : {"z0", "z1", "z2", "z3", "z4", "z5", "z6", "z7", "z8", "z9"})
                 RValue_SetReal(s[0]->GetPropertyRef(VariableIdMake(name)), 1);
         },
         "number:74"},
        {"m of the second removed and made again (a new cell)",
         [&](KQObjectBase** s, RValue&) {
             drop(s[1], "m");
             RValue_SetReal(s[1]->GetPropertyRef(VariableIdMake("m")), 100);
         },
         "number:230"},  // 13 + 101 + 14 + 102
        {"m of the first removed, another member made in its place, m made again",
         [&](KQObjectBase** s, RValue&) {
             drop(s[0], "m");
             RValue_SetReal(s[0]->GetPropertyRef(VariableIdMake("y")), 5);
             RValue_SetReal(s[0]->GetPropertyRef(VariableIdMake("m")), 60);
         },
         "number:170"},  // 61 + 23 + 62 + 24
        {"a struct of a third layout in the second's place",
         [&](KQObjectBase**, RValue& array) {
             array.pRefArray->m_items[1].pObj = makeStruct({{"w", 7}, {"v", 8}, {"u", 9}, {"m", 50}});
         },
         "number:130"},  // 13 + 51 + 14 + 52
        {"m of the second removed for good", [&](KQObjectBase** s, RValue&) { drop(s[1], "m"); }, "error:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        Build({{"main", code}});
        const std::string outcome = Agreed(
            [&] {
                KQObjectBase* structs[2] = {makeStruct({{"p", 1}, {"m", 10}}),
                                            makeStruct({{"q", 2}, {"r", 3}, {"m", 20}})};
                RValue array = Value(VALUE_ARRAY);
                array.pRefArray = NewArrayObject();
                Array_Grow(array.pRefArray, 2);
                for (int i = 0; i < 2; ++i) {
                    array.pRefArray->m_items[i] = Value(VALUE_OBJECT);
                    array.pRefArray->m_items[i].pObj = structs[i];
                }
                const std::string first = Outcome(array);
                row.apply(structs, array);
                const std::string second = Outcome(array);
                RValue_Free(&array);
                return first + " " + second;
            },
            row.change);
        Script_Free();
        if (std::strcmp(row.expected, "error:") == 0)
            EXPECT_EQ(outcome.rfind("number:66 error:", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, std::string("number:66 ") + row.expected);
    }
}

TEST_F(FastLoopTest, CodeThatCannotSeeItsLocalsIsEnteredWithout) {
    // `privateLocals`: what reaches the struct only reads or writes a local by name (its struct can
    // be kept for the next call).
    struct Case {
        const char* code;
        bool unused;
        bool privateLocals;
        bool forCallsOnly = false;  // only function-value calls reach it
    };
    const Case cases[] = {
        {"push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n", true, true},
        {"push.v self.k\npush.v global.g\nadd.v.v\npop.v.v self.k\nb e\ne:\nexit.i\n", true, true},
        {"push.v argument.argument0\ncall.i main 1\nret.v\n", true, true},
        {"pushl.v x\nret.v\n", false, true},
        {"push.v argument.argument0\npop.v.v local.x\n", false, true},
        {"push.v local.x\nret.v\n", false, true},
        {"pushi.e 7\nconv.i.v\npushi.e 0\npop.v.v local.u[]\npushi.e 0\npush.v local.u[]\nret.v\n", false, true},
        {"call.i seven 0\nret.v\n", true, true},  // a builtin never sees the running locals...
        {"push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v\n", false, false},  // ...but a closure keeps them
        {"pushi.e -7\npush.v stack.x\nret.v\n", false, false},  // an instance from the stack
        // the static marker's break operations work on the static struct
        {"break.e isstaticok\nbt ready\nbreak.e setstatic\nready:\npush.v argument.argument0\nret.v\n", true, true},
        // a function value called may be "@@script_ref@@" (which marks the struct it keeps supplied)
        {"pushi.e -1\nconv.i.v\npush.v self.f\ncallv.v 0\nret.v\n", false, true, true},
        {"pushi.e -1\nconv.i.v\npush.v self.f\ncallv.v 0\npop.v.v local.r\npushl.v r\nret.v\n", false, true},
    };
    RegisterBuiltin("@@script_ref@@", F_ScriptRef, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Build({{"main", c.code}});
        VMBuffer* buffer = Script_Get(0)->m_code->m_buffer;
        buffer->Prepare();
        EXPECT_EQ(buffer->m_localsUnused, c.unused);
        EXPECT_EQ(buffer->m_localsPrivate, c.privateLocals);
        EXPECT_EQ(buffer->m_localsForCallsOnly, c.forCallsOnly);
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
    // a = argument0; a[1] = 9; a[5] = 7 (growing it); the result is a[1] + a[4] + a[5]: with
    // constant indices, and with indices and values in locals (the element sequences).
    const char* constantIndices =
        "push.v argument.argument0\npop.v.v local.a\n"
        "pushi.e 9\nconv.i.v\npushi.e 1\npop.v.v local.a[]\n"
        "pushi.e 7\nconv.i.v\npushi.e 5\npop.v.v local.a[]\n"
        "pushi.e 1\npush.v local.a[]\npushi.e 4\npush.v local.a[]\nadd.v.v\n"
        "pushi.e 5\npush.v local.a[]\nadd.v.v\nret.v\n";
    const char* localIndices =
        "push.v argument.argument0\npop.v.v local.a\n"
        "pushi.e 1\nconv.i.v\npop.v.v local.i\npushi.e 9\nconv.i.v\npop.v.v local.v\n"
        "pushl.v v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n"
        "pushi.e 5\nconv.i.v\npop.v.v local.i\npushi.e 7\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n"
        "pushi.e 0\nconv.i.v\npop.v.v local.s\n"
        "pushl.v s\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n"
        "pushi.e 4\nconv.i.v\npop.v.v local.i\n"
        "pushl.v s\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n"
        "pushi.e 1\nconv.i.v\npop.v.v local.i\npushl.v s\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\n"
        "ret.v\n";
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
    // The same with forty other locals set first: more than the local cache has entries, so some
    // of the element cases' locals are found past their own entry (or in the map).
    std::string crowded;
    for (int k = 0; k < 40; ++k) crowded += "pushi.e " + std::to_string(k) + "\npop.v.i local.other" + std::to_string(k) + "\n";
    crowded += localIndices;
    for (const char* code : {constantIndices, localIndices, crowded.c_str()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.expected);
            for (bool debug : {false, true}) {
                RValue array = makeArray(c.owner, c.flags);
                array.pRefArray->IncRef();  // the test's hold: the run's copy makes it shared
                Build({{"main", code}});
                UseLoop(debug);
                EXPECT_EQ(Outcome(array), c.expected) << (debug ? "debug loop" : "fast loop") << "\n" << code;
                EXPECT_EQ(array.pRefArray->m_items[1].val, c.originalSecond);
                Script_Free();
                UseLoop(false);
            }
        }
    }
}

TEST_F(FastLoopTest, ArraysStoredIntoLocalsAsTheHandlersStoreThem) {
    // argument0 is an array [1, 2, 3] of no owner yet, held by the test too: stored into a local
    // over each kind of value (an array the local held, the same array included), then written
    // through the local and read; and values stored over a local holding it. Both loops leave
    // the same result, count and owner stamp.
    const char* takeArray = "push.v argument.argument0\npop.v.v local.a\n";
    const char* localArray = "pushi.e 8\nconv.i.v\npushi.e 2\npop.v.v local.a[]\n";  // a fresh [0, 0, 8]
    const char* writeAndRead = "pushi.e 9\nconv.i.v\npushi.e 1\npop.v.v local.a[]\npushi.e 1\npush.v local.a[]\n"
                               "pushi.e 2\npush.v local.a[]\nadd.v.v\nret.v\n";
    struct Case {
        std::string code;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {std::string(takeArray) + writeAndRead, "number:12"},
        {std::string("pushi.e 1\nconv.i.v\npop.v.v local.a\n") + takeArray + writeAndRead, "number:12"},
        {std::string("push.s \"ab\"\nconv.s.v\npop.v.v local.a\n") + takeArray + writeAndRead, "number:12"},
        {std::string(localArray) + takeArray + writeAndRead, "number:12"},
        {std::string(takeArray) + takeArray + writeAndRead, "number:12"},
        {std::string(takeArray) + "pushl.v a\npop.v.v local.a\n" + writeAndRead, "number:12"},
        // the array stored into another local three times over itself, then written through the first
        {std::string(takeArray) + "pushi.e 0\npop.v.i local.j\ntop:\npushl.v j\npushi.e 3\nset.i.v lt\nbf out\n" +
             "pushl.v a\npop.v.v local.b\npushl.v j\npushi.e 1\nadd.i.v\npop.v.v local.j\nb top\nout:\n" +
             writeAndRead,
         "number:12"},
        // the handed-in array over a local's own array, and that array back over it
        {std::string(localArray) + "pushl.v a\npop.v.v local.b\n" + takeArray + "pushl.v b\npop.v.v local.a\n" +
             writeAndRead,
         "number:17"},
        // a number, a string and the array's own element over a local holding the array
        {std::string(takeArray) + "pushi.e 4\nconv.i.v\npop.v.v local.a\npushl.v a\nret.v\n", "number:4"},
        {std::string(takeArray) + "push.s \"cd\"\nconv.s.v\npop.v.v local.a\npushl.v a\nret.v\n", "string:cd"},
        {std::string(takeArray) + "pushi.e 0\npush.v local.a[]\npop.v.v local.a\npushl.v a\nret.v\n", "number:1"},
        // the array stored, then returned through the local
        {std::string(takeArray) + "pushl.v a\nret.v\n", "1,2,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string outcomes[2];
        std::string states[2];
        for (bool debug : {false, true}) {
            RValue array = Value(VALUE_ARRAY);
            array.pRefArray = NewArrayObject();
            Array_Grow(array.pRefArray, 3);
            for (int i = 0; i < 3; ++i) array.pRefArray->m_items[i] = Real(i + 1);
            array.pRefArray->IncRef();
            Build({{"main", c.code}});
            UseLoop(debug);
            outcomes[debug] = Outcome(array);
            const RefDynamicArrayOfRValue* a = array.pRefArray;
            states[debug] = std::to_string(a->m_refCount) + "/" + std::to_string(a->m_owner) + "/" +
                            std::to_string(a->m_items[1].val);
            Script_Free();
            RValue_Free(&array);
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(states[0], states[1]);
        ExpectOutcome(outcomes[0], c.expected);
    }
}

TEST_F(FastLoopTest, ANestedElementWriteCopiesASharedOuterArrayFirst) {
    // argument0 = [[1, 2, 3], [4, 5, 6]], stamped by another owner and held by the test too; the
    // script stores it (in a local, self or a global), writes a[1][2] = 9 (constant indexes, or
    // i = 1.5 converted: a[i][i + 1]) and returns a[1][2]. The array handed in keeps its 6 at every
    // level.
    auto makeNested = [] {
        RValue v = Value(VALUE_ARRAY);
        v.pRefArray = NewArrayObject();
        Array_Grow(v.pRefArray, 2);
        for (int i = 0; i < 2; ++i) {
            RefDynamicArrayOfRValue* inner = NewArrayObject();
            Array_Grow(inner, 3);
            for (int j = 0; j < 3; ++j) inner->m_items[j] = Real(3 * i + j + 1);
            inner->m_owner = 777;
            v.pRefArray->m_items[i] = Value(VALUE_ARRAY);
            v.pRefArray->m_items[i].pRefArray = inner;
        }
        v.pRefArray->m_owner = 777;
        v.pRefArray->IncRef();  // the test's hold: the run's copy makes it shared
        return v;
    };
    const char* places[] = {"local", "self", "global"};
    const char* writes[] = {"pushi.e 1\npush.v A*\npush.i 2\n",
                            "pushl.v i\nconv.v.i\npush.v A*\npushl.v i\npushi.e 1\nadd.i.v\nconv.v.i\n"};
    for (const char* place : places)
        for (const char* write : writes) {
            const std::string a = std::string(place) + ".a";
            std::string indexed = write;
            indexed.replace(indexed.find('A'), 1, a);
            const std::string code = "push.v argument.argument0\npop.v.v " + a + "\n" +  // a = arg
                                     "push.d 1.5\npop.v.d local.i\npushi.e 9\nconv.i.v\n" + indexed +  // a[1]
                                     "break.e popaf\n" +  // [2] = 9
                                     "pushi.e 1\npush.v " + a +
                                     "[]\npush.i 2\nbreak.e pushaf\nret.v\n";  // a[1][2]
            for (bool debug : {false, true}) {
                SCOPED_TRACE(std::string(place) + (debug ? ", debug loop" : ", fast loop") + "\n" + code);
                RValue original = makeNested();
                RefDynamicArrayOfRValue* inner = original.pRefArray->m_items[1].pRefArray;
                Build({{"main", code}});
                UseLoop(debug);
                EXPECT_EQ(Outcome(original), "number:9");
                EXPECT_EQ(original.pRefArray->m_items[1].pRefArray, inner);
                EXPECT_EQ(inner->m_items[2].val, 6.0);
                Script_Free();
                UseLoop(false);
            }
        }
}

TEST_F(FastLoopTest, ScriptCallsAndReturnsGiveWhatTheHandlersGive) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;  // "error:" alone: an error whose whole text both loops agree on
    };
    const std::vector<Case> cases = {
        // fewer arguments than declared: padded with undefined by the general entry
        {{{"main", "push.v argument.argument0\ncall.i f 1\nret.v\n"},
          {"f", "push.v argument.argument2\nret.v\n"}},
         {1, 3},
         "undefined:undefined"},
        // the end of a callee's code returns the real 0; arguments are released (a string)
        {{{"main", "push.s \"abc\"\nconv.s.v\npush.v argument.argument0\ncall.i f 2\npushi.e 1\nadd.i.v\nret.v\n"},
          {"f", "push.v argument.argument1\npop.v.v self.kept\n"}},
         {1, 2},
         "number:1"},
        // an operation or an argument read right before the return; a string result
        {{{"main", "push.v argument.argument0\ncall.i f 1\npush.v argument.argument0\ncall.i g 1\nadd.v.v\nret.v\n"},
          {"f", "push.v argument.argument0\npushi.e 3\nconv.i.v\nmul.v.v\nret.v\n"},
          {"g", "push.v argument.argument0\nret.v\n"}},
         {1, 1, 1},
         "number:12"},
        {{{"main", "push.s \"ab\"\nconv.s.v\ncall.i f 1\nret.v\n"},
          {"f", "push.v argument.argument0\npush.v argument.argument0\nadd.v.v\nret.v\n"}},
         {1, 1},
         "string:abab"},
        // a callee with locals of its own, the caller's locals intact afterwards
        {{{"main", "pushi.e 5\nconv.i.v\npop.v.v local.y\npush.v argument.argument0\ncall.i f 1\npushl.v y\n"
                   "add.v.v\nret.v\n"},
          {"f", "push.v argument.argument0\npop.v.v local.y\npushl.v y\npushl.v y\nmul.v.v\nret.v\n"}},
         {1, 1},
         "number:14"},
        // a recursion whose levels each have locals and take a string (released by each return),
        // every level reading its own local after the call
        {{{"main", "push.s \"s\"\nconv.s.v\npush.v argument.argument0\ncall.i f 2\nret.v\n"},
          {"f", "push.v argument.argument0\npop.v.v local.y\npushl.v y\npushi.e 0\nset.i.v gt\nbf base\n"
                "push.v argument.argument1\npushl.v y\npushi.e 1\nsub.i.v\ncall.i f 2\npushl.v y\nadd.v.v\n"
                "ret.v\nbase:\npushl.v y\nret.v\n"}},
         {1, 2},
         "number:6"},
        // an error two calls down: the message and its call stack
        {{{"main", "push.v argument.argument0\ncall.i outer 1\nret.v\n"},
          {"outer", "push.v argument.argument0\ncall.i inner 1\nret.v\n"},
          {"inner", "pushl.v unset\nret.v\n"}},
         {1, 1, 1},
         "error:"},
        // the call stack seen from two calls down, through ret and through the end of code
        {{{"main", "push.v argument.argument0\ncall.i outer 1\nret.v\n"},
          {"outer", "push.v argument.argument0\ncall.i inner 1\npop.v.v self.stack\n"},
          {"inner", "call.i debug_get_callstack 0\nret.v\n"}},
         {1, 1, 1},
         "number:0"},
        {{{"main", "push.v argument.argument0\ncall.i inner 1\nret.v\n"},
          {"inner", "call.i debug_get_callstack 0\nret.v\n"}},
         {1, 1},
         "inner,main,0"},
        // exit.i: undefined for the caller, also when it drops the result at once; and the call
        // stack seen from a callee that exits
        {{{"main", "push.v argument.argument0\ncall.i f 1\nret.v\n"},
          {"f", "push.v argument.argument0\npop.v.v self.seen\nexit.i\n"}},
         {1, 1},
         "undefined:undefined"},
        {{{"main", "push.v argument.argument0\ncall.i f 1\npopz.v\npush.v self.seen\nret.v\n"},
          {"f", "push.v argument.argument0\npushi.e 1\nadd.i.v\npop.v.v self.seen\nexit.i\n"}},
         {1, 1},
         "number:4"},
        {{{"main", "push.v argument.argument0\ncall.i outer 1\nret.v\n"},
          {"outer", "push.v argument.argument0\ncall.i inner 1\npop.v.v self.stack\nexit.i\n"},
          {"inner", "call.i debug_get_callstack 0\npop.v.v self.inner\nexit.i\n"}},
         {1, 1, 1},
         "undefined:undefined"},
        // dup.v 0 of a string and of a struct method call's element
        {{{"main", "push.s \"ab\"\nconv.s.v\ndup.v 0\nadd.v.v\nret.v\n"}}, {1}, "string:abab"},
        {{{"main", "push.v argument.argument0\ndup.v 0\nmul.v.v\nret.v\n"}}, {1}, "number:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.back().second);
        const std::string outcome = ScriptsInBothLoops(c.scripts, c.arguments);
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_NE(outcome.find("inner"), std::string::npos) << outcome;
        else
            EXPECT_EQ(outcome, c.expected);
    }
}

// A loop whose locals the cases read and write inline, calling a script on each turn: the callee
// (with locals of the same names, without locals, returning by ret.v or by the end of its code,
// running a handler) leaves the caller's local cells as they were, and the caller's cases find
// its own cells again after each return.
TEST_F(FastLoopTest, ALoopsLocalsStayItsOwnAcrossCallsAndReturns) {
    const std::string main =
        "push.v argument.argument0\npop.v.v local.n\npushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\n"
        "top:\npushl.v i\npushl.v n\nset.v.v lt\nbf done\npushl.v s\npushl.v i\ncall.i f 1\nadd.v.v\n"
        "pop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\npushl.v s\npushl.v i\npushi.e 1000\nmul.i.v\nadd.v.v\nret.v\n";
    struct Case {
        const char* callee;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"push.v argument.argument0\npop.v.v local.i\npushl.v i\npushi.e 10\nmul.i.v\npop.v.v local.s\n"
         "pushl.v s\nret.v\n",
         "number:3030"},
        {"push.v argument.argument0\npushi.e 10\nmul.i.v\nret.v\n", "number:3030"},
        {"push.v argument.argument0\npop.v.v local.i\npushi.e 7\nconv.i.v\npop.v.v local.s\n", "number:3000"},
        {"push.v argument.argument0\npop.v.v local.s\ncall.i seven 0\npushl.v s\nadd.v.v\npop.v.v local.n\n"
         "pushl.v n\nret.v\n",
         "number:3024"},
        {"pushi.e 2\nconv.i.v\npop.v.v local.k\npushl.v k\ncall.i g 1\nret.v\n", "number:3018"},
    };
    const std::string g = "push.v argument.argument0\npop.v.v local.i\npushl.v i\npushl.v i\nadd.v.v\npop.v.v local.s\n"
                          "pushl.v s\npushl.v i\nadd.v.v\nret.v\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callee);
        EXPECT_EQ(ScriptsInBothLoops({{"main", main}, {"f", c.callee}, {"g", g}}, {1, 1, 1}), c.expected);
    }
}

// A script call's locals struct goes back to its code at the return and the next call takes it:
// each call still starts with every local unset, whatever an earlier call left (a read before
// the store is the error of a missing local), recursion deeper than the structs kept gets new
// ones, strings and arrays in locals are released, and code that lets its struct out (a closure)
// gets the full release. A collection between the calls (the frame's end, where the collector
// runs) leaves the kept structs alone.
namespace {
// new_struct(): an empty struct.
void F_NewPlainStruct(RValue& result, CInstance*, CInstance*, int, RValue*) { JS_NewPlainObject(&result); }
}  // namespace

TEST_F(FastLoopTest, ACallsLocalsStartUnsetOnEveryCall) {
    // The spare locals structs are the stack code's: the register form keeps its locals in slots.
    const StackCodeOnly stackCode;
    RegisterBuiltin("@@script_ref@@", F_ScriptRef, 1, 0);
    RegisterBuiltin("new_struct", F_NewPlainStruct, 0, 0);
    // s = f(0) + f(3) + f(6)
    const std::string main =
        "push.v argument.argument0\npop.v.v local.n\npushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\n"
        "top:\npushl.v i\npushl.v n\nset.v.v lt\nbf done\npushl.v i\npushi.e 3\nmul.i.v\ncall.i f 1\n"
        "pushl.v s\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\n"
        "pop.v.v local.i\nb top\ndone:\npushl.v s\nret.v\n";
    struct Case {
        const char* callee;
        const char* expected;  // ending in "*": a prefix
    };
    const std::vector<Case> cases = {
        // t is stored by the first call only: the second reads it unset
        {"push.v argument.argument0\npushi.e 0\nset.i.v eq\nbf read\npushi.e 5\nconv.i.v\npop.v.v local.t\n"
         "read:\npushl.v t\nret.v\n",
         "error:*"},
        // recursion six deep with a local on each level: 100 + argument0 + f(argument0 - 1)
        {"push.v argument.argument0\npop.v.v local.a\npushl.v a\npushi.e 0\nset.i.v gt\nbf leaf\n"
         "pushl.v a\npushi.e 1\nsub.i.v\ncall.i f 1\npushl.v a\nadd.v.v\npop.v.v local.a\n"
         "leaf:\npushl.v a\npushi.e 100\nadd.i.v\nret.v\n",
         "number:1227"},
        // a string and an array in locals
        {"push.s \"ab\"\nconv.s.v\npop.v.v local.t\npushi.e 7\nconv.i.v\npushi.e 0\npop.v.v local.u[]\n"
         "pushl.v t\npush.s \"ab\"\nconv.s.v\nset.v.v eq\nbf bad\n"
         "pushi.e 0\npush.v local.u[]\nret.v\nbad:\npushi.e 0\nconv.i.v\nret.v\n",
         "number:21"},
        // a closure that may keep the struct, and a function value in a local
        {"push.i 100002\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v local.m\npush.v argument.argument0\nret.v\n",
         "number:9"},
        // a struct is stored by the first call only: the second reads it unset
        {"push.v argument.argument0\npushi.e 0\nset.i.v eq\nbf read\n"
         "call.i new_struct 0\npop.v.v local.t\nread:\npushl.v t\npopz.v\npush.v argument.argument0\nret.v\n",
         "error:*"},
        // a struct beside a string, an array and a function value in locals: g.v = argument0
        {"call.i new_struct 0\npop.v.v local.g\npush.s \"ab\"\nconv.s.v\n"
         "pop.v.v local.t\npushi.e 7\nconv.i.v\npushi.e 0\npop.v.v local.u[]\npush.v argument.argument0\n"
         "pushl.v g\npop.v.v stacktop.v\npushl.v g\npop.v.v local.h\npushl.v t\npop.v.v local.w\n"
         "pushl.v g\npush.v stacktop.v\npushi.e 0\npush.v local.u[]\nadd.v.v\nret.v\n",
         "number:30"},
        {"call.i new_struct 0\npop.v.v local.g\npush.i 100002\nconv.i.v\n"
         "call.i @@script_ref@@ 1\npop.v.v local.m\ncall.i new_struct 0\n"
         "pop.v.v local.k\npush.v argument.argument0\npushl.v k\npop.v.v stacktop.v\n"
         "pushl.v k\npush.v stacktop.v\nret.v\n",
         "number:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callee);
        const std::string outcome = ScriptsInBothLoops({{"main", main}, {"f", c.callee}, {"g", "exit.i\n"}}, {1, 1, 1});
        ExpectOutcome(outcome, c.expected);
        if (c.expected[0] == 'e') {
            EXPECT_NE(outcome.find("local variable t"), std::string::npos) << outcome;
        }
    }
    // The kept structs are out of the collector: a whole collection leaves them as they are, and
    // the next run takes one.
    Build({{"main", main}, {"f", cases[1].callee}, {"g", "exit.i\n"}}, {1, 1, 1});
    PrepareAll();
    EXPECT_EQ(Outcome(Real(3)), "number:1227");
    CCode* f = Script_Get(1)->m_code;
    EXPECT_GT(f->m_spareLocalsCount, 0);
    GCContainer_Add(m_self);  // no room holds it: the collection must keep it
    GCCollectAll();
    EXPECT_EQ(Outcome(Real(3)), "number:1227");
    GCContainer_Remove(m_self);
    Script_Free();
}

namespace {
// make3(k): the array [k, 10 k, 100 k], made as the builtins make their result arrays.
void F_MakeThree(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const double k = args[0].val;
    RefDynamicArrayOfRValue* array = NewArrayValue(&result, 3);
    for (int32_t i = 0; i < 3; ++i) RValue_SetReal(&array->m_items[i], k * (i == 0 ? 1 : i == 1 ? 10 : 100));
}
}  // namespace

// A call's locals free the array a builtin made for one of them when the return releases its
// last reference, and the next such array reuses it: one that was copied anywhere (into a
// member, to another script) stays whole. f(i) makes [i, 10 i, 100 i] into a and gives a[1];
// f(1) also lets its array out; main gives 1000 * keep[1] + the sum of f(0..2). The run's own
// locals at its end likewise: main's array of 8 goes, the one it let out (self.kept) stays.
TEST_F(FastLoopTest, AnArrayOnlyALocalHeldGoesAtTheReturnAndOneLetOutStays) {
    RegisterBuiltin("make3", F_MakeThree, 1, 0);
    const std::string main =
        "pushi.e 7\nconv.i.v\ncall.i make3 1\npop.v.v local.m\npushl.v m\npop.v.v self.kept\n"
        "pushi.e 8\nconv.i.v\ncall.i make3 1\npop.v.v local.alone\n"
        "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\n"
        "top:\npushl.v i\npush.v argument.argument0\nset.v.v lt\nbf done\npushl.v i\ncall.i f 1\n"
        "pushl.v s\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\npushi.e 1\npush.v self.keep[]\npushi.e 1000\nmul.i.v\npushl.v s\nadd.v.v\nret.v\n";
    const std::string make = "push.v argument.argument0\ncall.i make3 1\npop.v.v local.a\n"
                             "push.v argument.argument0\npushi.e 1\nset.i.v eq\nbf skip\n";
    const std::string give = "skip:\npushi.e 1\npush.v local.a[]\nret.v\n";
    const std::vector<std::string> letOut = {
        "pushl.v a\npop.v.v self.keep\n",                // into a member
        "pushl.v a\ncall.i h 1\npopz.v\n",              // to a script that keeps it
        "pushl.v a\npop.v.v local.b\npushl.v b\npop.v.v self.keep\n",  // through another local
    };
    const std::string h = "push.v argument.argument0\npop.v.v self.keep\nexit.i\n";
    for (const std::string& out : letOut) {
        SCOPED_TRACE(out);
        EXPECT_EQ(ScriptsInBothLoops({{"main", main}, {"f", make + out + give}, {"h", h}}, {1, 1, 1}), "number:10030");
        const RValue* kept = m_self->GetPropertyRef(VariableIdMake("kept"));
        ASSERT_EQ(RValue_Kind(kept), uint32_t(VALUE_ARRAY));
        EXPECT_GE(kept->pRefArray->m_tableSlot, 0);  // not taken back
        ValueText t;
        ValueToString(t, kept);
        EXPECT_STREQ(t.CStr(), "[ 7,70,700 ]");
    }
}

namespace {
// census(): the objects in the collector's table.
void F_Census(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, g_ObjectTable.liveCount); }
}  // namespace

// Within one long run (no collection), an array whose last counted holder lets go is freed at
// the next builtin's return, whatever its count was before: main makes 200 arrays, each held by
// two locals until the next overwrites both, and ends with three more objects than it began with
// (the one let out into a member, the last one, the one before it, freed at the next builtin's
// return). The one let out stays whole. Inside a run that native code called (call2 runs g as a
// comparator) nothing is freed; the arrays g let go of go once call2 has returned.
TEST_F(FastLoopTest, ArraysNoHolderCountsGoWithinALongRunAfterABuiltinReturns) {
    RegisterBuiltin("make3", F_MakeThree, 1, 0);
    RegisterBuiltin("census", F_Census, 0, 0);
    // (The member's array of the run before goes at the first census, before the count.)
    const std::string main =
        "pushi.e 0\npop.v.i self.keep\ncall.i census 0\npopz.v\ncall.i census 0\npop.v.v local.before\n"
        "pushi.e 7\nconv.i.v\ncall.i make3 1\npop.v.v local.c\npushl.v c\npop.v.v self.keep\n"
        "pushi.e 0\npop.v.i local.i\n"
        "top:\npushl.v i\npushi.e 200\nset.i.v lt\nbf done\n"
        "pushl.v i\ncall.i make3 1\npop.v.v local.c\npushl.v c\npop.v.v local.d\n"
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\ncall.i census 0\npushl.v before\nsub.v.v\npushi.e 1000\nmul.i.v\n"
        "pushi.e 1\npush.v self.keep[]\nadd.v.v\nret.v\n";
    EXPECT_EQ(ScriptsInBothLoops({{"main", main}}, {1}), "number:3070");

    // g: two holders of a new array let go, then census twice: 1 more object than before (the
    // array, still listed), kept in global.seen; main: 10 x that + what went between two
    // census calls after call2 (0: the array went at call2's return).
    const std::string caller =
        "pushi.e 0\nconv.i.v\npushi.e 0\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i call2 3\npopz.v\n"
        "call.i census 0\npop.v.v local.after\ncall.i census 0\npushl.v after\nsub.v.v\n"
        "push.v global.seen\npushi.e 10\nmul.i.v\nadd.v.v\nret.v\n";
    const std::string g =
        "call.i census 0\npop.v.v local.before\n"
        "pushi.e 3\nconv.i.v\ncall.i make3 1\npop.v.v local.p\npushl.v p\npop.v.v local.q\n"
        "pushi.e 0\npop.v.i local.p\npushi.e 0\npop.v.i local.q\ncall.i census 0\npopz.v\n"
        "call.i census 0\npushl.v before\nsub.v.v\npop.v.v global.seen\npushi.e 0\nconv.i.v\nret.v\n";
    EXPECT_EQ(ScriptsInBothLoops({{"main", caller}, {"g", g}}, {1, 2}), "number:10");
}

// An array that an element reference points into is never freed by its count: a[0][f()] = 5,
// where f lets go of a's only holder and then makes two arrays at a builtin's return (which would
// reuse a's shell and item block had a gone), writes into a's element and leaves c and d as made.
// a[0] a number (the general access makes it an array) and already an array.
TEST_F(FastLoopTest, AnArrayAnElementReferencePointsIntoStaysUntilTheCollector) {
    RegisterBuiltin("make3", F_MakeThree, 1, 0);
    RegisterBuiltin("census", F_Census, 0, 0);
    const std::string f =
        "pushi.e 0\npop.v.i global.a\ncall.i census 0\npopz.v\n"
        "pushi.e 9\nconv.i.v\ncall.i make3 1\npop.v.v global.c\n"
        "pushi.e 9\nconv.i.v\ncall.i make3 1\npop.v.v global.d\npushi.e 1\nconv.i.v\nret.v\n";
    const std::string write = "pushi.e 5\nconv.i.v\npushi.e 0\npush.v global.a*\ncall.i f 0\nconv.v.i\nbreak.e popaf\n"
                              "pushi.e 0\npush.v global.c[]\npushi.e 0\npush.v global.d[]\nadd.v.v\nret.v\n";
    const std::string make = "pushi.e 1\nconv.i.v\ncall.i make3 1\npop.v.v global.a\n";
    const std::string inner = "pushi.e 4\nconv.i.v\npushi.e 0\npush.v global.a*\npushi.e 0\nbreak.e popaf\n";
    for (const std::string& main : {make + write, make + inner + write}) {
        SCOPED_TRACE(main);
        EXPECT_EQ(ScriptsInBothLoops({{"main", main}, {"f", f}}, {1, 0}), "number:18");
    }
}

TEST_F(FastLoopTest, CallbacksFromNativeCodeGiveWhatTheHandlersGive) {
    // Script i is function 100000 + i; call2 runs it as a comparator runs (see F_Call2).
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;  // a trailing "*": a prefix
    };
    const char* callCmp = "push.v argument.argument0\npushi.e 5\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i call2 3\nret.v\n";
    const std::vector<Case> cases = {
        // the comparator's result; the copies come back as they went
        {{{"main", callCmp}, {"cmp", "push.v argument.argument0\npush.v argument.argument1\nsub.v.v\nret.v\n"}},
         {1, 2},
         "string:2|5|3"},
        // an assignment to an argument comes back in the copy; a declared third argument reads
        // undefined (the padding, released after the run)
        {{{"main", callCmp},
          {"cmp", "push.v argument.argument1\npop.v.v argument.argument0\npush.v argument.argument2\nret.v\n"}},
         {1, 3},
         "string:undefined|3|3"},
        // locals of its own, a script call inside, and the end of its code (the run's own end:
        // no value, as for any run)
        {{{"main", callCmp},
          {"cmp", "push.v argument.argument1\npop.v.v local.t\npushl.v t\ncall.i twice 1\npopz.v\n"},
          {"twice", "push.v argument.argument0\npush.v argument.argument0\nadd.v.v\nret.v\n"}},
         {1, 2, 1},
         "string:undefined|5|3"},
        // exit ends the callback alone: undefined for the native caller, whose caller goes on
        {{{"main", "push.v argument.argument0\npushi.e 5\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i call2 3\n"
                   "push.s \"!\"\nconv.s.v\nadd.v.v\nret.v\n"},
          {"cmp", "push.v argument.argument0\npopz.v\nexit.i\n"}},
         {1, 2},
         "string:undefined|5|3!"},
        // a callback inside a callback, and the call stack seen from the inner one
        {{{"main", callCmp},
          {"cmp", "push.v argument.argument1\npush.v argument.argument0\npush.i 100002\nconv.i.v\ncall.i call2 3\nret.v\n"},
          {"inner", "call.i debug_get_callstack 0\nret.v\n"}},
         {1, 2, 2},
         "string:[ \"inner\",\"cmp\",\"main\",0 ]|5|3|5|3"},
        // an error inside the callback: the message and the call stack through the native call
        {{{"main", callCmp}, {"cmp", "push.v argument.argument0\npushl.v unset\nadd.v.v\nret.v\n"}},
         {1, 2},
         "error:local variable unset(100000) not set before reading it.| [ \"cmp (line 0)\",\"main (line 0)\" ]"},
        // a recursion inside the callback deep enough to grow its value stack (repeated calls: each
        // call after the growth starts in a block of its own again)
        {{{"main", callCmp},
          {"cmp", "push.v argument.argument0\npushi.e 400\nconv.i.v\ncall.i deep 1\nadd.v.v\nret.v\n"},
          {"deep", "push.v argument.argument0\npushi.e 0\nconv.i.v\nset.v.v gt\nbf done\npush.v argument.argument0\n"
                   "pushi.e 1\nsub.i.v\ncall.i deep 1\nret.v\ndone:\npushi.e 7\nconv.i.v\nret.v\n"}},
         {1, 2, 1},
         "string:12|5|3"},
        // a runaway recursion inside the callback stops at the stack limit
        {{{"main", callCmp}, {"cmp", "push.v argument.argument0\ncall.i cmp 1\nret.v\n"}}, {1, 2}, "error:Stack overflow| [ \"cmp (line 0)\",\"cmp\",\"cmp\",*"},
    };
    StackLimitScope limit(256 * 1024);
    for (const Case& c : cases) {
        // Once through JS_Call, once through repeated calls (call2x: nested callbacks too).
        for (bool repeated : {false, true}) {
            auto scripts = c.scripts;
            if (repeated)
                for (auto& script : scripts)
                    for (size_t at; (at = script.second.find("call.i call2 ")) != std::string::npos;)
                        script.second.replace(at, 12, "call.i call2x");
            SCOPED_TRACE(scripts[1].second + (repeated ? " (repeated calls)" : ""));
            ExpectOutcome(ScriptsInBothLoops(scripts, c.arguments), c.expected);
            EXPECT_EQ(VMCurrentContext, nullptr);
        }
    }
}

TEST_F(FastLoopTest, RepeatedCallbacksEndingOnALaterCallGiveWhatTheFirstCallWouldGive) {
    // call2x's three calls of cmp, the second of which (a call in the run the first set up) fails
    // or exits: the error's text and call stack as from a first call; an exit ends that call alone.
    const char* mainCode =
        "pushi.e 0\npop.v.i global.k\npush.v argument.argument0\npushi.e 5\nconv.i.v\npush.i 100001\nconv.i.v\n"
        "call.i call2x 3\nret.v\n";
    const std::string counted =
        "push.v global.k\npushi.e 1\nadd.i.v\npop.v.v global.k\npush.v global.k\npushi.e 2\nset.i.v eq\nbf ok\n";
    const struct {
        std::string cmp;
        const char* expected;
    } cases[] = {
        {counted + "push.v argument.argument0\npushl.v unset\nadd.v.v\nret.v\nok:\npush.v argument.argument0\nret.v\n",
         "error:local variable unset(100001) not set before reading it.| [ \"cmp (line 0)\",\"main (line 0)\" ]"},
        {counted + "exit.i\nok:\npush.v argument.argument0\nret.v\n", "string:differ:5|5|3/undefined|5|3/5|5|3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmp);
        ExpectOutcome(ScriptsInBothLoops({{"main", mainCode}, {"cmp", c.cmp}}, {1, 2}), c.expected);
        EXPECT_EQ(VMCurrentContext, nullptr);
    }
}

TEST_F(FastLoopTest, MethodCallsGiveWhatTheHandlersGive) {
    // main(f): f(20) twice with a self value below the function, the result of the second.
    const char* mainCode =
        "pushi.e 20\nconv.i.v\npushi.e -1\nconv.i.v\npush.v argument.argument0\ncallv.v 1\npopz.v\n"
        "pushi.e 20\nconv.i.v\npushi.e -1\nconv.i.v\npush.v argument.argument0\ncallv.v 1\nret.v\n";
    struct Case {
        const char* method;
        bool bound;
        bool length;  // a "length" member of 2: padded by the general call
        const char* expected;
        const char* total;  // the bound struct's total afterwards
    };
    const Case cases[] = {
        {"push.v self.total\npush.v argument.argument0\nadd.v.v\npop.v.v self.total\npush.v self.total\nret.v\n",
         true, false, "number:41", "41"},
        {"push.v self.total\npush.v argument.argument0\nadd.v.v\npop.v.v self.total\n", true, false, "number:0",
         "41"},
        {"push.v argument.argument1\nret.v\n", true, true, "undefined:undefined", "1"},
        {"push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n", false, false, "number:21", "1"},
        {"push.v self.missing\nret.v\n", true, false, "error:", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::string outcomes[2];
        for (bool debug : {false, true}) {
            Build({{"main", mainCode}, {"add", c.method}});
            KQObjectBase* counter = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            MakeStructObject(counter);
            RValue_SetReal(counter->GetPropertyRef(VariableIdMake("total")), 1);
            RValue method;
            ASSERT_TRUE(MakeMethodForFunctionId(&method, 100000 + Script_Find("add")));
            auto* fn = static_cast<CScriptRef*>(method.pObj);
            if (c.bound) {
                fn->m_boundSelf.pObj = counter;
                fn->m_boundSelf.flags = 0;
                fn->m_boundSelf.kind = VALUE_OBJECT;
            }
            if (c.length) RValue_SetReal(fn->GetPropertyRef(VariableIdMake("length")), 2);
            PrepareAll();
            UseLoop(debug);
            outcomes[debug] = Outcome(method, true);
            ValueText t;
            ValueToString(t, counter->GetPropertyRef(VariableIdMake("total")));
            EXPECT_STREQ(t.CStr(), c.total) << (debug ? "debug loop" : "fast loop");
            Script_Free();
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcomes[0].rfind("error:", 0), 0u) << outcomes[0];
        else
            EXPECT_EQ(outcomes[0], c.expected);
    }
}

TEST_F(FastLoopTest, InlineReturnsGiveWhatTheHandlersGive) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // an argument handed back: a string, whose slot is released as the count moves on
        {{{"main", "push.s \"ab\"\nconv.s.v\ncall.i f 1\npush.v argument.argument0\ncall.i f 1\npop.v.v self.kept\nret.v\n"},
          {"f", "push.v argument.argument0\nret.v\n"}},
         {1, 1},
         "string:ab"},
        // results dropped at once: a string (released once: the kept copy lives on), a number
        // through ret, the real 0 through the end of code
        {{{"main", "push.s \"ab\"\nconv.s.v\npop.v.v self.kept\npush.v self.kept\ncall.i f 1\npopz.v\n"
                   "push.v self.kept\nret.v\n"},
          {"f", "push.v argument.argument0\nret.v\n"}},
         {1, 1},
         "string:ab"},
        {{{"main", "push.v argument.argument0\ncall.i f 1\npopz.v\npush.v argument.argument0\ncall.i g 1\npopz.v\n"
                   "push.v argument.argument0\nret.v\n"},
          {"f", "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n"},
          {"g", "push.v argument.argument0\npop.v.v self.kept\n"}},
         {1, 1, 1},
         "number:3"},
        // the caller's code ends right after the call: its result is the run's
        {{{"main", "push.v argument.argument0\ncall.i f 1\n"},
          {"f", "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n"}},
         {1, 1},
         "number:4"},
        // two ends of code in a row: inner's real 0 to outer, whose end gives main the real 0
        {{{"main", "push.v argument.argument0\ncall.i outer 1\nret.v\n"},
          {"outer", "push.v argument.argument0\ncall.i inner 1\n"},
          {"inner", "push.v argument.argument0\npop.v.v self.kept\n"}},
         {1, 1, 1},
         "number:0"},
        // a branch to the end of a callee's code returns too (f(0) is 0, f(3) is 9)
        {{{"main", "pushi.e 0\nconv.i.v\ncall.i f 1\npush.v argument.argument0\ncall.i f 1\nadd.v.v\nret.v\n"},
          {"f", "push.v argument.argument0\npushi.e 1\nset.i.v lt\nbt out\npushi.e 9\nconv.i.v\nret.v\nout:\n"}},
         {1, 1},
         "number:9"},
        // no arguments at all, through ret and through the end of code
        {{{"main", "call.i f 0\ncall.i g 0\nadd.v.v\nret.v\n"},
          {"f", "pushi.e 7\nconv.i.v\nret.v\n"},
          {"g", "pushi.e 7\npop.v.i self.kept\n"}},
         {1, 0, 0},
         "number:7"},
        // argument slots holding an array and a string are released on the way back
        {{{"main", "pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npush.s \"s\"\nconv.s.v\npushl.v a\n"
                   "call.i f 2\npushi.e 0\npush.v local.a[]\nadd.v.v\nret.v\n"},
          {"f", "push.v argument.argument1\npush.v argument.argument1\nadd.v.v\npop.v.v self.kept\n"}},
         {1, 2},
         "number:5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.front().second);
        const std::string outcome = ScriptsInBothLoops(c.scripts, c.arguments);
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST_F(FastLoopTest, WhatRunsAfterAnInlineReturnIsNamedAsTheCaller) {
    // The running code's name comes from its code entry: after a return made inline (through
    // ret, through the end of code, from a callee two levels down) errors, the underflow report
    // and the call stack name the caller, as through the handlers.
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;  // a prefix of the fast loop's outcome
        const char* named;     // a part of it naming the running code
    };
    const std::vector<Case> cases = {
        {{{"main", "push.v argument.argument0\ncall.i f 1\npopz.v\npushl.v unset\nret.v\n"},
          {"f", "push.v argument.argument0\nret.v\n"}},
         {1, 1},
         "error:",
         "| [ \"main (line 0)\" ]"},
        {{{"main", "push.v argument.argument0\ncall.i g 1\npopz.v\npushl.v unset\nret.v\n"},
          {"g", "push.v argument.argument0\npop.v.v self.kept\n"}},
         {1, 1},
         "error:",
         "| [ \"main (line 0)\" ]"},
        {{{"main", "push.v argument.argument0\ncall.i outer 1\nret.v\n"},
          {"outer", "push.v argument.argument0\ncall.i f 1\npopz.v\npushl.v unset\nret.v\n"},
          {"f", "push.v argument.argument0\nret.v\n"}},
         {1, 1, 1},
         "error:",
         "| [ \"outer (line 0)\",\"main\" ]"},
        {{{"main", "call.i f 0\npopz.v\npopz.v\npushi.e 0\nconv.i.v\nret.v\n"}, {"f", "pushi.e 7\nconv.i.v\nret.v\n"}},
         {1, 0},
         "error:Value stack underflow at ",
         " in main| [ \"main (line 0)\" ]"},
        {{{"main", "push.v argument.argument0\ncall.i f 1\npopz.v\ncall.i debug_get_callstack 0\nret.v\n"},
          {"f", "push.v argument.argument0\nret.v\n"}},
         {1, 1},
         "main,0",
         "main,0"},
        {{{"main", "push.v argument.argument0\ncall.i outer 1\nret.v\n"},
          {"outer", "push.v argument.argument0\ncall.i f 1\npopz.v\ncall.i debug_get_callstack 0\nret.v\n"},
          {"f", "push.v argument.argument0\nret.v\n"}},
         {1, 1, 1},
         "outer,main,0",
         "outer,main,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.front().second);
        const std::string outcome = ScriptsInBothLoops(c.scripts, c.arguments);
        EXPECT_EQ(outcome.rfind(c.expected, 0), 0u) << outcome;
        EXPECT_NE(outcome.find(c.named), std::string::npos) << outcome;
    }
}

TEST_F(FastLoopTest, ACalleeWhoseLastInstructionIsAHandlersResumesItsCaller) {
    // The callee's code ends after an instruction the handler runs (a builtin call): the loop's
    // end returns the real 0, and the caller goes on where it left off, in both loops.
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{{"main", "push.v argument.argument0\ncall.i g 1\npush.v argument.argument0\nadd.v.v\nret.v\n"},
          {"g", "push.v argument.argument0\npop.v.v self.kept\ncall.i seven 0\n"}},
         {1, 1},
         "number:3"},
        // twice in a row, the second call's result dropped at once
        {{{"main", "call.i g 0\ncall.i g 0\npopz.v\npushi.e 5\nconv.i.v\nadd.v.v\nret.v\n"},
          {"g", "call.i seven 0\n"}},
         {1, 0},
         "number:5"},
        // an error in the caller afterwards names the caller
        {{{"main", "call.i g 0\npopz.v\npushl.v unset\nret.v\n"}, {"g", "call.i seven 0\n"}},
         {1, 0},
         "error:local variable unset(100000) not set before reading it.| [ \"main (line 0)\" ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.front().second);
        const std::string outcome = ScriptsInBothLoops(c.scripts, c.arguments);
        EXPECT_EQ(outcome, c.expected);
    }
}

namespace {
int32_t s_profiledCalls = 0;
void CountProfiledCall(int32_t, int32_t) { ++s_profiledCalls; }
void CountProfiledReturn() {}
// A struct as a value (objects are not counted: the bits are the value).
RValue StructArgument(KQObjectBase* s) {
    RValue v;
    v.pObj = s;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}
// The method value `method` bound to the struct `self`.
void BindMethod(RValue& method, KQObjectBase* self) {
    static_cast<CScriptRef*>(method.pObj)->m_boundSelf = StructArgument(self);
}
}  // namespace

TEST_F(FastLoopTest, ACallSiteFollowsItsCalleeAndTheHooksFromCallToCall) {
    Build({{"main", "push.v argument.argument0\ncall.i f 1\nret.v\n"},
           {"f", "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n"},
           {"g", "push.v argument.argument0\npushi.e 100\nadd.i.v\nret.v\n"}});
    PrepareAll();
    UseLoop(false);
    EXPECT_EQ(Outcome(Real(3)), "number:4");
    // f now runs g's code: the call site, prepared and used already, must reach the new code.
    CScript* f = Script_Get(Script_Find("f"));
    f->m_codeIndex = Script_Get(Script_Find("g"))->m_codeIndex;
    ASSERT_TRUE(f->Compile());
    EXPECT_EQ(Outcome(Real(3)), "number:103");
    PrepareAll();
    EXPECT_EQ(Outcome(Real(3)), "number:103");
    // A profiler installed between runs sees the call the site made inline before (the site,
    // resolved while none was set, goes to the general call once the change is announced): the
    // run's own entry and the call.
    s_profiledCalls = 0;
    g_VMDebuggerHooks.profilerPush = CountProfiledCall;
    g_VMDebuggerHooks.profilerPop = CountProfiledReturn;
    VM_DebuggerHooksChanged();
    EXPECT_EQ(Outcome(Real(3)), "number:103");
    EXPECT_EQ(s_profiledCalls, 2);
    UseLoop(false);
    // A script that loses its code: the call is the handler's again.
    f->Clear();
    EXPECT_EQ(Outcome(Real(3)), "undefined:undefined");
}

TEST_F(FastLoopTest, MethodCallsOnALocalStructGiveWhatTheHandlersGive) {
    // main(x): c = x, then c.m(20) in the compiled shape (c pushed twice, the second replaced by
    // its member m, the call with c as the self value below).
    auto program = [](const char* call) {
        return std::string("push.v argument.argument0\npop.v.v local.c\npushi.e 20\nconv.i.v\n") + call + "ret.v\n";
    };
    const char* plain = "pushl.v c\npushl.v c\npush.v stacktop.%s\ncallv.v 1\n";
    struct Case {
        std::string call;
        bool structArgument;
        const char* expected;  // "error:": an error whose whole text both loops agree on
    };
    // The shape of a call on a value that is no local (an element, say): the value duplicated.
    const char* duplicated = "pushl.v c\ndup.v 0\npush.v stacktop.%s\ncallv.v 1\n";
    auto with = [&](const char* member, const char* shape = nullptr) {
        char text[128];
        std::snprintf(text, sizeof text, shape ? shape : plain, member);
        return std::string(text);
    };
    const std::vector<Case> cases = {
        {with("a"), true, "number:21"},          // a method bound to the struct itself
        {with("b"), true, "number:9"},           // bound to another struct: its self
        {with("u"), true, "number:7"},           // unbound: the struct below is the self
        {with("s"), true, "error:"},             // a string is no function
        {with("zz"), true, "error:"},            // no such member
        {with("a"), false, "error:"},            // c holds a number
        {"pushl.v c\nb mid\npushl.v c\nmid:\npushl.v c\npush.v stacktop.a\ncallv.v 1\n", true, "number:21"},
        {with("a", duplicated), true, "number:21"},
        {with("b", duplicated), true, "number:9"},
        {with("u", duplicated), true, "number:7"},
        {with("s", duplicated), true, "error:"},
        {with("zz", duplicated), true, "error:"},
        {with("a", duplicated), false, "error:"},
        // two locals: the self value is the second, whose member is called
        {"push.v argument.argument0\npop.v.v local.d\npushl.v c\npushl.v d\npush.v stacktop.b\ncallv.v 1\n", true,
         "number:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::string outcomes[2];
        for (bool debug : {false, true}) {
            Build({{"main", program(c.call.c_str())},
                   {"plus1", "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n"},
                   {"getk", "push.v self.k\nret.v\n"}});
            auto newStruct = [](double k) {
                KQObjectBase* s = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
                MakeStructObject(s);
                RValue_SetReal(s->GetPropertyRef(VariableIdMake("k")), k);
                return s;
            };
            KQObjectBase* holder = newStruct(7);
            KQObjectBase* other = newStruct(9);
            auto setMethod = [&](const char* member, const char* script, KQObjectBase* bound) {
                RValue method;
                ASSERT_TRUE(MakeMethodForFunctionId(&method, 100000 + Script_Find(script)));
                if (bound) BindMethod(method, bound);
                *holder->GetPropertyRef(VariableIdMake(member)) = method;
            };
            setMethod("a", "plus1", holder);
            setMethod("b", "getk", other);
            setMethod("u", "getk", nullptr);
            RValue_SetString(holder->GetPropertyRef(VariableIdMake("s")), "text");
            const RValue argument = c.structArgument ? StructArgument(holder) : Real(3);
            PrepareAll();
            UseLoop(debug);
            outcomes[debug] = Outcome(argument, true);
            Script_Free();
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcomes[0].rfind("error:", 0), 0u) << outcomes[0];
        else
            EXPECT_EQ(outcomes[0], c.expected);
    }
}

namespace {
void F_MakeStruct(RValue& result, CInstance*, CInstance*, int, RValue*) {
    KQObjectBase* made = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(made);
    RValue_Free(&result);
    RValue_SetObject(&result, made);
}
// bind(id, target): script id's method value, bound to target when it is a struct.
void F_Bind(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue method;
    if (argc < 2 || !MakeMethodForFunctionId(&method, RValueToInt32(&args[0]))) return;
    if (RValue_Kind(&args[1]) == VALUE_OBJECT) {
        auto* fn = static_cast<CScriptRef*>(method.pObj);
        fn->m_boundSelf.pObj = args[1].pObj;
        fn->m_boundSelf.flags = 0;
        fn->m_boundSelf.kind = VALUE_OBJECT;
    }
    RValue_Free(&result);
    result = method;
}
// mkstruct() and bind(id, target), and main's o made with them: a struct whose f is script 1
// bound to it.
void RegisterStructBuiltins() {
    RegisterBuiltin("mkstruct", F_MakeStruct, 0, 0);
    RegisterBuiltin("bind", F_Bind, 2, 0);
}
const char* const kMakeBoundO =
    "call.i mkstruct 0\npop.v.v local.o\npushl.v o\npush.i 100001\nconv.i.v\ncall.i bind 2\n"
    "pushl.v o\npop.v.v stacktop.f\n";
void F_ArgumentCount(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, VM_RunArgCount()); }
void F_UndefinedTest(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, argc > 0 && RValue_Kind(&args[0]) == VALUE_UNDEFINED ? 1 : 0);
}
}  // namespace

// Members a struct finds on its prototype (a constructor's statics: a number, an array, methods
// called through a local, a duplicated value and @@This@@), read at one site for two structs, an
// own member in front of the prototype's, and a member on neither: what the general read gives.
TEST_F(FastLoopTest, MembersOnAStructsPrototypeGiveWhatTheGeneralReadGives) {
    RegisterStructBuiltins();
    RegisterBuiltin("make3", F_MakeThree, 1, 0);
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    RegisterBuiltin("this_value", VM_FindThisHandler(), 0, 0);
    // Thing(v): statics get, twice (methods bound to no struct), k = 40 and list = [7, 70, 700];
    // self.v = v
    const std::string thing =
        "break.e isstaticok\nbt ready\npushi.e 0\nconv.i.v\npush.i 100002\nconv.i.v\ncall.i bind 2\n"
        "pop.v.v static.get\npushi.e 0\nconv.i.v\npush.i 100003\nconv.i.v\ncall.i bind 2\npop.v.v static.twice\n"
        "pushi.e 40\npop.v.i static.k\npushi.e 7\nconv.i.v\ncall.i make3 1\npop.v.v static.list\n"
        "break.e setstatic\nready:\npush.v argument.argument0\npop.v.v self.v\n";
    const std::string get = "push.v self.v\npushi.e 100\nmul.i.v\npush.v self.k\nadd.v.v\nret.v\n";
    const std::string twice = "call.i this_value 0\npush.v self.get\ncallv.v 0\npushi.e 2\nmul.i.v\nret.v\n";
    // probe(s) = s.k + s.get(), the call on a duplicated value
    const std::string probe = "push.v argument.argument0\npush.v stacktop.k\npush.v argument.argument0\ndup.v 0\n"
                              "push.v stacktop.get\ncallv.v 0\nadd.v.v\nret.v\n";
    const std::string made = "pushi.e 1\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i new_struct 2\npop.v.v local.a\n"
                             "pushi.e 2\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i new_struct 2\npop.v.v local.b\n";
    const std::string times = "pushl.v a\ncall.i probe 1\npushl.v b\ncall.i probe 1\npushi.e 10\nmul.i.v\nadd.v.v\n"
                              "pushi.e 5\nconv.i.v\npushl.v b\npop.v.v stacktop.k\npushl.v b\ncall.i probe 1\n"
                              "pushi.e 100\nmul.i.v\nadd.v.v\npushl.v a\ncall.i probe 1\npush.i 1000\nmul.i.v\n"
                              "add.v.v\npushl.v a\npushl.v a\npush.v stacktop.twice\ncallv.v 0\npush.i 10000\n"
                              "mul.i.v\nadd.v.v\nret.v\n";
    const struct {
        std::string main;
        const char* expected;
    } cases[] = {
        // 180 + 10 * 280 + 100 * (5 + 205) + 1000 * 180 + 10000 * 280
        {made + times, "number:3003980"},
        {made + "pushl.v b\npush.v stacktop.list\nret.v\n", "7,70,700"},
        {made + "pushl.v a\npush.v stacktop.nothing\nret.v\n", "error:*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main);
        std::string outcomes[2];
        for (bool debug : {false, true}) {
            // A fresh global object (where `new` hangs the constructor), the standard objects made
            // after the load renumbered the names, as a game has them.
            FreeScriptGlobals();
            m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            GCSetGlobalObject(m_global);
            Build({{"main", c.main}, {"txl_Script_Thing", thing}, {"get", get}, {"twice", twice}, {"probe", probe}},
                  {1, 1, 0, 0, 1}, {"txl_Script_Thing"});
            JS_InitGlobals();
            PrepareAll();
            UseLoop(debug);
            outcomes[debug] = Outcome(Real(3));
            Script_Free();
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        ExpectOutcome(outcomes[0], c.expected);
    }
}

// An instance builtin of self stepped by a constant or by a member of self ("x += 4", "y -=
// rise"), with the game's builtin variables: x set from the argument first, so both loops start
// alike.
TEST_F(FastLoopTest, InstanceBuiltinsSteppedByAConstantOrAMemberGiveWhatTheHandlersGive) {
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::string start = "pushl.v x\npop.v.v self.x\npushl.v x\npop.v.v self.y\n";
    const std::vector<Case> cases = {
        {"push.v self.x\npushi.e 3\nadd.i.v\npop.v.v self.x\npush.v self.x\nret.v\n", Real(2), "number:5"},
        {"push.v self.y\npushi.e 1\nsub.i.v\npop.v.v self.y\npush.v self.y\nret.v\n", Real(2), "number:1"},
        {"push.v self.x\npushi.e 4\nmul.i.v\npop.v.v self.x\npush.v self.x\nret.v\n", Real(-3), "number:-12"},
        {"push.v self.x\npushi.e 0\nmod.i.v\npop.v.v self.x\npush.v self.x\nret.v\n", Real(7), "error:"},
        // the position as the setter keeps it (a float)
        {"push.v self.x\npushi.e 1\nadd.i.v\npop.v.v self.x\npush.v self.x\nret.v\n", Real(0.1), "number:*"},
        // the setter's coupling: the speed's parts follow the direction
        {"pushi.e 10\nconv.i.v\npop.v.v self.speed\npushi.e 0\nconv.i.v\npop.v.v self.direction\n"
         "push.v self.direction\npushi.e 90\nadd.i.v\npop.v.v self.direction\npush.v self.vspeed\nret.v\n",
         Real(0), "number:*"},
        // a member of self as the operand: a number, a bool, a text (the handlers' error), unset
        {"pushi.e 4\nconv.i.v\npop.v.v self.rise\npush.v self.y\npush.v self.rise\nsub.v.v\npop.v.v self.y\n"
         "push.v self.y\nret.v\n",
         Real(10), "number:6"},
        {"pushi.e 1\nconv.b.v\npop.v.v self.rise\npush.v self.x\npush.v self.rise\nadd.v.v\npop.v.v self.x\n"
         "push.v self.x\nret.v\n",
         Real(10), "number:11"},
        {"push.s \"s\"\nconv.s.v\npop.v.v self.rise\npush.v self.x\npush.v self.rise\nadd.v.v\npop.v.v self.x\n"
         "push.v self.x\nret.v\n",
         Real(10), "error:"},
        {"push.v self.x\npush.v self.never_set\nadd.v.v\npop.v.v self.x\npush.v self.x\nret.v\n", Real(10), "error:"},
        // a builtin that cannot be set: the write's error
        {"push.v self.id\npushi.e 1\nadd.i.v\npop.v.v self.id\npushi.e 0\nconv.i.v\nret.v\n", Real(0), "error:"},
        // an instance builtin compared with a constant and branched on
        {"push.v self.y\npushi.e 240\nset.i.v gt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(241), "number:1"},
        {"push.v self.y\npushi.e 240\nset.i.v gt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(240), "number:0"},
        {"push.v self.x\npushi.e 3\nset.i.v le\nbt yes\npushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n",
         Real(2.5), "number:1"},
        // a member of self stepped by a double constant, stored into itself or another member
        {"push.d 0.5\nconv.d.v\npop.v.v self.vsp\npush.v self.vsp\npush.d 0.25\nadd.d.v\npop.v.v self.vsp\n"
         "push.v self.vsp\nret.v\n",
         Real(0), "number:0.75"},
        {"pushl.v x\npop.v.v self.vsp\npush.v self.vsp\npush.d 0.5\nmul.d.v\npop.v.v self.w\npush.v self.w\n"
         "push.v self.vsp\nsub.v.v\nret.v\n",
         Real(-3), "number:1.50"},
        {"push.s \"s\"\nconv.s.v\npop.v.v self.vsp\npush.v self.vsp\npush.d 0.25\nadd.d.v\npop.v.v self.vsp\n"
         "push.v self.vsp\nret.v\n",
         Real(0), "error:"},
    };
    ExpectCasesWithX(cases, start);
    // A struct's self (a with-block on o, o.x = the argument, o.k = 2): the names are its members.
    RegisterStructBuiltins();
    const std::string make = std::string(kTakeX) +
                             "call.i mkstruct 0\npop.v.v local.o\npushl.v x\npushl.v o\npop.v.v stacktop.x\n"
                             "pushi.e 2\nconv.i.v\npushl.v o\npop.v.v stacktop.k\npushl.v o\npushi.e -9\npushenv e1\nb1:\n";
    const std::string result = "e1:\npopenv b1\npushl.v o\npush.v stacktop.x\nret.v\n";
    const std::vector<Case> structCases = {
        {"push.v self.x\npushi.e 3\nadd.i.v\npop.v.v self.x\n", Real(7), "number:10"},
        {"push.v self.x\npush.v self.k\nsub.v.v\npop.v.v self.x\n", Real(7), "number:5"},
        {"push.v self.x\npushi.e 5\nset.i.v gt\nbf s\npushi.e 100\nconv.i.v\npop.v.v self.x\ns:\n", Real(7), "number:100"},
        {"push.v self.x\npushi.e 5\nset.i.v gt\nbf s\npushi.e 100\nconv.i.v\npop.v.v self.x\ns:\n", Real(1), "number:1"},
        {"push.v self.x\npushi.e 3\nadd.i.v\npop.v.v self.x\n", Text("t"), "error:"},
        {"push.v self.y\npushi.e 3\nadd.i.v\npop.v.v self.y\n", Real(7), "error:"},  // no member y
    };
    ExpectCasesIn(structCases, make, result);
    FreeBuiltinVariables();
    BuiltinInstanceVariableCount = savedInstanceCount;
    CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
}

TEST_F(FastLoopTest, WithBlocksOnStructsGiveWhatTheHandlersGive) {
    // o.k = 5 and p.k = 7 (two structs), then a with-block on o in the compiler's form (the struct
    // below the target -9) or the value form, a nested one on p, a target that names no instance
    // (the block skipped); the result reads o.k, p.k and a member of self after the blocks.
    RegisterStructBuiltins();
    const std::string make = std::string(kTakeX) +
                             "call.i mkstruct 0\npop.v.v local.o\npushi.e 5\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n"
                             "call.i mkstruct 0\npop.v.v local.p\npushi.e 7\nconv.i.v\npushl.v p\npop.v.v stacktop.k\n"
                             "pushi.e 1\nconv.i.v\npop.v.v self.z\n";
    const std::string addX = "push.v self.k\npushl.v x\nadd.v.v\npop.v.v self.k\n";
    const std::string result = "pushl.v o\npush.v stacktop.k\npushi.e 100\nmul.i.v\npushl.v p\npush.v stacktop.k\nadd.v.v\n"
                               "push.v self.z\nadd.v.v\nret.v\n";
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"pushl.v o\npushi.e -9\npushenv e1\nb1:\n" + addX + "e1:\npopenv b1\n", "number:1208"},
        {"pushl.v o\npushenv e1 struct\nb1:\n" + addX + "e1:\npopenv b1\n", "number:1208"},
        {"pushl.v o\npushi.e -9\npushenv e1\nb1:\npushl.v p\npushi.e -9\npushenv e2\nb2:\n" + addX +
             "e2:\npopenv b2\n" + addX + "e1:\npopenv b1\n",
         "number:1215"},
        {"pushl.v x\npush.i 100000\nadd.i.v\npushi.e -9\npushenv e1\nb1:\n" + addX + "e1:\npopenv b1\n", "number:508"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        ExpectOutcome(BothLoops(make + code + result, Real(7)), expected);
    }
}

TEST_F(FastLoopTest, ArrayMembersAndTheirElementsGiveWhatTheHandlersGive) {
    // self.a = [10, 20, [7]] and o.b = the same array (a struct's member): the array read whole
    // (then indexed through a local), its elements read through self and through o, past either
    // end, a member holding no array, a member o lacks. Both loops agree, and on the count the
    // array keeps after the run.
    RegisterStructBuiltins();
    const std::string make = std::string(kTakeX) +
                             "pushi.e 10\nconv.i.v\npushi.e 0\npop.v.v self.a[]\npushi.e 20\nconv.i.v\npushi.e 1\n"
                             "pop.v.v self.a[]\npushi.e 7\nconv.i.v\npushi.e 0\npop.v.v local.in[]\npushl.v in\n"
                             "pushi.e 2\npop.v.v self.a[]\n"
                             "call.i mkstruct 0\npop.v.v local.o\npush.v self.a\npushl.v o\npop.v.v stacktop.b\n"
                             "pushi.e 4\nconv.i.v\npop.v.v self.n\n";
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"push.v self.a\npop.v.v local.l\npushi.e 1\npush.v local.l[]\nret.v\n", "number:20"},
        {"pushl.v x\nconv.v.i\npush.v self.a[]\npushi.e 0\npush.v self.a[]\nadd.v.v\nret.v\n", "number:30"},
        {"pushl.v o\npushl.v x\nconv.v.i\npush.v stacktop.b[]\nret.v\n", "number:20"},
        {"pushi.e 2\npush.v self.a[]\npop.v.v local.l\npushi.e 0\npush.v local.l[]\nret.v\n", "number:7"},
        {"pushi.e 3\npush.v self.a[]\nret.v\n", "error:*"},
        {"pushi.e -1\npushl.v o\npush.v stacktop.b[]\nret.v\n", "error:*"},
        {"pushi.e 0\npush.v self.n[]\nret.v\n", "error:*"},
        {"pushi.e 0\npushl.v o\npush.v stacktop.c[]\nret.v\n", "error:*"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        std::string outcomes[2];
        int32_t counts[2] = {0, 0};
        bool owned[2] = {false, false};
        for (bool debug : {false, true}) {
            Build({{"main", make + code}});
            UseLoop(debug);
            if (RValue* old = m_self->FindProperty(VariableIdMake("a"))) RValue_FreeAndUndefine(old);  // a new array each run
            outcomes[debug] = Outcome(Real(1));
            const RValue* a = m_self->FindProperty(VariableIdMake("a"));
            if (a && RValue_Kind(a) == VALUE_ARRAY) {
                counts[debug] = a->pRefArray->m_refCount;
                owned[debug] = a->pRefArray->m_owner != 0;
            }
            Script_Free();
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(counts[0], counts[1]);
        EXPECT_EQ(owned[0], owned[1]);
        ExpectOutcome(outcomes[0], expected);
    }
}

TEST_F(FastLoopTest, OneMethodCallSiteCallingSeveralMethodsCallsEach) {
    // via(fn, x) calls fn(x) from its one callv site, via2(fn, x, y) fn(x, y) from another; main
    // calls them with the struct's methods in the order given: more methods than a site keeps,
    // each met again after the others, and d (declaring three arguments, answering
    // the frame's argument count and 1000 where its last is undefined) met at both sites, padded
    // by two at one and by one at the other, where earlier calls left numbers.
    struct Case {
        std::vector<std::pair<const char*, const char*>> calls;  // member, site
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{{"a", "via"}, {"b", "via"}, {"c", "via"}, {"a", "via"}, {"b", "via"}}, "number:1302"},
        {{{"a", "via"},
          {"b", "via"},
          {"c", "via"},
          {"d", "via"},
          {"a", "via"},
          {"d", "via"},
          {"a", "via2"},
          {"b", "via2"},
          {"d", "via2"},
          {"c", "via2"},
          {"d", "via2"},
          {"d", "via"}},
         "number:157343"},
        {{{"d", "via2"}, {"a", "via2"}, {"b", "via2"}, {"d", "via2"}, {"d", "via"}, {"c", "via"}},
         "number:94161"},
    };
    const char* viaCode = "push.v argument.argument1\npushi.e -1\nconv.i.v\npush.v argument.argument0\ncallv.v 1\nret.v\n";
    const char* via2Code = "push.v argument.argument2\npush.v argument.argument1\npushi.e -1\nconv.i.v\n"
                           "push.v argument.argument0\ncallv.v 2\nret.v\n";
    RegisterBuiltin("argc", F_ArgumentCount, 0, 0);
    RegisterBuiltin("undefined_test", F_UndefinedTest, 1, 0);
    for (const Case& c : cases) {
        std::string mainCode;
        bool first = true;
        for (const auto& [member, site] : c.calls) {
            mainCode += std::string(std::strcmp(site, "via2") == 0 ? "pushi.e 5\nconv.i.v\n" : "") +
                        "pushi.e 20\nconv.i.v\npush.v argument.argument0\npush.v stacktop." + member + "\ncall.i " +
                        site + (std::strcmp(site, "via2") == 0 ? " 3\n" : " 2\n") + (first ? "" : "add.v.v\n");
            first = false;
        }
        mainCode += "ret.v\n";
        SCOPED_TRACE(mainCode);
        std::string outcomes[2];
        for (bool debug : {false, true}) {
            Build({{"main", mainCode},
                   {"via", viaCode},
                   {"via2", via2Code},
                   {"plus1", "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n"},
                   {"plus100", "push.v argument.argument0\npushi.e 100\nadd.i.v\nret.v\n"},
                   {"plus1000", "push.v argument.argument0\npush.i 1000\nadd.i.v\nret.v\n"},
                   {"count",
                    "call.i argc 0\npush.i 10000\nmul.i.v\npush.v argument.argument2\n"
                    "call.i undefined_test 1\npush.i 1000\nmul.i.v\nadd.v.v\nret.v\n"}},
                  {1, 2, 3, 1, 1, 1, 3});
            KQObjectBase* holder = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            MakeStructObject(holder);
            for (const auto& [member, script] : {std::pair{"a", "plus1"}, std::pair{"b", "plus100"},
                                                 std::pair{"c", "plus1000"}, std::pair{"d", "count"}}) {
                RValue method;
                ASSERT_TRUE(MakeMethodForFunctionId(&method, 100000 + Script_Find(script)));
                BindMethod(method, holder);
                *holder->GetPropertyRef(VariableIdMake(member)) = method;
            }
            PrepareAll();
            UseLoop(debug);
            outcomes[debug] = Outcome(StructArgument(holder), true);
            Script_Free();
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(outcomes[0], c.expected);
    }
}

// Function values called (o.f(), g() with a struct below, self.f()) into code with locals of its
// own, with fewer arguments than it declares, failing, caught, recursing and collected in: what
// the handlers give. Script i is function 100000 + i; main's o is a struct whose f is script 1
// bound to it.
TEST_F(FastLoopTest, FunctionValueCallsIntoCodeWithLocalsGiveWhatTheHandlersGive) {
    RegisterStructBuiltins();
    RegisterBuiltin("argc", F_ArgumentCount, 0, 0);
    RegisterBuiltin("undefined_test", F_UndefinedTest, 1, 0);
    RegisterBuiltin("this_value", VM_FindThisHandler(), 0, 0);
    RegisterBuiltin("try_hook", F_TryHook, 2, 0);
    RegisterBuiltin("finish_catch", JS_Builtin_FinishCatch, 0, 0);
    RegisterBuiltin("@@script_ref@@", F_ScriptRef, 1, 0);
    const std::string makeO = std::string(kMakeBoundO) + "pushi.e 10\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n";
    // o.f(x) as the compiler makes it on a local, and on a value (duplicated)
    auto onLocal = [](const char* x) { return std::string(x) + "conv.i.v\npushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 1\n"; };
    auto onValue = [](const char* x) { return std::string(x) + "conv.i.v\npushl.v o\ndup.v 0\npush.v stacktop.f\ncallv.v 1\n"; };
    // f(a): t = 2a; a > 0: t += self.f(a - 1) (bound: the -1 below is passed over); t
    const std::string recursive =
        "push.v argument.argument0\npushi.e 2\nmul.i.v\npop.v.v local.t\npush.v argument.argument0\npushi.e 0\n"
        "set.i.v gt\nbf done\npush.v argument.argument0\npushi.e 1\nsub.i.v\npushi.e -1\nconv.i.v\npush.v self.f\n"
        "callv.v 1\npushl.v t\nadd.v.v\npop.v.v local.t\ndone:\npushl.v t\nret.v\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;  // a trailing "*": a prefix
    };
    const std::vector<Case> cases = {
        {"recursion four deep through self, entered on a local and on a value",
         {{"main", makeO + onLocal("pushi.e 3\n") + onValue("pushi.e 2\n") + "add.v.v\nret.v\n"}, {"f", recursive}},
         {1, 1},
         "number:18"},
        {"an unbound method in a local: the struct below is its self",
         {{"main", makeO + "pushi.e -1\nconv.i.v\npush.i 100002\nconv.i.v\ncall.i bind 2\npop.v.v local.g\n"
                   "pushi.e 5\nconv.i.v\npushl.v o\npushl.v g\ncallv.v 1\npushi.e 6\nconv.i.v\npushl.v o\n"
                   "pushl.v g\ncallv.v 1\nadd.v.v\nret.v\n"},
          {"f", "exit.i\n"},
          {"g", "push.v argument.argument0\npop.v.v local.u\npush.v self.k\npushl.v u\nadd.v.v\nret.v\n"}},
         {1, 1, 1},
         "number:31"},
        {"an unbound method called on self as a value (@@This@@) from a method bound to o",
         {{"main", makeO + onLocal("pushi.e 4\n") + "ret.v\n"},
          {"f", "pushi.e -1\nconv.i.v\npush.i 100002\nconv.i.v\ncall.i bind 2\npop.v.v local.g\n"
                "push.v argument.argument0\ncall.i this_value 0\npushl.v g\ncallv.v 1\nret.v\n"},
          {"g", "push.v self.k\npush.v argument.argument0\nadd.v.v\nret.v\n"}},
         {1, 1, 1},
         "number:14"},
        {"fewer arguments than declared: undefined ones added and counted, through a value and a script call",
         {{"main", makeO + onLocal("pushi.e 4\n") + "pushi.e 8\nconv.i.v\ncall.i f 1\nadd.v.v\nret.v\n"},
          // 10 argc + a + (argument2 undefined)
          {"f", "push.v argument.argument0\npop.v.v local.a\ncall.i argc 0\npushi.e 10\nmul.i.v\npushl.v a\n"
                "add.v.v\npush.v argument.argument2\ncall.i undefined_test 1\nadd.v.v\nret.v\n"}},
         {1, 3},
         "number:74"},
        {"an unset local read in the method: the error and its call stack",
         {{"main", makeO + onLocal("pushi.e 1\n") + "ret.v\n"},
          {"f", "push.v argument.argument0\npop.v.v local.a\npushl.v nope\nret.v\n"}},
         {1, 1},
         "error:local variable nope*"},
        {"an error three frames down caught in main, whose catch calls the method again",
         {{"main", "b start\npop.v.v self.caught\ncall.i finish_catch 0\npopz.v\n" + onLocal("pushi.e -7\n") +
                       "ret.v\nstart:\n" + makeO +
                       "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n" + onLocal("pushi.e 2\n") +
                       "ret.v\n"},
          // f(0) fails; f(a < 0) gives a; f(a > 0) gives self.f(a - 1) + a, a kept in a local
          {"f", "push.v argument.argument0\npushi.e 0\nset.i.v eq\nbf nonzero\npush.v self.nothing\nret.v\n"
                "nonzero:\npush.v argument.argument0\npop.v.v local.t\npush.v argument.argument0\npushi.e 0\n"
                "set.i.v lt\nbf positive\npushl.v t\nret.v\npositive:\npush.v argument.argument0\npushi.e 1\n"
                "sub.i.v\npushi.e -1\nconv.i.v\npush.v self.f\ncallv.v 1\npushl.v t\nadd.v.v\nret.v\n"}},
         {1, 1},
         "number:-7"},
        {"code that only calls function values, a closure among them, as a method and as a script",
         {{"main", makeO + onLocal("pushi.e 1\n") + "pushi.e 2\nconv.i.v\ncall.i f 1\nadd.v.v\nret.v\n"},
          {"f", "push.i 100002\nconv.i.v\npushi.e -1\nconv.i.v\npush.i SCRIPTREF\nconv.i.v\ncallv.v 1\n"
                "pop.v.v self.cl\npush.v argument.argument0\npushi.e -1\nconv.i.v\npush.v self.cl\ncallv.v 1\n"
                "ret.v\n"},
          {"g", "push.v argument.argument0\npushi.e 10\nadd.i.v\nret.v\n"}},
         {1, 1, 1},
         "number:23"},
        {"a closure made through a function value keeps the method's locals",
         {{"main", makeO + onLocal("pushi.e 1\n") + "popz.v\n" + onLocal("pushi.e 2\n") + "ret.v\n"},
          {"f", "push.v argument.argument0\npop.v.v local.a\npush.i 100002\nconv.i.v\npushi.e -1\nconv.i.v\n"
                "push.i SCRIPTREF\nconv.i.v\ncallv.v 1\npop.v.v local.c\npushl.v a\nret.v\n"},
          {"g", "exit.i\n"}},
         {1, 1, 1},
         "number:2"},
    };
    int32_t scriptRef = -1;
    ASSERT_TRUE(FindFunctionByName("@@script_ref@@", &scriptRef));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scripts = c.scripts;
        for (auto& script : scripts)
            if (size_t at = script.second.find("SCRIPTREF"); at != std::string::npos)
                script.second.replace(at, 9, std::to_string(scriptRef));
        ExpectOutcome(ScriptsInBothLoops(scripts, c.arguments), c.expected);
    }
    // The method's code keeps the structs of its calls (a string and a struct released from them at
    // each return); a whole collection while they are kept leaves them be, and the next run takes
    // them again. (The spare locals structs are the stack code's: the register form keeps its
    // locals in slots.)
    const StackCodeOnly stackCode;
    Build({{"main", makeO + onLocal("pushi.e 1\n") + onLocal("pushi.e 2\n") + "add.v.v\nret.v\n"},
           {"f", "push.s \"ab\"\nconv.s.v\npop.v.v local.s\ncall.i mkstruct 0\npop.v.v local.p\n"
                 "push.v argument.argument0\npushl.v p\npop.v.v stacktop.v\npushl.v p\npush.v stacktop.v\n"
                 "pushl.v s\npush.s \"ab\"\nconv.s.v\nset.v.v eq\nconv.b.v\nadd.v.v\nret.v\n"}},
          {1, 1});
    PrepareAll();
    EXPECT_EQ(Outcome(Real(0)), "number:5");
    EXPECT_GT(Script_Get(1)->m_code->m_spareLocalsCount, 0);
    GCContainer_Add(m_self);  // no room holds it: the collection must keep it
    GCCollectAll();
    EXPECT_EQ(Outcome(Real(0)), "number:5");
    GCContainer_Remove(m_self);
    Script_Free();
}

// f(x) of a function value with self below it as @@This@@ gives it, in the three shapes the fast
// loop enters whole: from a local, from an element of a local array at a local index (a listener
// list) and from a member of self; bound (its struct the self) and unbound (main's self the self),
// with a callee declaring more arguments, failing, or given no function: what the handlers give.
// get(a) is self.k + a; o.k is 10, main's self.k 100; l holds o.get, get unbound, o and a text
// (a number would name a function); self.mb is o.get, self.mu get unbound, self.mn o.
TEST_F(FastLoopTest, FunctionValuesCalledOnSelfAsAValueGiveWhatTheHandlersGive) {
    RegisterStructBuiltins();
    RegisterBuiltin("argc", F_ArgumentCount, 0, 0);
    RegisterBuiltin("this_value", VM_FindThisHandler(), 0, 0);
    const std::string setUp =
        std::string(kMakeBoundO) +
        "pushi.e 10\nconv.i.v\npushl.v o\npop.v.v stacktop.k\npushi.e 100\nconv.i.v\npop.v.v self.k\n"
        "pushl.v o\npush.v stacktop.f\npop.v.v local.bf\npushi.e -1\nconv.i.v\npush.i 100001\nconv.i.v\n"
        "call.i bind 2\npop.v.v local.ug\npushi.e -1\nconv.i.v\npush.i 100002\nconv.i.v\ncall.i bind 2\n"
        "pop.v.v local.ub\npushi.e -1\nconv.i.v\npush.i 100003\nconv.i.v\ncall.i bind 2\npop.v.v local.uc\n"
        "pushl.v bf\npushi.e 0\npop.v.v local.l[]\npushl.v ug\npushi.e 1\npop.v.v local.l[]\npushl.v o\n"
        "pushi.e 2\npop.v.v local.l[]\npush.s \"t\"\nconv.s.v\npushi.e 3\npop.v.v local.l[]\n"
        "pushl.v bf\npop.v.v self.mb\npushl.v ug\npop.v.v self.mu\npushl.v o\npop.v.v self.mn\n"
        "pushi.e 4\nconv.i.v\n";  // the call's argument
    const auto local = [&](const char* f) { return setUp + "call.i this_value 0\npushl.v " + f + "\ncallv.v 1\nret.v\n"; };
    const auto element = [&](const char* index) {
        return setUp + index + "pop.v.v local.i\ncall.i this_value 0\npushl.v i\nconv.v.i\npush.v local.l[]\ncallv.v 1\nret.v\n";
    };
    const auto member = [&](const char* m) { return setUp + "call.i this_value 0\npush.v self." + m + "\ncallv.v 1\nret.v\n"; };
    struct Case {
        std::string main;
        const char* expected;  // a trailing "*": a prefix
    };
    const std::vector<Case> cases = {
        {local("bf"), "number:14"},
        {local("ug"), "number:104"},
        {local("uc"), "number:3"},  // argc: the frame padded to the three declared
        {local("ub"), "error:local variable nope*"},
        {local("i"), "error:*"},  // an unset local
        {element("pushi.e 0\nconv.i.v\n"), "number:14"},
        {element("pushi.e 1\nconv.i.v\n"), "number:104"},
        {element("push.d 1.75\nconv.d.v\n"), "number:104"},  // the index truncated
        {element("pushi.e 2\nconv.i.v\n"), "error:*"},        // a struct is no function
        {element("pushi.e 3\nconv.i.v\n"), "error:*"},        // nor is a text
        {element("pushi.e 9\nconv.i.v\n"), "error:*"},        // out of range
        {element("pushi.e -1\nconv.i.v\n"), "error:*"},
        {member("mb"), "number:14"},
        {member("mu"), "number:104"},
        {member("mn"), "error:*"},
        {member("none"), "error:*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        ExpectOutcome(ScriptsInBothLoops({{"main", c.main},
                                          {"get", "push.v self.k\npush.v argument.argument0\nadd.v.v\nret.v\n"},
                                          {"bad", "pushl.v nope\nret.v\n"},
                                          {"count", "call.i argc 0\nret.v\n"}},
                                         {1, 1, 1, 3}),
                      c.expected);
    }
}

// A struct a call takes back from its code runs outside the collector's table; a closure made of it
// (through a function value) brings it in, so the collection that follows traces it through the
// closure and keeps it. f(0) gives its struct back; f(1) takes it and makes a closure of it.
TEST_F(FastLoopTest, AClosureOfAKeptLocalsStructBringsItIntoTheCollector) {
    RegisterBuiltin("@@script_ref@@", F_ScriptRef, 1, 0);
    int32_t scriptRef = -1;
    ASSERT_TRUE(FindFunctionByName("@@script_ref@@", &scriptRef));
    const std::string main = "pushi.e 0\nconv.i.v\ncall.i f 1\npopz.v\npushi.e 1\nconv.i.v\ncall.i f 1\nret.v\n";
    const std::string f = "push.v argument.argument0\npop.v.v local.a\npush.v argument.argument0\npushi.e 0\n"
                          "set.i.v gt\nbf done\npush.i 100002\nconv.i.v\npushi.e -1\nconv.i.v\npush.i " +
                          std::to_string(scriptRef) + "\nconv.i.v\ncallv.v 1\npop.v.v self.cl\ndone:\npushl.v a\nret.v\n";
    const std::vector<std::pair<std::string, std::string>> scripts = {{"main", main}, {"f", f}, {"g", "exit.i\n"}};
    EXPECT_EQ(ScriptsInBothLoops(scripts, {1, 1, 1}), "number:1");
    Build(scripts, {1, 1, 1});
    PrepareAll();
    EXPECT_EQ(Outcome(Real(0)), "number:1");
    const RValue* cl = m_self->GetPropertyRef(VariableIdMake("cl"));
    ASSERT_TRUE(cl && RValue_IsFunctionObject(cl));
    KQObjectBase* closure = cl->pObj;
    const RValue& kept = static_cast<CScriptRef*>(closure)->m_scope;
    ASSERT_EQ(RValue_Kind(&kept), VALUE_OBJECT);
    KQObjectBase* scope = kept.pObj;
    EXPECT_GE(scope->m_tableSlot, 0);
    // The closure is the collection's root (nothing else the collection sees holds it).
    static KQObjectBase* s_root;
    s_root = closure;
    const GCRootEnumerator enumerate = [](void*) { GCAddRoot(s_root); };
    GCAddRootEnumerator(enumerate, nullptr);
    GCCollectAll();
    GCRemoveRootEnumerator(enumerate, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(closure)->m_scope.pObj, scope);
    ASSERT_GE(scope->m_tableSlot, 0);
    EXPECT_EQ(g_ObjectTable.objects[scope->m_tableSlot], scope);
    Script_Free();
}

// Code that makes closures of its locals struct ("@@script_ref@@" of a constant script) runs on the
// register form, which keeps no struct, when no closure's script reads its enclosing scope: such a
// closure cannot tell the struct from none. A script that reads the scope (x from its maker), makes
// a closure or calls a function value itself, or a closure of a script not named by a constant,
// keeps its maker on the stack code. main: f = closure of g; x = 5; f(argument0).
TEST_F(FastLoopTest, AClosureOfAScriptThatNeverReadsItsScopeLeavesItsMakerOnTheForm) {
    RegisterBuiltin("@@script_ref@@", F_ScriptRef, 1, 0);
    int32_t scriptRef = -1;
    ASSERT_TRUE(FindFunctionByName("@@script_ref@@", &scriptRef));
    const auto makerOf = [](const char* id) {
        return std::string(id) +
               "conv.i.v\ncall.i @@script_ref@@ 1\npop.v.v local.f\npushi.e 5\npop.v.i local.x\n"
               "push.v argument.argument0\npushi.e -1\nconv.i.v\npushl.v f\ncallv.v 1\nret.v\n";
    };
    const std::string constant = makerOf("push.i 100001\n");
    struct Case {
        std::string main;
        std::string g;
        bool onTheForm;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {constant, "push.v argument.argument0\npushi.e 2\nmul.i.v\nret.v\n", true, "number:6"},
        // its own locals are its own
        {constant, "push.v argument.argument0\npop.v.v local.y\npushl.v y\npushl.v y\nadd.v.v\nret.v\n", true,
         "number:6"},
        {constant, "push.v -12.x\npush.v argument.argument0\nadd.v.v\nret.v\n", false, "number:8"},
        {constant, "pushi.e 7\nconv.i.v\npop.v.v -12.x\npush.v argument.argument0\nret.v\n", false,
         "number:3"},
        {constant,
         "push.i 100002\nconv.i.v\ncall.i @@script_ref@@ 1\npopz.v\npush.v argument.argument0\nret.v\n",
         false, "number:3"},
        {constant,
         "push.i 100002\nconv.i.v\npushi.e -1\nconv.i.v\npush.i " + std::to_string(scriptRef) +
             "\nconv.i.v\ncallv.v 1\npopz.v\npush.v argument.argument0\nret.v\n",
         false, "number:3"},
        // the script named by a value the code computes
        {makerOf("push.v argument.argument0\npush.i 99998\nadd.i.v\nconv.v.i\n"),
         "push.v argument.argument0\nret.v\n", false, "number:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main + "| g: " + c.g);
        const std::vector<std::pair<std::string, std::string>> scripts = {
            {"main", c.main}, {"g", c.g}, {"h", "push.v argument.argument0\nret.v\n"}};
        ExpectOutcome(ScriptsInBothLoops(scripts, {1, 1, 1}), c.expected);
        const bool registerForm = VMRegisterFormEnabled;
        VMRegisterFormEnabled = true;
        Build(scripts, {1, 1, 1});
        PrepareAll();
        CScript* main = Script_Get(Script_Find("main"));
        EXPECT_EQ(VMRegister_Runs(main->m_code), c.onTheForm);
        if (!c.onTheForm) EXPECT_EQ(vmreg::TranslateScript(main).reason, "a closure of its locals");
        Script_Free();
        VMRegisterFormEnabled = registerForm;
    }
}

// A run that ends with calls left open (a suppressed stack overflow) hands the collector the
// struct a call took back from its code, as it would a struct made for the call: the collection
// after it can free it. main(0) runs f(0), which gives its struct back; main(1) runs f(1), which
// takes it and recurses until the stack runs out.
TEST_F(FastLoopTest, ARunEndingWithCallsOpenHandsTheirKeptLocalsToTheCollector) {
    // The spare locals structs are the stack code's: the register form keeps its locals in slots.
    const StackCodeOnly stackCode;
    StackLimitScope limit(256 * 1024);
    const std::string main = "push.v argument.argument0\ncall.i f 1\nret.v\n";
    const std::string f = "push.v argument.argument0\npop.v.v local.a\npushl.v a\npushi.e 0\nset.i.v eq\nbf deeper\n"
                          "pushl.v a\nret.v\ndeeper:\npushl.v a\ncall.i f 1\nret.v\n";
    Build({{"main", main}, {"f", f}}, {1, 1});
    PrepareAll();
    EXPECT_EQ(Outcome(Real(0)), "number:0");
    CCode* code = Script_Get(1)->m_code;
    ASSERT_EQ(code->m_spareLocalsCount, 1);
    KQObjectBase* kept = code->m_spareLocals;
    EXPECT_LT(kept->m_tableSlot, 0);
    {
        ErrorSuppressionScope quiet;
        Outcome(Real(1));
        EXPECT_TRUE(PendingErrorFlag);
    }
    EXPECT_EQ(code->m_spareLocalsCount, 0);
    ASSERT_GE(kept->m_tableSlot, 0);
    EXPECT_EQ(g_ObjectTable.objects[kept->m_tableSlot], kept);
    Script_Free();
}

// Calls thirteen deep, each level with locals of its own (one a string, so its return takes the
// full release, and past the structs a code keeps a struct freed with its cells), then the
// caller's own local read after the return: every level finds its own cells through the local
// caches, which the calls and returns switch and the chain outgrows. s = f(0) + f(3) + f(6),
// f(x) = g(2x) + 2x, g(x) = 100 (x + 1) + x (x + 1) / 2.
TEST_F(FastLoopTest, DeepCallsWithLocalsOfTheirOwnFindTheirCellsAfterEachReturn) {
    const std::string main =
        "push.v argument.argument0\npop.v.v local.n\npushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\n"
        "top:\npushl.v i\npushl.v n\nset.v.v lt\nbf done\npushl.v i\npushi.e 3\nmul.i.v\ncall.i f 1\n"
        "pushl.v s\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\n"
        "pop.v.v local.i\nb top\ndone:\npushl.v s\nret.v\n";
    const std::string f = "push.v argument.argument0\npushi.e 2\nmul.i.v\npop.v.v local.k\npushl.v k\ncall.i g 1\n"
                          "pushl.v k\nadd.v.v\nret.v\n";
    const std::string g = "push.v argument.argument0\npop.v.v local.a\npush.s \"s\"\nconv.s.v\npop.v.v local.b\n"
                          "pushl.v a\npushi.e 0\nset.i.v gt\nbf leaf\npushl.v a\npushi.e 1\nsub.i.v\ncall.i g 1\n"
                          "pushl.v a\nadd.v.v\npop.v.v local.a\nleaf:\npushl.v b\npush.s \"s\"\nconv.s.v\nset.v.v eq\n"
                          "bf bad\npushl.v a\npushi.e 100\nadd.i.v\nret.v\nbad:\npushl.v a\nret.v\n";
    EXPECT_EQ(ScriptsInBothLoops({{"main", main}, {"f", f}, {"g", g}}, {1, 1, 1}), "number:2217");
}

// The return of a call whose struct its code keeps: every cell is left unset and what they held
// released, wherever in the map the first cell holding a reference sits (the cells before it are
// unset without a call, the rest by the full release), and a struct that entered the collector
// (a closure took it) leaves it again. The struct goes back to the code either way.
TEST_F(FastLoopTest, AKeptStructsCellsAreAllUnsetWhereverAReferenceSits) {
    Build({{"main", "pushi.e 0\nconv.i.v\nret.v\n"}, {"f", "exit.i\n"}}, {1, 1});
    PrepareAll();
    CCode* code = Script_Get(1)->m_code;
    ASSERT_EQ(code->m_spareLocalsCount, 0);
    constexpr int32_t kCells = 6;
    for (int32_t at = -1; at <= kCells; ++at) {
        SCOPED_TRACE(at);
        KQObjectBase* locals = VM_TakeCallLocals(code, VMLocalsSlotCount);
        ASSERT_NE(locals, nullptr);
        RValue text{};
        RValue_SetString(&text, "kept");
        RefString* string = text.pRefString;
        string->m_refCount.fetch_add(1);  // held here too: the release drops the cell's hold only
        for (int32_t i = 0; i < kCells; ++i) {
            RValue* cell = locals->FindOrAllocProperty(400 + 37 * i);
            ASSERT_NE(cell, nullptr);
            if (i == at) {
                *cell = text;
            } else {
                cell->val = double(i);
                cell->flags = 0;
                cell->kind = VALUE_REAL;
            }
        }
        if (at == kCells) VM_LocalsEscape(locals);  // no reference, in the collector
        const int32_t before = string->m_refCount.load();
        VM_ReleaseCallLocals(code, true, locals);
        EXPECT_EQ(string->m_refCount.load(), before - (at >= 0 && at < kCells ? 1 : 0));
        ASSERT_EQ(code->m_spareLocals, locals);
        EXPECT_LT(locals->m_tableSlot, 0);
        EXPECT_EQ(locals->m_flags, uint32_t(OBJFLAG_EXTENSIBLE));
        for (int32_t i = 0; i < kCells; ++i) {
            const RValue* cell = locals->FindProperty(400 + 37 * i);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(RValue_Kind(cell), VALUE_UNSET) << i;
        }
        if (at < 0 || at == kCells) RefString_Release(string);  // no cell took the second hold
        RValue_Free(&text);
    }
    EXPECT_EQ(code->m_spareLocalsCount, 1);
    // A function value among the cells (it may be a dispose to run), before or after the string:
    // the struct is released whole, the string with it, and the code keeps none.
    KQObjectBase* locals = VM_TakeCallLocals(code, VMLocalsSlotCount);
    ASSERT_EQ(code->m_spareLocalsCount, 0);
    RValue text{};
    RValue_SetString(&text, "kept");
    RefString* string = text.pRefString;
    string->m_refCount.fetch_add(1);
    RValue fn{};
    RValue scriptIndex = Real(100001);
    F_ScriptRef(fn, nullptr, nullptr, 1, &scriptIndex);
    ASSERT_TRUE(RValue_IsFunctionObject(&fn));
    *locals->FindOrAllocProperty(400) = Real(1);
    *locals->FindOrAllocProperty(437) = text;
    *locals->FindOrAllocProperty(474) = fn;
    VM_ReleaseCallLocals(code, true, locals);
    EXPECT_EQ(string->m_refCount.load(), 1);
    EXPECT_EQ(code->m_spareLocalsCount, 0);
    EXPECT_EQ(code->m_spareLocals, nullptr);
    RValue_Free(&text);
    Script_Free();
}

namespace {
// join3(c, b, a): "a|b|c" of the three values' texts.
void F_Join3(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::string text;
    for (int i = argc - 1; i >= 0; --i) {
        ValueText t;
        ValueToString(t, &args[i]);
        text += std::string(text.empty() ? "" : "|") + t.CStr();
    }
    RValue_SetString(&result, text.c_str());
}
// The program lookup, with x and y the instance builtins they are in a game.
int32_t ArgumentXYVariable(const char* name) {
    if (std::strcmp(name, "x") == 0) return 0;
    if (std::strcmp(name, "y") == 0) return 1;
    return ProgramArgumentVariable(name);
}
}  // namespace

// A struct's self has no builtins: self.x and self.y of a method (a constructor's first writes) are
// members made, written and read as any other, in both loops; an instance self keeps its builtins.
// Try blocks opened and closed in a loop around a call that throws a number now and then (the
// catch at byte 4 closes the block and adds 100 and the value), with a close when no block is
// open before the loop: what the builtins give.
TEST_F(FastLoopTest, TryBlocksOpenedAndClosedInALoopGiveWhatTheHandlersGive) {
    RegisterTryBuiltins();
    const std::string catchBlock =
        "b start\npop.v.v local.e\ncall.i try_unhook 0\npopz.v\npushl.v total\npushi.e 100\nadd.i.v\n"
        "pushl.v e\nadd.v.v\npop.v.v local.total\ncall.i finish_catch 0\npopz.v\nb next\nstart:\n";
    const std::string loop =
        "pushi.e 0\npop.v.i local.total\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 20\n"
        "set.i.v lt\nbf done\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
        "pushl.v total\npushl.v i\ncall.i check 1\nadd.v.v\npop.v.v local.total\ncall.i try_unhook 0\n"
        "popz.v\nnext:\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v total\nret.v\n";
    // check(a): a mod 4 is 0: throws 1000 a; else a mod 3
    const std::string check =
        "push.v argument.argument0\npushi.e 4\nmod.i.v\npushi.e 0\nset.i.v eq\nbf fine\n"
        "push.v argument.argument0\npush.i 1000\nmul.i.v\ncall.i throw 1\npopz.v\n"
        "fine:\npush.v argument.argument0\npushi.e 3\nmod.i.v\nret.v\n";
    // five throws (100 each and 1000 times 0 + 4 + 8 + 12 + 16) and the others' remainders (15)
    EXPECT_EQ(ScriptsInBothLoops({{"main", catchBlock + loop}, {"check", check}}, {1, 1}), "number:40515");
    EXPECT_EQ(ScriptsInBothLoops({{"main", catchBlock + "call.i try_unhook 0\npopz.v\n" + loop}, {"check", check}},
                                 {1, 1}),
              "number:40515");
}

TEST_F(FastLoopTest, SelfMembersNamedAsInstanceBuiltinsAreAStructsOwn) {
    CodeVariable_SetBuiltinLookup({ArgumentXYVariable, ProgramArgumentVariableName});
    RegisterStructBuiltins();
    RegisterBuiltin("join3", F_Join3, 3, 0);
    const std::string makeO = kMakeBoundO;
    const std::string callF = "pushi.e 5\nconv.i.v\npushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 1\n";
    struct Case {
        const char* f;
        const char* expected;  // a trailing "*": a prefix
    };
    const Case cases[] = {
        // made by a value and a typed store, read back in the method and by main
        {"push.v argument.argument0\npop.v.v self.x\npushi.e 2\npop.v.i self.y\npush.v self.x\npush.v self.y\n"
         "add.v.v\npop.v.v self.y\npush.s \"s\"\npop.v.s self.x\npush.v self.y\nret.v\n",
         "string:7|s|7"},
        // read before any write
        {"push.v self.x\nret.v\n", "error:*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        ExpectOutcome(ScriptsInBothLoops({{"main", makeO + callF + "pushl.v o\npush.v stacktop.x\npushl.v o\n"
                                                              "push.v stacktop.y\ncall.i join3 3\nret.v\n"},
                                          {"f", c.f}},
                                         {1, 1}),
                      c.expected);
    }
    CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
}

// Optional arguments as new users write them: a default stored into an argument passed
// undefined (or added as undefined), argument_count read in a loop over argument[j], a static
// counter behind its initialised marker, texts and reals in statics and arguments; with the game's
// builtin variables. Each callee runs on the register form as a register frame.
TEST_F(FastLoopTest, DefaultsArgumentCountsAndStaticsGiveWhatTheHandlersGive) {
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;  // a trailing "*": a prefix
        bool frames = true;    // the callee is entered as a register frame
    };
    // f(a, b = 2) = a * b, called as f(5) and f(5, 3)
    const std::string callF = "pushi.e 5\nconv.i.v\ncall.i f 1\npushi.e 3\nconv.i.v\npushi.e 5\nconv.i.v\ncall.i f 2\n";
    const std::string defaultB = "push.v argument.argument1\npushb.v undefined\nset.v.v eq\nbf given\n";
    // static.s ("a") grown by "x" at each later call, then read
    const std::string grown =
        "break.e isstaticok\nbt r\npush.s \"a\"\nconv.s.v\npop.v.v static.s\nbreak.e setstatic\nr:\n"
        "push.v static.s\npush.s \"x\"\nconv.s.v\nadd.v.v\npop.v.v static.s\npush.v static.s\nret.v\n";
    const std::string threeCalls = "call.i f 0\npopz.v\ncall.i f 0\npopz.v\ncall.i f 0\n";
    // r = f(l, "a") with l = "b" + "c"; f(a, b) = argument[1] + argument[0]
    const std::string textArguments =
        "push.s \"b\"\nconv.s.v\npush.s \"c\"\nconv.s.v\nadd.v.v\npop.v.v local.l\npushl.v l\npush.s \"a\"\n"
        "conv.s.v\ncall.i f 2\npop.v.v local.r\n";
    const std::string byIndex =
        "pushi.e 1\npush.v argument.argument[]\npushi.e 0\npush.v argument.argument[]\nadd.v.v\nret.v\n";
    const std::vector<Case> cases = {
        {"an int32, a double and a bool default",
         {{"main", callF + "add.v.v\nret.v\n"},
          {"f", defaultB + "pushi.e 2\npop.v.i argument.argument1\ngiven:\n"
                           "push.v argument.argument0\npush.v argument.argument1\nmul.v.v\nret.v\n"}},
         {1, 2},
         "number:25"},
        {"a double default",
         {{"main", callF + "add.v.v\nret.v\n"},
          {"f", defaultB + "push.d 0.5\npop.v.d argument.argument1\ngiven:\n"
                           "push.v argument.argument0\npush.v argument.argument1\nmul.v.v\nret.v\n"}},
         {1, 2},
         "number:17.50"},
        {"a bool default",
         {{"main", callF + "add.v.v\nret.v\n"},
          {"f", defaultB + "pushi.e 7\npop.v.b argument.argument1\ngiven:\n"
                           "push.v argument.argument0\npush.v argument.argument1\nmul.v.v\nret.v\n"}},
         {1, 2},
         "number:20",
         false},  // (an int32 stored as a bool: the stack walk does not take it, f keeps its stack code)
        {"a string default (the general store)",
         {{"main", "pushi.e 5\nconv.i.v\ncall.i f 1\nret.v\n"},
          {"f", defaultB + "push.s \"d\"\nconv.s.v\npop.v.v argument.argument1\ngiven:\npush.v "
                           "argument.argument1\nret.v\n"}},
         {1, 2},
         "string:d"},
        {"an argument past those passed and declared",
         {{"main", "pushi.e 5\nconv.i.v\ncall.i f 1\nret.v\n"},
          {"f", "pushi.e 1\npop.v.i argument.argument3\nexit.i\n"}},
         {1, 1},
         "error:*"},
        {"argument_count in a loop summing argument[j]",
         {{"main",
           "push.d 3.5\nconv.d.v\npushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\ncall.i sum 3\npushi.e "
           "4\nconv.i.v\n"
           "call.i sum 1\nadd.v.v\ncall.i sum 0\nadd.v.v\nret.v\n"},
          {"sum",
           "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.j\nmore:\npushl.v j\npushb.v "
           "argument_count\n"
           "set.v.v lt\nbf done\npushl.v s\npushl.v j\nconv.v.i\npush.v argument.argument[]\nadd.v.v\n"
           "pop.v.v local.s\npushl.v j\npushi.e 1\nadd.i.v\npop.v.v local.j\nb more\ndone:\npushl.v "
           "s\nret.v\n"}},
         {1, 0},
         "number:10.50"},
        {"a static counter behind its marker, three calls",
         {{"main", "call.i f 0\ncall.i f 0\nadd.v.v\ncall.i f 0\nadd.v.v\nret.v\n"},
          {"f",
           "break.e isstaticok\nbt ready\npushi.e 0\npop.v.i static.calls\nbreak.e setstatic\nready:\n"
           "push.v static.calls\npushi.e 1\nadd.i.v\npop.v.v static.calls\npush.v static.calls\nret.v\n"}},
         {1, 0},
         "number:6"},
        {"a text grown in a static, three calls",
         {{"main", threeCalls + "ret.v\n"}, {"f", grown}},
         {1, 0},
         "string:axxx"},
        {"the counts of that text (the static's and the one read)",
         {{"main", threeCalls + "call.i refs 1\nret.v\n"}, {"f", grown}},
         {1, 0},
         "number:2"},
        {"a double stored into a static",
         {{"main", "call.i f 0\nret.v\n"}, {"f", "push.d 2.5\npop.v.d static.h\npush.v static.h\nret.v\n"}},
         {1, 0},
         "number:2.50"},
        {"a static never stored",
         {{"main", "call.i f 0\nret.v\n"}, {"f", "push.v static.never\nret.v\n"}},
         {1, 0},
         "error:*"},
        {"a read of an argument still below a store into it (a + 10 * 7)",
         {{"main", "pushi.e 4\nconv.i.v\ncall.i f 1\nret.v\n"},
          {"f",
           "push.v argument.argument0\npushi.e 7\npop.v.i argument.argument0\npush.v argument.argument0\n"
           "pushi.e 10\nmul.i.v\nadd.v.v\nret.v\n"}},
         {1, 1},
         "number:74"},
        {"a number stored over a text in an argument",
         {{"main", "pushi.e 5\nconv.i.v\ncall.i f 1\nret.v\n"},
          {"f",
           "push.s \"ab\"\nconv.s.v\npop.v.v argument.argument1\npushi.e 4\npop.v.i argument.argument1\n"
           "push.v argument.argument1\nret.v\n"}},
         {1, 2},
         "number:4"},
        {"a text made at run time and a constant, read by their argument's index",
         {{"main", textArguments + "pushl.v r\nret.v\n"}, {"f", byIndex}},
         {1, 2},
         "string:bca"},
        {"the counts of the text made (its local's, refs' argument)",
         {{"main", textArguments + "pushl.v l\ncall.i refs 1\nret.v\n"}, {"f", byIndex}},
         {1, 2},
         "number:2"},
        {"an index past the frame's arguments (main's local k lies past them on the form)",
         {{"main", "pushi.e 42\npop.v.i local.k\npushi.e 5\nconv.i.v\ncall.i f 1\nret.v\n"},
          {"f", "pushi.e 2\npush.v argument.argument[]\nret.v\n"}},
         {1, 2},
         "undefined:undefined"},
        {"argument_count of calls passing more and fewer than declared",
         {{"main",
           "pushi.e 9\nconv.i.v\npushi.e 3\nconv.i.v\npushi.e 1\nconv.i.v\ncall.i f 3\npushi.e 1\nconv.i.v\n"
           "call.i f 1\nadd.v.v\nret.v\n"},
          {"f", "pushb.v argument_count\npush.v argument.argument0\nadd.v.v\nret.v\n"}},
         {1, 2},
         "number:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t calls = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops(c.scripts, c.arguments), c.expected);
        EXPECT_EQ(VMRegisterCalls > calls, c.frames);
    }
    FreeBuiltinVariables();
    BuiltinInstanceVariableCount = savedInstanceCount;
    CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
}

namespace {
// fail(...): raises an error naming how many arguments it got.
void F_Fail(RValue&, CInstance*, CInstance*, int argc, RValue*) { RaiseRuntimeError("fail with %d", argc); }
// What a builtin sees of the call that runs it: 1 for its own name current, 10 for the null owner
// pushed on the collector's root stack for it.
void F_ScopeProbe(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const bool named = CurrentBuiltinName && std::strcmp(CurrentBuiltinName, "scope_probe") == 0;
    const bool owner = g_GCRootCount > 0 && g_GCRootStack[g_GCRootCount - 1] == nullptr;
    RValue_SetReal(&result, (named ? 1 : 0) + (owner ? 10 : 0));
}
// flip(): 1, and its id rebound to F_Flop; F_Flop gives 10 and binds F_Flip back.
void F_Flop(RValue& result, CInstance*, CInstance*, int, RValue*);
void F_Flip(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, 1);
    ReplaceBuiltin("flip", F_Flop);
}
void F_Flop(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, 10);
    ReplaceBuiltin("flip", F_Flip);
}
}  // namespace

// Builtins called from both loops: the running frame's arguments seen from a builtin (a callee's, padded; the run's own after the callee returns),
// arguments of each kind released and the result placed, a builtin running a script from inside,
// a call below an int32 (its arguments handed over aligned), and an error raised two calls down.
TEST_F(FastLoopTest, BuiltinCallsGiveWhatTheHandlersGive) {
    RegisterStructBuiltins();
    RegisterBuiltin("argc", F_ArgumentCount, 0, 0);
    RegisterBuiltin("join3", F_Join3, 3, 0);
    RegisterBuiltin("fail", F_Fail, -1, 0);
    RegisterBuiltin("scope_probe", F_ScopeProbe, 0, 0);
    RegisterBuiltin("flip", F_Flip, 0, 0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;  // a trailing "*": a prefix; "error:*text*": an error holding `text`
    };
    const std::vector<Case> cases = {
        {"argument counts: a callee's padded to its declared three, then the run's own",
         {{"main",
           "push.v argument.argument0\ncall.i f 1\ncall.i argc 0\npushi.e 10\nmul.i.v\nadd.v.v\nret.v\n"},
          {"f", "call.i argc 0\nret.v\n"}},
         {1, 3},
         "number:13"},
        {"a text, a number and a struct released; the text result placed where they stood",
         {{"main",
           "push.s \"t\"\nconv.s.v\npushi.e 2\nconv.i.v\ncall.i mkstruct 0\ncall.i join3 3\n"
           "push.s \"!\"\nconv.s.v\nadd.v.v\nret.v\n"}},
         {1},
         "string:t|2|*"},
        {"a builtin calling a script (call2) between reads of the run's argument",
         {{"main",
           "push.v argument.argument0\npush.v argument.argument0\npush.i 100001\nconv.i.v\ncall.i call2 3\n"
           "push.v argument.argument0\npush.v argument.argument0\ncall.i join3 3\nret.v\n"},
          {"g", "push.v argument.argument0\npush.v argument.argument1\nadd.v.v\nret.v\n"}},
         {1, 2},
         "string:6|3|3|3|3"},
        {"below an int32 left on the stack (a repeat's count)",
         {{"main",
           "pushi.e 4\npush.s \"u\"\nconv.s.v\npush.v argument.argument0\npush.s \"s\"\nconv.s.v\n"
           "call.i join3 3\npop.v.v local.r\npopz.i\npushl.v r\nret.v\n"}},
         {1},
         "string:u|3|s"},
        {"an error raised two calls down: its text and call stack",
         {{"main", "push.v argument.argument0\ncall.i f 1\nret.v\n"},
          {"f", "push.v argument.argument0\ncall.i g 1\nret.v\n"},
          {"g", "push.v argument.argument0\npush.s \"x\"\nconv.s.v\ncall.i fail 2\nret.v\n"}},
         {1, 1, 1},
         "error:*fail with 2*"},
        {"a result taken on by what follows on every turn of a loop",
         {{"main",
           "push.s \"\"\nconv.s.v\npop.v.v local.s\npushi.e 0\npop.v.i local.i\ntop:\npushl.v i\n"
           "pushi.e 3\nset.i.v lt\nbf done\npushl.v s\npushl.v i\npush.s \"-\"\nconv.s.v\n"
           "call.i join3 3\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
           "done:\npushl.v s\nret.v\n"}},
         {1},
         "string:0|-|1|-|2|-"},
        {"the builtin's name and the collector's null owner while it runs, both let go of after",
         {{"main",
           "call.i scope_probe 0\ncall.i argc 0\npopz.v\n"
           "call.i scope_probe 0\nadd.v.v\nret.v\n"}},
         {1},
         "number:22"},
        {"the same from one site called on every turn of a loop",
         {{"main",
           "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\ntop:\npushl.v i\npushi.e 2\nset.i.v lt\n"
           "bf done\npushl.v s\ncall.i scope_probe 0\nadd.v.v\npop.v.v local.s\ncall.i argc 0\npopz.v\n"
           "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushl.v s\nret.v\n"}},
         {1},
         "number:22"},
        {"a builtin rebinding its id between the calls of one site: each call runs the handler bound then",
         {{"main",
           "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\ntop:\npushl.v i\npushi.e 4\nset.i.v lt\n"
           "bf done\npushl.v s\ncall.i flip 0\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\n"
           "pop.v.v local.i\nb top\ndone:\npushl.v s\nret.v\n"}},
         {1},
         "number:22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t runs = VMRegisterRuns;
        const int32_t roots = g_GCRootCount;
        const char* const name = CurrentBuiltinName;
        const std::string outcome = ScriptsInBothLoops(c.scripts, c.arguments);
        EXPECT_EQ(g_GCRootCount, roots);
        EXPECT_EQ(CurrentBuiltinName, name);
        EXPECT_GT(VMRegisterRuns, runs) << "not run on the register form";
        ExpectOutcome(outcome, c.expected);
    }
}

namespace {
// A builtin's method: 100 self.k + 1000 argc + argument0 + 10 argument1.
void F_MethodProbe(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const RValue* k = reinterpret_cast<KQObjectBase*>(self)->GetPropertyRefRead(VariableIdMake("k"));
    double r = 1000.0 * argc + (k ? 100 * RValueToReal(k) : 0);
    if (argc > 0) r += RValueToReal(&args[0]);
    if (argc > 1) r += 10 * RValueToReal(&args[1]);
    RValue_SetReal(&result, r);
}
}  // namespace

// Builtins' methods called through a value (o.m(...) on a struct o, o.k 10), as the call
// instruction makes them: bound to o and unbound (o below the function is the self), with
// arguments of each kind let go of, a method raising, and one running a script from inside.
TEST_F(FastLoopTest, BuiltinMethodsCalledThroughAValueGiveWhatTheHandlersGive) {
    RegisterStructBuiltins();
    RegisterBuiltin("probe", F_MethodProbe, -1, 0);
    RegisterBuiltin("join3", F_Join3, 3, 0);
    RegisterBuiltin("fail", F_Fail, -1, 0);
    const auto id = [](const char* name) {
        int32_t found = -1;
        FindFunctionByName(name, &found);
        return std::to_string(found);
    };
    // o.m = the builtin bound to o (or unbound: bind of -1), o.k = 10
    const auto make = [&](const char* builtin, bool bound) {
        return std::string("call.i mkstruct 0\npop.v.v local.o\n") +
               (bound ? "pushl.v o\n" : "pushi.e -1\nconv.i.v\n") + "push.i " + id(builtin) +
               "\nconv.i.v\ncall.i bind 2\npushl.v o\npop.v.v stacktop.m\n"
               "pushi.e 10\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n";
    };
    const std::string onO = "pushl.v o\npushl.v o\npush.v stacktop.m\n";
    const std::string tagged = "pushi.e 1\nconv.i.v\npushl.v o\npush.v stacktop.m\npop.v.v stacktop.tag\n";
    struct Case {
        const char* what;
        std::string main;
        const char* expected;  // "error:*text*": an error holding `text`
    };
    const std::vector<Case> cases = {
        {"bound, two arguments",
         make("probe", true) + "pushi.e 4\nconv.i.v\npushi.e 5\nconv.i.v\n" + onO + "callv.v 2\nret.v\n",
         "number:3045"},
        {"unbound: the struct below is the self",
         make("probe", false) + "pushi.e 7\nconv.i.v\n" + onO + "callv.v 1\nret.v\n", "number:2007"},
        {"no arguments, on every turn of a loop",
         make("probe", true) +
             "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\ntop:\npushl.v i\npushi.e 3\nset.i.v "
             "lt\n"
             "bf done\npushl.v s\n" +
             onO +
             "callv.v 0\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\n"
             "pop.v.v local.i\nb top\ndone:\npushl.v s\nret.v\n",
         "number:3000"},
        {"texts and a number let go of, a text given",
         make("join3", true) + "push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\npushi.e 3\nconv.i.v\n" + onO +
             "callv.v 3\npush.s \"!\"\nconv.s.v\nadd.v.v\nret.v\n",
         "string:a|b|3!"},
        {"bound, the method holding a member of its own",
         make("probe", true) + tagged + "pushi.e 7\nconv.i.v\n" + onO + "callv.v 1\nret.v\n", "number:2007"},
        {"unbound, the method holding a member of its own",
         make("probe", false) + tagged + "pushi.e 7\nconv.i.v\n" + onO + "callv.v 1\nret.v\n", "number:2007"},
        {"a method raising", make("fail", true) + "push.s \"x\"\nconv.s.v\n" + onO + "callv.v 1\nret.v\n",
         "error:*fail with 1*"},
        {"a method running a script",
         make("call2", true) + "pushi.e 2\nconv.i.v\npushi.e 3\nconv.i.v\npush.i 100001\nconv.i.v\n" + onO +
             "callv.v 3\nret.v\n",
         "string:5|3|2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outcome = ScriptsInBothLoops(
            {{"main", c.main},
             {"g", "push.v argument.argument0\npush.v argument.argument1\nadd.v.v\nret.v\n"}},
            {1, 2}, {}, {"main"});
        ExpectOutcome(outcome, c.expected);
    }
}

TEST_F(FastLoopTest, AResultDroppedAtOnceIsReleasedOnce) {
    // The string, joined at run time, lives on in two members; the call's copy of it, returned and
    // dropped at once, must leave exactly those two counts behind.
    Build({{"main", "push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v\npop.v.v self.kept\npush.v self.kept\npop.v.v self.also\n"
                    "push.v self.kept\ncall.i f 1\npopz.v\npushi.e 0\nconv.i.v\nret.v\n"},
           {"f", "push.v argument.argument0\nret.v\n"}});
    for (bool debug : {false, true}) {
        PrepareAll();
        UseLoop(debug);
        EXPECT_EQ(Outcome(Real(3)), "number:0");
        const RValue* kept = m_self->GetPropertyRefRead(VariableIdMake("kept"));
        ASSERT_TRUE(kept && RValue_Kind(kept) == VALUE_STRING && kept->pRefString);
        EXPECT_EQ(kept->pRefString->RefCount(), 2) << (debug ? "debug loop" : "fast loop");
    }
    UseLoop(false);
}

// a = [10, 20, 30] (the constant-index store) and i = 1, before the code of each element case.
static const char* kMakeArray =
    "pushi.e 10\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushi.e 20\nconv.i.v\npushi.e 1\npop.v.v local.a[]\n"
    "pushi.e 30\nconv.i.v\npushi.e 2\npop.v.v local.a[]\npushi.e 1\nconv.i.v\npop.v.v local.i\n";

TEST_F(FastLoopTest, ElementSequencesGiveWhatTheInstructionsGiveOneByOne) {
    const RValue nan = Real(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // a[x]: the index truncated as conv makes it; out of range, NaN, a string index, no array
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n", Real(1.9), "number:20"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n", Real(-0.5), "number:10"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000), "number:20"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n", Text("2"), "number:30"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n", Real(3),
         "error:Push :: Execution Error - Variable Index [3] out of range [3] - -7.a(100001,3)"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n", Real(-1),
         "error:Push :: Execution Error - Variable Index [-1] out of range [3] - -7.a(100001,-1)"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n", nan, "10,20,30"},  // INT32_MIN: no index
        {"pushl.v i\nconv.v.i\npush.v local.x[]\nret.v\n", Real(4), "error:"},
        {"pushl.v i\nconv.v.i\npush.v local.b[]\nret.v\n", Real(4), "error:"},
        {"pushl.v z\nconv.v.i\npush.v local.a[]\nret.v\n", Real(4),
         "error:local variable z(100003) not set before reading it."},
        // ... of an element that is a string (its count taken) or an array (the general read)
        {"pushl.v x\npushi.e 1\npop.v.v local.a[]\npushl.v i\nconv.v.i\npush.v local.a[]\nret.v\n", Text("s"),
         "string:s"},
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.b[]\npushl.v b\npushi.e 1\npop.v.v local.a[]\n"
         "pushl.v i\nconv.v.i\npush.v local.a[]\nret.v\n",
         Real(0), "5"},
        // a[x] = the value on top: in place, appended (growing, then within the capacity), past a
        // gap, at a negative or NaN index, and a string value (the general store)
        {"pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(0), "7,20,30"},
        {"pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushi.e 8\nconv.i.v\npushl.v x\npushi.e 1\n"
         "add.i.v\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(3), "10,20,30,7,8"},
        {"pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(6),
         "10,20,30,0,0,0,7"},
        {"pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(-1), "error:"},
        {"pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", nan, "number:7"},
        {"pushl.v x\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Text("t"), "10,t,30"},
        {"push.v argument.argument0\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Text("t"),
         "10,t,30"},
        {"pushi.e 7\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v local.b[]\npushl.v b\nret.v\n", Real(0), "0,7"},
        // a[x] = a[i]: in place, appended, at a negative, NaN or unset index, into a missing array
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(2), "10,20,20"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(4), "10,20,30,0,20"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(-1), "error:"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", nan,
         "*"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v z\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(0), "error:local variable z(100003) not set before reading it."},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.b[]\npushl.v b\nret.v\n",
         Real(1), "0,20"},
        // ... a constant made a bool, at an unset index local
        {"push.i 100000\nconv.b.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v x\nconv.v.i\npush.v local.a[]\n"
         "ret.v\n",
         Real(1), "bool:1"},
        {"pushi.e 7\nconv.i.v\npushl.v z\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(1),
         "error:local variable z(100003) not set before reading it."},
        // a[i] = x of two locals: numbers, bool, undefined, a string, unset, an index of a string
        {"pushl.v x\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(2.5), "10,2.50,30"},
        {"pushl.v x\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Value(VALUE_BOOL), "10,0,30"},
        {"pushl.v x\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Value(VALUE_UNDEFINED),
         "10,undefined,30"},
        {"pushl.v z\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(0),
         "error:local variable z(100003) not set before reading it."},
        {"pushi.e 3\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Text("4"),
         "10,20,30,0,3"},
        {"pushl.v x\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(4), "10,20,30,0,4"},
        // s op a[i]: pushed, or stored into a local (one holding an array gets the general store)
        {"pushl.v x\npushl.v i\nconv.v.i\npush.v local.a[]\nsub.v.v\nret.v\n", Real(5), "number:-15"},
        {"pushl.v x\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         Real(5), "number:25"},
        {"pushl.v x\npushl.v i\nconv.v.i\npush.v local.a[]\nmul.v.v\npop.v.v local.x\npushl.v x\nret.v\n",
         Value(VALUE_BOOL, 0x3FF0000000000000), "number:20"},
        {"pushl.v x\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.a\npushl.v a\nret.v\n",
         Real(5), "number:25"},
        {"pushl.v x\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         Text("p"), "error:DoAdd :: Execution Error"},
        {"pushl.v x\npushl.v x\npushi.e 1\npop.v.v local.a[]\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\n"
         "pop.v.v local.s\npushl.v s\nret.v\n",
         Text("p"), "string:pp"},
        {"pushl.v x\npushl.v x\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         Real(3), "error:Push :: Execution Error - Variable Index [3] out of range [3] - -7.a(100001,3)"},
        {"pushi.e 0\nconv.i.v\npushi.e 1\npop.v.v local.a[]\npushl.v x\npushl.v i\nconv.v.i\npush.v local.a[]\n"
         "mod.v.v\nret.v\n",
         Real(5), "error:DoMod :: Divide by zero"},
        {"pushl.v x\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         nan, "number:NaN"},
        // ... with an unset local or a missing array at each position
        {"pushl.v z\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         Real(1), "error:local variable z(100003) not set before reading it."},
        {"pushl.v x\npushl.v z\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         Real(1), "error:local variable z(100003) not set before reading it."},
        {"pushl.v x\npushl.v i\nconv.v.i\npush.v local.b[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         Real(1), "error:"},
        {"pushl.v x\npushl.v z\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Real(1),
         "error:local variable z(100003) not set before reading it."},
        // a[x] taken on by what follows: !a[x] branched on, a[x] compared with a constant, a[x] op a
        // constant stored, a[x] stored; a real near the truth's edge, NaN, a bool and a string there
        {"pushl.v x\nconv.v.i\npush.v local.a[]\nconv.v.b\nnot.b.b\nbf yes\npushi.e 0\nconv.i.v\nret.v\n"
         "yes:\npushi.e 1\nconv.i.v\nret.v\n",
         Real(1), "number:1"},
        {"push.d 0.5\nconv.d.v\npushi.e 0\npop.v.v local.a[]\npushi.e 0\nconv.i.v\npop.v.v local.x\n"
         "pushl.v x\nconv.v.i\npush.v local.a[]\nconv.v.b\nnot.b.b\nbf yes\npushi.e 0\nconv.i.v\nret.v\n"
         "yes:\npushi.e 1\nconv.i.v\nret.v\n",
         Real(0), "number:0"},
        {"pushl.v x\npushi.e 0\npop.v.v local.a[]\npushi.e 0\nconv.i.v\npop.v.v local.x\n"
         "pushl.v x\nconv.v.i\npush.v local.a[]\nconv.v.b\nnot.b.b\nbf yes\npushi.e 0\nconv.i.v\nret.v\n"
         "yes:\npushi.e 1\nconv.i.v\nret.v\n",
         nan, "*"},
        {"pushl.v x\npushi.e 0\npop.v.v local.a[]\npushi.e 0\nconv.i.v\npop.v.v local.x\n"
         "pushl.v x\nconv.v.i\npush.v local.a[]\nconv.v.b\nnot.b.b\nbf yes\npushi.e 0\nconv.i.v\nret.v\n"
         "yes:\npushi.e 1\nconv.i.v\nret.v\n",
         Value(VALUE_BOOL), "number:0"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\npushi.e 15\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
         "no:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(0), "number:1"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\npushi.e 15\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
         "no:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(2), "number:0"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\npushi.e 20\nset.i.v eq\nconv.b.v\nret.v\n", Real(1), "bool:1"},
        {"pushl.v x\npushi.e 1\npop.v.v local.a[]\npushl.v i\nconv.v.i\npush.v local.a[]\npushi.e 15\n"
         "set.i.v lt\nconv.b.v\nret.v\n",
         Text("s"), "*"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\npushi.e 1\nadd.i.v\npop.v.v local.s\npushl.v s\nret.v\n",
         Real(2), "number:31"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.s\npushl.v s\nret.v\n", Real(0), "number:10"},
        {"pushl.v x\nconv.v.i\npush.v local.a[]\npushi.e 0\nmod.i.v\nret.v\n", Real(0), "error:"},
        // a[x] = a[i]: a real copied, into a new element (the array grows), at a bad index, from
        // an element that is no real; the array shared with b copied first
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(2.5), "10,20,20"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(4), "*"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(-1), "error:"},
        {"push.s \"t\"\nconv.s.v\npushi.e 1\npop.v.v local.a[]\npushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\n"
         "conv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         Real(0), "t,t,30"},
        {"pushl.v a\npop.v.v local.b\npushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\n"
         "pushl.v b\nret.v\n",
         Real(0), "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string outcome = BothLoops(std::string(kTakeX) + kMakeArray + c.code, c.x);
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
        else
            ExpectOutcome(outcome, c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

// Every element read and write form at the indexes -1, 0, length - 1 and length of a = [10, 20, 30]
// (also held as global.gg, self.m and the struct member o.b; s = 20): the element, or the error
// the handlers raise; a write at the length appends. The array's item block comes from one that
// held five reals (script "five" made it, and it went back when the script returned): the cells
// past the length still hold reals, which a read one past the end would take for an element.
TEST_F(FastLoopTest, ElementsAtEitherEndOfAnArrayGiveTheElementOrTheHandlersError) {
    RegisterStructBuiltins();
    std::string five;  // t[4] = 45 first (the block grows to five items), then t[0] .. t[3]
    for (int32_t k : {4, 0, 1, 2, 3})
        five += "pushi.e " + std::to_string(41 + k) + "\nconv.i.v\npushi.e " + std::to_string(k) +
                "\npop.v.v local.t[]\n";
    five += "pushi.e 0\nconv.i.v\nret.v\n";
    const std::string setUp = std::string(kTakeX) + "call.i five 0\npopz.v\n" + kMakeArray +
                              "pushi.e 20\nconv.i.v\npop.v.v local.s\ncall.i mkstruct 0\npop.v.v local.o\n"
                              "pushl.v a\npushl.v o\npop.v.v stacktop.b\npushl.v a\npop.v.v self.m\n"
                              "pushl.v a\npop.v.v global.gg\n";
    const char* kError = "error:*";
    struct Case {
        const char* what;
        const char* code;   // "K" is the index as a constant
        const char* at[4];  // the outcome at -1, 0, 2, 3
    };
    const Case cases[] = {
        {"a[x]",
         "pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n",
         {kError, "number:10", "number:30", kError}},
        {"a[x + 0]",
         "pushl.v x\npushi.e 0\nadd.i.v\nconv.v.i\npush.v local.a[]\nret.v\n",
         {kError, "number:10", "number:30", kError}},
        {"a[K]", "pushi.e K\npush.v local.a[]\nret.v\n", {kError, "number:10", "number:30", kError}},
        {"z = a[x]",
         "pushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.z\npushl.v z\nret.v\n",
         {kError, "number:10", "number:30", kError}},
        {"s = s + a[x]",
         "pushl.v s\npushl.v x\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n",
         {kError, "number:30", "number:50", kError}},
        {"s - a[x]",
         "pushl.v s\npushl.v x\nconv.v.i\npush.v local.a[]\nsub.v.v\nret.v\n",
         {kError, "number:10", "number:-10", kError}},
        {"a[x] > s",
         "pushl.v x\nconv.v.i\npush.v local.a[]\npushl.v s\nset.v.v gt\nconv.b.v\nret.v\n",
         {kError, "bool:0", "bool:1", kError}},
        {"if (a[x] < 15)",
         "pushl.v x\nconv.v.i\npush.v local.a[]\npushi.e 15\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
         "no:\npushi.e 0\nconv.i.v\nret.v\n",
         {kError, "number:1", "number:0", kError}},
        {"gg[x]",
         "pushl.v x\nconv.v.i\npush.v global.gg[]\nret.v\n",
         {kError, "number:10", "number:30", kError}},
        {"gg[x] > s",
         "pushl.v x\nconv.v.i\npush.v global.gg[]\npushl.v s\nset.v.v gt\nconv.b.v\nret.v\n",
         {kError, "bool:0", "bool:1", kError}},
        {"self.m[x]",
         "pushl.v x\nconv.v.i\npush.v self.m[]\nret.v\n",
         {kError, "number:10", "number:30", kError}},
        {"o.b[x]",
         "pushl.v o\npushl.v x\nconv.v.i\npush.v stacktop.b[]\nret.v\n",
         {kError, "number:10", "number:30", kError}},
        {"a[x] = 7",
         "pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         {kError, "7,20,30", "10,20,7", "10,20,30,7"}},
        {"a[x] = s",
         "pushl.v s\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         {kError, "20,20,30", "10,20,20", "10,20,30,20"}},
        {"a[x] = a[i]",
         "pushl.v i\nconv.v.i\npush.v local.a[]\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n",
         {kError, "20,20,30", "10,20,20", "10,20,30,20"}},
        {"gg[x] = 7",
         "pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v global.gg[]\npush.v global.gg\nret.v\n",
         {kError, "7,20,30", "10,20,7", "10,20,30,7"}},
        {"self.m[x] = 7",
         "pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v self.m[]\npush.v self.m\nret.v\n",
         {kError, "7,20,30", "10,20,7", "10,20,30,7"}},
        {"self.m[x] = gg[x] + o.b[x]",
         "pushl.v x\nconv.v.i\npush.v global.gg[]\npushl.v o\npushl.v x\nconv.v.i\npush.v stacktop.b[]\n"
         "add.v.v\npushl.v x\nconv.v.i\npop.v.v self.m[]\npush.v self.m\nret.v\n",
         {kError, "20,20,30", "10,20,60", kError}},
    };
    const int32_t indexes[] = {-1, 0, 2, 3};
    for (const Case& c : cases) {
        for (int32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << indexes[k]);
            std::string code = c.code;
            if (const size_t at = code.find('K'); at != std::string::npos)
                code.replace(at, 1, std::to_string(indexes[k]));
            Build({{"main", setUp + code}, {"five", five}}, {1, 0});
            const std::string outcome = Agreed([&] { return Outcome(Real(indexes[k])); }, code);
            Script_Free();
            ExpectOutcome(outcome, c.at[k]);
        }
    }
}

TEST_F(FastLoopTest, TextsBuiltByAppendingToALocalGiveWhatTheInstructionsGive) {
    // s = s + "k" (a text the local alone holds grown where it lies): made from x, then appended
    // to, past the record's own block; beside a copy in another local, which keeps its text; a
    // number in the local (the instructions' error); an empty constant.
    const std::string make = std::string(kTakeX) + "pushl.v x\npush.s \"b\"\nadd.s.v\npop.v.v local.s\n";
    const std::string append = "pushl.v s\npush.s \"c\"\nadd.s.v\npop.v.v local.s\n";
    const std::string longAppend =
        "pushl.v s\npush.s \"0123456789abcdefghijklmnopqrstuvwxyz0123\"\nadd.s.v\npop.v.v local.s\n";
    std::string longText = "string:ab";
    for (int i = 0; i < 3; ++i) longText += "0123456789abcdefghijklmnopqrstuvwxyz0123";
    longText += "c";
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        {make + append + append + append + "pushl.v s\nret.v\n", Text("a"), "string:abccc"},
        {make + "pushl.v s\npop.v.v local.t\n" + append + append +
             "pushl.v t\npush.s \"|\"\nadd.s.v\npushl.v s\nadd.v.v\nret.v\n",
         Text("a"), "string:ab|abcc"},
        {make + longAppend + longAppend + longAppend + append + "pushl.v s\nret.v\n", Text("a"), longText.c_str()},
        {make + "pushl.v s\npush.s \"\"\nadd.s.v\npop.v.v local.s\npushl.v s\nret.v\n", Text("a"), "string:ab"},
        {std::string(kTakeX) + "pushl.v x\npush.s \"c\"\nadd.s.v\npop.v.v local.x\npushl.v x\nret.v\n", Real(2),
         "error:unable to convert string \"c\" to float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, StringElementsStoredComparedAndAppendedGiveWhatTheInstructionsGive) {
    // a = [10, 20, 30], i = 1 (kMakeArray), k = 0, x a text of the row's. The references a string's
    // record counts at the end (refs) must be the handlers' too: a store that took no count, or
    // one too many, shows there.
    const std::string setUp = std::string(kTakeX) + kMakeArray + "pushi.e 0\nconv.i.v\npop.v.v local.k\n";
    const std::string refsOfX = "pushl.v x\ncall.i refs 1\nret.v\n";
    // a[i] = x of two locals; a[2] = the argument (popped from the stack); a[k] = a[i - k] (an
    // element read at a computed index, then stored)
    const std::string storeLocal = "pushl.v x\npushl.v i\nconv.v.i\npop.v.v local.a[]\n";
    const std::string storeArgument = "push.v argument.argument0\npushi.e 2\npop.v.v local.a[]\n";
    const std::string storeElement =
        "pushl.v i\npushl.v k\nsub.v.v\nconv.v.i\npush.v local.a[]\npushl.v k\nconv.v.i\npop.v.v local.a[]\n";
    // the same element read after a value the loop cannot keep in a register (push.d, conv.d.v)
    const std::string storeElementOfDouble =
        "push.d 1.0\nconv.d.v\nconv.v.i\npush.v local.a[]\npushl.v k\nconv.v.i\npop.v.v local.a[]\n";
    const std::string overwrite = "pushi.e 5\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n"
                                  "pushi.e 6\nconv.i.v\npushl.v k\nconv.v.i\npop.v.v local.a[]\n";
    // t = "mu"; the element compared with t in the three forms (after an operation kept in a
    // register, after push.d, at a local index), branched on, through the b of an && and kept
    const std::string makeT = "push.s \"mu\"\nconv.s.v\npop.v.v local.t\n";
    const std::string makeLongT = "push.s \"0123456789abcdefghij\"\nconv.s.v\npop.v.v local.t\n";
    const std::string yesNo = "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    const auto compare = [&](const std::string& read, const char* kind) {
        return read + "pushl.v t\nset.v.v " + kind + "\n";
    };
    const std::string atDifference = "pushl.v i\npushl.v k\nsub.v.v\nconv.v.i\npush.v local.a[]\n";
    const std::string atDouble = "push.d 1.0\nconv.d.v\nconv.v.i\npush.v local.a[]\n";
    const std::string atLocal = "pushl.v i\nconv.v.i\npush.v local.a[]\n";
    const std::string andForm = "b end\nfalse:\npush.e 0\nend:\nbf no\n" + yesNo;
    const std::string makeGlobal =
        "pushi.e 0\nconv.i.v\npop.v.v global.gs\npushl.v x\npushi.e 1\npop.v.v global.gs[]\n";
    // s = s + a[i] stored into s: grown where it lies while s's text is the local's alone
    const std::string makeS = "pushl.v x\npush.s \"b\"\nadd.s.v\npop.v.v local.s\n";
    const std::string appendElement =
        "pushl.v s\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n";
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        // stores: the values, then the counts after them and after the elements are overwritten
        {storeLocal + storeArgument + storeElement + "pushl.v a\nret.v\n", Text("tx"), "tx,tx,tx"},
        {storeLocal + storeArgument + storeElementOfDouble + "pushl.v a\nret.v\n", Text("tx"), "tx,tx,tx"},
        {storeLocal + storeArgument + storeElement + refsOfX, Text("tx"), "number:7"},
        {storeLocal + storeArgument + storeElementOfDouble + overwrite + refsOfX, Text("tx"), "number:5"},
        {storeLocal + storeLocal + storeElement + storeElement + overwrite + refsOfX, Text("tx"), "number:4"},
        // a text over the same text, over another text, and an empty text
        {storeLocal + "push.s \"u\"\nconv.s.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n" + refsOfX, Text("tx"),
         "number:4"},
        {storeLocal + "push.s \"u\"\nconv.s.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n", Text("tx"),
         "10,u,30"},
        {storeLocal + storeArgument + "pushl.v a\nret.v\n", Text(""), "10,,"},
        // an array a second local holds (the same owner's: one array, as the handlers keep it; see
        // AStringStoredIntoAnArrayAnotherOwnerHoldsCopiesItFirst for a copy)
        {"pushl.v a\npop.v.v local.b\n" + storeLocal + "pushl.v b\nret.v\n", Text("tx"), "10,tx,30"},
        {"pushl.v a\npop.v.v local.b\n" + storeArgument + storeElement + "pushl.v b\nret.v\n", Text("tx"),
         "20,20,tx"},
        // compares: a[1] = x against t = "mu"
        {storeLocal + makeT + compare(atDifference, "gt") + "bf no\n" + yesNo, Text("ya"), "number:1"},
        {storeLocal + makeT + compare(atDifference, "gt") + "bf no\n" + yesNo, Text("mu"), "number:0"},
        {storeLocal + makeT + compare(atDifference, "ge") + "bt no\n" + yesNo, Text("mu"), "number:0"},
        {storeLocal + makeT + compare(atDifference, "lt") + "bf no\n" + yesNo, Text("m"), "number:1"},
        {storeLocal + makeT + compare(atDifference, "lt") + "bf no\n" + yesNo, Text(""), "number:1"},
        {storeLocal + makeT + compare(atDifference, "eq") + "conv.b.v\nret.v\n", Text("mu"), "bool:1"},
        {storeLocal + makeT + compare(atDifference, "ne") + "conv.b.v\nret.v\n", Text("mux"), "bool:1"},
        {storeLocal + makeT + compare(atDifference, "le") + andForm, Text("ka"), "number:1"},
        {storeLocal + makeT + compare(atDifference, "le") + andForm, Text("ri"), "number:0"},
        {storeLocal + makeT + compare(atDouble, "gt") + "bf no\n" + yesNo, Text("mv"), "number:1"},
        {storeLocal + makeT + compare(atDouble, "gt") + andForm, Text("mt"), "number:0"},
        {storeLocal + makeT + compare(atDouble, "eq") + "conv.b.v\nret.v\n", Text("mu"), "bool:1"},
        {storeLocal + makeT + compare(atLocal, "eq") + "bf no\n" + yesNo, Text("mu"), "number:1"},
        {storeLocal + makeT + compare(atLocal, "lt") + "conv.b.v\nret.v\n", Text("mu"), "bool:0"},
        {storeLocal + makeT + compare(atLocal, "gt") + andForm, Text("z"), "number:1"},
        // ... texts alike past their first 16 bytes: longer, shorter, the same
        {storeLocal + makeLongT + compare(atDifference, "gt") + "bf no\n" + yesNo, Text("0123456789abcdefghiz"),
         "number:1"},
        {storeLocal + makeLongT + compare(atLocal, "lt") + "bf no\n" + yesNo, Text("0123456789abcdefgh"), "number:1"},
        {storeLocal + makeLongT + compare(atDouble, "eq") + "conv.b.v\nret.v\n", Text("0123456789abcdefghij"),
         "bool:1"},
        {storeLocal + makeLongT + compare(atDouble, "eq") + "conv.b.v\nret.v\n", Text("0123456789abcdef"), "bool:0"},
        // ... of a global array (made afresh by each run; the text stored from the stack)
        {makeGlobal + makeT + "pushl.v i\npushl.v k\nsub.v.v\nconv.v.i\npush.v global.gs[]\npushl.v t\nset.v.v gt\n"
                              "bf no\n" + yesNo,
         Text("ya"), "number:1"},
        {makeGlobal + makeT + "pushl.v i\nconv.v.i\npush.v global.gs[]\npushl.v t\nset.v.v eq\nconv.b.v\nret.v\n",
         Text("mu"), "bool:1"},
        // ... the counts as they were after it (the argument's two, x's, a[1]'s and refs' own)
        {storeLocal + makeT + compare(atDifference, "gt") + "popz.b\n" + refsOfX, Text("ya"), "number:5"},
        {storeLocal + makeT + compare(atLocal, "gt") + "bf no\n" + refsOfX + "no:\n" + refsOfX, Text("ya"), "number:5"},
        // numbers (within the tolerance, a bool), a NaN, a text against a number, an unset local, an
        // index outside the array: as the instructions give them
        {"pushl.v x\npop.v.v local.t\n" + compare(atDifference, "eq") + "conv.b.v\nret.v\n", Real(20.0000000001),
         "bool:1"},
        {"pushl.v x\npop.v.v local.t\n" + compare(atLocal, "lt") + "bf no\n" + yesNo, Real(20.5), "number:1"},
        {"pushl.v x\npop.v.v local.t\n" + compare(atDouble, "gt") + "bf no\n" + yesNo, Value(VALUE_BOOL, 0x3FF0000000000000),
         "number:1"},
        {"pushl.v x\npop.v.v local.t\n" + compare(atLocal, "lt") + "conv.b.v\nret.v\n",
         Real(std::numeric_limits<double>::quiet_NaN()), "*"},
        {"pushl.v x\npop.v.v local.t\n" + compare(atLocal, "lt") + "conv.b.v\nret.v\n", Text("20"), "*"},
        {storeLocal + "pushi.e 3\nconv.i.v\npop.v.v local.t\n" + compare(atLocal, "lt") + "conv.b.v\nret.v\n",
         Text("tx"), "*"},
        {compare(atLocal, "lt") + "conv.b.v\nret.v\n", Text("tx"), "error:local variable t(100004) not set before reading it."},
        {makeT + "pushi.e 3\nconv.i.v\npop.v.v local.i\n" + compare(atLocal, "lt") + "conv.b.v\nret.v\n", Text("tx"),
         "error:Push :: Execution Error - Variable Index [3] out of range [3] - -7.a(100001,3)"},
        // appends: in place while s alone holds its text (its count after), a copy of s in another
        // local kept as it was, s + s, a number element (the instructions' error)
        {storeLocal + makeS + appendElement + appendElement + "pushl.v s\nret.v\n", Text("tx"), "string:txbtxtx"},
        {storeLocal + makeS + appendElement + "pushl.v s\ncall.i refs 1\nret.v\n", Text("tx"), "number:2"},
        {storeLocal + makeS + "pushl.v s\npop.v.v local.u\n" + appendElement +
             "pushl.v u\npush.s \"|\"\nadd.s.v\npushl.v s\nadd.v.v\nret.v\n",
         Text("tx"), "string:txb|txbtx"},
        {makeS + "pushl.v s\npushl.v s\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n", Text("tx"), "string:txbtxb"},
        {"push.s \"\"\nconv.s.v\npop.v.v local.s\n" + storeLocal + appendElement + "pushl.v s\nret.v\n", Text("tx"),
         "string:tx"},
        {makeS + appendElement + "pushl.v s\nret.v\n", Text("tx"), "error:*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(setUp + c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, AStringStoredIntoAnArrayAnotherOwnerHoldsCopiesItFirst) {
    // argument0 = ["pa", "qb"], stamped by another owner and held by the test too; the script keeps
    // it in a local and stores a text into it (from a local, from the stack, an element of its
    // own moved) before returning it. The array handed in keeps its texts.
    const char* take = "push.v argument.argument0\npop.v.v local.a\npush.s \"tx\"\nconv.s.v\npop.v.v local.s\n"
                       "pushi.e 1\nconv.i.v\npop.v.v local.i\npushi.e 0\nconv.i.v\npop.v.v local.k\n";
    struct Case {
        const char* store;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pushl.v s\npushl.v i\nconv.v.i\npop.v.v local.a[]\n", "pa,tx"},
        {"pushl.v s\npushl.v k\nconv.v.i\npop.v.v local.a[]\n", "tx,qb"},
        {"pushl.v s\npushi.e 1\npop.v.v local.a[]\n", "pa,tx"},
        {"pushl.v i\npushl.v k\nsub.v.v\nconv.v.i\npush.v local.a[]\npushl.v k\nconv.v.i\npop.v.v local.a[]\n",
         "qb,qb"},
    };
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(c.store) + (debug ? ", debug loop" : ", fast loop"));
            RValue original = Value(VALUE_ARRAY);
            original.pRefArray = NewArrayObject();
            Array_Grow(original.pRefArray, 2);
            RValue first = Text("pa"), second = Text("qb");
            RValue_Copy(&original.pRefArray->m_items[0], &first);
            RValue_Copy(&original.pRefArray->m_items[1], &second);
            original.pRefArray->m_owner = 777;
            original.pRefArray->IncRef();  // the test's hold: the run's copy makes it shared
            Build({{"main", std::string(take) + c.store + "pushl.v a\nret.v\n"}});
            UseLoop(debug);
            EXPECT_EQ(Outcome(original), c.expected);
            EXPECT_EQ(original.pRefArray->m_items[0].pRefString, first.pRefString);
            EXPECT_EQ(original.pRefArray->m_items[1].pRefString, second.pRefString);
            Script_Free();
            UseLoop(false);
            RValue_Free(&original);
            RValue_Free(&original);
            RValue_Free(&first);
            RValue_Free(&second);
        }
    }
}

TEST_F(FastLoopTest, ElementsOfAnArrayArgumentGiveWhatTheHandlersGive) {
    // argument0[i] (an array parameter indexed) with argument0 = [10, "s", [7, 8]] of no owner
    // yet: at constant and local indices, a string and an inner array (then read through a
    // local), past either end, an argument the run lacks, a number in place of the array; the
    // whole array read (returned, and kept in a local written afterwards). Both loops give the
    // same result and leave the same owner stamp.
    struct Case {
        const char* code;
        bool array;  // argument0 the array, else the real 4
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pushi.e 0\npush.v argument.argument0[]\nret.v\n", true, "number:10"},
        {"pushi.e 1\nconv.i.v\npop.v.v local.i\npushl.v i\nconv.v.i\npush.v argument.argument0[]\nret.v\n", true,
         "string:s"},
        {"pushi.e 2\npush.v argument.argument0[]\npop.v.v local.b\npushi.e 1\npush.v local.b[]\nret.v\n", true,
         "number:8"},
        {"pushi.e 3\npush.v argument.argument0[]\nret.v\n", true, "error:Push :: Execution Error - Variable Index [3]*"},
        {"pushi.e -1\npush.v argument.argument0[]\nret.v\n", true, "error:Push :: Execution Error - Variable Index [-1]*"},
        {"pushi.e 0\npush.v argument.argument1[]\nret.v\n", true, "undefined:undefined"},
        {"pushi.e 0\npush.v argument.argument0[]\nret.v\n", false, "error:trying to index a variable which is not an array"},
        // argument0[i][j]: the first level pushes the inner array's value, break.e pushaf indexes it
        {"pushi.e 2\npush.v argument.argument0[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", true, "number:8"},
        {"pushi.e 1\nconv.i.v\npop.v.v local.j\npushi.e 2\npush.v argument.argument0[]*\npushl.v j\nconv.v.i\n"
         "break.e pushaf\npushi.e 2\npush.v argument.argument0[]*\npushi.e 0\nbreak.e pushaf\nadd.v.v\nret.v\n",
         true, "number:15"},
        {"pushi.e 2\npush.v argument.argument0[]*\npushi.e 2\nbreak.e pushaf\nret.v\n", true,
         "error:Variable Index [2] out of range [2]*"},
        {"pushi.e 0\npush.v argument.argument0[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", true,
         "error:trying to index a variable which is not an array"},
        {"pushi.e 3\npush.v argument.argument0[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", true,
         "error:Push :: Execution Error - Variable Index [3]*"},
        {"push.v argument.argument0\nret.v\n", true, "10,s,[ 7,8 ]"},
        {"push.v argument.argument0\npop.v.v local.b\npushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.b[]\n"
         "pushi.e 0\npush.v argument.argument0[]\npushi.e 0\npush.v local.b[]\nadd.v.v\nret.v\n",
         true, "number:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string outcomes[2];
        bool owned[2] = {false, false};
        int32_t innerCount[2] = {0, 0};
        for (bool debug : {false, true}) {
            RValue argument = Real(4);
            if (c.array) {
                RValue inner = Value(VALUE_ARRAY);
                inner.pRefArray = NewArrayObject();
                Array_Grow(inner.pRefArray, 2);
                inner.pRefArray->m_items[0] = Real(7);
                inner.pRefArray->m_items[1] = Real(8);
                argument = Value(VALUE_ARRAY);
                argument.pRefArray = NewArrayObject();
                Array_Grow(argument.pRefArray, 3);
                argument.pRefArray->m_items[0] = Real(10);
                argument.pRefArray->m_items[1] = Text("s");
                argument.pRefArray->m_items[2] = inner;
            }
            Build({{"main", c.code}});
            UseLoop(debug);
            outcomes[debug] = Outcome(argument);
            if (c.array) {
                owned[debug] = argument.pRefArray->m_owner != 0;
                innerCount[debug] = argument.pRefArray->m_items[2].pRefArray->m_refCount;
            }
            Script_Free();
            RValue_Free(&argument);
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(owned[0], owned[1]);
        EXPECT_EQ(innerCount[0], innerCount[1]) << "the inner array's count after the run";
        ExpectOutcome(outcomes[0], c.expected);
    }
}

TEST_F(FastLoopTest, GlobalElementsComputedIndexesAndTestsGiveWhatTheInstructionsGive) {
    // global.gg = [10, 20, 30] made afresh by each run (it was a number before), beside local a.
    const std::string setUp = std::string(kTakeX) + kMakeArray +
                              "pushi.e 0\nconv.i.v\npop.v.v global.gg\n"
                              "pushi.e 10\nconv.i.v\npushi.e 0\npop.v.v global.gg[]\n"
                              "pushi.e 20\nconv.i.v\npushi.e 1\npop.v.v global.gg[]\n"
                              "pushi.e 30\nconv.i.v\npushi.e 2\npop.v.v global.gg[]\n";
    const RValue nan = Real(std::numeric_limits<double>::quiet_NaN());
    const char* readAtX = "pushl.v x\nconv.v.i\npush.v global.gg[]\nret.v\n";
    const char* storeAtX = "pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v global.gg[]\npush.v global.gg\nret.v\n";
    const char* storeX = "pushl.v x\npushl.v i\nconv.v.i\npop.v.v global.gg[]\npush.v global.gg\nret.v\n";
    const char* readGlobalAtSum = "pushl.v x\npushl.v i\nadd.v.v\nconv.v.i\npush.v global.gg[]\nret.v\n";
    const char* readLocalAtSum = "pushl.v x\npushl.v i\nadd.v.v\nconv.v.i\npush.v local.a[]\nret.v\n";
    const char* elementAboveX =
        "pushl.v i\nconv.v.i\npush.v global.gg[]\npushl.v x\nset.v.v gt\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
        "no:\npushi.e 0\nconv.i.v\nret.v\n";
    const char* ifX = "pushl.v x\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // g[x]: truncated as conv makes it; out of range, a string index
        {readAtX, Real(1.9), "number:20"},
        {readAtX, Text("2"), "number:30"},
        {readAtX, Real(3), "error:"},
        {readAtX, Real(-1), "error:"},
        // g[x] = 7: in place, appended, past a gap, at a negative or NaN index; g[i] = x of a string
        {storeAtX, Real(0), "7,20,30"},
        {storeAtX, Real(3), "10,20,30,7"},
        {storeAtX, Real(5), "10,20,30,0,0,7"},
        {storeAtX, Real(-1), "error:"},
        {storeAtX, nan, "number:7"},
        {storeAtX, Text("1"), "10,7,30"},
        {storeX, Text("t"), "10,t,30"},
        {storeX, Real(2.5), "10,2.50,30"},
        // a[x + i] and g[x + i]: a computed index, in and out of range, a string sum
        {readGlobalAtSum, Real(0.5), "number:20"},
        {readGlobalAtSum, Real(5), "error:"},
        {readGlobalAtSum, Text("s"), "error:"},
        {readLocalAtSum, Real(1), "number:30"},
        {readLocalAtSum, Value(VALUE_BOOL, 0x3FF0000000000000), "number:30"},
        {readLocalAtSum, Real(-3), "error:"},
        // g[i] > x branched on: above, equal, below, a string, NaN
        {elementAboveX, Real(5), "number:1"},
        {elementAboveX, Real(20), "number:0"},
        {elementAboveX, Real(25), "number:0"},
        {elementAboveX, Text("5"), "*"},
        {elementAboveX, nan, "*"},
        // if (x): above a half, a half, a bool, NaN, a string
        {ifX, Real(0.6), "number:1"},
        {ifX, Real(0.5), "number:0"},
        {ifX, Value(VALUE_BOOL, 0x3FF0000000000000), "number:1"},
        {ifX, nan, "number:0"},
        {ifX, Text("1"), "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " with " + KindName(&c.x));
        const std::string outcome = BothLoops(setUp + c.code, c.x);
        if (std::strcmp(c.expected, "error:") == 0) {
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
        } else if (std::strcmp(c.expected, "*") != 0) {
            EXPECT_EQ(outcome, c.expected);
        }
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, AGlobalsGridReadInALoopReadsTheArraysTheGlobalHoldsAtEachStep) {
    // global.gg[i][j] = 10 * i + j and global.hh[i][j] = 100 + 10 * i + j (i, j below 3), then s
    // sums gg[k][k] for k below x; at k = 1 the loop makes gg hh's array, or (`breaks`) a number.
    // Past the grid (x = 4), or on the number, the read raises: the error and its line as the
    // handlers give them.
    const auto fill = [](const std::string& g, int base) {
        return "pushi.e 0\nconv.i.v\npop.v.v global." + g + "\npushi.e 0\npop.v.i local.i\n" + g +
               "rows:\npushl.v i\npushi.e 3\nset.i.v lt\nbf " + g + "made\npushi.e 0\npop.v.i local.j\n" + g +
               "cols:\npushl.v j\npushi.e 3\nset.i.v lt\nbf " + g +
               "next\npushl.v i\npushi.e 10\nmul.i.v\n"
               "pushl.v j\nadd.v.v\npush.i " +
               std::to_string(base) +
               "\nadd.i.v\npushl.v i\nconv.v.i\n"
               "push.v global." +
               g +
               "*\npushl.v j\nconv.v.i\nbreak.e popaf\npushl.v j\npushi.e 1\nadd.i.v\n"
               "pop.v.v local.j\nb " +
               g + "cols\n" + g +
               "next:\npushl.v i\npushi.e 1\nadd.i.v\n"
               "pop.v.v local.i\nb " +
               g + "rows\n" + g + "made:\n";
    };
    const auto loop = [&](const std::string& atOne) {
        return fill("hh", 100) + fill("gg", 0) +
               "pushi.e 0\npop.v.i local.k\npushi.e 0\npop.v.i local.s\n"
               "top:\npushl.v k\npushl.v x\nset.v.v lt\nbf done\npushl.v k\npushi.e 1\nset.i.v eq\nbf "
               "read\n" +
               atOne +
               "read:\npushl.v s\npushl.v k\nconv.v.i\npush.v global.gg[]*\npushl.v k\nconv.v.i\nbreak.e "
               "pushaf\n"
               "add.v.v\npop.v.v local.s\npushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\nb top\n"
               "done:\npushl.v s\nret.v\n";
    };
    const std::string swaps = loop("push.v global.hh\npop.v.v global.gg\n");
    const std::string breaks = loop("pushi.e 5\nconv.i.v\npop.v.v global.gg\n");
    ExpectCasesOnTheRegisterForm(std::vector<RegisterCase>{
        {swaps, Real(1), "number:0"},
        {swaps, Real(3), "number:233"},  // 0 + 111 + 122
        {swaps, Real(4), "error:Push :: Execution Error - Variable Index [3] out of range [3] - -5.gg*"},
        {breaks, Real(1), "number:0"},
        {breaks, Real(2), "error:*"},
    });
}

TEST_F(FastLoopTest, ATextWrittenIntoAGridCellByConvertedIndexesIsCountedThere) {
    // g[1][1] = x with i = 1.5 (both indexes converted) into a local's or a global's grid, the grid
    // then dropped and x returned: the text's count after the run as the handlers leave it (the
    // dropped grid's element still holds one until the grid is freed).
    for (const char* g : {"local.g", "global.gg"}) {
        int32_t counts[2] = {0, 0};
        const std::string code =
            std::string(kTakeX) + "pushi.e 0\nconv.i.v\npushi.e 1\npush.v " + g +
            "*\npushi.e 1\nbreak.e popaf\npush.d 1.5\npop.v.d local.i\npushl.v x\npushl.v i\n"
            "conv.v.i\npush.v " +
            g +
            "*\npushl.v i\nconv.v.i\nbreak.e popaf\npushi.e 0\n"
            "conv.i.v\npop.v.v " +
            g + "\npushl.v x\nret.v\n";
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(g) + (debug ? ", debug loop" : ", fast loop"));
            RValue x = Text("sx");
            Build({{"main", code}});
            UseLoop(debug);
            EXPECT_EQ(Outcome(x), "string:sx");
            counts[debug] = x.pRefString->m_refCount.load();
            Script_Free();
            UseLoop(false);
            RValue_Free(&x);
        }
        EXPECT_EQ(counts[0], counts[1]);
    }
}

TEST_F(FastLoopTest, ABranchIntoAnElementSequenceRunsFromThere) {
    // Onto the index of "pushl x, pushl i, conv, pop a[]" (the value the code before left) and onto
    // the index of "pushl s, pushl i, conv, push a[], add, pop s".
    const char* intoStore =
        "pushi.e 9\nconv.i.v\nb mid\npushl.v x\nmid:\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + kMakeArray + intoStore, Real(5)), "10,9,30");
    const char* intoSum =
        "pushi.e 1\nconv.i.v\nb mid\npushl.v x\nmid:\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\n"
        "pop.v.v local.s\npushl.v s\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + kMakeArray + intoSum, Real(5)), "number:21");
    // The store of "pushl i, conv, pop a[]" with no value below: the underflow names the store.
    const char* underflow = "pushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + kMakeArray + underflow, Real(5)).rfind("error:Value stack underflow at ", 0),
              0u);
}

TEST(FastLoopHelpers, IntegerRemaindersAreFmodToTheBit) {
    // The integer paths against fmod itself, the sign of a zero result included: dividends at and
    // around the int32 limits, beyond them (64-bit and fmod paths), fractions and NaN.
    const double dividends[] = {0.0,         -0.0,         1,           -1,          6,           -6,
                                7,           -7,           1000002,     1000003,     -1000003,    2000005,
                                2147483647,  -2147483647,  -2147483648, 2147483648,  -2147483649, 4e15,
                                -4e15,       9007199254740993.0, 1e300, 7.5,         -7.5,        0.25,
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    const int32_t divisors[] = {1, 2, 3, 7, 10, 1000003, 1073741823, 1073741824, 2147483647, -1, -7,
                                -2147483647 - 1};
    auto check = [](double x, int32_t d) {
        const double expected = std::fmod(x, double(d));
        for (double got : {vmfast::FastFmodByInt(x, d), vmfast::FastFmod(x, double(d))}) {
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got)) << x << " mod " << d;
            } else {
                EXPECT_EQ(got, expected) << x << " mod " << d;
                EXPECT_EQ(std::signbit(got), std::signbit(expected)) << x << " mod " << d;
            }
        }
    };
    for (double x : dividends)
        for (int32_t d : divisors) check(x, d);
    // Multiples of the divisor and their neighbours (where the quotient from the reciprocal
    // sits nearest to an integer), over divisors of every size, and a spread of other pairs.
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(seed >> 33);
    };
    for (int round = 0; round < 20000; ++round) {
        const int32_t d = std::max<int32_t>(1, int32_t(next() >> (next() % 31)));
        const int64_t limit = 2147483647 / d;
        const int64_t n = int64_t(next()) % (limit + 1);
        for (int64_t delta : {-1, 0, 1}) {
            const int64_t x = n * d + delta;
            if (x > 2147483647) continue;
            check(double(x), d);
            check(-double(x), d);
        }
        check(double(int32_t(next())), d);
    }
}

TEST(FastLoopHelpers, CompareMasksAgreeWithTheComparisonKinds) {
    // Every kind (the unnamed ones are false) at and around the tolerance's edges, a negative
    // tolerance included (where "below" and "above" overlap).
    const double tolerances[] = {0.0, 1e-11, 0.5, -0.5};
    const double differences[] = {-1.0, -0.5, -0.25, -1e-11, -0.0, 0.0, 1e-11, 0.25, 0.5, 1.0};
    for (uint32_t kind = 0; kind < 16; ++kind)
        for (double e : tolerances)
            for (double d : differences)
                EXPECT_EQ(vmfast::ApplyCompareMask(vmfast::kCompareMasks[kind], d, e),
                          vmfast::ApplyCompareKind(kind, d, e))
                    << "kind " << kind << " d " << d << " e " << e;
}

TEST_F(FastLoopTest, AResultStoredByTheNextSequenceIsWhatThePushAndPopGive) {
    // "s = (s + i * 3) mod k": the first sequence's result goes to the constant operation and
    // store after it without the stack, unless they cannot take it (then they run on their own).
    const char* prefix = "pushi.e 5\nconv.i.v\npop.v.v local.i\n";
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pushl.v x\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npush.i 1000003\nmod.i.v\npop.v.v local.x\n"
         "pushl.v x\nret.v\n",
         Real(1000000), "number:12"},
        {"pushl.v x\npushl.v i\npushi.e 3\nmul.i.v\nsub.v.v\npushi.e 4\nmod.i.v\npop.v.v local.y\n"
         "pushl.v y\nret.v\n",
         Real(3), "number:0"},  // -12 mod 4: a negative zero, as fmod gives it
        {"pushl.v x\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npushi.e 2\nmul.i.v\npop.v.v local.x\n"
         "pushl.v x\nret.v\n",
         Real(0.5), "number:31"},
        {"pushl.v x\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npushi.e 0\nmod.i.v\npop.v.v local.x\n"
         "pushl.v x\nret.v\n",
         Real(1), "error:DoMod :: Divide by zero"},
        // the target holds an array: the store's general path replaces it
        {"pushi.e 9\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushl.v x\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npushi.e 7\nmod.i.v\n"
         "pop.v.v local.a\npushl.v a\nret.v\n",
         Real(1), "number:2"},
        // a string in the first local: the handlers' concatenation error, not a stored number
        {"pushl.v x\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npushi.e 7\nmod.i.v\npop.v.v local.x\n"
         "pushl.v x\nret.v\n",
         Text("s"), "error:DoAdd :: Execution Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(BothLoops(std::string(kTakeX) + prefix + c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
    // A branch onto the constant of the second sequence: it takes the value left before.
    const char* intoStore =
        "pushi.e 40\nconv.i.v\nb mid\npushl.v x\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\nmid:\npushi.e 7\n"
        "mod.i.v\npop.v.v local.x\npushl.v x\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + prefix + intoStore, Real(1)), "number:5");
}

TEST_F(FastLoopTest, TwoConstantOperationsOnALocalGiveWhatTheInstructionsGive) {
    // "seed = (seed * 1103 + 12345) mod 65536", "(h div 256) mod 16": a local's two operations with
    // constants in one case, the result stored by a pop.v.v after them or pushed; a local of
    // another kind (an int32, a text, unset), a zero divisor, a NaN or a target holding an array
    // leave the records to their own cases.
    const RValue nan = Real(std::numeric_limits<double>::quiet_NaN());
    const char* seed = "pushl.v x\npush.i 1103\nmul.i.v\npush.i 12345\nadd.i.v\npush.i 65536\nmod.i.v\n"
                       "pop.v.v local.x\npushl.v x\nret.v\n";
    const char* digit = "pushl.v x\npushi.e 256\nrem.i.v\npushi.e 16\nmod.i.v\nret.v\n";
    const char* stored = "pushl.v x\npushi.e 3\nmul.i.v\npushi.e 1\nsub.i.v\npop.v.v local.y\npushl.v y\nret.v\n";
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {seed, Real(7), "number:20066"},
        {seed, Real(60000), "number:985"},  // 66192345 mod 65536
        {seed, Real(-2.5), "number:9587.50"},
        {seed, Value(VALUE_BOOL, 0x3FF0000000000000), "number:13448"},
        {seed, Value(VALUE_INT32, 7), "*"},
        {seed, nan, "*"},
        {seed, Text("s"), "error:*"},
        {digit, Real(4000), "number:15"},
        {digit, Real(-4000), "number:-15"},
        {digit, Value(VALUE_INT32, 4000), "*"},
        {stored, Real(5), "number:14"},
        {"pushl.v x\npushi.e 2\nadd.i.v\npushi.e 0\nmod.i.v\nret.v\n", Real(1), "error:DoMod :: Divide by zero"},
        {"pushl.v x\npushi.e 2\nadd.i.v\npushi.e 0\ndiv.i.v\nret.v\n", Real(1), "*"},
        {"pushl.v z\npushi.e 2\nadd.i.v\npushi.e 3\nmul.i.v\nret.v\n", Real(1), "error:*"},
        // the target holds an array: the store's general path replaces it
        {"pushi.e 9\nconv.i.v\npushi.e 0\npop.v.v local.y[]\npushl.v x\npushi.e 3\nmul.i.v\npushi.e 1\nsub.i.v\n"
         "pop.v.v local.y\npushl.v y\nret.v\n",
         Real(5), "number:14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(std::string(kTakeX) + c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
    // A branch onto the second constant: it takes the value left before.
    const char* intoSecond = "pushi.e 40\nconv.i.v\nb mid\npushl.v x\npushi.e 3\nmul.i.v\nmid:\npushi.e 7\n"
                             "mod.i.v\npop.v.v local.x\npushl.v x\nret.v\n";
    EXPECT_EQ(BothLoops(std::string(kTakeX) + intoSecond, Real(1)), "number:5");
    // A loop of the step (both loops count the same branches and reach the same seed).
    EXPECT_EQ(BothLoops(std::string(kTakeX) +
                            "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 300\nset.i.v lt\nbf done\n"
                            "pushl.v x\npush.i 1103\nmul.i.v\npush.i 12345\nadd.i.v\npush.i 65536\nmod.i.v\n"
                            "pop.v.v local.x\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
                            "done:\npushl.v x\nret.v\n",
                        Real(1)),
              BothLoops(std::string(kTakeX) +
                            "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 300\nset.i.v lt\nbf done\n"
                            "pushl.v x\npush.i 1103\nmul.i.v\npop.v.v local.x\npushl.v x\npush.i 12345\nadd.i.v\n"
                            "pop.v.v local.x\npushl.v x\npush.i 65536\nmod.i.v\npop.v.v local.x\n"
                            "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v x\nret.v\n",
                        Real(1)));
}

TEST_F(FastLoopTest, AResultTestedOrOperatedOnByTheNextRecordsIsWhatTheInstructionsGive) {
    // "if ((m & (m >> 7)) != 0)" and "(v | (i << 3)) >> 5": a sequence's real result is compared
    // with a constant and branched on, or taken by an integer operation with the value below it,
    // without the stack; a value below of another kind (an int64, a string) or a zero divisor
    // leaves the operation to its own case or handler.
    const std::string test = std::string(kTakeX) +
                             "pushl.v x\npushl.v x\npushi.e 7\nshr.i.v\nand.v.v\npushi.e 0\nset.i.v ne\nbf no\n"
                             "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 2\nconv.i.v\nret.v\n";
    const auto operate = [](const char* op, const char* k) {
        return std::string("pushi.e ") + k + "\nconv.i.v\npop.v.v local.i\npush.v argument.argument0\n" +
               "pushl.v i\npushi.e 3\nshl.i.v\n" + op + ".v.v\npushi.e 5\nshr.i.v\nret.v\n";
    };
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        {test, Real(129), "number:1"},
        {test, Real(128), "number:2"},
        {test, Real(-1.5), "number:1"},
        {test, Value(VALUE_INT64, 0x181), "number:1"},
        {test, Text("s"), "error:unable to convert string \"s\" to float"},
        {operate("or", "6"), Real(1), "number:1"},
        {operate("xor", "6"), Real(1000), "number:30"},
        {operate("and", "6"), Real(-2.5), "number:1"},
        {operate("or", "6"), Real(-2.5), "number:18446744073709551616.00"},  // a shr: unsigned
        {operate("or", "6"), Value(VALUE_INT64, 1), "number:1"},
        {operate("or", "6"), Text("s"), "error:unable to convert string \"s\" to float"},
        {operate("rem", "6"), Real(1000), "number:0"},
        {operate("rem", "0"), Real(1000), "error:DoRem :: Divide by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, AMemberReadOperatedOnAndStoredIsWhatTheInstructionsGive) {
    // "x.to = x.from op constant" runs whole when the read member is a number and the target an
    // own member of a simple kind; otherwise its parts run as their own cases or handlers. Each
    // program sets the members it uses first, so that both loops start alike.
    const char* setUp =
        "pushi.e 4\nconv.i.v\npushl.v x\npop.v.v stacktop.n\n"
        "push.s \"old\"\nconv.s.v\npushl.v x\npop.v.v stacktop.t\n"
        "pushi.e 1\nconv.i.v\nconv.v.b\nconv.b.v\npushl.v x\npop.v.v stacktop.b\n"
        "pushi.e 2\npushl.v x\npop.v.i stacktop.i\n";
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"pushl.v x\npush.v stacktop.n\npushi.e 1\nadd.i.v\npushl.v x\npop.v.v stacktop.n\n"
         "pushl.v x\npush.v stacktop.n\nret.v\n",
         "number:5"},
        {"pushl.v x\npush.v stacktop.n\npushi.e 3\nmul.i.v\npushl.v x\npop.v.v stacktop.t\n"
         "pushl.v x\npush.v stacktop.t\nret.v\n",
         "number:12"},  // the string there is released
        {"pushl.v x\npush.v stacktop.n\npushi.e 3\nmod.i.v\npushl.v x\npop.v.v stacktop.m\n"
         "pushl.v x\npush.v stacktop.m\nret.v\n",
         "number:1"},  // no such member yet: the general write makes it
        {"pushl.v x\npush.v stacktop.b\npushi.e 1\nsub.i.v\npushl.v x\npop.v.v stacktop.n\n"
         "pushl.v x\npush.v stacktop.n\nret.v\n",
         "number:0"},
        {"pushl.v x\npush.v stacktop.i\npushi.e 5\nadd.i.v\npushl.v x\npop.v.v stacktop.n\n"
         "pushl.v x\npush.v stacktop.n\nret.v\n",
         "number:7"},
        {"pushl.v x\npush.v stacktop.n\npushi.e 0\nmod.i.v\npushl.v x\npop.v.v stacktop.n\npushi.e 0\nret.v\n",
         "error:DoMod :: Divide by zero"},
        {"pushl.v x\npush.v stacktop.t\npushi.e 1\nadd.i.v\npushl.v x\npop.v.v stacktop.n\npushi.e 0\nret.v\n",
         "error:DoAdd :: Execution Error"},
        // a local's step right after (its local a number, then a string: the handler's error)
        {"pushi.e 2\nconv.i.v\npop.v.v local.k\npushl.v x\npush.v stacktop.n\npushi.e 1\nadd.i.v\npushl.v x\n"
         "pop.v.v stacktop.n\npushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\npushl.v x\npush.v stacktop.n\n"
         "pushl.v k\nmul.v.v\nret.v\n",
         "number:15"},
        {"push.s \"k\"\nconv.s.v\npop.v.v local.k\npushl.v x\npush.v stacktop.n\npushi.e 1\nadd.i.v\n"
         "pushl.v x\npop.v.v stacktop.n\npushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\npushi.e 0\nret.v\n",
         "error:DoAdd :: Execution Error"},
        // another local holding the same struct
        {"pushl.v x\npop.v.v local.y\npushl.v x\npush.v stacktop.n\npushi.e 1\nadd.i.v\npushl.v y\n"
         "pop.v.v stacktop.n\npushl.v x\npush.v stacktop.n\nret.v\n",
         "number:5"},
        // the target local holds no struct
        {"pushi.e 3\nconv.i.v\npop.v.v local.y\npushl.v x\npush.v stacktop.n\npushi.e 1\nadd.i.v\npushl.v y\n"
         "pop.v.v stacktop.n\npushi.e 0\nconv.i.v\nret.v\n",
         "error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(point);
        RValue pointValue = Value(VALUE_OBJECT);
        pointValue.pObj = point;
        const std::string outcome = BothLoops(std::string(kTakeX) + setUp + c.code, pointValue);
        if (std::strcmp(c.expected, "error:") == 0)
            EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, c.expected);
    }
}

TEST_F(FastLoopTest, SequenceComparisonsFollowTheToleranceWhateverItsSign) {
    // Each comparison kind through the compare-and-branch sequences (two locals; a local, an
    // operation and a constant; a value and a constant), at and around the tolerance, under the
    // default tolerance and a negative one (where a difference can be both below and above).
    const char* kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const double values[] = {1.5, 2.0, 2.25, 2.5, 3.0};
    const double tolerances[] = {kDefaultMathEpsilon, 0.25, -0.25};
    for (double e : tolerances) {
        g_MathEpsilon = e;
        for (uint32_t kind = 1; kind <= 6; ++kind) {
            for (double x : values) {
                const std::string k = kinds[kind - 1];
                const std::string tail =
                    " yes\npushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n";
                const std::string programs[] = {
                    "pushi.e 2\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\nset.v.v " + k + "\nbt" + tail,
                    "pushl.v x\npushi.e 0\nadd.i.v\npushi.e 2\nset.i.v " + k + "\nbt" + tail,
                    "pushl.v x\npushi.e 2\nset.i.v " + k + "\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\n"
                    "conv.i.v\nret.v\n",
                    "pushi.e 3\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\npushi.e 1\nsub.i.v\nset.v.v " + k +
                        "\nbt" + tail,
                };
                const std::string expected =
                    vmfast::ApplyCompareKind(kind, x - 2.0, e) ? "number:1" : "number:0";
                for (const std::string& code : programs) {
                    SCOPED_TRACE(code + " x=" + std::to_string(x) + " e=" + std::to_string(e));
                    EXPECT_EQ(BothLoops(std::string(kTakeX) + code, Real(x)), expected);
                }
            }
        }
    }
    g_MathEpsilon = kDefaultMathEpsilon;
}

TEST_F(FastLoopTest, ALoopsStepAndConditionRunAsTheInstructionsDo) {
    // "i = i + 1; b top; top: if i < x": the step's branch lands on a condition on two locals,
    // which runs straight after the step, or on its own when its operands are not numbers.
    const char* code =
        "pushi.e 0\nconv.i.v\npop.v.v local.i\n"
        "top:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n"
        "pushl.v i\npushi.e 2\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\npushl.v i\nret.v\n";
    struct Case {
        RValue x;
        const char* expected;
    };
    const Case cases[] = {
        {Real(7), "number:8"},
        {Real(-1), "number:0"},
        {Value(VALUE_BOOL, 0x3FF0000000000000), "number:2"},
        {Text("5"), "number:6"},  // the handlers' comparison of a number with a numeric string
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BothLoops(std::string(kTakeX) + code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, AStepAfterAConditionOnARemainderIsWhatTheInstructionsGive) {
    // "if (x mod 3 == 0) y = y + 10; y = y + 1": both ways out of the condition land on a local's
    // step, which runs straight after it; a string in y leaves the step to its handler.
    const char* code =
        "pushl.v x\npushi.e 3\nmod.i.v\npushi.e 0\nset.i.v eq\nbf next\n"
        "pushl.v y\npushi.e 10\nadd.i.v\npop.v.v local.y\n"
        "next:\npushl.v y\npushi.e 1\nadd.i.v\npop.v.v local.y\npushl.v y\nret.v\n";
    struct Case {
        const char* setY;
        double x;
        const char* expected;
    };
    const Case cases[] = {
        {"pushi.e 5\nconv.i.v\n", 9, "number:16"},
        {"pushi.e 5\nconv.i.v\n", 10, "number:6"},
        {"pushi.e 5\nconv.i.v\n", -3, "number:16"},
        {"push.s \"a\"\nconv.s.v\n", 9, "error:DoAdd :: Execution Error"},
        {"push.s \"a\"\nconv.s.v\n", 10, "error:DoAdd :: Execution Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setY) + std::to_string(c.x));
        const std::string program = std::string(kTakeX) + c.setY + "pop.v.v local.y\n" + code;
        EXPECT_EQ(BothLoops(program, Real(c.x)), c.expected);
    }
}

TEST_F(FastLoopTest, AnArgumentComputedForACallGivesWhatTheHandlersGive) {
    // "push.v argument, const, op, call.i": main runs with argument0 = 3 (expected: see ExpectOutcome).
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;
    };
    const char* twice = "push.v argument.argument0\npush.v argument.argument0\nadd.v.v\nret.v\n";
    const std::vector<Case> cases = {
        // each operation, one argument
        {{{"main", "push.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i f 1\nret.v\n"}, {"f", twice}}, {1, 1},
         "number:4"},
        {{{"main", "push.v argument.argument0\npushi.e 4\nadd.i.v\ncall.i f 1\nret.v\n"}, {"f", twice}}, {1, 1},
         "number:14"},
        {{{"main", "push.v argument.argument0\npushi.e -2\nmul.i.v\ncall.i f 1\nret.v\n"}, {"f", twice}}, {1, 1},
         "number:-12"},
        {{{"main", "push.v argument.argument0\npushi.e 2\nmod.i.v\ncall.i f 1\nret.v\n"}, {"f", twice}}, {1, 1},
         "number:2"},
        // the last of two arguments (the call case alone, which checks the frame holds both)
        {{{"main", "pushi.e 5\nconv.i.v\npush.v argument.argument0\npushi.e 2\nmul.i.v\ncall.i f 2\nret.v\n"},
          {"f", "push.v argument.argument0\npush.v argument.argument1\nsub.v.v\nret.v\n"}},
         {1, 2},
         "number:1"},
        // two arguments called for with only the computed one in the frame
        {{{"main", "push.v argument.argument0\npushi.e 2\nmul.i.v\ncall.i f 2\nret.v\n"}, {"f", twice}}, {1, 2},
         "error:Value stack underflow*"},
        // a callee declaring more arguments than passed (padded by the general entry)
        {{{"main", "push.v argument.argument0\npushi.e 1\nadd.i.v\ncall.i f 1\nret.v\n"},
          {"f", "push.v argument.argument1\nret.v\n"}},
         {1, 2},
         "undefined:undefined"},
        // an undefined argument (what exit gives its caller): the handlers' operation refuses it
        {{{"main", "call.i u 0\ncall.i g 1\nret.v\n"},
          {"g", "push.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i f 1\nret.v\n"}, {"f", twice},
          {"u", "exit.i\n"}},
         {1, 1, 1, 0},
         "error:*"},
        // a missing argument, and a remainder by 0
        {{{"main", "push.v argument.argument1\npushi.e 1\nsub.i.v\ncall.i f 1\nret.v\n"}, {"f", twice}}, {1, 1},
         "error:*"},
        {{{"main", "push.v argument.argument0\npushi.e 0\nmod.i.v\ncall.i f 1\nret.v\n"}, {"f", twice}}, {1, 1},
         "error:*"},
        // a builtin called (no script there)
        {{{"main", "push.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i seven 1\nret.v\n"}}, {1}, "*"},
        // an error in the callee: its message and call stack
        {{{"main", "push.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i f 1\nret.v\n"},
          {"f", "pushl.v unset\nret.v\n"}},
         {1, 1},
         "error:local variable unset(100000) not set before reading it.*"},
        // a recursion (calls into the running code's own buffer) whose last level calls another
        // script: the call stack and an error's stack seen from there, and the result after
        {{{"main", "push.v argument.argument0\npushi.e 1\nset.i.v lt\nbf r\npush.v argument.argument0\ncall.i f 1\n"
                   "ret.v\nr:\npush.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i main 1\nret.v\n"},
          {"f", "call.i debug_get_callstack 0\nret.v\n"}},
         {1, 1},
         "f,main,main,main,main,0"},
        {{{"main", "push.v argument.argument0\npushi.e 1\nset.i.v lt\nbf r\npush.v argument.argument0\ncall.i f 1\n"
                   "ret.v\nr:\npush.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i main 1\nret.v\n"},
          {"f", "pushl.v unset\nret.v\n"}},
         {1, 1},
         "error:local variable unset(100000) not set before reading it.*"},
        {{{"main", "push.v argument.argument0\npushi.e 1\nset.i.v lt\nbf r\npush.v argument.argument0\ncall.i f 1\n"
                   "ret.v\nr:\npush.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i main 1\npushi.e 10\n"
                   "mul.i.v\nret.v\n"},
          {"f", "pushi.e 7\nconv.i.v\nret.v\n"}},
         {1, 1},
         "number:7000"},
        // an operation returned at once: of two values, of an int32 on top, of an undefined value, and with
        // one value only in the frame
        {{{"main", "push.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i f 1\npush.v argument.argument0\n"
                   "call.i f 1\nsub.v.v\nret.v\n"},
          {"f", twice}},
         {1, 1},
         "number:-2"},
        {{{"main", "push.v argument.argument0\npush.v argument.argument0\nconv.v.i\nadd.i.v\nret.v\n"}}, {1},
         "number:6"},
        {{{"main", "call.i u 0\npush.v argument.argument0\nadd.v.v\nret.v\n"}, {"u", "exit.i\n"}}, {1, 0},
         "error:*"},
        {{{"main", "push.v argument.argument0\nadd.v.v\nret.v\n"}}, {1}, "error:Value stack underflow*"},
        // an argument returned at once that the plain read leaves to the handler (an array)
        {{{"main", "call.i debug_get_callstack 0\ncall.i f 1\nret.v\n"},
          {"f", "push.v argument.argument0\nret.v\n"}},
         {1, 1},
         "main,0"},
        // branches onto the constant, the operation and the call of the sequence
        {{{"main", "pushi.e 10\nconv.i.v\nb mid\npush.v argument.argument0\nmid:\npushi.e 1\nsub.i.v\ncall.i f 1\n"
                   "ret.v\n"},
          {"f", twice}},
         {1, 1},
         "number:18"},
        {{{"main", "pushi.e 10\nconv.i.v\npushi.e 1\nconv.i.v\nb mid\npush.v argument.argument0\npushi.e 1\nmid:\n"
                   "sub.v.v\ncall.i f 1\nret.v\n"},
          {"f", twice}},
         {1, 1},
         "number:18"},
        {{{"main", "pushi.e 10\nconv.i.v\nb mid\npush.v argument.argument0\npushi.e 1\nsub.i.v\nmid:\ncall.i f 1\n"
                   "ret.v\n"},
          {"f", twice}},
         {1, 1},
         "number:20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.front().second);
        ExpectOutcome(ScriptsInBothLoops(c.scripts, c.arguments), c.expected);
    }
}

TEST_F(FastLoopTest, ArgumentsComparedPushedAndPassedOnGiveWhatTheHandlersGive) {
    // f(a0, a1) called by main with the pushes given (a1 first: argument0 is pushed last), then
    // f's code (expected: see ExpectOutcome).
    struct Case {
        const char* pushes;
        const char* f;
        const char* expected;
    };
    const char* less = "push.v argument.argument0\npush.v argument.argument1\nset.v.v lt\nbf no\npushi.e 1\nconv.i.v\n"
                       "ret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    const char* notEqual = "push.v argument.argument1\npush.v argument.argument0\nset.v.v ne\nbt yes\npushi.e 0\n"
                           "conv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n";
    // g(a1, a0) = a1 - a0 through two argument pushes: the order of the two pushes shows.
    const char* swapped = "push.v argument.argument0\npush.v argument.argument1\ncall.i g 2\nret.v\n";
    const char* three = "pushi.e 3\nconv.i.v\npushi.e 4\nconv.i.v\n";  // a1 = 3, a0 = 4
    const char* texts = "push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\n";  // a1 = "b", a0 = "a"
    const char* stack = "push.v argument.argument0\ncall.i debug_get_callstack 0\n";  // a0 an array
    const char* undefinedFirst = "push.v argument.argument0\ncall.i u 0\n";  // a0 undefined
    const std::vector<Case> cases = {
        {three, less, "number:0"},
        {"pushi.e 5\nconv.i.v\npushi.e 4\nconv.i.v\n", less, "number:1"},
        {"push.d 4.0000000001\nconv.d.v\npushi.e 4\nconv.i.v\n", less, "number:0"},  // within the tolerance
        {"pushi.e 4\nconv.i.v\npushi.e 1\nconv.b.v\n", less, "number:1"},            // a bool
        {texts, less, "number:1"},
        {"push.s \"b\"\nconv.s.v\npushi.e 4\nconv.i.v\n", less, "*"},  // a number and a string
        {undefinedFirst, less, "*"},
        {stack, less, "*"},
        {three, notEqual, "number:1"},
        {"pushi.e 4\nconv.i.v\npushi.e 4\nconv.i.v\n", notEqual, "number:0"},
        // an argument past the count: the handler's read
        {three, "push.v argument.argument0\npush.v argument.argument5\nset.v.v lt\nbf no\npushi.e 1\nconv.i.v\n"
                "ret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n",
         "*"},
        {three, swapped, "number:-1"},
        {texts, swapped, "error:*"},
        {"push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\n",
         "push.v argument.argument0\npush.v argument.argument1\ncall.i h 2\nret.v\n", "string:ba"},
        {stack, swapped, "*"},           // the first pushed an array: its handler
        {undefinedFirst, swapped, "*"},  // the second undefined
        {"call.i debug_get_callstack 0\npushi.e 4\nconv.i.v\n", swapped, "*"},  // the second an array
        {three, "push.v argument.argument0\npush.v argument.argument7\ncall.i g 2\nret.v\n", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pushes) + "|" + c.f);
        ExpectOutcome(ScriptsInBothLoops(
            {{"main", std::string(c.pushes) + "call.i f 2\nret.v\n"},
             {"f", c.f},
             {"g", "push.v argument.argument0\npush.v argument.argument1\nsub.v.v\nret.v\n"},
             {"h", "push.v argument.argument0\npush.v argument.argument1\nadd.v.v\nret.v\n"},
             {"u", "exit.i\n"}},
            {1, 2, 2, 2, 0}), c.expected);
    }
}

TEST_F(FastLoopTest, ThreeArgumentRecursionGivesWhatTheHandlersGive) {
    // tak(x, y, z) = y < x ? tak(tak(x-1,y,z), tak(y-1,z,x), tak(z-1,x,y)) : z, as a compiler emits
    // it (arguments pushed last first), with main's argument 3 as x.
    const char* tak =
        "push.v argument.argument1\npush.v argument.argument0\nset.v.v lt\nbf base\n"
        "push.v argument.argument1\npush.v argument.argument0\npush.v argument.argument2\npushi.e 1\nsub.i.v\n"
        "call.i tak 3\n"
        "push.v argument.argument0\npush.v argument.argument2\npush.v argument.argument1\npushi.e 1\nsub.i.v\n"
        "call.i tak 3\n"
        "push.v argument.argument2\npush.v argument.argument1\npush.v argument.argument0\npushi.e 1\nsub.i.v\n"
        "call.i tak 3\ncall.i tak 3\nret.v\nbase:\npush.v argument.argument2\nret.v\n";
    struct Case {
        const char* main;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pushi.e 0\nconv.i.v\npushi.e 1\nconv.i.v\npush.v argument.argument0\ncall.i tak 3\nret.v\n", "number:1"},
        {"pushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\npushi.e 6\nconv.i.v\ncall.i tak 3\nret.v\n", "number:1"},
        {"pushi.e 4\nconv.i.v\npushi.e 8\nconv.i.v\npushi.e 12\nconv.i.v\ncall.i tak 3\nret.v\n", "number:5"},
        // strings for x: the computed argument's operation refuses them, as the handlers do
        {"pushi.e 0\nconv.i.v\npushi.e 1\nconv.i.v\npush.s \"9\"\nconv.s.v\ncall.i tak 3\nret.v\n", "*"},
        // the computed argument with only one of the other two in the frame
        {"pushi.e 1\nconv.i.v\npush.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i tak 3\nret.v\n",
         "error:Value stack underflow*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        ExpectOutcome(ScriptsInBothLoops({{"main", c.main}, {"tak", tak}}, {1, 3}), c.expected);
    }
}

TEST_F(FastLoopTest, StructsAndStringsStoredIntoLocalsAndMembersAsTheHandlersStoreThem) {
    // argument0 is a struct: read as an argument, stored into locals and members over numbers,
    // strings, structs and arrays; a member holding a "Property" object (no setter) refuses.
    struct Case {
        const char* code;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // a struct into a local (unset, a number, a string, an array), read back through a member
        {"push.v argument.argument0\npop.v.v local.y\npushl.v y\npush.v stacktop.n\nret.v\n", "number:4"},
        {"pushi.e 1\nconv.i.v\npop.v.v local.y\npush.v argument.argument0\npop.v.v local.y\npushl.v y\n"
         "push.v stacktop.n\nret.v\n",
         "number:4"},
        {"push.s \"ab\"\nconv.s.v\npop.v.v local.y\npush.v argument.argument0\npop.v.v local.y\npushl.v y\n"
         "push.v stacktop.n\nret.v\n",
         "number:4"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.y[]\npush.v argument.argument0\npop.v.v local.y\npushl.v y\n"
         "push.v stacktop.n\nret.v\n",
         "number:4"},
        // a string into a local over a struct, a string and a number
        {"push.v argument.argument0\npop.v.v local.y\npush.s \"ab\"\nconv.s.v\npop.v.v local.y\npushl.v y\nret.v\n",
         "string:ab"},
        {"push.s \"cd\"\nconv.s.v\npop.v.v local.y\npush.s \"ab\"\nconv.s.v\npop.v.v local.y\npushl.v y\n"
         "pushl.v y\nadd.v.v\nret.v\n",
         "string:abab"},
        // members of the struct: a struct over a number, a string over a struct, a struct over a
        // string, through self and through a struct in a local and on the stack
        {"push.v argument.argument0\npush.v argument.argument0\npop.v.v stacktop.n\npush.v argument.argument0\n"
         "push.v stacktop.n\npush.v stacktop.s\nret.v\n",
         "string:ab"},
        {"push.v argument.argument0\npop.v.v local.y\npushl.v y\npushl.v y\npop.v.v stacktop.n\npushl.v y\n"
         "push.v stacktop.n\npush.v stacktop.n\npush.v stacktop.s\nret.v\n",
         "string:ab"},
        {"push.v argument.argument0\npop.v.v self.k\npush.v self.k\npush.v stacktop.n\nret.v\n", "number:4"},
        {"push.v argument.argument0\npop.v.v self.k\npush.s \"x\"\nconv.s.v\npop.v.v self.k\npush.v self.k\nret.v\n",
         "string:x"},
        {"push.v argument.argument0\npush.v argument.argument0\npop.v.v stacktop.s\npush.v argument.argument0\n"
         "push.v stacktop.s\npush.v stacktop.n\nret.v\n",
         "number:4"},
        // a member holding an array, and one holding a "Property" object without a setter
        {"push.v argument.argument0\npush.v argument.argument0\npop.v.v stacktop.a\npush.v argument.argument0\n"
         "push.v stacktop.a\npush.v stacktop.n\nret.v\n",
         "number:4"},
        {"push.v argument.argument0\npush.v argument.argument0\npop.v.v stacktop.p\nret.v\n",
         "error:Unable to set property"},
        {"push.v argument.argument0\npop.v.v local.y\npushl.v y\npushl.v y\npop.v.v stacktop.p\nret.v\n",
         "error:Unable to set property"},
        // a value operated on with a member of the struct in a local
        {"push.v argument.argument0\npop.v.v local.y\npushi.e 10\nconv.i.v\npushl.v y\npush.v stacktop.n\n"
         "sub.v.v\nret.v\n",
         "number:6"},
        {"push.v argument.argument0\npop.v.v local.y\npushi.e 10\nconv.i.v\npushl.v y\npush.v stacktop.n\n"
         "mod.v.v\nret.v\n",
         "number:2"},
        {"push.v argument.argument0\npop.v.v local.y\npushi.e 10\nconv.i.v\npushl.v y\npush.v stacktop.s\n"
         "mul.v.v\nret.v\n",
         "*"},
        {"push.v argument.argument0\npop.v.v local.y\npush.s \"a\"\nconv.s.v\npushl.v y\npush.v stacktop.s\n"
         "add.v.v\nret.v\n",
         "string:aab"},
        {"push.v argument.argument0\npop.v.v local.y\npushi.e 10\nconv.i.v\npushl.v y\npush.v stacktop.q\n"
         "add.v.v\nret.v\n",
         "error:*"},
        {"pushi.e 3\nconv.i.v\npop.v.v local.y\npushi.e 10\nconv.i.v\npushl.v y\npush.v stacktop.n\n"
         "add.v.v\nret.v\n",
         "error:*"},
        // the struct returned as an argument at once, and passed on
        {"push.v argument.argument0\nret.v\n", "*"},
        {"push.v argument.argument0\npush.v argument.argument0\npop.v.v local.y\npop.v.v local.z\npushl.v z\n"
         "push.v stacktop.n\npushl.v y\npush.v stacktop.n\nadd.v.v\nret.v\n",
         "number:8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string outcomes[2];
        int32_t counts[2] = {0, 0};
        for (bool debug : {false, true}) {
            Build({{"main", c.code}});
            KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            MakeStructObject(point);
            RValue_SetReal(point->GetPropertyRef(VariableIdMake("n")), 4);
            RValue_SetString(point->GetPropertyRef(VariableIdMake("s")), "ab");
            RValue_SetReal(m_self->GetPropertyRef(VariableIdMake("k")), 1);
            RValue* array = point->GetPropertyRef(VariableIdMake("a"));
            array->pRefArray = NewArrayObject();
            array->flags = 0;
            array->kind = VALUE_ARRAY;
            RValue* property = point->GetPropertyRef(VariableIdMake("p"));
            RValue_SetObject(property, NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PROPERTY, false));
            RValue pointValue = Value(VALUE_OBJECT);
            pointValue.pObj = point;
            UseLoop(debug);
            outcomes[debug] = Outcome(pointValue);
            const RValue* s = point->GetPropertyRef(VariableIdMake("s"));
            if (RValue_Kind(s) == VALUE_STRING) counts[debug] = s->pRefString->m_refCount.load();
            RValue_SetUndefined(m_self->GetPropertyRef(VariableIdMake("k")));
            Script_Free();
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(counts[0], counts[1]);  // no count taken or dropped that the handlers would not
        ExpectOutcome(outcomes[0], c.expected);
    }
}

TEST_F(FastLoopTest, ValuesReadIntoALocalOverWhateverItHeldAsThePushAndStoreMakeThem) {
    // x = a[i] and x = p.m (each read and stored whole) of each kind of value, from argument0, a
    // struct {arr: [1, 2, 3], other: [7], st: {n: 4}, s: "ab", n: 4, u: undefined, list: [arr, st,
    // "ab", 4, undefined]}: an array, a struct, a text, a number, undefined, and nothing (a member
    // the struct lacks, an index past the list's end), over each thing x held before (nothing, a
    // number, a text, the array `other` that the struct holds too, the very array read, a struct).
    // Both loops give the same result and leave the same counts and owner stamps of the two
    // arrays and the text.
    struct Read {
        const char* member;
        const char* index;
        const char* expected;
    };
    const std::vector<Read> reads = {
        {"arr", "0", "1,2,3"},  {"st", "1", "*"},         {"s", "2", "string:ab"},
        {"n", "3", "number:4"}, {"u", "4", "undefined*"}, {"z", "9", "error:*"},
    };
    const std::vector<std::string> olds = {
        "",
        "pushi.e 7\nconv.i.v\npop.v.v local.x\n",
        "push.s \"cd\"\nconv.s.v\npop.v.v local.x\n",
        "push.v argument.argument0\npush.v stacktop.other\npop.v.v local.x\n",
        "push.v argument.argument0\npush.v stacktop.arr\npop.v.v local.x\n",
        "push.v argument.argument0\npop.v.v local.x\n",
    };
    const auto element = [](const Read& r) {
        return std::string("push.v argument.argument0\npush.v stacktop.list\npop.v.v local.a\npush.d ") +
               r.index + "\npop.v.d local.i\npushl.v i\nconv.v.i\npush.v local.a[]\npop.v.v local.x\n";
    };
    const auto member = [](const Read& r, const char* into) {
        return std::string("push.v argument.argument0\npop.v.v local.p\npushl.v p\npush.v stacktop.") +
               r.member + "\npop.v.v local." + into + "\n";
    };
    std::vector<std::string> codes;
    std::vector<const char*> expected;
    for (const Read& r : reads) {
        for (const std::string& old : olds) {
            codes.push_back(old + element(r) + "pushl.v x\nret.v\n");
            codes.push_back(old + member(r, "x") + "pushl.v x\nret.v\n");
            expected.insert(expected.end(), 2, r.expected);
        }
        codes.push_back(member(r, "p") + "pushl.v p\nret.v\n");  // the struct's own local written
        expected.push_back(r.expected);
    }
    const auto makeArray = [](std::initializer_list<double> items) {
        RValue v = Value(VALUE_ARRAY);
        v.pRefArray = NewArrayObject();
        Array_Grow(v.pRefArray, int32_t(items.size()));
        int32_t i = 0;
        for (double d : items) v.pRefArray->m_items[i++] = Real(d);
        return v;
    };
    for (size_t k = 0; k < codes.size(); ++k) {
        SCOPED_TRACE(codes[k]);
        std::string outcomes[2];
        std::string states[2];
        for (bool debug : {false, true}) {
            Build({{"main", codes[k]}});
            KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            MakeStructObject(point);
            KQObjectBase* inner = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            MakeStructObject(inner);
            RValue_SetReal(inner->GetPropertyRef(VariableIdMake("n")), 4);
            RValue innerValue = Value(VALUE_OBJECT);
            innerValue.pObj = inner;
            RValue arr =
                makeArray({1, 2, 3});  // the test's own reference, besides the struct's and the list's
            RValue other = makeArray({7});
            RValue_Copy(point->GetPropertyRef(VariableIdMake("arr")), &arr);
            RValue_Copy(point->GetPropertyRef(VariableIdMake("other")), &other);
            RValue_Copy(point->GetPropertyRef(VariableIdMake("st")), &innerValue);
            RValue_SetString(point->GetPropertyRef(VariableIdMake("s")), "ab");
            RValue_SetReal(point->GetPropertyRef(VariableIdMake("n")), 4);
            RValue_SetUndefined(point->GetPropertyRef(VariableIdMake("u")));
            RValue list = makeArray({0, 0, 0, 4, 0});
            RValue_Copy(&list.pRefArray->m_items[0], &arr);
            RValue_Copy(&list.pRefArray->m_items[1], &innerValue);
            RValue_Copy(&list.pRefArray->m_items[2], point->GetPropertyRef(VariableIdMake("s")));
            list.pRefArray->m_items[4] = Value(VALUE_UNDEFINED);
            RValue_Copy(point->GetPropertyRef(VariableIdMake("list")), &list);
            RValue_Free(&list);
            RValue pointValue = Value(VALUE_OBJECT);
            pointValue.pObj = point;
            UseLoop(debug);
            outcomes[debug] = Outcome(pointValue);
            const RValue* text = point->GetPropertyRef(VariableIdMake("s"));
            states[debug] = std::to_string(arr.pRefArray->m_refCount) + "/" +
                            std::to_string(arr.pRefArray->m_owner) + " " +
                            std::to_string(other.pRefArray->m_refCount) + "/" +
                            std::to_string(other.pRefArray->m_owner) + " " +
                            std::to_string(text->pRefString->m_refCount.load());
            Script_Free();
            RValue_Free(&arr);
            RValue_Free(&other);
        }
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(states[0], states[1]);
        ExpectOutcome(outcomes[0], expected[k]);
    }
}

TEST_F(FastLoopTest, TypedLocalStoresPushesOfImmediatesAndNegationGiveWhatTheHandlersGive) {
    const RValue nan = Real(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // pop.v.i / .d / .b into a local: a number or a bool, over a number, a string, an array
        {"pushi.e -3\npop.v.i local.y\npushl.v y\nret.v\n", Real(0), "number:-3"},
        {"push.d 2.5\npop.v.d local.x\npushl.v x\nret.v\n", Text("s"), "number:2.50"},
        {"pushl.v x\npushi.e 1\nset.i.v gt\npop.v.b local.y\npushl.v y\nret.v\n", Real(4), "bool:1"},
        {"pushl.v x\npushi.e 1\nset.i.v gt\npop.v.b local.y\npushl.v y\nret.v\n", Real(0), "bool:0"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushi.e 7\npop.v.i local.a\npushl.v a\nret.v\n",
         Real(0), "number:7"},
        // a constant stored by a typed pop: over a string, as a bool, into a local not made yet
        {"push.s \"s\"\npop.v.s local.y\npushi.e 4\npop.v.i local.y\npushl.v y\nret.v\n", Real(0), "number:4"},
        {"push.e 2\npop.v.b local.y\npushl.v y\nret.v\n", Real(0), "bool:1"},
        {"push.i 0\npop.v.b local.x\npushl.v x\nret.v\n", Text("s"), "bool:0"},
        {"push.i 100000\npop.v.i local.fresh\npushl.v fresh\nret.v\n", Real(0), "number:100000"},
        // a typed store whose value is missing: the handler's underflow
        {"pop.v.d local.y\npushl.v y\nret.v\n", Real(0), "error:*"},
        // push.e k: the int32 slot pushi.e pushes, in a short-circuit's result
        {"pushl.v x\npushi.e 2\nset.i.v gt\nbf no\npush.e 1\nb out\nno:\npush.e 0\nout:\nconv.b.v\nret.v\n", Real(3),
         "bool:1"},
        {"push.e -7\nconv.i.v\nret.v\n", Real(0), "number:-7"},
        // neg.v of a number, a bool (stays a bool), NaN, a string and undefined (the handler's)
        {"pushl.v x\nneg.v.v\nret.v\n", Real(2.5), "number:-2.50"},
        {"pushl.v x\nneg.v.v\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000), "bool:1"},
        {"pushl.v x\nneg.v.v\nret.v\n", nan, "number:NaN"},
        {"pushl.v x\nneg.v.v\nret.v\n", Text("4"), "number:-4"},
        {"pushl.v x\nneg.v.v\nret.v\n", Value(VALUE_UNDEFINED), "error:DoNeg :1: undefined value"},
    };
    ExpectCasesWithX(cases);
}

TEST_F(FastLoopTest, ManyLocalsWhoseIdsShareLowBitsKeepTheirOwnValues) {
    // Forty locals (more than the cache's 32 entries, so some must share one) set from x, copied
    // into a local array and summed three times over in a loop, locals and elements alike: every
    // read finds its own local's value.
    std::string code = kTakeX;
    for (int k = 0; k < 40; ++k) {
        const std::string l = "l" + std::to_string(k);
        code += "pushl.v x\npushi.e " + std::to_string(k * k) + "\nadd.i.v\npop.v.v local." + l + "\n";
        code += "pushl.v " + l + "\npushi.e " + std::to_string(k) + "\npop.v.v local.a[]\n";
    }
    code += "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.r\nloop:\npushl.v r\npushi.e 3\nset.i.v lt\nbf done\n";
    for (int k = 0; k < 40; ++k) {
        code += "pushl.v s\npushl.v l" + std::to_string(k) + "\nadd.v.v\npop.v.v local.s\n";
        code += "pushl.v s\npushi.e " + std::to_string(k) + "\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n";
    }
    code += "pushl.v r\npushi.e 1\nadd.i.v\npop.v.v local.r\nb loop\ndone:\npushl.v s\nret.v\n";
    // 3 * 2 * (40 * x + the sum of k * k for k below 40, 20540)
    EXPECT_EQ(BothLoops(code, Real(1)), "number:123480");
}

// The local cache's multiplier for a code's locals: each local an entry of its own where the
// entries allow (ids far apart, ids sharing low bits, a builtin variable's small id beside a
// script's), the identity where it has none to move; beyond the entries, the most named locals
// keep theirs.
TEST(LocalCacheHashTest, TheLocalsACodeNamesTakeEntriesOfTheirOwn) {
    struct Case {
        const char* what;
        std::vector<int32_t> ids;  // each as often as it is listed
    };
    std::vector<Case> cases = {
        {"ids sharing their low bits", {0, 32, 64, 96, 128, 160, 192, 224}},
        {"a builtin's id beside a script's locals", {0, 1, 100032, 100033, 100034, 100064, 100065}},
        {"ids far apart", {7, 70007, 1234567, 999, 4096, 65536, 131072, 262144, 524288, 3}},
        {"sixteen ids 32 apart", {}},
    };
    for (int32_t k = 0; k < 16; ++k) cases.back().ids.push_back(5000 + 32 * k);
    for (const Case& c : cases) {
        const uint32_t hash = VM_ChooseLocalHash(c.ids.data(), int32_t(c.ids.size()));
        std::vector<int32_t> entries;
        for (int32_t id : c.ids) entries.push_back(vmfast::LocalCacheSlot(hash, id));
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(std::unique(entries.begin(), entries.end()), entries.end()) << c.what;
    }
    const std::vector<int32_t> consecutive = {40, 41, 42, 43, 44, 45};
    EXPECT_EQ(VM_ChooseLocalHash(consecutive.data(), int32_t(consecutive.size())), kLocalHashIdentity);
    EXPECT_EQ(VM_ChooseLocalHash(nullptr, 0), kLocalHashIdentity);
    // Forty ids in 32 entries: the one named five times has an entry no other id shares.
    std::vector<int32_t> many;
    for (int32_t k = 0; k < 40; ++k) many.push_back(64 * k);
    for (int32_t n = 0; n < 4; ++n) many.push_back(64 * 17);
    const uint32_t hash = VM_ChooseLocalHash(many.data(), int32_t(many.size()));
    for (int32_t k = 0; k < 40; ++k)
        if (k != 17) {
            EXPECT_NE(vmfast::LocalCacheSlot(hash, 64 * k), vmfast::LocalCacheSlot(hash, 64 * 17)) << k;
        }
}

// A caller calling several scripts in turn: each callee's struct keeps the cache filled from it
// while a cache serves none (the one after the caller's is not emptied for each of them), and a
// return finds the caller's again; with every cache serving a struct, the one after the caller's
// is taken. Caches with an owner stay the first ones (a context's reset stops at the first without
// one).
TEST(LocalCacheChoiceTest, CalleesCalledInTurnKeepTheirCachesWhileOneIsUnused) {
    VMContext c{};
    for (VMLocalCache& cache : c.localCaches) cache.owner = nullptr;
    c.localCache = &c.localCaches[0];
    alignas(KQObjectBase) static unsigned char storage[kVMLocalCacheCount + 2][sizeof(KQObjectBase)];
    const auto structAt = [&](int32_t k) { return reinterpret_cast<KQObjectBase*>(storage[k]); };
    const auto inUse = [&] { return int32_t(c.localCache - c.localCaches); };
    vmfast::NewLocalCache(&c, structAt(0));  // the caller's
    EXPECT_EQ(inUse(), 0);
    vmfast::NewLocalCache(&c, structAt(1));  // a first callee: the cache after the caller's
    EXPECT_EQ(inUse(), 1);
    c.localCache = &c.localCaches[0];        // back in the caller
    vmfast::NewLocalCache(&c, structAt(2));  // a second callee: an unused cache, the first's kept
    EXPECT_EQ(inUse(), 2);
    EXPECT_EQ(c.localCaches[1].owner, structAt(1));
    EXPECT_EQ(c.localCaches[0].owner, structAt(0));
    vmfast::ReturnToCallerCache(&c, structAt(0));  // the second callee's return: the caller's cache
    EXPECT_EQ(inUse(), 0);
    for (int32_t k = 3; k < kVMLocalCacheCount; ++k) {
        c.localCache = &c.localCaches[0];
        vmfast::NewLocalCache(&c, structAt(k));
        EXPECT_EQ(inUse(), k);
    }
    for (int32_t k = 0; k < kVMLocalCacheCount; ++k) EXPECT_EQ(c.localCaches[k].owner, structAt(k)) << k;
    // All serve a struct: the one after the caller's is emptied for the next callee.
    c.localCache = &c.localCaches[0];
    vmfast::NewLocalCache(&c, structAt(kVMLocalCacheCount));
    EXPECT_EQ(inUse(), 1);
    EXPECT_EQ(c.localCaches[1].owner, structAt(kVMLocalCacheCount));
    // A cell freed since: every cache is stale, the one after the caller's is reused again.
    ++g_PropertyCellFreeCount;
    vmfast::NewLocalCache(&c, structAt(kVMLocalCacheCount + 1));
    EXPECT_EQ(inUse(), 1);
}

// A script without locals between two with locals (a wrapper): the callee's return into the
// wrapper puts back the cache of the wrapper's caller, whose locals are read and written after the
// wrapper returns; the same without locals in the outer caller, and a wrapper called inside the
// callee's own recursion.
TEST_F(FastLoopTest, LocalsOnBothSidesOfAWrapperWithoutLocalsKeepTheirValues) {
    // main: s = 0; for (i = 0; i < argument0; i++) s += w(i); return s
    const std::string main =
        "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\n"
        "top:\npushl.v i\npush.v argument.argument0\nset.v.v lt\nbf done\npushl.v i\ncall.i w 1\n"
        "pushl.v s\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\npushl.v s\nret.v\n";
    // w(a) = f(a) + f(a + 1)
    const std::string wrapper = "push.v argument.argument0\ncall.i f 1\npush.v argument.argument0\npushi.e 1\n"
                                "add.i.v\ncall.i f 1\nadd.v.v\nret.v\n";
    // f(a): t = 2 a; t + 1
    const std::string callee = "push.v argument.argument0\npushi.e 2\nmul.i.v\npop.v.v local.t\npushl.v t\n"
                               "pushi.e 1\nadd.i.v\nret.v\n";
    // f(a): t = a; below 3 it adds w(a + 3) (the wrapper inside its recursion); t + 1
    const std::string recursive = "push.v argument.argument0\npop.v.v local.t\npushl.v t\npushi.e 3\nset.i.v lt\n"
                                  "bf leaf\npushl.v t\npushi.e 3\nadd.i.v\ncall.i w 1\npushl.v t\nadd.v.v\n"
                                  "pop.v.v local.t\nleaf:\npushl.v t\npushi.e 1\nadd.i.v\nret.v\n";
    const struct {
        std::string main, callee;
        const char* expected;
    } cases[] = {
        {main, callee, "number:24"},  // 4 + 8 + 12
        {"push.v argument.argument0\ncall.i w 1\npush.v argument.argument0\ncall.i w 1\nadd.v.v\nret.v\n", callee,
         "number:32"},  // 2 (7 + 9)
        {main, recursive, "number:72"},  // w(0) = 23, w(1) = 29, w(2) = 20
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main + c.callee);
        ExpectOutcome(ScriptsInBothLoops({{"main", c.main}, {"w", wrapper}, {"f", c.callee}}, {1, 1, 1}), c.expected);
    }
}

TEST_F(FastLoopTest, ElementsOfArraysOfArraysGiveWhatTheHandlersGive) {
    // g[i][j] = 10 * i + j for i, j below 3, written through the compiler's two-level forms
    // (push.v local.g* then popaf; the first writes make the arrays), then the case's code runs
    // with x as argument0.
    std::string fill = "pushi.e 0\npop.v.i local.i\nrows:\npushl.v i\npushi.e 3\nset.i.v lt\nbf made\n"
                       "pushi.e 0\npop.v.i local.j\ncols:\npushl.v j\npushi.e 3\nset.i.v lt\nbf nextrow\n"
                       "pushl.v i\npushi.e 10\nmul.i.v\npushl.v j\nadd.v.v\npushl.v i\nconv.v.i\npush.v local.g*\n"
                       "pushl.v j\nconv.v.i\nbreak.e popaf\npushl.v j\npushi.e 1\nadd.i.v\npop.v.v local.j\nb cols\n"
                       "nextrow:\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb rows\nmade:\n";
    // g[x][1] read, and g[1][x] read
    const std::string readRow = "pushl.v x\nconv.v.i\npush.v local.g[]*\npushi.e 1\nbreak.e pushaf\nret.v\n";
    const std::string readColumn = "pushi.e 1\npush.v local.g[]*\npushl.v x\nconv.v.i\nbreak.e pushaf\nret.v\n";
    // g[1][x] = 7 (or the value of x when `y` is pushed), then the row g[1]
    const std::string writeColumn =
        "pushi.e 7\nconv.i.v\npushi.e 1\npush.v local.g*\npushl.v x\nconv.v.i\nbreak.e popaf\n"
        "pushi.e 1\npush.v local.g[]\nret.v\n";
    const std::string writeItself = "pushl.v x\npushi.e 1\npush.v local.g*\npushi.e 0\nbreak.e popaf\n"
                                    "pushi.e 1\npush.v local.g[]\nret.v\n";
    // g[x][0] = 5 (a row past the end is made by the general read), then g itself
    const std::string writeRow = "pushi.e 5\nconv.i.v\npushl.v x\nconv.v.i\npush.v local.g*\npushi.e 0\n"
                                 "break.e popaf\npushl.v g\npushi.e 0\npushi.e 0\npush.v local.g[]*\nbreak.e pushaf\n"
                                 "popz.v\nret.v\n";
    // g[0] replaced by a number: its element read makes it an array (the write-mode read)
    const std::string numberRow = "pushi.e 4\nconv.i.v\npushi.e 0\npop.v.v local.g[]\npushi.e 0\npush.v local.g[]*\n"
                                  "pushl.v x\nconv.v.i\nbreak.e pushaf\nret.v\n";
    // g[x - 1][x + 1] and g[x + 1] read; g[x * x][x + x] read and g[x + 1][x + x] = 9 written (the
    // indexes computed on the stack), then the row g[1]
    const std::string readAround = "pushl.v x\npushi.e 1\nsub.i.v\nconv.v.i\npush.v local.g[]*\npushl.v x\npushi.e 1\n"
                                   "add.i.v\nconv.v.i\nbreak.e pushaf\nret.v\n";
    const std::string readNextRow = "pushl.v x\npushi.e 1\nadd.i.v\nconv.v.i\npush.v local.g[]\nret.v\n";
    // the row g[x] read by a local's index, and the row kept in a local r, r[0] = 5 written, then g[x]
    const std::string readRowAt = "pushl.v x\nconv.v.i\npush.v local.g[]\nret.v\n";
    const std::string writeReadRow = "pushl.v x\nconv.v.i\npush.v local.g[]\npop.v.v local.r\npushi.e 5\nconv.i.v\n"
                                     "pushi.e 0\npop.v.v local.r[]\npushl.v x\nconv.v.i\npush.v local.g[]\nret.v\n";
    const std::string readComputed = "pushl.v x\npushl.v x\nmul.v.v\nconv.v.i\npush.v local.g[]*\npushl.v x\npushl.v x\n"
                                     "add.v.v\nconv.v.i\nbreak.e pushaf\nret.v\n";
    const std::string writeComputed = "pushi.e 9\nconv.i.v\npushl.v x\npushi.e 1\nadd.i.v\nconv.v.i\npush.v local.g*\n"
                                      "pushl.v x\npushl.v x\nadd.v.v\nconv.v.i\nbreak.e popaf\npushi.e 1\n"
                                      "push.v local.g[]\nret.v\n";
    // g[i][i] = x with i = 1.5 (both indexes converted), then the row g[1]
    const std::string writeXAtI =
        "push.d 1.5\npop.v.d local.i\npushl.v x\npushl.v i\nconv.v.i\npush.v local.g*\n"
        "pushl.v i\nconv.v.i\nbreak.e popaf\npushi.e 1\npush.v local.g[]\nret.v\n";
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        {readAround, Real(1), "number:2"},
        {readAround, Real(1.9), "number:2"},  // truncated: g[0][2]
        {readAround, Value(VALUE_BOOL, 0x3FF0000000000000), "number:2"},
        {readAround, Real(2), "error:Variable Index [3] out of range [3]*"},
        {readAround, Real(0), "error:*"},
        {readAround, Text("1"), "error:*"},
        {readNextRow, Real(1), "20,21,22"},
        {readNextRow, Real(2), "error:*"},
        {readRowAt, Real(1), "10,11,12"},
        {readRowAt, Real(3), "error:*"},
        {writeReadRow, Real(2), "5,21,22"},
        {readComputed, Real(1), "number:12"},
        {readComputed, Real(1.5), "error:*"},
        {writeComputed, Real(0), "9,11,12"},
        {writeComputed, Real(0.5), "10,9,12"},
        {writeComputed, Real(-0.5), "error:Variable Index [-1] out of range [3]*"},  // g[0][-1]
        {writeComputed, Real(1), "10,11,12"},
        {writeComputed, Real(2), "10,11,12"},  // g[3][4]: a row past the end, made by the general read
        {writeXAtI, Text("s"), "10,s,12"},
        {writeXAtI, Real(2.5), "10,2.50,12"},
        {readRow, Real(2), "number:21"},
        {readRow, Real(0), "number:1"},
        {readRow, Real(3), "error:*"},
        {readRow, Real(-1), "error:*"},
        {readColumn, Real(2), "number:12"},
        {readColumn, Real(5), "error:Variable Index [5] out of range [3]*"},
        {writeColumn, Real(0), "7,11,12"},
        {writeColumn, Real(4), "10,11,12,0,7"},
        {writeColumn, Real(-1), "error:*"},
        {writeItself, Text("s"), "s,11,12"},
        {writeItself, Real(2.5), "2.50,11,12"},
        {writeRow, Real(3), "error:*"},
        {numberRow, Real(0), "error:*"},
    };
    // The same on a global's arrays (push.v global.gg[]* / global.gg*), made afresh by each run:
    // the global is a number when the fill starts.
    const auto onGlobal = [](std::string code) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"local.g", "global.gg"}, {"pushl.v g\n", "pushg.v gg\n"}})
            for (size_t at = code.find(from); at != std::string::npos; at = code.find(from, at + to.size()))
                code.replace(at, from.size(), to);
        return "pushi.e 0\nconv.i.v\npop.v.v global.gg\n" + code;
    };
    for (const bool global : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            SCOPED_TRACE(global ? "global.gg" : "local.g");
            const std::string code = fill + c.code;
            ExpectOutcome(BothLoops(std::string(kTakeX) + (global ? onGlobal(code) : code), c.x), c.expected);
        }
    }
    for (const Case& c : cases) {
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, IntegerOperationsOfRealsGiveWhatTheHandlersGive) {
    // x OP 3 (an int32 on top) and x OP y (y = -2.5, a value), for every operation and edge value;
    // "shr unsigned" is written "shr.i.v unsigned" (see `place`).
    const char* ops[] = {"and", "or", "xor", "shl", "shr", "shr unsigned", "rem"};
    // The text with each "OP.t.t" made the instruction of `op`.
    const auto place = [](std::string text, const std::string& op) {
        const size_t space = op.find(' ');
        const std::string name = op.substr(0, space),
                          mode = space == std::string::npos ? "" : op.substr(space);
        for (size_t at; (at = text.find("OP")) != std::string::npos;) {
            text.replace(at, 2, name);
            text.insert(text.find('\n', at), mode);
        }
        return text;
    };
    const std::vector<RValue> values = {Real(13.7),  Real(-13.7), Real(0),     Real(-0.0), Real(1e19), Real(-1e30),
                                        Real(std::numeric_limits<double>::quiet_NaN()),  Real(9007199254740993.0),
                                        Value(VALUE_BOOL, 0x3FF0000000000000), Text("6"), Value(VALUE_UNDEFINED)};
    for (const char* op : ops) {
        for (const RValue& x : values) {
            SCOPED_TRACE(op);
            BothLoops(place(std::string(kTakeX) + "pushl.v x\npushi.e 3\nOP.i.v\nret.v\n", op), x);
            BothLoops(place(std::string(kTakeX) +
                                "push.d -2.5\npop.v.d local.y\npushl.v x\npushl.v y\nOP.v.v\nret.v\n",
                            op),
                      x);
            BothLoops(place(std::string(kTakeX) + "pushl.v x\npushi.e 0\nOP.i.v\nret.v\n", op),
                      x);  // rem: by zero
            BothLoops(place(std::string(kTakeX) + "pushl.v x\npushi.e -1\nOP.i.v\nret.v\n", op), x);
            BothLoops(place(std::string(kTakeX) + "pushl.v x\npushi.e 65\nOP.i.v\nret.v\n", op),
                      x);  // count 1
        }
    }
    // The same operations inside the sequences that take them with a constant or a second value
    // (K the constant: 3, 0 or -1; Y the local y = -2.5).
    const std::vector<std::string> shapes = {
        "pushl.v x\npushi.e K\nOP.i.v\npop.v.v local.z\npushl.v z\nret.v\n",
        "pushl.v x\npushl.v x\nadd.v.v\npushi.e K\nOP.i.v\nret.v\n",
        "pushl.v x\npushl.v x\nadd.v.v\npushi.e K\nOP.i.v\npop.v.v local.z\npushl.v z\nret.v\n",
        "pushl.v x\npushl.v y\nOP.v.v\npop.v.v local.z\npushl.v z\nret.v\n",
        "pushl.v y\npushl.v x\npushi.e K\nOP.i.v\nxor.v.v\nret.v\n",
        "pushl.v y\npushl.v x\npushi.e K\nshl.i.v\nOP.v.v\nret.v\n",
        "pushi.e 100\npushl.v x\npushi.e K\nOP.i.v\nsub.v.i\nret.v\n",
        "pushi.e 1\npushl.v x\npushi.e K\nOP.i.v\nset.v.i lt\nret.v\n",
        "pushl.v x\npushi.e K\nOP.i.v\npushi.e 1\nset.i.v eq\nbf no\npushi.e 7\nconv.i.v\nret.v\nno:\n"
        "pushi.e 8\nconv.i.v\nret.v\n",
        "push.v argument.argument0\npushi.e K\nOP.i.v\nret.v\n",
        "pushl.v y\npushl.v x\nadd.v.v\npushi.e K\nOP.i.v\npushi.e 2\nmul.i.v\nret.v\n",
    };
    const auto fill = [&place](std::string text, const char* op, const char* k) {
        for (size_t at; (at = text.find(" K\n")) != std::string::npos;)
            text.replace(at, 3, std::string(" ") + k + "\n");
        return place(std::string(kTakeX) + "push.d -2.5\npop.v.d local.y\n" + text, op);
    };
    for (const char* op : ops) {
        for (const std::string& shape : shapes) {
            for (const char* k : {"3", "0", "-1", "64"}) {
                for (const RValue& x : values) {
                    SCOPED_TRACE(fill(shape, op, k));
                    BothLoops(fill(shape, op, k), x);
                }
            }
        }
    }
    EXPECT_EQ(BothLoops(fill(shapes[0], "and", "6"), Real(13.7)), "number:4");
    EXPECT_EQ(BothLoops(fill(shapes[3], "xor", "0"), Real(7)), "number:-7");  // 7 ^ -2 (truncated)
    EXPECT_EQ(BothLoops(fill(shapes[6], "shr", "2"), Real(64)), "number:84");
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr unsigned", "3"), Real(-16)), "number:9223372036854775808.00");
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr unsigned", "65"), Real(1024)),
              "number:512");  // the count's low six bits
    EXPECT_EQ(BothLoops(fill(shapes[3], "shl", "0"), Real(3)), "number:-4611686018427387904");  // 3 << 62
    EXPECT_EQ(BothLoops(fill(shapes[8], "and", "1"), Real(3)), "number:7");
    EXPECT_EQ(BothLoops(fill(shapes[8], "and", "1"), Real(4)), "number:8");
    EXPECT_EQ(BothLoops(fill(shapes[0], "rem", "0"), Real(5)), "error:DoRem :: Divide by zero");
    EXPECT_EQ(BothLoops(fill(shapes[0], "and", "3"), Text("6")), "number:2");  // the text read as a number
    EXPECT_EQ(BothLoops(fill(shapes[0], "and", "3"), Text("a")), "error:unable to convert string \"a\" to float");
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushl.v x\npushi.e 3\nshr.i.v unsigned\nret.v\n", Real(-16)),
              "number:9223372036854775808.00");  // the signed shift, then the top bit cleared
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushl.v x\npushi.e 16\nrem.i.v\nret.v\n", Real(-37.5)), "number:-2");
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushl.v x\npushi.e 0\nrem.i.v\nret.v\n", Real(5)),
              "error:DoRem :: Divide by zero");
    for (const RValue& v : values) {
        RValue x = v;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, BitwiseOperationsWithAnIntOnTheLeftGiveWhatTheHandlersGive) {
    // K OP x, the int32 K below a value ("1 << bit", "mask & flags"): alone, after a constant and
    // a local, as the outer operation of k OP (x op c), and inside a flags update.
    const char* ops[] = {"and", "or", "xor", "shl", "shr", "shr unsigned"};
    const std::vector<RValue> values = {Real(13.7), Real(-13.7), Real(0),  Real(40),  Real(-1),
                                        Real(1e19), Real(-1e30), Real(std::numeric_limits<double>::quiet_NaN()),
                                        Value(VALUE_BOOL, 0x3FF0000000000000), Text("6"), Value(VALUE_UNDEFINED)};
    const std::vector<std::string> shapes = {
        "push.i K\npushl.v x\nOP\nret.v\n",
        "push.i K\npushl.v x\npushl.v x\nadd.v.v\nOP\nret.v\n",
        "push.i K\npushl.v x\npushi.e 2\nadd.i.v\nOP\nret.v\n",
        "pushl.v x\npush.i K\npushl.v x\nOP\nor.v.v\npop.v.v local.z\npushl.v z\nret.v\n",
    };
    const auto fill = [](std::string text, const std::string& op, const char* k) {
        const size_t space = op.find(' ');
        const std::string form = space == std::string::npos ? op + ".v.i" : op.substr(0, space) + ".v.i" + op.substr(space);
        for (size_t at; (at = text.find("OP")) != std::string::npos;) text.replace(at, 2, form);
        for (size_t at; (at = text.find(" K\n")) != std::string::npos;) text.replace(at, 3, std::string(" ") + k + "\n");
        return std::string(kTakeX) + text;
    };
    for (const char* op : ops) {
        for (const std::string& shape : shapes) {
            for (const char* k : {"1", "-5", "0", "-2147483648", "1073741824"}) {
                for (const RValue& x : values) {
                    SCOPED_TRACE(fill(shape, op, k));
                    BothLoops(fill(shape, op, k), x);
                }
            }
        }
    }
    EXPECT_EQ(BothLoops(fill(shapes[0], "shl", "1"), Real(40)), "number:256");  // the count's low five bits
    EXPECT_EQ(BothLoops(fill(shapes[0], "shl", "1"), Real(31)), "number:-2147483648");  // an int32 result
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr", "-16"), Real(2)), "number:4294967292");  // its 32 bits unsigned
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr unsigned", "-16"), Real(2)), "number:2147483644");
    EXPECT_EQ(BothLoops(fill(shapes[0], "and", "-5"), Real(13.7)), "number:9");  // both truncated to int64
    EXPECT_EQ(BothLoops(fill(shapes[0], "or", "1"), Real(1e10)), "number:10000000001");  // 64 bits wide
    EXPECT_EQ(BothLoops(fill(shapes[3], "shl", "1"), Real(3)), "number:11");  // flags | (1 << 3)
    for (const RValue& v : values) {
        RValue x = v;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, BitwiseOperationsOfIntegerValuesGiveWhatTheHandlersGive) {
    // An int64 or int32 value (one << h, b & (b >> 7), a byte read from a buffer) on either side of
    // and / or / xor / shl / shr, the other an int32 constant (above or below), a real, bool,
    // int32, int64 or other value: int64 results of integers with an int64, int32 ones of two
    // int32s (an int32's own 32 bits shifted), real ones with a real, counts of 64 and beyond and
    // negative; the result branched on (conv.v.b, with and without not.b) and made an int32.
    const char* ops[] = {"and", "or", "xor", "shl", "shr", "shr unsigned", "rem"};
    const std::vector<RValue> values = {Value(VALUE_INT64, 1), Value(VALUE_INT64, -1), Value(VALUE_INT64, INT64_MIN),
                                        Value(VALUE_INT64, 0x123456789ABCDEF), Real(40), Real(-13.7), Real(1e19),
                                        Real(std::numeric_limits<double>::quiet_NaN()), Value(VALUE_INT32, 70),
                                        Value(VALUE_INT32, -3), Value(VALUE_INT32, INT32_MIN), Value(VALUE_INT32, 0),
                                        Value(VALUE_BOOL, 0x3FF0000000000000), Text("6"), Value(VALUE_UNDEFINED)};
    const std::vector<std::string> shapes = {
        "pushl.v x\npush.i K\nOP.i.v\nret.v\n",
        "push.i K\npushl.v x\nOP.v.i\nret.v\n",
        "pushl.v x\npushl.v x\nOP.v.v\nret.v\n",
        "pushl.v x\npush.l K\nconv.l.v\nOP.v.v\nret.v\n",
        "push.l K\nconv.l.v\npushl.v x\nOP.v.v\nret.v\n",
        "pushl.v x\npushl.v x\npushi.e 7\nshr.i.v\nand.v.v\npushl.v x\npush.i K\nOP.i.v\nxor.v.v\nret.v\n",
        "pushl.v x\npush.d 2.5\nconv.d.v\nOP.v.v\nret.v\n",
        "push.d 6.5\nconv.d.v\npushl.v x\nOP.v.v\nret.v\n",
        "pushl.v x\npush.i K\nOP.i.v\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e "
        "2\nconv.i.v\nret.v\n",
        "pushl.v x\npush.i K\nOP.i.v\nconv.v.b\nnot.b.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e "
        "2\nconv.i.v\n"
        "ret.v\n",
        "pushl.v x\npush.i K\nOP.i.v\nconv.v.i\nconv.i.v\nret.v\n",
        // the result stored into a local, into a member of self, returned; and an operation of a
        // result held in a register (x * 2.5 on top) stored
        "pushl.v x\npush.l K\nconv.l.v\nOP.v.v\npop.v.v local.y\npushl.v y\nret.v\n",
        "pushl.v x\npush.l K\nconv.l.v\nOP.v.v\npop.v.v self.y\npush.v self.y\nret.v\n",
        "pushl.v x\npush.l K\nconv.l.v\nOP.v.v\nret.v\n",
        "pushl.v x\npushl.v x\npush.d 2.5\nmul.d.v\nOP.v.v\npop.v.v local.y\npushl.v y\nret.v\n",
        // x op a[i] (a 64-bit mask and a bit's number: "mask | (one << a[i])"), stored and pushed
        "pushi.e 1\npop.v.i local.i\npush.i K\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v "
        "x\npushl.v i\n"
        "conv.v.i\npush.v local.a[]\nOP.v.v\npop.v.v local.y\npushl.v y\nret.v\n",
        "pushi.e 1\npop.v.i local.i\npush.i K\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v "
        "x\npushl.v i\n"
        "conv.v.i\npush.v local.a[]\nOP.v.v\nret.v\n",
    };
    const auto fill = [](std::string text, const std::string& op, const char* k) {
        const size_t space = op.find(' ');
        const std::string name = op.substr(0, space), rest = space == std::string::npos ? "" : op.substr(space);
        for (size_t at; (at = text.find("OP")) != std::string::npos;) {
            const size_t end = text.find('\n', at);
            text.replace(at, end - at, name + text.substr(at + 2, end - at - 2) + rest);
        }
        for (size_t at; (at = text.find(" K\n")) != std::string::npos;) text.replace(at, 3, std::string(" ") + k + "\n");
        return std::string(kTakeX) + text;
    };
    for (const char* op : ops) {
        for (const std::string& shape : shapes) {
            for (const char* k : {"1", "7", "63", "64", "65", "-1", "0", "-2147483648"}) {
                for (const RValue& x : values) {
                    SCOPED_TRACE(fill(shape, op, k));
                    BothLoops(fill(shape, op, k), x);
                }
            }
        }
    }
    EXPECT_EQ(BothLoops(fill(shapes[4], "shl", "1"), Real(40)), "number:1099511627776");  // a real count: a real
    EXPECT_EQ(BothLoops(fill(shapes[0], "shl", "1"), Value(VALUE_INT64, 1)), "int64:2");
    EXPECT_EQ(BothLoops(fill(shapes[0], "shl", "65"), Value(VALUE_INT64, 1)), "int64:2");  // the count's low six bits
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr", "1"), Value(VALUE_INT64, -1)), "int64:-1");
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr unsigned", "1"), Value(VALUE_INT64, -1)), "int64:9223372036854775807");
    EXPECT_EQ(BothLoops(fill(shapes[1], "shl", "1"), Value(VALUE_INT64, 40)), "int64:1099511627776");  // 64 bits wide
    EXPECT_EQ(BothLoops(fill(shapes[3], "and", "-1"), Real(-13.7)), "number:-13");
    EXPECT_EQ(BothLoops(fill(shapes[3], "shr", "1"), Real(-2)), "number:18446744073709551616.00");  // 64 bits unsigned
    EXPECT_EQ(BothLoops(fill(shapes[0], "and", "7"), Value(VALUE_INT32, 13)), "int32:5");  // two int32s: an int32
    EXPECT_EQ(BothLoops(fill(shapes[1], "shl", "1"), Value(VALUE_INT32, 31)), "int32:-2147483648");  // 32 bits
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr", "1"), Value(VALUE_INT32, -16)), "int32:-8");
    EXPECT_EQ(BothLoops(fill(shapes[0], "shr unsigned", "1"), Value(VALUE_INT32, -16)), "int32:2147483640");
    EXPECT_EQ(BothLoops(fill(shapes[6], "shl", "1"), Value(VALUE_INT32, 1 << 30)), "number:0");  // 32 bits, a real
    EXPECT_EQ(BothLoops(fill(shapes[7], "shl", "1"), Value(VALUE_INT32, 33)), "number:51539607552");  // 6 << 33
    EXPECT_EQ(BothLoops(fill(shapes[8], "and", "8"), Value(VALUE_INT32, 9)), "number:1");  // keys & 8
    EXPECT_EQ(BothLoops(fill(shapes[8], "and", "-1"), Value(VALUE_INT32, -3)), "number:2");  // above 0 only
    EXPECT_EQ(BothLoops(fill(shapes[9], "or", "0"), Value(VALUE_INT64, 5)), "number:2");
    EXPECT_EQ(BothLoops(fill(shapes[10], "or", "0"), Value(VALUE_INT64, 0x100000005)), "number:5");  // the low 32 bits
    EXPECT_EQ(BothLoops(fill(shapes[11], "xor", "5"), Real(6)), "number:3");
    EXPECT_EQ(BothLoops(fill(shapes[11], "shl", "3"), Value(VALUE_INT64, 1)), "int64:8");
    EXPECT_EQ(BothLoops(fill(shapes[12], "or", "8"), Real(3)), "number:11");
    EXPECT_EQ(BothLoops(fill(shapes[13], "and", "6"), Real(7)), "number:6");
    EXPECT_EQ(BothLoops(fill(shapes[14], "xor", "0"), Real(4)), "number:14");  // 4 ^ 10
    EXPECT_EQ(BothLoops(fill(shapes[14], "and", "0"), Real(6)), "number:6");  // 6 & 15
    EXPECT_EQ(BothLoops(fill(shapes[15], "shl", "40"), Value(VALUE_INT64, 1)),
              "number:1099511627776");  // a real
    EXPECT_EQ(BothLoops(fill(shapes[15], "or", "3"), Value(VALUE_INT64, int64_t(1) << 32)),
              "number:4294967299");
    EXPECT_EQ(BothLoops(fill(shapes[16], "shl", "65"), Value(VALUE_INT64, 1)),
              "number:2");  // the count's low six bits
    EXPECT_EQ(BothLoops(fill(shapes[16], "and", "6"), Value(VALUE_INT64, 7)), "number:6");
    EXPECT_EQ(BothLoops(fill(shapes[16], "and", "6"), Real(7)), "number:6");
    for (const RValue& v : values) {
        RValue x = v;
        RValue_Free(&x);
    }
}

namespace {
// An array of two values, [left, right].
RValue ArrayOfTwo(const RValue& left, const RValue& right) {
    RValue array = Value(VALUE_ARRAY);
    array.pRefArray = NewArrayObject();
    Array_Grow(array.pRefArray, 2);
    array.pRefArray->m_items[0] = left;
    array.pRefArray->m_items[1] = right;
    return array;
}
}  // namespace

TEST_F(FastLoopTest, Int64AndMixedOperandsOnTheRegisterFormGiveWhatTheStackCodeGives) {
    // Every arithmetic and bitwise operator of every pair of operands (int64s and int32s at their
    // edges, reals beyond 2^53 and below 1, a bool), read from the two elements of the argument, and
    // of each with a typed int32 on either side (`1 << x`): taken whole by the form, which gives the
    // kind, value, error and line both stack loops give.
    const char* ops[] = {"add", "sub", "mul", "div", "mod", "rem",
                         "and", "or",  "xor", "shl", "shr", "shr unsigned"};
    const std::vector<RValue> operands = {Value(VALUE_INT64, INT64_MIN),
                                          Value(VALUE_INT64, -1),
                                          Value(VALUE_INT64, 0),
                                          Value(VALUE_INT64, 63),
                                          Value(VALUE_INT64, 64),
                                          Value(VALUE_INT64, int64_t(1) << 40),
                                          Value(VALUE_INT64, INT64_MAX),
                                          Value(VALUE_INT32, INT32_MIN),
                                          Value(VALUE_INT32, -1),
                                          Value(VALUE_INT32, 3),
                                          Real(9007199254740994.0),
                                          Real(-1e19),
                                          Real(-0.5),
                                          Value(VALUE_BOOL, 0x3FF0000000000000)};
    const auto form = [](const std::string& op, const char* types) {
        const size_t space = op.find(' ');
        return space == std::string::npos ? op + types : op.substr(0, space) + types + op.substr(space);
    };
    for (const char* op : ops) {
        const std::string pair =
            "pushi.e 0\npush.v local.x[]\npushi.e 1\npush.v local.x[]\n" + form(op, ".v.v") + "\nret.v\n";
        for (const RValue& left : operands) {
            for (const RValue& right : operands) {
                RValue x = Value(VALUE_ARRAY);
                x.pRefArray = NewArrayObject();
                Array_Grow(x.pRefArray, 2);
                x.pRefArray->m_items[0] = left;
                x.pRefArray->m_items[1] = right;
                SCOPED_TRACE(pair);
                ExpectOnTheRegisterForm(std::string(kTakeX) + pair, x, "*");
                RValue_Free(&x);
            }
        }
        for (const char* k : {"0", "-1", "1", "63", "64"}) {
            const std::string right =
                std::string("pushl.v x\npush.i ") + k + "\n" + form(op, ".i.v") + "\nret.v\n";
            const std::string left =
                std::string("push.i ") + k + "\npushl.v x\n" + form(op, ".v.i") + "\nret.v\n";
            for (const std::string& code : {right, left}) {
                for (const RValue& x : operands) {
                    SCOPED_TRACE(code);
                    ExpectOnTheRegisterForm(std::string(kTakeX) + code, x, "*");
                }
            }
        }
    }
    // The kinds: an int64 with an integer an int64, an int32 on the left shifting its own 32 bits by
    // a real count, a real or bool on a side a real.
    using Case = RegisterCase;
    const auto int64 = [](int64_t n) { return Value(VALUE_INT64, n); };
    const auto two = ArrayOfTwo;
    const auto of = [](const char* op) {
        return std::string("pushi.e 0\npush.v local.x[]\npushi.e 1\npush.v local.x[]\n") + op + "\nret.v\n";
    };
    const std::vector<Case> cases = {
        {of("and.v.v"), two(int64(-1), int64(63)), "int64:63"},
        {of("and.v.v"), two(int64(-1), Value(VALUE_INT32, 63)), "int64:63"},
        {of("div.v.v"), two(int64(INT64_MIN), int64(-1)), "int64:-9223372036854775808"},
        {of("mod.v.v"), two(int64(INT64_MIN), Value(VALUE_INT32, -1)), "int64:0"},
        {of("div.v.v"), two(int64(7), int64(0)), "error:*"},
        {of("mod.v.v"), two(Value(VALUE_INT32, 7), int64(0)), "error:*"},
        {of("add.v.v"), two(int64(1), Real(9007199254740996.0)), "number:9007199254740996"},
        {of("shl.v.v"), two(int64(1), Real(40)), "number:1099511627776"},
        {of("shl.v.v"), two(int64(1), int64(63)), "int64:-9223372036854775808"},
        {"pushl.v x\npush.i 64\nshl.i.v\nret.v\n", int64(5), "int64:5"},           // the count's low six bits
        {"pushl.v x\npush.i -1\nshr.i.v\nret.v\n", int64(INT64_MIN), "int64:-1"},  // by 63
        {"push.i 1\npushl.v x\nshl.v.i\nret.v\n", int64(63), "int64:-9223372036854775808"},
        {"push.i 1\npushl.v x\nshl.v.i\nret.v\n", Real(40), "number:256"},
        {"push.i -16\npushl.v x\nshr.v.i unsigned\nret.v\n", Real(2), "number:2147483644"},
        {"push.i 6\npushl.v x\nand.v.i\nret.v\n", Value(VALUE_INT32, 3), "int32:2"},
        {"push.i 6\npushl.v x\nxor.v.i\nret.v\n", Real(9007199254740994.0), "number:9007199254740996"},
        {"push.i 6\npushl.v x\nor.v.i\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000), "number:7"},
    };
    ExpectCasesOnTheRegisterForm(cases);
    for (const RValue& v : operands) {
        RValue x = v;
        RValue_Free(&x);
    }
}

// A value compared with a string constant (push.s k, set.s.v): a string by its bytes in the fast
// loop's case, anything else the instructions' way, and both loops alike.
TEST_F(FastLoopTest, AValueComparedWithAStringConstantGivesWhatTheHandlersGive) {
    const std::vector<RValue> values = {Text("b"), Text(","), Text(""), Text("abc"), Text("ba"), Text("3"),
                                        Real(3), Value(VALUE_UNDEFINED)};
    for (const char* kind : {"lt", "le", "eq", "ne", "ge", "gt"}) {
        for (const char* constant : {"b", ",", "", "3"}) {
            const std::string compare = std::string("pushl.v x\npush.s \"") + constant + "\"\nset.s.v " + kind + "\n";
            for (const RValue& x : values) {
                SCOPED_TRACE(compare);
                BothLoops(std::string(kTakeX) + compare + "conv.b.v\nret.v\n", x);
                BothLoops(std::string(kTakeX) + compare + "bf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\n"
                                                          "conv.i.v\nret.v\n",
                          x);
            }
        }
    }
    const std::string eq = std::string(kTakeX) + "pushl.v x\npush.s \",\"\nset.s.v eq\nconv.b.v\nret.v\n";
    EXPECT_EQ(BothLoops(eq, values[1]), "bool:1");
    EXPECT_EQ(BothLoops(eq, values[3]), "bool:0");
    const std::string lt = std::string(kTakeX) + "pushl.v x\npush.s \"b\"\nset.s.v lt\nconv.b.v\nret.v\n";
    EXPECT_EQ(BothLoops(lt, values[3]), "bool:1");
    EXPECT_EQ(BothLoops(lt, values[4]), "bool:0");
    for (const RValue& v : values) {
        RValue x = v;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, ASwitchsCaseTestsGiveWhatTheInstructionsGive) {
    // switch (x) { case 0: 10; case 100000: 20; case 2.5: 30; case 3 (bf: taken when unequal) ...;
    // default: 50 }, as the compiler makes it: the value kept, a copy compared per case, dropped at
    // the end. The result is the case's number plus the value that was kept.
    const std::string code =
        "pushl.v x\n"
        "dup.v 0\npushi.e 0\nset.i.v eq\nbt c0\n"
        "second:\ndup.v 0\npush.i 100000\nset.i.v eq\nbt c1\n"
        "dup.v 0\npush.d 2.5\nset.d.v eq\nbt c2\n"
        "dup.v 0\npushi.e 3\nset.i.v eq\nbf other\n"
        "pushi.e 40\npop.v.i local.r\nb end\n"
        "other:\nb dflt\n"
        "c0:\npushi.e 10\npop.v.i local.r\nb end\n"
        "c1:\npushi.e 20\npop.v.i local.r\nb end\n"
        "c2:\npushi.e 30\npop.v.i local.r\nb end\n"
        "dflt:\npushi.e 50\npop.v.i local.r\n"
        "end:\npushl.v r\nadd.v.v\nret.v\n";
    const RValue nan = Real(std::numeric_limits<double>::quiet_NaN());
    const std::vector<SwitchRow> cases = {
        {Real(0), "number:10"},
        {Real(100000), "number:100020"},
        {Real(2.5), "number:32.50"},
        {Real(3.0000000001), "number:43.00"},  // equal within the tolerance
        {Real(3), "number:43"},
        {Real(7), "number:57"},
        {Real(-0.0), "number:10"},
        {Value(VALUE_BOOL, 0x3FF0000000000000), "number:51"},
        {nan, "number:NaN"},
        {Text("3"), "*"},  // a string: the instructions' own compares, whatever they make of it
        {Value(VALUE_UNDEFINED), "*"},
    };
    ExpectSwitchOutcomes(code, cases);
    // A branch onto the second test runs the chain from there; every test counts as its branch.
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushl.v x\nb second\n" + code.substr(std::strlen("pushl.v x\n")),
                        Real(0)),
              "number:50");
    ExpectSwitchBranchesCounted("pushl.v i\npushi.e 4\nmod.i.v\n"
                                "dup.v 0\npushi.e 0\nset.i.v eq\nbt next\ndup.v 0\npushi.e 1\nset.i.v eq\nbt next\n"
                                "dup.v 0\npushi.e 2\nset.i.v eq\nbt next\n",
                                Real(0));
}

TEST_F(FastLoopTest, ASwitchAnsweredByItsTableGivesWhatTheInstructionsGive) {
    // switch (x) { case 2: 10; case -1: 20; case 2 (again, never taken): 30; case 4.0 (push.d): 40;
    // case 7: 50; x == 9 (bf: taken when unequal, where the table's tests end): 60; default: 70 }.
    // The result is the case's number plus the value kept.
    const std::string code =
        "pushl.v x\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt c0\n"
        "second:\ndup.v 0\npushi.e -1\nset.i.v eq\nbt c1\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt c2\n"
        "dup.v 0\npush.d 4\nset.d.v eq\nbt c3\n"
        "dup.v 0\npush.i 7\nset.i.v eq\nbt c4\n"
        "dup.v 0\npushi.e 9\nset.i.v eq\nbf dflt\n"
        "pushi.e 60\npop.v.i local.r\nb end\n"
        "c0:\npushi.e 10\npop.v.i local.r\nb end\n"
        "c1:\npushi.e 20\npop.v.i local.r\nb end\n"
        "c2:\npushi.e 30\npop.v.i local.r\nb end\n"
        "c3:\npushi.e 40\npop.v.i local.r\nb end\n"
        "c4:\npushi.e 50\npop.v.i local.r\nb end\n"
        "dflt:\npushi.e 70\npop.v.i local.r\n"
        "end:\npushl.v r\nadd.v.v\nret.v\n";
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<SwitchRow> cases = {
        {Real(2), "number:12"},
        {Real(-1), "number:19"},
        {Real(4), "number:44"},
        {Real(7), "number:57"},
        {Real(9), "number:69"},  // past the table: the remaining test
        {Real(3), "number:73"},  // inside the keys, no case
        {Real(8), "number:78"},
        {Real(-2), "number:68"},  // just outside the keys
        {Real(-3), "number:67"},
        {Real(-2147483648.0), "number:-2147483578"},
        {Real(1e300), "number:1*"},
        {Real(-inf), "number:-inf"},
        {Real(2.0000000001), "number:12.00"},  // equal within the tolerance
        {Real(6.9999999999), "number:57.00"},
        {Real(7.5), "number:77.50"},
        {Real(-1.0000000001), "number:19.00"},
        {Real(1e-20), "number:70"},  // not 0 (no case), though it less the low key rounds to 1
        {Real(-0.0), "number:70"},
        {Value(VALUE_BOOL, 0x3FF0000000000000), "number:71"},
        {Real(std::numeric_limits<double>::quiet_NaN()), "number:NaN"},
        {Text("2"), "*"},
    };
    ExpectSwitchOutcomes(code, cases);
    // A tolerance of 1 or more makes neighbours equal: the tests run one by one.
    g_MathEpsilon = 1.0;
    ExpectSwitchOutcomes(code, {{Real(3), "number:13"}, {Real(5), "number:45"}, {Real(8), "number:58"}});
    g_MathEpsilon = kDefaultMathEpsilon;
    // A branch onto the second test runs the chain from there.
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushl.v x\nb second\n" + code.substr(std::strlen("pushl.v x\n")),
                        Real(2)),
              "number:32");
    // Every test the table answers for counts as its branch: taken at each test, and none taken.
    ExpectSwitchBranchesCounted("pushl.v i\npushi.e 7\nmod.i.v\n"
                                "dup.v 0\npushi.e 5\nset.i.v eq\nbt next\ndup.v 0\npushi.e 1\nset.i.v eq\nbt next\n"
                                "dup.v 0\npushi.e 3\nset.i.v eq\nbt next\ndup.v 0\npushi.e 0\nset.i.v eq\nbt next\n",
                                Real(0));
}

TEST_F(FastLoopTest, ASwitchOnTextsGivesWhatTheInstructionsGive) {
    // switch (x) { case "take": 10; case "go": 20; case "" : 30; x < "m" (bf: taken when not): 40;
    // default: 50 }, the compiler's form on string constants; the result is the case's number, or
    // the kept value itself where a case cannot say.
    const std::string code =
        "pushl.v x\n"
        "dup.v 0\npush.s \"take\"\nset.s.v eq\nbt c0\n"
        "second:\ndup.v 0\npush.s \"go\"\nset.s.v eq\nbt c1\n"
        "dup.v 0\npush.s \"\"\nset.s.v eq\nbt c2\n"
        "dup.v 0\npush.s \"m\"\nset.s.v lt\nbf dflt\n"
        "pushi.e 40\npop.v.i local.r\nb end\n"
        "c0:\npushi.e 10\npop.v.i local.r\nb end\n"
        "c1:\npushi.e 20\npop.v.i local.r\nb end\n"
        "c2:\npushi.e 30\npop.v.i local.r\nb end\n"
        "dflt:\npushi.e 50\npop.v.i local.r\n"
        "end:\npopz.v\npushl.v r\nret.v\n";
    const std::vector<SwitchRow> cases = {
        {Text("take"), "number:10"}, {Text("go"), "number:20"}, {Text(""), "number:30"},
        {Text("gone"), "number:40"},  // below "m", no case equal
        {Text("take "), "number:50"}, {Text("t"), "number:50"}, {Text("\xC3\xA9"), "number:50"},
        {Real(3), "*"},  // a number: the instructions' own compares, whatever they make of it
        {Value(VALUE_UNDEFINED), "*"},
    };
    ExpectSwitchOutcomes(code, cases);
    // A branch onto the second test runs the chain from there; every test counts as its branch.
    RValue go = Text("go");
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushl.v x\nb second\n" + code.substr(std::strlen("pushl.v x\n")), go),
              "number:20");
    RValue_Free(&go);
    RValue b = Text("b");
    ExpectSwitchBranchesCounted("pushl.v x\ndup.v 0\npush.s \"a\"\nset.s.v eq\nbt next\n"
                                "dup.v 0\npush.s \"b\"\nset.s.v eq\nbt next\n",
                                b);
    RValue_Free(&b);
}

TEST_F(FastLoopTest, InstanceBuiltinsOfSelfReadAndWrittenGiveWhatTheHandlersGive) {
    // x = argument0; y = x + 3; direction = 400 (an int32 store); image_speed = 2.5 (a double);
    // speed = true (a bool store: hspeed follows from speed and direction); then the sum of x, y,
    // direction, image_speed, hspeed and object_index (read-only), each read through its getter.
    InitBuiltinVariables();
    const std::string code =
        "push.v argument.argument0\npop.v.v self.x\npush.v self.x\npush.i 3\nadd.i.v\npop.v.v self.y\n"
        "push.i 400\npop.v.i self.direction\npush.d 2.5\npop.v.d self.image_speed\npush.e 1\npop.v.b self.speed\n"
        "push.v self.x\npush.v self.y\nadd.v.v\npush.v self.direction\nadd.v.v\npush.v self.image_speed\nadd.v.v\n"
        "push.v self.hspeed\nadd.v.v\npush.v self.object_index\nadd.v.v\nret.v\n";
    const struct {
        std::string code;
        RValue argument;
        const char* expected;
    } cases[] = {
        {code, Real(10.25), "number:69.77"},  // 10.25 + 13.25 + 40 + 2.5 + cos 40° + 3
        {code, Value(VALUE_BOOL, 0x3FF0000000000000), "number:51.27"},
        {code, Text("7"), "number:63.27"},  // a string: the general write converts it
        {code, Text("seven"), "error:*"},
        {code, Value(VALUE_UNDEFINED), "error:*"},
        {"push.v argument.argument0\npop.v.v self.object_index\npushi.e 0\nret.v\n", Real(1),
         "error:unable to set built in variable object_index"},
        {"push.v argument.argument0\npop.v.v self.sprite_index\npush.v self.sprite_index\nret.v\n", Real(2.6),
         "number:2"},  // a setter without a real form: the general write
        {"push.v argument.argument0\npop.v.v self.depth\npush.v self.depth\nret.v\n", Real(-5), "number:-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(c.code, c.argument), c.expected);
        RValue a = c.argument;
        RValue_Free(&a);
    }
    FreeBuiltinVariables();
    CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
}

class BranchFormsTest : public FastLoopTest {
protected:
    // `code` run with `x` in both loops, the branch counter started at each of the eight counts
    // before a message pump is due (so the pump falls on each branch of the first turns): the
    // outcomes and the branches counted must agree. The first outcome.
    std::string Pumped(const std::string& code, const RValue& x) {
        Build({{"main", code}});
        std::string first;
        for (uint32_t k = 1; k <= 8; ++k) {
            const uint32_t start = kVMBranchPumpInterval * 8 - k;
            std::string outcomes[2];
            uint32_t counted[2];
            for (bool debug : {false, true}) {
                UseLoop(debug);
                g_BranchCounter = start;
                outcomes[debug] = Outcome(x);
                counted[debug] = g_BranchCounter - start;
            }
            UseLoop(false);
            EXPECT_EQ(outcomes[0], outcomes[1]) << code;
            EXPECT_EQ(counted[0], counted[1]) << code << "\nstarted " << k << " before the pump";
            if (k == 1) first = outcomes[0];
        }
        Script_Free();
        return first;
    }
    struct Case {
        RValue x;
        const char* expected;
    };
    void Table(const std::string& code, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(code);
            ExpectOutcome(Pumped(code, c.x), c.expected);
            RValue x = c.x;
            RValue_Free(&x);
        }
    }
};

// A switch on a local whose cases end in b's: straight to the drop (popz.v), through another b,
// or past an if whose branch lands on the drop.
TEST_F(BranchFormsTest, ASwitchOnALocalAndTheBranchesToItsEndGiveWhatTheInstructionsGive) {
    const std::string code = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\n"
                             "loop:\npushl.v i\npushi.e 6\nset.i.v lt\nbf done\n"
                             "pushl.v x\ndup.v 0\npushi.e 1\nset.i.v eq\nbt one\n"
                             "dup.v 0\npush.d 2.5\nset.d.v eq\nbt two\nb other\n"
                             "one:\npushl.v s\npushi.e 10\nadd.i.v\npop.v.v local.s\nb inner\n"
                             "two:\npushl.v s\npushi.e 20\nadd.i.v\npop.v.v local.s\nb end\n"
                             "other:\npushl.v s\npushi.e 1\nadd.i.v\npop.v.v local.s\n"
                             "pushl.v i\npushi.e 2\nset.i.v gt\nbf end\nb end\n"
                             "inner:\nb end\n"
                             "end:\npopz.v\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
                             "done:\npushl.v s\nret.v\n";
    Table(code, {
                    {Real(1), "number:60"},
                    {Real(2.5), "number:120"},
                    {Real(7), "number:6"},
                    {Real(1.0000000001), "number:60"},  // equal within the tolerance
                    {Value(VALUE_BOOL, 0x3FF0000000000000), "number:60"},
                    {Real(std::numeric_limits<double>::quiet_NaN()), "number:6"},
                    {Text("1"), "*"},  // a string kept and dropped: the instructions' own compares
                    {Value(VALUE_UNDEFINED), "number:6"},
                });
    // The value dropped at the end of the switch is a string: released by the drop.
    Table(std::string(kTakeX) + "push.s \"k\"\nconv.s.v\nb a\nb a\na:\npopz.v\npushl.v x\nret.v\n",
          {{Real(3), "number:3"}});
}

// "a && b" and "a || b" as the compiler makes them: the first part's end jumps (b) to the test of
// the value either part left (bf / bt), which the loop takes as one step.
TEST_F(BranchFormsTest, TheJumpToTheTestOfAnAndOrAnOrGivesWhatTheInstructionsGive) {
    const std::string head = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.c\npushi.e 0\npop.v.i local.i\n"
                             "loop:\npushl.v i\npushi.e 8\nset.i.v lt\nbf done\n"
                             "pushl.v i\npushi.e 2\nmod.i.v\npushi.e 0\nset.i.v eq\n";
    const std::string tail = "pushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\n"
                             "next:\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
                             "done:\npushl.v c\nret.v\n";
    // if (i mod 2 == 0 && x > i) c += 1
    const std::string both = head + "bf skip\npushl.v x\npushl.v i\nset.v.v gt\nb test\nskip:\npush.e 0\n"
                                    "test:\nbf next\n" + tail;
    // if (i mod 2 == 0 || x > i) c += 1, the second test reached through a b
    const std::string either = head + "bt yes\npushl.v x\npushl.v i\nset.v.v gt\nb hop\nyes:\npush.e 1\n"
                                      "hop:\nb test\ntest:\nbf next\n" + tail;
    Table(both, {{Real(5), "number:3"}, {Real(100), "number:4"}, {Real(-1), "number:0"},
                 {Text("a"), "*"}, {Value(VALUE_UNDEFINED), "*"}});
    Table(either, {{Real(5), "number:6"}, {Real(100), "number:8"}, {Real(-1), "number:4"},
                   {Text("a"), "*"}});
    // The second part a real compared with a constant: a result the loop holds in a register
    // (x - i > 3), or a value on the stack (argument0 > 3), its truth taken to the test directly.
    const std::string held = head + "bf skip\npushl.v x\npushl.v i\nsub.v.v\npushi.e 3\nset.i.v gt\nb test\nskip:\n"
                                    "push.e 0\ntest:\nbf next\n" + tail;
    const std::string stacked = head + "bt yes\npush.v argument.argument0\npushi.e 3\nset.i.v gt\nb hop\nyes:\n"
                                       "push.e 1\nhop:\nb test\ntest:\nbf next\n" + tail;
    Table(held, {{Real(5), "number:1"}, {Real(6.5), "number:2"}, {Real(100), "number:4"}, {Real(-1), "number:0"},
                 {Text("a"), "*"}});
    Table(stacked, {{Real(5), "number:8"}, {Real(3), "number:4"}, {Real(3.00000000001), "number:4"},
                    {Text("a"), "*"}});
}

// "a && b" whose second compare the handler makes (values no number case takes, equal or not,
// compared or raising): its result, not the last compare-and-jump's, decides the join's test.
TEST_F(BranchFormsTest, AnAndWhoseSecondCompareIsTheHandlersGivesWhatTheInstructionsGive) {
    const std::string head = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.c\npushi.e 0\npop.v.i local.i\n"
                             "loop:\npushl.v i\npushi.e 8\nset.i.v lt\nbf done\n"
                             "pushl.v i\npushi.e 2\nmod.i.v\npushi.e 0\nset.i.v eq\nbf skip\n";
    const std::string tail =
        "b test\nskip:\npush.e 0\ntest:\nbf next\n"
        "pushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\n"
        "next:\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
        "done:\npushl.v c\nret.v\n";
    const auto array = [] {
        RValue v = Value(VALUE_ARRAY);
        v.pRefArray = NewArrayObject();
        Array_Grow(v.pRefArray, 1);
        return v;
    };
    for (const char* kind : {"eq", "ne", "lt"}) {
        // x cmp x, x cmp the text "a", and x + x (a value made into the compare's own slot, a text
        // let go of by the compare) cmp "aa"
        const std::string self = head + "pushl.v x\npushl.v x\nset.v.v " + kind + "\n" + tail;
        const std::string text = head + "pushl.v x\npush.s \"a\"\nset.s.v " + kind + "\n" + tail;
        const std::string made =
            head + "pushl.v x\npushl.v x\nadd.v.v\npush.s \"aa\"\nset.s.v " + kind + "\n" + tail;
        for (const std::string& code : {self, text, made})
            Table(code, {{array(), "*"},
                         {Text("a"), "*"},
                         {Text("b"), "*"},
                         {Value(VALUE_UNDEFINED), "*"},
                         {Value(VALUE_INT64, 3), "*"},
                         {Real(2), "*"}});
    }
}

// A loop "while (i < n - 1)" (a local against another's operation with a constant), n as given.
TEST_F(BranchFormsTest, ALoopTestOnALocalAndAnotherLessAConstantGivesWhatTheInstructionsGive) {
    const std::string code = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.i\n"
                             "loop:\npushl.v i\npushl.v x\npushi.e 1\nsub.i.v\nset.v.v lt\nbf done\n"
                             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
                             "done:\npushl.v i\nret.v\n";
    Table(code, {{Real(10), "number:9"}, {Real(0), "number:0"}, {Real(2.5), "number:2"},
                 {Value(VALUE_BOOL, 0x3FF0000000000000), "number:0"},
                 {Real(std::numeric_limits<double>::quiet_NaN()), "number:0"}, {Text("4"), "*"},
                 {Value(VALUE_UNDEFINED), "*"}});
    // the left local unset: the instructions' error
    Table(std::string(kTakeX) + "pushl.v z\npushl.v x\npushi.e 1\nsub.i.v\nset.v.v lt\nbf done\ndone:\npushl.v x\nret.v\n",
          {{Real(3), "error:local variable z(*"}});
}

// repeat (n) and a nested repeat (3) as the compiler makes them (the count an int32 on the stack),
// with steps of 1 and of 2.
TEST_F(BranchFormsTest, RepeatLoopsGiveWhatTheInstructionsGive) {
    for (const char* step : {"1", "2"}) {
        const std::string code = std::string(kTakeX) +
                                 "pushi.e 0\npop.v.i local.t\n"
                                 "pushl.v x\nconv.v.i\ndup.i 0\npushi.e 0\nset.i.i le\nbt done\n"
                                 "outer:\npushi.e 3\ndup.i 0\npushi.e 0\nset.i.i le\nbt inner_done\n"
                                 "inner:\npushl.v t\npushi.e 1\nadd.i.v\npop.v.v local.t\n"
                                 "push.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt inner\n"
                                 "inner_done:\npopz.i\n"
                                 "push.i " + std::string(step) + "\nsub.i.i\ndup.i 0\nconv.i.b\nbt outer\n"
                                 "done:\npopz.i\npushl.v t\nret.v\n";
        const bool one = std::string(step) == "1";
        Table(code, {
                        {Real(0), "number:0"},
                        {Real(-3), "number:0"},
                        {Real(1), "number:3"},
                        {Real(4), one ? "number:12" : "number:6"},
                        {Real(5), one ? "number:15" : "number:9"},
                        {Real(2.7), one ? "number:6" : "number:3"},  // the count truncated
                        {Real(-2147483648.0), "number:0"},
                        {Text("2"), "*"},
                        {Value(VALUE_UNDEFINED), "*"},
                    });
    }
}

// A local stepped by a double constant and compared with one, and a double constant stored by
// pop.v.d (over a string the local held, which it releases).
TEST_F(BranchFormsTest, DoubleConstantStepsAndTestsOfALocalGiveWhatTheInstructionsGive) {
    const std::string code = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.k\n"
                             "push.s \"old\"\nconv.s.v\npop.v.v local.r\npush.d 0.0\npop.v.d local.r\n"
                             "pushl.v r\npushl.v x\nadd.v.v\npop.v.v local.r\n"
                             "while:\npushl.v r\npush.d 3.5\nset.d.v lt\nbf out\n"
                             "pushl.v r\npush.d 0.75\nadd.d.v\npop.v.v local.r\n"
                             "pushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\nb while\n"
                             "out:\npushl.v k\npushl.v r\npush.d 2.0\nmod.d.v\nadd.v.v\nret.v\n";
    Table(code, {
                    {Real(0), "number:6.75"},  // 3.75 after five steps, mod 2
                    {Real(-1), "number:7.50"},
                    {Real(3.5), "number:1.50"},
                    {Real(3.4999999999), "number:1.50"},  // equal to 3.5 within the tolerance: no step
                    {Value(VALUE_BOOL, 0x3FF0000000000000), "number:4"},
                    {Real(std::numeric_limits<double>::quiet_NaN()), "*"},
                    {Text("1"), "*"},
                    {Value(VALUE_UNDEFINED), "*"},
                });
    // Operations whose divisor the instructions refuse or report, and a multiplication.
    for (const char* op : {"mod", "div", "mul", "sub"}) {
        Table(std::string(kTakeX) + "pushl.v x\npush.d 0.0\n" + op + ".d.v\npop.v.v local.x\npushl.v x\nret.v\n",
              {{Real(5), "*"}, {Real(0), "*"}});
    }
}

// if (!value) and a negated compare: not.b on the bool the conversion or the compare made.
TEST_F(BranchFormsTest, NegatedTestsGiveWhatTheInstructionsGive) {
    const std::string truth = std::string(kTakeX) +
                              "pushl.v x\nconv.v.b\nnot.b.b\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
                              "no:\npushi.e 0\nconv.i.v\nret.v\n";
    const std::string compare = std::string(kTakeX) +
                                "pushl.v x\npushi.e 2\nset.i.v lt\nnot.b.b\nbt yes\npushi.e 0\nconv.i.v\nret.v\n"
                                "yes:\npushi.e 1\nconv.i.v\nret.v\n";
    const std::string value = std::string(kTakeX) + "pushl.v x\nconv.v.b\nnot.b.b\nconv.b.v\nret.v\n";
    Table(truth, {{Real(0), "number:1"}, {Real(0.5), "number:1"}, {Real(0.6), "number:0"}, {Real(-1), "number:1"},
                  {Value(VALUE_BOOL, 0x3FF0000000000000), "number:0"}, {Value(VALUE_BOOL, 0), "number:1"},
                  {Real(std::numeric_limits<double>::quiet_NaN()), "number:1"}, {Text("1"), "*"},
                  {Value(VALUE_UNDEFINED), "*"}});
    Table(compare, {{Real(1), "number:0"}, {Real(2), "number:1"}, {Real(2.0000000001), "number:1"},
                    {Real(7), "number:1"}, {Text("1"), "*"}});
    Table(value, {{Real(3), "bool:0"}, {Real(0), "bool:1"}, {Text("0"), "*"}});
}
TEST_F(FastLoopTest, CodeTheCompilerDoesNotMakeGivesWhatTheHandlersGive) {
    // Bytecode from outside may combine fields as no compiler does; the fast loop must read each
    // instruction as its handler does. A pop whose immediate is the local instance -7 names a local
    // only when the operand takes the instance from the immediate as it is: with the instance-id
    // bit the immediate is instance 99993, and without the immediate bit the instance comes from the
    // stack. A pop or push with no variable operand at all names no local (its id is -1, which
    // no cell has).
    const struct {
        std::string code;
        const char* expected;
    } cases[] = {
        {std::string(kTakeX) + "pushi.e 0\n.word 0x0525FFF9\npushi.e 1\nconv.i.v\nret.v\n",
         "error:Pop :: Execution Error - Variable set failed*"},
        {std::string(kTakeX) + ".word 0x8005FFF9\nret.v\n", "error:*"},
        {"pushi.e 7\nconv.i.v\n.word 0x4555FFF9 0xE00186A0\npushi.e 1\nconv.i.v\nret.v\n",
         "error:Unable to find any instance for object index '99993'*"},
        {"pushi.e 7\nconv.i.v\npush.i 99993\n.word 0x4555FFF9 0x800186A0\npushi.e 1\nconv.i.v\nret.v\n",
         "error:Unable to find any instance for object index '99993'*"},
        {"pushi.e 7\nconv.i.v\n.word 0x4555FFF9 0xA00186A0\npushi.e 1\nconv.i.v\nret.v\n", "number:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(c.code, Real(0)), c.expected);
    }
}

TEST_F(FastLoopTest, TextsComparedAndJoinedGiveWhatTheInstructionsGive) {
    // Texts compared and joined in the fast loop's own cases (two values, a value and a string
    // local, two string locals; add of two values, of a value and a constant) against the
    // instructions one by one: every kind of compare, texts equal, a prefix, bytes above 127, the
    // same record on both sides; and where either side is no text (the instructions' rules and
    // errors). y is "pear", x the argument.
    const std::string setY = std::string(kTakeX) + "push.s \"pear\"\nconv.s.v\npop.v.v local.y\n";
    const auto branchOn = [](const char* compare) {
        return std::string(compare) + "\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    };
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        // two locals compared and branched on
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v lt"), Text("apple"), "number:1"},
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v gt"), Text("apple"), "number:0"},
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v eq"), Text("pear"), "number:1"},
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v ne"), Text("pear"), "number:0"},
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v le"), Text("pea"), "number:1"},
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v ge"), Text("p\xC3\xA9"), "number:1"},
        {setY + branchOn("pushl.v y\npushl.v y\nset.v.v eq"), Text("x"), "number:1"},
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v lt"), Real(3), "error:*"},
        {setY + branchOn("pushl.v x\npushl.v y\nset.v.v eq"), Value(VALUE_UNDEFINED), "number:0"},
        // a value (a joined text) compared with a local
        {setY + branchOn("pushl.v x\npush.s \"r\"\nadd.s.v\npushl.v y\nset.v.v eq"), Text("pea"), "number:1"},
        {setY + branchOn("pushl.v x\npush.s \"r\"\nadd.s.v\npushl.v y\nset.v.v gt"), Text("pea"), "number:0"},
        {setY + branchOn("pushl.v x\npush.s \"r\"\nadd.s.v\npushl.v y\nset.v.v lt"), Text("pa"), "number:1"},
        {setY + branchOn("pushl.v x\npush.s \"r\"\nadd.s.v\npushl.v y\nset.v.v lt"), Text("pe"), "number:0"},
        // two values compared, the result kept
        {setY + "pushl.v x\npush.s \"!\"\nadd.s.v\npushl.v y\npush.s \"!\"\nadd.s.v\nset.v.v lt\nconv.b.v\nret.v\n",
         Text("peach"), "bool:1"},
        {setY + "pushl.v y\npushl.v x\nadd.v.v\npushl.v x\npushl.v y\nadd.v.v\nset.v.v ne\nconv.b.v\nret.v\n",
         Text("ab"), "bool:1"},
        // joins: two values (the left one held elsewhere too), a constant on either side
        {setY + "pushl.v x\npushl.v y\nadd.v.v\npushl.v x\nadd.v.v\nret.v\n", Text("<"), "string:<pear<"},
        {setY + "push.s \"[\"\npushl.v y\nadd.v.s\npush.s \"]\"\nadd.s.v\nret.v\n", Text(""), "string:[pear]"},
        {setY + "pushl.v x\npushl.v y\nadd.v.v\nret.v\n", Real(1), "error:*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, FlagTestsBranchedOnGiveWhatTheInstructionsGive) {
    // if (x & k), if (x mod k): the operation's real result taken as conv.v.b takes it (above
    // 0.5), for reals, a fraction, a negative, and operands the case leaves to the instructions
    // (a text, a zero divisor).
    const auto branchOn = [](const char* op) {
        return std::string(kTakeX) + "pushl.v x\n" + op +
               "\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    };
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        {branchOn("pushi.e 4\nand.i.v"), Real(12), "number:1"},
        {branchOn("pushi.e 4\nand.i.v"), Real(11), "number:0"},
        {branchOn("pushi.e 4\nand.i.v"), Real(4.75), "number:1"},
        {branchOn("pushi.e 2\nmod.i.v"), Real(7), "number:1"},
        {branchOn("pushi.e 2\nmod.i.v"), Real(-7), "number:0"},
        {branchOn("pushi.e 1\nsub.i.v"), Real(1.4), "number:0"},
        {branchOn("pushi.e 1\nsub.i.v"), Real(1.6), "number:1"},
        {branchOn("pushi.e 0\nmod.i.v"), Real(3), "error:*"},
        {branchOn("pushi.e 1\nand.i.v"), Text("a"), "error:*"},
        // an int32 local (a buffer's byte) under and, or and xor: the int32 result above 0; under
        // the other operations, and an int64, the instructions' own cases
        {branchOn("pushi.e 4\nand.i.v"), Value(VALUE_INT32, 12), "number:1"},
        {branchOn("pushi.e 4\nand.i.v"), Value(VALUE_INT32, 11), "number:0"},
        {branchOn("pushi.e 4\nand.i.v"), Value(VALUE_INT32, -4), "number:1"},
        {branchOn("pushi.e 0\nor.i.v"), Value(VALUE_INT32, INT32_MIN), "number:0"},
        {branchOn("pushi.e 2\nor.i.v"), Value(VALUE_INT32, 0), "number:1"},
        {branchOn("pushi.e 1\nxor.i.v"), Value(VALUE_INT32, 1), "number:0"},
        {branchOn("pushi.e -1\nxor.i.v"), Value(VALUE_INT32, 0), "number:0"},
        {branchOn("pushi.e -1\nxor.i.v"), Value(VALUE_INT32, INT32_MIN), "number:1"},
        {branchOn("pushi.e 2\nmod.i.v"), Value(VALUE_INT32, 7), "number:1"},
        {branchOn("pushi.e 1\nshl.i.v"), Value(VALUE_INT32, 1 << 30), "number:0"},
        {branchOn("pushi.e 4\nand.i.v"), Value(VALUE_INT64, 12), "number:1"},
        // the and's own test: an int32 and a real under a negative constant (a negative result is
        // no truth), a bool, and kinds it leaves to the instructions (undefined, an unset local)
        {branchOn("pushi.e -4\nand.i.v"), Value(VALUE_INT32, -1), "number:0"},
        {branchOn("pushi.e -4\nand.i.v"), Value(VALUE_INT32, 12), "number:1"},
        {branchOn("pushi.e -4\nand.i.v"), Real(-1), "number:0"},
        {branchOn("push.i 65536\nand.i.v"), Real(65536.5), "number:1"},
        {branchOn("pushi.e 1\nand.i.v"), Value(VALUE_BOOL, 0x3FF0000000000000), "number:1"},
        {branchOn("pushi.e 2\nand.i.v"), Value(VALUE_BOOL, 0x3FF0000000000000), "number:0"},
        {branchOn("pushi.e 1\nand.i.v"), Value(VALUE_UNDEFINED), "error:*"},
        {std::string(kTakeX) + "pushl.v u\npushi.e 4\nand.i.v\nconv.v.b\nbf no\npushi.e 1\nconv.i.v\nret.v\n"
                               "no:\npushi.e 0\nconv.i.v\nret.v\n",
         Real(4), "error:*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(FastLoopTest, LocalSteppedIntoItselfGivesWhatTheInstructionsGive) {
    // x = x OP k, the store's local the one read (the case writes the cell it read): each
    // operation (zero divisors and the integer ones too) on every kind x can hold, once and twice
    // in a row; the outcome checked against the one-record-per-case loop.
    const char* steps[] = {"pushi.e 3\nadd.i.v", "pushi.e 3\nsub.i.v", "pushi.e 3\nmul.i.v",
                           "pushi.e 3\nmod.i.v", "pushi.e 0\nmod.i.v", "pushi.e 2\ndiv.i.v",
                           "pushi.e 0\ndiv.i.v", "pushi.e 6\nand.i.v", "pushi.e 1\nshr.i.v unsigned",
                           "pushi.e 4\nrem.i.v"};
    const std::vector<RValue> values = {Real(41),
                                        Real(-7.5),
                                        Real(std::numeric_limits<double>::quiet_NaN()),
                                        Value(VALUE_BOOL, 0x3FF0000000000000),
                                        Value(VALUE_BOOL),
                                        Value(VALUE_INT32, 7),
                                        Value(VALUE_INT64, int64_t(1) << 40),
                                        Value(VALUE_UNDEFINED),
                                        Text("6"),
                                        Text("s")};
    for (const char* step : steps) {
        const std::string once = std::string("pushl.v x\n") + step + "\npop.v.v local.x\n";
        for (const RValue& x : values) {
            SCOPED_TRACE(step);
            BothLoops(std::string(kTakeX) + once + "pushl.v x\nret.v\n", x);
            BothLoops(std::string(kTakeX) + once + once + "pushl.v x\nret.v\n", x);
        }
    }
    for (const RValue& v : values) {
        RValue x = v;
        RValue_Free(&x);
    }
    struct Case {
        const char* code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pushl.v x\npushi.e 3\nadd.i.v\npop.v.v local.x\npushl.v x\nret.v\n", Real(39), "number:42"},
        // a bool's cell takes the real; a text read as a number, a text that is none an error
        {"pushl.v x\npushi.e 3\nadd.i.v\npop.v.v local.x\npushl.v x\nret.v\n",
         Value(VALUE_BOOL, 0x3FF0000000000000), "number:4"},
        {"pushl.v x\npushi.e 3\nsub.i.v\npop.v.v local.x\npushl.v x\nret.v\n", Text("6"), "number:3"},
        {"pushl.v x\npushi.e 3\nsub.i.v\npop.v.v local.x\npushl.v x\nret.v\n", Text("s"), "error:*"},
        {"pushl.v x\npushi.e 0\nmod.i.v\npop.v.v local.x\npushl.v x\nret.v\n", Real(5), "error:*"},
        {"pushl.v x\npushi.e 3\nadd.i.v\npop.v.v local.x\npushl.v x\nret.v\n", Value(VALUE_INT64, 5),
         "int64:8"},
        // an unset local, an array
        {"pushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\npushl.v z\nret.v\n", Real(1),
         "error:local variable z(100001) not set before reading it."},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushl.v a\npop.v.v local.x\n"
         "pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.x\npushl.v x\nret.v\n",
         Real(1), "error:*"},
        // a counter stepped 10,000 times, its loop's closing branch and test taken with it
        {"pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 10000\nset.i.v lt\nbf done\npushl.v "
         "i\npushi.e 1\n"
         "add.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v i\nret.v\n",
         Real(0), "number:10000"},
        {"pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\npushl.v i\npushi.e "
         "1\n"
         "add.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v i\nret.v\n",
         Real(9999.5), "number:10000"},
    };
    ExpectCasesWithX(cases);
}

TEST_F(FastLoopTest, StatementsAfterALocalsStepGiveWhatTheInstructionsGive) {
    // A local's step runs the statement after it itself when that is another step or a test of a
    // local against a constant: each with x (and t, a copy of it) of every kind the steps and
    // tests read, the outcome checked against the one-record-per-case loop; and where the later
    // record cannot run that way (an unset local, an array), its own case's error.
    const std::string setT = "pushl.v x\npop.v.v local.t\n";
    const std::string stepT = "pushl.v t\npushi.e 1\nadd.i.v\npop.v.v local.t\n";
    const std::string stepX = "pushl.v x\npushi.e 2\nadd.i.v\npop.v.v local.x\n";
    const std::string sum = "pushl.v t\npushl.v x\npushi.e 1000\nmul.i.v\nadd.v.v\nret.v\n";
    const std::string testT = "pushl.v t\npushi.e 5\nset.i.v ge\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\n";
    const std::string testX = "pushl.v x\npushi.e 5\nset.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\n";
    // a switch on x whose cases start with steps (of x, of t then x, of an unset local)
    const std::string switchX =
        "pushl.v x\ndup.v 0\npushi.e 0\nset.i.v eq\nbt a\ndup.v 0\npushi.e 1\nset.i.v eq\nbt b\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt c\nb e\na:\n" +
        stepX + "b e\nb:\n" + stepT + stepX +
        "b e\nc:\npushl.v u\npushi.e 1\nadd.i.v\npop.v.v local.u\nb e\ne:\npopz.v\n";
    const std::vector<std::string> programs = {
        setT + stepT + stepX + sum,          // a step after a step
        setT + stepT + stepT + stepX + sum,  // three in a row, the first two of one local
        setT + stepT + testT + sum,          // the local just stepped tested
        setT + stepX + testT + sum,          // another local tested
        setT + stepT + stepX + testX + sum,  // the last one's local tested after two
        setT + switchX + sum,                // steps starting a switch's cases
    };
    const std::vector<RValue> values = {Real(0),
                                        Real(1),
                                        Real(4),
                                        Real(7.5),
                                        Real(std::numeric_limits<double>::quiet_NaN()),
                                        Value(VALUE_BOOL, 0x3FF0000000000000),
                                        Value(VALUE_INT32, 1),
                                        Value(VALUE_INT64, 4),
                                        Value(VALUE_UNDEFINED),
                                        Text("1"),
                                        Text("s")};
    for (const std::string& program : programs) {
        for (const RValue& x : values) {
            SCOPED_TRACE(program);
            BothLoops(std::string(kTakeX) + program, x);
        }
    }
    for (const RValue& v : values) {
        RValue x = v;
        RValue_Free(&x);
    }
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        {setT + stepT + stepX + sum, Real(4), "number:6005"},
        {setT + stepT + testT + sum, Real(4), "number:1"},
        {setT + stepT + testT + sum, Real(3), "number:3004"},
        {setT + stepX + testT + sum, Real(5), "number:1"},
        {setT + stepT + stepX + testX + sum, Real(2), "number:1"},
        {setT + stepT + stepX + testX + sum, Real(3), "number:5004"},
        {setT + switchX + sum, Real(0), "number:2000"},
        {setT + switchX + sum, Real(1), "number:3002"},
        {setT + switchX + sum, Real(2), "error:local variable u(*"},
        {setT + switchX + sum, Real(3), "number:3003"},
        // the second step's or the test's local unset, or holding an array
        {setT + stepT + "pushl.v u\npushi.e 2\nadd.i.v\npop.v.v local.u\n" + sum, Real(1),
         "error:local variable u(*"},
        {setT + stepT + "pushl.v u\npushi.e 5\nset.i.v ge\nbf no\nno:\n" + sum, Real(1),
         "error:local variable u(*"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.a[]\n" + setT + stepT +
             "pushl.v a\npushi.e 2\nadd.i.v\npop.v.v local.a\n" + sum,
         Real(1), "error:*"},
        // a loop of 5000 turns: steps and a test in a row each turn
        {"pushi.e 0\npop.v.i local.i\npushi.e 0\npop.v.i local.t\nloop:\npushl.v i\npushi.e 5000\nset.i.v "
         "lt\nbf done\n" +
             stepT + stepX +
             "pushl.v t\npushi.e 3\nset.i.v ge\nbf next\npushi.e 0\npop.v.i local.t\nnext:\n"
             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" +
             sum,
         Real(0), "number:10000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOutcome(BothLoops(std::string(kTakeX) + c.code, c.x), c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
    // the test's branch counted as its case counts it, after a step as alone (a value kept below)
    ExpectSwitchBranchesCounted("pushl.v x\n" + stepX + "pushl.v x\npushi.e 3\nset.i.v ge\nbf next\n",
                                Real(0));
}

// ---- the register form ----

// Plain code (locals, constants, arguments, arithmetic, compares and branches, builtin calls,
// member accesses) runs on the register form with what the stack code gives: its results, its
// errors with their call stacks, and the values it lets go of. Each program must be taken by the
// register form (the run count moves), so the comparison is with the form itself.
TEST_F(FastLoopTest, PlainCodeRunsOnTheRegisterFormAsOnTheStackCode) {
    using Case = RegisterCase;
    // while (i < x) { <body> i += 1 } return s, with s and i int32 stores of 0 first
    const auto loop = [](const std::string& body) {
        return "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushl.v x\nset.v.v "
               "lt\n"
               "bf done\n" +
               body + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n";
    };
    const std::string ifLess =
        "set.i.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    const std::vector<Case> cases = {
        {loop(
             "pushl.v s\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npush.i 1000003\nmod.i.v\npop.v.v local.s\n"),
         Real(100), "number:14850"},
        // operand order of the operations that have one
        {"pushl.v x\npushi.e 10\nsub.i.v\nret.v\n", Real(3), "number:-7"},
        {"pushi.e 10\npop.v.i local.y\npushl.v y\npushl.v x\nsub.v.v\nret.v\n", Real(3), "number:7"},
        {"pushl.v x\npushi.e 4\nconv.i.v\ndiv.v.v\nret.v\n", Real(10), "number:2.50"},
        {"pushi.e 7\nconv.i.v\npushl.v x\nmod.v.v\nret.v\n", Real(4), "number:3"},
        {"pushl.v x\npushi.e 5\n" + ifLess, Real(4.99), "number:1"},
        {"pushl.v x\npushi.e 5\n" + ifLess, Real(5), "number:0"},
        {"pushi.e 5\nconv.i.v\npushl.v x\nset.v.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e "
         "0\nconv.i.v\n"
         "ret.v\n",
         Real(6), "number:1"},
        // the general forms: texts joined and compared, a NaN, a bool, a zero divisor
        {"push.s \"a\"\nconv.s.v\npop.v.v local.s\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushl.v "
         "x\nset.v.v lt\n"
         "bf done\npushl.v s\npush.s \"b\"\nconv.s.v\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e "
         "1\nadd.i.v\n"
         "pop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n",
         Real(3), "string:abbb"},
        {"pushl.v x\npush.s \"b\"\nconv.s.v\nset.v.v lt\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e "
         "0\nconv.i.v\n"
         "ret.v\n",
         Text("a"), "number:1"},
        {"pushl.v x\npushi.e 5\n" + ifLess, Real(std::numeric_limits<double>::quiet_NaN()), "*"},
        {"pushl.v x\npushi.e 2\nadd.i.v\nret.v\n", Value(VALUE_BOOL, 0x3FF0000000000000), "number:3"},
        {"pushl.v x\npushi.e 0\nconv.i.v\nmod.v.v\nret.v\n", Real(4), "error:*"},
        // a copy on the stack, a builtin's result, members, exit
        {"pushl.v x\npushi.e 1\nadd.i.v\ndup.v 0\nmul.v.v\nret.v\n", Real(2), "number:9"},
        {"call.i seven 0\npushl.v x\nadd.v.v\nret.v\n", Real(1), "number:8"},
        {"pushl.v x\npop.v.v self.m\npush.v self.m\npushi.e 2\nmul.i.v\nret.v\n", Real(4), "number:8"},
        {"pushl.v x\npop.v.v self.m\nexit.i\n", Real(4), "undefined:undefined"},
        // errors: a text where a number must be, a local never stored; a member self does not have
        // (whatever the stack code makes of it)
        {"pushl.v x\npush.s \"s\"\nconv.s.v\nsub.v.v\nret.v\n", Real(1), "error:*"},
        {"pushl.v x\npushl.v nope\nadd.v.v\nret.v\n", Real(1), "error:*"},
        // ... read where it is pushed, before an operation above it raises
        {"pushl.v nope\npush.s \"s\"\nconv.s.v\npushl.v x\nsub.v.v\nadd.v.v\nret.v\n", Real(1),
         "error:local variable nope*"},
        {"push.v self.never_set\npushl.v x\nadd.v.v\nret.v\n", Real(1), "*"},
        // texts stored typed: into a local, into a member, a copy on the stack
        {"push.s \"q\"\npop.v.s local.y\npushl.v y\npushl.v x\nadd.v.v\nret.v\n", Text("a"), "string:qa"},
        {"push.s \"q\"\npop.v.s self.m\npushl.v x\npush.v self.m\nadd.v.v\nret.v\n", Text("a"), "string:aq"},
        {"push.s \"q\"\ndup.s 0\npop.v.s self.m\npop.v.s local.y\npush.v self.m\npushl.v y\nadd.v.v\nret.v\n",
         Real(1), "string:qq"},
        {"push.s \"q\"\npop.v.s self.m\npushl.v x\npush.v self.m\nsub.v.v\nret.v\n", Real(1), "error:*"},
        // a static struct's first-run test and mark (the register form runs first and sets it up)
        {"break.e isstaticok\nbt ready\npushi.e 5\npop.v.i static.c\nbreak.e setstatic\nready:\npush.v "
         "static.c\npushl.v x\nadd.v.v\nret.v\n",
         Real(1), "number:6"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// Variable accesses the register form makes inline (globals, members of self and of a struct
// value, self's instance builtins, array elements of globals, self and structs) give what the
// stack code gives, and each miss (a member or global never set, a value of another kind, an
// index out of range or below 0, an array another variable shares) gives the handler's outcome.
// Each program is taken by the register form.
TEST_F(FastLoopTest, AccessesOnTheRegisterFormGiveWhatTheStackCodeGives) {
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(point);
    // point.arr = [0, 7] under the id the program in hand gives "arr"
    const auto giveArray = [&] {
        RValue* cell = point->GetPropertyRef(VariableIdMake("arr"));
        RValue array = Value(VALUE_ARRAY);
        array.pRefArray = NewArrayObject();
        Array_Grow(array.pRefArray, 2);
        RValue_SetReal(&array.pRefArray->m_items[1], 7);
        RValue_Free(cell);
        *cell = array;
    };
    RValue pointValue = Value(VALUE_OBJECT);
    pointValue.pObj = point;
    using Case = RegisterCase;
    // for (i = 0; i < 5; i++) <body>, then <after>
    const auto loop = [](const std::string& body, const std::string& after) {
        return "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 5\nset.i.v lt\nbf done\n" + body +
               "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" + after;
    };
    // (A variable's id is given again by each program: names never set come first.)
    const std::vector<Case> cases = {
        {"pushg.v rnever\nret.v\n", Real(0), "error:global variable name 'rnever'*"},
        {"push.v global.rnever2\npushl.v x\nadd.v.v\nret.v\n", Real(1), "error:*"},
        {"pushi.e 0\npush.v global.rnoarray[]\nret.v\n", Real(0), "error:*"},
        // globals: read by both forms, written with numbers and texts, never set
        {"pushi.e 0\nconv.i.v\npop.v.v global.racc\n" +
             loop("pushg.v racc\npushl.v i\nadd.v.v\npushl.v x\nadd.v.v\npop.v.v global.racc\n",
                  "push.v global.racc\nret.v\n"),
         Real(1), "number:15"},
        {"pushl.v x\npop.v.v global.rtext\n" +
             loop("pushg.v rtext\npushl.v x\nadd.v.v\npop.v.v global.rtext\n", "pushg.v rtext\nret.v\n"),
         Text("a"), "string:aaaaaa"},
        {"pushl.v x\npop.v.v global.rkind\npushi.e 2\nconv.i.v\npop.v.v global.rkind\npushg.v rkind\nret.v\n",
         Text("s"), "number:2"},
        // a local never stored, stored into a global: the read's error
        {"pushl.v rnope\npop.v.v global.rg\npushi.e 0\nconv.i.v\nret.v\n", Real(0),
         "error:local variable rnope*"},
        // members of self: made by their first write, of every type a pop stores, never set
        {"pushl.v x\npop.v.v self.rm\n" +
             loop("push.v self.rm\npushl.v i\nadd.v.v\npop.v.v self.rm\n", "push.v self.rm\nret.v\n"),
         Real(1), "number:11"},
        {"pushi.e 7\npop.v.i self.rmi\npush.d 0.5\npop.v.d self.rmd\npush.v self.rmi\npush.v "
         "self.rmd\nadd.v.v\n"
         "ret.v\n",
         Real(0), "number:7.50"},
        {"push.s \"t\"\nconv.s.v\npop.v.v self.rms\npush.v self.rms\npushl.v x\nadd.v.v\nret.v\n", Text("u"),
         "string:tu"},
        {"push.v self.rnever\nret.v\n", Real(0), "*"},
        {"push.v self.rnever\npushl.v x\nadd.v.v\nret.v\n", Real(0), "error:*"},
        // self's instance builtins through their getters and setters; one that cannot be set
        {"pushl.v x\npop.v.v self.x\n" +
             loop("push.v self.x\npushi.e 2\nadd.i.v\npop.v.v self.x\n", "push.v self.x\nret.v\n"),
         Real(1), "number:11"},
        {"pushi.e 4\npop.v.i self.y\npush.v self.y\nret.v\n", Real(0), "number:4"},
        {"pushl.v x\npop.v.v self.y\npush.v self.y\nret.v\n", Text("s"), "error:*"},
        {"push.v self.id\npushi.e 1\nadd.i.v\npop.v.v self.id\npushi.e 0\nconv.i.v\nret.v\n", Real(0),
         "error:*"},
        // elements of a global's and of self's array: grown by appends, read back; an index beyond
        // the end or below 0; a store into an array another variable shares (the copy first)
        {"pushi.e 0\nconv.i.v\npushi.e 0\npop.v.v global.rarr[]\n" +
             loop("pushl.v i\npushl.v x\nmul.v.v\npushl.v i\nconv.v.i\npop.v.v global.rarr[]\n",
                  "pushi.e 4\npush.v global.rarr[]\npushi.e 2\npush.v global.rarr[]\nadd.v.v\nret.v\n"),
         Real(3), "number:18"},
        {"pushi.e 0\nconv.i.v\npushi.e 0\npop.v.v self.rsa[]\n" +
             loop("pushl.v x\npushl.v i\nconv.v.i\npop.v.v self.rsa[]\n",
                  "pushi.e 3\npush.v self.rsa[]\nret.v\n"),
         Text("e"), "string:e"},
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v global.rout[]\npushi.e 9\npush.v global.rout[]\nret.v\n",
         Real(0), "error:*"},
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v self.rout[]\npushi.e -1\npush.v self.rout[]\nret.v\n",
         Real(0), "error:*"},
        {"pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v global.rneg[]\npushl.v x\npushi.e -1\npop.v.v "
         "global.rneg[]\n"
         "pushi.e 0\nconv.i.v\nret.v\n",
         Real(1), "error:*"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v global.rsh[]\npush.v global.rsh\npop.v.v self.rsh\n"
         "pushl.v x\npushi.e 0\npop.v.v global.rsh[]\npushi.e 0\npush.v self.rsh[]\npushi.e 0\n"
         "push.v global.rsh[]\nadd.v.v\nret.v\n",
         Real(10), "*"},
        // members and elements of a struct value, and of a value that holds no struct
        {"pushi.e 4\nconv.i.v\npushl.v x\npop.v.v stacktop.rn\n" +
             loop("pushl.v x\npush.v stacktop.rn\npushl.v i\nadd.v.v\npushl.v x\npop.v.v stacktop.rn\n",
                  "pushl.v x\npush.v stacktop.rn\npushl.v x\npushi.e 1\npush.v "
                  "stacktop.arr[]\nadd.v.v\nret.v\n"),
         pointValue, "number:21"},
        {"pushl.v x\npush.v stacktop.rnever\nret.v\n", pointValue, "*"},
        {"pushl.v x\npushi.e 5\npush.v stacktop.arr[]\nret.v\n", pointValue, "error:*"},
        {"pushl.v x\npush.v stacktop.rn\nret.v\n", Real(1), "error:*"},
        {"pushi.e 1\nconv.i.v\npushl.v x\npop.v.v stacktop.rn\npushi.e 0\nconv.i.v\nret.v\n", Text("s"),
         "error:*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOnTheRegisterForm(std::string(kTakeX) + c.code, c.x, c.expected, giveArray);
    }
    BuiltinInstanceVariableCount = savedInstanceCount;
}

// The int32 forms (a repeat's count: add and sub wrapping, compares into a bool or a jump), the
// conversions of a value to an int32 or bool and of an int32 to a bool, the bitwise operations and
// rem, and a pure maths builtin's call run inline on the register form with what the stack code
// gives; a value of another kind, a zero divisor or a builtin's refusal gives the handler's outcome.
TEST_F(FastLoopTest, IntegerFormsConversionsAndMathsCallsOnTheRegisterFormGiveWhatTheStackCodeGives) {
    const MathBuiltinForTest flr("flr", vmmath::kFloor, F_Flr);
    using Case = RegisterCase;
    const std::string yesNo = "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    const std::vector<Case> cases = {
        // repeat (x) { s += 2 } as the compiler's count on the stack
        {"pushi.e 0\npop.v.i local.s\npushl.v x\nconv.v.i\nagain:\ndup.i 0\npushi.e 0\nset.i.i le\nbt done\n"
         "pushl.v s\npushi.e 2\nadd.i.v\npop.v.v local.s\npush.i 1\nsub.i.i\nb again\ndone:\npopz.i\npushl.v "
         "s\n"
         "ret.v\n",
         Real(7.9), "number:14"},
        {"push.i 2147483647\npushl.v x\nconv.v.i\nadd.i.i\nconv.i.v\nret.v\n", Real(1), "number:-2147483648"},
        {"pushl.v x\nconv.v.i\npushi.e 3\nset.i.i gt\nbf no\n" + yesNo, Real(4), "number:1"},
        {"pushl.v x\nconv.v.i\npushi.e 3\nset.i.i gt\nconv.b.v\nret.v\n", Real(3), "bool:0"},
        // conversions: a real truncated, a bool's truth, an int32's (above 0), a text (the handler's)
        {"pushl.v x\nconv.v.i\nconv.i.v\nret.v\n", Real(-2.7), "number:-2"},
        {"pushl.v x\nconv.v.b\nbf no\n" + yesNo, Real(0.4), "number:0"},
        {"pushl.v x\nconv.v.i\nconv.i.b\nbt yes\npushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e "
         "1\nconv.i.v\nret.v\n",
         Real(-3), "number:0"},
        {"pushl.v x\nconv.v.i\nconv.i.v\nret.v\n", Text("s"), "*"},
        {"pushl.v xs\nconv.v.i\nconv.i.v\nret.v\n", Real(1), "error:local variable xs*"},
        // bitwise operations and rem on reals, an int32 on the right; a zero divisor; a text
        {"pushl.v x\npushl.v x\npushi.e 3\nshr.i.v\nxor.v.v\npush.i 65535\nand.i.v\nret.v\n", Real(1000),
         "number:917"},
        {"pushl.v x\npushi.e 3\nshl.i.v\npushi.e 5\nconv.i.v\nor.v.v\nret.v\n", Real(2), "number:21"},
        {"pushl.v x\npushi.e 16\nrem.i.v\nret.v\n", Real(-37), "number:-2"},
        {"pushl.v x\npushi.e 0\nrem.i.v\nret.v\n", Real(5), "error:*"},
        {"pushl.v x\npushi.e 1\nand.i.v\nret.v\n", Text("s"), "error:*"},
        // a maths builtin: on a real, an int32 value, a text (the handler's outcome)
        {"pushl.v x\npushi.e 4\ndiv.i.v\ncall.i flr 1\nret.v\n", Real(11), "number:2"},
        {"pushl.v x\nconv.v.i\nconv.i.v\ncall.i flr 1\nret.v\n", Real(3.5), "number:3"},
        {"pushl.v x\ncall.i flr 1\nret.v\n", Text("s"), "*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// Arithmetic and compares on kinds other than numbers run on the register form as the stack code's
// value routines give them (bitwise operations with an int32 or int64 on a side; compares of two
// texts, or with undefined on a side), the temporaries they read let go of; kinds neither takes
// (a text with a number, a local never stored, a text under and) give the handler's outcome, as
// do the operations only the handler does (a text's join), its operands pushed from locals,
// temporaries and constants alike.
TEST_F(FastLoopTest, OtherKindsOnTheRegisterFormGiveWhatTheStackCodeGives) {
    using Case = RegisterCase;
    const std::string yesNo = "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    const auto text = [](const char* t) { return "push.s \"" + std::string(t) + "\"\nconv.s.v\n"; };
    const std::vector<Case> cases = {
        // and, or, xor, shifts with an int32 or int64 value on a side
        {"pushl.v x\npushi.e 6\nand.i.v\nret.v\n", Value(VALUE_INT32, 13), "int32:4"},
        {"pushl.v x\npushl.v x\nor.v.v\npushi.e 1\nshl.i.v\nret.v\n", Value(VALUE_INT64, int64_t(1) << 40),
         "int64:2199023255552"},
        {"pushl.v x\npush.d 3.9\nconv.d.v\nxor.v.v\nret.v\n", Value(VALUE_INT64, 5), "number:6"},
        {"push.d 12.5\nconv.d.v\npushl.v x\nshr.v.v\nret.v\n", Value(VALUE_INT32, 2), "number:3"},
        {"pushl.v x\npushi.e 0\nrem.i.v\nret.v\n", Value(VALUE_INT32, 7), "error:*"},
        {"pushl.v x\npushi.e 1\nand.i.v\nret.v\n", Text("s"), "error:*"},
        // compares of texts: from a local and from temporaries made by a join
        {"pushl.v x\n" + text("b") + "set.v.v lt\nbf no\n" + yesNo, Text("a"), "number:1"},
        {"pushl.v x\n" + text("b") + "add.v.v\n" + text("ab") + "set.v.v eq\nconv.b.v\nret.v\n", Text("a"),
         "bool:1"},
        {"pushl.v x\n" + text("a") + "set.v.v ne\nconv.b.v\nret.v\n", Text("a"), "bool:0"},
        {"pushl.v x\n" + text("a") + "set.v.v ge\nbf no\n" + yesNo, Text("abc"), "number:1"},
        // a typed text against a value, as a switch on texts tests its cases; a value not a text
        {"pushl.v x\npush.s \"idle\"\nset.s.v eq\nbf no\n" + yesNo, Text("idle"), "number:1"},
        {"pushl.v x\ndup.v 0\npush.s \"chase\"\nset.s.v eq\nbt yes\npopz.v\npushi.e 2\nconv.i.v\nret.v\n"
         "yes:\npopz.v\npushi.e 3\nconv.i.v\nret.v\n",
         Text("idle"), "number:2"},
        {"pushl.v x\npush.s \"b\"\nset.s.v gt\nconv.b.v\nret.v\n", Text("c"), "bool:1"},
        {"pushl.v x\npush.s \"1\"\nset.s.v eq\nconv.b.v\nret.v\n", Real(1), "*"},
        // undefined on a side: equal to undefined only; a number, text or struct is only not equal
        {"pushl.v x\npushl.v x\nset.v.v eq\nconv.b.v\nret.v\n", Value(VALUE_UNDEFINED, 0), "bool:1"},
        {"pushl.v x\npush.v global.rundef\nset.v.v eq\nbf no\n" + yesNo, Real(0), "error:*"},
        {"pushl.v x\npushi.e 0\nconv.i.v\nset.v.v ne\nconv.b.v\nret.v\n", Value(VALUE_UNDEFINED, 0),
         "bool:1"},
        {"pushl.v x\n" + text("u") + "set.v.v eq\nbf no\n" + yesNo, Value(VALUE_UNDEFINED, 0), "number:0"},
        // kinds neither routine takes: a text with a number, a local never stored
        {"pushl.v x\npushi.e 1\nconv.i.v\nset.v.v lt\nbf no\n" + yesNo, Text("s"), "*"},
        {"pushl.v x\npushl.v rnone\nset.v.v eq\nbf no\n" + yesNo, Text("s"), "error:local variable rnone*"},
        // the handler's own: a join of a local, a constant and a temporary
        {"pushl.v x\n" + text("-") + "add.v.v\npushl.v x\nadd.v.v\nret.v\n", Text("ab"), "string:ab-ab"},
        {"pushl.v x\npushl.v rnone2\nadd.v.v\nret.v\n", Text("ab"), "error:local variable rnone2*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// Code whose instructions the register loop would mostly hand to their handlers (int32 negations
// it has no case for) keeps its stack form, with the same outcome; code handing off half of them or
// fewer runs on the form.
TEST_F(FastLoopTest, CodeThatWouldHandMostOfItsInstructionsToHandlersKeepsItsStackForm) {
    struct Case {
        std::string code;
        const char* expected;
        bool onTheForm;
    };
    const std::vector<Case> cases = {
        // five of the nine instructions handed off (the argument's store, the conversions and the
        // return are the loop's own), then four of eight
        {"pushl.v x\nconv.v.i\nneg.i.i\nneg.i.i\nneg.i.i\nneg.i.i\nneg.i.i\nconv.i.v\nret.v\n", "number:-5", false},
        {"pushl.v x\nconv.v.i\nneg.i.i\nneg.i.i\nneg.i.i\nneg.i.i\nconv.i.v\nret.v\n", "number:5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string code = std::string(kTakeX) + c.code;
        Build({{"main", code}});
        const uint64_t before = VMRegisterRuns;
        const std::string outcome = Agreed([&] { return Outcome(Real(5), true); }, code);
        EXPECT_EQ(VMRegisterRuns, before + (c.onTheForm ? 1 : 0));
        ExpectOutcome(outcome, c.expected);
        Script_Free();
    }
}

// A text a local holds, stored inline into a member of self, a global and an element, is counted
// once for each of them: after the run only they hold it, on the register form as on the stack
// code; read back from the member into a temporary and stored again, it moves without a count.
TEST_F(FastLoopTest, TextsStoredInlineFromALocalOnTheRegisterFormAreCountedOnce) {
    Build({{"main", std::string(kTakeX) +
                        "pushl.v x\npush.s \"b\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n"
                        "pushl.v s\npop.v.v self.keep\npushl.v s\npop.v.v global.gkeep\n"
                        "pushi.e 0\nconv.i.v\npushi.e 0\npop.v.v global.garr[]\n"
                        "pushl.v s\npushi.e 0\npop.v.v global.garr[]\n"
                        "push.v self.keep\npop.v.v self.again\npushi.e 0\nconv.i.v\nret.v\n"}});
    const uint64_t before = VMRegisterRuns;
    const std::string outcome = Agreed(
        [&] {
            std::string text = Outcome(Text("a"));
            const RValue* keep = m_self->FindProperty(VariableIdMake("keep"));
            const bool held = keep && RValue_Kind(keep) == VALUE_STRING && keep->pRefString;
            text += " refs:" + (held ? std::to_string(keep->pRefString->RefCount()) : std::string("none"));
            return text;
        },
        "counts");
    EXPECT_EQ(VMRegisterRuns, before + 1);
    // the member, its copy, the global and the element
    EXPECT_EQ(outcome, "number:0 refs:4");
}

// A value copied from one local into another holds a count of its own, and what the other held
// before is let go of, on the register form as on the stack code. refs() reports the count with
// its argument's own reference among it.
TEST_F(FastLoopTest, ALocalCopiedIntoAnotherOnTheRegisterFormCountsItsText) {
    const std::string makeS = "pushl.v x\npush.s \"b\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n";
    const std::string makeT = "pushl.v x\npush.s \"c\"\nconv.s.v\nadd.v.v\npop.v.v local.t\n";
    const RegisterCase cases[] = {
        // into a local holding a number: s and t hold it
        {makeS + "pushi.e 1\npop.v.i local.t\npushl.v s\npop.v.v local.t\npushl.v t\ncall.i refs 1\nret.v\n",
         Text("a"), "number:3"},
        // into a local holding a text that w shares: w alone holds that one after
        {makeS + makeT +
             "pushl.v t\npop.v.v local.w\npushl.v s\npop.v.v local.t\npushl.v w\ncall.i refs 1\nret.v\n",
         Text("a"), "number:2"},
        // ... and the copied text is counted for s and t
        {makeS + makeT +
             "pushl.v t\npop.v.v local.w\npushl.v s\npop.v.v local.t\npushl.v s\ncall.i refs 1\nret.v\n",
         Text("a"), "number:3"},
        // the text itself, read back from the copy
        {makeS + makeT + "pushl.v s\npop.v.v local.t\npushl.v t\nret.v\n", Text("a"), "string:ab"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// An error ending a run on the register form lets go of what its slots hold: a text made in a
// local and kept in a member has the member's reference alone afterwards, as on the stack code.
TEST_F(FastLoopTest, AnErrorOnTheRegisterFormReleasesItsSlots) {
    Build({{"main",
            std::string(kTakeX) +
                "pushl.v x\npush.s \"b\"\nconv.s.v\nadd.v.v\npop.v.v local.s\npushl.v s\npop.v.v self.keep\n"
                "pushl.v s\npushl.v s\npushi.e 1\nsub.i.v\nret.v\n"}});
    const std::string outcome = Agreed(
        [&] {
            std::string text = Outcome(Text("a"));
            const RValue* keep = m_self->FindProperty(VariableIdMake("keep"));
            const bool held = keep && RValue_Kind(keep) == VALUE_STRING && keep->pRefString;
            text += " refs:" + (held ? std::to_string(keep->pRefString->RefCount()) : std::string("none"));
            return text;
        },
        "release");
    ExpectOutcome(outcome, "error:*");
    EXPECT_NE(outcome.find(" refs:1"), std::string::npos) << outcome;
}

// A text copied by dup is a record of its own, as the stack code's dup makes it; the text it
// was copied from is shared with the code's constant.
TEST_F(FastLoopTest, ATextCopiedOnTheRegisterFormIsARecordOfItsOwn) {
    Build({{"main", std::string(kTakeX) +
                        "push.s \"st\"\ndup.s 0\npop.v.s self.a\npop.v.s self.b\npushl.v x\nret.v\n"}});
    const uint64_t before = VMRegisterRuns;
    const std::string outcome = Agreed(
        [&] {
            std::string text = Outcome(Real(1));
            const RValue* a = m_self->FindProperty(VariableIdMake("a"));
            const RValue* b = m_self->FindProperty(VariableIdMake("b"));
            if (!a || !b || RValue_Kind(a) != VALUE_STRING || RValue_Kind(b) != VALUE_STRING)
                return text + " no texts";
            text += a->pRefString == b->pRefString ? " shared" : " apart";
            return text + " refs:" + std::to_string(a->pRefString->RefCount());
        },
        "dup.s");
    EXPECT_EQ(outcome, "number:1 apart refs:1");
    EXPECT_EQ(VMRegisterRuns, before + 1);
}

// A script error raised on the register form and caught by a try block of its caller (stack
// code): the catch resumes where the stack code's would, with the callee's slots let go of.
TEST_F(FastLoopTest, ATryBlockCatchesAnErrorRaisedOnTheRegisterForm) {
    RegisterBuiltin("try_hook", F_TryHook, 2, 0);
    RegisterBuiltin("finish_catch", JS_Builtin_FinishCatch, 0, 0);
    const uint64_t before = VMRegisterRuns;
    const std::string outcome = ScriptsInBothLoops(
        {{"main",
          "b start\n"
          "pop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npush.d 42\nconv.d.v\nret.v\n"
          "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
          "push.s \"t\"\nconv.s.v\ncall.i f 1\npopz.v\npush.d 1\nconv.d.v\nret.v\n"},
         // (a loop that turns once: a callee with no loop keeps its stack code when stack code calls it)
         {"f",
          "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\npushl.v z\n"
          "pushi.e 1\nset.i.v lt\nbt once\n"
          "push.v argument.argument0\npop.v.v local.k\npushl.v k\npushl.v k\nadd.v.v\npop.v.v local.k\n"
          "pushl.v k\npushi.e 1\nsub.i.v\nret.v\n"}},
        {1, 1});
    EXPECT_EQ(outcome, "number:42");
    EXPECT_GT(VMRegisterRuns, before);
    EXPECT_FALSE(VMHasEnclosingTry());
}

// Try blocks of every shape around a callee that throws, fails with a runtime error or returns: run on the
// register form, in the stack loop and by the handlers, with the callee on the form (it loops) and on its
// stack code (it does not), the outcome is the same and the one each shape gives. self.log records the
// finally blocks (F, X), the catches (C) and the ways out (N normal, B break). Handlers lie at bytes 4 and 8
// (each a jump to its code).
TEST_F(FastLoopTest, TryBlocksOfEveryShapeAroundCalleesOnTheFormAndOff) {
    RegisterTryBuiltins();
    const auto hook = [](int catchAt, int finallyAt) {
        return "push.i " + std::to_string(finallyAt) + "\nconv.i.v\npush.i " + std::to_string(catchAt) +
               "\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    };
    const std::string unhook = "call.i try_unhook 0\npopz.v\n";
    const auto log = [](const char* mark) {
        return std::string("push.v self.log\npush.s \"") + mark + "\"\nconv.s.v\nadd.v.v\npop.v.v self.log\n";
    };
    const std::string retLog = "push.v self.log\nret.v\n";
    // main's head: the jumps to its handlers, self.log emptied; `call`: f of the case's argument
    const std::string head = "b start\nb first\nb second\nstart:\npush.s \"\"\nconv.s.v\npop.v.v self.log\n";
    const std::string call = "CALLF\n";
    // f(a): a == 0 throws "zero", a == 1 reads a local never set, else 2a
    const std::string body =
        "push.v argument.argument0\npushi.e 0\nset.i.v eq\nbf one\npush.s \"zero\"\nconv.s.v\ncall.i throw "
        "1\n"
        "popz.v\none:\npush.v argument.argument0\npushi.e 1\nset.i.v eq\nbf other\npushl.v nope\nret.v\n"
        "other:\npush.v argument.argument0\npushi.e 2\nmul.i.v\nret.v\n";
    const std::string looping =
        "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\n"
        "pushl.v z\npushi.e 1\nset.i.v lt\nbt once\n" +
        body;
    struct Shape {
        const char* what;
        std::string main;
        std::string mid;          // a script between main and f, where main calls mid
        const char* expected[3];  // for f(0), f(1), f(5)
    };
    const std::string catchE = "first:\npop.v.v local.e\n" + unhook + "call.i finish_catch 0\npopz.v\n";
    const std::vector<Shape> shapes = {
        {"catch: the value thrown, the error raised (message and call stack), the result",
         head + hook(4, -1) + call + "pop.v.v local.r\n" + unhook + "pushl.v r\nret.v\n" + catchE +
             "pushl.v e\nret.v\nsecond:\nret.v\n",
         "",
         {"string:zero", "struct:*", "number:10"}},
        {"a finally inside a catch: the finally runs before the catch on a throw, inline otherwise",
         head + hook(4, -1) + hook(-1, 8) + call + "popz.v\n" + unhook + log("F") + unhook + log("N") +
             retLog + catchE + log("C") + retLog + "second:\npopz.v\n" + unhook + log("F") +
             "call.i finish_finally 0\npopz.v\n" + retLog,
         "",
         {"string:FC", "string:FC", "string:FN"}},
        {"break out of a try in a loop: the finally on the break and on the throw",
         head + hook(4, -1) + "pushi.e 0\npop.v.i local.i\nloop:\n" + hook(-1, 8) +
             "pushl.v i\npushi.e 1\nset.i.v eq\nbf stay\n" + unhook + log("B") + "b out\nstay:\n" + call +
             "popz.v\n" + unhook + log("F") +
             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\nout:\n" + unhook + retLog + catchE +
             log("C") + retLog + "second:\npopz.v\n" + unhook + log("X") +
             "call.i finish_finally 0\npopz.v\n" + retLog,
         "",
         {"string:XC", "string:XC", "string:FB"}},
        {"return from inside a try with a finally, no catch: the exception goes on outward",
         head + hook(-1, 8) + call + "pop.v.v local.r\n" + unhook + log("R") +
             "pushl.v r\nret.v\nfirst:\nret.v\n" + "second:\npopz.v\n" + unhook + log("X") +
             "call.i finish_finally 0\npopz.v\n" + retLog,
         "",
         {"error:Unable to find a handler for exception zero*",
          "error:Unable to find a handler for exception {*", "number:10"}},
        {"a catch in the caller rethrows to main's catch the value it caught",
         head + hook(4, -1) + "call.i mid 0\npop.v.v local.r\n" + unhook + "pushl.v r\nret.v\n" + catchE +
             "pushl.v e\nret.v\nsecond:\nret.v\n",
         "b start\npop.v.v local.e\n" + unhook +
             "call.i finish_catch 0\npopz.v\npushl.v e\ncall.i throw 1\n"
             "popz.v\nstart:\n" +
             hook(4, -1) + call + "pop.v.v local.r\n" + unhook + "pushl.v r\nret.v\n",
         {"string:zero", "struct:*", "number:10"}},
        {"a throw by the try's own code after the call",
         head + hook(4, -1) + call + "popz.v\npush.s \"own\"\nconv.s.v\ncall.i throw 1\npopz.v\nret.v\n" +
             catchE + "pushl.v e\nret.v\nsecond:\nret.v\n",
         "",
         {"string:zero", "struct:*", "string:own"}},
    };
    const double arguments[] = {0, 1, 5};
    for (const Shape& s : shapes) {
        for (bool onTheForm : {true, false}) {
            for (size_t a = 0; a < 3; ++a) {
                SCOPED_TRACE(std::string(s.what) + (onTheForm ? ", f on the form" : ", f off it") + ", f(" +
                             std::to_string(int(arguments[a])) + ")");
                std::vector<std::pair<std::string, std::string>> scripts = {{"main", s.main}};
                if (!s.mid.empty()) scripts.push_back({"mid", s.mid});
                scripts.push_back({"f", onTheForm ? looping : body});
                for (auto& script : scripts)
                    for (size_t at; (at = script.second.find("CALLF")) != std::string::npos;)
                        script.second.replace(
                            at, 5, "push.i " + std::to_string(int(arguments[a])) + "\nconv.i.v\ncall.i f 1");
                const uint64_t before = VMRegisterRuns + VMRegisterCalls;
                // (main, and mid where there is one, on the form whole)
                std::vector<std::string> taken = {"main"};
                if (!s.mid.empty()) taken.push_back("mid");
                const std::string outcome =
                    ScriptsInBothLoops(scripts, std::vector<uint16_t>(scripts.size(), 1), {}, taken);
                ExpectOutcome(outcome, s.expected[a]);
                if (onTheForm) {
                    EXPECT_GT(VMRegisterRuns + VMRegisterCalls, before);
                }
                EXPECT_FALSE(VMHasEnclosingTry());
            }
        }
    }
}

// Script calls between code on the register form: the callee's frame is made as the stack machine
// makes it and the callee runs on its own form, its value back in the caller's slot. Results,
// errors with their call stacks, the values let go of and the depth error are the stack code's;
// each program that calls is taken by the register form's own call (the call count moves) or,
// where the callee has no form, stays on the stack code.
TEST_F(FastLoopTest, ScriptCallsBetweenRegisterFramesGiveWhatTheStackCodeGives) {
    RegisterTryBuiltins();
    const std::string arg0 = "push.v argument.argument0\n";
    // fib(n): n < 2 ? n : fib(n - 1) + fib(n - 2)
    const std::string fib = arg0 + "pushi.e 2\nset.i.v lt\nbf rec\n" + arg0 + "ret.v\nrec:\n" + arg0 +
                            "pushi.e 1\nsub.i.v\ncall.i fib 1\n" + arg0 +
                            "pushi.e 2\nsub.i.v\ncall.i fib 1\nadd.v.v\nret.v\n";
    // second(a, b) declared with two: b through a local (a first read of an argument would return at once)
    const std::string second = "push.v argument.argument1\npop.v.v local.t\npushl.v t\nret.v\n";
    // third(a, b) declared with two, reading a third argument
    const std::string third = "push.v argument.argument2\npop.v.v local.t\npushl.v t\nret.v\n";
    // main's catch at byte 4 keeps what was thrown in self.caught and gives refs(self.keep)
    const std::string tryMain =
        "b start\npop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npush.v self.keep\ncall.i refs "
        "1\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";

    // keeper(a): k = a + "u" kept in self.keep and in its slot while thrower(k) runs, a typed text
    // below the call (where the stack code's layout has it, the run's window lies); first a loop
    // that turns once, as stack code calls it (a callee with no loop keeps its stack code there)
    const std::string keeper =
        "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\npushl.v z\n"
        "pushi.e 1\nset.i.v lt\nbt once\n" +
        arg0 +
        "push.s \"u\"\nconv.s.v\nadd.v.v\npop.v.v local.k\npushl.v k\npop.v.v self.keep\n"
        "push.s \"x\"\npushl.v k\ncall.i thrower 1\npushl.v k\nadd.v.v\npop.v.v local.r\nconv.s.v\npushl.v r\n"
        "add.v.v\nret.v\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        const char* expected;
        bool enters;  // the register form's own call is taken
    };
    const std::vector<Case> cases = {
        // plain: f(a, b) = a * 10 + b, twice, its arguments in order
        {{{"main", "push.i 4\nconv.i.v\n" + arg0 + "call.i f 2\n" + arg0 +
                       "pushi.e 1\nconv.i.v\ncall.i f 2\nadd.v.v\nret.v\n"},
          {"f", arg0 + "pushi.e 10\nmul.i.v\npush.v argument.argument1\nadd.v.v\nret.v\n"}},
         {1, 2},
         "number:47",
         true},
        // a local stored on every way in, pushed after a jump target and still below an add: the
        // form drops its set check, and the return from the call after it must still resume there
        {{{"main", arg0 +
                       "pop.v.v local.a\nb next\nnext:\npushl.v a\n" + arg0 +
                       "pushi.e 1\nadd.i.v\ncall.i f 2\npushi.e 1\nconv.i.v\nadd.v.v\nret.v\n"},
          {"f", arg0 + "pushi.e 10\nmul.i.v\npush.v argument.argument1\nadd.v.v\nret.v\n"}},
         {1, 2},
         "number:44",
         true},
        // caller and callee each reading their own constants, before and after the call: known reals
        // (a - 3, g(...) * 1000, a + 7) and one read from the window (the double 0.5 made a value)
        {{{"main", arg0 + "pushi.e 3\nsub.i.v\ncall.i g 1\npushi.e 1000\nmul.i.v\nret.v\n"},
          {"g", arg0 + "pushi.e 7\nadd.i.v\npush.d 0.5\nconv.d.v\nadd.v.v\nret.v\n"}},
         {1, 1},
         "number:7500",
         true},
        // recursive
        {{{"main", arg0 + "pushi.e 5\nmul.i.v\ncall.i fib 1\nret.v\n"}, {"fib", fib}},
         {1, 1},
         "number:610",
         true},
        // more arguments than declared, and fewer (the missing ones undefined)
        {{{"main", "push.i 6\nconv.i.v\npush.i 5\nconv.i.v\n" + arg0 + "call.i second 3\nret.v\n"},
          {"second", second}},
         {1, 2},
         "number:5",
         true},
        {{{"main", arg0 + "call.i second 1\nret.v\n"}, {"second", second}},
         {1, 2},
         "undefined:undefined",
         true},
        {{{"main", "push.i 6\nconv.i.v\npush.i 5\nconv.i.v\n" + arg0 + "call.i third 3\nret.v\n"},
          {"third", third}},
         {1, 2},
         "number:6",
         true},
        // ... and a callee reading one its frame lacks: the call goes the general way
        {{{"main", arg0 + "call.i third 1\nret.v\n"}, {"third", third}}, {1, 2}, "*", false},
        // exit gives undefined, the end of the code the real 0
        {{{"main", arg0 + "call.i quits 1\npopz.v\n" + arg0 + "call.i ends 1\nret.v\n"},
          {"quits", arg0 + "pop.v.v self.m\nexit.i\n"},
          {"ends", arg0 + "pop.v.v self.m\n"}},
         {1, 1, 1},
         "number:0",
         true},
        // the call stack two calls deep, and an error there: its message and call stack
        {{{"main", arg0 + "call.i a 1\nret.v\n"},
          {"a", arg0 + "pushi.e 1\nadd.i.v\ncall.i b 1\nret.v\n"},
          {"b", arg0 + "pop.v.v local.t\ncall.i debug_get_callstack 0\nret.v\n"}},
         {1, 1, 1},
         "b,a,main,0",
         true},
        {{{"main", arg0 + "call.i a 1\nret.v\n"},
          {"a", arg0 + "pushi.e 1\nadd.i.v\ncall.i b 1\nret.v\n"},
          {"b", "pushl.v nope\n" + arg0 + "add.v.v\nret.v\n"}},
         {1, 1, 1},
         "error:local variable nope(100000) not set before reading it.| [ \"b (line 0)\",\"a\",\"main\" ]",
         true},
        // an exception thrown two calls deep, caught by a try block of the caller (stack code):
        // the text kept in the first callee's slot let go of once (self.keep's reference and the
        // argument's to refs alone)
        {{{"main", tryMain + "push.s \"t\"\nconv.s.v\ncall.i keeper 1\npopz.v\npush.d 1\nconv.d.v\nret.v\n"},
          {"keeper", keeper},
          {"thrower", "pushi.e 7\nconv.i.v\ncall.i throw 1\npopz.v\n" + arg0 + "ret.v\n"}},
         {1, 1, 1},
         "number:2",
         true},
        // ... and a runtime error the same way
        {{{"main", tryMain + "push.s \"t\"\nconv.s.v\ncall.i keeper 1\npopz.v\npush.d 1\nconv.d.v\nret.v\n"},
          {"keeper", keeper},
          {"thrower", "pushl.v nope\n" + arg0 + "add.v.v\nret.v\n"}},
         {1, 1, 1},
         "number:2",
         true},
        // a callee with no register form (it returns with a value left below): its caller keeps the
        // stack code
        {{{"main", arg0 + "pushi.e 2\nmul.i.v\ncall.i plain 1\nret.v\n"}, {"plain", arg0 + arg0 + "ret.v\n"}},
         {1, 1},
         "number:6",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts[0].second + c.scripts.back().second);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops(c.scripts, c.arguments), c.expected);
        EXPECT_EQ(VMRegisterCalls > before, c.enters);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

// Where code on the register form is entered from outside it. Code that loops enters wherever it
// starts; code with no loop (each instruction run at most once) enters when a run of its own
// starts it (a builtin's call, a test's run) or a register frame calls it, but a script call of
// the stack code runs its stack code, whose inline call costs less than the form's set-up.
TEST_F(FastLoopTest, CodeWithNoLoopIsEnteredFromARunOfItsOwnOrARegisterFrameOnly) {
    RegisterBuiltin("try_hook", F_TryHook, 2, 0);
    RegisterBuiltin("finish_catch", JS_Builtin_FinishCatch, 0, 0);
    const std::string arg0 = "push.v argument.argument0\n";
    // A value left below the return keeps main on the stack code.
    const std::string stackMain = "push.d -1\nconv.d.v\n" + arg0 + "call.i f 1\nret.v\n";
    const std::string straight = arg0 + "pushi.e 5\nmul.i.v\nret.v\n";
    // 5 * a, one step of a loop at a time
    const std::string looping = "pushi.e 0\npop.v.i local.r\npushi.e 0\npop.v.i local.k\ntop:\npushl.v r\n" +
                                arg0 +
                                "add.v.v\npop.v.v local.r\npushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\n"
                                "pushl.v k\npushi.e 5\nset.i.v lt\nbt top\npushl.v r\nret.v\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        uint64_t runs;  // runs taken on the form
        bool calls;     // the register form's own call taken
    };
    const std::vector<Case> cases = {
        {"stack code calls code with no loop", {{"main", stackMain}, {"f", straight}}, 0, false},
        {"stack code calls code that loops", {{"main", stackMain}, {"f", looping}}, 1, false},
        {"a run of its own of code with no loop", {{"main", straight}}, 1, false},
        {"the register form calls code with no loop",
         {{"main", arg0 + "call.i f 1\nret.v\n"}, {"f", straight}},
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t runs = VMRegisterRuns, calls = VMRegisterCalls;
        std::vector<uint16_t> arguments(c.scripts.size(), 1);
        ExpectOutcome(ScriptsInBothLoops(c.scripts, arguments), "number:15");
        EXPECT_EQ(VMRegisterRuns - runs, c.runs);
        EXPECT_EQ(VMRegisterCalls > calls, c.calls);
    }
}

// A builtin's repeated calls of one script (call2x: three through one JSRepeatedCalls, as a sort's
// comparisons) run the code on its form, with a loop or none (the held call's start of the form
// costs no more than the stack code's run of a one-step comparator).
TEST_F(FastLoopTest, RepeatedCallsRunCodeWithOrWithoutALoopOnTheForm) {
    const std::string main =
        "pushi.e 0\npop.v.i global.calls\npush.v argument.argument0\npushi.e 5\nconv.i.v\n"
        "push.i 100001\nconv.i.v\ncall.i call2x 3\nret.v\n";
    // argument0 - argument1, one step of a loop at a time; `check` before each step
    const auto looping = [](const std::string& check) {
        return "push.v argument.argument0\npop.v.v local.r\npushi.e 0\npop.v.i local.k\ntop:\n" + check +
               "pushl.v r\npushi.e 1\nsub.i.v\npop.v.v local.r\npushl.v k\npushi.e 1\nadd.i.v\npop.v.v "
               "local.k\n"
               "pushl.v k\npush.v argument.argument1\nset.v.v lt\nbt top\npushl.v r\nret.v\n";
    };
    struct Case {
        const char* what;
        std::string cmp;
        const char* expected;
        uint64_t runs;  // runs taken on the form, main's own included
    };
    const Case cases[] = {
        {"no loop", "push.v argument.argument0\npush.v argument.argument1\nsub.v.v\nret.v\n", "string:2|5|3",
         4},
        {"a loop", looping(""), "string:2|5|3", 4},
        {"a loop raising in its first call", looping("pushl.v r\npushl.v unset\nadd.v.v\npopz.v\n"),
         "error:local variable unset(100002) not set before reading it.| [ \"cmp (line 0)\",\"main (line "
         "0)\" ]",
         2},
        // the first call returns on the form, the second raises in the run the first set up
        {"a loop raising in its second call",
         "push.v global.calls\npushi.e 1\nadd.i.v\npop.v.v global.calls\n" +
             looping("push.v global.calls\npushi.e 2\nset.i.v eq\nbf ok\npushl.v r\npushl.v unset\nadd.v.v\n"
                     "popz.v\nok:\n"),
         "error:local variable unset*", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t runs = VMRegisterRuns;
        ExpectOutcome(ScriptsInBothLoops({{"main", main}, {"cmp", c.cmp}}, {1, 2}), c.expected);
        EXPECT_EQ(VMRegisterRuns - runs, c.runs);
        EXPECT_EQ(VMCurrentContext, nullptr);
    }
}

namespace {
// Installs a profiler, as a debugger's request handled by a builtin would.
void F_ProfileOn(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_VMDebuggerHooks.profilerPush = CountProfiledCall;
    g_VMDebuggerHooks.profilerPop = CountProfiledReturn;
    VM_DebuggerHooksChanged();
    RValue_SetReal(&result, 0);
}
}  // namespace

// `s = s + x` on the register form hands the local's text to the join rather than a copy of it
// (the result replaces it), so a text only the local holds can grow in place: a copy made every
// append copy the whole text, and building a text of n pieces took time in n squared (bench_vm's
// `string`). What the local shares is not changed, and `s = s + s` reads the local twice.
TEST_F(FastLoopTest, ATextBuiltInALocalOnTheRegisterFormIsTheStackCodesText) {
    const std::string append = "pushl.v s\npush.s \"%s\"\nadd.s.v\npop.v.v local.s\n";
    const auto join = [&](const char* piece) {
        std::string code = append;
        code.replace(code.find("%s"), 2, piece);
        return code;
    };
    const std::string code = std::string(kTakeX) + "pushl.v x\npush.s \"b\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n" +
                             join("c") + "pushl.v s\npop.v.v self.first\n" + join("d") +
                             "pushl.v s\npushl.v s\nadd.v.v\npop.v.v local.s\npushl.v s\nret.v\n";
    ExpectOnTheRegisterForm(code, Text("a"), "string:abcdabcd", [] {});
    const RValue* first = m_self->FindProperty(VariableIdMake("first"));
    ASSERT_TRUE(first && RValue_Kind(first) == VALUE_STRING);
    EXPECT_STREQ(first->pRefString->Text(), "abc");
}

// A hook set while a run goes on the register form (here by a builtin it called) sends the run's
// later script calls the stack code's way, where the profiler sees them.
TEST_F(FastLoopTest, AHookSetDuringARegisterRunSendsItsLaterCallsTheStackWay) {
    RegisterBuiltin("profile_on", F_ProfileOn, 0, 0);
    const bool registerForm = VMRegisterFormEnabled;
    VMRegisterFormEnabled = true;
    Build({{"main", "push.v argument.argument0\ncall.i f 1\npopz.v\ncall.i profile_on 0\npopz.v\n"
                    "push.v argument.argument0\ncall.i f 1\nret.v\n"},
           {"f", "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n"}});
    PrepareAll();
    s_profiledCalls = 0;
    const uint64_t runs = VMRegisterRuns, calls = VMRegisterCalls;
    EXPECT_EQ(Outcome(Real(3)), "number:4");
    g_VMDebuggerHooks.profilerPush = nullptr;
    g_VMDebuggerHooks.profilerPop = nullptr;
    VM_DebuggerHooksChanged();
    VMRegisterFormEnabled = registerForm;
    EXPECT_EQ(VMRegisterRuns, runs + 1);
    EXPECT_EQ(VMRegisterCalls, calls + 1);  // the first call only
    EXPECT_GE(s_profiledCalls, 1);          // the second
    Script_Free();
}

namespace {
// message_of(e): the message of an error's struct, else the value's own text.
void F_MessageOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0 && RValue_Kind(&args[0]) == VALUE_OBJECT) {
        RValue_SetString(&result, MemberText(args[0], "message").c_str());
        return;
    }
    ValueText t;
    if (argc > 0) ValueToString(t, &args[0]);
    RValue_SetString(&result, argc > 0 ? t.CStr() : "");
}
}  // namespace

// More try shapes, run on the register form, in the stack loop and by the handlers: an error raised
// by a builtin (in the try's own code and in a callee on the form), tries nested in one frame (a
// catch rethrowing to the outer one, a finally passing the exception on to it, the outer try's own
// throw after an inner catch), the depth error inside a try (of the caller, and of every level of a
// recursion), and the call stack a catch sees. self.log records the catches (I inner, O outer, C)
// and finally blocks (F), then the message caught. Handlers lie at bytes 4, 8 and 12.
TEST_F(FastLoopTest, TryBlocksAroundBuiltinErrorsNestingAndTheDepthError) {
    RegisterTryBuiltins();
    RegisterBuiltin("fail", F_Fail, -1, 0);
    RegisterBuiltin("message_of", F_MessageOf, 1, 0);
    const auto hook = [](int catchAt, int finallyAt) {
        return "push.i " + std::to_string(finallyAt) + "\nconv.i.v\npush.i " + std::to_string(catchAt) +
               "\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    };
    const std::string unhook = "call.i try_unhook 0\npopz.v\n";
    const auto log = [](const char* mark) {
        return std::string("push.v self.log\npush.s \"") + mark + "\"\nconv.s.v\nadd.v.v\npop.v.v self.log\n";
    };
    const std::string retLog = "push.v self.log\nret.v\n";
    const std::string head =
        "b start\nb first\nb second\nb third\nstart:\npush.s \"\"\nconv.s.v\npop.v.v self.log\n";
    // The catch at `label`: e taken, the try closed, `mark` and e's message logged.
    const auto catchAt = [&](const char* label, const char* mark) {
        return std::string(label) + ":\npop.v.v local.e\n" + unhook + "call.i finish_catch 0\npopz.v\n" +
               log(mark) + "push.v self.log\npushl.v e\ncall.i message_of 1\nadd.v.v\npop.v.v self.log\n";
    };
    const std::string rethrow = "pushl.v e\ncall.i throw 1\npopz.v\n";
    const std::string once =
        "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\n"
        "pushl.v z\npushi.e 1\nset.i.v lt\nbt once\n";
    const std::string arg0 = "push.v argument.argument0\n";
    // deep(a) = a + deep(a); deepTry(a) the same inside a try whose catch gives 1 (the result, the
    // depth reached, must be the same in every way)
    const std::string deep = arg0 + arg0 + "call.i deep 1\nadd.v.v\nret.v\n";
    const std::string deepTry = "b start\nb first\nstart:\n" + hook(4, -1) + arg0 + arg0 +
                                "call.i deepTry 1\nadd.v.v\npop.v.v local.r\n" + unhook +
                                "pushl.v r\nret.v\nfirst:\npop.v.v local.e\n" + unhook +
                                "call.i finish_catch 0\npopz.v\npushi.e 1\nconv.i.v\nret.v\n";
    struct Shape {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        const char* expected;
    };
    const std::string tail = "second:\nthird:\nret.v\n";
    const std::vector<Shape> shapes = {
        {"a builtin's error in the try's own code",
         {{"main", head + hook(4, -1) + "call.i fail 0\npopz.v\n" + log("N") + unhook + retLog +
                       catchAt("first", "C") + retLog + tail}},
         "string:Cfail with 0"},
        {"a builtin's error in a callee on the form",
         {{"main", head + hook(4, -1) + arg0 + "call.i g 1\npopz.v\n" + log("N") + unhook + retLog +
                       catchAt("first", "C") + retLog + tail},
          {"g", once + arg0 + "call.i fail 1\nret.v\n"}},
         "string:Cfail with 1"},
        {"nested: the inner catch rethrows to the outer one",
         {{"main", head + hook(4, -1) + hook(12, -1) + "push.s \"x\"\nconv.s.v\ncall.i throw 1\npopz.v\n" +
                       unhook + unhook + retLog + catchAt("first", "O") + retLog + catchAt("third", "I") +
                       rethrow + "second:\nret.v\n"}},
         "string:IxOx"},
        {"nested: the inner catch handles it, the outer try's own code throws after",
         {{"main", head + hook(4, -1) + hook(12, -1) + arg0 + "call.i g 1\npopz.v\n" + unhook +
                       "after:\npush.s \"y\"\nconv.s.v\ncall.i throw 1\npopz.v\n" + unhook + retLog +
                       catchAt("first", "O") + retLog + catchAt("third", "I") + "b after\nsecond:\nret.v\n"},
          {"g", once + "push.s \"x\"\nconv.s.v\ncall.i throw 1\nret.v\n"}},
         "string:IxOy"},
        {"nested: an inner finally passes the exception on to the outer catch",
         {{"main", head + hook(4, -1) + hook(-1, 8) + arg0 + "call.i g 1\npopz.v\n" + unhook + log("N") +
                       unhook + retLog + catchAt("first", "O") + retLog + "second:\npopz.v\n" + unhook +
                       log("F") + "call.i finish_finally 0\npopz.v\n" + retLog + "third:\nret.v\n"},
          {"g", once + "push.s \"x\"\nconv.s.v\ncall.i throw 1\nret.v\n"}},
         "string:FOx"},
        {"the depth error of a recursion inside the caller's try",
         {{"main", head + hook(4, -1) + arg0 + "call.i deep 1\npopz.v\n" + unhook + retLog +
                       catchAt("first", "C") + retLog + tail},
          {"deep", deep}},
         "string:CStack overflow*"},
        {"the depth error inside a try of every level of the recursion",
         {{"main", arg0 + "call.i deepTry 1\nret.v\n"}, {"deepTry", deepTry}},
         "number:*"},
        {"the call stack seen from a catch of a callee's error",
         {{"main", arg0 + "call.i mid 1\nret.v\n"},
          {"mid", "b start\nb first\nstart:\n" + hook(4, -1) + arg0 + "call.i g 1\npopz.v\n" + unhook +
                      "pushi.e 0\nconv.i.v\nret.v\nfirst:\npopz.v\n" + unhook +
                      "call.i finish_catch 0\npopz.v\ncall.i debug_get_callstack 0\nret.v\n"},
          {"g", once + "call.i fail 0\nret.v\n"}},
         "mid,main,0"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        // (every script that opens a try block on the form whole)
        std::vector<std::string> onTheForm;
        for (const auto& script : s.scripts)
            if (script.second.find("try_hook") != std::string::npos) onTheForm.push_back(script.first);
        const std::string outcome =
            ScriptsInBothLoops(s.scripts, std::vector<uint16_t>(s.scripts.size(), 1), {}, onTheForm);
        ExpectOutcome(outcome, s.expected);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

// What a catch on the register form finds where the try's code raised: a local whose kind changed
// inside the try (a real at the hook, a text at the throw) is read as the text it holds, not as the
// real the hook saw; a text the code had pushed when the callee threw (`"b" + (self.keep + f(a))`)
// is let go of at the landing, as the stack code's unwinding lets go of it (refs of self.keep's own
// text counts the same in every way). Both from a catch of main on the form, f on the form and off it.
TEST_F(FastLoopTest, ACatchOnTheRegisterFormFindsWhatTheTryLeft) {
    RegisterTryBuiltins();
    const std::string hook = "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    const std::string unhook = "call.i try_unhook 0\npopz.v\n";
    const std::string caught = "first:\npop.v.v local.e\n" + unhook + "call.i finish_catch 0\npopz.v\n";
    const std::string head = "b start\nb first\nstart:\n";
    const std::string thrower =
        "push.s \"zero\"\nconv.s.v\ncall.i throw 1\npopz.v\npushi.e 0\nconv.i.v\nret.v\n";
    const std::string once =
        "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\n"
        "pushl.v z\npushi.e 1\nset.i.v lt\nbt once\n";
    struct Case {
        const char* what;
        std::string main;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"x a real at the hook, a text when the throw comes: x + x joins",
         head + "pushi.e 2\nconv.i.v\npop.v.v local.x\n" + hook +
             "push.s \"t\"\nconv.s.v\npop.v.v local.x\npush.v argument.argument0\ncall.i throw 1\npopz.v\n" +
             caught + "pushl.v x\npushl.v x\nadd.v.v\nret.v\n",
         "string:tt"},
        {"a text pushed below the call that threw",
         head + "push.s \"a\"\nconv.s.v\npush.s \"c\"\nconv.s.v\nadd.v.v\npop.v.v self.keep\n" + hook +
             "push.s \"b\"\nconv.s.v\npush.v self.keep\npush.v argument.argument0\ncall.i f 1\nadd.v.v\n"
             "add.v.v\npop.v.v local.r\n" +
             unhook + "pushl.v r\nret.v\n" + caught + "push.v self.keep\ncall.i refs 1\nret.v\n",
         "number:2"},
    };
    for (const Case& c : cases) {
        for (const std::string& f : {thrower, once + thrower}) {
            SCOPED_TRACE(std::string(c.what) + (f == thrower ? ", f off the form" : ", f on the form"));
            ExpectOutcome(ScriptsInBothLoops({{"main", c.main}, {"f", f}}, {1, 1}, {}, {"main"}), c.expected);
            EXPECT_FALSE(VMHasEnclosingTry());
        }
    }
}

// A script on the register form that returns from inside a try block (no unhook before its return),
// called as a frame of main's run: its record goes with its frame, as the stack machine's return
// frees it (a run takes no block of the allocator, in every way), and main's own throw after the
// calls is no longer caught by it.
TEST_F(FastLoopTest, AReturnInsideATryOnTheRegisterFormClosesItsBlock) {
    RegisterTryBuiltins();
    const std::string hook = "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    const std::string caught = "first:\npopz.v\npushi.e -1\nconv.i.v\nret.v\n";
    // g(a) leaves from inside a try whose catch gives -1: by a return of a, an exit or the end of
    // its code (the catch code laid before the try's, the try's falling off the end).
    struct Way {
        const char* name;
        std::string g;
        const char* use;  // what main does with g's result
        const char* sum;  // main's outcome, and what its throw names
    };
    const Way ways[] = {
        {"ret", "b start\nb first\nstart:\n" + hook + "push.v argument.argument0\nret.v\n" + caught,
         "add.v.v\n", "number:6"},
        {"exit", "b start\nb first\nstart:\n" + hook + "exit.i\n" + caught, "popz.v\n", "number:0"},
        {"end", "b start\nb first\n" + caught + "start:\n" + hook + "push.v argument.argument0\npopz.v\n",
         "add.v.v\n", "number:0"},
    };
    const bool registerForm = VMRegisterFormEnabled;
    const bool automatic = GCIsAutomatic();
    GCSetAutomatic(false);
    for (const Way& w : ways) {
        // main: s = 0, then g(1), g(2) and g(3) each used, then a throw of s when the argument is 2
        std::string main = "pushi.e 0\nconv.i.v\n";
        for (const char* k : {"1", "2", "3"})
            main += std::string("push.i ") + k + "\nconv.i.v\ncall.i g 1\n" + w.use;
        main +=
            "pop.v.v local.s\npush.v argument.argument0\npushi.e 2\nset.i.v eq\nbf done\n"
            "pushl.v s\ncall.i throw 1\ndone:\npushl.v s\nret.v\n";
        for (int way : {0, 1, 2}) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(way));
            VMRegisterFormEnabled = way == 0;
            Build({{"main", main}, {"g", w.g}}, {1, 1});
            PrepareAll();
            UseLoop(way == 2);
            const uint64_t calls = VMRegisterCalls;
            EXPECT_EQ(Outcome(Real(1)), w.sum);  // (the first runs make what the allocator keeps)
            if (way == 0) {
                EXPECT_GE(VMRegisterCalls, calls + 3);
            }
            Outcome(Real(1));
            const int64_t free = MemBucketTotal();
            const uint32_t blocks = MemLiveLargeBlocks();
            Outcome(Real(1));
            EXPECT_EQ(free - MemBucketTotal(), 0);
            EXPECT_EQ(int64_t(MemLiveLargeBlocks()) - blocks, 0);
            EXPECT_FALSE(VMHasEnclosingTry());
            ExpectOutcome(Outcome(Real(2)),
                          "error:Unable to find a handler for exception " + std::string(w.sum + 7) + "*");
            UseLoop(false);
            Script_Free();
        }
    }
    GCSetAutomatic(automatic);
    VMRegisterFormEnabled = registerForm;
}

// A method bound to o called on a text (`p.s.f(3) + p.s.f(3)`, p the argument): the bound self is
// the call's, and the text below the function is let go of at the entry, on every way alike.
TEST_F(FastLoopTest, ABoundMethodCalledOnATextLetsGoOfTheText) {
    RegisterStructBuiltins();
    // (called twice: the first call follows the builtins' and the member reads' hand-offs)
    const std::string call =
        "pushi.e 3\nconv.i.v\npush.v argument.argument0\npush.v stacktop.s\n"
        "pushl.v o\npush.v stacktop.f\ncallv.v 1\n";
    const std::string main = std::string(kMakeBoundO) + call + call + "add.v.v\nret.v\n";
    const std::string f = "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n";
    const bool registerForm = VMRegisterFormEnabled;
    for (int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        VMRegisterFormEnabled = way == 0;
        Build({{"main", main}, {"f", f}}, {1, 1});
        PrepareAll();
        UseLoop(way == 2);
        KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(point);
        RValue_SetString(point->GetPropertyRef(VariableIdMake("s")), "ab");
        const RefString* text = point->GetPropertyRef(VariableIdMake("s"))->pRefString;
        const int32_t count = text->m_refCount.load();
        const uint64_t calls = VMRegisterCalls;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Outcome(StructArgument(point)), "number:8");
        if (way == 0) {
            EXPECT_GE(VMRegisterCalls, calls + 6);
        }
        EXPECT_EQ(text->m_refCount.load(), count);
        UseLoop(false);
        Script_Free();
    }
    VMRegisterFormEnabled = registerForm;
}

// A profiler turned on inside a try of a run on the register form counts the same calls, script
// calls and method calls, through a throw and its catch, as it does on the stack code.
TEST_F(FastLoopTest, AProfilerTurnedOnInsideATryCountsWhatTheStackCodeCounts) {
    RegisterTryBuiltins();
    RegisterStructBuiltins();
    RegisterBuiltin("profile_on", F_ProfileOn, 0, 0);
    const std::string arg0 = "push.v argument.argument0\n";
    // f(a) called as a script, or as o.f(a) with f bound to o
    struct Way {
        const char* name;
        std::string setup;
        std::string call;
    };
    const Way ways[] = {
        {"script", "", "call.i f 1\n"},
        {"method", kMakeBoundO, "pushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 1\n"},
    };
    for (const Way& w : ways) {
        // main: f(a) once, the profiler on, then in a try f(a) and a throw; the catch calls f(a) again
        const std::string main =
            "b start\nb first\nstart:\n" + w.setup + arg0 + w.call +
            "popz.v\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\n"
            "call.i try_hook 2\npopz.v\ncall.i profile_on 0\npopz.v\n" +
            arg0 + w.call +
            "popz.v\npush.s \"x\"\nconv.s.v\ncall.i throw 1\npopz.v\nret.v\n"
            "first:\npop.v.v local.e\ncall.i try_unhook 0\npopz.v\ncall.i finish_catch 0\npopz.v\n" +
            arg0 + w.call + "ret.v\n";
        const std::string f = arg0 + "pushi.e 1\nadd.i.v\nret.v\n";
        const bool registerForm = VMRegisterFormEnabled;
        int32_t counts[3] = {};
        for (int way : {0, 1, 2}) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(way));
            VMRegisterFormEnabled = way == 0;
            Build({{"main", main}, {"f", f}});
            PrepareAll();
            UseLoop(way == 2);
            if (way == 0) {
                EXPECT_TRUE(VMRegister_Runs(Script_Get(Script_Find("main"))->m_code));
            }
            s_profiledCalls = 0;
            EXPECT_EQ(Outcome(Real(3)), "number:4");
            counts[way] = s_profiledCalls;
            g_VMDebuggerHooks.profilerPush = nullptr;
            g_VMDebuggerHooks.profilerPop = nullptr;
            VM_DebuggerHooksChanged();
            EXPECT_FALSE(VMHasEnclosingTry());
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_GE(counts[0], 2);
        EXPECT_EQ(counts[0], counts[2]) << "on the register form";
        EXPECT_EQ(counts[1], counts[2]);
    }
}

// Calls on the register form that return give back the stack the stack code's depth check counts
// for them: thousands of calls in one run stay within a limit a few levels deep would reach.
TEST_F(FastLoopTest, RegisterCallsThatReturnGiveBackTheDepthTheyTook) {
    StackLimitScope limit(128 * 1024);
    // main: s = 0; for (i = 0; i < 3000; ++i) s += f(i); return s, with f(a) = a + 1
    const std::string main =
        "pushi.e 0\nconv.i.v\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\n"
        "pushi.e 3000\nset.i.v lt\nbf done\npushl.v s\npushl.v i\ncall.i f 1\nadd.v.v\npop.v.v local.s\n"
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n";
    const std::string f = "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n";
    const uint64_t before = VMRegisterCalls;
    ExpectOutcome(ScriptsInBothLoops({{"main", main}, {"f", f}}, {1, 1}), "number:4501500");
    EXPECT_GE(VMRegisterCalls, before + 3000);
}

namespace {
// frames(): the running context's frames as the debugger's stack reads them, innermost first: for
// each its caller's code, the position it resumes at, its argument count and first argument,
// whether the caller's self is the running one and whether it names the caller's buffer; its
// caller frame found by its distance, as the debugger finds it.
void F_Frames(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const VMContext* c = VMCurrentContext;
    std::string text;
    for (const VMFrame* f = c->frame; f && f->marker == kVMFrameMarker && f->callerBuffer;) {
        const RValue* args = VMFrameArgs(f);
        text += std::string(f->callerCode && f->callerCode->m_name ? f->callerCode->m_name : "?") + "@" +
                std::to_string(f->returnPosition) + "/" + std::to_string(f->argCount) + ":" +
                (f->argCount > 0 && RValue_Kind(args) == VALUE_REAL ? std::to_string(int(args->val)) : "-") +
                (f->callerSelf == c->self ? "" : "!self") +
                (f->callerBuffer == (f->callerCode ? f->callerCode->m_buffer : nullptr) ? "" : "!buffer") +
                (f->tryRecord ? "!try" : "") + " ";
        if (f->callerFramePosition == -1) break;
        f = VMContext_FrameAt(c, f->callerFramePosition);
    }
    RValue_SetString(&result, text.c_str());
}
}  // namespace

// A call between register frames writes its frame only in part; whatever can read the frames from
// outside the loop must find each of them whole. main calls a, a calls b, b calls c, each entered
// on the form; c reaches one way out of the loop, and what is read there (an error's call stack,
// the frames a builtin walks, what a stack-code caller's catch sees) is what the stack code gives.
TEST_F(FastLoopTest, FramesWrittenInPartAreWholeWhereverTheLoopLetsAnythingRead) {
    RegisterTryBuiltins();
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    RegisterBuiltin("fail", F_Fail, -1, 0);
    RegisterBuiltin("frames", F_Frames, 0, 0);
    const std::string arg0 = "push.v argument.argument0\n";
    // a(x) = b(x + 1), b(x) = c(x + 1): an argument in each frame
    const std::string a = arg0 + "pushi.e 1\nadd.i.v\ncall.i b 1\nret.v\n";
    const std::string b = arg0 + "pushi.e 1\nadd.i.v\ncall.i c 1\nret.v\n";
    // a loop that turns once: a stack-code caller enters code on the form only where it loops
    const std::string once =
        "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\n"
        "pushl.v z\npushi.e 1\nset.i.v lt\nbt once\n";
    // main's catch at byte 4 gives the message caught; a try keeps main on the stack code
    const std::string tryMain =
        "b start\npop.v.v local.e\ncall.i finish_catch 0\npopz.v\npushl.v e\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    struct Door {
        const char* what;
        std::string main, a, c;
        const char* expected;
    };
    const std::string callA = arg0 + "call.i a 1\nret.v\n";
    const std::vector<Door> doors = {
        {"an error the loop raises itself", callA, a, "pushl.v nope\n" + arg0 + "add.v.v\nret.v\n",
         "error:local variable nope(100000) not set before reading it.| "
         "[ \"c (line 0)\",\"b\",\"a\",\"main\" ]"},
        {"a builtin walking the frames", callA, a, "call.i debug_get_callstack 0\nret.v\n", "c,b,a,main,0"},
        {"the frames as the debugger reads them", callA, a, "call.i frames 0\nret.v\n",
         "string:b@24/1:5 a@24/1:4 main@16/1:3 "},
        {"a builtin raising", callA, a, arg0 + "call.i fail 1\nret.v\n",
         "error:fail with 1| [ \"c (line 0)\",\"b\",\"a\",\"main\" ]"},
        {"a hand-off raising", callA, a, arg0 + "push.s \"t\"\nconv.s.v\nsub.v.v\nret.v\n",
         "error:unable to convert string \"t\" to float| [ \"c (line 0)\",\"b\",\"a\",\"main\" ]"},
        {"a construction whose constructor raises", callA, a,
         arg0 + "push.i 100004\nconv.i.v\ncall.i new_struct 2\nret.v\n",
         "error:local variable nope(100000) not set before reading it.| "
         "[ \"Bad (line 0)\",\"c (line 0)\",\"b\",\"a\",\"main\" ]"},
        {"a run of its own started by a builtin", callA, a,
         arg0 + arg0 + "push.i 100005\nconv.i.v\ncall.i call2 3\nret.v\n",
         "string:[ \"g\",\"c\",\"b\",\"a\",\"main\",0 ]|5|5"},
        {"a throw caught by a stack-code caller", tryMain + callA, once + a,
         "push.s \"x\"\nconv.s.v\ncall.i throw 1\nret.v\n", "string:x"},
    };
    const std::string bad = "pushl.v nope\n" + arg0 + "add.v.v\npop.v.v self.b\n";
    const std::string g = "call.i debug_get_callstack 0\nret.v\n";
    const bool registerForm = VMRegisterFormEnabled;
    for (const Door& d : doors) {
        SCOPED_TRACE(d.what);
        std::string outcomes[3];
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            // A fresh global object (where `new` hangs the constructor), as a game has it.
            FreeScriptGlobals();
            m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            GCSetGlobalObject(m_global);
            Build({{"main", d.main}, {"a", d.a}, {"b", b}, {"c", d.c}, {"Bad", bad}, {"g", g}},
                  {1, 1, 1, 1, 1, 2}, {"Bad"});
            JS_InitGlobals();
            PrepareAll();
            UseLoop(way == 2);
            const uint64_t before = VMRegisterCalls;
            outcomes[way] = Outcome(Real(3), true);
            if (way == 0) {
                EXPECT_GE(VMRegisterCalls, before + 2);  // b and c at least entered on the form
            }
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
        EXPECT_EQ(outcomes[1], outcomes[2]);
        ExpectOutcome(outcomes[0], d.expected);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

namespace {
// A text whose count shows whether anything let go of a copy of it left where nothing was to read.
RValue g_stale;
// poison_below(x): the room below its argument filled with copies of g_stale that hold no
// reference, as a level that lay there and is gone may leave it.
void F_PoisonBelow(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    for (int k = 1; k <= 48; ++k) std::memcpy(static_cast<void*>(args - k), &g_stale, 16);
    RValue_SetReal(&result, 0);
}
}  // namespace

// A callee's window lies where earlier levels left what they held: each of its temporaries and
// locals must hold nothing before anything reads one (a general case's store, an error's release
// of the window), however few or many it has. main leaves stale texts below its window and calls
// f, whose window is laid out over them.
TEST_F(FastLoopTest, AWindowLaidOverWhatEarlierLevelsLeftHoldsNothing) {
    RegisterBuiltin("poison_below", F_PoisonBelow, 1, 0);
    g_stale = Text("stale");
    const int32_t count = g_stale.pRefString->RefCount();
    const std::string arg0 = "push.v argument.argument0\n";
    const std::string main = arg0 + "call.i poison_below 1\npopz.v\n" + arg0 + "call.i f 1\nret.v\n";
    // f with `k` temporaries: x + x + ... + x, or an error first
    const auto sum = [&](int k) {
        std::string code;
        for (int i = 0; i < k; ++i) code += arg0;
        for (int i = 1; i < k; ++i) code += "add.v.v\n";
        return code + "ret.v\n";
    };
    const std::string unset = "pushl.v nope\npopz.v\n";
    const char* const kUnsetError =
        "error:local variable nope(100000) not set before reading it.| [ \"f (line 0)\",\"main\" ]";
    struct Case {
        std::string f;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {sum(1), "number:3"},
        {sum(3), "number:9"},
        {sum(4), "number:12"},
        {sum(5), "number:15"},
        {sum(6), "number:18"},
        {unset + sum(3), kUnsetError},
        {unset + sum(4), kUnsetError},
        {unset + sum(6), kUnsetError},
        // a local and two temporaries: the local still unset when it is read
        {arg0 + "pop.v.v local.a\n" + arg0 + arg0 + "add.v.v\npopz.v\n" + unset + "pushl.v a\nret.v\n",
         "error:local variable nope(100001) not set before reading it.| [ \"f (line 0)\",\"main\" ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops({{"main", main}, {"f", c.f}}, {1, 1}), c.expected);
        EXPECT_GT(VMRegisterCalls, before);
        EXPECT_EQ(g_stale.pRefString->RefCount(), count);
    }
    RValue_Free(&g_stale);
}

namespace {
// stale_text(): a copy of g_stale (its reference taken).
void F_StaleText(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_Copy(&result, &g_stale); }
}  // namespace

// A return lets go of the references its callee's arguments hold, whatever their count and
// wherever among them a text lies. main takes a copy of a text into a local, then calls f three
// times from one site (the loop's own call from the second on), passing the text as the
// arguments the case names and numbers as the rest; f returns a number. Every copy is let go of.
TEST_F(FastLoopTest, AReturnLetsGoOfEveryArgumentsReference) {
    RegisterBuiltin("stale_text", F_StaleText, 0, 0);
    g_stale = Text("stale");
    const int32_t count = g_stale.pRefString->RefCount();
    // `texts`: which of the arguments (pushed last first) are the text
    const auto main = [](const std::vector<bool>& texts) {
        std::string code =
            "call.i stale_text 0\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\n"
            "top:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n";
        for (size_t k = texts.size(); k-- > 0;) code += texts[k] ? "pushl.v s\n" : "pushl.v i\n";
        code += "call.i f " + std::to_string(texts.size()) +
                "\npopz.v\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushl.v i\nret.v\n";
        return code;
    };
    const std::vector<std::vector<bool>> cases = {
        {true},
        {true, true},
        {false, true},
        {true, true, true},
        {false, false, true},
        {true, false, false},
        {true, true, true, true},
        {false, false, false, false, true},
    };
    for (const std::vector<bool>& texts : cases) {
        const std::string code = main(texts);
        SCOPED_TRACE(code);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops({{"main", code}, {"f", "pushi.e 7\nconv.i.v\nret.v\n"}},
                                         {1, uint16_t(texts.size())}),
                      "number:3");
        EXPECT_GT(VMRegisterCalls, before);
        EXPECT_EQ(g_stale.pRefString->RefCount(), count);
    }
    RValue_Free(&g_stale);
}

// A script call passes its caller's own arguments on where they lie (`f(y + 1, z, y)`: z and y
// copied into f's frame by the call itself, no move into their temporaries first): each lands in
// the argument it is, a third one is moved as before, a text keeps its count, and a callee whose
// frame the call pads takes them too. main calls mid(s, 2, 3) three times from one site (s a text
// held by a local); mid calls f as the case does, f(x, y, z) = x * 100 + y * 10 + z on numbers.
TEST_F(FastLoopTest, ACallPassesItsCallersArgumentsOnWhereTheyLie) {
    RegisterBuiltin("stale_text", F_StaleText, 0, 0);
    g_stale = Text("stale");
    const int32_t count = g_stale.pRefString->RefCount();
    const std::string main =
        "call.i stale_text 0\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\n"
        "top:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\npushi.e 3\nconv.i.v\npushi.e 2\nconv.i.v\n"
        "pushl.v s\ncall.i mid 3\npop.v.v local.r\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\npushl.v r\nret.v\n";
    const auto arg = [](int k) { return "push.v argument.argument" + std::to_string(k) + "\n"; };
    const std::string digits = arg(0) + "pushi.e 100\nmul.i.v\n" + arg(1) + "pushi.e 10\nmul.i.v\nadd.v.v\n" +
                               arg(2) + "add.v.v\nret.v\n";
    struct Case {
        const char* what;
        std::string mid;  // its arguments pushed last first, then the call of f
        uint16_t fArgs;   // f's declared arguments
        std::string f;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"two passed on below a computed one",
         arg(1) + arg(2) + arg(1) + "pushi.e 1\nadd.i.v\ncall.i f 3\nret.v\n", 3, digits, "number:332"},
        {"three of the caller's, the last moved", arg(2) + arg(1) + arg(2) + "call.i f 3\nret.v\n", 3, digits,
         "number:323"},
        {"a computed one between two passed on",
         arg(1) + arg(2) + "pushi.e 4\nadd.i.v\n" + arg(2) + "call.i f 3\nret.v\n", 3, digits, "number:372"},
        {"a callee whose frame is padded",
         arg(1) + arg(2) + arg(1) + "pushi.e 1\nadd.i.v\ncall.i f 3\nret.v\n", 4, digits, "number:332"},
        {"a text passed on and given back", arg(1) + arg(0) + "call.i f 2\nret.v\n", 2, arg(0) + "ret.v\n",
         "string:stale"},
        {"a text passed on and kept by the callee's local", arg(0) + arg(1) + "call.i f 2\nret.v\n", 2,
         arg(1) + "pop.v.v local.t\n" + arg(0) + "ret.v\n", "number:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops({{"main", main}, {"mid", c.mid}, {"f", c.f}}, {1, 3, c.fArgs}),
                      c.expected);
        EXPECT_GE(VMRegisterCalls, before + 6);
        EXPECT_EQ(g_stale.pRefString->RefCount(), count);
    }
    RValue_Free(&g_stale);
}

// A script call's first argument computed just before it (`f(x - 1, y, z)`) lies where the callee
// reads it: each shape of call gives what the stack code gives, with stale texts laid below the
// caller's window first (none let go of). main calls mid(a, 2, 3) three times from one site (a: the
// loop's counter, 0 to 2, or a text held by a local) and gives the results' sum (texts: the last;
// f's site enters it by the call's other ways first, then by the common one); mid opens a try block whose
// catch gives -1, lays the stale texts below its window and calls f as the case does; f(x, y, z)
// = x * 100 + y * 10 + z on numbers.
TEST_F(FastLoopTest, ACallsComputedFirstArgumentLiesWhereTheCalleeReadsIt) {
    static const std::string kCounter = "pushl.v i\n", kText = "pushl.v s\n";
    RegisterTryBuiltins();
    RegisterBuiltin("stale_text", F_StaleText, 0, 0);
    RegisterBuiltin("poison_below", F_PoisonBelow, 1, 0);
    g_stale = Text("stale");
    const int32_t count = g_stale.pRefString->RefCount();
    // `a`: main's pushes of mid's first argument
    const auto main = [](const std::string& a) {
        return std::string(
                   "call.i stale_text 0\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\n"
                   "pushi.e 0\nconv.i.v\npop.v.v local.r\ntop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n"
                   "pushi.e 3\nconv.i.v\npushi.e 2\nconv.i.v\n") +
               a + (a == kText ? "call.i mid 3\n" : "call.i mid 3\npushl.v r\nadd.v.v\n") +
               "pop.v.v local.r\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
               "done:\npushl.v r\nret.v\n";
    };
    const auto arg = [](int k) { return "push.v argument.argument" + std::to_string(k) + "\n"; };
    const auto mid = [&](const std::string& call) {
        return "b start\npop.v.v local.e\ncall.i try_unhook 0\npopz.v\npush.i -1\nconv.i.v\npop.v.v local.r\n"
               "call.i finish_catch 0\npopz.v\nb done\nstart:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\n"
               "call.i try_hook 2\npopz.v\n" +
               arg(0) + "call.i poison_below 1\npopz.v\n" + call +
               "pop.v.v local.r\ncall.i try_unhook 0\npopz.v\ndone:\npushl.v r\nret.v\n";
    };
    const std::string digits = arg(0) + "pushi.e 100\nmul.i.v\n" + arg(1) + "pushi.e 10\nmul.i.v\nadd.v.v\n" +
                               arg(2) + "add.v.v\nret.v\n";
    struct Case {
        const char* what;
        std::string a;     // main's pushes of mid's first argument
        std::string call;  // mid's pushes, last argument first, and its call of f
        uint16_t fArgs;    // f's declared arguments
        std::string f;
        const char* expected;
    };
    const std::string tak = arg(2) + arg(1) + arg(0) + "pushi.e 1\nsub.i.v\ncall.i f 3\n";
    const std::vector<Case> cases = {
        {"computed, two passed on below it", kCounter, tak, 3, digits, "number:69"},
        {"the only argument computed", kCounter, arg(0) + "pushi.e 5\nadd.i.v\ncall.i f 1\n", 1,
         arg(0) + "pushi.e 10\nmul.i.v\nret.v\n", "number:180"},
        {"computed above a constant and a passed-on one", kCounter,
         arg(1) + "pushi.e 7\nconv.i.v\n" + arg(0) + "pushi.e 4\nmul.i.v\ncall.i f 3\n", 3, digits,
         "number:1416"},
        {"every argument computed", kCounter,
         arg(1) + "pushi.e 1\nadd.i.v\n" + arg(2) + "pushi.e 1\nsub.i.v\n" + arg(0) + arg(2) +
             "mul.v.v\ncall.i f 3\n",
         3, digits, "number:969"},
        {"fewer arguments than the callee's parameters", kCounter, tak, 4, digits, "number:69"},
        {"more arguments than the callee's parameters", kCounter, tak, 1,
         arg(0) + "pushi.e 10\nmul.i.v\nret.v\n", "number:0"},
        {"a call the code jumps to, its argument computed on both ways", kCounter,
         arg(2) + arg(1) + arg(0) + "pushi.e 1\nset.i.v gt\nbf other\n" + arg(0) +
             "pushi.e 10\nadd.i.v\nb join\nother:\n" + arg(0) + "pushi.e 20\nadd.i.v\njoin:\ncall.i f 3\n",
         3, digits, "number:5369"},
        {"computed on a bool (the handler's way)", "pushi.e 1\nconv.b.v\n", tak, 3, digits, "number:69"},
        {"two texts joined", kText, arg(0) + arg(0) + "add.v.v\ncall.i f 1\n", 1, arg(0) + "ret.v\n",
         "string:stalestale"},
        {"a raise in the computation caught by the caller", kText, tak, 3, digits, "number:-1"},
        {"a recursion to the depth error caught by the caller", kCounter,
         arg(0) + "pushi.e 1\nadd.i.v\ncall.i f 1\n", 1, arg(0) + "pushi.e 1\nadd.i.v\ncall.i f 1\nret.v\n",
         "number:-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(
            ScriptsInBothLoops({{"main", main(c.a)}, {"mid", mid(c.call)}, {"f", c.f}}, {1, 3, c.fArgs}),
            c.expected);
        EXPECT_GE(VMRegisterCalls, before + 3);
        EXPECT_EQ(g_stale.pRefString->RefCount(), count);
    }
    RValue_Free(&g_stale);
}

// A return gives its caller what it names, whatever holds it: its argument (a text or a number),
// a text constant, a local holding the text, a temporary; the end of the code gives the real 0
// and lets go of what the callee's locals hold. main calls f(x) three times from one
// site (the loop's own call from the second on), x the text or the loop's counter, and keeps the
// last result; every reference taken for it is let go of by the run's end.
TEST_F(FastLoopTest, AReturnGivesWhatItNamesWhateverHoldsIt) {
    RegisterBuiltin("stale_text", F_StaleText, 0, 0);
    g_stale = Text("stale");
    const int32_t count = g_stale.pRefString->RefCount();
    const auto main = [](bool text) {
        return std::string(
                   "call.i stale_text 0\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\n"
                   "pushi.e 0\nconv.i.v\npop.v.v local.r\ntop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf "
                   "done\n") +
               (text ? "pushl.v s\n" : "pushl.v i\n") +
               "call.i f 1\npop.v.v local.r\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
               "done:\npushl.v r\nret.v\n";
    };
    const std::string arg0 = "push.v argument.argument0\n";
    struct Case {
        const char* what;
        bool text;  // main passes the text, else its counter
        std::string f;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"its argument, a text", true, arg0 + "ret.v\n", "string:stale"},
        {"its argument, a number", false, arg0 + "ret.v\n", "number:2"},
        {"a text constant", false, "push.s \"k\"\nconv.s.v\nret.v\n", "string:k"},
        {"a local holding the text", true, arg0 + "pop.v.v local.t\npushl.v t\nret.v\n", "string:stale"},
        {"a local holding a number", false, arg0 + "pushi.e 1\nadd.i.v\npop.v.v local.t\npushl.v t\nret.v\n",
         "number:3"},
        {"a temporary", false, arg0 + "pushi.e 10\nmul.i.v\nret.v\n", "number:20"},
        // the end of its code: the real 0, the local's text let go of
        {"the end of its code", false, arg0 + "popz.v\n", "number:0"},
        {"the end of its code, a local holding the text", true, arg0 + "pop.v.v local.t\n", "number:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops({{"main", main(c.text)}, {"f", c.f}}, {1, 1}), c.expected);
        EXPECT_GE(VMRegisterCalls, before + 3);
        EXPECT_EQ(g_stale.pRefString->RefCount(), count);
    }
    RValue_Free(&g_stale);
}

namespace {
// poison_deep(x): as poison_below, as deep as three levels' frames and windows reach.
void F_PoisonDeep(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    for (int k = 1; k <= 160; ++k) std::memcpy(static_cast<void*>(args - k), &g_stale, 16);
    RValue_SetReal(&result, 0);
}
}  // namespace

// The common call leaves its caller's state out of the frame until something outside the loop can
// read it; whatever earlier levels left where the frames are laid must not show through. main lays
// stale values below its window, then a(x) calls b, b calls c (each the loop's own call, the first
// two across scripts' buffers), and c reads its frames as the debugger does (caller code, return
// position, argument, self, buffer, try record), raises three calls deep, or throws to a catch
// that a callee opened (the record kept on c's caller's frame).
TEST_F(FastLoopTest, TheCallersStateOfACallWrittenInPartIsWholeAtEveryDoor) {
    RegisterTryBuiltins();
    RegisterBuiltin("poison_deep", F_PoisonDeep, 1, 0);
    RegisterBuiltin("frames", F_Frames, 0, 0);
    RegisterBuiltin("fail", F_Fail, -1, 0);
    g_stale = Text("stale");
    const std::string arg0 = "push.v argument.argument0\n";
    // main calls a twice from one site, a(x - 100) then a(x): each call site knows its callee from
    // its first call, the loop's own call enters it from the second on; c at x below 0 returns x.
    // The stale values are laid before each call. (main opens and closes a try block first: its
    // level runs beside a locals struct, which its callees must not take for theirs.)
    const std::string main =
        "push.i -1\nconv.i.v\npush.i -1\nconv.i.v\ncall.i try_hook 2\npopz.v\ncall.i try_unhook 0\npopz.v\n" +
        arg0 +
        "pop.v.v local.m\npushi.e 0\nconv.i.v\npop.v.v local.i\ntop:\npushl.v i\npushi.e 2\nset.i.v lt\n"
        "bf done\n" +
        arg0 +
        "call.i poison_deep 1\npopz.v\ncall.i w 0\npopz.v\npushl.v m\npushl.v i\n"
        "pushi.e 100\nmul.i.v\n"
        "add.v.v\npushi.e 100\nsub.i.v\ncall.i a 1\npop.v.v local.r\npushl.v i\npushi.e 1\nadd.i.v\n"
        "pop.v.v local.i\nb top\ndone:\npushl.v r\nret.v\n";
    // w(): a call after the builtin's, which the loop's own call does not follow (see CallsQuiet)
    const std::string w = "pushi.e 0\nconv.i.v\nret.v\n";
    const auto door = [&](const std::string& code) {
        return arg0 + "pushi.e 0\nset.i.v lt\nbt skip\n" + code + "skip:\n" + arg0 + "ret.v\n";
    };
    // a with a local: the stack code's call may make its locals struct, which a's callees run
    // beside until their frames are completed
    const std::string a = arg0 + "pushi.e 1\nadd.i.v\npop.v.v local.t\npushl.v t\ncall.i b 1\nret.v\n";
    const std::string b = arg0 + "pushi.e 1\nadd.i.v\ncall.i c 1\nret.v\n";
    // b with a try around its call of c: the catch gives what was thrown
    const std::string tryB =
        "b start\npop.v.v local.e\ncall.i finish_catch 0\npopz.v\npushl.v e\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n" +
        b;
    // b returning inside a try block it opened (no unhook before the return)
    const std::string tryRet = "push.i -1\nconv.i.v\npush.i -1\nconv.i.v\ncall.i try_hook 2\npopz.v\n" + b;
    // a throwing after b returned, at its second call: no catch of b's may take it
    const std::string aThrows =
        arg0 +
        "pushi.e 1\nadd.i.v\npop.v.v local.t\npushl.v t\ncall.i b 1\npopz.v\npushl.v t\npushi.e 0\n"
        "set.i.v lt\nbt fine\npush.s \"late\"\nconv.s.v\ncall.i throw 1\npopz.v\nfine:\npushl.v t\nret.v\n";
    struct Case {
        const char* what;
        std::string a, b, c;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"the frames as the debugger reads them", a, b, door("call.i frames 0\nret.v\n"),
         "string:b@24/1:5 a@40/1:4 main@176/1:3 "},
        {"an error three calls deep", a, b, door(arg0 + "call.i fail 1\nret.v\n"),
         "error:fail with 1| [ \"c (line 0)\",\"b\",\"a\",\"main\" ]"},
        {"a return inside a try block the callee opened", aThrows, tryRet, arg0 + "ret.v\n",
         "error:Unable to find a handler for exception late*"},
        {"a throw caught in the callee's caller", a, tryB,
         door("push.s \"x\"\nconv.s.v\ncall.i throw 1\nret.v\n"), "string:x"},
    };
    const int32_t count = g_stale.pRefString->RefCount();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops({{"main", main}, {"a", k.a}, {"b", k.b}, {"c", k.c}, {"w", w}},
                                         {1, 1, 1, 1, 0}),
                      k.expected);
        EXPECT_GE(VMRegisterCalls, before + 2);
        EXPECT_EQ(g_stale.pRefString->RefCount(), count);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
    RValue_Free(&g_stale);
}

namespace {
// selves(): the running self's k and each frame's caller's self's k, innermost out, as the digits
// of one number (a self with no k: 0), as far as four of them.
void F_Selves(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const VMContext* c = VMCurrentContext;
    const auto k = [](KQObjectBase* self) {
        const RValue* v = self ? self->FindProperty(VariableIdMake("k")) : nullptr;
        return v && RValue_Kind(v) == VALUE_REAL ? v->val : 0.0;
    };
    double digits = k(c->self), scale = 10;
    for (const VMFrame* f = c->frame; f && f->marker == kVMFrameMarker && f->callerBuffer && scale < 1e4;
         scale *= 10) {
        digits += k(f->callerSelf) * scale;
        if (f->callerFramePosition == -1) break;
        f = VMContext_FrameAt(c, f->callerFramePosition);
    }
    RValue_SetReal(&result, digits);
}
}  // namespace

// A method's frame written in part keeps its caller's self, and the context the method's own,
// until something outside the loop reads the frames: the caller gets its self back on the return
// whether or not the method (or a script it calls) reached a door, and whatever reads the frames
// at that door finds each caller's self where the stack code has it. main (self k 7) calls o.f(p)
// twice, f (o's, k 5) calls p.g(p) (p's, k 9) and reads self.k after the call; g's second call is
// the loop's own.
TEST_F(FastLoopTest, AMethodCallWrittenInPartGivesItsCallerItsSelfBack) {
    RegisterStructBuiltins();
    RegisterBuiltin("selves", F_Selves, 0, 0);
    RegisterBuiltin("fail", F_Fail, -1, 0);
    // scripts: 0 main, 1 f, 2 g, 3 h (a script g may call)
    const std::string main =
        "pushi.e 7\nconv.i.v\npop.v.v self.k\n"
        "call.i mkstruct 0\npop.v.v local.o\npushi.e 5\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n"
        "call.i mkstruct 0\npop.v.v local.p\npushi.e 9\nconv.i.v\npushl.v p\npop.v.v stacktop.k\n"
        "pushl.v o\npush.i 100001\nconv.i.v\ncall.i bind 2\npushl.v o\npop.v.v stacktop.f\n"
        "pushl.v p\npush.i 100002\nconv.i.v\ncall.i bind 2\npushl.v p\npop.v.v stacktop.g\n"
        "pushi.e 0\nconv.i.v\npushl.v p\npop.v.v stacktop.t\n"
        "pushl.v p\npushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 1\npopz.v\n"
        "pushl.v p\npushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 1\nret.v\n";
    // f(q) = q.g(q) + self.k * 100000
    const std::string f =
        "push.v argument.argument0\npush.v argument.argument0\npush.v argument.argument0\n"
        "push.v stacktop.g\ncallv.v 1\npush.v self.k\npush.i 100000\nmul.i.v\nadd.v.v\nret.v\n";
    const std::string h = "call.i selves 0\nret.v\n";
    struct Case {
        const char* what;
        std::string g;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"no door in the method", "push.v self.k\nret.v\n", "number:500009"},
        {"a method ending without a return", "push.v self.k\npop.v.v self.r\n", "number:500000"},
        {"a method whose local holds a text at its return",
         "push.s \"x\"\nconv.s.v\npop.v.v local.t\npush.v self.k\nret.v\n", "number:500009"},
        {"a builtin in the method reads the frames", "call.i selves 0\nret.v\n", "number:500759"},
        {"a builtin in a script the method calls", "call.i h 0\nret.v\n", "number:507599"},
        // g counts its calls in p.t and raises at its second, the loop's own
        {"an error in the method",
         "push.v self.t\npushi.e 1\nadd.i.v\npop.v.v self.t\npush.v self.t\npushi.e 2\nset.i.v lt\nbt fine\n"
         "push.v self.k\ncall.i fail 1\npopz.v\nfine:\npush.v self.k\nret.v\n",
         "error:fail with 1| [ \"g (line 0)\",\"f\",\"main\" ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        ExpectOutcome(ScriptsInBothLoops({{"main", main}, {"f", f}, {"g", c.g}, {"h", h}}, {1, 1, 1, 0}),
                      c.expected);
        EXPECT_GE(VMRegisterCalls, before + 3);
    }
}

// A recursion whose callee's window is wider than the block's reserve (300 locals) grows the block
// before each window is laid out below its frame, as deep as it goes: the block's room for a call
// counts the callee's window, not only the frame's arguments.
TEST_F(FastLoopTest, ARecursionWithWideWindowsGrowsTheBlockBeforeEachWindow) {
    const std::string arg0 = "push.v argument.argument0\n";
    // wide(n): l0 .. l299 = n; n > 0 ? l299 + wide(l0 - 1) : 0
    std::string wide;
    for (int k = 0; k < 300; ++k) wide += arg0 + "pop.v.v local.l" + std::to_string(k) + "\n";
    wide +=
        "pushl.v l0\npushi.e 0\nset.i.v gt\nbf base\npushl.v l299\npushl.v l0\npushi.e 1\nsub.i.v\n"
        "call.i wide 1\nadd.v.v\nret.v\nbase:\npushi.e 0\nconv.i.v\nret.v\n";
    const std::string main = arg0 + "pushi.e 117\nadd.i.v\ncall.i wide 1\nret.v\n";
    const uint64_t before = VMRegisterCalls;
    ExpectOutcome(ScriptsInBothLoops({{"main", main}, {"wide", wide}}, {1, 1}), "number:7260");
    EXPECT_GE(VMRegisterCalls, before + 120);
}

// A runaway recursion on the register form stops with the stack code's depth error, raised at the
// same call of the same depth (the whole call stack alike), and caught by a try block of a caller
// on the stack code. The recursion keeps a value below its call, as the stack code holds it where
// the form has its window.
TEST_F(FastLoopTest, ARunawayRecursionOnTheRegisterFormRaisesTheDepthError) {
    RegisterBuiltin("try_hook", F_TryHook, 2, 0);
    RegisterBuiltin("finish_catch", JS_Builtin_FinishCatch, 0, 0);
    const std::string deep =
        "push.v argument.argument0\npush.v argument.argument0\ncall.i deep 1\nadd.v.v\nret.v\n";
    // main's catch at byte 4 gives 42 and keeps the error in self.caught
    const std::string caught =
        "b start\npop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npush.d 42\nconv.d.v\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n" +
        deep;
    const bool registerForm = VMRegisterFormEnabled;
    std::string outcomes[3];
    for (int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        VMRegisterFormEnabled = way == 0;
        const uint64_t before = VMRegisterCalls;
        Build({{"main", deep}, {"deep", deep}}, {1, 1});
        PrepareAll();
        UseLoop(way == 2);
        const std::string outcome = outcomes[way] = Outcome(Real(3), true);
        EXPECT_EQ(outcome.rfind("error:Stack overflow| [ \"deep (line 0)\",\"deep\",\"deep\",", 0), 0u)
            << outcome.substr(0, 200);
        EXPECT_EQ(outcome.substr(outcome.size() - 15), "\"deep\",\"main\" ]");
        Script_Free();
        Build({{"main", caught}, {"deep", deep}}, {1, 1});
        PrepareAll();
        EXPECT_EQ(Outcome(Real(3)), "number:42");
        const RValue* error = m_self->FindProperty(VariableIdMake("caught"));
        EXPECT_EQ(error ? MemberText(*error, "message").substr(0, 14) : "", "Stack overflow");
        EXPECT_FALSE(VMHasEnclosingTry());
        Script_Free();
        EXPECT_EQ(VMRegisterCalls > before, way == 0);
    }
    VMRegisterFormEnabled = registerForm;
    UseLoop(false);
    EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
    EXPECT_EQ(outcomes[1], outcomes[2]);
}

// A runaway recursion whose every level first calls a builtin of many arguments: the stack may
// run out where that builtin's arguments would go (the callers' frames still written in part on
// the register form), and the depth error carries the whole call stack down from main. The
// stack code's room rule holds at those arguments: the form stops at the depth the stack code
// stops at, with nothing else in the level, with eight locals in its window (more than the stack
// code holds there) and with a value kept below the arguments.
TEST_F(FastLoopTest, ARunawayRecursionOutOfRoomAtABuiltinsArgumentsRaisesTheDepthError) {
    RegisterBuiltin("seven", F_Seven, -1, 0);
    StackLimitScope limit(1 << 20);
    std::string wide;
    for (int k = 0; k < 40; ++k) wide += "push.v argument.argument0\n";
    // (locals a..h: a window of their slots besides the temporaries)
    std::string locals;
    for (char name = 'a'; name <= 'h'; ++name)
        locals += "push.v argument.argument0\npop.v.v local." + std::string(1, name) + "\n";
    const std::string byId =
        wide + "call.i seven 40\npopz.v\npush.v argument.argument0\ncall.i deep 1\nret.v\n";
    const std::string keptBelow =
        locals + "pushl.v h\n" + wide + "call.i seven 40\nadd.v.v\npopz.v\npushl.v a\ncall.i deep 1\nret.v\n";
    for (const std::string& deep : {byId, locals + byId, keptBelow}) {
        SCOPED_TRACE(deep.substr(0, 60));
        const bool registerForm = VMRegisterFormEnabled;
        size_t depths[3] = {};
        for (int way : {0, 1, 2}) {
            SCOPED_TRACE(way);
            VMRegisterFormEnabled = way == 0;
            Build({{"main", deep}, {"deep", deep}}, {1, 1});
            PrepareAll();
            UseLoop(way == 2);
            const std::string outcome = Outcome(Real(3), true);
            EXPECT_EQ(outcome.rfind("error:Stack overflow| [ \"deep (line 0)\",\"deep\",\"deep\",", 0), 0u)
                << outcome.substr(0, 200);
            EXPECT_EQ(outcome.substr(outcome.size() - 15), "\"deep\",\"main\" ]");
            for (size_t at = outcome.find("\"deep"); at != std::string::npos;
                 at = outcome.find("\"deep", at + 1))
                ++depths[way];
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_GT(depths[2], 1000u);
        EXPECT_EQ(depths[0], depths[2]) << "on the register form";
        EXPECT_EQ(depths[1], depths[2]);
    }
}

namespace {
int32_t g_countedLengthCalls = 0;
// string_length as its handler gives it for a text (-1 for anything else), counting its calls.
void F_CountedLength(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_countedLengthCalls;
    RValue_SetReal(&result, RValue_Kind(&args[0]) == VALUE_STRING ? args[0].pRefString->Length() : -1);
}
}  // namespace

// A builtin call the stack loop runs by the builtin's kernel (VM_BuiltinKernels.h) is run by the
// same kernel on the register form, on the arguments the call moves out of its temporaries: the
// handler is called only where the kernel leaves the call to it (a number for string_length), as
// in the stack loop, and each way gives what the handlers give.
TEST_F(FastLoopTest, ABuiltinWithAKernelRunsByItOnTheRegisterForm) {
    const BuiltinHandler saved = g_VMInlineBuiltins[vmbuiltin::kStringLength];
    RegisterBuiltin("counted_length", F_CountedLength, 1, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kStringLength, F_CountedLength);
    struct Case {
        std::string code;
        RValue x;
        const char* expected;
        int32_t handlerCalls;  // on the register form and in the stack loop alike
    };
    const std::string plusOne = "pushi.e 1\nadd.i.v\nret.v\n";
    const std::vector<Case> cases = {
        // a local's text, then a text a join made (a temporary the call moves)
        {"pushl.v x\ncall.i counted_length 1\n" + plusOne, Text("abc"), "number:4", 0},
        {"pushl.v x\npush.s \"de\"\nconv.s.v\nadd.v.v\ncall.i counted_length 1\n" + plusOne, Text("abc"),
         "number:6", 0},
        // the result into a local read afterwards, the call inside a loop of three
        {"pushi.e 0\npop.v.i local.n\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\n"
         "bf done\npushl.v n\npushl.v x\ncall.i counted_length 1\nadd.v.v\npop.v.v local.n\npushl.v i\n"
         "pushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v n\nret.v\n",
         Text("ab"), "number:6", 0},
        // a number: the kernel leaves it to the handler
        {"pushl.v x\ncall.i counted_length 1\n" + plusOne, Real(5), "number:0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string code = std::string(kTakeX) + c.code;
        Build({{"main", code}});
        int32_t calls[3] = {0, 0, 0};
        int way = 0;
        const uint64_t before = VMRegisterRuns;
        const std::string outcome = Agreed(
            [&] {
                g_countedLengthCalls = 0;
                std::string o = Outcome(c.x);
                calls[way++] = g_countedLengthCalls;
                return o;
            },
            code);
        EXPECT_EQ(VMRegisterRuns, before + 1);
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(calls[0], c.handlerCalls) << "on the register form";
        EXPECT_EQ(calls[1], calls[0]) << "in the stack loop";
        Script_Free();
        RValue x = c.x;
        RValue_Free(&x);
    }
    VM_RegisterInlineBuiltin(vmbuiltin::kStringLength, saved);
}

// A script returning the compiler's || and && (a bool on one way, an int32 constant on the other,
// converted as a bool) runs on the register form, and so does its caller, which could not run
// there while its callee had no register form.
TEST_F(FastLoopTest, ABoolJoinConvertedToAValueRunsOnTheRegisterForm) {
    const char* less =
        "push.v argument.argument0\npushi.e 2\nset.i.v lt\nbt yes\n"
        "push.v argument.argument0\npushi.e 5\nset.i.v gt\nbf no\npush.v argument.argument0\npushi.e 7\n"
        "set.i.v lt\nb end\nno:\npush.e 0\nend:\nb out\nyes:\npush.e 1\nout:\nconv.b.v\nret.v\n";
    // less(1) + 2 * less(3) + 4 * less(6) + 8 * less(8)
    const char* main =
        "pushi.e 1\nconv.i.v\ncall.i less 1\n"
        "pushi.e 3\nconv.i.v\ncall.i less 1\npushi.e 2\nconv.i.v\nmul.v.v\nadd.v.v\n"
        "pushi.e 6\nconv.i.v\ncall.i less 1\npushi.e 4\nconv.i.v\nmul.v.v\nadd.v.v\n"
        "pushi.e 8\nconv.i.v\ncall.i less 1\npushi.e 8\nconv.i.v\nmul.v.v\nadd.v.v\nret.v\n";
    const uint64_t before = VMRegisterRuns;
    EXPECT_EQ(ScriptsInBothLoops({{"main", main}, {"less", less}}, {0, 1}), "number:5");
    EXPECT_GT(VMRegisterRuns, before);
    // The join's result is a bool value, whichever way reached it.
    for (const auto& [n, expected] :
         {std::pair{"1", "bool:1"}, {"3", "bool:0"}, {"6", "bool:1"}, {"8", "bool:0"}}) {
        const std::string direct = std::string("pushi.e ") + n + "\nconv.i.v\ncall.i less 1\nret.v\n";
        EXPECT_EQ(ScriptsInBothLoops({{"main", direct.c_str()}, {"less", less}}, {0, 1}), expected) << n;
    }
}

// ---- the two-level element forms on the register form ----

// a[i][j] through the compiler's two-level forms (push.v a[]* or a* with the first index, then
// break.e pushaf / popaf with the second): on a global's arrays and an argument's, the register
// form takes the run whole and gives what the stack code gives, its errors and their lines too;
// on a local's arrays the form translates and keeps the stack code for its run.
TEST_F(FastLoopTest, TwoLevelElementFormsOnTheRegisterFormGiveWhatTheStackCodeGives) {
    // gg = 0, then gg[i][j] = 10 * i + j for i, j below 3 (the first writes make the arrays)
    const std::string fill =
        "pushi.e 0\nconv.i.v\npop.v.v global.gg\npushi.e 0\npop.v.i local.i\nrows:\npushl.v i\npushi.e 3\n"
        "set.i.v lt\nbf made\npushi.e 0\npop.v.i local.j\ncols:\npushl.v j\npushi.e 3\nset.i.v lt\nbf "
        "nextrow\n"
        "pushl.v i\npushi.e 10\nmul.i.v\npushl.v j\nadd.v.v\npushl.v i\nconv.v.i\npush.v global.gg*\n"
        "pushl.v j\nconv.v.i\nbreak.e popaf\npushl.v j\npushi.e 1\nadd.i.v\npop.v.v local.j\nb cols\n"
        "nextrow:\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb rows\nmade:\n";
    // [[10, 11], [20, "s"]]
    const auto nested = [] {
        RValue outer = Value(VALUE_ARRAY);
        outer.pRefArray = NewArrayObject();
        Array_Grow(outer.pRefArray, 2);
        for (int32_t i = 0; i < 2; ++i) {
            RValue inner = Value(VALUE_ARRAY);
            inner.pRefArray = NewArrayObject();
            Array_Grow(inner.pRefArray, 2);
            RValue_SetReal(&inner.pRefArray->m_items[0], 10.0 * (i + 1));
            if (i == 0)
                RValue_SetReal(&inner.pRefArray->m_items[1], 11);
            else
                RValue_SetString(&inner.pRefArray->m_items[1], "s");
            outer.pRefArray->m_items[i] = inner;
        }
        return outer;
    };
    using Case = RegisterCase;
    const std::vector<Case> cases = {
        // gg[x][1] read; a row past the end, below 0, a text that reads as a number
        {fill + "pushl.v x\nconv.v.i\npush.v global.gg[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", Real(2),
         "number:21"},
        {fill + "pushl.v x\nconv.v.i\npush.v global.gg[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", Real(3),
         "error:*"},
        {fill + "pushl.v x\nconv.v.i\npush.v global.gg[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", Real(-1),
         "error:*"},
        {fill + "pushl.v x\nconv.v.i\npush.v global.gg[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", Text("1"),
         "number:11"},
        // gg[1][x] read past the row's end
        {fill + "pushi.e 1\npush.v global.gg[]*\npushl.v x\nconv.v.i\nbreak.e pushaf\nret.v\n", Real(5),
         "error:Variable Index [5] out of range [3]*"},
        // gg[1][x] = x (a text, a real), the row grown past its end, then the row gg[1]
        {fill + "pushl.v x\npushi.e 1\npush.v global.gg*\npushi.e 0\nbreak.e popaf\npushi.e 1\n"
                "push.v global.gg[]\nret.v\n",
         Text("t"), "t,11,12"},
        {fill + "pushi.e 7\nconv.i.v\npushi.e 1\npush.v global.gg*\npushl.v x\nconv.v.i\nbreak.e popaf\n"
                "pushi.e 1\npush.v global.gg[]\nret.v\n",
         Real(4), "10,11,12,0,7"},
        {fill + "pushi.e 7\nconv.i.v\npushi.e 1\npush.v global.gg*\npushl.v x\nconv.v.i\nbreak.e popaf\n"
                "pushi.e 1\npush.v global.gg[]\nret.v\n",
         Real(-1), "error:*"},
        // gg[0] replaced by a number: its element read in write mode makes it an array again
        {fill + "pushi.e 4\nconv.i.v\npushi.e 0\npop.v.v global.gg[]\npushi.e 0\npush.v global.gg[]*\n"
                "pushl.v x\nconv.v.i\nbreak.e pushaf\nret.v\n",
         Real(0), "error:*"},
        // argument0[i][j] read (the first level the inner array's value), in a loop summing a row
        {"pushi.e 0\nconv.i.v\npop.v.v local.s\npushi.e 0\npop.v.i local.j\nloop:\npushl.v j\npushi.e 2\n"
         "set.i.v lt\nbf done\npushl.v s\npushi.e 0\npush.v argument.argument0[]*\npushl.v j\nconv.v.i\n"
         "break.e pushaf\nadd.v.v\npop.v.v local.s\npushl.v j\npushi.e 1\nadd.i.v\npop.v.v local.j\nb loop\n"
         "done:\npushl.v s\nret.v\n",
         nested(), "number:21"},
        {"pushi.e 1\npush.v argument.argument0[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", nested(), "string:s"},
        {"pushi.e 1\npush.v argument.argument0[]*\npushi.e 2\nbreak.e pushaf\nret.v\n", nested(), "error:*"},
        {"pushi.e 2\npush.v argument.argument0[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", nested(), "error:*"},
        {"pushi.e 0\npush.v argument.argument0[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", Real(4), "error:*"},
        // x[i][j] on the local x (the first level inline while x holds an array whose element i is
        // one, else the handler with x's slot as its cell): reads in a row-summing loop, a read of
        // each row's last element, a row past the end, a local holding no array; a write into the
        // array x shares with the caller (copied first) read back.
        {"pushi.e 0\nconv.i.v\npop.v.v local.s\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 2\n"
         "set.i.v lt\nbf done\npushl.v s\npushl.v i\nconv.v.i\npush.v local.x[]*\npushi.e 0\nbreak.e pushaf\n"
         "add.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
         "done:\npushl.v s\nret.v\n",
         nested(), "number:30"},
        {"pushi.e 0\npush.v local.x[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", nested(), "number:11"},
        {"pushi.e 1\npush.v local.x[]*\npushi.e 1\nbreak.e pushaf\nret.v\n", nested(), "string:s"},
        {"pushi.e 2\npush.v local.x[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", nested(), "error:*"},
        {"pushi.e 0\npush.v local.x[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", Real(4), "error:*"},
        {"pushi.e 7\nconv.i.v\npushi.e 1\npush.v local.x*\npushi.e 0\nbreak.e popaf\npushi.e 1\n"
         "push.v local.x[]*\npushi.e 0\nbreak.e pushaf\nret.v\n",
         nested(), "number:7"},
    };
    ExpectCasesOnTheRegisterForm(cases);

    // The same forms on a local's arrays translate whole and run on the form (the first level by the
    // handler with the local's slot as its cell).
    for (const char* code :
         {"pushi.e 1\nconv.i.v\npushi.e 0\npush.v local.g*\npushi.e 0\nbreak.e popaf\npushi.e 0\n"
          "push.v local.g[]*\npushi.e 0\nbreak.e pushaf\nret.v\n"}) {
        Build({{"main", code}});
        CScript* script = Script_Get(0);
        const vmreg::Translation form = vmreg::TranslateScript(script);
        EXPECT_TRUE(form.ok) << form.reason;
        EXPECT_EQ(VMRegister_RunRefusal(form, script->m_code), nullptr);
        EXPECT_EQ(Agreed([&] { return Outcome(Real(0), true); }, code), "number:1");
        Script_Free();
    }
}

namespace {
// The sum of its arguments (reals), however many.
void F_SumAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += RValue_Kind(&args[i]) == VALUE_REAL ? args[i].val : 1000;
    RValue_SetReal(&result, sum);
}
}  // namespace

// Scripts that call each other in a ring (an expression parser's expr -> term -> factor -> expr)
// run on the register form together: a callee whose form is still being decided when its caller's
// is made is taken on trust, and every form that calls a code left without one is dropped again.
// Code that ends at its first instruction and code whose loop jumps back to its first instruction
// run on the form when a register frame calls them. Each way gives what the stack code gives,
// errors and their call stacks included.
TEST_F(FastLoopTest, RingsOfCallsAndShortCodeRunOnTheRegisterForm) {
    const std::string arg0 = "push.v argument.argument0\n";
    // even(n): n <= 0 ? 1 : odd(n - 1); odd(n): n <= 0 ? 0 : even(n - 1); `zero` is what odd does at 0
    const auto even = arg0 + "pushi.e 0\nset.i.v le\nbf rec\npush.d 1\nconv.d.v\nret.v\nrec:\n" + arg0 +
                      "pushi.e 1\nsub.i.v\ncall.i odd 1\nret.v\n";
    const auto odd = [&](const std::string& zero) {
        return arg0 + "pushi.e 0\nset.i.v le\nbf rec\n" + zero + "rec:\n" + arg0 +
               "pushi.e 1\nsub.i.v\ncall.i even 1\nret.v\n";
    };
    const std::string oddPlain = odd("push.d 0\nconv.d.v\nret.v\n");
    // even with a value left below its return after the call: no form, found only after odd's form
    // took even on trust, so odd's goes again
    const auto evenBelow = arg0 + "pushi.e 0\nset.i.v le\nbf rec\npush.d 1\nconv.d.v\nret.v\nrec:\n" + arg0 +
                           arg0 + "pushi.e 1\nsub.i.v\ncall.i odd 1\nret.v\n";
    // count(n): self.k = n, then self.k -= 1 while self.k > 0, its loop starting at its first
    // instruction after the store: the store is a separate script so that the jump goes to 0
    const std::string down =
        "top:\npush.v self.k\npushi.e 1\nsub.i.v\npop.v.v self.k\npush.v self.k\npushi.e 0\n"
        "set.i.v gt\nbt top\npush.v self.k\npushi.e 100\nadd.i.v\nret.v\n";
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += "pushi.e " + std::to_string(i) + "\nconv.i.v\n";
    RegisterBuiltin("sum_all", F_SumAll, -1, 0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        const char* expected;
        bool calls;                      // the register form's own call taken
        std::vector<std::string> forms;  // the scripts with a form once all are prepared
    };
    const std::vector<Case> cases = {
        {"a ring of two",
         {{"main", arg0 + "pushi.e 7\nmul.i.v\ncall.i even 1\nret.v\n"}, {"even", even}, {"odd", oddPlain}},
         "number:0",
         true,
         {"main", "even", "odd"}},
        {"a ring whose other member has no form",
         {{"main", arg0 + "pushi.e 7\nmul.i.v\ncall.i even 1\nret.v\n"},
          {"even", evenBelow},
          {"odd", oddPlain}},
         "number:0",
         false,
         {}},
        {"an error at the bottom of a ring names every level",
         {{"main", arg0 + "call.i even 1\nret.v\n"},
          {"even", even},
          {"odd", odd("pushl.v nope\n" + arg0 + "add.v.v\nret.v\n")}},
         "error:local variable nope(100000) not set before reading it.| [ \"odd (line 0)\",\"even\",\"odd\","
         "\"even\",\"main\" ]",
         true,
         {"main", "even", "odd"}},
        {"a callee that only returns",
         {{"main", arg0 + "pushi.e 2\nmul.i.v\ncall.i plain 1\nret.v\n"}, {"plain", arg0 + "ret.v\n"}},
         "number:6",
         true,
         {"main", "plain"}},
        {"a callee that only exits",
         {{"main", arg0 + "call.i quits 1\nret.v\n"}, {"quits", "exit.i\n"}},
         "undefined:undefined",
         true,
         {"main", "quits"}},
        {"a callee whose loop jumps to its first instruction",
         {{"main", arg0 + "pop.v.v self.k\n" + arg0 + "call.i down 1\nret.v\n"}, {"down", down}},
         "number:100",
         true,
         {"main", "down"}},
        {"a builtin call of forty arguments",
         {{"main", forty + "call.i sum_all 40\n" + arg0 + "add.v.v\nret.v\n"}},
         "number:823",
         false,
         {"main"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t calls = VMRegisterCalls;
        std::vector<uint16_t> arguments(c.scripts.size(), 1);
        ExpectOutcome(ScriptsInBothLoops(c.scripts, arguments), c.expected);
        EXPECT_EQ(VMRegisterCalls > calls, c.calls);
        const bool registerForm = VMRegisterFormEnabled;
        VMRegisterFormEnabled = true;
        Build(c.scripts, arguments);
        PrepareAll();
        std::vector<std::string> forms;
        for (const auto& [name, code] : c.scripts)
            if (VMRegister_Runs(Script_Get(Script_Find(name.c_str()))->m_code)) forms.push_back(name);
        EXPECT_EQ(forms, c.forms);
        Script_Free();
        VMRegisterFormEnabled = registerForm;
    }
}

// not.b of an && or || join whose other way left the int32 constant (push.e 0) runs on the form:
// the two are the same four bytes, which the negation reads as a bool.
TEST_F(FastLoopTest, ANegatedBoolJoinRunsOnTheRegisterForm) {
    // !(2 < x && x < 5): 1 when x is outside (2, 5)
    const std::string code =
        std::string(kTakeX) +
        "pushl.v x\npushi.e 2\nset.i.v gt\nbf no\npushl.v x\npushi.e 5\nset.i.v lt\nb test\n"
        "no:\npush.e 0\ntest:\nnot.b.b\nbf inside\npush.d 1\nconv.d.v\nret.v\n"
        "inside:\npush.d 0\nconv.d.v\nret.v\n";
    for (const auto& [x, expected] : {std::pair{1.0, "number:1"}, {3.0, "number:0"}, {5.0, "number:1"}})
        ExpectOnTheRegisterForm(code, Real(x), expected);
}

// Code no jump reaches (after a return, before the next jump target) is left out of the form where
// the code opens no try block, whose catch would be the only other way in: it never runs, so the
// local it reads unset raises nowhere.
TEST_F(FastLoopTest, CodeNoJumpReachesIsLeftOutWhereNoTryBlockIsOpen) {
    const std::string code = std::string(kTakeX) +
                             "pushl.v x\npushi.e 2\nset.i.v lt\nbf two\npush.d 1\nconv.d.v\nret.v\n"
                             "pushl.v nope\npopz.v\nb two\n"
                             "two:\npush.d 2\nconv.d.v\nret.v\npushl.v nope\nret.v\n";
    for (const auto& [x, expected] : {std::pair{1.0, "number:1"}, {3.0, "number:2"}})
        ExpectOnTheRegisterForm(code, Real(x), expected);
}

// Constructions by `new` from code on the register form: the constructor run by the builtin (on its
// own register form where it has one), the struct it makes stored into the caller's slot; a
// constructor with a static block, one calling its parent's constructor on the struct it builds (the
// parent's statics its prototype while the parent runs, its own again after), and the errors: a
// constructor that raises or throws, a script that is not a constructor, a value that is not a
// function. Each way (register form, fast loop, handlers) gives the same outcome, error text and
// call stack, and the scripts named run on the register form.
TEST_F(FastLoopTest, ConstructionsByNewOnTheRegisterFormGiveWhatTheStackCodeGives) {
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    RegisterTryBuiltins();
    const std::string arg0 = "push.v argument.argument0\n";
    // new <script id>(arguments pushed last first before it)
    const auto construct = [](int id, int count) {
        return "push.i " + std::to_string(100000 + id) + "\nconv.i.v\ncall.i new_struct " +
               std::to_string(count + 1) + "\n";
    };
    // Scripts by id: 0 main, 1 Point(a, b), 2 Thing(v) with statics, 3 Child(v, w) calling Thing, 4 plain
    // (no constructor), 5 Bad(v) raising, 6 Thrower(v) throwing, 7 maker(a) (loops once, as stack code
    // calls it: constructs a Thrower with a text it keeps in self.keep).
    const std::string point = arg0 + "pop.v.v self.px\npush.v argument.argument1\npop.v.v self.py\n";
    const std::string thing =
        "break.e isstaticok\nbt ready\npushi.e 40\npop.v.i static.k\nbreak.e setstatic\n"
        "ready:\n" +
        arg0 + "pop.v.v self.v\npush.v self.k\npop.v.v self.seen\n";
    const std::string child = arg0 + "call.i Thing 1\npopz.v\npush.v argument.argument1\npop.v.v self.w\n";
    const std::string plain = "pushi.e 1\nconv.i.v\nret.v\n";
    const std::string bad = arg0 + "pop.v.v self.a\npushl.v nope\n" + arg0 + "add.v.v\npop.v.v self.b\n";
    const std::string thrower = "pushi.e 7\nconv.i.v\ncall.i throw 1\npopz.v\nexit.i\n";
    const std::string maker =
        "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\n"
        "pushl.v z\npushi.e 1\nset.i.v lt\nbt once\n" +
        arg0 + "push.s \"u\"\nconv.s.v\nadd.v.v\npop.v.v local.k\npushl.v k\npop.v.v self.keep\n" +
        "pushl.v k\n" + construct(6, 1) + "popz.v\npushl.v k\nret.v\n";
    // main's catch at byte 4 gives refs(self.keep): 2 when the text was let go of as the throw passed
    const std::string tryMain =
        "b start\npop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npush.v self.keep\ncall.i refs "
        "1\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    // p = new Point(x, 4); p.px * 10 + p.py
    const std::string newPoint = "pushi.e 4\nconv.i.v\n" + arg0 + construct(1, 2) + "pop.v.v local.p\n";
    const std::string pointValue =
        "pushl.v p\npush.v stacktop.px\npushi.e 10\nmul.i.v\npushl.v p\npush.v "
        "stacktop.py\nadd.v.v\n";
    struct Case {
        std::string main;
        const char* expected;
        std::vector<const char*> onTheForm;  // scripts whose runs take the register form
        // runs taken on it: the caller's and each constructor's the builtin runs (the first of each
        // constructor, which makes the global member the others find; the later ones are frames)
        uint64_t runs;
    };
    const std::vector<Case> cases = {
        {newPoint + pointValue + "ret.v\n", "number:34", {"main", "Point"}, 2},
        // a struct made per turn of a loop, each one stored over the last
        {"pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 100\nset.i.v lt\n"
         "bf done\npushl.v i\n" +
             arg0 + construct(1, 2) +
             "pop.v.v local.p\npushl.v s\npushl.v p\npush.v stacktop.py\nadd.v.v\npop.v.v local.s\npushl.v "
             "i\n"
             "pushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n",
         "number:4950",
         {"main", "Point"},
         2},
        // statics made by the first construction, seen by both: a.seen * 10000 + a.k * 100 + b.v * 10 + a.v
        {"pushi.e 1\nconv.i.v\n" + construct(2, 1) + "pop.v.v local.a\npushi.e 2\nconv.i.v\n" +
             construct(2, 1) +
             "pop.v.v local.b\npushl.v a\npush.v stacktop.seen\npush.i 10000\nmul.i.v\npushl.v a\npush.v "
             "stacktop.k\npushi.e 100\nmul.i.v\nadd.v.v\npushl.v b\npush.v stacktop.v\npushi.e 10\nmul.i.v\n"
             "add.v.v\npushl.v a\npush.v stacktop.v\nadd.v.v\nret.v\n",
         "number:404021",
         {"main", "Thing"},
         2},
        // a child constructor calling its parent's: c.seen * 100 + c.v * 10 + c.w
        {"pushi.e 6\nconv.i.v\npushi.e 5\nconv.i.v\n" + construct(3, 2) +
             "pop.v.v local.c\npushl.v c\npush.v stacktop.seen\npushi.e 100\nmul.i.v\npushl.v c\npush.v "
             "stacktop.v\npushi.e 10\nmul.i.v\nadd.v.v\npushl.v c\npush.v stacktop.w\nadd.v.v\nret.v\n",
         "number:4056",
         {"main", "Thing", "Child"},
         3},
        // ... whose struct has the child's prototype again afterwards: the parent's statics not on it
        {"pushi.e 6\nconv.i.v\npushi.e 5\nconv.i.v\n" + construct(3, 2) +
             "pop.v.v local.c\npushl.v c\npush.v stacktop.k\nret.v\n",
         "error:STRING argument is unset*",
         {"main", "Child"},
         3},
        // the errors: a script that is not a constructor, a value that is no function, a constructor
        // raising (its line and the call stack through the construction)
        {construct(4, 0) + "ret.v\n",
         "error:target function for 'new' must be a constructor| [ \"main (line 0)\" ]",
         {"main"},
         1},
        {arg0 + "pushi.e 5\nconv.i.v\ncall.i new_struct 2\nret.v\n",
         "error:Unable to find a handler for exception TypeError: Trying to construct something that isn't a "
         "function*",
         {"main"},
         1},
        {"pushi.e 9\nconv.i.v\n" + construct(5, 1) + "ret.v\n",
         "error:local variable nope(100001) not set before reading it.| [ \"Bad (line 0)\",\"main (line 0)\" "
         "]",
         {"main", "Bad"},
         2},
        // a constructor throwing through a register frame to a try block of the stack code
        {tryMain + "push.s \"t\"\nconv.s.v\ncall.i maker 1\npopz.v\npush.d 1\nconv.d.v\nret.v\n",
         "number:2",
         {"maker", "Thrower"},
         2},
    };
    const std::vector<std::string> names = {"main",  "Point", "Thing",   "Child",
                                            "plain", "Bad",   "Thrower", "maker"};
    const std::vector<std::string> constructors = {"Point", "Thing", "Child", "Bad", "Thrower"};
    const bool registerForm = VMRegisterFormEnabled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        const std::vector<std::string> codes = {c.main, point, thing, child, plain, bad, thrower, maker};
        std::vector<std::pair<std::string, std::string>> scripts;
        for (size_t i = 0; i < names.size(); ++i) scripts.push_back({names[i], codes[i]});
        std::string outcomes[3];
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            // A fresh global object (where `new` hangs the constructor), as a game has it.
            FreeScriptGlobals();
            m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            GCSetGlobalObject(m_global);
            Build(scripts, {1, 2, 1, 2, 0, 1, 1, 1}, constructors);
            JS_InitGlobals();
            PrepareAll();
            UseLoop(way == 2);
            if (way == 0) {
                for (const char* name : c.onTheForm)
                    EXPECT_TRUE(VMRegister_Runs(Script_Get(Script_Find(name))->m_code)) << name;
            }
            const uint64_t runs = VMRegisterRuns;
            outcomes[way] = Outcome(Real(3), true);
            if (way == 0) {
                EXPECT_EQ(VMRegisterRuns - runs, c.runs);
            }
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
        EXPECT_EQ(outcomes[1], outcomes[2]);
        ExpectOutcome(outcomes[0], c.expected);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

// ---- calls of function values (methods) on the register form ----

namespace {
// twice(x): 2 * x, a builtin called as a function value.
void F_Twice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, argc > 0 && RValue_Kind(&args[0]) == VALUE_REAL ? 2 * args[0].val : -1);
}
}  // namespace

// A call of a function value (`callv`) on the register form: a script method whose code has a
// register form is entered as a register frame (its self the bound struct, else the struct below
// the function); anything else goes the stack code's way (a self named by an instance, a script's
// index or a builtin's method as the function, a value that cannot be called, a method with no
// register form or reading an argument its frame lacks, a constructor called without new). Each
// gives what the fast loop and the handlers give: results, errors with their call stacks, an
// exception through the call, the depth error, the references an argument text holds.
TEST_F(FastLoopTest, FunctionValueCallsOnTheRegisterFormGiveWhatTheStackCodeGives) {
    RegisterStructBuiltins();
    RegisterTryBuiltins();
    RegisterBuiltin("this_struct", VM_FindThisHandler(), 0, 0);
    RegisterBuiltin("twice", F_Twice, 1, 0);
    const int32_t twice = BuiltinFunctionCount() - 1;
    const std::string arg0 = "push.v argument.argument0\n";
    // o: a new struct with k = 5
    const std::string makeO =
        "call.i mkstruct 0\npop.v.v local.o\npushi.e 5\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n";
    // o.<member> = the method of script `script` bound to what `target` pushes (0: unbound)
    const auto bind = [](const char* member, int script, const std::string& target = "pushl.v o\n") {
        return target + "push.i " + std::to_string(100000 + script) +
               "\nconv.i.v\ncall.i bind 2\npushl.v o\npop.v.v stacktop." + member + "\n";
    };
    const std::string unbound = "pushi.e 0\nconv.i.v\n";
    // o.<member>(argument0), o below the function
    const auto callO = [&](const char* member) {
        return arg0 + "pushl.v o\npushl.v o\npush.v stacktop." + member + "\ncallv.v 1\n";
    };
    const std::string selfK = "push.v self.k\n" + arg0 + "add.v.v\nret.v\n";  // self.k + a
    const std::string once =
        "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\npushl.v z\n"
        "pushi.e 1\nset.i.v lt\nbt once\n";
    // main's catch at byte 4 keeps what was thrown in self.caught and gives 42
    const std::string tryMain =
        "b start\npop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npush.d 42\nconv.d.v\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    // rec(a, s) = a + s.f(a, s), without end
    const std::string rec =
        "push.v argument.argument1\n" + arg0 +
        "push.v argument.argument1\npush.v argument.argument1\npush.v stacktop.f\ncallv.v 2\n" + arg0 +
        "add.v.v\nret.v\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;
        std::vector<uint16_t> arguments;
        std::vector<std::string> constructors;
        std::string expected;
        bool enters;  // the register form's own call is taken
    };
    // main passing a joined text (held only by its local) to the method m
    const std::string textArgMain =
        makeO + bind("f", 1) +
        "push.s \"t\"\nconv.s.v\npush.s \"u\"\nconv.s.v\nadd.v.v\npop.v.v local.s\npushl.v s\n"
        "pushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 1\nret.v\n";
    const std::vector<Case> cases = {
        {"a bound method",
         {{"main", makeO + bind("f", 1) + callO("f") + "ret.v\n"}, {"m", selfK}},
         {1, 1},
         {},
         "number:8",
         true},
        {"unbound: the struct below is self",
         {{"main", makeO + bind("f", 1, unbound) + callO("f") + "ret.v\n"}, {"m", selfK}},
         {1, 1},
         {},
         "number:8",
         true},
        // the call reads its self from the local the member was read from, not from a copy
        {"the struct passed as its own argument as well",
         {{"main", makeO + bind("f", 1, unbound) +
                       "pushl.v o\npushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 1\nret.v\n"},
          {"m", "push.v self.k\npush.v argument.argument0\npush.v stacktop.k\nadd.v.v\nret.v\n"}},
         {1, 1},
         {},
         "number:10",
         true},
        // g(s) = s.f(4): the call reads its self from g's argument where it lies
        {"a self read where it lies in an argument",
         {{"main", makeO + bind("f", 2, unbound) + "pushl.v o\ncall.i g 1\nret.v\n"},
          {"g", "pushi.e 4\nconv.i.v\n" + arg0 + "dup.v 0\npush.v stacktop.f\ncallv.v 1\nret.v\n"},
          {"m", selfK}},
         {1, 1, 1},
         {},
         "number:9",
         true},
        {"an argument stored into between its read as self and the call",
         {{"main", makeO + bind("f", 2, unbound) + "pushl.v o\ncall.i g 1\nret.v\n"},
          {"g", "pushi.e 4\nconv.i.v\n" + arg0 +
                    "dup.v 0\npush.v stacktop.f\npushi.e 0\nconv.i.v\npop.v.v argument.argument0\ncallv.v "
                    "1\nret.v\n"},
          {"m", selfK}},
         {1, 1, 1},
         {},
         "number:9",
         true},
        {"an argument holding an instance as self",
         {{"main",
           "pushi.e 0\nconv.i.v\npush.i 100002\nconv.i.v\ncall.i bind 2\npop.v.v self.f\npushi.e "
           "-1\nconv.i.v\ncall.i g 1\nret.v\n"},
          {"g", "pushi.e 4\nconv.i.v\n" + arg0 + "dup.v 0\npush.v stacktop.f\ncallv.v 1\nret.v\n"},
          {"m", arg0 + "pushi.e 2\nmul.i.v\nret.v\n"}},
         {1, 1, 1},
         {},
         "number:8",
         true},  // (the call of g)
        {"a self in a local holding an instance, not a struct",
         {{"main", "pushi.e -1\nconv.i.v\npop.v.v local.o\n" + arg0 + "pushl.v o\n" + unbound +
                       "push.i 100001\nconv.i.v\ncall.i bind 2\ncallv.v 1\nret.v\n"},
          {"m", arg0 + "pushi.e 2\nmul.i.v\nret.v\n"}},
         {1, 1},
         {},
         "number:6",
         false},
        {"bound to another struct",
         {{"main",
           "call.i mkstruct 0\npop.v.v local.p\npushi.e 9\nconv.i.v\npushl.v p\npop.v.v stacktop.k\n" +
               makeO + bind("f", 1, "pushl.v p\n") + callO("f") + "ret.v\n"},
          {"m", selfK}},
         {1, 1},
         {},
         "number:12",
         true},
        // a call in a loop whose head reads a member with a local below it (as a walk over children
        // reads their count): the form drops the local's set check there, and the return from the
        // call must still resume at the call
        {"calls in a loop after dropped reads",
         {{"main",
           makeO + bind("f", 1) +
               "pushi.e 0\npop.v.i local.i\npushi.e 0\nconv.i.v\npop.v.v local.s\neach:\npushl.v i\n"
               "pushl.v o\npush.v stacktop.k\nset.v.v lt\nbf done\npushl.v s\n" +
               callO("f") +
               "add.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb each\ndone:\n"
               "pushl.v s\nret.v\n"},
          {"m", selfK}},
         {1, 1},
         {},
         "number:40",
         true},
        // self.g(a) inside a method: self as a struct value (@@This@@) below the function and read
        // for g
        {"a method of self called from a method",
         {{"main", makeO + bind("f", 1) + bind("g", 2, unbound) + callO("f") + "ret.v\n"},
          {"m", arg0 + "call.i this_struct 0\ncall.i this_struct 0\npush.v stacktop.g\ncallv.v 1\nret.v\n"},
          {"n", selfK}},
         {1, 1, 1},
         {},
         "number:8",
         true},
        {"a method that loops",
         {{"main", makeO + bind("f", 1) + callO("f") + "ret.v\n"}, {"m", once + selfK}},
         {1, 1},
         {},
         "number:8",
         true},
        {"fewer arguments than the method declares",
         {{"main", makeO + bind("f", 1) + callO("f") + "ret.v\n"},
          {"m", "push.v argument.argument1\npop.v.v local.t\npushl.v t\nret.v\n"}},
         {1, 2},
         {},
         "undefined:undefined",
         true},
        {"the struct dropped by its last holder during the call, its member written and read",
         {{"main", makeO + bind("f", 1, unbound) + arg0 +
                       "pushl.v o\npushl.v o\npush.v stacktop.f\npushi.e 0\nconv.i.v\npop.v.v "
                       "local.o\ncallv.v 1\nret.v\n"},
          {"m", arg0 + "pop.v.v self.k\npush.v self.k\npushi.e 1\nadd.i.v\nret.v\n"}},
         {1, 1},
         {},
         "number:4",
         true},
        {"an argument text's references",
         {{"main", textArgMain}, {"m", arg0 + "call.i refs 1\nret.v\n"}},
         {1, 1},
         {},
         "number:3",
         true},
        {"an argument text's references, the method run its own way",
         {{"main", textArgMain}, {"m", arg0 + "call.i refs 1\nret.v\n"}},
         {1, 1},
         {"m"},
         "*",
         false},
        {"an error in the method: its message and call stack",
         {{"main", makeO + bind("f", 1) + callO("f") + "ret.v\n"},
          {"m", "pushl.v nope\n" + arg0 + "add.v.v\nret.v\n"}},
         {1, 1},
         {},
         "error:local variable nope*",
         true},
        {"an exception thrown in the method, caught by stack code two calls out",
         {{"main", tryMain + arg0 + "call.i mid 1\nret.v\n"},
          {"thrower", "pushi.e 7\nconv.i.v\ncall.i throw 1\npopz.v\n" + arg0 + "ret.v\n"},
          {"mid", once + makeO + bind("f", 1) + callO("f") + "ret.v\n"}},
         {1, 1, 1},
         {},
         "number:42",
         true},
        {"a runaway recursion through methods",
         {{"main", makeO + bind("f", 1) + "pushl.v o\n" + arg0 +
                       "pushl.v o\npushl.v o\npush.v stacktop.f\ncallv.v 2\nret.v\n"},
          {"rec", rec}},
         {1, 2},
         {},
         "error:Stack overflow*",
         true},
        {"self named by an instance",
         {{"main", arg0 + "pushi.e -1\nconv.i.v\n" + unbound +
                       "push.i 100001\nconv.i.v\ncall.i bind 2\ncallv.v 1\nret.v\n"},
          {"m", arg0 + "pushi.e 2\nmul.i.v\nret.v\n"}},
         {1, 1},
         {},
         "number:6",
         false},
        {"a script's index as the function",
         {{"main", arg0 + "pushi.e -1\nconv.i.v\npush.i 100001\nconv.i.v\ncallv.v 1\nret.v\n"},
          {"m", arg0 + "pushi.e 2\nmul.i.v\nret.v\n"}},
         {1, 1},
         {},
         "number:6",
         false},
        {"a builtin's method",
         {{"main", arg0 + "pushi.e -1\nconv.i.v\npush.i " + std::to_string(twice) +
                       "\nconv.i.v\ncallv.v 1\nret.v\n"}},
         {1},
         {},
         "number:6",
         false},
        {"a text is no function",
         {{"main",
           makeO + "push.s \"text\"\nconv.s.v\npushl.v o\npop.v.v stacktop.s\n" + callO("s") + "ret.v\n"}},
         {1},
         {},
         "error:*",
         false},
        {"no such member", {{"main", makeO + callO("zz") + "ret.v\n"}}, {1}, {}, "error:*", false},
        {"a method with no register form",  // a with block on a target made at run time keeps its stack code
         {{"main", makeO + bind("f", 1) + callO("f") + "ret.v\n"},
          {"m",
           "pushi.e -1\nconv.i.v\nconv.v.i\npushenv end\nbody:\nend:\npopenv body\n" + arg0 + "ret.v\n"}},
         {1, 1},
         {},
         "number:3",
         false},
        {"a method with no register form raising: its message and call stack",
         {{"main", makeO + bind("f", 1) + callO("f") + "ret.v\n"},
          {"m", "pushi.e -1\nconv.i.v\nconv.v.i\npushenv end\nbody:\nend:\npopenv body\npushl.v nope\n" +
                    arg0 + "add.v.v\nret.v\n"}},
         {1, 1},
         {},
         "error:local variable nope(100000) not set before reading it.| [ \"m (line 0)\",\"main\" ]",
         false},
        {"a method reading an argument its frame lacks",
         {{"main", makeO + bind("f", 1) + callO("f") + "ret.v\n"},
          {"m", "push.v argument.argument2\npop.v.v local.t\npushl.v t\nret.v\n"}},
         {1, 1},
         {},
         "*",
         false},
        {"a constructor called without new",
         {{"main", makeO + bind("f", 1, unbound) + callO("f") + "ret.v\n"}, {"ctor", selfK}},
         {1, 1},
         {"ctor"},
         "number:8",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        const std::string outcome = ScriptsInBothLoops(c.scripts, c.arguments, c.constructors);
        ExpectOutcome(outcome, c.expected);
        EXPECT_EQ(VMRegisterCalls > before, c.enters) << outcome;
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

// A callee's return on the register form lets go of what its window still holds (a local's text)
// and skips the release only where the slots' kinds show nothing to let go of: main joins a text
// held only by its local, passes it to f, drops f's result and gives the text's references after
// (its local's and refs' own argument: 2 when f let go of every copy it made).
TEST_F(FastLoopTest, AReturnBetweenRegisterFramesLetsGoOfWhatItsWindowHolds) {
    const std::string main =
        "push.s \"t\"\nconv.s.v\npush.s \"u\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n"
        "pushl.v s\ncall.i f 1\npopz.v\npushl.v s\ncall.i refs 1\nret.v\n";
    const std::string keepT = "push.v argument.argument0\npop.v.v local.t\n";
    struct Case {
        const char* what;
        std::string f;
    };
    const Case cases[] = {
        {"a text left in a local, a number returned", keepT + "pushi.e 1\nconv.i.v\nret.v\n"},
        {"a text left in a local at exit", keepT + "exit.i\n"},
        {"a text left in a local at the end of the code", keepT},
        {"the local's text returned", keepT + "pushl.v t\nret.v\n"},
        {"a text joined in a temporary returned",
         "push.v argument.argument0\npush.s \"v\"\nconv.s.v\nadd.v.v\nret.v\n"},
        {"numbers only", "pushi.e 2\nconv.i.v\npop.v.v local.t\npushl.v t\npushi.e 3\nmul.i.v\nret.v\n"},
        // n a text or a number by the way taken (a number at the return), then t the text: the
        // return finds the number first and must still let go of the text
        {"a local that may hold a text holding a number, then a text",
         "push.v argument.argument0\npop.v.v local.n\npushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\n"
         "set.v.v lt\nbf keep\npushi.e 7\nconv.i.v\npop.v.v local.n\nkeep:\n" +
             keepT + "pushi.e 1\nconv.i.v\nret.v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        EXPECT_EQ(ScriptsInBothLoops({{"main", main}, {"f", c.f}}, {1, 1}), "number:2");
        EXPECT_GT(VMRegisterCalls, before);
    }
}

namespace {
// shrink(a): the array a names emptied in place, its items let go of.
void F_Shrink(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, 0);
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_ARRAY || !args[0].pRefArray) return;
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    for (int32_t i = 0; i < array->m_length; ++i) RValue_Free(&array->m_items[i]);
    array->SetLength(0);
}
}  // namespace

// A method called on an element (`a[i].m(...)`, `a[i].b.m(...)`): the struct the element read left
// in its temporary is both the member read's owner and the call's self, never copied again. The
// method may store into the array it was called from, drop it or empty it: the results, errors
// with their call stacks and what the array holds after are the stack code's, and the struct stays
// self through the call once nothing else holds it.
TEST_F(FastLoopTest, AMethodCalledOnAnElementGivesWhatTheStackCodeGives) {
    RegisterStructBuiltins();
    RegisterBuiltin("shrink", F_Shrink, 1, 0);
    const std::string arg0 = "push.v argument.argument0\n";
    // o: a new struct with k = 5 and f = the method m (script 1), unbound
    const std::string makeO =
        "call.i mkstruct 0\npop.v.v local.o\npushi.e 5\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n"
        "pushi.e 0\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i bind 2\npushl.v o\npop.v.v stacktop.f\n";
    const std::string intoList = makeO + "pushl.v o\npushi.e 0\npop.v.v global.list[]\n";
    // list[0].f(3): the element read, copied by a dup for the member read, the call
    const std::string call =
        arg0 + "pushi.e 0\npush.v global.list[]\ndup.v 0\npush.v stacktop.f\ncallv.v 1\n";
    const std::string selfK = "push.v self.k\n" + arg0 + "add.v.v\nret.v\n";  // self.k + a
    struct Case {
        const char* what;
        std::string main, m;
        std::string expected;
        bool enters;  // the register form's own call is taken
    };
    const std::vector<Case> cases = {
        {"an element of a global's array", intoList + call + "ret.v\n", selfK, "number:8", true},
        {"an element of a local's array",
         makeO + "pushl.v o\npushi.e 0\npop.v.v local.a[]\n" + arg0 +
             "pushi.e 0\npush.v local.a[]\ndup.v 0\npush.v stacktop.f\ncallv.v 1\nret.v\n",
         selfK, "number:8", true},
        {"a[i].b.m(): the member of an element",
         makeO +
             "call.i mkstruct 0\npop.v.v local.h\npushl.v o\npushl.v h\npop.v.v stacktop.b\n"
             "pushl.v h\npushi.e 0\npop.v.v global.list[]\n" +
             arg0 +
             "pushi.e 0\npush.v global.list[]\npush.v stacktop.b\ndup.v 0\npush.v stacktop.f\ncallv.v 1\n"
             "ret.v\n",
         selfK, "number:8", true},
        {"the method stores into the element it was called on",
         intoList + call + "pushi.e 0\npush.v global.list[]\nadd.v.v\nret.v\n",
         "pushi.e 7\nconv.i.v\npushi.e 0\npop.v.v global.list[]\n" + selfK, "number:15", true},
        {"the method drops the array, then writes and reads its self",
         intoList + "pushi.e 0\nconv.i.v\npop.v.v local.o\n" + call + "ret.v\n",
         "pushi.e 0\nconv.i.v\npop.v.v global.list\n" + arg0 +
             "pop.v.v self.k\npush.v self.k\npushi.e 1\nadd.i.v\nret.v\n",
         "number:4", true},
        {"the method empties the array; the element read after fails",
         intoList + call + "pushi.e 0\npush.v global.list[]\nadd.v.v\nret.v\n",
         "push.v global.list\ncall.i shrink 1\npopz.v\n" + selfK, "error:*", true},
        {"the method empties the array, its result kept",
         intoList + "pushi.e 0\nconv.i.v\npop.v.v local.o\n" + call + "ret.v\n",
         "push.v global.list\ncall.i shrink 1\npopz.v\n" + selfK, "number:8", true},
        {"an error in the method: its message and call stack", intoList + call + "ret.v\n",
         "pushl.v nope\n" + arg0 + "add.v.v\nret.v\n", "error:local variable nope*", true},
        // the member read is the handler's (its owner an instance), which must leave the element's
        // value in place for the call
        {"the element names an instance whose variable holds the method",
         "pushi.e 0\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i bind 2\npop.v.v self.f\npushi.e -1\nconv.i.v\n"
         "pushi.e 0\npop.v.v global.list[]\n" +
             call + "ret.v\n",
         arg0 + "pushi.e 2\nmul.i.v\nret.v\n", "number:6", false},
        {"the element is a number: the member read's error",
         "pushi.e 4\nconv.i.v\npushi.e 0\npop.v.v global.list[]\n" + call + "ret.v\n", selfK, "error:*",
         false},
        {"the element's struct has no such method",
         intoList + arg0 + "pushi.e 0\npush.v global.list[]\ndup.v 0\npush.v stacktop.zz\ncallv.v 1\nret.v\n",
         selfK, "error:*", false},
        {"the element is a text: the member read's error",
         "push.s \"t\"\nconv.s.v\npushi.e 0\npop.v.v global.list[]\n" + call + "ret.v\n", selfK, "error:*",
         false},
        {"no such element",
         intoList + arg0 + "pushi.e 2\npush.v global.list[]\ndup.v 0\npush.v stacktop.f\ncallv.v 1\nret.v\n",
         selfK, "error:*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        const std::string outcome = ScriptsInBothLoops({{"main", c.main}, {"m", c.m}}, {1, 1});
        ExpectOutcome(outcome, c.expected);
        EXPECT_EQ(VMRegisterCalls > before, c.enters) << outcome;
    }
}

// One call site of a method value on the register form meeting different methods by turns: what
// the site learnt of the last method it entered (its frame's size, its room check) serves only a
// call of that same code, and every other (another method, one declaring more arguments, a
// constructor, code with no register form, a value that cannot be called) is decided anew, with
// the results, errors and the number of calls the form enters as they should be.
TEST_F(FastLoopTest, AMethodCallSiteMeetingOtherMethodsGivesWhatTheStackCodeGives) {
    RegisterStructBuiltins();
    RegisterBuiltin("this_struct", VM_FindThisHandler(), 0, 0);
    RegisterBuiltin("argc", F_ArgumentCount, 0, 0);
    const std::string arg0 = "push.v argument.argument0\n";
    // o and p: new structs with k = 5 and 9; o.f = script 2 bound to o, p.f = what `pf` pushes
    const auto structs = [](const std::string& pf) {
        return "call.i mkstruct 0\npop.v.v local.o\npushi.e 5\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n"
               "pushl.v o\npush.i 100002\nconv.i.v\ncall.i bind 2\npushl.v o\npop.v.v stacktop.f\n"
               "call.i mkstruct 0\npop.v.v local.p\npushi.e 9\nconv.i.v\npushl.v p\npop.v.v stacktop.k\n" +
               pf + "pushl.v p\npop.v.v stacktop.f\n";
    };
    const std::string boundP = "pushl.v p\npush.i 100003\nconv.i.v\ncall.i bind 2\n";
    // t = a fresh text; o.f(1) with t below the function (o.f bound to o) * 10 + refs(t)
    const std::string textBelow =
        "push.s \"te\"\nconv.s.v\npush.s \"xt\"\nconv.s.v\nadd.v.v\npop.v.v local.t\npushi.e 1\nconv.i.v\n"
        "pushl.v t\npushl.v o\npush.v stacktop.f\ncallv.v 1\npush.i 10\nmul.i.v\npushl.v t\ncall.i refs 1\n"
        "add.v.v\nret.v\n";
    // callf(s, a) = s.f(a): the one site
    const std::string callf =
        "push.v argument.argument1\npush.v argument.argument0\npush.v argument.argument0\npush.v "
        "stacktop.f\ncallv.v 1\nret.v\n";
    const auto viaF = [](const char* s) {
        return std::string("pushi.e 1\nconv.i.v\npushl.v ") + s + "\ncall.i callf 2\n";
    };
    // callf(o, 1) + callf(p, 1) + callf(o, 1)
    const std::string byTurns = viaF("o") + viaF("p") + "add.v.v\n" + viaF("o") + "add.v.v\nret.v\n";
    const std::string selfK = "push.v self.k\n" + arg0 + "add.v.v\nret.v\n";  // self.k + a
    // a * k
    const auto times = [&](int k) { return arg0 + "push.i " + std::to_string(k) + "\nmul.i.v\nret.v\n"; };
    // local s: a new struct whose f is script `script` bound to it
    const auto more = [](const char* s, int script) {
        const std::string local = std::string("local.") + s, push = std::string("pushl.v ") + s + "\n";
        return "call.i mkstruct 0\npop.v.v " + local + "\n" + push + "push.i " +
               std::to_string(100000 + script) + "\nconv.i.v\ncall.i bind 2\n" + push +
               "pop.v.v stacktop.f\n";
    };
    struct Case {
        const char* what;
        std::string main;
        std::string n;  // script 3
        std::vector<uint16_t> arguments;
        std::vector<std::string> constructors;
        std::string expected;
        uint64_t entered;  // calls the register form enters (callf's and the methods')
        std::vector<std::pair<std::string, std::string>> more = {};  // scripts 4 on
    };
    const std::vector<Case> cases = {
        {"two methods by turns",
         structs(boundP) + byTurns,
         arg0 + "push.i 100\nmul.i.v\nret.v\n",
         {1, 2, 1, 1},
         {},
         "number:112",
         6},
        {"the same method bound, then unbound with another self below it",
         structs("pushi.e 0\nconv.i.v\npush.i 100002\nconv.i.v\ncall.i bind 2\n") + byTurns,
         arg0 + "ret.v\n",
         {1, 2, 1, 1},
         {},
         "number:22",
         6},
        {"a method declaring more arguments than the one before",
         structs(boundP) + viaF("o") + "popz.v\n" + viaF("p") + "ret.v\n",
         "push.v argument.argument2\npop.v.v local.t\ncall.i argc 0\nret.v\n",
         {1, 2, 1, 3},
         {},
         "number:3",
         4},
        {"a constructor called without new after a method",
         structs(boundP) + byTurns,
         selfK,
         {1, 2, 1, 1},
         {"n"},
         "number:22",
         5},
        {"a method with no register form after one with one",
         structs(boundP) + byTurns,
         "pushi.e -1\nconv.i.v\nconv.v.i\npushenv end\nbody:\nend:\npopenv body\n" + arg0 + "ret.v\n",
         {1, 2, 1, 1},
         {},
         "number:13",
         5},
        {"a value that cannot be called after a method",
         structs("push.s \"text\"\nconv.s.v\n") + byTurns,
         arg0 + "ret.v\n",
         {1, 2, 1, 1},
         {},
         "error:*",
         3},
        // the bound o the self, the text let go of at the entry (refs: t's and the argument's)
        {"a bound method called with a text below it",
         structs(boundP) + textBelow,
         arg0 + "ret.v\n",
         {1, 2, 1, 1},
         {},
         "number:62",
         1},
        // five methods through the one site, then the first two again: more than it keeps by turns
        {"more methods by turns than the site keeps",
         structs(boundP) + more("q", 4) + more("r", 5) + more("t", 6) + viaF("o") + viaF("p") + "add.v.v\n" +
             viaF("q") + "add.v.v\n" + viaF("r") + "add.v.v\n" + viaF("t") + "add.v.v\n" + viaF("o") +
             "add.v.v\n" + viaF("p") + "add.v.v\nret.v\n",
         times(100),
         {1, 2, 1, 1, 1, 1, 1},
         {},
         "number:111212",
         14,
         {{"s4", times(1000)}, {"s5", times(10000)}, {"s6", times(100000)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> scripts = {
            {"main", c.main}, {"callf", callf}, {"m", selfK}, {"n", c.n}};
        scripts.insert(scripts.end(), c.more.begin(), c.more.end());
        const uint64_t before = VMRegisterCalls;
        const std::string outcome = ScriptsInBothLoops(scripts, c.arguments, c.constructors);
        ExpectOutcome(outcome, c.expected);
        EXPECT_EQ(VMRegisterCalls - before, c.entered) << outcome;
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

namespace {
// bindself(id): script id's method value bound to the calling instance.
void F_BindSelf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue method;
    if (argc < 1 || !MakeMethodForFunctionId(&method, RValueToInt32(&args[0]))) return;
    auto* fn = static_cast<CScriptRef*>(method.pObj);
    fn->m_boundSelf.pObj = self;
    fn->m_boundSelf.flags = 0;
    fn->m_boundSelf.kind = VALUE_OBJECT;
    RValue_Free(&result);
    result = method;
}
// unbind(f): the function value's bound self let go of, as a sequence's message calls it.
void F_Unbind(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0 && RValue_IsFunctionObject(&args[0]))
        RValue_FreeAndUndefine(&static_cast<CScriptRef*>(args[0].pObj)->m_boundSelf);
    RValue_SetReal(&result, 0);
}
// remake(s, id): the function object s.f holds (nothing else holds it) deleted at once and script
// id's unbound method value made in its block, as the allocator may give a deleted object's block
// to the next one made.
void F_Remake(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (argc < 2 || RValue_Kind(&args[0]) != VALUE_OBJECT || !args[0].pObj) return;
    RValue* cell = args[0].pObj->GetPropertyRef(VariableIdMake("f"));
    CScript* script = Script_Get(RValueToInt32(&args[1]) - 100000);
    if (!cell || !RValue_IsFunctionObject(cell) || !script) return;
    auto* old = static_cast<CScriptRef*>(cell->pObj);
    old->~CScriptRef();
    auto* made = new (old) CScriptRef(0, VALUE_UNSET);
    made->m_script = script;
    made->m_boundSelf.kind = VALUE_UNDEFINED;
    RValue_SetReal(&result, 0);
}
// dropform(id): script id's register form dropped, as a recompile drops it.
void F_DropForm(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) VMRegister_Free(Script_Get(RValueToInt32(&args[0]) - 100000)->m_code);
    RValue_SetReal(&result, 0);
}
}  // namespace

// One method call site (`callf(s, a) = s.f(a)`) called again and again while what its call depends
// on changes between the calls: the function value rebound, replaced, shared by two structs, bound
// to an instance, a constructor, a script's index, a builtin; and, with the same function object,
// a member added to it, its bound self let go of, the object deleted and another made at its
// address, the method's register form dropped. What the site keeps of the methods it entered must
// serve none of them: the results, errors and the calls the form enters are the stack code's.
TEST_F(FastLoopTest, AMethodCallSiteCalledAgainAfterItsFunctionChangedGivesWhatTheStackCodeGives) {
    RegisterStructBuiltins();
    RegisterBuiltin("bindself", F_BindSelf, 1, 0);
    RegisterBuiltin("unbind", F_Unbind, 1, 0);
    RegisterBuiltin("remake", F_Remake, 2, 0);
    RegisterBuiltin("dropform", F_DropForm, 1, 0);
    RegisterBuiltin("twice", F_Twice, 1, 0);
    const int32_t twice = BuiltinFunctionCount() - 1;
    const std::string arg0 = "push.v argument.argument0\n";
    // scripts: 0 main, 1 callf, 2 m (self.k * 10 + other.k + a), 3 n (a * 100), 4 c (a constructor)
    const std::string callf =
        "push.v argument.argument1\npush.v argument.argument0\npush.v argument.argument0\npush.v "
        "stacktop.f\ncallv.v 1\nret.v\n";
    const std::string m =
        "push.v self.k\npush.i 10\nmul.i.v\npush.v other.k\nadd.v.v\n" + arg0 + "add.v.v\nret.v\n";
    const std::string n = arg0 + "push.i 100\nmul.i.v\nret.v\n";
    // o and p: structs with k = 5 and 9; the calling instance's k = 7
    const std::string start =
        "pushi.e 7\nconv.i.v\npop.v.v self.k\n"
        "call.i mkstruct 0\npop.v.v local.o\npushi.e 5\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n"
        "call.i mkstruct 0\npop.v.v local.p\npushi.e 9\nconv.i.v\npushl.v p\npop.v.v stacktop.k\n";
    // o.f = function `id` bound to what `target` pushes (unbound: 0)
    const auto setF = [](int id, const std::string& target = "pushl.v o\n") {
        return target + "push.i " + std::to_string(id) +
               "\nconv.i.v\ncall.i bind 2\npushl.v o\npop.v.v stacktop.f\n";
    };
    const std::string unbound = "pushi.e 0\nconv.i.v\n", toP = "pushl.v p\n";
    const auto id = [](int script) { return 100000 + script; };
    // callf(o, 1), added to what is below it when `add`
    const auto viaO = [](bool add = true) {
        return std::string("pushi.e 1\nconv.i.v\npushl.v o\ncall.i callf 2\n") + (add ? "add.v.v\n" : "");
    };
    const std::string first = viaO(false);
    struct Case {
        const char* what;
        std::string main;
        std::string expected;
        uint64_t entered;  // calls the register form enters (callf's and the methods')
    };
    const std::vector<Case> cases = {
        {"the same bound method twice", setF(id(2)) + first + viaO() + "ret.v\n", "number:116", 4},
        {"rebound to another struct", setF(id(2)) + first + setF(id(2), toP) + viaO() + "ret.v\n",
         "number:156", 4},
        {"replaced by another method", setF(id(2)) + first + setF(id(3)) + viaO() + "ret.v\n", "number:158",
         4},
        {"one unbound function shared by two structs: self the struct below each time",
         setF(id(2), unbound) + "pushl.v o\npush.v stacktop.f\npushl.v p\npop.v.v stacktop.f\n" + first +
             "pushi.e 1\nconv.i.v\npushl.v p\ncall.i callf 2\nadd.v.v\n" + viaO() + "ret.v\n",
         "number:214", 6},
        {"bound to the calling instance",
         "push.i " + std::to_string(id(2)) +
             "\nconv.i.v\ncall.i bindself 1\npushl.v o\npop.v.v stacktop.f\n" + first + viaO() + "ret.v\n",
         "number:156", 4},
        {"a constructor called as a method", setF(id(4), unbound) + first + viaO() + "ret.v\n", "number:116",
         2},
        {"a script's index, then a method, then the index again",
         "push.i " + std::to_string(id(3)) + "\nconv.i.v\npushl.v o\npop.v.v stacktop.f\n" + first +
             setF(id(2)) + viaO() + "push.i " + std::to_string(id(3)) +
             "\nconv.i.v\npushl.v o\npop.v.v stacktop.f\n" + viaO() + "ret.v\n",
         "number:258", 4},
        {"a builtin's function value, then a method, then the builtin again",
         setF(twice, unbound) + first + setF(id(2)) + viaO() + setF(twice, unbound) + viaO() + "ret.v\n",
         "number:62", 4},
        // the same function object from here on
        {"a member added to the function between calls",
         setF(id(2)) + first + "pushi.e 1\nconv.i.v\npushl.v o\npush.v stacktop.f\npop.v.v stacktop.x\n" +
             viaO() + "ret.v\n",
         "number:116", 3},
        {"its bound self let go of between calls",
         setF(id(2), toP) + first + "pushl.v o\npush.v stacktop.f\ncall.i unbind 1\npopz.v\n" + viaO() +
             "ret.v\n",
         "number:156", 4},
        {"deleted and another made at its address between calls",
         setF(id(2), toP) + first + "push.i " + std::to_string(id(3)) +
             "\nconv.i.v\npushl.v o\ncall.i remake 2\nadd.v.v\n" + viaO() + "ret.v\n",
         "number:198", 4},
        {"the method's register form dropped between calls",
         setF(id(2)) + first + "push.i " + std::to_string(id(2)) + "\nconv.i.v\ncall.i dropform 1\npopz.v\n" +
             viaO() + "ret.v\n",
         "number:116", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        const std::string outcome =
            ScriptsInBothLoops({{"main", start + c.main}, {"callf", callf}, {"m", m}, {"n", n}, {"c", m}},
                               {1, 2, 1, 1, 1}, {"c"});
        ExpectOutcome(outcome, c.expected);
        EXPECT_EQ(VMRegisterCalls - before, c.entered) << outcome;
    }
}

// A script call site that entered its callee's form, run again after that form was dropped (as a
// recompile drops it) with nothing changed in the script's code: the site must not enter the form
// it knew, and the call goes the general way with the stack code's result.
TEST_F(FastLoopTest, AScriptCallSiteWhoseCalleesFormWasDroppedGoesTheGeneralWay) {
    const bool registerForm = VMRegisterFormEnabled;
    VMRegisterFormEnabled = true;
    Build({{"main", "push.v argument.argument0\ncall.i f 1\nret.v\n"},
           {"f", "push.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n"}});
    PrepareAll();
    uint64_t calls = VMRegisterCalls;
    EXPECT_EQ(Outcome(Real(3)), "number:4");
    EXPECT_EQ(VMRegisterCalls, calls + 1);
    VMRegister_Free(Script_Get(Script_Find("f"))->m_code);
    calls = VMRegisterCalls;
    EXPECT_EQ(Outcome(Real(5)), "number:6");
    EXPECT_EQ(VMRegisterCalls, calls);
    VMRegisterFormEnabled = registerForm;
    Script_Free();
}

// script_execute(i, ...) of a script's index held in a local, an element or an argument: entered
// on the register form as a call of that script (its frame padded to the declared count, or the
// extra arguments kept; self and other the caller's), what the builtin gives in the stack loop and
// by the handlers; an index that names no script raises the builtin's error at the call's line,
// and one site calling two scripts by turns keeps to each.
TEST_F(FastLoopTest, ScriptExecuteOfAnIndexEntersTheScriptOnTheFormAndGivesWhatTheBuiltinGives) {
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    RegisterStructBuiltins();
    RegisterBuiltin("script_execute", F_Execute, -1, 0);
    const BuiltinHandler saved = VM_ScriptExecuteHandler();
    VM_SetScriptExecuteHandler(F_Execute);
    // scripts: 0 main, 1 f(a, b) = a * 10 + b + self.k * 1000 + other.k * 10000 (b undefined: -1),
    // 2 g(a) = argument_count * 100 + a, 3 down(n) = n + script_execute(down, n - 1), 0 at 0,
    // 4 h(a) = script_execute(f, a, 3)
    const std::string f =
        "push.v argument.argument1\npushb.v undefined\nset.v.v eq\nbf given\npush.i -1\nconv.i.v\n"
        "pop.v.v argument.argument1\ngiven:\npush.v argument.argument0\npushi.e 10\nmul.i.v\n"
        "push.v argument.argument1\nadd.v.v\npush.v self.k\npush.i 1000\nmul.i.v\nadd.v.v\n"
        "push.v other.k\npush.i 10000\nmul.i.v\nadd.v.v\nret.v\n";
    const std::string g =
        "pushb.v argument_count\npushi.e 100\nmul.i.v\npush.v argument.argument0\nadd.v.v\nret.v\n";
    const std::string down =
        "push.v argument.argument0\npushi.e 0\nset.i.v le\nbf more\npushi.e 0\nconv.i.v\nret.v\nmore:\n"
        "push.v argument.argument0\npush.v argument.argument0\npushi.e 1\nsub.i.v\npush.i 100003\n"
        "conv.i.v\ncall.i script_execute 2\nadd.v.v\nret.v\n";
    const std::string h =
        "pushi.e 3\nconv.i.v\npush.v argument.argument0\npush.i 100001\nconv.i.v\ncall.i script_execute "
        "3\nret.v\n";
    const std::string start = "pushi.e 7\nconv.i.v\npop.v.v self.k\n";
    const auto index = [](int script) {
        return "push.i " + std::to_string(100000 + script) + "\nconv.i.v\n";
    };
    // script_execute(s, 2, 3), s the local
    const std::string callS =
        "pushi.e 3\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v s\ncall.i script_execute 3\n";
    struct Case {
        const char* what;
        std::string main;
        std::string expected;
        uint64_t entered;  // calls the register form enters
    };
    const std::vector<Case> cases = {
        {"the index in a local", index(1) + "pop.v.v local.s\n" + callS + "ret.v\n", "number:77023", 1},
        {"too few arguments: padded to the declared count",
         index(1) + "pop.v.v local.s\npushi.e 4\nconv.i.v\npushl.v s\ncall.i script_execute 2\nret.v\n",
         "number:77039", 1},
        {"more arguments than declared, argument_count theirs",
         index(2) + "pop.v.v local.s\n" + callS + "ret.v\n", "number:202", 1},
        {"the index read from an element, two scripts by turns at one site",
         index(1) + "pushi.e 0\npop.v.v local.a[]\n" + index(2) + "pushi.e 1\npop.v.v local.a[]\n" +
             "pushi.e 0\npop.v.i local.i\n"
             "pushi.e 0\npop.v.i local.t\nloop:\npushl.v i\npushi.e 4\nset.i.v lt\nbf done\n"
             "pushl.v t\npushi.e 3\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v i\npushi.e 2\nmod.i.v\nconv.v.i\n"
             "push.v local.a[]\ncall.i script_execute 3\nadd.v.v\npop.v.v local.t\npushl.v i\npushi.e 1\n"
             "add.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v t\nret.v\n",
         "number:154450", 4},
        {"from a method of a struct (k = 5): self that struct, other the calling instance",
         "call.i mkstruct 0\npop.v.v local.o\npushi.e 5\nconv.i.v\npushl.v o\npop.v.v stacktop.k\n"
         "pushl.v o\npush.i 100004\nconv.i.v\ncall.i bind 2\npop.v.v local.m\n"
         "pushi.e 2\nconv.i.v\npushl.v o\npushl.v m\ncallv.v 1\nret.v\n",
         "number:75023", 2},
        {"recursion through script_execute",
         "pushi.e 20\nconv.i.v\n" + index(3) + "call.i script_execute 2\nret.v\n", "number:210", 21},
        {"an index naming no script: the builtin's error at the call",
         index(1) + "pop.v.v local.s\n" + callS + "pop.v.v local.r\n" + index(40) + "pop.v.v local.s\n" +
             callS + "ret.v\n",
         "error:Trying to execute non-existing script.*", 1},
        {"a builtin's index: the builtin's way", "pushi.e 2\nconv.i.v\npop.v.v local.s\n" + callS + "ret.v\n",
         "error:Trying to execute non-existing script.*", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = VMRegisterCalls;
        const std::string outcome =
            ScriptsInBothLoops({{"main", start + c.main}, {"f", f}, {"g", g}, {"down", down}, {"h", h}},
                               {1, 2, 1, 1, 1}, {}, {"main", "f", "g", "down", "h"});
        ExpectOutcome(outcome, c.expected);
        EXPECT_EQ(VMRegisterCalls - before, c.entered) << outcome;
    }
    VM_SetScriptExecuteHandler(saved);
    FreeBuiltinVariables();
    BuiltinInstanceVariableCount = savedInstanceCount;
    CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
}

// Arithmetic and compares with an int32 or int64 on a side (a buffer's byte, a bitwise result)
// and joins of two texts run inline on the register form: the handler's kinds (int32 with int32 an
// int32, an int64 on a side an int64, both wrapping; a real on a side a real), its rounding and
// its compares, the operands it takes let go of and the ones it only reads kept. What the inline
// cases leave (an integer zero divisor, a text with a number, a local never stored) raises the
// handler's error at the same line.
TEST_F(FastLoopTest, IntegersOnASideAndJoinsOfTextsOnTheRegisterFormGiveWhatTheStackCodeGives) {
    using Case = RegisterCase;
    const std::string yesNo = "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    const auto int32 = [](int32_t n) { return Value(VALUE_INT32, n); };
    const std::string refsOfX = "pushl.v x\ncall.i refs 1\nret.v\n";
    const std::vector<Case> cases = {
        // add, sub, mul, div, mod of an int32 value with an int32 constant, a value and a real
        {"pushl.v x\npushi.e 7\nmul.i.v\nret.v\n", int32(13), "int32:91"},
        {"pushl.v x\npushi.e 1\nadd.i.v\nret.v\n", int32(INT32_MAX), "int32:-2147483648"},
        {"pushl.v x\npushl.v x\nsub.v.v\nret.v\n", int32(13), "int32:0"},
        {"pushi.e 100\npushl.v x\nsub.v.i\nret.v\n", int32(13), "int32:87"},
        {"pushl.v x\npush.d 0.5\nadd.d.v\nret.v\n", int32(13), "number:13.50"},
        {"pushl.v x\npush.d 2\nconv.d.v\nmul.v.v\nret.v\n", int32(13), "number:26"},
        {"pushl.v x\npushi.e 2\ndiv.i.v\nret.v\n", int32(7), "int32:3"},
        {"pushl.v x\npush.i -1\ndiv.i.v\nret.v\n", int32(INT32_MIN), "int32:-2147483648"},
        {"pushl.v x\npush.d 2\ndiv.d.v\nret.v\n", int32(7), "number:3.50"},
        {"pushl.v x\npushi.e 3\nmod.i.v\nret.v\n", int32(-7), "int32:-1"},
        {"pushl.v x\npush.d 2.5\nmod.d.v\nret.v\n", int32(7), "number:2"},
        {"push.d 7.5\nconv.d.v\npushl.v x\nmod.v.v\nret.v\n", int32(2), "number:1.50"},
        // an int64 on a side
        {"pushl.v x\npushi.e 2\nmul.i.v\nret.v\n", Value(VALUE_INT64, int64_t(1) << 40),
         "int64:2199023255552"},
        {"pushl.v x\npushl.v x\nadd.v.v\nret.v\n", Value(VALUE_INT64, INT64_MAX), "int64:-2"},
        {"pushl.v x\npushi.e 3\nmod.i.v\nret.v\n", Value(VALUE_INT64, -7), "int64:-1"},
        // zero divisors and what no inline case takes: the handler's error and line
        {"pushl.v x\npushi.e 0\ndiv.i.v\nret.v\n", int32(7), "error:*"},
        {"pushl.v x\npushi.e 0\nmod.i.v\nret.v\n", Value(VALUE_INT64, 7), "error:*"},
        {"pushl.v x\npush.d 0\nmod.d.v\nret.v\n", int32(7), "error:*"},
        {"pushl.v x\npush.d 0\ndiv.d.v\nret.v\n", int32(7), "number:*"},
        {"pushl.v x\npushi.e 1\nsub.i.v\nret.v\n", Text("s"), "error:*"},
        {"pushl.v x\npushl.v rnone\nadd.v.v\nret.v\n", int32(1), "error:local variable rnone*"},
        // compares, into a bool and jumped on
        {"pushl.v x\npushi.e 5\nset.i.v eq\nconv.b.v\nret.v\n", int32(5), "bool:1"},
        {"pushl.v x\npush.d 4.5\nset.d.v gt\nbf no\n" + yesNo, int32(5), "number:1"},
        {"pushl.v x\npush.d 5.5\nset.d.v ge\nbf no\n" + yesNo, int32(5), "number:0"},
        {"pushl.v x\npushl.v x\nset.v.v ne\nconv.b.v\nret.v\n", Value(VALUE_INT64, int64_t(1) << 40),
         "bool:0"},
        {"pushl.v x\npushi.e 0\nset.i.v lt\nbf no\n" + yesNo, Value(VALUE_INT64, INT64_MIN), "number:1"},
        {"pushi.e 3\nconv.i.v\npushl.v x\nset.v.v le\nconv.b.v\nret.v\n", int32(3), "bool:1"},
        {"pushl.v x\npushi.e 1\nset.i.v lt\nbf no\n" + yesNo, Text("s"), "*"},
        // joins: typed texts and values, a temporary grown in place, the local kept as it was
        {"push.s \"a\"\npush.s \"b\"\nadd.s.s\nconv.s.v\nret.v\n", int32(0), "string:ab"},
        {"pushl.v x\npush.s \"-\"\nadd.s.v\nret.v\n", Text("ab"), "string:ab-"},
        {"push.s \"<\"\npushl.v x\nadd.v.s\nret.v\n", Text("ab"), "string:<ab"},
        {"pushl.v x\npush.s \"1\"\nadd.s.v\npush.s \"2\"\nadd.s.v\npushl.v x\nadd.v.v\nret.v\n", Text("ab"),
         "string:ab12ab"},
        {"pushl.v x\npush.s \"1\"\nadd.s.v\npop.v.v local.t\npushl.v t\npushl.v x\nadd.v.v\npop.v.v "
         "local.t\n" +
             refsOfX,
         Text("ab"), "*"},
        {"pushl.v x\npushl.v x\nadd.v.v\npushl.v x\nadd.v.v\npop.v.v local.x\n" + refsOfX, Text("ab"), "*"},
        // a temporary holding the local's text (a member read back): taken by the join, never grown
        {"pushl.v x\npop.v.v self.jm\npush.s \"<\"\npush.v self.jm\nadd.v.s\npop.v.v local.t\n" + refsOfX,
         Text("ab"), "*"},
        {"pushl.v x\npop.v.v self.jm\npush.v self.jm\npush.s \">\"\nadd.s.v\npop.v.v local.t\npushl.v x\n"
         "pushl.v t\nadd.v.v\nret.v\n",
         Text("ab"), "string:abab>"},
        {"pushl.v x\npush.s \"a\"\nadd.s.v\nret.v\n", Real(1), "*"},
        {"pushl.v rnone\npush.s \"a\"\nadd.s.v\nret.v\n", Text("ab"), "error:local variable rnone*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// Accesses of a local's array run on the register form with what the stack code gives: reads and
// writes of elements in range inline, the array made by its first write, a write into an array
// another holder shares (copied first, the holder's left as it was), an index past the end, below
// 0 or from a value that is no number, a local that holds no array or was never set, and the
// forms the loop hands to their handlers (a typed store), each error naming the same line.
TEST_F(FastLoopTest, LocalArraysOnTheRegisterFormGiveWhatTheStackCodeGive) {
    using Case = RegisterCase;
    // a[i] = i * x for i in 0..4 (the first write makes a), then <after>
    const auto fill = [](const std::string& after) {
        return "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 5\nset.i.v lt\nbf done\n"
               "pushl.v i\npushl.v x\nmul.v.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n"
               "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" +
               after;
    };
    const char* sum = "pushi.e 4\npush.v local.a[]\npushi.e 2\npush.v local.a[]\nadd.v.v\nret.v\n";
    const auto array = [](std::initializer_list<double> items) {
        RValue v = Value(VALUE_ARRAY);
        v.pRefArray = NewArrayObject();
        Array_Grow(v.pRefArray, int32_t(items.size()));
        int i = 0;
        for (double d : items) v.pRefArray->m_items[i++] = Real(d);
        return v;
    };
    const std::vector<Case> cases = {
        // made by the first write, grown by appends, read back
        {fill(sum), Real(3), "number:18"},
        // texts in and out of the elements
        {fill("pushi.e 1\npush.v local.a[]\npushi.e 3\npush.v local.a[]\nadd.v.v\nret.v\n"), Text("t"),
         "string:tttt"},
        {"pushl.v x\npushi.e 0\npop.v.v local.a[]\npushl.v x\npushi.e 1\npop.v.v local.a[]\n"
         "pushi.e 0\npush.v local.a[]\npushi.e 1\npush.v local.a[]\nadd.v.v\nret.v\n",
         Text("ab"), "string:abab"},
        // the argument's array (held by the caller too, no owner yet) written through a local
        {"pushl.v x\npop.v.v local.a\npushi.e 9\nconv.i.v\npushi.e 0\npop.v.v local.a[]\n"
         "pushi.e 0\npush.v local.a[]\npushl.v x\npop.v.v local.b\npushi.e 0\npush.v local.b[]\nadd.v.v\nret.v\n",
         array({1, 2}), "number:18"},
        // the local's own array shared with a global, then written through the local
        {fill("pushl.v a\npop.v.v global.lshared\npushi.e 7\nconv.i.v\npushi.e 1\npop.v.v local.a[]\n"
              "pushi.e 1\npush.v local.a[]\npushi.e 1\npush.v global.lshared[]\nadd.v.v\nret.v\n"),
         Real(1), "*"},
        // an index past the end, below 0 (read and write), from a text or undefined
        {fill("pushi.e 5\npush.v local.a[]\nret.v\n"), Real(1), "error:*"},
        {fill("pushi.e -1\npush.v local.a[]\nret.v\n"), Real(1), "error:*"},
        {fill("pushl.v x\npushi.e -1\npop.v.v local.a[]\npushi.e 0\nconv.i.v\nret.v\n"), Real(1), "error:*"},
        {fill("pushl.v x\npop.v.v local.k\npushl.v k\nconv.v.i\npush.v local.a[]\nret.v\n"), Real(2),
         "number:4"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npush.s \"k\"\nconv.s.v\nconv.v.i\n"
         "push.v local.a[]\nret.v\n",
         Real(0), "*"},
        {"pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushl.v u\nconv.v.i\npush.v local.a[]\nret.v\n",
         Real(0), "error:local variable u*"},
        // a write past the end leaves a gap of zeros
        {"pushl.v x\npushi.e 3\npop.v.v local.a[]\npushi.e 1\npush.v local.a[]\npushi.e 3\n"
         "push.v local.a[]\nadd.v.v\nret.v\n",
         Real(5), "number:5"},
        // a local holding a number, or never set
        {"pushl.v x\npop.v.v local.a\npushi.e 0\npush.v local.a[]\nret.v\n", Real(4), "*"},
        {"pushl.v x\npop.v.v local.a\npushl.v x\npushi.e 1\npop.v.v local.a[]\npushi.e 1\npush.v local.a[]\nret.v\n",
         Real(4), "*"},
        {"pushi.e 0\npush.v local.never[]\nret.v\n", Real(0), "error:*"},
        // a typed store into an element (the handler's, with the local's slot as its cell)
        {"pushi.e 6\npushi.e 2\npop.v.i local.a[]\npushi.e 2\npush.v local.a[]\npushl.v x\nadd.v.v\nret.v\n",
         Real(1), "number:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOnTheRegisterForm(std::string(kTakeX) + c.code, c.x, c.expected);
        RValue x = c.x;
        RValue_Free(&x);
    }
}

// An array made in a local of a run on the register form, and held by nothing else, goes when the
// local does, as a finished call's locals let go of it: after each way out (the callee's return,
// the run's end, an error through it) the texts its elements held are released, as in the stack
// code's fast loop. (The text x is held by the test alone once a run is over.)
TEST_F(FastLoopTest, AnArrayMadeInALocalAndDroppedHoldsNothingAfterTheRun) {
    // a[0..2] = x, made by the first store (its handler), the rest inline
    const std::string fill =
        "pushl.v x\npushi.e 0\npop.v.v local.a[]\npushl.v x\npushi.e 1\npop.v.v local.a[]\n"
        "pushl.v x\npushi.e 2\npop.v.v local.a[]\n";
    const std::string keep = "push.v argument.argument0\npop.v.v local.x\n" + fill;
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        const char* expected;
        bool released;  // x held by the test alone after the run
    };
    const std::vector<Case> cases = {
        // the run's end, the array its local's alone
        {{{"main", keep + "pushi.e 0\nconv.i.v\nret.v\n"}}, "number:0", true},
        // a callee's return
        {{{"main", "push.v argument.argument0\ncall.i make 1\nret.v\n"},
          {"make", keep + "pushi.e 0\nconv.i.v\nret.v\n"}},
         "number:0",
         true},
        // a callee's return where the array is all its locals hold that a release must let go of
        {{{"main", "push.v argument.argument0\ncall.i make 1\nret.v\n"},
          {"make", keep + "pushi.e 0\nconv.i.v\npop.v.v local.x\npushi.e 0\nconv.i.v\nret.v\n"}},
         "number:0",
         true},
        // an error raised after the array was made, in the run and in a callee
        {{{"main", keep + "pushi.e 7\npush.v local.a[]\nret.v\n"}}, "error:*", true},
        {{{"main", "push.v argument.argument0\ncall.i make 1\nret.v\n"},
          {"make", keep + "pushi.e -1\npush.v local.a[]\nret.v\n"}},
         "error:*",
         true},
        // the array handed on to a second local: counted twice, it waits for the collector or a
        // safe point in every loop alike
        {{{"main", keep + "pushl.v a\npop.v.v local.b\npushi.e 1\npush.v local.b[]\nret.v\n"}},
         "string:tx",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.back().second);
        RValue x = Text("tx");
        std::string outcomes[3];
        const bool registerForm = VMRegisterFormEnabled;
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            Build(c.scripts, std::vector<uint16_t>(c.scripts.size(), 1));
            PrepareAll();
            UseLoop(way == 2);
            const uint64_t before = VMRegisterRuns;
            outcomes[way] = Outcome(x, true);
            if (way == 0) {
                EXPECT_GT(VMRegisterRuns, before);
            }
            // (The handler-only loop lets go of a callee's locals later; its results are the
            // reference, its counts are not.)
            if (c.released && way != 2) {
                EXPECT_EQ(x.pRefString->RefCount(), 1) << "way " << way;
            }
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
        EXPECT_EQ(outcomes[1], outcomes[2]);
        ExpectOutcome(outcomes[0], c.expected);
        RValue_Free(&x);
    }
}

// The `!` of a comparison (not.b.b) runs inline on the register form, into a value and into a
// jump, with what the handler gives.
TEST_F(FastLoopTest, TheNotOfAComparisonRunsOnTheRegisterForm) {
    using Case = RegisterCase;
    const std::string notLess = "pushl.v x\npushi.e 2\nset.i.v lt\nnot.b.b\n";
    const std::vector<Case> cases = {
        {notLess + "conv.b.v\nret.v\n", Real(1), "bool:0"},
        {notLess + "conv.b.v\nret.v\n", Real(3), "bool:1"},
        {notLess + "not.b.b\nconv.b.v\nret.v\n", Real(3), "bool:0"},
        {notLess + "bf no\npushi.e 5\nconv.i.v\nret.v\nno:\npushi.e 6\nconv.i.v\nret.v\n", Real(2),
         "number:5"},
        {notLess + "bf no\npushi.e 5\nconv.i.v\nret.v\nno:\npushi.e 6\nconv.i.v\nret.v\n", Real(-4),
         "number:6"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

namespace {
int32_t g_digitsCalls = 0;
// digits(a, b, ...): the arguments as the digits of a number, argument0 the highest (a text counts
// as its length); false for any other kind.
bool DigitsOf(const RValue* args, int32_t n, double& out) {
    out = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t kind = RValue_Kind(&args[k]);
        if (kind != VALUE_REAL && kind != VALUE_STRING) return false;
        out = out * 10 + (kind == VALUE_REAL ? args[k].val : double(args[k].pRefString->Length()));
    }
    return true;
}
template <int n>
void F_Digits(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_digitsCalls;
    double d;
    RValue_SetReal(&result, DigitsOf(args, n, d) ? d : -1);
}
// Its kernel: the same, left to the handler where argument0 is a negative number.
template <int n>
uint8_t* RunDigits(uint8_t* sp) {
    const RValue* args = reinterpret_cast<const RValue*>(sp);
    double d;
    if ((RValue_Kind(&args[0]) == VALUE_REAL && args[0].val < 0) || !DigitsOf(args, n, d)) return nullptr;
    return VM_PlaceInlineResult<n>(sp, Real(d));
}
}  // namespace

// A value moved by its parts arrives bit for bit: payload, flags and kind each in its place, for
// every kind and for flags and kind words with their high bits set (a ptr's marks, the unset mark).
TEST(ValueBits, MovedByPartsArriveWhole) {
    struct Case {
        uint64_t payload;
        uint32_t flags, kind;
    };
    const Case cases[] = {
        {0x3FF8000000000000ull, 0, VALUE_REAL},
        {0x00007F00DEADBEE0ull, 0, VALUE_STRING},
        {0x00000000FFFFFFFFull, 0, VALUE_INT32},
        {0x8000000000000001ull, 0, VALUE_INT64},
        {0x0123456789ABCDEFull, RVFLAG_CELL_REF | RVFLAG_OWNED, VALUE_PTR},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0, 0x80000000u, VALUE_UNSET},
        {0x1122334455667788ull, 0x99AABBCCu, 0xDDEEFF01u},
    };
    for (const Case& c : cases) {
        alignas(16) uint8_t from[16], to[32] = {};
        std::memcpy(from, &c.payload, 8);
        std::memcpy(from + 8, &c.flags, 4);
        std::memcpy(from + 12, &c.kind, 4);
        VM_MoveValueBits(to + 8, from);  // to an address of any alignment
        EXPECT_EQ(0, std::memcmp(to + 8, from, 16))
            << std::hex << c.payload << " " << c.flags << " " << c.kind;
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29, 30, 31})
            EXPECT_EQ(0, to[k]) << "byte " << k;
        const VM_ValueBits bits = VM_ReadValueBits(from);
        RValue v;
        VM_WriteValueBits(&v, bits);
        EXPECT_EQ(0, std::memcmp(&v, from, 16));
    }
}

// A builtin the stack loop runs by a kernel runs by it on the register form on its arguments where
// the call's temporaries hold them (of two, three and four arguments: each in its place), texts
// let go of as the handlers let go of them, the result into a temporary or a local holding a text;
// where the kernel leaves the call to the handler, the handler gets the arguments in their order.
TEST_F(FastLoopTest, KernelCallsOnTheRegisterFormReadTheirArgumentsWhereTheyLie) {
    constexpr vmbuiltin::Kernel kKernels[3] = {vmbuiltin::kStringCharAt, vmbuiltin::kStringCopy,
                                               vmbuiltin::kBufferPoke};
    const BuiltinHandler handlers[3] = {F_Digits<2>, F_Digits<3>, F_Digits<4>};
    const InlineBuiltinRunner runners[3] = {RunDigits<2>, RunDigits<3>, RunDigits<4>};
    BuiltinHandler savedHandlers[3];
    InlineBuiltinRunner savedRunners[3];
    for (int k = 0; k < 3; ++k) {
        savedHandlers[k] = g_VMInlineBuiltins[kKernels[k]];
        savedRunners[k] = g_VMInlineRunners[kKernels[k]];
        RegisterBuiltin(("digits" + std::to_string(k + 2)).c_str(), handlers[k], k + 2, 0);
        VM_RegisterInlineBuiltin(kKernels[k], handlers[k], runners[k]);
    }
    using Case = BuiltinCallCase;
    const std::string refsOfX = "pushl.v x\ncall.i refs 1\nret.v\n";
    const std::vector<Case> cases = {
        {"pushi.e 7\nconv.i.v\npushl.v x\ncall.i digits2 2\nret.v\n", Real(3), "number:37", 0},
        {"pushi.e 5\nconv.i.v\npushi.e 6\nconv.i.v\npushl.v x\ncall.i digits3 3\nret.v\n", Real(3),
         "number:365", 0},
        {"pushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\npushi.e 9\nconv.i.v\npushl.v x\ncall.i digits4 "
         "4\nret.v\n",
         Real(3), "number:3921", 0},
        // texts: a local's, a join's (a temporary), in every place; then the local's count
        {"pushl.v x\npushi.e 6\nconv.i.v\npushl.v x\ncall.i digits3 3\nret.v\n", Text("abcd"), "number:464",
         0},
        {"pushl.v x\npushl.v x\npush.s \"de\"\nconv.s.v\nadd.v.v\npushl.v x\npushl.v x\ncall.i digits4 "
         "4\nret.v\n",
         Text("ab"), "number:2242", 0},
        {"pushl.v x\npushl.v x\npushl.v x\ncall.i digits3 3\npopz.v\n" + refsOfX, Text("ab"), "number:4", 0},
        // the result over a text a local holds
        {"pushl.v x\npop.v.v local.r\npushi.e 1\nconv.i.v\npushl.v r\ncall.i digits2 2\npop.v.v local.r\n" +
             refsOfX,
         Text("abc"), "number:4", 0},
        {"pushl.v x\npop.v.v local.r\npushi.e 1\nconv.i.v\npushl.v r\ncall.i digits2 2\npop.v.v local.r\n"
         "pushl.v r\nret.v\n",
         Text("abc"), "number:31", 0},
        // in a loop: r = digits2(i, r) three times
        {"pushi.e 0\nconv.i.v\npop.v.v local.r\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e "
         "3\nset.i.v "
         "lt\nbf done\npushl.v r\npushl.v i\ncall.i digits2 2\npop.v.v local.r\npushl.v i\npushi.e "
         "1\nadd.i.v\n"
         "pop.v.v local.i\nb loop\ndone:\npushl.v r\nret.v\n",
         Real(0), "number:30", 0},
        // the kernel leaves the call to the handler: the arguments as the call pushed them
        {"pushi.e 7\nconv.i.v\npushl.v x\ncall.i digits2 2\nret.v\n", Real(-3), "number:-23", 1},
        {"pushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v x\npushl.v x\ncall.i digits4 4\nret.v\n",
         Real(-3), "number:-3279", 1},
        {"pushl.v x\npushl.v x\npush.d -1\nconv.d.v\ncall.i digits3 3\npopz.v\n" + refsOfX, Text("ab"),
         "number:4", 1},
        // a value of no kind the kernel takes: the handler's -1
        {"pushi.e 7\nconv.i.v\npushl.v x\ncall.i digits2 2\nret.v\n", Value(VALUE_UNDEFINED), "number:-1", 1},
    };
    ExpectBuiltinCallCases(cases, &g_digitsCalls);
    for (int k = 0; k < 3; ++k) VM_RegisterInlineBuiltin(kKernels[k], savedHandlers[k], savedRunners[k]);
}

namespace {
// A buffer of one cell per type, named by the handle 7, with types 1 and 4 only: buffer_write(b, k,
// v) of a number v stores it into cell k and answers 0, buffer_read(b, k) gives cell k. Its
// handler (counted) gives -1 for anything else, as do its typed accesses leave anything else to
// the handler; its kernel leaves every call to the handler, so only the accesses take a call
// without it.
double g_bufferCells[5];
int32_t g_bufferCalls = 0;
bool BufferCell(double handle, int32_t type) { return handle == 7 && (type == 1 || type == 4); }
bool ReadCell(double handle, int32_t type, RValue& v) {
    if (!BufferCell(handle, type)) return false;
    RValue_SetReal(&v, g_bufferCells[type]);
    return true;
}
bool WriteCell(double handle, int32_t type, RValue& v) {
    if (!BufferCell(handle, type) || RValue_Kind(&v) != VALUE_REAL) return false;
    g_bufferCells[type] = v.val;
    RValue_SetReal(&v, 0);
    return true;
}
bool CallOf(const RValue* args, int32_t n, RValue& v) {
    for (int32_t k = 0; k < 2; ++k)
        if (RValue_Kind(&args[k]) != VALUE_REAL) return false;
    if (n == 2) return ReadCell(args[0].val, int32_t(args[1].val), v);
    v = args[2];
    return WriteCell(args[0].val, int32_t(args[1].val), v);
}
template <int n>
void F_BufferCall(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_bufferCalls;
    RValue v;
    RValue_SetReal(&result, -1);
    if (CallOf(args, n, v)) result = v;
}
uint8_t* LeaveToTheHandler(uint8_t*) { return nullptr; }
}  // namespace

// buffer_read(b, k) and buffer_write(b, k, v) with the type a constant and the handle a local or an
// argument run on the register form by the buffer's access of that type, the handle read where it
// lies (neither the kernel nor the handler called), the value into a temporary or a local; a
// handle that is no number, a buffer or type the access leaves to the call, a text written, run
// the call (the kernel, then the handler), and an unset local as handle raises as its read does.
TEST_F(FastLoopTest, BufferAccessesOfAConstantTypeReadTheHandleWhereItLies) {
    constexpr vmbuiltin::Kernel kKernels[2] = {vmbuiltin::kBufferRead, vmbuiltin::kBufferWrite};
    BuiltinHandler savedHandlers[2];
    InlineBuiltinRunner savedRunners[2];
    for (int k = 0; k < 2; ++k) {
        savedHandlers[k] = g_VMInlineBuiltins[kKernels[k]];
        savedRunners[k] = g_VMInlineRunners[kKernels[k]];
    }
    const VMInlineBufferAccesses savedAccesses[2] = {g_VMInlineBufferTypedAccesses[1],
                                                     g_VMInlineBufferTypedAccesses[4]};
    RegisterBuiltin("buffer_read", F_BufferCall<2>, 2, 0);
    RegisterBuiltin("buffer_write", F_BufferCall<3>, 3, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferRead, F_BufferCall<2>, LeaveToTheHandler);
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferWrite, F_BufferCall<3>, LeaveToTheHandler);
    for (int32_t type : {1, 4}) VM_RegisterInlineBufferTypedAccesses(type, ReadCell, WriteCell);
    const auto write = [](const char* value, const char* type, const char* handle) {
        return std::string(value) + "\npushi.e " + type + "\nconv.i.v\n" + handle +
               "\ncall.i buffer_write 3\npopz.v\n";
    };
    const auto read = [](const char* type, const char* handle) {
        return std::string("pushi.e ") + type + "\nconv.i.v\n" + handle + "\ncall.i buffer_read 2\n";
    };
    // cell 1 * 10 + cell 4, each read by `handle`
    const auto both = [&](const char* handle) {
        return read("1", handle) + "pushi.e 10\nmul.i.v\n" + read("4", handle) + "add.v.v\n";
    };
    const std::string fill =
        write("push.d 5\nconv.d.v", "1", "pushl.v x") + write("push.d 9\nconv.d.v", "4", "pushl.v x");
    using Case = BuiltinCallCase;
    const std::vector<Case> cases = {
        {fill + both("pushl.v x") + "ret.v\n", Real(7), "number:59", 0},
        // the value read into a local over a text it held
        {fill + "push.s \"t\"\nconv.s.v\npop.v.v local.r\n" + read("4", "pushl.v x") +
             "pop.v.v local.r\npushl.v r\nret.v\n",
         Real(7), "number:9", 0},
        // the handle a bool (false): read as its real, 0, no buffer
        {fill + both("pushl.v x") + "ret.v\n", Value(VALUE_BOOL), "number:-11", 4},
        // no such buffer, a text as handle, a type the access does not take
        {fill + both("pushl.v x") + "ret.v\n", Real(8), "number:-11", 4},
        {fill + both("pushl.v x") + "ret.v\n", Text("b7"), "number:-11", 4},
        {fill + read("2", "pushl.v x") + "ret.v\n", Real(7), "number:-1", 1},
        // a text written: the call's answer
        {write("push.s \"v\"\nconv.s.v", "1", "pushl.v x") +
             "push.s \"v\"\nconv.s.v\npushi.e 1\nconv.i.v\npushl.v x\n"
             "call.i buffer_write 3\nret.v\n",
         Real(7), "number:-1", 2},
        {read("1", "pushl.v unset") + "ret.v\n", Real(7), "error:local variable unset*", 0},
    };
    // (The stack loop keeps no inline buffer case: it calls the builtin, whose handler counts.)
    ExpectBuiltinCallCases(cases, &g_bufferCalls, false);
    // The handle an argument.
    const std::string byArgument = std::string(kTakeX) + fill + both("push.v argument.argument0") + "ret.v\n";
    const bool registerForm = VMRegisterFormEnabled;
    VMRegisterFormEnabled = true;
    Build({{"main", byArgument}});
    PrepareAll();
    g_bufferCalls = 0;
    EXPECT_EQ(Outcome(Real(7), true), "number:59");
    EXPECT_EQ(g_bufferCalls, 0);
    Script_Free();
    VMRegisterFormEnabled = registerForm;
    EXPECT_EQ(BothLoops(byArgument, Real(7)), "number:59");
    for (int k = 0; k < 2; ++k) VM_RegisterInlineBuiltin(kKernels[k], savedHandlers[k], savedRunners[k]);
    VM_RegisterInlineBufferTypedAccesses(1, savedAccesses[0].read, savedAccesses[0].write);
    VM_RegisterInlineBufferTypedAccesses(4, savedAccesses[1].read, savedAccesses[1].write);
}

// is_string as its handler gives it, counting its calls with string_length's.
void F_CountedIsString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ++g_countedLengthCalls;
    RValue_SetReal(&result, RValue_Kind(&args[0]) == VALUE_STRING ? 1 : 0);
}

// A one-argument kernel that only reads its argument for a real (string_length, is_string) of a
// local or an argument reads it where it lies on the register form: no copy made and let go of,
// the count of a text unchanged, the result over a text a local held; a local never set raises
// the stack code's error at the same line (a kind test would give 0 for it), a value the kernel
// gives no real for goes to the handler, and a jump onto the call from elsewhere reads what that
// way pushed.
TEST_F(FastLoopTest, ARealReaderOfALocalReadsItWhereItLiesOnTheRegisterForm) {
    const BuiltinHandler saved = g_VMInlineBuiltins[vmbuiltin::kStringLength];
    const BuiltinHandler savedIsString = g_VMInlineBuiltins[vmbuiltin::kIsString];
    RegisterBuiltin("counted_length", F_CountedLength, 1, 0);
    RegisterBuiltin("counted_is_string", F_CountedIsString, 1, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kStringLength, F_CountedLength);
    VM_RegisterInlineBuiltin(vmbuiltin::kIsString, F_CountedIsString);
    using Case = BuiltinCallCase;
    // k = 1 jumps onto the call with a text of five on the stack; k = 0 reads x there
    const auto jumpOnto = [](int k) {
        return "pushi.e " + std::to_string(k) +
               "\nconv.i.v\npop.v.v local.k\npush.s \"vwxyz\"\nconv.s.v\npushl.v k\nconv.v.b\nbt "
               "call\npopz.v\n"
               "pushl.v x\ncall:\ncall.i counted_length 1\nret.v\n";
    };
    const std::vector<Case> cases = {
        {"pushl.v x\ncall.i counted_length 1\nret.v\n", Text("abc"), "number:3", 0},
        {"push.v argument.argument0\ncall.i counted_length 1\nret.v\n", Text("abcd"), "number:4", 0},
        // into a local holding the same text, then the text's count
        {"pushl.v x\npop.v.v local.n\npushl.v x\ncall.i counted_length 1\npop.v.v local.n\npushl.v x\n"
         "call.i refs 1\nret.v\n",
         Text("ab"), "number:4", 0},
        // a number: the kernel gives no real, the handler's -1
        {"pushl.v x\ncall.i counted_length 1\nret.v\n", Real(5), "number:-1", 1},
        // a local never set: the stack code's error
        {"pushl.v y\ncall.i counted_is_string 1\nret.v\n", Real(5), "error:*", 0},
        {"pushl.v x\ncall.i counted_is_string 1\nret.v\n", Text("ab"), "number:1", 0},
        {jumpOnto(1), Text("ab"), "number:5", 0},
        {jumpOnto(0), Text("ab"), "number:2", 0},
    };
    ExpectBuiltinCallCases(cases, &g_countedLengthCalls);
    VM_RegisterInlineBuiltin(vmbuiltin::kStringLength, saved);
    VM_RegisterInlineBuiltin(vmbuiltin::kIsString, savedIsString);
}

// self.m = self.m op v on the register form: the member found once (a member of self's own, or an
// instance builtin through its real getter and setter), v a constant, a local, an argument or a
// second member of self, in code with and without a loop; and what leaves it to the instructions
// one by one: a member or an operand that is no real, a zero divisor, a member never set, a
// builtin with no setter, a jump onto the operation. Each code sets self.k to x and self.j to "s".
TEST_F(FastLoopTest, SelfMemberStepsOnTheRegisterFormGiveWhatTheInstructionsGive) {
    using Case = RegisterCase;
    const std::string init = "pushl.v x\npop.v.v self.k\npush.s \"s\"\nconv.s.v\npop.v.v self.j\n";
    const std::string back = "push.v self.k\nret.v\n";
    // Four rounds of `step` (the loop's counter in local i) after `set`, then `end`.
    const auto rounds = [&](const std::string& step, const std::string& set = "",
                            const std::string& end = "") {
        return init + set +
               "pushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\npushi.e 4\nset.i.v lt\nbf done\n" +
               step + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" +
               (end.empty() ? back : end);
    };
    const std::vector<Case> cases = {
        // a constant, a local, the argument, a second member; no loop and in a loop
        {init + "push.v self.k\npush.d 0.5\nadd.d.v\npop.v.v self.k\n" + back, Real(2), "number:2.50"},
        {rounds("push.v self.k\npush.d 0.5\nadd.d.v\npop.v.v self.k\n"), Real(2), "number:4"},
        {rounds("push.v self.k\npushl.v i\nsub.v.v\npop.v.v self.k\n"), Real(10), "number:4"},
        {rounds("push.v self.k\npushi.e 3\nmul.i.v\npop.v.v self.k\n"), Real(1), "number:81"},
        {rounds("push.v self.k\npushi.e 2\ndiv.i.v\npop.v.v self.k\n"), Real(32), "number:2"},
        {rounds("push.v self.k\npushi.e 7\nmod.i.v\npop.v.v self.k\n"), Real(-30), "number:-2"},
        {init + "push.v self.k\npush.v argument.argument0\nmul.v.v\npop.v.v self.k\n" + back, Real(3),
         "number:9"},
        {rounds("push.v self.k\npush.v self.m\nadd.v.v\npop.v.v self.k\n",
                "pushi.e 4\nconv.i.v\npop.v.v self.m\n"),
         Real(1), "number:17"},
        {rounds("push.v self.k\npush.v self.k\nadd.v.v\npop.v.v self.k\n"), Real(1), "number:16"},
        // the member negated first, or negated alone; a builtin negated
        {rounds("push.v self.k\nneg.v.v\npush.d 0.5\nmul.d.v\npop.v.v self.k\n"), Real(16), "number:1"},
        {rounds("push.v self.k\nneg.v.v\npushl.v i\nsub.v.v\npop.v.v self.k\n"), Real(1), "number:-1"},
        {init + "push.v self.k\nneg.v.v\npop.v.v self.k\n" + back, Real(2), "number:-2"},
        {rounds("push.v self.hsp\nneg.v.v\npop.v.v self.hsp\npush.v self.hsp\npush.v self.k\nadd.v.v\n"
                "pop.v.v self.k\n",
                "pushi.e 3\nconv.i.v\npop.v.v self.hsp\n"),
         Real(0), "number:0"},
        // self's builtins: x and y through their getters and setters, from a member and a constant
        {rounds(
             "push.v self.x\npush.v self.hsp\nadd.v.v\npop.v.v self.x\npush.v self.y\npush.d 0.5\nadd.d.v\n"
             "pop.v.v self.y\n",
             "pushl.v x\npop.v.v self.x\npushi.e 1\nconv.i.v\npop.v.v self.y\npushi.e 3\nconv.i.v\npop.v.v "
             "self.hsp\n",
             "push.v self.x\npush.v self.y\nadd.v.v\nret.v\n"),
         Real(10), "number:25"},
        // what the instructions take one by one: a text member (joined), a bool member, a bool
        // operand, a text operand, zero divisors, a member never set, a second member that is a text
        {init + "push.v self.j\npush.v argument.argument0\nadd.v.v\npop.v.v self.j\npush.v self.j\nret.v\n",
         Text("t"), "string:st"},
        {init + "pushi.e 1\nconv.b.v\npop.v.v self.k\npush.v self.k\npushi.e 2\nadd.i.v\npop.v.v self.k\n" +
             back,
         Real(0), "number:3"},
        {rounds("push.v self.k\npush.v self.j\nadd.v.v\npop.v.v self.k\n"), Real(1), "error:*"},
        {rounds("push.v self.j\npushi.e 1\nadd.i.v\npop.v.v self.j\n"), Real(1), "error:*"},
        {rounds("push.v self.j\nneg.v.v\npop.v.v self.j\n"), Real(1), "error:*"},
        {rounds("push.v self.k\nneg.v.v\npushi.e 0\nmod.i.v\npop.v.v self.k\n"), Real(5),
         "error:DoMod :: Divide by zero*"},
        {rounds("push.v self.k\npushl.v b\nadd.v.v\npop.v.v self.k\n",
                "pushi.e 1\nconv.b.v\npop.v.v local.b\n"),
         Real(2), "number:6"},
        {init + "push.v self.k\npush.v argument.argument0\nsub.v.v\npop.v.v self.k\n" + back, Text("t"),
         "error:*"},
        {rounds("push.v self.k\npushi.e 0\nmod.i.v\npop.v.v self.k\n"), Real(5),
         "error:DoMod :: Divide by zero*"},
        {rounds("push.v self.k\npushi.e 0\nconv.i.v\ndiv.v.v\npop.v.v self.k\n"), Real(5), "number:inf"},
        {rounds("push.v self.never_set\npushi.e 1\nadd.i.v\npop.v.v self.never_set\n"), Real(5), "*"},
        {rounds("push.v self.id\npushi.e 1\nadd.i.v\npop.v.v self.id\n"), Real(5), "*"},
        // a jump onto the operation: the value below it is the one taken
        {init + "pushi.e 1\nconv.i.v\nb mid\npush.v self.k\nmid:\npushi.e 2\nadd.i.v\npop.v.v self.k\n" +
             back,
         Real(9), "number:3"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// A compare of self's member with a number on the register form, jumped on or kept as a value: a
// member of self's own and a builtin, against a constant, a local and a bool, in code with and
// without a loop, equal within the epsilon; a text member, a NaN and a member never set leave it
// to the instructions. Each code sets self.k to x and self.j to "s".
TEST_F(FastLoopTest, SelfMemberComparesOnTheRegisterFormGiveWhatTheInstructionsGive) {
    using Case = RegisterCase;
    const std::string init = "pushl.v x\npop.v.v self.k\npush.s \"s\"\nconv.s.v\npop.v.v self.j\n";
    const std::string yesNo = "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    // Counts the rounds of ten in which `test` (a member pushed and compared) holds, self.k rising by
    // one a round from x.
    const auto counted = [&](const std::string& test, const std::string& set = "") {
        return init + set +
               "pushi.e 0\nconv.i.v\npop.v.v local.n\npushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\n"
               "pushl.v i\npushi.e 10\nset.i.v lt\nbf done\n" +
               test +
               "bf next\npushl.v n\npushi.e 1\n"
               "add.i.v\npop.v.v local.n\nnext:\npush.v self.k\npushi.e 1\nadd.i.v\npop.v.v self.k\n"
               "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v n\nret.v\n";
    };
    const std::vector<Case> cases = {
        {init + "push.v self.k\npushi.e 3\nset.i.v gt\nbf no\n" + yesNo, Real(4), "number:1"},
        {init + "push.v self.k\npushi.e 3\nset.i.v gt\nbf no\n" + yesNo, Real(3), "number:0"},
        {init + "push.v self.k\npushi.e 3\nset.i.v ge\nconv.b.v\nret.v\n", Real(3), "bool:1"},
        {init + "push.v self.k\npushi.e 3\nset.i.v eq\nbf no\n" + yesNo, Real(3.0000000001), "number:1"},
        {counted("push.v self.k\npushi.e 5\nset.i.v lt\n"), Real(0), "number:5"},
        {counted("push.v self.k\npushl.v i\nset.v.v eq\n"), Real(0), "number:10"},
        {counted("push.v self.k\npushi.e 1\nconv.b.v\nset.v.v le\n"), Real(-2), "number:4"},
        {counted("push.v self.x\npushi.e 400\nset.i.v gt\npush.v self.k\npop.v.v self.x\n",
                 "pushl.v x\npop.v.v self.x\n"),
         Real(398), "number:6"},
        {counted("push.v self.j\npushi.e 5\nset.i.v lt\n"), Real(0), "*"},
        {init + "push.v self.k\npushi.e 3\nset.i.v lt\nbf no\n" + yesNo,
         Real(std::numeric_limits<double>::quiet_NaN()), "*"},
        {init + "push.v self.never_set\npushi.e 3\nset.i.v lt\nbf no\n" + yesNo, Real(1), "error:*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// s.m = s.m op v and compares of s.m with a number, s a struct held in a local or an argument, on
// the register form: a constant, a local, a second member of s or of self, in code with and without
// a loop, the member on either side of a compare and two members compared; and what leaves them to
// the instructions one by one: a member or an operand that is no real, a zero divisor, a NaN, a
// member never set, a local or argument holding no struct, a local never set, a jump onto the
// operation. Each code sets x.k (x the struct) to a number first and x.j to "s".
TEST_F(FastLoopTest, StructMemberStepsAndComparesOnTheRegisterFormGiveWhatTheInstructionsGive) {
    KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(point);
    RValue pointValue = Value(VALUE_OBJECT);
    pointValue.pObj = point;
    const auto init = [](const std::string& k) {
        return k + "pushl.v x\npop.v.v stacktop.k\npush.s \"s\"\nconv.s.v\npushl.v x\npop.v.v stacktop.j\n";
    };
    const auto real = [](const char* d) { return "push.d " + std::string(d) + "\nconv.d.v\n"; };
    // x.m pushed, and x.m = what lies on top
    const auto get = [](const char* m) { return "pushl.v x\npush.v stacktop." + std::string(m) + "\n"; };
    const auto set = [](const char* m) { return "pushl.v x\npop.v.v stacktop." + std::string(m) + "\n"; };
    const std::string back = get("k") + "ret.v\n";
    // Four rounds of `step` (the loop's counter in local i), x.k starting at `k`.
    const auto rounds = [&](const std::string& k, const std::string& step, const std::string& end = "") {
        return init(k) +
               "pushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\npushi.e 4\nset.i.v lt\nbf done\n" +
               step + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" +
               (end.empty() ? back : end);
    };
    const std::string yesNo = "pushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
    // Counts the rounds of ten in which `test` holds, x.k rising by one a round from `k`.
    const auto counted = [&](const std::string& k, const std::string& test) {
        return init(k) +
               "pushi.e 0\nconv.i.v\npop.v.v local.n\npushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\n"
               "pushl.v i\npushi.e 10\nset.i.v lt\nbf done\n" +
               test + "bf next\npushl.v n\npushi.e 1\nadd.i.v\npop.v.v local.n\nnext:\n" + get("k") +
               "pushi.e 1\nadd.i.v\n" + set("k") +
               "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v n\nret.v\n";
    };
    const std::string argK = "push.v argument.argument0\npush.v stacktop.k\n";
    const std::string argSetK = "push.v argument.argument0\npop.v.v stacktop.k\n";
    const std::vector<RegisterCase> cases = {
        // steps: a constant, a local, a second member of x or of self, the struct an argument
        {init(real("2")) + get("k") + "push.d 0.5\nadd.d.v\n" + set("k") + back, pointValue, "number:2.50"},
        {rounds(real("2"), get("k") + "push.d 0.5\nadd.d.v\n" + set("k")), pointValue, "number:4"},
        {rounds(real("10"), get("k") + "pushl.v i\nsub.v.v\n" + set("k")), pointValue, "number:4"},
        {rounds(real("1"), get("k") + "pushi.e 3\nmul.i.v\n" + set("k")), pointValue, "number:81"},
        {rounds(real("32"), get("k") + "pushi.e 2\ndiv.i.v\n" + set("k")), pointValue, "number:2"},
        {rounds(real("-30"), get("k") + "pushi.e 7\nmod.i.v\n" + set("k")), pointValue, "number:-2"},
        {rounds(real("1"), argK + "pushi.e 3\nmul.i.v\n" + argSetK), pointValue, "number:81"},
        {rounds(real("1") + "pushi.e 4\nconv.i.v\n" + set("m"), get("k") + get("m") + "add.v.v\n" + set("k")),
         pointValue, "number:17"},
        {rounds(real("1") + "pushi.e 5\nconv.i.v\npop.v.v self.m\n",
                get("k") + "push.v self.m\nadd.v.v\n" + set("k")),
         pointValue, "number:21"},
        {rounds(real("1"), get("k") + get("k") + "add.v.v\n" + set("k")), pointValue, "number:16"},
        {rounds(real("16"), get("k") + "neg.v.v\npush.d 0.5\nmul.d.v\n" + set("k")), pointValue, "number:1"},
        {rounds(real("1"), argK + "neg.v.v\npushl.v i\nsub.v.v\n" + argSetK), pointValue, "number:-1"},
        {init(real("2")) + get("k") + "neg.v.v\n" + set("k") + back, pointValue, "number:-2"},
        // what the instructions take one by one: a text member (joined), a bool member, a text
        // operand, a bool operand, zero divisors, a member never set, no struct, a local never set
        {init(real("0")) + get("j") + "push.s \"t\"\nconv.s.v\nadd.v.v\n" + set("j") + get("j") + "ret.v\n",
         pointValue, "string:st"},
        {init("pushi.e 1\nconv.b.v\n") + get("k") + "pushi.e 2\nadd.i.v\n" + set("k") + back, pointValue,
         "number:3"},
        {rounds(real("1"), get("k") + get("j") + "add.v.v\n" + set("k")), pointValue, "error:*"},
        {rounds(real("1"), get("j") + "pushi.e 1\nadd.i.v\n" + set("j")), pointValue, "error:*"},
        {rounds(real("1"), get("j") + "neg.v.v\n" + set("j")), pointValue, "error:*"},
        {rounds(real("5"), get("k") + "neg.v.v\npushi.e 0\nmod.i.v\n" + set("k")), pointValue,
         "error:DoMod :: Divide by zero*"},
        {rounds(real("2") + "pushi.e 1\nconv.b.v\npop.v.v local.b\n",
                get("k") + "pushl.v b\nadd.v.v\n" + set("k")),
         pointValue, "number:6"},
        {rounds(real("5"), get("k") + "pushi.e 0\nmod.i.v\n" + set("k")), pointValue,
         "error:DoMod :: Divide by zero*"},
        {rounds(real("5"), get("k") + "pushi.e 0\nconv.i.v\ndiv.v.v\n" + set("k")), pointValue, "number:inf"},
        {rounds(real("5"), get("never_set") + "pushi.e 1\nadd.i.v\n" + set("never_set")), pointValue, "*"},
        {rounds(real("5"),
                "pushl.v i\npush.v stacktop.k\npushi.e 1\nadd.i.v\npushl.v i\npop.v.v stacktop.k\n"),
         pointValue, "error:*"},
        {rounds(real("5"),
                "pushl.v nope\npush.v stacktop.k\npushi.e 1\nadd.i.v\npushl.v nope\npop.v.v stacktop.k\n"),
         pointValue, "error:local variable nope*"},
        {"push.v argument.argument0\npush.v stacktop.k\npushi.e 1\nadd.i.v\npush.v "
         "argument.argument0\npop.v.v stacktop.k\npushi.e 0\nconv.i.v\nret.v\n",
         Real(3), "error:*"},
        // a jump onto the operation: the value below it is the one taken
        {init(real("9")) + "pushi.e 1\nconv.i.v\nb mid\n" + get("k") + "mid:\npushi.e 2\nadd.i.v\n" +
             set("k") + back,
         pointValue, "number:3"},
        // compares: the member left or right, jumped on or a value, within the epsilon, two members
        {init(real("4")) + get("k") + "pushi.e 3\nset.i.v gt\nbf no\n" + yesNo, pointValue, "number:1"},
        {init(real("3")) + get("k") + "pushi.e 3\nset.i.v gt\nbf no\n" + yesNo, pointValue, "number:0"},
        {init(real("3")) + get("k") + "pushi.e 3\nset.i.v ge\nconv.b.v\nret.v\n", pointValue, "bool:1"},
        {init(real("3.0000000001")) + get("k") + "pushi.e 3\nset.i.v eq\nbf no\n" + yesNo, pointValue,
         "number:1"},
        {init(real("4")) + "pushi.e 3\nconv.i.v\n" + get("k") + "set.v.v lt\nbf no\n" + yesNo, pointValue,
         "number:1"},
        {init(real("4")) + "pushi.e 5\nconv.i.v\n" + get("k") + "set.v.v lt\nbf no\n" + yesNo, pointValue,
         "number:0"},
        {counted(real("0"), get("k") + "pushi.e 5\nset.i.v lt\n"), pointValue, "number:5"},
        {counted(real("0"), "pushl.v i\n" + get("k") + "set.v.v le\n"), pointValue, "number:10"},
        {counted(real("-3") + "pushi.e 2\nconv.i.v\n" + set("m"), get("m") + get("k") + "set.v.v lt\n"),
         pointValue, "number:4"},
        {counted(real("0"), argK + "pushi.e 5\nset.i.v lt\n"), pointValue, "number:5"},
        {counted(real("0"), get("j") + "pushi.e 5\nset.i.v lt\n"), pointValue, "*"},
        {counted(real("0"), "pushi.e 5\nconv.i.v\n" + get("j") + "set.v.v lt\n"), pointValue, "*"},
        {init("push.d nan\nconv.d.v\n") + get("k") + "pushi.e 3\nset.i.v lt\nbf no\n" + yesNo, pointValue,
         "*"},
        {init(real("1")) + get("never_set") + "pushi.e 3\nset.i.v lt\nbf no\n" + yesNo, pointValue,
         "error:*"},
        {"push.v argument.argument0\npush.v stacktop.k\npushi.e 3\nset.i.v lt\nbf no\n" + yesNo, Real(3),
         "error:*"},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOnTheRegisterForm(std::string(kTakeX) + c.code, c.x, c.expected);
    }
}

// A member read for the number case after it, on either side, on the register form: of a struct in
// a local or an argument (x), of self's own and of self's instance builtins; a constant, a local or
// a second member on the other side, in code with and without a loop; and what leaves it to the
// two instructions: a text or bool member, a text operand, zero divisors, a member never set, a
// value that holds no struct, a jump onto the number case. Each code sets x.k and self.k to 3, x.j
// to "s" and self.x to 10.
TEST_F(FastLoopTest, AMemberReadForANumberCaseOnTheRegisterFormGivesWhatTheInstructionsGive) {
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(point);
    RValue pointValue = Value(VALUE_OBJECT);
    pointValue.pObj = point;
    const std::string init =
        "pushi.e 3\nconv.i.v\npushl.v x\npop.v.v stacktop.k\npushi.e 3\nconv.i.v\npop.v.v self.k\n"
        "push.s \"s\"\nconv.s.v\npushl.v x\npop.v.v stacktop.j\npushi.e 10\nconv.i.v\npop.v.v self.x\n";
    const auto get = [](const char* m) { return "pushl.v x\npush.v stacktop." + std::string(m) + "\n"; };
    // s = 0; four rounds of s = s + (`term`), i counting; s returned
    const auto summed = [&](const std::string& term) {
        return init +
               "pushi.e 0\nconv.i.v\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\n"
               "pushl.v i\npushi.e 4\nset.i.v lt\nbf done\npushl.v s\n" +
               term +
               "add.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
               "done:\npushl.v s\nret.v\n";
    };
    const std::vector<RegisterCase> cases = {
        {init + get("k") + "push.d 0.5\nmul.d.v\nret.v\n", pointValue, "number:1.50"},
        {init + "push.d 0.5\nconv.d.v\n" + get("k") + "sub.v.v\nret.v\n", pointValue, "number:-2.50"},
        {summed(get("k") + "pushl.v i\nsub.v.v\n"), pointValue, "number:6"},
        {summed("pushl.v i\n" + get("k") + "mul.v.v\n"), pointValue, "number:18"},
        {summed(get("k") + get("k") + "mul.v.v\n"), pointValue, "number:36"},
        {summed("push.v argument.argument0\npush.v stacktop.k\npushi.e 2\ndiv.i.v\n"), pointValue,
         "number:6"},
        {summed("push.v self.k\npushi.e 2\nmod.i.v\n"), pointValue, "number:4"},
        {summed("pushl.v i\npush.v self.x\nadd.v.v\n"), pointValue, "number:46"},
        // left to the two instructions
        {init + get("j") + "push.s \"t\"\nconv.s.v\nadd.v.v\nret.v\n", pointValue, "string:st"},
        {init + get("j") + "pushi.e 1\nadd.i.v\nret.v\n", pointValue, "error:*"},
        {init + "pushi.e 1\nconv.b.v\npushl.v x\npop.v.v stacktop.b\n" + get("b") +
             "pushi.e 2\nadd.i.v\nret.v\n",
         pointValue, "number:3"},
        {init + get("k") + "push.s \"t\"\nconv.s.v\nadd.v.v\nret.v\n", pointValue, "error:*"},
        {init + get("k") + "pushi.e 0\nmod.i.v\nret.v\n", pointValue, "error:DoMod :: Divide by zero*"},
        {init + "pushi.e 0\nconv.i.v\n" + get("k") + "mod.v.v\nret.v\n", pointValue, "number:0"},
        {init + get("k") + "pushi.e 0\nconv.i.v\ndiv.v.v\nret.v\n", pointValue, "number:inf"},
        {init + get("never_set") + "pushi.e 1\nadd.i.v\nret.v\n", pointValue, "*"},
        {init + "push.v self.never_set\npushi.e 1\nadd.i.v\nret.v\n", pointValue, "*"},
        {"push.v argument.argument0\npush.v stacktop.k\npushi.e 1\nadd.i.v\nret.v\n", Real(1), "error:*"},
        {init + "pushi.e 1\nconv.i.v\nb mid\n" + get("k") + "mid:\npushi.e 2\nadd.i.v\nret.v\n", pointValue,
         "number:3"},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.code);
        ExpectOnTheRegisterForm(std::string(kTakeX) + c.code, c.x, c.expected);
    }
    BuiltinInstanceVariableCount = savedInstanceCount;
}

// argumentN[i] (an array parameter indexed) on the register form: an element read inline, a text
// element, in a loop over the array; past either end, an index from a value, an argument the
// frame lacks, an argument that holds no array.
TEST_F(FastLoopTest, ElementsOfAnArrayArgumentOnTheRegisterFormGiveWhatTheHandlersGive) {
    using Case = RegisterCase;
    const auto array = [](std::vector<RValue> items) {
        RValue a = Value(VALUE_ARRAY);
        a.pRefArray = NewArrayObject();
        Array_Grow(a.pRefArray, int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i) a.pRefArray->m_items[i] = items[i];
        return a;
    };
    const std::string sum =
        "pushi.e 0\nconv.i.v\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\n"
        "pushi.e 3\nset.i.v lt\nbf done\npushl.v s\npushl.v i\nconv.v.i\npush.v "
        "argument.argument0[]\nadd.v.v\n"
        "pop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n";
    const std::vector<Case> cases = {
        {"pushi.e 1\npush.v argument.argument0[]\nret.v\n", array({Real(10), Real(20), Real(30)}),
         "number:20"},
        {"pushi.e 0\npush.v argument.argument0[]\nret.v\n", array({Text("e"), Real(1)}), "string:e"},
        {sum, array({Real(1), Real(2), Real(4)}), "number:7"},
        {sum, array({Real(1), Text("b"), Real(4)}), "error:*"},
        {"pushi.e 3\npush.v argument.argument0[]\nret.v\n", array({Real(1)}),
         "error:Push :: Execution Error - Variable Index [3]*"},
        {"pushi.e -1\npush.v argument.argument0[]\nret.v\n", array({Real(1)}),
         "error:Push :: Execution Error - Variable Index [-1]*"},
        {"pushi.e 0\npush.v argument.argument1[]\nret.v\n", array({Real(1)}), "undefined:undefined"},
        {"pushi.e 0\npush.v argument.argument0[]\nret.v\n", Real(4),
         "error:trying to index a variable which is not an array*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// A typed text made a value (conv.s.v) on the register form: a constant's text copied each round
// of a loop (its count taken, the constant kept), joined, stored into a member and a local's array,
// compared, and a text made a value where a number must be.
TEST_F(FastLoopTest, TypedTextsMadeValuesOnTheRegisterFormGiveWhatTheInstructionsGive) {
    using Case = RegisterCase;
    const auto rounds = [](const std::string& step, const std::string& end) {
        return "pushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n" +
               step + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" + end;
    };
    const std::vector<Case> cases = {
        {rounds("pushl.v x\npush.s \"ab\"\nconv.s.v\nadd.v.v\npop.v.v local.x\n", "pushl.v x\nret.v\n"),
         Text(">"), "string:>ababab"},
        {rounds(
             "push.s \"q\"\nconv.s.v\npop.v.v self.t\npush.v self.t\npushl.v x\nadd.v.v\npop.v.v local.x\n",
             "pushl.v x\nret.v\n"),
         Text(""), "string:qqq"},
        {rounds("push.s \"e\"\nconv.s.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n",
                "pushi.e 2\npush.v local.a[]\npushi.e 0\npush.v local.a[]\nadd.v.v\nret.v\n"),
         Real(0), "string:ee"},
        {"pushl.v x\npush.s \"m\"\nconv.s.v\nset.v.v lt\nconv.b.v\nret.v\n", Text("a"), "bool:1"},
        {"push.s \"m\"\nconv.s.v\npushl.v x\nadd.v.v\nret.v\n", Real(1), "error:*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// The end of a loop's body jumps back to the loop's test; the register form runs that test in
// place of the jump (for a compare of numbers in each shape, of two int32s, of texts, and a
// truth): the same results, the same errors and lines where the test it stands for raises, and
// the same branches counted as the stack code's jump and test together.
TEST_F(FastLoopTest, ALoopsTestRunInPlaceOfTheJumpBackGivesWhatTheStackCodeGives) {
    // i counts from 0 while the test holds; s sums i. `test` is the loop's test (a jump to done
    // when it fails), `before` what its operands need pushed first on both ways into it.
    const auto loop = [](const std::string& before, const std::string& test, const std::string& body = "") {
        return "pushi.e 0\npop.v.i local.i\npushi.e 0\npop.v.i local.s\n" + before + "loop:\n" + test + body +
               "pushl.v s\npushl.v i\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v "
               "local.i\n" +
               before + "b loop\ndone:\npushl.v s\nret.v\n";
    };
    const std::string lessThanX = "pushl.v i\npushl.v x\nset.v.v lt\nbf done\n";
    const std::string ints = "pushl.v i\nconv.v.i\npushl.v x\nconv.v.i\n";
    const std::string truth = "pushl.v i\npushl.v x\nset.v.v lt\n";
    const std::vector<RegisterCase> cases = {
        // a compare of two values holding reals, entered, and not entered at all
        {loop("", lessThanX), Real(10), "number:45"},
        {loop("", lessThanX), Real(0), "number:0"},
        {loop("", lessThanX), Real(-3), "number:0"},
        // against a constant (the shape reading it from the table or the window), jumping on true
        {loop("", "pushl.v i\npushi.e 4\nset.i.v ge\nbt done\n"), Real(0), "number:6"},
        // two int32s pushed before the test on both ways into it
        {loop(ints, "set.i.i lt\nbf done\n"), Real(5), "number:10"},
        {loop(ints, "set.i.i gt\nbt done\n"), Real(3), "number:6"},
        // a truth made before the test on both ways into it
        {loop(truth, "bf done\n"), Real(7), "number:21"},
        {loop(truth, "bf done\n"), Real(0), "number:0"},
        // a bound that is a text of a number: compared by the handler's rules
        {loop("", lessThanX), Text("5"), "number:10"},
        // the bound turned into a text in the body: the test in place of the jump raises, as the
        // test does in the stack code, with its line
        {loop("", lessThanX, "push.s \"t\"\nconv.s.v\npop.v.v local.x\n"), Real(3), "error:*"},
        // an integer bound (the compare's own miss of its number shapes)
        {loop("", lessThanX, "pushl.v x\npushi.e 255\nand.i.v\npop.v.v local.x\n"), Real(4), "number:6"},
        // texts compared (no number case): the loop runs while the text is not "aaa"
        {"push.s \"\"\nconv.s.v\npop.v.v local.t\nloop:\npushl.v t\npush.s \"aaa\"\nset.s.v ne\nbf done\n"
         "pushl.v t\npush.s \"a\"\nconv.s.v\nadd.v.v\npop.v.v local.t\nb loop\ndone:\npushl.v t\nret.v\n",
         Real(0), "string:aaa"},
    };
    // Each case as ExpectOnTheRegisterForm checks it, and the branches counted (what paces the
    // message pump) the stack code's, however many turns.
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string code = std::string(kTakeX) + c.code;
        ExpectOnTheRegisterForm(code, c.x, c.expected);
        Build({{"main", code}});
        uint32_t counted[2];
        const bool registerForm = VMRegisterFormEnabled;
        for (int way : {0, 1}) {
            VMRegisterFormEnabled = way == 0;
            UseLoop(way == 1);
            const uint32_t before = g_BranchCounter;
            Outcome(c.x);
            counted[way] = g_BranchCounter - before;
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(counted[0], counted[1]);
        Script_Free();
        RValue x = c.x;
        RValue_Free(&x);
    }
}

// An index made by a value's conversion and read at once by an access of a local's array (a[i] of
// a real i: read, store, the first level of a[i][j]) is one case on the register form; where the
// conversion or the access misses, each runs as its own case would, with the stack code's results,
// errors and lines.
TEST_F(FastLoopTest, AnIndexConvertedForALocalArrayGivesWhatTheStackCodeGives) {
    // a = [10, 20, 30], g = [[1, 2], [3, 4]]; then `code` with the index x
    const std::string make =
        std::string(kMakeArray) +
        "pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.r[]\npushi.e 2\nconv.i.v\npushi.e 1\n"
        "pop.v.v local.r[]\npushl.v r\npushi.e 0\npop.v.v local.g[]\npushi.e 3\nconv.i.v\n"
        "pushi.e 0\npop.v.v local.q[]\npushi.e 4\nconv.i.v\npushi.e 1\npop.v.v local.q[]\n"
        "pushl.v q\npushi.e 1\npop.v.v local.g[]\n";
    const std::string read = make + "pushl.v x\nconv.v.i\npush.v local.a[]\nret.v\n";
    const std::string store =
        make + "pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n";
    const std::string storeX = make + "pushl.v x\npushl.v i\nconv.v.i\npop.v.v local.a[]\npushl.v a\nret.v\n";
    const std::string intIndex = "pushl.v x\npushi.e 255\nand.i.v\npop.v.v local.x\n";
    const std::string cell =
        make + "pushl.v x\nconv.v.i\npush.v local.g[]*\npushi.e 1\nbreak.e pushaf\nret.v\n";
    const std::string fresh =
        "pushi.e 7\nconv.i.v\npushl.v x\nconv.v.i\npop.v.v local.b[]\npushl.v b\nret.v\n";
    // g[1][x] read, and g[1][x] = 7 (or g[1][i] = x) read back: the second level's index
    const std::string readSecond =
        "pushi.e 1\npush.v local.g[]*\npushl.v x\nconv.v.i\nbreak.e pushaf\nret.v\n";
    const std::string storeSecond =
        make + "pushi.e 7\nconv.i.v\npushi.e 1\npush.v local.g*\npushl.v x\nconv.v.i\nbreak.e popaf\n" +
        readSecond;
    const std::string storeXSecond =
        make +
        "pushl.v x\npushi.e 1\npush.v local.g*\npushl.v i\nconv.v.i\nbreak.e popaf\n"
        "pushi.e 1\npush.v local.g[]*\npushl.v i\nconv.v.i\nbreak.e pushaf\nret.v\n";
    const std::vector<RegisterCase> cases = {
        // the index a real (truncated), an integer value, a text of a number
        {read, Real(2.7), "number:30"},
        {intIndex + read, Real(1), "number:20"},
        {read, Text("0"), "number:10"},
        // read past the end, at a negative index, with no number: the access's or conversion's error
        {read, Real(3), "error:*"},
        {read, Real(-1), "error:*"},
        {read, Text("z"), "error:*"},
        // stored in place, appended, past a gap (the array grown), at a negative index
        {store, Real(1), "10,7,30"},
        {store, Real(3), "10,20,30,7"},
        {store, Real(5), "10,20,30,0,0,7"},
        {store, Real(-2), "error:*"},
        {intIndex + store, Real(0), "7,20,30"},
        // a text stored (its count moved with it) and a first store into a local never set (the
        // array the access's handler makes)
        {storeX, Text("t"), "10,t,30"},
        {fresh, Real(2), "0,0,7"},
        // the first level of g[x][1], in range and past the end
        {cell, Real(1), "number:4"},
        {cell, Real(0.5), "number:2"},
        {cell, Real(2), "error:*"},
        // the second level of g[1][x], read and written: in range, by a text of a number, appended,
        // past a gap, past the end, negative, with no number; a text stored
        {make + readSecond, Real(1.9), "number:4"},
        {make + readSecond, Text("0"), "number:3"},
        {make + readSecond, Real(2), "error:*"},
        {make + readSecond, Real(-1), "error:*"},
        {make + readSecond, Text("z"), "error:*"},
        {storeSecond, Real(0.5), "number:7"},
        {storeSecond, Real(2), "number:7"},
        {storeSecond, Real(4), "number:7"},
        {storeSecond, Real(-1), "error:*"},
        {storeSecond, Text("z"), "error:*"},
        {storeXSecond, Text("t"), "string:t"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// ---- switches answered at once on the register form ----

namespace {

// `r += k` for a switch's case bodies.
std::string AddToR(int k) {
    return "pushl.v r\npush.i " + std::to_string(k) + "\nadd.i.v\npop.v.v local.r\n";
}
// A text holding `length` bytes (a 0 among them if the caller puts one there).
RValue TextBytes(const char* bytes, int32_t length) {
    RValue v = Value(VALUE_STRING);
    v.pRefString = RefString_CreateLen(bytes, length);
    return v;
}

}  // namespace

// The compiler's switch (the value kept, a copy, a constant, an equality and a jump per case, a b
// to the default) is one step on the register form where it can say which case the value lands
// on; every kind of value and every shape gives what the stack code gives: the case taken, the
// cases after it fallen into, the default wherever its code lies, the kept value left as it was.
TEST_F(FastLoopTest, ASwitchAnsweredAtOnceGivesWhatTheStackCodeGives) {
    RegisterStructBuiltins();
    // switch (x) { case 2: r += 1 (falls into the default); default: r += 10; break; case -1:
    // r += 100; break; case 2 (again, never taken): r += 1000; break; case 4.0 (a real):
    // r += 10000 (falls into the next); case 7: r += 100000 }; then r + x.
    const std::string numbers =
        "pushi.e 0\npop.v.i local.r\npushl.v x\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt c2\n"
        "dup.v 0\npushi.e -1\nset.i.v eq\nbt cm1\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt cdup\n"
        "dup.v 0\npush.d 4\nset.d.v eq\nbt c4\n"
        "dup.v 0\npush.i 7\nset.i.v eq\nbt c7\n"
        "b dflt\n"
        "c2:\n" +
        AddToR(1) + "dflt:\n" + AddToR(10) + "b end\n" + "cm1:\n" + AddToR(100) + "b end\n" + "cdup:\n" +
        AddToR(1000) + "b end\n" + "c4:\n" + AddToR(10000) + "c7:\n" + AddToR(100000) +
        "end:\npushl.v r\nadd.v.v\nret.v\n";
    // Keys too far apart for a jump table: 0, 1000, -500, 70000, the default's code right after
    // the tests (no b: where no case is taken, the tests run one by one); then r + x.
    const std::string sparse =
        "pushi.e 0\npop.v.i local.r\npushl.v x\n"
        "dup.v 0\npushi.e 0\nset.i.v eq\nbt k0\n"
        "dup.v 0\npush.i 1000\nset.i.v eq\nbt k1\n"
        "dup.v 0\npush.i -500\nset.i.v eq\nbt k2\n"
        "dup.v 0\npush.i 70000\nset.i.v eq\nbt k3\n" +
        AddToR(5) + "b end\n" + "k0:\n" + AddToR(1) + "b end\n" + "k1:\n" + AddToR(2) + "b end\n" + "k2:\n" +
        AddToR(3) + "b end\n" + "k3:\n" + AddToR(4) + "end:\npushl.v r\nadd.v.v\nret.v\n";
    // switch (x) { case "idle": "I"; case "ab": "A"; case "abc": "B"; case "": "E"; case "idle"
    // (again): "D"; default: "-" }; then r + x (the kept value).
    const auto setR = [](const char* text) {
        return std::string("push.s \"") + text + "\"\nconv.s.v\npop.v.v local.r\nb end\n";
    };
    const std::string texts =
        "pushl.v x\n"
        "dup.v 0\npush.s \"idle\"\nset.s.v eq\nbt ti\n"
        "dup.v 0\npush.s \"ab\"\nset.s.v eq\nbt ta\n"
        "dup.v 0\npush.s \"abc\"\nset.s.v eq\nbt tb\n"
        "dup.v 0\npush.s \"\"\nset.s.v eq\nbt te\n"
        "dup.v 0\npush.s \"idle\"\nset.s.v eq\nbt td\n"
        "b tdflt\n"
        "ti:\n" +
        setR("I") + "ta:\n" + setR("A") + "tb:\n" + setR("B") + "te:\n" + setR("E") + "td:\n" + setR("D") +
        "tdflt:\n" + setR("-") + "end:\npop.v.v local.k\npushl.v r\npushl.v k\nadd.v.v\nret.v\n";
    // Numbers, then a text: the numbers' tests answered at once, the text's in the chain.
    const std::string mixed =
        "pushi.e 0\npop.v.i local.r\npushl.v x\n"
        "dup.v 0\npushi.e 1\nset.i.v eq\nbt m1\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt m2\n"
        "dup.v 0\npush.s \"two\"\nset.s.v eq\nbt m2\n"
        "b mend\n"
        "m1:\n" +
        AddToR(1) + "b mend\n" + "m2:\n" + AddToR(2) + "mend:\npopz.v\npushl.v r\nret.v\n";
    // A switch on x + 1 (a value made into a temporary) inside a case of a switch on a local never
    // set before it when x is 3 (read where the first test reads it).
    const std::string nested =
        "pushi.e 0\npop.v.i local.r\npushl.v x\npushi.e 3\nset.i.v eq\nbf set\nb outer\n"
        "set:\npushi.e 1\npop.v.i local.u\n"
        "outer:\npushl.v u\n"
        "dup.v 0\npushi.e 1\nset.i.v eq\nbt o1\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt o2\n"
        "b oend\n"
        "o1:\npushl.v x\npushi.e 1\nadd.i.v\n"
        "dup.v 0\npushi.e 1\nset.i.v eq\nbt i1\n"
        "dup.v 0\npushi.e 2\nset.i.v eq\nbt i2\n"
        "b iend\n"
        "i1:\n" +
        AddToR(10) + "b iend\n" + "i2:\n" + AddToR(20) + "iend:\npopz.v\n" + AddToR(1) + "b oend\n" +
        "o2:\n" + AddToR(2) + "oend:\npopz.v\npushl.v r\nret.v\n";
    // A switch on texts whose cases end by a b to the drop of the kept text: then the references
    // x's text counts (the kept copy let go of; refs' argument above the kept value's place).
    const std::string dropped =
        "pushl.v x\n"
        "dup.v 0\npush.s \"aa\"\nset.s.v eq\nbt da\n"
        "dup.v 0\npush.s \"bb\"\nset.s.v eq\nbt db\n"
        "b dend\nda:\nb dend\ndb:\nb dend\n"
        "dend:\npopz.v\npushi.e 0\npushl.v x\ncall.i refs 1\npop.v.v local.n\npopz.i\npushl.v n\nret.v\n";
    // Twenty keys, 0 to 19, case k adding k + 1 (more entries than the switch jumps to by a branch
    // of their own); then r + x.
    std::string many = "pushi.e 0\npop.v.i local.r\npushl.v x\n";
    std::string manyCases;
    for (int k = 0; k < 20; ++k) {
        const std::string label = "n" + std::to_string(k);
        many += "dup.v 0\npushi.e " + std::to_string(k) + "\nset.i.v eq\nbt " + label + "\n";
        manyCases += label + ":\n" + AddToR(k + 1) + "b end\n";
    }
    many += "b dflt\n" + manyCases + "dflt:\n" + AddToR(1000) + "end:\npushl.v r\nadd.v.v\nret.v\n";
    const std::string aStruct = "call.i mkstruct 0\npop.v.v local.x\n";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<RegisterCase> cases = {
        // each case, the duplicate's first, a key between the cases, far outside them
        {numbers, Real(2), "number:13"},
        {numbers, Real(-1), "number:99"},
        {numbers, Real(4), "number:110004"},
        {numbers, Real(7), "number:100007"},
        {numbers, Real(3), "number:13"},
        {numbers, Real(-2), "number:8"},
        {numbers, Real(1e12), "number:1000000000010"},
        // reals near a key (equal within the tolerance), between keys, a NaN, -0
        {numbers, Real(2.0000000001), "number:13.00"},
        {numbers, Real(6.9999999999), "number:100007.00"},
        {numbers, Real(2.5), "number:12.50"},
        {numbers, Real(nan), "number:NaN"},
        {numbers, Real(-0.0), "number:10"},
        // a bool, int32s and int64s
        {numbers, Value(VALUE_BOOL, 0x3FF0000000000000), "number:11"},
        {numbers, Value(VALUE_INT32, 7), "number:100007"},
        {numbers, Value(VALUE_INT32, -1), "number:99"},
        {numbers, Value(VALUE_INT64, 4), "number:110004"},
        {numbers, Value(VALUE_INT64, int64_t(1) << 40), "number:1099511627786"},
        // a text, undefined, a struct: the tests' own compares, whatever they make of them
        {numbers, Text("2"), "error:*"},
        {numbers, Value(VALUE_UNDEFINED), "error:DoAdd :2: undefined value*"},
        {aStruct + numbers, Real(0), "*"},
        // sparse keys: each, between them, outside, a real not integral among them
        {sparse, Real(0), "number:1"},
        {sparse, Real(1000), "number:1002"},
        {sparse, Real(-500), "number:-497"},
        {sparse, Real(70000), "number:70004"},
        {sparse, Real(999), "number:1004"},
        {sparse, Real(-1e9), "number:-999999995"},
        {sparse, Real(1000.0000000001), "number:1002.00"},
        {sparse, Real(500.5), "number:505.50"},
        // twenty keys: the first and last of those jumped to by a branch each, those after, none
        {many, Real(0), "number:1"},
        {many, Real(15), "number:31"},
        {many, Real(16), "number:33"},
        {many, Real(19), "number:39"},
        {many, Real(20), "number:1020"},
        // texts: each, the duplicate's first, a prefix and a longer text, another case of letters,
        // a text with a 0 in it (compared up to its 0), a number, undefined
        {texts, Text("idle"), "string:Iidle"},
        {texts, Text("ab"), "string:Aab"},
        {texts, Text("abc"), "string:Babc"},
        {texts, Text(""), "string:E"},
        {texts, Text("abcd"), "string:-abcd"},
        {texts, Text("a"), "string:-a"},
        {texts, Text("Idle"), "string:-Idle"},
        {texts, TextBytes("ab\0z", 4), "string:Aab"},
        {texts, Real(1), "*"},
        {texts, Value(VALUE_UNDEFINED), "*"},
        // a switch of numbers then a text
        {mixed, Real(1), "number:1"},
        {mixed, Real(2), "number:2"},
        {mixed, Text("two"), "number:2"},
        {mixed, Real(5), "number:0"},
        {dropped, Text("aa"), "number:4"},
        {dropped, Text("bb"), "number:4"},
        {dropped, Text("cc"), "number:4"},
        // nested switches, and a switched local never set
        {nested, Real(0), "number:11"},
        {nested, Real(1), "number:21"},
        {nested, Real(5), "number:1"},
        {nested, Real(3), "error:local variable u*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
    // A tolerance of 1 or more makes neighbours equal: the tests run one by one.
    g_MathEpsilon = 1.0;
    ExpectCasesOnTheRegisterForm(std::vector<RegisterCase>{{numbers, Real(3), "number:14"},
                                                           {numbers, Real(-2), "number:98"},
                                                           {sparse, Real(1001), "number:1003"}});
    g_MathEpsilon = kDefaultMathEpsilon;
}

// Every test a switch answers for counts as its branch, the b to the default too: the count that
// paces the message pump is the stack code's, for each case, the default, and a value of another
// kind.
TEST_F(FastLoopTest, ASwitchAnsweredAtOnceCountsTheBranchesOfItsTests) {
    const std::string tests =
        "pushl.v i\npushi.e 6\nmod.i.v\n"
        "dup.v 0\npushi.e 3\nset.i.v eq\nbt next\ndup.v 0\npushi.e 0\nset.i.v eq\nbt next\n"
        "dup.v 0\npushi.e 1\nset.i.v eq\nbt next\ndup.v 0\npushi.e 4\nset.i.v eq\nbt next\nb next\n";
    ExpectSwitchBranchesCounted(tests, Real(0));
    RValue b = Text("b");
    ExpectSwitchBranchesCounted(
        "pushl.v x\ndup.v 0\npush.s \"a\"\nset.s.v eq\nbt next\n"
        "dup.v 0\npush.s \"b\"\nset.s.v eq\nbt next\nb next\n",
        b);
    RValue_Free(&b);
    ExpectSwitchBranchesCounted(
        "pushl.v x\ndup.v 0\npush.s \"a\"\nset.s.v eq\nbt next\n"
        "dup.v 0\npush.s \"b\"\nset.s.v eq\nbt next\nb next\n",
        Real(1));
}

// The element store both loops share (vmfast::StoreElementInCell) takes a number into an element
// holding a number, bool or undefined, or an append within the capacity, as its bytes; everything
// else keeps the general store's rules: an old text let go of, no store over a struct (perhaps an
// accessor), a copy due for an array another owner shares, an immutable array refused, a growth
// named first, an unowned array claimed.
TEST_F(FastLoopTest, AnElementStoreLetsGoOfWhatItReplacesAndLeavesSharedArraysToTheCopy) {
    const int64_t savedOwner = CurrentArrayOwner;
    CurrentArrayOwner = 41;
    struct Case {
        const char* what;
        int32_t from;  // the length before
        int32_t index;
        int64_t owner;    // the array's stamp
        int32_t holders;  // its count
        uint32_t flags;   // m_arrayFlags
        bool stored;      // the store made
        int32_t length;   // the length after
        int64_t ownerAfter;
        int grows;  // times the growth was named first
    };
    // The array [1, "s", 3] (and 0 past them, to the length `from`) with the capacity 4, each
    // case storing the real 9.
    const Case cases[] = {
        {"over a number", 3, 0, 41, 1, 0, true, 3, 41, 0},
        {"over a text", 3, 1, 41, 1, 0, true, 3, 41, 0},
        {"over a struct", 3, 2, 41, 1, 0, false, 3, 41, 0},
        {"an append within the capacity", 3, 3, 41, 1, 0, true, 4, 41, 0},
        {"an append at the capacity", 4, 4, 41, 1, 0, true, 5, 41, 1},
        {"past a gap", 3, 5, 41, 1, 0, true, 6, 41, 1},
        {"another owner's, shared", 3, 0, 7, 2, 0, false, 3, 7, 0},
        {"another owner's, held once", 3, 0, 7, 1, 0, true, 3, 7, 0},
        {"no owner's, held once", 3, 0, 0, 1, 0, true, 3, 41, 0},
        {"the owner's, shared", 3, 0, 41, 2, 0, true, 3, 41, 0},
        {"immutable", 3, 0, 41, 1, 1, false, 3, 41, 0},
    };
    KQObjectBase* point = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(point);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefDynamicArrayOfRValue* array = NewArrayObject();
        ASSERT_TRUE(Array_Grow(array, 4));
        array->m_length = c.from;
        array->m_items[0] = Real(1);
        RefString* text = RefString_Create("a text of the element's own");
        array->m_items[1] = Value(VALUE_STRING);
        array->m_items[1].pRefString = text;
        RefString_AddRef(text);  // ours, to see the element's let go of
        const int32_t held = text->m_refCount.load();
        // element 2 a struct where the case stores there, else a real
        array->m_items[2] = Real(3);
        if (c.index == 2) {
            array->m_items[2] = Value(VALUE_OBJECT);
            array->m_items[2].pObj = point;
        }
        array->m_owner = c.owner;
        array->m_refCount = c.holders;
        array->m_arrayFlags = c.flags;
        RValue cell = Value(VALUE_ARRAY);
        cell.pRefArray = array;
        int grows = 0;
        const bool stored = vmfast::StoreElementInCell(&cell, c.index, Real(9), [&] { ++grows; });
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(array->m_length, c.length);
        EXPECT_EQ(array->m_owner, c.ownerAfter);
        EXPECT_EQ(grows, c.grows);
        if (c.stored) {
            EXPECT_TRUE(RValue_Kind(&array->m_items[c.index]) == VALUE_REAL &&
                        array->m_items[c.index].val == 9.0);
        }
        // the text's element let go of it only where it was replaced
        EXPECT_EQ(held - text->m_refCount.load(), c.stored && c.index == 1 ? 1 : 0);
        if (c.index == 2) array->m_items[2] = Real(3);  // the struct is the collector's
        array->m_refCount = 1;
        array->m_arrayFlags = 0;
        array->FreeNow(false);
        RefString_Release(text);
    }
    CurrentArrayOwner = savedOwner;
}

// A struct stored into an element by the inline store is noted for the collector as the general
// store notes it: an old array holding a young struct puts the struct in the young generation's
// remembered set (a store of its bits alone would leave it to be swept by a young collection).
// Over an accessor, past the end, into an array another owner shares or an immutable one, the
// store is left to the general one.
TEST_F(FastLoopTest, AStructStoredIntoAnElementIsNotedForTheCollector) {
    GCSetNewObjectGeneration(3);
    auto* array = new RefDynamicArrayOfRValue(2);
    GCSetNewObjectGeneration(0);
    array->m_owner = CurrentArrayOwner;
    array->m_items[0] = Real(0);
    KQObjectBase* young = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(young);
    RValue value = Value(VALUE_OBJECT);
    value.pObj = young;
    ASSERT_GT(array->Generation(), young->Generation());
    ASSERT_FALSE(g_GC.generations[0].Contains(young));
    EXPECT_TRUE(vmfast::StoreStructElement(array, 1, value));
    EXPECT_EQ(array->m_items[1].pObj, young);
    EXPECT_TRUE(g_GC.generations[0].Contains(young));
    EXPECT_FALSE(vmfast::StoreStructElement(array, 2, value));  // past the end
    array->m_owner = CurrentArrayOwner + 1;
    array->m_refCount = 2;
    EXPECT_FALSE(vmfast::StoreStructElement(array, 0, value));  // a copy due
    EXPECT_EQ(RValue_Kind(&array->m_items[0]), VALUE_REAL);
    array->m_refCount = 1;
    array->m_arrayFlags = 1;
    EXPECT_FALSE(vmfast::StoreStructElement(array, 0, value));  // immutable
    array->m_arrayFlags = 0;
    array->m_items[1] = Value(VALUE_UNDEFINED);
    array->FreeNow(false);
}

// Element stores of a local's array on the register form give what the stack code gives: a number
// or bool over a number (the plain store), over a text (let go of), a text stored, appends within
// the capacity and past it, structs stored, and an array two locals hold (one owner's: both names
// see the store, as in the stack code).
TEST_F(FastLoopTest, ElementStoresOnTheRegisterFormGiveWhatTheStackCodeGives) {
    // a = [10, "s", 30]
    const std::string make =
        "pushi.e 10\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npush.s \"s\"\nconv.s.v\npushi.e 1\n"
        "pop.v.v local.a[]\npushi.e 30\nconv.i.v\npushi.e 2\npop.v.v local.a[]\n";
    const auto storeAtX = [&](const std::string& value, const std::string& between = "") {
        return make + between + value + "pushl.v x\nconv.v.i\npop.v.v local.a[]\n";
    };
    const std::string seven = "pushi.e 7\nconv.i.v\n";
    const std::string yes = "pushi.e 1\nconv.b.v\n";
    // c[i] = i * 2 for i below x, the array made by the first store
    const std::string appends =
        "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\npushl.v i\n"
        "pushi.e 2\nmul.i.v\npushl.v i\nconv.v.i\npop.v.v local.c[]\npushl.v i\npushi.e 1\nadd.i.v\n"
        "pop.v.v local.i\nb loop\ndone:\npushl.v c\nret.v\n";
    const std::string shared = "pushl.v a\npop.v.v local.b\n";
    // a struct {v: 5} stored, then read back through the element
    const std::string point =
        "call.i new_struct 0\npop.v.v local.q\npushi.e 5\nconv.i.v\npushl.v q\npop.v.v stacktop.v\npushl.v "
        "q\n";
    const std::string readV =
        "pushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.p\npushl.v p\npush.v stacktop.v\nret.v\n";
    const std::vector<RegisterCase> cases = {
        {storeAtX(seven) + "pushl.v a\nret.v\n", Real(0), "7,s,30"},
        {storeAtX(seven) + "pushl.v a\nret.v\n", Real(1), "10,7,30"},
        {storeAtX(yes) + "pushl.v a\nret.v\n", Real(2), "10,s,1"},
        {storeAtX("push.s \"t\"\nconv.s.v\n") + "pushl.v a\nret.v\n", Real(1), "10,t,30"},
        {storeAtX(seven) + "pushl.v a\nret.v\n", Real(3), "10,s,30,7"},
        {appends, Real(9), "0,2,4,6,8,10,12,14,16"},
        // a struct over a number, over a text, over a struct, and appended (the general store's)
        {storeAtX(point) + readV, Real(0), "number:5"},
        {storeAtX(point) + readV, Real(1), "number:5"},
        {storeAtX(point) + storeAtX(point).substr(make.size()) + readV, Real(2), "number:5"},
        {storeAtX(point) + readV, Real(3), "number:5"},
        // an array two locals hold: each name sees what the stack code shows it
        {storeAtX(seven, shared) + "pushl.v b\nret.v\n", Real(0), "7,s,30"},
        {storeAtX(seven, shared) + "pushl.v a\nret.v\n", Real(2), "10,s,7"},
    };
    RegisterBuiltin("new_struct", F_NewPlainStruct, 0, 0);
    ExpectCasesOnTheRegisterForm(cases);
}

// Element reads of a local's array on the register form give what the stack code gives: a number
// (the plain read), a text made at run time (its count taken: the element replaced after the read
// leaves the read's copy whole), past the end and below 0 (the read's error), into the local that
// holds the array.
TEST_F(FastLoopTest, ElementReadsOnTheRegisterFormGiveWhatTheStackCodeGives) {
    // a = [10, "s" + "t", 30]; t = a[x]; a[1] = 7; then t
    const std::string code =
        "pushi.e 10\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npush.s \"s\"\nconv.s.v\npush.s \"t\"\n"
        "conv.s.v\nadd.v.v\npushi.e 1\npop.v.v local.a[]\npushi.e 30\nconv.i.v\npushi.e 2\npop.v.v "
        "local.a[]\n"
        "pushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.t\npushi.e 7\nconv.i.v\npushi.e 1\n"
        "pop.v.v local.a[]\npushl.v t\nret.v\n";
    const std::string intoItself =
        "pushi.e 10\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushi.e 20\nconv.i.v\npushi.e 1\n"
        "pop.v.v local.a[]\npushl.v x\nconv.v.i\npush.v local.a[]\npop.v.v local.a\npushl.v a\nret.v\n";
    const std::vector<RegisterCase> cases = {
        {code, Real(0), "number:10"}, {code, Real(1), "string:st"}, {code, Real(2.5), "number:30"},
        {code, Real(3), "error:*"},   {code, Real(-1), "error:*"},  {intoItself, Real(1), "number:20"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

namespace {
// bodies(n): an array of n new structs, the k-th with x = k, v = 10 k and s = "b".
void F_Bodies(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const auto n = int32_t(args[0].val);
    RefDynamicArrayOfRValue* array = NewArrayValue(&result, n);
    for (int32_t k = 0; k < n; ++k) {
        KQObjectBase* body = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        MakeStructObject(body);
        RValue_SetReal(body->GetPropertyRef(VariableIdMake("x")), k);
        RValue_SetReal(body->GetPropertyRef(VariableIdMake("v")), 10 * k);
        RValue_SetString(body->GetPropertyRef(VariableIdMake("s")), "b");
        array->m_items[k] = Value(VALUE_OBJECT);
        array->m_items[k].pObj = body;
    }
}
}  // namespace

// Members of structs held in an array's elements, read and written through the element on the
// register form (a[i].m, a[i].m = v, a[i].m = a[i].m + v, a[i][j].m), give what the stack code
// gives: by a real index and an int32 one, a text member (its count), a member made by the store,
// a typed store, a struct replaced in the array in the middle of the loop, an element that is no
// struct and a member never set (the same error, text and line, as the instructions').
TEST_F(FastLoopTest, MembersOfStructElementsOnTheRegisterFormGiveWhatTheInstructionsGive) {
    RegisterBuiltin("bodies", F_Bodies, 1, 0);
    // a = bodies(3), i from 0 to 2 over `step`, then `end` (s: a running sum, 0)
    const auto loop = [](const std::string& step, const std::string& end) {
        return "pushi.e 3\nconv.i.v\ncall.i bodies 1\npop.v.v local.a\npushi.e 0\npop.v.i local.s\n"
               "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n" +
               step + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" + end;
    };
    const auto at = [](const std::string& index) { return index + "conv.v.i\npush.v local.a[]\n"; };
    const auto get = [&](const char* m, const std::string& index = "pushl.v i\n") {
        return at(index) + "push.v stacktop." + m + "\n";
    };
    const auto set = [&](const char* m, const std::string& index = "pushl.v i\n") {
        return at(index) + "pop.v.v stacktop." + m + "\n";
    };
    const std::string addToS = "pushl.v s\nadd.v.v\npop.v.v local.s\n";
    // the x of a[0], a[1] and a[2] summed, and x (as it was)
    const std::string sumX = "pushi.e 0\npop.v.i local.s\n" + get("x", "pushi.e 0\nconv.i.v\n") +
                             get("x", "pushi.e 1\nconv.i.v\n") + "add.v.v\n" +
                             get("x", "pushi.e 2\nconv.i.v\n") + "add.v.v\npushl.v x\nadd.v.v\nret.v\n";
    const std::string sum = "pushl.v s\nret.v\n";
    // g[0] = bodies(3); g[0][i].x read, and stored through the two levels
    const auto twoLevel = [](const std::string& step) {
        return "pushi.e 3\nconv.i.v\ncall.i bodies 1\npushi.e 0\npop.v.v local.g[]\npushi.e 0\npop.v.i "
               "local.s\n"
               "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n" +
               step + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n";
    };
    const std::string cell = "pushi.e 0\npush.v local.g[]*\npushl.v i\nconv.v.i\nbreak.e pushaf\n";
    const std::vector<RegisterCase> cases = {
        // read, store, compound store; by an int32 index (no conversion)
        {loop(get("x") + addToS, sum), Real(0), "number:3"},
        {loop("pushl.v i\npushi.e 5\nmul.i.v\n" + set("x"), sumX), Real(0), "number:15"},
        {loop(get("x") + get("v") + "add.v.v\n" + set("x"), sumX), Real(0), "number:33"},
        {loop("pushi.e 1\npush.v local.a[]\npush.v stacktop.v\n" + addToS, sum), Real(0), "number:30"},
        // a text member read and replaced; a member the store makes; a typed store
        {loop(get("s") + "push.s \"t\"\nconv.s.v\nadd.v.v\n" + set("s"),
              get("s", "pushi.e 2\nconv.i.v\n") + "ret.v\n"),
         Real(0), "string:bt"},
        {loop("pushl.v i\n" + set("w") + get("w") + addToS, sum), Real(0), "number:3"},
        {loop("pushi.e 4\n" + at("pushl.v i\n") + "pop.v.i stacktop.x\n", sumX), Real(0), "number:12"},
        // a[2] = a[0] when i is 1: the third step meets the first struct again
        {loop("pushl.v i\npushi.e 1\nset.i.v eq\nbf on\npushi.e 0\npush.v local.a[]\npushi.e 2\npop.v.v "
              "local.a[]\n"
              "on:\n" +
                  get("x") + "pushi.e 1\nadd.i.v\n" + set("x"),
              sumX),
         Real(0), "number:6"},
        // the element no struct, a member never set, an index past the end: the instructions' errors
        {loop("pushl.v x\npushi.e 1\npop.v.v local.a[]\n" + get("x") + addToS, sum), Real(7),
         "error:Unable to find instance for object index 7|*"},
        {loop("pushl.v x\npushi.e 1\npop.v.v local.a[]\npushl.v i\n" + set("x"), sum), Real(7),
         "error:Unable to find any instance for object index '7'*"},
        {loop(get("nope") + addToS, sum), Real(0), "error:Variable <unknown_object>.nope*"},
        {loop(get("x", "pushl.v i\npushl.v x\nadd.v.v\n") + addToS, sum), Real(1),
         "error:Push :: Execution Error - Variable Index [3] out of range [3]*"},
        // two levels: read, store, compound store
        {twoLevel(cell + "push.v stacktop.v\n" + addToS), Real(0), "number:30"},
        {twoLevel(cell + "push.v stacktop.x\n" + cell + "push.v stacktop.v\nadd.v.v\n" + cell +
                  "pop.v.v stacktop.x\n" + cell + "push.v stacktop.x\n" + addToS),
         Real(0), "number:33"},
    };
    ExpectCasesOnTheRegisterForm(cases);
    // [bodies(3)] as the argument (made once the program's names are loaded): its two levels read
    // through an array value, not a cell reference
    RValue nested = Value(VALUE_UNDEFINED);
    NewArrayValue(&nested, 1);
    ExpectOnTheRegisterForm(
        "pushi.e 0\npush.v argument.argument0[]*\npushi.e 2\nbreak.e pushaf\npush.v stacktop.v\nret.v\n", nested,
        "number:20", [&] {
            RValue three = Real(3);
            F_Bodies(nested.pRefArray->m_items[0], nullptr, nullptr, 1, &three);
        });
    RValue_Free(&nested);
}

namespace {
// An accessor's getter: 77 whatever it is asked.
bool SeventySeven(void*, int32_t, RValue* out) {
    *out = Real(77);
    return true;
}
}  // namespace

// g[x][y] of a local's array read whole on the register form (both indexes converted, the first
// level's reference only the second level takes) gives what the stack code gives: a number, a
// struct and a member of it, an inner array, the second index a sum made between the two levels,
// an inner array two outer elements share written
// through one of them (the other still the old one), both levels out of range, negative, an
// element that is no array, a local that is no array, a member never set, no struct.
TEST_F(FastLoopTest, TwoLevelReadsOfALocalArrayGiveWhatTheStackCodeGives) {
    RegisterBuiltin("bodies", F_Bodies, 1, 0);
    // g = [bodies(3), r, r, 7, [r]] with r = [5, 6] (g[1] and g[2] one array); y = `y`; then `code`
    const auto with = [](const char* y, const std::string& code) {
        return std::string(
                   "pushi.e 3\nconv.i.v\ncall.i bodies 1\npushi.e 0\npop.v.v local.g[]\n"
                   "pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.r[]\npushi.e 6\nconv.i.v\npushi.e 1\n"
                   "pop.v.v local.r[]\npushl.v r\npushi.e 1\npop.v.v local.g[]\npushl.v r\npushi.e 2\n"
                   "pop.v.v local.g[]\npushi.e 7\nconv.i.v\npushi.e 3\npop.v.v local.g[]\n"
                   "pushl.v r\npushi.e 0\npop.v.v local.q[]\npushl.v q\npushi.e 4\npop.v.v local.g[]\n"
                   "push.d ") +
               y + "\nconv.d.v\npop.v.v local.y\n" + code;
    };
    const auto at = [](const char* i) {
        return std::string("pushl.v ") + i +
               "\nconv.v.i\npush.v local.g[]*\npushl.v y\nconv.v.i\nbreak.e pushaf\n";
    };
    // g[x][y + d]: the second index's sum made between the two levels
    const auto near = [](const char* d) {
        return std::string("pushl.v x\nconv.v.i\npush.v local.g[]*\npushl.v y\npushi.e ") + d +
               "\nadd.i.v\nconv.v.i\nbreak.e pushaf\n";
    };
    const std::string read = at("x") + "ret.v\n";
    const std::string member = at("x") + "push.v stacktop.v\nret.v\n";
    // c = g[x][y], then c.x + c.v
    const std::string whole =
        at("x") +
        "pop.v.v local.c\npushl.v c\npush.v stacktop.x\npushl.v c\npush.v stacktop.v\nadd.v.v\nret.v\n";
    // c = g[x][y], then c[1]
    const std::string inner = at("x") + "pop.v.v local.c\npushi.e 1\npush.v local.c[]\nret.v\n";
    // g[i][y] = 9, then g[1][y] * 10 + g[2][y]
    const auto writtenAt = [&](const char* i) {
        return std::string("pushi.e 9\nconv.i.v\npushl.v ") + i +
               "\nconv.v.i\npush.v local.g*\npushl.v y\nconv.v.i\nbreak.e popaf\npushi.e 1\npop.v.i "
               "local.k\n" +
               at("k") + "pushi.e 10\nmul.i.v\npushi.e 2\npop.v.i local.k\n" + at("k") + "add.v.v\nret.v\n";
    };
    const std::string written = writtenAt("x");
    const std::vector<RegisterCase> cases = {
        // a number, by a real index (truncated) and a text of a number
        {with("1", read), Real(1), "number:6"},
        {with("0.9", read), Real(2.5), "number:5"},
        {with("0", read), Text("1"), "number:5"},
        // the second index a sum: in range, out of range, a struct's member
        {with("0", near("1") + "ret.v\n"), Real(1), "number:6"},
        {with("1", near("-1") + "ret.v\n"), Real(2), "number:5"},
        {with("1", near("1") + "ret.v\n"), Real(1), "error:*"},
        {with("1", near("1") + "push.v stacktop.v\nret.v\n"), Real(0), "number:20"},
        // a sum of x (no kind proved) after a first level that raises: the first level's error
        {with("0",
              "pushl.v x\nconv.v.i\npush.v local.g[]*\npushl.v x\npushi.e 1\nsub.i.v\nconv.v.i\nbreak.e "
              "pushaf\nret.v\n"),
         Text("z"), "error:unable to convert string \"z\" to int64*"},
        // the first level raising where the sum made before it was moved ahead of it: its errors
        {with("0", near("1") + "ret.v\n"), Text("z"), "error:unable to convert string \"z\" to int64*"},
        {with("0", near("1") + "ret.v\n"), Real(9),
         "error:Push :: Execution Error - Variable Index [9] out of range [5] - -7.g(100001,9)*"},
        // a struct's member, and the struct itself read into a local
        {with("2", member), Real(0), "number:20"},
        {with("1", whole), Real(0), "number:11"},
        // an inner array, and an element of the array it holds
        {with("0", inner), Real(4), "number:6"},
        // the array g[1] and g[2] share written through either: both see it (this code's own array)
        {with("0", written), Real(1), "number:99"},
        {with("1", written), Real(2), "number:99"},
        // out of range and negative on either level, no array at g[3], no number
        {with("0", read), Real(5), "error:*"},
        {with("2", read), Real(1), "error:*"},
        {with("0", read), Real(-1), "error:*"},
        {with("-1", read), Real(1), "error:*"},
        {with("0", read), Real(3), "error:*"},
        {with("0", read), Text("z"), "error:*"},
        // a member never set, and a member of a number
        {with("1", at("x") + "push.v stacktop.nope\nret.v\n"), Real(0), "error:*"},
        {with("1", member), Real(1), "error:*"},
        // g itself no array
        {"pushi.e 3\nconv.i.v\npop.v.v local.g\npushi.e 0\npop.v.i local.y\n" + read, Real(0), "error:*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
    // g[1] and g[2] both the array x = [5, 6], which other code stamped: g[1][0] = 9 copies it first,
    // and g[2][0] is still 5
    RValue shared = Value(VALUE_UNDEFINED);
    RefDynamicArrayOfRValue* items = NewArrayValue(&shared, 2);
    items->m_items[0] = Real(5);
    items->m_items[1] = Real(6);
    items->m_owner = 1;
    ExpectOnTheRegisterForm(
        std::string(kTakeX) +
            "pushl.v x\npushi.e 1\npop.v.v local.g[]\npushl.v x\npushi.e 2\npop.v.v local.g[]\n"
            "pushi.e 0\npop.v.i local.y\npushi.e 1\npop.v.i local.i\n" +
            writtenAt("i"),
        shared, "number:95");
    RValue_Free(&shared);
    // g[0] = x = [an accessor object]: g[0][0] is its getter's value, not the object
    RValue accessors = Value(VALUE_UNDEFINED);
    NewArrayValue(&accessors, 1)->m_items[0] = Value(VALUE_OBJECT);
    accessors.pRefArray->m_items[0].pObj = NewPropertyObject(nullptr, SeventySeven, nullptr);
    ExpectOnTheRegisterForm(std::string(kTakeX) +
                                "pushl.v x\npushi.e 0\npop.v.v local.g[]\npushi.e 0\npop.v.i local.y\n" +
                                "pushi.e 0\npop.v.i local.k\n" + at("k") + "ret.v\n",
                            accessors, "number:77");
    RValue_Free(&accessors);
}

// Members of a struct held in a member of self or of a struct in a local (self.pos.m, b.pos.m),
// read and written on the register form, give what the stack code gives: read, store, compound
// store, the inner struct replaced in the middle of the loop, a member that holds no struct and
// a member never set (the same errors).
TEST_F(FastLoopTest, MembersOfAStructInAMemberOnTheRegisterFormGiveWhatTheInstructionsGive) {
    RegisterBuiltin("bodies", F_Bodies, 1, 0);
    // t = bodies(3); self.pos = t[1]; b = t[0]; b.pos = t[2]; i from 0 to 2 over `step`, then `end`
    const auto loop = [](const std::string& step, const std::string& end) {
        return "pushi.e 3\nconv.i.v\ncall.i bodies 1\npop.v.v local.t\npushi.e 1\npush.v local.t[]\n"
               "pop.v.v self.pos\npushi.e 0\npush.v local.t[]\npop.v.v local.b\npushi.e 2\npush.v local.t[]\n"
               "pushl.v b\npop.v.v stacktop.pos\npushi.e 0\npop.v.i local.s\n"
               "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n" +
               step + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" + end;
    };
    const auto get = [](const char* owner, const char* m) {
        return std::string(owner) + "push.v stacktop." + m + "\n";
    };
    const auto set = [](const char* owner, const char* m) {
        return std::string(owner) + "pop.v.v stacktop." + m + "\n";
    };
    const char* selfPos = "push.v self.pos\n";
    const char* bPos = "pushl.v b\npush.v stacktop.pos\n";
    const std::string addToS = "pushl.v s\nadd.v.v\npop.v.v local.s\n";
    const std::string sum = "pushl.v s\nret.v\n";
    // the x of t[1] and of t[2], each times 100 and 1, and x (as it was)
    const std::string xs =
        "pushi.e 1\npush.v local.t[]\npush.v stacktop.x\npushi.e 100\nmul.i.v\npushi.e 2\n"
        "push.v local.t[]\npush.v stacktop.x\nadd.v.v\npushl.v x\nadd.v.v\nret.v\n";
    const std::vector<RegisterCase> cases = {
        {loop(get(selfPos, "v") + addToS + get(bPos, "x") + addToS, sum), Real(0), "number:36"},
        {loop(get(selfPos, "x") + get(selfPos, "v") + "add.v.v\n" + set(selfPos, "x") + get(bPos, "x") +
                  "pushi.e 2\nmul.i.v\n" + set(bPos, "x"),
              xs),
         Real(0), "number:3116"},
        {loop(get(selfPos, "s") + "push.s \"t\"\nconv.s.v\nadd.v.v\n" + set(selfPos, "s"),
              get(selfPos, "s") + "ret.v\n"),
         Real(0), "string:bttt"},
        // self.pos = t[2] when i is 1: the later steps meet the other struct
        {loop(
             "pushl.v i\npushi.e 1\nset.i.v eq\nbf on\npushi.e 2\npush.v local.t[]\npop.v.v self.pos\non:\n" +
                 get(selfPos, "x") + "pushi.e 1\nadd.i.v\n" + set(selfPos, "x"),
             xs),
         Real(0), "number:204"},
        // self.pos a number, a member never set, b an array: the instructions' errors
        {loop("pushl.v x\npop.v.v self.pos\n" + get(selfPos, "x") + addToS, sum), Real(7),
         "error:Unable to find instance for object index 7|*"},
        {loop("pushl.v i\n" + set(selfPos, "x") + get(selfPos, "nope") + addToS, sum), Real(0),
         "error:Variable <unknown_object>.nope*"},
        {loop("pushl.v t\npop.v.v local.b\n" + get(bPos, "x") + addToS, sum), Real(0),
         "error:I32 argument is array*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// A bool made of a constant (`true` and `false` as values: pushi.e n; conv.b.v) on the register form
// is the constant's bool as the stack code makes it: any int32 but 0 true; stored into an array's
// elements (over numbers and appended), into a local that held a text, and returned.
TEST_F(FastLoopTest, ABoolMadeOfAConstantIsTheStackCodesBool) {
    // c[i] = true for i below x, then c[1] = false
    const std::string marks =
        "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\npushi.e 1\nconv.b.v\n"
        "pushl.v i\nconv.v.i\npop.v.v local.c[]\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
        "done:\npushi.e 0\nconv.b.v\npushi.e 1\npop.v.v local.c[]\npushl.v c\nret.v\n";
    const std::vector<RegisterCase> cases = {
        {"pushi.e 0\nconv.b.v\nret.v\n", Real(0), "bool:0"},
        {"pushi.e 2\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {"pushi.e -1\nconv.b.v\nret.v\n", Real(0), "bool:1"},
        {marks, Real(4), "1,0,1,1"},
        {"push.s \"t\"\nconv.s.v\npop.v.v local.y\npushi.e 1\nconv.b.v\npop.v.v local.y\npushl.v y\nret.v\n",
         Real(0), "bool:1"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

namespace {
// renew_g(v): global g deleted (its cell freed), a new global taking the freed cell, then g set
// anew to v in a cell of its own.
void F_RenewG(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    static int spares = 0;
    KQObjectBase* global = g_pGlobalObject;
    const int32_t g = VariableIdMake("g");
    RValue* cell = *global->m_propertyMap->FindValue(g);
    global->m_propertyMap->Delete(g);
    RValue_Free(cell);
    FreePropertyCell(cell);
    const std::string spare = "spare_" + std::to_string(spares++);
    RValue_SetReal(global->GetPropertyRef(VariableIdMake(spare.c_str())), -1000);
    RValue_SetReal(global->GetPropertyRef(g), args[0].val);
    RValue_SetReal(&result, 0);
}
}  // namespace

// A global read and written in a loop on the register form finds its cell at each site once, and
// again after the cell is freed (the global deleted and made anew between the turns): each read
// sees the global's value of the turn.
TEST_F(FastLoopTest, AGlobalsCellKeptBySiteIsFoundAgainOnceFreed) {
    RegisterBuiltin("renew_g", F_RenewG, 1, 0);
    // s += g; g = g + 1; renew_g(i * 10 + 5), three turns; then s + g
    const std::string code =
        "pushi.e 1\nconv.i.v\npop.v.v global.g\npushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i "
        "local.i\nloop:\n"
        "pushl.v i\npushi.e 3\nset.i.v lt\nbf done\npushl.v s\npush.v global.g\nadd.v.v\npop.v.v local.s\n"
        "push.v global.g\npushi.e 1\nadd.i.v\npop.v.v global.g\npushl.v i\npushi.e 10\nmul.i.v\npushi.e 5\n"
        "add.i.v\ncall.i renew_g 1\npopz.v\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n"
        "pushl.v s\npush.v global.g\nadd.v.v\nret.v\n";
    ExpectCasesOnTheRegisterForm(std::vector<RegisterCase>{{code, Real(0), "number:46"}});
}

namespace {
// The current global object's cell of `name` (made when missing).
RValue* GlobalCellNamed(const char* name) { return g_pGlobalObject->GetPropertyRef(VariableIdMake(name)); }
// An array of the given numbers.
RValue NumberArray(std::initializer_list<double> numbers) {
    RValue array = Value(VALUE_ARRAY);
    array.pRefArray = NewArrayObject();
    Array_Grow(array.pRefArray, int32_t(numbers.size()));
    int32_t i = 0;
    for (const double n : numbers) RValue_SetReal(&array.pRefArray->m_items[i++], n);
    return array;
}
}  // namespace

// A code's global sites kept across games run one after another in one process (the code prepared
// once, the global object made anew for each game; the old one still alive, its cells unfreed):
// each game's run reads and writes that game's globals, through a read, a write of a value and of
// an int32, an element read and write and a two-level element read; a game whose globals were
// never set raises the stack code's not-set error.
TEST_F(FastLoopTest, AGlobalsSitesKeptAcrossGamesReadAndWriteEachGamesGlobals) {
    // r = g * 1000 + a[0] * 10 + m[0][0]; g = x; a[0] = x; h = 9; return r
    Build(
        {{"main",
          std::string(kTakeX) +
              "push.v global.g\npushi.e 1000\nmul.i.v\npushi.e 0\npush.v global.a[]\npushi.e 10\nmul.i.v\n"
              "add.v.v\npushi.e 0\npush.v global.m[]*\npushi.e 0\nbreak.e pushaf\nadd.v.v\npop.v.v local.r\n"
              "pushl.v x\npop.v.v global.g\npushl.v x\npushi.e 0\npop.v.v global.a[]\npushi.e 9\n"
              "pop.v.i global.h\npushl.v r\nret.v\n"}});
    struct Game {
        double g, a, m, x;
        const char* expected;
    };
    const Game games[] = {{1, 2, 3, 5, "number:1023"}, {4, 6, 7, 8, "number:4067"}, {0, 0, 0, 2, nullptr}};
    const bool registerForm = VMRegisterFormEnabled;
    VMRegisterFormEnabled = true;
    for (const Game& game : games) {
        SCOPED_TRACE(game.x);
        if (&game != games) {
            // (the last game's object held by the new one's member `earlier`, so that no cell of
            // it is freed)
            KQObjectBase* last = m_global;
            FreeScriptGlobals();
            MakeScriptGlobals();
            RValue_SetObject(GlobalCellNamed("earlier"), last);
        }
        if (game.expected) {
            RValue_SetReal(GlobalCellNamed("g"), game.g);
            *GlobalCellNamed("a") = NumberArray({game.a});
            RValue row = NumberArray({game.m});
            RValue outer = NumberArray({0});
            outer.pRefArray->m_items[0] = row;
            *GlobalCellNamed("m") = outer;
        }
        const uint64_t before = VMRegisterRuns;
        const std::string outcome = Outcome(Real(game.x));
        EXPECT_EQ(VMRegisterRuns, before + 1);
        if (!game.expected) {
            ExpectOutcome(outcome, "error:Variable Object.g(*");
            VMRegisterFormEnabled = false;
            EXPECT_EQ(Outcome(Real(game.x)), outcome) << "on the stack code";
            VMRegisterFormEnabled = true;
            continue;
        }
        EXPECT_EQ(outcome, game.expected);
        EXPECT_EQ(GlobalCellNamed("g")->val, game.x);
        EXPECT_EQ(GlobalCellNamed("a")->pRefArray->m_items[0].val, game.x);
        EXPECT_EQ(RValue_Kind(GlobalCellNamed("h")), uint32_t(VALUE_REAL));
        EXPECT_EQ(GlobalCellNamed("h")->val, 9);
    }
    VMRegisterFormEnabled = registerForm;
}

namespace {
// mark_g(): global g's cell given the flags 1 (as a variable declared not enumerable keeps them).
void F_MarkG(RValue& result, CInstance*, CInstance*, int, RValue*) {
    (*g_pGlobalObject->m_propertyMap->FindValue(VariableIdMake("g")))->flags = 1;
    RValue_SetReal(&result, 0);
}
// g_cell(): 100 * the flags of global g's cell + its kind.
void F_GCell(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const RValue* cell = *g_pGlobalObject->m_propertyMap->FindValue(VariableIdMake("g"));
    RValue_SetReal(&result, 100.0 * cell->flags + RValue_Kind(cell));
}
}  // namespace

// A global written with a number or a text (both loops' own write of a set cell) keeps its cell's
// flags and takes the value's kind and payload: g = x over a cell marked with flags 1, then the cell's
// flags and kind (and g itself) read back.
TEST_F(FastLoopTest, AGlobalsWriteKeepsItsCellsFlags) {
    RegisterBuiltin("mark_g", F_MarkG, 0, 0);
    RegisterBuiltin("g_cell", F_GCell, 0, 0);
    const std::string write =
        "pushi.e 5\npop.v.i global.g\ncall.i mark_g 0\npopz.v\npushl.v x\npop.v.v global.g\n";
    const std::vector<RegisterCase> cases = {
        {write + "call.i g_cell 0\npush.v global.g\nadd.v.v\nret.v\n", Real(40), "number:140"},
        {write + "call.i g_cell 0\nret.v\n", Text("t"), "number:101"},
        {write + "push.v global.g\nret.v\n", Text("t"), "string:t"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// A compare-and-jump decides as the stack code for every kind and both senses (jump when the
// compare holds, and when it fails), on two reals, a real and a constant, two int32s, within the
// tolerance, and on a NaN and on texts (the general compare).
TEST_F(FastLoopTest, ACompareAndJumpDecidesAsTheStackCodeForEveryKindAndSense) {
    struct Kind {
        const char* name;
        bool below, equal, above;  // x < 3, x == 3, x > 3
    };
    const Kind kinds[] = {{"lt", true, false, false}, {"le", true, true, false}, {"eq", false, true, false},
                          {"ne", true, false, true},  {"ge", false, true, true}, {"gt", false, false, true}};
    const std::string answer = "pushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n";
    // x against 3: held in a local, a constant, both as int32s
    const auto operands = [](int form) -> std::string {
        switch (form) {
            case 0:
                return "pushi.e 3\nconv.i.v\npop.v.v local.y\npushl.v x\npushl.v y\n";
            case 1:
                return "pushl.v x\npush.d 3\nconv.d.v\n";
            default:
                return "pushl.v x\nconv.v.i\npushi.e 3\n";
        }
    };
    std::vector<RegisterCase> cases;
    for (const Kind& k : kinds)
        for (const bool whenTrue : {true, false})
            for (int form = 0; form < 3; ++form)
                for (const double x : {2.0, 3.0, 4.0}) {
                    const bool holds = x < 3 ? k.below : x > 3 ? k.above : k.equal;
                    const std::string set = form == 2 ? "set.i.i " : "set.v.v ";
                    cases.push_back(
                        {operands(form) + set + k.name + (whenTrue ? "\nbt yes\n" : "\nbf yes\n") + answer,
                         Real(x), holds == whenTrue ? "number:1" : "number:0"});
                }
    // equal within the tolerance; a NaN (no compare holds); texts
    const std::string le = operands(0) + "set.v.v le\nbf yes\n" + answer;
    cases.push_back({operands(0) + "set.v.v eq\nbt yes\n" + answer, Real(3 + g_MathEpsilon / 2), "number:1"});
    cases.push_back({operands(1) + "set.v.v gt\nbf yes\n" + answer, Real(3 + g_MathEpsilon / 2), "number:1"});
    cases.push_back({le, Real(std::numeric_limits<double>::quiet_NaN()), "number:1"});
    cases.push_back({operands(0) + "set.v.v ne\nbt yes\n" + answer,
                     Real(std::numeric_limits<double>::quiet_NaN()), "number:0"});
    cases.push_back({"pushl.v x\npush.s \"b\"\nset.s.v lt\nbt yes\n" + answer, Text("a"), "number:1"});
    cases.push_back({"pushl.v x\npush.s \"b\"\nset.s.v lt\nbf yes\n" + answer, Text("a"), "number:0"});
    ExpectCasesOnTheRegisterForm(cases);
}

TEST_F(FastLoopTest, CompareAndJumpsAtTheTolerancesEdgesDecideAsTheStackCode) {
    // `while (x KIND y) { n += 1; if (stop) break; stop = 1; set_tolerance(e2) }` with the tolerance
    // e1 at the start: n is 0 where the first test fails, 1 where only it holds and 2 where the loop's test
    // (the copy in place of the jump back) holds too, with the tolerance changed between them.
    // y a local or a constant, x a local or self's member; the loop entered on a jump where the
    // compare holds or fails; the compare jumped on or made a value first.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double e = 1.0 / 1024;  // a tolerance the differences below meet exactly
    struct Row {
        RValue x;
        double y, e1, e2;
    };
    const std::vector<Row> rows = {
        {Real(3 + e), 3, e, e},                          // exactly e above
        {Real(3 - e), 3, e, e},                          // exactly e below
        {Real(std::nextafter(3 + e, inf)), 3, e, e},     // just outside
        {Real(std::nextafter(3 - e, -inf)), 3, e, e},    // just outside below
        {Real(std::nextafter(3 + e, 0.0)), 3, e, e},     // just inside
        {Real(3 + e), 3, e, e / 2},                      // inside, then outside once narrowed
        {Real(3 - e / 2), 3, e / 4, e},                  // outside, then inside once widened
        {Real(-5 - e), -5, e, 2 * e},                    // negative
        {Real(-5 + e / 2), -5, kDefaultMathEpsilon, e},  // the player's tolerance, then wider
        {Real(2.5), 3, -0.25, 0.25},                     // a negative tolerance: below and above at once
        {Real(3), 3, -0.25, 1},                          // equal under a negative tolerance; a whole one
        {Real(4), 3, 1, 0.5},
        {Real(1e300), 1e300, e, e},  // huge
        {Real(std::nextafter(1e300, inf)), 1e300, e, e},
        {Real(inf), 1e300, e, e},
        {Real(-inf), -1e300, e, e},
        {Real(nan), 3, e, e},
        {Real(9007199254740993.0), 9007199254740992.0, e, e},  // beyond 2^53 (rounded to 2^53)
        {Value(VALUE_INT64, 9007199254740993), 9007199254740992.0, e, e},
        {Value(VALUE_INT32, 3), 3 + e, e, e / 2},
    };
    const auto valueOf = [](const RValue& x) {
        return RValue_Kind(&x) == VALUE_INT64   ? double(x.v64)
               : RValue_Kind(&x) == VALUE_INT32 ? double(x.v32)
                                                : x.val;
    };
    // The stack code's rule: the difference against the tolerance; a NaN on one side holds nothing.
    const auto holds = [](int kind, double left, double y, double t) {
        if (std::isnan(left)) return false;
        const double d = left - y;
        switch (kind) {
            case 1:
                return d < -t;
            case 2:
                return d <= t;
            case 3:
                return d >= -t && d <= t;
            case 4:
                return d < -t || d > t;
            case 5:
                return d >= -t;
            default:
                return d > t;
        }
    };
    const char* kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    // x and y locals; x a local and y a constant; x as self's member k (the member read into the
    // compare) and y a local; x and y as int32s (conv.v.i, truncated), where both fit one
    enum Form { kLocals, kConstant, kSelfMember, kInt32s };
    const auto fits = [](double d) { return std::fabs(d) < 2147483648.0; };
    const auto number = [](double d) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", d);
        return std::string(text);
    };
    for (const Row& row : rows) {
        for (int kind = 1; kind <= 6; ++kind) {
            for (const Form form : {kLocals, kConstant, kSelfMember, kInt32s}) {
                const bool ints = form == kInt32s;
                if (ints && (RValue_Kind(&row.x) == VALUE_INT64 || !fits(valueOf(row.x)) || !fits(row.y)))
                    continue;
                const double left = ints ? std::trunc(valueOf(row.x)) : valueOf(row.x);
                const double right = ints ? std::trunc(row.y) : row.y;
                const bool first = holds(kind, left, right, row.e1),
                           second = holds(kind, left, right, row.e2);
                const std::string expected = !first ? "number:0" : !second ? "number:1" : "number:2";
                for (const bool jumpWhenTrue : {true, false})
                    for (const bool intoValue : {false, true}) {
                        const std::string y = "push.d " + number(row.y) + "\nconv.d.v\n";
                        // (into a value: the compare's bool made a value, kept in r and tested from there)
                        const std::string compare =
                            ints ? std::string("pushl.v x\nconv.v.i\npushl.v y\nconv.v.i\nset.i.i ") +
                                       kinds[kind - 1] + "\n"
                                 : (form == kSelfMember ? "push.v self.k\n" : "pushl.v x\n") +
                                       (form == kConstant ? y : std::string("pushl.v y\n")) + "set.v.v " +
                                       kinds[kind - 1] + "\n";
                        const std::string compareThen =
                            compare + (intoValue ? "conv.b.v\npop.v.v local.r\npushl.v r\nconv.v.b\n" : "");
                        const std::string code =
                            std::string(kTakeX) + "pushl.v x\npop.v.v self.k\npush.d " + number(row.e1) +
                            "\nconv.d.v\ncall.i set_tolerance 1\npopz.v\n" + y +
                            "pop.v.v local.y\npushi.e 0\nconv.i.v\npop.v.v local.n\npushi.e "
                            "0\nconv.i.v\npop.v.v "
                            "local.stop\ntest:\n" +
                            compareThen + (jumpWhenTrue ? "bt body\nb done\n" : "bf done\n") +
                            "body:\npushl.v n\npushi.e 1\nadd.i.v\npop.v.v local.n\npushl.v "
                            "stop\nconv.v.b\nbt "
                            "done\n"
                            "pushi.e 1\nconv.i.v\npop.v.v local.stop\npush.d " +
                            number(row.e2) +
                            "\nconv.d.v\ncall.i set_tolerance 1\npopz.v\nb test\ndone:\npushl.v n\nret.v\n";
                        SCOPED_TRACE(code);
                        ExpectOnTheRegisterForm(code, row.x, expected);
                    }
            }
        }
    }
    for (const Row& row : rows) {
        RValue x = row.x;
        RValue_Free(&x);
    }
    g_MathEpsilon = kDefaultMathEpsilon;
}

TEST_F(FastLoopTest, ValuesComparedWithUndefinedABoolOrATextDecideAsTheStackCode) {
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    const auto Bool = [](double d) {
        RValue b = Value(VALUE_BOOL);
        b.val = d;
        return b;
    };
    // x of every kind against undefined (either side, x a local or the argument itself: a default
    // argument's test), the bool true, the text "idle" and itself
    enum Against { kUndefinedRight, kUndefinedLeft, kArgumentUndefined, kTrue, kIdle, kItself };
    const char* against[] = {"pushl.v x\npushb.v undefined\nset.v.v ",
                             "pushb.v undefined\npushl.v x\nset.v.v ",
                             "push.v argument.argument0\npushb.v undefined\nset.v.v ",
                             "pushl.v x\npushi.e 1\nconv.b.v\nset.v.v ",
                             "pushl.v x\npush.s \"idle\"\nset.s.v ",
                             "pushl.v x\npushl.v x\nset.v.v "};
    struct Operand {
        const char* name;
        std::function<RValue()> make;  // (a fresh one for each case: each is let go of after)
        bool undefined, isTrue, idle, nan;
    };
    const Operand xs[] = {
        {"undefined", [] { return Value(VALUE_UNDEFINED); }, true, false, false, false},
        {"real 0", [] { return Real(0); }, false, false, false, false},
        {"real 1", [] { return Real(1); }, false, true, false, false},
        {"NaN", [] { return Real(std::numeric_limits<double>::quiet_NaN()); }, false, false, false, true},
        {"text undefined", [] { return Str("undefined"); }, false, false, false, false},
        {"text idle", [] { return Str("idle"); }, false, false, true, false},
        {"text idle, a 0 byte and more",
         [] {
             RValue t = Value(VALUE_STRING);
             t.pRefString = RefString_CreateLen("idle\0more", 9);
             return t;
         },
         false, false, true, false},
        {"true", [=] { return Bool(1); }, false, true, false, false},
        {"false", [=] { return Bool(0); }, false, false, false, false},
        {"int64 1", [] { return Value(VALUE_INT64, 1); }, false, true, false, false},
        {"int64 0", [] { return Value(VALUE_INT64, 0); }, false, false, false, false},
        {"array",
         [] {
             RValue a = Value(VALUE_ARRAY);
             a.pRefArray = NewArrayObject();
             Array_Grow(a.pRefArray, 2);
             return a;
         },
         false, false, false, false},
        {"struct",
         [] {
             KQObjectBase* s = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
             MakeStructObject(s);
             return StructArgument(s);
         },
         false, false, false, false},
    };
    const std::string answer = "pushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n";
    std::vector<RegisterCase> cases;
    for (const Operand& x : xs)
        for (int with = kUndefinedRight; with <= kItself; ++with)
            for (const char* kind : {"eq", "ne"})
                for (const bool whenTrue : {true, false}) {
                    const bool equal = with == kTrue     ? x.isTrue
                                       : with == kIdle   ? x.idle
                                       : with == kItself ? !x.nan
                                                         : x.undefined;
                    // (a NaN against a bool is neither equal nor unequal)
                    const bool holds = with == kTrue && x.nan         ? false
                                       : std::strcmp(kind, "eq") == 0 ? equal
                                                                      : !equal;
                    cases.push_back({std::string(against[with]) + kind +
                                         (whenTrue ? "\nbt yes\n" : "\nbf yes\n") + answer,
                                     x.make(), holds == whenTrue ? "number:1" : "number:0"});
                }
    // the compare into a value, read after (not jumped on)
    for (const Operand& x : xs)
        for (int with = kUndefinedRight; with <= kItself; ++with)
            cases.push_back({std::string(against[with]) + "ne\nconv.b.v\nret.v\n", x.make(), "*"});
    // a local never set, and a kind no compare takes, against undefined: their errors
    cases.push_back({"pushl.v y\npushb.v undefined\nset.v.v eq\nbt yes\n" + answer, Real(0), "error:*"});
    for (const int with : {kUndefinedRight, kUndefinedLeft, kArgumentUndefined})
        cases.push_back({std::string(against[with]) + "ne\nbt yes\n" + answer, Value(VALUE_NULL), "error:*"});
    ExpectCasesOnTheRegisterForm(cases);
    BuiltinInstanceVariableCount = savedInstanceCount;
}

// Texts compared, joined and switched on in every shape the loops take them: empty texts, a 0
// byte inside (compared up to it), UTF-8 bytes (ordered as unsigned bytes), texts of every length
// around a word's, a text against itself, a join whose left text is held elsewhere (it must not
// grow in place), a join and a compare of a text with a number (the player's errors), and a switch
// on a text set from the code's own constant.
TEST_F(FastLoopTest, TextsComparedJoinedAndSwitchedOnGiveWhatTheStackCodeGives) {
    const auto Bytes = [](const char* text, int32_t length) {
        RValue t = Value(VALUE_STRING);
        t.pRefString = RefString_CreateLen(text, length);
        return t;
    };
    const std::string answer = "pushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n";
    // x against the constant `text` by `kind`, jumped on
    const auto against = [&](const char* text, const char* kind) {
        return std::string("pushl.v x\npush.s \"") + text + "\"\nset.s.v " + kind + "\nbt yes\n" + answer;
    };
    // x against y = x + "z" (a 0 inside x: equal up to it), and x against itself
    const std::string withJoined = "pushl.v x\npush.s \"z\"\nconv.s.v\nadd.v.v\npop.v.v local.y\n";
    const std::string xEqJoined = withJoined + "pushl.v x\npushl.v y\nset.v.v eq\nbt yes\n" + answer;
    const std::string xLtJoined = withJoined + "pushl.v x\npushl.v y\nset.v.v lt\nbt yes\n" + answer;
    // s = x + "1" (a text of its own), t = s, t = t + "2": s is held twice, so t is a new text
    const std::string heldTwice =
        "pushl.v x\npush.s \"1\"\nconv.s.v\nadd.v.v\npop.v.v local.s\npushl.v s\npop.v.v local.t\n"
        "pushl.v t\npush.s \"2\"\nconv.s.v\nadd.v.v\npop.v.v local.t\n"
        "pushl.v s\npush.s \"|\"\nconv.s.v\nadd.v.v\npushl.v t\nadd.v.v\nret.v\n";
    const std::string longText(300, 'a');
    const std::string heldTwiceLong = "string:" + longText + "1|" + longText + "12";
    // s = ""; five times s = s + x (grown in place after the first)
    const std::string grown =
        "push.s \"\"\nconv.s.v\npop.v.v local.s\npushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 5\n"
        "set.i.v lt\nbf done\npushl.v s\npushl.v x\nadd.v.v\npop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\n"
        "pop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n";
    const std::vector<RegisterCase> cases = {
        // empty texts
        {against("", "eq"), Text(""), "number:1"},
        {against("", "lt"), Text(""), "number:0"},
        {against("a", "lt"), Text(""), "number:1"},
        {against("", "gt"), Text("a"), "number:1"},
        // lengths below, at and past a word: the first and the last byte differing, a prefix
        {against("abc", "lt"), Text("abb"), "number:1"},
        {against("abcd", "lt"), Text("abce"), "number:0"},
        {against("abcdefg", "gt"), Text("abcdefh"), "number:1"},
        {against("abcdefg", "eq"), Text("abcdefg"), "number:1"},
        {against("abcdefgh", "lt"), Text("abcdefghi"), "number:0"},
        {against("abcdefghi", "lt"), Text("abcdefgh"), "number:1"},
        {against("abcdefghij", "gt"), Text("abcdefghik"), "number:1"},
        {against("bbcdefghij", "gt"), Text("abcdefghij"), "number:0"},
        {against("abcdefghijklmnopq", "eq"), Text("abcdefghijklmnopq"), "number:1"},
        {against("abcdefghijklmnopq", "lt"), Text("abcdefghijklmnopr"), "number:0"},
        {against("abcdefghijklmnopq", "lt"), Text("abcdefghijklmnop"), "number:1"},
        // UTF-8 bytes order above ASCII
        {against("e", "gt"), Text("\xC3\xA9"), "number:1"},
        {against("caf\xC3\xA9s", "gt"), Text("caf\xC3\xA8s"), "number:0"},
        {against("abcde", "gt"), Text("abcd\xC3\xA9"), "number:1"},
        {against("abcdefghe", "gt"), Text("abcdefgh\xC3\xA9"), "number:1"},
        // a 0 byte: compared up to it, in a short text and past a word
        {against("idle", "eq"), Bytes("idle\0more", 9), "number:1"},
        {against("abcdefghij", "eq"), Bytes("abcdefghij\0k", 12), "number:1"},
        {against("abcdefghijk", "lt"), Bytes("abcdefghij\0z", 12), "number:1"},
        {xEqJoined, Bytes("ab\0c", 4), "number:1"},
        {xEqJoined, Bytes("abcdefghij\0klm", 14), "number:1"},
        {xLtJoined, Text("abcdefghij"), "number:1"},
        // a text against itself
        {"pushl.v x\npushl.v x\nset.v.v eq\nbt yes\n" + answer, Text("abcdefghij"), "number:1"},
        {"pushl.v x\npushl.v x\nset.v.v lt\nbt yes\n" + answer, Text("abcdefghij"), "number:0"},
        // joins: held elsewhere, grown in place, empty, with a 0 byte, UTF-8
        {heldTwice, Text("ab"), "string:ab1|ab12"},
        {heldTwice, Text(longText.c_str()), heldTwiceLong.c_str()},  // (a long text grows where it lies)
        {grown, Text("\xC3\xA9t"), "string:\xC3\xA9t\xC3\xA9t\xC3\xA9t\xC3\xA9t\xC3\xA9t"},
        {grown, Text(""), "string:"},
        {withJoined + "pushl.v y\nret.v\n", Bytes("a\0b", 3), "string:a"},
        // a text and a number: the player's errors
        {"pushl.v x\npush.d 3\nconv.d.v\nadd.v.v\nret.v\n", Text("ab"),
         "error:DoAdd :: Execution Error| [ \"main (line 0)\" ]"},
        {"push.d 3\nconv.d.v\npushl.v x\nadd.v.v\nret.v\n", Text("ab"),
         "error:unable to convert string \"ab\" to float| [ \"main (line 0)\" ]"},
        {"pushl.v x\npush.d 3\nconv.d.v\nset.v.v lt\nbt yes\n" + answer, Text("ab"),
         "error:unable to convert string \"ab\" to float| [ \"main (line 0)\" ]"},
    };
    ExpectCasesOnTheRegisterForm(cases);
    // A switch on a text set from the code's own constant (the key's record itself), the empty
    // text's, and a text made at run time equal to a key.
    const std::string chain =
        "pushl.v x\n"
        "dup.v 0\npush.s \"take\"\nset.s.v eq\nbt c0\n"
        "dup.v 0\npush.s \"go\"\nset.s.v eq\nbt c1\n"
        "dup.v 0\npush.s \"\"\nset.s.v eq\nbt c2\n"
        "pushi.e 50\npop.v.i local.r\nb end\n"
        "c0:\npushi.e 10\npop.v.i local.r\nb end\n"
        "c1:\npushi.e 20\npop.v.i local.r\nb end\n"
        "c2:\npushi.e 30\npop.v.i local.r\n"
        "end:\npopz.v\npushl.v r\nret.v\n";
    const std::vector<RegisterCase> switched = {
        {"push.s \"go\"\nconv.s.v\npop.v.v local.x\n" + chain, Real(0), "number:20"},
        {"push.s \"take\"\nconv.s.v\npop.v.v local.x\n" + chain, Real(0), "number:10"},
        {"push.s \"\"\nconv.s.v\npop.v.v local.x\n" + chain, Real(0), "number:30"},
        {"push.s \"gone\"\nconv.s.v\npop.v.v local.x\n" + chain, Real(0), "number:50"},
        {"push.s \"g\"\nconv.s.v\npushl.v x\nadd.v.v\npop.v.v local.x\n" + chain, Text("o"), "number:20"},
    };
    ExpectCasesOnTheRegisterForm(switched);
}

// An element of a local's array compared with a text (`a[j - gap] > t` of a sort, `a[i] == name`
// of a search), the element on either side, the compare jumped on at once and joined to an &&'s
// test: every pair of texts ordered by its bytes up to the first 0 (unsigned), whatever their
// lengths, in both loops alike; a text against itself and against an equal text of another
// record; two elements compared (the other one a temporary let go of); and where the element or the
// other operand is no text, the compare's own answer or error.
TEST_F(FastLoopTest, TextElementsComparedWhereTheyLieGiveWhatTheStackCodeGives) {
    const auto Bytes = [](const std::string& text) {
        RValue t = Value(VALUE_STRING);
        t.pRefString = RefString_CreateLen(text.data(), int32_t(text.size()));
        return t;
    };
    // x: an array of [left, right] (a's elements); t = a[1] or a[0] after a = x
    const auto Pair = ArrayOfTwo;
    const std::string answer = "pushi.e 0\nconv.i.v\nret.v\nyes:\npushi.e 1\nconv.i.v\nret.v\n";
    const std::string setUp =
        "pushl.v x\npop.v.v local.a\npushi.e 0\npop.v.i local.i\npushi.e 1\npop.v.i local.k\n";
    const std::string ai = "pushl.v i\nconv.v.i\npush.v local.a[]\n";
    const std::string ak = "pushl.v k\nconv.v.i\npush.v local.a[]\n";
    const std::string tIsAk = ak + "pop.v.v local.t\n";
    // a[0] KIND t, t KIND a[1] (the element on the right, t = a[0]), and a[0] KIND a[1]; each jumped
    // on, or joined to the test of `i >= 0 && ...`
    const auto programs = [&](const char* kind, bool joined) {
        const std::string set = std::string("set.v.v ") + kind + "\n";
        const auto jumped = [&](const std::string& compare) {
            if (!joined) return compare + "bt yes\n" + answer;
            // (an element read and let go of first where the compare's bool would lie: bits there not 0)
            return ai + "popz.v\npushl.v i\npushi.e 0\nset.i.v ge\nbf no\n" + compare +
                   "b join\nno:\npush.e 0\njoin:\nbt yes\n" + answer;
        };
        return std::vector<std::string>{
            setUp + tIsAk + jumped(ai + "pushl.v t\n" + set),
            setUp + ai + "pop.v.v local.t\n" + jumped("pushl.v t\n" + ak + set),
            setUp + jumped(ai + ak + set),
        };
    };
    const std::string longText(300, 'n');
    const std::pair<std::string, std::string> pairs[] = {
        {"", ""},
        {"", "a"},
        {"b", "a"},
        {"ka", "ka"},
        {"kari", "kato"},
        {"abc", "ab"},
        {"abcdefgh", "abcdefgi"},
        {"abcdefghijklmnop", "abcdefghijklmnoq"},
        {"abcdefghijklmnopq", "abcdefghijklmnop"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrsu"},
        {"\xC3\xA9t\xC3\xA9", "ete"},
        {"caf\xC3\xA9", "caf\x7F"},
        {std::string("ab\0c", 4), "ab"},
        {std::string("ab\0c", 4), std::string("ab\0d", 4)},
        {std::string("abcdefghijklmnopqr\0a", 20), "abcdefghijklmnopqr"},
        {longText + "a", longText + "b"},
        {longText, longText},
    };
    const char* kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    std::vector<RegisterCase> cases;
    for (const auto& [l, r] : pairs)
        for (int k = 0; k < 6; ++k)
            for (const bool joined : {false, true}) {
                // the order by bytes up to the first 0, as unsigned
                const int order = std::strcmp(l.c_str(), r.c_str());
                const bool holds[] = {order<0, order <= 0, order == 0, order != 0, order >= 0, order> 0};
                const std::vector<std::string> codes = programs(kinds[k], joined);
                // a[0] KIND a[1] and a[0] KIND t (t = a[1]) ask l KIND r; t KIND a[1] with t = a[0] too
                for (const std::string& code : codes)
                    cases.push_back({code, Pair(Bytes(l), Bytes(r)), holds[k] ? "number:1" : "number:0"});
            }
    // a text against itself (one record) and against an equal text of its own record
    for (const bool joined : {false, true}) {
        cases.push_back({programs("eq", joined)[0], Pair(Bytes("same"), Bytes("same")), "number:1"});
        RValue one = Bytes("abcdefghijklmnopqrs");
        RValue_AddRef(&one, &one);
        cases.push_back({programs("ge", joined)[2], Pair(one, one), "number:1"});
        cases.push_back({programs("lt", joined)[1], Pair(Bytes("x"), Bytes("x")), "number:0"});
    }
    // an element or the other operand no text: as the compare gives it
    for (const bool joined : {false, true})
        for (const char* kind : {"lt", "eq", "ne"})
            for (const std::string& code : programs(kind, joined)) {
                cases.push_back(
                    {code, Pair(Real(1), Real(2)), std::strcmp(kind, "eq") ? "number:1" : "number:0"});
                cases.push_back({code, Pair(Bytes("a"), Value(VALUE_UNDEFINED)), "*"});
                cases.push_back({code, Pair(Value(VALUE_UNDEFINED), Bytes("a")), "*"});
                cases.push_back({code, Pair(Bytes("a"), Real(2)), "*"});
                cases.push_back({code, Pair(Real(2), Bytes("a")), "*"});
            }
    ExpectCasesOnTheRegisterForm(cases);
}

TEST_F(FastLoopTest, AnElementsTruthJumpedOnWhereItLiesGivesWhatTheStackCodeGives) {
    // a = [1, 0, 0.6, x], then r = r * 2 + (1 where the jump on a[i]'s truth passes the add) for
    // i = 0 .. n - 1, `if (a[i])` and `if (!a[i])` by bf and by bt; `body` after the add (a write
    // that grows, copies or replaces a), `before` ahead of the loop.
    const auto program = [](bool negated, bool onTrue, int n, const std::string& before,
                            const std::string& body, int from = 0) {
        return "pushl.v x\npushi.e 3\npop.v.v local.a[]\n"
               "pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.a[]\n"
               "pushi.e 0\nconv.i.v\npushi.e 1\npop.v.v local.a[]\n"
               "push.d 0.6\nconv.d.v\npushi.e 2\npop.v.v local.a[]\n" +
               before + "pushi.e 0\npop.v.i local.r\npushi.e " + std::to_string(from) +
               "\npop.v.i local.i\ntop:\n"
               "pushl.v i\npushi.e " +
               std::to_string(n) +
               "\nset.i.v lt\nbf done\n"
               "pushl.v r\npushi.e 2\nmul.i.v\npop.v.v local.r\n"
               "pushl.v i\nconv.v.i\npush.v local.a[]\nconv.v.b\n" +
               (negated ? "not.b.b\n" : "") + (onTrue ? "bt skip\n" : "bf skip\n") +
               "pushl.v r\npushi.e 1\nadd.i.v\npop.v.v local.r\nskip:\n" + body +
               "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushl.v r\nret.v\n";
    };
    // a[i + 4] = 1: every pass grows a by one; b = a first, then a[i + 1] = 0: the first write
    // copies a; a = b (b = [1]) after the first pass: a[1] is then out of range
    const std::string grow =
        "pushi.e 1\nconv.i.v\npushl.v i\npushi.e 4\nadd.i.v\nconv.v.i\npop.v.v local.a[]\n";
    const std::string share = "pushl.v a\npop.v.v local.b\n";
    const std::string zeroNext =
        "pushi.e 0\nconv.i.v\npushl.v i\npushi.e 1\nadd.i.v\nconv.v.i\npop.v.v local.a[]\n";
    const std::string one = "pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.b[]\n";
    const std::string replace = "pushl.v b\npop.v.v local.a\n";
    // the bits where the add is made, first element first
    const auto bits = [](bool negated, bool onTrue, std::vector<bool> truths) {
        int r = 0;
        for (const bool t : truths) r = r * 2 + ((t != negated) != onTrue ? 1 : 0);
        return "number:" + std::to_string(r);
    };
    struct Element {
        RValue x;
        int truth;  // -1: no number or bool (the conversion's own case)
    };
    const auto elements = [] {
        return std::vector<Element>{
            {Real(1), 1},
            {Real(0.5), 0},
            {Real(0.5000001), 1},
            {Real(-3), 0},
            {Value(VALUE_BOOL, 0), 0},
            {Value(VALUE_INT64, 7), 1},
            {Value(VALUE_INT64, -7), 0},
            {Value(VALUE_UNDEFINED), -1},
        };
    };
    std::vector<RegisterCase> cases;
    std::vector<std::string> results;  // (kept alive: the cases point at them)
    results.reserve(200);
    const auto add = [&](const std::string& code, RValue x, std::string expected) {
        results.push_back(std::move(expected));
        cases.push_back({code, x, results.back().c_str()});
    };
    for (const bool negated : {false, true})
        for (const bool onTrue : {false, true})
            for (const Element& e : elements()) {
                const bool t = e.truth == 1;
                const bool error = e.truth < 0;
                add(program(negated, onTrue, 4, "", ""), e.x,
                    error ? "*" : bits(negated, onTrue, {true, false, true, t}));
                add(program(negated, onTrue, 8, "", grow), Real(e.truth == 1 ? 1 : 0),
                    bits(negated, onTrue, {true, false, true, t, true, true, true, true}));
                add(program(negated, onTrue, 4, share, zeroNext), Real(1),
                    bits(negated, onTrue, {true, false, false, false}));
            }
    for (const bool negated : {false, true}) {
        // past the end (the error and its line as the read's), a negative index, a shorter array
        add(program(negated, false, 5, "", ""), Real(1), "error:*Index [4] out of range [4]*");
        add(program(negated, false, 2, "", "", -1), Real(1), "error:*Index [-1] out of range [4]*");
        add(program(negated, false, 3, one, replace), Real(1), "error:*Index [1] out of range [1]*");
        add(program(negated, false, 1, one, replace), Real(1), bits(negated, false, {true}));
    }
    ExpectCasesOnTheRegisterForm(cases);
}

// ---- with blocks on the register form ----

namespace {

// A small room for with blocks: object 7 with four instances (ids 100001 to 100004, in its list
// in that order), object 8 with two (100011, 100012); the active list is the fixture's own
// instance, then those of object 7, then those of object 8.
struct WithRoom {
    std::vector<CInstance*> seven, eight;
    CInstance* first = nullptr;
};
WithRoom* g_withRoom = nullptr;

void WithIterBegin(InstanceIterator* it, int32_t target, CInstance*, CInstance*, bool) {
    it->target = target;
    it->position = 0;
    it->mode = kIterModeDescendants;
}
CInstance* WithIterNext(InstanceIterator* it) {
    const std::vector<CInstance*>* list = it->target == 7   ? &g_withRoom->seven
                                          : it->target == 8 ? &g_withRoom->eight
                                                            : nullptr;
    if (!list || it->position >= int32_t(list->size())) return nullptr;
    return (*list)[size_t(it->position++)];
}
CInstance* WithFindById(int32_t id) {
    for (CInstance* i = g_withRoom->first; i; i = i->m_pNextActive)
        if (i->m_id == id) return i;
    return nullptr;
}
// kill(id): the instance destroyed (still listed, no longer live), as instance_destroy leaves it
// for the rest of the step.
void F_Kill(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CInstance* i = argc > 0 ? WithFindById(RValueToInt32(&args[0])) : nullptr)
        i->m_instFlags |= INSTFLAG_DESTROYED;
    RValue_SetReal(&result, 0);
}
// revive(): every instance of the room live again (each run starts from the same room).
void F_Revive(RValue& result, CInstance*, CInstance*, int, RValue*) {
    for (CInstance* i = g_withRoom->first; i; i = i->m_pNextActive)
        i->m_instFlags &= ~uint32_t(INSTFLAG_DESTROYED);
    RValue_SetReal(&result, 0);
}

}  // namespace

class WithOnTheRegisterForm : public FastLoopTest {
protected:
    void SetUp() override {
        FastLoopTest::SetUp();
        g_withRoom = &m_room;
        for (int32_t k = 0; k < 4; ++k) m_room.seven.push_back(new CInstance(0, 0, 100001 + k, 7, false));
        for (int32_t k = 0; k < 2; ++k) m_room.eight.push_back(new CInstance(0, 0, 100011 + k, 8, false));
        m_room.first = m_self;
        CInstance* last = m_self;
        for (auto* list : {&m_room.seven, &m_room.eight})
            for (CInstance* i : *list) last = last->m_pNextActive = i;
        g_WithHost.activeInstances = [] { return g_withRoom->first; };
        g_WithHost.findById = WithFindById;
        g_InstanceIterHost = {WithIterBegin, WithIterNext, nullptr};
        RegisterBuiltin("kill", F_Kill, 1, 0);
        RegisterBuiltin("revive", F_Revive, 0, 0);
        RegisterTryBuiltins();
    }
    void TearDown() override {
        g_WithHost = VMWithHost{};
        g_InstanceIterHost = {nullptr, nullptr, nullptr};
        WithList_Clear();
        m_self->m_pNextActive = nullptr;
        for (auto* list : {&m_room.seven, &m_room.eight})
            for (CInstance* i : *list) i->FreeNow(false);
        g_withRoom = nullptr;
        FastLoopTest::TearDown();
    }
    std::vector<CInstance*> InstancesMadeBeforeLoad() override {
        std::vector<CInstance*> all{m_self};
        for (auto* list : {&m_room.seven, &m_room.eight}) all.insert(all.end(), list->begin(), list->end());
        return all;
    }
    // `main` with a script "inner" of x (the room set up by Room(), then `body`, then t given
    // back), run in every way: the outcome expected, and the register form's `counter` (its runs
    // or its calls) moved on.
    void ExpectInnerOutcome(const std::string& main, const std::string& body, const uint64_t& counter,
                            const char* expected) {
        SCOPED_TRACE(body);
        const uint64_t before = counter;
        const std::string outcome = ScriptsInBothLoops(
            {{"main", main}, {"inner", std::string(kTakeX) + Room() + body + "pushl.v t\nret.v\n"}}, {1, 1});
        EXPECT_GT(counter, before);
        ExpectOutcome(outcome, expected);
    }
    // A with block on `target` (an instance number pushed by pushi) around `body`, its labels
    // named after `name`.
    static std::string With(int32_t target, const std::string& body, const std::string& name) {
        const bool small = target >= -32768 && target <= 32767;
        return std::string(small ? "pushi.e " : "push.i ") + std::to_string(target) + "\npushenv " + name +
               "_end\n" + name + "_body:\n" + body + name + "_end:\npopenv " + name + "_body\n";
    }
    // Every run starts from the same room: all live, self.k 9 (the fixture's instance), each
    // instance of object 7 its k numbered in the order a with block visits them (a list of more
    // than two is visited from its last: 100004 gets 1, 100001 gets 4), those of object 8 5 and
    // 6 by id, and t 0.
    static std::string Room() {
        return "call.i revive 0\npopz.v\npushi.e 9\npop.v.i self.k\npushi.e 0\npop.v.i local.c\n" +
               With(7,
                    "pushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\npushl.v c\npushl.v x\nmul.v.v\npop.v.v "
                    "self.k\n",
                    "room") +
               With(100011, "pushi.e 5\npop.v.i self.k\n", "room8a") +
               With(100012, "pushi.e 6\npop.v.i self.k\n", "room8b") + "pushi.e 0\npop.v.i local.t\n";
    }
    // t = t * 10 + self.k: the instances a block visits, in order.
    static constexpr const char* kDigit =
        "pushl.v t\npushi.e 10\nmul.i.v\npush.v self.k\nadd.v.v\npop.v.v local.t\n";
    // The result: t, then self.k of whoever self is after the blocks (the fixture's own: 9).
    static constexpr const char* kResult = "pushl.v t\npushi.e 10\nmul.i.v\npush.v self.k\nadd.v.v\nret.v\n";
    WithRoom m_room;
};

// A with block's targets, its ways out and what it reads and changes, run on the register form
// and by both stack loops, with what the handlers give.
TEST_F(WithOnTheRegisterForm, WithBlocksGiveWhatTheStackCodeGives) {
    using Case = RegisterCase;
    const std::string digit = kDigit;
    const std::string room = Room();
    const std::string result = kResult;
    // self.k == n: on to `label` (bf) when not
    const auto kIs = [](int n, const std::string& label) {
        return "push.v self.k\npushi.e " + std::to_string(n) + "\nset.i.v eq\nbf " + label + "\n";
    };
    const std::vector<Case> cases = {
        // an object's instances (a list), one by id, two (a frame of two), all
        {room + With(7, digit, "w") + result, Real(1), "number:12349"},
        {room + With(100002, digit, "w") + result, Real(1), "number:39"},
        {room + With(8, digit, "w") + result, Real(1), "number:569"},
        {room + With(-3, digit, "w") + result, Real(1), "number:65123499"},
        // self, other (the fixture's own both), noone, an object with no instance, a dead id
        {room + With(-1, digit, "w") + result, Real(1), "number:99"},
        {room + With(-2, digit, "w") + result, Real(1), "number:99"},
        {room + With(-4, digit, "w") + result, Real(1), "number:9"},
        {room + With(5, digit, "w") + result, Real(1), "number:9"},
        {room + "push.i 100003\nconv.i.v\ncall.i kill 1\npopz.v\n" + With(100003, digit, "w") + result,
         Real(1), "number:9"},
        // the value form of -9: an instance id in a local, a text that is no number
        {room +
             "push.i 100003\nconv.i.v\npop.v.v local.id\npushl.v id\npushi.e -9\npushenv w_end\nw_body:\n" +
             digit + "w_end:\npopenv w_body\n" + result,
         Real(1), "number:29"},
        {room + "push.s \"w\"\nconv.s.v\npushi.e -9\npushenv w_end\nw_body:\n" + digit +
             "w_end:\npopenv w_body\n" + result,
         Real(1), "error:unable to convert string \"w\" to integer*"},
        // other inside the block: t += other.k * self.k, and other.k written
        {room +
             With(7, "pushl.v t\npush.v other.k\npush.v self.k\nmul.v.v\nadd.v.v\npop.v.v local.t\n", "w") +
             result,
         Real(1), "number:909"},
        {room + With(7, "push.v other.k\npushi.e 1\nadd.i.v\npop.v.v other.k\n" + digit, "w") + result,
         Real(1), "number:12353"},
        // break after the second, continue past the second, of a list and of a frame of two
        {room + With(7, digit + kIs(2, "w_end") + "popenv break\nb after\n", "w") + "after:\n" + result,
         Real(1), "number:129"},
        {room + With(8, digit + kIs(5, "w_end") + "popenv break\nb after\n", "w") + "after:\n" + result,
         Real(1), "number:59"},
        {room + With(7, kIs(2, "on") + "b w_end\non:\n" + digit, "w") + result, Real(1), "number:1349"},
        // return and exit out of the block, with its frame left below (or left first)
        {room + With(7, digit + kIs(3, "w_end") + "pushl.v t\nret.v\n", "w") + result, Real(1), "number:123"},
        {room + With(7, digit + kIs(3, "w_end") + "popenv break\npushl.v t\nret.v\n", "w") + result, Real(1),
         "number:123"},
        {room + With(7, digit + kIs(3, "w_end") + "popenv break\nexit.i\n", "w") + result, Real(1),
         "undefined:undefined"},
        {room + With(8, digit + "popenv break\nexit.i\n", "w") + result, Real(1), "undefined:undefined"},
        // an exit with the frame still below it (of a list, of two instances, of one, two nested):
        // the run's result is undefined, never the frame's words
        {room + With(7, digit + kIs(3, "w_end") + "exit.i\n", "w") + result, Real(1), "undefined:undefined"},
        {room + With(8, digit + "exit.i\n", "w") + result, Real(1), "undefined:undefined"},
        {room + With(100002, digit + "exit.i\n", "w") + result, Real(1), "undefined:undefined"},
        {room + With(7, With(8, digit + "exit.i\n", "i"), "w") + result, Real(1), "undefined:undefined"},
        // an instance destroyed inside the block is still visited by it, not by the next one
        {room + With(7, digit + kIs(1, "w_end") + "push.i 100002\nconv.i.v\ncall.i kill 1\npopz.v\n", "w") +
             With(7, digit, "v") + result,
         Real(1), "number:12341249"},
        // nested: each of object 8 inside each of object 7, and other inside the inner block
        {room + With(7, With(8, digit, "i"), "w") + result, Real(1), "number:565656569"},
        {room + With(7, With(-2, digit, "i"), "w") + result, Real(1), "number:99999"},
        {room + With(8, With(7, "push.v other.k\npop.v.v local.t\n", "i"), "w") + result, Real(1),
         "number:69"},
        // errors inside the block: a member no instance has, a number added to a text
        {room + With(7, digit + kIs(2, "w_end") + "push.v self.nothing\npopz.v\n", "w") + result, Real(1),
         "error:*"},
        {room + With(7, digit + "push.s \"a\"\npush.v self.k\nadd.v.s\npopz.v\n", "w") + result, Real(1),
         "error:*"},
        // with (-5) and with (-7) raise
        {room + With(-5, digit, "w") + result, Real(1), "error:*"},
        {room + With(-7, digit, "w") + result, Real(1), "error:*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// Members of other (the instance running the with: the fixture's own, k 9) read, written and
// stepped inside with blocks on the register form: steps by a constant, by a member of self and
// negated, compares jumped on and kept, a member in a number case, other's builtin x through its
// getter and setter, other a struct (a block inside a with over a struct), texts; and what leaves
// them to the handlers: a member other lacks, a text in a number case, a builtin with no setter.
TEST_F(WithOnTheRegisterForm, MembersOfOtherGiveWhatTheStackCodeGives) {
    using Case = RegisterCase;
    const std::string digit = kDigit;
    const std::string room = Room();
    const std::string result = kResult;
    const std::string addSelfK = "push.v other.k\npush.v self.k\nadd.v.v\npop.v.v other.k\n";
    const std::string otherX = "pushi.e 100\npop.v.i self.x\n";
    const std::string backX = "push.v self.x\nret.v\n";
    const std::string text = "push.s \"s\"\nconv.s.v\npop.v.v self.j\n";
    const std::string backJ = "push.v self.j\nret.v\n";
    // with (x, a struct) { m = 1; with (7) other.m += self.k; t = m }, object 7's k set to 2 first
    const std::string inStruct =
        With(7, "pushi.e 2\npop.v.i self.k\n", "k") +
        "pushl.v x\npushi.e -9\npushenv o_end\no_body:\npushi.e 1\npop.v.i self.m\n" +
        With(7, "push.v other.m\npush.v self.k\nadd.v.v\npop.v.v other.m\n", "i") +
        "push.v self.m\npop.v.v local.t\no_end:\npopenv o_body\npushl.v t\nret.v\n";
    KQObjectBase* box = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(box);
    RValue boxValue = Value(VALUE_OBJECT);
    boxValue.pObj = box;
    const std::vector<Case> cases = {
        // other.k += self.k for each of object 7; other.k *= 2 for each of object 8
        {room + With(7, addSelfK + digit, "w") + result, Real(1), "number:12359"},
        {room + With(8, "push.v other.k\npushi.e 2\nmul.i.v\npop.v.v other.k\n" + digit, "w") + result,
         Real(1), "number:596"},
        // a member of other into one of self and back: no step of one member
        {room + With(8, "push.v other.k\npushi.e 1\nadd.i.v\npop.v.v self.k\n" + digit, "w") + result,
         Real(1), "number:1109"},
        {room + With(8, "push.v self.k\npushi.e 1\nadd.i.v\npop.v.v other.k\n", "w") + result, Real(1),
         "number:7"},
        // negated alone, negated then doubled
        {room + With(100002, "push.v other.k\nneg.v.v\npop.v.v other.k\n" + digit, "w") + result, Real(1),
         "number:21"},
        {room + With(8, "push.v other.k\nneg.v.v\npushi.e 2\nmul.i.v\npop.v.v other.k\n" + digit, "w") +
             result,
         Real(1), "number:596"},
        // while other.k < 10, other.k += self.k; a compare kept as a value
        {room + With(7, digit + "push.v other.k\npushi.e 10\nset.i.v lt\nbf w_end\n" + addSelfK, "w") +
             result,
         Real(1), "number:12350"},
        {room + With(100002, "push.v other.k\npushi.e 9\nset.i.v eq\nconv.b.v\npop.v.v local.t\n", "w") +
             result,
         Real(1), "number:19"},
        // t + other.k: the member on the number case's right
        {room + With(8, "pushl.v t\npush.v other.k\nadd.v.v\npop.v.v local.t\n", "w") + result, Real(1),
         "number:189"},
        // other's builtin x: stepped while below 105, then read into a number case
        {room + otherX +
             With(7,
                  "push.v other.x\npushi.e 105\nset.i.v lt\nbf w_end\npush.v other.x\npush.v self.k\n"
                  "add.v.v\npop.v.v other.x\n",
                  "w") +
             backX,
         Real(1), "number:106"},
        {room + otherX + With(8, "pushl.v t\npush.v other.x\nadd.v.v\npop.v.v local.t\n", "w") + result,
         Real(1), "number:2009"},
        // other's array: a[0] += self.k for each of object 7 (each with an a[0] of its own); a read
        // past its end raises
        {room + "pushi.e 0\nconv.i.v\npushi.e 0\npop.v.v self.a[]\n" +
             With(7,
                  "pushi.e 100\nconv.i.v\npushi.e 0\npop.v.v self.a[]\npushi.e 0\npush.v other.a[]\npush.v "
                  "self.k\nadd.v.v\npushi.e 0\npop.v.v other.a[]\n",
                  "w") +
             "pushi.e 0\npush.v self.a[]\nret.v\n",
         Real(1), "number:10"},
        {room + "pushi.e 0\nconv.i.v\npushi.e 0\npop.v.v self.a[]\n" +
             With(8, "pushi.e 5\npush.v other.a[]\npopz.v\n", "w") + result,
         Real(1), "error:*"},
        // other a struct
        {inStruct, boxValue, "number:9"},
        // texts: stored into other, joined in a step; a text in a number case raises
        {room + With(8, "push.s \"q\"\nconv.s.v\npop.v.v other.j\n", "w") + backJ, Real(1), "string:q"},
        {room + text + With(8, "push.v other.j\npush.s \"t\"\nconv.s.v\nadd.v.v\npop.v.v other.j\n", "w") +
             backJ,
         Real(1), "string:stt"},
        {room + text + With(8, "push.v other.j\npushi.e 1\nadd.i.v\npop.v.v other.j\n", "w") + result,
         Real(1), "error:*"},
        {room + text + With(8, "push.v other.j\npushi.e 1\nset.i.v lt\nbf w_end\n", "w") + result, Real(1),
         "error:*"},
        // a member other never had, read and stepped; a builtin with no setter
        {room + With(7, "push.v other.nothing\npushi.e 1\nadd.i.v\npopz.v\n", "w") + result, Real(1),
         "error:*"},
        {room + With(7, "push.v other.nothing\npushi.e 1\nadd.i.v\npop.v.v other.nothing\n", "w") + result,
         Real(1), "error:*"},
        {room + With(7, "push.v other.id\npushi.e 1\nadd.i.v\npop.v.v other.id\n", "w") + result, Real(1),
         "*"},
    };
    ExpectCasesOnTheRegisterForm(cases);
}

// A throw and an error inside a with block of a script on the register form, caught by a try block
// of its stack-code caller: self and other are the caller's again in the catch, in every way.
TEST_F(WithOnTheRegisterForm, AnExceptionThroughAWithBlockGivesTheCatchItsOwnSelf) {
    const std::string digit = kDigit;
    // (inner runs with x 3: object 7's k are 3, 6, 9 and 12 in the order visited)
    const auto kIs2 = "push.v self.k\npushi.e 6\nset.i.v eq\nbf w_end\n";
    // main: inner(x) in a try block; the catch gives e + 1000 self.k + 100000 other.k
    const std::string main =
        "b start\npop.v.v local.e\ncall.i try_unhook 0\npopz.v\npushl.v e\npush.v self.k\npushi.e 1000\n"
        "mul.i.v\nadd.v.v\npush.v other.k\npush.i 100000\nmul.i.v\nadd.v.v\nret.v\nstart:\n"
        "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\npush.v argument.argument0\n"
        "call.i inner 1\npopz.v\ncall.i try_unhook 0\npopz.v\npushi.e 1\nconv.i.v\nret.v\n";
    struct Case {
        std::string raise;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // t + 100 thrown at the second instance (t = 36), in a list and in a nested block
        {With(7, digit + kIs2 + "pushl.v t\npushi.e 100\nadd.i.v\ncall.i throw 1\npopz.v\n", "w"),
         "number:909136"},
        {With(8, With(7, digit + kIs2 + "pushl.v t\npushi.e 100\nadd.i.v\ncall.i throw 1\npopz.v\n", "w"),
              "o"),
         "number:909136"},
        // an error (a member no instance has)
        {With(7, digit + kIs2 + "push.v self.nothing\npopz.v\n", "w"), "*"},
    };
    for (const Case& c : cases) ExpectInnerOutcome(main, c.raise, VMRegisterRuns, c.expected);
}

// A try block inside a with block, and a with block inside a try block, in one script: a catch
// inside the block goes on visiting the instances after the one that threw, and a catch outside it
// finds self as the try found it, in every way. (x 3: object 7's k are 3, 6, 9 and 12 in the order
// visited; the throw and the error come at the second, k 6.)
TEST_F(WithOnTheRegisterForm, TryBlocksAndWithBlocksInsideEachOther) {
    const std::string digit = kDigit;
    const std::string hook = "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    const std::string unhook = "call.i try_unhook 0\npopz.v\n";
    const std::string caught = "first:\npop.v.v local.e\n" + unhook + "call.i finish_catch 0\npopz.v\n";
    const std::string atSix = "push.v self.k\npushi.e 6\nset.i.v eq\nbf fine\n";
    struct Case {
        std::string code;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // the catch inside the block adds 100 to t and the block goes on
        {With(7,
              hook + digit + atSix + "push.s \"x\"\nconv.s.v\ncall.i throw 1\npopz.v\nfine:\n" + unhook +
                  "b w_end\n" + caught + "pushl.v t\npushi.e 100\nadd.i.v\npop.v.v local.t\n",
              "w") +
             kResult,
         "number:137029"},
        // the catch after the block: t as the error left it, self the fixture's own again
        {hook + With(7, digit + atSix + "push.v self.nothing\npopz.v\nfine:\n", "w") + unhook + kResult +
             caught + kResult,
         "number:369"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string main = "b start\nb first\nstart:\n" + std::string(kTakeX) + Room() + c.code;
        ExpectOutcome(ScriptsInBothLoops({{"main", main}}, {1}, {}, {"main"}), c.expected);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

// A catch outside a with block over a list whose body threw, in a script on the register form: the
// list is freed at the landing (a second block at the same nesting after the catch takes no block
// of the allocator the first left), and self and other right after the catch are the try's. t
// records the block's instances up to the throw, then self.k and other.k in the catch, then the
// second block's and self.k at the end.
TEST_F(WithOnTheRegisterForm, ACatchOutsideAWithBlockOverAListFreesItsList) {
    const std::string digit = kDigit;
    const std::string hook = "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    const std::string unhook = "call.i try_unhook 0\npopz.v\n";
    const std::string main = "b start\nb first\nstart:\n" + std::string(kTakeX) + Room() + hook +
                             With(7,
                                  digit +
                                      "push.v self.k\npushi.e 2\nset.i.v eq\nbf w_end\npush.s "
                                      "\"x\"\nconv.s.v\ncall.i throw 1\npopz.v\n",
                                  "w") +
                             unhook + kResult + "first:\npop.v.v local.e\n" + unhook +
                             "call.i finish_catch 0\npopz.v\n" +
                             "pushl.v t\npushi.e 10\nmul.i.v\npush.v self.k\nadd.v.v\npushi.e "
                             "10\nmul.i.v\npush.v other.k\nadd.v.v\n"
                             "pop.v.v local.t\n" +
                             With(7, digit, "v") + kResult;
    const bool registerForm = VMRegisterFormEnabled;
    const bool automatic = GCIsAutomatic();
    GCSetAutomatic(false);
    std::string outcomes[3];
    for (int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        VMRegisterFormEnabled = way == 0;
        Build({{"main", main}}, {1});
        PrepareAll();
        UseLoop(way == 2);
        if (way == 0) {
            EXPECT_TRUE(VMRegister_Runs(Script_Get(Script_Find("main"))->m_code));
        }
        outcomes[way] = Outcome(Real(1), true);  // (the first runs make what the allocator keeps)
        Outcome(Real(1));
        const int64_t free = MemBucketTotal();
        const uint32_t blocks = MemLiveLargeBlocks();
        Outcome(Real(1));
        EXPECT_EQ(free - MemBucketTotal(), 0);
        EXPECT_EQ(int64_t(MemLiveLargeBlocks()) - blocks, 0);
        EXPECT_FALSE(VMHasEnclosingTry());
        UseLoop(false);
        Script_Free();
    }
    GCSetAutomatic(automatic);
    VMRegisterFormEnabled = registerForm;
    EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
    EXPECT_EQ(outcomes[1], outcomes[2]);
    // t: 1 then 2 (the throw at the second), 9 and 9 (self and other the fixture's), then 1 2 3 4, 9
    ExpectOutcome(outcomes[0], "number:129912349");
}

// A return or an exit inside a with block of a called script (its frame left below): the caller
// gets what the stack code gives it, and its own self back.
TEST_F(WithOnTheRegisterForm, AReturnOrAnExitInsideAWithBlockGivesTheCallerItsOwnSelf) {
    const std::string digit = kDigit;
    // (inner runs with x 3: object 7's k are 3, 6, 9 and 12 in the order visited; object 8's 5, 6)
    const std::string main =
        "push.v argument.argument0\ncall.i inner 1\npush.v self.k\npushi.e 1000\nmul.i.v\nadd.v.v\nret.v\n";
    const auto kIs = [](int n, const char* end = "w_end") {
        return "push.v self.k\npushi.e " + std::to_string(n) + "\nset.i.v eq\nbf " + end + "\n";
    };
    struct Case {
        std::string inner;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {With(7, digit + kIs(9) + "pushl.v t\nret.v\n", "w"), "number:9369"},
        {With(8, digit + "pushl.v t\nret.v\n", "w"), "number:9005"},
        {With(7, With(8, digit + kIs(6, "v_end") + "pushl.v t\nret.v\n", "v"), "w"), "number:9056"},
        {With(7, digit + kIs(9) + "exit.i\n", "w"), "error:*"},  // undefined + a number
        {With(7, digit + kIs(9) + "pushl.v t\nret.v\n", "w") + "pushi.e 0\nconv.i.v\nret.v\n", "number:9369"},
    };
    for (const Case& c : cases) ExpectInnerOutcome(main, c.inner, VMRegisterCalls, c.expected);
}

// A with block over a list (more than two instances) left by a return, an exit, a break or an
// error gives its list back, in the run's own code and in a called script (one and two calls deep,
// the block nested in another, a value left between the block and the return): a run takes no
// block of the allocator (its pools' and the system's) on the register form, in the stack loop or
// by the handlers. (An error's report is the collector's, kept from running between the counts:
// there each way takes what the form takes.)
TEST_F(WithOnTheRegisterForm, AWithBlocksListIsFreedOnEveryWayOut) {
    const std::string digit = kDigit;
    const auto kIs2 = "push.v self.k\npushi.e 2\nset.i.v eq\nbf w_end\n";
    const std::string error = "push.v self.nothing\npopz.v\n", ret = "pushl.v t\nret.v\n", exit = "exit.i\n";
    // `way` taken at the second instance of a block over object 7 (`nested`: inside a block over
    // object 8) of a script called `depth` calls deep from main; `onTheForm`: the form takes it.
    struct Row {
        std::string way;
        int depth;
        bool nested;
        bool onTheForm;
    };
    const std::vector<Row> rows = {
        {ret, 0, false, true},
        {exit, 0, false, true},
        {"popenv break\nb after\n", 0, false, true},
        {"", 0, false, true},
        {error, 0, false, true},
        {ret, 1, false, true},
        {exit, 1, false, true},
        {ret, 2, false, true},
        {exit, 2, true, true},
        {ret, 1, true, true},
        {"pushl.v x\n" + ret, 1, false, false},
    };
    // main, mid1, ... each calling the next, the last of them `inner`
    const auto chain = [](int depth, const std::string& inner) {
        std::vector<std::pair<std::string, std::string>> scripts;
        for (int d = 0; d <= depth; ++d) {
            const std::string callee = d + 1 < depth ? "mid" + std::to_string(d + 1) : "inner";
            scripts.push_back(
                {d == depth ? (depth ? "inner" : "main")
                 : d        ? "mid" + std::to_string(d)
                            : "main",
                 d == depth ? inner : "push.v argument.argument0\ncall.i " + callee + " 1\nret.v\n"});
        }
        return scripts;
    };
    // What one run leaves taken, by way (the form, the stack loop, the handlers): the pools' free
    // blocks and the system's live blocks it changes.
    using Taken = std::vector<std::pair<int64_t, int64_t>>;
    const auto taken = [&](const std::vector<std::pair<std::string, std::string>>& scripts, bool onTheForm) {
        Taken counts;
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            Build(scripts, std::vector<uint16_t>(scripts.size(), 1));
            PrepareAll();
            UseLoop(way == 2);
            Outcome(Real(1));  // (the first runs make what the allocator keeps)
            Outcome(Real(1));
            const int64_t free = MemBucketTotal();
            const uint32_t blocks = MemLiveLargeBlocks();
            const uint64_t runs = VMRegisterRuns;
            Outcome(Real(1));
            if (way == 0) {
                EXPECT_EQ(VMRegisterRuns, runs + (onTheForm ? 1 : 0));
            }
            counts.push_back({free - MemBucketTotal(), int64_t(MemLiveLargeBlocks()) - blocks});
            UseLoop(false);
            Script_Free();
        }
        return counts;
    };
    const bool registerForm = VMRegisterFormEnabled;
    const bool automatic = GCIsAutomatic();
    GCSetAutomatic(false);
    for (const Row& row : rows) {
        const std::string block = With(7, digit + kIs2 + row.way, "w");
        const std::string inner =
            std::string(kTakeX) + Room() + (row.nested ? With(8, block, "o") : block) + "after:\n" + kResult;
        SCOPED_TRACE(inner);
        const Taken counts = taken(chain(row.depth, inner), row.onTheForm);
        EXPECT_EQ(counts, row.way == error ? Taken(3, counts[0]) : Taken(3, {0, 0}));
    }
    GCSetAutomatic(automatic);
    VMRegisterFormEnabled = registerForm;
}

// A runaway recursion made inside with blocks (a list's frame, a frame of two whose second is still
// to come, one instance's) stops with "Stack overflow" at the same call as on the stack code: the
// same call stack in every way (on a small stack, where each pushenv's room below the window is
// near the limit too).
TEST_F(WithOnTheRegisterForm, ARecursionInsideAWithBlockStopsAtTheSameCall) {
    const auto deep = [](int32_t target) {
        return With(target, "push.v argument.argument0\npushi.e 1\nadd.i.v\ncall.i deep 1\npopz.v\n", "w") +
               "pushi.e 0\nconv.i.v\nret.v\n";
    };
    StackLimitScope limit(64 * 1024);
    for (int32_t target : {7, 8, 100001}) {
        SCOPED_TRACE(target);
        const uint64_t calls = VMRegisterCalls;
        const std::string outcome = ScriptsInBothLoops(
            {{"main", "push.v argument.argument0\ncall.i deep 1\nret.v\n"}, {"deep", deep(target)}}, {1, 1});
        EXPECT_GT(VMRegisterCalls, calls + 100);
        ExpectOutcome(outcome, "error:Stack overflow| [ \"deep (line 0)\",\"deep\",*");
    }
}

// The same recursion caught by a try block of its caller on the stack code: the depth each way
// reaches before "Stack overflow" is the same, though a with block's frame adds only a few bytes a
// level to the stack the depth check counts (its list's frame 16, a frame of two 8). The recursive
// call follows another call in the block, as a call with nothing outside the loop run before it.
TEST_F(WithOnTheRegisterForm, ARecursionInsideAWithBlockReachesTheSameDepth) {
    // deep(x): global.depth = x, then deep(id(x + 1)) inside the block
    const auto deep = [](int32_t target) {
        return "push.v argument.argument0\npop.v.v global.depth\n" +
               With(target,
                    "push.v argument.argument0\npushi.e 1\nadd.i.v\ncall.i id 1\ncall.i deep 1\npopz.v\n",
                    "w") +
               "pushi.e 0\nconv.i.v\nret.v\n";
    };
    const std::string id = "push.v argument.argument0\nret.v\n";
    // main's catch at byte 4 gives the depth reached
    const std::string main =
        "b start\npop.v.v local.e\ncall.i finish_catch 0\npopz.v\npush.v global.depth\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
        "pushi.e 0\nconv.i.v\ncall.i deep 1\nret.v\n";
    StackLimitScope limit(64 * 1024);
    for (int32_t target : {7, 8}) {
        SCOPED_TRACE(target);
        const uint64_t calls = VMRegisterCalls;
        const std::string outcome =
            ScriptsInBothLoops({{"main", main}, {"deep", deep(target)}, {"id", id}}, {1, 1, 1});
        EXPECT_GT(VMRegisterCalls, calls + 100);
        EXPECT_EQ(outcome.rfind("number:", 0), 0u) << outcome;
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

// A runaway recursion by script calls and by method calls, with 0 to 3 arguments, outside any
// with block and inside one (a list's frame, a frame of two, one instance's), each level calling
// its next at once or after a call of id(g), a callee that calls nothing: for every stack limit
// over a range of a few hundred bytes, "Stack overflow" comes at the same level and in the same
// code (the whole call stack alike) on the form, in the fast loop and by the handlers. (Each
// limit puts the last level at another distance from the stack's end: a room test counting a
// push too many or too few shows at some of them; id's own push reaches deeper than the next
// call's frame test.)
TEST_F(WithOnTheRegisterForm, ARecursionReachesTheSameDepthAtEveryStackLimit) {
    RegisterStructBuiltins();
    // deep's call of itself: o.f(g, ...) where o.f is deep, or deep(g, ...)
    const auto call = [](bool method, int32_t n) {
        std::string code;
        for (int32_t k = 0; k < n; ++k) code += "push.v global.g\n";
        if (method)
            return code + "push.v global.o\npush.v global.o\npush.v stacktop.f\ncallv.v " +
                   std::to_string(n) + "\npopz.v\n";
        return code + "call.i deep " + std::to_string(n) + "\npopz.v\n";
    };
    const std::string makeO =
        "call.i mkstruct 0\npop.v.v global.o\npushi.e 0\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i bind 2\n"
        "push.v global.o\npop.v.v stacktop.f\n";
    const std::string callId = "push.v global.g\ncall.i id 1\npopz.v\n";
    const std::string end = "pushi.e 0\nconv.i.v\nret.v\n";
    const auto first = [](const std::string& outcome) { return outcome.substr(0, outcome.find(',')); };
    const bool registerForm = VMRegisterFormEnabled;
    std::string differing;
    for (const bool method : {false, true})
        for (const int32_t target : {0, 7, 8, 100001})  // 0: no with block
            for (const bool id : {false, true})
                for (int32_t n = 0; n <= 3; ++n) {
                    const std::string body = (id ? callId : "") + call(method, n);
                    const std::string deep = (target ? With(target, body, "w") : body) + end;
                    const std::string main =
                        "pushi.e 1\nconv.i.v\npop.v.v global.g\n" + (method ? makeO : "") + body + end;
                    for (int32_t offset = 0; offset <= 256; offset += 8) {
                        StackLimitScope limit(64 * 1024 + offset);
                        size_t depths[3] = {};
                        std::string outcomes[3];
                        for (int way : {0, 1, 2}) {
                            VMRegisterFormEnabled = way == 0;
                            Build({{"main", main},
                                   {"deep", deep},
                                   {"id", "push.v argument.argument0\nret.v\n"}},
                                  {1, uint16_t(n), 1});
                            PrepareAll();
                            UseLoop(way == 2);
                            const uint64_t calls = VMRegisterCalls;
                            outcomes[way] = Outcome(Real(3), true);
                            if (way == 0) {
                                EXPECT_GT(VMRegisterCalls, calls + 100);
                            }
                            EXPECT_EQ(outcomes[way].rfind("error:Stack overflow| [ \"", 0), 0u)
                                << outcomes[way].substr(0, 100);
                            for (size_t at = outcomes[way].find("\"deep"); at != std::string::npos;
                                 at = outcomes[way].find("\"deep", at + 1))
                                ++depths[way];
                            Script_Free();
                        }
                        VMRegisterFormEnabled = registerForm;
                        UseLoop(false);
                        EXPECT_GT(depths[2], 100u);
                        if (outcomes[0] != outcomes[2] || outcomes[1] != outcomes[2])
                            differing += std::string(method ? "method" : "script") + ", with " +
                                         std::to_string(target) + (id ? ", id first, " : ", ") +
                                         std::to_string(n) + " arguments, 64 KiB + " +
                                         std::to_string(offset) + ": levels " + std::to_string(depths[0]) +
                                         " " + std::to_string(depths[1]) + " " + std::to_string(depths[2]) +
                                         ", " + first(outcomes[0]) + " / " + first(outcomes[1]) + " / " +
                                         first(outcomes[2]) + "\n";
                    }
                }
    EXPECT_EQ(differing, "") << "the form, the fast loop, the handlers";
}

// A constructor recursing through `new` inside a with block (a list's frame, a frame of two whose
// second is still to come, one instance's) stops with "Stack overflow" within the stack's limit, at
// the same level on the form as on the stack code: a level the block lacks room for grows it as a
// call's frame does, never leaving it for a run of its own (with a block of its own, where the
// limit would not count the levels below). The handlers make each construction a run of their own
// and stop at the native stack's line.
TEST_F(WithOnTheRegisterForm, ARecursiveConstructionInsideAWithBlockStopsWithinTheLimit) {
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    // Node(d): with (target) new Node(d + 1)
    const auto node = [](int32_t target) {
        return With(target,
                    "push.v argument.argument0\npushi.e 1\nadd.i.v\npush.i 100001\nconv.i.v\n"
                    "call.i new_struct 2\npopz.v\n",
                    "w");
    };
    const std::string main = "pushi.e 0\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i new_struct 2\nret.v\n";
    const auto levels = [](const std::string& outcome) {
        size_t n = 0;
        for (size_t at = outcome.find("\"Node"); at != std::string::npos; at = outcome.find("\"Node", at + 1))
            ++n;
        return n;
    };
    StackLimitScope limit(64 * 1024);
    const bool registerForm = VMRegisterFormEnabled;
    for (int32_t target : {7, 8, 100001}) {
        SCOPED_TRACE(target);
        std::string outcomes[3];
        for (int way : {0, 1, 2}) {
            SCOPED_TRACE(way);
            VMRegisterFormEnabled = way == 0;
            FreeScriptGlobals();
            m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            GCSetGlobalObject(m_global);
            Build({{"main", main}, {"Node", node(target)}}, {1, 1}, {"Node"});
            JS_InitGlobals();
            PrepareAll();
            UseLoop(way == 2);
            const uint64_t calls = VMRegisterCalls;
            outcomes[way] = Outcome(Real(3), true);
            if (way == 0) {
                EXPECT_GT(VMRegisterCalls, calls + 100);
            }
            Script_Free();
            ExpectOutcome(outcomes[way], "error:Stack overflow| [ \"Node (line 0)\",\"Node (line 0)\",*");
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        // Each level holds at least its frame: no more levels than 64 KB holds of frames.
        EXPECT_GT(levels(outcomes[1]), 100u);
        EXPECT_LT(levels(outcomes[1]), 64u * 1024 / sizeof(VMFrame));
        EXPECT_EQ(outcomes[0], outcomes[1]) << "on the register form";
        EXPECT_LT(levels(outcomes[2]), 4000u);
    }
}

// ---- constructors entered as frames of the register form's run ----

// `new` from code on the register form of a constructor whose code runs on the form: entered as a
// construction's frame of the same run (the struct made, self set to it, the prototype its
// constructor's statics) and the struct handed into the call's slot at the return, whatever the
// code returned. The first construction of each constructor goes through the builtin (which makes
// the global member the later ones find), as the fast loop's does. Each row runs three ways (the
// form, the fast loop, the handlers) with the same outcome, error text and call stack, and counts
// the frames the form entered: constructions made whole without a frame (only leading stores), a
// parent's constructor, statics, missing arguments, a constructor returning a text it keeps, one
// raising or throwing through the frame, a struct dropped at once, and the builtin's way for a
// constructor with no form and for a script that is no constructor.
TEST_F(FastLoopTest, ConstructorsEnteredAsFramesOfTheRegisterRunGiveWhatTheStackCodeGives) {
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    RegisterTryBuiltins();
    const std::string arg0 = "push.v argument.argument0\n";
    const auto construct = [](int id, int count) {
        return "push.i " + std::to_string(100000 + id) + "\nconv.i.v\ncall.i new_struct " +
               std::to_string(count + 1) + "\n";
    };
    // i from 0 to 4, `body` each turn, then `after`
    const auto fiveTimes = [](const std::string& body, const std::string& after) {
        return "pushi.e 0\nconv.i.v\npop.v.v local.s\npushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v "
               "i\n"
               "pushi.e 5\nset.i.v lt\n"
               "bf done\n" +
               body + "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n" + after;
    };
    const std::string ifPositive = arg0 + "pushi.e 0\nset.i.v gt\nbf ok\n";
    const std::vector<std::pair<std::string, std::string>> others = {
        // 1 Point(a, b): its whole code is its leading stores
        {"Point", arg0 + "pop.v.v self.px\npush.v argument.argument1\npop.v.v self.py\n"},
        // 2 Mover(a): a leading store, then code of its own
        {"Mover", arg0 + "pop.v.v self.v\npushi.e 7\nconv.i.v\npop.v.v self.w\n"},
        // 3 Thing(v): statics made by its first construction
        {"Thing", "break.e isstaticok\nbt ready\npushi.e 40\npop.v.i static.k\nbreak.e setstatic\nready:\n" +
                      arg0 + "pop.v.v self.v\npush.v self.k\npop.v.v self.seen\n"},
        // 4 Child(v, w): its parent's constructor on the struct it builds
        {"Child", arg0 + "call.i Thing 1\npopz.v\npush.v argument.argument1\npop.v.v self.w\n"},
        // 5 plain: no constructor
        {"plain", "pushi.e 1\nconv.i.v\nret.v\n"},
        // 6 Bad(v): raises for v > 0
        {"Bad", arg0 + "pop.v.v self.a\n" + ifPositive + "pushl.v nope\npopz.v\nok:\n"},
        // 7 Thrower(v): throws for v > 0
        {"Thrower",
         arg0 + "pop.v.v self.a\n" + ifPositive + "pushi.e 7\nconv.i.v\ncall.i throw 1\npopz.v\nok:\n"},
        // 8 Pad(a, b, c): declares three
        {"Pad",
         arg0 + "pop.v.v self.a\npush.v argument.argument2\npop.v.v self.c\npush.v self.a\npop.v.v self.d\n"},
        // 9 Keeper(v): a local text made ("z" + "y") kept in self.t and returned
        {"Keeper",
         "push.s \"z\"\nconv.s.v\npush.s \"y\"\nconv.s.v\nadd.v.v\npop.v.v local.t\npushl.v t\n"
         "pop.v.v self.t\n" +
             arg0 + "pop.v.v self.v\npushl.v t\nret.v\n"},
        // 10 Odd(): an exit with a value left below it, which keeps it off the form
        {"Odd", "pushi.e 1\nconv.i.v\npop.v.v self.o\npushi.e 5\nconv.i.v\nexit.i\n"},
        // 11 maker(v) (loops once, so the stack code's main enters it): Thrower(0) then
        // Thrower(v), with a text kept in self.keep
        {"maker",
         "pushi.e 0\npop.v.i local.z\nonce:\npushl.v z\npushi.e 1\nadd.i.v\npop.v.v local.z\n"
         "pushl.v z\npushi.e 1\nset.i.v lt\nbt once\n" +
             arg0 + "push.s \"u\"\nconv.s.v\nadd.v.v\npop.v.v local.k\npushl.v k\npop.v.v self.keep\n" +
             "pushi.e 0\nconv.i.v\n" + construct(7, 1) + "popz.v\n" + arg0 + construct(7, 1) +
             "popz.v\npushl.v k\nret.v\n"},
        // 12 mk(v): new Mover(v).v, a script of its own called from main: from its second call on
        // the loop's own call enters it, its construction then found in mk's records, not main's
        {"mk", arg0 + construct(2, 1) + "pop.v.v local.p\npushl.v p\npush.v stacktop.v\nret.v\n"},
    };
    const std::vector<uint16_t> declared = {1, 2, 1, 1, 2, 0, 1, 1, 3, 1, 0, 1, 1};
    const std::vector<std::string> constructors = {"Point",   "Mover", "Thing",  "Child", "Bad",
                                                   "Thrower", "Pad",   "Keeper", "Odd"};
    // main's catch at byte 4 gives refs(self.keep): 2 when the text was let go of as the throw passed
    const std::string tryMain =
        "b start\npop.v.v self.caught\ncall.i finish_catch 0\npopz.v\npush.v self.keep\ncall.i refs "
        "1\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    struct Case {
        std::string main;
        const char* expected;
        uint64_t frames;  // frames the form entered (constructions, a method or call inside none)
    };
    const std::string addS = "pushl.v s\nadd.v.v\npop.v.v local.s\n";
    const std::vector<Case> cases = {
        // p = new Mover(i), p.my of the last: the first by the builtin, four frames
        {fiveTimes("pushl.v i\n" + construct(2, 1) + "pop.v.v local.p\n",
                   "pushl.v p\npush.v stacktop.w\npushl.v p\npush.v stacktop.v\nadd.v.v\nret.v\n"),
         "number:11", 4},
        // s += p.px * 10 + p.py, p = new Point(i, 4): made whole, no frame
        {fiveTimes("pushi.e 4\nconv.i.v\npushl.v i\n" + construct(1, 2) +
                       "pop.v.v local.p\npushl.v p\npush.v stacktop.px\npushi.e 10\nmul.i.v\npushl.v p\n"
                       "push.v stacktop.py\nadd.v.v\n" +
                       addS,
                   "pushl.v s\nret.v\n"),
         "number:120", 0},
        // statics: a.seen * 10000 + a.k * 100 + b.v * 10 + a.v, b a frame
        {"pushi.e 1\nconv.i.v\n" + construct(3, 1) + "pop.v.v local.a\npushi.e 2\nconv.i.v\n" +
             construct(3, 1) +
             "pop.v.v local.b\npushl.v a\npush.v stacktop.seen\npush.i 10000\nmul.i.v\npushl.v a\npush.v "
             "stacktop.k\npushi.e 100\nmul.i.v\nadd.v.v\npushl.v b\npush.v stacktop.v\npushi.e 10\nmul.i.v\n"
             "add.v.v\npushl.v a\npush.v stacktop.v\nadd.v.v\nret.v\n",
         "number:404021", 1},
        // a child's frame calling its parent's constructor: c.seen * 100 + c.v * 10 + c.w of the second
        {"pushi.e 1\nconv.i.v\npushi.e 1\nconv.i.v\n" + construct(4, 2) +
             "popz.v\npushi.e 6\nconv.i.v\npushi.e 5\nconv.i.v\n" + construct(4, 2) +
             "pop.v.v local.c\npushl.v c\npush.v stacktop.seen\npushi.e 100\nmul.i.v\npushl.v c\npush.v "
             "stacktop.v\npushi.e 10\nmul.i.v\nadd.v.v\npushl.v c\npush.v stacktop.w\nadd.v.v\nret.v\n",
         "number:4056", 1},
        // ... whose struct has the child's prototype again afterwards: the parent's statics not on it
        {"pushi.e 1\nconv.i.v\npushi.e 1\nconv.i.v\n" + construct(4, 2) +
             "popz.v\npushi.e 6\nconv.i.v\npushi.e 5\nconv.i.v\n" + construct(4, 2) +
             "pop.v.v local.c\npushl.v c\npush.v stacktop.k\nret.v\n",
         "error:STRING argument is unset*", 1},
        // two arguments missing: undefined, let go of at the return
        {"pushi.e 7\nconv.i.v\n" + construct(8, 1) + "popz.v\npushi.e 7\nconv.i.v\n" + construct(8, 1) +
             "pop.v.v local.p\npushl.v p\npush.v stacktop.c\nconv.v.b\nbt bad\npushl.v p\npush.v stacktop.d\n"
             "ret.v\nbad:\npushi.e -1\nconv.i.v\nret.v\n",
         "number:7", 1},
        // the struct, not what the code returned, and the returned text let go of:
        // p.v + 100 * refs(p.t) (p.t and the call's own copy)
        {"pushi.e 2\nconv.i.v\n" + construct(9, 1) + "pop.v.v local.q\npushi.e 3\nconv.i.v\n" +
             construct(9, 1) +
             "pop.v.v local.p\npushl.v p\npush.v stacktop.t\ncall.i refs 1\npushi.e 100\nmul.i.v\npushl.v p\n"
             "push.v stacktop.v\nadd.v.v\nret.v\n",
         "number:203", 1},
        // structs made and dropped at once
        {fiveTimes("pushl.v i\n" + construct(2, 1) + "popz.v\n", "pushi.e 9\nconv.i.v\nret.v\n"), "number:9",
         4},
        // s += mk(i): five calls of mk and four constructions entered as frames, from a callee of
        // another buffer entered by the loop's own call
        {fiveTimes("pushl.v i\ncall.i mk 1\n" + addS, "pushl.v s\nret.v\n"), "number:10", 9},
        // a constructor raising in its frame: its line and the call stack through the construction
        {"pushi.e 0\nconv.i.v\n" + construct(6, 1) + "popz.v\npushi.e 9\nconv.i.v\n" + construct(6, 1) +
             "ret.v\n",
         "error:local variable nope(100001) not set before reading it.| [ \"Bad (line 0)\",\"main (line 0)\" "
         "]",
         1},
        // a constructor throwing through its frame and maker's to a try block of main (maker a frame)
        {tryMain + "push.s \"t\"\nconv.s.v\ncall.i maker 1\npopz.v\npush.d 1\nconv.d.v\nret.v\n", "number:2",
         2},
        // the builtin's way: a constructor with no form, a script that is no constructor
        {"pushi.e 3\nconv.i.v\n" + construct(10, 0) + "popz.v\n" + construct(10, 0) +
             "push.v stacktop.o\nret.v\n",
         "number:1", 0},
        {construct(5, 0) + "popz.v\n" + construct(5, 0) + "ret.v\n",
         "error:target function for 'new' must be a constructor| [ \"main (line 0)\" ]", 0},
    };
    const bool registerForm = VMRegisterFormEnabled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        std::vector<std::pair<std::string, std::string>> scripts = {{"main", c.main}};
        scripts.insert(scripts.end(), others.begin(), others.end());
        std::string outcomes[3];
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            FreeScriptGlobals();
            m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            GCSetGlobalObject(m_global);
            Build(scripts, declared, constructors);
            JS_InitGlobals();
            PrepareAll();
            UseLoop(way == 2);
            if (way == 0) {
                for (const char* name : {"Mover", "Thing", "Child", "Bad", "Thrower", "Pad", "Keeper"})
                    EXPECT_TRUE(VMRegister_Runs(Script_Get(Script_Find(name))->m_code)) << name;
                EXPECT_FALSE(VMRegister_Runs(Script_Get(Script_Find("Odd"))->m_code));
            }
            const uint64_t frames = VMRegisterCalls;
            outcomes[way] = Outcome(Real(3), true);
            if (way == 0) {
                EXPECT_EQ(VMRegisterCalls - frames, c.frames);
            }
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
        EXPECT_EQ(outcomes[1], outcomes[2]);
        ExpectOutcome(outcomes[0], c.expected);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
}

// A construction's frame is written in part, as a call's is, and completed wherever anything
// outside the loop may read it; its return pops either kind. Each row constructs at least twice
// (the first by the builtin, the later ones as frames of the form's run) and runs three ways (the
// form, the fast loop, the handlers) with the same outcome: a constructor with code past its leading
// stores, one whose builtin walks the frames through a construction, a parent's constructor, a throw
// halfway through a constructor caught by main, constructions nested three deep (the frames walked
// from the innermost, an error's call stack), argument_count of a constructor passed fewer
// arguments than it declares, and a text argument a leading store keeps (the leading stores made
// ahead of the frame, which then starts past them, each member with a reference of its own).
TEST_F(FastLoopTest, AConstructionsFrameWrittenInPartIsWholeWhereverItIsRead) {
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    RegisterTryBuiltins();
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    RegisterBuiltin("frames", F_Frames, 0, 0);
    const std::string arg0 = "push.v argument.argument0\n";
    const auto construct = [](int id, int count) {
        return "push.i " + std::to_string(100000 + id) + "\nconv.i.v\ncall.i new_struct " +
               std::to_string(count + 1) + "\n";
    };
    const auto twice = [](const std::string& first, const std::string& second) {
        return first + "popz.v\n" + second + "pop.v.v local.p\n";
    };
    const std::string one = "pushi.e 1\nconv.i.v\n", two = "pushi.e 2\nconv.i.v\n";
    const std::string ifZero = arg0 + "pushi.e 0\nset.i.v eq\n";
    const std::vector<std::pair<std::string, std::string>> others = {
        // 1 P(v): v, w = v * 2
        {"P", arg0 + "pop.v.v self.v\npush.v self.v\npushi.e 2\nmul.i.v\npop.v.v self.w\n"},
        // 2 Seen(v): v, f = frames()
        {"Seen", arg0 + "pop.v.v self.v\ncall.i frames 0\npop.v.v self.f\n"},
        // 3 Parent(v): k = v * 10
        {"Parent", arg0 + "pushi.e 10\nmul.i.v\npop.v.v self.k\n"},
        // 4 Kid(v, w): Parent(v) on it, then w
        {"Kid", arg0 + "call.i Parent 1\npopz.v\npush.v argument.argument1\npop.v.v self.w\n"},
        // 5 Thrower(v): t = v, then throws v unless v is 0
        {"Thrower", arg0 + "pop.v.v self.t\n" + ifZero + "bt ok\n" + arg0 + "call.i throw 1\npopz.v\nok:\n"},
        // 6 Node(d): d, then next = Node(d - 1) while d > 0, else f = frames()
        {"Node", arg0 + "pop.v.v self.d\n" + ifZero + "bt bottom\n" + arg0 + "pushi.e 1\nsub.i.v\n" +
                     construct(6, 1) +
                     "pop.v.v self.next\nb done\nbottom:\ncall.i frames 0\npop.v.v self.f\ndone:\n"},
        // 7 Deep(d): as Node, raising at the bottom if d reached 0 there
        {"Deep", arg0 + "pop.v.v self.d\n" + arg0 + "pushi.e 0\nset.i.v gt\nbf bottom\n" + arg0 +
                     "pushi.e 1\nsub.i.v\n" + construct(7, 1) + "pop.v.v self.next\nb done\nbottom:\n" +
                     arg0 + "pushi.e 0\nset.i.v lt\nbt done\npushl.v nope\npopz.v\ndone:\n"},
        // 8 Counted(a, b, c): n = argument_count * 10 + a
        {"Counted", "pushb.v argument_count\npushi.e 10\nmul.i.v\n" + arg0 + "add.v.v\npop.v.v self.n\n"},
        // 9 Named(t): t, then r = refs(t)
        {"Named", arg0 + "pop.v.v self.t\n" + arg0 + "call.i refs 1\npop.v.v self.r\n"},
    };
    const std::vector<uint16_t> declared = {1, 1, 1, 1, 2, 1, 1, 1, 3, 1};
    const std::vector<std::string> constructors = {"P",    "Seen", "Parent",  "Kid",  "Thrower",
                                                   "Node", "Deep", "Counted", "Named"};
    // main's catch at byte 4 gives what was thrown plus 100
    const std::string tryMain =
        "b start\npush.d 100\nconv.d.v\nadd.v.v\ncall.i finish_catch 0\npopz.v\nret.v\n"
        "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
    const auto member = [](const std::string& name) { return "pushl.v p\npush.v stacktop." + name + "\n"; };
    // (`ownRun`: the handlers make each construction a run of their own, which a walk of the frames
    // ends at and which takes copies of the arguments)
    struct Case {
        const char* what;
        std::string main;
        const char* expected;
        bool ownRun = false;
    };
    const std::vector<Case> cases = {
        {"code past its leading stores",
         twice(one + construct(1, 1), two + construct(1, 1)) + member("v") + member("w") +
             "pushi.e 10\nmul.i.v\nadd.v.v\nret.v\n",
         "number:42"},
        {"the frames walked through a construction",
         twice(one + construct(2, 1), two + construct(2, 1)) + member("f") + "ret.v\n",
         "string:main@60/1:2!self ", true},
        {"a parent's constructor",
         twice(one + one + construct(4, 2), two + "pushi.e 3\nconv.i.v\n" + construct(4, 2)) + member("k") +
             member("w") + "add.v.v\nret.v\n",
         "number:32"},
        {"a throw halfway",
         tryMain +
             twice("pushi.e 0\nconv.i.v\n" + construct(5, 1), "pushi.e 7\nconv.i.v\n" + construct(5, 1)) +
             "pushi.e 0\nconv.i.v\nret.v\n",
         "number:107"},
        {"constructions nested three deep",
         twice("pushi.e 0\nconv.i.v\n" + construct(6, 1), "pushi.e 3\nconv.i.v\n" + construct(6, 1)) +
             member("next") + "push.v stacktop.next\npush.v stacktop.next\npush.v stacktop.f\nret.v\n",
         "string:Node@72/1:0!self Node@72/1:1!self Node@72/1:2!self main@60/1:3!self ", true},
        {"an error three constructions deep",
         twice("push.i -1\nconv.i.v\n" + construct(7, 1), "pushi.e 3\nconv.i.v\n" + construct(7, 1)) +
             "pushi.e 0\nconv.i.v\nret.v\n",
         "error:local variable nope(100003) not set before reading it.| "
         "[ \"Deep (line 0)\",\"Deep (line 0)\",\"Deep (line 0)\",\"Deep (line 0)\",\"main (line 0)\" ]"},
        {"argument_count of fewer arguments than declared",
         twice(one + construct(8, 1), two + construct(8, 1)) + member("n") + "ret.v\n", "number:32"},
        // (the text counted by main's local, both structs' members, the frame's argument and refs' own)
        {"a text argument kept by a leading store",
         "push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\nadd.v.v\npop.v.v local.k\n" +
             twice("pushl.v k\n" + construct(9, 1), "pushl.v k\n" + construct(9, 1)) + member("r") +
             "ret.v\n",
         "number:5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> scripts = {{"main", c.main}};
        scripts.insert(scripts.end(), others.begin(), others.end());
        std::string outcomes[3];
        const bool registerForm = VMRegisterFormEnabled;
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            FreeScriptGlobals();
            m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            GCSetGlobalObject(m_global);
            Build(scripts, declared, constructors);
            JS_InitGlobals();
            PrepareAll();
            UseLoop(way == 2);
            const uint64_t frames = VMRegisterCalls;
            outcomes[way] = Outcome(Real(3), true);
            if (way == 0) {
                EXPECT_GT(VMRegisterCalls, frames);
            }
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[1]) << "on the register form";
        if (!c.ownRun) {
            EXPECT_EQ(outcomes[1], outcomes[2]);
        }
        ExpectOutcome(outcomes[0], c.expected);
        EXPECT_FALSE(VMHasEnclosingTry());
    }
    FreeBuiltinVariables();
    BuiltinInstanceVariableCount = savedInstanceCount;
    CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
}

// The global member `Point` removed as variable_struct_remove removes it (its cell back to the
// pool), members `spareK` holding Tag's constructor made until one lies in the map's entry `Point`
// had, and `Point` made again (elsewhere) holding Mover's constructor. `g_spareInPointsPlace`: one
// did.
bool g_spareInPointsPlace = false;
void F_RebindPoint(RValue&, CInstance*, CInstance*, int, RValue*) {
    KQObjectBase* global = JS_GlobalObject();
    const auto member = [global](const std::string& name) {
        return global->FindOrAllocProperty(VariableIdMake(name.c_str()));
    };
    const RValue mover = *member("Mover");
    const RValue tag = *member("Tag");
    const int32_t point = VariableIdMake("Point");
    PropertyMap* map = global->m_propertyMap;
    const uintptr_t place = uintptr_t(map->Find(point) - map->Slots());
    RValue* cell = *map->FindValue(point);
    map->Delete(point);
    cell->kind = VALUE_UNDEFINED;
    FreePropertyCell(cell);
    for (int k = 0; k < 1000 && !g_spareInPointsPlace; ++k) {
        const int32_t spare = VariableIdMake(("spare" + std::to_string(k)).c_str());
        *global->FindOrAllocProperty(spare) = tag;  // objects are not counted: the bits are the value
        g_spareInPointsPlace = place < map->SlotCount() && map->Slots()[place].key == spare;
    }
    *member("Point") = mover;
}

// A construction site that found its constructor through the global member its constant names
// finds it again once that member was removed and made anew (holding another constructor): the
// site's third turn on makes a Mover, as the builtin and the stack code make it.
TEST_F(FastLoopTest, AConstructionSiteFindsItsConstructorAgainAfterTheGlobalMemberIsMadeAnew) {
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    RegisterBuiltin("rebind_point", F_RebindPoint, 0, 0);
    const auto construct = [](int id, int count) {
        return "push.i " + std::to_string(100000 + id) + "\nconv.i.v\ncall.i new_struct " +
               std::to_string(count + 1) + "\n";
    };
    const std::string arg0 = "push.v argument.argument0\n";
    // Mover(5), Tag(5) and Point(5, 5) made once (their global members hung by the builtin); then
    // for i from 0 to 4: rebind_point() when i is 2, p = new Point(i, 4); then p.w * 10 + p.v
    const std::string main =
        "pushi.e 5\nconv.i.v\n" + construct(2, 1) + "popz.v\npushi.e 5\nconv.i.v\n" + construct(3, 1) +
        "popz.v\npushi.e 5\nconv.i.v\npushi.e 5\nconv.i.v\n" + construct(1, 2) +
        "popz.v\npushi.e 0\nconv.i.v\npop.v.v local.i\nloop:\npushl.v i\npushi.e 5\nset.i.v lt\nbf done\n"
        "pushl.v i\npushi.e 2\nset.i.v eq\nbf make\ncall.i rebind_point 0\npopz.v\nmake:\n"
        "pushi.e 4\nconv.i.v\npushl.v i\n" +
        construct(1, 2) +
        "pop.v.v local.p\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n"
        "pushl.v p\npush.v stacktop.w\npushi.e 10\nmul.i.v\npushl.v p\npush.v stacktop.v\nadd.v.v\nret.v\n";
    const std::vector<std::pair<std::string, std::string>> scripts = {
        {"main", main},
        // Point(a, b): made whole
        {"Point", arg0 + "pop.v.v self.px\npush.v argument.argument1\npop.v.v self.py\n"},
        // Mover(a): a leading store, then code of its own
        {"Mover", arg0 + "pop.v.v self.v\npushi.e 7\nconv.i.v\npop.v.v self.w\n"},
        // Tag(a): made whole, no member w
        {"Tag", arg0 + "pop.v.v self.v\n"},
    };
    const bool registerForm = VMRegisterFormEnabled;
    std::string outcomes[3];
    for (int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        VMRegisterFormEnabled = way == 0;
        FreeScriptGlobals();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        Build(scripts, {1, 2, 1, 1}, {"Point", "Mover", "Tag"});
        JS_InitGlobals();
        PrepareAll();
        UseLoop(way == 2);
        if (way == 0) {
            EXPECT_TRUE(VMRegister_Runs(Script_Get(Script_Find("main"))->m_code));
        }
        g_spareInPointsPlace = false;
        outcomes[way] = Outcome(Real(3), true);
        EXPECT_TRUE(g_spareInPointsPlace);
        Script_Free();
    }
    VMRegisterFormEnabled = registerForm;
    UseLoop(false);
    EXPECT_EQ(outcomes[0], outcomes[2]) << "on the register form";
    EXPECT_EQ(outcomes[1], outcomes[2]);
    ExpectOutcome(outcomes[0], "number:74");
}

// A constructor that constructs (a node making the next, d deep) runs on the form too, each inner
// construction a frame of the one run: it reaches the depth the fast loop reaches (which a native
// run per level would not: the native stack's limit comes first, near 2,000 levels), 3,000 and
// 200,000 levels deep, with the same outcome.
TEST_F(FastLoopTest, ARecursiveConstructionOnTheRegisterFormReachesTheStackCodesDepth) {
    RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
    // Node(d): self.d = d; if d > 0 self.next = new Node(d - 1)
    const std::string node =
        "push.v argument.argument0\npop.v.v self.d\npush.v argument.argument0\npushi.e 0\nset.i.v gt\n"
        "bf done\npush.v argument.argument0\npushi.e 1\nsub.i.v\npush.i 100001\nconv.i.v\ncall.i new_struct "
        "2\n"
        "pop.v.v self.next\ndone:\n";
    // new Node(0) first (the builtin makes the global member), then new Node(x).next.d
    const std::string main =
        "pushi.e 0\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i new_struct 2\npopz.v\n"
        "push.v argument.argument0\npush.i 100001\nconv.i.v\ncall.i new_struct 2\npush.v stacktop.next\n"
        "push.v stacktop.d\nret.v\n";
    const bool registerForm = VMRegisterFormEnabled;
    for (const auto& [depth, expected] : {std::pair{3000.0, "number:2999"}, {200000.0, "*"}}) {
        std::string outcomes[2];
        uint64_t frames = 0;
        for (int way : {0, 1}) {
            VMRegisterFormEnabled = way == 0;
            FreeScriptGlobals();
            m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            GCSetGlobalObject(m_global);
            Build({{"main", main}, {"Node", node}}, {1, 1}, {"Node"});
            JS_InitGlobals();
            PrepareAll();
            if (way == 0) {
                EXPECT_TRUE(VMRegister_Runs(Script_Get(Script_Find("Node"))->m_code));
            }
            const uint64_t before = VMRegisterCalls;
            outcomes[way] = Outcome(Real(depth), true);
            if (way == 0) frames = VMRegisterCalls - before;
            Script_Free();
        }
        VMRegisterFormEnabled = registerForm;
        SCOPED_TRACE(depth);
        EXPECT_EQ(outcomes[0], outcomes[1]);
        ExpectOutcome(outcomes[0], expected);
        // Each construction a frame but where the stack code's block lacks a frame's room (the
        // builtin then runs it, as the fast loop's does): a few per block.
        EXPECT_GT(double(frames), 0.99 * depth);
    }
}

namespace {
// Errors suppressed for good, as the game's unhandled-exception handler leaves them.
void F_QuietForGood(RValue& result, CInstance*, CInstance*, int, RValue*) {
    ErrorSuppression = true;
    RValue_SetReal(&result, 0);
}
// form_off(): the register form switched off, as a test or a tool may switch it between calls.
void F_FormOff(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VMRegisterFormEnabled = false;
    RValue_SetReal(&result, 0);
}

// call2x_raise(id, x, y): call2x's first two calls, then an error of the builtin's own before the
// third (which never runs).
void F_Call2ThenRaise(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RValue fn{};
    if (argc < 3 || !MakeMethodForFunctionId(&fn, RValueToInt32(&args[0]))) return;
    JSRepeatedCalls calls;
    CallWithCopies(&calls, fn.pObj, args);
    const std::string second = CallWithCopies(&calls, fn.pObj, args);
    RaiseRuntimeErrorText(("raised after " + second).c_str());
    CallWithCopies(&calls, fn.pObj, args);
}

// profile_on_counting(): a profiler that counts its entries and ends (profile_counts gives them
// as "entries/ends" and takes the profiler away again).
int32_t s_profilerEntries = 0;
int32_t s_profilerEnds = 0;
void CountProfilerEntry(int32_t, int32_t) { ++s_profilerEntries; }
void CountProfilerEnd() { ++s_profilerEnds; }
void F_ProfileOnCounting(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (!g_VMDebuggerHooks.profilerPush) s_profilerEntries = s_profilerEnds = 0;
    g_VMDebuggerHooks.profilerPush = CountProfilerEntry;
    g_VMDebuggerHooks.profilerPop = CountProfilerEnd;
    VM_DebuggerHooksChanged();
    RValue_SetReal(&result, 0);
}
void F_ProfileCounts(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_VMDebuggerHooks.profilerPush = nullptr;
    g_VMDebuggerHooks.profilerPop = nullptr;
    VM_DebuggerHooksChanged();
    RValue_SetString(&result,
                     (std::to_string(s_profilerEntries) + "/" + std::to_string(s_profilerEnds)).c_str());
}
}  // namespace

// An unhandled throw once errors are suppressed for good (after the game's unhandled-exception
// handler ran) returns, every frame it passed popped: the code of the frame left goes on, after
// the throw where that is the thrower's own, else after its call, with the throw's result as the
// call's. The register form goes on where the stack code goes on: the thrower as main, as a
// callee one or two levels down (frames of the register run), and as a callee of main held on
// the stack code.
TEST_F(FastLoopTest, AnUnhandledThrowWhileErrorsAreSuppressedGoesOnWhereTheStackCodeGoesOn) {
    RegisterTryBuiltins();
    RegisterBuiltin("quiet_for_good", F_QuietForGood, 0, 0);
    const std::string thrower =
        "pushi.e 0\npop.v.i self.after\ncall.i quiet_for_good 0\npopz.v\npush.s \"x\"\nconv.s.v\ncall.i "
        "throw 1\n"
        "popz.v\npushi.e 5\npop.v.i self.after\npush.v argument.argument0\npushi.e 1\nadd.i.v\nret.v\n";
    const std::string caller =
        "push.v argument.argument0\ncall.i f 1\npop.v.v self.got\npushi.e 100\nconv.i.v\nret.v\n";
    const std::string middle = "push.v argument.argument0\ncall.i g 1\npushi.e 1000\nadd.i.v\nret.v\n";
    // (a value left below main's return keeps it on the stack code; code with a loop is entered
    // on the form from there)
    const std::string stackCaller = "pushi.e 7\nconv.i.v\n" + caller;
    const std::string loopingThrower =
        "pushi.e 0\npop.v.i local.k\ntop:\npushl.v k\npushi.e 1\nadd.i.v\n"
        "pop.v.v local.k\npushl.v k\npushi.e 3\nset.i.v lt\nbt top\n" +
        thrower;
    // The throw's call ends at byte 28 as main's call of f does: the pc the pops leave is the one
    // after the throw.
    const std::string paddedCaller = "pushi.e 0\npop.v.i self.after\n" + caller;
    const std::string samePlace =
        "call.i quiet_for_good 0\npopz.v\npushi.e 7\nconv.i.v\ncall.i throw 1\npopz.v\n"
        "pushi.e 5\npop.v.i self.after\npushi.e 1\nconv.i.v\nret.v\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> scripts;
        const char* expected;  // main's outcome, then self.after and self.got
    };
    const Case cases[] = {
        {{{"main", thrower}}, "number:4 5 -1"},
        {{{"main", caller}, {"f", thrower}}, "number:100 0 undefined"},
        {{{"main", caller}, {"f", middle}, {"g", thrower}}, "number:100 0 undefined"},
        {{{"main", stackCaller}, {"f", loopingThrower}}, "number:100 0 undefined"},
        {{{"main", paddedCaller}, {"f", samePlace}}, "number:100 0 undefined"},
    };
    const bool registerForm = VMRegisterFormEnabled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts.size());
        SCOPED_TRACE(c.scripts[0].second);
        for (int way : {0, 1, 2}) {
            SCOPED_TRACE(way);
            VMRegisterFormEnabled = way == 0;
            Build(c.scripts, {1, 1, 1});
            PrepareAll();
            UseLoop(way == 2);
            const std::string& last = c.scripts.back().first;
            EXPECT_EQ(VMRegister_Runs(Script_Get(Script_Find(last.c_str()))->m_code), way == 0);
            RValue_SetReal(m_self->GetPropertyRef(VariableIdMake("got")), -1);
            const uint64_t before = VMRegisterRuns;
            std::string outcome = Outcome(Real(3), true);
            ErrorSuppression = false;
            PendingErrorFlag = false;
            for (const char* name : {"after", "got"}) {
                ValueText t;
                ValueToString(t, m_self->FindProperty(VariableIdMake(name)));
                outcome += std::string(" ") + t.CStr();
            }
            EXPECT_EQ(outcome, c.expected);
            EXPECT_EQ(VMRegisterRuns > before, way == 0);
            Script_Free();
        }
    }
    VMRegisterFormEnabled = registerForm;
    UseLoop(false);
}

// A builtin's repeated calls of one code (call2x: three through one JSRepeatedCalls) start the
// code's register form at once, loop or none, and end each call where its value is given; every
// other end is the stack loop's. What each case gives is what the stack code and the handlers give:
// the value given and the copies back (an argument assigned to as well), a text the window still
// held at the return let go of (the text's count after the calls), a text returned, a form reading
// past the arguments it is given, an error raised or a value thrown in the callback and caught by
// the builtin's caller, the form switched off by the first call (the later two on the stack code),
// a profiler started by the second call (the call's end is the profiler's), the form switched off by
// the second call (the third, which the run kept open would take, on the stack code) and an error the builtin
// raises between two calls (its caller's, not the callback's). `runs`: the runs taken on the form,
// main's own included.
TEST_F(FastLoopTest, HeldCallsStartTheFormAndGiveWhatTheStackCodeGives) {
    RegisterTryBuiltins();
    RegisterBuiltin("message_of", F_MessageOf, 1, 0);
    RegisterBuiltin("form_off", F_FormOff, 0, 0);
    RegisterBuiltin("join3", F_Join3, 3, 0);
    RegisterBuiltin("call2x_raise", F_Call2ThenRaise, 3, 0);
    RegisterBuiltin("profile_on_counting", F_ProfileOnCounting, 0, 0);
    RegisterBuiltin("profile_counts", F_ProfileCounts, 0, 0);
    const std::string call =
        "push.v argument.argument0\npushi.e 5\nconv.i.v\npush.i 100001\nconv.i.v\n"
        "call.i call2x 3\n";
    // main keeps a text made at run time in global.t, calls call2x and gives its result and the
    // text's count after it (2: the global's and refs' argument)
    const std::string main =
        "push.s \"t\"\nconv.s.v\npush.s \"u\"\nconv.s.v\nadd.v.v\npop.v.v global.t\n" + call +
        "push.s \"/\"\nconv.s.v\npush.v global.t\ncall.i refs 1\ncall.i join3 3\nret.v\n";
    // main's catch at byte 4 gives the message of what it caught
    const std::string tryMain =
        "b start\ncall.i message_of 1\npop.v.v local.m\ncall.i finish_catch 0\npopz.v\n"
        "pushl.v m\nret.v\nstart:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\n"
        "call.i try_hook 2\npopz.v\n" +
        call + "ret.v\n";
    const std::string difference = "push.v argument.argument0\npush.v argument.argument1\nsub.v.v\nret.v\n";
    const auto substitute = [](std::string code, const std::string& from, const std::string& to) {
        code.replace(code.find(from), from.size(), to);
        return code;
    };
    struct Case {
        const char* what;
        std::string main;
        std::string cmp;
        uint16_t declared;
        const char* expected;
        uint64_t runs;
    };
    const Case cases[] = {
        {"a temporary given", main, difference, 2, "string:2|5|3|/|2", 4},
        {"a text left in a local", main, "push.v global.t\npop.v.v local.s\n" + difference, 2,
         "string:2|5|3|/|2", 4},
        {"a text given", main, "push.v global.t\nret.v\n", 2, "string:tu|5|3|/|2", 4},
        {"an argument assigned", main, "push.v argument.argument1\npop.v.v argument.argument0\n" + difference,
         2, "string:0|3|3|/|2", 4},
        {"an argument past those given", main, "push.v argument.argument2\nret.v\n", 2,
         "string:undefined|5|3|/|2", 1},
        {"an error caught by the builtin's caller", tryMain,
         "pushl.v nope\npush.v argument.argument0\nadd.v.v\nret.v\n", 2,
         "string:local variable nope(100000) not set before reading it.", 4},
        {"an error caught in the callback", main,
         "b start\npop.v.v local.e\ncall.i finish_catch 0\npopz.v\npush.s \"c\"\nconv.s.v\nret.v\nstart:\n"
         "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\npushl.v nope\nret.v\n",
         2, "string:c|5|3|/|2", 4},
        {"a value thrown, caught by the builtin's caller", tryMain,
         "push.s \"x\"\nconv.s.v\ncall.i throw 1\nret.v\n", 2, "string:x", 4},
        {"the form switched off by the first call", main, "call.i form_off 0\npopz.v\n" + difference, 2,
         "string:2|5|3|/|2", 2},
        // the run kept open after the second call: the third sees the switch
        {"the form switched off by the second call", "pushi.e 0\npop.v.i global.calls\n" + main,
         "push.v global.calls\npushi.e 1\nadd.i.v\npop.v.v global.calls\npush.v global.calls\npushi.e 2\n"
         "set.i.v eq\nbf on\ncall.i form_off 0\npopz.v\non:\n" +
             difference,
         2, "string:2|5|3|/|2", 3},
        // the third call the profiler's, and the end of the second, in which it started
        {"a profiler started by the second call",
         "pushi.e 0\npop.v.i global.calls\n" + call + "popz.v\ncall.i profile_counts 0\nret.v\n",
         "push.v global.calls\npushi.e 1\nadd.i.v\npop.v.v global.calls\npush.v global.calls\npushi.e 2\n"
         "set.i.v eq\nbf on\ncall.i profile_on_counting 0\npopz.v\non:\n" +
             difference,
         2, "string:2/2", 3},
        // the builtin's own error between two calls: raised in main, not in the callback
        {"an error of the builtin's between two calls", substitute(main, "call2x", "call2x_raise"),
         difference, 2, "error:raised after 2|5|3| [ \"main (line 0)\" ]", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t runs = VMRegisterRuns;
        ExpectOutcome(ScriptsInBothLoops({{"main", c.main}, {"cmp", c.cmp}}, {1, c.declared}), c.expected);
        EXPECT_EQ(VMRegisterRuns - runs, c.runs);
        EXPECT_EQ(VMCurrentContext, nullptr);
    }
}

namespace {
// here(): the position the running context names, where an error raised now would point.
void F_Here(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, VMCurrentContext ? VMCurrentContext->currentPosition : -1);
}
}  // namespace

// What the register loop reads of a record's instruction of the translation (its position, its
// hand-off, its operands as the translation names them) lies beside the records. Where records
// were dropped before the reader (reads of a local left unused) or a loop's jump became a copy of
// its test, each reader still finds its own instruction: a builtin sees its call's position, an
// unset local's error names that local, and the test raised from the copy at the loop's end is
// the test's.
TEST_F(FastLoopTest, ReadersOfARecordsInstructionFindItsOwnWhereRecordsWereDroppedOrCopied) {
    RegisterBuiltin("here", F_Here, 0, 0);
    const std::string unused = "pushi.e 1\npop.v.i local.k\npushl.v k\npopz.v\npushl.v k\npopz.v\n";
    const std::string loop =
        "pushi.e 0\npop.v.i local.i\ntop:\npushl.v i\npushl.v x\nset.v.v lt\nbf done\n"
        "call.i here 0\npop.v.v local.h\nLATER\npop.v.v local.i\nb top\n"
        "done:\npushl.v h\nret.v\n";
    const auto later = [&](const std::string& value) {
        std::string code = loop;
        code.replace(code.find("LATER"), 5, value);
        return code;
    };
    ExpectCasesOnTheRegisterForm(std::vector<RegisterCase>{
        {unused + "call.i here 0\nret.v\n", Real(3), "number:52"},
        {unused + "pushl.v x\npushl.v nope\nadd.v.v\nret.v\n", Real(3),
         "error:local variable nope(100002) not set before reading it.*"},
        {later("push.s \"t\"\nconv.s.v"), Real(3),
         "error:unable to convert string \"t\" to float| [ \"main (line 0)\" ]"},
        {later("pushl.v x\npushl.v x\nadd.v.v"), Real(3), "number:52"},
    });
}
