// The library's globals (last error, current context, tick and mix times), the context and the
// device operations. Opening the output device never fails: when the platform stream cannot be
// opened, the null device takes its place and sound plays silently in real time.
#include <cstring>

#include "audio/al/ALInternal.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {
std::atomic<ALenum> s_lastError{AL_NO_ERROR};
std::atomic<ALCcontext*> s_current{nullptr};
std::atomic<int64_t> s_tickTime{0};
std::atomic<int64_t> s_lastMixTime{0};
Mutex& MixGate() {
    static Mutex* gate = new Mutex("ALC mix gate");  // device threads may outlive static destruction
    return *gate;
}
}  // namespace

ALMixGuard::ALMixGuard() {
    MixGate().Lock();
    m_context = al_CurrentContext();
}

ALMixGuard::~ALMixGuard() { MixGate().Unlock(); }

void al_SetError(ALenum error) { s_lastError.store(error, std::memory_order_relaxed); }
ALCcontext* al_CurrentContext() { return s_current.load(std::memory_order_acquire); }

ALenum alGetError() { return s_lastError.exchange(AL_NO_ERROR, std::memory_order_relaxed); }

void alSetTickTime(int64_t microseconds) { s_tickTime.store(microseconds, std::memory_order_relaxed); }
int64_t alGetTickTime() { return s_tickTime.load(std::memory_order_relaxed); }
int64_t alGetLastMixTime() { return s_lastMixTime.load(std::memory_order_relaxed); }
void alSetLastMixTime(int64_t microseconds) { s_lastMixTime.store(microseconds, std::memory_order_relaxed); }

int32_t BytesFromFormat(ALenum format) {
    switch (format) {
        case AL_FORMAT_MONO8:
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_QUAD8:
        case AL_FORMAT_51CHN8:
        case AL_FORMAT_61CHN8:
        case AL_FORMAT_71CHN8:
        case AL_FORMAT_QUAD8_LOKI:
            return 1;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO16:
        case AL_FORMAT_QUAD16:
        case AL_FORMAT_51CHN16:
        case AL_FORMAT_61CHN16:
        case AL_FORMAT_71CHN16:
        case AL_FORMAT_QUAD16_LOKI:
            return 2;
        case AL_FORMAT_QUAD32:
        case AL_FORMAT_51CHN32:
        case AL_FORMAT_61CHN32:
        case AL_FORMAT_71CHN32:
        case AL_FORMAT_MONO_FLOAT32:
        case AL_FORMAT_STEREO_FLOAT32:
            return 4;
        case AL_FORMAT_MONO_DOUBLE_EXT:
        case AL_FORMAT_STEREO_DOUBLE_EXT:
            return 8;
        default:
            return 0;
    }
}

int32_t ChannelsFromFormat(ALenum format) {
    switch (format) {
        case AL_FORMAT_MONO8:
        case AL_FORMAT_MONO16:
        case AL_FORMAT_MONO_FLOAT32:
        case AL_FORMAT_MONO_DOUBLE_EXT:
            return 1;
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_STEREO16:
        case AL_FORMAT_STEREO_FLOAT32:
        case AL_FORMAT_STEREO_DOUBLE_EXT:
            return 2;
        case AL_FORMAT_QUAD8:
        case AL_FORMAT_QUAD16:
        case AL_FORMAT_QUAD32:
        case AL_FORMAT_QUAD8_LOKI:
        case AL_FORMAT_QUAD16_LOKI:
            return 4;
        case AL_FORMAT_51CHN8:
        case AL_FORMAT_51CHN16:
        case AL_FORMAT_51CHN32:
            return 6;
        case AL_FORMAT_61CHN8:
        case AL_FORMAT_61CHN16:
        case AL_FORMAT_61CHN32:
            return 7;
        case AL_FORMAT_71CHN8:
        case AL_FORMAT_71CHN16:
        case AL_FORMAT_71CHN32:
            return 8;
        default:
            return 0;
    }
}

ALSource* ALCcontext::FindSource(int32_t id) const {
    if (id <= 0 || size_t(id) >= sourceById.size()) return nullptr;
    return sourceById[size_t(id)];
}

ALBuffer* ALCcontext::FindBuffer(int32_t id) const {
    if (id <= 0 || size_t(id) >= bufferById.size()) return nullptr;
    return bufferById[size_t(id)];
}

