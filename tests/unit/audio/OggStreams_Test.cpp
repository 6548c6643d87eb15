// Ogg Vorbis: whole decodes against oggdec's, and stream channels followed cycle by cycle on the
// manual null device.
#include <cstdlib>

#include "OggFixture.h"
#include "support/LineConsole.h"

namespace {

// Joins the given number of copies end to end, which is what a looping stream should queue; zero
// copies give an empty vector.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& bytes, size_t times) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Decodes each fixture into an AL buffer, checks the buffer's format, then compares its 16-bit
// samples with the reference raw file. A difference of one is allowed, so rounding may differ but
// a shifted or swapped channel fails.
TEST_F(OggTest, AWholeDecodeMatchesOggdecWithinOneOnEverySample) {
    struct Case {
        const char* name;
        const char* raw;
        int32_t channels, rate, frames;
    } cases[] = {{"sine.ogg", "sine.raw", 2, 44100, 44100}, {"ramp.ogg", "ramp.raw", 1, 22050, 11025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineConsole debug(&g_DebugConsole);
        const int32_t id = AddCompressed(c.name);
        const int32_t buffer = DecompressOgg(Audio_GetSound(id));
        ASSERT_GT(buffer, 0);
        alBufferOwnsData(buffer);
        EXPECT_TRUE(debug.Has(std::string("Decoding ogg ") + c.name + " ...\n"));
        EXPECT_FALSE(debug.Has("Ogg unexpected decompressed size"));
        ALint size = 0, channels = 0, rate = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &rate);
        // 2 bytes a sample mono, 4 a frame stereo.
        EXPECT_EQ(size, c.frames * c.channels * 2);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, c.rate);
        const std::vector<uint8_t> ours = Bytes(context->FindBuffer(buffer));
        const std::vector<uint8_t> reference = ReadFixture(c.raw);
        // The loop below indexes the reference by our size, so a mismatch has to end the test
        // here.
        ASSERT_EQ(ours.size(), reference.size());
        int worst = 0;
        for (size_t i = 0; i + 1 < ours.size(); i += 2) {
            int16_t a, b;
            // The samples are copied out because the vectors hold plain bytes; reading them
            // through an int16_t pointer would break the aliasing rules.
            std::memcpy(&a, &ours[i], 2);
            std::memcpy(&b, &reference[i], 2);
            worst = std::max(worst, std::abs(int(a) - int(b)));
        }
        EXPECT_LE(worst, 1);
    }
}

// A refused decode returns 0 instead of a buffer id. Four inputs are tried: three channels, an
// empty stream, six bytes that carry little more than the page mark, and a length of zero.
TEST_F(OggTest, WholeDecodesRefuseWhatTheyCannotLoad) {
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(DecompressOgg(Audio_GetSound(AddCompressed("three.ogg"))), 0);
    EXPECT_TRUE(debug.Has("Ogg stream three.ogg has 3 channels: only mono and stereo play\n"));
    EXPECT_EQ(DecompressOgg(Audio_GetSound(AddCompressed("empty.ogg"))), 0);
    // The asset receives a bare pointer to these bytes, so they live in the fixture's m_bytes and
    // not in a local that could go away first.
    m_bytes.push_back({'O', 'g', 'g', 'S', 0, 2});
    SoundAsset* bogus = Add("bogus.ogg");
    bogus->compressedData = m_bytes.back().data();
    bogus->compressedLength = 6;
    EXPECT_EQ(DecompressOgg(bogus), 0);
    EXPECT_TRUE(debug.Has("opening ogg stream for bogus.ogg\n"));
    // The data pointer is still set here, so the length alone has to cause the refusal.
    bogus->compressedLength = 0;
    EXPECT_EQ(DecompressOgg(bogus), 0);
}

