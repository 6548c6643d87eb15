#include "room/Room_Neighbours.h"

#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"


LayerSequenceHost g_LayerSequenceHost = {nullptr, nullptr};

bool LayerEffect_IsInstance(const RValue*) { return false; }
void LayerEffect_CallMethod(const RValue*, const char*, int32_t) {}

// ---- layer and sequence builders ----
void SequenceManager_AddRoomSequences(CRoom*, const DataReader&, uint32_t) {}

void Sprite_QueueSequenceMessages(const void*, int32_t, float, float, float, float, float) {}
