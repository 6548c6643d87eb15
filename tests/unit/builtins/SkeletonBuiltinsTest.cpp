// The skeleton builtins called through the builtin table from instances over skeletal and bitmap
// sprites built in code: registration, what each answers without a skeleton, animations at the
// game's 60 frames per second, attachments, slot colours, bounds, bone maps, slot picking, the
// sprite-data lists and their errors, and drawing with the caller's own skeleton.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builtins/Function_Graphics.h"
#include "builtins/RegistrationCheck.h"
#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Texture.h"
#include "gfx/HeadlessDevice.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "motion/Path_Registry.h"
#include "platform/Console.h"
#include "runtime/Instance.h"
#include "sequence/Skeleton.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Scramble.h"
#include "skeleton/Skeleton_Sprite.h"
#include "skeleton/Skeleton_State.h"
#include "sprites/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "support/SolidPng.h"
#include "vm/ProgramFile.h"
#include "world/Instance_Records.h"

namespace {

// "red" (a red slot on the arm) shows region "a"; the skin "alt" has "b" for it. "body" shows the
// 20 x 20 box "hit" above the root (y up in the data). "walk" lasts 1.01 s with the event "step" at 0.5 s;
// "idle" keys nothing.
const char* const kHero = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10,"length":5}],
"slots":[{"name":"red","bone":"arm","attachment":"a","color":"ff0000ff"},
         {"name":"body","bone":"root","attachment":"hit"}],
"skins":[{"name":"default","attachments":{"red":{"a":{"path":"r","width":8,"height":8}},
  "body":{"hit":{"type":"boundingbox","vertexCount":4,"vertices":[-10,0,10,0,10,20,-10,20]}}}},
 {"name":"alt","attachments":{"red":{"b":{"path":"r","width":4,"height":4}}}}],
"events":{"step":{},"shout":{}},
"animations":{"walk":{"bones":{"arm":{"rotate":[{"time":0,"angle":0},{"time":1.01,"angle":90}]}},
  "events":[{"time":0.5,"name":"step"}]},"idle":{}}})";
// No bounding box and no animation.
const char* const kBare = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r"}],
"skins":[{"name":"default","attachments":{"s":{"r":{"width":8,"height":8}}}}]})";
// One 8 x 8 page whose single region "r" fills it. The hero's attachments reach the region through
// their "path", the bare skeleton's attachment through its own name "r". The page size has to
// agree with the 8 x 8 image that AddSkeletal appends.
const char* const kAtlas = "p.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 8, 8\n";

// Global because Record is handed to the host as a plain function and cannot see the fixture.
// SetUp clears it, so one test's events do not reach the next.
std::vector<int32_t> g_events;  // other-event subtypes run on an instance
// Drops the instance and the middle argument, so tests compare the subtypes alone, in the order
// they arrived.
void Record(CInstance*, int32_t, int32_t subtype) { g_events.push_back(subtype); }

// Stands for an optional argument that a script passes as undefined. Only the kind is set, so the
// value holds no reference and needs no freeing.
RValue Undefined() {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}

