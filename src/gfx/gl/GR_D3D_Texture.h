// The back-end half of every texture: the record with its CPU copy or its source blob, and the
// GL objects made from them only when the texture is first needed on the GPU (again after a
// context loss or when the wanted mip shape changes). Also the render-target stack (four colour
// targets and one depth target per level), the textures bound to the eight sampler stages, the
// white texture that stands in for a missing one, and the screen target every frame draws into.
// GL names are kept as plain integers so this header brings in no GL header. Main thread only.
#pragma once

#include <cstdint>

// Creation flags of GR_D3D_CreateTexture.
inline constexpr uint32_t kTexCreateRenderTarget = 0x2;
inline constexpr uint32_t kTexCreateDepth = 0x4;
inline constexpr uint32_t kTexCreateMipmaps = 0x20;
inline constexpr uint32_t kTexCreateKeep = 0x40;

// Record flags.
inline constexpr uint32_t kTexFullSize = 0x2;  // decode a PNG blob without the texture scale
inline constexpr uint32_t kTexWantsMips = 0x10;
inline constexpr uint32_t kTexAnnounced = 0x80;  // a GPU copy exists and has been announced
inline constexpr uint32_t kTexKeep = 0x100;      // a non-forced flush-all leaves it
inline constexpr uint32_t kTexDepthBuffer = 0x200;
inline constexpr uint32_t kTexRenderTarget = 0x1000;  // ours: the record is a render target
inline constexpr uint32_t kTexBlobLent = 0x2000;      // ours: the blob is the data file's, never freed

// Format codes.
inline constexpr int32_t kTexFormatRGBA = 6;
inline constexpr int32_t kTexFormat565 = 11;

// GPU state bits.
inline constexpr uint32_t kGpuNeedsResolve = 0x1;
inline constexpr uint32_t kGpuMultisampled = 0x2;
inline constexpr uint32_t kGpuCanMip = 0x4;
inline constexpr uint32_t kGpuHasMips = 0x8;

struct D3DTextureGPU {
    int32_t width = 0, height = 0, mipLevels = 1, format = kTexFormatRGBA;
    uint32_t texture = 0;             // the shader-resource side
    uint32_t multisampled = 0;        // renderbuffer drawn into when multisampled
    uint32_t framebuffer = 0;         // the render-target view (and depth-stencil view)
    uint32_t resolveFramebuffer = 0;  // the main texture alone, target of the resolve
    uint32_t depth = 0;               // renderbuffer
    uint32_t stencil = 0;             // a target without depth: a stencil-only renderbuffer (masks)
    int32_t samples = 0;
    uint32_t generation = 0;
    uint32_t state = 0;
};

struct TextureInfo {
    int32_t width;
    int32_t height;
    int32_t bitsPerTexel;  // 16 or 32
    int32_t format;        // 11 for 16-bit texels, 6 for 32-bit RGBA
};

struct D3DTexture {
    int32_t format = kTexFormatRGBA;
    int32_t width = 0, height = 0;
    int32_t mipLimit = 0;  // 0 full chain, n at most n levels below the base
    int32_t textureId = -1;
    uint32_t flags = 0;
    D3DTextureGPU* gpu = nullptr;
    uint32_t* cpu = nullptr;  // width x height pixels, alpha in the top byte; zeroed
    const void* blob = nullptr;
    uint32_t blobSize = 0;
    bool tooLargeReported = false;
    D3DTexture* next = nullptr;
};

D3DTexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags,
                                 int32_t format);
D3DTexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                           TextureInfo* info);
// A record for a "RAW " or PNG blob (null for another tag); the blob is only referenced, and
// freed with the record unless it lies in the data file or the built-in image table or the
// record is marked kTexBlobLent.
D3DTexture* GR_D3D_CreateTextureFromData(const void* blob, uint32_t size, TextureInfo* info, int formatHint,
                                         int scaled);
bool GR_D3D_UpdateTexture(D3DTexture* texture, int32_t width, int32_t height, const uint32_t* pixels);
bool GR_D3D_UploadTextureRect(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// False (and the runtime error) when the record is still a colour target on the stack.
bool GR_D3D_FreeTexture(D3DTexture* texture);
void GR_D3D_FlushTexture(D3DTexture* texture);
void GR_D3D_PrefetchTexture(D3DTexture* texture);
// Mip mode: -1 any, 0 none, 1 on, 2 where wanted.
void GR_D3D_EnsureTexture(D3DTexture* texture, bool resolve, int mipMode);
int32_t GR_D3D_GetMaxTextureSize();
void GR_D3D_UpdateMaxTextureSize();
void GR_D3D_SetTexture(int stage, D3DTexture* texture);
// Textures bound to a stage since start-up (a stage changing to another texture); the debug
// overlay shows the frame's share.
extern int32_t g_GR_TextureBinds;
// The batch's texture at `stage`, bound from inside the batch flush (no flush of its own).
void GR_D3D_SetBatchTexture(int stage, D3DTexture* texture);
void GR_D3D_SetTextureStage(int stage);
D3DTexture* GR_D3D_GetStageTexture(int stage);
void GR_D3D_BindTextures();
bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
bool GR_D3D_SetRenderTarget(int slot, D3DTexture* texture);
void GR_D3D_ApplyRenderTargets();
int32_t GR_D3D_GetRenderTargetLevel();
D3DTexture* GR_D3D_GetRenderTarget(int slot);
// The screen target becomes colour target 0 of the current level.
void GR_D3D_SetScreenRenderTarget();
void GR_D3D_CreateWhiteTexture();
void GR_D3D_CreateScreenTarget(int32_t width, int32_t height);
// Copies a single-sampled render target one to one into the screen target at (x, y), colour only
// (rows top first in both); false when it cannot (no device, a multisampled source).
bool GR_D3D_CopyToScreenTarget(D3DTexture* source, int32_t x, int32_t y);
void GR_D3D_FreeWhiteTexture();
void GR_D3D_FreeScreenTarget();
void GR_D3D_FreeDefaultTextures();
void GR_D3D_RecreateDefaultTextures();
void GR_D3D_RecreateScreenTarget();
D3DTexture* GR_D3D_WhiteTexture();
// The texture untextured primitives are drawn with: the white one.
D3DTexture* GR_D3D_PlainTexture();
D3DTexture* GR_D3D_ScreenTarget();
// The first record of the list of all textures (newest first).
D3DTexture* GR_D3D_FirstTexture();
void GR_D3D_NoOp(const void* blob, int32_t a, int32_t b);
// A texture made from built-in image `index`; null outside the table or for a refused blob.
D3DTexture* EmbeddedImages_CreateTexture(int index);

// The data file's extent, so records never free a blob inside it (the loader installs it).
extern bool (*g_TextureBlobInDataFile)(const void* pointer);
