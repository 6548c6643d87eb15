// The device on a real OpenGL context, made headless through SDL's offscreen driver (Mesa's
// llvmpipe gives exact read-back). No context is a failure, never a skip. Pins the back end's
// conventions: depth 0..1, render-target rows top first, clockwise on screen is the front face,
// and the flip of the final copy to the window.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "GLCompile.h"
#include "HeadlessDevice.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "support/LineConsole.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 48;

uint32_t BackBufferPixel(int x, int glRow) {
    uint8_t p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, glRow, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Clears the rows [top, top + rows) of the bound target, counted from the top.
void ClearRows(int top, int rows, float r, float g, float b) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, top, kW, rows);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

class Device : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(kW, kH));
    }
    void TearDown() override {
        g_GfxHost.displayResetPending = [] { return false; };
        GR_D3D_Shutdown();
        EXPECT_FALSE(GR_D3D_HasDevice());
    }
    LineConsole console{&g_DebugConsole};
};

// Draws one triangle of clip-space points with depth test always passing and depth written.
void DrawTriangle(const float (&points)[9]) {
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, "#version 330 core\nlayout(location = 0) in vec3 p;\n"
                                                      "void main() { gl_Position = vec4(p, 1.0); }\n"));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 c;\n"
                                                        "void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n"));
    glLinkProgram(program);
    glUseProgram(program);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof points, points, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kW, kH);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

}  // namespace

TEST_F(Device, AThreeThreeCoreContextAndTheRendererLine) {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    std::string renderer = GR_D3D_RendererName();
    bool software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
    EXPECT_TRUE(console.Has(software ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n")) << renderer;
}

TEST_F(Device, TheWindowStartsOpaqueBlackAndTheScreenTargetClearedToColourZero) {
    for (int y : {0, kH - 1}) {
        EXPECT_EQ(BackBufferPixel(0, y), 0xFF000000u);
        EXPECT_EQ(BackBufferPixel(kW - 1, y), 0xFF000000u);
    }
    // Start-up clears the screen target with colour 0: black with alpha 0.
    uint8_t* pixels = GR_D3D_ReadScreen(0, 0, 0, 0, kW, kH);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0] | pixels[1] | pixels[2] | pixels[3], 0);
    EXPECT_EQ(pixels[(kW * kH - 1) * 4 + 3], 0);
    MemFree(pixels);
    EXPECT_EQ(GR_D3D_ReadScreen(0, 0, kW, 0, 1, 1), nullptr);  // outside the target nothing is read
}

TEST_F(Device, InitSetsTheViewAndViewportToTheWindow) {
    GRIntRect clip = GR_GetClipRect();
    EXPECT_EQ(clip.right, kW);
    EXPECT_EQ(clip.bottom, kH);
    int32_t x, y, w, h;
    GR_GetViewport(&x, &y, &w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_EQ(GR_D3D_GetScreenWidth(), GR_D3D_GetDisplayWidth());  // the display limit is the desktop
    EXPECT_NE(GR_GetWhiteTextureId(), -1);
    EXPECT_FLOAT_EQ(g_GRPacing.refreshRate, 60.0f);
}

TEST_F(Device, AWindowLargerThan640x480KeepsItsSize) {
    GR_D3D_Shutdown();
    ASSERT_TRUE(GR_D3D_Init(nullptr, 800, 600, 0));
    ASSERT_TRUE(GR_D3D_HasDevice());
    int32_t w = 0, h = 0;
    GR_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(GR_GetClipRect().right, 800);
    Start_Frame();
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);
    EXPECT_EQ(GR_Draw_GetPixel(799, 599), 0xFF00FF00u);
    End_Frame(true);
    EXPECT_EQ(BackBufferPixel(799, 599), 0xFF00FF00u);
}

TEST_F(Device, RowsAreStoredTopFirstAndTheCopyToTheWindowFlipsThem) {
    Start_Frame();
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    ClearRows(0, 8, 1, 0, 0);  // the top eight rows red
    EXPECT_EQ(GR_Draw_GetPixel(3, 0), 0xFF0000FFu);
    EXPECT_EQ(GR_Draw_GetPixel(3, 7), 0xFF0000FFu);
    EXPECT_EQ(GR_Draw_GetPixel(3, 8), 0xFF000000u);
    End_Frame(true);
    // The window's rows count from the bottom: its last row is the top of the picture.
    EXPECT_EQ(BackBufferPixel(3, kH - 1), 0xFF0000FFu);
    EXPECT_EQ(BackBufferPixel(3, kH - 8), 0xFF0000FFu);
    EXPECT_EQ(BackBufferPixel(3, kH - 9), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(3, 0), 0xFF000000u);
}

TEST_F(Device, ClockwiseOnScreenIsTheFrontFaceAndDepthRunsZeroToOne) {
    Start_Frame();
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Top-left, top-centre, middle-left: clockwise as the picture is seen (y down).
    const float clockwise[9] = {-1, 1, 0.25f, 0, 1, 0.25f, -1, 0, 0.25f};
    DrawTriangle(clockwise);
    EXPECT_EQ(GR_Draw_GetPixel(2, 2), 0xFF00FF00u);  // near the top-left corner
    EXPECT_EQ(GR_Draw_GetPixel(2, kH - 3), 0xFF000000u);
    float depth = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    GR_D3D_SetScreenRenderTarget();
    glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-4);  // not 0.625, as a -1..1 range would give

    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    const float counterClockwise[9] = {-1, 1, 0.25f, -1, 0, 0.25f, 0, 1, 0.25f};
    DrawTriangle(counterClockwise);
    EXPECT_EQ(GR_Draw_GetPixel(2, 2), 0xFF000000u);  // culled as a back face
    glDisable(GL_CULL_FACE);
    End_Frame(true);
}

