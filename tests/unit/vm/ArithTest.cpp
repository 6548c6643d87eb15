/*
 * Pins down what the arithmetic, bitwise, shift and conversion instructions compute and which
 * errors they raise. Most tests are tables: Check runs a program through the fixture's Run and
 * compares the kind and then the value left on top, while CheckErrors compares the first line of
 * the raised message. In a two-operand instruction the first type letter belongs to the right
 * operand, pushed last, and the second to the left one, so push.d 5, push.i 2, sub.i.d is 5 - 2.
 * The last tests also call handlers directly on a HandStack, for operands and states the tables do
 * not reach.
 */
#include <limits>
#include <vector>

#include "ArithSupport.h"
#include "vm/VM_Errors.h"

namespace {

// What a program leaves on top: a number, an int64, a bool, a string, or NaN of the runtime.
struct Expect {
    // The kind decides which other field counts: text for a string, i64 for an int64, number for
    // the rest, bools included (1.0 or 0.0). The helpers below fill the fields by position, so
    // their order matters.
    uint32_t kind;
    double number = 0;
    int64_t i64 = 0;
    const char* text = nullptr;
};
// An int32 that conv.i.v turns into a value is a real, so Num also serves the int32 rows. An int64
// keeps its kind and needs I64, which stays exact where a double would round.
Expect Num(double d) { return {VALUE_REAL, d}; }
Expect I64(int64_t v) { return {VALUE_INT64, 0, v}; }
Expect Boolean(bool b) { return {VALUE_BOOL, b ? 1.0 : 0.0}; }
// Keeps just the pointer, so the text must outlive the row; the tables pass string literals.
Expect Text(const char* t) { return {VALUE_STRING, 0, 0, t}; }

struct Row {
    const char* program;
    Expect expect;
};

class ValueInstructions : public ProgramTest {
protected:
    // Runs each row on its own, since Run rebuilds the code table for every program, and picks the
    // comparison by the expected kind.
    void Check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.program);
            RValue r = Run(row.program);
            // The kind must match before a member of the value is read. Being an ASSERT, it leaves
            // Check at the first wrong kind and the remaining rows do not run, whereas a wrong
            // value below is reported and the loop goes on.
            ASSERT_EQ(r.kind & kKindMask, row.expect.kind);
            switch (row.expect.kind) {
                case VALUE_INT64: EXPECT_EQ(r.v64, row.expect.i64); break;
                case VALUE_STRING: EXPECT_EQ(TextOf(r), row.expect.text); break;
                default:
                    // NaN is unequal to itself, so it needs its own test. Any NaN passes here; the
                    // bit pattern is checked in ScriptValueForms.
                    if (std::isnan(row.expect.number)) EXPECT_TRUE(std::isnan(r.val));
                    else EXPECT_DOUBLE_EQ(r.val, row.expect.number);
                    break;
            }
            // Run hands its result over to the caller, so a string result has to be released here.
            RValue_Free(&r);
        }
    }
    void CheckErrors(const std::vector<std::pair<const char*, const char*>>& rows) {
        for (const auto& [program, message] : rows) {
            SCOPED_TRACE(program);
            // Each expected message has text, so a program that raises nothing fails its row too.
            // The comparison is exact, including the uneven spacing around the colons in some
            // messages.
            EXPECT_EQ(FirstLine(RunError(program)), message);
        }
    }
};

}  // namespace

