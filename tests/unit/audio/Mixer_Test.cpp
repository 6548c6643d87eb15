// The mixer through the manual null device: samples rendered and read back, never timed.
// Resampling, the end of a buffer, loops and queues, start alignment, conversion and clipping,
// gain ramps, and the reads of a resampler stepping far past a short looping buffer.
#include <algorithm>
#include <memory>
#include <vector>

#include "AudioFixture.h"
#include "platform/Console.h"
#include "support/LineConsole.h"

namespace {

class MixerTest : public ALContextTest {
protected:
    void SetUp() override {
        ALContextTest::SetUp();
        alSetLastMixTime(0);  // no start alignment unless a test asks for it
    }
    void UseFormat(ALenum format) {
        device->format = format;
        SetSpeakerLayout(device);
    }
    std::vector<int16_t> Render16(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * size_t(device->channelCount), -1);
        device->Render(out.data(), frames);
        return out;
    }
    std::vector<float> RenderFloat(uint32_t frames) {
        std::vector<float> out(size_t(frames) * size_t(device->channelCount), -9.0f);
        device->Render(out.data(), frames);
        return out;
    }
    // A playing head-relative source at the listener over a copy of `samples`.
    template <class T>
    ALint Play(ALenum format, const std::vector<T>& samples, ALsizei frequency = 48000, bool direct = false) {
        auto* data = new std::vector<T>(samples);
        keep.emplace_back(data, [](void* p) { delete static_cast<std::vector<T>*>(p); });
        ALint b = NewBuffer(format, data->data(), ALsizei(data->size() * sizeof(T)), frequency);
        ALint s = NewSource();
        alSourcei(s, AL_BUFFER, b);
        alSourcei(s, AL_SOURCE_RELATIVE, 1);
        if (direct) alSourcei(s, AL_SOURCE_DIRECT, 1);
        alSourcePlay(s);
        return s;
    }
    template <class T>
    ALint PlayConstant(ALenum format, T value, size_t samples, ALsizei frequency = 48000,
                       bool direct = false) {
        return Play(format, std::vector<T>(samples, value), frequency, direct);
    }
    ALSource* Source(ALint id) { return context->FindSource(id); }

    std::vector<std::unique_ptr<void, void (*)(void*)>> keep;
};

}  // namespace

