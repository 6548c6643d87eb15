// A skeleton instance's bounds and collision tests, and slot picking at a point. Every test poses
// the skeleton first (which refreshes its bounds), then asks the box polygons: a point inside one
// (even-odd), a segment meeting an edge or lying inside, and the sampled shapes (ellipse, sprite
// mask) point by point over the overlap of their box with the skeleton's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "ds/DS_List.h"
#include "runtime/RValue.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Bounds.h"
#include "skeleton/Skeleton_Sprite.h"
#include "skeleton/Skeleton_Vertices.h"

namespace {

// Truncates toward zero and clamps, because converting an out-of-range double to an integer is
// undefined in C++. NaN becomes 0, 3.9 becomes 3, -3.9 becomes -3 and 1e12 becomes INT32_MAX.
int32_t ToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// An inclusive sampling range: from max(lo, a) to min(hi, b), each truncated, kept in 64 bits.
void Range(float lo, float hi, int32_t a, int32_t b, int64_t* from, int64_t* to) {
    *from = ToInt32(std::max(double(lo), double(a)));
    *to = ToInt32(std::min(double(hi), double(b)));
}

constexpr double kDegToRad = 0.017453292;

}  // namespace

// Collisions see the skeleton as drawing shows it: y down.
skeleton::Skeleton* CSkeletonInstance::Pose(const SkeletonPose& p, CInstance* instance) {
    // The tests below read m_bounds as this update leaves it, so they must call Pose before
    // looking at the polygons. They take a null result as no collision.
    return UpdateWorld(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, instance, p.sprite, p.drawn, true);
}

// Empty bounds from the previous update end the call before any posing. After posing,
// LastBoundingBox checks again, since the new pose may show no boxes. This passes the drawn
// instance to Pose, where the collision tests pass null.
bool CSkeletonInstance::GetBoundingBox(int32_t box[4], const SkeletonPose& pose) {
    if (!m_skeleton || !m_bounds || m_bounds->Empty()) return false;
    if (!Pose(pose, pose.drawn)) return false;
    return LastBoundingBox(box);
}

// Reads the bounds as the last update left them, without posing. The order is left, top, right,
// bottom, and box is not written when the result is false.
bool CSkeletonInstance::LastBoundingBox(int32_t box[4]) const {
    if (!m_skeleton || !m_bounds || m_bounds->Empty()) return false;
    // Adding a half before truncating rounds a positive edge to the nearest pixel: 12.4 becomes 12
    // and 12.5 becomes 13. The sum is made in double, and ToInt32 clamps what does not fit.
    box[0] = ToInt32(double(m_bounds->minX) + 0.5);
    box[1] = ToInt32(double(m_bounds->minY) + 0.5);
    box[2] = ToInt32(double(m_bounds->maxX) + 0.5);
    box[3] = ToInt32(double(m_bounds->maxY) + 0.5);
    return true;
}

// Works from the bone values the skeleton holds now instead of a pose handed in. The four outputs
// are written only when the result is true.
bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
    if (!m_skeleton || !m_bounds || m_bounds->Empty()) return false;
    // Keep this order: the flag, then the world transforms, then the bounds built from them. The
    // skeleton is still y down after the call.
    m_skeleton->yDown = true;
    m_skeleton->UpdateWorldTransform();
    m_bounds->Update(*m_skeleton, true);
    *minX = m_bounds->minX;
    *minY = m_bounds->minY;
    *maxX = m_bounds->maxX;
    *maxY = m_bounds->maxY;
    return true;
}

// Refreshes the polygons from the world transforms as they stand; unlike GetMinMax and GetBounds
// it neither recomputes those transforms nor sets yDown.
int32_t CSkeletonInstance::GetNumBounds() {
    if (!m_skeleton || !m_bounds) return 0;
    m_bounds->Update(*m_skeleton, true);
    return int32_t(m_bounds->polygons.size());
}

