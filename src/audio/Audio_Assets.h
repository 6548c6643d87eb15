// The sound system's per-frame work and its start-up announcement, as their callers use them
// until the audio tick lands (src/stand_ins.txt; the least code lives in src/standins/
// Neighbours.cpp). The sound assets, the start-up and the lookups are audio/Audio_Main.h's.
#pragma once

#include "audio/Audio_Main.h"

void Audio_PostSystemStatus();
void Audio_Tick();
