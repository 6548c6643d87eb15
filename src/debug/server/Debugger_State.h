// The debugger server's process-wide state as a fresh process has it: no server or connection,
// no breakpoint, the port and ping settings at their defaults, no instance for received code.
// The keep-alive thread is stopped and joined (the next game starts its own); the hosts
// Debugger_Install fills are the program's wiring and stay.
#pragma once

void Debugger_ResetState();
