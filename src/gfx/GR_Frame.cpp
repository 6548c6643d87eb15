/*
 * Turns a 2D camera (position, size, angle) into view and projection matrices plus an integer clip
 * rectangle, and brackets start-up, rendering and shutdown around the device layer. The screen
 * size, viewport, camera, clip rectangle, draw depth and white texture id live in file-level
 * statics that the setters write and the getters read back. Start-up prepares the window, creates
 * the device, resets the states and then sets the viewport and camera; after that, frames run
 * between Start_Frame and End_Frame. The view bounds are a cache: invalidating marks them stale,
 * and GR_UpdateViewBounds rebuilds them from the clip rectangle and the inverse world matrix.
 */
#include "gfx/GR_Frame.h"

#include <cmath>

#include "gfx/GR_Host.h"
#include "gfx/VertexBuffer.h"
#include "gfx/Shader.h"
#include "gfx/Font.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

bool g_SpriteCullingOff = false;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr int32_t kProfileKindEngine = 6;
constexpr int32_t kStageStartFrame = 25;
constexpr int32_t kStageEndFrame = 26;

int32_t s_screenWidth = 640;
int32_t s_screenHeight = 480;
// Stays at -1 until RecordViewport first stores a viewport.
int32_t s_viewport[4] = {-1, -1, -1, -1};
GRView2D s_view2D = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
GRIntRect s_clip = {0, 0, 0, 0};
GRIntRect s_viewBounds = {0, 0, 0, 0};
// Starts true so that the first GR_UpdateViewBounds computes the box instead of keeping the zeros.
bool s_viewBoundsStale = true;
float s_drawDepth = 0.0f;
int32_t s_whiteTexture = -1;
int64_t s_presentDuration = 0;

// Limits from above only; zero and negative values pass through unchanged.
int32_t ClampTo(int32_t v, int32_t limit) { return v > limit ? limit : v; }

// The integer bounding rectangle of the (possibly rotated) view, each edge truncated to zero.
GRIntRect ClipRect(float x, float y, float w, float h, float angle) {
    GRIntRect r;
    // An unrotated view is padded by 0.999 before truncation, so partly covered pixels stay
    // inside: x = 10.5 with w = 100 gives left 9 and right 111. Angles near 360 do not count as
    // unrotated here and take the trigonometric path below.
    if (std::fabs(angle) < 0.001f) {
        r.left = int32_t(x - 0.999f);
        r.top = int32_t(y - 0.999f);
        r.right = int32_t(x + w + 0.999f);
        r.bottom = int32_t(y + h + 0.999f);
        return r;
    }
    float a = angle * kDegToRad;
    float s = std::fabs(std::sin(a));
    float c = std::fabs(std::cos(a));
    // t and u are the width and height of the box around the rotated view, which keeps the same
    // centre. A 640 by 480 view at (0, 0) turned by 90 degrees gives t = 480 and u = 640, so the
    // box runs from about 80 to 560 across and from about -80 to 560 down.
    float t = c * w + s * h;
    float u = s * w + c * h;
    r.left = int32_t((w - t) * 0.5f + x);
    r.right = int32_t((t + w) * 0.5f + x);
    r.top = int32_t((h - u) * 0.5f + y);
    r.bottom = int32_t((u + h) * 0.5f + y);
    return r;
}

void ViewAndProjection(float x, float y, float w, float h, float angle, Matrix& view, Matrix& projection) {
    float a = -angle * kDegToRad;
    // The eye looks at the centre of the view, so rotation turns about that centre and not the
    // top-left corner. It sits 16000 in front of depth 0, and the far plane at 32000 reaches depth
    // 16000, the upper limit of GR_SetDrawDepth.
    float eye[3] = {x + w * 0.5f, y + h * 0.5f, -16000.0f};
    float target[3] = {x + w * 0.5f, y + h * 0.5f, 0.0f};
    float up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix_SetLookAt(view, eye, target, up);
    Matrix_SetOrtho(projection, w, -h, 1.0f, 32000.0f);  // y grows downwards
}

// Pushes a profiler scope when constructed; the member's destructor pops it when the enclosing
// block is left, so early returns need no extra code.
struct ProfilerStage {
    explicit ProfilerStage(int32_t id) { g_GfxHost.profilerPush(kProfileKindEngine, id); }
    ProfilerScopeEnd end;
};

