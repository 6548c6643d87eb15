// Nine-slice drawing: the frame cut by the four slice widths into a 3 x 3 grid whose corners keep
// their size while the edges and the centre follow the target size. With every tile mode stretch
// the 54 vertices of the nine cells go straight into the batch; any other mode builds the cells'
// triangles (tiles cut where the target or the trimmed image ends) into the object's cache, which
// later draws of the same sprite, frame and size only place. Slices wider than the frame or the
// target shrink to what is there, so no cell ever has a negative size. Main thread only.
#include <algorithm>
#include <cmath>

#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Class.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr int32_t kMaxCellTiles = 1 << 18;  // at most 25 MB of cached vertices per cell

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(Vertex) == 24);

// Where the frame's pixels lie: its texture, the trimmed image's place on the page (px, py) and
// in the frame (tx, ty, tw, th).
struct FrameSource {
    TextureEntry* texture = nullptr;
    float px = 0, py = 0, tx = 0, ty = 0, tw = 0, th = 0;
};
bool SourceOf(const CSprite* s, int32_t frame, FrameSource* out) {
    if (!s->pageEntries.empty()) {
        const TexturePageEntry* at = size_t(frame) < s->pageEntries.size() ? s->pageEntries[size_t(frame)] : nullptr;
        if (!at) return false;
        const TexturePageEntry e = TexturePageEntry::Read(at);
        out->texture = GR_Texture_Get(e.texture);
        out->px = e.sourceX;
        out->py = e.sourceY;
        out->tx = e.targetX;
        out->ty = e.targetY;
        out->tw = e.targetWidth;
        out->th = e.targetHeight;
    } else {
        out->texture = GR_Texture_Get(size_t(frame) < s->frameTextures.size() ? s->frameTextures[size_t(frame)] : -1);
        out->tw = float(s->width);
        out->th = float(s->height);
    }
    return out->texture != nullptr;
}

// One axis of the grid: source and target edges of the three columns (or rows) and the centre's
// scale. Slices are taken as at least 0 and the centre source as at least 0.
struct Axis {
    float source[4], target[4], centreScale;
};
Axis MakeAxis(int32_t frameSize, int32_t firstSlice, int32_t lastSlice, float size) {
    const float full = float(frameSize);
    const float first = float(std::max(firstSlice, 0)), last = float(std::max(lastSlice, 0));
    const float centre = std::max(full - first - last, 0.0f);
    float a, b, scale;
    if (first > size) {
        a = size, b = 0.0f, scale = 0.0f;
    } else if (size < first + last) {
        a = first, b = size - first, scale = 0.0f;
    } else {
        a = first, b = last, scale = centre > 0.0f ? (size - first - last) / centre : 0.0f;
    }
    Axis x;
    x.centreScale = scale;
    x.source[0] = 0.0f;
    x.source[1] = a;
    x.source[2] = a + centre;
    x.source[3] = a + centre + b;
    x.target[0] = 0.0f;
    x.target[1] = a;
    x.target[2] = a + centre * scale;
    x.target[3] = x.target[2] + b;
    return x;
}

uint32_t ColourWithAlpha(uint32_t colour, float alpha) {
    float a = alpha * 255.0f;
    const uint32_t byte = !(a > 0.0f) ? 0u : a >= 255.0f ? 255u : uint32_t(a);
    return byte << 24 | (colour & 0xFFFFFFu);
}

// The corner order of a cell's two triangles (0 top-left, 1 top-right, 2 bottom-left, 3
// bottom-right); a mirrored grid on one axis reverses the winding.
constexpr int kSameSign[6] = {0, 1, 2, 2, 1, 3};
constexpr int kMixedSign[6] = {2, 1, 0, 3, 1, 2};

