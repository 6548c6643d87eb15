// The window back ends behind the window builtins. The platform places a window by its client
// area and measures it by its client size, so a position asked for the client origin is the
// position given to the window, and a size is the client size.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "gfx/gl/GR_D3D_Device.h"
#include "io/Graphics_WindowM.h"
#include "io/Window_Internal.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"

namespace {

SDL_Window* MainSdlWindow() { return static_cast<SDL_Window*>(g_WindowState.window); }

// Without a window it returns false and leaves both outputs as they were, so callers can preset
// the values they want to fall back on.
bool ClientRect(int32_t* w, int32_t* h) {
    SDL_Window* window = MainSdlWindow();
    if (!window) return false;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(window, &cw, &ch);
    *w = cw;
    *h = ch;
    return true;
}

void ReportClientRectFailure() { g_DebugConsole->Output("GetClientRect failed (%d)\n", 1400); }  // no window handle

}  // namespace

// ---- caption and colour ----

const char* Window_GetCaption() { return g_WindowState.caption.c_str(); }

// The caption is stored even while there is no window, and a null text becomes an empty one.
// Window_ApplyCaption can then pass the stored text on once a window exists.
void Window_SetCaption(const char* utf8) {
    g_WindowState.caption = utf8 ? utf8 : "";
    Window_ApplyCaption();
}

void Window_ApplyCaption() {
    MessageBox_SetCaption(g_WindowState.caption);
    if (SDL_Window* window = MainSdlWindow()) SDL_SetWindowTitle(window, g_WindowState.caption.c_str());
}

// The top byte is forced to FF when stored and removed when read: setting 0x112233 stores
// 0xFF112233 and returns 0x112233.
uint32_t Window_GetColour() { return g_WindowState.colour & 0xFFFFFFu; }
void Window_SetColour(uint32_t colour) { g_WindowState.colour = colour | 0xFF000000u; }

// ---- size limits ----

void MainWindow_ApplyLimits() {
    SDL_Window* window = MainSdlWindow();
    // The limits come from the window procedure's answer to WM_GETMINMAXINFO, not straight from
    // g_WindowState. The procedure is asked even without a window; just the SDL calls need one.
    MinMaxInfo info;
    MainWindowProc(window, WM_GETMINMAXINFO, 0, 0, &info);
    if (!window) return;
    // SDL refuses a minimum below 1 (the whole call, both sides): no minimum is 1.
    SDL_SetWindowMinimumSize(window, info.minWidthSet ? info.minTrackWidth : 1,
                             info.minHeightSet ? info.minTrackHeight : 1);
    // No maximum is the largest size the platform takes.
    SDL_SetWindowMaximumSize(window, info.maxWidthSet ? info.maxTrackWidth : 16384, info.maxHeightSet ? info.maxTrackHeight : 16384);
}

// Each of the four setters stores its value and then applies all the limits again. Without a
// window the value is kept in the state.
void Window_SetMinWidth(int32_t value) {
    g_WindowState.minWidth = value;
    MainWindow_ApplyLimits();
}
void Window_SetMinHeight(int32_t value) {
    g_WindowState.minHeight = value;
    MainWindow_ApplyLimits();
}
void Window_SetMaxWidth(int32_t value) {
    g_WindowState.maxWidth = value;
    MainWindow_ApplyLimits();
}
void Window_SetMaxHeight(int32_t value) {
    g_WindowState.maxHeight = value;
    MainWindow_ApplyLimits();
}

// ---- size and position ----

int32_t Window_GetRequestedWidth() { return g_WindowState.requestedWidth; }
int32_t Window_GetRequestedHeight() { return g_WindowState.requestedHeight; }

int32_t Window_GetWidth() {
    int32_t w = 0, h = 0;
    if (!ClientRect(&w, &h)) {
        ReportClientRectFailure();
        return 0;
    }
    return w;
}

// Gives 0 without a window like Window_GetWidth, but reports nothing, so reading both sizes logs
// the failure once.
int32_t Window_GetHeight() {
    int32_t w = 0, h = 0;
    return ClientRect(&w, &h) ? h : 0;
}

// SDL accepts null for the coordinate that is not wanted. Without a window the position is 0.
int32_t Window_GetX() {
    int x = 0;
    if (SDL_Window* window = MainSdlWindow()) SDL_GetWindowPosition(window, &x, nullptr);
    return x;
}

int32_t Window_GetY() {
    int y = 0;
    if (SDL_Window* window = MainSdlWindow()) SDL_GetWindowPosition(window, nullptr, &y);
    return y;
}

bool Window_GetFullscreen() { return GR_D3D_FullscreenRequested(); }

void Window_SetFullscreen(bool on) {
    // Asking for the mode already requested does nothing, so it does not restart the countdown.
    if (on == Window_GetFullscreen()) return;
    if (on) {
        // The stored client size is the fallback when there is no window to measure. The size has
        // to be taken before fullscreen is requested, while it is still the windowed one.
        int32_t w = g_WindowState.clientWidth, h = g_WindowState.clientHeight;
        ClientRect(&w, &h);
        g_WindowState.savedWidth = w;
        g_WindowState.savedHeight = h;
        GR_D3D_SaveWindowedSize(w, h);
    }
    GR_D3D_RequestFullscreen(on);
    g_DisplayChangeCountdown = kDisplayResetFrames;
}

