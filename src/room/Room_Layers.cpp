// Pools, ids, lookup, moving and destruction of layers and elements. Freeing takes an element out
// of every map and list before any script can run (destroy events of its instance), so a script
// that reaches the layer system meanwhile never finds a half-freed element.
#include "room/Room_Layers.h"

#include <cstring>
#include <vector>

#include "vm/DataReader.h"
#include "platform/MemoryManager.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"
#include "runtime/Instance.h"

// The one process-wide pool state. It starts with initialised false and empty free lists, so the
// first take from a pool fills them through Layer_InitPools.
LayerPools g_LayerPools;

namespace {

constexpr int32_t kFirstLayers = 32;
constexpr int32_t kFirstTileBlocks = 32;
// Indexed directly by element kind; kinds start at 1, so slot 0 is never filled from.
constexpr int32_t kFirstElements[9] = {0, 32, 256, 32, 64, 32, 32, 1024, 32};

// Every block the pools were filled from, with its deleter (Layer_ResetPools gives them back).
struct PoolBlock {
    void* objects;
    // Remembers the element type that the void pointer loses: delete[] needs the real type of the
    // array.
    void (*destroy)(void* objects);
};
std::vector<PoolBlock> s_poolBlocks;

template <typename T>
T* NewPoolBlock(int32_t n) {
    // Default-constructs every object, so whatever is on a free list is already in its default
    // state and a take has nothing to reset.
    T* objects = new T[size_t(n)];
    s_poolBlocks.push_back({objects, [](void* p) { delete[] static_cast<T*>(p); }});
    return objects;
}

template <typename T>
void FillElements(LayerElementPool<T>& pool, int32_t n) {
    T* objects = NewPoolBlock<T>(n);
    for (int32_t i = 0; i < n; ++i) pool.free.PushHead(&objects[i]);
}

template <typename T>
void FillObjects(LayerPool<T>& pool, int32_t n) {
    T* objects = NewPoolBlock<T>(n);
    for (int32_t i = 0; i < n; ++i) pool.free.PushHead(&objects[i]);
}

// Refill starts equal to the first fill, so growth doubles the total. For sprites: 32 at first;
// when those run out 32 more are added and refill becomes 64, then 64 more, giving totals of 32,
// 64 and 128.
template <typename T>
T* TakeElement(LayerElementPool<T>& pool) {
    Layer_InitPools();
    if (!pool.free.head) {
        FillElements(pool, pool.refill);
        pool.refill *= 2;
    }
    CLayerElementBase* e = pool.free.head;
    pool.free.Unlink(e);
    // The downcast holds because a pool's list only receives elements of its own T: FillElements
    // makes them and Layer_ReturnElementToPool picks the pool by m_type.
    return static_cast<T*>(e);
}

template <typename T>
T* TakeObject(LayerPool<T>& pool) {
    Layer_InitPools();
    if (!pool.free.head) {
        FillObjects(pool, pool.refill);
        pool.refill *= 2;
    }
    T* obj = pool.free.head;
    pool.free.Unlink(obj);
    return obj;
}

// Assigning a fresh T wipes the links, the layer pointer and the owned pointers without releasing
// anything. The element must therefore be off its layer's list and its owned data freed before
// this, and the push onto the free list has to come after.
template <typename T>
void ReturnElement(LayerElementPool<T>& pool, CLayerElementBase* e) {
    *static_cast<T*>(e) = T();
    pool.free.PushHead(e);
}

// The block of a legacy-tiles element: int32 count, padding to 8, count record pointers, records.
constexpr size_t kOldTilesHeader = 8;

}  // namespace

