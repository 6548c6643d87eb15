// Layers over a room's life: a live room's layers are copies of its definition's (element ids
// kept, nothing activated), room start gives every element its run-time state and puts every
// instance on a layer, room end takes that state away while layers and elements stay, so a
// persistent room can start again. Invariants: a copy owns everything it holds except names that
// lie in the data image; copies are never dynamic; the definition's layers are never activated.
#include <cstring>
#include <vector>

#include "vm/DataReader.h"
#include "world/GameHeader.h"
#include "platform/MemoryManager.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

namespace {

// Makes a deep copy: the type, parameter names, value arrays and strings are duplicated, so
// freeing or changing one copy leaves the other intact.
LayerEffectInfo* CopyEffectInfo(const LayerEffectInfo* src) {
    if (!src) return nullptr;
    auto* info = new LayerEffectInfo();
    info->effectType = MemCopyText(src->effectType);
    info->paramCount = src->paramCount;
    if (src->paramCount > 0) {
        info->params = static_cast<LayerEffectParam*>(
            MemAlloc(sizeof(LayerEffectParam) * size_t(src->paramCount), MEM_SITE, true));
    }
    for (int32_t i = 0; i < src->paramCount; ++i) {
        const LayerEffectParam& s = src->params[i];
        LayerEffectParam& d = info->params[i];
        d.name = MemCopyText(s.name);
        d.type = s.type;
        d.count = s.count;
        if (s.count <= 0 || !s.values) continue;
        // Width of one value: a pointer for type 4, one byte for type 3 and four bytes otherwise.
        // A parameter of type 1 with 4 values therefore takes 16 bytes.
        const size_t size = s.type == 4 ? sizeof(char*) : s.type == 3 ? 1 : 4;
        d.values = MemAlloc(size * size_t(s.count), MEM_SITE, true);
        // Strings are copied one by one; a plain memcpy would make both copies share the same text
        // pointers.
        if (s.type == 4) {
            for (int32_t v = 0; v < s.count; ++v)
                static_cast<char**>(d.values)[v] = MemCopyText(static_cast<char* const*>(s.values)[v]);
        } else {
            std::memcpy(d.values, s.values, size * size_t(s.count));
        }
    }
    return info;
}

// Builds an unlinked copy with the source's element id. The caller has to link it, and gets null
// when no element can be made for the type.
CLayerElementBase* CopyElement(const CLayerElementBase* src) {
    CLayerElementBase* out = Layer_NewElement(src->m_type);
    if (!out) return nullptr;
    switch (src->m_type) {
        case eLayerElement_Background: {
            auto* s = static_cast<const CLayerBackgroundElement*>(src);
            auto* d = static_cast<CLayerBackgroundElement*>(out);
            // The background data is a separate allocation, so the copy gets its own rather than
            // the definition's pointer.
            if (s->m_pBackground) d->m_pBackground = new LayerBackgroundData(*s->m_pBackground);
            break;
        }
        case eLayerElement_Instance:
            // The instance pointer is left out on purpose of binding later:
            // Layer_AddInstanceToLayer finds this element by its instance id and fills it in when
            // the instance joins.
            static_cast<CLayerInstanceElement*>(out)->m_instanceID =
                static_cast<const CLayerInstanceElement*>(src)->m_instanceID;
            break;
        case eLayerElement_OldTilemap: {
            auto* s = static_cast<const CLayerOldTilemapElement*>(src);
            auto* d = static_cast<CLayerOldTilemapElement*>(out);
            const int32_t count = OldTilemap_RecordCount(s);
            // A tilemap can hold its tiles as records, as blocks, or both. If there are blocks but
            // no records, an empty record set is still stored and m_numTiles is taken over.
            if (count > 0 || s->m_blocks.head) {
                std::vector<LegacyTileRecord> records(size_t(count > 0 ? count : 0));
                for (int32_t i = 0; i < count; ++i) records[size_t(i)] = *OldTilemap_Record(s, i);
                OldTilemap_SetRecords(d, records.data(), count);
                d->m_numTiles = s->m_numTiles;
            }
            if (s->m_blocks.head) {
                // Blocks are appended in source order and their tiles copied whole, together with
                // the count that says how many are in use.
                for (const LegacyTileBlock* b = s->m_blocks.head; b; b = b->m_pNext) {
                    LegacyTileBlock* copy = Layer_NewTileBlock();
                    std::memcpy(static_cast<void*>(copy->tiles), b->tiles, sizeof b->tiles);
                    copy->count = b->count;
                    d->m_blocks.PushTail(copy);
                }
                d->m_bActive = true;
            }
            break;
        }
        case eLayerElement_Sprite: {
            auto* s = static_cast<const CLayerSpriteElement*>(src);
            auto* d = static_cast<CLayerSpriteElement*>(out);
            d->m_spriteIndex = s->m_spriteIndex;
            d->m_imageIndex = s->m_imageIndex;
            // The position starts at the source's image index, not at its sequence position, the
            // same starting value the record reader gives a sprite.
            d->m_sequencePosition = s->m_imageIndex;
            d->m_imageSpeed = s->m_imageSpeed;
            d->m_playbackSpeedType = s->m_playbackSpeedType;
            d->m_imageScaleX = s->m_imageScaleX;
            d->m_imageScaleY = s->m_imageScaleY;
            d->m_imageAngle = s->m_imageAngle;
            d->m_imageBlend = s->m_imageBlend;
            d->m_imageAlpha = s->m_imageAlpha;
            d->m_x = s->m_x;
            d->m_y = s->m_y;
            break;
        }
        case eLayerElement_Tilemap: {
            auto* s = static_cast<const CLayerTilemapElement*>(src);
            auto* d = static_cast<CLayerTilemapElement*>(out);
            d->m_backgroundIndex = s->m_backgroundIndex;
            d->m_x = s->m_x;
            d->m_y = s->m_y;
            d->m_mapWidth = s->m_mapWidth;
            d->m_mapHeight = s->m_mapHeight;
            d->m_animationFrame = s->m_animationFrame;
            // Negative sizes count as zero, so they cannot turn into a huge size_t. A map of 20 by
            // 15 has 300 cells and takes 1200 bytes.
            const size_t cells = size_t(s->m_mapWidth > 0 ? s->m_mapWidth : 0) * size_t(s->m_mapHeight > 0 ? s->m_mapHeight : 0);
            if (cells && s->m_pTiles) {
                // The cells are duplicated because the definition's may lie in the data image;
                // writes to the live room's map then do not reach them.
                d->m_pTiles = static_cast<uint32_t*>(MemAlloc(cells * 4, MEM_SITE, false));
                std::memcpy(d->m_pTiles, s->m_pTiles, cells * 4);
            }
            break;
        }
        case eLayerElement_Particle:
            static_cast<CLayerParticleElement*>(out)->m_systemID = static_cast<const CLayerParticleElement*>(src)->m_systemID;
            break;
        case eLayerElement_Tile: {
            auto* s = static_cast<const CLayerTileElement*>(src);
            auto* d = static_cast<CLayerTileElement*>(out);
            d->m_visible = s->m_visible;
            d->m_index = s->m_index;
            d->m_x = s->m_x;
            d->m_y = s->m_y;
            d->m_w = s->m_w;
            d->m_h = s->m_h;
            d->m_xscale = s->m_xscale;
            d->m_yscale = s->m_yscale;
            d->m_extra = s->m_extra;
            d->m_blend = s->m_blend;
            d->m_alpha = s->m_alpha;
            d->m_xo = s->m_xo;
            d->m_yo = s->m_yo;
            break;
        }
        case eLayerElement_Sequence: {
            auto* s = static_cast<const CLayerSequenceElement*>(src);
            auto* d = static_cast<CLayerSequenceElement*>(out);
            d->m_sequenceIndex = s->m_sequenceIndex;
            d->m_instanceIndex = s->m_instanceIndex;
            d->m_speedScale = s->m_speedScale;
            d->m_speedType = s->m_speedType;
            d->m_scaleX = s->m_scaleX;
            d->m_scaleY = s->m_scaleY;
            d->m_angle = s->m_angle;
            d->m_blend = s->m_blend;
            d->m_alpha = s->m_alpha;
            d->m_x = s->m_x;
            d->m_y = s->m_y;
            d->m_headPosition = s->m_headPosition;
            break;
        }
        default: break;
    }
    // Keeping the id is why the caller links with Layer_LinkElement and not with Layer_AddElement,
    // which would assign a new one.
    out->m_id = src->m_id;
    // The name pointer is shared, not copied, so its text has to outlive both elements.
    out->m_pName = src->m_pName;
    return out;
}

}  // namespace