// Remembers the viewport for GR_GetViewport and passes it to the device. Callers flush the batch
// first, so that shapes already queued are drawn with the viewport they were queued under.
void RecordViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    s_viewport[0] = x;
    s_viewport[1] = y;
    s_viewport[2] = w;
    s_viewport[3] = h;
    GR_D3D_SetViewport(x, y, w, h);
}

}  // namespace

ProfilerScopeEnd::~ProfilerScopeEnd() { g_GfxHost.profilerPop(); }

// ---- start-up and shutdown ----

bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t flags) {
    GR_D3D_PrepareWindow(window, width, height);
    s_screenWidth = ClampTo(width, GR_D3D_GetScreenWidth());
    s_screenHeight = ClampTo(height, GR_D3D_GetScreenHeight());
    // A failure here does not stop the sequence: the remaining steps still run and the result is
    // returned at the end.
    bool ok = GR_D3D_InitDevice(window, width, height, flags);
    Matrix identity;
    Matrix_SetIdentity(identity);
    // Slot 2 is the world matrix, the one GR_UpdateViewBounds reads back and inverts.
    GR_D3D_SetMatrix(2, identity);
    GR_Texture_FreeTable();
    RenderStateManager::Reset();
    GR_ResetFrameState();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    if (GR_D3D_HasDevice()) {
        GR_D3D_FlushBatch();
        RecordViewport(0, 0, GR_D3D_GetWindowWidth(), GR_D3D_GetWindowHeight());
    }
    GR_SetView2D(0, 0, float(GR_D3D_GetWindowWidth()), float(GR_D3D_GetWindowHeight()), 0);
    g_GfxHost.overlayInit();
    // Created only while the id is -1, so repeating the start-up keeps the existing texture;
    // GR_D3D_Shutdown puts the id back to -1 so that a later start-up makes a new one.
    if (s_whiteTexture == -1) {
        const uint8_t white[4] = {255, 255, 255, 255};
        s_whiteTexture = GR_Texture_CreateFromRGBA(1, 1, white, 4);
    }
    return ok;
}

void GR_D3D_Shutdown() {
    // Textures, surfaces and vertex buffers are released while the device still exists;
    // GR_D3D_ReleaseDevice has to stay last.
    if (s_whiteTexture != -1) GR_Texture_Free(s_whiteTexture);
    s_whiteTexture = -1;
    GR_Surface_FreeAll();
    VertexBuffer_ReleaseAllGPU();
    GR_D3D_BackEndShutdown();
    GR_D3D_ReleaseDevice();
}

void GR_D3D_BackEndShutdown() {}
void GR_D3D_EndStartUp() { GR_D3D_PostInit(); }
int32_t GR_GetWhiteTextureId() { return s_whiteTexture; }

// ---- frame ----

void Start_Frame() {
    if (!GR_D3D_HasDevice()) return;
    ProfilerStage stage(kStageStartFrame);
    GR_D3D_BeginScene();
}

void End_Frame(bool present) {
    if (!GR_D3D_HasDevice()) return;
    ProfilerStage stage(kStageEndFrame);
    GR_D3D_EndScene();
    ++g_FontFrame;  // glyph-cache cells drawn from before this are free to reuse without a flush
    if (present) {
        int64_t start = TimeMicroseconds();
        GR_D3D_Present();
        // The wait for vertical blank is taken out so that the figure reflects work and not
        // idling: 5000 microseconds elapsed with 4200 waited gives 800.
        s_presentDuration = TimeMicroseconds() - start - GR_D3D_LastVsyncWait();
    } else {
        GR_D3D_WaitForFrame();
        s_presentDuration = 0;
    }
}

int64_t GR_GetPresentDuration() { return s_presentDuration; }

// Presents directly instead of through End_Frame, so the duration reported by
// GR_GetPresentDuration keeps its earlier value.
bool GR_RefreshScreen() {
    GR_D3D_BeginScene();
    GR_D3D_EndScene();
    GR_D3D_Present();
    return true;
}

void GR_ResetFrameState() {
    if (!GR_D3D_HasDevice()) return;
    // The base stage is set first because the texture unbinding below uses it as its index.
    g_BaseTextureStage = 0;
    GR_D3D_ResetStates();
    // Blending and filtering are set after GR_D3D_ResetStates, so that the reset cannot undo them.
    // The closing ForceApplyAll comes last so that it covers these values too.
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    GR_D3D_SetTexture(g_BaseTextureStage, nullptr);
    GR_SetInterpolation(GR_D3D_InterpolationOption());
    GR_D3D_FlushBatch();
    RenderStateManager::ForceApplyAll();
}

