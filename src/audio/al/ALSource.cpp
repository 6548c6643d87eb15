// Sources and the listener. A deleted source goes on a stack and comes back, id and settings
// intact, at the next alGenSources; so the front end clears what it needs before deleting.
// States: INITIAL -> PLAYING / PAUSED / STOPPED by play, pause and stop from any state; the
// mixer's advance stops a source whose data ends. Every operation holds the context lock.
#include <cmath>

#include "audio/al/ALInternal.h"

namespace {

// Ranges are written as "not (inside)" so that NaN fails every test.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }
// There is no upper bound, so infinity passes; ToOffset later caps an infinite sample offset.
bool AtLeastZero(float v) { return v >= 0.0f; }

// The caller must hold the context lock and pass a live source. Playing a source that is already
// playing restarts it: at offset 4800 it goes back to 0, while a source paused at 4800 carries on
// from there.
void PlayLocked(ALCcontext* ctx, ALSource* s) {
    // Read before the state is overwritten, because the rewind below depends on whether this play
    // resumes a pause.
    int32_t old = s->state;
    s->state = AL_PLAYING;
    // Each play puts the default mask back, so a mask given by alSourceMask lasts only until the
    // next play and has to be set after it.
    s->mask = ctx->defaultSourceMask;
    s->startTime = alGetTickTime();
    s->firstMix = 1;
    if (old != AL_PAUSED) {
        s->offset = 0;
        s->fraction = 0;
    }
    s->partialFrames = 0;
}

// The getters' checks, in their order: no out, then no such source.
const ALSource* SourceForGetter(const ALCcontext* ctx, ALint id, const void* out) {
    // The out pointer is tested before the id, so a call with both wrong reports AL_INVALID_VALUE.
    // Unlike the getters, the setters return without an error when the id is unknown.
    if (!out) {
        al_SetError(AL_INVALID_VALUE);
        return nullptr;
    }
    const ALSource* s = ctx->FindSource(id);
    if (!s) al_SetError(AL_INVALID_NAME);
    return s;
}

// Offsets read as 0 unless the source is playing or paused.
bool Positioned(const ALSource* s) { return s->state == AL_PLAYING || s->state == AL_PAUSED; }

// Seconds into the current buffer, for the offset getters.
double SecondsOffset(const ALSource* s) {
    // The frequency test keeps the division below from dividing by zero.
    if (!Positioned(s) || !s->currentBuffer || s->currentBuffer->frequency <= 0) return 0.0;
    // Done in double because a 32-bit offset can need more digits than a float holds. Offset 72000
    // at 48000 Hz gives 1.5, which alGetSourcei then cuts to 1.
    return double(s->offset) / double(s->currentBuffer->frequency);
}

}  // namespace

// Fills ids with n live sources, taking deleted records first and making new ones only when the
// stack is empty. The last source deleted comes back first: after deleting 3 and then 5, the next
// two ids are 5 and 3.
void alGenSources(ALsizei n, ALint* ids) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || n <= 0 || !ids) return;
    MutexLock lock(ctx->lock);
    for (ALsizei i = 0; i < n; ++i) {
        ALSource* s = ctx->freeSources;
        if (s) {
            // The pop has to come before ALList_Append, which overwrites next with the live list's
            // link.
            ctx->freeSources = s->next;
        } else {
            s = new ALSource;
            s->id = ctx->nextSourceId++;
            // Makes room for the new id as an index. The table starts with one entry for index 0,
            // so source 1 grows it to two entries; a reused id already has its slot.
            ctx->sourceById.resize(size_t(s->id) + 1, nullptr);
        }
        ALList_Append(ctx->sourceHead, ctx->sourceTail, s);
        ctx->sourceById[size_t(s->id)] = s;
        ids[i] = s->id;
    }
}

