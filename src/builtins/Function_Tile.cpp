#include "room/Room_TileBuiltins.h"

#include <algorithm>
#include <cmath>

#include "gfx/GR_Frame.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_LayerDraw.h"
#include "runtime/Instance.h"
#include "sprites/Background.h"

using namespace layer_args;

namespace {

// ---- finding tile maps ----

CLayerTilemapElement* Tilemap(const RValue* args) {
    return ElementOfKind<CLayerTilemapElement>(args, 0, eLayerElement_Tilemap);
}

// What a cell builtin is called and how it reports: the warning when the map is missing, the
// error when it has no cells, the error when its tile set is missing (pixel builtins only).
struct CellBuiltin {
    const char* name;
    const char* corrupted;
    const char* noTileset;
    bool pixel;  // works in room pixels: a map on no layer counts as missing
};

const CellBuiltin kGet = {"tilemap_get", "tilemap_get() - tilemap element corrupted", nullptr, false};
const CellBuiltin kGetAtPixel = {"tilemap_get_at_pixel", "tilemap_get_at_pixel() - tilemap element corrupted",
                                 "tilemap_get_at_pixel() - could not find tileset for this map", true};
const CellBuiltin kSetAtPixel = {"tilemap_set_at_pixel",
                                 "tilemap_set_at_pixel() - tilemap element corrupted\n",
                                 "tilemap_set_at_pixel() - could not find tileset for this map\n", true};
const CellBuiltin kCellXAtPixel = {
    "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_x_at_pixel() - tilemap element corrupted",
    "tilemap_get_cell_x_at_pixel() - could not find tileset for this map", true};
const CellBuiltin kCellYAtPixel = {
    "tilemap_get_cell_y_at_pixel", "tilemap_get_cell_y_at_pixel() - tilemap element corrupted",
    "tilemap_get_cell_y_at_pixel() - could not find tileset for this map", true};

// The map of a cell builtin with cells, after its warning or error otherwise.
CLayerTilemapElement* CellTilemap(const RValue* args, const CellBuiltin& b) {
    CLayerTilemapElement* m = Tilemap(args);
    if (!m || (b.pixel && !m->m_pLayer)) {
        g_DebugConsole->Output("%s() - couldn't find specified tilemap\n", b.name);
        return nullptr;
    }
    if (!m->m_pTiles) {
        RaiseRuntimeError("%s", b.corrupted);
        return nullptr;
    }
    return m;
}

// The map's tile set, or the pixel builtin's error.
const CBackground* PixelTileset(const CLayerTilemapElement* m, const CellBuiltin& b) {
    const CBackground* ts = Background_Get(m->m_backgroundIndex);
    if (!ts) RaiseRuntimeError("%s", b.noTileset);
    return ts;
}

// The cell under the room pixel given by arguments xi and xi + 1, worked in single precision as
// drawing places the map; false when the pixel lies outside the map.
bool PixelToCell(const CLayerTilemapElement* m, const CBackground* ts, const RValue* args, int xi,
                 int32_t* column, int32_t* row) {
    const float left = m->m_x + m->m_pLayer->m_xoffset, top = m->m_y + m->m_pLayer->m_yoffset;
    const float px = ArgAsFloat(args, xi) - left, py = ArgAsFloat(args, xi + 1) - top;
    const float tw = float(ts->m_tileWidth), th = float(ts->m_tileHeight);
    if (!(px >= 0.0f && px < tw * float(m->m_mapWidth) && py >= 0.0f && py < th * float(m->m_mapHeight)))
        return false;
    // Single-precision rounding can reach the map's far edge (never past the int range).
    *column = int32_t(std::min(double(std::floor(px * (1.0f / tw))), double(INT32_MAX)));
    *row = int32_t(std::min(double(std::floor(py * (1.0f / th))), double(INT32_MAX)));
    return true;
}

int64_t ClampedCell(const CLayerTilemapElement* m, int32_t column, int32_t row) {
    column = std::clamp(column, 0, m->m_mapWidth - 1);
    row = std::clamp(row, 0, m->m_mapHeight - 1);
    return column + int64_t(row) * m->m_mapWidth;
}

// Whether the data's index, under the map's and the global mask, lies inside the tile set.
bool IndexInTileset(const CLayerTilemapElement* m, const CBackground* ts, uint32_t data) {
    const uint32_t index = m->m_tileMask & g_LayerPools.globalTileMask & data & kTileIndexMask;
    return int64_t(index) < int64_t(ts->m_tileCount);
}

// Tile data and cells are 32-bit patterns: a script gives them signed or unsigned.
uint32_t DataArg(const RValue* args, int i) { return uint32_t(ArgAsInt32(args, i)); }

void SetSigned(RValue& result, uint32_t bits) { SetReal(result, double(int32_t(bits))); }

// ---- tile map properties ----

template <typename Apply>
void TilemapSetter(RValue& result, int argc, const RValue* args, const char* name, Apply apply) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 2, name)) return;
    if (CLayerTilemapElement* m = Tilemap(args)) apply(m);
}

