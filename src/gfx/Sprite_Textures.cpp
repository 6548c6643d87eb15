// The sprites' way to the texture table: run-time frames become textures here, and a copy of a
// data-file sprite reads its frames back from the texture pages. Main thread only.
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "sprites/Sprite_Class.h"

namespace {

uint8_t* ReadTextureRect(int32_t texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    D3DTexture* handle = GR_Texture_GetHandle(texture);
    return handle ? GR_D3D_ReadTextureRect(handle, x, y, width, height) : nullptr;
}

int32_t CreateFromRGBA(int32_t width, int32_t height, const uint8_t* pixels) {
    return GR_Texture_CreateFromRGBA(width, height, pixels, uint32_t(width) * uint32_t(height) * 4u);
}

}  // namespace

void GR_InstallSpriteTextureHost() {
    g_SpriteTextureHost = {GR_Texture_CreateFromBitmap, GR_Texture_Free, GR_Texture_Preload, ReadTextureRect,
                           CreateFromRGBA};
}
