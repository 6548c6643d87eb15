// The sound system's 96 builtins (the "Sound.." family), registered from one table in the
// family's order with the argument counts the function table keeps. Each reads its arguments by
// position, calls one operation and stores its answer; with "-noaudio" a handler leaves its
// result undefined, except audio_sound_is_playable (0), audio_system_is_available (1),
// audio_stop_recording and MCI_command, which run regardless. Some registered counts are below
// what the handler reads, and compiled code may pass fewer arguments than registered: an
// argument that was not given reads as undefined, never past the ones given.
#include "audio/Audio_Builtins.h"

#include "audio/Audio_BufferSound.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "platform/Console.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

// The arguments a handler was given; reads past them see undefined values.
struct Args {
    int count;
    RValue* values;
};
constexpr int kMostRead = 9;
const RValue* Undefined() {
    static RValue* values = [] {
        static RValue v[kMostRead];
        for (RValue& value : v) value.kind = VALUE_UNDEFINED;
        return v;
    }();
    return values;
}
const RValue* Source(Args args, int i) { return i < args.count ? args.values : Undefined(); }

#define AUDIO_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* argv)
// Every handler but the four that run regardless starts with this.
#define NO_AUDIO_RETURN            \
    const Args args{argc, argv}; \
    (void)result;                \
    (void)args;                  \
    if (Audio_NoAudio()) return
#define ANY_AUDIO                  \
    const Args args{argc, argv}; \
    (void)result;                \
    (void)args

void Real(RValue& result, double d) { RValue_SetReal(&result, d); }
int32_t I(Args args, int i) { return ArgAsInt32(Source(args, i), i); }
double D(Args args, int i) { return ArgAsReal(Source(args, i), i); }
float F(Args args, int i) { return ArgAsFloat(Source(args, i), i); }
const char* S(Args args, int i) { return ArgAsString(Source(args, i), i); }

// Most handlers read one int and call one operation, storing its answer (bools as 1 or 0).
template <auto Op>
AUDIO_BUILTIN(F_AnswerOfInt) {
    NO_AUDIO_RETURN;
    Real(result, double(Op(I(args, 0))));
}
template <void (*Op)(int32_t)>
AUDIO_BUILTIN(F_ActOnInt) {
    NO_AUDIO_RETURN;
    Op(I(args, 0));
}
template <auto Op>
AUDIO_BUILTIN(F_Answer) {
    NO_AUDIO_RETURN;
    Real(result, double(Op()));
}
template <void (*Op)()>
AUDIO_BUILTIN(F_Act) {
    NO_AUDIO_RETURN;
    Op();
}
// An int and three reals (positions and velocities of emitters and listeners).
template <void (*Op)(int32_t, double, double, double)>
AUDIO_BUILTIN(F_IntThreeReals) {
    NO_AUDIO_RETURN;
    Op(I(args, 0), D(args, 1), D(args, 2), D(args, 3));
}
// The listener-0 forms: three reals only.
template <void (*Op)(int32_t, double, double, double)>
AUDIO_BUILTIN(F_ListenerThreeReals) {
    NO_AUDIO_RETURN;
    Op(0, D(args, 0), D(args, 1), D(args, 2));
}
template <void (*Op)(int32_t, double)>
AUDIO_BUILTIN(F_IntReal) {
    NO_AUDIO_RETURN;
    Op(I(args, 0), D(args, 1));
}
template <void (*Op)(int32_t, int32_t)>
AUDIO_BUILTIN(F_IntInt) {
    NO_AUDIO_RETURN;
    Op(I(args, 0), I(args, 1));
}

