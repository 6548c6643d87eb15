// A line of text laid out glyph by glyph. The plain and transformed forms write their glyph quads
// straight into the batch with one set of corner colours per line; the colour forms blend the
// four colours across the line's summed advance and go through the general quad routines. A
// sprite font draws one frame of its sprite per glyph through the sprite's own draws and applies
// no kerning. Every lookup goes through FindGlyph, so a TrueType font's glyphs enter its
// cache here, before any vertex of the glyph is reserved.
#include <cmath>
#include <cstring>

#include "gfx/Font.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Texture.h"
#include "platform/Colour.h"
#include "sprites/Sprite_Main.h"

namespace {

// The angle arguments are in degrees. The glyph branches turn them into radians with this factor
// before taking the sine and cosine, while the sprite branches pass the degrees on unchanged.
constexpr float kDegToRad = 0.017453292f;

// The texture glyph quads sample: the page entry's texture (texels from its source position) or
// the font's own texture (the glyph cache).
struct GlyphPage {
    D3DTexture* texture = nullptr;
    // Reciprocal texture size, which turns texel positions into texture coordinates.
    float rw = 1.0f, rh = 1.0f;
    float ox = 0.0f, oy = 0.0f;
    // Extra texels sampled on every side, taken from texelMargin when the font has a page entry
    // and 0 otherwise.
    float margin = 0.0f;
};

// The glyph's quad with corners top-left, top-right, bottom-right, bottom-left, sampling the
// glyph and its one-texel border (and the margin).
void EmitGlyph(const float cx[4], const float cy[4], const GlyphPage& p, const FontGlyph* g,
               const uint32_t colours[4]) {
    // With g->x 10, width 8, a page origin of 100 and no margin, the quad samples texels 109 to
    // 119 across: the eight of the glyph and one on each side. The destination quad must span
    // width + 2 to match.
    GR_EmitTexturedQuad(p.texture, cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], cx[3], cy[3],
                        (p.ox + float(g->x) - 1.0f - p.margin) * p.rw,
                        (p.oy + float(g->y) - 1.0f - p.margin) * p.rh,
                        (p.ox + float(g->x) + float(g->width) + 1.0f + p.margin) * p.rw,
                        (p.oy + float(g->y) + float(g->height) + 1.0f + p.margin) * p.rh, colours);
}

// An unturned glyph quad from its border corner (qx, qy), reaching the margin m further out.
void EmitUpright(const GlyphPage& p, const FontGlyph* g, float qx, float qy, float sx, float sy, float m,
                 const uint32_t colours[4]) {
    // The border texels scale with the glyph but the margin m does not. With qx 50, width 8, sx 2
    // and m 0, the quad runs from 50 to 50 + 10 * 2 = 70.
    const float left = qx - m, top = qy - m;
    const float right = qx + float(g->width + 2) * sx + m, bottom = qy + float(g->height + 2) * sy + m;
    const float cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};
    EmitGlyph(cx, cy, p, g, colours);
}

// Blend fractions of a run of advances; a line that advances nowhere blends nothing.
float Fraction(float part, float whole) { return whole != 0.0f ? part / whole : 0.0f; }

// The given colours run top-left, top-right, bottom-right, bottom-left, so c[0] to c[1] is the
// line's top edge and c[3] to c[2] its bottom edge. f0 and f1 are the glyph's left and right
// positions along the line. For two glyphs advancing 10 and 30 they are 0 and 0.25, then 0.25 and
// 1, so neighbours have the same colours where they meet.
void BlendColours(uint32_t out[4], const uint32_t c[4], float f0, float f1) {
    out[0] = MergeColour(c[0], c[1], f0);
    out[1] = MergeColour(c[0], c[1], f1);
    out[2] = MergeColour(c[3], c[2], f1);
    out[3] = MergeColour(c[3], c[2], f0);
}

}  // namespace

