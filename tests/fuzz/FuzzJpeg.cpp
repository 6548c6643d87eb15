// JPEG files from outside (sprite_add, asynchronous loads): any bytes decode to a whole image or
// to null with the library's message, never a read beyond the data or a lost block.
#include <cstddef>
#include <cstdint>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprites/JPEG_Main.h"
#include "vm/VM_Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    // As inside a script try block: the error is marked and the decode answers null.
    ErrorSuppressionScope suppress;
    int32_t w = 0, h = 0;
    if (uint8_t* pixels = JPEG_LoadFromMemory(data, size, &w, &h)) {
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i) sum += pixels[i];
        MemFree(pixels);
        (void)sum;
    }
    return 0;
}
