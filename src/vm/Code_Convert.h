// Value conversions shared by the machine and the builtins: the typed argument readers (each names
// the builtin, the 1-based argument, the kind found and the kind expected when it must refuse),
// the value converters with their own messages, the text form of values, the string parsers and
// the small value and string constructors. Messages go through RaiseRuntimeError, so they throw
// unless errors are suppressed; the value returned after a message is fixed per reader.
// The readers are the hottest functions of the program: a switch on the kind, no allocation
// except for the text of a non-string argument. Main thread only (process-wide scratch state).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/RValue.h"

// Name of the builtin being called, for the readers' messages. The call instruction points it at
// the builtin's record name around each call; "" outside builtins.
extern const char* CurrentBuiltinName;

// The runtime's number conversion (ECMAScript ToNumber) as the readers use it: writes a number
// (or an int64 with `wantInt64`) into out and returns the runtime's status (0 done, 1 failed,
// 2 exception pending). The script runtime's JS_ToNumber; replaceable (tests).
using ToNumberFn = int (*)(RValue* out, const RValue* in, bool wantInt64);
extern ToNumberFn g_pJSToNumber;
int VM_DefaultToNumber(RValue* out, const RValue* in, bool wantInt64);

// ---- argument readers (i is 0-based; messages show i + 1) ----
// The common kinds (a real for a number, a string with its text for a text) are read inline; the
// others go to the out-of-line readers of the same name with "Other" (which take every kind).
bool ArgAsBool(const RValue* args, int i);
double ArgAsRealOther(const RValue* args, int i);
float ArgAsFloat(const RValue* args, int i);
int32_t ArgAsInt32Other(const RValue* args, int i);
int64_t ArgAsInt64Other(const RValue* args, int i);
uint32_t ArgAsUInt32(const RValue* args, int i);
// Texts of non-strings live in the argument-string scratch until ResetStringScratch.
const char* ArgAsStringOther(const RValue* args, int i);
// Truncation with the processor's answer for NaN and out-of-range values (the minimum integer),
// so a conversion is never undefined behaviour.
inline int64_t TruncateToInt64(double d) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvttsd_si64(_mm_set_sd(d));  // INT64_MIN for NaN and out of range, as below
#else
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(d);
#endif
}
inline double ArgAsReal(const RValue* args, int i) {
    return (args[i].kind & kKindMask) == VALUE_REAL ? args[i].val : ArgAsRealOther(args, i);
}
inline int32_t ArgAsInt32(const RValue* args, int i) {
    return (args[i].kind & kKindMask) == VALUE_REAL ? int32_t(TruncateToInt64(args[i].val)) : ArgAsInt32Other(args, i);
}
inline int64_t ArgAsInt64(const RValue* args, int i) {
    return (args[i].kind & kKindMask) == VALUE_REAL ? TruncateToInt64(args[i].val) : ArgAsInt64Other(args, i);
}
inline const char* ArgAsString(const RValue* args, int i) {
    const RValue* v = &args[i];
    if ((v->kind & kKindMask) == VALUE_STRING && v->pRefString && v->pRefString->m_pText) return v->pRefString->m_pText;
    return ArgAsStringOther(args, i);
}
void* ArgAsPointer(const RValue* args, int i);
int64_t ArgAsPointerOrNumber(const RValue* args, int i);

// Frees the texts placed since the current floor (all of them outside any nested run).
void ResetStringScratch();
// Set by a text placed (or a floor restored) since the last ResetStringScratch, which clears it:
// while it is clear, a reset would change nothing.
extern bool g_StringScratchPlaced;
inline void ResetStringScratchIfPlaced() {
    if (g_StringScratchPlaced) ResetStringScratch();
}
// A nested run (a script called from a builtin that may still hold its texts) raises the floor to
// what is placed now, so its own resets leave the outer texts alone; it restores the floor it got.
struct StringScratchFloor {
    void* chunk;
    size_t used;
};
// The scratch: chunks that never move, so earlier texts stay valid; the newest is `top`. Texts
// placed up to the floor belong to a caller outside the running nested run: no reset frees them.
struct StringScratchChunk {
    StringScratchChunk* previous;
    size_t capacity;
    size_t used;
    char data[1];
};
struct StringScratchState {
    StringScratchChunk* top = nullptr;
    StringScratchChunk* floorChunk = nullptr;
    size_t floorUsed = 0;
};
extern StringScratchState g_StringScratch;
inline StringScratchFloor RaiseStringScratchFloor() {
    StringScratchState& s = g_StringScratch;
    StringScratchFloor previous{s.floorChunk, s.floorUsed};
    s.floorChunk = s.top;
    s.floorUsed = s.top ? s.top->used : 0;
    return previous;
}
inline void RestoreStringScratchFloor(StringScratchFloor previous) {
    StringScratchState& s = g_StringScratch;
    // Nothing placed above the raised floor: the reset would change nothing.
    if (s.top != s.floorChunk || (s.top && s.top->used != s.floorUsed)) [[unlikely]]
        ResetStringScratch();
    s.floorChunk = static_cast<StringScratchChunk*>(previous.chunk);
    s.floorUsed = previous.used;
    // The texts between the restored floor and the raised one are the caller's again: its next
    // reset frees them.
    g_StringScratchPlaced = true;
}

