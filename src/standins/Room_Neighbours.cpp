#include "room/Room_Neighbours.h"

#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "sequence/Sequence.h"

namespace {

// Sequence elements play through the stand-in sequence manager: an instance is made only for a
// sequence in its table.
int32_t NewLayerSequenceInstance(int32_t sequenceIndex, float headPosition, float speedScale) {
    if (!SequenceManager::GetSequence(sequenceIndex)) return -1;
    CSequenceInstance* inst = SequenceManager::NewInstance();
    if (!inst) return -1;
    inst->m_sequenceIndex = sequenceIndex;
    inst->m_headPosition = headPosition;
    inst->m_lastHeadPosition = headPosition;
    inst->m_speedScale = speedScale;
    SequenceManager::CallSequenceEvent(inst, kSequenceEventCreate, 0);
    return inst->m_id;
}

void DestroyLayerSequenceInstance(int32_t sequenceInstanceId) {
    CSequenceInstance* inst = SequenceManager::GetInstance(sequenceInstanceId);
    if (!inst) return;
    SequenceManager::CallSequenceEvent(inst, kSequenceEventCleanUp, 0);
    SequenceManager::DestroyInstance(inst);
}

}  // namespace

LayerSequenceHost g_LayerSequenceHost = {NewLayerSequenceInstance, DestroyLayerSequenceInstance};


// ---- layer and sequence builders ----
void SequenceManager_AddRoomSequences(CRoom*, const DataReader&, uint32_t) {}

void Sprite_QueueSequenceMessages(const void*, int32_t, float, float, float, float, float) {}
