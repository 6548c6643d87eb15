/*
 * Turns draw requests into quads of six 24-byte vertices written straight into the batch's memory.
 * A draw looks up its texture by id or through a page entry, works out four corner positions, a
 * texture extent from the reciprocal sizes and four corner colours, then reserves vertices and
 * fills them in one of four index orders. Page-entry draws also allow for where the trimmed image
 * sits in its frame, and add corner ids when that mode is on; draws by texture id leave the ids
 * out. GR_QuadColours answers from shared static arrays, so its result is used up before the next
 * call.
 */
#include "gfx/GR_Quad.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "gfx/CameraManager.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "sprites/Sprite_Class.h"

// Read while a draw builds its colours, so a switch affects later draws and not vertices already
// filled.
bool g_CornerIdMode = false;

namespace {

// The field order is the memory layout handed to the batch. The allocation calls pass the stride
// as a literal 24, so a new field means changing those calls along with the assertion below.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(Vertex) == 24);

constexpr uint32_t kCornerBits = 0x00010001u;  // the low bits of red and blue

// Top-left none, top-right red, bottom-right blue, bottom-left both.
void MarkCorners(uint32_t out[4]) {
    // Each corner has both id bits overwritten, so the colour's own low bits are lost. With
    // 0xFF804021 in all four, the results are 0xFF804020, 0xFF804021, 0xFF814020 and 0xFF814021: a
    // change of at most one step in red and blue.
    out[0] &= ~kCornerBits;
    out[1] = (out[1] & ~kCornerBits) | 0x1u;
    out[2] = (out[2] & ~kCornerBits) | 0x10000u;
    out[3] |= kCornerBits;
}

// alpha x 255 truncated; 256 or more gives 255, below 0 (or NaN) gives 0.
uint32_t AlphaTruncated(float alpha) {
    float p = alpha * 255.0f;
    // Written as a negated test so that NaN, which fails every comparison, ends here too and never
    // reaches the integer conversion.
    if (!(p > 0.0f)) return 0;
    if (p >= 255.0f) return 255;
    // Drops the fraction: alpha 0.5 gives 127.5 and so 127.
    return uint32_t(p);
}

// alpha x 255 clamped to 0..255, rounded to the nearest integer with halves to even.
uint32_t AlphaRounded(float alpha) {
    float p = alpha * 255.0f;
    if (!(p > 0.0f)) return 0;
    if (p >= 255.0f) return 255;
    // Alpha 0.5 gives 127.5 and so 128 here, one more than AlphaTruncated. The halves go to even
    // because that is the default rounding mode, which nearbyint follows.
    return uint32_t(std::nearbyint(p));
}

// The colour's own top byte is discarded. The alpha must already be in 0..255, as the shift would
// push higher bits out: 256 would come out as 0.
uint32_t WithAlpha(uint32_t colour, uint32_t alphaByte) { return alphaByte << 24 | (colour & 0xFFFFFFu); }

// Ready-made corner colours for white, with and without corner ids, for the alpha they were last
// built with. The starting values are those of alpha 1, so opaque white needs no work from the
// first draw on.
struct WhiteCache {
    float alpha = 1.0f;
    uint32_t plain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t ids[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
};
WhiteCache s_white;
// Rewritten by each GR_QuadColours call with a colour other than white.
uint32_t s_colours[4];

// A page entry's fields; a target width or height of 0 is stored back into the entry as 1 (the
// entry lies in the data image at any alignment, so fields are copied, never dereferenced).
bool ReadEntry(TexturePageEntry* at, TexturePageEntry* e, TextureEntry** texture) {
    if (!at) return false;
    *e = TexturePageEntry::Read(at);
    const uint16_t one = 1;
    // The part draw divides by the target size, so a 0 must be gone before the entry is used.
    // Changing both the stored entry and the local copy keeps the two in agreement.
    if (e->targetWidth == 0) {
        std::memcpy(reinterpret_cast<uint8_t*>(at) + offsetof(TexturePageEntry, targetWidth), &one, 2);
        e->targetWidth = 1;
    }
    if (e->targetHeight == 0) {
        std::memcpy(reinterpret_cast<uint8_t*>(at) + offsetof(TexturePageEntry, targetHeight), &one, 2);
        e->targetHeight = 1;
    }
    *texture = GR_Texture_Get(e->texture);
    return *texture != nullptr;
}

// A turn prepared once for the four corners of a quad. With on false, Place ignores s and c.
struct Rotation {
    bool on;
    float s, c;
};
// The threshold is in radians and differs between callers: 0.001 for most draws, 0.0001 for those
// with four colours. An angle below it counts as no turn at all.
Rotation RotationFor(float angle, float threshold) {
    if (std::fabs(angle) < threshold) return Rotation{false, 0.0f, 1.0f};
    return Rotation{true, std::sin(angle), std::cos(angle)};
}

// The screen position of offset (dx, dy) from (x, y).
void Place(const Rotation& r, float x, float y, float dx, float dy, float* ox, float* oy) {
    // Unturned corners are plain sums, free of rounding from the sine and cosine. Otherwise, since
    // y grows downwards, the sine is subtracted in y: a quarter turn takes the offset (10, 0) to
    // (0, -10), up the screen, which is counter-clockwise.
    if (!r.on) {
        *ox = x + dx;
        *oy = y + dy;
        return;
    }
    *ox = x + dx * r.c + dy * r.s;
    *oy = y - dx * r.s + dy * r.c;
}

// The four corners of the offset box (left, top)-(right, bottom) around (x, y).
void Corners(const Rotation& r, float x, float y, float left, float top, float right, float bottom, float cx[4],
             float cy[4]) {
    // The order top-left, top-right, bottom-right, bottom-left is shared with the texture
    // coordinates and colours in FillQuad and with MarkCorners. Changing it in one place would
    // attach colours or texture to the wrong corners.
    Place(r, x, y, left, top, &cx[0], &cy[0]);
    Place(r, x, y, right, top, &cx[1], &cy[1]);
    Place(r, x, y, right, bottom, &cx[2], &cy[2]);
    Place(r, x, y, left, bottom, &cx[3], &cy[3]);
}

// The two triangles of a quad as corner indices (top-left 0, top-right 1, bottom-right 2,
// bottom-left 3): the standard order, the part draw's, a fan's, and the tiled page draw's. The
// standard and tiled orders repeat the third vertex fourth and the first sixth, the batch's quad
// form (drawn as four vertices a quad); the other two keep the split the draws had.
constexpr int kStandardOrder[6] = {0, 1, 2, 2, 3, 0};
// This order and the tiled one split the quad from top-right to bottom-left, the standard and fan
// orders from top-left to bottom-right. The split shows when corner colours differ, because each
// triangle blends only its own three.
constexpr int kPartOrder[6] = {0, 1, 3, 1, 2, 3};
constexpr int kFanOrder[6] = {0, 1, 2, 0, 2, 3};
constexpr int kTiledOrder[6] = {3, 0, 1, 1, 2, 3};

// Six vertices of a quad with its corners, texture extent and corner colours.
void FillQuad(Vertex* v, const float cx[4], const float cy[4], float u0, float v0, float u1, float v1,
              const uint32_t colours[4], const int order[6], float z) {
    // The extent spread over the corners: u1 belongs to the two right ones, v1 to the two bottom
    // ones.
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 6; ++k) {
        // One corner index picks position, texture coordinate and colour together, so an order can
        // change how the quad is split but never what a corner carries.
        const int c = order[k];
        v[k] = Vertex{us[c], vs[c], colours[c], cx[c], cy[c], z};
    }
}

void Emit(D3DTexture* texture, const float cx[4], const float cy[4], float u0, float v0, float u1, float v1,
          const uint32_t colours[4]) {
    GR_EmitTexturedQuad(texture, cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], cx[3], cy[3], u0, v0, u1, v1, colours);
}