AUDIO_BUILTIN(F_ListenerOrientation) {
    NO_AUDIO_RETURN;
    Audio_SetListenerOrientation(0, D(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4), D(args, 5));
}
AUDIO_BUILTIN(F_ListenerSetOrientation) {
    NO_AUDIO_RETURN;
    Audio_SetListenerOrientation(I(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4), D(args, 5), D(args, 6));
}
AUDIO_BUILTIN(F_PlaySound) {
    NO_AUDIO_RETURN;
    Real(result, Audio_PlaySoundSimple(I(args, 0), D(args, 1), I(args, 2)));
}
AUDIO_BUILTIN(F_PlaySoundOn) {
    NO_AUDIO_RETURN;
    Real(result, Audio_PlaySound(I(args, 0), I(args, 1), I(args, 2), D(args, 3)));
}
AUDIO_BUILTIN(F_PlaySoundAt) {
    NO_AUDIO_RETURN;
    Real(result, Audio_PlaySoundAt(I(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4), D(args, 5), D(args, 6),
                                   I(args, 7), D(args, 8)));
}
AUDIO_BUILTIN(F_SystemIsAvailable) {
    ANY_AUDIO;
    Real(result, 1);
}
// With "-noaudio" too: the operation itself refuses then.
AUDIO_BUILTIN(F_SoundIsPlayable) {
    ANY_AUDIO;
    Real(result, Audio_Exists(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_MasterGain) {
    NO_AUDIO_RETURN;
    Audio_SetMasterGain(0, D(args, 0));
}
AUDIO_BUILTIN(F_EmitterFalloff) {
    NO_AUDIO_RETURN;
    Audio_SetEmitterFalloff(I(args, 0), D(args, 1), D(args, 2), D(args, 3));
}
AUDIO_BUILTIN(F_SoundGain) {
    NO_AUDIO_RETURN;
    Audio_SetSoundGain(I(args, 0), F(args, 1), I(args, 2));
}
AUDIO_BUILTIN(F_SoundPitch) {
    NO_AUDIO_RETURN;
    Audio_SetSoundPitch(I(args, 0), F(args, 1));
}
AUDIO_BUILTIN(F_StopAll) {
    NO_AUDIO_RETURN;
    Audio_StopAll(false);
}
template <int kCoordinate, bool kVelocity>
AUDIO_BUILTIN(F_EmitterGetCoordinate) {
    NO_AUDIO_RETURN;
    double out[3];
    if (kVelocity)
        Audio_GetEmitterVelocity(I(args, 0), out);
    else
        Audio_GetEmitterPosition(I(args, 0), out);
    Real(result, out[kCoordinate]);
}
AUDIO_BUILTIN(F_GetName) {
    NO_AUDIO_RETURN;
    RValue_SetString(&result, Audio_GetName(I(args, 0)));
}
AUDIO_BUILTIN(F_SoundSetTrackPosition) {
    NO_AUDIO_RETURN;
    Audio_SetTrackPosition(I(args, 0), F(args, 1));
}

AUDIO_BUILTIN(F_GroupName) {
    NO_AUDIO_RETURN;
    RValue_SetString(&result, AudioGroup_GetName(I(args, 0)));
}
AUDIO_BUILTIN(F_GroupSetGain) {
    NO_AUDIO_RETURN;
    AudioGroup_SetGain(I(args, 0), F(args, 1), I(args, 2));
}
AUDIO_BUILTIN(F_CreateBufferSound) {
    NO_AUDIO_RETURN;
    Real(result, Audio_CreateBufferSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}
AUDIO_BUILTIN(F_CreatePlayQueue) {
    NO_AUDIO_RETURN;
    Real(result, Audio_CreatePlayQueue(I(args, 0), I(args, 1), I(args, 2)));
}

AUDIO_BUILTIN(F_QueueSound) {
    NO_AUDIO_RETURN;
    Real(result, Audio_QueueSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3)));
}
AUDIO_BUILTIN(F_CreateStream) {
    NO_AUDIO_RETURN;
    Real(result, Audio_CreateStream(S(args, 0)));
}
AUDIO_BUILTIN(F_CreateSyncGroup) {
    NO_AUDIO_RETURN;
    Real(result, Audio_CreateSyncGroup(I(args, 0) > 0));
}
AUDIO_BUILTIN(F_PlayInSyncGroup) {
    NO_AUDIO_RETURN;
    Real(result, Audio_PlayInSyncGroup(I(args, 0), I(args, 1)));
}
// The sync-group commands answer 0 whatever they did.
template <void (COggAudio::*Op)(int32_t)>
AUDIO_BUILTIN(F_SyncGroupCommand) {
    NO_AUDIO_RETURN;
    (g_OggAudio.*Op)(I(args, 0));
    Real(result, 0);
}
AUDIO_BUILTIN(F_SyncGroupPosition) {
    NO_AUDIO_RETURN;
    Real(result, g_OggAudio.GetSyncGroupPosition(I(args, 0)));
}
AUDIO_BUILTIN(F_SyncGroupIsPlaying) {
    NO_AUDIO_RETURN;
    Real(result, Audio_IsEnabled() && g_OggAudio.IsSyncGroupPlaying(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_SyncGroupDebug) {
    NO_AUDIO_RETURN;
    Audio_SetSyncGroupDebug(I(args, 0));
    Real(result, 0);
}

AUDIO_BUILTIN(F_StartRecording) {
    NO_AUDIO_RETURN;
    Real(result, Audio_StartRecording(I(args, 0)));
}
AUDIO_BUILTIN(F_StopRecording) {
    ANY_AUDIO;
    Real(result, Audio_StopRecording(I(args, 0)));
}
AUDIO_BUILTIN(F_Debug) {
    NO_AUDIO_RETURN;
    Audio_SetDebug(I(args, 0) > 0);
    Real(result, 0);
}

// The music of older games went through the system's media player; the builtins only say so.
template <const char* kMessage, bool kAnswersZero>
AUDIO_BUILTIN(F_Deprecated) {
    NO_AUDIO_RETURN;
    g_DebugConsole->Output("%s", kMessage);
    if (kAnswersZero) Real(result, 0);
}
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

// This platform has no multimedia command interpreter: every command gets the empty reply the
// interface gives a command without one.
AUDIO_BUILTIN(F_MCICommand) {
    ANY_AUDIO;
    static bool s_told = false;
    if (!s_told) {
        g_DebugConsole->Output("MCI_command: no multimedia command interface on this platform (\"%s\")\n",
                               S(args, 0));
        s_told = true;
    }
    RValue_SetString(&result, "");
}

struct AudioBuiltin {
    const char* name;
    BuiltinHandler handler;
    int32_t count;  // as the function table keeps it, also where the handler reads another number
};

const AudioBuiltin kAudioBuiltins[] = {
    {"MCI_command", F_MCICommand, 1},
    {"audio_listener_position", F_ListenerThreeReals<Audio_SetListenerPosition>, 3},
    {"audio_listener_velocity", F_ListenerThreeReals<Audio_SetListenerVelocity>, 3},
    {"audio_listener_orientation", F_ListenerOrientation, 6},
    {"audio_emitter_position", F_IntThreeReals<Audio_SetEmitterPosition>, 4},
    {"audio_emitter_velocity", F_IntThreeReals<Audio_SetEmitterVelocity>, 4},
    {"audio_system", F_Answer<Audio_IsEnabled>, 0},
    {"audio_emitter_create", F_Answer<Audio_CreateEmitter>, 0},
    {"audio_emitter_free", F_ActOnInt<Audio_FreeEmitter>, 1},
    {"audio_play_sound", F_PlaySound, 3},
    {"audio_play_sound_on", F_PlaySoundOn, 4},
    {"audio_play_sound_at", F_PlaySoundAt, 9},
    {"audio_falloff_set_model", F_ActOnInt<Audio_SetFalloffModel>, 1},
    {"audio_stop_sound", F_ActOnInt<Audio_StopSound>, 1},
    {"audio_pause_sound", F_ActOnInt<Audio_PauseSound>, 1},
    {"audio_resume_sound", F_ActOnInt<Audio_ResumeSound>, 1},
    {"audio_pause_all", F_Act<Audio_PauseAll>, 0},
    {"audio_resume_all", F_Act<Audio_ResumeAll>, 0},
    {"audio_is_playing", F_AnswerOfInt<Audio_IsPlaying>, 1},
    {"audio_is_paused", F_AnswerOfInt<Audio_IsPaused>, 1},
    {"audio_exists", F_AnswerOfInt<Audio_Exists>, 1},
    {"audio_system_is_available", F_SystemIsAvailable, 0},
    {"audio_sound_is_playable", F_SoundIsPlayable, 1},
    {"audio_master_gain", F_MasterGain, 1},
    {"audio_emitter_exists", F_AnswerOfInt<Audio_EmitterExists>, 1},
    {"audio_get_type", F_AnswerOfInt<Audio_GetType>, 1},
    {"audio_emitter_gain", F_IntReal<Audio_SetEmitterGain>, 2},
    {"audio_emitter_pitch", F_IntReal<Audio_SetEmitterPitch>, 2},
    {"audio_emitter_falloff", F_EmitterFalloff, 4},
    {"audio_channel_num", F_ActOnInt<Audio_SetChannelCount>, 1},
    {"audio_play_music", F_Deprecated<kPlayMusic, false>, 2},
    {"audio_stop_music", F_Deprecated<kStopMusic, false>, 0},
    {"audio_pause_music", F_Deprecated<kPauseMusic, false>, 0},
    {"audio_resume_music", F_Deprecated<kResumeMusic, false>, 0},
    {"audio_music_is_playing", F_Deprecated<kMusicIsPlaying, true>, 0},
    {"audio_music_gain", F_Deprecated<kMusicGain, false>, 2},
    {"audio_sound_gain", F_SoundGain, 3},
    {"audio_sound_pitch", F_SoundPitch, 2},
    {"audio_stop_all", F_StopAll, 0},
    {"audio_sound_length", F_AnswerOfInt<Audio_GetSoundLength>, 1},
    {"audio_emitter_get_gain", F_AnswerOfInt<Audio_GetEmitterGain>, 1},
    {"audio_emitter_get_pitch", F_AnswerOfInt<Audio_GetEmitterPitch>, 1},
    {"audio_emitter_get_x", F_EmitterGetCoordinate<0, false>, 1},
    {"audio_emitter_get_y", F_EmitterGetCoordinate<1, false>, 1},
    {"audio_emitter_get_z", F_EmitterGetCoordinate<2, false>, 1},
    {"audio_emitter_get_vx", F_EmitterGetCoordinate<0, true>, 1},
    {"audio_emitter_get_vy", F_EmitterGetCoordinate<1, true>, 1},
    {"audio_emitter_get_vz", F_EmitterGetCoordinate<2, true>, 1},
    {"audio_listener_set_position", F_IntThreeReals<Audio_SetListenerPosition>, 4},
    {"audio_listener_set_velocity", F_IntThreeReals<Audio_SetListenerVelocity>, 4},
    {"audio_listener_set_orientation", F_ListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AnswerOfInt<Audio_GetListenerData>, 1},
    {"audio_set_master_gain", F_IntReal<Audio_SetMasterGain>, 2},
    {"audio_get_master_gain", F_AnswerOfInt<Audio_GetMasterGain>, 1},
    {"audio_sound_get_gain", F_AnswerOfInt<Audio_GetGain>, 1},
    {"audio_sound_get_pitch", F_AnswerOfInt<Audio_GetPitch>, 1},
    {"audio_get_name", F_GetName, 1},
    {"audio_sound_set_track_position", F_SoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AnswerOfInt<Audio_GetTrackPos>, 1},
    {"audio_group_load", F_AnswerOfInt<AudioGroup_LoadGroup>, 1},
    {"audio_group_unload", F_AnswerOfInt<AudioGroup_UnloadGroup>, 1},
    {"audio_group_is_loaded", F_AnswerOfInt<AudioGroup_IsLoaded>, 1},
    {"audio_group_load_progress", F_AnswerOfInt<AudioGroup_GetProgress>, 1},
    {"audio_group_name", F_GroupName, 1},
    {"audio_group_stop_all", F_ActOnInt<AudioGroup_StopAll>, 1},
    {"audio_group_set_gain", F_GroupSetGain, 3},
    {"audio_create_buffer_sound", F_CreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AnswerOfInt<Audio_FreeBufferSound>, 1},
    {"audio_create_play_queue", F_CreatePlayQueue, 3},
    {"audio_free_play_queue", F_AnswerOfInt<Audio_FreePlayQueue>, 0},  // reads the queue
    {"audio_queue_sound", F_QueueSound, 4},
    {"audio_start_recording", F_StartRecording, 1},
    {"audio_stop_recording", F_StopRecording, 1},
    {"audio_get_recorder_count", F_Answer<Audio_EnumerateRecorders>, 0},
    {"audio_get_recorder_info", F_AnswerOfInt<Audio_GetRecorderInfo>, 1},
    {"audio_sound_get_listener_mask", F_AnswerOfInt<Audio_GetSoundListenerMask>, 1},
    {"audio_sound_set_listener_mask", F_IntInt<Audio_SetSoundListenerMask>, 2},
    {"audio_emitter_get_listener_mask", F_AnswerOfInt<Audio_GetEmitterListenerMask>, 1},
    {"audio_emitter_set_listener_mask", F_IntInt<Audio_SetEmitterListenerMask>, 2},
    {"audio_get_listener_mask", F_Answer<Audio_GetListenerMask>, 0},
    {"audio_set_listener_mask", F_ActOnInt<Audio_SetListenerMask>, 1},
    {"audio_get_listener_info", F_AnswerOfInt<Audio_GetListenerInfo>, 0},  // reads the listener
    {"audio_get_listener_count", F_Answer<Audio_GetListenerCount>, 0},
    {"audio_create_sync_group", F_CreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_SyncGroupCommand<&COggAudio::DestroySyncGroup>, 1},
    {"audio_play_in_sync_group", F_PlayInSyncGroup, 4},  // reads two
    {"audio_start_sync_group", F_SyncGroupCommand<&COggAudio::StartSyncGroup>, 1},
    {"audio_pause_sync_group", F_SyncGroupCommand<&COggAudio::PauseSyncGroup>, 1},
    {"audio_resume_sync_group", F_SyncGroupCommand<&COggAudio::ResumeSyncGroup>, 1},
    {"audio_stop_sync_group", F_SyncGroupCommand<&COggAudio::StopSyncGroup>, 1},
    {"audio_sync_group_get_track_pos", F_SyncGroupPosition, 1},
    {"audio_sync_group_debug", F_SyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_SyncGroupIsPlaying, 1},
    {"audio_create_stream", F_CreateStream, 1},
    {"audio_destroy_stream", F_AnswerOfInt<Audio_DestroyStream>, 1},
    {"audio_debug", F_Debug, 1},
};
static_assert(sizeof kAudioBuiltins / sizeof kAudioBuiltins[0] == 96, "the family has 96 builtins");

}  // namespace

void InitAudioFunctions() {
    for (const AudioBuiltin& b : kAudioBuiltins) RegisterBuiltin(b.name, b.handler, b.count, 0);
}
