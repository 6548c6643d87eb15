// The drawing benchmarks' device: a 640 x 480 screen target on SDL's offscreen driver (unless the
// environment names another), with the depth test and culling off.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Device.h"

inline bool OpenBenchDevice() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!GR_D3D_Init(nullptr, 640, 480, 0) || !GR_D3D_HasDevice()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return false;
    }
    RenderStateManager::Initialise();
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 0);
    RenderStateManager::SetRenderState(RS_CULLMODE, 0);
    return true;
}
