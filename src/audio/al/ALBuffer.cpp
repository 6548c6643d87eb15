// Sample buffers: ids from 1 in creation order, never reused. A buffer references the caller's
// bytes; it frees them only after alBufferOwnsData. Every operation holds the context lock.
#include "audio/al/ALInternal.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Convert.h"

// Releases the record and what it owns but does not unlink it: the buffer must already be out of
// the list and the id table, as alDeleteBuffers arranges.
void ALBuffer_Free(ALBuffer* b) {
    if (b->flags & kBufferOwnsData) MemFree(const_cast<void*>(b->data));
    MemFree(b->name);
    delete b;
}

void alGenBuffers(ALsizei n, ALint* ids) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || n <= 0 || !ids) return;
    MutexLock lock(ctx->lock);
    for (ALsizei i = 0; i < n; ++i) {
        auto* b = new ALBuffer;
        b->id = ctx->nextBufferId++;
        ALList_Append(ctx->bufferHead, ctx->bufferTail, b);
        // The table is indexed by the id itself, so taking an id and pushing its entry must stay
        // paired under one lock.
        ctx->bufferById.push_back(b);
        ids[i] = b->id;
    }
}

namespace {
// Looks at the current buffer and the whole queue of every source in the context. The caller holds
// the context lock, which keeps both lists still during the walk.
bool InUse(const ALCcontext* ctx, const ALBuffer* b) {
    for (const ALSource* s = ctx->sourceHead; s; s = s->next) {
        if (s->currentBuffer == b) return true;
        for (const ALBuffer* q = s->queueHead; q; q = q->queueNext)
            if (q == b) return true;
    }
    return false;
}
}  // namespace

void alDeleteBuffers(ALsizei n, const ALint* ids) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || n <= 0 || !ids) return;
    MutexLock lock(ctx->lock);
    // This pass only checks, so a refusal comes before anything is freed: with ids 3, 4 and 5
    // where 5 is queued, 3 and 4 survive too.
    for (ALsizei i = 0; i < n; ++i) {
        const ALBuffer* b = ctx->FindBuffer(ids[i]);
        if (b && InUse(ctx, b)) {
            al_SetError(AL_INVALID_OPERATION);
            return;
        }
    }
    for (ALsizei i = 0; i < n; ++i) {
        // Looked up afresh, so an id listed twice finds nothing the second time and is skipped,
        // not freed again.
        ALBuffer* b = ctx->FindBuffer(ids[i]);
        if (!b) continue;
        ALList_Unlink(ctx->bufferHead, ctx->bufferTail, b);
        // Emptied, not erased: removing the entry would shift the slot of every later id.
        ctx->bufferById[size_t(b->id)] = nullptr;
        ALBuffer_Free(b);
    }
}

ALboolean alIsBuffer(ALint id) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx || id == 0) return 0;
    MutexLock lock(ctx->lock);
    return ctx->FindBuffer(id) ? 1 : 0;
}

// The arguments are judged before the buffer: a bad size or format sets an error even for an
// unknown id, while good arguments with an unknown id do nothing and set none.
void alBufferData(ALint id, ALenum format, const void* data, ALsizei size, ALsizei frequency) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    ALBuffer* b = ctx->FindBuffer(id);
    if (size < 1) {
        al_SetError(AL_INVALID_VALUE);
        return;
    }
    switch (format) {
        case AL_FORMAT_MONO8:
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_STEREO16:
        case AL_FORMAT_MONO_FLOAT32:
        case AL_FORMAT_STEREO_FLOAT32:
        case AL_FORMAT_MONO_DOUBLE_EXT:
        case AL_FORMAT_STEREO_DOUBLE_EXT:
            break;
        default:
            al_SetError(AL_INVALID_ENUM);
            return;
    }
    // The switch has let through only real formats, so the frame size is not 0. For 16-bit stereo
    // it is 2 * 2 = 4: 4410 bytes leave 2 over and are refused, 4408 give 1102 frames.
    int32_t frameSize = BytesFromFormat(format) * ChannelsFromFormat(format);
    if (size % frameSize != 0) {
        al_SetError(AL_INVALID_VALUE);
        return;
    }
    if (!b) return;  // an id that names no buffer: nothing to fill
    b->data = data;
    b->size = size;
    b->format = format;
    b->frequency = frequency;
    b->loopStart = 0;
    b->frameCount = size / frameSize;
}

void alGetBufferi(ALint id, ALenum parameter, ALint* out) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    if (!out) {
        al_SetError(AL_INVALID_VALUE);
        return;
    }
    ALBuffer* b = ctx->FindBuffer(id);
    // Here an unknown id is an error, unlike in alBufferData. On each error path the caller's
    // value is left unwritten.
    if (!b) {
        al_SetError(AL_INVALID_NAME);
        return;
    }
    switch (parameter) {
        case AL_FREQUENCY:
            *out = b->frequency;
            break;
        case AL_BITS:
            *out = BytesFromFormat(b->format) * 8;
            break;
        case AL_CHANNELS:
            *out = ChannelsFromFormat(b->format);
            break;
        case AL_SIZE:
            *out = b->size;
            break;
        default:
            al_SetError(AL_INVALID_ENUM);
            break;
    }
}

void alBufferOwnsData(ALint id) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    // From now on ALBuffer_Free passes the sample bytes to MemFree, so they must come from the
    // matching allocator and the caller must not free them.
    if (ALBuffer* b = ctx->FindBuffer(id)) b->flags |= kBufferOwnsData;
}

// A replaced name is freed: the debug display reads only the latest.
void alBufferName(ALint id, const char* name) {
    ALCcontext* ctx = al_CurrentContext();
    if (!ctx) return;
    MutexLock lock(ctx->lock);
    ALBuffer* b = ctx->FindBuffer(id);
    if (!b) return;
    MemFree(b->name);
    // The record owns this string, and ALBuffer_Free releases it with the buffer.
    b->name = DuplicateString(name);
}
