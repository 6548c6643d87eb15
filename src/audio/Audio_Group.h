// Audio groups: named sets of sounds whose samples live in "audiogroup%d.dat" beside the game.
// The table comes from the "AGRP" chunk (only when the options switch sound on); group 0 is the
// default group, bound from the data file and always loaded. Without groups every sound belongs
// to group 0. A load reads the group's file on the main thread and prepares its sounds on the
// "Audio group load thread"; the audio tick sees the thread end, marks the group Loaded and posts
// the event (subtype 72). An unload stops the group's voices at once and frees its buffers and
// file in the first tick at which nothing of the group sounds any more.
// Threads: the main thread alone changes a group's state, file image and the table; the loader
// writes only its group's sound records and, under the thread record's "TermMutex", the progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Thread.h"

struct SoundAsset;

enum AudioGroupState : int32_t { kGroupUnloaded, kGroupLoading, kGroupLoaded, kGroupUnloading };

struct AudioGroup {
    int32_t state = kGroupUnloaded;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t loadedCount = 0;
    int32_t progress = 0;           // percent, under the thread record's mutex while Loading
    uint8_t* fileImage = nullptr;   // the whole group file while Loading or Loaded; owned
    std::string name;
    Thread* thread = nullptr;       // made on the first load with its "TermMutex", reused after
    Mutex* termMutex = nullptr;
    std::vector<SoundAsset*> sounds;  // not owned
};

// "AGRP": a count and group record offsets; each record's first word is its name's offset.
// False with the reason when a record or name lies outside the data file.
bool AudioGroup_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, std::string* why);
int32_t AudioGroup_Count();
AudioGroup* AudioGroup_Get(int32_t index);
// Counts and lists each group's sounds (at game preparation, before group 0 is prepared).
void AudioGroup_AssignSounds(const std::vector<SoundAsset*>& sounds);
bool AudioGroup_IsLoaded(int32_t index);
// Percent: 100 for group 0 and a Loaded group, the loader's progress while Loading, else 0.
double AudioGroup_GetProgress(int32_t index);
// The group's name, "<undefined>" outside the table.
const char* AudioGroup_GetName(int32_t index);
// Starts loading an Unloaded group with sounds; false (and the group left Unloaded) otherwise,
// also when its file is missing or malformed or its loader cannot start.
bool AudioGroup_LoadGroup(int32_t index);
// Starts unloading a Loaded group (its voices stopped); false for any other.
bool AudioGroup_UnloadGroup(int32_t index);
void AudioGroup_StopAll(int32_t index);
void AudioGroup_SetGain(int32_t index, float gain, int32_t milliseconds);
// The audio tick's step: finishes loads whose thread has ended and unloads that are idle.
void AudioGroup_Update();
void AudioGroup_FreeAll();

// The loader thread's body (prepares the group of the thread's argument, counting progress).
int AudioGroup_LoadThreadMain(Thread* thread);
// The loader's starter: the real one starts a thread; tests install one that runs nothing (and
// call AudioGroup_LoadThreadMain themselves) or one that fails.
using AudioGroupStarter = bool (*)(Thread* thread, ThreadFunction entry, void* argument);
void AudioGroup_SetThreadStarter(AudioGroupStarter starter);