// Builds the sprites and instances the tests share. The sprite table only borrows from the
// fixture: m_data owns the skeleton data, m_entry is the bitmap's frame and m_instances owns the
// instances, so TearDown has to undo these links in the right order. Expected coordinates follow
// from Make putting every instance at (100, 100).
class SkeletonBuiltinsTest : public ProgramTest {
protected:
    void SetUp() override {
        // The base setup runs first and its teardown last, so everything below is built and taken
        // apart within the base fixture's lifetime.
        ProgramTest::SetUp();
        Builtins_RegisterSkeleton();
        // The host is a global. The previous one is kept so that TearDown can put it back and
        // later tests do not run with the callbacks of this file.
        m_host = g_SkeletonInstanceHost;
        // The game clock runs at 60 frames per second.
        g_SkeletonInstanceHost = {
            [] { return true; }, [] { return 30.0; }, [] { return 60.0; }, Record,
            [](CInstance* i) -> const CSprite* { return Sprite_Get(i->m_spriteIndex); }};
        // Attachments from sprite frames take their texture's size: the tile's frame is the top
        // left 8 x 8 of a 32 x 32 texture.
        std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFFu);
        // The last argument is a length in bytes: 32 * 32 pixels * 4 = 4096.
        m_texture = GR_Texture_CreateFromRGBA(32, 32, reinterpret_cast<const uint8_t*>(pixels.data()),
                                              uint32_t(pixels.size() * 4));
        // Stops the setup before a failed, negative id is narrowed and stored in the page entry.
        ASSERT_GE(m_texture, 0);
        // The id is known only now, so it replaces the value the member initialiser gave. The
        // field takes 16 bits, hence the cast.
        m_entry.texture = int16_t(m_texture);
        g_events.clear();
        Sprite_Init();
        hero = AddSkeletal(kHero);
        bare = AddSkeletal(kBare);
        CSprite bitmap;
        bitmap.frameCount = 1;
        // An origin other than 0 lets the attachment test see that the frame is placed by the
        // sprite's origin: it expects x to be 2.
        bitmap.xOrigin = 2;
        tile = Sprite_AddCopy(bitmap);
        // Written to the sprite in the table, because the local one has already been added as a
        // copy. The table now points at a member of the fixture, which is why TearDown empties
        // this list.
        Sprite_Get(tile)->pageEntries = {&m_entry};
        CSprite vector;
        // A kind that cannot become an attachment; the create builtins must refuse it with their
        // "must be a bitmap" message.
        vector.kind = SPRITE_VECTOR;
        vector.frameCount = 1;
        shape = Sprite_AddCopy(vector);
        // The tests repeat these ids as literals: 100001 has a skeleton, 100002 has none, and
        // 100099 must stay unused.
        self = Make(100001, hero);
        plain = Make(100002, tile);
        boxless = Make(100003, bare);
    }
    // Dismantles in order of dependence: the instances with their skeletons, the sprites' borrowed
    // pointers, the sprite table, the host and texture, and last the base fixture. The skeleton
    // data in m_data goes later still, with the fixture itself.
    void TearDown() override {
        for (CInstance* i : m_instances) {
            // Taken out of the id map before the delete, so the map never holds a pointer to a
            // freed instance.
            InstanceIdMap.Remove(i->m_id);
            delete i->m_pSkeleton;  // before the sprites' data it reads
            // Cleared so that the instance's destructor cannot follow a pointer to the skeleton
            // just freed.
            i->m_pSkeleton = nullptr;
            delete i;
        }
        // The sprites own neither their skeleton data nor their page entry. Both links are cut
        // before Sprite_Init resets the table, so the reset cannot reach objects that belong to
        // the fixture.
        for (int32_t i = 0; i < Sprite_Count(); ++i) {
            Sprite_Get(i)->skeleton = nullptr;
            Sprite_Get(i)->pageEntries.clear();
        }
        Sprite_Init();
        g_SkeletonInstanceHost = m_host;
        GR_Texture_Free(m_texture);
        // This state is global as well; both counters return to 0 so that nothing counted in this
        // test carries over into the next.
        PendingPageTextures.count = PendingPageTextures.current = 0;
        ProgramTest::TearDown();
    }
    // Builds a sprite's skeleton chunk in memory and loads it. The block is the scrambled JSON,
    // the scrambled atlas, a 12-byte record of width, height and image length, and then the image.
    // Returns the new sprite's index; the loaded data stays owned by m_data.
    int32_t AddSkeletal(const char* json) {
        std::string j = json, a = kAtlas;
        // Scrambling works in place, so it runs on local copies and not on the constants. Each
        // text is scrambled by itself because the loader is given a separate length for each.
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
        std::string block = j + a;
        const std::string image = SolidPng(8, 8, ~0u);
        // The image length is the real size of the generated PNG, so the record stays right if the
        // image's encoding changes.
        const uint32_t record[3] = {8, 8, uint32_t(image.size())};
        block.append(reinterpret_cast<const char*>(record), 12);
        block += image;
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        auto data = std::make_unique<CSkeletonSprite>();
        // Nothing in the block separates the two texts, so their lengths tell the loader where
        // each part starts, and the last argument marks the end of the block. A fatal assertion
        // cannot be used here because the function returns a value; a failed load is reported with
        // the loader's own message.
        EXPECT_TRUE(
            data->LoadFromChunk(bytes, uint32_t(j.size()), uint32_t(a.size()), 1, bytes + block.size()))
            << data->LastError();
        CSprite s;
        s.kind = SPRITE_SKELETAL;
        s.frameCount = 1;
        const int32_t index = Sprite_AddCopy(s);
        // The table gets the raw pointer before ownership moves to m_data. Moving the unique_ptr,
        // or growing the vector, does not move the object it points to, so the pointer stays
        // valid.
        Sprite_Get(index)->skeleton = data.get();
        m_data.push_back(std::move(data));
        return index;
    }
    // Creates an instance at (100, 100) and enters it in the id map, where lookups by id such as
    // draw_skeleton_instance find it. TearDown deletes it, so tests must not.
    CInstance* Make(int32_t id, int32_t sprite) {
        auto* inst = new CInstance(100, 100, id, 0, false);
        inst->m_spriteIndex = sprite;
        InstanceIdMap.Add(id, inst);
        m_instances.push_back(inst);
        return inst;
    }
    static std::string Name(int32_t sprite) { return Sprite_GetName(sprite); }
    // The outcome of a call from `from`; arguments are numbers, texts or prepared values.
    static BuiltinOutcome Call(const char* name, std::vector<RValue> args, CInstance* from) {
        return CallBuiltin(name, std::move(args), from);
    }
    // For calls that must succeed with a number. The number is read before the result is freed,
    // and an error message fails the test under the builtin's name.
    static double Real(const char* name, std::vector<RValue> args, CInstance* from) {
        BuiltinOutcome o = Call(name, std::move(args), from);
        EXPECT_EQ(o.error, "") << name;
        const double d = o.Real();
        RValue_Free(&o.result);
        return d;
    }
    // The counterpart of Real for text results; a reported error fails the test but does not stop
    // it.
    static std::string Text(const char* name, std::vector<RValue> args, CInstance* from) {
        BuiltinOutcome o = Call(name, std::move(args), from);
        EXPECT_EQ(o.error, "") << name;
        return TakeText(o);
    }
    // The items of an array result as texts ("3", "hit", ...), released.
    static std::vector<std::string> Items(BuiltinOutcome o) {
        std::vector<std::string> out;
        // The kind is expected and then tested again, because EXPECT_EQ does not leave the
        // function: a result of another kind fails the test without its array pointer being
        // followed.
        EXPECT_EQ(RValue_Kind(&o.result), VALUE_ARRAY);
        if (RValue_Kind(&o.result) == VALUE_ARRAY) {
            for (int32_t i = 0; i < o.result.pRefArray->m_length; ++i) {
                ValueText text;
                ValueToString(text, &o.result.pRefArray->m_items[i]);
                out.emplace_back(text.CStr());
            }
        }
        RValue_Free(&o.result);
        return out;
    }
    // A result as text; an array as "[a,b,...]" of its items' texts.
    static std::string Show(const RValue& v) {
        // Does not free the value; the caller still owns it and must release it after comparing.
        if (RValue_Kind(&v) != VALUE_ARRAY) {
            ValueText text;
            ValueToString(text, &v);
            return text.CStr();
        }
        // Items go through Show again, so nested arrays keep their brackets. An empty text leaves
        // nothing between the separators: an array of 0 and "" reads "[0,]".
        std::string out = "[";
        for (int32_t i = 0; i < v.pRefArray->m_length; ++i) {
            if (i) out += ",";
            out += Show(v.pRefArray->m_items[i]);
        }
        return out + "]";
    }
    static std::vector<std::string> ListTexts(int32_t list) {
        std::vector<std::string> out;
        CDS_List* l = DsList_Get(list);
        // A handle without a list gives an empty vector, the same as an empty list, so expecting
        // no items does not prove that the list exists.
        for (int32_t i = 0; l && i < l->Size(); ++i) {
            ValueText text;
            ValueToString(text, l->GetItem(i));
            out.emplace_back(text.CStr());
        }
        return out;
    }

    // Until SetUp has added the sprites, -1 stands for no sprite.
    int32_t hero = -1, bare = -1, tile = -1, shape = -1;
    CInstance* self = nullptr;     // on the hero
    CInstance* plain = nullptr;    // on the bitmap sprite: no skeleton
    CInstance* boxless = nullptr;  // on the skeleton without boxes or animations

