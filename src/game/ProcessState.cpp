// See ProcessState.h. The order matters: each layer lets go of what it holds in the one below
// before that one is emptied (the collector last: every object is freed there).
#include "game/ProcessState.h"

#include "game/CommandLine.h"
#include "game/StartUp.h"
#include "runtime/GC.h"
#include "runtime/RuntimeState.h"
#include "skeleton/Skeleton.h"
#include "vm/VM_State.h"
#include "world/World_State.h"

void Process_ResetState() {
    CommandLine_Reset();
    StartUp_ResetHooks();
    World_ResetState();
    Skeleton_ResetState();
    VM_ResetState();
    Runtime_ResetState();
    GCResetState();
}
