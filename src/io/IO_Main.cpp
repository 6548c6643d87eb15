// The keyboard and pointer state. Posting writes only pending fields; IOUpdate is the one place
// where pending becomes live. A key tapped within one step is both pressed and released in that
// step, while a button that goes down and up within one step reports only the release: the
// button-up clears the pending press, the key-up does not.
#include "io/IO_Main.h"


#include <cstring>
#include <initializer_list>

#include "io/Gamepad_Table.h"
#include "io/InputReplay.h"
#include "io/VirtualButtons.h"
#include "platform/Utf8.h"

// Holds keyboard and pointer input twice, as pending fields that the window procedure posts into
// and as live fields that the queries read. Once a step IOUpdate clears the live presses, releases
// and wheels, then fills the live state either from an input file or by IOSwapInput followed by
// pads, virtual buttons and replay. Held state carries over between steps, while presses and
// releases last for one. IO_Init must run before the first post or step, because it sets up the
// key map that posting goes through and the tables the step uses.
uint8_t g_PointerInputBlock[kPointerInputBlockSize];
uint8_t g_PointerInputSnapshot[kPointerInputBlockSize];
InputState g_InputState;

namespace {

bool NoPhysicalKey(int32_t) { return false; }
void NoDesktopCursor(int32_t* x, int32_t* y) { *x = *y = 0; }

InputState& S() { return g_InputState; }

// Views the start of the raw block as its first record, so writing through it changes the block at
// once and does not wait for the step.
PointerInputRecord& Record0() { return *reinterpret_cast<PointerInputRecord*>(g_PointerInputBlock); }

// Buttons count from 1 while the arrays start at 0, hence the b - 1 wherever this check has
// passed.
bool ValidButton(int32_t button, int32_t device) {
    return button >= 1 && button <= kMouseButtons && device >= 0 && device < kPointerDevices;
}

void ClearSets(uint8_t* a, uint8_t* b, uint8_t* c, size_t n) {
    std::memset(a, 0, n);
    std::memset(b, 0, n);
    std::memset(c, 0, n);
}

}  // namespace

InputHost g_InputHost = {NoPhysicalKey, NoDesktopCursor};

// ---- posting ----

void IO_PostKeyDown(int32_t key, int32_t, bool repeat) {
    InputState& s = S();
    // The range is checked after mapping, because a key map entry can hold any value; one outside
    // the table makes the key do nothing.
    const int32_t k = IO_MapKey(key);
    if (k < 0 || k >= kKeyCount) return;
    // Remembers the key held before this one, so that IO_PostKeyUp can fall back to it.
    s.previousKey = s.pendingKey;
    s.pendingKey = k;
    s.pendingLastKey = k;
    // A press is recorded only when the key goes from up to down. Auto-repeat, and a second down
    // without an up, keep it held without a new press.
    if (s.pendingKeyDown[k] != 1 && !repeat) s.pendingKeyPressed[k] = 1;
    s.pendingKeyDown[k] = 1;
}

void IO_PostKeyUp(int32_t key, int32_t) {
    InputState& s = S();
    const int32_t k = IO_MapKey(key);
    if (k < 0 || k >= kKeyCount) return;
    // Releasing the current key returns to the one before it if that is still held: 37 down, 39
    // down, 39 up gives 37 again. Releasing the older key leaves 39 current.
    if (k == s.pendingKey) {
        const int32_t previous = s.previousKey;
        const bool previousHeld = previous >= 0 && previous < kKeyCount && s.pendingKeyDown[previous] && previous != k;
        s.pendingKey = previousHeld ? previous : 0;
    }
    s.pendingKeyDown[k] = 0;
    s.pendingKeyReleased[k] = 1;
}

