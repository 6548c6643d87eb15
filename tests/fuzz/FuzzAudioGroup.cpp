// Audio group files from outside ("audiogroupN.dat" beside the game): any bytes either fail the
// group's load with a line, or bind the group's sounds to entries inside the file, and preparing
// them (WAVE and Ogg decoding, as the loader thread does) reads nothing beyond it. The input is
// the file of group 1 ("music", two sounds) in a game directory of the target's own; the loader's
// body runs on this thread, and the sound system is shut down after each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzGameFolder.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/OggAudio.h"
#include "audio/al/ALInternal.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"

namespace {

Thread* s_pending = nullptr;
bool HoldThread(Thread* thread, ThreadFunction, void* argument) {
    thread->argument = argument;
    thread->running = true;
    s_pending = thread;
    return true;
}
bool NoOggThread(SOggThread*, ThreadFunction) { return true; }

// An "AGRP" chunk that is its own image: a count, record offsets, records {name offset}, names.
std::vector<uint8_t> GroupTable() {
    const char names[] = "default\0music";
    std::vector<uint8_t> image;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) image.push_back(uint8_t(v >> (8 * i)));
    };
    u32(2);
    u32(12);
    u32(16);
    u32(20);
    u32(28);
    image.insert(image.end(), names, names + sizeof names);
    return image;
}

struct Game : FuzzGameFolder {
    Game() : FuzzGameFolder("audiogroup", "groups") {
        static ALCdevice_null device(nullptr, true);
        alcMakeContextCurrent(alcCreateContext(&device, nullptr));
        Audio_Host().noAudio = [] { return false; };
        Audio_Host().optionsEnable = [] { return true; };
        AudioGroup_SetThreadStarter(HoldThread);
        g_OggAudio.SetThreadStarter(NoOggThread);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    static Game game;
    game.WriteInput("audiogroup1.dat", data, size);

    Audio_StartSoundSystem();
    const std::vector<uint8_t> table = GroupTable();
    std::string why;
    if (!AudioGroup_Load(table.data(), uint32_t(table.size()), table.data(), table.size(), &why))
        std::abort();
    for (int32_t i = 0; i < 2; ++i) {
        auto* sound = new SoundAsset;
        sound->fileName = MemCopyText("music");
        sound->audioGroup = 1;
        sound->audoIndex = i;
        Audio_AssetTable().push_back(sound);
    }
    AudioGroup_AssignSounds(Audio_AssetTable());
    s_pending = nullptr;
    if (AudioGroup_LoadGroup(1)) {
        if (!s_pending) std::abort();
        AudioGroup_LoadThreadMain(s_pending);
        s_pending->running = false;
        for (int32_t id = 0; id < Audio_AssetCount(); ++id) Audio_GetSoundLength(id);
    }
    Audio_Shutdown();
    alGetError();
    return 0;
}