void Layer_CopyRoomLayers(CRoom* dst, const CRoom* src) {
    if (!dst || !src) return;
    // Old layers go first: the copies reuse the definition's layer and element ids, which would
    // otherwise collide with those still in the room's maps.
    Layer_DestroyAllLayers(dst);
    Room_ClearEffectLayers(dst);
    // Layers are appended in source order instead of being inserted by depth: the source list is
    // already sorted, and layers of equal depth keep their relative order.
    for (const CLayer* s = src->m_Layers.head; s; s = s->m_pNext) {
        CLayer* layer = Layer_NewLayer();
        layer->m_id = s->m_id;
        layer->m_depth = s->m_depth;
        layer->m_xoffset = s->m_xoffset;
        layer->m_yoffset = s->m_yoffset;
        layer->m_hspeed = s->m_hspeed;
        layer->m_vspeed = s->m_vspeed;
        layer->m_visible = s->m_visible;
        // Linked first, so a script check that throws leaves the layer owned by the room.
        dst->m_Layers.PushTail(layer);
        dst->m_LayerLookup.Insert(layer->m_id, layer);
        // A name in the data image is shared and any other is duplicated, so the copy does not
        // depend on text owned by the definition's layer.
        layer->m_pName = !s->m_pName || DataFile_Contains(s->m_pName) ? s->m_pName : MemCopyText(s->m_pName);
        layer->SetBeginScript(&s->m_beginScript);
        layer->SetEndScript(&s->m_endScript);
        layer->SetEffect(&s->m_effect);
        layer->m_shaderID = s->m_shaderID;
        // This test reads the copied effect, so it must come after SetEffect. The room's effect
        // list stores the layer id, not a pointer.
        if (LayerEffect_IsInstance(&layer->m_effect)) Room_AddEffectLayer(dst, layer->m_id);
        layer->m_pInitialEffectInfo = CopyEffectInfo(s->m_pInitialEffectInfo);
        Layer_NoteScripts(layer);
        for (const CLayerElementBase* e = s->m_elements.head; e; e = e->m_pNext) {
            // An element whose type cannot be created is skipped, and the rest of the layer is
            // still copied.
            if (CLayerElementBase* copy = CopyElement(e)) Layer_LinkElement(dst, layer, copy, false);
        }
    }
}

