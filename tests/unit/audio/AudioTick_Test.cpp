// The audio tick at given times: gain ramps, soft stops, emitter voices, queue buffers handed
// back and the errors it reports, and the events it posts.
#include "AudioEvents.h"
#include "OggFixture.h"
#include "audio/Audio_Emitter.h"
#include "support/LineConsole.h"

namespace {

using AudioTickTest = OggTest;

// A sound and a voice keep their ramps in separate records, so the same checks run on both through
// pointers to their gain and start time.
TEST_F(AudioTickTest, RampsMoveWithTheTickTimeAndEndExactlyOnTheTarget) {
    const int32_t id = AddPcm(48000, 1000);
    const int32_t voiceId = Audio_PlaySoundSimple(AddPcm(48000, 1000), 1, 1);
    AudioVoice* voice = Audio_FindVoice(voiceId);
    struct Case {
        int32_t id;
        float* gain;
        int64_t* start;
    } cases[] = {{id, &Audio_GetSound(id)->gain, &Audio_GetSound(id)->rampStartTime},
                 {voiceId, &voice->gain, &voice->rampStartTime}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A set with time 0 pins the gain at 1, so the ramp that follows has a known starting
        // value.
        Audio_SetSoundGain(c.id, 1.0f, 0);
        Audio_SetSoundGain(c.id, 0.0f, 1000);
        const int64_t start = *c.start;
        // Ramp lengths are in milliseconds but tick times in microseconds: 500000 is half of the
        // 1000 ms ramp, so the gain is 1 + (0 - 1) x 0.5 = 0.5.
        Audio_TickAt(start + 500000);
        EXPECT_FLOAT_EQ(*c.gain, 0.5f);
        // One microsecond past the end the gain must equal the target exactly, hence EXPECT_EQ;
        // the later tick shows that it doesn't run on below 0.
        Audio_TickAt(start + 1000001);
        EXPECT_EQ(*c.gain, 0.0f);
        Audio_TickAt(start + 2000000);
        EXPECT_EQ(*c.gain, 0.0f);
    }
    // The voice's source carries sound gain x voice gain.
    Audio_SetSoundGain(voiceId, 0.5f, 0);
    // The voice plays the second sound added, not the one in id, so the sound gain has to be set
    // through the voice's own soundId.
    Audio_SetSoundGain(voice->soundId, 0.5f, 0);
    Audio_TickAt(0);
    EXPECT_FLOAT_EQ(context->FindSource(AudioVoice_Source(voice))->targetGain, 0.25f);
}

TEST_F(AudioTickTest, ARampOnAStreamIsKeptButNeverMoved) {
    auto* stream = new SoundAsset;
    Audio_Streams().push_back(stream);
    Audio_SetSoundGain(kStreamBase, 0.0f, 1000);
    const int64_t end = stream->rampEndTime;
    // Without a stored end time, the last check would compare 0 with 0 and prove nothing.
    ASSERT_GT(end, 0);
    Audio_TickAt(end + 1);
    EXPECT_EQ(stream->gain, 1.0f);
    EXPECT_EQ(stream->rampEndTime, end);
}

TEST_F(AudioTickTest, ASoftStopSilencesAtOnceAndStopsTheSourceInTheSecondTick) {
    const int32_t voiceId = Audio_PlaySoundSimple(AddPcm(4800, 1000), 1, 1);
    AudioVoice* voice = Audio_FindVoice(voiceId);
    const int32_t source = AudioVoice_Source(voice);
    // The stop itself sends gain 0 to the source, before a tick has run; the source is still
    // playing after the first tick and is stopped only by the second.
    Audio_StopSound(voiceId);
    EXPECT_EQ(context->FindSource(source)->targetGain, 0.0f);
    Audio_TickAt(1);
    EXPECT_EQ(State(source), AL_PLAYING);
    EXPECT_EQ(context->FindSource(source)->targetGain, 0.0f);
    Audio_TickAt(2);
    EXPECT_EQ(State(source), AL_STOPPED);
    EXPECT_FALSE(voice->active);
}

TEST_F(AudioTickTest, VoicesOnEmittersAreFreedInTheTickAfterTheirSoundEnds) {
    const int32_t emitter = Audio_CreateEmitter();
    Audio_SetEmitterPosition(emitter, 10, 20, 30);
    const int32_t voiceId = Audio_PlaySound(emitter, AddPcm(480, 1000), 0, 1);
    AudioVoice* voice = Audio_FindVoice(voiceId);
    const int32_t source = AudioVoice_Source(voice);
    // The emitter moves after the play began, so the 40 read from the source can only have come
    // through the tick.
    Audio_SetEmitterPosition(emitter, 40, 50, 60);
    Audio_TickAt(1);
    EXPECT_EQ(context->FindSource(source)->position[0], 40.0f);
    EXPECT_TRUE(voice->active);
    // Rendering plays out all 480 frames and the library stops the source by itself, but the voice
    // stays active until a tick notices.
    Render();
    EXPECT_EQ(State(source), AL_STOPPED);
    EXPECT_TRUE(voice->active);
    Audio_TickAt(2);
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->emitter, nullptr);
    for (AudioVoice* v : Audio_GetEmitter(emitter)->voices) EXPECT_EQ(v, nullptr);
}

