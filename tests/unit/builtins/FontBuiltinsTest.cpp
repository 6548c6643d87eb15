// The text and font builtins called through the builtin table: registration with their counts,
// the alignment and font setters, the measures, the font builtins over fonts of a "FONT" chunk,
// a sprite and a TrueType file (DejaVu Sans), their refusals and the answers for missing fonts,
// and the font description struct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Function_Graphics.h"
#include "builtins/RegistrationCheck.h"
#include "gamepack/FontChunk.h"
#include "gamepack/FormWriter.h"
#include "gfx/Font.h"
#include "gfx/GR_Text.h"
#include "runtime/GC.h"
#include "runtime/Object.h"
#include "sprites/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "vm/ProgramFile.h"

namespace {

// The TrueType test opens this file by its absolute path, so it needs the font installed there;
// without it font_add gives no index and the ASSERT_GE in that test ends it early.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The fixture has a static Real(name, args) that hides the free Real(double) inside its tests.
// This wrapper sits outside the class, so the tests can still build number arguments.
RValue Num(double d) { return Real(d); }

// Gives each test a fresh global object and newly initialised font and sprite tables, plus helpers
// that load a one-glyph font, add a sprite, call a builtin and look into a returned struct.
class FontBuiltins : public ProgramTest {
protected:
    // The base fixture goes first and the global object is in place before any font or sprite
    // work. Registration is tied to a probe name for each of the three groups, so a group already
    // in the table is not registered a second time, which the registered-once test depends on.
    void SetUp() override {
        ProgramTest::SetUp();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        if (!Registered("font_add")) Builtins_RegisterFont();
        if (!Registered("font_get_info")) Builtins_RegisterFontInfo();
        if (!Registered("draw_text")) Builtins_RegisterText();
        Font_Init();
        Sprite_Init();
    }
    // Undoes SetUp from the top down: text drawing stops before the sprites and fonts go, and the
    // collector loses its global object before the base fixture tears down.
    void TearDown() override {
        GR_Text_Shutdown();
        Sprite_Free();
        Font_Free();
        GCSetGlobalObject(nullptr);
        ProgramTest::TearDown();
    }
    static bool Registered(const char* name) { return BuiltinRegistered(name); }
    static double Real(const char* name, std::vector<RValue> args) {
        return CallForReal(name, std::move(args));
    }
    // The result goes through ValueToString, so values that are not strings can be compared too:
    // undefined reads as "<undefined>" and an array as "[ 0,0,1,1 ]". The characters are in `text`
    // before the result is freed.
    static std::string Text(const char* name, std::vector<RValue> args) {
        BuiltinOutcome out = CallBuiltin(name, std::move(args));
        EXPECT_EQ(out.error, "") << name;
        ValueText text;
        ValueToString(text, &out.result);
        RValue_Free(&out.result);
        return text.CStr();
    }
    // One font of a "FONT" chunk: glyph A with three kerning pairs, on a page item at (16, 8).
    void LoadFont() {
        gamepack::FontRecord r;
        r.name = "fnt_a";
        r.face = "Face A";
        r.size = 10;
        r.bold = true;
        // The first two numbers are the item's place on the page. They are not zero so that the
        // info test can tell a page position (17, 10) from the glyph's own (1, 2).
        r.page = std::vector<int32_t>{16, 8, 32, 32, 0, 0, 32, 32, 32, 32, 0};
        // The numbers after the character are x 1, y 2, width 4, height 5 and shift 6. The tests
        // build on the last two: a line is 5 high and a letter advances by 6.
        r.glyphs = {gamepack::FontGlyphRecord{'A', 1, 2, 4, 5, 6, 0, {{'B', -1}, {'C', 2}, {'D', 3}}}};
        gamepack::FormWriter form;
        gamepack::WriteFontChunk(form, {r}, 17);
        form.AddStringChunk();
        // The finished form is kept in a member, so the bytes passed to FONT_Load outlive this
        // helper and last through the test.
        m_image = form.Finish();
        uint32_t size;
        // The form header takes 8 bytes and the chunk's tag 4, so the size of this first chunk
        // stands at 12 and its contents begin at 16. Copying the bytes avoids a misaligned read.
        std::memcpy(&size, &m_image[12], 4);
        std::string error;
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_TRUE(FONT_Load(&m_image[16], size, m_image.data(), m_image.size(), 17, &error)) << error;
    }
    // A sprite of `frames` frames on page items of its own.
    int32_t AddSprite(int32_t frames) {
        // The entries get their final count before their addresses are taken below. Another call
        // in the same test would reassign the vector under the first sprite's pointers, so add one
        // sprite per test.
        m_entries.assign(size_t(frames), TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
        CSprite s;
        const int32_t index = Sprite_AddCopy(s);
        // The table is given an empty sprite first and the entry found under its index is then
        // filled in, so the local `s` may go out of scope.
        CSprite* added = Sprite_Get(index);
        added->width = added->height = 8;
        added->frameCount = frames;
        for (TexturePageEntry& e : m_entries) added->pageEntries.push_back(&e);
        return index;
    }
    // Finds a struct member by name and answers null when the name has no variable id, the value
    // has no object or property map, or the member is absent. It reads pObj without checking the
    // kind, so pass object values. The pointer leads into the struct and ends with it.
    static const RValue* Member(const RValue& s, const char* name) {
        const int32_t id = VariableIdOf(name);
        // The map stores pointers to values, so FindValue yields the address of such a pointer and
        // the result needs a second dereference.
        RValue** cell =
            id >= 0 && s.pObj && s.pObj->m_propertyMap ? s.pObj->m_propertyMap->FindValue(id) : nullptr;
        return cell ? *cell : nullptr;
    }
    KQObjectBase* m_global = nullptr;
    std::vector<uint8_t> m_image;
    // The sprite's pageEntries point into this vector. As a member it is still alive when TearDown
    // frees the sprites.
    std::vector<TexturePageEntry> m_entries;
};

}  // namespace

// The number beside a name is its argument count. The colour and color spellings are separate
// entries and must agree on it.
TEST_F(FontBuiltins, EveryNameIsRegisteredOnceWithItsCount) {
    ExpectRegisteredOnce({{"draw_text", 3},
                          {"draw_text_ext", 5},
                          {"draw_text_colour", 8},
                          {"draw_text_color", 8},
                          {"draw_text_ext_colour", 10},
                          {"draw_text_ext_color", 10},
                          {"draw_text_transformed", 6},
                          {"draw_text_ext_transformed", 8},
                          {"draw_text_transformed_colour", 11},
                          {"draw_text_transformed_color", 11},
                          {"draw_text_ext_transformed_colour", 13},
                          {"draw_text_ext_transformed_color", 13},
                          {"string_width", 1},
                          {"string_width_ext", 3},
                          {"string_height", 1},
                          {"string_height_ext", 3},
                          {"draw_set_font", 1},
                          {"draw_get_font", 0},
                          {"draw_set_halign", 1},
                          {"draw_get_halign", 0},
                          {"draw_set_valign", 1},
                          {"draw_get_valign", 0},
                          {"font_add", 6},
                          {"font_add_enable_aa", 1},
                          {"font_add_get_enable_aa", 0},
                          {"font_add_sprite", 4},
                          {"font_add_sprite_ext", 4},
                          {"font_replace_sprite", 5},
                          {"font_replace_sprite_ext", 5},
                          {"font_delete", 1},
                          {"font_exists", 1},
                          {"font_get_name", 1},
                          {"font_get_fontname", 1},
                          {"font_get_size", 1},
                          {"font_get_bold", 1},
                          {"font_get_italic", 1},
                          {"font_get_first", 1},
                          {"font_get_last", 1},
                          {"font_set_cache_size", 2},
                          {"font_get_info", 1},
                          {"font_get_texture", 1},
                          {"font_get_uvs", 2},
                          {"font_cache_glyph", 2}});
}

TEST_F(FontBuiltins, SettersKeepWhatTheyAllowAndMeasuresFollowTheFont) {
    // 7 is not an accepted horizontal alignment, so the getter still gives 0; the vertical setter
    // below accepts 2.
    Real("draw_set_halign", {Num(7)});
    EXPECT_EQ(Real("draw_get_halign", {}), 0);
    Real("draw_set_valign", {Num(2)});
    EXPECT_EQ(Real("draw_get_valign", {}), 2);
    LoadFont();
    Real("draw_set_font", {Num(0)});
    EXPECT_EQ(Real("draw_get_font", {}), 0);
    // The width adds up shifts, not glyph widths: two letters at 6 make 12, where the glyph width
    // of 4 would give 8.
    EXPECT_EQ(Real("string_width", {Str("AA")}), 12);
    EXPECT_EQ(Real("string_height", {Str("A")}), 5);
    EXPECT_EQ(Real("string_height", {Str("")}), 0);
    // "AA" already fills the limit of 12, so the text breaks at its space into two lines: 5 for a
    // line of glyphs plus the given separation of 9 makes 14.
    EXPECT_EQ(Real("string_height_ext", {Str("AA AA"), Num(9), Num(12)}), 5 + 9);
    // A separation of -1 asks for the font's own line height, so the step is 5 and the total 10.
    EXPECT_EQ(Real("string_height_ext", {Str("AA AA"), Num(-1), Num(12)}), 5 + 5);
    // The width is that of the widest line, 12 for "AA"; the separation of -30 plays no part in
    // it.
    EXPECT_EQ(Real("string_width_ext", {Str("AA AA"), Num(-30), Num(12)}), 12);
    EXPECT_EQ(Real("font_delete", {Num(0)}), 1);
    // Index 0 has just been deleted, so selecting it leaves no font chosen and the getter gives
    // -1.
    Real("draw_set_font", {Num(0)});
    EXPECT_EQ(Real("draw_get_font", {}), -1);
    EXPECT_EQ(Real("string_height", {Str("x")}), 12);  // the default font's line height
}

// No font is loaded here, so index 0 is as missing as index 3. The queries answer with a preset
// value, while the builtins in the table below raise an error.
TEST_F(FontBuiltins, MissingFontsAnswerTheirDefaultsAndRefusalsRaiseTheirTexts) {
    EXPECT_EQ(Real("font_exists", {Num(3)}), 0);
    EXPECT_EQ(Text("font_get_name", {Num(3)}), "<undefined>");
    EXPECT_EQ(Text("font_get_fontname", {Num(3)}), "");
    EXPECT_EQ(Real("font_get_size", {Num(3)}), 0);
    EXPECT_EQ(Real("font_get_first", {Num(3)}), -1);
    EXPECT_EQ(Real("font_get_last", {Num(3)}), -1);
    EXPECT_EQ(Real("font_get_bold", {Num(3)}), 0);
    EXPECT_EQ(Real("font_set_cache_size", {Num(0), Num(9)}), 0);
    // A call that must fail: the arguments are kept as plain numbers and turned into values in the
    // loop, and the error text must match exactly.
    struct Refusal {
        const char* name;
        std::vector<double> args;
        const char* error;
    } refusals[] = {
        {"font_add_sprite", {4, 65, 0, 0}, "Trying to create font from non-existing sprite."},
        {"font_delete", {3}, "Trying to delete non-existing font."},
        {"font_replace_sprite", {3, 4, 65, 0, 0}, "Trying to replace non-existing font."},
        {"font_get_texture", {3}, "trying to get texture from non-existing font"},
        {"font_get_uvs", {3, 0}, "trying to get texture from non-existing font"},
        {"font_cache_glyph", {3, 65}, "trying to get texture from non-existing font"},
    };
    for (const Refusal& r : refusals) {
        std::vector<RValue> args;
        for (double a : r.args) args.push_back(Num(a));
        BuiltinOutcome out = CallBuiltin(r.name, args);
        EXPECT_EQ(out.error, r.error) << r.name;
        RValue_Free(&out.result);
    }
    // Unlike the refusals above, asking for the description of a missing font raises nothing and
    // gives undefined.
    BuiltinOutcome info = CallBuiltin("font_get_info", {Num(3)});
    EXPECT_EQ(info.error, "");
    EXPECT_EQ(RValue_Kind(&info.result), uint32_t(VALUE_UNDEFINED));
}

TEST_F(FontBuiltins, SpriteFontsAreAddedAndReplacedFromExistingSpritesOnly) {
    const int32_t digits = AddSprite(10);
    // The ten frames stand for consecutive characters from '0', so the font covers '0' to '9'. As
    // the first font in an empty table it gets index 0, which also ends its generated name.
    const double font = Real("font_add_sprite", {Num(digits), Num('0'), Num(1), Num(0)});
    ASSERT_EQ(font, 0);
    EXPECT_EQ(Real("font_exists", {Num(font)}), 1);
    EXPECT_EQ(Text("font_get_name", {Num(font)}), "__newfont0");
    CFontQV* f = Font_Get(0);
    // For a sprite font the glyph's width field is expected to hold the frame number, not a size
    // in pixels: '0' gives 0 and '9' gives 9, although the frames are all 8 wide.
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(f->FindGlyph(uint32_t(c))->width, c - '0') << c;
    // Only one sprite was added, so digits + 3 names none. The refusal must come before the old
    // font is touched, which the unchanged pointer below shows.
    BuiltinOutcome refused =
        CallBuiltin("font_replace_sprite", {Num(font), Num(digits + 3), Num(65), Num(0), Num(0)});
    EXPECT_EQ(refused.error, "Trying to replace font from non-existing sprite.");
    EXPECT_EQ(Font_Get(0), f);  // as it was
    // The _ext form takes its characters from a string, so 'x', 'y' and 'z' use the first three
    // frames. The 1 returned here means success; the font stays at index 0.
    EXPECT_EQ(Real("font_replace_sprite_ext", {Num(font), Num(digits), Str("xyz"), Num(0), Num(0)}), 1);
    EXPECT_NE(Font_Get(0)->FindGlyph('y'), nullptr);
    // This 1 is the index of a new font, the next after the replaced font at 0.
    EXPECT_EQ(Real("font_add_sprite_ext", {Num(digits), Str("ab"), Num(0), Num(0)}), 1);
}

TEST_F(FontBuiltins, TrueTypeFontsFollowTheAntiAliasSwitchAndKeepEightBits) {
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 1);
    Real("font_add_enable_aa", {Num(0)});
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 0);
    // The range -5 to 300 reaches past both ends and is cut to 0 to 255, as font_get_first and
    // font_get_last show below.
    const double font = Real("font_add", {Str(kDejaVu), Num(12), Num(0), Num(1), Num(-5), Num(300)});
    // The switch outlives the call, so it goes back on before the assertion that may leave the
    // test. The font keeps the setting it was made with.
    Real("font_add_enable_aa", {Num(1)});
    ASSERT_GE(font, 0);
    EXPECT_EQ(Font_Get(int32_t(font))->antialias, 0);
    EXPECT_EQ(Real("font_get_first", {Num(font)}), 0);
    EXPECT_EQ(Real("font_get_last", {Num(font)}), 255);
    EXPECT_EQ(Real("font_get_italic", {Num(font)}), 1);
    EXPECT_EQ(Real("font_get_size", {Num(font)}), 12);
    // The face name of a font added from a file is the path it was given.
    EXPECT_EQ(Text("font_get_fontname", {Num(font)}), kDejaVu);
    EXPECT_EQ(Text("font_get_uvs", {Num(font), Num(0)}), "[ 0,0,1,1 ]");
    BuiltinOutcome texture = CallBuiltin("font_get_texture", {Num(font)});
    EXPECT_EQ(RValue_Kind(&texture.result), uint32_t(VALUE_PTR));
    // The pointer value carries the texture's id as a number, so it is compared as an integer and
    // must not be followed.
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.result.ptr), Font_Get(int32_t(font))->GetTextureId());
    BuiltinOutcome glyph = CallBuiltin("font_cache_glyph", {Num(font), Num('A')});
    ASSERT_EQ(RValue_Kind(&glyph.result), uint32_t(VALUE_OBJECT));
    // The struct must report the position stored in the font's own glyph, so both are read after
    // the builtin has cached 'A'.
    const FontGlyph* a = Font_Get(int32_t(font))->FindGlyph('A');
    EXPECT_EQ(Member(glyph.result, "x")->val, a->x);
    EXPECT_EQ(Member(glyph.result, "y")->val, a->y);
    EXPECT_GE(a->x, 2);
    RValue_Free(&glyph.result);
    // A file that cannot be loaded gives -1 as the index.
    EXPECT_EQ(Real("font_add", {Str("no such.ttf"), Num(12), Num(0), Num(0), Num(32), Num(127)}), -1);
}

