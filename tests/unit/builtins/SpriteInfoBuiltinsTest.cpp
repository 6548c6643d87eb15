// The sprite information builtins and the sprite family's questions that need sprites built in
// code (embedded sequences, vector and skeleton sprites, run-time frames without textures): the
// description struct's keys and kinds, the frames it reports, its messages and shown frames, the
// texture and coordinate refusals, the playback speed of an embedded sequence, and what the
// texture prefetch and flush builtins answer for each kind of sprite.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "SpriteFamily.h"
#include "builtins/Builtins.h"
#include "builtins/Function_Graphics.h"
#include "builtins/RegistrationCheck.h"
#include "platform/Console.h"
#include "runtime/GC.h"
#include "runtime/Object.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "sprites/CBitmap32.h"
#include "sprites/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "support/SpriteSequences.h"
#include "vm/ProgramFile.h"

namespace {

RValue Num(double d) { return Real(d); }

// Fixture for builtins that build structs and arrays: on top of the base fixture it sets a global
// object for the collector and starts with no sprites. Tests add their own with AddSprite, so
// indices count from 0 in the order of the calls, and some expected texts depend on that.
class SpriteInfoBuiltins : public ProgramTest {
protected:
    // The base set-up runs first, before the global object is made and handed to the collector.
    // One name stands for the whole group in the registration check, so the information builtins
    // are added only when sprite_get_info is not in the table.
    void SetUp() override {
        ProgramTest::SetUp();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        if (!BuiltinRegistered("sprite_get_info")) Builtins_RegisterSpriteInfo();
        RegisterNewerFormatSpriteFamily();
        Sprite_Init();
    }
    // Undoes SetUp in reverse: the sprites go first, then the collector lets go of the global
    // object, and the base tears down last.
    void TearDown() override {
        Sprite_Init();
        GCSetGlobalObject(nullptr);
        ProgramTest::TearDown();
    }
    // A sprite of `kind` with two 3 x 2 run-time frames (no textures are made in these tests).
    static int32_t AddSprite(int32_t kind, CSequence* sequence = nullptr) {
        CSprite s;
        // The frames differ only in colour. Their size of 3 x 2 is what the width, height, crop
        // and original size checks below expect, and the count of two is what num_subimages and
        // the frames list report.
        s.AddRuntimeFrame(new CBitmap32(3, 2, 0xFF0000FFu));
        s.AddRuntimeFrame(new CBitmap32(3, 2, 0xFF00FF00u));
        s.kind = kind;
        // The pointer is passed on as it is. The speed test relies on this: it changes the speed
        // through a builtin and then reads the new value from the sequence it made itself.
        s.sequence = sequence;
        return Sprite_AddCopy(s);
    }
    // Struct members are stored under variable ids, so the name is turned into an id first. The
    // result is null when the name has no id, when the value has no object or property map, or
    // when the key is absent, which lets a test check that a key is missing. The value's kind is
    // not checked, so pass only structs.
    static const RValue* Member(const RValue& s, const char* name) {
        const int32_t id = VariableIdOf(name);
        RValue** cell =
            id >= 0 && s.pObj && s.pObj->m_propertyMap ? s.pObj->m_propertyMap->FindValue(id) : nullptr;
        return cell ? *cell : nullptr;
    }
    // Gives a value's script text, so numbers, booleans and arrays can all be compared as strings:
    // the real 3 reads "3" and a true boolean "1".
    static std::string Text(const RValue* v) {
        ValueText text;
        ValueToString(text, v);
        return text.CStr();
    }
    // For builtins that answer with a number. Tests that look at the error text, a struct or an
    // array use CallBuiltin instead.
    static double Call(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(Num(d));
        return CallForReal(name, std::move(args));
    }
    KQObjectBase* m_global = nullptr;
};

// Pairs each name with the argument count expected in the table. The names come from both
// registrations made in SetUp: the information builtins and the sprite family in its newer form,
// which brings the speed builtins.
TEST_F(SpriteInfoBuiltins, AreRegisteredWithTheirArgumentCounts) {
    ExpectRegisteredOnce({{"sprite_get_info", 1},
                          {"sprite_get_texture", 2},
                          {"sprite_get_uvs", 2},
                          {"sprite_get_bbox_mode", 1},
                          {"sprite_get_bbox_left", 1},
                          {"sprite_get_bbox_top", 1},
                          {"sprite_get_bbox_right", 1},
                          {"sprite_get_bbox_bottom", 1},
                          {"sprite_get_speed", 1},
                          {"sprite_get_speed_type", 1},
                          {"sprite_set_speed", 3},
                          {"sprite_set_offset", 3},
                          {"sprite_set_bbox_mode", 2},
                          {"sprite_set_bbox", 5},
                          {"sprite_set_cache_size", 2},
                          {"sprite_set_cache_size_ext", 3},
                          {"sprite_get_tpe", 2},
                          {"sprite_collision_mask", 9},
                          {"sprite_prefetch", 1},
                          {"sprite_flush", 1},
                          {"sprite_prefetch_multi", 1},
                          {"sprite_flush_multi", 1}});
}

TEST_F(SpriteInfoBuiltins, DescribeASpriteWithExactlyTheKeysOfTheTable) {
    // The sequence has no keyframes, but its speed values are set. They return below as
    // frame_speed "8" and frame_type "1", so the struct reports the sequence's speed and not the
    // sprite's own.
    CSequence* sequence = testseq::MakeSpriteSequence({});
    sequence->playbackSpeed = 8;
    sequence->playbackSpeedType = 1;
    const int32_t index = AddSprite(SPRITE_BITMAP, sequence);
    BuiltinOutcome info = CallBuiltin("sprite_get_info", {Num(index)});
    ASSERT_EQ(info.error, "");
    ASSERT_EQ(RValue_Kind(&info.result), uint32_t(VALUE_OBJECT));
    // The keys in the order they are added (a struct's names list them in its own table order), each
    // with the kind of its value (integers are held as numbers) and its text.
    const struct {
        const char* key;
        uint32_t kind;
        // Null where only the kind is checked, as for the lists and the right and bottom edges of
        // the box.
        const char* text;
    } keys[] = {
        {"width", VALUE_REAL, "3"},
        {"height", VALUE_REAL, "2"},
        {"xoffset", VALUE_REAL, "0"},
        {"yoffset", VALUE_REAL, "0"},
        {"transparent", VALUE_BOOL, "1"},
        {"smooth", VALUE_BOOL, "0"},
        {"preload", VALUE_BOOL, "1"},
        {"type", VALUE_REAL, "0"},
        {"bbox_left", VALUE_REAL, "0"},
        {"bbox_top", VALUE_REAL, "0"},
        {"bbox_right", VALUE_REAL, nullptr},
        {"bbox_bottom", VALUE_REAL, nullptr},
        {"name", VALUE_STRING, "__newsprite0"},
        {"num_subimages", VALUE_REAL, "2"},
        {"frame_speed", VALUE_REAL, "8"},
        {"frame_type", VALUE_REAL, "1"},
        {"use_mask", VALUE_BOOL, "1"},
        {"num_masks", VALUE_REAL, "2"},
        {"frames", VALUE_ARRAY, nullptr},
        {"nineslice", VALUE_UNDEFINED, "undefined"},
        {"frame_info", VALUE_ARRAY, nullptr},
    };
    for (const auto& k : keys) {
        const RValue* v = Member(info.result, k.key);
        // ASSERT, since the next checks read through the pointer.
        ASSERT_NE(v, nullptr) << k.key;
        EXPECT_EQ(RValue_Kind(v), k.kind) << k.key;
        if (k.text) {
            EXPECT_EQ(Text(v), k.text) << k.key;
        }
    }
    // The loop proves that each listed key is present; the equal count proves that there are no
    // others. With the 21 rows above, a new key in the struct fails here until it gets a row.
    // There is no "messages" key among them, as this sequence has no messages.
    EXPECT_EQ(info.result.pObj->m_propertyMap->Count(), int32_t(std::size(keys)));
    // Freed last, because every value that Member returned points into this struct.
    RValue_Free(&info.result);
}

TEST_F(SpriteInfoBuiltins, FramesMadeAtRunTimeAreDescribedFromThemselves) {
    const int32_t index = AddSprite(SPRITE_BITMAP);
    BuiltinOutcome info = CallBuiltin("sprite_get_info", {Num(index)});
    const RValue* frames = Member(info.result, "frames");
    // The kind and the length are asserted before the loop, which reads the items through the
    // array pointer without further checks.
    ASSERT_EQ(RValue_Kind(frames), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(frames->pRefArray->m_length, 2);
    // These follow from a bitmap of 3 x 2 that is neither cropped nor placed inside a larger page:
    // position and offsets are 0, and the crop and original sizes equal the frame's own. The
    // texture is -1 because none was made.
    const struct {
        const char* key;
        double value;
    } fields[] = {{"x", 0},          {"y", 0},           {"w", 3},
                  {"h", 2},          {"x_offset", 0},    {"y_offset", 0},
                  {"crop_width", 3}, {"crop_height", 2}, {"original_width", 3},
                  {"original_height", 2}, {"texture", -1}};
    for (int32_t i = 0; i < 2; ++i) {
        const RValue& frame = frames->pRefArray->m_items[i];
        // As with the sprite's struct, the count makes the list of 11 fields complete.
        EXPECT_EQ(frame.pObj->m_propertyMap->Count(), int32_t(std::size(fields)));
        for (const auto& f : fields) {
            const RValue* v = Member(frame, f.key);
            ASSERT_NE(v, nullptr) << f.key;
            EXPECT_EQ(v->val, f.value) << f.key;
        }
    }
    RValue_Free(&info.result);
    // Neither a vector nor a skeleton sprite without a skeleton lists frames or atlas pages.
    for (int32_t kind : {SPRITE_VECTOR, SPRITE_SKELETAL}) {
        // Each pass adds a sprite of its own, which has two frames like the bitmap one. The keys
        // are still absent, so it is the kind that decides, not the lack of frames.
        BuiltinOutcome other = CallBuiltin("sprite_get_info", {Num(AddSprite(kind))});
        for (const char* key : {"frames", "num_atlas", "atlas_textures"}) EXPECT_EQ(Member(other.result, key), nullptr);
        EXPECT_EQ(Text(Member(other.result, "type")), std::to_string(kind));
        RValue_Free(&other.result);
    }
    // A missing sprite is no error here: the answer is undefined, where other builtins of the
    // family answer -1.
    BuiltinOutcome missing = CallBuiltin("sprite_get_info", {Num(42)});
    EXPECT_EQ(missing.error, "");
    EXPECT_EQ(RValue_Kind(&missing.result), uint32_t(VALUE_UNDEFINED));
}

TEST_F(SpriteInfoBuiltins, KeyframesWithoutAChannelAreLeftOut) {
    // The first number is the keyframe's place in the sequence. The keyframe at 1 carries the
    // false flag, and it is the one that must not appear in frame_info.
    CSequence* sequence = testseq::MakeSpriteSequence({{0, 1, 1}, {1, 1, 0, false}, {2, 1, 1}});
    // Three cases in one: frame 2 has two lists, of which only the first is read; frame 5 has none
    // and adds no entry; frame 7 has a single message.
    testseq::AddMessages(sequence, {{2, {{"a", "b"}, {"not read"}}}, {5, {}}, {7, {{"c"}}}});
    const int32_t index = AddSprite(SPRITE_BITMAP, sequence);
    BuiltinOutcome info = CallBuiltin("sprite_get_info", {Num(index)});
    // Each struct of a list as "frame:value" of its two keys.
    auto pairs = [](const RValue* list, const char* second) {
        std::string out;
        // A null list gives an empty string, so a key missing from the struct fails the comparison
        // instead of being read through.
        for (int32_t i = 0; list && i < list->pRefArray->m_length; ++i) {
            const RValue& item = list->pRefArray->m_items[i];
            out += Text(Member(item, "frame")) + ":" + Text(Member(item, second)) + " ";
        }
        return out;
    };
    // Each message gets its own struct, so "a" and "b" both repeat frame 2. Every pair ends in a
    // space, which the expected text has to keep.
    EXPECT_EQ(pairs(Member(info.result, "messages"), "message"), "2:a 2:b 7:c ");
    EXPECT_EQ(pairs(Member(info.result, "frame_info"), "image_index"), "0:1 2:1 ");
    RValue_Free(&info.result);
}

TEST_F(SpriteInfoBuiltins, TexturesAndCoordinatesOfBitmapsOnly) {
    // In a fresh registry these become 0, 1 and 2, so 42 in the table below is sure to be missing.
    const int32_t bitmap = AddSprite(SPRITE_BITMAP), vector = AddSprite(SPRITE_VECTOR),
                  skeleton = AddSprite(SPRITE_SKELETAL);
    const struct {
        const char* builtin;
        int32_t sprite;
        const char* error;
    } refusals[] = {
        {"sprite_get_texture", 42, "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", 42, "Trying to get texture from non-existing sprite."},
        {"sprite_get_texture", vector, "sprite_get_texture: not supported for vector sprites"},
        {"sprite_get_texture", skeleton, "sprite_get_texture: not supported for skeleton based sprites"},
        {"sprite_get_uvs", vector, "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_uvs", skeleton, "sprite_get_uvs: not supported for vector sprites"},
    };
    // The error has to match in full here, not just contain the text. The second argument, the
    // frame, is 0 for each row and plays no part in the refusal.
    for (const auto& r : refusals) {
        BuiltinOutcome out = CallBuiltin(r.builtin, {Num(r.sprite), Num(0)});
        EXPECT_EQ(out.error, r.error) << r.builtin << ' ' << r.sprite;
        RValue_Free(&out.result);
    }
    // Frame -1 is outside the sprite's two frames, yet the call still answers with eight numbers
    // instead of an error.
    BuiltinOutcome uvs = CallBuiltin("sprite_get_uvs", {Num(bitmap), Num(-1)});
    EXPECT_EQ(Text(&uvs.result), "[ 0,0,1,1,0,0,1,1 ]");
    RValue_Free(&uvs.result);
    // A run-time frame's texture is its own texture id (none here).
    BuiltinOutcome texture = CallBuiltin("sprite_get_texture", {Num(bitmap), Num(3)});
    EXPECT_EQ(RValue_Kind(&texture.result), uint32_t(VALUE_PTR));
    // The id travels in a value of pointer kind, so it is turned back into an integer to be
    // compared with -1.
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.result.ptr), -1);
}

