// Window creation and the window procedure. The procedure is written against Win32-shaped
// messages; what the platform's default handling would do for the few messages that fall through
// to it with an effect (Alt+F4 closing the window) is done by DefaultHandling below.
#include "io/Graphics_WindowM.h"

#include <SDL.h>

#include <cstring>

#include "gfx/gl/GR_D3D_Device.h"
#include "io/Gamepad_Table.h"
#include "io/IO_Main.h"
#include "io/Joystick_Devices.h"
#include "io/Window_Internal.h"
#include "platform/Console.h"
#include "platform/MessageBox.h"

// Builds the SDL window and turns Win32-shaped messages into posted input, changes of
// g_WindowState and calls to the game through g_WindowHost. CreateMainWindow resets the record,
// fits the size to the screen and creates the window and cursors; MainWindowProc then works on
// that record until MainWindow_Destroy takes it all down. Keys, buttons and wheel turns go to the
// IO_Post functions, whose pending state the next step picks up. A size change only requests a
// size from the device and sets g_DisplayChangeCountdown. Both host tables get their defaults
// before main runs, so their entries can be called without null checks.
WindowState g_WindowState;
int32_t g_DisplayChangeCountdown = 0;

namespace {

uint32_t NoFlags() { return 0; }
const char* NoName() { return nullptr; }
bool True() { return true; }
bool False() { return false; }
void Nothing() {}
uint64_t AllOptions() { return ~uint64_t(0); }

// Held keys by virtual key code. Window_SetPhysicalKey writes them and Modifiers reads them, so a
// key's state must be set before its message is sent if the modifier mask is to include it.
bool s_physicalKeys[kKeyCount];
SDL_Cursor* s_cursors[kCursorImages];
// True only when CreateMainWindow itself started SDL video, so that MainWindow_Destroy leaves a
// subsystem started elsewhere running.
bool s_videoStarted = false;

SDL_Window* Sdl(void* window) { return static_cast<SDL_Window*>(window); }

// Bit mask of held modifiers: Shift 1, Alt 2, Ctrl 4. Ctrl and Shift together give 5.
int32_t Modifiers() {
    return (s_physicalKeys[VK_SHIFT] ? 1 : 0) | (s_physicalKeys[VK_MENU] ? 2 : 0) | (s_physicalKeys[VK_CONTROL] ? 4 : 0);
}

// The key split of WM_KEYDOWN and WM_KEYUP: Alt and Ctrl post the generic key and then their side.
void PostKey(bool down, int32_t vk, int64_t lParam) {
    const bool extended = (lParam & kLParamExtendedBit) != 0;
    const bool repeat = (lParam & kLParamRepeatBit) != 0;
    auto post = [down, repeat](int32_t key) {
        if (down) IO_PostKeyDown(key, Modifiers(), repeat);
        else IO_PostKeyUp(key, Modifiers());
    };
    // The generic key goes first so that the side ends up as the current key. Right Ctrl posts 17,
    // then 163; on release 17 is already up when 163 goes, so the current key falls to 0 instead
    // of back to 17. Shift is not split here: IOSwapInput derives its sides.
    post(vk);
    if (vk == VK_MENU) post(extended ? VK_RMENU : VK_LMENU);
    else if (vk == VK_CONTROL) post(extended ? VK_RCONTROL : VK_LCONTROL);
}

int32_t ButtonOf(uint32_t message, uint64_t wParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            return 1;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            return 2;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_NCMBUTTONUP:
            return 3;
        default:
            // The X buttons share one message and carry their number in the high word of wParam: 2
            // gives button 5, anything else button 4.
            return ((wParam >> 16) & 0xFFFF) == XBUTTON2 ? 5 : 4;
    }
}

// The platform's default handling of the messages that reach it with an effect here.
int64_t DefaultHandling(void* window, uint32_t message, uint64_t wParam, int64_t) {
    // Re-enters the procedure with WM_CLOSE. That case returns without coming back here, so the
    // recursion is one level deep.
    if (message == WM_SYSKEYDOWN && wParam == uint64_t(VK_F4)) return MainWindowProc(window, WM_CLOSE, 0, 0);
    return 0;
}

// Sets the count instead of adding to it, so a call during a running countdown starts it over at
// the full length.
void StartDisplayReset() { g_DisplayChangeCountdown = kDisplayResetFrames; }

