// The pure maths builtins' arithmetic, written once: the maths family's handlers compute with these
// and the fast loop runs the same functions inline for a call of such a builtin on numbers, so
// both give the same bits. A kernel reports false exactly where its builtin raises an error; the
// fast loop then leaves the call to the handler, which raises it.
// Invariants: a kernel reads nothing but its operands and the maths tolerance, and changes nothing.
// The builtins family registers each handler that computes with a kernel (VM_RegisterMathBuiltin);
// a call site runs a kernel inline only while its builtin id still holds that handler.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/Object.h"
#include "vm/VM_Compare.h"

namespace vmmath {

// X(name, arity)
#define TARVEX_VM_MATH_KERNELS(X) \
    X(Abs, 1)                     \
    X(Round, 1)                   \
    X(Floor, 1)                   \
    X(Ceil, 1)                    \
    X(Frac, 1)                    \
    X(Sign, 1)                    \
    X(Sqr, 1)                     \
    X(Sqrt, 1)                    \
    X(Exp, 1)                     \
    X(Ln, 1)                      \
    X(Log2, 1)                    \
    X(Log10, 1)                   \
    X(DegToRad, 1)                \
    X(RadToDeg, 1)                \
    X(Sin, 1)                     \
    X(Cos, 1)                     \
    X(Tan, 1)                     \
    X(ArcTan, 1)                  \
    X(DSin, 1)                    \
    X(DCos, 1)                    \
    X(DTan, 1)                    \
    X(DArcTan, 1)                 \
    X(Power, 2)                   \
    X(ArcTan2, 2)                 \
    X(DArcTan2, 2)                \
    X(Min, 2)                     \
    X(Max, 2)                     \
    X(Min3, 3)                    \
    X(Max3, 3)                    \
    X(Clamp, 3)                   \
    X(Lerp, 3)                    \
    X(PointDistance, 4)           \
    X(PointDirection, 4)

enum Kernel : uint8_t {
    kNone,
#define TARVEX_X(name, arity) k##name,
    TARVEX_VM_MATH_KERNELS(TARVEX_X)
#undef TARVEX_X
        kCount
};

inline constexpr uint8_t kArity[kCount] = {
    0,
#define TARVEX_X(name, arity) arity,
    TARVEX_VM_MATH_KERNELS(TARVEX_X)
#undef TARVEX_X
};

inline constexpr double kPi = 3.141592653589793;

// Rounding to an integral real in one instruction where the processor has it (roundsd, asked
// once), else by the library: both give the IEEE result (-0 and the sign of a zero result kept,
// infinities themselves, a NaN quieted), so a floor is no call and no trip through an integer.
// kMode is roundsd's immediate: 9 down, 10 up, 11 towards zero, 12 by the current rounding mode
// (nearbyint's), each without the inexact exception.
inline const bool g_RoundSd = [] {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return bool(__builtin_cpu_supports("sse4.1"));
#else
    return false;
#endif
}();
template <int kMode>
[[gnu::always_inline]] inline double RoundIntegral(double x) {
#if defined(__x86_64__)
    if (g_RoundSd) [[likely]] {
        // (Its own register as source and destination: no wait on what the destination held.)
        asm("roundsd %1, %0, %0" : "+x"(x) : "i"(kMode));
        return x;
    }
#endif
    return kMode == 9    ? std::floor(x)
           : kMode == 10 ? std::ceil(x)
           : kMode == 11 ? std::trunc(x)
                         : std::nearbyint(x);
}
inline double Floor(double x) { return RoundIntegral<9>(x); }
inline double Ceil(double x) { return RoundIntegral<10>(x); }

// Trigonometric results within the tolerance of zero are zero. (Forced inline: the loop's
// unary case called it out of line after each sin.)
[[gnu::always_inline]] inline double Snap(double r) { return std::fabs(r) < g_MathEpsilon ? 0.0 : r; }

// A square root by the instruction (SSE2: every x86-64 has it), which rounds as IEEE says and so
// gives the library's bits; the compiler otherwise called the library (the loop's registers kept
// around the call) to keep errno, which nothing here reads. Its own register as source and
// destination: no wait on what the destination held.
[[gnu::always_inline]] inline double SqrtInstruction(double x) {
#if defined(__x86_64__)
    asm("sqrtsd %0, %0" : "+x"(x));
    return x;
#else
    return std::sqrt(x);
#endif
}
[[gnu::always_inline]] inline float SqrtInstruction(float x) {
#if defined(__x86_64__)
    asm("sqrtss %0, %0" : "+x"(x));
    return x;
#else
    return std::sqrt(x);
#endif
}

// Halves to even; a value with no int64 (infinite, NaN, out of range) rounds to 0.
inline double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return 0.0;
    const double r = RoundIntegral<12>(x);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return 0.0;
    return double(int64_t(r));
}

