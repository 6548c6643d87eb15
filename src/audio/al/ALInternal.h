// The audio library's records and devices, seen by the library's own modules, the mixer and the
// tests. The context lock "ALC" guards the source and buffer lists and every field of a source
// or buffer; device threads take it only inside the mix and the advance. Ids are dense (buffers
// from 1, never reused; sources from 1, reused through the free stack), so each list also keeps
// an index by id for constant-time lookup.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/al/AL.h"
#include "platform/Thread.h"

class RingBuffer;

struct ALBuffer {
    ALBuffer* next = nullptr;
    ALBuffer* prev = nullptr;
    ALBuffer* queueNext = nullptr;
    ALBuffer* queuePrev = nullptr;
    const void* data = nullptr;
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    int32_t loopStart = 0;
    int32_t frameCount = 0;
    uint32_t flags = 0;  // bit 0: owns its data (a memory-manager block)
    int32_t id = 0;
    char* name = nullptr;  // null reads as "test"
};
inline constexpr uint32_t kBufferOwnsData = 1;
// The name the debug display shows.
inline const char* ALBuffer_Name(const ALBuffer* b) { return b->name ? b->name : "test"; }

struct ALMixParams {
    float gains[9] = {};
    float pitchFactor = 0.0f;
};

struct ALSource {
    ALSource* next = nullptr;
    ALSource* prev = nullptr;
    ALBuffer* queueHead = nullptr;
    ALBuffer* queueTail = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    uint32_t mask = 0;
    int32_t id = 0;
    int32_t state = AL_INITIAL;
    uint8_t firstMix = 0;
    uint8_t direct = 0;
    ALMixParams previous;
    int64_t startTime = 0;
    int32_t partialFrames = 0;
    float pitch = 1.0f;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t headRelative = 0;
    uint8_t looping = 0;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t offset = 0;
    uint32_t fraction = 0;  // 14-bit position between two frames
    float dopplerFactor = 1.0f;
    ALBuffer* currentBuffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float pitchFactor = 0.0f;  // set by each mix; a source never mixed does not advance
};

struct ALCcontext {
    int32_t distanceModel = AL_NONE;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerForward[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t defaultSourceMask = 1;
    Mutex lock{"ALC"};
    ALSource* sourceHead = nullptr;
    ALSource* sourceTail = nullptr;
    int32_t nextSourceId = 1;
    ALSource* freeSources = nullptr;
    ALBuffer* bufferHead = nullptr;
    ALBuffer* bufferTail = nullptr;
    int32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;
    // Lookup by id: live sources and live buffers (null once deleted).
    std::vector<ALSource*> sourceById;
    std::vector<ALBuffer*> bufferById;

    ALSource* FindSource(int32_t id) const;
    ALBuffer* FindBuffer(int32_t id) const;
};

// Doubly linked lists of records with next and prev fields (the context's buffers and sources).
template <class T>
void ALList_Append(T*& head, T*& tail, T* item) {
    item->next = nullptr;
    item->prev = tail;
    if (tail)
        tail->next = item;
    else
        head = item;
    tail = item;
}
template <class T>
void ALList_Unlink(T*& head, T*& tail, T* item) {
    if (item->prev)
        item->prev->next = item->next;
    else
        head = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        tail = item->prev;
    item->next = item->prev = nullptr;
}
// Frees a buffer record with its name and, when it owns them, its samples.
void ALBuffer_Free(ALBuffer* b);

// ---- library internals ----
void al_SetError(ALenum error);
ALCcontext* al_CurrentContext();

// Held by a device thread for the whole of a mix or an advance: alcDestroyContext waits for it
// after the context stops being current, so a context is never freed under a device thread.
class ALMixGuard {
public:
    ALMixGuard();
    ~ALMixGuard();
    ALMixGuard(const ALMixGuard&) = delete;
    ALMixGuard& operator=(const ALMixGuard&) = delete;
    ALCcontext* Context() const { return m_context; }

private:
    ALCcontext* m_context;
};

// ---- devices ----

// The time source of the null device: the clock the thread paces itself by and the pause it
// takes when nothing is due. Tests give a scripted clock so pacing is exact, never timed.
class AudioClock {
public:
    virtual ~AudioClock() = default;
    virtual int64_t Now() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};
// TimeMicroseconds and a real sleep.
AudioClock* AudioClock_System();

struct ALCdevice_struct {
    int32_t error = 0;
    int32_t format = AL_FORMAT_STEREO16;
    int32_t frequency = 48000;
    int32_t updateSize = 1600;
    uint32_t mask = 1;
    int32_t channelCount = 2;
    // Set when the device opens (SetSpeakerLayout): entry i is the speaker id of output channel
    // i; row p of the table holds each speaker's gain for a sound from direction p.
    int32_t speakerMap[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    float panningTable[512][9] = {};

    virtual ~ALCdevice_struct() = default;
    virtual void OpenPlayback(const char* /*name*/) {}
    virtual void ClosePlayback() {}
    virtual void ResetPlayback() {}
    virtual void StartPlayback() {}
    virtual void StopPlayback() {}
    virtual void OpenCapture(int32_t /*rate*/, int32_t /*bufferSamples*/) {}
    virtual void CloseCapture() {}
    virtual void StartCapture() {}
    virtual void StopCapture() {}
    virtual void CaptureSamples(void* /*destination*/, int32_t /*n*/) {}
    virtual uint32_t AvailableSamples() { return 0; }
};

// A timer-driven output that mixes into a private block and discards it. In manual mode it
// starts no thread: the caller renders blocks itself with Render.
class ALCdevice_null : public ALCdevice_struct {
public:
    explicit ALCdevice_null(AudioClock* clock = nullptr, bool manual = false);
    ~ALCdevice_null() override;
    void StartPlayback() override;
    void StopPlayback() override;

