// SDL2, opened when the first window, sound, pad, message box or clipboard use needs it (see
// LazyLibrary), not linked: a run that never uses any of them (a headless run, the benchmarks'
// children) maps neither SDL2 nor the display-server and sound-server libraries it links itself
// (X11, Wayland, PulseAudio, ALSA and theirs).
//
// This file defines, with C linkage, every SDL function the program calls, each forwarding to the
// library's own through one table, so that callers keep SDL's names and headers. The definitions
// stay inside the executable: nothing it links refers to them, so the linker does not export
// them and they never take the place of SDL's functions for SDL itself or for a library that
// links SDL2 (see the test SdlLibrary.NotExported).
//
// Most functions open the library on their first call. The few that a run without a window, sound
// or pad still calls are answered here while the library is not open, as SDL answers them before
// any of its subsystems started: SDL_WasInit (nothing started), SDL_QuitSubSystem (nothing to
// stop), SDL_PollEvent (no event), the clipboard (SDL's "video subsystem must be initialized"),
// SDL_GetError and SDL_free. When the library cannot be opened, every function answers as SDL
// does on a failure (-1, null, 0 or false) and SDL_GetError says why it could not be opened.
#include "platform/SdlLibrary.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/LazyLibrary.h"

// X(return type, name, (parameters), (arguments)): the functions opened on first use, every one the
// program calls and the few more its tests call (virtual pads, the window's limits and title).
#define TARVEX_SDL_OPENING(X)                                                                              \
    X(int, SDL_CaptureMouse, (SDL_bool enabled), (enabled))                                                \
    X(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))                                          \
    X(SDL_Cursor*, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id))                                    \
    X(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),        \
      (title, x, y, w, h, flags))                                                                          \
    X(void, SDL_DestroyWindow, (SDL_Window * window), (window))                                            \
    X(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor))                                               \
    X(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))                                \
    X(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))                                      \
    X(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))                 \
    X(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))            \
    X(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))                               \
    X(int, SDL_GL_SetSwapInterval, (int interval), (interval))                                             \
    X(void, SDL_GL_SwapWindow, (SDL_Window * window), (window))                                            \
    X(SDL_GameControllerType, SDL_GameControllerTypeForIndex, (int joystick_index), (joystick_index))      \
    X(const char*, SDL_GetAudioDeviceName, (int index, int iscapture), (index, iscapture))                 \
    X(int, SDL_GetCurrentDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))     \
    X(int, SDL_GetDesktopDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))     \
    X(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))                 \
    X(int, SDL_GetDisplayDPI, (int displayIndex, float* ddpi, float* hdpi, float* vdpi),                   \
      (displayIndex, ddpi, hdpi, vdpi))                                                                    \
    X(Uint32, SDL_GetGlobalMouseState, (int* x, int* y), (x, y))                                           \
    X(SDL_Keymod, SDL_GetModState, (), ())                                                                 \
    X(int, SDL_GetNumAudioDevices, (int iscapture), (iscapture))                                           \
    X(int, SDL_GetNumVideoDisplays, (), ())                                                                \
    X(const char*, SDL_GetScancodeName, (SDL_Scancode scancode), (scancode))                               \
    X(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))                                     \
    X(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))                                         \
    X(void, SDL_GetWindowMaximumSize, (SDL_Window * window, int* w, int* h), (window, w, h))               \
    X(void, SDL_GetWindowMinimumSize, (SDL_Window * window, int* w, int* h), (window, w, h))               \
    X(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))                  \
    X(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))                      \
    X(const char*, SDL_GetWindowTitle, (SDL_Window * window), (window))                                    \
    X(int, SDL_InitSubSystem, (Uint32 flags), (flags))                                                     \
    X(int, SDL_JoystickAttachVirtual, (SDL_JoystickType type, int naxes, int nbuttons, int nhats),         \
      (type, naxes, nbuttons, nhats))                                                                      \
    X(int, SDL_JoystickAttachVirtualEx, (const SDL_VirtualJoystickDesc* desc), (desc))                     \
    X(void, SDL_JoystickClose, (SDL_Joystick * joystick), (joystick))                                      \
    X(int, SDL_JoystickDetachVirtual, (int device_index), (device_index))                                  \
    X(SDL_Joystick*, SDL_JoystickFromInstanceID, (SDL_JoystickID instance_id), (instance_id))              \
    X(SDL_bool, SDL_JoystickGetAttached, (SDL_Joystick * joystick), (joystick))                            \
    X(Sint16, SDL_JoystickGetAxis, (SDL_Joystick * joystick, int axis), (joystick, axis))                  \
    X(Uint8, SDL_JoystickGetButton, (SDL_Joystick * joystick, int button), (joystick, button))             \
    X(SDL_JoystickGUID, SDL_JoystickGetDeviceGUID, (int device_index), (device_index))                     \
    X(SDL_JoystickID, SDL_JoystickGetDeviceInstanceID, (int device_index), (device_index))                 \
    X(Uint16, SDL_JoystickGetDeviceProduct, (int device_index), (device_index))                            \
    X(Uint16, SDL_JoystickGetDeviceVendor, (int device_index), (device_index))                             \
    X(SDL_JoystickGUID, SDL_JoystickGetGUID, (SDL_Joystick * joystick), (joystick))                        \
    X(Uint8, SDL_JoystickGetHat, (SDL_Joystick * joystick, int hat), (joystick, hat))                      \
    X(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick))                       \
    X(const char*, SDL_JoystickName, (SDL_Joystick * joystick), (joystick))                                \
    X(int, SDL_JoystickNumAxes, (SDL_Joystick * joystick), (joystick))                                     \
    X(int, SDL_JoystickNumButtons, (SDL_Joystick * joystick), (joystick))                                  \
    X(int, SDL_JoystickNumHats, (SDL_Joystick * joystick), (joystick))                                     \
    X(SDL_Joystick*, SDL_JoystickOpen, (int device_index), (device_index))                                 \
    X(int, SDL_JoystickRumble,                                                                             \
      (SDL_Joystick * joystick, Uint16 low_frequency_rumble, Uint16 high_frequency_rumble,                 \
       Uint32 duration_ms),                                                                                \
      (joystick, low_frequency_rumble, high_frequency_rumble, duration_ms))                                \
    X(int, SDL_JoystickSetVirtualAxis, (SDL_Joystick * joystick, int axis, Sint16 value),                  \
      (joystick, axis, value))                                                                             \
    X(int, SDL_JoystickSetVirtualButton, (SDL_Joystick * joystick, int button, Uint8 value),               \
      (joystick, button, value))                                                                           \
    X(int, SDL_JoystickSetVirtualHat, (SDL_Joystick * joystick, int hat, Uint8 value),                     \
      (joystick, hat, value))                                                                              \
    X(void, SDL_MinimizeWindow, (SDL_Window * window), (window))                                           \
    X(int, SDL_NumJoysticks, (), ())                                                                       \
    X(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                              \
      (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,           \
       int allowed_changes),                                                                               \
      (device, iscapture, desired, obtained, allowed_changes))                                             \
    X(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))                  \
    X(int, SDL_PushEvent, (SDL_Event * event), (event))                                                    \
    X(void, SDL_RaiseWindow, (SDL_Window * window), (window))                                              \
    X(void, SDL_RestoreWindow, (SDL_Window * window), (window))                                            \
    X(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor))                                                \
    X(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))                         \
    X(void, SDL_SetModState, (SDL_Keymod modstate), (modstate))                                            \
    X(void, SDL_SetWindowAlwaysOnTop, (SDL_Window * window, SDL_bool on_top), (window, on_top))            \
    X(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))                  \
    X(int, SDL_SetWindowInputFocus, (SDL_Window * window), (window))                                       \
    X(void, SDL_SetWindowMaximumSize, (SDL_Window * window, int max_w, int max_h), (window, max_w, max_h)) \
    X(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h)) \
    X(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))                    \
    X(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))                        \
    X(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))                 \
    X(int, SDL_ShowCursor, (int toggle), (toggle))                                                         \
    X(int, SDL_ShowMessageBox, (const SDL_MessageBoxData* messageboxdata, int* buttonid),                  \
      (messageboxdata, buttonid))                                                                          \
    X(int, SDL_ShowSimpleMessageBox,                                                                       \
      (Uint32 flags, const char* title, const char* message, SDL_Window* window),                          \
      (flags, title, message, window))                                                                     \
    X(void, SDL_ShowWindow, (SDL_Window * window), (window))                                               \
    X(int, SDL_WarpMouseGlobal, (int x, int y), (x, y))                                                    \
    X(void, SDL_WarpMouseInWindow, (SDL_Window * window, int x, int y), (window, x, y))

