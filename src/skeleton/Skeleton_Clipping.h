// Clipping of attachment triangles by a clipping attachment's polygon. Starting a clip turns the
// polygon (in world space) into triangles by ear clipping and merges neighbouring triangles into
// convex parts; every triangle handed in afterwards is cut against each convex part and the
// pieces, fanned into triangles, come out with texture coordinates interpolated from the
// triangle's own. The polygon may be concave: the output covers the union of its parts. The clip
// lasts until its end slot has been drawn, or until everything ends. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "skeleton/Skeleton_Pose.h"

namespace skeleton {

class SkeletonClipping {
public:
    // Starts clipping with the attachment's polygon as posed; nothing while a clip is running or
    // for a polygon of fewer than three vertices. Returns the number of convex parts.
    size_t ClipStart(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment& clip);
    // Ends the clip when `slot` is its end slot.
    void ClipEnd(const Slot& slot);
    void ClipEnd();
    bool IsClipping() const { return m_clip != nullptr; }

    // Cuts the triangles (`triangleCount` indices into x, y pairs of `vertices` and u, v pairs of
    // `uvs`, both `stride` floats apart per vertex) into the clipped lists below.
    void ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount,
                       const float* uvs, int32_t stride);

    const std::vector<float>& ClippedVertices() const { return m_vertices; }
    const std::vector<float>& ClippedUVs() const { return m_uvs; }
    const std::vector<uint16_t>& ClippedTriangles() const { return m_triangles; }
    // The convex parts of the running clip, each counter-clockwise (y up) as x, y pairs.
    const std::vector<std::vector<float>>& ConvexParts() const { return m_parts; }

private:
    const ClippingAttachment* m_clip = nullptr;
    std::vector<std::vector<float>> m_parts;
    std::vector<float> m_vertices, m_uvs;
    std::vector<uint16_t> m_triangles;
    std::vector<float> m_polygon, m_scratchIn, m_scratchOut;
};

// Ear clipping of a simple polygon given as counter-clockwise x, y pairs: triangle indices into
// its vertices (three a triangle, n - 2 triangles).
std::vector<uint16_t> Skeleton_Triangulate(const std::vector<float>& polygon);
// Merges triangles of a triangulation into convex polygons (each counter-clockwise, x, y pairs).
std::vector<std::vector<float>> Skeleton_ConvexParts(const std::vector<float>& polygon,
                                                     const std::vector<uint16_t>& triangles);

}  // namespace skeleton
