// Between tests: the collector's heap and the runtime's run state as a fresh process has them.
#include "support/FreshProcess.h"

#include "runtime/GC.h"
#include "runtime/RuntimeState.h"

static const bool s_fresh = FreshProcess_Register([] {
    Runtime_ResetState();
    GCResetState();
});