TEST_F(SpriteInfoBuiltins, AnEmbeddedSequenceSpeedStandsForTheSprites) {
    CSequence* sequence = testseq::MakeSpriteSequence({});
    // The sequence gets 24 and the sprite 5, so the answer shows which of the two was read.
    sequence->playbackSpeed = 24;
    sequence->playbackSpeedType = 1;
    const int32_t index = AddSprite(SPRITE_BITMAP, sequence);
    CSprite* sprite = Sprite_Get(index);
    sprite->playbackSpeed = 5;
    sprite->speedType = SPRITE_SPEED_PER_SECOND;
    EXPECT_EQ(Call("sprite_get_speed", {double(index)}), 24);
    EXPECT_EQ(Call("sprite_get_speed_type", {double(index)}), 1);
    // Setting the speed writes both places, so the sprite and its sequence agree afterwards. The
    // value 3.5 has an exact float form, which is why plain equality works in the checks below.
    Call("sprite_set_speed", {double(index), 3.5, 0});
    EXPECT_EQ(sprite->playbackSpeed, 3.5f);
    EXPECT_EQ(sprite->speedType, 0);
    EXPECT_EQ(sequence->playbackSpeed, 3.5f);
    EXPECT_EQ(sequence->playbackSpeedType, 0);
    // Only the calls for the missing sprite are recorded. Each of the three must print its line
    // once, the setter included, although its answer is not looked at.
    LineConsole console(&g_DebugConsole);
    EXPECT_EQ(Call("sprite_get_speed", {42}), -1);
    EXPECT_EQ(Call("sprite_get_speed_type", {42}), -1);
    Call("sprite_set_speed", {42, 1, 1});
    EXPECT_EQ(console.CountOf("Sprite id 42 not found\n"), 3u);
}