void IO_PostChar(uint32_t c) {
    InputState& s = S();
    s.pendingLastChar = int32_t(c);
    // When the buffer is nearly full the text restarts with its last character, which leaves room
    // for the new one and the terminator.
    if (s.stringCount >= kKeyboardStringCapacity - 2) {
        s.pendingString[0] = s.pendingString[s.stringCount - 1];
        s.stringCount = 1;
    }
    // Backspace removes one character and does nothing on empty text. Other codes below 32 change
    // only the last character, not the text.
    if (c == uint32_t(VK_BACK)) {
        if (s.stringCount > 0) --s.stringCount;
    } else if (c >= 32) {
        s.pendingString[s.stringCount++] = c;
    }
    // Readers stop at this zero, so whatever remains behind it after a backspace or restart has no
    // effect.
    s.pendingString[s.stringCount] = 0;
}

void IO_PostButtonDown(int32_t b, int32_t x, int32_t y) {
    if (b < 1 || b > kMouseButtons) return;
    InputState& s = S();
    s.pendingLastButton = s.pendingButton = b;
    // Like keys, a button records a press only on the change from up to down.
    if (!s.pendingButtonDown[b - 1]) s.pendingButtonPressed[b - 1] = 1;
    s.pendingButtonDown[b - 1] = 1;
    // Button 1 alone is mirrored into the pointer block, immediately and with the position of the
    // click.
    if (b == 1) Record0() = {0x80000003u, x, y, {0, 0}};
}

void IO_PostButtonUp(int32_t b, int32_t x, int32_t y) {
    if (b < 1 || b > kMouseButtons) return;
    InputState& s = S();
    s.pendingButton = 0;
    s.pendingButtonDown[b - 1] = 0;
    s.pendingButtonPressed[b - 1] = 0;
    s.pendingButtonReleased[b - 1] = 1;
    if (b == 1) Record0() = {0, x, y, {0, 0}};
}

void IO_PostWheelUp(int32_t, int32_t, int32_t* handled) {
    // A flag, not a count: several wheel turns within one step read as one. Setting handled makes
    // the window procedure return 0.
    S().pendingWheelUp = 1;
    if (handled) *handled = 1;
}

void IO_PostWheelDown(int32_t, int32_t, int32_t* handled) {
    S().pendingWheelDown = 1;
    if (handled) *handled = 1;
}

void IO_PostMouseMove(int32_t x, int32_t y) {
    // Only the last position posted before a step becomes visible; those in between are
    // overwritten.
    S().pendingX = x;
    S().pendingY = y;
}

// ---- keyboard queries and setters ----

int32_t IO_KeyDown(int32_t key) { return key >= 0 && key < kKeyCount ? S().keyDown[key] : 0; }
int32_t IO_KeyPressed(int32_t key) { return key >= 0 && key < kKeyCount ? S().keyPressed[key] : 0; }
int32_t IO_KeyReleased(int32_t key) { return key >= 0 && key < kKeyCount ? S().keyReleased[key] : 0; }

// Both copies are cleared, since a pending down would bring the key back at the next swap. If the
// key is still held, auto-repeat marks it down again but gives no new press. The code is used as
// given, without the key map.
void IO_ClearKey(int32_t key) {
    if (key < 0 || key >= kKeyCount) return;
    InputState& s = S();
    s.keyDown[key] = s.keyPressed[key] = s.keyReleased[key] = 0;
    s.pendingKeyDown[key] = s.pendingKeyPressed[key] = s.pendingKeyReleased[key] = 0;
}

int32_t IO_GetKey() { return S().key; }
void IO_SetKey(int32_t value) {
    // Changes only the live value, which the next IOSwapInput replaces with the pending one. Codes
    // out of range are ignored.
    if (value >= 0 && value < kKeyCount) S().key = value;
}
int32_t IO_GetLastKey() { return S().lastKey; }
void IO_SetLastKey(int32_t value) {
    // Written to both copies so that it survives the next swap. The current key is dropped on the
    // pending side only and so reads 0 from the next swap on.
    S().lastKey = S().pendingLastKey = value;
    S().pendingKey = 0;
}
int32_t IO_GetLastChar() { return S().lastChar; }
// Only the low byte is kept, and it is sign-extended: 233 is stored as -23.
void IO_SetLastChar(int32_t value) { S().lastChar = S().pendingLastChar = int32_t(int8_t(value & 0xFF)); }