void FillColours(uint32_t out[4], uint32_t colour, uint32_t alphaByte) {
    out[0] = out[1] = out[2] = out[3] = WithAlpha(colour, alphaByte);
}

// The part of the untrimmed frame (left, top, width, height) that lies on the trimmed image,
// with (x, y) moved to where that part starts. False when nothing is left.
struct Part {
    // The rectangle is in unscaled frame pixels, while x and y are on screen. After ClipPart, left
    // and top count from the trimmed image's edge instead of the frame's.
    float left, top, width, height, x, y;
};
// Cuts the left and top sides first, then the right and bottom. Take targetX 10, targetWidth 20, a
// part with left 4 and width 16, scale 2 and no angle: 6 empty columns go, leaving width 10 and
// left 0, and x moves 12 to the right so the image stays where the whole frame would have put it.
bool ClipPart(const TexturePageEntry& e, float angle, float xScale, float yScale, Part* p) {
    const float s = std::sin(angle), c = std::cos(angle);
    const float tx = float(e.targetX), ty = float(e.targetY);
    if (p->left < tx) {
        const float d = tx - p->left;
        p->width -= d;
        p->x += d * c * xScale;
        p->y -= d * s * yScale;
        p->left = 0.0f;
    } else {
        // The part starts inside the image, so only the origin of the count changes: left 14 with
        // targetX 10 becomes 4.
        p->left -= tx;
    }
    if (p->top < ty) {
        const float d = ty - p->top;
        p->height -= d;
        p->x += d * s * xScale;
        p->y += d * c * yScale;
        p->top = 0.0f;
    } else {
        p->top -= ty;
    }
    const float tw = float(e.targetWidth), th = float(e.targetHeight);
    // Needs left already counted from the image: with an image 20 wide and left 4, a width of 30
    // becomes 16.
    if (p->width > tw - p->left) p->width = tw - p->left;
    if (p->height > th - p->top) p->height = th - p->top;
    // A part wholly outside the image ends with a zero or negative size, so this one test covers a
    // miss on any side.
    return p->width > 0.0f && p->height > 0.0f;
}

