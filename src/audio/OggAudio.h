// The player of compressed and streamed sounds: Ogg Vorbis bytes decoded on stream threads into
// the sources of the voices that play them. Thread t of four serves the voices on sources t,
// t + 4, t + 8, ... (its channel i feeds source t + 4i); each channel keeps two 16384-byte library
// buffers queued on its source and refills them as the mixer plays them out.
// Locks: the main thread hands commands to a thread under that thread's "OggMutex", and the thread
// copies them once per cycle; the audio library's "ALC" lock may be taken while an "OggMutex" is
// held, never the reverse (a thread calls the library only with its own lock released).
// Threads never print: their messages wait in the context and the audio tick prints them.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/Thread.h"

struct SoundAsset;
struct AudioVoice;
struct OggVorbis_File;
struct SOggThread;

// Command flags; play and stop replace the byte, seek adds its flag.
enum OggChannelCommand : uint8_t {
    kOggPlay = 1,
    kOggLoop = 2,
    kOggPaused = 4,
    kOggStop = 8,
    kOggSeek = 16,
};

enum OggOpenState : int32_t { kOggClosed = 0, kOggOpen = 1, kOggOpenLooping = 2, kOggEnded = 3 };

inline constexpr int32_t kOggHalfBytes = 16384;

struct SOggChannel {
    OggVorbis_File* decoder = nullptr;  // made by Init, zero while closed
    int32_t infoChannels = 0;
    int32_t infoRate = 0;
    uint8_t* halves = nullptr;  // two halves of kOggHalfBytes
    int32_t currentHalf = 0;
    int32_t buffers[2] = {0, 0};
    int32_t source = -1;
    int32_t sourceIndex = -1;
    SoundAsset* sound = nullptr;
    int64_t readPosition = 0;
    int32_t openState = kOggClosed;
    bool buffersMade = false;
    std::atomic<uint8_t> active{0};
    uint8_t command = 0;
    SoundAsset* pendingSound = nullptr;
    std::atomic<uint32_t> listenerMask{1};  // written under the lock, read by the thread without it
    std::atomic<int32_t> buffersPlayed{0};  // read by the track position on the main thread
    int32_t seekMilliseconds = 0;
    std::atomic<float> seekSeconds{0.0f};
    float lastGain = 1.0f;
    int64_t lengthInSamples = INT64_MAX;

    SOggChannel() = default;
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;
    ~SOggChannel();

    // Two library buffers and the halves; false (nothing kept) when the buffers cannot be made.
    bool Init();
    // Opens the sound (memory or file), primes and queues both buffers and plays the source
    // (paused when asked). A sound that gives nothing ends the channel at once.
    void Open(SOggThread* context, bool loop, int32_t seekMilliseconds, bool paused);
    // Decodes into the current half and loads `buffer` from it; the bytes loaded, 0 at the end.
    int32_t FillBuffer(SOggThread* context, int32_t buffer, bool loop);
    void Close();
    bool IsOpen() const { return openState != kOggClosed; }
    // Opens the decoder on the sound (from its file or its bytes); the decoder's code, 0 on success.
    int32_t OpenDecoder(SOggThread* context);
};

struct SOggThread {
    char errorText[2048] = {};
    std::atomic<bool> errorFlag{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> created{false};
    SOggChannel* channels = nullptr;
    int32_t channelCount = 0;
    int32_t threadIndex = 0;
    uint8_t* snapshots = nullptr;
    Mutex* lock = nullptr;
    Thread thread{};
    Mutex termMutex{"TermMutex"};
    std::atomic<bool> suspended{false};

    // Appends a message (at most 255 characters) to the collected text under the lock.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The decode threads' starter: the real one creates a thread; tests install one that starts
// nothing (and run cycles themselves with RunCycle) or one that fails.
using OggThreadStarter = bool (*)(SOggThread* context, ThreadFunction entry);

class COggAudio {
public:
    void Init(int32_t threads, int32_t sources);
    void Shutdown();
    // Starts the sound on the channel of the source index and returns the channel's index in its
    // thread; -1 when it cannot (no file, no thread, a sync group that does not exist).
    int32_t PlaySound(int32_t sourceIndex, SoundAsset* sound, bool loop, float offset, uint32_t mask,
                      int32_t syncGroup);
    void StopVoice(int32_t sourceIndex);
    void PauseVoice(int32_t sourceIndex);
    void ResumeVoice(int32_t sourceIndex, AudioVoice* voice);
    void SeekVoice(int32_t sourceIndex, float seconds);
    // Opens the stream (from the resolved file or the compressed bytes) and fills the sound's
    // sample rate, channels and length.
    void ReadSoundInfo(SoundAsset* sound);
    SOggChannel* FindChannel(int32_t sourceIndex, int32_t syncGroup);
    // Once a tick on the main thread: prints the threads' messages, releases the voices whose
    // channel has ended and frees destroyed streams that nothing plays any more.
    void Update(std::vector<AudioVoice*>& voices);
    void Suspend();
    void Resume();

    // One pass of a thread's loop, the body its thread runs every 16 ms; false when asked to stop.
    bool RunCycle(int32_t thread);
    void SetThreadStarter(OggThreadStarter starter) { m_starter = starter; }
    int32_t ThreadCount() const { return m_threadCount; }
    int32_t ChannelCount() const { return m_channelCount; }
    SOggThread* Context(int32_t index) { return index >= 0 && index < m_threadCount ? &m_threads[index] : nullptr; }

private:
    // Creates the thread that serves the source index when it is not yet; null when it cannot.
    SOggThread* StartThread(int32_t sourceIndex);
    SOggChannel* ChannelOf(int32_t sourceIndex, SOggThread** context);

    SOggThread* m_threads = nullptr;
    int32_t m_threadCount = 0;
    int32_t m_channelCount = 0;
    int32_t m_sourceCount = 0;
    OggThreadStarter m_starter = nullptr;
};
extern COggAudio g_OggAudio;
// Sources that ran dry before their sound ended (the thread was late) and were started again.
extern std::atomic<int64_t> g_OggDryRestarts;
// The process-wide suspend flag that the threads copy at the start of each cycle.
extern std::atomic<bool> g_OggSuspended;

// Decodes the sound's compressed bytes whole into a new library buffer whose samples it owns;
// the buffer's id, or 0 when nothing could be decoded.
int32_t DecompressOgg(SoundAsset* sound);
