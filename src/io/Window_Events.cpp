// The SDL event handler in place of the platform's message loop: each SDL event becomes the
// window messages the platform would have sent for it, in the platform's order, and goes through
// MainWindowProc. Key codes come from a scancode table, so they are the same whatever the
// keyboard layout; characters come from text input as code points. Joystick arrivals and
// departures go to the joysticks' owner and then through the procedure as a device change.
#include <SDL.h>

#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/Joystick_Devices.h"
#include "io/Window_Internal.h"
#include "platform/Utf8.h"

namespace {

// Virtual-key codes, and the extended-key flag where the platform sets it.
struct KeyCode {
    // 0 means the scancode has no key code, and OnKey then drops the event.
    uint8_t vk;
    bool extended;
};

// These must stay constant expressions: KeyOf puts them into a uint8_t within braces, which C++
// allows only for constants that fit.
constexpr int32_t VK_CLEAR = 12, VK_ESCAPE = 27, VK_TAB = 9, VK_F10 = 121, VK_NUMPAD0 = 96, VK_DECIMAL = 110;
constexpr int32_t VK_LWIN = 91, VK_RWIN = 92;

KeyCode KeyOf(SDL_Scancode sc, uint16_t mod) {
    // The range tests rest on SDL numbering these scancodes in unbroken runs, so the third letter
    // gives 'A' + 2 = 'C'. F1 to F12 and F13 to F24 are two separate runs in SDL but follow on in
    // key codes: 112 to 123, then 124 to 135.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return {uint8_t('A' + (sc - SDL_SCANCODE_A)), false};
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return {uint8_t('1' + (sc - SDL_SCANCODE_1)), false};
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return {uint8_t(112 + (sc - SDL_SCANCODE_F1)), false};
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return {uint8_t(124 + (sc - SDL_SCANCODE_F13)), false};
    // SDL places keypad 0 after keypad 9, which is why the range ends at KP_0 and why digit 0
    // needs a case of its own.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
        // The keypad's digits with NumLock, its navigation keys without.
        static const uint8_t kNavigation[10] = {35, 40, 34, 37, VK_CLEAR, 39, 36, 38, 33, 45};
        // The table starts at digit 1 and has digit 0 last. Keypad 7 gives 96 + 7 = 103 with
        // NumLock, and entry 6, which is 36 (Home), without it.
        const int32_t digit = sc == SDL_SCANCODE_KP_0 ? 0 : 1 + (sc - SDL_SCANCODE_KP_1);
        if (mod & KMOD_NUM) return {uint8_t(VK_NUMPAD0 + digit), false};
        return {kNavigation[digit == 0 ? 9 : digit - 1], false};
    }
    switch (sc) {
        // SDL's scancode for 0 comes after the one for 9, so the run of digits above cannot
        // include it.
        case SDL_SCANCODE_0: return {'0', false};
        case SDL_SCANCODE_RETURN: return {VK_RETURN, false};
        case SDL_SCANCODE_ESCAPE: return {VK_ESCAPE, false};
        case SDL_SCANCODE_BACKSPACE: return {VK_BACK, false};
        case SDL_SCANCODE_TAB: return {VK_TAB, false};
        case SDL_SCANCODE_SPACE: return {32, false};
        case SDL_SCANCODE_MINUS: return {189, false};
        case SDL_SCANCODE_EQUALS: return {187, false};
        case SDL_SCANCODE_LEFTBRACKET: return {219, false};
        case SDL_SCANCODE_RIGHTBRACKET: return {221, false};
        case SDL_SCANCODE_BACKSLASH: return {220, false};
        case SDL_SCANCODE_NONUSHASH: return {222, false};
        case SDL_SCANCODE_SEMICOLON: return {186, false};
        case SDL_SCANCODE_APOSTROPHE: return {222, false};
        case SDL_SCANCODE_GRAVE: return {192, false};
        case SDL_SCANCODE_COMMA: return {188, false};
        case SDL_SCANCODE_PERIOD: return {190, false};
        case SDL_SCANCODE_SLASH: return {191, false};
        case SDL_SCANCODE_NONUSBACKSLASH: return {226, false};
        case SDL_SCANCODE_CAPSLOCK: return {20, false};
        case SDL_SCANCODE_PRINTSCREEN: return {44, true};
        case SDL_SCANCODE_SCROLLLOCK: return {145, false};
        case SDL_SCANCODE_PAUSE: return {19, false};
        // From here to the arrows the extended flag is what tells these keys from the keypad's,
        // which give the same codes without NumLock but are not extended.
        case SDL_SCANCODE_INSERT: return {45, true};
        case SDL_SCANCODE_HOME: return {36, true};
        case SDL_SCANCODE_PAGEUP: return {33, true};
        case SDL_SCANCODE_DELETE: return {46, true};
        case SDL_SCANCODE_END: return {35, true};
        case SDL_SCANCODE_PAGEDOWN: return {34, true};
        case SDL_SCANCODE_RIGHT: return {39, true};
        case SDL_SCANCODE_LEFT: return {37, true};
        case SDL_SCANCODE_DOWN: return {40, true};
        case SDL_SCANCODE_UP: return {38, true};
        case SDL_SCANCODE_NUMLOCKCLEAR: return {144, true};
        case SDL_SCANCODE_KP_DIVIDE: return {111, true};
        case SDL_SCANCODE_KP_MULTIPLY: return {106, false};
        case SDL_SCANCODE_KP_MINUS: return {109, false};
        case SDL_SCANCODE_KP_PLUS: return {107, false};
        // Same code as the main Return key; only the extended flag differs.
        case SDL_SCANCODE_KP_ENTER: return {VK_RETURN, true};
        case SDL_SCANCODE_KP_PERIOD: return {uint8_t((mod & KMOD_NUM) ? VK_DECIMAL : 46), false};
        case SDL_SCANCODE_APPLICATION: return {93, true};
        case SDL_SCANCODE_LCTRL: return {VK_CONTROL, false};
        case SDL_SCANCODE_RCTRL: return {VK_CONTROL, true};
        case SDL_SCANCODE_LSHIFT:
        // Both Shift keys give one code and no extended flag, so the side can be told only from
        // the scancode, as NotePhysical does.
        case SDL_SCANCODE_RSHIFT: return {VK_SHIFT, false};
        case SDL_SCANCODE_LALT: return {VK_MENU, false};
        case SDL_SCANCODE_RALT: return {VK_MENU, true};
        case SDL_SCANCODE_LGUI: return {VK_LWIN, true};
        case SDL_SCANCODE_RGUI: return {VK_RWIN, true};
        default: return {0, false};
    }
}

