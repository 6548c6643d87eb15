// The mixer's advance: after every block a device thread renders, each playing source moves on
// by the frames just mixed, through its queue or around its loop, and stops when its data ends.
// Positions are frame offsets with a 14-bit fraction; the step uses the same single-precision
// expression as the resamplers so that advance and mix never drift apart.
#include "audio/al/ALInternal.h"

namespace {

uint32_t ResampleStep(const ALSource* s, const ALBuffer* b, const ALCdevice_struct* device) {
    float step = s->pitchFactor * s->pitch * float(b->frequency) / float(device->frequency) * 16384.0f;
    if (!(step > 0.0f)) return 0;
    if (step >= 4294967295.0f) return UINT32_MAX;
    return uint32_t(step);
}

}  // namespace

void AdvanceSources(ALCdevice_struct* device, uint32_t n) {
    ALMixGuard guard;
    ALCcontext* ctx = guard.Context();
    if (!ctx || !device || device->frequency <= 0) return;
    MutexLock lock(ctx->lock);
    for (ALSource* s = ctx->sourceHead; s; s = s->next) {
        ALBuffer* b = s->currentBuffer;
        if (s->state != AL_PLAYING || !b) continue;
        uint32_t frames = s->partialFrames > 0 ? uint32_t(s->partialFrames) : n;
        uint32_t total = s->fraction + ResampleStep(s, b, device) * frames;
        s->offset += total >> 14;
        s->fraction = total & 0x3FFF;
        while (s->offset >= uint32_t(b->frameCount)) {
            if (s->looping && b->frameCount > 0) {
                s->offset = s->offset - uint32_t(b->frameCount) + uint32_t(b->loopStart);
            } else if (s->queueHead) {
                s->offset -= uint32_t(b->frameCount);
                b = b->queueNext;
                s->currentBuffer = b;
                s->buffersProcessed++;
                if (!b) {
                    s->state = AL_STOPPED;
                    s->offset = 0;
                    break;
                }
            } else {
                s->state = AL_STOPPED;
                s->offset = 0;
                break;
            }
        }
    }
}
