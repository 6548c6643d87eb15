// The maths family: rounding, powers and logarithms, trigonometry in radians and degrees with
// results below the tolerance snapped to 0, aggregates, interpolation, the 2D and 3D geometry
// that games call every step (single precision, no allocation), the tolerance itself and the
// script-visible random generator. InitMathFunctions registers this family and the string,
// array and type families, which share its group of the builtin table. Main thread only.
#include <cmath>
#include <cstdlib>

#include "builtins/BuiltinArgs.h"
#include "builtins/Builtins.h"
#include "platform/Random.h"
#include "platform/Timing.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_MathKernels.h"

namespace {

using vmmath::kPi;
constexpr float kPiF = 3.1415927f;

inline void Number(RValue& result, double value) { RValue_SetReal(&result, value); }

using vmmath::Snap;

inline float Float(RValue* args, int argc, int i) { return ArgAsFloat(Arg(args, argc, i), 0); }

// The one-operand maths computed by their kernels (vm/VM_MathKernels.h), which the interpreter
// also runs inline.
#define MATH_UNARY(name, kernel)                                                 \
    void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { \
        double r = 0.0;                                                         \
        vmmath::Unary(vmmath::kernel, Real(args, argc, 0), r);                  \
        Number(result, r);                                                      \
    }

// ---- rounding and elementary functions ----

MATH_UNARY(F_Abs, kAbs)
MATH_UNARY(F_Round, kRound)
MATH_UNARY(F_Floor, kFloor)
MATH_UNARY(F_Ceil, kCeil)
MATH_UNARY(F_Frac, kFrac)
MATH_UNARY(F_Sign, kSign)
MATH_UNARY(F_Sqr, kSqr)
MATH_UNARY(F_Exp, kExp)
MATH_UNARY(F_Ln, kLn)
MATH_UNARY(F_Log2, kLog2)
MATH_UNARY(F_Log10, kLog10)
MATH_UNARY(F_DegToRad, kDegToRad)
MATH_UNARY(F_RadToDeg, kRadToDeg)
MATH_UNARY(F_Sin, kSin)
MATH_UNARY(F_Tan, kTan)
MATH_UNARY(F_ArcTan, kArcTan)
MATH_UNARY(F_DSin, kDSin)
MATH_UNARY(F_DCos, kDCos)
MATH_UNARY(F_DTan, kDTan)
MATH_UNARY(F_DArcTan, kDArcTan)

MATH_UNARY(F_Cos, kCos)

void F_Sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double x = Real(args, argc, 0);
    double r;
    if (vmmath::Sqrt(x, r)) {
        Number(result, r);
        return;
    }
    Number(result, 0.0);
    RaiseRuntimeError(std::isnan(x) ? "Cannot apply sqrt to NaN" : "Cannot apply sqrt to negative number.");
}

void F_Logn(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double n = Real(args, argc, 0);
    const double x = Real(args, argc, 1);
    Number(result, std::log(x) / std::log(n));
}

void F_Power(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double x = Real(args, argc, 0);
    const double n = Real(args, argc, 1);
    double r = 0.0;
    vmmath::Binary(vmmath::kPower, x, n, r);
    Number(result, r);
}

// The inverse sine and cosine refuse arguments beyond the tolerance of [-1, 1].
bool InverseArgument(RValue& result, double x, const char* error, double* clamped) {
    if (std::isnan(x) || x < -1.0 - g_MathEpsilon || x > 1.0 + g_MathEpsilon) {
        Number(result, 0.0);
        RaiseRuntimeError("%s", error);
        return false;
    }
    *clamped = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    return true;
}

constexpr const char* kArcSinError = "Error in function arcsin().";
constexpr const char* kArcCosError = "Error in function arccos().";

void F_ArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x;
    if (InverseArgument(result, double(Float(args, argc, 0)), kArcSinError, &x)) Number(result, Snap(std::asin(x)));
}
void F_ArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x;
    if (InverseArgument(result, Real(args, argc, 0), kArcCosError, &x)) Number(result, Snap(std::acos(x)));
}
void F_DArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x;
    if (InverseArgument(result, Real(args, argc, 0), kArcSinError, &x))
        Number(result, Snap(std::asin(x) * 180.0 / kPi));
}
void F_DArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x;
    if (InverseArgument(result, Real(args, argc, 0), kArcCosError, &x))
        Number(result, Snap(std::acos(x) * 180.0 / kPi));
}

