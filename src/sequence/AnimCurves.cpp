/*
 * Turns the control points of animation curve channels into cached x/y samples, reads values from
 * them, and builds curves from the "ACRV" chunk. A read goes from Evaluate through Samples, which
 * has the cache rebuilt by curve type when a point has changed, and then interpolates between two
 * neighbouring samples. The evaluators append to the cache without clearing it, so
 * RebuildPointCache empties it first. Loading takes two passes: the whole chunk is checked before
 * the first curve is created.
 */
#include "sequence/AnimCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Console.h"
#include "sequence/SequenceTables.h"
#include "vm/DataReader.h"

int64_t CAnimCurveChannel::s_rebuildCount = 0;

// ---- the cache ----

CurveSample* CurveCache_Append(CAnimCurveChannel* channel) {
    channel->cache.push_back(CurveSample{0.0f, 0.0f});
    // The pointer holds until the next append or clear, since growing the vector can move its
    // samples; callers write through it at once.
    return &channel->cache.back();
}

// With fewer than two points the two curved types append nothing, so the cache stays empty,
// Evaluate reads 0 and the next read tries the rebuild again.
void CAnimCurveChannel::RebuildPointCache() {
    ++s_rebuildCount;
    cache.clear();
    if (curveType == 1) {
        EvaluateCatmullRomCurve(this, true, true);
    } else if (curveType == 2) {
        EvaluateBezierCurve(this);
    } else {
        // The points themselves are the samples here; the straight lines between them come from
        // Evaluate.
        for (const CCurvePoint* p : points)
            if (p) *CurveCache_Append(this) = CurveSample{p->posx, p->value};
    }
    // Taking the maximum means the index can rise to its newest point's but never drop.
    for (const CCurvePoint* p : points)
        if (p) changeIndex = std::max(changeIndex, p->changeIndex);
}

// Rebuilds at once instead of waiting for a read. One changed point is enough to stop the search,
// as the rebuild covers the whole channel and moves changeIndex.
void CAnimCurveChannel::RefreshChangeIndex() {
    const int32_t threshold = changeIndex;
    for (CCurvePoint* p : points)
        if (p && p->HasChangedSince(threshold)) {
            RebuildPointCache();
            return;
        }
}

// Once the points have been scanned, refreshIndex spares further scans until the global counter
// moves on. A true answer must be followed by a rebuild: the scan has already been noted, so a
// second call at the same counter value would answer false for a filled cache.
bool CAnimCurveChannel::CacheIsStale() {
    if (cache.empty()) return true;
    if (refreshIndex >= g_SequenceChangeCounter) return false;
    bool changed = false;
    for (CCurvePoint* p : points)
        if (p && p->HasChangedSince(changeIndex)) {
            changed = true;
            break;
        }
    refreshIndex = g_SequenceChangeCounter;
    return changed;
}

const CurveSample* CAnimCurveChannel::Samples(int32_t* count) {
    // The rebuild leaves the channel's index at its newest point's: raising it to the counter
    // would report a change to every curve, keyframe and track above that nothing made.
    if (CacheIsStale()) RebuildPointCache();
    *count = int32_t(cache.size());
    // The samples still belong to the channel, and the pointer is good only until its cache is
    // next rebuilt.
    return cache.data();
}

