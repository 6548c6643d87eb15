// The tile family (tilemap_*, tile_*, tileset_get_name, layer_tilemap_*, layer_tile_*, draw_tile,
// draw_tilemap): tile maps (cells by cell or by room pixel, size, position, tile set, masks,
// frame), tile data (a cell value's index and mirror, flip and rotate bits), tile elements (a
// rectangle of an image placed on a layer), the creation, lookup and destruction of tile maps on
// layers, and the drawing of a tile or a tile map outside the room's own drawing. They act on the
// target room and follow the layer builtins' common rules (LayerArgs.h); Builtins_RegisterLayer
// registers them in the table's fixed order, with the graphics family's two tile-set queries.
// Main thread only.
#include <algorithm>
#include <cmath>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Layer.h"
#include "builtins/LayerArgs.h"
#include "gfx/GR_Frame.h"
#include "platform/Console.h"
#include "room/Room_Class.h"
#include "room/Room_LayerDraw.h"
#include "runtime/Instance.h"
#include "sprites/Background.h"
#include "vm/Code_Convert.h"

namespace {

// ---- finding tile maps ----

CLayerTilemapElement* Tilemap(const RValue* args, int argc) {
    // Callers test the result for null: argument 0 may name no element, or one that isn't a tile
    // map. What a missing map means is up to them, from silence to a console line.
    return ElementOfKind<CLayerTilemapElement>(args, argc, 0, eLayerElement_Tilemap);
}

// What a cell builtin is called and how it reports: the warning when the map is missing, the
// error when it has no cells, the error when its tile set is missing (pixel builtins only).
struct CellBuiltin {
    // Goes into the missing-map warning and, for the pixel builtins, into the argument count check
    // too.
    const char* name;
    // Raised through "%s" exactly as written, so a line break at its end belongs to the message.
    const char* corrupted;
    // Null for tilemap_get alone, which works in cells and doesn't go through PixelTileset. A new
    // pixel builtin must fill it in, since it is formatted with "%s" when the tile set is missing.
    const char* noTileset;
    bool pixel;  // works in room pixels: a map on no layer counts as missing
};

// No tile set text: cell coordinates need no tile size, so this builtin also reads maps whose tile
// set doesn't exist.
const CellBuiltin kGet = {"tilemap_get", "tilemap_get() - tilemap element corrupted", nullptr, false};
const CellBuiltin kGetAtPixel = {"tilemap_get_at_pixel", "tilemap_get_at_pixel() - tilemap element corrupted",
                                 "tilemap_get_at_pixel() - could not find tileset for this map", true};
// Both texts end with a line break, unlike those of the reading builtins; scripts that compare
// error text would notice a change.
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
CLayerTilemapElement* CellTilemap(const RValue* args, int argc, const CellBuiltin& b) {
    CLayerTilemapElement* m = Tilemap(args, argc);
    // PixelToCell reads the layer's offsets through m_pLayer, so a pixel builtin has to stop here
    // for a map on no layer. tilemap_get leaves the flag false and can still read such a map.
    if (!m || (b.pixel && !m->m_pLayer)) {
        g_DebugConsole->Output("%s() - couldn't find specified tilemap\n", b.name);
        return nullptr;
    }
    // The cells are indexed without another null check by the builtins that call this. tilemap_set
    // treats the same state as a mere console line, which is why it does its own lookup instead of
    // coming through here.
    if (!m->m_pTiles) {
        RaiseRuntimeError("%s", b.corrupted);
        return nullptr;
    }
    return m;
}

// The map's tile set, or the pixel builtin's error.
const CBackground* PixelTileset(const CLayerTilemapElement* m, const CellBuiltin& b) {
    // The map holds an index, not a pointer, so the tile set is looked up at each call and may be
    // missing even though the map exists. The caller must still test for null after the error is
    // raised.
    const CBackground* ts = Background_Get(m->m_backgroundIndex);
    if (!ts) RaiseRuntimeError("%s", b.noTileset);
    return ts;
}

// The cell under the room pixel given by arguments xi and xi + 1, worked in single precision as
// drawing places the map; false when the pixel lies outside the map.
bool PixelToCell(const CLayerTilemapElement* m, const CBackground* ts, const RValue* args, int argc, int xi,
                 int32_t* column, int32_t* row) {
    // The map's corner in the room is its own position plus its layer's offset. With m_x 100 and a
    // layer offset of 20 the left edge is at 120, so room pixel 150 lies 30 pixels in; with tiles
    // 16 wide, 30 / 16 = 1.875 gives column 1.
    const float left = m->m_x + m->m_pLayer->m_xoffset, top = m->m_y + m->m_pLayer->m_yoffset;
    const float px = ParamF32(args, argc, xi) - left, py = ParamF32(args, argc, xi + 1) - top;
    // Converted to float before the multiplications below, so that tile size times map size can't
    // overflow an integer.
    const float tw = float(ts->m_tileWidth), th = float(ts->m_tileHeight);
    // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison,
    // counts as outside. The left and top edges are inside, the right and bottom ones outside. A
    // tile width or height of 0 also ends here, because nothing is both at least 0 and below 0, so
    // the divisions further down don't see a zero.
    if (!(px >= 0.0f && px < tw * float(m->m_mapWidth) && py >= 0.0f && py < th * float(m->m_mapHeight)))
        return false;
    // Single-precision rounding can reach the map's far edge (never past the int range).
    *column = int32_t(std::min(double(std::floor(px * (1.0f / tw))), double(INT32_MAX)));
    *row = int32_t(std::min(double(std::floor(py * (1.0f / th))), double(INT32_MAX)));
    // After rounding, a column may equal the map's width, or a row its height. Code that indexes
    // the cells with them must go through ClampedCell.
    return true;
}

// Turns a column and row into an index into the row-by-row cell array, pulling both into the map
// first. In a map 10 wide and 5 high, column 10 of row 2 becomes column 9, which is index 9 + 2 *
// 10 = 29. Both sizes must be at least 1, or std::clamp gets an upper bound below its lower one; a
// pixel that passed PixelToCell guarantees that.
int64_t ClampedCell(const CLayerTilemapElement* m, int32_t column, int32_t row) {
    column = std::clamp(column, 0, m->m_mapWidth - 1);
    row = std::clamp(row, 0, m->m_mapHeight - 1);
    // Widened to 64 bits before multiplying, as the index of a large map may not fit in 32.
    return column + int64_t(row) * m->m_mapWidth;
}

// Whether the data's index, under the map's and the global mask, lies inside the tile set.
bool IndexInTileset(const CLayerTilemapElement* m, const CBackground* ts, uint32_t data) {
    // Index bits cleared in either mask don't count, so a script can keep its own data in them
    // without failing the range check. The mirror, flip and rotate bits drop out through
    // kTileIndexMask.
    const uint32_t index = m->m_tileMask & g_LayerPools.globalTileMask & data & kTileIndexMask;
    // Indices start at 0: with a tile count of 5, index 4 passes and 5 fails. Comparing in 64 bits
    // keeps the unsigned index and the signed count from being mixed.
    return int64_t(index) < int64_t(ts->m_tileCount);
}

// Tile data and cells are 32-bit patterns: a script gives them signed or unsigned.
uint32_t DataArg(const RValue* args, int argc, int i) { return uint32_t(ParamI32(args, argc, i)); }

// Answers with the pattern read as a signed number, so data with its top bit set comes out
// negative: 0x80000001 gives -2147483647. The cell getters give the same bits as 2147483649, and
// DataArg accepts both forms.
void SetSigned(RValue& result, uint32_t bits) { SetReal(result, double(int32_t(bits))); }

// ---- tile map properties ----

template <typename Apply>
void TilemapSetter(RValue& result, int argc, const RValue* args, const char* name, Apply apply) {
    // The preset isn't replaced on success, so a tile map setter answers -1 whether or not it
    // changed anything.
    SetReal(result, -1);
    if (!CountIs(argc, 2, name)) return;
    // A missing map is passed over in silence. The callbacks read their value from argument 1
    // themselves, which is why the count is checked before they run.
    if (CLayerTilemapElement* m = Tilemap(args, argc)) apply(m);
}

// Shared body of the plain getters: `read` turns a found map into a double. On a wrong count or a
// missing map the -1 stays, and for a position that can't be told apart from a real value of -1.
template <typename Read>
void TilemapGetter(RValue& result, int argc, const RValue* args, const char* name, Read read) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, name)) return;
    if (CLayerTilemapElement* m = Tilemap(args, argc)) SetReal(result, read(m));
}

