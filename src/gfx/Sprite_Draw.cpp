// Sprite drawing: the draw members of CSprite that choose the frame, cull against the view, send
// nine-slice sprites through their settings and hand bitmap frames to the quad routines, through
// the frame's page entry when the sprite has page entries and its texture id otherwise. A frame
// index is always wrapped into the sprite's frames before it picks an entry or a texture. Vector
// sprites go to the vector renderer (Sprite_VectorDraw.cpp); skeletal sprites to the skeletal
// layer through its host (not culled: a pose reaches past the sprite's box). Culling costs one
// radius test and comes before any vertex. Main thread only.
#include <cmath>

#include "gfx/CameraManager.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Quad.h"
#include "platform/Console.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Class.h"
#include "vm/VM_Errors.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr int32_t kProfileKindEngine = 6;  // the profiler's kind of engine stages
constexpr const char* kNineSliceRefusal =
    "This function can't be used to draw sprites that have nine-slice drawing enabled";


// The text must hold one %s, filled with the sprite's name or with nothing when it has none.
void Report(const char* text, const CSprite* sprite) {
    g_DebugConsole->Output(text, sprite->name ? sprite->name : "");
}

// The frame's page entry (when the sprite has page entries) or null, and its texture id.
TexturePageEntry* EntryOf(const CSprite* s, int32_t frame) {
    // The cast turns a negative frame into a huge index, so it fails the test and gives null
    // instead of reading before the vector.
    return size_t(frame) < s->pageEntries.size() ? s->pageEntries[size_t(frame)] : nullptr;
}
int32_t TextureOf(const CSprite* s, int32_t frame) {
    return size_t(frame) < s->frameTextures.size() ? s->frameTextures[size_t(frame)] : -1;
}

bool IsBitmap(const CSprite* s) { return s->kind == SPRITE_BITMAP; }
bool IsVector(const CSprite* s) { return s->kind == SPRITE_VECTOR; }

// The part, general, tiled and four-corner draws cannot cut a nine-slice grid: a script error.
bool RefusesNineSlice(const CSprite* s) {
    if (!s->NineSliceEnabled()) return false;
    RaiseRuntimeError("%s", kNineSliceRefusal);
    return true;
}

// The int frame arguments wrap exactly as the float ones.
int32_t Wrapped(const CSprite* s, int32_t frame) { return s->WrapFrame(double(frame)); }

}  // namespace

// The push is matched by the destructor's pop, so the early returns in the draw calls keep the
// profiler balanced.
SpriteProfilerScope::SpriteProfilerScope(int32_t stage) { g_GfxHost.profilerPush(kProfileKindEngine, stage); }
SpriteProfilerScope::~SpriteProfilerScope() { g_GfxHost.profilerPop(); }

// Treats the sprite as a square reaching m to each side of (x, y) and tests it against the view
// bounds, which are brought up to date first. True means the caller can leave without drawing.
bool CSprite::Culled(float x, float y, float m) {
    if (g_SpriteCullingOff) return false;
    GR_UpdateViewBounds();
    const GRIntRect v = GR_GetViewBounds();
    // m not being at least the distance: a NaN anywhere counts as outside.
    const bool outside = !(m >= float(v.top) - y) || !(m >= y - float(v.bottom)) || !(m >= float(v.left) - x) ||
                         !(m >= x - float(v.right));
    if (!outside) return false;
    // A perspective or tilted camera shows more than the flat bounds say.
    if (g_GfxHost.newerFormat()) {
        // Reached only after the flat test has failed, so sprites in view skip the camera lookup.
        const CCamera* camera = g_CameraManager.GetActive();
        if (camera && !camera->Is2D()) return false;
    }
    return true;
}

// Takes a frame already wrapped and picks one of three ways: the nine-slice settings, the page
// entry, or the texture id. A refused quad is reported on the console and raises no script error
// here.
void CSprite::DrawFrame(int32_t shown, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha, const char* entryError, const char* textureError) const {
    if (NineSliceEnabled()) {
        // Nine-slice drawing wants a size and not a scale, so a 32-wide sprite at xscale 2 is
        // passed as 64. It takes the angle in degrees, before the conversion the quad routines
        // need.
        nineSlice->Draw(x, y, float(width) * xscale, float(height) * yscale, angle, colour, alpha, shown, this, false);
        return;
    }
    const float radians = angle * kDegToRad;
    if (!pageEntries.empty()) {
        if (!GR_TPE_Draw(EntryOf(this, shown), float(xOrigin), float(yOrigin), x, y, xscale, yscale, radians, colour,
                         alpha))
            Report(entryError, this);
    } else if (!GR_Texture_Draw(TextureOf(this, shown), float(xOrigin), float(yOrigin), x, y, xscale, yscale,
                                radians, colour, alpha)) {
        Report(textureError, this);
    }
}