// Collects the bytes of each newly filled buffer until three full decodes are in hand, then
// compares them with three copies of the whole decode. A gap, a repeat or a lost sample at either
// loop point would shift the rest.
TEST_F(OggTest, ALoopingStreamLoadsTheWholeDecodeAgainWithoutAGap) {
    const int32_t id = AddCompressed("ramp.ogg");
    const std::vector<uint8_t> whole = Decode(id);
    ASSERT_EQ(whole.size(), 22050u);
    AudioVoice* voice = Audio_FindVoice(Audio_PlaySoundSimple(id, 1, 1));
    ASSERT_NE(voice, nullptr);
    const int32_t source = AudioVoice_Source(voice);
    Cycle(voice->sourceIndex);
    ASSERT_EQ(Queued(source), 2);
    // The first cycle fills both buffers, so the collection starts with the two of them.
    std::vector<uint8_t> joined = Tail(source, 2);
    while (joined.size() < 3 * whole.size()) {
        ALint processed = 0;
        // Renders until the source has finished at least one buffer; the limit of 100 blocks turns
        // a stalled source into a failure instead of a hang.
        for (int blocks = 0; processed == 0 && blocks < 100; ++blocks) {
            Render();
            // The thread keeps the queue fed: the source never runs dry.
            ASSERT_EQ(State(source), AL_PLAYING);
            processed = Processed(source);
        }
        ASSERT_GT(processed, 0);
        Cycle(voice->sourceIndex);
        // The refilled buffers go to the end of the queue, so the last ones, as many as were
        // processed, are the new data.
        const std::vector<uint8_t> refilled = Tail(source, processed);
        joined.insert(joined.end(), refilled.begin(), refilled.end());
        ASSERT_EQ(Queued(source), 2);
    }
    // The buffers need not end where the third decode ends, so the surplus is cut before
    // comparing.
    joined.resize(3 * whole.size());
    EXPECT_TRUE(joined == Repeat(whole, 3));
    EXPECT_TRUE(voice->active);
}

// Follows a stream that does not loop to its end. The decode cycle closes the channel, but the
// voice stays active until Audio_Tick sees that the channel has finished.
TEST_F(OggTest, AStreamEndsAfterItsLastPartialBufferAndTheNextTickReleasesItsVoice) {
    const int32_t id = AddCompressed("ramp.ogg");
    const std::vector<uint8_t> whole = Decode(id);
    AudioVoice* voice = Audio_FindVoice(Audio_PlaySoundSimple(id, 1, 0));
    ASSERT_NE(voice, nullptr);
    const int32_t source = AudioVoice_Source(voice);
    SOggChannel* channel = g_OggAudio.FindChannel(voice->sourceIndex, -1);
    ASSERT_NE(channel, nullptr);
    Cycle(voice->sourceIndex);
    // 22050 bytes: a whole half, then the partial rest.
    EXPECT_EQ(Tail(source, 2), whole);
    // Rendering uses up the queued buffers and the cycle then takes them off, so both are needed
    // for the channel to end; 200 rounds bound the wait.
    for (int blocks = 0; channel->active && blocks < 200; ++blocks) {
        Render();
        Cycle(voice->sourceIndex);
    }
    EXPECT_FALSE(channel->active);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(Queued(source), 0);
    EXPECT_TRUE(voice->active);
    Audio_Tick();
    EXPECT_FALSE(voice->active);
}

// Commands wait until the next decode cycle, which acts on their final outcome. Sources 5 and 9
// both belong to thread 1, as its channels 1 and 2, which are the numbers PlaySound returns.
TEST_F(OggTest, CommandsBetweenTwoCyclesAreTakenTogether) {
    SoundAsset* ramp = Audio_GetSound(AddCompressed("ramp.ogg"));
    const int32_t sineId = AddCompressed("sine.ogg");
    SoundAsset* sine = Audio_GetSound(sineId);
    const std::vector<uint8_t> whole = Decode(sineId);
    // Two plays: the later one starts, once.
    EXPECT_EQ(g_OggAudio.PlaySound(5, ramp, true, 0, 1, -1), 1);
    EXPECT_EQ(g_OggAudio.PlaySound(5, sine, false, 0, 1, -1), 1);
    Cycle(5);
    SOggChannel* channel = g_OggAudio.FindChannel(5, -1);
    EXPECT_EQ(channel->sound, sine);
    EXPECT_EQ(channel->openState, kOggOpen);
    EXPECT_EQ(State(Audio_Sources()[5]), AL_PLAYING);
    EXPECT_EQ(Queued(Audio_Sources()[5]), 2);
    // The bytes come from the start of the sine, so nothing of the replaced ramp reached the
    // queue.
    EXPECT_TRUE(Tail(Audio_Sources()[5], 2) == std::vector<uint8_t>(whole.begin(), whole.begin() + 2 * kOggHalfBytes));
    // A play then a stop: never started.
    EXPECT_EQ(g_OggAudio.PlaySound(9, sine, true, 0, 1, -1), 2);
    g_OggAudio.StopVoice(9);
    Cycle(9);
    EXPECT_FALSE(g_OggAudio.FindChannel(9, -1)->IsOpen());
    EXPECT_FALSE(g_OggAudio.FindChannel(9, -1)->active);
    EXPECT_EQ(State(Audio_Sources()[9]), AL_INITIAL);
    EXPECT_EQ(Queued(Audio_Sources()[9]), 0);
}

