// The run-time sprite builtins' checks over the real registry: which kinds each refuses and with
// which text, in the order sprite_assign and sprite_merge check them, and what they answer for
// missing sprites and argument counts they do not know.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SpriteFamily.h"
#include "builtins/Builtins.h"
#include "sprites/Sprite_Main.h"
#include "support/BuiltinCall.h"

namespace {

// Fixture with one sprite of each kind at indices 0, 1 and 2, in a registry emptied before and
// after each test. Index 42 is therefore missing, and the next sprite made gets index 3.
class SpriteRuntimeBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNewerFormatSpriteFamily();
        Sprite_Init();
        // One local serves for all three entries, with only its kind changed in between. This
        // works because the registry keeps a copy: the bitmap entry stays a bitmap when the local
        // becomes a vector sprite.
        CSprite sprite;
        sprite.frameCount = 1;
        bitmap = Sprite_AddCopy(sprite);
        sprite.kind = SPRITE_VECTOR;
        vector = Sprite_AddCopy(sprite);
        sprite.kind = SPRITE_SKELETAL;
        skeletal = Sprite_AddCopy(sprite);
    }
    void TearDown() override { Sprite_Init(); }

    // Only builds the arguments, since the tests pass them on to different helpers, depending on
    // whether they want an error, a number or a text.
    static std::vector<RValue> Numbers(const std::vector<double>& numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(ArgReal(d));
        return args;
    }

    int32_t bitmap = -1, vector = -1, skeletal = -1;
};

// The rows with two unsuitable sprites fix the order of the checks. For sprite_assign, {v, s}
// names the vector destination, while {s, v} names the vector source although the destination is a
// skeleton sprite, so both sprites are tested for vector before either is tested for skeleton. In
// the {b, b} row of sprite_merge the kinds pass, and the call is then refused because the
// destination was not made by duplicating.
TEST_F(SpriteRuntimeBuiltins, RefuseMissingSpritesAndKindsWithTheirTexts) {
    const double b = bitmap, v = vector, s = skeletal, missing = 42;
    const struct {
        const char* builtin;
        std::vector<double> args;
        const char* error;
    } cases[] = {
        {"sprite_duplicate", {v}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {s}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign", {b, missing}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", {v, s}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {s, v}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", {s, b},
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", {b, s}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {missing, b}, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge", {v, b}, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {b, s}, "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {b, b}, "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_add_from_surface", {v, 0, 0, 0, 1, 1, 0, 0}, "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_add_from_surface", {b, 0, 0, 0, 1, 1, 0, 0},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", {v, b},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {b, v},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
        {"sprite_save", {v, 0, 0}, "sprite_save: not supported for vector sprites"},
    };
    // The texts are compared in full, so a change of wording in a builtin has to be made in its
    // row as well.
    for (const auto& c : cases) {
        BuiltinOutcome out = CallBuiltin(c.builtin, Numbers(c.args));
        EXPECT_EQ(out.error, c.error) << c.builtin;
        RValue_Free(&out.result);
    }
}

// The answers depend on the question: sprite_exists gives 0 for a missing sprite, while the others
// in the table give -1. The sprite_replace row with eight arguments uses an existing sprite, so
// its -1 comes from the argument count alone.
TEST_F(SpriteRuntimeBuiltins, MissingSpritesAndUnknownFormsAnswerMinusOne) {
    const double b = bitmap;
    const struct {
        const char* builtin;
        std::vector<double> args;
        double result;
    } cases[] = {
        {"sprite_delete", {42}, -1},
        {"sprite_duplicate", {42}, -1},
        {"sprite_replace", {42, 0, 1, 0, 0, 0, 0}, -1},
        {"sprite_replace", {b, 0, 1, 0, 0, 0, 0, 0}, -1},  // eight arguments: neither form
        {"sprite_get_number", {42}, -1},
        {"sprite_get_width", {-1}, -1},
        {"sprite_exists", {42}, 0},
        {"sprite_exists", {b}, 1},
        {"sprite_get_number", {b}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CallForReal(c.builtin, Numbers(c.args)), c.result) << c.builtin;
    // Checked apart from the table because the answer is text, not a number.
    BuiltinOutcome name = CallBuiltin("sprite_get_name", Numbers({42}));
    EXPECT_EQ(TakeText(name), "<undefined>");
    // Made at once, whether or not the surface exists.
    EXPECT_EQ(CallForReal("sprite_create_from_surface", Numbers({99, 0, 0, 4, 4, 0, 0, 0, 0})), 3.0);
    EXPECT_TRUE(Sprite_Exists(3));
    // The sprite is already in the registry but has no frames yet, so code that uses a new sprite
    // must allow for a frame count of 0.
    EXPECT_EQ(Sprite_Get(3)->frameCount, 0);
}

}  // namespace
