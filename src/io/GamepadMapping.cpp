/*
 * Reads controller rows from text, keeps them in a linked list, and uses a row to rearrange one
 * device's raw values for a pad. Each source goes through GamepadMapping_Parse and then
 * GamepadMapping_Add, which puts the row in front, so at start-up the environment row beats the
 * file and the file beats the built-in text. A pad looks its row up by GUID text and platform, and
 * the first hit wins. DInput_ApplyMapping then follows the row's bindings on each poll. Linked
 * rows are not freed here, so pads may keep pointers to them.
 */
#include "io/GamepadMapping.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "io/Gamepad_Class.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/OsInfo.h"

// The position in this table is the element number that indexes GamepadMapping::bindings, for
// parsing, writing and applying alike. Elements 0 to 15 are buttons and 16 to 19 are axes. "back"
// is a button too but stands last, at 20, so code that walks the buttons must handle it
// separately. Reordering the names would change which pad button each binding feeds.
const char* const kGamepadElementNames[kGamepadElementCount] = {
    "a",         "b",          "x",     "y",      "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide",   "start", "leftstick", "rightstick", "dpup",          "dpdown",
    "dpleft",    "dpright",    "leftx", "lefty",  "rightx",       "righty",        "back"};

GamepadMapping* g_GamepadMappings = nullptr;

