// Particle drawing on a real context (SDL's offscreen driver): one system of 100,000 live
// particles of four shape types (two turned with an orientation wiggle, one additive, one plain)
// drawn by ParticleSystem_DrawIt into a 640x480 screen target each frame. The reference is the
// same quads, their corners worked out beforehand, written straight into the batch: the batch's
// own cost without the particle walk and placement, measured in the same run. Best of 5 runs of
// 30 frames after 5 warm-up frames; glFinish at each frame's end.
// Then against LÖVE 11 (draw_peers_love/, scene "list"): the same 100,000 quads (centres, sizes,
// angles, colours, blend modes and shape textures of our particles, in our draw order, written
// to a file) through SpriteBatches refilled every frame, both sides clearing the target and
// reading one pixel back each frame, in CPU time (DrawPeer.h); a few pixels of both pictures
// must agree. Options: --rounds N (alternating rounds against LÖVE, 5), --ours (no LÖVE),
// --profile FRAMES (only that many frames of the comparison's drawing, untimed, for a profiler).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "BestOf.h"
#include "DrawPeer.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "motion/Particles.h"
#include "platform/EmbeddedImages.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int kParticles = 100000;
constexpr int kFrames = 30;
constexpr int kRuns = 5;

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

float Tri(float w) { return (w > 2.0f ? 4.0f - w : w) - 1.0f; }

// The twin's list: our particles as its sprites, in the order we draw them.
bool WriteList(const std::string& dir, const CParticleSystem& sys, D3DTexture* const shapes[2]) {
    std::ofstream out(dir + "/list.txt");
    out << "textures 2\n";
    for (int k = 0; k < 2; ++k) {
        uint8_t* rgba = GR_D3D_ReadTexture(shapes[k], 0, 0, shapes[k]->width, shapes[k]->height);
        if (!rgba) return false;
        const std::string path = dir + "/shape" + std::to_string(k) + ".rgba";
        const bool written = drawpeer::WriteTexture(path, shapes[k]->width, shapes[k]->height, rgba);
        MemFree(rgba);
        if (!written) return false;
        out << path << "\n";
    }
    out << "sprites " << sys.count << "\n";
    CParticleType* const* types = particle_detail::TypeTable();
    for (int n = 0; n < sys.count; ++n) {
        const CParticle& p = sys.particles[sys.oldToNew ? n : sys.count - 1 - n];
        const CParticleType& t = *types[p.type];
        float angle = p.angle + (t.angleRelative ? p.direction : 0.0f);
        angle += Tri(float((int64_t(p.age) + 2 * int64_t(p.phase)) % 16) * 0.25f) * t.angleWiggle;
        const float size = p.size + Tri(float((int64_t(p.age) + p.phase) % 16) * 0.25f) * t.sizeWiggle;
        const D3DTexture* tex = shapes[t.shape == 2 ? 1 : 0];
        const float a = std::floor(std::min(255.0f, p.alpha * 255.0f));
        // Our shape quad is 64 x 64 times the scale about its centre, whatever the texture's size.
        out << (t.shape == 2 ? 1 : 0) << ' ' << int(t.additive) << ' ' << std::trunc(p.x) << ' '
            << std::trunc(p.y) << ' ' << (std::fabs(angle) < 0.0001f ? 0.0f : angle * 0.017453292f) << ' '
            << 64.0f * size * t.xScale / float(tex->width) << ' '
            << 64.0f * size * t.yScale / float(tex->height) << ' ' << tex->width / 2.0f << ' '
            << tex->height / 2.0f << " 0 0 " << tex->width << ' ' << tex->height << ' ' << (p.colour & 0xFF)
            << ' ' << (p.colour >> 8 & 0xFF) << ' ' << (p.colour >> 16 & 0xFF) << ' ' << a << '\n';
    }
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    const drawpeer::Options options = drawpeer::ReadOptions(argc, argv);
    const int rounds = options.rounds, profileFrames = options.profileFrames;
    const bool peer = options.peer;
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
        v[0] = {0, 0, c, x - h, y - h, 0}, v[1] = {1, 0, c, x + h, y - h, 0},
        v[2] = {1, 1, c, x + h, y + h, 0};
        v[3] = v[2], v[4] = {0, 1, c, x - h, y + h, 0}, v[5] = v[0];
    }
    D3DTexture* texture = Particles_ShapeTexture(1);
    if (profileFrames >= 0) {
        drawpeer::OursFrames(profileFrames, [&] { ParticleSystem_DrawIt(sys); });
        Particles_Shutdown();
        GR_D3D_Shutdown();
        return 0;
    }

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
    std::printf("ParticleSystem_DrawIt: %d particles, %.0f us per frame (%.1f ns per particle)\n", kParticles,
                d, d * 1000.0 / kParticles);
    std::printf("reference (the same quads written straight into the batch): %.0f us per frame\n", ref);
    std::printf("ratio drawn / reference: %.2f\n", d / ref);
    bool agree = true;
    if (peer && drawpeer::LoveInstalled()) {
        char dir[] = "/tmp/bench_particle_draw_XXXXXX";
        D3DTexture* const shapes[2] = {Particles_ShapeTexture(1), Particles_ShapeTexture(2)};
        if (!mkdtemp(dir) || !WriteList(dir, *s, shapes)) {
            std::printf("against LÖVE 11: cannot write the list of quads\n");
            agree = false;
        } else {
            std::printf("against LÖVE 11 (%d alternating rounds, best of 3 runs of 10 frames each):\n",
                        rounds);
            const std::vector<drawpeer::Probe> probes{{0, 0},     {100, 100}, {321, 239}, {333, 17},
                                                      {639, 479}, {500, 470}, {7, 474},   {250, 400},
                                                      {600, 60},  {420, 300}};
            const auto c = drawpeer::Compare("100,000 particles", rounds, 10, 3, probes,
                                             [&] { ParticleSystem_DrawIt(sys); }, "list",
                                             {std::string(dir) + "/list.txt"});
            agree = c.pixelsAgree;
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } else if (peer) {
        std::printf("against LÖVE 11: not installed (bash scripts/deps.sh --bench)\n");
    }
    Particles_Shutdown();
    GR_D3D_Shutdown();
    return agree ? 0 : 1;
}
