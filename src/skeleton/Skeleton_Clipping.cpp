// Ear-clipping triangulation, merging into convex parts, and cutting triangles against them.
#include "skeleton/Skeleton_Clipping.h"

#include <algorithm>
#include <cmath>

#include "skeleton/Skeleton_Vertices.h"

namespace skeleton {

namespace {

// Cuts triangles against a clipping polygon that may be concave. ClipStart poses the polygon,
// turns it counter-clockwise, triangulates it and merges the triangles into convex parts.
// ClipTriangles then cuts each incoming triangle against each part and leaves positions, texture
// coordinates and indices in the member buffers, which the next call overwrites. ClipEnd stops the
// clip and empties the buffers, and must come before another ClipStart can take effect.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Shoelace sum, positive for counter-clockwise points with y up: the unit square (0,0), (1,0),
// (1,1), (0,1) gives 1.
float SignedArea(const std::vector<float>& p) {
    float area = 0;
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) area += p[2 * j] * p[2 * i + 1] - p[2 * i] * p[2 * j + 1];
    return area / 2;
}

// Whether (px, py) lies inside or on the counter-clockwise triangle a, b, c.
bool InTriangle(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
    return Cross(ax, ay, bx, by, px, py) >= 0 && Cross(bx, by, cx, cy, px, py) >= 0 &&
           Cross(cx, cy, ax, ay, px, py) >= 0;
}

// Expects counter-clockwise points. A corner of zero turn passes, so collinear points do not
// prevent a merge.
bool IsConvex(const std::vector<float>& p) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n, k = (i + 2) % n;
        if (Cross(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1], p[2 * k], p[2 * k + 1]) < 0) return false;
    }
    return true;
}

}  // namespace

// Cuts off one ear at a time until three vertices remain, giving n - 2 triangles as indices into
// the polygon. It needs counter-clockwise input, since an ear must turn left. A square gives {3,
// 0, 1} and {1, 2, 3}.
std::vector<uint16_t> Skeleton_Triangulate(const std::vector<float>& polygon) {
    std::vector<uint16_t> out;
    const size_t n = polygon.size() / 2;
    if (n < 3) return out;
    std::vector<uint16_t> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = uint16_t(i);
    auto X = [&](uint16_t i) { return polygon[2 * size_t(i)]; };
    auto Y = [&](uint16_t i) { return polygon[2 * size_t(i) + 1]; };
    size_t i = 0, misses = 0;
    while (left.size() > 3) {
        const size_t m = left.size();
        const uint16_t a = left[(i + m - 1) % m], b = left[i % m], c = left[(i + 1) % m];
        // The corner must turn strictly left; a flat or inward corner is no ear.
        bool ear = Cross(X(a), Y(a), X(b), Y(b), X(c), Y(c)) > 0;
        for (size_t k = 0; ear && k < m; ++k) {
            const uint16_t q = left[k];
            if (q == a || q == b || q == c) continue;
            if (InTriangle(X(q), Y(q), X(a), Y(a), X(b), Y(b), X(c), Y(c))) ear = false;
        }
        // A polygon with no ear left (collinear or self-touching points) loses a vertex anyway,
        // so the loop always ends.
        if (ear || misses >= m) {
            out.insert(out.end(), {a, b, c});
            left.erase(left.begin() + std::ptrdiff_t(i % m));
            misses = 0;
            // After the erase, the next vertex has moved into position i, so i only changes when
            // the last one was removed.
            if (i >= left.size()) i = 0;
        } else {
            i = (i + 1) % m;
            // Counts failures in a row; once it reaches m, each remaining vertex has been tried.
            ++misses;
        }
    }
    out.insert(out.end(), {left[0], left[1], left[2]});
    return out;
}

