// Opens the graphics device on a real OpenGL context without a display (the offscreen driver
// unless the environment names another). A test that needs the device fails, never skips, when
// no context can be made: call it through ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL.h>

#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/MessageBox.h"

inline void OpenHeadlessDevice(int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    MessageBox_SetHeadless(false);
    ASSERT_TRUE(GR_D3D_Init(nullptr, width, height, 0));
    ASSERT_TRUE(GR_D3D_HasDevice()) << "no OpenGL context could be made: " << SDL_GetError();
}
