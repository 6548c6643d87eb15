// What the frame cycle and the device use of graphics modules not built yet (layer effects),
// under the names those modules give them, each backed by the least code that serves.
// src/stand_ins.txt lists them. Main thread only.
#pragma once

#include <cstdint>

// ---- layer effects ----
void Effects_StepLayerEffects();
