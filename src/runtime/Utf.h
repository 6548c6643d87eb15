// UTF-8 and UTF-16 for the JavaScript-style runtime: its strings are UTF-8, while indexes and
// lengths seen by scripts count UTF-16 code units. Decoding never reads past the terminating zero
// of a text: a sequence cut short by a zero byte ends the text, and a byte that cannot start a
// sequence (or a sequence broken by a non-continuation byte) decodes as U+FFFD.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Reads one code point at the cursor and advances it; at the terminating zero it returns 0 and
// leaves the cursor there.
uint32_t JS_NextCodePoint(const char** cursor);

// Writes the UTF-8 form of a code point (up to 4 bytes, not terminated); returns the byte count.
int JS_EncodeUtf8(uint32_t cp, char* out);

// The UTF-16 form of a UTF-8 text: units without a terminator.
class C_UTF16String : public RValueOwnedObject {
public:
    explicit C_UTF16String(const char* utf8);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;

    uint16_t* m_units = nullptr;
    int32_t m_count = 0;
};

// The code unit at a UTF-16 index of a string value's text (0 past the end or for a non-string).
uint32_t JS_Utf16CodeUnitAt(const RValue* str, int32_t index);
// The number of UTF-16 units of a UTF-8 text.
int32_t JS_Utf16Length(const char* utf8);
// The units [first, first + count) as a new string value in result (the range is clipped to the
// string's units).
void JS_Utf16RangeToUtf8(const C_UTF16String* str, RValue* result, int32_t first, int32_t count);
