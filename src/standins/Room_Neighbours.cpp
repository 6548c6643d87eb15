/*
 * Sequence messages for a sprite are dropped; nothing is queued.
 */
#include "room/Room_Neighbours.h"


void Sprite_QueueSequenceMessages(const void*, int32_t, float, float, float, float, float) {}
