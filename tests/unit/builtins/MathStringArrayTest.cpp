// The maths, string and array families through the builtin table: results from tables of cases,
// the error texts, the random generator's seeding, the tolerance rules, and the array edge cases
// (growth, out-of-range texts, overlapping copies, sorting by kind and by bytes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "runtime/Object.h"
#include "support/BuiltinCall.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Compare.h"

namespace {

RValue N(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}
RValue S(const char* text) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    InitStringValue(&v, text);
    return v;
}
// Each item is stored as a real. A new array starts without this value's reference, so IncRef
// gives it one before the pointer is stored, and the caller owes one RValue_Free. A test that
// hands the array to a builtin and wants to read it afterwards must take another reference first,
// because a call releases its arguments.
RValue A(std::vector<double> items) {
    auto* array = new RefDynamicArrayOfRValue(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_SetReal(&array->m_items[i], items[i]);
    array->IncRef();
    RValue v{};
    v.pRefArray = array;
    v.kind = VALUE_ARRAY;
    return v;
}
// Leaves the value's reference alone, so a test can print the same array after several calls and
// free it at the end.
std::string Text(const RValue& v) {
    ValueText text;
    ValueToString(text, &v);
    return text.CStr();
}

class MathStringArray : public ProgramTest {
protected:
    // The maths group is registered when "abs" is absent from the table, with that one name
    // standing for the whole group. Registering it again over a filled table would add its names
    // twice, which NamesAreRegisteredOnceWithTheirCounts checks against.
    void SetUp() override {
        ProgramTest::SetUp();
        g_MathEpsilon = kDefaultMathEpsilon;
        if (!HasBuiltin("abs")) Builtins_RegisterMathGroup();
    }
    // The tolerance is a global that TheToleranceRules leaves at 1e-11, so it goes back to the
    // default here. Otherwise a later test in the same process would compare numbers by the wrong
    // rule.
    void TearDown() override {
        g_MathEpsilon = kDefaultMathEpsilon;
        ProgramTest::TearDown();
    }
    static bool HasBuiltin(const char* name) {
        for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
            if (std::strcmp(BuiltinFunctionName(id), name) == 0) return true;
        return false;
    }
    // The result's text as string() gives it, or the error text.
    static std::string Run(const char* name, std::vector<RValue> args) {
        // The call releases the arguments, so a counted value in args must carry a reference of
        // its own. The result is turned into text before RValue_Free, which may drop the last
        // reference to the string or array it holds.
        BuiltinOutcome out = CallBuiltin(name, std::move(args));
        std::string text = out.error.empty() ? Text(out.result) : "error: " + out.error;
        RValue_Free(&out.result);
        return text;
    }
    static double Real(const char* name, std::vector<RValue> args) {
        // An error is reported as a failure but doesn't stop the test, so a table loop still runs
        // its remaining rows. The number is read out before the result is freed.
        BuiltinOutcome out = CallBuiltin(name, std::move(args));
        EXPECT_EQ(out.error, "") << name;
        const double d = out.Real();
        RValue_Free(&out.result);
        return d;
    }
};

// A count of -1 marks a builtin that takes a varying number of arguments: median is called below
// with none and with four, array_create with one and with two.
TEST_F(MathStringArray, NamesAreRegisteredOnceWithTheirCounts) {
    ExpectRegisteredOnce({{"abs", 1},           {"round", 1},        {"min", -1},           {"median", -1},
                          {"clamp", 3},         {"point_direction", 4}, {"randomise", 0},   {"randomize", 0},
                          {"dot_product_normalized", 4}, {"math_get_epsilon", 0}, {"string", 1},
                          {"string_format", 3}, {"string_hash_to_newline", 1}, {"array_create", -1},
                          {"array_length_1d", 1}, {"array_set_2D_post", 4}, {"@@array_set_owner@@", 1},
                          {"array_sort", 2}});
}

// Directions are in degrees with y growing downwards: from (0,0) to (0,10) is 270, to (0,-10) is
// 90, and lengthdir_y(1, 90) is -1. Two equal points give direction 0. angle_difference wraps into
// -180 up to but not including 180, so 10 against 350 is 20 and 180 against 0 is -180.
TEST_F(MathStringArray, Numbers) {
    const double pi = 3.141592653589793;
    // Halves round to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. NaN and
    // 1e300 round to 0. An even count takes the upper middle as median, so 1,2,3,4 gives 3. clamp
    // applies the lower bound before the upper one: clamp(5, 10, 0) rises to 10, then drops to 0.
    // Results very near zero become 0, as for sin(0.000001), and arccos accepts 1.000005 as if it
    // were 1.
    const struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"round", {0.5}, 0}, {"round", {1.5}, 2}, {"round", {-2.5}, -2}, {"round", {2.5}, 2}, {"round", {3.5}, 4},
        {"round", {1e300}, 0}, {"round", {NAN}, 0}, {"sign", {NAN}, -1}, {"sign", {-0.0}, 0}, {"sign", {-3}, -1},
        {"frac", {-2.25}, -0.25}, {"median", {3, 1, 2, 4}, 3}, {"median", {}, 0}, {"mean", {}, 0},
        {"mean", {1, 2, 3, 6}, 3}, {"clamp", {5, 10, 0}, 0}, {"clamp", {5, 0, 10}, 5}, {"lerp", {10, 20, 0.25}, 12.5},
        {"sin", {pi}, 0}, {"sin", {0.000001}, 0}, {"dcos", {90}, 0}, {"arccos", {1.000005}, 0},
        {"point_direction", {0, 0, 0, 10}, 270}, {"point_direction", {0, 0, 0, -10}, 90},
        {"point_direction", {0, 0, 0, 0}, 0}, {"point_direction", {0, 0, -1, 0}, 180},
        {"point_distance", {0, 0, 3, 4}, 5}, {"lengthdir_y", {1, 90}, -1}, {"lengthdir_y", {10, 0}, 0},
        {"angle_difference", {10, 350}, 20}, {"angle_difference", {350, 10}, -20},
        {"angle_difference", {180, 0}, -180}, {"dot_product", {1, 2, 3, 4}, 11}, {"power", {2, 10}, 1024},
        {"logn", {2, 8}, 3}, {"degtorad", {180}, pi}, {"max", {}, 0}, {"min", {3, 1, 2}, 1},
    };
    // The comparison is exact, so the rows that expect 0 from sin(pi) or dcos(90) fail on even the
    // smallest floating-point remainder. The first argument goes into the message, or 0 where a
    // row has none.
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(N(d));
        EXPECT_EQ(Real(c.name, args), c.expected) << c.name << " " << (c.args.empty() ? 0 : c.args[0]);
    }
    // The snap to zero must stay narrow: 0.01 is small, but its sine has to survive.
    EXPECT_NE(Real("sin", {N(0.01)}), 0.0);
    // EXPECT_EQ treats -0 and 0 as equal, so the sign needs signbit. In the same way NaN differs
    // from itself, and the clamp result below has to go through isnan.
    EXPECT_TRUE(std::signbit(Real("lengthdir_x", {N(1), N(90)})));  // -0, not a tiny negative
    EXPECT_EQ(Real("lengthdir_x", {N(1), N(90)}), 0.0);
    EXPECT_TRUE(std::isnan(Real("clamp", {N(NAN), N(0), N(1)})));
}

