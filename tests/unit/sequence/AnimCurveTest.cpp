// Animation curves: linear lookups, the Catmull-Rom and Bezier caches sample by sample (expected
// values worked out from the formulas outside the code: double knots, float blends), the cache
// rebuilt once per edit, and the "ACRV" chunk read from files built by gamepack, damage refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/ChunkFinder.h"
#include "../support/LineConsole.h"
#include "SequenceFixture.h"
#include "gamepack/AnimCurvesChunk.h"
#include "platform/Console.h"
#include "sequence/AnimCurves.h"
#include "vm/DataReader.h"

namespace {

using seqtest::SequenceTables;

struct P {
    float x, y, inX = 0, inY = 0, outX = 0, outY = 0;
};

class AnimCurves : public SequenceTables {
protected:
    CAnimCurveChannel* Channel(int32_t type, int32_t iterations, const std::vector<P>& points) {
        auto* channel = Keep(new CAnimCurveChannel);
        channel->curveType = type;
        channel->iterations = iterations;
        for (const P& p : points) {
            auto* point = new CCurvePoint;
            point->posx = p.x;
            point->value = p.y;
            point->handleInX = p.inX;
            point->handleInY = p.inY;
            point->handleOutX = p.outX;
            point->handleOutY = p.outY;
            channel->AddPoint(point);
        }
        return channel;
    }
    static std::vector<CurveSample> Cache(CAnimCurveChannel* channel) {
        int32_t count = 0;
        const CurveSample* s = channel->Samples(&count);
        return std::vector<CurveSample>(s, s + count);
    }
    static void ExpectSamples(const std::vector<CurveSample>& got, const std::vector<CurveSample>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, want[i].x) << "sample " << i;
            EXPECT_FLOAT_EQ(got[i].y, want[i].y) << "sample " << i;
        }
    }
};

