/*
 * Cuts a line into tokens and turns tokens into checked values. Tokenize records which tokens were
 * quoted, and IsWord and the number parsers refuse those, so a quoted "5" is not taken for the
 * number 5. Bad input leaves through the Error that Fail throws, and no state is kept between
 * calls.
 */
#include "gamepack/Text.h"

#include <cctype>
#include <charconv>

#include "gamepack/Error.h"

namespace gamepack {

void Fail(std::string message) { throw Error(std::move(message)); }

bool IsWord(const Token& token, std::string_view word) { return !token.quoted && token.text == word; }

bool IsIdentifier(std::string_view s) {
    // The cast matters because the character functions are undefined for negative values, which
    // bytes above 127 become where char is signed.
    if (s.empty() || !(std::isalpha(uint8_t(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(uint8_t(c)) || c == '_')) return false;
    return true;
}

bool IsFunctionName(std::string_view s) {
    // The runtime's internal builtins are named "@@Name@@".
    if (s.size() > 4 && s.substr(0, 2) == "@@" && s.substr(s.size() - 2) == "@@")
        return IsIdentifier(s.substr(2, s.size() - 4));
    return IsIdentifier(s);
}

// Returns -1 for a character that is no hexadecimal digit.
static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass over the line, with i at the next unread character. The comment character is looked for
// only between tokens and inside bare words, so a quoted string may contain it.
std::vector<Token> Tokenize(std::string_view line, char comment) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == comment) {
            break;
        } else if (c == '"') {
            // The token is kept even when its text stays empty, so "" still counts as an argument.
            Token token{{}, true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    token.text += d;
                    continue;
                }
                // A backslash at the very end of the line leaves closed false and is reported as
                // an unterminated string.
                if (i >= line.size()) break;
                char e = line[i++];
                switch (e) {
                    case '"':
                        token.text += '"';
                        break;
                    case '\\':
                        token.text += '\\';
                        break;
                    case 'n':
                        token.text += '\n';
                        break;
                    case 'r':
                        token.text += '\r';
                        break;
                    case 't':
                        token.text += '\t';
                        break;
                    case '0':
                        token.text += '\0';
                        break;
                    case 'x': {
                        // Both digits are bounds-checked before use, so a line ending in \x4 fails
                        // instead of reading past its end.
                        int hi = i < line.size() ? HexDigit(line[i]) : -1;
                        int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                        if (hi < 0 || lo < 0) Fail("\\x needs two hexadecimal digits");
                        // For \x41 this is 4 * 16 + 1 = 65, the letter A.
                        token.text += char(hi * 16 + lo);
                        i += 2;
                        break;
                    }
                    default:
                        Fail(std::string("unknown escape \\") + e);
                }
            }
            if (!closed) Fail("unterminated string");
            tokens.push_back(std::move(token));
        } else {
            size_t start = i;
            // A quote ends a bare word too, so name"x" yields two tokens without a blank between
            // them.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != comment && line[i] != '"')
                ++i;
            tokens.push_back(Token{std::string(line.substr(start, i - start)), false});
        }
    }
    return tokens;
}

// Reads sign, prefix and digits separately, so that the magnitude can be parsed unsigned and the
// whole int64 range fits.
int64_t ParseInt(const Token& token, int64_t lo, int64_t hi, const char* what) {
    std::string_view s = token.text;
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    int base = 10;
    // from_chars does not accept the 0x prefix itself, so it is stripped here. A lone "0x" is too
    // short for this branch and fails as a decimal at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // Comparing end with the end of the text rejects trailing characters such as 12a. A second
    // minus sign fails as well, because an unsigned parse takes none.
    if (token.quoted || s.empty() || ec != std::errc() || end != s.data() + s.size())
        Fail(std::string("expected ") + what + ", found '" + token.text + "'");
    // A magnitude of 2^63 is allowed with a minus sign alone, since INT64_MAX is one less.
    if (magnitude > (uint64_t(1) << 63) || (!negative && magnitude == (uint64_t(1) << 63)))
        Fail(std::string(what) + " out of range: " + token.text);
    // Negating magnitude - 1 and then subtracting 1 avoids overflow at INT64_MIN. For -5 it is -4
    // - 1 = -5, and for -0 the unsigned wrap gives -(-1) - 1 = 0.
    int64_t value = negative ? -int64_t(magnitude - 1) - 1 : int64_t(magnitude);
    if (value < lo || value > hi) Fail(std::string(what) + " out of range: " + token.text);
    return value;
}

// Expects a width from 1 to 64. Hexadecimal with a leading minus does not match the prefix test
// and goes through ParseInt, under the signed range.
uint64_t ParseBits(const Token& token, int width, const char* what) {
    std::string_view s = token.text;
    if (!token.quoted && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), value, 16);
        if (ec != std::errc() || end != s.data() + s.size())
            Fail(std::string("expected ") + what + ", found '" + token.text + "'");
        // Width 64 is tested first because shifting a 64-bit value by 64 is undefined. With width
        // 16, 0x1FFFF leaves 1 after the shift and is refused.
        if (width < 64 && value >> width) Fail(std::string(what) + " out of range: " + token.text);
        return value;
    }
    int64_t lo = width == 64 ? INT64_MIN : -(int64_t(1) << (width - 1));
    int64_t hi = width == 64 ? INT64_MAX : (int64_t(1) << (width - 1)) - 1;
    uint64_t bits = uint64_t(ParseInt(token, lo, hi, what));
    // The mask drops the sign extension: -1 at width 16 becomes 0xFFFF.
    return width == 64 ? bits : bits & ((uint64_t(1) << width) - 1);
}

double ParseDouble(const Token& token) {
    const std::string& s = token.text;
    double value = 0;
    // from_chars ignores the locale, so the decimal separator is a point on any machine.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (token.quoted || s.empty() || ec != std::errc() || end != s.data() + s.size())
        Fail("expected a number, found '" + s + "'");
    return value;
}

int32_t ParseInt32(const Token& token) {
    return int32_t(ParseInt(token, INT32_MIN, INT32_MAX, "a 32-bit integer"));
}

bool ParseBool(const Token& token) {
    if (IsWord(token, "true") || token.text == "1") return true;
    if (IsWord(token, "false") || token.text == "0") return false;
    Fail("expected true or false, got '" + token.text + "'");
}

}  // namespace gamepack
