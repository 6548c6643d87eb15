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
struct SOggSyncGroup;
class Mutex;

// The messages a worker collects for the audio tick to print (worker threads never print): at
// most 2,048 characters under the worker's lock.
struct SOggMessages {
    char errorText[2048] = {};
    std::atomic<bool> errorFlag{false};
    Mutex* lock = nullptr;

    // Appends a message (at most 255 characters) to the collected text under the lock.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Prints the collected text behind "ThreadIndex:(%d): " and empties it (the audio tick).
    void PrintCollected(int32_t index);
};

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
    int64_t lengthInSamples = 0;  // a sync layer's length, known once it is opened

    SOggChannel() = default;
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;
    ~SOggChannel();

    // Two library buffers and the halves; false (nothing kept) when the buffers cannot be made.
    bool Init();
    // Opens the sound (memory or file), primes and queues both buffers and plays the source
    // (paused when asked). A sound that gives nothing ends the channel at once.
    void Open(SOggThread* context, bool loop, int32_t seekMilliseconds, bool paused);
    // Decodes into the current half until it is full (a looping stream wraps to its start; one
    // that gives nothing after a wrap ends); the bytes, -1 after a read error (reported).
    int32_t DecodeHalf(SOggMessages* context, bool loop);
    // Decodes into the current half and loads `buffer` from it; the bytes loaded, 0 at the end.
    int32_t FillBuffer(SOggThread* context, int32_t buffer, bool loop);
    void Close();
    bool IsOpen() const { return openState != kOggClosed; }
    // Opens the decoder on the sound (from its file or its bytes); the decoder's code, 0 on success.
    int32_t OpenDecoder(SOggMessages* context);
    // A sync layer's block: decodes into the current half until it is full (a looping group wraps
    // the stream) and mixes what it got into the group's current mix buffer, ramping from the
    // layer's last gain to its sound's gain. The bytes decoded, 0 at the end or on an error.
    int32_t FillSyncBuffer(SOggSyncGroup* group, bool loop);
};

struct SOggThread : SOggMessages {
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> created{false};
    SOggChannel* channels = nullptr;
    int32_t channelCount = 0;
    int32_t threadIndex = 0;
    uint8_t* snapshots = nullptr;
    Thread thread{};
    Mutex termMutex{"TermMutex"};
    std::atomic<bool> suspended{false};
};

inline constexpr int32_t kSyncMixBytes = 16384;

// A sync group: layers (compressed or streamed sounds) decoded in lock step by the group's own
// "Ogg Sync Thread", mixed in software into 16-bit blocks and queued on one source of its own.
// The main thread sets the requests, pending sounds and active flags under `lock`; the thread takes
// them once per cycle. The fields the debug view and the position read without the lock are atomics.
struct SOggSyncGroup : SOggMessages {
    std::atomic<bool> failed{false};
    bool quitRequest = false;
    bool created = false;
    SOggChannel* channels = nullptr;
    int32_t capacity = 0;
    std::atomic<int32_t> added{0};
    int32_t slot = 0;
    std::atomic<int64_t> nextPosition{0};
    int64_t position = 0;
    std::atomic<int32_t> fails{0};
    uint8_t* snapshots = nullptr;
    Thread thread{};
    Mutex* termMutex = nullptr;
    bool suspended = false;
    bool autoIndex = true;
    bool stopRequest = false, playRequest = false, pauseRequest = false, resumeRequest = false;
    bool loops = false;
    std::atomic<bool> playing{false};
    uint8_t* mixAllocation = nullptr;
    int16_t* mix[2] = {nullptr, nullptr};  // 128-byte aligned blocks of kSyncMixBytes
    int32_t buffers[2] = {0, 0};
    int32_t source = 0;
    int32_t mixIndex = 0;
    // Kept by the thread between cycles: layers in play, and the block format of the last start.
    int32_t count = 0;
    int32_t blockChannels = 1;
    int32_t blockRate = 44100;

    // Adds the sound as the next layer; its channel index (the capacity when full: not added).
    int32_t AddSound(SoundAsset* sound);
};

