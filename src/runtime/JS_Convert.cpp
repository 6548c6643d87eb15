// The conversions. A struct value whose object pointer is null (a "null object") converts as null
// everywhere here: it has no methods to ask, and treating it as an object would dereference
// nothing. Runtime errors are raised only after the temporaries are released, because raising
// may unwind the native stack.
#include "runtime/JS_Convert.h"
#include "runtime/JS_GlobalFunctions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Object.h"
#include "runtime/Utf.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }


// Unset is left out of this set, so a method answer still in that state is not accepted as a
// primitive. Array and pointer kinds are left out too.
inline bool IsPrimitiveKind(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_STRING || k == VALUE_UNDEFINED || k == VALUE_INT32 || k == VALUE_INT64 ||
           k == VALUE_NULL || k == VALUE_BOOL;
}

// Releases nothing, so it suits fresh stack values whose fields are still indeterminate. On a
// value that already holds a string or array, the reference would be lost; JS_ToString calls
// RValue_Free first for that reason.
inline void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// Unlike SetUnset, this writes into a caller's result, which may already hold something, so it
// releases first.
inline void SetNull(RValue* v) {
    RValue_Free(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_NULL;
}

// A converted number's value (NaN for anything that did not become a number).
double NumberOf(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_REAL: return v->val;
        case VALUE_INT32: return double(v->v32);
        case VALUE_INT64: return double(v->v64);
        default: return JS_CanonicalNaN();
    }
}

bool IsHexDigit(char c, uint32_t* value) {
    if (c >= '0' && c <= '9') *value = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') *value = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') *value = uint32_t(c - 'A' + 10);
    else return false;
    return true;
}

// Skips white space from p; returns the position of the first other code point (or the end).
const char* SkipWhiteSpace(const char* p) {
    for (;;) {
        // JS_NextCodePoint moves p past what it reads, so the start is saved to hand back the
        // first code point that is not white space, still unread.
        const char* at = p;
        uint32_t cp = JS_NextCodePoint(&p);
        if (cp == 0 || !JS_IsWhiteSpace(cp)) return at;
    }
}

// Picks a form from the first characters, parses it, then requires that nothing but white space
// follows. "12 " gives 12, while "12px" stops at "px" and gives NaN. Empty text and a null pointer
// give 0. The answer is a real except for some hexadecimal text, which becomes a VALUE_INT64.
void StringToNumber(RValue* result, const char* text, bool wantInt64) {
    if (!text || !*text) {
        RValue_SetReal(result, 0.0);
        return;
    }
    const char* s = SkipWhiteSpace(text);
    if (!*s) {
        RValue_SetReal(result, 0.0);
        return;
    }
    const char* p = nullptr;
    bool isInt64 = false;
    int64_t intValue = 0;
    double value = 0.0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char* q = s + 2;
        uint32_t digit;
        // At least one digit must follow the prefix: "0x" alone is NaN, not 0.
        if (!IsHexDigit(*q, &digit)) {
            RValue_SetReal(result, JS_CanonicalNaN());
            return;
        }
        uint64_t acc = 0;
        while (IsHexDigit(*q, &digit)) {
            acc = acc * 16 + digit;
            ++q;
        }
        p = q;
        // Adding 0x80000000 tests in one comparison whether the value passes the int32 maximum.
        // 0x7FFFFFFF sums to 0xFFFFFFFF and stays a real; 0x80000000 sums to 0x100000000 and
        // becomes an int64. wantInt64 forces the int64 form for small values as well, and it has
        // no effect on decimal text.
        if (acc + 0x80000000ull > 0xFFFFFFFFull || wantInt64) {
            isInt64 = true;
            intValue = int64_t(acc);
        } else {
            value = double(acc);
        }
    } else if (s[0] == 'I') {
        // Compares the first eight characters only; the trailing check further down turns
        // "Infinityx" into NaN.
        if (std::strncmp(s, "Infinity", 8) != 0) {
            RValue_SetReal(result, JS_CanonicalNaN());
            return;
        }
        value = INFINITY;
        // The signed spellings are tested before the general number branch, which takes the same
        // leading signs. Text such as "-5" fails both comparisons and reaches strtod.
        p = s + 8;
    } else if (s[0] == '-' && std::strncmp(s, "-Infinity", 9) == 0) {
        value = -INFINITY;
        p = s + 9;
    } else if (s[0] == '+' && std::strncmp(s, "+Infinity", 9) == 0) {
        value = INFINITY;
        p = s + 9;
    } else if (s[0] == '-' || s[0] == '+' || s[0] == '.' || (s[0] >= '0' && s[0] <= '9')) {
        char* end = nullptr;
        // When strtod converts nothing, it leaves end at s. A lone "-" or "." therefore still has
        // text left at the trailing check and ends as NaN instead of strtod's 0.
        value = std::strtod(s, &end);
        p = end ? end : s;
    } else {
        RValue_SetReal(result, JS_CanonicalNaN());
        return;
    }
    if (*SkipWhiteSpace(p)) {
        RValue_SetReal(result, JS_CanonicalNaN());
        return;
    }
    if (isInt64) {
        // The fields are written directly here, so whatever result held has to be released first.
        RValue_Free(result);
        result->v64 = intValue;
        result->flags = 0;
        result->kind = VALUE_INT64;
    } else {
        RValue_SetReal(result, value);
    }
}

}  // namespace

