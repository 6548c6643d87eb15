// The standard global values and functions, the builtins object "qv" and the number parsers.
// parseInt accumulates in unsigned 32-bit arithmetic and reinterprets the result, so texts past
// 2,147,483,647 wrap as the engine's own integers do, without signed overflow. parseFloat reads
// through the "C" locale whatever locale the process runs in.
#include "runtime/JS_GlobalFunctions.h"

#include <locale.h>
#include <utf8proc.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/Instance.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"

JSEngineTables g_JSEngineTables = {};

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }
const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
inline const RValue* Arg(const RValue* args, int argc, int i) {
    return args && i < argc ? &args[i] : &kUndefined;
}

void SetBool(RValue& r, bool b) {
    RValue_Free(&r);
    r.val = b ? 1.0 : 0.0;
    r.flags = 0;
    r.kind = VALUE_BOOL;
}

// The number an argument converts to (NaN when the conversion fails); false when an exception
// is pending afterwards.
bool NumberArg(const RValue* v, double* out) {
    RValue n{};
    n.kind = VALUE_UNSET;
    const int status = JS_ToNumber(&n, v, false);
    *out = status != JS_DONE         ? JS_CanonicalNaN()
           : Kind(&n) == VALUE_REAL  ? n.val
           : Kind(&n) == VALUE_INT32 ? double(n.v32)
           : Kind(&n) == VALUE_INT64 ? double(n.v64)
                                     : JS_CanonicalNaN();
    RValue_Free(&n);
    return status != JS_EXCEPTION;
}

// The text of the first argument; false after a throw (the parser's own TypeError included).
bool TextArg(const RValue* v, RValue* text, const char* failure) {
    const int status = JS_ToString(text, v);
    if (status == JS_FAILED) JS_ThrowTypeError(failure);
    return status == JS_DONE && Kind(text) == VALUE_STRING;
}

inline bool IsParseSpace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// The text a parser reads, its leading white space skipped. Start presets the result to NaN and
// gives null when there is no argument or it has no text (the parser's TypeError is thrown).
struct ParseText {
    RValue text = {{0}, 0, VALUE_UNSET};
    ~ParseText() { RValue_Free(&text); }
    const char* Start(RValue& result, int argc, RValue* args, const char* failure) {
        RValue_SetReal(&result, JS_CanonicalNaN());
        if (argc < 1 || !args || !TextArg(&args[0], &text, failure)) return nullptr;
        const char* p = text.pRefString && text.pRefString->Text() ? text.pRefString->Text() : "";
        while (IsParseSpace(*p)) ++p;
        return p;
    }
};

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

int DigitValue(char c) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const char* at = c ? std::strchr(kDigits, c) : nullptr;
    return at ? int(at - kDigits) : 99;
}

// A number truncated toward zero and wrapped to a signed 32-bit integer (0 for NaN, infinities).
int32_t WrapToInt32(double d) {
    if (!std::isfinite(d)) return 0;
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return int32_t(uint32_t(m));
}

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

bool Double_IsNaNOrInf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

bool JS_IsRadixDigit(char c, int32_t radix) { return radix >= 1 && DigitValue(c) < radix; }

bool JS_IsWhiteSpace(uint32_t cp) {
    if (cp <= 0xA0) return cp == 0x20 || (cp >= 9 && cp <= 13) || cp == 0xA0;
    if (cp == 0x2028) return true;
    // utf8proc answers its default entry for code points beyond Unicode.
    switch (utf8proc_category(cp > 0x10FFFF ? -1 : utf8proc_int32_t(cp))) {
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
            return true;
        default:
            return false;
    }
}

void JS_IsNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double d;
    if (!NumberArg(Arg(args, argc, 0), &d)) return;
    SetBool(result, std::isnan(d));
}

void JS_IsFinite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double d;
    if (!NumberArg(Arg(args, argc, 0), &d)) return;
    SetBool(result, std::isfinite(d));
}

