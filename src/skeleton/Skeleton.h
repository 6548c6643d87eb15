// The skeletal layer: skeletal sprites' shared data (Skeleton_Sprite.h) and each instance's own
// posed skeleton (CSkeletonInstance), drawn straight into the graphics batch. The layer lies above
// graphics and the sprites; the world and the builtins call it. Whom a pose works for (the
// instance being drawn) and which way world y points are given with each pose, never kept in
// the layer. Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MathUtil.h"
#include "sprites/Sprite_Main.h"

class CInstance;
class CDS_List;

namespace skeleton {
class Skeleton;
class SkeletonData;
class AnimationState;
class AnimationStateData;
struct Animation;
struct RegionAttachment;
class Atlas;
class SkeletonBounds;
}  // namespace skeleton

// What a collision test poses a skeleton for: the instance's frame, position, scales and angle,
// and its sprite (null: none), whose speed turns frames into seconds.
// `drawn` is the instance whose own sprite is being drawn (null: none): the animation events a
// pose passes go to it. Collision tests always pose y down, as drawing shows the skeleton.
struct SkeletonPose {
    float frame = 0.0f, x = 0.0f, y = 0.0f, xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
    const CSprite* sprite = nullptr;
    CInstance* drawn = nullptr;
};

// What a skeleton instance asks of the modules above it (the game installs it at start-up; the
// defaults answer 30 frames per second and run no event).
struct SkeletonInstanceHost {
    bool (*newerFormat)();  // the game's data is of the newer format
    double (*roomSpeed)();  // the current room's speed, 30 without a room
    double (*gameFps)();    // the game clock's frames per second
    // Runs the instance's own event (type, subtype) as self and other.
    void (*performEvent)(CInstance* instance, int32_t type, int32_t subtype);
    const CSprite* (*spriteOf)(CInstance* instance);  // the instance's sprite, or null
};
extern SkeletonInstanceHost g_SkeletonInstanceHost;

