// The object registry, the "OBJT" loader and the load-time inheritance passes. Parent walks go by
// parent index and never loop: linking cuts the parent of an object whose chain would lead back to
// itself, and every walk is also bounded by the object count. Shared (inherited) events are
// dropped from every table before their owner is destroyed, so no table keeps a freed event.
#include "world/Object_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/DataReader.h"
#include "world/Event_Names.h"
#include "world/GameHeader.h"
#include "runtime/Instance.h"
#include "world/Object_Class.h"
#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/Timing.h"
#include "vm/Code_Main.h"

namespace {

// Linking makes no parent pointer for an index above this, though the object keeps the index
// itself.
constexpr int32_t kMaxParentIndex = 99999;

CHash<CObject>* s_registry = nullptr;
// Besides giving the next free index, the count is the step limit of the parent walks, so it must
// be set before linking starts.
int32_t s_objectCount = 0;
int32_t s_internalIndex = 0;

// Scratch of (event, named object) pairs for the collision expansion, kept for the run.
struct CollisionPair {
    CEvent* event;
    CObject* named;
};
std::vector<CollisionPair> s_collisionScratch;

CHashTable<uint64_t, uint8_t>* s_colPairs = nullptr;
// Events object_event_clear removed; freed with the registry (one of them may be running).
std::vector<CEvent*> s_clearedEvents;

// Creates the hash on demand, so an object can be registered even before Object_Init or after
// Object_FreeAll.
CHash<CObject>& Registry() {
    if (!s_registry) s_registry = new CHash<CObject>(512);
    return *s_registry;
}

void Register(CObject* object) { Registry().Add(object->m_index, object); }

// The caller must raise s_objectCount afterwards. The buffer is large enough: 20 characters of
// prefix, at most 11 for the number and the terminator make 32.
CObject* MakeNamedInternal(int32_t index) {
    auto* object = new CObject(index);
    char name[48];
    std::snprintf(name, sizeof name, "__KQInternalObject__%d", index);
    object->SetName(name);
    Register(object);
    return object;
}

template <typename Fn>
void ForEachObject(Fn&& fn) {
    if (s_registry) s_registry->ForEach([&](int32_t, CObject* object) { fn(object); });
}

// Removes from every table but the owner's the events the owner defined (they are about to go).
void ForgetEventsOf(const CObject* owner) {
    std::vector<uint64_t> keys;
    ForEachObject([&](CObject* object) {
        if (object == owner) return;
        keys.clear();
        // Keys are gathered first and deleted afterwards, since deleting would change the table
        // under the running loop.
        for (const auto& slot : object->m_events) {
            if (slot.value && slot.value->ownerObject == owner->m_index) keys.push_back(slot.key);
        }
        for (uint64_t key : keys) object->m_events.Delete(key);
    });
}

// True when following parent indexes from `start` reaches `target` (bounded by the count).
bool ChainReaches(int32_t start, int32_t target) {
    // The start itself counts, so an object that names itself as parent is found at the first
    // step. The walk uses indexes because the parent pointers are still being set while linking
    // calls it, and the step limit ends a loop that does not pass through the target.
    int32_t index = start;
    for (int32_t steps = 0; steps <= s_objectCount && index >= 0; ++steps) {
        if (index == target) return true;
        CObject* object = Object_Get(index);
        if (!object) return false;
        index = object->m_parentIndex;
    }
    return false;
}

bool IsCollisionKey(uint64_t key) { return uint32_t(key >> 32) == uint32_t(EVENT_COLLISION); }
// The cast to 32 bits drops the event type in the upper half and gives a negative subtype back its
// sign.
int32_t SubtypeOf(uint64_t key) { return int32_t(uint32_t(key)); }

void AddCollisionEventForChildren(CObject* object, CEvent* event, CObject* named, int32_t depth) {
    if (depth > s_objectCount) return;
    for (const auto& slot : named->m_children) {
        CObject* child = slot.value;
        if (!child) continue;
        const uint64_t key = EventKey(EVENT_COLLISION, child->m_index);
        // An event already present for the child wins, and the child's own subtree is skipped with
        // it. Say C descends from B and D from C: with events for both B and C, the one for B
        // stops at C, and the one for C, expanded from its own scratch entry, reaches D. The
        // result therefore does not depend on table order.
        if (object->m_events.Contains(key)) continue;
        object->m_events.Insert(key, event);
        AddCollisionEventForChildren(object, event, child, depth + 1);
    }
}

void InheritCollisionEvents(CObject* object, int32_t depth) {
    if (object->m_flags & OBJFLAG_COLLISIONS_INHERITED) return;
    CObject* parent = object->m_parent;
    // The parent is completed first, because its expanded entries are copied further down. The
    // flag makes each object run once, and the depth limit bounds the recursion.
    if (parent && !(parent->m_flags & OBJFLAG_COLLISIONS_INHERITED) && depth <= s_objectCount)
        InheritCollisionEvents(parent, depth + 1);

    const size_t first = s_collisionScratch.size();
    if (s_collisionScratch.capacity() < 256) s_collisionScratch.reserve(256);
    // The events to expand are collected before any is expanded, since expansion inserts into this
    // same table and would disturb the loop. Named objects without children have nothing to
    // expand.
    for (const auto& slot : object->m_events) {
        if (!IsCollisionKey(slot.key)) continue;
        CObject* named = Object_Get(SubtypeOf(slot.key));
        if (named && named->m_children.Count() > 0) s_collisionScratch.push_back({slot.value, named});
    }
    for (size_t i = first; i < s_collisionScratch.size(); ++i)
        AddCollisionEventForChildren(object, s_collisionScratch[i].event, s_collisionScratch[i].named, 0);
    s_collisionScratch.resize(first);

    if (parent) {
        // Plain inheritance has copied the parent's unexpanded events during loading, so what this
        // adds then are the entries the parent gained by expansion. Only gaps are filled, and keys
        // naming a missing object are passed over.
        for (const auto& slot : parent->m_events) {
            if (!IsCollisionKey(slot.key) || !Object_Exists(SubtypeOf(slot.key))) continue;
            if (!object->m_events.Contains(slot.key)) object->m_events.Insert(slot.key, slot.value);
        }
    }
    object->m_flags |= OBJFLAG_COLLISIONS_INHERITED;
}

// ---- the chunk ----

// A {u32 count; u32 offset[count]} list in the image: its count, checked to fit.
uint32_t ImageList(const DataReader& chunk, uint32_t at, const char* what) {
    const uint32_t count = chunk.ImageU32(at);
    // The product is formed in 64 bits so that a huge count cannot wrap: 0x40000001 entries would
    // otherwise look like 4 bytes. Once this check passes, callers can read any offset of the
    // list.
    chunk.ImageBytes(uint64_t(at) + 4, uint64_t(count) * 4, what);
    return count;
}

float ImageF32(const DataReader& chunk, uint64_t at) {
    float value;
    // Copying the bytes avoids reading a float through a pointer that may not be aligned for it.
    std::memcpy(&value, chunk.ImageBytes(at, 4, "a record field"), 4);
    return value;
}

void ReadEvents(const DataReader& chunk, CObject* object, uint32_t listAt) {
    // The lists are nested: the position in the outer list is the event type, each type points to
    // its events, and each event record holds a subtype followed by an action list. A zero offset
    // at any level means that the entry is absent.
    const bool hasCode = Code_HasCodeChunk();
    const uint32_t typeCount = ImageList(chunk, listAt, "the event type list");
    for (uint32_t type = 0; type < typeCount; ++type) {
        const uint32_t eventsAt = chunk.ImageU32(uint64_t(listAt) + 4 + 4 * type);
        if (eventsAt == 0) continue;
        const uint32_t eventCount = ImageList(chunk, eventsAt, "an event list");
        for (uint32_t e = 0; e < eventCount; ++e) {
            const uint32_t recordAt = chunk.ImageU32(uint64_t(eventsAt) + 4 + 4 * e);
            if (recordAt == 0) continue;
            const int32_t subtype = int32_t(chunk.ImageU32(recordAt));
            const uint32_t actionCount = ImageList(chunk, recordAt + 4, "an action list");
            CCode* code = nullptr;
            if (actionCount > 0) {
                // Only the first action supplies code. Its offset is the third word of the event
                // record, after the subtype and the action count.
                const uint32_t actionAt = chunk.ImageU32(uint64_t(recordAt) + 8);
                if (actionAt != 0) {
                    const uint32_t codeIndex = chunk.ImageU32(uint64_t(actionAt) + 32);
                    // Without a code chunk the event is still added with null code, so lookups
                    // report that it exists.
                    if (hasCode) code = new CCode(codeIndex, 0);
                }
            }
            object->AddOwnEvent(int32_t(type), subtype, code);
        }
    }
}

void ReadObject(const DataReader& chunk, CObject* object, uint32_t at, uint32_t version) {
    chunk.ImageBytes(at, 32, "an object record");
    const char* name = chunk.String(chunk.ImageU32(at));
    uint32_t sprite = chunk.ImageU32(uint64_t(at) + 4);
    // With bits 28 to 30 clear, the top bit is a mark and not part of the index: 0x80000005 sets
    // the global and gives sprite 5. A word with any of those bits set is kept whole, so
    // 0xFFFFFFFF stays -1, no sprite.
    if ((sprite & 0x70000000u) == 0) {
        if (sprite & 0x80000000u) g_ObjectRecordsMarked = true;
        sprite &= 0x7FFFFFFFu;
    }
    object->m_spriteIndex = int32_t(sprite);
    // Each flag is cleared as well as set, because a new object starts out visible and a zero in
    // the record has to undo that.
    auto flag = [&](uint32_t offset, int32_t bit) {
        if (chunk.ImageU32(uint64_t(at) + offset) != 0) object->m_flags |= bit;
        else object->m_flags &= ~bit;
    };
    flag(8, OBJFLAG_VISIBLE);
    flag(12, OBJFLAG_SOLID);
    object->m_depth = int32_t(chunk.ImageU32(uint64_t(at) + 16));
    flag(20, OBJFLAG_PERSISTENT);
    object->m_parentIndex = int32_t(chunk.ImageU32(uint64_t(at) + 24));
    object->m_maskIndex = int32_t(chunk.ImageU32(uint64_t(at) + 28));

    // These values stand for records older than version 9, which carry none of the three fields;
    // newer records overwrite them below.
    object->m_friction = 0.2f;
    object->m_awake = true;
    object->m_kinematic = false;
    // Below version 6 the event list follows the eight common words directly; later versions move
    // it behind the physics fields and the shape points.
    uint64_t eventsAt = uint64_t(at) + 32;
    if (version >= 6) {
        const uint64_t p = uint64_t(at);
        object->m_usesPhysics = chunk.ImageU32(p + 32) != 0;
        object->m_sensor = chunk.ImageU32(p + 36) != 0;
        object->m_shape = int32_t(chunk.ImageU32(p + 40));
        object->m_density = ImageF32(chunk, p + 44);
        object->m_restitution = ImageF32(chunk, p + 48);
        object->m_collisionGroup = int32_t(chunk.ImageU32(p + 52));
        object->m_linearDamping = ImageF32(chunk, p + 56);
        object->m_angularDamping = ImageF32(chunk, p + 60);
        const uint32_t pointCount = chunk.ImageU32(p + 64);
        uint64_t pointsAt = p + 68;
        if (version >= 9) {
            object->m_friction = ImageF32(chunk, p + 68);
            object->m_awake = chunk.ImageU32(p + 72) != 0;
            object->m_kinematic = chunk.ImageU32(p + 76) != 0;
            pointsAt = p + 80;
        }
        // The range is checked before the vector is sized, so a damaged count is caught by the
        // file's bounds and not by a giant allocation.
        const uint8_t* points = chunk.ImageBytes(pointsAt, uint64_t(pointCount) * 8, "the physics shape points");
        std::vector<PhysicsShapePoint> copy(pointCount);
        if (pointCount) std::memcpy(copy.data(), points, size_t(pointCount) * 8);
        object->SetShapePoints(copy.data(), int32_t(pointCount));
        // The event list starts where the points end. A version 9 record with 3 points has it at
        // 80 + 3 × 8 = 104 bytes from the record's start.
        eventsAt = pointsAt + uint64_t(pointCount) * 8;
    }
    // Tested in 64 bits, before the cast in the next call would cut off the upper half and lead to
    // a wrong place.
    if (eventsAt > UINT32_MAX) chunk.Fail("object record at %u runs past the file", at);
    ReadEvents(chunk, object, uint32_t(eventsAt));
    object->SetName(name);
}

}  // namespace