// Takes sources out of the live list and the id table but keeps their records for reuse; the
// memory is released when the context is destroyed.
void alDeleteSources(ALsizei n, const ALint* ids) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || n <= 0 || !ids) return;
    MutexLock lock(ctx->lock);
    for (ALsizei i = 0; i < n; ++i) {
        ALSource* s = ctx->FindSource(ids[i]);
        // Unknown ids are skipped without an error. An id listed twice is also skipped the second
        // time, since its table entry is null by then, so no record is pushed on the stack twice.
        if (!s) continue;
        ALList_Unlink(ctx->sourceHead, ctx->sourceTail, s);
        ctx->sourceById[size_t(s->id)] = nullptr;
        // The same next field links the live list and the free stack, so the unlink must be
        // finished before this line reuses it.
        s->next = ctx->freeSources;
        ctx->freeSources = s;
    }
}

namespace {

// The float parameters that store their value in a field when it lies in [lo, hi].
struct FloatParameter {
    ALenum parameter;
    float lo, hi;
    // A pointer to member lets the one loop in alSourcef store into whichever field the matching
    // row names.
    float ALSource::*field;
};
// The largest finite float: every finite value from 0 up passes, while infinity fails the range
// test.
constexpr float kNoLimit = 3.4028235e38f;
// AL_GAIN writes targetGain here, but the getter reads currentGain, so reading the gain straight
// after setting it can still give the earlier value.
const FloatParameter kFloatParameters[] = {
    {AL_GAIN, 0.0f, kNoLimit, &ALSource::targetGain},
    {AL_MIN_GAIN, 0.0f, 1.0f, &ALSource::minGain},
    {AL_MAX_GAIN, 0.0f, 1.0f, &ALSource::maxGain},
    {AL_CONE_INNER_ANGLE, 0.0f, 360.0f, &ALSource::coneInnerAngle},
    {AL_CONE_OUTER_ANGLE, 0.0f, 360.0f, &ALSource::coneOuterAngle},
    {AL_CONE_OUTER_GAIN, 0.0f, 1.0f, &ALSource::coneOuterGain},
    {AL_REFERENCE_DISTANCE, 0.0f, kNoLimit, &ALSource::referenceDistance},
    {AL_ROLLOFF_FACTOR, 0.0f, kNoLimit, &ALSource::rolloffFactor},
    {AL_MAX_DISTANCE, 0.0f, kNoLimit, &ALSource::maxDistance},
    {AL_SOURCE_DOPPLER_FACTOR, 0.0f, 1.0f, &ALSource::dopplerFactor},
};

// A frame offset from a non-negative value, truncated; past the range it stays at the last frame
// an offset can name.
uint32_t ToOffset(double frames) { return frames >= 4294967295.0 ? UINT32_MAX : uint32_t(frames); }

}  // namespace

// Tries the table of plain ranged fields first, then handles pitch and the offsets, which need a
// conversion before they are stored.
void alSourcef(ALint id, ALenum parameter, ALfloat value) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    ALSource* s = ctx->FindSource(id);
    if (!s) return;
    for (const FloatParameter& p : kFloatParameters) {
        if (p.parameter != parameter) continue;
        // A value outside the range is refused, not clamped: a minimum gain of 1.5 records an
        // error and the field keeps its old value.
        if (InRange(value, p.lo, p.hi))
            s->*p.field = value;
        else
            al_SetError(AL_INVALID_VALUE);
        return;
    }
    // Unknown parameters are turned away before the value is looked at, so a bad parameter with a
    // negative value reports AL_INVALID_ENUM.
    switch (parameter) {
        case AL_PITCH:
        case AL_SEC_OFFSET:
        case AL_SAMPLE_OFFSET:
        case AL_BYTE_OFFSET:
            break;
        default:
            al_SetError(AL_INVALID_ENUM);
            return;
    }
    // Negative values and NaN must stop here, because converting them to the unsigned offset in
    // ToOffset would be undefined.
    if (!AtLeastZero(value)) {
        al_SetError(AL_INVALID_VALUE);
        return;
    }
    // Pitch is raised to a floor of 0.001 instead of being refused, so 0 is stored as 0.001 and
    // 0.5 stays as it is.
    if (parameter == AL_PITCH) s->pitch = value > 0.001f ? value : 0.001f;
    // Without a current buffer there is no rate to count seconds in: nothing moves.
    if (parameter == AL_SEC_OFFSET && s->currentBuffer)
        s->offset = ToOffset(double(value) * double(s->currentBuffer->frequency));
    if (parameter == AL_SAMPLE_OFFSET) s->offset = ToOffset(value);
}

