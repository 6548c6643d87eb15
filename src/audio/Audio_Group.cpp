/*
 * Loads and unloads sounds in groups, each from a file of its own. AudioGroup_Load builds the
 * group list and AudioGroup_AssignSounds must then fill it, since a group without sounds cannot be
 * loaded. AudioGroup_LoadGroup reads the file and starts a thread that prepares the sounds;
 * AudioGroup_Update notices its end, marks the group loaded and posts an event. Unloading stops
 * the voices first, and later updates release the buffers and the file image once nothing uses
 * them. Group 0 counts as loaded and is refused by both calls.
 */
#include "audio/Audio_Group.h"

#include <cstdio>
#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "audio/al/AL.h"
#include "ds/DS_Locked.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"
#include "services/AsyncQueue.h"

namespace {
std::vector<AudioGroup*> s_groups;
// When set, takes the place of StartRealThread in AudioGroup_LoadGroup.
AudioGroupStarter s_starter = nullptr;

constexpr int32_t kEventAudioGroupLoad = 72;
constexpr uint32_t kFileHeader = 16;  // container header, chunk tag, chunk length
// Indexed by the group's state, so the order must match the state constants.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

void SetState(AudioGroup* group, int32_t state) {
    group->state = state;
    g_DebugConsole->Output("Audio group %d -> %s\n", group->index, kStateNames[state]);
}

bool StartRealThread(Thread* thread, ThreadFunction entry, void* argument) {
    return thread->Start(entry, argument, "Audio group load thread", kThreadPriorityNormal);
}

bool BelongsTo(const SoundAsset* sound, int32_t index) { return sound && sound->audioGroup == index; }

// The group's sounds forget the bytes of its file image (about to be freed).
void ForgetFileData(AudioGroup* group) {
    // The sounds' pointers are cleared before the image is freed, so none is left pointing into
    // released memory.
    for (SoundAsset* sound : Audio_AssetTable()) {
        if (!BelongsTo(sound, group->index)) continue;
        sound->dataEntry = nullptr;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
    }
    MemFree(group->fileImage);
    group->fileImage = nullptr;
}

// Nothing of the group sounds: no active voice plays one of its sounds and no sync group holds
// one (a sync layer decodes straight from the file image).
bool IsIdle(int32_t index) {
    for (AudioVoice* voice : Audio_Voices())
        if (voice->active && BelongsTo(Audio_GetSound(voice->soundId), index)) return false;
    return !g_OggAudio.SyncGroupsHoldAudioGroup(index);
}

// Deletes the library buffers of the group's sounds; false while a source still holds one (it is
// kept and tried again next tick).
bool DeleteBuffers(AudioGroup* group) {
    bool all = true;
    for (SoundAsset* sound : group->sounds) {
        if (!sound || sound->libraryBuffer <= 0) continue;
        if (alIsBuffer(sound->libraryBuffer)) {
            alDeleteBuffers(1, &sound->libraryBuffer);
            // The library refuses to delete a buffer that is still attached to a source. The id is
            // kept for the next try, and the loop goes on with the other buffers.
            if (alGetError() == AL_INVALID_OPERATION) {
                all = false;
                continue;
            }
        }
        // Marks the buffer as gone, so a repeated pass skips it.
        sound->libraryBuffer = -1;
    }
    return all;
}

// Called by the loader after each sound. The lock is shared with AudioGroup_GetProgress, which
// reads the percentage from outside the loader. The division rounds down: 3 of 8 sounds give 300 /
// 8 = 37.
void AddProgress(AudioGroup* group) {
    MutexLock lock(*group->termMutex);
    ++group->loadedCount;
    group->progress = group->soundCount > 0 ? group->loadedCount * 100 / group->soundCount : 100;
}

}  // namespace

