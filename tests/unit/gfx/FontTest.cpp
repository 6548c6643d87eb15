// Fonts: the "FONT" record of both layouts (written by gamepack), glyph lookup with its U+25AF
// fallback and kerning, the font table, the glyph quads and texel rectangles of the drawing forms
// on a real context, line splitting and alignment of the text front end, sprite fonts, and
// TrueType fonts over FreeType with their glyph cache (DejaVu Sans from fonts-dejavu-core).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "gamepack/FontChunk.h"
#include "gamepack/FormWriter.h"
#include "gfx/Font.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Text.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Bytes.h"
#include "platform/Colour.h"
#include "platform/Console.h"
#include "sprites/Sprite_Main.h"
#include "support/ChunkFinder.h"
#include "support/LineConsole.h"

namespace {

using gamepack::FontGlyphRecord;
using gamepack::FontRecord;

// Follows fonts from their stored form to the quads they draw, in four groups that each have their
// own fixture. FontRecords loads images built by FontFile and needs no device. FontDrawing adds a
// 256 x 128 page texture and reads the vertices waiting in the batch, SpriteFonts adds a sprite
// whose frames serve as glyphs, and TrueTypeFonts renders the font at this path into a glyph
// cache. The font table is global, so each fixture empties it at the end. Tests that count
// vertices call Fresh first, because the batch keeps everything drawn since its last flush.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A data image holding one "FONT" chunk, and the load of it.
struct FontFile {
    // Kept after the load so that a test can copy the bytes and damage them.
    std::vector<uint8_t> image;
    std::string error;
    // The loader gets the whole image beside the chunk's body, because the chunk lists its records
    // by their offset in the file. Version 16 selects the older record layout and 17 the newer
    // one. A load replaces the font table, so pointers from Font_Get must be fetched again
    // afterwards.
    bool Load(const std::vector<FontRecord>& fonts, uint32_t version) {
        gamepack::FormWriter form;
        gamepack::WriteFontChunk(form, fonts, version);
        form.AddStringChunk();
        image = form.Finish();
        const ChunkView c = FindChunk(image, "FONT");
        return FONT_Load(image.data() + c.bodyOffset, c.size, image.data(), image.size(), version, &error);
    }
};

// The face differs from the name on purpose: Font_GetName returns the record's name and
// GetFontName the face, and equal texts would hide a mix-up.
FontRecord Record(const char* name, std::vector<FontGlyphRecord> glyphs) {
    FontRecord r;
    r.name = name;
    r.face = std::string(name) + " face";
    r.glyphs = std::move(glyphs);
    return r;
}

// Glyphs of width w, height h and the given advance for each character, all at page texel (8, 8).
std::vector<FontGlyphRecord> Glyphs(const std::u32string& chars, int w, int h, int shift) {
    // The offset is 0 and there are no kerning pairs. Tests that need either change the returned
    // records before loading them.
    std::vector<FontGlyphRecord> out;
    for (char32_t c : chars) out.push_back(FontGlyphRecord{int32_t(c), 8, 8, w, h, shift, 0, {}});
    return out;
}

// The drawing calls take 32-bit characters ending in 0. Passing U32(...).data() directly is fine,
// since the temporary lives until the call returns.
std::vector<uint32_t> U32(const std::u32string& s) {
    std::vector<uint32_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

class FontRecords : public ::testing::Test {
protected:
    // Empties the global table, so that the next test does not find these fonts.
    void TearDown() override { Font_Init(); }
    FontFile file;
};

}  // namespace

TEST_F(FontRecords, BothLayoutsReadSizesPackedWordAndLineHeight) {
    FontRecord older = Record("old", Glyphs(U"AB", 4, 9, 5));
    older.size = 12;
    older.first = 65;
    older.charset = 0;
    older.antialias = 1;
    older.antialiasGiven = true;
    // One glyph is made taller than the size of 12, so the line height can only come from the
    // glyphs.
    older.glyphs[1].height = 13;
    ASSERT_TRUE(file.Load({older}, 16)) << file.error;
    const CFontQV* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 12.0f);
    EXPECT_EQ(f->ascenderOffset, 0);
    EXPECT_EQ(f->glyphCount, 2);  // read at offset 40
    EXPECT_EQ(f->GetFirst(), 65);
    EXPECT_EQ(f->charset, 0);
    EXPECT_EQ(f->antialias, 1);
    EXPECT_EQ(f->lineHeight, 13);  // the tallest glyph, not the size
    EXPECT_STREQ(f->GetFontName(), "old face");
    EXPECT_STREQ(Font_GetName(0), "old");

    FontRecord newer = Record("new", Glyphs(U"A", 4, 9, 5));
    // The sign of the size is dropped on reading: -14.5 loads as 14.5.
    newer.size = -14.5f;
    newer.ascender = 3;
    newer.charset = 2;
    ASSERT_TRUE(file.Load({newer}, 17)) << file.error;
    f = Font_Get(0);
    EXPECT_EQ(f->GetSize(), 14.5f);
    EXPECT_EQ(f->ascenderOffset, 3);
    EXPECT_EQ(f->charset, 2);
    EXPECT_EQ(f->antialias, 0);  // bits 24-31 clear: unchanged
    EXPECT_EQ(f->GetFirst(), 32);
}

