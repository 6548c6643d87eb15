// Character positions: the eight-byte ASCII step and the remembered position. See StringChars.h.
#include "runtime/StringChars.h"

#include <algorithm>
#include <cstring>

#include "platform/Utf8.h"

namespace {

// Eight bytes of 1 to 0x7F: no top bit set and no zero byte.
inline bool AsciiWord(uint64_t word) {
    const uint64_t zero = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    return ((word & 0x8080808080808080ull) | zero) == 0;
}

// Whether the `bytes` bytes at p, all readable, are each 1 to 0x7F: eight at a time, the last
// few in one word ending at the span's end when the span holds one.
inline bool AsciiSpan(const char* p, int32_t bytes) {
    int32_t k = 0;
    for (; bytes - k >= 8; k += 8) {
        uint64_t word;
        std::memcpy(&word, p + k, 8);
        if (!AsciiWord(word)) return false;
    }
    if (k == bytes) return true;
    if (bytes >= 8) {
        uint64_t word;
        std::memcpy(&word, p + bytes - 8, 8);
        return AsciiWord(word);
    }
    for (; k < bytes; ++k)
        if (uint8_t(p[k]) - 1u >= 0x7Fu) return false;  // 0 or 0x80 and above
    return true;
}

// From p, character k of its text, to character i (i >= k); null past the text's end. Eight
// bytes are read at once only before `end`, the text's terminator when known (a record's length):
// a word read across the terminator would read past the text's memory. Null: a byte at a time.
const char* StepTo(const char* p, int32_t k, int32_t i, const char* end) {
    while (k < i) {
        if (i - k >= 8 && end && end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (AsciiWord(word)) {
                p += 8;
                k += 8;
                continue;
            }
        }
        const auto c = uint8_t(*p);
        if (c == 0) return nullptr;
        p += c < 0x80 ? 1 : Utf8_CharLength(p);
        ++k;
    }
    return *p ? p : nullptr;
}

// A walk shorter than this from the start is not worth remembering for a new record.
constexpr int32_t kRememberFrom = 32;
// A range ending within this many bytes of the text's start is looked for as ASCII first.
constexpr int32_t kDirectRangeBytes = 64;
// The farthest a position is found backwards from the remembered one.
constexpr int32_t kStepBackMost = 256;

// The remembered position: the record (one reference held), a character index and its byte
// offset, and the bytes from the text's start known to be ASCII (1 to 0x7F, one character each:
// character i below it is byte i); `asciiFinal` once they can grow no further (a byte outside
// that range, or the record's end).
struct Remembered {
    RefString* s = nullptr;
    int32_t index = 0;
    int32_t offset = 0;
    int32_t ascii = 0;
    bool asciiFinal = false;
};
thread_local Remembered t_remembered;

// Makes s the remembered record, its position its first character.
void Remember(Remembered& r, RefString* s) {
    RefString_AddRef(s);
    if (r.s) RefString_Release(r.s);
    r = Remembered{s, 0, 0, 0, false};
}

// The remembered record's ASCII bytes from the start, grown to cover `need` bytes where the text
// allows: at least doubled each time it grows, so that reading a text from the front looks at
// each byte about once. `text` and `length` are the record's.
int32_t AsciiPrefix(Remembered& r, const char* text, int32_t length, int64_t need) {
    if (need <= r.ascii || r.asciiFinal) return r.ascii;
    const int64_t target = std::min<int64_t>(std::max<int64_t>({need, int64_t(r.ascii) * 2, kDirectRangeBytes}), length);
    int32_t k = r.ascii;
    while (k < target) {
        if (length - k >= 8) {
            uint64_t word;
            std::memcpy(&word, text + k, 8);
            if (AsciiWord(word)) {
                k += 8;
                continue;
            }
        }
        if (uint8_t(text[k]) - 1u >= 0x7Fu) {
            r.asciiFinal = true;
            break;
        }
        ++k;
    }
    if (k >= length) r.asciiFinal = true;
    r.ascii = k;
    return k;
}

// Character i a short way back from the remembered position (index, offset), where that is
// sure: when the d bytes before it and the 3 before those are all ASCII (or the text starts
// there), they are d whole characters, since no character is longer than 4 bytes. Null when not.
const char* StepBack(const char* text, int32_t index, int32_t offset, int32_t i) {
    const int32_t d = index - i;
    if (d > kStepBackMost) return nullptr;
    const int32_t from = offset - d - 3;
    for (const char* q = text + (from > 0 ? from : 0); q < text + offset; ++q)
        if (uint8_t(*q) >= 0x80) return nullptr;
    return text + offset - d;
}

// Character d (below 8) from p where the d bytes from p are ASCII and a character follows them,
// all within one word before `end` (the text's terminator): p + d. Null when not so.
inline const char* StepShort(const char* p, int32_t d, const char* end) {
    if (d >= 8 || end - p < 8) return nullptr;
    uint64_t word;
    std::memcpy(&word, p, 8);
    // The bytes past the d taken count as ASCII.
    const uint64_t taken = d == 0 ? 0 : ~uint64_t(0) >> (64 - 8 * d);
    if (!AsciiWord((word & taken) | (0x0101010101010101ull & ~taken))) return nullptr;
    return p[d] ? p + d : nullptr;
}

}  // namespace