TEST_F(FontBuiltins, TheDescriptionStructListsGlyphsWithTheirPagePositionAndKerning) {
    LoadFont();
    BuiltinOutcome out = CallBuiltin("font_get_info", {Num(0)});
    ASSERT_EQ(RValue_Kind(&out.result), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Member(out.result, "size")->val, 10);
    // -1 marks a font that was not made from a sprite.
    EXPECT_EQ(Member(out.result, "spriteIndex")->val, -1);
    EXPECT_EQ(Member(out.result, "bold")->val, 1);
    // The struct's name is the face name of the record, not its asset name "fnt_a".
    EXPECT_STREQ(Member(out.result, "name")->pRefString->Text(), "Face A");
    const RValue* glyphs = Member(out.result, "glyphs");
    ASSERT_NE(glyphs, nullptr);
    // The glyphs member is itself a struct keyed by the character, so the lookup for a glyph is
    // the same as for a named member.
    const RValue* a = Member(*glyphs, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Member(*a, "char")->val, 'A');
    // Positions are given on the whole texture page: the page item's corner plus the glyph's place
    // in it, 16 + 1 = 17 across and 8 + 2 = 10 down.
    EXPECT_EQ(Member(*a, "x")->val, 16 + 1);
    EXPECT_EQ(Member(*a, "y")->val, 8 + 2);
    EXPECT_EQ(Member(*a, "shift")->val, 6);
    const RValue* kerning = Member(*a, "kerning");
    ASSERT_NE(kerning, nullptr);
    // Kerning is one flat array of character and offset in turn, so three pairs make 6 items and
    // the third pair, 'D' with 3, is at 4 and 5.
    ASSERT_EQ(kerning->pRefArray->m_length, 6);
    EXPECT_EQ(kerning->pRefArray->m_items[4].val, 'D');
    EXPECT_EQ(kerning->pRefArray->m_items[5].val, 3);
    // Freed after the last check because a, glyphs and kerning point into this struct.
    RValue_Free(&out.result);
    BuiltinOutcome glyph = CallBuiltin("font_cache_glyph", {Num(0), Num('Z')});  // falls back: none here
    EXPECT_EQ(RValue_Kind(&glyph.result), uint32_t(VALUE_UNDEFINED));
}
