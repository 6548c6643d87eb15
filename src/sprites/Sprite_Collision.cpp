// Collision masks and the pixel tests. A mask is one byte per frame pixel (1 solid); masks of the
// data file stay packed (one bit per pixel) in the image until the first test unpacks them. A
// sprite whose masks are not present is solid wherever its frame covers. The instance test maps
// every room pixel of the two boxes' intersection into both frames; the single-sprite tests map
// the shape's pixels through the instance transform around the pixel centre (x - 0.5, y - 0.5).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sprites/CBitmap32.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Class.h"
#include "vm/VM_Compare.h"

namespace {

// Decides sprite collisions pixel by pixel from masks cached in each CSprite. A mask comes from
// the packed data, from the alpha of run-time frames, or from a shape that SetCollisionMask has
// BuildMask fill inside the bounding box. The tests call UnpackMasks first and then take a
// MaskView, which points into the sprite's own mask storage and is stale after FreeMasks or a
// rebuild. Room pixels are mapped back into the frame, never the reverse, and a test returns at
// the first solid hit. GetScaledBBox supplies an instance-relative box from scale alone, without
// rotation.
constexpr float kPi = 3.1415927f;

// A frame pixel of a sprite and its mask: whether (u, v) is inside and solid.
struct MaskView {
    const uint8_t* bytes = nullptr;  // null: no masks, solid wherever the frame covers
    size_t size = 0;
    int32_t width = 0, height = 0;

    bool Inside(int64_t u, int64_t v) const { return u >= 0 && v >= 0 && u < width && v < height; }
    bool Solid(int64_t u, int64_t v) const {
        if (!Inside(u, v)) return false;
        if (!bytes) return true;
        // Row-major index: in a frame 10 wide, (3, 2) is byte 23. The size check below makes
        // pixels past the end of a mask shorter than width x height read as empty.
        const size_t at = size_t(v) * size_t(width) + size_t(u);
        return at < size && bytes[at] != 0;
    }
};

// The view borrows the mask bytes, so it must be taken after UnpackMasks. Taken earlier, it would
// have null bytes and treat the whole frame as solid.
MaskView ViewOf(const CSprite* s, int32_t frame) {
    MaskView view;
    view.width = s->width;
    view.height = s->height;
    if (s->masksPresent && s->maskCount > 0) {
        const std::vector<uint8_t>& m = s->masks[size_t(s->MaskIndex(frame))];
        view.bytes = m.data();
        view.size = m.size();
    }
    return view;
}

// Guards the float-to-integer conversions of frame points far outside any frame.
int64_t Trunc(double value) {
    // NaN is the one value unequal to itself. It becomes -1, which lies outside every frame, so a
    // point that is not a number never hits.
    if (!(value == value)) return -1;
    // Converting a double beyond the int64_t range is undefined, so large values and infinities
    // stop at 1e15, far past any frame yet still small enough to add offsets to.
    if (value > 1e15) return int64_t(1e15);
    if (value < -1e15) return int64_t(-1e15);
    return int64_t(value);
}

// The single-sprite tests' transform: sin and cos of -angle and the reference point at the
// pixel centre; the frame point is floored.
struct ShapeTransform {
    double s, c, refX, refY, xscale, yscale, ox, oy;