// Both strings must be non-null. Only A to Z are folded, so bytes above 127 must match exactly.
// When one name is a prefix of the other, its terminating 0 differs from the other's next byte and
// the result is false.
bool Layer_NameEquals(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// ---- pools and ids ----

void Layer_ResetPools() {
    // The blocks hold every pooled object, in use or free, so the free lists dangle from here
    // until the assignment below replaces them.
    for (const PoolBlock& block : s_poolBlocks) block.destroy(block.objects);
    s_poolBlocks.clear();
    // Also clears initialised, so the next take fills the pools anew.
    g_LayerPools = LayerPools{};
}

void Layer_InitPools() {
    LayerPools& p = g_LayerPools;
    if (p.initialised) return;
    p.initialised = true;
    p.globalTileMask = 0x7FFFFFFF;
    // Serves the element pools only, whose free lists hold base pointers; layers and tile blocks
    // have lists of their own type and go through FillObjects.
    auto fill = [](auto& pool, int32_t n) {
        FillElements(pool, n);
        pool.refill = n;
    };
    FillObjects(p.layers, kFirstLayers);
    p.layers.refill = kFirstLayers;
    fill(p.backgrounds, kFirstElements[eLayerElement_Background]);
    fill(p.instances, kFirstElements[eLayerElement_Instance]);
    fill(p.oldTilemaps, kFirstElements[eLayerElement_OldTilemap]);
    fill(p.sprites, kFirstElements[eLayerElement_Sprite]);
    fill(p.tilemaps, kFirstElements[eLayerElement_Tilemap]);
    fill(p.particles, kFirstElements[eLayerElement_Particle]);
    fill(p.tiles, kFirstElements[eLayerElement_Tile]);
    fill(p.sequences, kFirstElements[eLayerElement_Sequence]);
    FillObjects(p.tileBlocks, kFirstTileBlocks);
    p.tileBlocks.refill = kFirstTileBlocks;
}

CLayerBackgroundElement* Layer_NewBackgroundElement() { return TakeElement(g_LayerPools.backgrounds); }
CLayerInstanceElement* Layer_NewInstanceElement() { return TakeElement(g_LayerPools.instances); }
CLayerOldTilemapElement* Layer_NewOldTilemapElement() { return TakeElement(g_LayerPools.oldTilemaps); }
CLayerSpriteElement* Layer_NewSpriteElement() { return TakeElement(g_LayerPools.sprites); }
CLayerTilemapElement* Layer_NewTilemapElement() { return TakeElement(g_LayerPools.tilemaps); }
CLayerParticleElement* Layer_NewParticleElement() { return TakeElement(g_LayerPools.particles); }
CLayerTileElement* Layer_NewTileElement() { return TakeElement(g_LayerPools.tiles); }
CLayerSequenceElement* Layer_NewSequenceElement() { return TakeElement(g_LayerPools.sequences); }

CLayerElementBase* Layer_NewElement(int32_t kind) {
    switch (kind) {
        case eLayerElement_Background: return Layer_NewBackgroundElement();
        case eLayerElement_Instance: return Layer_NewInstanceElement();
        case eLayerElement_OldTilemap: return Layer_NewOldTilemapElement();
        case eLayerElement_Sprite: return Layer_NewSpriteElement();
        case eLayerElement_Tilemap: return Layer_NewTilemapElement();
        case eLayerElement_Particle: return Layer_NewParticleElement();
        case eLayerElement_Tile: return Layer_NewTileElement();
        case eLayerElement_Sequence: return Layer_NewSequenceElement();
        default: return nullptr;
    }
}

LegacyTileBlock* Layer_NewTileBlock() { return TakeObject(g_LayerPools.tileBlocks); }

// The block must already be off its element's list, since the reset clears its links.
void Layer_FreeTileBlock(LegacyTileBlock* block) {
    if (!block) return;
    *block = LegacyTileBlock();
    g_LayerPools.tileBlocks.free.PushHead(block);
}

CLayer* Layer_NewLayer() { return TakeObject(g_LayerPools.layers); }

CLayer::CLayer() {
    // A real -1 fails the 0-or-more test of LayerValue_NamesScript, so a fresh layer reports
    // neither a begin nor an end script.
    m_beginScript.val = -1.0;
    m_beginScript.flags = 0;
    m_beginScript.kind = VALUE_REAL;
    m_endScript = m_beginScript;
    m_effect.v64 = 0;
    m_effect.flags = 0;
    m_effect.kind = VALUE_UNDEFINED;
}

void Layer_ReturnElementToPool(CLayerElementBase* e) {
    if (!e) return;
    LayerPools& p = g_LayerPools;
    // m_type is set by each kind's constructor and survives the reset, because the fresh object is
    // of the same kind. An unknown kind is left alone and joins no pool.
    switch (e->m_type) {
        case eLayerElement_Background: ReturnElement(p.backgrounds, e); break;
        case eLayerElement_Instance: ReturnElement(p.instances, e); break;
        case eLayerElement_OldTilemap: ReturnElement(p.oldTilemaps, e); break;
        case eLayerElement_Sprite: ReturnElement(p.sprites, e); break;
        case eLayerElement_Tilemap: ReturnElement(p.tilemaps, e); break;
        case eLayerElement_Particle: ReturnElement(p.particles, e); break;
        case eLayerElement_Tile: ReturnElement(p.tiles, e); break;
        case eLayerElement_Sequence: ReturnElement(p.sequences, e); break;
        default: break;
    }
}

int32_t Layer_NextLayerId() {
    LayerPools& p = g_LayerPools;
    // With last 5 and floor 10 the new id is 11, and the next is 12 because last is now 11. With
    // both at 0 the first id is 1.
    int32_t id = (p.lastLayerId > p.layerIdFloor ? p.lastLayerId : p.layerIdFloor) + 1;
    p.lastLayerId = id;
    return id;
}

// May also lower the floor; ids already given out by Layer_NextLayerId still do not come back, as
// that takes the larger of the floor and the last id.
void Layer_SetIdFloor(int32_t floor) { g_LayerPools.layerIdFloor = floor; }

void Layer_NoteStoredLayerId(int32_t id) {
    if (id > g_LayerPools.layerIdFloor) g_LayerPools.layerIdFloor = id;
}

// Hands out the value before the increment, so element ids start at 0 while run-time layer ids
// start at 1.
int32_t Layer_NextElementId() { return g_LayerPools.nextElementId++; }

// ---- owned data ----

void LayerEffectInfo_Free(LayerEffectInfo* info) {
    if (!info) return;
    for (int32_t i = 0; i < info->paramCount && info->params; ++i) {
        LayerEffectParam& param = info->params[i];
        // For texts the array holds owned pointers, so each string is freed before the array that
        // leads to it.
        if (param.type == 4 && param.values) {
            char** texts = static_cast<char**>(param.values);
            for (int32_t v = 0; v < param.count; ++v) MemFree(texts[v]);
        }
        MemFree(param.values);
        MemFree(param.name);
    }
    MemFree(info->params);
    MemFree(info->effectType);
    // The definition itself must come from new, while its strings and arrays must come from the
    // allocator that MemFree serves.
    delete info;
}

int32_t OldTilemap_RecordCount(const CLayerOldTilemapElement* e) {
    if (!e || !e->m_pTiles) return 0;
    int32_t count;
    std::memcpy(&count, e->m_pTiles, sizeof count);
    return count;
}

const LegacyTileRecord* OldTilemap_Record(const CLayerOldTilemapElement* e, int32_t index) {
    // This check also covers a null element or one without a block, since their record count is 0.
    if (index < 0 || index >= OldTilemap_RecordCount(e)) return nullptr;
    const LegacyTileRecord* record;
    std::memcpy(&record, e->m_pTiles + kOldTilesHeader + size_t(index) * sizeof record, sizeof record);
    return record;
}

// The old block is freed before the new one is made, so `records` must not point into it, and a
// failed allocation leaves the element with no block. m_numTiles and m_blocks are not touched.
bool OldTilemap_SetRecords(CLayerOldTilemapElement* e, const LegacyTileRecord* records, int32_t count) {
    if (!e || count < 0) return false;
    MemFree(e->m_pTiles);
    e->m_pTiles = nullptr;
    const size_t n = size_t(count);
    // With 8-byte pointers and 3 records this is 8 + 24 = 32: pointers at 8, 16 and 24, records at
    // 32, 80 and 128, 176 bytes in all. A count of 0 still gets the 8-byte header.
    const size_t pointers = kOldTilesHeader + n * sizeof(LegacyTileRecord*);
    auto* block = static_cast<uint8_t*>(MemAlloc(pointers + n * sizeof(LegacyTileRecord), MEM_SITE, true));
    if (!block) return false;
    std::memcpy(block, &count, sizeof count);
    auto* stored = reinterpret_cast<LegacyTileRecord*>(block + pointers);
    if (n) std::memcpy(static_cast<void*>(stored), records, n * sizeof(LegacyTileRecord));
    for (size_t i = 0; i < n; ++i) {
        LegacyTileRecord* r = stored + i;
        // The stored pointers are absolute addresses into this same block, so a byte copy of the
        // block elsewhere would still point at the old records.
        std::memcpy(block + kOldTilesHeader + i * sizeof r, &r, sizeof r);
    }
    e->m_pTiles = block;
    return true;
}

// ---- lookup ----

CRoom* Layer_GetTargetRoom() {
    const int32_t target = g_LayerPools.targetRoom;
    if (target != -1) {
        // A target index that no longer gives a room falls through to the current room, as does -1
        // for no target.
        if (CRoom* stored = Room_Get(target)) return stored;
    }
    return g_CurrentRoom;
}

CLayer* Layer_FindById(CRoom* room, int32_t id) {
    if (!room) return nullptr;
    CLayer** found = room->m_LayerLookup.FindValue(id);
    return found ? *found : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    // Walks in list order, so of several layers with the same name the first wins, which is the
    // one of lowest depth. Layers without a name are skipped.
    for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext) {
        if (layer->m_pName && Layer_NameEquals(layer->m_pName, name)) return layer;
    }
    return nullptr;
}

