// Path constraints: bones placed one after another along the cubic Bezier curves of the path
// attachment that the target slot shows, turned along the path (its tangent, or towards the next
// bone's place) and, in the chain-scale mode, stretched to reach the next place.
//
// A path attachment keeps three vertices per point: the handle before it, the point and the
// handle after it; curve i runs from point i (by its after-handle and the before-handle of point
// i + 1) to point i + 1, and a closed path has one more curve back to point 0. Positions and
// spacings are distances along the path: with constant speed they are measured on the posed
// curves (each curve's length summed from chords), so equal spacings give equal arcs; without
// it they are read against the attachment's stored curve lengths and a curve's parameter grows
// with the distance into it. An open path goes on straight past its ends, in the direction of
// its first and last handles; a closed one wraps.
#include <algorithm>
#include <cmath>

#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Vertices.h"

namespace skeleton {

namespace {

constexpr float kEpsilon = 1e-5f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kRadians = kPi / 180.0f;
constexpr int kChords = 10;  // chords per curve when measuring its length

struct Cubic {
    float x1, y1, cx1, cy1, cx2, cy2, x2, y2;
};

Cubic CubicAt(const float* w) { return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]}; }

void PointOn(const Cubic& c, float t, float* x, float* y) {
    const float u = 1 - t;
    const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    *x = c.x1 * b0 + c.cx1 * b1 + c.cx2 * b2 + c.x2 * b3;
    *y = c.y1 * b0 + c.cy1 * b1 + c.cy2 * b2 + c.y2 * b3;
}

// Writes x, y and the curve's direction (radians) at parameter t. At the very start (and for a
// parameter that is not a number) the start point and the direction of its handle.
void Place(const Cubic& c, float t, float* out) {
    if (!(t >= kEpsilon)) {
        out[0] = c.x1;
        out[1] = c.y1;
        out[2] = std::atan2(c.cy1 - c.y1, c.cx1 - c.x1);
        return;
    }
    PointOn(c, t, &out[0], &out[1]);
    // The derivative, without its factor 3.
    const float u = 1 - t;
    const float dx = u * u * (c.cx1 - c.x1) + 2 * u * t * (c.cx2 - c.cx1) + t * t * (c.x2 - c.cx2);
    const float dy = u * u * (c.cy1 - c.y1) + 2 * u * t * (c.cy2 - c.cy1) + t * t * (c.y2 - c.cy2);
    out[2] = std::atan2(dy, dx);
}

// The running lengths of the curve's chords: out[k] is the length from its start to parameter
// (k + 1) / kChords.
void ChordLengths(const Cubic& c, float* out) {
    float px = c.x1, py = c.y1, total = 0;
    for (int k = 1; k <= kChords; ++k) {
        float x, y;
        PointOn(c, float(k) / kChords, &x, &y);
        total += std::hypot(x - px, y - py);
        out[k - 1] = total;
        px = x, py = y;
    }
}

// Past an end of an open path, on the straight line from (fromX, fromY) through (x, y): the
// point `by` from (x, y) along it (back when negative), in the line's direction.
void Extend(float fromX, float fromY, float x, float y, float by, float* out) {
    const float r = std::atan2(y - fromY, x - fromX);
    out[0] = x + by * std::cos(r);
    out[1] = y + by * std::sin(r);
    out[2] = r;
}

// Before the start of an open path whose first point and handle start `w`: `d` (negative) along
// the handle's direction.
void Before(const float* w, float d, float* out) {
    const float r = std::atan2(w[3] - w[1], w[2] - w[0]);
    out[0] = w[0] + d * std::cos(r);
    out[1] = w[1] + d * std::sin(r);
    out[2] = r;
}

// Where `distance` lies among running lengths: the index of the first that reaches it (from
// `from` on, or from 0 when it lies before that one's start) and the fraction of the way into
// that piece (0 for a piece of no length).
int32_t Locate(const float* running, int32_t count, int32_t from, float distance, float* fraction) {
    int32_t k = std::clamp(from, 0, count - 1);
    if (k > 0 && distance <= running[k - 1]) k = 0;
    while (k < count - 1 && distance > running[k]) ++k;
    const float start = k > 0 ? running[k - 1] : 0.0f, span = running[k] - start;
    *fraction = span > 0 ? (distance - start) / span : 0.0f;
    return k;
}

float WrapRadians(float r) { return std::remainder(r, 2 * kPi); }

}  // namespace

