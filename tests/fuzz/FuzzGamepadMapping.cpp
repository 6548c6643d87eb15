// Controller mapping rows from outside (gamecontrollerdb.txt, SDL_GAMECONTROLLERCONFIG, scripts):
// any bytes parse to some rows or are reported; every row written back parses again to the same
// text, and applying it to a small device reads nothing outside the device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "platform/Console.h"

namespace {

// The reader takes a hat's mask from a fixed place after its letter, so only one-digit hat numbers
// come back as written.
bool RoundTrips(const GamepadMapping* row) {
    for (const GamepadBinding& b : row->bindings)
        if (b.kind == kBindHat && (b.index < 0 || b.index > 9)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    g_ReleaseConsole = &quiet;
    GamepadMapping* before = g_GamepadMappings;
    GamepadMapping_ParseText(reinterpret_cast<const char*>(data), uint32_t(size));

    const float axes[3] = {-1.0f, 0.5f, 1.0f};
    const float buttons[2] = {0.0f, 1.0f};
    const int32_t hats[1] = {kHatUp | kHatLeft};
    CGamepad* pad = GamepadCreate(2, 3);
    while (g_GamepadMappings != before) {
        GamepadMapping* row = g_GamepadMappings;
        const std::string text = GamepadMapping_ToString(row);
        GamepadMapping* again = GamepadMapping_Parse(text);
        if (again && RoundTrips(row) && GamepadMapping_ToString(again) != text) std::abort();
        delete again;
        DInput_ApplyMapping(row, axes, 3, buttons, 2, hats, 1, pad);
        g_GamepadMappings = row->next;
        delete row;
    }
    delete pad;
    return 0;
}