TEST_F(AnimCurves, LinearLookups) {
    struct Case {
        std::vector<P> points;
        float x;
        float want;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {{{0, 0}, {1, 10}}, -1.0f, 0.0f},  // clamped to 0
        {{{0, 0}, {1, 10}}, 2.0f, 10.0f},  // clamped to 1
        // Equal x: the search lands on the later of the pair.
        {{{0, 0}, {0.5f, 1}, {0.5f, 3}, {1, 4}}, 0.5f, 3.0f},
        {{{0, 0}, {0.5f, 1}, {0.5f, 3}, {1, 4}}, 0.25f, 0.5f},
        {{{0, 0}, {0.5f, 1}, {0.5f, 3}, {1, 4}}, 0.75f, 3.5f},
        // Points starting after 0: extrapolated from the first pair.
        {{{0.5f, 2}, {1, 4}}, 0.25f, 1.0f},
        // Fewer than two samples: none reads 0, one its value.
        {{}, 0.5f, 0.0f},
        {{{0.3f, 7}}, 0.9f, 7.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Channel(0, 16, c.points)->Evaluate(c.x), c.want) << c.x;
}

TEST_F(AnimCurves, CatmullRomFourPoints) {
    CAnimCurveChannel* channel = Channel(1, 4, {{0, 0}, {0.3f, 0.8f}, {0.6f, 0.2f}, {1, 1}});
    ExpectSamples(Cache(channel), {{0.0f, 0.0f},
                                   {0.0359724239f, 0.135194302f},
                                   {0.113604657f, 0.407659978f},
                                   {0.209434569f, 0.676295698f},
                                   {0.300000012f, 0.800000012f},
                                   {0.371732503f, 0.708345771f},
                                   {0.445300639f, 0.501862884f},
                                   {0.521218479f, 0.294448584f},
                                   {0.600000024f, 0.200000003f},
                                   {0.71291846f, 0.321414024f},
                                   {0.84162885f, 0.590437412f},
                                   {0.94952482f, 0.864242077f},
                                   {1.0f, 1.0f}});
    // A lookup between two samples follows the straight piece between them.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.3f), 0.8f);
    const float x = (0.371732503f + 0.445300639f) / 2;
    EXPECT_FLOAT_EQ(channel->Evaluate(x), (0.708345771f + 0.501862884f) / 2);
}

TEST_F(AnimCurves, CatmullRomValuesAreShiftedAndScaledOnlyAboveASpanOfOne) {
    // Values 0.2..0.7: the span 0.5 is not scaled (d becomes 1), the values are shifted by 0.2
    // while the repeated end pairs keep theirs, which moves the knots of the end pieces.
    ExpectSamples(Cache(Channel(1, 2, {{0, 0.2f}, {0.5f, 0.7f}, {1, 0.4f}})),
                  {{0.0f, 0.2f}, {0.205883726f, 0.432909667f}, {0.5f, 0.7f}, {0.786681831f, 0.544287503f}, {1.0f, 0.4f}});
    // Values 0..0.5: neither scaled nor moved (the minimum is 0).
    ExpectSamples(Cache(Channel(1, 2, {{0, 0}, {0.5f, 0.5f}, {1, 0.25f}})),
                  {{0.0f, 0.0f}, {0.190017611f, 0.245830864f}, {0.5f, 0.5f}, {0.801865816f, 0.388299704f}, {1.0f, 0.25f}});
    // Values 0..10: scaled by 10 into 0..1 for the knots, back on the way out.
    ExpectSamples(Cache(Channel(1, 2, {{0, 0}, {0.5f, 10}, {1, 4}})),
                  {{0.0f, 0.0f}, {0.186211973f, 5.02770185f}, {0.5f, 10.0f}, {0.765188456f, 6.91274071f}, {1.0f, 4.0f}});
}

TEST_F(AnimCurves, BezierWithHandles) {
    CAnimCurveChannel* channel =
        Channel(2, 2, {{0, 0, 0, 0, 0.1f, 0.3f}, {0.5f, 1, -0.2f, 0, 0.2f, 0}, {1, 0.5f, -0.1f, 0.2f, 0, 0}});
    ExpectSamples(Cache(channel), {{0.0f, 0.0f},
                                   {0.0921875015f, 0.282812506f},
                                   {0.212500006f, 0.612500012f},
                                   {0.3515625f, 0.885937512f},
                                   {0.5f, 1.0f},
                                   {0.6484375f, 0.949999988f},
                                   {0.787499964f, 0.824999988f},
                                   {0.907812476f, 0.662500024f},
                                   {1.0f, 0.5f}});
}

TEST_F(AnimCurves, SampleCountsOfTheSplines) {
    // Two points, 16 iterations: Catmull-Rom 16 samples and the last point, starting at the
    // first point; Bezier twice as many, on the line when the handles are 0; 0 iterations: the
    // last point alone.
    std::vector<CurveSample> cr = Cache(Channel(1, 16, {{0, 0}, {1, 1}}));
    ASSERT_EQ(cr.size(), 17u);
    EXPECT_FLOAT_EQ(cr[0].x, 0.0f);
    EXPECT_FLOAT_EQ(cr[0].y, 0.0f);
    EXPECT_FLOAT_EQ(cr[1].x, 0.0152072953f);
    std::vector<CurveSample> bz = Cache(Channel(2, 16, {{0, 2}, {1, 6}}));
    ASSERT_EQ(bz.size(), 33u);
    for (const CurveSample& s : bz) EXPECT_NEAR(s.y, 2 + 4 * s.x, 1e-5f);
    EXPECT_FLOAT_EQ(bz[16].x, 0.5f);
    // Iterations beyond any real curve's (a damaged file) are bounded: 4096 a piece.
    EXPECT_EQ(Cache(Channel(1, 1 << 30, {{0, 0}, {1, 1}})).size(), 4097u);
    EXPECT_EQ(Cache(Channel(2, 1 << 30, {{0, 0}, {1, 1}})).size(), 8193u);
    for (int32_t type : {1, 2}) {
        std::vector<CurveSample> last = Cache(Channel(type, 0, {{0, 0}, {0.5f, 1}, {1, 3}}));
        ASSERT_EQ(last.size(), 1u) << type;
        EXPECT_FLOAT_EQ(last[0].x, 1.0f);
        EXPECT_FLOAT_EQ(last[0].y, 3.0f);
    }
}

TEST_F(AnimCurves, SplinesNeedTwoPoints) {
    struct Case {
        int32_t type;
        const char* line;
    };
    const Case cases[] = {
        {1, "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"},
        {2, "Cannot evaluate bezier animation curve, a minimum of 2 points is required"},
    };
    for (const Case& c : cases) {
        LineConsole debug(&g_DebugConsole);
        CAnimCurveChannel* channel = Channel(c.type, 16, {{0.5f, 4}});
        EXPECT_TRUE(Cache(channel).empty());
        EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 0.0f);
        EXPECT_TRUE(debug.Has(c.line)) << c.type;
    }
}

