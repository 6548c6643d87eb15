// The tag store: the "TAGS" chunk read through the bounds-checked reader (unknown versions,
// records outside the file, every load replacing both tables) and the operations the tag
// builtins call, with tag identity as interned texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/TagsChunk.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "support/ChunkFinder.h"
#include "support/LineConsole.h"
#include "world/TagManager.h"

namespace {

constexpr int32_t kSprite = 1, kSound = 2;

std::vector<uint8_t> TagsFile(const gamepack::TagsRecord& tags) {
    gamepack::FormWriter form;
    gamepack::WriteTagsChunk(form, tags);
    form.AddStringChunk();
    return form.Finish();
}

uint32_t Key(int32_t type, int32_t index) { return uint32_t(type) << 24 | uint32_t(index); }

std::vector<std::string> TagsOf(int32_t index, int32_t type) {
    std::vector<std::string> out;
    if (const TagList* list = TagManager::GetAssetTags(index, type))
        for (int32_t i = 0; i < list->count; ++i) out.push_back(list->tags[i]);
    return out;
}

class TagStore : public ::testing::Test {
protected:
    void SetUp() override { TagManager::Reset(); }
    void TearDown() override {
        TagManager::SetAssetNameLookup(nullptr);
        TagManager::Reset();
    }
    // Loads the file's chunk; the image stays alive for the test, as the game's does.
    bool Load(const gamepack::TagsRecord& tags) {
        m_image = TagsFile(tags);
        return TagManager::Load(DataReader(m_image.data(), m_image.size(), FindChunk(m_image, "TAGS")));
    }
    static bool Add(int32_t index, int32_t type, std::vector<const char*> tags) {
        return TagManager::AddAssetTags(index, type, tags.data(), int32_t(tags.size()));
    }
    static bool Has(int32_t index, int32_t type, std::vector<const char*> tags, bool all) {
        return TagManager::AssetHasTags(index, type, tags.data(), int32_t(tags.size()), all);
    }
    static bool Remove(int32_t index, int32_t type, std::vector<const char*> tags) {
        return TagManager::RemoveAssetTags(index, type, tags.data(), int32_t(tags.size()));
    }