CLayerElementBase* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer) {
    if (outLayer) *outLayer = nullptr;
    if (!room) return nullptr;
    // A one-entry cache in front of the map for repeated lookups of the same element. It holds a
    // plain pointer, so whatever frees an element must clear it first, as ForgetElement does.
    CLayerElementBase* e = room->m_pLastElementLookedUp;
    if (!e || e->m_id != elementId) {
        CLayerElementBase** found = room->m_LayerElementLookup.FindValue(elementId);
        if (!found) return nullptr;
        e = *found;
        room->m_pLastElementLookedUp = e;
    }
    // Read from the element at each call, so a move between layers never makes the cache stale. It
    // is null for an element that is on no layer.
    if (outLayer) *outLayer = e->m_pLayer;
    return e;
}

int32_t Layer_GetInstanceElementId(CRoom* room, int32_t instanceId) {
    if (!room) return -1;
    CLayerInstanceElement** found = room->m_LayerInstanceElementLookup.FindValue(instanceId);
    // An element can stay in the map without a layer; that counts as not found.
    return found && (*found)->m_pLayer ? (*found)->m_id : -1;
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
    if (!room) return -1;
    CLayerInstanceElement** found = room->m_LayerInstanceElementLookup.FindValue(instanceId);
    if (!found || !(*found)->m_pLayer) return -1;
    return (*found)->m_pLayer->m_id;
}

