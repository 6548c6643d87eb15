// The builtins of the classic game state (score, lives, health, their display switches and
// captions), the event being run, the last runtime error, the clock, the date and the data maps
// of asynchronous and sequence events, the relative flag of object events and the debug switch.
// State lives with the game (the run globals, the event dispatch, the clock) and is read there
// directly; the date is read afresh on every access. A caption or error_last
// assigned a non-string keeps that value's text, and one never assigned reads "".
#include <ctime>

#include "builtins/Builtins.h"
#include "builtins/Function_Misc.h"
#include "debug/Debug.h"
#include "ds/DS_Locked.h"
#include "game/FrameStep.h"
#include "game/Run_Main.h"
#include "game/RunState.h"
#include "game/VariableHosts.h"
#include "platform/Timing.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_Accessors.h"
#include "world/Event_Dispatch.h"
#include "world/GameHeader.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;

// The accessors in this file leave their first two parameters unnamed: the state belongs to the
// game, so it makes no difference which instance asks.
bool GetScore(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_RunGlobals.score));
    return true;
}
bool SetScore(CInstance*, int32_t, const RValue* value) {
    // The score is held as a whole number, so the script's real goes through SetterRound first;
    // health below is kept as a real instead.
    g_RunGlobals.score = SetterRound(RValueToReal(value));
    return true;
}
bool GetLives(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_RunGlobals.lives));
    return true;
}
bool SetLives(CInstance*, int32_t, const RValue* value) {
    const int32_t now = SetterRound(RValueToReal(value));
    // The old count must be read before the store, since the event depends on the crossing and not
    // on the new value alone.
    const int32_t old = g_RunGlobals.lives;
    g_RunGlobals.lives = now;
    // Fires on the way from above 0 to below 1: 1 to 0 and 3 to -2 do, 0 to -1 does not. The new
    // count is already stored, so event code reads it, and setting lives again there starts from a
    // count below 1 and cannot fire the event a second time by itself.
    if (old > 0 && now < 1) PerformEventAll(kEventOther, kOtherNoMoreLives);
    return true;
}
bool GetHealth(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, g_RunGlobals.health);
    return true;
}
bool SetHealth(CInstance*, int32_t, const RValue* value) {
    const double now = RValueToReal(value);
    const double old = g_RunGlobals.health;
    g_RunGlobals.health = now;
    // The same crossing rule on reals: 10 to 0.5 is still alive, 0.5 to 0 fires, and 0 to -5 does
    // not fire again.
    if (old > 0.0 && now <= 0.0) PerformEventAll(kEventOther, kOtherNoMoreHealth);
    return true;
}

// Display switches: 0 or 1 stored.
template <uint8_t RunGlobals::*Field>
bool GetSwitch(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, g_RunGlobals.*Field ? 1.0 : 0.0);
    return true;
}
// The member pointer is a template argument, so each switch gets its own accessor pair with the
// plain signature the table needs.
template <uint8_t RunGlobals::*Field>
bool SetSwitch(CInstance*, int32_t, const RValue* value) {
    g_RunGlobals.*Field = SetterFlag(RValueToReal(value)) ? 1 : 0;
    // Marks that a script has assigned show_score, whether to true or false. The other two
    // switches leave no such mark.
    if (Field == &RunGlobals::showScore) g_ShowScoreSetByScript = 1;
    return true;
}

// ---- texts kept as shared strings ----

void ReadStoredText(RValue* result, const RefString* text) {
    // Covers both a slot never assigned and a string object without text; either reads as ""
    // instead of passing a null pointer on.
    RValue_SetString(result, text && text->Text() ? text->Text() : "");
}

// A string is kept by reference; any other value is kept as its text.
void StoreText(RefString** slot, const RValue* value) {
    RefString* fresh;
    // A value of string kind but with a null pointer takes the other branch and is converted like
    // a number, so AddRef never gets null.
    if (RValue_Kind(value) == VALUE_STRING && value->pRefString) {
        fresh = value->pRefString;
        // The slot needs a reference of its own, because the script's value may drop its own
        // later.
        RefString_AddRef(fresh);
    } else {
        ValueText text;
        ValueToString(text, value);
        fresh = RefString_Create(text.CStr());
    }
    RefString* old = *slot;
    *slot = fresh;
    // Released last. When a caption is assigned to itself, old and fresh are the same string, and
    // releasing before AddRef could free it while still in use.
    if (old) RefString_Release(old);
}

template <RefString* RunGlobals::*Field>
bool GetCaption(CInstance*, int32_t, RValue* result) {
    ReadStoredText(result, g_RunGlobals.*Field);
    return true;
}
template <RefString* RunGlobals::*Field>
bool SetCaption(CInstance*, int32_t, const RValue* value) {
    // The address of the slot is passed because StoreText replaces the pointer itself as well as
    // counting references.
    StoreText(&(g_RunGlobals.*Field), value);
    return true;
}

bool GetErrorOccurred(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, ErrorOccurredFlag ? 1.0 : 0.0);
    return true;
}
bool SetErrorOccurred(CInstance*, int32_t, const RValue* value) {
    // Values from 0.5 up set the flag: 1 and 0.5 do, while 0.49, negative numbers and NaN clear
    // it.
    ErrorOccurredFlag = RValueToReal(value) >= 0.5;
    return true;
}
bool GetErrorLast(CInstance*, int32_t, RValue* result) {
    ReadStoredText(result, ErrorLastString);
    return true;
}
bool SetErrorLast(CInstance*, int32_t, const RValue* value) {
    // Uses the same slot rules as the captions, so a number assigned here reads back as text.
    StoreText(&ErrorLastString, value);
    return true;
}

