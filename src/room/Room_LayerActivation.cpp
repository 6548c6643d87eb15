// The run-time state of layer elements: an active instance element is bound to its instance, an
// active legacy-tiles element holds its tile blocks, an active sequence element has a sequence
// instance. Activation gives that state, release takes it away while the element stays linked,
// so a persistent room can start again. An element is never both in its pool and in a map.
#include "platform/Console.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Run_Command.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "sequence/Sequence.h"

namespace {

void ActivateInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* e) {
    if (e->m_instanceID < 0) return;
    CInstance* inst = Instance_FindById(e->m_instanceID);
    if (!inst) return;
    if (inst->m_instFlags & INSTFLAG_ON_LAYER) {
        // The instance is bound through an older element on its layer: that element goes back
        // to the pool (and out of the maps, so no lookup can yield it there).
        if (CLayer* current = Layer_FindById(room, inst->m_layerId)) {
            for (CLayerElementBase* other = current->m_elements.head; other; other = other->m_pNext) {
                if (other == e || other->m_type != eLayerElement_Instance) continue;
                auto* ie = static_cast<CLayerInstanceElement*>(other);
                if (ie->m_pInstance != inst) continue;
                current->m_elements.Unlink(ie);
                Layer_ForgetInstanceElement(room, ie);
                Layer_ReturnElementToPool(ie);
                // The map entry for the instance id now names this element again.
                if (e->m_pLayer) room->m_LayerInstanceElementLookup.Insert(e->m_instanceID, e);
                break;
            }
        }
    }
    e->m_pInstance = inst;
    inst->m_instFlags |= INSTFLAG_ON_LAYER;
    inst->m_layerId = layer->m_id;
    e->m_bActive = true;
}

// The element's sequence instance plays its sequence from the element's head; its create event
// runs once the element is on the room's list.
void ActivateSequenceElement(CRoom* room, CLayerSequenceElement* e) {
    CSequenceInstance* inst = SequenceManager::NewInstance();
    if (!inst) {
        g_DebugConsole->Output("Couldn't create new sequence instance for layer element\n");
        return;
    }
    inst->sequenceIndex = e->m_sequenceIndex;
    inst->headPosition = e->m_headPosition;
    inst->lastHeadPosition = e->m_headPosition;
    if (CSequence* sequence = SequenceManager::GetSequence(e->m_sequenceIndex)) {
        GCWriteBarrier(inst, sequence);
        inst->speedScale = e->m_speedScale;
    }
    Room_AddSequenceElement(room, e->m_id);
    e->m_instanceIndex = inst->instanceId;
    e->m_bActive = true;
    SequenceManager::CallSequenceEvent(inst, kSequenceEventCreate, 0);
}

// The clean-up event, then the instance goes with what it made; nothing for an instance being
// destroyed already (its clean-up can come back here).
void ReleaseSequenceInstance(int32_t id) {
    CSequenceInstance* inst = SequenceManager::GetInstance(id);
    if (!inst || inst->destroying) return;
    SequenceManager::CallSequenceEvent(inst, kSequenceEventCleanUp, 0);
    SequenceManager::DestroyInstance(inst);
}

}  // namespace

void Layer_ActivateElement(CRoom* room, CLayer* layer, CLayerElementBase* element) {
    if (!room || !layer || !element || element->m_bActive) return;
    switch (element->m_type) {
        case eLayerElement_Instance:
            ActivateInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
            break;
        case eLayerElement_OldTilemap:
            Layer_BuildTileBlocks(static_cast<CLayerOldTilemapElement*>(element));
            element->m_bActive = true;
            break;
        case eLayerElement_Sequence:
            ActivateSequenceElement(room, static_cast<CLayerSequenceElement*>(element));
            break;
        default: element->m_bActive = true; break;
    }
}

void Layer_ReleaseElement(CRoom* room, CLayerElementBase* element) {
    if (!element || !element->m_bActive) return;
    switch (element->m_type) {
        case eLayerElement_Instance: {
            auto* e = static_cast<CLayerInstanceElement*>(element);
            CInstance* inst = Instance_FindById(e->m_instanceID);
            // An instance that has meanwhile joined another layer keeps that one.
            if (inst && (!(inst->m_instFlags & INSTFLAG_ON_LAYER) || !e->m_pLayer || inst->m_layerId == e->m_pLayer->m_id)) {
                inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
                inst->m_layerId = -1;
            }
            e->m_pInstance = nullptr;
            break;
        }
        case eLayerElement_OldTilemap: {
            auto* e = static_cast<CLayerOldTilemapElement*>(element);
            while (LegacyTileBlock* block = e->m_blocks.head) {
                e->m_blocks.Unlink(block);
                Layer_FreeTileBlock(block);
            }
            break;
        }
        case eLayerElement_Sequence: {
            auto* e = static_cast<CLayerSequenceElement*>(element);
            if (room) Room_RemoveSequenceElement(room, e->m_id);
            ReleaseSequenceInstance(e->m_instanceIndex);
            break;
        }
        default: break;
    }
    element->m_bActive = false;
}

void Layer_BuildTileBlocks(CLayerOldTilemapElement* e) {
    if (!e) return;
    const int32_t count = OldTilemap_RecordCount(e);
    e->m_numTiles = count;
    LegacyTileBlock* block = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (i % kLegacyTilesPerBlock == 0) {
            block = Layer_NewTileBlock();
            e->m_blocks.PushTail(block);
        }
        const LegacyTileRecord* r = OldTilemap_Record(e, i);
        LegacyTile& t = block->tiles[i % kLegacyTilesPerBlock];
        t.x = float(r->x);
        t.y = float(r->y);
        t.backgroundIndex = r->backgroundIndex;
        t.sourceLeft = r->sourceLeft;
        t.sourceTop = r->sourceTop;
        t.width = r->width;
        t.height = r->height;
        t.depth = float(r->depth);
        t.tileId = r->tileId;
        t.xscale = r->xscale;
        t.yscale = r->yscale;
        t.blend = r->colour & 0xFFFFFF;
        t.alpha = float(r->colour >> 24) / 255.0f;
        t.visible = true;
        ++block->count;
    }
}