// ---- device ----

ALCdevice* alcOpenDevice(const char* /*name*/) {
    ALCdevice_struct* device = ALCdevice_CreateOutput();
    device->OpenPlayback("null");
    // Each check reads and clears the last error, so an error left by an earlier operation also
    // sends the library to the null device.
    bool ok = alGetError() == AL_NO_ERROR;
    if (ok) {
        SetSpeakerLayout(device);
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
        device->ResetPlayback();
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
        device->StartPlayback();
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) return device;
    device->StopPlayback();
    device->ClosePlayback();
    delete device;
    g_ReleaseConsole->Output(
        "Could not initialize audio output device.  Falling back to use dummy output.\n");
    device = new ALCdevice_null();
    device->OpenPlayback("null");
    SetSpeakerLayout(device);
    device->ResetPlayback();
    device->StartPlayback();
    return device;
}

ALboolean alcCloseDevice(ALCdevice* device) {
    if (!device) return 0;
    device->StopPlayback();
    device->ClosePlayback();
    delete device;
    return 1;
}

ALCcontext* alcCreateContext(ALCdevice* device, const ALint* /*attributes*/) {
    auto* context = new ALCcontext;
    context->device = device;
    // Index 0 names nothing.
    context->sourceById.push_back(nullptr);
    context->bufferById.push_back(nullptr);
    return context;
}

// Frees the context with its sources and buffers: nothing outside the context can still reach
// them once it is gone.
void alcDestroyContext(ALCcontext* context) {
    if (!context) return;
    ALCcontext* expected = context;
    s_current.compare_exchange_strong(expected, nullptr);
    // A mix that took the context before it stopped being current finishes first.
    MixGate().Lock();
    MixGate().Unlock();
    for (ALSource* s = context->sourceHead; s;) {
        ALSource* next = s->next;
        delete s;
        s = next;
    }
    for (ALSource* s = context->freeSources; s;) {
        ALSource* next = s->next;
        delete s;
        s = next;
    }
    for (ALBuffer* b = context->bufferHead; b;) {
        ALBuffer* next = b->next;
        ALBuffer_Free(b);
        b = next;
    }
    delete context;
}

ALboolean alcMakeContextCurrent(ALCcontext* context) {
    s_current.store(context, std::memory_order_release);
    return 1;
}

ALCcontext* alcGetCurrentContext() { return al_CurrentContext(); }
ALCdevice* alcGetContextsDevice(ALCcontext* context) { return context ? context->device : nullptr; }
ALenum alcGetDeviceError(ALCdevice* /*device*/) { return ALC_NO_ERROR; }

void alcGetIntegerv(ALCdevice* device, ALenum parameter, ALsizei size, ALint* out) {
    if (parameter == ALC_CAPTURE_SAMPLES) {
        if (out && size >= 1 && device) *out = ALint(device->AvailableSamples());
        return;
    }
    g_DebugConsole->Output("KQOpenAl alcGetIntegerv currently does not support parameter %d\n", parameter);
}

const char* alcGetString(ALCdevice* device, ALenum parameter) {
    if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (!device) return EnumerateCaptureDevices();
        g_DebugConsole->Output(
            "KQOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    if (parameter == ALC_DEVICE_SPECIFIER) return device ? "KQOpenAL Device" : nullptr;
    return nullptr;
}

// Frequency, format and buffer size are not taken: capture always runs at 16000 Hz mono 16-bit
// into a ring of 32000 samples.
ALCdevice* alcCaptureOpenDevice(const char* name, ALuint /*frequency*/, ALenum /*format*/,
                                ALsizei /*bufferSize*/) {
    return ALCdevice_OpenCapture(name ? name : "");
}

void alcCaptureStart(ALCdevice* device) {
    if (device) device->StartCapture();
}

void alcCaptureStop(ALCdevice* device) {
    if (device) device->StopCapture();
}

void alcCaptureSamples(ALCdevice* device, void* destination, ALsizei n) {
    if (device && destination && n > 0) device->CaptureSamples(destination, n);
}

// The record stays alive: a caller may still hold it and ask it for samples (it then has none).
ALboolean alcCaptureCloseDevice(ALCdevice* device) {
    if (!device) return 0;
    device->StopCapture();
    device->CloseCapture();
    return 1;
}

void alcCaptureFreeDevice(ALCdevice* device) { delete device; }
