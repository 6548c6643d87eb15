// The sound system over a manual null device: "SOND"/"AUDO"/"AGRP" read from a small image, the
// sounds prepared, played, stolen, re-gained and stopped, emitters and the listener; the mixed
// samples are rendered and read back.
#include <cstring>
#include <vector>

#include "AudioFixture.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Assets.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "runtime/RValue.h"
#include "gamepack/SoundChunk.h"
#include "support/LineConsole.h"

namespace {

// Read by the optionsEnable hook below; it sits at namespace scope so that the lambda needs no
// capture.
bool s_enable = true;

// The real under a string key of a ds_map.
bool DsMap_FindReal(int32_t map, const char* key, double* out) {
    CDS_Map* m = g_DsMaps.Get(map);
    // A handle that names no map counts as a missing key, and out is left untouched in both cases.
    if (!m) return false;
    RValue k;
    RValue_SetString(&k, key);
    CDS_Map::Entry* e = m->Find(&k);
    // The key is freed before the result is tested, so the not-found path does not leak its
    // string.
    RValue_Free(&k);
    if (!e) return false;
    *out = e->value.val;
    return true;
}

// A data image: a 16-byte head (so no offset is 0), then whatever the test puts.
class Image {
public:
    Image() : bytes(16, 0) {}
    // Appends one word and returns its offset. Callers keep offsets, not pointers, because a later
    // append may move the vector's storage.
    uint32_t U32(uint32_t v) {
        uint32_t at = uint32_t(bytes.size());
        bytes.resize(at + 4);
        std::memcpy(&bytes[at], &v, 4);
        return at;
    }
    // Overwrites a word already in the image; the caller must pass an offset that has four bytes
    // behind it.
    void Patch(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    // Writes the length, the characters with their terminating zero, and padding to a multiple of
    // four. The returned offset is that of the first character, past the length word. "twin" takes
    // 4 + 5 + 3 = 12 bytes.
    uint32_t Text(const char* s) {
        U32(uint32_t(std::strlen(s)));
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        while (bytes.size() % 4) bytes.push_back(0);
        return at;
    }
    // Unlike Text, this returns the offset of the length word, because the "AUDO" table points at
    // the length and not at the data. Six bytes take 4 + 6 + 2 = 12.
    uint32_t Bytes(const std::vector<uint8_t>& b) {
        uint32_t at = U32(uint32_t(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
        while (bytes.size() % 4) bytes.push_back(0);
        return at;
    }
    std::vector<uint8_t> bytes;
};

// What Load needs to write one "SOND" record. A null name makes an empty slot, and audio is the
// index into the "AUDO" entries given beside it.
struct Sound {
    const char* name;
    int32_t kind;
    int32_t group;
    int32_t audio;
    float volume = 1.0f;
};

// Builds a 16-bit wave at 48000 whose samples all have one value, so whatever the mixer does to
// the level can be read straight from its output.
std::vector<uint8_t> Wave(int16_t value, size_t frames, int32_t channels = 1) {
    return gamepack::MakeWave(channels, 16, 48000, std::vector<int32_t>(frames * size_t(channels), value));
}

// Runs the sound system on the base fixture's device and context. Load builds an image and takes
// it through the same three steps for each test, Render pulls mixed samples, and SourceOf leads
// from a voice id to its AL source.
class SoundSystemTest : public ALContextTest {
protected:
    // The host hooks and the thread starter must be in place before Audio_StartSoundSystem, which
    // would otherwise run with the defaults.
    void SetUp() override {
        ALContextTest::SetUp();
        alSetLastMixTime(0);
        Audio_Host().noAudio = [] { return false; };
        Audio_Host().optionsEnable = [] { return s_enable; };
        // Decode cycles run only when a test runs them.
        g_OggAudio.SetThreadStarter([](SOggThread*, ThreadFunction) { return true; });
        Audio_StartSoundSystem();
    }
    // The sound system is shut down while the context still exists, and the base class goes last.
    // Channel count, falloff model, listener mask, hooks and thread starter outlive a test, so
    // each is put back.
    void TearDown() override {
        Audio_SetChannelCount(128);  // the count a fresh run starts with, for the tests after
        Audio_Shutdown();
        g_OggAudio.SetThreadStarter(nullptr);
        Audio_SetFalloffModel(0);
        Audio_SetListenerMask(1);
        Audio_Host() = AudioHost{};
        ALContextTest::TearDown();
    }
    // Loads "SOND" with the sounds and "AUDO" with the entries (empty: none), then prepares.
    void Load(const std::vector<Sound>& sounds, const std::vector<std::vector<uint8_t>>& entries,
              uint32_t audoCount = ~0u) {
        std::vector<uint32_t> records;
        for (const Sound& s : sounds) {
            // An empty slot is written as record offset 0, which the 16-byte head keeps from being
            // a real record's place.
            if (!s.name) {
                records.push_back(0);
                continue;
            }
            // The strings go in ahead of the record, because the nine words of a record must
            // follow one another and hold the strings' offsets.
            uint32_t name = image.Text(s.name), file = image.Text((std::string(s.name) + ".ogg").c_str());
            uint32_t at = image.U32(name);
            image.U32(uint32_t(s.kind));
            image.U32(0);
            image.U32(file);
            image.U32(0);
            // The volume is stored as the bits of its float, so it is copied and not converted: a
            // cast would turn 0.5 into 0.
            uint32_t v;
            std::memcpy(&v, &s.volume, 4);
            image.U32(v);
            image.U32(0);
            image.U32(uint32_t(s.group));
            image.U32(uint32_t(s.audio));
            records.push_back(at);
        }
        std::vector<uint32_t> entryAt;
        // An empty entry gets offset 0 and no bytes at all.
        for (const auto& e : entries) entryAt.push_back(e.empty() ? 0 : image.Bytes(e));
        sond = image.U32(uint32_t(sounds.size()));
        for (uint32_t r : records) image.U32(r);
        sondSize = uint32_t(image.bytes.size()) - sond;
        // A test may claim more entries than the table holds; the size below still covers just the
        // offsets really written.
        audo = image.U32(audoCount == ~0u ? uint32_t(entries.size()) : audoCount);
        for (uint32_t e : entryAt) image.U32(e);
        audoSize = uint32_t(image.bytes.size()) - audo;
        std::string why;
        // The image is complete by now. Appending earlier or later than this could move the bytes
        // that the pointers passed here refer to. A failed assertion returns from Load alone, so
        // the test itself goes on.
        ASSERT_TRUE(Audio_Load(&image.bytes[sond], sondSize, image.bytes.data(), image.bytes.size(), &why)) << why;
        // The order matters: the sounds must exist before the audio entries can be bound to them,
        // and the entries must be bound before the sounds can be prepared.
        Audio_WAVs(&image.bytes[audo], audoSize, image.bytes.data(), image.bytes.size(), 0);
        Audio_PrepareAssets();
    }
    std::vector<int16_t> Render(uint32_t frames) {
        // Two samples a frame, left then right, preset to -1 so that samples the device does not
        // write cannot pass for silence.
        std::vector<int16_t> out(size_t(frames) * 2, -1);
        device->Render(out.data(), frames);
        return out;
    }
    ALint SourceOf(int32_t voiceId) {
        AudioVoice* v = Audio_FindVoice(voiceId);
        // Source 0 stands for a voice that is not found, as sources are numbered from 1.
        return v ? AudioVoice_Source(v) : 0;
    }

    Image image;
    uint32_t sond = 0, sondSize = 0, audo = 0, audoSize = 0;
};

}  // namespace

// Loads one sound of each kind and checks how its data is held: kinds 50 and 100 are streamed, 102
// keeps its compressed bytes, 103 is decompressed at load, and the others, -3 included, become PCM
// buffers.
TEST_F(SoundSystemTest, KindsDecideHowASoundIsKeptAndPlayed) {
    LineConsole debug(&g_DebugConsole);
    Load({{"streamed", 50, 0, 0}, {"wave0", 0, 0, 1}, {"wave104", 104, 0, 1}, {"ogg102", 102, 0, 2},
          {"ogg103", 103, 0, 2}, {"stream100", 100, 0, 0}, {"wave101", 101, 0, 1}, {"negative", -3, 0, 1}},
         {{'O', 'g', 'g', 'S'}, Wave(16384, 480), {'O', 'g', 'g', 'S', 1, 2}});
    struct Case {
        int32_t id;
        uint8_t streamed, compressed, decompress;
        bool buffer, bytes;
        int32_t type;
    } cases[] = {
        {0, 1, 1, 0, false, false, 1}, {1, 0, 0, 0, true, false, 0},  {2, 0, 0, 0, true, false, 0},
        {3, 0, 1, 0, false, true, 0},  {4, 0, 0, 1, false, true, 0},  {5, 1, 1, 0, false, false, 1},
        {6, 0, 0, 0, true, false, 0},  {7, 0, 0, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SoundAsset* s = Audio_GetSound(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed, c.streamed);
        EXPECT_EQ(s->compressed, c.compressed);
        EXPECT_EQ(s->decompressOnLoad, c.decompress);
        // For ogg103 the decode at load fails, since its six bytes are no real stream. It
        // therefore has no buffer although it is marked for decompression, and it keeps its bytes.
        EXPECT_EQ(s->libraryBuffer > 0, c.buffer);
        EXPECT_EQ(s->compressedData != nullptr, c.bytes);
        EXPECT_EQ(Audio_GetType(c.id), c.type);
    }
    EXPECT_EQ(Audio_GetSound(3)->compressedLength, 6);
    // Bytes that are not Ogg Vorbis decode to nothing.
    EXPECT_TRUE(debug.Has("Decoding ogg ogg103.ogg ...\n"));
    EXPECT_TRUE(debug.Has("opening ogg stream for ogg103.ogg\n"));
    // 480 frames of mono 16-bit at 48000: 0.01 s, learnt once and kept.
    EXPECT_FLOAT_EQ(float(Audio_GetSoundLength(1)), 0.01f);
    EXPECT_FLOAT_EQ(Audio_GetSound(1)->length, 0.01f);

    // A PCM sound plays; a compressed one goes to its decode channel, whose thread finds the bytes
    // are not Ogg Vorbis: the tick says so and releases the voice.
    const int32_t pcm = Audio_PlaySoundSimple(2, 1, 0);
    EXPECT_TRUE(Audio_IsPlaying(pcm));
    const int32_t ogg = Audio_PlaySoundSimple(3, 1, 0);
    EXPECT_EQ(ogg, pcm + 1);
    EXPECT_TRUE(Audio_IsPlaying(ogg));
    // The PCM sound holds source 0, so this voice has source 1 and is served by thread 1, the
    // index seen in the message below.
    ASSERT_TRUE(g_OggAudio.RunCycle(Audio_FindVoice(ogg)->sourceIndex % 4));
    Audio_Tick();
    EXPECT_TRUE(debug.Has("ThreadIndex:(1): ov_open_callbacks error "));
    EXPECT_FALSE(Audio_IsPlaying(ogg));
    EXPECT_FALSE(Audio_Exists(ogg));
    EXPECT_TRUE(Audio_Exists(pcm));
    EXPECT_STREQ(Audio_GetName(pcm), "wave104");
    // A streamed sound looks for its own file (here in no bundle area) and is refused.
    EXPECT_EQ(Audio_PlaySoundSimple(0, 1, 0), ogg + 1);
    EXPECT_TRUE(debug.Has("COggAudio::PlaySound- could not find audio file for sound streamed.ogg\n"));
    EXPECT_FALSE(Audio_IsPlaying(ogg + 1));
    EXPECT_EQ(Audio_GetSound(0)->resolvedPath, nullptr);
}

// Checks lookups by id and name against an empty table, then against one with a duplicate name and
// an empty slot. The system is shut down between the two loads.
TEST_F(SoundSystemTest, TablesNamesAndIdRanges) {
    Load({}, {});
    EXPECT_EQ(Audio_GetSoundCount(), 0);
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");

    Audio_Shutdown();
    Load({{"twin", 0, 0, 0}, {nullptr, 0, 0, 0}, {"twin", 0, 0, 0}, {"other", 0, 0, 0}}, {Wave(1, 4)});
    EXPECT_EQ(Audio_GetSoundCount(), 4);
    // Of two sounds with the same name the later one, index 2, is found.
    EXPECT_EQ(Audio_FindByName("twin"), 2);
    EXPECT_EQ(Audio_FindByName("none"), -1);
    EXPECT_EQ(Audio_GetSoundName(1), nullptr);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_FALSE(Audio_Exists(1));
    EXPECT_TRUE(Audio_Exists(3));
    EXPECT_STREQ(Audio_GetName(3), "other");
    EXPECT_FALSE(Audio_Exists(150000));
    // Nothing was created with the ids 250000 and 350000: they exist by their number range alone,
    // while 150000 does not.
    EXPECT_TRUE(Audio_Exists(250000));
    EXPECT_TRUE(Audio_Exists(350000));
    EXPECT_STREQ(Audio_GetName(250000), "<undefined>");
    EXPECT_EQ(Audio_GetSound(4), nullptr);
    // An id past the sound table gives 0, not the -1 of a play that was refused for its group or
    // for want of a free voice.
    EXPECT_EQ(Audio_PlaySoundSimple(7, 1, 0), 0);
}

// An index that does not fit the real table must leave the sound without data, and print a
// message, but must not fail the load. The claimed count is cut to the entries that fit, which is
// why the messages say 1 and not 5.
TEST_F(SoundSystemTest, AudioFileIndexPastTheTableLeavesTheSoundWithoutData) {
    LineConsole debug(&g_DebugConsole);
    // The chunk claims 5 entries but has room for 1; indices 1, 4, 9 and -1 name no data.
    Load({{"ok", 0, 0, 0}, {"past", 0, 0, 1}, {"far", 0, 0, 9}, {"neg", 0, 0, -1}}, {Wave(100, 8)}, 5);
    EXPECT_NE(Audio_GetSound(0)->dataEntry, nullptr);
    for (int32_t id : {1, 2, 3}) {
        EXPECT_EQ(Audio_GetSound(id)->dataEntry, nullptr) << id;
        EXPECT_LE(Audio_GetSound(id)->libraryBuffer, 0) << id;
    }
    EXPECT_TRUE(debug.Has("Audio_WAVs: sound 1 names audio file 1, but there are 1\n"));
    EXPECT_TRUE(debug.Has("Audio_WAVs: sound 3 names audio file -1, but there are 1\n"));
    // The voice is taken and numbered, but nothing starts.
    const int32_t id = Audio_PlaySoundSimple(2, 1, 0);
    EXPECT_GT(id, kVoiceBase);
    EXPECT_FALSE(Audio_IsPlaying(id));
}

TEST_F(SoundSystemTest, RecordsOutsideTheFileFailTheChunk) {
    Image bad;
    // The chunk body is a count of two followed by two record offsets. The first offset is 0, an
    // empty slot, so the complaint has to be about record 1.
    uint32_t body = bad.U32(2);
    bad.U32(0);
    bad.U32(0xFFFFFF0);
    std::string why;
    EXPECT_FALSE(Audio_Load(&bad.bytes[body], 12, bad.bytes.data(), bad.bytes.size(), &why));
    EXPECT_EQ(why, "SOND: sound record 1 lies outside the data file");
    // With 8 bytes there is room for the count and one offset, while two sounds need 4 + 2 * 4 =
    // 12.
    EXPECT_FALSE(Audio_Load(&bad.bytes[body], 8, bad.bytes.data(), bad.bytes.size(), &why));
    EXPECT_EQ(why, "SOND: 2 sounds do not fit in the chunk");
}

// First loads a sound without any "AGRP", then with two groups of which only group 0 is loaded.
// The groups must be read before Load, so that the sounds can be assigned to them.
TEST_F(SoundSystemTest, GroupsDecideWhatIsBoundAndPlayable) {
    LineConsole debug(&g_DebugConsole);
    // Without groups every sound belongs to group 0, whatever its record says.
    Load({{"a", 0, 3, 0}}, {Wave(5, 4)});
    EXPECT_EQ(Audio_GetSound(0)->audioGroup, 0);
    EXPECT_GT(Audio_GetSound(0)->libraryBuffer, 0);
    Audio_Shutdown();

    Image groups;
    uint32_t n0 = groups.Text("audiogroup_default"), n1 = groups.Text("music");
    // A group's record is a single word, the offset of its name.
    uint32_t r0 = groups.U32(n0), r1 = groups.U32(n1);
    uint32_t agrp = groups.U32(2);
    groups.U32(r0);
    groups.U32(r1);
    std::string why;
    ASSERT_TRUE(AudioGroup_Load(&groups.bytes[agrp], 12, groups.bytes.data(), groups.bytes.size(), &why)) << why;
    ASSERT_EQ(AudioGroup_Count(), 2);
    EXPECT_EQ(AudioGroup_Get(1)->name, "music");
    Load({{"a", 0, 0, 0}, {"b", 0, 1, 0}}, {Wave(5, 4)});
    EXPECT_EQ(Audio_GetSound(1)->audioGroup, 1);
    // Entry 0 exists, and sound 0 uses it, but it is not bound to a sound whose group is not
    // loaded.
    EXPECT_EQ(Audio_GetSound(1)->dataEntry, nullptr);
    EXPECT_EQ(AudioGroup_Get(1)->soundCount, 1);
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_FALSE(AudioGroup_IsLoaded(2));
    EXPECT_EQ(Audio_PlaySoundSimple(1, 1, 0), -1);
    EXPECT_TRUE(debug.Has("b: Audio Group 1 is not loaded\n"));
    // The positional play reports the same refusal as 0, where the simple one returns -1.
    EXPECT_EQ(Audio_PlaySoundAt(1, 0, 0, 0, 1, 2, 1, 0, 1), 0);

    // Replaces group 1's name offset with one far past the end of the image; the error must name
    // the group.
    groups.Patch(r1, 0xFFFFFF0);
    EXPECT_FALSE(AudioGroup_Load(&groups.bytes[agrp], 12, groups.bytes.data(), groups.bytes.size(), &why));
    EXPECT_EQ(why, "AGRP: the name of group 1 lies outside the data file");
}

TEST_F(SoundSystemTest, VoiceIdsCountForTheRunAndChannelCountsRoundUp) {
    Load({{"a", 0, 0, 0}}, {Wave(5, 48000)});
    const int32_t first = Audio_PlaySoundSimple(0, 1, 1);
    EXPECT_GT(first, kVoiceBase);
    EXPECT_EQ(Audio_PlaySoundSimple(0, 1, 1), first + 1);
    // The number of sources can exceed the number asked for: 1 gives 4, 5 gives 6 and 7 gives 10,
    // while 8 gives exactly 8. Code that needs the real number has to read it back.
    struct Case {
        int32_t asked, sources;
    } cases[] = {{5, 6}, {1, 4}, {6, 8}, {7, 10}, {8, 8}};
    for (const Case& c : cases) {
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(Audio_SourceCount(), c.sources) << c.asked;
        EXPECT_EQ(Audio_VoiceLimit(), c.sources) << c.asked;
    }
    // Changing the channel count ends the voices that were playing, but the numbering goes on, so
    // an old id cannot come to mean a new voice.
    EXPECT_FALSE(Audio_IsPlaying(first));
    EXPECT_EQ(Audio_PlaySoundSimple(0, 1, 1), first + 2);
}

// Fills four channels and then plays more. A voice is taken only if its priority is strictly lower
// than the new one's, and a softly stopped voice goes first whatever its priority.
TEST_F(SoundSystemTest, StealingTakesTheLowestPriorityAndSoftStopsFirst) {
    Load({{"a", 0, 0, 0}}, {Wave(5, 48000)});
    Audio_SetChannelCount(4);
    std::vector<int32_t> ids;
    for (float p : {5.0f, 3.0f, 3.0f, 7.0f}) ids.push_back(Audio_PlaySoundSimple(0, p, 1));
    EXPECT_EQ(Audio_PlaySoundSimple(0, 3, 1), -1);  // nothing strictly below
    // Priority 4 beats the two voices of priority 3, and the one with the lower index, 1, is
    // taken.
    const int32_t stealer = Audio_PlaySoundSimple(0, 4, 1);
    EXPECT_EQ(stealer, ids.back() + 1);  // a refused play takes no id
    EXPECT_FALSE(Audio_IsPlaying(ids[1]));  // the first of the two lowest
    EXPECT_TRUE(Audio_IsPlaying(ids[2]));
    EXPECT_EQ(Audio_FindVoice(stealer)->sourceIndex, 1);

    Audio_StopSound(ids[3]);  // soft: silent now, found no more, the first to go
    EXPECT_FALSE(Audio_IsPlaying(ids[3]));
    EXPECT_EQ(context->FindSource(Audio_Sources()[3])->targetGain, 0.0f);
    // Priority -5 is below all the others, so it could steal nothing by priority; it gets index 3
    // because that voice, once of priority 7, has been stopped.
    const int32_t next = Audio_PlaySoundSimple(0, -5, 1);
    ASSERT_NE(Audio_FindVoice(next), nullptr);
    EXPECT_EQ(Audio_FindVoice(next)->sourceIndex, 3);
}

// Reads the mix back sample by sample through a play, a gain change and a stop. The constant wave
// makes each step of the gain visible.
TEST_F(SoundSystemTest, APlayedWaveIsMixedReGainedAndStopped) {
    Load({{"tone", 0, 0, 0}}, {Wave(16384, 48000)});
    const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
    std::vector<int16_t> out = Render(256);
    for (size_t f = 0; f < 256; ++f) {
        // A centred mono sound goes to both sides at 0.7071 of its level: 16384 * 0.7071 =
        // 11585.2, cut to 11585.
        ASSERT_EQ(out[2 * f], 11585) << f;
        ASSERT_EQ(out[2 * f + 1], 11585) << f;
    }
    Audio_SetSoundGain(0, 0.5f, 0);
    EXPECT_EQ(Audio_GetGain(0), 0.5f);
    // The mixer ramps to the new gain over its next block and holds it from then on.
    out = Render(256);
    // Starts at frame 1 because each left sample is compared with the one before it. The level has
    // to fall at every frame and stay above its goal within this block.
    for (size_t f = 1; f < 256; ++f) {
        ASSERT_LT(out[2 * f], out[2 * (f - 1)]) << f;
        ASSERT_GT(out[2 * f], 5792) << f;
    }
    out = Render(64);
    // Half of the earlier level, 5792.6, is cut to 5792.
    for (size_t f = 0; f < 64; ++f) ASSERT_EQ(out[2 * f], 5792) << f;
    // A stop is silent at once for the script and fades out over the next block of the mix.
    Audio_StopSound(v);
    EXPECT_FALSE(Audio_IsPlaying(v));
    out = Render(64);
    // The fade is spread over the 64 frames of this block, so the last one is nearly silent, and
    // the block after it is exactly zero.
    EXPECT_LT(out[2 * 63], 100);
    out = Render(64);
    for (size_t f = 0; f < 64; ++f) ASSERT_EQ(out[2 * f], 0) << f;

    // Pitches are clamped; a voice's pitch is its own.
    Audio_SetSoundPitch(0, 1000);
    // 1000 is brought down to 256 and 0 is raised to 0.0039, about 1/256, so a sound's pitch can
    // never stand still.
    EXPECT_EQ(Audio_GetPitch(0), 256.0f);
    Audio_SetSoundPitch(0, 0);
    EXPECT_EQ(Audio_GetPitch(0), 0.0039f);
}

// The default listener looks along +z with +y up, which puts +x on its left. A source straight to
// that side must leave the right channel at exactly zero.
TEST_F(SoundSystemTest, APositionOnPlusXIsHeardOnTheLeft) {
    Load({{"tone", 0, 0, 0}}, {Wave(16384, 48000)});
    const int32_t v = Audio_PlaySoundAt(0, 100, 0, 0, 100, 100000, 1, 0, 1);
    ASSERT_TRUE(Audio_IsPlaying(v));
    std::vector<int16_t> out = Render(128);
    for (size_t f = 0; f < 128; ++f) {
        ASSERT_GT(out[2 * f], 0) << f;
        ASSERT_EQ(out[2 * f + 1], 0) << f;
    }
}

// Slots freed are handed out again before new ones, and the table doubles when it is full. Setters
// and getters are then tried with values and indices at and past their limits.
TEST_F(SoundSystemTest, EmittersAreReusedGrowAndKeepTheirSettings) {
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    Audio_FreeEmitter(0);
    EXPECT_FALSE(Audio_EmitterExists(0));
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    for (int32_t i = 2; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(Audio_EmitterSlots(), 8);
    // The ninth emitter does not fit in 8 slots, so the table grows to 16 and the emitters already
    // there keep their indices.
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(Audio_EmitterSlots(), 16);
    EXPECT_EQ(Audio_CountEmitters(), 9);

    Audio_SetEmitterGain(2, 0.25);
    // A negative gain is ignored and the 0.25 stays, whereas the pitch of 0 below is accepted as
    // it is, without the clamp that a sound's pitch gets.
    Audio_SetEmitterGain(2, -1);
    EXPECT_EQ(Audio_GetEmitterGain(2), 0.25);
    Audio_SetEmitterPitch(2, 0);
    EXPECT_EQ(Audio_GetEmitterPitch(2), 0.0);
    Audio_SetEmitterPosition(2, 1, 2, 3);
    double p[3];
    Audio_GetEmitterPosition(2, p);
    EXPECT_EQ(p[2], 3.0);
    // Out of the table: the getters' defaults.
    EXPECT_EQ(Audio_GetEmitterGain(40), 0.0);
    EXPECT_EQ(Audio_GetEmitterPitch(40), 1.0);
    EXPECT_EQ(Audio_GetEmitterListenerMask(-1), 1);
    // Slot 12 lies inside the grown table but has not been handed out, so it does not exist.
    EXPECT_FALSE(Audio_EmitterExists(12));
}

// The emitter is set up before the play, so the new voice must pick up its mask, gain and falloff;
// a later change must reach the voice while it plays.
TEST_F(SoundSystemTest, VoicesOnEmittersTakeItsSettings) {
    LineConsole debug(&g_DebugConsole);
    Load({{"tone", 0, 0, 0, 0.5f}}, {Wave(16384, 48000)});
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterGain(e, 0.5);
    Audio_SetEmitterListenerMask(e, 6);
    Audio_SetEmitterFalloff(e, 10, 20, 2);
    const int32_t v = Audio_PlaySound(e, 0, 1, 1);
    AudioVoice* voice = Audio_FindVoice(v);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->listenerMask, 6);
    ALfloat reference = 0;
    alGetSourcef(SourceOf(v), AL_REFERENCE_DISTANCE, &reference);
    // The sound's volume and the emitter's gain multiply: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(context->FindSource(SourceOf(v))->targetGain, 0.25f);
    EXPECT_EQ(reference, 10.0f);
    Audio_SetEmitterFalloff(e, 30, 40, 1);
    alGetSourcef(SourceOf(v), AL_REFERENCE_DISTANCE, &reference);
    EXPECT_EQ(reference, 30.0f);
    EXPECT_EQ(Audio_PlaySound(e + 1, 0, 0, 1), -1);
    // Freeing the emitter also stops the voices on it, and its index is then refused like one that
    // was never created.
    Audio_FreeEmitter(e);
    EXPECT_FALSE(Audio_IsPlaying(v));
    EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1), -1);
    EXPECT_TRUE(debug.Has("Audio_PlaySound Attempting to play sound on inactive emitter 0\n"));
}

// Model numbers 0 to 6 map to the AL constants in the order of this array, and each must reach
// both the setting and the context.
TEST_F(SoundSystemTest, FalloffModelsAndTheirErrors) {
    LineConsole debug(&g_DebugConsole);
    Load({{"tone", 0, 0, 0}}, {Wave(16384, 480)});
    const ALenum models[] = {AL_NONE, AL_INVERSE_DISTANCE, AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE,
                             AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED};
    for (int32_t m = 0; m <= 6; ++m) {
        Audio_SetFalloffModel(m);
        EXPECT_EQ(Audio_GetDistanceModel(), models[m]);
        EXPECT_EQ(context->distanceModel, models[m]);
    }
    Audio_SetFalloffModel(7);
    EXPECT_TRUE(debug.Has("Attempting to set audio falloff to unknown model\n"));
    // The unknown model 7 does not reach the context, which keeps model 6.
    EXPECT_EQ(context->distanceModel, AL_EXPONENT_DISTANCE_CLAMPED);
    // The bad setting is still remembered, so a later positional play complains as well, and its
    // source is left with -1 as its own distance model.
    const int32_t v = Audio_PlaySoundAt(0, 1, 0, 0, 1, 2, 1, 0, 1);
    EXPECT_TRUE(debug.Has("Audio falloff is an unknown model\n"));
    ALint model = 0;
    alGetSourcei(SourceOf(v), AL_SOURCE_DISTANCE_MODEL, &model);
    EXPECT_EQ(model, -1);
}

// There is a single listener. Calls with index 1 change nothing and the queries answer -1, so x
// must read 1 from the second call and not 5 from the first.
TEST_F(SoundSystemTest, TheListenerAnswersOnlyToIndexZero) {
    Audio_SetListenerPosition(1, 5, 5, 5);
    Audio_SetListenerPosition(0, 1, 2, 3);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerData(1), -1);
    const int32_t data = Audio_GetListenerData(0);
    ASSERT_GE(data, 0);
    const struct {
        const char* key;
        double value;
    } expected[] = {{"x", 1}, {"z", 3}, {"lookat_z", 1}, {"up_y", 1}, {"up_z", 0}};
    for (const auto& e : expected) {
        // The preset -99 is none of the expected values, so a failed lookup cannot pass by chance.
        double value = -99;
        EXPECT_TRUE(DsMap_FindReal(data, e.key, &value)) << e.key;
        EXPECT_EQ(value, e.value) << e.key;
    }
    const int32_t info = Audio_GetListenerInfo(0);
    double mask = 0;
    EXPECT_TRUE(DsMap_FindReal(info, "mask", &mask));
    EXPECT_EQ(mask, 1.0);
    Audio_SetMasterGain(0, -3);
    // A negative master gain is clamped to 0, unlike an emitter's, where it is ignored.
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0);
    EXPECT_EQ(context->listenerGain, 0.0f);
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0);
    EXPECT_EQ(Audio_GetListenerCount(), 1);
}

