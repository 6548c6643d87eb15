/*
 * Turns the data file's sound records into tables addressed by sound id, and brings the playing
 * side up and down around them. Audio_Load builds the asset and name tables, Audio_WAVs then
 * points the records at their sample bytes, and Audio_PrepareAssets makes library buffers or
 * compressed ranges from those bytes, so they run in that order. Audio_StartSoundSystem sets the
 * enabled flag, without which Audio_PrepareAssets does nothing, and makes the listener and sources
 * once per context. The lookups at the end resolve ids across the tables and work out a sound's
 * length when it is first asked for.
 */
#include "audio/Audio_Main.h"

#include <cstring>

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "audio/SoundHardware.h"
#include "audio/Wav.h"
#include "audio/al/AL.h"
#include "audio/al/ALInternal.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/FileAreas.h"

SoundHardware* g_SoundHardware = nullptr;

namespace {
bool s_enabled = false;
// Cleared when the context closes or the system shuts down, so that the next start makes a new
// listener and new sources.
bool s_prepared = false;  // sources and listener set up in the current context
std::vector<int32_t> s_sources;
int32_t s_voiceLimit = 127;
// The number of sources the game last asked for: a context opened again gets as many.
int32_t s_sourceCount = 128;

// Audio_Load gives s_assets and s_names the same size, and slot i of both belongs to the i-th
// record offset of the chunk.
std::vector<SoundAsset*> s_assets;
std::vector<char*> s_names;
// These three tables own their records as s_assets does: Audio_Shutdown deletes them through
// FreeTable.
std::vector<SoundAsset*> s_bufferSounds;
std::vector<SoundAsset*> s_queues;
std::vector<SoundAsset*> s_streams;

constexpr uint32_t kRecordSize = 36;
constexpr size_t kPathCapacity = 1024;

// The text at `offset` of the image: null for 0; false when it does not end inside the image.
bool TextAt(const uint8_t* image, size_t imageSize, uint32_t offset, const char** out) {
    *out = nullptr;
    if (offset == 0) return true;
    // The terminator is looked for between the offset and the image's end, so a later string read
    // cannot run past the image. In an image of 100 bytes, offset 90 passes when one of bytes 90
    // to 99 is zero; offset 100 fails before the search.
    if (offset >= imageSize || !std::memchr(image + offset, 0, imageSize - offset)) return false;
    *out = reinterpret_cast<const char*>(image + offset);
    return true;
}

void FreeTable(std::vector<SoundAsset*>& table) {
    for (SoundAsset* sound : table) delete sound;
    table.clear();
}

// Gives null for an index outside the table as well as for an empty slot, so callers test one
// thing.
SoundAsset* Slot(std::vector<SoundAsset*>& table, int32_t index) {
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : nullptr;
}
}  // namespace

SoundAsset::~SoundAsset() {
    MemFree(fileName);
    MemFree(resolvedPath);
    // The library is asked first whether it still knows the name, because a record can outlive the
    // buffer it points to.
    if (libraryBuffer > 0 && alIsBuffer(libraryBuffer)) alDeleteBuffers(1, &libraryBuffer);
    libraryBuffer = -1;
    queueVoice = nullptr;
}

AudioHost& Audio_Host() {
    static AudioHost host;
    return host;
}

// Without an installed callback the answer is false, which leaves audio allowed.
bool Audio_NoAudio() { return Audio_Host().noAudio && Audio_Host().noAudio(); }

bool Audio_IsEnabled() { return s_enabled; }

int32_t Audio_CheckError(const char* operation) {
    // Reading the error also clears it in the library, so a caller that needs the code must use
    // the returned value and not ask again.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        if (operation)
            g_DebugConsole->Output("OpenAL error: %d (%s)\n", error, operation);
        else
            g_DebugConsole->Output("OpenAL error: %d\n", error);
    }
    return error;
}

void Audio_PlaySource(int32_t source, uint32_t mask) {
    ALCcontext* context = alcGetCurrentContext();
    if (!context) return;
    MutexLock lock(context->lock);
    alSetDefaultSourceMask(mask);
    alSourcePlay(source);
}

