// The "Sound.." family: the sound system's 96 builtins (audio_*, and MCI_command), registered from
// one table in the family's order with the argument counts the function table keeps. Each reads
// its arguments by position, calls one operation and stores its answer; with "-noaudio" a builtin
// leaves its result undefined, except audio_sound_is_playable (0), audio_system_is_available (1),
// audio_stop_recording and MCI_command, which run regardless. Some registered counts are below
// what the handler reads, and compiled code may pass fewer arguments than registered: an
// argument that was not given reads as undefined, never past the ones given.
#include "audio/Audio_BufferSound.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "platform/Console.h"

namespace {

// The "-noaudio" rule: the wrapped handler runs only while the sound system may; otherwise the
// result stays undefined and no argument is read. Every row but the four that run regardless
// wraps its handler in this.
template <BuiltinHandler Handler>
BUILTIN(Audible) {
    // The test is made on each call, not at registration, so the family's names and argument
    // counts are registered alike with and without sound.
    if (Audio_NoAudio()) return;
    // Handler is a template argument, so each wrapped row gets a function of its own with the
    // plain builtin signature. The table therefore needs no extra column saying which rows are
    // silenced.
    Handler(result, self, other, argc, args);
}

// Most handlers read one int and call one operation, storing its answer (bools as 1 or 0).
template <auto Op>
BUILTIN(F_AnswerOfInt) {
    // Because Op is an auto parameter, one template takes operations with different answer types,
    // as long as the answer converts to double. An operation that answers a text cannot be bound
    // here; F_GetName and F_GroupName exist for that.
    SetReal(result, double(Op(ParamI32(args, argc, 0))));
}
// For operations that answer nothing: the result is left as the caller handed it in. The pointer
// type is spelled out, so binding an operation that returns a value fails to compile instead of
// silently dropping its answer.
template <void (*Op)(int32_t)>
BUILTIN(F_ActOnInt) {
    Op(ParamI32(args, argc, 0));
}
// The form for operations without arguments whose answer the script wants, such as a count or a
// new emitter's handle. Arguments a script passes anyway are not looked at.
template <auto Op>
BUILTIN(F_Answer) {
    SetReal(result, double(Op()));
}
// Takes only operations declared with no parameters at all. One with a default argument does not
// match this pointer type and needs a handler of its own.
template <void (*Op)()>
BUILTIN(F_Act) {
    Op();
}
// An int and three reals (positions and velocities of emitters and listeners).
template <void (*Op)(int32_t, double, double, double)>
BUILTIN(F_IntThreeReals) {
    // The id comes first and the reals follow: audio_emitter_position(2, 10, 20, 0) becomes
    // Audio_SetEmitterPosition(2, 10.0, 20.0, 0.0). The audio_listener_set_* rows use the same
    // form with the listener as the id.
    Op(ParamI32(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3));
}
// The listener-0 forms: three reals only.
template <void (*Op)(int32_t, double, double, double)>
BUILTIN(F_ListenerThreeReals) {
    // The reals start at argument 0 here, one place earlier than in F_IntThreeReals. Thus
    // audio_listener_position(1, 2, 3) and audio_listener_set_position(0, 1, 2, 3) make the same
    // call.
    Op(0, ParamReal(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2));
}
// Serves the emitter gain and pitch and audio_set_master_gain, which take their value through
// ParamReal. The sound and group gains go through ParamF32 and so have their own handlers.
template <void (*Op)(int32_t, double)>
BUILTIN(F_IntReal) {
    Op(ParamI32(args, argc, 0), ParamReal(args, argc, 1));
}
// Serves the two listener-mask setters: argument 0 picks the sound or emitter, argument 1 is the
// mask. Nothing is stored in the result.
template <void (*Op)(int32_t, int32_t)>
BUILTIN(F_IntInt) {
    Op(ParamI32(args, argc, 0), ParamI32(args, argc, 1));
}

BUILTIN(F_ListenerOrientation) {
    // Listener 0 is fixed, so the six reals sit at arguments 0 to 5. F_ListenerSetOrientation
    // calls the same operation with each of them one place later.
    Audio_SetListenerOrientation(0, ParamReal(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2),
                                 ParamReal(args, argc, 3), ParamReal(args, argc, 4), ParamReal(args, argc, 5));
}
BUILTIN(F_ListenerSetOrientation) {
    // Argument 0 names the listener, which moves the reals to 1 to 6. A change to the order of the
    // six must be made in F_ListenerOrientation as well, or the two builtins stop agreeing.
    Audio_SetListenerOrientation(ParamI32(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3),
                                 ParamReal(args, argc, 4), ParamReal(args, argc, 5), ParamReal(args, argc, 6));
}
BUILTIN(F_PlaySound) {
    SetReal(result, Audio_PlaySoundSimple(ParamI32(args, argc, 0), ParamReal(args, argc, 1), ParamI32(args, argc, 2)));
}
// The order differs from F_PlaySound: there the real is argument 1, between two ints, while here
// three ints come first and the real is last. The two handlers cannot share a reader.
BUILTIN(F_PlaySoundOn) {
    SetReal(result, Audio_PlaySound(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), ParamReal(args, argc, 3)));
}
BUILTIN(F_PlaySoundAt) {
    // The ints are arguments 0 and 7; 1 to 6 and 8 are reals. C++ does not fix the order in which
    // a call's arguments are evaluated, so no read here may depend on another having happened
    // first.
    SetReal(result, Audio_PlaySoundAt(ParamI32(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3),
                                      ParamReal(args, argc, 4), ParamReal(args, argc, 5), ParamReal(args, argc, 6),
                                      ParamI32(args, argc, 7), ParamReal(args, argc, 8)));
}
// With "-noaudio" too.
BUILTIN(F_SystemIsAvailable) { SetReal(result, 1); }
// With "-noaudio" too: the operation itself refuses then.
BUILTIN(F_SoundIsPlayable) { SetFlag(result, Audio_Exists(ParamI32(args, argc, 0))); }
// The short form of audio_set_master_gain with its first argument fixed at 0:
// audio_master_gain(0.5) makes the same call as audio_set_master_gain(0, 0.5).
BUILTIN(F_MasterGain) { Audio_SetMasterGain(0, ParamReal(args, argc, 0)); }
BUILTIN(F_EmitterFalloff) {
    Audio_SetEmitterFalloff(ParamI32(args, argc, 0), ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3));
}
// The middle value is read with ParamF32, unlike the emitter and master gains, which use
// ParamReal. F_GroupSetGain reads its three arguments in the same pattern.
BUILTIN(F_SoundGain) { Audio_SetSoundGain(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamI32(args, argc, 2)); }
BUILTIN(F_SoundPitch) { Audio_SetSoundPitch(ParamI32(args, argc, 0), ParamF32(args, argc, 1)); }
// F_Act cannot bind this operation because it takes an argument, so the flag is supplied here and
// scripts have no way to choose it.
BUILTIN(F_StopAll) { Audio_StopAll(false); }
// One handler for six rows: kCoordinate 0, 1 or 2 picks x, y or z, and kVelocity picks velocity
// over position. The index is not checked, so a new row must stay within 0 to 2, the size of the
// array below.
template <int kCoordinate, bool kVelocity>
BUILTIN(F_EmitterGetCoordinate) {
    double out[3];
    // kVelocity is known at compile time, so each instance makes just one of the two calls. Both
    // branches must still compile in every instance, since this is a plain if.
    if (kVelocity)
        Audio_GetEmitterVelocity(ParamI32(args, argc, 0), out);
    else
        Audio_GetEmitterPosition(ParamI32(args, argc, 0), out);
    // Only one number of the three is kept: <2, false> stores out[2] for audio_emitter_get_z. A
    // script that wants the whole position makes three calls, each fetching it anew.
    SetReal(result, out[kCoordinate]);
}
BUILTIN(F_GetName) { SetText(result, Audio_GetName(ParamI32(args, argc, 0))); }
BUILTIN(F_SoundSetTrackPosition) { Audio_SetTrackPosition(ParamI32(args, argc, 0), ParamF32(args, argc, 1)); }