// The limits next to the accepted values: arccos takes 1.000005 in the table above but refuses
// 1.1. The degree variant darcsin reports under the name arcsin, NaN has a text apart from the one
// for negative numbers, and -0.0 does not count as negative, so sqrt returns it with its sign.
TEST_F(MathStringArray, DomainErrorsRaiseTheirTexts) {
    EXPECT_EQ(Run("arccos", {N(1.1)}), "error: Error in function arccos().");
    EXPECT_EQ(Run("darcsin", {N(-2)}), "error: Error in function arcsin().");
    EXPECT_EQ(Run("sqrt", {N(-1)}), "error: Cannot apply sqrt to negative number.");
    EXPECT_EQ(Run("sqrt", {N(NAN)}), "error: Cannot apply sqrt to NaN");
    EXPECT_TRUE(std::signbit(Real("sqrt", {N(-0.0)})));
}

TEST_F(MathStringArray, MinAndMaxKeepTheChosenArgumentsKind) {
    EXPECT_EQ(Run("max", {N(1), S("5")}), "5");
    // The text "5" would look the same for a real 5, so the kind is checked as well. max compares
    // the string by its number but hands back the argument itself, still a string.
    BuiltinOutcome out = CallBuiltin("max", {N(1), S("5")});
    EXPECT_EQ(RValue_Kind(&out.result), uint32_t(VALUE_STRING));
    RValue_Free(&out.result);
    // NaN between two equal numbers must neither win nor spoil the comparison with what follows
    // it.
    EXPECT_EQ(Real("max", {N(2), N(NAN), N(2)}), 2);
}

