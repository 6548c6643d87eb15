// Variable ids and names: the one numbering of user names (instance, global, local and struct
// member names share it) from 100000 in the order the player first meets them, the lookups that
// find or make an id, the names of ids for messages, and the "VARI" load pass that writes ids into
// the variable-reference operands of the bytecode. Builtin variable names keep the ids of the
// builtin-variable registry and never enter the name map.
// Invariants: an id never changes its name during a run; every stored name is a private copy.
// Main thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

class KQObjectBase;

inline constexpr int32_t kFirstUserVariableId = 100000;

// ---- the builtin-variable registry, as the numbering needs it ----
// Installed by the registry once it exists; until then no name is a builtin variable.
// find: the id of a builtin name (matched by its 31-bit hash alone) or -1.
// name: the name of a builtin id, or "<unknown built-in variable>".
struct BuiltinVariableLookup {
    int32_t (*find)(const char* name);
    const char* (*name)(int32_t id);
};
void CodeVariable_SetBuiltinLookup(const BuiltinVariableLookup& lookup);
// Restores the lookup that knows no builtin variable.
void CodeVariable_ResetBuiltinLookup();

// ---- lifecycle ----
// Start-up: an empty instance-variable list (capacity 8) and the name service of the object
// runtime routed here.
void CodeVariable_Init();
// Routes the object runtime's name service (find, make, name of id) to these tables.
void CodeVariable_InstallRuntimeServices();
// Empties the instance-variable list (capacity = expectedCount) and makes a fresh 128-slot map.
void InitVariableTables(int32_t expectedCount);
// Nothing: the names live until the process ends.
void CodeVariable_Shutdown();

// ---- lookups and creation ----
int32_t FindOrAddInstanceVariable(const char* name);
// Older data files: the global-name list.
int32_t FindOrAddGlobalVariable(const char* name);
// A member name at run time; the object is not used.
int32_t FindOrAddVariableSlot(KQObjectBase* object, const char* name);
// The map only: -1 for a builtin name or an unknown one.
int32_t FindSlotByName(const char* name);
int32_t FindObjectSlotByName(KQObjectBase* object, const char* name);
// Kinds 0, 1, 2 and 4 look in the map; a builtin name gives its index for any kind.
int32_t FindVariableForDebugger(const char* name, int32_t kind);

// The name of an id: a builtin's name, a user name, "<unknown built-in variable>" or
// "<unknown variable>". The text belongs to the tables.
const char* CodeVariable_NameOf(int32_t id);
int32_t CodeVariable_UserNameCount();

// ---- the "VARI" pass ----
// The three header values of the last pass (all 0 for an older or short chunk).
struct VariableHeader {
    int32_t globalCount;        // slot count of the global object (with instanceSlotCount), saves
    int32_t instanceSlotCount;  // initial slots of instances and structs; 0 in the file reads 2
    int32_t maxLocalCount;      // slots of the locals struct of a run
};
extern VariableHeader g_VariableHeader;

// Reads the chunk (its body and size) of the data file image (its start and size), numbers every
// record's name and patches its occurrence chain. The format version is the loaded header's;
// g_RuntimeJSMode (information flag 0x8000) must be set from the header before this pass.
// False only for a chunk shorter than 32 bytes (the tables are then emptied). A name that cannot
// be read, or a chain with an occurrence that is not bytecode of "CODE" (checked whole before
// anything is written; a chain ends after its count), fails the load: "Error on load" and exit 1.
bool VARI_Load(const uint8_t* chunk, uint32_t size, uint8_t* image, size_t imageSize);
