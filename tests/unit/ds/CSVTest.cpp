#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ds/CSV.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "ds/DsGrid.h"
#include "platform/Files.h"

namespace {

// A loaded grid read back as text: strings as they are, reals as "#<value>".
struct GridCopy {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::string> cells;  // row by row
};

GridCopy TakeGrid(int32_t handle) {
    GridCopy copy;
    CDS_Grid* grid = g_DsGrids.Get(handle);
    if (!grid) return copy;
    copy.width = grid->m_width;
    copy.height = grid->m_height;
    for (int32_t y = 0; y < grid->m_height; ++y) {
        for (int32_t x = 0; x < grid->m_width; ++x) {
            const RValue* cell = grid->Cell(x, y);
            copy.cells.push_back(cell->kind == VALUE_STRING ? std::string(cell->pRefString->Text())
                                                            : "#" + std::to_string(int(cell->val)));
        }
    }
    DsGrid_Destroy(handle);
    return copy;
}

GridCopy Parse(const std::string& text) { return TakeGrid(LoadCsvTextToGrid(text.data(), text.size())); }

using Cells = std::vector<std::string>;

}  // namespace

TEST(Csv, EmptyLinesVanishAndQuotedCommasStay) {
    // Every kind of line end: CR LF, LF, LF CR and a lone CR.
    for (const char* end : {"\r\n", "\n", "\n\r", "\r"}) {
        std::string text = std::string("a,b") + end + end + "1,\"x,y\"" + end;
        GridCopy grid = Parse(text);
        EXPECT_EQ(grid.width, 2) << text;
        EXPECT_EQ(grid.height, 2) << text;
        EXPECT_EQ(grid.cells, (Cells{"a", "b", "1", "x,y"})) << text;
    }
}

TEST(Csv, QuoteRules) {
    struct Case {
        const char* line;
        Cells fields;
    };
    const Case cases[] = {
        {"a\"\"b", {"a\"b"}},                  // two quotes inside a field give one
        {"\"x\"\"y\"", {"x\"y"}},              // the same inside a quoted field
        {"a\"b", {"ab"}},                      // a stray quote disappears
        {"a\"b,c\"d", {"ab", "c\"d"}},         // the pairing runs across fields
        {"\"\",z", {"", "z"}},                 // an empty quoted field
        {"\"a,b\",c", {"a,b", "c"}},           // commas in quotes do not count as columns
        {"\"ab\"cd,e", {"abcd,e"}},            // closed only before a comma or the end
        {"x,\"y\"", {"x", "y"}},               // a quote after a separating comma opens
        {",,", {"", "", ""}},
    };
    for (const Case& c : cases) {
        GridCopy grid = Parse(c.line);
        EXPECT_EQ(grid.height, 1) << c.line;
        EXPECT_EQ(grid.cells, c.fields) << c.line;
    }
}

TEST(Csv, TheFirstLineSetsTheWidth) {
    // Extra fields are dropped, missing ones keep the grid's initial value, nothing is a number.
    GridCopy grid = Parse("h1,h2,\"h,3\"\n1,2.5,3,4,5\nonly\n");
    EXPECT_EQ(grid.width, 3);
    EXPECT_EQ(grid.height, 3);
    EXPECT_EQ(grid.cells, (Cells{"h1", "h2", "h,3", "1", "2.5", "3", "only", "#0", "#0"}));
}

TEST(Csv, NothingToLoad) {
    EXPECT_EQ(LoadCsvTextToGrid("", 0), -1);
    EXPECT_EQ(LoadCsvTextToGrid("\r\n\n\r\r", 5), -1);
    EXPECT_EQ(LoadCsvTextToGrid(nullptr, 4), -1);
    EXPECT_EQ(LoadCsvToGrid(nullptr), -1);
    EXPECT_EQ(LoadCsvToGrid(""), -1);
}

TEST(Csv, ReadsTheSaveAreaBeforeTheBundle) {
    char pattern[] = "/tmp/tarvex-csv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    std::filesystem::create_directories(root + "/save");
    std::filesystem::create_directories(root + "/bundle");
    std::ofstream(root + "/save/both.csv") << "saved,1\n";
    std::ofstream(root + "/bundle/both.csv") << "bundled,1\n";
    std::ofstream(root + "/bundle/only.csv") << "a,b\r\n\r\n1,\"x,y\"\r\n";
    std::ofstream(root + "/bundle/empty.csv");
    FileArea_SetRoots((root + "/save").c_str(), (root + "/bundle").c_str());

    EXPECT_EQ(TakeGrid(LoadCsvToGrid("both.csv")).cells, (Cells{"saved", "1"}));
    EXPECT_EQ(TakeGrid(LoadCsvToGrid("only.csv")).cells, (Cells{"a", "b", "1", "x,y"}));
    EXPECT_EQ(LoadCsvToGrid("empty.csv"), -1);
    EXPECT_EQ(LoadCsvToGrid("missing.csv"), -1);

    FileArea_SetRoots(nullptr, nullptr);
    std::filesystem::remove_all(root);
}

TEST(Csv, GridsTakeTheFirstFreeSlot) {
    int32_t first = LoadCsvTextToGrid("a", 1);
    int32_t second = LoadCsvTextToGrid("b", 1);
    ASSERT_GE(first, 0);
    EXPECT_NE(first, second);
    TakeGrid(first);
    EXPECT_EQ(LoadCsvTextToGrid("c", 1), first);  // the freed slot is reused
    TakeGrid(first);
    TakeGrid(second);
    EXPECT_EQ(DsGrid_Create(-1, 2), -1);
    EXPECT_EQ(DsGrid_Create(INT32_MAX, INT32_MAX), -1);  // cells beyond any memory
}
