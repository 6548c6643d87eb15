// Motion-planning grids: the cell layout, the table's slot reuse, cell and rectangle edits with
// their clamping, the breadth-first route and its walk back, the shared queue's growth, the
// debug drawing into the batch and the export into a ds_grid.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "ds/DsGrid.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "motion/MotionGrid.h"
#include "motion/Motion_State.h"
#include "motion/PathWorld.h"

namespace {

// The grid table is global, so each test must leave it empty; tests that expect ids to start at 0
// rely on this.
struct Grid : ::testing::Test {
    void TearDown() override { MPGrid_DestroyAll(); }
};

// Blocked cells as "i,j" pairs, column by column.
std::string Blocked(int32_t id) {
    std::string out;
    // The grid must exist, since its size is read straight from it.
    const CGrid* g = MPGrid_Get(id);
    for (int32_t i = 0; i < g->m_h; ++i)
        for (int32_t j = 0; j < g->m_v; ++j)
            if (MPGrid_GetCell(id, i, j) < 0)
                out += (out.empty() ? "" : " ") + std::to_string(i) + "," + std::to_string(j);
    return out;
}

// Leaves out the speeds and compares floats exactly, which works because the expected coordinates
// are whole numbers.
std::vector<std::pair<float, float>> Points(const CPath& path) {
    std::vector<std::pair<float, float>> out;
    for (int32_t k = 0; k < path.GetPointCount(); ++k)
        out.emplace_back(path.GetPoint(k).x, path.GetPoint(k).y);
    return out;
}

TEST_F(Grid, CellsAreColumnMajor) {
    const int32_t id = MPGrid_Create(0, 0, 10, 5, 8, 8);
    MPGrid_AddCell(id, 3, 2);
    const CGrid* g = MPGrid_Get(id);
    // The index is column times rows plus row: 3 * 5 + 2 = 17.
    EXPECT_EQ(g->Index(3, 2), 17);
    EXPECT_EQ(g->m_cells[17], -1);
}

TEST_F(Grid, CreateReusesTheLowestEmptySlot) {
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 1, 1), 0);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 1, 1), 1);
    MPGrid_Destroy(0);
    int32_t maxIndex = 0;
    EXPECT_EQ(MPGrid_Count(&maxIndex), 1);
    // This value counts the slots in use so far, empty ones included: one grid is alive, but the
    // table is two long.
    EXPECT_EQ(maxIndex, 2);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 1, 1), 0);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 1, 1), 2);
}

TEST_F(Grid, CreateRefusesSizesThatCannotMakeAGrid) {
    // Multiplying first would hide two of these: 65536 * 65536 wraps to 0 in 32 bits, and -3 * -3
    // gives a harmless-looking 9. So each size needs its own check as well as the product.
    const struct {
        int32_t h, v, w, ht;
    } cases[] = {{0, 5, 8, 8},  {5, 0, 8, 8},         {5, 5, 0, 8},
                 {5, 5, 8, -1}, {65536, 65536, 1, 1}, {-3, -3, 1, 1}};
    for (const auto& c : cases) EXPECT_EQ(MPGrid_Create(0, 0, c.h, c.v, c.w, c.ht), -1) << c.h << "x" << c.v;
    EXPECT_EQ(MPGrid_Count(nullptr), 0);
}

TEST_F(Grid, CellsOutsideAndBadIdsAreIgnored) {
    const int32_t id = MPGrid_Create(0, 0, 4, 3, 10, 10);
    MPGrid_AddCell(id, 4, 0);
    MPGrid_AddCell(id, -1, 0);
    // No grid has this id; the edit is dropped without an error.
    MPGrid_AddCell(id + 7, 0, 0);
    EXPECT_EQ(Blocked(id), "");
    EXPECT_EQ(MPGrid_GetCell(id, 4, 0), -1);  // one past the right edge reads like a blocked cell
    EXPECT_EQ(MPGrid_GetCell(id, 3, 0), 0);
    // A bad id also reads as blocked, so a caller cannot tell it from a wall.
    EXPECT_EQ(MPGrid_GetCell(-1, 0, 0), -1);
    MPGrid_AddCell(id, 1, 1);
    MPGrid_ClearCell(id, 1, 1);
    EXPECT_EQ(Blocked(id), "");
}

