// Sprite drawing on a real context (SDL's offscreen driver): 10,000 sprites per frame through
// CSprite::Draw (frame wrapping, the culling test against a 640 x 480 view, profiler scopes, the
// page-entry quad), half of them outside the view and culled; then 1,000 nine-slice sprites per
// frame through their cached geometry (repeated edges and centre, 96 x 96 each). The reference is
// the drawn half placed straight through GR_TPE_Draw, measured in the same run. Best of 5 runs of
// 60 frames after 10 warm-up frames; glFinish at each frame's end.
// Then against LÖVE 11 (draw_peers_love/, scene "sprites"): the same 10,000 sprites through one
// SpriteBatch refilled every frame (LÖVE culls nothing: its clipper drops the outside half), both
// sides clearing the target and reading one pixel back each frame, in CPU time (DrawPeer.h); a
// few pixels of both pictures must agree. The nine-slice figure has no twin. Options: --rounds N
// (alternating rounds against LÖVE, 5), --ours (no LÖVE).
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "DrawPeer.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Timing.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Class.h"

namespace {

constexpr int kSprites = 10000;
constexpr int kNineSlices = 1000;
constexpr int kFrames = 60;
constexpr int kRuns = 5;

TexturePageEntry s_entry;
CSprite s_sprite;
CSprite s_panel;

// Sprite i: the even ones on the screen, the odd ones 2,000 pixels to its right.
float X(int i) { return float(i % 100) * 6.4f + (i % 2 ? 2000.0f : 0.0f); }
float Y(int i) { return float(i / 100) * 4.8f; }

void Sprites() {
    for (int i = 0; i < kSprites; ++i) s_sprite.Draw(float(i), X(i), Y(i), 1, 1, 0, 0xFFFFFFu, 1.0f);
}
void Reference() {
    for (int i = 0; i < kSprites; i += 2) GR_TPE_Draw(&s_entry, 8, 8, X(i), Y(i), 1, 1, 0, 0xFFFFFFu, 1.0f);
}
void NineSlices() {
    for (int i = 0; i < kNineSlices; ++i)
        s_panel.DrawStretched(0, float(i % 40) * 16.0f, float(i / 40) * 19.2f, 96, 96, 0xFFFFFFu, 1.0f);
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    const drawpeer::Options options = drawpeer::ReadOptions(argc, argv);
    const int rounds = options.rounds;
    const bool peer = options.peer;
    if (!OpenBenchDevice()) return 1;
    // Each texel its own colour (red by column, green by row), opaque, as the twin's.
    std::vector<uint32_t> pixels(16 * 16);
    for (int t = 0; t < 16 * 16; ++t)
        pixels[size_t(t)] = 0xFF400000u | uint32_t(64 + (t / 16) * 8) << 8 | uint32_t(128 + (t % 16) * 8);
    const int32_t id =
        GR_Texture_CreateFromRGBA(16, 16, reinterpret_cast<const uint8_t*>(pixels.data()), 16 * 16 * 4);
    s_entry = TexturePageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(id)};
    for (CSprite* s : {&s_sprite, &s_panel}) {
        s->width = s->height = 16;
        s->xOrigin = s->yOrigin = 8;
        s->pageEntries.assign(4, &s_entry);
        s->frameCount = 4;
        s->ComputeBoundingBox();
    }
    auto* settings = new CNineSliceData;
    settings->left = settings->top = settings->right = settings->bottom = 4;
    for (int32_t& mode : settings->tileModes) mode = NINESLICE_REPEAT;
    settings->enabled = true;
    s_panel.SetNineSlice(settings);
    GR_SetView2D(0, 0, 640, 480, 0);
    g_SpriteCullingOff = false;
    GR_InvalidateViewBounds();

    BenchFrames(10, Sprites);
    int64_t sprites = INT64_MAX, reference = INT64_MAX, nine = INT64_MAX;
    for (int r = 0; r < kRuns; ++r) {
        int64_t t = BenchFrames(kFrames, Sprites);
        if (t < sprites) sprites = t;
        t = BenchFrames(kFrames, Reference);
        if (t < reference) reference = t;
        t = BenchFrames(kFrames, NineSlices);
        if (t < nine) nine = t;
    }
    const double s = double(sprites) / kFrames, ref = double(reference) / kFrames, n = double(nine) / kFrames;
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    std::printf("CSprite::Draw: %d sprites per frame (half culled), %.0f us per frame\n", kSprites, s);
    std::printf("reference (the drawn half through GR_TPE_Draw): %.0f us per frame\n", ref);
    std::printf("ratio sprites / reference: %.2f\n", s / ref);
    std::printf("nine-slice (cached, repeated, 96 x 96): %d per frame, %.0f us per frame\n", kNineSlices, n);
    bool agree = true;
    if (peer && drawpeer::LoveInstalled()) {
        std::printf("against LÖVE 11 (%d alternating rounds, best of 3 runs of 30 frames each):\n", rounds);
        const std::vector<drawpeer::Probe> probes{{0, 0},    {3, 200},   {100, 100}, {321, 239},
                                                  {333, 17}, {639, 479}, {500, 470}, {7, 474}};
        agree =
            drawpeer::Compare("10,000 sprites, half outside", rounds, 30, 3, probes, Sprites, "sprites", {})
                .pixelsAgree;
    } else if (peer) {
        std::printf("against LÖVE 11: not installed (bash scripts/deps.sh --bench)\n");
    }
    s_sprite.pageEntries.clear();
    s_panel.pageEntries.clear();
    s_panel.SetNineSlice(nullptr);
    GR_Texture_Free(id);
    GR_D3D_Shutdown();
    return agree ? 0 : 1;
}
