// The path resource: point storage, the straight and smooth computation, sampling by fraction of
// the length, the transforms about the centre and drawing as one line strip.
#include "motion/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/GR_Draw.h"
#include "vm/Code_Function.h"
#include "vm/Script_Main.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"

namespace {

const PathPoint kNoPoint = {0.0f, 0.0f, 1.0f};

// A data-file record keeps its precision as stored, but subdividing deeper than this would only
// spend memory (2^depth - 1 points per span): a damaged or hostile record must not hang the load.
// A negative precision would never count down to 0.
constexpr int32_t kDeepestSubdivision = 16;

constexpr int kLineStrip = 3;

inline PathPoint Half(const PathPoint& a, const PathPoint& b) {
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

inline float LegSquared(const PathPoint& a, const PathPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// The 16-byte engine line vertex.
struct LineVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(LineVertex) == 16);

}  // namespace

const PathPoint& CPath::GetPoint(int32_t index) const {
    return index >= 0 && index < GetPointCount() ? m_points[size_t(index)] : kNoPoint;
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    const int32_t count = GetComputedCount();
    if (count == 0) return;
    const PathComputedPoint* p = m_computed.data();
    const PathComputedPoint* at = nullptr;
    if (count == 1 || m_length == 0.0f) at = &p[0];
    else if (!(t > 0.0f)) at = &p[0];  // NaN reads as the start
    else if (t >= 1.0f) at = &p[count - 1];
    if (at) {
        *x = at->x;
        *y = at->y;
        *speed = at->speed;
        return;
    }
    const float d = m_length * t;
    int32_t c = 0;
    while (c < count - 2 && !(d < p[c + 1].distance)) ++c;
    const PathComputedPoint& a = p[c];
    const PathComputedPoint& b = p[c + 1];
    const float span = b.distance - a.distance;
    if (span == 0.0f) {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    const float f = (d - a.distance) / span;
    *x = a.x + (b.x - a.x) * f;
    *y = a.y + (b.y - a.y) * f;
    *speed = a.speed + (b.speed - a.speed) * f;
}

float CPath::GetX(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return x;
}

float CPath::GetY(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return s;
}

void CPath::GetCenter(float* x, float* y) const {
    if (m_points.empty()) {
        *x = 0.0f;
        *y = 0.0f;
        return;
    }
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *x = (minX + maxX) / 2.0f;
    *y = (minY + maxY) / 2.0f;
}

// ---- changes ----

namespace {

// Computed point i's distance along the path: the one before it plus the step between them.
void ChainDistance(std::vector<PathComputedPoint>& computed, size_t i) {
    if (i == 0) {
        computed[0].distance = 0.0f;
        return;
    }
    const float dx = computed[i].x - computed[i - 1].x;
    const float dy = computed[i].y - computed[i - 1].y;
    computed[i].distance = computed[i - 1].distance + std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index > GetPointCount()) return;
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    // A point added at the end of an open straight path extends its computed points by one, with
    // the same sum of lengths a whole recompute gives: a path built point by point stays linear.
    if (m_kind != 1 && !m_closed && size_t(index) + 1 == m_points.size() && m_computed.size() == size_t(index)) {
        AddComputedPoint(x, y, speed);
        ChainDistance(m_computed, size_t(index));
        m_length = m_computed.back().distance;
        return;
    }
    Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    const int32_t index = GetPointCount();
    InsertPoint(index, x, y, speed);
    return index;
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= GetPointCount()) return;
    m_points[size_t(index)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetPointCount()) return;
    m_points.erase(m_points.begin() + index);
    Recompute();
}

void CPath::Clear() {
    std::vector<PathPoint>().swap(m_points);
    std::vector<PathComputedPoint>().swap(m_computed);
    m_length = 0.0f;
}

void CPath::Append(const CPath* other) {
    if (!other || other->m_points.empty()) return;
    // A copy first: appending a path to itself must not read the array it grows.
    const std::vector<PathPoint> added = other->m_points;
    m_points.insert(m_points.end(), added.begin(), added.end());
    Recompute();
}

void CPath::Assign(const CPath* other) {
    if (!other || other == this) return;
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_points = other->m_points;
    Recompute();
}

void CPath::SetKind(int32_t kind) {
    m_kind = kind == 1 ? 1 : 0;
    Recompute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, 8);
    Recompute();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Recompute();
}

template <typename Change>
void CPath::AboutCenter(Change change) {
    float cx, cy;
    GetCenter(&cx, &cy);
    Shift(-cx, -cy);
    for (PathPoint& p : m_points) change(p);
    Recompute();
    Shift(cx, cy);
}

void CPath::Flip() {
    AboutCenter([](PathPoint& p) { p.y = -p.y; });
}

void CPath::Mirror() {
    AboutCenter([](PathPoint& p) { p.x = -p.x; });
}

