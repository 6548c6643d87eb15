// Least working bodies behind Motion_StandIns.h. Paths interpolate straight segments by length;
// skeleton tests give the answer the test set on the skeleton.
#include "game/Motion_StandIns.h"

#include <cmath>
#include <memory>
#include <utility>

#include "runtime/Instance.h"

namespace {
// The position in this list is the path's index. Each path is allocated separately, so pointers
// handed out survive the list's growth.
std::vector<std::unique_ptr<CPath>> s_paths;
}  // namespace

float CSequenceSpriteFramesTrack_GetFrameAt(const CSequence* sequence, float frame) {
    if (!sequence) return 0.0f;
    for (const SequenceSpriteKey& key : sequence->spriteFrames) {
        // The end is exclusive: with keys at 0 and 4, each 4 long, frame 4 belongs to the second.
        if (frame >= key.key && frame < key.key + key.length) return float(key.imageIndex);
    }
    // A frame that no key covers, even one before the first key, shows the last key's image.
    return sequence->spriteFrames.empty() ? 0.0f : float(sequence->spriteFrames.back().imageIndex);
}

// Brings a head position already stored in frame back into the sequence's range, by loop mode;
// finished is set only in mode 0.
void UpdateHeadPosition(const CSequence* sequence, float* frame, float step, bool* finished) {
    *finished = false;
    const float length = sequence ? sequence->length : 0.0f;
    // Also keeps a zero length away from fmod, which would yield NaN.
    if (length <= 0.0f) return;
    switch (sequence->loopMode) {
        case 0:
            // At length 10, frame 12 stops at 10 and -1 stops at 0; reaching exactly 10 also
            // finishes.
            if (*frame >= length || *frame < 0.0f) {
                *frame = *frame < 0.0f ? 0.0f : length;
                *finished = true;
            }
            break;
        case 2:
            // Reflects at the ends: at length 10, frame 12 becomes 8 and -3 becomes 3.
            if (*frame >= length) *frame = 2.0f * length - *frame;
            else if (*frame < 0.0f) *frame = -*frame;
            break;
        default:
            *frame = std::fmod(*frame, length);
            // fmod keeps the sign of its first argument, so at length 10 a frame of -3 stays -3
            // and needs the added length to become 7.
            if (*frame < 0.0f) *frame += length;
            break;
    }
    (void)step;
}

CInstance* g_SkeletonCurrentInstance = nullptr;
bool CSkeletonInstance::GetBoundingBox(int32_t box[4]) const {
    // On false the caller's box is left unwritten.
    if (!standInHasBox) return false;
    box[0] = standInBox.left;
    box[1] = standInBox.top;
    box[2] = standInBox.right;
    box[3] = standInBox.bottom;
    return true;
}
bool CSkeletonInstance::CollidePoint(int32_t, int32_t) const { return standInCollideAnswer; }
bool CSkeletonInstance::CollideRectangle(int32_t, int32_t, int32_t, int32_t) const { return standInCollideAnswer; }
bool CSkeletonInstance::CollideEllipse(int32_t, int32_t, int32_t, int32_t) const { return standInCollideAnswer; }
bool CSkeletonInstance::CollideLine(int32_t, int32_t, int32_t, int32_t) const { return standInCollideAnswer; }
// Both skeletons must answer true. The other one is read only when this one does, and must then
// not be null.
bool CSkeletonInstance::CollideSkeleton(const CSkeletonInstance* other) const {
    return standInCollideAnswer && other->standInCollideAnswer;
}
bool CSkeletonInstance::CollideSprite(const CSprite*, int32_t, const SpriteBox&, float, float, float, float,
                                      float) const {
    return standInCollideAnswer;
}

int32_t CSkeletonInstance_GetAnimationFrames(const CSkeletonInstance* skeleton, const CSprite*) {
    return skeleton ? skeleton->animationFrames : 0;
}

// Stores the distance from the start to each point: (0,0), (3,4), (3,10) give 0, 5, 11 and a total
// length of 11.
CPath::CPath(std::vector<PathPoint> points) : m_points(std::move(points)) {
    m_cumulative.push_back(0.0f);
    for (size_t i = 1; i < m_points.size(); ++i) {
        const float dx = m_points[i].x - m_points[i - 1].x, dy = m_points[i].y - m_points[i - 1].y;
        m_length += std::sqrt(dx * dx + dy * dy);
        m_cumulative.push_back(m_length);
    }
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    if (m_points.empty()) {
        *x = *y = 0.0f;
        *speed = 100.0f;
        return;
    }
    // Position is a share of the length, not of the point count. On the path 0, 5, 11, t = 0.5
    // asks for distance 5.5, which falls 0.5 into the 6-long second segment.
    const float at = std::fmin(std::fmax(t, 0.0f), 1.0f) * m_length;
    // Starting at 1 guarantees that point i - 1 exists for the interpolation below.
    size_t i = 1;
    while (i < m_points.size() && m_cumulative[i] < at) ++i;
    // A one-point path has no segment and ends here with that point's position and speed.
    if (i >= m_points.size()) {
        *x = m_points.back().x;
        *y = m_points.back().y;
        *speed = m_points.back().speed;
        return;
    }
    const float span = m_cumulative[i] - m_cumulative[i - 1];
    // Coinciding points make a segment of length 0; taking its start avoids dividing zero by zero.
    const float f = span > 0.0f ? (at - m_cumulative[i - 1]) / span : 0.0f;
    const PathPoint& a = m_points[i - 1];
    const PathPoint& b = m_points[i];
    *x = a.x + (b.x - a.x) * f;
    *y = a.y + (b.y - a.y) * f;
    *speed = a.speed + (b.speed - a.speed) * f;
}

// Repeats the whole segment search, so a caller needing both coordinates does better with one
// GetPosition call.
float CPath::GetX(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return x;
}
float CPath::GetY(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return y;
}

// The table keeps ownership; the pointer is dead once the table is cleared.
CPath* PathTable_Get(int32_t index) {
    return index >= 0 && size_t(index) < s_paths.size() ? s_paths[size_t(index)].get() : nullptr;
}
int32_t PathTable_StandInAdd(std::vector<PathPoint> points) {
    s_paths.push_back(std::make_unique<CPath>(std::move(points)));
    return int32_t(s_paths.size() - 1);
}
// Indices start again at 0 after this, so earlier ones must not be reused.
void PathTable_StandInClear() { s_paths.clear(); }
