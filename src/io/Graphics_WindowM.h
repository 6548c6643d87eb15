// The main window, the system's only top-level window, and its window procedure. The procedure
// handles Win32-shaped messages (the codes and wParam/lParam packing below) so that sizing,
// focus, capture, key splitting and the Alt+Enter toggle run as the window rules give them; the
// SDL event handler (Window_Events.cpp) translates each SDL event into those messages. The window
// back ends serving the window builtins (caption, colour, size limits, position, size,
// fullscreen, cursor, visible rectangles) share the WindowState record. Size and fullscreen
// changes never act at once: they leave a pending size or flag and start the display-reset
// countdown, which the main loop turns into a display reset. Main thread only. No SDL types here.
#pragma once

#include <cstdint>
#include <string>

// ---- messages (Win32 codes and packing) ----
enum WindowMessage : uint32_t {
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_GETMINMAXINFO = 0x0024,
    WM_NCACTIVATE = 0x0086,
    WM_NCLBUTTONUP = 0x00A2,
    WM_NCRBUTTONUP = 0x00A5,
    WM_NCMBUTTONUP = 0x00A8,
    WM_NCXBUTTONUP = 0x00AC,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCOMMAND = 0x0112,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_XBUTTONDOWN = 0x020B,
    WM_XBUTTONUP = 0x020C,
    WM_SIZING = 0x0214,
    WM_EXITSIZEMOVE = 0x0232,
    WM_DEVICECHANGE = 0x0219,
};
inline constexpr uint64_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
inline constexpr uint64_t SC_KEYMENU = 0xF100;
inline constexpr uint64_t XBUTTON1 = 1, XBUTTON2 = 2;
inline constexpr int64_t HTCLIENT = 1;
inline constexpr int64_t kLParamRepeatBit = int64_t(1) << 30;
inline constexpr int64_t kLParamExtendedBit = int64_t(1) << 24;

// Virtual keys the procedure splits or tests.
inline constexpr int32_t VK_RETURN = 13;
inline constexpr int32_t VK_CONTROL = 17;
inline constexpr int32_t VK_MENU = 18;
inline constexpr int32_t VK_F4 = 115;
inline constexpr int32_t VK_LCONTROL = 162;
inline constexpr int32_t VK_RCONTROL = 163;
inline constexpr int32_t VK_LMENU = 164;
inline constexpr int32_t VK_RMENU = 165;

