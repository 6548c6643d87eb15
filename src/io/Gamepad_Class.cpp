/*
 * Holds each pad's current and previous input values, answers button and axis queries from them,
 * and keeps the table of pad slots. Every Update moves the current values to the previous ones
 * before storing new ones, and the pressed and released queries compare the two. Resize keeps each
 * pair of arrays at the same length as its count, which the copies and bounds checks rely on. A
 * pad also holds a mapping, either borrowed from the database or its own, and frees only its own.
 * Changes of connection are posted as system events carrying the slot number.
 */
#include "io/Gamepad_Class.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ds/DS_Locked.h"
#include "io/GamepadMapping.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "services/AsyncQueue.h"

GamepadTable g_GamepadTable;

namespace {

// The null pointer ends the list of text entries; the 2 counts the key and value pairs.
void PostConnection(int32_t slot, bool discovered) {
    const int32_t map = DsMap_CreateFromList(2, "event_type", 0.0, discovered ? "gamepad discovered" : "gamepad lost",
                                             "pad_index", double(slot), static_cast<const char*>(nullptr));
    PostAsyncEvent(map, kAsyncSystemEvent);
}

// Sets a count and both of its arrays together. Values that still fit are kept, new ones are zero,
// and a negative size becomes 0.
template <typename T>
void ResizeKind(int32_t* count, int32_t wanted, std::vector<T>* a, std::vector<T>* b) {
    if (*count == wanted) return;
    *count = std::max(wanted, 0);
    a->resize(size_t(*count), T{});
    b->resize(size_t(*count), T{});
}

}  // namespace

CGamepad::CGamepad(int32_t buttonCount, int32_t axisCount) { Resize(buttonCount, axisCount); }

CGamepad::~CGamepad() {
    SetMapping(nullptr);
    for (GamepadOption& option : m_options) {
        MemFree(option.name);
        RValue_Free(&option.value);
    }
}

CGamepad* GamepadCreate(int32_t buttonCount, int32_t axisCount) { return new CGamepad(buttonCount, axisCount); }

void CGamepad::SetConnected(bool connected) {
    const bool was = m_connected;
    m_connected = connected;
    // Posted on a change only, so repeating the same state is silent. The pad should be in the
    // table by now, or the event carries slot -1.
    if (was != connected) PostConnection(Gamepad_SlotOf(this), connected);
    if (!connected) ClearValues();
}

// Clears both generations of values, so no released edge is seen after a disconnect. Options lose
// their names as well, so SetOption fails until AddOption has run again.
void CGamepad::ClearValues() {
    for (auto* v : {&m_previousButtons, &m_buttons, &m_axes, &m_previousAxes}) std::fill(v->begin(), v->end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0);
    std::fill(m_previousHats.begin(), m_previousHats.end(), 0);
    for (GamepadOption& option : m_options) {
        MemFree(option.name);
        option.name = nullptr;
        RValue_FreeAndUndefine(&option.value);
        option.set = false;
    }
}

// The arrays must hold at least as many values as the pad's counts. A null array keeps the current
// values, but they are still copied to the previous ones, so an edge lasts for one update.
void CGamepad::Update(const float* buttons, const float* axes) {
    m_previousButtons = m_buttons;
    if (m_axisCount > 0) m_previousAxes = m_axes;
    if (buttons) std::copy(buttons, buttons + m_buttonCount, m_buttons.begin());
    if (axes) std::copy(axes, axes + m_axisCount, m_axes.begin());
}

void CGamepad::Update(const float* buttons, const float* axes, const int32_t* hats) {
    Update(buttons, axes);
    m_previousHats = m_hats;
    if (hats) std::copy(hats, hats + m_hatCount, m_hats.begin());
}

void CGamepad::Resize(int32_t buttonCount, int32_t axisCount) {
    ResizeKind(&m_buttonCount, buttonCount, &m_previousButtons, &m_buttons);
    ResizeKind(&m_axisCount, axisCount, &m_axes, &m_previousAxes);
}

void CGamepad::Resize(int32_t buttonCount, int32_t axisCount, int32_t hatCount) {
    Resize(buttonCount, axisCount);
    ResizeKind(&m_hatCount, hatCount, &m_hats, &m_previousHats);
}

