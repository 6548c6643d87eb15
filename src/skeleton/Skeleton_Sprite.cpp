// Loading a skeletal sprite's skeleton (from files or a sprite record's block), the atlas's page
// textures (decoded and made here, freed with the skeleton), and the sprite-level list queries.
#include "skeleton/Skeleton_Sprite.h"

#include <cstring>
#include <string>

#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "gfx/GR_Texture.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "skeleton/Skeleton_Clipping.h"
#include "skeleton/Skeleton_Scramble.h"
#include "sprites/PNG_Main.h"
#include "sprites/Sprite_Main.h"

// Builds a skeletal sprite from an atlas text, a skeleton JSON text and page images, and answers
// list queries about the result. A load from disk reads the two texts by name; a load from a
// sprite record unscrambles copies of them. Both end in Build, which makes the atlas before the
// skeleton data. Page images reach the texture callback through the shared pending list below:
// while its count is above zero they come from the record, otherwise from files. A loader
// therefore has to set that list before it calls Build.
PendingPageTexturesList PendingPageTextures;
// While this is false, Spine_DisposeAtlasPageTexture leaves the texture alone; the sprite's
// destructor raises it around the release of its atlas.
bool DisposeAtlasTexturesFlag = false;

namespace {

// Holds a copy of the message because the sprite that produced it is deleted when its load fails.
std::string g_lastFileError;

// Copies the bytes because a record follows texts of arbitrary length, so its address need not be
// a multiple of 4. The value is read in the machine's own byte order.
uint32_t ReadU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// A texture from an encoded page image, its pixel size in width and height; -1 when the image
// cannot be decoded or no texture made.
int32_t TextureFromImage(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = 0;
    int32_t w = 0, h = 0;
    const uint8_t* pixels = PNG_LoadFromMemory(data, size, &w, &h, false);
    int32_t texture = -1;
    if (pixels && w > 0 && h > 0) {
        texture = GR_Texture_CreateFromRGBA(w, h, pixels, uint32_t(w) * uint32_t(h) * 4);
        if (texture >= 0) {
            *width = w;
            *height = h;
        }
    }
    // Comes after the texture is made, since the pixels come from the decoder, and runs on the
    // failure path too.
    PNG_FreeDecoder();
    return texture;
}

// Writes the new address back through the pointer, since a reallocation may move the array. The
// byte count is worked out in 64 bits: 3 entries of 4 bytes ask for 12.
template <typename T>
void Grow(T** array, int32_t capacity) {
    *array = static_cast<T*>(MemRealloc(*array, uint64_t(capacity) * sizeof(T), __FILE__, __LINE__));
}

}  // namespace

// Frees the four arrays themselves but not the images, because the data entries point into a
// sprite record's block that the list doesn't own.
void SkeletonSprite_ResetState() {
    PendingPageTexturesList& pending = PendingPageTextures;
    for (void* array : {static_cast<void*>(pending.data), static_cast<void*>(pending.size),
                        static_cast<void*>(pending.width), static_cast<void*>(pending.height)})
        MemFree(array);
    // Replaces the whole struct so that no freed pointer or old capacity is left for a later
    // Reserve to trust.
    pending = PendingPageTexturesList{};
    DisposeAtlasTexturesFlag = false;
    g_lastFileError.clear();
    // Clearing alone may keep the string's buffer; this asks for it to be given back.
    g_lastFileError.shrink_to_fit();
}

// The four arrays are parallel, one index for each page image, so they grow together and share one
// capacity. The list never shrinks here, and count is left to the caller.
void PendingPageTexturesList::Reserve(int32_t wanted) {
    if (wanted <= capacity) return;
    Grow(&data, wanted);
    Grow(&size, wanted);
    Grow(&width, wanted);
    Grow(&height, wanted);
    capacity = wanted;
}

// ---- the atlas's files and page textures ----

char* Spine_ReadFile(const char* path, uint32_t* length) {
    *length = 0;
    // A save file takes precedence over a bundled file of the same path. If it exists but cannot
    // be read, the bundle is still tried.
    if (SaveFileExists(path)) {
        if (char* data = ReadSaveFile(path, length)) return data;
    }
    if (BundleFileExists(path)) return ReadBundleFile(path, length);
    return nullptr;
}

