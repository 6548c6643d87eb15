// The platform and display builtins' shutdown work and display hooks, which Builtins_Install hands
// to the runner, until those families land (src/stand_ins.txt; the least code lives in
// src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

void PlatformFunctions_Shutdown();
// The four allowed orientations of options.ini, for the display builtins (a hook that does nothing).
void Display_SetOrientations(const int32_t orientations[4]);