// Finds what the glyph quads sample. A page entry overrides the font's own textureId and shifts
// the origin to the entry's place on its page; without one the origin stays 0, 0.
bool CFontQV::PageTexture(D3DTexture** texture, float* recipWidth, float* recipHeight, float* originX,
                          float* originY) const {
    int32_t id = textureId;
    *originX = *originY = 0.0f;
    if (page) {
        const TexturePageEntry e = TexturePageEntry::Read(page);
        id = e.texture;
        *originX = float(e.sourceX);
        *originY = float(e.sourceY);
    }
    const TextureEntry* t = GR_Texture_Get(id);
    // On failure the origin has been written but the texture and the reciprocals have not, so
    // callers must stop on false.
    if (!t) return false;
    *texture = t->texture;
    *recipWidth = t->recipWidth;
    *recipHeight = t->recipHeight;
    return true;
}

// A kerning pair is stored with the later glyph and looked up by the earlier character. The amount
// is unscaled, so the caller multiplies it by its own scale. The first glyph of a line has no
// predecessor and gets 0.
int32_t CFontQV::KernAfter(const FontGlyph* previous, const FontGlyph* glyph) const {
    if (!previous || glyph->kerningCount <= 0) return 0;
    const FontKerningPair* k = FindKerning(previous->ch, glyph);
    return k ? k->amount : 0;
}

// Sums the advances at the font's own xScale, without kerning. Null text measures 0, and a
// character without a glyph adds nothing.
int32_t CFontQV::TextWidth(const uint32_t* text) {
    int32_t w = 0;
    for (int32_t i = 0; text && text[i]; ++i) {
        const FontGlyph* g = FindGlyph(text[i]);
        // The total is cut to a whole number after every glyph, not once at the end: two advances
        // of 5 at xScale 1.5 give 7, then 14, not 15.
        w = int32_t(float(g ? g->shift : 0) * xScale + float(w));
    }
    return w;
}

void CFontQV::DrawText(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
    if (!text) return;
    float X = x;
    // The ascender offset is scaled and taken off once, so the whole line shares one Y.
    const float Y = y - float(ascenderOffset) * yScale;
    if (spriteIndex >= 0) {
        const CSprite* s = Sprite_Get(spriteIndex);
        if (!s) return;
        for (int32_t i = 0; text[i]; ++i) {
            const FontGlyph* g = FindGlyph(text[i]);
            if (!g) continue;
            // A space moves the pen but draws no frame. For a sprite font the glyph's width field
            // carries the frame to draw.
            if (g->ch != ' ')
                s->Draw(float(g->width), X + float(g->offset) * xScale, Y, xScale, yScale, 0.0f, colour,
                        alpha);
            X += float(g->shift) * xScale;
        }
        return;
    }
    GlyphPage p;
    if (!PageTexture(&p.texture, &p.rw, &p.rh, &p.ox, &p.oy)) return;
    p.margin = page ? texelMargin : 0.0f;
    const float m = texelMargin;
    uint32_t colours[4];
    // Copied into a local array, so the loop below does not depend on how long the returned
    // colours keep their values.
    std::memcpy(colours, GR_QuadColours(colour, alpha), sizeof colours);
    const FontGlyph* previous = nullptr;
    for (int32_t i = 0; text[i]; ++i) {
        const FontGlyph* g = FindGlyph(text[i]);
        if (g) X += float(KernAfter(previous, g)) * xScale;
        // Set before the null check, so a character without a glyph breaks the pair and the glyph
        // after it gets no kerning.
        previous = g;
        if (!g) continue;
        // The quad starts one pixel early to make room for the border. At scale 1 with X 100 and
        // offset 2 it starts at 101, and the glyph's own texels begin at 102.
        EmitUpright(p, g, X + float(g->offset) * xScale - 1.0f, Y - 1.0f, xScale, yScale, m, colours);
        X += float(g->shift) * xScale;
    }
}

