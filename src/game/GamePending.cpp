#include "game/GamePending.h"

#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/Neighbours.h"
#include "game/RunState.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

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
void Object_ShutdownHook() {}
void TimeLine_FreeAll() {}