bool g_ObjectRecordsMarked = false;

void Object_Init() {
    g_ObjectRecordsMarked = false;
    delete s_registry;
    s_registry = new CHash<CObject>(512);
    s_objectCount = 0;
}

bool OBJT_LoadVersion(const DataReader& chunk, uint32_t formatVersion) {
    const uint32_t count = chunk.Count(0, 4, "object");
    s_objectCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = chunk.U32(4 + uint64_t(i) * 4);
        // A zero offset leaves a gap; later objects keep the index of their place in the list,
        // since other records refer to it.
        if (at == 0) continue;
        auto* object = new CObject(int32_t(i));
        // Until it is registered the object belongs to this loop alone, so a record that fails
        // midway must free it before the error travels on. Objects registered earlier stay in the
        // registry.
        try {
            ReadObject(chunk, object, at, formatVersion);
        } catch (...) {
            delete object;
            throw;
        }
        Register(object);
    }
    // Linking waits until all records are read, because a parent may have a higher index than its
    // child.
    Object_LinkParents();
    // The internal object comes after linking and takes the first index past the list: with 10
    // entries it gets index 10 and the count becomes 11.
    s_internalIndex = s_objectCount;
    MakeNamedInternal(s_objectCount);
    ++s_objectCount;
    return true;
}

