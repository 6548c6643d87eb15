// Global variables, the declared-globals table, the saved-game section and the scope chain.
// The global object has no slot array, so every global is a property-map cell keyed by its id.
// Loading a save is all-or-nothing: the values and table entries are read into scratch storage
// and committed only once the whole section has been read and checked, so neither a different
// game's save nor a cut or corrupted one can leave the globals half restored.
#include "vm/Variable_Global.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/JS_Call.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/ValueStream.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Errors.h"
#include "vm/VM_SaveValue.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

GlobalDeclaredTableRecord GlobalDeclaredTable = {0, nullptr};

namespace {

constexpr uint32_t kNewCellFlags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;
// A scope chain longer than this is taken to be a cycle and not followed further.
constexpr int32_t kMaxScopeDepth = 1 << 16;

void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// The object's own cell for the id, without creating one.
RValue* OwnCell(KQObjectBase* obj, int32_t id) {
    if (obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity)) return &obj->m_slots[id];
    return obj->m_propertyMap ? obj->FindProperty(id) : nullptr;
}

bool IsSet(const RValue* cell) { return cell && RValue_Kind(cell) != VALUE_UNSET; }

bool HoldsAccessor(const RValue* v) {
    const uint32_t kind = RValue_Kind(v);
    return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->pObj &&
           v->pObj->m_objectKind == OBJECT_KIND_ACCESSOR;
}

// Makes the cell a new empty array (write barrier with its container).
void MakeArrayCell(RValue* cell, KQObjectBase* container) {
    RefDynamicArrayOfRValue* array = NewArrayObject();
    RValue_Free(cell);
    cell->pRefArray = array;
    cell->flags = 0;
    cell->kind = VALUE_ARRAY;
    GCWriteBarrier(container, array);
}

// The handler of the builtin function with exactly this name, or null. A script or extension
// function of the same name hides the builtin from the name lookup, so the table is then
// searched directly.
BuiltinHandler BuiltinFunctionHandler(const char* name) {
    if (!name) return nullptr;
    int32_t id = -1;
    FindFunctionByName(name, &id);
    if (id >= kScriptFunctionIdBase || id < 0) {
        if (id < 0) return nullptr;
        id = -1;
        for (int32_t i = 0, n = BuiltinFunctionCount(); i < n && id < 0; ++i) {
            const char* builtin = BuiltinFunctionName(i);
            if (builtin && std::strcmp(builtin, name) == 0) id = i;
        }
        if (id < 0) return nullptr;
    }
    BuiltinFunctionRecord* record = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argumentCount = 0;
    GetBuiltinRecord(id, &record, &handler, &argumentCount);
    return handler;
}

// The scopes that take part in the chain, from the global-scope object outward.
template <typename Visit>
void ForEachScope(Visit visit) {
    int32_t depth = 0;
    for (KQObjectBase* scope = g_pGlobalObject; scope && depth < kMaxScopeDepth;
         scope = scope->OuterScope(), ++depth) {
        if (scope->m_slotCount == 0) continue;
        if (visit(scope)) return;
    }
}

// The first scope whose own cell for the id holds a set value.
RValue* FirstSetCell(int32_t id, KQObjectBase** owner) {
    RValue* found = nullptr;
    ForEachScope([&](KQObjectBase* scope) {
        RValue* cell = OwnCell(scope, id);
        if (!IsSet(cell)) return false;
        found = cell;
        *owner = scope;
        return true;
    });
    return found;
}

}  // namespace

// ---- the declared table ----

bool GlobalDeclaredTable_Resize(int32_t count) {
    if (count <= 0) {
        MemFree(GlobalDeclaredTable.entries);
        GlobalDeclaredTable = {0, nullptr};
        return true;
    }
    auto* entries = static_cast<uint8_t*>(MemAlloc(size_t(count), MEM_SITE, true));
    if (!entries) return false;
    MemFree(GlobalDeclaredTable.entries);
    GlobalDeclaredTable = {count, entries};
    return true;
}

bool IsGlobalDeclared(int32_t id) {
    const int64_t index = int64_t(id) - kFirstUserVariableId;
    return index >= 0 && index < GlobalDeclaredTable.count && GlobalDeclaredTable.entries[index] != 0;
}

