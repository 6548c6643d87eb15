// Textured quads on a real context (SDL's offscreen driver): 10,000 texture page entries per
// frame drawn through GR_TPE_Draw (unrotated, then rotated), batched, flushed and drawn into a
// 640x480 screen target. The reference is the same number of quads written straight into the
// batch with precomputed corners (the batch's own cost without the placement), measured in the
// same run. Best of 5 runs of 60 frames after 10 warm-up frames; glFinish at each frame's end.
// Then against LÖVE 11 (draw_peers_love/, scene "quads"): the same 10,000 quads, plain and turned,
// through one SpriteBatch refilled every frame, both sides clearing the target and reading one
// pixel back each frame, in CPU time (DrawPeer.h); a few pixels of both pictures must agree.
// Options: --rounds N (alternating rounds against LÖVE, 5), --ours (no LÖVE), --profile ANGLE
// FRAMES (only that many frames of the LÖVE comparison's drawing, untimed, for a profiler).
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "DrawPeer.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Timing.h"
#include "sprites/Sprite_Class.h"

namespace {

constexpr int kQuads = 10000;
constexpr int kFrames = 60;
constexpr int kRuns = 5;

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

TexturePageEntry s_entry;

void DrawQuads(float angle) {
    for (int i = 0; i < kQuads; ++i)
        GR_TPE_Draw(&s_entry, 8, 8, float(i % 100) * 6.4f, float(i / 100) * 4.8f, 1, 1, angle, 0xFFFFFFu,
                    1.0f);
}

int64_t Frames(int frames, float angle) {
    const int64_t start = TimeMicroseconds();
    for (int f = 0; f < frames; ++f) {
        GR_D3D_BeginScene();
        DrawQuads(angle);
        GR_D3D_FlushBatch();
        GR_D3D_EndScene();
        glFinish();
    }
    return TimeMicroseconds() - start;
}

int64_t ReferenceFrames(int frames, D3DTexture* texture) {
    const int64_t start = TimeMicroseconds();
    for (int f = 0; f < frames; ++f) {
        GR_D3D_BeginScene();
        for (int i = 0; i < kQuads; ++i) {
            auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, texture, 24, 6));
            const float x = float(i % 100) * 6.4f, y = float(i / 100) * 4.8f;
            const Vertex tl{0, 0, 0xFFFFFFFFu, x, y, 0}, tr{1, 0, 0xFFFFFFFFu, x + 16, y, 0};
            const Vertex br{1, 1, 0xFFFFFFFFu, x + 16, y + 16, 0}, bl{0, 1, 0xFFFFFFFFu, x, y + 16, 0};
            v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
        }
        GR_D3D_FlushBatch();
        GR_D3D_EndScene();
        glFinish();
    }
    return TimeMicroseconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    const drawpeer::Options options = drawpeer::ReadOptions(argc, argv, true);
    const int rounds = options.rounds, profileFrames = options.profileFrames;
    const float profileAngle = options.profileAngle;
    const bool peer = options.peer;
    if (!OpenBenchDevice()) return 1;
    // Each texel its own colour (red by column, green by row), opaque: the read-back pixels tell
    // which quad and texel lands where.
    std::vector<uint32_t> pixels(16 * 16);
    for (int t = 0; t < 16 * 16; ++t)
        pixels[size_t(t)] = 0xFF400000u | uint32_t(64 + (t / 16) * 8) << 8 | uint32_t(128 + (t % 16) * 8);
    const int32_t id =
        GR_Texture_CreateFromRGBA(16, 16, reinterpret_cast<const uint8_t*>(pixels.data()), 16 * 16 * 4);
    s_entry = TexturePageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(id)};
    D3DTexture* texture = GR_Texture_GetHandle(id);
    if (profileFrames >= 0) {
        drawpeer::OursFrames(profileFrames, [profileAngle] { DrawQuads(profileAngle); });
        GR_Texture_Free(id);
        GR_D3D_Shutdown();
        return 0;
    }
    Frames(10, 0.0f);
    int64_t plain = INT64_MAX, rotated = INT64_MAX, reference = INT64_MAX;
    for (int r = 0; r < kRuns; ++r) {
        int64_t t = Frames(kFrames, 0.0f);
        if (t < plain) plain = t;
        t = Frames(kFrames, 0.5f);
        if (t < rotated) rotated = t;
        t = ReferenceFrames(kFrames, texture);
        if (t < reference) reference = t;
    }
    const double p = double(plain) / kFrames, q = double(rotated) / kFrames,
                 ref = double(reference) / kFrames;
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    std::printf("GR_TPE_Draw: %d quads per frame, %.0f us per frame unrotated, %.0f us rotated\n", kQuads, p,
                q);
    std::printf("reference (the same quads written straight into the batch): %.0f us per frame\n", ref);
    std::printf("ratio unrotated / reference: %.2f, rotated / reference: %.2f\n", p / ref, q / ref);
    bool agree = true;
    if (peer && drawpeer::LoveInstalled()) {
        std::printf("against LÖVE 11 (%d alternating rounds, best of 3 runs of 30 frames each):\n", rounds);
        const std::vector<drawpeer::Probe> probes{{0, 0},    {3, 200},   {100, 100}, {321, 239},
                                                  {333, 17}, {639, 479}, {500, 470}, {7, 474}};
        for (const float angle : {0.0f, 0.5f}) {
            const auto c = drawpeer::Compare(
                angle == 0 ? "10,000 quads 16 x 16" : "10,000 quads 16 x 16 turned", rounds, 30, 3, probes,
                [angle] { DrawQuads(angle); }, "quads", {std::to_string(angle)});
            agree = agree && c.pixelsAgree;
        }
    } else if (peer) {
        std::printf("against LÖVE 11: not installed (bash scripts/deps.sh --bench)\n");
    }
    GR_Texture_Free(id);
    GR_D3D_Shutdown();
    return agree ? 0 : 1;
}
