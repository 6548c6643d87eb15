// The maths builtins the fast loop runs inline (sqrt, abs, floor, sin, min and max of two, ...)
// against their handlers: every program runs in the fast loop and in the debug loop (a handler per
// instruction) and both must give the same value, to the bit and of the same kind, or the same
// error; edge values (NaN, -0, infinities, the int64 limits, halves) and operands the inline case
// leaves to the handler (texts, undefined, a builtin replaced after the code was prepared).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "BuiltinCallCounter.h"
#include "builtins/Builtins.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/ProgramFile.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Prepare.h"

namespace {

void F_Twelve(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 12); }

// A quiet NaN with its sign bit clear. Some tables also pass -kNaN, whose set sign bit "%a" shows
// as "-nan", so even the sign of a NaN is compared.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A test gives BothLoops a program text and an argument. Build loads the text as "main", Outcome
// runs it and turns the result into a string, and Agreed checks the strings of the two loops
// against each other. Comparing strings lets one EXPECT_EQ cover the kind, the bits and a raised
// message together. Tests that must run code prepared earlier call Build, UseLoop and Outcome
// themselves, because BothLoops loads the program afresh on each call.
class MathInlineTest : public BothLoopsTest {
protected:
    // The programs name maths builtins in their call instructions, so the registration is done
    // here, before a test body loads its first program.
    void SetUp() override {
        BothLoopsTest::SetUp();
        Builtins_RegisterMath();
    }
    // Returns void because ASSERT_TRUE can only be used in a function that does. A failed load
    // records a fatal failure and returns from Build, not from the test that called it.
    void Build(const std::string& code) { ASSERT_TRUE(LoadMain(code, 1)); }
    // "main"'s result with `x` as argument0: kind and, for a number or bool, its bits ("%a"), or
    // "error:" and the raised message.
    std::string Outcome(const RValue& x) {
        // The lambda handles a run that ended with a result. It puts the kind's name first, so a
        // bool 1 ("bool:0x1p+0") and a real 1 ("number:0x1p+0") are different outcomes although
        // their bits are the same.
        return MainOutcome(x, [](const RValue& result) {
            const uint32_t kind = RValue_Kind(&result);
            // A bool's value lies in val as a double, just as a real's does, so both print through
            // "%a". The int32 and int64 kinds go to the text branch below and read "int32:-7" or
            // "int64:1".
            if (kind == VALUE_REAL || kind == VALUE_BOOL) {
                char bits[64];
                // "%a" writes the double exactly, in hexadecimal: 2.25 is 0x1.2p+1 and -0 is
                // -0x0p+0. A decimal format with few digits would hide a difference in the last
                // bit. The longest finite value needs about 24 characters, well inside the 64.
                std::snprintf(bits, sizeof bits, "%a", result.val);
                return std::string(KindName(&result)) + ":" + bits;
            }
            ValueText t;
            ValueToString(t, &result);
            return std::string(KindName(&result)) + ":" + t.CStr();
        });
    }
    // The outcome in both loops, which must agree.
    std::string BothLoops(const std::string& code, const RValue& x) {
        // The program is loaded once, outside the lambda, so what Agreed compares are runs of the
        // same loaded code and not of two separate loads.
        Build(code);
        return Agreed([&] { return Outcome(x); }, code);
    }
};

// x as argument0, the call's one argument.
std::string Unary(const char* name) { return std::string("pushl.v x\ncall.i ") + name + " 1\nret.v\n"; }
// Two instructions, numbered 0 and 1, that move the argument into the local x, so that the
// programs can read it with pushl.v. Tests that ask which case was prepared at an instruction
// count from here: the first instruction after this prefix is number 2.
const char* kTakeX = "push.v argument.argument0\npop.v.v local.x\n";

TEST_F(MathInlineTest, OneArgumentBuiltinsGiveTheHandlersBitsAndErrors) {
    // These names are run without a table of expected results: the debug loop's outcome is the
    // reference, and the test asks only that the fast loop gives the same. Fixed results for some
    // of them stand in the tests below.
    const char* names[] = {"abs",  "round", "floor", "ceil", "frac", "sign", "sqr",    "sqrt",   "exp",
                           "ln",   "log2",  "log10", "degtorad", "radtodeg", "sin", "cos", "tan", "arctan",
                           "dsin", "dcos",  "dtan",  "darctan"};
    // Some literals are not the double they seem to be. 9223372036854775807.0 rounds to 2^63 and
    // 9007199254740993.0 to 2^53, since neither is representable. The VALUE_INT64 9007199254740993
    // does keep its odd last digit until a builtin reads it as a real. The bool's payload is the
    // bit pattern of the double 1.0.
    const std::vector<RValue> values = {
        Real(2.5), Real(-2.5), Real(0.5), Real(1.5), Real(-0.0), Real(0.0), Real(kNaN), Real(kInf), Real(-kInf),
        Real(1e-12), Real(3.141592653589793), Real(180), Real(9223372036854775807.0), Real(-9223372036854775808.0),
        Real(9007199254740993.0), Real(-1), Real(1e308), Value(VALUE_BOOL, 0x3FF0000000000000), Text("4"),
        Value(VALUE_UNDEFINED), Value(VALUE_INT32, -7), Value(VALUE_INT32, INT32_MIN), Value(VALUE_INT64, -3),
        Value(VALUE_INT64, 9007199254740993), Value(VALUE_INT64, INT64_MIN)};
    for (const char* name : names) {
        for (const RValue& x : values) {
            // BothLoops is called with many names from one line, so the trace adds the builtin's
            // name to a failure message.
            SCOPED_TRACE(name);
            BothLoops(std::string(kTakeX) + Unary(name), x);
        }
    }
    for (const RValue& v : values) {
        // The vector's elements are const, so RValue_Free gets a mutable copy of each. This has to
        // come after the last run, because the same values, the text among them, serve every name
        // in the loop above.
        RValue x = v;
        RValue_Free(&x);
    }
}

