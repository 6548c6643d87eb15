// The world the sequence tests play in: an event world with two objects (create, destroy and
// clean-up events recorded), a manual null audio device with one short sound (0), and helpers
// that build sequences, tracks and keyframes and run the creation walks as the frame update does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/Audio_Assets.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "audio/al/ALInternal.h"
#include "game/EventWorld.h"
#include "game/MappedInstances.h"
#include "gamepack/SoundChunk.h"
#include "platform/Console.h"
#include "room/Room_Layers.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "sequence/Sequence.h"
#include "support/LineConsole.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"


namespace seqtest {


// Event types as used in AddObject's event lists and in the recorded runs.
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventCleanUp = 12;

// Each test gets its own device, context and loaded sound. `object` records create, destroy and
// clean-up, while `other` records only create. The set-up order matters: the audio hooks come
// before the sound system starts, and the sound is loaded after it.
class SequenceWorld : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
        Room_SetNextInstanceId(100000);
        // Sequences live in a global store, so leftovers of an earlier test are removed before a
        // new one is made.
        Sequence_FreeAll();
        device = new ALCdevice_null(nullptr, true);
        SetSpeakerLayout(device);
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        alSetLastMixTime(0);
        Audio_Host().noAudio = [] { return false; };
        Audio_Host().optionsEnable = [] { return true; };
        // The starter reports success but starts no thread, so no decoding runs beside the test.
        g_OggAudio.SetThreadStarter([](SOggThread*, ThreadFunction) { return true; });
        Audio_StartSoundSystem();
        LoadOneSound();
        object = AddObject({{kEventCreate, 0}, {kEventDestroy, 0}, {kEventCleanUp, 0}});
        other = AddObject({{kEventCreate, 0}});
    }
    void TearDown() override {
        // Sequence instances hold emitters and voices, so they go while the audio system is still
        // running.
        Sequence_FreeAll();
        Audio_Shutdown();
        g_OggAudio.SetThreadStarter(nullptr);
        Audio_Host() = AudioHost{};
        // The context is made non-current before it is destroyed, and the device goes last because
        // the context was created on it.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        delete device;
        // Reading the error also clears it, so it does not reach the next test.
        alGetError();
        // The room held the made instances in the collector's container: they leave it first.
        InstanceIdMap.ForEach([](int32_t, CInstance* inst) { GCContainer_Remove(inst); });
        FreeMappedInstances(m_room);
        g_DebugConsole = m_savedConsole;
        EventWorld::TearDown();
    }

    // Sound 0: a short PCM wave.
    void LoadOneSound() {
        // Appends one word and returns its offset. Offsets are used instead of pointers because
        // the vector may move as it grows.
        auto u32 = [&](uint32_t v) {
            const uint32_t at = uint32_t(image.size());
            image.resize(at + 4);
            std::memcpy(&image[at], &v, 4);
            return at;
        };
        // Writes the length, the characters with their terminator, and padding to 4 bytes. It
        // returns the offset of the characters, not of the length: "snd" has its length at 16 and
        // its text at 20, and the next string starts at 24.
        auto text = [&](const char* s) {
            u32(uint32_t(std::strlen(s)));
            const uint32_t at = uint32_t(image.size());
            image.insert(image.end(), s, s + std::strlen(s) + 1);
            while (image.size() % 4) image.push_back(0);
            return at;
        };
        image.assign(16, 0);
        const std::vector<uint8_t> wave = gamepack::MakeWave(1, 16, 48000, std::vector<int32_t>(4800, 1000));
        const uint32_t name = text("snd"), file = text("snd.wav");
        // The record starts with the offset of the name; the eight words below follow it without a
        // gap.
        const uint32_t record = u32(name);
        const float volume = 1.0f;
        uint32_t volumeBits;
        // The volume is stored as the float's bit pattern; converting 1.0 to an integer would
        // write a different word.
        std::memcpy(&volumeBits, &volume, 4);
        for (uint32_t v : {0u, 0u, file, 0u, volumeBits, 0u, 0u, 0u}) u32(v);
        // The offset points at the size word, and the wave's bytes follow directly.
        const uint32_t waveAt = u32(uint32_t(wave.size()));
        image.insert(image.end(), wave.begin(), wave.end());
        while (image.size() % 4) image.push_back(0);
        // Each of the two chunks is a count of 1 and one offset, 8 bytes in all. They must stay
        // adjacent, because `audo - sond` is passed as the size of the first.
        const uint32_t sond = u32(1);
        u32(record);
        const uint32_t audo = u32(1);
        u32(waveAt);
        std::string why;
        // The addresses are taken only now that the image has stopped growing. The image is a
        // member, so the buffer lasts as long as the fixture.
        ASSERT_TRUE(Audio_Load(&image[sond], audo - sond, image.data(), image.size(), &why)) << why;
        Audio_WAVs(&image[audo], uint32_t(image.size()) - audo, image.data(), image.size(), 0);
        Audio_PrepareAssets();
    }

    // ---- building sequences ----
    CSequence* NewSequence() { return SequenceManager::CreateSequence(); }
    template <class T>
    T* Track(int32_t type) {
        // The cast is unchecked: `type` must be the kind that belongs to T.
        return static_cast<T*>(Sequence_NewTrack(type));
    }
    // One keyframe of an instance track with a key per listed object on channels 0, 1, ...
    void InstanceKeyframe(CSequenceInstanceTrack* track, float frame, std::initializer_list<int32_t> objects) {
        KeyChannelMap map;
        int32_t channel = 0;
        for (int32_t o : objects) {
            auto* key = new CInstanceTrackKey;
            key->channel = channel;
            key->objectIndex = o;
            // The key's own channel and its slot in the map get the same number, so objects {a, b}
            // go to channels 0 and 1 of one keyframe.
            KeyChannelMap_Set(map, channel++, key);
        }
        ASSERT_TRUE(track->keyframeStore->AddKeyframe(frame, 1, false, false, map));
    }
    void AudioKeyframe(CSequenceAudioTrack* track, float frame, std::initializer_list<int32_t> sounds) {
        KeyChannelMap map;
        int32_t channel = 0;
        for (int32_t s : sounds) {
            auto* key = new CAudioTrackKey;
            key->channel = channel;
            key->soundIndex = s;
            KeyChannelMap_Set(map, channel++, key);
        }
        ASSERT_TRUE(track->keyframeStore->AddKeyframe(frame, 1, false, false, map));
    }
    void SequenceKeyframe(CSequenceSequenceTrack* track, float frame, int32_t sequence) {
        KeyChannelMap map;
        auto* key = new CSequenceTrackKey;
        key->sequence = sequence;
        KeyChannelMap_Set(map, 0, key);
        ASSERT_TRUE(track->keyframeStore->AddKeyframe(frame, 1, false, false, map));
    }
    // A sprite's embedded sequence: 4 frames long and looping, its head track showing image k at
    // frame k, with a message keyframe holding `text` at `messageFrame`.
    CSequence* EmbeddedSpriteSequence(float messageFrame, const char* text) {
        CSequence* embedded = NewSequence();
        embedded->length = 4;
        embedded->loopmode = 1;
        auto* frames = Track<CSequenceSpriteFramesTrack>(kTrackSpriteFrames);
        // Four keys of length 1 at frames 0 to 3 cover the 4-frame sequence without a gap.
        for (int32_t k = 0; k < 4; ++k) {
            KeyChannelMap map;
            auto* key = new CSpriteFramesTrackKey;
            key->imageIndex = k;
            KeyChannelMap_Set(map, 0, key);
            EXPECT_TRUE(frames->keyframeStore->AddKeyframe(float(k), 1, false, false, map));
        }
        embedded->AddTrack(frames);
        auto* message = new CMessageEventKey;
        message->eventCount = 1;
        message->events = static_cast<char**>(calloc(2, sizeof(char*)));
        message->events[0] = strdup(text);
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, message);
        EXPECT_TRUE(embedded->messageEventKeyframes->AddKeyframe(messageFrame, 0, false, false, map));
        return embedded;
    }
    // A sequence with one instance track keyed with the objects at frame 0, and an instance of it.
    CSequenceInstance* Playing(std::initializer_list<int32_t> objects, CSequence** made = nullptr) {
        CSequence* seq = NewSequence();
        auto* track = Track<CSequenceInstanceTrack>(kTrackInstance);
        seq->AddTrack(track);
        InstanceKeyframe(track, 0, objects);
        if (made) *made = seq;
        // The instance is made directly and has no room element, so tests run the walks on it by
        // hand.
        CSequenceInstance* inst = SequenceManager::NewInstance();
        inst->sequenceIndex = seq->sequenceIndex;
        return inst;
    }

    // ---- the walks as their callers run them ----
    static void FirstUpdate(CSequenceInstance* inst, int32_t layerId = -1) {
        // The walks need the sequence on the path stack, so both run between one push and its pop.
        // The two -1 arguments mean that no object is replaced; tracksCreated is set last, once
        // both walks are done.
        CSequence* seq = SequenceManager::GetSequence(inst->sequenceIndex);
        TrackPathStack_Push(seq);
        inst->CreateTrackInstances(seq->firstTrack, -1, -1, layerId);
        inst->CreateAudioEmitters(seq->firstTrack);
        TrackPathStack_Pop();
        inst->tracksCreated = true;
    }
    // The same creation walk as in FirstUpdate, but naming an object and its replacement. The
    // audio walk is left out, and tracksCreated keeps its value.
    static void Override(CSequenceInstance* inst, int32_t objectIndex, int32_t replacement) {
        CSequence* seq = SequenceManager::GetSequence(inst->sequenceIndex);
        TrackPathStack_Push(seq);
        inst->CreateTrackInstances(seq->firstTrack, objectIndex, replacement, -1);
        TrackPathStack_Pop();
    }

    // The entry of the key of that object.
    static const CreatedInstanceEntry& EntryOf(const CSequenceInstance* inst, int32_t keyObject) {
        for (const auto& e : inst->createdInstances)
            if (e.second.key && e.second.key->objectIndex == keyObject) return e.second;
        // A failure recorded here does not stop the test, so some entry must still be returned.
        // The first one is used, which requires a list that is not empty.
        ADD_FAILURE() << "no entry for object " << keyObject;
        return inst->createdInstances.front().second;
    }
    static CInstance* Find(int32_t id) { return Instance_FindById(id); }
    // Counts the recorded runs of one event type. With `self` null the runs of all instances
    // count, otherwise just those of that instance.
    int32_t Runs(int32_t type, CInstance* self = nullptr) const {
        int32_t n = 0;
        for (const EventRun& r : s_runs)
            if (r.type == type && (!self || r.self == self)) ++n;
        return n;
    }
    // Counts only instances that are still live, so one that is in the map but no longer live is
    // left out.
    int32_t LiveCount(int32_t objectIndex) const {
        int32_t n = 0;
        InstanceIdMap.ForEach([&](int32_t, CInstance* i) {
            if (i->m_objectIndex == objectIndex && i->IsLive()) ++n;
        });
        return n;
    }

    LineConsole console;
    tagIConsole* m_savedConsole = nullptr;
    ALCdevice_null* device = nullptr;
    ALCcontext* context = nullptr;
    // The bytes from which sound 0 is loaded; they are kept for the whole test.
    std::vector<uint8_t> image;
    int32_t object = -1;
    int32_t other = -1;
};

}  // namespace seqtest