// The tile size of the map's tile set, or the error naming the builtin.
template <int32_t CBackground::*Field>
void TileSize(RValue& result, int argc, const RValue* args, const char* name) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, name)) return;
    CLayerTilemapElement* m = Tilemap(args, argc);
    // A missing map quietly leaves -1, while a map whose tile set is missing raises an error
    // below.
    if (!m) return;
    const CBackground* ts = Background_Get(m->m_backgroundIndex);
    if (!ts) {
        RaiseRuntimeError("%s() - could not find tileset for this map", name);
        return;
    }
    // Field is a template argument, so the width and height builtins share this body and differ in
    // the member they name.
    SetReal(result, ts->*Field);
}

// ---- tile data ----

template <typename Change>
void TileData1(RValue& result, int argc, const RValue* args, const char* countError, Change change) {
    // Shared body of the one-argument data builtins. They work on the number alone and touch no
    // map, so a script must write the changed value back with a cell builtin.
    SetReal(result, -1);
    if (!CountIsElse(argc, 1, countError)) return;
    SetReal(result, change(DataArg(args, argc, 0)));
}

// Sets or clears one bit of the data by a flag read as a real.
void TileDataBit(RValue& result, int argc, const RValue* args, const char* countError, uint32_t bit) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 2, countError)) return;
    const uint32_t data = DataArg(args, argc, 0);
    // A flag of exactly 0.5 clears the bit, as does NaN, for which the comparison is false; 1 sets
    // it. The other bits, the index included, come through unchanged.
    SetSigned(result, ParamReal(args, argc, 1) > 0.5 ? data | bit : data & ~bit);
}