    ShapeTransform(const CSprite* sprite, int32_t x, int32_t y, float xs, float ys, float angle) {
        const float radians = -angle * kPi / 180.0f;
        s = std::sin(radians);
        c = std::cos(radians);
        // Starting half a pixel early makes the division sample pixel centres. At scale 2, room
        // pixels x and x + 1 give 0.25 and 0.75 and both floor to the origin column, while x + 2
        // gives 1.25 and moves to the next.
        refX = double(x) - 0.5;
        refY = double(y) - 0.5;
        xscale = xs;
        yscale = ys;
        ox = sprite->xOrigin;
        oy = sprite->yOrigin;
    }
    // Undoes the instance transform in reverse order: subtract the reference point, rotate back,
    // divide by the scale, add the origin. At 90 degrees s is -1 and c is 0, so a point one pixel
    // to the right lands one row below the origin in the frame. The scales must not be zero for a
    // meaningful result.
    void Rotated(double px, double py, int64_t* u, int64_t* v) const {
        const double dx = px - refX, dy = py - refY;
        *u = Trunc(std::floor((dy * s + dx * c) / xscale + ox));
        *v = Trunc(std::floor((dy * c - dx * s) / yscale + oy));
    }
};

// Both ends count as one. The bounds are worked out in double and narrowed to float, so they are
// compared at the precision of the scale itself.
bool IsOne(float scale, double epsilon) {
    return scale >= float(1.0 - epsilon) && scale <= float(1.0 + epsilon);
}

}  // namespace

int32_t CSprite::MaskIndex(int32_t frame) const {
    if (maskCount <= 0) return 0;
    const int32_t m = frame % maskCount;
    // C++ remainders keep the sign of the dividend: with 4 masks, frame -1 gives -1 and becomes 3,
    // and frame 5 gives 1. With a single mask, any frame gives 0.
    return m < 0 ? m + maskCount : m;
}

