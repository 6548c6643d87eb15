// ValueCompare from one table of pairs (the precision builtin's rule: builtins/DsBuiltinsTest.cpp).
#include <cmath>
#include <limits>

#include "DsTestSupport.h"

namespace {

// One row of the table: ValueCompare(a, b, eps) must return exactly the expected number, not
// merely one of the same sign. An eps of 0 asks for the exact comparison, and "what" names the row
// when it fails.
struct CompareCase {
    const char* what;
    RValue a;
    RValue b;
    double eps;
    // Besides -1, 0 and 1 this can be -2, the answer for undefined against a real in either order.
    int32_t expected;
};

// The tolerance lies between the rows' differences: 1 and 1.000000001 are 1e-9 apart and equal, 1
// and 1.0000001 are 1e-7 apart and ordered.
constexpr double kEps = 1e-08;
// Infinity minus infinity is NaN, so a tolerance test on the difference alone could not find two
// equal infinities equal.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class Compare : public DsTest {};

// An answer of 1 often means "not equal" rather than "greater": NaN against 5, text "abc" against
// 10 and an array against a real give 1 in both orders. Code that sorts by this function cannot
// assume that swapping the operands flips the sign.
TEST_F(Compare, TableOfPairs) {
    // Two separate array objects: arrays are equal by identity, so a1 equals itself but not a2. A
    // value of array kind with no array behind it does not equal even itself, yet it equals
    // undefined.
    RefDynamicArrayOfRValue* arrA = NewArrayObject();
    RefDynamicArrayOfRValue* arrB = NewArrayObject();
    RValue a1 = Value(VALUE_ARRAY), a2 = Value(VALUE_ARRAY), noArray = Value(VALUE_ARRAY);
    a1.pRefArray = arrA;
    a2.pRefArray = arrB;
    // Two elements of one array have a defined address order. They are never read, so they need no
    // values. The pointer at the lower address compares as the greater one.
    int lowHigh[2];
    RValue pLow = Value(VALUE_PTR), pHigh = Value(VALUE_PTR);
    pLow.ptr = &lowHigh[0];
    pHigh.ptr = &lowHigh[1];
    const RValue undef = Value(VALUE_UNDEFINED);
    // Some rows depend on number widths. 16777217 is 2^24 + 1, which single precision rounds to
    // 16777216, so the int32 equals the real while the int64 does not. The int32 limits differ by
    // 4294967295, which would wrap to -1 in 32 bits, so plain subtraction would give the wrong
    // sign. The last row puts a map mark into the kind and still expects equality with 0.
    const std::vector<CompareCase> cases = {
        {"0.1+0.2 = 0.3 at the default precision", Real(0.1 + 0.2), Real(0.3), kEps, 0},
        {"1 = 1.000000001", Real(1), Real(1.000000001), kEps, 0},
        {"1 < 1.0000001", Real(1), Real(1.0000001), kEps, -1},
        {"exact: 0.1+0.2 != 0.3", Real(0.1 + 0.2), Real(0.3), 0, 1},
        {"NaN vs 5", Real(kNaN), Real(5), kEps, 1},
        {"5 vs NaN", Real(5), Real(kNaN), kEps, 1},
        {"exact: NaN equals a real", Real(kNaN), Real(5), 0, 0},
        {"exact: NaN equals a bool", Real(kNaN), Bool(true), 0, 0},
        {"NaN vs int32", Real(kNaN), Int32(5), 0, 1},
        {"NaN vs int64", Real(kNaN), Int64(5), 0, 1},
        {"+inf = +inf", Real(kInf), Real(kInf), kEps, 0},
        {"+inf vs -inf", Real(kInf), Real(-kInf), kEps, 1},
        {"-inf vs +inf", Real(-kInf), Real(kInf), kEps, -1},
        {"int32 16777217 = real 16777216 (single precision)", Int32(16777217), Real(16777216), kEps, 0},
        {"real 16777216 = int32 16777217", Real(16777216), Int32(16777217), kEps, 0},
        {"int64 16777217 != real 16777216", Int64(16777217), Real(16777216), kEps, 1},
        {"int32 max vs int32 min", Int32(2147483647), Int32(-2147483647 - 1), kEps, 1},
        {"int32 min vs int32 max", Int32(-2147483647 - 1), Int32(2147483647), kEps, -1},
        {"int32 vs int64", Int32(3), Int64(3), kEps, 0},
        {"bool vs int32 truncates", Bool(true), Int32(1), kEps, 0},
        {"bool vs real within tolerance", Bool(true), Real(1.000000001), kEps, 0},
        {"real 10 = text 10", Real(10), S("10"), kEps, 0},
        {"text 10 = real 10", S("10"), Real(10), kEps, 0},
        {"real 10 vs text 10.0000001 (no tolerance)", Real(10), S("10.0000001"), kEps, -1},
        {"real 10 vs text abc", Real(10), S("abc"), kEps, 1},
        {"text abc vs real 10", S("abc"), Real(10), kEps, 1},
        {"int32 vs text", Int32(7), S("9"), kEps, -1},
        {"text vs int64", S("9"), Int64(7), kEps, 1},
        {"bool true = text true", Bool(true), S("true"), kEps, 0},
        {"bool true = text 1", Bool(true), S("1"), kEps, 0},
        {"bool true vs text maybe", Bool(true), S("maybe"), kEps, 1},
        {"texts by unsigned bytes", S("a"), S("\xC3"), kEps, -1},
        {"shorter text first", S("ab"), S("abc"), kEps, -1},
        {"equal texts", S("abc"), S("abc"), kEps, 0},
        {"no text = empty text", Value(VALUE_STRING), S(""), kEps, 0},
        {"no text vs text", Value(VALUE_STRING), S("x"), kEps, 1},
        {"text vs no text", S("x"), Value(VALUE_STRING), kEps, 1},
        {"undefined vs 0", undef, Real(0), kEps, -2},
        {"0 vs undefined", Real(0), undef, kEps, -2},
        {"undefined vs text", undef, S("x"), kEps, 1},
        {"undefined vs undefined", undef, undef, kEps, 0},
        {"array vs itself", a1, a1, kEps, 0},
        {"arrays with equal items", a1, a2, kEps, 1},
        {"no array vs no array", noArray, noArray, kEps, 1},
        {"array vs real", a1, Real(1), kEps, 1},
        {"real vs array", Real(1), a1, kEps, 1},
        {"no array vs undefined", noArray, undef, kEps, 0},
        {"array vs undefined", a1, undef, kEps, 1},
        {"ptr at a lower address", pLow, pHigh, kEps, 1},
        {"ptr at a higher address", pHigh, pLow, kEps, -1},
        {"same ptr", pLow, pLow, kEps, 0},
        {"real vs ptr: no rule, a real", Real(1), pLow, kEps, -1},
        {"int32 vs ptr: no rule", Int32(1), pLow, kEps, 1},
        {"text vs array: no rule", S("x"), a1, kEps, 1},
        {"real vs null: no rule", Real(1), Value(VALUE_NULL), kEps, -1},
        {"marks never count", Value(VALUE_REAL | kDsMarkMap), Real(0), kEps, 0},
    };
    for (const CompareCase& c : cases) EXPECT_EQ(ValueCompare(&c.a, &c.b, c.eps), c.expected) << c.what;
    // The arrays are released after the loop because the rows compare against them.
    RValue_Free(&a1);
    RValue_Free(&a2);
}

// Two texts are ordered by their bytes, unsigned, up to the terminator, wherever they differ: in
// the first bytes, at the sixteenth and beyond it, and a text holding a zero byte reads only up to
// it. The containers' in-line comparison gives ValueCompare's answer for every pair, both ways.
TEST_F(Compare, TextsByTheirBytesUpToTheTerminator) {
    // The length is given so that the bytes behind a zero byte are stored too: "ab", a zero and
    // "x" make 4 bytes, and the long text has 17 letters, a zero and "z", 19 in all.
    const auto bytes = [this](const char* b, int32_t length) {
        RValue v = Value(VALUE_STRING);
        v.pRefString = RefString_CreateLen(b, length);
        return Keep(v);
    };
    struct TextCase {
        const char* what;
        RValue a;
        RValue b;
        int32_t expected;
    };
    // The rows sit on both sides of index 16, counted from 0, so that a comparison working in
    // blocks of sixteen bytes is checked within a block, at its edge and after it. The byte 0xC3
    // is 195 unsigned and sorts after "z" at 122; as a signed char it would be negative and sort
    // first. In "zero bytes after unlike bytes" the texts differ at index 3, behind the zero at
    // index 2, so they are equal.
    const TextCase cases[] = {
        {"first byte", S("gem"), S("gold"), -1},
        {"high byte first", S("\xC3z"), S("zz"), 1},
        {"a prefix of 15", S("abcdefghijklmno"), S("abcdefghijklmnop"), -1},
        {"16 equal bytes", S("abcdefghijklmnop"), S("abcdefghijklmnop"), 0},
        {"a prefix of 16", S("abcdefghijklmnop"), S("abcdefghijklmnopq"), -1},
        {"byte 16 differs", S("abcdefghijklmnopz"), S("abcdefghijklmnopa"), 1},
        {"byte 15 differs", S("abcdefghijklmnoZq"), S("abcdefghijklmnozq"), -1},
        {"byte 20 differs, high", S("abcdefghijklmnopqrst\xC3"), S("abcdefghijklmnopqrstu"), 1},
        {"long equal", S("abcdefghijklmnopqrstuvwxyz"), S("abcdefghijklmnopqrstuvwxyz"), 0},
        {"a zero byte ends the text", bytes("ab\0x", 4), S("ab"), 0},
        {"past 16, a zero byte ends it", bytes("abcdefghijklmnopq\0z", 19), S("abcdefghijklmnopq"), 0},
        {"zero bytes after unlike bytes", bytes("ab\0x", 4), bytes("ab\0y", 4), 0},
        {"empty against a text", S(""), S("a"), -1},
    };
    // Swapping the operands must flip the sign here, which holds for real texts, the empty one
    // included. A string value with no text is different: the table above gives 1 for it against
    // "x" in both orders.
    for (const TextCase& c : cases) {
        EXPECT_EQ(ValueCompare(&c.a, &c.b, kEps), c.expected) << c.what;
        EXPECT_EQ(ValueCompare(&c.b, &c.a, kEps), -c.expected) << c.what;
        // DsCompareInline takes no precision. If it disagreed with ValueCompare, the containers
        // would order texts differently from a direct comparison.
        EXPECT_EQ(DsCompareInline(&c.a, &c.b), c.expected) << c.what;
        EXPECT_EQ(DsCompareInline(&c.b, &c.a), -c.expected) << c.what;
    }
}

// The raise does not depend on which side is unset, and two unset values raise as well instead of
// being equal.
TEST_F(Compare, UnsetRaisesForTheNumberArrayStructSet) {
    const RValue unset = Value(VALUE_UNSET);
    for (RValue other : {Real(3), Int32(3), Int64(3), Bool(true), Value(VALUE_UNSET)}) {
        EXPECT_EQ(RaisedMessage([&] { ValueCompare(&unset, &other, kEps); }), "Cannot compare unset variables");
        EXPECT_EQ(RaisedMessage([&] { ValueCompare(&other, &unset, kEps); }), "Cannot compare unset variables");
    }
    // Outside the set it is the closing rule.
    RValue text = S("x");
    // Against a text nothing is raised, and the answer is 1 from both sides, meaning unequal
    // rather than ordered.
    EXPECT_EQ(ValueCompare(&unset, &text, kEps), 1);
    EXPECT_EQ(ValueCompare(&text, &unset, kEps), 1);
}

}  // namespace
