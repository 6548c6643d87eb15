// The room object: construction, defaults, destruction of a live room, the instances' room links
// kept beside them, and the two id lists. Destroying a room never frees an instance: instances
// leave through the collector once the room has let go of them.
#include "room/Room_Class.h"

#include <cstring>

#include "vm/DataReader.h"
#include "world/FrameTimer.h"
#include "world/Object_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/TimeLine.h"
#include "world/Collision_Events.h"
#include "world/Run_Command.h"
#include "world/DeferredLists.h"
#include "world/GameHeader.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "motion/Physics.h"
#include "world/Instance_Records.h"
#include "world/InstanceTree.h"
#include "runtime/Instance.h"
#include "vm/Code_Main.h"

namespace {
constexpr uint32_t kRoomMapSlots = 128;
constexpr int32_t kEventCleanUp = 12;

// Resets the pointer, count and capacity together, so the list is a valid empty one afterwards and
// the next append starts again from a capacity of one.
void IdList_Free(RoomIdList& list) {
    MemFree(list.items);
    list = RoomIdList{};
}

// Capacity runs 1, 2, 4, 8: adding a fifth id to a full list of four grows it to eight. When
// growing fails the list's fields stay as they were and the id is not added.
bool IdList_Append(RoomIdList& list, int32_t id) {
    if (list.count == list.capacity) {
        int32_t capacity = list.capacity ? list.capacity * 2 : 1;
        auto* grown = MemReallocTyped(list.items, size_t(capacity));
        if (!grown) return false;
        list.items = grown;
        list.capacity = capacity;
    }
    list.items[list.count++] = id;
    return true;
}

// The order of the ids is not kept: removing 5 from {5, 7, 9} leaves {9, 7}. Removing the last
// entry copies it onto itself and just lowers the count.
void IdList_RemoveFirst(RoomIdList& list, int32_t id) {
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == id) {
            list.items[i] = list.items[--list.count];
            return;
        }
    }
}

// The pointers are nulled because a room can come through here twice, first in Room_Clear and
// later in its destructor.
void FreeOwnedTexts(CRoom* room) {
    MemFree(room->caption);
    room->caption = nullptr;
    MemFree(room->codeText);
    room->codeText = nullptr;
}

// Two flags decide what is freed: ownsRecordLists covers the two pointer blocks, ownsRecords the
// record itself. Blocks or records that belong elsewhere are only let go of. The pointers end up
// null either way, so a second call has nothing left to free.
void FreeRecordLists(CRoom* room) {
    if (room->ownsRecordLists) {
        MemFree(room->instanceRecords);
        MemFree(room->tileRecords);
    }
    if (room->ownsRecords) MemFree(room->record);
    room->ownsRecordLists = false;
    room->instanceRecords = nullptr;
    room->tileRecords = nullptr;
    room->record = nullptr;
}
}  // namespace

CRoom* g_CurrentRoom = nullptr;
int32_t g_RoomChangeRequest = kRoomChangeNone;
int32_t g_CurrentRoomIndex = -1;

CRoom::CRoom()
    : m_LayerLookup(kRoomMapSlots), m_LayerElementLookup(kRoomMapSlots), m_LayerInstanceElementLookup(kRoomMapSlots) {
    self = this;
    Room_AllocateSlots(this);
}

// A room gives its layers and elements back to the pools and frees what it owns; its instances
// are not touched (a live room is emptied by Room_Clear first).
CRoom::~CRoom() {
    // The layers go while the three lookup maps still exist: as members, those are destroyed only
    // after this body has ended.
    Layer_DestroyAllLayers(this);
    IdList_Free(m_SequenceElements);
    IdList_Free(m_EffectLayers);
    FreeOwnedTexts(this);
    MemFree(name);
    delete[] backgrounds;
    delete[] views;
    MemFree(tiles);
    MemFree(placedIds);
    FreeRecordLists(this);
    if (ownsCreationCode) delete creationCode;
    delete physicsWorld;
}

// Fills only pointers that are null, so calling it on a room that still has its slots keeps both
// arrays and their contents.
void Room_AllocateSlots(CRoom* room) {
    if (!room->backgrounds) room->backgrounds = new RoomBackground[kRoomSlots];
    if (!room->views) room->views = new RoomView[kRoomSlots];
}

// Room_SetDefaults also discards and rebuilds the instance tree, so making a room has an effect
// outside the new object.
CRoom* Room_New() {
    auto* room = new CRoom();
    Room_SetDefaults(room);
    return room;
}

