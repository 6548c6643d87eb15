// A skeletal sprite's skeleton: the file road through the save and bundle areas, the sprite
// record's block with its page images, the page textures (made in the graphics layer's texture
// table) and their lifetime, the list queries and the atlas pages the texture groups take.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/LineConsole.h"
#include "../support/SolidPng.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "gfx/GR_Texture.h"
#include "platform/Files.h"
#include "runtime/RValue.h"
#include "skeleton/Skeleton_Scramble.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"

namespace fs = std::filesystem;

namespace {

// A missing data file gives an empty string rather than an error.
std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(TARVEX_SKELETON_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The textures in the texture table now.
int32_t LiveTextures() {
    // Ids are tested one by one because the table's count alone does not say which of them still
    // hold a texture.
    int32_t live = 0;
    for (int32_t id = 0; id < GR_Texture_Count(); ++id) live += GR_Texture_Exists(id) ? 1 : 0;
    return live;
}
// A page texture's size as made from its image (-1 x -1 without a texture).
std::pair<int32_t, int32_t> TextureSize(int32_t texture) {
    // The -1 pair lets a test compare sizes without checking for null first.
    const TextureEntry* e = GR_Texture_Get(texture);
    return e ? std::make_pair(int32_t(e->width), int32_t(e->height)) : std::make_pair(-1, -1);
}

class SkeletonSprite : public ::testing::Test {
protected:
    void SetUp() override {
        m_root =
            fs::temp_directory_path() / ("tarvex_skeleton_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "save");
        fs::create_directories(m_root / "bundle");
        FileArea_SetRoots((m_root / "save").c_str(), (m_root / "bundle/").c_str());
        // The texture table is shared by the whole process, so tests compare against this starting
        // count and not against zero.
        m_live = LiveTextures();
    }
    // This runs after the test body has returned, so sprites held in its local variables are
    // already destroyed when the textures are counted.
    void TearDown() override {
        EXPECT_EQ(LiveTextures(), m_live);  // every page texture went with its skeleton
        FileArea_SetRoots(nullptr, nullptr);
        fs::remove_all(m_root);
    }
    // The name may hold folders, as in a/b/hero.png; they are created on the way. An existing file
    // is replaced, which lets a test change an input between two loads.
    void Put(const std::string& area, const std::string& name, const std::string& bytes) {
        const fs::path path = m_root / area / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Only the two texts are written. The pages get no texture unless the test also puts their
    // images in place.
    void PutHero(const std::string& area, const std::string& base) {
        Put(area, base + ".atlas", ReadData("hero.atlas"));
        Put(area, base + ".json", ReadData("hero.json"));
    }

    fs::path m_root;
    int32_t m_live = 0;
};

// GetItem returning null past the last item ends the loop. Every item must be a string, because
// its text is read without looking at the value's kind.
std::vector<std::string> ListTexts(CDS_List* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; RValue* v = list->GetItem(i); ++i) out.push_back(v->pRefString->m_pText);
    return out;
}

// The key is a temporary string value that must be freed, which is possible right after the lookup
// since the entry belongs to the map. "<absent>" means the key itself is missing, unlike the
// "(none)" that slot data stores for an empty attachment. A value that is found must be a string.
std::string MapText(int32_t map, const char* key) {
    RValue k{};
    RValue_SetString(&k, key);
    CDS_Map::Entry* e = DsMap_Get(map)->Find(&k);
    RValue_Free(&k);
    return e ? e->value.pRefString->m_pText : "<absent>";
}

// A block as a data file stores it from the texts: scrambled JSON, scrambled atlas, then one
// record {width, height, size, bytes} per image (record i gives the size 10 + i by 20 + i).
std::string Block(const std::string& json, const std::string& atlas, const std::vector<std::string>& images) {
    // Scrambling works in place, so it is done on copies; the lengths do not change, which lets
    // callers pass the strlen of the plain texts.
    std::string j = json, a = atlas;
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
    std::string out = j + a;
    for (size_t i = 0; i < images.size(); ++i) {
        // For example, the second image gets the words 11, 21 and its byte count, 12 bytes in the
        // machine's own byte order. Nothing pads the image that follows, so the next record can
        // start at an unaligned address.
        const uint32_t words[3] = {uint32_t(10 + i), uint32_t(20 + i), uint32_t(images[i].size())};
        out.append(reinterpret_cast<const char*>(words), 12);
        out += images[i];
    }
    return out;
}

// Four pages with one region on the first: more pages than the tests supply images. The 8 by 8
// sizes differ from those in Block's records, so a test can tell which of the two a page ended up
// with.
const char* const kFourPages =
    "p1.png\nsize: 8,8\nr1\n  xy: 0, 0\n  size: 8, 8\n\np2.png\nsize: 8,8\n\n"
    "p3.png\nsize: 8,8\n\np4.png\nsize: 8,8\n";
const char* const kSmallJson =
    R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r1"}],
"skins":[{"name":"default","attachments":{"s":{"r1":{"width":8,"height":8}}}}],"animations":{"b":{},"a":{}}})";

}  // namespace

