// The sound system's builtins of the "Sound.." family that the assets, voices, emitters and the
// listener serve. Each reads its arguments by position without looking at the count, calls one
// operation and stores its answer; with "-noaudio" a handler leaves its result undefined, except
// audio_sound_is_playable (0) and audio_system_is_available (1).
#include "audio/Audio_Builtins.h"

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

using Args = RValue*;
// The handler signature in one place. Only result and args get names, so a body can reach nothing
// else: the two instances and the argument count stay unnamed. A template header may stand in
// front of the macro, as F_EmitterGetCoordinate does.
#define AUDIO_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)
// Expands to three statements, the last a bare return whose semicolon comes from the line that
// uses it, so it must stand on its own and not under an unbraced if. The two casts keep compilers
// quiet in handlers that use only one of the names or neither, such as F_PauseAll. Placed first in
// a body, it returns before any argument is converted.
#define NO_AUDIO_RETURN \
    (void)result;       \
    (void)args;         \
    if (Audio_NoAudio()) return

// Ids, counts, masks and yes/no answers all leave as script reals. A double holds every 32-bit
// integer exactly, so nothing is rounded on the way out.
void Real(RValue& result, double d) { RValue_SetReal(&result, d); }
// I, D and F pick the type an argument is converted to; the index counts from 0 in the script's
// argument order.
int32_t I(Args args, int i) { return ArgAsInt32(args, i); }
double D(Args args, int i) { return ArgAsReal(args, i); }
// Narrows to single precision; used for a sound's gain, pitch and track position, while the
// emitter and listener setters take doubles through D.
float F(Args args, int i) { return ArgAsFloat(args, i); }

