// Layers of newer-format rooms and their typed elements. Every layer and element comes from a
// pool (free lists that grow by doubling refills and never give memory back) and goes back to it
// reset to its kind's defaults; ids come from process-wide counters and are never handed out
// twice. Invariants: a room's layers are in ascending depth order (a new layer goes after those
// of equal depth); a linked element is in its layer's list and the room's element map; in a
// layer's list the elements of bound, active instances come first; an instance is on at most one
// layer, and then has the on-a-layer flag and names that layer. Main thread only, no locks.
#pragma once

#include <cstdint>

#include "room/Room_Class.h"
#include "runtime/RValue.h"

class CInstance;
class DataReader;
class Layer_GCProxy;

enum LayerElementKind : int32_t {
    eLayerElement_Background = 1,
    eLayerElement_Instance = 2,
    eLayerElement_OldTilemap = 3,
    eLayerElement_Sprite = 4,
    eLayerElement_Tilemap = 5,
    eLayerElement_Particle = 6,
    eLayerElement_Tile = 7,
    eLayerElement_Sequence = 8,
};

// Instance flag bit 19: the instance is in its room's inactive list.
inline constexpr uint32_t kInstFlagInInactiveList = 0x80000;
// The instance id that an instance element never destroys with its layer.
inline constexpr int32_t kLayerNoDestroyInstanceId = -14;

// ---- effect definitions ----
struct LayerEffectParam {
    char* name = nullptr;  // owned
    int32_t type = 0;      // 1 float, 2 32-bit, 3 byte, 4 text
    int32_t count = 0;
    void* values = nullptr;  // owned array of the type; texts are owned copies
};
struct LayerEffectInfo {
    char* effectType = nullptr;  // owned
    int32_t paramCount = 0;
    LayerEffectParam* params = nullptr;  // owned
};
// Frees the definition with its parameters and values.
void LayerEffectInfo_Free(LayerEffectInfo* info);

// ---- elements ----
struct CLayerElementBase {
    explicit CLayerElementBase(int32_t kind) : m_type(kind) {}
    int32_t m_type;
    int32_t m_id = -1;  // -1 while in the pool
    bool m_bActive = false;
    const char* m_pName = nullptr;  // never owned: the data image or the definition's element
    CLayer* m_pLayer = nullptr;
    CLayerElementBase* m_pNext = nullptr;
    CLayerElementBase* m_pPrev = nullptr;
};

