// The tile builtins called through the builtin table over a current room with one tile set of 10
// tiles of 16 x 16 pixels: tile data bits, the two masks, cells by coordinate and by room pixel,
// resizing, tile elements, the creation and lookup of tile maps on layers, the warnings and
// errors of the tile drawing builtins, and "sequence_instance_exists".
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/Function_Layer.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "room/LayerFixture.h"
#include "room/Room_Registry.h"
#include "support/BackgroundTable.h"
#include "support/BuiltinCall.h"

namespace {

// Bits 28, 29 and 30 of a tile's data, held as doubles because the builtins take numbers. Each is
// a power of two that a double holds exactly, so adding different ones to an index below 2^19 sets
// bits as an OR would.
constexpr double kMirror = 268435456.0, kFlip = 536870912.0, kRotate = 1073741824.0;

class TileBuiltins : public LayerTest {
protected:
    // The base fixture goes first, as the room it makes is needed by Layer_Create at the end. The
    // builtin table, the layer pools and the loaded backgrounds are global, so they are put into a
    // known state here for each test.
    void SetUp() override {
        LayerTest::SetUp();
        // The builtin table outlives a test, so it is filled just once.
        if (BuiltinFunctionCount() == 0) Builtins_RegisterLayer();
        // With -1 the builtins work on the current room; an index makes them work on that slot of
        // the room table instead.
        g_LayerPools.targetRoom = -1;
        g_LayerPools.globalTileMask = 0x7FFFFFFF;
        const std::vector<uint8_t> pixels(160 * 16 * 4, 0xFF);
        // The id is checked before it is stored below, where the cast to 16 bits would turn a -1
        // into 65535.
        m_texture = GR_Texture_CreateFromRGBA(160, 16, pixels.data(), uint32_t(pixels.size()));
        ASSERT_GE(m_texture, 0);
        gamepack::BackgroundRecord ts = BackgroundOfSize("ts_ten", 160, 16);
        ts.page[10] = uint16_t(m_texture);
        ts.tileWidth = 16;
        ts.tileHeight = 16;
        ts.columns = 10;
        ts.framesPerTile = 1;
        ts.tileCount = 10;
        // One frame per tile makes ten entries, and entry i being i lets each tile show itself.
        for (uint32_t i = 0; i < 10; ++i) ts.frames.push_back(i);
        // A fatal failure inside a helper leaves only the helper; the macro makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(LoadBackgrounds({ts}, true));
        layer = Layer_Create(room.get(), 0, "Tiles");
    }
    // The global mask is put back because one test changes it. The batch is flushed while the
    // texture and the tile set still exist, and the texture goes last, after the backgrounds that
    // name it.
    void TearDown() override {
        g_LayerPools.globalTileMask = 0x7FFFFFFF;
        GR_D3D_FlushBatch();
        LayerTest::TearDown();
        Background_Free();
        GR_Texture_Free(m_texture);
    }
    // Gives the whole outcome, with the error left unchecked, for tests that expect an error or a
    // result that is not a number.
    BuiltinOutcome Call(const char* name, std::vector<RValue> args) {
        return CallBuiltin(name, std::move(args));
    }
    // For calls that must succeed with numbers alone. An error fails the test but does not end it,
    // so calls whose result is dropped are still checked for errors.
    double Real(const char* name, std::vector<double> args) {
        std::vector<RValue> values;
        for (double a : args) values.push_back(ArgReal(a));
        BuiltinOutcome o = Call(name, std::move(values));
        EXPECT_EQ(o.error, "") << name;
        return o.Real();
    }
    // A tile map of the tile set made by the builtin, on the layer.
    int32_t NewMap(double width, double height, double x = 0, double y = 0) {
        // The 0 after the position is the tile set: the only background loaded, at index 0.
        return int32_t(Real("layer_tilemap_create", {double(layer->m_id), x, y, 0, width, height}));
    }
    // The cast is unchecked, so the id must be that of a tile map in the current room. A lookup
    // that finds nothing gives null, which the callers here do not test for.
    CLayerTilemapElement* Map(int32_t id) {
        return static_cast<CLayerTilemapElement*>(Layer_FindElement(room.get(), id));
    }
    // A drawing builtin called by an instance (its depth is the one drawn at); the vertices it
    // put into the batch as {x, y, z} triples.
    std::vector<std::array<float, 3>> DrawnBy(CInstance* self, const char* name, std::vector<double> args) {
        // Whatever earlier drawing left is flushed out, so the count read below belongs to this
        // call alone.
        GR_D3D_FlushBatch();
        std::vector<RValue> values;
        for (double a : args) values.push_back(ArgReal(a));
        EXPECT_EQ(CallBuiltin(name, std::move(values), self).error, "");
        const GRBatchView v = GR_D3D_BatchView();
        std::vector<std::array<float, 3>> out(size_t(v.count));
        // A vertex takes 24 bytes and its position is the three floats from byte 12 on: vertex 2
        // is read from byte 2 x 24 + 12 = 60. The copy is made before the flush below empties the
        // batch.
        for (int32_t i = 0; i < v.count; ++i)
            std::memcpy(out[size_t(i)].data(), v.vertices + 24 * i + 12, 12);
        GR_D3D_FlushBatch();
        return out;
    }
    CLayer* layer = nullptr;
    int32_t m_texture = -1;
};

// One call of a builtin that only computes on tile data, with the number it must give; no map or
// room is involved.
struct DataCase {
    const char* name;
    std::vector<double> args;
    double want;
};

// The index is the low 19 bits, 0x7FFFF. A switch argument counts as on only above 0.5, hence the
// pair 0.5 and 0.51. Emptying clears the index alone: 0xFFFFFFFF becomes 0xFFF80000, which is
// -524288 when read as signed. For the getters, -2147483643 is 0x80000005, whose low bits give 5.
TEST_F(TileBuiltins, TileDataKeepsAndTellsItsBits) {
    const DataCase cases[] = {
        // The mirror and flip bits stay; the index is replaced, unmasked: 0x80000 spills into bit 19.
        {"tile_set_index", {kMirror + kFlip + 5, 7}, kMirror + kFlip + 7},
        {"tile_set_index", {0, 0x80000}, 0x80000},
        {"tile_set_flip", {kFlip + 3, 0.5}, 3},
        {"tile_set_flip", {3, 0.51}, kFlip + 3},
        {"tile_set_mirror", {3, 1}, kMirror + 3},
        {"tile_set_rotate", {kRotate + 3, 0}, 3},
        {"tile_set_empty", {kMirror + 0x7FFFF}, kMirror},
        // Results are signed: bit 31 makes a negative number.
        {"tile_set_mirror", {2147483648.0, 0}, -2147483648.0},
        {"tile_set_empty", {4294967295.0}, double(int32_t(0xFFF80000u))},
        // A negative number gives its low 19 bits.
        {"tile_get_index", {-2147483643.0}, 5},
        {"tile_get_index", {-1}, 0x7FFFF},
        {"tile_get_empty", {kMirror}, 1},
        {"tile_get_empty", {1}, 0},
        {"tile_get_flip", {kFlip}, 1},
        {"tile_get_flip", {kMirror + kRotate}, 0},
        {"tile_get_mirror", {kMirror}, 1},
        {"tile_get_rotate", {-1}, 1},
    };
    // The first argument goes into the message because several cases share one builtin.
    for (const DataCase& c : cases) EXPECT_EQ(Real(c.name, c.args), c.want) << c.name << " " << c.args[0];
}

// The texts are compared exactly, as they differ in more than the name: one ends in a line break,
// two put the name in quotes, and two of the tile data getters call themselves by a longer name
// than the one they are called by.
TEST_F(TileBuiltins, AWrongCountRaisesEachBuiltinsOwnText) {
    const std::pair<const char*, const char*> cases[] = {
        {"tile_get_index", "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_empty", "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_set_flip", "tile_set_flip() - wrong number of arguments"},
        {"tilemap_set", "tilemap_set() - wrong number of arguments\n"},
        {"tilemap_get", "tilemap_get() - wrong number of arguments"},
        {"tilemap_set_width", "tilemap_set_width() - wrong number of arguments"},
        {"layer_tile_alpha", "\"layer_tile_alpha\"() - wrong number of arguments"},
        {"layer_tile_get_blend", "\"layer_tile_get_blend\"() - wrong number of arguments"},
        {"layer_tile_region", "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_create", "layer_tile_create() - wrong number of arguments"},
        {"layer_tile_get_region", "layer_tile_get_region() - wrong number of arguments"},
        {"layer_tile_exists", "layer_tile_exists() - takes one or two parameters"},
        {"layer_tilemap_create", "layer_tilemap_create() - wrong number of arguments"},
        {"draw_tile", "draw_tile() - wrong number of arguments"},
        {"draw_tilemap", "draw_tilemap() - wrong number of arguments"},
        {"sequence_instance_exists", "sequence_instance_exists() - wrong number of arguments"},
    };
    for (const auto& [name, error] : cases) {
        // Three arguments are wrong for each of them; the two that take three are given four.
        std::vector<RValue> args = {ArgReal(1), ArgReal(2), ArgReal(3)};
        if (std::string(name) == "tilemap_get" || std::string(name) == "draw_tilemap")
            args.push_back(ArgReal(4));
        // Call is used instead of Real, which would fail the test on the very error wanted here.
        BuiltinOutcome o = Call(name, std::move(args));
        EXPECT_EQ(o.error, error) << name;
        // A getter's result is -1 after its count error, whatever its preset.
        if (std::string(name) == "layer_tile_get_blend") {
            EXPECT_EQ(o.Real(), -1.0);
        }
    }
    // A wrong count is raised as an error and not also printed as a warning.
    EXPECT_TRUE(console.lines.empty());
}

// An index is accepted if, after masking, it is below the tile count of 10. The cell then keeps
// the whole number given, so reading it back can give an index that would be refused without the
// mask.
TEST_F(TileBuiltins, MasksLimitTheIndexCheckedNotTheDataStored) {
    const int32_t id = NewMap(4, 3);
    // No mask narrows the index yet, and 10 is one past the last tile, 9. The refusal is a warning
    // with the result 0, and the cell stays empty.
    EXPECT_EQ(Real("tilemap_set", {double(id), 10, 1, 1}), 0.0);
    EXPECT_EQ(console.text, "tilemap_set() - tile index outside tile set size\n");
    EXPECT_EQ(Real("tilemap_get", {double(id), 1, 1}), 0.0);
    // Under the mask 0x7 the index 10 is checked as 2 and stored as 10.
    Real("tilemap_set_mask", {double(id), 7});
    EXPECT_EQ(Real("tilemap_get_mask", {double(id)}), 7.0);
    EXPECT_EQ(Real("tilemap_set", {double(id), 10, 1, 1}), 1.0);
    EXPECT_EQ(Real("tilemap_get", {double(id), 1, 1}), 10.0);
    // The global mask works alike, and reads back unsigned, arguments or not.
    Real("tilemap_set_mask", {double(id), 4294967295.0});
    EXPECT_EQ(Real("tilemap_get_mask", {double(id)}), 4294967295.0);
    Real("tilemap_set_global_mask", {3});
    // The map's own mask was opened to all bits above, so only the global one counts: 13 is binary
    // 1101, and 13 & 3 = 1 passes.
    EXPECT_EQ(Real("tilemap_set", {double(id), 13, 0, 0}), 1.0);
    // -1 stands for all 32 bits and comes back as 4294967295.
    Real("tilemap_set_global_mask", {-1});
    EXPECT_EQ(Real("tilemap_get_global_mask", {1, 2}), 4294967295.0);
    // The refused index at the start has left its line, which would spoil the comparison of the
    // whole list below.
    console.lines.clear();
    // A missing map: the mask builtins warn.
    Real("tilemap_set_mask", {999, 1});
    Real("tilemap_get_mask", {999});
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"tilemap_set_mask() - couldn't find specified tilemap\n",
                                        "tilemap_get_mask() - couldn't find specified tilemap\n"}));
}

