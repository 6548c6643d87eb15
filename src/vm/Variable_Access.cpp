// Variable access by owner and by target. The instance builtins (ids below the boundary) are
// served only for instance owners; for any other owner their ids are ordinary property keys, so
// a struct can hold its own "x", and the global builtins are never reached through an owner at
// all. Reads of a missing target only set VariableTargetMissing and leave the wording to the
// instruction; writes to a missing target raise here. "Live" means neither being destroyed nor
// deactivated.
#include "vm/Variable_Access.h"

#include <cstring>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

// Resolves a target number to instances, or takes an owner directly, and reads or writes one
// variable there. The by-target functions pick the instances and pass each to GetVariableValue or
// SetVariableValue, which find the cell and leave the array index to GetValueAtIndex and
// SetValueAtIndex. A read of an object or of all instances uses the first live instance, while a
// write goes to each live one. Object targets cover the iteration first and then the host's two
// pending lists. CurrentAccessOwner is set only around the cell access.
bool VariableTargetMissing = false;
KQObjectBase* CurrentAccessOwner = nullptr;

namespace {

// Negative, so it is tested before the range checks on targets. The other negative targets match
// no branch: a read reports them missing and a write returns false without raising.
constexpr int32_t kAllInstances = -3;

bool IsInstance(const KQObjectBase* obj) { return obj && obj->m_objectKind == OBJECT_KIND_INSTANCE; }

void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// The owner's own cell for the id (its slot, or its map entry), never created.
RValue* OwnCell(KQObjectBase* owner, int32_t id) {
    // The unsigned comparison also rejects negative ids: -1 becomes 4294967295, past any capacity.
    // A slot in range is returned whatever it holds; other ids go to the map.
    if (owner->m_slots && uint32_t(id) < uint32_t(owner->m_slotCapacity)) return &owner->m_slots[id];
    return owner->m_propertyMap ? owner->FindProperty(id) : nullptr;
}

bool IsInstanceBuiltin(const KQObjectBase* owner, int32_t id) {
    // A negative id wraps to a huge one and fails the first test. The last test keeps out the
    // global builtins, the first of which has the id BuiltinInstanceVariableCount itself.
    return uint32_t(id) <= uint32_t(kBuiltinVariableIdLimit) && IsInstance(owner) && id < BuiltinInstanceVariableCount;
}

// ---- default host: the iteration only ----

bool DefaultHasRoom() { return true; }

CInstance* DefaultFindById(int32_t id) {
    InstanceIterator it;
    // Deactivated instances are asked for too, since reads and writes by instance id accept them;
    // the callers turn away destroyed ones themselves.
    InstanceIter_Begin(&it, id, nullptr, nullptr, true);
    for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it))
        if (inst->m_id == id) return inst;
    return nullptr;
}

// With no pending entries ForEachPendingOfObject visits nothing, so under the default host the
// iteration alone decides.
int32_t DefaultPendingCount(int32_t) { return 0; }
CInstance* DefaultPendingAt(int32_t, int32_t) { return nullptr; }
bool DefaultIsOrDescends(int32_t objectIndex, int32_t ancestorIndex) { return objectIndex == ancestorIndex; }

// Calls visit for each instance of the two pending lists whose object is the object or descends
// from it, live or not. The count is read again at every step: a setter may change the lists.
template <typename Visit>
void ForEachPendingOfObject(int32_t objectIndex, Visit visit) {
    const VariableInstanceHost& host = g_VariableInstanceHost;
    for (int32_t list = 0; list < 2; ++list) {
        for (int32_t i = 0; i < host.pendingCount(list); ++i) {
            CInstance* inst = host.pendingAt(list, i);
            // A true answer from visit leaves the function, so it ends both lists and not just the
            // current one.
            if (inst && host.objectIsOrDescends(inst->m_objectIndex, objectIndex) && visit(inst)) return;
        }
    }
}

}  // namespace

// The entries are matched by position, so their order must follow the struct's fields.
// VariableInstanceHost_SetDefaults repeats the list: a change belongs in both.
VariableInstanceHost g_VariableInstanceHost = {DefaultHasRoom, DefaultFindById, DefaultPendingCount, DefaultPendingAt,
                                               DefaultIsOrDescends};

void VariableInstanceHost_SetDefaults() {
    g_VariableInstanceHost = {DefaultHasRoom, DefaultFindById, DefaultPendingCount, DefaultPendingAt,
                              DefaultIsOrDescends};
}

// ---- by owner ----

