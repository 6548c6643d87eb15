// The output and capture devices over SDL's audio streams, in place of the system's native
// endpoints. Output: SDL's callback thread is the device thread (mix a block, then advance the
// sources); the stream is float at the endpoint's rate. Capture: SDL delivers 16000 Hz mono
// 16-bit (it converts from the endpoint's format itself) and the callback writes every sample to
// the ring the front end reads. The stream starts with the first start, so no sample taken
// before it is lost as silence; after that, start and stop only choose between keeping the
// sound and keeping silence. This is the only module that sees SDL.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <string>

#include "audio/al/ALInternal.h"
#include "platform/Console.h"
#include "platform/RingBuffer.h"

int32_t FormatFromWaveFormat(bool isFloat, int32_t channels, int32_t bits) {
    // kind 0 float, 1 16-bit, 2 8-bit; a non-float stream of another sample size is taken as float.
    int kind = isFloat ? 0 : bits == 16 ? 1 : bits == 8 ? 2 : -1;
    if (kind < 0) return AL_FORMAT_STEREO_FLOAT32;
    static const int32_t table[6][3] = {
        {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO16, AL_FORMAT_STEREO8},
        {AL_FORMAT_QUAD32, AL_FORMAT_QUAD16, AL_FORMAT_QUAD8},
        {AL_FORMAT_51CHN32, AL_FORMAT_51CHN16, AL_FORMAT_51CHN8},
        {AL_FORMAT_61CHN32, AL_FORMAT_61CHN16, AL_FORMAT_61CHN8},
        {AL_FORMAT_71CHN32, AL_FORMAT_71CHN16, AL_FORMAT_71CHN8},
        {AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO16, AL_FORMAT_MONO8},
    };
    int row;
    switch (channels) {
        case 2:
            row = 0;
            break;
        case 4:
            row = 1;
            break;
        case 6:
            row = 2;
            break;
        case 7:
            row = 3;
            break;
        case 8:
            row = 4;
            break;
        default:
            row = 5;
            break;
    }
    return table[row][kind];
}

int32_t Capture_Convert(const void* in, uint32_t frames, int32_t channels, int32_t bits, int32_t rate,
                        int16_t* out, int32_t outCapacity, uint32_t* consumedFrames) {
    *consumedFrames = 0;
    if (outCapacity <= 0) return 0;
    if (channels == 1 && bits == 16) {
        uint32_t n = frames < uint32_t(outCapacity) ? frames : uint32_t(outCapacity);
        if (in)
            std::memcpy(out, in, size_t(n) * 2);
        else
            std::memset(out, 0, size_t(n) * 2);
        *consumedFrames = n;
        return int32_t(n);
    }
    if (bits != 32 || (channels != 1 && channels != 2)) return -1;
    float stepF = float(rate) / 16000.0f * 16384.0f;
    uint32_t step = stepF >= 1.0f ? uint32_t(stepF) : 1u;
    const float* samples = static_cast<const float*>(in);
    uint32_t pos = 0, frac = 0;
    int32_t k = 0;
    while (pos < frames && k < outCapacity) {
        float v = 0.0f;
        if (samples) {
            if (channels == 1)
                v = samples[pos] * 32767.0f;
            else
                v = (samples[2 * pos + 1] * 32767.0f + samples[2 * pos] * 32767.0f) * 0.5f;
        }
        if (v > 32767.0f) v = 32767.0f;
        if (v < -32768.0f) v = -32768.0f;
        if (!(v == v)) v = 0.0f;
        out[k++] = int16_t(v);
        frac += step;
        pos += frac >> 14;
        frac &= 0x3FFF;
    }
    *consumedFrames = pos < frames ? pos : frames;
    return k;
}

namespace {

// SDL's audio subsystem is counted: every device holds one reference while it is open.
bool AudioSubsystemUp() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

class ALCdevice_sdl : public ALCdevice_struct {
public:
    ~ALCdevice_sdl() override { ClosePlayback(); }

    void OpenPlayback(const char* /*name*/) override {
        if (!AudioSubsystemUp()) {
            al_SetError(AL_INVALID_VALUE);
            return;
        }
        m_subsystem = true;
        SDL_AudioSpec have{};
        m_id = Open(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE, &have);
        // Layouts the speaker map has no entry for are mixed as stereo and spread by SDL.
        if (m_id && FormatFromWaveFormat(true, have.channels, 32) == AL_FORMAT_MONO_FLOAT32 &&
            have.channels != 1) {
            SDL_CloseAudioDevice(m_id);
            m_id = Open(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &have);
        }
        if (!m_id) {
            al_SetError(AL_INVALID_VALUE);
            return;
        }
        frequency = have.freq;
        format = FormatFromWaveFormat(true, have.channels, 32);
        channelCount = have.channels;
    }

    void ClosePlayback() override {
        if (m_id) SDL_CloseAudioDevice(m_id);  // waits for the callback to return
        m_id = 0;
        if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }

    void StartPlayback() override {
        if (m_id) SDL_PauseAudioDevice(m_id, 0);
    }

    void StopPlayback() override { m_stop.store(true); }

private:
    SDL_AudioDeviceID Open(int allowed, SDL_AudioSpec* have) {
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &ALCdevice_sdl::Callback;
        want.userdata = this;
        return SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed);
    }

