// Number, Math and Date through the global object: the constructors, the text forms, the maths
// edge cases, the calendar arithmetic and, as an independent oracle, the C library's UTC
// calendar (timegm and gmtime_r) for every day from 1600 to 2400.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>

#include "JSRuntimeSupport.h"
#include "platform/Random.h"
#include "runtime/JS_NumberMathDate.h"

using namespace jsrt;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Copies the bytes with memcpy because reading a double through a uint64_t pointer breaks the
// aliasing rules. Comparing bits separates values that == cannot: 0.0 equals -0.0, and a NaN
// differs even from itself.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// A test value: a number, a text, undefined, or absent (the argument list ends before it).
struct Arg {
    // Tells which of the two fields counts: number for kNumber, text for kText, neither for
    // kUndefined. The helpers N, S and U fill the unused fields with 0 and nullptr.
    enum Kind { kNumber, kText, kUndefined } kind;
    double number;
    const char* text;
};
Arg N(double d) { return {Arg::kNumber, d, nullptr}; }
Arg S(const char* t) { return {Arg::kText, 0, t}; }
Arg U() { return {Arg::kUndefined, 0, nullptr}; }

// CallOn and Construct each record the throw serial just before they run native code, and
// ThrewSince compares against that one record. A test must therefore ask ThrewSince before its
// next call through the fixture, or it learns about the later call instead.
struct NumberMathDate : RuntimeFixture {
    uint32_t serialBefore = 0;

    // Gives nullptr both for a name that is not there and for one that holds something other than
    // an object. The kind is masked first because the field can carry bits beyond the value's
    // type.
    static KQObjectBase* Global(const char* name) {
        RValue* c = g_JSGlobalObject->GetPropertyRefByName(name);
        return c && (c->kind & kKindMask) == VALUE_OBJECT ? c->pObj : nullptr;
    }
    // The value starts out unset, so a lookup that stores nothing gives nullptr instead of reading
    // an uninitialised kind.
    static KQObjectBase* Member(KQObjectBase* o, const char* name) {
        RValue v = Unset();
        JS_GetValue(o, &v, name);
        return (v.kind & kKindMask) == VALUE_OBJECT ? v.pObj : nullptr;
    }
    // A constructor's prototype (its internal slot 0).
    static KQObjectBase* Prototype(KQObjectBase* ctor) {
        // Accepts a null constructor, so the result of Global can be passed straight in and a test
        // needs one null check, on the prototype.
        RValue* cell = ctor ? JS_FindInternal(ctor, 0) : nullptr;
        return cell && (cell->kind & kKindMask) == VALUE_OBJECT ? cell->pObj : nullptr;
    }
    // Builds new runtime values on every call. They are handed on to CallOn or Construct, which
    // release them, so the caller of Values must not.
    static std::vector<RValue> Values(const std::vector<Arg>& args) {
        std::vector<RValue> values;
        for (const Arg& a : args)
            values.push_back(a.kind == Arg::kNumber ? Real(a.number) : a.kind == Arg::kText ? Str(a.text) : Undef());
        return values;
    }
    // Calls obj.name(args) with obj as self; the result is the caller's to release.
    RValue CallOn(KQObjectBase* self, KQObjectBase* fn, std::vector<RValue> args) {
        // Taken after the arguments of CallOn are evaluated, so an exception raised while Member
        // looks up the function is not counted as thrown by the call.
        serialBefore = g_JSThrowSerial;
        RValue r = Undef();
        EXPECT_NE(fn, nullptr);
        // A null function is recorded as a test failure and the result stays undefined, but
        // control still reaches the loop that releases the arguments.
        if (fn) JS_Call(self, self, &r, fn, int(args.size()), args.empty() ? nullptr : args.data());
        // The values passed in are used up here, whether or not the call threw. A caller that
        // freed them again would release them twice.
        for (RValue& a : args) RValue_Free(&a);
        return r;
    }
    // The function is looked up on self. To run a method on an object that does not have it, tests
    // fetch it from a prototype and use CallOn directly.
    RValue Method(KQObjectBase* self, const char* name, const std::vector<Arg>& args) {
        return CallOn(self, Member(self, name), Values(args));
    }
    // Global.member(args), e.g. Math.max(1, 2).
    RValue Static(const char* global, const char* name, const std::vector<Arg>& args) {
        KQObjectBase* g = Global(global);
        return CallOn(g, Member(g, name), Values(args));
    }
    // Goes to the constructor's native hook instead of through JS_Call, which is what separates
    // "new Number(5)" from the plain call Number(5) made with CallOn(ctor, ctor, ...). Like
    // CallOn, it releases its arguments, and the object made is the caller's to release.
    RValue Construct(const char* global, std::vector<RValue> args) {
        auto* ctor = static_cast<CScriptRef*>(Global(global));
        serialBefore = g_JSThrowSerial;
        RValue made = Undef();
        reinterpret_cast<JSConstructHook>(ctor->m_construct)(&made, ctor, nullptr, int(args.size()),
                                                             args.empty() ? nullptr : args.data());
        for (RValue& a : args) RValue_Free(&a);
        return made;
    }
    // Tests for a different serial, so one exception or several since the last recorded call both
    // count as thrown.
    bool ThrewSince() const { return g_JSThrowSerial != serialBefore; }
    static double Num(const RValue& v) {
        // A marker that no test expects. If the conversion leaves d untouched, the comparison in
        // the test fails with a recognisable -12345 instead of passing by chance on 0.
        double d = -12345;
        JS_NumberOfValue(&v, &d);
        return d;
    }
    // Reads the stored value directly from the object's cell. Date tests need this route because
    // Date's valueOf and getTime throw, so no script method would give the number back.
    static double Held(const RValue& object) {
        const RValue* cell = JS_PrimitiveValueCell(object.pObj);
        double d = -12345;
        if (cell) JS_NumberOfValue(cell, &d);
        return d;
    }
    // The text of a result, released.
    static std::string Take(RValue v) {
        // The text is copied into a std::string before the value is released, so the result does
        // not depend on the runtime's storage.
        std::string t = Text(v);
        RValue_Free(&v);
        return t;
    }
    static double TakeNum(RValue v) {
        double d = Num(v);
        RValue_Free(&v);
        return d;
    }
};