TEST_F(FontRecords, RecordsReachingOutsideTheFileFailTheLoad) {
    // A glyph offset past the file: the load fails with its reason and leaves no fonts.
    FontRecord r = Record("f", Glyphs(U"A", 4, 4, 5));
    ASSERT_TRUE(file.Load({r}, 17));
    std::vector<uint8_t> image = file.image;
    const ChunkView c = FindChunk(image, "FONT");
    // The first word of the body is the number of fonts, so the first record's offset follows at
    // byte 4.
    const uint32_t record = ReadU32(&image[c.bodyOffset + 4]);
    // Little-endian 0x0FFFFFF0, about 268 million. It lies far past this small image both as an
    // offset and as a count.
    const uint8_t bad[4] = {0xF0, 0xFF, 0xFF, 0x0F};
    // In the newer layout the glyph count is at byte 44 of the record and the first glyph's offset
    // at byte 48.
    std::memcpy(&image[record + 48], bad, 4);
    std::string error;
    EXPECT_FALSE(FONT_Load(image.data() + c.bodyOffset, c.size, image.data(), image.size(), 17, &error));
    EXPECT_EQ(error, "font glyph outside the file");
    // The good load above had put one font in the table, and the failed one leaves none.
    EXPECT_EQ(Font_Count(), 0);
    // A glyph count that runs past the file.
    image = file.image;
    // Works on a fresh copy, so the count is the only wrong value and the earlier glyph error
    // cannot hide this one.
    std::memcpy(&image[record + 44], bad, 4);
    EXPECT_FALSE(FONT_Load(image.data() + c.bodyOffset, c.size, image.data(), image.size(), 17, &error));
    EXPECT_EQ(error, "font glyph list outside the file");
    // A list longer than its chunk.
    EXPECT_FALSE(FONT_Load(image.data() + c.bodyOffset, 4, image.data(), image.size(), 17, &error));
}

TEST_F(FontRecords, MissingCharactersFallBackToTheRectangleOnce) {
    FontRecord with = Record("with", Glyphs(U"AC\u25AF", 4, 4, 5));
    FontRecord without = Record("without", Glyphs(U"AC", 4, 4, 5));
    // A font without glyphs makes the lookup search an empty list.
    FontRecord empty = Record("empty", {});
    ASSERT_TRUE(file.Load({with, without, empty}, 17));
    CFontQV* a = Font_Get(0);
    EXPECT_EQ(a->FindGlyph('C')->ch, 'C');
    // B lies between the two known letters and 0x1F600 beyond the last glyph. Both end at the
    // rectangle.
    EXPECT_EQ(a->FindGlyph('B')->ch, 0x25AFu);
    EXPECT_EQ(a->FindGlyph(0x1F600)->ch, 0x25AFu);
    EXPECT_EQ(Font_Get(1)->FindGlyph('B'), nullptr);
    // Asking for the rectangle in a font that lacks it gives null instead of falling back to
    // itself again.
    EXPECT_EQ(Font_Get(1)->FindGlyph(kFallbackGlyph), nullptr);
    EXPECT_EQ(Font_Get(2)->FindGlyph(kFallbackGlyph), nullptr);
    // The advance takes the same fallback: 5 is the rectangle's shift, and a font without one
    // advances by 0.
    EXPECT_EQ(a->GetGlyphShift('Z'), 5);
    EXPECT_EQ(Font_Get(1)->GetGlyphShift('Z'), 0);
}

TEST_F(FontRecords, KerningPairsAreFoundByThePrecedingCharacter) {
    std::vector<FontGlyphRecord> glyphs = Glyphs(U"ABV", 4, 4, 5);
    // The pairs belong to the second character of a pair and are keyed by the first: "AB" is found
    // on B under 65.
    glyphs[1].kerning = {{65, -2}, {86, -1}};
    ASSERT_TRUE(file.Load({Record("k", glyphs)}, 17));
    CFontQV* f = Font_Get(0);
    const FontGlyph* b = f->FindGlyph('B');
    ASSERT_NE(f->FindKerning('V', b), nullptr);
    EXPECT_EQ(f->FindKerning('V', b)->amount, -1);
    EXPECT_EQ(f->FindKerning('A', b)->amount, -2);
    EXPECT_EQ(f->FindKerning('B', b), nullptr);
    EXPECT_EQ(f->FindKerning('A', f->FindGlyph('A')), nullptr);  // no pairs
}

TEST_F(FontRecords, TheTableKeepsEmptySlotsAndAppendsNewFonts) {
    FontRecord hole;
    hole.hole = true;
    ASSERT_TRUE(
        file.Load({Record("a", Glyphs(U"A", 1, 1, 1)), hole, Record("b", Glyphs(U"A", 1, 1, 1))}, 17));
    // The hole counts as a slot, so "b" keeps index 2 and the indexes stored elsewhere in a game
    // stay right.
    EXPECT_EQ(Font_Count(), 3);
    EXPECT_EQ(Font_CountExisting(), 2);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    // An index past the end gets the same name as an empty slot.
    EXPECT_STREQ(Font_GetName(7), "<undefined>");
    EXPECT_EQ(Font_Find("b"), 2);
    EXPECT_EQ(Font_Find("B"), -1);
    // Deleting empties the slot without moving the fonts behind it. A second delete finds nothing
    // and returns false.
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_EQ(Font_Find("a"), -1);
    EXPECT_EQ(Font_Add("no such file.ttf", 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_Count(), 3);  // a failed add leaves the table as it was
}

// ---- drawing ----

namespace {

class FontDrawing : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        // Plain white will do, since these tests look at positions, texture coordinates and vertex
        // colours and not at the picture.
        std::vector<uint32_t> white(256 * 128, 0xFFFFFFFFu);
        page = GR_Texture_CreateFromRGBA(256, 128, reinterpret_cast<const uint8_t*>(white.data()),
                                         256 * 128 * 4);
        ASSERT_GE(page, 0);
    }
    // Everything that owns a texture is released before the base TearDown, which shuts the device
    // down.
    void TearDown() override {
        GR_Text_Shutdown();  // the default font's texture goes with the device
        Font_Init();
        GR_Texture_Free(page);
        DrawOnScreen::TearDown();
    }
    // One font on a page entry at source (sx, sy) of the 256 x 128 page.
    CFontQV* Load(std::vector<FontGlyphRecord> glyphs, int sx, int sy, int ascender = 0) {
        FontRecord r = Record("f", std::move(glyphs));
        // The entry places a 64 x 64 area at (sx, sy) of the page without trimming or scaling, and
        // its last value is the texture id. Glyph coordinates count from (sx, sy).
        r.page = std::vector<int32_t>{sx, sy, 64, 64, 0, 0, 64, 64, 64, 64, page};
        r.ascender = ascender;
        EXPECT_TRUE(file.Load({r}, 17)) << file.error;
        return Font_Get(0);
    }
    // Texture coordinates are stored as fractions of the page, and multiplying by its size turns
    // them back into texels.
    static float U(int k) { return Textured()[k].u * 256.0f; }
    static float V(int k) { return Textured()[k].v * 128.0f; }
    int32_t page = -1;
    FontFile file;
};

}  // namespace

