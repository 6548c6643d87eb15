// JPEG and GIF decoding into 32-bit pixels (bytes red, green, blue, alpha; rows top first, no
// gaps) in a new MemAlloc'd block that the caller frees with MemFree. Neither decoder keeps state
// between calls or reads beyond the size it is given. A JPEG the library cannot decode returns
// null after everything is freed and then raises the library's message as a script runtime
// error (which, inside a script try block, is caught there). A GIF the library cannot read returns
// null with a line on the debug console. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

uint8_t* GIF_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height);
uint8_t* JPEG_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height);
