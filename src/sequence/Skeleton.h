// Least working forms of what instance motion, image animation and the collision tests call in
// modules not built yet: skeleton state and embedded sprite sequences (the sprite table, the
// path registry and the spatial index are the real ones of src/sprites, src/motion and
// world/InstanceTree.h). Each keeps the interface its module will give; the "StandIn" functions
// fill the tables for tests and go away with the stand-in. Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MathUtil.h"

class CInstance;

// ---- embedded sprite sequences ----
struct SequenceSpriteKey {
    float key;     // start in sequence frames
    float length;  // in sequence frames
    int32_t imageIndex;
    bool hasChannel = true;  // false: the keyframe stores no channel (it names no image)
};
// A message keyframe: its position and the messages of each stored channel, channels in order.
struct SequenceMessageKey {
    float key;
    std::vector<std::vector<std::string>> channels;
};
enum SequenceSpeedType : int32_t { SEQ_SPEED_PER_SECOND = 0, SEQ_SPEED_PER_FRAME = 1 };
struct SpriteSequenceStandIn {
    int32_t index = -1;  // the sequence's asset index
    float length = 0.0f;
    float playbackSpeed = 1.0f;
    int32_t speedType = SEQ_SPEED_PER_FRAME;
    int32_t loopMode = 1;  // 0 once, 1 loop, 2 ping-pong
    // The head of the track list (the track read last): whether it is a sprite-frames track, and
    // that track's keyframes in order.
    bool firstTrackIsSpriteFrames = true;
    std::vector<SequenceSpriteKey> spriteFrames;
    // The message keyframes in order (empty: the sequence has none).
    std::vector<SequenceMessageKey> messages;
};
// Whether the head of the sequence's track list is a sprite-frames track with keys.
inline bool Sequence_HasSpriteFrameKeys(const SpriteSequenceStandIn* sequence) {
    return sequence && sequence->firstTrackIsSpriteFrames && !sequence->spriteFrames.empty();
}
// The sequence frame that shows image index i (a sequence with sprite-frame keys): the key at
// PositiveFmod(i, key count) truncated, its start plus the fraction times its length.
inline float Sequence_FrameForImage(const SpriteSequenceStandIn* sequence, float imageIndex) {
    const float p = PositiveFmod(imageIndex, float(sequence->spriteFrames.size()));
    size_t k = size_t(std::trunc(p));
    if (k >= sequence->spriteFrames.size()) k = sequence->spriteFrames.size() - 1;
    const SequenceSpriteKey& key = sequence->spriteFrames[k];
    return key.key + (p - std::trunc(p)) * key.length;
}
// The image index that the sprite-frames track shows at a frame.
float CSequenceSpriteFramesTrack_GetFrameAt(const SpriteSequenceStandIn* sequence, float frame);
// Applies the loop mode at the sequence's ends; finished is set when a "once" sequence ends.
void SpriteSequence_UpdateHeadPosition(const SpriteSequenceStandIn* sequence, float* frame, float step, bool* finished);

// ---- sprites ----
// The real registry and sprite class (Sprite_Get, Sprite_Exists, CSprite, PreciseCollision).
#include "sprites/Sprite_Main.h"

// ---- skeleton state ----
struct CSkeletonInstance {
    explicit CSkeletonInstance(const CSprite* sprite) : animationFrames(sprite->skeletonAnimationFrames) {}
    float frame = 0.0f;
    int32_t animationFrames;
    // The pose's box (stand-in: set by tests) and the answer of every skeleton collision.
    bool standInHasBox = false;
    SpriteBox standInBox{0, 0, 0, 0};
    bool standInCollideAnswer = true;

    // Fills the instance box for the current pose; false when it cannot.
    bool GetBoundingBox(int32_t box[4]) const;
    bool CollidePoint(int32_t x, int32_t y) const;
    bool CollideRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideSkeleton(const CSkeletonInstance* other) const;
    bool CollideSprite(const CSprite* sprite, int32_t frame, const SpriteBox& box, float x, float y, float xscale,
                       float yscale, float angle) const;
};
// The instance the skeleton system works for while it computes a box.
extern CInstance* g_SkeletonCurrentInstance;
// The current animation's length in frames.
int32_t CSkeletonInstance_GetAnimationFrames(const CSkeletonInstance* skeleton, const CSprite* sprite);

// ---- paths ----
// The real registry and path class (PathTable_Get, CPath).
#include "motion/Path_Registry.h"