void CPath::Rotate(float degrees) {
    const float a = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    AboutCenter([c, s](PathPoint& p) {
        const float x = p.x, y = p.y;
        p.x = x * c + y * s;
        p.y = y * c - x * s;
    });
}

void CPath::Rescale(float sx, float sy) {
    AboutCenter([sx, sy](PathPoint& p) {
        p.x *= sx;
        p.y *= sy;
    });
}

void CPath::Reverse() {
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

// A record's points are copied as they lie in the file: three little-endian floats each.
static_assert(sizeof(PathPoint) == 12);

void CPath::LoadFromChunk(int32_t kind, bool closed, int32_t precision, const uint8_t* points, uint32_t count) {
    m_kind = kind;
    m_closed = closed;
    m_precision = precision;
    m_points.resize(count);
    if (count) std::memcpy(m_points.data(), points, size_t(count) * sizeof(PathPoint));
    Recompute();
}

// ---- computation ----

// The arrays grow geometrically: a fixed step of a few entries would copy a smooth path of many
// thousand points over and over while it is computed.
void CPath::AddComputedPoint(float x, float y, float speed) { m_computed.push_back({x, y, speed, 0.0f}); }

void CPath::Recompute() {
    m_computed.clear();
    if (m_kind == 1) {
        ComputeSmooth();
    } else {
        for (const PathPoint& p : m_points) AddComputedPoint(p.x, p.y, p.speed);
        if (m_closed && !m_points.empty()) AddComputedPoint(m_points[0].x, m_points[0].y, m_points[0].speed);
    }
    ComputeLength();
}

void CPath::ComputeSmooth() {
    const size_t n = m_points.size();
    if (n == 0) return;
    const PathPoint* p = m_points.data();
    const int32_t depth = std::clamp(m_precision, 0, kDeepestSubdivision);
    if (!m_closed) AddComputedPoint(p[0].x, p[0].y, p[0].speed);
    const size_t spans = m_closed ? n : (n >= 3 ? n - 2 : 0);
    for (size_t i = 0; i < spans; ++i) {
        const PathPoint& k = p[(i + 1) % n];
        SubdivideCurve(depth, Half(p[i], k), k, Half(k, p[(i + 2) % n]));
    }
    if (m_closed) {
        // Precision 0 samples nothing: such a closed path has no computed points at all.
        if (!m_computed.empty()) {
            const PathComputedPoint first = m_computed[0];
            AddComputedPoint(first.x, first.y, first.speed);
        }
    } else {
        AddComputedPoint(p[n - 1].x, p[n - 1].y, p[n - 1].speed);
    }
}

void CPath::SubdivideCurve(int32_t depth, const PathPoint& s, const PathPoint& k, const PathPoint& e) {
    if (depth <= 0) return;
    const PathPoint m = {(s.x + 2.0f * k.x + e.x) / 4.0f, (s.y + 2.0f * k.y + e.y) / 4.0f,
                         (s.speed + 2.0f * k.speed + e.speed) / 4.0f};
    if (LegSquared(s, k) > 16.0f) SubdivideCurve(depth - 1, s, Half(s, k), m);
    AddComputedPoint(m.x, m.y, m.speed);
    if (LegSquared(k, e) > 16.0f) SubdivideCurve(depth - 1, m, Half(k, e), e);
}

void CPath::ComputeLength() {
    m_length = 0.0f;
    if (m_computed.empty()) return;
    for (size_t i = 0; i < m_computed.size(); ++i) ChainDistance(m_computed, i);
    m_length = m_computed.back().distance;
}

// ---- drawing ----

void CPath::Draw(float x, float y, bool absolute) const {
    // Ties to even: the default rounding mode.
    const float rounded = std::nearbyint(m_length * 0.25f);
    if (!(rounded >= 1.0f) || m_computed.empty()) return;
    // The batch counts in int: a longer strip (not a drawable one anyway) is cut there.
    const int32_t count = rounded < 2147483520.0f ? int32_t(rounded) : 2147483520;
    const int32_t vertices = count + (m_closed ? 1 : 0);
    float offsetX = x, offsetY = y;
    if (!absolute) {
        offsetX -= m_computed[0].x;
        offsetY -= m_computed[0].y;
    }
    auto* v = static_cast<LineVertex*>(
        GR_D3D_AllocVertices(kLineStrip, GR_D3D_PlainTexture(), int(sizeof(LineVertex)), vertices));
    if (!v) return;
    const float z = GR_GetDrawDepth();
    const uint32_t colour = GR_GetColour();
    const float step = 1.0f / float(vertices);
    float t = 0.0f;
    for (int32_t i = 0; i < vertices; ++i) {
        float px, py, speed;
        GetPosition(t, &px, &py, &speed);
        v[i] = {px + offsetX, py + offsetY, z, colour};
        t += step;
    }
}

void CPath_Delete(CPath* path) { delete path; }