double JS_CanonicalNaN() {
    // Built from its bits so that each NaN made here has the same pattern, whatever the compiler's
    // own NaN looks like.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}


// When this returns JS_DONE, result holds a primitive; JS_ToNumber and JS_ToString rely on that to
// recurse just one level. The hint matters for objects only.
int F_JS_ToPrimitive(RValue* result, const RValue* source, uint32_t hintKind) {
    const uint32_t k = Kind(source);
    if (IsPrimitiveKind(k)) {
        RValue_Copy(result, source);
        return JS_DONE;
    }
    if (k == VALUE_OBJECT) {
        if (!source->pObj) {
            SetNull(result);
            return JS_DONE;
        }
        return JS_DefaultValue(source->pObj, result, hintKind);
    }
    JS_RaiseError("unhandled type for F_JS_ToPrimitive (%d)", int(k));
    return JS_FAILED;
}

// Tries the two conversion methods in the order the hint asks for and takes the first primitive
// answer. JS_EXCEPTION means a method threw, JS_FAILED that neither gave a primitive; in both
// cases result is not written.
int JS_DefaultValue(KQObjectBase* obj, RValue* result, uint32_t hintKind) {
    if (!obj) {
        SetNull(result);
        return JS_DONE;
    }
    bool stringFirst;
    if (hintKind == VALUE_STRING) stringFirst = true;
    else if (hintKind == VALUE_REAL || hintKind == VALUE_INT32 || hintKind == VALUE_INT64) stringFirst = false;
    else
        stringFirst = obj->ClassName() && std::strcmp(obj->ClassName(), "Date") == 0;
    const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        RValue method;
        SetUnset(&method);
        JS_GetValue(obj, &method, name);
        // Read before the method value is released, because the tests and the error message after
        // the release still need it.
        const uint32_t mk = Kind(&method);
        if (RValue_IsFunctionObject(&method)) {
            RValue callResult{};
            // Preset to undefined, which is a primitive: a method that leaves its result untouched
            // ends the search with undefined, and the second name is not tried.
            callResult.kind = VALUE_UNDEFINED;
            int status = JS_Call(obj, obj, &callResult, method.pObj, 0, nullptr);
            RValue_Free(&method);
            // Checked before the result's kind, so that a throwing method ends the conversion and
            // the other method does not run while the exception propagates.
            if (status == JS_EXCEPTION) {
                RValue_Free(&callResult);
                return JS_EXCEPTION;
            }
            if (IsPrimitiveKind(Kind(&callResult))) {
                RValue_Copy(result, &callResult);
                RValue_Free(&callResult);
                return JS_DONE;
            }
            RValue_Free(&callResult);
            continue;
        }
        RValue_Free(&method);
        // A missing or non-callable member is no error; the next name gets its turn. Kinds outside
        // this list raise.
        if (IsPrimitiveKind(mk) || mk == VALUE_UNSET || mk == VALUE_OBJECT) continue;
        JS_RaiseError("unhandled type for JS_IsCallable %d", int(mk));
    }
    return JS_FAILED;
}

// The result is a real, except that hexadecimal text may give a VALUE_INT64, so callers must read
// it by kind, as NumberOf does. JS_DONE is also returned for kinds that are not converted, which
// is why the caller's preset matters.
int JS_ToNumber(RValue* result, const RValue* source, bool wantInt64) {
    switch (Kind(source)) {
        case VALUE_REAL:
        // A boolean keeps its 0 or 1 in the same double field as a real.
        case VALUE_BOOL: RValue_SetReal(result, source->val); return JS_DONE;
        case VALUE_INT32: RValue_SetReal(result, double(source->v32)); return JS_DONE;
        case VALUE_INT64: RValue_SetReal(result, double(source->v64)); return JS_DONE;
        case VALUE_UNDEFINED: RValue_SetReal(result, JS_CanonicalNaN()); return JS_DONE;
        case VALUE_NULL: RValue_SetReal(result, 0.0); return JS_DONE;
        case VALUE_STRING:
            StringToNumber(result, source->pRefString ? source->pRefString->Text() : nullptr, wantInt64);
            return JS_DONE;
        case VALUE_OBJECT: {
            KQObjectBase* obj = source->pObj;
            if (!obj) {
                RValue_SetReal(result, 0.0);
                return JS_DONE;
            }
            // An instance converts to its id straight away; its valueOf and toString are not
            // consulted.
            if (const CInstance* inst = Instance_Of(obj)) {
                RValue_SetReal(result, double(inst->m_id));
                return JS_DONE;
            }
            RValue prim;
            SetUnset(&prim);
            int status = F_JS_ToPrimitive(&prim, source, VALUE_REAL);
            // wantInt64 is not passed on: an object whose valueOf gives "0x10" yields the real 16.
            if (status == JS_DONE) status = JS_ToNumber(result, &prim, false) == JS_DONE ? JS_DONE : JS_FAILED;
            RValue_Free(&prim);
            return status;
        }
        default: return JS_DONE;  // not converted: the preset stays
    }
}

