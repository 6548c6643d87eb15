/*
 * Connects the window and view-port modules to the game by filling their host tables with small
 * callbacks. The callbacks read the game's globals when called, so a changed room or option shows
 * without installing again. A pause request arrives through the window table, waits in a flag, and
 * becomes the paused state at the next platform tick.
 */
#include "game/IO_Hosts.h"
#include "platform/Console.h"

#include <cstring>

#include "game/CommandLine.h"
#include "game/FrameStep.h"
#include "game/GameMain.h"
#include "world/Input_Events.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "world/GameHeader.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Frame.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/ViewPorts.h"
#include "platform/Matrix.h"
#include "room/Room_Class.h"

namespace {

void (*s_tickHook)() = nullptr;
bool s_pauseRequested = false;
bool s_paused = false;

uint32_t InfoFlags() {
    uint32_t flags = g_GameHeader.infoFlags;
    // Clears the bit in the local copy only; the game header keeps its own setting.
    if (CommandLine().inAWindow) flags &= ~kInfoStartFullscreen;
    return flags;
}

bool CurrentRoom(int32_t* w, int32_t* h) {
    // Without a room the caller gets false and its width and height stay unwritten.
    if (!g_CurrentRoom) return false;
    *w = g_CurrentRoom->width;
    *h = g_CurrentRoom->height;
    return true;
}

bool ViewOnAppSurface(int32_t view) {
    const CRoom* room = g_CurrentRoom;
    if (!room || !room->views || view < 0 || view >= kRoomSlots) return false;
    return room->views[view].enabled && room->views[view].surfaceId == -1;
}

// Room drawing copies the requested flag into this frame's at the start of every frame, so
// between frames the two agree.
void AppSurface(int32_t* w, int32_t* h, bool* enabled) {
    *w = g_RunGlobals.appSurfaceWidth;
    *h = g_RunGlobals.appSurfaceHeight;
    *enabled = g_RunGlobals.appSurfaceEnabled != 0;
}

bool Camera(int32_t id, float viewProj[16], float invViewProj[16]) {
    CCamera* camera = g_CameraManager.Get(id);
    if (!camera) return false;
    // A changed camera must be updated before its inverse is read, or the matrices would describe
    // its earlier state.
    if (camera->IsDirty()) camera->Update();
    Matrix inverse;
    camera->GetInvViewProjMatrix(&inverse);
    std::memcpy(invViewProj, inverse.m, sizeof inverse.m);
    // The forward matrix is the inverse's inverse (a singular one maps nothing).
    Matrix forward;
    std::memcpy(forward.m, invViewProj, sizeof forward.m);
    // The inversion works on a copy, so the inverse already handed out stays intact. If it fails,
    // only the forward matrix becomes the identity, and the call still returns true.
    if (!Matrix_Invert(forward)) Matrix_SetIdentity(forward);
    std::memcpy(viewProj, forward.m, sizeof forward.m);
    return true;
}

}  // namespace

void RequestPauseEvent() { s_pauseRequested = true; }
bool PauseEvent_IsPaused() { return s_paused; }

void PlatformFunctions_SetTickHook(void (*hook)()) { s_tickHook = hook; }

void PlatformFunctions_Tick() {
    // Runs before the pause check, so a pause requested inside the hook takes effect in this same
    // tick.
    if (s_tickHook) s_tickHook();
    // A request before tick 5 makes tick 5 paused and tick 6 ends it; a new request before tick 6
    // keeps the pause going. The two branches must stay exclusive, or one tick would both start
    // and end the pause.
    if (s_pauseRequested) {
        g_DebugConsole->Output("Pause event has been registered for this frame\n");
        s_pauseRequested = false;
        s_paused = true;
    } else if (s_paused) {
        g_DebugConsole->Output("Pause event has been unregistered\n");
        s_paused = false;
    }
}

void IOHosts_Install() {
    g_WindowHost.infoFlags = InfoFlags;
    // The pointer leads into the header's own string, so it holds only while that name is
    // unchanged.
    g_WindowHost.displayName = [] { return g_GameHeader.gameName.c_str(); };
    g_WindowHost.showCursorOption = [] { return g_Options.Flag(kOptionShowCursor); };
    g_WindowHost.allowFullscreenSwitch = [] { return g_Options.Flag(kOptionAltEnter); };
    g_WindowHost.noDirectInput = [] { return CommandLine().noDirectInput; };
    g_WindowHost.optionWord = [] { return uint64_t(g_GeneralHeader.optionWord); };
    g_WindowHost.requestPauseEvent = RequestPauseEvent;
    g_WindowHost.pollJoystickConnection = PollJoystickConnection;
    g_WindowHost.windowSizeChanged = [] { g_WindowResized = true; };
    g_WindowHost.quit = PostQuitToMainWindow;

    g_ViewPortHost.room = CurrentRoom;
    g_ViewPortHost.viewOnAppSurface = ViewOnAppSurface;
    g_ViewPortHost.appSurface = AppSurface;
    g_ViewPortHost.keepAspect = [] { return (g_GameHeader.infoFlags & kInfoKeepAspect) != 0; };
    g_ViewPortHost.newerFormat = [] { return g_GameHeader.newerFormat; };
    g_ViewPortHost.camera = Camera;

    GestureEvents_Install();
}