// The body holds a count and then one 32-bit offset per group into the image, where the record
// begins with the offset of the group's name. A bad count leaves the present groups alone; a bad
// record clears the whole list, so a failure never leaves it half built.
bool AudioGroup_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, std::string* why) {
    g_TraceConsole->Output("AudioGroup_Load()\n");
    if (size < 4) {
        *why = "AGRP: no room for the group count";
        return false;
    }
    const uint32_t count = ReadU32(body);
    // Dividing the room instead of multiplying the count avoids an overflow. A 12 byte chunk has
    // room for (12 - 4) / 4 = 2 groups, so a count of 3 is refused.
    if (count > (size - 4) / 4) {
        *why = "AGRP: " + std::to_string(count) + " groups do not fit in the chunk";
        return false;
    }
    AudioGroup_FreeAll();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(body + 4 + 4 * i);
        // The first test keeps the subtraction in the second from wrapping below zero.
        if (record > imageSize || imageSize - record < 4) {
            *why = "AGRP: group record " + std::to_string(i) + " lies outside the data file";
            AudioGroup_FreeAll();
            return false;
        }
        const uint32_t nameOffset = ReadU32(image + record);
        // The name is taken as a C string further down, so its closing zero has to lie inside the
        // image. An offset of 0 means there is no name to look for.
        const void* end = nameOffset != 0 && nameOffset < imageSize
                              ? std::memchr(image + nameOffset, 0, imageSize - nameOffset)
                              : nullptr;
        if (nameOffset != 0 && !end) {
            *why = "AGRP: the name of group " + std::to_string(i) + " lies outside the data file";
            AudioGroup_FreeAll();
            return false;
        }
        auto* group = new AudioGroup;
        group->index = int32_t(i);
        if (nameOffset != 0) group->name = reinterpret_cast<const char*>(image + nameOffset);
        s_groups.push_back(group);
    }
    return true;
}

int32_t AudioGroup_Count() { return int32_t(s_groups.size()); }

AudioGroup* AudioGroup_Get(int32_t index) {
    return index >= 0 && index < AudioGroup_Count() ? s_groups[size_t(index)] : nullptr;
}

// Counts the sounds of each group, then fills the lists up to those counts. Both are reset first,
// so a repeated call does not add sounds twice. Null sounds and group numbers outside the list are
// passed over.
void AudioGroup_AssignSounds(const std::vector<SoundAsset*>& sounds) {
    if (s_groups.empty()) return;
    for (AudioGroup* group : s_groups) {
        group->soundCount = 0;
        group->sounds.clear();
    }
    for (SoundAsset* sound : sounds)
        if (AudioGroup* group = sound ? AudioGroup_Get(sound->audioGroup) : nullptr) ++group->soundCount;
    for (SoundAsset* sound : sounds) {
        AudioGroup* group = sound ? AudioGroup_Get(sound->audioGroup) : nullptr;
        if (group && int32_t(group->sounds.size()) < group->soundCount) group->sounds.push_back(sound);
    }
}

bool AudioGroup_IsLoaded(int32_t index) {
    if (index == 0) return true;
    AudioGroup* group = AudioGroup_Get(index);
    return group && group->state == kGroupLoaded;
}

double AudioGroup_GetProgress(int32_t index) {
    if (index == 0) return 100;
    AudioGroup* group = AudioGroup_Get(index);
    if (!group) return 0;
    if (group->state == kGroupLoaded) return 100;
    // The mutex is created by the first load, so a group that has none cannot have progress to
    // read.
    if (group->state != kGroupLoading || !group->termMutex) return 0;
    MutexLock lock(*group->termMutex);
    return group->progress;
}

const char* AudioGroup_GetName(int32_t index) {
    AudioGroup* group = AudioGroup_Get(index);
    return group ? group->name.c_str() : "<undefined>";
}

bool AudioGroup_LoadGroup(int32_t index) {
    AudioGroup* group = index >= 1 ? AudioGroup_Get(index) : nullptr;
    // Only an unloaded group may start, so a second request during loading or unloading changes
    // nothing.
    if (!group || group->soundCount <= 0 || group->state != kGroupUnloaded) return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", index);
    uint32_t size = 0;
    auto* file = reinterpret_cast<uint8_t*>(FileArea_ReadBundleFile(name, &size));
    if (!file) {
        g_DebugConsole->Output("Failed to load %s\n", name);
        return false;
    }
    // The chunk must be there and lie inside the file: the entries are found through it.
    const uint32_t chunkLength = size >= kFileHeader ? ReadU32(file + 12) : 0;
    // The tag stands at offset 8, the chunk length at 12 and the data from 16 on, so a 100 byte
    // file can hold a chunk of at most 84 bytes. The size test comes first so that a shorter file
    // is not searched for its tag.
    if (size < kFileHeader || std::memcmp(file + 8, "AUDO", 4) != 0 || chunkLength == 0 ||
        chunkLength > size - kFileHeader) {
        g_DebugConsole->Output("Format error loading %s\n", name);
        MemFree(file);
        return false;
    }
    group->fileImage = file;
    SetState(group, kGroupLoading);
    group->loadedCount = 0;
    group->progress = 0;
    // Has to come before the thread starts, because the loader walks the asset table for the
    // sounds of this chunk.
    Audio_WAVs(file + kFileHeader, chunkLength, file, size, index);
    // The thread object and its mutex are made once and reused by later loads of the group;
    // AudioGroup_FreeAll deletes them.
    if (!group->thread) {
        group->termMutex = new Mutex("TermMutex");
        group->thread = new Thread{};
        group->thread->termMutex = group->termMutex;
    }
    if (!(s_starter ? s_starter : StartRealThread)(group->thread, AudioGroup_LoadThreadMain, group)) {
        // No loader: the sounds would never be prepared, yet the tick would call the group Loaded.
        g_DebugConsole->Output("Error %d creating audio group load thread\n", int(group->thread->lastError));
        // Undoes the steps above, so the image is released and the group can be requested again.
        ForgetFileData(group);
        SetState(group, kGroupUnloaded);
        return false;
    }
    return true;
}

