// Sync groups: layers of one piece of music kept sample-aligned. Each group's thread decodes every
// audible layer block by block at the group's stream position (a layer of a looping group wraps at
// its own length, so a layer brought in mid-way starts where the group is), mixes them in software
// with a per-block gain ramp and queues the blocks on the group's own source, two at a time.
// Silent layers cost nothing: a layer whose gain stays below 0.01 is neither decoded nor mixed.
// Every layer is mixed as the first one's format; one of another channel count or rate is left
// out with a message rather than heard garbled.
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/OggAudio.h"
#include "audio/al/AL.h"
#include "debug/DebugOverlay.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

constexpr float kAudible = 0.01f;
constexpr size_t kMixAlignment = 128;

int64_t BlockFrames(const SOggSyncGroup* group) { return kSyncMixBytes / (2 * std::max(group->blockChannels, 1)); }

void SetInactive(SOggSyncGroup* group, SOggChannel* channel) {
    MutexLock lock(*group->lock);
    channel->active = 0;
}

void SetActive(SOggSyncGroup* group, SOggChannel* channel) {
    MutexLock lock(*group->lock);
    channel->active = 1;
}

// A layer's decoder closed (a layer has no source of its own to stop).
void CloseDecoder(SOggChannel* channel) {
    if (channel->openState != kOggClosed) ov_clear(channel->decoder);
    std::memset(channel->decoder, 0, sizeof *channel->decoder);
    channel->openState = kOggClosed;
    channel->buffersPlayed = 0;
}

// Ends a layer: its decoder closed, inactive.
void EndLayer(SOggSyncGroup* group, SOggChannel* channel) {
    CloseDecoder(channel);
    SetInactive(group, channel);
}