// The getter gives a cell's 32 bits as an unsigned number, so its -1 for a place outside can't be
// mistaken for data: a cell with all bits set would read 4294967295.
TEST_F(TileBuiltins, CellsOutsideTheGridAnswerMinusOneAndHighBitsComeBackUnsigned) {
    const int32_t id = NewMap(4, 3);
    Map(id)->m_tileMask = 0x7;
    // The number is 0x80000001. The mask leaves 1 to be checked, but the cell keeps bit 31 too,
    // and (3, 2) is the last cell of the 4 x 3 grid.
    EXPECT_EQ(Real("tilemap_set", {double(id), -2147483647.0, 3, 2}), 1.0);  // bits 31 and 0
    EXPECT_EQ(Real("tilemap_get", {double(id), 3, 2}), 2147483649.0);
    EXPECT_EQ(Real("tile_get_index", {Real("tilemap_get", {double(id), 3, 2})}), 1.0);
    // One step over each of the four edges.
    for (const auto& xy : std::vector<std::pair<double, double>>{{-1, 0}, {4, 0}, {0, 3}, {0, -1}})
        EXPECT_EQ(Real("tilemap_get", {double(id), xy.first, xy.second}), -1.0);
    EXPECT_EQ(Real("tilemap_set", {double(id), 1, 4, 0}), 0.0);
    EXPECT_EQ(Real("tilemap_set", {double(id), 1, 0, -1}), 0.0);
    // Nothing of that is reported; a missing map is.
    EXPECT_TRUE(console.lines.empty());
    Real("tilemap_get", {999, 0, 0});
    Real("tilemap_set", {999, 1, 0, 0});
    EXPECT_EQ(console.lines, (std::vector<std::string>{"tilemap_get() - couldn't find specified tilemap\n",
                                                       "tilemap_set() - couldn't find specified tilemap\n"}));
}

