// The pointer-device, display, GUI-layer, virtual-key and input-recording builtins, with the fixed
// answers of sensors and regions this platform lacks (tilt, keypad, clickable regions).
#pragma once

// virtual_key_ and the clickable_ regions.
void Builtins_RegisterVirtualKeys();
// display_ (dots per inch, the GUI layer) and device_ (pointers, tilt, keypad).
void Builtins_RegisterDisplayDevices();
// The same, group by group, as the platform registration orders them.
void Builtins_RegisterVirtualKeyGroup();
void Builtins_RegisterClickables();
void Builtins_RegisterDisplayGui();
void Builtins_RegisterPointerDevices();
// gxc_record_input_playback, gxc_save_input_playback and gxc_input_playback.
void Builtins_RegisterInputRecording();
