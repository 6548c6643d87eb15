// The asset lookup by name and the asset and tag builtins, called through the builtin table over
// the tag store, with the registries not built yet filled through their stand-in tables: the
// search order, the background / tile-set type, the tag-list and asset arguments, the console
// texts, the errors and the preset results inside a try block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/Function_Graphics.h"
#include "audio/Audio_Main.h"
#include "gamepack/FontChunk.h"
#include "gamepack/FormWriter.h"
#include "gfx/Font.h"
#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "support/ShaderTable.h"
#include "platform/Console.h"
#include "builtins/Function_Layer.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "support/BackgroundTable.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"
#include "world/TagManager.h"

namespace {

constexpr int32_t kSound = 2, kBackground = 4, kFont = 7, kTiles = 9, kShader = 10, kSequence = 11, kCurve = 12;

RValue Str(const char* s) {
    RValue v{};
    RValue_SetString(&v, s);
    return v;
}
RValue Num(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}
// Appends a font slot to the font table (an empty slot for a null name): the table is loaded
// again from a "FONT" chunk of every slot so far.
std::vector<const char*> s_fontNames;
std::vector<uint8_t> s_fontImage;
void AddFont(const char* name) {
    s_fontNames.push_back(name);
    std::vector<gamepack::FontRecord> records;
    for (const char* n : s_fontNames) {
        gamepack::FontRecord r;
        r.hole = n == nullptr;
        r.name = n ? n : "";
        records.push_back(r);
    }
    gamepack::FormWriter form;
    gamepack::WriteFontChunk(form, records, 17);
    form.AddStringChunk();
    s_fontImage = form.Finish();
    uint32_t size;
    std::memcpy(&size, &s_fontImage[12], 4);
    std::string error;
    ASSERT_TRUE(FONT_Load(&s_fontImage[16], size, s_fontImage.data(), s_fontImage.size(), 17, &error)) << error;
}

// The texts of an array result, "<real>" for other items; "<no array>" when it is none.
std::string Texts(const RValue& r) {
    if (RValue_Kind(&r) != VALUE_ARRAY || !r.pRefArray) return "<no array>";
    std::string out;
    for (int32_t i = 0; i < r.pRefArray->m_length; ++i) {
        const RValue& item = r.pRefArray->m_items[i];
        out += (RValue_Kind(&item) == VALUE_STRING ? std::string(item.pRefString->Text()) : std::to_string(int(item.val))) + ",";
    }
    return out;
}


// Sounds go into the sound system's own tables: a "SOND" chunk of every name added so far (null:
// an empty slot) is loaded afresh at each addition.
std::vector<const char*> s_soundNames;
void AddSound(const char* name) {
    s_soundNames.push_back(name);
    std::vector<uint8_t> image(16, 0);
    auto u32 = [&](uint32_t v) {
        const uint32_t at = uint32_t(image.size());
        image.resize(at + 4);
        std::memcpy(&image[at], &v, 4);
        return at;
    };
    std::vector<uint32_t> records;
    for (const char* n : s_soundNames) {
        if (!n) {
            records.push_back(0);
            continue;
        }
        u32(uint32_t(std::strlen(n)));
        const uint32_t text = uint32_t(image.size());
        image.insert(image.end(), n, n + std::strlen(n) + 1);
        while (image.size() % 4) image.push_back(0);
        records.push_back(u32(text));
        for (int i = 0; i < 8; ++i) u32(0);  // kind 0, no file name, volume 0, group 0, entry 0
    }
    const uint32_t body = u32(uint32_t(records.size()));
    for (uint32_t r : records) u32(r);
    std::string why;
    ASSERT_TRUE(Audio_Load(&image[body], uint32_t(image.size()) - body, image.data(), image.size(), &why)) << why;
}
void ClearSounds() {
    s_soundNames.clear();
    Audio_Shutdown();
}

// The shader table as a "SHDR" chunk fills it, one record more each time (a null name: a record
// without a name, which no lookup finds).
std::vector<gamepack::ShaderRecord> s_shaderRecords;
void AddShader(const char* name) {
    gamepack::ShaderRecord s = FailedShader(name ? name : "");
    if (!name) s.name.reset();
    s_shaderRecords.push_back(s);
    ASSERT_TRUE(LoadShaderRecords(s_shaderRecords));
}
void ClearShaders() {
    s_shaderRecords.clear();
    Shader_FreeAll();
}

class AssetBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Registered("asset_get_type")) Builtins_RegisterAsset();
        Builtins_InstallTilesetTextures();
        if (!Registered("tileset_get_name")) Builtins_RegisterLayer();
        Builtins_InstallAssetLookup();
        Sequence_FreeAll();
        ClearShaders();
        s_fontNames.clear();
        Font_Init();
        Background_Free();
        ClearSounds();
        TagManager::Reset();
        g_GameHeader.newerFormat = true;
    }
    void TearDown() override {
        Sequence_FreeAll();
        ClearShaders();
        Background_Free();
        ClearSounds();
        TagManager::Reset();
        g_GameHeader.newerFormat = false;
    }
    static bool Registered(const char* name) { return BuiltinRegistered(name); }
    static double Real(const char* name, std::vector<RValue> args) { return CallForReal(name, std::move(args)); }
    static std::string TextsOf(const char* name, std::vector<RValue> args) {
        BuiltinOutcome out = CallBuiltin(name, std::move(args));
        EXPECT_EQ(out.error, "") << name;
        std::string texts = Texts(out.result);
        RValue_Free(&out.result);
        return texts;
    }
};