// Mixes n = bytes / 2 interleaved 16-bit samples into `destination`, the gain ramping linearly
// from a (sample 0) towards b (sample i weighted i / n), each sum truncated and held to +-32767.
void SyncMixSamples(int16_t* destination, const int16_t* samples, int32_t bytes, float a, float b);

// The decode threads' starter: the real one creates a thread; tests install one that starts
// nothing (and run cycles themselves with RunCycle) or one that fails.
using OggThreadStarter = bool (*)(SOggThread* context, ThreadFunction entry);
// The same seam for the sync groups' threads.
using OggSyncStarter = bool (*)(SOggSyncGroup* group, ThreadFunction entry);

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

    // ---- sync groups (the id is the slot; an id naming no group does nothing) ----
    // A new group in the first free slot (the table grows by 8); -1 when its thread cannot start.
    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t id);
    void StartSyncGroup(int32_t id);
    void StopSyncGroup(int32_t id);
    void PauseSyncGroup(int32_t id);
    void ResumeSyncGroup(int32_t id);
    bool IsSyncGroupPlaying(int32_t id);
    // Seconds; -1 for no group.
    double GetSyncGroupPosition(int32_t id);
    void SetDebugGroup(int32_t id) { m_debugGroup = id; }
    int32_t DebugGroup() const { return m_debugGroup; }
    // The chosen group's view through the debug overlay.
    void DrawDebug();
    SOggSyncGroup* SyncGroup(int32_t id);
    int32_t SyncGroupHighWater() const { return m_syncHighWater; }
    // Whether a sync group holds a sound of the audio group (its layers read the group's bytes).
    bool SyncGroupsHoldAudioGroup(int32_t audioGroup) { return SyncGroupsHoldSound(nullptr, audioGroup); }
    // Whether a sync group holds the sound, or (audioGroup 0 or more) any sound of that group.
    bool SyncGroupsHoldSound(const SoundAsset* sound, int32_t audioGroup);
    // One pass of a sync group's loop; false when it ends.
    bool RunSyncCycle(int32_t id);
    void SetSyncThreadStarter(OggSyncStarter starter) { m_syncStarter = starter; }

private:
    void FreeSyncGroup(int32_t id);

    // Creates the thread that serves the source index when it is not yet; null when it cannot.
    SOggThread* StartThread(int32_t sourceIndex);
    SOggChannel* ChannelOf(int32_t sourceIndex, SOggThread** context);

    SOggThread* m_threads = nullptr;
    int32_t m_threadCount = 0;
    int32_t m_channelCount = 0;
    int32_t m_sourceCount = 0;
    OggThreadStarter m_starter = nullptr;
    std::vector<SOggSyncGroup*> m_syncGroups;
    int32_t m_syncHighWater = 0;
    int32_t m_debugGroup = -1;
    OggSyncStarter m_syncStarter = nullptr;
};
extern COggAudio g_OggAudio;
// Sources that ran dry before their sound ended (the thread was late) and were started again.
extern std::atomic<int64_t> g_OggDryRestarts;
// The process-wide suspend flag that the threads copy at the start of each cycle.
extern std::atomic<bool> g_OggSuspended;

// Takes every buffer off the source's queue (all must be processed: the source has stopped).
void Ogg_UnqueueAll(int32_t source);
// A decode thread's loop: the cycle every 16 ms (less the time it took) until it answers false.
void Ogg_RunPaced(bool (*cycle)(void* record), void* record);

// Decodes the sound's compressed bytes whole into a new library buffer whose samples it owns;
// the buffer's id, or 0 when nothing could be decoded.
int32_t DecompressOgg(SoundAsset* sound);

// The sync-group front end: a new group (its id, or -1) with the library's error reported after.
int32_t Audio_CreateSyncGroup(bool loop);
// Chooses the group the sync-group view draws and switches the overlay to that view alone (off
// for -1).
void Audio_SetSyncGroupDebug(int32_t group);
// The overlay's call while its sync-group view is on.
void Audio_DrawSyncDebug();