// Binary search for the piece holding x, then a straight line across it. The search relies on
// sample x values that do not decrease.
float CAnimCurveChannel::Evaluate(float x) {
    int32_t k = 0;
    const CurveSample* s = Samples(&k);
    // Fewer than two samples give no piece to follow: no samples read 0, one its value.
    if (k == 0) return 0.0f;
    if (k == 1) return s[0].y;
    // The limit is 0 to 1, not the first and last sample: an x outside the samples continues the
    // line of the nearest piece.
    x = std::clamp(x, 0.0f, 1.0f);
    int32_t lo = 0;
    int32_t hi = k - 1;
    int32_t mid = hi >> 1;
    // mid rounds down and so stays below hi, which keeps s[mid + 1] inside the array. With 5
    // samples and x past them all, mid goes 2, 3, 3 and the piece is s[3] to s[4].
    while (mid != lo) {
        if (s[mid].x <= x) lo = mid;
        else hi = mid;
        mid = (lo + hi) >> 1;
    }
    const CurveSample& a = s[mid];
    const CurveSample& b = s[mid + 1];
    // Two samples at one x form a vertical step, and dividing by their distance would divide by
    // zero.
    if (a.x == b.x) return a.y;
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

// ---- Catmull-Rom ----

double CatmullRomKnot(double t, const CurveSample& a, const CurveSample& b, double exponent) {
    // q is the squared distance, hence the halved exponent: for dx 3, dy 4 and exponent 0.5, q is
    // 25 and the knot advances by 25^0.25, about 2.24. Coincident points still advance it, by 0.1,
    // so that Blend has no zero span to divide by.
    const double dx = double(b.x) - double(a.x);
    const double dy = double(b.y) - double(a.y);
    double q = dx * dx + dy * dy;
    if (q == 0.0) q = 0.0001;
    return t + std::pow(q, exponent * 0.5);
}

namespace {

// Samples per piece are bounded so that iterations from a damaged file or a script can neither
// overflow the Bezier's doubling nor ask for a cache beyond memory; real curves use tens.
constexpr int32_t kMaxIterations = 4096;
int32_t Iterations(const CAnimCurveChannel* channel) { return std::min(channel->iterations, kMaxIterations); }

// The control pairs of the last Catmull-Rom evaluation; grows only, kept for the run.
std::vector<CurveSample>& Scratch() {
    // One buffer serves all channels, so two evaluations must not run at the same time. Entries
    // past the current n + 2 may be left from a longer curve and are not read.
    static std::vector<CurveSample> pairs;
    return pairs;
}

// ((ta - t) p + (t - tb) q) / (ta - tb) per coordinate: double weights, a float result.
CurveSample Blend(double ta, double tb, double t, const CurveSample& p, const CurveSample& q) {
    // The weights add up to 1: t at tb gives p and t at ta gives q. With ta 4, tb 0 and t 1 the
    // result is 0.75 p + 0.25 q. A t outside the two extrapolates, which the outer blends of a
    // piece depend on.
    const double span = ta - tb;
    return CurveSample{float(((ta - t) * p.x + (t - tb) * q.x) / span), float(((ta - t) * p.y + (t - tb) * q.y) / span)};
}

}  // namespace

void EvaluateCatmullRomCurve(CAnimCurveChannel* channel, bool clampX, bool normaliseY) {
    const auto& points = channel->points;
    const size_t n = points.size();
    if (n < 2) {
        g_DebugConsole->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        return;
    }
    std::vector<CurveSample>& pairs = Scratch();
    // Piece s reads pairs s to s + 3, so n points need one extra pair at each end.
    if (pairs.size() < n + 2) pairs.resize(n + 2);
    for (size_t i = 0; i < n; ++i) pairs[i + 1] = CurveSample{points[i]->posx, points[i]->value};
    pairs[0] = pairs[1];
    pairs[n + 1] = pairs[n];

    float lo = 0.0f;
    float d = 1.0f;
    if (normaliseY) {
        float hi = points[0]->value;
        lo = hi;
        for (const CCurvePoint* p : points) {
            lo = std::min(lo, p->value);
            hi = std::max(hi, p->value);
        }
        d = hi - lo;
        // A range below 1 is not stretched, and the negated test also catches a NaN. For values
        // from 10 to 30, lo is 10 and d is 20: 15 becomes 0.25 here and 0.25 * 20 + 10 = 15 again
        // when stored.
        if (!(d > 1.0f)) d = 1.0f;
        for (size_t i = 1; i <= n; ++i) pairs[i].y = (pairs[i].y - lo) / d;
    }

    const int32_t iterations = Iterations(channel);
    // Each piece runs from p1 to p2 and leaves out its end, which the next piece starts with; the
    // append after the loop supplies the last point. Three points at 16 iterations give 2 * 16 + 1
    // = 33 samples.
    for (size_t s = 0; s + 1 < n; ++s) {
        const CurveSample& p0 = pairs[s];
        const CurveSample& p1 = pairs[s + 1];
        const CurveSample& p2 = pairs[s + 2];
        const CurveSample& p3 = pairs[s + 3];
        const double t0 = 0.0;
        const double t1 = CatmullRomKnot(t0, p0, p1, 0.5);
        const double t2 = CatmullRomKnot(t1, p1, p2, 0.5);
        const double t3 = CatmullRomKnot(t2, p2, p3, 0.5);
        // Once a sample reaches p2.x, the rest of the piece stays there. This keeps x in order for
        // Evaluate's search, and its equal-x test handles the repeats.
        float bound = p1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            const double t = t1 + j * (t2 - t1) / iterations;
            const CurveSample a1 = Blend(t1, t0, t, p0, p1);
            const CurveSample a2 = Blend(t2, t1, t, p1, p2);
            const CurveSample a3 = Blend(t3, t2, t, p2, p3);
            const CurveSample b1 = Blend(t2, t0, t, a1, a2);
            const CurveSample b2 = Blend(t3, t1, t, a2, a3);
            const CurveSample c = Blend(t2, t1, t, b1, b2);
            float x = c.x;
            if (clampX) {
                // Samples never go back within a piece and never pass its end point.
                if (x <= bound) x = bound;
                if (p2.x > x) bound = x;
                else x = bound = p2.x;
            }
            *CurveCache_Append(channel) = CurveSample{x, c.y * d + lo};
        }
    }
    *CurveCache_Append(channel) = CurveSample{points[n - 1]->posx, points[n - 1]->value};
}