TEST_F(Grid, RectanglesCoverTheSameCellsForAnyCornerOrderAndAreClamped) {
    // In the first case x 15 to 25 divides by 10 to columns 1 to 2, and y 5 to 12 to rows 0 to 1.
    // Division truncates toward zero, so -9 gives 0 while -10 gives -1.
    const struct {
        int32_t x1, y1, x2, y2;
        const char* cells;
    } cases[] = {
        {15, 5, 25, 12, "1,0 1,1 2,0 2,1"},
        {25, 12, 15, 5, "1,0 1,1 2,0 2,1"},
        {15, 12, 25, 5, "1,0 1,1 2,0 2,1"},
        {-9, -9, 0, 0, "0,0"},      // less than a cell past the left and top edges still touches 0
        {-10, 0, -10, 0, ""},       // a whole cell out: column -1
        {35, 25, 500, 500, "3,2"},  // clamped to the last column and row
        {-100, -100, 1000, 1000, "0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2 3,0 3,1 3,2"},
    };
    for (const auto& c : cases) {
        const int32_t id = MPGrid_Create(0, 0, 4, 3, 10, 10);
        MPGrid_AddRectangle(id, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Blocked(id), c.cells) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // The corners are passed the other way round, so clearing is tested for corner order and
        // clamping as well.
        MPGrid_ClearRectangle(id, c.x2, c.y2, c.x1, c.y1);
        EXPECT_EQ(Blocked(id), "");
        MPGrid_Destroy(id);
    }
}

TEST_F(Grid, ClearAllFreesEveryCell) {
    const int32_t id = MPGrid_Create(5, 5, 3, 3, 4, 4);
    // Reaches past the grid on both sides and is clamped to all nine cells.
    MPGrid_AddRectangle(id, 0, 0, 100, 100);
    MPGrid_ClearAll(id);
    EXPECT_EQ(Blocked(id), "");
}

// Adds a path holding one known point. The fixture is built anew for each test, so no route from
// another test is in it.
struct Search : Grid {
    CPath path;
    void SetUp() override {
        path.AddPoint(7, 7, 50);  // what a failed search must leave alone
    }
};

TEST_F(Search, StartOrGoalBlockedOrOutsideFailsAndLeavesThePath) {
    const int32_t id = MPGrid_Create(0, 0, 4, 4, 10, 10);
    MPGrid_AddCell(id, 1, 1);
    // The first two start or end in the blocked cell, the others lie outside. A start at x = -1
    // must be refused before dividing, because -1 / 10 truncates to column 0, which exists.
    const struct {
        int32_t xs, ys, xg, yg;
    } cases[] = {{15, 15, 35, 35}, {35, 35, 15, 15}, {-1, 5, 35, 35},
                 {40, 5, 35, 35},  {5, 5, 5, 40},    {5, 5, 5, -1}};
    for (const auto& c : cases) {
        EXPECT_FALSE(MPGrid_Path(id, &path, c.xs, c.ys, c.xg, c.yg, true));
        EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{7, 7}}));
    }
    EXPECT_FALSE(MPGrid_Path(id + 1, &path, 5, 5, 35, 35, true));
    EXPECT_FALSE(MPGrid_Path(id, nullptr, 5, 5, 35, 35, true));
}

TEST_F(Search, OneCellGivesStartAndGoal) {
    const int32_t id = MPGrid_Create(0, 0, 4, 4, 10, 10);
    // Both points fall into cell (0, 0). The route keeps the exact coordinates given, not the
    // cell's centre, and replaces the old point along with its speed.
    ASSERT_TRUE(MPGrid_Path(id, &path, 1, 2, 8, 9, false));
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{1, 2}, {8, 9}}));
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_FALSE(path.GetClosed());
    EXPECT_EQ(path.GetPoint(0).speed, 100.0f);
    EXPECT_EQ(path.GetPoint(1).speed, 100.0f);
}

TEST_F(Search, CornerCuttingIsRefused) {
    const int32_t id = MPGrid_Create(0, 0, 2, 2, 10, 10);
    // Blocks both cells beside the only diagonal. Even with diagonal moves allowed, as in the
    // second search, a route may not squeeze between them.
    MPGrid_AddCell(id, 1, 0);
    MPGrid_AddCell(id, 0, 1);
    EXPECT_FALSE(MPGrid_Path(id, &path, 5, 5, 15, 15, false));
    EXPECT_FALSE(MPGrid_Path(id, &path, 5, 5, 15, 15, true));
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{7, 7}}));
    EXPECT_EQ(Blocked(id), "0,1 1,0");
}

