// The debug library's process-wide state as a fresh process has it: the overlay's timings and
// flags, the profiler's tree and switch, the queue of debug messages. The hosts the runner
// installs here (the overlay's drawer, the profiler's host) are the program's wiring, the same
// for every game, and stay.
#pragma once

void Debug_ResetState();