void ApplyCurrentCursor() {
    // A negative index and an empty table slot both end as a hidden cursor. Only the lower bound
    // is tested, so whoever sets currentCursor must keep it below kCursorImages.
    SDL_Cursor* image = g_WindowState.currentCursor >= 0 ? s_cursors[g_WindowState.currentCursor] : nullptr;
    Window_ShowCursorImage(image != nullptr, image);
}

}  // namespace

WindowHost g_WindowHost;

void WindowHost_SetDefaults() {
    // The initialiser is positional and must follow the field order of WindowHost. The last four
    // slots share one type, so the compiler would not notice a swap among them.
    g_WindowHost = {NoFlags, NoName, True, True, False, AllOptions, Nothing, Nothing, Nothing, Nothing};
}

namespace {
// Adds the window's position to the last posted pointer position, so the result moves with mouse
// messages and is not a fresh query. With no window the origin is 0, 0.
void DesktopCursor(int32_t* x, int32_t* y) {
    int wx = 0, wy = 0;
    if (g_WindowState.window) SDL_GetWindowPosition(Sdl(g_WindowState.window), &wx, &wy);
    *x = wx + g_InputState.pendingX;
    *y = wy + g_InputState.pendingY;
}
// Runs during static initialisation. g_InputHost's own initialiser holds only function addresses
// and is therefore applied earlier, so these entries win whichever file initialises first.
const bool s_hostDefaults = [] {
    WindowHost_SetDefaults();
    g_InputHost = {Window_PhysicalKeyDown, DesktopCursor};
    return true;
}();
}  // namespace

// ---- physical keys ----

bool Window_PhysicalKeyDown(int32_t key) { return key >= 0 && key < kKeyCount && s_physicalKeys[key]; }
void Window_ResetPhysicalKeys() { std::memset(s_physicalKeys, 0, sizeof s_physicalKeys); }
void Window_SetPhysicalKey(int32_t key, bool down) {
    // Codes outside the table are dropped, and Window_PhysicalKeyDown reports them as not held.
    if (key >= 0 && key < kKeyCount) s_physicalKeys[key] = down;
}

void Window_ShowCursorImage(bool visible, void* image) {
    // Without a running video subsystem there is no cursor to change, so headless callers need no
    // check of their own. Visible with a null image shows whichever cursor was set last.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (visible && image) SDL_SetCursor(static_cast<SDL_Cursor*>(image));
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}
void* Window_CursorImage(int32_t index) { return index >= 0 && index < kCursorImages ? s_cursors[index] : nullptr; }

// ---- creation ----

void MainWindow_FitSize(int32_t* w, int32_t* h, int32_t sw, int32_t sh, int32_t allowance, bool keepAspect) {
    // Width is fitted first and the height test then sees the reduced height. With keep-aspect,
    // 2048 x 1536 on a 1024 x 576 screen with no allowance becomes 1024 x 768, then 768 x 576. In
    // both steps the other side is computed before the clamped one is overwritten, since the
    // factor needs the old value.
    if (*w > sw) {
        if (keepAspect) *h = int32_t(float(sw) / float(*w) * float(*h));
        *w = sw;
    }
    if (*h > sh - allowance) {
        if (keepAspect) *w = int32_t(float(sh - allowance) / float(*h) * float(*w));
        *h = sh - allowance;
    }
}