// ---- moving ----

void Layer_MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target) {
    if (!room || !element || !target || element->m_pLayer == target) return;
    // An element has a single pair of links, so it must leave the old list before
    // Layer_LinkElement puts it on the new one.
    if (element->m_pLayer) element->m_pLayer->m_elements.Unlink(element);
    element->m_pLayer = nullptr;
    CInstance* inst = nullptr;
    if (element->m_type == eLayerElement_Instance) {
        // Null for an instance element that is not bound; then only the element moves and no
        // instance fields are updated.
        inst = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
        if (inst) {
            inst->m_layerId = target->m_id;
            inst->m_instFlags |= INSTFLAG_ON_LAYER;
        }
    }
    Layer_LinkElement(room, target, element, false);
    if (inst) Layer_ReorderInstanceElement(room, inst);
}

// ---- freeing ----

namespace {
// Takes an element out of the room's element map (when the map holds this element under its
// id) and out of the cache.
void ForgetElement(CRoom* room, CLayerElementBase* e) {
    // Pool memory is reused, so a cached pointer left here could later stand for a different
    // element.
    if (room->m_pLastElementLookedUp == e) room->m_pLastElementLookedUp = nullptr;
    CLayerElementBase** found = room->m_LayerElementLookup.FindValue(e->m_id);
    if (found && *found == e) room->m_LayerElementLookup.Delete(e->m_id);
}
}  // namespace

// Reads both ids from the element, so it must run before the element is reset by its return to the
// pool.
void Layer_ForgetInstanceElement(CRoom* room, CLayerInstanceElement* e) {
    ForgetElement(room, e);
    CLayerInstanceElement** found = room->m_LayerInstanceElementLookup.FindValue(e->m_instanceID);
    if (found && *found == e) room->m_LayerInstanceElementLookup.Delete(e->m_instanceID);
}

