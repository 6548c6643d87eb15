// The bounding-box attachments of a posed skeleton: each shown box as a world polygon, and the
// box around all of them. Main thread only.
#pragma once

#include <vector>

#include "sequence/skeleton/Skeleton_Pose.h"

namespace skeleton {

class SkeletonBounds {
public:
    // Takes the polygons of the slots' bounding-box attachments in slot order; with `box` also
    // their common box (all zero when there is no polygon).
    void Update(const Skeleton& skeleton, bool box);

    std::vector<const BoundingBoxAttachment*> boxes;
    std::vector<std::vector<float>> polygons;  // x, y pairs, one polygon per box
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

}  // namespace skeleton
