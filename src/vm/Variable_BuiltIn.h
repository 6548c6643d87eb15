// The builtin-variable registry: a fixed table of 500 records whose index is the variable id,
// filled at start-up in one fixed order (89 instance variables, ids 0 to 88, then the global
// ones from 89, the six platform variables last: 213 in all), with a name map for the load-time
// lookup. Running code never looks a name up: the machine calls the getter or setter by id.
// Invariants: a registered id never changes for the life of the process; a record can be set
// exactly when it has a setter. The record type and the table accessors are in VM_Variables.h.
// Main thread only; nothing is locked.
#pragma once

#include <cstdint>

#include "vm/VM_Variables.h"

using BuiltinGetter = BuiltinVariableGetter;
using BuiltinSetter = BuiltinVariableSetter;

inline constexpr int32_t kBuiltinVariableCapacity = 500;
inline constexpr int32_t kBuiltinVariableIdLimit = 9999;  // any id up to this may be a builtin
inline constexpr int32_t kBuiltinNoIndex = int32_t(0x80000000u);

// ---- lifecycle (start-up and shutdown) ----
// A fresh 128-slot name map, all records cleared, then both groups registered and the lookup
// installed into the variable-id numbering. Called once before any code is loaded.
void InitBuiltinVariables();
void RegisterInstanceBuiltinVariables();
// Stores the current count as the instance/global boundary, then registers the global group;
// ends with RegisterOsVariables.
void RegisterGlobalBuiltinVariables();
// The six platform variables that end the table.
void RegisterOsVariables();
// Frees the name copies, clears the table (count 0) and frees the global-declared table. The
// name map is left as it is.
void FreeBuiltinVariables();

// ---- lookups ----
// The id whose stored name hash equals the name's 31-bit hash (texts are not compared), or -1.
int32_t FindBuiltinVariable(const char* name);
// The record's name, or "<unknown built-in variable>" outside 0..count-1.
const char* BuiltinVariableName(int32_t id);
// The count of registered variables (also BuiltinVariable_Count()).
extern int32_t BuiltinVariableCount;

// ---- the pending accessors ----
// The getters and setters of the variables whose engine state does not exist yet (rooms,
// views, input, physics, the game clock...). The getter yields undefined, the setter stores
// nothing; both succeed. Kept distinct so the records still waiting can be listed.
bool PendingBuiltinGetter(CInstance* self, int32_t arrayIndex, RValue* result);
bool PendingBuiltinSetter(CInstance* self, int32_t arrayIndex, const RValue* value);
bool BuiltinVariable_IsPending(int32_t id);

// ---- table helpers of the lifecycle entry points ----
// Fresh 128-slot name map and cleared records (count 0).
void BuiltinVariable_InitTable();
// Name copies freed, records cleared, count 0; the name map is kept.
void BuiltinVariable_FreeTable();
// Hands FindBuiltinVariable and BuiltinVariableName to the variable-id numbering.
void BuiltinVariable_InstallLookup();
