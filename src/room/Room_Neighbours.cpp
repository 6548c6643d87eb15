/*
 * Defines the instance id map and the layer sequence host, and carries out the destruction of one
 * live instance found by id, with or without its Destroy event.
 */
#include "room/Room_Neighbours.h"

#include "game/GamePending.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"

CHash<CInstance> InstanceIdMap(512);

namespace {
constexpr uint32_t kInstFlagDestroyBegun = 0x80;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventCleanUp = 12;
}  // namespace

void InstanceDestroyMatching(CInstance*, CInstance*, int32_t target, bool withEvents) {
    CInstance* inst = Instance_FindById(target);
    if (!inst || !inst->IsLive()) return;
    if (withEvents) {
        // Set before the event runs, the flag makes a nested destroy from inside it return here.
        if (inst->m_instFlags & kInstFlagDestroyBegun) return;
        inst->m_instFlags |= kInstFlagDestroyBegun;
        PerformEventSafe(inst, inst, kEventDestroy, 0);
    }
    PerformEventSafe(inst, inst, kEventCleanUp, 0);
    inst->m_instFlags |= INSTFLAG_DESTROYED;
}

LayerSequenceHost g_LayerSequenceHost = {nullptr, nullptr};

void Layer_GCProxy_Detach(CLayer* layer) {
    if (layer) layer->m_gcProxy = nullptr;
}