void Audio_CreateSources(int32_t n) {
    if (n <= 0) return;
    s_voiceLimit = n - 1;
    s_sourceCount = n;
    s_sources.assign(size_t(n), 0);
    alGenSources(n, s_sources.data());
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error creating audio sources %d\n", error);
    // The stream channels take their source names from Audio_Sources, so the names are generated
    // before the player learns how many there are.
    g_OggAudio.Init(4, n);
    s_voiceLimit = n;
    Audio_CheckError("Audio_CreateSources");
}

// The names are dropped without being deleted; s_sourceCount stays, so a later start asks for the
// same number again.
void Audio_ContextClosed() {
    s_prepared = false;
    s_sources.clear();
}

int32_t Audio_SourceCount() { return int32_t(s_sources.size()); }
const int32_t* Audio_Sources() { return s_sources.data(); }
int32_t Audio_VoiceLimit() { return s_voiceLimit; }

void Audio_ResetSettings() {
    s_enabled = false;
    s_prepared = false;
    s_voiceLimit = 127;
    s_sourceCount = 128;
}

void Audio_Init() {
    if (!g_SoundHardware) g_SoundHardware = new SoundHardware;
    // The device layer goes first: the next step makes sources only when a context is current.
    g_SoundHardware->Init();
    Audio_StartSoundSystem();
}

void Audio_StartSoundSystem() {
    // A missing options callback counts as off, unlike a missing noAudio callback, which counts as
    // audio allowed.
    s_enabled = !Audio_NoAudio() && Audio_Host().optionsEnable && Audio_Host().optionsEnable();
    if (!s_enabled) return;
    // A restart runs the preparation again; the listener and the sources are made once per
    // context, and the context lives for the whole run.
    if (!s_prepared && alcGetCurrentContext()) {
        s_prepared = true;
        Audio_CreateListener();
        Audio_CreateSources(s_sourceCount);
        alDistanceModel(AL_INVERSE_DISTANCE);
        Audio_SetListenerPosition(0, 0, 0, 0);
        Audio_SetListenerOrientation(0, 0, 0, 1, 0, 1, 0);
        AudioListener_Flush(Audio_Listener());
    }
    Audio_CheckError("Audio_Init");
}

// ---- loading ----

void Audio_ReadRecord(SoundAsset* sound, const uint8_t* record, const char* fileName) {
    MemFree(sound->fileName);
    sound->fileName = MemCopyText(fileName);
    float volume;
    // The volume is copied bytewise because nothing guarantees that the record's offset is aligned
    // for a float.
    std::memcpy(&volume, record + 20, 4);
    sound->gain = volume;
    sound->pitch = 1.0f;
    sound->audioGroup = int32_t(ReadU32(record + 28));
    sound->audoIndex = int32_t(ReadU32(record + 32));
    sound->dataEntry = nullptr;
    sound->libraryBuffer = 0;
    sound->rampStart = sound->rampTarget = 0.0f;
    sound->rampStartTime = sound->rampEndTime = 0;
    sound->startOffset = 0.0f;
    // A negative length means not known yet; Audio_GetSoundLength works it out on demand.
    sound->length = -1.0f;
    sound->sampleRate = 0;
    sound->channels = 1;
    sound->decompressOnLoad = 0;
    // The kind picks one of four ways to play. 1 to 100 streams from a file of its own, 0 or less
    // and 101 is plain sample data, 102 stays compressed in memory and is decoded while it plays,
    // and 103 is decoded once into a library buffer during preparation. Above 103 the flags keep
    // the values the record already had.
    const int32_t kind = int32_t(ReadU32(record + 4));
    if ((kind > 0 && kind < 100) || kind == 100) {
        sound->streamed = 1;
        sound->compressed = 1;
        sound->decompressOnLoad = 0;
    } else if (kind <= 0 || kind == 101) {
        sound->streamed = sound->compressed = sound->decompressOnLoad = 0;
    } else if (kind == 102) {
        sound->streamed = 0;
        sound->compressed = 1;
        sound->decompressOnLoad = 0;
    } else if (kind == 103) {
        sound->streamed = sound->compressed = 0;
        sound->decompressOnLoad = 1;
    }
    sound->compressedData = nullptr;
    sound->compressedLength = 0;
    MemFree(sound->resolvedPath);
    sound->resolvedPath = nullptr;
}

