// ValueCompare: kinds are first folded into a handful of classes so that one switch on the pair
// picks the rule; the numeric rules keep the exact arithmetic games depend on (an int32 meets a
// real in single precision, integers meet without tolerance, a string meets a number by
// conversion without tolerance).
#include "ds/DS_Compare.h"

#include <cmath>
#include <cstring>

#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

double g_DsPrecision = 1e-08;

int32_t Ds_TextOrder(const char* a, const char* b) {
    constexpr int kInline = 16;
    for (int k = 0; k < kInline; ++k) {
        const auto x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    const int c = std::strcmp(a + kInline, b + kInline);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

double Ds_SetPrecision(double x) {
    g_DsPrecision = std::fabs(x);
    return g_DsPrecision;
}

namespace {

inline int32_t Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
inline int32_t SignInt(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

inline const char* TextOf(const RValue* v) { return v->pRefString ? v->pRefString->Text() : nullptr; }

// Rule 1: reals and bools within the tolerance (Ds_CompareDoubles).

int32_t CompareFloatWithTolerance(double a, double b, double eps) {
    const float d = float(a) - float(b);
    if (std::isnan(d)) return 1;
    if (double(std::fabs(d)) <= eps) return 0;
    return d < 0 ? -1 : 1;
}

int32_t CompareDoubleExact(double a, double b, double eps) {
    const double d = a - b;
    if (std::isnan(d)) return 1;
    if (std::fabs(d) <= eps) return 0;
    return d < 0 ? -1 : 1;
}

// The integer view of an integer-like value (a bool's double truncated toward zero).
inline int64_t IntegerOf(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return v->v64;
        default: return TruncateToInt64(v->val);
    }
}

int32_t CompareTexts(const char* a, const char* b) {
    if (a && b) return Ds_TextOrder(a, b);  // unsigned bytes up to the terminator
    const char* present = a ? a : b;
    return (!present || present[0] == '\0') ? 0 : 1;
}

// Rule 6: the number keeps its kind, the text is converted to it; a failed conversion is +1 from
// either side. `numberFirst` keeps the operand order of the difference.
int32_t CompareNumberWithText(const RValue* number, const RValue* text, bool numberFirst) {
    const char* t = TextOf(text);
    if (!t) t = "";
    bool failed = false;
    switch (RValue_Kind(number)) {
        case VALUE_REAL: {
            const double s = StringToReal(t, false, &failed);
            if (failed) return 1;
            const double a = numberFirst ? number->val : s;
            const double b = numberFirst ? s : number->val;
            const double d = a - b;
            if (std::isnan(d)) return (std::isinf(a) && std::isinf(b)) ? 0 : 1;
            return Sign(d);
        }
        case VALUE_INT32: {
            const int64_t s = int32_t(uint32_t(uint64_t(StringToInt64(t, false, &failed))));
            if (failed) return 1;
            return numberFirst ? SignInt(number->v32, s) : SignInt(s, number->v32);
        }
        case VALUE_INT64: {
            const int64_t s = StringToInt64(t, false, &failed);
            if (failed) return 1;
            return numberFirst ? SignInt(number->v64, s) : SignInt(s, number->v64);
        }
        default: {  // bool
            const int64_t s = StringToBool(t, false, &failed) ? 1 : 0;
            if (failed) return 1;
            const int64_t n = TruncateToInt64(number->val);
            return numberFirst ? SignInt(n, s) : SignInt(s, n);
        }
    }
}

// Kind classes of the dispatch.
enum Class : uint8_t { kReal, kInt32, kInt64, kString, kArray, kPtr, kStruct, kUndef, kOther };

inline Class ClassOf(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL: return kReal;
        case VALUE_INT32: return kInt32;
        case VALUE_INT64: return kInt64;
        case VALUE_STRING: return kString;
        case VALUE_ARRAY: return kArray;
        case VALUE_PTR: return kPtr;
        case VALUE_OBJECT: return kStruct;
        case VALUE_UNDEFINED: return kUndef;
        default: return kOther;
    }
}

inline bool IsNumberClass(Class c) { return c == kReal || c == kInt32 || c == kInt64; }

// Rule 13's set: the kinds whose meeting with the unset mark is an error.
inline bool UnsetComparable(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL:
        case VALUE_ARRAY:
        case VALUE_OBJECT:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_UNSET: return true;
        default: return false;
    }
}

}  // namespace

int32_t ValueCompare(const RValue* a, const RValue* b, double eps) {
    const uint32_t ka = RValue_Kind(a);
    const uint32_t kb = RValue_Kind(b);
    const int32_t noRule = ka == VALUE_REAL ? -1 : 1;

    if (ka == VALUE_UNSET || kb == VALUE_UNSET) {
        if (UnsetComparable(ka) && UnsetComparable(kb)) {
            RaiseRuntimeError("Cannot compare unset variables");
            return 0;
        }
        return noRule;
    }

    const Class ca = ClassOf(ka);
    const Class cb = ClassOf(kb);
    if (IsNumberClass(ca) && IsNumberClass(cb)) {
        const bool boolA = ka == VALUE_BOOL, boolB = kb == VALUE_BOOL;
        if (ca == kReal && cb == kReal) return Ds_CompareDoubles(a->val, b->val, eps);
        // A bool meets an integer as an integer.
        if ((ca != kReal || boolA) && (cb != kReal || boolB)) return SignInt(IntegerOf(a), IntegerOf(b));
        if (ca == kInt32) return CompareFloatWithTolerance(double(a->v32), b->val, eps);
        if (cb == kInt32) return CompareFloatWithTolerance(a->val, double(b->v32), eps);
        if (ca == kInt64) return CompareDoubleExact(double(a->v64), b->val, eps);
        return CompareDoubleExact(a->val, double(b->v64), eps);
    }

    switch (ca) {
        case kString:
            if (cb == kString) return CompareTexts(TextOf(a), TextOf(b));
            if (IsNumberClass(cb)) return CompareNumberWithText(b, a, false);
            return 1;
        case kReal:
        case kInt32:
        case kInt64:
            if (cb == kString) return CompareNumberWithText(a, b, true);
            if (cb == kArray) return 1;
            if (cb == kUndef) return -2;
            return noRule;
        case kPtr:
        case kStruct:
            if (ca == cb) return a->ptr == b->ptr ? 0 : (a->ptr < b->ptr ? 1 : -1);
            if (ca == kStruct) {
                if (cb == kArray) return 1;
                if (cb == kUndef) return -2;
            }
            return 1;
        case kArray:
            if (cb == kArray) return (a->pRefArray && a->pRefArray == b->pRefArray) ? 0 : 1;
            if (cb == kUndef) return a->pRefArray ? 1 : 0;
            if (IsNumberClass(cb) || cb == kStruct) return 1;
            return 1;
        case kUndef:
            if (cb == kUndef) return 0;
            if (cb == kArray) return b->pRefArray ? 1 : 0;
            if (IsNumberClass(cb) || cb == kStruct) return -2;
            return 1;
        default: return noRule;
    }
}
