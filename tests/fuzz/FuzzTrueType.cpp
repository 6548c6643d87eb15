// TrueType fonts from outside (font_add over a file the game shipped or downloaded): any bytes
// either fail to open with a line, or make a font whose glyphs are measured and rasterised into
// its glyph cache (more of them than it has cells, so slots are taken again) without a read or
// write outside the face's data, the glyph table or the cache texture. The input is the bundle file
// "font.ttf" of a game directory of the target's own; the cache texture lives on the processor side (no
// graphics device).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzGameFolder.h"
#include "gfx/Font.h"
#include "gfx/GR_Texture.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"

namespace {

struct Game : FuzzGameFolder {
    Game() : FuzzGameFolder("truetype", "fonts") { Font_OpenFreeType(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    static Game game;
    game.WriteInput("font.ttf", data, size);
    {
        CFontQV font;
        // Both rasterisers: the first input of each pair anti-aliased, as font_add_enable_aa says.
        g_FontAddAntiAlias = (size & 1) != 0;
        font.InitFromTrueType("font.ttf", 4.0f + float(size % 29), false, false, 32, 127);
        if (font.valid && font.glyphCount > 0) {
            for (int32_t round = 0; round < 2; ++round)
                for (int32_t i = 0; i < font.glyphCount && i < 96; ++i)
                    font.cache.CacheGlyph(font.glyphs[i], uint32_t(round), font.antialias != 0);
            const uint32_t text[] = {'A', 'V', 'a', 'g', ' ', 0x25AF, 0x10000, 0};
            volatile int32_t width = font.TextWidth(text);
            (void)width;
        }
    }
    GR_Texture_FreeAll();
    return 0;
}
