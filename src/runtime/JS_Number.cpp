// The Number type: Number(x) converts, new Number(x) wraps the converted number in
// "[[PrimitiveValue]]"; the prototype is itself a Number holding 0. Decimal texts are the shared
// number text; the fixed, exponential and precision forms are the C library's printf forms.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_NumberMathDate.h"
#include "runtime/JS_Object.h"
#include "runtime/RuntimeServices.h"

namespace {

KQObjectBase* s_numberPrototype = nullptr;

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

bool IsNumberObject(KQObjectBase* o) {
    return o && o->ClassName() && std::strcmp(o->ClassName(), "Number") == 0;
}

// Self's number for valueOf and toLocaleString: false after the TypeError (not a Number, or a
// Number without its value).
bool ClassCheckedValue(CInstance* self, double* value) {
    KQObjectBase* o = JS_AsObject(self);
    const RValue* cell = IsNumberObject(o) ? JS_PrimitiveValueCell(o) : nullptr;
    if (!cell || !JS_NumberOfValue(cell, value)) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return true;
}

// Self's number for the formatting methods, which accept any object that holds one: false
// after the TypeError.
bool HeldValue(CInstance* self, double* value) {
    const RValue* cell = JS_PrimitiveValueCell(JS_AsObject(self));
    if (!cell || !JS_NumberOfValue(cell, value)) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return true;
}

void SetText(RValue& result, const char* text) {
    RValue_Free(&result);
    RValue_SetString(&result, text);
}

void SetNumberText(RValue& result, double value) {
    char text[256];
    JS_NumberToText(value, text);
    SetText(result, text);
}

// A digit count or radix: the argument through the number conversion, truncated toward zero
// (NaN stays NaN, so that it passes the range tests). False when the conversion threw or failed
// (after the TypeError).
bool IntegerArgument(const RValue* arg, double* out) {
    const int status = JS_ArgToNumber(arg, out);
    if (status == JS_EXCEPTION) return false;
    if (status != JS_DONE) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    *out = std::trunc(*out);
    return true;
}

// A range-tested count as an int: NaN counts as 0.
inline int CountOf(double d) { return std::isnan(d) ? 0 : int(d); }

inline bool IsUndefined(const RValue* v) { return (v->kind & kKindMask) == VALUE_UNDEFINED; }

}  // namespace

// ---- helpers shared with Math and Date ----

bool JS_NumberOfValue(const RValue* v, double* out) {
    switch (v->kind & kKindMask) {
        case VALUE_REAL:
        case VALUE_BOOL: *out = v->val; return true;
        case VALUE_INT32: *out = double(v->v32); return true;
        case VALUE_INT64: *out = double(v->v64); return true;
        default: return false;
    }
}

int JS_ArgToNumber(const RValue* arg, double* out) {
    RValue n{};
    n.kind = VALUE_UNSET;
    const int status = JS_ToNumber(&n, arg, false);
    if (status == JS_DONE && !JS_NumberOfValue(&n, out)) *out = JS_CanonicalNaN();
    RValue_Free(&n);
    return status;
}

RValue* JS_PrimitiveValueCell(KQObjectBase* obj) {
    if (!obj) return nullptr;
    const int32_t id = VariableIdOf("[[PrimitiveValue]]");
    RValue* cell = id >= 0 ? JS_FindInternal(obj, id) : nullptr;
    return cell && (cell->kind & kKindMask) != VALUE_UNSET ? cell : nullptr;
}

KQObjectBase* JS_NewWrapperObject(RValue* out, KQObjectBase* prototype, const char* className) {
    KQObjectBase* obj = NewScriptObject(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue_Free(out);
    RValue_SetObject(out, obj);
    JS_SetupPlainObject(obj);
    obj->SetPrototype(prototype);
    GCWriteBarrier(obj, prototype);
    obj->SetClassName(className);
    return obj;
}

// ---- radix text ----

void JS_NumberToRadixText(double value, int radix, char out[1280]) {
    char* p = out;
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    const double r = double(radix);
    double n = std::floor(value);
    double f = value - n;
    // Integer digits come least significant first: written backwards, then turned round.
    char* first = p;
    if (n == 0) {
        *p++ = '0';
    } else {
        while (n > 0) {
            *p++ = kDigits[int(std::fmod(n, r))];
            n = std::floor(n / r);
        }
    }
    for (char *a = first, *b = p - 1; a < b; ++a, --b) {
        const char t = *a;
        *a = *b;
        *b = t;
    }
    if (f != 0) {
        *p++ = '.';
        // Every step keeps f a binary fraction whose lowest bit never moves down, so a radix
        // that is a power of two ends within 1,074 digits; in other radices a fraction such as
        // one half never ends and is cut.
        for (int i = 0; f != 0 && i < kJSRadixFractionDigits; ++i) {
            f *= r;
            const double digit = std::floor(f);
            *p++ = kDigits[int(digit)];
            f -= digit;
        }
    }
    *p = 0;
}

// ---- constructor ----

void JS_Number_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || !args) {
        RValue_Free(&result);
        RValue_SetReal(&result, 0.0);
        return;
    }
    RValue n{};
    n.kind = VALUE_UNSET;
    const int status = JS_ToNumber(&n, &args[0], false);
    if (status == JS_DONE) {
        RValue_Free(&result);
        result = n;  // takes over n (a number kind: nothing to release)
        return;
    }
    RValue_Free(&n);
    if (status == JS_FAILED) JS_ThrowTypeError("Could not convert to a number");
}

