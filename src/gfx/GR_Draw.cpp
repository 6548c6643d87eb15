/*
 * Turns points, lines, boxes, ellipses, arrows, bars and script-built vertex runs into coloured
 * vertices in the shared batch. Shape calls take the current colour or put their own colours under
 * the current alpha, then go to a few internal builders that reserve vertices and fill them. Round
 * shapes read one table of cosines and sines, which has to be built before a builder runs. Script
 * vertices collect in a single static record between begin and end, so two such primitives cannot
 * be open at once, and they reach the batch in the end call.
 */
#include "gfx/GR_Draw.h"

#include <cmath>

#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Colour.h"
#include "sprites/Sprite_Class.h"
#include "vm/VM_Errors.h"

namespace {

// Shift of one pixel. Most shapes add it to all their coordinates; the rectangle adds it to its
// second corner alone.
constexpr float kOffset = 1.0f;
// Enough for the highest precision, 64, and the extra entry that closes the circle.
constexpr int32_t kCircleRoom = 68;

// The top byte of s_colour is kept equal to s_alpha: setting the colour puts the alpha in, and
// setting the alpha rebuilds the colour.
uint32_t s_colour = 0xFF000000u;
uint32_t s_alpha = 255;
uint32_t s_defaultColour = 0xFFFFFFFFu;

// Holds precision + 1 points around the circle, the last repeating the first, so that loops can
// read entry i + 1 without wrapping. A precision of 0 means the table has not been built.
struct CircleTable {
    int32_t precision = 0;
    float cosines[kCircleRoom];
    float sines[kCircleRoom];
};
CircleTable s_circle;

// The one primitive under construction. Begin resets it, the vertex calls add to it and end copies
// it to the batch.
struct UserPrimitive {
    int32_t kind = 0;
    int32_t count = 0;
    int32_t texture = -1;
    // True when page holds a copied entry, in which case texture coordinates are mapped into that
    // entry's area.
    bool entry = false;
    TexturePageEntry page{};
    float recipWidth = 1.0f, recipHeight = 1.0f;  // of the entry's page
    // Fixed room; AppendVertex drops the vertices that do not fit.
    Vertex24 vertices[kPrimitiveMaxVertices];
};
UserPrimitive s_primitive;

uint32_t AlphaByte(float alpha) {
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 1.0f) return 255;
    return uint32_t(alpha * 255.0f);
}

// A colour under the draw alpha.
uint32_t Drawn(uint32_t colour) { return s_alpha << 24 | (colour & 0xFFFFFFu); }

D3DTexture* White() { return GR_D3D_PlainTexture(); }

// The batch may return null, in which case the callers draw nothing. The 16 and 24 are vertex
// sizes in bytes and must match the structures written through the pointer; the larger one adds
// texture coordinates.
Vertex16* Alloc16(int kind, int n) { return static_cast<Vertex16*>(GR_D3D_AllocVertices(kind, White(), 16, n)); }
Vertex24* Alloc24(int kind, int n) { return static_cast<Vertex24*>(GR_D3D_AllocVertices(kind, White(), 24, n)); }

// The draw depth is read as each vertex is made, so a shape takes the depth in force at the time
// of the call.
Vertex16 V16(float x, float y, uint32_t colour) { return Vertex16{x, y, GR_GetDrawDepth(), colour}; }
Vertex24 V24(float x, float y, uint32_t colour) { return Vertex24{0.0f, 0.0f, colour, x, y, GR_GetDrawDepth()}; }

// A whole coordinate on the far edge reaches just past it, so the pixel it names is covered.
float FarEdge(float v) { return v == std::floor(v) ? v + 0.01f : v; }

void Order(float* a, float* b) {
    if (*a > *b) {
        const float t = *a;
        *a = *b;
        *b = t;
    }
}

// Builds a four-cornered fan by moving both ends half the width to either side, at right angles to
// the line.
void ThickLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The length is a divisor below, so a line with no length, or a NaN one, draws nothing.
    if (!(length > 0.0f)) return;
    x1 += kOffset, y1 += kOffset, x2 += kOffset, y2 += kOffset;
    // For a line from (0, 0) to (10, 0) with width 4, r is 0 and t is 2, so the quad reaches 2
    // above and 2 below the line.
    const float r = dy * width / (2.0f * length), t = dx * width / (2.0f * length);
    Vertex16* v = Alloc16(kPrimTriangleFan, 4);
    if (!v) return;
    v[0] = V16(x1 - r, y1 + t, c1);
    v[1] = V16(x2 - r, y2 + t, c2);
    v[2] = V16(x2 + r, y2 - t, c2);
    v[3] = V16(x1 + r, y1 - t, c1);
}