    static void Callback(void* self, Uint8* stream, int length) {
        auto* device = static_cast<ALCdevice_sdl*>(self);
        uint32_t frameBytes = uint32_t(device->channelCount) * 4u;
        if (device->m_stop.load() || frameBytes == 0) {
            std::memset(stream, 0, size_t(length));
            return;
        }
        uint32_t frames = uint32_t(length) / frameBytes;
        MixDevice(device, stream, frames, true);
        AdvanceSources(device, frames);
    }

    SDL_AudioDeviceID m_id = 0;
    bool m_subsystem = false;
    std::atomic<bool> m_stop{false};
};

class ALCdevice_capture_sdl : public ALCdevice_struct {
public:
    explicit ALCdevice_capture_sdl(const char* name) : m_name(name) {}
    ~ALCdevice_capture_sdl() override {
        CloseCapture();
        delete m_ring;
    }

    bool IsOpen() const { return m_id != 0; }

    void OpenCapture(int32_t rate, int32_t bufferSamples) override {
        if (!AudioSubsystemUp()) {
            g_DebugConsole->Output("could not open capture device %s: %s\n", m_name.c_str(), SDL_GetError());
            return;
        }
        m_subsystem = true;
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &ALCdevice_capture_sdl::Callback;
        want.userdata = this;
        // No change allowed: SDL resamples and mixes down to exactly the format asked for.
        m_id = SDL_OpenAudioDevice(m_name.c_str(), 1, &want, &have, 0);
        if (!m_id) {
            g_DebugConsole->Output("could not open capture device %s: %s\n", m_name.c_str(), SDL_GetError());
            return;
        }
        m_rate = have.freq;
        m_channels = have.channels;
        m_bits = 16;
        m_ring = new RingBuffer(uint64_t(bufferSamples) * 2);
    }

    void CloseCapture() override {
        if (m_id) SDL_CloseAudioDevice(m_id);
        m_id = 0;
        if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }

    void StartCapture() override {
        m_capturing.store(1);
        if (m_id && !m_running) SDL_PauseAudioDevice(m_id, 0);
        m_running = m_id != 0;
    }
    void StopCapture() override { m_capturing.store(0); }

    void CaptureSamples(void* destination, int32_t n) override {
        if (m_ring) m_ring->Read(destination, uint32_t(n) * 2);
    }

    uint32_t AvailableSamples() override { return m_ring ? uint32_t(m_ring->Available() / 2) : 0; }

private:
    // A packet of any length goes through in output blocks; nothing is dropped for its size.
    static void Callback(void* self, Uint8* stream, int length) {
        auto* device = static_cast<ALCdevice_capture_sdl*>(self);
        uint32_t frameBytes = uint32_t(device->m_channels) * uint32_t(device->m_bits / 8);
        if (frameBytes == 0 || !device->m_ring) return;
        uint32_t frames = uint32_t(length) / frameBytes;
        const Uint8* in = device->m_capturing.load() ? stream : nullptr;
        while (frames > 0) {
            uint32_t used = 0;
            int32_t count = Capture_Convert(in, frames, device->m_channels, device->m_bits, device->m_rate,
                                            device->m_out, 2048, &used);
            if (count <= 0 || used == 0) break;
            // A ring the front end has let fill drops the newest samples, whole ones only: a
            // byte of a sample left behind would shift every later sample by one byte.
            device->m_ring->WriteWhole(device->m_out, uint32_t(count) * 2, 2);
            frames -= used;
            if (in) in += size_t(used) * frameBytes;
        }
    }

    std::string m_name;
    SDL_AudioDeviceID m_id = 0;
    bool m_subsystem = false;
    bool m_running = false;
    RingBuffer* m_ring = nullptr;
    std::atomic<uint8_t> m_capturing{0};
    int32_t m_rate = 16000;
    int32_t m_channels = 1;
    int32_t m_bits = 16;
    int16_t m_out[2048] = {};
};

char s_captureList[kCaptureListSize];

}  // namespace

ALCdevice_struct* ALCdevice_CreateOutput() { return new ALCdevice_sdl; }

bool CaptureList_Add(char* list, size_t* used, const char* name, int index) {
    size_t length = std::strlen(name);
    // The name, its terminator and the list's closing empty name must fit.
    if (*used + length + 1 >= kCaptureListSize) {
        g_DebugConsole->Output("out of space for device string %d\n", index);
        return false;
    }
    std::memcpy(list + *used, name, length + 1);
    *used += length + 1;
    list[*used] = '\0';
    return true;
}

const char* EnumerateCaptureDevices() {
    std::memset(s_captureList, 0, sizeof s_captureList);
    if (!AudioSubsystemUp()) {
        g_DebugConsole->Output("could not list capture devices: %s\n", SDL_GetError());
        return s_captureList;
    }
    int count = SDL_GetNumAudioDevices(1);
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name && !CaptureList_Add(s_captureList, &used, name, i)) break;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return s_captureList;
}

ALCdevice_struct* ALCdevice_OpenCapture(const char* name) {
    for (const char* entry = s_captureList; *entry; entry += std::strlen(entry) + 1) {
        if (std::strcmp(entry, name) != 0) continue;
        auto* device = new ALCdevice_capture_sdl(name);
        device->OpenCapture(16000, 32000);
        if (device->IsOpen()) return device;
        delete device;
        return nullptr;
    }
    g_DebugConsole->Output("could not find device %s\n", name);
    return nullptr;
}
