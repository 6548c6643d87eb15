// Voices: one playing instance of a sound, bound to one library source for its whole life (the
// record at table index i uses source i). Voice ids start at 400001 and count up for the whole
// run, never reused, also across a change of the channel count. A new play takes a free voice,
// one whose source has stopped, a new one below the limit, or steals the least important one
// (a soft-stopped voice carries priority -1e9 so it goes first). Streamed and compressed sounds
// are handed to the Ogg player by source index. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct AudioEmitter;
struct SoundAsset;

inline constexpr float kSoftStopPriority = -1000000000.0f;

struct AudioVoice {
    uint8_t loop = 0;
    uint8_t active = 0;
    int32_t stopCountdown = 0;  // 1 to 3 while a soft stop runs
    uint8_t compressed = 0;
    uint8_t stopped = 0;  // a hard stop was asked for
    int32_t sourceIndex = 0;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    float rampStart = 0.0f;
    float rampTarget = 0.0f;
    int64_t rampStartTime = 0;
    int64_t rampEndTime = 0;
    AudioEmitter* emitter = nullptr;
};

// ---- script-facing operations ----
int32_t Audio_PlaySoundSimple(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double reference, double maximum,
                          double factor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
float Audio_GetGain(int32_t id);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
void Audio_SetTrackPosition(int32_t id, float seconds);
double Audio_GetTrackPos(int32_t id);
void Audio_SetSoundListenerMask(int32_t voiceId, int32_t mask);
int32_t Audio_GetSoundListenerMask(int32_t voiceId);
void Audio_SetChannelCount(int32_t count);

// ---- the voice table ----
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(SoundAsset* sound, AudioVoice* voice);
// A fresh play's voice fields: the next voice id, the sound, gain 1 without a ramp, loop and
// priority (the listener mask is the caller's business).
void AudioVoice_Begin(AudioVoice* voice, int32_t soundId, int32_t loop, float priority);
// A source that plays at the listener: relative, at (0, 0, 0), unmoving, heard to 100000 away.
void Audio_SetSourceAtListener(int32_t source, float gain, float pitch);
void AudioVoice_Stop(AudioVoice* voice, bool hard);
void AudioVoice_Release(AudioVoice* voice);
void AudioVoice_Pause(AudioVoice* voice);
void AudioVoice_Resume(AudioVoice* voice);
bool AudioVoice_IsPlaying(AudioVoice* voice);
void AudioVoice_SetGain(AudioVoice* voice, float gain, int32_t milliseconds);
// Sends sound gain x voice gain (x emitter gain) to the voice's source.
void AudioVoice_ApplyGain(AudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
AudioVoice* Audio_FindVoice(int32_t voiceId);
AudioVoice* Audio_FindVoiceBySound(int32_t soundId);
// The library id of a voice's source (0 when the index has none).
int32_t AudioVoice_Source(const AudioVoice* voice);

std::vector<AudioVoice*>& Audio_Voices();
// The id the next started voice gets.
int32_t Audio_NextVoiceId();
// The next voice takes the first id again.
void Audio_ResetVoiceIds();
// Empties the voice table (its records freed); voice ids keep counting.
void Audio_FreeVoices();