std::vector<std::vector<float>> Skeleton_ConvexParts(const std::vector<float>& polygon,
                                                     const std::vector<uint16_t>& triangles) {
    // Each part keeps its vertex indices in counter-clockwise order; a triangle joins the last
    // part when it shares one of its edges and the union stays convex.
    std::vector<std::vector<uint16_t>> parts;
    auto Points = [&](const std::vector<uint16_t>& indices) {
        std::vector<float> p;
        p.reserve(indices.size() * 2);
        for (uint16_t i : indices) p.insert(p.end(), {polygon[2 * size_t(i)], polygon[2 * size_t(i) + 1]});
        return p;
    };
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const uint16_t tri[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        bool merged = false;
        if (!parts.empty()) {
            std::vector<uint16_t>& part = parts.back();
            const size_t m = part.size();
            // An edge p -> q of the part that the triangle walks as q -> p; the triangle's third
            // vertex goes between them.
            for (size_t e = 0; e < m && !merged; ++e) {
                const uint16_t p = part[e], q = part[(e + 1) % m];
                for (int k = 0; k < 3; ++k) {
                    // Neighbours that both run counter-clockwise walk their shared edge in
                    // opposite directions, hence the reversed match.
                    if (tri[k] != q || tri[(k + 1) % 3] != p) continue;
                    std::vector<uint16_t> grown = part;
                    // For the square, part {3, 0, 1} and triangle {1, 2, 3} share the edge 1 -> 3;
                    // vertex 2 goes after 1, giving {3, 0, 1, 2}. The copy leaves the part
                    // untouched if the result is not convex.
                    grown.insert(grown.begin() + std::ptrdiff_t(e + 1), tri[(k + 2) % 3]);
                    if (IsConvex(Points(grown))) {
                        part = std::move(grown);
                        merged = true;
                    }
                    break;
                }
            }
        }
        if (!merged) parts.push_back({tri[0], tri[1], tri[2]});
    }
    std::vector<std::vector<float>> out;
    out.reserve(parts.size());
    for (const auto& part : parts) out.push_back(Points(part));
    return out;
}

size_t SkeletonClipping::ClipStart(const Skeleton& skeleton, const Slot& slot,
                                   const ClippingAttachment& clip) {
    // Clips do not nest: while one is active, a new one is refused with 0 and the active one
    // carries on.
    if (m_clip) return 0;
    const int32_t length = clip.worldVerticesLength;
    // The length counts floats, so 6 is three points, the least that encloses an area.
    if (length < 6) return 0;
    m_polygon.resize(size_t(length));
    ComputeWorldVertices(clip, skeleton, slot, 0, length, m_polygon.data(), 0, 2);
    // Posed polygons turn either way (y-down mirrors them): make them counter-clockwise.
    if (SignedArea(m_polygon) < 0) {
        const size_t n = m_polygon.size() / 2;
        // Swaps whole points from both ends inward, which reverses the winding; with an odd count
        // the middle point stays.
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(m_polygon[2 * i], m_polygon[2 * (n - 1 - i)]);
            std::swap(m_polygon[2 * i + 1], m_polygon[2 * (n - 1 - i) + 1]);
        }
    }
    // Triangulation has to follow the reversal, because its indices refer to the final point
    // order.
    m_parts = Skeleton_ConvexParts(m_polygon, Skeleton_Triangulate(m_polygon));
    m_clip = &clip;
    return m_parts.size();
}

// Called with a slot, this ends the clip only if that slot is the one named as the clip's end; for
// other slots it changes nothing.
void SkeletonClipping::ClipEnd(const Slot& slot) {
    if (m_clip && m_clip->endSlot == slot.data->index) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
    m_clip = nullptr;
    m_parts.clear();
    m_vertices.clear();
    m_uvs.clear();
    m_triangles.clear();
}

