// The motion library's process-wide state as a fresh process has it: no path, particle type,
// system or emitter (ids from 0 again), no effect preset made, no physics fixture, no planning
// grid nor search queue, and fixture and joint ids from the first again. The physics worlds belong to the rooms and go with them; the
// hosts the world installs (the program's wiring) stay.
#pragma once

void Motion_ResetState();