    std::vector<uint8_t> m_image;
};

TEST_F(TagStore, AChunkIsReadIntoBothTablesAndEachLoadReplacesThem) {
    ASSERT_TRUE(Load({1, {"enemy", "boss", "unused"}, {{Key(kSprite, 0), {"enemy", "boss"}}, {Key(kSound, 3), {"boss"}}}}));
    EXPECT_EQ(TagsOf(0, kSprite), (std::vector<std::string>{"enemy", "boss"}));
    // One interned text per name: the sprite's "boss" is the sound's.
    EXPECT_EQ(TagManager::GetAssetTags(0, kSprite)->tags[1], TagManager::GetAssetTags(3, kSound)->tags[0]);
    EXPECT_TRUE(Has(3, kSound, {"boss"}, true));

    ASSERT_TRUE(Load({1, {"calm"}, {{Key(kSound, 3), {"calm"}}}}));
    EXPECT_EQ(TagManager::GetAssetTags(0, kSprite), nullptr);
    EXPECT_EQ(TagsOf(3, kSound), (std::vector<std::string>{"calm"}));
}

TEST_F(TagStore, AnUnknownVersionIsReportedAndLeavesNoTags) {
    ASSERT_TRUE(Load({1, {"a"}, {{Key(kSprite, 0), {"a"}}}}));
    LineConsole release(&g_ReleaseConsole);
    EXPECT_FALSE(Load({2, {"a"}, {{Key(kSprite, 0), {"a"}}}}));
    EXPECT_EQ(release.text, "unknown TAGS_VERSION:2 expected:1\n");
    EXPECT_EQ(TagManager::GetAssetTags(0, kSprite), nullptr);
    EXPECT_FALSE(Has(0, kSprite, {"a"}, false));
}

TEST_F(TagStore, RecordsThatLeaveTheFileFailTheLoad) {
    m_image = TagsFile({1, {"a"}, {{Key(kSprite, 0), {"a"}}}});
    const ChunkView chunk = FindChunk(m_image, "TAGS");
    struct Case {
        const char* what;
        uint32_t bodyOffset;  // the word changed, from the body's start
        uint32_t value;
        const char* message;
    };
    const uint32_t record = 16;  // version, 1 name, its offset, 1 asset, its offset
    const Case cases[] = {
        {"name count", 4, 0x40000000, "tag name count"},
        {"asset count", 12, 0x40000000, "tagged asset count"},
        {"record offset", 16, 0xFFFFFF00, "lies outside the file"},
        {"tag count", record + 4 + 4, 0x40000000, "an asset's tag list"},
        {"tag offset", record + 4 + 8, 0xFFFFFFF0, "TAGS"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = m_image;
        uint32_t at = chunk.bodyOffset + c.bodyOffset;
        if (c.bodyOffset >= record) {  // inside the record the offset word points at
            uint32_t recordAt;
            std::memcpy(&recordAt, &image[chunk.bodyOffset + record], 4);
            at = recordAt + (c.bodyOffset - record - 4);
        }
        std::memcpy(&image[at], &c.value, 4);
        try {
            TagManager::Load(DataReader(image.data(), image.size(), chunk));
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const DataFileError& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << c.what << ": " << e.message;
            EXPECT_EQ(e.message.rfind("chunk TAGS", 0), 0u) << c.what << ": " << e.message;
        }
    }
}

TEST_F(TagStore, ARecordTagMissingFromTheNameListIsStillOneTag) {
    // A file whose record names a tag the list lacks: the tag is interned at load.
    ASSERT_TRUE(Load({1, {}, {{Key(kSprite, 0), {"odd"}}, {Key(kSprite, 1), {"odd"}}}}));
    const char* odd[] = {"odd"};
    int32_t count = 0;
    int32_t* ids = TagManager::GetAssetIdsWithTags(odd, kSprite, 1, &count);
    EXPECT_EQ(count, 2);
    MemFree(ids);
}

TEST_F(TagStore, TheOperationsOnOneAsset) {
    // Without a chunk the tables exist empty and adds work.
    EXPECT_FALSE(Has(0, kSprite, {"x"}, true));
    EXPECT_FALSE(Has(0, kSprite, {"x"}, false));
    EXPECT_TRUE(Add(0, kSprite, {"a", "b", "a"}));
    EXPECT_EQ(TagsOf(0, kSprite), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(Add(0, kSprite, {"b"}));
    EXPECT_FALSE(Add(-1, kSprite, {"c"}));
    EXPECT_FALSE(Add(0, kSprite, {""}));  // the empty text is never a tag

    // Names no asset carries drop out: "all" of nothing is true, "any" false.
    EXPECT_TRUE(Has(0, kSprite, {"never", "seen"}, true));
    EXPECT_FALSE(Has(0, kSprite, {"never", "seen"}, false));
    EXPECT_TRUE(Has(0, kSprite, {"a", "never"}, true));
    EXPECT_TRUE(Add(1, kSprite, {"c"}));
    EXPECT_FALSE(Has(0, kSprite, {"a", "c"}, true));
    EXPECT_TRUE(Has(0, kSprite, {"c", "b"}, false));

    // Removing the first of three moves the third into its place.
    EXPECT_TRUE(Add(0, kSprite, {"c"}));
    EXPECT_TRUE(Remove(0, kSprite, {"a", "never"}));
    EXPECT_EQ(TagsOf(0, kSprite), (std::vector<std::string>{"c", "b"}));
    EXPECT_FALSE(Remove(0, kSprite, {"a"}));
    EXPECT_FALSE(Remove(7, kSprite, {"b"}));

    // Clearing keeps the entry and its array; the next add reuses it.
    const char** array = TagManager::GetAssetTags(0, kSprite)->tags;
    EXPECT_TRUE(TagManager::ClearAssetTags(0, kSprite));
    EXPECT_TRUE(TagManager::ClearAssetTags(0, kSprite));
    EXPECT_FALSE(TagManager::ClearAssetTags(7, kSprite));
    EXPECT_TRUE(Add(0, kSprite, {"a"}));
    EXPECT_EQ(TagManager::GetAssetTags(0, kSprite)->tags, array);
    EXPECT_EQ(TagsOf(0, kSprite), (std::vector<std::string>{"a"}));
}

TEST_F(TagStore, SearchesByNameLeaveOutMissingAssetsAndByIndexListThem) {
    ASSERT_TRUE(Load({1, {"loud"}, {{Key(kSound, 2), {"loud"}}, {Key(kSound, 9), {"loud"}}, {Key(kSprite, 4), {"loud"}}}}));
    TagManager::SetAssetNameLookup([](int32_t index, int32_t type) -> const char* {
        if (type == kSound && index == 2) return "snd_bang";
        if (type == kSprite && index == 4) return "spr_horn";
        return nullptr;  // sound 9 was deleted
    });
    const char* loud[] = {"loud", "unknown"};
    int32_t count = -1;
    const char** names = TagManager::GetAssetsWithTags(loud, 2, &count);
    std::vector<std::string> listed(names, names + count);
    MemFree(names);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"snd_bang", "spr_horn"}));

    int32_t* ids = TagManager::GetAssetIdsWithTags(loud, kSound, 2, &count);
    std::vector<int32_t> sounds(ids, ids + count);
    MemFree(ids);
    std::sort(sounds.begin(), sounds.end());
    EXPECT_EQ(sounds, (std::vector<int32_t>{2, 9}));
    ids = TagManager::GetAssetIdsWithTags(loud, -1, 2, &count);
    EXPECT_EQ(count, 3);
    MemFree(ids);

    const char* unknown[] = {"unknown"};
    EXPECT_EQ(TagManager::GetAssetsWithTags(unknown, 1, &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace
