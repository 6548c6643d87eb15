// Tile maps and single tiles. The fast path writes the visible cells straight into the vertex
// batch in runs (no draw call per tile); a tile set on a trimmed page entry takes the slow path,
// one general part draw per cell. A cell whose tile index is 0, or at or above the tile set's
// count, draws nothing: the frame table is never read past its end.
#include <algorithm>
#include <cmath>

#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "room/Room_LayerDraw.h"
#include "room/Room_Layers.h"
#include "sprites/Background.h"
#include "sprites/Sprite_Class.h"

namespace {

// The field order is the memory layout handed to the batch, so fields cannot be reordered or added
// without changing the format the batch expects.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// The allocations below pass 24 as a literal vertex size, so a change in the struct's size must
// stop the build here.
static_assert(sizeof(Vertex) == 24);

// How cells map into texture space, or the slow path's page ratios.
struct TileTexture {
    // When SetUp succeeds and this stays false, only the texture and the two ratios are filled in,
    // and cells must go through DrawSlow, not WriteQuad.
    bool fast = false;
    D3DTexture* texture = nullptr;
    float uStep = 0, vStep = 0, uBorder = 0, vBorder = 0, tileU = 0, tileV = 0, uOffset = 0, vOffset = 0;
    float ratioX = 1, ratioY = 1;  // page pixels per image pixel (slow path)
};

// False: nothing can be drawn (no live texture).
bool SetUp(const CBackground* ts, TileTexture* out) {
    const float bx = float(ts->m_tileBorderX), by = float(ts->m_tileBorderY);
    const float tw = float(ts->m_tileWidth), th = float(ts->m_tileHeight);
    // A texture of its own needs no page offset or ratio. With 16-pixel tiles, a border of 2 and a
    // width of 256, uStep is 20/256, so column 3 starts at (3 * 20 + 2)/256 = 62/256.
    if (!ts->m_texturePage && GR_Texture_Exists(ts->m_textureId)) {
        const TextureEntry* t = GR_Texture_Get(ts->m_textureId);
        const float w = float(t->width), h = float(t->height);
        out->fast = true;
        out->texture = t->texture;
        out->uStep = (2 * bx + tw) / w;
        out->vStep = (2 * by + th) / h;
        out->uBorder = bx / w;
        out->vBorder = by / h;
        out->tileU = tw / w;
        out->tileV = th / h;
        return out->texture != nullptr;
    }
    if (!ts->m_texturePage) return false;
    const TexturePageEntry e = TexturePageEntry::Read(ts->m_texturePage);
    const TextureEntry* t = GR_Texture_Get(e.texture);
    // The bounding sizes are divisors just below, so a zero must be turned away first.
    if (!t || !t->texture || e.boundingWidth == 0 || e.boundingHeight == 0) return false;
    out->texture = t->texture;
    // An image 256 wide stored 128 wide on its page gives 0.5.
    out->ratioX = float(e.sourceWidth) / float(e.boundingWidth);
    out->ratioY = float(e.sourceHeight) / float(e.boundingHeight);
    const bool trimmed = e.targetX != 0 || e.targetY != 0 || e.boundingWidth != e.targetWidth ||
                         e.boundingHeight != e.targetHeight;
    // Trimming breaks the even spacing of tiles across the page rectangle, so one step per column
    // would be wrong. Success is returned with fast still false.
    if (trimmed) return true;
    out->fast = true;
    out->uStep = (2 * bx + tw) * out->ratioX * t->recipWidth;
    out->vStep = (2 * by + th) * out->ratioY * t->recipHeight;
    out->uBorder = bx * out->ratioX * t->recipWidth;
    out->vBorder = by * out->ratioY * t->recipHeight;
    out->tileU = tw * out->ratioX * t->recipWidth;
    out->tileV = th * out->ratioY * t->recipHeight;
    out->uOffset = float(e.sourceX) * t->recipWidth;
    out->vOffset = float(e.sourceY) * t->recipHeight;
    return true;
}

// The cell drawn for a cell value at an animation frame; 0: nothing.
uint32_t DrawnTile(const CBackground* ts, uint32_t cell, uint32_t frame) {
    // The index bits alone choose the tile. A negative tile count is treated as 0, so every index
    // is then refused before FrameCell is called.
    const uint32_t index = cell & kTileIndexMask;
    if (index == 0 || index >= uint32_t(ts->m_tileCount > 0 ? ts->m_tileCount : 0)) return 0;
    return ts->FrameCell(index, frame);
}

// The tile gives the place in the texture, while the mirror, flip and rotate bits come from the
// map's cell, so an animated tile keeps the cell's orientation in every frame. The caller must
// have room for six vertices at v.
void WriteQuad(Vertex* v, const TileTexture& tt, const CBackground* ts, uint32_t tile, uint32_t cell, float x0,
               float y0, float z) {
    // At least one column, because it divides next: with 5 columns, tile 13 is column 3, row 2.
    const int32_t columns = ts->m_tileColumns > 0 ? ts->m_tileColumns : 1;
    const float column = float(tile % uint32_t(columns)), row = float(tile / uint32_t(columns));
    float left = column * tt.uStep + tt.uBorder + tt.uOffset, right = left + tt.tileU;
    float top = row * tt.vStep + tt.vBorder + tt.vOffset, bottom = top + tt.tileV;
    // Mirror and flip swap the texture edges before the corners are assigned, so they act on the
    // unrotated tile and the rotation comes last.
    if (cell & kTileMirror) std::swap(left, right);
    if (cell & kTileFlip) std::swap(top, bottom);
    // Corners top-left, top-right, bottom-left, bottom-right.
    float cu[4] = {left, right, left, right}, cv[4] = {top, top, bottom, bottom};
    // A clockwise quarter turn: the image's bottom-left goes to the top-left corner and its
    // top-left to the top-right. The positions stay put; just the texture coordinates move.
    if (cell & kTileRotate) {
        cu[0] = left, cv[0] = bottom;
        cu[1] = left, cv[1] = top;
        cu[2] = right, cv[2] = bottom;
        cu[3] = right, cv[3] = top;
    }
    const float x1 = x0 + float(ts->m_tileWidth), y1 = y0 + float(ts->m_tileHeight);
    const float px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
    // Two triangles, 0-1-2 and 2-1-3, share the diagonal from top-right to bottom-left.
    static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
    for (int k = 0; k < 6; ++k) v[k] = Vertex{cu[kOrder[k]], cv[kOrder[k]], 0xFFFFFFFFu, px[kOrder[k]], py[kOrder[k]], z};
}

void DrawSlow(const CBackground* ts, const TileTexture& tt, uint32_t tile, uint32_t cell, float x, float y) {
    const int32_t columns = ts->m_tileColumns > 0 ? ts->m_tileColumns : 1;
    const float column = float(tile % uint32_t(columns)), row = float(tile / uint32_t(columns));
    const float tw = float(ts->m_tileWidth), th = float(ts->m_tileHeight);
    const bool mirror = cell & kTileMirror, flip = cell & kTileFlip, rotate = cell & kTileRotate;
    // The offset is counted in image pixels, borders included, then scaled to page pixels: 62 at a
    // ratio of 0.5 becomes 31.
    const float left = (column * (2 * float(ts->m_tileBorderX) + tw) + float(ts->m_tileBorderX)) * tt.ratioX;
    const float top = (row * (2 * float(ts->m_tileBorderY) + th) + float(ts->m_tileBorderY)) * tt.ratioY;
    float dx, dy;
    // A negative scale or a quarter turn makes the tile extend backwards from its draw position,
    // so the position is shifted to bring it back into the cell. Mirrored, it runs left from x +
    // tw to x; rotated, its height lies along x, hence th in dx and tw in dy.
    if (!rotate) {
        dx = mirror ? tw : 0.0f;
        dy = flip ? th : 0.0f;
    } else {
        dx = flip ? 0.0f : th;
        dy = mirror ? tw : 0.0f;
    }
    // Dividing the scale by the ratio undoes the page scaling, so the tile is drawn at its image
    // size; mirror and flip turn the scale's sign, 1 - 2 * 1 = -1.
    ts->DrawGeneral(left, top, tw * tt.ratioX, th * tt.ratioY, x + dx, y + dy, (1.0f - 2.0f * float(mirror)) / tt.ratioX,
                    (1.0f - 2.0f * float(flip)) / tt.ratioY, rotate ? -90.0f : 0.0f, 0xFFFFFFFFu, 0xFFFFFFFFu,
                    0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f);
}

}  // namespace

