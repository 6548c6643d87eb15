// The game's side of the machine's builtin variables: one call installs the instance behaviour,
// error, instance-lookup and with-block hosts over the game loop and the room, in place of the
// machine's fallbacks, and the physics world's host. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct CRoom;

// Set when a script writes show_score (the automatic score display then stays as the game left it).
extern uint8_t g_ShowScoreSetByScript;

void VariableHosts_Install();

