// The elements and instances that draw through sprites: an instance's default sprite, legacy
// tile blocks, sprite elements, tile elements and background elements (a tiled or stretched
// sprite, or without a sprite a fill of the whole target in the blend colour). Tiles are culled
// against the visible area by their own position; the layer offset is added only when drawing.
#include <cmath>

#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Matrix.h"
#include "room/Room_Class.h"
#include "room/Room_LayerDraw.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"

namespace {

// The whole target in one colour: identity matrices, culling off, a strip over clip space.
void FillTarget(uint32_t colour) {
    Matrix saved[3];
    for (int i = 0; i < 3; ++i) GR_D3D_GetMatrix(i, &saved[i]);
    Matrix identity;
    Matrix_SetIdentity(identity);
    GR_D3D_SetMatrices(&identity, &identity, &identity);
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(RS_CULLMODE, 0);
    if (auto* v = static_cast<Vertex16*>(GR_D3D_AllocVertices(kPrimTriangleStrip, GR_D3D_PlainTexture(), 16, 4))) {
        v[0] = Vertex16{-1.0f, 1.0f, 0.0f, colour};
        v[1] = Vertex16{1.0f, 1.0f, 0.0f, colour};
        v[2] = Vertex16{-1.0f, -1.0f, 0.0f, colour};
        v[3] = Vertex16{1.0f, -1.0f, 0.0f, colour};
    }
    GR_D3D_FlushBatch();
    GR_D3D_SetMatrices(&saved[2], &saved[0], &saved[1]);
    RenderStateManager::PopState();
}

// The sprite of a background element, tiled from the layer's position with the origin at (0, 0)
// for the draw; stretched to the room when asked. False: no such sprite (the fill draws instead).
bool DrawBackgroundSprite(const GRIntRect& area, CLayer* layer, const LayerBackgroundData* b) {
    CSprite* sprite = Sprite_Get(b->spriteIndex);
    if (!sprite) return false;
    float xscale = b->xscale, yscale = b->yscale;
    if (b->stretch && g_CurrentRoom) {
        xscale = float(g_CurrentRoom->width) / float(sprite->width);
        yscale = float(g_CurrentRoom->height) / float(sprite->height);
    }
    const int32_t xOrigin = sprite->xOrigin, yOrigin = sprite->yOrigin;
    sprite->xOrigin = sprite->yOrigin = 0;
    sprite->DrawTiled(int32_t(b->imageIndex), layer->m_xoffset, layer->m_yoffset, xscale, yscale, b->htiled,
                      b->vtiled, float(area.left), float(area.top), float(area.right - area.left),
                      float(area.bottom - area.top), b->blend, b->alpha);
    sprite->xOrigin = xOrigin;
    sprite->yOrigin = yOrigin;
    return true;
}

// Whether a tile's rectangle (at its own position, the layer offset not counted) meets the area.
bool MeetsArea(float x, float y, float w, float h, const GRIntRect& area) {
    float x1 = x, x2 = x + w, y1 = y, y2 = y + h;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return x2 >= float(area.left) && y2 >= float(area.top) && x1 <= float(area.right) && y1 <= float(area.bottom);
}

}  // namespace

void Room_DrawInstanceSprite(CInstance* inst) {
    const CSprite* sprite = Sprite_Get(inst->m_spriteIndex);
    if (!sprite) return;
    if (inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM) sprite->DrawInstanceSimple(inst);
    else sprite->DrawInstance(inst);
}

void LayerOldTiles_Draw(const GRIntRect& area, CLayer* layer, CLayerOldTilemapElement* element) {
    for (LegacyTileBlock* block = element->m_blocks.head; block; block = block->m_pNext) {
        for (int32_t i = 0; i < block->count; ++i) {
            const LegacyTile& t = block->tiles[i];
            const CSprite* sprite = t.visible ? Sprite_Get(t.backgroundIndex) : nullptr;
            if (!sprite || !MeetsArea(t.x, t.y, float(t.width) * t.xscale, float(t.height) * t.yscale, area)) continue;
            sprite->DrawPart(0, float(t.sourceLeft), float(t.sourceTop), float(t.width), float(t.height),
                             t.x + layer->m_xoffset, t.y + layer->m_yoffset, t.xscale, t.yscale, t.blend, t.alpha);
        }
    }
}

void LayerSprite_Draw(CLayer* layer, CLayerSpriteElement* e) {
    if (const CSprite* sprite = Sprite_Get(e->m_spriteIndex))
        sprite->Draw(e->m_imageIndex, e->m_x + layer->m_xoffset, e->m_y + layer->m_yoffset, e->m_imageScaleX,
                     e->m_imageScaleY, e->m_imageAngle, e->m_imageBlend, e->m_imageAlpha);
}

void LayerTile_Draw(const GRIntRect& area, CLayer* layer, CLayerTileElement* e) {
    const CSprite* sprite = e->m_visible ? Sprite_Get(e->m_index) : nullptr;
    if (!sprite || !MeetsArea(e->m_x, e->m_y, float(e->m_w) * e->m_xscale, float(e->m_h) * e->m_yscale, area)) return;
    sprite->DrawPart(0, float(e->m_xo), float(e->m_yo), float(e->m_w), float(e->m_h), e->m_x + layer->m_xoffset,
                     e->m_y + layer->m_yoffset, e->m_xscale, e->m_yscale, e->m_blend, e->m_alpha);
}

void LayerBackground_Draw(const GRIntRect& area, CLayer* layer, CLayerBackgroundElement* element) {
    const LayerBackgroundData* b = element->m_pBackground;
    if (!b || !b->visible) return;
    if (DrawBackgroundSprite(area, layer, b)) return;
    float a = b->alpha * 255.0f;
    if (!(a > 0.0f)) a = 0.0f;
    if (a > 255.0f) a = 255.0f;
    FillTarget(uint32_t(a) << 24 | (b->blend & 0xFFFFFFu));
}