TEST_F(AssetBuiltins, EveryNameIsRegisteredOnceWithItsCount) {
    ExpectRegisteredOnce({{"asset_get_index", 1},
                          {"asset_get_type", 1},
                          {"asset_get_tags", 1},
                          {"asset_add_tags", 2},
                          {"asset_remove_tags", 2},
                          {"asset_has_tags", 2},
                          {"asset_has_any_tag", 2},
                          {"asset_clear_tags", 1},
                          {"tag_get_assets", 1},
                          {"tag_get_asset_ids", 2},
                          {"tileset_get_name", 1}});
}

TEST_F(AssetBuiltins, RegistriesAreSearchedInTheirOrderAndTheFirstHitWins) {
    // Each row adds the name to a registry searched earlier than the rows before it.
    const struct {
        int32_t registry;
        double type;
    } rows[] = {{kCurve, kCurve}, {kSequence, kSequence}, {kShader, kShader}, {kFont, kFont}, {kBackground, kTiles},
                {kSound, kSound}};
    for (const auto& row : rows) {
        auto add = [&](const char* name) {
            if (row.registry == kSound) {
                AddSound(name);
            } else if (row.registry == kFont) {
                AddFont(name);
            } else if (row.registry == kShader) {
                AddShader(name);
            } else if (row.registry == kBackground) {
                gamepack::BackgroundRecord hole;
                hole.hole = true;
                if (name) LoadBackgrounds({hole, BackgroundOfSize(name, 1, 1)}, true);
            } else if (row.registry == kSequence) {
                Sequence_SetName(&SequenceManager::CreateSequence()->name, name);  // unnamed: never found
            } else {
                Sequence_SetName(&AnimCurveManager::CreateCurve()->name, name);
            }
        };
        add(nullptr);  // a freed slot first: it is skipped
        add("n");
        EXPECT_EQ(Real("asset_get_type", {Str("n")}), row.type) << row.registry;
        EXPECT_EQ(Real("asset_get_index", {Str("n")}), 1) << row.registry;
    }
    // Sounds give the highest matching index.
    AddSound("n");
    EXPECT_EQ(Real("asset_get_index", {Str("n")}), 2);
    EXPECT_EQ(Real("asset_get_type", {Str("N")}), -1);  // names match case-sensitively
    EXPECT_EQ(Real("asset_get_index", {Str("N")}), -1);
}