template <typename Read>
void TilemapGetter(RValue& result, int argc, const RValue* args, const char* name, Read read) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, name)) return;
    if (CLayerTilemapElement* m = Tilemap(args)) SetReal(result, read(m));
}

// The tile size of the map's tile set, or the error naming the builtin.
template <int32_t CBackground::*Field>
void TileSize(RValue& result, int argc, const RValue* args, const char* name) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, name)) return;
    CLayerTilemapElement* m = Tilemap(args);
    if (!m) return;
    const CBackground* ts = Background_Get(m->m_backgroundIndex);
    if (!ts) {
        RaiseRuntimeError("%s() - could not find tileset for this map", name);
        return;
    }
    SetReal(result, ts->*Field);
}

// ---- tile data ----

template <typename Change>
void TileData1(RValue& result, int argc, const RValue* args, const char* countError, Change change) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, countError)) return;
    SetReal(result, change(DataArg(args, 0)));
}

// Sets or clears one bit of the data by a flag read as a real.
void TileDataBit(RValue& result, int argc, const RValue* args, const char* countError, uint32_t bit) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, countError)) return;
    const uint32_t data = DataArg(args, 0);
    SetSigned(result, ArgAsReal(args, 1) > 0.5 ? data | bit : data & ~bit);
}

// ---- tile elements ----

CLayerTileElement* TileElement(const RValue* args) {
    return ElementOfKind<CLayerTileElement>(args, 0, eLayerElement_Tile);
}

// Most tile element builtins name themselves in double quotes in their count error.
bool CountIsQuoted(int argc, int expected, const char* name) {
    if (argc == expected) return true;
    RaiseRuntimeError("\"%s\"() - wrong number of arguments", name);
    return false;
}

template <typename Apply>
void TileSetter(RValue& result, int argc, const RValue* args, int expected, const char* name, Apply apply) {
    SetReal(result, -1);
    if (!CountIsQuoted(argc, expected, name)) return;
    if (CLayerTileElement* t = TileElement(args)) apply(t);
}

template <typename Read>
void TileGetter(RValue& result, int argc, const RValue* args, double preset, const char* name, Read read) {
    SetReal(result, -1);
    if (!CountIsQuoted(argc, 1, name)) return;
    SetReal(result, preset);
    if (CLayerTileElement* t = TileElement(args)) SetReal(result, read(t));
}

// The depth of the calling instance, at which draw_tile and draw_tilemap draw.
// A struct's method draws at depth 0, as code without an instance does.
float CallerDepth(CInstance* caller) {
    const CInstance* self = Instance_Of(caller);
    return self ? float(self->GetDepth()) : 0.0f;
}

}  // namespace

// ---- tile maps on layers ----

LAYER_BUILTIN(F_LayerTilemapGetId) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, "layer_tilemap_get_id")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    if (!layer->m_pName) return;
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        if (!e->m_pName || !Layer_NameEquals(e->m_pName, layer->m_pName)) continue;
        if (e->m_type == eLayerElement_Tilemap) SetReal(result, e->m_id);
        return;
    }
}

LAYER_BUILTIN(F_LayerTilemapExists) {
    SetReal(result, 0);
    if (!CountIsStandard(argc, 2, "layer_tilemap_exists")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const CLayerElementBase* e = ElementOnLayer(layer, args);
    if (e && e->m_type == eLayerElement_Tilemap) SetReal(result, 1);
}

LAYER_BUILTIN(F_LayerTilemapCreate) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        RaiseRuntimeError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    const int32_t tileset = ArgAsInt32(args, 3);
    const float x = ArgAsFloat(args, 1), y = ArgAsFloat(args, 2);
    const int32_t width = std::max(ArgAsInt32(args, 4), 1), height = std::max(ArgAsInt32(args, 5), 1);
    uint32_t* cells = Tilemap_NewCells(width, height);
    if (!cells) {
        RaiseRuntimeError("layer_tilemap_create() - tilemap too large");
        return;
    }
    CLayerTilemapElement* m = Layer_NewTilemapElement();
    m->m_backgroundIndex = tileset;
    m->m_x = x;
    m->m_y = y;
    m->m_mapWidth = width;
    m->m_mapHeight = height;
    m->m_pTiles = cells;
    SetReal(result, AddCreatedElement(room, layer, m));
}

