// The world's process-wide state put back to a fresh process's: the layer script instance
// released and the layer pools (with their id counters) emptied. Only between games, with every
// room's layers given back.
#pragma once

void World_ResetState();