TEST_F(MathStringArray, TheToleranceRules) {
    // Out-of-range settings (1, -0.1 and NaN) leave the tolerance as it was. Zero is accepted but
    // becomes 1e-11, so the tolerance does not reach zero.
    const struct {
        double set;
        double expected;
    } cases[] = {{0.001, 0.001}, {1, 0.001}, {-0.1, 0.001}, {NAN, 0.001}, {0, 1e-11}};
    for (const auto& c : cases) {
        // The tolerance goes to 0.001 before a row that sets something else, so reading 0.001
        // afterwards shows that the new value was refused. The first row skips this, and its own
        // call has to move the tolerance away from the default.
        if (c.set != 0.001) Real("math_set_epsilon", {N(0.001)});
        // Called directly, not through Real, so the row judges the tolerance that results and not
        // whether the call reported an error.
        CallBuiltin("math_set_epsilon", {N(c.set)});
        EXPECT_EQ(Real("math_get_epsilon", {}), c.expected) << c.set;
    }
}

TEST_F(MathStringArray, ASeedRepeatsEveryDraw) {
    // The four draws share one generator, so their order is part of the expected sequence.
    // Changing it between the two runs would break the comparison even with a correct seed.
    auto draws = [&] {
        std::vector<double> out;
        out.push_back(Real("random", {N(100)}));
        out.push_back(Real("irandom", {N(5)}));
        out.push_back(Real("irandom_range", {N(3), N(1)}));
        out.push_back(Real("random_range", {N(-1), N(1)}));
        return out;
    };
    Real("random_set_seed", {N(42)});
    const std::vector<double> first = draws();
    Real("random_set_seed", {N(42)});
    EXPECT_EQ(draws(), first);
    // Reading the seed after eight draws still gives 42: it reports what was set, not the
    // generator's moving state.
    EXPECT_EQ(Real("random_get_seed", {}), 42);
    // Both bounds can be drawn and may come in either order: irandom_range(3, 1) stays within 1 to
    // 3, and irandom(-5) within -5 to 0. The rounds go on from seed 42, so a failure repeats on
    // the next run.
    for (int i = 0; i < 200; ++i) {
        const double a = Real("irandom", {N(1)});
        EXPECT_TRUE(a == 0 || a == 1);
        const double b = Real("irandom_range", {N(3), N(1)});
        EXPECT_TRUE(b >= 1 && b <= 3 && b == std::floor(b));
        const double c = Real("irandom", {N(-5)});
        EXPECT_TRUE(c >= -5 && c <= 0);
    }
    EXPECT_EQ(Real("irandom", {N(0)}), 0);
}

