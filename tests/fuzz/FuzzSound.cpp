// Sound chunks from outside: the bytes are at once the data file and the "SOND", "AGRP" and
// "AUDO" bodies, so every offset in them points back into the input. Loading, binding and
// preparing must refuse or skip what does not fit, and every bound entry must lie inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/al/ALInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ALCdevice_null device(nullptr, true);
    static ALCcontext* context = [] {
        ALCcontext* c = alcCreateContext(&device, nullptr);
        alcMakeContextCurrent(c);
        Audio_Host().optionsEnable = [] { return true; };
        return c;
    }();
    (void)context;
    Audio_StartSoundSystem();
    auto* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(image, data, size);
    const uint32_t body = uint32_t(size);
    std::string why;
    AudioGroup_Load(image, body, image, size, &why);
    if (Audio_Load(image, body, image, size, &why)) {
        Audio_WAVs(image, body, image, size, 0);
        Audio_PrepareAssets();
        for (int32_t i = 0; i < Audio_AssetCount(); ++i) {
            SoundAsset* s = Audio_GetSound(i);
            if (s && s->dataEntry && (s->dataEntry < image || s->dataEntry + 4 > image + size)) std::abort();
            Audio_GetSoundLength(i);
        }
    }
    Audio_Shutdown();
    alGetError();
    std::free(image);
    return 0;
}