// NaN equals NaN; a zero's sign counts.
void ExpectSameNumber(double expected, double got, const std::string& what) {
    // A NaN never equals itself, so it needs its own test, and its sign is not compared. For other
    // values EXPECT_EQ would accept 0.0 for -0.0, which is why the sign bit is checked as well.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
    } else {
        EXPECT_EQ(expected, got) << what;
        EXPECT_EQ(std::signbit(expected), std::signbit(got)) << what << " sign";
    }
}

// ---------------------------------------------------------------- Number

TEST_F(NumberMathDate, NumberTextForms) {
    // A null text marks the one result whose length depends on kJSRadixFractionDigits; the loop
    // replaces it with the string built in cut.
    struct Case {
        double value;
        const char* method;
        std::vector<Arg> args;
        const char* text;
    };
    // Some results follow from the stored doubles. In radix 36, 35.75 is z for 35, then 0.75 * 36
    // = 27, which is r. The double nearest 1.005 lies slightly below it, so two digits give 1.00.
    // Exact ties go to the even digit: 2.5 gives 2 and 150 with no fraction digits gives 2e+02.
    // From 1e21 on, toFixed falls back to the plain text form.
    const Case cases[] = {
        {255, "toString", {N(16)}, "ff"},
        {-255, "toString", {N(16)}, "-ff"},
        {0.5, "toString", {N(2)}, "0.1"},
        {-0.5, "toString", {N(2)}, "-0.1"},
        {10, "toString", {N(10)}, "10"},
        {35.75, "toString", {N(36)}, "z.r"},
        {255, "toString", {N(16), N(0)}, "255"},  // a second argument: the radix is ignored
        {255, "toString", {U()}, "255"},
        {255, "toString", {S("16")}, "ff"},
        {255, "toString", {N(16.9)}, "ff"},
        {0.5, "toString", {N(3)}, nullptr},  // never ends in radix 3: cut
        {kNaN, "toString", {N(16)}, "NaN"},
        {-kInf, "toString", {N(2)}, "-Infinity"},
        {0, "toString", {N(2)}, "0"},
        {1e21, "toString", {}, "1e+21"},
        {1.005, "toFixed", {N(2)}, "1.00"},
        {1e21, "toFixed", {N(2)}, "1e+21"},
        {-1e21, "toFixed", {N(2)}, "-1e+21"},
        {2.5, "toFixed", {N(0)}, "2"},
        {3.7, "toFixed", {}, "4"},
        {3.7, "toFixed", {U()}, "4"},
        {3.75, "toFixed", {N(kNaN)}, "4"},  // a NaN count passes and counts as 0
        {kNaN, "toFixed", {N(2)}, "NaN"},
        {123.456, "toExponential", {}, "1.23456e+02"},
        {150, "toExponential", {N(5)}, "1.50000e+02"},
        {150, "toExponential", {N(0)}, "2e+02"},
        {kInf, "toExponential", {N(2)}, "inf"},
        {-kInf, "toExponential", {}, "-inf"},
        {kNaN, "toExponential", {}, "NaN"},
        {1, "toPrecision", {N(3)}, "1.00"},
        {123, "toPrecision", {N(5)}, "123.00"},
        {0.5, "toPrecision", {N(3)}, "0.5"},
        {-1, "toPrecision", {N(3)}, "-1.0"},
        {123.456, "toPrecision", {}, "123.456"},
        {123.456, "toPrecision", {N(2)}, "1.2e+02"},
        {123.456, "toPrecision", {N(kNaN)}, "1e+02"},
        {1e22, "toPrecision", {N(20)}, "10000000000000000000000.000000000000000"},
        {kNaN, "toPrecision", {N(3)}, "NaN"},
        {-0.0, "toLocaleString", {}, "0"},
        {0.000001, "toLocaleString", {}, "0.000001"},
    };
    // In radix 3, 0.5 * 3 = 1.5 yields the digit 1 and leaves 0.5 again, so the digits are ones
    // without end and the text stops at the runtime's digit limit.
    const std::string cut = "0." + std::string(kJSRadixFractionDigits, '1');
    for (const Case& c : cases) {
        RValue object = Construct("Number", {Real(c.value)});
        EXPECT_EQ(Take(Method(object.pObj, c.method, c.args)), c.text ? c.text : cut) << c.value << " " << c.method;
        // Covers the method call alone, since Method recorded a new serial after Construct had
        // finished.
        EXPECT_FALSE(ThrewSince()) << c.method;
        RValue_Free(&object);
    }
}