void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    Vertex16* v = Alloc16(kPrimLineList, 2);
    if (!v) return;
    v[0] = V16(x1 + kOffset, y1 + kOffset, c1);
    v[1] = V16(x2 + kOffset, y2 + kOffset, c2);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
    // An outline needs a fourth vertex, a copy of the first, to close the strip.
    Vertex16* v = Alloc16(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
    if (!v) return;
    v[0] = V16(x1 + kOffset, y1 + kOffset, c1);
    v[1] = V16(x2 + kOffset, y2 + kOffset, c2);
    v[2] = V16(x3 + kOffset, y3 + kOffset, c3);
    if (outline) v[3] = v[0];
}

// The ellipse inside the box; both corners take the offset.
void EllipseShape(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline) {
    x1 += kOffset, y1 += kOffset, x2 += kOffset, y2 += kOffset;
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    // Half sizes are made positive, so corners given in the wrong order still give the same
    // ellipse.
    const float hx = std::fabs(x2 - x1) * 0.5f, hy = std::fabs(y2 - y1) * 0.5f;
    const int32_t p = s_circle.precision;
    const float* cs = s_circle.cosines;
    const float* sn = s_circle.sines;
    if (outline) {
        // The extra vertex uses the table's repeated last entry and closes the outline.
        Vertex16* v = Alloc16(kPrimLineStrip, p + 1);
        if (!v) return;
        for (int32_t i = 0; i <= p; ++i) v[i] = V16(cx + hx * cs[i], cy + hy * sn[i], rim);
        return;
    }
    // The filled form is a list of separate triangles from the centre to each rim segment: 72
    // vertices at precision 24.
    Vertex16* v = Alloc16(kPrimTriangleList, 3 * p);
    if (!v) return;
    for (int32_t i = 0; i < p; ++i, v += 3) {
        v[0] = V16(cx, cy, centre);
        v[1] = V16(cx + hx * cs[i], cy + hy * sn[i], rim);
        v[2] = V16(cx + hx * cs[i + 1], cy + hy * sn[i + 1], rim);
    }
}

// The rectangle with the corner radii; the offset goes onto every edge.
void RoundRectShape(float left, float top, float right, float bottom, float xRadius, float yRadius, uint32_t centre,
                    uint32_t rim, bool outline) {
    left += kOffset, top += kOffset, right += kOffset, bottom += kOffset;
    const float w = right - left, h = bottom - top;
    // A radius cannot exceed the side it rounds. The values act as the full width and height of
    // the corner ellipse, halved below: in a box 100 wide with xRadius 20, the corner centres lie
    // 40 from the middle and the arc adds 10, which reaches the edge at 50.
    const float rx = w < xRadius ? w : xRadius, ry = h < yRadius ? h : yRadius;
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    const float ox = (w - rx) * 0.5f, oy = (h - ry) * 0.5f;
    const float hx = rx * 0.5f, hy = ry * 0.5f;
    // The precision has to be a multiple of four for the quarters to meet the table exactly. The
    // vertices are one for the centre, four arcs of q + 1 and one to close: at precision 24 that
    // is 1 + 28 + 1 = 30, or p + 6.
    const int32_t p = s_circle.precision, q = p / 4;
    Vertex24* v = Alloc24(outline ? kPrimLineStrip : kPrimTriangleFan, p + 6);
    if (!v) return;
    // Quarters of the table around the bottom-right, bottom-left, top-left and top-right centres.
    const float centreX[4] = {cx + ox, cx - ox, cx - ox, cx + ox};
    const float centreY[4] = {cy + oy, cy + oy, cy - oy, cy - oy};
    // Entry 0 is left free and filled last, because for an outline it copies the first rim vertex.
    int32_t n = 1;
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t i = k * q; i <= (k + 1) * q; ++i)
            v[n++] = V24(centreX[k] + hx * s_circle.cosines[i], centreY[k] + hy * s_circle.sines[i], rim);
    v[n] = v[1];
    // A fan starts from the centre. An outline has no centre, so entry 0 doubles the first rim
    // vertex and adds a segment of no length.
    v[0] = outline ? v[1] : V24(cx, cy, centre);
}

