// Small text conversions shared across the player: standard base64 (RFC 4648 alphabet, '='
// padding, no line breaks), the '#' line breaks of older games' dialog and drawing texts, and a
// UTF-16 to byte-text copy. Decoding stops at the first '=' or character outside the alphabet,
// so whitespace and line breaks end a base64 text; the decoded-length query agrees with the
// decoder, so a buffer sized by it is always large enough.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the padded base64 text of `length` bytes and a terminator; `out` must hold
// 4 * ceil(length / 3) + 1 bytes.
void Base64Encode(const void* bytes, size_t length, char* out);
// The number of bytes Base64Decode produces for the text; 0 for null or empty text.
int64_t Base64DecodedLength(const char* text);
// Decodes into `out`: without `terminate` at most `capacity` bytes, with it at most
// capacity - 1 bytes and a terminator. Returns the number of decoded bytes written.
int64_t Base64Decode(const char* text, int64_t capacity, void* out, bool terminate);

// Older-format games write line breaks in texts as '#' ("\#" for a '#' itself): rewrites the
// UTF-8 text in place accordingly and answers its code-point count. Newer-format games' texts
// are left as they are and only counted. A null text answers 0.
int ProcessHashNewlines(char* text);

// A new MemAlloc text (MemFree it) of the low byte of every UTF-16 code unit; null for null.
char* WideToNarrowCopy(const char16_t* text);
