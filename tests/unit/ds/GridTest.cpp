// CDS_Grid: region and disk clipping, the cell operations, overlapping grid-region copies, the
// statistics and their mixed-kinds warnings, the row sort, the shuffle's draws and resizing (the
// ds_grid builtins' tests are in builtins/DsGridBuiltinsTest.cpp).
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "DsTestSupport.h"
#include "platform/Console.h"
#include "platform/Random.h"
#include "support/LineConsole.h"

namespace {

// Grid tests share one global, checked mode, and two helpers that read or load a grid through its
// public cells.
class Grid : public DsTest {
protected:
    // Checked mode outlives a test, so it goes back on here as well; a test that leaves before its
    // own reset would otherwise silence the warnings for those after it.
    void TearDown() override {
        DsGrid_SetCheckedMode(true);
        DsTest::TearDown();
    }
    // The cells an operation touches: every cell starts 0 and the operation adds 1.
    static std::set<std::pair<int, int>> Touched(CDS_Grid& g) {
        // The set tells where an operation landed, not how often: a cell added to twice holds 2
        // and still appears once.
        std::set<std::pair<int, int>> out;
        for (int x = 0; x < g.m_width; ++x)
            for (int y = 0; y < g.m_height; ++y)
                if (g.Cell(x, y)->val != 0) out.insert({x, y});
        return out;
    }
    // Value i goes to column i % width, row i / width: in a grid 3 wide, value 4 lands at (1, 1).
    // The width must not be 0. The grid holds its own reference after Store, so the one passed in
    // is freed.
    static void Fill(CDS_Grid& g, std::vector<RValue> values) {  // row by row
        for (size_t i = 0; i < values.size(); ++i) {
            g.Store(g.Cell(int64_t(i) % g.m_width, int64_t(i) / g.m_width), &values[i]);
            RValue_Free(&values[i]);
        }
    }
};

TEST_F(Grid, NewCellsAreRealZero) {
    CDS_Grid g(3, 2);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(g.Cell(x, y)->kind, VALUE_REAL);
            EXPECT_EQ(g.Cell(x, y)->val, 0);
        }
    EXPECT_EQ(g.GetMean(0, 0, 2, 1), 0);
    EXPECT_EQ(g.GetSum(0, 0, 2, 1), 0);
}

