#include "game/Skeleton_Hosts.h"

#include <cstdio>

#include "gfx/GR_Texture.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "sequence/Skeleton.h"
#include "sequence/skeleton/Skeleton_Sprite.h"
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

const CSkeletonSprite* SkeletonOf(int32_t spriteIndex) {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    return sprite && sprite->kind == SPRITE_SKELETAL ? sprite->skeleton : nullptr;
}

int32_t PageCount(int32_t spriteIndex) {
    const CSkeletonSprite* skeleton = SkeletonOf(spriteIndex);
    return skeleton ? skeleton->GetNumTexturePages() : 0;
}

int32_t Page(int32_t spriteIndex, int32_t index) {
    const CSkeletonSprite* skeleton = SkeletonOf(spriteIndex);
    return skeleton ? skeleton->GetTexturePage(index) : -1;
}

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

}  // namespace

void SkeletonHosts_Install() {
    g_SkeletonInstanceHost = {NewerFormat, RoomSpeed, GameFps, PerformOwnEvent, CurrentDrawnInstance,
                              SpriteOf};
    g_SkeletonSpriteHost = {SkeletonSprite_LoadFromFile, LoadFromBlock, Destroy};
    g_TextureGroupSkeletons = {PageCount, Page};
    g_SkeletonTextureHost = {TextureFromImage, GR_Texture_Free};
}