TEST_F(AnimCurves, AnEditedPointRebuildsOnce) {
    CAnimCurveChannel* channel = Channel(1, 8, {{0, 0}, {0.5f, 1}, {1, 0}});
    auto* curve = AnimCurveManager::CreateCurve();
    curve->AddChannel(channel);
    channel->Evaluate(0.5f);
    const int64_t built = CAnimCurveChannel::s_rebuildCount;
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 1.0f);
    curve->HasChangedSince(0);
    EXPECT_EQ(CAnimCurveChannel::s_rebuildCount, built);  // nothing changed

    channel->points[1]->value = 3;
    channel->points[1]->SignalChange();
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 3.0f);
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 3.0f);
    curve->HasChangedSince(0);  // the curve's refresh finds the channel current
    EXPECT_EQ(CAnimCurveChannel::s_rebuildCount, built + 1);

    // Found by the curve's query first, the rebuild is not repeated by the lookup.
    channel->points[1]->value = 2;
    const int32_t before = curve->changeIndex;
    channel->points[1]->SignalChange();
    EXPECT_TRUE(curve->HasChangedSince(before));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 2.0f);
    EXPECT_EQ(CAnimCurveChannel::s_rebuildCount, built + 2);
}

// ---- the "ACRV" chunk ----

class AcrvChunk : public AnimCurves {
protected:
    // Hands the file's "ACRV" chunk to the loader; the data reader's complaint, or "".
    std::string Load(std::vector<uint8_t> file) {
        image = std::move(file);
        const ChunkView chunk = FindChunk(image, "ACRV");
        try {
            EXPECT_TRUE(ACRV_Load(DataReader(image.data(), image.size(), chunk)));
        } catch (const DataFileError& error) {
            return error.message;
        }
        return "";
    }
    static std::vector<uint8_t> Build(const std::vector<gamepack::AnimCurveRecord>& curves) {
        gamepack::FormWriter form;
        gamepack::WriteAnimCurvesChunk(form, curves);
        form.AddStringChunk();
        return form.Finish();
    }
    // A chunk body written word by word (offsets as given).
    static std::vector<uint8_t> Raw(const std::vector<uint32_t>& words) {
        gamepack::FormWriter form;
        form.BeginChunk("ACRV");
        for (uint32_t w : words) form.Out().U32(w);
        form.EndChunk();
        return form.Finish();
    }
    std::vector<uint8_t> image;
};