const char* IO_GetKeyboardString() {
    // One shared buffer, so the returned text is valid until the next call. Four bytes for each
    // code point is the longest UTF-8 form.
    static char text[kKeyboardStringCapacity * 4];
    char* out = text;
    const InputState& s = S();
    for (int32_t i = 0; i < s.stringCount && s.string[i]; ++i) Utf8_EncodeChar(&out, s.string[i]);
    *out = 0;
    return text;
}

void IO_SetKeyboardString(const char* utf8) {
    InputState& s = S();
    // Null is treated as empty text and clears the string.
    const char* cursor = utf8 ? utf8 : "";
    int32_t n = 0;
    while (*cursor && n < kKeyboardStringCapacity - 1) s.string[n++] = Utf8_DecodeChar(&cursor);
    s.string[n] = 0;
    s.stringCount = n;
    // The pending copy has to match, or the next swap would put the old text back. Both copies
    // share the one stringCount.
    std::memcpy(s.pendingString, s.string, sizeof s.string);
}

// A code outside the map comes back unchanged, and the posting functions then reject it.
int32_t IO_MapKey(int32_t key) { return key >= 0 && key < kKeyCount ? S().keyMap[key] : key; }
void IO_SetKeyMap(int32_t key, int32_t value) {
    if (key >= 0 && key < kKeyCount) S().keyMap[key] = value;
}
void IO_ResetKeyMap() {
    for (int32_t k = 0; k < kKeyCount; ++k) S().keyMap[k] = k;
}

// ---- pointer queries and setters ----

int32_t IO_ButtonDown(int32_t b, int32_t device) { return ValidButton(b, device) ? S().buttonDown[device][b - 1] : 0; }
int32_t IO_ButtonPressed(int32_t b, int32_t device) {
    return ValidButton(b, device) ? S().buttonPressed[device][b - 1] : 0;
}
int32_t IO_ButtonReleased(int32_t b, int32_t device) {
    return ValidButton(b, device) ? S().buttonReleased[device][b - 1] : 0;
}
int32_t IO_WheelUp(int32_t device) { return device >= 0 && device < kPointerDevices ? S().wheelUp[device] : 0; }
int32_t IO_WheelDown(int32_t device) { return device >= 0 && device < kPointerDevices ? S().wheelDown[device] : 0; }
int32_t IO_GetMouseButton(int32_t device) { return device >= 0 && device < kPointerDevices ? S().button[device] : 0; }
int32_t IO_GetMouseLastButton(int32_t device) {
    return device >= 0 && device < kPointerDevices ? S().lastButton[device] : 0;
}
void IO_SetMouseButton(int32_t b, int32_t device) {
    // For device 0 this holds only until the next swap, which copies the pending button over it.
    if (ValidButton(b, device)) S().button[device] = b;
}
void IO_SetMouseLastButton(int32_t b, int32_t device) {
    if (ValidButton(b, device)) S().lastButton[device] = b;
}
int32_t IO_GetRawMouseX(int32_t device) { return device >= 0 && device < kPointerDevices ? S().x[device] : 0; }
int32_t IO_GetRawMouseY(int32_t device) { return device >= 0 && device < kPointerDevices ? S().y[device] : 0; }

void IO_ClearButton(int32_t b, int32_t device) {
    if (!ValidButton(b, device)) return;
    InputState& s = S();
    s.buttonDown[device][b - 1] = s.buttonPressed[device][b - 1] = s.buttonReleased[device][b - 1] = 0;
    // Only device 0 has pending fields, because the window posts for that device alone.
    if (device == 0) s.pendingButtonDown[b - 1] = s.pendingButtonPressed[b - 1] = s.pendingButtonReleased[b - 1] = 0;
}