// ---- Bezier ----

void EvaluateBezierCurve(CAnimCurveChannel* channel) {
    const auto& points = channel->points;
    const size_t n = points.size();
    if (n < 2) {
        g_DebugConsole->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        return;
    }
    // Twice the iterations per piece: 16 gives 32 samples, the piece's end left to the next one.
    const int32_t m = 2 * Iterations(channel);
    const float step = 1.0f / float(m);
    for (size_t i = 0; i + 1 < n; ++i) {
        const CCurvePoint& a = *points[i];
        const CCurvePoint& b = *points[i + 1];
        // Handles are offsets from their own point, so the inner control points are a's outgoing
        // and b's incoming handle added to the point's position.
        const float ax1 = a.posx + a.handleOutX, ay1 = a.value + a.handleOutY;
        const float bx1 = b.posx + b.handleInX, by1 = b.value + b.handleInY;
        for (int32_t j = 0; j < m; ++j) {
            const float t = float(j) * step;
            const float u = 1.0f - t;
            // Cubic Bernstein weights, which add up to 1: at t 0.5 they are 0.125, 0.375, 0.375
            // and 0.125. Samples are even in t, not in x.
            const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
            *CurveCache_Append(channel) = CurveSample{w0 * a.posx + w1 * ax1 + w2 * bx1 + w3 * b.posx,
                                                      w0 * a.value + w1 * ay1 + w2 * by1 + w3 * b.value};
        }
    }
    *CurveCache_Append(channel) = CurveSample{points[n - 1]->posx, points[n - 1]->value};
}

// ---- the "ACRV" chunk ----