private:
    // Describes the 8 x 8 frame at the top left of the texture. The tile sprite holds this
    // member's address, and SetUp fills in the real texture id.
    TexturePageEntry m_entry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 5};
    // Outlives the instances, whose skeletons read this data, because TearDown deletes them before
    // the members are destroyed.
    std::vector<std::unique_ptr<CSkeletonSprite>> m_data;
    std::vector<CInstance*> m_instances;
    SkeletonInstanceHost m_host{};
    int32_t m_texture = -1;
};

TEST_F(SkeletonBuiltinsTest, AreRegisteredWithTheirCountsAndEachColourPairSharesAHandler) {
    // These are the registered counts, which need not match what a handler reads.
    // skeleton_skin_get is listed with 2 and called below with none, and draw_skeleton_instance is
    // listed with 4 although its handler looks for more.
    ExpectRegisteredOnce({{"skeleton_animation_set", 1},
                          {"skeleton_animation_set_ext", 2},
                          {"skeleton_animation_get", 0},
                          {"skeleton_animation_get_ext", 1},
                          {"skeleton_animation_clear", 1},
                          {"skeleton_animation_mix", 3},
                          {"skeleton_animation_get_frame", 1},
                          {"skeleton_animation_set_frame", 2},
                          {"skeleton_animation_get_duration", 1},
                          {"skeleton_animation_get_frames", 1},
                          {"skeleton_animation_get_event_frames", 2},
                          {"skeleton_skin_set", 2},
                          {"skeleton_skin_get", 2},
                          {"skeleton_attachment_set", 2},
                          {"skeleton_attachment_get", 2},
                          {"skeleton_attachment_create", 8},
                          {"skeleton_attachment_create_colour", 10},
                          {"skeleton_attachment_create_color", 10},
                          {"skeleton_slot_colour_set", 3},
                          {"skeleton_slot_color_set", 3},
                          {"skeleton_slot_colour_get", 1},
                          {"skeleton_slot_color_get", 1},
                          {"skeleton_slot_alpha_get", 1},
                          {"skeleton_slot_data_instance", 1},
                          {"skeleton_bone_data_get", 2},
                          {"skeleton_bone_data_set", 2},
                          {"skeleton_bone_state_get", 2},
                          {"skeleton_bone_state_set", 2},
                          {"skeleton_collision_draw_set", 1},
                          {"skeleton_get_minmax", 0},
                          {"skeleton_get_num_bounds", 0},
                          {"skeleton_get_bounds", 1},
                          {"skeleton_find_slot", 3},
                          {"skeleton_animation_list", 2},
                          {"skeleton_skin_list", 2},
                          {"skeleton_bone_list", 2},
                          {"skeleton_slot_list", 2},
                          {"skeleton_slot_data", 2},
                          {"draw_skeleton", 11},
                          {"draw_skeleton_time", 11},
                          {"draw_skeleton_instance", 4},
                          {"draw_skeleton_collision", 9}});
    // Besides the two spellings of colour, the last pair shares a handler across different counts:
    // skeleton_animation_get passes no track and skeleton_animation_get_ext passes one.
    const char* const pairs[][2] = {{"skeleton_attachment_create_colour", "skeleton_attachment_create_color"},
                                    {"skeleton_slot_colour_set", "skeleton_slot_color_set"},
                                    {"skeleton_slot_colour_get", "skeleton_slot_color_get"},
                                    {"skeleton_animation_get", "skeleton_animation_get_ext"}};
    for (const auto& p : pairs) EXPECT_EQ(FindBuiltinHandler(p[0]), FindBuiltinHandler(p[1])) << p[0];
}

