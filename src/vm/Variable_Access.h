// Variable access by owner and by target: whether an id is served by a builtin variable's
// accessor or by the owner's own cells, where a missing variable is looked for (the owner, its
// prototype one level up, the running code's statics), when an array is made on the fly, and
// what a write to an unknown target raises. The entry points are declared in VM_Variables.h.
// The instance world is reached through the iteration of VM_Variables.h (the room's active list,
// an object's instances) and through the host below, which the game loop installs; the
// defaults know only the iteration. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

class CInstance;

struct VariableInstanceHost {
    // A current room exists (writes to every instance need one).
    bool (*hasRoom)();
    // The instance of an id whatever its state (being destroyed included), or null.
    CInstance* (*findById)(int32_t id);
    // The two pending instance lists of the current step: 0 awaiting removal, 1 awaiting an
    // activation change.
    int32_t (*pendingCount)(int32_t list);
    CInstance* (*pendingAt)(int32_t list, int32_t index);
    // True when the object is the ancestor or descends from it (walking the parent chain).
    bool (*objectIsOrDescends)(int32_t objectIndex, int32_t ancestorIndex);
};
extern VariableInstanceHost g_VariableInstanceHost;
// The defaults: a room always, ids found through the iteration, no pending instances, an object
// descending from nothing but itself.
void VariableInstanceHost_SetDefaults();

// The first live instance an object index names: its own and descendants' list, then the
// pending lists. Null when none (the caller decides what that means).
CInstance* FirstLiveInstanceOfObject(int32_t objectIndex);
// Reads the variable of the first live instance of the object; sets VariableTargetMissing and
// returns false when there is none.
bool GetVariableOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode,
                         bool grow);
