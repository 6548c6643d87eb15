// The texture table, texture groups and embedded images. The table is an array of pointers that
// grows by exactly one slot at a time; entries are never freed until the table goes, so an
// entry pointer stays valid across frees and reuse.
#include "gfx/GR_Texture.h"

#include <cstring>

#include "gfx/GR_Surface.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "sprites/CBitmap32.h"
#include "sprites/PNG_Main.h"

bool g_SurfaceDepthEnabled = true;

namespace {

TextureEntry** s_entries = nullptr;
int32_t s_count = 0;

TextureGroup* s_groups = nullptr;
int32_t s_groupCount = 0;
EmbeddedImage* s_images = nullptr;
int32_t s_imageCount = 0;

int32_t Fill(int32_t id, D3DTexture* t, int32_t w, int32_t h, float rw, float rh) {
    TextureEntry* e = s_entries[id];
    e->texture = t;
    e->width = int16_t(w);
    e->height = int16_t(h);
    e->recipWidth = rw;
    e->recipHeight = rh;
    e->inUse = 1;
    t->textureId = id;
    return id;
}

// A slot for a back-end record: reciprocals of the record's own size.
int32_t Enter(D3DTexture* t, int32_t w, int32_t h) {
    if (!t) return -1;
    int32_t id = GR_Texture_AllocSlot();
    if (id < 0) {
        GR_D3D_FreeTexture(t);
        return -1;
    }
    float rw = t->width > 0 ? 1.0f / float(t->width) : 1.0f;
    float rh = t->height > 0 ? 1.0f / float(t->height) : 1.0f;
    return Fill(id, t, w, h, rw, rh);
}

// A string of the data file at an absolute offset, or null when it does not lie inside.
const char* ImageString(const uint8_t* image, uint64_t imageSize, uint32_t offset) {
    if (offset == 0 || offset >= imageSize) return nullptr;
    const void* end = std::memchr(image + offset, 0, size_t(imageSize - offset));
    return end ? reinterpret_cast<const char*>(image + offset) : nullptr;
}

// A {count, items} list at an absolute offset, copied out of the image (whose lists lie at any
// alignment) into an owned block; null (count 0) when absent, cut or empty.
const int32_t* ImageList(const uint8_t* image, uint64_t imageSize, uint32_t offset, int32_t* count) {
    *count = 0;
    if (offset == 0 || uint64_t(offset) + 4 > imageSize) return nullptr;
    uint32_t n = ReadU32(image + offset);
    if (n == 0 || uint64_t(offset) + 4 + uint64_t(n) * 4 > imageSize) return nullptr;
    auto* copy = static_cast<int32_t*>(MemAlloc(uint64_t(n) * 4, __FILE__, __LINE__, false));
    if (!copy) return nullptr;
    std::memcpy(copy, image + offset + 4, size_t(n) * 4);
    *count = int32_t(n);
    return copy;
}

}  // namespace

int32_t GR_Texture_AllocSlot() {
    for (int32_t i = 0; i < s_count; ++i)
        if (!s_entries[i]->inUse) return i;
    auto** grown = static_cast<TextureEntry**>(
        MemRealloc(s_entries, uint64_t(s_count + 1) * sizeof(TextureEntry*), __FILE__, __LINE__));
    if (!grown) return -1;
    s_entries = grown;
    auto* e = static_cast<TextureEntry*>(MemAlloc(sizeof(TextureEntry), __FILE__, __LINE__, true));
    if (!e) return -1;
    s_entries[s_count] = e;
    return s_count++;
}

namespace {
int32_t FromBlob(const void* blob, uint32_t size, int32_t scaled, uint32_t extraFlags) {
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromData(blob, size, &info, 0, scaled);
    if (!t) return -1;
    t->flags |= extraFlags;
    return Enter(t, info.width, info.height);
}
}  // namespace

// The chunk's blobs are used in place, whatever image holds them (a loader's test image, a
// fuzzed one): never the record's to free.
int32_t GR_Texture_CreateFromTXTR(const uint8_t* blob, uint32_t size, int32_t, int32_t scaled) {
    return FromBlob(blob, size, scaled, kTexBlobLent);
}

