// The DirectInput-style pads of slots 4-11: every SDL joystick that is not XInput-style, read raw
// (buttons 0 or 1, axes / 32767 within -1..1, hats as direction masks) or, when the pad has a
// controller mapping, through it into the standard layout. A device keeps the pad it took from
// the free-pad stack until it goes; the pad then goes back on top, so the next device to arrive
// takes the same slot. SDL's instance id stands for the device's instance GUID.
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "io/Gamepad_Table.h"
#include "io/Graphics_WindowM.h"
#include "io/Joystick_Devices.h"
#include "platform/Console.h"

namespace {

struct DInputDevice {
    DInputDevice* next = nullptr;
    int32_t instance = -1;
    uint8_t guid[16] = {};
    std::string name;
    CGamepad* pad = nullptr;
};

DInputDevice* s_devices = nullptr;  // newest first
CGamepad* s_free[kDirectInputSlots] = {};
int32_t s_freeCount = 0;
bool s_padsMade = false;

// The code a device that went away reads with (DIERR_INPUTLOST's value).
constexpr uint32_t kInputLost = 0x8007001Eu;

void TakePad(DInputDevice* device) {
    if (s_freeCount == 0) return;  // a ninth device: read, and shown by no pad
    CGamepad* pad = s_free[--s_freeCount];
    device->pad = pad;
    pad->SetGuid(device->guid);
    const GamepadMapping* mapping = pad->Mapping();
    pad->SetDescription(mapping ? mapping->name.c_str() : device->name.c_str());
}

void GiveBack(DInputDevice* device) {
    CGamepad* pad = device->pad;
    if (!pad) return;
    device->pad = nullptr;
    pad->SetConnected(false);
    pad->SetDescription("");
    s_free[s_freeCount++] = pad;
}

// Reused every poll, so a step allocates nothing once the sizes have settled.
std::vector<float> s_buttons, s_axes;
std::vector<int32_t> s_hats;

void Read(SDL_Joystick* joystick, CGamepad* pad) {
    const int32_t buttonCount = std::max(SDL_JoystickNumButtons(joystick), 0);
    const int32_t axisCount = std::max(SDL_JoystickNumAxes(joystick), 0);
    const int32_t hatCount = std::max(SDL_JoystickNumHats(joystick), 0);
    s_buttons.resize(size_t(buttonCount));
    s_axes.resize(size_t(axisCount));
    s_hats.resize(size_t(hatCount));
    for (int32_t b = 0; b < buttonCount; ++b) s_buttons[size_t(b)] = SDL_JoystickGetButton(joystick, b) ? 1.0f : 0.0f;
    for (int32_t a = 0; a < axisCount; ++a)
        s_axes[size_t(a)] = std::clamp(float(SDL_JoystickGetAxis(joystick, a)) / 32767.0f, -1.0f, 1.0f);
    // SDL's hat bits are the pad's masks: 1 up, 2 right, 4 down, 8 left.
    for (int32_t h = 0; h < hatCount; ++h) s_hats[size_t(h)] = SDL_JoystickGetHat(joystick, h);
    if (const GamepadMapping* mapping = pad->Mapping()) {
        DInput_ApplyMapping(mapping, s_axes.data(), axisCount, s_buttons.data(), buttonCount, s_hats.data(), hatCount, pad);
    } else {
        pad->Resize(buttonCount, axisCount, hatCount);
        pad->Update(s_buttons.data(), s_axes.data(), s_hats.data());
    }
}

}  // namespace

void DInput_CreatePads(CGamepad* pads[kDirectInputSlots]) {
    for (int32_t k = 0; k < kDirectInputSlots; ++k) {
        pads[k] = GamepadCreate(128, 40);
        s_free[kDirectInputSlots - 1 - k] = pads[k];  // pad 0 on top
    }
    s_freeCount = kDirectInputSlots;
    s_padsMade = true;
}

void DInput_Rescan() {
    // Before the table exists there are no pads to hand out; its set-up runs this pass.
    if (!s_padsMade) return;
    DInputDevice* old = s_devices;
    s_devices = nullptr;
    for (int32_t i = 0; i < Joystick_DeviceCount(); ++i) {
        const JoystickDevice* found = Joystick_DeviceAt(i);
        if (found->xinputStyle) continue;
        DInputDevice** link = &old;
        while (*link && (*link)->instance != found->instance) link = &(*link)->next;
        DInputDevice* device = *link;
        if (device) {
            *link = device->next;  // known: it keeps its pad and state
        } else {
            device = new DInputDevice;
            device->instance = found->instance;
            std::copy(found->guid, found->guid + 16, device->guid);
            const char* name = SDL_JoystickName(found->joystick);
            device->name = name ? name : "";
            TakePad(device);
        }
        device->next = s_devices;
        s_devices = device;
    }
    while (DInputDevice* gone = old) {
        old = gone->next;
        GiveBack(gone);
        delete gone;
    }
}

void DInput_Poll() {
    // Like exclusive foreground access denied: every device and pad stays as it was.
    if (!Window_IsMainWindowActive()) return;
    for (DInputDevice* device = s_devices; device; device = device->next) {
        const JoystickDevice* found = Joystick_FindDevice(device->instance);
        if (!found || !SDL_JoystickGetAttached(found->joystick)) {
            if (device->pad) device->pad->SetConnected(false);
            g_ReleaseConsole->Output("Lost device -> %s - %08x\n", device->name.c_str(), kInputLost);
            continue;
        }
        if (!device->pad) continue;
        Read(found->joystick, device->pad);
        device->pad->SetConnected(true);
    }
}

void DInput_Shutdown() {
    while (DInputDevice* device = s_devices) {
        s_devices = device->next;
        delete device;
    }
    s_freeCount = 0;
    s_padsMade = false;
}
