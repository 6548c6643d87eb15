// The ds_grid builtins: their forty names in order, the checked single-cell access and its
// out-of-bounds lines, the release-mode rebinding of ds_grid_get and ds_grid_set (whose unchecked
// forms still stay inside the grid), and the proxy a stored array makes.
#include <utility>
#include <vector>

#include "builtins/DsBuiltinTestSupport.h"
#include "platform/Console.h"
#include "support/LineConsole.h"

namespace {

// The accessor mode outlives a single test, because DsGrid_SetCheckedMode changes what the
// registered names ds_grid_get and ds_grid_set are bound to.
class DsGridBuiltins : public DsBuiltinTest {
protected:
    void TearDown() override {
        // Put back here and not only in the test body, so that a test that ends early can't leave
        // the unchecked accessors to later ones. It runs before the base fixture takes its own
        // state down.
        DsGrid_SetCheckedMode(true);
        DsBuiltinTest::TearDown();
    }
};

TEST_F(DsGridBuiltins, BuiltinsRegisterTheFortyNamesInOrder) {
    // Each pair is a name and the argument count it must be registered with. The position in the
    // list matters too, as it gives the expected id.
    const std::vector<std::pair<const char*, int32_t>> order = {
        {"ds_grid_create", 2}, {"ds_grid_destroy", 1}, {"ds_grid_copy", 2}, {"ds_grid_resize", 3},
        {"ds_grid_width", 1}, {"ds_grid_height", 1}, {"ds_grid_clear", 2}, {"ds_grid_set", 4},
        {"ds_grid_set_pre", 4}, {"ds_grid_set_post", 4}, {"ds_grid_add", 4}, {"ds_grid_multiply", 4},
        {"ds_grid_set_region", 6}, {"ds_grid_add_region", 6}, {"ds_grid_multiply_region", 6},
        {"ds_grid_set_disk", 5}, {"ds_grid_add_disk", 5}, {"ds_grid_multiply_disk", 5},
        {"ds_grid_set_grid_region", 8}, {"ds_grid_add_grid_region", 8}, {"ds_grid_multiply_grid_region", 8},
        {"ds_grid_get", 3}, {"ds_grid_get_sum", 5}, {"ds_grid_get_max", 5}, {"ds_grid_get_min", 5},
        {"ds_grid_get_mean", 5}, {"ds_grid_get_disk_sum", 4}, {"ds_grid_get_disk_max", 4},
        {"ds_grid_get_disk_min", 4}, {"ds_grid_get_disk_mean", 4}, {"ds_grid_value_exists", 6},
        {"ds_grid_value_x", 6}, {"ds_grid_value_y", 6}, {"ds_grid_value_disk_exists", 5},
        {"ds_grid_value_disk_x", 5}, {"ds_grid_value_disk_y", 5}, {"ds_grid_shuffle", 1},
        {"ds_grid_write", 1}, {"ds_grid_read", 2}, {"ds_grid_sort", 3},
    };
    ASSERT_EQ(order.size(), 40u);
    const int32_t first = BuiltinIdOf("ds_grid_create");
    for (size_t i = 0; i < order.size(); ++i) {
        // The ids must follow one another without a gap: ds_grid_get stands at place 21, so its id
        // is that of ds_grid_create plus 21.
        EXPECT_EQ(BuiltinIdOf(order[i].first), first + int32_t(i)) << order[i].first;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        // No builtin in the list takes 99 arguments, so a count that was never written fails the
        // comparison.
        int32_t count = 99;
        GetBuiltinRecord(BuiltinIdOf(order[i].first), &record, &handler, &count);
        EXPECT_EQ(count, order[i].second) << order[i].first;
    }
}

TEST_F(DsGridBuiltins, SizesNoGridCanHaveAreRefusedAndChangeNothing) {
    // A negative width or height, or one past 32 bits (whose low 32 bits could read as anything),
    // raises and makes no grid; 0 makes a grid without cells.
    const struct {
        // Kept as doubles so that sizes beyond int32 reach the builtin unchanged. 4294967298 is
        // 2^32 + 2 and would pass as a width of 2 if only its low 32 bits were read; 2147483648 is
        // one more than the largest int32.
        double width, height;
        const char* error;
    } creates[] = {
        {-1, 5, "ds_grid_create: Illegal size [-1,5]"},
        {5, -1, "ds_grid_create: Illegal size [5,-1]"},
        {4294967298.0, 1, "ds_grid_create: Illegal size [4294967298,1]"},
        {1, 2147483648.0, "ds_grid_create: Illegal size [1,2147483648]"},
    };
    for (const auto& c : creates) {
        EXPECT_EQ(RaisedMessage([&] { Call("ds_grid_create", {Real(c.width), Real(c.height)}); }), c.error);
        // The refused create must not have taken up a handle either, so 0 stays free.
        EXPECT_EQ(Num("ds_exists", {Real(0), Real(5)}), 0) << c.error;
    }
    const RValue g = Real(Num("ds_grid_create", {Real(0), Real(5)}));
    // The first accepted create gets handle 0, which confirms that the four refusals used none.
    EXPECT_EQ(g.val, 0);
    EXPECT_EQ(Num("ds_grid_width", {g}), 0);
    // A resize to such a size keeps the grid as it was.
    Call("ds_grid_resize", {g, Real(2), Real(3)});
    // Writes the last cell of the 2 by 3 grid, the one a partly done resize would be likely to
    // lose; it is read back after the refusal.
    Call("ds_grid_set", {g, Real(1), Real(2), Real(9)});
    EXPECT_EQ(RaisedMessage([&] {
                  Call("ds_grid_resize", {g, Real(-4), Real(3)});
              }),
              "ds_grid_resize: Illegal size [-4,3]");
    EXPECT_EQ(Num("ds_grid_width", {g}), 2);
    EXPECT_EQ(Num("ds_grid_height", {g}), 3);
    EXPECT_EQ(Num("ds_grid_get", {g, Real(1), Real(2)}), 9);
}

TEST_F(DsGridBuiltins, CheckedGetAndSetReportOutOfBounds) {
    const RValue g = Real(Num("ds_grid_create", {Real(3), Real(3)}));
    LineConsole release(&g_ReleaseConsole);
    EXPECT_EQ(Call("ds_grid_get", {g, Real(3), Real(0)}).kind, VALUE_UNDEFINED);
    Call("ds_grid_set", {g, Real(0), Real(-1), Real(5)});
    // The column 3 equals the width and is thus the first one outside. Reads and writes share a
    // format but use different words, and the two lines must come in call order.
    EXPECT_EQ(release.lines, (std::vector<std::string>{"Grid 0, index out of bounds reading [3,0] - size is [3,3]\n",
                                                      "Grid 0, index out of bounds writing [0,-1] - size is [3,3]\n"}));
    // Answers the value before the store, which is 0 in a new grid; ds_grid_set_pre below answers
    // the new one.
    EXPECT_EQ(Num("ds_grid_set_post", {g, Real(1), Real(1), Real(7)}), 0);
    EXPECT_EQ(Num("ds_grid_get", {g, Real(1), Real(1)}), 7);
    EXPECT_EQ(Num("ds_grid_set_pre", {g, Real(1), Real(1), Real(8)}), 8);
    // The region covers the whole grid, so a sum of 8 also shows that the refused write of 5 at
    // [0,-1] did not land in another cell.
    EXPECT_EQ(Num("ds_grid_get_sum", {g, Real(0), Real(0), Real(2), Real(2)}), 8);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_grid_width", {Real(5)}); }), "Data structure with index does not exist.");
    EXPECT_EQ(RaisedMessage([&] { Call("ds_grid_copy", {g, Real(5)}); }), "Data structure with index does not exist.");
    {
        // As inside a script try block: the error returns and the width answers 0.
        ErrorSuppressionScope quiet;
        // The same call raised an error above. Here it returns, and PendingErrorFlag is what tells
        // the caller that the 0 is no real width.
        EXPECT_EQ(Num("ds_grid_width", {Real(5)}), 0);
        EXPECT_TRUE(PendingErrorFlag);
    }
}

TEST_F(DsGridBuiltins, ReleaseModeRebindsGetAndSetWhichStayInsideTheGrid) {
    const RValue g = Real(Num("ds_grid_create", {Real(2), Real(2)}));
    // Call looks up the handler by name each time, so the calls after this line go through the
    // newly bound forms.
    DsGrid_SetCheckedMode(false);
    LineConsole release(&g_ReleaseConsole);
    Call("ds_grid_set", {g, Real(1), Real(1), Real(4)});
    EXPECT_EQ(Num("ds_grid_get", {g, Real(1), Real(1)}), 4);
    // Outside the grid or with no grid: nothing stored, undefined read, no message, no error.
    Call("ds_grid_set", {g, Real(2), Real(0), Real(4)});
    Call("ds_grid_set", {Real(9), Real(0), Real(0), Real(4)});
    EXPECT_EQ(Call("ds_grid_get", {g, Real(-1), Real(0)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_grid_get", {Real(9), Real(0), Real(0)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(release.text, "");
    // The sum over all four cells is still the 4 stored at (1, 1), so neither outside store
    // changed a cell.
    EXPECT_EQ(Num("ds_grid_get_sum", {g, Real(0), Real(0), Real(1), Real(1)}), 4);
    DsGrid_SetCheckedMode(true);
    Call("ds_grid_get", {g, Real(-1), Real(0)});
    // One line in total: the checked read after the switch back wrote it, and the unchecked calls
    // before it added none.
    EXPECT_EQ(release.lines.size(), 1u);
}

TEST_F(DsGridBuiltins, StoringAnArrayMakesTheProxy) {
    const RValue g = Real(Num("ds_grid_create", {Real(2), Real(1)}));
    Call("ds_grid_set", {g, Real(0), Real(0), S("text")});
    // A text is stored without a proxy, so its presence later is due to the array alone. Handle 0
    // is this test's only grid.
    EXPECT_EQ(g_DsGrids.Get(0)->m_proxy, nullptr);
    RValue array = Value(VALUE_ARRAY);
    array.pRefArray = NewArrayObject();
    // The array is made by hand, not by Call, so it has to be given to the fixture to be released.
    Keep(array);
    Call("ds_grid_set", {g, Real(1), Real(0), array});
    EXPECT_NE(g_DsGrids.Get(0)->m_proxy, nullptr);
}

}  // namespace
