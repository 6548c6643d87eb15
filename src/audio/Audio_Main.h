// The sound system's assets and start-up. Every sound that scripts play is named by one signed
// 32-bit id: 0 ... 99999 sound assets (the "SOND" records, in file order), 100000 + i buffer
// sounds, 200000 + i play queues, 300000 + i streams, and from 400001 upward the voices. The
// records behind the ids below the voice base are SoundAssets, kept in four tables whose slot is
// the id minus its range's base; an empty slot holds no record. Sound records point at their
// sample data in the data file (or a group file), which must outlive them. The whole sound
// system works only when the options enable it and "-noaudio" was not given; the records and
// names are read either way. Main thread only, except that a group's loader prepares its records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AudioHost {
    bool (*noAudio)() = nullptr;        // "-noaudio" was given
    bool (*optionsEnable)() = nullptr;  // the options chunk's audio flag
};
AudioHost& Audio_Host();
bool Audio_NoAudio();

class SoundHardware;
extern SoundHardware* g_SoundHardware;
struct AudioVoice;

inline constexpr int32_t kBufferSoundBase = 100000;
inline constexpr int32_t kQueueBase = 200000;
inline constexpr int32_t kStreamBase = 300000;
inline constexpr int32_t kVoiceBase = 400000;

inline bool Audio_IsQueueId(int32_t id) { return id >= kQueueBase && id <= 299999; }
inline bool Audio_IsStreamId(int32_t id) { return id >= kStreamBase && id < kVoiceBase; }

struct SoundAsset {
    char* fileName = nullptr;  // owned
    float gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* dataEntry = nullptr;  // {u32 length, bytes}, checked to lie in its file
    int32_t sourceBuffer = 0;
    int32_t audoIndex = 0;
    int32_t libraryBuffer = -1;  // 0 or less: none
    float rampStart = 0.0f;
    float rampTarget = 0.0f;
    int64_t rampStartTime = 0;
    int64_t rampEndTime = 0;  // 0: no ramp
    uint8_t streamed = 0;
    uint8_t compressed = 0;
    uint8_t decompressOnLoad = 0;
    uint8_t destroyed = 0;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    char* resolvedPath = nullptr;  // owned
    float length = 0.0f;           // seconds; 0 or less: not known yet
    int32_t sampleRate = 0;
    int32_t channels = 1;
    float startOffset = 0.0f;
    int32_t audioGroup = 0;
    int32_t queueFormat = 0;
    int32_t queueLayout = 0;
    AudioVoice* queueVoice = nullptr;
    uint8_t isQueue = 0;

    SoundAsset() = default;
    SoundAsset(const SoundAsset&) = delete;
    SoundAsset& operator=(const SoundAsset&) = delete;
    // Frees both texts, deletes the library buffer while the library knows it, forgets the
    // queue voice.
    ~SoundAsset();
    bool PlaysThroughOgg() const { return streamed || compressed; }
};

// ---- loading (the chunk walk) ----
// "SOND": builds the sound asset table and the names table. The records and their texts are
// outside input: false with the reason when one lies outside the data file.
bool Audio_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, std::string* why);
// Fills a record from the 36-byte "SOND" record at `record` (its file-name text already read).
void Audio_ReadRecord(SoundAsset* sound, const uint8_t* record, const char* fileName);
// "AUDO" of a file (the data file for group 0, a group file for its group): binds the entries
// to the sounds of that group. `file` and `fileSize` bound every entry.
bool Audio_WAVs(const uint8_t* body, uint32_t size, const uint8_t* file, size_t fileSize, int32_t group);

// ---- start-up and preparation ----
void Audio_Init();
// Steps after the device layer: with the context current, switches the sound system on (when
// the options enable it and "-noaudio" was not given) and sets up the listener and sources.
void Audio_StartSoundSystem();
bool Audio_IsEnabled();
// Reads the library's pending error; writes "OpenAL error: %d (%s)\n" with the operation's
// name ("OpenAL error: %d\n" without one) when there is one. Returns the code.
int32_t Audio_CheckError(const char* operation);
// Plays the source with `mask` as its bus mask. The library's default mask is one value for every
// thread, so its setting and the play that copies it happen under the context lock together: a
// decode thread starting its source between them would otherwise take the other's mask.
void Audio_PlaySource(int32_t source, uint32_t mask);
// n sources, one per voice record; the voice limit becomes n.
void Audio_CreateSources(int32_t n);
int32_t Audio_SourceCount();
const int32_t* Audio_Sources();
int32_t Audio_VoiceLimit();
// The device layer closed the context: its sources are gone with it.
void Audio_ContextClosed();
void Audio_PrepareAssets();
void Audio_PrepareSound(SoundAsset* sound, int32_t group);
// Releases the whole sound system (stops voices, frees groups, emitters' lists, sources and
// every table). Nothing calls it during a run; tests use it to start afresh.
void Audio_Shutdown();
// The sound system off and its voice and source counts at their start values.
void Audio_ResetSettings();

// ---- lookups ----
SoundAsset* Audio_GetSound(int32_t id);
int32_t Audio_FindByName(const char* name);
// The name of asset `index`; null for an empty slot or an index outside the table.
const char* Audio_GetSoundName(int32_t index);
int32_t Audio_GetSoundCount();
int32_t Audio_AssetCount();
bool Audio_Exists(int32_t id);
const char* Audio_GetName(int32_t id);
int32_t Audio_GetType(int32_t id);
double Audio_GetSoundLength(int32_t id);
void Audio_ReadStreamInfo(SoundAsset* sound);
// Resolves a streamed sound's file name into the bundle area once, when the file is there.
void Audio_ResolveStreamPath(SoundAsset* sound);

// The tables of the later id ranges (filled by the buffer-sound, queue and stream operations).
std::vector<SoundAsset*>& Audio_BufferSounds();
std::vector<SoundAsset*>& Audio_PlayQueues();
std::vector<SoundAsset*>& Audio_Streams();
// The sound asset table itself (slots may be empty).
std::vector<SoundAsset*>& Audio_AssetTable();

