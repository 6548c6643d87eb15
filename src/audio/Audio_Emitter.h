// Positional sound: emitters (script-owned points with their own gain, pitch, falloff and
// listener mask, on which voices play), the one listener (index 0, mask 1) whose gain is the
// master gain, and the falloff model that picks the library's distance model for positional
// voices. An emitter id is a slot of the emitter table; a freed emitter keeps its record for
// reuse, and records are never deleted while the game runs. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct AudioVoice;

struct AudioEmitter {
    float position[3] = {};
    float velocity[3] = {};
    uint8_t inUse = 0;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<AudioVoice*> voices;  // entries may be empty; not owned
};

struct AudioListener {
    float position[3] = {};
    float velocity[3] = {};
    float lookAt[3] = {0.0f, 0.0f, -1.0f};
    float up[3] = {0.0f, 0.0f, 1.0f};
    float gain = 1.0f;
    uint8_t dirty = 1;
};

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
// The record in slot `emitter`, in use or not; null outside the table or for an empty slot.
AudioEmitter* Audio_GetEmitter(int32_t emitter);
void Audio_SetEmitterPosition(int32_t emitter, double x, double y, double z);
void Audio_SetEmitterVelocity(int32_t emitter, double x, double y, double z);
// out gets x, y, z (0 for no emitter).
void Audio_GetEmitterPosition(int32_t emitter, double out[3]);
void Audio_GetEmitterVelocity(int32_t emitter, double out[3]);
void Audio_SetEmitterGain(int32_t emitter, double gain);
double Audio_GetEmitterGain(int32_t emitter);
void Audio_SetEmitterPitch(int32_t emitter, double pitch);
double Audio_GetEmitterPitch(int32_t emitter);
void Audio_SetEmitterFalloff(int32_t emitter, double reference, double maximum, double factor);
void Audio_SetEmitterListenerMask(int32_t emitter, int32_t mask);
int32_t Audio_GetEmitterListenerMask(int32_t emitter);
int32_t Audio_CountEmitters();
// Slots of the table (records or not).
int32_t Audio_EmitterSlots();
void AudioEmitter_AddVoice(AudioEmitter* emitter, AudioVoice* voice);
void AudioEmitter_RemoveVoice(AudioEmitter* emitter, AudioVoice* voice);
// The audio shutdown: empties every emitter's voice list, then frees the emitters and the
// listener, so a later start-up begins with an empty table.
void Audio_FreeEmitters();

void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetFalloffModel();
// The falloff model and the default listener mask at their start values.
void Audio_ResetEmitterSettings();
int32_t Audio_GetDistanceModel();

// The listener exists once the sound system started; null before.
AudioListener* Audio_Listener();
void Audio_CreateListener();
void Audio_SetListenerPosition(int32_t index, double x, double y, double z);
void Audio_SetListenerVelocity(int32_t index, double x, double y, double z);
void Audio_SetListenerOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ);
void Audio_SetMasterGain(int32_t index, double gain);
double Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerData(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerCount();
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_GetListenerMask();
// Sends the listener's position, velocity and orientation to the library (every audio tick).
void AudioListener_Flush(AudioListener* listener);