void JS_Number_Construct(RValue* out, KQObjectBase*, CInstance*, int argc, RValue* args) {
    RValue n{};
    n.kind = VALUE_UNSET;
    if (argc < 1 || !args) {
        RValue_SetReal(&n, 0.0);
    } else {
        const int status = JS_ToNumber(&n, &args[0], false);
        if (status != JS_DONE) {
            RValue_Free(&n);
            if (status == JS_FAILED) JS_ThrowTypeError("Could not convert to a number");
            return;
        }
    }
    KQObjectBase* obj = JS_NewWrapperObject(out, s_numberPrototype, "Number");
    obj->AddValue("[[PrimitiveValue]]", &n, 0);
    RValue_Free(&n);
}

// ---- prototype ----

void JS_Number_ValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    double v;
    if (!ClassCheckedValue(self, &v)) return;
    RValue_Free(&result);
    RValue_SetReal(&result, v);
}

void JS_Number_ToLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    double v;
    if (ClassCheckedValue(self, &v)) SetNumberText(result, v);
}

void JS_Number_ToString(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = JS_AsObject(self);
    const RValue* cell = IsNumberObject(o) ? JS_PrimitiveValueCell(o) : nullptr;
    double v;
    if (!cell || !JS_NumberOfValue(cell, &v)) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    int radix = 10;
    if (argc == 1 && args && !IsUndefined(&args[0])) {
        double r;
        if (!IntegerArgument(&args[0], &r)) return;
        if (std::isnan(r)) r = 0;
        if (r != 10 && (r < 2 || r > 36)) {
            JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
            return;
        }
        radix = int(r);
    }
    if (radix == 10 || !std::isfinite(v)) {
        SetNumberText(result, v);
        return;
    }
    char text[1280];
    JS_NumberToRadixText(v, radix, text);
    SetText(result, text);
}

void JS_Number_ToFixed(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    double v;
    if (!HeldValue(self, &v)) return;
    double digits = 0;
    if (argc >= 1 && args && !IntegerArgument(&args[0], &digits)) return;
    if (digits < 0 || digits > 20) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    if (std::isnan(v)) return SetText(result, "NaN");
    if (std::fabs(v) >= 1e21) return SetNumberText(result, v);
    char text[256];
    std::snprintf(text, sizeof text, "%.*f", CountOf(digits), v);
    SetText(result, text);
}

void JS_Number_ToExponential(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    double v;
    if (!HeldValue(self, &v)) return;
    double digits = 5;
    if (argc >= 1 && args && !IsUndefined(&args[0])) {
        if (!IntegerArgument(&args[0], &digits)) return;
        if (digits < 0 || digits > 20) {
            JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
            return;
        }
    }
    if (std::isnan(v)) return SetText(result, "NaN");
    char text[256];
    std::snprintf(text, sizeof text, "%.*e", CountOf(digits), v);
    SetText(result, text);
}

void JS_Number_ToPrecision(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    double v;
    if (!HeldValue(self, &v)) return;
    if (argc < 1 || !args || IsUndefined(&args[0])) return SetNumberText(result, v);
    double precision;
    if (!IntegerArgument(&args[0], &precision)) return;
    if (precision < 1 || precision > 20) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    if (std::isnan(v)) return SetText(result, "NaN");
    const int p = CountOf(precision);
    // Room for the fixed form of the largest double with 19 decimals: an integer "%g" text
    // shorter than the precision is printed again in that form.
    char text[400];
    const int length = std::snprintf(text, sizeof text, "%.*g", p, v);
    if (p > length && !std::strchr(text, '.')) std::snprintf(text, sizeof text, "%.*f", p - length, v);
    SetText(result, text);
}

// ---- set-up ----

void JS_InitNumber() {
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    GCContainer_Add(proto);
    s_numberPrototype = proto;
    proto->SetClassName("Number");
    proto->AddReal("[[PrimitiveValue]]", 0.0, 0);
    const uint32_t methodFlags = kJSConfigurable | kJSWritable;
    JS_AddMethod(proto, "toString", JS_Number_ToString, 0, methodFlags);
    JS_AddMethod(proto, "toLocaleString", JS_Number_ToLocaleString, 0, methodFlags);
    JS_AddMethod(proto, "valueOf", JS_Number_ValueOf, 0, methodFlags);
    JS_AddMethod(proto, "toFixed", JS_Number_ToFixed, 1, methodFlags);
    JS_AddMethod(proto, "toExponential", JS_Number_ToExponential, 1, methodFlags);
    JS_AddMethod(proto, "toPrecision", JS_Number_ToPrecision, 1, methodFlags);

    CScriptRef* ctor = JS_AddConstructor("Number", proto, JS_Number_Call, JS_Number_Construct, 0);
    ctor->AddReal("MAX_VALUE", 1.7976931348623157e308, 0);
    ctor->AddReal("MIN_VALUE", std::numeric_limits<double>::denorm_min(), 0);
    ctor->AddReal("NaN", JS_CanonicalNaN(), 0);
    ctor->AddReal("NEGATIVE_INFINITY", -HUGE_VAL, 0);
    ctor->AddReal("POSITIVE_INFINITY", HUGE_VAL, 0);
    // Numbers become objects through this type from now on.
    g_JSVMHooks.constructNumber = JS_Number_Construct;
}