// ---- tile elements ----

CLayerTileElement* TileElement(const RValue* args, int argc) {
    // The tile element counterpart of Tilemap: an element of another type is not handed to the
    // tile code, which would read the wrong fields.
    return ElementOfKind<CLayerTileElement>(args, argc, 0, eLayerElement_Tile);
}

// `expected` counts the element as well as the values, so a setter of one value passes 2. The
// answer stays -1 in all cases, and a missing tile is passed over in silence.
template <typename Apply>
void TileSetter(RValue& result, int argc, const RValue* args, int expected, const char* name, Apply apply) {
    SetReal(result, -1);
    if (!CountIsQuoted(argc, expected, name)) return;
    if (CLayerTileElement* t = TileElement(args, argc)) apply(t);
}

// Works with two defaults: a wrong argument count leaves -1, while a correct call on a missing
// tile answers `preset`. layer_tile_get_xscale thus gives 1 and layer_tile_get_x gives 0 when
// there is no such tile.
template <typename Read>
void TileGetter(RValue& result, int argc, const RValue* args, double preset, const char* name, Read read) {
    SetReal(result, -1);
    if (!CountIsQuoted(argc, 1, name)) return;
    // Set after the count check, so that the preset isn't given for a malformed call.
    SetReal(result, preset);
    if (CLayerTileElement* t = TileElement(args, argc)) SetReal(result, read(t));
}

// The depth of the calling instance, at which draw_tile and draw_tilemap draw.
// A struct's method draws at depth 0, as code without an instance does.
float CallerDepth(CInstance* caller) {
    const CInstance* self = Instance_Of(caller);
    return self ? float(self->GetDepth()) : 0.0f;
}

// ---- tile maps on layers ----

BUILTIN(F_LayerTilemapGetId) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_tilemap_get_id")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // The map is found by the layer's name, so a layer without one can't match and the answer
    // stays -1.
    if (!layer->m_pName) return;
    // Looks for the element that shares the layer's own name. Elements with no name are skipped
    // before the comparison.
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        if (!e->m_pName || !Layer_NameEquals(e->m_pName, layer->m_pName)) continue;
        if (e->m_type == eLayerElement_Tilemap) SetReal(result, e->m_id);
        // The search ends at the first element with that name, whatever its type. If it isn't a
        // tile map the answer is -1, even when a tile map of the same name comes later in the
        // list.
        return;
    }
}