bool OBJT_Load(const DataReader& chunk) { return OBJT_LoadVersion(chunk, g_GeneralHeader.version); }

bool OBJT_Load(uint8_t* body, uint32_t size, uint8_t* image) {
    if (!body || !image || body < image) return false;
    // For the loaded image the limit grows from the chunk's end to the whole image, because the
    // offsets inside records count from the image's first byte and not from the chunk.
    size_t imageSize = size_t(body - image) + size;
    if (image == GameImage() && GameImageSize() >= imageSize) imageSize = GameImageSize();
    ChunkView view{};
    std::memcpy(view.tag, "OBJT", 5);
    view.bodyOffset = uint32_t(body - image);
    view.size = size;
    try {
        return OBJT_Load(DataReader(image, imageSize, view));
    } catch (const DataFileError& error) {
        g_ReleaseConsole->Output("%s\n", error.message.c_str());
        return false;
    }
}

bool Object_Prepare() {
    g_TraceConsole->Output("Preparing %d objects:\n", s_objectCount);
    return true;
}

void Object_FreeAll() {
    if (s_registry) {
        // Shared events first, while every event is still alive; then each owner frees its own.
        ForEachObject([](CObject* object) { Object_RemoveInheritedEvents(object); });
        // Taken out of the registry before it is deleted, so that the loop below does not delete
        // it a second time. Objects made by Object_Add are left to that loop.
        if (CObject* internal = s_registry->Find(s_internalIndex)) {
            s_registry->Remove(s_internalIndex);
            delete internal;
        }
        // The registry holds dead pointers from here until it is deleted, so an object's
        // destructor must not look up other objects.
        ForEachObject([](CObject* object) { delete object; });
        delete s_registry;
        s_registry = nullptr;
    }
    s_objectCount = 0;
    s_internalIndex = 0;
    delete s_colPairs;
    s_colPairs = nullptr;
    for (CEvent* event : s_clearedEvents) {
        delete event->code;
        delete event;
    }
    s_clearedEvents.clear();
}

