// The maths family: rounding, powers and logarithms, trigonometry in radians and degrees with
// results below the tolerance snapped to 0, aggregates, interpolation, the 2D and 3D geometry
// that games call every step (single precision, no allocation), the tolerance itself and the
// script-visible random generator. Builtins_RegisterMathGroup registers this family and the string,
// array and type families, which share its group of the builtin table. Main thread only.
#include <cmath>
#include <cstdlib>

#include "builtins/BuiltinFamily.h"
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
// The lengthdir pair works in float throughout and takes its pi from here; a double pi would
// promote the product to double and change the last digits of its results.
constexpr float kPiF = 3.1415927f;

using vmmath::Snap;

// The one-operand maths computed by their kernels (vm/VM_MathKernels.h), which the interpreter
// also runs inline.
#define MATH_UNARY(name, kernel)                               \
    BUILTIN(name) {                                            \
        double r = 0.0;                                        \
        vmmath::Unary(vmmath::kernel, ParamReal(args, argc, 0), r); \
        SetReal(result, r);                                    \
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

BUILTIN(F_Sqrt) {
    // The kernel reports through its return value whether x has a root, and r is used only when it
    // says yes.
    const double x = ParamReal(args, argc, 0);
    double r;
    if (vmmath::Sqrt(x, r)) {
        SetReal(result, r);
        return;
    }
    // The result is set before the raise, so it already holds a number when the error is reported.
    // NaN gets its own message because it is not a negative number.
    SetReal(result, 0.0);
    RaiseRuntimeError(std::isnan(x) ? "Cannot apply sqrt to NaN" : "Cannot apply sqrt to negative number.");
}

// The base comes first: logn(2, 8) is ln 8 / ln 2, which is 3. The quotient is stored as it is,
// without the snapping that the inverse sines and cosines apply.
BUILTIN(F_Logn) {
    const double n = ParamReal(args, argc, 0);
    const double x = ParamReal(args, argc, 1);
    SetReal(result, std::log(x) / std::log(n));
}

BUILTIN(F_Power) {
    const double x = ParamReal(args, argc, 0);
    const double n = ParamReal(args, argc, 1);
    // Starting r at 0.0 keeps the result defined even if the kernel leaves it unwritten, since the
    // kernel's return value is not looked at. The other kernel-backed handlers follow the same
    // pattern.
    double r = 0.0;
    vmmath::Binary(vmmath::kPower, x, n, r);
    SetReal(result, r);
}

// The inverse sine and cosine refuse arguments beyond the tolerance of [-1, 1].
bool InverseArgument(RValue& result, double x, const char* error, double* clamped) {
    // NaN needs its own test because both comparisons are false for it. With a tolerance of
    // 0.00001, 1.000005 passes and is clamped to 1, so asin and acos do not return NaN for a small
    // rounding error, while 1.1 is refused.
    if (std::isnan(x) || x < -1.0 - g_MathEpsilon || x > 1.0 + g_MathEpsilon) {
        SetReal(result, 0.0);
        RaiseRuntimeError("%s", error);
        // On false the result is already 0 and the error raised, so callers must neither read the
        // clamped value nor store a result of their own.
        return false;
    }
    *clamped = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    return true;
}

// The degree versions share these texts, so darcsin reports its error under the name arcsin().
constexpr const char* kArcSinError = "Error in function arcsin().";
constexpr const char* kArcCosError = "Error in function arccos().";

// This is the one inverse function of the four that reads its argument as a float before widening
// it: 0.1 arrives as about 0.1000000015, so the result can differ in the late digits from the one
// darcsin works from.
BUILTIN(F_ArcSin) {
    double x;
    if (InverseArgument(result, double(ParamF32(args, argc, 0)), kArcSinError, &x))
        SetReal(result, Snap(std::asin(x)));
}
BUILTIN(F_ArcCos) {
    double x;
    if (InverseArgument(result, ParamReal(args, argc, 0), kArcCosError, &x)) SetReal(result, Snap(std::acos(x)));
}
// The conversion to degrees happens before the snap, so the tolerance is measured in degrees here
// and in radians in F_ArcSin.
BUILTIN(F_DArcSin) {
    double x;
    if (InverseArgument(result, ParamReal(args, argc, 0), kArcSinError, &x))
        SetReal(result, Snap(std::asin(x) * 180.0 / kPi));
}
BUILTIN(F_DArcCos) {
    double x;
    if (InverseArgument(result, ParamReal(args, argc, 0), kArcCosError, &x))
        SetReal(result, Snap(std::acos(x) * 180.0 / kPi));
}

// The arguments come as y, then x, as in the C library, and the kernel takes them in that order
// too.
BUILTIN(F_ArcTan2) {
    const double y = ParamReal(args, argc, 0);
    const double x = ParamReal(args, argc, 1);
    double r = 0.0;
    vmmath::Binary(vmmath::kArcTan2, y, x, r);
    SetReal(result, r);
}
BUILTIN(F_DArcTan2) {
    const double y = ParamReal(args, argc, 0);
    const double x = ParamReal(args, argc, 1);
    double r = 0.0;
    vmmath::Binary(vmmath::kDArcTan2, y, x, r);
    SetReal(result, r);
}

// ---- aggregates and interpolation ----

// min and max keep the chosen argument's own value (its kind included); NaN never wins or loses.
void MinMax(RValue& result, int argc, RValue* args, bool wantMax) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    // Only the position of the best argument is tracked alongside its number; the number serves
    // the comparisons and the original argument is what gets returned.
    int best = 0;
    double bestValue = ParamReal(args, argc, 0);
    for (int i = 1; i < argc; ++i) {
        const double v = ParamReal(args, argc, i);
        // Choose answers whether v should replace the best so far, so the treatment of NaN and
        // ties lives in the kernel code and not in this loop.
        if (vmmath::Choose(wantMax, bestValue, v)) {
            best = i;
            bestValue = v;
        }
    }
    // The old content of the result is released before the copy, so the result must not be the
    // same RValue as the chosen argument.
    RValue_Free(&result);
    RValue_Copy(&result, &args[best]);
}
BUILTIN(F_Min) { MinMax(result, argc, args, false); }
BUILTIN(F_Max) { MinMax(result, argc, args, true); }