TEST_F(FontDrawing, AGlyphQuadGrowsByOneTexelAndSamplesFromThePageEntry) {
    // The glyph's texels start at (110, 70): its own (10, 20) plus the entry's (100, 50). One
    // texel more on each side gives 109 to 116 across and 69 to 78 down. On the screen the offset
    // of 1 and the border cancel out, so the quad runs from 0 to 7 and from -1 to 8.
    CFontQV* f = Load({FontGlyphRecord{'g', 10, 20, 5, 7, 9, 1, {}}}, 100, 50);
    const std::vector<uint32_t> text = U32(U"gg");
    Fresh();
    f->DrawText(0, 0, text.data(), 0xFFFFFF, 1.0f);
    // Two triangles for each glyph, hence six vertices each.
    ASSERT_EQ(Count(), 12);
    const TexturedVertex* v = Textured();
    // Top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[0].y, -1.0f);
    EXPECT_FLOAT_EQ(v[2].x, 7.0f);
    EXPECT_FLOAT_EQ(v[2].y, 8.0f);
    EXPECT_NEAR(U(0), 109.0f, 1e-3);
    EXPECT_NEAR(V(0), 69.0f, 1e-3);
    EXPECT_NEAR(U(2), 116.0f, 1e-3);
    EXPECT_NEAR(V(2), 78.0f, 1e-3);
    EXPECT_FLOAT_EQ(v[6].x, 9.0f);  // the pen moved by the shift
    EXPECT_EQ(v[5].x, v[0].x);
    EXPECT_EQ(v[3].y, v[2].y);
}

TEST_F(FontDrawing, TheLegacyDefaultFontReachesHalfATexelFurther) {
    const int32_t legacy =
        GR_Texture_CreateFromRGBA(256, 128, std::vector<uint8_t>(256 * 128 * 4, 255).data(), 256 * 128 * 4);
    // 32 to 136 with both ends included makes 105 glyphs.
    std::vector<BuiltinStripGlyph> strip(105, BuiltinStripGlyph{10, 20, 5, 7});
    CFontQV f;
    f.InitFromBitmapStrip(strip.data(), 32, 136, legacy);
    EXPECT_EQ(f.glyphCount, 105);
    EXPECT_STREQ(f.GetFontName(), "debug");
    // The strip stores no advance, so the glyph's width serves as its shift.
    EXPECT_EQ(f.GetGlyphShift('A'), 5);
    EXPECT_EQ(f.lineHeight, 7);
    const std::vector<uint32_t> text = U32(U"A");
    Fresh();
    f.DrawText(0, 0, text.data(), 0xFFFFFF, 1.0f);
    ASSERT_EQ(Count(), 6);
    const TexturedVertex* v = Textured();
    // The margin is the usual 1 and another half: 5 x 7 texels grow to 8 x 10, from -1.5 to 6.5
    // and from -1.5 to 8.5. The source rectangle grows by the same amount, from 10 - 1.5 to 15 +
    // 1.5 across.
    EXPECT_FLOAT_EQ(v[0].x, -1.5f);  // strip glyphs have offset 0
    EXPECT_FLOAT_EQ(v[0].y, -1.5f);
    EXPECT_FLOAT_EQ(v[2].x, 6.5f);
    EXPECT_FLOAT_EQ(v[2].y, 8.5f);
    EXPECT_NEAR(U(0), 8.5f, 1e-3);
    EXPECT_NEAR(U(2), 16.5f, 1e-3);
    EXPECT_NEAR(V(0), 18.5f, 1e-3);
    EXPECT_NEAR(V(2), 28.5f, 1e-3);
    // The font is a local one outside the table, so the test frees its texture itself.
    GR_Texture_Free(legacy);
}

TEST_F(FontDrawing, TheAscenderOffsetLiftsEveryFormAlongItsVertical) {
    CFontQV* f = Load(Glyphs(U"A", 4, 4, 5), 0, 0, 3);
    f->yScale = 2.0f;
    const std::vector<uint32_t> text = U32(U"A");
    Fresh();
    f->DrawText(10, 20, text.data(), 0xFFFFFF, 1.0f);
    // The lift is the ascender 3 times the font's scale 2. The border of 1 is not scaled in this
    // form.
    EXPECT_FLOAT_EQ(Textured()[0].y, 20 - 6 - 1);
    Fresh();
    f->DrawTextTransformed(10, 20, text.data(), 1, 2, 0, 0xFFFFFF, 1.0f);
    // The lift is still 6, although the font's scale and the call's are both 2, so only one of
    // them is applied. The border does grow with the call's scale, to 2.
    EXPECT_FLOAT_EQ(Textured()[0].y, 20 - 6 - 2);
    // A quarter turn: the lift goes along the rotated vertical, to the left.
    Fresh();
    f->DrawTextTransformed(10, 20, text.data(), 1, 2, 90, 0xFFFFFF, 1.0f);
    EXPECT_NEAR(Textured()[0].x, 10 - 6 - 1, 1e-4);
}

TEST_F(FontDrawing, TransformedTextRotatesOnlyFromAThousandthOfADegree) {
    CFontQV* f = Load(Glyphs(U"A", 4, 4, 5), 0, 0);
    const std::vector<uint32_t> text = U32(U"A");
    Fresh();
    f->DrawTextTransformed(10, 10, text.data(), 1, 1, 0.0005f, 0xFFFFFF, 1.0f);
    // Vertices 0 and 1 are the two upper corners. Exactly equal heights mean the text was drawn
    // without any rotation, and 0.002 degrees is enough to separate them.
    EXPECT_EQ(Textured()[0].y, Textured()[1].y);
    Fresh();
    f->DrawTextTransformed(10, 10, text.data(), 1, 1, 0.002f, 0xFFFFFF, 1.0f);
    EXPECT_NE(Textured()[0].y, Textured()[1].y);
}