void F_ArcTan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double y = Real(args, argc, 0);
    const double x = Real(args, argc, 1);
    double r = 0.0;
    vmmath::Binary(vmmath::kArcTan2, y, x, r);
    Number(result, r);
}
void F_DArcTan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double y = Real(args, argc, 0);
    const double x = Real(args, argc, 1);
    double r = 0.0;
    vmmath::Binary(vmmath::kDArcTan2, y, x, r);
    Number(result, r);
}

// ---- aggregates and interpolation ----

// min and max keep the chosen argument's own value (its kind included); NaN never wins or loses.
void MinMax(RValue& result, int argc, RValue* args, bool wantMax) {
    if (argc <= 0) {
        Number(result, 0.0);
        return;
    }
    int best = 0;
    double bestValue = ArgAsReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        const double v = ArgAsReal(args, i);
        if (vmmath::Choose(wantMax, bestValue, v)) {
            best = i;
            bestValue = v;
        }
    }
    RValue_Free(&result);
    RValue_Copy(&result, &args[best]);
}
void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { MinMax(result, argc, args, false); }
void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { MinMax(result, argc, args, true); }

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        Number(result, 0.0);
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += ArgAsReal(args, i);
    Number(result, sum / double(argc));
}

int CompareReals(const void* a, const void* b) {
    const double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    if (d < 0.0) return -1;
    return d == 0.0 ? 0 : 1;
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) {
        Number(result, 0.0);
        return;
    }
    constexpr int kOnStack = 64;
    double local[kOnStack];
    double* values = argc <= kOnStack ? local : static_cast<double*>(std::malloc(sizeof(double) * size_t(argc)));
    if (!values) {
        Number(result, 0.0);
        return;
    }
    for (int i = 0; i < argc; ++i) values[i] = ArgAsReal(args, i);
    std::qsort(values, size_t(argc), sizeof(double), CompareReals);
    Number(result, values[argc / 2]);
    if (values != local) std::free(values);
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double a[3] = {Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2)};
    double r = 0.0;
    vmmath::Multi(vmmath::kClamp, a, r);
    Number(result, r);
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double a[3] = {Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2)};
    double r = 0.0;
    vmmath::Multi(vmmath::kLerp, a, r);
    Number(result, r);
}

// ---- geometry ----

void F_DotProduct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Number(result, Real(args, argc, 0) * Real(args, argc, 2) + Real(args, argc, 1) * Real(args, argc, 3));
}
void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Number(result, Real(args, argc, 0) * Real(args, argc, 3) + Real(args, argc, 1) * Real(args, argc, 4) +
                       Real(args, argc, 2) * Real(args, argc, 5));
}
void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float x1 = Float(args, argc, 0), y1 = Float(args, argc, 1);
    const float x2 = Float(args, argc, 2), y2 = Float(args, argc, 3);
    const float dot = x1 * x2 + y1 * y2;
    Number(result, double(dot / (std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1))));
}
void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float x1 = Float(args, argc, 0), y1 = Float(args, argc, 1), z1 = Float(args, argc, 2);
    const float x2 = Float(args, argc, 3), y2 = Float(args, argc, 4), z2 = Float(args, argc, 5);
    const float dot = x1 * x2 + y1 * y2 + z1 * z2;
    Number(result, double(dot / (std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1))));
}