void Skeleton::PathPositions(const PathConstraint& p, const PathAttachment& path, int32_t spacesCount,
                             bool percentPosition, bool percentSpacing) {
    const Slot& slot = *p.target;
    const bool closed = path.closed;
    int32_t curveCount = path.worldVerticesLength / 6;  // whole points only
    int32_t verticesLength = curveCount * 6;
    float position = p.position;
    float* spaces = m_spaces.data();
    m_positions.assign(size_t(spacesCount) * 3 + 2, 0.0f);
    float* out = m_positions.data();

    if (!path.constantSpeed) {
        // Distances against the stored lengths: lengths[i] runs to the end of curve i.
        const float* lengths = path.lengths.data();
        const int32_t last = curveCount - (closed ? 1 : 2);
        const float pathLength = lengths[last];
        if (percentPosition) position *= pathLength;
        if (percentSpacing) {
            for (int32_t i = 1; i < spacesCount; ++i) spaces[i] *= pathLength;
        }
        m_world.resize(8);
        float* world = m_world.data();
        enum : int32_t { kBefore = -2, kAfter = -3, kNone = -1 };
        int32_t shown = kNone, curve = 0;
        for (int32_t i = 0; i < spacesCount; ++i) {
            position += spaces[i];
            float d = position;
            float* o = out + i * 3;
            if (closed) {
                d = std::fmod(d, pathLength);
                if (d < 0) d += pathLength;
            } else if (d < 0) {
                if (shown != kBefore) ComputeWorldVertices(path, *this, slot, 2, 4, world, 0, 2);
                shown = kBefore;
                Before(world, d, o);
                continue;
            } else if (d > pathLength) {
                if (shown != kAfter)
                    ComputeWorldVertices(path, *this, slot, verticesLength - 6, 4, world, 0, 2);
                shown = kAfter;
                Extend(world[0], world[1], world[2], world[3], d - pathLength, o);
                continue;
            }
            float t = 0;
            curve = Locate(lengths, last + 1, curve, d, &t);
            if (curve != shown) {
                shown = curve;
                if (closed && curve == last) {
                    ComputeWorldVertices(path, *this, slot, verticesLength - 4, 4, world, 0, 2);
                    ComputeWorldVertices(path, *this, slot, 0, 4, world, 4, 2);
                } else {
                    ComputeWorldVertices(path, *this, slot, curve * 6 + 2, 8, world, 0, 2);
                }
            }
            Place(CubicAt(world), t, o);
        }
        return;
    }

    // The posed curves: point 0, then per curve its two handles and its end point.
    if (closed) {
        verticesLength += 2;
        m_world.resize(size_t(verticesLength));
        ComputeWorldVertices(path, *this, slot, 2, verticesLength - 4, m_world.data(), 0, 2);
        ComputeWorldVertices(path, *this, slot, 0, 2, m_world.data(), verticesLength - 4, 2);
        m_world[size_t(verticesLength) - 2] = m_world[0];
        m_world[size_t(verticesLength) - 1] = m_world[1];
    } else {
        --curveCount;
        verticesLength -= 4;
        m_world.resize(size_t(verticesLength));
        ComputeWorldVertices(path, *this, slot, 2, verticesLength, m_world.data(), 0, 2);
    }
    const float* world = m_world.data();
    // Each curve's chord lengths, running over the whole path.
    m_curves.resize(size_t(curveCount) * kChords);
    float pathLength = 0;
    for (int32_t c = 0; c < curveCount; ++c) {
        float* chords = &m_curves[size_t(c) * kChords];
        ChordLengths(CubicAt(world + c * 6), chords);
        for (int k = 0; k < kChords; ++k) chords[k] += pathLength;
        pathLength = chords[kChords - 1];
    }
    if (percentPosition) {
        position *= pathLength;
    } else {
        // A fixed position is in the setup pose's units: it stretches with the path.
        const float setupLength = path.lengths[size_t(curveCount) - 1];
        if (setupLength > 0) position *= pathLength / setupLength;
    }
    if (percentSpacing) {
        for (int32_t i = 1; i < spacesCount; ++i) spaces[i] *= pathLength;
    }
    const int32_t pieces = curveCount * kChords;
    int32_t piece = 0;
    for (int32_t i = 0; i < spacesCount; ++i) {
        position += spaces[i];
        float d = position;
        float* o = out + i * 3;
        if (closed) {
            d = pathLength > 0 ? std::fmod(d, pathLength) : 0.0f;
            if (d < 0) d += pathLength;
        } else if (d < 0) {
            Before(world, d, o);
            continue;
        } else if (d > pathLength) {
            const float* end = world + verticesLength - 4;
            Extend(end[0], end[1], end[2], end[3], d - pathLength, o);
            continue;
        }
        // The chord holding the distance gives the curve and, by the share of that chord, the
        // curve's parameter.
        float share = 0;
        piece = Locate(m_curves.data(), pieces, piece, d, &share);
        const int32_t curve = piece / kChords;
        const float t = (float(piece % kChords) + share) / kChords;
        Place(CubicAt(world + curve * 6), t, o);
    }
}

