// Builtin function table and function ids. Every function that bytecode can call has one integer
// id: a builtin is its position in the table (registration order), script i is 100000 + i, an
// extension function e is 500000 + e. The data file names functions by text only; the "FUNC" load
// pass resolves each name once and writes the id into the call operands, so running code never
// looks a name up. Invariants: records are only appended (an id never changes), the first record
// of a name is the one lookups find. Main thread only; nothing is locked.
#pragma once

class DataReader;

#include <cstddef>
#include <cstdint>

#include "runtime/Object.h"

inline constexpr int32_t kScriptFunctionIdBase = 100000;
inline constexpr int32_t kCallFunctionPointerId = 499999;  // first argument holds the script's id
inline constexpr int32_t kExtensionFunctionIdBase = 500000;
inline constexpr int32_t kBuiltinTableGrowth = 500;

struct BuiltinFunctionRecord {
    char name[64];  // a longer name keeps its first 63 characters here; BuiltinFunctionName has it whole
    BuiltinHandler handler;
    int32_t argumentCount;  // -1: any number (the handlers check their own arguments)
    int32_t reserved;       // always -1
};
static_assert(sizeof(BuiltinFunctionRecord) == 80, "an 80-byte record");

// ---- the table ----
// The flag is accepted and not kept. No duplicate check: a second registration gets its own id.
void RegisterBuiltin(const char* name, BuiltinHandler handler, int32_t argumentCount, int32_t flag);
// The first record of exactly that name gets the handler; an unknown name changes nothing.
void ReplaceBuiltin(const char* name, BuiltinHandler handler);
// Fills the outputs for 0 <= id < count; leaves them untouched otherwise (callers preset them).
void GetBuiltinRecord(int32_t id, BuiltinFunctionRecord** record, BuiltinHandler* handler, int32_t* argumentCount);
// The handler builtin `id` holds now (null outside the table): what a call site that runs a
// builtin's work inline checks first, since ReplaceBuiltin may have given the id another handler.
extern BuiltinFunctionRecord* g_BuiltinRecords;
extern int32_t g_BuiltinCount;
inline BuiltinHandler BuiltinHandlerAt(int32_t id) {
    return uint32_t(id) < uint32_t(g_BuiltinCount) ? g_BuiltinRecords[id].handler : nullptr;
}
// Whether a builtin's binding may have changed under prepared code: set when, while any buffer
// holds a prepared form, an id gets another handler (ReplaceBuiltin, the table freed) or an inline
// kernel another handler (BuiltinBindings_Changed); cleared when the last holder lets go. Until it
// is set, a call site prepared for an id's handler still finds that handler there.
extern bool g_BuiltinBindingsChanged;
void BuiltinBindings_Changed();
// The preparation pass's count of buffers holding a prepared form: +1 as one is attached, -1 as
// it is released.
void BuiltinBindings_CodeHeld(int32_t delta);
// The whole name of a builtin id (null outside the table).
const char* BuiltinFunctionName(int32_t id);
// The name CurrentBuiltinName holds while builtin `id` (one of the table's) runs: its record's, or
// its whole name kept beside the table where the record holds it cut.
inline const char* BuiltinRunningName(int32_t id) {
    const BuiltinFunctionRecord& record = g_BuiltinRecords[id];
    return record.name[sizeof record.name - 2] ? BuiltinFunctionName(id) : record.name;
}
int32_t BuiltinFunctionCount();
int32_t BuiltinFunctionCapacity();
// Frees the table (count and capacity 0). FreeBuiltins, the shutdown step, does this.
void CodeFunction_FreeTable();
void FreeBuiltins();

// ---- extension functions, as the table needs them ----
// Installed by the extension loader; null members: no extension functions.
struct ExtensionFunctionHooks {
    int32_t (*find)(const char* name);  // extension id or -1
    void (*call)(int32_t extensionId, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
};
extern ExtensionFunctionHooks g_ExtensionFunctions;

// ---- names to ids ----
// Presets id to -1. A script hides an extension function, which hides a builtin of that name.
bool FindFunctionByName(const char* name, int32_t* id);
// The name of any function id ("<unknown>" when nothing has that id), for messages and traces.
const char* FunctionNameOf(int32_t id);

// The "FUNC" pass over a chunk (its body and size) of the data file image (start and size):
// every name resolved, every occurrence of its chain overwritten with its id. A name that does not
// resolve reports "Error on load\nUnable to find function %s\n" and ends the process with exit
// code 1. So does a chain with an occurrence whose call words are not bytecode of "CODE": the
// chain is checked whole before anything is written, and it ends after its count.
bool FUNC_Load(const uint8_t* chunk, uint32_t size, uint8_t* image, size_t imageSize);
// The "FUNC" chunk as the chunk walk loads it: the read-only check of every record and chain
// (FUNC_Check, which throws DataFileError and then patches nothing), then the pass above.
bool FUNC_Load(const DataReader& chunk, uint32_t version);