// ---- value converters ----
bool RValueToBool(const RValue* v);
int32_t RValueToInt32(const RValue* v);
int64_t RValueToInt64(const RValue* v);
double RValueToReal(const RValue* v);
void* RValueToPtr(const RValue* v);
uint32_t RValueToHash(const RValue* v);

// Truncation to an int32, likewise (INT32_MIN for NaN and out-of-range values).
inline int32_t TruncateToInt32(double d) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(d));  // the processor's own truncation: INT32_MIN as above
#else
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return int32_t(d);
#endif
}
// A real read as an unsigned 32-bit number, as the uint32 reader reads it: a negative real by its
// int32 truncation, any other by its int64 truncation's low bits.
inline uint32_t RealToUInt32(double d) { return d < 0 ? uint32_t(TruncateToInt32(d)) : uint32_t(TruncateToInt64(d)); }

// ---- string parsers (text, report flag, out failed flag) ----
bool StringToBool(const char* text, bool report, bool* failed);
double StringToReal(const char* text, bool report, bool* failed);
int64_t StringToInt64(const char* text, bool report, bool* failed);
// The same conversions returning whether any character was consumed.
bool StringToBoolStrict(const char* text, bool* out);
bool StringToRealChecked(const char* text, double* out);
bool StringToInt32Checked(const char* text, int32_t* out);
bool StringToInt64Checked(const char* text, int64_t* out);

// ---- text of a value ----
// A growable text (allocated through the memory manager; Free releases it).
// A growing text: short ones stay in the inline room, longer ones move to the heap.
struct ValueText {
    char* text = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    char inlineRoom[48];

    ValueText() = default;
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;
    ~ValueText() { Free(); }
    void Append(const char* s, size_t n);
    void Append(const char* s);
    void Free();
    const char* CStr() const { return text ? text : ""; }
};

void ValueToString(ValueText& out, const RValue* value);
// A real's text as ValueToString writes it (the integer for a whole number, else two decimals;
// NaN, inf, -inf) in `out`, without a 0 after it; its length. The room holds the longest such
// text (the largest double has 309 digits).
inline constexpr size_t kRealTextRoom = 320;
size_t RealToText(double d, char (&out)[kRealTextRoom]);

// Installs every service the machine gives the object runtime: the variable names, calls into
// script functions (struct toString, dispose, the unhandled-exception function), the member
// lookup of dispose, value text, and runtime errors raised from the object model. Start-up runs
// it before any script object is made.
void Code_InstallRuntimeServices();

// ---- value and string constructors ----
void SetResultString(RValue* value, const char* text);
void InitStringValue(RValue* value, const char* text);
void SetValueToString(RValue* value, RefString* string);
char* DuplicateString(const char* text);
const char* GetStringOrEmpty(const RValue* value);
void CopyValueRef(RValue* destination, const RValue* source);
RefDynamicArrayOfRValue* NewArrayObject();
// A new array of `length` undefined items, stamped with the current owner, as the result (its
// only holder; the result's old value is released). The array, for filling.
RefDynamicArrayOfRValue* NewArrayValue(RValue* result, int32_t length);
// A new array of the numbers, stamped with the current owner, as the result (its only holder).
void CreateRealArray(RValue* result, int32_t count, const double* values);
// Converts one typed value-stack item; returns the address after it.
uint8_t* StackItemToValue(RValue* destination, uint32_t dataType, uint8_t* item);
char* IntToString(int64_t value, char* buffer, int radix);
size_t BoundedStringLength(const char* text, size_t limit);
