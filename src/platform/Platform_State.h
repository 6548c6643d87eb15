// The platform library's process-wide state as a fresh process has it: the save and bundle areas
// and their lists, the random generator's start state, the consoles' settings, the cached
// temporary folder and the overrides of the machine id and the system release. What the platform
// cannot give back: the memory manager's pools and counters (memory still in use lives in them;
// they are statistics of the process, not of a game), the start of the clock, and the main
// thread's mark.
#pragma once

void Platform_ResetState();
