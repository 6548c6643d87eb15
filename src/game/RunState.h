// Run-wide state of one game run: the flags the restart loop and the frame loop test, the exit
// code, the run globals that scripts see as builtin variables (score, lives, health, captions,
// ...), and the few facts of the loaded game that start-up reads before the header loader fills
// them. Plain globals of the main thread. RunGlobalsInit gives every value its default at the
// start of a pass; RunGlobalsFree releases what a pass owns so the next pass starts clean.
#pragma once

#include <cstdint>
#include <string>

struct RefString;

struct RunGlobals {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    uint8_t showScore = 1;
    uint8_t showLives = 0;
    uint8_t showHealth = 0;
    RefString* captionScore = nullptr;
    RefString* captionLives = nullptr;
    RefString* captionHealth = nullptr;
    int32_t transitionKind = 0;
    int32_t cursorSprite = -1;
    int32_t currentView = 0;
    uint8_t automaticDrawing = 1;
    int32_t roomFrameCounter = 0;
    int32_t gameId = 0;
    uint32_t appSurfaceId = 0xFEEEDEADu;  // none yet
    int32_t appSurfaceWidth = -1;
    int32_t appSurfaceHeight = -1;
    uint8_t appSurfaceEnabled = 1;
    // Whether room drawing copies the surface to the back buffer, and the size it gives the
    // surface back when it is enabled again (-1: none kept).
    uint8_t appSurfaceDraw = 1;
    int32_t appSurfaceRestoreWidth = -1;
    int32_t appSurfaceRestoreHeight = -1;
};
extern RunGlobals g_RunGlobals;

extern uint8_t g_Running;         // set by Run_Start; cleared by quit, end game and WM_QUIT
extern uint8_t g_DebuggerPaused;
extern uint8_t g_Quit;            // WM_QUIT arrived
extern uint8_t g_Restart;         // PrepareNextGame found a game to hand over to
extern bool g_StartUpFailed;      // a start-up step failed in this pass (the exit code becomes 1)

// Flags the virtual machine reads and the command line and the options set (the show-errors
// flag and the exit code are the machine's own: g_ShowErrors, g_ProgramExitCode).
extern bool g_CodeExecution;  // "-oldexec" clears: code entries report success without running
extern bool g_ScriptTrace;    // "-trace", options.ini "Trace"

// The facts of the loaded game's header that start-up needs (g_GameHeader) are the header's.
#include "world/GameHeader.h"

// The saved-game file name of a queued load (freed by RunGlobalsFree).
extern std::string g_QueuedLoadName;

void RunGlobalsInit();
void RunGlobalsFree();
