// Between tests: the run state the command line sets, the machine's and the runtime's state and
// the collector's heap as a fresh process has them.
#include "support/FreshProcess.h"

#include "game/CommandLine.h"
#include "game/StartUp.h"
#include "runtime/GC.h"
#include "runtime/RuntimeState.h"
#include "vm/VM_State.h"

static const bool s_fresh = FreshProcess_Register([] {
    CommandLine_Reset();
    StartUp_ResetHooks();
    VM_ResetState();
    Runtime_ResetState();
    GCResetState();
});
