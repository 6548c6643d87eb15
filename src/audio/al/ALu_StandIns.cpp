// Stand-ins for the mixer's block render and the speaker layout until they land: a block comes
// out silent in the device's format, each selected source is treated as mixed (its gain settles
// on the target, its first mix is done, no doppler shift), and the last mix time is stamped, so
// that sources advance and stop in real time as the devices drive them.
#include <cstring>

#include "audio/al/ALInternal.h"
#include "platform/Timing.h"

void MixDevice(ALCdevice_struct* device, void* output, uint32_t frames, bool /*pan*/) {
    ALMixGuard guard;
    ALCcontext* ctx = guard.Context();
    if (!ctx || !device) return;
    MutexLock lock(ctx->lock);
    for (ALSource* s = ctx->sourceHead; s; s = s->next) {
        if (s->state != AL_PLAYING || !s->currentBuffer || (s->mask & device->mask) == 0) continue;
        s->firstMix = 0;
        s->currentGain = s->targetGain;
        s->pitchFactor = 1.0f;
        s->partialFrames = 0;
    }
    int32_t bytes = BytesFromFormat(device->format);
    if (output && (bytes == 2 || bytes == 4))
        std::memset(output, 0, size_t(frames) * size_t(device->channelCount) * size_t(bytes));
    alSetLastMixTime(TimeMicroseconds());
}

void SetSpeakerLayout(ALCdevice_struct* device) {
    if (device) device->channelCount = ChannelsFromFormat(device->format);
}
