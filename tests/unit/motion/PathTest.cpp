// The path resource: defaults, straight and smooth computation, sampling by fraction, the
// transforms about the centre, point editing and drawing into a recorder of the primitive batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "gfx/GR_Draw.h"
#include "vm/Script_Main.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "motion/Path_Class.h"

namespace {

// The settings go in before the points, so each AddPoint already computes with the final kind,
// closure and precision. The precision passes through the setter and is held to 0 to 8.
CPath MakePath(std::initializer_list<PathPoint> points, bool closed, int32_t kind = 0, int32_t precision = 4) {
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const PathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
    return path;
}

std::vector<PathComputedPoint> Computed(const CPath& path) {
    return {path.GetComputed(), path.GetComputed() + path.GetComputedCount()};
}

void ExpectPoints(const CPath& path, std::initializer_list<PathPoint> expected) {
    // The counts must agree before the loop starts, or it could read past the computed points.
    ASSERT_EQ(path.GetComputedCount(), int32_t(expected.size()));
    int32_t i = 0;
    for (const PathPoint& e : expected) {
        const PathComputedPoint& c = path.GetComputed()[i++];
        // The index has already moved on, so the messages take one off.
        EXPECT_FLOAT_EQ(c.x, e.x) << "point " << i - 1;
        EXPECT_FLOAT_EQ(c.y, e.y) << "point " << i - 1;
        EXPECT_FLOAT_EQ(c.speed, e.speed) << "point " << i - 1;
    }
}

TEST(Path, ANewPathIsEmptyStraightClosedWithPrecisionFour) {
    CPath path;
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetComputedCount(), 0);
    // The outputs start at -1 to prove that GetPosition and GetCenter write them even when the
    // path has no points.
    float x = -1, y = -1, speed = -1;
    path.GetPosition(0.5f, &x, &y, &speed);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(speed, 100.0f);
    path.GetCenter(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST(Path, StraightPathsAreTheirControlPoints) {
    const CPath closed = MakePath({{0, 0, 100}, {100, 0, 50}, {100, 100, 20}}, true);
    // Closing a straight path appends a copy of its first point, speed included, so the speed runs
    // from 20 back to 100 along the last leg.
    ExpectPoints(closed, {{0, 0, 100}, {100, 0, 50}, {100, 100, 20}, {0, 0, 100}});
    EXPECT_NEAR(closed.GetLength(), 341.42136f, 1e-3);
    const std::vector<PathComputedPoint> c = Computed(closed);
    // Each computed point stores the length travelled up to it: 0, 100, 200, then the whole
    // 341.42.
    EXPECT_EQ(c[0].distance, 0.0f);
    EXPECT_EQ(c[1].distance, 100.0f);
    EXPECT_EQ(c[2].distance, 200.0f);
    EXPECT_EQ(c[3].distance, closed.GetLength());

    const CPath open = MakePath({{0, 0, 100}, {100, 0, 50}, {100, 100, 20}}, false);
    ExpectPoints(open, {{0, 0, 100}, {100, 0, 50}, {100, 100, 20}});
    // Without the closing diagonal only the two legs of 100 remain.
    EXPECT_EQ(open.GetLength(), 200.0f);

    const CPath single = MakePath({{7, 9, 40}}, false);
    EXPECT_EQ(single.GetComputedCount(), 1);
    // One computed point leaves no span to interpolate in, so a fraction inside or outside 0 to 1
    // gives the point itself.
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 5.0f}) {
        float x, y, speed;
        single.GetPosition(t, &x, &y, &speed);
        EXPECT_EQ(x, 7.0f) << t;
        EXPECT_EQ(y, 9.0f) << t;
        EXPECT_EQ(speed, 40.0f) << t;
    }
}

TEST(Path, PointsOutsideTheListReadAsZeroWithSpeedOne) {
    const CPath path = MakePath({{5, 6, 70}}, false);
    for (int32_t index : {-1, 1, 99}) {
        const PathPoint& p = path.GetPoint(index);
        EXPECT_EQ(p.x, 0.0f) << index;
        EXPECT_EQ(p.y, 0.0f) << index;
        // A missing control point has speed 1, not the 100 that GetPosition reports for an empty
        // path.
        EXPECT_EQ(p.speed, 1.0f) << index;
    }
    EXPECT_EQ(path.GetPoint(0).speed, 70.0f);
}