namespace {

constexpr uint32_t kCurveHeader = 12;    // name, a word not read, channel count
constexpr uint32_t kChannelHeader = 16;  // name, type, iterations, point count
constexpr uint32_t kPointSize = 24;      // six floats

// Where one curve record's parts lie, found by the checking pass.
struct ChannelAt {
    uint32_t record;
    int32_t points;
};
struct CurveAt {
    uint32_t record;
    std::vector<ChannelAt> channels;
};

// The record [offset, offset + size) must lie inside the chunk's body.
void NeedInChunk(const DataReader& chunk, uint64_t offset, uint64_t size, const char* what, uint32_t curve) {
    const uint64_t start = chunk.BodyOffset();
    const uint64_t end = start + chunk.Size();
    // Comparing size with the room left avoids a sum that could wrap, and the test before it keeps
    // end - offset from going below zero. An empty range exactly at the end passes, as for a last
    // channel without points.
    if (offset < start || offset > end || size > end - offset)
        chunk.Fail("curve %u: %s at offset %llu (%llu bytes) lies outside the chunk", curve, what,
                   static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
}

// Walks every record and notes where the channels lie, so that ACRV_Load need not repeat the
// arithmetic.
std::vector<CurveAt> CheckCurves(const DataReader& chunk) {
    const uint32_t count = chunk.Count(4, 4, "curve");
    std::vector<CurveAt> curves(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = chunk.U32(8 + 4ull * i);
        if (record == 0) chunk.Fail("curve %u: its record offset is 0", i);
        NeedInChunk(chunk, record, kCurveHeader, "the record", i);
        chunk.String(chunk.ImageU32(record));
        const int32_t channels = int32_t(chunk.ImageU32(record + 8ull));
        if (channels < 0) chunk.Fail("curve %u: channel count %d is negative", i, channels);
        uint64_t at = uint64_t(record) + kCurveHeader;
        curves[i].record = record;
        for (int32_t c = 0; c < channels; ++c) {
            NeedInChunk(chunk, at, kChannelHeader, "a channel record", i);
            chunk.String(chunk.ImageU32(at));
            const int32_t points = int32_t(chunk.ImageU32(at + 12));
            // This must come before the cast to 64 bits, where a negative count would turn into a
            // huge one.
            if (points < 0) chunk.Fail("curve %u channel %d: point count %d is negative", i, c, points);
            NeedInChunk(chunk, at + kChannelHeader, uint64_t(points) * kPointSize, "the points of a channel", i);
            curves[i].channels.push_back(ChannelAt{uint32_t(at), points});
            // Channels vary in length and follow each other directly: one with 3 points takes 16 +
            // 3 * 24 = 88 bytes.
            at += kChannelHeader + uint64_t(points) * kPointSize;
        }
    }
    return curves;
}

char* CopyName(const DataReader& chunk, uint32_t offset) {
    // The copy comes from strdup, so it has to be released with free; a null name stays null.
    const char* text = chunk.String(offset);
    return text ? strdup(text) : nullptr;
}

}  // namespace

bool ACRV_Load(const DataReader& chunk) {
    const std::vector<CurveAt> curves = CheckCurves(chunk);
    for (size_t i = 0; i < curves.size(); ++i) {
        const CurveAt& at = curves[i];
        CAnimCurve* curve = AnimCurveManager::CreateCurve();
        if (!curve) chunk.Fail("curve %zu: the curve table cannot grow", i);
        curve->name = CopyName(chunk, chunk.ImageU32(at.record));
        curve->channels.reserve(at.channels.size());
        curve->SignalChange();
        for (const ChannelAt& c : at.channels) {
            auto* channel = new CAnimCurveChannel;
            curve->AddChannel(channel);
            channel->name = CopyName(chunk, chunk.ImageU32(c.record));
            // Any type other than 1 and 2 is sampled as plain points by RebuildPointCache, and a
            // large iterations value is cut down when the curve is evaluated.
            channel->curveType = int32_t(chunk.ImageU32(c.record + 4ull));
            channel->iterations = int32_t(chunk.ImageU32(c.record + 8ull));
            channel->points.reserve(size_t(c.points));
            channel->SignalChange();
            const uint8_t* bytes = chunk.ImageBytes(uint64_t(c.record) + kChannelHeader, uint64_t(c.points) * kPointSize,
                                                    "the points of a channel");
            for (int32_t p = 0; p < c.points; ++p) {
                auto* point = new CCurvePoint;
                channel->AddPoint(point);
                float f[6];
                // Copying the bytes avoids reading floats through a pointer that may not be
                // aligned for them.
                std::memcpy(f, bytes + size_t(p) * kPointSize, sizeof f);
                point->posx = f[0];
                point->value = f[1];
                point->handleInX = f[2];
                point->handleInY = f[3];
                point->handleOutX = f[4];
                point->handleOutY = f[5];
                point->SignalChange();
            }
        }
        curve->curveIndex = int32_t(i);
        curve->fromGameData = true;
    }
    return true;
}
