// The Number constructor and prototype, the Math object and the Date constructor and prototype of
// the JavaScript-style runtime, with the day and time arithmetic of its Date (milliseconds since
// 1970-01-01T00:00:00 UTC; no local time: every component form is UTC). Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"

// ---- helpers of the three ----
// The double of a number, int32, int64 or bool value; false for any other kind.
bool JS_NumberOfValue(const RValue* v, double* out);
// A value through JS_ToNumber as a double (NaN when the conversion leaves no number); returns
// the conversion's status.
int JS_ArgToNumber(const RValue* arg, double* out);
// The object's own "[[PrimitiveValue]]" cell, or null.
RValue* JS_PrimitiveValueCell(KQObjectBase* obj);
// A new plain object of the class with the prototype, stored in out.
KQObjectBase* JS_NewWrapperObject(RValue* out, KQObjectBase* prototype, const char* className);

// ---- Number ----
void JS_InitNumber();
void JS_Number_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_Construct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_Number_ValueOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_ToLocaleString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_ToFixed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_ToExponential(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_ToPrecision(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The text of a finite value in a radix of 2 to 36 (lower-case digits). A fraction that has no
// end in that radix stops after kJSRadixFractionDigits digits.
inline constexpr int kJSRadixFractionDigits = 1100;
void JS_NumberToRadixText(double value, int radix, char out[1280]);

// ---- Math ----
void JS_InitMath();

// ---- Date ----
void JS_InitDate();
void JS_Date_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_Construct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_Date_Now(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_UTC(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_Parse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_ToISOString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The arithmetic (NaN in, NaN out; NaN is the runtime's canonical NaN).
double JS_MakeTime(double hours, double minutes, double seconds, double ms);
double JS_MakeDay(double year, double month, double date);
double JS_MakeDate(double day, double time);
double JS_TimeClip(double t);
double JS_DayFromYear(double year);
double JS_TimeFromYear(double year);
// The largest whole year whose first instant is at most t (t finite).
double JS_YearFromTime(double t);
int JS_InLeapYear(double t);
double JS_DayWithinYear(double t);
// 0 to 11 (-1 only for a day that lies past the year's end).
int JS_MonthFromTime(double t);
double JS_DateFromTime(double t);
// The time value that Date.parse gives for a text.
double JS_ParseDateText(const char* text);
// The ISO text of a time value; false (nothing written) when it has none: NaN, an infinity, or a
// year beyond the 32-bit range.
bool JS_ISOText(double t, char out[1024]);
