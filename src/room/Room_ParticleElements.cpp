/*
 * Places particle systems on layers of the current room through the callbacks put in the particle
 * host, and carries the systems over a room change. Detaching clears each system's element id and
 * stores the name of its designed layer in s_savedNames by table index; attaching then uses those
 * names and empties the list, so the two run as a pair. An element comes from the pool, gets its
 * system id, and goes back to the pool when no layer takes it.
 */
#include "room/Room_ParticleElements.h"

#include <optional>
#include <string>
#include <vector>

#include "motion/Particle_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "world/DeferredLists.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

// Every particle element goes on a dynamic layer: a layer of the room's own design at that
// depth is never used.
int32_t AddAtDepth(CRoom* room, int32_t depth, CLayerParticleElement* e) {
    const int32_t id = Layer_AddElementAtDepth(room, depth, e, true, true);
    // No layer took the element, so it returns to the pool here; callers must not touch it after a
    // negative result.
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
    // The target room of the layer functions can differ from the current room. Without a layer
    // there, layerDepth stays unwritten; once one is found the depth is set even if no element can
    // be had.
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

// Between a room's end and the next room's start: per system-table index the name of the
// designed layer the system's element sat on.
std::vector<std::optional<std::string>> s_savedNames;

int32_t TruncDepth(float depth) {
    // NaN is the one value unequal to itself and becomes 0.
    if (!(depth == depth)) return 0;
    // 2147483647.0f rounds to 2147483648.0f, so values from there up are clamped and the cast
    // below sees only floats that fit; 2.9 gives 2 and -2.9 gives -2.
    if (depth >= 2147483647.0f) return INT32_MAX;
    if (depth <= -2147483648.0f) return INT32_MIN;
    return int32_t(depth);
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
    h.currentRoom = [](int32_t* width, int32_t* height, int32_t* speed) {
        // Without a room the three outputs stay unwritten, so a caller must test the result first.
        if (!g_CurrentRoom) return false;
        *width = g_CurrentRoom->width;
        *height = g_CurrentRoom->height;
        *speed = g_CurrentRoom->speed;
        return true;
    };
    h.clockFPS = [] { return FrameTimer_GetFPS(); };
}

void ParticleSystem_DetachFromRoom(CRoom* room) {
    if (!g_GameHeader.newerFormat) return;
    const int32_t n = ParticleSystem_TableLength();
    // One empty entry per table index also drops names left from an earlier detach.
    s_savedNames.assign(size_t(n), std::nullopt);
    for (int32_t i = 0; i < n; ++i) {
        CParticleSystem* sys = ParticleSystem_Get(i);
        if (!sys) continue;
        std::optional<std::string> name;
        // The layer name is copied before the element is destroyed, while the element can still
        // lead to its layer. A dynamic layer leaves no name, so that system is placed by depth
        // later.
        if (sys->elementId != -1) {
            CLayer* layer = nullptr;
            if (room && Layer_FindElement(room, sys->elementId, &layer) && layer && !layer->m_dynamic &&
                layer->m_pName)
                name = layer->m_pName;
            if (room) Layer_DestroyElement(room, sys->elementId, true, false);
            sys->elementId = -1;
        }
        if (sys->destroyAtRoomEnd) ParticleSystem_Destroy(i);
        else s_savedNames[size_t(i)] = std::move(name);
    }
}

void ParticleSystem_AttachToRoomLayers(CRoom* room) {
    if (!g_GameHeader.newerFormat || !room) return;
    const int32_t n = ParticleSystem_TableLength();
    // Table indices added since the detach have no entry yet; the new entries are empty and lead
    // to placement by depth.
    if (s_savedNames.size() < size_t(n)) s_savedNames.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        CParticleSystem* sys = ParticleSystem_Get(i);
        if (!sys || sys->elementId != -1) continue;
        const int32_t depth = TruncDepth(sys->depth);
        CLayer* layer = nullptr;
        if (const std::optional<std::string>& name = s_savedNames[size_t(i)]) {
            layer = Layer_FindByName(room, name->c_str());
            if (!layer) layer = Layer_Create(room, depth, name->c_str());
        }
        CLayerParticleElement* e = Layer_NewParticleElement();
        if (!e) continue;
        e->m_systemID = i;
        if (layer) sys->elementId = Layer_AddElement(room, layer, e, true);
        // Reached with no layer, or after the named layer refused the element, in which case the
        // same element is tried again; AddAtDepth gives it back to the pool if that fails too.
        if (sys->elementId == -1) sys->elementId = AddAtDepth(room, depth, e);
    }
    s_savedNames.clear();
}

void ParticleSystem_SetLayer(int32_t systemId, int32_t layerId) {
    CParticleSystem* sys = ParticleSystem_Get(systemId);
    if (!sys) return;
    DestroyElement(sys->elementId);
    sys->elementId = -1;
    CLayerParticleElement* e = Layer_NewParticleElement();
    if (e) e->m_systemID = systemId;
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = target ? Layer_FindById(target, layerId) : nullptr;
    // Only a layer of the current room changes the system's depth. If it refuses the element, that
    // goes to the pool and e is cleared, which keeps the fallback below from using it again.
    if (layer && target == g_CurrentRoom) {
        sys->depth = float(layer->m_depth);
        if (e) {
            sys->elementId = Layer_AddElement(target, layer, e, true);
            if (sys->elementId == -1) {
                Layer_ReturnElementToPool(e);
                e = nullptr;
            }
        }
    }
    if (sys->elementId == -1 && e) sys->elementId = AddAtDepth(g_CurrentRoom, TruncDepth(sys->depth), e);
}

int32_t ParticleSystem_GetLayer(int32_t systemId) {
    const CParticleSystem* sys = ParticleSystem_Get(systemId);
    CLayer* layer = nullptr;
    if (!sys || !g_CurrentRoom || !Layer_FindElement(g_CurrentRoom, sys->elementId, &layer) || !layer) return -1;
    return layer->m_id;
}
