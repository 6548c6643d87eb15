/*
 * Keeps the voice records that pair a played sound with a source, and carries out play, stop,
 * pause, gain, pitch and position requests on them. A play call checks the sound, takes a record
 * from Audio_AllocVoice, fills it with AudioVoice_Begin, sets up the source and lets
 * Audio_StartVoice choose between queue, Ogg stream and loaded buffer. Sync group layers bypass
 * the records and go straight to the Ogg player. Ids from kVoiceBase up name one voice, lower ones
 * a sound and so the voices playing it. Ramps and soft stops begun here are completed by the audio
 * tick.
 */
#include "audio/Audio_Voice.h"

#include <algorithm>
#include <cmath>

#include "audio/Audio_Assets.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/OggAudio.h"
#include "audio/al/AL.h"
#include "platform/Console.h"
#include "platform/Timing.h"

namespace {
// Owns the records: Audio_AllocVoice adds them and Audio_FreeVoices deletes them. A record's place
// in the list is also the index of its source.
std::vector<AudioVoice*> s_voices;
// A reused record gets a fresh id from here, so an id kept from an earlier play no longer matches
// it.
int32_t s_nextVoiceId = kVoiceBase + 1;

bool Off() { return Audio_NoAudio() || !Audio_IsEnabled(); }

// The format must take exactly one integer, the error code. Reading the error also clears it,
// which is why play functions call this before a step as well as after: an old error is not blamed
// on the new step.
void ReportError(const char* format) {
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output(format, error);
}

// The preset is what the caller gets back if the query writes nothing, for example for a voice
// without a source.
ALint SourceState(int32_t source, ALint preset) {
    ALint state = preset;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// The checks every play function makes of the sound: none is "no sound", and a sound whose
// group is not loaded is refused with its line.
enum class SoundCheck { kOk, kNoSound, kNotLoaded };
// The out pointer is written in every case and is null for kNoSound, but the sound may be played
// only after kOk.
SoundCheck CheckSound(int32_t soundId, SoundAsset** out) {
    *out = Audio_GetSound(soundId);
    if (!*out) {
        g_DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return SoundCheck::kNoSound;
    }
    if (!AudioGroup_IsLoaded((*out)->audioGroup)) {
        g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), (*out)->audioGroup);
        return SoundCheck::kNotLoaded;
    }
    return SoundCheck::kOk;
}

// A sound's or a voice's gain: with a time, a ramp from the present gain begins (the audio tick
// moves it); without one the gain is set and the ramp ends. True when the gain must be sent.
template <typename T>
bool SetGainOrRamp(T* record, float gain, int32_t milliseconds) {
    // The ramp starts from the present gain, so replacing a ramp that is still running causes no
    // jump. Times are in microseconds: 500 milliseconds puts the end 500000 after the start.
    if (milliseconds != 0) {
        record->rampStart = record->gain;
        record->rampTarget = gain;
        record->rampStartTime = TimeMicroseconds();
        record->rampEndTime = record->rampStartTime + int64_t(milliseconds) * 1000;
        return false;
    }
    // An equal gain is skipped only when no ramp is running; otherwise the ramp has to be ended or
    // it would carry the gain away again.
    if (gain == record->gain && record->rampEndTime == 0) return false;
    record->gain = gain;
    record->rampEndTime = 0;
    return true;
}

float EmitterPitch(const AudioVoice* voice) { return voice->emitter ? voice->emitter->pitch : 1.0f; }

// Applies `fn` to every record with the sound id, or to the one voice of a voice id.
template <typename Fn>
void ForSoundOrVoice(int32_t id, Fn fn) {
    // A voice id finds only a live voice that is not stopping. A sound id passes on every record
    // that last held the sound, finished ones included, so the function given must check the
    // active flag itself.
    if (id >= kVoiceBase) {
        if (AudioVoice* voice = Audio_FindVoice(id)) fn(voice);
        return;
    }
    for (AudioVoice* voice : s_voices)
        if (voice->soundId == id) fn(voice);
}
}  // namespace

