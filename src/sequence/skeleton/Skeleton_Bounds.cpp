// World polygons of a skeleton's bounding boxes and the box around them.
#include "sequence/skeleton/Skeleton_Bounds.h"

#include <algorithm>
#include <limits>

#include "sequence/skeleton/Skeleton_Vertices.h"

namespace skeleton {

// Collects the bounding-box attachments in slot order, turns each into a world polygon, then
// optionally takes the extremes of all their points. Without the box flag, the four extents keep
// their earlier values.
void SkeletonBounds::Update(const Skeleton& skeleton, bool box) {
    boxes.clear();
    size_t used = 0;
    for (const Slot& slot : skeleton.slots) {
        const Attachment* a = slot.attachment;
        if (!a || a->kind != AttachmentKind::BoundingBox) continue;
        const auto* bb = static_cast<const BoundingBoxAttachment*>(a);
        // Polygons from the last update are overwritten in place, which reuses their storage; the
        // list grows only when they run out.
        if (used == polygons.size()) polygons.emplace_back();
        std::vector<float>& polygon = polygons[used++];
        polygon.resize(size_t(bb->worldVerticesLength));
        if (!polygon.empty())
            ComputeWorldVertices(*bb, skeleton, slot, 0, bb->worldVerticesLength, polygon.data(), 0, 2);
        // Pushed even when the polygon is empty, so boxes[i] and polygons[i] stay a pair.
        boxes.push_back(bb);
    }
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
    // The minimum still exceeds the maximum only if no point was read.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
}

}  // namespace skeleton
