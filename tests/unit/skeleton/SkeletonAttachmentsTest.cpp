// An instance's skeleton as scripts change it: attachments from sprite frames, the order in which
// a slot's attachment is looked up, slot colours, and bones read and written through maps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SkeletonDrawSupport.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Class.h"

using namespace skeleton;

namespace {

constexpr float kTolerance = 1e-4f;

// Slot s on bone arm (at (10, 0) under root); skins "default" (a in s) and "other" (a and b in s).
const char* kJson = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10,"length":5}],
  "slots":[{"name":"s","bone":"arm","attachment":"a","color":"ffffff80"},{"name":"w","bone":"root"}],
  "skins":[{"name":"default","attachments":{"s":{"a":{"path":"r","width":4,"height":4}}}},
           {"name":"other","attachments":{"s":{"a":{"path":"r","width":6,"height":6},"b":{"path":"r","width":8,"height":8}}}}]})";

double Real(int32_t map, const char* key) {
    RValue k{};
    RValue_SetString(&k, key);
    const CDS_Map::Entry* e = DsMap_Get(map)->Find(&k);
    RValue_Free(&k);
    return e ? e->value.val : -12345;
}

std::string Text(int32_t map, const char* key) {
    RValue k{};
    RValue_SetString(&k, key);
    const CDS_Map::Entry* e = DsMap_Get(map)->Find(&k);
    RValue_Free(&k);
    return e && RValue_Kind(&e->value) == VALUE_STRING ? e->value.pRefString->Text() : "?";
}

}  // namespace