    // Mixes and advances every block that is due at `now`; returns how many it mixed.
    int32_t Pump(int64_t now);
    // Manual mode: mix n frames into out (n x channels x bytes per sample) and advance.
    void Render(void* out, uint32_t frames);
    bool Manual() const { return m_manual; }
    // Called after every block the device mixes, with the clock reading and the block's frames.
    void (*onBlock)(void* context, int64_t now, uint32_t frames) = nullptr;
    void* onBlockContext = nullptr;

private:
    static int ThreadMain(Thread* thread);
    AudioClock* m_clock;
    bool m_manual;
    Thread m_thread{};
    Mutex m_termMutex{"TermMutex"};
    uint8_t* m_mixBuffer = nullptr;
    int64_t m_start = 0;
    bool m_started = false;
};

// The output device over the platform's audio stream (the playback open may fail, and then
// alcOpenDevice falls back to the null device).
ALCdevice_struct* ALCdevice_CreateOutput();

// The capture device list: the names of the capture endpoints, each ended by 0, the list ended
// by an empty name, 1024 bytes at most. Built anew by alcGetString (null, capture specifier).
const char* EnumerateCaptureDevices();
inline constexpr size_t kCaptureListSize = 1024;
// Appends a name to a list of kCaptureListSize bytes; false (and a message) when it does not fit.
bool CaptureList_Add(char* list, size_t* used, const char* name, int index);
ALCdevice_struct* ALCdevice_OpenCapture(const char* name);

// The device format that an endpoint's stream format gives.
int32_t FormatFromWaveFormat(bool isFloat, int32_t channels, int32_t bitsPerSample);

// Converts one capture packet to 16-bit mono at 16000 Hz. Returns the samples written to out
// (at most outCapacity); the rest of a longer packet is left for the next call through
// *consumedFrames.
int32_t Capture_Convert(const void* in, uint32_t frames, int32_t channels, int32_t bits, int32_t rate,
                        int16_t* out, int32_t outCapacity, uint32_t* consumedFrames);

// ---- mixer ----
void MixDevice(ALCdevice_struct* device, void* output, uint32_t frames, bool pan);
void AdvanceSources(ALCdevice_struct* device, uint32_t frames);
void SetSpeakerLayout(ALCdevice_struct* device);
// Whether the mixer may take its vector paths (SSE2 on x86-64; on by default). Off, it runs the
// scalar code every processor has: the tests compare the two.
void AL_SetVectorMixing(bool on);

// Speaker ids: the columns of the panning table and the entries of a device's speaker map.
enum : int32_t {
    kSpeakerFL,
    kSpeakerFR,
    kSpeakerFC,
    kSpeakerLFE,
    kSpeakerBL,
    kSpeakerBR,
    kSpeakerBC,
    kSpeakerSL,
    kSpeakerSR
};
// The row of the panning table for a direction in the listener's horizontal plane.
int32_t PanTableIndex(float forward, float right);
// One source's gain for every output channel and its doppler pitch factor for the next block.
void UpdateSourceParams(const ALSource* source, const ALCcontext* context, const ALCdevice_struct* device,
                        float gain, ALMixParams* out, bool pan);
// The share of source channel j in output channel o for a source of sc and a device of c channels.
float ChannelCoefficient(int32_t sc, int32_t c, int32_t j, int32_t o);
// Adds one source's resampled block (E frames of sc channels) into the mix at position, ramping
// each output channel's gain from `from` to `to` over L frames (no ramp when L is 0).
void MixSourceChannels(int32_t sc, const float* scratch, int32_t c, float* position, const float* from,
                       const float* to, uint32_t L, uint32_t E);
