// The path registry: every path of the game under an integer index, the data file's "PATH" chunk
// first in chunk order, then the paths scripts create. Slots are never reused: a deleted path
// leaves an empty slot and a new path always takes the index after the last slot. A slot's name
// is an owned copy; a path assigned into an empty slot has none. Main thread only.
#pragma once

#include <cstdint>

#include "motion/Path_Class.h"

class DataReader;

// Start-up and the beginning of each chunk walk: an empty table.
void PathTable_Init();
// Frees every path and name; the table is empty.
void PathTable_Clear();
// The same, when the game data are released.
void PathTable_Free();
void PathTable_FreeAll();

// The "PATH" chunk: a count, one record offset per slot (0 an empty slot), records {name, kind,
// closed, precision, point count n, n points of three floats}. Every record, name and point list
// must lie inside the file; otherwise DataFileError names the chunk (the walk fails the load).
bool PATH_Load(const DataReader& chunk);

// A new empty path named "__newpath<index>"; its index.
int32_t PathTable_Add();
// A copy of the path at `index` in a new slot named like PathTable_Add's; -1 without that path.
int32_t PathTable_Duplicate(int32_t index);
// The target becomes a copy of the source (an empty target slot gets a new, unnamed path); false
// when either index is not valid, the source slot is empty, or both are the same (which raises
// "ERROR: Can not assign a path to itself!").
bool PathTable_Assign(int32_t target, int32_t source);
// Deletes the path and its name, leaving an empty slot; false when there was none.
bool PathTable_Delete(int32_t index);

CPath* PathTable_Get(int32_t index);
bool PathTable_Exists(int32_t index);
// The lowest index whose path's name equals `name` byte for byte; -1 when none.
int32_t PathTable_FindByName(const char* name);
// The slot's name; "<undefined>" for an invalid index or an empty slot, null for a path without one.
const char* PathTable_GetName(int32_t index);
// Slots that hold a path.
int32_t PathTable_Count();
// Slots, empty ones included.
int32_t PathTable_Size();