BUILTIN(F_LayerTilemapExists) {
    // A yes or no builtin, so its failures answer 0 rather than the -1 used by most of its
    // neighbours.
    SetReal(result, 0);
    if (!CountIs(argc, 2, "layer_tilemap_exists")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const CLayerElementBase* e = ElementOnLayer(layer, args, argc);
    // The type is checked as well, so an element of another kind on that layer answers 0.
    if (e && e->m_type == eLayerElement_Tilemap) SetReal(result, 1);
}

BUILTIN(F_LayerTilemapCreate) {
    SetReal(result, -1);
    if (!CountIs(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) {
        RaiseRuntimeError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // Arguments are read before anything is allocated, so an argument of the wrong type leaves no
    // cells or element behind.
    const int32_t tileset = ParamI32(args, argc, 3);
    const float x = ParamF32(args, argc, 1), y = ParamF32(args, argc, 2);
    // Sizes below 1 are raised to 1: a request for 0 by -4 makes a map of one cell. This keeps the
    // map's sizes within what ClampedCell needs.
    const int32_t width = std::max(ParamI32(args, argc, 4), 1), height = std::max(ParamI32(args, argc, 5), 1);
    // The cells come before the element, so when they can't be had the builtin can return with
    // nothing to undo.
    uint32_t* cells = Tilemap_NewCells(width, height);
    if (!cells) {
        RaiseRuntimeError("layer_tilemap_create() - tilemap too large");
        return;
    }
    CLayerTilemapElement* m = Layer_NewTilemapElement();
    // Stored as given, without checking that the tile set exists; builtins that need it look it up
    // when they run.
    m->m_backgroundIndex = tileset;
    m->m_x = x;
    m->m_y = y;
    m->m_mapWidth = width;
    m->m_mapHeight = height;
    // From here on the element holds the cell block, whose length must agree with the width and
    // height set above, since every index is worked out from them.
    m->m_pTiles = cells;
    // The element joins the layer after its fields are filled in, so the layer doesn't get a
    // half-built map.
    SetReal(result, AddCreatedElement(room, layer, m));
}

// layer_tile_destroy runs through the same helper; the two builtins differ just in the name they
// pass on.
BUILTIN(F_LayerTilemapDestroy) { DestroyElement(result, argc, args, "layer_tilemap_destroy"); }

// ---- tile map properties ----

BUILTIN(F_TilemapTileset) {
    // The cells keep their values when the tile set changes, and their indices aren't checked
    // against the new set's tile count here.
    TilemapSetter(result, argc, args, "tilemap_tileset",
                  [&](CLayerTilemapElement* m) { m->m_backgroundIndex = ParamI32(args, argc, 1); });
}
BUILTIN(F_TilemapX) {
    // Positions are kept in single precision, so a script that stores 0.1 reads back about
    // 0.1000000015 from tilemap_get_x.
    TilemapSetter(result, argc, args, "tilemap_x",
                  [&](CLayerTilemapElement* m) { m->m_x = ParamF32(args, argc, 1); });
}
BUILTIN(F_TilemapY) {
    TilemapSetter(result, argc, args, "tilemap_y",
                  [&](CLayerTilemapElement* m) { m->m_y = ParamF32(args, argc, 1); });
}
BUILTIN(F_TilemapSetWidth) {
    TilemapSetter(result, argc, args, "tilemap_set_width", [&](CLayerTilemapElement* m) {
        // Passes the current height so that one dimension changes at a time. The result is -1
        // either way; a size that can't be met shows up as the raised error.
        if (!m->Resize(ParamI32(args, argc, 1), m->m_mapHeight))
            RaiseRuntimeError("tilemap_set_width() - tilemap too large");
    });
}
BUILTIN(F_TilemapSetHeight) {
    TilemapSetter(result, argc, args, "tilemap_set_height", [&](CLayerTilemapElement* m) {
        // Mirrors tilemap_set_width: the width is passed back unchanged.
        if (!m->Resize(m->m_mapWidth, ParamI32(args, argc, 1)))
            RaiseRuntimeError("tilemap_set_height() - tilemap too large");
    });
}
BUILTIN(F_TilemapGetTileset) {
    // Gives the stored index even if no tile set has it any more, so it needs no lookup and can't
    // raise the missing tile set error.
    TilemapGetter(result, argc, args, "tilemap_get_tileset",
                  [](const CLayerTilemapElement* m) { return double(m->m_backgroundIndex); });
}
BUILTIN(F_TilemapGetX) {
    TilemapGetter(result, argc, args, "tilemap_get_x",
                  [](const CLayerTilemapElement* m) { return double(m->m_x); });
}
BUILTIN(F_TilemapGetY) {
    TilemapGetter(result, argc, args, "tilemap_get_y",
                  [](const CLayerTilemapElement* m) { return double(m->m_y); });
}
BUILTIN(F_TilemapGetWidth) {
    TilemapGetter(result, argc, args, "tilemap_get_width",
                  [](const CLayerTilemapElement* m) { return double(m->m_mapWidth); });
}
BUILTIN(F_TilemapGetHeight) {
    TilemapGetter(result, argc, args, "tilemap_get_height",
                  [](const CLayerTilemapElement* m) { return double(m->m_mapHeight); });
}
BUILTIN(F_TilemapGetTileWidth) {
    TileSize<&CBackground::m_tileWidth>(result, argc, args, "tilemap_get_tile_width");
}
BUILTIN(F_TilemapGetTileHeight) {
    TileSize<&CBackground::m_tileHeight>(result, argc, args, "tilemap_get_tile_height");
}

BUILTIN(F_TilemapGetFrame) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "tilemap_get_frame")) return;
    // Written out instead of using TilemapGetter, because a missing map is reported on the console
    // here.
    if (const CLayerTilemapElement* m = Tilemap(args, argc))
        SetReal(result, m->m_animationFrame);
    else
        g_DebugConsole->Output("tilemap_get_frame() - couldn't find specified tilemap\n");
}

// ---- masks ----

BUILTIN(F_TilemapSetGlobalMask) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "tilemap_set_global_mask")) return;
    // One value shared by all maps. IndexInTileset combines it with the map's own mask, so an
    // index bit counts when both have it set.
    g_LayerPools.globalTileMask = ParamU32(args, argc, 0);
}

// Registered without arguments: whatever it is given, it answers.
BUILTIN(F_TilemapGetGlobalMask) { SetReal(result, g_LayerPools.globalTileMask); }

BUILTIN(F_TilemapSetMask) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "tilemap_set_mask")) return;
    // Changing the mask leaves the stored cells as they are; it changes which index bits the later
    // range checks look at.
    if (CLayerTilemapElement* m = Tilemap(args, argc))
        m->m_tileMask = ParamU32(args, argc, 1);
    else
        g_DebugConsole->Output("tilemap_set_mask() - couldn't find specified tilemap\n");
}