// The functions answered without the library while it is not open.
#define TARVEX_SDL_ANSWERED(X)                               \
    X(Uint32, SDL_WasInit, (Uint32 flags), (flags))          \
    X(void, SDL_QuitSubSystem, (Uint32 flags), (flags))      \
    X(int, SDL_PollEvent, (SDL_Event * event), (event))      \
    X(SDL_bool, SDL_HasClipboardText, (), ())                \
    X(char*, SDL_GetClipboardText, (), ())                   \
    X(int, SDL_SetClipboardText, (const char* text), (text)) \
    X(const char*, SDL_GetError, (), ())                     \
    X(void, SDL_free, (void* mem), (mem))

namespace {

struct SdlFunctions {
#define TARVEX_SDL_FIELD(ret, name, params, args) decltype(&::name) name;
    TARVEX_SDL_OPENING(TARVEX_SDL_FIELD)
    TARVEX_SDL_ANSWERED(TARVEX_SDL_FIELD)
#undef TARVEX_SDL_FIELD
};

SdlFunctions s_functions{};

const char* const kNames[] = {"libSDL2-2.0.so.0", nullptr};

#define TARVEX_SDL_SYMBOL(ret, name, params, args) TARVEX_LAZY_SYMBOL("", s_functions, name),
const LazyLibrary::Symbol kSymbols[] = {TARVEX_SDL_OPENING(TARVEX_SDL_SYMBOL)
                                            TARVEX_SDL_ANSWERED(TARVEX_SDL_SYMBOL)};
#undef TARVEX_SDL_SYMBOL

// SDL2's calls into the display and sound servers' libraries (hundreds of functions, few of them
// used by a run) are bound as the program's own libraries are, on first call: binding them all
// at the open made the start of a run with sound 17% more instructions than linking SDL2
// (callgrind, the example game's start-up, 32.7 against 28.0 M; 28.6 M bound on first call).
LazyLibrary s_library(kNames, kSymbols, sizeof kSymbols / sizeof kSymbols[0],
                      LazyLibrary::Binding::OnFirstCall);

// What SDL_GetError answers while the library is not open: the last message of the answers below,
// or why the library could not be opened. Always a string with static storage or the library's
// error, which does not change once the one attempt is made.
std::atomic<const char*> s_message{""};

// The table, opening the library on the first call; null when it cannot be opened.
const SdlFunctions* Open() {
    if (s_library.Load()) return &s_functions;
    s_message.store(s_library.Error().c_str(), std::memory_order_release);
    return nullptr;
}

// The table when the library is already open, without opening it.
const SdlFunctions* IfOpen() { return s_library.Loaded() ? &s_functions : nullptr; }

// SDL's answer on a failure for each return type.
template <typename T>
T Failure() {
    if constexpr (std::is_same_v<T, int>)
        return -1;
    else if constexpr (!std::is_void_v<T>)
        return T{};
}

}  // namespace

