// Images (command 18): the pixels of textures and surfaces as the GPU holds them, so the
// debugger shows what the game will draw from, not what it uploaded.
#include "debug/server/DebugServer.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "platform/MemoryManager.h"

void Debug_WriteImages(DebugReply& reply, DebugRequest& request) {
    const int32_t n = request.SignedCount(8);
    reply.U32(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = request.S32();
        const bool texture = request.U32() != 0;
        const int32_t textureId = texture ? id : GR_Surface_GetTexture(id);
        int32_t width = 0, height = 0;
        uint8_t* pixels = (texture || GR_Surface_Exists(id)) ? GR_Texture_ReadBack(textureId, &width, &height) : nullptr;
        if (!pixels) {
            reply.S32(-1);
            continue;
        }
        const uint32_t bytes = uint32_t(width) * uint32_t(height) * 4;
        reply.S32(textureId);
        reply.S32(texture ? -1 : id);
        reply.U32(uint32_t(width));
        reply.U32(uint32_t(height));
        reply.U32(bytes);
        reply.Bytes(pixels, int32_t(bytes));
        MemFree(pixels);
    }
}