void* CreateMainWindow(int32_t width, int32_t height) {
    WindowState& s = g_WindowState;
    // Everything returns to its defaults, including ignoreNextSize = true. The old window pointer
    // is overwritten without being destroyed, so an earlier window has to go through
    // MainWindow_Destroy first.
    s = WindowState{};
    g_DisplayChangeCountdown = 0;
    // A headless run still records its size, unclamped, so that code reading the drawing or client
    // size finds the requested values. The null result is the same as on failure.
    if (MessageBox_IsHeadless()) {
        s.requestedWidth = width;
        s.requestedHeight = height;
        s.displayWidth = s.clientWidth = width;
        s.displayHeight = s.clientHeight = height;
        return nullptr;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The player handles SIGINT and SIGTERM itself (its quit request).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The hint above has to be set before this call, because SDL looks at it while starting
        // up.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            g_ReleaseConsole->Output("Failed to create mainwindow\n");
            return nullptr;
        }
        s_videoStarted = true;
    }
    const uint32_t info = g_WindowHost.infoFlags();
    const bool keepAspect = (info & kInfoKeepAspect) != 0;
    s.borderless = (info & kInfoBorderless) != 0;

    // If the desktop mode cannot be read, the request itself serves as the screen size, which
    // leaves the width unclamped.
    int32_t sw = width, sh = height;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        sw = mode.w;
        sh = mode.h;
    }
    int32_t w = width, h = height;
    // A window with borders gives up 23 + 2 * 8 = 39 rows to its frame; a borderless one may use
    // the full height.
    MainWindow_FitSize(&w, &h, sw, sh, s.borderless ? 0 : kCaptionHeight + 2 * kFrameThickness, keepAspect);

    s.displayWidth = s.outerWidth = s.clientWidth = w;
    s.displayHeight = s.outerHeight = s.clientHeight = h;
    // Borderless takes precedence over sizeable, here and in the SDL flags below.
    s.windowedStyle = s.borderless ? WS_POPUP : ((info & kInfoSizeable) ? kStyleSizeable : kStyleFixed);
    s.requestedWidth = width;
    s.requestedHeight = height;
    const bool startFullscreen = (info & kInfoStartFullscreen) != 0;
    // Keeps the size as requested, before fitting. Without a fullscreen start both saved values
    // stay at -1.
    if (startFullscreen) {
        s.savedWidth = width;
        s.savedHeight = height;
    }

    // The client rectangle is centred; the platform places windows by their client area.
    const int32_t left = (sw - w) / 2, top = (sh - h) / 2;
    g_TraceConsole->Output("AdjustWindowRectEx\n");
    g_TraceConsole->Output("RegisterClassEx\n");
    g_TraceConsole->Output("CreateWindowEx\n");
    // The window starts hidden; Window_BringToFront shows it.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (startFullscreen || s.borderless) flags |= SDL_WINDOW_BORDERLESS;
    else if (info & kInfoSizeable) flags |= SDL_WINDOW_RESIZABLE;
    // These attributes must be set before SDL_CreateWindow, which chooses the window's pixel
    // format from them. Setting them afterwards would not affect this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A zero or negative size is raised to 1 for SDL only; the record keeps the fitted value.
    SDL_Window* window = SDL_CreateWindow("", left, top, w > 0 ? w : 1, h > 0 ? h : 1, flags);
    // On failure the record keeps its sizes but has no window. Video stays started until
    // MainWindow_Destroy ends it.
    if (!window) {
        g_ReleaseConsole->Output("Failed to create mainwindow\n");
        return nullptr;
    }
    s.window = window;
    const char* name = g_WindowHost.displayName();
    Window_SetCaption(name && *name ? name : "Made with Tarvex: Pandim");

    // The cursor shows only if both the header flag and the option allow it; otherwise the index
    // is -1 and ApplyCurrentCursor hides it.
    if ((info & kInfoShowCursor) && g_WindowHost.showCursorOption()) {
        s.currentCursor = 0;
        s.cursorKind = 0;
    } else {
        s.currentCursor = -1;
        s.cursorKind = -1;
    }
    // The position in this list is the cursor table index that currentCursor uses, so reordering
    // it changes which image an index selects. Entry 1 only holds its place and is never created.
    static const SDL_SystemCursor kImages[kCursorImages] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL};
    for (int32_t i = 0; i < kCursorImages; ++i) {
        // Slots that are already filled are kept, so a repeated creation does not leak cursors.
        if (!s_cursors[i] && i != 1) s_cursors[i] = SDL_CreateSystemCursor(kImages[i]);  // 1 is "none"
    }
    // Must follow the loop, which fills the table this call reads.
    ApplyCurrentCursor();
    MainWindow_ApplyLimits();
    Joystick_Start();
    return window;
}

void* MainWindow_Handle() { return g_WindowState.window; }

void Window_Destroy(void* window) {
    if (!window) return;
    // The procedure sees WM_DESTROY while the window still exists, and this tells the host to
    // quit. The record's pointer is left for the caller to clear.
    MainWindowProc(window, WM_DESTROY, 0, 0);
    SDL_DestroyWindow(Sdl(window));
}

