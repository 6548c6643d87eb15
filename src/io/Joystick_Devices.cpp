// The one owner of SDL's joysticks. Joystick id n of the multimedia joystick functions is the
// n-th device still open, its axes and buttons kept from its events: nothing reads SDL's state
// arrays for it, so an event pushed into the queue counts exactly like one from a device. The
// gamepad back ends poll the same devices through their handles.
#include "io/Joystick_Devices.h"

#include <SDL.h>

#include <vector>

#include "io/Joystick.h"

namespace {

struct OpenJoystick {
    JoystickDevice device;
    JoystickPosition position;
};
std::vector<OpenJoystick> s_joysticks;
bool s_started = false;

OpenJoystick* Find(int32_t instance) {
    for (OpenJoystick& j : s_joysticks)
        if (j.device.instance == instance) return &j;
    return nullptr;
}

// The XInput products the raw back end leaves alone.
bool IsXInputProduct(uint16_t vendor, uint16_t product) {
    return (vendor == 0x28DE && product == 0x11FF) || (vendor == 0x045E && (product == 0x02A1 || product == 0x028E));
}

bool XInputStyle(int32_t deviceIndex) {
    if (IsXInputProduct(SDL_JoystickGetDeviceVendor(deviceIndex), SDL_JoystickGetDeviceProduct(deviceIndex))) return true;
    // SDL's table of vendor and product ids only; the game-controller subsystem never starts.
    const SDL_GameControllerType type = SDL_GameControllerTypeForIndex(deviceIndex);
    return type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE;
}

}  // namespace

void Joystick_Start() {
    if (s_started) return;
    // The kernel's event devices only: the HID drivers would present the pads in other layouts.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    // The multimedia joysticks answer whether or not the window has the focus; the gamepad back
    // ends check the focus themselves.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    s_started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

bool Joystick_Started() { return s_started; }

void Joystick_Stop() {
    for (OpenJoystick& j : s_joysticks) SDL_JoystickClose(j.device.joystick);
    s_joysticks.clear();
    if (s_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    s_started = false;
}

void Joystick_OnAdded(int32_t deviceIndex) {
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (!joystick) return;
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    if (Find(instance)) {
        SDL_JoystickClose(joystick);  // opened twice: the second reference goes again
        return;
    }
    OpenJoystick j;
    j.device.joystick = joystick;
    j.device.instance = instance;
    j.device.xinputStyle = XInputStyle(deviceIndex);
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
    static_assert(sizeof guid.data == sizeof j.device.guid);
    for (size_t i = 0; i < sizeof guid.data; ++i) j.device.guid[i] = guid.data[i];
    s_joysticks.push_back(j);
}

void Joystick_OnRemoved(int32_t instance) {
    for (size_t i = 0; i < s_joysticks.size(); ++i) {
        if (s_joysticks[i].device.instance != instance) continue;
        SDL_JoystickClose(s_joysticks[i].device.joystick);
        s_joysticks.erase(s_joysticks.begin() + long(i));
        return;
    }
}

void Joystick_OnAxis(int32_t instance, int32_t axis, int16_t value) {
    OpenJoystick* j = Find(instance);
    if (!j || axis < 0 || axis > 1) return;
    // The multimedia joystick's range is 0 to 65535 with the centre at 32767.
    (axis == 0 ? j->position.x : j->position.y) = uint32_t(int32_t(value) + 32768);
}

void Joystick_OnButton(int32_t instance, int32_t button, bool down) {
    OpenJoystick* j = Find(instance);
    if (!j || button < 0 || button >= 32) return;
    if (down) j->position.buttons |= 1u << button;
    else j->position.buttons &= ~(1u << button);
}

int32_t Joystick_DeviceCount() { return int32_t(s_joysticks.size()); }

const JoystickDevice* Joystick_DeviceAt(int32_t i) {
    return i >= 0 && size_t(i) < s_joysticks.size() ? &s_joysticks[size_t(i)].device : nullptr;
}

const JoystickDevice* Joystick_FindDevice(int32_t instance) {
    const OpenJoystick* j = Find(instance);
    return j ? &j->device : nullptr;
}

int32_t Joystick_GetPos(int32_t id, JoystickPosition* out) {
    if (id < 0 || size_t(id) >= s_joysticks.size()) return kJoystickUnplugged;
    if (out) *out = s_joysticks[size_t(id)].position;
    return 0;
}