// A fresh play's voice fields (the listener mask is the caller's business).
void AudioVoice_Begin(AudioVoice* voice, int32_t soundId, int32_t loop, float priority) {
    // The record is not marked active here; Audio_StartVoice does that once the sound has really
    // started. The emitter link is not touched either.
    voice->voiceId = s_nextVoiceId++;
    voice->soundId = soundId;
    voice->gain = 1.0f;
    voice->rampStart = voice->rampTarget = 0.0f;
    voice->rampStartTime = voice->rampEndTime = 0;
    voice->loop = loop > 0 ? 1 : 0;
    voice->priority = priority;
}

void Audio_SetSourceAtListener(int32_t source, float gain, float pitch) {
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, gain);
    alSourcef(source, AL_PITCH, pitch);
    // Relative to the listener at offset zero, the sound has no direction or distance. This also
    // undoes the world position that an earlier play may have left on the source.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
}

std::vector<AudioVoice*>& Audio_Voices() { return s_voices; }
int32_t Audio_NextVoiceId() { return s_nextVoiceId; }
void Audio_ResetVoiceIds() { s_nextVoiceId = kVoiceBase + 1; }

void Audio_FreeVoices() {
    // Emitters hold plain pointers to these records, so they have to be unlinked first, as
    // Audio_SetChannelCount does.
    for (AudioVoice* voice : s_voices) delete voice;
    s_voices.clear();
}

int32_t AudioVoice_Source(const AudioVoice* voice) {
    // An index outside the present sources gives 0, which callers treat as having no source.
    const int32_t i = voice->sourceIndex;
    return i >= 0 && i < Audio_SourceCount() ? Audio_Sources()[i] : 0;
}

AudioVoice* Audio_FindVoice(int32_t voiceId) {
    // A voice in its soft stop is no longer found, so its id counts as finished for callers
    // although the source lives on until the tick stops it.
    for (AudioVoice* voice : s_voices)
        if (voice->active && voice->stopCountdown == 0 && voice->voiceId == voiceId) return voice;
    return nullptr;
}

AudioVoice* Audio_FindVoiceBySound(int32_t soundId) {
    for (AudioVoice* voice : s_voices)
        if (voice->active && voice->stopCountdown == 0 && voice->soundId == soundId) return voice;
    return nullptr;
}

// Tries, in order, the voice a queue already has, a free or finished record, a new record while
// below the limit, and last the voice of lowest priority. Returns null when none of these gives
// way, and the play is then dropped.
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    SoundAsset* sound = Audio_GetSound(soundId);
    const bool ogg = sound && sound->PlaysThroughOgg();
    // A queue stays on one voice, because its buffers are queued on that voice's source.
    if (Audio_IsQueueId(soundId))
        for (AudioVoice* voice : s_voices)
            if (voice->stopCountdown == 0 && voice->soundId == soundId) return voice;
    for (AudioVoice* voice : s_voices) {
        if (Audio_IsQueueId(voice->soundId)) {
            ALint queued = -1;
            alGetSourcei(AudioVoice_Source(voice), AL_BUFFERS_QUEUED, &queued);
            // A queue's record is kept while buffers remain on its source, even if the voice is
            // not active.
            if (queued > 0) continue;
        }
        if (!voice->active) return voice;
        // The state of the source does not tell whether a stream is over; the Ogg player releases
        // such a voice itself when its channel ends.
        if (voice->compressed) continue;
        const ALint state = SourceState(AudioVoice_Source(voice), AL_INITIAL);
        // A paused source is still in use. A finished one is released first, which unlinks its
        // emitter and detaches its buffer before the record is used again.
        if (state == AL_INITIAL || state == AL_STOPPED) {
            AudioVoice_Release(voice);
            return voice;
        }
    }
    const int32_t n = int32_t(s_voices.size());
    if (n < Audio_VoiceLimit()) {
        auto* voice = new AudioVoice;
        // The new record takes the source at its own place in the list, so no two records share
        // one.
        voice->sourceIndex = n;
        voice->listenerMask = Audio_GetListenerMask();
        s_voices.push_back(voice);
        return voice;
    }
    AudioVoice* lowest = nullptr;
    for (AudioVoice* voice : s_voices) {
        // Stopping a compressed voice leaves its release to the Ogg player, so only another Ogg
        // sound may take over its record.
        if (voice->compressed && !ogg) continue;
        // Only a strictly lower priority gives way. A sound of priority 5 facing voices of 5, 3
        // and 4 takes the 3; facing only voices of 5 it gets none.
        if (voice->priority < priority && (!lowest || voice->priority < lowest->priority)) lowest = voice;
    }
    if (lowest) AudioVoice_Stop(lowest, true);
    return lowest;
}

