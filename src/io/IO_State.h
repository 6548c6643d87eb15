// The window and input library's process-wide state as a fresh process has it: the keyboard,
// pointer and physical-key state and the key map, touches and gestures, open dialogs and queued
// answers, the virtual buttons, the view ports and the input file. What stays: SDL's video and
// joystick subsystems once started and the joysticks they opened (the next game's window and pads
// come up on them), and the hosts the runner installs (the program's wiring).
#pragma once

void IO_ResetState();
