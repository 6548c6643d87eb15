// WAVE entries from outside: any bytes must give a buffer over bytes inside the entry, or 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/Wav.h"
#include "audio/al/ALInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ALCdevice_null device(nullptr, true);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    // An exact-size copy, so a read past the entry shows under the sanitizers.
    auto* entry = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(entry, data, size);
    ALint id = Wav_CreateBufferFromMemory(entry, size);
    if (id != 0) {
        const ALBuffer* b = context->FindBuffer(id);
        if (!b) std::abort();
        const uint8_t* samples = static_cast<const uint8_t*>(b->data);
        if (samples < entry || samples + b->size > entry + size) std::abort();
    }
    alGetError();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    std::free(entry);
    return 0;
}
