// The sound assets and the sound system's per-frame work, as their callers use them until the
// sound system lands (src/stand_ins.txt; the least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

void Audio_PrepareAssets();
void Audio_PostSystemStatus();
void Audio_Tick();
// The sound assets (none are loaded until the sound system lands).
int32_t Audio_GetSoundCount();
bool Audio_Exists(int32_t index);
const char* Audio_GetSoundName(int32_t index);
// By name: the index of the last sound whose name equals the text exactly, or -1. By index: the
// sound's name, "<undefined>" when none.
int32_t Audio_FindByName(const char* name);
const char* Audio_GetName(int32_t index);