ALenum BlockFormat(const SOggSyncGroup* group) {
    return group->blockChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// Decodes every layer below the count at the group position into the current mix buffer.
void DecodeStep(SOggSyncGroup* group) {
    for (int32_t i = 0; i < group->count; ++i) {
        SOggChannel* channel = &group->channels[i];
        if (!channel->active || !channel->sound || channel->openState == kOggClosed) continue;
        if (channel->lastGain < kAudible && channel->sound->gain < kAudible) continue;
        channel->buffersPlayed.fetch_add(1, std::memory_order_relaxed);
        // A layer with no samples has nothing to wrap at: it has ended.
        if (channel->lengthInSamples <= 0) {
            channel->openState = kOggEnded;
        } else {
            const int64_t target = group->position % channel->lengthInSamples;
            if (ov_pcm_tell(channel->decoder) != target) ov_pcm_seek(channel->decoder, target);
            if (channel->FillSyncBuffer(group, group->loops) == 0) channel->openState = kOggEnded;
        }
        if (channel->openState == kOggEnded) EndLayer(group, channel);
    }
}

// Loads the block of the current mix buffer into `buffer` and moves on to the other mix buffer.
void LoadBlock(SOggSyncGroup* group, int32_t buffer) {
    alBufferData(buffer, BlockFormat(group), group->mix[group->mixIndex], kSyncMixBytes, group->blockRate);
    group->mixIndex ^= 1;
}

// A sound's name as the scripts know it: an asset's from the names table, else its file's.
const char* NameOf(const SoundAsset* sound) {
    const std::vector<SoundAsset*>& assets = Audio_AssetTable();
    for (size_t i = 0; i < assets.size(); ++i)
        if (assets[i] == sound && Audio_GetSoundName(int32_t(i))) return Audio_GetSoundName(int32_t(i));
    return sound->fileName ? sound->fileName : "NULL";
}

void ClearMix(SOggSyncGroup* group, int32_t index) { std::memset(group->mix[index], 0, kSyncMixBytes); }

// Refills every block the source has played with the next one and queues it again.
void Refill(SOggSyncGroup* group) {
    ALint processed = 0;
    alGetSourcei(group->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALint buffer = 0;
        alSourceUnqueueBuffers(group->source, 1, &buffer);
        const int64_t next = group->position + BlockFrames(group);
        ClearMix(group, group->mixIndex);
        DecodeStep(group);
        LoadBlock(group, buffer);
        group->position = next;
        group->nextPosition = next;
        alSourceQueueBuffers(group->source, 1, &buffer);
    }
}

// Opens layer i for a start; false when its sound cannot be opened (the group then fails).
bool OpenLayer(SOggSyncGroup* group, int32_t i) {
    SOggChannel* channel = &group->channels[i];
    SoundAsset* sound = channel->sound;
    channel->lastGain = sound->gain;
    CloseDecoder(channel);
    if (channel->OpenDecoder(group) != 0) {
        group->ReportError("failed to open stream file!");
        MutexLock lock(*group->lock);
        group->failed = true;
        return false;
    }
    channel->openState = kOggOpenLooping;
    const vorbis_info* info = ov_info(channel->decoder, -1);
    channel->infoChannels = info ? info->channels : 0;
    channel->infoRate = info ? int32_t(info->rate) : 0;
    channel->buffersPlayed = 0;
    const int64_t length = ov_pcm_total(channel->decoder, -1);
    {
        // Under the lock: the debug view reads it from the main thread.
        MutexLock lock(*group->lock);
        channel->lengthInSamples = length;
    }
    channel->currentHalf = 0;
    if (i == 0) {
        group->blockChannels = std::clamp(channel->infoChannels, 1, 2);
        group->blockRate = channel->infoRate > 0 ? channel->infoRate : 44100;
    } else if (channel->infoChannels != group->blockChannels || channel->infoRate != group->blockRate) {
        group->ReportError("Sync group layer %d (%s) has %d channels at %d Hz, the group %d at %d Hz: not mixed\n", i,
                           sound->fileName ? sound->fileName : "", channel->infoChannels, channel->infoRate,
                           group->blockChannels, group->blockRate);
        EndLayer(group, channel);
        return true;
    }
    if (sound->gain >= kAudible && channel->FillSyncBuffer(group, group->loops) == 0) EndLayer(group, channel);
    return true;
}

// A start: every layer opened at position 0, two blocks queued and the source played. A paused
// group still has its blocks queued: they go first (a buffer queued twice would be linked twice).
void Start(SOggSyncGroup* group) {
    alSourceStop(group->source);
    Ogg_UnqueueAll(group->source);
    ClearMix(group, 0);
    ClearMix(group, 1);
    group->position = 0;
    group->count = 0;
    for (int32_t i = 0; i < group->capacity; ++i)
        if (group->channels[i].pendingSound) {
            group->count = i + 1;
            group->channels[i].sound = group->channels[i].pendingSound;
        }
    group->mixIndex = 0;
    for (int32_t i = 0; i < group->count; ++i) {
        if (!group->channels[i].sound) continue;
        // A layer that ended in an earlier start plays again in this one.
        SetActive(group, &group->channels[i]);
        if (!OpenLayer(group, i)) return;
    }
    LoadBlock(group, group->buffers[0]);
    group->position += BlockFrames(group);
    group->nextPosition = group->position;
    DecodeStep(group);
    LoadBlock(group, group->buffers[1]);
    group->position += BlockFrames(group);
    alSourceQueueBuffers(group->source, 2, group->buffers);
    group->nextPosition = group->position;
    alSourcePlay(group->source);
    alSourcef(group->source, AL_GAIN, 1.0f);
    group->mixIndex = 0;
}

// One pass of a group's thread; false when it is to end.
bool SyncCycle(SOggSyncGroup* group) {
    group->suspended = g_OggSuspended.load();
    if (group->suspended) {
        MutexLock lock(*group->lock);
        return !group->quitRequest;
    }
    bool play, stop, pause, resume, quit;
    {
        MutexLock lock(*group->lock);
        play = group->playRequest;
        stop = group->stopRequest;
        pause = group->pauseRequest;
        resume = group->resumeRequest;
        group->playRequest = group->stopRequest = group->pauseRequest = group->resumeRequest = false;
        quit = group->quitRequest || group->failed;
        for (int32_t i = 0; i < group->capacity; ++i) {
            SOggChannel& channel = group->channels[i];
            group->snapshots[i] = channel.command;
            if (channel.pendingSound) channel.sound = channel.pendingSound;
            channel.command = 0;
        }
    }
    if (quit) return false;
    ALint state = AL_INITIAL;
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    if (play) {
        if (state == AL_PLAYING) {
            group->ReportError("OggSyncThread already playing, ignoring new play request\n");
        } else {
            Start(group);
        }
        // A start's blocks are fresh: nothing to refill in this pass.
        return true;
    }
    if (stop) {
        alSourceStop(group->source);
        Ogg_UnqueueAll(group->source);
        group->count = 0;
    } else if (group->count > 0 && state == AL_STOPPED) {
        // The thread was late and the source ran dry: refill and go on.
        Refill(group);
        alSourcePlay(group->source);
        group->fails.fetch_add(1, std::memory_order_relaxed);
    }
    if (state == AL_PLAYING) Refill(group);
    if (pause && state == AL_PLAYING) alSourcePause(group->source);
    if (resume && state == AL_PAUSED) alSourcePlay(group->source);
    return true;
}

// On leaving the loop: the source stopped and emptied, every layer closed.
void Leave(SOggSyncGroup* group) {
    alSourceStop(group->source);
    Ogg_UnqueueAll(group->source);
    MutexLock lock(*group->lock);
    for (int32_t i = 0; i < group->capacity; ++i) {
        CloseDecoder(&group->channels[i]);
        group->channels[i].active = 0;
    }
}

int SyncThreadMain(Thread* thread) {
    auto* group = static_cast<SOggSyncGroup*>(thread->argument);
    Ogg_RunPaced([](void* record) { return SyncCycle(static_cast<SOggSyncGroup*>(record)); }, group);
    Leave(group);
    return 0;
}

bool StartRealThread(SOggSyncGroup* group, ThreadFunction entry) {
    return group->thread.Start(entry, group, "Ogg Sync Thread", kThreadPriorityBelowNormal);
}

// Everything a group made, freed (the thread, if any, has ended).
void FreeResources(SOggSyncGroup* group) {
    if (group->buffers[0] > 0) alDeleteBuffers(2, group->buffers);
    if (group->source > 0) alDeleteSources(1, &group->source);
    group->buffers[0] = group->buffers[1] = 0;
    group->source = 0;
    delete[] group->channels;
    group->channels = nullptr;
    group->capacity = 0;
    MemFree(group->snapshots);
    group->snapshots = nullptr;
    MemFree(group->mixAllocation);
    group->mixAllocation = nullptr;
    group->mix[0] = group->mix[1] = nullptr;
    delete group->lock;
    group->lock = nullptr;
}

// Makes the group's channels, mix buffers, source and buffers; false when the library refuses.
bool MakeResources(SOggSyncGroup* group, int32_t capacity) {
    group->lock = new Mutex("OggMutex");
    group->channels = new SOggChannel[size_t(capacity)];
    group->capacity = capacity;
    for (int32_t i = 0; i < capacity; ++i)
        if (!group->channels[i].Init()) return false;
    group->snapshots = static_cast<uint8_t*>(MemAlloc(uint64_t(capacity), MEM_SITE, true));
    group->mixAllocation = static_cast<uint8_t*>(MemAlloc(2 * kSyncMixBytes + kMixAlignment - 1, MEM_SITE, true));
    auto aligned = (reinterpret_cast<uintptr_t>(group->mixAllocation) + kMixAlignment - 1) & ~(kMixAlignment - 1);
    group->mix[0] = reinterpret_cast<int16_t*>(aligned);
    group->mix[1] = reinterpret_cast<int16_t*>(aligned + kSyncMixBytes);
    alGenSources(1, &group->source);
    alSourcef(group->source, AL_GAIN, 0.0f);
    alSourcei(group->source, AL_SOURCE_DISTANCE_MODEL, 0);
    alSourcei(group->source, AL_SOURCE_DIRECT, 1);
    alGenBuffers(2, group->buffers);
    return Audio_CheckError("SOggSyncGroup::Create") == AL_NO_ERROR && group->source > 0 && group->buffers[0] > 0;
}

}  // namespace

