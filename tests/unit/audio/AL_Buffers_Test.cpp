// Buffers: ids, the formats and sizes alBufferData accepts, and the getters' error order.
#include <cstring>

#include "AudioFixture.h"
#include "platform/MemoryManager.h"

using BuffersTest = ALContextTest;

// Ids 1 and 2 are deleted before the third is generated, so getting 3 shows that the counter runs
// on and a stale id cannot name a newer buffer. Sources behave differently: their ids do come
// back.
TEST_F(BuffersTest, IdsRunFromOneAndAreNeverReused) {
    ALint ids[2] = {};
    alGenBuffers(2, ids);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    EXPECT_TRUE(alIsBuffer(1));
    alDeleteBuffers(2, ids);
    EXPECT_FALSE(alIsBuffer(1));
    ALint next = 0;
    alGenBuffers(1, &next);
    EXPECT_EQ(next, 3);
    EXPECT_FALSE(alIsBuffer(0));
    // Neither 99 nor 0 names a buffer here. The delete skips both without raising an error.
    ALint unknown[2] = {99, 0};
    alDeleteBuffers(2, unknown);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(BuffersTest, BufferDataAcceptsMonoAndStereoWholeFrames) {
    static const uint8_t bytes[64] = {};
    struct Case {
        ALenum format;
        ALsizei size;
        ALenum error;
        ALint frames;  // frame count when accepted
    } cases[] = {
        {AL_FORMAT_STEREO16, 0, AL_INVALID_VALUE, 0},
        {AL_FORMAT_STEREO16, -4, AL_INVALID_VALUE, 0},
        {AL_FORMAT_QUAD16, 16, AL_INVALID_ENUM, 0},
        {0x1207, 16, AL_INVALID_ENUM, 0},
        {AL_FORMAT_STEREO16, 10, AL_INVALID_VALUE, 0},
        {AL_FORMAT_STEREO16, 12, AL_NO_ERROR, 3},
        {AL_FORMAT_MONO8, 5, AL_NO_ERROR, 5},
        {AL_FORMAT_MONO16, 6, AL_NO_ERROR, 3},
        {AL_FORMAT_STEREO8, 6, AL_NO_ERROR, 3},
        {AL_FORMAT_MONO_FLOAT32, 8, AL_NO_ERROR, 2},
        {AL_FORMAT_STEREO_FLOAT32, 12, AL_INVALID_VALUE, 0},
        {AL_FORMAT_STEREO_DOUBLE_EXT, 32, AL_NO_ERROR, 2},
    };
    // A new buffer for each case means a refused one must still read as 0 frames and 0 bytes, with
    // nothing left over from the case before. The size must be a positive multiple of the frame
    // size: stereo 16-bit takes 4 bytes a frame, so 12 bytes give 3 frames, while 10 leave 2 over
    // and are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " size " << c.size);
        ALint id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, c.format, bytes, c.size, 22050);
        EXPECT_EQ(alGetError(), c.error);
        ALCcontext* ctx = alcGetCurrentContext();
        // The frame count is read from the buffer object, the size through the getter.
        EXPECT_EQ(ctx->FindBuffer(id)->frameCount, c.frames);
        ALint size = -1;
        alGetBufferi(id, AL_SIZE, &size);
        EXPECT_EQ(size, c.error == AL_NO_ERROR ? c.size : 0);
    }
}

