// The "ROOM" chunk and room building. Each record becomes a definition room; its instance and
// tile records stay in the data image (the instance records' code fields patched in place to
// code-table slots) and are reached through pointer blocks the definition owns. Every offset and
// count of a record is checked against the image before it is read; a record that does not fit
// fails the load with a message naming the room. Entering a room builds its live copy with
// Room_Copy; run-time rooms carry an owned record and owned lists.
#pragma once

#include <cstdint>

struct CRoom;
class DataReader;

// Record layouts (little-endian, in the data image or owned).
struct RoomInstanceRecord {
    int32_t x, y, objectIndex, id, creationCode;
    float xscale, yscale, imageSpeed;
    int32_t imageIndex;
    uint32_t colour;  // 0xBBGGRR, alpha in the top byte
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(RoomInstanceRecord) == 48, "stored instance records are 48 bytes");
struct RoomTileRecord {
    int32_t x, y, backgroundIndex, sourceLeft, sourceTop, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
};
static_assert(sizeof(RoomTileRecord) == 48, "stored tile records are 48 bytes");
inline constexpr int32_t kRoomRecordSize = 48;
inline constexpr int32_t kOwnedRoomRecordSize = 104;
// The code fields of a record added at run time: no code (not code-table slot 0).
inline constexpr int32_t kRoomRecordNoCode = -1;

// The chunk walk's loader: fills the registry with one definition per record. Throws
// DataFileError (through the reader) for a record that does not fit the image.
bool ROOM_Load(const DataReader& chunk);
// Reads the record at `recordOffset` of the image into the room; `index` names it in errors.
bool CRoom_LoadFromChunk(CRoom* room, const DataReader& chunk, uint32_t recordOffset, int32_t index);

void Room_Copy(CRoom* destination, CRoom* source, bool reset, bool buildInstances);
void Room_NewRecord(CRoom* room);
int32_t Room_AddInstanceRecord(CRoom* room, float x, float y, int32_t objectIndex);
// room_instance_clear: the room keeps no instance records (an owned empty list).
void Room_ClearInstanceRecords(CRoom* room);

// Count and record i of a record list (none: 0 / null); records are read with memcpy.
int64_t RoomRecords_Count(const CRoom* room, bool tiles);
RoomInstanceRecord Room_GetInstanceRecord(const CRoom* room, int32_t index);
RoomTileRecord Room_GetTileRecord(const CRoom* room, int32_t index);
