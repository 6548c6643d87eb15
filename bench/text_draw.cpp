// Text drawing on a real context (SDL's offscreen driver): 100 lines of 100 characters per frame
// through GR_Text_Draw (line splitting, glyph lookup, kerning, six vertices per glyph straight into
// the batch), once with the built-in font's page and once with a TrueType font (DejaVu Sans 12,
// its glyphs cached after the warm-up). The reference is the same 10,000 glyph quads written
// through GR_EmitTexturedQuad with precomputed corners, measured in the same run. Best of 5 runs
// of 60 frames after 10 warm-up frames; glFinish at each frame's end.
// Then against LÖVE 11 (draw_peers_love/, scene "list"), for each font: the glyph quads of one of
// our frames (caught on their way into the batch: the program is linked with the quad emitter
// wrapped) and the font's texture, written to a file, drawn by LÖVE through a SpriteBatch
// refilled every frame; both sides clear the target and read one pixel back each frame, CPU time
// (DrawPeer.h); a few pixels of both pictures must agree. Options: --rounds N (alternating
// rounds against LÖVE, 5), --ours (no LÖVE).
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "DrawPeer.h"
#include "gfx/Font.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Text.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

// The quad emitter, wrapped at link time: while a capture is on, each quad is recorded on its way.
struct CapturedQuad {
    D3DTexture* texture;
    float x[4], y[4], u0, v0, u1, v1;
    uint32_t colour;
};
static std::vector<CapturedQuad>* s_capture = nullptr;

extern "C" void __real__Z19GR_EmitTexturedQuadP10D3DTextureffffffffffffPKj(D3DTexture*, float, float, float,
                                                                           float, float, float, float, float,
                                                                           float, float, float, float,
                                                                           const uint32_t*);
extern "C" void __wrap__Z19GR_EmitTexturedQuadP10D3DTextureffffffffffffPKj(
    D3DTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
    float u0, float v0, float u1, float v1, const uint32_t* colours) {
    if (s_capture)
        s_capture->push_back(
            CapturedQuad{texture, {x1, x2, x3, x4}, {y1, y2, y3, y4}, u0, v0, u1, v1, colours[0]});
    __real__Z19GR_EmitTexturedQuadP10D3DTextureffffffffffffPKj(texture, x1, y1, x2, y2, x3, y3, x4, y4, u0,
                                                               v0, u1, v1, colours);
}

namespace {

constexpr int kLines = 100;
constexpr int kFrames = 60;
constexpr int kRuns = 5;

std::string s_text;
D3DTexture* s_page = nullptr;

void Text() {
    GR_Text_Draw(0, 0, s_text.c_str(), 4, -1);
    ++g_FontFrame;
}

void Reference() {
    static const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int line = 0; line < kLines; ++line)
        for (int c = 0; c < 100; ++c) {
            const float x = float(c) * 6.0f, y = float(line) * 4.0f;
            GR_EmitTexturedQuad(s_page, x, y, x + 8, y, x + 8, y + 14, x, y + 14, 0.1f, 0.1f, 0.2f, 0.2f,
                                colours);
        }
}

int64_t Best(void (*draw)()) {
    BenchFrames(10, draw);
    int64_t best = INT64_MAX;
    for (int r = 0; r < kRuns; ++r) {
        const int64_t t = BenchFrames(kFrames, draw);
        if (t < best) best = t;
    }
    return best;
}

