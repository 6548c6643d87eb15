// The SDL joysticks of the window, opened and closed in one place: the multimedia joysticks of
// the joystick stage and the gamepad back ends read the same open devices. A device is opened
// when SDL announces it and closed when SDL takes it away; SDL's instance id names it for its
// whole life. Internal to the window and gamepad modules; main thread only.
#pragma once

#include <cstdint>

struct _SDL_Joystick;

struct JoystickDevice {
    _SDL_Joystick* joystick = nullptr;
    int32_t instance = -1;
    // Read in the fixed XInput-style layout (slots 0-3) rather than raw (slots 4-11): one of the
    // known XInput products, or an Xbox 360 or Xbox One pad by SDL's vendor and product table.
    bool xinputStyle = false;
    uint8_t guid[16] = {};
};

// Starts the joystick subsystem (the window's creation); the devices already attached arrive as
// device-added events at the next message pump.
void Joystick_Start();
// Closes every device and stops the subsystem (the window's destruction).
void Joystick_Stop();
bool Joystick_Started();

// The device-added and device-removed events: open (and classify) or close one device.
void Joystick_OnAdded(int32_t deviceIndex);
void Joystick_OnRemoved(int32_t instance);
// The multimedia joystick's position, kept from the device's events.
void Joystick_OnAxis(int32_t instance, int32_t axis, int16_t value);
void Joystick_OnButton(int32_t instance, int32_t button, bool down);

// The open devices in the order they were opened, and one by its instance id (null when it is
// not open).
int32_t Joystick_DeviceCount();
const JoystickDevice* Joystick_DeviceAt(int32_t i);
const JoystickDevice* Joystick_FindDevice(int32_t instance);
