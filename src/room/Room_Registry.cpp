// The room registry: definitions, names, the room order, live rooms and the two id counters.
// Rooms made at run time are named "__newroom%d" with their index and never join the order.
#include "room/Room_Registry.h"

#include <cstdio>
#include <cstring>

#include "vm/DataReader.h"
#include "vm/DataReader.h"
#include "world/GameHeader.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Load.h"
#include "vm/Code_Convert.h"

RoomTable g_RoomTable;
RoomTable g_LiveRooms;
RoomNameTable g_RoomNames;
RoomOrder g_RoomOrder;
int32_t g_RoomInstanceIdCounter = 0;
int32_t g_RoomTileIdCounter = 0;

namespace {

// Definitions replaced by room_assign: live rooms made from them may still share their record
// lists, so they are freed only with the whole registry.
RoomTable s_RetiredRooms;

constexpr const char* kUndefinedName = "<undefined>";

// If the allocation fails, slots and count stay as they were, so a caller can't take the new size
// for granted.
void ResizeTable(RoomTable& table, int32_t count) {
    if (count <= 0) {
        MemFree(table.slots);
        table = RoomTable{};
        return;
    }
    auto* slots = MemReallocTyped(table.slots, size_t(count));
    if (!slots) return;
    for (int32_t i = table.count; i < count; ++i) slots[i] = nullptr;
    table.slots = slots;
    table.count = count;
}

void FreeRooms(RoomTable& table) {
    for (int32_t i = 0; i < table.count; ++i) delete table.slots[i];
    ResizeTable(table, 0);
}

void FreeNames() {
    for (int32_t i = 0; i < g_RoomNames.count; ++i) {
        // Names lying in the data image aren't heap blocks, so only the others are freed.
        if (!DataFile_Contains(g_RoomNames.items[i])) MemFree(g_RoomNames.items[i]);
    }
    MemFree(g_RoomNames.items);
    g_RoomNames = RoomNameTable{};
}

// With 12 rooms and 12 names the new room gets the name "__newroom12" and index 12. The name table
// and the room each hold a copy of their own, because FreeNames frees the table's.
int32_t AppendRoom(CRoom* room) {
    const int32_t i = g_RoomNames.count;
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", i);
    Room_NamesResize(i + 1);
    g_RoomNames.items[i] = DuplicateString(name);
    // Names and rooms grow together; a table that ran out of step is evened up first.
    const int32_t slot = g_RoomTable.count;
    Room_TableResize(slot + 1);
    g_RoomTable.slots[slot] = room;
    MemFree(room->name);
    room->name = DuplicateString(name);
    return slot;
}

}  // namespace

void Room_TableResize(int32_t count) { ResizeTable(g_RoomTable, count); }
void Room_LiveTableResize(int32_t count) { ResizeTable(g_LiveRooms, count); }

// A count of 0 frees the strings too, while a room table cut to 0 leaves its rooms alive; cutting
// to a smaller positive count drops the pointers only.
void Room_NamesResize(int32_t count) {
    if (count <= 0) {
        FreeNames();
        return;
    }
    auto* items = MemReallocTyped(g_RoomNames.items, size_t(count));
    if (!items) return;
    for (int32_t i = g_RoomNames.count; i < count; ++i) items[i] = nullptr;
    g_RoomNames.items = items;
    g_RoomNames.count = count;
}

void Room_Init() {
    FreeRooms(g_RoomTable);
    FreeRooms(s_RetiredRooms);
    FreeNames();
    Room_SetOrder(nullptr, 0);
}

bool Room_Prepare() { return true; }

// The counter holds the last id given, so after a call with 100000 the next Room_TakeInstanceId
// returns 100001.
void Room_SetNextInstanceId(int32_t id) { g_RoomInstanceIdCounter = id; }
void Room_SetNextTileId(int32_t id) { g_RoomTileIdCounter = id; }
int32_t Room_TakeInstanceId() { return ++g_RoomInstanceIdCounter; }

CRoom* Room_Get(int32_t index) {
    if (index < 0 || index >= g_RoomTable.count) return nullptr;
    return g_RoomTable.slots[index];
}

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }
int32_t Room_Count() { return g_RoomTable.count; }

int32_t Room_CountExisting() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_RoomTable.count; ++i) n += g_RoomTable.slots[i] != nullptr;
    return n;
}

const char* Room_GetName(int32_t index) {
    // An empty slot, an index past the name table and a null name all give the placeholder, so the
    // result is never null.
    if (!Room_Exists(index) || index >= g_RoomNames.count || !g_RoomNames.items[index]) return kUndefinedName;
    return g_RoomNames.items[index];
}