void IO_ClearDevice(int32_t device) {
    if (device < 0 || device >= kPointerDevices) return;
    InputState& s = S();
    s.lastButton[device] = s.button[device] = 0;
    ClearSets(s.buttonDown[device], s.buttonPressed[device], s.buttonReleased[device], kMouseButtons);
    s.wheelUp[device] = s.wheelDown[device] = 0;
    // The other devices have no pending side and are finished here. For device 0 the pending
    // fields must go too, or the next swap would restore what was just cleared.
    if (device != 0) return;
    s.pendingLastButton = s.pendingButton = 0;
    ClearSets(s.pendingButtonDown, s.pendingButtonPressed, s.pendingButtonReleased, kMouseButtons);
    s.pendingWheelUp = s.pendingWheelDown = 0;
}

// Clears live and pending keys together. The key map and the typed text are left alone, which is
// why IO_Clear empties the text itself.
void IO_ClearKeys() {
    InputState& s = S();
    s.lastKey = s.key = s.lastChar = 0;
    s.pendingLastKey = s.pendingKey = s.pendingLastChar = 0;
    s.anyKeyDown = s.anyKeyPressed = s.anyKeyReleased = 0;
    ClearSets(s.keyDown, s.keyPressed, s.keyReleased, kKeyCount);
    ClearSets(s.pendingKeyDown, s.pendingKeyPressed, s.pendingKeyReleased, kKeyCount);
}

void IO_Clear() {
    IO_ClearKeys();
    InputState& s = S();
    s.stringCount = 0;
    s.string[0] = s.pendingString[0] = 0;
    IO_ClearDevice(0);
}

// ---- lifecycle and the step ----

void IO_Init() {
    std::memset(g_PointerInputBlock, 0, sizeof g_PointerInputBlock);
    IO_Clear();
    // Maps each key to itself. IO_Clear does not do this, so a remapping survives a clear but not
    // a new IO_Init.
    IO_ResetKeyMap();
    g_InputState.firstSwap = true;
    // The pad table stands whether or not a window or the joystick subsystem came up.
    Gamepad_InitTable();
    InputFile_Open();
    VirtualButtons_EnsureTable();
}

