// The steps of the game loop that start-up, the frame loop and shutdown call in this subsystem's
// modules still to come: the run start, the room switch, the frame tick, the option values,
// objects, timelines, instances, high scores and the deferred lists. Each is the least code that
// keeps the sequence honest until its module lands (the run starts with no room; a tick only
// paces the frame); its real module then takes its place under the same name. Main thread only.
#pragma once

#include <cstdint>

// Run start and end.
void Run_Start();
void Run_ResetState();
void GameStart();
void GameEnd();
// Set when a debugger must connect before the first room starts.
extern bool g_WaitForDebugger;

// One iteration of the frame loop; returns the frame rate it paced to.
int32_t RunMainLoopTick();

// Option values: every option back to its default before the data file's options are read.
void Options_Reset();
// Reads "options.ini" beside the game (the path is the file's).
void Options_ReadIni(const char* path);

bool TimeLine_Prepare();
bool Object_Prepare();
void HighScore_SetDefaults();
void HighScore_Load();
void HighScore_Save();
void DeferredLists_Clear();
void CInstance_DeleteAll();
void Run_FreeCarriedInstances();
void EventLists_Free();
void Object_FreeAll();
void Object_ShutdownHook();
void TimeLine_FreeAll();
