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

}  // namespace

void GR_InstallSpriteTextureHost() {
    g_SpriteTextureHost = {GR_Texture_CreateFromBitmap, GR_Texture_Free, GR_Texture_Preload, ReadTextureRect};
}
