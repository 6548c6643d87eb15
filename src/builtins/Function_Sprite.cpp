// The sprite family: the registration of every sprite builtin in the family's order (the run-time
// ones' handlers live in Function_SpriteRuntime.cpp), and here the sprite's questions and
// settings: size, origin, bounding box, playback speed, collision masks, nine-slice settings, and
// moving its textures onto and off the GPU. A sprite argument is read as a 32-bit index; a getter
// of a missing sprite answers -1. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "builtins/Function_SpriteRuntime.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sequence/SequenceObjects.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

// ---- questions ----

BUILTIN(F_SpriteExists) { SetReal(result, Sprite_Exists(ParamI32(args, argc, 0)) ? 1.0 : 0.0); }

BUILTIN(F_SpriteGetName) { SetText(result, Sprite_GetName(ParamI32(args, argc, 0))); }

// The getters that answer a field of the sprite, or -1 when it is missing.
template <int32_t CSprite::*field>
BUILTIN(F_SpriteField) {
    const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    SetReal(result, sprite ? double(sprite->*field) : -1.0);
}

// ---- playback speed ----

// The sprite of argument 0, or null after "Sprite id %d not found" on the debug console.
CSprite* SpriteOrNotFound(const RValue* args, int argc) {
    const int32_t index = ParamI32(args, argc, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) g_DebugConsole->Output("Sprite id %d not found\n", index);
    return sprite;
}

// An embedded sequence's speed and unit stand for the sprite's own.
BUILTIN(F_SpriteGetSpeed) {
    SetReal(result, -1.0);
    const CSprite* sprite = SpriteOrNotFound(args, argc);
    if (!sprite) return;
    SetReal(result, double(sprite->sequence ? sprite->sequence->playbackSpeed : sprite->playbackSpeed));
}

BUILTIN(F_SpriteGetSpeedType) {
    SetReal(result, -1.0);
    const CSprite* sprite = SpriteOrNotFound(args, argc);
    if (!sprite) return;
    SetReal(result, double(sprite->sequence ? sprite->sequence->playbackSpeedType : sprite->speedType));
}

BUILTIN(F_SpriteSetSpeed) {
    CSprite* sprite = SpriteOrNotFound(args, argc);
    if (!sprite) return;
    const float speed = ParamF32(args, argc, 1);
    const int32_t type = ParamI32(args, argc, 2);
    sprite->playbackSpeed = speed;
    sprite->speedType = type;
    if (sprite->sequence) {
        sprite->sequence->playbackSpeed = speed;
        sprite->sequence->playbackSpeedType = type;
    }
}

// ---- origin and bounding box ----