BUILTIN(F_TilemapGetMask) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "tilemap_get_mask")) return;
    if (const CLayerTilemapElement* m = Tilemap(args, argc))
        SetReal(result, m->m_tileMask);
    else
        g_DebugConsole->Output("tilemap_get_mask() - couldn't find specified tilemap\n");
}

// ---- cells ----

BUILTIN(F_TilemapGet) {
    SetReal(result, -1);
    if (!CountIs(argc, 3, "tilemap_get")) return;
    const CLayerTilemapElement* m = CellTilemap(args, argc, kGet);
    if (!m) return;
    const int32_t x = ParamI32(args, argc, 1), y = ParamI32(args, argc, 2);
    // A cell outside the map is not an error: the answer is simply -1.
    if (x < 0 || x >= m->m_mapWidth || y < 0 || y >= m->m_mapHeight) return;
    // Cells are unsigned, so a real cell value is never negative and -1 can only mean that nothing
    // was read. The value is the full stored pattern with no mask applied. In a map 10 wide, x 3
    // and y 2 read index 3 + 2 * 10 = 23.
    SetReal(result, m->m_pTiles[x + int64_t(y) * m->m_mapWidth]);
}

BUILTIN(F_TilemapSet) {
    // The answer tells whether the cell was written: 0 for every early return, 1 at the end.
    SetReal(result, 0);
    if (!CountIsElse(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    // Uses the plain lookup rather than CellTilemap, since a map without cells gets a console line
    // here instead of a raised error.
    CLayerTilemapElement* m = Tilemap(args, argc);
    if (!m) {
        g_DebugConsole->Output("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (!m->m_pTiles) {
        g_DebugConsole->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const uint32_t data = DataArg(args, argc, 1);
    const int32_t x = ParamI32(args, argc, 2), y = ParamI32(args, argc, 3);
    // Coordinates outside the map return 0 without a message, and before the tile set is looked
    // at.
    if (x < 0 || x >= m->m_mapWidth || y < 0 || y >= m->m_mapHeight) return;
    const CBackground* ts = Background_Get(m->m_backgroundIndex);
    // Without a tile set there is no count to compare with, so the check is skipped and the value
    // is stored. The pixel version can't do this, as it needs the tile size to find the cell.
    if (ts && !IndexInTileset(m, ts, data)) {
        g_DebugConsole->Output("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The data is stored whole. The masks took part in the range check alone, so bits they hide
    // are still kept in the cell.
    m->m_pTiles[x + int64_t(y) * m->m_mapWidth] = data;
    SetReal(result, 1);
}

BUILTIN(F_TilemapGetAtPixel) {
    SetReal(result, -1);
    if (!CountIs(argc, 3, kGetAtPixel.name)) return;
    const CLayerTilemapElement* m = CellTilemap(args, argc, kGetAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kGetAtPixel);
    int32_t column = 0, row = 0;
    // The null test must come first, since PixelToCell reads the tile size. ClampedCell then
    // brings a column or row that rounding pushed onto the far edge back to the last cell.
    if (ts && PixelToCell(m, ts, args, argc, 1, &column, &row))
        SetReal(result, m->m_pTiles[ClampedCell(m, column, row)]);
}

BUILTIN(F_TilemapSetAtPixel) {
    SetReal(result, 0);
    if (!CountIs(argc, 4, kSetAtPixel.name)) return;
    CLayerTilemapElement* m = CellTilemap(args, argc, kSetAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kSetAtPixel);
    if (!ts) return;
    // Here the data is argument 1 and the pixel starts at argument 2, hence the 2 passed to
    // PixelToCell where the reading builtins pass 1.
    const uint32_t data = DataArg(args, argc, 1);
    int32_t column = 0, row = 0;
    // A pixel outside the map answers 0 in silence; an index outside the tile set, tested next,
    // also prints a line.
    if (!PixelToCell(m, ts, args, argc, 2, &column, &row)) return;
    if (!IndexInTileset(m, ts, data)) {
        g_DebugConsole->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    m->m_pTiles[ClampedCell(m, column, row)] = data;
    SetReal(result, 1);
}

BUILTIN(F_TilemapGetCellXAtPixel) {
    SetReal(result, -1);
    if (!CountIs(argc, 3, kCellXAtPixel.name)) return;
    // No cell is read here, but the map must still have cells and a tile set, as for the other
    // pixel builtins.
    const CLayerTilemapElement* m = CellTilemap(args, argc, kCellXAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kCellXAtPixel);
    int32_t column = 0, row = 0;
    // Both coordinates have to lie inside the map: a pixel in a valid column but above or below
    // the map answers -1.
    if (ts && PixelToCell(m, ts, args, argc, 1, &column, &row)) SetReal(result, column);
}

BUILTIN(F_TilemapGetCellYAtPixel) {
    SetReal(result, -1);
    if (!CountIs(argc, 3, kCellYAtPixel.name)) return;
    const CLayerTilemapElement* m = CellTilemap(args, argc, kCellYAtPixel);
    if (!m) return;
    const CBackground* ts = PixelTileset(m, kCellYAtPixel);
    int32_t column = 0, row = 0;
    // The same steps as the column builtin, including the test of both coordinates, with the row
    // as the answer.
    if (ts && PixelToCell(m, ts, args, argc, 1, &column, &row)) SetReal(result, row);
}

BUILTIN(F_TilemapClear) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "tilemap_clear")) return;
    CLayerTilemapElement* m = Tilemap(args, argc);
    // A map that isn't on a layer is left alone without a message, just like a missing one.
    if (!m || !m->m_pLayer) return;
    if (!m->m_pTiles) {
        RaiseRuntimeError("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t data = DataArg(args, argc, 1);
    // Each cell gets the same pattern, mirror, flip and rotate bits included, and the index isn't
    // checked against the tile set. The cell count is multiplied in 64 bits so that it can't
    // overflow.
    std::fill_n(m->m_pTiles, int64_t(m->m_mapWidth) * m->m_mapHeight, data);
}

// ---- drawing ----

BUILTIN(F_DrawTile) {
    SetReal(result, -1);
    if (!CountIs(argc, 5, "draw_tile")) return;
    CBackground* ts = Background_Get(ParamI32(args, argc, 0));
    if (!ts) {
        g_DebugConsole->Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = DataArg(args, argc, 1);
    // There is no map here, so neither the global mask nor a map's mask applies, unlike in
    // tilemap_set. With a tile count of 5, indices 0 to 4 are drawn.
    if (int64_t(data & kTileIndexMask) >= int64_t(ts->m_tileCount)) {
        g_DebugConsole->Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = ParamI32(args, argc, 2);
    const float x = ParamF32(args, argc, 3), y = ParamF32(args, argc, 4);
    // The data goes on whole, so the bits outside the index reach the drawing code too.
    Tile_Draw(ts, data, frame, x, y, CallerDepth(self));
}

BUILTIN(F_DrawTilemap) {
    SetReal(result, -1);
    if (!CountIs(argc, 3, "draw_tilemap")) return;
    CLayerTilemapElement* m = Tilemap(args, argc);
    if (!m) {
        g_DebugConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    // Checked before drawing, as a map without cells has nothing to draw; unlike the missing map
    // above, it raises an error.
    if (!m->m_pTiles) {
        RaiseRuntimeError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    // The position comes from the arguments; the map's own m_x and m_y aren't read or changed
    // here.
    const float x = ParamF32(args, argc, 1), y = ParamF32(args, argc, 2);
    // Only the cells in view are written, unless culling is off (drawing onto a surface).
    GRIntRect area = {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
    // With culling off, the area keeps its starting value of about a thousand million pixels in
    // each direction, so no cell is left out for lying outside the view.
    if (!g_SpriteCullingOff) {
        // Must run before the bounds are read, or the area could come from an earlier view and
        // leave out cells that are now visible.
        GR_UpdateViewBounds();
        area = GR_GetViewBounds();
    }
    Layer_DrawTileMap(area, nullptr, m, x, y, CallerDepth(self));
}

// ---- tile data ----

BUILTIN(F_TileSetEmpty) {
    // Clears the index and keeps the remaining bits, so the result counts as empty for
    // tile_get_empty yet still carries its mirror, flip and rotate bits.
    TileData1(result, argc, args, "tile_set_empty() - wrong number of arguments",
              [](uint32_t d) { return double(int32_t(d & ~kTileIndexMask)); });
}
BUILTIN(F_TileSetIndex) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "tile_set_index")) return;
    const uint32_t data = DataArg(args, argc, 0);
    // The old index has to be cleared before the new one is combined in, or their bits would mix:
    // 5 with 2 would give 7.
    SetSigned(result, (data & ~kTileIndexMask) | DataArg(args, argc, 1));
}
BUILTIN(F_TileSetFlip) {
    TileDataBit(result, argc, args, "tile_set_flip() - wrong number of arguments", kTileFlip);
}
BUILTIN(F_TileSetMirror) {
    TileDataBit(result, argc, args, "tile_set_mirror() - wrong number of arguments", kTileMirror);
}
BUILTIN(F_TileSetRotate) {
    TileDataBit(result, argc, args, "tile_set_rotate() - wrong number of arguments", kTileRotate);
}
BUILTIN(F_TileGetEmpty) {
    // Index 0 is the empty tile. Other bits don't matter, so a mirrored or rotated index 0 is
    // still empty.
    TileData1(result, argc, args, "tilemap_tile_get_empty() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileIndexMask) == 0 ? 1.0 : 0.0; });
}
BUILTIN(F_TileGetIndex) {
    // Drops the mirror, flip and rotate bits, so the result can be compared with a plain tile
    // number.
    TileData1(result, argc, args, "tilemap_tile_get_index() - wrong number of arguments",
              [](uint32_t d) { return double(d & kTileIndexMask); });
}
BUILTIN(F_TileGetFlip) {
    TileData1(result, argc, args, "tilemap_tile_get_flip() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileFlip) ? 1.0 : 0.0; });
}
BUILTIN(F_TileGetMirror) {
    TileData1(result, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileMirror) ? 1.0 : 0.0; });
}
BUILTIN(F_TileGetRotate) {
    TileData1(result, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments",
              [](uint32_t d) { return (d & kTileRotate) ? 1.0 : 0.0; });
}

// ---- tile elements ----

BUILTIN(F_LayerTileExists) {
    SetReal(result, 0);
    // Two counts are valid, which the usual single-count check can't express. The table registers
    // the builtin with 2.
    if (argc != 1 && argc != 2) {
        RaiseRuntimeError("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    // With one argument the element is looked for in the whole target room. With two, the first
    // names a layer, and the element must be on it and be a tile.
    if (argc == 1) {
        if (ElementArg(room, args, argc, 0)) SetReal(result, 1);
        return;
    }
    const CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) return;
    const CLayerElementBase* e = ElementOnLayer(layer, args, argc);
    if (e && e->m_type == eLayerElement_Tile) SetReal(result, 1);
}

BUILTIN(F_LayerTileCreate) {
    SetReal(result, -1);
    if (!CountIs(argc, 8, "layer_tile_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) {
        // A missing layer is a console line here, whereas layer_tilemap_create raises an error for
        // it.
        g_DebugConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element leaves its pool, so a type error takes nothing.
    const int32_t image = ParamI32(args, argc, 3);
    const float x = ParamF32(args, argc, 1), y = ParamF32(args, argc, 2);
    const int32_t left = ParamI32(args, argc, 4), top = ParamI32(args, argc, 5);
    const int32_t width = ParamI32(args, argc, 6), height = ParamI32(args, argc, 7);
    CLayerTileElement* t = Layer_NewTileElement();
    t->m_index = image;
    t->m_x = x;
    t->m_y = y;
    // The rectangle taken from the image: its left and top corner, then its width and height.
    // layer_tile_region replaces the same four fields later.
    t->m_xo = left;
    t->m_yo = top;
    t->m_w = width;
    t->m_h = height;
    // Visibility is set here, but scale, alpha and blend are not; those stay as
    // Layer_NewTileElement left them.
    t->m_visible = true;
    SetReal(result, AddCreatedElement(room, layer, t));
}

BUILTIN(F_LayerTileDestroy) { DestroyElement(result, argc, args, "layer_tile_destroy"); }

BUILTIN(F_LayerTileChange) {
    // Only the image changes; the rectangle stays, so a script moving to an image laid out
    // differently has to call layer_tile_region as well.
    TileSetter(result, argc, args, 2, "layer_tile_change",
               [&](CLayerTileElement* t) { t->m_index = ParamI32(args, argc, 1); });
}
BUILTIN(F_LayerTileX) {
    TileSetter(result, argc, args, 2, "layer_tile_x",
               [&](CLayerTileElement* t) { t->m_x = ParamF32(args, argc, 1); });
}
BUILTIN(F_LayerTileY) {
    TileSetter(result, argc, args, 2, "layer_tile_y",
               [&](CLayerTileElement* t) { t->m_y = ParamF32(args, argc, 1); });
}
BUILTIN(F_LayerTileXScale) {
    TileSetter(result, argc, args, 2, "layer_tile_xscale",
               [&](CLayerTileElement* t) { t->m_xscale = ParamF32(args, argc, 1); });
}
BUILTIN(F_LayerTileYScale) {
    TileSetter(result, argc, args, 2, "layer_tile_yscale",
               [&](CLayerTileElement* t) { t->m_yscale = ParamF32(args, argc, 1); });
}
BUILTIN(F_LayerTileAlpha) {
    TileSetter(result, argc, args, 2, "layer_tile_alpha",
               [&](CLayerTileElement* t) { t->m_alpha = ParamF32(args, argc, 1); });
}
BUILTIN(F_LayerTileBlend) {
    // Read as a float, as every colour up to 0xFFFFFF survives; the integer part is the colour.
    TileSetter(result, argc, args, 2, "layer_tile_blend",
               [&](CLayerTileElement* t) { t->m_blend = uint32_t(TruncateToInt64(ParamF32(args, argc, 1))); });
}
BUILTIN(F_LayerTileVisible) {
    // Anything but 0 shows the tile, NaN included.
    TileSetter(result, argc, args, 2, "layer_tile_visible",
               [&](CLayerTileElement* t) { t->m_visible = !(ParamReal(args, argc, 1) == 0.0); });
}

BUILTIN(F_LayerTileRegion) {
    SetReal(result, -1);
    if (!CountIs(argc, 5, "layer_tile_region")) return;
    CLayerTileElement* t = TileElement(args, argc);
    if (!t) return;
    // Same order as arguments 4 to 7 of layer_tile_create: left, top, width, height.
    t->m_xo = ParamI32(args, argc, 1);
    t->m_yo = ParamI32(args, argc, 2);
    t->m_w = ParamI32(args, argc, 3);
    t->m_h = ParamI32(args, argc, 4);
}

BUILTIN(F_LayerTileGetSprite) {
    // The preset is -1 because 0 could be a real image index.
    TileGetter(result, argc, args, -1, "layer_tile_get_sprite",
               [](const CLayerTileElement* t) { return double(t->m_index); });
}
BUILTIN(F_LayerTileGetX) {
    TileGetter(result, argc, args, 0, "layer_tile_get_x",
               [](const CLayerTileElement* t) { return double(t->m_x); });
}
BUILTIN(F_LayerTileGetY) {
    TileGetter(result, argc, args, 0, "layer_tile_get_y",
               [](const CLayerTileElement* t) { return double(t->m_y); });
}
BUILTIN(F_LayerTileGetXScale) {
    // A missing tile answers 1, the scale that changes nothing, rather than 0.
    TileGetter(result, argc, args, 1, "layer_tile_get_xscale",
               [](const CLayerTileElement* t) { return double(t->m_xscale); });
}
BUILTIN(F_LayerTileGetYScale) {
    TileGetter(result, argc, args, 1, "layer_tile_get_yscale",
               [](const CLayerTileElement* t) { return double(t->m_yscale); });
}
BUILTIN(F_LayerTileGetAlpha) {
    // A missing tile answers 0, the same as a fully transparent one; layer_tile_exists tells the
    // two apart.
    TileGetter(result, argc, args, 0, "layer_tile_get_alpha",
               [](const CLayerTileElement* t) { return double(t->m_alpha); });
}
BUILTIN(F_LayerTileGetBlend) {
    TileGetter(result, argc, args, 0, "layer_tile_get_blend",
               [](const CLayerTileElement* t) { return double(t->m_blend); });
}
BUILTIN(F_LayerTileGetVisible) {
    TileGetter(result, argc, args, 0, "layer_tile_get_visible",
               [](const CLayerTileElement* t) { return t->m_visible ? 1.0 : 0.0; });
}

BUILTIN(F_LayerTileGetRegion) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_tile_get_region")) return;
    const CLayerTileElement* t = TileElement(args, argc);
    if (!t) return;
    // The order matches arguments 1 to 4 of layer_tile_region, so a script can save a region and
    // set it again unchanged.
    const double region[4] = {double(t->m_xo), double(t->m_yo), double(t->m_w), double(t->m_h)};
    // The array replaces the preset -1. For a missing tile the script gets that number instead of
    // an array and should check before indexing it.
    CreateRealArray(&result, 4, region);
}

// ---- tile sets ----

// A tile set's name by its index in the background registry; "<undefined>" for an index that
// holds none.
BUILTIN(F_TilesetGetName) {
    // The argument count isn't checked, and a text is the answer in either case. The existence
    // test comes first so that the name is asked for a registered index alone.
    const int32_t index = ParamI32(args, argc, 0);
    SetText(result, Background_Exists(index) ? Background_GetName(index) : "<undefined>");
}

// The order fixes the builtin ids: the graphics family's two tile-set queries come between the
// two tables.
const BuiltinRow kTilemapRows[] = {
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
};

// A row added or moved here shifts the ids of those after it. The number in a row is the count it
// is registered with; the handlers, apart from a few such as tileset_get_name, check argc
// themselves.
const BuiltinRow kTileRows[] = {
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    // Registered with one argument; the handlers check for the two they read.
    {"tilemap_set_width", F_TilemapSetWidth, 1},
    {"tilemap_set_height", F_TilemapSetHeight, 1},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_xscale", F_LayerTileXScale, 2},
    {"layer_tile_yscale", F_LayerTileYScale, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXScale, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYScale, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
};

}  // namespace

// Registers the first table, then the two tile set queries, then the second table. The query
// pointers must be filled in before this runs, because a null one is skipped, which moves the rows
// that follow to earlier places.
void Builtins_RegisterTile() {
    RegisterRows(kTilemapRows);
    if (g_LayerTilesetQueries.texture)
        RegisterBuiltin("tileset_get_texture", g_LayerTilesetQueries.texture, 1, 0);
    // Tested separately from the texture query, so either one can be registered without the other.
    if (g_LayerTilesetQueries.uvs) RegisterBuiltin("tileset_get_uvs", g_LayerTilesetQueries.uvs, 1, 0);
    RegisterRows(kTileRows);
}
