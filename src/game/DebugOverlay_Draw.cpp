// The debug overlay's drawing over the graphics layer: it installs the overlay drawer (filled
// rectangles and text in the built-in 6 x 12 bitmap font, in window pixels with the origin at
// the top left) and the graphics hooks that create the font at start-up and draw the overlay's
// views at the end of each scene. Everything goes into the shared vertex batch: rectangles as
// two untextured triangles at depth 0, text as one textured quad per glyph at depth 0.7 (six
// vertices reserved per character, those of skipped characters given back). The views drawn
// are the audio library's (flag 16) and the sync groups' (flag 32); the timing bars, the
// frame-rate line and the information panel of the overlay are not built yet.
#include "game/DebugOverlay_Draw.h"

#include <cstring>

#include "audio/Audio_Debug.h"
#include "audio/OggAudio.h"
#include "debug/DebugOverlay.h"
#include "gfx/GR_Host.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/EmbeddedImages.h"
#include "platform/Matrix.h"

namespace {

struct PlainVertex {
    float x, y, z;
    uint32_t colour;
};
struct TexturedVertex {  // format 24's order
    float u, v;
    uint32_t colour;
    float x, y, z;
};

constexpr float kRectDepth = 0.0f;
constexpr float kTextDepth = 0.7f;
constexpr int kTabStop = 64;
constexpr unsigned char kFirstUndrawn = 137;

D3DTexture* s_font = nullptr;
Matrix s_savedView, s_savedProjection;

// The built-in font's glyph box of a character: its cell on the 256 x 128 page and its advance.
struct Glyph {
    int x, y, width, height;
};
Glyph GlyphOf(unsigned char c) {
    return {(c % kBuiltinFontColumns) * kBuiltinFontCellWidth, (c / kBuiltinFontColumns) * kBuiltinFontCellHeight,
            kBuiltinFontGlyphWidth, kBuiltinFontGlyphHeight};
}

void BeginDraw() {
    const float w = float(GR_D3D_GetWindowWidth()), h = float(GR_D3D_GetWindowHeight());
    RenderStateManager::PushState();
    GR_D3D_GetMatrix(kMatrixView, &s_savedView);
    GR_D3D_GetMatrix(kMatrixProjection, &s_savedProjection);
    Matrix projection, view;
    Matrix_SetWindowSpace(projection, view, w, h);
    GR_D3D_SetMatrix(kMatrixProjection, projection);
    GR_D3D_SetMatrix(kMatrixView, view);
    RenderStateManager::SetRenderState(RS_CULLMODE, 0);
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 0);
    RenderStateManager::SetRenderState(RS_LIGHTINGENABLE, 0);
    RenderStateManager::SetRenderState(RS_FOGENABLE, 0);
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
}

void EndDraw() {
    GR_D3D_FlushBatch();
    RenderStateManager::PopState();
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    GR_D3D_SetMatrix(kMatrixView, s_savedView);
    GR_D3D_SetMatrix(kMatrixProjection, s_savedProjection);
}

void DrawRect(float x, float y, float width, float height, uint32_t colour) {
    auto* v = static_cast<PlainVertex*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 16, 6));
    if (!v) return;
    const float r = x + width, b = y + height;
    v[0] = {x, y, kRectDepth, colour};
    v[1] = {r, y, kRectDepth, colour};
    v[2] = {x, b, kRectDepth, colour};
    v[3] = {r, y, kRectDepth, colour};
    v[4] = {r, b, kRectDepth, colour};
    v[5] = {x, b, kRectDepth, colour};
}

}  // namespace

float DebugOverlay_TextPass(float x, float y, uint32_t colour, const char* text) {
    const size_t length = std::strlen(text);
    auto* v = length && s_font ? static_cast<TexturedVertex*>(
                                     GR_D3D_AllocVertices(kPrimTriangleList, s_font, 24, int(length) * 6))
                               : nullptr;
    int pen = int(x);
    const int top = int(y);
    int used = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            pen = (pen + kTabStop - 1) / kTabStop * kTabStop;
            continue;
        }
        const Glyph g = GlyphOf(c);
        if (v && c > ' ' && c < kFirstUndrawn) {
            const float l = float(pen), t = float(top), r = float(pen + g.width), b = float(top + g.height);
            const float u0 = float(g.x) / 256.0f, v0 = float(g.y) / 128.0f;
            const float u1 = float(g.x + g.width) / 256.0f, v1 = float(g.y + g.height) / 128.0f;
            TexturedVertex* q = v + used;
            q[0] = {u0, v0, colour, l, t, kTextDepth};
            q[1] = {u1, v0, colour, r, t, kTextDepth};
            q[2] = {u0, v1, colour, l, b, kTextDepth};
            q[3] = {u1, v0, colour, r, t, kTextDepth};
            q[4] = {u1, v1, colour, r, b, kTextDepth};
            q[5] = {u0, v1, colour, l, b, kTextDepth};
            used += 6;
        }
        pen += g.width;
    }
    if (v) GR_D3D_UnallocVertices(int(length) * 6 - used);
    return float(pen) - float(int(x));
}

float DebugOverlay_FontTextWidth(const char* text, size_t length) {
    int width = 0;
    for (size_t i = 0; i < length && text[i]; ++i) width += GlyphOf(static_cast<unsigned char>(text[i])).width;
    return float(width);
}

void DebugOverlay_Init() {
    if (!s_font) s_font = EmbeddedImages_CreateTexture(kBuiltinFontImage);
    g_DebugOverlayLineHeight = float(GlyphOf('@').height + 2);
}

void DebugOverlay_DrawViews() {
    if (!(g_DebugOverlayFlags & (kDebugOverlayAudio | kDebugOverlaySyncGroup))) return;
    DebugOverlay_BeginDraw();
    if (g_DebugOverlayFlags & kDebugOverlayAudio) DrawAudioDebug();
    if (g_DebugOverlayFlags & kDebugOverlaySyncGroup) Audio_DrawSyncDebug();
    DebugOverlay_EndDraw();
}

void DebugOverlay_InstallDrawer() {
    g_DebugOverlayDrawer.beginDraw = BeginDraw;
    g_DebugOverlayDrawer.endDraw = EndDraw;
    g_DebugOverlayDrawer.drawRect = DrawRect;
    g_DebugOverlayDrawer.drawText = [](float x, float y, uint32_t colour, const char* text) {
        DebugOverlay_TextPass(x, y, colour, text);
    };
    g_DebugOverlayDrawer.textWidth = DebugOverlay_FontTextWidth;
    g_GfxHost.overlayInit = DebugOverlay_Init;
    g_GfxHost.overlayDraw = DebugOverlay_DrawViews;
}
