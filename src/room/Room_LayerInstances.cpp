// Layer creation, element linking and the instances of newer-format games on layers: an
// instance joins the layer its layer id names or the dynamic layer of its depth, follows its
// depth from layer to layer, and leaves its layer when it leaves the room. Dynamic layers go away
// when their last element goes, or merge into another dynamic layer of the same depth.
#include <cmath>
#include <cstring>

#include "world/GameHeader.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"
#include "runtime/Instance.h"

namespace {

// Depths are truncated towards zero; NaN and depths out of the int32 range give the minimum
// integer, as every other number-to-integer conversion of the player.
int32_t TruncateDepth(float depth) {
    // The test is written as a negation because NaN fails both comparisons and so takes this
    // branch; casting it, or a value outside the range, to int32_t would be undefined. The upper
    // bound is strict since 2147483648.0f is one above INT32_MAX. Inside the range 100.7 gives 100
    // and -100.7 gives -100.
    if (!(depth >= -2147483648.0f && depth < 2147483648.0f)) return INT32_MIN;
    return int32_t(depth);
}

bool IsDeactivated(const CInstance* inst) { return (inst->m_instFlags & INSTFLAG_DEACTIVATED) != 0; }
bool IsOnLayer(const CInstance* inst) { return (inst->m_instFlags & INSTFLAG_ON_LAYER) != 0; }

// A found element may still have a null m_pInstance: elements read or copied from a room
// definition carry just the instance id until the instance joins the layer. Callers have to tell
// that case from "no element".
CLayerInstanceElement* InstanceElementOf(CRoom* room, int32_t instanceId) {
    CLayerInstanceElement** found = room->m_LayerInstanceElementLookup.FindValue(instanceId);
    return found ? *found : nullptr;
}

char* CopyName(const char* name) {
    if (!name) return nullptr;
    const size_t n = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n, MEM_SITE, false));
    if (copy) std::memcpy(copy, name, n);
    return copy;
}

// The id is set before the insertion because Layer_InsertByDepth uses it as the key in the room's
// layer map. With a null room the layer is still created and returned, but no list or map refers
// to it.
CLayer* NewLayer(CRoom* room, int32_t depth, const char* name, bool dynamic) {
    CLayer* layer = Layer_NewLayer();
    layer->m_id = Layer_NextLayerId();
    layer->m_depth = depth;
    layer->m_dynamic = dynamic;
    layer->m_pName = CopyName(name);
    if (room) Layer_InsertByDepth(room, layer);
    return layer;
}

}  // namespace

CInstance* Instance_FindById(int32_t id) {
    if (id < 0) return nullptr;
    return InstanceIdMap.Find(id);
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) { return NewLayer(room, depth, name, false); }

CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth) { return NewLayer(room, depth, nullptr, true); }

void Layer_InsertByDepth(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    // The walk passes layers of equal depth, so a new layer lands behind those already at its
    // depth. With depths 0, 100, 100, 200, a new layer of 100 goes in front of 200. If no layer is
    // deeper, `before` ends up null.
    CLayer* before = room->m_Layers.head;
    while (before && before->m_depth <= layer->m_depth) before = before->m_pNext;
    room->m_Layers.InsertBefore(before, layer);
    room->m_LayerLookup.Insert(layer->m_id, layer);
}

