// The "Sound.." family as scripts call it: the 96 names in their order with the counts the function
// table keeps, "-noaudio", the deprecated music builtins, MCI_command, arguments that were not
// given, and the overlay's flags word.
#include <cstring>
#include <string>

#include "audio/Audio_Emitter.h"
#include "audio/OggFixture.h"
#include "builtins/Builtins.h"
#include "debug/DebugOverlay.h"
#include "ds/DS_Handles.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"

namespace {

// Drives the audio builtins by name, as a script would, and checks their results, console lines
// and error texts. Register adds the family only when one of its names is not found yet, so each
// test can call it without registering the names twice. The first test compares the function table
// itself with a list of names and counts; the others run on a fixture over OggTest that puts the
// overlay state back afterwards. Several checks depend on which call wrote to the captured console
// first, so the order of calls inside a test matters.
void Register() {
    if (!BuiltinRegistered("audio_debug")) Builtins_RegisterAudio();
}

// Scans the table from id 0 and gives the first exact match, or -1 when the name is not
// registered.
int32_t IdOf(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return id;
    return -1;
}

bool IsUndefined(const BuiltinOutcome& o) { return RValue_Kind(&o.result) == VALUE_UNDEFINED; }

// This test does not use the fixture, so it has to register the family itself.
TEST(AudioBuiltins, TheNinetySixRegisterInTheFamilysOrderWithTheirCounts) {
    Register();
    const struct {
        const char* name;
        int32_t count;
    } family[] = {
        {"MCI_command", 1}, {"audio_listener_position", 3}, {"audio_listener_velocity", 3},
        {"audio_listener_orientation", 6}, {"audio_emitter_position", 4}, {"audio_emitter_velocity", 4},
        {"audio_system", 0}, {"audio_emitter_create", 0}, {"audio_emitter_free", 1}, {"audio_play_sound", 3},
        {"audio_play_sound_on", 4}, {"audio_play_sound_at", 9}, {"audio_falloff_set_model", 1},
        {"audio_stop_sound", 1}, {"audio_pause_sound", 1}, {"audio_resume_sound", 1}, {"audio_pause_all", 0},
        {"audio_resume_all", 0}, {"audio_is_playing", 1}, {"audio_is_paused", 1}, {"audio_exists", 1},
        {"audio_system_is_available", 0}, {"audio_sound_is_playable", 1}, {"audio_master_gain", 1},
        {"audio_emitter_exists", 1}, {"audio_get_type", 1}, {"audio_emitter_gain", 2}, {"audio_emitter_pitch", 2},
        {"audio_emitter_falloff", 4}, {"audio_channel_num", 1}, {"audio_play_music", 2}, {"audio_stop_music", 0},
        {"audio_pause_music", 0}, {"audio_resume_music", 0}, {"audio_music_is_playing", 0},
        {"audio_music_gain", 2}, {"audio_sound_gain", 3}, {"audio_sound_pitch", 2}, {"audio_stop_all", 0},
        {"audio_sound_length", 1}, {"audio_emitter_get_gain", 1}, {"audio_emitter_get_pitch", 1},
        {"audio_emitter_get_x", 1}, {"audio_emitter_get_y", 1}, {"audio_emitter_get_z", 1},
        {"audio_emitter_get_vx", 1}, {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1},
        {"audio_listener_set_position", 4}, {"audio_listener_set_velocity", 4},
        {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1}, {"audio_set_master_gain", 2},
        {"audio_get_master_gain", 1}, {"audio_sound_get_gain", 1}, {"audio_sound_get_pitch", 1},
        {"audio_get_name", 1}, {"audio_sound_set_track_position", 2}, {"audio_sound_get_track_position", 1},
        {"audio_group_load", 1}, {"audio_group_unload", 1}, {"audio_group_is_loaded", 1},
        {"audio_group_load_progress", 1}, {"audio_group_name", 1}, {"audio_group_stop_all", 1},
        {"audio_group_set_gain", 3}, {"audio_create_buffer_sound", 6}, {"audio_free_buffer_sound", 1},
        {"audio_create_play_queue", 3}, {"audio_free_play_queue", 0}, {"audio_queue_sound", 4},
        {"audio_start_recording", 1}, {"audio_stop_recording", 1}, {"audio_get_recorder_count", 0},
        {"audio_get_recorder_info", 1}, {"audio_sound_get_listener_mask", 1}, {"audio_sound_set_listener_mask", 2},
        {"audio_emitter_get_listener_mask", 1}, {"audio_emitter_set_listener_mask", 2},
        {"audio_get_listener_mask", 0}, {"audio_set_listener_mask", 1}, {"audio_get_listener_info", 0},
        {"audio_get_listener_count", 0}, {"audio_create_sync_group", 1}, {"audio_destroy_sync_group", 1},
        {"audio_play_in_sync_group", 4}, {"audio_start_sync_group", 1}, {"audio_pause_sync_group", 1},
        {"audio_resume_sync_group", 1}, {"audio_stop_sync_group", 1}, {"audio_sync_group_get_track_pos", 1},
        {"audio_sync_group_debug", 1}, {"audio_sync_group_is_playing", 1}, {"audio_create_stream", 1},
        {"audio_destroy_stream", 1}, {"audio_debug", 1},
    };
    // The loop below indexes the list up to 95, so a list of another length must stop the test
    // here.
    ASSERT_EQ(sizeof family / sizeof family[0], 96u);
    // The family has to lie in the table without gaps: entry i of the list is expected at id first
    // + i, which puts "audio_debug" at first + 95.
    const int32_t first = IdOf("MCI_command");
    ASSERT_GE(first, 0);
    for (int32_t i = 0; i < 96; ++i) {
        SCOPED_TRACE(family[i].name);
        ASSERT_LT(first + i, BuiltinFunctionCount());
        EXPECT_STREQ(BuiltinFunctionName(first + i), family[i].name);
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        // No row has the count -2, so a lookup that left the output untouched would fail the
        // comparison.
        int32_t count = -2;
        GetBuiltinRecord(first + i, &record, &handler, &count);
        EXPECT_EQ(count, family[i].count);
        EXPECT_NE(handler, nullptr);
    }
}

class AudioBuiltinsTest : public OggTest {
protected:
    void SetUp() override {
        OggTest::SetUp();
        Register();
    }
    void TearDown() override {
        // Both settings are global and would carry over into the next test. The "-noaudio" test,
        // for one, expects the flags to be 0 after a call that must not change them.
        g_DebugOverlayFlags = 0;
        g_OggAudio.SetDebugGroup(-1);
        OggTest::TearDown();
    }
};

TEST_F(AudioBuiltinsTest, WithNoAudioOnlyFourAnswer) {
    // The sound is added before audio is switched off, so the 0 from audio_sound_is_playable below
    // comes from the switch and not from an unknown sound.
    const double sound = AddPcm(4800, 1000);
    Audio_Host().noAudio = [] { return true; };
    LineConsole debug(&g_DebugConsole);
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_play_sound", {ArgReal(sound), ArgReal(1), ArgReal(0)})));
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_music_is_playing", {})));
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_get_recorder_count", {})));
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_debug", {ArgReal(1)})));
    // audio_debug was called with 1, yet the word is still 0: the call ended before the flags were
    // written.
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
    // Availability is still reported as 1 under "-noaudio", so a script cannot detect the switch
    // this way; audio_sound_is_playable does change its answer.
    EXPECT_EQ(CallForReal("audio_system_is_available", {}), 1.0);
    EXPECT_EQ(CallForReal("audio_sound_is_playable", {ArgReal(sound)}), 0.0);
    EXPECT_EQ(CallForReal("audio_stop_recording", {ArgReal(0)}), -1.0);
    // Comparing the whole text also shows that the earlier calls printed nothing, not even the
    // deprecation line of audio_music_is_playing. It has to come before MCI_command, which may
    // print a line of its own.
    EXPECT_EQ(debug.text, "audio_stop_recording : recorder 0 is not currently recording\n");
    BuiltinOutcome mci = CallBuiltin("MCI_command", {ArgText("open x.mp3 alias music")});
    EXPECT_EQ(TakeText(mci), "");
    // The same sound answers once the sound system works.
    Audio_Host().noAudio = [] { return false; };
    EXPECT_EQ(CallForReal("audio_sound_is_playable", {ArgReal(sound)}), 1.0);
    // A successful play gives a number above 400000, well apart from the sound's own index.
    EXPECT_GT(CallForReal("audio_play_sound", {ArgReal(sound), ArgReal(1), ArgReal(0)}), 400000.0);
}

TEST_F(AudioBuiltinsTest, TheMusicBuiltinsOnlySayTheyAreDeprecated) {
    const struct {
        const char* name;
        int args;
        // Set for the one builtin that answers 0; the others leave an undefined result.
        bool zero;
    } cases[] = {
        {"audio_play_music", 2, false},      {"audio_stop_music", 0, false}, {"audio_pause_music", 0, false},
        {"audio_resume_music", 0, false},    {"audio_music_is_playing", 0, true},
        {"audio_music_gain", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row lets the text be compared exactly, so a second line or one
        // left from the previous row would fail.
        LineConsole debug(&g_DebugConsole);
        std::vector<RValue> args;
        for (int i = 0; i < c.args; ++i) args.push_back(ArgReal(0));
        BuiltinOutcome out = CallBuiltin(c.name, args);
        EXPECT_EQ(debug.text, std::string(c.name) + " :: deprecated function\n");
        if (c.zero)
            EXPECT_EQ(out.Real(), 0.0);
        else
            EXPECT_TRUE(IsUndefined(out));
    }
}

TEST_F(AudioBuiltinsTest, MCICommandAnswersEmptyAndSaysSoOnce) {
    LineConsole debug(&g_DebugConsole);
    // Both commands share one capture, so a message printed on every call would give two lines and
    // break the limit below.
    for (const char* command : {"status cdaudio mode", "play music"}) {
        BuiltinOutcome out = CallBuiltin("MCI_command", {ArgText(command)});
        EXPECT_EQ(TakeText(out), "");
    }
    EXPECT_LE(debug.lines.size(), 1u);  // once for the whole run: an earlier test may have said it
}

TEST_F(AudioBuiltinsTest, HandlersReadTheirArgumentsThoughRegisteredWithNone) {
    // The table holds a count of 0 for this builtin and for audio_free_play_queue, yet both use
    // the argument passed here. The recorded count therefore does not tell how many arguments a
    // handler reads.
    const double info = CallForReal("audio_get_listener_info", {ArgReal(0)});
    EXPECT_GE(info, 0.0);
    // The result is a handle to a map, so it must be found among the live maps, not just be a
    // non-negative number.
    EXPECT_NE(g_DsMaps.Get(int32_t(info)), nullptr);
    const double queue = CallForReal("audio_create_play_queue", {ArgReal(4), ArgReal(48000), ArgReal(0)});
    // Queue ids start at 200000. The test stops here on a smaller one, since the calls below would
    // then free something that is not a queue.
    ASSERT_GE(queue, 200000.0);
    EXPECT_EQ(CallForReal("audio_free_play_queue", {ArgReal(queue)}), 1.0);
    // The first call released the queue, so the same id is no longer known and the answer is 0
    // instead of an error.
    EXPECT_EQ(CallForReal("audio_free_play_queue", {ArgReal(queue)}), 0.0);
}

TEST_F(AudioBuiltinsTest, AnArgumentNotGivenReadsAsUndefined) {
    // Nothing lies past the arguments given: each call gets exactly its own, and a missing one is
    // the undefined value, refused by the reader with its text.
    const struct {
        const char* name;
        // The argument named in the error is the one right after those given: 0 given names
        // argument 1, and 8 given names argument 9.
        int given;
        const char* error;
    } cases[] = {
        {"audio_get_listener_info", 0, "argument 1 incorrect type (undefined)"},
        {"audio_free_play_queue", 0, "argument 1 incorrect type (undefined)"},
        {"audio_play_sound_at", 8, "argument 9 incorrect type (undefined)"},
        {"audio_create_stream", 0, "argument 1 incorrect type (undefined)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RValue> args;
        // Zeros are valid numbers for the readers, so the first argument to be refused is the one
        // that was not given.
        for (int i = 0; i < c.given; ++i) args.push_back(ArgReal(0));
        BuiltinOutcome out = CallBuiltin(c.name, args);
        // Only part of the message is compared, so the text around it may differ between builtins.
        EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
        RValue_Free(&out.result);
    }
}

TEST_F(AudioBuiltinsTest, TheDebugBuiltinsReplaceTheWholeFlagsWord) {
    // The word starts with a value that neither call below asks for by itself, so equality with a
    // single constant shows that the old contents were replaced and not combined.
    g_DebugOverlayFlags = 2;
    EXPECT_EQ(CallForReal("audio_debug", {ArgReal(1)}), 0.0);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayAudio);
    // 0 is a group number here and turns the display on, whereas 0 passed to audio_debug turns it
    // off. A negative number is what clears the word, as the last call shows.
    EXPECT_EQ(CallForReal("audio_sync_group_debug", {ArgReal(0)}), 0.0);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlaySyncGroup);
    EXPECT_EQ(CallForReal("audio_debug", {ArgReal(0.5)}), 0.0);  // 0 as an int: off
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
    CallForReal("audio_sync_group_debug", {ArgReal(2)});
    CallForReal("audio_sync_group_debug", {ArgReal(-1)});
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
}

}  // namespace
