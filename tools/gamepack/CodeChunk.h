// Writers of the code entries: the "CODE" chunk of a data file (both record layouts) and the
// debug-information file (".kqdebug") that gives entries their line tables and source texts.
// Newer layout (bytecode version 15 and later): 20-byte records whose bytecode position is
// relative to its own field, so several entries share one block at different start offsets; each
// block is written once, after the records. Older layout: {name, length} and the entry's own copy
// of its bytecode right after it (no start offsets). Misuse is an Error, nothing half-written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamepack/FormWriter.h"

namespace gamepack {

struct CodeEntry {
    std::string name;          // empty: no name (offset 0)
    std::string block;         // the bytecode block the entry runs
    uint32_t startOffset = 0;  // newer layout only
    uint16_t locals = 0;       // newer layout only
    uint16_t arguments = 0;    // 13 bits, newer layout only
    uint8_t flags = 0;         // 3 bits (1 arguments object, 2 locals outlive, 4 no locals)
};

// Writes the chunk into the form; returns where each block's first byte landed (per placement).
std::map<std::string, std::vector<uint32_t>> WriteCodeChunk(FormWriter& form, const std::vector<CodeEntry>& entries,
                                                             const std::map<std::string, std::vector<uint8_t>>& blocks,
                                                             uint32_t bytecodeVersion);

// Per code entry (by code index) of the debug-information file.
struct CodeDebugInfo {
    std::vector<std::pair<int32_t, int32_t>> lines;  // {bytecode offset, source character position}
    std::optional<std::string> source;
    bool hasLineTable = true;  // false: the entry's record offset is 0
};

// A whole ".kqdebug" file: FORM of "DBGI" (line-table records), "SCPT" (source texts) and an
// empty "INST".
std::vector<uint8_t> BuildDebugInfoFile(const std::vector<CodeDebugInfo>& entries);

}  // namespace gamepack