// Writes precision + 1 entries, so the value must stay below kCircleRoom; the callers here pass 64
// at most.
void Rebuild(int32_t precision) {
    s_circle.precision = precision;
    for (int32_t i = 0; i <= precision; ++i) {
        const float a = float(2 * i) * 3.1415927f / float(precision);
        s_circle.cosines[i] = std::cos(a);
        s_circle.sines[i] = std::sin(a);
    }
}

// The shape builders read the table without checking it, so public calls for round shapes run this
// first. A precision set earlier is kept.
void EnsureCircleTable() {
    if (s_circle.precision == 0) Rebuild(24);
}

// Vertices beyond the capacity are dropped without an error, and the primitive keeps those it
// already has.
void AppendVertex(float x, float y, float u, float v, uint32_t colour) {
    UserPrimitive& p = s_primitive;
    if (p.count >= kPrimitiveMaxVertices) return;
    p.vertices[p.count++] = Vertex24{u, v, colour, x, y, GR_GetDrawDepth()};
}

}  // namespace

// ---- draw colour and alpha ----

void GR_SetColour(uint32_t colour) { s_colour = Drawn(colour); }
uint32_t GR_GetColour() { return s_colour; }

// The current colour is rebuilt at once, since the shapes read s_colour and not s_alpha on its
// own.
void GR_SetAlpha(float alpha) {
    s_alpha = AlphaByte(alpha);
    s_colour = Drawn(s_colour);
}

// Gives back the stored byte as a fraction, so 0.5 returns as 127 / 255, about 0.498.
float GR_GetAlpha() { return float(s_alpha) / 255.0f; }
uint32_t GR_GetAlphaByte() { return s_alpha; }

// Red is in the lowest byte and blue in the third. Each part keeps its low eight bits, so 256
// becomes 0 and is not held at 255; 255, 128, 0 gives 0x0080FF.
uint32_t GR_MakeColour(int32_t red, int32_t green, int32_t blue) {
    return uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}

// The default is stored as given and also becomes the current colour, under the current alpha.
void GR_SetDefaultColour(uint32_t colour) {
    s_defaultColour = colour;
    GR_SetColour(colour);
}
uint32_t GR_GetDefaultColour() { return s_defaultColour; }
void GR_ResetColour() { GR_SetColour(s_defaultColour); }

// ---- circle table ----

void GR_InitCircleTable() { Rebuild(24); }

// Rounds down to a multiple of four between 4 and 64, as the corners of round rectangles require:
// 30 becomes 28, and 100 becomes 64.
void GR_SetCirclePrecision(int32_t precision) {
    if (precision < 4) precision = 4;
    Rebuild(precision < 65 ? precision / 4 * 4 : 64);
}

// Builds the table if needed, so the answer before the first round shape is 24 and not 0.
int32_t GR_GetCirclePrecision() {
    EnsureCircleTable();
    return s_circle.precision;
}

// ---- clears ----

void GR_Draw_Clear(uint32_t colour) {
    // Pending shapes are sent first, because drawn after the clear they would appear on top of it.
    GR_D3D_FlushBatch();
    GR_D3D_Clear(colour, 1.0f, 0, kClearColour | kClearDepthStencil);
}

// The alpha comes from the argument; the current draw alpha has no effect on a clear.
void GR_Draw_ClearAlpha(uint32_t colour, float alpha) { GR_Draw_Clear(AlphaByte(alpha) << 24 | (colour & 0xFFFFFFu)); }

// ---- shapes ----

void GR_Draw_Point(float x, float y) { GR_Draw_PointColour(x, y, s_colour); }

