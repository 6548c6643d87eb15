// The spatial index, its two work lists and the records kept beside the instances. The tree only
// changes in InstanceTree_Update (and the direct insertions of a query that marks an object), so
// its shape is a function of the order of flushes, queries and rebuilds.
#include "world/InstanceTree.h"

#include "motion/Path_Registry.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "sequence/Skeleton.h"
#include "skeleton/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "vm/Script_Main.h"
#include "world/InstanceTree_Records.h"
#include "world/Instance_Collision.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

bool g_InstanceTreeEveryInstance = false;

InstanceWorkList g_InstanceDirtyList{nullptr, nullptr, 0, &InstanceTreeRecord::dirty};
InstanceWorkList g_InstanceCollisionList{nullptr, nullptr, 0, &InstanceTreeRecord::collision};
// Shares the collision link with the list above, so a record can be on only one of the two at a
// time; the owner stored in the link tells which.
InstanceWorkList g_InstanceRetainedList{nullptr, nullptr, 0, &InstanceTreeRecord::collision};

namespace {

constexpr uint32_t kNotLive = INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED;
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kTargetAll = -3;

InstanceRTree* s_tree = nullptr;
int32_t s_updateCalls = 0;

// ---- records: blocks with a free list, and an open-addressing table instance -> record ----
constexpr int32_t kRecordBlock = 1024;
InstanceTreeRecord** s_recordBlocks = nullptr;
int32_t s_recordBlockCount = 0;
int32_t s_recordsUsedInLast = kRecordBlock;
InstanceTreeRecord* s_recordFree = nullptr;  // threaded through the dirty links

struct Slot {
    const CInstance* key;
    InstanceTreeRecord* record;
};
Slot* s_slots = nullptr;
uint32_t s_slotMask = 0;  // capacity - 1; 0 with no table
uint32_t s_slotCount = 0;
// A shift by 64 is undefined for a 64-bit value, so SlotOf may be called only once a table exists:
// the find and drop functions check the count first, and InstanceTreeRecord_Get grows first.
uint32_t s_slotShift = 64;

// Multiplicative hashing: the top bits of the product pick the slot, which spreads addresses whose
// low bits are alike. With 1024 slots the shift is 54, leaving 10 bits, 0 to 1023.
inline uint32_t SlotOf(const CInstance* key) {
    return uint32_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> s_slotShift);
}

void GrowSlots() {
    const uint32_t oldCapacity = s_slotMask ? s_slotMask + 1 : 0;
    const uint32_t capacity = oldCapacity ? oldCapacity * 2 : 1024;
    Slot* old = s_slots;
    s_slots = MemAllocTyped<Slot>(capacity);
    s_slotMask = capacity - 1;
    uint32_t bits = 0;
    while ((1u << bits) < capacity) ++bits;
    s_slotShift = 64 - bits;
    // Keys are placed again because the home slot depends on the capacity. The records themselves
    // do not move, so pointers to them outlive the growth.
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (!old[i].key) continue;
        uint32_t s = SlotOf(old[i].key);
        while (s_slots[s].key) s = (s + 1) & s_slotMask;
        s_slots[s] = old[i];
    }
    MemFree(old);
}

// Reuses freed records first. The result can still hold old contents such as the free-list link,
// so the caller has to reset it, as InstanceTreeRecord_Get does.
InstanceTreeRecord* AllocRecord() {
    InstanceTreeRecord* r;
    if (s_recordFree) {
        r = s_recordFree;
        s_recordFree = r->dirty.next;
    } else {
        if (s_recordsUsedInLast == kRecordBlock) {
            // Only the array of block pointers may move here; the records stay put, which the
            // links between them depend on.
            s_recordBlocks = MemReallocTyped(s_recordBlocks, size_t(s_recordBlockCount + 1));
            s_recordBlocks[s_recordBlockCount++] = MemAllocTyped<InstanceTreeRecord>(kRecordBlock);
            s_recordsUsedInLast = 0;
        }
        r = &s_recordBlocks[s_recordBlockCount - 1][s_recordsUsedInLast++];
    }
    return r;
}