// Here triangleCount is the number of indices, three per triangle. Positions and texture
// coordinates are both stepped by stride floats, and the output is packed as plain pairs.
void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount,
                                     const float* uvs, int32_t stride) {
    m_vertices.clear();
    m_uvs.clear();
    m_triangles.clear();
    const size_t s = size_t(stride);
    for (size_t t = 0; t + 2 < triangleCount; t += 3) {
        const size_t i1 = triangles[t] * s, i2 = triangles[t + 1] * s, i3 = triangles[t + 2] * s;
        const float x1 = vertices[i1], y1 = vertices[i1 + 1], x2 = vertices[i2], y2 = vertices[i2 + 1];
        const float x3 = vertices[i3], y3 = vertices[i3 + 1];
        const float u1 = uvs[i1], v1 = uvs[i1 + 1], u2 = uvs[i2], v2 = uvs[i2 + 1], u3 = uvs[i3],
                    v3 = uvs[i3 + 1];
        // Twice the triangle's signed area, the divisor for the weights below. Zero or non-finite
        // values are skipped as there is nothing to divide by. Its sign cancels out in the
        // weights, so triangles of either winding work.
        const float d = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
        if (d == 0 || !std::isfinite(d)) continue;
        const float inv = 1 / d;
        for (const std::vector<float>& part : m_parts) {
            // Sutherland-Hodgman: the triangle cut by each edge of the counter-clockwise part.
            m_scratchIn.assign({x1, y1, x2, y2, x3, y3});
            const size_t edges = part.size() / 2;
            for (size_t e = 0; e < edges && m_scratchIn.size() >= 6; ++e) {
                const float ex = part[2 * e], ey = part[2 * e + 1];
                const float fx = part[(2 * e + 2) % part.size()], fy = part[(2 * e + 3) % part.size()];
                m_scratchOut.clear();
                const size_t n = m_scratchIn.size() / 2;
                for (size_t k = 0; k < n; ++k) {
                    const float px = m_scratchIn[2 * k], py = m_scratchIn[2 * k + 1];
                    const float qx = m_scratchIn[2 * ((k + 1) % n)], qy = m_scratchIn[2 * ((k + 1) % n) + 1];
                    const float sp = Cross(ex, ey, fx, fy, px, py), sq = Cross(ex, ey, fx, fy, qx, qy);
                    // Points on the edge count as inside and are kept.
                    if (sp >= 0) m_scratchOut.insert(m_scratchOut.end(), {px, py});
                    if ((sp >= 0) != (sq >= 0)) {
                        // The share of the way from p to q at which the edge is crossed: sp = 2
                        // and sq = -6 give 0.25. The two differ in sign here, so the divisor is
                        // not zero.
                        const float f = sp / (sp - sq);
                        m_scratchOut.insert(m_scratchOut.end(), {px + (qx - px) * f, py + (qy - py) * f});
                    }
                }
                m_scratchIn.swap(m_scratchOut);
            }
            const size_t n = m_scratchIn.size() / 2;
            if (n < 3) continue;
            const size_t first = m_vertices.size() / 2;
            if (first + n > 65535) return;  // the index type's limit: the rest stays unclipped out
            for (size_t k = 0; k < n; ++k) {
                const float px = m_scratchIn[2 * k], py = m_scratchIn[2 * k + 1];
                // The weights of corners 1 and 2 at this point; the third is what remains to 1. At
                // corner 1 they are 1, 0 and 0, so its texture coordinates come out unchanged.
                const float a = ((y2 - y3) * (px - x3) + (x3 - x2) * (py - y3)) * inv;
                const float b = ((y3 - y1) * (px - x3) + (x1 - x3) * (py - y3)) * inv;
                const float c = 1 - a - b;
                m_vertices.insert(m_vertices.end(), {px, py});
                m_uvs.insert(m_uvs.end(), {u1 * a + u2 * b + u3 * c, v1 * a + v2 * b + v3 * c});
            }
            // A convex piece is split as a fan from its first point: five points give (0, 1, 2),
            // (0, 2, 3) and (0, 3, 4), each shifted by first.
            for (size_t k = 1; k + 1 < n; ++k)
                m_triangles.insert(m_triangles.end(),
                                   {uint16_t(first), uint16_t(first + k), uint16_t(first + k + 1)});
        }
    }
}

}  // namespace skeleton