bool Audio_StartVoice(SoundAsset* sound, AudioVoice* voice) {
    const int32_t source = AudioVoice_Source(voice);
    bool started = false;
    if (sound->isQueue) {
        // The buffers of a queue are already on the source, so it only has to be played.
        Audio_PlaySource(source, uint32_t(voice->listenerMask));
        started = true;
    } else if (sound->PlaysThroughOgg()) {
        Audio_ResolveStreamPath(sound);
        // A return of -1 means that the Ogg player did not take the sound.
        started = g_OggAudio.PlaySound(voice->sourceIndex, sound, voice->loop != 0, sound->startOffset,
                                       uint32_t(voice->listenerMask), -1) != -1;
    } else if (sound->libraryBuffer > 0) {
        alSourcei(source, AL_BUFFER, sound->libraryBuffer);
        alBufferName(sound->libraryBuffer, sound->fileName);
        ReportError("Error setting audio sample buffer %d\n");
        alSourcei(source, AL_LOOPING, voice->loop ? 1 : 0);
        Audio_PlaySource(source, uint32_t(voice->listenerMask));
        // Play starts a source from the beginning of its buffer, so the sound's start offset
        // goes in after it; set before, it would be lost.
        if (sound->startOffset > 0) {
            alSourcef(source, AL_SEC_OFFSET, sound->startOffset);
            Audio_CheckError("set track position offset failed");
        }
        started = true;
    }
    if (started) {
        voice->stopped = 0;
        voice->compressed = sound->PlaysThroughOgg() ? 1 : 0;
        voice->active = 1;
    } else if (voice->emitter) {
        // The caller linked the voice to its emitter before the start, so a failed start has to
        // undo that link.
        AudioEmitter_RemoveVoice(voice->emitter, voice);
    }
    return started;
}

// Returns the new voice's id, 0 when the sound does not exist, and -1 when audio is off, the group
// is not loaded, no voice can be had or the queue is already playing.
int32_t Audio_PlaySoundSimple(int32_t soundId, double priority, int32_t loop) {
    if (Off()) return -1;
    SoundAsset* sound = nullptr;
    switch (CheckSound(soundId, &sound)) {
        case SoundCheck::kNoSound: return 0;
        case SoundCheck::kNotLoaded: return -1;
        case SoundCheck::kOk: break;
    }
    AudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
    if (!voice) return -1;
    const int32_t source = AudioVoice_Source(voice);
    // Audio_AllocVoice has returned the queue's own voice here. Leaving before AudioVoice_Begin
    // keeps the id and settings of the playing voice intact.
    if (Audio_IsQueueId(soundId) && SourceState(source, AL_INITIAL) == AL_PLAYING) return -1;
    ReportError("Error before playing sample %d\n");
    AudioVoice_Begin(voice, soundId, loop, float(priority));
    voice->listenerMask = Audio_GetListenerMask();
    Audio_SetSourceAtListener(source, sound->gain, sound->pitch);
    Audio_StartVoice(sound, voice);
    ReportError("Error playing simple sound %d\n");
    return voice->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double reference, double maximum,
                          double factor, int32_t loop, double priority) {
    if (Off()) return -1;
    SoundAsset* sound = nullptr;
    // Unlike Audio_PlaySoundSimple, this returns 0 both for a missing sound and for one whose
    // group is not loaded.
    if (CheckSound(soundId, &sound) != SoundCheck::kOk) return 0;
    AudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
    if (!voice) return -1;
    AudioVoice_Begin(voice, soundId, loop, float(priority));
    const int32_t source = AudioVoice_Source(voice);
    ReportError("Error prior to playing sample %d\n");
    // The source may last have played at the listener, so it is switched back to world
    // coordinates. All properties are set before the start, so that the first samples are heard at
    // the right place and level.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    ReportError("Error setting audio sample buffer %d\n");
    alSourcef(source, AL_MAX_DISTANCE, float(maximum));
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, Audio_GetDistanceModel());
    ReportError("Error playing sample %d\n");
    alSourcef(source, AL_REFERENCE_DISTANCE, float(reference));
    alSourcef(source, AL_ROLLOFF_FACTOR, float(factor));
    alSource3f(source, AL_POSITION, float(x), float(y), float(z));
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    ReportError("Error updating audio sample position %d\n");
    Audio_StartVoice(sound, voice);
    return voice->voiceId;
}

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority) {
    if (Off()) return -1;
    ReportError("Error prior to playing sample 2 %d\n");
    // The index is checked before the emitter is fetched, and a slot that exists but is not in use
    // is refused below.
    if (emitterIndex < 0 || emitterIndex >= Audio_EmitterSlots()) return -1;
    AudioEmitter* emitter = Audio_GetEmitter(emitterIndex);
    if (!emitter || !emitter->inUse) {
        g_DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    SoundAsset* sound = nullptr;
    if (CheckSound(soundId, &sound) != SoundCheck::kOk) return 0;
    AudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
    if (!voice) return -1;
    AudioVoice_Begin(voice, soundId, loop, float(priority));
    // The link is made before the start because Audio_StartVoice removes it on failure, and
    // because the tick moves only the sources of voices linked to an emitter.
    AudioEmitter_AddVoice(emitter, voice);
    ReportError("Error prior to playing sample %d\n");
    const int32_t source = AudioVoice_Source(voice);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, Audio_GetDistanceModel());
    // The voice's own gain is 1.0 after AudioVoice_Begin, so this equals what AudioVoice_ApplyGain
    // sends later. A sound at 0.5 on an emitter at 0.8 starts at 0.4.
    alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
    alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
    alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
    Audio_StartVoice(sound, voice);
    ReportError("Error playing sample %d\n");
    return voice->voiceId;
}

