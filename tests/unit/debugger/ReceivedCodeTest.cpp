// Code a debugger sends, run in-process: assembled with gamepack, its names and strings left for
// the fix-ups as the tool leaves them, then checked, resolved and run as a watch or as a
// breakpoint condition.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "debug/server/DebugServer.h"
#include "debug/server/ReceivedCode.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Runtime.h"
#include "runtime/RuntimeServices.h"
#include "support/ArgumentFrame.h"
#include "support/DebuggerInProcess.h"
#include "support/ReceivedCodeBytes.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_Slots.h"
#include "vm/VM_State.h"
#include "vm/VM_Variables.h"

using dbgtest::Encode;
using dbgtest::Received;

namespace {

void TestLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = argc > 0 ? ArgAsString(args, 0) : "";
    RValue_SetReal(&result, double(std::strlen(text)));
}

void Raise(RValue&, CInstance*, CInstance*, int, RValue*) { RaiseRuntimeError("raised on purpose"); }

int s_marks = 0;
void Mark(RValue&, CInstance*, CInstance*, int, RValue*) { ++s_marks; }

std::string Describe(const RValue& v) {
    switch (RValue_Kind(&v)) {
        case VALUE_REAL: return "number:" + std::to_string(v.val);
        case VALUE_STRING: return std::string("string:") + (v.pRefString && v.pRefString->m_pText ? v.pRefString->m_pText : "");
        case VALUE_UNSET: return "unset";
        default: return "kind:" + std::to_string(RValue_Kind(&v));
    }
}

class ReceivedCodeTest : public testing::Test {
protected:
    void SetUp() override {
        VM_ResetState();
        RuntimeServices_SetDefaults();
        Code_InstallRuntimeServices();
        VMLocalsSlotCount = 8;
        RegisterBuiltin("test_length", TestLength, 1, 0);
        RegisterBuiltin("test_raise", Raise, 0, 0);
        RegisterBuiltin("test_mark", Mark, 0, 0);
        RegisterBuiltin("test_throw", JS_Builtin_Throw, 1, 0);
        FindOrAddVariableSlot(nullptr, "hp");
    }
    void TearDown() override { VM_ResetState(); }

    static std::string Watch(const std::string& source) { return Evaluate(Received(source)); }
    static std::string Evaluate(const ReceivedCode& code, ReceivedCodeUse use = ReceivedCodeUse::kWatch) {
        RValue result;
        Debug_EvaluateWatch(code, use, &result);
        std::string text = Describe(result);
        RValue_Free(&result);
        return text;
    }
};

const char kUnable[] = "string:Unable to evaluate";

}  // namespace

TEST_F(ReceivedCodeTest, OnePlusTwoIsTheNumberThree) {
    EXPECT_EQ(Watch("push.d 1\npush.d 2\nadd.d.d\nconv.d.v\nret.v\n"), "number:3.000000");
}

TEST_F(ReceivedCodeTest, AStringDividedByANumberIsUnableToEvaluate) {
    EXPECT_EQ(Watch("push.s \"text\"\nconv.s.v\npush.d 2\nconv.d.v\ndiv.v.v\nret.v\n"), kUnable);
}

TEST_F(ReceivedCodeTest, VariableFunctionAndStringFixUpsResolveNames) {
    // self.hp = 7 on the private instance (the pop whose value lies above its reference), then
    // self.hp + test_length("abcd").
    const char* source =
        "push.d 7\nconv.d.v\npop.i.v self.hp\npush.v self.hp\npush.s \"abcd\"\nconv.s.v\n"
        "call.i test_length 1\nadd.v.v\nret.v\n";
    EXPECT_EQ(Watch(source), "number:11.000000");
    // A condition names the call instruction itself, four bytes earlier.
    const ReceivedCode condition = Received(source, ReceivedCodeUse::kCondition);
    EXPECT_EQ(Evaluate(condition, ReceivedCodeUse::kCondition), "number:11.000000");
    const dbgtest::Bytes wire = Encode(condition);
    PendingErrorFlag = false;
    EXPECT_EQ(Debug_EvaluateReceivedCode(wire.data(), int32_t(wire.size())), 11.0);
    EXPECT_FALSE(PendingErrorFlag);
}

