// A room: its settings, eight legacy background and view slots, its legacy tiles, the stored
// instance and tile records it is built from, its layers and, while it runs, its instances. The
// registry holds one definition per room index; entering an index builds a separate live room from
// it. Invariants of a live room: the active list ascends in sort depth from head to tail, equal
// depths in insertion order (newest nearest the tail); only instances of the inactive list carry
// the in-the-inactive-list flag; every layer is in the layer map and every linked element in the
// element map (instance elements also in the instance map). Main thread only, no locks.
#pragma once

#include <cstdint>

#include "platform/Hash.h"
#include "runtime/Instance.h"

class CInstance;
class CCode;
class CObject;
class CPhysicsWorld;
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

// An instance's links in its room's lists (RoomLinks, kept in the instance).
inline RoomLinks* Room_InstanceLinks(CInstance* inst) { return &inst->m_roomLinks; }
// Clears the links of an instance that left its room's lists.
inline void Room_ForgetInstanceLinks(CInstance* inst) { inst->m_roomLinks = RoomLinks{}; }

// A growable list of int32 ids (sequence elements, effect layers).
struct RoomIdList {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f, y = 0.0f;
    bool htiled = true, vtiled = true;
    float hspeed = 0.0f, vspeed = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView {
    bool enabled = false;
    float viewX = 0.0f, viewY = 0.0f, viewW = 640.0f, viewH = 480.0f;
    int32_t portX = 0, portY = 0, portW = 640, portH = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;  // -1: unlimited
    int32_t follow = -1;               // object index or instance id
    int32_t surfaceId = -1;
    int32_t cameraId = -1;  // newer-format games
};

struct RoomTile {
    float x = 0.0f, y = 0.0f;
    int32_t backgroundIndex = 0;
    int32_t sourceLeft = 0, sourceTop = 0, width = 0, height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;  // 24 bits
    float alpha = 1.0f;
    bool visible = true;
};

// {int64 count; count record pointers}, then (owned lists only) the 48-byte records.
struct RoomRecordList {
    int64_t count;
    uint8_t** Items() { return reinterpret_cast<uint8_t**>(this + 1); }
    uint8_t* const* Items() const { return reinterpret_cast<uint8_t* const*>(this + 1); }
};

inline constexpr int32_t kRoomSlots = 8;  // legacy background slots and view slots

struct CRoom {
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    int32_t lastTileIndex = -1;
    CRoom* self = nullptr;
    char* caption = nullptr;  // owned
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;  // 0xBBGGRR
    bool showColour = true;
    RoomBackground* backgrounds = nullptr;  // kRoomSlots, owned
    bool viewsEnabled = false;
    bool clearWithWindowColour = false;
    bool clearDisplayBuffer = false;
    RoomView* views = nullptr;  // kRoomSlots, owned
    char* codeText = nullptr;   // owned
    CCode* creationCode = nullptr;
    bool ownsCreationCode = false;  // definitions read from the data file
    bool physics = false;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsPerMetre = 0.0f;
    RoomInstanceList active;
    RoomInstanceList inactive;
    int32_t inactiveReleaseMode = 1;
    int32_t* placedIds = nullptr;  // owned
    int32_t placedCount = 0;
    uint8_t* record = nullptr;  // the ROOM record: in the data image, or owned (ownsRecords)
    uint8_t* imageBase = nullptr;
    CPhysicsWorld* physicsWorld = nullptr;  // owned
    int32_t tileCount = 0;
    RoomTile* tiles = nullptr;  // owned, tileCapacity entries
    int32_t tileCapacity = 0;
    RoomRecordList* tileRecords = nullptr;      // owned block of pointers
    RoomRecordList* instanceRecords = nullptr;  // owned block of pointers
    char* name = nullptr;                       // owned
    bool ownsRecords = false;      // the record is an owned copy
    bool ownsRecordLists = false;  // the two pointer blocks are this room's (else shared)
    // Where the record's layer and sequence lists lie (0: none), for the layer and sequence
    // builders, and the layer format version that said whether they are present.
    int32_t layerFormatVersion = 0;
    uint32_t layerListOffset = 0;
    uint32_t sequenceListOffset = 0;

