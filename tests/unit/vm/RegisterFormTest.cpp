// The register form's translation. Each program of the tables runs on the interpreter and, as
// translated, on a small evaluator of the form's numeric instructions: both must give the same
// answer for every input, which shows the slots, the values read before a store, the layouts
// at jumps and joins and the stores retargeted into locals hold what the stack code holds.
// Code the form does not take yet keeps its stack form with the first reason.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vm/Code_Function.h"
#include "vm/ProgramFile.h"
#include "vm/Script_Main.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_Register.h"

namespace {

using vmreg::Op;
using vmreg::OperandKind;

// The form run over numbers: every value a double (the tables' programs hold only numbers and
// truths), the argument `x`. An instruction the evaluator does not know fails the run.
std::string Evaluate(const vmreg::Translation& t, double x) {
    std::vector<double> slots(size_t(t.SlotCount()), 0.0);
    auto read = [&](const vmreg::Operand& o) -> double {
        switch (o.kind) {
            case OperandKind::Slot:
                return slots.at(size_t(o.index));
            case OperandKind::Argument:
                return o.index == 0 ? x : 0.0;
            case OperandKind::Constant: {
                const vmreg::Constant& c = t.constants.at(size_t(o.index));
                if (c.type == uint8_t(vm::DataType::Double)) {
                    double d;
                    std::memcpy(&d, &c.bits, 8);
                    return d;
                }
                return double(c.bits);
            }
            default:
                throw std::runtime_error("no operand");
        }
    };
    auto compare = [](uint32_t word, double l, double r) {
        switch ((word >> 8) & 0xF) {
            case 1:
                return l < r;
            case 2:
                return l <= r;
            case 3:
                return l == r;
            case 4:
                return l != r;
            case 5:
                return l >= r;
            default:
                return l > r;
        }
    };
    size_t pc = 0;
    for (int steps = 0; steps < 1000000; ++steps) {
        const vmreg::Insn& in = t.code.at(pc++);
        switch (in.op) {
            case Op::Move:
                slots.at(size_t(in.dst.index)) = read(in.a);
                break;
            case Op::Arith: {
                const double l = read(in.b), r = read(in.a);
                double v = 0;
                switch (vm::Opcode(vm::WordOpcode(in.word))) {
                    case vm::Opcode::Add:
                        v = l + r;
                        break;
                    case vm::Opcode::Sub:
                        v = l - r;
                        break;
                    case vm::Opcode::Mul:
                        v = l * r;
                        break;
                    case vm::Opcode::Div:
                        v = l / r;
                        break;
                    case vm::Opcode::Mod:
                        v = std::fmod(l, r);
                        break;
                    default:
                        return "arith " + std::to_string(vm::WordOpcode(in.word));
                }
                slots.at(size_t(in.dst.index)) = v;
                break;
            }
            case Op::Unary:
                slots.at(size_t(in.dst.index)) = -read(in.a);
                break;
            case Op::Compare:
                slots.at(size_t(in.dst.index)) = compare(in.word, read(in.b), read(in.a));
                break;
            case Op::CompareJump:
                if (compare(in.word, read(in.b), read(in.a)) == in.jumpWhen) pc = size_t(in.target);
                break;
            case Op::JumpIf:
                if ((read(in.a) > 0.5) == in.jumpWhen) pc = size_t(in.target);
                break;
            case Op::Jump:
                pc = size_t(in.target);
                break;
            case Op::Discard:
            case Op::Switch:  // the chain after it answers as well
                break;
            case Op::Return: {
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", read(in.a));
                return text;
            }
            default:
                return "op " + std::to_string(int(in.op));
        }
    }
    return "no end";
}

std::string RealText(const RValue& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", r.val);
    return RValue_Kind(&r) == VALUE_REAL ? text : std::string("kind ") + std::to_string(RValue_Kind(&r));
}

}  // namespace

class RegisterFormTest : public BothLoopsTest {
protected:
    vmreg::Translation Translated(const std::string& code) {
        EXPECT_TRUE(LoadMain(code, 1)) << code;
        return vmreg::TranslateScript(Script_Get(Script_Find("main")));
    }
};

