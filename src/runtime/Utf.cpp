// UTF-8 decoding and encoding, UTF-16 strings and the conversion of a unit range back to UTF-8.
// Lone surrogates travel through as their three-byte encodings, so a text split between the two
// halves of a pair survives being put back together.
#include "runtime/Utf.h"

#include <cstring>

#include "platform/MemoryManager.h"

uint32_t JS_NextCodePoint(const char** cursor) {
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    uint32_t lead = p[0];
    if (lead == 0) return 0;
    if (lead < 0x80) {
        *cursor += 1;
        return lead;
    }
    int extra;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        // A continuation byte without a lead, or a byte no sequence starts with.
        *cursor += 1;
        return kReplacementCharacter;
    }
    for (int i = 1; i <= extra; ++i) {
        uint32_t b = p[i];
        if ((b & 0xC0) != 0x80) {
            // Cut short (a zero byte ends the text there): the broken part is one U+FFFD and the
            // next read starts at the byte that broke it.
            *cursor += i;
            return kReplacementCharacter;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    *cursor += extra + 1;
    return cp;
}

int JS_EncodeUtf8(uint32_t cp, char* out) {
    auto* o = reinterpret_cast<uint8_t*>(out);
    if (cp < 0x80) {
        o[0] = uint8_t(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = uint8_t(0xC0 | (cp >> 6));
        o[1] = uint8_t(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = uint8_t(0xE0 | (cp >> 12));
        o[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        o[2] = uint8_t(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF) cp = kReplacementCharacter;
    if (cp < 0x10000) return JS_EncodeUtf8(cp, out);
    o[0] = uint8_t(0xF0 | (cp >> 18));
    o[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
    o[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    o[3] = uint8_t(0x80 | (cp & 0x3F));
    return 4;
}

int32_t JS_Utf16Length(const char* utf8) {
    if (!utf8) return 0;
    int32_t n = 0;
    while (uint32_t cp = JS_NextCodePoint(&utf8)) n += cp > 0xFFFF ? 2 : 1;
    return n;
}

C_UTF16String::C_UTF16String(const char* utf8) {
    int32_t n = JS_Utf16Length(utf8);
    m_units = static_cast<uint16_t*>(MemAlloc(uint64_t(n) * 2 + 2, MEM_SITE, true));
    if (!m_units) return;
    const char* p = utf8;
    int32_t i = 0;
    while (i < n) {
        uint32_t cp = JS_NextCodePoint(&p);
        if (cp == 0) break;
        if (cp > 0xFFFF) {
            m_units[i++] = uint16_t(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
            m_units[i++] = uint16_t(0xDC00 | (cp & 0x3FF));
        } else {
            m_units[i++] = uint16_t(cp);
        }
    }
    m_count = i;
}

C_UTF16String::~C_UTF16String() {
    MemFree(m_units);
    m_units = nullptr;
    m_count = 0;
}

uint32_t JS_Utf16CodeUnitAt(const RValue* str, int32_t index) {
    if (!str || RValue_Kind(str) != VALUE_STRING || !str->pRefString || index < 0) return 0;
    const char* p = str->pRefString->Text();
    if (!p) return 0;
    int32_t unit = 0;
    while (uint32_t cp = JS_NextCodePoint(&p)) {
        if (cp > 0xFFFF) {
            if (index == unit) return 0xD800 | ((cp - 0x10000) >> 10);
            if (index == unit + 1) return 0xDC00 | (cp & 0x3FF);
            unit += 2;
        } else {
            if (index == unit) return cp;
            unit += 1;
        }
    }
    return 0;
}

void JS_Utf16RangeToUtf8(const C_UTF16String* str, RValue* result, int32_t first, int32_t count) {
    int32_t total = str && str->m_units ? str->m_count : 0;
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first > total) first = total;
    if (count < 0) count = 0;
    if (count > total - first) count = total - first;
    char* buf = static_cast<char*>(MemAlloc(uint64_t(count) * 6 + 1, MEM_SITE, true));
    int32_t len = 0;
    if (buf) {
        const uint16_t* u = str ? str->m_units + first : nullptr;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t c = u[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
                uint32_t next = u[i + 1];
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    c = ((c - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
                    ++i;
                } else if (next < 0xD800 || next > 0xDFFF) {
                    // A high half followed by an ordinary unit: the half is dropped.
                    c = next;
                    ++i;
                }
            }
            len += JS_EncodeUtf8(c, buf + len);
        }
    }
    RValue_Free(result);
    result->pRefString = RefString_CreateLen(buf ? buf : "", len);
    result->flags = 0;
    result->kind = VALUE_STRING;
    MemFree(buf);
}