void alSource3f(ALint id, ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    ALSource* s = ctx->FindSource(id);
    if (!s) return;
    float* target;
    switch (parameter) {
        case AL_POSITION:
            target = s->position;
            break;
        case AL_DIRECTION:
            target = s->direction;
            break;
        case AL_VELOCITY:
            target = s->velocity;
            break;
        default:
            al_SetError(AL_INVALID_ENUM);
            return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alSourcei(ALint id, ALenum parameter, ALint value) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    ALSource* s = ctx->FindSource(id);
    if (!s) return;
    switch (parameter) {
        case AL_SOURCE_RELATIVE:
        case AL_LOOPING:
            // The unsigned cast turns negative values into large ones, so this one test lets
            // through only 0 and 1; -1 becomes 4294967295 and is refused.
            if (uint32_t(value) > 1) {
                al_SetError(AL_INVALID_VALUE);
                return;
            }
            (parameter == AL_LOOPING ? s->looping : s->headRelative) = uint8_t(value);
            return;
        case AL_BUFFER: {
            // The buffer may change only while the source is initial or stopped; a playing or
            // paused source holds an offset that belongs to its present buffer.
            if (s->state != AL_STOPPED && s->state != AL_INITIAL) {
                al_SetError(AL_INVALID_VALUE);
                return;
            }
            // Both 0 and an id with no live buffer give null here, and so detach the current
            // buffer.
            ALBuffer* b = value ? ctx->FindBuffer(value) : nullptr;
            s->currentBuffer = b;
            if (b) {
                s->offset = uint32_t(b->loopStart);
            } else {
                s->buffersProcessed = 0;
                s->offset = 0;
            }
            return;
        }
        case AL_SOURCE_DISTANCE_MODEL:
            s->distanceModel = value;
            return;
        case AL_SOURCE_DIRECT:
            s->direct = value != 0;
            return;
        default:
            al_SetError(AL_INVALID_ENUM);
            return;
    }
}

void alGetSourcef(ALint id, ALenum parameter, ALfloat* out) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    const ALSource* s = SourceForGetter(ctx, id, out);
    if (!s) return;
    // Worked out once under the lock, so the sample offset reads 0 for a source that is initial or
    // stopped even when its offset field still holds a value.
    bool positioned = Positioned(s);
    switch (parameter) {
        case AL_PITCH:
            *out = s->pitch;
            break;
        case AL_GAIN:
            *out = s->currentGain;
            break;
        case AL_MIN_GAIN:
            *out = s->minGain;
            break;
        case AL_MAX_GAIN:
            *out = s->maxGain;
            break;
        case AL_CONE_INNER_ANGLE:
            *out = s->coneInnerAngle;
            break;
        case AL_CONE_OUTER_ANGLE:
            *out = s->coneOuterAngle;
            break;
        case AL_CONE_OUTER_GAIN:
            *out = s->coneOuterGain;
            break;
        case AL_REFERENCE_DISTANCE:
            *out = s->referenceDistance;
            break;
        case AL_ROLLOFF_FACTOR:
            *out = s->rolloffFactor;
            break;
        case AL_MAX_DISTANCE:
            *out = s->maxDistance;
            break;
        case AL_SOURCE_DOPPLER_FACTOR:
            *out = s->dopplerFactor;
            break;
        case AL_SEC_OFFSET:
            *out = float(SecondsOffset(s));
            break;
        case AL_SAMPLE_OFFSET:
            *out = positioned ? float(s->offset) : 0.0f;
            break;
        case AL_BYTE_OFFSET:
            *out = 0.0f;
            break;
        default:
            al_SetError(AL_INVALID_ENUM);
            break;
    }
}

