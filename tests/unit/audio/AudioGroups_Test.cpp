// Audio groups over group files that gamepack writes into a bundle folder of the test's own: the
// load on the loader thread (its body run by the test), the event in the tick after the thread
// ends, the refusals and format errors, and the unload that frees buffers only once the group's
// voices have stopped.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "AudioEvents.h"
#include "OggFixture.h"
#include "audio/Audio_Group.h"
#include "gamepack/SoundChunk.h"
#include "platform/FileAreas.h"
#include "support/LineConsole.h"

namespace {

// The thread record the last load started, with its body not run yet.
Thread* s_pending = nullptr;
bool HoldThread(Thread* thread, ThreadFunction, void* argument) {
    thread->argument = argument;
    thread->running = true;
    s_pending = thread;
    return true;
}
bool FailThread(Thread* thread, ThreadFunction, void*) {
    thread->lastError = 11;
    return false;
}

class AudioGroupTest : public OggTest {
protected:
    void SetUp() override {
        OggTest::SetUp();
        char pattern[] = "/tmp/audiogroupsXXXXXX";
        m_dir = mkdtemp(pattern);
        FileAreas_Reset();
        FileAreas_SetGameFile((m_dir + "/game.win").c_str());
        FileAreas_SetProjectName("groups");
        AudioGroup_SetThreadStarter(HoldThread);
        s_pending = nullptr;
        TakeEvents();
        // Groups "default", "music" (two WAVE sounds) and "empty" (none).
        const std::vector<uint8_t> image = AgrpImage({"default", "music", "empty"});
        std::string why;
        ASSERT_TRUE(AudioGroup_Load(image.data(), uint32_t(image.size()), image.data(), image.size(), &why)) << why;
        for (int32_t i = 0; i < 2; ++i) {
            SoundAsset* sound = Add("music");
            sound->audioGroup = 1;
            sound->audoIndex = i;
            sound->libraryBuffer = 0;
        }
        AudioGroup_AssignSounds(Audio_AssetTable());
    }
    void TearDown() override {
        AudioGroup_SetThreadStarter(nullptr);
        g_OggAudio.SetSyncThreadStarter(nullptr);
        OggTest::TearDown();
        FileAreas_Reset();
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // An "AGRP" chunk that is its own image: count, record offsets, records {name offset}, names.
    static std::vector<uint8_t> AgrpImage(const std::vector<std::string>& names) {
        std::vector<uint8_t> image;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) image.push_back(uint8_t(v >> (8 * i)));
        };
        const uint32_t records = 4 + 4 * uint32_t(names.size());
        uint32_t text = records + 4 * uint32_t(names.size());
        u32(uint32_t(names.size()));
        for (size_t i = 0; i < names.size(); ++i) u32(records + 4 * uint32_t(i));
        for (const std::string& name : names) {
            u32(text);
            text += uint32_t(name.size()) + 1;
        }
        for (const std::string& name : names) image.insert(image.end(), name.c_str(), name.c_str() + name.size() + 1);
        return image;
    }
    void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(m_dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // "audiogroup1.dat" with two tones of 4800 mono 16-bit frames.
    void WriteGroupFile() {
        std::vector<gamepack::AudioEntry> entries(2);
        entries[0].bytes = gamepack::MakeWave(1, 16, 48000, std::vector<int32_t>(4800, 1000));
        entries[1].bytes = gamepack::MakeWave(1, 16, 48000, std::vector<int32_t>(4800, 2000));
        WriteFile("audiogroup1.dat", gamepack::WriteAudioGroupFile(entries));
    }
    // Runs the pending loader's body and lets its thread record end, as the thread wrapper does.
    static void FinishLoader() {
        ASSERT_NE(s_pending, nullptr);
        AudioGroup_LoadThreadMain(s_pending);
        s_pending->running = false;
    }
    void LoadGroupOne() {
        WriteGroupFile();
        ASSERT_TRUE(AudioGroup_LoadGroup(1));
        FinishLoader();
        Audio_TickAt(1);
        ASSERT_TRUE(AudioGroup_IsLoaded(1));
        TakeEvents();
    }
    std::string m_dir;
};

TEST_F(AudioGroupTest, ALoadPreparesOnTheLoaderAndIsAnnouncedInTheTickAfterItEnds) {
    LineConsole debug(&g_DebugConsole);
    WriteGroupFile();
    EXPECT_TRUE(AudioGroup_LoadGroup(1));
    EXPECT_TRUE(debug.Has("Audio group 1 -> Loading...\n"));
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 0.0);
    EXPECT_FALSE(AudioGroup_LoadGroup(1));  // already loading
    Audio_TickAt(1);                        // the loader still runs
    EXPECT_EQ(AudioGroup_Get(1)->state, kGroupLoading);
    EXPECT_TRUE(TakeEvents().empty());
    // The group counted a third sound that is no longer there: two of three is 66 percent, whole.
    AudioGroup_Get(1)->soundCount = 3;
    AudioGroup_LoadThreadMain(s_pending);
    EXPECT_EQ(AudioGroup_GetProgress(1), 66.0);
    for (int32_t id = 0; id < 2; ++id) EXPECT_GT(Audio_GetSound(id)->libraryBuffer, 0);
    s_pending->running = false;
    Audio_TickAt(2);
    EXPECT_TRUE(debug.Has("Audio group 1 -> Loaded\n"));
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 100.0);
    const Events events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 72);
    EXPECT_STREQ(Find(events[0].map, "type")->pRefString->Text(), "audiogroup_load");
    EXPECT_EQ(MapReal(events[0].map, "group_id"), 1.0);
    EXPECT_FALSE(AudioGroup_LoadGroup(1));  // loaded
    Audio_TickAt(3);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_GT(Audio_PlaySoundSimple(1, 1, 0), kVoiceBase);
    EXPECT_STREQ(AudioGroup_GetName(1), "music");
    EXPECT_STREQ(AudioGroup_GetName(3), "<undefined>");
}