// Many calls take either a sound id or a voice id and act differently on the two: a sound id
// stands for all the sound's voices or its defaults, a voice id for one voice.
TEST_F(SoundSystemTest, PauseResumeTrackPositionsAndMasks) {
    LineConsole debug(&g_DebugConsole);
    Load({{"tone", 0, 0, 0}, {"ogg", 102, 0, 1}}, {Wave(16384, 48000), {'O', 'g', 'g', 'S'}});
    const int32_t a = Audio_PlaySoundSimple(0, 1, 0), b = Audio_PlaySoundSimple(0, 1, 0);
    // By sound id every voice of the sound; a paused voice still counts as playing.
    Audio_PauseSound(0);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_TRUE(Audio_IsPaused(b));
    EXPECT_TRUE(Audio_IsPlaying(a));
    Audio_ResumeSound(b);
    EXPECT_FALSE(Audio_IsPaused(b));
    // One paused voice is enough for the sound to count as paused: b plays again, but a does not.
    EXPECT_TRUE(Audio_IsPaused(0));
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(0));

    // Track positions: a sound's start offset (inside its length only), a voice's source offset.
    Audio_SetTrackPosition(0, 0.5f);
    EXPECT_FLOAT_EQ(float(Audio_GetTrackPos(0)), 0.5f);
    // The tone is 48000 frames at 48000, one second long, so an offset of 2 seconds is outside it
    // and the earlier 0.5 stays.
    Audio_SetTrackPosition(0, 2.0f);
    EXPECT_FLOAT_EQ(float(Audio_GetTrackPos(0)), 0.5f);
    Audio_SetTrackPosition(a, 0.25f);
    EXPECT_FLOAT_EQ(float(Audio_GetTrackPos(a)), 0.25f);
    const int32_t c = Audio_PlaySoundSimple(0, 1, 0);  // starts at the sound's offset
    EXPECT_FLOAT_EQ(float(Audio_GetTrackPos(c)), 0.5f);
    // 200000 falls in the id range of sound queues, for which the call prints an error and sets
    // nothing.
    Audio_SetTrackPosition(200000, 1);
    EXPECT_TRUE(debug.Has("Error: audio_sound_set_track_position not supported on sound queues.\n"));

    // Listener masks: the default goes to new voices; a voice's own mask reaches its source.
    Audio_SetListenerMask(5);
    const int32_t d = Audio_PlaySoundSimple(0, 1, 0);
    EXPECT_EQ(Audio_GetSoundListenerMask(d), 5);
    EXPECT_EQ(context->FindSource(SourceOf(d))->mask, 5u);
    Audio_SetSoundListenerMask(d, 3);
    EXPECT_EQ(Audio_GetSoundListenerMask(d), 3);
    EXPECT_EQ(context->FindSource(SourceOf(d))->mask, 3u);
    // Asked with a sound id the call answers 1, neither the default of 5 nor the voice's 3.
    EXPECT_EQ(Audio_GetSoundListenerMask(0), 1);

    // Sync groups take compressed sounds only.
    EXPECT_EQ(Audio_PlayInSyncGroup(0, 0), -1);
    EXPECT_TRUE(debug.Has("Error: cannot play uncompressed sounds in a sync group\n"));
    // No sync group is created in this test, yet both messages are about the sound, so the sound
    // is checked before the group.
    EXPECT_EQ(Audio_PlayInSyncGroup(0, 77), -1);
    EXPECT_TRUE(debug.Has("Error: no sound exists for soundid 77\n"));
}