int JS_ToString(RValue* result, const RValue* source) {
    // result is emptied before source is read, so the two must not be the same value.
    RValue_Free(result);
    SetUnset(result);
    const char* text = nullptr;
    char number[256];
    switch (Kind(source)) {
        case VALUE_REAL: JS_NumberToText(source->val, number); text = number; break;
        case VALUE_INT32: JS_NumberToText(double(source->v32), number); text = number; break;
        // Goes through a double, so integers beyond 2^53 may print rounded: 9007199254740993
        // prints as 9007199254740992.
        case VALUE_INT64: JS_NumberToText(double(source->v64), number); text = number; break;
        case VALUE_STRING: RValue_Copy(result, source); return JS_DONE;
        case VALUE_UNDEFINED: text = "undefined"; break;
        case VALUE_NULL: text = "null"; break;
        case VALUE_BOOL: text = source->val != 0.0 ? "true" : "false"; break;
        case VALUE_OBJECT: {
            if (!source->pObj) {
                text = "null";
                break;
            }
            RValue prim;
            SetUnset(&prim);
            int status = F_JS_ToPrimitive(&prim, source, VALUE_STRING);
            // The primitive may be a number or boolean when toString gave no primitive and valueOf
            // answered, so it is converted once more.
            if (status == JS_DONE) status = JS_ToString(result, &prim) == JS_DONE ? JS_DONE : JS_FAILED;
            RValue_Free(&prim);
            return status;
        }
        default: text = "[[unknown]]"; break;
    }
    RValue_SetString(result, text);
    return JS_DONE;
}

// Has no status to return: a conversion that fails leaves n unset, NumberOf reads that as NaN, and
// the answer is 0. Infinities and negative zero come back unchanged.
double JS_ToInteger(const RValue* source) {
    RValue n;
    SetUnset(&n);
    JS_ToNumber(&n, source, false);
    double x = NumberOf(&n);
    RValue_Free(&n);
    if (std::isnan(x)) return 0.0;
    if (std::isinf(x) || x == 0.0) return x;
    // Rounds toward zero by flooring the magnitude: -2.7 becomes -floor(2.7) = -2, where a plain
    // floor would give -3.
    return x < 0 ? -std::floor(-x) : std::floor(x);
}