bool Audio_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, std::string* why) {
    g_TraceConsole->Output("Audio_Load()\n");
    if (size < 4) {
        *why = "SOND: no room for the sound count";
        return false;
    }
    const uint32_t n = ReadU32(body);
    // Dividing the room instead of multiplying the count keeps a huge count from wrapping. A chunk
    // of 12 bytes has room for (12 - 4) / 4 = 2 offsets, so a count of 3 is refused.
    if (n > (size - 4) / 4) {
        *why = "SOND: " + std::to_string(n) + " sounds do not fit in the chunk";
        return false;
    }
    // The first pass only checks. The old tables are freed after every record has passed, so a
    // failed load leaves them as they were.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t record = ReadU32(body + 4 + 4 * i);
        if (record == 0) continue;
        const char* name = nullptr;
        const char* fileName = nullptr;
        // The offset is compared with the image size before the subtraction, which would otherwise
        // wrap to a large number and let the record through.
        if (record > imageSize || imageSize - record < kRecordSize ||
            !TextAt(image, imageSize, ReadU32(image + record), &name) ||
            !TextAt(image, imageSize, ReadU32(image + record + 12), &fileName)) {
            *why = "SOND: sound record " + std::to_string(i) + " lies outside the data file";
            return false;
        }
    }

    FreeTable(s_assets);
    for (char* name : s_names) MemFree(name);
    s_assets.assign(n, nullptr);
    s_names.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t record = ReadU32(body + 4 + 4 * i);
        // An offset of 0 leaves the slot empty but still uses up its index, so the ids of the
        // later sounds do not shift.
        if (record == 0) continue;
        const char* name = nullptr;
        const char* fileName = nullptr;
        // The results need no test here: the same offsets passed in the first pass.
        TextAt(image, imageSize, ReadU32(image + record), &name);
        TextAt(image, imageSize, ReadU32(image + record + 12), &fileName);
        auto* sound = new SoundAsset;
        Audio_ReadRecord(sound, image + record, fileName);
        s_assets[i] = sound;
        s_names[i] = MemCopyText(name);
    }
    return true;
}

bool Audio_WAVs(const uint8_t* body, uint32_t size, const uint8_t* file, size_t fileSize, int32_t group) {
    g_TraceConsole->Output("Audio_WAVs()\n");
    // Only the entries that the chunk has room for are read: an index past them names no data.
    const uint32_t count = size >= 4 ? std::min(ReadU32(body), (size - 4) / 4) : 0;
    const bool noGroups = AudioGroup_Count() == 0;
    for (size_t i = 0; i < s_assets.size(); ++i) {
        SoundAsset* sound = s_assets[i];
        // With no groups in the data every sound moves to group 0, so that the data file's own
        // call, made for group 0, binds them all.
        if (noGroups && sound) sound->audioGroup = 0;
        if (!sound || sound->audioGroup != group) continue;
        // The old pointer goes before the checks, so a sound whose entry is missing or bad ends
        // with null, and Audio_PrepareSound passes over it.
        sound->dataEntry = nullptr;
        if (sound->audoIndex < 0 || uint32_t(sound->audoIndex) >= count) {
            g_DebugConsole->Output("Audio_WAVs: sound %d names audio file %d, but there are %u\n", int(i),
                                   sound->audoIndex, count);
            continue;
        }
        const uint32_t entry = ReadU32(body + 4 + 4 * uint32_t(sound->audoIndex));
        if (entry == 0) continue;
        // An entry is a four-byte length and that many bytes. With a file of 100 bytes and an
        // entry at 90, 10 bytes are left and 6 of them can be samples, so a length of 7 is
        // refused.
        if (entry > fileSize || fileSize - entry < 4 || ReadU32(file + entry) > fileSize - entry - 4) {
            g_DebugConsole->Output("Audio_WAVs: audio file %d of sound %d lies outside its file\n",
                                   sound->audoIndex, int(i));
            continue;
        }
        sound->dataEntry = file + entry;
    }
    return true;
}

// ---- preparation ----

