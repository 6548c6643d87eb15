// Particle drawing on a real context (SDL's offscreen driver): one system of 100,000 live
// particles of four shape types (two turned with an orientation wiggle, one additive, one plain)
// drawn by ParticleSystem_DrawIt into a 640x480 screen target each frame. The reference is the
// same quads, their corners worked out beforehand, written straight into the batch: the batch's
// own cost without the particle walk and placement, measured in the same run. Best of 5 runs of
// 30 frames after 5 warm-up frames; glFinish at each frame's end.
#include <cstdio>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "BestOf.h"
#include "motion/Particles.h"
#include "platform/EmbeddedImages.h"

namespace {

constexpr int kParticles = 100000;
constexpr int kFrames = 30;
constexpr int kRuns = 5;

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    if (!OpenBenchDevice()) return 1;
    EmbeddedImages_SetTable(g_EmbeddedImageTable);
    Particles_Init();
    Particles_CreateShapeTextures();
    const int32_t sys = ParticleSystem_Create(-1, true);
    int32_t types[4];
    for (int k = 0; k < 4; ++k) {
        types[k] = ParticleType_Create();
        ParticleType_SetShape(types[k], k == 3 ? 2 : 1);
        ParticleType_SetSize(types[k], 0.02f, 0.03f, 0, k == 1 ? 0.01f : 0);
        ParticleType_SetColour1(types[k], int32_t(0x40C0FF >> k));
        ParticleType_SetAlpha1(types[k], 0.8f);
    }
    ParticleType_SetOrientation(types[0], 0, 360, 0, 20, false);
    ParticleType_SetOrientation(types[1], 0, 360, 0, 0, true);
    ParticleType_SetBlend(types[2], true);
    XorShift32 rng{12345};
    for (int i = 0; i < kParticles; ++i) {
        const float x = float(rng.Next() % 640), y = float(rng.Next() % 480);
        ParticleSystem_CreateParticles(sys, x, y, types[(i / 1000) % 4], 1);
    }

    // The reference's quads: the drawn particles' corners, each quad's colour and texture.
    const CParticleSystem* s = ParticleSystem_Get(sys);
    std::vector<Vertex> quads(size_t(kParticles) * 6);
    for (int i = 0; i < kParticles; ++i) {
        const CParticle& p = s->particles[i];
        const float h = 32.0f * p.size, x = float(int32_t(p.x)), y = float(int32_t(p.y));
        const uint32_t c = 0xCC000000u | uint32_t(p.colour);
        Vertex* v = &quads[size_t(i) * 6];
        v[0] = {0, 0, c, x - h, y - h, 0}, v[1] = {1, 0, c, x + h, y - h, 0}, v[2] = {1, 1, c, x + h, y + h, 0};
        v[3] = v[2], v[4] = {0, 1, c, x - h, y + h, 0}, v[5] = v[0];
    }
    D3DTexture* texture = Particles_ShapeTexture(1);

    BenchFrames(5, [&] { ParticleSystem_DrawIt(sys); });
    int64_t drawn = INT64_MAX, reference = INT64_MAX;
    for (int r = 0; r < kRuns; ++r) {
        int64_t t = BenchFrames(kFrames, [&] { ParticleSystem_DrawIt(sys); });
        if (t < drawn) drawn = t;
        t = BenchFrames(kFrames, [&] {
            for (int i = 0; i < kParticles; ++i) {
                auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, texture, 24, 6));
                for (int k = 0; k < 6; ++k) v[k] = quads[size_t(i) * 6 + size_t(k)];
            }
        });
        if (t < reference) reference = t;
    }
    const double d = double(drawn) / kFrames, ref = double(reference) / kFrames;
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    std::printf("ParticleSystem_DrawIt: %d particles, %.0f us per frame (%.1f ns per particle)\n", kParticles, d,
                d * 1000.0 / kParticles);
    std::printf("reference (the same quads written straight into the batch): %.0f us per frame\n", ref);
    std::printf("ratio drawn / reference: %.2f\n", d / ref);
    Particles_Shutdown();
    GR_D3D_Shutdown();
    return 0;
}
