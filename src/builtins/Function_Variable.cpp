// The variable builtins: globals, instance members and struct members named by text at run time.
// A name is an instance builtin (x, y, ... : through its getter and setter on an instance), a
// global builtin (room, score, ... : read and written as a member of the global object under that
// id, never through the builtin's accessor) or a member id from the name map. The instance and
// struct forms share their handlers: the first argument is a struct or an instance target.
// Main thread only.
#include <cstring>

#include "builtins/BuiltinArgs.h"
#include "builtins/Function_Misc.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

namespace {

constexpr int32_t kTargetGlobal = -5;

const char* NameArg(const RValue* args, int argc, int i) { return ArgAsString(Arg(args, argc, i), 0); }

// The name's id: the builtin table first, then the member map; -1 when neither knows it.
int32_t FindId(const char* name) {
    const int32_t builtin = FindBuiltinVariable(name);
    return builtin >= 0 ? builtin : FindObjectSlotByName(nullptr, name);
}

// The id of the name in argument `i`. A string record met before gives the id found for it then
// (while the name tables are the same: g_VariableNamesGeneration), as a walk over a struct's
// names asks for the same records again and again; the entry keeps its record alive, so its
// address names the same text. Names no table knows are looked up each time (one may appear).
struct NameIdEntry {
    RefString* text = nullptr;
    int32_t id = -1;
    uint32_t generation = 0;
};
NameIdEntry s_nameIds[256];

inline NameIdEntry& NameIdEntryOf(const RefString* text) {
    return s_nameIds[(reinterpret_cast<uintptr_t>(text) >> 4) & 255];
}
// The id the cache holds for a string record's name, or -1 when it holds none (it keeps found
// names only).
[[gnu::always_inline]] inline int32_t KnownNameId(const RefString* text) {
    const NameIdEntry& e = NameIdEntryOf(text);
    return e.text == text && e.generation == g_VariableNamesGeneration ? e.id : -1;
}

int32_t FindIdOfArg(const RValue* args, int argc, int i) {
    const RValue* value = Arg(args, argc, i);
    if (RValue_Kind(value) != VALUE_STRING || !value->pRefString) return FindId(NameArg(args, argc, i));
    RefString* text = value->pRefString;
    if (const int32_t known = KnownNameId(text); known >= 0) return known;
    const int32_t id = FindId(NameArg(args, argc, i));
    if (id >= 0) {
        NameIdEntry& e = NameIdEntryOf(text);
        RefString_AddRef(text);
        if (e.text) RefString_Release(e.text);
        e = {text, id, g_VariableNamesGeneration};
    }
    return id;
}

// FindId of argument 1's text `name`: a string record through FindIdOfArg.
int32_t NameArgId(const RValue* args, int argc, const char* name) {
    const RValue* text = Arg(args, argc, 1);
    return RValue_Kind(text) == VALUE_STRING && text->pRefString ? FindIdOfArg(args, argc, 1) : FindId(name);
}

// The string record of member `id`'s name as the name lists hand it out: one record per name,
// shared by every list while the name tables are the same (g_VariableNamesGeneration), instead of a
// new record per name per call. A kept record is never freed: it has the shared records' count, so
// handing it out, copying it and releasing it take no atomic step (a walk over a struct's names
// copies and releases each name several times). Records kept under earlier tables stay listed (a
// script may still hold them); a name whose entry another name holds in the same tables gets a
// counted record of its own. Handed out with a reference taken.
RefString* SharedNameString(int32_t id) {
    struct Entry {
        RefString* text = nullptr;
        int32_t id = -1;
        uint32_t generation = 0;
    };
    static Entry s_entries[512];
    static RefString** s_retired = nullptr;
    static int32_t s_retiredCount = 0;
    static int32_t s_retiredCapacity = 0;
    Entry& e = s_entries[uint32_t(id) & 511];
    if (e.text && e.generation == g_VariableNamesGeneration) {
        if (e.id == id) return e.text;
        return RefString_Create(VariableNameOf(id));
    }
    if (e.text) {
        if (s_retiredCount == s_retiredCapacity) {
            const int32_t capacity = s_retiredCapacity ? s_retiredCapacity * 2 : 64;
            auto* grown = static_cast<RefString**>(
                MemRealloc(s_retired, uint64_t(capacity) * sizeof(RefString*), MEM_SITE));
            if (!grown) return RefString_Create(VariableNameOf(id));
            s_retired = grown;
            s_retiredCapacity = capacity;
        }
        s_retired[s_retiredCount++] = e.text;
    }
    RefString* text = RefString_Create(VariableNameOf(id));
    if (!text) return nullptr;
    text->m_refCount.store(kRefStringSharedCount, std::memory_order_relaxed);
    e = {text, id, g_VariableNamesGeneration};
    return text;
}

bool IsInstanceBuiltinId(int32_t id) { return id >= 0 && id < BuiltinInstanceVariableCount; }

// A cell that was never written holds the unset kind; it counts as absent.
[[gnu::always_inline]] inline RValue* OwnCell(KQObjectBase* obj, int32_t id) {
    if (!obj || id < 0) return nullptr;
    RValue* cell = nullptr;
    if (obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity)) cell = &obj->m_slots[id];
    else if (obj->m_propertyMap) {
        RValue** found = obj->m_propertyMap->FindValue(id);
        cell = found ? *found : nullptr;
    }
    return cell && RValue_Kind(cell) != VALUE_UNSET ? cell : nullptr;
}