TEST_F(MathInlineTest, ResultsAndRefusalsAreTheBuiltins) {
    // One program, its argument and the outcome in the form Outcome gives. An expected string that
    // ends in '*' is compared only up to the star.
    struct Case {
        std::string code;
        RValue x;
        const char* expected;
    };
    const std::string take = kTakeX;
    // Agreement of the loops cannot show that both are wrong in the same way, so these results are
    // fixed. Examples: round of 2.5 is 2, because halves go to the even neighbour; 9.3e18 lies
    // above 2^63, about 9.22e18, and rounds to 0; sign of NaN is -1. In the last two rows the call
    // sits inside an expression: floor(7 / 2) + 1 = 4, and 0.5 * sqrt(16) = 2.
    const std::vector<Case> cases = {
        {take + Unary("sqrt"), Real(2.25), "number:0x1.8p+0"},
        {take + Unary("sqrt"), Real(-0.0), "number:-0x0p+0"},
        {take + Unary("sqrt"), Real(-1), "error:Cannot apply sqrt to negative number."},
        {take + Unary("sqrt"), Real(kNaN), "error:Cannot apply sqrt to NaN"},
        {take + Unary("round"), Real(2.5), "number:0x1p+1"},
        {take + Unary("round"), Real(9.3e18), "number:0x0p+0"},  // beyond int64
        {take + Unary("floor"), Real(-0.5), "number:-0x1p+0"},
        {take + Unary("abs"), Value(VALUE_BOOL, 0x3FF0000000000000), "number:0x1p+0"},
        {take + Unary("sin"), Real(3.141592653589793), "number:0x0p+0"},  // within the tolerance of 0
        {take + Unary("sign"), Real(kNaN), "number:-0x1p+0"},
        {take + Unary("floor"), Value(VALUE_UNDEFINED), "error:*"},
        // integers read as reals, the result a real
        {take + Unary("abs"), Value(VALUE_INT32, -5), "number:0x1.4p+2"},
        {take + Unary("sqrt"), Value(VALUE_INT32, -4), "error:Cannot apply sqrt to negative number."},
        {take + Unary("round"), Value(VALUE_INT64, 9007199254740993), "number:0x1p+53"},
        {take + Unary("abs"), Value(VALUE_INT64, INT64_MIN), "number:0x1p+63"},
        // the result taken further in the same expression
        {take + "pushl.v x\npushi.e 2\ndiv.i.v\ncall.i floor 1\npushi.e 1\nadd.i.v\nret.v\n", Real(7), "number:0x1p+2"},
        {take + "push.d 0.5\npushl.v x\ncall.i sqrt 1\nmul.v.d\nret.v\n", Real(16), "number:0x1p+1"},
    };
    for (const Case& c : cases) {
        const std::string got = BothLoops(c.code, c.x);
        const std::string expected = c.expected;
        // For "error:*" the prefix is "error:", the string without its last character. rfind with
        // start position 0 can match only at the beginning, so a result of 0 means that got starts
        // with the prefix, whatever the message after it says.
        if (expected.back() == '*')
            EXPECT_EQ(got.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << c.code << " gave " << got;
        else
            EXPECT_EQ(got, expected) << c.code;
        // Each case has its own value and runs once, so the value can be released at the end of
        // its own turn.
        RValue x = c.x;
        RValue_Free(&x);
    }
}

TEST_F(MathInlineTest, TwoArgumentBuiltinsGiveTheHandlersValues) {
    // argument1 pushed first (below), then argument0 = x.
    const std::vector<std::string> seconds = {"push.d 2\nconv.d.v\n",   "push.d -0.0\nconv.d.v\n",
                                              "pushi.e 1\nconv.b.v\n", "push.d 0.5\nconv.d.v\n",
                                              "push.s \"3\"\nconv.s.v\n"};
    // With the five second operands this pairs numbers with a bool and a text on either side,
    // equal values (2 with 2, and the bool 1 with the bool 1), zeros of opposite sign, and NaN as
    // the first argument.
    const std::vector<RValue> firsts = {Real(2), Real(0.0), Real(-3), Real(kNaN), Real(kInf),
                                        Value(VALUE_BOOL, 0x3FF0000000000000), Text("1")};
    for (const char* name : {"min", "max", "power", "arctan2", "darctan2"}) {
        for (const std::string& second : seconds) {
            for (const RValue& x : firsts) {
                SCOPED_TRACE(name);
                // The call finds argument0 on top of the stack, so x is pushed last. Swapping the
                // two pushes would turn min(x, second) into min(second, x), which matters for ties
                // and for NaN.
                BothLoops(std::string(kTakeX) + second + "pushl.v x\ncall.i " + name + " 2\nret.v\n", x);
            }
        }
    }
    for (const RValue& v : firsts) {
        RValue x = v;
        RValue_Free(&x);
    }
    // min and max keep the chosen argument's own kind; the first wins a tie and against NaN.
    const std::string minBool = std::string(kTakeX) + "pushi.e 1\nconv.b.v\npushl.v x\ncall.i min 2\nret.v\n";
    // min(2, true): the bool 1 is the smaller, and it comes back as a bool, not as the real 1.
    EXPECT_EQ(BothLoops(minBool, Real(2)), "bool:0x1p+0");
    // min(1, true) is a tie, so the first argument, the real, is returned. The "number" prefix is
    // what shows which of the two was chosen.
    EXPECT_EQ(BothLoops(minBool, Real(1)), "number:0x1p+0");
    const std::string maxZero = std::string(kTakeX) + "push.d -0.0\nconv.d.v\npushl.v x\ncall.i max 2\nret.v\n";
    // 0.0 and -0.0 compare as equal, so the first stays and the sign in the output tells it from
    // the second. A maximum that took the later argument on a tie would give -0x0p+0.
    EXPECT_EQ(BothLoops(maxZero, Real(0.0)), "number:0x0p+0");
    EXPECT_EQ(BothLoops(maxZero, Real(kNaN)), "number:nan");
    // Four arguments: the handler's (not a kernel's count).
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushi.e 3\nconv.i.v\npushi.e 5\nconv.i.v\npushi.e 9\nconv.i.v\n"
                                              "pushl.v x\ncall.i max 4\nret.v\n",
                        Real(7)),
              "number:0x1.2p+3");
}

TEST_F(MathInlineTest, ThreeAndFourArgumentBuiltinsGiveTheHandlersValues) {
    // x is argument0; the others are pushed before it from a table of operand pushes.
    const std::vector<std::string> others = {"push.d 2\nconv.d.v\n", "push.d -0.0\nconv.d.v\n",
                                             "pushi.e 1\nconv.b.v\n", "push.d 0.25\nconv.d.v\n",
                                             "push.d nan\nconv.d.v\n", "push.s \"3\"\nconv.s.v\n"};
    const std::vector<RValue> firsts = {Real(2), Real(0.0), Real(-3.5), Real(kNaN), Real(kInf), Real(1e30),
                                        Value(VALUE_BOOL, 0x3FF0000000000000), Text("1"), Value(VALUE_UNDEFINED)};
    // The number is used twice: it sets how many operands are pushed before x (count - 1), and it
    // is the argument count in the call instruction. The two must match for the call to take
    // exactly what was pushed.
    const std::pair<const char*, int> names[] = {{"min", 3},  {"max", 3},            {"clamp", 3},
                                                 {"lerp", 3}, {"point_distance", 4}, {"point_direction", 4}};
    for (const auto& [name, count] : names) {
        // Starting at each table entry in turn moves the operands through the argument positions,
        // so each of the six entries is argument1 once, argument2 once and, for the calls with
        // four, argument3 once.
        for (size_t a = 0; a < others.size(); ++a) {
            for (const RValue& x : firsts) {
                SCOPED_TRACE(name);
                // argument3 (when four), argument2 and argument1: the table's entries a, a + 1, a + 2
                std::string pushes;
                // Argument k takes entry (a + k) modulo the table's size, and the highest argument
                // is pushed first. With a = 4 and three arguments, k = 2 gives entry 0 (the real
                // 2) and k = 1 gives entry 5 (the text "3"), so the call is name(x, "3", 2).
                for (int k = count - 1; k >= 1; --k) pushes += others[(a + size_t(k)) % others.size()];
                BothLoops(std::string(kTakeX) + pushes + "pushl.v x\ncall.i " + name + " " + std::to_string(count) +
                              "\nret.v\n",
                          x);
            }
        }
    }
    for (const RValue& v : firsts) {
        RValue x = v;
        RValue_Free(&x);
    }
    // min and max of three keep the chosen argument's own kind; the first wins a tie.
    const std::string minBool =
        std::string(kTakeX) + "pushi.e 5\nconv.i.v\npushi.e 1\nconv.b.v\npushl.v x\ncall.i min 3\nret.v\n";
    // min(2, true, 5): the bool in the middle is the smallest and keeps its kind. With x = 1 on
    // the next line it ties with x, and the real in first place is returned instead.
    EXPECT_EQ(BothLoops(minBool, Real(2)), "bool:0x1p+0");
    EXPECT_EQ(BothLoops(minBool, Real(1)), "number:0x1p+0");
    // The bounds are pushed upper first, so this is clamp(700.5, 0, 640), which gives 640 =
    // 0x1.4p+9.
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "push.d 640\nconv.d.v\npushi.e 0\nconv.i.v\npushl.v x\n"
                                              "call.i clamp 3\nret.v\n",
                        Real(700.5)),
              "number:0x1.4p+9");
    // point_distance(0, 0, 3, 4): the sides are 3 and 4, so the distance is 5 = 0x1.4p+2.
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushi.e 4\nconv.i.v\npushi.e 3\nconv.i.v\npushi.e 0\nconv.i.v\n"
                                              "pushl.v x\ncall.i point_distance 4\nret.v\n",
                        Real(0)),
              "number:0x1.4p+2");
}

