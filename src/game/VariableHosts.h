// The game's side of the machine's builtin variables: one call installs the instance behaviour,
// game state, room, instance-lookup and with-block hosts over the game loop, the room and the run
// globals, in place of the machine's fallbacks, and the physics world's readers and host. Input and
// the physics body setters keep their defaults until their subsystems exist. Invariant after VariableHosts_Install: every state address points at the run's
// own storage, so a script write and the game loop see one value. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct CRoom;

// Set when a script writes show_score (the automatic score display then stays as the game left it).
extern uint8_t g_ShowScoreSetByScript;

void VariableHosts_Install();