TEST_F(MathStringArray, Strings) {
    // Positions count characters from 1. string_copy treats start 0 as 1, but string_delete with 0
    // changes nothing. The width in string_format covers the integer part, with the point and
    // decimals added: 5 and 2 make 5+1+2 = 8 characters, "    3.14". Replacement runs left to
    // right without searching the inserted text again, so "aaa" with "aa" to "b" gives "ba". A
    // zero byte set into "abc" at 2 ends the text there, leaving "a".
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* expected;
    } cases[] = {
        {"string", {N(1)}, "1"}, {"string", {N(1.5)}, "1.50"}, {"string", {N(-0.25)}, "-0.25"},
        {"string", {N(INFINITY)}, "inf"}, {"string_format", {N(3.14159), N(5), N(2)}, "    3.14"},
        {"string_format", {N(12), N(3), N(0)}, " 12"}, {"string_format", {N(-1.5), N(2), N(1)}, "-1.5"},
        {"string_format", {S("x"), N(5), N(5)}, "x"}, {"chr", {N(233)}, "\xC3\xA9"}, {"chr", {N(-1)}, "\x7F"},
        // two decimals rounded as printf rounds them: a tie to even, the binary value below a tie
        {"string", {N(0.125)}, "0.12"}, {"string", {N(2.675)}, "2.67"}, {"string", {N(-0.001)}, "-0.00"},
        {"string", {N(99.75)}, "99.75"}, {"string_format", {N(2.5), N(0), N(0)}, "2"},
        {"string_format", {N(1e-7), N(2), N(3)}, " 0.000"}, {"string_format", {N(-0.125), N(1), N(2)}, "-0.12"},
        {"string_format", {N(NAN), N(4), N(1)}, "   nan"},
        {"chr", {N(0)}, ""}, {"ansi_char", {N(256)}, ""}, {"string_char_at", {S("h\xC3\xA9llo"), N(2)}, "\xC3\xA9"},
        {"string_char_at", {S("abc"), N(0)}, "a"}, {"string_char_at", {S("abc"), N(4)}, ""},
        {"string_copy", {S("abcdef"), N(0), N(2)}, "ab"}, {"string_copy", {S("abc"), N(2), N(99)}, "bc"},
        {"string_copy", {S("abc"), N(5), N(1)}, ""}, {"string_copy", {S("abc"), N(1), N(-1)}, ""},
        {"string_delete", {S("abcdef"), N(2), N(3)}, "aef"}, {"string_delete", {S("abc"), N(0), N(1)}, "abc"},
        {"string_delete", {S("abc"), N(3), N(10)}, "ab"}, {"string_insert", {S("X"), S("abc"), N(0)}, "Xabc"},
        {"string_delete", {S("the brass lamp of old"), N(11), N(3)}, "the brass p of old"},
        {"string_delete", {S("h\xC3\xA9llo world"), N(2), N(2)}, "hlo world"},
        {"string_delete", {S("abcdefghij"), N(1), N(10)}, ""}, {"string_delete", {S("ab"), N(2), N(1)}, "a"},
        {"string_delete", {N(12345), N(2), N(2)}, "145"}, {"string_delete", {S("abc"), N(4), N(1)}, "abc"},
        {"string_insert", {S("X"), S("abc"), N(99)}, "abcX"},
        {"string_replace_all", {S("aaa"), S("aa"), S("b")}, "ba"},
        {"string_replace_all", {S("banana"), S("a"), S("aa")}, "baanaanaa"},
        {"string_replace_all", {S("Hi {n}, {n}!"), S("{n}"), S("Bo")}, "Hi Bo, Bo!"},
        {"string_replace", {S("h\xC3\xA9llo l"), S("l"), S("L")}, "h\xC3\xA9Llo l"},
        {"string_replace_all", {S("\xC3\xA9" "a\xC3\xA9" "a"), S("a"), S("b")}, "\xC3\xA9" "b\xC3\xA9" "b"},
        {"string_replace_all", {N(1211), S("1"), S("x")}, "x2xx"},
        {"string_replace", {S("a.b.c"), S("."), S("")}, "ab.c"}, {"string_replace_all", {S("abc"), S(""), S("x")}, "abc"},
        {"string_repeat", {S("ab"), N(3)}, "ababab"}, {"string_repeat", {S("ab"), N(0)}, ""},
        {"string_letters", {S("a1-\xC3\xA9 B")}, "aB"}, {"string_digits", {S("x1.2")}, "12"},
        {"string_lettersdigits", {S("a1-\xC3\xA9 B")}, "a1B"}, {"string_upper", {S("abc\xC3\xA9")}, "ABC\xC3\x89"},
        {"string_lower", {S("ABC\xC3\x89")}, "abc\xC3\xA9"}, {"string_hash_to_newline", {S("a#b")}, "a\r\nb"},
        {"string_hash_to_newline", {S("a\\#b")}, "a\\#b"}, {"string_set_byte_at", {S("abc"), N(2), N(0)}, "a"},
        {"string_set_byte_at", {S("abc"), N(4), N(65)}, "error: string_set_byte_at : index beyond end of string"},
        {"real", {S("12abc")}, "12"}, {"real", {S("  3.5")}, "3.50"},
        {"real", {S("abc")}, "error: unable to convert string \"abc\" to number"},
    };
    // A call releases its arguments, so a row's strings are good for one call. A second pass over
    // the table would need references taken first.
    for (const auto& c : cases) EXPECT_EQ(Run(c.name, c.args), c.expected) << c.name;
}

