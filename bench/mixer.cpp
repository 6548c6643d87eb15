// The audio mixer against OpenAL Soft: the same voices (looping mono 16-bit sounds at 44100 Hz,
// each with its own pitch and place around the listener) mixed into 48000 Hz stereo 16-bit
// blocks of 1024 frames by both, in one run. Ours renders through the manual null device; OpenAL
// Soft through its loopback device (ALC_SOFT_loopback), loaded with dlopen so that its C names
// do not meet the library's own, with its linear resampler so that both do the same work.
// Prints voices mixed per second of output for each and their ratio.
#include <dlfcn.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/ALInternal.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kSoundRate = 44100;
constexpr int kSoundFrames = 44100;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<int16_t> MakeSound(int voice) {
    std::vector<int16_t> s(kSoundFrames);
    double hz = 110.0 * (1.0 + voice % 17);
    for (int i = 0; i < kSoundFrames; ++i)
        s[size_t(i)] = int16_t(8000.0 * std::sin(2.0 * 3.141592653589793 * hz * i / kSoundRate));
    return s;
}

struct Voice {
    float pitch, x, z;
};
Voice VoiceAt(int i) {
    return {0.9f + 0.2f * float(i % 11) / 10.0f, std::sin(float(i)) * 5.0f, std::cos(float(i)) * 5.0f};
}

// Seconds of output per second of CPU: best of `reps` runs of `blocks` blocks.
template <class Render>
double Measure(Render render, int blocks, int reps) {
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        double t0 = CpuSeconds();
        for (int b = 0; b < blocks; ++b) render();
        best = std::min(best, CpuSeconds() - t0);
    }
    return double(blocks) * kBlock / kRate / best;
}

double RunOurs(int voices, int blocks, int reps) {
    ALCdevice_null device(nullptr, true);
    device.format = AL_FORMAT_STEREO16;
    device.frequency = kRate;
    SetSpeakerLayout(&device);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    std::vector<std::vector<int16_t>> sounds;
    for (int i = 0; i < voices; ++i) {
        sounds.push_back(MakeSound(i));
        ALint b = 0, s = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, sounds.back().data(), kSoundFrames * 2, kSoundRate);
        alGenSources(1, &s);
        alSourcei(s, AL_BUFFER, b);
        alSourcei(s, AL_LOOPING, 1);
        Voice v = VoiceAt(i);
        alSourcef(s, AL_PITCH, v.pitch);
        alSource3f(s, AL_POSITION, v.x, 0.0f, v.z);
        alSourcePlay(s);
    }
    std::vector<int16_t> out(size_t(kBlock) * 2);
    device.Render(out.data(), kBlock);  // warm-up: first mixes, blocks grown
    double speed = Measure([&] { device.Render(out.data(), kBlock); }, blocks, reps);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    return speed;
}

// OpenAL Soft through dlsym: the few entry points the run needs.
struct OpenALSoft {
    void* lib = nullptr;
    using Proc = void* (*)(void*, const char*);
    void* (*alcGetProcAddress)(void*, const char*) = nullptr;
    void* (*alcLoopbackOpenDeviceSOFT)(const char*) = nullptr;
    void* (*alcCreateContext)(void*, const int*) = nullptr;
    char (*alcMakeContextCurrent)(void*) = nullptr;
    void (*alcDestroyContext)(void*) = nullptr;
    char (*alcCloseDevice)(void*) = nullptr;
    void (*alcRenderSamplesSOFT)(void*, void*, int) = nullptr;
    void (*alGenBuffers)(int, unsigned*) = nullptr;
    void (*alBufferData)(unsigned, int, const void*, int, int) = nullptr;
    void (*alGenSources)(int, unsigned*) = nullptr;
    void (*alSourcei)(unsigned, int, int) = nullptr;
    void (*alSourcef)(unsigned, int, float) = nullptr;
    void (*alSource3f)(unsigned, int, float, float, float) = nullptr;
    void (*alSourcePlay)(unsigned) = nullptr;
    const char* (*alGetString)(int) = nullptr;

