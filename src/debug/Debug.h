// The debugger, its overlay and the profiler, as their callers use them. The message queue and
// the profiler are this library's own; the debugger server lives above the builtins (src/debug/
// server, library tarvex_debugger), which the program links and which installs its entry points
// into Debugger_Host() at start. Without it (unit tests, tools) no server ever exists. The
// overlay's timing marks are below (debug/DebugOverlay.h has the rest of the overlay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "debug/Profiler.h"

// What the debugger server gives the libraries below it. Null members: no server.
struct DebuggerHost {
    bool (*start)();  // creates the server and opens its port; false on failure
    void (*createIPSocket)();
    void (*destroy)();
    bool (*exists)();
    void (*tick)();
    void (*breakpointsInit)();
    void (*breakpointsReapply)();
    bool (*isConnected)();
    void (*startThread)();
    void (*stopThread)();
};
DebuggerHost& Debugger_Host();

// The start-up hook of the remote interface; there is nothing to set up before the server.
void Debug_Init();
void Breakpoints_Init();
// The debugger object: created, its listening port opened (false on failure), destroyed.
bool DbgServer_Start();
void DebuggerCreateIPSocket();
void Debugger_Destroy();
bool Debugger_Exists();
// A debugger completed its handshake and is still there.
bool Debugger_IsConnected();
// Bracket a modal dialog while a debugger is connected: a thread keeps its connection served.
void Debugger_StartThread();
void Debugger_StopThread();
// Queues a typed message (1 script and dialog, 2 game state, 4 graphics resources) for the next
// status reply, formatted printf-style and cut to 511 characters; dropped while 4096 wait.
void Debug_AddMessage(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
struct DebugMessage {
    int32_t kind;
    std::string text;
};
inline constexpr size_t kDebugMessageLimit = 4096;
// Hands over every queued message in order and empties the queue (the status reply's fetch).
std::vector<DebugMessage> Debug_TakeMessages();
size_t Debug_MessageCount();
// A scope of the profiler: one byte test while it is off.
inline void Profiler_Push(int32_t kind, int32_t id) {
    if (g_ProfilerEnabled) Profiler_PushScope(kind, id);
}
inline void Profiler_Pop() {
    if (g_ProfilerEnabled) Profiler_PopScope();
}
// A timing mark of the overlay's bar strip opens (nested in the marks open) and ends.
void DebugOverlay_BeginTiming(uint32_t colour, const char* name);
void DebugOverlay_EndTiming();
// 1,000,000 / the duration of the last drawn frame's "Total" mark (fps_real); 0 until a frame is drawn.
double DebugOverlay_FpsReal();
// Nothing is held past the graphics device.
void DebugOverlay_Shutdown();
void DebuggerTick();
void Breakpoints_Reapply();
