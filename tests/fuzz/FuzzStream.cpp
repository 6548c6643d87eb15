// Stored streams from outside (saved games, ds text, recordings): every read of damaged bytes
// must end cleanly. The first byte picks the reads; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/MemoryManager.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t program = data[0];
    CStream stream;
    stream.Write(data + 1, int64_t(size - 1));
    stream.SetPosition(0);
    for (int step = 0; step < 16 && stream.GetPosition() < stream.GetSize(); ++step) {
        switch ((program >> (step % 4) * 2) & 3) {
            case 0: {
                char* text = nullptr;
                stream.ReadString(&text);
                MemFree(text);
                break;
            }
            case 1: {
                CStream* sub = stream.ReadSubStream();
                delete sub;
                break;
            }
            case 2: {
                CStream* inflated = ZDecompressStream(&stream);
                delete inflated;
                break;
            }
            default:
                stream.ReadInteger();
                stream.ReadReal();
                break;
        }
    }
    // The same bytes as hexadecimal text.
    std::string hex(reinterpret_cast<const char*>(data), size);
    CStream fromHex;
    fromHex.FromHex(hex.c_str());
    return 0;
}