// A buffer handed over by the caller: the texture owns it from here on.
int32_t GR_Texture_CreateFromData(const void* blob, uint32_t size) { return FromBlob(blob, size, 0, 0); }

int32_t GR_Texture_CreateFromRGBA(int32_t w, int32_t h, const uint8_t* data, uint32_t length) {
    if (!data || w <= 0 || h <= 0) return -1;
    if (uint64_t(length) == uint64_t(w) * uint64_t(h) * 4) {
        TextureInfo info{};
        D3DTexture* t = GR_D3D_CreateTextureFromPixels(reinterpret_cast<const uint32_t*>(data), w, h, &info);
        return Enter(t, w, h);
    }
    // An encoded blob: the texture keeps its own copy and frees it with itself.
    auto* copy = static_cast<uint8_t*>(MemAlloc(length, __FILE__, __LINE__, false));
    if (!copy) return -1;
    std::memcpy(copy, data, length);
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromData(copy, length, &info, 0, 0);
    if (!t) {
        MemFree(copy);
        return -1;
    }
    return Enter(t, w, h);
}

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (!bitmap || !bitmap->IsValid()) return -1;
    int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    return GR_Texture_CreateFromRGBA(w, h, reinterpret_cast<const uint8_t*>(bitmap->GetPixels()),
                                     uint32_t(w) * uint32_t(h) * 4);
}

int32_t GR_Texture_CreateFromAlpha(int32_t w, int32_t h, const uint8_t* alpha) {
    if (!alpha || w <= 0 || h <= 0) return -1;
    auto* pixels = static_cast<uint32_t*>(MemAlloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, false));
    if (!pixels) return -1;
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
        pixels[i] = 0xFFFFFFu | uint32_t(alpha[i]) << 24;
    TextureInfo info{};
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(pixels, w, h, &info);
    MemFree(pixels);
    return Enter(t, w, h);
}

int32_t GR_Texture_CreateRenderTarget(int32_t w, int32_t h, bool target, bool, int32_t format) {
    (void)format;  // code 4 (32-bit RGBA) is the only format a target takes
    if (w <= 0 || h <= 0) return -1;
    uint32_t flags = target ? kTexCreateRenderTarget : 0;
    if (target && g_SurfaceDepthEnabled) flags |= kTexCreateDepth;
    return Enter(GR_D3D_CreateTexture(w, h, 0, flags, kTexFormatRGBA), w, h);
}

int32_t GR_Texture_Register(D3DTexture* t, int32_t w, int32_t h) {
    if (!t || w <= 0 || h <= 0) return -1;
    int32_t id = GR_Texture_AllocSlot();
    if (id < 0) return -1;
    return Fill(id, t, w, h, 1.0f / float(w), 1.0f / float(h));
}

bool GR_Texture_Exists(int32_t id) { return id >= 0 && id < s_count && s_entries[id]->inUse; }
TextureEntry* GR_Texture_Get(int32_t id) { return GR_Texture_Exists(id) ? s_entries[id] : nullptr; }
D3DTexture* GR_Texture_GetHandle(int32_t id) {
    return GR_Texture_Exists(id) ? s_entries[id]->texture : nullptr;
}
uint8_t* GR_Texture_ReadBack(int32_t id, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    // The GL context is current on the main thread only (the debugger's keep-alive thread asks too).
    if (!Thread_IsMainThread()) return nullptr;
    D3DTexture* texture = GR_Texture_GetHandle(id);
    if (!texture || !GR_D3D_HasDevice() || texture->width <= 0 || texture->height <= 0) return nullptr;
    uint8_t* pixels = GR_D3D_ReadTexture(texture, 0, 0, texture->width, texture->height);
    if (pixels) {
        *width = texture->width;
        *height = texture->height;
    }
    return pixels;
}

float GR_Texture_GetWidth(int32_t id) {
    return GR_Texture_Exists(id) ? float(s_entries[id]->width) * s_entries[id]->recipWidth : 1.0f;
}
float GR_Texture_GetHeight(int32_t id) {
    return GR_Texture_Exists(id) ? float(s_entries[id]->height) * s_entries[id]->recipHeight : 1.0f;
}
int32_t GR_Texture_Count() { return s_count; }

