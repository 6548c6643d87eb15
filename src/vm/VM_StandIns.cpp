// Least working bodies of the interfaces in VM_Variables.h whose modules are not built yet: enough
// for the variable instructions to run against instances, structs, globals and a few builtin
// variables. Each block names the module that replaces it; that module deletes the block.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Context.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

// ==== variable access by owner and target (replaced by the variable-access module) ====

bool VariableTargetMissing = false;
KQObjectBase* CurrentAccessOwner = nullptr;

namespace {
bool IsInstance(const KQObjectBase* obj) { return obj && obj->m_objectKind == OBJECT_KIND_INSTANCE; }

RValue* OwnCell(KQObjectBase* owner, int32_t id) {
    if (owner->m_slots && uint32_t(id) < uint32_t(owner->m_slotCapacity)) return &owner->m_slots[id];
    return owner->m_propertyMap ? owner->FindProperty(id) : nullptr;
}

bool IsPropertyObjectValue(const RValue* v) {
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind == OBJECT_KIND_PROPERTY;
}
}  // namespace

bool GetVariableValue(KQObjectBase* owner, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow) {
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
    if (!owner) return false;
    if (uint32_t(id) <= 9999 && IsInstance(owner) && id < BuiltinInstanceVariableCount) {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        if (!record || !record->getter) return false;
        return record->getter(static_cast<CInstance*>(owner), arrayIndex, result);
    }
    RValue* cell = OwnCell(owner, id);
    CurrentAccessOwner = owner;
    if (!cell && owner->m_prototype) {
        cell = OwnCell(owner->m_prototype, id);
        CurrentAccessOwner = owner->m_prototype;
    }
    if (!cell && VMCurrentContext && VMCurrentContext->code && VMCurrentContext->code->m_static) {
        cell = OwnCell(VMCurrentContext->code->m_static, id);
        CurrentAccessOwner = VMCurrentContext->code->m_static;
    }
    if (!cell) {
        if (!writeMode) {
            CurrentAccessOwner = nullptr;
            return false;
        }
        cell = owner->GetPropertyRef(id);
        if (!cell) return false;
        RefDynamicArrayOfRValue* array = NewArrayObject();
        RValue_Free(cell);
        cell->pRefArray = array;
        cell->flags = 0;
        cell->kind = VALUE_ARRAY;
        GCWriteBarrier(owner, array);
        CurrentAccessOwner = owner;
    }
    const bool ok = GetValueAtIndex(result, cell, owner, arrayIndex, writeMode, grow);
    CurrentAccessOwner = nullptr;
    return ok;
}

bool SetVariableValue(KQObjectBase* owner, int32_t id, int32_t arrayIndex, const RValue* value) {
    if (!owner) return false;
    if (uint32_t(id) <= 9999 && IsInstance(owner) && id < BuiltinInstanceVariableCount) {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        if (record && record->canSet && record->setter)
            return record->setter(static_cast<CInstance*>(owner), arrayIndex, value);
        RaiseRuntimeError("unable to set built in variable %s\n", record && record->name ? record->name : "");
        return false;
    }
    GCOwnerScope root(owner);
    RValue* cell = OwnCell(owner, id);
    if (!cell && owner->m_prototype) {
        RValue* inherited = OwnCell(owner->m_prototype, id);
        if (inherited && IsPropertyObjectValue(inherited)) cell = inherited;
    }
    if (!cell) cell = owner->GetPropertyRef(id);
    if (!cell) return false;
    SetValueAtIndex(cell, value, owner, arrayIndex);
    return true;
}

bool GetVariableOfTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow) {
    VariableTargetMissing = false;
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
    CInstance* instance = nullptr;
    if (target == -3 || target >= 0) instance = Instance_FindFirst(nullptr, nullptr, target);
    if (!instance) {
        VariableTargetMissing = true;
        return false;
    }
    return GetVariableValue(instance, id, arrayIndex, result, writeMode, grow);
}