void SetGlobalDeclared(int32_t id, bool declared) {
    const int64_t index = int64_t(id) - kFirstUserVariableId;
    if (index >= 0 && index < GlobalDeclaredTable.count) GlobalDeclaredTable.entries[index] = declared ? 1 : 0;
}

// ---- globals ----

bool GetGlobalVariable(int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow) {
    SetUnset(result);
    KQObjectBase* global = g_pGlobalObject;
    if (!global || global->m_slotCount == 0) return false;
    RValue* cell = global->GetPropertyRef(id);
    if (!cell) return false;
    if (writeMode && RValue_Kind(cell) != VALUE_ARRAY) MakeArrayCell(cell, global);
    CurrentAccessOwner = global;
    bool ok = GetValueAtIndex(result, cell, global, arrayIndex, writeMode, grow);
    CurrentAccessOwner = nullptr;
    if (RValue_Kind(result) == VALUE_UNSET) {
        if (BuiltinHandler handler = BuiltinFunctionHandler(VariableNameOf(id))) {
            RValue_SetObject(result, NewNativeFunctionObject(handler));
            ok = true;
        }
    }
    return ok;
}

void SetGlobalVariable(int32_t id, int32_t arrayIndex, const RValue* value) {
    KQObjectBase* global = g_pGlobalObject;
    if (!global) return;
    GCOwnerScope owner(global);
    if (global->m_slotCount == 0) return;
    RValue* cell = global->GetPropertyRef(id);
    if (!cell) return;
    const uint32_t flags = cell->flags;
    const bool wasUnset = RValue_Kind(cell) == VALUE_UNSET;
    SetValueAtIndex(cell, value, global, arrayIndex);
    cell->flags = wasUnset ? kNewCellFlags : flags;
}

// ---- the scope chain ----

bool ScopeChain_GetVariable(int32_t id, int32_t arrayIndex, RValue* result) {
    SetUnset(result);
    bool found = false;
    ForEachScope([&](KQObjectBase* scope) {
        RValue* cell = OwnCell(scope, id);
        if (!cell) return false;
        CurrentAccessOwner = scope;
        GetValueAtIndex(result, cell, scope, arrayIndex, false, false);
        CurrentAccessOwner = nullptr;
        if (RValue_Kind(result) == VALUE_UNSET) return false;
        found = true;
        if (HoldsAccessor(result)) {
            RValue accessor = *result;  // the accessor object is kept alive by its cell
            SetUnset(result);
            JS_CallGetter(scope, result, &accessor);
        }
        return true;
    });
    return found;
}

void ScopeChain_SetVariable(int32_t id, int32_t arrayIndex, const RValue* value) {
    KQObjectBase* scope = nullptr;
    RValue* cell = FirstSetCell(id, &scope);
    if (!cell) {
        scope = g_pGlobalObject;
        if (!scope || scope->m_slotCount == 0) return;
        cell = scope->GetPropertyRef(id);
        if (!cell) return;
    }
    if (HoldsAccessor(cell)) {
        JS_CallSetter(scope, value, cell);
        return;
    }
    const uint32_t flags = cell->flags;
    const bool wasUnset = RValue_Kind(cell) == VALUE_UNSET;
    GCPushRoot(scope);
    SetValueAtIndex(cell, value, scope, arrayIndex);
    GCPopRoots(1);
    cell->flags = wasUnset ? kNewCellFlags : flags;
}

bool ScopeChain_DeleteVariable(int32_t id, int32_t) {
    KQObjectBase* scope = nullptr;
    RValue* cell = FirstSetCell(id, &scope);
    if (!cell) return true;
    if (!(cell->flags & RVFLAG_CONFIGURABLE)) return false;
    GCPushRoot(scope);
    RValue_Free(cell);
    SetUnset(cell);
    GCPopRoots(1);
    return true;
}

// ---- saved games ----

int32_t GlobalVariables_Count() { return g_VariableHeader.globalCount; }

int32_t GlobalVariables_SaveId(int32_t i) { return kFirstUserVariableId + i; }

