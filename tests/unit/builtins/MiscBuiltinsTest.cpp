// The "Misc.." family's registration and its date, collector and game-speed builtins called
// through the builtin table. Dates run under a fixed time zone and the "C" locale: "UTC0", or
// central European time with its daylight-saving rule where local time matters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "builtins/Function_Misc.h"
#include "debug/Debug.h"
#include "debug/DebugOverlay.h"
#include "platform/Console.h"
#include "support/StdCapture.h"
#include "vm/VM_Exec.h"
#include "builtins/RegistrationCheck.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "support/BuiltinCall.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Frames.h"
#include "vm/Code_Function.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

// A POSIX zone rule, where the sign runs the other way: -1 is one hour ahead of UTC. Summer time
// runs from the last Sunday of March to the last Sunday of October, when the change comes at 3
// o'clock.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kDateConversionError = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

// The C library works from a parsed copy of TZ, so tzset must follow setenv for the conversions to
// use the new zone.
void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

class MiscBuiltinsTest : public ::testing::Test {
protected:
    // The table is emptied first, so the family is registered into a clean table for each test.
    // newerFormat must be set before registration, because that is when it is decided whether the
    // gc_ names are added. The tests then start in UTC mode and switch to local time where they
    // need it.
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        UseZone("UTC0");
        CodeFunction_FreeTable();
        g_GameHeader.newerFormat = true;
        Builtins_RegisterMisc();
        g_DateLocalTime = false;
    }
    // The tests change settings that live in globals: date mode, collector switches and budget, a
    // pending collection request and the frame clock. They are put back so that later tests don't
    // depend on the order of the run. The time zone is not reset here, because SetUp sets it
    // again.
    void TearDown() override {
        g_DateLocalTime = true;
        g_GameHeader.newerFormat = false;
        CodeFunction_FreeTable();
        GCSetAutomatic(true);
        GCSetTargetFrameTime(100);
        g_GC.collectRequested = false;
        g_GameClock = FrameTimer{};
    }
    static double Real(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(ArgReal(d));
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        return o.Real();
    }
    // Returns an empty string when the call succeeds, so comparing with an expected text also
    // fails if no error was raised.
    static std::string Error(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(ArgReal(d));
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        RValue_Free(&o.result);
        return o.error;
    }
    static std::string Text(const char* name, double date) {
        BuiltinOutcome o = CallBuiltin(name, {ArgReal(date)});
        // Kind and pointer are checked before the text is read, so a wrong result shows up as a
        // failed comparison and not as a crash. The text is copied before the result is freed.
        std::string text = RValue_Kind(&o.result) == VALUE_STRING && o.result.pRefString->Text()
                               ? o.result.pRefString->Text()
                               : "<not a string>";
        RValue_Free(&o.result);
        return text;
    }
    // Goes through Real, so a date that can't be made fails the test at this point. Tests that
    // expect a refusal use Error with the six fields.
    static double Create(double y, double mo, double d, double h = 0, double mi = 0, double s = 0) {
        return Real("date_create_datetime", {y, mo, d, h, mi, s});
    }
};

