/*
 * Steps through zero-terminated UTF-8 text one character at a time and converts between bytes and
 * code points. Decoding, comparing and searching all advance by the same length rule, so they
 * agree on where a character starts even in malformed text. The backward search is the exception:
 * it finds starts by skipping continuation bytes.
 */
#include "platform/Utf8.h"

#include <cctype>

namespace {

// Malformed leads still get a length, so a walk always advances: a stray 0x80 counts as 2 bytes,
// 0xF8 as 3.
inline int LeadLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    if (lead & 0x20) return 3;
    return 2;
}

}  // namespace

int Utf8_CharLength(const char* text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    if (p[0] == 0) return 0;
    const int n = LeadLength(p[0]);
    for (int k = 1; k < n; ++k) {
        if (p[k] == 0) return k;
    }
    return n;
}

int Utf8_Length(const char* text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    int count = 0;
    for (;;) {
        // A run of ASCII bytes (1 to 0x7F) is one character a byte.
        while (uint32_t(*p) - 1u < 0x7Fu) {
            ++p;
            ++count;
        }
        if (*p == 0) return count;
        p += Utf8_CharLength(reinterpret_cast<const char*>(p));
        ++count;
    }
}

// The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC. A character cut short is decoded by the
// bytes it has left, so a lone lead byte before the zero comes back as its raw value.
uint32_t Utf8_PeekChar(const char* text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    switch (Utf8_CharLength(text)) {
        case 0: return 0;
        case 1: return p[0];
        case 2: return (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3: return (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        default:
            return (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) |
                   (p[3] & 0x3F);
    }
}

uint32_t Utf8_DecodeChar(const char** cursor) {
    const uint32_t cp = Utf8_PeekChar(*cursor);
    *cursor += Utf8_CharLength(*cursor);
    return cp;
}

int Utf8_EncodedLength(uint32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

// The caller provides room for up to 4 bytes. Surrogates are encoded like other values, and bits
// above the 21st are masked off.
void Utf8_EncodeChar(char** cursor, uint32_t cp) {
    auto* out = reinterpret_cast<uint8_t*>(*cursor);
    if (cp < 0x80) {
        *out++ = uint8_t(cp);
    } else if (cp < 0x800) {
        *out++ = uint8_t(0xC0 | ((cp >> 6) & 0x1F));
        *out++ = uint8_t(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = uint8_t(0xE0 | ((cp >> 12) & 0x0F));
        *out++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        *out++ = uint8_t(0x80 | (cp & 0x3F));
    } else {
        *out++ = uint8_t(0xF0 | ((cp >> 18) & 0x07));
        *out++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        *out++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        *out++ = uint8_t(0x80 | (cp & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(out);
}

int Utf8_CompareN(const char* a, const char* b, int n) {
    while (*a && *b && n > 0) {
        const uint32_t ca = Utf8_DecodeChar(&a);
        const uint32_t cb = Utf8_DecodeChar(&b);
        if (ca != cb) return int(ca) - int(cb);
        --n;
    }
    // Either n characters agreed or a text ended early. For "ab" against "abc" with n = 3, the
    // zero is compared with 'c' and the result is -99.
    if (n == 0) return 0;
    return int(Utf8_PeekChar(a)) - int(Utf8_PeekChar(b));
}

int Utf8_CompareNoCase(const char* a, const char* b) {
    while (*a && *b) {
        const char* pa = a;
        const char* pb = b;
        const uint32_t ca = Utf8_DecodeChar(&a);
        const uint32_t cb = Utf8_DecodeChar(&b);
        // Only A-Z fold (the "C" locale); code points above 255 pass through.
        const uint32_t fa = ca < 256 ? uint32_t(std::tolower(int(ca))) : ca;
        const uint32_t fb = cb < 256 ? uint32_t(std::tolower(int(cb))) : cb;
        if (fa != fb) {
            // Stepping back to the start of the differing pair lets the return below compare the
            // characters as written: "a" against "B" gives 97 - 66 = 31.
            a = pa;
            b = pb;
            break;
        }
    }
    return int(Utf8_PeekChar(a)) - int(Utf8_PeekChar(b));
}

const char* Utf8_Find(const char* haystack, const char* needle) {
    // The limit counts characters, not bytes, as Utf8_CompareN expects. An empty needle matches at
    // the first character, but an empty haystack gives null for any needle.
    const int m = Utf8_Length(needle);
    for (const char* p = haystack; *p; p += Utf8_CharLength(p)) {
        if (Utf8_CompareN(p, needle, m) == 0) return p;
    }
    return nullptr;
}

const char* Utf8_FindLastOfEither(const char* text, char c1, char c2) {
    const char* p = text;
    while (*p) ++p;
    // The targets compare as the sign-extended low byte: only ASCII can match.
    const int32_t t1 = int32_t(int8_t(c1));
    // A byte such as 0xE9 becomes -23, which no decoded code point can equal.
    const int32_t t2 = int32_t(int8_t(c2));
    // The scan begins on the terminator, so a target of 0 matches there at once. The start is
    // tested before stepping back, which keeps p inside the text.
    for (;;) {
        const int32_t cp = int32_t(Utf8_PeekChar(p));
        if (cp == t1 || cp == t2) return p;
        if (p == text) return nullptr;
        --p;
        while (p > text && (uint8_t(*p) & 0xC0) == 0x80) --p;
    }
}
