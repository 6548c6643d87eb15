// Sources: parameter ranges, getters, the state machine, reuse of deleted sources, the buffer
// queue, and the advance that moves playing sources through their data.
#include <cmath>
#include <limits>

#include "AudioFixture.h"

using SourcesTest = ALContextTest;

TEST_F(SourcesTest, FloatParametersStoreInRangeValuesAndRefuseOthers) {
    // One source goes through all the rows, so their order matters: a refused value must read back
    // what an earlier row stored, as pitch -1 still reads 2.5, or else the default, as the inner
    // cone angle still reads 360.
    ALint s = NewSource();
    // NaN compares false with everything, so a range check that merely looks for values below the
    // minimum or above the maximum would let it through. The NaN rows require it to be refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pitch 0 is accepted but stored as 0.001, so a source set to it still creeps forward. The
    // byte offset is accepted too, yet reads 0 on this source, which has no buffer and is not
    // playing.
    struct Case {
        ALenum parameter;
        float value;
        ALenum error;
        float stored;  // read back with alGetSourcef (AL_GAIN reads the current gain)
    } cases[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
        {AL_PITCH, 2.5f, AL_NO_ERROR, 2.5f},
        {AL_PITCH, -1.0f, AL_INVALID_VALUE, 2.5f},
        {AL_PITCH, nan, AL_INVALID_VALUE, 2.5f},
        {AL_MIN_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
        {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.25f},
        {AL_MAX_GAIN, 1.0f, AL_NO_ERROR, 1.0f},
        {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
        {AL_CONE_OUTER_ANGLE, 90.0f, AL_NO_ERROR, 90.0f},
        {AL_CONE_OUTER_GAIN, nan, AL_INVALID_VALUE, 0.0f},
        {AL_REFERENCE_DISTANCE, 50.0f, AL_NO_ERROR, 50.0f},
        {AL_ROLLOFF_FACTOR, -0.5f, AL_INVALID_VALUE, 1.0f},
        {AL_MAX_DISTANCE, 300.0f, AL_NO_ERROR, 300.0f},
        {AL_SOURCE_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_SOURCE_DOPPLER_FACTOR, 2.0f, AL_INVALID_VALUE, 0.5f},
        {AL_GAIN, 0.5f, AL_NO_ERROR, 1.0f},  // the current gain moves only when a mix runs
        {AL_BYTE_OFFSET, 10.0f, AL_NO_ERROR, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.parameter << std::dec << " = " << c.value);
        alSourcef(s, c.parameter, c.value);
        EXPECT_EQ(alGetError(), c.error);
        // No row stores -9, so a getter that wrote nothing would show up here.
        float out = -9.0f;
        alGetSourcef(s, c.parameter, &out);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_FLOAT_EQ(out, c.stored);
    }
    // The same bad parameter is an error on an existing source and silent on a missing one, so the
    // source is looked up before the parameter is examined.
    alSourcef(s, 0x1234, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alSourcef(99, 0x1234, 1.0f);  // no such source: nothing, not even an error
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SourcesTest, GainReachesTheGetterAfterAMix) {
    // At 48000 Hz these 4800 frames last a tenth of a second, far longer than the 160 frames
    // rendered below, so the source is still playing when its gain is read again.
    static const int16_t samples[4800] = {};
    ALint b = NewBuffer(AL_FORMAT_MONO16, samples, sizeof samples, 48000);
    ALint s = NewSource();
    alSourcei(s, AL_BUFFER, b);
    alSourcef(s, AL_GAIN, 0.5f);
    alSourcePlay(s);
    float gain = 0.0f;
    alGetSourcef(s, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    // The output is interleaved stereo, two samples for each frame.
    int16_t out[2 * 160];
    device->Render(out, 160);
    alGetSourcef(s, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

TEST_F(SourcesTest, IntegerParametersAndGetters) {
    static const uint8_t bytes[8] = {};
    ALint b = NewBuffer(AL_FORMAT_MONO8, bytes, 8, 8000);
    ALint s = NewSource();
    // The rows share one source, so a refused looping value still reads the 1 set before it. The
    // per-source distance model is stored without a range check: it takes 0xD007, which
    // alDistanceModel refuses.
    struct Case {
        ALenum parameter;
        ALint value;
        ALenum error;
        ALint readBack;
    } cases[] = {
        {AL_LOOPING, 1, AL_NO_ERROR, 1},
        {AL_LOOPING, 2, AL_INVALID_VALUE, 1},
        {AL_LOOPING, -1, AL_INVALID_VALUE, 1},
        {AL_SOURCE_RELATIVE, 1, AL_NO_ERROR, 1},
        {AL_BUFFER, b, AL_NO_ERROR, 1},   // 1, not the buffer's id
        {AL_BUFFER, 77, AL_NO_ERROR, 0},  // no such buffer: none, without an error
        {AL_SOURCE_DISTANCE_MODEL, 0xD007, AL_NO_ERROR, 0xD007},
        {AL_PITCH, 1, AL_INVALID_ENUM, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.parameter << std::dec << " = " << c.value);
        alSourcei(s, c.parameter, c.value);
        EXPECT_EQ(alGetError(), c.error);
        ALint out = -5;
        alGetSourcei(s, c.parameter, &out);
        // Pitch has no integer form: the setter refuses it and the getter leaves -5 in place. The
        // getter's own error is not checked for that row.
        if (c.parameter != AL_PITCH) {
            EXPECT_EQ(alGetError(), AL_NO_ERROR);
        }
        EXPECT_EQ(out, c.readBack);
    }
    // The row with buffer id 77 left the source without a buffer, and in that state its type reads
    // as undetermined.
    ALint out = -5;
    alGetSourcei(s, AL_SOURCE_TYPE, &out);
    EXPECT_EQ(out, AL_UNDETERMINED);
    // The maximum distance was never set. It reads as the largest int, since converting a float
    // beyond the int range would be undefined behaviour.
    alGetSourcei(s, AL_MAX_DISTANCE, &out);
    EXPECT_EQ(out, INT32_MAX);
    alGetSourcei(s, AL_PITCH, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // Reading from an unknown source is an error, whereas alSourcef ignores one.
    alGetSourcei(99, AL_SOURCE_STATE, &out);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(SourcesTest, BufferIsRefusedWhilePlayingOrPaused) {
    static const uint8_t bytes[8] = {};
    ALint b = NewBuffer(AL_FORMAT_MONO8, bytes, 8, 8000);
    ALint s = NewSource();
    // A source with no buffer still enters the playing state, and that state alone is enough to
    // refuse the buffer. Pausing does not lift the refusal; stopping does.
    alSourcePlay(s);
    alSourcei(s, AL_BUFFER, b);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alSourcePause(s);
    alSourcei(s, AL_BUFFER, b);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, b);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SourcesTest, StatesAndOffsets) {
    // One second of sound at 48000 Hz, so 0.5 seconds is frame 24000. Nothing is rendered in this
    // test, so offsets move only through the calls themselves and can be compared exactly.
    static const int16_t samples[48000] = {};
    ALint b = NewBuffer(AL_FORMAT_MONO16, samples, sizeof samples, 48000);
    ALint s = NewSource();
    EXPECT_EQ(State(s), AL_INITIAL);
    alSourcePause(s);  // from the initial state too
    EXPECT_EQ(State(s), AL_PAUSED);
    // Pausing an untouched source counts as a real pause, so it must be stopped before it takes a
    // buffer.
    alSourcei(s, AL_BUFFER, b);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, b);
    alSourcePause(s);
    alSourcePlay(s);
    ALint offset = -1;
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0);
    alSourcef(s, AL_SEC_OFFSET, 0.5f);
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 24000);
    float seconds = 0.0f;
    alGetSourcef(s, AL_SEC_OFFSET, &seconds);
    EXPECT_FLOAT_EQ(seconds, 0.5f);
    alSourcePause(s);
    alSourcePlay(s);  // from paused the position stays
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 24000);
    alSourcePlay(s);  // playing again restarts
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0);
    alSourcef(s, AL_SAMPLE_OFFSET, 1e20f);  // past the range: the last frame an offset names
    // The field is read directly because UINT32_MAX does not fit the ALint of the integer getter.
    EXPECT_EQ(alcGetCurrentContext()->FindSource(s)->offset, UINT32_MAX);
    alSourcef(s, AL_SAMPLE_OFFSET, 100.0f);
    alSourceStop(s);
    float sampleOffset = -1.0f;
    alGetSourcef(s, AL_SAMPLE_OFFSET, &sampleOffset);  // the field is 100, but stopped reads 0
    EXPECT_EQ(sampleOffset, 0.0f);
    EXPECT_EQ(alcGetCurrentContext()->FindSource(s)->offset, 100u);
}

TEST_F(SourcesTest, DeletedSourcesComeBackWithTheirSettings) {
    ALint ids[3] = {};
    alGenSources(3, ids);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[2], 3);
    // These settings and the playing state are there to be found again after the source has been
    // deleted and generated once more.
    alSourcef(ids[1], AL_GAIN, 0.25f);
    alSourcei(ids[1], AL_LOOPING, 1);
    alSourcePlay(ids[1]);
    alSourcePlay(ids[2]);
    ALint both[2] = {ids[1], ids[2]};
    alDeleteSources(2, both);
    // While deleted, the id is refused as unknown even though its settings are kept.
    ALint out = 0;
    alGetSourcei(ids[1], AL_SOURCE_STATE, &out);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    ALint again[3] = {};
    // Ids 2 and 3 were deleted in that order, so they return as 3, then 2. With none left to
    // reuse, the third request gets the new id 4.
    alGenSources(3, again);
    EXPECT_EQ(again[0], 3);  // the last deleted comes back first
    EXPECT_EQ(again[1], 2);
    EXPECT_EQ(again[2], 4);
    // Nobody has played source 2 since it came back. Code that generates a source cannot assume an
    // initial state or default settings and must set what it relies on.
    EXPECT_EQ(State(2), AL_PLAYING);
    alGetSourcei(2, AL_LOOPING, &out);
    EXPECT_EQ(out, 1);
    // The target gain is read from the source itself, because the AL_GAIN getter reports the
    // current gain, which has not moved without a mix.
    EXPECT_FLOAT_EQ(alcGetCurrentContext()->FindSource(2)->targetGain, 0.25f);
}

TEST_F(SourcesTest, QueueUnqueuesOnlyProcessedBuffers) {
    static const uint8_t bytes[16] = {};
    ALint a = NewBuffer(AL_FORMAT_MONO8, bytes, 16, 8000);
    ALint b = NewBuffer(AL_FORMAT_MONO8, bytes, 16, 8000);
    ALint s = NewSource();
    ALint queue[4] = {a, 0, 55, b};  // 0 and unknown ids are skipped
    alSourceQueueBuffers(s, 4, queue);
    ALint n = 0;
    alGetSourcei(s, AL_BUFFERS_QUEUED, &n);
    EXPECT_EQ(n, 2);
    alGetSourcei(s, AL_BUFFER, &n);
    EXPECT_EQ(n, 1);
    ALint out[2] = {};
    // Neither buffer has been processed yet, so even one is too many to take off.
    alSourceUnqueueBuffers(s, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // Stopping marks the whole queue as processed. Buffers then come off in the order they were
    // queued, which leaves b as the one queued and processed.
    alSourceStop(s);
    alSourceUnqueueBuffers(s, 1, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], a);
    alGetSourcei(s, AL_BUFFERS_QUEUED, &n);
    EXPECT_EQ(n, 1);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &n);
    EXPECT_EQ(n, 1);
    alGetSourcei(s, AL_BUFFER, &n);  // the current buffer was the one taken off
    EXPECT_EQ(n, 0);
    // One buffer is left, so a request for two is refused.
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(SourcesTest, AdvanceMovesThroughTheQueueAndStopsAtTheEnd) {
    // Both buffers read from this array: a takes its first 1600 frames and b its first 1000. At
    // pitch 1 and the device's rate, one rendered frame uses one buffer frame.
    static const int16_t samples[3200] = {};
    ALint a = NewBuffer(AL_FORMAT_MONO16, samples, 1600 * 2, 48000);
    ALint b = NewBuffer(AL_FORMAT_MONO16, samples, 1000 * 2, 48000);
    ALint s = NewSource();
    ALint queue[2] = {a, b};
    alSourceQueueBuffers(s, 2, queue);
    alSourcePlay(s);
    std::vector<int16_t> block(2 * 1200);
    device->Render(block.data(), 1200);
    ALint offset = 0, processed = 0;
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 1200);
    // 1200 + 1200 = 2400 frames, less the 1600 of the first buffer, leaves offset 800 in the
    // second. The offset counts from the start of the current buffer, not of the queue.
    device->Render(block.data(), 1200);  // crosses into the second buffer
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(offset, 800);
    EXPECT_EQ(processed, 1);
    // 800 + 1200 passes the 1000 frames of the second buffer. With nothing left in the queue the
    // source stops, both buffers count as processed and none is current.
    device->Render(block.data(), 1200);
    EXPECT_EQ(State(s), AL_STOPPED);
    alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 2);
    ALint current = -1;
    alGetSourcei(s, AL_BUFFER, &current);
    EXPECT_EQ(current, 0);
    // Silent data must give a silent block, including the part after the data ran out.
    for (int16_t v : block) ASSERT_EQ(v, 0);
}