void FreeRecord(InstanceTreeRecord* r) {
    *r = InstanceTreeRecord{};
    r->dirty.next = s_recordFree;
    s_recordFree = r;
}

// ---- membership ----
inline bool IsLive(const CInstance* inst) { return (inst->m_instFlags & kNotLive) == 0; }
inline bool InTree(const CInstance* inst) { return (inst->m_instFlags & INSTFLAG_IN_COLLISION_INDEX) != 0; }

// Once a query on all instances has run, every object counts as marked: a rebuild that clears the
// marks keeps every instance in the tree, and their moves must keep reaching it.
inline bool Tracked(const CInstance* inst) { return InstanceTree_Tracks(inst); }

// Edges can arrive swapped, while the tree needs min before max: 10, 0, 4, 8 becomes 4, 0, 10, 8.
inline InstanceRect Normalised(int32_t l, int32_t t, int32_t r, int32_t b) {
    return InstanceRect{l < r ? l : r, t < b ? t : b, l < r ? r : l, t < b ? b : t};
}

InstanceRTree* EnsureTree() {
    if (!s_tree) s_tree = new InstanceRTree();
    return s_tree;
}

// A query's direct insertion: the box brought up to date first when it is dirty.
void PutInTree(CInstance* inst) {
    // The entry is filed under the box of this moment. The flag is tested after the computation,
    // so an instance that is in the tree by then gets no second entry.
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, false);
    if (InTree(inst)) return;
    EnsureTree()->Insert(InstanceTree_BoxOf(inst), inst);
    inst->m_instFlags |= INSTFLAG_IN_COLLISION_INDEX;
}

void EmptyLists() {
    g_InstanceDirtyList.Clear();
    g_InstanceCollisionList.Clear();
    g_InstanceRetainedList.Clear();
}

// Answers 1 for an instance on this list and 0 otherwise, not a place in it.
int32_t Position(const InstanceWorkList& list, const CInstance* inst) {
    const InstanceTreeRecord* r = InstanceTreeRecord_Find(inst);
    return r && (r->*list.link).owner == &list ? 1 : 0;
}

}  // namespace

// ---- records ----

InstanceTreeRecord* InstanceTreeRecord_Find(const CInstance* inst) {
    if (!s_slotCount) return nullptr;
    for (uint32_t s = SlotOf(inst);; s = (s + 1) & s_slotMask) {
        if (s_slots[s].key == inst) return s_slots[s].record;
        if (!s_slots[s].key) return nullptr;
    }
}

InstanceTreeRecord* InstanceTreeRecord_Get(CInstance* inst) {
    // Growing comes before the slot is computed, as it changes the home slots. The table stays
    // under half full: at 1024 slots the 512th record doubles it. The empty slots left over are
    // what end each probe loop.
    if ((s_slotCount + 1) * 2 > s_slotMask) GrowSlots();
    uint32_t s = SlotOf(inst);
    for (; s_slots[s].key; s = (s + 1) & s_slotMask) {
        if (s_slots[s].key == inst) return s_slots[s].record;
    }
    InstanceTreeRecord* r = AllocRecord();
    *r = InstanceTreeRecord{};
    r->instance = inst;
    r->passStamp = -1;
    s_slots[s] = Slot{inst, r};
    ++s_slotCount;
    return r;
}