#define TARVEX_SDL_FORWARD(ret, name, params, args)   \
    extern "C" ret name params {                      \
        const SdlFunctions* sdl = Open();             \
        return sdl ? sdl->name args : Failure<ret>(); \
    }
TARVEX_SDL_OPENING(TARVEX_SDL_FORWARD)
#undef TARVEX_SDL_FORWARD

extern "C" Uint32 SDL_WasInit(Uint32 flags) {
    const SdlFunctions* sdl = IfOpen();
    return sdl ? sdl->SDL_WasInit(flags) : 0;
}

extern "C" void SDL_QuitSubSystem(Uint32 flags) {
    if (const SdlFunctions* sdl = IfOpen()) sdl->SDL_QuitSubSystem(flags);
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    const SdlFunctions* sdl = IfOpen();
    return sdl ? sdl->SDL_PollEvent(event) : 0;
}

extern "C" SDL_bool SDL_HasClipboardText() {
    if (const SdlFunctions* sdl = IfOpen()) return sdl->SDL_HasClipboardText();
    s_message.store("Video subsystem must be initialized to check clipboard text", std::memory_order_release);
    return SDL_FALSE;
}

extern "C" char* SDL_GetClipboardText() {
    if (const SdlFunctions* sdl = IfOpen()) return sdl->SDL_GetClipboardText();
    s_message.store("Video subsystem must be initialized to get clipboard text", std::memory_order_release);
    // SDL's answer is an empty text of its own allocator, which is the C library's.
    return static_cast<char*>(std::calloc(1, 1));
}

extern "C" int SDL_SetClipboardText(const char* text) {
    if (const SdlFunctions* sdl = IfOpen()) return sdl->SDL_SetClipboardText(text);
    s_message.store("Video subsystem must be initialized to set clipboard text", std::memory_order_release);
    return -1;
}

extern "C" const char* SDL_GetError() {
    if (const SdlFunctions* sdl = IfOpen()) return sdl->SDL_GetError();
    return s_message.load(std::memory_order_acquire);
}

extern "C" void SDL_free(void* mem) {
    if (const SdlFunctions* sdl = IfOpen())
        sdl->SDL_free(mem);
    else
        std::free(mem);  // SDL's allocator is the C library's until a program sets its own
}

// SDL_zero and its kin expand to SDL_memset, which needs no library.
extern "C" void* SDL_memset(void* dst, int c, size_t len) { return std::memset(dst, c, len); }

bool Sdl_Load(std::string* error) {
    if (Open()) return true;
    if (error) *error = s_library.Error();
    return false;
}

bool Sdl_Loaded() { return s_library.Loaded(); }
