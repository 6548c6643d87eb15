#include "room/Room_ParticleElements.h"

#include "motion/Particle_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "world/DeferredLists.h"
#include "world/GameHeader.h"

namespace {

// Every particle element goes on a dynamic layer: a layer of the room's own design at that
// depth is never used.
int32_t AddAtDepth(CRoom* room, int32_t depth, CLayerParticleElement* e) {
    const int32_t id = Layer_AddElementAtDepth(room, depth, e, true, true);
    if (id < 0) Layer_ReturnElementToPool(e);
    return id;
}

int32_t PlaceAtDepth(int32_t depth, int32_t systemId) {
    CLayerParticleElement* e = Layer_NewParticleElement();
    if (!e) return -1;
    e->m_systemID = systemId;
    return AddAtDepth(g_CurrentRoom, depth, e);
}

int32_t PlaceOnLayer(int32_t layerId, int32_t systemId, float* layerDepth) {
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = target ? Layer_FindById(target, layerId) : nullptr;
    if (!layer) return -1;
    *layerDepth = float(layer->m_depth);
    CLayerParticleElement* e = Layer_NewParticleElement();
    if (!e) return -1;
    e->m_systemID = systemId;
    // A system lives in the current room: a layer of another room only lends its depth.
    if (target != g_CurrentRoom) return AddAtDepth(g_CurrentRoom, 0, e);
    const int32_t id = Layer_AddElement(target, layer, e, true);
    if (id == -1) Layer_ReturnElementToPool(e);
    return id;
}

void DestroyElement(int32_t elementId) {
    if (g_CurrentRoom) Layer_DestroyElement(g_CurrentRoom, elementId, true, false);
}

bool ElementAtDepth(int32_t elementId, int32_t depth) {
    CLayer* layer = nullptr;
    if (!g_CurrentRoom || !Layer_FindElement(g_CurrentRoom, elementId, &layer) || !layer) return false;
    return layer->m_depth == depth;
}

void QueueDepthChange(int32_t systemId) {
    for (int32_t i = 0; i < g_ParticleDepthList.count; ++i)
        if (g_ParticleDepthList.items[i] == systemId) return;
    g_ParticleDepthList.Add(systemId);
}

}  // namespace

void Room_InstallParticleHost() {
    ParticleHost& h = Particle_Host();
    h.newerFormat = [] { return g_GameHeader.newerFormat; };
    h.placeAtDepth = PlaceAtDepth;
    h.placeOnLayer = PlaceOnLayer;
    h.destroyElement = DestroyElement;
    h.elementAtDepth = ElementAtDepth;
    h.queueDepthChange = QueueDepthChange;
}