const char* String_CharAt(const char* text, int32_t i) { return StepTo(text, 0, i, nullptr); }

const char* String_CharAtOf(RefString* s, int32_t i) {
    const char* text = s ? s->m_pText : nullptr;
    if (!text) return nullptr;
    const char* end = text + s->m_length;
    Remembered& r = t_remembered;
    if (r.s != s) {
        if (i < kRememberFrom) return StepTo(text, 0, i, end);
        Remember(r, s);
    }
    if (i >= 0 && (i < r.ascii || i < AsciiPrefix(r, text, s->m_length, int64_t(i) + 1))) return text + i;
    const char* at = nullptr;
    if (i >= r.index) {
        at = StepShort(text + r.offset, i - r.index, end);
        if (!at) at = StepTo(text + r.offset, r.index, i, end);
    } else {
        at = i >= 0 ? StepBack(text, r.index, r.offset, i) : nullptr;
        if (!at) at = StepTo(text, 0, i, end);
    }
    if (at && i >= 0) {
        r.index = i;
        r.offset = int32_t(at - text);
    }
    return at;
}

StringCharRange String_CharRange(RefString* s, const char* text, int32_t p, int32_t n) {
    const int32_t i = (p > 1 ? p : 1) - 1;
    const char* recordText = s ? s->m_pText : nullptr;
    const char* recordEnd = recordText ? recordText + s->m_length : nullptr;
    // A range within the remembered record's ASCII start, or near the front of another record's
    // text, which is ASCII up to the range's end (or the text's): its characters are its bytes,
    // found without a walk.
    if (recordText && n > 0) {
        const int64_t stop = std::min<int64_t>(int64_t(i) + n, s->m_length);
        Remembered& r = t_remembered;
        const bool bytes = r.s == s ? stop <= r.ascii || stop <= AsciiPrefix(r, recordText, s->m_length, stop)
                                    : stop <= kDirectRangeBytes && AsciiSpan(recordText, int32_t(stop));
        if (bytes) return i < stop ? StringCharRange{recordText + i, int32_t(stop - i)} : StringCharRange{nullptr, 0};
    }
    const char* start = s ? String_CharAtOf(s, i) : String_CharAt(text, i);
    if (!start || n <= 0) return {nullptr, 0};
    // One character (string_char_at): its length, which stops at the text's end.
    if (n == 1) return {start, uint8_t(*start) < 0x80 ? 1 : Utf8_CharLength(start)};
    // n ASCII bytes within the text are its n characters.
    if (recordEnd && n <= recordEnd - start && AsciiSpan(start, n)) return {start, n};
    const char* end = StepTo(start, 0, n, recordEnd);
    return {start, int32_t(end ? end - start : int32_t(std::strlen(start)))};
}

bool String_IsPlainAscii(const RefString* s) {
    const char* text = s ? s->m_pText : nullptr;
    return text && AsciiSpan(text, s->m_length);
}

int32_t String_LengthOf(const RefString* s) {
    const char* text = s ? s->m_pText : nullptr;
    if (!text) return 0;
    // Whole ASCII words up to the record's length (the text holds those bytes and a 0 after
    // them), then the rest as Utf8_Length walks it: the bytes before are one character each.
    const int32_t length = s->m_length;
    // (A short text, a word or a name, is read byte by byte once: ASCII, its length.)
    if (length >= 0 && length < 8) return AsciiSpan(text, length) ? length : Utf8_Length(text);
    int32_t k = 0;
    for (; length - k >= 8; k += 8) {
        uint64_t word;
        std::memcpy(&word, text + k, 8);
        if (!AsciiWord(word)) break;
    }
    // The last few bytes: ASCII to the record's end (the word ending there, read over bytes
    // already counted) are one character each.
    if (length - k < 8 && k < length && length >= 8) {
        uint64_t word;
        std::memcpy(&word, text + length - 8, 8);
        if (AsciiWord(word)) return length;
    }
    return k + Utf8_Length(text + k);
}
