// The variable builtins: globals, instance members and struct members named by text at run time.
// A name is an instance builtin (x, y, ... : through its getter and setter on an instance), a
// global builtin (room, score, ... : read and written as a member of the global object under that
// id, never through the builtin's accessor) or a member id from the name map. The instance and
// struct forms share their handlers: the first argument is a struct or an instance target.
// Main thread only.
#include <algorithm>
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Misc.h"
#include "platform/Checksum.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_MemberNames.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

namespace {

constexpr int32_t kTargetGlobal = -5;

// The name's id: the builtin table first, then the member map; -1 when neither knows it.
int32_t FindId(const char* name) {
    const int32_t builtin = FindBuiltinVariable(name);
    return builtin >= 0 ? builtin : FindObjectSlotByName(nullptr, name);
}

// The id of the name in argument `i`. A string record met before gives the id found for it then
// (while the name tables are the same: g_VariableNamesGeneration), as a walk over a struct's
// names asks for the same records again and again; the entry keeps its record alive, so its
// address names the same text. Names no table knows are looked up each time (one may appear).
// The entries are the machine's (g_VMNameIds, read by VM_KnownNameId): its member kernels' call
// sites read them too.
using NameIdEntry = VMNameIdEntry;

inline NameIdEntry& NameIdEntryOf(const RefString* text) { return VM_NameIdEntryOf(text); }

// The same ids keyed by text: a name built at run time ("item" + string(i)) is a new record each
// time, so the record cache above misses it; this one finds it by its text's hash and a comparison
// instead of the two table lookups (and enters the record in the cache above). An entry keeps its
// record alive, its text unchanged.
NameIdEntry s_nameIdsByText[256];

inline void KeepNameId(NameIdEntry& e, RefString* text, int32_t id) {
    RefString_AddRef(text);
    if (e.text) RefString_Release(e.text);
    e = {text, id, g_VariableNamesGeneration};
}

int32_t FindIdOfArg(const RValue* args, int argc, int i) {
    const RValue* value = Arg(args, argc, i);
    if (RValue_Kind(value) != VALUE_STRING || !value->pRefString) return FindId(ParamText(args, argc, i));
    RefString* text = value->pRefString;
    if (const int32_t known = VM_KnownNameId(text); known >= 0) return known;
    NameIdEntry* byText = nullptr;
    if (text->m_pText) {
        byText = &s_nameIdsByText[MurmurHash3_x86_32(text->m_pText, uint32_t(std::max(text->m_length, 0)), 0) & 255];
        const RefString* kept = byText->text;
        if (kept && byText->generation == g_VariableNamesGeneration && kept->m_length == text->m_length &&
            std::memcmp(kept->m_pText, text->m_pText, size_t(text->m_length)) == 0) {
            // The record itself entered too: a name built once and then tested, read and stored
            // by finds it there the next time.
            const int32_t id = byText->id;
            KeepNameId(NameIdEntryOf(text), text, id);
            return id;
        }
    }
    const int32_t id = FindId(ParamText(args, argc, i));
    if (id >= 0) {
        KeepNameId(NameIdEntryOf(text), text, id);
        if (byText) KeepNameId(*byText, text, id);
    }
    return id;
}

// FindId of argument 1's text `name`: a string record through FindIdOfArg.
int32_t NameArgId(const RValue* args, int argc, const char* name) {
    const RValue* text = Arg(args, argc, 1);
    return RValue_Kind(text) == VALUE_STRING && text->pRefString ? FindIdOfArg(args, argc, 1) : FindId(name);
}

// The kept name records of SharedNameString below, one entry per low bits of a member id.
struct SharedNameEntry {
    RefString* text = nullptr;
    int32_t id = -1;
    uint32_t generation = 0;
};
SharedNameEntry s_sharedNames[512];

// SharedNameString past a kept record of the name (made, or one of its own).
[[gnu::noinline]] RefString* SharedNameStringMade(int32_t id) {
    static RefString** s_retired = nullptr;
    static int32_t s_retiredCount = 0;
    static int32_t s_retiredCapacity = 0;
    SharedNameEntry& e = s_sharedNames[uint32_t(id) & 511];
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

// The string record of member `id`'s name as the name lists hand it out: one record per name,
// shared by every list while the name tables are the same (g_VariableNamesGeneration), instead of a
// new record per name per call. A kept record is never freed: it has the shared records' count, so
// handing it out, copying it and releasing it take no atomic step (a walk over a struct's names
// copies and releases each name several times). Records kept under earlier tables stay listed (a
// script may still hold them); a name whose entry another name holds in the same tables gets a
// counted record of its own. Handed out with a reference taken.
// The kept record is looked for inline (the common case); SharedNameStringMade makes one.
[[gnu::always_inline]] inline RefString* SharedNameString(int32_t id) {
    const SharedNameEntry& e = s_sharedNames[uint32_t(id) & 511];
    if (e.text && e.generation == g_VariableNamesGeneration && e.id == id) return e.text;
    return SharedNameStringMade(id);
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
// the id's entry. The hints are the machine's (g_VMMemberSlotHints, read by VM_HintedMapCell), as
// the name ids are.

// The map's cell of member `id` (whatever it holds), through the hint first; null when the map
// holds none.
[[gnu::always_inline]] inline RValue* MapCellHinted(const PropertyMap* map, int32_t id) {
    if (RValue* cell = VM_HintedMapCell(map, id)) return cell;
    const PropertyMap::Slot* found = map->Find(id);
    if (!found) return nullptr;
    const uintptr_t at = uintptr_t(found - map->Slots());
    if (at <= 0xFFFF) g_VMMemberSlotHints[uint32_t(id) & 255] = uint16_t(at);
    return found->value;
}

// OwnCell through the hint first (the fast loop's forms).
[[gnu::always_inline]] inline RValue* OwnCellHinted(KQObjectBase* obj, int32_t id) {
    const PropertyMap* map = obj && id >= 0 && !(obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity))
                                 ? obj->m_propertyMap
                                 : nullptr;
    if (!map) return OwnCell(obj, id);
    RValue* cell = MapCellHinted(map, id);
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
    return Owner_FindFirst(JS_AsObject(self), JS_AsObject(other), target);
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

BUILTIN(F_VariableGlobalExists) {
    SetBool(result, false);
    const int32_t id = FindId(ParamText(args, argc, 0));
    if (id < 0 || !g_pGlobalObject) return;
    RValue value;
    const bool found = GetVariableValue(g_pGlobalObject, id, kArrayNoIndex, &value, false, false);
    SetBool(result, found && RValue_Kind(&value) != VALUE_UNSET);
    RValue_Free(&value);
}

BUILTIN(F_VariableGlobalGet) {
    const int32_t id = FindId(ParamText(args, argc, 0));
    if (id < 0 || IsInstanceBuiltinId(id) || !g_pGlobalObject) return;
    RValue value;
    if (GetVariableValue(g_pGlobalObject, id, kArrayNoIndex, &value, false, false) &&
        RValue_Kind(&value) != VALUE_UNSET) {
        RValue_Free(&result);
        RValue_Copy(&result, &value);
    }
    RValue_Free(&value);
}

BUILTIN(F_VariableGlobalSet) {
    const char* name = ParamText(args, argc, 0);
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

BUILTIN(F_VariableInstanceSet) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = ParamText(args, argc, 1);
    if (target) AssignMember(target, args, argc, name, Arg(args, argc, 2), nullptr);
}

BUILTIN(F_VariableStructSetPre) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = ParamText(args, argc, 1);
    if (!target) return;
    AssignMember(target, args, argc, name, Arg(args, argc, 2), nullptr);
    RValue_Free(&result);
    RValue_Copy(&result, Arg(args, argc, 2));
}

BUILTIN(F_VariableStructSetPost) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = ParamText(args, argc, 1);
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
    // The map's listing order: not the order the members were made in.
    RValue* item = array->m_items;
    RValue* const last = item + array->m_length;
    map->ForEachListed([&](const PropertyMap::Slot& slot) {
        if (item == last) return;
        item->pRefString = SharedNameString(slot.key);
        item->flags = 0;
        item->kind = VALUE_STRING;
        ++item;
    });
}

BUILTIN(F_VariableInstanceGetNames) { NamesOf(ResolveTarget(self, other, Arg(args, argc, 0)), result); }

// The fast loop's run of the names list (VM_BuiltinKernels.h): a struct or instance value's.
uint8_t* RunNames(uint8_t* sp) {
    const RValue* target = reinterpret_cast<const RValue*>(sp);
    if (RValue_Kind(target) != VALUE_OBJECT) return nullptr;
    RValue result = VM_UndefinedResult();
    {
        GCOwnerScope owner(nullptr);
        NamesOf(target->pObj, result);
    }
    return VM_PlaceInlineResult<1>(sp, result);
}

BUILTIN(F_VariableInstanceNamesCount) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    double count = -1;
    if (target) count = target->m_propertyMap ? double(target->m_propertyMap->Count()) : 0.0;
    SetReal(result, count);
}