void GR_Texture_Free(int32_t id) {
    if (!GR_Texture_Exists(id)) return;
    TextureEntry* e = s_entries[id];
    D3DTexture* t = e->texture;
    // A record still bound as a target stays with the back end, which raises the error; the
    // slot is freed all the same, so it is emptied first.
    e->texture = nullptr;
    e->inUse = 0;
    if (t) GR_D3D_FreeTexture(t);
}

void GR_Texture_FreeAll() {
    for (int32_t i = 0; i < s_count; ++i) {
        GR_Texture_Free(i);
        MemFree(s_entries[i]);
    }
    MemFree(s_entries);
    s_entries = nullptr;
    s_count = 0;
    GR_Surface_FreeAll();
}

void GR_Texture_FreeTable() {
    for (int32_t i = 0; i < s_count; ++i) MemFree(s_entries[i]);
    MemFree(s_entries);
    s_entries = nullptr;
    s_count = 0;
}

void GR_Texture_FlushAll(bool all) {
    // Without `all`, render targets stay as well as the kept textures: a surface's pixels live
    // only in its GPU copy (nothing could upload them again), and a surface may be the target
    // being drawn into.
    for (D3DTexture* t = GR_D3D_FirstTexture(); t; t = t->next)
        if (all || !(t->flags & (kTexKeep | kTexRenderTarget))) GR_D3D_FlushTexture(t);
}

void GR_Texture_Preload(int32_t id) { (void)GR_Texture_Exists(id); }
void GR_Texture_SetPriority(int32_t id, double) { (void)GR_Texture_Exists(id); }

void GR_Texture_SetChunkValue(int32_t id, uint32_t value) {
    D3DTexture* t = GR_Texture_GetHandle(id);
    if (!t) return;
    t->flags |= kTexWantsMips;
    t->mipLimit = int32_t(value);
}

// ---- texture groups ----

bool TGIN_Load(const uint8_t* body, uint32_t bodySize, const uint8_t* image, uint64_t imageSize) {
    TGIN_Free();
    if (bodySize < 8) return false;
    if (ReadU32(body) > 1) return false;
    uint32_t n = ReadU32(body + 4);
    if (8 + uint64_t(n) * 4 > bodySize) {
        g_DebugConsole->Output("TGIN: %u groups do not fit the chunk\n", n);
        return false;
    }
    if (n == 0) return true;
    s_groups =
        static_cast<TextureGroup*>(MemAlloc(uint64_t(n) * sizeof(TextureGroup), __FILE__, __LINE__, true));
    if (!s_groups) return false;
    s_groupCount = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        TextureGroup& g = s_groups[i];
        uint32_t at = ReadU32(body + 8 + 4 * size_t(i));
        if (at == 0 || uint64_t(at) + 24 > imageSize) continue;  // an empty group
        const uint8_t* r = image + at;
        g.name = ImageString(image, imageSize, ReadU32(r));
        int32_t pages = 0;
        const int32_t* pageList = ImageList(image, imageSize, ReadU32(r + 4), &pages);
        g.sprites = ImageList(image, imageSize, ReadU32(r + 8), &g.spriteCount);
        g.skeletons = ImageList(image, imageSize, ReadU32(r + 12), &g.skeletonCount);
        g.fonts = ImageList(image, imageSize, ReadU32(r + 16), &g.fontCount);
        g.tilesets = ImageList(image, imageSize, ReadU32(r + 20), &g.tilesetCount);
        g.textures =
            static_cast<int32_t*>(MemAlloc(uint64_t(pages > 0 ? pages : 1) * 4, __FILE__, __LINE__, true));
        if (g.textures && pages) std::memcpy(g.textures, pageList, size_t(pages) * 4);
        MemFree(const_cast<int32_t*>(pageList));
        if (!g.textures) continue;
        g.textureCount = pages;
        g.chunkTextures = pages;
    }
    return true;
}