TEST_F(SpriteInfoBuiltins, PrefetchAndFlushAnswerByTheSpritesKind) {
    // The order of these additions matters: the vector sprite must get index 1 and the skeleton
    // sprite index 2, because the expected messages name those numbers.
    const double bitmap = AddSprite(SPRITE_BITMAP), vector = AddSprite(SPRITE_VECTOR),
                 skeleton = AddSprite(SPRITE_SKELETAL);
    LineConsole console(&g_DebugConsole);
    // A missing sprite is reported on the console but still answers 0, while a kind that cannot be
    // handled answers -1. The two must not be merged into one failure case.
    const struct {
        const char* builtin;
        double sprite;
        double result;
        const char* text;
    } cases[] = {
        {"sprite_flush", bitmap, 0, ""},
        {"sprite_prefetch", bitmap, 0, ""},
        {"sprite_flush", 9999, 0, "sprite_flush: Sprite id 9999 not found\n"},
        {"sprite_prefetch", vector, -1, "sprite_prefetch: not supported for vector sprites (sprite id 1)\n"},
        {"sprite_flush", skeleton, -1, "sprite_flush: spine sprite does not have skeleton (sprite id 2)\n"},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the text compared is that of one call.
        console.text.clear();
        EXPECT_EQ(Call(c.builtin, {c.sprite}), c.result) << c.builtin << ' ' << c.sprite;
        EXPECT_EQ(console.text, c.text) << c.builtin << ' ' << c.sprite;
    }
}

