// Buffer sounds over script buffers, play queues and streams, their samples read back from the
// manual null device: lengths and rates, the creation checks in their order, the script buffer's
// count of sounds, queued buffers played back to back and handed back with their events, and
// streams from the file areas.
#include "AudioEvents.h"
#include "OggFixture.h"
#include "audio/Audio_BufferSound.h"
#include "builtins/Builtins.h"
#include "ds/Buffer_Table.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"

namespace {

// The subtype-74 events waiting on the request list, oldest first, taken off it.
struct QueueEvent {
    double queueId, bufferId, shutdown;
};
std::vector<QueueEvent> TakeQueueEvents() {
    const Events events = TakeEvents();
    std::vector<QueueEvent> out;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].subtype == 74)
            out.push_back({MapReal(events[i].map, "queue_id"), MapReal(events[i].map, "buffer_id"),
                           MapReal(events[i].map, "queue_shutdown")});
    return out;
}

class BufferSoundTest : public OggTest {
protected:
    void SetUp() override {
        OggTest::SetUp();
        FreeAllBuffers();
        TakeQueueEvents();
    }
    void TearDown() override {
        OggTest::TearDown();
        FreeAllBuffers();
    }
    // A fixed buffer holding the 16-bit samples (used size = size).
    static int32_t S16Buffer(const std::vector<int16_t>& samples) {
        auto* bytes = static_cast<uint8_t*>(MemAlloc(samples.size() * 2 + 1, MEM_SITE, true));
        std::memcpy(bytes, samples.data(), samples.size() * 2);
        return CreateBufferFromData(bytes, int32_t(samples.size() * 2), true, kBufferKindFixed, 1);
    }
    // The raised message of a call, "" when it raised nothing.
    template <typename Fn>
    static std::string Raised(Fn fn) {
        try {
            fn();
        } catch (const KQTXLException& e) {
            return RaisedMessage(e);
        }
        return "";
    }
    // n frames of the device's stereo output.
    std::vector<int16_t> Mix(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        device->Render(out.data(), frames);
        return out;
    }
};

TEST_F(BufferSoundTest, LengthsRatesAndRangesFollowTheBufferAndTheArguments) {
    const int32_t buffer = S16Buffer(std::vector<int16_t>(48000, 100));  // 96,000 bytes
    struct Case {
        int32_t rate, offset, length, layout;
        int32_t frequency;  // the library buffer's
        int32_t bytes;
        float seconds;
    } cases[] = {
        {48000, 0, 0, 0, 48000, 96000, 1.0f},
        {48000, 0, 0, 1, 48000, 96000, 0.5f},
        {500, 0, 0, 0, 1000, 96000, 48.0f},
        {96000, 0, 0, 0, 48000, 96000, 1.0f},
        {48000, 100, 0, 0, 48000, 95900, 0.9989583f},
        {48000, -5, 960, 2, 48000, 960, 0.01f},
    };
    for (const Case& c : cases) {
        const int32_t id = Audio_CreateBufferSound(buffer, 4, c.rate, c.offset, c.length, c.layout);
        ASSERT_GE(id, kBufferSoundBase);
        const SoundAsset* sound = Audio_GetSound(id);
        ALint frequency = 0, size = 0;
        alGetBufferi(sound->libraryBuffer, AL_FREQUENCY, &frequency);
        alGetBufferi(sound->libraryBuffer, AL_SIZE, &size);
        EXPECT_EQ(frequency, c.frequency) << c.rate;
        EXPECT_EQ(size, c.bytes) << c.offset;
        EXPECT_FLOAT_EQ(sound->length, c.seconds) << c.rate << " " << c.layout;
        EXPECT_EQ(Audio_GetSoundLength(id), double(sound->length));
    }
    // Each sound counts against the buffer; they take slots 0 to 5 of a table grown by 16.
    EXPECT_EQ(GetBuffer(buffer)->RefCount(), 6);
    EXPECT_EQ(Audio_BufferSounds().size(), 16u);
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase + 2), 1);
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase + 2), 0);
    EXPECT_EQ(Audio_CreateBufferSound(buffer, 4, 48000, 0, 0, 0), kBufferSoundBase + 2);  // the slot again
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase + 16), 0);
}