void SyncMixSamples(int16_t* destination, const int16_t* samples, int32_t bytes, float a, float b) {
    const int32_t n = bytes / 2;
    if (n <= 0) return;
    const float step = (b - a) / float(n);
    for (int32_t i = 0; i < n; ++i) {
        const float gain = a + float(i) * step;
        const float sum = float(destination[i]) + gain * float(samples[i]);
        destination[i] = int16_t(std::clamp(sum, -32767.0f, 32767.0f));
    }
}

int32_t SOggChannel::FillSyncBuffer(SOggSyncGroup* group, bool loop) {
    const int32_t filled = DecodeHalf(group, loop);
    if (filled <= 0) {
        currentHalf ^= 1;
        return 0;
    }
    const auto* half = reinterpret_cast<const int16_t*>(halves + size_t(currentHalf) * kOggHalfBytes);
    const float target = sound->gain;
    SyncMixSamples(group->mix[group->mixIndex], half, filled, lastGain, target);
    lastGain = target;
    currentHalf ^= 1;
    return filled;
}

int32_t SOggSyncGroup::AddSound(SoundAsset* sound) {
    const int32_t index = added;
    if (index >= capacity) {
        g_DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return index;
    }
    ++added;
    MutexLock guard(*lock);
    SOggChannel& channel = channels[index];
    channel.pendingSound = sound;
    channel.active = 1;
    channel.buffersPlayed = 0;
    channel.listenerMask = 1;
    channel.command = kOggPlay;
    return index;
}