void alGetSourcei(ALint id, ALenum parameter, ALint* out) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    const ALSource* s = SourceForGetter(ctx, id, out);
    if (!s) return;
    bool positioned = Positioned(s);
    // Float fields are truncated toward zero; values past the integer range saturate.
    auto truncated = [](float v) -> ALint {
        // NaN is the one value that does not equal itself; it reads as 0, since converting it to
        // an integer is undefined.
        if (!(v == v)) return 0;
        // As a float, 2147483647 rounds up to 2147483648, so the test catches exactly the values
        // too large to convert. The default maximum distance, 3.4028235e38, therefore reads as
        // INT32_MAX.
        if (v >= 2147483647.0f) return INT32_MAX;
        if (v <= -2147483648.0f) return INT32_MIN;
        return ALint(v);
    };
    switch (parameter) {
        case AL_SOURCE_RELATIVE:
            *out = s->headRelative;
            break;
        case AL_LOOPING:
            *out = s->looping;
            break;
        case AL_CONE_INNER_ANGLE:
            *out = truncated(s->coneInnerAngle);
            break;
        case AL_CONE_OUTER_ANGLE:
            *out = truncated(s->coneOuterAngle);
            break;
        case AL_REFERENCE_DISTANCE:
            *out = truncated(s->referenceDistance);
            break;
        case AL_ROLLOFF_FACTOR:
            *out = truncated(s->rolloffFactor);
            break;
        case AL_MAX_DISTANCE:
            *out = truncated(s->maxDistance);
            break;
        case AL_SOURCE_DOPPLER_FACTOR:
            *out = truncated(s->dopplerFactor);
            break;
        // Tells only whether a buffer is attached: a source with buffer 7 reads 1, so the result
        // must not be used as a buffer id.
        case AL_BUFFER:
            *out = s->currentBuffer ? 1 : 0;
            break;
        case AL_SOURCE_STATE:
            *out = s->state;
            break;
        case AL_BUFFERS_QUEUED:
            *out = s->buffersQueued;
            break;
        case AL_BUFFERS_PROCESSED:
            *out = s->buffersProcessed;
            break;
        case AL_SOURCE_TYPE:
            *out = AL_UNDETERMINED;
            break;
        case AL_SEC_OFFSET:
            *out = ALint(SecondsOffset(s));
            break;
        case AL_SAMPLE_OFFSET:
            *out = positioned ? ALint(s->offset) : 0;
            break;
        case AL_BYTE_OFFSET:
            *out = 0;
            break;
        case AL_SOURCE_DISTANCE_MODEL:
            *out = s->distanceModel;
            break;
        default:
            al_SetError(AL_INVALID_ENUM);
            break;
    }
}

void alSourcePlay(ALint id) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    if (ALSource* s = ctx->FindSource(id)) PlayLocked(ctx, s);
}

void alSourcePlayv(ALsizei n, const ALint* ids) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || n <= 0 || !ids) return;
    // One hold of the lock covers the whole list, so a mix, which needs the same lock, cannot run
    // with only some of these sources started.
    MutexLock lock(ctx->lock);
    for (ALsizei i = 0; i < n; ++i)
        if (ALSource* s = ctx->FindSource(ids[i])) PlayLocked(ctx, s);
}

void alSourcePause(ALint id) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    // Only the state changes. Offset and fraction stay, which is what lets PlayLocked resume from
    // the same place.
    if (ALSource* s = ctx->FindSource(id)) s->state = AL_PAUSED;
}

void alSourceStop(ALint id) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    if (ALSource* s = ctx->FindSource(id)) {
        // Marks the whole queue as processed so that all of it can be unqueued after a stop: with
        // 3 queued and 1 processed, alSourceUnqueueBuffers now accepts 3.
        s->buffersProcessed = s->buffersQueued;
        s->state = AL_STOPPED;
    }
}

