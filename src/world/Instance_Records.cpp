// The instances' records outside the instance itself: the id map, the instances carried to the
// next room, the count of instances marked for destruction and each instance's creation codes.
// Main thread only.
#include "world/Instance_Records.h"

#include "world/InstanceTree.h"

#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

// Keeps bookkeeping about instances in process-wide state: a growable array of carried instances
// and a hash table of creation codes keyed by instance address. Set-up copies an object's defaults
// into an instance and then files it with that object, and removal undoes the filing. The carried
// list stores bare pointers, so clearing it frees the array and leaves the instances alone.
CIndexedHash<CInstance> InstanceIdMap(512);

int32_t g_InstancesMarkedForDestruction = 0;
CarriedInstances g_CarriedPersistentInstances;

void CarriedInstances_Add(CInstance* inst) {
    CarriedInstances& c = g_CarriedPersistentInstances;
    // Capacity goes 0, 8, 16, so the ninth add reallocates. The result is checked before it is
    // stored, so a failed growth leaves items and count as they were and inst is not added.
    if (c.count == c.capacity) {
        int32_t capacity = c.capacity ? c.capacity * 2 : 8;
        auto* grown = MemReallocTyped(c.items, size_t(capacity));
        if (!grown) return;
        c.items = grown;
        c.capacity = capacity;
    }
    c.items[c.count++] = inst;
}

void CarriedInstances_Clear() {
    MemFree(g_CarriedPersistentInstances.items);
    g_CarriedPersistentInstances = CarriedInstances{};
}

bool CarriedInstances_HoldsId(int32_t id) {
    const CarriedInstances& c = g_CarriedPersistentInstances;
    for (int32_t i = 0; i < c.count; ++i) {
        if (c.items[i] && c.items[i]->m_id == id) return true;
    }
    return false;
}

void CInstance_RemoveFromLists(CInstance* inst) {
    if (!inst) return;
    InstanceTree_Remove(inst);
    Object_RemoveInstance(inst);
    inst->m_pObject = nullptr;
}

void CInstance_SetupForObject(CInstance* inst) {
    if (!inst) return;
    CObject* object = Object_Get(inst->m_objectIndex);
    inst->m_pObject = object;
    // With no object, the instance keeps its sprite, mask, depth and flags and joins no list.
    if (!object) return;
    inst->m_spriteIndex = object->m_spriteIndex;
    inst->m_maskIndex = object->m_maskIndex;
    inst->m_depth = float(object->m_depth);
    // The three bits are cleared first so the object's settings replace the old ones: a solid
    // instance given a non-solid object ends up non-solid.
    uint32_t flags = inst->m_instFlags & ~uint32_t(INSTFLAG_VISIBLE | INSTFLAG_SOLID | INSTFLAG_PERSISTENT);
    if (object->m_flags & OBJFLAG_VISIBLE) flags |= INSTFLAG_VISIBLE;
    if (object->m_flags & OBJFLAG_SOLID) flags |= INSTFLAG_SOLID;
    if (object->m_flags & OBJFLAG_PERSISTENT) flags |= INSTFLAG_PERSISTENT;
    inst->m_instFlags = flags;
    Object_AddInstance(object, inst);
}

namespace {
struct CreationCodes {
    CCode* creation;
    CCode* preCreate;
};
CHashTable<const CInstance*, CreationCodes> s_creationCodes{64};
}  // namespace

void CInstance_SetCreationCodes(CInstance* inst, CCode* creation, CCode* preCreate) {
    if (!inst) return;
    // Two null codes drop the entry, which the getters report as null just the same.
    if (!creation && !preCreate) {
        s_creationCodes.Delete(inst);
        return;
    }
    s_creationCodes.Insert(inst, CreationCodes{creation, preCreate});
}

CCode* CInstance_GetCreationCode(const CInstance* inst) {
    const CreationCodes* c = s_creationCodes.FindValue(inst);
    return c ? c->creation : nullptr;
}

CCode* CInstance_GetPreCreateCode(const CInstance* inst) {
    const CreationCodes* c = s_creationCodes.FindValue(inst);
    return c ? c->preCreate : nullptr;
}

// The key is an address, so a stale entry would be found by a later instance allocated at the same
// place.
void CInstance_ForgetCreationCodes(const CInstance* inst) { s_creationCodes.Delete(inst); }


