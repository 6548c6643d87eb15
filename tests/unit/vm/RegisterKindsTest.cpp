// What the slots of a translated entry can hold where each instruction starts: the kinds of a
// local where the code returns it, for the ways a value reaches a local (numbers, arithmetic on
// known and unknown values, branches, loops), and what the register loop makes of them: the same
// results as the stack code, with no reference kept or let go of twice.
#include <string>
#include <vector>

#include "platform/MemoryManager.h"
#include "vm/ProgramFile.h"
#include "vm/Script_Main.h"
#include "vm/VM_Register.h"
#include "vm/VM_RegisterKinds.h"
#include "vm/VM_RegisterRun.h"

namespace {

using vmreg::Op;

constexpr uint8_t kNumber = vmreg::kKindPlain | vmreg::kKindReal;

}  // namespace

class RegisterKindsTest : public BothLoopsTest {
protected:
    vmreg::Translation Translated(const std::string& code) {
        EXPECT_TRUE(LoadMain(code, 1)) << code;
        return vmreg::TranslateScript(Script_Get(Script_Find("main")));
    }
};

// The kinds of the local a program returns, where it returns it.
TEST_F(RegisterKindsTest, ALocalHoldsWhatEveryWayIntoItsReadGives) {
    struct Case {
        const char* what;
        std::string code;
        uint8_t kinds;
    };
    // s starts as 0; the loop runs argument0 times, i counting.
    const std::string loop =
        "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.i\n"
        "loop:\npushl.v i\npush.v argument.argument0\nset.v.v lt\nbf done\n";
    const std::string next =
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\npushl.v s\nret.v\n";
    const Case cases[] = {
        {"numbers only: s = (s + i * 3) mod 1000003, a real on every way",
         loop +
             "pushl.v s\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npush.i 1000003\nmod.i.v\npop.v.v local.s\n" +
             next,
         vmreg::kKindReal},
        {"an add of an argument may join texts: s = s + argument0",
         (loop + "pushl.v s\npush.v argument.argument0\nadd.v.v\npop.v.v local.s\n" + next), vmreg::kKindAny},
        {"a multiply of an argument may repeat a text: s = s * argument0",
         (loop + "pushl.v s\npush.v argument.argument0\nmul.v.v\npop.v.v local.s\n" + next), vmreg::kKindAny},
        {"a subtract of an argument gives a number of some kind: s = s - argument0",
         (loop + "pushl.v s\npush.v argument.argument0\nsub.v.v\npop.v.v local.s\n" + next), kNumber},
        {"a negated argument is a number of some kind",
         (loop + "push.v argument.argument0\nneg.v.v\npop.v.v local.s\n" + next), kNumber},
        {"a member read is anything", (loop + "push.v self.g\npop.v.v local.s\n" + next), vmreg::kKindAny},
        {"an add of the loop's own reals stays a real: s = s + i",
         (loop + "pushl.v s\npushl.v i\nadd.v.v\npop.v.v local.s\n" + next), vmreg::kKindReal},
        {"stored on one branch only: unset on the other",
         "push.v argument.argument0\npushi.e 1\nset.i.v gt\nbf skip\npushi.e 5\npop.v.i local.s\n"
         "skip:\npushl.v s\nret.v\n",
         vmreg::kKindUnset | vmreg::kKindReal},
        {"stored on both branches: a real",
         "push.v argument.argument0\npushi.e 1\nset.i.v gt\nbf other\npushi.e 5\npop.v.i local.s\nb join\n"
         "other:\npush.d 2.5\npop.v.d local.s\njoin:\npushl.v s\nret.v\n",
         vmreg::kKindReal},
        {"read in the loop before its store there: unset on the first way in",
         "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npush.v argument.argument0\nset.v.v lt\nbf done\n"
         "pushl.v s\npushi.e 1\nadd.i.v\npop.v.v local.s\n" +
             next,
         vmreg::kKindUnset | vmreg::kKindReal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vmreg::Translation t = Translated(c.code);
        ASSERT_TRUE(t.ok) << t.reason << " at " << t.failPos;
        const vmreg::SlotKinds kinds = vmreg::AnalyseSlotKinds(t);
        size_t ret = 0;
        while (ret < t.code.size() && t.code[ret].op != Op::Return) ++ret;
        ASSERT_LT(ret, t.code.size());
        ASSERT_EQ(t.code[ret].a.kind, vmreg::OperandKind::Slot);
        EXPECT_EQ(int(kinds.At(ret, t.code[ret].a.index)), int(c.kinds));
        EXPECT_EQ(kinds.HoldsReal(t, ret, t.code[ret].a, uint8_t(vm::DataType::Variable)),
                  c.kinds == vmreg::kKindReal);
    }
}

namespace {

std::string Describe(const RValue& r) {
    char text[64];
    switch (RValue_Kind(&r)) {
        case VALUE_REAL:
            std::snprintf(text, sizeof text, "number:%.17g", r.val);
            return text;
        case VALUE_STRING:
            return std::string("text:") + (r.pRefString ? r.pRefString->Text() : "");
        default:
            return "kind " + std::to_string(RValue_Kind(&r));
    }
}

}  // namespace

// Texts made by an add or a multiply of values the code cannot know, stored where numbers are
// stored too, and locals read before their first store: the register form gives what the stack
// code gives, lets go of every text it made exactly once (the heap holds as much after a run as
// before it), and raises where the stack code raises.
TEST_F(RegisterKindsTest, TextsAndUnsetLocalsAmongNumbersGiveWhatTheStackCodeGives) {
    struct Case {
        const char* what;
        std::string code;
        const char* expected;
    };
    // i counts 0, 1, 2; argument0 is the text "12".
    const std::string head = "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 3\nset.i.v lt\nbf done\n";
    const std::string tail = "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\ndone:\n";
    const Case cases[] = {
        {"a joined text overwritten by a real: s = argument0 + argument0, then s = i * 2",
         "pushi.e 0\npop.v.i local.s\n" + head +
             "push.v argument.argument0\npush.v argument.argument0\nadd.v.v\npop.v.v local.s\n"
             "pushl.v i\npushi.e 2\nmul.i.v\npop.v.v local.s\n" +
             tail + "pushl.v s\nret.v\n",
         "number:4"},
        {"a joined text copied to another local, then overwritten: t = s, s = 5",
         "pushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i local.t\n" + head +
             "push.v argument.argument0\npush.v argument.argument0\nadd.v.v\npop.v.v local.s\n"
             "pushl.v s\npop.v.v local.t\npushi.e 5\npop.v.i local.s\n" +
             tail + "pushl.v t\nret.v\n",
         "text:1212"},
        {"a repeated text subtracted from: s = argument0 * 2 - 1",
         "pushi.e 0\npop.v.i local.s\n" + head +
             "pushi.e 2\nconv.i.v\npush.v argument.argument0\nmul.v.v\npop.v.v local.s\n"
             "pushl.v s\npushi.e 1\nsub.i.v\npop.v.v local.s\n" +
             tail + "pushl.v s\nret.v\n",
         "number:1211"},
        {"a local read in the loop before its first store raises there",
         head +
             "pushl.v s\npushi.e 1\nadd.i.v\npop.v.v local.r\npushl.v i\npushi.e 2\nmul.i.v\npop.v.v "
             "local.s\n" +
             tail + "pushi.e 7\nconv.i.v\nret.v\n",
         "error:local variable s*"},
        {"a local read before its first store, still below a multiply of two texts that raises: the "
         "local's error first",
         head +
             "pushl.v s\npush.v argument.argument0\npush.v argument.argument0\nmul.v.v\nadd.v.v\n"
             "pop.v.v local.r\npushl.v i\npushi.e 2\nmul.i.v\npop.v.v local.s\n" +
             tail + "pushi.e 7\nconv.i.v\nret.v\n",
         "error:local variable s*"},
    };
    RValue text = Text("12");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadMain(c.code, 1)) << c.code;
        const uint64_t runs = VMRegisterRuns;
        const std::string outcome = Agreed([&] { return MainOutcome(text, Describe); }, c.code);
        EXPECT_GT(VMRegisterRuns, runs) << "taken by the register form";
        const std::string expected = c.expected;
        if (expected.back() == '*')
            EXPECT_EQ(outcome.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, expected);
        // Every text a run makes is let go of once. (A raised error leaves its own records.)
        if (outcome.rfind("error:", 0) == 0) {
            Script_Free();
            continue;
        }
        const bool registerForm = VMRegisterFormEnabled;
        VMRegisterFormEnabled = true;
        MainOutcome(text, Describe);
        uint32_t usedBefore = 0, usedAfter = 0;
        Debug_GetHeapUsage(&usedBefore, nullptr);
        MainOutcome(text, Describe);
        Debug_GetHeapUsage(&usedAfter, nullptr);
        EXPECT_EQ(usedAfter, usedBefore);
        VMRegisterFormEnabled = registerForm;
        EXPECT_EQ(text.pRefString->RefCount(), 1);
        Script_Free();
    }
    RValue_Free(&text);
}