    LayerDList<CLayer> m_Layers;
    CHashTable<int32_t, CLayer*> m_LayerLookup;
    CHashTable<int32_t, CLayerElementBase*> m_LayerElementLookup;
    CHashTable<int32_t, CLayerInstanceElement*> m_LayerInstanceElementLookup;
    CLayerElementBase* m_pLastElementLookedUp = nullptr;  // the one-entry element cache
    RoomIdList m_SequenceElements;
    RoomIdList m_EffectLayers;
};

extern CRoom* g_CurrentRoom;  // none before the first room starts
extern int32_t g_CurrentRoomIndex;

// ---- the room object ----
CRoom* Room_New();
// Settings, slots and records back to their defaults; every live thing of the room deleted.
void Room_SetDefaults(CRoom* room);
// Destroys a live room; the caller frees the object.
void Room_Clear(CRoom* room);
// Fills the 16 slots after they were freed (a room zeroed by Room_Clear and made again).
void Room_AllocateSlots(CRoom* room);

// ---- instances ----
// The creation variants run no event; the callers run pre-create, creation code and create.
CInstance* Room_CreateInstance(CRoom* room, float x, float y, int32_t objectIndex);
CInstance* Room_CreateInstanceDepth(CRoom* room, float x, float y, float depth, int32_t objectIndex);
CInstance* Room_CreateInstanceLayer(CRoom* room, float x, float y, CLayer* layer, int32_t objectIndex);
// Registers an existing instance (sorted insertion, id map, layer, collision candidacy, index).
void Room_AddInstance(CRoom* room, CInstance* inst);
// Sorted insertion into the active list: after the last instance (from the tail) whose sort depth
// is not greater than the depth; a NaN depth walks past every instance to the head.
void Room_InsertSorted(CRoom* room, CInstance* inst);
void Room_AppendInactive(CRoom* room, CInstance* inst);
void Room_DeleteInstance(CRoom* room, CInstance* inst, bool release);
void Room_DeleteInstanceKeepObject(CRoom* room, CInstance* inst);
void Room_RemoveInstanceFromHash(CInstance* inst);
void Room_RemoveInactiveInstance(CRoom* room, CInstance* inst);
void Room_RemoveDeadInstances(CRoom* room);
void Room_DeleteActiveInstances(CRoom* room);
void Room_DeleteInactiveInstances(CRoom* room);
void Room_ApplyActivation(CRoom* room);
void Room_CleanUpPersistentInstances(CRoom* room);
void Room_UpdateLayerElements(CRoom* room);
int32_t Sprite_GetFrameCount(int32_t spriteIndex);

// ---- id lists ----
// Sequence elements: append (capacity doubles from 1), removal of the first occurrence with the
// last entry moving into its place (nothing when absent).
void Room_AddSequenceElement(CRoom* room, int32_t elementId);
void Room_RemoveSequenceElement(CRoom* room, int32_t elementId);
// Effect layers: added unless present; removal as for sequence elements.
void Room_AddEffectLayer(CRoom* room, int32_t layerId);
void Room_RemoveEffectLayer(CRoom* room, int32_t layerId);
void Room_ClearEffectLayers(CRoom* room);

// Pending room change: -1 none, -100 end the game, -200 restart, -300 load a saved game,
// -400 quit, 0 or more: go to that room index.
inline constexpr int32_t kRoomChangeNone = -1;
inline constexpr int32_t kRoomChangeEndGame = -100;
inline constexpr int32_t kRoomChangeRestart = -200;
inline constexpr int32_t kRoomChangeLoadGame = -300;
inline constexpr int32_t kRoomChangeQuit = -400;
extern int32_t g_RoomChangeRequest;

// The head of the room's active list with every instance's m_pNextActive set to its successor in
// the room's own links, so a walk through m_pNextActive visits exactly the room's list. Null without
// a room. The walk stays valid until the list next changes (callers walk at once).
CInstance* Room_ActiveHeadLinked(CRoom* room);

#include "room/Room_Registry.h"