TEST_F(SourcesTest, AdvanceHonoursPitchRateLoopAndTheSingleBufferEnd) {
    // The buffer holds 2000 frames. A source advances by frames * pitch * rate / 48000: 1000
    // frames at rate 24000 move it 500. Reaching the end exactly stops it, as 2000 frames do at
    // pitch 1. A looping source wraps as often as needed: 3000 frames at pitch 1.5 make 4500, and
    // two wraps of 2000 leave 500.
    static const int16_t samples[2000] = {};
    struct Case {
        float pitch;
        ALsizei rate;
        bool loop;
        uint32_t frames;  // rendered at 48000 Hz
        ALint state;
        ALint offset;  // as a playing source reports it (stopped reads 0)
    } cases[] = {
        {1.0f, 48000, false, 1500, AL_PLAYING, 1500}, {2.0f, 48000, false, 500, AL_PLAYING, 1000},
        {1.0f, 24000, false, 1000, AL_PLAYING, 500},  {1.0f, 48000, false, 2000, AL_STOPPED, 0},
        {1.0f, 48000, true, 2500, AL_PLAYING, 500},   {1.5f, 48000, true, 3000, AL_PLAYING, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " rate " << c.rate << " loop " << c.loop);
        ALint b = NewBuffer(AL_FORMAT_MONO16, samples, sizeof samples, c.rate);
        ALint s = NewSource();
        alSourcei(s, AL_BUFFER, b);
        alSourcei(s, AL_LOOPING, c.loop ? 1 : 0);
        alSourcef(s, AL_PITCH, c.pitch);
        alSourcePlay(s);
        std::vector<int16_t> block(2 * c.frames);
        device->Render(block.data(), c.frames);
        EXPECT_EQ(State(s), c.state);
        ALint offset = -1;
        alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
        EXPECT_EQ(offset, c.offset);
        // The sources share one device, so a looping one left playing would be mixed into the
        // renders of later cases.
        alSourceStop(s);
    }
}

