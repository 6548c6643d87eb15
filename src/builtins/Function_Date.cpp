// The date builtins: a date is a real number of days since 30 December 1899 00:00 UTC, so it names
// an instant; calendar fields are read and written in local time or UTC by the process-wide mode.
// The C library's calendar functions accept far wider ranges than the player promises, so the
// accepted ranges are checked here explicitly: a record exists for 0 to 32,536,799,999 s (local)
// or -43,200 to 32,536,850,399 s (UTC); composing takes years 1969 to 3002 before normalisation
// and must land in the same range. Strings use a locale made once, so no other thread ever sees a
// process-wide locale switch.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>
#include <locale.h>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Misc.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

bool g_DateLocalTime = true;

namespace {

constexpr double kEpochDay = 25569.0;  // 1 January 1970 00:00:00 UTC
constexpr double kSecondsPerDay = 86400.0;
constexpr int64_t kLocalFirst = 0;
constexpr int64_t kLocalLast = 32536799999LL;
constexpr int64_t kUtcFirst = -43200;
constexpr int64_t kUtcLast = 32536850399LL;
constexpr int kComposeFirstYear = 1969;
constexpr int kComposeLastYear = 3002;
constexpr const char* kInvalidTime = "invalid time";

bool InRange(int64_t t, bool local) {
    return local ? (t >= kLocalFirst && t <= kLocalLast) : (t >= kUtcFirst && t <= kUtcLast);
}

// The record of second t in the given mode; false when t lies outside that mode's range.
bool MakeRecord(int64_t t, bool local, std::tm* out) {
    if (!InRange(t, local)) return false;
    const std::time_t tt = std::time_t(t);
    return local ? localtime_r(&tt, out) != nullptr : gmtime_r(&tt, out) != nullptr;
}

// Normalises and composes a record in the given mode; false when the year before normalisation
// or the composed second lies outside the accepted range.
bool Compose(std::tm* record, bool local, int64_t* seconds) {
    const long year = long(record->tm_year) + 1900;
    if (year < kComposeFirstYear || year > kComposeLastYear) return false;
    errno = 0;
    const std::time_t t = local ? mktime(record) : timegm(record);
    if (t == std::time_t(-1) && errno != 0) return false;
    if (!InRange(int64_t(t), local)) return false;
    *seconds = int64_t(t);
    return true;
}

bool IsLeap(long year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int MonthLength(int month0, long year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month0 == 1 && IsLeap(year) ? 29 : kDays[month0];
}

// Days of the months before month0 in that year.
int DaysBefore(int month0, long year) {
    int days = 0;
    for (int m = 0; m < month0; ++m) days += MonthLength(m, year);
    return days;
}

bool RecordOf(double date, std::tm* out) { return MakeRecord(Date_ToSeconds(date), g_DateLocalTime, out); }

// The user's default locale for the date texts, made on first use; the "C" locale when the
// environment names one that does not exist.
locale_t DateLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "", locale_t(0));
        return l ? l : newlocale(LC_ALL_MASK, "C", locale_t(0));
    }();
    return loc;
}

// ---- handlers ----

BUILTIN(F_DateCurrentDatetime) {
    SetReal(result, Date_FromSeconds(int64_t(std::time(nullptr))));
}

