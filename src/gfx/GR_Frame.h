// The drawing front end between the game loop and the back end: graphics start-up and shutdown,
// the begin and end of each rendered frame, the 2D camera that maps room coordinates to the
// screen (view matrix, orthographic projection, integer clip rectangle), the viewport, the
// front-end screen size, the view bounds used for culling, the draw depth of 2D primitives and the
// wrappers that set groups of render or sampler states. Without a device every frame operation
// answers false or does nothing. Main thread only.
#pragma once

#include <cstdint>

struct Matrix;

struct GRIntRect {
    int32_t left, top, right, bottom;
};
struct GRView2D {
    float x, y, width, height, angle;
};

extern bool g_SpriteCullingOff;

// ---- start-up, shutdown, frame ----
bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t flags);
void GR_D3D_Shutdown();
void GR_D3D_BackEndShutdown();  // the back end's empty shutdown hook
void GR_D3D_EndStartUp();       // the empty hook after the start-up textures are made
// Without a device both do nothing (the main loop's hooks take them without a result).
void Start_Frame();
void End_Frame(bool present);
bool GR_RefreshScreen();
void GR_ResetFrameState();
bool GR_ResetDisplay();
void GR_UpdateWindowSize();
// Microseconds spent in the last present without its vertical-blank wait; 0 when not presented.
int64_t GR_GetPresentDuration();
int32_t GR_GetWhiteTextureId();
// Asks whether presentation can pace the frame every `interval` refreshes: true when a device
// can sync to vertical blank and the waits are usable. The present sets the interval itself.
bool GR_ApplySwapInterval(int32_t interval);

// The exit half of a profiler scope, also on exceptions (the pop does nothing while the
// profiler is off).
struct ProfilerScopeEnd {
    ~ProfilerScopeEnd();
};

// ---- screen, viewport, 2D view ----
void GR_SetScreenSize(int32_t width, int32_t height);
void GR_GetScreenSize(int32_t* width, int32_t* height);
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
void GR_SetView2D(float x, float y, float width, float height, float angle);
GRView2D GR_GetView2D();
// Stores the current view rectangle without touching the matrices (a camera's Apply sets its own).
void GR_SetCurrentViewRect(float x, float y, float width, float height, float angle);
void GR_SetProjection2D(float x, float y, float width, float height, float angle);
void GR_SetClipRect(float x, float y, float width, float height, float angle);
GRIntRect GR_GetClipRect();
void GR_InvalidateViewBounds();
void GR_UpdateViewBounds();
GRIntRect GR_GetViewBounds();
void GR_SetDrawDepth(float depth);
float GR_GetDrawDepth();
bool Matrix_Invert(Matrix& matrix);

// ---- state wrappers ----
void GR_SetBlendMode(int32_t mode);
void GR_SetInterpolation(bool on);
bool GR_GetInterpolation();
void GR_SetTextureRepeat(bool on);
bool GR_GetTextureRepeat();
void GR_SetLighting(int32_t on);
// The screen target's pixel at (x, y), red in the low byte; 0 when nothing could be read.
uint32_t GR_Draw_GetPixel(int32_t x, int32_t y);