TEST_F(TileBuiltins, AMapWithoutCellsIsReportedByEachBuiltinsRule) {
    // An element straight from Layer_NewTilemapElement has neither a size nor cells, unlike one
    // made by layer_tilemap_create.
    const int32_t id = Layer_AddElement(room.get(), layer, Layer_NewTilemapElement(), true);
    EXPECT_EQ(Real("tilemap_set", {double(id), 1, 0, 0}), 0.0);
    EXPECT_EQ(console.text, "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    // With a tile set that exists, the builtins that need one can't fail for lack of it, so the
    // missing cells are what they report.
    Map(id)->m_backgroundIndex = 0;
    const std::pair<const char*, const char*> errors[] = {
        {"tilemap_get", "tilemap_get() - tilemap element corrupted"},
        {"tilemap_get_at_pixel", "tilemap_get_at_pixel() - tilemap element corrupted"},
        {"tilemap_get_cell_x_at_pixel", "tilemap_get_cell_x_at_pixel() - tilemap element corrupted"},
        {"tilemap_get_cell_y_at_pixel", "tilemap_get_cell_y_at_pixel() - tilemap element corrupted"},
        {"tilemap_set_at_pixel", "tilemap_set_at_pixel() - tilemap element corrupted\n"},
        {"tilemap_clear", "tilemap_clear() - tilemap element corrupted"},
        {"draw_tilemap", "draw_tilemap() - tilemap element corrupted"},
    };
    // Three arguments suit most of these; tilemap_set_at_pixel also takes the tile data, and
    // tilemap_clear takes only the id and the data.
    for (const auto& [name, error] : errors) {
        std::vector<RValue> args = {ArgReal(id), ArgReal(0), ArgReal(0)};
        if (std::string(name) == "tilemap_set_at_pixel") args.push_back(ArgReal(0));
        if (std::string(name) == "tilemap_clear") args.pop_back();
        EXPECT_EQ(Call(name, std::move(args)).error, error);
    }
}

// Cells are stored row by row, so a new width has to move them. The rows 1 2 0 and 3 0 0 become 1
// and 3 at width 1; keeping the flat order would leave 2 in the second row.
TEST_F(TileBuiltins, ResizingKeepsTheOverlapAndNeverLosesTheCells) {
    const int32_t id = NewMap(3, 2);
    Real("tilemap_set", {double(id), 1, 0, 0});
    Real("tilemap_set", {double(id), 2, 1, 0});
    Real("tilemap_set", {double(id), 3, 0, 1});
    // A width of 0 is raised to 1, so the first column survives.
    Real("tilemap_set_width", {double(id), 0});
    EXPECT_EQ(Real("tilemap_get_width", {double(id)}), 1.0);
    EXPECT_EQ(Real("tilemap_get", {double(id), 0, 0}), 1.0);
    EXPECT_EQ(Real("tilemap_get", {double(id), 0, 1}), 3.0);
    Real("tilemap_set_height", {double(id), 4});
    EXPECT_EQ(Real("tilemap_get_height", {double(id)}), 4.0);
    EXPECT_EQ(Real("tilemap_get", {double(id), 0, 1}), 3.0);
    // Rows gained by growing start out empty.
    EXPECT_EQ(Real("tilemap_get", {double(id), 0, 3}), 0.0);
    // A size whose cells cannot be had leaves the map as it was.
    BuiltinOutcome huge = Call("tilemap_set_width", {ArgReal(id), ArgReal(2147483647.0)});
    EXPECT_EQ(huge.error, "tilemap_set_width() - tilemap too large");
    CLayerTilemapElement* m = Map(id);
    // 100000 x 100000 is 10^10 cells, more than 32 bits can count. Resize tells of it by returning
    // false, and size and cells must both stay as they were.
    EXPECT_FALSE(m->Resize(100000, 100000));
    EXPECT_EQ(m->m_mapWidth, 1);
    EXPECT_EQ(m->m_mapHeight, 4);
    // At width 1 the entry 1 is the cell (0, 1).
    EXPECT_EQ(m->m_pTiles[1], 3u);
    // tilemap_clear writes every cell.
    Real("tilemap_clear", {double(id), kFlip + 2});
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Real("tilemap_get", {double(id), 0, double(y)}), kFlip + 2);
}

