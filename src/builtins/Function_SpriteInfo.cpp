// The sprite information builtins of the graphics family: the whole description of a sprite as a
// struct (keys in a fixed order, which is the order scripts enumerate them), and the texture and
// texture coordinates of one of its frames. An image index below 0 means the calling instance's
// own, rounded down; it is then taken modulo the frame count. Main thread only.
#include <cmath>
#include <cstdint>
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "gfx/GR_Texture.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sequence/SequenceObjects.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/CBitmap32.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Slots.h"

namespace {

constexpr uint32_t kFieldFlags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;

// Moves a new struct or array value into `to` under `name`.
void AddOwned(KQObjectBase* to, const char* name, RValue* value) {
    to->AddValue(name, value, kFieldFlags);
    RValue_Free(value);
}

// A new struct value in `value`; its object, or null when none could be made.
KQObjectBase* NewStruct(RValue* value) {
    *value = RValue{};
    InitStructValue(value);
    return RValue_Kind(value) == VALUE_OBJECT ? value->pObj : nullptr;
}

// Appends a new struct or other value (moved) to the array value.
void Append(RValue* array, RValue* item) {
    ArraySetElement(array, item, nullptr, array->pRefArray->m_length);
    RValue_Free(item);
}

// One frame struct of a frame drawn from a page entry (or, for a run-time frame, the frame's own
// extent on its own texture).
void AddFrame(RValue* frames, int32_t x, int32_t y, int32_t w, int32_t h, int32_t xOffset, int32_t yOffset,
              int32_t cropWidth, int32_t cropHeight, int32_t originalWidth, int32_t originalHeight,
              int32_t texture) {
    RValue item;
    KQObjectBase* f = NewStruct(&item);
    if (!f) return;
    f->AddInt("x", x, kFieldFlags);
    f->AddInt("y", y, kFieldFlags);
    f->AddInt("w", w, kFieldFlags);
    f->AddInt("h", h, kFieldFlags);
    f->AddInt("x_offset", xOffset, kFieldFlags);
    f->AddInt("y_offset", yOffset, kFieldFlags);
    f->AddInt("crop_width", cropWidth, kFieldFlags);
    f->AddInt("crop_height", cropHeight, kFieldFlags);
    f->AddInt("original_width", originalWidth, kFieldFlags);
    f->AddInt("original_height", originalHeight, kFieldFlags);
    f->AddInt("texture", texture, kFieldFlags);
    Append(frames, &item);
}

// Whether the sprite's frames are drawn from texture pages of the data file (page entries it
// does not own), rather than from run-time frames with their own textures.
bool FramesFromPages(const CSprite* sprite) { return !sprite->pageEntries.empty() && !sprite->ownsEntries; }

void AddFrames(KQObjectBase* info, const CSprite* sprite) {
    RValue frames{};
    NewArrayValue(&frames, 0);
    if (FramesFromPages(sprite)) {
        for (int32_t i = 0; i < sprite->frameCount && size_t(i) < sprite->pageEntries.size(); ++i) {
            if (!sprite->pageEntries[size_t(i)]) continue;
            const TexturePageEntry e = TexturePageEntry::Read(sprite->pageEntries[size_t(i)]);
            AddFrame(&frames, e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY,
                     e.targetWidth, e.targetHeight, e.boundingWidth, e.boundingHeight, e.texture);
        }
    } else {
        // Run-time frames have no page: each covers its own texture from the corner.
        for (size_t i = 0; i < sprite->runtimeFrames.size(); ++i) {
            const CBitmap32* frame = sprite->runtimeFrames[i];
            const int32_t w = frame->GetWidth(), h = frame->GetHeight();
            const int32_t texture = i < sprite->frameTextures.size() ? sprite->frameTextures[i] : -1;
            AddFrame(&frames, 0, 0, w, h, 0, 0, w, h, w, h, texture);
        }
    }
    AddOwned(info, "frames", &frames);
}

// Appends a string to an array value.
void AppendString(RValue* array, const std::string& text) {
    RValue item{};
    RValue_SetString(&item, text.c_str());
    Append(array, &item);
}

void AddUndefined(KQObjectBase* to, const char* name) {
    RValue none{};
    none.kind = VALUE_UNDEFINED;
    to->AddValue(name, &none, kFieldFlags);
}

// One bone struct: its setup values, the parent by name (undefined for a root).
void AddBone(RValue* bones, const skeleton::SkeletonData& data, const skeleton::BoneData& bone) {
    RValue item;
    KQObjectBase* b = NewStruct(&item);
    if (!b) return;
    if (bone.parent >= 0 && size_t(bone.parent) < data.bones.size())
        b->AddString("parent", data.bones[size_t(bone.parent)].name.c_str(), kFieldFlags);
    else
        AddUndefined(b, "parent");
    b->AddString("name", bone.name.c_str(), kFieldFlags);
    b->AddInt("index", bone.index, kFieldFlags);
    b->AddReal("length", double(bone.length), kFieldFlags);
    b->AddReal("x", double(bone.x), kFieldFlags);
    b->AddReal("y", double(bone.y), kFieldFlags);
    b->AddReal("rotation", double(bone.rotation), kFieldFlags);
    b->AddReal("scale_x", double(bone.scaleX), kFieldFlags);
    b->AddReal("scale_y", double(bone.scaleY), kFieldFlags);
    b->AddReal("shear_x", double(bone.shearX), kFieldFlags);
    b->AddReal("shear_y", double(bone.shearY), kFieldFlags);
    b->AddInt("transform_mode", int32_t(bone.inherit), kFieldFlags);
    Append(bones, &item);
}

// One slot struct: its bone by name, the setup attachment and colour, the dark colour only when
// the slot has one.
void AddSlot(RValue* slots, const skeleton::SkeletonData& data, const skeleton::SlotData& slot) {
    RValue item;
    KQObjectBase* s = NewStruct(&item);
    if (!s) return;
    s->AddString("name", slot.name.c_str(), kFieldFlags);
    s->AddInt("index", slot.index, kFieldFlags);
    const bool hasBone = slot.bone >= 0 && size_t(slot.bone) < data.bones.size();
    s->AddString("bone", hasBone ? data.bones[size_t(slot.bone)].name.c_str() : "(none)", kFieldFlags);
    s->AddString("attachment", slot.hasAttachment ? slot.attachment.c_str() : "", kFieldFlags);
    s->AddReal("red", double(slot.colour.r), kFieldFlags);
    s->AddReal("green", double(slot.colour.g), kFieldFlags);
    s->AddReal("blue", double(slot.colour.b), kFieldFlags);
    s->AddReal("alpha", double(slot.colour.a), kFieldFlags);
    s->AddInt("blend_mode", int32_t(slot.blend), kFieldFlags);
    if (slot.hasDark) {
        s->AddReal("dark_red", double(slot.dark.r), kFieldFlags);
        s->AddReal("dark_green", double(slot.dark.g), kFieldFlags);
        s->AddReal("dark_blue", double(slot.dark.b), kFieldFlags);
        s->AddReal("dark_alpha", double(slot.dark.a), kFieldFlags);
    }
    Append(slots, &item);
}

// The skeleton's setup data: animation and skin names, bones and slots, each in data order.
void AddSkeletonData(KQObjectBase* info, const skeleton::SkeletonData& data) {
    // One value per array: a value AddOwned has let go of still names its array.
    RValue animations{}, skins{}, bones{}, slots{};
    NewArrayValue(&animations, 0);
    for (const skeleton::Animation& animation : data.animations) AppendString(&animations, animation.name);
    AddOwned(info, "animation_names", &animations);
    NewArrayValue(&skins, 0);
    for (const auto& skin : data.skins) AppendString(&skins, skin->name);
    AddOwned(info, "skin_names", &skins);
    NewArrayValue(&bones, 0);
    for (const skeleton::BoneData& bone : data.bones) AddBone(&bones, data, bone);
    AddOwned(info, "bones", &bones);
    NewArrayValue(&slots, 0);
    for (const skeleton::SlotData& slot : data.slots) AddSlot(&slots, data, slot);
    AddOwned(info, "slots", &slots);
}

// A skeleton sprite with a skeleton: its atlas pages and whether they hold premultiplied alpha;
// then, when its data is loaded, the data's lists.
void AddSkeleton(KQObjectBase* info, const CSprite* sprite) {
    const CSkeletonSprite* skeletonSprite = sprite->skeleton;
    if (!skeletonSprite) return;
    const int32_t pages = skeletonSprite->GetNumTexturePages();
    info->AddInt("num_atlas", pages, kFieldFlags);
    RValue textures{};
    NewArrayValue(&textures, 0);
    for (int32_t i = 0; i < pages; ++i) {
        RValue page{};
        RValue_SetReal(&page, double(skeletonSprite->GetTexturePage(i)));
        Append(&textures, &page);
    }
    AddOwned(info, "atlas_textures", &textures);
    info->AddBool("premultiplied", skeletonSprite->IsPremultiplied(), kFieldFlags);
    if (const skeleton::SkeletonData* data = skeletonSprite->Data()) AddSkeletonData(info, *data);
}

// The embedded sequence's messages and shown frames. A keyframe without a stored channel has
// nothing to report and is left out.
void AddSequence(KQObjectBase* info, const CSequence* sequence) {
    const IKeyframeStore* messages = sequence->messageEventKeyframes;
    if (messages && messages->count > 0) {
        RValue list{};
        NewArrayValue(&list, 0);
        for (int32_t k = 0; k < messages->count; ++k) {
            const KeyframeBase* keyframe = messages->keyframes[k];
            if (keyframe->channels.empty()) continue;
            const auto* key = static_cast<const CMessageEventKey*>(keyframe->channels.front().second);
            for (int32_t i = 0; key && i < key->eventCount; ++i) {
                RValue item;
                KQObjectBase* m = NewStruct(&item);
                if (!m) continue;
                m->AddReal("frame", double(keyframe->frame), kFieldFlags);
                m->AddString("message", key->events[i] ? key->events[i] : "", kFieldFlags);
                Append(&list, &item);
            }
        }
        AddOwned(info, "messages", &list);
    }
    if (Sequence_HeadSpriteFrames(sequence)) {
        RValue frames{};
        NewArrayValue(&frames, 0);
        const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence);
        for (int32_t k = 0; store && k < store->count; ++k) {
            const KeyframeBase* keyframe = store->keyframes[k];
            const CTrackKeyBase* key = keyframe->GetFirstKey();
            if (!key) continue;
            RValue item;
            KQObjectBase* f = NewStruct(&item);
            if (!f) continue;
            f->AddReal("frame", double(keyframe->frame), kFieldFlags);
            f->AddInt("image_index", static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex, kFieldFlags);
            Append(&frames, &item);
        }
        AddOwned(info, "frame_info", &frames);
    }
}