inline double Frac(double x) {
    if (std::isnan(x)) return x;
    if (std::isinf(x)) return std::copysign(0.0, x);
    return std::copysign(x - RoundIntegral<11>(x), x);
}

inline double Sign(double x) {
    if (x > 0.0) return 1.0;
    if (x == 0.0) return 0.0;
    return -1.0;  // negative and NaN
}

// cos works in single precision.
inline double Cos(double x) { return Snap(double(std::cos(float(x)))); }

// sqrt refuses NaN and negative numbers (false: the builtin raises).
inline bool Sqrt(double x, double& r) {
    if (std::isnan(x) || x < 0.0) return false;
    r = SqrtInstruction(x);
    return true;
}

// The one-operand kernels; false only for sqrt's refusals.
[[gnu::always_inline]] inline bool Unary(uint32_t kernel, double x, double& r) {
    switch (kernel) {
        case kAbs: r = std::fabs(x); return true;
        case kRound: r = RoundHalfEven(x); return true;
        case kFloor:
            r = Floor(x);
            return true;
        case kCeil:
            r = Ceil(x);
            return true;
        case kFrac: r = Frac(x); return true;
        case kSign: r = Sign(x); return true;
        case kSqr: r = x * x; return true;
        case kSqrt: return Sqrt(x, r);
        case kExp: r = std::exp(x); return true;
        case kLn: r = std::log(x); return true;
        case kLog2: r = std::log(x) / std::log(2.0); return true;
        case kLog10: r = std::log10(x); return true;
        case kDegToRad: r = x * kPi / 180.0; return true;
        case kRadToDeg: r = x * 180.0 / kPi; return true;
        case kSin: r = Snap(std::sin(x)); return true;
        case kCos: r = Cos(x); return true;
        case kTan: r = Snap(std::tan(x)); return true;
        case kArcTan: r = Snap(std::atan(x)); return true;
        case kDSin: r = Snap(std::sin(x * kPi / 180.0)); return true;
        case kDCos: r = Snap(std::cos(x * kPi / 180.0)); return true;
        case kDTan: r = Snap(std::tan(x * kPi / 180.0)); return true;
        case kDArcTan: r = Snap(std::atan(x) * 180.0 / kPi); return true;
        default: return false;
    }
}

// The two-operand kernels of a real result (power, arctan2, darctan2), arguments in call order.
[[gnu::always_inline]] inline bool Binary(uint32_t kernel, double a, double b, double& r) {
    switch (kernel) {
        case kPower: r = std::pow(a, b); return true;
        case kArcTan2: r = Snap(std::atan2(a, b)); return true;
        case kDArcTan2: r = Snap(std::atan2(a, b) * 180.0 / kPi); return true;
        default: return false;
    }
}

// The three- and four-operand kernels of a real result (clamp, lerp, point_distance,
// point_direction), arguments in call order. point_distance and point_direction work in single
// precision on their arguments made floats.
[[gnu::always_inline]] inline bool Multi(uint32_t kernel, const double* a, double& r) {
    switch (kernel) {
        case kClamp: {
            const double t = a[1] > a[0] ? a[1] : a[0];
            r = a[2] < t ? a[2] : t;
            return true;
        }
        case kLerp: r = a[0] + (a[1] - a[0]) * a[2]; return true;
        case kPointDistance: {
            const float dx = float(a[2]) - float(a[0]);
            const float dy = float(a[3]) - float(a[1]);
            r = double(SqrtInstruction(dx * dx + dy * dy));
            return true;
        }
        case kPointDirection: {
            const float dx = float(a[2]) - float(a[0]);
            const float dy = float(a[3]) - float(a[1]);
            float d;
            if (dx == 0.0f) {
                d = dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
            } else {
                const float e = std::atan2(dy, dx) * 180.0f / 3.1415927f;
                d = (e > 0.0f || std::isnan(e)) ? 360.0f - e : -e;
            }
            r = double(d);
            return true;
        }
        default: return false;
    }
}

// min and max choose an argument (the first unless a later one is strictly better; NaN never
// wins or loses): the index of the one chosen between `a` (index 0) and `b` (index 1).
[[gnu::always_inline]] inline int Choose(bool wantMax, double best, double v) { return (wantMax ? v > best : v < best) ? 1 : 0; }

}  // namespace vmmath

// The handler that computes with each kernel, as the maths family registered it (null: none).
extern BuiltinHandler g_VMMathBuiltins[vmmath::kCount];
// Notes that `handler` computes exactly with `kernel`.
void VM_RegisterMathBuiltin(vmmath::Kernel kernel, BuiltinHandler handler);
// The kernel of builtin handler `handler` called with `argc` arguments, or kNone.
vmmath::Kernel VM_MathKernelOf(BuiltinHandler handler, int32_t argc);