namespace {

RValue Int32Value(int32_t n) {
    RValue v;
    v.v64 = 0;
    v.v32 = n;
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}

bool WriteS32(ValueStream* buffer, int32_t n) {
    const RValue v = Int32Value(n);
    return buffer->Write(BUFFER_S32, &v) == kBufferDone;
}

bool ReadS32(ValueStream* buffer, int32_t* out, bool asBool = false) {
    RValue scratch = Int32Value(0);
    if (buffer->Read(BUFFER_S32, &scratch) != kBufferDone) return false;
    *out = asBool ? (ArgAsBool(&scratch, 0) ? 1 : 0) : ArgAsInt32(&scratch, 0);
    RValue_Free(&scratch);
    return true;
}

// Scratch storage of a load in progress; releases whatever was not committed.
struct LoadScratch {
    RValue* values = nullptr;
    int32_t valueCount = 0;
    uint8_t* entries = nullptr;
    ~LoadScratch() {
        for (int32_t i = 0; i < valueCount; ++i) RValue_Free(&values[i]);
        MemFree(values);
        MemFree(entries);
    }
};

}  // namespace

bool SaveGlobalVariables(ValueStream* buffer) {
    if (!buffer) return false;
    const int32_t count = GlobalVariables_Count() > 0 ? GlobalVariables_Count() : 0;
    if (!WriteS32(buffer, count)) return false;
    KQObjectBase* global = g_pGlobalObject;
    RValue unset;
    SetUnset(&unset);
    for (int32_t i = 0; i < count; ++i) {
        const RValue* cell = global ? OwnCell(global, GlobalVariables_SaveId(i)) : nullptr;
        if (!WriteValueToBuffer(cell ? cell : &unset, buffer)) return false;
    }
    if (!WriteS32(buffer, GlobalDeclaredTable.count)) return false;
    for (int32_t i = 0; i < GlobalDeclaredTable.count; ++i)
        if (!WriteS32(buffer, GlobalDeclaredTable.entries[i])) return false;
    return true;
}

bool LoadGlobalVariables(ValueStream* buffer) {
    if (!buffer) return false;
    int32_t count = 0;
    if (!ReadS32(buffer, &count)) return false;
    const int32_t expected = GlobalVariables_Count() > 0 ? GlobalVariables_Count() : 0;
    if (count != expected) {
        RaiseRuntimeError("Save game format has changed");
        return false;
    }
    // Every value takes at least its four-byte kind word.
    if (count > buffer->BytesLeft() / 4) return false;

    LoadScratch scratch;
    if (count > 0) {
        scratch.values = MemAllocTyped<RValue>(size_t(count));
        if (!scratch.values) return false;
        for (; scratch.valueCount < count; ++scratch.valueCount) {
            RValue* v = &scratch.values[scratch.valueCount];
            SetUnset(v);
            if (!ReadValueFromBuffer(v, buffer)) {
                ++scratch.valueCount;  // released with the others
                return false;
            }
        }
    }
    int32_t tableCount = 0;
    if (!ReadS32(buffer, &tableCount)) return false;
    if (tableCount < 0 || tableCount > buffer->BytesLeft() / 4) return false;
    if (tableCount > 0) {
        scratch.entries = static_cast<uint8_t*>(MemAlloc(size_t(tableCount), MEM_SITE, true));
        if (!scratch.entries) return false;
        for (int32_t i = 0; i < tableCount; ++i) {
            int32_t entry = 0;
            if (!ReadS32(buffer, &entry, true)) return false;
            scratch.entries[i] = uint8_t(entry);
        }
    }

    // Commit: the values into their cells, then the table.
    if (KQObjectBase* global = g_pGlobalObject) {
        GCOwnerScope owner(global);
        for (int32_t i = 0; i < count; ++i) {
            RValue* v = &scratch.values[i];
            const int32_t id = GlobalVariables_SaveId(i);
            RValue* cell = OwnCell(global, id);
            if (!cell) {
                if (RValue_Kind(v) == VALUE_UNSET) continue;  // nothing to make a cell for
                cell = global->GetPropertyRef(id);
                if (!cell) continue;
            }
            const bool wasUnset = RValue_Kind(cell) == VALUE_UNSET;
            const uint32_t flags = cell->flags;
            RValue_Free(cell);
            *cell = *v;  // the read value's reference moves into the cell
            cell->flags = wasUnset ? kNewCellFlags : flags;
            SetUnset(v);
            if (RValue_Kind(cell) == VALUE_ARRAY && cell->pRefArray) GCWriteBarrier(global, cell->pRefArray);
        }
    }
    MemFree(GlobalDeclaredTable.entries);
    GlobalDeclaredTable = {tableCount, scratch.entries};
    scratch.entries = nullptr;
    return true;
}