// The map's left edge in the room is the layer's offset plus its own x, 16 + 32 = 48, and it spans
// 4 x 16 pixels, so columns cover 48 up to but not including 112 and rows 0 up to but not
// including 32.
TEST_F(TileBuiltins, PixelsFindCellsFromTheMapsPlaceOnItsLayer) {
    layer->m_xoffset = 16;
    const int32_t id = NewMap(4, 2, 32, 0);
    Real("tilemap_set", {double(id), 7, 1, 1});
    struct PixelCase {
        double x, y, column, row, cell;
    };
    // The pixel 47 is the telling one: it lies at -1 within the map, and a plain integer division
    // by 16 would round that to column 0. Fractions fall into the cell they lie in: 111.5 - 48 =
    // 63.5 gives column 3.
    const PixelCase cases[] = {
        {48, 0, 0, 0, 0},                              // the map's left edge in the room: 32 + 16
        {64, 16, 1, 1, 7},                             // one tile on
        {47, 0, -1, -1, -1},                           // one pixel left of the map
        {111.5, 31.9, 3, 1, 0}, {112, 0, -1, -1, -1},  // px = tile width x width
        {48, 32, -1, -1, -1},
    };
    for (const PixelCase& c : cases) {
        EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {double(id), c.x, c.y}), c.column) << c.x;
        EXPECT_EQ(Real("tilemap_get_cell_y_at_pixel", {double(id), c.x, c.y}), c.row) << c.y;
        EXPECT_EQ(Real("tilemap_get_at_pixel", {double(id), c.x, c.y}), c.cell) << c.x << "," << c.y;
    }
    // Pixel (100, 20) is 52 pixels into the map, so column 3, and row 1.
    EXPECT_EQ(Real("tilemap_set_at_pixel", {double(id), kRotate + 9, 100, 20}), 1.0);
    EXPECT_EQ(Real("tilemap_get", {double(id), 3, 1}), kRotate + 9);
    // Index 10 is refused with a warning, and the cell keeps its old data.
    EXPECT_EQ(Real("tilemap_set_at_pixel", {double(id), 10, 100, 20}), 0.0);
    EXPECT_EQ(Real("tilemap_set_at_pixel", {double(id), 1, 0, 0}), 0.0);  // outside: nothing said
    EXPECT_EQ(console.text, "tilemap_set_at_pixel() - tile index outside tile set count\n");
    // A map on no layer is not found by the pixel builtins nor cleared.
    console.text.clear();
    CLayerTilemapElement* m = Map(id);
    // The element stays findable by its id; only its link to the layer is cut.
    m->m_pLayer = nullptr;
    EXPECT_EQ(Real("tilemap_get_at_pixel", {double(id), 48, 0}), -1.0);
    Real("tilemap_clear", {double(id), 5});
    EXPECT_EQ(console.text, "tilemap_get_at_pixel() - couldn't find specified tilemap\n");
    m->m_pLayer = layer;
    // The 7 still there shows that the clearing with 5 did nothing, and it did so without a
    // warning.
    EXPECT_EQ(Real("tilemap_get", {double(id), 1, 1}), 7.0);
    // The pixel builtins need the tile set.
    Real("tilemap_tileset", {double(id), 5});
    EXPECT_EQ(Call("tilemap_get_at_pixel", {ArgReal(id), ArgReal(48), ArgReal(0)}).error,
              "tilemap_get_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(Call("tilemap_set_at_pixel", {ArgReal(id), ArgReal(1), ArgReal(48), ArgReal(0)}).error,
              "tilemap_set_at_pixel() - could not find tileset for this map\n");
    EXPECT_EQ(Call("tilemap_get_tile_width", {ArgReal(id)}).error,
              "tilemap_get_tile_width() - could not find tileset for this map");
}