// The index is checked before the update and again after it, and the outputs are written only once
// both checks pass. The count is in points, so a polygon of 8 floats reports 4.
bool CSkeletonInstance::GetBounds(int32_t index, std::string* name, int32_t* count,
                                  std::vector<float>* points) {
    if (!m_skeleton || !m_bounds || index < 0 || size_t(index) >= m_bounds->boxes.size()) return false;
    // The points as the minimum and maximum and the collisions see them: y down.
    m_skeleton->yDown = true;
    m_skeleton->UpdateWorldTransform();
    m_bounds->Update(*m_skeleton, true);
    // The update may have shown fewer boxes than before.
    if (size_t(index) >= m_bounds->boxes.size() || size_t(index) >= m_bounds->polygons.size()) return false;
    *name = m_bounds->boxes[size_t(index)]->name;
    *points = m_bounds->polygons[size_t(index)];
    *count = int32_t(points->size() / 2);
    return true;
}

// ContainsPoint answers with a negative number when no polygon holds the point, so 0 is already a
// hit.
bool CSkeletonInstance::CollidePoint(const SkeletonPose& pose, int32_t x, int32_t y) {
    if (!Pose(pose, nullptr) || m_bounds->Empty()) return false;
    return m_bounds->ContainsPoint(x, y) >= 0;
}

bool CSkeletonInstance::CollideLine(const SkeletonPose& pose, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2) {
    if (!Pose(pose, nullptr) || m_bounds->Empty()) return false;
    return m_bounds->TouchesSegment(x1, y1, x2, y2);
}

// Goes from edge crossings to containment. The later steps rely on the earlier ones having failed:
// without a crossing, one point of a shape is enough to tell whether the whole shape is inside the
// other.
bool CSkeletonInstance::CollideRectangle(const SkeletonPose& pose, int32_t x1, int32_t y1, int32_t x2,
                                         int32_t y2) {
    if (!Pose(pose, nullptr) || m_bounds->Empty()) return false;
    const skeleton::SkeletonBounds& b = *m_bounds;
    // Tries one diagonal and then the four sides, stopping at the first polygon edge that is met.
    if (b.IntersectsSegment(x1, y1, x2, y2) >= 0 || b.IntersectsSegment(x1, y1, x2, y1) >= 0 ||
        b.IntersectsSegment(x2, y1, x2, y2) >= 0 || b.IntersectsSegment(x2, y2, x1, y2) >= 0 ||
        b.IntersectsSegment(x1, y2, x1, y1) >= 0)
        return true;
    // No edge crossed: the rectangle inside a polygon, or a polygon inside the rectangle.
    if (b.ContainsPoint(x1, y1) >= 0) return true;
    // The two corners may come in any order, so they are sorted here: (10, 20) and (4, 8) give
    // left 4, right 10, top 8 and bottom 20.
    const double left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2),
                 bottom = std::max(y1, y2);
    // Testing the first vertex is enough, because a polygon that crosses no side lies wholly
    // inside or wholly outside the rectangle.
    for (const std::vector<float>& p : b.polygons) {
        if (p.size() >= 2 && p[0] >= left && p[0] <= right && p[1] >= top && p[1] <= bottom) return true;
    }
    return false;
}