bool GR_ResetDisplay() {
    GR_Surface_FreeAll();
    GR_D3D_CheckWindowMode();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    // The newer format has its current states applied again, while the other case goes back to the
    // default frame states.
    if (g_GfxHost.newerFormat()) RenderStateManager::ForceApplyAll();
    else GR_ResetFrameState();
    return true;
}

void GR_UpdateWindowSize() { GR_D3D_ApplyWindowSize(); }

bool GR_ApplySwapInterval(int32_t interval) {
    if (!GR_D3D_HasDevice() || g_GRPacing.windowMode) return false;
    // An interval of zero or less needs no vertical blank, so it is accepted without asking
    // whether the device can sync.
    return interval <= 0 || GR_D3D_CanSyncToVBlank();
}

// ---- screen, viewport, 2D view ----

void GR_SetScreenSize(int32_t width, int32_t height) {
    width = ClampTo(width, GR_D3D_GetScreenWidth());
    height = ClampTo(height, GR_D3D_GetScreenHeight());
    // The comparison uses the clamped size, so two different requests above the limit count as the
    // same size. In that case the viewport and the camera are left as they are, even if they were
    // changed since.
    if (width == s_screenWidth && height == s_screenHeight) return;
    s_screenWidth = width;
    s_screenHeight = height;
    if (GR_D3D_HasDevice()) {
        GR_D3D_FlushBatch();
        RecordViewport(0, 0, width, height);
    }
    GR_SetView2D(0, 0, float(width), float(height), 0);
}

void GR_GetScreenSize(int32_t* width, int32_t* height) {
    if (width) *width = s_screenWidth;
    if (height) *height = s_screenHeight;
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!GR_D3D_HasDevice()) return;
    GR_D3D_FlushBatch();
    RecordViewport(x, y, width, height);
}

void GR_GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (x) *x = s_viewport[0];
    if (y) *y = s_viewport[1];
    if (width) *width = s_viewport[2];
    if (height) *height = s_viewport[3];
}

// Updates the stored camera, the clip rectangle and the device matrices together from the same
// values; GR_SetCurrentViewRect, GR_SetClipRect and GR_SetProjection2D each change just a part of
// this.
void GR_SetView2D(float x, float y, float width, float height, float angle) {
    s_view2D = GRView2D{x, y, width, height, angle};
    s_clip = ClipRect(x, y, width, height, angle);
    Matrix view, projection;
    ViewAndProjection(x, y, width, height, angle, view, projection);
    GR_D3D_SetMatrices(nullptr, &view, &projection);
}

GRView2D GR_GetView2D() { return s_view2D; }

void GR_SetCurrentViewRect(float x, float y, float width, float height, float angle) {
    s_view2D = GRView2D{x, y, width, height, angle};
}

// Replaces the matrices but leaves the stored camera and the clip rectangle alone. View bounds
// derived from that clip rectangle need not match the new projection, and sprite culling is
// switched off here.
void GR_SetProjection2D(float x, float y, float width, float height, float angle) {
    Matrix view, projection;
    ViewAndProjection(x, y, width, height, angle, view, projection);
    GR_D3D_SetMatrix(0, view);
    GR_InvalidateViewBounds();
    GR_D3D_SetMatrix(1, projection);
    GR_InvalidateViewBounds();
    g_SpriteCullingOff = true;
}

void GR_SetClipRect(float x, float y, float width, float height, float angle) { s_clip = ClipRect(x, y, width, height, angle); }
GRIntRect GR_GetClipRect() { return s_clip; }
void GR_InvalidateViewBounds() { s_viewBoundsStale = true; }

