// The machine's view of instances and objects: instance iteration for with-blocks and instance
// targets, and object names for its messages. The game installs its own (g_InstanceIterHost, the
// error host's object members); without them (the machine's own tests) a small instance registry
// and object-name registry answer. Main thread only.
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"

namespace {
// Bounds both tables: an instance added once 256 are held is dropped silently, and names are kept
// only for object indices 0 to 255.
constexpr int32_t kRegistryCapacity = 256;
CInstance* s_instances[kRegistryCapacity];
int32_t s_instanceCount = 0;
// The pointers are stored as given, without copying the text, so a registered name must outlive
// its entry.
const char* s_objectNames[kRegistryCapacity];

bool Eligible(const CInstance* inst, bool includeDeactivated) {
    if (inst->m_instFlags & INSTFLAG_DESTROYED) return false;
    return includeDeactivated || !(inst->m_instFlags & INSTFLAG_DEACTIVATED);
}
}  // namespace

void InstanceRegistry_Add(CInstance* instance) {
    if (instance && s_instanceCount < kRegistryCapacity) s_instances[s_instanceCount++] = instance;
}
// Resetting the count is enough, since walks stop at it; the old pointers stay in the array until
// overwritten.
void InstanceRegistry_Clear() { s_instanceCount = 0; }
void ObjectRegistry_SetName(int32_t objectIndex, const char* name) {
    if (objectIndex >= 0 && objectIndex < kRegistryCapacity) s_objectNames[objectIndex] = name;
}
void ObjectRegistry_Clear() {
    for (const char*& name : s_objectNames) name = nullptr;
}
const char* ObjectRegistry_GetName(int32_t objectIndex) {
    return objectIndex >= 0 && objectIndex < kRegistryCapacity ? s_objectNames[objectIndex] : nullptr;
}
// Without a host, an object exists exactly when a name is registered for its index.
bool VM_ObjectExists(int32_t objectIndex) {
    if (g_ErrorHost.objectExists) return g_ErrorHost.objectExists(objectIndex);
    return ObjectRegistry_GetName(objectIndex) != nullptr;
}
const char* VM_ObjectName(int32_t objectIndex) {
    if (g_ErrorHost.objectName) return g_ErrorHost.objectName(objectIndex);
    const char* name = ObjectRegistry_GetName(objectIndex);
    return name ? name : "<undefined>";
}

// Each hook is tested on its own, but `begin` and `next` belong together: the built-in walk relies
// on the target and position that only the built-in start sets.
InstanceIterHost g_InstanceIterHost = {nullptr, nullptr, nullptr};

void InstanceIter_Begin(InstanceIterator* it, int32_t target, CInstance* self, CInstance* other,
                        bool includeDeactivated) {
    it->mode = 0;
    it->cursor = nullptr;
    it->object = nullptr;
    it->skipFlags = 0;
    if (g_InstanceIterHost.begin) {
        g_InstanceIterHost.begin(it, target, self, other, includeDeactivated);
        return;
    }
    it->target = target;
    it->position = 0;
    it->includeDeactivated = includeDeactivated;
    it->current = nullptr;
    if (target == -1 || target == -2) {
        it->current = Instance_Of(target == -1 ? self : other);  // a struct names no instance
        it->position = -1;  // a single instance
    }
}

// Each call advances the walk, so a second call gives the next match, not the same one; null means
// the end.
CInstance* InstanceIter_Current(InstanceIterator* it) {
    if (g_InstanceIterHost.next) return g_InstanceIterHost.next(it);
    if (it->position < 0) {
        CInstance* single = it->current;
        it->current = nullptr;
        // Leaves the negative single-instance mode, so the instance is handed out once. It skips
        // the Eligible test, unlike those from the registry.
        it->position = s_instanceCount;
        return single;
    }
    while (it->position < s_instanceCount) {
        // The position moves on before the tests, so the next call resumes after this entry
        // whether or not it matched.
        CInstance* inst = s_instances[it->position++];
        if (!Eligible(inst, it->includeDeactivated)) continue;
        const int32_t t = it->target;
        // -3 matches every eligible instance, 100005 only the one with that m_id, and 7 those
        // whose m_objectIndex is exactly 7. Other negative targets match nothing here.
        if (t == -3 || (t >= 100000 && inst->m_id == t) || (t >= 0 && t < 100000 && inst->m_objectIndex == t))
            return inst;
    }
    return nullptr;
}

// Without the host's hook this gives 0 even when instances remain, so 0 alone does not prove the
// walk is over.
int32_t InstanceIter_Take(InstanceIterator* it, CInstance** out, int32_t room) {
    return g_InstanceIterHost.take ? g_InstanceIterHost.take(it, out, room) : 0;
}

CInstance* Instance_FindFirst(CInstance* self, CInstance* other, int32_t target) {
    InstanceIterator it;
    InstanceIter_Begin(&it, target, self, other, false);
    return InstanceIter_Current(&it);
}

// Self and other are returned directly because they may be structs, which the instance walk would
// turn into null.
KQObjectBase* Owner_FindFirst(KQObjectBase* self, KQObjectBase* other, int32_t target) {
    if (target == -1) return self;
    if (target == -2) return other;
    return Instance_FindFirst(nullptr, nullptr, target);
}