TEST_F(FontDrawing, TheTransformedColourFormTurnsEveryGlyphAboutThePen) {
    CFontQV* f = Load(Glyphs(U"ab", 4, 4, 10), 0, 0);
    const std::vector<uint32_t> text = U32(U"ab");
    Fresh();
    // At 90 degrees a point (x, y) from the pen lands at (y, -x). The top-right corner (5, -1)
    // goes to (-1, -5) and so to (9, 15), and the advance (10, 0) moves the second pen to (10,
    // 10).
    f->DrawTextTransformedColour(10, 20, text.data(), 1, 1, 90, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
    ASSERT_EQ(Count(), 12);
    // A quarter turn: the glyph's border corner (-1, -1) from the pen lands at (-1, +1), and the
    // second glyph's pen has moved 10 up the screen.
    EXPECT_NEAR(Textured()[0].x, 9.0f, 1e-4);
    EXPECT_NEAR(Textured()[0].y, 21.0f, 1e-4);
    EXPECT_NEAR(Textured()[6].x, 9.0f, 1e-4);
    EXPECT_NEAR(Textured()[6].y, 11.0f, 1e-4);
    // Its top-right corner lies up the screen from the top-left, one quad width (6) away.
    EXPECT_NEAR(Textured()[1].x, 9.0f, 1e-4);
    EXPECT_NEAR(Textured()[1].y, 15.0f, 1e-4);
}

TEST_F(FontDrawing, ColoursBlendAcrossTheLineByAdvance) {
    std::vector<FontGlyphRecord> glyphs = Glyphs(U"abc", 4, 4, 10);
    // The advances are 10, 10 and 20, 40 together. The second glyph spans 10 to 20, which is 0.25
    // to 0.5 of the line.
    glyphs[2].shift = 20;
    CFontQV* f = Load(glyphs, 0, 0);
    const std::vector<uint32_t> text = U32(U"abc");
    Fresh();
    // The four colours go clockwise from the top left: top-left, top-right, bottom-right,
    // bottom-left.
    f->DrawTextColour(0, 0, text.data(), 0x000000, 0x0000FF, 0xFF0000, 0x00FF00, 1.0f);
    ASSERT_EQ(Count(), 18);
    const TexturedVertex* v = Textured() + 6;  // the second glyph: 0.25 on its left, 0.5 on its right
    // Looks a corner up by position, so the test does not depend on the vertex order. Alpha is
    // masked off, and the value for a corner that is not there equals none of the expected blends.
    auto corner = [&](float x, float y) {
        for (int k = 0; k < 6; ++k)
            if (v[k].x == x && v[k].y == y) return v[k].colour & 0xFFFFFFu;
        return 0xDEADu;
    };
    // The pen is at 10, so with its border the quad runs from 9 to 15 across and from -1 to 5
    // down. The upper corners blend the two upper colours and the lower corners the two lower
    // ones.
    EXPECT_EQ(corner(9, -1), MergeColour(0x000000, 0x0000FF, 0.25f));
    EXPECT_EQ(corner(15, -1), MergeColour(0x000000, 0x0000FF, 0.5f));
    EXPECT_EQ(corner(15, 5), MergeColour(0x00FF00, 0xFF0000, 0.5f));
    EXPECT_EQ(corner(9, 5), MergeColour(0x00FF00, 0xFF0000, 0.25f));
    // A line that advances nowhere blends at 0 rather than dividing by zero.
    CFontQV* still = Load(Glyphs(U"a", 4, 4, 0), 0, 0);
    Fresh();
    still->DrawTextColour(0, 0, U32(U"a").data(), 0x123456, 0xFFFFFF, 0xFFFFFF, 0x654321, 1.0f);
    ASSERT_EQ(Count(), 6);
    // At blend position 0 the upper left corner has the first colour unchanged.
    EXPECT_EQ(Textured()[0].colour & 0xFFFFFFu, 0x123456u);
}

TEST_F(FontDrawing, KerningMovesThePenButNotTheMeasuredWidth) {
    std::vector<FontGlyphRecord> glyphs = Glyphs(U"ab", 4, 4, 7);
    glyphs[1].shift = 8;
    glyphs[1].kerning = {{'a', -2}};
    CFontQV* f = Load(glyphs, 0, 0);
    f->xScale = 1.5f;
    const std::vector<uint32_t> text = U32(U"ab");
    EXPECT_EQ(f->TextWidth(text.data()), 22);  // 10 (10.5 truncated), then 22
    Fresh();
    f->DrawText(0, 0, text.data(), 0xFFFFFF, 1.0f);
    // The pen keeps its fraction and takes the pair into account: 7 * 1.5 is 10.5, the pair takes
    // off 3 and the border 1, which leaves 6.5. The measured 22 leaves the pair out.
    EXPECT_FLOAT_EQ(Textured()[6].x, 7 * 1.5f - 2 * 1.5f - 1);
    EXPECT_EQ(f->TextHeight(), 4);
}

TEST_F(FontDrawing, LinesSplitAtBreaksAndWrapAtWidths) {
    Load(Glyphs(U" abcdefghM\u25AF", 10, 12, 10), 0, 0);
    // ChooseFont returns the font selected here. Without a selected font it would give a built-in
    // default.
    GR_Text_SetFont(0);
    CFontQV* f = GR_Text_ChooseFont();
    // Every glyph advances by 10, so a width of 40 holds four characters and -1 turns wrapping
    // off. "abcd efgh" breaks at its space, which belongs to neither line, and a word without a
    // space stays whole even at twice the width. Carriage return and line feed in either order
    // make one break, and a break at the very end adds no empty line. Leading spaces are kept.
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::u32string> lines;
    } cases[] = {
        {"a\r\nb", -1, {U"a", U"b"}},
        {"a\n\rb", -1, {U"a", U"b"}},
        {"a\n\nb", -1, {U"a", U"", U"b"}},
        {"a\n", -1, {U"a"}},
        {"", -1, {}},
        {"abcd efgh", 40, {U"abcd", U"efgh"}},
        {"abcdefgh", 40, {U"abcdefgh"}},
        {"ab cd ef", 50, {U"ab cd", U"ef"}},
        {"  ab", 20, {U"  ab"}},
        {"abcd efgh\r\nab", 40, {U"abcd", U"efgh", U"ab"}},
        {"abcdefgh\r\nab", 40, {U"abcdefgh", U"ab"}},
    };
    for (const Case& c : cases) {
        TextLineList list;
        GR_Text_SplitLines(f, c.text, c.width, &list);
        std::vector<std::u32string> got;
        // Each line is a text of its own ending in 0, so the string constructor can read it from
        // its start. The nodes belong to the list until TextLineList_Free.
        for (TextLineList::Node* n = list.first; n; n = n->next)
            got.emplace_back(reinterpret_cast<const char32_t*>(n->start));
        EXPECT_EQ(got, c.lines) << c.text << " at " << c.width;
        EXPECT_EQ(list.count, int32_t(c.lines.size())) << c.text;
        TextLineList_Free(&list);
    }
    TextLineList untouched;
    // A null text adds nothing to the list, so there is nothing to free.
    GR_Text_SplitLines(f, nullptr, -1, &untouched);
    EXPECT_EQ(untouched.count, 0);
}