BUILTIN(F_VariableStructRemove) {
    KQObjectBase* target = ResolveTarget(self, other, Arg(args, argc, 0));
    const char* name = ParamText(args, argc, 1);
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

BUILTIN(F_VariableInstanceExists) {
    SetBool(result, false);
    const RValue* first = Arg(args, argc, 0);
    const char* name = ParamText(args, argc, 1);
    const int32_t id = NameArgId(args, argc, name);
    if (RValue_Kind(first) == VALUE_OBJECT) {
        if (id >= 0 && first->pObj) SetBool(result, HasVariable(first->pObj, id, name));
        return;
    }
    const int32_t target = ParamI32(args, argc, 0);
    if (id < 0) return;
    if (target == kTargetGlobal) {
        if (g_pGlobalObject) SetBool(result, HasVariable(g_pGlobalObject, id, name));
        return;
    }
    if (target == -1 || target == -2) {
        // A struct as self or other answers for its own members, as the get and set builtins do.
        KQObjectBase* owner = JS_AsObject(target == -1 ? self : other);
        if (owner && !Instance_Of(owner)) {
            SetBool(result, HasVariable(owner, id, name));
            return;
        }
    }
    InstanceIterator it;
    InstanceIter_Begin(&it, target, self, other, false);
    it.skipFlags |= kIterSkipNotLive;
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

// The fast loop's runs of the struct-as-dictionary builtins (VM_BuiltinKernels.h) take a struct
// or instance value as argument0 and a string as the name; anything else is the handler's. Each
// is written over the target value and `at`, the name's slot (argument2 below it for a store):
// the pushed form's target is the slot above it, a call site that reads the struct where it lies
// hands its cell (VM_RunInlineMember). The struct value holds no reference: the call's leaving
// releases the name (and a stored value) and puts the result in the last argument's slot; a
// name read where it lies (not `counted`) holds no reference of the call's.
template <int n>
[[gnu::always_inline]] inline uint8_t* PlaceAfterName(uint8_t* at, const RValue& result, bool counted) {
    if (counted) RefString_Release(reinterpret_cast<RValue*>(at)->pRefString);
    if constexpr (n == 3) RValue_Free(reinterpret_cast<RValue*>(at + 16));
    uint8_t* slot = at + 16 * (n - 2);
    VM_MoveValueBits(slot, &result);
    return slot;
}

[[gnu::always_inline]] inline bool StructAndName(const RValue* target, const RValue* name) {
    return RValue_Kind(target) == VALUE_OBJECT && RValue_Kind(name) == VALUE_STRING && name->pRefString;
}

// The name's id as FindIdOfArg gives it, its cache's hit inline.
[[gnu::always_inline]] inline int32_t NameIdOf(const RValue* name) {
    const int32_t id = VM_KnownNameId(name->pRefString);
    return id >= 0 ? id : FindIdOfArg(name, 1, 0);
}

// A member read: the member named by the text, unless the target is the global object or the
// member a property object (those stay with the handler). A name an instance builtin's (id, x,
// ...) is the struct's own or inherited plain member here, as the general read finds it (which
// then leaves no access owner); an instance's, or one found nowhere (the running code's statics
// come next), is the handler's.
[[gnu::noinline]] uint8_t* ReadMember(const RValue* value, uint8_t* at, bool counted) {
    const RValue* name = reinterpret_cast<const RValue*>(at);
    if (!StructAndName(value, name)) return nullptr;
    KQObjectBase* target = value->pObj;
    if (target == g_pGlobalObject) return nullptr;
    RValue result = VM_UndefinedResult();
    const int32_t id = target ? NameIdOf(name) : -1;
    if (id >= 0) {
        RValue* cell = OwnCellHinted(target, id);
        if (!cell) cell = OwnCell(target->m_prototype, id);
        if (cell && IsPropertyObjectSlot(cell)) return nullptr;
        if (IsInstanceBuiltinId(id)) [[unlikely]] {
            if (!cell || target->m_objectKind == OBJECT_KIND_INSTANCE) return nullptr;
            CurrentAccessOwner = nullptr;
        }
        if (cell) {
            // A number or a text is its copy; an array or a struct is copied under a null owner,
            // as the handler runs.
            if (const uint32_t kind = RValue_Kind(cell); kind != VALUE_ARRAY && kind != VALUE_OBJECT) {
                result = *cell;
                if (kind == VALUE_STRING && result.pRefString) RefString_AddRef(result.pRefString);
            } else {
                GCOwnerScope owner(nullptr);
                CopyPlainMember(cell, result);
            }
        }
    }
    return PlaceAfterName<2>(at, result, counted);
}

// A member test: a struct value's member named by the text, own or inherited, as HasVariable
// finds it. An instance (its members through the variable reader) and a missing member whose name
// is a builtin's (the handler then looks for a plain member of that name) are the handler's.
[[gnu::noinline]] uint8_t* TestMember(const RValue* value, uint8_t* at, bool counted) {
    const RValue* name = reinterpret_cast<const RValue*>(at);
    if (!StructAndName(value, name)) return nullptr;
    KQObjectBase* target = value->pObj;
    if (!target || target->m_objectKind == OBJECT_KIND_INSTANCE) return nullptr;
    const int32_t id = NameIdOf(name);
    bool found = false;
    if (id >= 0) {
        found = OwnCellHinted(target, id) || OwnCell(target->m_prototype, id);
        if (!found && id < kFirstUserVariableId) return nullptr;
    }
    RValue result;
    result.val = found ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
    return PlaceAfterName<2>(at, result, counted);
}

// A member store: a struct or instance value's member named by a text the name tables know, as
// AssignMember stores it. The global object, an instance builtin's name, a name to be made and a
// property object's setter are the handler's. A value that holds no reference stored over a cell
// that holds none is the plain copy; any other store is SetValueAtIndex's under the target as
// owner, as the handler makes it.
[[gnu::noinline]] uint8_t* StoreMember(const RValue* targetValue, uint8_t* at, bool counted) {
    const RValue* name = reinterpret_cast<const RValue*>(at);
    if (!StructAndName(targetValue, name)) return nullptr;
    KQObjectBase* target = targetValue->pObj;
    if (!target || target == g_pGlobalObject) return nullptr;
    const int32_t id = NameIdOf(name);
    if (id < 0 || IsInstanceBuiltinId(id)) return nullptr;
    const RValue* value = name + 1;
    // The cell GetPropertyRef gives when the target already holds one.
    RValue* cell = nullptr;
    if (target->m_slots && uint32_t(id) < uint32_t(target->m_slotCapacity)) cell = &target->m_slots[id];
    else if (target->m_propertyMap) cell = MapCellHinted(target->m_propertyMap, id);
    if (cell && !RValue_IsRefKind(value->kind) && !RValue_IsRefKind(cell->kind)) {
        *cell = *value;
    } else {
        if (cell && IsPropertyObjectSlot(cell)) return nullptr;
        GCPushRoot(target);
        if (!cell) cell = target->GetPropertyRef(id);
        if (cell) SetValueAtIndex(cell, value, target, kArrayNoIndex);
        GCPopOneRoot();
    }
    return PlaceAfterName<3>(at, VM_UndefinedResult(), counted);
}

// The common case of each run first, with nothing to call but the name's release at the end: the
// name's id a hit of its cache, the member's cell in the struct's slots or at its hinted place in
// the map. Anything else runs in full from the start.

// The cell a struct holds for member `id` (whatever it holds) in its slots or at the map's hinted
// place; null when neither holds it there.
[[gnu::always_inline]] inline RValue* HeldCellHinted(KQObjectBase* obj, int32_t id) {
    if (obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity)) return &obj->m_slots[id];
    const PropertyMap* map = obj->m_propertyMap;
    return map ? VM_HintedMapCell(map, id) : nullptr;
}

// The name's release once the result is in place (a call at the end: the runs make no other),
// made only for a counted record: the program's own texts (count 0) and the shared ones give
// nothing back.
[[gnu::noinline]] uint8_t* ReleaseCountedName(RefString* name, uint8_t* top) {
    RefString_Release(name);
    return top;
}
[[gnu::always_inline]] inline uint8_t* ReleaseNameThen(RefString* name, uint8_t* top, bool counted = true) {
    if (!counted) return top;
    const int32_t count = name->m_refCount.load(std::memory_order_relaxed);
    if (count <= 0 || count >= kRefStringSharedCount) return top;
    return ReleaseCountedName(name, top);
}

// The reference step of a member's copy as ReadMember makes it, for the kinds a common read
// copies: none for a number, bool or undefined, the count of a string, an array claimed and
// counted (the copy under a null owner), none for a struct other than a "Property" object (whose
// getter the handler runs). False for any other kind, with nothing taken.
[[gnu::always_inline]] inline bool TakeMemberCopy(const RValue* cell, uint32_t kind) {
    constexpr uint32_t kPlain = 1u << VALUE_REAL | 1u << VALUE_INT32 | 1u << VALUE_INT64 | 1u << VALUE_BOOL |
                                1u << VALUE_UNDEFINED;
    if (kind <= VALUE_BOOL && ((kPlain >> kind) & 1)) return true;
    switch (kind) {
        case VALUE_STRING:
            // RefString_AddRef written out: a call of an out-of-line copy of it made every run
            // keep a frame.
            if (RefString* s = cell->pRefString) {
                const int32_t count = s->m_refCount.load(std::memory_order_relaxed);
                if (count < kRefStringAtomic) [[likely]]
                    RefString_PlainStore(s, count + 1);
                else if (count < kRefStringSharedCount)
                    s->m_refCount.fetch_add(1, std::memory_order_relaxed);
            }
            return true;
        case VALUE_ARRAY:
            if (RefDynamicArrayOfRValue* array = cell->pRefArray) {
                array->ClaimOwner();
                array->IncRef();
            }
            return true;
        case VALUE_OBJECT: return !IsPropertyObjectSlot(cell);
        default: return false;
    }
}

// The member's cell for a common case: argument0 a struct or instance value (not the global
// object; not an instance for a test), argument1 a string whose id its cache holds, the cell held
// where HeldCellHinted looks; null for anything else.
[[gnu::always_inline]] inline RValue* CommonCell(const RValue* value, const RValue* name, bool test, int32_t& id) {
    if (!StructAndName(value, name)) return nullptr;
    KQObjectBase* target = value->pObj;
    id = VM_KnownNameId(name->pRefString);
    if (!target || id < 0 || (test ? target->m_objectKind == OBJECT_KIND_INSTANCE : target == g_pGlobalObject))
        return nullptr;
    return HeldCellHinted(target, id);
}

[[gnu::always_inline]] inline uint8_t* MemberReadAt(const RValue* value, uint8_t* at, bool counted) {
    RValue* args = reinterpret_cast<RValue*>(at);  // the name
    int32_t id;
    const RValue* cell = CommonCell(value, args, false, id);
    if (!cell || IsInstanceBuiltinId(id) || !TakeMemberCopy(cell, RValue_Kind(cell))) return ReadMember(value, at, counted);
    RefString* name = args[0].pRefString;
    args[0] = *cell;
    return ReleaseNameThen(name, at, counted);
}

[[gnu::always_inline]] inline uint8_t* MemberTestAt(const RValue* value, uint8_t* at, bool counted) {
    RValue* args = reinterpret_cast<RValue*>(at);  // the name
    int32_t id;
    const RValue* cell = CommonCell(value, args, true, id);
    if (!cell || RValue_Kind(cell) == VALUE_UNSET) return TestMember(value, at, counted);
    RefString* name = args[0].pRefString;
    args[0].val = 1.0;
    args[0].flags = 0;
    args[0].kind = VALUE_BOOL;
    return ReleaseNameThen(name, at, counted);
}

[[gnu::always_inline]] inline uint8_t* MemberStoreAt(const RValue* value, uint8_t* at, bool counted) {
    RValue* args = reinterpret_cast<RValue*>(at);  // the name, then the value stored
    int32_t id;
    RValue* cell = CommonCell(value, args, false, id);
    if (!cell || IsInstanceBuiltinId(id) || RValue_IsRefKind(args[1].kind) || RValue_IsRefKind(cell->kind))
        return StoreMember(value, at, counted);
    *cell = args[1];
    args[1] = VM_UndefinedResult();
    return ReleaseNameThen(args[0].pRefString, at + 16, counted);
}

// The pushed forms (argument0 in the slot above the name) and the forms given the target.
uint8_t* RunMemberRead(uint8_t* sp) { return MemberReadAt(reinterpret_cast<const RValue*>(sp), sp + 16, true); }
uint8_t* RunMemberExists(uint8_t* sp) { return MemberTestAt(reinterpret_cast<const RValue*>(sp), sp + 16, true); }
uint8_t* RunMemberStore(uint8_t* sp) { return MemberStoreAt(reinterpret_cast<const RValue*>(sp), sp + 16, true); }
uint8_t* RunMemberReadOf(uint8_t* at, const RValue* target, bool counted) { return MemberReadAt(target, at, counted); }
uint8_t* RunMemberExistsOf(uint8_t* at, const RValue* target, bool counted) {
    return MemberTestAt(target, at, counted);
}
uint8_t* RunMemberStoreOf(uint8_t* at, const RValue* target, bool counted) {
    return MemberStoreAt(target, at, counted);
}

}  // namespace