TEST_F(Search, OpenGridRoutesThroughCellCentres) {
    const int32_t id = MPGrid_Create(100, 200, 4, 4, 10, 20);
    // A centre is the origin plus whole cells plus half a cell: 100 + 10 + 5 = 115 for column 1,
    // and 200 + 20 + 10 = 230 for row 1.
    const float cx[] = {105, 115, 125, 135}, cy[] = {210, 230, 250, 270};
    // Without diagonals the route takes 3 + 3 steps through seven cells. The first and last points
    // are the given start and goal; only those between are centres.
    ASSERT_TRUE(MPGrid_Path(id, &path, 101, 201, 139, 279, false));
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{101, 201},
                                                                  {cx[0], cy[1]},
                                                                  {cx[0], cy[2]},
                                                                  {cx[0], cy[3]},
                                                                  {cx[1], cy[3]},
                                                                  {cx[2], cy[3]},
                                                                  {139, 279}}));
    // With diagonals three steps are enough, leaving two centres between the ends.
    ASSERT_TRUE(MPGrid_Path(id, &path, 101, 201, 139, 279, true));
    EXPECT_EQ(Points(path),
              (std::vector<std::pair<float, float>>{{101, 201}, {cx[1], cy[1]}, {cx[2], cy[2]}, {139, 279}}));
    // No distance outlives a search.
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(MPGrid_GetCell(id, i, j), 0);
}