TEST_F(FontDrawing, ATextThatCannotFitKeepsTheLinesFoundAndSaysSo) {
    Load(Glyphs(U"ab", 10, 12, 10), 0, 0);
    GR_Text_SetFont(0);
    // This message goes to the release console, unlike the font loader's, which the tests below
    // catch on the debug console.
    LineConsole console(&g_ReleaseConsole);
    TextLineList list;
    // A width of 5 does not hold even one glyph of 10, which differs from a long word at a width
    // with room for some characters. Splitting stops at the first such line.
    GR_Text_SplitLines(GR_Text_ChooseFont(), "ab\nb", 5, &list);
    EXPECT_EQ(list.count, 0);
    TextLineList_Free(&list);
    ASSERT_EQ(console.lines.size(), 1u);
    // Compares only the beginning, because the call stack that follows is not fixed.
    EXPECT_EQ(console.lines[0].rfind("string \"ab\nb\" with width 5 - unable to fit\ncallstack - ", 0), 0u);
    // Lines before the one that cannot fit stand.
    GR_Text_SplitLines(GR_Text_ChooseFont(), "\nab", 5, &list);
    EXPECT_EQ(list.count, 1);
    TextLineList_Free(&list);
    Fresh();
    // Drawing splits the text in the same way, so with no lines there are no vertices.
    GR_Text_Draw(0, 0, "ab", -1, 5);
    EXPECT_EQ(Count(), 0);
}

TEST_F(FontDrawing, AlignmentMovesLinesByTheirWidthAndTheBlockByItsHeight) {
    Load(Glyphs(U"ab", 4, 12, 10), 0, 0);
    GR_Text_SetFont(0);
    EXPECT_EQ(GR_Text_GetFont(), 0);
    GR_Text_SetVAlign(1);
    GR_Text_SetHAlign(1);
    Fresh();
    // The three lines are 15 apart, so the block is 45 high and half of it, in whole numbers, is
    // 22. Widths come from the advance of 10 and not from the glyph's 4: "a" moves left by 5 and
    // "ab" by 10.
    GR_Text_Draw(100, 100, "a\nab\nb", 15, -1);
    ASSERT_EQ(Count(), 24);
    EXPECT_FLOAT_EQ(Textured()[0].y, 100 - 22 - 1);  // 45 / 2 in integers
    EXPECT_FLOAT_EQ(Textured()[0].x, 100 - 5 - 1);
    EXPECT_FLOAT_EQ(Textured()[6].x, 100 - 10 - 1);
    EXPECT_FLOAT_EQ(Textured()[6].y, 100 - 22 + 15 - 1);
    // Value 2 moves by the full size: 20 for two advances, and 12, the font's own line height,
    // because no distance is given.
    GR_Text_SetHAlign(2);
    GR_Text_SetVAlign(2);
    Fresh();
    GR_Text_Draw(100, 100, "ab", -1, -1);
    EXPECT_FLOAT_EQ(Textured()[0].x, 100 - 20 - 1);
    EXPECT_FLOAT_EQ(Textured()[0].y, 100 - 12 - 1);
    // Measuring counts the font's height once and the given distance for each further line, 12 +
    // 20. Vertical alignment instead counts the distance for every line, as the 45 above shows.
    EXPECT_EQ(GR_Text_StringHeight("a\nb", 20, -1), 12 + 20);
    EXPECT_EQ(GR_Text_StringHeight("a\nb", -1, -1), 24);
    EXPECT_EQ(GR_Text_StringHeight("", -1, -1), 0);
    // The width of a text with several lines is that of its widest line.
    EXPECT_EQ(GR_Text_StringWidth("a\nab", -1, -1), 20);
    // An alignment out of range sets 0 and does not keep the 2 set before. In the same way,
    // choosing a font that does not exist deselects the current one.
    GR_Text_SetHAlign(5);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
    GR_Text_SetFont(3);
    EXPECT_EQ(GR_Text_GetFont(), -1);
}

TEST_F(FontDrawing, TheResetRestoresFontAlignmentColourAndAlpha) {
    Load(Glyphs(U"a", 4, 12, 10), 0, 0);
    // The reset takes the colour from this default, so it is set to something other than white,
    // and the current colour to a third value.
    GR_SetDefaultColour(0xFF00FF00u);
    GR_Text_SetFont(0);
    GR_Text_SetHAlign(2);
    GR_Text_SetVAlign(1);
    GR_SetColour(0x123456u);
    GR_SetAlpha(0.25f);
    GR_Text_Reset();
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
    EXPECT_EQ(GR_Text_GetVAlign(), 0);
    EXPECT_EQ(GR_GetAlphaByte(), 255u);
    EXPECT_EQ(GR_GetColour(), 0xFF00FF00u);
    // The default colour outlives the fixture, so it is set back to white for later tests.
    GR_SetDefaultColour(0xFFFFFFFFu);
}

