// PNG files from outside (sprite_add, texture pages, atlas pages): any bytes decode to a whole
// image or to null, and a decoded image goes on through the bitmap conversions.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Console.h"
#include "sprites/CBitmap32.h"
#include "sprites/PNG_Main.h"
#include "sprites/TBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    int32_t w = 0, h = 0;
    // Keep the fuzzer's memory small: the decoder itself refuses only what 32-bit sizes cannot hold.
    if (PNG_GetDimensions(data, size, &w, &h) && int64_t(w) * h > (1 << 22)) return 0;
    g_TextureGlobalScale = size > 0 ? 1 << (data[size - 1] & 3) : 1;
    uint8_t* pixels = PNG_LoadFromMemory(data, size, &w, &h, size > 0 && (data[0] & 1));
    if (pixels) {
        // Every byte of the block is there to be read.
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i) sum += pixels[i];
        std::unique_ptr<BitmapLoader> loader(BitmapLoader::Create(pixels, w, h));
        std::unique_ptr<IBitmap> bitmap(loader->GetBitmap(0));
        std::unique_ptr<CBitmap32> image(CBitmap32::CreateFromBitmapEx(bitmap.get(), sum & 1, sum & 2, sum & 4));
        image->Resize(w / 2 + 1, h + 1);
        SpriteBox box;
        image->GetOpaqueBounds(&box);
    }
    PNG_FreeDecoder();
    return 0;
}