TEST_F(AcrvChunk, TwoCurvesLoad) {
    gamepack::AnimCurveRecord ramp;
    ramp.name = "ac_ramp";
    gamepack::CurveChannelRecord x;
    x.name = "x";
    x.type = 2;
    x.iterations = 5;
    x.points = {{0, 0, 1, 2, 3, 4}, {1, 10, -5, -6, -7, -8}};
    gamepack::CurveChannelRecord y;
    y.unnamed = true;
    y.points = {{0.5f, 1.5f}};
    ramp.channels = {x, y};
    gamepack::AnimCurveRecord empty;
    empty.name = "ac_empty";
    // A curve already in the table: chunk curves still take their chunk positions.
    CAnimCurve* earlier = AnimCurveManager::CreateCurve();
    ASSERT_EQ(Load(Build({ramp, empty})), "");

    ASSERT_EQ(g_AnimCurveManager.count, 3);
    CAnimCurve* a = AnimCurveManager::GetCurve(1);
    CAnimCurve* b = AnimCurveManager::GetCurve(2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(earlier->curveIndex, 0);
    EXPECT_EQ(a->curveIndex, 0);
    EXPECT_EQ(b->curveIndex, 1);
    EXPECT_TRUE(a->fromGameData);
    EXPECT_TRUE(b->fromGameData);
    EXPECT_FALSE(earlier->fromGameData);
    EXPECT_STREQ(a->name, "ac_ramp");
    EXPECT_STREQ(b->name, "ac_empty");
    EXPECT_TRUE(b->channels.empty());
    ASSERT_EQ(a->channels.size(), 2u);
    const CAnimCurveChannel* cx = a->channels[0];
    EXPECT_STREQ(cx->name, "x");
    EXPECT_EQ(cx->curveType, 2);
    EXPECT_EQ(cx->iterations, 5);
    ASSERT_EQ(cx->points.size(), 2u);
    const CCurvePoint* p = cx->points[1];
    const float want[6] = {1, 10, -5, -6, -7, -8};
    const float got[6] = {p->posx, p->value, p->handleInX, p->handleInY, p->handleOutX, p->handleOutY};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(a->channels[1]->name, nullptr);
    EXPECT_EQ(a->channels[1]->curveType, 0);
    EXPECT_EQ(a->channels[1]->iterations, 16);
    EXPECT_FLOAT_EQ(a->channels[1]->Evaluate(0), 1.5f);
    // The loaded Bezier channel caches 2 x 5 samples and the last point.
    EXPECT_EQ(Cache(a->channels[0]).size(), 11u);
}

TEST_F(AcrvChunk, DamageFailsTheLoadAndMakesNothing) {
    // Body offsets: the chunk body starts at 16 (FORM header 8, chunk header 8).
    struct Case {
        std::vector<uint32_t> words;
        const char* message;
    };
    const Case cases[] = {
        {{1, 3, 24}, "chunk ACRV: curve count 3 does not fit in the chunk (4 bytes left)"},
        {{1, 1, 0}, "chunk ACRV: curve 0: its record offset is 0"},
        {{1, 1, 4}, "chunk ACRV: curve 0: the record at offset 4 (12 bytes) lies outside the chunk"},
        {{1, 1, 28, 0, 0}, "chunk ACRV: curve 0: the record at offset 28 (12 bytes) lies outside the chunk"},
        {{1, 1, 28, 0, 0, 0xFFFFFFFFu}, "chunk ACRV: curve 0: channel count -1 is negative"},
        {{1, 1, 28, 0, 0, 2, 0, 0, 16, 1, 0, 0, 0, 0, 0, 0},
         "chunk ACRV: curve 0: a channel record at offset 80 (16 bytes) lies outside the chunk"},
        {{1, 1, 28, 0, 0, 1, 0, 0, 16, 2, 0, 0, 0, 0, 0, 0},
         "chunk ACRV: curve 0: the points of a channel at offset 56 (48 bytes) lies outside the chunk"},
        {{1, 1, 28, 0, 0, 1, 0, 0, 16, 0x80000000u}, "chunk ACRV: curve 0 channel 0: point count -2147483648 is negative"},
        {{1, 1, 28, 99999, 0, 0}, "chunk ACRV: a string at offset 99999 lies outside the file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(Raw(c.words)), c.message);
        EXPECT_EQ(g_AnimCurveManager.count, 0) << c.message;
    }
    // The same layout whole: one unnamed curve of one channel of one point.
    EXPECT_EQ(Load(Raw({1, 1, 28, 0, 0, 1, 0, 0, 16, 1, 0, 0x3F800000u, 0, 0, 0, 0})), "");
    ASSERT_EQ(g_AnimCurveManager.count, 1);
    EXPECT_FLOAT_EQ(AnimCurveManager::GetCurve(0)->channels[0]->Evaluate(0.5f), 1.0f);
}

}  // namespace