TEST_F(SkeletonSprite, FileNamesAreTakenApartFromTheEnd) {
    // No files exist yet, so each load fails on the atlas and its message shows the path worked
    // out from the name. Only the last extension is replaced, in either letter case:
    // hero.walk.json leads to hero.walk.atlas, and the dot in the folder x.y is left alone.
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"hero.json", "cannot read hero.atlas"},
        {"a/b/hero.walk.json", "cannot read a/b/hero.walk.atlas"},
        {"a\\b\\hero.json", "cannot read a\\b\\hero.atlas"},
        {"x.y/hero.JSON", "cannot read x.y/hero.atlas"},
    };
    for (const auto& c : cases) {
        CSkeletonSprite s;
        EXPECT_FALSE(s.LoadFromFile(c.path)) << c.path;
        EXPECT_STREQ(s.LastError(), c.error) << c.path;
        EXPECT_FALSE(s.IsValid());
    }
    // The atlas alone is not enough.
    Put("bundle", "solo.atlas", ReadData("hero.atlas"));
    // With the atlas present the message moves on to the JSON, which shows that the atlas is read
    // first.
    CSkeletonSprite s;
    EXPECT_FALSE(s.LoadFromFile("solo.json"));
    EXPECT_STREQ(s.LastError(), "cannot read solo.json");
}

TEST_F(SkeletonSprite, FilesLoadWithTheirPagesBesideThem) {
    PutHero("bundle", "a/b/hero.walk");
    // The atlas and JSON are stored as hero.walk, but the page keeps the name hero.png given in
    // the atlas and is looked for in the same folder.
    Put("bundle", "a/b/hero.png", SolidPng(110, 210, 0xFF0000FFu));  // hero2.png is missing
    LineConsole debug(&g_DebugConsole);
    // The caller owns the returned sprite and must delete it; until then its textures count as
    // live.
    CSkeletonSprite* s = SkeletonSprite_LoadFromFile("a/b/hero.walk.json");
    ASSERT_TRUE(s) << SkeletonSprite_LastError();
    EXPECT_TRUE(s->IsValid());
    // The whole text is compared, so an extra line or a changed order fails too. The page line
    // already shows 110 by 210, the image's size.
    EXPECT_EQ(debug.text,
              "First region name: head, x: 2, y: 4\n"
              "First page name: hero.png, size: 110, 210\n"
              "Default skin name: default\n");
    // The page with an image takes the image's size and a texture made from it; the missing one
    // keeps none.
    ASSERT_EQ(s->GetNumTexturePages(), 2);
    // The id is copied out because the atlas pages cannot be read once the sprite is deleted.
    const int32_t texture = s->GetAtlas()->Pages()[0]->texture;
    EXPECT_EQ(TextureSize(texture), std::make_pair(110, 210));
    EXPECT_EQ(s->GetAtlas()->Pages()[0]->width, 110);
    EXPECT_EQ(s->GetAtlas()->Pages()[1]->texture, -1);
    EXPECT_EQ(s->GetAtlas()->Pages()[1]->width, 16);
    // A page that exists but has no texture gives -1; the fallback to the first page is for
    // numbers out of range only.
    EXPECT_EQ(s->GetTexturePage(1), -1);
    EXPECT_EQ(LiveTextures(), m_live + 1);
    // Page textures go only with the sprite's skeleton.
    delete s;
    EXPECT_FALSE(GR_Texture_Exists(texture));
}

TEST_F(SkeletonSprite, TheSaveAreaShadowsTheBundle) {
    PutHero("bundle", "hero");
    // Only the JSON is in the save area, while the atlas comes from the bundle: each file is
    // looked up on its own. The animation name "wave" shows which JSON was read.
    Put("save", "hero.json", ReadData("legacy.json"));
    CSkeletonSprite s;
    ASSERT_TRUE(s.LoadFromFile("hero.json")) << s.LastError();
    ASSERT_EQ(s.Data()->animations.size(), 1u);
    EXPECT_EQ(s.Data()->animations[0].name, "wave");
}

