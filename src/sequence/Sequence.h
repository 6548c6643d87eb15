// Sequences and sprite messages, as their callers use them until those modules land
// (src/stand_ins.txt; the least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

bool Sequence_PrepareEventFunctions();
void Sequence_FreeAll();
// Raises an event on the room's playing sequences before the instances get it.
void SequenceDispatchEvent(int32_t type, int32_t subtype);
void SequenceManagerUpdate();
void RaiseSpriteMessages();
void SpriteMessages_Clear();
