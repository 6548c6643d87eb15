// The controller mapping database: rows in the SDL game-controller mapping format that turn a
// device's raw buttons, axes and hats into the standard pad layout (17 buttons, 4 axes), so that
// the script's gamepad constants mean the same on every controller. The database is a list,
// newest first, that only grows: filled at start-up from the built-in text, "gamecontrollerdb.txt"
// and SDL_GAMECONTROLLERCONFIG, and later by scripts. Mapping text is outside input: a bad row is
// reported on the debug console and skipped. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CGamepad;

// The standard elements in element order.
inline constexpr int kGamepadElementCount = 21;
extern const char* const kGamepadElementNames[kGamepadElementCount];
inline constexpr int kStandardButtons = 17;
inline constexpr int kStandardAxes = 4;

enum GamepadBindingKind : int32_t { kBindNone = 0, kBindAxis = 1, kBindButton = 2, kBindHat = 3 };
// Recorded only: applying a mapping ignores them and writing one leaves them out.
inline constexpr uint32_t kBindPositiveHalf = 1;
inline constexpr uint32_t kBindNegativeHalf = 2;
inline constexpr uint32_t kBindInverted = 4;

struct GamepadBinding {
    int32_t kind = kBindNone;
    int32_t index = -1;
    int32_t hatMask = -1;
    uint32_t modifiers = 0;
};

// Platform codes of a row.
inline constexpr int32_t kMappingWindows = 0;
inline constexpr int32_t kMappingMacOsX = 1;
inline constexpr int32_t kMappingAndroid = 4;
inline constexpr int32_t kMappingLinux = 6;

struct GamepadMapping {
    GamepadMapping* next = nullptr;  // the next older row of the database
    std::string guid;
    std::string name;
    int32_t platform = 0;
    bool owned = false;  // the database's: pads never free it
    GamepadBinding bindings[kGamepadElementCount];
};

// The database's newest row, or null.
extern GamepadMapping* g_GamepadMappings;

// A new unlinked row, or null when the string has fewer than two commas. A row without a
// "platform" field gets the running system's type.
GamepadMapping* GamepadMapping_Parse(std::string_view text);
// Parses every line (CR/LF runs end a line, "#" starts a comment) and links each row that parses
// in front of the database; the others write "Unable to parse mapping string - %s\n" to the debug
// console. Answers the number linked.
int32_t GamepadMapping_ParseText(const char* text, uint32_t length);
// The file from the save area, else the bundle area, through GamepadMapping_ParseText; 0 when it
// is in neither.
int32_t GamepadMapping_LoadFile(const char* name);
// Links an unlinked row in front of the database and marks it the database's.
void GamepadMapping_Add(GamepadMapping* mapping);
// The newest row for the running system whose GUID text equals the bytes' text, ignoring case.
GamepadMapping* GamepadMapping_FindByGuid(const uint8_t guid[16]);
// The row as a mapping string, each part followed by a comma; modifiers are left out.
std::string GamepadMapping_ToString(const GamepadMapping* mapping);
// The start-up loading: the built-in text, "gamecontrollerdb.txt", then SDL_GAMECONTROLLERCONFIG
// as one row. A restart runs it again and links a second copy in front.
void GamepadMapping_LoadStartUp();
// The built-in text: a comment and 47 Windows rows, listed but never matched on this system.
extern const char kGamepadBuiltinMappings[];

// Turns the device's raw values into the standard layout plus the raw buttons and axes no standard
// button or axis used, resizes the pad to fit and updates it; its hats are left as they are.
void DInput_ApplyMapping(const GamepadMapping* mapping, const float* axes, int32_t axisCount,
                         const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount,
                         CGamepad* pad);
