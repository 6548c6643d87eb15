#include "game/GamePending.h"

#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/Neighbours.h"
#include "game/RunState.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "vm/VM_Errors.h"

bool g_WaitForDebugger = false;

void Run_Start() {
    if (!g_Running) {
        g_Running = 1;
        GameStart();
    }
    g_DebuggerPaused = 0;
    ProcessMessages();
    g_ReleaseConsole->Output("**********************************.\n");
    g_ReleaseConsole->Output("Entering main loop.\n");
    g_ReleaseConsole->Output("**********************************.\n");
    if (g_GameHeader.debugDisabled == 0) {
        const CommandLineSettings& cl = CommandLine();
        Profiler_Init(cl.profileDumpFile.empty() ? nullptr : cl.profileDumpFile.c_str(), cl.profileDumpFrames);
    }
    if (g_WaitForDebugger) {
        g_DebuggerPaused = 1;
        g_ReleaseConsole->Output("...Waiting for debugger to connect...\n");
    }
}

void Run_ResetState() {}
void GameStart() {}
void GameEnd() {}

// Without a frame step yet, a tick only keeps the frame period of a 60 fps game.
int32_t RunMainLoopTick() {
    SleepMicroseconds(1000000 / 60, true);
    return 60;
}

void Options_Reset() { g_ShowErrors = true; }
void Options_ReadIni(const char*) {}

bool TimeLine_Prepare() { return true; }
bool Object_Prepare() { return true; }
void HighScore_SetDefaults() {}
void HighScore_Load() {}
void HighScore_Save() {}
void DeferredLists_Clear() {}
void CInstance_DeleteAll() {}
void Run_FreeCarriedInstances() {}
void EventLists_Free() {}
void Object_FreeAll() {}
void Object_ShutdownHook() {}
void TimeLine_FreeAll() {}
