// GIF files from outside (sprite_add, asynchronous loads): any bytes decode to a whole first frame
// on its logical screen or to null, never a read beyond the data, the raster or the colour table;
// and, as sprite_add takes an animated GIF, to every frame composed in turn side by side.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprites/JPEG_Main.h"

namespace {

// Every row's first and last pixel: the block holds the whole of `w` x `h` (a read past it is
// seen), without a pass over a screen of a gigabyte that a few bytes can declare.
void Touch(uint8_t* pixels, int32_t w, int32_t h) {
    uint32_t sum = 0;
    for (size_t y = 0; y < size_t(h); ++y) {
        const uint8_t* row = pixels + y * size_t(w) * 4;
        sum += row[0] + row[3] + row[size_t(w) * 4 - 4] + row[size_t(w) * 4 - 1];
    }
    MemFree(pixels);
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    int32_t w = 0, h = 0, count = 0;
    if (uint8_t* pixels = GIF_LoadFromMemory(data, size, &w, &h)) Touch(pixels, w, h);
    if (uint8_t* frames = GIF_LoadFramesFromMemory(data, size, &w, &h, &count)) {
        if (count < 1) std::abort();
        Touch(frames, w * count, h);
    }
    return 0;
}