TEST_F(MiscBuiltinsTest, EveryNameIsRegisteredOnceWithItsCount) {
    ExpectRegisteredOnce({
        {"date_current_datetime", 0}, {"date_create_datetime", 6}, {"date_valid_datetime", 6},
        {"date_inc_year", 2}, {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2},
        {"date_inc_hour", 2}, {"date_inc_minute", 2}, {"date_inc_second", 2}, {"date_get_year", 1},
        {"date_get_month", 1}, {"date_get_week", 1}, {"date_get_day", 1}, {"date_get_hour", 1},
        {"date_get_minute", 1}, {"date_get_second", 1}, {"date_get_weekday", 1}, {"date_get_day_of_year", 1},
        {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1}, {"date_get_second_of_year", 1},
        {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2}, {"date_day_span", 2},
        {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2}, {"date_compare_datetime", 2},
        {"date_compare_date", 2}, {"date_compare_time", 2}, {"date_date_of", 1}, {"date_time_of", 1},
        {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1}, {"date_days_in_month", 1},
        {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1}, {"date_set_timezone", 1},
        {"date_get_timezone", 0},
        {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_set", 2},
        {"variable_instance_exists", 2}, {"variable_instance_get", 2}, {"variable_instance_set", 3},
        {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1}, {"variable_struct_exists", 2},
        {"variable_struct_get", 2}, {"variable_struct_set", 3}, {"variable_struct_set_pre", 3},
        {"variable_struct_set_post", 3}, {"variable_struct_get_names", 1}, {"variable_struct_names_count", 1},
        {"variable_struct_remove", 2},
        {"event_inherited", 0}, {"event_perform", 2}, {"event_perform_async", 2}, {"event_user", 1},
        {"event_perform_object", 3}, {"alarm_set", 2}, {"alarm_get", 1}, {"show_debug_message", 1},
        {"debug_get_callstack", -1}, {"game_set_speed", 2}, {"game_get_speed", 2},
        {"gc_collect", 0}, {"gc_enable", 1}, {"gc_is_enabled", 0}, {"gc_get_stats", 0},
        {"gc_target_frame_time", 1}, {"gc_get_target_frame_time", 1},
        {"external_define", -1}, {"external_call", -1}, {"external_free", 1}, {"extension_get_string", 2},
    });
}

TEST_F(MiscBuiltinsTest, AnOlderFormatGameHasNoCollectorBuiltins) {
    // SetUp has already registered the newer format's names, so the table is emptied before the
    // family is registered again with the flag off. Otherwise the gc_ names would still be found.
    CodeFunction_FreeTable();
    g_GameHeader.newerFormat = false;
    Builtins_RegisterMisc();
    // A name that starts with "gc_" makes rfind return 0, so the check rejects the prefix and not
    // merely the listed collector names. The names checked after the loop show that the rest of
    // the family is still there.
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        EXPECT_NE(std::string(BuiltinFunctionName(id)).rfind("gc_", 0), 0u) << BuiltinFunctionName(id);
    ExpectRegisteredOnce({{"date_create_datetime", 6}, {"game_get_speed", 2}});
}

TEST_F(MiscBuiltinsTest, UtcDatesCompose) {
    const double y2k = Create(2000, 1, 1);
    // A date is a count of days. 946684800 seconds are 10957 days after 1 January 1970, which puts
    // that day at 36526 - 10957 = 25569. The fraction 0.000005787 is half a second, 0.5 / 86400.
    EXPECT_DOUBLE_EQ(y2k, 36526.000005787035);
    EXPECT_DOUBLE_EQ(y2k, Date_FromSeconds(946684800));
    struct Case {
        const char* name;
        double date;
        double expected;
    };
    // 29 February 2000 was a Tuesday, 2 when Sunday is 0. Weeks turn on Sundays and the days
    // before the year's first Sunday are week 0, so 6 January 2001 is in week 0 and the 7th in
    // week 1. The day of the year counts from 1 (1 March 2000 is 31+29+1 = 61), but hours, minutes
    // and seconds of the year count time gone by, so 29 February starts from 59 full days.
    const double leapDay = Create(2000, 2, 29, 13, 14, 15);
    const Case cases[] = {
        {"date_get_second", y2k, 0},        {"date_get_year", y2k, 2000},
        {"date_get_month", leapDay, 2},     {"date_get_day", leapDay, 29},
        {"date_get_hour", leapDay, 13},     {"date_get_minute", leapDay, 14},
        {"date_get_second", leapDay, 15},   {"date_get_weekday", leapDay, 2},
        {"date_get_week", Create(2001, 1, 6), 0}, {"date_get_week", Create(2001, 1, 7), 1},
        {"date_get_week", Create(2001, 12, 31), 52},
        {"date_get_day_of_year", Create(2000, 3, 1), 61},
        {"date_get_second_of_year", leapDay, (59 * 86400.0) + 13 * 3600 + 14 * 60 + 15},
        {"date_get_minute_of_year", leapDay, 59 * 1440.0 + 13 * 60 + 14},
        {"date_get_hour_of_year", leapDay, 59 * 24.0 + 13},
        {"date_days_in_month", leapDay, 29}, {"date_days_in_month", Create(2100, 2, 1), 28},
        {"date_days_in_year", leapDay, 366}, {"date_days_in_year", Create(2100, 6, 1), 365},
        {"date_leap_year", leapDay, 1},     {"date_leap_year", Create(2100, 6, 1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.name, {c.date}), c.expected) << c.name << " " << c.date;
    // Normalised fields: month 13 is January of the next year, day 0 the previous month's last.
    EXPECT_DOUBLE_EQ(Create(2000, 13, 1), Create(2001, 1, 1));
    // The time of day, 13:14:15, is taken off the leap day to reach its midnight. DOUBLE_EQ allows
    // for the rounding of that subtraction.
    EXPECT_DOUBLE_EQ(Create(2000, 3, 0), leapDay - (13 * 3600 + 14 * 60 + 15) / 86400.0);
}

TEST_F(MiscBuiltinsTest, ValidDatetimeChecksEveryField) {
    struct Case {
        std::vector<double> fields;
        double expected;
    };
    // Where date_create_datetime carries extra fields over, this check refuses them: month 0, 31
    // April, hour 24 and minute 60 are all invalid. 29 February 2100 fails because 2100 is no leap
    // year. The first instant of 1970 passes, but a date in January 1969 does not.
    const Case cases[] = {
        {{2000, 2, 29, 0, 0, 0}, 1}, {{2100, 2, 29, 0, 0, 0}, 0}, {{1969, 1, 1, 0, 0, 0}, 0},
        {{2000, 1, 1, 24, 0, 0}, 0}, {{2000, 1, 1, -1, 0, 0}, 0},  {{2000, 0, 1, 0, 0, 0}, 0},
        {{2000, 4, 31, 0, 0, 0}, 0}, {{2000, 1, 1, 23, 59, 59}, 1}, {{2000, 1, 1, 0, 60, 0}, 0},
        {{1970, 1, 1, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Real("date_valid_datetime", c.fields), c.expected) << c.fields[0];
}

TEST_F(MiscBuiltinsTest, IncrementsNormaliseInUtc) {
    const double jan31 = Create(2001, 1, 31);
    // The month is raised first and the day is then carried over: 31 January becomes 31 February,
    // three days past the 28 of 2001, so 3 March.
    EXPECT_DOUBLE_EQ(Real("date_inc_month", {jan31, 1}), Create(2001, 3, 3));
    EXPECT_DOUBLE_EQ(Real("date_inc_year", {jan31, -1}), Create(2000, 1, 31));
    EXPECT_DOUBLE_EQ(Real("date_inc_week", {jan31, 1}), Create(2001, 2, 7));
    EXPECT_DOUBLE_EQ(Real("date_inc_day", {jan31, -31}), Create(2000, 12, 31));
    EXPECT_DOUBLE_EQ(Real("date_inc_hour", {jan31, 25}), Create(2001, 2, 1, 1));
    EXPECT_DOUBLE_EQ(Real("date_inc_minute", {jan31, -1}), Create(2001, 1, 30, 23, 59));
    EXPECT_DOUBLE_EQ(Real("date_inc_second", {jan31, 61}), Create(2001, 1, 31, 0, 1, 1));
    // A result beyond the accepted range, or a date without a record, gives -1.
    EXPECT_EQ(Real("date_inc_year", {jan31, 5000}), -1);
    EXPECT_EQ(Real("date_inc_month", {jan31, 12000}), -1);
    EXPECT_EQ(Real("date_inc_day", {jan31, -20000}), -1);
    EXPECT_EQ(Real("date_inc_day", {20000, 1}), -1);
}

TEST_F(MiscBuiltinsTest, TheSecondBeforeTheEpochIsAValidUtcDate) {
    const double last = Create(1969, 12, 31, 23, 59, 59);
    // UTC mode reaches twelve hours back past the epoch. Second -43200 is noon on 31 December 1969
    // and still has a record, while -43201, one second earlier, has none and reads as year -1.
    EXPECT_DOUBLE_EQ(last, Date_FromSeconds(-1));
    EXPECT_EQ(Real("date_get_year", {last}), 1969);
    EXPECT_EQ(Real("date_get_second", {last}), 59);
    EXPECT_EQ(Real("date_get_hour", {Create(1969, 12, 31, 12, 0, 0)}), 12);
    // Before noon of 31 December 1969 UTC mode has no record either.
    EXPECT_EQ(Error("date_create_datetime", {1969, 12, 31, 11, 59, 59}), kDateConversionError);
    // The upper end is refused with the same text, although its wording speaks of early dates.
    EXPECT_EQ(Error("date_create_datetime", {3003, 1, 1, 0, 0, 0}), kDateConversionError);
    EXPECT_EQ(Real("date_get_year", {Date_FromSeconds(-43201)}), -1);
}

TEST_F(MiscBuiltinsTest, SpansAndComparisons) {
    // A year span is measured in units of 365.25 days and a month is a twelfth of that, so this
    // distance is exactly 1 year and 12 months. Spans are absolute, which is why the arguments can
    // be swapped, and they keep fractions: 3.5 days are 0.5 weeks.
    const double a = Create(2000, 1, 1), b = a + 365.25;
    EXPECT_DOUBLE_EQ(Real("date_month_span", {a, b}), 12);
    EXPECT_DOUBLE_EQ(Real("date_year_span", {b, a}), 1);
    EXPECT_EQ(Real("date_day_span", {a, b}), Real("date_day_span", {b, a}));
    EXPECT_DOUBLE_EQ(Real("date_week_span", {0, 3.5}), 0.5);
    EXPECT_DOUBLE_EQ(Real("date_hour_span", {1, 1.5}), 12);
    EXPECT_DOUBLE_EQ(Real("date_minute_span", {1, 1.5}), 720);
    EXPECT_DOUBLE_EQ(Real("date_second_span", {1, 1.5}), 43200);
    struct Case {
        const char* name;
        double a, b, expected;
    };
    // Date comparison looks at the whole days: 10.9 and 10.1 are equal, 11.1 is later than 10.9.
    // Time comparison looks at the fraction: 10.25 is before 3.5 because 0.25 is less than 0.5. A
    // NaN date gives -1, as an earlier date would.
    const Case cases[] = {
        {"date_compare_date", 10.9, 10.1, 0},  {"date_compare_date", 11.1, 10.9, 1},
        {"date_compare_time", 10.25, 3.5, -1}, {"date_compare_time", -1.25, 2.0, -1},
        {"date_compare_datetime", 2, 2, 0},    {"date_compare_datetime", 3, 2, 1},
        {"date_compare_datetime", NAN, 2, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.name, {c.a, c.b}), c.expected) << c.name << " " << c.a;
    // The split cuts towards zero and does not round down: -1.25 becomes day -1 and time -0.25,
    // which add up to the original again.
    EXPECT_EQ(Real("date_date_of", {-1.25}), -1);
    EXPECT_DOUBLE_EQ(Real("date_time_of", {-1.25}), -0.25);
}

TEST_F(MiscBuiltinsTest, StringsUseTheLocaleAndSayWhenThereIsNoRecord) {
    const double d = Create(2000, 1, 2, 3, 4, 5);
    EXPECT_EQ(Text("date_datetime_string", d), "Sun Jan  2 03:04:05 2000");
    EXPECT_EQ(Text("date_date_string", d), "01/02/00");
    EXPECT_EQ(Text("date_time_string", d), "03:04:05");
    // Day 1000 lies far below 25569, where 1970 begins, so there is no calendar record to format.
    // The builtin answers with a text and not an error.
    EXPECT_EQ(Text("date_time_string", 1000), "invalid time");
}

TEST_F(MiscBuiltinsTest, TimezoneModeAndToday) {
    EXPECT_EQ(Real("date_get_timezone", {}), 1);
    // 0 selects local time, and a non-zero value such as 7 selects UTC. The flag is read directly
    // as well, because it holds the opposite sense of the number the script sees.
    EXPECT_EQ(Real("date_set_timezone", {0}), 0);
    EXPECT_EQ(Real("date_get_timezone", {}), 0);
    EXPECT_TRUE(g_DateLocalTime);
    Real("date_set_timezone", {7});
    EXPECT_FALSE(g_DateLocalTime);
    const double now = Real("date_current_datetime", {});
    // The current moment moved back by one whole day keeps its time of day but must fall on
    // yesterday's date.
    EXPECT_EQ(Real("date_is_today", {now}), 1);
    EXPECT_EQ(Real("date_is_today", {now - 1}), 0);
    // The clock is read here and again inside Date_Now, so just the year and the day of the year
    // are compared. Seconds could differ between the two readings.
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    const std::tm* record = Date_Now();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tm_year, utc.tm_year);
    EXPECT_EQ(record->tm_yday, utc.tm_yday);
}

TEST_F(MiscBuiltinsTest, LocalModeKeepsDaysWholeAcrossDaylightSaving) {
    UseZone(kCentralEurope);
    g_DateLocalTime = true;
    // The clocks go forward in the night to 28 March 2021.
    const double before = Create(2021, 3, 27, 12, 0, 0);
    // Noon in winter time is 11:00 UTC, and 1616842800 is that second on 27 March 2021.
    EXPECT_DOUBLE_EQ(before, Date_FromSeconds(1616842800));
    // A day is added as 86400 seconds, not as a calendar step. The night between has 23 hours, so
    // noon plus one day reads as 13 on the local clock.
    const double after = Real("date_inc_day", {before, 1});
    EXPECT_EQ(Date_ToSeconds(after) - Date_ToSeconds(before), 86400);
    EXPECT_EQ(Real("date_get_hour", {after}), 13);
    EXPECT_EQ(Real("date_get_hour", {before}), 12);
}

TEST_F(MiscBuiltinsTest, LocalModeHasNoRecordBefore1970) {
    UseZone(kCentralEurope);
    g_DateLocalTime = true;
    const double early = 25000;  // 1968
    struct Case {
        const char* name;
        double expected;
    };
    // Without a record the getters fall back to fixed answers: -1 for year and weekday, 0 for the
    // day and second of the year and the days in the month, and 365 days for a year that is not a
    // leap year. Callers get no error text in these cases.
    const Case cases[] = {
        {"date_get_year", -1},         {"date_get_weekday", -1}, {"date_get_day_of_year", 0},
        {"date_get_second_of_year", 0}, {"date_days_in_month", 0}, {"date_days_in_year", 365},
        {"date_leap_year", 0},          {"date_is_today", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.name, {early}), c.expected) << c.name;
    EXPECT_EQ(Text("date_datetime_string", early), "invalid time");
    EXPECT_EQ(Text("date_date_string", early), "invalid time");
    // 23:59:59 on 31 December 1969 in central Europe is still 1969 in UTC.
    EXPECT_EQ(Error("date_create_datetime", {1969, 12, 31, 23, 59, 59}), kDateConversionError);
    // One o'clock here is midnight UTC, second 0, the first moment local mode accepts in this
    // zone.
    EXPECT_EQ(Real("date_get_year", {Create(1970, 1, 1, 1, 0, 0)}), 1970);
}

TEST_F(MiscBuiltinsTest, CollectorSettings) {
    Real("gc_enable", {0});
    EXPECT_EQ(Real("gc_is_enabled", {}), 0);
    // The collector is switched off at this point, and an explicit request is still recorded. The
    // call sets the flag that the test reads.
    Real("gc_collect", {});
    EXPECT_TRUE(g_GC.collectRequested);
    Real("gc_enable", {1});
    EXPECT_EQ(Real("gc_is_enabled", {}), 1);

    // A negative budget is stored as 0. The getter returns a 64-bit integer, so the tests check
    // the kind and read v64 and not the real member.
    Real("gc_target_frame_time", {-5});
    BuiltinOutcome budget = CallBuiltin("gc_get_target_frame_time", {});
    EXPECT_EQ(RValue_Kind(&budget.result), uint32_t(VALUE_INT64));
    EXPECT_EQ(budget.result.v64, 0);
    Real("gc_target_frame_time", {250});
    budget = CallBuiltin("gc_get_target_frame_time", {});
    EXPECT_EQ(budget.result.v64, 250);
}

TEST_F(MiscBuiltinsTest, GameSpeed) {
    EXPECT_EQ(Error("game_set_speed", {-1, 0}), "game_set_speed() - game time can't run backwards");
    // Unit 0 is frames per second and unit 1 is microseconds per frame: 60 frames are 1000000 / 60
    // microseconds, and 20000 microseconds are 50 frames.
    Real("game_set_speed", {60, 0});
    EXPECT_EQ(Real("game_get_speed", {0}), 60);
    EXPECT_DOUBLE_EQ(Real("game_get_speed", {1}), 1000000.0 / 60.0);
    // The refusal is repeated after a valid speed has been set, to show that a rejected value
    // leaves the 60 in place.
    EXPECT_EQ(Error("game_set_speed", {-1, 0}), "game_set_speed() - game time can't run backwards");
    EXPECT_EQ(Real("game_get_speed", {0}), 60);
    // Unit 2 is not known to the builtin. The call passes without an error and the speed stays at
    // 60.
    Real("game_set_speed", {30, 2});
    EXPECT_EQ(Real("game_get_speed", {0}), 60);
    Real("game_set_speed", {20000, 1});
    EXPECT_DOUBLE_EQ(Real("game_get_speed", {0}), 50);
    // A frame length of 0 stores a rate of 0 without dividing by it, and reading it back in either
    // unit gives 0 and not infinity.
    Real("game_set_speed", {0, 1});
    EXPECT_EQ(FrameTimer_GetRate(), 0);
    EXPECT_EQ(Real("game_get_speed", {0}), 0);
    EXPECT_EQ(Real("game_get_speed", {1}), 0);
}

}  // namespace

namespace {

class MiscStructsTest : public ProgramTest {
protected:
    // The global object must be in place before the variable_global_ builtins run, since their
    // names are looked up in it. The base fixture comes first, and the format flag is set before
    // registration so that gc_get_stats is in the table.
    void SetUp() override {
        ProgramTest::SetUp();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        g_GameHeader.newerFormat = true;
        Builtins_RegisterMisc();
    }
    // The collector's global pointer is cleared before the base fixture takes the program down, so
    // it does not go on pointing at this test's object.
    void TearDown() override {
        g_GameHeader.newerFormat = false;
        GCSetGlobalObject(nullptr);
        ProgramTest::TearDown();
    }
    // Looks a member up the way the runtime stores it: name to variable id, id to cell, cell to
    // value. A name without an id, a struct without a property map and a missing member all come
    // back as null. The pointer refers into the struct, so it must not be used after the struct's
    // value is freed.
    static const RValue* Member(const RValue& s, const char* name) {
        const int32_t id = VariableIdOf(name);
        RValue** cell = id >= 0 && s.pObj->m_propertyMap ? s.pObj->m_propertyMap->FindValue(id) : nullptr;
        return cell ? *cell : nullptr;
    }
    KQObjectBase* m_global = nullptr;
};

TEST_F(MiscStructsTest, CollectorStatisticsNameEveryMember) {
    BuiltinOutcome stats = CallBuiltin("gc_get_stats", {});
    ASSERT_EQ(RValue_Kind(&stats.result), uint32_t(VALUE_OBJECT));
    const char* names[] = {"objects_touched", "objects_collected", "traversal_time", "collection_time",
                           "gc_frame", "generation_collected", "num_generations", "num_objects_in_generation"};
    for (const char* name : names) EXPECT_NE(Member(stats.result, name), nullptr) << name;
    // The names above must exist and the count must be 8, which together rule out an extra member.
    EXPECT_EQ(stats.result.pObj->m_propertyMap->Count(), 8u);
    const RValue* generations = Member(stats.result, "num_generations");
    ASSERT_NE(generations, nullptr);
    EXPECT_EQ(generations->val, 5);
    const RValue* counts = Member(stats.result, "num_objects_in_generation");
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(RValue_Kind(counts), uint32_t(VALUE_ARRAY));
    // The array has one entry per generation, so its length has to agree with num_generations
    // above.
    EXPECT_EQ(counts->pRefArray->m_length, 5);
    RValue_Free(&stats.result);
}


TEST_F(MiscStructsTest, StructMembersByName) {
    RValue st = Value(VALUE_UNDEFINED);
    InitStructValue(&st);
    auto Struct = [&] { return st; };
    // Undefined is mapped to -1000, a number that no member in this test holds, so one column of
    // expected values covers both cases.
    auto Num = [](const BuiltinOutcome& o) { return RValue_Kind(&o.result) == VALUE_UNDEFINED ? -1000.0 : RValueToReal(&o.result); };
    RValue undefinedValue = Value(VALUE_UNDEFINED);
    CallBuiltin("variable_struct_set", {Struct(), ArgText("n"), ArgReal(2)});
    struct Step {
        const char* name;
        std::vector<RValue> args;
        double expected;  // -1000: undefined
    };
    // The steps run in order and build on one another. variable_struct_set_post returns the value
    // before the write (2) and variable_struct_set_pre the one after it (7). A member holding
    // undefined still exists and is counted until it is removed, and removing a missing name
    // leaves the count at 1. Instance -5 stands for the global object, while 99999 names no
    // instance and gives a count of -1.
    const std::vector<Step> steps = {
        {"variable_struct_get", {Struct(), ArgText("n")}, 2},
        {"variable_struct_set_post", {Struct(), ArgText("n"), ArgReal(5)}, 2},
        {"variable_struct_get", {Struct(), ArgText("n")}, 5},
        {"variable_struct_set_pre", {Struct(), ArgText("n"), ArgReal(7)}, 7},
        {"variable_instance_get", {Struct(), ArgText("n")}, 7},
        {"variable_struct_get", {Struct(), ArgText("never")}, -1000},
        {"variable_struct_exists", {Struct(), ArgText("never")}, 0},
        {"variable_struct_names_count", {Struct()}, 1},
        {"variable_struct_set", {Struct(), ArgText("u"), undefinedValue}, -1000},
        {"variable_struct_exists", {Struct(), ArgText("u")}, 1},
        {"variable_instance_exists", {Struct(), ArgText("u")}, 1},
        {"variable_struct_names_count", {Struct()}, 2},
        {"variable_struct_remove", {Struct(), ArgText("u")}, -1000},
        {"variable_struct_exists", {Struct(), ArgText("u")}, 0},
        {"variable_struct_names_count", {Struct()}, 1},
        {"variable_struct_remove", {Struct(), ArgText("missing")}, -1000},
        {"variable_struct_names_count", {Struct()}, 1},
        {"variable_struct_get", {Struct(), ArgText("n")}, 7},
        {"variable_global_set", {ArgText("g1"), ArgReal(4)}, -1000},
        {"variable_global_get", {ArgText("g1")}, 4},
        {"variable_global_exists", {ArgText("g1")}, 1},
        {"variable_global_exists", {ArgText("nothing_here")}, 0},
        {"variable_global_get", {ArgText("nothing_here")}, -1000},
        {"variable_instance_get", {ArgReal(-5), ArgText("g1")}, 4},
        {"variable_instance_names_count", {ArgReal(99999)}, -1},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        BuiltinOutcome o = CallBuiltin(steps[i].name, steps[i].args);
        EXPECT_EQ(o.error, "") << i;
        EXPECT_EQ(Num(o), steps[i].expected) << i << " " << steps[i].name;
        RValue_Free(&o.result);
    }
    BuiltinOutcome names = CallBuiltin("variable_struct_get_names", {Struct()});
    ASSERT_EQ(RValue_Kind(&names.result), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(names.result.pRefArray->m_length, 1);
    EXPECT_STREQ(names.result.pRefArray->m_items[0].pRefString->Text(), "n");
    RValue_Free(&names.result);
    // The same name records asked again and again (a walk over the names), and a record of a name
    // no struct had when first asked, then given to one.
    RValue late = ArgText("late_member");
    // Strings that are used again need a reference for each call. The struct value, by contrast,
    // is passed repeatedly without one.
    auto Ref = [](RValue v) {  // (the call releases its arguments)
        RValue_TakeReference(v.kind, v.ptr);
        return v;
    };
    const RefString* listedBefore = nullptr;
    // Rounds 0 and 1 see the struct with one member. The second name is added at the end of round
    // 1, so round 2 lists two names and the sum grows from 7 to 7 + 3 = 10. A lookup that had
    // found the name missing must not hide the member once it exists.
    for (int round = 0; round < 3; ++round) {
        BuiltinOutcome listed = CallBuiltin("variable_struct_get_names", {Struct()});
        ASSERT_EQ(listed.result.pRefArray->m_length, round == 2 ? 2 : 1);
        // One record per name, whichever list hands it out.
        if (listedBefore && round < 2) {
            EXPECT_EQ(listed.result.pRefArray->m_items[0].pRefString, listedBefore);
        }
        // Kept for comparing addresses. The list is freed below, so the pointer must not be read
        // through in the next round.
        listedBefore = listed.result.pRefArray->m_items[0].pRefString;
        double sum = 0;
        for (int32_t i = 0; i < listed.result.pRefArray->m_length; ++i) {
            BuiltinOutcome got = CallBuiltin("variable_struct_get", {Struct(), Ref(listed.result.pRefArray->m_items[i])});
            sum += Num(got);
            RValue_Free(&got.result);
        }
        EXPECT_EQ(sum, round == 2 ? 10 : 7) << round;
        RValue_Free(&listed.result);
        BuiltinOutcome missing = CallBuiltin("variable_struct_get", {Struct(), Ref(late)});
        EXPECT_EQ(Num(missing), round == 2 ? 3 : -1000) << round;
        RValue_Free(&missing.result);
        if (round == 1) CallBuiltin("variable_struct_set", {Struct(), Ref(late), ArgReal(3)});
    }
    RValue_Free(&late);
    RValue empty = Value(VALUE_UNDEFINED);
    InitStructValue(&empty);
    // A struct without members gives an empty array, not undefined, so callers can loop over the
    // result without a check.
    names = CallBuiltin("variable_struct_get_names", {empty});
    EXPECT_EQ(names.result.pRefArray->m_length, 0);
    RValue_Free(&names.result);
}


// Names built at run time: a new record for every call, the same texts again and again, over
// structs of other layouts and after a member went.
TEST_F(MiscStructsTest, NamesBuiltAtRunTimeFindTheirMembers) {
    RValue a = Value(VALUE_UNDEFINED), b = Value(VALUE_UNDEFINED);
    InitStructValue(&a);
    InitStructValue(&b);
    // Makes a fresh string record on each call, so a lookup has to match by text and cannot rely
    // on having met the same record before. The builtin that receives it releases it.
    auto Name = [](const std::string& base, int i) { return ArgText((base + std::to_string(i)).c_str()); };
    auto Get = [&](const RValue& s, const std::string& base, int i) {
        BuiltinOutcome o = CallBuiltin("variable_struct_get", {s, Name(base, i)});
        const double v = RValue_Kind(&o.result) == VALUE_UNDEFINED ? -1000.0 : RValueToReal(&o.result);
        RValue_Free(&o.result);
        return v;
    };
    auto Set = [&](const RValue& s, const std::string& base, int i, double v) {
        CallBuiltin("variable_struct_set", {s, Name(base, i), ArgReal(v)});
    };
    // Three hundred members in one struct and five in the other, added from 9 down to 5. The same
    // text then belongs to different places in the two structs.
    for (int i = 0; i < 300; ++i) Set(a, "item", i, i);
    for (int i = 9; i >= 5; --i) Set(b, "item", i, 10 * i);  // another order, another layout
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i) {
            // The two structs are asked for the same name in turn, so a position found in one must
            // not be reused for the other. item5 to item9 give ten times their number in the
            // second struct, and other names give undefined there. The second round repeats this
            // once the names are known.
            ASSERT_EQ(Get(a, "item", i), i) << round << " " << i;
            ASSERT_EQ(Get(b, "item", i), i >= 5 && i <= 9 ? 10 * i : -1000) << round << " " << i;
        }
    // One built record met again (built once, then stored by, read and tested): each call finds
    // the member; the record stays the caller's to release.
    RValue built = Name("item", 12);
    // Takes a reference for the call to release, so the three calls per round can share one
    // record.
    const auto Again = [&] {
        RefString_AddRef(built.pRefString);
        return built;
    };
    for (int k = 0; k < 3; ++k) {
        CallBuiltin("variable_struct_set", {a, Again(), ArgReal(100 + k)});
        BuiltinOutcome read = CallBuiltin("variable_struct_get", {a, Again()});
        EXPECT_EQ(RValueToReal(&read.result), 100 + k);
        BuiltinOutcome found = CallBuiltin("variable_struct_exists", {a, Again()});
        EXPECT_EQ(RValueToReal(&found.result), 1);
    }
    // The test's own reference must have survived nine calls. The bound is 1 and not an exact
    // count, because the runtime may hold further references to the record.
    EXPECT_GE(built.pRefString->m_refCount.load(), 1);
    RValue_Free(&built);
    // The last of the three writes, 100 + 2, is found through a newly built name too, so both
    // kinds of record lead to the same member.
    EXPECT_EQ(Get(a, "item", 12), 102);
    EXPECT_EQ(Get(a, "item", 3000), -1000);  // a text that only starts like a member's
    EXPECT_EQ(Get(a, "ite", 0), -1000);
    // Removing the member from one struct must leave the other's value of 70 alone. Storing the
    // name again later has to bring it back without disturbing its neighbour item8.
    CallBuiltin("variable_struct_remove", {a, Name("item", 7)});
    EXPECT_EQ(Get(a, "item", 7), -1000);
    EXPECT_EQ(Get(b, "item", 7), 70);
    BuiltinOutcome exists = CallBuiltin("variable_struct_exists", {a, Name("item", 7)});
    EXPECT_EQ(RValueToReal(&exists.result), 0);
    Set(a, "item", 7, 77);
    EXPECT_EQ(Get(a, "item", 7), 77);
    EXPECT_EQ(Get(a, "item", 8), 8);
}

// A method of a struct calls with the struct as self: it has no alarms and no events.
TEST_F(MiscStructsTest, AStructSelfHasNoAlarmsAndRunsNoEvents) {
    RValue st = Value(VALUE_UNDEFINED);
    InitStructValue(&st);
    // Builtins receive self as an instance pointer even when it is a plain struct. The handlers
    // must find out what the object is before they touch instance fields.
    CInstance* structSelf = reinterpret_cast<CInstance*>(st.pObj);
    // CallBuiltin has no parameter for self, so the handler is looked up in the table by name and
    // called directly. Nothing here releases the arguments, which is fine for the reals used below
    // but would leak a string.
    auto CallWithSelf = [&](const char* name, std::vector<RValue> args) {
        BuiltinHandler handler = nullptr;
        for (int32_t id = 0; id < BuiltinFunctionCount() && !handler; ++id) {
            if (std::string(BuiltinFunctionName(id)) != name) continue;
            BuiltinFunctionRecord* record = nullptr;
            int32_t count = 0;
            GetBuiltinRecord(id, &record, &handler, &count);
        }
        RValue result = Value(VALUE_UNDEFINED);
        handler(result, structSelf, structSelf, int(args.size()), args.data());
        return result;
    };
    // Setting an alarm on a struct has no effect, so reading it back gives -1 and not the 5 just
    // passed.
    CallWithSelf("alarm_set", {ArgReal(0), ArgReal(5)});
    EXPECT_EQ(CallWithSelf("alarm_get", {ArgReal(0)}).val, -1);
    // One argument list serves the four events, whatever count they are registered with. The
    // handlers have to turn away before running anything, leaving the result undefined.
    for (const char* name : {"event_user", "event_perform", "event_perform_object", "event_inherited"}) {
        const RValue r = CallWithSelf(name, {ArgReal(0), ArgReal(7), ArgReal(10)});
        EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED)) << name;
    }
    EXPECT_EQ(CallBuiltin("alarm_get", {ArgReal(0)}).Real(), -1);
}

}  // namespace

