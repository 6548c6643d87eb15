/*
 * Converts between bytes and base64, rewrites '#' line breaks in place and narrows UTF-16 texts.
 * Both base64 readers go through one decode table and stop at the same characters, which is why a
 * length query and the decoding that follows agree. Line breaks depend on a console setting: with
 * the newer format the text is only counted.
 */
#include "platform/Text.h"

#include <array>
#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character value in the alphabet, or -1 for '=' and every other character (both stop decoding).
constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[uint8_t(kAlphabet[i])] = int8_t(i);
    return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// The cast keeps characters above 127 from becoming negative indexes. The terminator maps to -1
// too, so the decoding loops need no test of their own for the text's end.
inline int DecodeValue(char c) { return kDecode[uint8_t(c)]; }

// Bytes in a UTF-8 sequence from its lead byte; stray continuation bytes count alone.
inline int Utf8SequenceLength(uint8_t lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

}  // namespace

void Base64Encode(const void* bytes, size_t length, char* out) {
    if (!out) return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    if (!in) length = 0;
    char* p = out;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        p[0] = kAlphabet[v >> 18];
        p[1] = kAlphabet[(v >> 12) & 63];
        p[2] = kAlphabet[(v >> 6) & 63];
        p[3] = kAlphabet[v & 63];
        p += 4;
    }
    // One leftover byte gives two characters and two '=', two bytes give three and one: "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    size_t rest = length - i;
    if (rest > 0) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (rest == 2) v |= uint32_t(in[i + 1]) << 8;
        p[0] = kAlphabet[v >> 18];
        p[1] = kAlphabet[(v >> 12) & 63];
        p[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        p[3] = '=';
        p += 4;
    }
    *p = '\0';
}

int64_t Base64DecodedLength(const char* text) {
    if (!text) return 0;
    int64_t run = 0;
    while (DecodeValue(text[run]) >= 0) ++run;
    // A final group of k characters gives k - 1 bytes (none for a lone character).
    int64_t rest = run % 4;
    return run / 4 * 3 + (rest > 0 ? rest - 1 : 0);
}

int64_t Base64Decode(const char* text, int64_t capacity, void* out, bool terminate) {
    if (!out) return 0;
    auto* o = static_cast<uint8_t*>(out);
    // One byte is held back for the terminator; a capacity of 0 with terminate returns before
    // anything is written.
    int64_t limit = terminate ? capacity - 1 : capacity;
    if (limit < 0) return 0;
    int64_t written = 0;
    if (text) {
        uint32_t group = 0;
        int count = 0;
        for (const char* p = text; written < limit; ++p) {
            int v = DecodeValue(*p);
            if (v < 0) break;
            group = group << 6 | uint32_t(v);
            if (++count == 4) {
                uint8_t b[3] = {uint8_t(group >> 16), uint8_t(group >> 8), uint8_t(group)};
                for (int k = 0; k < 3 && written < limit; ++k) o[written++] = b[k];
                group = 0;
                count = 0;
            }
        }
        if (count > 1) {
            // Left-align the k characters as a whole group and keep its first k - 1 bytes.
            group <<= 6 * (4 - count);
            // For "TWE" the shifted group is 0x4D6100, so the two bytes kept are 0x4D and 0x61.
            uint8_t b[2] = {uint8_t(group >> 16), uint8_t(group >> 8)};
            for (int k = 0; k < count - 1 && written < limit; ++k) o[written++] = b[k];
        }
    }
    if (terminate) o[written] = 0;
    return written;
}

int ProcessHashNewlines(char* text) {
    if (!text) return 0;
    int count = 0;
    if (Console_Settings().newerFormat) {
        for (const char* p = text; *p; ++count) {
            int n = Utf8SequenceLength(uint8_t(*p));
            while (n-- > 0 && *p) ++p;
        }
        return count;
    }
    // The rewrite can share the buffer because w never passes r: each step writes at most as many
    // bytes as it reads.
    const char* r = text;
    char* w = text;
    while (*r) {
        // Tested before the lone '#', or the escaped '#' would turn into a line break: a#b\#c
        // becomes a, newline, b#c and counts 5.
        if (r[0] == '\\' && r[1] == '#') {
            *w++ = '#';
            r += 2;
        } else if (*r == '#') {
            *w++ = '\n';
            ++r;
        } else {
            int n = Utf8SequenceLength(uint8_t(*r));
            while (n-- > 0 && *r) *w++ = *r++;
        }
        ++count;
    }
    *w = '\0';
    return count;
}

char* WideToNarrowCopy(const char16_t* text) {
    if (!text) return nullptr;
    size_t length = 0;
    while (text[length]) ++length;
    char* out = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    if (!out) return nullptr;
    // U+0141 becomes 0x41, and a surrogate pair becomes two bytes.
    for (size_t i = 0; i < length; ++i) out[i] = char(text[i] & 0xFF);
    out[length] = '\0';
    return out;
}
