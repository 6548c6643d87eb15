// The drawing benchmarks' device: a 640 x 480 screen target on SDL's offscreen driver (unless the
// environment names another), with the depth test and culling off.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Timing.h"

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

// Microseconds for `frames` scenes of `draw`, each flushed, ended and finished on the GPU.
template <typename Draw>
int64_t BenchFrames(int frames, Draw draw) {
    const int64_t start = TimeMicroseconds();
    for (int f = 0; f < frames; ++f) {
        GR_D3D_BeginScene();
        draw();
        GR_D3D_FlushBatch();
        GR_D3D_EndScene();
        glFinish();
    }
    return TimeMicroseconds() - start;
}
