/*
 * Checks the script machine's loose equality, strict equality and less-than on values of mixed
 * kinds. Small wrappers turn the raw results into integers, with separate codes for a comparison
 * that did not finish and for an undefined order, so that tables and one-line checks can cover
 * them. The results resemble JavaScript's but differ in places, notably for bools and arrays.
 * Strings made here are released by hand in each test.
 */
#include <cmath>
#include <limits>

#include "VmTestSupport.h"
#include "vm/VM_Equality.h"

namespace {

using Equality = VmTest;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

RValue Bool(bool b) {
    RValue v = Value(VALUE_BOOL);
    v.val = b ? 1.0 : 0.0;
    return v;
}
RValue Int32(int32_t n) {
    RValue v = Value(VALUE_INT32);
    v.v32 = n;
    return v;
}

// Loose equality as 1 / 0, or -1 when it did not finish.
int Loose(const RValue& x, const RValue& y) {
    // Starts at a value that is neither true nor false. A nonzero return means the comparison did
    // not finish, and then the output isn't read.
    double out = -1;
    if (JS_AbstractEquals(&out, &x, &y) != 0) return -1;
    return out == 1.0 ? 1 : 0;
}

// Relational result: 1.0 / 0.0 as 1 / 0, undefined as 2.
int Less(const RValue& x, const RValue& y) {
    RValue out = Value(VALUE_UNSET);
    EXPECT_EQ(JS_AbstractRelational(&out, &x, &y, true), 0);
    // The kind is masked before the comparison so that extra bits in the field don't hide an
    // undefined result.
    int r = (out.kind & kKindMask) == VALUE_UNDEFINED ? 2 : out.val == 1.0 ? 1 : 0;
    RValue_Free(&out);
    return r;
}

}  // namespace

TEST_F(Equality, LooseAndStrict) {
    RValue one = Real(1), text1 = Str("1"), t = Bool(true), five = Real(5), five32 = Int32(5);
    RValue nan = Real(kNaN), zero = Real(0), negZero = Real(-0.0);
    RValue null = Value(VALUE_NULL), undef = Value(VALUE_UNDEFINED);
    RValue int64five = Value(VALUE_INT64, 5);
    struct Row {
        const RValue* x;
        const RValue* y;
        int loose;
        bool strict;
    };
    // Real, bool, int32 and int64 count as one numeric family even under strict equality, so 1 and
    // true are strictly equal. A string matches a number only loosely. Null and undefined loosely
    // equal each other, but null does not equal 0.
    const Row rows[] = {
        {&nan, &nan, 0, false},          {&zero, &negZero, 1, true},     {&one, &t, 1, true},
        {&text1, &one, 1, false},        {&one, &text1, 1, false},       {&text1, &t, 1, false},
        {&null, &undef, 1, false},       {&undef, &null, 1, false},      {&null, &zero, 0, false},
        {&undef, &undef, 1, true},       {&five32, &five, 1, true},      {&five32, &five32, 1, true},
        {&int64five, &five32, 1, true},  {&t, &t, 1, true},              {&text1, &text1, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << KindName(r.x) << " vs " << KindName(r.y));
        EXPECT_EQ(Loose(*r.x, *r.y), r.loose);
        EXPECT_EQ(JS_StrictEquals(r.x, r.y), r.strict);
    }
    RValue_Free(&text1);
}

TEST_F(Equality, ObjectsByIdentityArraysNever) {
    KQObjectBase* a = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* b = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue va = Value(VALUE_OBJECT), vb = Value(VALUE_OBJECT);
    va.pObj = a;
    vb.pObj = b;
    EXPECT_TRUE(JS_StrictEquals(&va, &va));
    EXPECT_FALSE(JS_StrictEquals(&va, &vb));
    EXPECT_EQ(Loose(va, va), 1);
    EXPECT_EQ(Loose(va, vb), 0);

    RefDynamicArrayOfRValue* array = NewArrayObject();
    RValue arr = Value(VALUE_ARRAY);
    arr.pRefArray = array;
    // An array is unequal even to itself, so code can't use either comparison to find out whether
    // two values share one array.
    EXPECT_FALSE(JS_StrictEquals(&arr, &arr));
    EXPECT_EQ(Loose(arr, arr), 0);
    a->FreeNow(false);
    b->FreeNow(false);
}

TEST_F(Equality, Relational) {
    RValue ab = Str("ab"), abc = Str("abc"), a = Str("a"), b = Str("b"), Z = Str("Z");
    RValue bmp = Str("\xEF\xBF\xBF"), astral = Str("\xF0\x9F\x98\x80");  // U+FFFF, U+1F600
    RValue two = Str("2"), ten = Str("10");
    EXPECT_EQ(Less(ab, abc), 1);  // prefix
    EXPECT_EQ(Less(abc, ab), 0);
    EXPECT_EQ(Less(ab, ab), 0);
    EXPECT_EQ(Less(b, a), 0);
    EXPECT_EQ(Less(Z, a), 1);
    // U+FFFF is below U+1F600 as a code point. In UTF-16 the second would start with the unit D83D
    // and sort first, giving the opposite answer.
    EXPECT_EQ(Less(bmp, astral), 1);  // code points, not UTF-16 units
    // '2' sorts after '1', so "2" is not less than "10"; with a real 2 on the left the comparison
    // is 2 < 10 and holds.
    EXPECT_EQ(Less(two, ten), 0);     // texts compare as texts
    EXPECT_EQ(Less(Real(2), ten), 1);  // a number makes both numbers
    EXPECT_EQ(Less(Real(1), Real(kNaN)), 2);
    EXPECT_EQ(Less(Real(-kInf), Real(-kInf)), 0);
    EXPECT_EQ(Less(Real(-kInf), Real(1)), 1);
    EXPECT_EQ(Less(Real(1), Real(kInf)), 1);
    EXPECT_EQ(Less(Real(kInf), Real(kInf)), 0);
    EXPECT_EQ(Less(Real(0), Real(-0.0)), 0);
    EXPECT_EQ(Less(Bool(true), Int32(2)), 1);
    EXPECT_EQ(Less(Value(VALUE_NULL), Real(1)), 1);  // null is 0
    // Undefined becomes NaN as a number, so the order is undefined, just as in the NaN row above.
    EXPECT_EQ(Less(Value(VALUE_UNDEFINED), Real(1)), 2);
    for (RValue* v : {&ab, &abc, &a, &b, &Z, &bmp, &astral, &two, &ten}) RValue_Free(v);
}