TEST_F(FontDrawing, TheDefaultFontsFollowTheGameFormat) {
    // Older format (the host's default): the legacy strip on the built-in font image.
    Fresh();
    GR_Text_Draw(0, 0, "A", -1, -1);
    EXPECT_EQ(Count(), 6);
    CFontQV* legacy = GR_Text_ChooseFont();
    EXPECT_STREQ(legacy->GetFontName(), "debug");
    EXPECT_EQ(legacy->GetFirst(), 32);
    EXPECT_EQ(legacy->GetLast(), 136);
    EXPECT_EQ(legacy->texelMargin, 0.5f);
    // The default font is kept once made, so it has to be dropped before the host's other answer
    // can take effect. The old pointer is dead from here on.
    GR_Text_Shutdown();
    // The host's callback is shared by the whole process and is put back further down.
    auto* saved = g_GfxHost.newerFormat;
    g_GfxHost.newerFormat = [] { return true; };
    CFontQV* newer = GR_Text_ChooseFont();
    EXPECT_STREQ(newer->GetFontName(), "Roboto Mono");
    EXPECT_EQ(newer->glyphCount, 96);
    EXPECT_EQ(newer->GetSize(), 11.0f);
    EXPECT_TRUE(newer->GetBold());
    EXPECT_EQ(newer->charset, 1);
    EXPECT_EQ(newer->antialias, 2);
    EXPECT_EQ(newer->texelMargin, 0.0f);
    // The page entry must name a texture that exists, because this font brings its own image.
    EXPECT_NE(GR_Texture_Get(TexturePageEntry::Read(newer->GetTexturePage()).texture), nullptr);
    // '#' breaks lines only in older games.
    EXPECT_EQ(GR_Text_StringHeight("a#b", -1, -1), newer->TextHeight());
    // Back to the older format, again with the kept font dropped so that the next call chooses
    // anew.
    GR_Text_Shutdown();
    g_GfxHost.newerFormat = saved;
    EXPECT_EQ(GR_Text_StringHeight("a#b", -1, -1), 2 * GR_Text_ChooseFont()->TextHeight());
    // A backslash before the '#' makes it an ordinary character, so the text stays one line.
    EXPECT_EQ(GR_Text_StringHeight("a\\#b", -1, -1), GR_Text_ChooseFont()->TextHeight());
    GR_Text_Shutdown();
}

// ---- sprite fonts ----

namespace {

class SpriteFonts : public FontDrawing {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FontDrawing::SetUp());
        Sprite_Init();
        // Each frame is 10 x 8 but trimmed to 6 x 8 texels that start at x 1. The second frame
        // gets a different trim, so the tests can tell the two apart.
        entries.assign(26, TexturePageEntry{0, 0, 6, 8, 1, 0, 6, 8, 10, 8, int16_t(page)});
        entries[1].targetX = 3;
        entries[1].targetWidth = 2;
        CSprite s;
        s.width = 10;
        s.height = 8;
        s.frameCount = 26;
        sprite = Sprite_AddCopy(s);
        CSprite* added = Sprite_Get(sprite);
        // The sprite stores the addresses of these entries, so the vector must not grow after
        // this, and it has to outlive the sprite.
        for (TexturePageEntry& e : entries) added->pageEntries.push_back(&e);
        added->frameCount = 26;
    }
    void TearDown() override {
        // The sprite goes first, while its entries still exist and before the base frees the page
        // they point to.
        Sprite_Free();
        FontDrawing::TearDown();
    }
    std::vector<TexturePageEntry> entries;
    int32_t sprite = -1;
};

}  // namespace

TEST_F(SpriteFonts, FramesBecomeGlyphsWithAnAddedSpace) {
    // Proportional with a separation of 1: the advance is the trimmed width plus 1, and the offset
    // takes back the trim on the left. The string has no space, so one is added as the third
    // glyph.
    const int32_t two = Font_AddSpriteExt(sprite, "AB", true, 1);
    ASSERT_GE(two, 0);
    CFontQV* f = Font_Get(two);
    EXPECT_STREQ(Font_GetName(two), ("__newfont" + std::to_string(two)).c_str());
    ASSERT_EQ(f->glyphCount, 3);
    EXPECT_EQ(f->FindGlyph('A')->width, 0);  // frame index
    EXPECT_EQ(f->FindGlyph('B')->width, 1);
    EXPECT_EQ(f->FindGlyph('A')->shift, 6 + 1);
    EXPECT_EQ(f->FindGlyph('A')->offset, -1);
    EXPECT_EQ(f->FindGlyph('B')->shift, 2 + 1);
    // In a sprite font the width field holds the frame number. The added space gets 2, the number
    // after the last frame used.
    EXPECT_EQ(f->FindGlyph(' ')->width, 2);
    EXPECT_EQ(f->FindGlyph(' ')->shift, 7);  // the widest of the others
    EXPECT_EQ(f->lineHeight, 8);

    CFontQV spaced;
    // With two frames for three characters, B is dropped and the string's own space takes frame 1,
    // so none is added.
    Sprite_Get(sprite)->frameCount = 2;
    spaced.InitFromSprite(sprite, "A B", false, 3);
    Sprite_Get(sprite)->frameCount = 26;
    ASSERT_EQ(spaced.glyphCount, 2);
    EXPECT_EQ(spaced.FindGlyph(' ')->width, 1);
    EXPECT_EQ(spaced.FindGlyph('A')->shift, 10 + 3);  // not proportional: the sprite's width
    EXPECT_EQ(spaced.FindGlyph('A')->offset, 0);
    CFontQV late;
    Sprite_Get(sprite)->frameCount = 2;
    late.InitFromSprite(sprite, "AB ", false, 0);  // the space lies past the frames: none added
    Sprite_Get(sprite)->frameCount = 26;
    EXPECT_EQ(late.glyphCount, 2);
    EXPECT_EQ(late.FindGlyph(' '), nullptr);

    // 26 frames from 'A' give A to Z, and the added space makes 27 glyphs.
    const int32_t letters = Font_AddSprite(sprite, 'A', false, 0);
    CFontQV* l = Font_Get(letters);
    EXPECT_EQ(l->glyphCount, 27);
    EXPECT_EQ(l->FindGlyph('Z')->width, 25);
    EXPECT_EQ(l->GetFirst(), 32);
    // First and last are 32 and 32 plus the number of glyphs, not the codes of the letters.
    EXPECT_EQ(l->GetLast(), 32 + 27);
    EXPECT_EQ(Font_AddSprite(sprite + 5, 'A', false, 0), -1);
    // A failed replacement leaves the old font in its slot, the same object as before.
    EXPECT_FALSE(Font_ReplaceSprite(letters, sprite + 5, 'A', false, 0));
    EXPECT_EQ(Font_Get(letters), l);
    // A successful one puts a new font in the slot, so l is no longer used. The name stays because
    // it is made from the index.
    EXPECT_TRUE(Font_ReplaceSpriteExt(letters, sprite, "xy", false, 0));
    EXPECT_EQ(Font_Get(letters)->glyphCount, 3);
    EXPECT_STREQ(Font_GetName(letters), ("__newfont" + std::to_string(letters)).c_str());
}