void InstanceTreeRecord_Drop(CInstance* inst) {
    if (!s_slotCount) return;
    uint32_t s = SlotOf(inst);
    while (s_slots[s].key != inst) {
        if (!s_slots[s].key) return;
        s = (s + 1) & s_slotMask;
    }
    InstanceTreeRecord* r = s_slots[s].record;
    // Unlinked before the record is wiped, or its neighbours would keep pointing at a freed one.
    // Going through the owner covers the retained list too.
    if (r->dirty.owner) r->dirty.owner->Unlink(r);
    if (r->collision.owner) r->collision.owner->Unlink(r);
    FreeRecord(r);
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    uint32_t hole = s;
    // An entry moves only when the hole lies on its way from home. With the hole at 5, an entry at
    // 6 with home 6 has 0 < 1 and stays; one at 7 with home 5 has 2 >= 2, moves to 5 and leaves
    // the hole at 7. Masking keeps this right across the table's end.
    for (uint32_t next = (hole + 1) & s_slotMask; s_slots[next].key; next = (next + 1) & s_slotMask) {
        const uint32_t home = SlotOf(s_slots[next].key);
        if (((next - home) & s_slotMask) >= ((next - hole) & s_slotMask)) {
            s_slots[hole] = s_slots[next];
            hole = next;
        }
    }
    s_slots[hole] = Slot{nullptr, nullptr};
    --s_slotCount;
}

void InstanceTreeRecord_DropAll() {
    EmptyLists();
    for (int32_t i = 0; i < s_recordBlockCount; ++i) MemFree(s_recordBlocks[i]);
    MemFree(s_recordBlocks);
    MemFree(s_slots);
    s_recordBlocks = nullptr;
    s_recordBlockCount = 0;
    s_recordsUsedInLast = kRecordBlock;
    s_recordFree = nullptr;
    s_slots = nullptr;
    s_slotMask = 0;
    s_slotCount = 0;
    s_slotShift = 64;
}

// ---- the index ----

InstanceRTree* InstanceTree_Get() { return s_tree; }

InstanceRect InstanceTree_BoxOf(const CInstance* inst) {
    return Normalised(inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom);
}

int32_t Instance_CollisionSpriteFrames(const CInstance* inst) {
    // A mask index of 0 or more wins outright: when its sprite is missing the answer is -1, with
    // no return to the instance's own sprite.
    const CSprite* sprite = Sprite_Get(inst->m_maskIndex >= 0 ? inst->m_maskIndex : inst->m_spriteIndex);
    return sprite ? sprite->frameCount : -1;
}

bool InstanceTree_IsTracked(const CInstance* inst) { return inst && Tracked(inst); }

void InstanceTree_MarkDirty(CInstance* inst) {
    if (!Tracked(inst)) return;
    // The flush takes from the head, so the last instance marked is updated first: marks on A, B
    // and A again are flushed as A, B.
    g_InstanceDirtyList.PushHead(InstanceTreeRecord_Get(inst));
    Instance_AddToCollisionList(inst);
}

void Instance_AddToCollisionList(CInstance* inst) {
    const CObject* obj = inst->m_pObject;
    if (!obj || !(obj->m_flags & OBJFLAG_COLLISION_EVENTS)) return;
    g_InstanceCollisionList.PushHead(InstanceTreeRecord_Get(inst));
}

void InstanceTree_Update(CInstance* inst, const int32_t oldBox[4]) {
    ++s_updateCalls;
    const bool inTree = InTree(inst);
    // A destroyed or deactivated instance is not added, but one already in the tree goes on, so
    // that its entry can follow its box.
    if (!inTree && !IsLive(inst)) return;
    const CObject* obj = inst->m_pObject;
    if (!obj || !(obj->m_flags & OBJFLAG_COLLISION)) return;
    if (!g_InstanceTreeEveryInstance && !Tracked(inst)) return;
    InstanceRTree* tree = EnsureTree();
    // The tree looks for an entry by its rectangle, so the old box has to be the one it was filed
    // under, ordered the same way.
    const InstanceRect before = Normalised(oldBox[0], oldBox[1], oldBox[2], oldBox[3]);
    const InstanceRect now = InstanceTree_BoxOf(inst);
    if (inTree) {
        // Taking out and inserting an unchanged box could reshape the tree and so alter the order
        // of later results.
        if (before == now) return;
        tree->Remove(before, inst);
    }
    tree->Insert(now, inst);
    inst->m_instFlags |= INSTFLAG_IN_COLLISION_INDEX;
}

