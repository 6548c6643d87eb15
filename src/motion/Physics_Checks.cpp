// The checks that stand where Box2D 2.4.1 would assert and abort: each runs the library's own
// test on the input first (the same welding, hull and area sums for polygons) and reports the
// library's condition text through the hook. Sums whose float result may fall either side of the
// library's limit are taken in double with a margin, so a refused input may be one the library
// would just have accepted, never the other way round.
#include <cmath>

#include "motion/Physics_Internal.h"
#include "platform/Console.h"
#include "vm/VM_Errors.h"

namespace {

void (*s_hook)(const wchar_t* condition) = nullptr;

void RaiseHook(const wchar_t* condition) { RaiseRuntimeError("%ls %s", condition, ""); }

// Relative share of the summed inertia that must stay once it is centred: float sums of terms as
// large as the total carry errors of a few units in 1e-7 of it.
constexpr double kInertiaMargin = 1e-6;

// The size of the float cross product's rounding: that of its two products, not of their
// difference (a thin triangle far out cancels them almost whole).
double CrossScale(const b2Vec2& a, const b2Vec2& b) {
    return std::fabs(double(a.x) * b.y) + std::fabs(double(a.y) * b.x);
}

// The margin holds while every number of the library's float sums is a normal float: the
// largest they may reach (well under FLT_MAX: above it a sum becomes infinite and the centring
// gives NaN), and the smallest a fixture's mass or inertia, or the body's mass, may be without
// being zero (below FLT_MIN a float keeps fewer digits; 1 / mass must stay finite).
constexpr double kLargestMassTerm = 1e36;
constexpr double kSmallestMassTerm = 1e-30;

}  // namespace

void Physics_SetAssertHook() { s_hook = RaiseHook; }
void Physics_ResetAssertHook() { s_hook = nullptr; }

void Physics_ReportFailedCheck(const wchar_t* condition) {
    if (s_hook) {
        s_hook(condition);
        return;
    }
    g_DebugConsole->Output("physics check failed: %ls\n", condition);
}

namespace physics_check {

bool Finite(float v, const wchar_t* condition) {
    if (std::isfinite(v)) return true;
    Physics_ReportFailedCheck(condition);
    return false;
}

bool Lengths(const float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (std::isfinite(values[i]) && !(std::fabs(values[i]) <= kLargestLength)) {
            Physics_ReportFailedCheck(L"b2Abs(length) <= 1e9 (metres)");
            return false;
        }
    return true;
}

bool PolygonPoints(const CPhysicsFixture::Point* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            Physics_ReportFailedCheck(L"vertices[i].IsValid()");
            return false;
        }
    for (int32_t i = 0; i < count; ++i)
        if (!Lengths(&points[i].x, 1) || !Lengths(&points[i].y, 1)) return false;
    if (count < 3 || count > b2_maxPolygonVertices) {
        Physics_ReportFailedCheck(L"3 <= count && count <= b2_maxPolygonVertices");
        return false;
    }
    // Welding, as the library does it.
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 v(points[i].x, points[i].y);
        bool unique = true;
        for (int32_t j = 0; j < n; ++j)
            if (b2DistanceSquared(v, ps[j]) < ((0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))) {
                unique = false;
                break;
            }
        if (unique) ps[n++] = v;
    }
    if (n < 3) {
        Physics_ReportFailedCheck(L"polygon is degenerate");
        return false;
    }
    // Gift wrapping, as the library does it.
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;) {
        if (m >= b2_maxPolygonVertices) {
            Physics_ReportFailedCheck(L"m < b2_maxPolygonVertices");
            return false;
        }
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) {
        Physics_ReportFailedCheck(L"polygon is degenerate");
        return false;
    }
    // The centroid's area, in double with the margin of the float sum.
    const b2Vec2 s = ps[hull[0]];
    double area = 0.0, scaleOfTerms = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 p2 = ps[hull[i]] - s;
        const b2Vec2 p3 = (i + 1 < m ? ps[hull[i + 1]] : ps[hull[0]]) - s;
        const double d = double(p2.x) * p3.y - double(p2.y) * p3.x;
        area += 0.5 * d;
        scaleOfTerms += 0.5 * CrossScale(p2, p3);
    }
    if (!(area > double(b2_epsilon) + 1e-6 * scaleOfTerms)) {
        Physics_ReportFailedCheck(L"area > b2_epsilon");
        return false;
    }
    return true;
}

