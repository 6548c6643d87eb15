// The layer elements of particle systems in newer-format games: what the particles (a library
// below the rooms) call to place, find and destroy them in the current room, installed at
// start-up; the systems' passage from one room to the next (an element on a layer of the room's
// design follows that layer's name, one on a dynamic layer its depth); and moving a system to a
// layer. Main thread only.
#pragma once

#include <cstdint>

struct CRoom;

// Fills the particles' host with the rooms' layer operations, the game header's format flag and
// the active-list update's depth queue.
void Room_InstallParticleHost();

// Room end: every system's element leaves the room; systems marked destroy-at-room-end are
// destroyed; the others remember the name of the designed layer they sat on. Room start: every
// system without an element gets one on the layer of its remembered name (made at its depth when
// the room has none), else on the dynamic layer at its depth. Newer-format games only.
void ParticleSystem_DetachFromRoom(CRoom* room);
void ParticleSystem_AttachToRoomLayers(CRoom* room);
// part_system_layer: onto the layer of that id when the layer builtins' target room is the
// current room and has it (the system takes the layer's depth), else onto the dynamic layer at
// the system's depth.
void ParticleSystem_SetLayer(int32_t systemId, int32_t layerId);
// The id of the layer the system's element sits on in the current room, or -1.
int32_t ParticleSystem_GetLayer(int32_t systemId);
