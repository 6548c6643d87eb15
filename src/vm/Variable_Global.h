// Global variables: the cells of the global object keyed by variable id, the byte table of
// declared globals, the globals section of saved games, and the global-scope chain of the
// JavaScript-style runtime (read, assign, delete walking from the global-scope object outward
// through the scopes' outer links, only scopes with a non-zero slot count taking part).
// The access entry points (GetGlobalVariable, SetGlobalVariable, ScopeChain_*, IsGlobalDeclared)
// are declared in VM_Variables.h. Invariants: a global cell that was unset before a store gets
// the flags 7 (enumerable, configurable, writable); an overwritten cell keeps its flags; a save
// whose global count differs from the running game's restores nothing. Main thread only.
#pragma once

#include <cstdint>

class ValueStream;

inline constexpr int32_t kGlobalDeclaredInitialCount = 10000;

// One byte per global, indexed by variable id - 100000; 1 = declared.
struct GlobalDeclaredTableRecord {
    int32_t count;
    uint8_t* entries;
};
extern GlobalDeclaredTableRecord GlobalDeclaredTable;

// (Re)allocates the table with 10000 zero entries (start-up).
void InitGlobalDeclaredTable();
// Replaces the table by `count` zero entries; 0 (or less) frees it. False when memory ran out
// (the table is then left as it was).
bool GlobalDeclaredTable_Resize(int32_t count);

// The running game's global count: the variable chunk's global-variable count.
int32_t GlobalVariables_Count();
// The variable id that value i of the saved globals stands for. The saved set is the first
// GlobalVariables_Count() user ids (100000 upward), the same for save and load.
int32_t GlobalVariables_SaveId(int32_t i);

// The globals section of a saved game: the global count, that many values, the declared table's
// count and its entries, every number an s32. False when the buffer refused a write.
bool SaveGlobalVariables(ValueStream* buffer);
// Reads the section back. A different global count raises "Save game format has changed"; short
// or malformed data (a declared-table count below 0 or beyond what the bytes can hold included)
// returns false. In both cases nothing is changed: values and entries are read whole first.
bool LoadGlobalVariables(ValueStream* buffer);