TEST_F(AudioTickTest, LibraryErrorsAreReportedAndTheTickGoesOn) {
    LineConsole debug(&g_DebugConsole);
    // An error left before the tick is read by the listener's update, ahead of the start check.
    alSourcef(Audio_Sources()[0], AL_GAIN, -1.0f);
    // Reading an OpenAL error also clears it, so the listener's report leaves nothing for the
    // start check. 40963 is AL_INVALID_VALUE, caused by the negative gain.
    Audio_TickAt(1);
    EXPECT_TRUE(debug.Has("Error setting listener position 40963\n"));
    EXPECT_FALSE(debug.Has("Audio_Tick"));
    // Without a current context the listener is not sent, and the start check finds the error.
    alSourcef(Audio_Sources()[0], AL_GAIN, -1.0f);
    // The bad gain is set while the context is still current, so the error is already waiting when
    // the tick runs without one.
    alcMakeContextCurrent(nullptr);
    Audio_TickAt(1);
    alcMakeContextCurrent(context);
    EXPECT_TRUE(debug.Has("OpenAL error: 40963 (Audio_Tick Start)\n"));
    // One made inside the tick (a gain the library refuses) is reported at its end.
    AudioVoice* voice = Audio_FindVoice(Audio_PlaySoundSimple(AddPcm(4800, 1000), 1, 1));
    AudioVoice* second = Audio_FindVoice(Audio_PlaySoundSimple(AddPcm(4800, 1000), 1, 1));
    // Written straight into the field, so that the refused value reaches the library from within
    // the tick.
    voice->gain = -1.0f;
    Audio_SetSoundGain(second->voiceId, 0.0f, 1000);
    Audio_TickAt(second->rampEndTime + 1);
    EXPECT_TRUE(debug.Has("OpenAL error: 40963 (Audio_Tick End)\n"));
    // The second voice's ramp still finishes, so the refused gain on the first didn't cut the tick
    // short.
    EXPECT_EQ(second->gain, 0.0f);
}

TEST_F(AudioTickTest, PlayedQueueBuffersComeBackOnceEachInTheTickAfterTheyEnd) {
    TakeEvents();
    auto* queue = new SoundAsset;
    queue->isQueue = 1;
    Audio_PlayQueues().push_back(queue);
    std::vector<int32_t> handles;
    std::vector<ALint> buffers;
    for (int32_t i = 0; i < 2; ++i) {
        const SoundAsset* pcm = Audio_GetSound(AddPcm(800, 1000));
        auto* bufferSound = new SoundAsset;
        bufferSound->libraryBuffer = pcm->libraryBuffer;
        // This number is what the event must report as buffer_id, so 7 and 8 also show the order
        // in which the buffers come back.
        bufferSound->sourceBuffer = 7 + i;
        Audio_BufferSounds().push_back(bufferSound);
        buffers.push_back(pcm->libraryBuffer);
    }
    const int32_t voiceId = Audio_PlaySoundSimple(kQueueBase, 1, 0);
    AudioVoice* voice = Audio_FindVoice(voiceId);
    // Queued directly on the voice's source, which leaves the tick to match each library buffer to
    // its record in Audio_BufferSounds.
    alSourceQueueBuffers(AudioVoice_Source(voice), 2, buffers.data());
    Audio_TickAt(1);
    EXPECT_TRUE(TakeEvents().empty());
    Render();  // 1600 frames: both buffers played
    // Played buffers stay on the source, counted as processed, until a tick takes them off.
    EXPECT_EQ(Processed(AudioVoice_Source(voice)), 2);
    Audio_TickAt(2);
    const Events events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].subtype, 74);
        EXPECT_EQ(Find(events[i].map, "queue_id")->val, double(kQueueBase));
        EXPECT_EQ(Find(events[i].map, "buffer_id")->val, double(7 + i));
        // 0 marks a buffer that was played out; freeing a queue that still holds buffers reports
        // 1.
        EXPECT_EQ(Find(events[i].map, "queue_shutdown")->val, 0.0);
        // Both sounds were freed on the way back.
        EXPECT_EQ(Audio_GetSound(kBufferSoundBase + int32_t(i)), nullptr);
    }
    // A further tick posts nothing, so no buffer is handed back twice.
    Audio_TickAt(3);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(AudioTickTest, TheSystemStatusEventAnnouncesTheSoundSystem) {
    TakeEvents();
    Audio_PostSystemStatus();
    const Events events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 75);
    EXPECT_STREQ(Find(events[0].map, "event_type")->pRefString->Text(), "audio_system_status");
    EXPECT_STREQ(Find(events[0].map, "status")->pRefString->Text(), "available");
}

}  // namespace

namespace {

TEST_F(AudioTickTest, WhileSuspendedNeitherTheTickNorTheDecodeCyclesDoAnything) {
    LineConsole debug(&g_DebugConsole);
    const int32_t id = AddPcm(4800, 1000);
    Audio_SetSoundGain(id, 0.0f, 1000);
    SoundAsset* sound = Audio_GetSound(id);
    const int32_t sine = AddCompressed("sine.ogg");
    // This play only prepares source 0; a decode cycle has to run before the source starts, which
    // makes it a probe for the cycles.
    EXPECT_EQ(g_OggAudio.PlaySound(0, Audio_GetSound(sine), false, 0, 1, -1), 0);
    Audio_Suspend();
    EXPECT_TRUE(debug.Has("Suspending Audio...\n"));
    EXPECT_TRUE(debug.Has("Audio Suspended\n"));
    // The time is already past the ramp's end, so a gain still at 1 means the tick was skipped.
    Audio_TickAt(sound->rampEndTime + 1);
    EXPECT_EQ(sound->gain, 1.0f);
    Cycle(0);
    EXPECT_EQ(State(Audio_Sources()[0]), AL_INITIAL);
    Audio_Resume();
    // The same tick time now completes the ramp: suspending held it back without discarding it.
    Audio_TickAt(sound->rampEndTime + 1);
    EXPECT_EQ(sound->gain, 0.0f);
    Cycle(0);
    EXPECT_EQ(State(Audio_Sources()[0]), AL_PLAYING);
}

}  // namespace