// A whole texture whose entry has no size draws as 8 x 8.
void SizeEmptyEntry(TextureEntry* t) {
    // The size is written into the texture's entry, so later draws see it as well. The reciprocals
    // must be set with it: 8 x 0.125 is 1, which makes the draw span the full texture.
    if (t->width != 0 && t->height != 0) return;
    t->width = 8;
    t->height = 8;
    t->recipWidth = 0.125f;
    t->recipHeight = 0.125f;
}

// The texture rectangle (left, top, width, height) with its top-left corner at (x, y).
void DrawTexturePart(TextureEntry* t, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, float threshold, const uint32_t colours[4]) {
    // The offsets start at 0, so the turn pivots on the part's top-left corner. The rectangle is
    // not clipped to the texture: one reaching past its edge gives coordinates outside 0..1.
    const Rotation r = RotationFor(angle, threshold);
    float cx[4], cy[4];
    Corners(r, x, y, 0.0f, 0.0f, width * xScale, height * yScale, cx, cy);
    Emit(t->texture, cx, cy, left * t->recipWidth, top * t->recipHeight, (left + width) * t->recipWidth,
         (top + height) * t->recipHeight, colours);
}

}  // namespace

const uint32_t* GR_QuadColours(uint32_t colour, float alpha) {
    if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
        // Alpha changes up to 0.0001, a small fraction of one byte step, keep the arrays as they
        // are. On a refill both are rebuilt, so switching corner-id mode between two draws at the
        // same alpha still finds the right one.
        if (std::fabs(alpha - s_white.alpha) > 0.0001f) {
            s_white.alpha = alpha;
            FillColours(s_white.plain, 0xFFFFFFu, AlphaTruncated(alpha));
            FillColours(s_white.ids, 0xFFFFFFu, AlphaTruncated(alpha));
            MarkCorners(s_white.ids);
        }
        return g_CornerIdMode ? s_white.ids : s_white.plain;
    }
    // Other colours are built afresh on each call, in an array separate from the white ones.
    FillColours(s_colours, colour, AlphaTruncated(alpha));
    if (g_CornerIdMode) MarkCorners(s_colours);
    return s_colours;
}