TEST_F(MixerTest, ASourceAtTheListenerGetsItsGainOverRootTwoOnEachSide) {
    struct Case {
        const char* name;
        ALenum format;
        int16_t left, right;
    } cases[] = {
        {"mono8 192", AL_FORMAT_MONO8, 11585, 11585},
        {"mono16 16384", AL_FORMAT_MONO16, 11585, 11585},
        {"mono float 0.5", AL_FORMAT_MONO_FLOAT32, 11585, 11585},
        {"stereo16 16384 | 0: each side stays on its side", AL_FORMAT_STEREO16, 11585, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALint s = 0;
        if (c.format == AL_FORMAT_MONO8)
            s = PlayConstant<uint8_t>(c.format, 192, 4800);
        else if (c.format == AL_FORMAT_MONO16)
            s = PlayConstant<int16_t>(c.format, 16384, 4800);
        else if (c.format == AL_FORMAT_MONO_FLOAT32)
            s = PlayConstant<float>(c.format, 0.5f, 4800);
        else {
            std::vector<int16_t> frames(9600);
            for (size_t i = 0; i < frames.size(); i += 2) frames[i] = 16384;
            s = Play(c.format, frames);
        }
        for (int block = 0; block < 2; ++block) {
            std::vector<int16_t> out = Render16(1600);
            for (size_t f = 0; f < 1600; ++f) {
                ASSERT_EQ(out[2 * f], c.left) << "block " << block << " frame " << f;
                ASSERT_EQ(out[2 * f + 1], c.right) << "block " << block << " frame " << f;
            }
        }
        EXPECT_EQ(Source(s)->offset, 3200u);
        alSourceStop(s);
    }
}

TEST_F(MixerTest, AnotherRateStepsByTheRatioAndInterpolates) {
    // A ramp 0, 2, 4, ... at 22050 Hz: step 7526, so frame t reads position t x 7526 / 16384.
    std::vector<int16_t> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(2 * i);
    ALint s = Play(AL_FORMAT_MONO16, ramp, 22050, true);
    UseFormat(AL_FORMAT_MONO_FLOAT32);
    std::vector<float> out = RenderFloat(100);
    for (uint32_t t = 0; t < 100; ++t) {
        double position = double(t) * 7526.0 / 16384.0;
        EXPECT_NEAR(out[t], 2.0 * position / 32768.0, 1e-6) << t;
    }
    EXPECT_EQ(Source(s)->offset, (100u * 7526u) >> 14);
    EXPECT_EQ(Source(s)->fraction, (100u * 7526u) & 0x3FFFu);
}

TEST_F(MixerTest, BuffersEndLoopAndQueueAsTheAdvanceMovesThem) {
    // Non-looping: 99 frames come out, the rest of the block is silent, and the source stops.
    ALint once = PlayConstant<int16_t>(AL_FORMAT_MONO16, 16384, 100);
    std::vector<int16_t> out = Render16(128);
    for (size_t f = 0; f < 128; ++f) ASSERT_EQ(out[2 * f], f < 99 ? 11585 : 0) << f;
    EXPECT_EQ(State(once), AL_STOPPED);
    EXPECT_EQ(Source(once)->offset, 0u);
    alSourceStop(once);

    // Looping: sound on every frame, and 150 frames end 50 frames in.
    ALint loop = PlayConstant<int16_t>(AL_FORMAT_MONO16, 16384, 100);
    alSourcei(loop, AL_LOOPING, 1);
    out = Render16(150);
    for (size_t f = 0; f < 150; ++f) ASSERT_EQ(out[2 * f], 11585) << f;
    EXPECT_EQ(State(loop), AL_PLAYING);
    EXPECT_EQ(Source(loop)->offset, 50u);
    alSourceStop(loop);

    // Queued: the second buffer takes over at offset 50; the queue's end stops the source.
    std::vector<int16_t> first(100, 8192), second(100, 16384);
    ALint buffers[2] = {NewBuffer(AL_FORMAT_MONO16, first.data(), 200, 48000),
                        NewBuffer(AL_FORMAT_MONO16, second.data(), 200, 48000)};
    ALint q = NewSource();
    alSourcei(q, AL_SOURCE_RELATIVE, 1);
    alSourceQueueBuffers(q, 2, buffers);
    alSourcePlay(q);
    out = Render16(150);
    for (size_t f = 0; f < 150; ++f) ASSERT_EQ(out[2 * f], f < 100 ? 5792 : 11585) << f;
    EXPECT_EQ(Source(q)->currentBuffer, context->FindBuffer(buffers[1]));
    EXPECT_EQ(Source(q)->offset, 50u);
    EXPECT_EQ(Source(q)->buffersProcessed, 1);
    Render16(60);
    EXPECT_EQ(State(q), AL_STOPPED);
    EXPECT_EQ(Source(q)->buffersProcessed, 2);
    EXPECT_EQ(Source(q)->currentBuffer, nullptr);
}

TEST_F(MixerTest, APlayStampedAfterTheLastMixStartsThatFarIntoTheBlock) {
    const int64_t lastMix = 1000000;
    ALint s = PlayConstant<int16_t>(AL_FORMAT_MONO16, 16384, 4800);
    alSetLastMixTime(lastMix);
    Source(s)->startTime = lastMix + 5000;
    std::vector<int16_t> out = Render16(1600);
    for (size_t f = 0; f < 1600; ++f) ASSERT_EQ(out[2 * f], f < 240 ? 0 : 11585) << f;
    EXPECT_EQ(Source(s)->partialFrames, 1360);
    EXPECT_EQ(Source(s)->offset, 1360u);

    // Once under way (offset above 0) a source is never delayed again.
    alSetLastMixTime(lastMix);
    out = Render16(1600);
    EXPECT_EQ(out[0], 11585);
    EXPECT_EQ(Source(s)->partialFrames, 0);
    EXPECT_EQ(Source(s)->offset, 2960u);
}

TEST_F(MixerTest, SumsClipOnSixteenBitDevicesAndStayWholeOnFloatDevices) {
    struct Case {
        float a, b;  // two direct sources, one gain each: the channel carries a + b
        int16_t sixteen;
    } cases[] = {
        {0.75f, 0.75f, 32767}, {-0.75f, -0.75f, -32768}, {0.25f, 0.25f, 16384}, {0.5f, -0.25f, 8192}};
    for (ALenum format : {AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32}) {
        UseFormat(format);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "format " << std::hex << format << std::dec << ": " << c.a << " + " << c.b);
            ALint s[2] = {PlayConstant<float>(AL_FORMAT_MONO_FLOAT32, c.a, 480, 48000, true),
                          PlayConstant<float>(AL_FORMAT_MONO_FLOAT32, c.b, 480, 48000, true)};
            if (format == AL_FORMAT_STEREO16) {
                std::vector<int16_t> out = Render16(16);
                for (int16_t v : out) ASSERT_EQ(v, c.sixteen);
            } else {
                std::vector<float> out = RenderFloat(16);
                for (float v : out) ASSERT_FLOAT_EQ(v, c.a + c.b);
            }
            for (ALint id : s) alSourceStop(id);
        }
    }
}

