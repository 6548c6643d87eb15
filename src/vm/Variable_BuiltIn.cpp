// The builtin-variable table and its name map. The map is keyed by the registering code's own
// name texts (constant strings that outlive the table) and the lookup matches by stored hash
// alone, so a different text with the same 31-bit hash finds the same id; the record keeps its
// own copy of the name for messages. Registration beyond the 500 records is refused with a
// message box and registers nothing.
#include "vm/Variable_BuiltIn.h"

#include <cstring>

#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "vm/Code_Variable.h"

int32_t BuiltinVariableCount = 0;
// The fixed table's boundary; RegisterGlobalBuiltinVariables stores it again at registration.
int32_t BuiltinInstanceVariableCount = 89;
BuiltinVariableRecord g_BuiltinVariableRecords[kBuiltinVariableCapacity];

namespace {

CHashTable<const char*, int32_t> s_names;

char* CopyName(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    auto* copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}

void FreeRecordNames() {
    for (BuiltinVariableRecord& record : g_BuiltinVariableRecords) {
        MemFree(const_cast<char*>(record.name));
        record = BuiltinVariableRecord{};
    }
}

}  // namespace

// ---- table lifecycle helpers (the lifecycle entry points are in Variable_Lifecycle.cpp) ----

void BuiltinVariable_InitTable() {
    s_names.Init(128);
    FreeRecordNames();
    BuiltinVariableCount = 0;
}

void BuiltinVariable_FreeTable() {
    FreeRecordNames();
    BuiltinVariableCount = 0;
}

void BuiltinVariable_InstallLookup() { CodeVariable_SetBuiltinLookup({FindBuiltinVariable, BuiltinVariableName}); }

// ---- registration ----

int32_t AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    if (BuiltinVariableCount >= kBuiltinVariableCapacity) {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return -1;
    }
    const int32_t id = BuiltinVariableCount;
    BuiltinVariableRecord& record = g_BuiltinVariableRecords[id];
    MemFree(const_cast<char*>(record.name));
    record.name = CopyName(name);
    record.getter = getter;
    record.setter = setter;
    record.canSet = setter != nullptr;
    record.getReal = nullptr;
    record.setReal = nullptr;
    if (name) s_names.Insert(name, id);
    ++BuiltinVariableCount;
    return id;
}

// ---- lookups ----

int32_t FindBuiltinVariable(const char* name) {
    if (!name) return -1;
    using Map = CHashTable<const char*, int32_t>;
    const uint32_t hash = Map::StoredHash(name);
    const Map::Slot* slots = s_names.Slots();
    const uint32_t mask = s_names.SlotCount() - 1;
    uint32_t index = hash & mask;
    for (uint32_t distance = 0; distance <= mask; ++distance, index = (index + 1) & mask) {
        const Map::Slot& slot = slots[index];
        if (slot.hash == 0) return -1;
        if (slot.hash == hash) return slot.value;
        // A resident nearer its home than this probe means the name would have displaced it.
        if (((index - slot.hash) & mask) < distance) return -1;
    }
    return -1;
}

const char* BuiltinVariableName(int32_t id) {
    if (id < 0 || id >= BuiltinVariableCount || !g_BuiltinVariableRecords[id].name) return "<unknown built-in variable>";
    return g_BuiltinVariableRecords[id].name;
}

int32_t BuiltinVariable_Count() { return BuiltinVariableCount; }

const BuiltinVariableRecord* BuiltinVariable_Get(int32_t id) {
    return id >= 0 && id < BuiltinVariableCount ? &g_BuiltinVariableRecords[id] : nullptr;
}

void BuiltinVariable_Clear() {
    BuiltinVariable_FreeTable();
    s_names.Destroy();
    CodeVariable_ResetBuiltinLookup();
}

// ---- the pending accessors ----

bool PendingBuiltinGetter(CInstance*, int32_t, RValue* result) {
    RValue_SetUndefined(result);
    return true;
}

bool PendingBuiltinSetter(CInstance*, int32_t, const RValue*) { return true; }

bool BuiltinVariable_IsPending(int32_t id) {
    const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
    return record && (record->getter == PendingBuiltinGetter || record->setter == PendingBuiltinSetter);
}