struct LayerBackgroundData {
    bool visible = false;
    bool foreground = false;
    int32_t spriteIndex = 0;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    uint32_t blend = 0;  // 0xBBGGRR
    float alpha = 0.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElementBase {
    CLayerBackgroundElement() : CLayerElementBase(eLayerElement_Background) {}
    LayerBackgroundData* m_pBackground = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElementBase {
    CLayerInstanceElement() : CLayerElementBase(eLayerElement_Instance) {}
    int32_t m_instanceID = -1;
    CInstance* m_pInstance = nullptr;  // bound while active; not owned
};

// One legacy tile entry of a tile block.
struct LegacyTile {
    float x = 0.0f, y = 0.0f;
    int32_t backgroundIndex = 0;
    int32_t sourceLeft = 0, sourceTop = 0;
    int32_t width = 0, height = 0;
    float depth = 0.0f;
    int32_t tileId = 0;
    float xscale = 0.0f, yscale = 0.0f;
    uint32_t blend = 0;
    float alpha = 0.0f;
    bool visible = false;
};
inline constexpr int32_t kLegacyTilesPerBlock = 32;
struct LegacyTileBlock {
    LegacyTile tiles[kLegacyTilesPerBlock];
    int32_t count = 0;
    LegacyTileBlock* m_pNext = nullptr;
    LegacyTileBlock* m_pPrev = nullptr;
};
// The 48-byte stored legacy tile record (little-endian in the data file).
struct LegacyTileRecord {
    int32_t x, y, backgroundIndex, sourceLeft, sourceTop, width, height, depth, tileId;
    float xscale, yscale;
    uint32_t colour;  // blend in the low 24 bits, alpha byte on top
};
static_assert(sizeof(LegacyTileRecord) == 48, "stored legacy tile records are 48 bytes");

struct CLayerOldTilemapElement : CLayerElementBase {
    CLayerOldTilemapElement() : CLayerElementBase(eLayerElement_OldTilemap) {}
    // Owned block: int32 count, then count record pointers, then the 48-byte records.
    uint8_t* m_pTiles = nullptr;
    int32_t m_numTiles = 0;
    LayerDList<LegacyTileBlock> m_blocks;
};
// The record count and records of a legacy-tiles element's owned block (0 / none without one).
int32_t OldTilemap_RecordCount(const CLayerOldTilemapElement* e);
const LegacyTileRecord* OldTilemap_Record(const CLayerOldTilemapElement* e, int32_t index);
// Makes the owned block for `count` records copied from `records`; false when memory ran out.
bool OldTilemap_SetRecords(CLayerOldTilemapElement* e, const LegacyTileRecord* records, int32_t count);

struct CLayerSpriteElement : CLayerElementBase {
    CLayerSpriteElement() : CLayerElementBase(eLayerElement_Sprite) {}
    int32_t m_spriteIndex = -1;
    float m_sequencePosition = 0.0f;
    float m_sequenceDir = 1.0f;
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    int32_t m_playbackSpeedType = 0;
    float m_imageScaleX = 1.0f;
    float m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
};

struct CLayerTilemapElement : CLayerElementBase {
    CLayerTilemapElement() : CLayerElementBase(eLayerElement_Tilemap) {}
    // A size below 1 becomes 1; the overlapping cells keep their coordinates, new ones are empty.
    // False, with the old cells and size kept, when the new cells cannot be had.
    bool Resize(int32_t width, int32_t height);
    int32_t m_backgroundIndex = -1;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_mapWidth = 0;
    int32_t m_mapHeight = 0;
    float m_animationFrame = 0.0f;
    uint32_t* m_pTiles = nullptr;  // width x height cells, row after row; owned unless in the data image
    uint32_t m_tileMask = 0x7FFFFFFF;
};

// Tile-map cells: bits 0-18 the tile index (0 empty), 28 mirror, 29 flip, 30 rotate.
inline constexpr uint32_t kTileIndexMask = 0x7FFFF;
inline constexpr uint32_t kTileMirror = 1u << 28;
inline constexpr uint32_t kTileFlip = 1u << 29;
inline constexpr uint32_t kTileRotate = 1u << 30;
// Zeroed cells for a map of that size (each at least 1), owned by the caller; null when the cell
// count does not fit in 31 bits or the memory cannot be had.
uint32_t* Tilemap_NewCells(int32_t width, int32_t height);

struct CLayerParticleElement : CLayerElementBase {
    CLayerParticleElement() : CLayerElementBase(eLayerElement_Particle) {}
    int32_t m_systemID = -1;
};

struct CLayerTileElement : CLayerElementBase {
    CLayerTileElement() : CLayerElementBase(eLayerElement_Tile) {}
    bool m_visible = false;
    int32_t m_index = -1;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_w = 0;
    int32_t m_h = 0;
    float m_xscale = 1.0f;
    float m_yscale = 1.0f;
    float m_extra = 0.0f;  // copied and saved with the tile, set from no record
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    int32_t m_xo = 0;
    int32_t m_yo = 0;
};

struct CLayerSequenceElement : CLayerElementBase {
    CLayerSequenceElement() : CLayerElementBase(eLayerElement_Sequence) {}
    int32_t m_sequenceIndex = -1;
    int32_t m_instanceIndex = -1;
    float m_speedScale = 1.0f;
    int32_t m_speedType = 0;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_angle = 0.0f;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_headPosition = 0.0f;
    uint32_t m_dirtyFlags = 0;
};

// ---- layers ----
struct CLayer {
    CLayer();
    // The three script values are stored by one rule (Room_LayerScripts.h): an object value makes
    // the layer's collector proxy, which stands as the owner while the value is copied in. The
    // script setters first check the value as a script reference and store nothing when it is not.
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetEffect(const RValue* value);
    bool HasBeginScript() const;
    bool HasEndScript() const;

    int32_t m_id = -1;
    int32_t m_depth = 0;
    float m_xoffset = 0.0f, m_yoffset = 0.0f;
    float m_hspeed = 0.0f, m_vspeed = 0.0f;
    bool m_visible = true;
    bool m_deleting = false;  // Layer_Destroy is running on the layer
    bool m_dynamic = false;   // made for an instance depth; removed when empty
    char* m_pName = nullptr;  // owned unless it lies in the data image
    RValue m_beginScript;     // the number -1 when taken
    RValue m_endScript;
    RValue m_effect;          // undefined when taken
    LayerEffectInfo* m_pInitialEffectInfo = nullptr;  // owned
    int32_t m_shaderID = -1;
    LayerDList<CLayerElementBase> m_elements;
    CLayer* m_pNext = nullptr;
    CLayer* m_pPrev = nullptr;
    Layer_GCProxy* m_gcProxy = nullptr;
};

// ---- pools and ids ----
template <typename T>
struct LayerPool {
    LayerDList<T> free;
    int32_t refill = 0;
};
// Elements are pooled through their head's links, so each kind's pool lists heads.
template <typename T>
struct LayerElementPool {
    LayerDList<CLayerElementBase> free;
    int32_t refill = 0;
};

struct LayerPools {
    LayerPool<CLayer> layers;
    LayerElementPool<CLayerBackgroundElement> backgrounds;
    LayerElementPool<CLayerInstanceElement> instances;
    LayerElementPool<CLayerOldTilemapElement> oldTilemaps;
    LayerElementPool<CLayerSpriteElement> sprites;
    LayerElementPool<CLayerTilemapElement> tilemaps;
    LayerElementPool<CLayerParticleElement> particles;
    LayerElementPool<CLayerTileElement> tiles;
    LayerElementPool<CLayerSequenceElement> sequences;
    LayerPool<LegacyTileBlock> tileBlocks;
    uint32_t globalTileMask = 0x7FFFFFFF;
    int32_t targetRoom = -1;
    int32_t lastLayerId = 0;
    int32_t layerIdFloor = 0;
    int32_t nextElementId = 0;
    bool initialised = false;
};
extern LayerPools g_LayerPools;

// Fills the pools (first allocations 32 layers, 32/256/32/64/32/32/1024/32 elements of kinds 1
// to 8, 32 tile blocks) and sets the global tile mask; nothing when already done. Taking from
// any pool calls it first, so games without layer records still get layers.
void Layer_InitPools();
// Frees every pooled object and puts the pools, the global tile mask, the target room and the id
// counters back as a fresh process has them. Only with no layer or element in use (every room's
// layers given back).
void Layer_ResetPools();

CLayerBackgroundElement* Layer_NewBackgroundElement();
CLayerInstanceElement* Layer_NewInstanceElement();
CLayerOldTilemapElement* Layer_NewOldTilemapElement();
CLayerSpriteElement* Layer_NewSpriteElement();
CLayerTilemapElement* Layer_NewTilemapElement();
CLayerParticleElement* Layer_NewParticleElement();
CLayerTileElement* Layer_NewTileElement();
CLayerSequenceElement* Layer_NewSequenceElement();
// A new element of a kind (1-8), none for any other kind.
CLayerElementBase* Layer_NewElement(int32_t kind);
LegacyTileBlock* Layer_NewTileBlock();
void Layer_FreeTileBlock(LegacyTileBlock* block);
// A layer in its default state, id -1, on no list.
CLayer* Layer_NewLayer();

// Resets an element to its kind's defaults (releasing nothing) and returns it to its pool.
void Layer_ReturnElementToPool(CLayerElementBase* element);

// Id rules: a run-time layer gets max(last, floor) + 1; stored layers keep their ids and raise
// the floor; every new element takes the next element id.
int32_t Layer_NextLayerId();
void Layer_SetIdFloor(int32_t floor);
// A stored layer id was read: the floor rises to it when higher.
void Layer_NoteStoredLayerId(int32_t id);
int32_t Layer_NextElementId();

// ---- creation, linking, instances ----
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
void Layer_InsertByDepth(CRoom* room, CLayer* layer);
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool activate);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool activate, bool dynamic);
void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);
// The depth-change list's form: the current room.
void Layer_UpdateInstanceDepth(CInstance* instance);
void Layer_ChangeDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance);
// An instance element the room still keeps under the instance's id without the instance (left by
// an earlier visit) is destroyed, so an instance joining the room gets a fresh element.
void Layer_DestroyStaleInstanceElement(CRoom* room, CInstance* instance);
void Layer_MoveDeactivatedLast(CLayer* layer);
// The instance of that id in the process-wide instance-id map; none for negative ids.
CInstance* Instance_FindById(int32_t id);