// The same answers as the interpreter, input by input.
TEST_F(RegisterFormTest, TranslatedCodeComputesWhatTheStackCodeComputes) {
    struct Case {
        const char* what;
        const char* code;
    };
    const Case cases[] = {
        {"a counting loop: compare and jump, stores into locals, a remainder test",
         "push.v argument.argument0\npop.v.v local.n\npushi.e 0\npop.v.i local.s\npushi.e 0\npop.v.i "
         "local.i\n"
         "loop:\npushl.v i\npushl.v n\nset.v.v lt\nbf done\n"
         "pushl.v s\npushl.v i\npushi.e 3\nmul.i.v\nadd.v.v\npush.i 1000003\nmod.i.v\npop.v.v local.s\n"
         "pushl.v i\npushi.e 7\nmod.i.v\npushi.e 0\nset.i.v eq\nbf next\n"
         "pushl.v s\npushi.e 1\nadd.i.v\npop.v.v local.s\n"
         "next:\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
         "done:\npushl.v s\nret.v\n"},
        {"a swap: a local read before a store into it keeps the value it had",
         "pushi.e 1\npop.v.i local.a\npushi.e 2\npop.v.i local.b\npushi.e 0\npop.v.i local.c\npushi.e "
         "0\npop.v.i local.i\n"
         "loop:\npushl.v i\npush.v argument.argument0\nset.v.v lt\nbf done\n"
         "pushl.v a\npushl.v b\npop.v.v local.a\npushl.v a\npushl.v b\nadd.v.v\npop.v.v local.b\npop.v.v "
         "local.c\n"
         "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
         "done:\npushl.v a\npushi.e 10\nmul.i.v\npushl.v b\nadd.v.v\npushl.v c\npush.d "
         "0.5\nmul.d.v\nadd.v.v\nret.v\n"},
        {"values left on the stack across a jump and a join",
         "push.v argument.argument0\npush.v argument.argument0\npush.v argument.argument0\npushi.e "
         "2\nmod.i.v\npushi.e 0\nset.i.v eq\n"
         "bf odd\npushi.e 10\nb join\nodd:\npushi.e 1\njoin:\nadd.i.v\nadd.v.v\nret.v\n"},
        {"the compiler's &&: a bool jumped onto the test that an int32 constant falls into",
         "push.v argument.argument0\npushi.e 2\nset.i.v gt\nbf no_and\npush.v argument.argument0\npushi.e "
         "10\n"
         "set.i.v lt\nb test\nno_and:\npush.e 0\ntest:\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\n"
         "conv.i.v\nret.v\n"},
        {"a copy of the top, a negation and a conversion",
         "push.v argument.argument0\ndup.v 0\nmul.v.v\nneg.v.v\npush.v "
         "argument.argument0\nconv.v.d\nsub.d.v\nret.v\n"},
        {"the truth of a stored compare, tested twice",
         "push.v argument.argument0\npushi.e 3\nset.i.v gt\npop.v.b local.big\npushl.v big\nconv.v.b\nbt "
         "yes\n"
         "pushi.e 7\nconv.i.v\nret.v\nyes:\npushl.v big\nconv.v.b\nbf no\npush.d "
         "2.5\nconv.d.v\nret.v\nno:\npushi.e 9\nconv.i.v\nret.v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vmreg::Translation t = Translated(c.code);
        ASSERT_TRUE(t.ok) << t.reason << " at " << t.failPos;
        for (double x : {0.0, 1.0, 2.0, 5.0, 17.0}) {
            const std::string expected = MainOutcome(Real(x), RealText);
            EXPECT_EQ(Evaluate(t, x), expected) << "argument " << x;
        }
    }
}

// Locals are slots and the commonest shapes cost one instruction: x = x + 1 is an add writing
// the local it reads, and a compare read only by a jump is the jump's own test.
TEST_F(RegisterFormTest, LocalsAreSlotsAndStoresLandInThem) {
    const vmreg::Translation t = Translated(
        "pushi.e 0\npop.v.i local.i\nloop:\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\n"
        "pushl.v i\npush.v argument.argument0\nset.v.v lt\nbt loop\npushl.v i\nret.v\n");
    ASSERT_TRUE(t.ok) << t.reason;
    ASSERT_EQ(t.localIds.size(), 1u);
    const vmreg::Operand i{OperandKind::Slot, 0};
    std::vector<Op> ops;
    for (const vmreg::Insn& in : t.code) ops.push_back(in.op);
    EXPECT_EQ(ops, (std::vector<Op>{Op::Move, Op::Arith, Op::CompareJump, Op::Return, Op::End}));
    EXPECT_EQ(t.code[1].dst, i);
    EXPECT_EQ(t.code[1].b, i);
    EXPECT_EQ(t.code[1].a.kind, OperandKind::Constant);
    EXPECT_EQ(t.code[2].target, 1);  // the loop's head is the add
    EXPECT_EQ(t.code[2].a, (vmreg::Operand{OperandKind::Argument, 0}));
    EXPECT_EQ(t.tempSlots, 0);
}

// A call's arguments lie in consecutive temporaries, its result in the first of them.
TEST_F(RegisterFormTest, CallArgumentsAreConsecutiveSlots) {
    const vmreg::Translation t =
        Translated("pushl.v b\npushl.v a\ncall.i main 2\npushi.e 1\nadd.i.v\nret.v\n");
    ASSERT_TRUE(t.ok) << t.reason;
    const auto call =
        std::find_if(t.code.begin(), t.code.end(), [](const vmreg::Insn& in) { return in.op == Op::Call; });
    ASSERT_NE(call, t.code.end());
    EXPECT_EQ(call->count, 2);
    EXPECT_EQ(call->a.index, 2);  // after the two locals
    EXPECT_EQ(call->dst, call->a);
    EXPECT_EQ(t.tempSlots, 2);
}

// A variable access the form leaves to the access routines names its operands where they lie: the
// index and the value of an element write, the local whose array it is, a member read's result in
// the temporary of its depth.
TEST_F(RegisterFormTest, AccessesNameTheirOperands) {
    const vmreg::Translation t = Translated(
        "pushi.e 5\nconv.i.v\npushi.e 1\npop.v.v local.a[]\npushl.v a\npushi.e 1\npush.v local.a[]\n"
        "push.v self.g\nadd.v.v\nadd.v.v\nret.v\n");
    ASSERT_TRUE(t.ok) << t.reason;
    std::vector<const vmreg::Insn*> accesses;
    for (const vmreg::Insn& in : t.code)
        if (in.op == Op::Access) accesses.push_back(&in);
    ASSERT_EQ(accesses.size(), 3u);
    const vmreg::Operand a{OperandKind::Slot, 0};
    // a[1] = 5: the index on top, the value (5 put in the first temporary) below it.
    EXPECT_EQ(accesses[0]->a.kind, OperandKind::Constant);
    EXPECT_EQ(accesses[0]->b, (vmreg::Operand{OperandKind::Slot, 1}));
    EXPECT_EQ(accesses[0]->local, 0);
    EXPECT_EQ(accesses[0]->dst.kind, OperandKind::None);
    // The read of `a` pushed before a[1] is read is put aside first: the read may make the array.
    const auto readOfA = std::find_if(t.code.begin(), t.code.end(),
                                      [&](const vmreg::Insn& in) { return in.op == Op::Move && in.a == a; });
    ASSERT_NE(readOfA, t.code.end());
    EXPECT_LT(&*readOfA, accesses[1]);
    EXPECT_EQ(accesses[1]->dst, (vmreg::Operand{OperandKind::Slot, 2}));
    EXPECT_EQ(accesses[2]->local, -1);
    EXPECT_EQ(accesses[2]->dst, (vmreg::Operand{OperandKind::Slot, 3}));
}

// A try hook's handler (its catch, else its finally) is a label of the form, reached by no jump:
// it starts with the stack the hook had below its two offsets and the exception on top, in the
// temporary of that depth. Code before the hook in the code's order (the compiler's catch) with a
// value below the hook is translated once the hook has shown its stack. Offsets the code computes,
// a handler outside the code, or a jump to a handler with another stack keep the stack form.
TEST_F(RegisterFormTest, TryBlockHandlersAreLabelsOfTheForm) {
    RegisterBuiltin("try_hook", F_TryHook, 2, 0);
    RegisterBuiltin("try_unhook", F_TryUnhook, 0, 0);
    const auto hook = [](const std::string& finallyAt, const std::string& catchAt) {
        return finallyAt + "conv.i.v\n" + catchAt + "conv.i.v\ncall.i try_hook 2\npopz.v\n";
    };
    const std::string unhook = "call.i try_unhook 0\npopz.v\n";
    struct Case {
        const char* what;
        std::string code;
        int32_t slot;  // the exception's slot (-1: refused)
        const char* reason;
        int32_t failPos;
    };
    const Case cases[] = {
        {"the catch before the hook, nothing below it",
         "b start\npop.v.v local.e\n" + unhook + "pushl.v e\nret.v\nstart:\n" +
             hook("push.i -1\n", "push.i 4\n") + "pushi.e 1\nconv.i.v\nret.v\n",
         1, "", -1},
        {"a value below the hook: the catch sees it under the exception",
         "b start\npop.v.v local.e\n" + unhook + "popz.v\npushl.v e\nret.v\nstart:\npush.d 7\nconv.d.v\n" +
             hook("pushi.e -1\n", "pushi.e 4\n") + unhook + "ret.v\n",
         2, "", -1},
        {"offsets the code computes",
         "pushi.e 4\npop.v.i local.a\n" + hook("push.i -1\n", "pushl.v a\n") + "pushi.e 1\nconv.i.v\nret.v\n",
         -1, "a try block whose handlers are not constants", 36},
        {"a handler outside the code", hook("push.i -1\n", "push.i 400\n") + "pushi.e 1\nconv.i.v\nret.v\n",
         -1, "a try block whose handler lies outside the code", 24},
        {"a jump back to the catch with another stack",
         "b start\ncaught:\npop.v.v local.e\npushl.v e\nret.v\nstart:\n" + hook("push.i -1\n", "push.i 4\n") +
             "b caught\n",
         -1, "two ways into one instruction with different stacks", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vmreg::Translation t = Translated(c.code);
        if (c.slot < 0) {
            EXPECT_FALSE(t.ok);
            EXPECT_EQ(t.reason, c.reason);
            EXPECT_EQ(t.failPos, c.failPos);
            continue;
        }
        ASSERT_TRUE(t.ok) << t.reason;
        ASSERT_EQ(t.handlers.size(), 1u);
        const vmreg::Handler& h = t.handlers[0];
        EXPECT_EQ(h.pos, 4);
        ASSERT_GE(h.at, 0);
        EXPECT_EQ(t.code[size_t(h.at)].pos, 4);
        // the catch's store takes the exception from its slot
        EXPECT_EQ(t.code[size_t(h.at)].a, (vmreg::Operand{OperandKind::Slot, c.slot}));
        EXPECT_EQ(h.slot, c.slot);
        EXPECT_EQ(h.withOpen, 0);
        EXPECT_EQ(t.code[size_t(h.hook)].op, Op::Call);
    }
}

// What the form does not take yet keeps the stack form, with the first reason and its position.
TEST_F(RegisterFormTest, UntranslatedCodeSaysWhy) {
    RegisterBuiltin("try_hook", F_TryHook, 2, 0);
    struct Case {
        const char* code;
        const char* reason;
        int32_t failPos;
    };
    const Case cases[] = {
        {"pushi.e 1\npop.v.i local.a\npushi.e 2\nbreak.e chkindex\npopz.i\npushl.v a\nret.v\n",
         "chkindex is not in the register form", 16},
        // (a with block's target made at run time: a -9 there would take a value besides)
        {"pushi.e 1\npop.v.i local.a\npushi.e 0\nconv.i.v\nconv.v.i\npushenv body_end\nbody:\npushl.v "
         "a\npopz.v\nbody_end:\npopenv body\n"
         "pushl.v a\nret.v\n",
         "pushenv: a target the translation cannot see", 24},
        {"pushi.e 1\nconv.i.b\nbf two\npushi.e 5\nconv.i.v\ntwo:\npushi.e 6\nconv.i.v\nret.v\n",
         "two ways into one instruction", 20},
        // (a try block's catch offset read from a local)
        {"pushi.e 4\npop.v.i local.a\npushi.e -1\nconv.i.v\npushl.v a\ncall.i try_hook 2\npopz.v\n"
         "pushi.e 1\nconv.i.v\nret.v\n",
         "a try block whose handlers are not constants", 28},
        {"push.v argument.argument0\npushi.e 1\nadd.i.v\n", "the code's end reached with values", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const vmreg::Translation t = Translated(c.code);
        EXPECT_FALSE(t.ok);
        EXPECT_NE(t.reason.find(c.reason), std::string::npos) << t.reason;
        EXPECT_EQ(t.failPos, c.failPos);
        EXPECT_TRUE(t.code.empty());
    }
}

// The compiler's switch (the value kept, per case a copy, a constant, an equality and a jump; a b
// after the last) gets a switch before its chain for the tests from the first whose constants are
// integral numbers, or texts, alike: each such test's target the one its jump goes to, and the b's
// target where no test is taken when those tests are the whole chain. Anything else is the chain's.
TEST_F(RegisterFormTest, ASwitchsTestsBecomeOneSwitchBeforeTheirChain) {
    const auto test = [](const std::string& constant, const std::string& compare = "set.i.v eq\nbt c\n") {
        return "dup.v 0\n" + constant + "\n" + compare;
    };
    struct Case {
        std::string tests;
        size_t taken;  // 0: no switch
        bool texts;
        bool noCaseKnown;
    };
    const Case cases[] = {
        {test("pushi.e 0") + test("push.i 70000") + test("push.d -3", "set.d.v eq\nbt c\n") + "b d\n", 3,
         false, true},
        {test("pushi.e 1") + test("pushi.e 2", "set.i.v ne\nbf c\n") +
             test("push.d 2.5", "set.d.v eq\nbt c\n") + test("pushi.e 3") + "b d\n",
         2, false, false},
        {test("push.s \"a\"", "set.s.v eq\nbt c\n") + test("push.s \"b\"", "set.s.v eq\nbt d\n") + "b d\n", 2,
         true, true},
        {test("pushi.e 1") + test("pushi.e 2") + test("push.s \"two\"", "set.s.v eq\nbt c\n") + "b d\n", 2,
         false, false},
        {test("pushi.e 1") + test("pushi.e 2") + test("push.i 2000000000") + "b d\n", 2, false, false},
        // the last test's b missing: the chain's end not known
        {test("pushi.e 1") + test("pushi.e 2"), 2, false, false},
        // a single test, an equality taken when unequal, an order: the chain alone
        {test("pushi.e 1") + "b d\n", 0, false, false},
        {test("pushi.e 1", "set.i.v eq\nbf c\n") + test("pushi.e 2") + "b d\n", 0, false, false},
        {test("pushi.e 1", "set.i.v lt\nbt c\n") + test("pushi.e 2") + "b d\n", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tests);
        const vmreg::Translation t = Translated("push.v argument.argument0\n" + c.tests +
                                                "d:\npopz.v\npushi.e 1\nconv.i.v\nret.v\n"
                                                "c:\npopz.v\npushi.e 2\nconv.i.v\nret.v\n");
        ASSERT_TRUE(t.ok) << t.reason;
        const auto at = std::find_if(t.code.begin(), t.code.end(),
                                     [](const vmreg::Insn& in) { return in.op == Op::Switch; });
        if (c.taken == 0) {
            EXPECT_EQ(at, t.code.end());
            continue;
        }
        ASSERT_NE(at, t.code.end());
        const vmreg::SwitchTests& s = t.switches.at(size_t(at->count));
        EXPECT_EQ(s.texts, c.texts);
        ASSERT_EQ(s.keys.size(), c.taken);
        // Each test's target is its jump's in the chain after the switch.
        std::vector<int32_t> jumps;
        for (auto in = at; in != t.code.end(); ++in)
            if (in->op == Op::CompareJump) jumps.push_back(in->target);
        jumps.resize(c.taken);
        EXPECT_EQ(s.targets, jumps);
        const auto b =
            std::find_if(at, t.code.end(), [](const vmreg::Insn& in) { return in.op == Op::Jump; });
        EXPECT_EQ(at->target, c.noCaseKnown ? b->target : -1);
    }
}
