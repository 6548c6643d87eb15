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

// Sequences and animation curves by name (the first whose name equals the text exactly, or -1)
// and by index (whether it exists, its name: "<undefined>" when none).
int32_t Sequence_Find(const char* name);
bool Sequence_Exists(int32_t index);
const char* Sequence_GetName(int32_t index);
int32_t AnimCurve_Find(const char* name);
bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_GetName(int32_t index);