void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance) {
    if (!room || !element) return;
    ForgetElement(room, element);
    Layer_ReleaseElement(room, element);
    // Kept in a local because the element, with its instance id, is already reset when the destroy
    // call at the end needs it.
    int32_t destroyId = kLayerNoDestroyInstanceId;
    switch (element->m_type) {
        case eLayerElement_Background: {
            auto* bg = static_cast<CLayerBackgroundElement*>(element);
            delete bg->m_pBackground;
            bg->m_pBackground = nullptr;
            break;
        }
        case eLayerElement_Instance: {
            auto* ie = static_cast<CLayerInstanceElement*>(element);
            // The element map and cache were handled above, so this repeat finds nothing there;
            // what it adds is the removal from the instance map.
            Layer_ForgetInstanceElement(room, ie);
            if (CInstance* inst = ie->m_pInstance) {
                // An instance that outlives its element must no longer claim to be on a layer.
                inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
                inst->m_layerId = -1;
            }
            if (destroyInstance) destroyId = ie->m_instanceID;
            break;
        }
        case eLayerElement_OldTilemap: {
            auto* ot = static_cast<CLayerOldTilemapElement*>(element);
            MemFree(ot->m_pTiles);
            ot->m_pTiles = nullptr;
            break;
        }
        case eLayerElement_Tilemap: {
            auto* tm = static_cast<CLayerTilemapElement*>(element);
            // Cells that lie in the loaded data file belong to that image; only separately
            // allocated cells, such as those of a resized map, are freed.
            if (tm->m_pTiles && !DataFile_Contains(tm->m_pTiles)) MemFree(tm->m_pTiles);
            tm->m_pTiles = nullptr;
            break;
        }
        default: break;
    }
    // The element's own layer link names the list it is in (the argument may be stale).
    (void)layer;
    if (element->m_pLayer) element->m_pLayer->m_elements.Unlink(element);
    Layer_ReturnElementToPool(element);
    // Last: the destroy events may run scripts that reach the layer system again.
    if (destroyId != kLayerNoDestroyInstanceId) InstanceDestroyMatching(nullptr, nullptr, destroyId, true);
}

void Layer_DestroyElement(CRoom* room, int32_t elementId, bool removeEmptyDynamic, bool destroyInstance) {
    CLayer* layer = nullptr;
    CLayerElementBase* e = Layer_FindElement(room, elementId, &layer);
    if (!e || !layer) return;
    // Saved now, because events run by the free may give the layer back to the pool and reset its
    // id.
    const int32_t layerId = layer->m_id;
    Layer_FreeElement(room, layer, e, destroyInstance);
    if (!removeEmptyDynamic) return;
    // Events run by the free may have destroyed or replaced the layer: look it up again.
    CLayer* still = Layer_FindById(room, layerId);
    // The pointer comparison comes first so that the layer's fields are read only while the room
    // still lists that very layer under its id.
    if (still == layer && layer->m_dynamic && layer->m_elements.count == 0) Layer_Destroy(room, layerId);
}

void Layer_Destroy(CRoom* room, int32_t layerId) {
    CLayer* layer = Layer_FindById(room, layerId);
    if (!layer || layer->m_deleting) return;
    // Destroy events run in the loop below may call Layer_Destroy for this layer again; the flag
    // makes that call return at once. The layer stays in the room's list and map until it is
    // empty, and the loop rereads the head each time because scripts can change the list.
    layer->m_deleting = true;
    while (CLayerElementBase* e = layer->m_elements.head) Layer_FreeElement(room, layer, e, true);
    room->m_Layers.Unlink(layer);
    room->m_LayerLookup.Delete(layerId);
    Layer_Free(layer);
}

// Expects a layer already off the room's list and map and without elements; the reset drops the
// links and the element list without looking at them.
void Layer_Free(CLayer* layer) {
    if (!layer) return;
    if (layer->m_pName && !DataFile_Contains(layer->m_pName)) MemFree(layer->m_pName);
    LayerEffectInfo_Free(layer->m_pInitialEffectInfo);
    // Must come before the reset, which would lose the proxy pointer and leave a proxy in the
    // collector's container that still marks through a pooled layer.
    Layer_DetachProxy(layer);
    // The values are released by hand here, while the slots still hold them, before the layer is
    // overwritten with defaults.
    RValue_Free(&layer->m_beginScript);
    RValue_Free(&layer->m_endScript);
    RValue_Free(&layer->m_effect);
    *layer = CLayer();
    g_LayerPools.layers.free.PushHead(layer);
}

void Layer_DestroyAllLayers(CRoom* room) {
    if (!room) return;
    while (CLayer* layer = room->m_Layers.head) {
        while (CLayerElementBase* e = layer->m_elements.head) Layer_FreeElement(room, layer, e, false);
        room->m_Layers.Unlink(layer);
        Layer_Free(layer);
    }
    // Layers are not deleted from this map one by one as in Layer_Destroy, so it names freed
    // layers until this clear.
    room->m_LayerLookup.Clear();
    room->m_LayerElementLookup.Clear();
    room->m_LayerInstanceElementLookup.Clear();
    room->m_pLastElementLookedUp = nullptr;
}