// Samples whole pixels where the ellipse's box and the skeleton's box overlap. A pixel counts when
// it passes the ellipse equation, falls in the skeleton's box after the pose is undone, and lies
// in a polygon; the first such pixel ends the search.
bool CSkeletonInstance::CollideEllipse(const SkeletonPose& pose, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom) {
    if (!Pose(pose, nullptr) || m_bounds->Empty()) return false;
    const skeleton::SkeletonBounds& b = *m_bounds;
    // The sums and differences are made in 64 bits so that extreme coordinates cannot overflow,
    // and the halves are whole numbers: left 0 and right 5 give centre 2 and radius 2, so columns
    // 0 to 4 can pass.
    const double cx = double((int64_t(left) + right) / 2), cy = double((int64_t(top) + bottom) / 2);
    const double rx = double((int64_t(right) - left) / 2), ry = double((int64_t(bottom) - top) / 2);
    int64_t i0, i1, j0, j1;
    Range(b.minX, b.maxX, left, right, &i0, &i1);
    Range(b.minY, b.maxY, top, bottom, &j0, &j1);
    const double w = double(b.maxX) - b.minX, h = double(b.maxY) - b.minY;
    // The pose's position measured from the top left of the bounds; adding it turns an offset from
    // the position into one from that corner.
    const double e = double(pose.x) - b.minX, f = double(pose.y) - b.minY;
    const bool plain = pose.xscale == 1.0f && pose.yscale == 1.0f && std::fabs(pose.angle) < 0.0001f;
    const double g = -double(pose.angle) * kDegToRad, sn = std::sin(g), cs = std::cos(g);
    // The position minus e is minX again, so ux is the column where the box starts. With minX 10.6
    // it is 10: column 10 has u 0, and a box 20 wide admits columns 10 to 29.
    const int64_t ux = ToInt32(double(pose.x) - e - 0.5), vy = ToInt32(double(pose.y) - f - 0.5);
    // When the boxes do not overlap, the start lies past the end and the loop does not run. The
    // 64-bit counters can step past INT32_MAX without overflowing.
    for (int64_t j = j0; j <= j1; ++j) {
        for (int64_t i = i0; i <= i1; ++i) {
            const double dx = (double(i) - cx) / rx, dy = (double(j) - cy) / ry;
            // Written as a negated test so that NaN is rejected too: with a radius of 0 the centre
            // column or row divides 0 by 0.
            if (!(dx * dx + dy * dy <= 1.0)) continue;
            double u, v;
            if (plain) {
                u = double(i - ux);
                v = double(j - vy);
            } else {
                // Undoes the pose for this pixel: the offset from the position is turned back by
                // the angle, divided by the scale and moved to the box's corner.
                const double px = double(i) - pose.x, py = double(j) - pose.y;
                u = std::floor((py * sn + px * cs) / pose.xscale + e);
                v = std::floor((py * cs - px * sn) / pose.yscale + f);
            }
            // The polygon test comes last, so it runs only for pixels that the cheaper arithmetic
            // has let through.
            if (u >= 0 && u < w && v >= 0 && v < h && b.ContainsPoint(double(i), double(j)) >= 0) return true;
        }
    }
    return false;
}

// Both skeletons are posed before either one's bounds are read. Crossing edges are looked for
// first, then containment in both directions, since either skeleton may be the one inside.
bool CSkeletonInstance::CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance* other,
                                        const SkeletonPose& otherPose) {
    if (!other || !Pose(pose, nullptr) || !other->Pose(otherPose, nullptr)) return false;
    const skeleton::SkeletonBounds& mine = *m_bounds;
    const skeleton::SkeletonBounds& theirs = *other->m_bounds;
    if (mine.Empty() || theirs.Empty()) return false;
    for (const std::vector<float>& p : theirs.polygons) {
        const size_t n = p.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            // Wraps round to close the polygon: with 4 points, the edge from point 3 runs to point
            // 0.
            const size_t next = (k + 1) % n;
            if (mine.IntersectsSegment(p[2 * k], p[2 * k + 1], p[2 * next], p[2 * next + 1]) >= 0)
                return true;
        }
    }
    // No edge crossed: one polygon may still lie inside the other.
    for (const std::vector<float>& p : theirs.polygons)
        if (p.size() >= 2 && mine.ContainsPoint(p[0], p[1]) >= 0) return true;
    for (const std::vector<float>& p : mine.polygons)
        if (p.size() >= 2 && theirs.ContainsPoint(p[0], p[1]) >= 0) return true;
    return false;
}

