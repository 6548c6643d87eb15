#include "room/Room_Neighbours.h"

bool LayerEffect_IsInstance(const RValue*) { return false; }
void LayerEffect_CallMethod(const RValue*, const char*, int32_t) {}

void Sprite_QueueSequenceMessages(const void*, int32_t, float, float, float, float, float) {}