TEST_F(MathStringArray, StringPositionsAndCounts) {
    // Literals such as "\xC3\xA9" "a" are split because a hex escape takes in as many hex digits
    // as follow, and the letter a is one. string_pos_ext starts after the given position: "a" in
    // "banana" from 2 is found at 4. string_last_pos_ext looks at or before it, so 5 also gives 4.
    // string_count includes overlaps, 3 for "aa" in "aaaa". string_byte_at clamps its index to the
    // text, while string_ord_at gives -1 past the end.
    const struct {
        const char* name;
        std::vector<RValue> args;
        double expected;
    } cases[] = {
        {"string_length", {N(3.5)}, 4}, {"string_length", {S("h\xC3\xA9llo")}, 5},
        {"string_length", {S("abcdefghijklmnopq")}, 17}, {"string_length", {S("abcdefghij\xC3\xA9klmnopqrs")}, 20},
        {"string_length", {S("")}, 0},
        // a search from a start past a non-ASCII character, and one over one to the match or the end
        {"string_pos_ext", {S("a"), S("\xC3\xA9xxa\xC3\xA9" "a"), N(1)}, 4},
        {"string_pos_ext", {S("a"), S("\xC3\xA9xxa\xC3\xA9" "a"), N(4)}, 6},
        {"string_pos_ext", {S("a"), S("x\xC3\xA9" "a"), N(0)}, 3}, {"string_pos_ext", {S("z"), S("ab\xC3\xA9"), N(0)}, 0},
        {"string_pos_ext", {S(""), S("\xC3\xA9xy"), N(1)}, 2}, {"string_pos", {S("y"), S("\xC3\xA9xy")}, 3},
        {"string_byte_length", {S("h\xC3\xA9llo")}, 6}, {"string_pos", {S(""), S("abc")}, 0},
        {"string_pos", {S("c"), S("abc")}, 3}, {"string_pos_ext", {S("a"), S("banana"), N(2)}, 4},
        // one ASCII character: over whole words, in the last bytes, after or before a non-ASCII one
        {"string_pos", {S(" "), S("open the door with key ")}, 5}, {"string_pos", {S("q"), S("abcdefghijklmnopq")}, 17},
        {"string_pos", {S("z"), S("abcdefghijklmnopqrstuvwxy")}, 0}, {"string_pos", {S("x"), S("abcdefgh\xC3\xA9x")}, 10},
        {"string_pos", {S("b"), S("ab\xC3\xA9")}, 2}, {"string_pos", {S("5"), N(12345)}, 5},
        {"string_pos", {S(" "), S("\xC3\xA9 abcdefgh")}, 2}, {"string_pos", {S("h"), S("abcdefgh12345678")}, 8},
        {"string_pos", {S("x0"), S("Score 10  x0")}, 11}, {"string_pos", {S("abc"), S("ab")}, 0},
        {"string_pos", {S("lo"), S("h\xC3\xA9llo")}, 4}, {"string_pos", {S("\xC3\xA9l"), S("h\xC3\xA9llo")}, 2},
        {"string_pos_ext", {S("na"), S("banana"), N(3)}, 5}, {"string_pos_ext", {S("a"), S("banana"), N(6)}, 0},
        {"string_pos_ext", {S("a"), S("banana"), N(9)}, 0},
        {"string_pos_ext", {S("a"), S("banana"), N(-1)}, 0}, {"string_last_pos", {S("a"), S("banana")}, 6},
        {"string_last_pos_ext", {S("a"), S("banana"), N(5)}, 4}, {"string_last_pos_ext", {S("a"), S("banana"), N(0)}, 0},
        {"string_count", {S("aa"), S("aaaa")}, 3}, {"string_count", {S("\xC3\xA9"), S("\xC3\xA9\xC3\xA9")}, 2},
        {"string_count", {S(""), S("abc")}, 3}, {"string_count", {S("ana"), S("banana")}, 2},
        {"string_count", {S("\xC3\xA9"), S("abc")}, 0}, {"string_count", {S("1"), N(1211)}, 3},
        {"string_count", {S("a"), S("\xC3\xA9" "a\xC3\xA9" "a")}, 2}, {"string_ord_at", {S("abc"), N(9)}, -1},
        {"string_ord_at", {S(""), N(1)}, -1}, {"ord", {S("\xC3\xA9")}, 233}, {"ord", {S("")}, 0},
        {"string_byte_at", {S("abc"), N(9)}, 'c'}, {"string_byte_at", {S("abc"), N(3)}, 'c'},
        {"string_byte_at", {S("abc"), N(1)}, 'a'}, {"string_byte_at", {S("abc"), N(0)}, 'a'},
        {"string_byte_at", {S("abc"), N(-4)}, 'a'}, {"string_byte_at", {S(""), N(1)}, 0},
        {"string_byte_at", {S("h\xC3\xA9"), N(3)}, 0xA9}, {"string_byte_at", {N(705), N(2)}, '0'},
    };
    for (const auto& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
}

TEST_F(MathStringArray, ArraysGrowAndReportTheirTexts) {
    // Without a fill value the elements are 0, and a negative length gives an empty array, not an
    // error. Strings inside an array are printed with quotes, unlike a string on its own.
    EXPECT_EQ(Run("array_create", {N(3)}), "[ 0,0,0 ]");
    EXPECT_EQ(Run("array_create", {N(-1)}), "[  ]");
    EXPECT_EQ(Run("array_create", {N(2), S("x")}), "[ \"x\",\"x\" ]");
    EXPECT_EQ(Run("array_create", {N(4), N(1.5)}), "[ 1.50,1.50,1.50,1.50 ]");
    EXPECT_EQ(Run("array_create", {N(1), N(7)}), "[ 7 ]");
    EXPECT_EQ(Run("array_length", {N(3)}), "undefined");
    // A length past 32 bits is refused, not cut to its low 32 bits (negative for 2^31 and 1e12);
    // a negative one past 32 bits is still below 1.
    EXPECT_EQ(Run("array_create", {N(1e12)}), "error: Unable to grow array to 1000000000000 elements");
    EXPECT_EQ(Run("array_create", {N(2147483648.0), N(7)}),
              "error: Unable to grow array to 2147483648 elements");
    EXPECT_EQ(Run("array_create", {N(-1e12)}), "[  ]");
    {
        // The new array is held by the result alone: freeing the result lets it go.
        BuiltinOutcome made = CallBuiltin("array_create", {N(2)});
        // The kind must be confirmed before pRefArray is read, since the pointer means something
        // only for an array value.
        ASSERT_EQ(RValue_Kind(&made.result), uint32_t(VALUE_ARRAY));
        EXPECT_EQ(made.result.pRefArray->m_refCount, 1);
        RValue_Free(&made.result);
    }

    RValue a = A({1, 2, 3});
    // One reference is taken before each call that gets the array, including those that end in an
    // error, because the call releases it. Without this the first array_set would free the array
    // that the checks below still read.
    RValue_TakeReference(a.kind, a.ptr);
    // Writing index 5 of a three-element array grows it to six, and the gap at 3 and 4 is filled
    // with 0.
    EXPECT_EQ(Run("array_set", {a, N(5), N(1)}), "undefined");
    EXPECT_EQ(Text(a), "[ 1,2,3,0,0,1 ]");
    RValue_TakeReference(a.kind, a.ptr);
    EXPECT_EQ(Run("array_set", {a, N(-1), N(1)}), "error: array_set :: variable Index [-1] out of range [6]");
    RValue_TakeReference(a.kind, a.ptr);
    // Reading does not grow the array: index 6 with length 6 is already out of range, although
    // array_set could write there.
    EXPECT_EQ(Run("array_get", {a, N(6)}), "error: array_get :: Index [6] out of range [6]");
    EXPECT_EQ(Run("array_set", {N(1), N(0), N(1)}), "error: array_set :: argument 0 is not an array");
    RValue_TakeReference(a.kind, a.ptr);
    // At the same index the two forms differ: array_set_post refuses to write past the end, while
    // array_set_pre grows the array to 7 and returns the value it stored.
    EXPECT_EQ(Run("array_set_post", {a, N(6), N(1)}), "error: array_set_post :: variable Index [6] out of range [6]");
    RValue_TakeReference(a.kind, a.ptr);
    EXPECT_EQ(Run("array_set_pre", {a, N(6), N(9)}), "9");
    EXPECT_EQ(a.pRefArray->m_length, 7);
    RValue_Free(&a);
}

TEST_F(MathStringArray, InsertDeleteAndCopy) {
    // The array goes in as the first argument and the other list follows it. Deleting clips its
    // count, so 99 from index 1 removes the rest, and an index equal to the length is accepted and
    // removes nothing. Inserting past the end pads with 0: 7 at index 5 of {1,2} leaves three
    // zeros between.
    const struct {
        const char* name;
        std::vector<double> array;
        std::vector<double> more;
        const char* expected;  // the array after the call, or the error
    } cases[] = {
        {"array_delete", {1, 2, 3}, {1, 99}, "[ 1 ]"},
        {"array_delete", {1, 2, 3}, {3, 1}, "[ 1,2,3 ]"},
        {"array_delete", {1, 2, 3}, {4, 1}, "error: array_delete :: index is not within the array bounds"},
        {"array_delete", {1, 2, 3}, {-1, 1}, "error: array_delete :: base index cannot be negative"},
        {"array_insert", {1, 2}, {5, 7}, "[ 1,2,0,0,0,7 ]"},
        {"array_insert", {1, 2}, {1, 7, 8}, "[ 1,7,8,2 ]"},
        {"array_push", {1}, {2, 3}, "[ 1,2,3 ]"},
        {"array_resize", {1, 2, 3}, {0}, "[  ]"},
        {"array_resize", {1}, {3}, "[ 1,0,0 ]"},
        {"array_resize", {1}, {1e12}, "error: Unable to grow array to 1000000000000 elements"},
        {"array_resize", {1, 2}, {-1e12}, "[  ]"},
    };
    for (const auto& c : cases) {
        RValue a = A(c.array);
        std::vector<RValue> args{a};
        // The copy in args and the local each need a reference. The call gives up one, and the
        // other keeps the array alive so that its changed contents can be printed.
        RValue_TakeReference(a.kind, a.ptr);
        for (double d : c.more) args.push_back(N(d));
        const std::string r = Run(c.name, args);
        // rfind with position 0 matches at the very start, which makes it a prefix test. A row
        // that expects an error compares the message, the others compare the array.
        EXPECT_EQ(r.rfind("error: ", 0) == 0 ? r : Text(a), c.expected) << c.name;
        RValue_Free(&a);
    }
    // Copies within one array read what the source held before the copy, in either direction.
    const struct {
        double di, si;
        const char* expected;
    } copies[] = {{1, 0, "[ 1,1,2 ]"}, {0, 1, "[ 2,3,3 ]"}};
    for (const auto& c : copies) {
        RValue a = A({1, 2, 3});
        // The array appears twice among the arguments and is released once for each place, so two
        // references are taken on top of the local one.
        RValue_TakeReference(a.kind, a.ptr);
        RValue_TakeReference(a.kind, a.ptr);
        Run("array_copy", {a, N(c.di), a, N(c.si), N(2)});
        EXPECT_EQ(Text(a), c.expected);
        RValue_Free(&a);
    }
}

TEST_F(MathStringArray, PopEqualsAndSort) {
    RValue empty = A({});
    RValue_TakeReference(empty.kind, empty.ptr);
    EXPECT_EQ(Run("array_pop", {empty}), "undefined");
    RValue_Free(&empty);

    RValue a = A({3, 1, 2});
    RValue_TakeReference(a.kind, a.ptr);
    Run("array_sort", {a, N(1)});  // a number is a function id: none here, so nothing is sorted
    RValue_TakeReference(a.kind, a.ptr);
    // The direction is chosen by a value of kind boolean: true sorts upwards, false downwards. The
    // values are built by hand because N() would make a real.
    RValue yes{};
    yes.val = 1;
    yes.kind = VALUE_BOOL;
    Run("array_sort", {a, yes});
    EXPECT_EQ(Text(a), "[ 1,2,3 ]");
    RValue no{};
    no.val = 0;
    no.kind = VALUE_BOOL;
    RValue_TakeReference(a.kind, a.ptr);
    Run("array_sort", {a, no});
    EXPECT_EQ(Text(a), "[ 3,2,1 ]");
    RValue_TakeReference(a.kind, a.ptr);
    EXPECT_EQ(Run("array_pop", {a}), "1");
    EXPECT_EQ(Text(a), "[ 3,2 ]");

    // At this point the first array holds 3 and 2 after the pop. Its reference is renewed for the
    // second comparison, while the two arrays compared with it are used once, so the call that
    // receives them releases their last reference.
    RValue b = A({3, 2.000001});
    RValue_TakeReference(a.kind, a.ptr);
    EXPECT_EQ(Run("array_equals", {a, b}), "1");  // within the tolerance
    // A different length settles the result even though the elements present in both arrays match.
    RValue c = A({3});
    RValue_TakeReference(a.kind, a.ptr);
    EXPECT_EQ(Run("array_equals", {a, c}), "0");
    RValue_Free(&a);
    EXPECT_EQ(Run("array_equals", {N(1)}), "error: array_equals :: takes 2 arguments");

    // Strings sort by their bytes: 'B' before 'a'.
    auto* strings = new RefDynamicArrayOfRValue(3);
    // The strings' references pass straight into the array, so freeing the array is enough and the
    // elements are not released separately.
    strings->m_items[0] = S("b");
    strings->m_items[1] = S("a");
    strings->m_items[2] = S("B");
    strings->IncRef();
    RValue s{};
    s.pRefArray = strings;
    s.kind = VALUE_ARRAY;
    RValue_TakeReference(s.kind, s.ptr);
    Run("array_sort", {s, yes});
    EXPECT_EQ(Text(s), "[ \"B\",\"a\",\"b\" ]");
    RValue_Free(&s);
}

}  // namespace