void Window_Center() {
    SDL_Window* window = MainSdlWindow();
    // A fullscreen window is not moved, and the same holds in Window_SetPosition.
    if (Window_GetFullscreen() || !window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_DisplayMode mode;
    // SDL returns a negative index on failure; the first display is used then.
    const int index = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0) return;
    // Half of the space left over on each axis: a 1280 by 720 window on a 1920 by 1080 desktop
    // goes to 320, 180.
    SDL_SetWindowPosition(window, (mode.w - w) / 2, (mode.h - h) / 2);
}

void Window_SetPosition(int32_t x, int32_t y) {
    SDL_Window* window = MainSdlWindow();
    if (Window_GetFullscreen() || !window) return;
    SDL_SetWindowPosition(window, x, y);
}

void Window_SetSize(int32_t w, int32_t h) {
    // A size below 1 on either side is ignored as a whole and leaves the earlier request in place.
    if (w < 1 || h < 1) return;
    // The request is recorded before the early returns, so it is kept also when fullscreen is on
    // or the window already has this size.
    GR_D3D_RequestWindowSize(w, h);
    int32_t cw = 0, ch = 0;
    if (ClientRect(&cw, &ch)) {
        if (cw == w && ch == h) return;
    } else {
        ReportClientRectFailure();
    }
    if (Window_GetFullscreen()) return;
    // Restarts the countdown, with two exceptions: a longer one already running is not shortened,
    // and one that stands at 1 is left to run out.
    if (g_DisplayChangeCountdown <= kDisplayResetFrames && g_DisplayChangeCountdown != 1)
        g_DisplayChangeCountdown = kDisplayResetFrames;
}

// The host is told of a size change on each call, even when the position or size was refused or
// stayed the same.
void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
    Window_SetPosition(x, y);
    Window_SetSize(w, h);
    g_WindowHost.windowSizeChanged();
}

void Window_MouseSet(int32_t x, int32_t y) {
    SDL_Window* window = MainSdlWindow();
    // The pointer is moved just while the window has the focus. The coordinates are relative to
    // the window.
    if (!window || !g_WindowState.focus) return;
    SDL_WarpMouseInWindow(window, x, y);
}

// ---- cursor ----

int32_t Window_CursorIndexForKind(int32_t kind) {
    // Translates a cursor kind to an image index. Several kinds share an image, such as -13 to
    // -18, which all give 11; an unknown kind gives -1.
    switch (kind) {
        case 0:
        case -2:
            return 0;
        case -1:
        case -5:
            return 1;
        case -3:
            return 2;
        case -4:
            return 3;
        case -6:
            return 4;
        case -7:
            return 5;
        case -8:
            return 6;
        case -9:
            return 7;
        case -10:
            return 8;
        case -11:
            return 9;
        case -12:
        case -21:
            return 10;
        case -13:
        case -14:
        case -15:
        case -16:
        case -17:
        case -18:
            return 11;
        case -19:
            return 12;
        case -20:
            return 13;
        case -22:
            return 14;
        default:
            return -1;
    }
}

int32_t Window_GetCursor() { return g_WindowState.cursorKind; }

void Window_SetCursor(int32_t kind) {
    // The kind is stored before it is checked, so Window_GetCursor returns what was set even if it
    // has no image or the cursor option is off.
    g_WindowState.cursorKind = kind;
    const int32_t index = Window_CursorIndexForKind(kind);
    if (index < 0 || !g_WindowHost.showCursorOption()) return;
    // Index 1, from kinds -1 and -5, stands for no cursor: the current cursor becomes -1 and the
    // image is hidden. Kind -4 gives index 3, which is stored and shown.
    g_WindowState.currentCursor = index == 1 ? -1 : index;
    Window_ShowCursorImage(index != 1, Window_CursorImage(index));
}

// ---- visible rectangles ----

int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out) {
    *out = nullptr;
    // Returning 0 leaves the output null. Otherwise the output is a block of eight doubles per
    // display that passes to the caller.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    const int count = SDL_GetNumVideoDisplays();
    if (count <= 0) return 0;
    auto* records = static_cast<double*>(MemAlloc(sizeof(double) * 8 * size_t(count), __FILE__, __LINE__, true));
    if (!records) return 0;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{0, 0, 0, 0};
        SDL_GetDisplayBounds(i, &r);
        double* rec = records + 8 * i;
        const double left = r.x, top = r.y, right = double(r.x) + r.w, bottom = double(r.y) + r.h;
        // The second half of a record holds the display's bounds, with right and bottom as
        // coordinates rather than sizes.
        rec[4] = left;
        rec[5] = top;
        rec[6] = right;
        rec[7] = bottom;
        // The first half is written just when the rectangle overlaps the display; touching edges
        // do not count. For x from 1800 to 2200 over displays at 0 to 1920 and 1920 to 3840, the
        // first record gets 1800 to 1920 and the second 1920 to 2200.
        if (x2 > left && right > x1 && y2 > top && bottom > y1) {
            rec[0] = std::max(x1, left);
            rec[1] = std::max(y1, top);
            rec[2] = std::min(x2, right);
            rec[3] = std::min(y2, bottom);
        }
    }
    *out = records;
    return count;
}
