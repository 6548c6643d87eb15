// Sync groups run cycle by cycle on the test's thread (their threads never start) over the Ogg
// fixtures: layers wrapping at their own lengths, the gain ramp across one block, the mix's clamp,
// the capacity, start and stop requests, failures, and the debug view as the overlay receives it.
#include "OggFixture.h"
#include "debug/DebugOverlay.h"
#include "support/LineConsole.h"

namespace {

bool NoSyncThread(SOggSyncGroup*, ThreadFunction) { return true; }
bool FailSyncThread(SOggSyncGroup* group, ThreadFunction) {
    group->thread.lastError = 12;
    return false;
}

// What the overlay was asked to draw.
struct Drawn {
    std::string text;
    float x, y;
    uint32_t colour;
};
std::vector<Drawn> s_texts;
std::vector<Drawn> s_rects;

class SyncGroupTest : public OggTest {
protected:
    void SetUp() override {
        OggTest::SetUp();
        g_OggAudio.SetSyncThreadStarter(NoSyncThread);
    }
    void TearDown() override {
        OggTest::TearDown();
        g_OggAudio.SetSyncThreadStarter(nullptr);
        g_DebugOverlayDrawer = DebugOverlayDrawer{};
    }
    // The group's source: a block of 8192 mono frames at 22,050 Hz plays out in 17,833 output frames.
    int32_t Source(int32_t group) { return g_OggAudio.SyncGroup(group)->source; }
    void Cycle(int32_t group) { ASSERT_TRUE(g_OggAudio.RunSyncCycle(group)); }
    // Plays one block out and lets the thread queue the next; that block's samples.
    std::vector<int16_t> NextBlock(int32_t group) {
        Render(20000);
        Cycle(group);
        return Samples(Tail(Source(group), 1));
    }
    static std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
        std::vector<int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
};

TEST_F(SyncGroupTest, LayersOfALoopingGroupEachWrapAtTheirOwnLength) {
    const int32_t ramp = AddCompressed("ramp.ogg");    // 11,025 frames
    const int32_t pulse = AddCompressed("pulse.ogg");  // 4,410 frames
    const std::vector<int16_t> rampSamples = Samples(Decode(ramp));
    const std::vector<int16_t> pulseSamples = Samples(Decode(pulse));
    ASSERT_EQ(rampSamples.size(), 11025u);
    ASSERT_EQ(pulseSamples.size(), 4410u);
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(group, 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, ramp), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, pulse), 1);
    g_OggAudio.StartSyncGroup(group);
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(group));
    Cycle(group);
    std::vector<int16_t> mixed = Samples(Tail(Source(group), 2));
    for (int i = 0; i < 3; ++i) {
        const std::vector<int16_t> block = NextBlock(group);
        mixed.insert(mixed.end(), block.begin(), block.end());
    }
    ASSERT_EQ(mixed.size(), 5u * 8192u);  // the two of the start and three more
    size_t wrong = 0;
    for (size_t f = 0; f < mixed.size(); ++f)
        wrong += mixed[f] != int16_t(rampSamples[f % 11025] + pulseSamples[f % 4410]);
    EXPECT_EQ(wrong, 0u);
    // The position counts from just past the newest block queued (five so far) plus the part of
    // the playing block already heard.
    const double position = g_OggAudio.GetSyncGroupPosition(group);
    EXPECT_GE(position, 5.0 * 8192 / 22050);
    EXPECT_LT(position, 6.0 * 8192 / 22050);
    EXPECT_EQ(g_OggAudio.SyncGroup(group)->fails, 0);
}

TEST_F(SyncGroupTest, ALayerFadedInRampsAcrossOneBlockFromTheGroupPosition) {
    const int32_t ramp = AddCompressed("ramp.ogg");
    const std::vector<int16_t> rampSamples = Samples(Decode(ramp));
    Audio_GetSound(ramp)->gain = 0.0f;
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, ramp);
    g_OggAudio.StartSyncGroup(group);
    Cycle(group);
    for (int16_t s : Samples(Tail(Source(group), 2))) ASSERT_EQ(s, 0);
    Audio_GetSound(ramp)->gain = 1.0f;
    // Block 2 starts at stream frame 16384, which is 5359 into the ramp; sample i weighs i / n.
    const std::vector<int16_t> faded = NextBlock(group);
    ASSERT_EQ(faded.size(), 8192u);
    for (size_t i = 0; i < faded.size(); i += 97) {
        const float gain = 0.0f + (float(i) / 8192.0f) * 1.0f;
        EXPECT_EQ(faded[i], int16_t(gain * float(rampSamples[(16384 + i) % 11025]))) << i;
    }
    const std::vector<int16_t> full = NextBlock(group);
    for (size_t i = 0; i < full.size(); i += 97) EXPECT_EQ(full[i], rampSamples[(24576 + i) % 11025]) << i;
}

