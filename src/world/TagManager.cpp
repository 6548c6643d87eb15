/*
 * Two hash tables hold the state: one maps a tag text to the pointer that stands for it, the other
 * maps a packed asset key to its tag list. Load empties both and fills them from the chunk.
 * Queries and edits first turn the caller's texts into interned pointers with LookupTags, then
 * compare pointers; adding tags to an asset is what brings in new texts at run time. The reverse
 * searches walk the whole asset table and collect matches in a growing array.
 */
#include "world/TagManager.h"

#include <cstring>
#include <vector>

#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "vm/DataReader.h"

namespace {

constexpr uint32_t kTableSlots = 128;
constexpr int32_t kTagsVersion = 1;
constexpr int32_t kFirstResultRoom = 256;

// Frees the array alone: the texts it points to belong to the data image or to s_runtimeNames.
void ReleaseList(uint32_t*, TagList* list) { MemFree(list->tags); }

// Names from the data file stay in the image; names first met at run time are copied here and
// live until the tables are replaced (no list refers to them after that).
CHashTable<const char*, const char*> s_names;
CHashTable<uint32_t, TagList> s_assets;
std::vector<char*> s_runtimeNames;
const char* (*s_assetGetName)(int32_t, int32_t) = nullptr;

// Type 2, index 5 gives 0x02000005. Index bits above the low 24 are cut off, so -1 would share a
// key with 0xFFFFFF; the editing functions turn negative indices away first.
uint32_t KeyOf(int32_t index, int32_t type) { return (uint32_t(type) << 24) | (uint32_t(index) & 0xFFFFFFu); }

void NewTables() {
    s_names = CHashTable<const char*, const char*>(kTableSlots);
    s_assets = CHashTable<uint32_t, TagList>(kTableSlots);
    s_assets.SetReleaseCallback(ReleaseList);
    // Freed after both tables were replaced, since names and lists may point at these copies until
    // then.
    for (char* name : s_runtimeNames) MemFree(name);
    s_runtimeNames.clear();
}

bool Holds(const TagList& list, const char* tag) {
    for (int32_t i = 0; i < list.count; ++i)
        if (list.tags[i] == tag) return true;
    return false;
}

// The known tags of the texts, interned, in a scratch copy (the callers' arrays stay theirs).
std::vector<const char*> Known(const char** texts, int32_t count) {
    std::vector<const char*> tags(texts, texts + (count > 0 ? count : 0));
    // LookupTags packs the known tags at the front and the resize drops the rest: of three texts
    // with one unknown, two stay.
    tags.resize(size_t(TagManager::LookupTags(tags.data(), int32_t(tags.size()), false)));
    return tags;
}

bool HoldsAny(const TagList& list, const std::vector<const char*>& tags) {
    for (const char* tag : tags)
        if (Holds(list, tag)) return true;
    return false;
}

// Doubles the room when full, from 256 to 512 at the first growth. `room` must start above zero,
// or doubling would not grow it; `array` is a reference because the reallocation may move it.
template <typename T>
void Append(T*& array, int32_t& count, int32_t& room, T value) {
    if (count == room) {
        room *= 2;
        array = MemReallocTyped(array, size_t(room));
    }
    array[count++] = value;
}

}  // namespace

namespace TagManager {

void Reset() { NewTables(); }

bool Load(const DataReader& chunk) {
    NewTables();
    const int32_t version = chunk.I32(0);
    if (version != kTagsVersion) {
        g_ReleaseConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", version, kTagsVersion);
        return false;
    }
    const uint32_t nameCount = chunk.Count(4, 4, "tag name");
    for (uint32_t i = 0; i < nameCount; ++i) {
        const char* name = chunk.String(chunk.U32(8 + 4ull * i));
        if (name) s_names.Insert(name, name);
    }
    // The asset count follows the name offsets: with 3 names it is at 8 + 12 = 20 and the first
    // record offset at 24.
    const uint64_t assetsAt = 8 + 4ull * nameCount;
    const uint32_t assetCount = chunk.Count(assetsAt, 4, "tagged asset");
    for (uint32_t j = 0; j < assetCount; ++j) {
        const uint32_t record = chunk.U32(assetsAt + 4 + 4ull * j);
        const uint32_t key = chunk.ImageU32(record);
        const uint32_t tagCount = chunk.ImageU32(uint64_t(record) + 4);
        // Checked against the image before the allocation below, so a damaged count throws first;
        // the 64-bit product cannot wrap.
        const uint8_t* offsets = chunk.ImageBytes(uint64_t(record) + 8, 4ull * tagCount, "an asset's tag list");
        // The table holds the list before it is filled: a tag text that leaves the image throws.
        const char** tags = tagCount ? MemAllocTyped<const char*>(tagCount) : nullptr;
        TagList* list = s_assets.Insert(key, TagList{0, int32_t(tagCount), tags});
        // Without an entry nothing else owns the array, so it is freed here and the load goes on
        // with the next record.
        if (!list) {
            MemFree(tags);
            continue;
        }
        for (uint32_t k = 0; k < tagCount; ++k) {
            uint32_t offset;
            std::memcpy(&offset, offsets + 4ull * k, 4);
            const char* tag = chunk.String(offset);
            if (!tag) continue;
            // A tag the name list left out (or spelt by another string) is interned here, so
            // identity stays the test of sameness.
            const char* const* interned = s_names.FindValue(tag);
            if (!interned) interned = s_names.Insert(tag, tag);
            list->tags[list->count++] = *interned;
        }
    }
    return true;
}

// Works in place: `written` never passes `i`, so no unread text is overwritten. Slots from the
// returned count on keep stale texts.
int32_t LookupTags(const char** texts, int32_t count, bool add) {
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* text = texts[i];
        if (!text) continue;
        if (const char* const* found = s_names.FindValue(text)) {
            texts[written++] = *found;
        } else if (add && *text) {
            // The caller's text may not outlive the call, so the table gets its own copy, listed
            // in s_runtimeNames for NewTables to free.
            const size_t length = std::strlen(text);
            char* copy = MemAllocTyped<char>(length + 1);
            std::memcpy(copy, text, length + 1);
            s_runtimeNames.push_back(copy);
            s_names.Insert(copy, copy);
            texts[written++] = copy;
        }
    }
    return written;
}