// ---- the player's sync-group table ----

SOggSyncGroup* COggAudio::SyncGroup(int32_t id) {
    return id >= 0 && id < m_syncHighWater && size_t(id) < m_syncGroups.size() ? m_syncGroups[size_t(id)] : nullptr;
}

int32_t COggAudio::CreateSyncGroup(bool loop) {
    int32_t slot = 0;
    while (slot < m_syncHighWater && m_syncGroups[size_t(slot)]) ++slot;
    if (size_t(slot) >= m_syncGroups.size()) m_syncGroups.resize(m_syncGroups.size() + 8, nullptr);
    auto* group = new SOggSyncGroup;
    group->termMutex = new Mutex("TermMutex");
    group->thread.termMutex = group->termMutex;
    group->loops = loop;
    group->slot = slot;
    const int32_t capacity = m_threadCount > 0 ? m_channelCount / m_threadCount : 0;
    bool made = capacity > 0 && MakeResources(group, capacity);
    if (made && !(m_syncStarter ? m_syncStarter : StartRealThread)(group, SyncThreadMain)) {
        g_DebugConsole->Output("Error %d creating ogg thread\n", int(group->thread.lastError));
        made = false;
    }
    if (!made) {
        // A group without its thread could only pretend to play: it is not kept.
        FreeResources(group);
        delete group->termMutex;
        delete group;
        return -1;
    }
    group->created = true;
    m_syncGroups[size_t(slot)] = group;
    m_syncHighWater = std::max(m_syncHighWater, slot + 1);
    return slot;
}

void COggAudio::DestroySyncGroup(int32_t id) {
    SOggSyncGroup* group = SyncGroup(id);
    if (!group) return;
    if (group->created) {
        {
            MutexLock lock(*group->lock);
            group->quitRequest = true;
        }
        group->thread.Join();
        // A group whose cycles ran on the caller (no thread) leaves here.
        Leave(group);
        group->PrintCollected(id);
    }
    FreeResources(group);
    delete group->termMutex;
    delete group;
    m_syncGroups[size_t(id)] = nullptr;
    if (m_debugGroup == id) m_debugGroup = -1;
}

void COggAudio::StartSyncGroup(int32_t id) {
    SOggSyncGroup* group = SyncGroup(id);
    if (!group || group->added == 0) return;
    MutexLock lock(*group->lock);
    group->playRequest = true;
    group->playing = true;
}

void COggAudio::StopSyncGroup(int32_t id) {
    SOggSyncGroup* group = SyncGroup(id);
    if (!group) return;
    MutexLock lock(*group->lock);
    group->stopRequest = true;
    group->playing = false;
}

void COggAudio::PauseSyncGroup(int32_t id) {
    if (SOggSyncGroup* group = SyncGroup(id)) {
        MutexLock lock(*group->lock);
        group->pauseRequest = true;
    }
}

void COggAudio::ResumeSyncGroup(int32_t id) {
    if (SOggSyncGroup* group = SyncGroup(id)) {
        MutexLock lock(*group->lock);
        group->resumeRequest = true;
    }
}

bool COggAudio::IsSyncGroupPlaying(int32_t id) {
    SOggSyncGroup* group = SyncGroup(id);
    return group && group->playing;
}

double COggAudio::GetSyncGroupPosition(int32_t id) {
    SOggSyncGroup* group = SyncGroup(id);
    if (!group) return -1;
    SoundAsset* first = group->capacity > 0 ? group->channels[0].sound : nullptr;
    int32_t rate = 44100;
    if (first) {
        if (first->sampleRate == 0) Audio_ReadStreamInfo(first);
        if (first->sampleRate > 0) rate = first->sampleRate;
    }
    ALint offset = 0;
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
    return double(group->nextPosition.load() + offset) / double(rate);
}