TEST_F(SkeletonBuiltinsTest, WithoutASkeletonEachAnswersItsPreset) {
    // Any value but 0 will do: setting an animation on a skeleton puts the image back to 0, so a
    // wrong reset here would show at the end of the test.
    plain->m_imageIndex = 3;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::string expected;  // the result as text
    };
    // A real map, so that the expected -1 can only come from the absent skeleton. With a skeleton,
    // a bad map handle answers 0 instead.
    const int32_t map = DsMap_Create();
    std::vector<Case> cases;
    // The presets differ even between close relatives: 0 here but -1 for
    // skeleton_animation_set_ext. Each builtin therefore has its own expected text.
    cases.push_back({"skeleton_animation_set", {ArgText("walk")}, "0"});
    cases.push_back({"skeleton_animation_set_ext", {ArgText("walk"), ArgReal(1)}, "-1"});
    cases.push_back({"skeleton_animation_get", {}, ""});
    cases.push_back({"skeleton_animation_clear", {ArgReal(0)}, "0"});
    cases.push_back({"skeleton_animation_mix", {ArgText("walk"), ArgText("idle"), ArgReal(1)}, "-1"});
    cases.push_back({"skeleton_animation_get_frame", {ArgReal(0)}, "-1"});
    cases.push_back({"skeleton_animation_set_frame", {ArgReal(0), ArgReal(5)}, "0"});
    cases.push_back({"skeleton_animation_get_duration", {ArgText("walk")}, "0"});
    cases.push_back({"skeleton_animation_get_frames", {ArgText("walk")}, "0"});
    cases.push_back({"skeleton_animation_get_event_frames", {ArgText("walk"), ArgText("step")}, "[-1]"});
    cases.push_back({"skeleton_skin_set", {ArgText("alt"), ArgReal(0)}, "-1"});
    cases.push_back({"skeleton_skin_get", {}, ""});
    cases.push_back({"skeleton_attachment_set", {ArgText("red"), ArgReal(-1)}, "-1"});
    cases.push_back({"skeleton_attachment_get", {ArgText("red"), ArgReal(0)}, ""});
    cases.push_back({"skeleton_attachment_create",
                     {ArgText("x"), ArgReal(tile), ArgReal(0), ArgReal(0), ArgReal(0), ArgReal(1), ArgReal(1),
                      ArgReal(0)},
                     "-1"});
    cases.push_back({"skeleton_slot_colour_set", {ArgText("red"), ArgReal(255), ArgReal(1)}, "-1"});
    cases.push_back({"skeleton_slot_colour_get", {ArgText("red")}, "-1"});
    cases.push_back({"skeleton_slot_alpha_get", {ArgText("red")}, "-1"});
    cases.push_back({"skeleton_slot_data_instance", {ArgReal(DsList_Create())}, "-1"});
    cases.push_back({"skeleton_bone_data_get", {ArgText("arm"), ArgReal(map)}, "-1"});
    cases.push_back({"skeleton_bone_state_set", {ArgText("arm"), ArgReal(map)}, "-1"});
    cases.push_back({"skeleton_collision_draw_set", {ArgReal(1)}, "-1"});
    cases.push_back({"skeleton_get_minmax", {}, "[0,0,0,0]"});
    cases.push_back({"skeleton_get_num_bounds", {}, "0"});
    // An array of two items, the vertex count 0 and an empty name, as Show writes it.
    cases.push_back({"skeleton_get_bounds", {ArgReal(0)}, "[0,]"});
    cases.push_back(
        {"skeleton_find_slot", {ArgReal(100), ArgReal(100), ArgReal(DsList_Create())}, "undefined"});
    // Every case runs twice, from the bitmap instance and from no instance at all, and must answer
    // the same. The cast gives both list items one type, without which the loop would not compile.
    for (CInstance* from : {plain, static_cast<CInstance*>(nullptr)}) {
        for (const Case& c : cases) {
            std::vector<RValue> args;
            for (const RValue& a : c.args) {
                RValue copy{};
                // The call takes its arguments over, so each pass gets fresh references. The
                // originals serve both passes and are freed once, after the loop.
                CopyValueRef(&copy, &a);
                args.push_back(copy);
            }
            BuiltinOutcome o = Call(c.name, std::move(args), from);
            EXPECT_EQ(o.error, "") << c.name;
            EXPECT_EQ(Show(o.result), c.expected) << c.name << (from ? " from a bitmap instance" : "");
            RValue_Free(&o.result);
        }
    }
    for (Case& c : cases)
        for (RValue& a : c.args) RValue_Free(&a);
    // The bitmap instance was left as it was: no image change, no skeleton made.
    EXPECT_EQ(plain->m_imageIndex, 3);
    // Asking must not create a skeleton as a side effect on an instance whose sprite has none.
    EXPECT_EQ(plain->m_pSkeleton, nullptr);
}

