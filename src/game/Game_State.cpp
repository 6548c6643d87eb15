// See Game_State.h.
#include "game/Game_State.h"

#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/HighScore.h"
#include "game/IO_Hosts.h"
#include "game/Language.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "game/Run_SaveGame.h"
#include "game/StartUp.h"

// Each call drops what one module kept from the last game; per-game state added elsewhere needs
// its reset here too, or the next game inherits it.
void Game_ResetState() {
    CommandLine_Reset();
    StartUp_ResetHooks();
    // Assigning a fresh object returns every option to its default.
    g_Options = GameOptions{};
    g_IniOptions = IniOptions{};
    Language_Clear();
    Highscore_Forget();
    Run_ResetSaveGameQueue();
    ScriptCallbacks_Forget();
    Game_ForgetPaths();
    g_QueuedLoadName.clear();
    g_Running = 0;
    g_Quit = 0;
    g_Restart = 0;
    g_DebuggerPaused = 0;
    g_StartUpFailed = false;
}
