// The instance spatial index: one process-wide R-tree over the integer boxes of the instances
// that can matter for collisions (objects with collision events, solid instances, objects a query
// has named). Box changes are batched: a move only puts the instance on the dirty list, which is
// flushed before every query and at the start of each collision pass, so many moves in one step
// cost one tree update. Instances of objects with collision events also go on the collision list
// that the next collision pass walks. The tree's shape follows the order of its updates exactly,
// and with it the order of collision events. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/Instance.h"
#include "world/Object_Class.h"
#include "world/RTree.h"

class CInstance;
class CObject;

using InstanceRTree = RTree<CInstance*, int, float, 6, 2>;
using InstanceRect = InstanceRTree::Rect;

// Set by the first query on all instances (-3): every object then counts as marked for queries.
extern bool g_InstanceTreeEveryInstance;

// Whether the instance belongs to the tracked set (its object has collision events or a query
// mark, or it is solid; after a query on all instances, every instance with an object).
bool InstanceTree_IsTracked(const CInstance* instance);
// The same for an instance known to be one, inline: every position write asks it, and most
// instances of most games are not tracked.
inline bool InstanceTree_Tracks(const CInstance* inst) {
    const CObject* obj = inst->m_pObject;
    if (!obj) return false;
    return g_InstanceTreeEveryInstance ||
           (obj->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_QUERY_MARK)) != 0 ||
           (inst->m_instFlags & INSTFLAG_SOLID) != 0;
}
// A tracked instance moves to the head of the dirty list and is offered to the collision list;
// others are ignored.
void InstanceTree_MarkDirty(CInstance* instance);
// When the instance's object has collision events, it moves to the head of the collision list.
void Instance_AddToCollisionList(CInstance* instance);
// Moves, adds or keeps the instance's entry after its box changed from `oldBox` (left, top,
// right, bottom).
void InstanceTree_Update(CInstance* instance, const int32_t oldBox[4]);
// Brings every box and entry of the dirty list up to date; the list ends empty.
void InstanceTree_Flush();
// A new instance: the tree is made when missing, the box computed (entering the tree when the
// instance is admitted) and the instance offered to the collision list.
void InstanceTree_Insert(CInstance* instance);
// Takes the instance's entry out (when it has one) and off both work lists.
void InstanceTree_Remove(CInstance* instance);
// An empty tree in place of the old one; both lists emptied (room end, game end).
void InstanceTree_Reset();
// No tree at all, both lists emptied and the every-instance flag cleared (a room reset to its
// defaults, before its rebuild).
void InstanceTree_Discard();
// A new tree from the current room's active instances (room start, after dead instances are
// removed, after a load); with `clearQueryMarks` every object's query mark is cleared first.
void InstanceTree_Rebuild(bool clearQueryMarks);

// How a query on a target runs: 1 search the tree, 2 walk the instances, -1 nothing can match.
// For an object index, *outObject (when given) receives the object, else null.
enum : int32_t { kQueryTree = 1, kQueryWalk = 2, kQueryNothing = -1 };
int32_t InstanceTree_PrepareQuery(int32_t target, CObject** outObject);

// Queries: the dirty list is flushed, then every entry overlapping the rectangle (or crossed by
// the line's clipped extent) is handed to the callback until it answers false. They answer the
// number of entries visited; 0 without a tree.
int32_t InstanceTree_Query(const InstanceRect& rect, bool (*callback)(CInstance*, void*), void* context);
int32_t InstanceTree_QueryLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool (*callback)(CInstance*, void*),
                               void* context);

// The tree, or null when none exists.
InstanceRTree* InstanceTree_Get();
// The instance's box with min and max ordered per axis.
InstanceRect InstanceTree_BoxOf(const CInstance* instance);
// The collision sprite's frame count: mask_index's sprite, else sprite_index's; -1 without one.
int32_t Instance_CollisionSpriteFrames(const CInstance* instance);

// Work-list state, for tests and the collision pass.
int32_t InstanceTree_UpdateCalls();  // InstanceTree_Update calls since the start
int32_t InstanceTree_DirtyCount();
int32_t InstanceTree_CollisionCount();
bool InstanceTree_OnDirtyList(const CInstance* instance);
bool InstanceTree_OnCollisionList(const CInstance* instance);
// The collision list from the head.
CInstance* InstanceTree_CollisionAt(int32_t position);
