/*
 * Defines the run-wide flags and globals and the two functions that set up and tear down a pass.
 * Init rebuilds all of RunGlobals, while Free resets only the game id and surface fields in it, so
 * score, lives and the like keep their values until the next Init. Either can be repeated, because
 * a released caption is left null.
 */
#include "game/RunState.h"

#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "game/GameMain.h"
#include "runtime/GC.h"

RunGlobals g_RunGlobals;
uint8_t g_Running = 0;
uint8_t g_DebuggerPaused = 0;
uint8_t g_Quit = 0;
uint8_t g_Restart = 0;
bool g_StartUpFailed = false;

bool g_CodeExecution = true;
bool g_ScriptTrace = false;

std::string g_QueuedLoadName;

namespace {
void ReleaseCaption(RefString*& caption) {
    if (caption) RefString_Release(caption);
    caption = nullptr;
}
}  // namespace

void RunGlobalsInit() {
    // Captions left by a pass that ended without its release are dropped, not leaked.
    ReleaseCaption(g_RunGlobals.captionScore);
    ReleaseCaption(g_RunGlobals.captionLives);
    ReleaseCaption(g_RunGlobals.captionHealth);
    // Nulls the caption pointers too, so it must stay between the releases and the creates.
    g_RunGlobals = RunGlobals{};
    g_RunGlobals.captionScore = RefString_Create("Score: '");
    g_RunGlobals.captionLives = RefString_Create("Lives: ");
    g_RunGlobals.captionHealth = RefString_Create("Health: ");
    // g_Restart and g_StartUpFailed are left alone and outlast this call.
    g_Running = 0;
    g_DebuggerPaused = 0;
    g_Quit = 0;
}

void RunGlobalsFree() {
    ReleaseCaption(g_RunGlobals.captionScore);
    ReleaseCaption(g_RunGlobals.captionLives);
    ReleaseCaption(g_RunGlobals.captionHealth);
    g_QueuedLoadName.clear();
    Game_ForgetPaths();
    g_RunGlobals.gameId = 0;
    g_GameHeader = GameHeaderFacts{};
    g_RunGlobals.appSurfaceId = 0xFEEEDEADu;
    g_RunGlobals.appSurfaceWidth = -1;
    g_RunGlobals.appSurfaceHeight = -1;
    g_RunGlobals.appSurfaceEnabled = 1;
    g_RunGlobals.appSurfaceDraw = 1;
    g_RunGlobals.appSurfaceRestoreWidth = -1;
    g_RunGlobals.appSurfaceRestoreHeight = -1;
    GCCollectAll();
    // Comes after the collection so that shells it recycles are freed as well.
    KQObjectBase_FreeRecycledObjects();
}
