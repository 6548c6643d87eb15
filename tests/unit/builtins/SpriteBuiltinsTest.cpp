// The sprite drawing builtins' checks before anything is drawn (missing sprites, kinds the part,
// general and four-corner forms refuse, the tiled forms outside a room) and the nine-slice
// builtins over the real sprite registry: a sprite's own object, attaching and removing one, and
// their argument-count and argument errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SpriteFamily.h"
#include "builtins/Builtins.h"
#include "builtins/Function_Graphics.h"
#include "builtins/RegistrationCheck.h"
#include "room/Room_Class.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"

namespace {

// Fixture that gives each test an emptied registry holding one one-frame sprite of each kind:
// bitmap, vector and skeletal. The tests pass these indices to the builtins by name and use 42 as
// an index that no sprite has.
class SpriteBuiltins : public ::testing::Test {
protected:
    // The builtins go into the table before any sprite exists, and Sprite_Init comes before the
    // first Sprite_AddCopy because it empties the registry that the three additions then fill.
    void SetUp() override {
        // The table may have been emptied since an earlier test filled it.
        if (!BuiltinRegistered("draw_sprite")) Builtins_RegisterGraphicsSprite();
        RegisterNewerFormatSpriteFamily();
        Sprite_Init();
        CSprite bitmap;
        // The kind is left at its default here, which stands for the bitmap sprite. The other two
        // sprites set theirs explicitly.
        bitmap.frameCount = 1;
        bitmapIndex = Sprite_AddCopy(bitmap);
        CSprite vector;
        vector.frameCount = 1;
        vector.kind = SPRITE_VECTOR;
        vectorIndex = Sprite_AddCopy(vector);
        CSprite skeletal;
        skeletal.frameCount = 1;
        skeletal.kind = SPRITE_SKELETAL;
        skeletalIndex = Sprite_AddCopy(skeletal);
    }
    // Empties the registry again, so a later test starts without these three sprites or a
    // nine-slice attached to one of them.
    void TearDown() override { Sprite_Init(); }

    // Wraps plain numbers as script arguments and returns the whole outcome, so a test can look at
    // the error text as well as the result. A call that needs text or an object as an argument
    // goes to CallBuiltin directly.
    static BuiltinOutcome Call(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(ArgReal(d));
        return CallBuiltin(name, std::move(args));
    }

