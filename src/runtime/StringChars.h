// Character positions in UTF-8 texts as script positions count them (one character per UTF-8
// step, see platform/Utf8.h). Runs of ASCII are stepped over eight bytes at a time, and the last
// position found far into a string record is remembered (the record held by a reference, so the
// memory cannot be a different string's), so that reading a text character by character from the
// front costs a short step per read instead of a walk from its start. Main thread's state: the
// remembered position is per thread.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

// The longest text a string record holds: its length and the 0 after it are counted in 32 bits
// (RefString_CreateJoined gives no text past it). Builders check against it before they build,
// so that a text past it is refused, not made empty.
inline constexpr int32_t kRefStringMaxLength = INT32_MAX - 1;

// The character at index i (0-based) of the text, or null when it has fewer characters.
const char* String_CharAt(const char* text, int32_t i);
// The same for a string record's text (null text: no characters), starting from the remembered
// position when it is at or before i.
const char* String_CharAtOf(RefString* s, int32_t i);

// The count of characters of a string record's text (Utf8_Length's answer), its ASCII bytes
// counted eight at a time within the record's byte length; 0 for none.
int32_t String_LengthOf(const RefString* s);

// Whether a string record's text is all ASCII with no zero byte within its length: one
// character a byte, and the text as a C string is the whole record (false for no text).
bool String_IsPlainAscii(const RefString* s);

// The characters a script range names: `n` of them from position p (1-based; a position below 1
// reads as 1, a count below 1 gives none), clipped at the text's end. The first one's address and
// the bytes the range takes; null and 0 when it holds no character. A string record's text is
// read from its remembered position (see String_CharAtOf); without a record, `text`.
struct StringCharRange {
    const char* start;
    int32_t bytes;
};
StringCharRange String_CharRange(RefString* s, const char* text, int32_t p, int32_t n);