BUILTIN(F_Mean) {
    // With no arguments the answer is 0, which also keeps the division by argc below from being 0
    // / 0.
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += ParamReal(args, argc, i);
    SetReal(result, sum / double(argc));
}

// Returns the sign of the difference instead of casting it to int: 0.25 against 0.5 differs by
// -0.25, which a cast would truncate to 0 and so call equal.
int CompareReals(const void* a, const void* b) {
    const double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    if (d < 0.0) return -1;
    return d == 0.0 ? 0 : 1;
}

// Sorts a copy of the arguments and takes the element at argc / 2. For an even count that is the
// upper of the two middle values, not their average: 1, 2, 3, 4 gives index 2, so 3.
BUILTIN(F_Median) {
    if (argc < 1) {
        SetReal(result, 0.0);
        return;
    }
    constexpr int kOnStack = 64;
    double local[kOnStack];
    // Up to 64 values sort in the stack buffer without allocating; a longer list goes to the heap,
    // and if that allocation fails the result is 0 with no error raised.
    double* values = argc <= kOnStack ? local : static_cast<double*>(std::malloc(sizeof(double) * size_t(argc)));
    if (!values) {
        SetReal(result, 0.0);
        return;
    }
    for (int i = 0; i < argc; ++i) values[i] = ParamReal(args, argc, i);
    std::qsort(values, size_t(argc), sizeof(double), CompareReals);
    SetReal(result, values[argc / 2]);
    // Only the heap buffer may be freed; the comparison tells it from the stack one.
    if (values != local) std::free(values);
}

BUILTIN(F_Clamp) {
    const double a[3] = {ParamReal(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2)};
    double r = 0.0;
    vmmath::Multi(vmmath::kClamp, a, r);
    SetReal(result, r);
}

BUILTIN(F_Lerp) {
    const double a[3] = {ParamReal(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2)};
    double r = 0.0;
    vmmath::Multi(vmmath::kLerp, a, r);
    SetReal(result, r);
}

// ---- geometry ----

