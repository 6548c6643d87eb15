// Text drawing on a real context (SDL's offscreen driver): 100 lines of 100 characters per frame
// through GR_Text_Draw (line splitting, glyph lookup, kerning, six vertices per glyph straight into
// the batch), once with the built-in font's page and once with a TrueType font (DejaVu Sans 12,
// its glyphs cached after the warm-up). The reference is the same 10,000 glyph quads written
// through GR_EmitTexturedQuad with precomputed corners, measured in the same run. Best of 5 runs
// of 60 frames after 10 warm-up frames; glFinish at each frame's end.
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "gfx/Font.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Text.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Timing.h"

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
            GR_EmitTexturedQuad(s_page, x, y, x + 8, y, x + 8, y + 14, x, y + 14, 0.1f, 0.1f, 0.2f, 0.2f, colours);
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

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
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
    const int32_t font = Font_Add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, false, false, 32, 127);
    double trueType = 0;
    if (font >= 0) {
        GR_Text_SetFont(font);
        trueType = double(Best(Text)) / kFrames;
    }
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    std::printf("GR_Text_Draw, built-in font: %d glyphs per frame, %.0f us per frame\n", kLines * 100, builtin);
    std::printf("reference (the same quads through GR_EmitTexturedQuad): %.0f us per frame\n", reference);
    std::printf("ratio text / reference: %.2f\n", builtin / reference);
    if (font >= 0) std::printf("GR_Text_Draw, DejaVu Sans 12 from its glyph cache: %.0f us per frame\n", trueType);
    else std::printf("DejaVu Sans not found (fonts-dejavu-core): no TrueType figure\n");
    GR_Text_Shutdown();
    Font_Free();
    GR_D3D_Shutdown();
    return 0;
}