// The side keys the window keeps physically, for the Shift split of the swap and the modifiers.
void NotePhysical(SDL_Scancode sc, int32_t vk, bool down) {
    // For a key without sides this is the whole job. For Shift, Ctrl and Alt it is a first value
    // that the last line corrects.
    Window_SetPhysicalKey(vk, down);
    int32_t side = 0, other = 0;
    switch (sc) {
        case SDL_SCANCODE_LSHIFT: side = VK_LSHIFT, other = VK_RSHIFT; break;
        case SDL_SCANCODE_RSHIFT: side = VK_RSHIFT, other = VK_LSHIFT; break;
        case SDL_SCANCODE_LCTRL: side = VK_LCONTROL, other = VK_RCONTROL; break;
        case SDL_SCANCODE_RCTRL: side = VK_RCONTROL, other = VK_LCONTROL; break;
        case SDL_SCANCODE_LALT: side = VK_LMENU, other = VK_RMENU; break;
        case SDL_SCANCODE_RALT: side = VK_RMENU, other = VK_LMENU; break;
        default: return;
    }
    // With both Shift keys held, letting go of the left one clears VK_LSHIFT, but VK_SHIFT stays
    // down because VK_RSHIFT still is.
    Window_SetPhysicalKey(side, down);
    // The generic key stays down while the other side still is.
    Window_SetPhysicalKey(vk, down || Window_PhysicalKeyDown(other));
}