// Takes the next pending image if there are any, else reads the file at path. Pending images are
// matched to pages purely by the order of the calls, not by name.
void Spine_CreateAtlasPageTexture(skeleton::AtlasPage* page, const char* path) {
    PendingPageTexturesList& pending = PendingPageTextures;
    int32_t width = 0, height = 0;
    if (pending.count > 0) {
        // Pages past the block's images take its last one.
        const int32_t i = pending.current;
        // The size stored in the record wins over the decoded one, which is dropped in this
        // branch. A zero or negative size leaves the page's own values as they were.
        if (pending.width[i] > 0 && pending.height[i] > 0) {
            page->width = pending.width[i];
            page->height = pending.height[i];
        }
        page->texture = TextureFromImage(pending.data[i], pending.size[i], &width, &height);
        // Stops at the last index: with 2 images, three pages take images 0, 1 and 1.
        if (pending.current < pending.count - 1) ++pending.current;
        return;
    }
    uint32_t size = 0;
    char* data = Spine_ReadFile(path, &size);
    if (!data) return;
    page->texture = TextureFromImage(reinterpret_cast<const uint8_t*>(data), size, &width, &height);
    // The page's size changes only when a texture was made, so a failed decode keeps the earlier
    // values.
    if (page->texture >= 0) {
        page->width = width;
        page->height = height;
    }
    MemFree(data);
}

// Sets the texture to -1 after freeing it, so a second call for the same page does nothing.
void Spine_DisposeAtlasPageTexture(skeleton::AtlasPage* page) {
    if (page->texture < 0 || !DisposeAtlasTexturesFlag) return;
    GR_Texture_Free(page->texture);
    page->texture = -1;
}

// ---- loading ----

CSkeletonSprite::CSkeletonSprite() = default;

// Releases in reverse order of building: the JSON reader was given a raw pointer to the atlas, so
// the atlas goes last. The flag is raised just for that step and then put back to its former
// value.
CSkeletonSprite::~CSkeletonSprite() {
    m_data.reset();
    m_json.reset();
    const bool was = DisposeAtlasTexturesFlag;
    DisposeAtlasTexturesFlag = true;
    m_atlas.reset();
    DisposeAtlasTexturesFlag = was;
}

// Splits the path into a directory, with its trailing separator, and a name without extension. The
// extension itself is ignored, as LoadFiles adds its own. For "a.b/hero.v2.json" the backward scan
// sets dot at the last '.', then stops at '/', giving "a.b/" and "hero.v2"; dots in directory
// names are never reached.
bool CSkeletonSprite::LoadFromFile(const char* path) {
    const size_t length = std::strlen(path);
    size_t dot = length, start = 0;
    for (size_t i = length; i-- > 0;) {
        if (path[i] == '/' || path[i] == '\\') {
            start = i + 1;
            break;
        }
        if (path[i] == '.' && dot == length) dot = i;
    }
    const std::string dir(path, start);
    const std::string name(path + start, dot - start);
    // Empties the list so that pages are read from files and not from images left by an earlier
    // record.
    PendingPageTextures.count = 0;
    PendingPageTextures.current = 0;
    return LoadFiles(name.c_str(), dir.c_str());
}

// Joins dir and name directly, so dir must be empty or end with a separator.
bool CSkeletonSprite::LoadFiles(const char* name, const char* dir) {
    const std::string atlasName = std::string(dir) + name + ".atlas";
    const std::string jsonName = std::string(dir) + name + ".json";
    uint32_t atlasLength = 0, jsonLength = 0;
    char* atlas = Spine_ReadFile(atlasName.c_str(), &atlasLength);
    char* json = Spine_ReadFile(jsonName.c_str(), &jsonLength);
    bool ok = false;
    if (atlas && json) {
        ok = Build(json, jsonLength, atlas, atlasLength, dir, true);
    } else {
        // Names the atlas when both files are missing.
        m_error = "cannot read " + (atlas ? jsonName : atlasName);
    }
    MemFree(atlas);
    MemFree(json);
    return ok;
}