bool TextureGroup_AppendTextures(TextureGroup* group, const int32_t* ids, int32_t count) {
    if (!group || count <= 0) return true;
    const uint64_t total = uint64_t(group->textureCount) + uint64_t(count);
    if (total > INT32_MAX) return false;
    auto* grown = static_cast<int32_t*>(MemRealloc(group->textures, total * 4, __FILE__, __LINE__));
    if (!grown) return false;
    std::memcpy(grown + group->textureCount, ids, size_t(count) * 4);
    group->textures = grown;
    group->textureCount = int32_t(total);
    return true;
}

void TGIN_RemapTextures(const int32_t* ids, int32_t count) {
    for (int32_t i = 0; i < s_groupCount; ++i) {
        TextureGroup& g = s_groups[i];
        for (int32_t k = 0; k < g.chunkTextures; ++k)
            if (g.textures[k] >= 0 && g.textures[k] < count) g.textures[k] = ids[g.textures[k]];
    }
}

void TGIN_Free() {
    for (int32_t i = 0; i < s_groupCount; ++i) {
        TextureGroup& g = s_groups[i];
        MemFree(g.textures);
        for (const int32_t* list : {g.sprites, g.skeletons, g.fonts, g.tilesets})
            MemFree(const_cast<int32_t*>(list));
    }
    MemFree(s_groups);
    s_groups = nullptr;
    s_groupCount = 0;
}

int32_t TextureGroup_Count() { return s_groupCount; }
TextureGroup* TextureGroup_Get(int32_t index) {
    return index >= 0 && index < s_groupCount ? &s_groups[index] : nullptr;
}

TextureGroup* TextureGroup_Find(const char* name) {
    if (!name) return nullptr;
    for (int32_t i = 0; i < s_groupCount; ++i)
        if (s_groups[i].name && std::strcmp(s_groups[i].name, name) == 0) return &s_groups[i];
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int32_t id) {
    for (int32_t i = 0; i < s_groupCount; ++i)
        for (int32_t k = 0; k < s_groups[i].textureCount; ++k)
            if (s_groups[i].textures[k] == id) return &s_groups[i];
    return nullptr;
}

// ---- embedded images ----

bool EMBI_Load(const uint8_t* body, uint32_t bodySize, const uint8_t* image, uint64_t imageSize) {
    EMBI_Free();
    if (bodySize < 8 || ReadU32(body) != 1) return false;
    uint32_t n = ReadU32(body + 4);
    if (8 + uint64_t(n) * 8 > bodySize) {
        g_DebugConsole->Output("EMBI: %u images do not fit the chunk\n", n);
        return false;
    }
    if (n == 0) return true;
    s_images =
        static_cast<EmbeddedImage*>(MemAlloc(uint64_t(n) * sizeof(EmbeddedImage), __FILE__, __LINE__, true));
    if (!s_images) return false;
    s_imageCount = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        s_images[i].name = ImageString(image, imageSize, ReadU32(body + 8 + 8 * size_t(i)));
        uint32_t page = ReadU32(body + 12 + 8 * size_t(i));
        s_images[i].page =
            page != 0 && uint64_t(page) + 22 <= imageSize ? image + page : nullptr;  // a whole page item
    }
    return true;
}

void EMBI_Free() {
    MemFree(s_images);
    s_images = nullptr;
    s_imageCount = 0;
}

int32_t EMBI_Count() { return s_imageCount; }

const EmbeddedImage* EMBI_Find(const char* name, bool substring) {
    if (!name) return nullptr;
    for (int32_t i = 0; i < s_imageCount; ++i) {
        const char* n = s_images[i].name;
        if (!n) continue;
        if (substring ? std::strstr(n, name) != nullptr : std::strcmp(n, name) == 0) return &s_images[i];
    }
    return nullptr;
}

// The scale lives with the PNG decoder, which applies it to texture pages decoded from now on.
void GR_Texture_SetGlobalScale(int32_t scale) { g_TextureGlobalScale = scale; }
int32_t GR_Texture_GetGlobalScale() { return g_TextureGlobalScale; }