// Where a member id (by its low bits) was last found in a map's slots: structs made alike hold a
// member in the same slot, so a walk over many of them finds it there, the slot checked to hold
// the id's entry (an empty slot's key and value are zero, so the value answers for it).
uint16_t s_memberSlotHints[256];

// OwnCell through the hint first (the member reads of the fast loop's form).
[[gnu::always_inline]] inline RValue* OwnCellHinted(KQObjectBase* obj, int32_t id) {
    const PropertyMap* map = obj && id >= 0 && !(obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity))
                                 ? obj->m_propertyMap
                                 : nullptr;
    if (!map) return OwnCell(obj, id);
    uint16_t& hint = s_memberSlotHints[uint32_t(id) & 255];
    RValue* cell = nullptr;
    if (hint < map->SlotCount() && map->SlotAt(hint).key == id) {
        cell = map->SlotAt(hint).value;
    }
    if (!cell) {
        const PropertyMap::Slot* found = map->Find(id);
        if (!found) return nullptr;
        cell = found->value;
        const uintptr_t at = uintptr_t(found - map->Slots());
        if (at <= 0xFFFF) hint = uint16_t(at);
    }
    return cell && RValue_Kind(cell) != VALUE_UNSET ? cell : nullptr;
}

RValue* CellOrInherited(KQObjectBase* obj, int32_t id) {
    RValue* cell = OwnCell(obj, id);
    return cell ? cell : (obj ? OwnCell(obj->m_prototype, id) : nullptr);
}

// The object the first argument names: a struct's object, the global object for -5, or the first
// instance an iteration over the target yields.
KQObjectBase* ResolveTarget(CInstance* self, CInstance* other, const RValue* value) {
    if (RValue_Kind(value) == VALUE_OBJECT) return value->pObj;
    const int32_t target = ArgAsInt32(value, 0);
    if (target == kTargetGlobal) return g_pGlobalObject;
    return Instance_FindFirst(self, other, target);
}

bool HasVariable(KQObjectBase* obj, int32_t id, const char* name) {
    if (obj->m_objectKind == OBJECT_KIND_INSTANCE) {
        RValue value;
        const bool found = GetVariableValue(obj, id, kArrayNoIndex, &value, false, false);
        const bool set = found && RValue_Kind(&value) != VALUE_UNSET;
        RValue_Free(&value);
        return set;
    }
    if (CellOrInherited(obj, id)) return true;
    // A name that is also a builtin may still be a plain member of a struct (a member's own id is
    // the one already tried).
    if (id >= kFirstUserVariableId) return false;
    const int32_t member = FindObjectSlotByName(nullptr, name);
    return member >= 0 && member != id && CellOrInherited(obj, member);
}

void SetBool(RValue& result, bool on) {
    RValue_Free(&result);
    result.val = on ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
}

// Stores the value as the member `name` (argument 1's text; made when no table knows it, a string
// record met before known by its id: FindIdOfArg); the result gets a copy of the old value when
// asked.
void AssignMember(KQObjectBase* target, const RValue* args, int argc, const char* name, const RValue* value,
                  RValue* before) {
    int32_t id = NameArgId(args, argc, name);
    if (id < 0) id = FindOrAddVariableSlot(target, name);
    if (id < 0) return;
    if (target == g_pGlobalObject || IsInstanceBuiltinId(id)) {
        if (before) {
            RValue old;
            if (GetVariableValue(target, id, kArrayNoIndex, &old, false, false) && RValue_Kind(&old) != VALUE_UNSET) {
                RValue_Free(before);
                RValue_Copy(before, &old);
            }
            RValue_Free(&old);
        }
        SetVariableValue(target, id, kArrayNoIndex, value);
        return;
    }
    GCPushRoot(target);
    RValue* cell = target->GetPropertyRef(id);
    if (cell) {
        if (before && RValue_Kind(cell) != VALUE_UNSET) {
            RValue_Free(before);
            RValue_Copy(before, cell);
        }
        SetValueAtIndex(cell, value, target, kArrayNoIndex);
    }
    GCPopOneRoot();
}