    // All three are -1, an index the cases treat as missing, until SetUp stores the real ones.
    int32_t bitmapIndex = -1, vectorIndex = -1, skeletalIndex = -1;
};

// The number beside each name is the argument count expected in the table. The calls in the
// refusal test below pass exactly that many, so a changed count has to be followed there too.
TEST_F(SpriteBuiltins, AreRegisteredWithTheirArgumentCounts) {
    ExpectRegisteredOnce({{"draw_self", 0},
                          {"draw_sprite", 4},
                          {"draw_sprite_ext", 9},
                          {"draw_sprite_stretched", 6},
                          {"draw_sprite_stretched_ext", 8},
                          {"draw_sprite_part", 8},
                          {"draw_sprite_part_ext", 12},
                          {"draw_sprite_general", 16},
                          {"draw_sprite_pos", 11},
                          {"draw_sprite_tiled", 4},
                          {"draw_sprite_tiled_ext", 8},
                          {"sprite_nineslice_create", 0},
                          {"sprite_get_nineslice", 1},
                          {"sprite_set_nineslice", 2}});
}

// Every row passes a full argument list, so the refusal comes from the sprite index or the
// sprite's kind and not from the number of arguments. Only the first argument matters; the rest
// are plain fillers.
TEST_F(SpriteBuiltins, RefuseMissingSpritesAndKindsTheyCannotDraw) {
    // The indices are turned into doubles once, because the rows hold their arguments as lists of
    // double.
    const double v = vectorIndex, s = skeletalIndex;
    struct Case {
        const char* builtin;
        std::vector<double> args;
        const char* error;
    } cases[] = {
        {"draw_sprite", {42, 0, 0, 0}, "Trying to draw non-existing sprite."},
        {"draw_sprite_ext", {-1, 0, 0, 0, 1, 1, 0, 0, 1}, "Trying to draw non-existing sprite."},
        {"draw_sprite_part", {v, 0, 0, 0, 1, 1, 0, 0}, "draw_sprite_part: not supported for vector sprites"},
        {"draw_sprite_part", {s, 0, 0, 0, 1, 1, 0, 0}, "draw_sprite_part: not supported for skeleton based sprites"},
        {"draw_sprite_part_ext", {v, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1}, "draw_sprite_part_ext: not supported for vector sprites"},
        {"draw_sprite_part_ext", {s, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1},
         "draw_sprite_part_ext: not supported for skeleton based sprites"},
        {"draw_sprite_general", {v, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         "draw_sprite_general: not supported for vector sprites"},
        {"draw_sprite_general", {s, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         "draw_sprite_general: not supported for skeleton based sprites"},
        {"draw_sprite_pos", {42, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "Trying to draw non-existing sprite."},
        {"draw_sprite_pos", {v, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "draw_sprite_pos: not supported for vector sprites"},
        {"draw_sprite_pos", {s, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "draw_sprite_pos: not supported for skeleton based sprites"},
        {"draw_self", {}, "Trying to draw non-existing sprite."},  // no calling instance
    };
    // The expected text is searched for inside the error, so the message may carry more around it.
    // EXPECT lets the remaining rows run after a failure, and the builtin's name in the output
    // tells which row it was.
    for (const Case& c : cases) {
        const BuiltinOutcome out = Call(c.builtin, c.args);
        EXPECT_NE(out.error.find(c.error), std::string::npos) << c.builtin << ": " << out.error;
    }
}

// Index 42 makes draw_sprite fail in the test above, yet here it gives no error. The tiled forms
// must therefore look at the current room before they look up the sprite.
TEST_F(SpriteBuiltins, TiledFormsOutsideARoomDoNothingEvenForAMissingSprite) {
    // g_CurrentRoom is shared by the whole test run, so its value is kept and put back. The checks
    // between are EXPECT, since a failing ASSERT would return before the room is restored.
    CRoom* saved = g_CurrentRoom;
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Call("draw_sprite_tiled", {42, 0, 0, 0}).error, "");
    EXPECT_EQ(Call("draw_sprite_tiled_ext", {42, 0, 0, 0, 1, 1, 0, 1}).error, "");
    g_CurrentRoom = saved;
}

TEST_F(SpriteBuiltins, ASpritesOwnNineSliceObjectIsMadeOnceAndChangesTheSprite) {
    // This is the registry's own entry, not a copy, so the checks below see what the builtins
    // change in it. No sprite is added or removed while the pointer is in use.
    CSprite* sprite = Sprite_Get(bitmapIndex);
    const BuiltinOutcome first = Call("sprite_get_nineslice", {double(bitmapIndex)});
    // ASSERT, because the following lines use the result as an object pointer.
    ASSERT_EQ(RValue_Kind(&first.result), VALUE_OBJECT);
    EXPECT_TRUE(NineSlice_IsObject(first.result.pObj));
    EXPECT_EQ(first.result.pObj, sprite->nineSlice);
    // A second call must hand back the same object; a new one each time would lose what a script
    // had set on the first.
    EXPECT_EQ(Call("sprite_get_nineslice", {double(bitmapIndex)}).result.pObj, first.result.pObj);
    // Written through the object the script received and read back through the sprite: the 6 shows
    // up there because both point to the same data.
    static_cast<CNineSliceData*>(first.result.pObj)->left = 6;
    EXPECT_EQ(sprite->nineSlice->left, 6);

    // Removed with -1, attached again from a made object; the result is -1 either way.
    EXPECT_EQ(Call("sprite_set_nineslice", {double(bitmapIndex), -1}).Real(), -1.0);
    EXPECT_EQ(sprite->nineSlice, nullptr);
    const BuiltinOutcome made = Call("sprite_nineslice_create", {});
    ASSERT_EQ(RValue_Kind(&made.result), VALUE_OBJECT);
    // Built by hand because Call takes numbers only and the second argument is an object.
    std::vector<RValue> args{ArgReal(bitmapIndex), made.result};
    EXPECT_EQ(CallBuiltin("sprite_set_nineslice", args).Real(), -1.0);
    // The pointers are equal, so the sprite holds the very object that was passed in.
    EXPECT_EQ(sprite->nineSlice, made.result.pObj);
}

// Two ways of failing are told apart here: a wrong argument count raises an error, while a missing
// sprite or a wrong second argument prints a line and answers -1.
TEST_F(SpriteBuiltins, NineSliceBuiltinsReportBadCallsAndMissingSprites) {
    EXPECT_NE(Call("sprite_get_nineslice", {}).error.find(
                  "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument"),
              std::string::npos);
    EXPECT_NE(Call("sprite_set_nineslice", {double(bitmapIndex)}).error.find(
                  "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments"),
              std::string::npos);
    // Set up after the two count checks, so the text compared at the end covers just the three
    // calls below.
    LineConsole console(&g_DebugConsole);
    EXPECT_EQ(Call("sprite_get_nineslice", {42}).Real(), -1.0);
    EXPECT_EQ(Call("sprite_set_nineslice", {42, -1}).Real(), -1.0);
    EXPECT_EQ(CallBuiltin("sprite_set_nineslice", {ArgReal(bitmapIndex), ArgText("panel")}).Real(), -1.0);
    // The whole text is compared, which fixes the order too: one line for each of the two calls
    // with 42, then the line for the text argument given to a sprite that does exist.
    EXPECT_EQ(console.text,
              "Sprite id 42 not found\nSprite id 42 not found\n"
              "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

}  // namespace