// Changes gain and pitch at the voice, the emitter and the sound in turn, and reads the result
// from the AL source.
TEST_F(SoundSystemTest, GainsRampOrApplyAndPitchesFollowTheEmitter) {
    Load({{"tone", 0, 0, 0, 0.5f}}, {Wave(16384, 48000)});
    const int32_t e = Audio_CreateEmitter();
    const int32_t v = Audio_PlaySound(e, 0, 1, 1);
    // A ramp is only recorded (the audio tick moves it); without a time the gain is sent at once.
    Audio_SetSoundGain(v, 0.25f, 100);
    AudioVoice* voice = Audio_FindVoice(v);
    EXPECT_EQ(voice->gain, 1.0f);
    EXPECT_EQ(voice->rampTarget, 0.25f);
    // The time is given as 100 milliseconds and kept in microseconds, hence 100000. The current
    // gain stays at 1 until a tick moves it.
    EXPECT_EQ(voice->rampEndTime - voice->rampStartTime, 100000);
    Audio_SetSoundGain(v, -2, 0);
    EXPECT_EQ(Audio_GetGain(v), 0.0f);
    // An immediate gain also cancels the ramp still waiting; otherwise the next tick would pull
    // the gain towards 0.25 again. The -2 itself is clamped to 0.
    EXPECT_EQ(voice->rampEndTime, 0);
    EXPECT_EQ(context->FindSource(SourceOf(v))->targetGain, 0.0f);
    Audio_SetEmitterPitch(e, 2);
    EXPECT_EQ(context->FindSource(SourceOf(v))->pitch, 2.0f);
    Audio_SetSoundPitch(0, 1.5f);
    // Changing the sound's pitch reaches the playing voice and multiplies with the emitter's: 1.5
    // * 2 = 3.
    EXPECT_EQ(context->FindSource(SourceOf(v))->pitch, 3.0f);
    Audio_SetSoundPitch(v, 0.5f);  // the voice's own pitch alone
    // Set through the voice id, the pitch goes to the source as it is: 0.5, and not 0.5 * 3 = 1.5.
    EXPECT_EQ(context->FindSource(SourceOf(v))->pitch, 0.5f);
    EXPECT_EQ(Audio_GetPitch(v), 0.5f);
}
