// The game's extension packages, read from the data file's "EXTN" chunk, their start-up and the
// calls of their functions by id. The list has one slot per package record of the last chunk
// read; a slot may be empty (offset 0 in the chunk, or the package start-up drops), and every walk
// passes empty slots over. Start-up defines every function in the external-call table and builds
// two tables indexed by extension id (0 .. the largest id): the table index of the library
// function and whether the id belongs to a function at all. Main thread only.
#pragma once

#include <cstdint>

class CExtensionPackage;
class CInstance;
class DataReader;
struct KQCorvaneInterface;
struct RValue;

// Ids above this fail the chunk: they would size the id tables.
inline constexpr int32_t kExtensionMaxFunctionId = 1000000;

// Fills the list from the chunk, replacing what an earlier load left. Every count and offset is
// checked against the chunk and the file image: a record that does not fit fails the load through
// the reader (DataFileError naming the chunk).
void LoadExtensionChunk(const DataReader& chunk);

int32_t Extension_PackageCount();
// Null for an empty slot or an index outside the list.
CExtensionPackage* Extension_GetPackage(int32_t index);
// Deletes the slot's package; the slot stays, empty.
void Extension_RemovePackage(int32_t index);
// Deletes every package, empties the list and the id tables.
void Extension_FreeAll();

// ---- start-up ----
// Drops the package named "OndrelGames", defines the constants and every function, rebuilds the
// id tables and calls each library's initialisation export with the table and its size.
void Extension_Prepare(const KQCorvaneInterface* table);
// The largest id of the tables (0 without functions); -1 for ids outside them.
int32_t Extension_MaxId();
int32_t Extension_LibraryIndex(int32_t extensionId);
int32_t Extension_DispatchKind(int32_t extensionId);
// The integer behind the table's slot 54; the player never reads it.
extern int32_t g_ExtensionData;

// ---- calls by id ----
// True when the id names a defined function, whose call then goes to the library (a failed
// definition or another argument count leaves the number 0); false, with nothing called,
// otherwise.
bool CallExtensionFunction(CInstance* self, CInstance* other, int32_t extensionId, int32_t argCount, RValue* args,
                           RValue* result);
bool CallExtensionFunctionById(CInstance* self, CInstance* other, int32_t functionId, int32_t argCount, RValue* args,
                               RValue* result);
// The id of the first package's function of that name (a negative id lets the walk go on); -1.
int32_t ExtensionFunctionIdByName(const char* name);
// The defined argument count of the id; a negative count only when no later package has a
// non-negative one; -100 when no package has the id.
int32_t ExtensionFunctionArgCount(int32_t extensionId);
// Points the machine's function lookups and calls of extension ids here.
void Extension_InstallCallHooks();
