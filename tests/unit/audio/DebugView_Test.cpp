// The audio library's debug view as the overlay draws it: the calls it makes (texts with their
// positions and colours, rectangles) are recorded through the overlay's drawer, with a font of
// 7 pixels a character, so "MMM", "MMMMM" and "MMMMMMMM" are 21, 35 and 56 wide.
#include <string>
#include <vector>

#include "OggFixture.h"
#include "audio/Audio_Debug.h"
#include "debug/DebugOverlay.h"

namespace {

struct Drawn {
    std::string text;
    float x, y, width;
    uint32_t colour;
    bool operator==(const Drawn& o) const {
        return text == o.text && x == o.x && y == o.y && width == o.width && colour == o.colour;
    }
};
std::vector<Drawn> s_texts;  // every copy, the four shadows first
std::vector<Drawn> s_rects;

std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << "{\"" << d.text << "\", " << d.x << ", " << d.y << ", " << d.width << ", " << std::hex << d.colour
               << std::dec << "}";
}

class DebugViewTest : public OggTest {
protected:
    void SetUp() override {
        OggTest::SetUp();
        g_DebugOverlayDrawer.drawText = [](float x, float y, uint32_t colour, const char* text) {
            s_texts.push_back({text, x, y, 0, colour});
        };
        g_DebugOverlayDrawer.drawRect = [](float x, float y, float w, float h, uint32_t colour) {
            s_rects.push_back({std::to_string(int(h)), x, y, w, colour});
        };
        g_DebugOverlayDrawer.textWidth = [](const char*, size_t length) { return 7.0f * float(length); };
        s_texts.clear();
        s_rects.clear();
    }
    void TearDown() override {
        g_DebugOverlayDrawer = DebugOverlayDrawer{};
        g_DebugOverlayFlags = 0;
        OggTest::TearDown();
    }
    // The texts as shown (the last of each five copies), then forgotten.
    static std::vector<Drawn> Shown() {
        std::vector<Drawn> out;
        for (size_t i = 4; i < s_texts.size(); i += 5) out.push_back(s_texts[i]);
        s_texts.clear();
        return out;
    }
    // The shown texts of the row at y.
    static std::vector<std::string> Row(const std::vector<Drawn>& shown, float y) {
        std::vector<std::string> out;
        for (const Drawn& d : shown)
            if (d.y == y) out.push_back(d.text);
        return out;
    }
};

constexpr uint32_t kWhite = 0xFFFFFFFF, kShadow = 0x0FF00000;

TEST_F(DebugViewTest, WithoutAContextNothingIsDrawn) {
    alcMakeContextCurrent(nullptr);
    DrawAudioDebug();
    alcMakeContextCurrent(context);
    EXPECT_TRUE(s_texts.empty());
    EXPECT_TRUE(s_rects.empty());
    // With one, the titles even when no source plays.
    DrawAudioDebug();
    ASSERT_EQ(s_texts.size(), 10u);
    EXPECT_EQ(s_texts[0], (Drawn{"Audio Debug!", 9, 99, 0, kShadow}));
    EXPECT_EQ(s_texts[4], (Drawn{"Audio Debug!", 10, 100, 0, kWhite}));
    EXPECT_EQ(s_texts[9], (Drawn{"Active Sources", 10, 114, 0, kWhite}));
}