void InstanceTree_Flush() {
    // The head is read afresh each round, so an instance marked during the flush is handled in the
    // same flush.
    while (InstanceTreeRecord* r = g_InstanceDirtyList.head) {
        g_InstanceDirtyList.Unlink(r);
        CInstance* inst = r->instance;
        if (!IsLive(inst)) continue;
        CSkeletonInstance* skeleton = inst->GetSkeleton();
        if (!skeleton) {
            Compute_BoundingBox(inst, true);
            continue;
        }
        const int32_t old[4] = {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
        int32_t box[4];
        const bool posed = skeleton->GetBoundingBox(box, CInstance_SkeletonPose(inst, skeleton));
        if (posed) {
            inst->m_bboxLeft = box[0];
            inst->m_bboxTop = box[1];
            inst->m_bboxRight = box[2];
            inst->m_bboxBottom = box[3];
            // The box was written here rather than by Compute_BoundingBox, so its dirty flag has
            // to be cleared here as well.
            inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
        } else {
            Compute_BoundingBox(inst, false);
        }
        InstanceTree_Update(inst, old);
    }
}

void InstanceTree_Insert(CInstance* inst) {
    if (!inst) return;
    EnsureTree();
    Compute_BoundingBox(inst, true);
    Instance_AddToCollisionList(inst);
}

void InstanceTree_Remove(CInstance* inst) {
    if (!inst) return;
    if (InTree(inst)) {
        // The tree can be gone while the flag is still set, since InstanceTree_Discard does not
        // touch the instances; the flag is cleared in either case.
        if (s_tree) s_tree->Remove(InstanceTree_BoxOf(inst), inst);
        inst->m_instFlags &= ~uint32_t(INSTFLAG_IN_COLLISION_INDEX);
    }
    InstanceTreeRecord_Drop(inst);
}

// Unlike InstanceTree_Discard, this leaves a usable empty tree and keeps the every-instance flag.
// The in-tree flags on instances stay as they are until InstanceTree_Rebuild clears those of the
// current room.
void InstanceTree_Reset() {
    delete s_tree;
    s_tree = new InstanceRTree();
    InstanceTreeRecord_DropAll();
}

void InstanceTree_Discard() {
    delete s_tree;
    s_tree = nullptr;
    InstanceTreeRecord_DropAll();
    g_InstanceTreeEveryInstance = false;
}

void InstanceTree_Rebuild(bool clearQueryMarks) {
    delete s_tree;
    s_tree = new InstanceRTree();
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (clearQueryMarks) {
        const int32_t count = Object_Count();
        for (int32_t i = 0; i < count; ++i) {
            if (CObject* obj = Object_Get(i)) obj->m_flags &= ~OBJFLAG_QUERY_MARK;
        }
    }
    for (CInstance* inst = room->active.first; inst; inst = Room_InstanceLinks(inst)->next) {
        // The new tree holds nothing yet. A flag left set would make InstanceTree_Update treat the
        // instance as filed, and PutInTree would pass it over.
        inst->m_instFlags =
            (inst->m_instFlags & ~uint32_t(INSTFLAG_IN_COLLISION_INDEX)) | INSTFLAG_BBOX_DIRTY;
        if (Tracked(inst)) {
            g_InstanceDirtyList.PushHead(InstanceTreeRecord_Get(inst));
            Instance_AddToCollisionList(inst);
        }
        if (IsLive(inst) && inst->m_pObject && (inst->m_pObject->m_flags & OBJFLAG_COLLISION))
            Compute_BoundingBox(inst, true);
    }
    // Inactive instances are not entered, but their flag has to go too, or a later update would
    // look for an entry the new tree lacks.
    for (CInstance* inst = room->inactive.first; inst; inst = Room_InstanceLinks(inst)->next)
        inst->m_instFlags &= ~uint32_t(INSTFLAG_IN_COLLISION_INDEX);
}

int32_t InstanceTree_PrepareQuery(int32_t target, CObject** outObject) {
    if (outObject) *outObject = nullptr;
    if (target >= kFirstInstanceId) return kQueryWalk;
    // Before any room has made the tree there is nothing to find: the query is empty rather
    // than a walk through a tree that does not exist.
    if (!s_tree) return kQueryNothing;
    if (target == kTargetAll) {
        if (g_InstanceTreeEveryInstance) return kQueryTree;
        // From here every instance with an object counts as tracked, so the fill below runs once
        // and later moves reach the dirty list without it.
        g_InstanceTreeEveryInstance = true;
        const int32_t count = Object_Count();
        for (int32_t i = 0; i < count; ++i) {
            CObject* obj = Object_Get(i);
            if (!obj || (obj->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_QUERY_MARK))) continue;
            obj->m_flags |= OBJFLAG_QUERY_MARK;
            // Own instances suffice because the loop visits every object; the single-object case
            // below takes the recursive list, since descendants belong to the target too.
            for (CInstance* inst : obj->m_instances) {
                if (inst && !InTree(inst) && IsLive(inst) && Instance_CollisionSpriteFrames(inst) >= 0)
                    PutInTree(inst);
            }
        }
        return kQueryTree;
    }
    CObject* obj = Object_Get(target);
    if (outObject) *outObject = obj;
    if (!obj || obj->m_instancesRecursive.Count() == 0) return kQueryNothing;
    // A handful of instances is walked rather than searched: 2 instances against a root level of 3
    // give a walk. The object gets no query mark on this path.
    if (obj->m_instancesRecursive.Count() < s_tree->RootLevel()) return kQueryWalk;
    if ((obj->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_QUERY_MARK)) || g_InstanceTreeEveryInstance)
        return kQueryTree;
    Object_MarkForQuery(obj);
    for (CInstance* inst : obj->m_instancesRecursive) {
        // The mark only makes later changes count; live instances that exist already have to be
        // put in here.
        if (inst && !InTree(inst) && IsLive(inst)) PutInTree(inst);
    }
    return kQueryTree;
}