TEST_F(SpriteFonts, ASpaceAdvancesWithoutDrawingAndAGoneSpriteDrawsNothing) {
    const int32_t font = Font_AddSpriteExt(sprite, "AB", false, 0);
    CFontQV* f = Font_Get(font);
    Fresh();
    f->DrawText(0, 0, U32(U"A B").data(), 0xFFFFFF, 1.0f);
    ASSERT_EQ(Count(), 12);                    // two frames
    // Frames are drawn at their trim without the one-texel border of page glyphs, so nothing is
    // subtracted here.
    EXPECT_FLOAT_EQ(Textured()[6].x, 20 + 3);  // B after two advances of 10, at its frame's trim
    // The font refers to its sprite by index and looks it up when drawing, so deleting the sprite
    // leaves a font that draws nothing.
    Sprite_Delete(sprite);
    Fresh();
    f->DrawText(0, 0, U32(U"AB").data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(Count(), 0);
}

// ---- TrueType fonts ----

namespace {

// Whether this process maps a file whose name holds `part`.
bool Mapped(const char* part) {
    // Reads the process's own memory map, which Linux provides. If it cannot be opened, the loop
    // ends at once and the answer is false.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

class TrueTypeFonts : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        // Removes fonts left from earlier tests and closes the FreeType library, which one test
        // below expects to find closed.
        Font_Init();
    }
    // Page size and smoothing are globals that some tests change, so both get their usual values
    // back. The fonts are freed while the device still exists.
    void TearDown() override {
        g_FontTexturePageSize = 1024;
        g_FontAddAntiAlias = true;
        Font_Free();
        DrawOnScreen::TearDown();
    }
    // The cache texture's copy in main memory, one 32-bit texel per entry and row after row.
    static const uint32_t* Cache(CFontQV* f) { return f->cache.texture->cpu; }
};

}  // namespace

TEST(GlyphCacheLayout, TheTextureShrinksToAboutFourCellsPerCodeButKeepsOneCell) {
    // 96 codes (97 with the space entry), cells 20 x 24: 1024 and 512 hold too many, 256 does not.
    EXPECT_EQ(GlyphCache::TextureEdge(1024, 20, 24, 97), 256);
    EXPECT_EQ(GlyphCache::SlotCount(256, 256, 20, 24, 97), 97);  // 9 x 11 = 99 fit
    // The number of slots is the smaller of the codes wanted and the cells that fit.
    EXPECT_EQ(GlyphCache::SlotCount(256, 256, 20, 24, 200), 99);
    EXPECT_EQ(GlyphCache::TextureEdge(1024, 20, 24, 100000), 1024);
    EXPECT_EQ(GlyphCache::TextureEdge(1024, 60, 70, 1), 128);
    EXPECT_EQ(GlyphCache::TextureEdge(64, 60, 70, 1), 74);  // one cell and its borders at least
    // A page size of 0 or less still leaves room for one cell: the longer side 24 plus 4 for the
    // borders.
    EXPECT_EQ(GlyphCache::TextureEdge(0, 20, 24, 1), 28);
    EXPECT_EQ(GlyphCache::TextureEdge(-5, 20, 24, 1), 28);
    EXPECT_EQ(GlyphCache::SlotCount(28, 28, 20, 24, 1), 1);
}

TEST_F(TrueTypeFonts, AFaceIsReadWholeWithItsRangeClampedToEightBits) {
    // The range is given too wide at both ends, and -5 to 300 becomes 0 to 255.
    const int32_t index = Font_Add(kDejaVu, 12, true, false, -5, 300);
    ASSERT_GE(index, 0);
    CFontQV* f = Font_Get(index);
    EXPECT_EQ(f->GetFirst(), 0);
    EXPECT_EQ(f->GetLast(), 255);
    EXPECT_TRUE(f->GetBold());
    EXPECT_EQ(f->antialias, 3);
    EXPECT_STREQ(f->GetFontName(), kDejaVu);
    EXPECT_GT(f->lineHeight, 12);
    // There is no page entry, because the glyphs live in the font's own cache texture, which has
    // an id from the start.
    EXPECT_EQ(f->GetTexturePage(), nullptr);
    EXPECT_GE(f->GetTextureId(), 0);
    // Not cached until looked up: x and y -1.
    for (int32_t i = 0; i < f->glyphCount; ++i) {
        if (f->glyphs[i]->ch == 'A') {
            EXPECT_EQ(f->glyphs[i]->x, -1);
        }
    }
    // Kerning only among 0..255: "AV" is a kerned pair of DejaVu Sans.
    const FontGlyph* v = f->FindGlyph('V');
    ASSERT_NE(f->FindKerning('A', v), nullptr);
    EXPECT_LT(f->FindKerning('A', v)->amount, 0);
    // The face is read beyond the range, so this glyph is found itself and not replaced by the
    // fallback.
    const FontGlyph* wide = f->FindGlyph(0x0100);  // Ā, outside the range: no pairs
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->kerningCount, 0);
}