TEST_F(TileBuiltins, PropertiesReadAndWriteTheMap) {
    // The map keeps its place as floats. The values used here have exact float forms, so they can
    // be compared for equality.
    const int32_t id = NewMap(2, 5, 1.5, -3);
    EXPECT_EQ(Real("tilemap_get_x", {double(id)}), 1.5);
    EXPECT_EQ(Real("tilemap_get_y", {double(id)}), -3.0);
    Real("tilemap_x", {double(id), 0.25});
    Real("tilemap_y", {double(id), 8});
    EXPECT_EQ(Map(id)->m_x, 0.25f);
    EXPECT_EQ(Map(id)->m_y, 8.0f);
    EXPECT_EQ(Real("tilemap_get_tileset", {double(id)}), 0.0);
    EXPECT_EQ(Real("tilemap_get_tile_width", {double(id)}), 16.0);
    EXPECT_EQ(Real("tilemap_get_tile_height", {double(id)}), 16.0);
    EXPECT_EQ(Real("tilemap_get_frame", {double(id)}), 0.0);
    // A missing map keeps the preset; only the frame getter says so.
    EXPECT_EQ(Real("tilemap_get_width", {999}), -1.0);
    EXPECT_EQ(Real("tilemap_x", {999, 2}), -1.0);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(Real("tilemap_get_frame", {999}), -1.0);
    EXPECT_EQ(console.text, "tilemap_get_frame() - couldn't find specified tilemap\n");
    // A sprite element's id is no tile map.
    const int32_t sprite = Layer_AddElement(room.get(), layer, Layer_NewSpriteElement(), true);
    EXPECT_EQ(Real("tilemap_get_height", {double(sprite)}), -1.0);
}