bool ChainPoints(const CPhysicsFixture::Point* points, int32_t count, bool loop) {
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            Physics_ReportFailedCheck(L"vertices[i].IsValid()");
            return false;
        }
    for (int32_t i = 0; i < count; ++i)
        if (!Lengths(&points[i].x, 1) || !Lengths(&points[i].y, 1)) return false;
    if (count < (loop ? 3 : 2)) {
        Physics_ReportFailedCheck(loop ? L"count >= 3" : L"count >= 2");
        return false;
    }
    const int32_t segments = loop ? count : count - 1;
    for (int32_t i = 0; i < segments; ++i) {
        const CPhysicsFixture::Point& a = points[i];
        const CPhysicsFixture::Point& b = points[(i + 1) % count];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double slop = double(b2_linearSlop);
        // The library's float test with room for its rounding.
        if (!(dx * dx + dy * dy > slop * slop * (1.0 + 1e-5))) {
            Physics_ReportFailedCheck(loop ? L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"
                                           : L"b2DistanceSquared(vertices[i-1], vertices[i]) > b2_linearSlop * b2_linearSlop");
            return false;
        }
    }
    return true;
}

bool PolygonArea(const b2PolygonShape& shape) {
    const int32_t n = shape.m_count;
    double area = 0.0, scaleOfTerms = 0.0;
    if (n >= 3) {
        const b2Vec2 s = shape.m_vertices[0];
        for (int32_t i = 0; i < n; ++i) {
            const b2Vec2 e1 = shape.m_vertices[i] - s;
            const b2Vec2 e2 = (i + 1 < n ? shape.m_vertices[i + 1] : shape.m_vertices[0]) - s;
            const double d = double(e1.x) * e2.y - double(e1.y) * e2.x;
            area += 0.5 * d;
            scaleOfTerms += 0.5 * CrossScale(e1, e2);
        }
    }
    if (n < 3 || !(area > double(b2_epsilon) + 1e-6 * scaleOfTerms)) {
        Physics_ReportFailedCheck(n < 3 ? L"m_count >= 3" : L"area > b2_epsilon");
        return false;
    }
    return true;
}

namespace {

struct MassSum {
    double mass = 0.0, cx = 0.0, cy = 0.0, inertia = 0.0, magnitude = 0.0;
    // The largest number Box2D's float sums pass through, and whether a fixture's mass or
    // inertia falls below what a float holds to full precision.
    double largest = 0.0;
    bool tiny = false;
    bool refused = false;  // a polygon without area, already reported

    void Note(double v) { largest = std::fmax(largest, std::fabs(v)); }
    void NoteSmall(double v) { tiny = tiny || (v != 0.0 && std::fabs(v) < kSmallestMassTerm); }

