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

#include "gamepack/Assembler.h"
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

// ---- variable and function references ("VARI", "FUNC") ----
// The chains are written into code already in the form: records list the absolute file offsets
// of the operand words the assembler recorded, and the writers link them (README: "Recorded
// operand positions"). A writer placed before the code it links, an operand linked twice or a
// distance too wide for its field is an Error.

struct VariableRecord {
    std::string name{};              // empty: name offset 0 (ends a newer-format list)
    int32_t kind = -1;               // the compiler's instance kind (newer format)
    int32_t compilerId = -1;         // the compiler's id (newer format)
    std::vector<uint32_t> operands{};  // file offsets of the variable-reference words
};

struct FunctionRecord {
    std::string name{};
    std::vector<uint32_t> operands{};  // file offsets of the call operands
};

// The order in which a chain visits its occurrences: code order (positive distances) or the
// reverse (negative distances, the chain walks backwards through the code).
enum class ChainOrder { CodeOrder, Reversed };

// One record per (name, instance kind) and per function name, in order of first use over the
// blocks in map order, each with the operands of every placement of its blocks.
std::vector<VariableRecord> CollectVariables(const std::map<std::string, Assembly>& code,
                                             const std::map<std::string, std::vector<uint32_t>>& placements);
std::vector<FunctionRecord> CollectFunctions(const std::map<std::string, Assembly>& code,
                                             const std::map<std::string, std::vector<uint32_t>>& placements);

struct VariableHeaderValues {
    uint32_t globalCount = 0;
    uint32_t instanceSlotCount = 0;
    uint32_t maxLocalCount = 0;
};

// Format 15 and later: header and 20-byte records; before: 12-byte records. Distances go into
// the low 28 (29 before format 15) bits of each reference word; bits above are kept.
void WriteVariChunk(FormWriter& form, const std::vector<VariableRecord>& records, uint32_t version,
                    const VariableHeaderValues& header, ChainOrder order = ChainOrder::CodeOrder);
// Format 15 and later: a count, then records; an occurrence is the operand word. Before: records
// only, an occurrence is the call's instruction word. The operand word holds the whole distance.
void WriteFuncChunk(FormWriter& form, const std::vector<FunctionRecord>& records, uint32_t version,
                    ChainOrder order = ChainOrder::CodeOrder);

// ---- scripts ("SCPT") and global initialisation code ("GLOB") ----
struct ScriptRecord {
    std::string name{};
    uint32_t codeIndex = 0;          // bit 31 is a flag passed on to the code entry
    bool empty = false;              // an entry whose offset is 0
    std::optional<std::string> text{};  // files without code: the second field names this text
};
void WriteScriptChunk(FormWriter& form, const std::vector<ScriptRecord>& scripts);
void WriteGlobChunk(FormWriter& form, const std::vector<uint32_t>& codeIndexes);

}  // namespace gamepack