TEST_F(ReceivedCodeTest, CodeThatFailsTheChecksIsNeverRun) {
    // Each case would, if run, call test_mark and set self.marker before anything could go wrong.
    FindOrAddVariableSlot(nullptr, "marker");
    const std::string setHp = "call.i test_mark 0\npopz.v\npush.d 1\nconv.d.v\npop.v.v self.marker\n";
    s_marks = 0;
    struct Case {
        const char* what;
        std::string source;
        void (*spoil)(ReceivedCode&);
    };
    const Case cases[] = {
        {"variable offset past the end", setHp + "push.s \"x\"\nconv.s.v\nret.v\n",
         [](ReceivedCode& c) { c.variables[0].uses[0].offset = uint32_t(c.bytecode.size()); }},
        {"variable offset not on its instruction", setHp + "ret.v\n",
         [](ReceivedCode& c) { c.variables[0].uses[0].offset = 0; }},
        {"unknown variable", setHp + "ret.v\n", [](ReceivedCode& c) { c.variables[0].name = "nowhere"; }},
        {"function offset past the end", setHp + "call.i test_length 0\nret.v\n",
         [](ReceivedCode& c) { c.functions.back().offsets[0] = 0xFFFFFFFCu; }},
        {"function offset not at a call", setHp + "call.i test_length 0\nret.v\n",
         [](ReceivedCode& c) { c.functions.back().offsets[0] = 16; }},
        {"unknown function", setHp + "call.i test_length 0\nret.v\n",
         [](ReceivedCode& c) { c.functions.back().name = "no_such_function"; }},
        {"string offset at the start", setHp + "push.s \"x\"\nconv.s.v\nret.v\n",
         [](ReceivedCode& c) { c.stringRefs[0] = 0; }},
        {"string offset past the end", setHp + "push.s \"x\"\nconv.s.v\nret.v\n",
         [](ReceivedCode& c) { c.stringRefs[0] = uint32_t(c.bytecode.size()) + 4; }},
        {"string offset not at a string push", setHp + "push.s \"x\"\nconv.s.v\nret.v\n",
         [](ReceivedCode& c) { c.stringRefs[0] = 8; }},
        {"string index outside the table", setHp + "push.s \"x\"\nconv.s.v\nret.v\n",
         [](ReceivedCode& c) { c.strings.clear(); }},
        {"branch outside the code", setHp + ".word 0xB6000040\nret.v\n", nullptr},
        {"branch into an operand", setHp + ".word 0xB6000000\n", [](ReceivedCode& c) {
             // The branch at the end jumps back into the call's operand (word 1).
             const uint32_t word = 0xB6000000u | (uint32_t(-int32_t(c.bytecode.size() / 4 - 2)) & 0x7FFFFF);
             std::memcpy(&c.bytecode[c.bytecode.size() - 4], &word, 4);
         }},
        {"debugger break word", setHp + ".word 0xFFFF0000\nret.v\n", nullptr},
        {"operand past the end", setHp + ".word 0xC0000000\n", nullptr},
        {"length not whole words", setHp + "ret.v\n", [](ReceivedCode& c) { c.bytecode.push_back(0); }},
        // The machine reads a slot as the instruction names it: doubles taken as values would be
        // read as a kind word and a pointer.
        {"slots of another kind", setHp + "push.d 1\npush.d 2\ndiv.v.v\nret.v\n", nullptr},
        // The run's result is the top 16 bytes as the way out leaves them: a double or int32s
        // there would be read as a kind word and a pointer.
        {"a double left on top at the end", setHp + "push.d 1\n", nullptr},
        {"an exit over int32s", setHp + "pushi.e 1\npushi.e 2\npushi.e 3\npushi.e 4\nexit.i\n", nullptr},
        {"paths meeting with other slots",
         setHp + "push.d 1\nconv.d.v\npush.d 0\nconv.d.v\nset.v.v vgt\nbt there\npush.d 5\nthere:\nconv.d.v\nret.v\n",
         nullptr},
    };
    for (const Case& c : cases) {
        ReceivedCode code = Received(c.source);
        if (c.spoil) c.spoil(code);
        EXPECT_EQ(Evaluate(code), kUnable) << c.what;
    }
    EXPECT_EQ(s_marks, 0) << "none of them ran";
    EXPECT_EQ(Watch(setHp + "push.v self.marker\nret.v\n"), "number:1.000000");
    EXPECT_EQ(s_marks, 1);
}

TEST_F(ReceivedCodeTest, ARunAnErrorStopsGivesNoResult) {
    // Two doubles whose bytes read as a text at 0x414141414141 lie on top when a break of no
    // known sub-operation stops the run: errors are suppressed, so the run ends there, inside
    // the code, and the top of its stack is no result. Below them, a text of the run's own that
    // the stop must let go of (the leak check of the sanitizer build sees it).
    const std::string fake =
        ".word 0xC0000000\n.word 0x00000000\n.word 0x00000001\n"
        ".word 0xC0000000\n.word 0x41414141\n.word 0x00004141\n"
        ".word 0xFF554141\npush.d 1\nconv.d.v\nret.v\n";
    for (const std::string& below : {std::string(), std::string("push.s \"held\"\nconv.s.v\n")}) {
        EXPECT_EQ(Watch(below + fake), kUnable) << below;
        EXPECT_EQ(VMStackPool_UsedCount(), 0u);
    }
}