// The forms without a listener index work on listener 0, so the coordinates start at argument 0.
// In audio_listener_set_position the index comes first and moves each coordinate up by one.
AUDIO_BUILTIN(F_ListenerPosition) {
    NO_AUDIO_RETURN;
    Audio_SetListenerPosition(0, D(args, 0), D(args, 1), D(args, 2));
}
AUDIO_BUILTIN(F_ListenerVelocity) {
    NO_AUDIO_RETURN;
    Audio_SetListenerVelocity(0, D(args, 0), D(args, 1), D(args, 2));
}
// Six numbers go through in the order the script gave them, with no normalising or reordering
// here.
AUDIO_BUILTIN(F_ListenerOrientation) {
    NO_AUDIO_RETURN;
    Audio_SetListenerOrientation(0, D(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4), D(args, 5));
}
AUDIO_BUILTIN(F_EmitterPosition) {
    NO_AUDIO_RETURN;
    Audio_SetEmitterPosition(I(args, 0), D(args, 1), D(args, 2), D(args, 3));
}
AUDIO_BUILTIN(F_EmitterVelocity) {
    NO_AUDIO_RETURN;
    Audio_SetEmitterVelocity(I(args, 0), D(args, 1), D(args, 2), D(args, 3));
}
// The enabled state of the sound system, which can be 0; audio_system_is_available answers 1
// whatever that state is.
AUDIO_BUILTIN(F_System) {
    NO_AUDIO_RETURN;
    Real(result, Audio_IsEnabled() ? 1 : 0);
}
AUDIO_BUILTIN(F_EmitterCreate) {
    NO_AUDIO_RETURN;
    Real(result, Audio_CreateEmitter());
}
AUDIO_BUILTIN(F_EmitterFree) {
    NO_AUDIO_RETURN;
    Audio_FreeEmitter(I(args, 0));
}
// The real argument is the second one here but the last in audio_play_sound_on, so the two
// argument lists are not interchangeable even apart from the extra leading id.
AUDIO_BUILTIN(F_PlaySound) {
    NO_AUDIO_RETURN;
    Real(result, Audio_PlaySoundSimple(I(args, 0), D(args, 1), I(args, 2)));
}
AUDIO_BUILTIN(F_PlaySoundOn) {
    NO_AUDIO_RETURN;
    Real(result, Audio_PlaySound(I(args, 0), I(args, 1), I(args, 2), D(args, 3)));
}
// Argument 0 is an integer, 1 to 6 are reals, 7 is an integer and 8 a real. Reading one of them
// with the wrong helper would convert the value before the call sees it.
AUDIO_BUILTIN(F_PlaySoundAt) {
    NO_AUDIO_RETURN;
    Real(result, Audio_PlaySoundAt(I(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4), D(args, 5), D(args, 6),
                                   I(args, 7), D(args, 8)));
}
AUDIO_BUILTIN(F_FalloffSetModel) {
    NO_AUDIO_RETURN;
    Audio_SetFalloffModel(I(args, 0));
}
AUDIO_BUILTIN(F_StopSound) {
    NO_AUDIO_RETURN;
    Audio_StopSound(I(args, 0));
}
AUDIO_BUILTIN(F_PauseSound) {
    NO_AUDIO_RETURN;
    Audio_PauseSound(I(args, 0));
}
AUDIO_BUILTIN(F_ResumeSound) {
    NO_AUDIO_RETURN;
    Audio_ResumeSound(I(args, 0));
}
AUDIO_BUILTIN(F_PauseAll) {
    NO_AUDIO_RETURN;
    Audio_PauseAll();
}
AUDIO_BUILTIN(F_ResumeAll) {
    NO_AUDIO_RETURN;
    Audio_ResumeAll();
}
AUDIO_BUILTIN(F_IsPlaying) {
    NO_AUDIO_RETURN;
    Real(result, Audio_IsPlaying(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_IsPaused) {
    NO_AUDIO_RETURN;
    Real(result, Audio_IsPaused(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_Exists) {
    NO_AUDIO_RETURN;
    Real(result, Audio_Exists(I(args, 0)) ? 1 : 0);
}
// No early return, so the answer is set in every mode; args is cast because nothing here reads it.
AUDIO_BUILTIN(F_SystemIsAvailable) {
    (void)args;
    Real(result, 1);
}
// Asks the same question as audio_exists but without the early return, so a script gets a number
// to test even when sound is turned off.
AUDIO_BUILTIN(F_SoundIsPlayable) { Real(result, Audio_Exists(I(args, 0)) ? 1 : 0); }
// Sets the gain of listener 0; audio_set_master_gain reaches the same setter with the listener
// chosen by the script.
AUDIO_BUILTIN(F_MasterGain) {
    NO_AUDIO_RETURN;
    Audio_SetMasterGain(0, D(args, 0));
}
AUDIO_BUILTIN(F_EmitterExists) {
    NO_AUDIO_RETURN;
    Real(result, Audio_EmitterExists(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_GetType) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetType(I(args, 0)));
}
AUDIO_BUILTIN(F_EmitterGain) {
    NO_AUDIO_RETURN;
    Audio_SetEmitterGain(I(args, 0), D(args, 1));
}
AUDIO_BUILTIN(F_EmitterPitch) {
    NO_AUDIO_RETURN;
    Audio_SetEmitterPitch(I(args, 0), D(args, 1));
}
AUDIO_BUILTIN(F_EmitterFalloff) {
    NO_AUDIO_RETURN;
    Audio_SetEmitterFalloff(I(args, 0), D(args, 1), D(args, 2), D(args, 3));
}
AUDIO_BUILTIN(F_ChannelNum) {
    NO_AUDIO_RETURN;
    Audio_SetChannelCount(I(args, 0));
}
AUDIO_BUILTIN(F_SoundGain) {
    NO_AUDIO_RETURN;
    Audio_SetSoundGain(I(args, 0), F(args, 1), I(args, 2));
}
AUDIO_BUILTIN(F_SoundPitch) {
    NO_AUDIO_RETURN;
    Audio_SetSoundPitch(I(args, 0), F(args, 1));
}
// Scripts cannot choose the flag: it is fixed to false here.
AUDIO_BUILTIN(F_StopAll) {
    NO_AUDIO_RETURN;
    Audio_StopAll(false);
}
// For sounds made at run time the asset's length field is in seconds: 88200 bytes of 16-bit stereo
// at 44100 give 88200 / 4 / 44100 = 0.5. Play queues and streams are created with 0 there.
AUDIO_BUILTIN(F_SoundLength) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetSoundLength(I(args, 0)));
}
AUDIO_BUILTIN(F_EmitterGetGain) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetEmitterGain(I(args, 0)));
}
AUDIO_BUILTIN(F_EmitterGetPitch) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetEmitterPitch(I(args, 0)));
}
// One body serves six builtins. kVelocity picks the getter and kCoordinate the element returned:
// <1, true> fetches the velocity and returns out[1], which is audio_emitter_get_vy. The coordinate
// must be 0, 1 or 2, since it indexes a three-element array.
template <int kCoordinate, bool kVelocity>
AUDIO_BUILTIN(F_EmitterGetCoordinate) {
    NO_AUDIO_RETURN;
    double out[3];
    // A compile-time constant, so each instantiation takes one fixed branch. Both calls have the
    // same shape, so both compile in every instantiation.
    if (kVelocity)
        Audio_GetEmitterVelocity(I(args, 0), out);
    else
        Audio_GetEmitterPosition(I(args, 0), out);
    Real(result, out[kCoordinate]);
}
AUDIO_BUILTIN(F_ListenerSetPosition) {
    NO_AUDIO_RETURN;
    Audio_SetListenerPosition(I(args, 0), D(args, 1), D(args, 2), D(args, 3));
}
AUDIO_BUILTIN(F_ListenerSetVelocity) {
    NO_AUDIO_RETURN;
    Audio_SetListenerVelocity(I(args, 0), D(args, 1), D(args, 2), D(args, 3));
}
AUDIO_BUILTIN(F_ListenerSetOrientation) {
    NO_AUDIO_RETURN;
    Audio_SetListenerOrientation(I(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4), D(args, 5), D(args, 6));
}
AUDIO_BUILTIN(F_ListenerGetData) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetListenerData(I(args, 0)));
}
AUDIO_BUILTIN(F_SetMasterGain) {
    NO_AUDIO_RETURN;
    Audio_SetMasterGain(I(args, 0), D(args, 1));
}
AUDIO_BUILTIN(F_GetMasterGain) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetMasterGain(I(args, 0)));
}
AUDIO_BUILTIN(F_SoundGetGain) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetGain(I(args, 0)));
}
AUDIO_BUILTIN(F_SoundGetPitch) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetPitch(I(args, 0)));
}
// The one handler here that answers with a string, so it goes around Real.
AUDIO_BUILTIN(F_GetName) {
    NO_AUDIO_RETURN;
    RValue_SetString(&result, Audio_GetName(I(args, 0)));
}
// The position is narrowed to float: around 3600 neighbouring values lie about 0.00024 apart, so
// finer steps from a script are lost.
AUDIO_BUILTIN(F_SoundSetTrackPosition) {
    NO_AUDIO_RETURN;
    Audio_SetTrackPosition(I(args, 0), F(args, 1));
}
AUDIO_BUILTIN(F_SoundGetTrackPosition) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetTrackPos(I(args, 0)));
}
AUDIO_BUILTIN(F_SoundGetListenerMask) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetSoundListenerMask(I(args, 0)));
}
AUDIO_BUILTIN(F_SoundSetListenerMask) {
    NO_AUDIO_RETURN;
    Audio_SetSoundListenerMask(I(args, 0), I(args, 1));
}
AUDIO_BUILTIN(F_EmitterGetListenerMask) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetEmitterListenerMask(I(args, 0)));
}
AUDIO_BUILTIN(F_EmitterSetListenerMask) {
    NO_AUDIO_RETURN;
    Audio_SetEmitterListenerMask(I(args, 0), I(args, 1));
}
AUDIO_BUILTIN(F_GetListenerMask) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetListenerMask());
}
// Sets the system-wide mask, not that of one sound or emitter. Audio_QueueSound copies it into a
// queue's voice when the voice is taken, so that copy keeps the earlier value when the mask
// changes later.
AUDIO_BUILTIN(F_SetListenerMask) {
    NO_AUDIO_RETURN;
    Audio_SetListenerMask(I(args, 0));
}
AUDIO_BUILTIN(F_GetListenerInfo) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetListenerInfo(I(args, 0)));
}
AUDIO_BUILTIN(F_GetListenerCount) {
    NO_AUDIO_RETURN;
    Real(result, Audio_GetListenerCount());
}

}  // namespace