// ---- globals ----

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetBool(result, false);
    const int32_t id = FindId(NameArg(args, argc, 0));
    if (id < 0 || !g_pGlobalObject) return;
    RValue value;
    const bool found = GetVariableValue(g_pGlobalObject, id, kArrayNoIndex, &value, false, false);
    SetBool(result, found && RValue_Kind(&value) != VALUE_UNSET);
    RValue_Free(&value);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t id = FindId(NameArg(args, argc, 0));
    if (id < 0 || IsInstanceBuiltinId(id) || !g_pGlobalObject) return;
    RValue value;
    if (GetVariableValue(g_pGlobalObject, id, kArrayNoIndex, &value, false, false) &&
        RValue_Kind(&value) != VALUE_UNSET) {
        RValue_Free(&result);
        RValue_Copy(&result, &value);
    }
    RValue_Free(&value);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = NameArg(args, argc, 0);
    const RValue* value = Arg(args, argc, 1);
    if (!g_pGlobalObject) return;
    const int32_t builtin = FindBuiltinVariable(name);
    if (builtin < 0) {
        const int32_t id = FindOrAddVariableSlot(g_pGlobalObject, name);
        if (id >= 0) SetGlobalVariable(id, kArrayNoIndex, value);
    } else if (!IsInstanceBuiltinId(builtin)) {
        SetVariableValue(g_pGlobalObject, builtin, kArrayNoIndex, value);
    }
}

// ---- instances and structs ----

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = NameArg(args, argc, 1);
    if (target) AssignMember(target, args, argc, name, Arg(args, argc, 2), nullptr);
}

void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = NameArg(args, argc, 1);
    if (!target) return;
    AssignMember(target, args, argc, name, Arg(args, argc, 2), nullptr);
    RValue_Free(&result);
    RValue_Copy(&result, Arg(args, argc, 2));
}

void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = NameArg(args, argc, 1);
    if (target) AssignMember(target, args, argc, name, Arg(args, argc, 2), &result);
}

// The names list of the target's members (an empty list for no target) as the result.
void NamesOf(KQObjectBase* target, RValue& result) {
    const PropertyMap* map = target ? target->m_propertyMap : nullptr;
    RefDynamicArrayOfRValue* array = NewArrayObject();
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    if (!map) return;
    array->SetLength(int32_t(map->Count()));  // (short of memory: no room made, the length 0)
    // Slot order, as the table keeps them: not the order the members were made in.
    RValue* item = array->m_items;
    RValue* const last = item + array->m_length;
    for (const PropertyMap::Slot *slot = map->Slots(), *end = slot + map->SlotCount(); slot != end && item != last;
         ++slot) {
        if (slot->hash == 0) continue;
        item->pRefString = SharedNameString(slot->key);
        item->flags = 0;
        item->kind = VALUE_STRING;
        ++item;
    }
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    NamesOf(ResolveTarget(self, other, Arg(args, argc, 0)), result);
}

// The fast loop's form of the names list (VM_BuiltinKernels.h): a struct or instance value's.
bool NamesForm(const RValue* args, RValue& result) {
    if (RValue_Kind(&args[0]) != VALUE_OBJECT) return false;
    NamesOf(args[0].pObj, result);
    return true;
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    double count = -1;
    if (target) count = target->m_propertyMap ? double(target->m_propertyMap->Count()) : 0.0;
    RValue_SetReal(&result, count);
}

void F_VariableStructRemove(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = NameArg(args, argc, 1);
    if (!target || !target->m_propertyMap) return;
    PropertyMap* map = target->m_propertyMap;
    int32_t id = FindId(name);
    RValue** found = id >= 0 ? map->FindValue(id) : nullptr;
    if (!found) {
        id = FindObjectSlotByName(nullptr, name);
        found = id >= 0 ? map->FindValue(id) : nullptr;
    }
    if (!found) return;
    RValue* cell = *found;
    RValue_Free(cell);
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNDEFINED;
    map->Delete(id);
    // The map holds pooled cells and keeps no release hook of its own.
    FreePropertyCell(cell);
}

}  // namespace

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    SetBool(result, false);
    const RValue* first = Arg(args, argc, 0);
    const char* name = NameArg(args, argc, 1);
    const int32_t id = NameArgId(args, argc, name);
    if (RValue_Kind(first) == VALUE_OBJECT) {
        if (id >= 0 && first->pObj) SetBool(result, HasVariable(first->pObj, id, name));
        return;
    }
    const int32_t target = ArgAsInt32(first, 0);
    if (id < 0) return;
    if (target == kTargetGlobal) {
        if (g_pGlobalObject) SetBool(result, HasVariable(g_pGlobalObject, id, name));
        return;
    }
    InstanceIterator it;
    InstanceIter_Begin(&it, target, self, other, false);
    for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it)) {
        if (inst->m_instFlags & (INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED)) continue;
        if (HasVariable(inst, id, name)) {
            SetBool(result, true);
            return;
        }
    }
}

