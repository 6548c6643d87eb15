// Where the server meets the libraries below it: their hosts are filled here, once by the program
// before the game starts (the entry points of Debug.h and the network's debugger host) and once
// more when a server opens (the hooks that change how the game runs with a debugger: the VM's
// debug loop and profiler scopes, the error report's pause, the start-up wait).
#include "debug/Debug.h"
#include "debug/server/DebugServer.h"
#include "game/GameMain.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "game/Run_Requests.h"
#include "game/Run_Room.h"
#include "platform/Console.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "services/Network.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "world/GameHeader.h"

namespace {

bool StartupWaitOver() { return !g_WaitForDebugger && g_Breakpoints.received; }

// The start-up wait also ends on a quit (the window closed, SIGINT or SIGTERM): the game then ends
// before its first frame instead of waiting on for a debugger nobody will attach.
bool StartupWaitEnds() { return StartupWaitOver() || g_Quit; }

void InstallRunningHooks() {
    VMDebuggerHooks& vm = g_VMDebuggerHooks;
    vm.exists = [] { return g_DebuggerState.current != nullptr; };
    vm.gameRunning = [] { return g_Running != 0; };
    vm.tick = DebugServer_Tick;
    vm.lastPollTime = [] { return g_DebuggerState.lastServiceTime; };
    vm.profilerPush = [](int32_t kind, int32_t id) { Profiler_Push(kind, id); };
    vm.profilerPop = [] { Profiler_Pop(); };
    VM_DebuggerHooksChanged();
    Breakpoints_InstallHooks();

    g_ErrorHost.debuggerConnected = [] { return g_DebuggerState.connected; };
    g_ErrorHost.debuggerShowError = Debugger_ShowError;

    ScriptPrepareHost& prepare = g_ScriptPrepareHost;
    prepare.waitForDebugger = [] { return g_WaitForDebugger; };
    prepare.debuggerReady = StartupWaitEnds;
    prepare.debuggerTick = [] {
        DebugServer_Tick();
        ProcessMessages();
        // Nothing else runs while the game waits for its debugger: no need to spin a core.
        if (!StartupWaitEnds()) SleepMilliseconds(1);
    };

    g_DebuggerRestartPending = [] { return g_Breakpoints.suspended; };
}

bool Start() {
    DebuggerState& s = g_DebuggerState;
    s.port = g_GeneralHeader.debuggerPort;
    s.debugIp = g_IniOptions.debugHost;
    s.pingPort = uint32_t(g_IniOptions.debugPort);
    auto* record = new DebuggerServer();
    s.current = record;
    if (!Debugger_Create(record) || !DbgServer(record)) return false;
    InstallRunningHooks();
    return true;
}

void Destroy() {
    DebuggerState& s = g_DebuggerState;
    Debugger_DestroyRecord(s.current);
    delete s.current;
    s.current = nullptr;
}

void CreateIPSocket() {
    DebuggerState& s = g_DebuggerState;
    if (s.debugIp.empty()) return;
    g_ReleaseConsole->Output("DebuggerCreateIPSocket\n");
    s.pingSocket = Network_CreateSocket(1);
    s.pingActive = s.pingSocket >= 0;
}

}  // namespace

void Debugger_Install() {
    DebuggerHost& host = Debugger_Host();
    host.start = Start;
    host.createIPSocket = CreateIPSocket;
    host.destroy = Destroy;
    host.exists = [] { return g_DebuggerState.current != nullptr; };
    host.tick = DebugServer_Tick;
    host.breakpointsInit = Breakpoints_InitTable;
    host.breakpointsReapply = Breakpoints_ReapplyAfterRestart;
    host.isConnected = [] { return g_DebuggerState.current != nullptr && g_DebuggerState.connected; };
    host.startThread = DebugServer_StartThread;
    host.stopThread = DebugServer_StopThread;

    NetworkDebuggerHost& network = g_NetworkDebuggerHost;
    network.processDebugPacket = ProcessDebugPacket;
    network.destroyIPSocket = DebuggerDestroyIPSocket;
    network.setConnected = Debugger_SetConnected;
    network.setPaused = Debugger_SetPaused;
    network.resetBreakpoints = Breakpoints_Reset;
}