LAYER_BUILTIN(F_LayerTilemapDestroy) { DestroyElement(result, argc, args, "layer_tilemap_destroy"); }

// ---- tile map properties ----

LAYER_BUILTIN(F_TilemapTileset) {
    TilemapSetter(result, argc, args, "tilemap_tileset",
                  [&](CLayerTilemapElement* m) { m->m_backgroundIndex = ArgAsInt32(args, 1); });
}
LAYER_BUILTIN(F_TilemapX) {
    TilemapSetter(result, argc, args, "tilemap_x",
                  [&](CLayerTilemapElement* m) { m->m_x = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_TilemapY) {
    TilemapSetter(result, argc, args, "tilemap_y",
                  [&](CLayerTilemapElement* m) { m->m_y = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_TilemapSetWidth) {
    TilemapSetter(result, argc, args, "tilemap_set_width", [&](CLayerTilemapElement* m) {
        if (!m->Resize(ArgAsInt32(args, 1), m->m_mapHeight))
            RaiseRuntimeError("tilemap_set_width() - tilemap too large");
    });
}
LAYER_BUILTIN(F_TilemapSetHeight) {
    TilemapSetter(result, argc, args, "tilemap_set_height", [&](CLayerTilemapElement* m) {
        if (!m->Resize(m->m_mapWidth, ArgAsInt32(args, 1)))
            RaiseRuntimeError("tilemap_set_height() - tilemap too large");
    });
}
LAYER_BUILTIN(F_TilemapGetTileset) {
    TilemapGetter(result, argc, args, "tilemap_get_tileset",
                  [](const CLayerTilemapElement* m) { return double(m->m_backgroundIndex); });
}
LAYER_BUILTIN(F_TilemapGetX) {
    TilemapGetter(result, argc, args, "tilemap_get_x",
                  [](const CLayerTilemapElement* m) { return double(m->m_x); });
}
LAYER_BUILTIN(F_TilemapGetY) {
    TilemapGetter(result, argc, args, "tilemap_get_y",
                  [](const CLayerTilemapElement* m) { return double(m->m_y); });
}
LAYER_BUILTIN(F_TilemapGetWidth) {
    TilemapGetter(result, argc, args, "tilemap_get_width",
                  [](const CLayerTilemapElement* m) { return double(m->m_mapWidth); });
}
LAYER_BUILTIN(F_TilemapGetHeight) {
    TilemapGetter(result, argc, args, "tilemap_get_height",
                  [](const CLayerTilemapElement* m) { return double(m->m_mapHeight); });
}
LAYER_BUILTIN(F_TilemapGetTileWidth) {
    TileSize<&CBackground::m_tileWidth>(result, argc, args, "tilemap_get_tile_width");
}
LAYER_BUILTIN(F_TilemapGetTileHeight) {
    TileSize<&CBackground::m_tileHeight>(result, argc, args, "tilemap_get_tile_height");
}

LAYER_BUILTIN(F_TilemapGetFrame) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, "tilemap_get_frame")) return;
    if (const CLayerTilemapElement* m = Tilemap(args))
        SetReal(result, m->m_animationFrame);
    else
        g_DebugConsole->Output("tilemap_get_frame() - couldn't find specified tilemap\n");
}

// ---- masks ----

LAYER_BUILTIN(F_TilemapSetGlobalMask) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, "tilemap_set_global_mask")) return;
    g_LayerPools.globalTileMask = ArgAsUInt32(args, 0);
}

// Registered without arguments: whatever it is given, it answers.
void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, g_LayerPools.globalTileMask);
}

LAYER_BUILTIN(F_TilemapSetMask) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 2, "tilemap_set_mask")) return;
    if (CLayerTilemapElement* m = Tilemap(args))
        m->m_tileMask = ArgAsUInt32(args, 1);
    else
        g_DebugConsole->Output("tilemap_set_mask() - couldn't find specified tilemap\n");
}