BUILTIN(F_SpriteGetInfo) {
    const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    if (!sprite) return;
    RValue_Free(&result);
    KQObjectBase* info = NewStruct(&result);
    if (!info) return;
    info->AddInt("width", sprite->width, kFieldFlags);
    info->AddInt("height", sprite->height, kFieldFlags);
    info->AddInt("xoffset", sprite->xOrigin, kFieldFlags);
    info->AddInt("yoffset", sprite->yOrigin, kFieldFlags);
    info->AddBool("transparent", sprite->transparent, kFieldFlags);
    info->AddBool("smooth", sprite->smooth, kFieldFlags);
    info->AddBool("preload", sprite->preload, kFieldFlags);
    info->AddInt("type", sprite->kind, kFieldFlags);
    info->AddInt("bbox_left", sprite->bboxLeft, kFieldFlags);
    info->AddInt("bbox_top", sprite->bboxTop, kFieldFlags);
    info->AddInt("bbox_right", sprite->bboxRight, kFieldFlags);
    info->AddInt("bbox_bottom", sprite->bboxBottom, kFieldFlags);
    info->AddString("name", sprite->name ? sprite->name : "", kFieldFlags);
    info->AddInt("num_subimages", sprite->frameCount, kFieldFlags);
    const CSequence* sequence = sprite->sequence;
    info->AddReal("frame_speed", sequence ? double(sequence->playbackSpeed) : -1.0, kFieldFlags);
    info->AddInt("frame_type", sequence ? sequence->playbackSpeedType : -1, kFieldFlags);
    info->AddBool("use_mask", sprite->precise, kFieldFlags);
    info->AddInt("num_masks", sprite->masksPresent ? sprite->maskCount : sprite->packedMaskCount,
                 kFieldFlags);
    if (sprite->kind == SPRITE_BITMAP) AddFrames(info, sprite);
    if (sprite->kind == SPRITE_SKELETAL) AddSkeleton(info, sprite);
    if (sprite->nineSlice) {
        info->AddObject("nineslice", sprite->nineSlice, kFieldFlags);
    } else {
        AddUndefined(info, "nineslice");
    }
    if (sequence) AddSequence(info, sequence);
}

