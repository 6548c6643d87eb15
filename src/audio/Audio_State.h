// The audio library's process-wide state as a fresh process has it: no asset, voice, emitter,
// group or recorder, the device closed, voice ids from the first again, and the channel count,
// falloff model, listener mask and tick clock at their start values. What stays: SDL's audio
// subsystem once started (the next game's device opens on it), the mixer's scratch buffers (only
// their capacity) and the sound-hardware record itself.
#pragma once

void Audio_ResetState();
