// The builtin table's bindings as a call site that keeps them reads them.
// Main thread only.
#pragma once

#include <cstdint>

// Moves on at every change of a binding, whether or not code is held: an id given another handler
// (ReplaceBuiltin; the table freed, after which its ids may be registered again with others) or the
// table grown (its records, and their names, may move). A call site keeping an id's handler and
// name keeps the epoch they were read at, and reads them again once it moved.
extern uint64_t g_BuiltinBindingsEpoch;