TEST_F(ReceivedCodeTest, ConditionsStopAboveOneHalfAndWhenTheyRaise) {
    struct Case {
        const char* source;
        bool stops;
    };
    const Case cases[] = {
        {"push.d 0.5\nconv.d.v\nret.v\n", false},
        {"push.d 0.6\nconv.d.v\nret.v\n", true},
        {"call.i test_raise 0\nret.v\n", true},
        {".word 0xFFFF0000\n", true},  // refused code stops too
    };
    for (const Case& c : cases) {
        const dbgtest::Bytes wire = Encode(Received(c.source, ReceivedCodeUse::kCondition));
        PendingErrorFlag = true;
        EXPECT_EQ(Debug_ConditionStops(wire.data(), int32_t(wire.size())), c.stops) << c.source;
        EXPECT_TRUE(PendingErrorFlag) << "the caller's flag is kept";
    }
    const dbgtest::Bytes truncated = {1, 0, 0};
    EXPECT_TRUE(Debug_ConditionStops(truncated.data(), int32_t(truncated.size())));
}

namespace {

// Everything of the machine a watch must leave as it was.
struct MachineState {
    VMContext* context = VMCurrentContext;
    int32_t argCount = VM_RunArgCount();
    RValue* args = VM_RunArgs();
    bool suppression = ErrorSuppression;
    bool pending = PendingErrorFlag;
    bool showErrors = g_ShowErrors;
    int32_t stepKind = VMDebugStep.kind;
    bool unwinding = g_VMUnwindState.pending;
    bool exceptionPending = JS_ExceptionPending;
    int64_t owner = CurrentArrayOwner;
    uint32_t stackBlocksUsed = VMStackPool_UsedCount();
    void (*tick)() = g_VMDebuggerHooks.tick;
    bool operator==(const MachineState&) const = default;
};

void NoTick() {}

}  // namespace

TEST_F(ReceivedCodeTest, AWatchLeavesTheMachineAsItFoundItOnEitherThread) {
    // A script paused in a builtin: its context is current, self has hp 5.
    auto* self = new CInstance(0, 0, 100001, 0, false);
    RValue five;
    five.val = 5;
    five.flags = 0;
    five.kind = VALUE_REAL;
    SetVariableValue(self, FindOrAddVariableSlot(nullptr, "hp"), kArrayNoIndex, &five);
    VMContext context;
    std::memset(&context, 0, sizeof context);
    context.self = self;
    context.other = self;
    ArgumentFrame frame{RValue{}, RValue{}};
    context.frame = frame.Frame();
    VMCurrentContext = &context;
    PendingErrorFlag = true;
    VMDebugStep.kind = 1;
    g_VMDebuggerHooks.tick = NoTick;
    CurrentArrayOwner = 42;

    const MachineState before;
    EXPECT_EQ(Watch("push.v self.hp\nret.v\n"), "number:5.000000");
    EXPECT_TRUE(MachineState{} == before);
    EXPECT_EQ(Watch("call.i test_raise 0\nret.v\n"), kUnable);
    EXPECT_TRUE(MachineState{} == before);
    EXPECT_EQ(Watch("push.d 3\nconv.d.v\ncall.i test_throw 1\nret.v\n"), kUnable);
    EXPECT_TRUE(MachineState{} == before);
    std::string onThread;
    std::thread keepAlive([&] { onThread = Watch("push.v self.hp\npush.s \"ab\"\nconv.s.v\ndiv.v.v\nret.v\n"); });
    keepAlive.join();
    EXPECT_EQ(onThread, kUnable);
    EXPECT_TRUE(MachineState{} == before);

    VMCurrentContext = nullptr;
    PendingErrorFlag = false;
    VMDebugStep.kind = -1;
}

TEST_F(ReceivedCodeTest, WatchRequestsAnswerEachWatchInOrder) {
    const dbgtest::Bytes p = dbgtest::Watches({{77, Received("push.d 1\npush.d 2\nadd.d.d\nconv.d.v\nret.v\n")},
                                               {78, Received(".word 0xFFFF0000\n")}});
    const std::vector<uint8_t> r = dbgtest::AskInProcess(10, p);
    ASSERT_GE(r.size(), 12u + 4 + 16);
    EXPECT_EQ(dbgtest::GetU32(r, 8), 10u);
    EXPECT_EQ(dbgtest::GetU32(r, 12), 2u);
    EXPECT_EQ(dbgtest::GetU32(r, 16), 77u);
    EXPECT_EQ(dbgtest::GetU32(r, 20), 0u);
    double d;
    std::memcpy(&d, r.data() + 24, 8);
    EXPECT_EQ(d, 3.0);
    EXPECT_EQ(dbgtest::GetU32(r, 32), 78u);
    EXPECT_EQ(dbgtest::GetU32(r, 36), 1u);
    EXPECT_EQ(dbgtest::GetU32(r, 40), 19u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 44)), "Unable to evaluate");
    EXPECT_EQ(r.size(), 44u + 19);
}
