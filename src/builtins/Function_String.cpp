// The string family: value to text and text to number, measuring, indexing, searching,
// counting, cutting, inserting, replacing, repeating, filtering, case mapping and fixed-width
// number formatting. Positions are 1-based and count characters by the UTF-8 step rule, except
// in the three byte builtins. No builtin changes its argument: each builds a new string. The
// searching builtins work in place on the argument's text. Main thread only.
#include <utf8proc.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "platform/MemoryReport.h"
#include "platform/Utf8.h"
#include "runtime/RValue.h"
#include "runtime/StringChars.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Errors.h"

namespace {

// The character at index i (0-based) of argument a, whose text is `text`, or null when it has
// fewer characters: a string record's from its remembered position (see runtime/StringChars.h).
const char* CharAt(RValue* args, int argc, int a, const char* text, int32_t i) {
    const RValue* v = Arg(args, argc, a);
    return RValue_Kind(v) == VALUE_STRING && v->pRefString ? String_CharAtOf(v->pRefString, i) : String_CharAt(text, i);
}

// A result string of `length` bytes from `text`.
void StringOf(RValue& result, const char* text, size_t length) {
    RValue_Free(&result);
    result.pRefString = RefString_CreateLen(text, int32_t(length));
    result.flags = 0;
    result.kind = VALUE_STRING;
}

// The n characters from position p of argument 0 (see String_CharRange), or the empty text.
void CharacterRange(RValue& result, RValue* args, int argc, int32_t p, int32_t n) {
    const RValue* v = Arg(args, argc, 0);
    RefString* s = RValue_Kind(v) == VALUE_STRING ? v->pRefString : nullptr;
    const StringCharRange range = String_CharRange(s, ParamText(args, argc, 0), p, n);
    if (!range.start) {
        SetText(result, "");
        return;
    }
    StringOf(result, range.start, size_t(range.bytes));
}

void AppendChar(std::string& out, uint32_t cp) {
    char buffer[4];
    char* cursor = buffer;
    Utf8_EncodeChar(&cursor, cp);
    out.append(buffer, size_t(cursor - buffer));
}

// ---- conversion ----

BUILTIN(F_String) {
    ValueText text;
    ValueToString(text, Arg(args, argc, 0));
    SetText(result, text.CStr());
}

BUILTIN(F_Real) {
    if (argc > 0 && args[0].kind == VALUE_REAL) {
        SetReal(result, args[0].val);
        return;
    }
    SetReal(result, RValueToReal(Arg(args, argc, 0)));
}

BUILTIN(F_StringFormat) {
    if (argc > 0 && args[0].kind == VALUE_STRING) {
        RValue_Free(&result);
        RValue_Copy(&result, &args[0]);
        return;
    }
    const double x = ParamReal(args, argc, 0);
    int32_t total = ParamI32(args, argc, 1);
    int32_t decimals = ParamI32(args, argc, 2);
    if (total < 0) total = 0;
    if (decimals < 0) decimals = 0;
    // Widths and precisions beyond what any number needs are kept within the text's limits.
    if (decimals > 330) decimals = 330;
    if (total > 1000) total = 1000;
    const int width = total + decimals + (decimals > 0 ? 1 : 0);
    // A finite number's digits as printf's "%.*f" makes them (correctly rounded), padded on the
    // left with spaces to the width, without printf's two passes.
    if (std::isfinite(x)) {
        char digits[128];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed, decimals);
        if (r.ec == std::errc()) {
            const int length = int(r.ptr - digits);
            std::string out(size_t(width > length ? width - length : 0), ' ');
            out.append(digits, size_t(length));
            SetText(result, out.c_str());
            return;
        }
    }
    const int needed = std::snprintf(nullptr, 0, "%*.*f", width, decimals, x);
    std::string out(size_t(needed > 0 ? needed : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, "%*.*f", width, decimals, x);
    SetText(result, out.c_str());
}

BUILTIN(F_Chr) {
    const int32_t n = ParamI32(args, argc, 0);
    std::string out;
    if (n <= 127) {
        const char byte = char(n & 0x7F);
        if (byte) out.push_back(byte);
    } else {
        AppendChar(out, uint32_t(n));
    }
    SetText(result, out.c_str());
}

BUILTIN(F_AnsiChar) {
    const char byte = char(ParamI32(args, argc, 0) & 0xFF);
    const char text[2] = {byte, 0};
    SetText(result, text);
}

BUILTIN(F_Ord) { SetReal(result, double(Utf8_PeekChar(ParamText(args, argc, 0)))); }

// ---- measuring and indexing ----

BUILTIN(F_StringLength) {
    const RValue* v = Arg(args, argc, 0);
    if (RValue_Kind(v) == VALUE_STRING && v->pRefString) {
        SetReal(result, double(String_LengthOf(v->pRefString)));
        return;
    }
    SetReal(result, double(Utf8_Length(ParamText(args, argc, 0))));
}

BUILTIN(F_StringByteLength) { SetReal(result, double(std::strlen(ParamText(args, argc, 0)))); }

BUILTIN(F_StringCharAt) { CharacterRange(result, args, argc, ParamI32(args, argc, 1), 1); }

BUILTIN(F_StringOrdAt) {
    const char* text = ParamText(args, argc, 0);
    const int32_t p = ParamI32(args, argc, 1);
    const char* at = CharAt(args, argc, 0, text, p > 1 ? p - 1 : 0);
    SetReal(result, at ? double(Utf8_PeekChar(at)) : -1.0);
}

BUILTIN(F_StringByteAt) {
    const char* text = ParamText(args, argc, 0);
    const int32_t p = ParamI32(args, argc, 1);
    size_t index = p > 1 ? size_t(p - 1) : 0;
    // Only the bytes up to the one asked for are measured: reading a long text byte by byte stays
    // linear. A text ending before it gives its last byte.
    const size_t length = strnlen(text, index + 1);
    if (length == 0) {
        // No byte to give: the terminator's 0.
        SetReal(result, 0.0);
        return;
    }
    if (index >= length) index = length - 1;
    SetReal(result, double(uint8_t(text[index])));
}

BUILTIN(F_StringSetByteAt) {
    std::string copy = ParamText(args, argc, 0);
    const int32_t p = ParamI32(args, argc, 1);
    const int32_t byte = ParamI32(args, argc, 2);
    if (p - 1 >= 0 && size_t(p - 1) < copy.size()) {
        copy[size_t(p - 1)] = char(byte & 0xFF);
    } else {
        SetText(result, copy.c_str());
        RaiseRuntimeError("string_set_byte_at : index beyond end of string");
        return;
    }
    SetText(result, copy.c_str());  // as far as its first zero byte
}

// ---- cutting and inserting ----

BUILTIN(F_StringCopy) { CharacterRange(result, args, argc, ParamI32(args, argc, 1), ParamI32(args, argc, 2)); }

BUILTIN(F_StringDelete) {
    const char* text = ParamText(args, argc, 0);
    const int32_t p = ParamI32(args, argc, 1);
    const int32_t n = ParamI32(args, argc, 2);
    const RValue* v = Arg(args, argc, 0);
    if (RefString* s = RValue_Kind(v) == VALUE_STRING ? v->pRefString : nullptr; s && String_IsPlainAscii(s)) {
        // One character a byte: the bytes before position p and those after the n removed, or
        // the string itself when nothing is removed.
        const int32_t length = s->m_length;
        if (n <= 0 || p - 1 < 0 || p - 1 >= length) {
            SetValueToString(&result, s);
            return;
        }
        const int32_t from = p - 1, to = from + (n < length - from ? n : length - from);
        RValue_Free(&result);
        result.pRefString = RefString_CreateJoined(text, from, text + to, length - to);
        result.flags = 0;
        result.kind = VALUE_STRING;
        return;
    }
    const int32_t length = Utf8_Length(text);
    if (n <= 0 || p - 1 < 0 || p - 1 >= length) {
        SetText(result, text);
        return;
    }
    const int32_t removed = n < length - (p - 1) ? n : length - (p - 1);
    const char* from = CharAt(args, argc, 0, text, p - 1);
    const char* to = from;
    for (int32_t k = 0; k < removed && *to; ++k) to += Utf8_CharLength(to);
    std::string out(text, size_t(from - text));
    out.append(to);
    SetText(result, out.c_str());
}

BUILTIN(F_StringInsert) {
    const std::string sub = ParamText(args, argc, 0);
    const char* text = ParamText(args, argc, 1);
    const int32_t p = ParamI32(args, argc, 2);
    const int32_t length = Utf8_Length(text);
    int32_t index = p - 1;
    if (index < 0) index = 0;
    if (index > length) index = length;
    const char* at = text;
    for (int32_t k = 0; k < index && *at; ++k) at += Utf8_CharLength(at);
    std::string out(text, size_t(at - text));
    out += sub;
    out.append(at);
    SetText(result, out.c_str());
}

// ---- searching ----

// Whether a text is all ASCII (one character a byte), and its length in bytes.
bool AsciiText(const char* text, size_t& length) {
    const char* p = text;
    unsigned char high = 0;
    for (; *p; ++p) high |= static_cast<unsigned char>(*p);
    length = size_t(p - text);
    return high < 0x80;
}

// Whether the bytes [p, end) are all ASCII (one character a byte).
bool AsciiBytes(const char* p, const char* end) {
    unsigned char high = 0;
    for (; p < end; ++p) high |= static_cast<unsigned char>(*p);
    return high < 0x80;
}

// 1-based position of the first match of `sub` at or after `at`, character `skip` (0-based) of
// its text (null: the text has no such character), or 0. An ASCII `sub` is searched bytewise:
// where the bytes from `at` to the match (or to the end, for none) are ASCII too, they are one
// character each and the match is the character walk's below. Only those bytes are read, so a
// search near the front of a long text does not walk all of it.
int32_t FindFrom(const char* sub, const char* at, int32_t skip) {
    if (!at) return 0;
    if (size_t subLength; AsciiText(sub, subLength)) {
        const char* found = std::strstr(at, sub);
        const char* end = found ? found : at + std::strlen(at);
        if (AsciiBytes(at, end)) return found ? skip + int32_t(found - at) + 1 : 0;
    }
    const int32_t m = Utf8_Length(sub);
    int32_t position = skip;
    for (const char* p = at; *p; p += Utf8_CharLength(p)) {
        ++position;
        if (Utf8_CompareN(p, sub, m) == 0) return position;
    }
    return 0;
}

// The top bits of the zero bytes of eight: exact up to the first zero byte (bits above it may be
// set for 0x01 bytes), which is all the searches below read.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the searches read a text's first byte as a word's lowest");
inline uint64_t ZeroBytes(uint64_t word) { return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull; }

// The search of FindFrom for the one ASCII character c (not 0) from the start of a text, bytewise:
// its 1-based position when every byte before it is ASCII, 0 when the text ends with only ASCII
// bytes, -1 when a non-ASCII byte comes first (the character walk then decides). Bytes before
// `end` (the text's terminator when known, else null) are read eight at a time.
int32_t FindAsciiChar(const char* text, const char* end, char c) {
    const char* p = text;
    if (end) {
        const uint64_t pattern = 0x0101010101010101ull * uint8_t(c);
        for (; end - p >= 8; p += 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            const uint64_t match = ZeroBytes(word ^ pattern);
            const uint64_t stop = (word & 0x8080808080808080ull) | ZeroBytes(word);
            if (!(match | stop)) continue;
            // The first byte flagged (the lowest in memory order) decides.
            const int m = match ? __builtin_ctzll(match) : 64, b = stop ? __builtin_ctzll(stop) : 64;
            if (m < b) return int32_t(p - text) + m / 8 + 1;
            return p[b / 8] == 0 ? 0 : -1;
        }
    }
    for (;; ++p) {
        const auto b = uint8_t(*p);
        if (b == uint8_t(c)) return int32_t(p - text) + 1;
        if (b == 0) return 0;
        if (b >= 0x80) return -1;
    }
}

BUILTIN(F_StringPos) {
    const char* sub = ParamText(args, argc, 0);
    const char* text = ParamText(args, argc, 1);
    if (!*sub || !*text) {
        SetReal(result, 0.0);
        return;
    }
    if (!sub[1] && uint8_t(sub[0]) < 0x80) {
        const RValue* v = Arg(args, argc, 1);
        const RefString* s = RValue_Kind(v) == VALUE_STRING ? v->pRefString : nullptr;
        const int32_t at = FindAsciiChar(text, s && s->m_pText == text ? text + s->m_length : nullptr, sub[0]);
        if (at >= 0) {
            SetReal(result, double(at));
            return;
        }
    }
    SetReal(result, double(FindFrom(sub, text, 0)));
}

// string_pos, string_delete and string run inline (see VM_BuiltinKernels.h): the handler's work
// on the call's arguments at sp when they are of the kinds that read without a conversion or an
// error (texts, numbers for the positions; a real for string), what the call leaves placed; null
// for the handler otherwise.
inline bool IsText(const RValue& v) {
    return RValue_Kind(&v) == VALUE_STRING && v.pRefString && v.pRefString->m_pText;
}
inline bool IsNumber(const RValue& v) {
    const uint32_t kind = RValue_Kind(&v);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

uint8_t* RunStringPos(uint8_t* sp) {
    auto* args = reinterpret_cast<RValue*>(sp);
    if (!IsText(args[0]) || !IsText(args[1])) return nullptr;
    RValue result = VM_UndefinedResult();
    F_StringPos(result, nullptr, nullptr, 2, args);
    return VM_PlaceInlineResult<2>(sp, result);
}

uint8_t* RunStringDelete(uint8_t* sp) {
    auto* args = reinterpret_cast<RValue*>(sp);
    if (!IsText(args[0]) || !IsNumber(args[1]) || !IsNumber(args[2])) return nullptr;
    RValue result = VM_UndefinedResult();
    F_StringDelete(result, nullptr, nullptr, 3, args);
    return VM_PlaceInlineResult<3>(sp, result);
}

uint8_t* RunString(uint8_t* sp) {
    auto* args = reinterpret_cast<RValue*>(sp);
    if (RValue_Kind(&args[0]) != VALUE_REAL) return nullptr;
    char text[kRealTextRoom];
    const size_t length = RealToText(args[0].val, text);
    RValue result = VM_UndefinedResult();
    result.pRefString = RefString_CreateLen(text, int32_t(length));
    result.kind = VALUE_STRING;
    return VM_PlaceInlineResult<1>(sp, result);
}

BUILTIN(F_StringPosExt) {
    const char* sub = ParamText(args, argc, 0);
    const char* text = ParamText(args, argc, 1);
    const int32_t start = ParamI32(args, argc, 2);
    SetReal(result,
            (!*text || start < 0) ? 0.0 : double(FindFrom(sub, CharAt(args, argc, 1, text, start), start)));
}

int32_t LastMatchAtOrBefore(const char* sub, const char* text, int32_t c) {
    const int32_t m = Utf8_Length(sub);
    const int32_t length = Utf8_Length(text);
    if (c > length) c = length;
    // Character starts, so the search steps backwards over whole characters.
    std::vector<const char*> starts(static_cast<size_t>(length));
    const char* p = text;
    for (int32_t k = 0; k < length; ++k) {
        starts[size_t(k)] = p;
        p += Utf8_CharLength(p);
    }
    for (; c >= 1; --c) {
        if (Utf8_CompareN(starts[size_t(c - 1)], sub, m) == 0) return c;
    }
    return 0;
}

BUILTIN(F_StringLastPos) {
    const char* sub = ParamText(args, argc, 0);
    const char* text = ParamText(args, argc, 1);
    if (!*text) {
        SetReal(result, 0.0);
        return;
    }
    SetReal(result, double(LastMatchAtOrBefore(sub, text, Utf8_Length(text))));
}

BUILTIN(F_StringLastPosExt) {
    const char* sub = ParamText(args, argc, 0);
    const char* text = ParamText(args, argc, 1);
    const int32_t start = ParamI32(args, argc, 2);
    const int32_t subLength = Utf8_Length(sub);
    const int32_t length = Utf8_Length(text);
    if (start < 1 || subLength > length) {
        SetReal(result, 0.0);
        return;
    }
    const int32_t c = start < length - subLength + 1 ? start : length - subLength + 1;
    SetReal(result, double(LastMatchAtOrBefore(sub, text, c)));
}

BUILTIN(F_StringCount) {
    const char* sub = ParamText(args, argc, 0);
    const char* text = ParamText(args, argc, 1);
    int32_t count = 0;
    // Every match moves the search one character past its start, so matches may overlap. Both
    // texts ASCII: one character a byte, the matches the byte search's.
    if (size_t textLength, subLength; *sub && AsciiText(sub, subLength) && AsciiText(text, textLength)) {
        for (const char* p = text; (p = std::strstr(p, sub)); ++p) ++count;
        SetReal(result, double(count));
        return;
    }
    const int32_t m = Utf8_Length(sub);
    for (const char* p = text; *p; p += Utf8_CharLength(p)) {
        if (Utf8_CompareN(p, sub, m) == 0) ++count;
    }
    SetReal(result, double(count));
}

// ---- replacing, repeating, filtering, case ----

void Replace(RValue& result, int argc, RValue* args, bool all) {
    const char* text = ParamText(args, argc, 0);
    const std::string find = ParamText(args, argc, 1);
    const std::string replacement = ParamText(args, argc, 2);
    if (find.empty()) {
        SetText(result, text);
        return;
    }
    std::string out;
    if (size_t textLength, findLength; AsciiText(text, textLength) && AsciiText(find.c_str(), findLength)) {
        // One character a byte: the matches are the byte search's, the bytes between them copied.
        out.reserve(textLength);
        const char* p = text;
        for (const char* match; (match = std::strstr(p, find.c_str()));) {
            out.append(p, size_t(match - p));
            out += replacement;
            p = match + findLength;
            if (!all) break;
        }
        out.append(p);
        SetText(result, out.c_str());
        return;
    }
    out.reserve(std::strlen(text));
    const char* p = text;
    while (*p) {
        if (std::strncmp(p, find.c_str(), find.size()) == 0) {
            out += replacement;
            p += find.size();
            if (!all) {
                out.append(p);
                break;
            }
            continue;
        }
        const char* q = p;
        AppendChar(out, Utf8_DecodeChar(&q));
        p = q;
    }
    SetText(result, out.c_str());
}
BUILTIN(F_StringReplace) { Replace(result, argc, args, false); }
BUILTIN(F_StringReplaceAll) { Replace(result, argc, args, true); }

BUILTIN(F_StringRepeat) {
    const std::string text = ParamText(args, argc, 0);
    // Read whole: a count past 32 bits is not cut to its low bits (2^31 would read as none).
    const int64_t n = ParamWide(args, argc, 1);
    if (n > 0 && !text.empty()) {
        const int64_t length = int64_t(text.size());
        // A text longer than any string can hold is refused as the heap refuses a block.
        if (n > kRefStringMaxLength / length) {
            SetText(result, "");
            const uint64_t bytes = n > INT64_MAX / length ? UINT64_MAX : uint64_t(n * length) + 1;
            MemReportOutOfMemory(bytes);
            return;
        }
        const int64_t total = length * n;
        if (total == 1) return SetText(result, text.c_str());  // (one character: the shared record)
        // Made once at its final size, in the string's own block (a text of a gigabyte is not
        // built twice over), by copying what is already there, doubling each time.
        RefString* repeated = RefString_MakeRoom(int32_t(total));
        if (!repeated) return;  // the heap refused: reported, the result as it was
        char* out = repeated->m_pText;
        std::memcpy(out, text.data(), size_t(length));
        for (int64_t done = length; done < total;) {
            const int64_t step = done < total - done ? done : total - done;
            std::memcpy(out + done, out, size_t(step));
            done += step;
        }
        RValue_Free(&result);
        result.pRefString = repeated;
        result.flags = 0;
        result.kind = VALUE_STRING;
        return;
    }
    SetText(result, "");
}

// Case mapping works on the low 16 bits of each code point, as the wide-character mapping does;
// the mapping is Unicode's, so it does not depend on the environment's locale.
void MapCase(RValue& result, int argc, RValue* args, bool toLower) {
    const char* text = ParamText(args, argc, 0);
    std::string out;
    for (const char* p = text; *p;) {
        // ASCII: the letters A-Z and a-z are its only cased characters.
        if (const uint8_t b = uint8_t(*p); b < 0x80) {
            const bool flip = toLower ? (b >= 'A' && b <= 'Z') : (b >= 'a' && b <= 'z');
            out.push_back(char(flip ? b ^ 0x20 : b));
            ++p;
            continue;
        }
        uint32_t cp = Utf8_DecodeChar(&p);
        const utf8proc_int32_t low = utf8proc_int32_t(cp & 0xFFFF);
        const utf8proc_category_t category = utf8proc_category(low);
        if (toLower && category == UTF8PROC_CATEGORY_LU) cp = uint32_t(utf8proc_tolower(low));
        if (!toLower && category == UTF8PROC_CATEGORY_LL) cp = uint32_t(utf8proc_toupper(low));
        AppendChar(out, cp);
    }
    SetText(result, out.c_str());
}
BUILTIN(F_StringLower) { MapCase(result, argc, args, true); }
BUILTIN(F_StringUpper) { MapCase(result, argc, args, false); }

inline bool IsAsciiLetter(uint32_t c) { return (c >= 65 && c <= 90) || (c >= 97 && c <= 122); }
inline bool IsAsciiDigit(uint32_t c) { return c >= 48 && c <= 57; }

void Filter(RValue& result, int argc, RValue* args, bool letters, bool digits) {
    const char* text = ParamText(args, argc, 0);
    std::string out;
    for (const char* p = text; *p;) {
        const uint32_t cp = Utf8_DecodeChar(&p);
        if ((letters && IsAsciiLetter(cp)) || (digits && IsAsciiDigit(cp))) out.push_back(char(cp));
    }
    SetText(result, out.c_str());
}
BUILTIN(F_StringLetters) { Filter(result, argc, args, true, false); }
BUILTIN(F_StringDigits) { Filter(result, argc, args, false, true); }
BUILTIN(F_StringLettersDigits) { Filter(result, argc, args, true, true); }

BUILTIN(F_StringHashToNewline) {
    ValueText converted;
    const char* text;
    if (argc > 0 && args[0].kind == VALUE_STRING) {
        text = ParamText(args, argc, 0);
    } else {
        ValueToString(converted, Arg(args, argc, 0));
        text = converted.CStr();
    }
    std::string out;
    bool afterBackslash = false;
    for (const char* p = text; *p;) {
        const uint32_t cp = Utf8_DecodeChar(&p);
        if (cp == '#' && !afterBackslash) {
            out += "\r\n";
        } else {
            AppendChar(out, cp);
        }
        afterBackslash = cp == '\\';
    }
    SetText(result, out.c_str());
}

}  // namespace

const BuiltinRow kRows[] = {
    {"string", F_String, 1},
    {"real", F_Real, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_copy", F_StringCopy, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_pos", F_StringPos, 2},
    {"string_pos_ext", F_StringPosExt, 3},
    {"string_last_pos", F_StringLastPos, 2},
    {"string_last_pos_ext", F_StringLastPosExt, 3},
    {"string_count", F_StringCount, 2},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_repeat", F_StringRepeat, 2},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_hash_to_newline", F_StringHashToNewline, 1},
};

