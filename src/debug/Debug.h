// The debugger, its overlay and the profiler, as their callers use them until they land
// (src/stand_ins.txt; the least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

void Debug_Init();
void Breakpoints_Init();
// The debugger object: created, its listening port opened (false on failure), destroyed.
bool DbgServer_Start();
void DebuggerCreateIPSocket();
void Debugger_Destroy();
bool Debugger_Exists();
void Debug_AddMessage(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Profiler_Init(const char* dumpFile, int32_t frames);
void Profiler_DumpAtExit();
void Profiler_Shutdown();
void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_PushFrame();
void Profiler_PopFrame();
void Profiler_Push(int32_t kind, int32_t id);
void Profiler_Pop();
bool Profiler_IsProfiling();
int64_t Profiler_OwnTimeThisFrame();  // microseconds the profiler spent in this frame
void DebugOverlay_BeginTiming(uint32_t colour, const char* name);
void DebugOverlay_EndTiming();
void DebuggerTick();
void Breakpoints_Reapply();