void Layer_PrepareRoomStart(CRoom* room) {
    if (!room || !g_GameHeader.newerFormat) return;
    for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext) {
        for (CLayerElementBase* e = layer->m_elements.head; e;) {
            // Activation may hand an older element of the instance back to the pool.
            CLayerElementBase* next = e->m_pNext;
            Layer_ActivateElement(room, layer, e);
            e = next;
        }
    }
    // Activation has had its chance to put instances on the layers that list them; those still
    // without the flag are gathered here. They are added after the map walk has ended, so the map
    // is not being iterated while layers and elements change.
    std::vector<CInstance*> loose;
    InstanceIdMap.ForEach([&](int32_t, CInstance* inst) {
        if (!(inst->m_instFlags & INSTFLAG_ON_LAYER)) loose.push_back(inst);
    });
    for (CInstance* inst : loose) Layer_AddInstance(room, inst);
    // This pass comes last because both steps above can add or bind instances; it leaves the
    // deactivated ones behind all other elements of each layer.
    for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext) Layer_MoveDeactivatedLast(layer);
}

void Layer_ReleaseRoomElements(CRoom* room) {
    if (!room) return;
    for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext) {
        // The elements stay linked, and the loop reads m_pNext after the call, so
        // Layer_ReleaseElement must neither unlink the element nor return it to the pool.
        for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) Layer_ReleaseElement(room, e);
    }
    Layer_ReleaseScriptInstance(GCIsAutomatic());
}
