// The sprites library's process-wide state as a fresh process has it: no GIF being written, no
// skeleton load error remembered, the texture scale at 1. The sprite and background tables are
// freed at the end of every game; the counter that names temporary PNG files only grows (a name
// used once is never needed again).
#pragma once

void Sprites_ResetState();