void GR_EmitTexturedQuad(D3DTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float uMin, float vMin, float uMax, float vMax, const uint32_t colours[4]) {
    // The draw depth is read now and stored in each vertex, so a later depth change leaves this
    // quad alone. If the batch gives no room the quad is dropped without a report to the caller.
    auto* v = static_cast<Vertex*>(GR_D3D_AllocQuads(texture, 24, 1));
    if (!v) return;
    const float cx[4] = {x1, x2, x3, x4}, cy[4] = {y1, y2, y3, y4};
    FillQuad(v, cx, cy, uMin, vMin, uMax, vMax, colours, kStandardOrder, GR_GetDrawDepth());
}

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha) {
    TextureEntry* t = GR_Texture_Get(id);
    if (!t) return false;
    SizeEmptyEntry(t);
    // The origin is the texture point that lands on (x, y), and the turn pivots there. A texture
    // 64 wide with origin 32 and scale 2 spans -64 to 64 around x.
    const float left = -xOrigin * xScale, top = -yOrigin * yScale;
    float cx[4], cy[4];
    Corners(RotationFor(angle, 0.001f), x, y, left, top, left + float(t->width) * xScale,
            top + float(t->height) * yScale, cx, cy);
    uint32_t colours[4];
    FillColours(colours, colour, AlphaTruncated(alpha));
    Emit(t->texture, cx, cy, 0.0f, 0.0f, float(t->width) * t->recipWidth, float(t->height) * t->recipHeight, colours);
    return true;
}

bool GR_TPE_Draw(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                 float yScale, float angle, uint32_t colour, float alpha) {
    TexturePageEntry e;
    TextureEntry* t;
    if (!ReadEntry(entry, &e, &t)) return false;
    // The origin is given in the untrimmed frame, so the trimmed image's offset is taken off it
    // first: origin 16, targetX 4 and scale 2 put the left edge 24 pixels before x.
    const float left = -(xOrigin - float(e.targetX)) * xScale;
    const float top = -(yOrigin - float(e.targetY)) * yScale;
    float cx[4], cy[4];
    Corners(RotationFor(angle, 0.001f), x, y, left, top, left + float(e.targetWidth) * xScale,
            top + float(e.targetHeight) * yScale, cx, cy);
    // The corners use the target size and the texture extent the source size, so an image stored
    // at another scale on its page is stretched back to its frame size.
    Emit(t->texture, cx, cy, float(e.sourceX) * t->recipWidth, float(e.sourceY) * t->recipHeight,
         float(e.sourceX + e.sourceWidth) * t->recipWidth, float(e.sourceY + e.sourceHeight) * t->recipHeight,
         GR_QuadColours(colour, alpha));
    return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    TextureEntry* t = GR_Texture_Get(id);
    if (!t) return false;
    uint32_t colours[4];
    FillColours(colours, colour, AlphaTruncated(alpha));
    // Drawn as given, with no origin: (x, y) is both the part's corner and the pivot.
    DrawTexturePart(t, left, top, width, height, x, y, xScale, yScale, angle, 0.001f, colours);
    return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
    TextureEntry* t = GR_Texture_Get(id);
    if (!t) return false;
    // One alpha serves all four corners; any top byte in the colours passed in is replaced.
    const uint32_t a = AlphaTruncated(alpha);
    const uint32_t colours[4] = {WithAlpha(colour1, a), WithAlpha(colour2, a), WithAlpha(colour3, a), WithAlpha(colour4, a)};
    // The finer threshold means an angle of 0.0005 is turned here but drawn straight by
    // GR_Texture_DrawPart.
    DrawTexturePart(t, left, top, width, height, x, y, xScale, yScale, angle, 0.0001f, colours);
    return true;
}

bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    TexturePageEntry e;
    TextureEntry* t;
    if (!ReadEntry(entry, &e, &t)) return false;
    Part p{left, top, width, height, x, y};
    // Nothing visible is left, yet the entry was valid, so the answer is still true.
    if (!ClipPart(e, angle, xScale, yScale, &p)) return true;
    const Rotation r = RotationFor(angle, 0.001f);
    float cx[4], cy[4];
    Corners(r, p.x, p.y, 0.0f, 0.0f, p.width * xScale, p.height * yScale, cx, cy);
    // The trimmed image may be stored scaled on its page: target pixels map through the ratio.
    const float rx = float(e.sourceWidth) / float(e.targetWidth), ry = float(e.sourceHeight) / float(e.targetHeight);
    // With a source 50 wide for a target 100 wide the ratio is 0.5, so left 20 starts 10 texels
    // into the source rectangle.
    const float u0 = (float(e.sourceX) + p.left * rx) * t->recipWidth;
    const float v0 = (float(e.sourceY) + p.top * ry) * t->recipHeight;
    const float u1 = u0 + p.width * rx * t->recipWidth;
    const float v1 = v0 + p.height * ry * t->recipHeight;
    const uint32_t* c = GR_QuadColours(colour, alpha);
    // kPartOrder does not have the repeated vertices of the batch's quad form, so this asks for
    // six plain triangle-list vertices instead of going through Emit.
    auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, t->texture, 24, 6));
    if (v) FillQuad(v, cx, cy, u0, v0, u1, v1, c, kPartOrder, GR_GetDrawDepth());
    return true;
}

bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                        float y, float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4, float alpha) {
    TexturePageEntry e;
    TextureEntry* t;
    if (!ReadEntry(entry, &e, &t)) return false;
    Part p{left, top, width, height, x, y};
    if (!ClipPart(e, angle, xScale, yScale, &p)) return true;
    float cx[4], cy[4];
    Corners(RotationFor(angle, 0.0001f), p.x, p.y, 0.0f, 0.0f, p.width * xScale, p.height * yScale, cx, cy);
    // Rounded, where the one-colour page draws truncate: alpha 0.5 gives 128 here and 127 there.
    const uint32_t a = AlphaRounded(alpha);
    uint32_t colours[4] = {WithAlpha(colour1, a), WithAlpha(colour2, a), WithAlpha(colour3, a), WithAlpha(colour4, a)};
    // Four separate colours cannot go through GR_QuadColours, so the corner ids are added here.
    if (g_CornerIdMode) MarkCorners(colours);
    Emit(t->texture, cx, cy, (float(e.sourceX) + p.left) * t->recipWidth, (float(e.sourceY) + p.top) * t->recipHeight,
         (float(e.sourceX) + p.left + p.width) * t->recipWidth, (float(e.sourceY) + p.top + p.height) * t->recipHeight,
         colours);
    return true;
}

bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha) {
    TexturePageEntry e;
    TextureEntry* t;
    if (!ReadEntry(entry, &e, &t)) return false;
    // The trimmed image itself fills the four points. Its offset within the frame plays no part,
    // so empty margins of the frame are not kept.
    GR_EmitTexturedQuad(t->texture, x1, y1, x2, y2, x3, y3, x4, y4, float(e.sourceX) * t->recipWidth,
                        float(e.sourceY) * t->recipHeight, float(e.sourceX + e.sourceWidth) * t->recipWidth,
                        float(e.sourceY + e.sourceHeight) * t->recipHeight, GR_QuadColours(colour, alpha));
    return true;
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y) {
    TextureEntry* t = GR_Texture_Get(id);
    if (!t) return false;
    const float w = float(t->width), h = float(t->height);
    const float cx[4] = {x, x + w, x + w, x}, cy[4] = {y, y, y + h, y + h};
    uint32_t colours[4];
    // Takes the global draw alpha as a ready byte, so no float conversion is involved.
    FillColours(colours, 0xFFFFFFu, GR_GetAlphaByte());
    Emit(t->texture, cx, cy, 0.0f, 0.0f, w * t->recipWidth, h * t->recipHeight, colours);
    return true;
}

bool GR_TPE_DrawSimple(TexturePageEntry* entry, float x, float y) {
    TexturePageEntry e;
    TextureEntry* t;
    if (!ReadEntry(entry, &e, &t)) return false;
    // (x, y) is the corner of the untrimmed frame; the visible image starts at its target offset
    // from there.
    const float x0 = x + float(e.targetX), y0 = y + float(e.targetY);
    const float x1 = x0 + float(e.targetWidth), y1 = y0 + float(e.targetHeight);
    const float cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
    // The draw alpha as its byte: a trip through a float could lose one from it.
    uint32_t colours[4];
    FillColours(colours, 0xFFFFFFu, GR_GetAlphaByte());
    if (g_CornerIdMode) MarkCorners(colours);
    Emit(t->texture, cx, cy, float(e.sourceX) * t->recipWidth, float(e.sourceY) * t->recipHeight,
         float(e.sourceX + e.sourceWidth) * t->recipWidth, float(e.sourceY + e.sourceHeight) * t->recipHeight, colours);
    return true;
}

