// The sound system's per-frame tick and its announcement to the scripts. The tick runs on the
// main thread inside the frame lock, before the game step; it stamps the frame's time for the
// library, moves gain ramps, finishes soft stops, sends gains and emitter positions, frees the
// voices of emitters whose sound has ended and hands played queue buffers back. The sound assets,
// the start-up and the lookups are audio/Audio_Main.h's.
#pragma once

#include <cstdint>

#include "audio/Audio_Main.h"

// Posts the system event (subtype 75) {"event_type": "audio_system_status", "status":
// "available"}; the start-up calls it once after the run loop starts, whatever the sound state.
void Audio_PostSystemStatus();
void Audio_Tick();
// The tick with its time given (Audio_Tick passes TimeMicroseconds): tests move ramps exactly.
void Audio_TickAt(int64_t now);
// Takes the played buffers off a queue voice's source and reports each with a subtype-74 event.
void Audio_ProcessQueueBuffers(AudioVoice* voice, int32_t queueId, int32_t shutdown);
// A host that suspends the program idles the tick and the decode threads until it resumes.
void Audio_Suspend();
void Audio_Resume();
bool Audio_IsSuspended();
// The tick time: TimeMicroseconds at the start of the current tick.
int64_t Audio_TickTime();
// The tick clock at 0 and the sound system not suspended.
void Audio_ResetTick();
