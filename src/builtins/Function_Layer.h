// The layer builtins and the families registered with them: scripts find, list, create, destroy
// and change the layers of the target room (the room chosen with "layer_set_target_room", else
// the current room), put instances on layers, force one drawing depth, and work the elements on
// layers (Function_LayerElement.cpp, Function_Tile.cpp). Every handler sets its fixed result first,
// checks its own argument count and keeps that result on every failure; a missing room, layer or
// element is a runtime error, a debug-console warning or silence, builtin by builtin. Main thread
// only.
#pragma once

#include "runtime/Object.h"

// "tileset_get_texture" and "tileset_get_uvs" belong to the graphics family; it installs their
// handlers here before registration so that the table gives them their place among the tile
// builtins. A missing handler leaves its name unregistered.
struct LayerTilesetQueries {
    BuiltinHandler texture = nullptr;
    BuiltinHandler uvs = nullptr;
};
extern LayerTilesetQueries g_LayerTilesetQueries;

// Registers the layer builtins and the element and tile families in their fixed order (the last
// registration step of start-up, so they take the highest builtin ids).
void Builtins_RegisterLayer();

// The parts Builtins_RegisterLayer registers, in this order between its own rows: background
// and sprite elements after the layer rows, the tile family (tile maps, the tile-set queries,
// tile data, tile elements) after instance_(de)activate_layer, sequence elements last.
void Builtins_RegisterLayerBackground();
void Builtins_RegisterLayerSprite();
void Builtins_RegisterTile();
void Builtins_RegisterLayerSequence();