TEST_F(MathInlineTest, ResultsComparedWithALocalAndConstantsPushedBeforeALocalAreTheHandlers) {
    // A call's result compared with a local and branched on ("if (abs(x) < y)", "if (clamp(x, 0,
    // 320) >= y)"), for locals of each kind (within the maths tolerance, an int32, a bool, a text,
    // unset), and the constants and local pushed for a call together (one of them unset, a text):
    // both loops agree; the answer is 1 where the branch falls through, 2 where it jumps.
    const std::vector<std::string> ys = {"push.d 3\nconv.d.v\n",           "push.d 3.0000000001\nconv.d.v\n",
                                         "pushi.e 3\nconv.i.v\n",          "pushi.e 1\nconv.b.v\n",
                                         "pushi.e 3\npop.v.i local.y\npushl.v y\n", "push.s \"3\"\nconv.s.v\n", ""};
    // The calls on the left of the comparison: abs(x), clamp(x, 0, 320) and max(x, true). The last
    // can leave a bool on the stack, so the comparison meets a result that is not a real.
    const std::vector<std::string> calls = {"pushl.v x\ncall.i abs 1\n",
                                            "push.i 320\nconv.i.v\npushi.e 0\nconv.i.v\npushl.v x\ncall.i clamp 3\n",
                                            "pushi.e 1\nconv.b.v\npushl.v x\ncall.i max 2\n"};
    // Kept in a variable of its own because it is used again after the big loop, in the table of
    // pushes. It is released once, at the end of the test, which is why xs has no loop that frees
    // its elements.
    RValue text = Text("3");
    const std::vector<RValue> xs = {Real(-3), Real(3), Real(400), Real(kNaN), Value(VALUE_INT32, -3), text,
                                    Value(VALUE_UNDEFINED)};
    // Builds "if (call compare y) return 1; return 2". The call's result is pushed before y, so it
    // is the left operand. An empty y leaves out the store as well, and the later pushl.v y then
    // reads a local that was never set.
    const auto program = [](const std::string& y, const std::string& call, const char* compare) {
        return std::string(kTakeX) + y + (y.empty() ? "" : "pop.v.v local.y\n") + call + "pushl.v y\nset.v.v " +
               compare + "\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 2\nconv.i.v\nret.v\n";
    };
    // Three comparisons, seven locals, three calls and seven arguments make 441 programs, checked
    // for agreement only. The four lines after the loop fix the answer for some of them.
    for (const char* compare : {"lt", "eq", "ge"})
        for (const std::string& y : ys)
            for (const std::string& call : calls)
                for (const RValue& x : xs) BothLoops(program(y, call, compare), x);
    EXPECT_EQ(BothLoops(program(ys[0], calls[0], "lt"), Real(-2.5)), "number:0x1p+0");
    // abs(-3) is 3 and y is 3.0000000001. They differ by 1e-10, which the comparison counts as
    // equal, so the answer is 1. An exact comparison of the doubles would answer 2.
    EXPECT_EQ(BothLoops(program(ys[1], calls[0], "eq"), Real(-3)), "number:0x1p+0");
    EXPECT_EQ(BothLoops(program(ys[0], calls[1], "ge"), Real(-3)), "number:0x1p+1");
    EXPECT_EQ(BothLoops(program(ys[0], calls[1], "ge"), Real(400)), "number:0x1p+0");
    // The constants' and the local's pushes for a call, the local a text (which the maths read as
    // its number) or unset (the handler's error): the same in both loops.
    const struct {
        // The program after the prefix, then its outcome for x the text "3" and for x = 1.5. The
        // first row is min(x, 2) and gives 2 and 1.5; the second is clamp(x, true, 2) and gives
        // the same two. The third reads z, which is never set, so its error does not depend on x.
        const char* code;
        const char* ofText;
        const char* ofReal;
    } pushes[] = {
        {"pushi.e 2\nconv.i.v\npushl.v x\ncall.i min 2\nret.v\n", "number:0x1p+1", "number:0x1.8p+0"},
        {"pushi.e 2\nconv.i.v\npushi.e 1\nconv.b.v\npushl.v x\ncall.i clamp 3\nret.v\n", "number:0x1p+1",
         "number:0x1.8p+0"},
        {"pushi.e 2\nconv.i.v\npushl.v z\ncall.i min 2\nret.v\n",
         "error:local variable z(100001) not set before reading it.",
         "error:local variable z(100001) not set before reading it."},
    };
    for (const auto& row : pushes) {
        EXPECT_EQ(BothLoops(std::string(kTakeX) + row.code, text), row.ofText) << row.code;
        EXPECT_EQ(BothLoops(std::string(kTakeX) + row.code, Real(1.5)), row.ofReal) << row.code;
    }
    RValue_Free(&text);
}

TEST_F(MathInlineTest, ClampAndLerpOfALocalAndTwoConstantsAreTheHandlers) {
    // "x = clamp(x, lo, hi)", "lerp(x, a, t)" with int32 constants (one case from the first
    // constant's push to the call): bounds in order, crossed, equal and negative, the result
    // returned or stored into a local, for x of each kind (an int32, a text and unset ones go to the
    // handler); then the call's builtin replaced after the code was prepared.
    const std::pair<int, int> pairs[] = {{0, 320}, {320, 0}, {5, 5}, {-7, -2}};
    const std::vector<RValue> xs = {Real(100), Real(-3.5), Real(700.5), Real(kNaN), Real(-kInf),
                                    Value(VALUE_BOOL, 0x3FF0000000000000), Value(VALUE_INT32, 400), Text("9"),
                                    Value(VALUE_UNDEFINED)};
    // Pushes name(x, p.first, p.second) from the last argument to the first. The x parameter is
    // the name of a local, not a value: passing "z", which no program here sets, makes the same
    // instructions end in the unset-local error.
    const auto call = [](const char* name, std::pair<int, int> p, const char* x) {
        return "push.i " + std::to_string(p.second) + "\nconv.i.v\npushi.e " + std::to_string(p.first) +
               "\nconv.i.v\npushl.v " + x + "\ncall.i " + name + " 3\n";
    };
    for (const char* name : {"clamp", "lerp"}) {
        for (const auto& p : pairs) {
            SCOPED_TRACE(name);
            const std::string returned = std::string(kTakeX) + call(name, p, "x") + "ret.v\n";
            // Differs from the program above in what follows the call: the result goes into x, the
            // same local that was the call's argument, and is read back. A store that took effect
            // too early or not at all would show here.
            const std::string stored = std::string(kTakeX) + call(name, p, "x") + "pop.v.v local.x\npushl.v x\nret.v\n";
            for (const RValue& x : xs) {
                BothLoops(returned, x);
                BothLoops(stored, x);
            }
            // "main" is now the stored program, the last one BothLoops built. The lookup is
            // repeated for each pair because the script was loaded anew.
            const CScript* main = Script_Get(Script_Find("main"));
            ASSERT_TRUE(main && main->m_code && main->m_code->m_buffer);
            // Without this check the test would still pass if the call were never prepared for the
            // inline case, since two runs of the handler agree too. Instruction 7 is the call: 0
            // and 1 take x, 2 to 5 push and convert the two constants, and 6 pushes x.
            EXPECT_STREQ(VMFastCase_Name(uint32_t(VMPrepared_CaseAt(main->m_code->m_buffer, 7))), "CallMath");
            BothLoops(std::string(kTakeX) + call(name, p, "z") + "ret.v\n", Real(1));  // unset
        }
    }
    for (const RValue& v : xs) {
        RValue x = v;
        RValue_Free(&x);
    }
    const std::string clamp = std::string(kTakeX) + call("clamp", {0, 320}, "x") + "pop.v.v local.x\npushl.v x\nret.v\n";
    // 700.5 is held to 320 = 0x1.4p+8, and on the next line -3.5 is raised to 0.
    EXPECT_EQ(BothLoops(clamp, Real(700.5)), "number:0x1.4p+8");
    EXPECT_EQ(BothLoops(clamp, Real(-3.5)), "number:0x0p+0");
    // lerp(4, 10, 2) goes twice the way from 4 to 10: 4 + (10 - 4) * 2 = 16 = 0x1p+4. The factor
    // is not limited to the range from 0 to 1.
    EXPECT_EQ(BothLoops(std::string(kTakeX) + call("lerp", {10, 2}, "x") + "ret.v\n", Real(4)), "number:0x1p+4");
    Build(clamp);
    UseLoop(false);
    // 12.5 lies between the bounds and comes back unchanged. The run comes before the replacement
    // so that the code has already been through the fast loop when its builtin changes.
    EXPECT_EQ(Outcome(Real(12.5)), "number:0x1.9p+3");
    // There must be no Build between this and the runs below, because a fresh load would prepare
    // the call with the new handler already in place and the test would show nothing.
    ReplaceBuiltin("clamp", F_Twelve);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        // 300 is within 0 and 320, so a clamp still done inline would return 300. The expected 12
        // shows that the new handler was called.
        EXPECT_EQ(Outcome(Real(300)), "number:0x1.8p+3") << debug;
    }
    UseLoop(false);
}