// The element needs its final m_id, and an instance element its m_instanceID, before this call,
// since both serve as map keys below. With atEnd false, an instance goes to the head and any other
// type behind the leading run of active instances.
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd) {
    if (!room || !layer || !element) return;
    LayerDList<CLayerElementBase>& list = layer->m_elements;
    if (atEnd) {
        list.PushTail(element);
    } else if (element->m_type == eLayerElement_Instance) {
        list.PushHead(element);
    } else {
        CLayerElementBase* lastActive = nullptr;
        // The run ends at the first element that is not an instance, has no instance bound yet, or
        // belongs to a deactivated one. For active A, active B, deactivated C, a new sprite is
        // placed between B and C. lastActive stays null when the list does not begin with an
        // active instance.
        for (CLayerElementBase* e = list.head; e && e->m_type == eLayerElement_Instance; e = e->m_pNext) {
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            if (!inst || IsDeactivated(inst)) break;
            lastActive = e;
        }
        list.InsertAfter(lastActive, element);
    }
    element->m_pLayer = layer;
    room->m_LayerElementLookup.Insert(element->m_id, element);
    if (element->m_type == eLayerElement_Instance) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        room->m_LayerInstanceElementLookup.Insert(ie->m_instanceID, ie);
    }
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool activate) {
    if (!room || !layer || !element) return -1;
    // A fresh id is given even if the element already had one, so code that must keep an id, such
    // as the room copy, calls Layer_LinkElement directly.
    element->m_id = Layer_NextElementId();
    Layer_LinkElement(room, layer, element, false);
    if (activate) Layer_ActivateElement(room, layer, element);
    return element->m_id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool activate, bool dynamic) {
    if (!room || !element) return -1;
    CLayer* layer = nullptr;
    // The early stop relies on the list being sorted by ascending depth. With `dynamic` set, an
    // ordinary layer at this depth is passed over and a dynamic one is created if none is found;
    // without it the first layer at the depth is taken, and if there is none the result is -1 and
    // the element stays unlinked.
    for (CLayer* l = room->m_Layers.head; l && l->m_depth <= depth; l = l->m_pNext) {
        if (l->m_depth == depth && (!dynamic || l->m_dynamic)) {
            layer = l;
            break;
        }
    }
    if (!layer && dynamic) layer = Layer_CreateDynamic(room, depth);
    if (!layer) return -1;
    return Layer_AddElement(room, layer, element, activate);
}

void Layer_AddInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst || !g_GameHeader.newerFormat || IsOnLayer(inst)) return;
    // An id that no longer names a layer of this room is treated like -1: the instance falls back
    // to the dynamic layer of its truncated depth. An ordinary layer of that depth is never chosen
    // by the fallback.
    CLayer* layer = inst->m_layerId != -1 ? Layer_FindById(room, inst->m_layerId) : nullptr;
    if (!layer) {
        const int32_t depth = TruncateDepth(inst->m_depth);
        for (CLayer* l = room->m_Layers.head; l && l->m_depth <= depth; l = l->m_pNext) {
            if (l->m_dynamic && l->m_depth == depth) {
                layer = l;
                break;
            }
        }
        if (!layer) layer = Layer_CreateDynamic(room, depth);
    }
    Layer_AddInstanceToLayer(room, layer, inst);
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* inst) {
    if (!room || !layer || !inst || IsOnLayer(inst)) return;
    CLayerInstanceElement* e = InstanceElementOf(room, inst->m_id);
    // An element that already holds an instance means this id is on a layer, so nothing is
    // changed. An element without one is a placeholder from the room definition and is taken over
    // below, keeping its element id.
    if (e && e->m_pInstance) {
        g_DebugConsole->Output("Attempting to add instance %d multiple times to a layer\n", inst->m_id);
        return;
    }
    const bool reused = e != nullptr;
    if (!e) {
        e = Layer_NewInstanceElement();
        e->m_id = Layer_NextElementId();
        e->m_instanceID = inst->m_id;
    }
    e->m_pInstance = inst;
    inst->m_instFlags |= INSTFLAG_ON_LAYER;
    // The layer decides the depth from here on: an instance at 100.7 without a layer id joins the
    // dynamic layer of 100 and then has depth 100. If it joined by layer id, its own depth is
    // overwritten by the layer's.
    inst->m_layerId = layer->m_id;
    inst->m_depth = float(layer->m_depth);
    e->m_bActive = true;
    const bool inactiveList = (inst->m_instFlags & kInstFlagInInactiveList) != 0;
    if (!reused) {
        Layer_LinkElement(room, layer, e, inactiveList);
    } else if (e->m_pLayer != layer) {
        // A reused element left on another layer moves to the instance's layer, so the
        // instance and its element always name the same layer.
        if (e->m_pLayer) e->m_pLayer->m_elements.Unlink(e);
        Layer_LinkElement(room, layer, e, inactiveList || IsDeactivated(inst));
    } else if (IsDeactivated(inst)) {
        // On its own layer a reused element keeps its place in the list, unless the instance is
        // deactivated; then it goes to the end, where deactivated instances are kept.
        layer->m_elements.Unlink(e);
        layer->m_elements.PushTail(e);
    }
}

