// The runtime's process-wide state put back to what a fresh process starts with: the array owner
// stamp, the script mode, the running flag, a pending unwind with its exception, the standard
// objects, the shared struct and instance prototypes (made again on first use), the default
// services with an empty name map, and last the collector's heap (every object freed, the
// generations and counters as new). The collector's root enumerators stay: each library adds its
// own once a process and keeps it. The collector thread is stopped and joined (the next game
// starts it again).
#pragma once

// Only between runs: a pending unwind's exception is released.
void Runtime_ResetState();
