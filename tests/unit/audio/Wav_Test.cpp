// WAVE entries built byte by byte: the formats they give, the chunk walk's rules, and the entry
// bounding every length inside it.
#include "audio/Wav.h"

#include <string>
#include <vector>

#include "AudioFixture.h"

namespace {

// Assembles WAVE entries in memory and feeds them to the loader, then checks the returned id, the
// library error and the buffer found in the current context. The constructor writes the 12-byte
// header and the chained calls append after it, so the order of the calls is the order of the
// chunks in the entry. Writers take wide integers and store them low byte first, which lets a test
// declare lengths that the bytes do not honour. Besides the table of entries, the tests cover
// buffer ids after a refusal, big-endian samples and truncated input.
struct WavBuilder {
    std::vector<uint8_t> bytes;
    WavBuilder() {
        Tag("RIFF");
        U32(0);  // not examined
        Tag("WAVE");
    }
    WavBuilder& Tag(const char* t) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(t[i]));
        return *this;
    }
    WavBuilder& U16(uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    WavBuilder& U32(uint32_t v) {
        U16(v & 0xFFFF);
        return U16(v >> 16);
    }
    // The length field gets the size without the pad byte: a body of {1, 2, 3} is declared as 3
    // but takes up 4 bytes.
    WavBuilder& Chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true) {
        Tag(id).U32(uint32_t(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (pad && (body.size() & 1)) bytes.push_back(0);
        return *this;
    }
    // Byte rate and frame size are derived from the other arguments: 48000 Hz, 2 channels, 16 bits
    // give 192000 and 4. The extra bytes count in the declared length and are filled with 0xEE, so
    // the chunk stays consistent when it is longer than 16.
    WavBuilder& Fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t extra = 0) {
        Tag("fmt ").U32(16 + extra).U16(tag).U16(channels).U32(rate).U32(rate * channels * bits / 8);
        U16(channels * bits / 8).U16(bits);
        bytes.insert(bytes.end(), extra, 0xEE);
        return *this;
    }
    // 0x80 is the midpoint of unsigned 8-bit samples. An odd size gets a pad byte through Chunk.
    WavBuilder& Data(uint32_t size) { return Chunk("data", std::vector<uint8_t>(size, 0x80)); }
};

}  // namespace

using WavTest = ALContextTest;