bool SetVariableOfTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
    if (target < 0 && target != -3) return false;
    InstanceIterator it;
    InstanceIter_Begin(&it, target, nullptr, nullptr, false);
    bool found = false;
    bool ok = false;
    for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it)) {
        found = true;
        ok = SetVariableValue(inst, id, arrayIndex, value);
        if (target >= 100000) break;
    }
    if (!found) {
        if (target >= 0 && target < 100000)
            RaiseRuntimeError("Unable to find any instance for object index '%d' name '%s'", target,
                              Object_Exists(target) ? Object_GetName(target) : "(null)");
        else
            RaiseRuntimeError("Unable to find any instance for object index '%d'", target);
    }
    return ok;
}

const char* OwnerNameForMessage(CInstance* self, CInstance* other, int32_t target, int32_t) {
    KQObjectBase* owner = nullptr;
    if (target == -1) owner = self;
    else if (target == -2) owner = other;
    else if (target == -5) owner = g_pGlobalObject;
    else owner = Instance_FindFirst(self, other, target);
    if (!owner) {
        VariableTargetMissing = true;
        return "<unknown_object>";
    }
    if (IsInstance(owner)) {
        const int32_t index = static_cast<CInstance*>(owner)->m_objectIndex;
        if (!Object_Exists(index)) {
            VariableTargetMissing = true;
            return "<unknown_object>";
        }
        return Object_GetName(index);
    }
    if (owner->m_objectKind == OBJECT_KIND_ACCESSOR) return "accessor";
    if (owner->m_objectKind == OBJECT_KIND_FUNCTION) return "function";
    const char* name = owner->m_className;
    if (!name) {
        VariableTargetMissing = true;
        return "<unknown_object>";
    }
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    if (std::strncmp(name, "txl_Script_", 11) == 0) return name + 11;
    return name;
}

// ==== globals and the scope chain (replaced by the globals module) ====

namespace {
constexpr int32_t kGlobalDeclaredCount = 10000;
bool s_globalDeclared[kGlobalDeclaredCount];

RValue* GlobalCell(int32_t id) {
    KQObjectBase* global = g_pGlobalObject;
    if (!global || global->m_slotCount == 0) return nullptr;
    return global->GetPropertyRef(id);
}
}  // namespace

bool IsGlobalDeclared(int32_t id) {
    const int32_t i = id - 100000;
    return i >= 0 && i < kGlobalDeclaredCount && s_globalDeclared[i];
}

void SetGlobalDeclared(int32_t id, bool declared) {
    const int32_t i = id - 100000;
    if (i >= 0 && i < kGlobalDeclaredCount) s_globalDeclared[i] = declared;
}

bool GetGlobalVariable(int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow) {
    RValue* cell = GlobalCell(id);
    if (!cell) return false;
    if (writeMode && RValue_Kind(cell) != VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = NewArrayObject();
        RValue_Free(cell);
        cell->pRefArray = array;
        cell->flags = 0;
        cell->kind = VALUE_ARRAY;
        GCWriteBarrier(g_pGlobalObject, array);
    }
    CurrentAccessOwner = g_pGlobalObject;
    const bool ok = GetValueAtIndex(result, cell, g_pGlobalObject, arrayIndex, writeMode, grow);
    CurrentAccessOwner = nullptr;
    return ok;
}

void SetGlobalVariable(int32_t id, int32_t arrayIndex, const RValue* value) {
    GCOwnerScope root(g_pGlobalObject);
    RValue* cell = GlobalCell(id);
    if (!cell) return;
    const uint32_t flags = cell->flags;
    const bool wasUnset = RValue_Kind(cell) == VALUE_UNSET;
    SetValueAtIndex(cell, value, g_pGlobalObject, arrayIndex);
    cell->flags = wasUnset ? 7u : flags;
}