int64_t Send(uint32_t message, uint64_t wParam, int64_t lParam) {
    // A direct call, not a queue: the procedure has finished with one message before the next is
    // sent, so the order of the calls is the order of handling.
    return MainWindowProc(g_WindowState.window, message, wParam, lParam);
}

void OnKey(const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    const KeyCode code = KeyOf(e.keysym.scancode, e.keysym.mod);
    if (code.vk == 0) return;
    const bool altHeld = Window_PhysicalKeyDown(VK_MENU);
    // The physical state changes before any message goes out, so a handler that asks for it sees
    // this key's new state.
    NotePhysical(e.keysym.scancode, code.vk, down);
    // Only the extended and repeat bits are filled in; a handler finds no scancode or repeat count
    // here.
    int64_t lParam = (code.extended ? kLParamExtendedBit : 0) | (e.repeat ? kLParamRepeatBit : 0);
    // As on the platform, keys pressed with Alt, Alt itself and F10 go out as system keys.
    const bool system = altHeld || code.vk == VK_MENU || code.vk == VK_F10;
    if (!down) {
        Send(system ? WM_SYSKEYUP : WM_KEYUP, code.vk, lParam);
        return;
    }
    Send(system ? WM_SYSKEYDOWN : WM_KEYDOWN, code.vk, lParam);
    // The characters the platform makes of keys that give no text.
    if (system) {
        // Alt+Enter arrives as a system command with the Return code in lParam. Other system keys
        // send nothing more here.
        if (code.vk == VK_RETURN) Send(WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN);
    } else if (code.vk == VK_BACK || code.vk == VK_TAB || code.vk == VK_RETURN || code.vk == VK_ESCAPE) {
        Send(WM_CHAR, code.vk, 1);
    } else if (Window_PhysicalKeyDown(VK_CONTROL) && code.vk >= 'A' && code.vk <= 'Z') {
        Send(WM_CHAR, code.vk - 'A' + 1, 1);  // Ctrl+A is 1, as the platform's control characters go
    }
}

void OnText(const SDL_TextInputEvent& e) {
    // The decoder is given the cursor's address and has to move it on, or the loop would never
    // reach the terminator. One event may hold several characters, each sent as its own message.
    const char* cursor = e.text;
    while (*cursor) Send(WM_CHAR, Utf8_DecodeChar(&cursor), 1);
}

uint32_t ButtonMessage(uint8_t button, bool down, uint64_t* wParam) {
    *wParam = 0;
    switch (button) {
        case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        // Both extra buttons share one message, and the high word of wParam says which: 0x10000
        // for the first, 0x20000 for the second.
        case SDL_BUTTON_X1: *wParam = XBUTTON1 << 16; return down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        case SDL_BUTTON_X2: *wParam = XBUTTON2 << 16; return down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        // 0 is no button message; Dispatch tests for it and sends nothing.
        default: return 0;
    }
}

void OnWindowEvent(const SDL_WindowEvent& e) {
    WindowState& s = g_WindowState;
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The sizes are stored before WM_SIZE goes out, so code that runs under the message
            // already reads the new ones. The outer size is given the client size.
            s.clientWidth = e.data1;
            s.clientHeight = e.data2;
            s.outerWidth = e.data1;
            s.outerHeight = e.data2;
            SDL_Window* window = static_cast<SDL_Window*>(s.window);
            // The event does not say whether the window was maximised, so the window's flags are
            // asked. Without a window it counts as restored.
            const bool maximised = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED);
            Send(WM_SIZE, maximised ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(e.data1, e.data2));
            break;
        }
        // The stored client size is left as it was; only the message carries zero.
        case SDL_WINDOWEVENT_MINIMIZED: Send(WM_SIZE, SIZE_MINIMIZED, 0); break;
        case SDL_WINDOWEVENT_CLOSE: Send(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The application message comes first on gaining focus, but after the two window
            // activations on losing it. Keep both orders, as handlers may rely on them.
            Send(WM_ACTIVATEAPP, 1, 0);
            Send(WM_NCACTIVATE, 1, 0);
            Send(WM_ACTIVATE, 1, 0);
            Send(WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Send(WM_NCACTIVATE, 0, 0);
            Send(WM_ACTIVATE, 0, 0);
            Send(WM_ACTIVATEAPP, 0, 0);
            Send(WM_KILLFOCUS, 0, 0);
            // Keys held when the focus went are not released by events the window gets.
            Window_ResetPhysicalKeys();
            break;
        // Sent once as the pointer comes in, not with each mouse move.
        case SDL_WINDOWEVENT_ENTER: Send(WM_SETCURSOR, 0, HTCLIENT); break;
        default: break;
    }
}