int32_t Room_Find(const char* name) {
    if (!name) return -1;
    // The tables can differ in length, so the scan ends with the shorter one. Names of empty slots
    // are passed over, and the lowest index wins among equal names.
    for (int32_t i = 0; i < g_RoomTable.count && i < g_RoomNames.count; ++i) {
        if (g_RoomTable.slots[i] && g_RoomNames.items[i] && std::strcmp(g_RoomNames.items[i], name) == 0) return i;
    }
    return -1;
}

// An empty order has no ends: -1 (a game always has a room, but a damaged file may not).
int32_t Room_First() { return g_RoomOrder.count > 0 ? g_RoomOrder.items[0] : -1; }
int32_t Room_Last() { return g_RoomOrder.count > 0 ? g_RoomOrder.items[g_RoomOrder.count - 1] : -1; }

int32_t Room_Next(int32_t room) {
    const int32_t n = g_RoomOrder.count;
    if (n < 2) return -1;
    // The search runs from the last entry but one towards the front, so i + 1 stays inside the
    // array: with the order 5, 7, 9, room 7 is found at i = 1 and gives 9.
    int32_t i = n - 2;
    while (i > 0 && g_RoomOrder.items[i] != room) --i;
    return g_RoomOrder.items[i + 1];
}

int32_t Room_Previous(int32_t room) {
    const int32_t n = g_RoomOrder.count;
    if (n < 2) return -1;
    // The search starts at the second entry, so i - 1 is at least 0: with the order 5, 7, 9, room
    // 7 is found at i = 1 and gives 5.
    int32_t i = 1;
    while (i < n - 1 && g_RoomOrder.items[i] != room) ++i;
    return g_RoomOrder.items[i - 1];
}

void Room_SetOrder(const int32_t* indices, int32_t count) {
    // The old array goes first, so indices must not point into g_RoomOrder; if the allocation
    // fails the order is left empty.
    MemFree(g_RoomOrder.items);
    g_RoomOrder = RoomOrder{};
    if (count <= 0 || !indices) return;
    g_RoomOrder.items = MemAllocTyped<int32_t>(size_t(count));
    if (!g_RoomOrder.items) return;
    std::memcpy(g_RoomOrder.items, indices, size_t(count) * sizeof(int32_t));
    g_RoomOrder.count = count;
}

void Room_LoadOrder(const DataReader& header) {
    const RoomOrderPosition at = GEN8_RoomOrderPosition(header.U8(1));
    const uint32_t count = header.Count(at.countAt, 4, "room order");
    if (count == 0) {
        Room_SetOrder(nullptr, 0);
        return;
    }
    const auto* src = reinterpret_cast<const uint8_t*>(header.Body() + at.indicesAt);
    // The new array is filled before the old one is freed, so a failed allocation keeps the former
    // order.
    int32_t* items = MemAllocTyped<int32_t>(count);
    if (!items) return;
    std::memcpy(items, src, size_t(count) * 4);
    MemFree(g_RoomOrder.items);
    g_RoomOrder.items = items;
    g_RoomOrder.count = int32_t(count);
}

int32_t Room_Add() {
    CRoom* room = Room_New();
    Room_NewRecord(room);
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index) {
    CRoom* source = Room_Get(index);
    if (!source) return -1;
    CRoom* room = Room_New();
    room->ownsRecords = true;
    // Appending may move the slot array, but source points at the room itself and stays valid.
    const int32_t slot = AppendRoom(room);
    Room_Copy(room, source, false, false);
    return slot;
}

bool Room_Assign(int32_t destination, int32_t source) {
    CRoom* src = Room_Get(source);
    CRoom* old = Room_Get(destination);
    if (!src || !old) return false;
    CRoom* room = Room_New();
    Room_Copy(room, src, false, true);
    // The name of the slot stays. The old definition is kept: live rooms built from it may still
    // share its record lists.
    MemFree(room->name);
    room->name = old->name ? DuplicateString(old->name) : nullptr;
    g_RoomTable.slots[destination] = room;
    ResizeTable(s_RetiredRooms, s_RetiredRooms.count + 1);
    // A freshly added last slot is null. When the table could not grow, its last slot still holds
    // a room retired earlier, which must not be overwritten.
    if (s_RetiredRooms.count > 0 && !s_RetiredRooms.slots[s_RetiredRooms.count - 1])
        s_RetiredRooms.slots[s_RetiredRooms.count - 1] = old;
    return true;
}

void Room_FreeAll() {
    // The current room pointer is cleared before its room can be freed. Live rooms go before the
    // definitions and the retired ones, whose record lists they may share.
    g_CurrentRoom = nullptr;
    FreeRooms(g_LiveRooms);
    FreeRooms(g_RoomTable);
    FreeRooms(s_RetiredRooms);
    Room_SetOrder(nullptr, 0);
    FreeNames();
}
