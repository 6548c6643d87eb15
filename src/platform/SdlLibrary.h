// SDL2, opened on the first use of a window, sound, pad, message box or the clipboard rather than
// linked (SdlLibrary.cpp defines SDL's functions the program calls): callers use SDL's own names
// and headers.
#pragma once

#include <string>

// Opens SDL2 now if it is not open; false when it cannot be opened, with the reason in *error.
bool Sdl_Load(std::string* error = nullptr);
// Whether this process has opened SDL2.
bool Sdl_Loaded();
