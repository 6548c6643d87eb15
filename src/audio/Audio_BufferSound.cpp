// Sounds made at run time: buffer sounds over the samples of a script's binary buffer, play
// queues that play buffer sounds back to back and hand each back after it has played, and streams
// over an Ogg Vorbis file named by the script. A buffer sound's library buffer reads the script
// buffer's bytes in place, so the script buffer counts the sounds made from it and refuses to go
// (or to move its bytes) while one lives; and a buffer sound whose library buffer still sits in a
// source's queue is never freed, since the mixer walks that queue.
#include <algorithm>
#include <cstring>

#include "audio/Audio_Assets.h"
#include "audio/Audio_BufferSound.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Voice.h"
#include "audio/al/AL.h"
#include "audio/al/ALInternal.h"
#include "ds/Buffer_Table.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
constexpr int32_t kLayoutStereo = 1;
constexpr int32_t kLayout3d = 2;
constexpr size_t kPathCapacity = 2048;

bool ValidLayout(int32_t layout) { return layout >= 0 && layout <= kLayout3d; }
bool ValidFormat(int32_t format) { return format == kFormatU8 || format == kFormatS16; }

// The first empty slot, else `grow` new slots and the first of them.
size_t TakeSlot(std::vector<SoundAsset*>& table, size_t grow) {
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) return i;
    const size_t slot = table.size();
    table.resize(table.size() + grow, nullptr);
    return slot;
}

// Deletes a library buffer unless a source still holds it; false (nothing deleted, any earlier
// pending library error kept) when one does.
bool DeleteLibraryBuffer(int32_t buffer) {
    if (buffer <= 0 || !alIsBuffer(buffer)) return true;
    const ALenum pending = alGetError();
    alDeleteBuffers(1, &buffer);
    const ALenum error = alGetError();
    if (pending != AL_NO_ERROR) al_SetError(pending);
    return error != AL_INVALID_OPERATION;
}

void ReleaseRecord(std::vector<SoundAsset*>& table, size_t slot) {
    delete table[slot];
    table[slot] = nullptr;
}

void StopVoicesOf(int32_t soundId) {
    for (AudioVoice* voice : Audio_Voices())
        if (voice->soundId == soundId) AudioVoice_Stop(voice, true);
}

}  // namespace

void Buffer_ReleaseSoundRef(IBuffer* buffer) {
    buffer->Release();
    if (buffer->RefCount() < 0) g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
}

