// The layer builtins: scripts find, list, create, destroy and change the layers of the target room
// (the room chosen with "layer_set_target_room", else the current room), put instances on layers
// and force one drawing depth. Every handler sets its fixed result first, checks its own argument
// count and keeps that result on every failure; a missing room, layer or element is a runtime
// error, a debug-console warning or silence, builtin by builtin. Main thread only.
#pragma once

#include "runtime/Object.h"

// "tileset_get_texture" and "tileset_get_uvs" belong to the graphics builtins, above the rooms;
// those install their handlers here before registration so that the table gives them their
// place among the tile builtins. A missing handler leaves its name unregistered.
struct LayerTilesetQueries {
    BuiltinHandler texture = nullptr;
    BuiltinHandler uvs = nullptr;
};
extern LayerTilesetQueries g_LayerTilesetQueries;

// Registers the layer builtins in their fixed order (the last registration step of start-up, so
// they take the highest builtin ids).
void InitLayerFunctions();

// What room drawing reads: while the depth is forced every layer draws at the forced depth.
bool Layer_IsDrawDepthForced();
float Layer_GetForcedDrawDepth();
// Back to no forced depth (tests; the state otherwise lives for the whole process).
void Layer_ResetForcedDrawDepth();