namespace {

// GetValueAtIndex's read of a plain member (no property object) without an index: the copy (an
// array claimed) replaces the result.
[[gnu::always_inline]] inline void CopyPlainMember(const RValue* cell, RValue& result) {
    RValue value = *cell;
    if (RValue_Kind(&value) == VALUE_ARRAY && value.pRefArray) value.pRefArray->ClaimOwner();
    RValue_TakeReference(value.kind, value.ptr);
    RValue_Free(&result);
    result = value;
}

// The fast loop's form of a member read (VM_BuiltinKernels.h): a struct or instance value's member
// named by a text, unless it is the global object or the member a property object (those stay
// with the handler). A name an instance builtin's (id, x, ...) is the struct's own or inherited
// plain member here, as the general read finds it (which then leaves no access owner); an
// instance's, or one found nowhere (the running code's statics come next), is the handler's.
bool MemberForm(const RValue* args, RValue& result) {
    if (RValue_Kind(&args[0]) != VALUE_OBJECT || RValue_Kind(&args[1]) != VALUE_STRING || !args[1].pRefString)
        return false;
    KQObjectBase* target = args[0].pObj;
    if (target == g_pGlobalObject) return false;
    // The name's id as FindIdOfArg gives it, its cache's hit inline.
    int32_t id = -1;
    if (target && (id = KnownNameId(args[1].pRefString)) < 0) id = FindIdOfArg(args, 2, 1);
    if (id < 0) return true;
    RValue* cell = OwnCellHinted(target, id);
    if (!cell) cell = OwnCell(target->m_prototype, id);
    if (cell && IsPropertyObjectSlot(cell)) return false;
    if (IsInstanceBuiltinId(id)) [[unlikely]] {
        if (!cell || target->m_objectKind == OBJECT_KIND_INSTANCE) return false;
        CurrentAccessOwner = nullptr;
    }
    if (cell) CopyPlainMember(cell, result);
    return true;
}

}  // namespace

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const int32_t id = target ? FindIdOfArg(args, argc, 1) : -1;
    if (id < 0) return;
    if (target == g_pGlobalObject || IsInstanceBuiltinId(id)) {
        RValue value;
        if (GetVariableValue(target, id, kArrayNoIndex, &value, false, false) && RValue_Kind(&value) != VALUE_UNSET) {
            RValue_Free(&result);
            RValue_Copy(&result, &value);
        }
        RValue_Free(&value);
        return;
    }
    RValue* cell = CellOrInherited(target, id);
    if (!cell) return;
    if (!IsPropertyObjectSlot(cell)) [[likely]] {
        CopyPlainMember(cell, result);
        return;
    }
    RValue value;
    value.kind = VALUE_UNDEFINED;
    GetValueAtIndex(&value, cell, target, kArrayNoIndex, false, false);
    RValue_Free(&result);
    result = value;
}

void Misc_RegisterVariableBuiltins() {
    RegisterBuiltin("variable_global_exists", F_VariableGlobalExists, 1, 0);
    RegisterBuiltin("variable_global_get", F_VariableGlobalGet, 1, 0);
    RegisterBuiltin("variable_global_set", F_VariableGlobalSet, 2, 0);
    RegisterBuiltin("variable_instance_exists", F_VariableInstanceExists, 2, 0);
    RegisterBuiltin("variable_instance_get", F_VariableInstanceGet, 2, 0);
    RegisterBuiltin("variable_instance_set", F_VariableInstanceSet, 3, 0);
    RegisterBuiltin("variable_instance_get_names", F_VariableInstanceGetNames, 1, 0);
    RegisterBuiltin("variable_instance_names_count", F_VariableInstanceNamesCount, 1, 0);
    RegisterBuiltin("variable_struct_exists", F_VariableInstanceExists, 2, 0);
    RegisterBuiltin("variable_struct_get", F_VariableInstanceGet, 2, 0);
    RegisterBuiltin("variable_struct_set", F_VariableInstanceSet, 3, 0);
    RegisterBuiltin("variable_struct_set_pre", F_VariableStructSetPre, 3, 0);
    RegisterBuiltin("variable_struct_set_post", F_VariableStructSetPost, 3, 0);
    RegisterBuiltin("variable_struct_get_names", F_VariableInstanceGetNames, 1, 0);
    RegisterBuiltin("variable_struct_names_count", F_VariableInstanceNamesCount, 1, 0);
    RegisterBuiltin("variable_struct_remove", F_VariableStructRemove, 2, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kStructGet, F_VariableInstanceGet, MemberForm);
    VM_RegisterInlineBuiltin(vmbuiltin::kStructGetNames, F_VariableInstanceGetNames, NamesForm);
}
