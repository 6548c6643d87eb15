// Between tests: the layer pools and id counters, the machine's and the runtime's state and the
// collector's heap as a fresh process has them.
#include "support/FreshProcess.h"

#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "runtime/GC.h"
#include "runtime/RuntimeState.h"
#include "vm/VM_State.h"

static const bool s_fresh = FreshProcess_Register([] {
    Layer_ReleaseScriptInstance(false);
    Layer_ResetPools();
    VM_ResetState();
    Runtime_ResetState();
    GCResetState();
});