namespace {

constexpr int kBackElement = 20;
constexpr int kFirstAxisElement = 16;

// The view has no terminator, so the lengths are compared first; strncasecmp then reads no further
// than the view's end.
bool EqualsNoCase(std::string_view a, const char* b) {
    const size_t n = std::char_traits<char>::length(b);
    return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// The C library's atoi over a bounded text: leading blanks, a sign, then digits; 0 when no digits
// follow. Out-of-range numbers saturate instead of overflowing.
int32_t ReadInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    // One sign at most is taken, so "+-5" stops at the second sign and reads as 0.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t n = 0;
    // The cap is one above INT32_MAX so that the negative limit can still be reached:
    // "-99999999999" stops at 2147483648 and becomes INT32_MIN, while the positive form is clamped
    // to INT32_MAX below. Capping at each digit also keeps the product far inside 64 bits, however
    // long the text is.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) n = std::min<int64_t>(n * 10 + (s[i] - '0'), int64_t(INT32_MAX) + 1);
    n = negative ? -n : n;
    return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// An unknown or empty platform name counts as Windows, so on another system such a row is kept but
// not matched.
int32_t PlatformOf(std::string_view value) {
    if (EqualsNoCase(value, "windows")) return kMappingWindows;
    if (EqualsNoCase(value, "mac os x")) return kMappingMacOsX;
    if (EqualsNoCase(value, "linux")) return kMappingLinux;
    if (EqualsNoCase(value, "android")) return kMappingAndroid;
    return kMappingWindows;
}

// The reverse of PlatformOf. The spelling differs in case from the names compared there, which
// does no harm because that comparison ignores case. A code outside the four known ones is written
// as Windows.
const char* PlatformText(int32_t platform) {
    switch (platform) {
        case kMappingMacOsX: return "Mac OS X";
        case kMappingAndroid: return "android";
        case kMappingLinux: return "linux";
        default: return "Windows";
    }
}

// One "element:value" field; the value is read only within its bounds.
void ParseBinding(GamepadMapping* mapping, std::string_view key, std::string_view value) {
    // Handled before the empty-value test, so "platform:" with nothing after it still sets a
    // platform, namely Windows.
    if (EqualsNoCase(key, "platform")) {
        mapping->platform = PlatformOf(value);
        return;
    }
    // An element named without a value, as in "guide:", stays as it was, normally unbound.
    if (value.empty()) return;
    int element = 0;
    while (element < kGamepadElementCount && !EqualsNoCase(key, kGamepadElementNames[element])) ++element;
    // Names outside the table are skipped without a message, and the rest of the row is still
    // read.
    if (element == kGamepadElementCount) return;

    // Written in place, so when a row names the same element twice the later field replaces the
    // earlier one.
    GamepadBinding& binding = mapping->bindings[element];
    size_t at = 0;
    // A leading sign is recorded as a half-axis modifier and moves the kind letter one place on:
    // in "-a1" the letter is at 1 and the number after it.
    binding.modifiers = value[0] == '-' ? kBindNegativeHalf : value[0] == '+' ? kBindPositiveHalf : 0;
    if (binding.modifiers) at = 1;
    const char letter = at < value.size() ? value[at] : '\0';
    // The start is held to the value's length because substr throws when asked to begin past the
    // end. For a lone "-" the letter is the null character and this view is empty, so the switch
    // falls to its default.
    const std::string_view after = value.substr(std::min(at + 1, value.size()));
    switch (letter) {
        case 'a':
            binding.kind = kBindAxis;
            binding.index = ReadInt(after);
            binding.hatMask = -1;
            // The inversion mark is looked for right after a one-digit axis number: "a2~" leaves
            // "2~" here, with the mark at position 1.
            if (after.size() >= 2 && after[1] == '~') binding.modifiers |= kBindInverted;
            break;
        case 'b':
            binding.kind = kBindButton;
            binding.index = ReadInt(after);
            binding.hatMask = -1;
            break;
        case 'h':
            binding.kind = kBindHat;
            binding.index = ReadInt(after);
            // The mask follows a one-digit hat number and a separator: "h0.4" leaves "0.4", giving
            // hat 0 and mask 4. Without a mask part the value is 0, which matches no hat
            // direction.
            binding.hatMask = after.size() >= 3 ? ReadInt(after.substr(2)) : 0;
            break;
        default:
            // Only this field is lost. The binding's kind is not touched, so an element not bound
            // before stays unbound, and parsing goes on with the next field.
            g_ReleaseConsole->Output("Unable to parse gamepad mapping value - %.*s", int(value.size()), value.data());
            break;
    }
}

// The line is a piece of a larger text without its own terminator, hence the explicit length in
// the format.
void ReportUnparsed(std::string_view line) {
    g_DebugConsole->Output("Unable to parse mapping string - %.*s\n", int(line.size()), line.data());
}

}  // namespace

// Cuts the row at its first two commas into GUID and name and reads the rest as bindings. Neither
// of the two is checked, so a malformed GUID parses and simply matches nothing. The caller owns
// the result until GamepadMapping_Add takes it; a pad that parses its own text keeps it unlinked
// and deletes it itself.
GamepadMapping* GamepadMapping_Parse(std::string_view text) {
    const size_t firstComma = text.find(',');
    if (firstComma == std::string_view::npos) return nullptr;
    const size_t secondComma = text.find(',', firstComma + 1);
    if (secondComma == std::string_view::npos) return nullptr;

    auto* mapping = new GamepadMapping;
    mapping->guid = text.substr(0, firstComma);
    mapping->name = text.substr(firstComma + 1, secondComma - firstComma - 1);
    // Set before the fields are read, so that a "platform" field anywhere in the row overrides it.
    mapping->platform = int32_t(OS_GetType());
    // A field without a colon ends the row, so a trailing comma ends it cleanly.
    for (size_t at = secondComma + 1;;) {
        const size_t end = text.find(',', at);
        // After a trailing comma the start equals the text's length. substr accepts that and gives
        // an empty field, which has no colon and so ends the loop.
        const std::string_view field = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos) break;
        ParseBinding(mapping, field.substr(0, colon), field.substr(colon + 1));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return mapping;
}

// The row must not be in the list already: adding the front row again would make it its own
// successor, and a search that misses would never end. The owned mark is what stops
// CGamepad::SetMapping from deleting it.
void GamepadMapping_Add(GamepadMapping* mapping) {
    mapping->owned = true;
    mapping->next = g_GamepadMappings;
    g_GamepadMappings = mapping;
}

// Works by length, so the text needs no terminator. Null text links nothing.
int32_t GamepadMapping_ParseText(const char* text, uint32_t length) {
    if (!text) return 0;
    const std::string_view all(text, length);
    int32_t linked = 0;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(at, end - at);
        // A comment mark counts only in the first column; a line with a blank before it goes to
        // the parser.
        if (!line.empty() && line[0] != '#') {
            if (GamepadMapping* mapping = GamepadMapping_Parse(line)) {
                GamepadMapping_Add(mapping);
                ++linked;
            } else {
                ReportUnparsed(line);
            }
        }
        // Skips the whole run of line ends, so a CR LF pair does not produce an empty line in
        // between.
        at = all.find_first_not_of("\r\n", end);
        if (at == std::string_view::npos) break;
    }
    return linked;
}

