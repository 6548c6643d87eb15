// The bounding-box attachments of a posed skeleton: each shown box as a world polygon, and the
// box around all of them, with the point and segment tests collisions make of them. Main thread
// only.
#pragma once

#include <vector>

#include "skeleton/Skeleton_Pose.h"

namespace skeleton {

// Even-odd rule: whether (x, y) lies inside the polygon of x, y pairs (fewer than three points
// contain nothing).
bool PolygonContains(const std::vector<float>& polygon, double x, double y);
// Whether the segment meets an edge of the polygon (the last point joins the first); touching
// counts.
bool PolygonCrossedBy(const std::vector<float>& polygon, double x1, double y1, double x2, double y2);

class SkeletonBounds {
public:
    // Takes the polygons of the slots' bounding-box attachments in slot order; with `box` also
    // their common box (all zero when there is no polygon).
    void Update(const Skeleton& skeleton, bool box);

    bool Empty() const { return polygons.empty(); }
    bool BoxContains(double x, double y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
    // The first polygon containing the point, or -1.
    int ContainsPoint(double x, double y) const;
    // The first polygon an edge of which the segment meets, or -1.
    int IntersectsSegment(double x1, double y1, double x2, double y2) const;
    // The segment meets an edge of a polygon or lies inside one.
    bool TouchesSegment(double x1, double y1, double x2, double y2) const;

    std::vector<const BoundingBoxAttachment*> boxes;
    std::vector<std::vector<float>> polygons;  // x, y pairs, one polygon per box
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

}  // namespace skeleton