// ---- layer records of a room definition ----
// Appends one layer per record of the layer list at `listOffset` (an image offset; 0 or a count
// of 0: nothing) to the room, in depth order, with its elements (not activated) and effect
// definition; stored ids raise the layer id floor. A record that does not fit the image throws
// the reader's DataFileError.
void Layer_ReadRoomLayers(CRoom* room, const DataReader& chunk, uint32_t listOffset);
// The ROOM record reader's name for it.
void Layer_LoadRoomLayers(CRoom* room, const DataReader& chunk, uint32_t layerListOffset);

// ---- a room's layers over its life ----
// Replaces every layer of the destination by copies of the source's, in order, element ids kept,
// nothing activated; nothing when either room is missing. A layer script value that is neither a
// number nor a function raises "%s :: invalid script reference" and is not stored.
void Layer_CopyRoomLayers(CRoom* destination, const CRoom* source);
// Room start (newer-format games): activates every element, puts every instance that is on no
// layer onto one, and moves deactivated instances' elements to the ends of their lists.
void Layer_PrepareRoomStart(CRoom* room);
// Room end: releases every element of every layer, then the layer-script instance.
void Layer_ReleaseRoomElements(CRoom* room);

// ---- run-time state of elements ----
void Layer_ActivateElement(CRoom* room, CLayer* layer, CLayerElementBase* element);
void Layer_ReleaseElement(CRoom* room, CLayerElementBase* element);
void Layer_BuildTileBlocks(CLayerOldTilemapElement* element);
// Takes an instance element out of the room's element and instance maps (entries that name
// another element stay) and out of the element cache.
void Layer_ForgetInstanceElement(CRoom* room, CLayerInstanceElement* element);
// Frees every element (instances kept) and layer of the room and empties its three maps.
void Layer_DestroyAllLayers(CRoom* room);

// ---- lookup, moving, destruction ----
CRoom* Layer_GetTargetRoom();
CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);
// Layer and element names match with ASCII letter case ignored.
bool Layer_NameEquals(const char* a, const char* b);
CLayerElementBase* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer = nullptr);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
// The id of the layer element that holds the instance on a layer of the room, -1 when none.
int32_t Layer_GetInstanceElementId(CRoom* room, int32_t instanceId);
void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target);
void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
void Layer_DestroyElement(CRoom* room, int32_t elementId, bool removeEmptyDynamic, bool destroyInstance);
void Layer_Destroy(CRoom* room, int32_t layerId);
void Layer_Free(CLayer* layer);
