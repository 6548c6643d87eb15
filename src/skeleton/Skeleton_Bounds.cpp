// World polygons of a skeleton's bounding boxes and the box around them.
#include "skeleton/Skeleton_Bounds.h"

#include <algorithm>
#include <limits>

#include "skeleton/Skeleton_Vertices.h"

namespace skeleton {

// Collects the world polygons of the bounding boxes shown in a posed skeleton's slots and answers
// point and segment queries against them. Update must run first, and with its box flag set,
// because the queries reject by the common box before looking at a polygon. Polygons and boxes
// share their indices, so an index returned by a query picks the attachment too.
void SkeletonBounds::Update(const Skeleton& skeleton, bool box) {
    boxes.clear();
    size_t used = 0;
    for (const Slot& slot : skeleton.slots) {
        const Attachment* a = slot.attachment;
        if (!a || a->kind != AttachmentKind::BoundingBox) continue;
        const auto* bb = static_cast<const BoundingBoxAttachment*>(a);
        // Vectors from the last update are refilled in place to reuse their memory; a new one is
        // added only when they run out.
        if (used == polygons.size()) polygons.emplace_back();
        std::vector<float>& polygon = polygons[used++];
        polygon.resize(size_t(bb->worldVerticesLength));
        if (!polygon.empty())
            ComputeWorldVertices(*bb, skeleton, slot, 0, bb->worldVerticesLength, polygon.data(), 0, 2);
        boxes.push_back(bb);
    }
    // Drops polygons left over from an update that had more boxes, which keeps both lists the same
    // length.
    polygons.resize(used);
    if (!box) return;
    constexpr float kHuge = std::numeric_limits<float>::max();
    minX = minY = kHuge;
    maxX = maxY = -kHuge;
    for (const std::vector<float>& polygon : polygons) {
        for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
            minX = std::min(minX, polygon[i]);
            minY = std::min(minY, polygon[i + 1]);
            maxX = std::max(maxX, polygon[i]);
            maxY = std::max(maxY, polygon[i + 1]);
        }
    }
    // Still inverted means no vertex was seen, so the box becomes all zero.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
}

}  // namespace skeleton

namespace skeleton {

namespace {

// Positive when c lies left of the line from a to b with y up, negative on the right, zero on the
// line.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// c lies on the segment a-b, given that the three are collinear.
bool Within(double ax, double ay, double bx, double by, double cx, double cy) {
    return std::min(ax, bx) <= cx && cx <= std::max(ax, bx) && std::min(ay, by) <= cy &&
           cy <= std::max(ay, by);
}

bool SegmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    const double d1 = Cross(cx, cy, dx, dy, ax, ay), d2 = Cross(cx, cy, dx, dy, bx, by);
    const double d3 = Cross(ax, ay, bx, by, cx, cy), d4 = Cross(ax, ay, bx, by, dx, dy);
    // A proper crossing: each segment's ends lie strictly on opposite sides of the other.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // A zero means an end lies on the other's line; Within then checks that it is on the segment
    // itself. This covers touching ends and collinear overlap.
    return (d1 == 0 && Within(cx, cy, dx, dy, ax, ay)) || (d2 == 0 && Within(cx, cy, dx, dy, bx, by)) ||
           (d3 == 0 && Within(ax, ay, bx, by, cx, cy)) || (d4 == 0 && Within(ax, ay, bx, by, dx, dy));
}

}  // namespace

bool PolygonContains(const std::vector<float>& p, double x, double y) {
    const size_t n = p.size() / 2;
    if (n < 3) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // Counts edges crossed to the right of the point. Comparing with > at both ends counts a
        // shared vertex once and skips level edges, so yj - yi is never zero here. In a square
        // from 0 to 2, the point (1, 1) crosses only the right edge and is inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

bool PolygonCrossedBy(const std::vector<float>& p, double x1, double y1, double x2, double y2) {
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if (SegmentsMeet(x1, y1, x2, y2, p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1])) return true;
    }
    return false;
}

int SkeletonBounds::ContainsPoint(double x, double y) const {
    if (!BoxContains(x, y)) return -1;
    for (size_t i = 0; i < polygons.size(); ++i)
        if (PolygonContains(polygons[i], x, y)) return int(i);
    return -1;
}

int SkeletonBounds::IntersectsSegment(double x1, double y1, double x2, double y2) const {
    if (std::max(x1, x2) < minX || std::min(x1, x2) > maxX || std::max(y1, y2) < minY ||
        std::min(y1, y2) > maxY)
        return -1;
    for (size_t i = 0; i < polygons.size(); ++i)
        if (PolygonCrossedBy(polygons[i], x1, y1, x2, y2)) return int(i);
    return -1;
}

// The end point tests catch a segment wholly inside a polygon, which meets no edge.
bool SkeletonBounds::TouchesSegment(double x1, double y1, double x2, double y2) const {
    return IntersectsSegment(x1, y1, x2, y2) >= 0 || ContainsPoint(x1, y1) >= 0 || ContainsPoint(x2, y2) >= 0;
}

}  // namespace skeleton