TEST_F(SourcesTest, PlayStampsTheTickTimeAndTheDefaultMask) {
    ALint s = NewSource();
    // Playing replaces this mask of 8 with the default of 6, so a mask of the source's own has to
    // be set after alSourcePlay, as the later call with 2 does.
    alSourceMask(s, 8);
    alSetDefaultSourceMask(6);
    alSetTickTime(123456);
    alSourcePlay(s);
    // The pointer refers to the live source, so the mask change below shows through it without
    // another lookup.
    const ALSource* src = alcGetCurrentContext()->FindSource(s);
    EXPECT_EQ(src->mask, 6u);
    EXPECT_EQ(src->startTime, 123456);
    EXPECT_EQ(src->firstMix, 1);
    alSourceMask(s, 2);
    EXPECT_EQ(src->mask, 2u);
    // The fixture's TearDown does not reset the tick time, so the test puts it back itself.
    alSetTickTime(0);
}

TEST_F(SourcesTest, ListenerAndDistanceModel) {
    struct Case {
        ALenum model;
        ALenum error;
    } models[] = {{AL_NONE, AL_NO_ERROR},
                  {AL_EXPONENT_DISTANCE_CLAMPED, AL_NO_ERROR},
                  {0xD007, AL_INVALID_VALUE},
                  {AL_INVERSE_DISTANCE, AL_NO_ERROR},
                  {1, AL_INVALID_VALUE}};
    // The last row is refused, so the model must still be the AL_INVERSE_DISTANCE set just before
    // it.
    for (const Case& c : models) {
        alDistanceModel(c.model);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.model;
    }
    EXPECT_EQ(context->distanceModel, AL_INVERSE_DISTANCE);
    alListenerf(AL_GAIN, -0.1f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // Each call takes just the parameters that match its number of values: a position needs three
    // floats and an orientation six, so the one-float and three-float forms refuse them. The array
    // form below accepts both, and the gain as well.
    alListenerf(AL_POSITION, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alListener3f(AL_ORIENTATION, 1, 2, 3);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // The first three values are the forward vector and the last three the up vector.
    const float orientation[6] = {0, 0, 1, 0, 2, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    const float position[3] = {4, 5, 6};
    alListenerfv(AL_POSITION, position);
    const float gain[1] = {0.5f};
    alListenerfv(AL_GAIN, gain);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FLOAT_EQ(context->listenerForward[2], 1.0f);
    EXPECT_FLOAT_EQ(context->listenerUp[1], 2.0f);  // kept as given, not normalised
    EXPECT_FLOAT_EQ(context->listenerPosition[2], 6.0f);
    EXPECT_FLOAT_EQ(context->listenerGain, 0.5f);
}