BUILTIN(F_DateCreateDatetime) {
    std::tm record{};
    const int32_t year = ParamI32(args, argc, 0);
    record.tm_year = year - 1900 < 0 ? 0 : year - 1900;
    record.tm_mon = ParamI32(args, argc, 1) - 1;
    record.tm_mday = ParamI32(args, argc, 2);
    record.tm_hour = ParamI32(args, argc, 3);
    record.tm_min = ParamI32(args, argc, 4);
    record.tm_sec = ParamI32(args, argc, 5);
    record.tm_wday = 0;
    record.tm_isdst = -1;
    int64_t seconds = 0;
    // The range decides, not a composed -1: second -1 of UTC mode is a real time.
    if (!Compose(&record, g_DateLocalTime, &seconds)) {
        RaiseRuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetReal(result, Date_FromSeconds(seconds));
}

BUILTIN(F_DateValidDatetime) {
    const int32_t year = ParamI32(args, argc, 0), month = ParamI32(args, argc, 1), day = ParamI32(args, argc, 2);
    const int32_t hour = ParamI32(args, argc, 3), minute = ParamI32(args, argc, 4), second = ParamI32(args, argc, 5);
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(month - 1, year) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    SetReal(result, valid ? 1 : 0);
}

enum IncField { INC_YEAR, INC_MONTH, INC_WEEK, INC_DAY, INC_HOUR, INC_MINUTE, INC_SECOND };

// Always in UTC, so a day is 86,400 s across a daylight-saving change; -1 when either end lies
// outside the accepted range.
template <IncField F>
BUILTIN(F_DateInc) {
    const double date = ParamReal(args, argc, 0);
    const int64_t amount = ParamI32(args, argc, 1);
    std::tm record{};
    SetReal(result, -1);
    if (!MakeRecord(Date_ToSeconds(date), false, &record)) return;
    int* field = nullptr;
    int64_t step = amount;
    switch (F) {
        case INC_YEAR: field = &record.tm_year; break;
        case INC_MONTH: field = &record.tm_mon; break;
        case INC_WEEK: field = &record.tm_mday; step = amount * 7; break;
        case INC_DAY: field = &record.tm_mday; break;
        case INC_HOUR: field = &record.tm_hour; break;
        case INC_MINUTE: field = &record.tm_min; break;
        case INC_SECOND: field = &record.tm_sec; break;
    }
    const int64_t sum = int64_t(*field) + step;
    if (sum < INT32_MIN || sum > INT32_MAX) return;
    *field = int(sum);
    int64_t seconds = 0;
    if (!Compose(&record, false, &seconds)) return;
    SetReal(result, Date_FromSeconds(seconds));
}

enum GetField { GET_YEAR, GET_MONTH, GET_WEEK, GET_DAY, GET_HOUR, GET_MINUTE, GET_SECOND, GET_WEEKDAY };

template <GetField F>
BUILTIN(F_DateGet) {
    std::tm r{};
    if (!RecordOf(ParamReal(args, argc, 0), &r)) {
        SetReal(result, -1);
        return;
    }
    int v = 0;
    switch (F) {
        case GET_YEAR: v = r.tm_year + 1900; break;
        case GET_MONTH: v = r.tm_mon + 1; break;
        case GET_WEEK: v = (DaysBefore(r.tm_mon, long(r.tm_year) + 1900) + r.tm_mday) / 7; break;
        case GET_DAY: v = r.tm_mday; break;
        case GET_HOUR: v = r.tm_hour; break;
        case GET_MINUTE: v = r.tm_min; break;
        case GET_SECOND: v = r.tm_sec; break;
        case GET_WEEKDAY: v = r.tm_wday; break;
    }
    SetReal(result, v);
}

enum YearPos { POS_DAY, POS_HOUR, POS_MINUTE, POS_SECOND };

template <YearPos P>
BUILTIN(F_DateOfYear) {
    std::tm r{};
    if (!RecordOf(ParamReal(args, argc, 0), &r)) {
        SetReal(result, 0);
        return;
    }
    const int64_t days = DaysBefore(r.tm_mon, long(r.tm_year) + 1900) + r.tm_mday;
    const int64_t s = (days - 1) * 86400 + r.tm_hour * 3600 + r.tm_min * 60 + r.tm_sec;
    switch (P) {
        case POS_DAY: SetReal(result, double(days)); break;
        case POS_HOUR: SetReal(result, double(s / 3600)); break;
        case POS_MINUTE: SetReal(result, double(s / 60)); break;
        case POS_SECOND: SetReal(result, double(s)); break;
    }
}

enum SpanUnit { SPAN_YEAR, SPAN_MONTH, SPAN_WEEK, SPAN_DAY, SPAN_HOUR, SPAN_MINUTE, SPAN_SECOND };

template <SpanUnit U>
BUILTIN(F_DateSpan) {
    static constexpr double kFactor[] = {0.0027378507871321013, 0.03285420944558522, 1.0 / 7.0, 1.0, 24.0, 1440.0,
                                         86400.0};
    const double d = std::fabs(ParamReal(args, argc, 0) - ParamReal(args, argc, 1));
    SetReal(result, d * kFactor[U]);
}

double Compare(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }

BUILTIN(F_DateCompareDatetime) {
    SetReal(result, Compare(ParamReal(args, argc, 0), ParamReal(args, argc, 1)));
}
BUILTIN(F_DateCompareDate) {
    SetReal(result, Compare(ParamI32(args, argc, 0), ParamI32(args, argc, 1)));
}
BUILTIN(F_DateCompareTime) {
    double whole = 0;
    const double a = std::modf(ParamReal(args, argc, 0), &whole);
    const double b = std::modf(ParamReal(args, argc, 1), &whole);
    SetReal(result, Compare(a, b));
}
BUILTIN(F_DateDateOf) {
    SetReal(result, ParamI32(args, argc, 0));
}
BUILTIN(F_DateTimeOf) {
    double whole = 0;
    SetReal(result, std::modf(ParamReal(args, argc, 0), &whole));
}

template <char Conversion>
BUILTIN(F_DateString) {
    std::tm r{};
    if (!RecordOf(ParamReal(args, argc, 0), &r)) {
        SetResultString(&result, kInvalidTime);
        return;
    }
    const char format[3] = {'%', Conversion, 0};
    char text[1024];
    const size_t n = strftime_l(text, sizeof text, format, &r, DateLocale());
    text[n] = 0;
    SetResultString(&result, text);
}

BUILTIN(F_DateDaysInMonth) {
    std::tm r{};
    SetReal(result, RecordOf(ParamReal(args, argc, 0), &r) ? MonthLength(r.tm_mon, long(r.tm_year) + 1900) : 0);
}
BUILTIN(F_DateDaysInYear) {
    std::tm r{};
    SetReal(result, RecordOf(ParamReal(args, argc, 0), &r) && IsLeap(long(r.tm_year) + 1900) ? 366 : 365);
}
BUILTIN(F_DateLeapYear) {
    std::tm r{};
    SetReal(result, RecordOf(ParamReal(args, argc, 0), &r) && IsLeap(long(r.tm_year) + 1900) ? 1 : 0);
}
BUILTIN(F_DateIsToday) {
    std::tm r{}, now{};
    const bool both = RecordOf(ParamReal(args, argc, 0), &r) &&
                      MakeRecord(int64_t(std::time(nullptr)), g_DateLocalTime, &now);
    SetReal(result, both && r.tm_year == now.tm_year && r.tm_mon == now.tm_mon && r.tm_yday == now.tm_yday ? 1 : 0);
}
BUILTIN(F_DateSetTimezone) {
    g_DateLocalTime = ParamI32(args, argc, 0) == 0;
    SetReal(result, 0);
}
BUILTIN(F_DateGetTimezone) {
    SetReal(result, g_DateLocalTime ? 0 : 1);
}

}  // namespace