TEST_F(SkeletonBuiltinsTest, AnimationsAtSixtyFramesPerSecond) {
    EXPECT_EQ(Text("skeleton_animation_get", {}, self), "walk");                    // the first animation
    // The product is 60.6, so the expected 61 shows that the count is rounded and not cut off.
    EXPECT_EQ(Real("skeleton_animation_get_frames", {ArgText("walk")}, self), 61);  // 60 x 1.01 s
    EXPECT_FLOAT_EQ(Real("skeleton_animation_get_duration", {ArgText("walk")}, self), 1.01f);
    // The event's time in frames: 0.5 s * 60 = 30. "walk" fires "step" once, hence one item.
    EXPECT_EQ(Items(Call("skeleton_animation_get_event_frames", {ArgText("walk"), ArgText("step")}, self)),
              std::vector<std::string>{"30"});

    // Missing names: 0 or [-1], each with one warning.
    struct Miss {
        const char* name;
        std::vector<const char*> args;
        std::string result, warning;
    };
    // The cases separate three kinds of miss: "shout" is a declared event that "walk" never fires,
    // "idle" exists but keys nothing, and "run" does not exist at all.
    const Miss misses[] = {
        {"skeleton_animation_get_frames", {"run"}, "0", "WARNING: Could not find animation \"run\"\n"},
        {"skeleton_animation_get_duration", {"run"}, "0", "WARNING: Could not find animation \"run\"\n"},
        {"skeleton_animation_get_event_frames",
         {"walk", "shout"},
         "[-1]",
         "WARNING: Could not find event with name \"shout\" in animation \"walk\"\n"},
        {"skeleton_animation_get_event_frames",
         {"idle", "step"},
         "[-1]",
         "WARNING: Animation \"idle\" has no timelines\n"},
        {"skeleton_animation_get_event_frames",
         {"run", "step"},
         "[-1]",
         "WARNING: Could not find animation \"run\"\n"},
    };
    for (const Miss& m : misses) {
        // Made anew for each case, so the lines compared below are those of this one call.
        LineConsole debug(&g_DebugConsole);
        std::vector<RValue> args;
        for (const char* a : m.args) args.push_back(ArgText(a));
        BuiltinOutcome o = Call(m.name, std::move(args), self);
        EXPECT_EQ(Show(o.result), m.result) << m.name;
        RValue_Free(&o.result);
        // Comparing the whole list also proves that the warning is printed once and that nothing
        // else is.
        EXPECT_EQ(debug.lines, std::vector<std::string>{m.warning}) << m.name;
    }

    // Setting an animation puts the image back to 0; an unknown one as well, and it stays.
    self->m_imageIndex = 7;
    EXPECT_EQ(Real("skeleton_animation_set", {ArgText("idle")}, self), 1);
    EXPECT_EQ(self->m_imageIndex, 0);
    EXPECT_EQ(Text("skeleton_animation_get", {}, self), "idle");
    self->m_imageIndex = 7;
    // The answer is 1 for an unknown name too, so it only tells that there was a skeleton. Whether
    // the animation changed has to be read back.
    EXPECT_EQ(Real("skeleton_animation_set", {ArgText("run")}, self), 1);
    EXPECT_EQ(self->m_imageIndex, 0);
    EXPECT_EQ(Text("skeleton_animation_get", {}, self), "idle");

    // A second track, its frame and its clearing.
    EXPECT_EQ(Real("skeleton_animation_set_ext", {ArgText("walk"), ArgReal(1)}, self), 1);
    EXPECT_EQ(Text("skeleton_animation_get_ext", {ArgReal(1)}, self), "walk");
    // Answers 0 even on success, the same as without a skeleton, so the effect is checked by
    // reading the frame back.
    EXPECT_EQ(Real("skeleton_animation_set_frame", {ArgReal(1), ArgReal(70)}, self), 0);
    // "walk" is 60.6 frames long, so frame 70 lands at 70 - 60.6 = 9.4. The tolerance allows for
    // times kept in single precision.
    EXPECT_NEAR(Real("skeleton_animation_get_frame", {ArgReal(1)}, self), 70 - 60 * 1.01, 1e-3);  // wrapped
    EXPECT_EQ(Real("skeleton_animation_clear", {ArgReal(1)}, self), 0);
    EXPECT_EQ(Text("skeleton_animation_get_ext", {ArgReal(1)}, self), "");
    EXPECT_EQ(Real("skeleton_animation_clear", {ArgReal(9)}, self), 0);  // no such track
    EXPECT_EQ(Real("skeleton_animation_mix", {ArgText("idle"), ArgText("walk"), ArgReal(0.5)}, self), 1);
    const auto& mixes = self->GetSkeleton()->GetStateData()->Mixes();
    // Fatal, because the lines below index the first entry. The order matters as well: the mix
    // runs from the first name to the second, and only that direction was entered.
    ASSERT_EQ(mixes.size(), 1u);
    EXPECT_EQ(mixes[0].from->name, "idle");
    EXPECT_EQ(mixes[0].to->name, "walk");
    EXPECT_FLOAT_EQ(mixes[0].duration, 0.5f);
}

