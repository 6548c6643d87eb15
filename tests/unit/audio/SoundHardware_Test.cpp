// The sound layer's start-up: Audio_Init opens the device and context through SoundHardware
// unless "-noaudio" is set, and sets up sources, distance model and listener only when the
// game's options switch sound on. These tests share the process-wide device state, so each
// closes what it opened.
#include "audio/SoundHardware.h"

#include <gtest/gtest.h>

#include "audio/Audio_Main.h"
#include "audio/al/ALInternal.h"
#include "support/LineConsole.h"

namespace {

bool s_noAudio = false;
bool s_optionsEnable = false;

class SoundStartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        Audio_Host().noAudio = [] { return s_noAudio; };
        Audio_Host().optionsEnable = [] { return s_optionsEnable; };
        alGetError();
    }
    void TearDown() override {
        if (AudioDevice_IsOpen()) {
            EXPECT_TRUE(AudioDevice_Close());
        }
        Audio_Host() = AudioHost{};
        s_noAudio = s_optionsEnable = false;
    }
};

}  // namespace

TEST_F(SoundStartUpTest, NoAudioOpensNoDevice) {
    s_noAudio = true;
    s_optionsEnable = true;
    Audio_Init();
    EXPECT_FALSE(AudioDevice_IsOpen());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(Audio_IsEnabled());
}

TEST_F(SoundStartUpTest, OptionsOffOpensTheDeviceButLeavesSoundOff) {
    Audio_Init();
    EXPECT_TRUE(AudioDevice_IsOpen());
    EXPECT_EQ(alcGetCurrentContext(), AudioDevice_Context());
    EXPECT_FALSE(Audio_IsEnabled());
    EXPECT_EQ(alcGetCurrentContext()->sourceHead, nullptr);
}

TEST_F(SoundStartUpTest, EnabledStartUpMakesSourcesAndPlacesTheListener) {
    s_optionsEnable = true;
    LineConsole debug(&g_DebugConsole);
    Audio_Init();
    ASSERT_TRUE(Audio_IsEnabled());
    ALCcontext* ctx = alcGetCurrentContext();
    ASSERT_NE(ctx, nullptr);
    // Voice limit + 1 sources (128 in a fresh process), and the limit becomes their count.
    int32_t count = Audio_SourceCount();
    EXPECT_GE(count, 128);
    EXPECT_EQ(Audio_VoiceLimit(), count);
    EXPECT_EQ(Audio_Sources()[0], 1);
    EXPECT_EQ(Audio_Sources()[count - 1], count);
    EXPECT_EQ(ctx->distanceModel, AL_INVERSE_DISTANCE);
    EXPECT_FLOAT_EQ(ctx->listenerForward[2], 1.0f);
    EXPECT_FLOAT_EQ(ctx->listenerUp[1], 1.0f);
    EXPECT_TRUE(debug.text.empty()) << debug.text;
    EXPECT_STREQ(alcGetString(alcGetContextsDevice(ctx), ALC_DEVICE_SPECIFIER), "KQOpenAL Device");
    // A restart runs the start-up again: the device stays, nothing is made twice.
    Audio_Init();
    EXPECT_EQ(alcGetCurrentContext(), ctx);
    EXPECT_EQ(Audio_SourceCount(), count);
    // A context opened again after a close gets as many sources as before, not one more.
    ASSERT_TRUE(AudioDevice_Close());
    Audio_Init();
    ASSERT_TRUE(Audio_IsEnabled());
    EXPECT_EQ(Audio_SourceCount(), count);
    EXPECT_EQ(Audio_VoiceLimit(), count);
}

TEST_F(SoundStartUpTest, SecondOpenIsRefusedAndChangesNothing) {
    int count = 0;
    char* none[1] = {nullptr};
    ASSERT_TRUE(AudioDevice_Open(&count, none));
    ALCcontext* ctx = AudioDevice_Context();
    EXPECT_FALSE(AudioDevice_Open(&count, none));
    EXPECT_EQ(AudioDevice_Context(), ctx);
    EXPECT_EQ(alcGetCurrentContext(), ctx);
    EXPECT_TRUE(AudioDevice_Close());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(AudioDevice_Close());
    // Exactly one of the two arguments missing.
    EXPECT_FALSE(AudioDevice_Open(&count, nullptr));
    EXPECT_FALSE(AudioDevice_Open(nullptr, none));
    EXPECT_FALSE(AudioDevice_IsOpen());
    EXPECT_TRUE(AudioDevice_Open(nullptr, nullptr));
}

TEST_F(SoundStartUpTest, PendingErrorsAreReported) {
    LineConsole debug(&g_DebugConsole);
    al_SetError(AL_INVALID_ENUM);
    SoundHardware_CheckError();
    al_SetError(AL_INVALID_VALUE);
    Audio_CheckError("Audio_Init");
    SoundHardware_CheckError();  // nothing left
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"AL Error : 0000a002(40962)\n",
                                                     "OpenAL error: 40963 (Audio_Init)\n"}));
}
