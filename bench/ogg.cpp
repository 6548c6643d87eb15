// Ogg Vorbis decoding: (1) the whole decode of a generated 60 s 44.1 kHz stereo file into a
// library buffer, against `oggdec -Q -R -o /dev/null` on the same file in the same run (best of 5
// after a warm-up, wall time; oggdec's time includes starting its process); (2) 128 looping
// streamed voices on the real decode threads and the threaded null device for 10 s, the process
// pinned to 2 cores: sources that ran dry, and the decode threads' CPU time per second of audio
// beside oggdec's CPU time per second of the same audio. Tools run with argument vectors.
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "audio/Audio_Assets.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "audio/al/ALInternal.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "vm/Code_Convert.h"

extern char** environ;

namespace {

constexpr int kRate = 44100;
constexpr int kVoices = 128;
constexpr int kStreamSeconds = 10;

// Runs the program with its arguments; true when it exits with 0. `cpu` gets the child's CPU time.
bool Run(const std::vector<std::string>& args, double* cpu = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    if (cpu)
        *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A stereo WAVE file of `seconds`: two detuned tones with a little noise, so the encoder works.
void WriteWave(const std::string& path, int seconds) {
    const uint32_t frames = uint32_t(kRate * seconds), bytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    XorShift32 noise{12345};
    std::vector<int16_t> block;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double n = double(int32_t(noise.Next() % 2001) - 1000);
        block.push_back(int16_t(9000 * std::sin(2 * M_PI * 220 * t) + n));
        block.push_back(int16_t(9000 * std::sin(2 * M_PI * 331 * t) + n));
    }
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double ThreadCpuSeconds(pthread_t thread) {
    clockid_t id;
    timespec t{};
    if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    DummyConsole quiet;
    g_DebugConsole = &quiet;
    char folder[] = "/tmp/bench_ogg_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string wav = std::string(folder) + "/long.wav", ogg = std::string(folder) + "/long.ogg";
    WriteWave(wav, 60);
    if (!Run({"oggenc", "-Q", "-o", ogg, wav})) {
        std::fprintf(stderr, "oggenc failed (vorbis-tools)\n");
        return 1;
    }
    const std::vector<uint8_t> bytes = ReadAll(ogg);

    // (1) Whole decode, on a manual device (nothing mixes).
    auto* manual = new ALCdevice_null(nullptr, true);
    SetSpeakerLayout(manual);
    ALCcontext* context = alcCreateContext(manual, nullptr);
    alcMakeContextCurrent(context);
    SoundAsset sound;
    sound.fileName = DuplicateString("long.ogg");
    sound.compressed = 1;
    sound.compressedData = bytes.data();
    sound.compressedLength = int32_t(bytes.size());
    int32_t decodedBytes = 0;
    const double ours = BestSeconds([&] {
        ALint buffer = DecompressOgg(&sound);
        alBufferOwnsData(buffer);
        alGetBufferi(buffer, AL_SIZE, &decodedBytes);
        alDeleteBuffers(1, &buffer);
    });
    double oggdecCpu = 0, bestOggdecCpu = 1e30;
    const double theirs = BestSeconds([&] {
        Run({"oggdec", "-Q", "-R", "-o", "/dev/null", ogg}, &oggdecCpu);
        bestOggdecCpu = std::min(bestOggdecCpu, oggdecCpu);
    });
    // CPU time as well: on a busy machine it moves far less than the wall time.
    double bestOursCpu = 1e30;
    for (int r = 0; r < 5; ++r) {
        const double t0 = ThreadCpuSeconds(pthread_self());
        ALint buffer = DecompressOgg(&sound);
        alBufferOwnsData(buffer);
        alDeleteBuffers(1, &buffer);
        bestOursCpu = std::min(bestOursCpu, ThreadCpuSeconds(pthread_self()) - t0);
    }
    std::printf("whole decode of 60 s stereo (%d bytes): wall ours %.3f s, oggdec %.3f s, ratio %.2f (goal <= 1.2); "
                "CPU ours %.3f s, oggdec %.3f s, ratio %.2f\n",
                decodedBytes, ours, theirs, ours / theirs, bestOursCpu, bestOggdecCpu, bestOursCpu / bestOggdecCpu);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    delete manual;

    // (2) Streams on the real threads, two cores.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    sched_setaffinity(0, sizeof cores, &cores);
    auto* device = new ALCdevice_null(nullptr, false);
    device->OpenPlayback("null");
    SetSpeakerLayout(device);
    device->ResetPlayback();
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    device->StartPlayback();
    Audio_Host().noAudio = [] { return false; };
    Audio_Host().optionsEnable = [] { return true; };
    Audio_StartSoundSystem();
    auto* streamed = new SoundAsset;
    streamed->fileName = DuplicateString("long.ogg");
    streamed->streamed = streamed->compressed = 1;
    streamed->resolvedPath = DuplicateString(ogg.c_str());
    Audio_AssetTable().push_back(streamed);
    const int32_t id = Audio_AssetCount() - 1;
    int playing = 0;
    for (int v = 0; v < kVoices; ++v) playing += Audio_PlaySoundSimple(id, 1, 1) > 0 ? 1 : 0;
    const int64_t start = TimeMicroseconds();
    while (TimeMicroseconds() - start < int64_t(kStreamSeconds) * 1000000) {
        Audio_Tick();
        SleepMilliseconds(16);
    }
    double decodeCpu = 0;
    for (int t = 0; t < g_OggAudio.ThreadCount(); ++t)
        if (SOggThread* c = g_OggAudio.Context(t); c && c->created) decodeCpu += ThreadCpuSeconds(c->thread.handle);
    const double audioSeconds = double(playing) * kStreamSeconds;
    std::printf("%d looping streams for %d s on 2 cores: %lld sources ran dry (goal 0); decode CPU %.3f ms per second "
                "of audio, oggdec %.3f ms per second of audio\n",
                playing, kStreamSeconds, (long long)g_OggDryRestarts.load(), 1000.0 * decodeCpu / audioSeconds,
                1000.0 * bestOggdecCpu / 60.0);
    Audio_Shutdown();
    device->StopPlayback();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    delete device;
    std::remove(wav.c_str());
    std::remove(ogg.c_str());
    rmdir(folder);
    return 0;
}
