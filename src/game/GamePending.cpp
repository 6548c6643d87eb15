#include "game/GamePending.h"

#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/Neighbours.h"
#include "game/RunState.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

bool g_WaitForDebugger = false;

void Run_Start() {
    MainLoop_Init();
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
// The per-event object lists are built as the game starts (the rest of the start comes with rooms).
void GameStart() { Object_BuildEventLists(); }
void GameEnd() {}

void SwitchRoom(int32_t) {}
namespace {
bool s_loadQueued = false;
}
void SaveGame_QueueLoad() { s_loadQueued = !g_QueuedLoadName.empty(); }
void SaveGame_PerformQueuedLoad() { s_loadQueued = false; }
void HandleTimelines() {}
void HandleKeyboard() {}
void HandleJoystick() {}
void HandleMouse() {}
void HandleAsync() {}


void TimeLine_Init() {}

bool TimeLine_Prepare() { return true; }
void HighScore_SetDefaults() {}
void HighScore_Load() {}
void HighScore_Save() {}
void CInstance_DeleteAll() {}
void Run_FreeCarriedInstances() {}
void Object_ShutdownHook() {}
void TimeLine_FreeAll() {}