// Works on new rooms and on used ones. Caption, code text and records are overwritten without
// being freed, so a caller whose room owns them frees them first, as Room_Clear does; tiles and
// placed ids are freed here.
void Room_SetDefaults(CRoom* room) {
    if (!room) return;
    // Forgotten, not freed: a room being filled again gets its records from its loader or copy.
    room->record = nullptr;
    room->ownsRecordLists = false;
    room->ownsRecords = false;
    room->instanceRecords = nullptr;
    room->tileRecords = nullptr;
    room->caption = nullptr;
    room->codeText = nullptr;
    room->speed = 30;
    room->width = 640;
    room->height = 480;
    room->persistent = false;
    room->colour = 0xC0C0C0;
    room->showColour = true;
    room->viewsEnabled = false;
    room->clearWithWindowColour = false;
    room->clearDisplayBuffer = false;
    room->creationCode = nullptr;
    room->ownsCreationCode = false;
    room->physics = false;
    // Has to come before the loop, which writes to all eight entries of both arrays: Room_Clear
    // leaves the two pointers null.
    Room_AllocateSlots(room);
    for (int32_t i = 0; i < kRoomSlots; ++i) {
        room->backgrounds[i] = RoomBackground{};
        room->views[i] = RoomView{};
    }
    Room_DeleteActiveInstances(room);
    Room_DeleteInactiveInstances(room);
    MemFree(room->placedIds);
    room->placedIds = nullptr;
    room->placedCount = 0;
    MemFree(room->tiles);
    room->tiles = nullptr;
    room->tileCapacity = 0;
    room->tileCount = 0;
    room->lastTileIndex = -1;
    Layer_DestroyAllLayers(room);
    // Only the count drops; the allocated block stays for the ids added next.
    room->m_SequenceElements.count = 0;
    // The tree is not part of the room. It is rebuilt last, once the room's instances have been
    // deleted, so that it is not built from lists that still hold them.
    InstanceTree_Discard();
    InstanceTree_Rebuild(true);
}

// Works in a fixed order: clean-up events while the room is still whole, then the owned records
// and texts, then the defaults, and last what the defaults do not free. The object itself survives
// and can be filled again after Room_AllocateSlots or Room_SetDefaults.
void Room_Clear(CRoom* room) {
    if (!room) return;
    CRoom* previous = g_CurrentRoom;
    // Code reached from here, such as the clean-up event handlers, may read g_CurrentRoom, so the
    // room being cleared stands in as the current one until the end.
    g_CurrentRoom = room;
    if (g_GameHeader.newerFormat) {
        for (CInstance* inst = room->active.first; inst;) {
            // The successor is read before the event runs, since the handler may change this
            // instance's links.
            CInstance* next = Room_InstanceLinks(inst)->next;
            // One set flag is enough to skip the event, so it runs only for instances that are
            // neither destroyed, deactivated nor persistent.
            if (!(inst->m_instFlags & (INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED | INSTFLAG_PERSISTENT)))
                PerformEventSafe(inst, inst, kEventCleanUp, 0);
            inst = next;
        }
        const CarriedInstances& carried = g_CarriedPersistentInstances;
        // Carried instances are taken out here because Room_SetDefaults below deletes the
        // instances it finds in the room's lists.
        for (int32_t i = 0; i < carried.count; ++i) Room_DeleteInstanceKeepObject(room, carried.items[i]);
    }
    // A plain clear would free only owned copies; lists a definition made are its own as well.
    FreeRecordLists(room);
    FreeOwnedTexts(room);
    // Must follow the two frees above, as it nulls those pointers without freeing them.
    Room_SetDefaults(room);
    // The slot arrays go after Room_SetDefaults, not before: it would allocate them again if it
    // found the pointers null.
    delete[] room->backgrounds;
    room->backgrounds = nullptr;
    delete[] room->views;
    room->views = nullptr;
    delete room->physicsWorld;
    room->physicsWorld = nullptr;
    MemFree(room->name);
    room->name = nullptr;
    room->ownsRecords = false;
    room->layerFormatVersion = 0;
    room->layerListOffset = room->sequenceListOffset = 0;
    room->imageBase = nullptr;
    room->gravityX = room->gravityY = 0;
    room->pixelsPerMetre = 0.0f;
    IdList_Free(room->m_SequenceElements);
    IdList_Free(room->m_EffectLayers);
    g_CurrentRoom = previous;
}

void Room_AddSequenceElement(CRoom* room, int32_t elementId) {
    if (room) IdList_Append(room->m_SequenceElements, elementId);
}

void Room_RemoveSequenceElement(CRoom* room, int32_t elementId) {
    if (room) IdList_RemoveFirst(room->m_SequenceElements, elementId);
}

// The scan keeps ids unique, so a layer that gets a new effect is not walked twice by the effect
// step and the room events.
void Room_AddEffectLayer(CRoom* room, int32_t layerId) {
    if (!room) return;
    RoomIdList& list = room->m_EffectLayers;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == layerId) return;
    }
    IdList_Append(list, layerId);
}

void Room_RemoveEffectLayer(CRoom* room, int32_t layerId) {
    if (room) IdList_RemoveFirst(room->m_EffectLayers, layerId);
}

// Keeps the block and its capacity; Room_Clear and the destructor free it.
void Room_ClearEffectLayers(CRoom* room) {
    if (room) room->m_EffectLayers.count = 0;
}