BUILTIN(F_VariableInstanceGet) {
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

const BuiltinRow kRows[] = {
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableInstanceExists, 2},
    {"variable_instance_get", F_VariableInstanceGet, 2},
    {"variable_instance_set", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_exists", F_VariableInstanceExists, 2},
    {"variable_struct_get", F_VariableInstanceGet, 2},
    {"variable_struct_set", F_VariableInstanceSet, 3},
    {"variable_struct_set_pre", F_VariableStructSetPre, 3},
    {"variable_struct_set_post", F_VariableStructSetPost, 3},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_remove", F_VariableStructRemove, 2},
};

// The struct accesses the interpreter runs inline, each through its own runner.
const struct {
    vmbuiltin::Kernel kernel;
    BuiltinHandler handler;
    InlineBuiltinRunner runner;
} kInlineRunners[] = {
    {vmbuiltin::kStructGet, F_VariableInstanceGet, RunMemberRead},
    {vmbuiltin::kStructGetNames, F_VariableInstanceGetNames, RunNames},
    {vmbuiltin::kStructExists, F_VariableInstanceExists, RunMemberExists},
    {vmbuiltin::kStructSet, F_VariableInstanceSet, RunMemberStore},
};

void Builtins_RegisterVariable() {
    RegisterRows(kRows);
    for (const auto& k : kInlineRunners) VM_RegisterInlineBuiltin(k.kernel, k.handler, k.runner);
    VM_RegisterInlineMember(vmbuiltin::kStructGet, RunMemberReadOf);
    VM_RegisterInlineMember(vmbuiltin::kStructExists, RunMemberExistsOf);
    VM_RegisterInlineMember(vmbuiltin::kStructSet, RunMemberStoreOf);
}