namespace {
// x truncated toward zero to a 64-bit integer; magnitudes of 2^63 or more give the minimum.
int64_t TruncateTo64(double x) {
    double t = std::trunc(x);
    // Casting a double outside the int64 range is undefined in C++, so the range is tested first.
    // The negated comparison catches NaN too.
    if (!(std::fabs(t) < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(t);
}

// Shared first step of the two 32-bit conversions. Their result is written only after this
// succeeds, so a failure leaves the caller's preset in place.
int ToNumberFor32(RValue* result, const RValue* source, double* x) {
    RValue n;
    SetUnset(&n);
    int status = JS_ToNumber(&n, source, false);
    *x = NumberOf(&n);
    RValue_Free(&n);
    (void)result;
    return status;
}
}  // namespace

int JS_ToInt32(RValue* result, const RValue* source) {
    double x;
    int status = ToNumberFor32(result, source, &x);
    if (status != JS_DONE) return status;
    if (std::isnan(x) || std::isinf(x) || x == 0.0) {
        RValue_SetReal(result, 0.0);
        return JS_DONE;
    }
    // Keeping the low 32 bits reduces the integer modulo 2^32: 4294967301 gives 5, and -1 gives
    // 0xFFFFFFFF, which the next step maps back to -1.
    uint32_t u = uint32_t(uint64_t(TruncateTo64(x)));
    RValue_SetReal(result, u > 0x80000000u ? double(u) - 4294967296.0 : double(u));
    return JS_DONE;
}

int JS_ToUint32(RValue* result, const RValue* source) {
    double x;
    int status = ToNumberFor32(result, source, &x);
    if (status != JS_DONE) return status;
    if (std::isnan(x) || std::isinf(x) || x == 0.0) {
        RValue_SetReal(result, 0.0);
        return JS_DONE;
    }
    // Stored as a real because the upper half of the range does not fit a VALUE_INT32: -1.5
    // truncates to -1 and gives 4294967295.
    RValue_SetReal(result, double(uint32_t(uint64_t(TruncateTo64(x)))));
    return JS_DONE;
}

// Wraps a number, string or boolean by running the matching construct hook on it; an object is
// copied as it is. A hook that is not set counts as a failed conversion.
int F_JS_ToObject(RValue* result, const RValue* source) {
    JSConstructHook construct = nullptr;
    switch (Kind(source)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: construct = g_JSVMHooks.constructNumber; break;
        case VALUE_STRING: construct = g_JSVMHooks.constructString; break;
        case VALUE_BOOL: construct = g_JSVMHooks.constructBoolean; break;
        case VALUE_OBJECT:
            if (!source->pObj) return JS_FAILED;  // a null object converts as null
            RValue_Copy(result, source);
            return JS_DONE;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return JS_FAILED;
        default: JS_RaiseError("unhandled type (%d) for F_JS_ToObject", int(Kind(source))); return JS_FAILED;
    }
    if (!construct) return JS_FAILED;
    RValue arg{};
    arg.kind = VALUE_UNDEFINED;
    // The hook takes a mutable argument array while source is const, so it gets a copy that is
    // released afterwards.
    RValue_Copy(&arg, source);
    construct(result, nullptr, nullptr, 1, &arg);
    RValue_Free(&arg);
    // The hook returns no status, so success is judged from what it left in result.
    return Kind(result) == VALUE_OBJECT && result->pObj ? JS_DONE : JS_FAILED;
}

// Runs no script code: an object is true whatever its valueOf would answer. Text is judged by
// being non-empty, so "0" is true.
bool JS_ToBoolean(const RValue* value) {
    switch (Kind(value)) {
        case VALUE_REAL: return !(value->val == 0.0 || std::isnan(value->val));
        case VALUE_INT32: return value->v32 != 0;
        case VALUE_INT64: return value->v64 != 0;
        case VALUE_OBJECT: return value->pObj != nullptr;
        case VALUE_STRING:
            return value->pRefString && value->pRefString->Text() && value->pRefString->Text()[0] != 0;
        case VALUE_BOOL: return value->val != 0.0;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return false;
        default: JS_RaiseError("unhandled type (%d) for JS_ToBoolean", int(Kind(value))); return false;
    }
}

// ---- JSTextBuilder ----

char* JSTextBuilder::Reserve(int32_t n) {
    if (n < 0) n = 0;
    // The extra 1 keeps a byte for the terminator. The sum is done in 64 bits; an empty builder
    // gives -1, so even a request for 0 bytes allocates.
    if (int64_t(capacity) - length - 1 < n) {
        int64_t cap = int64_t(capacity ? capacity : n) * 3 / 2;
        int64_t wanted = (int64_t(n) + length) * 3 / 2;
        if (cap < wanted) cap = wanted;
        // Integer division can leave the 3/2 growth short for small sizes: a first request of 1
        // byte gives 1 from both formulas, but 2 are needed with the terminator.
        if (cap < int64_t(length) + n + 1) cap = int64_t(length) + n + 1;
        // Both failure exits come before data is touched, so the text built so far stays valid.
        if (cap > 0x7FFFFFFF) return nullptr;
        auto* grown = static_cast<char*>(MemAlloc(uint64_t(cap), MEM_SITE, true));
        if (!grown) return nullptr;
        if (data) {
            // Copies the whole old block, not just length bytes, so anything a caller wrote past
            // length through an earlier Reserve survives the growth.
            std::memcpy(grown, data, size_t(capacity));
            MemFree(data);
        }
        data = grown;
        capacity = int32_t(cap);
    }
    // length is not advanced; a caller writing here must add what it wrote. The pointer holds only
    // until the next growth, which frees this block.
    return data + length;
}

// text must not point into this builder's own data, since Reserve may free that block before the
// copy.
void JSTextBuilder::Append(const char* text, int32_t n) {
    if (!text || n <= 0) return;
    char* p = Reserve(n);
    if (!p) {
        // The piece is dropped and the earlier text kept. Later, shorter pieces may still fit, so
        // the flag has to be looked at once building is done.
        failed = true;
        return;
    }
    std::memcpy(p, text, size_t(n));
    length += n;
    data[length] = 0;
}

void JSTextBuilder::Append(const char* text) {
    if (text) Append(text, int32_t(std::strlen(text)));
}

void JSTextBuilder::Free() {
    MemFree(data);
    // Clearing the fields keeps the destructor from releasing the same block again and lets the
    // builder be reused; failed keeps its value.
    data = nullptr;
    capacity = 0;
    length = 0;
}