// The handlers are local to this file, so registration is how they become reachable. Scripts find
// them by these strings: renaming a handler is harmless, while changing a string breaks scripts
// that use it.
void InitAudioFunctions() {
    // In the family's registration order; the music, group, buffer-sound, queue, recording,
    // sync-group and debug builtins join with the work that builds them.
    RegisterBuiltin("audio_listener_position", F_ListenerPosition, 3, 0);
    RegisterBuiltin("audio_listener_velocity", F_ListenerVelocity, 3, 0);
    RegisterBuiltin("audio_listener_orientation", F_ListenerOrientation, 6, 0);
    RegisterBuiltin("audio_emitter_position", F_EmitterPosition, 4, 0);
    RegisterBuiltin("audio_emitter_velocity", F_EmitterVelocity, 4, 0);
    RegisterBuiltin("audio_system", F_System, 0, 0);
    RegisterBuiltin("audio_emitter_create", F_EmitterCreate, 0, 0);
    RegisterBuiltin("audio_emitter_free", F_EmitterFree, 1, 0);
    RegisterBuiltin("audio_play_sound", F_PlaySound, 3, 0);
    RegisterBuiltin("audio_play_sound_on", F_PlaySoundOn, 4, 0);
    // The count of 9 covers the highest index the handler reads, 8. Handlers do not check the
    // count, so a change to the indexes read there needs the same change here.
    RegisterBuiltin("audio_play_sound_at", F_PlaySoundAt, 9, 0);
    RegisterBuiltin("audio_falloff_set_model", F_FalloffSetModel, 1, 0);
    RegisterBuiltin("audio_stop_sound", F_StopSound, 1, 0);
    RegisterBuiltin("audio_pause_sound", F_PauseSound, 1, 0);
    RegisterBuiltin("audio_resume_sound", F_ResumeSound, 1, 0);
    RegisterBuiltin("audio_pause_all", F_PauseAll, 0, 0);
    RegisterBuiltin("audio_resume_all", F_ResumeAll, 0, 0);
    RegisterBuiltin("audio_is_playing", F_IsPlaying, 1, 0);
    RegisterBuiltin("audio_is_paused", F_IsPaused, 1, 0);
    RegisterBuiltin("audio_exists", F_Exists, 1, 0);
    RegisterBuiltin("audio_system_is_available", F_SystemIsAvailable, 0, 0);
    RegisterBuiltin("audio_sound_is_playable", F_SoundIsPlayable, 1, 0);
    RegisterBuiltin("audio_master_gain", F_MasterGain, 1, 0);
    RegisterBuiltin("audio_emitter_exists", F_EmitterExists, 1, 0);
    RegisterBuiltin("audio_get_type", F_GetType, 1, 0);
    RegisterBuiltin("audio_emitter_gain", F_EmitterGain, 2, 0);
    RegisterBuiltin("audio_emitter_pitch", F_EmitterPitch, 2, 0);
    RegisterBuiltin("audio_emitter_falloff", F_EmitterFalloff, 4, 0);
    RegisterBuiltin("audio_channel_num", F_ChannelNum, 1, 0);
    RegisterBuiltin("audio_sound_gain", F_SoundGain, 3, 0);
    RegisterBuiltin("audio_sound_pitch", F_SoundPitch, 2, 0);
    RegisterBuiltin("audio_stop_all", F_StopAll, 0, 0);
    RegisterBuiltin("audio_sound_length", F_SoundLength, 1, 0);
    RegisterBuiltin("audio_emitter_get_gain", F_EmitterGetGain, 1, 0);
    RegisterBuiltin("audio_emitter_get_pitch", F_EmitterGetPitch, 1, 0);
    // The template arguments must agree with the name: 0, 1 and 2 stand for x, y and z, and true
    // for the v forms. A mix-up still compiles and returns another axis.
    RegisterBuiltin("audio_emitter_get_x", F_EmitterGetCoordinate<0, false>, 1, 0);
    RegisterBuiltin("audio_emitter_get_y", F_EmitterGetCoordinate<1, false>, 1, 0);
    RegisterBuiltin("audio_emitter_get_z", F_EmitterGetCoordinate<2, false>, 1, 0);
    RegisterBuiltin("audio_emitter_get_vx", F_EmitterGetCoordinate<0, true>, 1, 0);
    RegisterBuiltin("audio_emitter_get_vy", F_EmitterGetCoordinate<1, true>, 1, 0);
    RegisterBuiltin("audio_emitter_get_vz", F_EmitterGetCoordinate<2, true>, 1, 0);
    // One more argument than audio_listener_position, for the leading listener index; the velocity
    // and orientation forms grow the same way, from 3 to 4 and from 6 to 7.
    RegisterBuiltin("audio_listener_set_position", F_ListenerSetPosition, 4, 0);
    RegisterBuiltin("audio_listener_set_velocity", F_ListenerSetVelocity, 4, 0);
    RegisterBuiltin("audio_listener_set_orientation", F_ListenerSetOrientation, 7, 0);
    RegisterBuiltin("audio_listener_get_data", F_ListenerGetData, 1, 0);
    RegisterBuiltin("audio_set_master_gain", F_SetMasterGain, 2, 0);
    RegisterBuiltin("audio_get_master_gain", F_GetMasterGain, 1, 0);
    RegisterBuiltin("audio_sound_get_gain", F_SoundGetGain, 1, 0);
    RegisterBuiltin("audio_sound_get_pitch", F_SoundGetPitch, 1, 0);
    RegisterBuiltin("audio_get_name", F_GetName, 1, 0);
    RegisterBuiltin("audio_sound_set_track_position", F_SoundSetTrackPosition, 2, 0);
    RegisterBuiltin("audio_sound_get_track_position", F_SoundGetTrackPosition, 1, 0);
    RegisterBuiltin("audio_sound_get_listener_mask", F_SoundGetListenerMask, 1, 0);
    RegisterBuiltin("audio_sound_set_listener_mask", F_SoundSetListenerMask, 2, 0);
    RegisterBuiltin("audio_emitter_get_listener_mask", F_EmitterGetListenerMask, 1, 0);
    RegisterBuiltin("audio_emitter_set_listener_mask", F_EmitterSetListenerMask, 2, 0);
    // No arguments, as this mask belongs to the whole system; the sound and emitter forms above
    // take an id first.
    RegisterBuiltin("audio_get_listener_mask", F_GetListenerMask, 0, 0);
    RegisterBuiltin("audio_set_listener_mask", F_SetListenerMask, 1, 0);
    RegisterBuiltin("audio_get_listener_info", F_GetListenerInfo, 0, 0);
    RegisterBuiltin("audio_get_listener_count", F_GetListenerCount, 0, 0);
}
