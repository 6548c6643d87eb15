/*
 * Keeps the table of emitter records and the single listener, and passes their settings on to
 * OpenAL. Emitter calls look a record up by id, which fails while sound is off, and then change
 * it; pitch and falloff also go straight to the sources of voices already on the emitter. Listener
 * position, velocity and orientation are stored and marked dirty until AudioListener_Flush sends
 * them, whereas the master gain is sent at once. Emitters and voices point at each other, and
 * AudioEmitter_AddVoice and AudioEmitter_RemoveVoice set and clear both ends of that link.
 */
#include "audio/Audio_Emitter.h"

#include <cmath>

#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "audio/al/AL.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"

namespace {
// Indexed by emitter id. A null entry is a slot that has not needed a record yet.
std::vector<AudioEmitter*> s_emitters;
AudioListener* s_listener = nullptr;
// Copied into an emitter when it is created, so a later change leaves existing emitters as they
// are.
int32_t s_defaultListenerMask = 1;
int32_t s_falloffModel = 0;

// Indexed by the falloff model number, 0 to 6; both users check that range before indexing.
constexpr ALenum kDistanceModels[7] = {AL_NONE,
                                       AL_INVERSE_DISTANCE,
                                       AL_INVERSE_DISTANCE_CLAMPED,
                                       AL_LINEAR_DISTANCE,
                                       AL_LINEAR_DISTANCE_CLAMPED,
                                       AL_EXPONENT_DISTANCE,
                                       AL_EXPONENT_DISTANCE_CLAMPED};

bool Off() { return Audio_NoAudio() || !Audio_IsEnabled(); }

// The record of an emitter id while the sound system works; null otherwise.
AudioEmitter* Emitter(int32_t index) { return Off() ? nullptr : Audio_GetEmitter(index); }

// Assigning a fresh record restores the default gain, pitch and falloff and empties the voice
// list. The mask is the one field that then comes from the current setting instead of the struct's
// default.
void Reset(AudioEmitter* e) {
    *e = AudioEmitter{};
    e->listenerMask = s_defaultListenerMask;
}

// Ogg sounds count as playing without a look at the source; for others the source state decides.
// The state starts as AL_INITIAL, so a query that writes nothing counts as not playing.
bool SoundPlaysOrStreams(AudioVoice* voice) {
    SoundAsset* sound = Audio_GetSound(voice->soundId);
    if (!sound) return false;
    if (sound->PlaysThroughOgg()) return true;
    ALint state = AL_INITIAL;
    alGetSourcei(AudioVoice_Source(voice), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

AudioListener* Listener(int32_t index) { return index == 0 ? s_listener : nullptr; }

void Store3(float out[3], double x, double y, double z) {
    out[0] = float(x);
    out[1] = float(y);
    out[2] = float(z);
}
}  // namespace

// Does not ask whether sound is on, unlike the file's own lookup, so records can be reached either
// way.
AudioEmitter* Audio_GetEmitter(int32_t index) {
    return index >= 0 && size_t(index) < s_emitters.size() ? s_emitters[size_t(index)] : nullptr;
}

int32_t Audio_EmitterSlots() { return int32_t(s_emitters.size()); }

// Takes the lowest slot that is not in use, giving it a record if it has none. The table grows
// only when no such slot is left: with 8 slots in use it becomes 16 and the new id is 8. Returns
// -1 while sound is off.
int32_t Audio_CreateEmitter() {
    if (Off()) return -1;
    size_t slot = 0;
    for (; slot < s_emitters.size(); ++slot) {
        if (!s_emitters[slot]) s_emitters[slot] = new AudioEmitter;
        if (!s_emitters[slot]->inUse) break;
    }
    if (slot == s_emitters.size()) {
        s_emitters.resize(s_emitters.size() + 8, nullptr);
        s_emitters[slot] = new AudioEmitter;
    }
    AudioEmitter* e = s_emitters[slot];
    Reset(e);
    e->inUse = 1;
    return int32_t(slot);
}

// Stops the voices that are active, have a source and are not already counting down to a stop. The
// record is only marked free, not deleted, because voices may still point at it.
void Audio_FreeEmitter(int32_t index) {
    AudioEmitter* e = Emitter(index);
    if (!e) return;
    for (AudioVoice* voice : e->voices)
        if (voice && voice->active && voice->stopCountdown == 0 && AudioVoice_Source(voice) != 0)
            Audio_StopSound(voice->voiceId);
    e->inUse = 0;
}

bool Audio_EmitterExists(int32_t index) {
    AudioEmitter* e = Emitter(index);
    return e && e->inUse;
}

void Audio_SetEmitterPosition(int32_t index, double x, double y, double z) {
    if (AudioEmitter* e = Emitter(index)) Store3(e->position, x, y, z);
}

void Audio_SetEmitterVelocity(int32_t index, double x, double y, double z) {
    if (AudioEmitter* e = Emitter(index)) Store3(e->velocity, x, y, z);
}

void Audio_GetEmitterPosition(int32_t index, double out[3]) {
    AudioEmitter* e = Emitter(index);
    for (int i = 0; i < 3; ++i) out[i] = e ? e->position[i] : 0.0;
}

void Audio_GetEmitterVelocity(int32_t index, double out[3]) {
    AudioEmitter* e = Emitter(index);
    for (int i = 0; i < 3; ++i) out[i] = e ? e->velocity[i] : 0.0;
}

void Audio_SetEmitterGain(int32_t index, double gain) {
    AudioEmitter* e = Emitter(index);
    // Negative and NaN gains fail this test and leave the old gain in place.
    if (e && gain >= 0) e->gain = float(gain);
}

double Audio_GetEmitterGain(int32_t index) {
    AudioEmitter* e = Emitter(index);
    return e ? e->gain : 0.0;
}

void Audio_SetEmitterPitch(int32_t index, double pitch) {
    AudioEmitter* e = Emitter(index);
    // The negated comparison refuses NaN along with negative values.
    if (!e || !(pitch >= 0)) return;
    e->pitch = float(pitch);
    // Voices already sounding get the new pitch at once, multiplied by that of their sound: a
    // sound at 1.5 on an emitter at 2 plays at 3. Voices with a stop countdown running are left as
    // they are.
    for (AudioVoice* voice : e->voices) {
        if (!voice || !voice->active || voice->stopCountdown != 0 || AudioVoice_Source(voice) == 0) continue;
        if (SoundAsset* sound = Audio_GetSound(voice->soundId))
            alSourcef(AudioVoice_Source(voice), AL_PITCH, sound->pitch * e->pitch);
    }
}

double Audio_GetEmitterPitch(int32_t index) {
    AudioEmitter* e = Emitter(index);
    // Without an emitter the answer is the neutral factor 1, not 0 as for the gain.
    return e ? e->pitch : 1.0;
}

void Audio_SetEmitterFalloff(int32_t index, double reference, double maximum, double factor) {
    AudioEmitter* e = Emitter(index);
    if (!e) return;
    e->falloffReference = float(reference);
    e->falloffMaximum = float(maximum);
    e->falloffFactor = float(factor);
    for (AudioVoice* voice : e->voices) {
        if (!voice || !voice->active || !SoundPlaysOrStreams(voice)) continue;
        const int32_t source = AudioVoice_Source(voice);
        alSourcef(source, AL_MAX_DISTANCE, e->falloffMaximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffReference);
        alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
        // One check covers the three calls above, since the library holds the first error until it
        // is read. Reading it also keeps it from being blamed on a later call.
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) g_DebugConsole->Output("Error updating audio emitter %d\n", error);
    }
}

void Audio_SetEmitterListenerMask(int32_t index, int32_t mask) {
    // Voices already on the emitter keep the mask that AudioEmitter_AddVoice copied into them.
    if (AudioEmitter* e = Emitter(index)) e->listenerMask = mask;
}

int32_t Audio_GetEmitterListenerMask(int32_t index) {
    AudioEmitter* e = Emitter(index);
    return e ? e->listenerMask : 1;
}

int32_t Audio_CountEmitters() {
    int32_t n = 0;
    // Counts records, so a freed emitter waiting for reuse is included.
    for (AudioEmitter* e : s_emitters) n += e ? 1 : 0;
    return n;
}

// Reuses the first entry that is empty or whose voice is no longer active, and appends only when
// there is none. This keeps the list about as long as the largest number of voices active on the
// emitter at once.
void AudioEmitter_AddVoice(AudioEmitter* e, AudioVoice* voice) {
    voice->emitter = e;
    voice->listenerMask = e->listenerMask;
    for (AudioVoice*& entry : e->voices)
        if (!entry || !entry->active) {
            entry = voice;
            return;
        }
    e->voices.push_back(voice);
}

void AudioEmitter_RemoveVoice(AudioEmitter* e, AudioVoice* voice) {
    for (AudioVoice*& entry : e->voices)
        if (entry == voice) {
            // The entry is emptied rather than erased, so the list keeps its size and a loop over
            // it stays valid when a voice is removed on the way.
            entry = nullptr;
            break;
        }
    voice->emitter = nullptr;
}

void Audio_FreeEmitters() {
    for (AudioEmitter* e : s_emitters) {
        if (!e) continue;
        // The voices outlive the records here, so their pointers are cleared before the record
        // they point at is deleted.
        for (AudioVoice* voice : e->voices)
            if (voice) voice->emitter = nullptr;
        delete e;
    }
    s_emitters.clear();
    delete s_listener;
    s_listener = nullptr;
}

void Audio_SetFalloffModel(int32_t model) {
    // An unknown number is remembered too, which is why Audio_GetDistanceModel checks the range
    // again.
    s_falloffModel = model;
    if (model >= 0 && model <= 6)
        alDistanceModel(kDistanceModels[model]);
    else
        g_DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModel() { return s_falloffModel; }

// Resets the stored values only; the library's distance model is not touched here.
void Audio_ResetEmitterSettings() {
    s_defaultListenerMask = 1;
    s_falloffModel = 0;
}

int32_t Audio_GetDistanceModel() {
    if (s_falloffModel >= 0 && s_falloffModel <= 6) return kDistanceModels[s_falloffModel];
    g_DebugConsole->Output("Audio falloff is an unknown model\n");
    return -1;
}

// ---- the listener ----

AudioListener* Audio_Listener() { return s_listener; }

void Audio_CreateListener() {
    if (!s_listener) s_listener = new AudioListener;
}

void Audio_SetListenerPosition(int32_t index, double x, double y, double z) {
    AudioListener* l = Listener(index);
    if (!l) return;
    Store3(l->position, x, y, z);
    l->dirty = 1;
}

void Audio_SetListenerVelocity(int32_t index, double x, double y, double z) {
    AudioListener* l = Listener(index);
    if (!l) return;
    Store3(l->velocity, x, y, z);
    l->dirty = 1;
}

void Audio_SetListenerOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ) {
    AudioListener* l = Listener(index);
    if (!l) return;
    Store3(l->lookAt, lookX, lookY, lookZ);
    Store3(l->up, upX, upY, upZ);
    l->dirty = 1;
}

void Audio_SetMasterGain(int32_t index, double gain) {
    AudioListener* l = Listener(index);
    if (Off() || !l) return;
    // Negative and NaN gains become silence here, while an emitter ignores them.
    if (gain < 0 || std::isnan(gain)) gain = 0;
    l->gain = float(gain);
    alListenerf(AL_GAIN, l->gain);
}

double Audio_GetMasterGain(int32_t index) {
    AudioListener* l = Listener(index);
    return l ? l->gain : 0.0;
}

int32_t Audio_GetListenerData(int32_t index) {
    AudioListener* l = Listener(index);
    if (!l) return -1;
    const DsMapListEntry entries[12] = {
        {"x", l->position[0], nullptr},  {"y", l->position[1], nullptr},  {"z", l->position[2], nullptr},
        {"vx", l->velocity[0], nullptr}, {"vy", l->velocity[1], nullptr}, {"vz", l->velocity[2], nullptr},
        {"lookat_x", l->lookAt[0], nullptr}, {"lookat_y", l->lookAt[1], nullptr}, {"lookat_z", l->lookAt[2], nullptr},
        {"up_x", l->up[0], nullptr},     {"up_y", l->up[1], nullptr},     {"up_z", l->up[2], nullptr},
    };
    return DsMap_CreateFromEntries(entries, 12);
}

int32_t Audio_GetListenerInfo(int32_t index) {
    if (index != 0) return -1;
    // Index 0 gives the mask 1 << 0 = 1, the same bit as the default listener mask.
    const DsMapListEntry entries[3] = {
        {"name", 0.0, "default"}, {"mask", double(1 << index), nullptr}, {"index", double(index), nullptr}};
    return DsMap_CreateFromEntries(entries, 3);
}

int32_t Audio_GetListenerCount() { return 1; }
void Audio_SetListenerMask(int32_t mask) { s_defaultListenerMask = mask; }
int32_t Audio_GetListenerMask() { return s_defaultListenerMask; }

// Sends the values whether or not they are marked dirty, and clears the mark afterwards. Without a
// current context it returns early and the mark stays. The error is read after each call so that a
// failure is reported against the right setting.
void AudioListener_Flush(AudioListener* l) {
    if (!l || !alcGetCurrentContext()) return;
    alListener3f(AL_POSITION, l->position[0], l->position[1], l->position[2]);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error setting listener position %d\n", error);
    alListener3f(AL_VELOCITY, l->velocity[0], l->velocity[1], l->velocity[2]);
    error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error setting listener velocity %d\n", error);
    // OpenAL takes the orientation as six floats in one array, the look direction first and the up
    // vector after it.
    const float orientation[6] = {l->lookAt[0], l->lookAt[1], l->lookAt[2], l->up[0], l->up[1], l->up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error setting listener orientation %d\n", error);
    l->dirty = 0;
}
