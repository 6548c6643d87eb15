// The room object as far as the layer system and the frame loop use it today: the instance
// lists, the depth-ordered layer list and the three id maps of the layers (layer, element and
// instance element, each 128 slots at construction, no release callback) with the one-entry
// element cache. The rest of the room (settings, views, records, instance creation) joins this
// class with the room module. Invariant: every layer of the list is in the layer map, and every
// linked element is in the element map (instance elements also in the instance map).
#pragma once

#include <cstdint>

#include "platform/Hash.h"

class CInstance;
struct CLayer;
struct CLayerElementBase;
struct CLayerInstanceElement;

// An intrusive doubly linked list {head, tail, count} over objects with m_pNext and m_pPrev.
// L is the link type (a base class when several kinds share one list).
template <typename L>
struct LayerDList {
    L* head = nullptr;
    L* tail = nullptr;
    int32_t count = 0;

    void PushHead(L* e) {
        e->m_pPrev = nullptr;
        e->m_pNext = head;
        if (head) head->m_pPrev = e; else tail = e;
        head = e;
        ++count;
    }
    void PushTail(L* e) {
        e->m_pNext = nullptr;
        e->m_pPrev = tail;
        if (tail) tail->m_pNext = e; else head = e;
        tail = e;
        ++count;
    }
    // `after` null: at the head.
    void InsertAfter(L* after, L* e) {
        if (!after) return PushHead(e);
        e->m_pPrev = after;
        e->m_pNext = after->m_pNext;
        if (after->m_pNext) after->m_pNext->m_pPrev = e; else tail = e;
        after->m_pNext = e;
        ++count;
    }
    // `before` null: at the tail.
    void InsertBefore(L* before, L* e) {
        if (!before) return PushTail(e);
        InsertAfter(before->m_pPrev, e);
    }
    void Unlink(L* e) {
        if (e->m_pPrev) e->m_pPrev->m_pNext = e->m_pNext; else head = e->m_pNext;
        if (e->m_pNext) e->m_pNext->m_pPrev = e->m_pPrev; else tail = e->m_pPrev;
        e->m_pNext = e->m_pPrev = nullptr;
        --count;
    }
};

// The active and inactive instance lists (linked through the instances' room links).
struct RoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
};

// A growable list of int32 ids (sequence elements, effect layers).
struct RoomIdList {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct CRoom {
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    int32_t speed = 30;
    bool persistent = false;
    void* physicsWorld = nullptr;
    RoomInstanceList active;
    RoomInstanceList inactive;

    LayerDList<CLayer> m_Layers;
    CHashTable<int32_t, CLayer*> m_LayerLookup;
    CHashTable<int32_t, CLayerElementBase*> m_LayerElementLookup;
    CHashTable<int32_t, CLayerInstanceElement*> m_LayerInstanceElementLookup;
    CLayerElementBase* m_pLastElementLookedUp = nullptr;  // the one-entry element cache
    RoomIdList m_SequenceElements;
    RoomIdList m_EffectLayers;
};

extern CRoom* g_CurrentRoom;  // none before the first room starts

// The stored room definitions by index {count, slots}; a slot may be empty.
struct RoomTable {
    int32_t count = 0;
    CRoom** slots = nullptr;
};
extern RoomTable g_RoomTable;
// The stored definition of a room index, or none when the index is negative, not below the
// count, or its slot is empty.
CRoom* Room_Get(int32_t index);
// Sizes the table (new slots empty; slots cut off are forgotten, not freed).
void Room_TableResize(int32_t count);

// The room's list of sequence element ids: append (capacity doubles), and removal of the first
// occurrence with the last entry moving into its place (nothing when absent).
void Room_AddSequenceElement(CRoom* room, int32_t elementId);
void Room_RemoveSequenceElement(CRoom* room, int32_t elementId);
// The room's list of layers with effect instances: added unless present.
void Room_AddEffectLayer(CRoom* room, int32_t layerId);
void Room_ClearEffectLayers(CRoom* room);
