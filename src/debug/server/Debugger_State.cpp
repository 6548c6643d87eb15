// See Debugger_State.h.
#include "debug/server/Debugger_State.h"

#include "debug/Debug.h"
#include "debug/server/DebugServer.h"
#include "debug/server/ReceivedCode.h"

// The thread stops first because it polls the server destroy frees; the state is overwritten
// after, while its pointer is spent.
void Debugger_ResetState() {
    DebugServer_StopThread();
    if (g_DebuggerState.current && Debugger_Host().destroy) Debugger_Host().destroy();
    Breakpoints_InitTable();
    g_DebuggerState = DebuggerState{};
    ReceivedCode_ResetState();
}