TEST_F(SkeletonSprite, BadJsonSaysWhyAndKeepsNothing) {
    Put("bundle", "bad.atlas", ReadData("hero.atlas"));
    // A readable page image, so that a texture has been made by the time the JSON turns out to be
    // bad.
    Put("bundle", "hero.png", SolidPng(4, 4, 0xFF0000FFu));
    Put("bundle", "bad.json", R"({"bones":[{"name":"a","parent":"b"}]})");
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(SkeletonSprite_LoadFromFile("bad.json"), nullptr);
    EXPECT_TRUE(debug.Has("Error: bones[0].parent: \"b\" is not a bone defined before it\n")) << debug.text;
    EXPECT_FALSE(debug.Has("Default skin name"));
    // The same message as on the console, without the "Error: " in front and the line end.
    EXPECT_STREQ(SkeletonSprite_LastError(), "bones[0].parent: \"b\" is not a bone defined before it");
    EXPECT_EQ(LiveTextures(), m_live);  // the discarded atlas's page texture is gone

    Put("bundle", "bad.atlas", "p.png\nsize: x\n");
    debug.text.clear();
    EXPECT_EQ(SkeletonSprite_LoadFromFile("bad.json"), nullptr);
    // The bad JSON is still in place, yet only the atlas error appears, because loading stops at
    // the first text that fails.
    EXPECT_EQ(debug.text, "Error: atlas line 2: a page size is two whole numbers, not negative\n");
}

TEST_F(SkeletonSprite, BlockPagesTakeTheImagesInOrderAndExtraPagesTheLast) {
    // Images told apart by their widths 1, 2 and 3.
    const std::string block =
        Block(kSmallJson, kFourPages, {SolidPng(1, 1, ~0u), SolidPng(2, 1, ~0u), SolidPng(3, 1, ~0u)});
    CSkeletonSprite s;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    // The last argument points one past the final byte of the block. The text lengths are those of
    // the unscrambled strings, and 3 is the number of image records, not of atlas pages.
    ASSERT_TRUE(s.LoadFromChunk(bytes, uint32_t(std::strlen(kSmallJson)), uint32_t(std::strlen(kFourPages)),
                                3, bytes + block.size()))
        << s.LastError();
    ASSERT_EQ(s.GetNumTexturePages(), 4);
    const int32_t widths[4] = {1, 2, 3, 3};
    for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(TextureSize(s.GetTexturePage(n)).first, widths[n]) << n;
    EXPECT_NE(s.GetTexturePage(2), s.GetTexturePage(3));  // each page its own texture
    // Page sizes come from the records (the fourth reuses the third's).
    EXPECT_EQ(s.GetAtlas()->Pages()[1]->width, 11);
    // The fourth page reuses record 2, whose height is 20 + 2 = 22.
    EXPECT_EQ(s.GetAtlas()->Pages()[3]->height, 22);
    // Asked for a page that is not there: the first page's texture.
    for (int32_t n : {-1, 4, 99}) EXPECT_EQ(s.GetTexturePage(n), s.GetAtlas()->Pages()[0]->texture) << n;

    // The pending list stays until the next file load empties it; its arrays never shrink.
    EXPECT_EQ(PendingPageTextures.count, 3);
    // Kept to compare with the capacity after a smaller load, which must reuse the arrays as they
    // are.
    const int32_t capacity = PendingPageTextures.capacity;
    EXPECT_GE(capacity, 3);
    // This load fails for want of files, yet it still empties the list, so the reset does not
    // depend on success.
    CSkeletonSprite files;
    files.LoadFromFile("missing.json");
    EXPECT_EQ(PendingPageTextures.count, 0);
    const std::string one = Block(kSmallJson, kFourPages, {SolidPng(1, 1, ~0u)});
    const auto* oneBytes = reinterpret_cast<const uint8_t*>(one.data());
    CSkeletonSprite small;
    ASSERT_TRUE(small.LoadFromChunk(oneBytes, uint32_t(std::strlen(kSmallJson)),
                                    uint32_t(std::strlen(kFourPages)), 1, oneBytes + one.size()));
    // One entry per image record, even though all four pages are given textures from it.
    EXPECT_EQ(PendingPageTextures.count, 1);
    EXPECT_EQ(PendingPageTextures.capacity, capacity);
}