// No voice is allocated: the source index of -1 tells the Ogg player that the sound is a layer of
// the group, and the result is the player's. Looping is passed as false since it is a property of
// the group.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (Off()) return -1;
    SoundAsset* sound = Audio_GetSound(soundId);
    if (!sound) {
        g_DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->PlaysThroughOgg()) {
        g_DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->audioGroup)) {
        g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return -1;
    }
    Audio_ResolveStreamPath(sound);
    return g_OggAudio.PlaySound(-1, sound, false, 0.0f, 1, group);
}

void AudioVoice_Stop(AudioVoice* voice, bool hard) {
    // A queue's voice goes on even when inactive, because its source may still hold buffers that
    // have to be handed back.
    if (!voice->active && !Audio_IsQueueId(voice->soundId)) return;
    const int32_t source = AudioVoice_Source(voice);
    if (hard) {
        voice->stopped = 1;
        SoundAsset* sound = Audio_GetSound(voice->soundId);
        // The flag is tested as well as the sound, so a stream whose asset can no longer be found
        // is still stopped through the Ogg player.
        if (voice->compressed || (sound && sound->PlaysThroughOgg())) {
            // The Ogg player releases the voice once its channel has ended.
            g_OggAudio.StopVoice(voice->sourceIndex);
            return;
        }
        // Stopping turns all queued buffers into processed ones, which lets AudioVoice_Release
        // unqueue every one of them for a queue.
        alSourceStop(source);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            g_DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        AudioVoice_Release(voice);
        return;
    }
    // A second soft stop must not set the countdown back to 1, or repeated calls would keep
    // putting off the real stop.
    if (voice->stopCountdown != 0) return;
    voice->stopCountdown = 1;
    voice->gain = 0.0f;
    voice->priority = kSoftStopPriority;
    alSourcef(source, AL_GAIN, 0.0f);
}