// The builtins the interpreter runs inline, and those it runs through their own runners.
const struct {
    vmbuiltin::Kernel kernel;
    BuiltinHandler handler;
} kInline[] = {
    {vmbuiltin::kStringCharAt, F_StringCharAt},
    {vmbuiltin::kStringCopy, F_StringCopy},
    {vmbuiltin::kOrd, F_Ord},
    {vmbuiltin::kReal, F_Real},
    {vmbuiltin::kStringLength, F_StringLength},
    {vmbuiltin::kChr, F_Chr},
    {vmbuiltin::kStringLower, F_StringLower},
    {vmbuiltin::kStringUpper, F_StringUpper},
};
const struct {
    vmbuiltin::Kernel kernel;
    BuiltinHandler handler;
    InlineBuiltinRunner runner;
} kInlineRunners[] = {
    {vmbuiltin::kStringPos, F_StringPos, RunStringPos},
    {vmbuiltin::kStringDelete, F_StringDelete, RunStringDelete},
    {vmbuiltin::kString, F_String, RunString},
};

void Builtins_RegisterString() {
    RegisterRows(kRows);
    for (const auto& k : kInline) VM_RegisterInlineBuiltin(k.kernel, k.handler);
    for (const auto& k : kInlineRunners) VM_RegisterInlineBuiltin(k.kernel, k.handler, k.runner);
}
