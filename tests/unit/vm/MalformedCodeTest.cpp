// Malformed bytecode from a damaged data file: an instruction that consumes stack values its
// frame does not hold raises "Value stack underflow" before it reads or writes the frame's own
// record, in the fast loop (inline cases and handlers) and in the debug loop (handlers only),
// at the top level and inside a called script, whose caller's values lie just below its frame.
// The run ends with the error; the process goes on and the machine's state is put back.
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Variables.h"

namespace {

bool AlwaysTrue() { return true; }
bool AlwaysFalse() { return false; }

class MalformedCodeTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        VMLocalsSlotCount = 8;
        BadReferencesIgnored = false;
        VMLoopEnabled = true;
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        MakeScriptGlobals();
        m_self = new CInstance(0, 0, 100005, 3, false);
        InstanceRegistry_Add(m_self);
        m_savedDebugger = g_VMDebuggerHooks;
    }
    void TearDown() override {
        VM_SetDebuggerHooks(m_savedDebugger);
        Script_Free();
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        FreeScriptGlobals();
        ProgramTest::TearDown();
    }

    // Script 0 "main" runs `main`; script 1 "inner" runs `inner`. Returns the error raised
    // ("exit" when the process would have ended, "" for none).
    std::string RunError(const std::string& main, const std::string& inner, bool debug) {
        VM_SetDebuggerHooks(VMDebuggerHooks{});
        if (debug) {
            g_VMDebuggerHooks.exists = AlwaysTrue;
            g_VMDebuggerHooks.gameRunning = AlwaysFalse;
            VM_DebuggerHooksChanged();
        }
        ProgramSpec program;
        program.asmBlocks["main"] = main;
        program.asmBlocks["inner"] = inner;
        program.entries = {{"main", "main", 0, 4, 0, 0}, {"inner", "inner", 0, 4, 0, 0}};
        program.scripts = {{"main", 0}, {"inner", 1}};
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        EXPECT_TRUE(Script_PrepareTables());
        std::string message;
        try {
            message = RaisedMessage([&] {
                RValue result = Value(VALUE_UNDEFINED);
                ScriptArguments block{0, nullptr};
                Script_Perform(Script_Find("main"), m_self, m_self, 0, &result, &block);
                RValue_Free(&result);
            });
        } catch (const ExitCalled&) {
            message = "exit";
        }
        EXPECT_EQ(VMCurrentContext, nullptr);
        EXPECT_EQ(VMStackPool_UsedCount(), 0u);
        Script_Free();
        return message;
    }

    CInstance* m_self = nullptr;
    VMDebuggerHooks m_savedDebugger{};
};

const char* kUnderflow = "Value stack underflow";

// Each sequence runs as the whole of main, and again as the whole of inner called from a main
// that has two values of its own on the stack (what a callee must never reach).
const char* const kShort[] = {
    "set.v.v lt",
    "pushi.e 1\nconv.i.v\nset.v.v eq",
    "push.i 1\nset.i.v lt",
    "pushi.e 1\nconv.i.v\nadd.v.v",
    "push.i 2\nadd.i.v",
    "pushi.e 1\nconv.i.v\nsub.v.v",
    "pushi.e 1\nconv.i.v\nmul.v.v",
    "pushi.e 1\nconv.i.v\nmod.v.v",
    "pushi.e 1\nconv.i.v\ndiv.v.v",
    "pushi.e 1\nconv.i.v\nrem.v.v",
    "pushi.e 1\nconv.i.v\nand.v.v",
    "pushi.e 1\nconv.i.v\nshl.v.v",
    "pushi.e 1\nconv.i.v\nadd.v.v 1",  // the script-value form
    "neg.v.v",
    "not.b.b",
    "conv.v.i",
    "conv.i.v",
    "bt done\ndone:",
    "bf done\ndone:",
    "popz.v",
    "popz.i",
    "pop.v.v self.x",
    "pop.v.v local.a",
    "pushi.e 0\npop.v.v self.arr[]",  // the index is there, the value is not
    "pushi.e 0\npop.v.v local.a[]",
    "push.v stacktop.x",
    "push.v self.arr[]",  // the index is missing
    "call.i inner 2",
    "callv.v 0",
    "pushenv done struct\ndone:\npopenv done",
    "pushenv done\ndone:\npopenv done",
    "done:\npopenv done",
    "break.e chkindex",
    "break.e pushaf",
    "pushi.e 0\nbreak.e popaf",
    "break.e pushac",
    "break.e setowner",
    "break.e -10",
};

}  // namespace

TEST_F(MalformedCodeTest, ShortStacksRaiseUnderflowInBothLoops) {
    for (bool debug : {false, true}) {
        for (const char* code : kShort) {
            SCOPED_TRACE(std::string(debug ? "debug loop: " : "fast loop: ") + code);
            EXPECT_NE(RunError(code, "exit.i", debug).find(kUnderflow), std::string::npos);
        }
    }
}

TEST_F(MalformedCodeTest, CalleeNeverConsumesItsCallersValues) {
    const std::string caller =
        "pushi.e 7\nconv.i.v\npushi.e 8\nconv.i.v\ncall.i inner 0\npopz.v\npopz.v\npopz.v";
    for (bool debug : {false, true}) {
        for (const char* code : kShort) {
            if (std::string(code).find("call.i inner") != std::string::npos) continue;  // itself again
            SCOPED_TRACE(std::string(debug ? "debug loop: " : "fast loop: ") + code);
            EXPECT_NE(RunError(caller, code, debug).find(kUnderflow), std::string::npos);
        }
        // A return with nothing to return.
        EXPECT_NE(RunError(caller, "ret.v", debug).find(kUnderflow), std::string::npos);
        // Copies and exchanges keep their own texts, measured against the callee's frame too.
        EXPECT_NE(RunError(caller, "dup.v 0", debug).find("DoDup :: Execution Error - not enough values"),
                  std::string::npos);
        EXPECT_NE(
            RunError(caller, "dup.i swap 1 1", debug).find("DoDup :: Execution Error - not enough values"),
            std::string::npos);
        EXPECT_NE(RunError(caller, "pushi.e 1\npop.e.v 4 0", debug).find("Instruction malformed"),
                  std::string::npos);
    }
}

TEST_F(MalformedCodeTest, WellFormedNeighboursStillRun) {
    // The same instructions with their operands there: no error, so the checks take nothing away.
    const char* const whole[] = {
        "pushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\nadd.v.v\npop.v.v self.x",
        "pushi.e 1\nconv.i.v\npush.i 2\nadd.i.v\npopz.v",
        "pushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\nset.v.v lt\nbf done\ndone:",
        "pushi.e 3\nconv.i.v\npop.v.v local.a\npushl.v a\npopz.v",
    };
    for (bool debug : {false, true})
        for (const char* code : whole) {
            SCOPED_TRACE(std::string(debug ? "debug loop: " : "fast loop: ") + code);
            EXPECT_EQ(RunError(code, "exit.i", debug), "");
        }
}
