// The profiler: where each frame's time goes, as a tree of scopes (engine stages, code entries,
// builtin functions), each a child of the scope open when it began. It runs only while the
// debugger wants data or a "-profiledump" file is set; callers test g_ProfilerEnabled inline
// (Profiler_Push and Profiler_Pop in Debug.h), so it costs one byte test while off. Its own time is
// measured and taken out of every figure. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Scope kinds: builtin function (id = function id), code entry (id = code index), engine stage.
inline constexpr int32_t kProfileKindBuiltin = 0;
inline constexpr int32_t kProfileKindCode = 1;
inline constexpr int32_t kProfileKindStage = 6;
// The per-frame root scope and the main loop's idle wait.
inline constexpr int32_t kProfileStageStep = 21;
inline constexpr int32_t kProfileStageWait = 20;

extern uint8_t g_ProfilerEnabled;

// What the profiler reads of the game, installed before Profiler_Init (the game's start). Null
// members answer nothing: no names, counts 0, an older-format game.
struct ProfilerHost {
    int32_t (*builtinCount)();
    const char* (*builtinName)(int32_t id);
    int32_t (*codeCount)();
    // The code entry at table position i: its code index and name (false for an empty entry).
    bool (*codeAt)(int32_t i, int32_t* codeIndex, const char** name);
    bool (*newerFormat)();
    const char* (*gameFileName)();
};
ProfilerHost& Profiler_Host();
// The time source in microseconds (null: the system's); tests install a fake clock.
void Profiler_SetClock(int64_t (*now)());

void Profiler_Init(const char* dumpFile, int32_t periodSeconds);
void Profiler_Enable(bool wanted);
void Profiler_Suspend(bool suspended);
void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_PushFrame();
void Profiler_PopFrame();
void Profiler_PushScope(int32_t kind, int32_t id);
void Profiler_PopScope();
int32_t Profiler_FindOrAddNode(int32_t kind, int32_t id);
// The status reply's profiler block, appended little-endian; it restarts the counting when it
// sends a profile.
void Profiler_WriteStatusBlock(std::vector<uint8_t>& out);
void Profiler_Dump();
void Profiler_DumpAtExit();
void Profiler_Shutdown();
bool Profiler_IsProfiling();
// The profiler's own time in the frame before this one, which the main loop leaves out of its
// idle wait.
int64_t Profiler_OwnTimeThisFrame();
// The platform's name in the dump's first line, by operating-system type ("?" for others).
const char* Profiler_PlatformName(int32_t osType);