TEST(Path, KindAndPrecisionSetters) {
    struct Case {
        int32_t kind, kindStored;
        int32_t precision, precisionStored;
    };
    // Only kind 1 is kept, other values become 0. Precision is clamped to 0 to 8: 20 is stored as
    // 8 and -1 as 0.
    const Case cases[] = {{1, 1, 0, 0}, {2, 0, 20, 8}, {-1, 0, -1, 0}, {0, 0, 8, 8}, {5, 0, 3, 3}};
    for (const Case& c : cases) {
        CPath path;
        path.SetKind(c.kind);
        path.SetPrecision(c.precision);
        EXPECT_EQ(path.GetKind(), c.kindStored) << c.kind;
        EXPECT_EQ(path.GetPrecision(), c.precisionStored) << c.precision;
    }
}

TEST(Path, SmoothOpenPathsOfOneAndTwoPoints) {
    // An open smooth path is its first point, a curve around each inner point, and its last point.
    // Two points have no inner one, so only the ends remain, 50 apart (legs 30 and 40).
    ExpectPoints(MakePath({{0, 0, 100}, {30, 40, 50}}, false, 1), {{0, 0, 100}, {30, 40, 50}});
    EXPECT_EQ(MakePath({{0, 0, 100}, {30, 40, 50}}, false, 1).GetLength(), 50.0f);
    // With a single point the first and the last are the same, so it is written twice.
    ExpectPoints(MakePath({{3, 4, 60}}, false, 1), {{3, 4, 60}, {3, 4, 60}});
}

TEST(Path, ShortLegsGiveOneMidpointPerSpanAtAnyPrecision) {
    // Legs of at most 4 pixels: each span samples its midpoint M = (S + 2K + E) / 4 only.
    for (int32_t precision : {1, 4, 8}) {
        SCOPED_TRACE(precision);
        // Spans run between the midpoints of neighbouring legs, with the control point K in the
        // middle. For span 0, x is (2 + 8 + 4) / 4 = 3.5, y is (0 + 0 + 2) / 4 = 0.5 and speed is
        // (50 + 200 + 150) / 4 = 100. Span 1 gives 4.5, 3.5 and 175 in the same way.
        const CPath open = MakePath({{0, 0, 0}, {4, 0, 100}, {4, 4, 200}, {8, 4, 100}}, false, 1, precision);
        // Span 0: S (2, 0, 50), K (4, 0, 100), E (4, 2, 150); span 1: S (4, 2, 150), K (4, 4, 200),
        // E (6, 4, 150).
        ExpectPoints(open, {{0, 0, 0}, {3.5f, 0.5f, 100}, {4.5f, 3.5f, 175}, {8, 4, 100}});
    }
}

// Precision is the greatest depth of halving, and short legs stop it earlier. In the first case x
// is (50 + 200 + 100) / 4 = 87.5, y is (0 + 0 + 50) / 4 = 12.5 and speed is (50 + 200 + 150) / 4 =
// 100.
TEST(Path, SmoothSubdivisionAndItsBound) {
    // Span S (50, 0, 50), K (100, 0, 100), E (100, 50, 150) at precision 1: its midpoint only.
    ExpectPoints(MakePath({{0, 0, 0}, {100, 0, 100}, {100, 100, 200}}, false, 1, 1),
                 {{0, 0, 0}, {87.5f, 12.5f, 100}, {100, 100, 200}});
    // Long legs subdivide fully: 2^p - 1 points per span, plus the closing copy.
    for (int32_t p = 1; p <= 8; ++p) {
        const CPath closed = MakePath({{0, 0, 100}, {100000, 0, 100}, {0, 100000, 100}}, true, 1, p);
        // Each level doubles the pieces and adds a point in each: at p = 3 a span has 1 + 2 + 4 =
        // 7 points, so three spans and the copy make 22.
        EXPECT_EQ(closed.GetComputedCount(), 3 * ((1 << p) - 1) + 1) << p;
        const PathComputedPoint& first = closed.GetComputed()[0];
        const PathComputedPoint& last = closed.GetComputed()[closed.GetComputedCount() - 1];
        // Exact equality holds because the closing point is a copy and not a second calculation.
        EXPECT_EQ(first.x, last.x);
        EXPECT_EQ(first.y, last.y);
    }
    // Leg length bounds the depth: a small triangle stops long before precision 8.
    const CPath small = MakePath({{0, 0, 100}, {20, 0, 100}, {0, 20, 100}}, true, 1, 8);
    // Full depth would give 766 points and a single midpoint per span 4; the count has to lie
    // strictly between them.
    EXPECT_LT(small.GetComputedCount(), 3 * 255 + 1);
    EXPECT_GT(small.GetComputedCount(), 4);
}