TEST_F(AssetBuiltins, ABackgroundIsATileSetInNewerFormatGamesOnly) {
    LoadBackgrounds({BackgroundOfSize("bg_sky", 1, 1)}, true);
    EXPECT_EQ(Real("asset_get_type", {Str("bg_sky")}), kTiles);
    g_GameHeader.newerFormat = false;
    EXPECT_EQ(Real("asset_get_type", {Str("bg_sky")}), kBackground);
    EXPECT_EQ(Real("asset_get_index", {Str("bg_sky")}), 0);
    // AssetGetName takes both numbers.
    EXPECT_STREQ(AssetGetName(0, kBackground), "bg_sky");
    EXPECT_STREQ(AssetGetName(0, kTiles), "bg_sky");
    EXPECT_EQ(AssetGetName(1, kTiles), nullptr);
    EXPECT_EQ(AssetGetName(0, 13), nullptr);
}

TEST_F(AssetBuiltins, TilesetGetName) {
    LoadBackgrounds({BackgroundOfSize("ts_grass", 1, 1)}, true);
    BuiltinOutcome named = CallBuiltin("tileset_get_name", {Num(0)});
    BuiltinOutcome empty = CallBuiltin("tileset_get_name", {Num(1)});
    EXPECT_STREQ(named.result.pRefString->Text(), "ts_grass");
    EXPECT_STREQ(empty.result.pRefString->Text(), "<undefined>");
    RValue_Free(&named.result);
    RValue_Free(&empty.result);
}

TEST_F(AssetBuiltins, AddingTags) {
    AddSound("snd_bang");
    LineConsole debug(&g_DebugConsole);
    // A name no asset has: 0 and no entry.
    EXPECT_EQ(Real("asset_add_tags", {Str("snd_none"), Str("a")}), 0);
    EXPECT_EQ(TagManager::GetAssetTags(-1, -1), nullptr);
    // A number and a type for an index that holds no asset: the entry is made all the same.
    EXPECT_EQ(Real("asset_add_tags", {Num(5), Str("a"), Num(kSound)}), 1);
    EXPECT_EQ(TextsOf("asset_get_tags", {Num(5), Num(kSound)}), "a,");
    // a, a, b on an asset carrying b: 1, and the list is b, a.
    EXPECT_EQ(Real("asset_add_tags", {Str("snd_bang"), Str("b")}), 1);
    EXPECT_EQ(Real("asset_add_tags", {Str("snd_bang"), ArgArray({Str("a"), Str("a"), Str("b")})}), 1);
    EXPECT_EQ(TextsOf("asset_get_tags", {Str("snd_bang")}), "b,a,");
    // Case makes two tags; an array contributes its strings only.
    EXPECT_EQ(Real("asset_add_tags", {Str("snd_bang"), Str("A")}), 1);
    EXPECT_EQ(Real("asset_add_tags", {Num(0), ArgArray({Num(2), Str("c"), ArgUndefined()}), Num(kSound)}), 1);
    EXPECT_EQ(TextsOf("asset_get_tags", {Num(0), Num(kSound)}), "b,a,A,c,");
    EXPECT_TRUE(debug.text.empty()) << debug.text;

    // Lists that are no list: the console line and the preset.
    EXPECT_EQ(Real("asset_add_tags", {Str("snd_bang"), Num(3)}), 0);
    EXPECT_EQ(Real("asset_add_tags", {Str("snd_bang"), ArgArray({})}), 0);
    EXPECT_EQ(Real("asset_has_any_tag", {Str("snd_bang"), Num(3)}), 0);
    EXPECT_EQ(TextsOf("tag_get_assets", {Num(3)}), "");
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"asset_add_tags: parameter 2 should be string or array of strings\n",
                                                     "asset_add_tags: array parameter 2 invalid\n",
                                                     "asset_has_tag: parameter 2 should be string or array of strings\n",
                                                     "tag_get_assets: parameter 1 should be string or array of strings\n"}));
}

