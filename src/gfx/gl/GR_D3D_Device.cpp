// The device, swap chain and presentation over OpenGL 3.3 core and SDL2. The device and its
// immediate context are one GL context made current on the main window; the swap chain is that
// window's default framebuffer; the "warp" device is a software rasteriser, told apart by
// GL_RENDERER. Conventions every back-end file keeps are in README.md.
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/VertexBuffer.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/GR_Surface.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "platform/MessageBox.h"
#include "platform/Timing.h"

bool g_GR_D3D_Resizing = false;

#ifdef TARVEX_SANITIZE
#include <dlfcn.h>
#include <link.h>

// Mesa's drivers keep allocations past their unloading, and the leak checker can name (and these
// suppressions match) only a driver still loaded at exit: sanitizer builds pin the drivers.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\n";
}
namespace {
void PinGLDrivers() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium"))) dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
}  // namespace
#else
namespace {
void PinGLDrivers() {}
}  // namespace
#endif

namespace {

struct Device {
    SDL_Window* window = nullptr;
    bool ownsWindow = false;
    bool videoStarted = false;
    SDL_GLContext context = nullptr;
    std::string renderer;
    bool software = false;
    int32_t featureLevel = 0;
    int32_t maxTextureSize = 0;
    int32_t maxSamples = 0;
    bool robust = false;
    bool deviceLost = false;
    uint32_t windowFlags = 0;
    bool haveSwapChain = false;
    int32_t swapWidth = 0, swapHeight = 0;
    int32_t windowWidth = 640, windowHeight = 480;
    int32_t limitWidth = 640, limitHeight = 480;
    int32_t displayWidth = 0, displayHeight = 0;
    bool fullscreenRequested = false, fullscreenActive = false;
    int32_t savedWidth = -1, savedHeight = -1;
    int32_t pendingWidth = -1, pendingHeight = -1;
    int32_t rememberedWidth = 640, rememberedHeight = 480;
    bool notShown = true;
    int32_t antialias = 0;
    uint32_t multisampleMask = 0;
    int32_t sceneOpen = 0;
    int32_t viewport[4] = {0, 0, 0, 0};
    int32_t swapInterval = -1000;  // none set yet
    bool canSync = false;
    int64_t lastSyncedSwap = -1;  // when the last swap that waited for vertical blank returned
    bool interpolation = false;
};
Device d;

bool IsSoftwareRenderer(const char* name) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SVGA3D"};
    for (const char* s : kSoftware)
        if (std::strstr(name, s)) return true;
    return false;
}

bool WindowHasFocus() { return d.window && (SDL_GetWindowFlags(d.window) & SDL_WINDOW_INPUT_FOCUS); }

void DesktopSize(int32_t* w, int32_t* h) {
    SDL_DisplayMode mode;
    int index = d.window ? SDL_GetWindowDisplayIndex(d.window) : 0;
    if (index < 0) index = 0;
    if (SDL_GetDesktopDisplayMode(index, &mode) == 0) {
        *w = mode.w;
        *h = mode.h;
    }
}

// The display the window is on, with its vertical blank emulated from its refresh period: the
// platform offers no wait for vertical blank, so the wait runs to the next multiple of the period
// after the last swap that itself waited for one (such a swap returns just after a blank).
class DisplayOutput final : public VBlankOutput {
public:
    float hz = 0.0f;
    void WaitForVBlank() override {
        int64_t period = int64_t(1000000.0f / hz);
        int64_t now = TimeMicroseconds();
        int64_t phase = d.lastSyncedSwap >= 0 ? d.lastSyncedSwap : now;
        int64_t next = phase + ((now - phase) / period + 1) * period;
        Timing_Sleep(next - now, true);
    }
};
DisplayOutput s_output;

class RealPacing final : public PacingServices {
public:
    int64_t Clock() override { return TimeMicroseconds(); }
    void Sleep(int64_t us) override { Timing_Sleep(us, true); }
    int64_t FreeQueuedObjects(int64_t budget) override { return g_GfxHost.freeQueuedObjects(budget); }
    bool DisplayResetPending() override { return g_GfxHost.displayResetPending(); }
    VBlankOutput* ContainingOutput() override {
        if (!d.window) return nullptr;
        int index = SDL_GetWindowDisplayIndex(d.window);
        SDL_DisplayMode mode;
        if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) return nullptr;
        s_output.hz = float(mode.refresh_rate);
        return &s_output;
    }
};
RealPacing s_pacing;