// A seek throws away what was queued and fills again from the new place, yet must not restart a
// paused source. Resuming afterwards needs no further cycle.
TEST_F(OggTest, SeekingAPausedStreamLeavesItPausedAtTheNewPosition) {
    const int32_t id = AddCompressed("sine.ogg");
    const std::vector<uint8_t> whole = Decode(id);
    const int32_t voiceId = Audio_PlaySoundSimple(id, 1, 0);
    AudioVoice* voice = Audio_FindVoice(voiceId);
    const int32_t source = AudioVoice_Source(voice);
    Cycle(voice->sourceIndex);
    // Moves playback on from the start before the pause, so the seek begins from a stream already
    // under way.
    Render();
    Audio_PauseSound(voiceId);
    EXPECT_EQ(State(source), AL_PAUSED);
    Audio_SetTrackPosition(voiceId, 0.5f);
    Cycle(voice->sourceIndex);
    EXPECT_EQ(State(source), AL_PAUSED);
    EXPECT_TRUE(Audio_IsPaused(voiceId));
    ASSERT_EQ(Queued(source), 2);
    // Half a second at 44100 is 22050 frames, and a stereo 16-bit frame is 4 bytes, so the data
    // begins at byte 88200.
    const size_t at = 22050 * 4;
    EXPECT_TRUE(Tail(source, 2) == std::vector<uint8_t>(whole.begin() + at, whole.begin() + at + 2 * kOggHalfBytes));
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(voiceId), 0.5);
    Audio_ResumeSound(voiceId);
    EXPECT_EQ(State(source), AL_PLAYING);
}

// The pause arrives before the first cycle, when nothing is queued yet. The cycle must still fill
// both buffers but leave the source paused, so that a resume alone is enough to play.
TEST_F(OggTest, AStreamPausedBeforeItsThreadStartedItStartsPaused) {
    const int32_t id = AddCompressed("sine.ogg");
    const int32_t voiceId = Audio_PlaySoundSimple(id, 1, 0);
    AudioVoice* voice = Audio_FindVoice(voiceId);
    Audio_PauseSound(voiceId);
    Cycle(voice->sourceIndex);
    EXPECT_EQ(State(AudioVoice_Source(voice)), AL_PAUSED);
    EXPECT_EQ(Queued(AudioVoice_Source(voice)), 2);
    Audio_ResumeSound(voiceId);
    EXPECT_EQ(State(AudioVoice_Source(voice)), AL_PLAYING);
}