int32_t Object_Count() { return s_objectCount; }
int32_t Object_InternalIndex() { return s_internalIndex; }

CObject* Object_Get(int32_t index) { return s_registry ? s_registry->Find(index) : nullptr; }
bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

const char* Object_GetName(int32_t index) {
    CObject* object = Object_Get(index);
    if (!object) return "<undefined>";
    // A missing object and an object without a name give different texts.
    return object->m_name ? object->m_name : "";
}

int32_t Object_FindByName(const char* name) {
    int32_t found = -1;
    if (!name) return -1;
    ForEachObject([&](CObject* object) {
        // The walk cannot stop early, so the test on found keeps the first match. Among equal
        // names that is the first in registry order, which need not be the lowest index.
        if (found < 0 && object->m_name && std::strcmp(object->m_name, name) == 0) found = object->m_index;
    });
    return found;
}

int32_t Object_Add() {
    // Object_Delete does not lower the count, so the index of a deleted object is not handed out
    // again here.
    const int32_t index = s_objectCount;
    MakeNamedInternal(index);
    ++s_objectCount;
    return index;
}

bool Object_Delete(int32_t index) {
    CObject* object = Object_Get(index);
    if (!object) return true;
    // Instances point at their own object: an object that still has instances stays. (A
    // descendant's instances only leave the deleted object's lists.)
    if (object->m_instances.Count() > 0) return false;
    // Heirs lose only the events this object defined; those that came from its own ancestors stay
    // in their tables.
    ForgetEventsOf(object);
    ForEachObject([&](CObject* other) {
        // The children keep their parent index. Walks by index end there, because the lookup finds
        // no object, and walks by pointer end at the null.
        if (other->m_parent == object) other->m_parent = nullptr;
    });
    // The parent's child table must forget the object too, since collision expansion and query
    // marking follow the pointers in it.
    if (object->m_parent) object->m_parent->m_children.Delete(object->m_index);
    s_registry->Remove(index);
    // Its events' code may be running now (an event of it performed by hand deletes the object):
    // the events stay until shutdown, as cleared events do.
    const std::vector<CEvent*> own = object->OwnEvents();
    s_clearedEvents.insert(s_clearedEvents.end(), own.begin(), own.end());
    object->m_events.Destroy();
    delete object;
    return true;
}

