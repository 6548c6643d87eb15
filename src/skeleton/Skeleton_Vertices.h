// World positions of attachment vertices for a posed skeleton: the four corners of a region
// attachment on its bone, and the vertices of a vertex attachment (mesh, bounding box, path,
// clipping) on its slot's bone or, weighted, summed over the bones that pull them. Outputs are
// x, y pairs written `stride` floats apart from `offset`. Main thread only.
#pragma once

#include <cstdint>

#include "skeleton/Skeleton_Pose.h"

namespace skeleton {

// The corners in the order of the attachment's offsets (bottom left, top left, top right,
// bottom right): out[offset + k * stride], out[offset + k * stride + 1] for k = 0..3.
void ComputeWorldVertices(const RegionAttachment& region, const Bone& bone, float* out, int32_t offset,
                          int32_t stride);

// `count` floats (two per vertex) from float `start` of the attachment's world vertices. The
// slot's deform, when it has one for this attachment, replaces the setup positions (unweighted)
// or is added to each bone's position of the vertex (weighted, one x, y offset per influence).
// Weighted vertices read the skeleton's bones by index.
void ComputeWorldVertices(const VertexAttachment& attachment, const Skeleton& skeleton, const Slot& slot,
                          int32_t start, int32_t count, float* out, int32_t offset, int32_t stride);

}  // namespace skeleton
