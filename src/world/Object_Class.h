// Object types: the class of a game's instances. A CObject holds its name, parent, children, the
// event table, default flags, sprite, depth and mask, its physics settings and two instance lists
// (its own instances, and those of itself and every descendant). Inheritance is flattened once at
// load, so the event table holds own and inherited events and dispatch needs one lookup. An
// inherited event is the same CEvent shared by the inheriting objects; the table never owns the
// events, only the object named as their owner frees them. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Hash.h"
#include "platform/List.h"
#include "runtime/InstanceList.h"

class CCode;
class CObject;
class CInstance;

struct CEvent {
    CCode* code = nullptr;      // none when the game carries no bytecode
    int32_t ownerObject = -1;  // index of the object whose record defined the event
};

// Changes to any object's event table so far (entries added, replaced, removed, tables freed). A
// stage that looked an event up for a pass over many instances looks again only when this moved.
extern uint64_t g_EventTableChanges;

// Key type × 2^32 + subtype; 8 slots at creation; the table stores the 31-bit hash (never 0).
// Every change goes through these members and is counted in g_EventTableChanges; a value replaced
// through FindValue's pointer must be counted by the writer (Event_TableChanged).
class EventTable : public CHashTable<uint64_t, CEvent*> {
    using Base = CHashTable<uint64_t, CEvent*>;

public:
    explicit EventTable(uint32_t slotCount) : Base(slotCount) {}
    CEvent** Insert(uint64_t key, CEvent* event) {
        ++g_EventTableChanges;
        return Base::Insert(key, event);
    }
    bool Delete(uint64_t key) {
        ++g_EventTableChanges;
        return Base::Delete(key);
    }
    void Destroy() {
        ++g_EventTableChanges;
        Base::Destroy();
    }
    void Clear() {
        ++g_EventTableChanges;
        Base::Clear();
    }
};
inline void Event_TableChanged() { ++g_EventTableChanges; }
using ChildTable = CHashTable<int32_t, CObject*>;

enum ObjectTypeFlags : int32_t {
    OBJFLAG_SOLID = 0x1,
    OBJFLAG_VISIBLE = 0x2,
    OBJFLAG_PERSISTENT = 0x4,
    OBJFLAG_COLLISION_EVENTS = 0x8,  // takes part in collision events (CreateColPairs)
    OBJFLAG_COLLISION = 0x10,        // its instances may sit in the spatial index
    OBJFLAG_QUERY_MARK = 0x20,       // marked for a collision query
    OBJFLAG_COLLISIONS_INHERITED = 0x40,
};

struct PhysicsShapePoint {
    float x, y;
};

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    const char* GetName() const { return m_name; }
    // Replaces the name with a copy; an empty or missing text leaves no name.
    void SetName(const char* name);
    // The events this object defined, each once (an own collision event also answers the named
    // object's descendants under their keys, so it may sit in several slots).
    std::vector<CEvent*> OwnEvents() const;

    CEvent* GetEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const { return GetEvent(type, subtype) != nullptr; }
    // Only an event whose owner is this object.
    CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;
    // Adds an event this object defines (it becomes the owner); a later one with the same key
    // replaces the earlier, which is freed.
    void AddOwnEvent(int32_t type, int32_t subtype, CCode* code);

    // Sets or clears the physics shape points (n pairs of floats).
    void SetShapePoints(const PhysicsShapePoint* points, int32_t count);

    char* m_name = nullptr;
    CObject* m_parent = nullptr;
    ChildTable m_children{4};
    EventTable m_events{8};
    PhysicsShapePoint* m_shapePoints = nullptr;
    bool m_usesPhysics = false;
    bool m_sensor = false;
    bool m_awake = false;
    bool m_kinematic = false;
    int32_t m_shape = 0;
    int32_t m_collisionGroup = 0;
    float m_density = 0.0f;
    float m_restitution = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_friction = 0.0f;
    int32_t m_shapePointCount = 0;
    InstanceList m_instances;
    InstanceList m_instancesRecursive;
    int32_t m_flags = OBJFLAG_VISIBLE | OBJFLAG_COLLISION;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    int32_t m_index = -1;
};
