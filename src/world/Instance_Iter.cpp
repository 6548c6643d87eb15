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
enum IterMode : int32_t {
    kModeDescendants = kIterModeDescendants,
    kModeObjectChange = kIterModeObjectChange,
    kModeActivation = kIterModeActivation,
    kModeInactive = kIterModeInactive,  // include-inactive only: the object or a descendant
    kModeSingle = 10,      // one instance in `current`
    kModeAll = 11,         // the room's active list
    kModeDone = 12,
};

using InstanceNode = SLinkedList<CInstance*>::Node;

CInstance* NextInRoomList(CInstance* inst) { return Room_InstanceLinks(inst)->next; }

// Scans one deferred list from the iterator's position for the object named exactly.
CInstance* ScanDeferred(InstanceIterator* it, const DeferredList<CInstance*>& list) {
    while (it->position < list.count) {
        CInstance* inst = list.items[it->position++];
        if (inst && inst->m_objectIndex == it->target) return inst;
    }
    return nullptr;
}

// The first node of the object's list from `node` on that the walk hands back. An instance whose
// object change waits is no longer its old object's: it is met in the object-change mode under its
// new object, as the counts see it. The destroyed stay listed until the next removal point: a walk
// that skips them jumps the runs of them earlier walks linked (the flag is never cleared while an
// instance stays listed).
inline InstanceNode* SkipListed(InstanceIterator* it, InstanceNode* node) {
    while (node && node->item && (node->item->m_instFlags & it->skipFlags)) {
        if (node->item->m_instFlags & it->skipFlags & INSTFLAG_DESTROYED) {
            node =
                static_cast<CObject*>(it->object)->m_instancesRecursive.SkipDead(node, [](CInstance* inst) {
                    return inst && (inst->m_instFlags & INSTFLAG_DESTROYED);
                });
        } else {
            node = node->next;
        }
    }
    return node;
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
        InstanceNode* first = object ? object->m_instancesRecursive.First() : nullptr;
        it->mode = first ? kModeDescendants : kModeObjectChange;
        it->cursor = first;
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
            InstanceNode* node = SkipListed(it, static_cast<InstanceNode*>(it->cursor));
            if (node) {
                it->cursor = node->next;
                return node->item;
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
// take an instance for a few instructions in place of a call and a mode dispatch each. It stops
// short of a node without an instance, which `next` hands back as the end.
int32_t InstanceIter_GameTake(InstanceIterator* it, CInstance** out, int32_t room) {
    if (it->mode != kModeDescendants) return 0;
    auto* node = static_cast<InstanceNode*>(it->cursor);
    int32_t n = 0;
    while (n < room) {
        node = SkipListed(it, node);
        if (!node || !node->item) break;
        out[n++] = node->item;
        node = node->next;
    }
    it->cursor = node;
    return n;
}

void InstanceIter_Install() {
    g_InstanceIterHost = {InstanceIter_GameBegin, InstanceIter_GameNext, InstanceIter_GameTake};
}