void Layer_DestroyStaleInstanceElement(CRoom* room, CInstance* inst) {
    if (!room || !inst) return;
    CLayerInstanceElement* e = InstanceElementOf(room, inst->m_id);
    // The element is found by id but compared by pointer, so one that holds a different instance,
    // or none at all, under this id is destroyed, while the instance's own element is left alone.
    if (e && e->m_pInstance != inst) Layer_DestroyElement(room, e->m_id, false, false);
}

void Layer_RemoveInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst || !IsOnLayer(inst)) return;
    if (CLayer* layer = Layer_FindById(room, inst->m_layerId)) {
        Layer_RemoveInstanceFromLayer(room, layer, inst);
        return;
    }
    // The layer is already gone, so there is no list to unlink from; clearing the flag and the id
    // is enough to let the instance join a layer again.
    inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
    inst->m_layerId = -1;
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* inst) {
    if (!room || !layer || !inst || !IsOnLayer(inst)) return;
    CLayerInstanceElement* e = InstanceElementOf(room, inst->m_id);
    if (!e || !e->m_pLayer) return;
    if (e->m_pLayer != layer) {
        g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", inst->m_id,
                               layer->m_id);
        return;
    }
    // The element must be out of the room's records and the layer's list before the pool takes it
    // back, or they would keep pointing at an element that can be handed out again.
    Layer_ForgetInstanceElement(room, e);
    layer->m_elements.Unlink(e);
    Layer_ReturnElementToPool(e);
    inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
    inst->m_layerId = -1;
    // The layer may be destroyed here, so a caller must not use its layer pointer after this call
    // if the layer is dynamic.
    if (layer->m_dynamic && layer->m_elements.count == 0) Layer_Destroy(room, layer->m_id);
}

void Layer_UpdateInstanceDepth(CRoom* room, CInstance* inst) {
    if (!room || !inst || !IsOnLayer(inst)) return;
    CLayer* layer = Layer_FindById(room, inst->m_layerId);
    if (!layer) return;
    const int32_t depth = TruncateDepth(inst->m_depth);
    // Changes that truncate to the layer's depth do not move the instance: on a layer of 100, a
    // depth of 100.9 stays where it is.
    if (depth == layer->m_depth) return;
    // A short move of an instance alone on a dynamic layer shifts the layer itself, which avoids
    // destroying one layer and creating another. From 100 to 110 the difference is 10 and the
    // layer moves; from 100 to 120 it is 20, not below the limit, and the instance changes layers.
    if (std::fabs(double(inst->m_depth) - double(layer->m_depth)) < 20.0 && layer->m_dynamic &&
        layer->m_elements.count == 1) {
        CLayerElementBase* only = layer->m_elements.head;
        if (only->m_type == eLayerElement_Instance && static_cast<CLayerInstanceElement*>(only)->m_pInstance == inst) {
            Layer_ChangeDepth(room, layer, depth, true);
            return;
        }
    }
    // Removal may destroy the old layer, so `layer` is not touched afterwards. With the id at -1,
    // Layer_AddInstance goes by depth instead of looking for the old layer.
    Layer_RemoveInstanceFromLayer(room, layer, inst);
    inst->m_layerId = -1;
    Layer_AddInstance(room, inst);
}

void Layer_UpdateInstanceDepth(CInstance* inst) { Layer_UpdateInstanceDepth(g_CurrentRoom, inst); }

