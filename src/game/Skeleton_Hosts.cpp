#include "game/Skeleton_Hosts.h"

#include <cmath>
#include <cstdio>

#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/PNG_Main.h"
#include "sprites/Sprite_Main.h"
#include "world/Event_Dispatch.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

CSkeletonSprite* LoadFromBlock(const SkeletonBlock& block, bool* valid, char* error, size_t capacity) {
    auto* skeleton = new CSkeletonSprite;
    if (block.version <= 1)
        skeleton->LoadFromChunkV1(block.texts, block.jsonLength, block.atlasLength, block.textureSize,
                                  block.textureWidth, block.textureHeight);
    else
        skeleton->LoadFromChunk(block.texts, block.jsonLength, block.atlasLength, block.pageCount, block.end);
    *valid = skeleton->IsValid();
    if (!*valid && capacity > 0) std::snprintf(error, capacity, "%s", skeleton->LastError());
    return skeleton;
}

void Destroy(CSkeletonSprite* skeleton) { delete skeleton; }

int32_t TextureFromImage(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = 0;
    int32_t w = 0, h = 0;
    const uint8_t* pixels = PNG_LoadFromMemory(data, size, &w, &h, false);
    int32_t texture = -1;
    if (pixels && w > 0 && h > 0) {
        texture = GR_Texture_CreateFromRGBA(w, h, pixels, uint32_t(w) * uint32_t(h) * 4);
        *width = w;
        *height = h;
    }
    PNG_FreeDecoder();
    return texture;
}

bool NewerFormat() { return g_GameHeader.newerFormat; }
double RoomSpeed() { return g_CurrentRoom ? double(g_CurrentRoom->speed) : 30.0; }
double GameFps() { return FrameTimer_GetFPS(); }
void PerformOwnEvent(CInstance* instance, int32_t type, int32_t subtype) {
    PerformEventSafe(instance, instance, type, subtype);
}

const CSprite* SpriteOf(CInstance* instance) { return Sprite_Get(instance->m_spriteIndex); }

// A skeletal sprite drawn as a sprite (fonts, particles, layers, the sprite builtins): its default
// pose. An instance's own skeleton is drawn by the instance forms of the world.
void DrawSkeletal(const CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) {
    sprite->skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, nullptr);
}

// ---- drawing ----

D3DTexture* Handle(int32_t texture) {
    const TextureEntry* e = GR_Texture_Get(texture);
    return e ? e->texture : nullptr;
}
void* AllocTriangles(int32_t texture, int32_t count) {
    D3DTexture* t = Handle(texture);
    return t ? GR_D3D_AllocVertices(kPrimTriangleList, t, 24, count) : nullptr;
}
void* AllocQuads(int32_t texture, int32_t count) {
    D3DTexture* t = Handle(texture);
    return t ? GR_D3D_AllocQuads(t, 24, count) : nullptr;
}
void* AllocLines(int32_t count) {
    return GR_D3D_AllocVertices(kPrimLineList, GR_D3D_PlainTexture(), 24, count);
}
bool TextureScale(int32_t texture, float* recipWidth, float* recipHeight) {
    const TextureEntry* e = GR_Texture_Get(texture);
    if (!e || !e->texture) return false;
    *recipWidth = e->recipWidth;
    *recipHeight = e->recipHeight;
    return true;
}
int32_t GetState(int32_t index) { return RenderStateManager::GetRenderState(index); }
void SetState(int32_t index, int32_t value) { RenderStateManager::SetRenderState(index, value); }
const void* CurrentUserShader() { return g_CurrentShader; }
int32_t UniformIndex(const void* shader, const char* name) {
    return GR_D3D_GetUniformIndex(static_cast<const Shader*>(shader), name);
}
void SetUniform(int32_t index, int32_t count, const float* values) {
    GR_D3D_SetUniformFArray(index, count, values);
}

}  // namespace

void SkeletonHosts_Install() {
    g_SkeletonInstanceHost = {NewerFormat, RoomSpeed, GameFps, PerformOwnEvent, SpriteOf};
    g_SkeletonSpriteHost = {SkeletonSprite_LoadFromFile, LoadFromBlock, Destroy, DrawSkeletal};
    g_SkeletonTextureHost = {TextureFromImage, GR_Texture_Free};
    g_SkeletonGraphicsHost = {AllocTriangles,   AllocQuads,        AllocLines,      TextureScale,
                              GR_Draw_Line,     GR_GetColour,      GR_GetDrawDepth, GetState,
                              SetState,         CurrentUserShader, UniformIndex,    SetUniform,
                              GR_D3D_FlushBatch};
}