// The block holds the JSON text, the atlas text and then one encoded image, without a header
// between them. The pending entry points into the block, so the block must stay in memory while
// Build runs.
bool CSkeletonSprite::LoadFromChunkV1(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength,
                                      uint32_t textureSize, uint32_t width, uint32_t height) {
    PendingPageTexturesList& pending = PendingPageTextures;
    pending.Reserve(1);
    pending.count = 1;
    pending.current = 0;
    pending.data[0] = block + jsonLength + atlasLength;
    pending.size[0] = textureSize;
    pending.width[0] = int32_t(width);
    pending.height[0] = int32_t(height);
    // Works on copies because unscrambling writes in place and the block is read-only.
    std::string json(reinterpret_cast<const char*>(block), jsonLength);
    std::string atlas(reinterpret_cast<const char*>(block) + jsonLength, atlasLength);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    return Build(json.data(), json.size(), atlas.data(), atlas.size(), "", false);
}

// Like LoadFromChunkV1, but the texts are followed by pageCount records, each a 12-byte header
// (width, height, image size) and then the image bytes.
bool CSkeletonSprite::LoadFromChunk(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength,
                                    uint32_t pageCount, const uint8_t* blockEnd) {
    PendingPageTexturesList& pending = PendingPageTextures;
    // Adds the lengths in 64 bits; in 32 bits 0xFFFFFFFF + 1 would wrap to 0 and pass.
    if (blockEnd < block || uint64_t(jsonLength) + atlasLength > uint64_t(blockEnd - block)) {
        m_error = "the skeleton texts run past the sprite record";
        return false;
    }
    const uint8_t* p = block + jsonLength + atlasLength;
    // Each record is checked to lie inside the block before its image is handed on.
    if (pageCount > uint64_t(blockEnd - p) / 12) {
        m_error = "the skeleton block has room for fewer than " + std::to_string(pageCount) + " page images";
        return false;
    }
    pending.Reserve(int32_t(pageCount));
    // Stays at 0 until all records have been checked, so an early return leaves no half-filled
    // list in use.
    pending.count = 0;
    pending.current = 0;
    for (uint32_t i = 0; i < pageCount; ++i) {
        // The header test comes first so that the size is read, and 12 subtracted, only when 12
        // bytes remain. With 100 bytes left, an image of 88 passes and one of 89 fails.
        if (blockEnd - p < 12 || ReadU32(p + 8) > uint64_t(blockEnd - p) - 12) {
            m_error = "page image " + std::to_string(i) + " runs past the sprite record";
            return false;
        }
        pending.width[i] = int32_t(ReadU32(p));
        pending.height[i] = int32_t(ReadU32(p + 4));
        pending.size[i] = ReadU32(p + 8);
        pending.data[i] = p + 12;
        p += 12 + uint64_t(pending.size[i]);
    }
    pending.count = int32_t(pageCount);
    std::string json(reinterpret_cast<const char*>(block), jsonLength);
    std::string atlas(reinterpret_cast<const char*>(block) + jsonLength, atlasLength);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    return Build(json.data(), json.size(), atlas.data(), atlas.size(), "", false);
}

// Only file loads pass announce as true and print to the console; record loads report through
// m_error alone. A false result can leave the atlas in place with no skeleton data, which is why
// the queries test m_data.
bool CSkeletonSprite::Build(const char* json, size_t jsonLength, const char* atlasText, size_t atlasLength,
                            const char* dir, bool announce) {
    m_error.clear();
    m_atlas = skeleton::Atlas::Create(atlasText, atlasLength, dir, &m_error);
    if (!m_atlas) {
        if (announce) g_DebugConsole->Output("Error: %s\n", m_error.c_str());
        return false;
    }
    if (announce) {
        const auto& regions = m_atlas->Regions();
        if (!regions.empty())
            g_DebugConsole->Output("First region name: %s, x: %d, y: %d\n", regions[0]->name.c_str(),
                                   regions[0]->x, regions[0]->y);
        const auto& pages = m_atlas->Pages();
        if (!pages.empty())
            g_DebugConsole->Output("First page name: %s, size: %d, %d\n", pages[0]->name.c_str(),
                                   pages[0]->width, pages[0]->height);
    }
    m_json = std::make_unique<skeleton::SkeletonJson>(m_atlas.get());
    m_data = m_json->ReadSkeletonData(json, jsonLength);
    if (!m_data) {
        m_error = m_json->GetError();
        if (announce) g_DebugConsole->Output("Error: %s\n", m_error.c_str());
        return false;
    }
    if (announce && m_data->defaultSkin)
        g_DebugConsole->Output("Default skin name: %s\n", m_data->defaultSkin->name.c_str());
    return true;
}