bool GetVariableValue(KQObjectBase* owner, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow) {
    // Set before the owner is tested, so a null owner or a variable not found leaves a defined,
    // unset result.
    SetUnset(result);
    if (!owner) return false;
    if (IsInstanceBuiltin(owner, id)) {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        if (!record || !record->getter) return false;
        return record->getter(Instance_Of(owner), arrayIndex, result);
    }
    RValue* cell = OwnCell(owner, id);
    // Names the object whose cell is being tried, so that during GetValueAtIndex it is the one the
    // cell was found on: the owner, its prototype or the statics.
    CurrentAccessOwner = owner;
    // Only the immediate prototype is searched; its own prototype is not followed.
    if (!cell && owner->m_prototype) {
        cell = OwnCell(owner->m_prototype, id);
        CurrentAccessOwner = owner->m_prototype;
    }
    // Last come the statics of the code now running, not of the owner. Between runs there may be
    // no context, hence the chain of null tests.
    if (!cell && VMCurrentContext && VMCurrentContext->code && VMCurrentContext->code->m_static) {
        KQObjectBase* statics = VMCurrentContext->code->m_static;
        cell = OwnCell(statics, id);
        CurrentAccessOwner = statics;
    }
    if (!cell) {
        // VariableTargetMissing stays untouched here: the owner exists and only the variable is
        // absent, which lets the caller tell the two failures apart.
        if (!writeMode) {
            CurrentAccessOwner = nullptr;
            return false;
        }
        cell = owner->GetPropertyRef(id);
        if (!cell) {
            CurrentAccessOwner = nullptr;
            return false;
        }
        // A write access to a variable that does not exist yet starts it as an array, so that the
        // indexing below has a container to work on. What the new cell held is freed before its
        // payload is overwritten.
        RefDynamicArrayOfRValue* array = NewArrayObject();
        RValue_Free(cell);
        cell->pRefArray = array;
        cell->flags = 0;
        cell->kind = VALUE_ARRAY;
        GCWriteBarrier(owner, array);
        CurrentAccessOwner = owner;
    }
    // The original owner is passed even when the cell came from the prototype or the statics.
    const bool ok = GetValueAtIndex(result, cell, owner, arrayIndex, writeMode, grow);
    CurrentAccessOwner = nullptr;
    return ok;
}

bool SetVariableValue(KQObjectBase* owner, int32_t id, int32_t arrayIndex, const RValue* value) {
    if (!owner) return false;
    if (IsInstanceBuiltin(owner, id)) {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        if (record && record->canSet && record->setter)
            return record->setter(Instance_Of(owner), arrayIndex, value);
        RaiseRuntimeError("unable to set built in variable %s\n", BuiltinVariableName(id));
        return false;
    }
    GCOwnerScope root(owner);
    RValue* cell = OwnCell(owner, id);
    if (!cell && owner->m_prototype) {
        // A "Property" object on the prototype takes the assignment through its setter.
        RValue* inherited = OwnCell(owner->m_prototype, id);
        // An ordinary inherited value is not taken: the write then makes the owner's own property,
        // and the prototype shared with others keeps its value. Unlike a read, a write does not
        // look in the statics.
        if (inherited && IsPropertyObjectSlot(inherited)) cell = inherited;
    }
    if (!cell) cell = owner->GetPropertyRef(id);
    if (!cell) return false;
    CurrentAccessOwner = owner;
    SetValueAtIndex(cell, value, owner, arrayIndex);
    CurrentAccessOwner = nullptr;
    return true;
}

// ---- by target ----

CInstance* FirstLiveInstanceOfObject(int32_t objectIndex) {
    InstanceIterator it;
    InstanceIter_Begin(&it, objectIndex, nullptr, nullptr, true);
    // Added after InstanceIter_Begin, which sets up the iterator's flags itself; set earlier, it
    // could be lost.
    it.skipFlags |= kIterSkipNotLive;
    for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it))
        if (inst->IsLive()) return inst;
    CInstance* found = nullptr;
    ForEachPendingOfObject(objectIndex, [&](CInstance* inst) {
        if (!inst->IsLive()) return false;
        found = inst;
        return true;
    });
    return found;
}

bool GetVariableOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode,
                         bool grow) {
    CInstance* inst = FirstLiveInstanceOfObject(objectIndex);
    if (!inst) {
        SetUnset(result);
        // The flag is only raised here, never cleared, so a direct caller must clear it beforehand
        // if it means to read it, as GetVariableOfTarget does.
        VariableTargetMissing = true;
        return false;
    }
    return GetVariableValue(inst, id, arrayIndex, result, writeMode, grow);
}