void Skeleton::ApplyPath(PathConstraint& p) {
    const Attachment* shown = p.target->attachment;
    if (!shown || shown->kind != AttachmentKind::Path || p.bones.empty()) return;
    const auto& path = static_cast<const PathAttachment&>(*shown);
    // An open path needs two points and a closed one one.
    const int32_t points = path.worldVerticesLength / 6;
    if (points < (path.closed ? 1 : 2) || path.lengths.size() < size_t(points)) return;
    const float rotateMix = p.rotateMix, translateMix = p.translateMix;
    const bool rotate = rotateMix > 0;
    if (!rotate && !(translateMix > 0)) return;
    const PathConstraintData& d = *p.data;
    const bool percentSpacing = d.spacingMode == SpacingMode::Percent;
    const bool tangents = d.rotateMode == RotateMode::Tangent, scale = d.rotateMode == RotateMode::ChainScale;
    const int32_t boneCount = int32_t(p.bones.size());
    // With the chain modes the last bone's tip has a place too.
    const int32_t spacesCount = tangents ? boneCount : boneCount + 1;
    m_spaces.assign(size_t(spacesCount), 0.0f);
    m_lengths.assign(size_t(boneCount), 0.0f);
    if (scale || !percentSpacing) {
        // Spacings after each bone, from its length as posed (a bone of no length leaves none).
        for (int32_t i = 0; i + 1 < spacesCount; ++i) {
            const Bone& bone = *p.bones[size_t(i)];
            const float setupLength = bone.data->length;
            if (setupLength < kEpsilon) continue;
            const float length = setupLength * std::hypot(bone.a, bone.c);
            m_lengths[size_t(i)] = length;
            if (percentSpacing)
                m_spaces[size_t(i) + 1] = p.spacing;
            else if (d.spacingMode == SpacingMode::Length)
                m_spaces[size_t(i) + 1] = (setupLength + p.spacing) * length / setupLength;
            else
                m_spaces[size_t(i) + 1] = p.spacing * length / setupLength;
        }
    } else {
        for (int32_t i = 1; i < spacesCount; ++i) m_spaces[size_t(i)] = p.spacing;
    }
    PathPositions(p, path, spacesCount, d.positionMode == PositionMode::Percent, percentSpacing);
    const float* positions = m_positions.data();

    float boneX = positions[0], boneY = positions[1];
    // Without an offset the chain mode turns each bone so that its tip lies on the path; a
    // reflected target bone turns the offset the other way.
    float offsetRotation = d.offsetRotation;
    bool tip = false;
    if (offsetRotation == 0) {
        tip = d.rotateMode == RotateMode::Chain;
    } else {
        const Bone& b = *p.target->bone;
        offsetRotation *= b.a * b.d - b.b * b.c > 0 ? kRadians : -kRadians;
    }
    for (int32_t i = 0, q = 3; i < boneCount; ++i, q += 3) {
        Bone& bone = *p.bones[size_t(i)];
        bone.worldX += (boneX - bone.worldX) * translateMix;
        bone.worldY += (boneY - bone.worldY) * translateMix;
        const float nextX = positions[q], nextY = positions[q + 1], dx = nextX - boneX, dy = nextY - boneY;
        if (scale && m_lengths[size_t(i)] != 0) {
            const float s = (std::hypot(dx, dy) / m_lengths[size_t(i)] - 1) * rotateMix + 1;
            bone.a *= s;
            bone.c *= s;
        }
        boneX = nextX;
        boneY = nextY;
        if (rotate) {
            const float a = bone.a, b = bone.b, c = bone.c, dd = bone.d;
            float r;
            if (tangents)
                r = positions[q - 1];
            else if (m_spaces[size_t(i) + 1] == 0)
                r = positions[q + 2];
            else
                r = std::atan2(dy, dx);
            r -= std::atan2(c, a);
            if (tip) {
                // The next bone starts at this one's tip as turned, by the mix.
                const float cs = std::cos(r), sn = std::sin(r), length = bone.data->length;
                boneX += (length * (cs * a - sn * c) - dx) * rotateMix;
                boneY += (length * (sn * a + cs * c) - dy) * rotateMix;
            } else {
                r += offsetRotation;
            }
            r = WrapRadians(r) * rotateMix;
            const float cs = std::cos(r), sn = std::sin(r);
            bone.a = cs * a - sn * c;
            bone.b = cs * b - sn * dd;
            bone.c = sn * a + cs * c;
            bone.d = sn * b + cs * dd;
        }
        m_dirty[size_t(bone.data->index)] = 3;
    }
}

}  // namespace skeleton