void MainWindow_Destroy() {
    Joystick_Stop();
    // The joysticks closed with the window: pads still in the table are lost.
    XInput_Detect();
    // The table behind DirectInput is rescanned only when that path is enabled; the XInput one is
    // refreshed regardless.
    if (Gamepad_DirectInputEnabled()) DInput_Rescan();
    if (g_WindowState.window) Window_Destroy(g_WindowState.window);
    g_WindowState.window = nullptr;
    // Cursors belong to the video subsystem and are freed before it ends. Clearing each slot lets
    // a later CreateMainWindow build it again.
    for (SDL_Cursor*& cursor : s_cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    if (s_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_videoStarted = false;
    Window_ResetPhysicalKeys();
}

void Window_BringToFront() {
    SDL_Window* window = Sdl(g_WindowState.window);
    if (!window) return;
    // Needed as well as the raise, because the window is created hidden.
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    // Through topmost and back: window managers that refuse a plain raise honour this.
    SDL_SetWindowAlwaysOnTop(window, SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(window, SDL_FALSE);
}

// With no window the answer is true, so a headless run does not count as being in the background.
bool Window_IsMainWindowActive() { return g_WindowState.focus != 0 || !g_WindowState.window; }

// ---- the window procedure ----

int64_t MainWindowProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam, MinMaxInfo* minMax) {
    WindowState& s = g_WindowState;
    switch (message) {
        case WM_DESTROY:
            g_WindowHost.quit();
            return DefaultHandling(window, message, wParam, lParam);
        case WM_CLOSE:
            g_WindowHost.quit();
            return 0;
        case WM_SIZE: {
            // Sizes are ignored during a border drag, which reports once at WM_EXITSIZEMOVE,
            // during the device's own resize, in fullscreen and when minimised.
            if (s.sizing || g_GR_D3D_Resizing || Window_GetFullscreen() || (wParam != SIZE_RESTORED && wParam != SIZE_MAXIMIZED))
                return DefaultHandling(window, message, wParam, lParam);
            // Swallows one size message after creation, since the record starts with this flag
            // set.
            if (s.ignoreNextSize) {
                s.ignoreNextSize = false;
                return 0;
            }
            g_WindowHost.windowSizeChanged();
            // While a countdown is running the host still hears of the change, but no new size is
            // requested.
            if (g_DisplayChangeCountdown <= 0) {
                int32_t cw = int32_t(lParam & 0xFFFF), ch = int32_t((lParam >> 16) & 0xFFFF);
                // Width is in the low word and height in the high one: 0x02580320 is 800 x 600. If
                // either is 0, both are sent as -1.
                if (cw == 0 || ch == 0) cw = ch = -1;
                GR_D3D_RequestWindowSize(cw, ch);
                StartDisplayReset();
            }
            return 0;
        }
        case WM_ACTIVATE:
            // Asks for a pause only when the window is deactivated and lParam names no other
            // window.
            if ((wParam & 0xFFFF) == 0 && lParam == 0) g_WindowHost.requestPauseEvent();
            // A fullscreen window minimises when it loses activation and is restored when it gets
            // it back.
            if (Window_GetFullscreen() && window) {
                if ((wParam & 0xFFFF) != 0) SDL_RestoreWindow(Sdl(window));
                else SDL_MinimizeWindow(Sdl(window));
            }
            return DefaultHandling(window, message, wParam, lParam);
        case WM_SETFOCUS:
            s.focus = 1;
            return 0;
        case WM_KILLFOCUS:
            s.focus = 0;
            return 0;
        case WM_ACTIVATEAPP:
            // Clears in both directions: a key held while switching away is released in another
            // application, so its key-up never arrives here and it would stay down. The typed text
            // is kept.
            IO_ClearKeys();
            IO_ClearDevice(0);
            s.focus = wParam != 0;
            return DefaultHandling(window, message, wParam, lParam);
        case WM_SETCURSOR:
            // Outside the client area the cursor is left alone. Returning 1 tells the sender that
            // the cursor has been set.
            if ((lParam & 0xFFFF) != HTCLIENT) return DefaultHandling(window, message, wParam, lParam);
            if (g_WindowHost.showCursorOption()) ApplyCurrentCursor();
            else Window_ShowCursorImage(false, nullptr);
            return 1;
        case WM_ERASEBKGND:
            return 1;
        case WM_GETMINMAXINFO:
            // Limits are kept as client sizes but tracked as outer sizes, so the frame difference
            // is added: client 800, outer 816 and minimum 320 give 336. A limit of 0 or less
            // leaves its flag unset.
            if (minMax && s.clientWidth > 0) {
                const int32_t dx = s.outerWidth - s.clientWidth, dy = s.outerHeight - s.clientHeight;
                if (s.minWidth > 0) minMax->minTrackWidth = s.minWidth + dx, minMax->minWidthSet = true;
                if (s.minHeight > 0) minMax->minTrackHeight = s.minHeight + dy, minMax->minHeightSet = true;
                if (s.maxWidth > 0) minMax->maxTrackWidth = s.maxWidth + dx, minMax->maxWidthSet = true;
                if (s.maxHeight > 0) minMax->maxTrackHeight = s.maxHeight + dy, minMax->maxHeightSet = true;
            }
            return DefaultHandling(window, message, wParam, lParam);
        case WM_NCACTIVATE:
            // Activation without a preceding focus message takes the input focus itself.
            if (s.focus == 0 && wParam == 1) {
                s.focus = 1;
                if (window) SDL_SetWindowInputFocus(Sdl(window));
            }
            // Fullscreen is wanted but the device is not in it, so a display reset is started to
            // bring the two together.
            if (Window_GetFullscreen() && !GR_D3D_IsFullscreen()) {
                g_DebugConsole->Output("Trying to reset display as we're not in fullscreen\n");
                StartDisplayReset();
            }
            return DefaultHandling(window, message, wParam, lParam);
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Alt+F4 closes the window and is not posted as a key press.
            if (message == WM_SYSKEYDOWN && wParam == uint64_t(VK_F4)) return DefaultHandling(window, message, wParam, lParam);
            PostKey(true, int32_t(wParam), lParam);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            PostKey(false, int32_t(wParam), lParam);
            return 0;
        case WM_CHAR:
            IO_PostChar(uint32_t(wParam));
            return 0;
        case WM_SYSCOMMAND:
            // Win32 uses the low four bits of the command internally, so they are masked off.
            // Alt+Enter counts as handled even when the host refuses the switch.
            if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == VK_RETURN) {
                if (g_WindowHost.allowFullscreenSwitch()) Window_SetFullscreen(!Window_GetFullscreen());
                return 0;
            }
            return DefaultHandling(window, message, wParam, lParam);
        case WM_MOUSEMOVE:
            // The signed casts keep positions left of or above the window negative, as happens
            // during capture: 0xFFFB becomes -5.
            IO_PostMouseMove(int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF));
            return DefaultHandling(window, message, wParam, lParam);
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            // Capture starts with the first button and lasts until the last is up. Left down,
            // right down, left up leaves the count at 1, so a drag with the right button goes on.
            if (s.captureCount++ == 0 && window) SDL_CaptureMouse(SDL_TRUE);
            IO_PostButtonDown(ButtonOf(message, wParam), int32_t(lParam & 0xFFFF), int32_t((lParam >> 16) & 0xFFFF));
            return DefaultHandling(window, message, wParam, lParam);
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_XBUTTONUP:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONUP:
        case WM_NCMBUTTONUP:
        case WM_NCXBUTTONUP:
            // A release with no counted press, such as one after a press outside the client area,
            // would take the count below 0; it is reset so that the next press captures again.
            if (--s.captureCount <= 0) {
                s.captureCount = 0;
                if (window) SDL_CaptureMouse(SDL_FALSE);
            }
            IO_PostButtonUp(ButtonOf(message, wParam), int32_t(lParam & 0xFFFF), int32_t((lParam >> 16) & 0xFFFF));
            return DefaultHandling(window, message, wParam, lParam);
        case WM_MOUSEWHEEL: {
            // Only the sign matters, so a large delta posts the same single wheel event as a small
            // one.
            const int16_t delta = int16_t((wParam >> 16) & 0xFFFF);
            int32_t handled = 0;
            if (delta > 0) IO_PostWheelUp(Modifiers(), 0, &handled);
            else if (delta < 0) IO_PostWheelDown(Modifiers(), 0, &handled);
            return handled ? 0 : 1;
        }
        case WM_SIZING:
            s.sizing = true;
            return 0;
        case WM_EXITSIZEMOVE:
            if (s.sizing) {
                s.sizing = false;
                g_WindowHost.windowSizeChanged();
                // This message carries no size, so the recorded client size is used, at least 1 x
                // 1. Unlike WM_SIZE, the end of a drag requests a size even while a countdown is
                // running.
                GR_D3D_RequestWindowSize(s.clientWidth > 1 ? s.clientWidth : 1, s.clientHeight > 1 ? s.clientHeight : 1);
                StartDisplayReset();
            }
            return 0;
        case WM_DEVICECHANGE:
            // The pad tables are refreshed before the host is asked to poll for connection
            // changes.
            XInput_Detect();
            if (Gamepad_DirectInputEnabled()) DInput_Rescan();
            g_WindowHost.pollJoystickConnection();
            return DefaultHandling(window, message, wParam, lParam);
        default:
            return DefaultHandling(window, message, wParam, lParam);
    }
}