bool AddAssetTags(int32_t index, int32_t type, const char** texts, int32_t count) {
    if (index < 0) return false;
    const uint32_t key = KeyOf(index, type);
    TagList* list = s_assets.FindValue(key);
    if (!list) list = s_assets.Insert(key, TagList{0, 0, nullptr});
    std::vector<const char*> tags(texts, texts + (count > 0 ? count : 0));
    const int32_t found = LookupTags(tags.data(), int32_t(tags.size()), true);
    // Reserves for the case that every tag found is new: 2 held and 3 found make room for 5, even
    // if some turn out to be held already.
    if (list->capacity < list->count + found) {
        list->capacity = list->count + found;
        list->tags = MemReallocTyped(list->tags, size_t(list->capacity));
    }
    const int32_t before = list->count;
    // The list is searched as it grows, so a text given twice is appended once.
    for (int32_t i = 0; i < found; ++i)
        if (!Holds(*list, tags[size_t(i)])) list->tags[list->count++] = tags[size_t(i)];
    return list->count > before;
}

bool AssetHasTags(int32_t index, int32_t type, const char** texts, int32_t count, bool all) {
    const TagList* list = GetAssetTags(index, type);
    if (!list) return false;
    const std::vector<const char*> tags = Known(texts, count);
    for (const char* tag : tags) {
        const bool held = Holds(*list, tag);
        if (all && !held) return false;
        if (!all && held) return true;
    }
    return all;
}

const TagList* GetAssetTags(int32_t index, int32_t type) { return s_assets.FindValue(KeyOf(index, type)); }

bool ClearAssetTags(int32_t index, int32_t type) {
    if (index < 0) return false;
    TagList* list = s_assets.FindValue(KeyOf(index, type));
    if (!list) return false;
    list->count = 0;
    return true;
}

bool RemoveAssetTags(int32_t index, int32_t type, const char** texts, int32_t count) {
    if (index < 0) return false;
    TagList* list = s_assets.FindValue(KeyOf(index, type));
    if (!list) return false;
    bool removed = false;
    for (const char* tag : Known(texts, count)) {
        for (int32_t i = 0; i < list->count; ++i) {
            if (list->tags[i] != tag) continue;
            // The last tag fills the gap, so the order is not kept: removing a from a, b, c leaves
            // c, b.
            list->tags[i] = list->tags[--list->count];
            removed = true;
            break;
        }
    }
    return removed;
}

const char** GetAssetsWithTags(const char** texts, int32_t count, int32_t* outCount) {
    *outCount = 0;
    const std::vector<const char*> tags = Known(texts, count);
    if (tags.empty()) return nullptr;
    int32_t room = kFirstResultRoom;
    const char** names = MemAllocTyped<const char*>(size_t(room));
    for (const auto& slot : s_assets) {
        if (!HoldsAny(slot.value, tags)) continue;
        const int32_t index = int32_t(slot.key & 0xFFFFFFu), type = int32_t(slot.key >> 24);
        const char* name = s_assetGetName ? s_assetGetName(index, type) : nullptr;
        if (name) Append(names, *outCount, room, name);
    }
    // Not null even when nothing matched, so there is an array to free whenever one of the texts
    // was a known tag.
    return names;
}

int32_t* GetAssetIdsWithTags(const char** texts, int32_t typeFilter, int32_t count, int32_t* outCount) {
    *outCount = 0;
    const std::vector<const char*> tags = Known(texts, count);
    if (tags.empty()) return nullptr;
    int32_t room = kFirstResultRoom;
    int32_t* ids = MemAllocTyped<int32_t>(size_t(room));
    for (const auto& slot : s_assets) {
        if (typeFilter != -1 && uint32_t(typeFilter) != (slot.key >> 24)) continue;
        // The type is dropped: with filter -1, keys 0x02000005 and 0x03000005 both give 5.
        if (HoldsAny(slot.value, tags)) Append(ids, *outCount, room, int32_t(slot.key & 0xFFFFFFu));
    }
    return ids;
}

void SetAssetNameLookup(const char* (*assetGetName)(int32_t index, int32_t type)) { s_assetGetName = assetGetName; }

}  // namespace TagManager

bool TAGS_Load(const DataReader& chunk) { return TagManager::Load(chunk); }
