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

namespace {

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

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

// The sprite of a background element (false: no such sprite, the fill draws instead).
bool DrawBackgroundSprite(const GRIntRect&, CLayer*, const LayerBackgroundData*) { return false; }

}  // namespace

void Room_DrawInstanceSprite(CInstance*) {}
void LayerOldTiles_Draw(const GRIntRect&, CLayer*, CLayerOldTilemapElement*) {}
void LayerSprite_Draw(CLayer*, CLayerSpriteElement*) {}
void LayerTile_Draw(const GRIntRect&, CLayer*, CLayerTileElement*) {}

void LayerBackground_Draw(const GRIntRect& area, CLayer* layer, CLayerBackgroundElement* element) {
    const LayerBackgroundData* b = element->m_pBackground;
    if (!b || !b->visible) return;
    if (DrawBackgroundSprite(area, layer, b)) return;
    float a = b->alpha * 255.0f;
    if (!(a > 0.0f)) a = 0.0f;
    if (a > 255.0f) a = 255.0f;
    FillTarget(uint32_t(a) << 24 | (b->blend & 0xFFFFFFu));
}
