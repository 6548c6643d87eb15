// Equality and ordering of script values. Conversions replace an operand and the comparison
// starts again; every temporary is released on every path, and a conversion that fails throws
// its TypeError here so that callers only pass the status on.
#include "vm/VM_Equality.h"

#include <cmath>
#include <cstring>

#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "vm/VM_ValueForms.h"

namespace {

// Compares two script values by kind. The loose and relational tests first copy both operands into
// Held, which owns its copy and keeps integers as doubles, and then swap in conversion results
// until the kinds can be compared. The strict test reads its operands in place and converts
// nothing. ConvertNumber and ConvertPrimitive change a Held only on success, so after a failure
// the status can be returned at once and the destructors do the rest.
inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

inline bool IsNumericKind(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// An int64 beyond 2^53 is rounded here, so 9007199254740993 compares equal to 9007199254740992.
inline double NumericOf(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return double(v->v64);
        default: return v->val;  // number, bool
    }
}

// A string value without a reference or text reads as "", so it equals an empty string and sorts
// before any other.
inline const char* TextOf(const RValue* v) {
    return v->pRefString && v->pRefString->m_pText ? v->pRefString->m_pText : "";
}

inline size_t LengthOf(const RValue* v) { return v->pRefString && v->pRefString->m_pText ? std::strlen(v->pRefString->m_pText) : 0; }

bool TextEqual(const RValue* x, const RValue* y) { return std::strcmp(TextOf(x), TextOf(y)) == 0; }

// A value owned by the comparison; released however the comparison ends.
struct Held {
    RValue v;
    explicit Held(const RValue* source) {
        // RValue_Copy gets a defined destination, never an indeterminate one.
        v = VM_UnsetValue();
        RValue_Copy(&v, source);
        Normalise();
    }
    ~Held() { RValue_Free(&v); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // int32 and int64 read as numbers.
    void Normalise() {
        uint32_t k = Kind(&v);
        if (k == VALUE_INT32 || k == VALUE_INT64) {
            // The number is read while the kind still tells NumericOf which field holds it;
            // changing the kind first would make it read val.
            double d = NumericOf(&v);
            v.val = d;
            v.flags = 0;
            v.kind = VALUE_REAL;
        }
    }
    // Replaces the value by a conversion's result (already normalised afterwards).
    void Take(RValue& converted) {
        // Ownership moves without a copy: the old value is released, and the source is reset to
        // unset so that only this Held frees the result.
        RValue_Free(&v);
        v = converted;
        converted = VM_UnsetValue();
        Normalise();
    }
};

int ConvertNumber(Held& h, const char* failure) {
    RValue n = VM_UnsetValue();
    int status = JS_ToNumber(&n, &h.v, false);
    if (status != 0) {
        RValue_Free(&n);
        // Only status 1 raises the TypeError; other failures are passed on without a second throw.
        if (status == 1) JS_ThrowTypeError(failure);
        return status;
    }
    h.Take(n);
    return 0;
}

int ConvertPrimitive(Held& h, const char* failure, int tries) {
    int status = 1;
    RValue p = VM_UnsetValue();
    // Another try follows only status 1; success or another status ends the loop. Each try starts
    // from an unset p, so no partial result is left over.
    for (int i = 0; i < tries && status == 1; ++i) {
        RValue_Free(&p);
        p = VM_UnsetValue();
        status = F_JS_ToPrimitive(&p, &h.v, kNoHint);
    }
    if (status != 0) {
        RValue_Free(&p);
        if (status == 1) JS_ThrowTypeError(failure);
        return status;
    }
    h.Take(p);
    return 0;
}

// Decodes one UTF-8 code point and advances (no validation, as the runtime's text walk).
uint32_t NextCodePoint(const unsigned char*& p) {
    uint32_t c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. For E2 82 AC, 0xE2 gives 2, then 130, then 0x20AC.
    if (extra) c &= 0x3Fu >> extra;
    // The test of *p keeps a cut-off sequence from running past the terminator.
    for (int i = 0; i < extra && *p; ++i) c = (c << 6) | (*p++ & 0x3F);
    return c;
}

}  // namespace

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    uint32_t kx = Kind(x), ky = Kind(y);
    bool nx = IsNumericKind(kx), ny = IsNumericKind(ky);
    // The whole numeric family is compared before the kinds are, so true strictly equals 1; a NaN
    // equals nothing, itself included.
    if (nx && ny) return NumericOf(x) == NumericOf(y);
    if (kx != ky) return false;
    switch (kx) {
        case VALUE_STRING: return TextEqual(x, y);
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        case VALUE_OBJECT: return x->pObj == y->pObj;
        default: return false;
    }
}

