// How each kind of layer element draws (backgrounds tiled or stretched or as a colour fill,
// instances by their draw event or their sprite, legacy tile blocks, sprites, tile maps written
// straight into the vertex batch, particle systems, tiles), the single-tile drawing behind
// draw_tile, and what room drawing shares with it: when an instance is drawable and how it is
// drawn, the instance a view or camera follows, and the layers' begin and end scripts, shaders
// and effect calls. Tile-map cells: bits 0-18 the tile index (0 empty), 28 mirror, 29 flip, 30
// rotate by 90 degrees, masked by the element's and the global mask. Main thread only.
#pragma once

#include <cstdint>

#include "gfx/GR_Frame.h"

class CInstance;
class CBackground;
struct CLayer;
struct CLayerElementBase;
struct CLayerBackgroundElement;
struct CLayerTilemapElement;
struct CLayerOldTilemapElement;
struct CLayerSpriteElement;
struct CLayerTileElement;
struct CLayerSequenceElement;
struct RValue;

// A sequence element: its sequence instance's evaluated tracks over the element's transform
// (Room_SequenceDraw.cpp); nothing without an instance, an evaluation or a sequence.
void LayerSequence_Draw(const GRIntRect& area, CLayer* layer, CLayerSequenceElement* e);
// Visible, not marked for destruction, not deactivated.
bool Room_InstanceDrawable(const CInstance* instance);
// The draw event when the object has one, else the instance's sprite.
void Room_DrawInstance(CInstance* instance);
// The live instance a view or camera follows: an instance id above 99999, else the first live
// instance of the object (descendants included); its bounding box brought up to date. Null
// when none.
CInstance* Room_FindFollowed(int32_t target);
// Gives the camera manager what it needs of the world (followed instances, the room, the views,
// the script instance).
void Room_InstallCameraHost();

// The drawing depth forced on every layer (layer_force_draw_depth): while it is forced every layer
// draws at the forced depth. The state lives for the whole process.
void Layer_ForceDrawDepth(bool force, float depth);
bool Layer_IsDrawDepthForced();
float Layer_GetForcedDrawDepth();
// Back to no forced depth (tests).
void Layer_ResetForcedDrawDepth();

void Layer_CallEffectMethod(CLayer* layer, const char* method, int32_t type, int32_t subtype);
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype);
void Layer_SetShader(int32_t shaderId);
void Layer_ResetShader(int32_t shaderId);

void Layer_DrawElement(const GRIntRect& area, CLayer* layer, CLayerElementBase* element);
// The instance's sprite: the simple form under the identity transform, else the full one.
void Room_DrawInstanceSprite(CInstance* instance);
void LayerOldTiles_Draw(const GRIntRect& area, CLayer* layer, CLayerOldTilemapElement* element);
void LayerSprite_Draw(CLayer* layer, CLayerSpriteElement* element);
void LayerTile_Draw(const GRIntRect& area, CLayer* layer, CLayerTileElement* element);
void LayerBackground_Draw(const GRIntRect& area, CLayer* layer, CLayerBackgroundElement* element);
// With no layer, x, y and depth place the map (draw_tilemap); with a layer they are not read.
void Layer_DrawTileMap(const GRIntRect& area, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                       float depth);
// draw_tile: one cell value of a tile set at (x, y, depth); frame is wrapped to a positive
// remainder of the frames per tile.
void Tile_Draw(CBackground* tileset, uint32_t cell, int32_t frame, float x, float y, float depth);