// Truncation toward zero is exact for dates after the epoch; before it (UTC mode reaches back
// twelve hours) the half second added by the reverse conversion must round down instead, or
// every such date would name the second after its own.
int64_t Date_ToSeconds(double date) {
    const double s = (date - kEpochDay) * kSecondsPerDay;
    if (!(s >= -9.3e18 && s <= 9.3e18)) return INT64_MIN;  // NaN and the far beyond: no record
    return int64_t(std::floor(s));
}

double Date_FromSeconds(int64_t seconds) { return (double(seconds) + 0.5) / kSecondsPerDay + kEpochDay; }

const std::tm* Date_Now() {
    static std::tm record;
    return MakeRecord(int64_t(std::time(nullptr)), g_DateLocalTime, &record) ? &record : nullptr;
}

const BuiltinRow kRows[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_inc_year", F_DateInc<INC_YEAR>, 2},
    {"date_inc_month", F_DateInc<INC_MONTH>, 2},
    {"date_inc_week", F_DateInc<INC_WEEK>, 2},
    {"date_inc_day", F_DateInc<INC_DAY>, 2},
    {"date_inc_hour", F_DateInc<INC_HOUR>, 2},
    {"date_inc_minute", F_DateInc<INC_MINUTE>, 2},
    {"date_inc_second", F_DateInc<INC_SECOND>, 2},
    {"date_get_year", F_DateGet<GET_YEAR>, 1},
    {"date_get_month", F_DateGet<GET_MONTH>, 1},
    {"date_get_week", F_DateGet<GET_WEEK>, 1},
    {"date_get_day", F_DateGet<GET_DAY>, 1},
    {"date_get_hour", F_DateGet<GET_HOUR>, 1},
    {"date_get_minute", F_DateGet<GET_MINUTE>, 1},
    {"date_get_second", F_DateGet<GET_SECOND>, 1},
    {"date_get_weekday", F_DateGet<GET_WEEKDAY>, 1},
    {"date_get_day_of_year", F_DateOfYear<POS_DAY>, 1},
    {"date_get_hour_of_year", F_DateOfYear<POS_HOUR>, 1},
    {"date_get_minute_of_year", F_DateOfYear<POS_MINUTE>, 1},
    {"date_get_second_of_year", F_DateOfYear<POS_SECOND>, 1},
    {"date_year_span", F_DateSpan<SPAN_YEAR>, 2},
    {"date_month_span", F_DateSpan<SPAN_MONTH>, 2},
    {"date_week_span", F_DateSpan<SPAN_WEEK>, 2},
    {"date_day_span", F_DateSpan<SPAN_DAY>, 2},
    {"date_hour_span", F_DateSpan<SPAN_HOUR>, 2},
    {"date_minute_span", F_DateSpan<SPAN_MINUTE>, 2},
    {"date_second_span", F_DateSpan<SPAN_SECOND>, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateString<'c'>, 1},
    {"date_date_string", F_DateString<'x'>, 1},
    {"date_time_string", F_DateString<'X'>, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

void Builtins_RegisterDate() { RegisterRows(kRows); }