void CGamepad::SetDescription(const char* text) {
    if (!text || std::strcmp(text, m_description) == 0) return;
    // When the text is too long, text[length] is the first byte left out. If it is the third byte
    // of a three-byte character, the cut moves back two bytes and the character is dropped whole.
    size_t length = std::strlen(text);
    if (length > kGamepadDescriptionSize - 1) {
        // Never end on half a character: back off over continuation bytes to a lead byte.
        length = kGamepadDescriptionSize - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(m_description, text, length);
    m_description[length] = '\0';
}

// Takes over a row that is not the database's and deletes the one held before, if that was the
// pad's own. Do not pass the pad's own current row: it would be deleted and then kept.
void CGamepad::SetMapping(GamepadMapping* mapping) {
    if (m_mapping && !m_mapping->owned) delete m_mapping;
    m_mapping = mapping;
}

// The lookup happens once, here; rows added to the database later do not reach this pad until its
// GUID is set again.
void CGamepad::SetGuid(const uint8_t guid[16]) {
    SetMapping(nullptr);
    char text[33];
    Gamepad_GuidText(guid, text);
    m_guidText = text;
    m_mapping = GamepadMapping_FindByGuid(guid);
}

// The parsed row is not linked into the database, so it belongs to this pad alone. Text that does
// not parse leaves the pad without a mapping.
void CGamepad::SetMappingFromString(const char* mapping) {
    SetMapping(nullptr);
    m_mapping = mapping ? GamepadMapping_Parse(mapping) : nullptr;
}

void CGamepad::RemoveMapping() { SetMapping(nullptr); }

std::optional<std::string> CGamepad::GetMappingText() const {
    if (!m_mapping) return std::nullopt;
    return GamepadMapping_ToString(m_mapping);
}

float CGamepad::AxisValue(int32_t code) const {
    if (code < 0) return 0.0f;
    // With this bit the code names a button, whose value is returned as it is, with no dead zone
    // or sign applied.
    if (code & kGamepadOtherKind) {
        const int32_t index = code & ~kGamepadOtherKind;
        return index < m_buttonCount ? m_buttons[size_t(index)] : 0.0f;
    }
    const float sign = (code & kGamepadInverted) ? -1.0f : 1.0f;
    const int32_t index = code & ~kGamepadInverted;
    if (index >= m_axisCount) return 0.0f;
    const float v = m_axes[size_t(index)];
    const float d = m_axisDeadZone;
    float result = v;
    // Beyond the dead zone the range is stretched to start at 0: with a zone of 0.2, 0.6 becomes
    // (0.6 - 0.2) / 0.8 = 0.5, and -0.6 becomes -0.5. A zone of 1 or more is handled apart, as the
    // division would fail at 1.
    if (d > 0.0f) {
        const float size = std::fabs(v);
        if (size < d)
            result = 0.0f;
        else if (d >= 1.0f)
            result = v >= 0.0f ? 1.0f : -1.0f;
        else
            result = std::copysign((size - d) / (1.0f - d), v);
    }
    return result * sign;
}

float CGamepad::HalfAxis(int32_t code, bool previous) const {
    const int32_t index = code & ~(kGamepadOtherKind | kGamepadNegativeHalf | kGamepadPositiveHalf);
    if (index < 0 || index >= m_axisCount) return 0.0f;
    const float v = (previous ? m_previousAxes : m_axes)[size_t(index)];
    const float d = m_axisDeadZone;
    // Unlike AxisValue this does not rescale: with a zone of 0.2, -0.6 reads 0.6 on the negative
    // half and 0 on the positive. A code with neither half bit reads the positive half.
    if (code & kGamepadNegativeHalf) return v < -d ? std::fabs(v) : 0.0f;
    return v > d ? v : 0.0f;
}

// Reads a button, or half an axis as if it were one, from the current or the previous values;
// codes out of range give 0.
float CGamepad::ElementValue(int32_t code, bool previous) const {
    if (code < 0) return 0.0f;
    if (code & kGamepadOtherKind) return HalfAxis(code, previous);
    if (code >= m_buttonCount) return 0.0f;
    return (previous ? m_previousButtons : m_buttons)[size_t(code)];
}

bool CGamepad::ButtonDown(int32_t code) const {
    // The range is tested here because ElementValue answers 0 for a missing button, which would
    // count as down with a threshold of 0.
    if (code < 0 || (!(code & kGamepadOtherKind) && code >= m_buttonCount)) return false;
    return ElementValue(code, false) >= m_buttonThreshold;
}

bool CGamepad::ButtonPressed(int32_t code) const {
    if (code < 0 || (!(code & kGamepadOtherKind) && code >= m_buttonCount)) return false;
    // True only when the threshold was crossed between the last two updates: with 0.5, going from
    // 0.3 to 0.7 counts, and staying at 0.7 does not.
    return ElementValue(code, false) >= m_buttonThreshold && ElementValue(code, true) < m_buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t code) const {
    if (code < 0 || (!(code & kGamepadOtherKind) && code >= m_buttonCount)) return false;
    return ElementValue(code, false) < m_buttonThreshold && ElementValue(code, true) >= m_buttonThreshold;
}

float CGamepad::ButtonValue(int32_t code) const { return ElementValue(code, false); }

int32_t CGamepad::HatValue(int32_t hat) const {
    return hat >= 0 && hat < m_hatCount ? m_hats[size_t(hat)] : 0;
}

void CGamepad::SetVibration(float left, float right) {
    m_leftVibration = std::clamp(left, 0.0f, 1.0f);
    m_rightVibration = std::clamp(right, 0.0f, 1.0f);
}

GamepadOption* CGamepad::FindOption(const char* name) {
    if (!name) return nullptr;
    for (GamepadOption& option : m_options)
        if (option.name && strcasecmp(option.name, name) == 0) return &option;
    return nullptr;
}

// Changes only an option that AddOption has already named; an unknown name gives false and stores
// nothing.
bool CGamepad::SetOption(const char* name, const RValue* value) {
    GamepadOption* option = FindOption(name);
    if (!option) return false;
    RValue_Copy(&option->value, value);
    option->set = true;
    return true;
}

// Takes the first slot without a name, and answers null when all are in use. It does not look for
// an equal name, and FindOption would return the earlier slot.
GamepadOption* CGamepad::AddOption(const char* name) {
    for (GamepadOption& option : m_options) {
        if (option.name) continue;
        const size_t length = name ? std::strlen(name) : 0;
        option.name = static_cast<char*>(MemAlloc(length + 1, __FILE__, __LINE__, true));
        if (length) std::memcpy(option.name, name, length);
        option.set = true;
        return &option;
    }
    return nullptr;
}

// The table may move, so pointers to it from before the call must be replaced by the returned one.
// Shrinking does not delete the pads in the slots cut off.
CGamepad** SetGamepadCount(int32_t count) {
    g_ReleaseConsole->Output("Attempting to set gamepadcount to %d\n", count);
    count = std::max(count, 0);
    auto** pads = static_cast<CGamepad**>(MemRealloc(g_GamepadTable.pads, sizeof(CGamepad*) * size_t(count), __FILE__, __LINE__));
    if (count > 0 && !pads) return g_GamepadTable.pads;  // out of memory: the old table stands
    // MemRealloc zeroes the grown part, so new slots hold no pad.
    g_GamepadTable.pads = count > 0 ? pads : nullptr;
    g_GamepadTable.count = count;
    return g_GamepadTable.pads;
}

// A null pad finds the first empty slot, since empty slots hold null.
int32_t Gamepad_SlotOf(const CGamepad* pad) {
    for (int32_t i = 0; i < g_GamepadTable.count; ++i)
        if (g_GamepadTable.pads[i] == pad) return i;
    return -1;
}

// Posts regardless of any change, for pads that were connected earlier.
void Gamepad_ReportAllConnected() {
    for (int32_t i = 0; i < g_GamepadTable.count; ++i) {
        const CGamepad* pad = g_GamepadTable.pads[i];
        if (pad && pad->IsConnected()) PostConnection(i, true);
    }
}

// Bytes 2 and 3 are written as zeros whatever they hold: 4c 05 68 02 starts the text as
// "4c050000". The buffer needs 32 digits and a terminator.
void Gamepad_GuidText(const uint8_t guid[16], char out[33]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        const uint8_t b = (i == 2 || i == 3) ? 0 : guid[i];
        out[2 * i] = kHex[b >> 4];
        out[2 * i + 1] = kHex[b & 15];
    }
    out[32] = '\0';
}
