// The instance queries. Every shape query runs one of two ways, chosen by the index's preparation:
// a search of the spatial index over the shape's integer extent, or a walk of the target's own
// source (the room's active list, the object's instance list, the single instance). Both apply the
// same candidate rules, so the choice changes the order hits are met in, never the set. The
// searches are template lambdas over the tree so the per-entry test inlines: these run many times
// per step in games that probe before every move.
#include "world/Instance_Query.h"

#include <cfloat>
#include <vector>

#include "ds/DS_List.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "world/InstanceTree.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Iter.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

constexpr int32_t kAll = -3;
constexpr int32_t kFirstInstanceId = 100000;
constexpr uint32_t kNotLive = INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED;

inline bool Live(const CInstance* inst) { return (inst->m_instFlags & kNotLive) == 0; }

// Whether a candidate belongs to the target: all, that id, or the object and its descendants. An
// instance whose object change waits already carries its new index and answers for that object.
inline bool BelongsTo(const CInstance* inst, int32_t target) {
    if (target == kAll) return true;
    if (target >= kFirstInstanceId) return inst->m_id == target;
    if (inst->m_objectIndex == target) return true;
    const CObject* object = inst->m_pObject;
    if (!object || object->m_index != inst->m_objectIndex) object = Object_Get(inst->m_objectIndex);
    return object && object->m_parentIndex >= 0 && Object_IsDescendantOf(object, target);
}

// The candidate rules shared by every shape query (the object-kind check is for entries of the
// index; a walk only meets instances).
inline bool Candidate(const CInstance* inst, int32_t target, const CInstance* excluded) {
    return inst && Live(inst) && inst != excluded && inst->m_objectKind == OBJECT_KIND_INSTANCE &&
           BelongsTo(inst, target);
}

// Visits the target's own source until the visitor answers false. Candidates are not filtered.
template <class F>
void WalkTarget(int32_t target, F&& visit) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (target == kAll) {
        int32_t left = room->active.count;  // bounded so damaged links cannot loop
        for (CInstance* inst = room->active.first; inst && left-- > 0;) {
            CInstance* next = Room_InstanceLinks(inst)->next;
            if (!visit(inst)) return;
            inst = next;
        }
    } else if (target >= kFirstInstanceId) {
        if (CInstance* inst = Instance_FindById(target)) visit(inst);
    } else if (target >= 0) {
        if (CObject* object = Object_Get(target)) {
            for (CInstance* inst : object->m_instancesRecursive)
                if (inst && !visit(inst)) return;
        }
    }
}

// Where the hits go: the first one ends the search, or each is appended to the list.
struct Hits {
    CDS_List* list;
    CInstance* found = nullptr;

    // False when the search should stop.
    bool Take(CInstance* inst) {
        if (!list) {
            found = inst;
            return false;
        }
        RValue value{};
        value.ptr = inst;
        value.flags = 0;
        value.kind = VALUE_PTR;
        list->Add(&value);
        return true;
    }
    CInstance* Answer() const { return list ? nullptr : found; }
};

// The walk form of a shape query.
template <class Test>
CInstance* WalkQuery(int32_t target, const CInstance* excluded, CDS_List* list, Test&& test) {
    Hits hits{list};
    WalkTarget(target, [&](CInstance* inst) {
        if (!Candidate(inst, target, excluded) || !test(inst)) return true;
        return hits.Take(inst);
    });
    return hits.Answer();
}

// Candidates met by a search and tested after it (main thread only; nested use appends).
std::vector<CInstance*> s_testAfter;

// The tree form, over the entries `search` visits; the caller has flushed the dirty list. The
// shape tests bring a stale box up to date and so move its entry, and an entry must never move
// under a running search (it would be met twice, or another missed): an instance in the index
// whose moves do not reach the dirty list (its object lost its query mark in a rebuild) still has
// a stale box here. From the first such candidate on, candidates are kept and tested after the
// search, in the order met, so the answer is the same as testing them at once.
template <class Search, class Test>
CInstance* TreeQuery(Search&& search, int32_t target, const CInstance* excluded, CDS_List* list, Test&& test) {
    Hits hits{list};
    const size_t base = s_testAfter.size();
    search([&](CInstance* inst) {
        if (!Candidate(inst, target, excluded)) return true;
        if (s_testAfter.size() > base || (inst->m_instFlags & INSTFLAG_BBOX_DIRTY)) {
            s_testAfter.push_back(inst);
            return true;
        }
        return !test(inst) || hits.Take(inst);
    });
    for (size_t i = base; i < s_testAfter.size(); ++i)
        if (test(s_testAfter[i]) && !hits.Take(s_testAfter[i])) break;
    s_testAfter.resize(base);
    return hits.Answer();
}

