// The bytecode assembler: readable text in, instruction words out (syntax in README.md).
// Names stay symbolic: each variable or function operand is left holding only its flag bits, and
// the byte position of that operand word is recorded, in code order, under the name. Those lists
// are the future occurrence chains of "VARI" and "FUNC"; whoever places the code in a file adds
// the code's file offset and links them. String constants are interned into the given table and
// referenced by index. Bad input never throws: every faulty line adds "line N: ..." to errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamepack/StringTable.h"

namespace gamepack {

struct VariableUse {
    std::string name;
    int32_t kind;                    // the instance the accesses name (see README)
    std::vector<uint32_t> operands;  // byte positions of the variable-reference words
};

struct FunctionUse {
    std::string name;
    std::vector<uint32_t> operands;  // byte positions of the function-id operand words
};

struct Assembly {
    std::vector<uint8_t> code;
    std::vector<VariableUse> variables;  // in order of first use
    std::vector<FunctionUse> functions;  // in order of first use
    std::vector<std::string> errors;
    bool Ok() const { return errors.empty(); }
};

// `firstLine` numbers the first line of `source` in error texts, for text embedded in a larger file.
Assembly Assemble(std::string_view source, StringTable& strings, int firstLine = 1);

}  // namespace gamepack