TEST_F(TileBuiltins, CreatedTileMapsAreEmptyAndSizedAtLeastOneByOne) {
    const int32_t id = NewMap(4, 3);
    EXPECT_EQ(Real("tilemap_get_width", {double(id)}), 4.0);
    EXPECT_EQ(Real("tilemap_get_height", {double(id)}), 3.0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Real("tilemap_get", {double(id), double(x), double(y)}), 0.0);
    // A new map's mask lets through all bits but 31.
    EXPECT_EQ(Map(id)->m_tileMask, 0x7FFFFFFFu);
    EXPECT_TRUE(Map(id)->m_bActive);
    // Sizes below 1 are raised to 1 on creation as they are on resizing.
    const int32_t flat = NewMap(0, -5);
    EXPECT_EQ(Map(flat)->m_mapWidth, 1);
    EXPECT_EQ(Map(flat)->m_mapHeight, 1);
    // Too many cells: no element, no id spent, the error.
    const int32_t next = g_LayerPools.nextElementId, count = layer->m_elements.count;
    BuiltinOutcome huge = Call("layer_tilemap_create", {ArgReal(layer->m_id), ArgReal(0), ArgReal(0),
                                                        ArgReal(0), ArgReal(65536), ArgReal(65536)});
    EXPECT_EQ(huge.error, "layer_tilemap_create() - tilemap too large");
    EXPECT_EQ(huge.Real(), -1.0);
    EXPECT_EQ(g_LayerPools.nextElementId, next);
    EXPECT_EQ(layer->m_elements.count, count);
    // A missing layer: the tile map creator raises, the tile creator warns.
    EXPECT_EQ(Call("layer_tilemap_create",
                   {ArgText("nope"), ArgReal(0), ArgReal(0), ArgReal(0), ArgReal(1), ArgReal(1)})
                  .error,
              "layer_tilemap_create() - could not find specified layer in current room\n");
    std::vector<RValue> tileArgs = {ArgText("nope")};
    // Seven more arguments make the eight the builtin wants; with fewer, the count error would
    // come before the layer is looked for.
    for (int i = 0; i < 7; ++i) tileArgs.push_back(ArgReal(0));
    BuiltinOutcome tile = Call("layer_tile_create", std::move(tileArgs));
    EXPECT_EQ(tile.error, "");
    EXPECT_EQ(tile.Real(), -1.0);
    EXPECT_EQ(console.text, "layer_tile_create() - could not find specified layer in current room\n");
}

// The target room steers creation and lookup alike: a map made in slot 1 is found while that slot
// is the target and no longer once it is -1 again.
TEST_F(TileBuiltins, CreatorsWorkOnTheTargetRoomActivatingOnlyInTheCurrentOne) {
    CRoom other;
    Room_TableResize(2);
    // The table now points at a local object, so the slot has to be cleared before the test
    // returns.
    g_RoomTable.slots[1] = &other;
    CLayer* there = Layer_Create(&other, 0, "there");
    g_LayerPools.targetRoom = 1;
    const int32_t map = int32_t(Real("layer_tilemap_create", {double(there->m_id), 0, 0, 0, 2, 2}));
    const int32_t tile = int32_t(Real("layer_tile_create", {double(there->m_id), 0, 0, 0, 0, 0, 1, 1}));
    for (int32_t id : {map, tile}) {
        CLayerElementBase* e = Layer_FindElement(&other, id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_pLayer, there);
        // The room is a target but not the current one, so its elements are added without being
        // activated.
        EXPECT_FALSE(e->m_bActive);
        EXPECT_EQ(Layer_FindElement(room.get(), id), nullptr);
    }
    EXPECT_EQ(Real("tilemap_get_width", {double(map)}), 2.0);
    g_LayerPools.targetRoom = -1;
    EXPECT_EQ(Real("tilemap_get_width", {double(map)}), -1.0);
    // The layers made in the second room are destroyed here, because the fixture's teardown knows
    // only its own room.
    Layer_DestroyAllLayers(&other);
    g_RoomTable.slots[1] = nullptr;
}