namespace {
// The first tile position along one axis: the position brought into the tile grid just before
// the area's start (with the tiling flag), or the position itself.
int32_t FirstTile(float position, bool tiled, int32_t tile, float areaStart) {
    const float rounded = std::nearbyint(position);
    // Keeps the conversion below within 32 bits. NaN and infinities fail the test as well and
    // start at 0.
    if (!(std::fabs(rounded) < 2.0e9f)) return 0;
    int32_t start = int32_t(rounded);
    if (!tiled) return start;
    // The remainder keeps the sign of the position, and a positive one steps back a tile so that
    // the grid starts at or before 0. Position 100 with tile 32 gives 4, then -28; if the area
    // starts at 50, the loop moves that on to 36, whose tile covers 50. The tile must be at least
    // 1, which the caller has checked.
    start %= tile;
    if (start >= 1) start -= tile;
    while (areaStart > float(start + tile)) start += tile;
    return start;
}
}  // namespace

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool horizontal, bool vertical, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha) {
    TextureEntry* t = GR_Texture_Get(id);
    if (!t) return false;
    const float width = float(t->width), height = float(t->height);
    const float tw = width * xScale, th = height * yScale;
    if (!(tw >= 1.0f && th >= 1.0f)) return false;  // a tile of no whole pixel
    // Sizes from here up might not fit the 32-bit steps below. The texture was valid, so the
    // answer is true with nothing drawn.
    if (!(tw < 2.0e9f && th < 2.0e9f)) return true;
    // The step is a whole number of pixels while the quad keeps its exact size: a texture 10 wide
    // at scale 1.55 steps by 15 but draws 15.5, so neighbours overlap by half a pixel and leave no
    // gap.
    const int32_t tileW = int32_t(tw), tileH = int32_t(th);
    uint32_t colours[4];
    FillColours(colours, colour, AlphaRounded(alpha));
    // Edges relative to a grid position, worked out once because they are the same for every tile.
    const float leftOff = -xScale * xOrigin, rightOff = width * xScale + leftOff;
    const float topOff = -yScale * yOrigin, bottomOff = height * yScale + topOff;
    const float uMax = width * t->recipWidth, vMax = height * t->recipHeight;
    const float z = GR_GetDrawDepth();
    const float areaRight = areaLeft + areaWidth, areaBottom = areaTop + areaHeight;
    // Each tile is the fan (0, 1, 2, 3) written as the two triangles it stands for, so a whole
    // area of tiles shares one batch.
    for (int32_t col = FirstTile(x, horizontal, tileW, areaLeft); areaRight > float(col); col += tileW) {
        for (int32_t row = FirstTile(y, vertical, tileH, areaTop); row < areaBottom; row += tileH) {
            auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, t->texture, 24, 6));
            // Tiles already written stay in the batch; the rest are given up.
            if (!v) return true;
            const float l = float(col) + leftOff, r = float(col) + rightOff;
            const float tp = float(row) + topOff, b = float(row) + bottomOff;
            const float cx[4] = {l, r, r, l}, cy[4] = {tp, tp, b, b};
            FillQuad(v, cx, cy, 0.0f, 0.0f, uMax, vMax, colours, kFanOrder, z);
            // Without the flag the axis gets a single copy at the rounded position, drawn only if
            // that position lies before the area's far edge.
            if (!vertical) break;
        }
        if (!horizontal) break;
    }
    return true;
}

bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool horizontal, bool vertical, uint32_t colour, float alpha) {
    // The negated comparisons turn away NaN as well as zero, negative and tiny scales, which would
    // make the tile steps below useless.
    if (!entry || !(xScale >= 0.0001f) || !(yScale >= 0.0001f)) return false;
    TexturePageEntry e;
    TextureEntry* t;
    if (!ReadEntry(entry, &e, &t)) return false;
    // Through a 3D camera the view bounds say nothing about what is seen: one copy.
    const CCamera* camera = g_CameraManager.GetActive();
    const bool camera3D = camera && !camera->Is2D() && g_GfxHost.newerFormat && g_GfxHost.newerFormat();
    if (camera3D || (!horizontal && !vertical))
        return GR_TPE_Draw(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
    // The bounds must be brought up to date before they are read, as they decide how many copies
    // are made.
    GR_UpdateViewBounds();
    const GRIntRect view = GR_GetViewBounds();
    // The step is the untrimmed frame size, while each quad is only the trimmed image. Copies
    // therefore keep the empty margins the frame had.
    const float tileW = float(e.boundingWidth) * xScale, tileH = float(e.boundingHeight) * yScale;
    if (!(tileW > 0.0f) || !(tileH > 0.0f)) return true;
    // Counts in 64 bits: a tiny tile over a wide view must not wrap.
    auto count = [](float n) { return n < 1.0f ? int64_t(1) : n > 1.0e9f ? int64_t(1000000000) : int64_t(n); };
    float startX = x, startY = y;
    int64_t columns = 1, rows = 1;
    if (horizontal) {
        // Moves the start into the grid just before the view: with x 100, view left 0 and a tile
        // of 64, the remainder is 36 and the start -28. The remainder may also be negative, so the
        // start can lie almost two tiles before the edge, which is why the count adds two. A view
        // 1000 wide then gets (1000 + 63) / 64 + 2, cut to 18 columns.
        startX = std::fmod(x - float(view.left), tileW) + float(view.left) - tileW;
        columns = count((float(view.right - view.left) + tileW - 1.0f) / tileW + 2.0f);
    }
    if (vertical) {
        startY = std::fmod(y - float(view.top), tileH) + float(view.top) - tileH;
        rows = count((float(view.bottom - view.top) + tileH - 1.0f) / tileH + 2.0f);
    }
    const float u0 = float(e.sourceX) * t->recipWidth, v0 = float(e.sourceY) * t->recipHeight;
    const float u1 = float(e.sourceX + e.sourceWidth) * t->recipWidth;
    const float v1 = float(e.sourceY + e.sourceHeight) * t->recipHeight;
    const float w = float(e.targetWidth) * xScale, h = float(e.targetHeight) * yScale;
    // The trimmed image's scaled offset is added once to the start, so it applies to each copy.
    const float offX = startX + float(e.targetX) * xScale, offY = startY + float(e.targetY) * yScale;
    // Its vertices take the colours in their own order: bottom-left the first, top-left the
    // second, top-right the third, bottom-right the fourth.
    const uint32_t* q = GR_QuadColours(colour, alpha);
    const uint32_t colours[4] = {q[1], q[2], q[3], q[0]};
    const float z = GR_GetDrawDepth();
    // Whole quads only, so that no tile is split between two reservations: a limit of 1000
    // vertices gives runs of 996, or 166 quads.
    const int64_t maxRun = GR_D3D_GetMaxBatchVertices() / 6 * 6;
    // With each count capped at 1000000000 the product is at most 6 x 10^18, which still fits in
    // 64 bits.
    int64_t remaining = rows * columns * 6;
    int64_t tile = 0;
    while (remaining > 0) {
        const int64_t run = remaining < maxRun ? remaining : maxRun;
        auto* v = static_cast<Vertex*>(GR_D3D_AllocQuads(t->texture, 24, int(run / 6)));
        if (!v) return true;
        // The tile number carries on from one run to the next and gives the cell row by row: with
        // 18 columns, tile 20 is column 2 of row 1.
        for (int64_t k = 0; k < run / 6; ++k, ++tile, v += 6) {
            const float l = offX + float(tile % columns) * tileW, tp = offY + float(tile / columns) * tileH;
            const float cx[4] = {l, l + w, l + w, l}, cy[4] = {tp, tp, tp + h, tp + h};
            FillQuad(v, cx, cy, u0, v0, u1, v1, colours, kTiledOrder, z);
        }
        remaining -= run;
    }
    return true;
}