BUILTIN(F_GroupName) { SetText(result, AudioGroup_GetName(ParamI32(args, argc, 0))); }
BUILTIN(F_GroupSetGain) { AudioGroup_SetGain(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamI32(args, argc, 2)); }
BUILTIN(F_CreateBufferSound) {
    // The six ints pass on in the script's order without a check here, so judging them is left to
    // the operation, and its answer is stored whatever it is.
    SetReal(result, Audio_CreateBufferSound(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2),
                                            ParamI32(args, argc, 3), ParamI32(args, argc, 4), ParamI32(args, argc, 5)));
}
BUILTIN(F_CreatePlayQueue) {
    SetReal(result, Audio_CreatePlayQueue(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2)));
}

BUILTIN(F_QueueSound) {
    SetReal(result, Audio_QueueSound(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3)));
}
BUILTIN(F_CreateStream) { SetReal(result, Audio_CreateStream(ParamText(args, argc, 0))); }
// The number becomes a flag by being above zero, not by being nonzero: 1 gives true, while 0 and
// -1 both give false. F_Debug reads its switch the same way.
BUILTIN(F_CreateSyncGroup) { SetReal(result, Audio_CreateSyncGroup(ParamI32(args, argc, 0) > 0)); }
BUILTIN(F_PlayInSyncGroup) { SetReal(result, Audio_PlayInSyncGroup(ParamI32(args, argc, 0), ParamI32(args, argc, 1))); }
// The sync-group commands answer 0 whatever they did.
template <void (COggAudio::*Op)(int32_t)>
BUILTIN(F_SyncGroupCommand) {
    (g_OggAudio.*Op)(ParamI32(args, argc, 0));
    // Op returns void, so nothing about success is known at this point and a script cannot tell
    // from the 0 whether the group existed. With "-noaudio" the wrapper returns earlier and the
    // result is undefined, not 0.
    SetReal(result, 0);
}
BUILTIN(F_SyncGroupPosition) { SetReal(result, g_OggAudio.GetSyncGroupPosition(ParamI32(args, argc, 0))); }
BUILTIN(F_SyncGroupIsPlaying) {
    // Audible asks Audio_NoAudio, which is a separate question from Audio_IsEnabled, so both tests
    // count. While the system is not enabled the && stops early: the answer is false and
    // g_OggAudio is not asked.
    SetFlag(result, Audio_IsEnabled() && g_OggAudio.IsSyncGroupPlaying(ParamI32(args, argc, 0)));
}
BUILTIN(F_SyncGroupDebug) {
    // The int is handed on as it is, not reduced to a flag as in F_Debug, so values other than 0
    // and 1 reach the operation.
    Audio_SetSyncGroupDebug(ParamI32(args, argc, 0));
    SetReal(result, 0);
}

