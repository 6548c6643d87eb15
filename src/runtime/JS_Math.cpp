// The Math object: eight constants and eighteen functions over doubles. Random numbers come from
// the engine's generator, so scripts and the engine's random builtins share one sequence.
#include <math.h>

#include <cmath>
#include <cstdint>

#include "platform/Random.h"
#include "runtime/GC.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_NumberMathDate.h"
#include "runtime/JS_Object.h"

namespace {

// Every NaN result is the runtime's one NaN (the library's may carry a sign).
void SetNumber(RValue& result, double d) {
    RValue_Free(&result);
    RValue_SetReal(&result, std::isnan(d) ? JS_CanonicalNaN() : d);
}

// Argument i (present) as a double: false when the call must end (a pending exception, or the
// TypeError thrown here for a value without a number).
bool ArgNumber(RValue* args, int i, double* out) {
    const int status = JS_ArgToNumber(&args[i], out);
    if (status == JS_DONE) return true;
    if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
    return false;
}

// The one-argument functions (the C library's double functions): NaN without an argument.
template <double (*F)(double)>
void Unary(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x = JS_CanonicalNaN();
    if (argc >= 1 && args && !ArgNumber(args, 0, &x)) return;
    SetNumber(result, argc >= 1 && args ? F(x) : JS_CanonicalNaN());
}

// Nearest integer, halves to the even neighbour, as a 32-bit integer: 0 when there is none.
double Round(double x) {
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
    return double(int32_t(r));
}

// An integer exponent is one that survives a trip through a signed 32-bit integer.
bool Int32Exponent(double y, int32_t* n) {
    if (!(y >= -2147483648.0 && y < 2147483648.0)) return false;
    *n = int32_t(y);
    return double(*n) == y;
}
bool OddInteger(double y) {
    int32_t n;
    return Int32Exponent(y, &n) && (n & 1);
}

double Pow(double x, double y) {
    const double inf = HUGE_VAL;
    if (std::isnan(y)) return JS_CanonicalNaN();
    if (y == 0) return 1;
    if (std::isnan(x)) return JS_CanonicalNaN();
    if (std::isinf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1) return JS_CanonicalNaN();
        if (ax > 1) return y > 0 ? inf : 0.0;
        return y > 0 ? 0.0 : inf;
    }
    if (x == inf) return y > 0 ? inf : 0.0;
    if (x == -inf) {
        if (y > 0) return OddInteger(y) ? -inf : inf;
        return OddInteger(y) ? -0.0 : 0.0;
    }
    if (x == 0) {
        if (!std::signbit(x)) return y > 0 ? 0.0 : inf;
        if (y > 0) return OddInteger(y) ? -0.0 : 0.0;
        return OddInteger(y) ? -inf : inf;
    }
    int32_t n;
    if (x < 0 && !Int32Exponent(y, &n)) return JS_CanonicalNaN();
    return std::pow(x, y);
}

void JS_Math_Atan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2 || !args) return SetNumber(result, JS_CanonicalNaN());
    double y, x;
    if (!ArgNumber(args, 0, &y) || !ArgNumber(args, 1, &x)) return;
    SetNumber(result, std::atan2(y, x));
}

void JS_Math_Pow(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2 || !args) return SetNumber(result, JS_CanonicalNaN());
    double y, x;
    if (!ArgNumber(args, 1, &y) || !ArgNumber(args, 0, &x)) return;
    SetNumber(result, Pow(x, y));
}

// max and min: a NaN, once taken, stays (nothing compares above or below it).
template <bool Max>
void Extreme(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double best = Max ? -HUGE_VAL : HUGE_VAL;
    for (int i = 0; i < argc && args; ++i) {
        double x;
        if (!ArgNumber(args, i, &x)) return;
        if (std::isnan(x) || (Max ? x > best : x < best)) best = x;
    }
    SetNumber(result, best);
}

void JS_Math_Random(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetNumber(result, double(WellRandom()) * (1.0 / 4294967296.0));
}

struct Constant {
    const char* name;
    double value;
};
const Constant kConstants[] = {
    {"E", 2.718281828459045},          {"LN10", 2.302585092994046},  {"LN2", 0.6931471805599453},
    {"LOG2E", 1.4426950408889634},     {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
    {"SQRT1_2", 0.7071067811865476},   {"SQRT2", 1.4142135623730951},
};

struct Function {
    const char* name;
    BuiltinHandler fn;
};
const Function kFunctions[] = {
    {"abs", Unary<::fabs>},     {"acos", Unary<::acos>},   {"asin", Unary<::asin>},     {"atan", Unary<::atan>},
    {"atan2", JS_Math_Atan2}, {"ceil", Unary<::ceil>},   {"cos", Unary<::cos>},       {"exp", Unary<::exp>},
    {"floor", Unary<::floor>}, {"log", Unary<::log>},     {"max", Extreme<true>},    {"min", Extreme<false>},
    {"pow", JS_Math_Pow},    {"random", JS_Math_Random}, {"round", Unary<Round>}, {"sin", Unary<::sin>},
    {"sqrt", Unary<::sqrt>},   {"tan", Unary<::tan>},
};

}  // namespace

void JS_InitMath() {
    KQObjectBase* math = JS_NewPlainObjectRaw();
    math->SetClassName("Math");
    for (const Constant& c : kConstants) math->AddReal(c.name, c.value, 0);
    for (const Function& f : kFunctions) JS_AddMethod(math, f.name, f.fn, 0, 0);
    g_JSGlobalObject->AddObject("Math", math, 0);
}
