// GIF files from outside (sprite_add, asynchronous loads): any bytes decode to a whole first frame
// on its logical screen or to null, never a read beyond the data, the raster or the colour table.
#include <cstddef>
#include <cstdint>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprites/JPEG_Main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    int32_t w = 0, h = 0;
    if (uint8_t* pixels = GIF_LoadFromMemory(data, size, &w, &h)) {
        // Every row's first and last pixel: the block holds the whole screen (a read past it is
        // seen), without a pass over a screen of a gigabyte that a few bytes can declare.
        uint32_t sum = 0;
        for (size_t y = 0; y < size_t(h); ++y) {
            const uint8_t* row = pixels + y * size_t(w) * 4;
            sum += row[0] + row[3] + row[size_t(w) * 4 - 4] + row[size_t(w) * 4 - 1];
        }
        MemFree(pixels);
        (void)sum;
    }
    return 0;
}