int32_t GamepadMapping_LoadFile(const char* name) {
    uint32_t size = 0;
    char* text = nullptr;
    // A save-area file hides the bundled one of the same name; the two are not merged.
    if (SaveFileExists(name))
        text = ReadSaveFile(name, &size);
    else if (BundleFileExists(name))
        text = ReadBundleFile(name, &size);
    if (!text) return 0;
    const int32_t linked = GamepadMapping_ParseText(text, size);
    // The buffer can go now because each row holds its own copies of the GUID and name.
    MemFree(text);
    return linked;
}

// Matches against the text Gamepad_GuidText makes, whose characters 4 to 7 are "0000"; a row can
// match only if its GUID has zeros there too. Null means no row fits this device and system.
GamepadMapping* GamepadMapping_FindByGuid(const uint8_t guid[16]) {
    char text[33];
    Gamepad_GuidText(guid, text);
    const int32_t platform = int32_t(OS_GetType());
    for (GamepadMapping* m = g_GamepadMappings; m; m = m->next)
        if (m->platform == platform && EqualsNoCase(m->guid, text)) return m;
    return nullptr;
}

// Writes text that GamepadMapping_Parse can read back, for example
// "guid,name,platform:Linux,a:b1,dpup:h0.1,". The platform is always written, even if the row got
// it by default, so the text means the same on another system. A null mapping gives an empty
// string.
std::string GamepadMapping_ToString(const GamepadMapping* mapping) {
    std::string out;
    if (!mapping) return out;
    out.reserve(64 + 16 * kGamepadElementCount);
    out += mapping->guid;
    out += ',';
    out += mapping->name;
    out += ",platform:";
    out += PlatformText(mapping->platform);
    out += ',';
    for (int e = 0; e < kGamepadElementCount; ++e) {
        const GamepadBinding& b = mapping->bindings[e];
        if (b.kind == kBindNone) continue;
        out += kGamepadElementNames[e];
        out += ':';
        if (b.kind == kBindAxis) {
            out += 'a';
            out += std::to_string(b.index);
        } else if (b.kind == kBindButton) {
            out += 'b';
            out += std::to_string(b.index);
        } else {
            // The remaining kind is a hat, written as number, dot and mask in the form
            // ParseBinding expects.
            out += 'h';
            out += std::to_string(b.index);
            out += '.';
            out += std::to_string(b.hatMask);
        }
        out += ',';
    }
    return out;
}

// The order sets precedence, since each later source is linked in front of the earlier ones.
void GamepadMapping_LoadStartUp() {
    GamepadMapping_ParseText(kGamepadBuiltinMappings, uint32_t(std::char_traits<char>::length(kGamepadBuiltinMappings)));
    GamepadMapping_LoadFile("gamecontrollerdb.txt");
    if (char* row = Env_GetVariable("SDL_GAMECONTROLLERCONFIG")) {
        // Parsed directly rather than through GamepadMapping_ParseText, so line ends in the
        // variable do not separate rows.
        if (GamepadMapping* mapping = GamepadMapping_Parse(row))
            GamepadMapping_Add(mapping);
        else
            ReportUnparsed(row);
        MemFree(row);
    }
}