TEST_F(SkeletonDrawTest, AttachmentsFromSpriteFramesTakeTheirPageEntry) {
    auto sprite = Load(kJson);
    CSkeletonInstance instance(sprite->Data());
    // On a 32 x 32 texture: frame 1 at (8, 4), 16 x 8, its target at (2, 3) of a 20 x 12 box.
    std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFFu);
    const int32_t texture =
        GR_Texture_CreateFromRGBA(32, 32, reinterpret_cast<const uint8_t*>(pixels.data()), 4096);
    ASSERT_GE(texture, 0);
    const auto id = int16_t(texture);
    TexturePageEntry whole{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, id}, cropped{8, 4, 16, 8, 2, 3, 16, 8, 20, 12, id};
    CSprite bitmap;
    bitmap.name = "spr_tile";
    bitmap.frameCount = 2;
    bitmap.pageEntries = {&whole, &cropped};
    {
        LineConsole debug(&g_DebugConsole);
        ASSERT_TRUE(
            instance.CreateAttachmentFromSprite("tile", &bitmap, 3, 10, 20, 2, 1, 45, 0x0000FF, 0.5f));
        EXPECT_EQ(debug.text,
                  "WARNING: Sprite 'spr_tile' is cropped, sprites used by Spine must be uncropped\n");
    }
    const RegionAttachment* a = instance.FindCreatedAttachment("tile");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->region->u, 8.0f / 32);
    EXPECT_FLOAT_EQ(a->region->v, 4.0f / 32);
    EXPECT_FLOAT_EQ(a->region->u2, 24.0f / 32);
    EXPECT_FLOAT_EQ(a->region->v2, 12.0f / 32);
    EXPECT_EQ(a->region->page->texture, texture);
    EXPECT_EQ(a->region->page->name, "spr_tile");
    EXPECT_EQ(a->width, 16);
    EXPECT_EQ(a->height, 8);
    EXPECT_EQ(a->x, 8);   // origin 10 less the target's 2
    EXPECT_EQ(a->y, 17);  // 20 less 3
    EXPECT_EQ(a->scaleX, 2);
    EXPECT_EQ(a->rotation, 45);
    EXPECT_EQ(a->colour.r, 1);
    EXPECT_EQ(a->colour.b, 0);
    EXPECT_EQ(a->colour.a, 0.5f);

    CSprite empty;
    empty.name = "spr_none";
    LineConsole release(&g_ReleaseConsole);
    EXPECT_FALSE(instance.CreateAttachmentFromSprite("none", &empty, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(release.text, "ERROR: Sprite 'spr_none' is not valid for use as an attachment\n");
    // A frame on a texture that is gone.
    GR_Texture_Free(texture);
    release.text.clear();
    EXPECT_FALSE(instance.CreateAttachmentFromSprite("gone", &bitmap, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(release.text, "ERROR: Sprite 'spr_tile' is not valid for use as an attachment\n");
    EXPECT_EQ(instance.CreatedAttachmentCount(), 1);
}

TEST_F(SkeletonDrawTest, SlotAttachmentsComeFromTheSkinThenOtherSkinsThenCreatedOnes) {
    auto sprite = Load(kJson);
    CSkeletonInstance instance(sprite->Data());
    const float white[4] = {1, 1, 1, 1};
    for (const char* name : {"a", "c", "c"})
        ASSERT_TRUE(instance.CreateAttachment(name, "page", 9, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0, white));
    const Skin* base = sprite->Data()->FindSkin("default");
    const Skin* other = sprite->Data()->FindSkin("other");
    const Slot* s = instance.GetSkeleton()->FindSlot("s");
    const struct {
        const char* name;
        bool createdOnly;
        const Attachment* shown;
    } cases[] = {
        {"a", false, base->GetAttachment(0, "a")},  // the current skin before a created one
        {"a", true, instance.FindCreatedAttachment("a")},
        {"b", false, other->GetAttachment(0, "b")},           // another skin
        {"c", false, instance.FindCreatedAttachment("c")},    // the first created of the name
        {"zzz", false, instance.FindCreatedAttachment("c")},  // unknown: unchanged
        {nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        instance.SetSlotAttachment("s", c.name, c.createdOnly);
        EXPECT_EQ(s->attachment, c.shown) << (c.name ? c.name : "(null)") << " " << c.createdOnly;
    }
    EXPECT_EQ(instance.FindCreatedAttachment("c"), instance.FindCreatedAttachment("c"));
    EXPECT_STREQ(instance.FindSlotAttachment("s", "b"), "b");
    EXPECT_STREQ(instance.FindSlotAttachment("nope", "c"), "c");
    EXPECT_EQ(instance.FindSlotAttachment("s", "zzz"), nullptr);
    EXPECT_STREQ(instance.GetAttachment("s"), "");
    EXPECT_STREQ(instance.GetAttachment("nope"), "");
}

TEST_F(SkeletonDrawTest, SlotColoursPackAndSet) {
    auto sprite = Load(kJson);
    CSkeletonInstance instance(sprite->Data());
    EXPECT_EQ(instance.GetSlotColour("w"), 0xFFFFFFFF);
    EXPECT_EQ(instance.GetSlotColour("nope"), -1);
    EXPECT_EQ(instance.GetSlotAlpha("nope"), 1.0f);
    instance.SetSlotColour("s", 0x0000FF);
    const Colour& c = instance.GetSkeleton()->FindSlot("s")->colour;
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_NEAR(c.a, 128.0f / 255, kTolerance);  // kept
    // Alpha limited to 0..1; the packed colour's alpha byte is always 0xFF.
    instance.SetSlotAlpha("s", 2);
    EXPECT_EQ(instance.GetSlotAlpha("s"), 1.0f);
    EXPECT_EQ(instance.GetSlotColour("s"), 0xFF0000FF);
}

TEST_F(SkeletonDrawTest, BonesReadAndWrittenThroughMaps) {
    auto sprite = Load(kJson);
    CSkeletonInstance instance(sprite->Data());
    instance.UpdateWorld(0, 100, 50, 1, 1, 0, nullptr, nullptr, nullptr, true);
    const int32_t map = DsMap_Create();
    ASSERT_TRUE(instance.GetBoneData("root", map));
    EXPECT_EQ(Text(map, "parent"), "");
    ASSERT_TRUE(instance.GetBoneData("arm", map));
    EXPECT_EQ(Text(map, "parent"), "root");
    EXPECT_EQ(Real(map, "x"), 10);
    EXPECT_EQ(Real(map, "length"), 5);
    EXPECT_FALSE(instance.GetBoneData("nope", map));
    EXPECT_FALSE(instance.GetBoneData("root", 9999));

    ASSERT_TRUE(instance.GetBoneState("arm", map));
    EXPECT_EQ(Real(map, "worldX"), 110);
    EXPECT_EQ(Real(map, "worldY"), 50);
    EXPECT_EQ(Text(map, "parent"), "root");

    // Only "x" and "y": the bone moves locally; a key the map lacks leaves its value.
    Bone* arm = instance.GetSkeleton()->FindBone("arm");
    DsMap_Clear(map);
    DsMap_AddReal(map, "x", 12);
    DsMap_AddReal(map, "y", 3);
    DsMap_AddReal(map, "worldX", 110.005);
    ASSERT_TRUE(instance.SetBoneState("arm", map));
    EXPECT_EQ(arm->x, 12);
    EXPECT_EQ(arm->y, 3);
    EXPECT_EQ(arm->scaleX, 1);
    // "worldX" 5 units away: placed by world position through the parent, "x" ignored.
    DsMap_Clear(map);
    DsMap_AddReal(map, "x", 99);
    DsMap_AddReal(map, "worldX", 115);
    DsMap_AddReal(map, "worldY", 40);
    ASSERT_TRUE(instance.SetBoneState("arm", map));
    EXPECT_NEAR(arm->x, 15, kTolerance);
    EXPECT_NEAR(arm->y, 10, kTolerance);  // y down: 10 above the root
    // The root lands on each point given, through the skeleton's own position (also once its
    // local position is no longer 0).
    const Bone* root = instance.GetSkeleton()->RootBone();
    for (const auto& point : {std::pair<double, double>{130, 20}, {120, 30}}) {
        DsMap_Clear(map);
        DsMap_AddReal(map, "worldX", point.first);
        DsMap_AddReal(map, "worldY", point.second);
        ASSERT_TRUE(instance.SetBoneState("root", map));
        instance.GetSkeleton()->UpdateWorldTransform();
        EXPECT_NEAR(root->worldX, point.first, kTolerance);
        EXPECT_NEAR(root->worldY, point.second, kTolerance);
    }
    DsMap_Destroy(map);
}