namespace {
// Every element of `from` joins the end of `into`; `from` leaves the room and the pool takes it.
void MergeLayer(CRoom* room, CLayer* from, CLayer* into) {
    // The owner pointers and the instances' layer ids are rewritten before the lists are joined,
    // while `from` still has exactly the elements that move. The room's element maps need no
    // change, as they are keyed by ids that stay the same.
    for (CLayerElementBase* e = from->m_elements.head; e; e = e->m_pNext) {
        e->m_pLayer = into;
        if (e->m_type == eLayerElement_Instance) {
            if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance) inst->m_layerId = into->m_id;
        }
    }
    LayerDList<CLayerElementBase>& src = from->m_elements;
    LayerDList<CLayerElementBase>& dst = into->m_elements;
    if (src.head) {
        src.head->m_pPrev = dst.tail;
        if (dst.tail) dst.tail->m_pNext = src.head; else dst.head = src.head;
        dst.tail = src.tail;
        dst.count += src.count;
        // The source list is emptied so that `from` no longer refers to the moved elements when it
        // is freed.
        src = LayerDList<CLayerElementBase>{};
    }
    // Joining at the end can put active instances of `from` behind deactivated ones of `into`, so
    // the order has to be restored.
    Layer_MoveDeactivatedLast(into);
    room->m_Layers.Unlink(from);
    room->m_LayerLookup.Delete(from->m_id);
    Layer_Free(from);
}
}  // namespace

void Layer_ChangeDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (!room || !layer || layer->m_depth == depth) return;
    const int32_t old = layer->m_depth;
    layer->m_depth = depth;
    LayerDList<CLayer>& layers = room->m_Layers;
    if (depth < old) {
        // Moving to a smaller depth passes layers of equal depth too, so the layer ends up in
        // front of them. With 0, 50, 50, 100, changing 100 to 50 stops at 0 and places the layer
        // before both others.
        CLayer* after = layer->m_pPrev;
        while (after && after->m_depth >= depth) after = after->m_pPrev;
        if (after && after == layer->m_pPrev) return;
        if (!after && !layer->m_pPrev) return;  // already the head
        layers.Unlink(layer);
        layers.InsertAfter(after, layer);
        return;
    }
    for (CLayer* l = layer->m_pNext; l; l = l->m_pNext) {
        if (l->m_depth > depth) {
            if (l == layer->m_pNext) return;
            layers.Unlink(layer);
            layers.InsertBefore(l, layer);
            return;
        }
        // Neither side of a merge may be a layer that is being destroyed.
        if (l->m_depth == depth && merge && l->m_dynamic && layer->m_dynamic && !l->m_deleting && !layer->m_deleting) {
            // The merge frees `layer`, so the function returns at once, and callers that pass
            // merge as true must not use the pointer afterwards.
            MergeLayer(room, layer, l);
            return;
        }
    }
    // No deeper layer was found, so the layer belongs at the end of the list.
    if (layer != layers.tail) {
        layers.Unlink(layer);
        layers.PushTail(layer);
    }
}

void Layer_ReorderInstanceElement(CRoom* room, CInstance* inst) {
    if (!room || !inst || !g_GameHeader.newerFormat || !IsOnLayer(inst)) return;
    if (!Layer_FindById(room, inst->m_layerId)) return;
    CLayerInstanceElement* e = InstanceElementOf(room, inst->m_id);
    if (!e || !e->m_pLayer) return;
    LayerDList<CLayerElementBase>& list = e->m_pLayer->m_elements;
    // Taking the element out first lets it be put back at the end for a deactivated instance or at
    // the head for an active one, which keeps the leading run of active instances that
    // Layer_LinkElement looks for.
    list.Unlink(e);
    if (IsDeactivated(inst)) list.PushTail(e); else list.PushHead(e);
}

void Layer_MoveDeactivatedLast(CLayer* layer) {
    if (!layer) return;
    LayerDList<CLayerElementBase>& list = layer->m_elements;
    CLayerElementBase* e = list.tail;
    // The count taken at the start bounds the walk, and prev is read before the element moves, so
    // elements pushed to the tail are not visited again. For A, d1, B, d2 with d1 and d2
    // deactivated the result is A, B, d2, d1: active order is kept, deactivated order is reversed.
    for (int32_t n = list.count; n > 0 && e; --n) {
        CLayerElementBase* prev = e->m_pPrev;
        if (e->m_type == eLayerElement_Instance) {
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            if (inst && IsDeactivated(inst)) {
                list.Unlink(e);
                list.PushTail(e);
            }
        }
        e = prev;
    }
}