// With a layer, the x, y and depth arguments are replaced by the layer's offset plus the element's
// position and the current draw depth; without one, the caller's values stand.
void Layer_DrawTileMap(const GRIntRect& area, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                       float depth) {
    const CBackground* ts = Background_Get(element->m_backgroundIndex);
    // The tile sizes divide in cellAt, so zero must not get past this point.
    if (!ts || !element->m_pTiles || ts->m_tileWidth <= 0 || ts->m_tileHeight <= 0) return;
    TileTexture tt;
    if (!SetUp(ts, &tt)) return;
    float z = depth;
    if (layer) {
        x = layer->m_xoffset + element->m_x;
        y = layer->m_yoffset + element->m_y;
        z = GR_GetDrawDepth();
    }
    // A bit missing from either mask is cleared in each cell before its index or orientation is
    // read.
    const uint32_t mask = element->m_tileMask & g_LayerPools.globalTileMask;
    // The fraction is dropped, so 2.7 shows frame 2; negative values and NaN give frame 0.
    const uint32_t frame = element->m_animationFrame > 0.0f ? uint32_t(element->m_animationFrame) : 0u;
    const int32_t tw = ts->m_tileWidth, th = ts->m_tileHeight;
    const int32_t width = element->m_mapWidth, height = element->m_mapHeight;
    // This path visits the whole map and does not use the area.
    if (!tt.fast) {
        for (int32_t row = 0; row < height; ++row)
            for (int32_t col = 0; col < width; ++col) {
                const uint32_t cell = element->m_pTiles[int64_t(row) * width + col] & mask;
                if (const uint32_t tile = DrawnTile(ts, cell, frame))
                    DrawSlow(ts, tt, tile, cell, x + float(int64_t(col) * tw), y + float(int64_t(row) * th));
            }
        return;
    }
    // The visible cells, worked out in doubles: draw_tilemap places the map wherever a script
    // says, far outside the int range (or at NaN, which shows nothing).
    const auto cellAt = [](int32_t edge, float origin, int32_t size, int32_t add, int32_t count) {
        // The end cells add 1 and are exclusive: with 32-pixel tiles at origin 0, edges 100 and
        // 200 give cells 3 up to 7. The cap at count is applied while still a double, so the
        // conversion to int cannot overflow.
        const double cell = std::floor((double(edge) - origin) / size) + add;
        return cell >= 0.0 ? int32_t(std::min(cell, double(count))) : 0;
    };
    const int32_t firstRow = cellAt(area.top, y, th, 0, height);
    const int32_t endRow = cellAt(area.bottom, y, th, 1, height);
    const int32_t firstCol = cellAt(area.left, x, tw, 0, width);
    const int32_t endCol = cellAt(area.right, x, tw, 1, width);
    if (firstRow >= endRow || firstCol >= endCol) return;
    // Six vertices make one tile, so a batch of 1000 vertices holds runs of 166.
    const int64_t runLimit = std::max<int64_t>(1, GR_D3D_GetMaxBatchVertices() / 6);
    // Counts the cells not yet passed, the current one included. The loop header lowers it, so
    // skipped cells count too and it stays an upper bound on the quads still needed.
    int64_t left = int64_t(endRow - firstRow) * (endCol - firstCol);
    Vertex* v = nullptr;
    int64_t room = 0;
    for (int32_t row = firstRow; row < endRow; ++row) {
        for (int32_t col = firstCol; col < endCol; ++col, --left) {
            const uint32_t cell = element->m_pTiles[int64_t(row) * width + col] & mask;
            const uint32_t tile = DrawnTile(ts, cell, frame);
            if (!tile) continue;
            // Space is reserved at the first drawn cell and again when a run is full, so a map
            // with nothing to draw reserves nothing.
            if (room == 0) {
                const int64_t n = std::min(left, runLimit);
                v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, tt.texture, 24, int(n * 6)));
                // No reserved space is outstanding here, since room is 0, so leaving needs no
                // give-back.
                if (!v) return;
                room = n;
            }
            WriteQuad(v, tt, ts, tile, cell, x + float(int64_t(col) * tw), y + float(int64_t(row) * th), z);
            v += 6;
            --room;
        }
    }
    // Empty cells leave the last run partly unwritten, and its tail must go back or the batch
    // would hold vertices nobody filled. Ten cells with three empty reserve 60, write 42 and
    // return 18.
    if (room > 0) GR_D3D_UnallocVertices(int(room * 6));
}

void Tile_Draw(CBackground* ts, uint32_t cell, int32_t frame, float x, float y, float depth) {
    // The frame count is the divisor of the remainder below.
    if (!ts || ts->m_framesPerTile <= 0) return;
    TileTexture tt;
    if (!SetUp(ts, &tt)) return;
    // A single tile belongs to no map, so the global mask alone applies.
    cell &= g_LayerPools.globalTileMask;
    // A negative frame counts back from the end, as frame numbers do everywhere.
    int32_t f = frame % ts->m_framesPerTile;
    // The remainder keeps the sign of the frame: with 4 frames, -1 stays -1 and becomes 3, while 9
    // is already 1.
    if (f < 0) f += ts->m_framesPerTile;
    const uint32_t tile = DrawnTile(ts, cell, uint32_t(f));
    if (!tile) return;
    if (!tt.fast) {
        DrawSlow(ts, tt, tile, cell, x, y);
        return;
    }
    // DrawnTile has already ruled out an empty tile, so all six vertices get written and none need
    // returning.
    auto* v = static_cast<Vertex*>(GR_D3D_AllocVertices(kPrimTriangleList, tt.texture, 24, 6));
    if (v) WriteQuad(v, tt, ts, tile, cell, x, y, depth);
}