TEST(Path, SmoothClosedPathWithPrecisionZeroHasNoPoints) {
    // A closed smooth path has no fixed end points: its points come from the spans alone, and at
    // depth 0 they give none.
    const CPath path = MakePath({{0, 0, 100}, {100, 0, 100}, {0, 100, 100}}, true, 1, 0);
    EXPECT_EQ(path.GetComputedCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    float x, y, speed;
    path.GetPosition(0.5f, &x, &y, &speed);
    // Positions are read from the computed points, so a path with three control points but no
    // computed ones answers like an empty path.
    EXPECT_EQ(speed, 100.0f);
    // Open, precision 0 keeps its two end points.
    ExpectPoints(MakePath({{0, 0, 100}, {100, 0, 100}, {0, 100, 100}}, false, 1, 0), {{0, 0, 100}, {0, 100, 100}});
}

TEST(Path, RecordsOfTheDataFileKeepTheirValues) {
    // Legs so long that only the depth stops the subdivision.
    const float points[] = {0, 0, 100, 1e30f, 0, 100, 0, 1e30f, 100};
    // The loader takes raw bytes: x, y and speed as floats, 12 bytes a point and 36 in all.
    uint8_t bytes[sizeof points];
    std::memcpy(bytes, points, sizeof points);
    CPath path;
    // Loading bypasses the limits of the setters, which would have stored kind 7 as 0 and
    // precision 12 as 8.
    path.LoadFromChunk(7, false, 12, bytes, 3);
    EXPECT_EQ(path.GetKind(), 7);  // straight: only 1 is smooth
    EXPECT_EQ(path.GetPrecision(), 12);
    EXPECT_FALSE(path.GetClosed());
    EXPECT_EQ(path.GetComputedCount(), 3);
    // A precision that would never count down, or one far too deep, cannot hang the computation.
    struct Case {
        int32_t precision;
        int32_t computed;
    };
    // The depth used is held to 16 at most: the largest precision gives 2^16 - 1 = 65535 points
    // per span, while 12 gives its full 4095. A negative precision computes nothing, like 0.
    const Case cases[] = {{-5, 0}, {12, 3 * 4095 + 1}, {std::numeric_limits<int32_t>::max(), 3 * 65535 + 1}};
    for (const Case& c : cases) {
        // Loading replaces the earlier points, so one path can serve all the cases without its
        // count growing.
        path.LoadFromChunk(1, true, c.precision, bytes, 3);
        EXPECT_EQ(path.GetComputedCount(), c.computed) << c.precision;
        // The limit applies to the computation only; the stored precision still reads back as
        // loaded.
        EXPECT_EQ(path.GetPrecision(), c.precision);
    }
}

TEST(Path, PositionsInterpolateWithinTheirSpan) {
    const CPath path = MakePath({{0, 0, 0}, {100, 0, 100}, {100, 100, 200}}, false);
    struct Case {
        float t, x, y, speed;
    };
    // The path is 200 long, so t = 0.25 is distance 50, the middle of the first leg, where x and
    // speed are both 50. Fractions outside 0 to 1 stop at the ends. NaN compares false with every
    // number, so it needs its own case; it lands on the start.
    const Case cases[] = {
        {-1.0f, 0, 0, 0},    {0.0f, 0, 0, 0},         {0.25f, 50, 0, 50},       {0.5f, 100, 0, 100},
        {0.75f, 100, 50, 150}, {1.0f, 100, 100, 200}, {3.0f, 100, 100, 200},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        float x, y, speed;
        path.GetPosition(c.t, &x, &y, &speed);
        EXPECT_FLOAT_EQ(x, c.x) << c.t;
        EXPECT_FLOAT_EQ(y, c.y) << c.t;
        EXPECT_FLOAT_EQ(speed, c.speed) << c.t;
        // The single getters must agree with GetPosition to the last bit, hence no tolerance here.
        EXPECT_EQ(path.GetX(c.t), x);
        EXPECT_EQ(path.GetY(c.t), y);
        EXPECT_EQ(path.GetSpeed(c.t), speed);
    }
}

TEST(Path, TransformsWorkAboutTheCentreAndKeepSpeeds) {
    struct Case {
        const char* name;
        void (*apply)(CPath&);
        std::initializer_list<PathPoint> expected;
    };
    // The centre is that of the bounding box, (5, 10), not the mean of the points. Flip maps y to
    // 20 - y and mirror maps x to 10 - x. Rescale takes the first point to x = 5 - 5 * 2 = -5 and
    // y = 10 - 10 * 0.5 = 5. Rotating by 90 turns an offset (dx, dy) into (dy, -dx), so (-5, -10)
    // becomes (-10, 5) and lands on (-5, 15). Reverse carries each speed along with its point.
    const Case cases[] = {
        {"shift", [](CPath& p) { p.Shift(5, -5); }, {{5, -5, 10}, {15, -5, 20}, {15, 15, 30}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 20, 10}, {10, 20, 20}, {10, 0, 30}}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {{10, 0, 10}, {0, 0, 20}, {0, 20, 30}}},
        {"rescale", [](CPath& p) { p.Rescale(2, 0.5f); }, {{-5, 5, 10}, {15, 5, 20}, {15, 15, 30}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{10, 20, 30}, {10, 0, 20}, {0, 0, 10}}},
        // Counter-clockwise on a screen whose y axis points down, about the centre (5, 10).
        {"rotate", [](CPath& p) { p.Rotate(90); }, {{-5, 15, 10}, {-5, 5, 20}, {15, 5, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPath path = MakePath({{0, 0, 10}, {10, 0, 20}, {10, 20, 30}}, false);
        c.apply(path);
        ASSERT_EQ(path.GetPointCount(), 3);
        int32_t i = 0;
        for (const PathPoint& e : c.expected) {
            const PathPoint& p = path.GetPoint(i++);
            EXPECT_NEAR(p.x, e.x, 1e-4);
            EXPECT_NEAR(p.y, e.y, 1e-4);
            EXPECT_EQ(p.speed, e.speed);
        }
        EXPECT_NEAR(path.GetComputed()[0].x, path.GetPoint(0).x, 1e-4);  // recomputed
    }
    CPath path = MakePath({{3, 7, 10}, {40, -2, 20}, {11, 25, 30}}, true, 1);
    // A quarter turn leaves the centre of the bounding box in place, so turning back uses the same
    // centre and restores the points. Other angles can shift it.
    path.Rotate(90);
    path.Rotate(-90);
    const PathPoint original[] = {{3, 7, 10}, {40, -2, 20}, {11, 25, 30}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(path.GetPoint(i).x, original[i].x, 1e-4);
        EXPECT_NEAR(path.GetPoint(i).y, original[i].y, 1e-4);
        EXPECT_EQ(path.GetPoint(i).speed, original[i].speed);
    }
    // The smallest path to reverse: the point has none to change places with and must stay.
    CPath one = MakePath({{3, 4, 100}}, false);
    one.Reverse();
    EXPECT_EQ(one.GetPoint(0).x, 3.0f);
}

TEST(Path, EditingPointsChecksIndices) {
    CPath path = MakePath({{0, 0, 100}, {10, 0, 100}}, false);
    path.InsertPoint(2, 20, 0, 100);  // at the count: appends
    path.InsertPoint(4, 99, 99, 100);  // beyond: nothing
    path.InsertPoint(-1, 99, 99, 100);
    path.InsertPoint(0, -10, 0, 100);
    ASSERT_EQ(path.GetPointCount(), 4);
    EXPECT_EQ(path.GetPoint(0).x, -10.0f);
    EXPECT_EQ(path.GetPoint(3).x, 20.0f);
    // The points are now at x = -10, 0, 10 and 20, so both edits were followed by a recompute.
    EXPECT_EQ(path.GetLength(), 30.0f);
    // AddPoint returns the index of the new point, which the next call relies on.
    EXPECT_EQ(path.AddPoint(30, 0, 100), 4);
    path.ChangePoint(4, 40, 0, 50);
    // Index 5 equals the count and is ignored; unlike InsertPoint, ChangePoint does not accept the
    // position after the last point.
    path.ChangePoint(5, 0, 0, 0);
    EXPECT_EQ(path.GetLength(), 50.0f);
    path.DeletePoint(0);
    // Four points are left after the first deletion, so index 4 is already outside and nothing
    // more is removed: 0, 10, 20 and 40 remain.
    path.DeletePoint(4);
    path.DeletePoint(-1);
    EXPECT_EQ(path.GetPointCount(), 4);
    EXPECT_EQ(path.GetLength(), 40.0f);

    path.SetKind(1);
    path.SetPrecision(6);
    // Clear empties the control and computed points but keeps kind, closure and precision.
    path.Clear();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetComputedCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetKind(), 1);
    EXPECT_FALSE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 6);
}

// Points added one at a time give the computed points, distances and length a whole recompute
// gives, for every kind and closure (the open straight path takes the short way).
TEST(Path, PointsAddedOneByOneMatchAWholeRecompute) {
    for (const auto& [kind, closed] : {std::pair{0, false}, std::pair{0, true}, std::pair{1, false}, std::pair{1, true}}) {
        CPath built;
        built.SetKind(kind);
        built.SetClosed(closed);
        float x = 0, y = 0;
        for (int i = 0; i < 40; ++i) {
            // The x step runs from -1.5 to 2.5 and is never 0, so neighbouring points never
            // coincide. The y step uses 0.7, which a float cannot hold exactly, so rounding takes
            // part in the distances.
            x += float((i * 7) % 5) - 1.5f;
            y += float((i * 3) % 4) * 0.7f;
            built.AddPoint(x, y, float(50 + i));
            // A fresh copy is recomputed after every point, so a difference shows at the size
            // where it first appears, from one point upwards.
            CPath whole;
            whole.Assign(&built);
            whole.Recompute();
            ASSERT_EQ(built.GetComputedCount(), whole.GetComputedCount()) << kind << closed << i;
            for (int32_t k = 0; k < whole.GetComputedCount(); ++k) {
                EXPECT_EQ(built.GetComputed()[k].x, whole.GetComputed()[k].x);
                EXPECT_EQ(built.GetComputed()[k].speed, whole.GetComputed()[k].speed);
                // No tolerance: float sums depend on the order of adding, so the short way must
                // extend the running distance exactly as a whole recompute does.
                EXPECT_EQ(built.GetComputed()[k].distance, whole.GetComputed()[k].distance);
            }
            EXPECT_EQ(built.GetLength(), whole.GetLength()) << kind << closed << i;
        }
    }
}

TEST(Path, AppendAndAssign) {
    CPath a = MakePath({{0, 0, 100}, {10, 0, 100}}, false);
    const CPath b = MakePath({{10, 10, 50}}, true, 1, 2);
    // Append takes only the points. The path stays open and straight although b is closed and
    // smooth, so its length is 10 + 10 = 20.
    a.Append(&b);
    a.Append(nullptr);
    CPath none;
    a.Append(&none);
    ASSERT_EQ(a.GetPointCount(), 3);
    EXPECT_EQ(a.GetLength(), 20.0f);
    a.Append(&a);  // its own points, read before the array grows
    ASSERT_EQ(a.GetPointCount(), 6);
    // Point 5 is the copy of point 2, the one that came from b.
    EXPECT_EQ(a.GetPoint(5).speed, 50.0f);

    CPath c;
    // Assign, unlike Append, also takes over kind, closure and precision, so the computed points
    // come out alike.
    c.Assign(&b);
    EXPECT_EQ(c.GetKind(), 1);
    EXPECT_TRUE(c.GetClosed());
    EXPECT_EQ(c.GetPrecision(), 2);
    EXPECT_EQ(c.GetPointCount(), 1);
    EXPECT_EQ(c.GetComputedCount(), b.GetComputedCount());
}

// ---- drawing into the vertex batch (no device: flushing only empties it) ----

struct Batch {
    // The same value the batch view uses for no open batch.
    int kind = -1;
    D3DTexture* texture = nullptr;
    int size = 0;
    int count = 0;
    int calls = 0;  // 1 when the draw opened a batch
    std::vector<uint8_t> memory;
};
// Vertices reads this global, so a test must store Drawn() here after each draw and before it
// looks at the vertices.
Batch s_batch;

// What the draw left in the batch.
Batch Drawn() {
    const GRBatchView view = GR_D3D_BatchView();
    Batch b;
    b.calls = view.kind != -1 ? 1 : 0;
    b.kind = view.kind;
    b.texture = view.texture;
    b.size = view.stride;
    b.count = view.kind != -1 ? view.count : 0;
    // The bytes are copied out because the view points into the live batch, which the next flush
    // empties.
    if (b.count) b.memory.assign(view.vertices, view.vertices + size_t(b.size) * size_t(b.count));
    return b;
}

// Must match the drawn layout byte for byte: three floats and a packed colour, 16 bytes, since the
// batch memory is copied straight into it.
struct Vertex {
    float x, y, z;
    uint32_t colour;
};

class PathDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // Flushing first keeps vertices of an earlier draw out of the counts.
        GR_D3D_FlushBatch();
        GR_SetDrawDepth(-20.0f);
        GR_SetColour(0x00FF8040u);
    }
    // Depth and colour are global drawing state, so they are put back for the tests that follow.
    void TearDown() override {
        GR_D3D_FlushBatch();
        GR_SetDrawDepth(0.0f);
        GR_SetColour(0);
    }
    static std::vector<Vertex> Vertices() {
        std::vector<Vertex> v(size_t(s_batch.count));
        // memcpy must not be given null pointers even for zero bytes, and empty vectors may have
        // them.
        if (!v.empty()) std::memcpy(v.data(), s_batch.memory.data(), v.size() * sizeof(Vertex));
        return v;
    }
};

