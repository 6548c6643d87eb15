// The runtime's run state between script runs, put back to what a fresh process starts with: the
// array owner stamp, the script mode, the running flag, a pending unwind with its exception, and
// the shared struct and instance prototypes (made again on first use), and the default services
// with an empty name map. The collector's heap and
// the standard objects are not touched here (GCShutdown, JS_ResetGlobals).
#pragma once

// Only between runs: a pending unwind's exception is released.
void Runtime_ResetState();