    // One shape's mass data (Box2D's formulas, in double) added. The library computes it for
    // every density but 0, negative ones too, and asserts a polygon's area first.
    void Add(const b2Shape* shape, float density) {
        if (refused || density == 0.0f) return;
        double m = 0.0, x = 0.0, y = 0.0, i = 0.0;
        switch (shape->GetType()) {
            case b2Shape::e_circle: {
                const auto* c = static_cast<const b2CircleShape*>(shape);
                const double r = c->m_radius;
                m = double(density) * double(b2_pi) * r * r;
                x = c->m_p.x;
                y = c->m_p.y;
                i = m * (0.5 * r * r + x * x + y * y);
                Note(double(density) * double(b2_pi) * r);
                Note(0.5 * r * r + x * x + y * y);
                break;
            }
            case b2Shape::e_polygon: {
                const auto* p = static_cast<const b2PolygonShape*>(shape);
                const int32_t n = p->m_count;
                if (!PolygonArea(*p)) {
                    refused = true;
                    return;
                }
                const double sx = p->m_vertices[0].x, sy = p->m_vertices[0].y;
                double area = 0.0, centreX = 0.0, centreY = 0.0, about = 0.0;
                for (int32_t k = 0; k < n; ++k) {
                    const b2Vec2& a = p->m_vertices[k];
                    const b2Vec2& b = p->m_vertices[k + 1 < n ? k + 1 : 0];
                    const double ex1 = a.x - sx, ey1 = a.y - sy, ex2 = b.x - sx, ey2 = b.y - sy;
                    const double d = ex1 * ey2 - ey1 * ex2;
                    const double term = (0.25 / 3.0 * d) * (ex1 * ex1 + ex2 * ex1 + ex2 * ex2 + ey1 * ey1 + ey2 * ey1 + ey2 * ey2);
                    area += 0.5 * d;
                    centreX += 0.5 * d / 3.0 * (ex1 + ex2);
                    centreY += 0.5 * d / 3.0 * (ey1 + ey2);
                    about += term;
                    Note(ex1 * ex1 + ex2 * ex1 + ex2 * ex2 + ey1 * ey1 + ey2 * ey1 + ey2 * ey2);
                    Note(term);
                    Note(about);
                }
                m = double(density) * area;
                centreX /= area;
                centreY /= area;
                x = centreX + sx;
                y = centreY + sy;
                i = double(density) * about + m * ((x * x + y * y) - (centreX * centreX + centreY * centreY));
                Note(double(density) * about);
                Note(m * (x * x + y * y));
                break;
            }
            default:
                return;  // edges and chains have no mass
        }
        NoteSmall(m);
        NoteSmall(i);
        mass += m;
        cx += m * x;
        cy += m * y;
        inertia += i;
        magnitude += std::fabs(i) + std::fabs(m) * (x * x + y * y);
        Note(m);
        Note(i);
        Note(m * x);
        Note(m * y);
        Note(mass);
        Note(cx);
        Note(cy);
        Note(inertia);
    }
};

}  // namespace

namespace {

bool CentredInertia(const MassSum& sum) {
    double lx = sum.cx, ly = sum.cy;
    if (sum.mass > 0.0) {
        lx /= sum.mass;
        ly /= sum.mass;
    }
    const double shift = sum.mass * (lx * lx + ly * ly);
    // Box2D's float sums overflow, or lose the precision the margin below counts on.
    if (sum.tiny || (sum.mass != 0.0 && std::fabs(sum.mass) < kSmallestMassTerm) ||
        !(std::fmax(sum.largest, std::fmax(lx * lx + ly * ly, std::fabs(shift))) <= kLargestMassTerm)) {
        Physics_ReportFailedCheck(L"m_I > 0.0f");
        return false;
    }
    const double tolerance = kInertiaMargin * sum.magnitude;
    if (sum.inertia <= -tolerance) return true;  // the library skips centring a sum that is not positive
    const double centred = sum.inertia - shift;
    if (centred > tolerance) return true;
    Physics_ReportFailedCheck(L"m_I > 0.0f");
    return false;
}

}  // namespace

bool Inertia(const b2Body* body, const b2Shape* const* extra, int32_t extraCount, float extraDensity,
             bool fixedRotation) {
    MassSum sum;
    if (body)
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) sum.Add(f->GetShape(), f->GetDensity());
    for (int32_t k = 0; k < extraCount; ++k) sum.Add(extra[k], extraDensity);
    return !sum.refused && (fixedRotation || CentredInertia(sum));
}

bool InertiaWith(const b2Body* body, const PhysicsBodyFixture* changed, float density, bool fixedRotation) {
    MassSum sum;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        sum.Add(f->GetShape(), changed && ScriptFixtureOf(f) == changed ? density : f->GetDensity());
    return !sum.refused && (fixedRotation || CentredInertia(sum));
}

bool Finite(const float* values, int32_t count, const wchar_t* condition) {
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) {
            Physics_ReportFailedCheck(condition);
            return false;
        }
    return true;
}

}  // namespace physics_check
