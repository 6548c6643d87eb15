// Argument readers, value converters and the text of values, with their exact messages.
#include "vm/VmTestSupport.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// The payload stays a double and only the kind changes, which lets tests build bools such as NaN
// or 2 that hold neither 0 nor 1.
RValue Bool(double d) {
    RValue v = Real(d);
    v.kind = VALUE_BOOL;
    return v;
}
RValue Int32(int32_t n) { return Value(VALUE_INT32, n); }
RValue Int64(int64_t n) { return Value(VALUE_INT64, n); }

// Builds an array value whose elements are set through RValue_Copy, so string elements get a
// reference of their own and the caller must still free the ones it passed in. The length is set
// first because the copies write straight into m_items.
RValue ArrayOf(std::initializer_list<RValue> items) {
    RefDynamicArrayOfRValue* a = NewArrayObject();
    a->SetLength(int32_t(items.size()));
    int32_t i = 0;
    for (const RValue& item : items) RValue_Copy(&a->m_items[i++], &item);
    RValue v = Value(VALUE_ARRAY);
    v.pRefArray = a;
    return v;
}

// The characters live inside the local ValueText, so they are copied into a std::string before it
// goes out of scope.
std::string Text(const RValue& v) {
    ValueText t;
    ValueToString(t, &v);
    return t.CStr();
}

}  // namespace

class ConvertTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        // Reader errors begin with this name, so the expected messages in these tests start with
        // "foo".
        CurrentBuiltinName = "foo";
    }
};

TEST_F(ConvertTest, NumberReaders) {
    struct Case {
        RValue value;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        double real;
    };
    // The 32-bit readers keep the low 32 bits of the truncated number: -2.9 becomes -2, which is
    // 4294967294 unsigned; 2^32 becomes 0; 0x100000005 becomes 5. NaN gives INT64_MIN as int64,
    // and its low 32 bits are zero, which agrees with the 0 expected from the narrower readers.
    Case cases[] = {
        {Real(2.9), 2, 2, 2, 2.9},
        {Real(-2.9), -2, 4294967294u, -2, -2.9},
        {Real(-1), -1, 4294967295u, -1, -1},
        {Real(4294967296.0), 0, 0, 4294967296LL, 4294967296.0},
        {Real(NAN), 0, 0, INT64_MIN, NAN},
        {Bool(1), 1, 1, 1, 1},
        {Int32(-7), -7, uint32_t(-7), -7, -7},
        {Int64(0x100000005LL), 5, 5, 0x100000005LL, 4294967301.0},
        {Str("12.75"), 12, 12, 12, 12.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.value));
        EXPECT_EQ(ArgAsInt32(&c.value, 0), c.i32);
        EXPECT_EQ(ArgAsUInt32(&c.value, 0), c.u32);
        EXPECT_EQ(ArgAsInt64(&c.value, 0), c.i64);
        // NaN compares unequal to itself, so that row needs its own check.
        if (std::isnan(c.real)) EXPECT_TRUE(std::isnan(ArgAsReal(&c.value, 0)));
        else EXPECT_DOUBLE_EQ(ArgAsReal(&c.value, 0), c.real);
    }
    for (Case& c : cases) RValue_Free(&c.value);
}