void JS_ParseInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ParseText text;
    const char* p = text.Start(result, argc, args, "parseInt expects a string as the first argument");
    if (!p) return;
    double sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    double radixNumber;
    if (!NumberArg(Arg(args, argc, 1), &radixNumber)) return;
    int32_t radix = Double_IsNaNOrInf(radixNumber) ? 0 : WrapToInt32(radixNumber);
    bool prefix = false;
    if (radix == 0) {
        radix = 10;
        prefix = true;
    } else if (radix < 2 || radix > 36) {
        return;
    } else {
        prefix = radix == 16;
    }
    if (prefix && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        radix = 16;
    }
    if (DigitValue(*p) >= radix) return;
    uint32_t value = 0;
    for (int d; (d = DigitValue(*p)) < radix; ++p) value = value * uint32_t(radix) + uint32_t(d);
    RValue_SetReal(&result, sign * double(int32_t(value)));
}

void JS_ParseFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ParseText text;
    const char* p = text.Start(result, argc, args, "parseFloat expects a string as the first argument");
    if (!p) return;
    // strtod would skip the white space left (vertical tab); the parser does not.
    const char c = *p;
    const bool startsNumber = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'i' ||
                              c == 'I' || c == 'n' || c == 'N';
    if (startsNumber) {
        char* end = nullptr;
        const double d = strtod_l(p, &end, CLocale());
        if (end != p) {
            const char* word = p + (*p == '+' || *p == '-');
            const bool spelled = *word == 'i' || *word == 'I' || *word == 'n' || *word == 'N';
            if (!std::isinf(d) || spelled) RValue_SetReal(&result, d);
        }
    }
}

// ---- the global object and "qv" ----

void JS_InitGlobalFunctions() {
    KQObjectBase* global = g_JSGlobalObject;
    // Plain objects without a prototype link: the Object prototype comes in the next step.
    auto setupPlain = [](KQObjectBase* o) {
        KQObjectBase* proto = o->m_prototype;
        JS_SetupPlainObject(o);
        o->SetPrototype(proto);
    };
    setupPlain(global);

    RValue undefined = kUndefined;
    global->AddValue("undefined", &undefined, 0);
    global->AddReal("NaN", JS_CanonicalNaN(), 0);
    global->AddReal("Infinity", HUGE_VAL, 0);
    constexpr uint32_t kMethodFlags = kJSConfigurable | kJSWritable;
    struct Row {
        const char* name;
        BuiltinHandler fn;
    };
    static const Row kFunctions[] = {
        {"isNaN", JS_IsNaN},
        {"isFinite", JS_IsFinite},
        {"parseInt", JS_ParseInt},
        {"parseFloat", JS_ParseFloat},
        {"decodeURI", JS_UnimplementedFunction},
        {"decodeURIComponent", JS_UnimplementedFunction},
        {"encodeURI", JS_UnimplementedFunction},
        {"encodeURIComponent", JS_UnimplementedFunction},
    };
    for (const Row& row : kFunctions) JS_AddMethod(global, row.name, row.fn, 0, kMethodFlags);

    // A scope object: a slot count of its own makes it take part in the global-scope chain.
    KQObjectBase* qv = NewScriptObject(g_InstanceVariableCount > 0 ? g_InstanceVariableCount : 1, VALUE_UNSET,
                                       OBJECT_KIND_PLAIN, false);
    setupPlain(qv);
    global->AddObject("qv", qv, kJSEnumerable);
    global->AddObject("global", global, kJSEnumerable);

    const char* name = nullptr;
    if (g_JSEngineTables.builtinFunctionAt) {
        BuiltinHandler handler = nullptr;
        int32_t argumentCount = 0;
        for (int32_t i = 0; g_JSEngineTables.builtinFunctionAt(i, &name, &handler, &argumentCount); ++i) {
            if (name)
                qv->AddObject(name, JS_CreateFunctionObject(handler, argumentCount, false), kJSEnumerable);
        }
    }
    if (g_JSEngineTables.constantAt) {
        const RValue* value = nullptr;
        for (int32_t i = 0; g_JSEngineTables.constantAt(i, &name, &value); ++i) {
            if (name && value && std::strcmp(name, "global") != 0) qv->AddValue(name, value, kJSEnumerable);
        }
    }
    if (g_JSEngineTables.builtinVariableAt) {
        JSCppBuiltinGetter getter = nullptr;
        JSCppBuiltinSetter setter = nullptr;
        for (int32_t i = 0; g_JSEngineTables.builtinVariableAt(i, &name, &getter, &setter); ++i) {
            if (name && JS_IsGlobalBuiltinVariableName(name))
                qv->AddObject(name, JS_NewBuiltinVariableAccessor(getter, setter), kJSEnumerable);
        }
    }
    global->SetOuterScope(qv);
}