BUILTIN(F_DotProduct) {
    // The arguments are x1, y1, x2, y2, so each component pairs with the one two places on: 1, 2,
    // 3, 4 gives 1 * 3 + 2 * 4 = 11. The sum stays in double, unlike the normalised versions.
    SetReal(result, ParamReal(args, argc, 0) * ParamReal(args, argc, 2) + ParamReal(args, argc, 1) * ParamReal(args, argc, 3));
}
BUILTIN(F_DotProduct3D) {
    // With three components per vector the partner is three places on: 1, 2, 3, 4, 5, 6 gives 4 +
    // 10 + 18 = 32.
    SetReal(result, ParamReal(args, argc, 0) * ParamReal(args, argc, 3) + ParamReal(args, argc, 1) * ParamReal(args, argc, 4) +
                        ParamReal(args, argc, 2) * ParamReal(args, argc, 5));
}
BUILTIN(F_DotProductNormalised) {
    const float x1 = ParamF32(args, argc, 0), y1 = ParamF32(args, argc, 1);
    const float x2 = ParamF32(args, argc, 2), y2 = ParamF32(args, argc, 3);
    const float dot = x1 * x2 + y1 * y2;
    // Dividing by both lengths leaves the cosine of the angle between the vectors: (3, 4) and (4,
    // 3) give 24 / (5 * 5) = 0.96.
    SetReal(result, double(dot / (std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1))));
}
BUILTIN(F_DotProduct3DNormalised) {
    const float x1 = ParamF32(args, argc, 0), y1 = ParamF32(args, argc, 1), z1 = ParamF32(args, argc, 2);
    const float x2 = ParamF32(args, argc, 3), y2 = ParamF32(args, argc, 4), z2 = ParamF32(args, argc, 5);
    const float dot = x1 * x2 + y1 * y2 + z1 * z2;
    SetReal(result,
            double(dot / (std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1))));
}

