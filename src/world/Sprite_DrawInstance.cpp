// The instance forms of sprite drawing: an instance's sprite at its position, scales, angle,
// blend colour and alpha, with its image index (truncated) as the frame. They live with the world
// because the image index is the instance's to give (it rescales a skeleton's frames); the quads
// are the sprite's own draws (gfx/Sprite_Draw.cpp). The instance's position is culled before the
// frame is chosen. A skeletal sprite poses and draws the instance's skeleton for its frame (y
// down), with the instance as the one being drawn, so that its animation's events reach it; while
// it does, the instance is the one CurrentDrawnInstance names (the poses its events ask for hand
// it on). Main thread only.
#include <cmath>

#include "platform/MathUtil.h"
#include "runtime/Instance.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/Sprite_Class.h"
#include "world/InstanceTree.h"

namespace {
CInstance* g_CurrentDrawnInstance = nullptr;

void DrawSkeletal(const CSprite* sprite, CInstance* inst) {
    CSkeletonInstance* skeleton = inst->GetSkeleton();
    if (!skeleton) return;
    float frame = inst->GetImageIndex();
    if (sprite->frameCount < 1 || (sprite->sequence && frame < 0.0f)) return;
    if (sprite->skeleton) {
        SpriteProfilerScope scope(SPRITE_STAGE_DRAW);
        // The frame is taken round the animation's length first, as the instance poses it.
        CSkeletonInstance* own = skeleton->GetSkeleton() ? skeleton : nullptr;
        if (own) {
            const float frames = own->GetAnimationFrames(sprite, 0);
            if (frames > 0) frame = PositiveFmod(frame, frames);
        }
        CInstance* const previous = g_CurrentDrawnInstance;
        g_CurrentDrawnInstance = inst;
        sprite->skeleton->Draw(frame, inst->m_x, inst->m_y, inst->m_imageXScale, inst->m_imageYScale,
                               inst->m_imageAngle, inst->m_imageBlend, inst->m_imageAlpha, inst, own);
        g_CurrentDrawnInstance = previous;
    }
    // The pose moved the bounding boxes: the instance box and its place in the collision index
    // follow (nothing else marks an animation that stays in place).
    int32_t box[4];
    if (skeleton == inst->m_pSkeleton && skeleton->LastBoundingBox(box) &&
        (box[0] != inst->m_bboxLeft || box[1] != inst->m_bboxTop || box[2] != inst->m_bboxRight ||
         box[3] != inst->m_bboxBottom)) {
        const int32_t old[4] = {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
        inst->m_bboxLeft = box[0];
        inst->m_bboxTop = box[1];
        inst->m_bboxRight = box[2];
        inst->m_bboxBottom = box[3];
        InstanceTree_Update(inst, old);
    }
}
// The image index truncated toward zero, then wrapped (floor and truncation agree once the
// fraction is gone).
int32_t InstanceFrame(const CSprite* sprite, CInstance* inst) {
    return sprite->WrapFrame(std::trunc(double(inst->GetImageIndex())));
}
}  // namespace

CInstance* CurrentDrawnInstance() { return g_CurrentDrawnInstance; }

void CSprite::DrawInstance(CInstance* inst) const {
    if (inst && kind == SPRITE_SKELETAL) {
        DrawSkeletal(this, inst);
        return;
    }
    if (!inst || frameCount < 1) return;
    SpriteProfilerScope scope(SPRITE_STAGE_DRAW);
    const float xscale = inst->m_imageXScale, yscale = inst->m_imageYScale;
    if (Culled(inst->m_x, inst->m_y, CullRadius(xscale, yscale))) return;
    if (kind == SPRITE_VECTOR) {
        DrawVectorFrame(InstanceFrame(this, inst), float(xOrigin), float(yOrigin), inst->m_x, inst->m_y,
                        xscale, yscale, inst->m_imageAngle, inst->m_imageBlend, inst->m_imageAlpha);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    DrawFrame(InstanceFrame(this, inst), inst->m_x, inst->m_y, xscale, yscale, inst->m_imageAngle,
              inst->m_imageBlend, inst->m_imageAlpha, "Error attempting to draw sprite (3) %s\n",
              "Error attempting to draw sprite (4) %s\n");
}

void CSprite::DrawInstanceSimple(CInstance* inst) const {
    if (inst && kind == SPRITE_SKELETAL) {
        DrawSkeletal(this, inst);
        return;
    }
    if (!inst) return;
    SpriteProfilerScope scope(SPRITE_STAGE_DRAW_SIMPLE);
    if (Culled(inst->m_x, inst->m_y, float(boundingRadius)) || frameCount < 1) return;
    if (kind == SPRITE_VECTOR) {
        DrawVectorFrame(InstanceFrame(this, inst), float(xOrigin), float(yOrigin), inst->m_x, inst->m_y, 1.0f,
                        1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    DrawFrameSimple(InstanceFrame(this, inst), inst->m_x, inst->m_y,
                    "Error attempting to draw sprite (9) %s\n", "Error attempting to draw sprite (8) %s\n");
}
