// The vertex batch on a real context (SDL's offscreen driver): 10,000 two-triangle quads per frame
// into one batch, flushed and drawn into a 640x480 screen target, with the draw calls per frame.
// The reference is the same quads written into plain memory (the caller's own work, which the
// batch adds its bookkeeping, copy and draw to), measured in the same run. Best of 5 runs of 60
// frames after 10 warm-up frames; glFinish at each frame's end so the GPU's work is counted.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Timing.h"

namespace {

constexpr int kQuads = 10000;
constexpr int kFrames = 60;
constexpr int kRuns = 5;

struct Vertex {
    float x, y, z;
    uint32_t colour;
};

void WriteQuad(Vertex* v, int i) {
    float x = float(i % 100) * 0.02f - 1.0f, y = float(i / 100 % 100) * 0.02f - 1.0f;
    const Vertex tl{x, y + 0.02f, 0.5f, 0xFF00FF00u}, tr{x + 0.02f, y + 0.02f, 0.5f, 0xFF00FF00u},
        bl{x, y, 0.5f, 0xFF00FF00u}, br{x + 0.02f, y, 0.5f, 0xFF00FF00u};
    v[0] = tl, v[1] = tr, v[2] = bl, v[3] = tr, v[4] = br, v[5] = bl;
}

int64_t BatchFrames(int frames, int32_t* callsPerFrame) {
    int64_t start = TimeMicroseconds();
    for (int f = 0; f < frames; ++f) {
        GR_D3D_BeginScene();
        int32_t before = g_GR_DrawCalls;
        for (int i = 0; i < kQuads; ++i) WriteQuad(static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 16, 6)), i);
        GR_D3D_FlushBatch();
        *callsPerFrame = g_GR_DrawCalls - before;
        GR_D3D_EndScene();
        glFinish();
    }
    return TimeMicroseconds() - start;
}

int64_t PlainFrames(int frames, std::vector<Vertex>& memory) {
    int64_t start = TimeMicroseconds();
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < kQuads; ++i) WriteQuad(&memory[size_t(i) * 6], i);
    return TimeMicroseconds() - start;
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    if (!OpenBenchDevice()) return 1;
    int32_t calls = 0;
    BatchFrames(10, &calls);
    std::vector<Vertex> memory(size_t(kQuads) * 6);
    int64_t best = INT64_MAX, bestPlain = INT64_MAX;
    for (int r = 0; r < kRuns; ++r) {
        int64_t t = BatchFrames(kFrames, &calls);
        if (t < best) best = t;
        t = PlainFrames(kFrames, memory);
        if (t < bestPlain) bestPlain = t;
    }
    volatile float sink = memory[7].x;
    (void)sink;
    double perFrame = double(best) / kFrames, plainPerFrame = double(bestPlain) / kFrames;
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    std::printf("batched: %d quads per frame, %d draw call(s) per frame, %.0f us per frame (%.1f M quads/s)\n", kQuads,
                calls, perFrame, kQuads / perFrame);
    std::printf("reference (plain memory writes): %.0f us per frame\n", plainPerFrame);
    std::printf("ratio batched / reference: %.2f\n", perFrame / plainPerFrame);
    GR_D3D_Shutdown();
    return 0;
}