void Audio_PrepareAssets() {
    if (Audio_NoAudio() || !Audio_IsEnabled()) return;
    AudioGroup_AssignSounds(s_assets);
    for (SoundAsset* sound : s_assets)
        if (sound) Audio_PrepareSound(sound, 0);
}

void Audio_PrepareSound(SoundAsset* sound, int32_t group) {
    if (Audio_NoAudio() || !sound->dataEntry) return;
    // The group number is settled here too, so a sound is prepared only by the call for its own
    // group.
    if (AudioGroup_Count() == 0)
        sound->audioGroup = 0;
    else if (sound->audioGroup != group)
        return;
    // Streamed sounds hold no samples in memory. Dropping the path makes Audio_ResolveStreamPath
    // look the file up again at the next use.
    if (sound->streamed) {
        MemFree(sound->resolvedPath);
        sound->resolvedPath = nullptr;
        return;
    }
    const int32_t length = int32_t(ReadU32(sound->dataEntry));
    const uint8_t* data = sound->dataEntry + 4;
    if (sound->decompressOnLoad) {
        sound->compressedData = data;
        sound->compressedLength = length;
        if (int32_t buffer = DecompressOgg(sound); buffer > 0) {
            sound->libraryBuffer = buffer;
            // DecompressOgg returns a buffer that points at a block it allocated; this call hands
            // that block to the library, so it goes when the buffer is deleted.
            alBufferOwnsData(buffer);
        }
    } else if (sound->compressed) {
        // Nothing is decoded or copied: the stream channels later read these bytes in place, so
        // the file image must stay as long as the sound can play.
        sound->compressedData = data;
        sound->compressedLength = length;
    } else {
        const int32_t buffer = Wav_CreateBufferFromMemory(data, uint32_t(length));
        if (alGetError() == AL_NO_ERROR && buffer != 0) sound->libraryBuffer = buffer;
    }
}

void Audio_Shutdown() {
    // The order matters. The voices stop and the decode threads are joined before the sources and
    // records they use go away.
    Audio_StopAll(true);
    Audio_StopAllRecording();
    g_OggAudio.Shutdown();
    AudioGroup_FreeAll();
    Audio_FreeEmitters();
    // Buffers are detached first, because OpenAL refuses to delete a buffer that a source still
    // holds, and the SoundAsset destructors below delete theirs.
    for (int32_t source : s_sources) alSourcei(source, AL_BUFFER, 0);
    if (!s_sources.empty()) alDeleteSources(int32_t(s_sources.size()), s_sources.data());
    s_sources.clear();
    s_prepared = false;
    FreeTable(s_assets);
    Audio_FreeVoices();
    for (char* name : s_names) MemFree(name);
    s_names.clear();
    FreeTable(s_bufferSounds);
    FreeTable(s_queues);
    FreeTable(s_streams);
}

// ---- lookups ----

std::vector<SoundAsset*>& Audio_BufferSounds() { return s_bufferSounds; }
std::vector<SoundAsset*>& Audio_PlayQueues() { return s_queues; }
std::vector<SoundAsset*>& Audio_Streams() { return s_streams; }
std::vector<SoundAsset*>& Audio_AssetTable() { return s_assets; }

// The ranges are tried from the lowest up, and an id counts only when its table reaches that far.
// 200003, for example, is too far for the buffer sounds and lands in slot 3 of the queues.
SoundAsset* Audio_GetSound(int32_t id) {
    if (id >= 0 && size_t(id) < s_assets.size()) return s_assets[size_t(id)];
    if (id >= kBufferSoundBase && size_t(id - kBufferSoundBase) < s_bufferSounds.size())
        return Slot(s_bufferSounds, id - kBufferSoundBase);
    if (id >= kQueueBase && size_t(id - kQueueBase) < s_queues.size()) return Slot(s_queues, id - kQueueBase);
    if (id >= kStreamBase && size_t(id - kStreamBase) < s_streams.size()) {
        SoundAsset* stream = Slot(s_streams, id - kStreamBase);
        // A destroyed stream is hidden from lookups at once, though its record stays until
        // COggAudio::Update finds no channel using it.
        return stream && !stream->destroyed ? stream : nullptr;
    }
    return nullptr;
}