TEST_F(OggTest, SourceSIsServedByThreadSModFourChannelSDivFour) {
    SoundAsset* sine = Audio_GetSound(AddCompressed("sine.ogg"));
    const int32_t perThread = Audio_SourceCount() / 4;
    // At least 32 channels a thread means at least 128 sources, which the fixed index 126 below
    // relies on.
    ASSERT_GE(perThread, 32);
    for (int32_t s : {0, 1, 2, 3, 4, 5, 126, 4 * perThread - 1}) {
        SCOPED_TRACE(s);
        // Source 5, for instance, is channel 1 of thread 1, and 126 is channel 31 of thread 2; the
        // last index in the list is the last channel of thread 3.
        EXPECT_EQ(g_OggAudio.PlaySound(s, sine, false, 0, 1, -1), s / 4);
        SOggChannel* channel = g_OggAudio.FindChannel(s, -1);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel, &g_OggAudio.Context(s % 4)->channels[s / 4]);
        EXPECT_EQ(channel->sourceIndex, s);
        EXPECT_EQ(channel->source, Audio_Sources()[s]);
        EXPECT_EQ(g_OggAudio.Context(s % 4)->channelCount, perThread);
    }
    // Thread 1 serves sources 1 and 5 only.
    Cycle(1);
    EXPECT_EQ(State(Audio_Sources()[1]), AL_PLAYING);
    EXPECT_EQ(State(Audio_Sources()[5]), AL_PLAYING);
    // Sources 0 and 2 were asked to play as well, but threads 0 and 2 have had no cycle, so they
    // have not started.
    EXPECT_EQ(State(Audio_Sources()[0]), AL_INITIAL);
    EXPECT_EQ(State(Audio_Sources()[2]), AL_INITIAL);
}

TEST_F(OggTest, FailuresAreReportedByTheMainThread) {
    LineConsole debug(&g_DebugConsole);
    // A streamed sound without a file never starts.
    const int32_t lost = AddStreamed("lost.ogg", nullptr);
    // The missing path is noticed in the call itself, so it returns -1 and prints at once, unlike
    // the failures below.
    EXPECT_EQ(g_OggAudio.PlaySound(0, Audio_GetSound(lost), false, 0, 1, -1), -1);
    EXPECT_TRUE(debug.Has("COggAudio::PlaySound- could not find audio file for sound lost.ogg\n"));
    EXPECT_FALSE(Audio_IsPlaying(Audio_PlaySoundSimple(lost, 1, 0)));
    // Errors inside a thread wait for the tick, behind the thread's index.
    const int32_t missing = AddStreamed("missing.ogg", "/nonexistent/missing.ogg");
    // This call succeeds with channel 0, since the file is not opened until the thread's cycle.
    EXPECT_EQ(g_OggAudio.PlaySound(1, Audio_GetSound(missing), false, 0, 1, -1), 0);
    EXPECT_EQ(g_OggAudio.PlaySound(2, Audio_GetSound(AddCompressed("three.ogg")), false, 0, 1, -1), 0);
    Cycle(1);
    Cycle(2);
    EXPECT_FALSE(debug.Has("Could not open Ogg file"));
    Audio_Tick();
    EXPECT_TRUE(debug.Has("ThreadIndex:(1): Could not open Ogg file /nonexistent/missing.ogg\n"));
    EXPECT_TRUE(debug.Has("ThreadIndex:(2): Ogg stream three.ogg has 3 channels: only mono and stereo play\n"));
    EXPECT_FALSE(g_OggAudio.FindChannel(1, -1)->active);
    EXPECT_FALSE(g_OggAudio.FindChannel(2, -1)->active);
    Audio_Tick();
    // The second tick prints nothing more: each thread's message is handed over once.
    EXPECT_EQ(debug.CountOf("ThreadIndex:"), 2u);
}

// Plays from a path instead of bytes in memory, then loops a stream that has no samples. Rewinding
// the empty one can never fill a buffer, so the cycle has to close the channel instead of trying
// again forever.
TEST_F(OggTest, AStreamFromAFileLoopsAndAnEmptyLoopEndsInsteadOfSpinning) {
    const std::string path = FixturePath("ramp.ogg");
    const int32_t streamed = AddStreamed("ramp.ogg", path.c_str());
    const std::vector<uint8_t> whole = Decode(AddCompressed("ramp.ogg"));
    EXPECT_EQ(g_OggAudio.PlaySound(3, Audio_GetSound(streamed), true, 0, 1, -1), 0);
    Cycle(3);
    // The second buffer runs on from the end of the stream into its start.
    std::vector<uint8_t> expected = Repeat(whole, 2);
    expected.resize(2 * kOggHalfBytes);
    EXPECT_TRUE(Tail(Audio_Sources()[3], 2) == expected);
    EXPECT_EQ(g_OggAudio.PlaySound(7, Audio_GetSound(AddCompressed("empty.ogg")), true, 0, 1, -1), 1);
    Cycle(7);
    EXPECT_FALSE(g_OggAudio.FindChannel(7, -1)->active);
    EXPECT_FALSE(g_OggAudio.FindChannel(7, -1)->IsOpen());
}