TEST_F(MixerTest, AGainChangeIsRampedOverTheNextBlockButNotTheFirstMix) {
    UseFormat(AL_FORMAT_MONO_FLOAT32);
    ALint s = PlayConstant<float>(AL_FORMAT_MONO_FLOAT32, 1.0f, 1000, 48000, true);
    alSourcef(s, AL_GAIN, 0.5f);  // set before the first mix: it plays at once, no ramp
    std::vector<float> out = RenderFloat(100);
    for (float v : out) ASSERT_FLOAT_EQ(v, 0.5f);

    alSourcef(s, AL_GAIN, 1.0f);
    RenderFloat(100);
    alSourcef(s, AL_GAIN, 0.0f);
    out = RenderFloat(100);
    for (uint32_t t = 0; t < 100; ++t) EXPECT_NEAR(out[t], 1.0 - 0.01 * t, 1e-6) << t;
    out = RenderFloat(100);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST_F(MixerTest, QuietUnchangingChannelsAddNothing) {
    // A stereo source whose gain stays at 0.001 or below is skipped, block after block.
    UseFormat(AL_FORMAT_STEREO_FLOAT32);
    ALint s = PlayConstant<float>(AL_FORMAT_STEREO_FLOAT32, 1.0f, 960, 48000, true);
    alSourcef(s, AL_GAIN, 0.001f);  // before the first mix
    for (int block = 0; block < 2; ++block)
        for (float v : RenderFloat(100)) ASSERT_EQ(v, 0.0f);
    // Just above the threshold it plays.
    alSourcef(s, AL_GAIN, 0.002f);
    RenderFloat(100);
    for (float v : RenderFloat(100)) ASSERT_FLOAT_EQ(v, 0.002f);
}

TEST_F(MixerTest, FormatsWithoutAResamplerAreSkippedButStillAdvance) {
    LineConsole debug(&g_DebugConsole);
    ALint s = PlayConstant<double>(AL_FORMAT_MONO_DOUBLE_EXT, 0.5, 100);
    for (int16_t v : Render16(64)) ASSERT_EQ(v, 0);
    EXPECT_EQ(debug.text, "no mixing function for 1 source channels 8 source bytes\n");
    EXPECT_EQ(State(s), AL_PLAYING);
    EXPECT_EQ(Source(s)->offset, 64u);
    Render16(64);
    EXPECT_EQ(State(s), AL_STOPPED);
}

TEST_F(MixerTest, AFastStepOverAShortLoopStaysInsideTheBuffer) {
    // A 10-frame loop at pitch 256 jumps 256 frames a step: every read lands on one of the
    // buffer's own samples (AddressSanitizer watches the rest), and the advance of a whole block,
    // 256 x 16384 x 1601 positions, does not wrap 32 bits.
    UseFormat(AL_FORMAT_MONO_FLOAT32);
    std::vector<float> data(10);
    for (size_t i = 0; i < data.size(); ++i) data[i] = float(i + 1) / 16.0f;
    ALint b = NewBuffer(AL_FORMAT_MONO_FLOAT32, data.data(), 40, 48000);
    ALint s = NewSource();
    alSourcei(s, AL_BUFFER, b);
    alSourcei(s, AL_LOOPING, 1);
    alSourcei(s, AL_SOURCE_DIRECT, 1);
    alSourcePlay(s);
    Source(s)->pitch = 256.0f;
    std::vector<float> out = RenderFloat(1601);
    for (uint32_t t = 0; t < 1601; ++t) ASSERT_FLOAT_EQ(out[t], data[(t * 256) % 10]) << t;
    EXPECT_EQ(Source(s)->offset, (1601u * 256u) % 10u);
    EXPECT_EQ(State(s), AL_PLAYING);
}

TEST_F(MixerTest, StereoSourcesSpreadOverEveryLayout) {
    // Left 0.25, right 0.5, centred at gain 1 on every channel: each output channel carries its
    // weights' share of the two sides.
    const float L = 0.25f, R = 0.5f, C = 0.5f * (L + R);
    struct Case {
        ALenum format;
        std::vector<float> frame;
    } cases[] = {
        {AL_FORMAT_MONO_FLOAT32, {C}},
        {AL_FORMAT_STEREO_FLOAT32, {L, R}},
        {AL_FORMAT_QUAD32, {L, R, L, R}},
        {AL_FORMAT_51CHN32, {L, R, C, C, L, R}},
        {AL_FORMAT_61CHN32, {0, 0, 0, 0, 0, 0, 0}},  // no weights for seven channels: silent
        {AL_FORMAT_71CHN32, {L, R, C, C, L, R, L, R}},
    };
    std::vector<float> frames(200);
    for (size_t i = 0; i < frames.size(); i += 2) {
        frames[i] = L;
        frames[i + 1] = R;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << std::hex << c.format);
        UseFormat(c.format);
        ALint s = Play(AL_FORMAT_STEREO_FLOAT32, frames, 48000, true);
        std::vector<float> out = RenderFloat(8);
        for (size_t f = 0; f < 8; ++f)
            for (size_t o = 0; o < c.frame.size(); ++o)
                ASSERT_FLOAT_EQ(out[f * c.frame.size() + o], c.frame[o]) << f;
        alSourceStop(s);
    }
}

