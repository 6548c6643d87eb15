// Speaker layouts, the panning table, direction indices, distance models, cones and doppler:
// the per-channel gains and pitch factor one source evaluates to.
#include <array>
#include <cmath>

#include "AudioFixture.h"

namespace {

// Gives each test a record whose fields it writes directly, then evaluates it, so the results
// depend on UpdateSourceParams and the context and device state alone. The last argument of that
// call turns panning on; the tests go through Evaluate, which always pans, except for one direct
// call that passes false.
class SpatialTest : public ALContextTest {
protected:
    ALSource* NewRecord() { return context->FindSource(NewSource()); }
    // The gain argument multiplies into the result before the minimum and maximum gain are
    // applied. Nothing is cached here, so fields changed on the record take effect at the next
    // call.
    ALMixParams Evaluate(const ALSource* s, float gain = 1.0f) {
        ALMixParams out;
        UpdateSourceParams(s, context, device, gain, &out, true);
        return out;
    }
};

}  // namespace

// A table row is a direction, clockwise from straight ahead with 512 steps to a turn: 128 is
// right, 256 behind, 384 left. A direction midway between two speakers gives each 0.7071, so the
// squares of the gains add up to 1; one that falls on a speaker gives it everything, as row 0 does
// with FC in 5.1.
TEST_F(SpatialTest, LayoutsSetChannelsSpeakerMapAndTable) {
    struct Case {
        ALenum format;
        int32_t channels;
        int32_t map[8];
        int32_t row;
        // Speakers left out of an initializer are 0, so every case also checks that the other
        // speakers stay silent.
        float expected[9];  // by speaker id: FL FR FC LFE BL BR BC SL SR
    } cases[] = {
        {AL_FORMAT_MONO16, 1, {kSpeakerFC}, 200, {0, 0, 1}},
        {AL_FORMAT_STEREO16, 2, {kSpeakerFL, kSpeakerFR}, 0, {0.70710677f, 0.70710677f}},
        {AL_FORMAT_STEREO16, 2, {kSpeakerFL, kSpeakerFR}, 128, {0, 1}},
        {AL_FORMAT_STEREO_FLOAT32, 2, {kSpeakerFL, kSpeakerFR}, 256, {0.70710677f, 0.70710677f}},
        {AL_FORMAT_STEREO8, 2, {kSpeakerFL, kSpeakerFR}, 384, {1, 0}},
        {AL_FORMAT_QUAD16,
         4,
         {kSpeakerFL, kSpeakerFR, kSpeakerBL, kSpeakerBR},
         256,
         {0, 0, 0, 0, 0.70710677f, 0.70710677f}},
        {AL_FORMAT_51CHN16,
         6,
         {kSpeakerFL, kSpeakerFR, kSpeakerFC, kSpeakerLFE, kSpeakerBL, kSpeakerBR},
         0,
         {0, 0, 1}},
        {AL_FORMAT_61CHN16,
         7,
         {kSpeakerFL, kSpeakerFR, kSpeakerFC, kSpeakerLFE, kSpeakerSL, kSpeakerSR, kSpeakerBC},
         256,
         {0, 0, 0, 0, 0, 0, 1}},
        {AL_FORMAT_71CHN32,
         8,
         {kSpeakerFL, kSpeakerFR, kSpeakerFC, kSpeakerLFE, kSpeakerSL, kSpeakerSR, kSpeakerBL, kSpeakerBR},
         128,
         {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << std::hex << c.format << std::dec << " row " << c.row);
        device->format = c.format;
        // The same device is laid out again for each case, so gains surviving from the previous
        // layout in the checked row would show up below.
        SetSpeakerLayout(device);
        EXPECT_EQ(device->channelCount, c.channels);
        for (int32_t i = 0; i < c.channels; ++i) EXPECT_EQ(device->speakerMap[i], c.map[i]) << i;
        for (int32_t sp = 0; sp < 9; ++sp)
            EXPECT_NEAR(device->panningTable[c.row][sp], c.expected[sp], 1e-6) << sp;
    }
    // Row 128 of stereo is FR exactly: the wrap-around step with an angle of 0.
    device->format = AL_FORMAT_STEREO16;
    SetSpeakerLayout(device);
    EXPECT_EQ(device->panningTable[128][kSpeakerFR], 1.0f);
    EXPECT_EQ(device->panningTable[128][kSpeakerFL], 0.0f);
    // Any other format clears the table and leaves the channels as they were.
    device->format = AL_FORMAT_MONO_DOUBLE_EXT;
    // Must follow the stereo setup above: the two channels and the FR entry expected next are what
    // that call left behind.
    SetSpeakerLayout(device);
    EXPECT_EQ(device->channelCount, 2);
    EXPECT_EQ(device->speakerMap[1], kSpeakerFR);
    for (const auto& row : device->panningTable)
        for (float g : row) ASSERT_EQ(g, 0.0f);
}

// The arguments are forward, then right, and need not be unit length: (1, 1) is 45 degrees, or 64
// steps. (0, 0) has no direction and gives 0. A hair to the left of ahead also gives 0, not 512,
// which would be a whole turn.
TEST_F(SpatialTest, PanTableIndexFollowsTheQuadrants) {
    struct Case {
        float forward, right;
        int32_t index;
    } cases[] = {{1, 0, 0},  {0, 1, 128},  {-1, 0, 256},  {0, -1, 384}, {0, 0, 0},
                 {1, 1, 64}, {-1, 1, 192}, {-1, -1, 320}, {1, -1, 448}, {1, -1e-9f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PanTableIndex(c.forward, c.right), c.index) << c.forward << ", " << c.right;
}

// Worked values: inverse at 3 with rolloff 0.5 is 1 / (1 + 0.5 * 2) = 0.5; linear at 5.5 is 1 -
// 4.5 / 9 = 0.5; exponent at 4 with rolloff 2 is 4^-2 = 1/16. The clamped models first limit the
// distance, so 100 with a maximum of 10 counts as 10 and gives 0.1. Model values that name no
// distance model leave the gain at 1.
TEST_F(SpatialTest, DistanceModelsAttenuate) {
    struct Case {
        const char* name;
        ALint model;
        float distance, reference, maxDistance, rolloff;
        float gain;
    } cases[] = {
        {"inverse clamped inside the reference", AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1, 3.4028235e38f, 1,
         1.0f},
        {"inverse clamped at 4", AL_INVERSE_DISTANCE_CLAMPED, 4, 1, 3.4028235e38f, 1, 0.25f},
        {"inverse clamped beyond the maximum", AL_INVERSE_DISTANCE_CLAMPED, 100, 1, 10, 1, 0.1f},
        {"inverse clamped, reference above maximum", AL_INVERSE_DISTANCE_CLAMPED, 100, 20, 10, 1, 1.0f},
        {"inverse inside the reference: 2, held at the maximum gain", AL_INVERSE_DISTANCE, 0.5f, 1, 10, 1,
         1.0f},
        {"inverse at 3, rolloff 0.5", AL_INVERSE_DISTANCE, 3, 1, 10, 0.5f, 0.5f},
        {"linear, rolloff 1", AL_LINEAR_DISTANCE, 5.5f, 1, 10, 1, 0.5f},
        {"linear at the maximum with rolloff 2 is the minimum gain", AL_LINEAR_DISTANCE, 10, 1, 10, 2, 0.0f},
        {"linear clamped", AL_LINEAR_DISTANCE_CLAMPED, 0.5f, 1, 10, 1, 1.0f},
        {"exponent", AL_EXPONENT_DISTANCE, 4, 1, 10, 2, 1.0f / 16.0f},
        {"exponent clamped", AL_EXPONENT_DISTANCE_CLAMPED, 40, 1, 4, 2, 1.0f / 16.0f},
        {"none", AL_NONE, 40, 1, 4, 1, 1.0f},
        {"-1", -1, 40, 1, 4, 1, 1.0f},
        {"0xD007", 0xD007, 40, 1, 4, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALSource* s = NewRecord();
        // A direct source skips panning, so both front channels carry the bare distance gain
        // without the 0.7071 factor.
        s->direct = 1;
        // Positions are then relative to the listener, which makes the distance simply the size of
        // z.
        s->headRelative = 1;
        s->position[2] = -c.distance;
        s->distanceModel = c.model;
        s->referenceDistance = c.reference;
        s->maxDistance = c.maxDistance;
        s->rolloffFactor = c.rolloff;
        ALMixParams p = Evaluate(s);
        EXPECT_NEAR(p.gains[0], std::min(c.gain, 1.0f), 1e-6);
        EXPECT_EQ(p.gains[1], p.gains[0]);
        EXPECT_EQ(p.gains[2], 0.0f);
        EXPECT_EQ(p.pitchFactor, 1.0f);
    }
}

// Inside the reference distance the sound is only partly directional. At 0.5 of a reference of 1,
// half the gain is panned, here all to the right, and the other half reaches both channels at
// 0.7071.
TEST_F(SpatialTest, PositionsPanAroundTheListener) {
    struct Case {
        const char* name;
        float x, z;
        float left, right;
    } cases[] = {
        {"at the listener: all ambient", 0, 0, 0.70710677f, 0.70710677f},
        {"ahead at 4 (inverse clamped 1/4)", 0, -4, 0.25f * 0.70710677f, 0.25f * 0.70710677f},
        {"right at 2", 2, 0, 0.0f, 0.5f},
        {"left at 2", -2, 0, 0.5f, 0.0f},
        {"right inside the reference: half panned, half ambient", 0.5f, 0, 0.5f * 0.70710677f,
         0.5f + 0.5f * 0.70710677f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALSource* s = NewRecord();
        s->position[0] = c.x;
        s->position[2] = c.z;  // the listener looks down -z with up +y
        ALMixParams p = Evaluate(s);
        EXPECT_NEAR(p.gains[0], c.left, 1e-6);
        EXPECT_NEAR(p.gains[1], c.right, 1e-6);
    }
    // The listener's orientation turns the world: facing +x, a source at +x is straight ahead.
    alListenerfv(AL_ORIENTATION, std::array<float, 6>{1, 0, 0, 0, 1, 0}.data());
    ALSource* s = NewRecord();
    s->position[0] = 4;
    ALMixParams p = Evaluate(s);
    EXPECT_NEAR(p.gains[0], p.gains[1], 1e-6);
    // Without panning every channel gets the whole gain.
    ALMixParams flat;
    // Distance still counts: 4 away gives 1/4, but no direction splits it between the channels.
    UpdateSourceParams(s, context, device, 1.0f, &flat, false);
    EXPECT_NEAR(flat.gains[0], 0.25f, 1e-6);
    EXPECT_NEAR(flat.gains[1], 0.25f, 1e-6);
}

TEST_F(SpatialTest, ConeAndGainLimits) {
    struct Case {
        const char* name;
        float inner, outer, outerGain, minGain, maxGain, dirZ;
        float gain;
    } cases[] = {
        {"no direction: angle 90, inside a 360 cone", 360, 360, 0, 0, 1, 0, 1.0f},
        {"facing the listener", 30, 90, 0.2f, 0, 1, 1, 1.0f},
        {"facing away: outer gain", 30, 90, 0.2f, 0, 1, -1, 0.2f},
        {"facing away, min gain above it", 30, 90, 0.2f, 0.5f, 1, -1, 0.5f},
        {"max gain below the result", 360, 360, 0, 0, 0.25f, 0, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALSource* s = NewRecord();
        s->direct = 1;
        s->headRelative = 1;
        // At distance 1, the default reference, attenuation is 1 and only the cone and the limits
        // shape the gain.
        s->position[2] = -1;
        // The listener lies towards +z from the source, so 1 faces it and -1 faces away; 0 leaves
        // the source without a direction.
        s->direction[2] = c.dirZ;
        s->coneInnerAngle = c.inner;
        s->coneOuterAngle = c.outer;
        s->coneOuterGain = c.outerGain;
        // The limits act after the cone: an outer gain of 0.2 is raised to a minimum of 0.5.
        s->minGain = c.minGain;
        s->maxGain = c.maxGain;
        EXPECT_NEAR(Evaluate(s).gains[0], c.gain, 1e-6);
    }
    // Between the cone angles the gain moves linearly: 60 degrees of 30..90 is half way.
    ALSource* s = NewRecord();
    s->direct = 1;
    s->headRelative = 1;
    s->position[2] = -1;
    // A unit vector turned 60 degrees away from +z, the direction of the listener.
    s->direction[0] = std::sin(60.0f * 3.1415927f / 180.0f);
    s->direction[2] = std::cos(60.0f * 3.1415927f / 180.0f);
    s->coneInnerAngle = 30;
    s->coneOuterAngle = 90;
    s->coneOuterGain = 0.2f;
    // The angle off the axis is compared with the cone angles as it is, not doubled: (60 - 30) /
    // (90 - 30) = 0.5, so the gain is 1 - 0.5 * 0.8 = 0.6.
    EXPECT_NEAR(Evaluate(s).gains[0], 0.6f, 1e-5);
    // The listener gain comes last.
    alListenerf(AL_GAIN, 0.5f);
    // The order shows in the numbers: 0.6 * 2 = 1.2 is held at the maximum gain of 1, then halved
    // to 0.5. Applying the listener gain before the limit would give 0.6.
    EXPECT_NEAR(Evaluate(s, 2.0f).gains[0], 0.5f, 1e-6);
}

TEST_F(SpatialTest, DopplerShiftsThePitchFactor) {
    struct Case {
        const char* name;
        float sourceSpeed, sourceDoppler, contextDoppler;
        bool direct;
        // The speed of sound divided by itself less the approach speed: 343.3 / (343.3 - 10) when
        // approaching. At 1000 the divisor would be negative, so it is held at 1.
        float factor;
    } cases[] = {
        {"approaching at 10", 10, 1, 1, false, 343.3f / 333.3f},
        {"receding at 10", -10, 1, 1, false, 343.3f / 353.3f},
        {"doppler factor 0", 10, 0, 1, false, 1.0f},
        {"direct", 10, 1, 1, true, 1.0f},
        {"faster than sound is limited", 1000, 1, 1, false, 343.3f / 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->dopplerFactor = c.contextDoppler;
        ALSource* s = NewRecord();
        s->headRelative = 1;
        s->direct = c.direct;
        // Kept away from the origin, because the velocity counts only along the line between
        // source and listener.
        s->position[2] = -10;
        s->velocity[2] = c.sourceSpeed;  // towards the listener at the origin
        s->dopplerFactor = c.sourceDoppler;
        // The tolerance scales with the factor, since the expected values run from about 0.97 to
        // 343.3.
        EXPECT_NEAR(Evaluate(s).pitchFactor, c.factor, 1e-5 * c.factor);
    }
}
