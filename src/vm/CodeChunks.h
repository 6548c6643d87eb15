// The loader's view of the string, code, variable and function chunks. The first pass records
// the string table and the code-entry table, each checked whole (every string ends inside the
// file, every code record and its bytecode lie inside it), and remembers where the bytecode is.
// Before the variable and function passes patch the bytecode in place, their records are walked
// here read-only: names must be strings of the file, occurrence counts are bounded by the
// bytecode, every occurrence of a chain must lie inside the bytecode, and no two occurrences of
// any chain (a chain coming back to one, or two chains meeting) share their instruction; a chunk
// that fails is not patched at all. Bytecode of formats below 15 is rewritten to the current numbering in the
// full walk. The global-script and game-end lists are kept here too.
#pragma once

#include <cstdint>

class DataReader;

// First pass. Each throws DataFileError.
void STRG_Keep(const DataReader& chunk);
void CODE_Keep(const DataReader& chunk, uint32_t version);
// Read-only checks of the chains, before the owners' passes patch them.
void VARI_Check(const DataReader& chunk, uint32_t version);
void FUNC_Check(const DataReader& chunk, uint32_t version);
// "SCPT": a count of record offsets; each record {name, code index (or source text)} inside the
// file, its name a string of the file.
void SCPT_Check(const DataReader& chunk);

// Full walk: the old-numbering rewrite of every entry's bytecode (nothing from format 15 on).
void CODE_RewriteOldBytecode(const DataReader& chunk, uint32_t version);

// "GLOB" and "QVEN": a count and that many code ids.
struct CodeIdList {
    uint32_t count = 0;
    const uint8_t* ids = nullptr;
    int32_t At(uint32_t i) const;
};
CodeIdList CodeIdList_Keep(const DataReader& chunk);
extern CodeIdList g_GlobalScripts;
extern CodeIdList g_GameEndScripts;

// The kept tables.
uint32_t StringTable_Count();
// The text of string i (null outside the table).
const char* StringTable_Get(uint32_t i);
uint32_t CodeTable_Count();
bool CodeTable_Present();
// True when [offset, offset + size) lies inside the bytecode of some code entry.
bool Bytecode_Contains(uint64_t offset, uint64_t size);

void CodeChunks_Clear();
