// What the frame cycle and the device use of graphics modules not built yet (layer effects),
// under the names those modules give them, each backed by the least code that serves.
// src/stand_ins.txt lists them. Main thread only.
#pragma once

#include <cstdint>

// ---- layer effects (defined with the rooms' effect layers, room/Room_Effects.cpp) ----
// Steps the effect instances of the current room's effect layers, once per frame.
void Effects_StepLayerEffects();
