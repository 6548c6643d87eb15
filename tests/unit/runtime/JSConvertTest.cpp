/*
 * Checks the runtime's conversions between numbers, strings, booleans, objects and UTF-16. Most
 * tests walk a table of inputs and expected results, then treat special kinds one by one.
 * Conversions write to a result cell and answer JS_DONE or JS_FAILED, so the tests look at both,
 * and at cells that must stay untouched. Objects convert through their valueOf and toString
 * methods, played here by small native functions. The UTF tests cover lone surrogates, clipped
 * ranges and broken byte sequences.
 */
#include <cstdint>

#include "JSRuntimeSupport.h"
#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "runtime/Utf.h"

using namespace jsrt;

namespace {
std::string NumberText(double d) {
    char buf[256];
    JS_NumberToText(d, buf);
    return buf;
}
uint64_t Bits(double d) {
    // NaN is unequal to itself, so an exact NaN can be checked only by its bits; memcpy reads them
    // without breaking aliasing rules.
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
}  // namespace

TEST(JSNumberText, LaysOutShortestDigits) {
    // Small values switch to exponent form between 1e-6, written out as 0.000001, and 1e-7.
    // Negative zero loses its sign, and 5e-324 and 1.7976931348623157e308 are the ends of the
    // positive double range.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {123.456, "123.456"}, {100, "100"}, {-2.5, "-2.5"}, {0.1, "0.1"},
        {1e20, "100000000000000000000"}, {1e21, "1e+21"}, {1.2e21, "1200000000000000000000"},
        {1.2345e25, "1.2345e+25"}, {1e-6, "0.000001"}, {1.5e-6, "0.0000015"}, {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-0.0, "0"}, {0.0, "0"}, {NAN, "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"},
        {-1e-7, "-1e-7"}, {123456789012345680000.0, "123456789012345680000"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

TEST(JSNumberText, TooSmallBufferWritesNothing) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    const char digits[] = "1234";
    // The size check uses a worst case, not the real text: "12.34" needs six bytes with its
    // terminator, yet a size of 9 is refused. The argument 2 puts the point after the second
    // digit.
    EXPECT_EQ(NumberLayout(buf, digits, digits + 4, 2, false, 9), nullptr);  // needs n + 6 = 10
    EXPECT_EQ(buf[0], 'x');
    char* end = NumberLayout(buf, digits, digits + 4, 2, false, 10);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(buf, "12.34");
    EXPECT_EQ(JS_FormatNumber(buf, 1.5, 0, 9), nullptr);  // below requested digits + 10
}

TEST_F(RuntimeFixture, ToNumberReadsTextsByTheGrammar) {
    // Surrounding white space is skipped, including the no-break space (bytes C2 A0), and an empty
    // or blank text is 0. Trailing junk gives NaN, and Infinity must be spelled exactly.
    const struct {
        const char* text;
        double value;  // NaN: canonical NaN expected
        uint32_t kind;
    } cases[] = {
        {"  0x1F  ", 31, VALUE_REAL}, {"0x", NAN, VALUE_REAL}, {"0xG", NAN, VALUE_REAL},
        {"Infinity", INFINITY, VALUE_REAL}, {"+Infinity", INFINITY, VALUE_REAL},
        {"-Infinity", -INFINITY, VALUE_REAL}, {"infinity", NAN, VALUE_REAL}, {"Inf", NAN, VALUE_REAL},
        {"", 0, VALUE_REAL}, {"   ", 0, VALUE_REAL}, {"1e3", 1000, VALUE_REAL}, {"12ab", NAN, VALUE_REAL},
        {".5", 0.5, VALUE_REAL}, {"inf", NAN, VALUE_REAL}, {"0x1F zz", NAN, VALUE_REAL},
        {"\t\n 42 \r", 42, VALUE_REAL}, {"-", NAN, VALUE_REAL}, {"\xC2\xA0" "7", 7, VALUE_REAL},
    };
    for (const auto& c : cases) {
        RValue s = Str(c.text), r = Unset();
        // A text that is no number is still a successful conversion; its result is NaN, not
        // JS_FAILED.
        EXPECT_EQ(JS_ToNumber(&r, &s, false), JS_DONE);
        EXPECT_EQ(r.kind & kKindMask, c.kind) << c.text;
        if (std::isnan(c.value)) EXPECT_EQ(Bits(r.val), 0x7FFFFFFFFFFFFFFFull) << c.text;
        else EXPECT_EQ(r.val, c.value) << c.text;
        RValue_Free(&s);
    }
    // Hex texts may give an integer cell: 0xFFFFFFFF becomes an int64 unasked, while 0x1F above
    // stays a real and 0x10 below becomes an int64 because the last argument asks for it.
    RValue s = Str("0xFFFFFFFF"), r = Unset();
    JS_ToNumber(&r, &s, false);
    EXPECT_EQ(r.kind, uint32_t(VALUE_INT64));
    EXPECT_EQ(r.v64, 4294967295ll);
    JS_ToNumber(&r, &s, false);
    RValue small = Str("0x10");
    JS_ToNumber(&r, &small, true);  // int64 wanted
    EXPECT_EQ(r.kind, uint32_t(VALUE_INT64));
    EXPECT_EQ(r.v64, 16);
    // "-inf" reaches strtod, whose grammar accepts it.
    RValue minusInf = Str("-inf");
    JS_ToNumber(&r, &minusInf, false);
    EXPECT_TRUE(std::isinf(r.val) && r.val < 0);
    RValue_Free(&s);
    RValue_Free(&small);
    RValue_Free(&minusInf);
}

TEST_F(RuntimeFixture, ToNumberOfOtherKinds) {
    RValue r = Unset();
    RValue u = Undef();
    JS_ToNumber(&r, &u, false);
    EXPECT_EQ(Bits(r.val), 0x7FFFFFFFFFFFFFFFull);
    RValue n{};
    n.kind = VALUE_NULL;
    JS_ToNumber(&r, &n, false);
    EXPECT_EQ(r.val, 0.0);
    RValue b{};
    b.val = 1;
    b.kind = VALUE_BOOL;
    JS_ToNumber(&r, &b, false);
    EXPECT_EQ(r.val, 1.0);
    // An instance converts to its id, the third constructor argument.
    auto* inst = new CInstance(0, 0, 100123, 0, false);
    RValue iv = Obj(inst);
    JS_ToNumber(&r, &iv, false);
    EXPECT_EQ(r.val, 100123.0);
    // A null object converts as null; an array keeps the preset.
    RValue nullObj{};
    nullObj.kind = VALUE_OBJECT;
    JS_ToNumber(&r, &nullObj, false);
    EXPECT_EQ(r.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(r.val, 0.0);
    RValue arr{};
    arr.kind = VALUE_ARRAY;
    // JS_DONE does not promise a written result: for an array the cell keeps what the caller put
    // there, so it must be preset.
    RValue preset = Unset();
    EXPECT_EQ(JS_ToNumber(&preset, &arr, false), JS_DONE);
    EXPECT_EQ(preset.kind, uint32_t(VALUE_UNSET));
}

TEST_F(RuntimeFixture, Int32AndUint32EdgeValues) {
    // Fractions are cut off, then the value wraps modulo 2^32: 4294967301 gives 5, -1.5 becomes -1
    // or 4294967295, and -2147483649 + 4294967296 gives 2147483647. NaN and infinity give 0, as
    // does 1e300, a multiple of 2^32.
    const struct {
        double in;
        double i32;
        double u32;
    } cases[] = {
        {4294967295.0, -1, 4294967295.0}, {2147483648.0, 2147483648.0, 2147483648.0}, {-1.5, -1, 4294967295.0},
        {1e300, 0, 0}, {NAN, 0, 0}, {INFINITY, 0, 0}, {-0.0, 0, 0}, {-1, -1, 4294967295.0},
        {4294967296.0 + 5, 5, 5}, {-2147483649.0, 2147483647, 2147483647},
    };
    for (const auto& c : cases) {
        RValue in = Real(c.in), r = Unset();
        EXPECT_EQ(JS_ToInt32(&r, &in), JS_DONE);
        EXPECT_EQ(r.val, c.i32) << c.in;
        EXPECT_EQ(JS_ToUint32(&r, &in), JS_DONE);
        EXPECT_EQ(r.val, c.u32) << c.in;
    }
    // Cuts toward zero: rounding down would give -4. A text that is no number gives 0 here, not
    // NaN.
    RValue in = Real(-3.7);
    EXPECT_EQ(JS_ToInteger(&in), -3.0);
    RValue s = Str("abc");
    EXPECT_EQ(JS_ToInteger(&s), 0.0);
    RValue_Free(&s);
}

TEST_F(RuntimeFixture, ToStringOfKinds) {
    RValue r = Unset();
    const struct {
        RValue v;
        const char* text;
    } cases[] = {
        {Real(-0.0), "0"}, {Real(1e21), "1e+21"}, {Real(1e-6), "0.000001"}, {Real(1e-7), "1e-7"},
        {Undef(), "undefined"}, {RValue{{0}, 0, VALUE_NULL}, "null"}, {RValue{{0}, 0, VALUE_ARRAY}, "[[unknown]]"},
        {RValue{{0}, 0, VALUE_OBJECT}, "null"}, {RValue{{0}, 0, VALUE_INT32}, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JS_ToString(&r, &c.v), JS_DONE);
        EXPECT_EQ(Text(r), c.text);
    }
    RValue b{};
    // A bool cell keeps its truth as a double. NaN must read as true, which a plain greater-than
    // comparison would not give.
    b.val = NAN;
    b.kind = VALUE_BOOL;
    JS_ToString(&r, &b);
    EXPECT_EQ(Text(r), "true");
    RValue i64{};
    i64.v64 = -42;
    i64.kind = VALUE_INT64;
    JS_ToString(&r, &i64);
    EXPECT_EQ(Text(r), "-42");
    RValue_Free(&r);
}

namespace {
void ReturnsObject(RValue& result, CInstance*, CInstance*, int, RValue*) { JS_NewPlainObject(&result); }
void ReturnsText(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, "text"); }
void ReturnsSeven(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 7); }
}  // namespace

TEST_F(RuntimeFixture, DefaultValueTriesBothMethods) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    // valueOf answers an object, which is no primitive, so the result has to come from toString.
    JS_AddMethod(o, "valueOf", ReturnsObject, 0, 6);
    JS_AddMethod(o, "toString", ReturnsText, 0, 6);
    RValue r = Unset();
    EXPECT_EQ(JS_DefaultValue(o, &r, VALUE_REAL), JS_DONE);
    EXPECT_EQ(Text(r), "text");
    RValue ov = Obj(o), n = Unset();
    JS_ToNumber(&n, &ov, false);  // "text" is not a number
    EXPECT_TRUE(std::isnan(n.val));

