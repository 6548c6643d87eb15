// The room registry: one stored definition per room index with its name, the room order of the
// general header, the live room of each index, and the id counters of new instances and tiles.
// Every lookup by index checks its range; an empty slot (a 0 offset in the data file) is a missing
// room that still counts as a slot. Names are owned copies unless they lie in the data image.
#pragma once

#include <cstdint>

struct CRoom;
class DataReader;

// The stored definitions by index {count, slots}; a slot may be empty.
struct RoomTable {
    int32_t count = 0;
    CRoom** slots = nullptr;
};
extern RoomTable g_RoomTable;
extern RoomTable g_LiveRooms;  // the live room of each index, null until entered
struct RoomNameTable {
    int32_t count = 0;
    char** items = nullptr;
};
extern RoomNameTable g_RoomNames;
struct RoomOrder {
    int32_t count = 0;
    int32_t* items = nullptr;
};
extern RoomOrder g_RoomOrder;
extern int32_t g_RoomInstanceIdCounter;  // last instance id given
extern int32_t g_RoomTileIdCounter;      // last tile id given

// Sizes a table (new slots empty; slots cut off are forgotten, not freed; 0 frees the array).
void Room_TableResize(int32_t count);
void Room_LiveTableResize(int32_t count);
void Room_NamesResize(int32_t count);

void Room_Init();
bool Room_Prepare();
void Room_SetNextInstanceId(int32_t id);
void Room_SetNextTileId(int32_t id);
// The id a new instance takes (counter + 1; the counter keeps it).
int32_t Room_TakeInstanceId();

CRoom* Room_Get(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Count();
int32_t Room_CountExisting();
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
// Replaces the order with `count` indices (an empty order for 0).
void Room_SetOrder(const int32_t* indices, int32_t count);
// The order from the general header chunk's body, at the place its format version gives.
void Room_LoadOrder(const DataReader& header);

int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t destination, int32_t source);
void Room_FreeAll();
