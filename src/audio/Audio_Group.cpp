#include "audio/Audio_Group.h"

#include <cstring>

#include "audio/Audio_Main.h"
#include "platform/Bytes.h"
#include "platform/Console.h"

namespace {
std::vector<AudioGroup*> s_groups;

}  // namespace

bool AudioGroup_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, std::string* why) {
    g_TraceConsole->Output("AudioGroup_Load()\n");
    if (size < 4) {
        *why = "AGRP: no room for the group count";
        return false;
    }
    const uint32_t count = ReadU32(body);
    if (count > (size - 4) / 4) {
        *why = "AGRP: " + std::to_string(count) + " groups do not fit in the chunk";
        return false;
    }
    AudioGroup_FreeAll();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(body + 4 + 4 * i);
        if (record > imageSize || imageSize - record < 4) {
            *why = "AGRP: group record " + std::to_string(i) + " lies outside the data file";
            AudioGroup_FreeAll();
            return false;
        }
        const uint32_t nameOffset = ReadU32(image + record);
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

void AudioGroup_FreeAll() {
    for (AudioGroup* group : s_groups) delete group;
    s_groups.clear();
}