// Walks the pixels shared by the sprite's box and the skeleton's bounds, maps each back into the
// sprite's own image, and asks the polygons only where the mask is set. With no masks, the
// sprite's whole width by height rectangle counts as solid.
bool CSkeletonInstance::CollideSprite(const SkeletonPose& pose, const CSprite* sprite, int32_t image,
                                      const SpriteBox& box, float sx, float sy, float sxscale, float syscale,
                                      float sangle) {
    if (!Pose(pose, nullptr) || !sprite || sprite->frameCount <= 0 || m_bounds->Empty()) return false;
    // The caller has unpacked the sprite's masks (the sprite library lies above this one).
    const int32_t m = int32_t(sprite->masks.size());
    const uint8_t* mask = nullptr;
    if (m > 0) {
        // The remainder keeps the sign of the image number, so negative ones are moved up: image
        // -1 of 4 masks gives -1, then 3.
        int32_t k = image % m;
        if (k < 0) k += m;
        mask = sprite->masks[size_t(k)].data();
        // The mask is read as one byte a pixel, row after row, so it must hold width times height
        // bytes; a shorter one means no collision instead of a read past its end.
        if (sprite->masks[size_t(k)].size() < size_t(sprite->width) * size_t(sprite->height)) return false;
    }
    const skeleton::SkeletonBounds& b = *m_bounds;
    const double g = -double(sangle) * kDegToRad, sn = std::sin(g), cs = std::cos(g);
    int64_t x0, x1, y0, y1;
    Range(b.minX, b.maxX, box.left, box.right, &x0, &x1);
    Range(b.minY, b.maxY, box.top, box.bottom, &y0, &y1);
    for (int64_t x = x0; x <= x1; ++x) {
        for (int64_t y = y0; y <= y1; ++y) {
            const double py = double(y) - sy, px = double(x) - sx;
            // Turns the offset back by the sprite's angle, unscales it and adds the origin. At 90
            // degrees and scale 1, a pixel 10 above the sprite's position has px 0 and py -10,
            // which lands about 10 columns right of the origin on the origin's row.
            const int32_t mx = ToInt32((py * sn + px * cs) / sxscale + sprite->xOrigin);
            if (mx < 0 || mx >= sprite->width) continue;
            const int32_t my = ToInt32((py * cs - px * sn) / syscale + sprite->yOrigin);
            if (my < 0 || my >= sprite->height) continue;
            if (mask && !mask[size_t(mx) + size_t(sprite->width) * size_t(my)]) continue;
            if (b.ContainsPoint(double(x), double(y)) >= 0) return true;
        }
    }
    return false;
}

// ---- slot picking ----