namespace {

// debug_event: the commands by the start of the text, the struct it answers, and the text handed
// to the debugger as data in a debug build of a newer-format game.
TEST_F(MiscStructsTest, DebugEventActsOnTheFirstCommandItsTextStartsWith) {
    // The commands act on settings shared by the whole process, so the current values are noted
    // here and written back at the end.
    const bool multithreaded = g_GC.multithreadRelease;
    const bool trace = VMTraceInstructions;
    const bool badRefs = BadReferencesIgnored;
    const bool toStderr = Console_Settings().outputDebugString;
    struct Case {
        const char* text;
        bool (*holds)();
    };
    // The rows come in pairs that switch a setting one way and then the other, so each second row
    // has a visible change to undo. "MultithreadGCOffline" carries extra letters and still
    // switches the setting off, because the match covers the start of the text.
    const Case cases[] = {
        {"MultithreadGCOffline", [] { return !g_GC.multithreadRelease; }},
        {"MultithreadGCOn", [] { return g_GC.multithreadRelease; }},
        {"VMTraceOnce", [] { return VMTraceInstructions; }},
        {"VMTraceOff", [] { return !VMTraceInstructions; }},
        {"VMBadRefsIgnore", [] { return BadReferencesIgnored; }},
        {"VMBadRefsCrash", [] { return !BadReferencesIgnored; }},
        {"OutputDebugOn", [] { return Console_Settings().outputDebugString; }},
        {"OutputDebugOff", [] { return !Console_Settings().outputDebugString; }},
    };
    // Messages left by earlier calls are taken out first, since the number found below must be the
    // eight rows plus the unknown text.
    Debug_TakeMessages();
    g_GameHeader.debugDisabled = 0;
    for (const Case& c : cases) {
        BuiltinOutcome out = CallBuiltin("debug_event", {ArgText(c.text)});
        ASSERT_EQ(RValue_Kind(&out.result), uint32_t(VALUE_OBJECT)) << c.text;
        EXPECT_TRUE(c.holds()) << c.text;
        RValue_Free(&out.result);
    }
    // An unknown text: an empty struct; every text reaches the debugger unchanged.
    BuiltinOutcome unknown = CallBuiltin("debug_event", {ArgText("100%s")});
    ASSERT_EQ(RValue_Kind(&unknown.result), uint32_t(VALUE_OBJECT));
    EXPECT_TRUE(!unknown.result.pObj->m_propertyMap || unknown.result.pObj->m_propertyMap->Count() == 0);
    RValue_Free(&unknown.result);
    const std::vector<DebugMessage> messages = Debug_TakeMessages();
    ASSERT_EQ(messages.size(), std::size(cases) + 1);
    EXPECT_EQ(messages.back().kind, 1);
    // The percent sign and the letter after it arrive as they were sent, so the text has not been
    // used as a format string on the way.
    EXPECT_EQ(messages.back().text, "100%s");
    // Not a debug build: nothing is handed on.
    g_GameHeader.debugDisabled = 1;
    BuiltinOutcome quiet = CallBuiltin("debug_event", {ArgText("VMTraceOff")});
    RValue_Free(&quiet.result);
    // Taking the messages emptied the queue above, so a count of zero means the last call added
    // nothing.
    EXPECT_EQ(Debug_MessageCount(), 0u);
    g_GC.multithreadRelease = multithreaded;
    VMTraceInstructions = trace;
    BadReferencesIgnored = badRefs;
    Console_Settings().outputDebugString = toStderr;
}

TEST_F(MiscStructsTest, DebugEventDumpsMemoryAndCountsResources) {
    // Capturing starts before the first command, because the reports go to the standard output
    // while the calls run.
    StdCapture out;
    BuiltinOutcome dump = CallBuiltin("debug_event", {ArgText("DumpMemoryNow")});
    const RValue* total = Member(dump.result, "totalUsed");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(RValue_Kind(total), uint32_t(VALUE_INT64));
    EXPECT_GT(total->v64, 0);
    char line[96];
    // The printed line is built from the number in the returned struct, which ties the report and
    // the result together. The amount appears in decimal and as hex padded to eight digits.
    std::snprintf(line, sizeof line, "Total memory used = %lld(0x%08llx) bytes\n", (long long)total->v64,
                  (unsigned long long)total->v64);
    RValue_Free(&dump.result);
    // No room is current: the report has no "Instances" line.
    BuiltinOutcome counts = CallBuiltin("debug_event", {ArgText("ResourceCounts")});
    const std::string text = out.Stop();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    const char* lines[] = {"Resource Counts\n", "DS Lists: ", "DS Maps: ", "DS Queues: ", "DS Grids: ",
                           "DS Priority: ", "DS Stacks: ", "MP Grids: ", "Sprites: ", "Surfaces: ", "Paths: ",
                           "Buffers: ", "Fonts: ", "Rooms: ", "Timelines: ", "Audio Emitters: ",
                           "Particle Systems: ", "Particle Types: ", "Particle Emitters: "};
    // The search for a heading starts where the one before it was found, so the headings must be
    // present in this order and not merely somewhere in the text.
    size_t at = 0;
    for (const char* expected : lines) {
        at = text.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected;
    }
    EXPECT_EQ(text.find("Instances"), std::string::npos);
    const char* members[] = {"listCount",     "listMaxIndex",     "mapCount",      "mapMaxIndex",
                             "queueCount",    "queueMaxIndex",    "gridCount",     "gridMaxIndex",
                             "priorityCount", "priorityMaxIndex", "stackCount",    "stackMaxIndex",
                             "mpGridCount",   "mpGridMaxIndex",   "bufferCount",   "bufferMaxIndex"};
    // With the names present and a count of 16, nothing beyond these eight pairs can be in the
    // struct.
    for (const char* name : members) EXPECT_NE(Member(counts.result, name), nullptr) << name;
    EXPECT_EQ(counts.result.pObj->m_propertyMap->Count(), 16u);
    RValue_Free(&counts.result);
}

TEST_F(MiscStructsTest, ShowDebugOverlaySwitchesTheBarsFlag) {
    // The audio bit is set beforehand to show that switching the overlay on and off touches the
    // bars bit alone.
    g_DebugOverlayFlags = kDebugOverlayAudio;
    CallBuiltin("show_debug_overlay", {ArgReal(1)});
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayAudio | kDebugOverlayBars);
    CallBuiltin("show_debug_overlay", {ArgReal(0)});
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayAudio);
    g_DebugOverlayFlags = 0;
}

}  // namespace
