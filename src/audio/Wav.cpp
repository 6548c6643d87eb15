/*
 * Walks the chunks of a RIFF WAVE entry in memory and hands the PCM bytes of its data chunk to the
 * audio library as one buffer. The stream holds the read position and the bytes left, and the
 * readers check the second before moving the first. Wav_ParseRiff collects the format, which must
 * come before the data, and Wav_MakeBuffer turns it into a library format and a buffer id.
 */
#include "audio/Wav.h"

#include <cstring>

#include "audio/al/ALInternal.h"

bool Wav_StreamEnd(const WavMemoryStream& stream) { return stream.remaining == 0; }

// Little-endian, built byte by byte, so host byte order and alignment don't matter: bytes 44 AC
// give 0xAC44, which is 44100.
bool Wav_Read16(WavMemoryStream& stream, uint16_t* out) {
    if (stream.remaining < 2) return false;
    *out = uint16_t(stream.read[0] | (stream.read[1] << 8));
    stream.read += 2;
    stream.remaining -= 2;
    return true;
}

bool Wav_Read32(WavMemoryStream& stream, uint32_t* out) {
    if (stream.remaining < 4) return false;
    *out = uint32_t(stream.read[0]) | (uint32_t(stream.read[1]) << 8) | (uint32_t(stream.read[2]) << 16) |
           (uint32_t(stream.read[3]) << 24);
    stream.read += 4;
    stream.remaining -= 4;
    return true;
}

bool Wav_Skip(WavMemoryStream& stream, uint64_t bytes) {
    if (stream.remaining < bytes) return false;
    stream.read += bytes;
    stream.remaining -= bytes;
    return true;
}

namespace {

bool ReadTag(WavMemoryStream& stream, char tag[4]) {
    if (stream.remaining < 4) return false;
    std::memcpy(tag, stream.read, 4);
    stream.read += 4;
    stream.remaining -= 4;
    return true;
}

bool TagIs(const char tag[4], const char* name) { return std::memcmp(tag, name, 4) == 0; }

}  // namespace

int32_t Wav_ParseRiff(WavMemoryStream& stream) {
    char tag[4];
    uint32_t riffSize;
    if (!ReadTag(stream, tag) || !TagIs(tag, "RIFF")) return 0;
    // The RIFF size is read only to step past it; the bytes remaining are the real bound.
    if (!Wav_Read32(stream, &riffSize) || !ReadTag(stream, tag) || !TagIs(tag, "WAVE")) return 0;
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    // Each pass uses up at least an 8-byte chunk header, so the loop ends at a data chunk or, with
    // 0, when no full header is left.
    for (;;) {
        uint32_t length;
        if (!ReadTag(stream, tag) || !Wav_Read32(stream, &length)) return 0;
        // A chunk that claims more than the entry holds is refused whatever it is.
        if (length > stream.remaining) return 0;
        if (TagIs(tag, "fmt ")) {
            haveFormat = true;
            if (length < 16) return 0;
            uint16_t audioFormat = 0, blockAlign = 0;
            uint32_t byteRate = 0;
            // These reads need no check: length is at least 16 and no more than what remains.
            Wav_Read16(stream, &audioFormat);
            Wav_Read16(stream, &channels);
            Wav_Read32(stream, &rate);
            Wav_Read32(stream, &byteRate);
            Wav_Read16(stream, &blockAlign);
            Wav_Read16(stream, &bits);
            Wav_Skip(stream, length - 16);
            if (audioFormat != 1) return 0;
        } else if (TagIs(tag, "data")) {
            if (!haveFormat) return 0;
            // A rate of 0 (or one past the signed range) would leave a source that never moves.
            if (rate == 0 || rate > uint32_t(INT32_MAX)) return 0;
            return Wav_MakeBuffer(stream.read, length, channels, bits, int32_t(rate));
        } else {
            Wav_Skip(stream, length);
        }
        // Chunks are padded to an even size and length leaves the pad out: a 5-byte chunk takes 6.
        // If the pad is missing at the very end, the skip fails without moving and the next header
        // read ends the parse.
        if (length & 1) Wav_Skip(stream, 1);
    }
}

int32_t Wav_CreateBufferFromMemory(const void* data, uint64_t length) {
    if (!data) return 0;
    WavMemoryStream stream;
    stream.remaining = length;
    stream.read = static_cast<const uint8_t*>(data);
    return Wav_ParseRiff(stream);
}

int32_t Wav_MakeBuffer(const void* samples, uint32_t bytes, int32_t channels, int32_t bits, int32_t rate) {
    ALenum format;
    if (channels == 1 && bits == 8)
        format = AL_FORMAT_MONO8;
    else if (channels == 1 && bits == 16)
        format = AL_FORMAT_MONO16;
    else if (channels == 2 && bits == 8)
        format = AL_FORMAT_STEREO8;
    else if (channels == 2 && bits == 16)
        format = AL_FORMAT_STEREO16;
    else
        return 0;
    if (bytes > uint32_t(INT32_MAX)) return 0;
    ALint id = 0;
    alGenBuffers(1, &id);
    // Without a current context alGenBuffers leaves id untouched, so the 0 it started with marks
    // that failure.
    if (alGetError() != AL_NO_ERROR || id == 0) return 0;
    alBufferData(id, format, samples, ALsizei(bytes), rate);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        al_SetError(error);  // the caller reads it to learn why the sound has no buffer
        return 0;
    }
    return id;
}

int32_t Wav_MakeBufferBigEndian(void* samples, uint32_t bytes, int32_t channels, int32_t bits, int32_t rate) {
    if (bits == 16 && samples) {
        auto* p = static_cast<uint8_t*>(samples);
        // The swap changes the caller's bytes, so a second call on the same samples would undo it.
        // An odd last byte stays where it is.
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            uint8_t t = p[i];
            p[i] = p[i + 1];
            p[i + 1] = t;
        }
    }
    return Wav_MakeBuffer(samples, bytes, channels, bits, rate);
}