TEST_F(SkeletonSprite, FirstLayoutBlockHasOneImage) {
    std::string j = kSmallJson, a = kFourPages;
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
    const std::string image = SolidPng(4, 2, ~0u);
    // This layout has no record in front of the image. Its byte count and the page size, 32 by 16,
    // are passed as arguments instead, and the image is really 4 by 2, so page size and texture
    // size can be told apart.
    const std::string block = j + a + image;
    CSkeletonSprite s;
    ASSERT_TRUE(s.LoadFromChunkV1(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(j.size()),
                                  uint32_t(a.size()), uint32_t(image.size()), 32, 16));
    // Every page a texture of its own from the one image.
    for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(TextureSize(s.GetTexturePage(n)), std::make_pair(4, 2)) << n;
    EXPECT_EQ(LiveTextures(), m_live + 4);
    EXPECT_EQ(s.GetAtlas()->Pages()[2]->width, 32);
    EXPECT_EQ(s.GetAtlas()->Pages()[2]->height, 16);
}

TEST_F(SkeletonSprite, BlockRecordsMustLieInsideTheBlock) {
    std::string block = Block(kSmallJson, kFourPages, {SolidPng(1, 1, ~0u), SolidPng(2, 1, ~0u)});
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    const uint32_t j = uint32_t(std::strlen(kSmallJson)), a = uint32_t(std::strlen(kFourPages));
    // Twenty records would need 240 bytes for their headers alone. Cutting one byte shortens the
    // second image, which is number 1. The last cut leaves an end at j - 1, one byte short of the
    // JSON text.
    const struct {
        uint32_t pages;
        size_t cut;  // bytes taken off the end
        const char* error;
    } cases[] = {
        {20, 0, "the skeleton block has room for fewer than 20 page images"},
        {2, 1, "page image 1 runs past the sprite record"},
        {1, block.size() - j + 1, "the skeleton texts run past the sprite record"},
    };
    // Only the end pointer moves; the block itself stays whole. In the second case the first image
    // is complete, but the load must still fail as a unit and leave the sprite invalid.
    for (const auto& c : cases) {
        CSkeletonSprite s;
        EXPECT_FALSE(s.LoadFromChunk(bytes, j, a, c.pages, bytes + block.size() - c.cut)) << c.error;
        EXPECT_STREQ(s.LastError(), c.error);
        EXPECT_FALSE(s.IsValid());
    }
    EXPECT_EQ(LiveTextures(), m_live);  // no texture made
}

TEST_F(SkeletonSprite, ListsGiveNamesInDataOrder) {
    PutHero("bundle", "hero");
    CSkeletonSprite s;
    ASSERT_TRUE(s.LoadFromFile("hero.json")) << s.LastError();
    const int32_t handle = DsList_Create();
    CDS_List* list = DsList_Get(handle);
    s.ListAnimations(list);
    // "walk" before "idle" shows that the names are not sorted.
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"walk", "idle"}));
    // The list is emptied between queries so that each check sees the names of one query only.
    list->Clear();
    s.ListSkins(list);
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"default", "red"}));
    list->Clear();
    s.ListBones(list);
    EXPECT_EQ(ListTexts(list).size(), 8u);
    EXPECT_EQ(ListTexts(list)[7], "cape-bone");
    list->Clear();
    s.ListSlots(list);
    EXPECT_EQ(ListTexts(list)[0], "body");
    list->Clear();

    // Each slot adds one map to the list, stored as a numeric handle in the item's val.
    s.GetSlotData(list);
    ASSERT_EQ(list->Size(), 8);
    const int32_t body = int32_t(list->GetItem(0)->val);
    EXPECT_EQ(MapText(body, "name"), "body");
    EXPECT_EQ(MapText(body, "bone"), "torso");
    EXPECT_EQ(MapText(body, "attachment"), "torso");
    const int32_t empty = int32_t(list->GetItem(7)->val);
    // A slot without an attachment still has the key, with the text "(none)".
    EXPECT_EQ(MapText(empty, "attachment"), "(none)");
    // The maps are the caller's to destroy, and this must happen before the list is cleared, since
    // the list holds the only copies of most handles.
    for (int32_t i = 0; i < 8; ++i) DsMap_Destroy(int32_t(list->GetItem(i)->val));
    list->Clear();

    // Nothing to list into, or nothing to list.
    s.ListAnimations(nullptr);
    CSkeletonSprite none;
    // A sprite that was never loaded leaves the list untouched and answers with neutral values: no
    // pages, texture -1, not premultiplied.
    none.ListBones(list);
    none.GetSlotData(list);
    EXPECT_EQ(list->Size(), 0);
    EXPECT_EQ(none.GetNumTexturePages(), 0);
    EXPECT_EQ(none.GetTexturePage(0), -1);
    EXPECT_FALSE(none.IsPremultiplied());
    DsList_Clear(handle);
}