void alSourceQueueBuffers(ALint id, ALsizei n, const ALint* buffers) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || n <= 0 || !buffers) return;
    MutexLock lock(ctx->lock);
    ALSource* s = ctx->FindSource(id);
    if (!s) return;
    for (ALsizei i = 0; i < n; ++i) {
        ALBuffer* b = buffers[i] ? ctx->FindBuffer(buffers[i]) : nullptr;
        // Zero and unknown ids are passed over, so buffersQueued counts only buffers that were
        // really linked.
        if (!b) continue;
        // The queue links live in the buffer record itself, so a record has room for one place in
        // one queue.
        b->queueNext = nullptr;
        b->queuePrev = s->queueTail;
        if (s->queueTail)
            s->queueTail->queueNext = b;
        else
            s->queueHead = b;
        s->queueTail = b;
        s->buffersQueued++;
    }
    // A source with no buffer takes the head of its queue, which also gives the seconds offsets a
    // rate to work with. A buffer already current is left alone.
    if (!s->currentBuffer) s->currentBuffer = s->queueHead;
}

// Removes the oldest n buffers from the head of the queue and writes their ids to buffers in the
// order they were queued.
void alSourceUnqueueBuffers(ALint id, ALsizei n, ALint* buffers) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || n <= 0 || !buffers) return;
    MutexLock lock(ctx->lock);
    ALSource* s = ctx->FindSource(id);
    if (!s) return;
    // The request is met in full or refused in full: asking for 3 when 2 are processed records an
    // error and removes nothing.
    if (n > s->buffersProcessed) {
        al_SetError(AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n && s->queueHead; ++i) {
        ALBuffer* b = s->queueHead;
        buffers[i] = b->id;
        // The head moves on before the links of b are cleared below; the other way round, the rest
        // of the queue would be lost.
        s->queueHead = b->queueNext;
        if (s->queueHead)
            s->queueHead->queuePrev = nullptr;
        else
            s->queueTail = nullptr;
        b->queueNext = b->queuePrev = nullptr;
        // Keeps the source from pointing at a buffer that has left its queue.
        if (s->currentBuffer == b) s->currentBuffer = nullptr;
        // Both counts drop together, so processed does not pass queued: 3 queued and 2 processed
        // become 1 and 0 after removing two.
        s->buffersQueued--;
        s->buffersProcessed--;
    }
}

void alSourceMask(ALint id, ALuint mask) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    if (ALSource* s = ctx->FindSource(id)) s->mask = mask;
}

void alSetDefaultSourceMask(ALuint mask) {
    // Reaches a source at its next play, when PlayLocked copies it; sources already playing keep
    // the mask they have.
    if (ALCcontext* ctx = al_CurrentContext()) ctx->defaultSourceMask = mask;
}

// ---- listener ----

void alListenerf(ALenum parameter, ALfloat value) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    // Gain is the only single-value listener parameter; anything else is refused before the value
    // is checked.
    if (parameter != AL_GAIN) {
        al_SetError(AL_INVALID_ENUM);
        return;
    }
    if (!AtLeastZero(value)) {
        al_SetError(AL_INVALID_VALUE);
        return;
    }
    ctx->listenerGain = value;
}

void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    float* target;
    switch (parameter) {
        case AL_POSITION:
            target = ctx->listenerPosition;
            break;
        case AL_VELOCITY:
            target = ctx->listenerVelocity;
            break;
        default:
            al_SetError(AL_INVALID_ENUM);
            return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerfv(ALenum parameter, const ALfloat* values) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || !values) return;
    MutexLock lock(ctx->lock);
    switch (parameter) {
        case AL_POSITION:
        case AL_VELOCITY:
            alListener3f(parameter, values[0], values[1], values[2]);
            return;
        case AL_GAIN:
            alListenerf(AL_GAIN, values[0]);
            return;
        case AL_ORIENTATION:
            // Orientation needs six values, the forward vector first and then up. They are stored
            // as given, without scaling to unit length.
            for (int i = 0; i < 3; ++i) {
                ctx->listenerForward[i] = values[i];
                ctx->listenerUp[i] = values[3 + i];
            }
            return;
        default:
            al_SetError(AL_INVALID_ENUM);
            return;
    }
}

void alDistanceModel(ALenum model) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    // The range test relies on the model constants having consecutive values from
    // AL_INVERSE_DISTANCE to AL_EXPONENT_DISTANCE_CLAMPED; AL_NONE is tested on its own.
    if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED)) {
        ctx->distanceModel = model;
        return;
    }
    // A refused model leaves the earlier one in force.
    al_SetError(AL_INVALID_VALUE);
}
