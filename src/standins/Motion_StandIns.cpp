// Least working bodies behind Motion_StandIns.h: skeleton tests give the answer the test set on
// the skeleton.
#include "sequence/Skeleton.h"

#include <cmath>

#include "runtime/Instance.h"

float CSequenceSpriteFramesTrack_GetFrameAt(const SpriteSequenceStandIn* sequence, float frame) {
    if (!sequence) return 0.0f;
    for (const SequenceSpriteKey& key : sequence->spriteFrames) {
        if (frame >= key.key && frame < key.key + key.length) return float(key.imageIndex);
    }
    return sequence->spriteFrames.empty() ? 0.0f : float(sequence->spriteFrames.back().imageIndex);
}

void SpriteSequence_UpdateHeadPosition(const SpriteSequenceStandIn* sequence, float* frame, float step, bool* finished) {
    *finished = false;
    const float length = sequence ? sequence->length : 0.0f;
    if (length <= 0.0f) return;
    switch (sequence->loopMode) {
        case 0:
            if (*frame >= length || *frame < 0.0f) {
                *frame = *frame < 0.0f ? 0.0f : length;
                *finished = true;
            }
            break;
        case 2:
            if (*frame >= length) *frame = 2.0f * length - *frame;
            else if (*frame < 0.0f) *frame = -*frame;
            break;
        default:
            *frame = std::fmod(*frame, length);
            if (*frame < 0.0f) *frame += length;
            break;
    }
    (void)step;
}

CInstance* g_SkeletonCurrentInstance = nullptr;
bool CSkeletonInstance::GetBoundingBox(int32_t box[4]) const {
    if (!standInHasBox) return false;
    box[0] = standInBox.left;
    box[1] = standInBox.top;
    box[2] = standInBox.right;
    box[3] = standInBox.bottom;
    return true;
}
bool CSkeletonInstance::CollidePoint(int32_t, int32_t) const { return standInCollideAnswer; }
bool CSkeletonInstance::CollideRectangle(int32_t, int32_t, int32_t, int32_t) const { return standInCollideAnswer; }
bool CSkeletonInstance::CollideEllipse(int32_t, int32_t, int32_t, int32_t) const { return standInCollideAnswer; }
bool CSkeletonInstance::CollideLine(int32_t, int32_t, int32_t, int32_t) const { return standInCollideAnswer; }
bool CSkeletonInstance::CollideSkeleton(const CSkeletonInstance* other) const {
    return standInCollideAnswer && other->standInCollideAnswer;
}
bool CSkeletonInstance::CollideSprite(const CSprite*, int32_t, const SpriteBox&, float, float, float, float,
                                      float) const {
    return standInCollideAnswer;
}

int32_t CSkeletonInstance_GetAnimationFrames(const CSkeletonInstance* skeleton, const CSprite*) {
    return skeleton ? skeleton->animationFrames : 0;
}