// Searches of the index over a rectangle, or along a line's clipped extent.
auto RectSearch(const InstanceRect& rect) {
    return [rect](auto&& visit) {
        if (InstanceRTree* tree = InstanceTree_Get()) tree->Search(rect, visit);
    };
}
auto LineSearch(float x1, float y1, float x2, float y2) {
    return [=](auto&& visit) {
        if (InstanceRTree* tree = InstanceTree_Get())
            tree->SearchLine(TruncToInt32(x1), TruncToInt32(y1), TruncToInt32(x2), TruncToInt32(y2), visit);
    };
}

InstanceRect Ordered(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return InstanceRect{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
}

// The common entry of the shape queries: no room, or a not-self query naming the caller's own id,
// finds nothing at once.
inline bool NothingToFind(const CInstance* self, int32_t target, bool notSelf) {
    return !g_CurrentRoom || (notSelf && self && target >= kFirstInstanceId && self->m_id == target);
}

// ---- the caller moved for a test ----

struct SavedPlace {
    float x, y;
    int32_t box[4];
};

SavedPlace Remember(const CInstance* self) {
    return SavedPlace{self->m_x, self->m_y, {self->m_bboxLeft, self->m_bboxTop, self->m_bboxRight, self->m_bboxBottom}};
}

// Moves the caller to (x, y) and brings its box up to date there (a posed skeleton's box moves
// with it).
void MoveForTest(CInstance* self, float x, float y, bool updateIndex) {
    self->SetPosition(x, y);
    CInstance_UpdatePlaceBox(self, updateIndex);
}

// Puts the caller back, its skeleton posed there again; with `box` its old box too, which is
// valid again at the old position.
void PutBack(CInstance* self, const SavedPlace& saved, bool box) {
    self->SetPosition(saved.x, saved.y);
    CInstance_PoseSkeletonInPlace(self);
    if (!box) return;
    self->m_bboxLeft = saved.box[0];
    self->m_bboxTop = saved.box[1];
    self->m_bboxRight = saved.box[2];
    self->m_bboxBottom = saved.box[3];
    self->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
}

// Whether anything of the target (solid only when asked) meets the caller at (x, y). `how` is
// the index's preparation: tree or walk.
bool MeetsAt(CInstance* self, float x, float y, int32_t target, bool solidOnly, int32_t how) {
    if (how == kQueryTree) {
        InstanceTree_Flush();
        InstanceRTree* tree = InstanceTree_Get();
        if (!tree) return false;
        const SavedPlace saved = Remember(self);
        MoveForTest(self, x, y, true);
        bool hit = false;
        const int32_t selfId = self->m_id;
        tree->Search(InstanceTree_BoxOf(self), [&](CInstance* inst) {
            if (inst->m_id == selfId || !Candidate(inst, target, self)) return true;
            if (solidOnly && !(inst->m_instFlags & INSTFLAG_SOLID)) return true;
            hit = Collision_Instance(inst, self, true, false);
            return !hit;
        });
        PutBack(self, saved, false);
        return hit;
    }
    const SavedPlace saved = Remember(self);
    self->SetPosition(x, y);
    bool hit = false;
    WalkTarget(target, [&](CInstance* inst) {
        if (!Candidate(inst, target, self)) return true;
        if (solidOnly && !(inst->m_instFlags & INSTFLAG_SOLID)) return true;
        hit = Collision_Instance(inst, self, true, true);
        return !hit;
    });
    PutBack(self, saved, false);
    return hit;
}

template <bool kNearest>
CInstance* ByDistance(float x, float y, int32_t target) {
    if (target != kAll && (target < 0 || target >= kFirstInstanceId)) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = kNearest ? FLT_MAX : -1.0f;
    WalkTarget(target, [&](CInstance* inst) {
        if (!Live(inst)) return true;
        const float dx = x - inst->m_x, dy = y - inst->m_y;
        const float d = dx * dx + dy * dy;
        if (kNearest ? d < bestDistance : d > bestDistance) {
            bestDistance = d;
            best = inst;
        }
        return true;
    });
    return best;
}

}  // namespace

CInstance* Instance_RequireSelf(CInstance* self) {
    if (CInstance* inst = Instance_Of(self)) return inst;
    RaiseRuntimeError("current self is not an instance");
    return nullptr;
}

