// The instance forms of sprite drawing: an instance's sprite at its position, scales, angle,
// blend colour and alpha, with its image index (truncated) as the frame. They live with the world
// because the image index is the instance's to give (it rescales a skeleton's frames); the quads
// are the sprite's own draws (gfx/Sprite_Draw.cpp). The instance's position is culled before the
// frame is chosen. Main thread only.
#include <cmath>

#include "runtime/Instance.h"
#include "sprites/Sprite_Class.h"

namespace {
// The image index truncated toward zero, then wrapped (floor and truncation agree once the
// fraction is gone).
int32_t InstanceFrame(const CSprite* sprite, CInstance* inst) {
    return sprite->WrapFrame(std::trunc(double(inst->GetImageIndex())));
}
}  // namespace

void CSprite::DrawInstance(CInstance* inst) const {
    if (!inst || frameCount < 1) return;
    SpriteProfilerScope scope(SPRITE_STAGE_DRAW);
    const float xscale = inst->m_imageXScale, yscale = inst->m_imageYScale;
    if (Culled(inst->m_x, inst->m_y, CullRadius(xscale, yscale))) return;
    if (kind == SPRITE_VECTOR) {
        DrawVectorFrame(InstanceFrame(this, inst), float(xOrigin), float(yOrigin), inst->m_x, inst->m_y, xscale, yscale,
                        inst->m_imageAngle, inst->m_imageBlend, inst->m_imageAlpha);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    DrawFrame(InstanceFrame(this, inst), inst->m_x, inst->m_y, xscale, yscale, inst->m_imageAngle, inst->m_imageBlend,
              inst->m_imageAlpha, "Error attempting to draw sprite (3) %s\n", "Error attempting to draw sprite (4) %s\n");
}

void CSprite::DrawInstanceSimple(CInstance* inst) const {
    if (!inst) return;
    SpriteProfilerScope scope(SPRITE_STAGE_DRAW_SIMPLE);
    if (Culled(inst->m_x, inst->m_y, float(boundingRadius)) || frameCount < 1) return;
    if (kind == SPRITE_VECTOR) {
        DrawVectorFrame(InstanceFrame(this, inst), float(xOrigin), float(yOrigin), inst->m_x, inst->m_y, 1.0f, 1.0f,
                        0.0f, 0xFFFFFFFFu, 1.0f);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    DrawFrameSimple(InstanceFrame(this, inst), inst->m_x, inst->m_y, "Error attempting to draw sprite (9) %s\n",
                    "Error attempting to draw sprite (8) %s\n");
}