TEST_F(BufferSoundTest, TheChecksComeInOrderFormatAndLayoutRaiseTheRestLog) {
    LineConsole debug(&g_DebugConsole);
    const int32_t fixed = S16Buffer({1, 2, 3, 4});
    const int32_t grow = CreateBuffer(8, kBufferKindGrow, 1);
    const int32_t empty = CreateBuffer(8, kBufferKindFixed, 1);
    struct Case {
        int32_t buffer, format, offset, length, layout;
        const char* raised;
        const char* logged;
    } cases[] = {
        // A bad format is raised before the buffer is looked at.
        {99, 2, 0, 0, 0, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", ""},
        {99, 4, 0, 0, 7, "", "audio_create_buffer_sound: Invalid buffer id: 99\n"},
        {grow, 4, 0, 0, 0, "", "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, 4, 0, 0, 0, "", "not queueing data, buffer 2 is empty\n"},
        {fixed, 1, 0, 0, 3, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d",
         ""},
        {fixed, 1, 4, 6, 0, "", "not enough data in buffer to create sound with offset 4 length 6"},
        // Checked in 64 bits: the sum would wrap to a fit in 32.
        {fixed, 1, 4, 2147483647, 0, "", "offset 4 length 2147483647"},
        {fixed, 1, 0, -4, 0, "", "offset 0 length -4"},
        // An odd byte count of 16-bit samples: the library refuses the data.
        {fixed, 4, 1, 0, 0, "", "can't create buffer from this data - please check the parameters"},
    };
    for (const Case& c : cases) {
        debug.text.clear();
        int32_t id = 0;
        EXPECT_EQ(Raised([&] { id = Audio_CreateBufferSound(c.buffer, c.format, 48000, c.offset, c.length, c.layout); }),
                  c.raised);
        if (c.raised[0] == '\0') {
            EXPECT_EQ(id, -1);
        }
        if (c.logged[0] != '\0') {
            EXPECT_TRUE(debug.Has(c.logged)) << debug.text;
        }
    }
    EXPECT_EQ(GetBuffer(fixed)->RefCount(), 0);
    // The failed library creation emptied its slot again.
    for (SoundAsset* sound : Audio_BufferSounds()) EXPECT_EQ(sound, nullptr);
}

TEST_F(BufferSoundTest, ABufferSoundPlaysItsSamplesAndHoldsItsBufferUntilFreed) {
    const int32_t buffer = S16Buffer(std::vector<int16_t>(480, 8000));
    const int32_t id = Audio_CreateBufferSound(buffer, 4, 48000, 0, 0, 0);
    const int32_t voiceId = Audio_PlaySoundSimple(id, 1, 0);
    ASSERT_GT(voiceId, kVoiceBase);
    const std::vector<int16_t> out = Mix(1600);
    size_t first = 0;
    while (first < 1600 && out[first * 2] == 0) ++first;
    ASSERT_LT(first, 800u);
    // A centred mono sound: both channels carry it, steady, and silence after its 480 frames.
    EXPECT_NE(out[(first + 100) * 2], 0);
    EXPECT_EQ(out[(first + 100) * 2], out[(first + 100) * 2 + 1]);
    EXPECT_EQ(out[(first + 300) * 2], out[(first + 100) * 2]);
    EXPECT_EQ(out[(first + 490) * 2], 0);
    // The buffer counts the sound: buffer_delete refuses it until the sound is freed.
    if (!BuiltinRegistered("buffer_delete")) Builtins_RegisterBuffer();
    EXPECT_EQ(CallBuiltin("buffer_delete", {ArgReal(buffer)}).error, "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(GetBuffer(buffer), nullptr);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_FALSE(Audio_IsPlaying(voiceId));
    EXPECT_EQ(CallBuiltin("buffer_delete", {ArgReal(buffer)}).error, "");
    EXPECT_EQ(GetBuffer(buffer), nullptr);
}

TEST_F(BufferSoundTest, ReleasingASoundRefBelowZeroSaysSo) {
    LineConsole debug(&g_DebugConsole);
    const int32_t buffer = S16Buffer({1, 2});
    Buffer_ReleaseSoundRef(GetBuffer(buffer));
    EXPECT_EQ(GetBuffer(buffer)->RefCount(), -1);
    EXPECT_TRUE(debug.Has("Decrementing buffer ref count to less than zero\n"));
}

TEST_F(BufferSoundTest, QueuedBuffersPlayBackToBackAndComeBackInOrder) {
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(Raised([] { Audio_CreatePlayQueue(4, 48000, 5); }),
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(Raised([] { Audio_CreatePlayQueue(2, 48000, 0); }),
              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    const int32_t queue = Audio_CreatePlayQueue(4, 48000, 0);
    EXPECT_EQ(queue, kQueueBase);
    EXPECT_TRUE(debug.Has("create queue 200000\n"));
    // Three buffers of 400 frames, each its own value: the output must run 1000, 2000, 3000 with
    // no silent frame at a join.
    std::vector<int32_t> buffers;
    int32_t voiceId = 0;
    for (int16_t value : {1000, 2000, 3000}) {
        buffers.push_back(S16Buffer(std::vector<int16_t>(400, value)));
        const int32_t got = Audio_QueueSound(queue, buffers.back(), 0, 0);
        ASSERT_GT(got, kVoiceBase);
        if (voiceId) {
            EXPECT_EQ(got, voiceId);  // one voice for the whole queue
        }
        voiceId = got;
    }
    // The play takes the queue's voice (a play numbers it anew).
    const int32_t playing = Audio_PlaySoundSimple(queue, 1, 0);
    EXPECT_GT(playing, voiceId);
    EXPECT_EQ(Audio_GetSound(queue)->queueVoice, Audio_FindVoice(playing));
    const std::vector<int16_t> out = Mix(1600);
    size_t first = 0;
    while (first < 1600 && out[first * 2] == 0) ++first;
    ASSERT_LT(first, 400u);
    std::vector<int16_t> left;
    // The first frame heard is the second of the sound (the start fades in from 0).
    for (size_t f = first; f < first + 1199 && f < 1600; ++f) left.push_back(out[f * 2]);
    ASSERT_EQ(left.size(), 1199u);
    for (size_t f = 0; f < left.size(); ++f) EXPECT_NE(left[f], 0) << "a gap at frame " << f;
    EXPECT_EQ(out[(first + 1199) * 2], 0);
    EXPECT_LT(left[100], left[500]);
    EXPECT_LT(left[500], left[900]);
    Audio_TickAt(1);
    const std::vector<QueueEvent> events = TakeQueueEvents();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].queueId, double(queue));
        EXPECT_EQ(events[i].bufferId, double(buffers[i]));
        EXPECT_EQ(events[i].shutdown, 0.0);
        EXPECT_EQ(GetBuffer(buffers[i])->RefCount(), 0);
    }
}

TEST_F(BufferSoundTest, FreeingAQueueHandsBackWhatItStillHolds) {
    const int32_t queue = Audio_CreatePlayQueue(4, 48000, 0);
    std::vector<int32_t> buffers;
    for (int i = 0; i < 2; ++i) {
        buffers.push_back(S16Buffer(std::vector<int16_t>(4800, 500)));
        Audio_QueueSound(queue, buffers.back(), 0, 0);
    }
    // A queued sound is not freed under the mixer: the queue must hand it back first.
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase), 0);
    EXPECT_NE(Audio_GetSound(kBufferSoundBase), nullptr);
    Audio_PlaySoundSimple(queue, 1, 0);
    Mix(100);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
    const std::vector<QueueEvent> events = TakeQueueEvents();
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].bufferId, double(buffers[i]));
        EXPECT_EQ(events[i].shutdown, 1.0);
        EXPECT_EQ(GetBuffer(buffers[i])->RefCount(), 0);
    }
    EXPECT_EQ(Audio_GetSound(queue), nullptr);
    EXPECT_EQ(Audio_GetSound(kBufferSoundBase), nullptr);
    Mix(100);  // nothing left for the mixer to read
}