// Each round either decides or converts one operand. For "5" == true, y becomes 1, then x becomes
// 5, and two numbers give 0.0.
int JS_AbstractEquals(double* out, const RValue* xIn, const RValue* yIn) {
    Held x(xIn), y(yIn);
    for (;;) {
        uint32_t kx = Kind(&x.v), ky = Kind(&y.v);
        if (kx == ky) {
            bool equal;
            switch (kx) {
                case VALUE_REAL: equal = x.v.val == y.v.val; break;
                case VALUE_BOOL: equal = x.v.val == y.v.val; break;
                case VALUE_STRING: equal = TextEqual(&x.v, &y.v); break;
                case VALUE_UNDEFINED:
                case VALUE_NULL: equal = true; break;
                case VALUE_OBJECT: equal = x.v.pObj == y.v.pObj; break;
                default: equal = false; break;
            }
            *out = equal ? 1.0 : 0.0;
            return 0;
        }
        int status;
        // A bool on the right is converted whatever stands on the left, so null == false becomes
        // null against 0 and ends as unequal.
        if ((kx == VALUE_REAL && ky == VALUE_STRING) || ky == VALUE_BOOL) {
            status = ConvertNumber(y, "Failed to convert right-hand-side of == to a number.");
        } else if (kx == VALUE_STRING && ky == VALUE_REAL) {
            status = ConvertNumber(x, "Failed to convert left-hand-side of == to a number.");
        } else if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
            *out = 1.0;
            return 0;
        } else if (kx == VALUE_BOOL) {
            status = ConvertNumber(x, "Failed to convert left-hand-side of == to a number.");
        } else if ((kx == VALUE_REAL || kx == VALUE_STRING) && ky == VALUE_OBJECT) {
            status = ConvertPrimitive(y, "Failed to convert right-hand-side of == to a primitive.", 1);
        } else if (kx == VALUE_OBJECT && (ky == VALUE_REAL || ky == VALUE_STRING)) {
            status = ConvertPrimitive(x, "Failed to convert left-hand-side of == to a primitive.", 2);
        } else {
            *out = 0.0;
            return 0;
        }
        if (status != 0) return status;
    }
}

int JS_AbstractRelational(RValue* out, const RValue* xIn, const RValue* yIn, bool leftFirst) {
    static const char* const kFailure = "Comparison failed to convert left argument to primitive value.";
    Held x(xIn), y(yIn);
    // Both operands become primitives before either kind is examined, since two objects may turn
    // into strings. The order matters because a conversion can run script with side effects.
    int status = ConvertPrimitive(leftFirst ? x : y, kFailure, 1);
    if (status == 0) status = ConvertPrimitive(leftFirst ? y : x, kFailure, 1);
    if (status != 0) return status;

    if (Kind(&x.v) == VALUE_STRING && Kind(&y.v) == VALUE_STRING) {
        const char* a = TextOf(&x.v);
        const char* b = TextOf(&y.v);
        size_t la = LengthOf(&x.v), lb = LengthOf(&y.v);
        double less;
        if (lb <= la && std::memcmp(a, b, lb) == 0) {
            less = 0.0;  // y is a prefix of x
        } else if (la < lb && std::memcmp(a, b, la) == 0) {
            less = 1.0;
        } else {
            // Neither string is a prefix of the other here, so the first differing code point
            // decides. Unsigned bytes keep values from 0x80 up from turning negative.
            auto pa = reinterpret_cast<const unsigned char*>(a);
            auto pb = reinterpret_cast<const unsigned char*>(b);
            less = 0.0;
            while (*pa && *pb) {
                uint32_t ca = NextCodePoint(pa), cb = NextCodePoint(pb);
                if (ca != cb) {
                    less = ca < cb ? 1.0 : 0.0;
                    break;
                }
            }
        }
        RValue_SetReal(out, less);
        return 0;
    }

    // x is converted before y here whatever leftFirst says, and a failure on x leaves y
    // unconverted.
    if ((status = ConvertNumber(x, kFailure)) != 0 || (status = ConvertNumber(y, kFailure)) != 0) return status;
    // Anything that is still not a number counts as NaN and so makes the result undefined.
    double a = Kind(&x.v) == VALUE_REAL ? x.v.val : std::nan("");
    double b = Kind(&y.v) == VALUE_REAL ? y.v.val : std::nan("");
    if (std::isnan(a) || std::isnan(b)) {
        RValue_SetUndefined(out);
        return 0;
    }
    double less;
    // Equality is tested first, so infinity against itself gives 0.0 before the infinity cases are
    // reached.
    if (a == b) less = 0.0;  // also +0 against -0
    else if (a == INFINITY) less = 0.0;
    else if (b == INFINITY) less = 1.0;
    else if (b == -INFINITY) less = 0.0;
    else if (a == -INFINITY) less = 1.0;
    else less = a < b ? 1.0 : 0.0;
    RValue_SetReal(out, less);
    return 0;
}
