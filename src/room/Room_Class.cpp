#include "room/Room_Class.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"

namespace {
constexpr uint32_t kRoomMapSlots = 128;

void IdList_Free(RoomIdList& list) {
    MemFree(list.items);
    list = RoomIdList{};
}

bool IdList_Append(RoomIdList& list, int32_t id) {
    if (list.count == list.capacity) {
        int32_t capacity = list.capacity ? list.capacity * 2 : 4;
        auto* grown = MemReallocTyped(list.items, size_t(capacity));
        if (!grown) return false;
        list.items = grown;
        list.capacity = capacity;
    }
    list.items[list.count++] = id;
    return true;
}
}  // namespace

CRoom* g_CurrentRoom = nullptr;
RoomTable g_RoomTable;

CRoom::CRoom()
    : m_LayerLookup(kRoomMapSlots), m_LayerElementLookup(kRoomMapSlots), m_LayerInstanceElementLookup(kRoomMapSlots) {}

// A room gives its layers and elements back to the pools; its instances are not touched.
CRoom::~CRoom() {
    Layer_DestroyAllLayers(this);
    IdList_Free(m_SequenceElements);
    IdList_Free(m_EffectLayers);
}

CRoom* Room_Get(int32_t index) {
    if (index < 0 || index >= g_RoomTable.count) return nullptr;
    return g_RoomTable.slots[index];
}

void Room_TableResize(int32_t count) {
    if (count <= 0) {
        MemFree(g_RoomTable.slots);
        g_RoomTable = RoomTable{};
        return;
    }
    auto* slots = MemReallocTyped(g_RoomTable.slots, size_t(count));
    if (!slots) return;
    for (int32_t i = g_RoomTable.count; i < count; ++i) slots[i] = nullptr;
    g_RoomTable.slots = slots;
    g_RoomTable.count = count;
}

void Room_AddSequenceElement(CRoom* room, int32_t elementId) {
    if (room) IdList_Append(room->m_SequenceElements, elementId);
}

void Room_RemoveSequenceElement(CRoom* room, int32_t elementId) {
    if (!room) return;
    RoomIdList& list = room->m_SequenceElements;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == elementId) {
            list.items[i] = list.items[--list.count];
            return;
        }
    }
}

void Room_AddEffectLayer(CRoom* room, int32_t layerId) {
    if (!room) return;
    RoomIdList& list = room->m_EffectLayers;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == layerId) return;
    }
    IdList_Append(list, layerId);
}

void Room_ClearEffectLayers(CRoom* room) {
    if (room) room->m_EffectLayers.count = 0;
}
