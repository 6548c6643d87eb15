// BMP streams: any bytes load as a whole bitmap or leave it unchanged, and a loaded bitmap
// converts to a 32-bit image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/Stream.h"
#include "sprites/CBitmap32.h"
#include "sprites/TBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CStream stream;
    stream.Write(data, int64_t(size));
    stream.SetPosition(0);
    std::unique_ptr<TBitmap> bitmap(TBitmap::Create());
    if (bitmap->LoadFromStream(&stream)) {
        std::unique_ptr<CBitmap32> image(CBitmap32::CreateFromBitmap(bitmap.get(), true, true));
        std::unique_ptr<TBitmap> back(image->ToTBitmap());
    }
    return 0;
}