TEST_F(NumberMathDate, NumberRangeAndTypeErrors) {
    struct Case {
        const char* method;
        std::vector<Arg> args;
        const char* thrown;
    };
    // The counts sit just outside the accepted ranges: 1 and 37 around radix 2 to 36, and 21 above
    // the 20 digit limit. NaN is refused as a radix here, while NumberTextForms shows it accepted
    // as a digit count.
    const Case cases[] = {
        {"toString", {N(1)}, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {"toString", {N(37)}, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {"toString", {N(kNaN)}, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {"toFixed", {N(21)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {"toFixed", {N(-1)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {"toFixed", {N(kInf)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {"toExponential", {N(21)},
         "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
        {"toPrecision", {N(0)}, "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
        {"toPrecision", {N(21)}, "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
    };
    for (const Case& c : cases) {
        RValue object = Construct("Number", {Real(7)});
        RValue r = Method(object.pObj, c.method, c.args);
        EXPECT_TRUE(ThrewSince()) << c.method;
        EXPECT_EQ(Thrown(), c.thrown) << c.method;
        RValue_Free(&r);
        RValue_Free(&object);
    }

    // Self without a number: the class-tested methods and the formatting methods.
    KQObjectBase* plain = JS_NewPlainObjectRaw();
    // The methods have to come from Number's prototype. Looking up toString on the plain object
    // would not reach the Number version that this part is about.
    KQObjectBase* number = Prototype(Global("Number"));
    ASSERT_NE(number, nullptr);
    const struct {
        const char* method;
        const char* thrown;
    } selfCases[] = {
        {"toString", "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number."},
        {"valueOf", "TypeError: NoMessage"},
        {"toLocaleString", "TypeError: NoMessage"},
        {"toFixed", "TypeError: NoMessage"},
        {"toExponential", "TypeError: NoMessage"},
        {"toPrecision", "TypeError: NoMessage"},
    };
    for (const auto& c : selfCases) {
        // The empty argument list makes sure the exception comes from the wrong kind of self and
        // not from a bad radix or digit count.
        RValue r = CallOn(plain, Member(number, c.method), {});
        EXPECT_TRUE(ThrewSince()) << c.method;
        EXPECT_EQ(Thrown(), c.thrown) << c.method;
        RValue_Free(&r);
    }
}

TEST_F(NumberMathDate, NumberConstructorAndConstants) {
    KQObjectBase* ctor = Global("Number");
    ASSERT_NE(ctor, nullptr);
    // Plain calls, with the constructor as both self and function, return a bare number. No
    // argument gives 0 but an explicit undefined gives NaN, so the runtime must tell the two apart
    // by the argument count.
    EXPECT_EQ(TakeNum(CallOn(ctor, ctor, {})), 0);
    EXPECT_EQ(TakeNum(CallOn(ctor, ctor, {Str(" 12 ")})), 12);
    EXPECT_TRUE(std::isnan(TakeNum(CallOn(ctor, ctor, {Undef()}))));

    RValue five = Construct("Number", {Real(5)});
    ASSERT_EQ(five.kind & kKindMask, VALUE_OBJECT);
    EXPECT_STREQ(five.pObj->ClassName(), "Number");
    EXPECT_EQ(TakeNum(Method(five.pObj, "valueOf", {})), 5);
    RValue_Free(&five);
    RValue none = Construct("Number", {});
    EXPECT_EQ(Held(none), 0);
    RValue_Free(&none);

    KQObjectBase* proto = Prototype(ctor);
    ASSERT_NE(proto, nullptr);
    // Number's prototype itself holds the number 0, so valueOf works on it. Date's prototype
    // differs: DateObjectsAndPrototype checks that it has no value cell at all.
    EXPECT_EQ(TakeNum(Method(proto, "valueOf", {})), 0);
    EXPECT_EQ(Member(proto, "constructor"), ctor);

    RValue v = Unset();
    JS_GetValue(ctor, &v, "MAX_VALUE");
    // The largest finite double: exponent field 0x7FE, one below the field used for infinity and
    // NaN, with all 52 fraction bits set.
    EXPECT_EQ(Bits(Num(v)), 0x7FEFFFFFFFFFFFFFull);
    JS_GetValue(ctor, &v, "MIN_VALUE");
    // Bit pattern 1 is the smallest positive subnormal, 2 to the power -1074. A runtime that used
    // the smallest normal double instead would fail here.
    EXPECT_EQ(Bits(Num(v)), 1u);
    JS_GetValue(ctor, &v, "NaN");
    EXPECT_TRUE(std::isnan(Num(v)));
    JS_GetValue(ctor, &v, "POSITIVE_INFINITY");
    EXPECT_EQ(Num(v), kInf);
    JS_GetValue(ctor, &v, "NEGATIVE_INFINITY");
    EXPECT_EQ(Num(v), -kInf);
    // Flags of 0 mean that neither kJSConfigurable nor kJSWritable is set, so these constants are
    // fixed, unlike the prototype methods checked below.
    for (const char* name : {"MAX_VALUE", "MIN_VALUE", "NaN", "NEGATIVE_INFINITY", "POSITIVE_INFINITY"})
        EXPECT_EQ(ctor->GetPropertyRefByName(name)->flags, 0u) << name;
    const struct {
        const char* name;
        int length;
    } methods[] = {{"toString", 0}, {"toLocaleString", 0}, {"valueOf", 0},
                   {"toFixed", 1},  {"toExponential", 1},  {"toPrecision", 1}};
    for (const auto& m : methods) {
        EXPECT_EQ(proto->GetPropertyRefByName(m.name)->flags, kJSConfigurable | kJSWritable) << m.name;
        // The lambda is called on the spot, because JS_GetValue writes through a pointer while
        // TakeNum wants a value it can read and release.
        EXPECT_EQ(TakeNum([&] {
                      RValue l = Unset();
                      JS_GetValue(Member(proto, m.name), &l, "length");
                      return l;
                  }()),
                  m.length)
            << m.name;
    }
}

TEST_F(NumberMathDate, ToObjectWrapsNumbersOfEveryKind) {
    // The two integer values start as undefined and are then given a kind and a payload by hand.
    // Both must match: VALUE_INT32 goes with v32 and VALUE_INT64 with v64. The value 2 to the
    // power 40 has 32 zero low bits, so a conversion that cut it to 32 bits would give 0 and be
    // caught.
    RValue sources[3] = {Real(2.5), Undef(), Undef()};
    sources[1].kind = VALUE_INT32;
    sources[1].v32 = -7;
    sources[2].kind = VALUE_INT64;
    sources[2].v64 = int64_t(1) << 40;
    const double expected[3] = {2.5, -7, double(int64_t(1) << 40)};
    for (int i = 0; i < 3; ++i) {
        RValue object = Unset();
        ASSERT_EQ(F_JS_ToObject(&object, &sources[i]), JS_DONE) << i;
        ASSERT_EQ(object.kind & kKindMask, VALUE_OBJECT);
        EXPECT_STREQ(object.pObj->ClassName(), "Number");
        EXPECT_EQ(TakeNum(Method(object.pObj, "valueOf", {})), expected[i]) << i;
        RValue_Free(&object);
    }
}

TEST_F(NumberMathDate, NumbersNoLongerWrapOnceTheGlobalsAreGone) {
    // Wrapping a number depends on the globals, so after the reset the conversion has to report
    // failure.
    JS_ResetGlobals();
    RValue five = Real(5), preset = Unset();
    EXPECT_EQ(F_JS_ToObject(&preset, &five), JS_FAILED);
    // A failed conversion must leave the output as it was, so callers can release or ignore it
    // without looking at half-made contents.
    EXPECT_EQ(preset.kind, uint32_t(VALUE_UNSET));
}

// ---------------------------------------------------------------- Math

TEST_F(NumberMathDate, MathConstants) {
    KQObjectBase* math = Global("Math");
    ASSERT_NE(math, nullptr);
    const struct {
        const char* name;
        uint64_t bits;
    } constants[] = {
        {"E", Bits(2.718281828459045)},      {"LN10", Bits(2.302585092994046)},
        {"LN2", Bits(0.6931471805599453)},   {"LOG2E", Bits(1.4426950408889634)},
        {"LOG10E", Bits(0.4342944819032518)}, {"PI", Bits(3.141592653589793)},
        {"SQRT1_2", Bits(0.7071067811865476)}, {"SQRT2", Bits(1.4142135623730951)},
    };
    for (const auto& c : constants) {
        RValue* cell = math->GetPropertyRefByName(c.name);
        ASSERT_NE(cell, nullptr) << c.name;
        EXPECT_EQ(Bits(cell->val), c.bits) << c.name;
        EXPECT_EQ(cell->flags, 0u) << c.name;
    }
    // Checks that this C library's exp and acos give exactly the same doubles as the literals,
    // down to the last bit.
    EXPECT_EQ(Bits(std::exp(1.0)), Bits(2.718281828459045));
    EXPECT_EQ(Bits(std::acos(-1.0)), Bits(3.141592653589793));
    // Math's functions are fixed like its constants, with flags of 0, whereas the methods on the
    // Number and Date prototypes are configurable and writable.
    for (const char* name : {"abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log", "max",
                             "min", "pow", "random", "round", "sin", "sqrt", "tan"}) {
        RValue* cell = math->GetPropertyRefByName(name);
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_EQ(cell->flags, 0u) << name;
    }
}

TEST_F(NumberMathDate, MathFunctions) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        double expected;
    };
    // An even whole exponent that no 32-bit integer can hold. The table expects NaN for -2 raised
    // to it, although -2 to the power 3 gives -8.
    const double big = std::ldexp(1.0, 40);
    // The round cases pin down the runtime's own rule: ties go to the even neighbour, so 2.5 gives
    // 2 and 3.5 gives 4, and NaN or a result outside the 32-bit integer range, such as 3e9, gives
    // 0. For pow, 1 to an infinite power is NaN where C's pow gives 1, and an odd whole exponent
    // keeps the sign of a negative zero or infinity, so -0 to the power -3 is -Infinity.
    const Case cases[] = {
        {"max", {}, -kInf},
        {"max", {N(1), N(kNaN), N(3)}, kNaN},
        {"max", {N(1), N(3), N(2)}, 3},
        {"min", {}, kInf},
        {"min", {N(2), S("1")}, 1},
        {"min", {N(kNaN), N(-5)}, kNaN},
        {"round", {N(0.5)}, 0},
        {"round", {N(1.5)}, 2},
        {"round", {N(2.5)}, 2},
        {"round", {N(3.5)}, 4},
        {"round", {N(-2.5)}, -2},
        {"round", {N(-0.5)}, 0.0},  // +0
        {"round", {N(kNaN)}, 0},
        {"round", {N(3e9)}, 0},
        {"round", {N(-kInf)}, 0},
        {"round", {N(2147483647.4)}, 2147483647},
        {"pow", {N(kNaN), N(0)}, 1},
        {"pow", {N(1), N(kInf)}, kNaN},
        {"pow", {N(-8), N(1.0 / 3)}, kNaN},
        {"pow", {N(-0.0), N(-3)}, -kInf},
        {"pow", {N(-0.0), N(3)}, -0.0},
        {"pow", {N(-0.0), N(-2)}, kInf},
        {"pow", {N(0), N(-1)}, kInf},
        {"pow", {N(-2), N(3)}, -8},
        {"pow", {N(-2), N(big)}, kNaN},
        {"pow", {N(-kInf), N(3)}, -kInf},
        {"pow", {N(-kInf), N(-3)}, -0.0},
        {"pow", {N(-kInf), N(2)}, kInf},
        {"pow", {N(kInf), N(-1)}, 0},
        {"pow", {N(0.5), N(-kInf)}, kInf},
        {"pow", {N(2), N(-kInf)}, 0},
        {"pow", {N(2), N(10)}, 1024},
        {"pow", {N(2)}, kNaN},
        {"sqrt", {N(-1)}, kNaN},
        {"sqrt", {N(16)}, 4},
        {"abs", {N(-0.0)}, 0.0},
        {"abs", {N(-3)}, 3},
        {"abs", {}, kNaN},
        {"atan2", {N(1)}, kNaN},
        {"atan2", {N(1), N(1)}, std::atan2(1.0, 1.0)},
        {"floor", {N(-1.5)}, -2},
        {"ceil", {N(-1.5)}, -1.0},
        {"exp", {N(0)}, 1},
        {"log", {N(1)}, 0},
        {"log", {N(-1)}, kNaN},
        {"sin", {S("0")}, 0},
        {"cos", {N(0)}, 1},
        {"tan", {N(0)}, 0},
        {"asin", {N(2)}, kNaN},
        {"acos", {N(1)}, 0},
        {"atan", {U()}, kNaN},
    };
    for (const Case& c : cases) {
        const double got = TakeNum(Static("Math", c.name, c.args));
        EXPECT_FALSE(ThrewSince()) << c.name;
        std::string what = c.name;
        // Puts the arguments into the failure message, since many cases share a function name. An
        // undefined argument is printed as 0.000000, the value U stores in number.
        for (const Arg& a : c.args) what += " " + (a.kind == Arg::kText ? std::string(a.text) : std::to_string(a.number));
        ExpectSameNumber(c.expected, got, what);
    }
    // Every NaN comes out as the runtime's own.
    EXPECT_EQ(Bits(TakeNum(Static("Math", "sqrt", {N(-1)}))), Bits(JS_CanonicalNaN()));
}

// A function object whose call throws a RangeError "boom".
void ThrowBoom(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowRangeError("boom"); }

TEST_F(NumberMathDate, MathArgumentConversionFailures) {
    // An object with nothing to convert through: the conversion fails.
    KQObjectBase* bare = JS_NewPlainObjectRaw();
    // Without a prototype the object inherits neither valueOf nor toString, which leaves the
    // conversion nothing to call and leads to the runtime's own TypeError.
    bare->SetPrototype(nullptr);
    // An object whose valueOf throws: that exception passes through.
    KQObjectBase* throwing = JS_NewPlainObjectRaw();
    // ThrowBoom becomes an own property, so it is found before anything inherited. Its RangeError
    // must reach the caller unchanged and not be replaced by the conversion's TypeError.
    JS_AddMethod(throwing, "valueOf", ThrowBoom, 0, 0);
    for (const char* name : {"abs", "max", "min", "atan2", "pow", "round"}) {
        for (int which = 0; which < 2; ++which) {
            KQObjectBase* argObject = which == 0 ? bare : throwing;
            const bool twoArgs = std::strcmp(name, "atan2") == 0 || std::strcmp(name, "pow") == 0;
            std::vector<RValue> args{Obj(argObject)};
            // The second slot gets a value of its own from Obj, because CallOn releases each
            // argument separately.
            if (twoArgs) args.push_back(Obj(argObject));
            KQObjectBase* math = Global("Math");
            RValue r = CallOn(math, Member(math, name), args);
            EXPECT_TRUE(ThrewSince()) << name;
            EXPECT_EQ(Thrown(), which == 0 ? "TypeError: NoMessage" : "RangeError: boom") << name;
            RValue_Free(&r);
        }
    }
}

TEST_F(NumberMathDate, MathRandomDrawsTheEnginesSequence) {
    // The generator's state is shared by Math.random and WellRandom. All 200 script draws must
    // therefore be finished before the same seed is set again and the raw sequence is replayed
    // beside them.
    SeedRandom(1234);
    std::vector<double> drawn;
    for (int i = 0; i < 200; ++i) drawn.push_back(TakeNum(Static("Math", "random", {})));
    SeedRandom(1234);
    for (int i = 0; i < 200; ++i) {
        // One call of Math.random must use exactly one draw, or the sequences drift apart from the
        // next value on. The draw is scaled by 2 to the power -32, so a draw of 2147483648 gives
        // 0.5, and the largest 32-bit draw still stays below 1.
        EXPECT_EQ(drawn[size_t(i)], double(WellRandom()) * std::ldexp(1.0, -32)) << i;
        EXPECT_GE(drawn[size_t(i)], 0.0);
        EXPECT_LT(drawn[size_t(i)], 1.0);
    }
}

// ---------------------------------------------------------------- Date

TEST_F(NumberMathDate, DateUTC) {
    struct Case {
        std::vector<Arg> args;
        double expected;
    };
    // Months count from 0 and carry into the year in both directions. Year 99 means 1999 while 100
    // stays the year 100, and an empty list gives 1900-01-01. Fractions round down, so -1.5 ms
    // becomes -2. The time fields add up plainly: 3600000 + 120000 + 3000 + 4 = 3723004.
    // 275760-09-13 is the last valid instant, and one millisecond more gives NaN.
    const Case cases[] = {
        {{N(2000), N(0), N(1)}, 946684800000},
        {{N(2000), N(2), N(1)}, 951868800000},
        {{N(1999), N(10), N(1)}, 941414400000},
        {{N(2020), N(12), N(1)}, 1609459200000},  // = 2021-01-01
        {{N(2021), N(0), N(1)}, 1609459200000},
        {{N(2020), N(-1), N(1)}, 1575158400000},  // = 2019-12-01
        {{N(2019), N(11), N(1)}, 1575158400000},
        {{N(99), N(0)}, 915148800000},
        {{N(100), N(0)}, -59011459200000},
        {{}, -2208988800000},
        {{N(2020)}, 1577836800000},
        {{N(1970), N(0), N(1), N(1), N(2), N(3), N(4), N(99)}, 3723004},  // the eighth is ignored
        {{N(1970), N(0), N(1), N(0), N(0), N(0), N(-1.5)}, -2},
        {{N(kNaN), N(0)}, kNaN},
        {{N(2000), N(kInf)}, kNaN},
        {{N(275760), N(8), N(13)}, 8.64e15},
        {{N(275760), N(8), N(13), N(0), N(0), N(0), N(1)}, kNaN},
        {{N(1e300), N(1e300), N(1e300)}, kNaN},
    };
    for (const Case& c : cases) {
        std::string what = "UTC";
        for (const Arg& a : c.args) what += " " + std::to_string(a.number);
        ExpectSameNumber(c.expected, TakeNum(Static("Date", "UTC", c.args)), what);
    }
}

TEST_F(NumberMathDate, DateConstructionAndParse) {
    struct Case {
        std::vector<Arg> args;
        double held;
    };
    // A single number is a time value, rounded down to a whole millisecond and turned into NaN
    // beyond 8.64e15 either way. Two or more numbers are calendar fields instead: the last case is
    // the final millisecond of 1999, one less than 946684800000.
    const Case cases[] = {
        {{N(8.64e15 + 1)}, kNaN},
        {{N(8.64e15)}, 8.64e15},
        {{N(-8.64e15)}, -8.64e15},
        {{N(1.5)}, 1},
        {{N(-1.5)}, -2},
        {{N(kInf)}, kNaN},
        {{S("2020-05-17T10:20:30.456Z")}, 1589710830456},
        {{N(2000), N(0)}, 946684800000},
        {{N(99), N(11), N(31), N(23), N(59), N(59), N(999)}, 946684799999},
    };
    for (const Case& c : cases) {
        RValue date = Construct("Date", Values(c.args));
        ASSERT_EQ(date.kind & kKindMask, VALUE_OBJECT);
        EXPECT_STREQ(date.pObj->ClassName(), "Date");
        ExpectSameNumber(c.held, Held(date), "new Date " + std::to_string(c.args[0].number));
        RValue_Free(&date);
    }

    // An offset is subtracted to reach UTC: 12:20 at +02:00 and 08:50 at -01:30 are both 10:20.
    // When only the minutes of an offset are unreadable, its hours still count. Text that does not
    // begin with a four-digit year gives 0 here, not NaN.
    const struct {
        const char* text;
        double expected;
    } texts[] = {
        {"2020-05-17", 1589673600000},
        {"2020-05-17T10:20:30.456Z", 1589710830456},
        {"2020-05-17T12:20:30.456+02:00", 1589710830456},
        {"2020-05-17T08:50:30.456-01:30", 1589710830456},
        {"2020-05-17T12:20:30.456+0200", 1589710830456},
        {"2020-05-17T12:20:30.456+02", 1589710830456},
        {"2020-05-17T12:20:30.456+02:0x", 1589710830456},
        {"2020-05-17T12:20:30.456+0x:00", 1589710830456 + 7200000.0},  // a broken offset counts as none
        {"2020", 1577836800000},
        {"2020-05-17T10:20", 1589710800000},
        {"2020-5-17", 1577836800000},  // the month needs two digits: the year alone remains
        {"x", 0},
        {"", 0},
        {"20", 0},
        {"\xC3\xA9" "2020", 0},
        {"0000-01-01", -62167219200000},
    };
    for (const auto& t : texts) {
        ExpectSameNumber(t.expected, TakeNum(Static("Date", "parse", {S(t.text)})), t.text);
        // Runs the same text through the parser directly, so a failure shows whether the parser or
        // the script-level Date.parse around it is at fault.
        EXPECT_EQ(JS_ParseDateText(t.text), t.expected) << t.text;
    }
    // A number argument is read as its text.
    EXPECT_EQ(TakeNum(Static("Date", "parse", {N(2020)})), 1577836800000);
}

TEST_F(NumberMathDate, DateISOTextAndItsFailures) {
    // For -1 the time of day must wrap to 23:59:59.999 of the day before, which a remainder that
    // keeps its negative sign would get wrong. Years above 9999 are written with all their digits
    // and no plus sign, negative years get a minus, and the year before 0001 is 0000.
    const struct {
        double t;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {1456747200000, "2016-02-29T12:00:00.000Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {8.64e15, "275760-09-13T00:00:00.000Z"},
        {-8.64e15, "-271821-04-20T00:00:00.000Z"},
        {-62135596800001, "0000-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        RValue date = Construct("Date", {Real(c.t)});
        EXPECT_EQ(Take(Method(date.pObj, "toISOString", {})), c.text) << c.t;
        RValue_Free(&date);
    }
    // Any object holding a value is accepted; a Number far beyond the clip limit is too, and
    // one whose year no longer fits is refused rather than stepped through.
    RValue number = Construct("Number", {Real(86400000)});
    KQObjectBase* dateProto = Prototype(Global("Date"));
    // Method would look for toISOString on the Number and not find Date's version, so it is taken
    // from Date's prototype. 86400000 ms is exactly one day after the epoch.
    EXPECT_EQ(Take(CallOn(number.pObj, Member(dateProto, "toISOString"), {})), "1970-01-02T00:00:00.000Z");
    RValue_Free(&number);

    RValue nanDate = Construct("Date", {Real(kNaN)});
    RValue huge = Construct("Number", {Real(1e300)});
    // Four ways of having no usable time: a NaN value, a year too large to work with, an object
    // with no value cell, and Date's own prototype, which has none either. All must end in the
    // same RangeError.
    KQObjectBase* selves[] = {nanDate.pObj, huge.pObj, JS_NewPlainObjectRaw(), dateProto};
    for (KQObjectBase* self : selves) {
        RValue r = CallOn(self, Member(dateProto, "toISOString"), {});
        EXPECT_TRUE(ThrewSince());
        EXPECT_EQ(Thrown(), "RangeError: NoMessage");
        RValue_Free(&r);
    }
    // The Date and the Number can only be released after the loop, since selves holds bare
    // pointers to them.
    RValue_Free(&nanDate);
    RValue_Free(&huge);
}

TEST_F(NumberMathDate, DateClockAndPlaceholders) {
    // Read before Date.now, so the later reading cannot be smaller while the clock runs forward.
    // The runtime's clock moves in whole seconds, and the 2000 ms allowance lets a second or two
    // pass between the readings.
    const double before = double(std::time(nullptr)) * 1000;
    const double now = TakeNum(Static("Date", "now", {}));
    EXPECT_EQ(std::fmod(now, 1000), 0);
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 2000);
    RValue current = Construct("Date", {});
    EXPECT_EQ(std::fmod(Held(current), 1000), 0);
    EXPECT_GE(Held(current), before);

    // With no arguments given, the placeholder has to throw for getters, setters and conversions
    // alike, instead of returning a made-up value.
    for (const char* name : {"getTime", "valueOf", "toString", "toJSON", "getUTCFullYear", "setTime"}) {
        RValue r = Method(current.pObj, name, {});
        EXPECT_TRUE(ThrewSince()) << name;
        EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function") << name;
        RValue_Free(&r);
    }
    // Date() makes a Date and converts it to text, which reaches toString.
    KQObjectBase* ctor = Global("Date");
    RValue r = CallOn(ctor, ctor, {});
    EXPECT_TRUE(ThrewSince());
    EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function");
    RValue_Free(&r);
    RValue_Free(&current);
}

TEST_F(NumberMathDate, DateObjectsAndPrototype) {
    KQObjectBase* ctor = Global("Date");
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(g_JSGlobalObject->GetPropertyRefByName("Date")->flags, 0u);
    KQObjectBase* proto = Prototype(ctor);
    ASSERT_NE(proto, nullptr);
    EXPECT_STREQ(proto->ClassName(), "Date");
    EXPECT_EQ(JS_PrimitiveValueCell(proto), nullptr);
    EXPECT_EQ(Member(proto, "constructor"), ctor);
    auto length = [](KQObjectBase* fn) {
        RValue l = Unset();
        JS_GetValue(fn, &l, "length");
        return Num(l);
    };
    EXPECT_EQ(length(ctor), 7);
    const struct {
        const char* name;
        int length;
    } statics[] = {{"now", 0}, {"UTC", 7}, {"parse", 0}};
    // A length of 0 for parse is what the runtime reports, although parse does read one argument.
    for (const auto& s : statics) {
        EXPECT_EQ(ctor->GetPropertyRefByName(s.name)->flags, 0u) << s.name;
        EXPECT_EQ(length(Member(ctor, s.name)), s.length) << s.name;
    }
    // The 43 methods: only toISOString does something.
    const char* names[] = {
        "toString",         "toDateString",       "toTimeString",       "toLocaleString",    "toLocaleDateString",
        "toLocaleTimeString", "valueOf",          "getTime",            "getFullYear",       "getUTCFullYear",
        "getMonth",         "getUTCMonth",        "getDate",            "getUTCDate",        "getDay",
        "getUTCDay",        "getHours",           "getUTCHours",        "getMinutes",        "getUTCMinutes",
        "getSeconds",       "getUTCSeconds",      "getMilliseconds",    "getUTCMilliseconds", "getTimezoneOffset",
        "setTime",          "setMilliseconds",    "setUTCMilliseconds", "setSeconds",        "setUTCSeconds",
        "setMinutes",       "setUTCMinutes",      "setHours",           "setUTCHours",       "setDate",
        "setUTCDate",       "setMonth",           "setUTCMonth",        "setFullYear",       "setUTCFullYear",
        "toUTCString",      "toISOString",        "toJSON",
    };
    // Stops the build if a name is dropped or added by accident; otherwise the loop below would
    // simply check a different number of methods.
    static_assert(sizeof names / sizeof names[0] == 43);
    for (const char* name : names) {
        RValue* cell = proto->GetPropertyRefByName(name);
        ASSERT_NE(cell, nullptr) << name;
        ASSERT_EQ(cell->kind & kKindMask, VALUE_OBJECT) << name;
        EXPECT_TRUE(JS_IsFunctionObject(cell->pObj)) << name;
        EXPECT_EQ(cell->flags, kJSConfigurable | kJSWritable) << name;
        EXPECT_EQ(length(cell->pObj), 0) << name;
        const bool iso = std::strcmp(name, "toISOString") == 0;
        // Every placeholder shares one native function, so comparing the pointer shows which
        // methods are implemented without calling them. The right side is true for each name
        // except toISOString.
        EXPECT_EQ(static_cast<CScriptRef*>(cell->pObj)->m_nativeFunction == JS_UnimplementedFunction, !iso) << name;
    }
}

// ---------------------------------------------------------------- the calendar oracle

// The year of a time value as the arithmetic defines it: one year at a time from 1970.
double SteppedYear(double t) {
    double y = 1970;
    // Going forward, the year advances while the next one has already begun; going back, it drops
    // while the current one has not begun yet. For t = -1, 1970 starts at 0, which is later, so y
    // becomes 1969 and the loop stops. This checks the search in JS_YearFromTime, but not
    // JS_TimeFromYear, which both rely on.
    if (t >= 0) {
        while (JS_TimeFromYear(y + 1) <= t) y += 1;
    } else {
        while (JS_TimeFromYear(y) > t) y -= 1;
    }
    return y;
}

std::string GmText(int64_t ms) {
    // Integer division cuts towards zero, so negative times need rounding down by hand. For ms =
    // -1, (1 + 999) / 1000 = 1 gives second -1, and the milliseconds left are -1 + 1000 = 999. For
    // -1000 the result is still -1, with 0 left.
    const int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const time_t whole = time_t(seconds);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char text[96];
    // The C calendar counts years from 1900 and months from 0, so both are shifted. For a negative
    // year %04d writes the minus sign and all the digits, as in -271821.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms - seconds * 1000));
    return text;
}

TEST_F(NumberMathDate, EveryDayFrom1600To2400AgreesWithTheCLibrary) {
    std::tm first{};
    first.tm_year = 1600 - 1900;
    first.tm_mday = 1;
    std::tm last{};
    last.tm_year = 2400 - 1900;
    last.tm_mon = 11;
    last.tm_mday = 31;
    // Both instants are midnights, so the division is exact even for 1600, where the seconds are
    // negative.
    const int64_t firstDay = int64_t(timegm(&first)) / 86400;
    const int64_t lastDay = int64_t(timegm(&last)) / 86400;
    // The 801 years hold 292,365 days before any leap days are counted. If timegm failed or
    // returned a cut-off value, the loop could run over few days or none and still pass; this
    // check prevents that.
    ASSERT_GT(lastDay - firstDay, 292000);
    int failures = 0;
    // One Date whose value each day overwrites: nearly 300,000 objects would only test the heap.
    RValue date = Construct("Date", {Real(0)});
    // Points into the Date itself, so it must not be used after the object is released below the
    // loop.
    RValue* held = JS_PrimitiveValueCell(date.pObj);
    ASSERT_NE(held, nullptr);
    // Stops after ten failures, because one mistake in the arithmetic could otherwise report
    // hundreds of thousands of days.
    for (int64_t day = firstDay; day <= lastDay && failures < 10; ++day) {
        const time_t midnight = time_t(day * 86400);
        std::tm tm{};
        gmtime_r(&midnight, &tm);
        // A different instant of each day, so every field moves.
        const int hour = int(day % 24 + 24) % 24, minute = int(day % 60 + 60) % 60, ms = int(day % 1000 + 1000) % 1000;
        // A remainder in C++ keeps the sign of the day number, so the modulus is added and the
        // remainder taken again: day -1 gives hour 23, minute 59 and 999 ms. The minute also
        // serves as the second, here and in the call to Date.UTC below.
        const int64_t expected = (int64_t(timegm(&tm)) + hour * 3600 + minute * 60 + minute) * 1000 + ms;
        // tm_mon counts from 0 just as Date.UTC does, so it is passed unshifted, while the year
        // needs 1900 added. Years from 1600 on are never taken as two-digit years.
        const double utc = TakeNum(Static("Date", "UTC",
                                          {N(tm.tm_year + 1900), N(tm.tm_mon), N(tm.tm_mday), N(hour), N(minute),
                                           N(minute), N(ms)}));
        // Only the number is replaced. The cell keeps the kind it got from Real(0), so what is
        // stored here must be a double.
        held->val = utc;
        const std::string iso = Take(Method(date.pObj, "toISOString", {}));
        const bool yearOk = JS_YearFromTime(utc) == SteppedYear(utc);
        // A NaN from Date.UTC also counts as a failure, since NaN is unequal to everything.
        if (utc != double(expected) || iso != GmText(expected) || !yearOk) {
            ++failures;
            ADD_FAILURE() << "day " << day << ": UTC " << utc << " expected " << expected << ", text " << iso
                          << " expected " << GmText(expected) << ", year " << JS_YearFromTime(utc) << " stepped "
                          << SteppedYear(utc);
        }
    }
    RValue_Free(&date);
    // Instants near both clip limits.
    for (double t : {8.64e15, 8.64e15 - 1, 8.64e15 - 86400000, 8.64e15 - 123456789, -8.64e15, -8.64e15 + 1,
                     -8.64e15 + 86400000 * 366.0 + 5}) {
        char text[1024];
        ASSERT_TRUE(JS_ISOText(t, text)) << t;
        // The instants are whole numbers below 2 to the power 53, so the cast to int64_t loses
        // nothing.
        EXPECT_EQ(std::string(text), GmText(int64_t(t))) << t;
        // This far out SteppedYear takes about 273,790 steps for one instant, which is why only a
        // handful are tried here.
        EXPECT_EQ(JS_YearFromTime(t), SteppedYear(t)) << t;
    }
}

}  // namespace
