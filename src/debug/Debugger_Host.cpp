// The debugger's entry points as the libraries below the server call them: each goes through the
// host the server installs, and does nothing (no server) until it has.
#include "debug/Debug.h"

namespace {
DebuggerHost s_host{};
}  // namespace

DebuggerHost& Debugger_Host() { return s_host; }

void Debug_Init() {}
void Breakpoints_Init() {
    if (s_host.breakpointsInit) s_host.breakpointsInit();
}
bool DbgServer_Start() { return s_host.start && s_host.start(); }
void DebuggerCreateIPSocket() {
    if (s_host.createIPSocket) s_host.createIPSocket();
}
void Debugger_Destroy() {
    if (s_host.destroy) s_host.destroy();
}
bool Debugger_Exists() { return s_host.exists && s_host.exists(); }
void DebuggerTick() {
    if (s_host.tick) s_host.tick();
}
void Breakpoints_Reapply() {
    if (s_host.breakpointsReapply) s_host.breakpointsReapply();
}
bool Debugger_IsConnected() { return s_host.isConnected && s_host.isConnected(); }
void Debugger_StartThread() {
    if (s_host.startThread) s_host.startThread();
}
void Debugger_StopThread() {
    if (s_host.stopThread) s_host.stopThread();
}
