// The lowest layer of the renderer, shaped like the Direct3D 11 device it stands in for: device
// and immediate context (an OpenGL 3.3 core context from SDL2), the swap chain (the window's
// default framebuffer), frame scenes, the copy of the screen target to the window, presentation
// with the player's own pacing against the display's vertical blank, window modes, and the
// uniform report of failed device calls. No SDL or GL types appear here; see README.md for the
// conventions every back-end module keeps. Main thread only.
#pragma once

#include <cstdint>

// Results of the back end's calls, in the HRESULT form the error report prints.
using HRESULT = int32_t;
inline constexpr HRESULT kS_OK = 0;
inline constexpr HRESULT kE_FAIL = int32_t(0x80004005u);
inline constexpr HRESULT kE_INVALIDARG = int32_t(0x80070057u);
inline constexpr HRESULT kDXGI_ERROR_INVALID_CALL = int32_t(0x887A0001u);
inline constexpr HRESULT kDXGI_ERROR_DEVICE_REMOVED = int32_t(0x887A0005u);
inline constexpr HRESULT kDXGI_ERROR_DEVICE_RESET = int32_t(0x887A0007u);
inline constexpr HRESULT kDXGI_ERROR_NOT_CURRENTLY_AVAILABLE = int32_t(0x887A0022u);
inline constexpr HRESULT kDXGI_STATUS_OCCLUDED = int32_t(0x087A0001u);

// Window flags given to GR_D3D_Init.
inline constexpr uint32_t kWindowFlagFullscreen = 0x1;
inline constexpr uint32_t kWindowFlagVSync = 0x2;
inline constexpr uint32_t kWindowFlagInterpolate = 0x8;
inline constexpr uint32_t kWindowFlagDisplayScaling = 0x10;
inline constexpr uint32_t kWindowFlagShowOnce = 0x4000;

// Pacing values shared with the main-loop tick: it reads the refresh rate, the vertical-sync
// request, the timing method and the sleep-timing flag, and writes the interval and target rate.
struct GRPacing {
    float refreshRate = 0.0f;    // Hz; below 1 unknown (no device); 60 from device creation until measured
    uint8_t vsyncRequested = 1;  // the vsync flag (window flags bit 1; display_reset changes it)
    uint8_t timingMethod = 1;    // display_set_timing_method: 0 = the sleep timing method
    uint8_t windowMode = 0;      // sleep timing: vertical-blank waits proved unusable
    int32_t vsyncInterval = 0;
    int32_t targetFrameRate = 60;
};
extern GRPacing g_GRPacing;

// The rest of the pacing state; kept apart so tests can start it afresh.
inline constexpr int kWaitRingSize = 60;
struct FramePacingState {
    float compositionRefreshRate = 60.0f;
    int64_t lastFrameTime = -1;
    int64_t drift = 0;
    int64_t waitRing[kWaitRingSize] = {};
    int32_t head = 0;
    int32_t tail = 0;
    int32_t longWaits = 0;
    int64_t lastMonitor = -1;  // none
    int64_t lastVsyncWait = 0;
};
extern FramePacingState g_FramePacing;

// An output (display) whose vertical blank can be waited for.
class VBlankOutput {
public:
    virtual ~VBlankOutput() = default;
    virtual void WaitForVBlank() = 0;
};

// What the pacing needs from the outside world; the real one reads the monotonic clock, sleeps
// precisely, frees queued objects and finds the display the window is on.
class PacingServices {
public:
    virtual ~PacingServices() = default;
    virtual int64_t Clock() = 0;
    virtual void Sleep(int64_t microseconds) = 0;
    virtual int64_t FreeQueuedObjects(int64_t budget) = 0;
    virtual bool DisplayResetPending() = 0;
    // The output containing the swap chain, or null when there is none.
    virtual VBlankOutput* ContainingOutput() = 0;
};

// Frame pacing: false when this call waited for vertical blank (or found vertical-blank timing
// unusable, or a display reset is pending), true when it did not wait.
bool GR_D3D_WaitForFrame();
bool GR_D3D_WaitForFrame(PacingServices& services);
// The refresh-rate update after a present: the monitor the window is on, its display mode's
// frequency (0 unknown) and the compositor's rate (0 when it gave none).
void GR_D3D_UpdateRefreshRate(int64_t monitor, float modeHz, float compositionHz);
void GR_D3D_ResetPacing();

// ---- device, swap chain, scene ----
// The window the device is made for: the window code's, or (until there is one) a window of this
// back end's own, never when headless.
void GR_D3D_PrepareWindow(void* window, int32_t width, int32_t height);
bool GR_D3D_InitDevice(void* window, int32_t width, int32_t height, uint32_t flags);
bool GR_D3D_CreateDevice();
void GR_D3D_CreateSwapChain(void* window, int32_t width, int32_t height, uint32_t flags);
void GR_D3D_HandleDeviceLost();
void GR_D3D_ReleaseDevice();
bool GR_D3D_HasDevice();
// The GL context (an SDL_GLContext) the device draws with; null without a device.
void* GR_D3D_Context();
// The swap chain accepted a swap interval of 1: presents can wait for vertical blank.
bool GR_D3D_CanSyncToVBlank();
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_Present();
void GR_D3D_BlitScreenTarget();
bool GR_D3D_CheckWindowMode();
void GR_D3D_ApplyWindowMode();
void GR_D3D_ApplyWindowSize();
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// The viewport record the last GR_D3D_SetViewport left: x, y, width, height.
void GR_D3D_GetViewport(int32_t out[4]);
void GR_D3D_SetAntialias(int32_t level);
int32_t GR_D3D_GetAntialias();
uint32_t GR_D3D_GetMultisampleSupport();
void GR_D3D_SetMultisampleSupport(uint32_t mask);
void GR_D3D_SetVSync(bool on);
int32_t GR_D3D_GetDisplayWidth();
int32_t GR_D3D_GetDisplayHeight();
int32_t GR_D3D_GetScreenWidth();
int32_t GR_D3D_GetScreenHeight();
int32_t GR_D3D_GetWindowWidth();
int32_t GR_D3D_GetWindowHeight();
int32_t GR_D3D_GetMouseX();
int32_t GR_D3D_GetMouseY();
void GR_D3D_SetMouse(int32_t x, int32_t y);
bool GR_D3D_ShadersSupported();
void GR_D3D_PostInit();
void GR_D3D_AfterShutdown();
bool GR_D3D_IsFullscreen();
// The interpolation option given at device creation (window flags bit 3).
bool GR_D3D_InterpolationOption();
int64_t GR_D3D_LastVsyncWait();

// Window-mode requests of the window code: applied by the next display reset.
void GR_D3D_RequestFullscreen(bool on);
void GR_D3D_RequestWindowSize(int32_t width, int32_t height);
// The fullscreen flag as last requested (what the next reset applies).
bool GR_D3D_FullscreenRequested();
// The windowed size to restore when fullscreen ends.
void GR_D3D_SaveWindowedSize(int32_t width, int32_t height);
extern bool g_GR_D3D_Resizing;  // the window code ignores size changes meanwhile

// The renderer the device runs on (GL_RENDERER), "" without a device.
const char* GR_D3D_RendererName();

// The uniform report of a failed device call; the program goes on.
void CheckHResult(HRESULT result, const char* call, const char* file, int line);
// The report text for a result (without the device-lost suffix).
void CheckHResult_Format(char* out, int size, HRESULT result, const char* call, const char* file, int line);
