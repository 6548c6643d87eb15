// Layer effects: the walk at run start that gives layers their effect instances, the per-frame
// step of every effect layer, the room start and end calls into their hosts, and the layer
// drawing's calls of "layer_begin" and "layer_end".
#include "room/Room_Effects.h"

#include <cstring>
#include <string>

#include "gfx/Effects.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "room/Room_Registry.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "world/Object_Main.h"

namespace {

// Seven characters take in the underscore, so "effect_blur" matches and "effects" does not. A null
// name counts as no prefix.
bool HasEffectPrefix(const char* name) {
    return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

// The local value starts as undefined so that stray stack bits are not taken for something it
// holds, and it is freed once the layer has been given the effect. Listing the layer's id is what
// makes the step and the room events reach it.
void SetLayerInstance(CRoom* room, CLayer* layer, EffectInstance* instance) {
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    RValue_SetObject(&value, instance);
    layer->SetEffect(&value);
    RValue_Free(&value);
    Room_AddEffectLayer(room, layer->m_id);
}

CRoom* RoomOrCurrent(CRoom* room) { return room ? room : g_CurrentRoom; }

}  // namespace

// Stored effect info wins over the layer's name: if its effect cannot be created, the name is not
// tried instead.
void EffectsManager::CreateLayerEffect(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    if (const LayerEffectInfo* stored = layer->m_pInitialEffectInfo) {
        EffectInstance* instance = CreateEffectInstance(stored->effectType);
        if (!instance) return;
        SetLayerInstance(room, layer, instance);
        // The parameters are set after the instance has been attached to the layer, in their
        // stored order.
        for (int32_t i = 0; i < stored->paramCount; ++i) {
            const LayerEffectParam& p = stored->params[i];
            instance->SetParameterFromData(p.name, p.type, p.count, p.values);
        }
        return;
    }
    // The name is used only while the layer has no effect, so calling this again for such a layer
    // keeps the first one.
    if (!HasEffectPrefix(layer->m_pName) || RValue_Kind(&layer->m_effect) != VALUE_UNDEFINED) return;
    // A layer named "filter_x" asks for the effect type "_filter_x".
    const std::string name = std::string("_") + layer->m_pName;
    if (EffectInstance* instance = CreateEffectInstance(name.c_str())) SetLayerInstance(room, layer, instance);
}

// Walks the registry's rooms, not just the current one, and passes over indices that hold no room.
// Layers with neither stored info nor a prefixed name are left alone.
void EffectsManager::InitRoomLayerEffects() {
    SetInstance(new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false));
    const int32_t count = Room_Count();
    for (int32_t r = 0; r < count; ++r) {
        CRoom* room = Room_Get(r);
        if (!room) continue;
        for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext) {
            if (layer->m_pInitialEffectInfo) {
                CreateLayerEffect(room, layer);
            } else if (HasEffectPrefix(layer->m_pName)) {
                FindInfo((std::string("_") + layer->m_pName).c_str());
                CreateLayerEffect(room, layer);
            }
        }
    }
}

void EffectsManager::StepLayerEffects(CRoom* room) {
    room = RoomOrCurrent(room);
    if (room) {
        const RoomIdList& list = room->m_EffectLayers;
        for (int32_t i = 0; i < list.count; ++i) {
            CLayer* layer = Layer_FindById(room, list.items[i]);
            if (!layer || !layer->m_visible) continue;
            EffectInstance* instance = Effects_GetInstance(&layer->m_effect);
            // Layers can share an instance. The first one reached steps it and notes the counter;
            // the next finds the same number and moves on.
            if (!instance || instance->m_lastStep == int32_t(StepCounter())) continue;
            if (instance->m_host) Effects_CallHostMethod(instance->m_host, "step", 0, nullptr);
            // Noted even when the instance has no host to call.
            instance->m_lastStep = int32_t(StepCounter());
        }
    }
    // Runs even without a room. The counter must move once per call, or every instance would look
    // already stepped next time.
    AdvanceStep();
}

// Unlike the step, this does not look for shared instances: a host behind two layers is called
// twice. The count is read again on each pass, so a layer that a host method appends is still
// reached in this walk.
void Effects_CallLayerEvent(const char* method, CRoom* room, bool visibleOnly) {
    room = RoomOrCurrent(room);
    if (!room) return;
    const RoomIdList& list = room->m_EffectLayers;
    for (int32_t i = 0; i < list.count; ++i) {
        CLayer* layer = Layer_FindById(room, list.items[i]);
        if (!layer || (visibleOnly && !layer->m_visible)) continue;
        if (KQObjectBase* host = Effects_GetHost(&layer->m_effect)) Effects_CallHostMethod(host, method, 0, nullptr);
    }
}

void Effects_StepLayerEffects() { EffectsManager::StepLayerEffects(nullptr); }

bool LayerEffect_IsInstance(const RValue* value) { return Effects_IsEffectInstance(value); }

// Gives the host the layer's id as its one argument, so a host serving several layers can tell
// which is being drawn. Without a host nothing happens. The argument is a plain integer and needs
// no freeing.
void LayerEffect_CallMethod(const RValue* value, const char* method, int32_t layerId) {
    KQObjectBase* host = Effects_GetHost(value);
    if (!host) return;
    RValue arg;
    arg.v32 = layerId;
    arg.flags = 0;
    arg.kind = VALUE_INT32;
    Effects_CallHostMethod(host, method, 1, &arg);
}