// The placement of a grid point: minus the origin, turned by the angle, moved to (x, y).
struct Placement {
    float x, y, ox, oy, s, c;
    bool rotated;
    void Apply(float px, float py, float* outX, float* outY) const {
        const float dx = px - ox, dy = py - oy;
        if (!rotated) {
            *outX = dx + x;
            *outY = dy + y;
            return;
        }
        *outX = x + dx * c + dy * s;
        *outY = y - dx * s + dy * c;
    }
};

}  // namespace

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int32_t frame, const CSprite* sprite, bool ignoreOrigin) {
    if (!sprite || sprite->kind != SPRITE_BITMAP || sprite->frameCount < 1) return;
    frame %= sprite->frameCount;
    if (frame < 0) frame += sprite->frameCount;
    bool allStretch = true;
    for (int32_t mode : tileModes) allStretch = allStretch && mode == NINESLICE_STRETCH;
    if (!allStretch) {
        if (dirty || cachedWidth != width || cachedHeight != height || cachedFrame != frame ||
            cachedSprite != sprite->index)
            BuildGeometry(width, height, frame, sprite);
        EmitCachedGeometry(x, y, angle, colour, alpha, sprite, ignoreOrigin);
        return;
    }
    FrameSource src;
    if (!SourceOf(sprite, frame, &src)) return;
    const float w = std::fabs(width), h = std::fabs(height);
    const float sx = width < 0.0f ? -1.0f : 1.0f, sy = height < 0.0f ? -1.0f : 1.0f;
    const Axis ax = MakeAxis(sprite->width, left, right, w), ay = MakeAxis(sprite->height, top, bottom, h);
    // Edges limited to the trimmed image; the target edges follow the limited source edges.
    auto limit = [](const Axis& a, float start, float size, int32_t frameSize, float s[4], float t[4]) {
        for (int k = 0; k < 4; ++k) {
            s[k] = std::max(a.source[k], start);
            if (start + size < float(frameSize)) s[k] = std::min(s[k], start + size);
        }
        t[0] = s[0];
        t[1] = s[1];
        t[2] = t[1] + (s[2] - s[1]) * a.centreScale;
        t[3] = t[2] + (s[3] - s[2]);
    };
    float scol[4], tcol[4], srow[4], trow[4];
    limit(ax, src.tx, src.tw, sprite->width, scol, tcol);
    limit(ay, src.ty, src.th, sprite->height, srow, trow);
    const float ox = ignoreOrigin ? 0.0f : float(sprite->xOrigin) * w / float(sprite->width) * sx;
    const float oy = ignoreOrigin ? 0.0f : float(sprite->yOrigin) * h / float(sprite->height) * sy;
    const Placement place{x, y, ox, oy, std::sin(angle * kDegToRad), std::cos(angle * kDegToRad), angle != 0.0f};
    auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, src.texture->texture, 24, 54));
    if (!v) return;
    const uint32_t c = ColourWithAlpha(colour, alpha);
    const float z = GR_GetDrawDepth();
    const int* order = sx * sy > 0.0f ? kSameSign : kMixedSign;
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            const float us[2] = {(scol[col] - src.tx + src.px) * src.texture->recipWidth,
                                 (scol[col + 1] - src.tx + src.px) * src.texture->recipWidth};
            const float vs[2] = {(srow[r] - src.ty + src.py) * src.texture->recipHeight,
                                 (srow[r + 1] - src.ty + src.py) * src.texture->recipHeight};
            float cx[4], cy[4];
            for (int k = 0; k < 4; ++k) place.Apply(tcol[col + (k & 1)] * sx, trow[r + (k >> 1)] * sy, &cx[k], &cy[k]);
            for (int k = 0; k < 6; ++k, ++v) {
                const int corner = order[k];
                *v = Vertex{us[corner & 1], vs[corner >> 1], c, cx[corner], cy[corner], z};
            }
        }
    }
}