// The twin's list for one frame of `draw`: its quads (axis-aligned, as text draws them) and textures.
bool WriteList(const std::string& dir, const std::string& name, void (*draw)()) {
    std::vector<CapturedQuad> quads;
    s_capture = &quads;
    GR_D3D_BeginScene();
    draw();
    GR_D3D_FlushBatch();
    GR_D3D_EndScene();
    s_capture = nullptr;
    std::vector<D3DTexture*> textures;
    for (const CapturedQuad& q : quads)
        if (std::find(textures.begin(), textures.end(), q.texture) == textures.end())
            textures.push_back(q.texture);
    std::ofstream out(dir + "/" + name + ".txt");
    out << "textures " << textures.size() << "\n";
    for (size_t k = 0; k < textures.size(); ++k) {
        D3DTexture* t = textures[k];
        uint8_t* rgba = GR_D3D_ReadTexture(t, 0, 0, t->width, t->height);
        if (!rgba) return false;
        const std::string path = dir + "/" + name + std::to_string(k) + ".rgba";
        const bool written = drawpeer::WriteTexture(path, t->width, t->height, rgba);
        MemFree(rgba);
        if (!written) return false;
        out << path << "\n";
    }
    out << "sprites " << quads.size() << "\n";
    for (const CapturedQuad& q : quads) {
        const float w = float(q.texture->width), h = float(q.texture->height);
        const float qw = (q.u1 - q.u0) * w, qh = (q.v1 - q.v0) * h;
        if (q.x[1] != q.x[2] || q.y[0] != q.y[1] || q.x[0] != q.x[3] || q.y[2] != q.y[3] || qw <= 0 ||
            qh <= 0)
            return false;
        const size_t k = size_t(std::find(textures.begin(), textures.end(), q.texture) - textures.begin());
        out << k << " 0 " << q.x[0] << ' ' << q.y[0] << " 0 " << (q.x[1] - q.x[0]) / qw << ' '
            << (q.y[3] - q.y[0]) / qh << " 0 0 " << q.u0 * w << ' ' << q.v0 * h << ' ' << qw << ' ' << qh
            << ' ' << (q.colour & 0xFF) << ' ' << (q.colour >> 8 & 0xFF) << ' ' << (q.colour >> 16 & 0xFF)
            << ' ' << (q.colour >> 24) << '\n';
    }
    return bool(out) && !quads.empty();
}

// Our frames of `draw` against the twin's; false when the pixels differ or the twin cannot run.
bool AgainstLove(const char* what, const std::string& dir, const std::string& name, void (*draw)(),
                 int rounds) {
    if (!WriteList(dir, name, draw)) {
        std::printf("  %s: cannot write the list of quads\n", what);
        return false;
    }
    const std::vector<drawpeer::Probe> probes{{2, 2},     {100, 100}, {321, 239}, {333, 17}, {590, 395},
                                              {500, 300}, {7, 374},   {250, 200}, {600, 60}, {420, 150}};
    return drawpeer::Compare(what, rounds, 30, 3, probes, draw, "list", {dir + "/" + name + ".txt"})
        .pixelsAgree;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    const drawpeer::Options options = drawpeer::ReadOptions(argc, argv);
    const int rounds = options.rounds;
    const bool peer = options.peer;
    if (!OpenBenchDevice()) return 1;
    for (int line = 0; line < kLines; ++line) {
        for (int c = 0; c < 100; ++c) s_text.push_back(char(33 + (line * 7 + c) % 94));
        s_text.push_back('\n');
    }
    Font_Init();
    GR_Text_Reset();
    const double builtin = double(Best(Text)) / kFrames;
    s_page = GR_Texture_GetHandle(TexturePageEntry::Read(GR_Text_ChooseFont()->GetTexturePage()).texture);
    const double reference = double(Best(Reference)) / kFrames;
    const bool withLove = peer && drawpeer::LoveInstalled();
    char dir[] = "/tmp/bench_text_draw_XXXXXX";
    bool agree = true;
    if (withLove && !mkdtemp(dir)) {
        std::printf("against LÖVE 11: no folder for the lists of quads\n");
        return 1;
    }
    if (withLove) {
        std::printf("against LÖVE 11 (%d alternating rounds, best of 3 runs of 30 frames each):\n", rounds);
        agree = AgainstLove("10,000 glyphs, built-in font", dir, "builtin", Text, rounds);
    }
    const int32_t font =
        Font_Add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, false, false, 32, 127);
    double trueType = 0;
    if (font >= 0) {
        GR_Text_SetFont(font);
        trueType = double(Best(Text)) / kFrames;
        if (withLove)
            agree = AgainstLove("10,000 glyphs, DejaVu Sans 12", dir, "truetype", Text, rounds) && agree;
    }
    if (withLove) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    } else if (peer) {
        std::printf("against LÖVE 11: not installed (bash scripts/deps.sh --bench)\n");
    }
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    std::printf("GR_Text_Draw, built-in font: %d glyphs per frame, %.0f us per frame\n", kLines * 100,
                builtin);
    std::printf("reference (the same quads through GR_EmitTexturedQuad): %.0f us per frame\n", reference);
    std::printf("ratio text / reference: %.2f\n", builtin / reference);
    if (font >= 0)
        std::printf("GR_Text_Draw, DejaVu Sans 12 from its glyph cache: %.0f us per frame\n", trueType);
    else
        std::printf("DejaVu Sans not found (fonts-dejavu-core): no TrueType figure\n");
    GR_Text_Shutdown();
    Font_Free();
    GR_D3D_Shutdown();
    return agree ? 0 : 1;
}