void F_PointDistance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Read in the order the single-precision arithmetic reads them (a wrong kind reported first).
    const float x2 = Float(args, argc, 2), x1 = Float(args, argc, 0);
    const float y2 = Float(args, argc, 3), y1 = Float(args, argc, 1);
    const double a[4] = {x1, y1, x2, y2};
    double r = 0.0;
    vmmath::Multi(vmmath::kPointDistance, a, r);
    Number(result, r);
}
void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float dx = Float(args, argc, 3) - Float(args, argc, 0);
    const float dy = Float(args, argc, 4) - Float(args, argc, 1);
    const float dz = Float(args, argc, 5) - Float(args, argc, 2);
    Number(result, double(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Read last to first: a wrong kind in a later argument is reported first.
    const float y2 = Float(args, argc, 3);
    const float x2 = Float(args, argc, 2);
    const float y1 = Float(args, argc, 1);
    const float x1 = Float(args, argc, 0);
    const double a[4] = {x1, y1, x2, y2};
    double r = 0.0;
    vmmath::Multi(vmmath::kPointDirection, a, r);
    Number(result, r);
}

// Values just beyond an integer in magnitude snap to it.
float SnapLengthDir(float v) {
    float whole;
    const float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < 0.0001f ? whole : v;
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float dir = Float(args, argc, 1);
    const float len = Float(args, argc, 0);
    const float a = dir * kPiF / 180.0f;
    Number(result, double(SnapLengthDir(len * std::cos(a))));
}
void F_LengthDirY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float dir = Float(args, argc, 1);
    const float len = Float(args, argc, 0);
    const float a = dir * kPiF / 180.0f;
    Number(result, double(SnapLengthDir(-(len * std::sin(a)))));
}

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const float a = Float(args, argc, 0);
    const float b = Float(args, argc, 1);
    Number(result, double(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f));
}

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    double e = Real(args, argc, 0);
    if (!(e >= 0.0 && e < 1.0)) return;
    if (e == 0.0) e = 0.00000000001;
    g_MathEpsilon = e;
}
void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, g_MathEpsilon); }

// ---- random numbers ----

// 63 random bits: the first draw the low word, the second the high 31 bits.
int64_t DrawInteger(int64_t m) {
    const uint64_t low = WellRandom();
    const uint64_t high = WellRandom() & 0x7FFFFFFFu;
    const uint64_t v = (high << 32) | low;
    if (m == 0) return 0;
    const uint64_t magnitude = m < 0 ? uint64_t(0) - uint64_t(m) : uint64_t(m);
    const int64_t drawn = int64_t(v % magnitude);
    return m < 0 ? -drawn : drawn;
}

void F_Random(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double n = Real(args, argc, 0);
    Number(result, RandomReal(1.0) * n);
}
void F_RandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double a = Real(args, argc, 0);
    const double b = Real(args, argc, 1);
    const double r = RandomReal(1.0);
    Number(result, b > a ? a + r * (b - a) : b + r * (a - b));
}
void F_IRandom(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int64_t n = ArgAsInt64(Arg(args, argc, 0), 0);
    const int64_t m = n >= 0 ? (n == INT64_MAX ? n : n + 1) : (n == INT64_MIN ? n : n - 1);
    Number(result, double(DrawInteger(m)));
}
void F_IRandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int64_t a = ArgAsInt64(Arg(args, argc, 0), 0);
    const int64_t b = ArgAsInt64(Arg(args, argc, 1), 0);
    const int64_t lo = a < b ? a : b;
    const uint64_t span = a < b ? uint64_t(b) - uint64_t(a) : uint64_t(a) - uint64_t(b);
    const int64_t m = span >= uint64_t(INT64_MAX) ? INT64_MAX : int64_t(span) + 1;
    Number(result, double(int64_t(uint64_t(lo) + uint64_t(DrawInteger(m)))));
}
void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        Number(result, 0.0);
        return;
    }
    int index = RandomInt(argc);
    if (index > argc - 1) index = argc - 1;
    RValue_Free(&result);
    RValue_Copy(&result, &args[index]);
}
void F_RandomSetSeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SeedRandom(ArgAsUInt32(Arg(args, argc, 0), 0));
    Number(result, 0.0);
}
void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Number(result, double(Random_GetSeed()));
}
void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int64_t t = TimeMicroseconds() + Timing_StartCount();
    const uint32_t low = uint32_t(uint64_t(t));
    const uint32_t high = uint32_t(uint64_t(t) >> 32);
    const uint32_t seed = (high + low) ^ ((low >> 16) & 0xFFFFu) ^ (low << 16);
    SeedRandom(seed);
    Number(result, double(seed));
}