TEST_F(MathInlineTest, ALocalAndAOneArgumentBuiltinOfAnotherLocalAreTheHandlers) {
    // "t = t + abs(x)" and the like (one case from the first local's push to the operation): the
    // builtins of one argument under each operation, x of each kind (an int32 and an int64 read as
    // reals; a text, undefined and unset to the handler), t a real, an int32, a text or unset (the
    // last three the records'); then the builtin replaced after the code was prepared, and a
    // profiler that counts builtin calls.
    const auto code = [](const char* t, const char* name, const char* op) {
        // Computes t op name(x). t is pushed first and so is the left operand, which matters for
        // sub and div. The string t is the code that sets the local, and an empty one leaves it
        // unset. The result replaces t and is then returned.
        return std::string(kTakeX) + t + "pushl.v t\npushl.v x\ncall.i " + name + " 1\n" + op +
               "\npop.v.v local.t\npushl.v t\nret.v\n";
    };
    const char* realT = "push.d 2.5\nconv.d.v\npop.v.v local.t\n";
    const std::vector<RValue> xs = {Real(-3),
                                    Real(0.49),
                                    Real(-0.0),
                                    Real(kNaN),
                                    Real(-kInf),
                                    Value(VALUE_INT32, -5),
                                    Value(VALUE_INT64, INT64_MIN),
                                    Value(VALUE_BOOL, 0x3FF0000000000000),
                                    Text("4"),
                                    Value(VALUE_UNDEFINED)};
    for (const char* name : {"abs", "sqrt", "floor", "round", "sin", "sign"}) {
        for (const char* op : {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v"}) {
            SCOPED_TRACE(std::string(name) + " " + op);
            // t starts at 2.5, so with x = -3 the program for abs and sub.v.v gives 2.5 - 3 =
            // -0.5, while swapped operands would give 0.5.
            const std::string c = code(realT, name, op);
            for (const RValue& x : xs) BothLoops(c, x);
            const CScript* main = Script_Get(Script_Find("main"));
            ASSERT_TRUE(main && main->m_code && main->m_code->m_buffer);
            // Instruction 7 is again the call: 0 and 1 take x, 2 to 4 set t, and 5 and 6 push t
            // and x. Checking it keeps this from becoming a test of the handler against itself.
            EXPECT_STREQ(VMFastCase_Name(uint32_t(VMPrepared_CaseAt(main->m_code->m_buffer, 7))), "CallMath");
        }
    }
    // The setups make t an int32, a text and nothing at all. One builtin and one operation are
    // enough here, because it is the kind of t that is varied.
    for (const char* t : {"pushi.e 2\npop.v.i local.t\n", "push.s \"a\"\nconv.s.v\npop.v.v local.t\n", ""})
        for (const RValue& x : xs) BothLoops(code(t, "abs", "add.v.v"), x);
    for (const RValue& v : xs) {
        RValue x = v;
        RValue_Free(&x);
    }
    const std::string total = code(realT, "abs", "add.v.v");
    // 2.5 + 3 = 5.5, written 0x1.6p+2. The int32 -5 on the next line gives 2.5 + 5 = 7.5 =
    // 0x1.ep+2, a real although x is an integer.
    EXPECT_EQ(BothLoops(total, Real(-3)), "number:0x1.6p+2");
    EXPECT_EQ(BothLoops(total, Value(VALUE_INT32, -5)), "number:0x1.ep+2");

    // Runs t = t + abs(x) for i from 0 to 4 with t starting at 0.5, so the call is made exactly
    // five times. That fixes both the sum and the number of calls a profiler has to see.
    const std::string loop =
        std::string(kTakeX) +
        "pushi.e 0\npop.v.i local.i\npush.d 0.5\nconv.d.v\npop.v.v local.t\n"
        "top:\npushl.v i\npushi.e 5\nset.i.v lt\nbf done\n"
        "pushl.v t\npushl.v x\ncall.i abs 1\nadd.v.v\npop.v.v local.t\n"
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npushl.v t\nret.v\n";
    Build(loop);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        {
            // Lives in a block of its own so that it ends before the next pass switches loops.
            // Both passes expect 5, so each new counter has to start from nothing.
            const BuiltinCallCounter counting;
            EXPECT_EQ(Outcome(Real(-3)), "number:0x1.fp+3");  // 0.5 + 5 * 3
            EXPECT_EQ(BuiltinCallCounter::calls, 5) << debug;
        }
    }
    // Loads the program again for the replacement part. The run with the original abs then gives
    // 15.5 before its handler is exchanged.
    Build(loop);
    UseLoop(false);
    EXPECT_EQ(Outcome(Real(-3)), "number:0x1.fp+3");
    ReplaceBuiltin("abs", F_Twelve);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        // With the call inlined as before the sum would still be 15.5. 60.5 = 0x1.e4p+5 needs the
        // new handler in each of the five turns, not just in the first.
        EXPECT_EQ(Outcome(Real(-3)), "number:0x1.e4p+5") << debug;  // 0.5 + 5 * 12
    }
    UseLoop(false);
}

// A builtin replaced after its callers were prepared runs its new handler in both loops, and a
// profiler that counts builtin calls sees every call.
TEST_F(MathInlineTest, AReplacedBuiltinOrAProfilerTakesTheCall) {
    const std::string code = std::string(kTakeX) + "pushl.v x\ncall.i sqrt 1\nret.v\n";
    Build(code);
    UseLoop(false);
    EXPECT_EQ(Outcome(Real(16)), "number:0x1p+2");
    const CScript* main = Script_Get(Script_Find("main"));
    ASSERT_TRUE(main && main->m_code && main->m_code->m_buffer);
    // Instruction 3 is the call: 0 and 1 take x, and 2 pushes it. The name is checked before the
    // replacement, so it is known that the fast loop had an inline case to give up.
    EXPECT_STREQ(VMFastCase_Name(uint32_t(VMPrepared_CaseAt(main->m_code->m_buffer, 3))), "CallMath");
    ReplaceBuiltin("sqrt", F_Twelve);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        EXPECT_EQ(Outcome(Real(16)), "number:0x1.8p+3") << debug;
    }
    UseLoop(false);

    // popz.v throws the result of abs away and the program returns x itself. The value therefore
    // says nothing about the calls, and the counter is what shows that a call whose result goes
    // unused is still made and counted.
    const std::string loop = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.i\ntop:\npushl.v i\npushi.e 5\nset.i.v lt\nbf done\n"
                             "pushl.v x\ncall.i abs 1\npopz.v\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\n"
                             "b top\ndone:\npushl.v x\nret.v\n";
    Build(loop);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        const BuiltinCallCounter counting;
        EXPECT_EQ(Outcome(Real(-3)), "number:-0x1.8p+1");
        EXPECT_EQ(BuiltinCallCounter::calls, 5) << debug;
    }
    UseLoop(false);
}

