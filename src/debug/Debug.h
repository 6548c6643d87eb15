// The debugger, its overlay and the profiler, as their callers use them. The message queue is
// this library's own (Debug_Messages.cpp); the rest waits (src/stand_ins.txt; the least code lives
// in src/standins/Neighbours.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "debug/Profiler.h"

void Debug_Init();
void Breakpoints_Init();
// The debugger object: created, its listening port opened (false on failure), destroyed.
bool DbgServer_Start();
void DebuggerCreateIPSocket();
void Debugger_Destroy();
bool Debugger_Exists();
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
void DebugOverlay_BeginTiming(uint32_t colour, const char* name);
void DebugOverlay_EndTiming();
void DebuggerTick();
void Breakpoints_Reapply();
