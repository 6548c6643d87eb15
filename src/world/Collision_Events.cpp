// The collision pass. Pairs are gathered first and their events run after, in the order found:
// the collision list's order (most recently queued first) and, per instance, the tree's order.
#include "world/Collision_Events.h"

#include "world/FrameTimer.h"
#include "world/Object_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/TimeLine.h"
#include "world/Run_Command.h"
#include "world/DeferredLists.h"
#include "world/InstanceTree.h"
#include "world/InstanceTree_Records.h"
#include "world/Instance_Collision.h"
#include "world/Object_Class.h"
#include "platform/MemoryManager.h"
#include "runtime/Instance.h"

namespace {

constexpr int32_t kEventCollision = 4;
constexpr uint32_t kNotLive = INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED;

// The array only grows and is reused by each pass, so its capacity settles at the busiest one.
// Valid pairs are those below s_pairCount.
CollisionPair* s_pairs = nullptr;
int32_t s_pairCount = 0;
int32_t s_pairCapacity = 0;
int32_t s_pass = 0;

void AddPair(CInstance* a, CInstance* b) {
    if (s_pairCount == s_pairCapacity) {
        // The first growth gives 64 entries, and each later one doubles: 128, 256 and so on.
        const int32_t capacity = 2 * (s_pairCapacity > 32 ? s_pairCapacity : 32);
        CollisionPair* grown = MemReallocTyped(s_pairs, size_t(capacity));
        // If memory runs out this pair is dropped, but the old array and its pairs stay in use
        // because s_pairs has not been overwritten yet.
        if (!grown) return;
        s_pairs = grown;
        s_pairCapacity = capacity;
    }
    s_pairs[s_pairCount++] = CollisionPair{a, b};
}

inline bool HasCollisionEvent(const CObject* obj, int32_t otherObject) {
    return obj && obj->GetEvent(kEventCollision, otherObject) != nullptr;
}

void BackToPrevious(CInstance* inst) {
    inst->SetPosition(inst->m_xPrevious, inst->m_yPrevious);
    // The path position is rewound with the coordinates, so that a later FollowPath starts again
    // from where this step began.
    if (PathTimelineState* path = inst->m_pPathTimeline) path->pathPosition = path->pathPositionPrevious;
}

void RunEvent(CInstance* self, CInstance* other) {
    // Read at the moment of the call, so the second event of a pair sees an object index changed
    // by the first.
    const int32_t subtype = other->m_objectIndex;
    if (HasCollisionEvent(self->m_pObject, subtype)) PerformEventSafe(self, other, kEventCollision, subtype);
}

}  // namespace

void HandleCollision() {
    s_pairCount = 0;
    InstanceRTree* tree = InstanceTree_Get();
    if (tree) {
        // Done before any search so that the tree reflects pending changes.
        InstanceTree_Flush();
        const int32_t pass = s_pass;
        // The loop always takes the head, so each path through the body must unlink the record or
        // it would never end.
        while (InstanceTreeRecord* ra = g_InstanceCollisionList.head) {
            CInstance* a = ra->instance;
            if (a->m_instFlags & kNotLive) {
                g_InstanceCollisionList.Unlink(ra);
                continue;
            }
            const CObject* objA = a->m_pObject;
            const int32_t indexA = a->m_objectIndex;
            tree->Search(InstanceTree_BoxOf(a), [&](CInstance* b) {
                if (b == a) return true;
                const InstanceTreeRecord* rb = InstanceTreeRecord_Find(b);
                // An instance stamped with this pass has already done its own search and met this
                // one there. Skipping it keeps a pair from being listed twice.
                if (rb && rb->passStamp == pass) return true;
                // An event on either side is enough to list the pair once; RunEvent later checks
                // each direction by itself.
                if (HasCollisionEvent(objA, b->m_objectIndex) || HasCollisionEvent(b->m_pObject, indexA)) AddPair(a, b);
                return true;
            });
            g_InstanceCollisionList.Unlink(ra);
            // An instance with a precise mask and several frames can change shape without moving,
            // so it is kept for the next pass.
            if ((a->m_instFlags & kInstFlagPreciseMask) && Instance_CollisionSpriteFrames(a) > 1)
                g_InstanceRetainedList.PushHead(ra);
            ra->passStamp = pass;
        }
    }
    // Advanced before any event runs, and also when there is no tree.
    ++s_pass;
    g_InstanceCollisionList.Clear();
    // The retained list is newest first; putting each at the head restores the order of the pass.
    while (InstanceTreeRecord* r = g_InstanceRetainedList.head) g_InstanceCollisionList.PushHead(r);

    const int32_t count = s_pairCount;
    for (int32_t i = 0; i < count; ++i) HandleCollisionPair(s_pairs[i].a, s_pairs[i].b);
}

void HandleCollisionPair(CInstance* a, CInstance* b) {
    if (!Collision_Instance(a, b, true, false)) return;
    if ((a->m_instFlags | b->m_instFlags) & INSTFLAG_DEACTIVATED) return;
    Instance_AddToCollisionList(b);
    // With a solid on either side both step back first, so the events see them at their previous
    // positions.
    if ((a->m_instFlags | b->m_instFlags) & INSTFLAG_SOLID) {
        BackToPrevious(a);
        BackToPrevious(b);
    }
    RunEvent(a, b);
    RunEvent(b, a);
    // The flags are read again because the events may have changed them. The move is then retried:
    // from x 100 with hspeed 4 an instance goes to 104, and returns to 100 if the two still
    // collide. An event that cleared hspeed leaves it at 100.
    if ((a->m_instFlags | b->m_instFlags) & INSTFLAG_SOLID) {
        a->FollowPath();
        b->FollowPath();
        a->SetPosition(a->m_x + a->m_hspeed, a->m_y + a->m_vspeed);
        b->SetPosition(b->m_x + b->m_hspeed, b->m_y + b->m_vspeed);
        // The moves left both boxes dirty; the test must see where the instances now are.
        if (Collision_Instance(a, b, true, true)) {
            BackToPrevious(a);
            BackToPrevious(b);
        }
    }
}

int32_t Collision_PassNumber() { return s_pass; }
int32_t Collision_PairCount() { return s_pairCount; }
// Valid until the next pass, which refills the array and may move it while growing.
const CollisionPair* Collision_Pairs() { return s_pairs; }
int32_t Collision_PassStamp(const CInstance* inst) {
    const InstanceTreeRecord* r = InstanceTreeRecord_Find(inst);
    // Passes count from 0, so -1 stands for an instance without a tree record.
    return r ? r->passStamp : -1;
}
