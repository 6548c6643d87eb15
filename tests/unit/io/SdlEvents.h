// SDL events as a device would deliver them, pushed into the queue of the running window.
#pragma once

#include <SDL.h>

#include <cstring>

namespace sdl_events {

// Builds zeroed SDL events, fills in the few fields each kind needs and pushes them into SDL's
// queue. Nothing reaches the game until its message pump runs, so callers push first and pump
// afterwards. Fields a helper leaves alone, such as timestamps and window IDs, stay 0.
inline SDL_Event Blank(uint32_t type) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    return e;
}

inline void Key(SDL_Scancode sc, bool down, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e = Blank(down ? SDL_KEYDOWN : SDL_KEYUP);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

inline void Button(uint8_t button, bool down, int32_t x, int32_t y) {
    SDL_Event e = Blank(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

inline void Motion(int32_t x, int32_t y) {
    SDL_Event e = Blank(SDL_MOUSEMOTION);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

inline void Wheel(int32_t y) {
    SDL_Event e = Blank(SDL_MOUSEWHEEL);
    e.wheel.y = y;
    SDL_PushEvent(&e);
}

inline void Text(const char* utf8) {
    SDL_Event e = Blank(SDL_TEXTINPUT);
    // Copies at most one byte less than the buffer, so the zeroed last byte still ends the string.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

inline void Window(uint8_t event, int32_t a = 0, int32_t b = 0) {
    SDL_Event e = Blank(SDL_WINDOWEVENT);
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    SDL_PushEvent(&e);
}

// A virtual joystick's handle once the window has pumped its arrival.
inline SDL_Joystick* VirtualJoystick(int deviceIndex) {
    // Finds only a joystick that is already open, and returns null otherwise.
    return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
}

}  // namespace sdl_events