void Object_SetName(CObject* object, const char* name) {
    if (object) object->SetName(name);
}
CEvent* Object_GetEvent(CObject* object, int32_t type, int32_t subtype) {
    return object ? object->GetEvent(type, subtype) : nullptr;
}
bool Object_HasEvent(CObject* object, int32_t type, int32_t subtype) {
    return Object_GetEvent(object, type, subtype) != nullptr;
}
CEvent* Object_GetOwnEvent(CObject* object, int32_t type, int32_t subtype) {
    return object ? object->GetOwnEvent(type, subtype) : nullptr;
}
bool Object_ClearOwnEvent(CObject* object, int32_t type, int32_t subtype) {
    CEvent* event = Object_GetOwnEvent(object, type, subtype);
    if (!event) return false;
    // Every table that holds the event loses it under every key: the owner's and its heirs'
    // entries, and for a collision event also the entries that carry it to the named object's
    // descendants. The holders then fill the gaps anew, ancestors first so that an heir sees its
    // ancestors' new entries: first their own collision events' reach to descendants, then what
    // they inherit, so an ancestor's event of that kind takes the cleared one's place.
    std::vector<std::pair<int32_t, CObject*>> holders;  // (depth, object)
    std::vector<uint64_t> keys;
    ForEachObject([&](CObject* o) {
        keys.clear();
        for (const auto& slot : o->m_events)
            if (slot.value == event) keys.push_back(slot.key);
        if (keys.empty()) return;
        for (uint64_t key : keys) o->m_events.Delete(key);
        // The depth is the number of ancestors, 0 for a root and 2 for a grandchild, so sorting by
        // it puts every ancestor before its heirs.
        int32_t depth = 0;
        for (const CObject* p = o->m_parent; p && depth <= s_objectCount; p = p->m_parent) ++depth;
        holders.emplace_back(depth, o);
    });
    std::stable_sort(holders.begin(), holders.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [depth, o] : holders) {
        // With the flag still set, the next call would return at once and fill nothing.
        o->m_flags &= ~OBJFLAG_COLLISIONS_INHERITED;
        InheritCollisionEvents(o, 0);
        Object_InheritEvents(o);
    }
    // The event may be running now: it is freed with the registry, never under its own code.
    s_clearedEvents.push_back(event);
    return true;
}

