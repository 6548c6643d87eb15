// Opens the graphics device on a real OpenGL context without a display (the offscreen driver
// unless the environment names another). A test that needs the device fails, never skips, when
// no context can be made: call it through ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"

inline void OpenHeadlessDevice(int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    MessageBox_SetHeadless(false);
    ASSERT_TRUE(GR_D3D_Init(nullptr, width, height, 0));
    ASSERT_TRUE(GR_D3D_HasDevice()) << "no OpenGL context could be made: " << SDL_GetError();
}

// The device over a width x height screen target, a frame begun with the 2D view over it and
// states that draw colours exactly (no blending, no depth test, no interpolation), cleared to
// black, white at full alpha at depth 0.
inline void StartExactFrame(int width, int height) {
    ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(width, height));
    RenderStateManager::Initialise();
    Start_Frame();
    GR_SetViewport(0, 0, width, height);
    GR_SetView2D(0, 0, float(width), float(height), 0);
    for (int index : {RS_ZTESTENABLE, RS_ZWRITEENABLE, RS_CULLMODE, RS_BLENDENABLE, RS_ALPHATESTENABLE,
                      RS_FOGENABLE, RS_LIGHTINGENABLE})
        RenderStateManager::SetRenderState(index, 0);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
    RenderStateManager::SetRenderState(RS_FILLMODE, 3);
    GR_SetInterpolation(false);
    GR_D3D_FlushBatch();
    GR_Draw_Clear(0xFF000000u);
    GR_SetColour(0xFFFFFFu);
    GR_SetAlpha(1.0f);
    GR_SetDrawDepth(0.0f);
}

// The screen target's pixel after what is batched is drawn, red in the low byte.
inline uint32_t ScreenPixel(int x, int y) {
    GR_D3D_FlushBatch();
    uint8_t* p = GR_D3D_ReadScreen(0, 0, x, y, 1, 1);
    EXPECT_NE(p, nullptr);
    if (!p) return 0;
    const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    MemFree(p);
    return c;
}