bool GetVariableOfTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow) {
    VariableTargetMissing = false;
    SetUnset(result);
    CInstance* inst = nullptr;
    if (target == kAllInstances) {
        if (g_VariableInstanceHost.hasRoom()) {
            InstanceIterator it;
            InstanceIter_Begin(&it, kAllInstances, nullptr, nullptr, true);
            // The empty body is intended: the condition itself steps past instances that are not
            // live and stops at the first live one or at the end.
            for (inst = InstanceIter_Current(&it); inst && !inst->IsLive(); inst = InstanceIter_Current(&it)) {
            }
        }
    } else if (target >= kFirstUserVariableId) {
        inst = g_VariableInstanceHost.findById(target);
        if (inst && (inst->m_instFlags & INSTFLAG_DESTROYED)) inst = nullptr;  // deactivated ones are read
    } else if (target >= 0) {
        // Reached only by numbers below kFirstUserVariableId, which are object indexes; larger
        // ones were taken as instance ids above, so the order of these tests matters.
        return GetVariableOfObject(target, id, arrayIndex, result, writeMode, grow);
    }
    if (!inst) {
        VariableTargetMissing = true;
        return false;
    }
    return GetVariableValue(inst, id, arrayIndex, result, writeMode, grow);
}

bool SetVariableOfTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
    if (target == kAllInstances) {
        // Without a room the write fails quietly; a room with no live instance raises below.
        if (!g_VariableInstanceHost.hasRoom()) return false;
        bool found = false;
        bool ok = false;
        // The iteration takes each successor before returning an instance, so a setter that
        // changes the list does not derail the walk.
        InstanceIterator it;
        InstanceIter_Begin(&it, kAllInstances, nullptr, nullptr, true);
        for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it)) {
            if (!inst->IsLive()) continue;
            found = true;
            // The last instance's answer stands for the whole write: true, false, true gives true.
            ok = SetVariableValue(inst, id, arrayIndex, value);
        }
        if (!found) {
            RaiseRuntimeError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return ok;
    }
    if (target >= kFirstUserVariableId) {
        CInstance* inst = g_VariableInstanceHost.findById(target);
        // A destroyed instance that can still be found makes the write fail without an error; only
        // an id found nowhere raises.
        if (inst && (inst->m_instFlags & INSTFLAG_DESTROYED)) return false;
        if (!inst) {
            RaiseRuntimeError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return SetVariableValue(inst, id, arrayIndex, value);
    }
    if (target >= 0) {
        bool found = false;
        bool ok = false;
        InstanceIterator it;
        InstanceIter_Begin(&it, target, nullptr, nullptr, true);
        it.skipFlags |= kIterSkipNotLive;
        for (CInstance* inst = InstanceIter_Current(&it); inst; inst = InstanceIter_Current(&it)) {
            if (!inst->IsLive()) continue;
            found = true;
            ok = SetVariableValue(inst, id, arrayIndex, value);
        }
        ForEachPendingOfObject(target, [&](CInstance* inst) {
            found = true;  // a matching pending instance counts even when it is not live
            if (inst->IsLive()) ok = SetVariableValue(inst, id, arrayIndex, value);
            // False keeps the walk going, so each matching pending instance gets the value.
            return false;
        });
        if (!found) {
            RaiseRuntimeError("Unable to find any instance for object index '%d' name '%s'", target,
                              VM_ObjectExists(target) ? VM_ObjectName(target) : "(null)");
            return false;
        }
        // When the only matches were pending instances that are not live, found is true and ok is
        // still false: the write fails without an error.
        return ok;
    }
    return false;
}

// ---- naming the owner ----

const char* OwnerNameForMessage(KQObjectBase* self, KQObjectBase* other, int32_t target, int32_t) {
    KQObjectBase* owner = target == -5 ? g_pGlobalObject : Owner_FindFirst(self, other, target);
    if (!owner) {
        // The flag tells the caller that no usable name was found, besides the placeholder text.
        VariableTargetMissing = true;
        return "<unknown_object>";
    }
    if (CInstance* inst = Instance_Of(owner)) {
        const int32_t index = inst->m_objectIndex;
        if (!VM_ObjectExists(index)) {
            VariableTargetMissing = true;
            return "<unknown_object>";
        }
        return VM_ObjectName(index);
    }
    if (owner->m_objectKind == OBJECT_KIND_ACCESSOR) return "accessor";
    if (owner->m_objectKind == OBJECT_KIND_FUNCTION) return "function";
    const char* name = owner->ClassName();
    if (!name) {
        VariableTargetMissing = true;
        return "<unknown_object>";
    }
    // Compares only the 12 characters of the prefix, so a name such as "___struct___7" gives
    // "struct".
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    // Skips the 11 characters of the prefix: "txl_Script_Vec" gives "Vec". The result points into
    // the class name and is not a copy, so it lasts only as long as that name.
    if (std::strncmp(name, "txl_Script_", 11) == 0) return name + 11;
    return name;
}