void Object_LinkParents() {
    ForEachObject([](CObject* object) {
        const int32_t parentIndex = object->m_parentIndex;
        if (parentIndex < 0 || parentIndex > kMaxParentIndex) return;
        CObject* parent = Object_Get(parentIndex);
        if (!parent) return;
        // If objects 3 and 5 name each other and 3 is visited first, the chain from 5 leads back
        // to 3 and 3 loses its parent. When 5 is visited, the chain from 3 ends at -1, so 5 stays
        // a child of 3. Only one link of a cycle is cut.
        if (ChainReaches(parentIndex, object->m_index)) {
            g_ReleaseConsole->Output("Object %d (%s): its parent %d leads back to it; the parent is dropped\n",
                                     object->m_index, object->m_name ? object->m_name : "", parentIndex);
            object->m_parentIndex = -1;
            return;
        }
        object->m_parent = parent;
        parent->m_children.Insert(object->m_index, object);
    });
    const int64_t start = TimeMicroseconds();
    // Plain inheritance must be finished for all objects before collision events expand. If an
    // heir has its own event for B and its parent has one for C, a child of B, the parent's event
    // must already hold the key for C, or the heir's expansion would take it.
    ForEachObject([](CObject* object) { Object_InheritEvents(object); });
    ForEachObject([](CObject* object) { Object_InheritCollisionEvents(object); });
    g_ReleaseConsole->Output("Collision Event time(microsecs)=%ld\n", long(TimeMicroseconds() - start));
}

void Object_RemoveInheritedEvents(CObject* object) {
    if (!object) return;
    std::vector<uint64_t> keys;
    for (const auto& slot : object->m_events) {
        // This reads the owner of each event, so no shared event may have been freed yet.
        if (!slot.value || slot.value->ownerObject != object->m_index) keys.push_back(slot.key);
    }
    for (uint64_t key : keys) object->m_events.Delete(key);
}

void Object_InheritEvents(CObject* object) {
    if (!object || object->m_parentIndex < 0) return;
    CObject* ancestor = Object_Get(object->m_parentIndex);
    // Ancestors are visited nearest first and only gaps are filled, so an object's own event beats
    // its parent's, and the parent's beats the grandparent's. This also makes the order in which
    // objects are processed irrelevant.
    for (int32_t steps = 0; ancestor && ancestor != object && steps <= s_objectCount; ++steps) {
        for (const auto& slot : ancestor->m_events) {
            if (!object->m_events.Contains(slot.key)) object->m_events.Insert(slot.key, slot.value);
        }
        ancestor = ancestor->m_parentIndex < 0 ? nullptr : Object_Get(ancestor->m_parentIndex);
    }
}

void Object_InheritCollisionEvents(CObject* object) {
    if (object) InheritCollisionEvents(object, 0);
}

bool Object_IsDescendantOf(const CObject* object, int32_t ancestorIndex) {
    if (!object) return false;
    // The walk starts at the parent, so an object does not count as its own descendant.
    int32_t index = object->m_parentIndex;
    for (int32_t steps = 0; steps <= s_objectCount && index >= 0; ++steps) {
        if (index == ancestorIndex) return true;
        CObject* parent = Object_Get(index);
        if (!parent) return false;
        index = parent->m_parentIndex;
    }
    return false;
}

void Object_AddInstance(CObject* object, CInstance* instance) {
    if (!object || !instance) return;
    // When the object's own list does not take the instance, the recursive lists are left alone
    // too, which keeps both kinds of list in step.
    if (!object->m_instances.Add(instance)) return;
    int32_t steps = 0;
    for (CObject* o = object; o && steps <= s_objectCount; o = o->m_parent, ++steps)
        o->m_instancesRecursive.Add(instance);
}

void Object_RemoveInstance(CInstance* instance) {
    if (instance) InstanceList::RemoveEverywhere(instance);
}

