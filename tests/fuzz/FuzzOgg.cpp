// Ogg Vorbis bytes from outside (a compressed sound of the data file): a whole decode gives a
// buffer of whole frames or 0, and the stream information leaves the sound's fields sane.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/OggAudio.h"
#include "audio/al/ALInternal.h"
#include "platform/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ALCdevice_null device(nullptr, true);
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    // An exact-size copy, so a read past the bytes shows under the sanitizers.
    auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    SoundAsset sound;
    sound.compressed = 1;
    sound.compressedData = bytes;
    sound.compressedLength = int32_t(size);
    const int32_t id = DecompressOgg(&sound);
    if (id != 0) {
        alBufferOwnsData(id);
        const ALBuffer* b = context->FindBuffer(id);
        if (!b || b->size <= 0 || b->size % (b->format == AL_FORMAT_MONO16 ? 2 : 4) != 0) std::abort();
    }
    g_OggAudio.ReadSoundInfo(&sound);
    if (sound.channels < 0 || sound.sampleRate < 0) std::abort();
    alGetError();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    std::free(bytes);
    return 0;
}