    KQObjectBase* both = JS_NewPlainObjectRaw();
    JS_AddMethod(both, "valueOf", ReturnsObject, 0, 6);
    JS_AddMethod(both, "toString", ReturnsObject, 0, 6);
    RValue r2 = Unset();
    // With objects from both methods there is no primitive to use, and the failure also reaches
    // callers such as JS_ToString.
    EXPECT_EQ(JS_DefaultValue(both, &r2, VALUE_STRING), JS_FAILED);
    RValue bv = Obj(both), s = Unset();
    EXPECT_EQ(JS_ToString(&s, &bv), JS_FAILED);

    KQObjectBase* seven = JS_NewPlainObjectRaw();
    JS_AddMethod(seven, "valueOf", ReturnsSeven, 0, 6);
    RValue sv = Obj(seven), x = Unset();
    JS_ToNumber(&x, &sv, false);
    EXPECT_EQ(x.val, 7.0);
    RValue_Free(&r);
}

TEST_F(RuntimeFixture, ToObjectAndToBoolean) {
    RValue preset = Unset();
    preset.v64 = 99;
    RValue n{};
    n.kind = VALUE_NULL;
    EXPECT_EQ(F_JS_ToObject(&preset, &n), JS_FAILED);
    EXPECT_EQ(preset.kind, uint32_t(VALUE_UNSET));
    // A failed conversion must not touch the result cell, so the marker 99 survives.
    EXPECT_EQ(preset.v64, 99);
    RValue arr{};
    arr.kind = VALUE_PTR;
    EXPECT_EQ(F_JS_ToObject(&preset, &arr), JS_FAILED);
    // The single entry belongs to the VALUE_PTR cell, so null failed without reporting an error
    // here.
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0], "unhandled type (3) for F_JS_ToObject");

    RValue empty = Str(""), full = Str("a");
    EXPECT_FALSE(JS_ToBoolean(&empty));
    EXPECT_TRUE(JS_ToBoolean(&full));
    EXPECT_FALSE(JS_ToBoolean(&n));
    RValue nanValue = Real(NAN);
    EXPECT_FALSE(JS_ToBoolean(&nanValue));
    RValue nullObj{};
    nullObj.kind = VALUE_OBJECT;
    EXPECT_FALSE(JS_ToBoolean(&nullObj));
    RValue o = Obj(JS_NewPlainObjectRaw());
    EXPECT_TRUE(JS_ToBoolean(&o));
    EXPECT_FALSE(JS_ToBoolean(&arr));
    EXPECT_EQ(Raised().back(), "unhandled type (3) for JS_ToBoolean");
    RValue_Free(&empty);
    RValue_Free(&full);
}