void Object_ClearInstanceLists(CObject* object) {
    if (!object) return;
    object->m_instances.Clear();
    object->m_instancesRecursive.Clear();
}

void Object_ResetAllInstanceLists() {
    ForEachObject([](CObject* object) { Object_ClearInstanceLists(object); });
}

void Object_MarkForQuery(CObject* object) {
    // An object that already carries either flag is passed over together with its descendants. The
    // recursion ends because linking leaves no cycle among parents and children.
    if (!object || (object->m_flags & (OBJFLAG_QUERY_MARK | OBJFLAG_COLLISION_EVENTS))) return;
    object->m_flags |= OBJFLAG_QUERY_MARK;
    for (const auto& slot : object->m_children) Object_MarkForQuery(slot.value);
}

void CreateColPairs() {
    const int64_t start = TimeMicroseconds();
    if (!s_colPairs) s_colPairs = new CHashTable<uint64_t, uint8_t>(128);
    s_colPairs->Clear();
    bool physics = false;
    ForEachObject([&](CObject* object) {
        // All flags are cleared before the main loop starts, because that loop also flags the
        // named objects. Clearing them one by one there would wipe marks set by objects with lower
        // indexes.
        object->m_flags &= ~OBJFLAG_COLLISION_EVENTS;
        physics = physics || object->m_usesPhysics;
    });
    // Pairs are wanted when at least one object uses physics or when bit 57 of the option word is
    // set. Otherwise the set stays empty, but the collision flags are renewed all the same.
    const bool makePairs = physics || ((uint64_t(g_GeneralHeader.optionWord) >> 57) & 1);
    int32_t withCollisionEvents = 0;
    for (int32_t i = 0; i < s_objectCount; ++i) {
        CObject* object = Object_Get(i);
        if (!object) continue;
        bool any = false;
        for (const auto& slot : object->m_events) {
            if (!IsCollisionKey(slot.key)) continue;
            any = true;
            object->m_flags |= OBJFLAG_COLLISION_EVENTS;
            const int32_t j = SubtypeOf(slot.key);
            CObject* named = Object_Get(j);
            if (!named) continue;
            named->m_flags |= OBJFLAG_COLLISION_EVENTS;
            if (makePairs) {
                // The larger index goes into the upper half, so both directions share a key: 3
                // naming 7 and 7 naming 3 both give 7 × 2^32 + 3.
                const uint64_t hi = uint32_t(i > j ? i : j), lo = uint32_t(i > j ? j : i);
                s_colPairs->Insert((hi << 32) | lo, 1);
            }
        }
        // Counts objects and not events, and stays 0 when no pairs are made.
        if (any && makePairs) ++withCollisionEvents;
    }
    const int64_t micros = TimeMicroseconds() - start;
    // The seconds are cut to whole milliseconds by the integer division, so 2500 microseconds
    // print as 0.002. The number labelled physobjcount is the count of objects with collision
    // events, and the final size is the number of pairs.
    g_ReleaseConsole->Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
        double(micros / 1000) / 1000.0, static_cast<long long>(micros), s_objectCount, 0, withCollisionEvents, 0,
        s_colPairs->Count());
}

bool ColPairs_Contains(int32_t a, int32_t b) {
    if (!s_colPairs) return false;
    // The key must be built exactly as in CreateColPairs; the arguments may come in either order.
    const uint64_t hi = uint32_t(a > b ? a : b), lo = uint32_t(a > b ? b : a);
    return s_colPairs->Contains((hi << 32) | lo);
}

void ColPairs_ForEach(void* context, void (*visit)(void* context, int32_t a, int32_t b)) {
    if (!s_colPairs) return;
    // The callback runs while the table is being walked, so it must not add pairs or clear the
    // set.
    for (const auto& slot : *s_colPairs) visit(context, int32_t(uint32_t(slot.key >> 32)), int32_t(uint32_t(slot.key)));
}

int32_t ColPairs_Count() { return s_colPairs ? int32_t(s_colPairs->Count()) : 0; }

void ColPairs_Clear() {
    // The table itself is kept for the next CreateColPairs; Object_FreeAll deletes it.
    if (s_colPairs) s_colPairs->Clear();
}