TEST_F(BufferSoundTest, QueueingWithoutAVoiceFreesTheSoundItMade) {
    LineConsole debug(&g_DebugConsole);
    const int32_t queue = Audio_CreatePlayQueue(4, 48000, 0);
    const int32_t buffer = S16Buffer(std::vector<int16_t>(480, 1));
    // Every voice busy with sounds more important than a queue.
    const int32_t pcm = AddPcm(48000, 1);
    for (int32_t i = 0; i < Audio_VoiceLimit(); ++i) ASSERT_GT(Audio_PlaySoundSimple(pcm, 50, 1), kVoiceBase);
    EXPECT_EQ(Audio_QueueSound(queue, buffer, 0, 0), -1);
    EXPECT_EQ(GetBuffer(buffer)->RefCount(), 0);
    for (SoundAsset* sound : Audio_BufferSounds()) EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(Audio_QueueSound(queue + 5, buffer, 0, 0), -1);
    EXPECT_TRUE(debug.Has("audio_queue_buffer_sound : Invalid queue id: 200005\n"));
    EXPECT_EQ(Audio_QueueSound(queue, buffer + 9, 0, 0), -1);
    EXPECT_TRUE(debug.Has("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"));
}

TEST_F(BufferSoundTest, StreamsComeFromTheFileAreasAndGoWhenDestroyed) {
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(Audio_CreateStream("no_such_file.ogg"), -1);
    EXPECT_TRUE(debug.Has("audio_create_stream : could not file file 'no_such_file.ogg'\n"));
    EXPECT_EQ(Audio_DestroyStream(kStreamBase - 1), -1);
    EXPECT_TRUE(debug.Has("audio_destroy_stream : Invalid stream id: 299999\n"));
    EXPECT_EQ(Audio_DestroyStream(kStreamBase), -1);
    // A stream made by hand over the fixture, as the creation leaves it.
    auto* stream = new SoundAsset;
    stream->streamed = stream->compressed = 1;
    stream->resolvedPath = DuplicateString(FixturePath("ramp.ogg").c_str());
    Audio_Streams().push_back(stream);
    const int32_t voiceId = Audio_PlaySoundSimple(kStreamBase, 1, 0);
    ASSERT_GT(voiceId, kVoiceBase);
    EXPECT_EQ(Audio_DestroyStream(kStreamBase), 1);
    EXPECT_EQ(Audio_GetSound(kStreamBase), nullptr);
    debug.text.clear();
    EXPECT_EQ(Audio_PlaySoundSimple(kStreamBase, 1, 0), 0);
    EXPECT_TRUE(debug.Has("Error: no sound exists for soundid 300000\n"));
    // Its channel ends in the decode thread's next cycle; the tick after that frees the record.
    Cycle(Audio_Voices()[0]->sourceIndex);
    Audio_TickAt(1);
    Audio_TickAt(2);
    EXPECT_EQ(Audio_Streams()[0], nullptr);
}

}  // namespace
