// The tile builtins: tile maps (cells by cell or by room pixel, size, position, tile set, masks,
// frame), tile data (a cell value's index and mirror, flip and rotate bits), tile elements
// (a rectangle of an image placed on a layer), the creation, lookup and destruction of tile maps
// on layers, "draw_tile" and "draw_tilemap" outside the room's own drawing, and
// "sequence_instance_exists". They act on the target room and follow the layer builtins' common
// rules (Room_LayerBuiltinArgs.h); InitLayerFunctions registers them in the table's fixed order.
// Main thread only.
#pragma once

#include "room/Room_LayerBuiltinArgs.h"

// Tile maps on layers.
LAYER_BUILTIN(F_LayerTilemapGetId);
LAYER_BUILTIN(F_LayerTilemapExists);
LAYER_BUILTIN(F_LayerTilemapCreate);
LAYER_BUILTIN(F_LayerTilemapDestroy);

// Tile-map properties and cells.
LAYER_BUILTIN(F_TilemapTileset);
LAYER_BUILTIN(F_TilemapX);
LAYER_BUILTIN(F_TilemapY);
LAYER_BUILTIN(F_TilemapSet);
LAYER_BUILTIN(F_TilemapSetAtPixel);
LAYER_BUILTIN(F_TilemapGetTileset);
LAYER_BUILTIN(F_TilemapGetTileWidth);
LAYER_BUILTIN(F_TilemapGetTileHeight);
LAYER_BUILTIN(F_TilemapGetWidth);
LAYER_BUILTIN(F_TilemapGetHeight);
LAYER_BUILTIN(F_TilemapSetWidth);
LAYER_BUILTIN(F_TilemapSetHeight);
LAYER_BUILTIN(F_TilemapGetX);
LAYER_BUILTIN(F_TilemapGetY);
LAYER_BUILTIN(F_TilemapGet);
LAYER_BUILTIN(F_TilemapGetAtPixel);
LAYER_BUILTIN(F_TilemapGetCellXAtPixel);
LAYER_BUILTIN(F_TilemapGetCellYAtPixel);
LAYER_BUILTIN(F_TilemapClear);
LAYER_BUILTIN(F_DrawTilemap);
LAYER_BUILTIN(F_DrawTile);
LAYER_BUILTIN(F_TilemapSetGlobalMask);
LAYER_BUILTIN(F_TilemapGetGlobalMask);
LAYER_BUILTIN(F_TilemapSetMask);
LAYER_BUILTIN(F_TilemapGetMask);
LAYER_BUILTIN(F_TilemapGetFrame);

// Tile data.
LAYER_BUILTIN(F_TileSetEmpty);
LAYER_BUILTIN(F_TileSetIndex);
LAYER_BUILTIN(F_TileSetFlip);
LAYER_BUILTIN(F_TileSetMirror);
LAYER_BUILTIN(F_TileSetRotate);
LAYER_BUILTIN(F_TileGetEmpty);
LAYER_BUILTIN(F_TileGetIndex);
LAYER_BUILTIN(F_TileGetFlip);
LAYER_BUILTIN(F_TileGetMirror);
LAYER_BUILTIN(F_TileGetRotate);

// Tile elements.
LAYER_BUILTIN(F_LayerTileExists);
LAYER_BUILTIN(F_LayerTileCreate);
LAYER_BUILTIN(F_LayerTileDestroy);
LAYER_BUILTIN(F_LayerTileChange);
LAYER_BUILTIN(F_LayerTileXScale);
LAYER_BUILTIN(F_LayerTileYScale);
LAYER_BUILTIN(F_LayerTileBlend);
LAYER_BUILTIN(F_LayerTileAlpha);
LAYER_BUILTIN(F_LayerTileX);
LAYER_BUILTIN(F_LayerTileY);
LAYER_BUILTIN(F_LayerTileRegion);
LAYER_BUILTIN(F_LayerTileVisible);
LAYER_BUILTIN(F_LayerTileGetSprite);
LAYER_BUILTIN(F_LayerTileGetXScale);
LAYER_BUILTIN(F_LayerTileGetYScale);
LAYER_BUILTIN(F_LayerTileGetBlend);
LAYER_BUILTIN(F_LayerTileGetAlpha);
LAYER_BUILTIN(F_LayerTileGetX);
LAYER_BUILTIN(F_LayerTileGetY);
LAYER_BUILTIN(F_LayerTileGetRegion);
LAYER_BUILTIN(F_LayerTileGetVisible);

LAYER_BUILTIN(F_SequenceInstanceExists);