// The arithmetic the loops make without the maths library (floor, ceil, round, frac, mod, the
// real and integer divisions, the bitwise operators' conversions to int64 and back, sqrt and
// point_distance's single-precision root, sin's snap to zero) at the values
// where a shortcut goes wrong: -0, halves, the int32, 2^52, 2^53 and int64 edges, infinities, NaN
// and subnormals, integers of each kind; each program's outcome in every loop, fixed bit for bit
// (a number's bits as "%a", another kind by its name; one outcome per value, "; " between).
TEST_F(MathInlineTest, EdgeValuesKeepTheirResultsBitForBit) {
    // The position of a value here is its column in each row below, so adding or moving one means
    // changing each row in the same place. 0.49999999999999994 is the largest double under a half:
    // adding 0.5 and taking the floor would give 1, where round must give 0. 4503599627370495.5 is
    // 2^52 - 0.5, the last place where a double can still hold a half.
    const std::vector<RValue> values = {Real(7),
                                        Real(-7),
                                        Real(7.5),
                                        Real(-7.5),
                                        Real(0.0),
                                        Real(-0.0),
                                        Real(0.49999999999999994),
                                        Real(-0.49999999999999994),
                                        Real(2.5),
                                        Real(-2.5),
                                        Real(-1e-300),
                                        Real(2147483647.0),
                                        Real(-2147483648.0),
                                        Real(2147483648.5),
                                        Real(4503599627370495.5),
                                        Real(-4503599627370495.5),
                                        Real(4503599627370495.0),
                                        Real(4503599627370496.0),
                                        Real(4503599627370497.0),
                                        Real(0.75),
                                        Real(1e15 + 3),
                                        Real(9007199254740994.0),
                                        Real(9223372036854775808.0),
                                        Real(-9223372036854775808.0),
                                        Real(-1e19),
                                        Real(1e300),
                                        Real(kInf),
                                        Real(-kInf),
                                        Real(kNaN),
                                        Real(-kNaN),
                                        Real(5e-324),
                                        Real(-5e-324),
                                        Value(VALUE_BOOL, 0x3FF0000000000000),
                                        Value(VALUE_INT32, -7),
                                        Value(VALUE_INT64, INT64_MIN),
                                        Value(VALUE_INT64, 9007199254740993)};
    const std::string take = kTakeX;
    const std::string x = take + "pushl.v x\n";
    // Each row is a program and its outcomes. Some that surprise: rem is the whole quotient, so 7
    // rem 7 is 1. shr takes the real -7 to 0x1p+64, because -1 is read back as unsigned, while the
    // int32 -7 stays int32:-1. In 1 shl x the count wraps at 32 for a real, so -7 shifts by 25.
    // mod by 1e-11 counts as a division by zero, yet 7 divided by 0.0 is inf.
    const std::pair<std::string, std::string> rows[] = {
        {x + "call.i floor 1\nret.v\n",
         "0x1.cp+2; -0x1.cp+2; 0x1.cp+2; -0x1p+3; 0x0p+0; -0x0p+0; 0x0p+0; -0x1p+0; 0x1p+1; -0x1.8p+1; "
         "-0x1p+0; 0x1.fffffffcp+30; -0x1p+31; 0x1p+31; 0x1.ffffffffffffep+51; -0x1p+52; "
         "0x1.ffffffffffffep+51; 0x1p+52; 0x1.0000000000001p+52; 0x0p+0; 0x1.c6bf526340018p+49; "
         "0x1.0000000000001p+53; 0x1p+63; -0x1p+63; -0x1.158e460913dp+63; 0x1.7e43c8800759cp+996; inf; -inf; "
         "nan; -nan; 0x0p+0; -0x1p+0; 0x1p+0; -0x1.cp+2; -0x1p+63; 0x1p+53"},
        {x + "call.i ceil 1\nret.v\n",
         "0x1.cp+2; -0x1.cp+2; 0x1p+3; -0x1.cp+2; 0x0p+0; -0x0p+0; 0x1p+0; -0x0p+0; 0x1.8p+1; -0x1p+1; "
         "-0x0p+0; 0x1.fffffffcp+30; -0x1p+31; 0x1.00000002p+31; 0x1p+52; -0x1.ffffffffffffep+51; "
         "0x1.ffffffffffffep+51; 0x1p+52; 0x1.0000000000001p+52; 0x1p+0; 0x1.c6bf526340018p+49; "
         "0x1.0000000000001p+53; 0x1p+63; -0x1p+63; -0x1.158e460913dp+63; 0x1.7e43c8800759cp+996; inf; -inf; "
         "nan; -nan; 0x1p+0; -0x0p+0; 0x1p+0; -0x1.cp+2; -0x1p+63; 0x1p+53"},
        {x + "call.i round 1\nret.v\n",
         "0x1.cp+2; -0x1.cp+2; 0x1p+3; -0x1p+3; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x1p+1; -0x1p+1; 0x0p+0; "
         "0x1.fffffffcp+30; -0x1p+31; 0x1p+31; 0x1p+52; -0x1p+52; 0x1.ffffffffffffep+51; 0x1p+52; "
         "0x1.0000000000001p+52; 0x1p+0; 0x1.c6bf526340018p+49; 0x1.0000000000001p+53; 0x0p+0; -0x1p+63; "
         "0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x1p+0; -0x1.cp+2; -0x1p+63; "
         "0x1p+53"},
        {x + "call.i frac 1\nret.v\n",
         "0x0p+0; -0x0p+0; 0x1p-1; -0x1p-1; 0x0p+0; -0x0p+0; 0x1.fffffffffffffp-2; -0x1.fffffffffffffp-2; "
         "0x1p-1; -0x1p-1; -0x1.56e1fc2f8f359p-997; 0x0p+0; -0x0p+0; 0x1p-1; 0x1p-1; -0x1p-1; 0x0p+0; "
         "0x0p+0; 0x0p+0; 0x1.8p-1; 0x0p+0; 0x0p+0; 0x0p+0; -0x0p+0; -0x0p+0; 0x0p+0; 0x0p+0; -0x0p+0; nan; "
         "-nan; 0x0.0000000000001p-1022; -0x0.0000000000001p-1022; 0x0p+0; -0x0p+0; -0x0p+0; 0x0p+0"},
        {x + "push.d 3\nmod.d.v\nret.v\n",
         "0x1p+0; -0x1p+0; 0x1.8p+0; -0x1.8p+0; 0x0p+0; -0x0p+0; 0x1.fffffffffffffp-2; "
         "-0x1.fffffffffffffp-2; 0x1.4p+1; -0x1.4p+1; -0x1.56e1fc2f8f359p-997; 0x1p+0; -0x1p+1; 0x1.4p+1; "
         "0x1p-1; -0x1p-1; 0x0p+0; 0x1p+0; 0x1p+1; 0x1.8p-1; 0x1p+0; 0x1p+0; 0x1p+1; -0x1p+1; -0x1p+0; "
         "0x0p+0; -nan; -nan; nan; -nan; 0x0.0000000000001p-1022; -0x0.0000000000001p-1022; 0x1p+0; -0x1p+0; "
         "-0x1p+1; 0x1p+1"},
        {x + "push.d -3\nmod.d.v\nret.v\n",
         "0x1p+0; -0x1p+0; 0x1.8p+0; -0x1.8p+0; 0x0p+0; -0x0p+0; 0x1.fffffffffffffp-2; "
         "-0x1.fffffffffffffp-2; 0x1.4p+1; -0x1.4p+1; -0x1.56e1fc2f8f359p-997; 0x1p+0; -0x1p+1; 0x1.4p+1; "
         "0x1p-1; -0x1p-1; 0x0p+0; 0x1p+0; 0x1p+1; 0x1.8p-1; 0x1p+0; 0x1p+0; 0x1p+1; -0x1p+1; -0x1p+0; "
         "0x0p+0; -nan; -nan; nan; -nan; 0x0.0000000000001p-1022; -0x0.0000000000001p-1022; 0x1p+0; -0x1p+0; "
         "-0x1p+1; 0x1p+1"},
        {x + "push.d 0.75\nmod.d.v\nret.v\n",
         "0x1p-2; -0x1p-2; 0x0p+0; -0x0p+0; 0x0p+0; -0x0p+0; 0x1.fffffffffffffp-2; -0x1.fffffffffffffp-2; "
         "0x1p-2; -0x1p-2; -0x1.56e1fc2f8f359p-997; 0x1p-2; -0x1p-1; 0x1p-2; 0x1p-1; -0x1p-1; 0x0p+0; "
         "0x1p-2; 0x1p-1; 0x0p+0; 0x1p-2; 0x1p-2; 0x1p-1; -0x1p-1; -0x1p-2; 0x0p+0; -nan; -nan; nan; -nan; "
         "0x0.0000000000001p-1022; -0x0.0000000000001p-1022; 0x1p-2; -0x1p-2; -0x1p-1; 0x1p-1"},
        {x + "push.i 65537\nmod.i.v\nret.v\n",
         "0x1.cp+2; -0x1.cp+2; 0x1.ep+2; -0x1.ep+2; 0x0p+0; -0x0p+0; 0x1.fffffffffffffp-2; "
         "-0x1.fffffffffffffp-2; 0x1.4p+1; -0x1.4p+1; -0x1.56e1fc2f8f359p-997; 0x1p+15; -0x1.0002p+15; "
         "0x1.0003p+15; 0x1.ffe1p+15; -0x1.ffe1p+15; 0x1.ffep+15; 0x1.ffe2p+15; 0x1.ffe4p+15; 0x1.8p-1; "
         "0x1.a2ep+14; 0x1.ffc6p+15; 0x1.0002p+15; -0x1.0002p+15; -0x1.cacp+11; 0x1.72p+13; -nan; -nan; nan; "
         "-nan; 0x0.0000000000001p-1022; -0x0.0000000000001p-1022; 0x1p+0; int32:-7; int64:-32769; "
         "int64:65506"},
        {x + "push.d 1e-11\nmod.d.v\nret.v\n",
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero"},
        {x + "pushi.e 16\ndiv.i.v\nret.v\n",
         "0x1.cp-2; -0x1.cp-2; 0x1.ep-2; -0x1.ep-2; 0x0p+0; -0x0p+0; 0x1.fffffffffffffp-6; "
         "-0x1.fffffffffffffp-6; 0x1.4p-3; -0x1.4p-3; -0x1.56e1fc2f8f359p-1001; 0x1.fffffffcp+26; -0x1p+27; "
         "0x1.00000001p+27; 0x1.fffffffffffffp+47; -0x1.fffffffffffffp+47; 0x1.ffffffffffffep+47; 0x1p+48; "
         "0x1.0000000000001p+48; 0x1.8p-5; 0x1.c6bf526340018p+45; 0x1.0000000000001p+49; 0x1p+59; -0x1p+59; "
         "-0x1.158e460913dp+59; 0x1.7e43c8800759cp+992; inf; -inf; nan; -nan; 0x0p+0; -0x0p+0; 0x1p-4; "
         "int32:0; int64:-576460752303423488; int64:562949953421312"},
        {x + "pushi.e 16\ndiv.i.v\ncall.i floor 1\nret.v\n",
         "0x0p+0; -0x1p+0; 0x0p+0; -0x1p+0; 0x0p+0; -0x0p+0; 0x0p+0; -0x1p+0; 0x0p+0; -0x1p+0; -0x1p+0; "
         "0x1.ffffffcp+26; -0x1p+27; 0x1p+27; 0x1.fffffffffffep+47; -0x1p+48; 0x1.fffffffffffep+47; 0x1p+48; "
         "0x1p+48; 0x0p+0; 0x1.c6bf52634p+45; 0x1p+49; 0x1p+59; -0x1p+59; -0x1.158e460913dp+59; "
         "0x1.7e43c8800759cp+992; inf; -inf; nan; -nan; 0x0p+0; -0x0p+0; 0x0p+0; 0x0p+0; -0x1p+59; 0x1p+49"},
        {x + "pushi.e 7\nrem.i.v\nret.v\n",
         "0x1p+0; -0x1p+0; 0x1p+0; -0x1p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; "
         "0x1.2492492p+28; -0x1.2492492p+28; 0x1.2492492p+28; 0x1.249249249249p+49; -0x1.249249249249p+49; "
         "0x1.249249249249p+49; 0x1.249249249249p+49; 0x1.249249249249p+49; 0x0p+0; 0x1.03db0a81db6ep+47; "
         "0x1.249249249249p+50; -0x1.2492492492492p+60; -0x1.2492492492492p+60; -0x1.2492492492492p+60; "
         "-0x1.2492492492492p+60; -0x1.2492492492492p+60; -0x1.2492492492492p+60; -0x1.2492492492492p+60; "
         "-0x1.2492492492492p+60; 0x0p+0; 0x0p+0; 0x0p+0; int32:-1; int64:-1317624576693539401; "
         "int64:1286742750677284"},
        {x + "push.i 16777215\nand.i.v\nret.v\n",
         "0x1.cp+2; 0x1.fffff2p+23; 0x1.cp+2; 0x1.fffff2p+23; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x1p+1; "
         "0x1.fffffcp+23; 0x0p+0; 0x1.fffffep+23; 0x0p+0; 0x0p+0; 0x1.fffffep+23; 0x1p+0; 0x1.fffffep+23; "
         "0x0p+0; 0x1p+0; 0x0p+0; 0x1.8d0006p+23; 0x1p+1; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; "
         "0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x1p+0; int32:16777209; int64:0; int64:1"},
        {x + "pushi.e 5\nxor.i.v\nret.v\n",
         "0x1p+1; -0x1p+2; 0x1p+1; -0x1p+2; 0x1.4p+2; 0x1.4p+2; 0x1.4p+2; 0x1.4p+2; 0x1.cp+2; -0x1.4p+2; "
         "0x1.4p+2; 0x1.ffffffe8p+30; -0x1.ffffffecp+30; 0x1.0000000ap+31; 0x1.ffffffffffff4p+51; "
         "-0x1.ffffffffffff8p+51; 0x1.ffffffffffff4p+51; 0x1.0000000000005p+52; 0x1.0000000000004p+52; "
         "0x1.4p+2; 0x1.c6bf52634003p+49; 0x1.0000000000004p+53; -0x1p+63; -0x1p+63; -0x1p+63; -0x1p+63; "
         "-0x1p+63; -0x1p+63; -0x1p+63; -0x1p+63; 0x1.4p+2; 0x1.4p+2; 0x1p+2; int32:-4; "
         "int64:-9223372036854775803; int64:9007199254740996"},
        {x + "pushi.e 5\nshl.i.v\nret.v\n",
         "0x1.cp+7; -0x1.cp+7; 0x1.cp+7; -0x1.cp+7; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x1p+6; -0x1p+6; 0x0p+0; "
         "0x1.fffffffcp+35; -0x1p+36; 0x1p+36; 0x1.ffffffffffffep+56; -0x1.ffffffffffffep+56; "
         "0x1.ffffffffffffep+56; 0x1p+57; 0x1.0000000000001p+57; 0x0p+0; 0x1.c6bf526340018p+54; "
         "0x1.0000000000001p+58; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; "
         "0x0p+0; 0x1p+5; int32:-224; int64:0; int64:288230376151711776"},
        {x + "pushi.e 3\nshr.i.v\nret.v\n",
         "0x0p+0; 0x1p+64; 0x0p+0; 0x1p+64; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x1p+64; 0x0p+0; "
         "0x1.ffffffep+27; 0x1.ffffffffep+63; 0x1p+28; 0x1.ffffffffffffp+48; 0x1.fffcp+63; "
         "0x1.ffffffffffffp+48; 0x1p+49; 0x1p+49; 0x0p+0; 0x1.c6bf52634p+46; 0x1p+50; 0x1.ep+63; 0x1.ep+63; "
         "0x1.ep+63; 0x1.ep+63; 0x1.ep+63; 0x1.ep+63; 0x1.ep+63; 0x1.ep+63; 0x0p+0; 0x0p+0; 0x0p+0; "
         "int32:-1; int64:-1152921504606846976; int64:1125899906842624"},
        {x + "call.i floor 1\npushl.v x\nset.v.v lt\nret.v\n",
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined; "
         "undefined:undefined; undefined:undefined; undefined:undefined; undefined:undefined"},
        {take + "push.d -7.5\nconv.d.v\npushl.v x\nmod.v.v\nret.v\n",
         "-0x1p-1; -0x1p-1; -0x0p+0; -0x0p+0; error:DoMod :: Divide by zero; error:DoMod :: Divide by zero; "
         "-0x1.ep-51; -0x1.ep-51; -0x0p+0; -0x0p+0; error:DoMod :: Divide by zero; -0x1.ep+2; -0x1.ep+2; "
         "-0x1.ep+2; -0x1.ep+2; -0x1.ep+2; -0x1.ep+2; -0x1.ep+2; -0x1.ep+2; -0x0p+0; -0x1.ep+2; -0x1.ep+2; "
         "-0x1.ep+2; -0x1.ep+2; -0x1.ep+2; -0x1.ep+2; -0x1.ep+2; -0x1.ep+2; nan; -nan; error:DoMod :: Divide "
         "by zero; error:DoMod :: Divide by zero; -0x1p-1; -0x1p-1; -0x1.ep+2; -0x1.ep+2"},
        {take + "push.d 7\nconv.d.v\npushl.v x\ndiv.v.v\nret.v\n",
         "0x1p+0; -0x1p+0; 0x1.ddddddddddddep-1; -0x1.ddddddddddddep-1; inf; -inf; 0x1.c000000000001p+3; "
         "-0x1.c000000000001p+3; 0x1.6666666666666p+1; -0x1.6666666666666p+1; -0x1.4e7b4f70066e8p+999; "
         "0x1.c00000038p-29; -0x1.cp-29; 0x1.bffffffe4p-29; 0x1.c000000000001p-50; -0x1.c000000000001p-50; "
         "0x1.c000000000002p-50; 0x1.cp-50; 0x1.bfffffffffffep-50; 0x1.2aaaaaaaaaaabp+3; "
         "0x1.f86735614d68bp-48; 0x1.bfffffffffffep-51; 0x1.cp-61; -0x1.cp-61; -0x1.9d35025bff857p-61; "
         "0x1.2c05bca99d4edp-994; 0x0p+0; -0x0p+0; nan; -nan; inf; -inf; 0x1.cp+2; -0x1p+0; -0x1.cp-61; "
         "0x1.cp-51"},
        {take + "push.d -7\nconv.d.v\npushl.v x\nrem.v.v\nret.v\n",
         "-0x1p+0; 0x1p+0; -0x1p+0; 0x1p+0; error:DoRem :: Divide by zero; error:DoRem :: Divide by zero; "
         "error:DoRem :: Divide by zero; error:DoRem :: Divide by zero; -0x1.8p+1; 0x1.8p+1; error:DoRem :: "
         "Divide by zero; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; error:DoRem :: "
         "Divide by zero; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; "
         "error:DoRem :: Divide by zero; error:DoRem :: Divide by zero; -0x1.cp+2; 0x1p+0; int64:0; int64:0"},
        {take + "pushl.v x\npushl.v x\nor.v.v\nret.v\n",
         "0x1.cp+2; -0x1.cp+2; 0x1.cp+2; -0x1.cp+2; 0x0p+0; 0x0p+0; 0x0p+0; 0x0p+0; 0x1p+1; -0x1p+1; 0x0p+0; "
         "0x1.fffffffcp+30; -0x1p+31; 0x1p+31; 0x1.ffffffffffffep+51; -0x1.ffffffffffffep+51; "
         "0x1.ffffffffffffep+51; 0x1p+52; 0x1.0000000000001p+52; 0x0p+0; 0x1.c6bf526340018p+49; "
         "0x1.0000000000001p+53; -0x1p+63; -0x1p+63; -0x1p+63; -0x1p+63; -0x1p+63; -0x1p+63; -0x1p+63; "
         "-0x1p+63; 0x0p+0; 0x0p+0; 0x1p+0; int32:-7; int64:-9223372036854775808; int64:9007199254740993"},
        {take + "push.i 1\npushl.v x\nshl.v.i\nret.v\n",
         "0x1p+7; 0x1p+25; 0x1p+7; 0x1p+25; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+2; 0x1p+30; 0x1p+0; "
         "-0x1p+31; 0x1p+0; 0x1p+0; -0x1p+31; 0x1p+1; -0x1p+31; 0x1p+0; 0x1p+1; 0x1p+0; 0x1p+3; 0x1p+2; "
         "0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+0; 0x1p+1; "
         "int32:33554432; int64:1; int64:2"},
        {x + "call.i sqrt 1\nret.v\n",
         "0x1.52a7fa9d2f8eap+1; error:Cannot apply sqrt to negative number.; 0x1.5e8add236a58fp+1; "
         "error:Cannot apply sqrt to negative number.; 0x0p+0; -0x0p+0; 0x1.6a09e667f3bccp-1; "
         "error:Cannot apply sqrt to negative number.; 0x1.94c583ada5b53p+0; "
         "error:Cannot apply sqrt to negative number.; error:Cannot apply sqrt to negative number.; "
         "0x1.6a09e66689b2ep+15; error:Cannot apply sqrt to negative number.; 0x1.6a09e668a8c1cp+15; "
         "0x1.fffffffffffffp+25; error:Cannot apply sqrt to negative number.; 0x1.fffffffffffffp+25; "
         "0x1p+26; 0x1p+26; 0x1.bb67ae8584caap-1; 0x1.e286789a07f3cp+24; 0x1.6a09e667f3bcdp+26; "
         "0x1.6a09e667f3bcdp+31; error:Cannot apply sqrt to negative number.; "
         "error:Cannot apply sqrt to negative number.; 0x1.38d352e5096afp+498; inf; "
         "error:Cannot apply sqrt to negative number.; error:Cannot apply sqrt to NaN; "
         "error:Cannot apply sqrt to NaN; 0x1p-537; error:Cannot apply sqrt to negative number.; 0x1p+0; "
         "error:Cannot apply sqrt to negative number.; error:Cannot apply sqrt to negative number.; "
         "0x1.6a09e667f3bcdp+26"},
        {x + "call.i sin 1\nret.v\n",
         "0x1.50608c26d0a08p-1; -0x1.50608c26d0a08p-1; 0x1.e041886fcae3p-1; -0x1.e041886fcae3p-1; 0x0p+0; "
         "0x0p+0; 0x1.eaee8744b05efp-2; -0x1.eaee8744b05efp-2; 0x1.326af0dcfcab1p-1; "
         "-0x1.326af0dcfcab1p-1; 0x0p+0; -0x1.732843415986p-1; 0x1.f14f913e9af98p-1; "
         "-0x1.7a0e377dc0a48p-1; 0x1.fffccfceaf107p-1; -0x1.fffccfceaf107p-1; 0x1.c305ff352c3c8p-1; "
         "0x1.bf996908bb506p-1; 0x1.053c35068e10dp-4; 0x1.5cffc16bf8f0dp-1; -0x1.d81e374af0266p-1; "
         "-0x1.04b40dd7d9a6ap-3; 0x1.fff6dfd42dc54p-1; -0x1.fff6dfd42dc54p-1; 0x1.daa805f702a5cp-1; "
         "-0x1.a2c16b010e385p-1; -nan; -nan; nan; -nan; 0x0p+0; 0x0p+0; 0x1.aed548f090ceep-1; "
         "-0x1.50608c26d0a08p-1; -0x1.fff6dfd42dc54p-1; -0x1.b2a66c8f35586p-1"},
        {take + "pushl.v x\npushl.v x\npushi.e 0\nconv.i.v\npushi.e 0\nconv.i.v\n" +
             "call.i point_distance 4\nret.v\n",
         "0x1.3cc8aap+3; 0x1.3cc8aap+3; 0x1.536948p+3; 0x1.536948p+3; 0x0p+0; 0x0p+0; 0x1.6a09e6p-1; "
         "0x1.6a09e6p-1; 0x1.c48c6p+1; 0x1.c48c6p+1; 0x0p+0; 0x1.6a09e6p+31; 0x1.6a09e6p+31; "
         "0x1.6a09e6p+31; 0x1.6a09e6p+52; 0x1.6a09e6p+52; 0x1.6a09e6p+52; 0x1.6a09e6p+52; 0x1.6a09e6p+52; "
         "0x1.0f876cp+0; 0x1.418e1p+50; 0x1.6a09e6p+53; 0x1.6a09e6p+63; 0x1.6a09e6p+63; 0x1.8885eap+63; "
         "inf; inf; inf; nan; -nan; 0x0p+0; 0x0p+0; 0x1.6a09e6p+0; 0x1.3cc8aap+3; 0x1.6a09e6p+63; "
         "0x1.6a09e6p+53"},
        {take + "push.d 1e15\nconv.d.v\npushl.v x\nxor.v.v\nret.v\n",
         "0x1.c6bf526340038p+49; -0x1.c6bf526340038p+49; 0x1.c6bf526340038p+49; -0x1.c6bf526340038p+49; "
         "0x1.c6bf52634p+49; 0x1.c6bf52634p+49; 0x1.c6bf52634p+49; 0x1.c6bf52634p+49; 0x1.c6bf52634001p+49; "
         "-0x1.c6bf52634001p+49; 0x1.c6bf52634p+49; 0x1.c6bf6d9cbfff8p+49; -0x1.c6bf6d9ccp+49; "
         "0x1.c6bf12634p+49; 0x1.8e502b672fffep+51; -0x1.8e502b672fffep+51; 0x1.8e502b672fffep+51; "
         "0x1.38d7ea4c68p+52; 0x1.38d7ea4c68001p+52; 0x1.c6bf52634p+49; 0x1.8p+1; 0x1.1c6bf52634001p+53; "
         "-0x1.fff1ca056ce6p+62; -0x1.fff1ca056ce6p+62; -0x1.fff1ca056ce6p+62; -0x1.fff1ca056ce6p+62; "
         "-0x1.fff1ca056ce6p+62; -0x1.fff1ca056ce6p+62; -0x1.fff1ca056ce6p+62; -0x1.fff1ca056ce6p+62; "
         "0x1.c6bf52634p+49; 0x1.c6bf52634p+49; 0x1.c6bf526340008p+49; -0x1.c6bf526340038p+49; "
         "-0x1.fff1ca056ce6p+62; 0x1.1c6bf52634p+53"},
    };
    for (const auto& [code, expected] : rows) {
        std::vector<std::string> outcomes;
        // Splits the row at "; ". No outcome may contain that pair of characters itself; the error
        // messages have only " :: ". At the last piece find gives npos, and substr cuts the huge
        // length down to the end of the string, so the piece is stored before the loop ends.
        for (size_t start = 0;;) {
            const size_t end = expected.find("; ", start);
            outcomes.push_back(expected.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        // A row with one outcome too few would make the loop below read past the end of outcomes,
        // so a wrong count ends the test here and names the program.
        ASSERT_EQ(outcomes.size(), values.size()) << code;
        for (size_t k = 0; k < values.size(); ++k) {
            std::string got = BothLoops(code, values[k]);
            // The rows give a real by its bits alone, so the seven characters of "number:" are
            // removed. Other prefixes stay, and a result that turned from a real into an int32
            // still fails.
            if (got.rfind("number:", 0) == 0) got.erase(0, 7);
            EXPECT_EQ(got, outcomes[k]) << code << " of value " << k;
        }
    }
    for (const RValue& v : values) {
        RValue value = v;
        RValue_Free(&value);
    }
}

// A mod or div by an integer constant gives, bit for bit and in every loop, what the same operation
// gives with the divisor held in a local as a real: for every divisor's shape (1 and -1, powers of
// two, small and large odd ones, negative ones, the int32 limits, 0's error) and dividends at the
// divisor's edges, fractions, -0, the 2^53 and int64 edges, infinities and NaN, integers of each
// kind and a text; with the dividend an argument (its kind tested), in a loop (the constant read
// from the window) and a real every way there (made from a constant, no kind test).
TEST_F(MathInlineTest, ModAndDivByAConstantGiveWhatTheyGiveByALocal) {
    // 65537 is 2^16 + 1, next to a power of two without being one. The lowest int32 is written as
    // -2147483647 - 1 because 2147483648 does not fit in an int. A divisor of 0 is there for its
    // error, which the constant and the local must both raise.
    const int64_t divisors[] = {
        1,  -1,   2,     -2,    4,       16,         1024,        1 << 30,         3, -3, 7, 10,
        60, 1000, -1000, 65537, 1000003, 2147483647, -2147483647, -2147483647 - 1, 0};
    // Dividends used with each divisor. Near 2^62 doubles lie 1024 apart above it, and
    // 9223372036854774784 is the largest double below 2^63, so these are the last values before a
    // conversion to int64 no longer fits.
    const double fixed[] = {0.0,
                            -0.0,
                            1,
                            -1,
                            7.5,
                            -7.5,
                            0.25,
                            -1e-300,
                            2147483647.0,
                            -2147483648.0,
                            2147483648.0,
                            4503599627370497.0,
                            9007199254740992.0,
                            9007199254740994.0,
                            -9007199254740994.0,
                            4611686018427388928.0,  // 2^62 + 1024
                            -4611686018427388928.0,
                            9223372036854774784.0,  // 2^63 - 1024
                            -9223372036854775808.0,
                            9223372036854775808.0,
                            1e19,
                            -1e19,
                            1e300,
                            kInf,
                            -kInf,
                            kNaN,
                            -kNaN,
                            5e-324};
    const auto text = [](double v) {
        char buffer[64];
        // Seventeen significant digits are enough for a double to be read back as exactly the same
        // one. With fewer, the constant in the program could differ from the value that the edge
        // was computed for.
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        return std::string(buffer);
    };
    // The loop runs its body once, since i goes from 0 to 1 and the test is i < 1. It is there for
    // the shape of the code, with a jump back to top, and not to repeat the operation.
    const std::string loopHead =
        "pushi.e 0\npop.v.i local.i\ntop:\npushl.v i\npushi.e 1\nset.i.v lt\nbf done\n";
    const std::string loopTail =
        "pop.v.v local.r\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "done:\npushl.v r\nret.v\n";
    for (const char* op : {"mod", "rem"}) {
        for (const int64_t d : divisors) {
            const std::string k = std::to_string(d);
            const std::string byConstant = std::string("push.i ") + k + "\n" + op + ".i.v\n";
            const std::string byLocal = std::string("pushl.v y\n") + op + ".v.v\n";
            // Placed in front of the constant's programs too, although they never read y, so the
            // two programs of a pair differ only in how the divisor is reached. r gets a value
            // before the loop, so it is set even on the path that skips the body.
            const std::string setY =
                "push.i " + k + "\nconv.i.v\npop.v.v local.y\npushi.e 0\npop.v.i local.r\n";
            std::vector<double> dividends(std::begin(fixed), std::end(fixed));
            // For d = 16 these are 15, 16, 17, 48, 16.5, 16 * 2^31 + 1 and 16 * 2^32, and the loop
            // below adds each with both signs. They are the places where the quotient or the
            // remainder changes, and two quotients too large for an int32.
            for (const double edge :
                 {double(d) - 1, double(d), double(d) + 1, 3.0 * double(d), double(d) + 0.5,
                  double(d) * 2147483648.0 + 1, double(d) * 4294967296.0})
                for (const double sign : {1.0, -1.0}) dividends.push_back(sign * edge);
            // The dividend as the argument, then in a loop.
            std::vector<RValue> values;
            for (const double v : dividends) values.push_back(Real(v));
            // d * 5 + 1 is computed in int64, where it cannot overflow for these divisors, and the
            // cast then keeps the low 32 bits. For 2147483647 the product plus one is 10737418236,
            // which becomes 2147483644.
            for (const int64_t n : {int64_t(-7), int64_t(d) * 5 + 1})
                values.push_back(Value(VALUE_INT32, int64_t(int32_t(n))));
            values.push_back(Value(VALUE_INT64, INT64_MIN));
            values.push_back(Value(VALUE_INT64, int64_t(1) << 62));
            values.push_back(Value(VALUE_BOOL, 0x3FF0000000000000));
            values.push_back(Text("4"));
            // Each pair holds the same program with the constant and with the local, first
            // straight through and then inside the loop. The prefix that takes x is added where
            // they are run.
            const std::pair<std::string, std::string> shapes[] = {
                {setY + "pushl.v x\n" + byConstant + "ret.v\n", setY + "pushl.v x\n" + byLocal + "ret.v\n"},
                {setY + loopHead + "pushl.v x\n" + byConstant + loopTail,
                 setY + loopHead + "pushl.v x\n" + byLocal + loopTail},
            };
            for (const auto& [constant, local] : shapes) {
                for (const RValue& x : values) {
                    SCOPED_TRACE(std::string(kTakeX) + constant);
                    const std::string got = BothLoops(std::string(kTakeX) + constant, x);
                    // (An integer's kind with an int32 divisor is not what it is with a real one: those
                    // only agree across the loops.)
                    if (RValue_Kind(&x) == VALUE_REAL || RValue_Kind(&x) == VALUE_BOOL) {
                        // In the table of the test above, the int32 -7 mod the constant 65537
                        // stays int32:-7, while mod a real divisor it gives a number. The int64
                        // values and the text are likewise checked only between the loops.
                        EXPECT_EQ(got, BothLoops(std::string(kTakeX) + local, x)) << op << " by " << d;
                    }
                }
            }
            for (const RValue& v : values) {
                // values is built anew for each divisor, with its own text, so it is released
                // here, inside the divisor's loop.
                RValue x = v;
                RValue_Free(&x);
            }
            // The dividend a real on every way: a constant made a value, then the operation in a loop.
            for (const double v : dividends) {
                // Writes the dividend into the program as a constant and keeps it in s. The result
                // goes back into s in the tail, so the local holds the outcome of an arithmetic
                // operation when the loop comes round again.
                const std::string start =
                    setY + "push.d " + text(v) + "\nconv.d.v\npop.v.v local.s\n" + loopHead;
                const std::string tail =
                    "pop.v.v local.s\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
                    "done:\npushl.v s\nret.v\n";
                SCOPED_TRACE(start + "pushl.v s\n" + byConstant + tail);
                // These programs do not begin with the prefix and never read their argument.
                // Real(0) is passed only because BothLoops takes one.
                EXPECT_EQ(BothLoops(start + "pushl.v s\n" + byConstant + tail, Real(0)),
                          BothLoops(start + "pushl.v s\n" + byLocal + tail, Real(0)))
                    << op << " by " << d << " of " << text(v);
            }
        }
    }
    // What the two give, spelt out where a shortcut would go wrong: a zero remainder keeps the
    // dividend's sign, the quotient is truncated toward zero, the int64 edges and the truncation of a
    // real past them.
    const std::pair<std::string, RValue> spelt[] = {
        {"push.i 3\nmod.i.v", Real(-6)},   {"push.i -3\nmod.i.v", Real(7)},
        {"push.i 16\nmod.i.v", Real(-17)}, {"push.i 1000003\nmod.i.v", Real(-9223372036854775808.0)},
        {"push.i 7\nrem.i.v", Real(-13)},  {"push.i -7\nrem.i.v", Real(-9223372036854775808.0)},
        {"push.i 16\nrem.i.v", Real(-17)}, {"push.i 60\nrem.i.v", Real(1e19)},
    };
    // Entry k belongs to entry k above. -13 rem 7 is -1, where rounding down would give -2. 1e19
    // does not fit in an int64 and is taken as -2^63, so divided by 60 it gives
    // -153722867280912930, a negative quotient from two positive numbers. -2^63 by -7 is positive
    // and still fits.
    const char* expected[] = {"number:-0x0p+0", "number:0x1p+0",
                              "number:-0x1p+0", "number:-0x1.49c22p+19",
                              "number:-0x1p+0", "number:0x1.2492492492492p+60",
                              "number:-0x1p+0", "number:-0x1.1111111111111p+57"};
    // The number of turns comes from spelt, so expected must have an entry for each of its rows.
    for (size_t k = 0; k < std::size(spelt); ++k)
        EXPECT_EQ(
            BothLoops(std::string(kTakeX) + "pushl.v x\n" + spelt[k].first + "\nret.v\n", spelt[k].second),
            expected[k])
            << spelt[k].first;
}

}  // namespace