// ---- shapes ----

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notSelf,
                                  CDS_List* list) {
    self = Instance_Of(self);  // a struct caller is no instance to leave out
    if (NothingToFind(self, target, notSelf)) return nullptr;
    return WalkQuery(target, notSelf ? self : nullptr, list,
                     [&](CInstance* inst) { return CInstance_CollisionPoint(inst, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notSelf, CDS_List* list) {
    self = Instance_Of(self);  // a struct caller is no instance to leave out
    if (NothingToFind(self, target, notSelf)) return nullptr;
    auto test = [&](CInstance* inst) { return CInstance_CollisionRectangle(inst, x1, y1, x2, y2, precise); };
    const CInstance* excluded = notSelf ? self : nullptr;
    const int32_t how = InstanceTree_PrepareQuery(target, nullptr);
    if (how == kQueryNothing) return nullptr;
    if (how == kQueryWalk) return WalkQuery(target, excluded, list, test);
    InstanceTree_Flush();
    const InstanceRect rect = Ordered(TruncToInt32(x1), TruncToInt32(y1), TruncToInt32(x2), TruncToInt32(y2));
    return TreeQuery(RectSearch(rect), target, excluded, list, test);
}

CInstance* Command_CollisionCircle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                   bool precise, bool notSelf, CDS_List* list) {
    self = Instance_Of(self);  // a struct caller is no instance to leave out
    if (NothingToFind(self, target, notSelf)) return nullptr;
    return WalkQuery(target, notSelf ? self : nullptr, list,
                     [&](CInstance* inst) { return CInstance_CollisionEllipse(inst, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notSelf, CDS_List* list) {
    self = Instance_Of(self);  // a struct caller is no instance to leave out
    if (NothingToFind(self, target, notSelf)) return nullptr;
    auto test = [&](CInstance* inst) { return CInstance_CollisionLine(inst, x1, y1, x2, y2, precise); };
    const CInstance* excluded = notSelf ? self : nullptr;
    const int32_t how = InstanceTree_PrepareQuery(target, nullptr);
    if (how == kQueryNothing) return nullptr;
    if (how == kQueryWalk) return WalkQuery(target, excluded, list, test);
    InstanceTree_Flush();
    return TreeQuery(LineSearch(x1, y1, x2, y2), target, excluded, list, test);
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list) {
    if (!g_CurrentRoom) return nullptr;
    return WalkQuery(target, nullptr, list, [&](CInstance* inst) { return CInstance_CollisionPoint(inst, x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t target) {
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

bool Command_PositionMeetingPixel(int32_t x, int32_t y, float exactX, float exactY, int32_t target) {
    if (!g_CurrentRoom) return false;
    const int32_t how = InstanceTree_PrepareQuery(target, nullptr);
    if (how == kQueryNothing) return false;
    if (how == kQueryWalk) return Command_PositionMeeting(exactX, exactY, target);
    InstanceTree_Flush();
    return TreeQuery(RectSearch(InstanceRect{x, y, x, y}), target, nullptr, nullptr,
                     [&](CInstance* inst) { return CInstance_CollisionPoint(inst, x, y, true); }) != nullptr;
}

// ---- placing the caller ----

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list) {
    if (!Instance_RequireSelf(self)) return nullptr;
    if (NothingToFind(self, target, true)) return nullptr;
    const int32_t how = InstanceTree_PrepareQuery(target, nullptr);
    if (how == kQueryNothing) return nullptr;
    if (how == kQueryTree) InstanceTree_Flush();
    // The box is made current (and the index told) before it is remembered, so putting it back
    // leaves box and index entry exactly as a later flush would find them.
    CInstance_UpdatePlaceBox(self, true);
    const SavedPlace saved = Remember(self);
    // The moved box never reaches the index: the entry stays where the caller really is.
    MoveForTest(self, x, y, false);
    CInstance* found =
        how == kQueryTree
            ? TreeQuery(RectSearch(InstanceTree_BoxOf(self)), target, self, list,
                        [&](CInstance* inst) { return Collision_Instance(inst, self, true, false); })
            : WalkQuery(target, self, list, [&](CInstance* inst) { return Collision_Instance(inst, self, true, true); });
    PutBack(self, saved, true);
    return found;
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
    if (!Instance_RequireSelf(self)) return false;
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target) {
    if (!g_CurrentRoom) return true;
    if (!Instance_RequireSelf(self)) return true;
    if (NothingToFind(self, target, true)) return true;
    const int32_t how = InstanceTree_PrepareQuery(target, nullptr);
    if (how == kQueryNothing) return true;
    return !MeetsAt(self, x, y, target, false, how);
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
    if (!Instance_RequireSelf(self)) return true;
    // An instance made outside any room has no index to search, and nothing to meet.
    if (!InstanceTree_Get()) return true;
    return !MeetsAt(self, x, y, kAll, true, kQueryTree);
}

// ---- distance and count ----

CInstance* Command_InstanceNearest(float x, float y, int32_t target) { return ByDistance<true>(x, y, target); }
CInstance* Command_InstanceFurthest(float x, float y, int32_t target) { return ByDistance<false>(x, y, target); }

// The target iteration meets an object's instances without those whose change away waits, then
// the object-change and activation lists' entries of exactly this object: the counting rule.
int32_t Command_InstanceNumber(int32_t target) {
    if (!g_CurrentRoom || (target < 0 && target != kAll)) return 0;
    int32_t count = 0;
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, nullptr, nullptr, false);
    it.skipFlags |= kIterSkipNotLive;
    CInstance* taken[64];  // the walk skips those not live
    for (int32_t n; (n = InstanceIter_GameTake(&it, taken, 64)) > 0;) count += n;
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it))
        if (Live(inst)) ++count;
    return count;
}
