// World positions of region corners and of weighted and unweighted vertex attachments.
#include "skeleton/Skeleton_Vertices.h"

namespace skeleton {

void ComputeWorldVertices(const RegionAttachment& region, const Bone& bone, float* out, int32_t offset,
                          int32_t stride) {
    const float* corners = region.offset;
    for (int32_t k = 0; k < 4; ++k) {
        const float x = corners[2 * k], y = corners[2 * k + 1];
        float* w = out + offset + k * stride;
        // The offsets are in the bone's own space; a, b, c, d rotate, scale and shear them before
        // the bone's world position is added.
        w[0] = x * bone.a + y * bone.b + bone.worldX;
        w[1] = x * bone.c + y * bone.d + bone.worldY;
    }
}

void ComputeWorldVertices(const VertexAttachment& attachment, const Skeleton& skeleton, const Slot& slot,
                          int32_t start, int32_t count, float* out, int32_t offset, int32_t stride) {
    // An index into the output, not the vertices: count 8, offset 2 and stride 5 give 22, so pairs
    // land at 2, 7, 12 and 17.
    const int32_t end = offset + (count >> 1) * stride;
    // A deform kept for another attachment (its length differs) is not ours.
    const size_t deformLength =
        attachment.IsWeighted() ? attachment.vertices.size() / 3 * 2 : attachment.vertices.size();
    // Weighted vertices hold x, y, weight per influence and a deform only x, y, hence two floats
    // for every three.
    const bool deformed =
        slot.attachment == &attachment && !slot.deform.empty() && slot.deform.size() == deformLength;
    if (!attachment.IsWeighted()) {
        const float* vertices = deformed ? slot.deform.data() : attachment.vertices.data();
        const Bone& bone = *slot.bone;
        for (int32_t v = start, w = offset; w < end; v += 2, w += stride) {
            const float x = vertices[v], y = vertices[v + 1];
            out[w] = x * bone.a + y * bone.b + bone.worldX;
            out[w + 1] = x * bone.c + y * bone.d + bone.worldY;
        }
        return;
    }
    // Skip the influences of the vertices before `start`.
    const std::vector<int32_t>& bones = attachment.bones;
    // The bones list holds, per vertex, an influence count and then that many bone indices. With
    // start 4 and a list beginning 2, 0, 1, 1, 3, the walk ends at v = 5 and skip = 3, so reading
    // resumes at vertex float 9 and deform float 6.
    size_t v = 0, skip = 0;
    for (int32_t i = 0; i < start; i += 2) {
        const size_t n = size_t(bones[v]);
        v += n + 1;
        skip += n;
    }
    const float* vertices = attachment.vertices.data();
    const float* deform = deformed ? slot.deform.data() : nullptr;
    for (size_t w = size_t(offset), b = skip * 3, f = skip * 2; w < size_t(end); w += size_t(stride)) {
        float wx = 0, wy = 0;
        const size_t n = v + 1 + size_t(bones[v]);
        for (++v; v < n; ++v, b += 3, f += 2) {
            const Bone& bone = skeleton.bones[size_t(bones[v])];
            float x = vertices[b], y = vertices[b + 1];
            // Added before the bone transform, so each offset is in the space of its own bone.
            if (deform) x += deform[f], y += deform[f + 1];
            const float weight = vertices[b + 2];
            // The sum is not divided by the total weight, so a vertex's weights must add up to 1
            // or it drifts towards or away from the world origin.
            wx += (x * bone.a + y * bone.b + bone.worldX) * weight;
            wy += (x * bone.c + y * bone.d + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

}  // namespace skeleton
