// Writing 32-bit pixels (bytes red, green, blue, alpha; rows top first, no padding) as an 8-bit
// RGBA PNG into the game's save area. The pixels go out as they are: no premultiplication,
// conversion or flipping. The file is written beside its final name and renamed over it only
// once complete, so a failed write never damages a file that was there. Main thread only.
#pragma once

#include <cstdint>

// True when the whole file was written. A name that is refused or cannot be opened answers false
// without a message; an encoder failure writes the stage's line to the debug console.
bool write_png_file(const char* fileName, const void* pixels, int32_t width, int32_t height);