int32_t Audio_FindByName(const char* name) {
    int32_t found = -1;
    // The search does not stop at a match, so when several sounds share a name the last one wins.
    for (size_t i = 0; i < s_names.size(); ++i)
        if (s_names[i] && name && std::strcmp(s_names[i], name) == 0) found = int32_t(i);
    return found;
}

const char* Audio_GetSoundName(int32_t index) {
    return index >= 0 && size_t(index) < s_names.size() ? s_names[size_t(index)] : nullptr;
}
int32_t Audio_GetSoundCount() { return int32_t(s_names.size()); }
int32_t Audio_AssetCount() { return int32_t(s_assets.size()); }

bool Audio_Exists(int32_t id) {
    if (Audio_NoAudio()) return false;
    if (id >= kVoiceBase) {
        AudioVoice* voice = Audio_FindVoice(id);
        // A voice id stops existing when its voice is stopped or no longer plays, even if the
        // record can still be found.
        return voice && !voice->stopped && AudioVoice_IsPlaying(voice);
    }
    if (id >= kStreamBase || Audio_IsQueueId(id)) return true;
    return id >= 0 && id < Audio_AssetCount() && s_assets[size_t(id)] != nullptr;
}

const char* Audio_GetName(int32_t id) {
    if (!Audio_IsEnabled()) return "<undefined>";
    if (id >= kVoiceBase) {
        AudioVoice* voice = Audio_FindVoice(id);
        id = voice ? voice->soundId : -1;
    }
    if (id >= 0 && size_t(id) < s_names.size() && s_names[size_t(id)]) return s_names[size_t(id)];
    return "<undefined>";
}

int32_t Audio_GetType(int32_t id) {
    if (Audio_NoAudio()) return -1;
    SoundAsset* sound = Audio_GetSound(id);
    if (!sound) return -1;
    return sound->streamed ? 1 : 0;
}

double Audio_GetSoundLength(int32_t id) {
    if (Audio_NoAudio() || !Audio_IsEnabled()) return -1;
    if (id >= kVoiceBase) {
        AudioVoice* voice = Audio_FindVoice(id);
        // A voice is measured by the sound it plays; an unknown voice becomes id -1, which finds
        // no sound and gives -1.
        id = voice ? voice->soundId : -1;
    }
    SoundAsset* sound = Audio_GetSound(id);
    if (!sound) return -1;
    // A length found earlier is kept in the record, so the library or the decoder is asked once
    // per sound.
    if (sound->length > 0) return sound->length;
    if (sound->PlaysThroughOgg()) {
        Audio_ReadStreamInfo(sound);
    } else if (sound->libraryBuffer > 0) {
        ALint bytes = 0, bits = 0, channels = 0, frequency = 0;
        alGetBufferi(sound->libraryBuffer, AL_SIZE, &bytes);
        alGetBufferi(sound->libraryBuffer, AL_BITS, &bits);
        alGetBufferi(sound->libraryBuffer, AL_CHANNELS, &channels);
        alGetBufferi(sound->libraryBuffer, AL_FREQUENCY, &frequency);
        if (alGetError() != AL_NO_ERROR) return -1;
        // A buffer of no format or rate has no length to learn.
        if (channels > 0 && bits >= 8 && frequency > 0)
            sound->length = float(double(bytes / channels / (bits / 8)) / double(frequency));
    }
    return sound->length;
}

void Audio_ResolveStreamPath(SoundAsset* sound) {
    // A path already found is kept. When the file is not there the path stays null, and the next
    // call tries again.
    if (!sound->streamed || sound->resolvedPath || !sound->fileName) return;
    char path[kPathCapacity];
    path[0] = '\0';
    ResolveBundlePath(path, sizeof path, sound->fileName);
    if (path[0] != '\0' && FileArea_BundleFileExists(sound->fileName)) sound->resolvedPath = MemCopyText(path);
}

void Audio_ReadStreamInfo(SoundAsset* sound) {
    // The path comes first, because ReadSoundInfo gives up on a streamed sound that has none.
    Audio_ResolveStreamPath(sound);
    g_OggAudio.ReadSoundInfo(sound);
}