TEST_F(OggTest, AThreadThatCannotStartLeavesTheVoiceInactive) {
    LineConsole debug(&g_DebugConsole);
    // Stands in for a failed thread start: it leaves an error code on the thread and returns
    // false, and the code must show up in the printed message.
    g_OggAudio.SetThreadStarter([](SOggThread* failing, ThreadFunction) {
        failing->thread.lastError = 11;
        return false;
    });
    const int32_t voiceId = Audio_PlaySoundSimple(AddCompressed("sine.ogg"), 1, 0);
    EXPECT_TRUE(debug.Has("Error 11 creating ogg thread\n"));
    EXPECT_FALSE(Audio_IsPlaying(voiceId));
    // No channel can be found for source 0, so the failed thread left nothing that later calls
    // could mistake for a working stream.
    EXPECT_EQ(g_OggAudio.FindChannel(0, -1), nullptr);
    EXPECT_FALSE(Audio_Voices()[0]->active);
}

TEST_F(OggTest, StreamInfoGivesLengthRateAndChannels) {
    SoundAsset* sine = Audio_GetSound(AddCompressed("sine.ogg"));
    Audio_ReadStreamInfo(sine);
    EXPECT_FLOAT_EQ(sine->length, 1.0f);
    EXPECT_EQ(sine->sampleRate, 44100);
    EXPECT_EQ(sine->channels, 2);
    const std::string path = FixturePath("ramp.ogg");
    SoundAsset* ramp = Audio_GetSound(AddStreamed("ramp.ogg", path.c_str()));
    // The newest asset has the last id. The test does not read ramp's stream info itself; asking
    // for the length gives 11025 / 22050 = 0.5 seconds, and the channel count is there as well.
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(Audio_AssetCount() - 1), 0.5);
    EXPECT_EQ(ramp->channels, 1);
}

}  // namespace

namespace {

TEST_F(OggTest, APlayFromAStartOffsetBeginsThere) {
    const int32_t id = AddCompressed("sine.ogg");
    const std::vector<uint8_t> whole = Decode(id);
    EXPECT_EQ(g_OggAudio.PlaySound(8, Audio_GetSound(id), false, 0.25f, 1, -1), 2);
    Cycle(8);
    // A quarter of a second is 11025 frames of 4 bytes, so the first queued byte is number 44100
    // of the whole decode.
    const size_t at = 11025 * 4;
    EXPECT_TRUE(Tail(Audio_Sources()[8], 2) ==
                std::vector<uint8_t>(whole.begin() + at, whole.begin() + at + 2 * kOggHalfBytes));
    EXPECT_FLOAT_EQ(g_OggAudio.FindChannel(8, -1)->seekSeconds, 0.25f);
}

// Marking a stream destroyed does not free it while a channel still uses it. Audio_Tick clears its
// table slot once the channel has let go.
TEST_F(OggTest, ADestroyedStreamIsFreedOnceNoChannelPlaysIt) {
    const std::string path = FixturePath("ramp.ogg");
    auto* stream = new SoundAsset;
    stream->streamed = stream->compressed = 1;
    // The asset gets its own copy of the path, since the string here is a local.
    stream->resolvedPath = DuplicateString(path.c_str());
    Audio_Streams().push_back(stream);
    g_OggAudio.PlaySound(4, stream, true, 0, 1, -1);
    Cycle(4);
    stream->destroyed = 1;
    Audio_Tick();
    EXPECT_EQ(Audio_Streams()[0], stream);
    g_OggAudio.StopVoice(4);
    // StopVoice merely asks; the channel gives up the stream in this cycle, so the next tick may
    // release it.
    Cycle(4);
    Audio_Tick();
    EXPECT_EQ(Audio_Streams()[0], nullptr);
}

}  // namespace