TEST(JSUtf, SurrogatePairsBothWays) {
    C_UTF16String s("\xF0\x9F\x98\x80");
    // These four bytes are U+1F600. Less 0x10000 that leaves 0xF600: its upper ten bits, 0x3D,
    // give D83D and its lower ten, 0x200, give DE00.
    ASSERT_EQ(s.m_count, 2);
    EXPECT_EQ(s.m_units[0], 0xD83D);
    EXPECT_EQ(s.m_units[1], 0xDE00);
    C_UTF16String abc("abc");
    EXPECT_EQ(abc.m_count, 3);

    RValue r = jsrt::Undef();
    JS_Utf16RangeToUtf8(&s, &r, 0, 2);
    EXPECT_EQ(Text(r), "\xF0\x9F\x98\x80");
    // The last two arguments are a start and a count of units, not of bytes. A lone surrogate is
    // written as three bytes.
    JS_Utf16RangeToUtf8(&s, &r, 1, 1);  // a lone low surrogate (DE00)
    EXPECT_EQ(Text(r), "\xED\xB8\x80");
    JS_Utf16RangeToUtf8(&s, &r, 0, 1);  // a high surrogate at the end of the range
    EXPECT_EQ(Text(r), "\xED\xA0\xBD");
    C_UTF16String mixed("\xF0\x9F\x98\x80" "x");
    C_UTF16String highThenX("");
    // The old buffer is freed before its pointer is replaced. Four bytes hold the two 16-bit
    // units, and m_count must be set to match.
    MemFree(highThenX.m_units);
    highThenX.m_units = static_cast<uint16_t*>(MemAlloc(4, MEM_SITE, true));
    highThenX.m_units[0] = 0xD83D;
    highThenX.m_units[1] = 'x';
    highThenX.m_count = 2;
    JS_Utf16RangeToUtf8(&highThenX, &r, 0, 2);  // the high half is dropped
    EXPECT_EQ(Text(r), "x");
    highThenX.m_units[0] = 0xDC00;
    JS_Utf16RangeToUtf8(&highThenX, &r, 0, 1);
    EXPECT_EQ(Text(r), "\xED\xB0\x80");
    JS_Utf16RangeToUtf8(&mixed, &r, 1, 100);  // clipped to the units there are
    EXPECT_EQ(Text(r), "\xED\xB8\x80x");

    // Positions count UTF-16 units: the four-byte character takes 1 and 2, so b is at 3 and the
    // end reads as 0. The literal is split because b would otherwise join the hex escape.
    RValue str = Str("a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(JS_Utf16CodeUnitAt(&str, 0), uint32_t('a'));
    EXPECT_EQ(JS_Utf16CodeUnitAt(&str, 1), 0xD83Du);
    EXPECT_EQ(JS_Utf16CodeUnitAt(&str, 2), 0xDE00u);
    EXPECT_EQ(JS_Utf16CodeUnitAt(&str, 3), uint32_t('b'));
    EXPECT_EQ(JS_Utf16CodeUnitAt(&str, 4), 0u);
    RValue_Free(&str);
    RValue_Free(&r);
}

TEST(JSUtf, BrokenSequencesNeverReadPastTheText) {
    // A four-byte lead followed by the terminator: decoding stops at the terminator.
    const char cut[] = {'\xF0', '\x9F', 0, 'Z', 0};
    const char* p = cut;
    // The lead byte and its one valid follower are used up together as one replacement character.
    // The pointer then rests on the terminator, and another call returns 0 without moving it.
    EXPECT_EQ(JS_NextCodePoint(&p), kReplacementCharacter);
    EXPECT_EQ(p, cut + 2);
    EXPECT_EQ(JS_NextCodePoint(&p), 0u);
    EXPECT_EQ(p, cut + 2);
    C_UTF16String s(cut);
    ASSERT_EQ(s.m_count, 1);
    EXPECT_EQ(s.m_units[0], 0xFFFD);
    // A stray continuation byte and a byte no sequence starts with.
    C_UTF16String stray("\x80" "a\xFF");
    // Each bad byte gives one replacement unit of its own, and the letter between them survives.
    ASSERT_EQ(stray.m_count, 3);
    EXPECT_EQ(stray.m_units[0], 0xFFFD);
    EXPECT_EQ(stray.m_units[1], 'a');
    EXPECT_EQ(stray.m_units[2], 0xFFFD);
}
