#include "game/GamePending.h"

#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/Neighbours.h"
#include "game/RunState.h"
#include "game/Run_SaveGame.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

// The main loop's "load a saved game" request queues the named file like game_load; the frame
// step performs it.
void SaveGame_QueueLoad() { Run_GameLoad(g_QueuedLoadName.empty() ? nullptr : g_QueuedLoadName.c_str()); }

void HighScore_SetDefaults() {}
void HighScore_Load() {}
void HighScore_Save() {}
void Object_ShutdownHook() {}