TEST_F(SkeletonSprite, TextureGroupsTakeTheirSkeletalSpritesAtlasPagesAfterTheirOwn) {
    const std::string block =
        Block(kSmallJson, kFourPages, {SolidPng(1, 1, ~0u), SolidPng(2, 1, ~0u), SolidPng(3, 1, ~0u)});
    auto data = std::make_unique<CSkeletonSprite>();
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    ASSERT_TRUE(data->LoadFromChunk(bytes, uint32_t(std::strlen(kSmallJson)),
                                    uint32_t(std::strlen(kFourPages)), 3, bytes + block.size()));
    // Empties the sprite table first, so that sprites from elsewhere cannot add pages to the
    // groups.
    Sprite_Free();
    CSprite plain;
    plain.frameCount = 1;
    const int32_t bitmap = Sprite_AddCopy(plain);
    const int32_t skeletal = Sprite_AddCopy(plain);
    Sprite_Get(skeletal)->kind = SPRITE_SKELETAL;
    // The record only borrows the skeleton; the unique_ptr above stays its owner.
    Sprite_Get(skeletal)->skeleton = data.get();

    // Groups "mixed" (its own page 5; the skeletal sprite, a bitmap one and one that does not
    // exist) and "none" (no list of skeletons), and an empty group.
    std::vector<uint8_t> image(4, 0);
    // Appends one word and returns its offset from the start of the image. The four zero bytes
    // already there keep real offsets away from 0, which stands for a list or group that is not
    // there.
    auto u32 = [&](uint32_t v) {
        const uint32_t at = uint32_t(image.size());
        image.insert(image.end(), reinterpret_cast<const uint8_t*>(&v),
                     reinterpret_cast<const uint8_t*>(&v) + 4);
        return at;
    };
    // A list is its item count followed by the items, and its offset is that of the count.
    auto list = [&](std::initializer_list<uint32_t> items) {
        const uint32_t at = u32(uint32_t(items.size()));
        for (uint32_t v : items) u32(v);
        return at;
    };
    auto text = [&](const char* s) {
        const uint32_t at = uint32_t(image.size());
        image.insert(image.end(), s, s + std::strlen(s) + 1);
        return at;
    };
    // The names take offsets 4 and 10 with their end zeros, so the words after them start at 15,
    // unaligned.
    const uint32_t mixedName = text("mixed"), noneName = text("none");
    const uint32_t pages = list({5}), skeletons = list({uint32_t(skeletal), uint32_t(bitmap), 999});
    // A group is its name's offset and then five list offsets, of which the first is its own pages
    // and the third its skeletal sprites. "mixed" starts at 39: the page list fills 15 to 23 and
    // the skeleton list 23 to 39.
    const uint32_t mixed = u32(mixedName);
    for (uint32_t v : {pages, 0u, skeletons, 0u, 0u}) u32(v);
    const uint32_t none = u32(noneName);
    for (uint32_t v : {pages, 0u, 0u, 0u, 0u}) u32(v);
    // After the leading word come the group count, 3, and one offset per group; the 0 in the
    // middle makes group 1 the empty one.
    const uint32_t body = u32(1);
    for (uint32_t v : {3u, mixed, 0u, none}) u32(v);
    // Both the body and the whole image are passed, because the offsets inside the body count from
    // the image's start.
    ASSERT_TRUE(TGIN_Load(image.data() + body, uint32_t(image.size() - body), image.data(), image.size()));

    SkeletonSprite_AddTextureGroupPages();
    const TextureGroup* group = TextureGroup_Find("mixed");
    ASSERT_NE(group, nullptr);
    // The group's own page 5 stays first, then come all four atlas pages, the fourth included
    // although only three images were stored. The bitmap sprite and the unknown index 999 add
    // nothing.
    EXPECT_EQ(std::vector<int32_t>(group->textures, group->textures + group->textureCount),
              (std::vector<int32_t>{5, data->GetTexturePage(0), data->GetTexturePage(1),
                                    data->GetTexturePage(2), data->GetTexturePage(3)}));
    // The count of pages from the data stays 1 while the group's total grows to 5, so the two
    // kinds can still be told apart.
    EXPECT_EQ(group->chunkTextures, 1);
    group = TextureGroup_Find("none");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(std::vector<int32_t>(group->textures, group->textures + group->textureCount),
              (std::vector<int32_t>{5}));
    EXPECT_EQ(TextureGroup_Get(1)->textureCount, 0);  // the empty group stays empty

    TGIN_Free();
    // Taken off the record before the table is freed, so that the unique_ptr alone destroys the
    // skeleton.
    Sprite_Get(skeletal)->skeleton = nullptr;
    Sprite_Free();
}