TEST_F(TileBuiltins, ALayersOwnTileMapIsTheElementNamedAfterIt) {
    // As the layer records give it: the element carries its layer's name.
    CLayerTilemapElement* own = Layer_NewTilemapElement();
    // The layer is called "Tiles", so the match between the two names ignores case, as does
    // finding the layer by "TILES" below.
    own->m_pName = "tiles";
    const int32_t ownId = Layer_AddElement(room.get(), layer, own, true);
    EXPECT_EQ(Real("layer_tilemap_get_id", {double(layer->m_id)}), double(ownId));
    EXPECT_EQ(Call("layer_tilemap_get_id", {ArgText("TILES")}).Real(), double(ownId));
    // A created map has no name.
    CLayer* other = Layer_Create(room.get(), 5, "made");
    const int32_t createdId = int32_t(Real("layer_tilemap_create", {double(other->m_id), 0, 0, 0, 2, 2}));
    // A layer that exists but has no element of its name gives -1 silently; only a missing layer
    // is warned about, as the calls with 999 show.
    EXPECT_EQ(Real("layer_tilemap_get_id", {double(other->m_id)}), -1.0);
    EXPECT_EQ(Real("layer_tilemap_exists", {double(other->m_id), double(createdId)}), 1.0);
    // The map exists, but on another layer, which is not enough.
    EXPECT_EQ(Real("layer_tilemap_exists", {double(layer->m_id), double(createdId)}), 0.0);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(Real("layer_tilemap_get_id", {999}), -1.0);
    EXPECT_EQ(Real("layer_tilemap_exists", {999, double(createdId)}), 0.0);
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"layer_tilemap_get_id() - specified tilemap not found\n",
                                        "layer_tilemap_exists() - specified tilemap not found\n"}));
    // Destroying takes the element whatever its kind.
    Real("layer_tilemap_destroy", {double(createdId)});
    EXPECT_EQ(Layer_FindElement(room.get(), createdId), nullptr);
    ExpectConsistent();
}