TEST_F(SyncGroupTest, MixedSumsAreTruncatedAndHeldToPlusMinus32767) {
    struct Case {
        int16_t destination, sample;
        float a, b;
        int16_t expected;
    } cases[] = {
        {30000, 10000, 1, 1, 32767},    {-30000, -10000, 1, 1, -32767}, {100, 51, 0.5f, 0.5f, 125},
        {0, -51, 0.5f, 0.5f, -25},      {0, 1000, 0, 0, 0},             {-32768, 0, 1, 1, -32767},
    };
    for (const Case& c : cases) {
        int16_t destination[2] = {c.destination, c.destination};
        const int16_t samples[2] = {c.sample, c.sample};
        SyncMixSamples(destination, samples, 2, c.a, c.b);  // one sample: weight 0, gain a
        EXPECT_EQ(destination[0], c.expected) << c.destination << " " << c.sample;
        EXPECT_EQ(destination[1], c.destination);
    }
}

TEST_F(SyncGroupTest, CapacityRequestsAndFailures) {
    LineConsole debug(&g_DebugConsole);
    const int32_t ramp = AddCompressed("ramp.ogg");
    const int32_t group = Audio_CreateSyncGroup(false);
    // Starting a group without sounds does nothing.
    g_OggAudio.StartSyncGroup(group);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group));
    Cycle(group);
    ALint state = 0;
    alGetSourcei(Source(group), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_INITIAL);
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, ramp), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, ramp), 32);
    EXPECT_TRUE(debug.Has("Too many sounds added to sync group, not adding this one.\n"));
    EXPECT_EQ(g_OggAudio.SyncGroup(group)->added, 32);
    g_OggAudio.StartSyncGroup(group);
    Cycle(group);
    alGetSourcei(Source(group), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    g_OggAudio.StartSyncGroup(group);
    Cycle(group);
    Audio_TickAt(1);
    EXPECT_TRUE(debug.Has("ThreadIndex:(0): OggSyncThread already playing, ignoring new play request\n"));
    g_OggAudio.PauseSyncGroup(group);
    Cycle(group);
    alGetSourcei(Source(group), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PAUSED);
    // A start of a paused group begins again with two fresh blocks (the old ones taken off).
    g_OggAudio.StartSyncGroup(group);
    Cycle(group);
    ALint blocks = -1;
    alGetSourcei(Source(group), AL_BUFFERS_QUEUED, &blocks);
    EXPECT_EQ(blocks, 2);
    alGetSourcei(Source(group), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    g_OggAudio.PauseSyncGroup(group);
    Cycle(group);
    g_OggAudio.ResumeSyncGroup(group);
    Cycle(group);
    alGetSourcei(Source(group), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    g_OggAudio.StopSyncGroup(group);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group));
    Cycle(group);
    ALint queued = -1;
    alGetSourcei(Source(group), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    // Ids that name no group.
    EXPECT_EQ(g_OggAudio.GetSyncGroupPosition(group + 1), -1.0);
    EXPECT_EQ(g_OggAudio.GetSyncGroupPosition(-1), -1.0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group + 1, ramp), -1);
    EXPECT_FALSE(g_OggAudio.RunSyncCycle(group + 1));
    g_OggAudio.DestroySyncGroup(group);
    EXPECT_EQ(g_OggAudio.GetSyncGroupPosition(group), -1.0);
    EXPECT_EQ(Audio_CreateSyncGroup(false), group);  // the slot again
}

TEST_F(SyncGroupTest, AGroupWithoutAThreadOrWithAnUnopenableLayerGoes) {
    LineConsole debug(&g_DebugConsole);
    g_OggAudio.SetSyncThreadStarter(FailSyncThread);
    EXPECT_EQ(Audio_CreateSyncGroup(true), -1);
    EXPECT_TRUE(debug.Has("Error 12 creating ogg thread\n"));
    EXPECT_EQ(g_OggAudio.SyncGroup(0), nullptr);
    g_OggAudio.SetSyncThreadStarter(NoSyncThread);
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(group, 0);
    const int32_t missing = AddStreamed("gone.ogg", "/nonexistent/gone.ogg");
    Audio_PlayInSyncGroup(group, missing);
    g_OggAudio.StartSyncGroup(group);
    Cycle(group);
    EXPECT_FALSE(g_OggAudio.RunSyncCycle(group));  // the failed flag ends the loop
    Audio_TickAt(1);
    EXPECT_TRUE(debug.Has("failed to open stream file!"));
    EXPECT_EQ(g_OggAudio.SyncGroup(group), nullptr);
}