void IOSwapInput() {
    InputState& s = S();
    // The first swap copies live state over pending, so values set before the first step last,
    // while keys, text and buttons posted before it are discarded. The pointer position is not
    // part of this and keeps its posted value.
    if (s.firstSwap) {
        s.firstSwap = false;
        s.pendingLastChar = s.lastChar;
        std::memcpy(s.pendingString, s.string, sizeof s.string);
        s.pendingLastKey = s.lastKey;
        s.pendingKey = s.key;
        std::memcpy(s.pendingKeyDown, s.keyDown, kKeyCount);
        std::memcpy(s.pendingKeyPressed, s.keyPressed, kKeyCount);
        std::memcpy(s.pendingKeyReleased, s.keyReleased, kKeyCount);
        s.pendingLastButton = s.lastButton[0];
        s.pendingButton = s.button[0];
        std::memcpy(s.pendingButtonDown, s.buttonDown[0], kMouseButtons);
        std::memcpy(s.pendingButtonPressed, s.buttonPressed[0], kMouseButtons);
        std::memcpy(s.pendingButtonReleased, s.buttonReleased[0], kMouseButtons);
        s.pendingWheelUp = s.wheelUp[0];
        s.pendingWheelDown = s.wheelDown[0];
    }

    g_InputHost.desktopCursor(&s.desktopX, &s.desktopY);
    s.x[0] = s.overlayX = s.pendingX;
    s.y[0] = s.overlayY = s.pendingY;
    Record0().x = s.pendingX;
    Record0().y = s.pendingY;
    Record0().unused[1] = 0;

    // The window posts only VK_SHIFT; the sides come from the physical keys.
    for (int32_t side : {VK_LSHIFT, VK_RSHIFT}) {
        // Each side is compared with its live state from the last step, so this must come before
        // keyDown is overwritten below. Left Shift going down gives a press, staying down gives
        // nothing, and going up gives a release. The pending VK_SHIFT must be down as well, so
        // clearing the keys also lets go of the sides.
        const bool p = g_InputHost.physicalKeyDown(side);
        const bool d = s.keyDown[side] != 0;
        if (p && s.pendingKeyDown[VK_SHIFT] == 1) {
            s.pendingKeyDown[side] = 1;
            s.pendingKeyReleased[side] = 0;
            s.pendingKeyPressed[side] = p != d;
        } else {
            s.pendingKeyDown[side] = 0;
            s.pendingKeyPressed[side] = 0;
            s.pendingKeyReleased[side] = p != d;
        }
    }

    s.lastChar = s.pendingLastChar;
    std::memcpy(s.string, s.pendingString, sizeof s.string);
    s.lastKey = s.pendingLastKey;
    s.key = s.pendingKey;
    std::memcpy(s.keyDown, s.pendingKeyDown, kKeyCount);
    for (int32_t k = 0; k < kKeyCount; ++k) {
        // Presses and releases are merged with OR instead of copied, so those already recorded in
        // this step are kept. IOUpdate has zeroed the live arrays beforehand.
        s.keyPressed[k] |= s.pendingKeyPressed[k];
        s.keyReleased[k] |= s.pendingKeyReleased[k];
    }

    s.lastButton[0] = s.pendingLastButton;
    s.button[0] = s.pendingButton;
    std::memcpy(s.buttonDown[0], s.pendingButtonDown, kMouseButtons);
    s.wheelUp[0] = s.pendingWheelUp;
    s.wheelDown[0] = s.pendingWheelDown;
    for (int32_t b = 0; b < kMouseButtons; ++b) {
        s.buttonPressed[0][b] |= s.pendingButtonPressed[b];
        s.buttonReleased[0][b] |= s.pendingButtonReleased[b];
    }

    // Pending presses, releases and wheel turns are used up here, so each is reported in one step.
    // The pending down arrays stay, because a held key sends no further change.
    std::memset(s.pendingKeyPressed, 0, kKeyCount);
    std::memset(s.pendingKeyReleased, 0, kKeyCount);
    std::memset(s.pendingButtonPressed, 0, kMouseButtons);
    std::memset(s.pendingButtonReleased, 0, kMouseButtons);
    s.pendingWheelUp = s.pendingWheelDown = 0;
}

void IOUpdate() {
    InputState& s = S();
    ++s.stepCounter;
    // Cleared ahead of the branch below, so both file playback and live input start from empty
    // presses, releases and wheels, for every pointer device.
    std::memset(s.keyPressed, 0, kKeyCount);
    std::memset(s.keyReleased, 0, kKeyCount);
    std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
    std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
    std::memset(s.wheelUp, 0, sizeof s.wheelUp);
    std::memset(s.wheelDown, 0, sizeof s.wheelDown);
    // A file playback replaces all live input, even when its file never opened.
    if (InputFile_Playing()) {
        InputFile_ReadRecord();
    } else {
        // The swap comes first because it overwrites the down states of keys and buttons; pads,
        // virtual buttons and replay then run on the updated state. If recording and playing are
        // both set, recording wins.
        IOSwapInput();
        XInput_Poll();
        VirtualButtons_Step();
        if (g_InputReplay.recording) InputRecording_RecordFrame(&g_InputReplay);
        else if (g_InputReplay.playing) InputPlayback_PlayFrame(&g_InputReplay);
    }
    // Runs last, so the record is written after the step's state has been filled by either branch.
    if (InputFile_Recording()) InputFile_WriteRecord();
}

// Releases what IO_Init opened or set up. The keyboard and pointer fields keep their values until
// the next IO_Init clears them.
void IO_Shutdown() {
    Gamepad_Shutdown();
    InputFile_Close();
    VirtualButtons_FreeTable();
}
