// The one place that says how UTF-8 text is walked: a character's length comes from its lead
// byte alone (continuation bytes are not checked), decoding masks the bits each length carries,
// encoding writes 1 to 4 bytes. Script positions count characters by these steps. Nothing here
// validates or allocates; a character cut short by the terminating zero ends at the zero, so no
// helper ever reads past it.
#pragma once

#include <cstdint>

// Bytes of the character starting at `text`, shortened to stop at a terminating zero (0 at the
// zero itself).
int Utf8_CharLength(const char* text);
// Number of characters before the terminating zero.
int Utf8_Length(const char* text);
// The code point at the cursor; the cursor moves past the character (not past the zero).
uint32_t Utf8_DecodeChar(const char** cursor);
// The code point at `text` without moving.
uint32_t Utf8_PeekChar(const char* text);
// Writes the character at the cursor (no terminator) and moves the cursor past it.
void Utf8_EncodeChar(char** cursor, uint32_t codePoint);
// Bytes Utf8_EncodeChar writes for a code point (1 to 4).
int Utf8_EncodedLength(uint32_t codePoint);
// 0 when the first n characters agree, else the code-point difference where they part.
int Utf8_CompareN(const char* a, const char* b, int n);
// 0 when the texts agree with A-Z folded to a-z, else the difference of the unfolded characters.
int Utf8_CompareNoCase(const char* a, const char* b);
// The first character position of `haystack` where `needle` starts, or null.
const char* Utf8_Find(const char* haystack, const char* needle);
// The last character of `text` equal to c1 or c2 (ASCII; the terminator counts as code point 0),
// or null.
const char* Utf8_FindLastOfEither(const char* text, char c1, char c2);