int32_t InstanceTree_Query(const InstanceRect& rect, bool (*callback)(CInstance*, void*), void* context) {
    // Flushed before the tree is checked, since the flush itself can create the tree. Without it
    // the search would use boxes from before the latest moves.
    InstanceTree_Flush();
    if (!s_tree) return 0;
    return s_tree->Search(rect, [&](CInstance* inst) { return callback ? callback(inst, context) : true; });
}

int32_t InstanceTree_QueryLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               bool (*callback)(CInstance*, void*), void* context) {
    InstanceTree_Flush();
    if (!s_tree) return 0;
    return s_tree->SearchLine(x1, y1, x2, y2,
                              [&](CInstance* inst) { return callback ? callback(inst, context) : true; });
}

// ---- work-list state ----

int32_t InstanceTree_UpdateCalls() { return s_updateCalls; }
int32_t InstanceTree_DirtyCount() { return g_InstanceDirtyList.count; }
int32_t InstanceTree_CollisionCount() { return g_InstanceCollisionList.count; }
bool InstanceTree_OnDirtyList(const CInstance* inst) { return Position(g_InstanceDirtyList, inst) != 0; }
bool InstanceTree_OnCollisionList(const CInstance* inst) {
    return Position(g_InstanceCollisionList, inst) != 0;
}

CInstance* InstanceTree_CollisionAt(int32_t position) {
    InstanceTreeRecord* r = g_InstanceCollisionList.head;
    // The walk stops at the end of the list, so a position past it gives null; 0 or less gives the
    // head.
    for (int32_t i = 0; r && i < position; ++i) r = r->collision.next;
    return r ? r->instance : nullptr;
}