TEST_F(Search, RoutesAroundAWallAndFailsWhenSealed) {
    const int32_t id = MPGrid_Create(0, 0, 5, 3, 10, 10);
    MPGrid_AddRectangle(id, 20, 0, 29, 19);  // column 2, rows 0 and 1
    ASSERT_TRUE(MPGrid_Path(id, &path, 5, 5, 45, 5, false));
    // Two routes are shortest; the walk back from the goal prefers the west neighbour.
    EXPECT_EQ(Points(path),
              (std::vector<std::pair<float, float>>{
                  {5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {35, 25}, {35, 15}, {35, 5}, {45, 5}}));
    // Closes the only gap, in row 2. The failed search must leave the three walls as they were.
    MPGrid_AddCell(id, 2, 2);
    EXPECT_FALSE(MPGrid_Path(id, &path, 5, 5, 45, 5, true));
    EXPECT_EQ(Blocked(id), "2,0 2,1 2,2");
}

TEST_F(Search, TheQueueGrowsInOrderPastItsFirstCapacity) {
    // From the centre of an open grid with diagonal moves the queue holds a ring of 8 r cells, past
    // 4,096 from r = 513 on; a queue that lost its order would bend the diagonal route.
    const int32_t id = MPGrid_Create(0, 0, 1101, 1101, 1, 1);
    // Cells are one unit wide, and half of that in whole numbers is 0, so coordinates equal cell
    // numbers. From 550 down to 0 the diagonal has 551 points.
    ASSERT_TRUE(MPGrid_Path(id, &path, 550, 550, 0, 0, true));
    EXPECT_GT(MPGrid_QueueCapacity(), 4096);
    ASSERT_EQ(path.GetPointCount(), 551);
    for (int32_t k = 0; k < 551; ++k) {
        EXPECT_EQ(path.GetPoint(k).x, float(550 - k)) << k;
        EXPECT_EQ(path.GetPoint(k).y, float(550 - k)) << k;
    }
    // The corner opposite the goal is checked for leftover distances, which a later search would
    // take for its own.
    EXPECT_EQ(MPGrid_GetCell(id, 1100, 1100), 0);
}

TEST_F(Search, TheLibraryResetDropsEveryGridAndTheQueue) {
    const int32_t first = MPGrid_Create(0, 0, 4, 4, 10, 10);
    MPGrid_Create(0, 0, 4, 4, 10, 10);
    // Leaves an empty slot before a live grid, so the reset has to go through the whole table and
    // not stop at the first gap.
    MPGrid_Destroy(first);
    ASSERT_TRUE(MPGrid_Path(1, &path, 5, 5, 35, 35, false));
    // The queue is kept after a search for the next one to use, so only the reset brings its
    // capacity back to 0.
    ASSERT_GT(MPGrid_QueueCapacity(), 0);
    Motion_ResetState();
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t maxIndex = -1;
    EXPECT_EQ(MPGrid_Count(&maxIndex), 0);
    EXPECT_EQ(maxIndex, 0);
    EXPECT_EQ(MPGrid_Get(1), nullptr);
    EXPECT_EQ(MPGrid_QueueCapacity(), 0);
    // A fresh table and queue: ids from 0 again, and searches work.
    const int32_t id = MPGrid_Create(0, 0, 4, 4, 10, 10);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(MPGrid_Path(id, &path, 5, 5, 35, 35, false));
    EXPECT_GT(MPGrid_QueueCapacity(), 0);
}

TEST_F(Grid, DrawColoursBlockedAndFreeCells) {
    // Without a device each filled rectangle closes its batch, so the batch holds the last cell
    // drawn (column 1, row 1): corners offset past the far edges, in red when blocked, else green.
    struct Vertex {
        // The fields have to follow the batch's own vertex order, because the raw bytes are read
        // through this type.
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    for (bool blocked : {true, false}) {
        const int32_t id = MPGrid_Create(10, 20, 2, 2, 5, 6);
        if (blocked) MPGrid_AddCell(id, 1, 1);
        MPGrid_Draw(id);
        const GRBatchView batch = GR_D3D_BatchView();
        ASSERT_EQ(batch.kind, kPrimTriangleFan);
        ASSERT_EQ(batch.count, 5);
        const auto* v = reinterpret_cast<const Vertex*>(batch.vertices);
        // Cell (1, 1) starts at 10 + 5 = 15 and 20 + 6 = 26. Its far corner, 20 and 32, is drawn
        // 1.01 further out.
        EXPECT_EQ(v[0].x, 15.0f);
        EXPECT_EQ(v[0].y, 26.0f);
        EXPECT_FLOAT_EQ(v[2].x, 21.01f);
        EXPECT_FLOAT_EQ(v[2].y, 33.01f);
        // Red is in the low byte of the colour and alpha in the high one.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(v[k].colour, blocked ? 0xFF0000FFu : 0xFF008000u) << k;
        // Empties the batch, so the next turn, and the check after the loop, cannot see this
        // turn's vertices.
        GR_D3D_FlushBatch();
        MPGrid_Destroy(id);
    }
    // A grid that does not exist draws nothing.
    MPGrid_Draw(12345);
    EXPECT_EQ(GR_D3D_BatchView().kind, -1);
}

// Uses the base's world to catch raised errors, and frees both kinds of grid before that world is
// torn down.
struct Export : PathWorld {
    void TearDown() override {
        MPGrid_DestroyAll();
        Ds_FreeAll();
        PathWorld::TearDown();
    }
};

TEST_F(Export, CellsArriveAsReals) {
    const int32_t id = MPGrid_Create(0, 0, 10, 5, 4, 4);
    // Neither cell lies on the diagonal, so swapped columns and rows would be noticed.
    MPGrid_AddCell(id, 9, 4);
    MPGrid_AddCell(id, 0, 3);
    const int32_t ds = DsGrid_Create(10, 5);
    CDS_Grid* target = g_DsGrids.Get(ds);
    // Puts a string where a blocked cell will arrive: the export must change the value's kind as
    // well as its number.
    ASSERT_TRUE(DsGrid_SetString(ds, 9, 4, "old", 3));
    // An empty message means that no error was raised.
    EXPECT_EQ(RaisedMessage([&] { MPGrid_ToDsGrid(id, ds); }), "");
    for (int32_t i = 0; i < 10; ++i) {
        for (int32_t j = 0; j < 5; ++j) {
            const RValue* cell = target->Cell(i, j);
            EXPECT_EQ(RValue_Kind(cell), uint32_t(VALUE_REAL));
            EXPECT_EQ(cell->val, (i == 9 && j == 4) || (i == 0 && j == 3) ? -1.0 : 0.0) << i << "," << j;
        }
    }
}

TEST_F(Export, ErrorsNameTheCase) {
    const int32_t id = MPGrid_Create(0, 0, 10, 5, 4, 4);
    // Has the same 50 cells as the source but turned, so comparing totals alone would let it
    // through.
    const int32_t turned = DsGrid_Create(5, 10);
    EXPECT_EQ(RaisedMessage([&] { MPGrid_ToDsGrid(id, turned); }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    // A missing source is reported before the sizes are compared, although this target does not
    // match either. A missing target gives the same message.
    EXPECT_EQ(RaisedMessage([&] { MPGrid_ToDsGrid(id + 1, turned); }), "Invalid source or destination grid");
    EXPECT_EQ(RaisedMessage([&] { MPGrid_ToDsGrid(id, turned + 1); }), "Invalid source or destination grid");
    EXPECT_EQ(RaisedMessage([&] { MPGrid_ToDsGrid(id, -1); }), "Invalid source or destination grid");
}

}  // namespace