LAYER_BUILTIN(F_TilemapGetMask) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, "tilemap_get_mask")) return;
    if (const CLayerTilemapElement* m = Tilemap(args))
        SetReal(result, m->m_tileMask);
    else
        g_DebugConsole->Output("tilemap_get_mask() - couldn't find specified tilemap\n");
}

// ---- cells ----

LAYER_BUILTIN(F_TilemapGet) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 3, "tilemap_get")) return;
    const CLayerTilemapElement* m = CellTilemap(args, kGet);
    if (!m) return;
    const int32_t x = ArgAsInt32(args, 1), y = ArgAsInt32(args, 2);
    if (x < 0 || x >= m->m_mapWidth || y < 0 || y >= m->m_mapHeight) return;
    SetReal(result, m->m_pTiles[x + int64_t(y) * m->m_mapWidth]);
}

LAYER_BUILTIN(F_TilemapSet) {
    SetReal(result, 0);
    if (!CountIs(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    CLayerTilemapElement* m = Tilemap(args);
    if (!m) {
        g_DebugConsole->Output("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (!m->m_pTiles) {
        g_DebugConsole->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const uint32_t data = DataArg(args, 1);
    const int32_t x = ArgAsInt32(args, 2), y = ArgAsInt32(args, 3);
    if (x < 0 || x >= m->m_mapWidth || y < 0 || y >= m->m_mapHeight) return;
    const CBackground* ts = Background_Get(m->m_backgroundIndex);
    if (ts && !IndexInTileset(m, ts, data)) {
        g_DebugConsole->Output("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    m->m_pTiles[x + int64_t(y) * m->m_mapWidth] = data;
    SetReal(result, 1);
}

LAYER_BUILTIN(F_TilemapGetAtPixel) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 3, kGetAtPixel.name)) return;
    const CLayerTilemapElement* m = CellTilemap(args, kGetAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kGetAtPixel);
    int32_t column = 0, row = 0;
    if (ts && PixelToCell(m, ts, args, 1, &column, &row))
        SetReal(result, m->m_pTiles[ClampedCell(m, column, row)]);
}

LAYER_BUILTIN(F_TilemapSetAtPixel) {
    SetReal(result, 0);
    if (!CountIsStandard(argc, 4, kSetAtPixel.name)) return;
    CLayerTilemapElement* m = CellTilemap(args, kSetAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kSetAtPixel);
    if (!ts) return;
    const uint32_t data = DataArg(args, 1);
    int32_t column = 0, row = 0;
    if (!PixelToCell(m, ts, args, 2, &column, &row)) return;
    if (!IndexInTileset(m, ts, data)) {
        g_DebugConsole->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    m->m_pTiles[ClampedCell(m, column, row)] = data;
    SetReal(result, 1);
}

LAYER_BUILTIN(F_TilemapGetCellXAtPixel) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 3, kCellXAtPixel.name)) return;
    const CLayerTilemapElement* m = CellTilemap(args, kCellXAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kCellXAtPixel);
    int32_t column = 0, row = 0;
    if (ts && PixelToCell(m, ts, args, 1, &column, &row)) SetReal(result, column);
}

LAYER_BUILTIN(F_TilemapGetCellYAtPixel) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 3, kCellYAtPixel.name)) return;
    const CLayerTilemapElement* m = CellTilemap(args, kCellYAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kCellYAtPixel);
    int32_t column = 0, row = 0;
    if (ts && PixelToCell(m, ts, args, 1, &column, &row)) SetReal(result, row);
}

