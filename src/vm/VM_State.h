// The virtual machine's process-wide state, put back to what a fresh process starts with: the
// code, function and variable tables emptied (the script table has its own Script_Free, which
// needs the game's hosts), the run registers (arguments, the running context, the branch count,
// the access records), the error state, and the hooks and services the machine installs for
// itself. What the start-up installs into the machine (error host, debugger) is cleared, as it is
// before the start-up runs; what the world library installs as the program starts stays.
#pragma once

// Only between runs (no context on the chain): the registers it clears belong to no live run then.
void VM_ResetState();