#undef MATH_UNARY

}  // namespace

double DegToRad(double x) { return x * kPi / 180.0; }

void Builtins_RegisterMath() {
    struct Entry {
        const char* name;
        BuiltinHandler handler;
        int32_t count;
        vmmath::Kernel kernel = vmmath::kNone;  // the interpreter runs it inline on numbers
    };
    using namespace vmmath;
    static const Entry kEntries[] = {
        {"abs", F_Abs, 1, kAbs},
        {"round", F_Round, 1, kRound},
        {"floor", F_Floor, 1, kFloor},
        {"ceil", F_Ceil, 1, kCeil},
        {"frac", F_Frac, 1, kFrac},
        {"sign", F_Sign, 1, kSign},
        {"sqrt", F_Sqrt, 1, kSqrt},
        {"sqr", F_Sqr, 1, kSqr},
        {"exp", F_Exp, 1, kExp},
        {"ln", F_Ln, 1, kLn},
        {"log2", F_Log2, 1, kLog2},
        {"log10", F_Log10, 1, kLog10},
        {"logn", F_Logn, 2},
        {"power", F_Power, 2, kPower},
        {"degtorad", F_DegToRad, 1, kDegToRad},
        {"radtodeg", F_RadToDeg, 1, kRadToDeg},
        {"sin", F_Sin, 1, kSin},
        {"cos", F_Cos, 1, kCos},
        {"tan", F_Tan, 1, kTan},
        {"arcsin", F_ArcSin, 1},
        {"arccos", F_ArcCos, 1},
        {"arctan", F_ArcTan, 1, kArcTan},
        {"arctan2", F_ArcTan2, 2, kArcTan2},
        {"dsin", F_DSin, 1, kDSin},
        {"dcos", F_DCos, 1, kDCos},
        {"dtan", F_DTan, 1, kDTan},
        {"darcsin", F_DArcSin, 1},
        {"darccos", F_DArcCos, 1},
        {"darctan", F_DArcTan, 1, kDArcTan},
        {"darctan2", F_DArcTan2, 2, kDArcTan2},
        {"min", F_Min, -1, kMin},
        {"max", F_Max, -1, kMax},
        {"mean", F_Mean, -1},
        {"median", F_Median, -1},
        {"clamp", F_Clamp, 3, kClamp},
        {"lerp", F_Lerp, 3, kLerp},
        {"dot_product", F_DotProduct, 4},
        {"dot_product_3d", F_DotProduct3D, 6},
        {"dot_product_normalised", F_DotProductNormalised, 4},
        {"dot_product_normalized", F_DotProductNormalised, 4},
        {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
        {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
        {"point_distance", F_PointDistance, 4, kPointDistance},
        {"point_distance_3d", F_PointDistance3D, 6},
        {"point_direction", F_PointDirection, 4, kPointDirection},
        {"lengthdir_x", F_LengthDirX, 2},
        {"lengthdir_y", F_LengthDirY, 2},
        {"angle_difference", F_AngleDifference, 2},
        {"math_set_epsilon", F_MathSetEpsilon, 1},
        {"math_get_epsilon", F_MathGetEpsilon, 0},
        {"random", F_Random, 1},
        {"random_range", F_RandomRange, 2},
        {"irandom", F_IRandom, 1},
        {"irandom_range", F_IRandomRange, 2},
        {"choose", F_Choose, -1},
        {"random_set_seed", F_RandomSetSeed, 1},
        {"random_get_seed", F_RandomGetSeed, 0},
        {"randomize", F_Randomize, 0},
        {"randomise", F_Randomize, 0},
    };
    for (const Entry& e : kEntries) {
        RegisterBuiltin(e.name, e.handler, e.count, 0);
        if (e.kernel != kNone) VM_RegisterMathBuiltin(e.kernel, e.handler);
    }
    // min and max of three arguments run inline too.
    VM_RegisterMathBuiltin(kMin3, F_Min);
    VM_RegisterMathBuiltin(kMax3, F_Max);
}

void InitMathFunctions() {
    Builtins_RegisterMath();
    Builtins_RegisterString();
    Builtins_RegisterArray();
    Builtins_RegisterType();
}
