// PNG decoding into 32-bit pixels (bytes red, green, blue, alpha; rows top first, no gaps).
// The decoded pixels stay in the decoder's own block, without a copy, until PNG_FreeDecoder.
// Every call decodes its own data: a decode while an earlier one is still held makes a new
// context and keeps the earlier pixels alive too, and PNG_FreeDecoder ends them all. Whatever the
// file's colour type and bit depth, the result has 4 bytes per pixel; a file that is not a whole,
// well-formed PNG gives null and a debug-console line, never a partial image. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct PNGDecoder;

// The newest decoding context; null when none is held.
extern PNGDecoder* g_PNGDecoder;

// The global texture scale (texture_global_scale): 1 at start.
extern int32_t g_TextureGlobalScale;

// The decoded pixels, valid until PNG_FreeDecoder; null with width and height -1 on failure.
// With `applyScale` the image is halved while the global texture scale allows (2 once, 4 twice,
// ...) and both sides are at least 2.
uint8_t* PNG_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height, bool applyScale);
// The size from the header alone; false with -1 and -1 when the data is not a readable PNG.
// Leaves the held contexts as they are.
bool PNG_GetDimensions(const void* data, size_t size, int32_t* width, int32_t* height);
// Ends every held context; nothing when there is none.
void PNG_FreeDecoder();
// Decodes the context's data into its pixel block; true on success.
bool ReadPNG(PNGDecoder* decoder);

// Halves a 32-bit image in place, averaging each 2 x 2 block: the new size is (width / 2,
// height / 2).
void PNG_HalveImage(uint8_t* pixels, int32_t* width, int32_t* height);
