// JPEG and GIF decoding into 32-bit pixels (bytes red, green, blue, alpha; rows top first, no
// gaps) in a new MemAlloc'd block that the caller frees with MemFree. Neither decoder keeps state
// between calls or reads beyond the size it is given. A JPEG the library cannot decode returns
// null after everything is freed and then raises the library's message as a script runtime
// error (which, inside a script try block, is caught there). A GIF the library cannot read returns
// null with a line on the debug console. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// The first image of the GIF on its logical screen.
uint8_t* GIF_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height);
// Every image of the GIF composed on its logical screen in turn (each over what the one before
// left after its disposal), side by side: `count` frames of width x height in one block of
// (width x count) x height pixels.
uint8_t* GIF_LoadFramesFromMemory(const void* data, size_t size, int32_t* width, int32_t* height, int32_t* count);
uint8_t* JPEG_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height);
// The same without the script error: a JPEG that does not decode gives null and a debug-console
// line (images inside other data, whose failure only leaves them without a texture).
uint8_t* JPEG_LoadFromMemoryQuiet(const void* data, size_t size, int32_t* width, int32_t* height);
