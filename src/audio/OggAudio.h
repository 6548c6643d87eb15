// The player of compressed and streamed sounds: Ogg Vorbis bytes decoded on stream threads into
// the sources of the voices that play them (thread t serves sources t, t + 4, ...), with one
// decoding channel per source and the sync groups. The voices hand such sounds over by source
// index; a channel reports how many of its buffers have played and where its last seek went.
#pragma once

#include <cstdint>

struct SoundAsset;
struct AudioVoice;

struct SOggChannel {
    int32_t source = 0;         // library id of the source the channel feeds
    int32_t buffersPlayed = 0;  // whole buffers played since the channel started or sought
    float seekSeconds = 0.0f;   // where the last start or seek put the stream
};

class COggAudio {
public:
    void Init(int32_t threads, int32_t sources);
    void Shutdown();
    // Starts the sound on the channel of the source index (or in a sync group, source index -1);
    // -1 when it cannot.
    int32_t PlaySound(int32_t sourceIndex, SoundAsset* sound, bool loop, float offset, uint32_t mask,
                      int32_t syncGroup);
    void StopVoice(int32_t sourceIndex);
    void PauseVoice(int32_t sourceIndex);
    void ResumeVoice(int32_t sourceIndex, AudioVoice* voice);
    void SeekVoice(int32_t sourceIndex, float seconds);
    // Opens the stream (from the resolved file or the compressed bytes) and fills the sound's
    // sample rate, channels and length.
    void ReadSoundInfo(SoundAsset* sound);
    SOggChannel* FindChannel(int32_t sourceIndex, int32_t syncGroup);
};
extern COggAudio g_OggAudio;

// Decodes a whole Ogg Vorbis file into a new library buffer that owns its samples; its id, or
// 0 when nothing could be decoded.
int32_t DecompressOgg(SoundAsset* sound, const uint8_t* data, int32_t length);