TEST_F(TrueTypeFonts, TheFirstGlyphCachedTakesTheLastCellAndOneBitMasksAreOpaque) {
    // Read when the font is added, so it has to be set before that.
    g_FontAddAntiAlias = false;
    CFontQV* f = Font_Get(Font_Add(kDejaVu, 12, false, false, 32, 127));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->antialias, 0);
    // Fetched before the first lookup: the lookup fills the last slot and moves it to the front,
    // so afterwards another slot is last.
    const GlyphCacheSlot* last = f->cache.last;
    const FontGlyph* h = f->FindGlyph('H');
    EXPECT_EQ(h->x, last->x);
    EXPECT_EQ(h->y, last->y);
    EXPECT_EQ(f->cache.first->glyph, h);
    const FontGlyph* i = f->FindGlyph('I');
    // The second glyph takes the slot that is last by then, which in turn moves to the front.
    EXPECT_EQ(i->x, f->cache.first->x);
    EXPECT_NE(i->x, h->x);
    // Every texel of the cell is clear white or an opaque white.
    int opaque = 0;
    const int32_t tw = f->cache.texture->width;
    for (int y = h->y; y < h->y + f->cache.cellHeight; ++y)
        for (int x = h->x; x < h->x + f->cache.cellWidth; ++x) {
            const uint32_t t = Cache(f)[y * tw + x];
            EXPECT_TRUE(t == 0x00FFFFFFu || t == 0xFFFFFFFFu) << std::hex << t;
            opaque += t == 0xFFFFFFFFu;
        }
    // Rules out an empty cell, which would pass the check of the single texels.
    EXPECT_GT(opaque, 10);
}

TEST_F(TrueTypeFonts, ASmallPageKeepsOneCellAndReusesItAfterAFlush) {
    g_FontTexturePageSize = 8;  // below one cell: the texture keeps one cell and its borders
    CFontQV* f = Font_Get(Font_Add(kDejaVu, 12, false, false, 32, 127));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->cache.slotCount, 1);
    EXPECT_GE(f->cache.textureWidth, std::max(f->cache.cellWidth, f->cache.cellHeight) + 4);
    Fresh();
    // Puts H into the only cell and leaves its quad waiting in the batch, where it still needs
    // those texels.
    f->DrawText(0, 0, U32(U"H").data(), 0xFFFFFF, 1.0f);
    ASSERT_EQ(Count(), 6);
    FontGlyph* h = f->FindGlyph('H');
    // Reusing the cell of a glyph drawn in this frame flushes the batch first.
    const FontGlyph* i = f->FindGlyph('I');
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(h->x, -1);
    EXPECT_EQ(h->y, -1);
    // The only cell starts behind a border of two texels on each axis.
    EXPECT_EQ(i->x, 2);
    EXPECT_EQ(i->y, 2);
}

TEST_F(TrueTypeFonts, TextDrawnInACachedFontLightsOnlyItsQuads) {
    CFontQV* f = Font_Get(Font_Add(kDejaVu, 12, false, false, 32, 127));
    ASSERT_NE(f, nullptr);
    GR_SetBlendMode(0);
    // The frame's exact states draw without blending, but a cached glyph has its shape in alpha
    // and needs it.
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    f->DrawText(4, 4, U32(U"H").data(), 0xFFFFFF, 1.0f);
    const FontGlyph* h = f->FindGlyph('H');
    int inside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The quad reaches one texel past the glyph on each side, so it covers height + 2 rows
            // from y 3, one above the pen.
            const bool lit = (Pixel(x, y) & 0xFFFFFFu) != 0;
            const bool inQuad =
                x >= 4 + h->offset - 1 && x < 4 + h->offset + h->width + 1 && y >= 3 && y < 3 + h->height + 2;
            if (lit) {
                EXPECT_TRUE(inQuad) << x << "," << y;
            }
            inside += lit;
        }
    EXPECT_GT(inside, 10);
}

// A game load starts no FreeType: the first TrueType font does, and only once its file is read;
// a second font uses the same library, and the next load closes it again. The shared library is
// not linked: it is mapped by that first font (when no earlier test in this process made one).
TEST_F(TrueTypeFonts, FreeTypeStartsWithTheFirstTrueTypeFont) {
    EXPECT_EQ(g_FreeTypeLibrary, nullptr);
    // The file is read before FreeType is started, so a missing file does not open the library.
    EXPECT_EQ(Font_Add("/nonexistent/x.ttf", 12, false, false, 32, 127), -1);
    EXPECT_EQ(g_FreeTypeLibrary, nullptr);
    if (!Font_FreeTypeOpened()) {
        EXPECT_FALSE(Mapped("libfreetype")) << "mapped before any TrueType font";
    }
    ASSERT_GE(Font_Add(kDejaVu, 12, false, false, 32, 127), 0);
    EXPECT_TRUE(Font_FreeTypeOpened());
    EXPECT_TRUE(Mapped("libfreetype"));
    // Remembered to show that the second font uses the same library and does not open another.
    void* const library = g_FreeTypeLibrary;
    EXPECT_NE(library, nullptr);
    const int32_t second = Font_Add(kDejaVu, 20, false, false, 32, 127);
    ASSERT_GE(second, 0);
    EXPECT_EQ(g_FreeTypeLibrary, library);
    EXPECT_GT(Font_Get(second)->lineHeight, 20);
    Font_Init();
    EXPECT_EQ(g_FreeTypeLibrary, nullptr);
    EXPECT_EQ(Font_Count(), 0);
}

TEST_F(TrueTypeFonts, FilesThatCannotBeReadOrParsedGiveNoFont) {
    LineConsole console(&g_DebugConsole);
    EXPECT_EQ(Font_Add("/nonexistent/x.ttf", 12, false, false, 32, 127), -1);
    // A text file that exists but holds no font, so it gets past the reading and fails in the
    // parser.
    EXPECT_EQ(Font_Add("/etc/hostname", 12, false, false, 32, 127), -1);
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "FreeType :: unable to find font file /nonexistent/x.ttf\n");
    // Only the beginning and the path are compared, because the error number between them comes
    // from FreeType.
    EXPECT_EQ(console.lines[1].rfind("FreeType :: error = ", 0), 0u);
    EXPECT_NE(console.lines[1].find(":: Unable to open font file /etc/hostname"), std::string::npos);
    EXPECT_EQ(Font_Count(), 0);
}