TEST_F(Device, AClearCoversTheViewportOnly) {
    Start_Frame();
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);  // red in the low byte
    EXPECT_EQ(GR_Draw_GetPixel(kW - 1, kH - 1), 0xFF0000FFu);
    GR_SetViewport(0, 0, 8, 8);
    GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 1);
    EXPECT_EQ(GR_Draw_GetPixel(7, 7), 0xFFFF0000u);
    EXPECT_EQ(GR_Draw_GetPixel(8, 0), 0xFF0000FFu);
    End_Frame(false);
}

TEST_F(Device, PresentDurationAndPacingWithoutAVerticalBlank) {
    Start_Frame();
    End_Frame(true);
    EXPECT_GE(GR_GetPresentDuration(), 0);
    Start_Frame();
    End_Frame(false);
    EXPECT_EQ(GR_GetPresentDuration(), 0);
    // The offscreen display reports no refresh rate: the rate stays 60 and the first vsync wait
    // finds no output to wait on, so pacing reverts to sleeping.
    EXPECT_FLOAT_EQ(g_GRPacing.refreshRate, 60.0f);
    EXPECT_TRUE(GR_ApplySwapInterval(1));
    g_GRPacing.vsyncInterval = 1;
    GR_D3D_WaitForFrame();
    EXPECT_TRUE(console.Has("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"));
    EXPECT_EQ(g_GRPacing.windowMode, 1);
    EXPECT_FALSE(GR_ApplySwapInterval(1));
    g_GRPacing.vsyncInterval = 0;
}

TEST_F(Device, RequestedStatesReachTheBackEndAndThePresentBlitRestoresThem) {
    RenderStateManager::SetRenderState(RS_CULLMODE, 2);
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 1);
    RenderStateManager::Flush();
    EXPECT_EQ(GR_D3D_GetDescriptionRenderState(RS_CULLMODE), 2);
    Start_Frame();
    End_Frame(true);
    EXPECT_EQ(GR_D3D_GetDescriptionRenderState(RS_CULLMODE), 2);
    EXPECT_EQ(GR_D3D_GetDescriptionRenderState(RS_ZTESTENABLE), 1);
    EXPECT_EQ(GR_D3D_GetDescriptionRenderState(RS_BLENDENABLE), 1);  // the blit leaves blending on
}

TEST_F(Device, ADisplayResetAppliesAPendingWindowSize) {
    GR_D3D_RequestWindowSize(80, 60);
    EXPECT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(GR_D3D_GetWindowWidth(), 80);
    EXPECT_EQ(GR_D3D_GetWindowHeight(), 60);
    int32_t w = 0, h = 0;
    GR_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    EXPECT_TRUE(console.Has("Resizing swap chain...\n"));
    EXPECT_TRUE(console.Has("Resizing window..."));
    // The screen target follows the window.
    Start_Frame();
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);
    EXPECT_EQ(GR_Draw_GetPixel(79, 59), 0xFF00FF00u);
    End_Frame(true);
    // The copy fills the back buffer; the offscreen driver's surface keeps its first size, so
    // only the part both sizes share is looked at.
    EXPECT_EQ(BackBufferPixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(BackBufferPixel(kW - 1, kH - 1), 0xFF00FF00u);
}

TEST_F(Device, APresentWhileADisplayResetIsPendingDoesNotPace) {
    g_GfxHost.displayResetPending = [] { return true; };
    g_GRPacing.vsyncInterval = 1;
    Start_Frame();
    End_Frame(true);
    EXPECT_EQ(GR_D3D_LastVsyncWait(), 0);
    EXPECT_FALSE(console.Has("Vsync timing not supported"));
    g_GRPacing.vsyncInterval = 0;
}

TEST_F(Device, AfterADeviceLossEverythingIsMadeAgain) {
    RenderStateManager::SetRenderState(RS_CULLMODE, 1);
    RenderStateManager::Flush();
    GR_D3D_HandleDeviceLost();
    ASSERT_TRUE(GR_D3D_HasDevice());
    EXPECT_EQ(console.CountOf("DirectX11: Using"), 2u);
    EXPECT_EQ(BackBufferPixel(0, 0), 0xFF000000u);
    Start_Frame();
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 3);
    EXPECT_EQ(GR_Draw_GetPixel(kW - 1, 0), 0xFF0000FFu);
    End_Frame(true);
    EXPECT_EQ(BackBufferPixel(kW - 1, kH - 1), 0xFF0000FFu);
    // The requested states are untouched; the next step's ForceApplyAll sends them again.
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_CULLMODE), 1);
}

TEST(Headless, NoWindowNoDeviceAndFramesDoNothing) {
    MessageBox_SetHeadless(true);
    EXPECT_TRUE(GR_D3D_Init(nullptr, kW, kH, 0));
    EXPECT_FALSE(GR_D3D_HasDevice());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    Start_Frame();
    End_Frame(true);
    EXPECT_EQ(GR_Draw_GetPixel(0, 0), 0u);
    EXPECT_FALSE(GR_ApplySwapInterval(1));
    GR_D3D_Shutdown();
    MessageBox_SetHeadless(false);
}