// The sprite of argument 0 (raising the texture error when missing) and the frame of argument 1,
// wrapped into the sprite's frames (0 for a sprite without frames).
const CSprite* SpriteFrame(CInstance* self, const RValue* args, int argc, int32_t* frame) {
    const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    if (!sprite) {
        RaiseRuntimeError("Trying to get texture from non-existing sprite.");
        return nullptr;
    }
    int32_t f = ParamI32(args, argc, 1);
    if (f < 0) {
        CInstance* inst = Instance_Of(self);
        const double image = inst ? std::floor(double(inst->GetImageIndex())) : 0.0;
        f = std::fabs(image) < 2147483648.0 ? int32_t(image) : 0;
    }
    if (sprite->frameCount > 0) {
        f %= sprite->frameCount;
        if (f < 0) f += sprite->frameCount;
    } else {
        f = 0;
    }
    *frame = f;
    return sprite;
}

void SetTexturePointer(RValue& result, const void* pointer) {
    RValue_Free(&result);
    result.ptr = const_cast<void*>(pointer);
    result.flags = 0;
    result.kind = VALUE_PTR;
}

BUILTIN(F_SpriteGetTexture) {
    int32_t frame = 0;
    const CSprite* sprite = SpriteFrame(self, args, argc, &frame);
    if (!sprite) return;
    if (sprite->kind == SPRITE_VECTOR || sprite->kind == SPRITE_SKELETAL) {
        SetReal(result, -1.0);
        RaiseRuntimeError(sprite->kind == SPRITE_VECTOR
                              ? "sprite_get_texture: not supported for vector sprites"
                              : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    if (sprite->frameCount <= 0) {
        SetTexturePointer(result, reinterpret_cast<void*>(intptr_t(-1)));
    } else if (FramesFromPages(sprite)) {
        SetTexturePointer(result, sprite->GetFramePageEntry(frame));
    } else {
        const int32_t texture =
            size_t(frame) < sprite->frameTextures.size() ? sprite->frameTextures[size_t(frame)] : -1;
        SetTexturePointer(result, reinterpret_cast<void*>(intptr_t(texture)));
    }
}

BUILTIN(F_SpriteGetUVs) {
    int32_t frame = 0;
    const CSprite* sprite = SpriteFrame(self, args, argc, &frame);
    if (!sprite) return;
    if (sprite->kind != SPRITE_BITMAP) {
        RaiseRuntimeError("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    double uvs[8];
    TexturePageEntryUVs(FramesFromPages(sprite) ? sprite->GetFramePageEntry(frame) : nullptr, uvs);
    CreateRealArray(&result, 8, uvs);
}

}  // namespace

const BuiltinRow kRows[] = {
    {"sprite_get_info", F_SpriteGetInfo, 1},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
};

void Builtins_RegisterSpriteInfo() { RegisterRows(kRows); }