// Its row is wrapped in Audible while that of F_StopRecording is not: with "-noaudio" no recording
// is started, yet a stop still reaches its operation.
BUILTIN(F_StartRecording) { SetReal(result, Audio_StartRecording(ParamI32(args, argc, 0))); }
// With "-noaudio" too.
BUILTIN(F_StopRecording) { SetReal(result, Audio_StopRecording(ParamI32(args, argc, 0))); }
BUILTIN(F_Debug) {
    Audio_SetDebug(ParamI32(args, argc, 0) > 0);
    SetReal(result, 0);
}

// The music of older games went through the system's media player; the builtins only say so.
template <const char* kMessage, bool kAnswersZero>
BUILTIN(F_Deprecated) {
    // The message goes in as an argument to "%s", so a percent sign in it would print as itself.
    // It is printed on every call, unlike the notice in F_MCICommand, and the script's arguments
    // are not read.
    g_DebugConsole->Output("%s", kMessage);
    // Only audio_music_is_playing sets this flag, so a script that asks gets the number 0 to test.
    // The other five leave the result undefined.
    if (kAnswersZero) SetReal(result, 0);
}
// These are named arrays because a string literal cannot be a template argument; a pointer to an
// object with static storage can.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

// With "-noaudio" too. This platform has no multimedia command interpreter: every command gets
// the empty reply the interface gives a command without one.
BUILTIN(F_MCICommand) {
    // Shared by all calls and never set back to false, so the notice appears once in the life of
    // the process.
    static bool s_told = false;
    if (!s_told) {
        // Only the first command's text is read and shown. A script that sends commands every
        // frame would otherwise flood the console.
        g_DebugConsole->Output("MCI_command: no multimedia command interface on this platform (\"%s\")\n",
                               ParamText(args, argc, 0));
        s_told = true;
    }
    // This stands outside the test so that later calls, which print nothing, still receive a text
    // and not an undefined result.
    SetText(result, "");
}