TEST_F(PathDraw, VertexCountsRoundHalfToEvenPlusOneWhenClosed) {
    struct Case {
        float length;
        bool closed;
        int count;
    };
    // One vertex per 4 pixels, with halves rounded to the even number: 10 / 4 = 2.5 gives 2, 14 /
    // 4 = 3.5 gives 4 and 6 / 4 = 1.5 gives 2. Closed paths get one more, but not when the rounded
    // count is 0: closed length 2 draws nothing instead of one vertex.
    const Case cases[] = {{10, false, 2}, {14, false, 4}, {6, false, 2}, {2, false, 0}, {1.9f, false, 0},
                          {10, true, 3},  {2, true, 0},   {40, false, 10}};
    for (const Case& c : cases) {
        GR_D3D_FlushBatch();
        // Closed, the two points run there and back: half the length each way.
        const float end = c.closed ? c.length / 2 : c.length;
        MakePath({{0, 0, 100}, {end, 0, 100}}, c.closed).Draw(0, 0, true);
        s_batch = Drawn();
        EXPECT_EQ(s_batch.calls, c.count ? 1 : 0) << c.length << (c.closed ? " closed" : "");
        if (c.count) {
            EXPECT_EQ(s_batch.count, c.count) << c.length;
        }
    }
    GR_D3D_FlushBatch();
    CPath empty;
    empty.Draw(0, 0, false);
    s_batch = Drawn();
    EXPECT_EQ(s_batch.calls, 0);
}