void SetBackBuffer(int32_t w, int32_t h) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glScissor(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
}

HRESULT SetFullscreenState(bool on) {
    if (!d.window) return kDXGI_ERROR_INVALID_CALL;
    if (SDL_SetWindowFullscreen(d.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return on ? kDXGI_ERROR_NOT_CURRENTLY_AVAILABLE : kE_FAIL;
    return kS_OK;
}

// Fullscreen as requested; a refusal (another window holds the display) leaves the window as
// it is until the next mode change tries again.
void ApplyFullscreenState() {
    HRESULT r = SetFullscreenState(d.fullscreenRequested);
    if (d.fullscreenRequested && r == kDXGI_ERROR_NOT_CURRENTLY_AVAILABLE)
        g_DebugConsole->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
    d.fullscreenActive = d.fullscreenRequested && r == kS_OK;
}

// The swap chain's present: the swap interval is set only when it changes.
HRESULT SwapChainPresent(int32_t interval) {
    if (!d.window || !d.context) return kDXGI_ERROR_INVALID_CALL;
    if (interval != d.swapInterval) {
        if (SDL_GL_SetSwapInterval(interval) == 0) d.swapInterval = interval;
    }
    SDL_GL_SwapWindow(d.window);
    if (d.swapInterval > 0) d.lastSyncedSwap = TimeMicroseconds();
    if (d.robust && glGetGraphicsResetStatus() != GL_NO_ERROR) return kDXGI_ERROR_DEVICE_RESET;
    return kS_OK;
}

void ReleaseContextObjects() {
    GR_D3D_FreeWhiteTexture();
    GR_D3D_FreeScreenTarget();
    GR_D3D_ReleaseVertexResources();
    GR_D3D_ReleaseStateObjects();
    GR_D3D_ReleaseShaders();
}

void DestroyContext() {
    if (d.context) {
        SDL_GL_DeleteContext(d.context);
        d.context = nullptr;
    }
    GL_ForgetObjects();
    GR_D3D_ForgetVertexResources();
    GR_D3D_ReleaseStateObjects(true);
    GR_D3D_ReleaseShaders(true);
    d.haveSwapChain = false;
    d.swapInterval = -1000;
}

void PlaceWindow(int32_t w, int32_t h) {
    if (!d.window) return;
    int32_t sw = w, sh = h;
    DesktopSize(&sw, &sh);
    SDL_SetWindowSize(d.window, w, h);
    SDL_SetWindowPosition(d.window, (sw - w) / 2, (sh - h) / 2);
}

}  // namespace

// ---- device ----

bool GR_D3D_HasDevice() { return d.context != nullptr; }
void* GR_D3D_Context() { return d.context; }
bool GR_D3D_CanSyncToVBlank() { return d.context && d.canSync; }
const char* GR_D3D_RendererName() { return d.context ? d.renderer.c_str() : ""; }

bool GR_D3D_CreateDevice() {
    d.deviceLost = false;
    HRESULT result = kE_FAIL;
    if (!d.window) {
        CheckHResult(result, "", __FILE__, __LINE__);
        return false;
    }
    // Hardware first, then whatever the platform gives (a software rasteriser is the "warp"
    // device): the accelerated-visual request is what tells them apart when choosing.
    for (int attempt = 0; attempt < 2 && !d.context; ++attempt) {
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, attempt == 0 ? 1 : -1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        d.context = SDL_GL_CreateContext(d.window);
    }
    if (d.context && SDL_GL_MakeCurrent(d.window, d.context) != 0) DestroyContext();
    if (d.context && (epoxy_gl_version() < 33 || (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")))) {
        g_DebugConsole->Output("OpenGL 3.3 core with clip control is needed; this context has %s\n",
                               reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        DestroyContext();
    }
    if (!d.context) {
        g_DebugConsole->Output("No OpenGL context: %s\n", SDL_GetError());
        CheckHResult(result, "", __FILE__, __LINE__);
        return false;
    }
    PinGLDrivers();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    d.renderer = renderer ? renderer : "";
    d.software = IsSoftwareRenderer(d.renderer.c_str());
    d.featureLevel = epoxy_gl_version() >= 43 ? 0xB100 : 0xB000;
    d.robust = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &d.maxTextureSize);
    glGetIntegerv(GL_MAX_SAMPLES, &d.maxSamples);
    // Depth 0..1 and the first row at the top, as the device the rest of the player expects.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glEnable(GL_SCISSOR_TEST);
    GLuint vao = 0;  // a core context draws nothing without a vertex array bound
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    CheckHResult(kS_OK, "", __FILE__, __LINE__);
    g_DebugConsole->Output(d.software ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n");
    return true;
}

void GR_D3D_CreateSwapChain(void* window, int32_t w, int32_t h, uint32_t flags) {
    if (window) d.window = static_cast<SDL_Window*>(window);
    d.windowFlags = flags;
    d.windowWidth = w;
    d.windowHeight = h;
    d.swapWidth = w;
    d.swapHeight = h;
    if (!d.context) return;
    if (d.haveSwapChain) {
        g_DebugConsole->Output("Resizing swap chain...\n");
        g_GR_D3D_Resizing = true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ApplyFullscreenState();
        g_GR_D3D_Resizing = false;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFlush();
        DesktopSize(&d.displayWidth, &d.displayHeight);
        ApplyFullscreenState();
        // Whether presents can wait for vertical blank at all.
        d.canSync = SDL_GL_SetSwapInterval(1) == 0;
        d.swapInterval = d.canSync ? 1 : -1000;
        d.haveSwapChain = true;
    }
    SetBackBuffer(w, h);
    d.viewport[0] = d.viewport[1] = 0;
    d.viewport[2] = w;
    d.viewport[3] = h;
    d.pendingWidth = d.pendingHeight = -1;
}

void GR_D3D_PrepareWindow(void* window, int32_t w, int32_t h) {
    if (window) {
        d.window = static_cast<SDL_Window*>(window);
        return;
    }
    // No window of the window code's yet: this back end opens the one it needs (never headless)
    // and, as the window code would, allows back buffers up to the desktop's size.
    if (d.window || MessageBox_IsHeadless()) return;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The player handles SIGINT and SIGTERM itself (its quit request).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) g_DebugConsole->Output("No video: %s\n", SDL_GetError());
        else d.videoStarted = true;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    d.window = SDL_CreateWindow(MessageBox_GetCaption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w > 0 ? w : 1, h > 0 ? h : 1,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!d.window) {
        g_DebugConsole->Output("No window: %s\n", SDL_GetError());
        return;
    }
    d.ownsWindow = true;
    DesktopSize(&d.limitWidth, &d.limitHeight);
}

bool GR_D3D_InitDevice(void* window, int32_t w, int32_t h, uint32_t flags) {
    GR_D3D_PrepareWindow(window, w, h);
    if (flags & kWindowFlagFullscreen) {
        d.fullscreenRequested = d.fullscreenActive = true;
        d.savedWidth = w;
        d.savedHeight = h;
        DesktopSize(&w, &h);
        d.windowWidth = d.limitWidth = w;
        d.windowHeight = d.limitHeight = h;
    } else {
        d.fullscreenRequested = d.fullscreenActive = false;
    }
    d.antialias = 0;
    g_GRPacing.vsyncRequested = (flags & kWindowFlagVSync) ? 1 : 0;
    if (d.window && !d.context && GR_D3D_CreateDevice()) {
        // Nothing measured yet: a display is taken to refresh at 60 Hz until a present shows otherwise.
        g_GRPacing.refreshRate = 60.0f;
        g_FramePacing.compositionRefreshRate = 60.0f;
    }
    GR_D3D_CreateSwapChain(nullptr, w, h, flags);
    GR_D3D_CreateWhiteTexture();
    GR_D3D_CreateScreenTarget(d.windowWidth, d.windowHeight);
    GR_D3D_CreateBuiltinShaders();
    GR_D3D_RecreateShaders();
    GR_D3D_MarkAllStatesDirty();
    d.interpolation = (flags & kWindowFlagInterpolate) != 0;
    d.multisampleMask = 0;
    for (int32_t n = 2; n <= 16; n *= 2)
        if (d.context && n <= d.maxSamples) d.multisampleMask |= uint32_t(n);
    return true;
}

void GR_D3D_HandleDeviceLost() {
    GR_Surface_FreeAll();
    ReleaseContextObjects();
    VertexBuffer_ReleaseAllGPU();
    DestroyContext();
    GR_D3D_CreateDevice();
    GR_D3D_CreateSwapChain(nullptr, d.windowWidth, d.windowHeight, d.windowFlags);
    GR_D3D_CreateWhiteTexture();
    GR_D3D_CreateScreenTarget(d.windowWidth, d.windowHeight);
    GR_D3D_CreateBuiltinShaders();
    GR_D3D_RecreateShaders();
    GR_D3D_MarkAllStatesDirty();
}

void GR_D3D_ReleaseDevice() {
    g_GfxHost.overlayShutdown();
    if (d.context) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFlush();
        GR_Surface_FreeAll();
        ReleaseContextObjects();
    }
    DestroyContext();
    if (d.window && d.ownsWindow) SDL_DestroyWindow(d.window);
    d.window = nullptr;
    d.ownsWindow = false;
    if (d.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    d = Device{};
    GR_D3D_ResetPacing();
    g_GRPacing.refreshRate = 0.0f;
}

// ---- scene and present ----

void GR_D3D_BeginScene() {
    if (d.sceneOpen || !d.context) return;
    GR_D3D_BindTextures();
    GR_D3D_SetScreenRenderTarget();
    d.sceneOpen = 1;
    g_GfxHost.overlayResetTimings();
}

void GR_D3D_EndScene() {
    if (!d.sceneOpen) return;
    g_GfxHost.overlayDraw();
    if (d.context) {
        GR_D3D_FlushBatch();
        GR_D3D_EndBatchFrame();
    }
    d.sceneOpen = 0;
}

void GR_D3D_BlitScreenTarget() {
    if (!d.context) return;
    const GLScreenTarget& screen = GL_ScreenTarget();
    GR_D3D_SetRenderState(12, 0);  // blendenable off
    GR_D3D_SaveStates();
    GR_D3D_SetRenderState(24, 15);
    GR_D3D_SetRenderState(5, 0);
    GR_D3D_SetRenderState(8, 0);
    GR_D3D_SetRenderState(1, 0);
    // The window's drawable is the real back buffer: it can differ from the size the swap chain
    // was asked for (a display that scales, a surface that cannot grow), and the copy fills it.
    int bw = d.swapWidth, bh = d.swapHeight;
    SDL_GL_GetDrawableSize(d.window, &bw, &bh);
    GR_D3D_SetViewport(0, 0, bw, bh);
    if (screen.framebuffer) {
        // The screen target's rows are top first, the window's bottom first: the copy flips.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GL_ScreenReadFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bool same = screen.width == bw && screen.height == bh;
        glBlitFramebuffer(0, 0, screen.width, screen.height, 0, bh, bw, 0, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, screen.framebuffer);
    }
    GR_D3D_RestoreStates();
    GR_D3D_SetRenderState(12, 1);
    GR_D3D_SetViewport(0, 0, d.windowWidth, d.windowHeight);
}

bool GR_D3D_Present() {
    if (d.notShown && d.window) {
        SDL_ShowWindow(d.window);
        int passes = (d.windowFlags & kWindowFlagShowOnce) ? 1 : 10;
        for (int i = 0; i < passes; ++i) Timing_PumpMessages();
        d.notShown = false;
    }
    GR_D3D_BlitScreenTarget();
    g_FramePacing.lastVsyncWait = 0;
    if (!g_GfxHost.displayResetPending()) {
        int32_t interval;
        if (g_GRPacing.timingMethod == 0 || g_GRPacing.windowMode) {
            interval = g_GRPacing.vsyncRequested ? 1 : 0;
        } else {
            int64_t start = TimeMicroseconds();
            bool waited = !GR_D3D_WaitForFrame();
            g_FramePacing.lastVsyncWait = TimeMicroseconds() - start;
            interval = waited || g_GRPacing.vsyncInterval != 0 ? 1 : 0;
        }
        HRESULT r = SwapChainPresent(interval);
        if (r == kDXGI_ERROR_DEVICE_REMOVED || r == kDXGI_ERROR_DEVICE_RESET) {
            GR_D3D_HandleDeviceLost();
        } else if (r == kDXGI_ERROR_INVALID_CALL) {
            if (WindowHasFocus()) {
                GR_D3D_CreateSwapChain(nullptr, d.swapWidth, d.swapHeight, d.windowFlags);
                GR_D3D_CreateScreenTarget(d.windowWidth, d.windowHeight);
                SleepMicroseconds(1000000, false);
            }
        } else {
            CheckHResult(r, "", __FILE__, __LINE__);
        }
    }
    if (d.window) {
        int index = SDL_GetWindowDisplayIndex(d.window);
        SDL_DisplayMode mode;
        float hz = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? float(mode.refresh_rate) : 0.0f;
        // No compositor timing to ask on this platform: the display mode answers for it.
        GR_D3D_UpdateRefreshRate(index, hz, hz);
    }
    return true;
}

bool GR_D3D_WaitForFrame() { return GR_D3D_WaitForFrame(s_pacing); }
int64_t GR_D3D_LastVsyncWait() { return g_FramePacing.lastVsyncWait; }

// ---- window modes ----

void GR_D3D_RequestFullscreen(bool on) { d.fullscreenRequested = on; }
void GR_D3D_RequestWindowSize(int32_t w, int32_t h) {
    d.pendingWidth = w;
    d.pendingHeight = h;
}
bool GR_D3D_IsFullscreen() { return d.fullscreenActive; }
bool GR_D3D_FullscreenRequested() { return d.fullscreenRequested; }
void GR_D3D_SaveWindowedSize(int32_t w, int32_t h) {
    d.savedWidth = w;
    d.savedHeight = h;
}

bool GR_D3D_CheckWindowMode() {
    GR_D3D_ApplyWindowMode();
    return true;
}

void GR_D3D_ApplyWindowMode() {
    g_GRPacing.windowMode = 0;
    // The window's styles, icons and same-size flag are the window code's; here only sizes.
    if (!d.fullscreenRequested && d.savedWidth != -1) {
        if (d.pendingWidth == -1) {
            d.pendingWidth = d.savedWidth;
            d.pendingHeight = d.savedHeight;
        }
        d.savedWidth = d.savedHeight = -1;
    }
    bool pending = d.pendingWidth != -1;
    int32_t tw = pending ? d.pendingWidth : d.windowWidth;
    int32_t th = pending ? d.pendingHeight : d.windowHeight;
    bool sameSize = tw == d.windowWidth && th == d.windowHeight;
    if (d.fullscreenRequested) {
        int32_t sw = d.windowWidth, sh = d.windowHeight;
        DesktopSize(&sw, &sh);
        d.windowWidth = d.limitWidth = sw;
        d.windowHeight = d.limitHeight = sh;
    } else if (!pending && !sameSize) {
        d.limitWidth = d.rememberedWidth;
        d.limitHeight = d.rememberedHeight;
    }
    if (pending) {
        d.rememberedWidth = d.pendingWidth;
        d.rememberedHeight = d.pendingHeight;
    }
    if (!d.fullscreenRequested) {
        if (!sameSize) {
            d.windowWidth = d.limitWidth = d.rememberedWidth;
            d.windowHeight = d.limitHeight = d.rememberedHeight;
        }
        GR_D3D_CreateSwapChain(nullptr, d.windowWidth, d.windowHeight, d.windowFlags);
        if (!sameSize) {
            g_DebugConsole->Output("Resizing window...");
            PlaceWindow(d.windowWidth, d.windowHeight);
        }
    } else {
        if (!sameSize) g_DebugConsole->Output("Resizing fullscreen window...");
        GR_D3D_CreateSwapChain(nullptr, d.windowWidth, d.windowHeight, d.windowFlags);
    }
    GR_D3D_CreateScreenTarget(d.windowWidth, d.windowHeight);
    GR_SetScreenSize(d.windowWidth, d.windowHeight);
    GR_D3D_Clear(0, 1.0f, 0, 7);
    d.pendingWidth = d.pendingHeight = -1;
}

void GR_D3D_ApplyWindowSize() {
    if (d.fullscreenActive || d.pendingWidth == -1 || !d.window) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(d.window, &x, &y);
    SDL_SetWindowSize(d.window, d.pendingWidth, d.pendingHeight);
    SDL_SetWindowPosition(d.window, x, y);
    GR_SetScreenSize(d.pendingWidth, d.pendingHeight);
}

// ---- small settings ----

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    d.viewport[0] = x;
    d.viewport[1] = y;
    d.viewport[2] = w;
    d.viewport[3] = h;
    if (!d.context) return;
    // With the upper-left origin, y counts rows from the top as the device's viewport does.
    glViewport(x, y, w, h);
    glDepthRangef(0.0f, 1.0f);
    glScissor(x, y, w, h);
}

void GR_D3D_GetViewport(int32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = d.viewport[i];
}

void GR_D3D_SetAntialias(int32_t level) {
    // Only a sample count the device supports: one bit, and that bit in the support mask. A
    // level sharing just some bit with the mask (3 with 2 and 4 supported) is no sample count.
    bool single = level > 0 && (level & (level - 1)) == 0;
    d.antialias = single && (uint32_t(level) & d.multisampleMask) ? level : 0;
}
int32_t GR_D3D_GetAntialias() { return d.antialias; }
uint32_t GR_D3D_GetMultisampleSupport() { return d.multisampleMask; }
void GR_D3D_SetMultisampleSupport(uint32_t mask) { d.multisampleMask = mask; }
void GR_D3D_SetVSync(bool on) { g_GRPacing.vsyncRequested = on ? 1 : 0; }
int32_t GR_D3D_GetDisplayWidth() { return d.displayWidth; }
int32_t GR_D3D_GetDisplayHeight() { return d.displayHeight; }
int32_t GR_D3D_GetScreenWidth() { return d.limitWidth; }
int32_t GR_D3D_GetScreenHeight() { return d.limitHeight; }
int32_t GR_D3D_GetWindowWidth() { return d.windowWidth; }
int32_t GR_D3D_GetWindowHeight() { return d.windowHeight; }
bool GR_D3D_InterpolationOption() { return d.interpolation; }

int32_t GR_D3D_GetMouseX() {
    int x = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, nullptr);
    return x;
}
int32_t GR_D3D_GetMouseY() {
    int y = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(nullptr, &y);
    return y;
}
void GR_D3D_SetMouse(int32_t x, int32_t y) {
    if (WindowHasFocus()) SDL_WarpMouseGlobal(x, y);
}

bool GR_D3D_ShadersSupported() { return true; }
void GR_D3D_PostInit() {}
void GR_D3D_AfterShutdown() {}

// ---- error report ----

void CheckHResult_Format(char* out, int size, HRESULT result, const char* call, const char* file, int line) {
    const char* name = file ? file : "";
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') name = p;
    std::snprintf(out, size_t(size), "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s", unsigned(result),
                  call ? call : "", line, name);
}

void CheckHResult(HRESULT result, const char* call, const char* file, int line) {
    if (result >= 0 || d.deviceLost) return;
    char text[1024];
    CheckHResult_Format(text, int(sizeof text) - 64, result, call, file, line);
    if (result == kDXGI_ERROR_DEVICE_REMOVED) {
        d.deviceLost = true;
        HRESULT reason = d.context && d.robust && glGetGraphicsResetStatus() != GL_NO_ERROR ? kDXGI_ERROR_DEVICE_RESET : kDXGI_ERROR_DEVICE_REMOVED;
        size_t n = std::strlen(text);
        std::snprintf(text + n, sizeof text - n, "\nDevice lost - reason: 0x%x\n", unsigned(reason));
        if (reason == kDXGI_ERROR_DEVICE_REMOVED) {
            g_DebugConsole->Output("%s", text);
            return;
        }
    }
    ShowMessageBox(text);
}