// The counts are as the function table keeps them, also where the handler reads another number.
const BuiltinRow kRows[] = {
    {"MCI_command", F_MCICommand, 1},
    {"audio_listener_position", Audible<F_ListenerThreeReals<Audio_SetListenerPosition>>, 3},
    {"audio_listener_velocity", Audible<F_ListenerThreeReals<Audio_SetListenerVelocity>>, 3},
    {"audio_listener_orientation", Audible<F_ListenerOrientation>, 6},
    {"audio_emitter_position", Audible<F_IntThreeReals<Audio_SetEmitterPosition>>, 4},
    {"audio_emitter_velocity", Audible<F_IntThreeReals<Audio_SetEmitterVelocity>>, 4},
    {"audio_system", Audible<F_Answer<Audio_IsEnabled>>, 0},
    {"audio_emitter_create", Audible<F_Answer<Audio_CreateEmitter>>, 0},
    {"audio_emitter_free", Audible<F_ActOnInt<Audio_FreeEmitter>>, 1},
    {"audio_play_sound", Audible<F_PlaySound>, 3},
    {"audio_play_sound_on", Audible<F_PlaySoundOn>, 4},
    {"audio_play_sound_at", Audible<F_PlaySoundAt>, 9},
    {"audio_falloff_set_model", Audible<F_ActOnInt<Audio_SetFalloffModel>>, 1},
    {"audio_stop_sound", Audible<F_ActOnInt<Audio_StopSound>>, 1},
    {"audio_pause_sound", Audible<F_ActOnInt<Audio_PauseSound>>, 1},
    {"audio_resume_sound", Audible<F_ActOnInt<Audio_ResumeSound>>, 1},
    {"audio_pause_all", Audible<F_Act<Audio_PauseAll>>, 0},
    {"audio_resume_all", Audible<F_Act<Audio_ResumeAll>>, 0},
    {"audio_is_playing", Audible<F_AnswerOfInt<Audio_IsPlaying>>, 1},
    {"audio_is_paused", Audible<F_AnswerOfInt<Audio_IsPaused>>, 1},
    {"audio_exists", Audible<F_AnswerOfInt<Audio_Exists>>, 1},
    {"audio_system_is_available", F_SystemIsAvailable, 0},
    {"audio_sound_is_playable", F_SoundIsPlayable, 1},
    {"audio_master_gain", Audible<F_MasterGain>, 1},
    {"audio_emitter_exists", Audible<F_AnswerOfInt<Audio_EmitterExists>>, 1},
    {"audio_get_type", Audible<F_AnswerOfInt<Audio_GetType>>, 1},
    {"audio_emitter_gain", Audible<F_IntReal<Audio_SetEmitterGain>>, 2},
    {"audio_emitter_pitch", Audible<F_IntReal<Audio_SetEmitterPitch>>, 2},
    {"audio_emitter_falloff", Audible<F_EmitterFalloff>, 4},
    {"audio_channel_num", Audible<F_ActOnInt<Audio_SetChannelCount>>, 1},
    {"audio_play_music", Audible<F_Deprecated<kPlayMusic, false>>, 2},
    {"audio_stop_music", Audible<F_Deprecated<kStopMusic, false>>, 0},
    {"audio_pause_music", Audible<F_Deprecated<kPauseMusic, false>>, 0},
    {"audio_resume_music", Audible<F_Deprecated<kResumeMusic, false>>, 0},
    {"audio_music_is_playing", Audible<F_Deprecated<kMusicIsPlaying, true>>, 0},
    {"audio_music_gain", Audible<F_Deprecated<kMusicGain, false>>, 2},
    {"audio_sound_gain", Audible<F_SoundGain>, 3},
    {"audio_sound_pitch", Audible<F_SoundPitch>, 2},
    {"audio_stop_all", Audible<F_StopAll>, 0},
    {"audio_sound_length", Audible<F_AnswerOfInt<Audio_GetSoundLength>>, 1},
    {"audio_emitter_get_gain", Audible<F_AnswerOfInt<Audio_GetEmitterGain>>, 1},
    {"audio_emitter_get_pitch", Audible<F_AnswerOfInt<Audio_GetEmitterPitch>>, 1},
    {"audio_emitter_get_x", Audible<F_EmitterGetCoordinate<0, false>>, 1},
    {"audio_emitter_get_y", Audible<F_EmitterGetCoordinate<1, false>>, 1},
    {"audio_emitter_get_z", Audible<F_EmitterGetCoordinate<2, false>>, 1},
    {"audio_emitter_get_vx", Audible<F_EmitterGetCoordinate<0, true>>, 1},
    {"audio_emitter_get_vy", Audible<F_EmitterGetCoordinate<1, true>>, 1},
    {"audio_emitter_get_vz", Audible<F_EmitterGetCoordinate<2, true>>, 1},
    {"audio_listener_set_position", Audible<F_IntThreeReals<Audio_SetListenerPosition>>, 4},
    {"audio_listener_set_velocity", Audible<F_IntThreeReals<Audio_SetListenerVelocity>>, 4},
    {"audio_listener_set_orientation", Audible<F_ListenerSetOrientation>, 7},
    {"audio_listener_get_data", Audible<F_AnswerOfInt<Audio_GetListenerData>>, 1},
    {"audio_set_master_gain", Audible<F_IntReal<Audio_SetMasterGain>>, 2},
    {"audio_get_master_gain", Audible<F_AnswerOfInt<Audio_GetMasterGain>>, 1},
    {"audio_sound_get_gain", Audible<F_AnswerOfInt<Audio_GetGain>>, 1},
    {"audio_sound_get_pitch", Audible<F_AnswerOfInt<Audio_GetPitch>>, 1},
    {"audio_get_name", Audible<F_GetName>, 1},
    {"audio_sound_set_track_position", Audible<F_SoundSetTrackPosition>, 2},
    {"audio_sound_get_track_position", Audible<F_AnswerOfInt<Audio_GetTrackPos>>, 1},
    {"audio_group_load", Audible<F_AnswerOfInt<AudioGroup_LoadGroup>>, 1},
    {"audio_group_unload", Audible<F_AnswerOfInt<AudioGroup_UnloadGroup>>, 1},
    {"audio_group_is_loaded", Audible<F_AnswerOfInt<AudioGroup_IsLoaded>>, 1},
    {"audio_group_load_progress", Audible<F_AnswerOfInt<AudioGroup_GetProgress>>, 1},
    {"audio_group_name", Audible<F_GroupName>, 1},
    {"audio_group_stop_all", Audible<F_ActOnInt<AudioGroup_StopAll>>, 1},
    {"audio_group_set_gain", Audible<F_GroupSetGain>, 3},
    {"audio_create_buffer_sound", Audible<F_CreateBufferSound>, 6},
    {"audio_free_buffer_sound", Audible<F_AnswerOfInt<Audio_FreeBufferSound>>, 1},
    {"audio_create_play_queue", Audible<F_CreatePlayQueue>, 3},
    {"audio_free_play_queue", Audible<F_AnswerOfInt<Audio_FreePlayQueue>>, 0},  // reads the queue
    {"audio_queue_sound", Audible<F_QueueSound>, 4},
    {"audio_start_recording", Audible<F_StartRecording>, 1},
    {"audio_stop_recording", F_StopRecording, 1},
    {"audio_get_recorder_count", Audible<F_Answer<Audio_EnumerateRecorders>>, 0},
    {"audio_get_recorder_info", Audible<F_AnswerOfInt<Audio_GetRecorderInfo>>, 1},
    {"audio_sound_get_listener_mask", Audible<F_AnswerOfInt<Audio_GetSoundListenerMask>>, 1},
    {"audio_sound_set_listener_mask", Audible<F_IntInt<Audio_SetSoundListenerMask>>, 2},
    {"audio_emitter_get_listener_mask", Audible<F_AnswerOfInt<Audio_GetEmitterListenerMask>>, 1},
    {"audio_emitter_set_listener_mask", Audible<F_IntInt<Audio_SetEmitterListenerMask>>, 2},
    {"audio_get_listener_mask", Audible<F_Answer<Audio_GetListenerMask>>, 0},
    {"audio_set_listener_mask", Audible<F_ActOnInt<Audio_SetListenerMask>>, 1},
    {"audio_get_listener_info", Audible<F_AnswerOfInt<Audio_GetListenerInfo>>, 0},  // reads the listener
    {"audio_get_listener_count", Audible<F_Answer<Audio_GetListenerCount>>, 0},
    {"audio_create_sync_group", Audible<F_CreateSyncGroup>, 1},
    {"audio_destroy_sync_group", Audible<F_SyncGroupCommand<&COggAudio::DestroySyncGroup>>, 1},
    {"audio_play_in_sync_group", Audible<F_PlayInSyncGroup>, 4},  // reads two
    {"audio_start_sync_group", Audible<F_SyncGroupCommand<&COggAudio::StartSyncGroup>>, 1},
    {"audio_pause_sync_group", Audible<F_SyncGroupCommand<&COggAudio::PauseSyncGroup>>, 1},
    {"audio_resume_sync_group", Audible<F_SyncGroupCommand<&COggAudio::ResumeSyncGroup>>, 1},
    {"audio_stop_sync_group", Audible<F_SyncGroupCommand<&COggAudio::StopSyncGroup>>, 1},
    {"audio_sync_group_get_track_pos", Audible<F_SyncGroupPosition>, 1},
    {"audio_sync_group_debug", Audible<F_SyncGroupDebug>, 1},
    {"audio_sync_group_is_playing", Audible<F_SyncGroupIsPlaying>, 1},
    {"audio_create_stream", Audible<F_CreateStream>, 1},
    {"audio_destroy_stream", Audible<F_AnswerOfInt<Audio_DestroyStream>>, 1},
    {"audio_debug", Audible<F_Debug>, 1},
};
// Adding or dropping a row stops the build until this number is changed too, which catches a row
// lost by accident. It does not check the order or the argument counts.
static_assert(sizeof kRows / sizeof kRows[0] == 96, "the family has 96 builtins");

}  // namespace

// The table and handlers are local to this file, so start-up reaches them through this call. Rows
// are handed over in table order, so moving one changes the order of registration.
void Builtins_RegisterAudio() { RegisterRows(kRows); }