TEST_F(ConvertTest, WrongKindMessages) {
    RValue minusFive = Str("-5");
    RValue undefined = Value(VALUE_UNDEFINED);
    RValue text = Str("yes");
    RValue ptr = Value(VALUE_PTR, 0x1234);
    RValue badNumber = Str("12abc");
    // The second element is a plain C++ copy of minusFive and gets no release of its own; only
    // minusFive is freed at the end. It also shows that index 1 is reported as argument 2, since
    // messages count from one.
    RValue args[] = {Real(1), minusFive};
    struct Case {
        std::string message;
        const char* expected;
    };
    // Each message is raised and stored while this table is being built, so the loop below only
    // compares texts. The bracketed suffix differs by reader and is absent for int64 and the
    // pointer readers. The last row has the right kind but text that is not wholly a number, which
    // leads to a different message.
    const Case cases[] = {
        {RaisedMessage([&] { ArgAsReal(args, 1); }), "foo argument 2 incorrect type (string) expecting a Number (KQWR)"},
        {RaisedMessage([&] { ArgAsBool(&text, 0); }), "foo argument 1 incorrect type (string) expecting a Boolean (KQWB)"},
        {RaisedMessage([&] { ArgAsInt32(&undefined, 0); }), "foo argument 1 incorrect type (undefined) expecting a Number (KQWI32)"},
        {RaisedMessage([&] { ArgAsUInt32(&text, 0); }), "foo argument 1 incorrect type (string) expecting a Number (KQWU32)"},
        {RaisedMessage([&] { ArgAsInt64(&ptr, 0); }), "foo argument 1 incorrect type (ptr) expecting a Number"},
        {RaisedMessage([&] { ArgAsFloat(&text, 0); }), "foo argument 1 incorrect type (string) expecting a Number (KQWF)"},
        {RaisedMessage([&] { ArgAsString(&undefined, 0); }), "foo argument 1 incorrect type (undefined) expecting a String (KQWS)"},
        {RaisedMessage([&] { ArgAsPointer(args, 0); }), "foo argument 1 incorrect type (number) expecting a Pointer"},
        {RaisedMessage([&] { ArgAsPointerOrNumber(&text, 0); }), "foo argument 1 incorrect type (string) expecting a Number or Pointer"},
        {RaisedMessage([&] { ArgAsInt32(&badNumber, 0); }),
         "foo argument 1 unable to convert to integer from provided string (12abc), result is nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
    // The same string that ArgAsReal refuses is a number for ArgAsFloat.
    EXPECT_EQ(ArgAsFloat(&minusFive, 0), -5.0f);
    // Undefined reads as false without a message.
    EXPECT_EQ(RaisedMessage([&] { EXPECT_FALSE(ArgAsBool(&undefined, 0)); }), "");
    RValue_Free(&minusFive);
    RValue_Free(&text);
    RValue_Free(&badNumber);
}

TEST_F(ConvertTest, SuppressedReadersReturnTheirFallbacks) {
    // While this object lives, a failing reader sets PendingErrorFlag and returns a fallback
    // instead of raising. It has to outlive the calls below, which would otherwise leave the test
    // through the error path.
    ErrorSuppressionScope suppress;
    RValue text = Str("nope");
    RValue undefined = Value(VALUE_UNDEFINED);
    RValue nanText = Str("1x");
    EXPECT_EQ(ArgAsReal(&text, 0), 0.0);
    EXPECT_TRUE(PendingErrorFlag);
    // The fallback depends on the reader: -1 here, null for a pointer, an empty text for a string
    // and 0 for numbers. Callers can't tell these from real values without looking at the flag.
    EXPECT_EQ(ArgAsPointerOrNumber(&text, 0), -1);
    EXPECT_EQ(ArgAsPointer(&undefined, 0), nullptr);
    EXPECT_STREQ(ArgAsString(&undefined, 0), "");
    EXPECT_EQ(ArgAsInt32(&nanText, 0), 0);  // a NaN conversion reads as 0
    RValue_Free(&text);
    RValue_Free(&nanText);
}

TEST_F(ConvertTest, BoolReaderAndConverter) {
    RValue nanBool = Bool(NAN);
    RValue half = Real(0.5);
    RValue t = Str("TRUE");
    RValue lead = Str("0.7xyz");
    RValue nullString = Value(VALUE_STRING);
    // A bool holding NaN reads as true, while exactly 0.5 reads as false, so the boundary itself
    // belongs to the false side.
    EXPECT_TRUE(ArgAsBool(&nanBool, 0));
    EXPECT_FALSE(ArgAsBool(&half, 0));
    // Words match in any letter case. Otherwise a leading number decides: "0.7xyz" gives 0.7,
    // which is above one half, and the rest is ignored. A string value without a string object is
    // false, and "maybe" has neither a word nor a number to go by, so it raises.
    EXPECT_TRUE(RValueToBool(&t));
    EXPECT_TRUE(RValueToBool(&lead));
    EXPECT_FALSE(RValueToBool(&nullString));
    RValue word = Str("maybe");
    EXPECT_EQ(RaisedMessage([&] { RValueToBool(&word); }), "unable to convert string \"maybe\" to bool");
    RValue_Free(&t);
    RValue_Free(&lead);
    RValue_Free(&word);
}

TEST_F(ConvertTest, ConverterMessages) {
    RValue array = ArrayOf({});
    RValue undefined = Value(VALUE_UNDEFINED);
    RValue unset = Value(VALUE_UNSET);
    RValue vec3 = Value(VALUE_VEC3);
    RValue text = Str("abc");
    struct Case {
        std::string message;
        const char* expected;
    };
    // The prefix isn't uniform even within one converter: RValueToInt64 says INT64 for an array
    // but I64 for an unset value. Kinds without a wording of their own are reported by number, as
    // with 4 for vec3.
    const Case cases[] = {
        {RaisedMessage([&] { RValueToInt32(&array); }), "I32 argument is array"},
        {RaisedMessage([&] { RValueToInt64(&array); }), "INT64 argument is array"},
        {RaisedMessage([&] { RValueToReal(&undefined); }), "REAL argument is undefined"},
        {RaisedMessage([&] { RValueToInt64(&unset); }), "I64 argument is unset"},
        {RaisedMessage([&] { RValueToPtr(&vec3); }), "PTR argument incorrect type 4"},
        {RaisedMessage([&] { RValueToBool(&vec3); }), "bool argument incorrect type 4"},
        {RaisedMessage([&] { RValueToInt32(&text); }), "unable to convert string \"abc\" to integer"},
        {RaisedMessage([&] { RValueToReal(&text); }), "unable to convert string \"abc\" to number"},
        {RaisedMessage([&] { RValueToHash(&unset); }), "HASH argument is unset"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
    // Undefined has a fixed hash, whereas unset is refused in the table above.
    EXPECT_EQ(RValueToHash(&undefined), 1u);
    RValue ff = Str("ff");
    // Text is read as hexadecimal for a pointer, so "ff" gives 255.
    EXPECT_EQ(RValueToPtr(&ff), reinterpret_cast<void*>(0xFF));
    RValue big = Real(3e10);
    EXPECT_EQ(RValueToInt32(&big), INT32_MIN);  // out of range: the processor's answer, no UB
    RValue_Free(&text);
    RValue_Free(&ff);
}

TEST_F(ConvertTest, TextOfValues) {
    // Used twice inside one outer array below. The second use prints the recursion warning
    // although nothing is circular, because the visited set remembers every array already written
    // and not just the enclosing ones.
    RValue inner = ArrayOf({Real(1)});
    struct Case {
        RValue value;
        const char* text;
    };
    RValue longText = Str("abcdefghijklmnopqrstuvwxyz");  // past the inline room
    // Whole reals within int64 are written without decimals, others with two. Negative zero loses
    // its sign, and a bool prints 1 for the stored 2. The row with a null text stands for one
    // hundred x characters, filled in by the loop.
    Case cases[] = {
        {Real(3), "3"},
        {Real(3.14159), "3.14"},
        {Real(-0.5), "-0.50"},
        {Real(NAN), "NaN"},
        {Real(-INFINITY), "-inf"},
        {Int32(-4), "-4"},
        {Int64(1LL << 40), "1099511627776"},
        // integers at the edges of each kind (written digit by digit, as "%lld" writes them)
        {Real(0), "0"},
        {Real(-0.0), "0"},
        {Real(-7), "-7"},
        {Real(9007199254740992.0), "9007199254740992"},
        {Real(-9223372036854775808.0), "-9223372036854775808.00"},  // INT64_MIN itself: the real form
        {Real(9223372036854775808.0), "9223372036854775808.00"},    // past int64
        {Int32(INT32_MIN), "-2147483648"},
        {Int32(0), "0"},
        {Int64(INT64_MIN), "-9223372036854775808"},
        {Int64(INT64_MAX), "9223372036854775807"},
        // texts past the inline room move to the heap whole
        {Str(std::string(100, 'x').c_str()), nullptr},
        {ArrayOf({Real(-1234567890123), longText, Real(2.5), Int64(-5)}),
         "[ -1234567890123,\"abcdefghijklmnopqrstuvwxyz\",2.50,-5 ]"},
        {Bool(2), "1"},
        {Value(VALUE_UNDEFINED), "undefined"},
        {Value(VALUE_PTR), "null"},
        {Value(VALUE_OBJECT), "null"},
        {Str("a"), "a"},  // outermost strings are not quoted
        {ArrayOf({Real(1), Str("a")}), "[ 1,\"a\" ]"},
        {ArrayOf({inner, inner}), "[ [ 1 ],\"Warning: recursive array found\" ]"},
        {ArrayOf({}), "[  ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text ? c.text : std::string(100, 'x'));
    // The visited set starts empty for each outermost conversion.
    EXPECT_EQ(Text(inner), "[ 1 ]");
    RValue unset = Value(VALUE_UNSET);
    EXPECT_EQ(RaisedMessage([&] { Text(unset); }), "STRING argument is unset");
    for (Case& c : cases)
        if (RValue_Kind(&c.value) == VALUE_STRING) RValue_Free(&c.value);  // the arrays belong to the collector
    RValue_Free(&longText);  // the array holds its own reference
}

TEST_F(ConvertTest, StructTextCallsItsToString) {
    // The struct's native "toString" runs through the machine's own call service.
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    // The object must become a struct first, because its text comes from the toString it gains
    // this way.
    MakeStructObject(obj);
    obj->AddString("name", "bob", 7);
    RValue v = Value(VALUE_OBJECT);
    v.pObj = obj;
    EXPECT_EQ(Text(v), "{ name : \"bob\" }");
    obj->AddValue("self", &v, 7);  // a struct holding itself
    std::string text = Text(v);
    // Only the warning is searched for, so the check doesn't depend on where the member stands in
    // the text.
    EXPECT_NE(text.find("\"Warning: recursive struct found\""), std::string::npos) << text;
}

TEST_F(ConvertTest, StringArgumentsOfNonStringsStayValid) {
    std::vector<RValue> numbers;
    for (int i = 0; i < 400; ++i) numbers.push_back(Real(1000000 + i));
    std::vector<const char*> texts;
    // Each text takes eight bytes with its terminator, 3200 in all. Every pointer is kept and
    // compared only after the last call, so growth must not move or free the texts handed out
    // earlier.
    for (const RValue& n : numbers) texts.push_back(ArgAsString(&n, 0));  // forces the scratch to grow
    for (int i = 0; i < 400; ++i) EXPECT_EQ(std::string(texts[size_t(i)]), std::to_string(1000000 + i));
    // A reset lets later texts reuse the space, so the collected pointers must not be read after
    // this point.
    ResetStringScratch();
    RValue s = Str("direct");
    EXPECT_STREQ(ArgAsString(&s, 0), "direct");
    RValue_Free(&s);
}

TEST_F(ConvertTest, StackItemsAndSmallHelpers) {
    uint8_t slot[16] = {};
    int32_t n = -3;
    std::memcpy(slot, &n, 4);
    RValue v = Value(VALUE_UNSET);
    // The return value is the position just past the item. Type 2 takes four bytes as an int32 and
    // yields a real, so the stored -3 comes back as -3.0.
    EXPECT_EQ(StackItemToValue(&v, 2, slot), slot + 4);
    EXPECT_EQ(RValue_Kind(&v), uint32_t(VALUE_REAL));
    EXPECT_EQ(v.val, -3.0);
    EXPECT_EQ(StackItemToValue(&v, 4, slot), slot + 4);
    EXPECT_EQ(RValue_Kind(&v), uint32_t(VALUE_BOOL));
    EXPECT_EQ(StackItemToValue(&v, 9, slot), slot);  // undefined occupies nothing
    EXPECT_EQ(RValue_Kind(&v), uint32_t(VALUE_UNDEFINED));
    char buffer[80];
    EXPECT_STREQ(IntToString(-255, buffer, 10), "-255");
    EXPECT_STREQ(IntToString(255, buffer, 16), "ff");
    EXPECT_EQ(BoundedStringLength("abc", 2), 2u);
    EXPECT_EQ(BoundedStringLength("abc", 9), 3u);
    bool failed = false;
    // Trailing characters are tolerated here: 42 is taken from "42z" and no failure is reported.
    // ArgAsInt32 is stricter and refuses "12abc".
    EXPECT_EQ(StringToInt64("42z", false, &failed), 42);
    EXPECT_FALSE(failed);
    // With false as the second argument a failure only sets the flag; with true the same text
    // raises an error.
    StringToReal("z", false, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(RaisedMessage([] { bool f; StringToReal("z", true, &f); }), "unable to convert string \"z\" to float");
}

TEST_F(ConvertTest, ANestedRunsResetsLeaveTheCallersTextsAlone) {
    // A builtin holds a text of a number while a script it calls (a struct's toString, a callback)
    // runs builtins of its own; each of those resets the scratch when it returns.
    RValue outerNumber = Real(1234.5);
    const char* outer = ArgAsString(&outerNumber, 0);
    // From here a reset goes back only as far as this floor, which lies after the text of
    // outerNumber. The saved value must be restored once the nested run is over.
    StringScratchFloor saved = RaiseStringScratchFloor();
    std::vector<RValue> numbers;
    for (int i = 0; i < 400; ++i) numbers.push_back(Real(2000000 + i));
    // The second round writes into space released by the first reset. If that reset had gone back
    // to the very start, these texts would overwrite "1234.50".
    for (int round = 0; round < 2; ++round) {
        for (const RValue& n : numbers) ArgAsString(&n, 0);  // grows the scratch past its chunk
        ResetStringScratch();
    }
    RestoreStringScratchFloor(saved);
    EXPECT_STREQ(outer, "1234.50");
    RValue second = Real(-7);
    const char* next = ArgAsString(&second, 0);  // the caller's next argument goes after its first
    EXPECT_STREQ(outer, "1234.50");
    EXPECT_STREQ(next, "-7");
    ResetStringScratch();
}

// Truncation toward zero inside the int32 range; NaN and everything past it give INT32_MIN.
TEST(TruncateToInt32, TowardZeroAndTheMinimumOutsideTheRange) {
    // The infinities are out of range at both ends, yet both must give the minimum; there is no
    // saturation to INT32_MAX for large positive input.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double d;
        int32_t expected;
    } cases[] = {
        {0.0, 0},          {-0.0, 0},           {2.9, 2},
        {-2.9, -2},        {-0.7, 0},           {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MIN}, {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e300, INT32_MIN},
        {inf, INT32_MIN},  {-inf, INT32_MIN},   {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    // Range is judged after truncation: 2147483647.9 still becomes INT32_MAX, while 2147483648.0
    // is one too many. INT32_MIN is therefore ambiguous, being both a valid result and the answer
    // for bad input.
    for (const auto& c : cases) EXPECT_EQ(TruncateToInt32(c.d), c.expected) << c.d;
}

// The same for int64: 2^63 and above, below -2^63, infinities and NaN give INT64_MIN.
TEST(TruncateToInt64, TowardZeroAndTheMinimumOutsideTheRange) {
    // Near 2^63 neighbouring doubles are 1024 apart below and 2048 apart above, so the edge rows
    // have no fractions, unlike the int32 ones.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double d;
        int64_t expected;
    } cases[] = {
        {0.0, 0},
        {-2.9, -2},
        {2.9, 2},
        {4294967296.5, 4294967296},
        {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
        {9223372036854775808.0, INT64_MIN},
        {-9223372036854775808.0, INT64_MIN},
        {-9223372036854777856.0, INT64_MIN},  // the next double below -2^63
        {1e300, INT64_MIN},
        {inf, INT64_MIN},
        {-inf, INT64_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT64_MIN},
    };
    // The input is printed on failure because the expected value is the same for most rows and
    // would not identify the case.
    for (const auto& c : cases) EXPECT_EQ(TruncateToInt64(c.d), c.expected) << c.d;
}