inline int64_t MakeLParam(int32_t low, int32_t high) {
    return int64_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

// The tracking sizes WM_GETMINMAXINFO fills (outer window sizes).
struct MinMaxInfo {
    int32_t minTrackWidth = 0, minTrackHeight = 0;
    int32_t maxTrackWidth = 0, maxTrackHeight = 0;
    bool minWidthSet = false, minHeightSet = false, maxWidthSet = false, maxHeightSet = false;
};

// ---- the window record ----
inline constexpr int32_t kCursorImages = 15;

struct WindowState {
    void* window = nullptr;  // the SDL window; none until creation succeeds
    uint32_t windowedStyle = 0;
    int32_t cursorKind = 0;
    int32_t currentCursor = -1;  // index into the cursor table, -1 none
    int32_t captureCount = 0;
    bool sizing = false;
    bool ignoreNextSize = true;
    int32_t displayWidth = 0, displayHeight = 0;  // the drawing size
    int32_t requestedWidth = 640, requestedHeight = 480;
    int32_t savedWidth = -1, savedHeight = -1;
    int32_t minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
    std::string caption;
    uint32_t colour = 0xFF000000u;
    // The back end's client size (kept current from every size the window reports) and the outer
    // size the window was made with.
    int32_t clientWidth = 0, clientHeight = 0;
    int32_t outerWidth = 0, outerHeight = 0;
    bool borderless = false;
    // The shared section: focus and the fullscreen mode as the back end keeps it.
    uint8_t focus = 0;
};
extern WindowState g_WindowState;
// The display-reset countdown: the main loop updates the window size while it is above 1 and
// resets the display when it reaches 1.
extern int32_t g_DisplayChangeCountdown;

inline constexpr int32_t kDisplayResetFrames = 10;
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t kStyleSizeable = 0x00CF0000u;
inline constexpr uint32_t kStyleFixed = 0x00CA0000u;

// Information flags of the general header read here.
inline constexpr uint32_t kInfoStartFullscreen = 0x1;
inline constexpr uint32_t kInfoKeepAspect = 0x10;
inline constexpr uint32_t kInfoShowCursor = 0x20;
inline constexpr uint32_t kInfoSizeable = 0x40;
inline constexpr uint32_t kInfoBorderless = 0x4000;

// The frame the platform draws around a window with borders (caption and two frames), which a
// window that must fit the screen leaves room for.
inline constexpr int32_t kCaptionHeight = 23;
inline constexpr int32_t kFrameThickness = 8;

// What the window asks of the game above it.
struct WindowHost {
    uint32_t (*infoFlags)();     // the header's information flags ("-inawindow" applied)
    const char* (*displayName)();  // null or "" when the data file gives none
    bool (*showCursorOption)();
    bool (*allowFullscreenSwitch)();
    bool (*noDirectInput)();
    uint64_t (*optionWord)();    // the header's 64-bit option word (all bits when it has none)
    void (*requestPauseEvent)();
    void (*pollJoystickConnection)();
    void (*windowSizeChanged)();  // the step's draw-resize flag
    void (*quit)();               // WM_QUIT: the running flag goes
};
extern WindowHost g_WindowHost;
void WindowHost_SetDefaults();

// ---- creation and the procedure ----
// Clamps a requested window size to a screen of sw x sh, leaving `allowance` rows for the frame;
// with keep-aspect the other side shrinks by the same factor (single precision, truncated).
void MainWindow_FitSize(int32_t* w, int32_t* h, int32_t sw, int32_t sh, int32_t allowance, bool keepAspect);
// Builds the window once at start-up; null when it could not be made (or headless: no window).
void* CreateMainWindow(int32_t width, int32_t height);
void* MainWindow_Handle();
int64_t MainWindowProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam, MinMaxInfo* minMax = nullptr);
void Window_Destroy(void* window);
void MainWindow_Destroy();  // Window_Destroy of the main window when it exists
void Window_BringToFront();
bool Window_IsMainWindowActive();

// The message pump: every waiting SDL event through the procedure (WM_QUIT reaches the host).
void Window_PumpMessages();

// The window's own view of the keyboard, from events only: the replacement of GetKeyState.
bool Window_PhysicalKeyDown(int32_t key);
// Forgets every physically held key (a new run or a test).
void Window_ResetPhysicalKeys();
// A synthesised key-down or key-up of a virtual key, queued for the window like a typed key: no
// system-wide injection exists here, so only this window sees it, at its next message pump. False
// when no key of the keyboard gives that code or no event queue runs.
bool Window_InjectKey(int32_t vk, bool down);
// The Num Lock toggle as the window's keyboard state keeps it; setting it changes that state only.
bool Window_NumLockOn();
void Window_SetNumLock(bool on);

// ---- back ends ----
const char* Window_GetCaption();
void Window_SetCaption(const char* utf8);
void Window_ApplyCaption();
uint32_t Window_GetColour();
void Window_SetColour(uint32_t colour);
void Window_SetMinWidth(int32_t value);
void Window_SetMinHeight(int32_t value);
void Window_SetMaxWidth(int32_t value);
void Window_SetMaxHeight(int32_t value);
int32_t Window_GetRequestedWidth();
int32_t Window_GetRequestedHeight();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
int32_t Window_GetX();
int32_t Window_GetY();
bool Window_GetFullscreen();
void Window_SetFullscreen(bool on);
void Window_Center();
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void Window_MouseSet(int32_t x, int32_t y);
int32_t Window_GetCursor();
void Window_SetCursor(int32_t kind);
// Count of display outputs; `out` receives count x 8 doubles (owned by the caller, MemFree), or
// null when there are none.
int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** out);
// The cursor table index a cursor kind selects, -1 for a kind that changes nothing.
int32_t Window_CursorIndexForKind(int32_t kind);