TEST_F(TileBuiltins, TileElementsKeepWhatTheyAreGiven) {
    // After the layer come the position, the sprite index 2, and the region as offset 5, 6 and
    // size 7, 8.
    const int32_t id = int32_t(Real("layer_tile_create", {double(layer->m_id), 3.5, 4, 2, 5, 6, 7, 8}));
    const auto* t = static_cast<const CLayerTileElement*>(Layer_FindElement(room.get(), id));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->m_visible);
    EXPECT_TRUE(t->m_bActive);
    EXPECT_EQ(Real("layer_tile_get_sprite", {double(id)}), 2.0);
    EXPECT_EQ(Real("layer_tile_get_x", {double(id)}), 3.5);
    EXPECT_EQ(Real("layer_tile_get_blend", {double(id)}), 4294967295.0);
    BuiltinOutcome region = Call("layer_tile_get_region", {ArgReal(id)});
    // Fatal, because the loop below follows the array pointer, which is valid only for this kind
    // of value.
    ASSERT_EQ(RValue_Kind(&region.result), VALUE_ARRAY);
    std::vector<double> got;
    for (int32_t i = 0; i < region.result.pRefArray->m_length; ++i)
        got.push_back(region.result.pRefArray->m_items[i].val);
    EXPECT_EQ(got, (std::vector<double>{5, 6, 7, 8}));
    // The array in the result belongs to the caller, so the test has to release it.
    RValue_Free(&region.result);
    // The colour is cut to a whole number, not rounded.
    Real("layer_tile_blend", {double(id), 255.9});
    EXPECT_EQ(Real("layer_tile_get_blend", {double(id)}), 255.0);
    // Here 0.5 counts as true, unlike the switches of the tile data builtins, where it is still
    // false.
    Real("layer_tile_visible", {double(id), 0.5});
    EXPECT_EQ(Real("layer_tile_get_visible", {double(id)}), 1.0);
    Real("layer_tile_visible", {double(id), 0});
    EXPECT_EQ(Real("layer_tile_get_visible", {double(id)}), 0.0);
    Real("layer_tile_region", {double(id), 1, 2, 3, 4});
    Real("layer_tile_xscale", {double(id), -2});
    Real("layer_tile_alpha", {double(id), 0.25});
    Real("layer_tile_change", {double(id), 9});
    // 1 + 2 + 3 + 4, against 26 for the region given at creation.
    EXPECT_EQ(t->m_xo + t->m_yo + t->m_w + t->m_h, 10);
    EXPECT_EQ(Real("layer_tile_get_xscale", {double(id)}), -2.0);
    EXPECT_EQ(Real("layer_tile_get_alpha", {double(id)}), 0.25);
    EXPECT_EQ(Real("layer_tile_get_sprite", {double(id)}), 9.0);
    // A missing element: each getter's preset; the region getter gives the number -1.
    EXPECT_EQ(Real("layer_tile_get_xscale", {999}), 1.0);
    EXPECT_EQ(Real("layer_tile_get_alpha", {999}), 0.0);
    EXPECT_EQ(Real("layer_tile_get_sprite", {999}), -1.0);
    BuiltinOutcome none = Call("layer_tile_get_region", {ArgReal(999)});
    EXPECT_EQ(RValue_Kind(&none.result), VALUE_REAL);
    EXPECT_EQ(none.Real(), -1.0);
    // Values are read only once the element is found.
    EXPECT_EQ(Call("layer_tile_x", {ArgReal(999), ArgText("no number")}).error, "");
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(TileBuiltins, TileExistsWithOneArgumentAsksForAnyElementWithTwoForATile) {
    const int32_t sprite = Layer_AddElement(room.get(), layer, Layer_NewSpriteElement(), true);
    const int32_t tile = int32_t(Real("layer_tile_create", {double(layer->m_id), 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(Real("layer_tile_exists", {double(sprite)}), 1.0);
    EXPECT_EQ(Real("layer_tile_exists", {double(layer->m_id), double(sprite)}), 0.0);
    EXPECT_EQ(Real("layer_tile_exists", {double(layer->m_id), double(tile)}), 1.0);
    // A missing layer gives 0 without a warning, where layer_tilemap_exists prints one.
    EXPECT_EQ(Real("layer_tile_exists", {999, double(tile)}), 0.0);
    EXPECT_EQ(Real("layer_tile_exists", {999}), 0.0);
    Real("layer_tile_destroy", {double(tile)});
    EXPECT_EQ(Real("layer_tile_exists", {double(tile)}), 0.0);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(TileBuiltins, DestroyingTheLastElementOfADynamicLayerRemovesIt) {
    CLayer* dynamic = Layer_CreateDynamic(room.get(), 40);
    // The id is kept apart because the layer is gone after the tile is destroyed, and its pointer
    // must not be used then.
    const int32_t dynamicId = dynamic->m_id;
    const int32_t tile = int32_t(Real("layer_tile_create", {double(dynamicId), 0, 0, 0, 0, 0, 1, 1}));
    Real("layer_tile_destroy", {double(tile)});
    EXPECT_EQ(Layer_FindById(room.get(), dynamicId), nullptr);
    ExpectConsistent();
}

TEST_F(TileBuiltins, TileDrawingWarnsAboutWhatItCannotDraw) {
    // 10 tiles: index 10 is outside, whatever the flag bits.
    EXPECT_EQ(Real("draw_tile", {0, kMirror + 10, 0, 0, 0}), -1.0);
    // No background has index 4. The warning speaks of a tilemap though it is the tile set that is
    // missing.
    EXPECT_EQ(Real("draw_tile", {4, 1, 0, 0, 0}), -1.0);
    Real("draw_tilemap", {999, 0, 0});
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"draw_tile() - tile index outside tile set count\n",
                                        "draw_tile() - couldn't find specified tilemap\n",
                                        "draw_tilemap() - couldn't find specified tilemap\n"}));
}

TEST_F(TileBuiltins, TilesAreDrawnWhereTheCallerSaysAtItsDepth) {
    CInstance* caller = MakeInstance(-7.0f);
    // One tile: two triangles whose first corner is the given position.
    std::vector<std::array<float, 3>> v = DrawnBy(caller, "draw_tile", {0, kMirror + 9, 3, 10, 20});
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], (std::array<float, 3>{10, 20, -7}));
    EXPECT_EQ(v[5], (std::array<float, 3>{26, 36, -7}));
    // A map placed at (100, 100) on an offset layer draws from the given position instead; its
    // empty cells draw nothing.
    layer->m_xoffset = 50;
    const int32_t id = NewMap(2, 2, 100, 100);
    Real("tilemap_set", {double(id), 1, 0, 0});
    Real("tilemap_set", {double(id), 2, 1, 1});
    const bool culling = g_SpriteCullingOff;
    // Without culling the count depends on the filled cells alone, not on the view. The flag is
    // global and is put back before the culling checks below.
    g_SpriteCullingOff = true;
    v = DrawnBy(caller, "draw_tilemap", {double(id), 5, 6});
    g_SpriteCullingOff = culling;
    // Two of the four cells are filled, at six vertices each. The second, cell (1, 1), starts one
    // tile on from (5, 6), at (21, 22).
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0], (std::array<float, 3>{5, 6, -7}));
    EXPECT_EQ(v[6], (std::array<float, 3>{21, 22, -7}));
    // Culled against the view: far out of the int range, or at NaN, nothing is drawn.
    for (double far : {1e12, -1e12, std::nan("")})
        EXPECT_TRUE(DrawnBy(caller, "draw_tilemap", {double(id), far, far}).empty());
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(TileBuiltins, SequenceInstanceExistsLooksAtTheRoomsSequenceElements) {
    auto* e = Layer_NewSequenceElement();
    e->m_sequenceIndex = 3;
    const int32_t id = Layer_AddElement(room.get(), layer, e, false);
    // The room keeps its own list of sequence elements, and adding the element to a layer does not
    // enter it there.
    Room_AddSequenceElement(room.get(), id);
    // The number asked for is the element's sequence index, not its element id.
    EXPECT_EQ(Real("sequence_instance_exists", {3}), 1.0);
    EXPECT_EQ(Real("sequence_instance_exists", {4}), 0.0);
    // The element is still on its layer; leaving the room's list is enough for the answer to
    // become 0.
    Room_RemoveSequenceElement(room.get(), id);
    EXPECT_EQ(Real("sequence_instance_exists", {3}), 0.0);
}

}  // namespace
