// Audio groups: named sets of sounds whose samples live in "audiogroup%d.dat" beside the game.
// The table comes from the "AGRP" chunk (only when the options switch sound on); group 0 is the
// default group, bound from the data file and always loaded. Without groups every sound belongs
// to group 0. Loading and unloading a group's file come with the group loader; until then every
// group but 0 stays Unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SoundAsset;

enum AudioGroupState : int32_t { kGroupUnloaded, kGroupLoading, kGroupLoaded, kGroupUnloading };

struct AudioGroup {
    int32_t state = kGroupUnloaded;
    int32_t index = 0;
    int32_t soundCount = 0;
    std::string name;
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
void AudioGroup_FreeAll();
