// The fixed orders in which one pass of the restart loop builds and tears down the system:
// InitialiseSubsystems (before any window), StartUp (game file, first chunk pass, window,
// graphics, splash, debugger server, full chunk walk, PrepareGame, Run_Start, each step announced
// on the start-up trace console), and after the frame loop ShutdownIOAndDebugger and
// ShutdownSubsystems. A failed graphics start, load or preparation leaves the running flag clear
// and marks the pass failed; the pass then shuts down normally and the process exits with 1.
#pragma once

#include <cstdint>

bool InitialiseSubsystems();
// Every service the object runtime asks of the machine and the game, in place before any script
// object is made (InitialiseSubsystems' first step).
void InstallRuntimeServices();
void StartUp();
bool PrepareGame();
void ShutdownIOAndDebugger();
void ShutdownSubsystems();

void InitPlatform();
void ShutdownGdiplus();

// Registers the builtin families group by group in the fixed group order, announcing each group,
// then the last group (unannounced).
void InitTXLFunctions();

// The builtin families are handed to the runner before start-up by the libraries that own them
// (builtins/Builtins_Install.cpp): each registrar names its group, and runs, on every start-up
// pass, after the registrars added before it to the same group. A family's shutdown runs in
// ShutdownSubsystems after the code is freed and before the rooms are.
inline constexpr const char* kRegistrarGroups[] = {
    "HighScore..", "Game..",  "Math..",   "Graphic..",  "Action..",   "File..",     "Resource..",
    "Interaction..", "3D..", "Particle..", "Misc..",     "DS..",       "Sound..",    "Physics..",
    "Gamepad..",   "Buffers..", "Networking..", "Shaders..", "Ondrel..",
};
inline constexpr const char* kRegistrarGroupLast = "";
void StartUp_AddRegistrar(const char* group, void (*registerFamily)());
// A family registered during subsystem initialisation, before every group, so its names take the
// first builtin ids (the cameras); handed over like the registrars.
void StartUp_AddSubsystemRegistrar(void (*registerFamily)());
// Runs the families handed over so far (InitialiseSubsystems does, before the first game).
void StartUp_RunSubsystemRegistrars();
void StartUp_AddFamilyShutdown(void (*shutdown)());
// The platform and display families' shutdown, which runs early in ShutdownSubsystems (after the
// gestures are freed, before the sockets close); handed down with the families. None until then.
void StartUp_SetPlatformShutdown(void (*shutdown)());
// The external-call lock: "-steam" on the command line or bit 0x1000 of the header's information
// flags. While it is on, the constants dll_cdecl and dll_stdcall and the external-call builtins
// are left out.
bool StartUp_ExternalCallsLocked();
// Release mode: on at start; the builtin txl_release_mode switches it.
void SetReleaseMode(bool on);
bool GetReleaseMode();

// Graphics start: the device, then the background and sprite textures.
bool InitGraphicsStep();

// ---- splash ----
bool SplashExists();
// Draws splash frame `index`; a negative index frees the splash.
void DrawSplashFrame(int index);
struct SplashRect {
    float left, top, right, bottom;
};
// Where an image of textureWidth x textureHeight lies in a window of width x height: its aspect
// ratio kept, centred, touching two opposite edges.
SplashRect Splash_Fit(float width, float height, float textureWidth, float textureHeight);

// ---- the preparation steps (replaceable so that each failure can be shown) ----
struct PrepareStep {
    const char* trace;    // the start-up trace line, or null
    bool (*run)();
    const char* failure;  // the message-box text, or null for a step that cannot fail
};
PrepareStep* PrepareGame_Steps(int* count);

// Start-up steps that can fail, replaceable for the same reason.
struct StartUpHooks {
    bool (*initGraphics)();
    bool (*loadGameData)();
};
StartUpHooks& StartUp_Hooks();
// The start-up and preparation steps as the program starts.
void StartUp_ResetHooks();

// options.ini "NewDebugger" or "debugIP" asked for the new debugger.
extern bool g_NewDebugger;