// ---- clock and date ----

bool GetFps(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_Pacing.fps));
    return true;
}
bool GetFpsReal(CInstance*, int32_t, RValue* result) {
    // The detour through float cuts the value to about seven significant digits before it becomes
    // a real again.
    RValue_SetReal(result, double(float(DebugOverlay_FpsReal())));
    return true;
}
bool GetCurrentTime(CInstance*, int32_t, RValue* result) {
    // Microseconds become milliseconds: 5,000,000 reads as 5000.
    RValue_SetReal(result, double(TimeMicroseconds() / 1000));
    return true;
}

enum DatePart { DP_YEAR, DP_MONTH, DP_DAY, DP_WEEKDAY, DP_HOUR, DP_MINUTE, DP_SECOND };

// P is fixed at compile time, so each date builtin is a function of its own and the switch always
// takes the same case.
template <DatePart P>
bool GetDate(CInstance*, int32_t, RValue* result) {
    const std::tm* now = Date_Now();
    // A clock beyond the calendar's range has no fields.
    if (!now) {
        RValue_SetReal(result, -1.0);
        return true;
    }
    const std::tm& parts = *now;
    int v = 0;
    switch (P) {
        // The C library counts years from 1900, so 125 reads as 2025. Months start at 0 there,
        // hence the 1 added below, while weekdays are passed on with Sunday as 0.
        case DP_YEAR: v = parts.tm_year + 1900; break;
        case DP_MONTH: v = parts.tm_mon + 1; break;
        case DP_DAY: v = parts.tm_mday; break;
        case DP_WEEKDAY: v = parts.tm_wday; break;
        case DP_HOUR: v = parts.tm_hour; break;
        case DP_MINUTE: v = parts.tm_min; break;
        // The C calendar allows 60 here for a leap second, so a reader should not assume 59 as the
        // top.
        case DP_SECOND: v = parts.tm_sec; break;
    }
    RValue_SetReal(result, double(v));
    return true;
}

// ---- the current event ----

template <int Which>
bool GetEvent(CInstance*, int32_t, RValue* result) {
    int32_t value = 0;
    switch (Which) {
        case 0: value = Event_CurrentType(); break;
        case 1: value = Event_CurrentSubtype(); break;
        case 2: value = Event_CurrentObject(); break;
        // Which 3, used for event_action, lands here. Its number comes from the error site record,
        // while the other three ask the event dispatch.
        default: value = g_ErrorSite.actionCounter; break;
    }
    RValue_SetReal(result, double(value));
    return true;
}

bool GetAsyncLoad(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_AsyncLoad));
    return true;
}
bool GetEventData(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_EventData));
    return true;
}
bool GetIapData(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, -1.0);  // nothing sets it
    return true;
}
bool GetDeltaTime(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_DeltaTime));
    return true;
}

// ---- the relative flag and the debug switch ----

bool GetArgumentRelative(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, g_ArgumentRelative ? 1.0 : 0.0);
    return true;
}
bool GetDebugMode(CInstance*, int32_t, RValue* result) {
    // The header stores the opposite sense, so the answer is inverted: a debugDisabled of 0 reads
    // as 1.
    RValue_SetReal(result, g_GameHeader.debugDisabled ? 0.0 : 1.0);
    return true;
}

using GS = RunGlobals;

// Each row holds a name, a getter and a setter; nullptr stands where a variable has no setter.
// Order the functions as getter then setter: their value parameters differ in const, so a swapped
// pair does not compile.
const BuiltinAccessorRow kRows[] = {
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"show_score", GetSwitch<&GS::showScore>, SetSwitch<&GS::showScore>},
    {"show_lives", GetSwitch<&GS::showLives>, SetSwitch<&GS::showLives>},
    {"show_health", GetSwitch<&GS::showHealth>, SetSwitch<&GS::showHealth>},
    {"caption_score", GetCaption<&GS::captionScore>, SetCaption<&GS::captionScore>},
    {"caption_lives", GetCaption<&GS::captionLives>, SetCaption<&GS::captionLives>},
    {"caption_health", GetCaption<&GS::captionHealth>, SetCaption<&GS::captionHealth>},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetDate<DP_YEAR>, nullptr},
    {"current_month", GetDate<DP_MONTH>, nullptr},
    {"current_day", GetDate<DP_DAY>, nullptr},
    {"current_weekday", GetDate<DP_WEEKDAY>, nullptr},
    {"current_hour", GetDate<DP_HOUR>, nullptr},
    {"current_minute", GetDate<DP_MINUTE>, nullptr},
    {"current_second", GetDate<DP_SECOND>, nullptr},
    {"event_type", GetEvent<0>, nullptr},
    {"event_number", GetEvent<1>, nullptr},
    {"event_object", GetEvent<2>, nullptr},
    {"event_action", GetEvent<3>, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
    {"iap_data", GetIapData, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"argument_relative", GetArgumentRelative, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
};

}  // namespace

// The row count is worked out from the array at compile time, so adding a row needs no other
// change here. The table has static storage and outlives the call.
void Builtins_RegisterGameStateVariables() { Variables_RegisterFamily(kRows, sizeof(kRows) / sizeof(kRows[0])); }