// Builds both output lists in full before touching the pad: standard elements first, then
// leftovers. The static buffers are shared by all calls, so it must not be entered twice at once.
void DInput_ApplyMapping(const GamepadMapping* mapping, const float* axes, int32_t axisCount,
                         const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount,
                         CGamepad* pad) {
    if (!mapping || !pad) return;
    // A missing array is treated as a count of 0, so bindings to it read 0 and the loops below
    // skip it.
    if (!axes) axisCount = 0;
    if (!buttons) buttonCount = 0;
    if (!hats) hatCount = 0;
    // Reused every poll, so a step allocates nothing once the sizes have settled.
    static std::vector<float> outButtons, outAxes;
    static std::vector<uint8_t> usedButtons, usedAxes;
    outButtons.clear();
    outAxes.clear();
    usedButtons.assign(size_t(std::max(buttonCount, 0)), 0);
    usedAxes.assign(size_t(std::max(axisCount, 0)), 0);

    // A raw index outside the device's counts reads 0 and marks nothing.
    auto read = [&](const GamepadBinding& b, bool asButton) -> float {
        const int32_t i = b.index;
        switch (b.kind) {
            case kBindAxis:
                if (i < 0 || i >= axisCount) return 0.0f;
                // Moves an axis from -1..1 to a button's 0..1: -1 gives 0, rest at 0 gives 0.5 and
                // 1 gives 1. It returns before the axis is marked used, so a trigger bound to "a3"
                // sets its button and raw axis 3 also appears among the extra axes.
                if (asButton) return (axes[i] + 1.0f) * 0.5f;
                usedAxes[size_t(i)] = 1;
                return axes[i];
            case kBindButton:
                if (i < 0 || i >= buttonCount) return 0.0f;
                // The mirror case: a button that feeds an axis is not marked, so it still appears
                // among the extra buttons.
                if (asButton) usedButtons[size_t(i)] = 1;
                return buttons[i];
            case kBindHat:
                // Any shared bit counts, so a hat at 3 (bits 1 and 2) presses both the element
                // with mask 1 and the one with mask 2.
                return i >= 0 && i < hatCount && (hats[i] & b.hatMask) ? 1.0f : 0.0f;
            default:
                return 0.0f;
        }
    };
    for (int e = 0; e < kFirstAxisElement; ++e) outButtons.push_back(read(mapping->bindings[e], true));
    // Completes the 17 standard buttons: "back" is element 20 but becomes pad button 16.
    outButtons.push_back(read(mapping->bindings[kBackElement], true));
    for (int e = kFirstAxisElement; e < kBackElement; ++e) outAxes.push_back(read(mapping->bindings[e], false));
    // Leftovers follow in raw order. A device with 12 buttons, 10 of them bound to standard
    // buttons, ends with 17 + 2 = 19.
    for (int32_t i = 0; i < buttonCount; ++i)
        if (!usedButtons[size_t(i)]) outButtons.push_back(buttons[i]);
    for (int32_t i = 0; i < axisCount; ++i)
        if (!usedAxes[size_t(i)]) outAxes.push_back(axes[i]);

    // Must come before Update, which copies as many values as the pad's own counts say and would
    // otherwise read past these lists or miss their ends.
    pad->Resize(int32_t(outButtons.size()), int32_t(outAxes.size()));
    pad->Update(outButtons.data(), outAxes.data());
}