// Integer sums wrap in the width of the result: int32 2147483647 + 1 gives -2147483648, while an
// int32 with an int64 is added as int64. In the string row with 1.7, "2.9" is cut to 2 first,
// hence 3.7 and not 4.6.
TEST_F(ValueInstructions, AddOverEveryTypePair) {
    Check({
        {"push.d 1.5\npush.d 2\nadd.d.d\nconv.d.v", Num(3.5)},
        {"push.d 1.5\npush.i 2\nadd.i.d\nconv.d.v", Num(3.5)},
        {"push.d 1.5\npush.l 2\nadd.l.d\nconv.d.v", Num(3.5)},
        {"push.i 2\npush.d 1.5\nadd.d.i\nconv.d.v", Num(3.5)},
        {"push.l 2\npush.d 1.5\nadd.d.l\nconv.d.v", Num(3.5)},
        {"push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.v", Num(-2147483648.0)},
        {"push.i 2\npush.l 5\nadd.l.i\nconv.l.v", I64(7)},
        {"push.l 9223372036854775807\npush.i 1\nadd.i.l\nconv.l.v", I64(std::numeric_limits<int64_t>::min())},
        {"push.l 2\npush.l 5\nadd.l.l\nconv.l.v", I64(7)},
        // a string on the right is parsed and truncated to int32 before a double adds it
        {"push.d 1.7\npush.s \"2.9\"\nadd.s.d\nconv.d.v", Num(3.7)},
        {"push.i 3\npush.s \"40\"\nadd.s.i\nconv.i.v", Num(43)},
        {"push.l 3\npush.s \"40\"\nadd.s.l\nconv.l.v", I64(43)},
        {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v", Text("abcd")},
        {"push.s \"\"\npush.s \"cd\"\nadd.s.s\nconv.s.v", Text("cd")},
        // a variable operand makes the result a value of the result's kind
        {"push.i 2\nconv.i.v\npush.l 5\nadd.l.v", Num(7)},
        {"push.l 2\nconv.l.v\npush.l 5\nadd.l.v", I64(7)},
        {"push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\nadd.v.v", Text("ab")},
        // a typed string with a string value on either side (a constant added as it is pushed)
        {"push.s \"a\"\nconv.s.v\npush.s \"b\"\nadd.s.v", Text("ab")},
        {"push.s \"a\"\npush.s \"b\"\nconv.s.v\nadd.v.s", Text("ab")},
        {"push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\nadd.v.v\npush.s \"c\"\nadd.s.v\npush.s \"d\"\nadd.s.v",
         Text("abcd")},
        // a chain of adds: each result, held by the stack alone, is appended to where its text
        // lies (in its record's block, then a block of its own once it outgrows that)
        {"push.s \"a\"\nconv.s.v\npush.s \"0123456789abcdef\"\nconv.s.v\nadd.v.v\npush.s \"ghijklmnopqrstuv\"\nconv.s.v\n"
         "add.v.v\npush.s \"wxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\nconv.s.v\nadd.v.v\npush.s \"!\"\nconv.s.v\nadd.v.v",
         Text("a0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!")},
        {"push.b 1\nconv.b.v\npush.d 2\nadd.d.v", Num(3)},
        // selectors the member does not know run the typed form
        {"push.d 1\npush.d 2\nadd.d.d 3\nconv.d.v", Num(3)},
    });
    // The side of the string matters. With a string on the left and a number on the right, add
    // raises an execution error even if the text is numeric. With the number on the left the text
    // is parsed, and a failed parse names float for a double and int64 for an int32.
    CheckErrors({
        {"push.s \"2\"\npush.d 1\nadd.d.s", "DoAdd :: Execution Error"},
        {"push.s \"2\"\nconv.s.v\npush.d 1\nconv.d.v\nadd.v.v", "DoAdd :: Execution Error"},
        {"push.s \"2\"\nconv.s.v\npush.d 1\nadd.d.v", "DoAdd :: Execution Error"},
        {"push.b 1\npush.d 1\nadd.d.b", "DoAdd :: Execution Error"},
        {"push.f 1\npush.d 1\nadd.d.f", "DoAdd :: Execution Error"},
        {"push.d 1\npush.s \"x\"\nadd.s.d", "unable to convert string \"x\" to float"},
        {"push.i 1\npush.s \"x\"\nadd.s.i", "unable to convert string \"x\" to int64"},
    });
}

// Unlike add, sub keeps the fraction of a parsed string: 5 - "1.5" is 3.5. A number times a string
// repeats the text, so 3 and "ab" give "ababab". Integer products wrap (65536 * 65536 is 2^32,
// which leaves 0 in an int32) and integer quotients drop the fraction toward zero, so -7 / 2 is
// -3.
TEST_F(ValueInstructions, SubMulDivOverTheirPairs) {
    Check({
        {"push.d 5\npush.i 2\nsub.i.d\nconv.d.v", Num(3)},
        {"push.i -2147483648\npush.i 1\nsub.i.i\nconv.i.v", Num(2147483647.0)},
        {"push.i 2\npush.l 5\nsub.l.i\nconv.l.v", I64(-3)},
        {"push.d 5\npush.s \"1.5\"\nsub.s.d\nconv.d.v", Num(3.5)},
        {"push.s \"10\"\npush.s \"4\"\nsub.s.s\nconv.d.v", Num(6)},
        {"push.d 2.5\npush.i 2\nmul.i.d\nconv.d.v", Num(5)},
        {"push.i 65536\npush.i 65536\nmul.i.i\nconv.i.v", Num(0)},
        {"push.l 3\npush.l -4\nmul.l.l\nconv.l.v", I64(-12)},
        {"push.d 3\npush.s \"ab\"\nmul.s.d\nconv.s.v", Text("ababab")},
        {"push.i 2\npush.s \"xy\"\nmul.s.i\nconv.s.v", Text("xyxy")},
        {"push.i 0\npush.s \"ab\"\nmul.s.i\nconv.s.v", Text("")},
        {"push.d -2\npush.s \"ab\"\nmul.s.d\nconv.s.v", Text("")},
        {"push.i 7\npush.i 2\ndiv.i.i\nconv.i.v", Num(3)},
        {"push.i -7\npush.i 2\ndiv.i.i\nconv.i.v", Num(-3)},
        {"push.l 9\npush.i 2\ndiv.i.l\nconv.l.v", I64(4)},
        {"push.d 7\npush.i 2\ndiv.i.d\nconv.d.v", Num(3.5)},
        {"push.d 1\npush.d 0\ndiv.d.d\nconv.d.v", Num(std::numeric_limits<double>::infinity())},
        {"push.d 6\npush.s \"4\"\ndiv.s.d\nconv.d.v", Num(1.5)},
        // the most negative integer divided by -1 wraps to itself
        {"push.i -2147483648\npush.i -1\ndiv.i.i\nconv.i.v", Num(-2147483648.0)},
        {"push.l -9223372036854775808\npush.l -1\ndiv.l.l\nconv.l.v", I64(std::numeric_limits<int64_t>::min())},
    });
    // A zero divisor raises for integer operands, whereas the double division in the table above
    // yields infinity. Repeating text needs the count on the left: a string on the left of mul is
    // refused.
    CheckErrors({
        {"push.i 1\npush.i 0\ndiv.i.i", "DoDiv :: Divide by zero"},
        {"push.l 1\npush.i 0\ndiv.i.l", "DoDiv :: Divide by zero"},
        {"push.s \"a\"\npush.d 2\nmul.d.s", "DoMul :: Execution Error"},
        {"push.s \"a\"\npush.s \"b\"\nmul.s.s", "DoMul :: Execution Error"},
        {"push.b 1\npush.d 2\nsub.d.b", "DoSub:: Execution Error"},
        {"push.d 1\npush.s \"abc\"\nsub.s.d", "unable to convert string \"abc\" to float"},
        {"push.d 1\npush.s \"q\"\nconv.s.v\ndiv.v.d", "unable to convert string \"q\" to float"},
    });
}

// Here rem is the whole quotient and mod the remainder: for 7 and 2 they give 3 and 1. The
// remainder takes the sign of the left operand, so -7 mod 2 is -1 and 7 mod -3 is 1. rem truncates
// both operands before dividing, while mod keeps the fractions: 7 mod 2.5 is 7 - 2 * 2.5 = 2.
TEST_F(ValueInstructions, RemAndModTruncateTowardZero) {
    Check({
        {"push.i 7\npush.i 2\nrem.i.i\nconv.i.v", Num(3)},
        {"push.i -7\npush.i 2\nrem.i.i\nconv.i.v", Num(-3)},
        {"push.d 7.9\npush.d 2.5\nrem.d.d\nconv.d.v", Num(3)},   // (int64)7.9 / (int64)2.5
        {"push.i 7\npush.d 2.9\nrem.d.i\nconv.d.v", Num(3)},     // int32 7 / (int32)2.9
        {"push.d 9\npush.l 2\nrem.l.d\nconv.l.v", I64(4)},
        {"push.l -9\npush.d 2\nrem.d.l\nconv.d.v", Num(-4)},
        {"push.i -2147483648\npush.i -1\nrem.i.i\nconv.i.v", Num(-2147483648.0)},
        {"push.i 7\npush.i 2\nmod.i.i\nconv.i.v", Num(1)},
        {"push.i -7\npush.i 2\nmod.i.i\nconv.i.v", Num(-1)},
        {"push.d 7.5\npush.d 2\nmod.d.d\nconv.d.v", Num(1.5)},
        {"push.d -7.5\npush.i 2\nmod.i.d\nconv.d.v", Num(-1.5)},
        {"push.i 7\npush.d 2.5\nmod.d.i\nconv.d.v", Num(2)},
        {"push.l 7\npush.l -3\nmod.l.l\nconv.l.v", I64(1)},
        {"push.i -2147483648\npush.i -1\nmod.i.i\nconv.i.v", Num(0)},
        {"push.s \"7\"\npush.d 4\nmod.d.s\nconv.d.v", Num(3)},
    });
    // Because rem truncates first, divisors such as 0.5 and 0.9 become 0 and count as division by
    // zero. mod refuses a double divisor that is merely tiny, as 1e-11 shows.
    CheckErrors({
        {"push.d 1\npush.d 0.5\nrem.d.d", "DoRem :: Divide by zero"},
        {"push.i 1\npush.i 0\nrem.i.i", "DoRem :: Divide by zero"},
        {"push.i 1\npush.d 0.9\nrem.d.i", "DoRem :: Divide by zero"},
        {"push.d 1\npush.d 1e-11\nmod.d.d", "DoMod :: Divide by zero"},
        {"push.i 1\npush.i 0\nmod.i.i", "DoMod :: Divide by zero"},
        {"push.d 1\npush.l 0\nmod.l.d", "DoMod :: Divide by zero"},
        {"push.b 1\npush.b 1\nrem.b.b", "DoRem :: Execution Error"},
    });
    RValue small = Run("push.d 1\npush.d 1e-9\nmod.d.d\nconv.d.v");  // above the divisor floor
    // Together with the refused 1e-11 this brackets the smallest accepted divisor between 1e-11
    // and 1e-9. The remainder itself is below 1e-9, so the tolerance has to be far smaller than
    // that to mean anything.
    EXPECT_NEAR(small.val, std::fmod(1.0, 1e-9), 1e-18);
}

TEST_F(ValueInstructions, BitwiseAndShifts) {
    Check({
        {"push.d 6\npush.d 3\nand.d.d\nconv.d.v", Num(2)},
        {"push.d 6.9\npush.i 3\nand.i.d\nconv.d.v", Num(2)},
        {"push.d 7\npush.b 1\nand.b.d\nconv.d.v", Num(1)},
        {"push.b 1\npush.d 6\nand.d.b\nconv.d.v", Num(0)},
        {"push.i 12\npush.i 10\nand.i.i\nconv.i.v", Num(8)},
        {"push.l 12\npush.i 10\nor.i.l\nconv.l.v", I64(14)},
        {"push.d 6\npush.b 1\nor.b.d\nconv.d.v", Num(7)},
        {"push.i 12\npush.i 10\nxor.i.i\nconv.i.v", Num(6)},
        {"push.b 1\npush.i 2\nand.b.b\nconv.b.v", Boolean(true)},
        {"push.b 0\npush.i 2\nor.b.b\nconv.b.v", Boolean(true)},
        {"push.b 1\npush.i 2\nxor.b.b\nconv.b.v", Boolean(false)},
        {"push.b 1\npush.b 0\nxor.b.b\nconv.b.v", Boolean(true)},
        {"push.s \"6\"\npush.d 3\nand.d.s\nconv.d.v", Num(2)},
        {"push.i 1\npush.i 33\nshl.i.i\nconv.i.v", Num(2)},
        {"push.l 1\npush.i 40\nshl.i.l\nconv.l.v", I64(int64_t(1) << 40)},
        {"push.d 3\npush.i 2\nshl.i.d\nconv.d.v", Num(12)},
        {"push.i 1\npush.d 31\nshl.d.i\nconv.d.v", Num(-2147483648.0)},
        {"push.i -8\npush.i 1\nshr.i.i\nconv.i.v", Num(-4)},
        {"push.i -8\npush.i 1\nshr.i.i unsigned\nconv.i.v", Num(2147483644)},
        {"push.d -8\npush.d 1\nshr.d.d\nconv.d.v", Num(18446744073709551612.0)},
        {"push.i -8\npush.d 1\nshr.d.i\nconv.d.v", Num(4294967292.0)},
        {"push.l -8\npush.i 1\nshr.i.l unsigned\nconv.l.v", I64(0x7FFFFFFFFFFFFFFCll)},
        {"push.l -8\npush.i 65\nshr.i.l\nconv.l.v", I64(-4)},
    });
    // Which pairs are supported differs between the operators: a double with a bool on the right
    // works for or in the table above, but raises for xor.
    CheckErrors({
        {"push.d 5\npush.b 1\nxor.b.d", "DoXor :: Execution Error"},
        {"push.i 5\npush.b 1\nand.b.i", "DoAnd :: Execution Error"},
        {"push.s \"x\"\npush.d 1\nshl.d.s", "unable to convert string \"x\" to float"},
    });
}

TEST_F(ValueInstructions, NegAndNot) {
    Check({
        {"push.d 2.5\nneg.d.d\nconv.d.v", Num(-2.5)},
        {"push.f 1.5\nneg.f.f\nconv.f.v", Num(-1.5)},
        {"push.i 5\nneg.i.i\nconv.i.v", Num(-5)},
        {"push.i -2147483648\nneg.i.i\nconv.i.v", Num(-2147483648.0)},
        {"push.l 5\nneg.l.l\nconv.l.v", I64(-5)},
        {"push.b 1\nneg.b.b\nconv.i.v", Num(-1)},
        {"push.s \"2.5\"\nneg.s.s", Num(-2.5)},                 // the string slot becomes a value
        {"push.s \"2.5\"\nconv.s.v\nneg.v.v", Num(-2.5)},
        {"push.l 4\nconv.l.v\nneg.v.v", I64(-4)},
        {"push.b 1\nconv.b.v\nneg.v.v", Expect{VALUE_BOOL, -1.0}},  // the kind is kept
        {"push.i 2\nnot.b.b\nconv.b.v", Boolean(false)},
        {"push.b 0\nnot.b.b\nconv.b.v", Boolean(true)},
        {"push.d 1\nnot.d.d\nconv.d.v", Num(-2)},
        {"push.f 2.7\nnot.f.f\nconv.f.v", Num(-3)},
        {"push.i 0\nnot.i.i\nconv.i.v", Num(-1)},
        {"push.l 0\nnot.l.l\nconv.l.v", I64(-1)},
        {"push.s \"5\"\nnot.s.s", Num(-6)},
        {"push.d 5\nconv.d.v\nnot.v.v", Num(-6)},
    });
    CheckErrors({{"push.s \"abc\"\nneg.s.s", "unable to convert string \"abc\" to float"},
                 {"push.s \"abc\"\nnot.s.s", "unable to convert string \"abc\" to float"}});
}

// A number counts as true when it is above one half: 0.5 and -3 are false, 0.51 and 3 are true.
// Narrowing to int32 keeps the low 32 bits, so 4294967297 (2^32 + 1) becomes 1. Text converted to
// an integer may have trailing characters, as "12abc" gives 12. The float to double conversion
// drops the fraction: 2.7 becomes 2.
TEST_F(ValueInstructions, ConvBetweenTypes) {
    Check({
        {"push.f 2.7\nconv.f.d\nconv.d.v", Num(2)},
        {"push.d 0.5\nconv.d.b\nconv.b.v", Boolean(false)},
        {"push.d 0.51\nconv.d.b\nconv.b.v", Boolean(true)},
        {"push.f 0.75\nconv.f.b\nconv.b.v", Boolean(true)},
        {"push.i 3\nconv.i.b\nconv.b.v", Boolean(true)},
        {"push.l -3\nconv.l.b\nconv.b.v", Boolean(false)},
        {"push.i 5\nconv.i.v", Num(5)},                        // a number, not an int32
        {"push.l 7\nconv.l.v", I64(7)},
        {"push.i 5\nconv.b.v", Boolean(true)},
        {"push.s \"hi\"\nconv.s.v", Text("hi")},
        {"push.d 0.1\nconv.d.s\nconv.s.v", Text("0.1")},
        {"push.f 1.5\nconv.f.s\nconv.s.v", Text("1.5")},
        {"push.i -7\nconv.i.s\nconv.s.v", Text("-7")},
        {"push.l 123456789012\nconv.l.s\nconv.s.v", Text("123456789012")},
        {"push.b 1\nconv.b.s\nconv.s.v", Text("true")},
        {"push.b 0\nconv.b.s\nconv.s.v", Text("false")},
        {"push.s \"12abc\"\nconv.s.i\nconv.i.v", Num(12)},
        {"push.s \"4294967297\"\nconv.s.i\nconv.i.v", Num(1)},
        {"push.s \"-9000000000\"\nconv.s.l\nconv.l.v", I64(-9000000000ll)},
        {"push.s \"2.5\"\nconv.s.d\nconv.d.v", Num(2.5)},
        {"push.s \"2.5\"\nconv.s.f\nconv.f.v", Num(2.5)},
        {"push.s \"true\"\nconv.s.b\nconv.b.v", Boolean(true)},
        {"push.s \"0.2\"\nconv.s.b\nconv.b.v", Boolean(false)},
        {"push.l 4294967297\nconv.l.i\nconv.i.v", Num(1)},
        {"push.i -1\nconv.i.l\nconv.l.v", I64(-1)},
        {"push.d -2.7\nconv.d.i\nconv.i.v", Num(-2)},
        {"push.d 1e300\nconv.d.l\nconv.l.v", I64(std::numeric_limits<int64_t>::min())},
        {"push.b 1\nconv.b.d\nconv.d.v", Num(1)},
        {"push.i 3\nconv.i.f\nconv.f.v", Num(3)},
        {"push.d 3.9\nconv.d.v\nconv.v.i\nconv.i.v", Num(3)},
        {"push.s \"q\"\nconv.s.v\nconv.v.s\nconv.s.v", Text("q")},
        {"push.d 3\nconv.d.v\nconv.v.v", Num(3)},
    });
    // A failed parse names the target type: float, int64 or bool. A target type without a
    // conversion ends in the general execution error.
    CheckErrors({
        {"push.s \"zz\"\nconv.s.d", "unable to convert string \"zz\" to float"},
        {"push.s \"zz\"\nconv.s.l", "unable to convert string \"zz\" to int64"},
        {"push.s \"zz\"\nconv.s.b", "unable to convert string \"zz\" to bool"},
        {"push.d 1\nconv.d.u", "DoConv :: Execution Error"},
    });
}

// The number after an instruction selects another set of rules for value operands. With 1, add
// joins "a" and 1 to "a1", which the plain form refuses; with 2 it adds "2" and 3 as numbers. Text
// that is no number gives NaN instead of an error, and so does mod by 0. Bitwise forms work on 32
// bits: a shift by 33 shifts by 1, and -8 shifted right by 1 is -4, or 2147483644 when unsigned.
// neg with 2 just converts, so "3" gives 3.
TEST_F(ValueInstructions, ScriptValueForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Check({
        {"push.s \"a\"\nconv.s.v\npush.d 1\nconv.d.v\nadd.v.v 1", Text("a1")},
        {"push.d 1.5\nconv.d.v\npush.b 1\nconv.b.v\nadd.v.v 1", Num(2.5)},
        {"push.s \"2\"\nconv.s.v\npush.d 3\nconv.d.v\nadd.v.v 2", Num(5)},
        {"push.d 7\nconv.d.v\npush.s \"2\"\nconv.s.v\nsub.v.v 1", Num(5)},
        {"push.d 2\nconv.d.v\npush.s \"3\"\nconv.s.v\nmul.v.v 1", Num(6)},
        {"push.d 1\nconv.d.v\npush.d 4\nconv.d.v\ndiv.v.v 1", Num(0.25)},
        {"push.d -7\nconv.d.v\npush.d 2\nconv.d.v\nmod.v.v 1", Num(-1)},
        {"push.d 5\nconv.d.v\npush.d 0\nconv.d.v\nmod.v.v 1", Num(nan)},
        {"push.d 5\nconv.d.v\npush.d inf\nconv.d.v\nmod.v.v 1", Num(5)},
        {"push.s \"x\"\nconv.s.v\npush.d 1\nconv.d.v\nsub.v.v 1", Num(nan)},
        {"push.d 4294967295\nconv.d.v\npush.d 1\nconv.d.v\nand.v.v 1", Num(1)},
        {"push.d 5\nconv.d.v\npush.d 3\nconv.d.v\nor.v.v 4", Num(7)},
        {"push.d 5\nconv.d.v\npush.d 3\nconv.d.v\nxor.v.v 1", Num(6)},
        {"push.d 1\nconv.d.v\npush.d 33\nconv.d.v\nshl.v.v 1", Num(2)},
        {"push.d -8\nconv.d.v\npush.d 1\nconv.d.v\nshr.v.v 1", Num(-4)},
        {"push.d -8\nconv.d.v\npush.d 1\nconv.d.v\nshr.v.v 1 unsigned", Num(2147483644)},
        {"push.s \"3\"\nconv.s.v\nneg.v.v 1", Num(-3)},
        {"push.s \"3\"\nconv.s.v\nneg.v.v 2", Num(3)},
        {"push.s \"\"\nconv.s.v\nnot.v.v 1\nconv.b.v", Boolean(true)},
        {"push.d 5\nconv.d.v\nnot.v.v 2", Num(-6)},
        {"push.s \"x\"\nconv.s.v\nconv.v.b 1\nconv.b.v", Boolean(true)},
        {"push.s \"12\"\nconv.s.v\nconv.v.d 2", Num(12)},
    });
    // NaN of these forms has the runtime's bit pattern.
    RValue r = Run("push.s \"x\"\nconv.s.v\nneg.v.v 1");
    uint64_t bits;
    // Copies the raw bits, since comparing doubles cannot tell one NaN from another.
    std::memcpy(&bits, &r.val, 8);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
}

// Operands that bytecode cannot build: the reduction messages name the handler and the side.
TEST_F(ValueInstructions, ReductionErrorsNameHandlerAndSide) {
    struct Case {
        VMHandler handler;
        uint32_t opcode;
        uint32_t rightKind;  // the right operand is the value; the left an int32 slot (or both values)
        bool valueOnLeft;
        const char* message;
    };
    // In these messages ":1:" stands for the right operand and ":2:" for the left, so rows with
    // valueOnLeft expect ":2:". The wording differs by handler: DoMul has one text for null and
    // array alike, and DoShl names no side for an array.
    const Case cases[] = {
        {DoAdd, 0x0C, VALUE_ARRAY, false, "DoAdd :1: illegal array use"},
        {DoAdd, 0x0C, VALUE_PTR, false, "DoAdd :1: illegal pointer use"},
        {DoAdd, 0x0C, VALUE_UNDEFINED, false, "DoAdd :1: undefined value"},
        {DoAdd, 0x0C, VALUE_NULL, false, "DoAdd :1: Malformed variable"},
        {DoAdd, 0x0C, VALUE_ARRAY, true, "DoAdd :2: illegal array use"},
        {DoSub, 0x0D, VALUE_PTR, true, "DoSub :2: illegal pointer use"},
        {DoDiv, 0x09, VALUE_UNDEFINED, false, "DoDiv :1: undefined value"},
        {DoRem, 0x0A, VALUE_OBJECT, true, "DoRem :2: Malformed variable"},
        {DoMod, 0x0B, VALUE_ARRAY, false, "DoMod :1: illegal array use"},
        {DoMul, 0x08, VALUE_NULL, false, "DoMul :1: Variable is malformed"},
        {DoMul, 0x08, VALUE_ARRAY, true, "DoMul :2: Variable is malformed"},
        {DoShl, 0x13, VALUE_ARRAY, false, "DoShl :: illegal array use"},
        {DoShl, 0x13, VALUE_UNDEFINED, true, "DoShl :2: undefined value"},
        {DoShr, 0x14, VALUE_PTR, false, "DoShr :1: illegal pointer use"},
        {DoAnd, 0x0E, VALUE_NULL, true, "DoAnd :2: Malformed variable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new stack for each case, so nothing left behind by a handler that raised reaches the
        // next one.
        HandStack s;
        RValue bad = Value(c.rightKind);
        uint32_t word;
        // The left operand is pushed first. The type fields of the word must match that layout,
        // right operand first: 5 marks the value and 2 the int32 slot. With the bad value on the
        // left the word therefore carries 2, 5, otherwise 5, 2.
        if (c.valueOnLeft) {
            s.PushValue(bad);
            s.Push<int32_t>(1);
            word = vm::MakeWord(c.opcode, 2, 5, 0);
        } else {
            s.Push<int32_t>(1);
            s.PushValue(bad);
            word = vm::MakeWord(c.opcode, 5, 2, 0);
        }
        // The handler is called without the interpreter loop; the context of the hand-made stack
        // stands in for a running program.
        std::string message = FirstLine(RaisedMessage([&] { c.handler(word, s.sp, nullptr, &s.context); }));
        EXPECT_EQ(message, c.message);
    }
    const std::pair<uint32_t, const char*> unary[] = {
        {VALUE_ARRAY, "DoNeg :1: illegal array use"}, {VALUE_PTR, "DoNeg :1: illegal pointer use"},
        {VALUE_UNDEFINED, "DoNeg :1: undefined value"}, {VALUE_NULL, "DoNeg :1: Malformed variable"}};
    // One operand lies on the stack, so DoNeg reports it as side 1.
    for (const auto& [kind, message] : unary) {
        HandStack s;
        s.PushValue(Value(kind));
        EXPECT_EQ(FirstLine(RaisedMessage([&] { DoNeg(vm::MakeWord(0x11, 5, 5, 0), s.sp, nullptr, &s.context); })),
                  message);
    }
    HandStack n;
    n.PushValue(Value(VALUE_ARRAY));
    EXPECT_EQ(FirstLine(RaisedMessage([&] { DoNot(vm::MakeWord(0x12, 5, 5, 0), n.sp, nullptr, &n.context); })),
              "DoNot :: illegal array use");
    // Pushed above the array of the check before; the handler looks at the top value, so the
    // message changes to the one for a pointer.
    n.PushValue(Value(VALUE_PTR));
    EXPECT_EQ(FirstLine(RaisedMessage([&] { DoNot(vm::MakeWord(0x12, 5, 5, 0), n.sp, nullptr, &n.context); })),
              "DoNot :: Malformed variable");
}

TEST_F(ValueInstructions, ConvOfSpecialValues) {
    // Undefined and null share one message when converted to type 0, in contrast to the conversion
    // to bool below, which accepts null.
    const std::pair<uint32_t, const char*> refused[] = {
        {VALUE_UNDEFINED, "DoConv :1: illegal undefined/null use"}, {VALUE_NULL, "DoConv :1: illegal undefined/null use"},
        {VALUE_PTR, "DoConv :1: illegal pointer use"},            {VALUE_ARRAY, "DoConv :1: illegal array use"},
        {VALUE_UNSET, "DoConv :1: Could not find variable"},      {VALUE_VEC3, "DoConv :1: Malformed variable"}};
    for (const auto& [kind, message] : refused) {
        HandStack s;
        s.PushValue(Value(kind));
        EXPECT_EQ(FirstLine(RaisedMessage([&] { DoConv(vm::MakeWord(0x07, 5, 0, 0), s.sp, nullptr, &s.context); })),
                  message);
    }
    // undefined and null to bool are false without complaint
    HandStack b;
    b.PushValue(Value(VALUE_NULL));
    uint8_t* sp = DoConv(vm::MakeWord(0x07, 5, 4, 0), b.sp, nullptr, &b.context);
    // The stack grows downward, so removing data raises the pointer. The 16-byte value is replaced
    // by a 4-byte bool slot, which leaves the top 16 - 4 = 12 bytes higher.
    EXPECT_EQ(sp, b.sp + 12);
    int32_t v;
    std::memcpy(&v, sp, 4);
    EXPECT_EQ(v, 0);
    // while errors are suppressed an unset value is left in place and the run ends
    HandStack u;
    u.PushValue(Value(VALUE_UNSET));
    // Stays in force until the end of the test, so the error sets PendingErrorFlag and DoConv
    // returns to its caller.
    ErrorSuppressionScope quiet;
    EXPECT_EQ(DoConv(vm::MakeWord(0x07, 5, 0, 0), u.sp, nullptr, &u.context), u.sp);
    EXPECT_TRUE(PendingErrorFlag);
    // Moving pc to the end of the code is how a handler stops the run when it returns instead of
    // raising.
    EXPECT_EQ(u.context.pc, u.context.codeSize);
}

// Two outcomes of a suppressed error are covered: add carries on with a substitute value, while a
// division by zero ends the run. In both the stack must have the depth that a successful
// instruction leaves.
TEST_F(ValueInstructions, SuppressedErrorsStillLeaveAWellFormedStack) {
    ErrorSuppressionScope quiet;
    // the parse of the string pairs of add only reports: the value 0 is used
    RValue r = Run("push.d 1.5\npush.s \"x\"\nadd.s.d\nconv.d.v");
    EXPECT_TRUE(PendingErrorFlag);
    // The run reached its conv.d.v, so the result is a proper real: 1.5 plus the substitute 0.
    EXPECT_EQ(r.kind & kKindMask, uint32_t(VALUE_REAL));
    EXPECT_EQ(r.val, 1.5);
    HandStack s;
    s.Push<int32_t>(5);
    s.Push<int32_t>(0);
    uint8_t* sp = DoDiv(vm::MakeWord(0x09, 2, 2, 0), s.sp, nullptr, &s.context);
    // Two int32 slots go and one result slot stays, so the top rises by 4 bytes just as after a
    // valid division. The content of that slot is not checked.
    EXPECT_EQ(sp, s.sp + 4);
    EXPECT_EQ(s.context.pc, s.context.codeSize);  // the run ends after the handler
}

