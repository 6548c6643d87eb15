// The Date type: a time value in milliseconds since 1970-01-01T00:00:00 UTC, clipped to
// 100,000,000 days either side. There is no local time: components are read and written as UTC,
// and only Date.now reads the clock (whole seconds). Of the prototype's methods only toISOString
// does anything; the others exist by name and throw.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/GC.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_NumberMathDate.h"
#include "runtime/JS_Object.h"
#include "runtime/RuntimeServices.h"
#include "runtime/Utf.h"

namespace {

KQObjectBase* s_datePrototype = nullptr;

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kTimeLimit = 8.64e15;
// The mean Gregorian year, for the first guess of a time's year.
constexpr double kMsPerMeanYear = 365.2425 * kMsPerDay;
constexpr int kYearSteps = 4;

constexpr int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

inline bool Finite(double d) { return std::isfinite(d); }

bool IsLeapYear(double y) {
    return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
}

// a modulo b in 0 .. b - 1 for positive b.
double Modulo(double a, double b) {
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

void SetNumber(RValue& result, double d) {
    RValue_Free(&result);
    RValue_SetReal(&result, d);
}

// The component form shared by new Date(y, m, ...) and Date.UTC: year, month, date, hours,
// minutes, seconds and milliseconds (missing: 0, 0, 1, 0, 0, 0, 0), years 0 to 99 meaning
// 1900 to 1999. 0 when reading the arguments threw.
double ComponentTime(int argc, RValue* args) {
    double c[7] = {0, 0, 1, 0, 0, 0, 0};
    const uint32_t serial = g_JSThrowSerial;
    const int n = argc < 7 ? argc : 7;
    for (int i = 0; i < n && args; ++i) c[i] = g_RuntimeServices.argAsReal(args, i);
    if (g_VMUnwindState.pending && g_JSThrowSerial != serial) return 0;
    if (!std::isnan(c[0]) && c[0] >= 0 && c[0] <= 99) c[0] += 1900;
    return JS_TimeClip(JS_MakeDate(JS_MakeDay(c[0], c[1], c[2]), JS_MakeTime(c[3], c[4], c[5], c[6])));
}

double NowValue() { return double(std::time(nullptr)) * 1000.0; }

// ---- the parse grammar: year-month-dayThours:minutes:seconds.milliseconds[(+|-)hh[:mm]] ----
struct DateScanner {
    const char* p;

    // The end of the text reads as 0 (and stays there).
    uint32_t Next() { return JS_NextCodePoint(&p); }
    bool Expect(uint32_t c) { return Next() == c; }
    // n code points, all read before they are tested.
    bool Digits(int n, int* value) {
        bool ok = true;
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t c = Next();
            if (c < '0' || c > '9') ok = false;
            else v = v * 10 + int(c - '0');
        }
        if (ok) *value = v;
        return ok;
    }
};

// Reads the fields in order into f (year, month, day, hours, minutes, seconds, milliseconds),
// stopping at the first mismatch; then the offset in minutes (east positive).
void ScanDate(DateScanner& s, int f[7], int* offsetMinutes) {
    static const uint32_t kSeparators[7] = {0, '-', '-', 'T', ':', ':', '.'};
    static const int kWidths[7] = {4, 2, 2, 2, 2, 2, 3};
    for (int i = 0; i < 7; ++i) {
        if (i > 0 && !s.Expect(kSeparators[i])) return;
        if (!s.Digits(kWidths[i], &f[i])) return;
    }
    const uint32_t sign = s.Next();
    if (sign != '+' && sign != '-') return;
    int hours = 0, minutes = 0;
    if (!s.Digits(2, &hours)) return;
    DateScanner colon = s;
    if (colon.Next() == ':') s = colon;
    if (!s.Digits(2, &minutes)) minutes = 0;
    *offsetMinutes = (sign == '+' ? 1 : -1) * (hours * 60 + minutes);
}

KQObjectBase* NewDate(RValue* out, double t) {
    KQObjectBase* obj = JS_NewWrapperObject(out, s_datePrototype, "Date");
    obj->AddReal("[[PrimitiveValue]]", t, 0);
    return obj;
}

const char* const kPrototypeMethods[43] = {
    "toString",           "toDateString",       "toTimeString",  "toLocaleString",     "toLocaleDateString",
    "toLocaleTimeString", "valueOf",            "getTime",       "getFullYear",        "getUTCFullYear",
    "getMonth",           "getUTCMonth",        "getDate",       "getUTCDate",         "getDay",
    "getUTCDay",          "getHours",           "getUTCHours",   "getMinutes",         "getUTCMinutes",
    "getSeconds",         "getUTCSeconds",      "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset",
    "setTime",            "setMilliseconds",    "setUTCMilliseconds", "setSeconds",    "setUTCSeconds",
    "setMinutes",         "setUTCMinutes",      "setHours",      "setUTCHours",        "setDate",
    "setUTCDate",         "setMonth",           "setUTCMonth",   "setFullYear",        "setUTCFullYear",
    "toUTCString",        "toISOString",        "toJSON",
};

}  // namespace

