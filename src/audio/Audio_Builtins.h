// The "Sound.." builtin family's registration.
#pragma once

void InitAudioFunctions();