void AudioVoice_Release(AudioVoice* voice) {
    voice->active = 0;
    voice->stopCountdown = 0;
    voice->stopped = 0;
    if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
    // This must come before the buffer is detached below, since detaching empties the source's
    // queue and the buffers could then no longer be unqueued and reported. The 1 marks the events
    // as part of a shutdown.
    if (Audio_IsQueueId(voice->soundId)) Audio_ProcessQueueBuffers(voice, voice->soundId, 1);
    alSourcei(AudioVoice_Source(voice), AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id) {
    if (Off()) return;
    if (id >= kVoiceBase) {
        if (AudioVoice* voice = Audio_FindVoice(id)) AudioVoice_Stop(voice, false);
        return;
    }
    // Voices already stopped hard are passed over; a stream can stay in the list in that state
    // until its player releases it.
    for (AudioVoice* voice : s_voices)
        if (voice->soundId == id && !voice->stopped) AudioVoice_Stop(voice, false);
}

void Audio_StopAll(bool hard) {
    if (Off()) return;
    for (AudioVoice* voice : s_voices) AudioVoice_Stop(voice, hard);
}

void AudioVoice_Pause(AudioVoice* voice) {
    SoundAsset* sound = Audio_GetSound(voice->soundId);
    if (!voice->active || !sound) return;
    if (sound->PlaysThroughOgg()) {
        g_OggAudio.PauseVoice(voice->sourceIndex);
        return;
    }
    const int32_t source = AudioVoice_Source(voice);
    // Only a playing source is paused, so one that has finished keeps its stopped state and its
    // record can be reused.
    if (SourceState(source, AL_INITIAL) != AL_PLAYING) return;
    alSourcePause(source);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void AudioVoice_Resume(AudioVoice* voice) {
    SoundAsset* sound = Audio_GetSound(voice->soundId);
    if (!voice->active || !sound) return;
    if (sound->PlaysThroughOgg()) {
        g_OggAudio.ResumeVoice(voice->sourceIndex, voice);
        return;
    }
    const int32_t source = AudioVoice_Source(voice);
    // Only a paused source is played, because playing one that is already running would start it
    // again from the beginning.
    if (SourceState(source, AL_INITIAL) != AL_PAUSED) return;
    Audio_PlaySource(source, uint32_t(voice->listenerMask));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_DebugConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
    if (!Off()) ForSoundOrVoice(id, AudioVoice_Pause);
}
void Audio_ResumeSound(int32_t id) {
    if (!Off()) ForSoundOrVoice(id, AudioVoice_Resume);
}
void Audio_PauseAll() {
    if (Off()) return;
    for (AudioVoice* voice : s_voices)
        if (voice->active) AudioVoice_Pause(voice);
}
void Audio_ResumeAll() {
    if (Off()) return;
    for (AudioVoice* voice : s_voices)
        if (voice->active) AudioVoice_Resume(voice);
}

bool AudioVoice_IsPlaying(AudioVoice* voice) {
    SoundAsset* sound = Audio_GetSound(voice->soundId);
    if (!voice->active || !sound) return false;
    // An active stream counts as playing whatever its source says, as the source can run dry for a
    // moment between blocks.
    if (sound->PlaysThroughOgg()) return true;
    const ALint state = SourceState(AudioVoice_Source(voice), AL_INITIAL);
    // A paused sound still counts as playing, so TickEmitters does not drop it from its emitter.
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
    if (Off()) return false;
    if (id >= kVoiceBase) {
        AudioVoice* voice = Audio_FindVoice(id);
        return voice && AudioVoice_IsPlaying(voice);
    }
    for (AudioVoice* voice : s_voices)
        if (voice->soundId == id && voice->stopCountdown == 0 && voice->active && AudioVoice_IsPlaying(voice))
            return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (Off()) return false;
    bool paused = false;
    // For a sound id, one paused voice among several is enough for the answer to be true.
    ForSoundOrVoice(id, [&](AudioVoice* voice) {
        if (voice->active && SourceState(AudioVoice_Source(voice), AL_INITIAL) == AL_PAUSED) paused = true;
    });
    return paused;
}

// The source gets the product of three gains, and a missing sound or emitter counts as 1. With a
// sound at 0.5, a voice at 0.5 and an emitter at 0.8 it gets 0.2.
void AudioVoice_ApplyGain(AudioVoice* voice) {
    SoundAsset* sound = Audio_GetSound(voice->soundId);
    const float soundGain = sound ? sound->gain : 1.0f;
    const float emitterGain = voice->emitter ? voice->emitter->gain : 1.0f;
    alSourcef(AudioVoice_Source(voice), AL_GAIN, soundGain * voice->gain * emitterGain);
}

void Audio_ApplySoundGain(int32_t soundId) {
    // Voices in a soft stop are left out so that a change of the sound's gain leaves them silent.
    for (AudioVoice* voice : s_voices)
        if (voice->soundId == soundId && voice->active && voice->stopCountdown == 0 && AudioVoice_Source(voice) != 0)
            AudioVoice_ApplyGain(voice);
}

void AudioVoice_SetGain(AudioVoice* voice, float gain, int32_t milliseconds) {
    // When a ramp was begun there is nothing to send yet; TickVoices moves the gain and sends it.
    if (SetGainOrRamp(voice, gain, milliseconds)) AudioVoice_ApplyGain(voice);
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds) {
    if (Off()) return;
    // Negative and NaN gains become silence before they can reach a ramp or the source.
    if (gain < 0 || std::isnan(gain)) gain = 0;
    if (id >= kVoiceBase) {
        if (AudioVoice* voice = Audio_FindVoice(id)) AudioVoice_SetGain(voice, gain, milliseconds);
        return;
    }
    SoundAsset* sound = Audio_GetSound(id);
    if (sound && SetGainOrRamp(sound, gain, milliseconds)) Audio_ApplySoundGain(id);
}

float Audio_GetGain(int32_t id) {
    if (Off()) return 0;
    if (id >= kVoiceBase) {
        AudioVoice* voice = Audio_FindVoice(id);
        return voice ? voice->gain : 0.0f;
    }
    SoundAsset* sound = Audio_GetSound(id);
    return sound ? sound->gain : 0.0f;
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
    if (Off()) return;
    // NaN is replaced first because clamping would let it through. The limits are about 1/256 and
    // 256, eight octaves either way.
    pitch = std::clamp(std::isnan(pitch) ? 1.0f : pitch, 0.0039f, 256.0f);
    if (id >= kVoiceBase) {
        AudioVoice* voice = Audio_FindVoice(id);
        if (!voice) return;
        voice->pitch = pitch;
        if (AudioVoice_Source(voice) != 0) alSourcef(AudioVoice_Source(voice), AL_PITCH, pitch);
        return;
    }
    // The sound keeps the pitch for later plays, and the voices already playing it are updated
    // below. A pitch of 2.0 on an emitter at 0.5 is sent as 1.0.
    if (SoundAsset* sound = Audio_GetSound(id)) sound->pitch = pitch;
    for (AudioVoice* voice : s_voices)
        if (voice->soundId == id && voice->active && voice->stopCountdown == 0)
            alSourcef(AudioVoice_Source(voice), AL_PITCH, pitch * EmitterPitch(voice));
}

float Audio_GetPitch(int32_t id) {
    if (Off()) return 1;
    if (id >= kVoiceBase) {
        AudioVoice* voice = Audio_FindVoice(id);
        return voice ? voice->pitch : 1.0f;
    }
    SoundAsset* sound = Audio_GetSound(id);
    return sound ? sound->pitch : 1.0f;
}

void Audio_SetTrackPosition(int32_t id, float seconds) {
    if (Off()) return;
    if (seconds < 0) seconds = 0;
    if (Audio_IsQueueId(id)) {
        g_DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id < kVoiceBase) {
        SoundAsset* sound = Audio_GetSound(id);
        // For a sound id this sets where later plays begin and does not move voices already
        // playing. A position at or past the end is ignored and the old offset stays.
        if (sound && seconds < Audio_GetSoundLength(id)) sound->startOffset = seconds;
        return;
    }
    AudioVoice* voice = Audio_FindVoice(id);
    SoundAsset* sound = voice ? Audio_GetSound(voice->soundId) : nullptr;
    if (!sound) return;
    if (sound->PlaysThroughOgg()) {
        g_OggAudio.SeekVoice(voice->sourceIndex, seconds);
    } else if (AudioVoice_IsPlaying(voice)) {
        alSourcef(AudioVoice_Source(voice), AL_SEC_OFFSET, seconds);
        Audio_CheckError("Set track position failed");
    }
}

double Audio_GetTrackPos(int32_t id) {
    if (Off()) return 0;
    // A plain sound id returns the start offset set for it, not the position of a playing voice. A
    // queue id goes on to the voice that plays the queue.
    if (id < kVoiceBase && !Audio_IsQueueId(id)) {
        SoundAsset* sound = Audio_GetSound(id);
        return sound ? sound->startOffset : 0.0;
    }
    AudioVoice* voice = id >= kVoiceBase ? Audio_FindVoice(id) : Audio_FindVoiceBySound(id);
    SoundAsset* sound = voice ? Audio_GetSound(voice->soundId) : nullptr;
    if (!sound) return 0;
    const int32_t source = AudioVoice_Source(voice);
    if (!sound->PlaysThroughOgg()) {
        ALfloat seconds = 0;
        alGetSourcef(source, AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    if (voice->stopped) return 0;
    // The rate and channel count are needed for the sum below, so the stream's header is read if
    // that has not happened yet.
    if (sound->sampleRate == 0) Audio_ReadStreamInfo(sound);
    ALint sampleOffset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &sampleOffset);
    Audio_CheckError("Audio_GetTrackPos");
    SOggChannel* channel = g_OggAudio.FindChannel(voice->sourceIndex, voice->syncGroup);
    // Without a channel, a rate and a channel count there is no position to work out, and the
    // divisions below would divide by zero.
    if (!channel || sound->sampleRate <= 0 || sound->channels <= 0) return 0;
    ALint processed = 0;
    alGetSourcei(channel->source, AL_BUFFERS_PROCESSED, &processed);
    // Adds the buffers the player has counted to those the source has finished but the player has
    // not yet collected.
    const double buffers = double(channel->buffersPlayed + processed);
    // A 16384-byte buffer of 16-bit stereo holds 4096 frames. Ten buffers and an offset of 1024 at
    // 44100 Hz make 41984 frames, about 0.95 seconds, to which the time of the last seek is added.
    double position = (buffers * double(16384 / (sound->channels * 2)) + sampleOffset) / sound->sampleRate +
                      channel->seekSeconds;
    // The count of buffers runs on across loops. With a length of 10 seconds, 23 becomes 3 for a
    // looping voice and 10 for one that plays once.
    if (sound->length > 0 && position > sound->length)
        position = voice->loop ? std::fmod(position, double(sound->length)) : double(sound->length);
    return position;
}

void Audio_SetSoundListenerMask(int32_t voiceId, int32_t mask) {
    if (Off() || voiceId < kVoiceBase) return;
    AudioVoice* voice = Audio_FindVoice(voiceId);
    if (!voice) return;
    // The mask is kept in the record as well as sent to the source, because AudioVoice_Resume
    // passes it on again.
    voice->listenerMask = mask;
    alSourceMask(AudioVoice_Source(voice), uint32_t(mask));
}

int32_t Audio_GetSoundListenerMask(int32_t voiceId) {
    if (Off() || voiceId < kVoiceBase) return 1;
    AudioVoice* voice = Audio_FindVoice(voiceId);
    return voice ? voice->listenerMask : 1;
}

void Audio_SetChannelCount(int32_t n) {
    if (Off()) return;
    n = std::max(n, 2);
    n += n % 4;
    if (n == Audio_SourceCount()) return;
    g_DebugConsole->Output("Audio setting channel count to %d\n", n);
    for (AudioVoice* voice : s_voices) AudioVoice_Stop(voice, true);
    // The Ogg player plays on these same sources, so it is shut down before they are detached and
    // deleted.
    g_OggAudio.Shutdown();
    const int32_t count = Audio_SourceCount();
    for (int32_t i = 0; i < count; ++i) alSourcei(Audio_Sources()[i], AL_BUFFER, 0);
    if (count > 0) alDeleteSources(count, Audio_Sources());
    // Emitters forget the records that go.
    for (AudioVoice* voice : s_voices)
        if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
    // The list has to be empty before new sources are made, since Audio_AllocVoice numbers records
    // by the list's size and would otherwise not begin again at source 0.
    Audio_FreeVoices();
    Audio_CreateSources(n);
}