TEST_F(SyncGroupTest, AnEmptyLayerOfALoopingGroupEndsInsteadOfSpinning) {
    const int32_t empty = AddCompressed("empty.ogg");
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, empty);
    g_OggAudio.StartSyncGroup(group);
    Cycle(group);  // returns: the wrap that yields nothing ends the layer
    const SOggChannel& layer = g_OggAudio.SyncGroup(group)->channels[0];
    EXPECT_EQ(layer.active, 0);
    EXPECT_EQ(layer.openState, kOggClosed);
    for (int16_t s : Samples(Tail(Source(group), 2))) ASSERT_EQ(s, 0);
    Render(20000);
    Cycle(group);  // a layer with no samples is never decoded again
    EXPECT_EQ(layer.active, 0);
}

TEST_F(SyncGroupTest, ALayerOfAnotherFormatIsLeftOutWithALine) {
    LineConsole debug(&g_DebugConsole);
    const int32_t ramp = AddCompressed("ramp.ogg");
    const int32_t sine = AddCompressed("sine.ogg");  // stereo at 44,100 Hz
    const std::vector<int16_t> rampSamples = Samples(Decode(ramp));
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, ramp);
    Audio_PlayInSyncGroup(group, sine);
    g_OggAudio.StartSyncGroup(group);
    Cycle(group);
    const std::vector<int16_t> mixed = Samples(Tail(Source(group), 2));
    for (size_t f = 0; f < mixed.size(); f += 101) EXPECT_EQ(mixed[f], rampSamples[f % 11025]) << f;
    Audio_TickAt(1);
    EXPECT_TRUE(debug.Has("Sync group layer 1 (sine.ogg) has 2 channels at 44100 Hz, the group 1 at 22050 Hz"));
}

TEST_F(SyncGroupTest, TheDebugViewDrawsTheHeaderTheQueueAndAColouredLineAChannel) {
    g_DebugOverlayDrawer.drawText = [](float x, float y, uint32_t colour, const char* text) {
        s_texts.push_back({text, x, y, colour});
    };
    g_DebugOverlayDrawer.drawRect = [](float x, float y, float, float, uint32_t colour) {
        s_rects.push_back({"", x, y, colour});
    };
    s_texts.clear();
    s_rects.clear();
    // The texts drawn in their own colour (the shadows come first, four each).
    auto shown = [] {
        std::vector<Drawn> out;
        for (const Drawn& d : s_texts)
            if (d.colour != 0xFF000000) out.push_back(d);
        s_texts.clear();
        s_rects.clear();
        return out;
    };
    g_OggAudio.SetDebugGroup(-1);
    g_OggAudio.DrawDebug();
    EXPECT_TRUE(s_texts.empty());
    Audio_SetSyncGroupDebug(3);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlaySyncGroup);
    Audio_DrawSyncDebug();
    std::vector<Drawn> texts = shown();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Audio Sync Count 0");
    EXPECT_EQ(texts[0].x, 10.0f);
    EXPECT_EQ(texts[0].y, 100.0f);

    const int32_t ramp = AddCompressed("ramp.ogg");
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, ramp);
    Audio_SetSyncGroupDebug(group);
    Audio_DrawSyncDebug();
    texts = shown();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Audio Sync Count 1 Debug 0, 1 channels, 0 fails");
    EXPECT_EQ(texts[1].text, "0 buffers queued");
    EXPECT_EQ(texts[1].y, 128.0f);
    // Not started: the channel has no sound yet, and the source is initial.
    EXPECT_EQ(texts[2].text, "Channel 0 : NULL : 0 bytes 1 channels 44100 hz synclen 0 (0)");
    EXPECT_EQ(texts[2].y, 156.0f);
    EXPECT_EQ(texts[2].colour, 0xFF00FFFFu);

    g_OggAudio.StartSyncGroup(group);
    Cycle(group);
    g_OggAudio.GetSyncGroupPosition(group);  // reads the first sound's stream information
    Audio_DrawSyncDebug();
    const size_t rects = s_rects.size();
    texts = shown();
    EXPECT_EQ(texts[1].text, "2 buffers queued");
    EXPECT_EQ(rects, 3u);  // two queued blocks and the marker in the first
    EXPECT_EQ(texts[2].text, "Channel 0 : ramp.ogg : 11025 bytes 1 channels 22050 hz synclen 11025 (5359)");
    EXPECT_EQ(texts[2].colour, 0xFF00FF00u);
    Audio_GetSound(ramp)->gain = 0.0f;
    Audio_DrawSyncDebug();
    EXPECT_EQ(shown()[2].colour, 0xFF0000FFu);
    g_OggAudio.PauseSyncGroup(group);
    Cycle(group);
    Audio_DrawSyncDebug();
    EXPECT_EQ(shown()[2].colour, 0xFFFF0000u);
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
}

}  // namespace
