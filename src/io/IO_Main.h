// The keyboard and pointer state that scripts see, double-buffered: the window procedure writes
// every key, character, button and wheel message into the pending copy as it arrives, and once per
// game step IOUpdate clears the one-step sets and moves the pending copy into the live one, so a
// step always sees a stable state. Key codes are Windows virtual-key codes (0 to 255); pointer
// device 0 is the mouse, devices 1 to 9 exist for touch. The keyboard string holds code points,
// at most 1,024 and a terminating 0. Main thread only; nothing is locked.
#pragma once

#include <cstdint>

inline constexpr int32_t kKeyCount = 256;
inline constexpr int32_t kPointerDevices = 10;
inline constexpr int32_t kMouseButtons = 5;  // 1 left, 2 right, 3 middle, 4 and 5 the side buttons
inline constexpr int32_t kKeyboardStringCapacity = 1025;

// Virtual-key codes the input state itself names.
inline constexpr int32_t VK_BACK = 8;
inline constexpr int32_t VK_SHIFT = 16;
inline constexpr int32_t VK_LSHIFT = 160;
inline constexpr int32_t VK_RSHIFT = 161;

// The pointer block the window procedure and the swap write and the main loop copies into the
// snapshot at the start of every frame: 128 records of 20 bytes; only record 0 is ever written.
struct PointerInputRecord {
    uint32_t flags;  // bit 31: down
    int32_t x;
    int32_t y;
    uint32_t unused[2];
};
static_assert(sizeof(PointerInputRecord) == 20);
inline constexpr int kPointerInputBlockSize = 2560;
extern uint8_t g_PointerInputBlock[kPointerInputBlockSize];
// The frame's copy of the block, taken by the main loop before each tick; the virtual buttons
// read it and mark the records they have tested.
extern uint8_t g_PointerInputSnapshot[kPointerInputBlockSize];

struct InputState {
    // Keyboard: live and pending sets indexed by key code.
    uint8_t keyDown[kKeyCount];
    uint8_t keyPressed[kKeyCount];
    uint8_t keyReleased[kKeyCount];
    uint8_t pendingKeyDown[kKeyCount];
    uint8_t pendingKeyPressed[kKeyCount];
    uint8_t pendingKeyReleased[kKeyCount];
    int32_t key, lastKey, pendingKey, pendingLastKey;
    int32_t previousKey;  // pending only: keyboard_key before the last key-down
    int32_t lastChar, pendingLastChar;
    uint32_t string[kKeyboardStringCapacity];
    uint32_t pendingString[kKeyboardStringCapacity];
    int32_t stringCount;  // shared by both copies
    // Set only by a file playback; the keyboard stage ORs them into its any-key events.
    uint8_t anyKeyDown, anyKeyPressed, anyKeyReleased;
    int32_t keyMap[kKeyCount];

    // Pointer devices (live), then device 0's pending copy.
    int32_t x[kPointerDevices], y[kPointerDevices];
    int32_t lastButton[kPointerDevices], button[kPointerDevices];
    uint8_t buttonDown[kPointerDevices][kMouseButtons];
    uint8_t buttonPressed[kPointerDevices][kMouseButtons];
    uint8_t buttonReleased[kPointerDevices][kMouseButtons];
    uint8_t wheelUp[kPointerDevices], wheelDown[kPointerDevices];
    int32_t pendingX, pendingY, pendingLastButton, pendingButton;
    uint8_t pendingButtonDown[kMouseButtons];
    uint8_t pendingButtonPressed[kMouseButtons];
    uint8_t pendingButtonReleased[kMouseButtons];
    uint8_t pendingWheelUp, pendingWheelDown;

    int32_t desktopX, desktopY;   // the desktop cursor at the last swap
    int32_t overlayX, overlayY;   // device 0 as the debug overlay reads it
    int32_t stepCounter;
    bool firstSwap;
};
extern InputState g_InputState;

// ---- posting (the window procedure, between steps) ----
void IO_PostKeyDown(int32_t key, int32_t modifiers, bool repeat);
void IO_PostKeyUp(int32_t key, int32_t modifiers);
// One character as a code point (a character outside the basic plane is one code point, never
// two halves).
void IO_PostChar(uint32_t codePoint);
void IO_PostButtonDown(int32_t button, int32_t x, int32_t y);
void IO_PostButtonUp(int32_t button, int32_t x, int32_t y);
void IO_PostWheelUp(int32_t modifiers, int32_t position, int32_t* handled);
void IO_PostWheelDown(int32_t modifiers, int32_t position, int32_t* handled);
// WM_MOUSEMOVE: the pending position of device 0.
void IO_PostMouseMove(int32_t x, int32_t y);

// ---- queries and setters (builtins and builtin variables) ----
int32_t IO_KeyDown(int32_t key);
int32_t IO_KeyPressed(int32_t key);
int32_t IO_KeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
int32_t IO_GetKey();
void IO_SetKey(int32_t value);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t value);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t value);
// The live string as UTF-8, valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
int32_t IO_MapKey(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();
int32_t IO_ButtonDown(int32_t button, int32_t device);
int32_t IO_ButtonPressed(int32_t button, int32_t device);
int32_t IO_ButtonReleased(int32_t button, int32_t device);
int32_t IO_WheelUp(int32_t device);
int32_t IO_WheelDown(int32_t device);
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
void IO_ClearButton(int32_t button, int32_t device);
void IO_ClearDevice(int32_t device);
void IO_ClearKeys();
void IO_Clear();
// The window x and y of pointer device 0 to 9 as last swapped; 0 for any other device.
int32_t IO_GetRawMouseX(int32_t device);
int32_t IO_GetRawMouseY(int32_t device);

// ---- lifecycle and the step ----
void IO_Init();
void IOUpdate();
void IOSwapInput();
void IO_Shutdown();

// What the state asks of the window layer: the physical state of a key as the window saw it (the
// replacement of GetKeyState's bit 7) and the desktop cursor position.
struct InputHost {
    bool (*physicalKeyDown)(int32_t key);
    void (*desktopCursor)(int32_t* x, int32_t* y);
};
extern InputHost g_InputHost;
