// The debug overlay over the graphics layer and the running game: it installs the overlay drawer
// (filled rectangles and text in the built-in 6 x 12 bitmap font, in window pixels with the
// origin at the top left) and the graphics hooks: the font made at start-up, the frame's timings
// reset at each scene's begin, and the overlay drawn at each scene's end with what it reads of the
// game (the pointer's release, the debugger's pause, the frame's counters, the game's name and
// version). Everything goes into the shared vertex batch: rectangles as two untextured triangles
// at depth 0, text as one textured quad per glyph at depth 0.7 (six vertices reserved per
// character, those of skipped characters given back). The views drawn with it are the audio
// library's (flag 16) and the sync groups' (flag 32).
#include "game/DebugOverlay_Draw.h"

#include <cstring>

#include "audio/Audio_Debug.h"
#include "audio/OggAudio.h"
#include "debug/Debug.h"
#include "debug/DebugOverlay.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "gfx/GR_Host.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/EmbeddedImages.h"
#include "io/IO_Main.h"
#include "platform/Matrix.h"
#include "room/Room_Class.h"
#include "world/GameHeader.h"
#include "world/Object_Main.h"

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
// The back end counts since start-up; the frame's counts start from these.
int32_t s_drawCallsAtReset = 0, s_bindsAtReset = 0;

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

void WindowSize(float* width, float* height) {
    *width = float(GR_D3D_GetWindowWidth());
    *height = float(GR_D3D_GetWindowHeight());
}

void ResetFrameCounters() {
    s_drawCallsAtReset = g_GR_DrawCalls;
    s_bindsAtReset = g_GR_TextureBinds;
}

// The size the overlay's buttons are laid out in: the current room's, view 0's port when the
// room draws through views and view 0 is visible, the window's without a room.
void PortSize(float windowWidth, float windowHeight, float* width, float* height) {
    *width = windowWidth;
    *height = windowHeight;
    const CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (room->viewsEnabled && room->views && room->views[0].enabled) {
        *width = float(room->views[0].portW);
        *height = float(room->views[0].portH);
    } else {
        *width = float(room->width);
        *height = float(room->height);
    }
}

void DrawFrame() {
    DebugOverlayFrame frame;
    float width, height;
    WindowSize(&width, &height);
    frame.released = IO_ButtonReleased(1, 0) != 0;
    frame.windowX = float(g_InputState.overlayX);
    frame.windowY = float(g_InputState.overlayY);
    float portWidth, portHeight;
    PortSize(width, height, &portWidth, &portHeight);
    frame.portX = width > 0 ? frame.windowX * portWidth / width : 0;
    frame.portY = height > 0 ? frame.windowY * portHeight / height : 0;
    frame.debuggerPaused = g_DebuggerPaused != 0;
    frame.textureBinds = g_GR_TextureBinds - s_bindsAtReset;
    frame.drawCalls = g_GR_DrawCalls - s_drawCallsAtReset;
    if (g_GeneralHeader.present) frame.gameName = g_GameHeader.gameName.c_str();
    frame.versionMajor = g_Options.versionMajor;
    frame.versionMinor = g_Options.versionMinor;
    frame.markedObjects = g_ObjectRecordsMarked;
    frame.drawViews = DebugOverlay_DrawViews;
    DebugOverlay_Draw(frame);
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
    DebugOverlay_InitTimings();
}

void DebugOverlay_DrawViews() {
    if (g_DebugOverlayFlags & kDebugOverlayAudio) DrawAudioDebug();
    if (g_DebugOverlayFlags & kDebugOverlaySyncGroup) Audio_DrawSyncDebug();
}

void DebugOverlay_InstallDrawer() {
    g_DebugOverlayDrawer.beginDraw = BeginDraw;
    g_DebugOverlayDrawer.endDraw = EndDraw;
    g_DebugOverlayDrawer.drawRect = DrawRect;
    g_DebugOverlayDrawer.drawText = [](float x, float y, uint32_t colour, const char* text) {
        DebugOverlay_TextPass(x, y, colour, text);
    };
    g_DebugOverlayDrawer.textWidth = DebugOverlay_FontTextWidth;
    g_DebugOverlayDrawer.windowSize = WindowSize;
    DebugOverlay_SetFrameCountersReset(ResetFrameCounters);
    g_GfxHost.overlayInit = DebugOverlay_Init;
    g_GfxHost.overlayResetTimings = DebugOverlay_ResetTimings;
    g_GfxHost.overlayDraw = DrawFrame;
    g_GfxHost.overlayShutdown = DebugOverlay_Shutdown;
}