namespace {

// Appends one quad (target x0..x1 × y0..y1, texture u0..u1 × v0..v1) as two triangles, the target
// mirrored by the signs.
void AddQuad(CNineSliceData* n, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
             float sx, float sy) {
    const float xs[2] = {x0 * sx, x1 * sx}, ys[2] = {y0 * sy, y1 * sy};
    const float us[2] = {u0, u1}, vs[2] = {v0, v1};
    const int* order = sx * sy > 0.0f ? kSameSign : kMixedSign;
    for (int k = 0; k < 6; ++k) {
        const int corner = order[k];
        n->AddVertex(xs[corner & 1], ys[corner >> 1], us[corner & 1], vs[corner >> 1]);
    }
}

// One axis of a tiled cell: the tiles' count, where the trimmed image starts and ends inside a
// tile (ds, de), and the source range relative to the trimmed image. False when nothing shows.
struct TileAxis {
    float size;   // source size of one tile
    int32_t count;
    float start, end;  // inside a tile
    float s0, s1;      // source, relative to the trimmed image's start
};
bool MakeTileAxis(float a0, float a1, float targetStart, float targetEnd, float trimStart, float trimSize,
                  bool single, TileAxis* t) {
    t->size = a1 - a0;
    if (!(t->size > 0.0f)) return false;
    const double tiles = std::ceil(double(targetEnd - targetStart) / double(t->size));
    // Not a number (a NaN target) lays none.
    t->count = single ? 1 : tiles >= 1.0 ? int32_t(std::min(tiles, 1.0e6)) : 0;
    t->start = 0.0f;
    if (a0 < trimStart) {
        t->start = trimStart - a0;
        a0 = trimStart;
        if (t->start >= t->size) return false;
    }
    a0 -= trimStart;
    a1 -= trimStart;
    if (a0 > trimSize) return false;
    if (a1 > trimSize) {
        t->end = (trimSize - a0) / (a1 - a0) * (t->size - t->start) + t->start;
        if (t->end <= t->start) return false;
        a1 = trimSize;
    } else {
        t->end = t->size;
    }
    t->s0 = a0;
    t->s1 = a1;
    return true;
}

// Tile k of an axis: its target span [from, to) and source span, flipped for odd tiles when
// mirroring; false when the tile starts at or past the target's end.
bool TileSpan(const TileAxis& t, int32_t k, bool mirror, float targetStart, float targetEnd, float* from,
              float* to, float* src0, float* src1) {
    const bool flip = mirror && (k & 1) != 0;
    const float start = flip ? t.size - t.end : t.start;
    const float end = flip ? t.size - t.start : t.end;
    const float s0 = flip ? t.s1 : t.s0, s1 = flip ? t.s0 : t.s1;
    const float base = targetStart + float(k) * t.size;
    *from = base + start;
    if (!(*from < targetEnd)) return false;
    *src0 = s0;
    if (base + end > targetEnd) {
        *to = targetEnd;
        *src1 = s0 + (targetEnd - *from) / (end - start) * (s1 - s0);
    } else {
        *to = base + end;
        *src1 = s1;
    }
    return true;
}

}  // namespace