TEST_F(SkeletonBuiltinsTest, SkinsAttachmentsAndSlotColours) {
    EXPECT_EQ(Text("skeleton_skin_get", {}, self), "default");
    // Changing the skin keeps what the slot shows. "alt" has no "a" for the red slot, yet the next
    // query still finds "a" there.
    EXPECT_EQ(Real("skeleton_skin_set", {ArgText("alt"), Undefined()}, self), 1);
    EXPECT_EQ(Text("skeleton_skin_get", {}, self), "alt");

    // By name: the current skin, then the others.
    EXPECT_EQ(Text("skeleton_attachment_get", {ArgText("red"), Undefined()}, self), "a");
    // "b" exists only in the skin "alt", which has just become the current one.
    EXPECT_EQ(Real("skeleton_attachment_set", {ArgText("red"), ArgText("b")}, self), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", {ArgText("red")}, self), "b");
    // A name found nowhere also answers 1 and leaves the slot as it was; it does not empty it.
    EXPECT_EQ(Real("skeleton_attachment_set", {ArgText("red"), ArgText("nothing")}, self), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", {ArgText("red")}, self), "b");
    // -1 (no sprite) empties the slot.
    EXPECT_EQ(Real("skeleton_attachment_set", {ArgText("red"), ArgReal(-1)}, self), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", {ArgText("red")}, self), "");
    // A sprite makes its attachment once, from frame 0 at the sprite's origin, and shows it.
    for (int i = 0; i < 2; ++i) {
        // The second pass must find the attachment made by the first under the sprite's name, so
        // the count stays at 1.
        EXPECT_EQ(Real("skeleton_attachment_set", {ArgText("red"), ArgReal(tile)}, self), 1);
        EXPECT_EQ(Text("skeleton_attachment_get", {ArgText("red")}, self), Name(tile));
        EXPECT_EQ(self->GetSkeleton()->CreatedAttachmentCount(), 1);
    }
    const skeleton::RegionAttachment* made = self->GetSkeleton()->FindCreatedAttachment(Name(tile).c_str());
    ASSERT_NE(made, nullptr);
    // The tile's xOrigin of 2, taken over as the attachment's offset.
    EXPECT_EQ(made->x, 2);
    EXPECT_EQ(made->scaleX, 1);

    // skeleton_attachment_create and its colour form: a bitmap frame, refusals stay -1.
    auto create = [&](const char* builtin, const char* name, int32_t sprite, int32_t image, bool coloured) {
        // The eight arguments both forms share; the colour form adds a colour and an alpha to make
        // ten.
        std::vector<RValue> args{ArgText(name), ArgReal(sprite), ArgReal(image), ArgReal(1),
                                 ArgReal(2),    ArgReal(1),      ArgReal(1),     ArgReal(0)};
        if (coloured) {
            // Colours are 0xBBGGRR, so this is full blue: the checks below expect b to be 1 and r
            // to be 0. The alpha travels as a separate number.
            args.push_back(ArgReal(0xFF0000));
            args.push_back(ArgReal(0.5));
        }
        return Real(builtin, std::move(args), self);
    };
    EXPECT_EQ(create("skeleton_attachment_create", "plainpatch", tile, 0, false), 1);
    EXPECT_EQ(create("skeleton_attachment_create_colour", "bluepatch", tile, 0, true), 1);
    const skeleton::RegionAttachment* blue = self->GetSkeleton()->FindCreatedAttachment("bluepatch");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->colour.b, 1);
    EXPECT_EQ(blue->colour.r, 0);
    EXPECT_EQ(blue->colour.a, 0.5f);
    EXPECT_EQ(self->GetSkeleton()->FindCreatedAttachment("plainpatch")->colour.r, 1);  // white
    EXPECT_EQ(create("skeleton_attachment_create", "none", 99, 0, false), -1);         // no sprite
    EXPECT_EQ(create("skeleton_attachment_create", "none", tile, -1, false), -1);      // image < 0
    {
        // This refusal is reported on the release console, not on the debug console that gets the
        // animation warnings.
        LineConsole release(&g_ReleaseConsole);
        EXPECT_EQ(create("skeleton_attachment_create_color", "vec", shape, 0, true), -1);
        EXPECT_EQ(release.text, "ERROR: Sprite '" + Name(shape) +
                                    "' is not valid for use as an attachment (must be a bitmap)\n");
    }
    // The tile's own attachment, "plainpatch" and "bluepatch". The three refused calls added
    // nothing.
    EXPECT_EQ(self->GetSkeleton()->CreatedAttachmentCount(), 3);
    // Once created, an attachment can be set by name like one from a skin.
    EXPECT_EQ(Real("skeleton_attachment_set", {ArgText("red"), ArgText("bluepatch")}, self), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", {ArgText("red")}, self), "bluepatch");

    // Slot colours: 0xFFBBGGRR as an unsigned number; all bits for an unknown slot.
    EXPECT_EQ(Real("skeleton_slot_colour_get", {ArgText("red")}, self), 4278190335.0);
    // 4294967295 is 0xFFFFFFFF, opaque white, so an unknown slot reads like an untinted one. The
    // alpha query agrees with its answer of 1.
    EXPECT_EQ(Real("skeleton_slot_color_get", {ArgText("nowhere")}, self), 4294967295.0);
    EXPECT_EQ(Real("skeleton_slot_alpha_get", {ArgText("nowhere")}, self), 1);
    EXPECT_EQ(Real("skeleton_slot_color_set", {ArgText("red"), ArgReal(0x00FF00), ArgReal(0.25)}, self), 1);
    // The top byte stays FF although the alpha was just set to 0.25: the colour query does not
    // carry the alpha, which has its own query.
    EXPECT_EQ(Real("skeleton_slot_colour_get", {ArgText("red")}, self), double(0xFF00FF00u));
    EXPECT_EQ(Real("skeleton_slot_alpha_get", {ArgText("red")}, self), 0.25);
}

TEST_F(SkeletonBuiltinsTest, BoundsOfTheInstanceSkeletonAreSeenYDown) {
    // The first pose places the box round the instance; the queries see it as drawing and the
    // collisions do (y down) whatever mode the last drawing left.
    for (bool yDown : {false, true}) {
        // Leaves the skeleton posed in one mode and then the other. The answers below must be the
        // same both times, so the queries cannot simply reuse the last pose.
        self->GetSkeleton()->UpdateWorld(0, 100, 100, 1, 1, 0, nullptr, nullptr, nullptr, yDown);
        EXPECT_EQ(Real("skeleton_get_num_bounds", {}, self), 1);
        // The vertex count, the box's name, then x and y for each vertex in the order of the data.
        // With the root at (100, 100), the vertex (10, 20) becomes x = 100 + 10 = 110 and y = 100
        // - 20 = 80.
        EXPECT_EQ(Items(Call("skeleton_get_bounds", {ArgReal(0)}, self)),
                  (std::vector<std::string>{"4", "hit", "90", "100", "110", "100", "110", "80", "90", "80"}));
        // Least x, least y, greatest x, greatest y. With y down, the top of the box has the
        // smaller y, 80.
        EXPECT_EQ(Items(Call("skeleton_get_minmax", {}, self)),
                  (std::vector<std::string>{"90", "80", "110", "100"}));
        // Indices run from 0 to the count less one. Just outside either end, the answer is a count
        // of 0 and an empty name, not an error.
        for (double index : {1.0, -1.0})  // 1 is the count
            EXPECT_EQ(Items(Call("skeleton_get_bounds", {ArgReal(index)}, self)),
                      (std::vector<std::string>{"0", ""}))
                << index;
    }
    // Without boxes.
    EXPECT_EQ(Items(Call("skeleton_get_minmax", {}, boxless)),
              (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(Real("skeleton_get_num_bounds", {}, boxless), 0);
    EXPECT_EQ(Real("skeleton_collision_draw_set", {ArgReal(1)}, self), 1);
    // The flag is kept on the instance's own skeleton, so it applies to this instance and not to
    // the sprite.
    EXPECT_TRUE(self->GetSkeleton()->drawCollision);
}

TEST_F(SkeletonBuiltinsTest, BoneMapsAreCheckedAgainstTheMapTable) {
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Real("skeleton_bone_data_get", {ArgText("arm"), ArgReal(map)}, self), 1);
    RValue key{};
    RValue_SetString(&key, "x");
    // The arm's x from the skeleton data, relative to its parent; the instance's position of 100
    // is not part of it.
    EXPECT_EQ(DsMap_Get(map)->Find(&key)->value.val, 10);
    RValue_Free(&key);
    // Unknown bones and handles that name no map: 0, nothing touched.
    const int32_t gone = DsMap_Create();
    // Gives a handle that was once valid. Together with -1 and 100000 it covers a freed entry, a
    // negative handle and one far beyond the table.
    DsMap_Destroy(gone);
    for (const char* builtin : {"skeleton_bone_data_get", "skeleton_bone_data_set", "skeleton_bone_state_get",
                                "skeleton_bone_state_set"}) {
        // The map is valid here, so the 0 comes from the bone name alone. It differs from the -1
        // given when there is no skeleton.
        EXPECT_EQ(Real(builtin, {ArgText("wing"), ArgReal(map)}, self), 0) << builtin;
        for (double handle : {-1.0, double(gone), 100000.0})
            EXPECT_EQ(Real(builtin, {ArgText("arm"), ArgReal(handle)}, self), 0) << builtin << " " << handle;
    }
    DsMap_Destroy(map);
}

TEST_F(SkeletonBuiltinsTest, FindSlotFillsTheListAndLeavesTheResultUndefined) {
    const int32_t list = DsList_Create();
    // The point lies inside the box, which spans x 90 to 110 and y 80 to 100. The arm's 8 x 8
    // region sits round (110, 100) and does not reach it, so only "body" is found.
    BuiltinOutcome o = Call("skeleton_find_slot", {ArgReal(100), ArgReal(90), ArgReal(list)}, self);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED);
    EXPECT_EQ(ListTexts(list), std::vector<std::string>{"body"});
    // Finding a slot poses the skeleton first, and that runs the event. Exactly one entry means
    // that it was posed once.
    EXPECT_EQ(g_events, std::vector<int32_t>{58});  // the instance's animation-update event
    // A skeleton without animations has no frames: it poses at frame 0 (its region holds the
    // point).
    boxless->m_imageIndex = 5;
    // The list still holds "body" from the call above and is not cleared here. Expecting "s" alone
    // shows that the builtin empties the list before filling it.
    o = Call("skeleton_find_slot", {ArgReal(100), ArgReal(100), ArgReal(list)}, boxless);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(ListTexts(list), std::vector<std::string>{"s"});
    EXPECT_EQ(boxless->GetSkeleton()->frame, 0);
    // No list has this handle, so the call reports an error; a script gets no silent empty answer.
    o = Call("skeleton_find_slot", {ArgReal(100), ArgReal(100), ArgReal(list + 50)}, self);
    EXPECT_EQ(o.error, "Data structure with index does not exist.");
}

TEST_F(SkeletonBuiltinsTest, SpriteDataListsAndTheirErrors) {
    const int32_t list = DsList_Create();
    struct Case {
        const char* name;
        double result;
        std::vector<std::string> items;
        const char* error;
    };
    // The four name lists answer -1 even when they succeed, and skeleton_slot_data answers 1. For
    // the first four, success therefore shows in the list and not in the result.
    const Case cases[] = {
        {"skeleton_animation_list",
         -1,
         {"walk", "idle"},
         "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", -1, {"default", "alt"}, "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list", -1, {"root", "arm"}, "skeleton_bone_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", -1, {"red", "body"}, "skeleton_slot_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", 1, {}, "skeleton_slot_map: Sprite is not a Skeleton"},
    };
    for (const Case& c : cases) {
        DsList_Clear(list);
        // Called without an instance: these builtins work on the sprite given and need no caller.
        EXPECT_EQ(Real(c.name, {ArgReal(hero), ArgReal(list)}, nullptr), c.result) << c.name;
        // skeleton_slot_data adds map handles instead of names, so its items are checked
        // separately below.
        if (!c.items.empty()) {
            EXPECT_EQ(ListTexts(list), c.items) << c.name;
        }
        // A bitmap sprite, an index past the table and -1 must all give the same error.
        for (double sprite : {double(tile), 99.0, -1.0}) {
            BuiltinOutcome o = Call(c.name, {ArgReal(sprite), ArgReal(list)}, self);
            EXPECT_EQ(o.error, c.error) << c.name << " " << sprite;
        }
        BuiltinOutcome o = Call(c.name, {ArgReal(hero), ArgReal(list + 50)}, self);
        EXPECT_EQ(o.error, "Data structure with index does not exist.") << c.name;
    }
    // The slot maps are plain handles in the list (no nested-map mark): destroying the list
    // leaves them for the script to free.
    for (int32_t from : {0, 1}) {
        DsList_Clear(list);
        if (from == 0)
            EXPECT_EQ(Real("skeleton_slot_data", {ArgReal(hero), ArgReal(list)}, nullptr), 1);
        else
            EXPECT_EQ(Real("skeleton_slot_data_instance", {ArgReal(list)}, self), 1);
        CDS_List* l = DsList_Get(list);
        // One map for each slot, "red" and "body". Fatal, because the loop below reads both items.
        ASSERT_EQ(l->Size(), 2);
        std::vector<int32_t> maps;
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(l->GetItem(i)->kind, uint32_t(VALUE_REAL)) << from;
            maps.push_back(int32_t(l->GetItem(i)->val));
        }
        RValue key{};
        RValue_SetString(&key, "attachment");
        // The maps follow the slot order of the data, so the first is "red", which shows "a".
        EXPECT_STREQ(DsMap_Get(maps[0])->Find(&key)->value.pRefString->Text(), "a");
        RValue_Free(&key);
        // Destroyed before the maps are looked up, since the point is that they survive it. The
        // test then frees them itself.
        DsList_DestroyHandle(list);
        for (int32_t m : maps) {
            EXPECT_NE(DsMap_Get(m), nullptr);
            DsMap_Destroy(m);
        }
        const int32_t again = DsList_Create();
        // The next pass goes on using the same handle, so the new list must get the number just
        // released.
        ASSERT_EQ(again, list);
    }
}

TEST_F(SkeletonBuiltinsTest, DrawSkeletonPosesTheCallersOwnSkeleton) {
    // Only the sprite, skin, x and caller vary. The builtin answers -1 whether it draws or not, so
    // the test judges by where the skeleton was posed.
    auto draw = [&](int32_t sprite, const char* skin, double x, CInstance* from) {
        return Real("draw_skeleton",
                    {ArgReal(sprite), ArgText("walk"), ArgText(skin), ArgReal(0), ArgReal(x), ArgReal(60),
                     ArgReal(1), ArgReal(1), ArgReal(0), ArgReal(0xFFFFFF), ArgReal(1)},
                    from);
    };
    // Taken before any drawing, so the checks below follow the same object throughout.
    CSkeletonInstance* own = self->GetSkeleton();
    EXPECT_EQ(draw(hero, "alt", 40, self), -1);
    // Drawing moved the caller's skeleton to the x that was passed, away from the instance's own
    // 100. The skin given stays set afterwards too.
    EXPECT_EQ(own->GetSkeleton()->x, 40);
    EXPECT_EQ(Text("skeleton_skin_get", {}, self), "alt");
    // Another instance drawing the sprite poses a skeleton of its own.
    EXPECT_EQ(draw(hero, "default", 80, plain), -1);
    // Still 40 and not 80: the same sprite drawn from another instance left this one's pose and
    // skin alone.
    EXPECT_EQ(own->GetSkeleton()->x, 40);
    EXPECT_EQ(Text("skeleton_skin_get", {}, self), "alt");
    EXPECT_EQ(draw(tile, "default", 80, self), -1);  // not a skeleton: nothing
}

TEST_F(SkeletonBuiltinsTest, DrawSkeletonInstanceFindsInstancesById) {
    // Passes all eleven values although four are registered; the last call of the test shows what
    // happens with only four.
    auto draw = [&](double id) {
        return Call("draw_skeleton_instance",
                    {ArgReal(id), ArgText("walk"), ArgText("default"), ArgReal(0), ArgReal(10), ArgReal(10),
                     ArgReal(1), ArgReal(1), ArgReal(0), ArgReal(0xFFFFFF), ArgReal(1)},
                    self);
    };
    struct Case {
        double id;
        std::string message;
    };
    // An id that names no instance and an instance without a skeleton give different messages, and
    // the last case must print nothing. These go to the debug console; none of them is a script
    // error.
    const Case cases[] = {
        {0, "skeleton_draw_instance: could not find specified instance 0\n"},  // an object index
        {-3, "skeleton_draw_instance: could not find specified instance -3\n"},
        {100099, "skeleton_draw_instance: could not find specified instance 100099\n"},
        {100002, "skeleton_draw_instance: specified instance 100002 does not have skeleton data\n"},
        {100001, ""},
    };
    for (const Case& c : cases) {
        LineConsole debug(&g_DebugConsole);
        BuiltinOutcome o = draw(c.id);
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(debug.text, c.message) << c.id;
        RValue_Free(&o.result);
    }
    // Registered with four arguments: the ones not given read as undefined.
    BuiltinOutcome o = Call("draw_skeleton_instance",
                            {ArgReal(100001), ArgText("walk"), ArgText("default"), ArgReal(0)}, self);
    EXPECT_NE(o.error.find("argument 5 incorrect type (undefined) expecting a Number (KQWF)"),
              std::string::npos)
        << o.error;
}

TEST_F(SkeletonBuiltinsTest, DrawSkeletonCollisionOutlinesTheBoxesInTheColourGiven) {
    // The assertions inside the helper return only from the helper, so this wrapper is needed to
    // stop the test when no device could be opened.
    ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(64, 64));
    // Green, unlike the red that is passed to the builtin, so that both a wrong outline colour and
    // a draw colour not restored would show.
    GR_SetColour(0x00FF00);
    auto draw = [&](int32_t sprite) {
        return Real("draw_skeleton_collision",
                    {ArgReal(sprite), ArgText("walk"), ArgReal(0), ArgReal(50), ArgReal(50), ArgReal(1),
                     ArgReal(1), ArgReal(0), ArgReal(0x0000FF)},
                    self);
    };
    // Empties the batch, so the counts below come from these draws alone.
    GR_D3D_FlushBatch();
    EXPECT_EQ(draw(tile), -1);  // not a skeleton: nothing
    EXPECT_EQ(GR_D3D_BatchView().count, 0);
    EXPECT_EQ(draw(hero), -1);
    // The extremes' four sides and the box's four edges as plain lines, in red.
    const GRBatchView view = GR_D3D_BatchView();
    EXPECT_EQ(view.kind, kPrimLineList);
    // Fatal, because the vertices are read as Vertex16 below and another format would be misread.
    ASSERT_EQ(view.formatId, 16);
    // Eight separate lines of two vertices each: (4 + 4) * 2 = 16.
    ASSERT_EQ(view.count, 16);
    const auto* v = reinterpret_cast<const Vertex16*>(view.vertices);
    // The mask drops the alpha byte. In 0xBBGGRR order, 0x0000FF is red.
    for (int32_t i = 0; i < view.count; ++i) EXPECT_EQ(v[i].colour & 0xFFFFFFu, 0x0000FFu) << i;
    EXPECT_EQ(GR_GetColour() & 0xFFFFFFu, 0x00FF00u);  // the draw colour is back
    // The pending lines are flushed while the device still exists, and only then is it shut down.
    GR_D3D_FlushBatch();
    GR_D3D_Shutdown();
}

}  // namespace
