// The texture table: every image the player draws from is named by its texture id, the index of
// its slot here. Slots are allocated once and reused lowest first after a free, so a stale id
// may name a newer texture. Textures made from pixels are padded to powers of two (the
// reciprocals are those of the padded size); textures made from blobs keep the blob's size and
// decode nothing until first use. Also the texture groups of "TGIN" and the embedded images of
// "EMBI", whose names and lists point into the data file. Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;
class CBitmap32;

struct TextureEntry {
    D3DTexture* texture;  // null once freed
    int16_t width, height;
    float recipWidth, recipHeight;
    uint8_t inUse;
};

// Whether new surfaces get a depth buffer (surface_depth_disable); on at start.
extern bool g_SurfaceDepthEnabled;

int32_t GR_Texture_AllocSlot();
int32_t GR_Texture_CreateFromTXTR(const uint8_t* blob, uint32_t size, int32_t unused, int32_t scaled);
int32_t GR_Texture_CreateFromData(const void* blob, uint32_t size);
// Exactly width x height x 4 bytes are pixels (red, green, blue, alpha); any other length is a
// PNG or "RAW " blob, which the texture then owns.
int32_t GR_Texture_CreateFromRGBA(int32_t width, int32_t height, const uint8_t* data, uint32_t length);
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// Gives sprites' run-time frames their textures and read-back through this table.
void GR_InstallSpriteTextureHost();
int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, bool target, bool unused,
                                      int32_t format);
int32_t GR_Texture_Register(D3DTexture* texture, int32_t width, int32_t height);
bool GR_Texture_Exists(int32_t id);
TextureEntry* GR_Texture_Get(int32_t id);
D3DTexture* GR_Texture_GetHandle(int32_t id);
// The whole texture as the GPU holds it, the batch flushed first: width x height pixels of 4
// bytes (red, green, blue, alpha), row 0 on top, MemAlloc'd for the caller. Null (and 0 x 0)
// without a graphics device or such a texture, and off the main thread. A surface's texture is
// its render target.
uint8_t* GR_Texture_ReadBack(int32_t id, int32_t* width, int32_t* height);
float GR_Texture_GetWidth(int32_t id);
float GR_Texture_GetHeight(int32_t id);
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
void GR_Texture_FreeTable();
// Drops the GPU copies of textures, made again when next used: every one with `all`, else those
// neither kept nor render targets (whose pixels exist only on the GPU).
void GR_Texture_FlushAll(bool all);
void GR_Texture_Preload(int32_t id);
void GR_Texture_SetPriority(int32_t id, double priority);
int32_t GR_Texture_Count();
// A "TXTR" entry's mip-level word: the record wants mipmaps, at most that many levels below the base.
void GR_Texture_SetChunkValue(int32_t textureId, uint32_t value);

// ---- texture groups ----
struct TextureGroup {
    const char* name;
    int32_t textureCount, spriteCount, skeletonCount, fontCount, tilesetCount;
    int32_t* textures;       // owned: the chunk's page indices (ids after remapping), then appended ones
    int32_t chunkTextures;   // how many leading entries came from the chunk
    const int32_t* sprites;  // owned copies of the chunk's lists (null when empty)
    const int32_t* skeletons;
    const int32_t* fonts;
    const int32_t* tilesets;
};

// The chunk body and the data file's image (offsets are from its start), the image's size.
bool TGIN_Load(const uint8_t* body, uint32_t bodySize, const uint8_t* image, uint64_t imageSize);
void TGIN_RemapTextures(const int32_t* textureIds, int32_t count);
// Texture ids added after a group's own (the skeletal layer adds its sprites' atlas pages once
// the group is loaded); false, the group unchanged, when there is no memory.
bool TextureGroup_AppendTextures(TextureGroup* group, const int32_t* ids, int32_t count);
void TGIN_Free();
int32_t TextureGroup_Count();
TextureGroup* TextureGroup_Get(int32_t index);
TextureGroup* TextureGroup_Find(const char* name);
TextureGroup* TextureGroup_FindByTexture(int32_t id);

// ---- embedded images ----
struct EmbeddedImage {
    const char* name;
    const uint8_t* page;  // a texture page entry ("TPAG" item)
};
bool EMBI_Load(const uint8_t* body, uint32_t bodySize, const uint8_t* image, uint64_t imageSize);
void EMBI_Free();
int32_t EMBI_Count();
const EmbeddedImage* EMBI_Find(const char* name, bool substring);

// The global texture scale: 1 at start, a positive power of two (the caller checks). The texture
// page decoder does not read it yet: halving page images once per factor of two in it belongs to
// the texture page loading.
void GR_Texture_SetGlobalScale(int32_t scale);
int32_t GR_Texture_GetGlobalScale();
