// The per-frame audio tick and the sound system's asynchronous events. Ramps are computed from
// the tick time, so a frame sees one consistent time for every record; a soft stop silences its
// voice at once and stops the source two ticks later, after the mixer has faded it out.
#include <atomic>

#include "audio/Audio_Assets.h"
#include "audio/Audio_BufferSound.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "audio/al/AL.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "services/AsyncQueue.h"

namespace {

constexpr int32_t kEventPlayback = 74;
constexpr int32_t kEventSystem = 75;
// AudioVoice_Stop sets the countdown to 1, the first tick makes it 2 and the second makes it 3,
// which is where the hard stop is made.
constexpr int32_t kHardStopTick = 3;

std::atomic<bool> s_suspended{false};
int64_t s_tickTime = 0;

// Moves a ramp of a sound or a voice to the tick time; past its end the gain is the target.
template <typename T>
void MoveRamp(T* record, int64_t now) {
    // An end time of zero means that no ramp is running, and the gain is left alone.
    if (record->rampEndTime <= 0) return;
    if (now > record->rampEndTime) {
        record->gain = record->rampTarget;
        record->rampEndTime = 0;
        return;
    }
    // A ramp from 1.0 to 0.0 that starts at 1000000 and ends at 3000000 gives, at 1500000, a
    // fraction of 0.25 and a gain of 0.75.
    const double fraction =
        double(now - record->rampStartTime) / double(record->rampEndTime - record->rampStartTime);
    record->gain = float(record->rampStart + (record->rampTarget - record->rampStart) * fraction);
}

void MoveRamps(std::vector<SoundAsset*>& table, int64_t now) {
    for (SoundAsset* sound : table)
        if (sound) MoveRamp(sound, now);
}

void TickVoices(int64_t now) {
    for (AudioVoice* voice : Audio_Voices()) {
        if (!voice->active) continue;
        // A voice in a soft stop gets neither its ramp nor its gain applied, since either could
        // make the silenced source audible again.
        if (voice->stopCountdown > 0) {
            // For a plain source the hard stop releases the voice and so zeroes the countdown. An
            // Ogg voice is released later by its player; if it is still active on the next tick,
            // the count passes 3 and goes back to zero.
            if (++voice->stopCountdown == kHardStopTick)
                AudioVoice_Stop(voice, true);
            else if (voice->stopCountdown > kHardStopTick)
                voice->stopCountdown = 0;
            continue;
        }
        MoveRamp(voice, now);
        // The gain is sent on each tick, ramp or not, because the sound's own gain may have moved
        // in MoveRamps just before.
        if (AudioVoice_Source(voice) != 0) AudioVoice_ApplyGain(voice);
    }
}

void TickEmitters() {
    for (int32_t e = 0; e < Audio_EmitterSlots(); ++e) {
        AudioEmitter* emitter = Audio_GetEmitter(e);
        if (!emitter || !emitter->inUse) continue;
        // The loop variable is a reference to the emitter's slot, so setting it to null below
        // empties the slot itself.
        for (AudioVoice*& voice : emitter->voices) {
            if (!voice) continue;
            // Active, its sound still there, and streamed or its source playing or paused.
            if (AudioVoice_IsPlaying(voice)) {
                const int32_t source = AudioVoice_Source(voice);
                alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
                alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
                if (alGetError() != AL_NO_ERROR) g_DebugConsole->Output("Error updating audio emitter %d\n", e);
                continue;
            }
            // Both directions of the link are cut, the voice's emitter pointer and the emitter's
            // slot, so that a later play which reuses the record is not moved by this emitter.
            voice->active = 0;
            voice->stopCountdown = 0;
            voice->stopped = 0;
            voice->emitter = nullptr;
            voice = nullptr;
        }
    }
}

// Gives back the buffers each queue has finished with. Audio_AllocVoice hands a queue the voice it
// already has, so the search ends at the first match.
void TickQueues() {
    std::vector<SoundAsset*>& queues = Audio_PlayQueues();
    for (size_t slot = 0; slot < queues.size(); ++slot) {
        if (!queues[slot]) continue;
        const int32_t id = kQueueBase + int32_t(slot);
        for (AudioVoice* voice : Audio_Voices()) {
            if (voice->stopCountdown != 0 || voice->soundId != id) continue;
            Audio_ProcessQueueBuffers(voice, id, 0);
            break;
        }
    }
}

}  // namespace