// Const because it fills only the mutable cache. Every precise test calls it, and once the masks
// are present it returns at once. Without packed masks it changes nothing, and the sprite stays
// without masks.
void CSprite::UnpackMasks() const {
    if (masksPresent || packedMaskCount <= 0 || !packedMasks) return;
    // One mask per frame means separate masks. A single mask for eight frames gives false, and
    // MaskIndex then sends every frame to mask 0.
    separateMasks = packedMaskCount == frameCount;
    maskCount = packedMaskCount;
    // Packed rows start on a byte boundary, so a 10 pixel row takes 2 bytes and the last 6 bits
    // are padding.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    const size_t pixels = size_t(width) * size_t(height);
    masks.assign(size_t(maskCount), std::vector<uint8_t>(pixels, 0));
    const uint8_t* p = packedMasks;
    for (int32_t k = 0; k < maskCount; ++k) {
        uint8_t* out = masks[size_t(k)].data();
        for (int32_t y = 0; y < height; ++y, p += rowBytes) {
            // The leftmost pixel is the highest bit of its byte. For x = 9 that is byte 1 shifted
            // right by 6.
            for (int32_t x = 0; x < width; ++x) out[size_t(y) * size_t(width) + size_t(x)] = (p[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
    masksPresent = true;
}

// The packed masks are left in place, so for a sprite that has them this only empties the cache
// and the next precise test fills it again.
void CSprite::FreeMasks() {
    masks.clear();
    maskCount = 0;
    masksPresent = false;
}

void CSprite::BuildAlphaMasks() {
    // Old masks go before the early returns below, so a sprite that no longer qualifies does not
    // keep masks of its former frames.
    if (masksPresent) FreeMasks();
    // Borrowed entries mark a sprite drawn from the data image. Its masks come from the packed
    // data, so none are built here.
    const bool borrowedEntries = !pageEntries.empty() && !ownsEntries;
    if (!precise || !transparent || frameCount <= 0 || kind != SPRITE_BITMAP || borrowedEntries) return;
    const size_t pixels = size_t(width) * size_t(height);
    masks.assign(size_t(frameCount), std::vector<uint8_t>(pixels, 0));
    for (int32_t i = 0; i < frameCount && size_t(i) < runtimeFrames.size(); ++i) {
        const CBitmap32* frame = runtimeFrames[size_t(i)];
        const uint32_t* src = frame->GetPixels();
        const size_t n = std::min(pixels, size_t(frame->GetWidth()) * size_t(frame->GetHeight()));
        // A pixel above 0x00FFFFFF has a non-zero top byte, its alpha, so even the faintest
        // visible pixel is solid. Frames without a run-time image keep the all-zero mask assigned
        // above.
        for (size_t k = 0; k < n; ++k) masks[size_t(i)][k] = src[k] > 0x00FFFFFFu ? 1 : 0;
    }
    maskCount = frameCount;
    masksPresent = true;
}

// Clears the output, fills it by kind (0 from alpha, 1 the whole box, 2 an ellipse, 3 a diamond),
// then adds the solid pixels of orIn. The shapes read the sprite's bounding box, so
// SetCollisionMask must settle the box before calling this.
void CSprite::BuildMask(const std::vector<uint8_t>* orIn, std::vector<uint8_t>* mask, const CBitmap32* frame, int32_t,
                        int32_t maskKind, uint32_t tolerance) const {
    const size_t pixels = size_t(width) * size_t(height);
    mask->assign(pixels, 0);
    if (maskKind == 0) {
        // The pixels are read with the sprite's dimensions, so a missing frame or one of another
        // size is skipped and its mask stays empty.
        if (frame && frame->GetWidth() == width && frame->GetHeight() == height) {
            const uint32_t* src = frame->GetPixels();
            // Alpha is compared while still in the top byte, so the tolerance has to be on that
            // scale: 0x80000000 leaves alpha 0x80 empty and makes 0x81 solid.
            for (size_t k = 0; k < pixels; ++k) (*mask)[k] = (src[k] & 0xFF000000u) > tolerance ? 1 : 0;
        }
    } else if (maskKind >= 1 && maskKind <= 3) {
        // Only the walk is clipped to the frame. The centre and radii below use the unclipped box,
        // so a shape reaching past the frame is cut off rather than squeezed.
        const int32_t left = std::max(bboxLeft, 0), top = std::max(bboxTop, 0);
        const int32_t right = std::min(bboxRight, width - 1), bottom = std::min(bboxBottom, height - 1);
        const int32_t cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
        // The extra half pixel takes the radius to the outer edge of the end pixels. For a box 0
        // to 4 the centre is 2 and the radius 2.5, so x = 0 gives -0.8 and is solid on the centre
        // row. It also keeps a box one pixel wide from dividing by zero.
        const float rx = float(cx - bboxLeft) + 0.5f, ry = float(cy - bboxTop) + 0.5f;
        for (int32_t y = top; y <= bottom; ++y) {
            for (int32_t x = left; x <= right; ++x) {
                bool solid = true;
                if (maskKind == 2) {
                    if (!(rx > 0.0f && ry > 0.0f)) continue;
                    const float ex = float(x - cx) / rx, ey = float(y - cy) / ry;
                    solid = ex * ex + ey * ey < 1.0f;
                } else if (maskKind == 3) {
                    if (!(rx > 0.0f && ry > 0.0f)) continue;
                    solid = std::fabs(float(x - cx)) / rx + std::fabs(float(y - cy)) / ry < 1.0f;
                }
                if (solid) (*mask)[size_t(y) * size_t(width) + size_t(x)] = 1;
            }
        }
    }
    if (orIn) {
        const size_t n = std::min(pixels, orIn->size());
        for (size_t k = 0; k < n; ++k)
            if ((*orIn)[k] != 0) (*mask)[k] = 1;
    }
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const SpriteBox& rect, int32_t maskKind, uint32_t tolerance) {
    if (kind != SPRITE_BITMAP) return;
    // Masks are dropped before the return for borrowed entries, which leaves the box and its mode
    // untouched.
    if (masksPresent) FreeMasks();
    // A sprite of the data file gets its record's masks back on the next test.
    if (!pageEntries.empty() && !ownsEntries) return;
    const size_t pixels = size_t(width) * size_t(height);
    masks.assign(size_t(std::max(frameCount, 0)), std::vector<uint8_t>(pixels, 0));
    maskCount = std::max(frameCount, 0);
    bboxMode = mode;
    if (mode == SPRITE_BBOX_FULL) {
        bboxLeft = 0;
        bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
    } else if (mode == SPRITE_BBOX_MANUAL) {
        auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
        bboxLeft = clamp(rect.left, width - 1);
        bboxRight = clamp(rect.right, width - 1);
        bboxTop = clamp(rect.top, height - 1);
        bboxBottom = clamp(rect.bottom, height - 1);
    } else if (mode == SPRITE_BBOX_AUTOMATIC) {
        // The extremes start reversed so the first pixel above the tolerance sets all four. The
        // box then grows over all frames, giving one box that fits the whole animation.
        int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
        const size_t frames = std::min(size_t(std::max(frameCount, 0)), runtimeFrames.size());
        for (size_t i = 0; i < frames; ++i) {
            CBitmap32* frame = runtimeFrames[i];
            const uint32_t* px = frame->GetPixels();
            for (int32_t y = 0; y < frame->GetHeight(); ++y) {
                for (int32_t x = 0; x < frame->GetWidth(); ++x) {
                    if ((px[size_t(y) * size_t(frame->GetWidth()) + size_t(x)] & 0xFF000000u) <= tolerance) continue;
                    l = std::min(l, x);
                    t = std::min(t, y);
                    r = std::max(r, x);
                    b = std::max(b, y);
                }
            }
            if (ownsEntries && i < pageEntries.size() && pageEntries[i]) {
                TexturePageEntry& e = *pageEntries[i];
                SpriteBox opaque;
                if (frame->GetOpaqueBounds(&opaque)) {
                    // The entry is trimmed to the opaque part of the frame. Source and target
                    // share the same offset, so the trimmed part is still drawn where it sat in
                    // the full frame. The bounds are inclusive, hence the + 1: columns 3 to 10 are
                    // 8 wide.
                    e.sourceX = e.targetX = uint16_t(opaque.left);
                    e.sourceY = e.targetY = uint16_t(opaque.top);
                    e.sourceWidth = e.targetWidth = uint16_t(opaque.right - opaque.left + 1);
                    e.sourceHeight = e.targetHeight = uint16_t(opaque.bottom - opaque.top + 1);
                } else {
                    // A fully transparent frame has no bounds to trim to, so its target shrinks to
                    // a single pixel.
                    e.targetX = e.targetY = 0;
                    e.targetWidth = e.targetHeight = 1;
                }
            }
        }
        // No pixel passed the tolerance, so the reversed extremes are replaced by the single pixel
        // (0, 0) instead of reaching the box fields.
        if (r == INT32_MIN) l = t = r = b = 0;
        bboxLeft = l;
        bboxTop = t;
        bboxRight = r;
        bboxBottom = b;
    }
    auto frameAt = [&](int32_t i) -> const CBitmap32* {
        // Null for an index without a run-time image. The shape kinds do not need the frame, and
        // kind 0 leaves such a mask empty.
        return size_t(i) < runtimeFrames.size() ? runtimeFrames[size_t(i)] : nullptr;
    };
    for (int32_t i = 0; i < maskCount; ++i) {
        // Without separate masks, each later mask also takes the solid pixels of mask 0. Ascending
        // order matters, because mask 0 must be finished before it is merged.
        const std::vector<uint8_t>* orIn = (!separate && i > 0) ? &masks[0] : nullptr;
        BuildMask(orIn, &masks[size_t(i)], frameAt(i), mode, maskKind, tolerance);
    }
    separateMasks = separate;
    masksPresent = true;
}

// Scales by magnitude first, then negates and swaps for mirrored axes. The right and bottom edges
// are exclusive until the end. With origin 4 and box 0 to 15, scale -1 turns -4 and 12 into 4 and
// -12, which swap and lose one to give -12 to 3.
SpriteBox CSprite::GetScaledBBox(float xscale, float yscale) const {
    const float axs = std::fabs(xscale), ays = std::fabs(yscale);
    SpriteBox out;
    if (!NineSliceEnabled()) {
        out.left = int32_t(float(bboxLeft - xOrigin) * axs);
        out.right = int32_t(float(bboxRight + 1 - xOrigin) * axs);
        out.top = int32_t(float(bboxTop - yOrigin) * ays);
        out.bottom = int32_t(float(bboxBottom + 1 - yOrigin) * ays);
    } else {
        const CNineSliceData& n = *nineSlice;
        float l, r, t, b;
        // A box covering the whole frame covers the whole drawn area whatever the slices are, so
        // the axis mapping is skipped.
        if (bboxLeft == 0 && bboxTop == 0 && bboxRight == width - 1 && bboxBottom == height - 1) {
            l = 0.0f;
            t = 0.0f;
            r = float(width) * axs;
            b = float(height) * ays;
        } else {
            // One axis through its slices: start slice, stretched centre, end slice.
            auto mapAxis = [](float e, int32_t size, int32_t s0, int32_t s1, float scale) {
                const float target = float(size) * scale;
                float first = float(s0);
                // The end slices keep their size and the centre takes the rest. For size 30 with
                // slices of 10 at scale 2, the target is 60 and the centre 40, so edge 15 maps to
                // 10 + 0.5 x 40 = 30 and edge 20 maps to 50. A target smaller than both slices
                // leaves no centre.
                float centre = target < float(s0 + s1) ? 0.0f : target - float(s0 + s1);
                if (float(s0) > target) {
                    first = target;
                    centre = 0.0f;
                }
                float mapped;
                if (e <= float(s0)) {
                    mapped = e;
                } else if (e < float(size - s1)) {
                    const float span = float(size - s1 - s0);
                    mapped = first + (span != 0.0f ? (e - float(s0)) / span : 0.0f) * centre;
                } else {
                    mapped = e - float(size - s1) + (centre + first);
                }
                mapped = std::trunc(mapped);
                // End slices are not shrunk, so an edge can land past a small target and is held
                // to it.
                return std::min(mapped, target);
            };
            l = mapAxis(float(bboxLeft), width, n.left, n.right, axs);
            r = mapAxis(float(bboxRight + 1), width, n.left, n.right, axs);
            t = mapAxis(float(bboxTop), height, n.top, n.bottom, ays);
            b = mapAxis(float(bboxBottom + 1), height, n.top, n.bottom, ays);
        }
        // The origin is scaled by the plain factor and not passed through the slices, unlike the
        // box edges.
        out.left = int32_t(l - float(xOrigin) * axs);
        out.right = int32_t(r - float(xOrigin) * axs);
        out.top = int32_t(t - float(yOrigin) * ays);
        out.bottom = int32_t(b - float(yOrigin) * ays);
    }
    if (xscale < 0.0f) {
        out.left = -out.left;
        out.right = -out.right;
    }
    if (yscale < 0.0f) {
        out.top = -out.top;
        out.bottom = -out.bottom;
    }
    // Negating turned left into the larger edge, so the order is restored before the exclusive
    // edges become inclusive. Doing the subtraction first would move the wrong side.
    if (out.right < out.left) std::swap(out.left, out.right);
    if (out.bottom < out.top) std::swap(out.top, out.bottom);
    out.right -= 1;
    out.bottom -= 1;
    return out;
}

// ---- the pixel tests ----

bool PreciseCollision(const CSprite* a, int32_t frameA, const SpriteBox& boxA, float xa, float ya, float xscaleA,
                      float yscaleA, float angleA, const CSprite* b, int32_t frameB, const SpriteBox& boxB, float xb,
                      float yb, float xscaleB, float yscaleB, float angleB) {
    if (!a || !b || a->frameCount <= 0 || b->frameCount <= 0) return false;
    // The general paths divide by the scales, and a sprite scaled to nothing covers no pixel.
    if (xscaleA == 0.0f || yscaleA == 0.0f || xscaleB == 0.0f || yscaleB == 0.0f) return false;
    // Both sprites are unpacked before either view is taken. When a and b are the same sprite, the
    // second call returns at once.
    a->UnpackMasks();
    b->UnpackMasks();
    const MaskView ma = ViewOf(a, frameA), mb = ViewOf(b, frameB);
    const int32_t left = std::max(boxA.left, boxB.left), right = std::min(boxA.right, boxB.right);
    const int32_t top = std::max(boxA.top, boxB.top), bottom = std::min(boxA.bottom, boxB.bottom);
    if (left > right || top > bottom) return false;

    const double eps = Math_GetEpsilon();
    const bool unscaled = IsOne(xscaleA, eps) && IsOne(yscaleA, eps) && IsOne(xscaleB, eps) && IsOne(yscaleB, eps);
    const bool unrotatedA = double(angleA) >= -eps && double(angleA) <= eps;
    const bool unrotatedB = double(angleB) >= -eps && double(angleB) <= eps;

    if (unscaled && unrotatedA && unrotatedB) {
        // With no scale or rotation, mapping is one integer addition per axis. Origin 8 at x = 100
        // gives -92, so room pixel 95 is frame column 3. The position is rounded to the nearest
        // whole pixel first.
        const int64_t offAx = int64_t(a->xOrigin) - Trunc(std::nearbyint(double(xa)));
        const int64_t offAy = int64_t(a->yOrigin) - Trunc(std::nearbyint(double(ya)));
        const int64_t offBx = int64_t(b->xOrigin) - Trunc(std::nearbyint(double(xb)));
        const int64_t offBy = int64_t(b->yOrigin) - Trunc(std::nearbyint(double(yb)));
        // The answer does not depend on the walk's order; rows outer keeps the masks' rows hot.
        for (int64_t j = top; j <= bottom; ++j) {
            const int64_t av = j + offAy, bv = j + offBy;
            // A row outside either frame cannot hit, so its columns are not walked.
            if (av < 0 || av >= ma.height || bv < 0 || bv >= mb.height) continue;
            for (int64_t i = left; i <= right; ++i) {
                if (ma.Solid(i + offAx, av) && mb.Solid(i + offBx, bv)) return true;
            }
        }
        return false;
    }

    // Per sprite: reciprocal scales, a position moved by -1 on a mirrored axis.
    struct Map {
        double rx, ry, x, y, ox, oy, s, c;
    };
    auto makeMap = [](const CSprite* s, float x, float y, float xs, float ys, float angle) {
        Map m;
        m.rx = 1.0 / double(xs);
        m.ry = 1.0 / double(ys);
        // A mirrored axis needs the shift to agree with GetScaledBBox. With x = 100, scale -1,
        // origin 4 and width 16, the base is 99, so room pixels 103 down to 88 map to columns 0 to
        // 15, the same span as the box -12 to 3. Without it the columns would be off by one.
        m.x = double(x) + (m.rx < 0.0 ? -1.0 : 0.0);
        m.y = double(y) + (m.ry < 0.0 ? -1.0 : 0.0);
        m.ox = s->xOrigin;
        m.oy = s->yOrigin;
        const float radians = -angle * kPi / 180.0f;
        m.s = std::sin(radians);
        m.c = std::cos(radians);
        return m;
    };
    const Map pa = makeMap(a, xa, ya, xscaleA, yscaleA, angleA);
    const Map pb = makeMap(b, xb, yb, xscaleB, yscaleB, angleB);
    if (unrotatedA && unrotatedB) {
        for (int64_t j = top; j <= bottom; ++j) {
            const int64_t av = Trunc((double(j) - pa.y) * pa.ry + pa.oy);
            const int64_t bv = Trunc((double(j) - pb.y) * pb.ry + pb.oy);
            for (int64_t i = left; i <= right; ++i) {
                const int64_t au = Trunc((double(i) - pa.x) * pa.rx + pa.ox);
                // The second sprite is mapped only for pixels that are solid in the first, which
                // spares the work for empty ones.
                if (!ma.Solid(au, av)) continue;
                const int64_t bu = Trunc((double(i) - pb.x) * pb.rx + pb.ox);
                if (mb.Solid(bu, bv)) return true;
            }
        }
        return false;
    }
    auto solidRotated = [](const Map& m, const MaskView& view, double i, double j) {
        const double dx = i - m.x, dy = j - m.y;
        const double u = (dy * m.s + dx * m.c) * m.rx + m.ox;
        const double v = (dy * m.c - dx * m.s) * m.ry + m.oy;
        // The range is checked on the doubles, since the cast drops the fraction toward zero and
        // would turn -0.4 into column 0. Written as a negated condition, it rejects NaN as well.
        if (!(u >= 0.0 && u < double(view.width) && v >= 0.0 && v < double(view.height))) return false;
        return view.Solid(int64_t(u), int64_t(v));
    };
    for (int64_t j = top; j <= bottom; ++j) {
        for (int64_t i = left; i <= right; ++i) {
            if (solidRotated(pa, ma, double(i), double(j)) && solidRotated(pb, mb, double(i), double(j))) return true;
        }
    }
    return false;
}

bool CSprite::PreciseCollisionPoint(int32_t frame, const SpriteBox&, int32_t x, int32_t y, float xscale, float yscale,
                                    float angle, int32_t px, int32_t py) const {
    // Unpacking has to come before the masksPresent check. Otherwise a sprite whose masks are
    // still packed would be reported as hit without a look at its pixels.
    UnpackMasks();
    if (!masksPresent) return true;
    if (frameCount <= 0 || maskCount <= 0) return false;
    const MaskView view = ViewOf(this, frame);
    const ShapeTransform t(this, x, y, xscale, yscale, angle);
    int64_t u, v;
    // Near zero rotation the same mapping runs without sin and cos, so the two axes stay
    // independent.
    if (std::fabs(angle) < 0.0001f) {
        u = Trunc(std::floor((double(px) - t.refX) / double(xscale) + t.ox));
        v = Trunc(std::floor((double(py) - t.refY) / double(yscale) + t.oy));
    } else {
        t.Rotated(px, py, &u, &v);
    }
    return view.Solid(u, v);
}

bool CSprite::PreciseCollisionRectangle(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale,
                                        float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2) const {
    UnpackMasks();
    if (!masksPresent) return true;
    if (frameCount <= 0 || maskCount <= 0) return false;
    const MaskView view = ViewOf(this, frame);
    // The inclusive overlap of the box and the shape is all that is walked. It is empty, and the
    // answer false, when they do not meet or when x1 exceeds x2 or y1 exceeds y2.
    const int32_t left = std::max(box.left, x1), right = std::min(box.right, x2);
    const int32_t top = std::max(box.top, y1), bottom = std::min(box.bottom, y2);
    const ShapeTransform t(this, x, y, xscale, yscale, angle);
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    for (int64_t j = top; j <= bottom; ++j) {
        for (int64_t i = left; i <= right; ++i) {
            int64_t u, v;
            if (plain) {
                // The sum is a whole number plus a half, and for points inside the frame
                // truncation drops the half. With x = 100, origin 8 and i = 95 it is 3.5, so
                // column 3.
                u = Trunc(double(i) - t.refX + t.ox);
                v = Trunc(double(j) - t.refY + t.oy);
            } else {
                t.Rotated(double(i), double(j), &u, &v);
            }
            if (view.Solid(u, v)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseCollisionEllipse(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale,
                                      float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                                      int32_t y2) const {
    UnpackMasks();
    if (!masksPresent) return true;
    if (frameCount <= 0 || maskCount <= 0) return false;
    const MaskView view = ViewOf(this, frame);
    const int32_t left = std::max(box.left, x1), right = std::min(box.right, x2);
    const int32_t top = std::max(box.top, y1), bottom = std::min(box.bottom, y2);
    // The sums and differences are taken in 64 bits, so far apart coordinates cannot overflow. The
    // halves are whole numbers: 10 to 20 gives centre 15 and radius 5, and column 10 lies exactly
    // on the rim, which counts as inside.
    const float cx = float((int64_t(x1) + x2) / 2), cy = float((int64_t(y1) + y2) / 2);
    const float rx = float((int64_t(x2) - x1) / 2), ry = float((int64_t(y2) - y1) / 2);
    const ShapeTransform t(this, x, y, xscale, yscale, angle);
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    for (int64_t j = top; j <= bottom; ++j) {
        const float ey = (float(j) - cy) / ry;
        for (int64_t i = left; i <= right; ++i) {
            const float ex = (float(i) - cx) / rx;
            // 0/0 at the centre of a zero radius is NaN, which is not above 1: it takes part.
            if (ex * ex + ey * ey > 1.0f) continue;
            int64_t u, v;
            if (plain) {
                // Unscaled and unrotated, the half-pixel offset cancels out, so plain integer
                // arithmetic gives the frame pixel.
                u = i - x + xOrigin;
                v = j - y + yOrigin;
            } else {
                t.Rotated(double(i), double(j), &u, &v);
            }
            if (view.Solid(u, v)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseCollisionLine(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale,
                                   float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    UnpackMasks();
    if (!masksPresent) return true;
    if (frameCount <= 0 || maskCount <= 0) return false;
    if (x1 == x2 || y1 == y2)
        return PreciseCollisionRectangle(frame, box, x, y, xscale, yscale, angle, x1, std::min(y1, y2), x2,
                                         std::max(y1, y2));
    const MaskView view = ViewOf(this, frame);
    const ShapeTransform t(this, x, y, xscale, yscale, angle);
    // One step per pixel along the longer axis `a` (from as to ae, clipped to [lo, hi]), the other
    // coordinate `b` interpolated; the ends are taken in increasing order of `a`.
    auto walk = [&](int64_t as, int64_t bs, int64_t ae, int64_t be, int64_t lo, int64_t hi, bool xMajor) {
        if (as > ae) {
            // Both coordinates swap together so each end keeps its own pair and the slope is
            // unchanged.
            std::swap(as, ae);
            std::swap(bs, be);
        }
        // Only the range walked is clipped. Interpolation still starts at the true end, so
        // clipping cannot bend the line. The other coordinate is not clipped to the box, and
        // points outside the frame fail in Solid.
        const int64_t from = std::max(as, lo), to = std::min(ae, hi);
        for (int64_t i = from; i <= to; ++i) {
            // From (0, 0) to (10, 5), step 4 gives 4 x 5 / 10 = 2. The divisor is not zero,
            // because lines with equal x or equal y were handled above.
            const float l = float(i - as) * float(be - bs) / float(ae - as) + float(bs);
            int64_t u, v;
            if (xMajor) t.Rotated(double(i), double(l), &u, &v);
            else t.Rotated(double(l), double(i), &u, &v);
            if (view.Solid(u, v)) return true;
        }
        return false;
    };
    // Stepping along the longer axis moves the other by at most one pixel, so no row or column is
    // jumped. From (0, 0) to (3, 10), walking x would test 4 points and walking y tests 11. A tie
    // walks x.
    if (std::llabs(int64_t(x2) - x1) >= std::llabs(int64_t(y2) - y1))
        return walk(x1, y1, x2, y2, box.left, box.right, true);
    // For a steep line the pairs are passed with y first, so the walk's first axis is y and the
    // limits are the box's top and bottom.
    return walk(y1, x1, y2, x2, box.top, box.bottom, false);
}
