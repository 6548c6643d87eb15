// Sounds that scripts make at run time: buffer sounds (ids from 100000) over the PCM samples of a
// binary buffer, play queues (from 200000) that play buffer sounds back to back and hand each
// back with an event of subtype 74, and streams (from 300000) over an Ogg Vorbis file. Script
// formats: 1 unsigned 8-bit, 4 signed 16-bit; layouts: 0 mono, 1 stereo, 2 3d (mono samples).
// Format and layout errors of the two creations are script runtime errors; every other refusal
// is a debug-console line and -1 (0 for the frees). Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// Id or -1. The script buffer counts the sound until it is freed.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout);
// 1 when freed; 0 for no such sound, and while its samples are still queued on a source.
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t layout);
// Makes a buffer sound over the range and appends it to the queue's voice (taken at the first
// call); the queue voice's id, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
// Hands every queued buffer back (subtype-74 events with "queue_shutdown" 1), stops the voice and
// frees the queue; 1, or 0 for no such queue.
int32_t Audio_FreePlayQueue(int32_t queueId);
// The file from the save area, else the bundle area; id or -1.
int32_t Audio_CreateStream(const char* name);
// Stops its voices and marks it destroyed (gone at once for lookups); 1, or -1.
int32_t Audio_DestroyStream(int32_t id);
// Lowers the buffer's count of sounds made from it; below 0 it says so.
void Buffer_ReleaseSoundRef(IBuffer* buffer);