TEST_F(AudioGroupTest, RefusedLoadsLeaveTheGroupUnloaded) {
    LineConsole debug(&g_DebugConsole);
    for (int32_t index : {0, -1, 3, 2}) EXPECT_FALSE(AudioGroup_LoadGroup(index)) << index;
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_EQ(AudioGroup_GetProgress(0), 100.0);
    EXPECT_FALSE(AudioGroup_LoadGroup(1));
    EXPECT_TRUE(debug.Has("Failed to load audiogroup1.dat\n"));
    std::vector<uint8_t> good = gamepack::WriteAudioGroupFile({{false, {1, 2, 3, 4}}});
    std::vector<uint8_t> badTag = good, noLength = good, pastEnd = good;
    badTag[8] = 'X';
    noLength[12] = noLength[13] = noLength[14] = noLength[15] = 0;
    pastEnd[12] = 0xFF;
    for (const std::vector<uint8_t>& bytes :
         {badTag, noLength, pastEnd, std::vector<uint8_t>(good.begin(), good.begin() + 10)}) {
        debug.text.clear();
        WriteFile("audiogroup1.dat", bytes);
        EXPECT_FALSE(AudioGroup_LoadGroup(1));
        EXPECT_TRUE(debug.Has("Format error loading audiogroup1.dat\n")) << debug.text;
        EXPECT_EQ(AudioGroup_Get(1)->state, kGroupUnloaded);
        EXPECT_EQ(AudioGroup_Get(1)->fileImage, nullptr);
    }
    // A loader that cannot start: the sounds would never be prepared, so the load is refused.
    WriteGroupFile();
    AudioGroup_SetThreadStarter(FailThread);
    EXPECT_FALSE(AudioGroup_LoadGroup(1));
    EXPECT_EQ(AudioGroup_Get(1)->state, kGroupUnloaded);
    EXPECT_EQ(Audio_GetSound(0)->dataEntry, nullptr);
    Audio_TickAt(1);
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(AudioGroupTest, AnUnloadFreesTheBuffersOnlyOnceTheGroupsVoicesHaveStopped) {
    LineConsole debug(&g_DebugConsole);
    LoadGroupOne();
    const int32_t voiceId = Audio_PlaySoundSimple(0, 1, 1);
    ASSERT_GT(voiceId, kVoiceBase);
    EXPECT_FALSE(AudioGroup_UnloadGroup(2));
    EXPECT_TRUE(AudioGroup_UnloadGroup(1));
    EXPECT_TRUE(debug.Has("Audio group 1 -> Unloading...\n"));
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_FALSE(AudioGroup_LoadGroup(1));
    // The voice fades out over two ticks; until it has stopped the buffers stay.
    Audio_TickAt(2);
    EXPECT_EQ(AudioGroup_Get(1)->state, kGroupUnloading);
    EXPECT_GT(Audio_GetSound(0)->libraryBuffer, 0);
    for (int64_t t = 3; t < 8 && AudioGroup_Get(1)->state == kGroupUnloading; ++t) Audio_TickAt(t);
    EXPECT_EQ(AudioGroup_Get(1)->state, kGroupUnloaded);
    EXPECT_TRUE(debug.Has("Audio group 1 -> Unloaded\n"));
    EXPECT_EQ(Audio_GetSound(0)->libraryBuffer, -1);
    EXPECT_EQ(AudioGroup_Get(1)->fileImage, nullptr);
    debug.text.clear();
    EXPECT_EQ(Audio_PlaySoundSimple(0, 1, 0), -1);
    EXPECT_TRUE(debug.Has("<undefined>: Audio Group 1 is not loaded\n"));
    // Unloaded, it loads again with the same thread record.
    Thread* record = AudioGroup_Get(1)->thread;
    EXPECT_TRUE(AudioGroup_LoadGroup(1));
    EXPECT_EQ(AudioGroup_Get(1)->thread, record);
}

// A sync layer decodes straight from the group's file: while a sync group holds one of the
// group's sounds, the unload waits.
TEST_F(AudioGroupTest, AnUnloadWaitsForSyncGroupsHoldingTheGroupsSounds) {
    g_OggAudio.SetSyncThreadStarter([](SOggSyncGroup*, ThreadFunction) { return true; });
    LoadGroupOne();
    const int32_t sync = g_OggAudio.CreateSyncGroup(true);
    ASSERT_GE(sync, 0);
    g_OggAudio.SyncGroup(sync)->AddSound(Audio_GetSound(1));
    EXPECT_TRUE(AudioGroup_UnloadGroup(1));
    for (int64_t t = 2; t < 8; ++t) Audio_TickAt(t);
    EXPECT_EQ(AudioGroup_Get(1)->state, kGroupUnloading);
    EXPECT_NE(AudioGroup_Get(1)->fileImage, nullptr);
    g_OggAudio.DestroySyncGroup(sync);
    Audio_TickAt(8);
    EXPECT_EQ(AudioGroup_Get(1)->state, kGroupUnloaded);
}

TEST_F(AudioGroupTest, GainsAndStopsReachEverySoundOfTheGroup) {
    LoadGroupOne();
    const int32_t a = Audio_PlaySoundSimple(0, 1, 1);
    const int32_t b = Audio_PlaySoundSimple(1, 1, 1);
    AudioGroup_SetGain(1, 0.25f, 0);
    EXPECT_EQ(Audio_GetGain(0), 0.25f);
    EXPECT_EQ(Audio_GetGain(1), 0.25f);
    AudioGroup_StopAll(1);
    for (int64_t t = 2; t < 6; ++t) Audio_TickAt(t);
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_FALSE(Audio_IsPlaying(b));
}

}  // namespace
