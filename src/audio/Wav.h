// RIFF WAVE data to one audio-library buffer, without copying the samples: the buffer points at
// the PCM bytes inside the given entry, so the entry must outlive the buffer. Only integer PCM,
// 8 or 16 bits, mono or stereo is taken. The entry is outside input: every length in it is
// bounded by the entry, and a file that claims more than the entry holds is refused. Every
// failure gives 0 and no message.
#pragma once

#include <cstdint>

struct WavMemoryStream {
    uint64_t remaining = 0;
    const uint8_t* read = nullptr;
};

// Stream reads; each fails (false) without moving when fewer bytes remain than it needs.
bool Wav_StreamEnd(const WavMemoryStream& stream);
bool Wav_Read16(WavMemoryStream& stream, uint16_t* out);
bool Wav_Read32(WavMemoryStream& stream, uint32_t* out);
bool Wav_Skip(WavMemoryStream& stream, uint64_t bytes);

int32_t Wav_CreateBufferFromMemory(const void* data, uint64_t length);
int32_t Wav_ParseRiff(WavMemoryStream& stream);
// One buffer in the format of (channels, bits), loaded with the samples in place; 0 when the
// combination has no format or the library refuses the data (the buffer is then deleted again).
int32_t Wav_MakeBuffer(const void* samples, uint32_t bytes, int32_t channels, int32_t bits, int32_t rate);
// The same for big-endian samples: 16-bit samples are byte-swapped in place first.
int32_t Wav_MakeBufferBigEndian(void* samples, uint32_t bytes, int32_t channels, int32_t bits, int32_t rate);
