// The gamepad model: one CGamepad per slot of the process-wide gamepad table. A back end creates
// its pads at start-up and hands each one its raw values once per step; the pad keeps the previous
// values beside the current ones so that presses and releases can be told, and answers the
// queries through its button threshold and axis dead zone. A change of the connected flag becomes
// an asynchronous system event. The model talks to no device itself. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/RValue.h"

struct GamepadMapping;

// Element codes: the low 12 bits are the index; the flags change what it names.
inline constexpr int32_t kGamepadOtherKind = 0x1000;     // button query: an axis; axis query: a button
inline constexpr int32_t kGamepadNegativeHalf = 0x2000;  // with 0x1000 in a button query
inline constexpr int32_t kGamepadPositiveHalf = 0x4000;  // with 0x1000 in a button query
inline constexpr int32_t kGamepadInverted = 0x8000;      // axis query

// Hat direction masks; diagonals are sums.
inline constexpr int32_t kHatUp = 1;
inline constexpr int32_t kHatRight = 2;
inline constexpr int32_t kHatDown = 4;
inline constexpr int32_t kHatLeft = 8;

inline constexpr int kGamepadDescriptionSize = 512;  // 511 bytes and the terminator
inline constexpr int32_t kAsyncSystemEvent = 75;

struct GamepadOption {
    char* name = nullptr;  // null: a free slot
    RValue value{{0}, 0, VALUE_UNDEFINED};
    bool set = false;
};

class CGamepad {
public:
    CGamepad(int32_t buttonCount, int32_t axisCount);
    // Frees the GUID text and the options; the mapping only when the database does not own it.
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // Stores the flag; a change posts "gamepad discovered" or "gamepad lost" with the pad's slot.
    // A pad that is not connected afterwards has its values cleared, changed or not.
    void SetConnected(bool connected);
    bool IsConnected() const { return m_connected; }
    void ClearValues();

    // previous := current for buttons (and axes when there are any), then current := the given
    // arrays, each only when given; the hat form does the same for hats afterwards.
    void Update(const float* buttons, const float* axes);
    void Update(const float* buttons, const float* axes, const int32_t* hats);
    // Reallocates the arrays of each kind whose count differs; new elements read 0.
    void Resize(int32_t buttonCount, int32_t axisCount);
    void Resize(int32_t buttonCount, int32_t axisCount, int32_t hatCount);

    // Null is ignored; a longer text is cut to 511 bytes at a character boundary.
    void SetDescription(const char* text);
    const char* Description() const { return m_description; }

    // The GUID text of the 16 bytes (Gamepad_GuidText) and the database's mapping for it.
    void SetGuid(const uint8_t guid[16]);
    const char* GetGuidText() const { return m_guidText.empty() ? nullptr : m_guidText.c_str(); }
    // The pad's own mapping parsed from the string, or none when it does not parse.
    void SetMappingFromString(const char* mapping);
    void RemoveMapping();
    std::optional<std::string> GetMappingText() const;
    const GamepadMapping* Mapping() const { return m_mapping; }

    float AxisValue(int32_t code) const;
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    int32_t HatValue(int32_t hat) const;
    // The counts while connected, else 0.
    int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
    int32_t HatCount() const { return m_connected ? m_hatCount : 0; }

    void SetVibration(float left, float right);  // each clamped to 0..1
    float LeftVibration() const { return m_leftVibration; }
    float RightVibration() const { return m_rightVibration; }

    GamepadOption* FindOption(const char* name);  // ignoring case
    bool SetOption(const char* name, const RValue* value);
    GamepadOption* AddOption(const char* name);  // the first free slot, or null

    float m_buttonThreshold = 0.5f;
    float m_axisDeadZone = 0.0f;

private:
    void SetMapping(GamepadMapping* mapping);
    // The value of a button or half-axis element from the current or previous arrays.
    float ElementValue(int32_t code, bool previous) const;
    float HalfAxis(int32_t code, bool previous) const;

    bool m_connected = false;
    int32_t m_buttonCount = 0;
    int32_t m_axisCount = 0;
    int32_t m_hatCount = 0;
    std::vector<float> m_previousButtons, m_buttons;
    std::vector<float> m_axes, m_previousAxes;
    std::vector<int32_t> m_hats, m_previousHats;
    GamepadMapping* m_mapping = nullptr;
    std::string m_guidText;
    float m_leftVibration = 0.0f;
    float m_rightVibration = 0.0f;
    char m_description[kGamepadDescriptionSize] = {};
    std::vector<GamepadOption> m_options;
};

CGamepad* GamepadCreate(int32_t buttonCount, int32_t axisCount);

struct GamepadTable {
    CGamepad** pads = nullptr;  // a slot may hold none
    int32_t count = 0;
};
extern GamepadTable g_GamepadTable;

// Writes "Attempting to set gamepadcount to %d\n" to the release console and resizes the table;
// new slots are empty. Pads in dropped slots are the caller's to destroy first.
CGamepad** SetGamepadCount(int32_t count);
// The pad's slot in the table, or -1.
int32_t Gamepad_SlotOf(const CGamepad* pad);
// At a game restart: "gamepad discovered" for each connected pad, in slot order.
void Gamepad_ReportAllConnected();

// A GUID's text: 32 lowercase hexadecimal digits, two per byte in memory order, with bytes 2 and
// 3 (where SDL keeps a CRC of the device name) written as zeros, so the rows of the mapping files
// written for SDL match.
void Gamepad_GuidText(const uint8_t guid[16], char out[33]);