void CFontQV::DrawTextColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) {
    if (!text) return;
    const uint32_t given[4] = {c1, c2, c3, c4};
    // W is the sum of the shifts without kerning, and T below adds up the same shifts. Kerning
    // moves X alone, so it does not disturb the blend.
    const float W = float(TextWidth(text));
    float T = 0.0f, X = x;
    const float Y = y - float(ascenderOffset) * yScale;
    const CSprite* s = nullptr;
    // s stays null for a font without a sprite, and the loop uses that to choose its branch. A
    // sprite font whose sprite is not found draws nothing.
    if (spriteIndex >= 0 && !(s = Sprite_Get(spriteIndex))) return;
    const FontGlyph* previous = nullptr;
    for (int32_t i = 0; text[i]; ++i) {
        const FontGlyph* g = FindGlyph(text[i]);
        // Skipped before previous is touched, so the glyphs on either side of a missing one are
        // kerned as neighbours.
        if (!g) continue;
        if (!s) X += float(KernAfter(previous, g)) * xScale;
        previous = g;
        const float step = float(g->shift) * xScale;
        uint32_t colours[4];
        BlendColours(colours, given, Fraction(T, W), Fraction(step + T, W));
        if (s) {
            if (g->ch != ' ')
                s->DrawGeneral(g->width, 0.0f, 0.0f, float(s->width), float(s->height),
                               X + float(g->offset) * xScale, Y, xScale, yScale, 0.0f, colours[0], colours[1],
                               colours[2], colours[3], alpha);
        } else if (page) {
            // The source rectangle takes in the one-texel border, hence x - 1 and width + 2, and
            // the destination steps back by one to keep the glyph in place.
            GR_TPE_DrawGeneral(page, float(g->x - 1), float(g->y - 1), float(g->width + 2),
                               float(g->height + 2), X + float(g->offset) * xScale - 1.0f, Y - 1.0f, xScale,
                               yScale, 0.0f, colours[0], colours[1], colours[2], colours[3], alpha);
        } else {
            GR_Texture_DrawGeneral(textureId, float(g->x - 1), float(g->y - 1), float(g->width + 2),
                                   float(g->height + 2), X + float(g->offset) * xScale - 1.0f, Y - 1.0f, 1.0f,
                                   1.0f, 0.0f, colours[0], colours[1], colours[2], colours[3], alpha);
        }
        X += step;
        T += step;
    }
}

// The scale comes from sx and sy alone; the font's own xScale and yScale play no part here. An
// angle close to zero takes an upright path with no trigonometry, and other angles turn both the
// pen's path and each quad.
void CFontQV::DrawTextTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                  uint32_t colour, float alpha) {
    if (!text) return;
    const CSprite* s = nullptr;
    if (spriteIndex >= 0 && !(s = Sprite_Get(spriteIndex))) return;
    GlyphPage p;
    // A sprite font needs no page texture, so p keeps its null texture and is not used on that
    // path.
    if (!s && !PageTexture(&p.texture, &p.rw, &p.rh, &p.ox, &p.oy)) return;
    p.margin = page ? texelMargin : 0.0f;
    const float m = texelMargin;
    uint32_t colours[4];
    std::memcpy(colours, GR_QuadColours(colour, alpha), sizeof colours);
    const FontGlyph* previous = nullptr;
    // The limit is in degrees. A full turn such as 360 is not caught here and goes through the
    // turned path.
    if (std::fabs(angle) < 0.001f) {
        float X = x;
        const float Y = y - float(ascenderOffset) * sy;
        for (int32_t i = 0; text[i]; ++i) {
            const FontGlyph* g = FindGlyph(text[i]);
            if (!g) continue;
            if (s) {
                if (g->ch != ' ')
                    s->Draw(float(g->width), X + float(g->offset) * sx, Y, sx, sy, angle, colour, alpha);
                X += float(g->shift) * sx;
                continue;
            }
            X += float(KernAfter(previous, g)) * sx;
            previous = g;
            EmitUpright(p, g, X + float(g->offset - 1) * sx, Y - sy, sx, sy, m, colours);
            X += float(g->shift) * sx;
        }
        return;
    }
    // Screen y grows downwards, so a step along the line is (cs, -sn) and a positive angle turns
    // the text anticlockwise. At 90 degrees each advance moves the pen straight up.
    const float t = angle * kDegToRad, sn = std::sin(t), cs = std::cos(t);
    // The ascender offset is taken at right angles to the line, so it turns with the text: at 0
    // degrees it moves the start up, at 90 degrees to the left.
    float X = x - sn * sy * float(ascenderOffset), Y = y - cs * sy * float(ascenderOffset);
    for (int32_t i = 0; text[i]; ++i) {
        const FontGlyph* g = FindGlyph(text[i]);
        if (!g) continue;
        if (s) {
            if (g->ch != ' ')
                s->Draw(float(g->width), X + float(g->offset) * cs * sx, Y - float(g->offset) * sn * sx, sx,
                        sy, angle, colour, alpha);
        } else {
            // Kerning moves the pen along the turned line, so both coordinates change.
            const float k = float(KernAfter(previous, g));
            X += k * cs * sx;
            Y -= k * sn * sx;
            previous = g;
            const float x0 = X + float(g->offset) * cs * sx - 1.0f,
                        y0 = Y - float(g->offset) * sn * sx - 1.0f;
            const float wq = float(g->width + 2) * sx, hq = float(g->height + 2) * sy;
            // The width runs along (cs, -sn) and the height along (sn, cs), in the corner order
            // EmitGlyph expects. At 90 degrees with wq 10, hq 20 and m 0 the corners are (x0, y0),
            // (x0, y0 - 10), (x0 + 20, y0 - 10) and (x0 + 20, y0).
            const float cx[4] = {x0 - m, x0 + wq * cs - m, x0 + wq * cs + hq * sn + m, x0 + hq * sn + m};
            const float cy[4] = {y0 - m, y0 - wq * sn - m, y0 - wq * sn + hq * cs + m, y0 + hq * cs + m};
            EmitGlyph(cx, cy, p, g, colours);
        }
        X += float(g->shift) * cs * sx;
        Y -= float(g->shift) * sn * sx;
    }
}