void Dispatch(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: OnKey(e.key); break;
        case SDL_TEXTINPUT: OnText(e.text); break;
        // wParam is 0, so the message does not tell which buttons are held.
        case SDL_MOUSEMOTION: Send(WM_MOUSEMOVE, 0, MakeLParam(e.motion.x, e.motion.y)); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            uint64_t wParam = 0;
            const uint32_t message = ButtonMessage(e.button.button, e.type == SDL_MOUSEBUTTONDOWN, &wParam);
            if (message) Send(message, wParam, MakeLParam(e.button.x, e.button.y));
            break;
        }
        case SDL_MOUSEWHEEL: {
            int32_t y = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            // One notch is 120, carried signed in the high word. A notch down is -120, or 0xFF88,
            // giving 0xFF880000; the step through uint16_t keeps the sign from spreading into the
            // upper bits.
            Send(WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(y * 120))) << 16, 0);
            break;
        }
        case SDL_WINDOWEVENT: OnWindowEvent(e.window); break;
        case SDL_QUIT: Send(WM_CLOSE, 0, 0); break;
        case SDL_JOYDEVICEADDED:
            // SDL gives a device index in which on arrival but an instance id on removal, so the
            // two calls take different kinds of number. The owner is told first, so its list is up
            // to date when the procedure hears of the change.
            Joystick_OnAdded(e.jdevice.which);
            Send(WM_DEVICECHANGE, 7, 0);  // DBT_DEVNODES_CHANGED
            break;
        case SDL_JOYDEVICEREMOVED:
            Joystick_OnRemoved(e.jdevice.which);
            Send(WM_DEVICECHANGE, 7, 0);
            break;
        case SDL_JOYAXISMOTION: Joystick_OnAxis(e.jaxis.which, e.jaxis.axis, e.jaxis.value); break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: Joystick_OnButton(e.jbutton.which, e.jbutton.button, e.jbutton.state == SDL_PRESSED); break;
        default: break;
    }
}

}  // namespace

bool Window_InjectKey(int32_t vk, bool down) {
    // The key is only queued; it takes effect when Window_PumpMessages next runs. A letter sent
    // this way makes key messages but no text event.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    // The first scancode that becomes this key with Num Lock on: keypad digits stay digits.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        // Many scancodes give 0, so a request for 0 must not match them. Where two keys share a
        // code the lower scancode wins: 13 gives the main Return, not keypad Enter.
        if (KeyOf(SDL_Scancode(sc), KMOD_NUM).vk != vk || vk == 0) continue;
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_Scancode(sc);
        // OnKey looks the code up again from the event, so it needs the same modifier. Without it
        // keypad 1, code 97, would come out as 35.
        e.key.keysym.mod = KMOD_NUM;
        // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value
        // on error.
        return SDL_PushEvent(&e) == 1;
    }
    return false;
}

bool Window_NumLockOn() { return SDL_WasInit(SDL_INIT_VIDEO) && (SDL_GetModState() & KMOD_NUM) != 0; }

void Window_SetNumLock(bool on) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    const SDL_Keymod mod = SDL_GetModState();
    // Changes only the modifier state SDL reports, not the keyboard or its light; the other
    // modifiers are kept.
    SDL_SetModState(SDL_Keymod(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}

void Window_PumpMessages() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    // The loop runs until the queue is empty, so an event that a handler pushes meanwhile is
    // handled in the same call.
    SDL_Event e;
    while (SDL_PollEvent(&e)) Dispatch(e);
}