// An instance's posed skeleton: its own pose and animation state over the sprite's shared data,
// driven by the instance's frame number. Main thread only.
class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const CSprite* sprite);
    // An instance over skeleton data directly (the drawing roads' temporary instances).
    explicit CSkeletonInstance(const skeleton::SkeletonData* data);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    float frame = 0.0f;         // the frame of the last pose
    int32_t stepDirection = 0;  // +1, -1 or 0: the way the last frame change went
    bool drawCollision = false;
    bool force = false;  // the next pose recomputes even when nothing changed

    // Becomes a copy of the source, posed where the source last was (events to `drawn`).
    void CopyFrom(const CSkeletonInstance& source, CInstance* drawn);
    // Poses the skeleton for the frame and transform; null without a skeleton. With an instance,
    // its animation-update event runs before the world transform. The animation events the pose
    // passes go to `drawn`, the instance whose own sprite is being drawn (null: nobody hears
    // them). With `yDown` world y grows downwards, as on the screen: mirrored about the
    // skeleton's y.
    skeleton::Skeleton* UpdateWorld(float frame, float x, float y, float xscale, float yscale, float angle,
                                    CInstance* instance, const CSprite* sprite, CInstance* drawn, bool yDown);
    bool SelectAnimation(const char* name);
    bool SetAnimationExt(const char* name, int32_t track);
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float seconds);
    const char* GetAnimationName(int32_t track) const;
    float GetAnimationFrames(const CSprite* sprite, int32_t track) const;
    float GetAnimationFrame(int32_t track) const;
    void SetAnimationFrame(int32_t track, float frame);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;
    // The frames of the animation's keys of that event; empty (with a warning) when there are none.
    std::vector<float> GetEventFrames(const char* animation, const char* event) const;
    void SetSkin(const char* name);
    const char* GetSkinName() const;

    skeleton::Skeleton* GetSkeleton() const { return m_skeleton; }
    // The animation last made current on track 0 (null: none).
    const skeleton::Animation* CurrentAnimation() const { return m_current; }

    // ---- attachments, slots and bones ----
    // A region attachment over a texture rectangle (texture coordinates left, top, right,
    // bottom), kept with its one-page atlas in the created list; colour as red, green, blue,
    // alpha, each limited to 0..1. False without a skeleton.
    bool CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                          int32_t height, float uLeft, float vTop, float uRight, float vBottom, float x,
                          float y, float xscale, float yscale, float rotation, const float colour[4]);
    // An attachment showing frame `image` of a bitmap sprite (see the messages in the source).
    bool CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t image, float xorigin,
                                    float yorigin, float xscale, float yscale, float rotation,
                                    uint32_t colour, float alpha);
    // The first created attachment of that name, or null.
    const skeleton::RegionAttachment* FindCreatedAttachment(const char* name) const;
    // The attachment's name when a skin of the data (in data order) has one of that name for the
    // slot, or a created one has it; null otherwise.
    const char* FindSlotAttachment(const char* slot, const char* attachment) const;
    // Current skin, then the other skins, then (alone with createdOnly) the created attachments;
    // a null name empties the slot; an unknown name leaves it.
    void SetSlotAttachment(const char* slot, const char* attachment, bool createdOnly);
    const char* GetAttachment(const char* slot) const;  // "" for a missing or empty slot
    float GetSlotAlpha(const char* slot) const;         // 1 for a missing slot
    void SetSlotAlpha(const char* slot, float alpha);
    // 0xFF000000 | blue << 16 | green << 8 | red; -1 for a missing slot.
    int64_t GetSlotColour(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);  // 0xBBGGRR; alpha kept
    // Appends one map {"name", "bone", "attachment"} per slot, in slot order.
    void GetSlotData(CDS_List* list) const;
    // Bone maps (ds_map handles); false when the bone or the map does not exist.
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    int32_t CreatedAttachmentCount() const { return int32_t(m_created.size()); }
    const skeleton::AnimationState* GetState() const { return m_state; }
    const skeleton::AnimationStateData* GetStateData() const { return m_stateData; }

    // ---- bounds and collisions (the bounding-box attachments of the pose) ----
    // The instance box {left, top, right, bottom} of the pose: false when the last pose showed
    // no box; else poses (for pose.drawn, so its animation-update event runs) and
    // gives the box around the polygons, each side plus 0.5 truncated.
    bool GetBoundingBox(int32_t box[4], const SkeletonPose& pose);
    // The same box as the last pose left it, without posing; false when it showed no box.
    bool LastBoundingBox(int32_t box[4]) const;
    // The box as floats after a world transform of the current pose (no animation applied).
    bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
    int32_t GetNumBounds();
    // Box `index`: its attachment name, point count and x, y pairs; false outside the boxes.
    bool GetBounds(int32_t index, std::string* name, int32_t* count, std::vector<float>* points);
    // Each test poses first; a skeleton without box polygons collides with nothing. A shape lying
    // inside a polygon (or a polygon inside the rectangle) collides as a crossing does.
    bool CollidePoint(const SkeletonPose& pose, int32_t x, int32_t y);
    bool CollideRectangle(const SkeletonPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool CollideEllipse(const SkeletonPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool CollideLine(const SkeletonPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance* other, const SkeletonPose& otherPose);
    // Against a sprite's mask over the overlap box (the other instance's box).
    bool CollideSprite(const SkeletonPose& pose, const CSprite* sprite, int32_t image, const SpriteBox& box,
                       float x, float y, float xscale, float yscale, float angle);
    const skeleton::SkeletonBounds* Bounds() const { return m_bounds; }

private:
    void Init(const skeleton::SkeletonData* data);
    void Dispose();
    // Sets the animation on the track, looping; on track 0 it becomes the current one and, without
    // a mix, the frame goes back to 0. True when track 0 mixes into it.
    bool Start(const skeleton::Animation* animation, int32_t track);
    // The frame rate that turns frames into seconds, and the game speed.
    double Fps(const CSprite* sprite) const;
    double GameSpeed() const;
    void DeliverEvents(CInstance* drawn);
    // A y-down pose for the collision tests.
    skeleton::Skeleton* Pose(const SkeletonPose& pose, CInstance* instance);

    float m_rootScaleX = 1.0f, m_rootScaleY = 1.0f;
    skeleton::Skeleton* m_skeleton = nullptr;
    const skeleton::Animation* m_current = nullptr;
    skeleton::AnimationState* m_state = nullptr;
    skeleton::AnimationStateData* m_stateData = nullptr;
    skeleton::SkeletonBounds* m_bounds = nullptr;
    const skeleton::SkeletonData* m_data = nullptr;
    // Created attachments and the one-page atlas each was made over, in creation order.
    std::vector<skeleton::RegionAttachment*> m_created;
    std::vector<skeleton::Atlas*> m_createdAtlases;
};
// Deletes a skeleton instance an instance lets go of (its sprite changed, it is freed). While an
// instance event runs inside a pose, whose callers may still hold it, it is kept instead until
// CSkeletonInstance_FreeRetired, which the step calls at its start.
void CSkeletonInstance_Release(CSkeletonInstance* skeleton);
void CSkeletonInstance_FreeRetired();
int32_t CSkeletonInstance_RetiredCount();
// The current animation's length in frames (0 without one).
float CSkeletonInstance_GetAnimationFrames(const CSkeletonInstance* skeleton, const CSprite* sprite);

// Puts the layer's own state back as at start: the retired skeletons freed, the slot blend-mode
// switch off, the tint-black look-up forgotten, the pending page images and the last file error
// cleared, and the instance host back to its defaults.
void Skeleton_ResetState();
