// Where sequences meet rooms and instances: the "Sequence" layer a room gets for the sequences its
// record lists, and the destruction of a sequence instance with the instances it created. Main
// thread only.
#include "room/Room_Neighbours.h"

#include <cstring>
#include <vector>

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Voice.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "sequence/Sequence.h"
#include "vm/DataReader.h"
#include "world/Run_Command.h"

namespace {
KQObjectBase* FindInstanceObject(int32_t id) { return Instance_FindById(id); }

bool PlaysInstance(const CLayerElementBase* element, int32_t instanceId) {
    return element && element->m_type == eLayerElement_Sequence &&
           static_cast<const CLayerSequenceElement*>(element)->m_instanceIndex == instanceId;
}

// The cached element when it still plays the instance, else the first that does, layer by layer.
int32_t FindSequenceElement(int32_t instanceId, int32_t cachedElementId) {
    CRoom* room = g_CurrentRoom;
    if (!room || instanceId < 0) return -1;
    if (cachedElementId != -1 && PlaysInstance(Layer_FindElement(room, cachedElementId), instanceId))
        return cachedElementId;
    for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext)
        for (CLayerElementBase* element = layer->m_elements.head; element; element = element->m_pNext)
            if (PlaysInstance(element, instanceId)) return element->m_id;
    return -1;
}
}  // namespace

[[maybe_unused]] const bool s_worldHostInstalled = (g_SequenceWorldHost.findInstance = FindInstanceObject,
                                                    g_SequenceWorldHost.findElement = FindSequenceElement, true);

void SequenceManager::DestroyInstance(CSequenceInstance* instance) {
    // A created instance's destroy event may destroy the element and so come back here: the
    // first entry does all the work, once.
    if (!instance || instance->destroying) return;
    instance->destroying = true;
    // By index: the destroy events run scripts.
    for (size_t i = 0; i < instance->createdInstances.size(); ++i) {
        const int32_t id = instance->createdInstances[i].second.instanceId;
        if (id < 0) continue;
        instance->createdInstances[i].second.instanceId = -1;
        if (CInstance* made = Instance_FindById(id)) {
            made->m_instFlags &= ~uint32_t(INSTFLAG_CREATED_BY_SEQUENCE);
            made->m_pSequenceInstance = nullptr;
            GCWriteBarrier(made, nullptr);
            if (instance->createdInstances[i].second.owned) Command_InstanceDestroy(made);
        }
    }
    for (auto& entry : instance->audioEmitters) {
        AudioEmitterEntry& e = entry.second;
        if (e.emitterId < 0) continue;
        Audio_StopSound(e.voiceId);
        Audio_FreeEmitter(e.emitterId);
        e.voiceId = e.emitterId = -1;
    }
    SequenceManager& m = g_SequenceManager;
    const int32_t id = instance->instanceId;
    if (id >= 0 && id < m.instanceCapacity && m.instances[id] == instance) {
        m.instances[id] = nullptr;
        --m.instanceCount;
    }
    if (Sequence_CollectorDisabled()) delete instance;
    else GCContainer_Remove(instance);
}

void SequenceManager::AddRoomSequences(CRoom* room, const int32_t* indices, int32_t count) {
    if (!room || !indices || count < 1) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence");
    if (!layer) return;
    if (layer->m_id > g_LayerPools.layerIdFloor) Layer_SetIdFloor(layer->m_id);
    const SequenceManager& m = g_SequenceManager;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = indices[i];
        if (index < 0 || index >= m.sequenceCount || index >= m.sequenceCapacity || !m.sequences[index]) continue;
        CLayerSequenceElement* e = Layer_NewSequenceElement();
        if (!e) continue;
        e->m_sequenceIndex = index;
        e->m_instanceIndex = -1;
        e->m_x = e->m_y = 0.0f;
        Layer_AddElement(room, layer, e, false);
    }
}

// The ROOM record's list of sequences: {u32 count, count s32 sequence indices} at an offset in the
// image; 0 is no list.
void SequenceManager_AddRoomSequences(CRoom* room, const DataReader& chunk, uint32_t sequenceListOffset) {
    if (!room || sequenceListOffset == 0) return;
    const uint32_t count = chunk.ImageU32(sequenceListOffset);
    if (count == 0) return;
    const uint8_t* list = chunk.ImageBytes(uint64_t(sequenceListOffset) + 4, uint64_t(count) * 4, "a sequence list");
    std::vector<int32_t> indices(count);
    for (uint32_t i = 0; i < count; ++i) std::memcpy(&indices[i], list + size_t(i) * 4, 4);
    SequenceManager::AddRoomSequences(room, indices.data(), int32_t(count));
}
