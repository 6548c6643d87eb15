// The skeleton builtins: the animations, skins, attachments, slots, bones and bounding boxes of
// the calling instance's skeleton, the lists a skeletal sprite's data gives, and skeletons drawn
// in a chosen pose. The instance builtins answer a missing skeleton through their result; the
// sprite-data builtins raise for a sprite that is not a skeleton, and every list or map handle is
// checked against its table.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "gfx/GR_Draw.h"
#include "platform/Console.h"
#include "platform/MathUtil.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Sprite.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "world/Instance_Collision.h"

namespace {

// All four bytes are set. It stands in for the colour when F_SkeletonAttachmentSet makes an
// attachment and when AttachmentCreate is called in its colourless form.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The calling instance's skeleton, made on first use while its sprite is skeletal; null for a
// caller that is no instance or has no skeleton.
CSkeletonInstance* SkeletonOf(CInstance* self) {
    CInstance* inst = Instance_Of(self);
    CSkeletonInstance* s = inst ? inst->GetSkeleton() : nullptr;
    // The wrapper can exist without a skeleton inside it. Folding both cases into null lets the
    // builtins below test one pointer before they use any method.
    return s && s->GetSkeleton() ? s : nullptr;
}

// The skeleton data of a skeletal sprite, or null.
CSkeletonSprite* SkeletonSpriteOf(const CSprite* sprite) {
    // The order matters: the kind and the pointer are tested before IsValid is called through that
    // pointer. The result is the sprite's own pointer, so callers borrow it and must not delete
    // it.
    return sprite && sprite->kind == SPRITE_SKELETAL && sprite->skeleton && sprite->skeleton->IsValid()
               ? sprite->skeleton
               : nullptr;
}

// A new array of reals and texts: item i is text[i] when that is given, else number[i].
void SetMixedArray(RValue& result, const std::vector<double>& numbers,
                   const std::vector<const char*>& texts) {
    // The length comes from the numbers alone, so a text entry needs a number in the same place,
    // even a dummy one. Numbers {2, 0, 5} with texts {null, "head"} give [2, "head", 5].
    RefDynamicArrayOfRValue* array = NewArrayValue(&result, int32_t(numbers.size()));
    for (size_t i = 0; i < numbers.size(); ++i) {
        // The pointer is tested, not the characters, so an empty string is still stored as a text
        // and only null falls back to the number.
        if (i < texts.size() && texts[i])
            RValue_SetString(&array->m_items[i], texts[i]);
        else
            RValue_SetReal(&array->m_items[i], numbers[i]);
    }
}

// ---- animation ----

// On track 0, an animation that could not be set or starts from its beginning puts the
// instance's image and the track back to frame 0.
void RestartTrackZero(CInstance* self, CSkeletonInstance* s, bool mixing) {
    // True comes from the set call when the new animation blends in from the old one. Both frame
    // positions are then left as they are, since a reset would make the blend jump.
    if (mixing) return;
    // The image index and the track's frame are set together so that the instance and its skeleton
    // agree on where playback stands.
    if (CInstance* inst = Instance_Of(self)) inst->m_imageIndex = 0.0f;
    s->SetAnimationFrame(0, 0.0f);
}

// The answer is 0 without a skeleton and 1 with one, even when the animation could not be set.
// SkeletonAnimationSetExt answers -1 for the missing skeleton instead.
BUILTIN(F_SkeletonAnimationSet) {
    SetReal(result, 0);
    const char* name = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // SelectAnimation is evaluated first, as an argument, so the rewind acts on track 0 after the
    // change and not on the animation being replaced.
    RestartTrackZero(self, s, s->SelectAnimation(name));
    SetReal(result, 1);
}
BUILTIN(F_SkeletonAnimationSetExt) {
    SetReal(result, -1);
    const char* name = ParamText(args, argc, 0);
    const int32_t track = ParamI32(args, argc, 1);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    const bool mixing = s->SetAnimationExt(name, track);
    // Only track 0 is tied to the instance's image index. An animation started on track 2, for
    // example, leaves the image where it is and its own frame is not reset here.
    if (track == 0) RestartTrackZero(self, s, mixing);
    SetReal(result, 1);
}
// skeleton_animation_get and skeleton_animation_get_ext: the track is read only when one is given.
BUILTIN(F_SkeletonAnimationGet) {
    // Two script names share this handler and the argument count tells them apart: one argument
    // names the track, any other count means track 0.
    const int32_t track = argc == 1 ? ParamI32(args, argc, 0) : 0;
    CSkeletonInstance* s = SkeletonOf(self);
    SetText(result, s ? s->GetAnimationName(track) : "");
}
BUILTIN(F_SkeletonAnimationClear) {
    const int32_t track = ParamI32(args, argc, 0);
    // The answer below is 0 whether or not there was a skeleton, so a script cannot tell the two
    // cases apart.
    if (CSkeletonInstance* s = SkeletonOf(self)) s->ClearTrack(track);
    SetReal(result, 0);
}
BUILTIN(F_SkeletonAnimationMix) {
    SetReal(result, -1);
    const char* from = ParamText(args, argc, 0);
    const char* to = ParamText(args, argc, 1);
    const float seconds = ParamF32(args, argc, 2);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // The mix is directed: it is given for going from the first animation to the second. The 1
    // that follows reports only that a skeleton was there to receive it.
    s->SetMix(from, to, seconds);
    SetReal(result, 1);
}
BUILTIN(F_SkeletonAnimationGetFrame) {
    const int32_t track = ParamI32(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    // A missing skeleton answers -1 so that it is not mistaken for frame 0, whereas the duration
    // and frame-count builtins answer 0 for it.
    SetReal(result, s ? double(s->GetAnimationFrame(track)) : -1.0);
}
BUILTIN(F_SkeletonAnimationSetFrame) {
    const int32_t track = ParamI32(args, argc, 0);
    const float frame = ParamF32(args, argc, 1);
    if (CSkeletonInstance* s = SkeletonOf(self)) s->SetAnimationFrame(track, frame);
    SetReal(result, 0);
}
BUILTIN(F_SkeletonAnimationGetDuration) {
    const char* name = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    SetReal(result, s ? double(s->GetAnimationDuration(name)) : 0.0);
}
BUILTIN(F_SkeletonAnimationGetFrames) {
    const char* name = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    SetReal(result, s ? double(s->GetAnimationFrameCount(name)) : 0.0);
}
// The answer is an array in every case, so a script can read item 0 without checking the type
// first.
BUILTIN(F_SkeletonAnimationGetEventFrames) {
    std::string animation = ParamText(args, argc, 0);
    const char* event = ParamText(args, argc, 1);
    CSkeletonInstance* s = SkeletonOf(self);
    std::vector<double> frames;
    if (s)
        for (float f : s->GetEventFrames(animation.c_str(), event)) frames.push_back(double(f));
    // No skeleton and no matching event both end here as the one-item array [-1]. Events on frames
    // 3 and 12 would give [3, 12].
    if (frames.empty()) frames.push_back(-1.0);
    CreateRealArray(&result, int32_t(frames.size()), frames.data());
}

// ---- skins, attachments and slots ----

BUILTIN(F_SkeletonSkinSet) {
    SetReal(result, -1);
    const char* name = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // SetSkin's outcome is not read, so the 1 below means that the caller had a skeleton, not that
    // the skin name was known.
    s->SetSkin(name);
    SetReal(result, 1);
}
BUILTIN(F_SkeletonSkinGet) {
    CSkeletonInstance* s = SkeletonOf(self);
    SetText(result, s ? s->GetSkinName() : "");
}

// An attachment of a sprite's frame for the skeleton; false (with the message for a sprite that
// is not a bitmap) when it cannot be made.
bool CreateFromSprite(CSkeletonInstance* s, const char* name, const CSprite* sprite, int32_t image,
                      float xorigin, float yorigin, float xscale, float yscale, float rotation,
                      uint32_t colour, float alpha) {
    // The kind is checked before the skeleton is touched, so a vector or skeletal sprite leaves it
    // unchanged. Callers must pass a sprite that is not null.
    if (sprite->kind != SPRITE_BITMAP) {
        // The console is optional: without one the message is skipped, but the refusal still
        // reaches the caller as false.
        if (g_ReleaseConsole)
            g_ReleaseConsole->Output(
                "ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                sprite->name ? sprite->name : "");
        return false;
    }
    return s->CreateAttachmentFromSprite(name, sprite, image, xorigin, yorigin, xscale, yscale, rotation,
                                         colour, alpha);
}

// The second argument has three readings: a text names an attachment, the index of an existing
// sprite uses that sprite as the attachment, and any other index passes a null attachment name for
// the slot. With a skeleton present, each path answers 1.
BUILTIN(F_SkeletonAttachmentSet) {
    SetReal(result, -1);
    std::string slot = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // The kind is tested before any conversion to a number, so the text "12" is taken as an
    // attachment name and not as sprite 12.
    if (ArgKind(args, argc, 1) == VALUE_STRING) {
        s->SetSlotAttachment(slot.c_str(), ParamText(args, argc, 1), false);
        SetReal(result, 1);
        return;
    }
    const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 1));
    // A missing sprite is not an error here. It is the way a script gives the slot a null
    // attachment, for example with index -1.
    if (!sprite) {
        s->SetSlotAttachment(slot.c_str(), nullptr, false);
        SetReal(result, 1);
        return;
    }
    // The sprite's own name doubles as the attachment name, which is what lets a later call with
    // the same sprite find the attachment made by an earlier one.
    const std::string name = sprite->name ? sprite->name : "";
    // An attachment is made only when the slot has none by this name. It takes frame 0 and the
    // sprite's own origin, unscaled, unrotated, white and opaque; other settings need
    // AttachmentCreate.
    if (!s->FindSlotAttachment(slot.c_str(), name.c_str()))
        CreateFromSprite(s, name.c_str(), sprite, 0, float(sprite->xOrigin), float(sprite->yOrigin), 1.0f,
                         1.0f, 0.0f, kWhite, 1.0f);
    s->SetSlotAttachment(slot.c_str(), name.c_str(), false);
    SetReal(result, 1);
}
BUILTIN(F_SkeletonAttachmentGet) {
    const char* slot = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    SetText(result, s ? s->GetAttachment(slot) : "");
}
// skeleton_attachment_create (white, alpha 1) and its colour forms (ten arguments).
void AttachmentCreate(RValue& result, CInstance* self, int argc, RValue* args, bool coloured) {
    SetReal(result, -1);
    std::string name = ParamText(args, argc, 0);
    const int32_t spriteIndex = ParamI32(args, argc, 1), image = ParamI32(args, argc, 2);
    const float xorigin = ParamF32(args, argc, 3), yorigin = ParamF32(args, argc, 4);
    const float xscale = ParamF32(args, argc, 5), yscale = ParamF32(args, argc, 6),
                rotation = ParamF32(args, argc, 7);
    // Arguments 8 and 9 are read only for the coloured form. The plain form is registered with
    // eight, numbered 0 to 7, so these two would lie past its end.
    const uint32_t colour = coloured ? ParamColour(args, argc, 8) : kWhite;
    const float alpha = coloured ? ParamF32(args, argc, 9) : 1.0f;
    CSkeletonInstance* s = SkeletonOf(self);
    const CSprite* sprite = Sprite_Get(spriteIndex);
    // The sprite must be known to exist before CreateFromSprite, which reads its kind without a
    // null check. A negative image is refused here too, with the result left at -1.
    if (!s || !sprite || image < 0) return;
    if (CreateFromSprite(s, name.c_str(), sprite, image, xorigin, yorigin, xscale, yscale, rotation, colour,
                         alpha))
        SetReal(result, 1);
}
BUILTIN(F_SkeletonAttachmentCreate) { AttachmentCreate(result, self, argc, args, false); }
BUILTIN(F_SkeletonAttachmentCreateColour) { AttachmentCreate(result, self, argc, args, true); }

BUILTIN(F_SkeletonSlotColourSet) {
    SetReal(result, -1);
    const char* slot = ParamText(args, argc, 0);
    const uint32_t colour = ParamColour(args, argc, 1);
    const float alpha = ParamF32(args, argc, 2);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // Colour and alpha go to the slot through separate calls, matching the two separate builtins
    // that read them back.
    s->SetSlotColour(slot, colour);
    s->SetSlotAlpha(slot, alpha);
    SetReal(result, 1);
}
BUILTIN(F_SkeletonSlotColourGet) {
    const char* slot = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    // A missing skeleton answers -1, which stays distinct from the reply for an unknown slot: all
    // bits set, read as unsigned, is 4294967295.
    if (!s) {
        SetReal(result, -1);
        return;
    }
    // An unknown slot answers all bits set, as an unsigned number like every colour here.
    SetReal(result, double(uint32_t(s->GetSlotColour(slot))));
}
BUILTIN(F_SkeletonSlotAlphaGet) {
    const char* slot = ParamText(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    SetReal(result, s ? double(s->GetSlotAlpha(slot)) : -1.0);
}
BUILTIN(F_SkeletonSlotDataInstance) {
    SetReal(result, -1);
    const int32_t handle = ParamI32(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // The lock is held from the lookup until the list is filled, because the list pointer is
    // borrowed from the shared table. Returning earlier without a skeleton avoids taking it at
    // all.
    DsLockScope lock;
    CDS_List* list = DsList_Get(handle);
    if (!list) return;
    s->GetSlotData(list);
    SetReal(result, 1);
}

// ---- bones ----

// The bone builtins: 1 done, 0 for an unknown bone or a handle the map table does not hold, -1
// without a skeleton.
template <bool (*Op)(CSkeletonInstance*, const char*, int32_t)>
void BoneMap(RValue& result, CInstance* self, int argc, RValue* args) {
    // The name is copied before the next argument is read, so Op receives text that this function
    // owns.
    std::string bone = ParamText(args, argc, 0);
    const int32_t map = ParamI32(args, argc, 1);
    CSkeletonInstance* s = SkeletonOf(self);
    // Op runs only when there is a skeleton. The map handle goes through as a plain number, unlike
    // the list handles, which are looked up in this file.
    SetReal(result, s ? (Op(s, bone.c_str(), map) ? 1.0 : 0.0) : -1.0);
}
// These wrappers give the four member functions one plain signature, so that each can be a
// template argument of BoneMap. The operation is thus fixed at compile time for each builtin.
bool BoneDataGet(CSkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneData(bone, map); }
bool BoneDataSet(CSkeletonInstance* s, const char* bone, int32_t map) { return s->SetBoneData(bone, map); }
bool BoneStateGet(CSkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneState(bone, map); }
bool BoneStateSet(CSkeletonInstance* s, const char* bone, int32_t map) { return s->SetBoneState(bone, map); }
BUILTIN(F_SkeletonBoneDataGet) { BoneMap<BoneDataGet>(result, self, argc, args); }
BUILTIN(F_SkeletonBoneDataSet) { BoneMap<BoneDataSet>(result, self, argc, args); }
BUILTIN(F_SkeletonBoneStateGet) { BoneMap<BoneStateGet>(result, self, argc, args); }
BUILTIN(F_SkeletonBoneStateSet) { BoneMap<BoneStateSet>(result, self, argc, args); }

// ---- bounding boxes ----

BUILTIN(F_SkeletonCollisionDrawSet) {
    SetReal(result, -1);
    const bool on = ParamFlag(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // The switch is kept on the caller's skeleton, not on the sprite, so other instances that show
    // the same sprite are not affected.
    s->drawCollision = on;
    SetReal(result, 1);
}
BUILTIN(F_SkeletonGetMinMax) {
    float box[4] = {0, 0, 0, 0};
    CSkeletonInstance* s = SkeletonOf(self);
    // The box is zeroed again on failure because GetMinMax is handed pointers into it and may have
    // written some of them before giving up. The script then gets [0, 0, 0, 0].
    if (!s || !s->GetMinMax(&box[0], &box[1], &box[2], &box[3])) box[0] = box[1] = box[2] = box[3] = 0;
    const double values[4] = {box[0], box[1], box[2], box[3]};
    CreateRealArray(&result, 4, values);
}
BUILTIN(F_SkeletonGetNumBounds) {
    CSkeletonInstance* s = SkeletonOf(self);
    SetReal(result, s ? double(s->GetNumBounds()) : 0.0);
}
// The answer is one flat array: the count, the name, then the point values in order. A count of 3
// with points 0, 0, 10, 0, 10, 5 gives [3, name, 0, 0, 10, 0, 10, 5].
BUILTIN(F_SkeletonGetBounds) {
    const int32_t index = ParamI32(args, argc, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    std::string name;
    int32_t count = 0;
    std::vector<float> points;
    if (!s || !s->GetBounds(index, &name, &count, &points)) {
        // Failure keeps the same first two items, [0, ""], so a script can read the count and the
        // name without a special case.
        SetMixedArray(result, {0.0, 0.0}, {nullptr, ""});
        return;
    }
    // The second number is only a placeholder that makes room for the name. Without it the first
    // point value would land on item 1 and be hidden by the text.
    std::vector<double> numbers{double(count), 0.0};
    for (float p : points) numbers.push_back(double(p));
    SetMixedArray(result, numbers, {nullptr, name.c_str()});
}
// The slots under a point of the caller's pose; the list (cleared first) is the answer, the
// result stays undefined. Posing runs the caller's animation-update event, which may change or
// destroy the list: the names are gathered apart and the handle is looked up again after it.
BUILTIN(F_SkeletonFindSlot) {
    const float x = ParamF32(args, argc, 0), y = ParamF32(args, argc, 1);
    const int32_t handle = ParamI32(args, argc, 2);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    CInstance* inst = Instance_Of(self);
    {
        // This first lookup only asks whether the handle is good. The scope ends before posing, so
        // neither the lock nor a list pointer is held while the event runs.
        DsLockScope lock;
        if (!DsList_Get(handle)) return;
    }
    // The instance needs no null check, because SkeletonOf answers a skeleton only when
    // Instance_Of found an instance.
    CSkeletonSprite* data = SkeletonSpriteOf(Sprite_Get(inst->m_spriteIndex));
    if (!data) return;
    SkeletonPose pose = CInstance_SkeletonPose(inst, s);
    // Without an animation length the pose is frame 0.
    if (!(s->GetAnimationFrames(pose.sprite, 0) > 0)) pose.frame = 0.0f;
    // The names are collected in a local list that no script handle refers to, so the event cannot
    // reach it.
    CDS_List found;
    data->FindSlotAtPoint(s, nullptr, nullptr, pose, inst, x, y, &found);
    DsLockScope lock;
    // If the event destroyed the list, the names are dropped quietly. On the earlier returns the
    // script's list keeps its old contents.
    if (CDS_List* list = DsList_Get(handle)) list->Assign(&found);
}

// ---- sprite data ----

// The skeleton data of the sprite argument; null after "<name>: Sprite is not a Skeleton".
CSkeletonSprite* RequireSkeletonSprite(const RValue* args, int argc, const char* name) {
    CSkeletonSprite* data = SkeletonSpriteOf(Sprite_Get(ParamI32(args, argc, 0)));
    // The raise comes back to this function, so null still goes to the caller, which must stop on
    // it.
    if (!data) RaiseRuntimeError("%s: Sprite is not a Skeleton", name);
    return data;
}
// The listing method is a template argument, so the checks and the locking are written once. The
// value in done is the answer after filling: 1 for slot data, but -1 for the four other lists,
// whose scripts must look at the list itself.
template <void (CSkeletonSprite::*List)(CDS_List*) const>
void SpriteList(RValue& result, int argc, RValue* args, const char* name, double done) {
    SetReal(result, -1);
    CSkeletonSprite* data = RequireSkeletonSprite(args, argc, name);
    if (!data) return;
    const int32_t handle = ParamI32(args, argc, 1);
    // Taken after the sprite checks, so a raised error never happens under the lock, and held
    // while the method writes through the borrowed pointer.
    DsLockScope lock;
    CDS_List* list = DsList_Get(handle);
    if (!list) return;
    (data->*List)(list);
    SetReal(result, done);
}
BUILTIN(F_SkeletonAnimationList) {
    SpriteList<&CSkeletonSprite::ListAnimations>(result, argc, args, "skeleton_animation_list", -1);
}
BUILTIN(F_SkeletonSkinList) {
    SpriteList<&CSkeletonSprite::ListSkins>(result, argc, args, "skeleton_skin_list", -1);
}
BUILTIN(F_SkeletonBoneList) {
    SpriteList<&CSkeletonSprite::ListBones>(result, argc, args, "skeleton_bone_list", -1);
}
BUILTIN(F_SkeletonSlotList) {
    SpriteList<&CSkeletonSprite::ListSlots>(result, argc, args, "skeleton_slot_list", -1);
}
BUILTIN(F_SkeletonSlotData) {
    SpriteList<&CSkeletonSprite::GetSlotData>(result, argc, args, "skeleton_slot_map", 1);
}

// ---- drawing ----

struct Placement {
    // The order matches five consecutive script arguments, and ReadPlacement fills the fields by
    // position, so reordering them here would swap values silently.
    float x, y, xscale, yscale, angle;
};
// The reading starts at first and covers five places. Starting at 4 it uses arguments 4 to 8,
// which is why the colour follows at 9; the collision builtin starts at 3 and has its colour at 8.
Placement ReadPlacement(const RValue* args, int argc, int first) {
    return {ParamF32(args, argc, first), ParamF32(args, argc, first + 1), ParamF32(args, argc, first + 2),
            ParamF32(args, argc, first + 3), ParamF32(args, argc, first + 4)};
}

// draw_skeleton: the caller's own skeleton (skin, attachments, colours) when the sprite is the
// caller's sprite, else a temporary one.
BUILTIN(F_DrawSkeleton) {
    // This is the final answer as well: none of the four drawing builtins changes it after
    // drawing, so -1 does not signal a failure.
    SetReal(result, -1);
    const int32_t spriteIndex = ParamI32(args, argc, 0);
    std::string animation = ParamText(args, argc, 1);
    std::string skin = ParamText(args, argc, 2);
    // The frame is read as a whole number here, while draw_skeleton_instance reads a float and so
    // can be given a position between frames.
    const float frame = float(ParamI32(args, argc, 3));
    const Placement p = ReadPlacement(args, argc, 4);
    const uint32_t colour = ParamColour(args, argc, 9);
    const float alpha = ParamF32(args, argc, 10);
    CSkeletonSprite* data = SkeletonSpriteOf(Sprite_Get(spriteIndex));
    if (!data) return;
    CInstance* inst = Instance_Of(self);
    // The indices are compared first, so the caller's skeleton is not looked up, or made on first
    // use, when another sprite is being drawn. Null tells DrawPose to use a temporary one.
    CSkeletonInstance* own = inst && inst->m_spriteIndex == spriteIndex ? SkeletonOf(inst) : nullptr;
    data->DrawPose(animation.c_str(), skin.c_str(), frame, p.x, p.y, p.xscale, p.yscale, p.angle, colour,
                   alpha, own, CurrentDrawnInstance());
}
BUILTIN(F_DrawSkeletonTime) {
    SetReal(result, -1);
    const int32_t spriteIndex = ParamI32(args, argc, 0);
    std::string animation = ParamText(args, argc, 1);
    std::string skin = ParamText(args, argc, 2);
    const float time = ParamF32(args, argc, 3);
    const Placement p = ReadPlacement(args, argc, 4);
    const uint32_t colour = ParamColour(args, argc, 9);
    const float alpha = ParamF32(args, argc, 10);
    CSkeletonSprite* data = SkeletonSpriteOf(Sprite_Get(spriteIndex));
    if (!data) return;
    // Unlike DrawPose, this call is given no skeleton of the caller's, so the caller's own
    // attachments and slot colours are not passed along even when the sprite is its own.
    data->DrawAtTime(animation.c_str(), skin.c_str(), time, p.x, p.y, p.xscale, p.yscale, p.angle, colour,
                     alpha, CurrentDrawnInstance());
}
// Registered with four arguments, reads eleven: the ones not given read as undefined.
BUILTIN(F_DrawSkeletonInstance) {
    SetReal(result, -1);
    const int32_t id = ParamI32(args, argc, 0);
    std::string animation = ParamText(args, argc, 1);
    std::string skin = ParamText(args, argc, 2);
    const float frame = ParamF32(args, argc, 3);
    const Placement p = ReadPlacement(args, argc, 4);
    const uint32_t colour = ParamColour(args, argc, 9);
    const float alpha = ParamF32(args, argc, 10);
    // Negative ids are not looked up, so they end in the same console message as an id that no
    // instance has.
    CInstance* inst = id >= 0 ? Instance_FindById(id) : nullptr;
    if (!inst) {
        if (g_DebugConsole)
            g_DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    // The skeleton belongs to the instance named by the id, not to the caller, and it may be made
    // here if this is its first use.
    CSkeletonInstance* s = SkeletonOf(inst);
    if (!s) {
        if (g_DebugConsole)
            g_DebugConsole->Output(
                "skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // Drawing is a method of the sprite's data, so the data is taken from the sprite the instance
    // has now, while the skeleton passed along supplies the instance's own state.
    CSkeletonSprite* data = SkeletonSpriteOf(Sprite_Get(inst->m_spriteIndex));
    if (!data) return;
    data->DrawInstance(*s, animation.c_str(), skin.c_str(), frame, p.x, p.y, p.xscale, p.yscale, p.angle,
                       colour, alpha, CurrentDrawnInstance());
}
// The boxes are outlined in the colour given (at the draw alpha); the draw colour is kept.
BUILTIN(F_DrawSkeletonCollision) {
    SetReal(result, -1);
    const int32_t spriteIndex = ParamI32(args, argc, 0);
    std::string animation = ParamText(args, argc, 1);
    const float frame = ParamF32(args, argc, 2);
    const Placement p = ReadPlacement(args, argc, 3);
    const uint32_t colour = ParamColour(args, argc, 8);
    const CSprite* sprite = Sprite_Get(spriteIndex);
    CSkeletonSprite* data = SkeletonSpriteOf(sprite);
    if (!data) return;
    // The colour is saved only after the last early return, so no path can leave the function with
    // the draw colour changed.
    const uint32_t saved = GR_GetColour();
    GR_SetColour(colour);
    data->DrawCollision(animation.c_str(), frame, p.x, p.y, p.xscale, p.yscale, p.angle, colour, sprite,
                        CurrentDrawnInstance());
    // The draw colour is shared by all later drawing, so leaving this out would tint whatever the
    // script draws next.
    GR_SetColour(saved);
}

// Each row holds the script name, the handler and the registered argument count. Both spellings of
// colour share a handler, and the counts 0 and 1 of the two animation getters are what
// F_SkeletonAnimationGet tells apart, so they must stay different.
const BuiltinRow kRows[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2},
    {"skeleton_skin_set", F_SkeletonSkinSet, 2},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinMax, 0},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
    {"skeleton_find_slot", F_SkeletonFindSlot, 3},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_bone_list", F_SkeletonBoneList, 2},
    {"skeleton_slot_list", F_SkeletonSlotList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
};

}  // namespace

// This is the one function outside the unnamed namespace, so the handlers can be reached from
// other files only through the rows it registers.
void Builtins_RegisterSkeleton() { RegisterRows(kRows); }
