// Line-level text helpers shared by the assembler and the description reader: tokens with quoted
// strings and comments, and number parsing with ranges. Every failure is an Error whose text
// names what was expected; callers add the line number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gamepack {

struct Token {
    std::string text;  // for a quoted token, the text with its escapes decoded
    bool quoted = false;
};

[[noreturn]] void Fail(std::string message);

// Splits at blanks; `comment` outside a string ends the line. Strings take the escapes
// \" \\ \n \r \t \0 and \xHH (one byte, so any UTF-8 can be spelled out).
std::vector<Token> Tokenize(std::string_view line, char comment);

bool IsIdentifier(std::string_view text);
// An identifier, or the "@@Name@@" form of the runtime's internal builtins.
bool IsFunctionName(std::string_view text);
bool IsWord(const Token& token, std::string_view word);  // an unquoted token equal to `word`

// Decimal, or hexadecimal with "0x"; either may start with '-'. The value must lie in [lo, hi].
int64_t ParseInt(const Token& token, int64_t lo, int64_t hi, const char* what);

// A constant of `width` bits: decimal within the signed range, or hexadecimal as a raw bit pattern
// (so 0xFFFF spells the int16 -1 and 0xFFFFFFFFFFFFFFFF the int64 -1).
uint64_t ParseBits(const Token& token, int width, const char* what);

double ParseDouble(const Token& token);

// A signed 32-bit decimal or hexadecimal integer.
int32_t ParseInt32(const Token& token);
// "true" or 1, "false" or 0.
bool ParseBool(const Token& token);

}  // namespace gamepack
