// Lookups of the setup data and the geometry that attachments take from their atlas regions.
#include "skeleton/Skeleton_Data.h"

#include <cmath>

#include "skeleton/Skeleton_Atlas.h"

namespace skeleton {

namespace {

// Linear search by exact, case-sensitive name. The first of several equal names wins, and a null
// name gives -1.
template <typename T>
int32_t IndexByName(const std::vector<T>& list, const char* wanted) {
    if (!wanted) return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == wanted) return int32_t(i);
    }
    return -1;
}

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

}  // namespace

// The index holds positions in entries, not pointers, so it stays right when the vector
// reallocates. The attachment itself sits behind a unique_ptr and does not move either.
Attachment* Skin::GetAttachment(int32_t slot, const std::string& attachmentName) const {
    const auto found = m_index.find(std::make_pair(slot, attachmentName));
    return found == m_index.end() ? nullptr : entries[found->second].attachment.get();
}

// The position recorded is the size before the push, which is where the new entry lands. Entries
// must therefore not be removed or reordered without rebuilding m_index. On a duplicate key the
// attachment passed in is destroyed with the parameter.
bool Skin::SetAttachment(int32_t slot, const std::string& attachmentName,
                         std::unique_ptr<Attachment> attachment) {
    if (!m_index.emplace(std::make_pair(slot, attachmentName), entries.size()).second) return false;
    entries.push_back({slot, attachmentName, std::move(attachment)});
    return true;
}

int32_t SkeletonData::FindBone(const char* boneName) const { return IndexByName(bones, boneName); }
int32_t SkeletonData::FindSlot(const char* slotName) const { return IndexByName(slots, slotName); }
int32_t SkeletonData::FindEvent(const char* eventName) const { return IndexByName(events, eventName); }
int32_t SkeletonData::FindIkConstraint(const char* n) const { return IndexByName(ikConstraints, n); }
int32_t SkeletonData::FindTransformConstraint(const char* n) const {
    return IndexByName(transformConstraints, n);
}
int32_t SkeletonData::FindPathConstraint(const char* n) const { return IndexByName(pathConstraints, n); }

// Needs its own loop because skins are held by pointer, which IndexByName does not look through.
Skin* SkeletonData::FindSkin(const char* skinName) const {
    if (!skinName) return nullptr;
    for (const auto& s : skins) {
        if (s->name == skinName) return s.get();
    }
    return nullptr;
}

// The pointer leads into the animations vector, so it holds only while that vector is not changed.
const Animation* SkeletonData::FindAnimation(const char* animationName) const {
    const int32_t i = IndexByName(animations, animationName);
    return i < 0 ? nullptr : &animations[size_t(i)];
}

void RegionAttachment::UpdateOffset() {
    // The quad covers the packed pixels only: trimmed whitespace (offset at the left and bottom,
    // the rest up to the original size) is left out but keeps the image where it was.
    float regionWidth = width, regionHeight = height, originalWidth = width, originalHeight = height;
    float offsetX = 0, offsetY = 0;
    if (region) {
        regionWidth = float(region->width);
        regionHeight = float(region->height);
        originalWidth = float(region->originalWidth);
        originalHeight = float(region->originalHeight);
        offsetX = region->offsetX;
        offsetY = region->offsetY;
    }
    // Units per original pixel. A width of 100 over an original 50 gives 2; with 5 pixels trimmed
    // at the left and 40 packed, left is -50 + 10 = -40 and right is -40 + 80 = 40. An original
    // size of 0 gives scale 0 instead of a division by zero.
    const float regionScaleX = originalWidth > 0 ? width / originalWidth * scaleX : 0.0f;
    const float regionScaleY = originalHeight > 0 ? height / originalHeight * scaleY : 0.0f;
    const float left = -width / 2 * scaleX + offsetX * regionScaleX;
    const float bottom = -height / 2 * scaleY + offsetY * regionScaleY;
    const float right = left + regionWidth * regionScaleX;
    const float top = bottom + regionHeight * regionScaleY;
    const float c = std::cos(rotation * kDegreesToRadians), s = std::sin(rotation * kDegreesToRadians);
    // This order (bottom left, top left, top right, bottom right) must match that of the texture
    // coordinates below, since both are paired by index.
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int k = 0; k < 4; ++k) {
        const float cx = corners[2 * k], cy = corners[2 * k + 1];
        offset[2 * k] = cx * c - cy * s + x;
        offset[2 * k + 1] = cx * s + cy * c + y;
    }
    // Without a region the quad is still placed at its full size, but uvs keeps the values it had.
    if (!region) return;
    const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
    if (region->rotate) {
        // Stored turned a quarter clockwise: the image's bottom left lies at the page rectangle's
        // top left, and so on round.
        const float turned[8] = {u, v, u2, v, u2, v2, u, v2};
        for (int k = 0; k < 8; ++k) uvs[k] = turned[k];
    } else {
        // On the page v grows downwards, so the bottom corners take v2 and the top ones v.
        const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
        for (int k = 0; k < 8; ++k) uvs[k] = plain[k];
    }
}

// A linked mesh reads its parent's region coordinates but maps them through its own region, so the
// two may show different images. Run this again whenever the region changes.
void MeshAttachment::UpdateUVs() {
    const std::vector<float>& source = parentMesh ? parentMesh->regionUVs : regionUVs;
    uvs.resize(source.size());
    if (!region) {
        uvs = source;
        return;
    }
    const float u = region->u, v = region->v, du = region->u2 - region->u, dv = region->v2 - region->v;
    for (size_t i = 0; i + 1 < source.size(); i += 2) {
        if (region->rotate) {
            // The same quarter turn as in the region quad: the image's bottom left, (0, 1), lands
            // on (u, v), and its top left, (0, 0), on (u2, v).
            uvs[i] = u + (1 - source[i + 1]) * du;
            uvs[i + 1] = v + source[i] * dv;
        } else {
            uvs[i] = u + source[i] * du;
            uvs[i + 1] = v + source[i + 1] * dv;
        }
    }
}

}  // namespace skeleton
