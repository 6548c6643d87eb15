// tileset_get_texture and tileset_get_uvs: a tile set's page entry as a texture value that the
// texture builtins accept, its texture coordinates, and the error for a missing tile set.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/Function_Graphics.h"
#include "builtins/RegistrationCheck.h"
#include "gfx/GR_Texture.h"
#include "builtins/Function_Layer.h"
#include "sprites/PNG_Main.h"
#include "support/BackgroundTable.h"
#include "support/BuiltinCall.h"

namespace {

bool Registered(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return true;
    return false;
}

class TilesetBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Builtins_InstallTilesetTextures();
        if (!Registered("tileset_get_texture")) Builtins_RegisterLayer();
        if (!Registered("texture_get_uvs")) Builtins_RegisterGraphics();
        const std::vector<uint8_t> pixels(4 * 2 * 4, 0xFF);
        m_texture = GR_Texture_CreateFromRGBA(4, 2, pixels.data(), uint32_t(pixels.size()));
        ASSERT_GE(m_texture, 0);
        // A 2 x 1 image at (1, 0) of the 4 x 2 page, trimmed from a 4 x 2 frame.
        gamepack::BackgroundRecord b = BackgroundOfSize("ts_part", 4, 2);
        const uint16_t page[11] = {1, 0, 2, 1, 0, 0, 2, 1, 4, 2, uint16_t(m_texture)};
        for (int i = 0; i < 11; ++i) b.page[i] = page[i];
        gamepack::BackgroundRecord bare;
        bare.name = "ts_bare";
        bare.pageItem = false;
        ASSERT_NO_FATAL_FAILURE(LoadBackgrounds({b, bare}, true));
    }
    void TearDown() override {
        Background_Free();
        GR_Texture_Free(m_texture);
    }
    static std::vector<double> Array(const RValue& v) {
        std::vector<double> out;
        if (v.kind != VALUE_ARRAY || !v.pRefArray) return out;
        for (int32_t i = 0; i < v.pRefArray->m_length; ++i) out.push_back(v.pRefArray->m_items[i].val);
        return out;
    }
    int32_t m_texture = -1;
};

TEST_F(TilesetBuiltins, APageEntryIsATextureValueWithItsCoordinates) {
    BuiltinOutcome texture = CallBuiltin("tileset_get_texture", {ArgReal(0)});
    ASSERT_EQ(texture.result.kind, uint32_t(VALUE_PTR));
    const std::vector<double> want = {0.25, 0, 0.75, 0.5, 0, 0, 0.5, 0.5};
    BuiltinOutcome uvs = CallBuiltin("tileset_get_uvs", {ArgReal(0)});
    EXPECT_EQ(Array(uvs.result), want);
    // texture_get_uvs takes the value as a texture of its own.
    BuiltinOutcome same = CallBuiltin("texture_get_uvs", {texture.result});
    EXPECT_EQ(Array(same.result), want);
    RValue_Free(&uvs.result);
    RValue_Free(&same.result);
}

TEST_F(TilesetBuiltins, WithoutAPageEntryTheTextureIdAndWholeCoordinates) {
    BuiltinOutcome texture = CallBuiltin("tileset_get_texture", {ArgReal(1)});
    EXPECT_EQ(texture.result.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(texture.result.val, -1.0);
    BuiltinOutcome uvs = CallBuiltin("tileset_get_uvs", {ArgReal(1)});
    EXPECT_EQ(Array(uvs.result), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    RValue_Free(&uvs.result);
}

TEST_F(TilesetBuiltins, AMissingTileSetRaises) {
    for (const char* name : {"tileset_get_texture", "tileset_get_uvs"}) {
        for (double index : {2.0, -1.0}) {
            BuiltinOutcome out = CallBuiltin(name, {ArgReal(index)});
            EXPECT_EQ(out.error, "Trying to get texture from non-existing background.") << name << " " << index;
        }
    }
}

}  // namespace

// texture_global_scale sets the scale the PNG decoder applies to texture pages decoded from then
// on; a scale that is not a power of two changes nothing.
TEST(TextureGlobalScale, SetsTheScaleTheDecoderReads) {
    if (!Registered("texture_global_scale")) Builtins_RegisterGraphics();
    EXPECT_EQ(CallBuiltin("texture_global_scale", {ArgReal(4)}).error, "");
    EXPECT_EQ(g_TextureGlobalScale, 4);
    EXPECT_EQ(CallBuiltin("texture_global_scale", {ArgReal(3)}).error,
              "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    EXPECT_EQ(g_TextureGlobalScale, 4);
    CallBuiltin("texture_global_scale", {ArgReal(1)});
    EXPECT_EQ(g_TextureGlobalScale, 1);
}