bool ScopeChain_GetVariable(int32_t, int32_t, RValue* result) {
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
    return false;
}
void ScopeChain_SetVariable(int32_t, int32_t, const RValue*) {}
bool ScopeChain_DeleteVariable(int32_t, int32_t) { return true; }

// ==== builtin variables (replaced by the builtin-variable registry) ====

int32_t BuiltinInstanceVariableCount = 89;
namespace {
constexpr int32_t kBuiltinVariableCapacity = 500;
BuiltinVariableRecord s_builtinVariables[kBuiltinVariableCapacity];
int32_t s_builtinVariableCount = 0;
}  // namespace

int32_t AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    if (s_builtinVariableCount >= kBuiltinVariableCapacity) return -1;
    s_builtinVariables[s_builtinVariableCount] = {name, getter, setter, setter != nullptr};
    return s_builtinVariableCount++;
}
int32_t BuiltinVariable_Count() { return s_builtinVariableCount; }
const BuiltinVariableRecord* BuiltinVariable_Get(int32_t id) {
    return id >= 0 && id < s_builtinVariableCount ? &s_builtinVariables[id] : nullptr;
}
void BuiltinVariable_Clear() { s_builtinVariableCount = 0; }

// ==== instances and objects (replaced by the game loop's instance lists and objects) ====

namespace {
constexpr int32_t kRegistryCapacity = 256;
CInstance* s_instances[kRegistryCapacity];
int32_t s_instanceCount = 0;
const char* s_objectNames[kRegistryCapacity];

bool Eligible(const CInstance* inst, bool includeDeactivated) {
    if (inst->m_instFlags & INSTFLAG_DESTROYED) return false;
    return includeDeactivated || !(inst->m_instFlags & INSTFLAG_DEACTIVATED);
}
}  // namespace

void InstanceRegistry_Add(CInstance* instance) {
    if (instance && s_instanceCount < kRegistryCapacity) s_instances[s_instanceCount++] = instance;
}
void InstanceRegistry_Clear() { s_instanceCount = 0; }
void ObjectRegistry_SetName(int32_t objectIndex, const char* name) {
    if (objectIndex >= 0 && objectIndex < kRegistryCapacity) s_objectNames[objectIndex] = name;
}
void ObjectRegistry_Clear() {
    for (const char*& name : s_objectNames) name = nullptr;
}
bool Object_Exists(int32_t objectIndex) {
    return objectIndex >= 0 && objectIndex < kRegistryCapacity && s_objectNames[objectIndex];
}
const char* Object_GetName(int32_t objectIndex) {
    return Object_Exists(objectIndex) ? s_objectNames[objectIndex] : "<undefined>";
}

void InstanceIter_Begin(InstanceIterator* it, int32_t target, CInstance* self, CInstance* other,
                        bool includeDeactivated) {
    it->target = target;
    it->position = 0;
    it->includeDeactivated = includeDeactivated;
    it->current = nullptr;
    if (target == -1 || target == -2) {
        it->current = target == -1 ? self : other;
        it->position = -1;  // a single instance
    }
}

CInstance* InstanceIter_Current(InstanceIterator* it) {
    if (it->position < 0) {
        CInstance* single = it->current;
        it->current = nullptr;
        it->position = s_instanceCount;
        return single;
    }
    while (it->position < s_instanceCount) {
        CInstance* inst = s_instances[it->position++];
        if (!Eligible(inst, it->includeDeactivated)) continue;
        const int32_t t = it->target;
        if (t == -3 || (t >= 100000 && inst->m_id == t) || (t >= 0 && t < 100000 && inst->m_objectIndex == t))
            return inst;
    }
    return nullptr;
}

CInstance* Instance_FindFirst(CInstance* self, CInstance* other, int32_t target) {
    InstanceIterator it;
    InstanceIter_Begin(&it, target, self, other, false);
    return InstanceIter_Current(&it);
}

// ==== the script runtime's errors and member access (replaced by the script runtime) ====

void JS_GetElement(KQObjectBase*, int32_t, RValue* out) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
}
