// The GIF writer: animations of a fixed size that collect frames of 32-bit pixels and are written
// whole, by giflib, into a buffer of the buffer table when finished. Each open GIF has an id (the
// lowest free slot of a table that doubles when full and never shrinks) and its output buffer (a
// grow buffer made when it opens). Every frame covers the whole screen and carries its own
// 256-colour table: the fixed palette (3 bits of red, 3 of green, 2 of blue) or a palette NeuQuant
// learns from the frame, and before it the looping block and a graphic control block with its
// delay. Main thread only.
#pragma once

#include <cstdint>

// The fixed-palette entry of a colour with red in the low byte and blue in bits 16-23.
inline uint8_t Gif_FixedPaletteIndex(uint32_t colour) {
    return uint8_t((colour & 0xFF) >> 5 << 5 | (colour >> 8 & 0xFF) >> 5 << 2 | (colour >> 16 & 0xFF) >> 6);
}

// Opens a GIF of that size with the background's palette entry; its id, or -1 (a size outside
// 1-65535 or beyond 2^31 - 1 pixels, or a writer or buffer that cannot be made).
int32_t GifWriter_Open(int32_t width, int32_t height, int32_t backgroundIndex);
bool GifWriter_IsOpen(int32_t id);

enum class GifFrameResult { Added, TooSmall, NoMemory };
// Appends a frame: the screen-sized region at (x, y) of a width x height image of 32-bit pixels
// (red in the low byte); the screen outside the image is the background (fixed palette) or
// transparent black (NeuQuant, which needs at least NeuQuant::kMinPixels pixels). The delay is in
// hundredths of a second. The GIF must be open.
GifFrameResult GifWriter_AddFrame(int32_t id, const uint32_t* pixels, int32_t width, int32_t height, int32_t x,
                                  int32_t y, int32_t delay, bool neuQuant);
// Writes the GIF into its output buffer and frees the slot; the buffer's handle, or -1 when the
// writing failed (the buffer is then deleted). The GIF must be open.
int32_t GifWriter_Finish(int32_t id);
// Every open GIF discarded with its buffer, the table emptied (tests).
void GifWriter_Reset();