TEST_F(AssetBuiltins, QueryingRemovingAndClearing) {
    AddSound("snd_a");
    AddShader("sh_a");
    Real("asset_add_tags", {Str("snd_a"), ArgArray({Str("x"), Str("y"), Str("z")})});
    Real("asset_add_tags", {Str("sh_a"), Str("x")});
    Real("asset_add_tags", {Num(7), Str("x"), Num(kSound)});  // sound 7 does not exist

    EXPECT_EQ(Real("asset_has_tags", {Str("snd_a"), ArgArray({Str("x"), Str("never")})}), 1);
    EXPECT_EQ(Real("asset_has_any_tag", {Str("snd_a"), Str("never")}), 0);
    EXPECT_EQ(Real("asset_has_tags", {Num(1), Str("never"), Num(kSound)}), 0);  // no entry
    EXPECT_EQ(Real("asset_has_any_tag", {Str("sh_a"), ArgArray({Str("y"), Str("x")})}), 1);

    const std::string names = TextsOf("tag_get_assets", {Str("x")});
    EXPECT_NE(names.find("snd_a,"), std::string::npos) << names;
    EXPECT_NE(names.find("sh_a,"), std::string::npos) << names;
    EXPECT_EQ(names.size(), std::string("snd_a,sh_a,").size()) << names;
    std::string ids = TextsOf("tag_get_asset_ids", {Str("x"), Num(-1)});
    EXPECT_EQ(ids.size(), std::string("0,0,7,").size()) << ids;
    EXPECT_EQ(TextsOf("tag_get_asset_ids", {Str("x"), Num(kShader)}), "0,");

    EXPECT_EQ(Real("asset_remove_tags", {Str("snd_a"), Str("x")}), 1);
    EXPECT_EQ(TextsOf("asset_get_tags", {Str("snd_a")}), "z,y,");
    EXPECT_EQ(Real("asset_remove_tags", {Str("snd_a"), Str("x")}), 0);
    EXPECT_EQ(Real("asset_clear_tags", {Str("snd_a")}), 1);
    EXPECT_EQ(Real("asset_clear_tags", {Str("snd_a")}), 1);
    EXPECT_EQ(TextsOf("asset_get_tags", {Str("snd_a")}), "");
    EXPECT_EQ(Real("asset_clear_tags", {Num(3), Num(kSound)}), 0);
}

TEST_F(AssetBuiltins, ArgumentErrorsAndThePresetInsideATryBlock) {
    const struct {
        const char* builtin;
        std::vector<double> args;  // numbers: a numeric asset
        const char* error;
        const char* preset;  // "0" or the empty array ""
    } cases[] = {
        {"asset_has_tags", {1}, "asset_has_tag() - wrong number of arguments", "0"},
        {"asset_has_any_tag", {1, 2, 3, 4}, "asset_has_any_tag() - wrong number of arguments", "0"},
        {"asset_add_tags", {1}, "asset_add_tags() - wrong number of arguments", "0"},
        {"asset_remove_tags", {}, "asset_remove_tags() - wrong number of arguments", "0"},
        {"asset_clear_tags", {1, 2, 3}, "asset_clear_tags() - wrong number of arguments", "0"},
        {"tag_get_assets", {1, 2}, "tag_get_assets() - wrong number of arguments", ""},
        {"tag_get_asset_ids", {1}, "tag_get_asset_ids() - wrong number of arguments", ""},
        {"asset_get_tags", {}, "asset_get_tags() - wrong number of arguments", ""},
        {"asset_clear_tags", {1}, "asset_clear_tags() - asset type argument is required", "0"},
        {"asset_get_tags", {1}, "asset_get_tags() - asset type argument is required", ""},
        {"asset_has_tags", {1, 2}, "asset_has_tag() - asset type argument is required", "0"},
        {"asset_add_tags", {1, 2}, "asset_add_tags() - asset type argument is required", "0"},
    };
    for (const auto& c : cases) {
        auto args = [&] {
            std::vector<RValue> numbers;
            for (double d : c.args) numbers.push_back(Num(d));
            return numbers;
        };
        BuiltinOutcome raised = CallBuiltin(c.builtin, args());
        EXPECT_EQ(raised.error, c.error) << c.builtin;
        RValue_Free(&raised.result);

        ErrorSuppressionScope tryBlock;
        BuiltinOutcome marked = CallBuiltin(c.builtin, args());
        EXPECT_EQ(marked.error, "") << c.builtin;
        EXPECT_TRUE(PendingErrorFlag) << c.builtin;
        if (std::string(c.preset) == "0")
            EXPECT_EQ(marked.Real(), 0) << c.builtin;
        else
            EXPECT_EQ(Texts(marked.result), "") << c.builtin;
        RValue_Free(&marked.result);
    }
}

}  // namespace
