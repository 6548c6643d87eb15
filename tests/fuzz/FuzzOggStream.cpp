// Streamed Ogg Vorbis files from outside (audio_create_stream, the streamed sounds of the data
// file): any bytes either fail to open with a message, or play through a decode channel that
// reads, loops, seeks and stops without reading beyond what the decoder gives or writing beyond
// its two halves and buffers. The input is a file of the target's own; the decode thread's cycle
// and the mixer run on this thread, a few blocks each.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/Audio_Main.h"
#include "audio/OggAudio.h"
#include "audio/al/ALInternal.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

bool NoThread(SOggThread*, ThreadFunction) { return true; }

struct Setup {
    ALCdevice_null device{nullptr, true};
    std::string path;
    Setup() {
        SetSpeakerLayout(&device);
        alcMakeContextCurrent(alcCreateContext(&device, nullptr));
        Audio_Host().noAudio = [] { return false; };
        Audio_Host().optionsEnable = [] { return true; };
        g_OggAudio.SetThreadStarter(NoThread);
        char pattern[] = "/tmp/fuzz_oggstreamXXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        path = pattern;
    }
    ~Setup() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    static Setup setup;
    FILE* f = std::fopen(setup.path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    Audio_StartSoundSystem();
    auto* sound = new SoundAsset;
    sound->fileName = MemCopyText("stream.ogg");
    sound->streamed = sound->compressed = 1;
    sound->resolvedPath = MemCopyText(setup.path.c_str());
    Audio_AssetTable().push_back(sound);
    g_OggAudio.ReadSoundInfo(sound);
    if (sound->channels < 0 || sound->sampleRate < 0) std::abort();
    // Looping (the wrap to the start, a stream that gives nothing after it), then a seek.
    if (g_OggAudio.PlaySound(0, sound, true, 0, 1, -1) >= 0) {
        std::vector<int16_t> out(2 * 4096);
        for (int step = 0; step < 6; ++step) {
            if (step == 3) g_OggAudio.SeekVoice(0, 0.25f);
            if (!g_OggAudio.RunCycle(0)) break;
            setup.device.Render(out.data(), 4096);
        }
        g_OggAudio.StopVoice(0);
        g_OggAudio.RunCycle(0);
    }
    Audio_Shutdown();
    alGetError();
    return 0;
}