int32_t Audio_CreateBufferSound(int32_t handle, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout) {
    if (!ValidFormat(format)) {
        RaiseRuntimeError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) {
        g_DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", handle);
        return -1;
    }
    if (buffer->Kind() == kBufferKindGrow) {
        g_DebugConsole->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    const int32_t used = buffer->UsedSize();
    if (used == 0) {
        g_DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", handle);
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (!ValidLayout(layout)) {
        RaiseRuntimeError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (offset < 0) offset = 0;
    // In 64 bits: an offset and a length near the int range must not wrap into a fit.
    if (length < 0 || int64_t(offset) + int64_t(length) > int64_t(used)) {
        g_DebugConsole->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }
    if (length == 0) length = used - offset;

    std::vector<SoundAsset*>& table = Audio_BufferSounds();
    const size_t slot = TakeSlot(table, 16);
    auto* sound = new SoundAsset;
    table[slot] = sound;
    const int32_t id = kBufferSoundBase + int32_t(slot);

    alGenBuffers(1, &sound->libraryBuffer);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != AL_NO_ERROR) {
        ReleaseRecord(table, slot);
        return -1;
    }
    const bool stereo = layout == kLayoutStereo;
    const ALenum alFormat = format == kFormatU8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                                : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
    alBufferData(sound->libraryBuffer, alFormat, buffer->Data() + offset, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != AL_NO_ERROR) {
        ReleaseRecord(table, slot);
        g_DebugConsole->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    sound->channels = stereo ? 2 : 1;
    const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
    sound->length = float(double(length / (sound->channels * bytesPerSample)) / double(rate));
    sound->sourceBuffer = handle;
    buffer->AddRef();
    return id;
}

int32_t Audio_FreeBufferSound(int32_t id) {
    std::vector<SoundAsset*>& table = Audio_BufferSounds();
    const int32_t slot = id - kBufferSoundBase;
    if (slot < 0 || size_t(slot) >= table.size() || !table[size_t(slot)]) return 0;
    SoundAsset* sound = table[size_t(slot)];
    StopVoicesOf(id);
    // Still queued on a live source (a play queue that has not handed it back): the mixer reads
    // it, so it stays until the queue returns it.
    if (!DeleteLibraryBuffer(sound->libraryBuffer)) return 0;
    sound->libraryBuffer = -1;
    if (IBuffer* buffer = GetBuffer(sound->sourceBuffer)) Buffer_ReleaseSoundRef(buffer);
    ReleaseRecord(table, size_t(slot));
    return 1;
}

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t layout) {
    if (!ValidLayout(layout)) {
        RaiseRuntimeError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (rate < 1000) rate = 1000;
    if (!ValidFormat(format)) {
        RaiseRuntimeError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    std::vector<SoundAsset*>& table = Audio_PlayQueues();
    const size_t slot = TakeSlot(table, 1);
    auto* queue = new SoundAsset;
    table[slot] = queue;
    queue->libraryBuffer = -1;
    queue->channels = 1;
    queue->length = 0;
    queue->sampleRate = std::min(rate, 48000);
    queue->queueFormat = format;
    queue->queueLayout = layout;
    queue->queueVoice = nullptr;
    queue->isQueue = 1;
    const int32_t id = kQueueBase + int32_t(slot);
    g_DebugConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t handle, int32_t offset, int32_t length) {
    if (Audio_NoAudio() || !Audio_IsEnabled()) return -1;
    SoundAsset* queue = Audio_IsQueueId(queueId) ? Audio_GetSound(queueId) : nullptr;
    if (!queue) {
        g_DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t soundId =
        Audio_CreateBufferSound(handle, queue->queueFormat, queue->sampleRate, offset, length, queue->queueLayout);
    if (soundId < 0) {
        g_DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    if (!queue->queueVoice) {
        AudioVoice* voice = Audio_AllocVoice(queueId, 10.0f);
        if (!voice) {
            // Every voice is busy with something more important: the sound just made would
            // otherwise be left with no queue to hand it back.
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        AudioVoice_Begin(voice, queueId, 0, 10.0f);
        voice->listenerMask = Audio_GetListenerMask();
        const int32_t source = AudioVoice_Source(voice);
        Audio_SetSourceAtListener(source, queue->gain, queue->pitch);
        alSourcei(source, AL_SOURCE_DISTANCE_MODEL, AL_NONE);
        queue->queueVoice = voice;
    }
    const int32_t source = AudioVoice_Source(queue->queueVoice);
    if (SoundAsset* sound = Audio_GetSound(soundId); sound->libraryBuffer > 0) {
        alSourceQueueBuffers(source, 1, &sound->libraryBuffer);
        if (ALenum error = alGetError(); error != AL_NO_ERROR)
            g_DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer %d\n", error);
        alSourcei(source, AL_LOOPING, 0);
    }
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
        g_DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound %d\n", error);
    return queue->queueVoice->voiceId;
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    std::vector<SoundAsset*>& table = Audio_PlayQueues();
    const int32_t slot = queueId - kQueueBase;
    if (!Audio_IsQueueId(queueId) || size_t(slot) >= table.size() || !table[size_t(slot)]) return 0;
    if (AudioVoice* voice = table[size_t(slot)]->queueVoice) {
        // A play and a stop count every queued buffer as played, so each comes back.
        const int32_t source = AudioVoice_Source(voice);
        alSourcePlay(source);
        alSourceStop(source);
        Audio_ProcessQueueBuffers(voice, queueId, 1);
        AudioVoice_Stop(voice, true);
    }
    ReleaseRecord(table, size_t(slot));
    return 1;
}

int32_t Audio_CreateStream(const char* name) {
    char path[kPathCapacity];
    path[0] = '\0';
    if (name && FileArea_SaveFileExists(name))
        ResolveSavePath(path, sizeof path, name);
    else if (name && FileArea_BundleFileExists(name))
        ResolveBundlePath(path, sizeof path, name);
    if (path[0] == '\0') {
        g_DebugConsole->Output("audio_create_stream : could not file file '%s'\n", name ? name : "");
        return -1;
    }
    std::vector<SoundAsset*>& table = Audio_Streams();
    const size_t slot = TakeSlot(table, 1);
    auto* stream = new SoundAsset;
    table[slot] = stream;
    stream->libraryBuffer = 0;
    stream->channels = 1;
    stream->length = 0;
    stream->streamed = 1;
    stream->compressed = 1;
    stream->fileName = DuplicateString(path);
    stream->resolvedPath = DuplicateString(path);
    const int32_t id = kStreamBase + int32_t(slot);
    g_DebugConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (!Audio_IsStreamId(id)) {
        g_DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    SoundAsset* stream = Audio_GetSound(id);
    if (!stream) return -1;
    StopVoicesOf(id);
    // The Ogg player deletes it once no channel plays it any more.
    stream->destroyed = 1;
    return 1;
}