    template <class F>
    bool Get(F& f, const char* name) {
        void* p = dlsym(lib, name);
        if (!p && alcGetProcAddress) p = alcGetProcAddress(nullptr, name);
        f = reinterpret_cast<F>(p);
        return p != nullptr;
    }
    bool Load() {
        lib = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        Get(alcGetProcAddress, "alcGetProcAddress");
        return Get(alcLoopbackOpenDeviceSOFT, "alcLoopbackOpenDeviceSOFT") &&
               Get(alcCreateContext, "alcCreateContext") &&
               Get(alcMakeContextCurrent, "alcMakeContextCurrent") &&
               Get(alcDestroyContext, "alcDestroyContext") && Get(alcCloseDevice, "alcCloseDevice") &&
               Get(alcRenderSamplesSOFT, "alcRenderSamplesSOFT") && Get(alGenBuffers, "alGenBuffers") &&
               Get(alBufferData, "alBufferData") && Get(alGenSources, "alGenSources") &&
               Get(alSourcei, "alSourcei") && Get(alSourcef, "alSourcef") && Get(alSource3f, "alSource3f") &&
               Get(alSourcePlay, "alSourcePlay") && Get(alGetString, "alGetString");
    }
};

// ALC_SOFT_loopback and ALC_SOFT_HRTF attribute values.
constexpr int kAlcFrequency = 0x1007, kAlcFormatChannels = 0x1990, kAlcFormatType = 0x1991,
              kAlcStereo = 0x1501, kAlcShort = 0x1402, kAlcHrtf = 0x1992, kAlcMonoSources = 0x1010;

double RunOpenALSoft(OpenALSoft& al, int voices, int blocks, int reps) {
    void* device = al.alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) return 0.0;
    const int attributes[] = {kAlcFrequency,
                              kRate,
                              kAlcFormatChannels,
                              kAlcStereo,
                              kAlcFormatType,
                              kAlcShort,
                              kAlcHrtf,
                              0,
                              kAlcMonoSources,
                              voices + 16,
                              0};
    void* context = al.alcCreateContext(device, attributes);
    al.alcMakeContextCurrent(context);
    std::vector<std::vector<int16_t>> sounds;
    for (int i = 0; i < voices; ++i) {
        sounds.push_back(MakeSound(i));
        unsigned b = 0, s = 0;
        al.alGenBuffers(1, &b);
        al.alBufferData(b, AL_FORMAT_MONO16, sounds.back().data(), kSoundFrames * 2, kSoundRate);
        al.alGenSources(1, &s);
        al.alSourcei(s, AL_BUFFER, int(b));
        al.alSourcei(s, AL_LOOPING, 1);
        Voice v = VoiceAt(i);
        al.alSourcef(s, AL_PITCH, v.pitch);
        al.alSource3f(s, AL_POSITION, v.x, 0.0f, v.z);
        al.alSourcePlay(s);
    }
    std::vector<int16_t> out(size_t(kBlock) * 2);
    al.alcRenderSamplesSOFT(device, out.data(), kBlock);
    double speed = Measure([&] { al.alcRenderSamplesSOFT(device, out.data(), kBlock); }, blocks, reps);
    al.alcMakeContextCurrent(nullptr);
    al.alcDestroyContext(context);
    al.alcCloseDevice(device);
    return speed;
}

}  // namespace

int main(int argc, char** argv) {
    int blocks = 400, reps = 5;
    std::vector<int> counts = {16, 64, 256};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--blocks")) blocks = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--reps")) reps = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--voices")) counts = {std::atoi(argv[i + 1])};
    }
    // OpenAL Soft's linear resampler, as ours; its own config files are not read.
    std::string conf =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_mixer_alsoft.conf";
    if (FILE* f = std::fopen(conf.c_str(), "w")) {
        std::fputs("[general]\nresampler = linear\nhrtf = false\n", f);
        std::fclose(f);
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    OpenALSoft al;
    bool haveSoft = al.Load();
    if (!haveSoft) std::printf("OpenAL Soft not found (libopenal.so.1): only our figures\n");

    std::printf("%-7s %26s %26s %8s\n", "voices", "ours (voices x realtime)", "OpenAL Soft", "ratio");
    double logSum = 0.0;
    int rows = 0;
    for (int voices : counts) {
        double ours = RunOurs(voices, blocks, reps) * voices;
        double soft = haveSoft ? RunOpenALSoft(al, voices, blocks, reps) * voices : 0.0;
        if (soft > 0.0) {
            std::printf("%-7d %26.0f %26.0f %8.2f\n", voices, ours, soft, ours / soft);
            logSum += std::log(ours / soft);
            ++rows;
        } else {
            std::printf("%-7d %26.0f %26s %8s\n", voices, ours, "-", "-");
        }
    }
    if (rows) std::printf("ratio (ours / OpenAL Soft, geometric mean): %.2f\n", std::exp(logSum / rows));
    return 0;
}