void CFontQV::DrawTextTransformedColour(float x, float y, const uint32_t* text, float sx, float sy,
                                        float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                        float alpha) {
    if (!text) return;
    const CSprite* s = nullptr;
    if (spriteIndex >= 0 && !(s = Sprite_Get(spriteIndex))) return;
    const uint32_t given[4] = {c1, c2, c3, c4};
    const float W = float(TextWidth(text));
    const float t = angle * kDegToRad, sn = std::sin(t), cs = std::cos(t);
    float X = x - sn * sy * float(ascenderOffset), Y = y - cs * sy * float(ascenderOffset), T = 0.0f;
    const FontGlyph* previous = nullptr;
    for (int32_t i = 0; text[i]; ++i) {
        const FontGlyph* g = FindGlyph(text[i]);
        if (!g) continue;
        // Uses the font's xScale although the pen moves by sx, because TextWidth measured W at
        // xScale and both sides of the fraction need the same unit. With xScale 1, sx 3 and shifts
        // of 10 and 30, the first glyph ends at 10 / 40; a step scaled by sx would give 30 / 40.
        const float step = float(g->shift) * xScale;
        uint32_t colours[4];
        BlendColours(colours, given, Fraction(T, W), Fraction(step + T, W));
        if (s) {
            if (g->ch != ' ')
                s->DrawGeneral(g->width, 0.0f, 0.0f, float(s->width), float(s->height),
                               X + float(g->offset) * cs * sx, Y - float(g->offset) * sn * sx, sx, sy, angle,
                               colours[0], colours[1], colours[2], colours[3], alpha);
        } else {
            const float k = float(KernAfter(previous, g));
            X += k * cs * sx;
            Y -= k * sn * sx;
            previous = g;
            // Steps back over the border, one texel along the line and one above it, both turned
            // with the text. At angle 0 and scale 1 this comes to X + offset - 1 and Y - 1.
            const float px = X + float(g->offset - 1) * cs * sx - sn * sx;
            const float py = Y - float(g->offset - 1) * sn * sx - cs * sx;
            // The angle goes in as t, in radians, while the sprite draw above is given degrees.
            if (page)
                GR_TPE_DrawGeneral(page, float(g->x - 1), float(g->y - 1), float(g->width + 2),
                                   float(g->height + 2), px, py, sx, sy, t, colours[0], colours[1],
                                   colours[2], colours[3], alpha);
            else
                GR_Texture_DrawGeneral(textureId, float(g->x - 1), float(g->y - 1), float(g->width + 2),
                                       float(g->height + 2), px, py, sx, sy, t, colours[0], colours[1],
                                       colours[2], colours[3], alpha);
        }
        T += step;
        X += float(g->shift) * cs * sx;
        Y -= float(g->shift) * sn * sx;
    }
}