// ---- arithmetic ----

double JS_MakeTime(double hours, double minutes, double seconds, double ms) {
    if (!Finite(hours) || !Finite(minutes) || !Finite(seconds) || !Finite(ms)) return JS_CanonicalNaN();
    return std::floor(hours) * kMsPerHour + std::floor(minutes) * kMsPerMinute + std::floor(seconds) * kMsPerSecond +
           std::floor(ms);
}

double JS_DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double JS_TimeFromYear(double y) { return kMsPerDay * JS_DayFromYear(y); }

double JS_MakeDay(double year, double month, double date) {
    if (!Finite(year) || !Finite(month) || !Finite(date)) return JS_CanonicalNaN();
    const double m = std::floor(month);
    const double dt = std::floor(date);
    const double ym = std::floor(year) + std::floor(m / 12);
    // The remainder is exact at any magnitude, so the table index always lies in 0..11.
    const int mn = int(Modulo(m, 12));
    return JS_DayFromYear(ym) + kMonthStart[mn] + (mn >= 2 && IsLeapYear(ym) ? 1 : 0) + dt - 1;
}

double JS_MakeDate(double day, double time) {
    if (!Finite(day) || !Finite(time)) return JS_CanonicalNaN();
    return day * kMsPerDay + time;
}

double JS_TimeClip(double t) {
    if (!Finite(t) || std::fabs(t) > kTimeLimit) return JS_CanonicalNaN();
    return std::floor(t);
}

double JS_YearFromTime(double t) {
    if (!Finite(t)) return JS_CanonicalNaN();
    // A guess from the mean year is off by at most one; a few steps settle it. The steps are
    // bounded: far beyond the clip limit a year no longer moves by one.
    double y = std::floor(t / kMsPerMeanYear) + 1970;
    for (int i = 0; i < kYearSteps && JS_TimeFromYear(y) > t; ++i) y -= 1;
    for (int i = 0; i < kYearSteps && JS_TimeFromYear(y + 1) <= t; ++i) y += 1;
    return y;
}

int JS_InLeapYear(double t) { return IsLeapYear(JS_YearFromTime(t)) ? 1 : 0; }

double JS_DayWithinYear(double t) { return std::floor(t / kMsPerDay) - JS_DayFromYear(JS_YearFromTime(t)); }

int JS_MonthFromTime(double t) {
    const double d = JS_DayWithinYear(t);
    const int leap = JS_InLeapYear(t);
    if (d >= 0 && d < 31) return 0;
    for (int month = 1; month < 12; ++month) {
        const double start = kMonthStart[month] + (month >= 2 ? leap : 0);
        const double end = month == 11 ? 365 + leap : kMonthStart[month + 1] + leap;
        if (d >= start && d < end) return month;
    }
    return -1;
}

double JS_DateFromTime(double t) {
    const double d = JS_DayWithinYear(t);
    const int leap = JS_InLeapYear(t);
    const int month = JS_MonthFromTime(t);
    if (month == 0) return d + 1;
    if (month == 1) return d - 30;
    const int m = month >= 2 && month <= 10 ? month : 11;
    return d - (kMonthStart[m] - 1) - leap;
}