namespace {

// All cross values of the closed polygon's edges against the point share one strict sign; either
// winding counts, since a mirrored skeleton reverses every winding.
bool InsideConvex(const float* p, size_t n, const int32_t* order, double px, double py) {
    if (n < 3) return false;
    int sign = 0;
    for (size_t k = 0; k < n; ++k) {
        // With an order list, n counts its entries and they pick the vertices, which lets one mesh
        // triangle be tested in place; without it the vertices are taken in turn.
        const size_t a = order ? size_t(order[k]) : k, b = order ? size_t(order[(k + 1) % n]) : (k + 1) % n;
        const double xa = p[2 * a], ya = p[2 * a + 1], xb = p[2 * b], yb = p[2 * b + 1];
        // For the square (0, 0), (10, 0), (10, 10), (0, 10), the point (5, 5) gives -50 on all
        // four edges and is inside. The point (5, -5) gives 50 and then -50, so it is outside.
        const double c = (yb - ya) * (px - xa) - (xb - xa) * (py - ya);
        const int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
        if (s == 0 || (sign != 0 && s != sign)) return false;
        sign = s;
    }
    return true;
}

// Brings the attachment's shape into world space for the current pose and tests the point against
// it. The caller's scratch vector is refilled here, so its storage can serve slot after slot.
bool SlotContains(const skeleton::Skeleton& s, const skeleton::Slot& slot, double px, double py,
                  std::vector<float>* scratch) {
    const skeleton::Attachment* a = slot.attachment;
    if (!a) return false;
    switch (a->kind) {
        case skeleton::AttachmentKind::BoundingBox: {
            const auto& box = static_cast<const skeleton::BoundingBoxAttachment&>(*a);
            scratch->assign(size_t(std::max(box.worldVerticesLength, 0)), 0.0f);
            if (scratch->empty()) return false;
            skeleton::ComputeWorldVertices(box, s, slot, 0, box.worldVerticesLength, scratch->data(), 0, 2);
            return InsideConvex(scratch->data(), scratch->size() / 2, nullptr, px, py);
        }
        case skeleton::AttachmentKind::Mesh: {
            const auto& mesh = static_cast<const skeleton::MeshAttachment&>(*a);
            scratch->assign(size_t(std::max(mesh.worldVerticesLength, 0)), 0.0f);
            if (scratch->empty()) return false;
            skeleton::ComputeWorldVertices(mesh, s, slot, 0, mesh.worldVerticesLength, scratch->data(), 0, 2);
            const size_t points = scratch->size() / 2;
            // A mesh need not be convex, so it is tested triangle by triangle. Triangles that name
            // a vertex beyond the computed ones are skipped, which keeps the reads inside scratch.
            for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
                const int32_t tri[3] = {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]};
                if (size_t(tri[0]) >= points || size_t(tri[1]) >= points || size_t(tri[2]) >= points)
                    continue;
                if (InsideConvex(scratch->data(), 3, tri, px, py)) return true;
            }
            return false;
        }
        case skeleton::AttachmentKind::Region: {
            float corners[8];
            skeleton::ComputeWorldVertices(static_cast<const skeleton::RegionAttachment&>(*a), *slot.bone,
                                           corners, 0, 2);
            return InsideConvex(corners, 4, nullptr, px, py);
        }
        // The remaining kinds, such as paths, points and clipping polygons, cannot be picked.
        default:
            return false;
    }
}

}  // namespace

// Fills the list with the names of the slots under the point, the last drawn first. The list is
// cleared before anything else can fail, so old results do not survive a failed call.
void CSkeletonSprite::FindSlotAtPoint(CSkeletonInstance* instance, const char* animation, const char* skin,
                                      const SkeletonPose& pose, CInstance* owner, float px, float py,
                                      CDS_List* list) {
    if (!list) return;
    list->Clear();
    if (!m_data) return;
    std::unique_ptr<CSkeletonInstance> temporary;
    // An instance without a skeleton is treated like none at all: a temporary one is built from
    // the sprite's data and lives until the function returns.
    CSkeletonInstance* si = instance && instance->GetSkeleton() ? instance : nullptr;
    if (si) {
        // These selections act on the caller's own instance, not on a copy. The skin is set only
        // when its name differs from the current one.
        if (animation) si->SelectAnimation(animation);
        if (skin && std::string(si->GetSkinName()) != skin) si->SetSkin(skin);
    } else {
        temporary = std::make_unique<CSkeletonInstance>(m_data.get());
        si = temporary.get();
        if (!si->GetSkeleton()) return;
        if (animation) si->SelectAnimation(animation);
        si->SetSkin(skin);
    }
    skeleton::Skeleton* s = si->UpdateWorld(pose.frame, pose.x, pose.y, pose.xscale, pose.yscale, pose.angle,
                                            owner, pose.sprite, pose.drawn, true);
    if (!s) return;
    std::vector<const char*> hits;
    std::vector<float> scratch;
    for (const skeleton::Slot* slot : s->drawOrder) {
        if (slot && SlotContains(*s, *slot, px, py, &scratch)) hits.push_back(slot->data->name.c_str());
    }
    // Draw order runs from back to front, so walking the hits backwards puts the topmost slot
    // first.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        RValue v{};
        RValue_SetString(&v, *it);
        list->Add(&v);
        RValue_Free(&v);
    }
}