// An array argument of sprite indices, as a script builds it.
RValue Indices(std::vector<double> indices) {
    RValue array{};
    // An empty list still makes an array, of length 0. The test below needs this to tell an empty
    // array from an argument that is no array at all.
    NewArrayValue(&array, int32_t(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i) RValue_SetReal(&array.pRefArray->m_items[i], indices[i]);
    return array;
}

TEST_F(SpriteInfoBuiltins, TheMultiFormsWalkPastMissingSpritesAndStopAtOtherKinds) {
    // Indices 0 and 1 in a fresh registry; the last message below names the vector sprite as 1.
    const double bitmap = AddSprite(SPRITE_BITMAP), vector = AddSprite(SPRITE_VECTOR);
    LineConsole console(&g_DebugConsole);
    EXPECT_EQ(CallForReal("sprite_flush_multi", {Num(5)}), -1);
    EXPECT_EQ(console.text, "sprite_flush_multi: parameter should be array of sprite indices\n");
    console.text.clear();
    EXPECT_EQ(CallForReal("sprite_prefetch_multi", {Indices({})}), -1);
    EXPECT_EQ(console.text, "sprite_prefetch_multi: array parameter invalid\n");
    console.text.clear();
    // 77 is reported and skipped, and the walk goes on to the bitmap. The result is 0, so a
    // missing sprite does not make the whole call fail.
    EXPECT_EQ(CallForReal("sprite_flush_multi", {Indices({77, bitmap})}), 0);
    EXPECT_EQ(console.text, "sprite_flush_multi: Sprite id 77 not found\n");
    console.text.clear();
    // The vector sprite ends the walk: the missing sprite after it is not reached.
    EXPECT_EQ(CallForReal("sprite_prefetch_multi", {Indices({bitmap, vector, 78})}), -1);
    EXPECT_EQ(console.text, "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n");
}

}  // namespace
