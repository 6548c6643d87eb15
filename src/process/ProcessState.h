// One reset for the whole process: every library's process-wide state put back as a fresh process
// has it, so that the next game run in this process starts as it would in a new one. Each library
// keeps its own `<Library>_ResetState`; this calls them all, top of the link graph first: a library
// lets go of what it holds in the ones below it (objects, buffers, handles) before those are
// emptied, and the collector, which frees every object, runs after everything that held one. Only
// between games: nothing may run or be loaded.
#pragma once

void Process_ResetState();