// The top byte of the given colour is replaced by the draw alpha.
void GR_Draw_PointColour(float x, float y, uint32_t colour) {
    Vertex16* v = Alloc16(kPrimPointList, 1);
    if (v) v[0] = V16(x + kOffset, y + kOffset, Drawn(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) { Line(x1, y1, x2, y2, s_colour, s_colour); }

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    Line(x1, y1, x2, y2, Drawn(colour1), Drawn(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    ThickLine(x1, y1, x2, y2, width, s_colour, s_colour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
    ThickLine(x1, y1, x2, y2, width, Drawn(colour1), Drawn(colour2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, s_colour, s_colour, s_colour, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, Drawn(colour1), Drawn(colour2), Drawn(colour3), outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, s_colour, s_colour, s_colour, s_colour, outline);
}

// The colours go clockwise from the top-left corner. They belong to the sorted corners, so
// swapping x1 and x2 does not mirror them.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline) {
    x2 += kOffset, y2 += kOffset;
    float left = x1, right = x2, top = y1, bottom = y2;
    Order(&left, &right);
    Order(&top, &bottom);
    // With x2 given as 20, the offset makes it 21 and the far edge 21.01.
    right = FarEdge(right);
    bottom = FarEdge(bottom);
    const uint32_t c[4] = {Drawn(colour1), Drawn(colour2), Drawn(colour3), Drawn(colour4)};
    // The fifth vertex repeats the first. It closes the outline, and in the filled fan it adds a
    // triangle with no area.
    Vertex24* v = Alloc24(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
    if (!v) return;
    v[0] = V24(left, top, c[0]);
    v[1] = V24(right, top, c[1]);
    v[2] = V24(right, bottom, c[2]);
    v[3] = V24(left, bottom, c[3]);
    v[4] = v[0];
    if (!outline) return;
    // The line strip leaves corner pixels out on some rasterisers: the corners are drawn too.
    const Vertex24 corners[4] = {v[0], v[1], v[2], v[3]};
    // The corners were copied out beforehand, so nothing is read through v once the batch has been
    // asked for more vertices.
    Vertex24* p = Alloc24(kPrimPointList, 4);
    if (!p) return;
    for (int i = 0; i < 4; ++i) p[i] = corners[i];
}

void GR_Draw_Circle(float x, float y, float radius, bool outline) {
    GR_Draw_CircleColour(x, y, radius, s_colour, s_colour, outline);
}

void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t rim, bool outline) {
    EnsureCircleTable();
    EllipseShape(x - radius, y - radius, x + radius, y + radius, Drawn(centre), Drawn(rim), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_EllipseColour(x1, y1, x2, y2, s_colour, s_colour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline) {
    EnsureCircleTable();
    EllipseShape(x1, y1, x2, y2, Drawn(centre), Drawn(rim), outline);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float xRadius, float yRadius, bool outline) {
    GR_Draw_RoundRectColour(x1, y1, x2, y2, xRadius, yRadius, s_colour, s_colour, outline);
}

// The corners are sorted first so that FarEdge is applied to the right and bottom sides, whichever
// way round they were given.
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xRadius, float yRadius, uint32_t centre,
                             uint32_t rim, bool outline) {
    EnsureCircleTable();
    Order(&x1, &x2);
    Order(&y1, &y2);
    RoundRectShape(x1, y1, FarEdge(x2), FarEdge(y2), xRadius, yRadius, Drawn(centre), Drawn(rim), outline);
}

// A line with a filled triangle at its second end. With no length there is no direction for the
// head, so nothing is drawn.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) return;
    // The head is never longer than the line itself.
    const float s = length < headSize ? length : headSize;
    Line(x1, y1, x2, y2, s_colour, s_colour);
    // Line adds the offset itself, so the head needs it here to stay on the line's end.
    const float tipX = x2 + kOffset, tipY = y2 + kOffset;
    const float backX = tipX - dx * s / length, backY = tipY - dy * s / length;
    // The base of the head is two thirds of its length. From (0, 0) to (30, 0) with a head of 12,
    // the tip is (31, 1) and the base corners are (19, -3) and (19, 5).
    const float sideX = dy * s / (3.0f * length), sideY = -dx * s / (3.0f * length);
    Vertex24* v = Alloc24(kPrimTriangleList, 3);
    if (!v) return;
    v[0] = V24(tipX, tipY, s_colour);
    v[1] = V24(backX + sideX, backY + sideY, s_colour);
    v[2] = V24(backX - sideX, backY - sideY, s_colour);
}

// Two triangles split the box from top-right to bottom-left, one light and one dark, and a face in
// the current colour covers all but a bevel of two pixels. Swapping the shades when up is false
// makes the button look pressed.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t light = up ? 0xFFFFFFu : 0x808080u, dark = up ? 0x808080u : 0xFFFFFFu;
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    GR_Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

// amount is a percentage. The background covers the full box; the bar is the same box cut down to
// its filled part, and when the border is shown it gets one of its own.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                       uint32_t middle, uint32_t maximum, int32_t direction, bool showBack, bool showBorder) {
    if (showBack) {
        GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    if (!(amount > 0.0f)) return;  // NaN draws no bar either
    if (amount > 100.0f) amount = 100.0f;
    const float part = amount / 100.0f;
    // The bar grows from the right for 1, the top for 2, the bottom for 3 and the left otherwise.
    // In a box from 0 to 200 at 25 percent, it covers 0 to 50 by default and 150 to 200 for
    // direction 1.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * part; break;
        case 2: y2 = y1 + (y2 - y1) * part; break;
        case 3: y1 = y2 - (y2 - y1) * part; break;
        default: x2 = x1 + (x2 - x1) * part; break;
    }
    // The colour runs from minimum to middle over the lower half and on to maximum over the upper:
    // 25 is halfway through the first blend, 75 halfway through the second, and 50 is exactly
    // middle.
    const uint32_t colour = amount > 50.0f ? MergeColour(middle, maximum, (amount - 50.0f) / 50.0f)
                                           : MergeColour(minimum, middle, amount / 50.0f);
    GR_Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// ---- primitives built by scripts ----

void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture) {
    UserPrimitive& p = s_primitive;
    p.kind = kind;
    // Vertices left from a primitive that was not ended are dropped here.
    p.count = 0;
    p.entry = false;
    p.texture = -1;
    if (texture == -1) return;
    // The fields were reset before this check, so after the error the record is an empty primitive
    // without a texture, not a leftover of the last one.
    if (!GR_Texture_Exists(texture)) {
        RaiseRuntimeError("Illegal texture supplied.");
        return;
    }
    p.texture = texture;
}

void GR_Draw_PrimitiveBegin(int32_t kind, TexturePageEntry* entry) {
    UserPrimitive& p = s_primitive;
    p.kind = kind;
    p.count = 0;
    p.entry = false;
    p.texture = -1;
    if (!entry) return;
    // The entry is copied, so the mapping of this primitive does not follow later changes to it.
    p.page = TexturePageEntry::Read(entry);
    p.texture = p.page.texture;
    p.entry = true;
    const TextureEntry* t = GR_Texture_Get(p.texture);
    p.recipWidth = t ? t->recipWidth : 1.0f;
    p.recipHeight = t ? t->recipHeight : 1.0f;
}

// Turns coordinates across the entry, 0 to 1, into coordinates on its whole page. With sourceX
// 128, targetWidth 64 and a page 1024 wide, u 0.5 becomes (32 + 128) / 1024 = 0.15625. Without an
// entry the values stay as they are.
void GR_Primitive_MapUV(float* u, float* v) {
    const UserPrimitive& p = s_primitive;
    if (!p.entry) return;
    *u = (*u * float(p.page.targetWidth) + float(p.page.sourceX)) * p.recipWidth;
    *v = (*v * float(p.page.targetHeight) + float(p.page.sourceY)) * p.recipHeight;
}

void GR_Draw_Vertex(float x, float y) { AppendVertex(x, y, 0.0f, 0.0f, s_colour); }

// The alpha argument replaces the draw alpha for this vertex.
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
    AppendVertex(x, y, 0.0f, 0.0f, AlphaByte(alpha) << 24 | (colour & 0xFFFFFFu));
}

void GR_Draw_VertexTexture(float x, float y, float u, float v) {
    GR_Primitive_MapUV(&u, &v);
    AppendVertex(x, y, u, v, s_colour);
}

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    GR_Primitive_MapUV(&u, &v);
    AppendVertex(x, y, u, v, AlphaByte(alpha) << 24 | (colour & 0xFFFFFFu));
}

// Cuts the collected vertices to a count the kind can use and copies them to the batch. The count
// is not reset here, so calling this again before a new begin submits the same vertices.
void GR_Draw_PrimitiveEnd() {
    const UserPrimitive& p = s_primitive;
    const int32_t n = p.count;
    // Lists take only whole primitives: a partial one would shift every later primitive of the
    // batch it joins.
    int32_t submit = 0;
    switch (p.kind) {
        case kPrimPointList: submit = n; break;
        // Seven vertices give three lines and the last one is dropped.
        case kPrimLineList: submit = n / 2 * 2; break;
        // A strip has no whole-group rule, just a minimum: two vertices for a line and, below,
        // three for a triangle.
        case kPrimLineStrip: submit = n >= 2 ? n : 0; break;
        case kPrimTriangleList: submit = n / 3 * 3; break;
        case kPrimTriangleStrip:
        case kPrimTriangleFan: submit = n >= 3 ? n : 0; break;
        // An unknown kind submits nothing.
        default: return;
    }
    if (submit <= 0) return;
    auto* v = static_cast<Vertex24*>(GR_D3D_AllocVertices(p.kind, GR_Texture_GetHandle(p.texture), 24, submit));
    if (!v) return;
    for (int32_t i = 0; i < submit; ++i) v[i] = p.vertices[i];
}