LAYER_BUILTIN(F_TilemapClear) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 2, "tilemap_clear")) return;
    CLayerTilemapElement* m = Tilemap(args);
    if (!m || !m->m_pLayer) return;
    if (!m->m_pTiles) {
        RaiseRuntimeError("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t data = DataArg(args, 1);
    std::fill_n(m->m_pTiles, int64_t(m->m_mapWidth) * m->m_mapHeight, data);
}

// ---- drawing ----

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 5, "draw_tile")) return;
    CBackground* ts = Background_Get(ArgAsInt32(args, 0));
    if (!ts) {
        g_DebugConsole->Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = DataArg(args, 1);
    if (int64_t(data & kTileIndexMask) >= int64_t(ts->m_tileCount)) {
        g_DebugConsole->Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = ArgAsInt32(args, 2);
    const float x = ArgAsFloat(args, 3), y = ArgAsFloat(args, 4);
    Tile_Draw(ts, data, frame, x, y, CallerDepth(self));
}

void F_DrawTilemap(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 3, "draw_tilemap")) return;
    CLayerTilemapElement* m = Tilemap(args);
    if (!m) {
        g_DebugConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (!m->m_pTiles) {
        RaiseRuntimeError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    const float x = ArgAsFloat(args, 1), y = ArgAsFloat(args, 2);
    // Only the cells in view are written, unless culling is off (drawing onto a surface).
    GRIntRect area = {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
    if (!g_SpriteCullingOff) {
        GR_UpdateViewBounds();
        area = GR_GetViewBounds();
    }
    Layer_DrawTileMap(area, nullptr, m, x, y, CallerDepth(self));
}

// ---- tile data ----

LAYER_BUILTIN(F_TileSetEmpty) {
    TileData1(result, argc, args, "tile_set_empty() - wrong number of arguments",
              [](uint32_t d) { return double(int32_t(d & ~kTileIndexMask)); });
}
LAYER_BUILTIN(F_TileSetIndex) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 2, "tile_set_index")) return;
    const uint32_t data = DataArg(args, 0);
    SetSigned(result, (data & ~kTileIndexMask) | DataArg(args, 1));
}
LAYER_BUILTIN(F_TileSetFlip) {
    TileDataBit(result, argc, args, "tile_set_flip() - wrong number of arguments", kTileFlip);
}
LAYER_BUILTIN(F_TileSetMirror) {
    TileDataBit(result, argc, args, "tile_set_mirror() - wrong number of arguments", kTileMirror);
}
LAYER_BUILTIN(F_TileSetRotate) {
    TileDataBit(result, argc, args, "tile_set_rotate() - wrong number of arguments", kTileRotate);
}
LAYER_BUILTIN(F_TileGetEmpty) {
    TileData1(result, argc, args, "tilemap_tile_get_empty() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileIndexMask) == 0 ? 1.0 : 0.0; });
}
LAYER_BUILTIN(F_TileGetIndex) {
    TileData1(result, argc, args, "tilemap_tile_get_index() - wrong number of arguments",
              [](uint32_t d) { return double(d & kTileIndexMask); });
}
LAYER_BUILTIN(F_TileGetFlip) {
    TileData1(result, argc, args, "tilemap_tile_get_flip() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileFlip) ? 1.0 : 0.0; });
}
LAYER_BUILTIN(F_TileGetMirror) {
    TileData1(result, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileMirror) ? 1.0 : 0.0; });
}
LAYER_BUILTIN(F_TileGetRotate) {
    TileData1(result, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileRotate) ? 1.0 : 0.0; });
}

// ---- tile elements ----

LAYER_BUILTIN(F_LayerTileExists) {
    SetReal(result, 0);
    if (argc != 1 && argc != 2) {
        RaiseRuntimeError("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (argc == 1) {
        if (ElementArg(room, args, 0)) SetReal(result, 1);
        return;
    }
    const CLayer* layer = LayerArg(room, args, 0);
    if (!layer) return;
    const CLayerElementBase* e = ElementOnLayer(layer, args);
    if (e && e->m_type == eLayerElement_Tile) SetReal(result, 1);
}

LAYER_BUILTIN(F_LayerTileCreate) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 8, "layer_tile_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element leaves its pool, so a type error takes nothing.
    const int32_t image = ArgAsInt32(args, 3);
    const float x = ArgAsFloat(args, 1), y = ArgAsFloat(args, 2);
    const int32_t left = ArgAsInt32(args, 4), top = ArgAsInt32(args, 5);
    const int32_t width = ArgAsInt32(args, 6), height = ArgAsInt32(args, 7);
    CLayerTileElement* t = Layer_NewTileElement();
    t->m_index = image;
    t->m_x = x;
    t->m_y = y;
    t->m_xo = left;
    t->m_yo = top;
    t->m_w = width;
    t->m_h = height;
    t->m_visible = true;
    SetReal(result, AddCreatedElement(room, layer, t));
}

LAYER_BUILTIN(F_LayerTileDestroy) { DestroyElement(result, argc, args, "layer_tile_destroy"); }

