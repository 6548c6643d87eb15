// The world's process-wide state put back to a fresh process's: the layer script instance
// released and the layer pools (with their id counters) emptied, the input events' joystick and
// mouse records, the event nesting depth and the instance-id counters of the rooms. Only between
// games, with every room's layers given back. The hosts the runner installs are the program's
// wiring and stay.
#pragma once

void World_ResetState();
