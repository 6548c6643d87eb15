// Type conversions of the JavaScript-style runtime (ECMAScript 5 style): to primitive, number,
// string, integer, int32, uint32, object and boolean, plus the number-to-text layout and the
// runtime's growable text. Every conversion writes into a caller-supplied value that the caller
// has preset (usually unset); the ones that can fail return a JSStatus. Temporaries are released
// on every path. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"

// The runtime's NaN: sign clear, every exponent and mantissa bit set.
double JS_CanonicalNaN();

int F_JS_ToPrimitive(RValue* result, const RValue* source, uint32_t hintKind);
int JS_DefaultValue(KQObjectBase* obj, RValue* result, uint32_t hintKind);
int JS_ToNumber(RValue* result, const RValue* source, bool wantInt64);
int JS_ToString(RValue* result, const RValue* source);
double JS_ToInteger(const RValue* source);
int JS_ToInt32(RValue* result, const RValue* source);
int JS_ToUint32(RValue* result, const RValue* source);
// 0 done, 1 cannot convert (undefined, null, unknown kinds).
int F_JS_ToObject(RValue* result, const RValue* source);
bool JS_ToBoolean(const RValue* value);

// ---- number text ----
// Lays out digits d1..dn with value 0.d1..dn x 10^decpt: returns the end (the terminator) or null
// when the text does not fit in `size` bytes (nothing is written when size < n + 6).
char* NumberLayout(char* buf, const char* digits, const char* digitsEnd, int decpt, bool negative, int size);
// The shortest round-trip digits of a finite non-zero double laid out by NumberLayout
// (ndigits 0); null when size < ndigits + 10 or the layout does not fit.
char* JS_FormatNumber(char* buf, double value, int ndigits, int size);
// The text JS_ToString gives for a number (NaN, Infinity, -Infinity, 0 handled here).
void JS_NumberToText(double value, char out[256]);

// ---- the runtime's growable text (Code allocator; no terminator kept by Reserve) ----
struct JSTextBuilder {
    char* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
    bool failed = false;  // an append found no room (the text would be too long, or no memory)

    JSTextBuilder() = default;
    JSTextBuilder(const JSTextBuilder&) = delete;
    JSTextBuilder& operator=(const JSTextBuilder&) = delete;
    // A runtime error thrown through a method (a "Stack overflow" deep in a join) lets go of the
    // text built so far.
    ~JSTextBuilder() { Free(); }

    // Room for n more bytes (and a terminator); returns data + length, null when out of memory.
    char* Reserve(int32_t n);
    void Append(const char* text, int32_t n);
    void Append(const char* text);
    const char* CStr() const { return data ? data : ""; }
    void Free();
};