TEST_F(PathDraw, ALineStripOfSixteenByteVerticesWithDepthAndColour) {
    // A closed square of length 40: 10 vertices plus 1, t growing by 1/11.
    const CPath square = MakePath({{20, 30, 100}, {30, 30, 100}, {30, 40, 100}, {20, 40, 100}}, true);
    square.Draw(100, 200, false);
    s_batch = Drawn();
    ASSERT_EQ(s_batch.calls, 1);
    // Direct3D's number for a line strip.
    EXPECT_EQ(s_batch.kind, 3);
    EXPECT_EQ(s_batch.texture, GR_D3D_PlainTexture());
    EXPECT_EQ(s_batch.size, 16);
    ASSERT_EQ(s_batch.count, 11);
    const std::vector<Vertex> v = Vertices();
    const float step = 1.0f / 11.0f;
    // The step divides by the vertex count, 11, and not by the 10 gaps between the vertices.
    float t = 0.0f;
    for (int i = 0; i < 11; ++i) {
        // Relative drawing puts the path's start at (100, 200).
        EXPECT_FLOAT_EQ(v[size_t(i)].x, square.GetX(t) + 80.0f) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].y, square.GetY(t) + 170.0f) << i;
        EXPECT_EQ(v[size_t(i)].z, -20.0f);
        // The colour was set with a zero top byte; the vertices carry 0xFF there, which is full
        // alpha.
        EXPECT_EQ(v[size_t(i)].colour, 0xFFFF8040u);
        t += step;
    }
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].y, 200.0f);
    // The last vertex is one step short of the end: not back at the start.
    EXPECT_NE(v[10].y, 200.0f);

    GR_D3D_FlushBatch();
    // With true the arguments are a plain offset: the start (20, 30) moves by (5, 7) to (25, 37).
    square.Draw(5, 7, true);
    s_batch = Drawn();
    ASSERT_EQ(s_batch.count, 11);
    EXPECT_EQ(Vertices()[0].x, 25.0f);
    EXPECT_EQ(Vertices()[0].y, 37.0f);
}

}  // namespace