TEST_F(Grid, RegionsAndDisksClip) {
    const RValue one = Real(1);
    struct Case {
        const char* name;
        int w, h;
        std::function<void(CDS_Grid&)> op;
        std::set<std::pair<int, int>> cells;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first case spans 5 to -3, which is put in order and cut to columns 0 to 3. The radius 1
    // disk leaves out the corners, which lie about 1.41 from the centre. A region wholly outside
    // must touch nothing rather than be clamped onto the edge cells. 1e300 fits no integer, so the
    // limits have to be cut to the grid before they become cell indexes.
    const std::vector<Case> cases = {
        {"corners in any order", 4, 1, [&](CDS_Grid& g) { g.ApplyRegion(kDsCellAdd, 5, 0, -3, 0, &one); },
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"disk of radius 1", 3, 3, [&](CDS_Grid& g) { g.ApplyDisk(kDsCellAdd, 1, 1, 1, &one); },
         {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}},
        {"region wholly outside", 3, 3, [&](CDS_Grid& g) { g.ApplyRegion(kDsCellAdd, 5, 5, 9, 9, &one); }, {}},
        {"NaN centre", 3, 3, [&](CDS_Grid& g) { g.ApplyDisk(kDsCellAdd, nan, 1, 1, &one); }, {}},
        {"NaN radius", 3, 3, [&](CDS_Grid& g) { g.ApplyDisk(kDsCellAdd, 1, 1, nan, &one); }, {}},
        {"huge radius", 2, 2, [&](CDS_Grid& g) { g.ApplyDisk(kDsCellAdd, 0, 0, 1e300, &one); },
         {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"no cells", 0, 3, [&](CDS_Grid& g) { g.ApplyRegion(kDsCellAdd, 0, 0, 5, 5, &one); }, {}},
    };
    for (const Case& c : cases) {
        // A fresh grid per case, since Touched relies on cells that start at 0.
        CDS_Grid g(c.w, c.h);
        c.op(g);
        EXPECT_EQ(Touched(g), c.cells) << c.name;
    }
}

TEST_F(Grid, CellOperations) {
    struct Case {
        const char* name;
        RValue cell;
        int32_t op;
        RValue value;
        std::string expect;
    };
    // Adding joins only when both sides are texts, the cell's first; with mixed kinds the new
    // value replaces the cell. Multiplying does not convert: the text "2" leaves the 3 alone. An
    // unknown code leaves the cell as it was.
    std::vector<Case> cases = {
        {"strings join", Str("cd"), kDsCellAdd, Str("ab"), "cdab"},
        {"a number replaces a string", Str("cd"), kDsCellAdd, Real(4), "4"},
        {"a string replaces a number", Real(4), kDsCellAdd, Str("x"), "x"},
        {"numbers add", Real(4), kDsCellAdd, Int32(3), "7"},
        {"multiply of a string changes nothing", Str("cd"), kDsCellMultiply, Real(2), "cd"},
        {"multiply by a string changes nothing", Real(3), kDsCellMultiply, Str("2"), "3"},
        {"numbers multiply", Real(3), kDsCellMultiply, Real(2), "6"},
        {"unknown code", Real(3), 9, Real(2), "3"},
    };
    for (Case& c : cases) {
        // The operation rewrites the cell in place and leaves the value to the caller, so both are
        // freed below.
        DsGrid_CellOp(c.op, &c.cell, &c.value);
        EXPECT_EQ(TextOf(c.cell), c.expect) << c.name;
        RValue_Free(&c.cell);
        RValue_Free(&c.value);
    }
    // Texts far past any fixed buffer join whole.
    const std::string big(5000, 'q');
    RValue a = Str(big.c_str()), b = Str(big.c_str());
    DsGrid_CellOp(kDsCellAdd, &a, &b);
    EXPECT_EQ(TextOf(a), big + big);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST_F(Grid, GridRegionCopiesEveryCellOnce) {
    CDS_Grid g(4, 1);
    Fill(g, {Real(1), Real(2), Real(3), Real(4)});
    // Columns 0 to 2 land on 1 to 3. A plain left to right walk would read cells it had just
    // written and give 1, 1, 1, 1.
    g.ApplyGridRegion(kDsCellSet, &g, 0, 0, 2, 0, 1, 0);  // one column right, overlapping
    EXPECT_EQ((std::vector<double>{g.Cell(0, 0)->val, g.Cell(1, 0)->val, g.Cell(2, 0)->val, g.Cell(3, 0)->val}),
              (std::vector<double>{1, 1, 2, 3}));
    CDS_Grid left(4, 1);
    Fill(left, {Real(1), Real(2), Real(3), Real(4)});
    // The opposite shift catches a fixed right to left walk, which would smear the 4 over the
    // columns to its left.
    left.ApplyGridRegion(kDsCellSet, &left, 1, 0, 3, 0, 0, 0);  // and left
    EXPECT_EQ((std::vector<double>{left.Cell(0, 0)->val, left.Cell(1, 0)->val, left.Cell(2, 0)->val}),
              (std::vector<double>{2, 3, 4}));
    CDS_Grid big(100, 10), one(1, 1);
    const RValue seven = Real(7);
    one.Store(one.Cell(0, 0), &seven);
    // A single source cell must change a single destination cell; the other 999 stay 0.
    big.ApplyGridRegion(kDsCellAdd, &one, 0, 0, 0, 0, 50, 0);
    EXPECT_EQ(Touched(big), (std::set<std::pair<int, int>>{{50, 0}}));
    // A negative destination drops the source columns that would land left of 0.
    CDS_Grid src(3, 1), dst(3, 1);
    Fill(src, {Real(1), Real(2), Real(3)});
    // Source column 0 would land on -1 and is dropped, columns 1 and 2 land on 0 and 1, and column
    // 2 of the destination keeps its 0.
    dst.ApplyGridRegion(kDsCellSet, &src, 0, 0, 2, 0, -1, 0);
    EXPECT_EQ((std::vector<double>{dst.Cell(0, 0)->val, dst.Cell(1, 0)->val, dst.Cell(2, 0)->val}),
              (std::vector<double>{2, 3, 0}));
}

TEST_F(Grid, MaxMinAndTheMixedWarning) {
    CDS_Grid g(3, 1);
    // The text compares by its number, 5 against 1 and 3, yet the result comes back as a text, and
    // the mix of kinds sets off the warning.
    Fill(g, {Real(1), Str("5"), Real(3)});
    {
        LineConsole release(&g_ReleaseConsole);
        RValue out = Value(VALUE_UNDEFINED);
        g.GetMax(&out, 0, 0, 2, 0);
        EXPECT_EQ(TextOf(out), "5");
        EXPECT_EQ(out.kind, VALUE_STRING);
        RValue_Free(&out);
        EXPECT_EQ(release.text, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    }
    {
        // With checked mode off, the same call on the same mixed cells must print nothing.
        DsGrid_SetCheckedMode(false);
        LineConsole release(&g_ReleaseConsole);
        RValue out = Value(VALUE_UNDEFINED);
        g.GetMax(&out, 0, 0, 2, 0);
        RValue_Free(&out);
        EXPECT_EQ(release.text, "");
        DsGrid_SetCheckedMode(true);
    }
    // Ties keep the first in column-then-row order: the 1 at (0, 1).
    CDS_Grid m(2, 3);
    // The rows are 2 1, 1 1 and 5 5. Going down column 0 first meets the 1 at (0, 1); a row by row
    // walk would report (1, 0).
    Fill(m, {Real(2), Real(1), Real(1), Real(1), Real(5), Real(5)});
    int64_t x = -1, y = -1;
    RValue out = Value(VALUE_UNDEFINED);
    m.GetMin(&out, 0, 0, 1, 2);
    EXPECT_EQ(out.val, 1);
    EXPECT_TRUE(m.FindValue(0, 0, 1, 2, &out, &x, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(int64_t(0), int64_t(1)));
    const RValue missing = Real(42);
    EXPECT_FALSE(m.FindValue(0, 0, 1, 2, &missing, &x, &y));
    // Nothing visited: the caller's result stays.
    RValue preset = Real(-7);
    // Columns 5 to 6 lie outside a grid 2 wide, so a caller must set a default beforehand.
    m.GetMax(&preset, 5, 5, 6, 6);
    EXPECT_EQ(preset.val, -7);
}

TEST_F(Grid, MeanSkipsNonRealsAndSumConverts) {
    CDS_Grid g(4, 1);
    Fill(g, {Real(2), Int32(10), Str("7"), Real(4)});
    // The Int32 and the text count neither in the total nor in the divisor: (2 + 4) / 2 = 3.
    EXPECT_EQ(g.GetMean(0, 0, 3, 0), 3);
    // The disk reaches all four columns, the farthest being 1.5 away, and its sum takes the reals
    // only: 2 + 4.
    EXPECT_EQ(g.GetDiskSum(1.5, 0, 2), 6);
    // The region sum does convert: 2 + 10 + 7 + 4 = 23.
    EXPECT_EQ(g.GetSum(0, 0, 3, 0), 23);
}

TEST_F(Grid, SortMovesWholeRows) {
    CDS_Grid g(2, 3);
    Fill(g, {Real(3), Str("c"), Real(1), Str("a"), Real(2), Str("b")});
    // The second argument gives the direction, 1 ascending and -1 descending; the letters in
    // column 1 show that whole rows travel with their key.
    g.Sort(0, 1);
    std::string order;
    for (int y = 0; y < 3; ++y) order += TextOf(*g.Cell(0, y)) + TextOf(*g.Cell(1, y));
    EXPECT_EQ(order, "1a2b3c");
    g.Sort(0, -1);
    order.clear();
    for (int y = 0; y < 3; ++y) order += TextOf(*g.Cell(1, y));
    EXPECT_EQ(order, "cba");
    g.Sort(2, 1);  // no such column
    EXPECT_EQ(TextOf(*g.Cell(1, 0)), "c");
}

TEST_F(Grid, ShuffleOfOneCellDrawsThirtyTwoNumbers) {
    CDS_Grid g(1, 1);
    const RValue v = Real(9);
    g.Store(g.Cell(0, 0), &v);
    SeedRandom(77);
    g.Shuffle();
    // This is the draw that follows the shuffle. Replaying the seed and discarding 32 numbers must
    // reach the same one; a different count of draws would shift later random results for a given
    // seed.
    const uint32_t next = WellRandom();
    SeedRandom(77);
    for (int i = 0; i < 32; ++i) WellRandom();
    EXPECT_EQ(WellRandom(), next);
    EXPECT_EQ(g.Cell(0, 0)->val, 9);
}

TEST_F(Grid, ResizeKeepsTheOverlapAndATooLargeGridStaysAsItWas) {
    CDS_Grid g(3, 2);
    Fill(g, {Str("a"), Str("b"), Str("c"), Str("d"), Str("e"), Str("f")});
    // The rows a b c and d e f lose their third column, and the added row is filled with the
    // number 0.
    ASSERT_TRUE(g.Resize(2, 3));
    EXPECT_EQ(TextOf(*g.Cell(0, 0)) + TextOf(*g.Cell(1, 0)) + TextOf(*g.Cell(0, 1)) + TextOf(*g.Cell(1, 1)), "abde");
    EXPECT_EQ(TextOf(*g.Cell(0, 2)), "0");
    // About 4.6e18 cells cannot be allocated; the refusal must come before the old cells are let
    // go.
    EXPECT_FALSE(g.Resize(INT32_MAX, INT32_MAX));
    EXPECT_EQ(g.m_width, 2);
    EXPECT_EQ(TextOf(*g.Cell(1, 1)), "e");
}

TEST_F(Grid, CopyAndClearReplaceTextsAndNumbersAlike) {
    // A source of numbers and texts copied over a destination of texts and numbers in the other
    // places: every cell the source's, each text held once more; then a clear to a number, and a
    // clear to a text over those.
    CDS_Grid src(3, 2), dst(3, 2);
    Fill(src, {Real(1), Str("ab"), Real(3), Str("bc"), Bool(true), Int32(7)});
    Fill(dst, {Str("x"), Real(2), Str("y"), Real(4), Str("z"), Str("w")});
    RefString* a = src.Cell(1, 0)->pRefString;
    // Counts are compared with this starting value, so the checks do not depend on how many
    // holders a new text has.
    const int32_t before = a->RefCount();
    dst.Assign(&src);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(RValue_Kind(dst.Cell(x, y)), RValue_Kind(src.Cell(x, y))) << x << "," << y;
            EXPECT_EQ(TextOf(*dst.Cell(x, y)), TextOf(*src.Cell(x, y))) << x << "," << y;
        }
    // The copy shares the source's text record instead of duplicating its characters.
    EXPECT_EQ(dst.Cell(1, 0)->pRefString, a);
    EXPECT_EQ(a->RefCount(), before + 1);
    // A destination of another size takes the source's size and cells.
    CDS_Grid small(1, 1);
    Fill(small, {Str("old")});
    small.Assign(&src);
    ASSERT_EQ(small.m_width, 3);
    ASSERT_EQ(small.m_height, 2);
    EXPECT_EQ(small.Cell(1, 0)->pRefString, a);
    EXPECT_EQ(small.Cell(2, 1)->kind, VALUE_INT32);
    EXPECT_EQ(a->RefCount(), before + 2);
    RValue nine = Real(9);
    dst.Clear(&nine);
    // Clearing releases the reference dst held; src and small still hold theirs.
    EXPECT_EQ(a->RefCount(), before + 1);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(dst.Cell(x, y)->val, 9) << x << "," << y;
    // The fixture keeps this text until TearDown, after the local grids are gone.
    RValue t = S("tt");
    dst.Clear(&t);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(dst.Cell(x, y)->pRefString, t.pRefString) << x << "," << y;
}

}  // namespace