BUILTIN(F_PointDistance) {
    // Read in the order the single-precision arithmetic reads them (a wrong kind reported first).
    const float x2 = ParamF32(args, argc, 2), x1 = ParamF32(args, argc, 0);
    const float y2 = ParamF32(args, argc, 3), y1 = ParamF32(args, argc, 1);
    // The kernel takes the points as x1, y1, x2, y2 whatever the reading order above. The
    // coordinates were already rounded to float, so 16777217 counts as 16777216 even though the
    // array is double.
    const double a[4] = {x1, y1, x2, y2};
    double r = 0.0;
    vmmath::Multi(vmmath::kPointDistance, a, r);
    SetReal(result, r);
}
// Computed here in float rather than by a kernel: differences of 1, 2 and 2 give the square root
// of 9, which is 3.
BUILTIN(F_PointDistance3D) {
    const float dx = ParamF32(args, argc, 3) - ParamF32(args, argc, 0);
    const float dy = ParamF32(args, argc, 4) - ParamF32(args, argc, 1);
    const float dz = ParamF32(args, argc, 5) - ParamF32(args, argc, 2);
    SetReal(result, double(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

BUILTIN(F_PointDirection) {
    // Read last to first: a wrong kind in a later argument is reported first.
    const float y2 = ParamF32(args, argc, 3);
    // Each read is a statement of its own because C++ does not fix the order in which the operands
    // of one expression are evaluated; merging them could change which error comes first.
    const float x2 = ParamF32(args, argc, 2);
    const float y1 = ParamF32(args, argc, 1);
    const float x1 = ParamF32(args, argc, 0);
    const double a[4] = {x1, y1, x2, y2};
    double r = 0.0;
    vmmath::Multi(vmmath::kPointDirection, a, r);
    SetReal(result, r);
}

// Values just beyond an integer in magnitude snap to it.
float SnapLengthDir(float v) {
    float whole;
    // modf cuts towards zero, so the snap works from one side only: 2.00005 becomes 2, but 1.99995
    // has the fraction 0.99995 and stays. The limit is fixed and does not follow g_MathEpsilon.
    const float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < 0.0001f ? whole : v;
}

BUILTIN(F_LengthDirX) {
    const float dir = ParamF32(args, argc, 1);
    const float len = ParamF32(args, argc, 0);
    const float a = dir * kPiF / 180.0f;
    // The snap clears the residue of a rounded pi: length 100 at 90 degrees gives about -0.000004
    // here, which becomes zero.
    SetReal(result, double(SnapLengthDir(len * std::cos(a))));
}
BUILTIN(F_LengthDirY) {
    const float dir = ParamF32(args, argc, 1);
    const float len = ParamF32(args, argc, 0);
    const float a = dir * kPiF / 180.0f;
    // The sine is negated because y grows downwards on the screen: length 10 at 90 degrees gives
    // -10, which is up.
    SetReal(result, double(SnapLengthDir(-(len * std::sin(a)))));
}

BUILTIN(F_AngleDifference) {
    const float a = ParamF32(args, argc, 0);
    const float b = ParamF32(args, argc, 1);
    // The inner fmod lies between -360 and 360, so adding 540 makes it positive before the second
    // one, and the result falls in [-180, 180). For 10 and 350: -340, then 200, then 20. A
    // difference of exactly 180 comes out as -180.
    SetReal(result, double(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f));
}

BUILTIN(F_MathSetEpsilon) {
    double e = ParamReal(args, argc, 0);
    // Written as a negated range test so that NaN is refused too. A refused value leaves the
    // tolerance as it was, without an error.
    if (!(e >= 0.0 && e < 1.0)) return;
    // Zero is replaced by a tiny tolerance, so math_get_epsilon returns 0.00000000001 after a
    // script sets 0.
    if (e == 0.0) e = 0.00000000001;
    // The tolerance is global: a change here also moves the limits that InverseArgument accepts.
    g_MathEpsilon = e;
}
BUILTIN(F_MathGetEpsilon) { SetReal(result, g_MathEpsilon); }

// ---- random numbers ----

// 63 random bits: the first draw the low word, the second the high 31 bits.
int64_t DrawInteger(int64_t m) {
    // Both draws are made before m is looked at, so a call uses up two numbers whatever the bound,
    // and a seeded sequence stays in step even when m is 0.
    const uint64_t low = WellRandom();
    const uint64_t high = WellRandom() & 0x7FFFFFFFu;
    const uint64_t v = (high << 32) | low;
    // Must come before the modulo, which would otherwise divide by zero.
    if (m == 0) return 0;
    // Negating in unsigned arithmetic gives INT64_MIN its magnitude of 2^63, which a signed
    // negation could not hold.
    const uint64_t magnitude = m < 0 ? uint64_t(0) - uint64_t(m) : uint64_t(m);
    const int64_t drawn = int64_t(v % magnitude);
    // The result takes the sign of m and stays short of it: 6 gives 0 to 5, -6 gives 0 down to -5.
    return m < 0 ? -drawn : drawn;
}

BUILTIN(F_Random) {
    const double n = ParamReal(args, argc, 0);
    // The draw is made with bound 1 and scaled here, so a negative n flips the sign instead of
    // reaching the generator.
    SetReal(result, RandomReal(1.0) * n);
}
BUILTIN(F_RandomRange) {
    const double a = ParamReal(args, argc, 0);
    const double b = ParamReal(args, argc, 1);
    const double r = RandomReal(1.0);
    // The bounds may come in either order: with r = 0.25, both (4, 10) and (10, 4) give 4 + 0.25 *
    // 6 = 5.5. Equal bounds give that bound.
    SetReal(result, b > a ? a + r * (b - a) : b + r * (a - b));
}
BUILTIN(F_IRandom) {
    const int64_t n = ParamI64(args, argc, 0);
    // DrawInteger leaves out its bound, so n is moved one step away from zero to be included: 5
    // becomes 6, -5 becomes -6, and 0 becomes 1, which can only give 0. The two extreme values
    // stay put because the step would overflow.
    const int64_t m = n >= 0 ? (n == INT64_MAX ? n : n + 1) : (n == INT64_MIN ? n : n - 1);
    SetReal(result, double(DrawInteger(m)));
}
BUILTIN(F_IRandomRange) {
    const int64_t a = ParamI64(args, argc, 0);
    const int64_t b = ParamI64(args, argc, 1);
    const int64_t lo = a < b ? a : b;
    // The distance is taken in unsigned arithmetic because it can exceed INT64_MAX, as between a
    // large negative and a large positive bound.
    const uint64_t span = a < b ? uint64_t(b) - uint64_t(a) : uint64_t(a) - uint64_t(b);
    // One more than the span makes both ends possible: 3 to 7 has span 4, so m is 5 and the draw
    // of 0 to 4 is added to 3. A span of INT64_MAX or more is capped, as the extra one would not
    // fit.
    const int64_t m = span >= uint64_t(INT64_MAX) ? INT64_MAX : int64_t(span) + 1;
    SetReal(result, double(int64_t(uint64_t(lo) + uint64_t(DrawInteger(m)))));
}
BUILTIN(F_Choose) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    int index = RandomInt(argc);
    // Keeps the index inside the arguments should the draw ever equal argc.
    if (index > argc - 1) index = argc - 1;
    // As in MinMax, the result is released and then receives a copy of the argument itself, so
    // strings and other kinds can be chosen as well as numbers.
    RValue_Free(&result);
    RValue_Copy(&result, &args[index]);
}
BUILTIN(F_RandomSetSeed) {
    SeedRandom(ParamU32(args, argc, 0));
    SetReal(result, 0.0);
}
BUILTIN(F_RandomGetSeed) { SetReal(result, double(Random_GetSeed())); }
BUILTIN(F_Randomize) {
    // The start count is added to the clock, so the seed depends on both.
    const int64_t t = TimeMicroseconds() + Timing_StartCount();
    const uint32_t low = uint32_t(uint64_t(t));
    const uint32_t high = uint32_t(uint64_t(t) >> 32);
    // Folds the 64-bit time into 32 bits so that both halves count and the fast-changing low bits
    // also reach the top. For high 1 and low 0x00020003: 0x00020004, xor 0x2, xor 0x00030000,
    // gives 0x00010006.
    const uint32_t seed = (high + low) ^ ((low >> 16) & 0xFFFFu) ^ (low << 16);
    SeedRandom(seed);
    // The seed goes back to the script, which can pass it to random_set_seed to repeat the run; a
    // 32-bit value is exact in a double.
    SetReal(result, double(seed));
}

#undef MATH_UNARY

}  // namespace

// Outside the unnamed namespace, so other code can link to it. It does not snap its result.
double DegToRad(double x) { return x * kPi / 180.0; }

// The last column is the argument count, with -1 for the handlers that take any number and test
// argc themselves. British and American spellings are separate rows on one handler.
const BuiltinRow kRows[] = {
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"frac", F_Frac, 1},
    {"sign", F_Sign, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"logn", F_Logn, 2},
    {"power", F_Power, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"dsin", F_DSin, 1},
    {"dcos", F_DCos, 1},
    {"dtan", F_DTan, 1},
    {"darcsin", F_DArcSin, 1},
    {"darccos", F_DArcCos, 1},
    {"darctan", F_DArcTan, 1},
    {"darctan2", F_DArcTan2, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
    {"point_distance", F_PointDistance, 4},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"point_direction", F_PointDirection, 4},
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

// The handlers the interpreter runs inline on numbers, with their kernels (min and max of three
// arguments too).
const struct {
    vmmath::Kernel kernel;
    // A handler may stand under more than one kernel: F_Min serves both kMin and kMin3. A pair
    // must compute the same thing, or a script's result would depend on whether the call ran
    // inline.
    BuiltinHandler handler;
} kKernels[] = {
    {vmmath::kAbs, F_Abs},
    {vmmath::kRound, F_Round},
    {vmmath::kFloor, F_Floor},
    {vmmath::kCeil, F_Ceil},
    {vmmath::kFrac, F_Frac},
    {vmmath::kSign, F_Sign},
    {vmmath::kSqrt, F_Sqrt},
    {vmmath::kSqr, F_Sqr},
    {vmmath::kExp, F_Exp},
    {vmmath::kLn, F_Ln},
    {vmmath::kLog2, F_Log2},
    {vmmath::kLog10, F_Log10},
    {vmmath::kPower, F_Power},
    {vmmath::kDegToRad, F_DegToRad},
    {vmmath::kRadToDeg, F_RadToDeg},
    {vmmath::kSin, F_Sin},
    {vmmath::kCos, F_Cos},
    {vmmath::kTan, F_Tan},
    {vmmath::kArcTan, F_ArcTan},
    {vmmath::kArcTan2, F_ArcTan2},
    {vmmath::kDSin, F_DSin},
    {vmmath::kDCos, F_DCos},
    {vmmath::kDTan, F_DTan},
    {vmmath::kDArcTan, F_DArcTan},
    {vmmath::kDArcTan2, F_DArcTan2},
    {vmmath::kMin, F_Min},
    {vmmath::kMax, F_Max},
    {vmmath::kClamp, F_Clamp},
    {vmmath::kLerp, F_Lerp},
    {vmmath::kPointDistance, F_PointDistance},
    {vmmath::kPointDirection, F_PointDirection},
    {vmmath::kMin3, F_Min},
    {vmmath::kMax3, F_Max},
};

void Builtins_RegisterMath() {
    RegisterRows(kRows);
    // The kernels are tied to handler pointers, not to names, so every spelling that shares a
    // handler is covered by one entry.
    for (const auto& k : kKernels) VM_RegisterMathBuiltin(k.kernel, k.handler);
}

// This already includes Builtins_RegisterMath; calling both would register the maths rows twice.
void Builtins_RegisterMathGroup() {
    Builtins_RegisterMath();
    Builtins_RegisterString();
    Builtins_RegisterArray();
    Builtins_RegisterType();
}
