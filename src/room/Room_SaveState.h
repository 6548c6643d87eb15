// A live room's state in saved games: its settings, the legacy background and view slots, the
// legacy tiles, its layers (background, tile map, sprite and tile elements) and its active and
// inactive instances. Reading goes into a room fresh from Room_New and fails cleanly: every count
// is checked against the bytes left, so a cut or damaged record leaves a room the caller can free
// without running anything. Main thread only.
#pragma once

#include <cstdint>

struct CRoom;
struct CLayer;
class IBuffer;

// False when the buffer refused a write. A room with a physics world raises "ERROR: game_save
// unavailable for rooms using physics" first (the record follows when the error is suppressed).
bool Room_SaveState(CRoom* room, IBuffer* buffer);
// Reads the record into a fresh room. With `registerInstances` the instances are linked into
// their objects' lists, the instance-id map and their layers (the room that becomes current);
// the room's layer elements are activated only when the room is the current room.
bool Room_LoadState(CRoom* room, IBuffer* buffer, bool registerInstances);

// One layer record; its background, tile map, sprite and tile elements in list order.
bool Layer_SaveState(const CLayer* layer, IBuffer* buffer);
// Reads one layer record and adds the layer, with new elements of new ids, to the room (before the
// first layer of greater depth, its saved id kept). False, the room unchanged, when the record is
// cut short or damaged.
bool Layer_ReadSavedLayer(CRoom* room, IBuffer* buffer);