// The caller owns the returned sprite. On failure the message is copied out before the sprite is
// deleted.
CSkeletonSprite* SkeletonSprite_LoadFromFile(const char* path) {
    auto* sprite = new CSkeletonSprite;
    if (path && sprite->LoadFromFile(path) && sprite->IsValid()) {
        g_lastFileError.clear();
        return sprite;
    }
    g_lastFileError = sprite->LastError();
    delete sprite;
    return nullptr;
}

// The pointer holds until the next file load or state reset changes the string.
const char* SkeletonSprite_LastError() { return g_lastFileError.c_str(); }

// ---- queries ----

namespace {

void AddText(CDS_List* list, const std::string& text) {
    RValue v{};
    RValue_SetString(&v, text.c_str());
    list->Add(&v);
    RValue_Free(&v);
}

// Needs items stored by value with a name member; skins are held through pointers, so ListSkins
// has its own loop.
template <typename T>
void AddNames(CDS_List* list, const std::vector<T>& items) {
    for (const T& item : items) AddText(list, item.name);
}

}  // namespace

void CSkeletonSprite::ListAnimations(CDS_List* list) const {
    if (list && m_data) AddNames(list, m_data->animations);
}

void CSkeletonSprite::ListSkins(CDS_List* list) const {
    if (!list || !m_data) return;
    for (const auto& skin : m_data->skins) AddText(list, skin->name);
}

void CSkeletonSprite::ListBones(CDS_List* list) const {
    if (list && m_data) AddNames(list, m_data->bones);
}

void CSkeletonSprite::ListSlots(CDS_List* list) const {
    if (list && m_data) AddNames(list, m_data->slots);
}

// Appends one new map per slot, its handle stored as a real number. A slot without a setup
// attachment gets the text "(none)".
void CSkeletonSprite::GetSlotData(CDS_List* list) const {
    if (!list || !m_data) return;
    for (const skeleton::SlotData& slot : m_data->slots) {
        const char* attachment = slot.hasAttachment ? slot.attachment.c_str() : "(none)";
        // Entries go in threes: key, number, text. All three values here are texts, so their
        // numbers are 0.0.
        const int32_t map = DsMap_CreateFromList(3, "name", 0.0, slot.name.c_str(), "bone", 0.0,
                                                 m_data->bones[size_t(slot.bone)].name.c_str(), "attachment",
                                                 0.0, attachment);
        RValue v{};
        RValue_SetReal(&v, double(map));
        list->Add(&v);
    }
}

// Appends page textures one at a time, and the first append that fails ends the walk over all
// groups, not just the current one.
void SkeletonSprite_AddTextureGroupPages() {
    for (int32_t i = 0; i < TextureGroup_Count(); ++i) {
        TextureGroup* group = TextureGroup_Get(i);
        if (!group || !group->textures) continue;  // an empty group
        for (int32_t k = 0; k < group->skeletonCount; ++k) {
            const CSprite* sprite = Sprite_Get(group->skeletons[k]);
            const CSkeletonSprite* skeleton =
                sprite && sprite->kind == SPRITE_SKELETAL ? sprite->skeleton : nullptr;
            if (!skeleton) continue;
            for (int32_t p = 0; p < skeleton->GetNumTexturePages(); ++p) {
                const int32_t page = skeleton->GetTexturePage(p);
                if (!TextureGroup_AppendTextures(group, &page, 1)) return;
            }
        }
    }
}

int32_t CSkeletonSprite::GetNumTexturePages() const { return m_atlas ? int32_t(m_atlas->Pages().size()) : 0; }

// Any index outside the range, negative ones included, falls back to the first page: with 3 pages,
// 5 gives page 0. Without an atlas or pages the result is -1.
int32_t CSkeletonSprite::GetTexturePage(int32_t n) const {
    if (!m_atlas || m_atlas->Pages().empty()) return -1;
    const auto& pages = m_atlas->Pages();
    if (n <= 0 || size_t(n) >= pages.size()) return pages[0]->texture;
    return pages[size_t(n)]->texture;
}
