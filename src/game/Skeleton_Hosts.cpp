/*
 * Fills the two host tables that join the skeletal layer to the rest of the runner. One table lets
 * skeleton instances ask for the header's format flag, the room speed, the frame rate, their
 * sprite and event dispatch. The other lets the sprite loaders create, check, draw and delete
 * skeletons without knowing the class. The functions above the installer are thin adapters,
 * reached only through those tables, so the installer has to run before a skeletal sprite is
 * loaded.
 */
#include "game/Skeleton_Hosts.h"

#include <cstdio>

#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/Sprite_Main.h"
#include "world/Event_Dispatch.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

// The object is returned even when it did not load: the caller reads valid, and owns the skeleton
// either way until it hands it to Destroy. Versions up to 1 carry one texture's size in the block,
// later ones a page count and the block's end.
CSkeletonSprite* LoadFromBlock(const SkeletonBlock& block, bool* valid, char* error, size_t capacity) {
    auto* skeleton = new CSkeletonSprite;
    if (block.version <= 1)
        skeleton->LoadFromChunkV1(block.texts, block.jsonLength, block.atlasLength, block.textureSize,
                                  block.textureWidth, block.textureHeight);
    else
        skeleton->LoadFromChunk(block.texts, block.jsonLength, block.atlasLength, block.pageCount, block.end);
    *valid = skeleton->IsValid();
    // A capacity of 0 skips the copy; a longer message is cut to fit and still ends in a zero.
    if (!*valid && capacity > 0) std::snprintf(error, capacity, "%s", skeleton->LastError());
    return skeleton;
}

void Destroy(CSkeletonSprite* skeleton) { delete skeleton; }

bool NewerFormat() { return g_GameHeader.newerFormat; }
// Before the first room there is no speed to read, so 30 stands in.
double RoomSpeed() { return g_CurrentRoom ? double(g_CurrentRoom->speed) : 30.0; }
double GameFps() { return FrameTimer_GetFPS(); }
// The instance is passed twice, so it is both self and other in its own event.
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

}  // namespace

void SkeletonHosts_Install() {
    // Both tables are filled by position, so the order here must follow the field order of the
    // host structs.
    g_SkeletonInstanceHost = {NewerFormat, RoomSpeed, GameFps, PerformOwnEvent, SpriteOf};
    g_SkeletonSpriteHost = {SkeletonSprite_LoadFromFile, LoadFromBlock, Destroy, DrawSkeletal};
}