// One comment and 47 Windows rows: on this system they are listed, never matched.
const char kGamepadBuiltinMappings[] =
    "# Windows - DINPUT\n"
    "8f0e1200000000000000504944564944,Acme,platform:Windows,\n"
    "341a3608000000000000504944564944,Afterglow PS3 Controller,platform:Windows,\n"
    "ffff0000000000000000504944564944,GameStop Gamepad,guide:,platform:Windows,\n"
    "6d0416c2000000000000504944564944,Generic DirectInput Controller,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,platform:Windows,\n"
    "0d0f6e00000000000000504944564944,HORIPAD 4,platform:Windows,\n"
    "6d0419c2000000000000504944564944,Logitech F710 Gamepad,platform:Windows,\n"
    "88880803000000000000504944564944,PS3 Controller,platform:Windows,\n"
    "4c056802000000000000504944564944,PS3 Controller,platform:Windows,\n"
    "25090500000000000000504944564944,PS3 DualShock,platform:Windows,\n"
    "4c05c405000000000000504944564944,Sony DualShock 4,a:b1,b:b2,y:b3,x:b0,start:b9,guide:b12,back:b13,leftstick:b10,rightstick:b11,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpleft:h0.8,dpdown:h0.4,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a5,lefttrigger:a3,righttrigger:a4,platform:Windows,\n"
    "4c05cc09000000000000504944564944,Sony DualShock 4,platform:Windows,\n"
    "4c05a00b000000000000504944564944,Sony DualShock 4 Wireless Adaptor,platform:Windows,\n"
    "6d0418c2000000000000504944564944,Logitech RumblePad 2 USB,platform:Windows,\n"
    "36280100000000000000504944564944,OUYA Controller,platform:Windows,\n"
    "4f0400b3000000000000504944564944,Thrustmaster Firestorm Dual Power,platform:Windows,\n"
    "00f00300000000000000504944564944,RetroUSB.com RetroPad,platform:Windows,\n"
    "00f0f100000000000000504944564944,RetroUSB.com Super RetroPort,platform:Windows,\n"
    "28040140000000000000504944564944,GamePad Pro USB,platform:Windows,\n"
    "ff113133000000000000504944564944,SVEN X-PAD,platform:Windows,\n"
    "8f0e0300000000000000504944564944,Piranha xtreme,platform:Windows,\n"
    "8f0e0d31000000000000504944564944,Multilaser JS071 USB,platform:Windows,\n"
    "10080300000000000000504944564944,PS2 USB,platform:Windows,\n"
    "79000600000000000000504944564944,G-Shark GS-GP702,platform:Windows,\n"
    "4b12014d000000000000504944564944,NYKO AIRFLO,platform:Windows,\n"
    "d6206dca000000000000504944564944,PowerA Pro Ex,platform:Windows,\n"
    "a3060cff000000000000504944564944,Saitek P2500,platform:Windows,\n"
    "4f0415b3000000000000504944564944,Thrustmaster Dual Analog 3.2,platform:Windows,\n"
    "6f0e1e01000000000000504944564944,Rock Candy Gamepad for PS3,platform:Windows,\n"
    "83056020000000000000504944564944,iBuffalo USB 2-axis 8-button Gamepad,a:b1,b:b0,y:b2,x:b3,start:b7,back:b6,leftshoulder:b4,rightshoulder:b5,leftx:a0,lefty:a1,platform:Windows,\n"
    "10080100000000000000504944564944,PS1 USB,platform:Windows,\n"
    "49190204000000000000504944564944,Ipega PG-9023,platform:Windows,\n"
    "4f0423b3000000000000504944564944,Dual Trigger 3-in-1,platform:Windows,\n"
    "0d0f4900000000000000504944564944,Hatsune Miku Sho Controller,platform:Windows,\n"
    "79004318000000000000504944564944,Mayflash GameCube Controller Adapter,platform:Windows,\n"
    "79000018000000000000504944564944,Mayflash WiiU Pro Game Controller Adapter (DInput),platform:Windows,\n"
    "2509e803000000000000504944564944,Mayflash Wii Classic Controller,platform:Windows,\n"
    "300f1001000000000000504944564944,Saitek P480 Rumble Pad,platform:Windows,\n"
    "10280900000000000000504944564944,8Bitdo SFC30 GamePad,platform:Windows,\n"
    "63252305000000000000504944564944,USB Vibration Joystick (BM),platform:Windows,\n"
    "20380900000000000000504944564944,8Bitdo NES30 PRO Wireless,platform:Windows,\n"
    "02200090000000000000504944564944,8Bitdo NES30 PRO USB,platform:Windows,\n"
    "ff113133000000000000504944564944,Gembird JPD-DualForce,platform:Windows,\n"
    "341a0108000000000000504944564944,EXEQ RF USB Gamepad 8206,platform:Windows,\n"
    "c0111352000000000000504944564944,Battalife Joystick,platform:Windows,\n"
    "100801e5000000000000504944564944,NEXT Classic USB Game Controller,platform:Windows,\n"
    "79000600000000000000504944564944,NGS Phantom,platform:Windows,\n"
    "7e050920000000000000504944564944,Nintendo Switch Pro Controller,platform:Windows,\n";