TEST_F(BuffersTest, GetBufferiReportsFieldsAndErrorsInOrder) {
    static const uint8_t bytes[16] = {};
    ALint filled = NewBuffer(AL_FORMAT_MONO_FLOAT32, bytes, 16, 44100);
    // A generated buffer with no data is still a valid name, so its fields read 0 without an
    // error.
    ALint empty = 0;
    alGenBuffers(1, &empty);
    // Rows with two mistakes fix the order of the checks. A null output pointer with unknown id 99
    // gives AL_INVALID_VALUE, so the pointer is tested before the id; id 99 with parameter 0x1234
    // gives AL_INVALID_NAME, so the id is tested before the parameter.
    struct Case {
        ALint id;
        ALenum parameter;
        bool nullOut;
        ALenum error;
        ALint value;
    } cases[] = {
        {filled, AL_BITS, false, AL_NO_ERROR, 32},    {filled, AL_FREQUENCY, false, AL_NO_ERROR, 44100},
        {filled, AL_CHANNELS, false, AL_NO_ERROR, 1}, {filled, AL_SIZE, false, AL_NO_ERROR, 16},
        {empty, AL_BITS, false, AL_NO_ERROR, 0},      {99, AL_BITS, true, AL_INVALID_VALUE, -7},
        {99, 0x1234, false, AL_INVALID_NAME, -7},     {0, AL_BITS, false, AL_INVALID_NAME, -7},
        {filled, 0x1234, false, AL_INVALID_ENUM, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " parameter " << std::hex << c.parameter);
        // An error must leave the output alone, so -7 has to survive the failing rows.
        ALint out = -7;
        alGetBufferi(c.id, c.parameter, c.nullOut ? nullptr : &out);
        EXPECT_EQ(alGetError(), c.error);
        EXPECT_EQ(out, c.value);
    }
}

TEST_F(BuffersTest, OwnedDataIsFreedWithTheBufferAndNamesAreCopies) {
    // The block has to come from MemAlloc because alBufferOwnsData hands it to the buffer, which
    // frees it on deletion. The test must not free it as well.
    auto* block = static_cast<uint8_t*>(MemAlloc(8, MEM_SITE, true));
    ALint id = NewBuffer(AL_FORMAT_MONO16, block, 8, 8000);
    alBufferOwnsData(id);
    char name[] = "jump";
    alBufferName(id, name);
    name[0] = 'X';
    alBufferName(id, "jump2");
    EXPECT_STREQ(alcGetCurrentContext()->FindBuffer(id)->name, "jump2");
    // An id without a buffer is ignored by both calls, and the error check at the end covers them
    // too.
    alBufferOwnsData(99);
    alBufferName(0, "nothing");
    alDeleteBuffers(1, &id);  // frees the block: the sanitizer build checks it
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// The byte count is for one sample of one channel, so a frame takes bytes times channels: 4 * 4 =
// 16 for AL_FORMAT_QUAD32. Unknown formats give 0 for both, which a caller must check before
// dividing by a frame size.
TEST(AudioLibrary, FormatsGiveBytesAndChannels) {
    struct Case {
        ALenum format;
        int32_t bytes, channels;
    } cases[] = {
        {AL_FORMAT_MONO8, 1, 1},
        {AL_FORMAT_STEREO16, 2, 2},
        {AL_FORMAT_QUAD32, 4, 4},
        {AL_FORMAT_51CHN16, 2, 6},
        {AL_FORMAT_61CHN8, 1, 7},
        {AL_FORMAT_71CHN32, 4, 8},
        {AL_FORMAT_QUAD16_LOKI, 2, 4},
        {AL_FORMAT_STEREO_FLOAT32, 4, 2},
        {AL_FORMAT_MONO_DOUBLE_EXT, 8, 1},
        {0x1207, 0, 0},
        {0x1209, 0, 0},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesFromFormat(c.format), c.bytes) << std::hex << c.format;
        EXPECT_EQ(ChannelsFromFormat(c.format), c.channels) << std::hex << c.format;
    }
}

TEST(AudioLibrary, WithoutContextNothingHappensAndNothingFails) {
    alcMakeContextCurrent(nullptr);
    // With no context the generators write nothing, so -1 must still be there afterwards.
    ALint ids[2] = {-1, -1};
    alGenBuffers(2, ids);
    alGenSources(2, ids);
    EXPECT_EQ(ids[0], -1);
    EXPECT_FALSE(alIsBuffer(1));
    alBufferData(1, AL_FORMAT_MONO8, ids, 4, 1);
    alSourcePlay(1);
    alSetDefaultSourceMask(3);
    alListenerf(AL_GAIN, 1.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}