bool COggAudio::SyncGroupsHoldSound(const SoundAsset* sound, int32_t audioGroup) {
    for (int32_t id = 0; id < m_syncHighWater; ++id) {
        SOggSyncGroup* group = SyncGroup(id);
        if (!group) continue;
        MutexLock lock(*group->lock);
        for (int32_t i = 0; i < group->capacity; ++i) {
            for (const SoundAsset* held : {group->channels[i].sound, group->channels[i].pendingSound}) {
                if (!held) continue;
                if (held == sound || (audioGroup >= 0 && held->audioGroup == audioGroup)) return true;
            }
        }
    }
    return false;
}

bool COggAudio::RunSyncCycle(int32_t id) {
    SOggSyncGroup* group = SyncGroup(id);
    return group && SyncCycle(group);
}

void COggAudio::DrawDebug() {
    if (m_debugGroup == -1) return;
    const float line = g_DebugOverlayLineHeight;
    constexpr uint32_t kWhite = 0xFFFFFFFF, kShadow = 0xFF000000;
    SOggSyncGroup* group = SyncGroup(m_debugGroup);
    if (!group) {
        DebugOverlay_DrawTextShadowed(10, 100, kShadow, kWhite, "Audio Sync Count %d", m_syncHighWater);
        return;
    }
    DebugOverlay_DrawTextShadowed(10, 100, kShadow, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                                  m_syncHighWater, m_debugGroup, group->added.load(), group->fails.load());
    ALint queued = 0, offset = 0, state = AL_INITIAL;
    alGetSourcei(group->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    const SoundAsset* first = nullptr;
    {
        // The group's thread sets a channel's sound under the lock.
        MutexLock lock(*group->lock);
        first = group->capacity > 0 ? group->channels[0].sound : nullptr;
    }
    const int32_t firstChannels = first ? first->channels : 1;
    for (ALint i = 0; i < queued; ++i) {
        const float x = 10.0f + 105.0f * float(i);
        DebugOverlay_DrawRect(x, 100 + 2 * line, 100, line, kWhite);
        if (i == 0)
            DebugOverlay_DrawRect(10.0f + float(offset) * 100.0f * 2.0f * float(firstChannels) / float(kSyncMixBytes),
                                  100 + 2 * line, 1, line, 0xFF0000FF);
    }
    DebugOverlay_DrawTextShadowed(10, 100 + 2 * line, kShadow, kWhite, "%d buffers queued", queued);
    float y = 100 + 4 * line;
    const int64_t position = group->nextPosition.load();
    for (int32_t i = 0; i < group->added && i < group->capacity; ++i, y += line) {
        const SOggChannel& channel = group->channels[i];
        // The group's thread sets these under the lock.
        const SoundAsset* sound = nullptr;
        long long length = 0;
        {
            MutexLock lock(*group->lock);
            sound = channel.sound;
            length = channel.lengthInSamples;
        }
        const char* name = sound ? NameOf(sound) : "NULL";
        const float gain = sound ? sound->gain : 0.0f;
        const uint32_t gainColour = gain > kAudible ? 0xFF00FF00 : 0xFF0000FF;
        uint32_t colour = gainColour;
        long long count = 0;
        switch (state) {
            case AL_INITIAL: colour = 0xFF00FFFF; break;
            case AL_PLAYING: count = length; break;
            case AL_PAUSED: colour = 0xFFFF0000, count = length; break;
            case AL_STOPPED: colour = 0xFFFF00FF, count = length; break;
            default: break;
        }
        DebugOverlay_DrawTextShadowed(10, y, kShadow, colour,
                                      "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i, name,
                                      count, sound ? sound->channels : 1, sound ? sound->sampleRate : 44100, length,
                                      length > 0 ? (long long)(position % length) : 0LL);
    }
}

int32_t Audio_CreateSyncGroup(bool loop) {
    const int32_t id = g_OggAudio.CreateSyncGroup(loop);
    Audio_CheckError("Audio_CreateSyncGroup");
    return id;
}

void Audio_SetSyncGroupDebug(int32_t group) {
    g_DebugOverlayFlags = group == -1 ? 0 : kDebugOverlaySyncGroup;
    g_OggAudio.SetDebugGroup(group);
}

void Audio_DrawSyncDebug() { g_OggAudio.DrawDebug(); }