double JS_ParseDateText(const char* text) {
    int f[7] = {1970, 1, 1, 0, 0, 0, 0};
    int offsetMinutes = 0;
    DateScanner s{text ? text : ""};
    ScanDate(s, f, &offsetMinutes);
    const double t = JS_MakeDate(JS_MakeDay(f[0], f[1] - 1, f[2]), JS_MakeTime(f[3], f[4], f[5], f[6]));
    return t - JS_MakeTime(0, offsetMinutes, 0, 0);
}

bool JS_ISOText(double t, char out[1024]) {
    if (!Finite(t)) return false;
    const double year = JS_YearFromTime(t);
    if (!(year >= -2147483648.0 && year <= 2147483647.0)) return false;
    const int ms = int(Modulo(t, 1000));
    const int seconds = int(Modulo(std::floor(t / kMsPerSecond), 60));
    const int minutes = int(Modulo(std::floor(t / kMsPerMinute), 60));
    const int hours = int(Modulo(std::floor(t / kMsPerHour), 24));
    std::snprintf(out, 1024, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", int(year), JS_MonthFromTime(t) + 1,
                  int(JS_DateFromTime(t)), hours, minutes, seconds, ms);
    return true;
}

// ---- constructor and static functions ----

void JS_Date_Construct(RValue* out, KQObjectBase*, CInstance*, int argc, RValue* args) {
    double t;
    if (argc <= 0 || !args) {
        t = NowValue();
    } else if (argc == 1 && (args[0].kind & kKindMask) == VALUE_STRING) {
        const char* text = args[0].pRefString ? args[0].pRefString->Text() : nullptr;
        t = JS_TimeClip(JS_ParseDateText(text));
    } else if (argc == 1) {
        t = JS_TimeClip(g_RuntimeServices.argAsReal(args, 0));
    } else {
        t = ComponentTime(argc, args);
    }
    NewDate(out, t);
}

void JS_Date_Call(RValue& result, CInstance*, CInstance* other, int argc, RValue* args) {
    RValue date{};
    date.kind = VALUE_UNDEFINED;
    JS_Date_Construct(&date, nullptr, other, argc, args);
    RValue text{};
    text.kind = VALUE_UNSET;
    if (JS_ToString(&text, &date) == JS_DONE) {
        RValue_Free(&result);
        result = text;  // takes over text's reference
    } else {
        RValue_Free(&text);
    }
    RValue_Free(&date);
}

void JS_Date_Now(RValue& result, CInstance*, CInstance*, int, RValue*) { SetNumber(result, NowValue()); }

void JS_Date_UTC(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetNumber(result, ComponentTime(argc, args));
}

void JS_Date_Parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue missing{};
    missing.kind = VALUE_UNDEFINED;
    const char* text = argc >= 1 && args ? g_RuntimeServices.argAsString(args, 0)
                                         : g_RuntimeServices.argAsString(&missing, 0);
    SetNumber(result, JS_ParseDateText(text));
}

void JS_Date_ToISOString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // Any object that holds a value is accepted (a Number or String object too).
    const RValue* cell = JS_PrimitiveValueCell(JS_AsObject(self));
    double t = JS_CanonicalNaN();
    if (cell && !JS_NumberOfValue(cell, &t)) {
        const int status = JS_ArgToNumber(cell, &t);
        if (status == JS_EXCEPTION) return;
        if (status != JS_DONE) t = JS_CanonicalNaN();
    }
    char text[1024];
    if (!JS_ISOText(t, text)) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    RValue_Free(&result);
    RValue_SetString(&result, text);
}

// ---- set-up ----

void JS_InitDate() {
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    GCContainer_Add(proto);
    s_datePrototype = proto;
    proto->SetClassName("Date");
    for (const char* name : kPrototypeMethods) {
        const bool iso = std::strcmp(name, "toISOString") == 0;
        JS_AddMethod(proto, name, iso ? JS_Date_ToISOString : JS_UnimplementedFunction, 0,
                     kJSConfigurable | kJSWritable);
    }

    CScriptRef* ctor = JS_AddConstructor("Date", proto, JS_Date_Call, JS_Date_Construct, 7);
    JS_AddMethod(ctor, "now", JS_Date_Now, 0, 0);
    JS_AddMethod(ctor, "UTC", JS_Date_UTC, 7, 0);
    JS_AddMethod(ctor, "parse", JS_Date_Parse, 0, 0);
}