TEST_F(DebugViewTest, ARowPerPlayingPausedOrStoppedSourceInItsColour) {
    const int32_t playing = Audio_PlaySoundSimple(AddPcm(48000, 1000), 1, 0);
    const int32_t paused = Audio_PlaySoundSimple(AddPcm(48000, 1000), 1, 0);
    const int32_t stopped = Audio_PlaySoundSimple(AddPcm(48000, 1000), 1, 0);
    Audio_PauseSound(paused);
    AudioVoice* first = Audio_FindVoice(playing);
    ALSource* source = context->FindSource(AudioVoice_Source(first));
    source->currentGain = 0.5f;
    source->offset = 0x1234;
    alSourceStop(AudioVoice_Source(Audio_FindVoice(stopped)));
    const int32_t buffer = Audio_GetSound(first->soundId)->libraryBuffer;
    DrawAudioDebug();
    const std::vector<Drawn> shown = Shown();
    ASSERT_EQ(shown.size(), 2u + 3u * 7u);  // the titles, then seven columns a row
    const float xs[7] = {10, 31, 52, 73, 94, 129, 241};
    for (int row = 0; row < 3; ++row) {
        const uint32_t colours[3] = {0xFFFFFFFF, 0xFF00FFFF, 0xFF0000FF};
        for (int column = 0; column < 7; ++column) {
            const Drawn& d = shown[size_t(2 + row * 7 + column)];
            EXPECT_EQ(d.x, xs[column]) << d;
            EXPECT_EQ(d.y, 128.0f + 14.0f * float(row)) << d;
            EXPECT_EQ(d.colour, colours[row]) << d;
        }
    }
    EXPECT_EQ(Row(shown, 128), (std::vector<std::string>{std::to_string(source->id), std::to_string(buffer), "0",
                                                         "0", "32768", "pcm       ", "00001234"}));
    EXPECT_TRUE(s_rects.empty());  // none of them has a queue
}

TEST_F(DebugViewTest, ASourceWhoseVoiceIsNotLiveStillShowsItsQueue) {
    const int32_t playing = Audio_PlaySoundSimple(AddPcm(48000, 1000), 1, 0);
    AudioVoice* voice = Audio_FindVoice(playing);
    voice->active = 0;
    // A source no voice uses, with two buffers queued and playing, 100 frames into the first.
    const int32_t queued = Audio_Sources()[Audio_SourceCount() - 1];
    std::vector<int16_t> samples(400, 5);
    ALint buffers[2] = {NewBuffer(AL_FORMAT_MONO16, samples.data(), 800, 48000),
                        NewBuffer(AL_FORMAT_MONO16, samples.data(), 800, 48000)};
    alSourceQueueBuffers(queued, 2, buffers);
    alSourcePlay(queued);
    context->FindSource(queued)->offset = 100;
    DrawAudioDebug();
    const Drawn lastShadow = s_texts[s_texts.size() - 2];
    const std::vector<Drawn> shown = Shown();
    const std::vector<std::string> first = Row(shown, 128);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[1], "-1");
    EXPECT_EQ(first[5], "none      ");
    const std::vector<std::string> second = Row(shown, 142);
    ASSERT_EQ(second.size(), 9u);  // seven columns and the two bars' ids
    EXPECT_EQ(second[0], std::to_string(queued));
    EXPECT_EQ(second[1], "-1");
    EXPECT_EQ(second[3], "2");
    EXPECT_EQ(second[5], "none      ");
    // Bars 100 wide and a line high, 105 apart from x = 4 x 21 + 35 + 3 x 56 + 10, each with its
    // buffer's id 40 in (shadow 0), and the marker at the offset in the current buffer.
    ASSERT_EQ(s_rects.size(), 3u);
    EXPECT_EQ(s_rects[0], (Drawn{"14", 297, 142, 100, 0xFFFFFFFF}));
    EXPECT_EQ(s_rects[1], (Drawn{"14", 297 + 25, 142, 1, 0xFFFF0000}));
    EXPECT_EQ(s_rects[2], (Drawn{"14", 402, 142, 100, 0xFFFFFFFF}));
    EXPECT_EQ(second[7], std::to_string(buffers[0]));
    EXPECT_EQ(second[8], std::to_string(buffers[1]));
    EXPECT_EQ(shown[shown.size() - 1], (Drawn{std::to_string(buffers[1]), 442, 142, 0, 0xFFFF0000}));
    EXPECT_EQ(lastShadow, (Drawn{std::to_string(buffers[1]), 443, 143, 0, 0}));
}

}  // namespace