LAYER_BUILTIN(F_LayerTileChange) {
    TileSetter(result, argc, args, 2, "layer_tile_change",
               [&](CLayerTileElement* t) { t->m_index = ArgAsInt32(args, 1); });
}
LAYER_BUILTIN(F_LayerTileX) {
    TileSetter(result, argc, args, 2, "layer_tile_x",
               [&](CLayerTileElement* t) { t->m_x = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerTileY) {
    TileSetter(result, argc, args, 2, "layer_tile_y",
               [&](CLayerTileElement* t) { t->m_y = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerTileXScale) {
    TileSetter(result, argc, args, 2, "layer_tile_xscale",
               [&](CLayerTileElement* t) { t->m_xscale = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerTileYScale) {
    TileSetter(result, argc, args, 2, "layer_tile_yscale",
               [&](CLayerTileElement* t) { t->m_yscale = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerTileAlpha) {
    TileSetter(result, argc, args, 2, "layer_tile_alpha",
               [&](CLayerTileElement* t) { t->m_alpha = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerTileBlend) {
    // Read as a float, as every colour up to 0xFFFFFF survives; the integer part is the colour.
    TileSetter(result, argc, args, 2, "layer_tile_blend",
               [&](CLayerTileElement* t) { t->m_blend = uint32_t(TruncateToInt64(ArgAsFloat(args, 1))); });
}
LAYER_BUILTIN(F_LayerTileVisible) {
    // Anything but 0 shows the tile, NaN included.
    TileSetter(result, argc, args, 2, "layer_tile_visible",
               [&](CLayerTileElement* t) { t->m_visible = !(ArgAsReal(args, 1) == 0.0); });
}

LAYER_BUILTIN(F_LayerTileRegion) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 5, "layer_tile_region")) return;
    CLayerTileElement* t = TileElement(args);
    if (!t) return;
    t->m_xo = ArgAsInt32(args, 1);
    t->m_yo = ArgAsInt32(args, 2);
    t->m_w = ArgAsInt32(args, 3);
    t->m_h = ArgAsInt32(args, 4);
}

LAYER_BUILTIN(F_LayerTileGetSprite) {
    TileGetter(result, argc, args, -1, "layer_tile_get_sprite",
               [](const CLayerTileElement* t) { return double(t->m_index); });
}
LAYER_BUILTIN(F_LayerTileGetX) {
    TileGetter(result, argc, args, 0, "layer_tile_get_x",
               [](const CLayerTileElement* t) { return double(t->m_x); });
}
LAYER_BUILTIN(F_LayerTileGetY) {
    TileGetter(result, argc, args, 0, "layer_tile_get_y",
               [](const CLayerTileElement* t) { return double(t->m_y); });
}
LAYER_BUILTIN(F_LayerTileGetXScale) {
    TileGetter(result, argc, args, 1, "layer_tile_get_xscale",
               [](const CLayerTileElement* t) { return double(t->m_xscale); });
}
LAYER_BUILTIN(F_LayerTileGetYScale) {
    TileGetter(result, argc, args, 1, "layer_tile_get_yscale",
               [](const CLayerTileElement* t) { return double(t->m_yscale); });
}
LAYER_BUILTIN(F_LayerTileGetAlpha) {
    TileGetter(result, argc, args, 0, "layer_tile_get_alpha",
               [](const CLayerTileElement* t) { return double(t->m_alpha); });
}
LAYER_BUILTIN(F_LayerTileGetBlend) {
    TileGetter(result, argc, args, 0, "layer_tile_get_blend",
               [](const CLayerTileElement* t) { return double(t->m_blend); });
}
LAYER_BUILTIN(F_LayerTileGetVisible) {
    TileGetter(result, argc, args, 0, "layer_tile_get_visible",
               [](const CLayerTileElement* t) { return t->m_visible ? 1.0 : 0.0; });
}

LAYER_BUILTIN(F_LayerTileGetRegion) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, "layer_tile_get_region")) return;
    const CLayerTileElement* t = TileElement(args);
    if (!t) return;
    const double region[4] = {double(t->m_xo), double(t->m_yo), double(t->m_w), double(t->m_h)};
    CreateRealArray(&result, 4, region);
}

// ---- sequences ----

LAYER_BUILTIN(F_SequenceInstanceExists) {
    SetReal(result, 0);
    if (!CountIsStandard(argc, 1, "sequence_instance_exists")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    const int32_t sequence = ArgAsInt32(args, 0);
    for (int32_t i = 0; i < room->m_SequenceElements.count; ++i) {
        const CLayerElementBase* e = Layer_FindElement(room, room->m_SequenceElements.items[i]);
        if (e && e->m_type == eLayerElement_Sequence &&
            static_cast<const CLayerSequenceElement*>(e)->m_sequenceIndex == sequence) {
            SetReal(result, 1);
            return;
        }
    }
}