// Carries the clip rectangle's corners back through the inverse world matrix and keeps the box
// around them, giving the visible area in coordinates from before the world transform. With a
// world that moves by (100, 0), a clip from 0 to 640 becomes -100 to 540. Returns at once unless
// the bounds were marked stale.
void GR_UpdateViewBounds() {
    if (!s_viewBoundsStale) return;
    Matrix m = GR_D3D_GetMatrix(2);
    Matrix_Invert(m);  // a singular world leaves the matrix as it is
    const int32_t xs[4] = {s_clip.left, s_clip.right, s_clip.right, s_clip.left};
    const int32_t ys[4] = {s_clip.top, s_clip.top, s_clip.bottom, s_clip.bottom};
    for (int i = 0; i < 4; ++i) {
        float X = float(xs[i]), Y = float(ys[i]);
        // Multiplies the corner as a row vector with z = 0, so the translation comes from elements
        // 12 and 13.
        int32_t px = int32_t(X * m.m[0] + Y * m.m[4] + m.m[12]);
        int32_t py = int32_t(X * m.m[1] + Y * m.m[5] + m.m[13]);
        // The first corner seeds all four edges, which discards the box of the previous update.
        if (i == 0 || px < s_viewBounds.left) s_viewBounds.left = px;
        if (i == 0 || px > s_viewBounds.right) s_viewBounds.right = px;
        if (i == 0 || py < s_viewBounds.top) s_viewBounds.top = py;
        if (i == 0 || py > s_viewBounds.bottom) s_viewBounds.bottom = py;
    }
    s_viewBoundsStale = false;
}

GRIntRect GR_GetViewBounds() { return s_viewBounds; }

void GR_SetDrawDepth(float depth) {
    if (depth < -16000.0f) depth = -16000.0f;
    if (depth > 16000.0f) depth = 16000.0f;
    s_drawDepth = depth;
}

float GR_GetDrawDepth() { return s_drawDepth; }

// Inverts by cofactors: inv receives the transposed cofactor matrix, which is then divided by the
// determinant. Returns false and leaves the matrix untouched when the determinant is exactly zero.
bool Matrix_Invert(Matrix& matrix) {
    // m points into the matrix being inverted, so the results are gathered in inv and written back
    // only after the last read.
    const float* m = matrix.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands the determinant along the first four elements, reusing the cofactors already
    // computed.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return false;
    float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) matrix.m[i] = inv[i] * r;
    return true;
}

// ---- state wrappers ----

void GR_SetBlendMode(int32_t mode) {
    // This pair serves mode 0 and any mode outside 1 to 3. The colour and alpha factors are set
    // alike below.
    int32_t src = 5, dst = 6;
    if (mode == 1) dst = 2;
    else if (mode == 2) dst = 4;
    else if (mode == 3) src = 1, dst = 4;
    RenderStateManager::SetRenderState(RS_SRCBLEND, src);
    RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, src);
    RenderStateManager::SetRenderState(RS_DESTBLEND, dst);
    RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, dst);
}

void GR_SetInterpolation(bool on) {
    for (int stage = 0; stage < kSamplerStageCount; ++stage) {
        RenderStateManager::SetSamplerState(stage, SS_MAGFILTER, on ? 1 : 0);
        RenderStateManager::SetSamplerState(stage, SS_MINFILTER, on ? 1 : 0);
    }
}

// Reading one filter of stage 0 is enough, because GR_SetInterpolation writes the same value to
// both filters of each stage.
bool GR_GetInterpolation() { return RenderStateManager::GetSamplerState(0, SS_MAGFILTER) == 1; }

void GR_SetTextureRepeat(bool on) {
    for (int stage = 0; stage < kSamplerStageCount; ++stage) {
        // The address value runs opposite to the flag: 0 means repeat on and 1 means off, which is
        // why the getter compares with 0.
        RenderStateManager::SetSamplerState(stage, SS_ADDRESSU, on ? 0 : 1);
        RenderStateManager::SetSamplerState(stage, SS_ADDRESSV, on ? 0 : 1);
    }
}

bool GR_GetTextureRepeat() { return RenderStateManager::GetSamplerState(0, SS_ADDRESSU) == 0; }

// Only the low byte counts, so 256 switches lighting off.
void GR_SetLighting(int32_t on) { RenderStateManager::SetRenderState(RS_LIGHTINGENABLE, on & 0xFF); }

uint32_t GR_Draw_GetPixel(int32_t x, int32_t y) {
    uint8_t* pixels = GR_D3D_ReadScreen(0, 0, x, y, 1, 1);
    if (!pixels) return 0;
    // Builds the value byte by byte, so it does not depend on the machine's byte order: bytes 10,
    // 20, 30, FF in hexadecimal give 0xFF302010.
    uint32_t colour = uint32_t(pixels[0]) | uint32_t(pixels[1]) << 8 | uint32_t(pixels[2]) << 16 | uint32_t(pixels[3]) << 24;
    // The buffer handed back by GR_D3D_ReadScreen is the caller's to free, so the colour is taken
    // out first.
    MemFree(pixels);
    return colour;
}
