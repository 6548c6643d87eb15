// The audio mixer against OpenAL Soft: the same voices (looping mono 16-bit sounds at 44100 Hz,
// each with its own pitch and place around the listener) mixed into 48000 Hz stereo 16-bit
// blocks of 1024 frames by both, in one run. Ours renders through the manual null device; OpenAL
// Soft through its loopback device (ALC_SOFT_loopback), loaded with dlopen so that its C names
// do not meet the library's own, doing the work ours does: its linear resampler, no HRTF, and its
// output limiter and dither off (neither exists in our mixer). The first blocks of both are
// compared (the RMS of the difference against the RMS of OpenAL Soft's output, within a stated
// tolerance). CPU time on both sides, the two run in turn `--rounds` times, each keeping its best.
// Prints voices mixed per second of output for each and the ratio of CPU times (ours / OpenAL
// Soft's, below 1 when ours is faster).
#include <dlfcn.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "audio/al/ALInternal.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kSoundRate = 44100;
constexpr int kSoundFrames = 44100;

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

// The blocks rendered first, kept for the comparison of the two outputs.
constexpr int kCompareBlocks = 4;

double RunOurs(int voices, int blocks, int reps, std::vector<int16_t>* first) {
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
    first->assign(size_t(kBlock) * 2 * kCompareBlocks, 0);
    for (int b = 0; b < kCompareBlocks; ++b) device.Render(first->data() + size_t(b) * kBlock * 2, kBlock);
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
              kAlcStereo = 0x1501, kAlcShort = 0x1402, kAlcHrtf = 0x1992, kAlcMonoSources = 0x1010,
              kAlcOutputLimiter = 0x199A;

double RunOpenALSoft(OpenALSoft& al, int voices, int blocks, int reps, std::vector<int16_t>* first) {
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
                              kAlcOutputLimiter,
                              0,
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
    first->assign(size_t(kBlock) * 2 * kCompareBlocks, 0);
    for (int b = 0; b < kCompareBlocks; ++b)
        al.alcRenderSamplesSOFT(device, first->data() + size_t(b) * kBlock * 2, kBlock);
    double speed = Measure([&] { al.alcRenderSamplesSOFT(device, out.data(), kBlock); }, blocks, reps);
    al.alcMakeContextCurrent(nullptr);
    al.alcDestroyContext(context);
    al.alcCloseDevice(device);
    return speed;
}

// The RMS of the difference of the two outputs against the RMS of OpenAL Soft's, and the ratio
// of their levels (our RMS / OpenAL Soft's), over the compared blocks after the first (where both
// sides' start-up ramps lie).
double RelativeRmsDifference(const std::vector<int16_t>& ours, const std::vector<int16_t>& soft, double* level) {
    double diff = 0.0, ref = 0.0, own = 0.0;
    for (size_t i = size_t(kBlock) * 2; i < ours.size() && i < soft.size(); ++i) {
        const double d = double(ours[i]) - double(soft[i]);
        diff += d * d;
        ref += double(soft[i]) * double(soft[i]);
        own += double(ours[i]) * double(ours[i]);
    }
    *level = ref > 0.0 ? std::sqrt(own / ref) : 0.0;
    return ref > 0.0 ? std::sqrt(diff / ref) : 0.0;
}

// The largest relative RMS difference taken as the same output. The two mixers place a voice
// between the speakers by different panning laws (OpenAL Soft's gains from its ambisonic
// decoder, ours from the panning table), so each voice reaches each speaker at a somewhat
// different level: about 0.3 with every voice mixed at the right pitch. A voice left out, mixed
// twice or at another pitch moves it towards 1 and beyond.
constexpr double kRmsTolerance = 0.40;

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    int blocks = 400, reps = 5, rounds = 3;
    std::vector<int> counts = {16, 64, 256};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--blocks")) blocks = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--reps")) reps = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--voices")) counts = {std::atoi(argv[i + 1])};
    }
    // OpenAL Soft doing our mixer's work: its linear resampler, no HRTF, no output limiter, no
    // dither; its own config files are not read.
    std::string conf =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_mixer_alsoft.conf";
    if (FILE* f = std::fopen(conf.c_str(), "w")) {
        std::fputs("[general]\nresampler = linear\nhrtf = false\noutput-limiter = false\ndither = false\n", f);
        std::fclose(f);
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    OpenALSoft al;
    bool haveSoft = al.Load();
    if (!haveSoft) std::printf("OpenAL Soft not found (libopenal.so.1): only our figures\n");

    std::printf("CPU time, best of %d rounds (each side %d runs of %d blocks); outputs: RMS of the difference "
                "/ RMS of OpenAL Soft's, tolerance %.2f\n",
                rounds, reps, blocks, kRmsTolerance);
    std::printf("%-7s %26s %26s %12s %10s %7s\n", "voices", "ours (voices x realtime)", "OpenAL Soft", "time ratio", "rms diff", "level");
    double logSum = 0.0;
    int rows = 0;
    bool agree = true;
    for (int voices : counts) {
        double ours = 0.0, soft = 0.0;
        std::vector<int16_t> ourFirst, softFirst;
        for (int r = 0; r < rounds; ++r) {
            ours = std::max(ours, RunOurs(voices, blocks, reps, &ourFirst) * voices);
            if (haveSoft) soft = std::max(soft, RunOpenALSoft(al, voices, blocks, reps, &softFirst) * voices);
        }
        if (soft > 0.0) {
            double level = 0.0;
            const double rms = RelativeRmsDifference(ourFirst, softFirst, &level);
            agree = agree && rms <= kRmsTolerance;
            std::printf("%-7d %26.0f %26.0f %12.2f %10.3f %7.2f%s\n", voices, ours, soft, soft / ours, rms, level,
                        rms <= kRmsTolerance ? "" : " (outside the tolerance)");
            logSum += std::log(soft / ours);
            ++rows;
        } else {
            std::printf("%-7d %26.0f %26s %12s\n", voices, ours, "-", "-");
        }
    }
    if (rows) std::printf("time ratio (ours / OpenAL Soft's CPU time per voice, geometric mean): %.2f\n", std::exp(logSum / rows));
    if (!agree) std::printf("outputs differ by more than the tolerance\n");
    return agree ? 0 : 1;
}
