// The runner's process-wide state as a fresh process has it: the command line's settings and
// parameters, the start-up steps, the options and options.ini values, the run flags, the cached
// paths, the high-score table, the language table, the queued save and load, and the callbacks'
// queue. What the program installs before its first game (the builtin families handed to the
// start-up, their shutdowns) is the program's wiring, the same for every game, and stays; so do
// the crash handler once installed (the next game installs its own settings over it) and the
// executable's path.
#pragma once

void Game_ResetState();