TEST_F(WavTest, EntriesGiveBuffersOrZero) {
    struct Case {
        const char* name;
        WavBuilder wav;
        ALenum format;  // 0: refused
        ALint frequency;
    };
    // Accepted rows come before refused ones. The loop does not read the library error after a
    // refusal, so an accepted row placed later could pick up an error left by an earlier row.
    std::vector<Case> cases;
    cases.push_back({"mono 8", WavBuilder().Fmt(1, 1, 11025, 8).Data(6), AL_FORMAT_MONO8, 11025});
    cases.push_back({"mono 16", WavBuilder().Fmt(1, 1, 22050, 16).Data(6), AL_FORMAT_MONO16, 22050});
    cases.push_back({"stereo 8", WavBuilder().Fmt(1, 2, 44100, 8).Data(6), AL_FORMAT_STEREO8, 44100});
    cases.push_back({"stereo 16", WavBuilder().Fmt(1, 2, 48000, 16).Data(8), AL_FORMAT_STEREO16, 48000});
    cases.push_back({"LIST between fmt and data",
                     WavBuilder().Fmt(1, 1, 8000, 8).Chunk("LIST", {'I', 'N', 'F', 'O'}).Data(4),
                     AL_FORMAT_MONO8, 8000});
    // The junk chunk starts at 12, its body at 20 and its pad byte is at 23, so "fmt " lies at 24.
    // A walk that ignored the padding would look for it one byte early.
    cases.push_back({"odd chunk then its pad byte",
                     WavBuilder().Chunk("junk", {1, 2, 3}).Fmt(1, 1, 8000, 16).Data(2), AL_FORMAT_MONO16,
                     8000});
    cases.push_back(
        {"extended fmt, PCM", WavBuilder().Fmt(1, 2, 8000, 16, 6).Data(4), AL_FORMAT_STEREO16, 8000});
    cases.push_back({"last fmt counts", WavBuilder().Fmt(1, 1, 8000, 8).Fmt(1, 2, 16000, 16).Data(4),
                     AL_FORMAT_STEREO16, 16000});
    cases.push_back({"data before fmt", WavBuilder().Data(4).Fmt(1, 1, 8000, 8), 0, 0});
    // Refused for its tag, not for its longer fmt chunk: the PCM row above carries 6 extra bytes
    // and is accepted.
    cases.push_back({"extensible tag", WavBuilder().Fmt(0xFFFE, 2, 48000, 16, 22).Data(4), 0, 0});
    cases.push_back({"float tag", WavBuilder().Fmt(3, 1, 48000, 32).Data(4), 0, 0});
    cases.push_back({"24-bit", WavBuilder().Fmt(1, 1, 48000, 24).Data(6), 0, 0});
    cases.push_back({"three channels", WavBuilder().Fmt(1, 3, 48000, 16).Data(6), 0, 0});
    cases.push_back({"rate 0", WavBuilder().Fmt(1, 1, 0, 8).Data(4), 0, 0});
    cases.push_back(
        {"fmt shorter than 16", WavBuilder().Chunk("fmt ", std::vector<uint8_t>(14, 1)).Data(4), 0, 0});
    cases.push_back({"no data chunk", WavBuilder().Fmt(1, 1, 8000, 8), 0, 0});
    cases.push_back({"empty data", WavBuilder().Fmt(1, 1, 8000, 8).Data(0), 0, 0});
    cases.push_back({"odd 16-bit data", WavBuilder().Fmt(1, 1, 8000, 16).Data(3), 0, 0});
    {
        WavBuilder past;
        past.Fmt(1, 1, 8000, 8).Tag("data").U32(100).U32(0);  // claims 100 bytes, holds 4
        cases.push_back({"data past the entry", past, 0, 0});
        WavBuilder skip;
        // The length is chosen to catch 32-bit wraparound: the body starts at 20, and 20 +
        // 0xFFFFFFF0 wraps to 4, which would seem to lie inside the 24-byte entry.
        skip.Tag("LIST").U32(0xFFFFFFF0u).U32(0);
        cases.push_back({"other chunk past the entry", skip, 0, 0});
        WavBuilder fmt;
        fmt.Tag("fmt ").U32(40).U16(1).U16(1);
        cases.push_back({"fmt past the entry", fmt, 0, 0});
        WavBuilder wave;
        wave.bytes[8] = 'X';
        cases.push_back({"not WAVE", wave, 0, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is copied to its exact size so that any read past it shows under the sanitizers.
        std::vector<uint8_t> entry = c.wav.bytes;
        ALint id = Wav_CreateBufferFromMemory(entry.data(), entry.size());
        if (c.format == 0) {
            EXPECT_EQ(id, 0);
            continue;
        }
        ASSERT_NE(id, 0);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        // The buffer points into entry, which is destroyed at the end of this pass, so whatever
        // looks at its data has to stay inside the loop body.
        const ALBuffer* b = alcGetCurrentContext()->FindBuffer(id);
        EXPECT_EQ(b->format, c.format);
        EXPECT_EQ(b->frequency, c.frequency);
        // The samples stay where they lie in the entry.
        const uint8_t* data = static_cast<const uint8_t*>(b->data);
        EXPECT_GE(data, entry.data());
        // Data is the last chunk in the accepted rows, so the samples must end where the entry
        // ends, less a pad byte for an odd size. For "mono 8" they run from 44 to 50. This checks
        // the size as well as the position.
        EXPECT_EQ(data + b->size, entry.data() + entry.size() - (b->size & 1 ? 1 : 0));
    }
}

TEST_F(WavTest, RefusedDataLeavesNoBufferAndTheLibraryError) {
    WavBuilder wav;
    wav.Fmt(1, 2, 8000, 16).Data(6);  // not a whole stereo 16-bit frame
    EXPECT_EQ(Wav_CreateBufferFromMemory(wav.bytes.data(), wav.bytes.size()), 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_FALSE(alIsBuffer(1));
    WavBuilder good;
    good.Fmt(1, 1, 8000, 8).Data(2);
    // The id is 2 because the refused attempt used up 1, and that number is not handed out again.
    EXPECT_EQ(Wav_CreateBufferFromMemory(good.bytes.data(), good.bytes.size()), 2);
}

TEST_F(WavTest, BigEndianSamplesAreSwappedInPlace) {
    uint8_t samples[4] = {0x12, 0x34, 0xAB, 0xCD};
    // Each pair of bytes changes places: 12 34 AB CD becomes 34 12 CD AB. The caller's own array
    // is rewritten, so it cannot be const.
    ALint id = Wav_MakeBufferBigEndian(samples, 4, 1, 16, 8000);
    ASSERT_NE(id, 0);
    EXPECT_EQ(samples[0], 0x34);
    EXPECT_EQ(samples[3], 0xAB);
    uint8_t bytes8[2] = {1, 2};
    // One stereo frame of single-byte samples has no byte order to change, so the bytes must stay
    // as they were.
    EXPECT_NE(Wav_MakeBufferBigEndian(bytes8, 2, 2, 8, 8000), 0);
    EXPECT_EQ(bytes8[0], 1);
    EXPECT_STREQ(ALBuffer_Name(alcGetCurrentContext()->FindBuffer(id)), "test");
}

TEST_F(WavTest, ShortInputsAreRefused) {
    const uint8_t riff[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't'};
    // Lengths 0 to 15 cut the entry inside the header, right after it at 12, and inside the first
    // chunk id from 13 on.
    for (size_t n = 0; n <= sizeof riff; ++n) {
        std::vector<uint8_t> entry(riff, riff + n);
        EXPECT_EQ(Wav_CreateBufferFromMemory(entry.data(), entry.size()), 0) << n;
    }
    EXPECT_EQ(Wav_CreateBufferFromMemory(nullptr, 100), 0);
}