int64_t Audio_TickTime() { return s_tickTime; }
void Audio_ResetTick() {
    s_tickTime = 0;
    s_suspended = false;
}
bool Audio_IsSuspended() { return s_suspended; }

void Audio_Tick() {
    if (!Audio_IsEnabled() || Audio_NoAudio() || s_suspended) return;
    Audio_TickAt(TimeMicroseconds());
}

void Audio_TickAt(int64_t now) {
    if (!Audio_IsEnabled() || Audio_NoAudio() || s_suspended) return;
    if (alGetLastMixTime() == 0) alSetLastMixTime(now);
    // The time is stored before any work, so code that asks Audio_TickTime during the tick gets
    // the same value the ramps use.
    s_tickTime = now;
    AudioGroup_Update();
    alSetTickTime(now);
    AudioListener_Flush(Audio_Listener());
    Audio_CheckError("Audio_Tick Start");
    g_OggAudio.Update(Audio_Voices());
    // Streams keep their ramps but the tick never moves them.
    MoveRamps(Audio_AssetTable(), now);
    MoveRamps(Audio_BufferSounds(), now);
    MoveRamps(Audio_PlayQueues(), now);
    // Voices come after the sound ramps because AudioVoice_ApplyGain multiplies in the sound's
    // gain, and before the emitters so that voices released here are already unlinked.
    TickVoices(now);
    TickEmitters();
    Audio_TickRecording();
    TickQueues();
    Audio_CheckError("Audio_Tick End");
}

void Audio_ProcessQueueBuffers(AudioVoice* voice, int32_t queueId, int32_t shutdown) {
    if (!voice) return;
    const int32_t source = AudioVoice_Source(voice);
    // The preset of -1 makes the loop run zero times if the query writes nothing.
    ALint processed = -1;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        // The event carries -1 as its buffer id when no buffer sound owns the unqueued buffer.
        int32_t handle = -1;
        std::vector<SoundAsset*>& sounds = Audio_BufferSounds();
        for (size_t slot = 0; slot < sounds.size(); ++slot) {
            if (!sounds[slot] || sounds[slot]->libraryBuffer != buffer) continue;
            // The handle is read before the buffer sound is freed, as the event below still needs
            // it.
            handle = sounds[slot]->sourceBuffer;
            Audio_FreeBufferSound(kBufferSoundBase + int32_t(slot));
            break;
        }
        // For a voice that is not playing a queue, the buffers are still unqueued and their sounds
        // freed, but no event is posted.
        if (!Audio_IsQueueId(voice->soundId)) continue;
        const int32_t map = DsMap_CreateFromList(3, "queue_id", double(queueId), nullptr, "buffer_id", double(handle),
                                                 nullptr, "queue_shutdown", double(shutdown), nullptr);
        PostAsyncEvent(map, kEventPlayback);
    }
}

void Audio_PostSystemStatus() {
    const int32_t map = DsMap_CreateFromList(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    PostAsyncEvent(map, kEventSystem);
}

void Audio_Suspend() {
    g_DebugConsole->Output("Suspending Audio...\n");
    // The flag goes up before the Ogg player is suspended, so a tick that begins from here on
    // returns at once.
    s_suspended = true;
    g_OggAudio.Suspend();
    g_DebugConsole->Output("Audio Suspended\n");
}

void Audio_Resume() {
    if (!s_suspended) return;
    s_suspended = false;
    g_OggAudio.Resume();
}