void CSprite::DrawFrameSimple(int32_t shown, float x, float y, const char* entryError,
                              const char* textureError) const {
    if (NineSliceEnabled()) {
        nineSlice->Draw(x, y, float(width), float(height), 0.0f, 0xFFFFFFFFu, 1.0f, shown, this, false);
        return;
    }
    // The simple routines take the top-left corner and no origin: x = 100 with xOrigin 16 gives
    // 84.
    const float left = x - float(xOrigin), top = y - float(yOrigin);
    if (!pageEntries.empty()) {
        if (!GR_TPE_DrawSimple(EntryOf(this, shown), left, top)) Report(entryError, this);
    } else if (!GR_Texture_DrawSimple(TextureOf(this, shown), left, top)) {
        Report(textureError, this);
    }
}

// The larger scaled radius covers both axes, and fabs keeps it positive for mirrored sprites:
// radius 20 at scales -3 and 1 gives 60. A negative radius could make Culled hide a visible
// sprite.
float CSprite::CullRadius(float xscale, float yscale) const {
    const float r = float(boundingRadius);
    return std::fmax(std::fabs(r * xscale), std::fabs(r * yscale));
}

void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const {
    // A sequence draws nothing for a negative frame, while other sprites have it wrapped into
    // range.
    if (frameCount < 1 || (sequence && frame < 0.0f)) return;
    SpriteProfilerScope scope(SPRITE_STAGE_DRAW);
    if (kind == SPRITE_SKELETAL) {
        // Skeletal sprites get the frame unwrapped, and draw nothing when the skeleton or the
        // host's draw callback is missing.
        if (skeleton && g_SkeletonSpriteHost.draw)
            g_SkeletonSpriteHost.draw(this, frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    const int32_t shown = WrapFrame(double(frame));
    if (Culled(x, y, CullRadius(xscale, yscale))) return;
    if (IsVector(this)) {
        DrawVectorFrame(shown, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (!IsBitmap(this)) return;
    // Both paths share one text here, unlike DrawSimple, whose (7) and (6) tell page entry from
    // texture.
    DrawFrame(shown, x, y, xscale, yscale, angle, colour, alpha, "Error attempting to draw sprite %s\n",
              "Error attempting to draw sprite %s\n");
}

void CSprite::DrawSimple(int32_t frame, float x, float y) const {
    if (frameCount < 1 || (sequence && frame < 0)) return;
    SpriteProfilerScope scope(SPRITE_STAGE_DRAW_SIMPLE);
    const int32_t shown = Wrapped(this, frame);
    // No scale is applied in this call, so the plain bounding radius is enough.
    if (Culled(x, y, float(boundingRadius))) return;
    if (IsVector(this)) {
        DrawVectorFrame(shown, float(xOrigin), float(yOrigin), x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
        return;
    }
    if (!IsBitmap(this)) return;
    DrawFrameSimple(shown, x, y, "Error attempting to draw sprite (7) %s\n", "Error attempting to draw sprite (6) %s\n");
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const {
    // Written as !(w > 0) so that a NaN size is refused along with zero and negative ones. The
    // width and height tests guard the divisions below.
    if (frameCount < 1 || !(w > 0.0f) || !(h > 0.0f) || width < 1 || height < 1 || (sequence && frame < 0)) return;
    const int32_t shown = Wrapped(this, frame);
    if (IsVector(this)) {
        // A zero origin makes (x, y) the top-left corner, and the scale comes from the wanted
        // size: 100 over a width of 50 gives 2.
        DrawVectorFrame(shown, 0.0f, 0.0f, x, y, w / float(width), h / float(height), 0.0f, colour, alpha);
        return;
    }
    if (!IsBitmap(this)) return;
    if (NineSliceEnabled()) {
        nineSlice->Draw(x, y, w, h, 0.0f, colour, alpha, shown, this, true);
        return;
    }
    const float xscale = w / float(width), yscale = h / float(height);
    if (!pageEntries.empty()) {
        if (!GR_TPE_Draw(EntryOf(this, shown), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha))
            Report("Error attempting to draw sprite (10) %s\n", this);
    } else if (!GR_Texture_Draw(TextureOf(this, shown), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha)) {
        Report("Error attempting to draw sprite (11) %s\n", this);
    }
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const {
    if (frameCount < 1 || (sequence && frame < 0) || !IsBitmap(this)) return;
    // Nothing is culled in this call, so a nine-slice sprite raises the error even when the part
    // would fall off screen.
    if (RefusesNineSlice(this)) return;
    const int32_t shown = Wrapped(this, frame);
    if (!pageEntries.empty()) {
        if (!GR_TPE_DrawPart(EntryOf(this, shown), left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha))
            Report("Error attempting to draw sprite (12) %s\n", this);
    } else if (!GR_Texture_DrawPart(TextureOf(this, shown), left, top, w, h, x, y, xscale, yscale, 0.0f, colour,
                                    alpha)) {
        Report("Error attempting to draw sprite (13) %s\n", this);
    }
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, float alpha) const {
    if (frameCount < 1 || (sequence && frame < 0) || !IsBitmap(this)) return;
    const float a = angle * kDegToRad;
    const float s = xscale > yscale ? xscale : yscale;
    // Finds the centre of the rotated rectangle, taking the larger scale for both axes. With w =
    // 32, h = 16, scale 2 and angle 0 at (100, 50) it is (132, 66); at 90 degrees it is (116, 18),
    // because a positive angle turns anticlockwise on a screen whose y grows downwards.
    const float cx = x + (std::cos(a) * w / 2.0f + std::sin(a) * h / 2.0f) * s;
    const float cy = y - (std::sin(a) * w / 2.0f - std::cos(a) * h / 2.0f) * s;
    // Half the scaled diagonal reaches the corners at any angle: for the 32 by 16 example,
    // sqrt(1280) * 2 * 0.5 is about 35.8. fabs keeps the radius positive when the scale is
    // negative.
    if (Culled(cx, cy, std::fabs(std::sqrt(w * w + h * h) * s * 0.5f))) return;
    // Refused only once it would be drawn: an off-screen nine-slice sprite raises nothing.
    if (RefusesNineSlice(this)) return;
    const int32_t shown = Wrapped(this, frame);
    if (!pageEntries.empty()) {
        if (!GR_TPE_DrawGeneral(EntryOf(this, shown), left, top, w, h, x, y, xscale, yscale, a, colour1, colour2,
                                colour3, colour4, alpha))
            Report("Error attempting to draw sprite (14) %s\n", this);
    } else if (!GR_Texture_DrawGeneral(TextureOf(this, shown), left, top, w, h, x, y, xscale, yscale, a, colour1,
                                       colour2, colour3, colour4, alpha)) {
        Report("Error attempting to draw sprite (15) %s\n", this);
    }
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool horizontal, bool vertical,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) const {
    if (frameCount < 1 || (sequence && frame < 0)) return;
    if (IsVector(this)) {
        // Vector tiles get the frame as passed, not wrapped here. Neither branch culls by (x, y),
        // since repeats can fill the view though the first tile lies outside it.
        DrawVectorTiled(frame, x, y, xscale, yscale, horizontal, vertical, areaLeft, areaTop, areaWidth, areaHeight,
                        colour, alpha);
        return;
    }
    if (!IsBitmap(this)) return;
    if (RefusesNineSlice(this)) return;
    const int32_t shown = Wrapped(this, frame);
    if (!pageEntries.empty()) {
        if (!GR_TPE_DrawTiled(EntryOf(this, shown), float(xOrigin), float(yOrigin), x, y, xscale, yscale, horizontal,
                              vertical, colour, alpha))
            Report("Error attempting to draw sprite (16) %s\n", this);
    } else if (!GR_Texture_DrawTiled(TextureOf(this, shown), float(xOrigin), float(yOrigin), x, y, xscale, yscale,
                                     horizontal, vertical, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha)) {
        Report("Error attempting to draw sprite (17) %s\n", this);
    }
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const {
    if (frameCount < 1 || (sequence && frame < 0)) return;
    // Tested before the page entries, so a nine-slice sprite without any still raises the error.
    if (RefusesNineSlice(this)) return;
    // This draw works through page entries alone; a sprite without them draws nothing and reports
    // nothing. The four corners are passed on as given, with no origin, scale or cull.
    if (pageEntries.empty()) return;
    const int32_t shown = Wrapped(this, frame);
    if (!GR_TPE_DrawPos(EntryOf(this, shown), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
        Report("Error attempting to draw sprite (5) %s\n", this);
}