BUILTIN(F_SpriteSetOffset) {
    const int32_t index = ParamI32(args, argc, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return;
    sprite->SetOrigin(ParamI32(args, argc, 1), ParamI32(args, argc, 2));
    Instances_RefreshSpriteBounds(index);
}

BUILTIN(F_SpriteSetBBoxMode) {
    const int32_t index = ParamI32(args, argc, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return;
    sprite->SetBBoxMode(ParamI32(args, argc, 1));
    Instances_RefreshSpriteBounds(index);
}

BUILTIN(F_SpriteSetBBox) {
    const int32_t index = ParamI32(args, argc, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return;
    sprite->SetBBox(
        {ParamI32(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3), ParamI32(args, argc, 4)});
    Instances_RefreshSpriteBounds(index);
}

// Tolerance is compared with each pixel's alpha byte; values outside 0..255 are clamped so the
// shift cannot wrap.
BUILTIN(F_SpriteCollisionMask) {
    CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    if (!sprite || sprite->frameCount <= 0) return;
    if (sprite->kind != SPRITE_BITMAP) {
        RaiseRuntimeError("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    sprite->precise = true;
    const SpriteBox box{ParamI32(args, argc, 3), ParamI32(args, argc, 4), ParamI32(args, argc, 5),
                        ParamI32(args, argc, 6)};
    int32_t tolerance = ParamI32(args, argc, 8);
    tolerance = tolerance < 0 ? 0 : (tolerance > 255 ? 255 : tolerance);
    sprite->SetCollisionMask(ParamI32(args, argc, 1) > 0, ParamI32(args, argc, 2), box,
                             ParamI32(args, argc, 7), uint32_t(tolerance) << 24);
}

// Builtins kept for games written for other platforms: nothing to do, the answer 0.
BUILTIN(F_SpriteZero) { SetReal(result, 0.0); }

// ---- nine-slice settings ----

BUILTIN(F_SpriteNineSliceCreate) { RValue_SetObject(&result, new CNineSliceData); }

// Presets the result to -1, checks the argument count and finds the sprite of argument 0; null
// (after the error or the console line) when the call cannot go on.
CSprite* NineSliceTarget(RValue& result, int argc, const RValue* args, int expected, const char* countError) {
    SetReal(result, -1.0);
    if (argc != expected) {
        RaiseRuntimeError("%s", countError);
        return nullptr;
    }
    return SpriteOrNotFound(args, argc);
}

BUILTIN(F_SpriteGetNineSlice) {
    CSprite* sprite =
        NineSliceTarget(result, argc, args, 1,
                        "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    if (!sprite) return;
    if (!sprite->nineSlice) sprite->SetNineSlice(new CNineSliceData);
    RValue_SetObject(&result, sprite->nineSlice);
}

BUILTIN(F_SpriteSetNineSlice) {
    CSprite* sprite = NineSliceTarget(
        result, argc, args, 2,
        "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    if (!sprite) return;
    const RValue* value = &args[1];
    const uint32_t kind = RValue_Kind(value);
    const bool number =
        kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    if (kind == VALUE_OBJECT && NineSlice_IsObject(value->pObj)) {
        sprite->SetNineSlice(static_cast<CNineSliceData*>(value->pObj));
    } else if (number && RValueToInt32(value) == -1) {
        sprite->SetNineSlice(nullptr);
    } else {
        g_DebugConsole->Output(
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}

// ---- textures onto and off the GPU ----

enum class TextureWork { Prefetch, Flush };

void Apply(TextureWork work, int32_t textureId) {
    D3DTexture* texture = GR_Texture_GetHandle(textureId);
    if (!texture) return;
    if (work == TextureWork::Prefetch)
        GR_D3D_PrefetchTexture(texture);
    else
        GR_D3D_FlushTexture(texture);
}

// One sprite as sprite_prefetch or sprite_flush handles it, its console lines starting with
// `builtin`: 0 when the walk of a list may go on (done, or no such sprite), -1 when the sprite's
// kind stopped it (vector, skeleton).
int32_t SpriteTextures(TextureWork work, const char* builtin, int32_t index) {
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) {
        g_DebugConsole->Output("%s: Sprite id %d not found\n", builtin, index);
        return 0;
    }
    if (sprite->kind == SPRITE_VECTOR) {
        g_DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", builtin, index);
        return -1;
    }
    if (sprite->kind == SPRITE_SKELETAL) {
        if (!sprite->skeleton) {
            g_DebugConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", builtin,
                                   index);
            return -1;
        }
        const int32_t pages = sprite->skeleton->GetNumTexturePages();
        for (int32_t i = 0; i < pages; ++i) {
            const int32_t page = sprite->skeleton->GetTexturePage(i);
            if (page == -1) {
                g_DebugConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", builtin,
                                       index);
                continue;
            }
            Apply(work, page);
        }
        return -1;
    }
    for (int32_t f = 0; f < sprite->frameCount; ++f) {
        const int32_t texture = sprite->GetFrameTexture(f);
        if (texture != -1) Apply(work, texture);
    }
    return 0;
}

template <TextureWork work>
BUILTIN(F_SpriteTextures) {
    const char* builtin = work == TextureWork::Prefetch ? "sprite_prefetch" : "sprite_flush";
    if (work == TextureWork::Flush) GR_D3D_FlushBatch();
    SetReal(result, double(SpriteTextures(work, builtin, ParamI32(args, argc, 0))));
}

// The elements are handled in order; a missing sprite lets the walk go on, a vector or skeleton
// sprite is handled as the single builtin handles it and ends the walk with -1.
template <TextureWork work>
BUILTIN(F_SpriteTexturesMulti) {
    const char* builtin = work == TextureWork::Prefetch ? "sprite_prefetch_multi" : "sprite_flush_multi";
    SetReal(result, -1.0);
    const RValue* list = Arg(args, argc, 0);
    if (RValue_Kind(list) != VALUE_ARRAY || !list->pRefArray) {
        g_DebugConsole->Output("%s: parameter should be array of sprite indices\n", builtin);
        return;
    }
    if (list->pRefArray->m_length <= 0) {
        g_DebugConsole->Output("%s: array parameter invalid\n", builtin);
        return;
    }
    if (work == TextureWork::Flush) GR_D3D_FlushBatch();
    // The array is read afresh each time: nothing a texture operation does can change it, but
    // its items are never held across a call either.
    for (int32_t i = 0; i < list->pRefArray->m_length; ++i) {
        const int32_t index = RValueToInt32(&list->pRefArray->m_items[i]);
        if (SpriteTextures(work, builtin, index) != 0) return;
    }
    SetReal(result, 0.0);
}

}  // namespace

using namespace sprite_runtime;

// Data files with the "GEN8" header chunk: the shorter argument lists, and sprite_save_strip.
const BuiltinRow kGen8Rows[] = {
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
};
// "GEN7" and "GENL": the longer argument lists, and no sprite_save_strip.
const BuiltinRow kOlderChunkRows[] = {
    {"sprite_add", F_SpriteAdd, 8},
    {"sprite_replace", F_SpriteReplace, 9},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 11},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
};
const BuiltinRow kQuestionRows[] = {
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteField<&CSprite::frameCount>, 1},
    {"sprite_get_width", F_SpriteField<&CSprite::width>, 1},
    {"sprite_get_height", F_SpriteField<&CSprite::height>, 1},
    {"sprite_get_xoffset", F_SpriteField<&CSprite::xOrigin>, 1},
    {"sprite_get_yoffset", F_SpriteField<&CSprite::yOrigin>, 1},
    {"sprite_get_bbox_mode", F_SpriteField<&CSprite::bboxMode>, 1},
    {"sprite_get_bbox_left", F_SpriteField<&CSprite::bboxLeft>, 1},
    {"sprite_get_bbox_top", F_SpriteField<&CSprite::bboxTop>, 1},
    {"sprite_get_bbox_right", F_SpriteField<&CSprite::bboxRight>, 1},
    {"sprite_get_bbox_bottom", F_SpriteField<&CSprite::bboxBottom>, 1},
};
// Newer-format games only.
const BuiltinRow kSpeedRows[] = {
    {"sprite_get_speed", F_SpriteGetSpeed, 1},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
    {"sprite_set_speed", F_SpriteSetSpeed, 3},
};
const BuiltinRow kRows[] = {
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0},
    {"sprite_set_cache_size", F_SpriteZero, 2},
    {"sprite_set_cache_size_ext", F_SpriteZero, 3},
    {"sprite_get_tpe", F_SpriteZero, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2},
    {"sprite_prefetch", F_SpriteTextures<TextureWork::Prefetch>, 1},
    {"sprite_flush", F_SpriteTextures<TextureWork::Flush>, 1},
    {"sprite_prefetch_multi", F_SpriteTexturesMulti<TextureWork::Prefetch>, 1},
    {"sprite_flush_multi", F_SpriteTexturesMulti<TextureWork::Flush>, 1},
};

void Builtins_RegisterSprite() {
    g_SpriteRegistryHost.refreshSpriteBounds = Instances_RefreshSpriteBounds;
    if (g_GeneralHeader.formatFamily == 800)
        RegisterRows(kGen8Rows);
    else
        RegisterRows(kOlderChunkRows);
    RegisterRows(kQuestionRows);
    if (g_GameHeader.newerFormat) RegisterRows(kSpeedRows);
    RegisterRows(kRows);
}