TEST_F(MixerTest, TheVectorPathGivesTheScalarPathsSamples) {
    // Voices of a noisy 16-bit mono or stereo sound (every pair of neighbours differs), each with its own pitch
    // and place, moving, rendered as floats through the vector paths (resampling, mixing with
    // held and ramped gains) and through the scalar paths from the same start: every sample must
    // be the same.
    struct Case {
        const char* name;
        ALsizei rate;
        float pitch;  // of the first voice; each further voice 0.037 higher
        int32_t frames;
        int32_t loopStart;  // -1: not looping
        int voices;
        uint32_t block;
        int blocks;
        ALenum format = AL_FORMAT_MONO16;
    } cases[] = {
        {"44.1 kHz, long sound", 44100, 1.0f, 44100, -1, 3, 1024, 4},
        {"22.05 kHz, slowed", 22050, 0.61f, 20000, -1, 2, 1023, 3},
        {"96 kHz, raised", 96000, 1.7f, 30000, -1, 2, 1000, 3},
        {"fast over a short loop", 44100, 3.3f, 41, 0, 2, 1024, 3},
        {"loop from the middle", 32000, 0.93f, 1500, 700, 4, 999, 5},
        {"loop of three frames", 44100, 0.5f, 5, 2, 1, 256, 2},
        {"the buffer ends in the block", 44100, 1.1f, 1777, -1, 3, 1024, 3},
        {"ends within four frames", 11025, 1.3f, 6, -1, 2, 64, 2},
        {"odd block sizes, many voices", 44100, 0.9f, 9000, 100, 17, 7, 40},
        {"the device's own rate at pitch one", 48000, 1.0f, 5000, 10, 2, 512, 3},
        {"stereo, 44.1 kHz", 44100, 1.0f, 9000, -1, 3, 1024, 3, AL_FORMAT_STEREO16},
        {"stereo over a short loop, odd blocks", 22050, 1.9f, 33, 5, 2, 333, 4, AL_FORMAT_STEREO16},
        {"stereo ending in the block", 48000, 0.77f, 1001, -1, 2, 1024, 2, AL_FORMAT_STEREO16},
    };
    UseFormat(AL_FORMAT_STEREO_FLOAT32);
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t channels = c.format == AL_FORMAT_STEREO16 ? 2 : 1;
        std::vector<int16_t> sound(size_t(c.frames) * channels);
        for (int16_t& v : sound) v = int16_t((seed = seed * 1664525u + 1013904223u) >> 16);
        std::vector<float> rendered[2];
        for (int vector = 0; vector < 2; ++vector) {
            AL_SetVectorMixing(vector == 1);
            std::vector<ALint> sources;
            for (int v = 0; v < c.voices; ++v) {
                ALint b = NewBuffer(c.format, sound.data(), ALsizei(sound.size() * 2), c.rate);
                if (c.loopStart >= 0) context->FindBuffer(b)->loopStart = c.loopStart;
                ALint s = NewSource();
                alSourcei(s, AL_BUFFER, b);
                alSourcei(s, AL_LOOPING, c.loopStart >= 0);
                alSourcef(s, AL_PITCH, c.pitch + 0.037f * float(v));
                alSource3f(s, AL_POSITION, float(v % 3) - 1.0f, 0.0f, -1.0f);
                alSourcePlay(s);
                sources.push_back(s);
            }
            for (int block = 0; block < c.blocks; ++block) {
                // The voices move every block, so their gains ramp through the next.
                for (size_t v = 0; v < sources.size(); ++v)
                    alSource3f(sources[v], AL_POSITION, float(v % 3) - 1.0f + 0.4f * float(block), 0.0f, -1.0f);
                std::vector<float> out = RenderFloat(c.block);
                rendered[vector].insert(rendered[vector].end(), out.begin(), out.end());
            }
            for (ALint s : sources) alSourceStop(s);
            alDeleteSources(ALsizei(sources.size()), sources.data());
        }
        AL_SetVectorMixing(true);
        ASSERT_EQ(rendered[0].size(), rendered[1].size());
        bool heard = false;
        for (size_t i = 0; i < rendered[0].size(); ++i) {
            ASSERT_EQ(rendered[1][i], rendered[0][i]) << "sample " << i;
            heard = heard || rendered[0][i] != 0.0f;
        }
        EXPECT_TRUE(heard);
    }
}