// Runs on the loader thread. It leaves the group's state alone: AudioGroup_Update changes that
// once the thread is no longer running.
int AudioGroup_LoadThreadMain(Thread* thread) {
    auto* group = static_cast<AudioGroup*>(thread->argument);
    for (SoundAsset* sound : Audio_AssetTable()) {
        if (!BelongsTo(sound, group->index)) continue;
        Audio_PrepareSound(sound, group->index);
        AddProgress(group);
    }
    return 0;
}

// Returning true means the unloading has begun, not that it is done. The buffers and the file
// image stay until AudioGroup_Update finds the group idle.
bool AudioGroup_UnloadGroup(int32_t index) {
    AudioGroup* group = index >= 1 ? AudioGroup_Get(index) : nullptr;
    if (!group || group->state != kGroupLoaded) return false;
    SetState(group, kGroupUnloading);
    AudioGroup_StopAll(index);
    return true;
}

void AudioGroup_StopAll(int32_t index) {
    if (Audio_NoAudio() || !Audio_IsEnabled()) return;
    for (AudioVoice* voice : Audio_Voices())
        if (voice->active && BelongsTo(Audio_GetSound(voice->soundId), index)) AudioVoice_Stop(voice, false);
}

void AudioGroup_SetGain(int32_t index, float gain, int32_t milliseconds) {
    std::vector<SoundAsset*>& sounds = Audio_AssetTable();
    // A sound's id is its position in the asset table, hence the loop over indices.
    for (size_t id = 0; id < sounds.size(); ++id)
        if (BelongsTo(sounds[id], index)) Audio_SetSoundGain(int32_t(id), gain, milliseconds);
}

void AudioGroup_Update() {
    for (int32_t index = 1; index < AudioGroup_Count(); ++index) {
        AudioGroup* group = s_groups[size_t(index)];
        if (group->state == kGroupUnloading) {
            // The buffers are tried only once the group is idle. If either step fails, the group
            // stays in the unloading state and the next call tries again, with its file image
            // still in place.
            if (!IsIdle(index) || !DeleteBuffers(group)) continue;
            ForgetFileData(group);
            SetState(group, kGroupUnloaded);
        } else if (group->state == kGroupLoading) {
            // A loader still at work is checked again on the next call instead of being waited
            // for.
            if (!group->thread || group->thread->running.load(std::memory_order_acquire)) continue;
            SetState(group, kGroupLoaded);
            // The thread has already reported its end, so the wait is short. It has to be joined
            // before a later load starts the same object again.
            group->thread->Join();
            const int32_t map = DsMap_CreateFromList(2, "type", 0.0, "audiogroup_load", "group_id", double(index),
                                                     nullptr);
            PostAsyncEvent(map, kEventAudioGroupLoad);
        }
    }
}

void AudioGroup_FreeAll() {
    for (AudioGroup* group : s_groups) {
        // The loader uses the group and its mutex, so it must have ended before either is deleted.
        // This may wait for a load in progress.
        if (group->thread) group->thread->Join();
        delete group->thread;
        delete group->termMutex;
        MemFree(group->fileImage);
        delete group;
    }
    s_groups.clear();
}

// Null brings back the real thread.
void AudioGroup_SetThreadStarter(AudioGroupStarter starter) { s_starter = starter; }