void CNineSliceData::BuildGeometry(float width, float height, int32_t frame, const CSprite* sprite) {
    cachedWidth = width;
    cachedHeight = height;
    cachedSprite = sprite->index;
    cachedFrame = frame;
    vertexCount = 0;
    dirty = false;
    FrameSource src;
    if (!SourceOf(sprite, frame, &src)) return;
    const float w = std::fabs(width), h = std::fabs(height);
    const float sx = width < 0.0f ? -1.0f : 1.0f, sy = height < 0.0f ? -1.0f : 1.0f;
    originX = float(sprite->xOrigin) * w / float(sprite->width) * sx;
    originY = float(sprite->yOrigin) * h / float(sprite->height) * sy;
    const Axis ax = MakeAxis(sprite->width, left, right, w), ay = MakeAxis(sprite->height, top, bottom, h);
    const float rw = src.texture->recipWidth, rh = src.texture->recipHeight;
    // Corners stretch; the edges and the centre take their tile modes.
    const int32_t modes[3][3] = {{NINESLICE_STRETCH, tileModes[1], NINESLICE_STRETCH},
                                 {tileModes[0], tileModes[4], tileModes[2]},
                                 {NINESLICE_STRETCH, tileModes[3], NINESLICE_STRETCH}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int32_t mode = modes[r][c];
            float a0 = ax.source[c], a1 = ax.source[c + 1], b0 = ay.source[r], b1 = ay.source[r + 1];
            float x0 = ax.target[c], x1 = ax.target[c + 1], y0 = ay.target[r], y1 = ay.target[r + 1];
            if (mode == NINESLICE_HIDE || !(a1 > a0) || !(b1 > b0) || a1 < src.tx || b1 < src.ty) continue;
            if (mode == NINESLICE_STRETCH) {
                // The part outside the trimmed image is cut off, the target in proportion.
                const float l = std::max(a0, src.tx), rt = std::min(a1, src.tx + src.tw);
                const float t = std::max(b0, src.ty), bt = std::min(b1, src.ty + src.th);
                if (!(rt > l) || !(bt > t)) continue;
                const float kx = (x1 - x0) / (a1 - a0), ky = (y1 - y0) / (b1 - b0);
                const float nx0 = x0 + (l - a0) * kx, nx1 = x0 + (rt - a0) * kx;
                const float ny0 = y0 + (t - b0) * ky, ny1 = y0 + (bt - b0) * ky;
                AddQuad(this, nx0, ny0, nx1, ny1, (l - src.tx + src.px) * rw, (t - src.ty + src.py) * rh,
                        (rt - src.tx + src.px) * rw, (bt - src.ty + src.py) * rh, sx, sy);
                continue;
            }
            const bool single = mode != NINESLICE_REPEAT && mode != NINESLICE_MIRROR;
            const bool mirror = mode == NINESLICE_MIRROR;
            TileAxis tx, ty;
            if (!MakeTileAxis(a0, a1, x0, x1, src.tx, src.tw, single, &tx) ||
                !MakeTileAxis(b0, b1, y0, y1, src.ty, src.th, single, &ty))
                continue;
            // A script can ask for any size: a cell lays at most kMaxCellTiles tiles, rows first.
            if (int64_t(tx.count) * ty.count > kMaxCellTiles)
                ty.count = std::max<int32_t>(1, int32_t(kMaxCellTiles / std::max<int32_t>(tx.count, 1)));
            tx.count = std::min<int32_t>(tx.count, kMaxCellTiles);
            for (int32_t row = 0; row < ty.count; ++row) {
                float qy0, qy1, v0, v1;
                if (!TileSpan(ty, row, mirror, y0, y1, &qy0, &qy1, &v0, &v1)) break;
                for (int32_t col = 0; col < tx.count; ++col) {
                    float qx0, qx1, u0, u1;
                    if (!TileSpan(tx, col, mirror, x0, x1, &qx0, &qx1, &u0, &u1)) break;
                    AddQuad(this, qx0, qy0, qx1, qy1, (u0 + src.px) * rw, (v0 + src.py) * rh, (u1 + src.px) * rw,
                            (v1 + src.py) * rh, sx, sy);
                }
            }
        }
    }
}

void CNineSliceData::EmitCachedGeometry(float x, float y, float angle, uint32_t colour, float alpha,
                                        const CSprite* sprite, bool ignoreOrigin) {
    FrameSource src;
    if (vertexCount == 0 || !SourceOf(sprite, cachedFrame, &src)) return;
    const uint32_t c = ColourWithAlpha(colour, alpha);
    const float z = GR_GetDrawDepth();
    const float ox = ignoreOrigin ? 0.0f : originX, oy = ignoreOrigin ? 0.0f : originY;
    const Placement place{x, y, ox, oy, std::sin(angle * kDegToRad), std::cos(angle * kDegToRad), angle != 0.0f};
    const int32_t perBatch = std::max(GR_D3D_GetMaxBatchVertices() / 3 * 3, 3);
    for (int32_t done = 0; done < vertexCount;) {
        const int32_t n = std::min(perBatch, vertexCount - done);
        auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, src.texture->texture, 24, n));
        if (!v) return;
        for (int32_t k = done; k < done + n; ++k, ++v) {
            float px, py;
            place.Apply(positions[2 * k], positions[2 * k + 1], &px, &py);
            *v = Vertex{texCoords[2 * k], texCoords[2 * k + 1], c, px, py, z};
        }
        done += n;
    }
}
