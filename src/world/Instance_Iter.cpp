#include "world/Instance_Iter.h"

#include "world/DeferredLists.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "vm/VM_Variables.h"

static_assert(kIterSkipNotLive == (INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED));

namespace {

// Modes of an object target (VM_Variables.h); single instances and "all" use their own.
// The cursor of an object's list once the walk is past its last entry.
constexpr int32_t kListDone = -1;

enum IterMode : int32_t {
    kModeDescendants = kIterModeDescendants,
    kModeObjectChange = kIterModeObjectChange,
    kModeActivation = kIterModeActivation,
    kModeInactive = kIterModeInactive,  // include-inactive only: the object or a descendant
    kModeSingle = 10,      // one instance in `current`
    kModeAll = 11,         // the room's active list
    kModeDone = 12,
};

CInstance* NextInRoomList(CInstance* inst) { return Room_InstanceLinks(inst)->next; }

// What a walk's SkipDead passes: destroyed instances stay so while they are listed.
bool IsDestroyed(CInstance* inst) { return (inst->m_instFlags & INSTFLAG_DESTROYED) != 0; }

// The object's list of its own and its descendants' instances.
InstanceList& ObjectList(const InstanceIterator* it) {
    return static_cast<CObject*>(it->object)->m_instancesRecursive;
}

// Scans one deferred list from the iterator's position for the object named exactly.
CInstance* ScanDeferred(InstanceIterator* it, const DeferredList<CInstance*>& list) {
    while (it->position < list.count) {
        CInstance* inst = list.items[it->position++];
        if (inst && inst->m_objectIndex == it->target) return inst;
    }
    return nullptr;
}

// The first index of the object's list from `i` on that the walk hands back (End() when none). An
// instance whose object change waits is no longer its old object's: it is met in the object-change
// mode under its new object, as the counts see it. The destroyed stay listed until the next removal
// point: a walk that skips them jumps the runs of them earlier walks linked (the flag is never
// cleared while an instance stays listed).
inline int32_t SkipListed(const InstanceIterator* it, InstanceList& list, int32_t i) {
    const int32_t end = list.End();
    while (i < end) {
        CInstance* inst = list.At(i);
        if (!inst) {
            ++i;
            continue;
        }
        const uint32_t flags = inst->m_instFlags & it->skipFlags;
        if (!flags) break;
        if (flags & INSTFLAG_DESTROYED) {
            i = list.SkipDead(i, IsDestroyed);
        } else {
            ++i;
        }
    }
    return i;
}

// Where the walk goes on after handing back the entry at `i`: the next listed entry, or the end of
// the object's list for good when none is listed after it now (what is appended later is not met).
inline int32_t After(InstanceList& list, int32_t i) {
    const int32_t next = list.NextListed(i + 1);
    return next < list.End() ? next : kListDone;
}

}  // namespace

void InstanceIter_GameBegin(InstanceIterator* it, int32_t target, CInstance* self, CInstance* other,
                            bool includeDeactivated) {
    it->target = target;
    it->position = 0;
    it->includeDeactivated = includeDeactivated;
    it->skipFlags = kInstFlagObjectChangePending;
    it->current = nullptr;
    it->cursor = nullptr;
    it->object = nullptr;
    if (target == -1 || target == -2) {
        // Self or other names an instance only when it is one: a struct's is none.
        it->mode = kModeSingle;
        it->current = Instance_Of(target == -1 ? self : other);
    } else if (target >= 100000) {
        it->mode = kModeSingle;
        it->current = Instance_FindById(target);
    } else if (target == -3) {
        it->mode = kModeAll;
        it->current = g_CurrentRoom ? g_CurrentRoom->active.first : nullptr;
    } else if (target >= 0) {
        CObject* object = Object_Get(target);
        it->object = object;
        const bool listed = object && object->m_instancesRecursive.Count() > 0;
        it->mode = listed ? kModeDescendants : kModeObjectChange;  // position 0 either way
    } else {
        // -4 (noone), -5 (the global object, not an instance) and every other value name none.
        it->mode = kModeDone;
    }
}

CInstance* InstanceIter_GameNext(InstanceIterator* it) {
    switch (it->mode) {
        case kModeSingle: {
            CInstance* single = it->current;
            it->current = nullptr;
            it->mode = kModeDone;
            return single;
        }
        case kModeAll: {
            CInstance* inst = it->current;
            if (!inst) {
                it->mode = kModeDone;
                return nullptr;
            }
            it->current = NextInRoomList(inst);
            return inst;
        }
        case kModeDescendants: {
            if (it->position != kListDone) {
                InstanceList& list = ObjectList(it);
                const int32_t i = SkipListed(it, list, it->position);
                if (i < list.End()) {
                    it->position = After(list, i);
                    return list.At(i);
                }
            }
            it->mode = kModeObjectChange;
            it->position = 0;
            [[fallthrough]];
        }
        case kModeObjectChange:
            if (CInstance* inst = ScanDeferred(it, g_ObjectChangeList)) return inst;
            it->mode = kModeActivation;
            it->position = 0;
            [[fallthrough]];
        case kModeActivation:
            if (CInstance* inst = ScanDeferred(it, g_PendingActivation)) return inst;
            if (!it->includeDeactivated || !g_CurrentRoom) {
                it->mode = kModeDone;
                return nullptr;
            }
            it->mode = kModeInactive;
            it->current = g_CurrentRoom->inactive.first;
            [[fallthrough]];
        case kModeInactive: {
            for (CInstance* inst = it->current; inst; inst = NextInRoomList(inst)) {
                CObject* object = Object_Get(inst->m_objectIndex);
                if (inst->m_objectIndex == it->target || (object && Object_IsDescendantOf(object, it->target))) {
                    it->current = NextInRoomList(inst);
                    return inst;
                }
            }
            it->mode = kModeDone;
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// One call for a whole stretch of the object's list: a with-block's collection and the counts
// take an instance for a few instructions in place of a call and a mode dispatch each. The entries
// lie in one array, so the loads of one instance's flags do not wait on the previous instance's.
int32_t InstanceIter_GameTake(InstanceIterator* it, CInstance** out, int32_t room) {
    if (it->mode != kModeDescendants || it->position == kListDone) return 0;
    InstanceList& list = ObjectList(it);
    CInstance* const* items = list.Items();  // nothing is listed while the stretch is taken
    const int32_t end = list.End();
    const uint32_t skipFlags = it->skipFlags;
    int32_t i = it->position;
    int32_t n = 0;
    while (i < end) {
        CInstance* inst = items[i];
        if (inst) [[likely]] {
            const uint32_t flags = inst->m_instFlags & skipFlags;
            if (!flags) {
                out[n++] = inst;
                ++i;
                if (n == room) break;
                continue;
            }
            if (flags & INSTFLAG_DESTROYED) {
                i = list.SkipDead(i, IsDestroyed);
                continue;
            }
        }
        ++i;
    }
    i = list.NextListed(i);
    it->position = i < end ? i : kListDone;
    return n;
}

void InstanceIter_Install() {
    g_InstanceIterHost = {InstanceIter_GameBegin, InstanceIter_GameNext, InstanceIter_GameTake};
}
