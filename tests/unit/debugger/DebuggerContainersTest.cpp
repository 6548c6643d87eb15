// Container pages and element writes answered in-process: the paging rules at their edges, grids
// sent whole only while small, map entries in the map's own order, and writes that must find their
// element.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Queue.h"
#include "support/DebuggerInProcess.h"

namespace {

std::vector<uint8_t> Ask(uint32_t command, const dbgtest::Bytes& parameters) { return dbgtest::AskInProcess(command, parameters); }

RValue Real(double d) {
    RValue v{};
    v.val = d;
    v.kind = VALUE_REAL;
    return v;
}

// A value takes 12 bytes in a reply, a kind word and then the double. The double can start off an
// 8-byte boundary, so it is copied out rather than read through a cast.
double RealAt(const std::vector<uint8_t>& r, size_t at) {
    EXPECT_EQ(dbgtest::GetU32(r, at), uint32_t(VALUE_REAL));
    double d;
    std::memcpy(&d, r.data() + at + 4, 8);
    return d;
}

// Asks for one page of one container. A start of -1 travels as 0xFFFFFFFF; for a grid it asks for
// the whole, for a list see the cases below.
std::vector<uint8_t> Page(uint32_t kind, int32_t handle, int32_t start) {
    dbgtest::Bytes p;
    dbgtest::PutU32(p, 1);
    dbgtest::PutU32(p, kind);
    dbgtest::PutU32(p, uint32_t(handle));
    dbgtest::PutU32(p, uint32_t(start));
    return Ask(13, p);
}

// Ties a container to its pool slot for one scope. The destructor runs even when a failed ASSERT
// returns early, and clears the slot so that later lookups find no freed pointer.
template <typename T>
struct Held {
    Held(DsHandlePool<T>& table, T* container) : pool(table), handle(table.Add(container)) {}
    ~Held() {
        delete pool.entries[handle];
        pool.entries[handle] = nullptr;
    }
    DsHandlePool<T>& pool;
    int32_t handle;
};

// Item i holds the value i, so a page's contents can be checked from its start alone. The caller
// releases the list with Drop.
int32_t ListOf(DsHandlePool<CDS_List>& pool, int32_t n) {
    auto* list = new CDS_List();
    for (int32_t i = 0; i < n; ++i) {
        const RValue v = Real(i);
        list->Add(&v);
    }
    return pool.Add(list);
}

void Drop(DsHandlePool<CDS_List>& pool, int32_t handle) {
    delete pool.entries[handle];
    pool.entries[handle] = nullptr;
}

}  // namespace

TEST(DebuggerContainers, ListPagesFollowThePagingRules) {
    const int32_t hundred = ListOf(g_DsLists, 100);
    const int32_t fiftyOne = ListOf(g_DsLists, 51);
    struct Case {
        int32_t handle, start;
        uint32_t writtenStart, total, count;
        int32_t firstValue;  // -1: no values follow
    };
    // A page holds at most 50 items: from 60 of 100 there are 40 left, from 0 there are 50. A
    // start of -1 is written back as 0 with no values. Past the end the count goes negative: 100 -
    // 120 = -20, which is 0xFFFFFFEC as a word.
    const Case cases[] = {
        {hundred, 60, 60, 100, 40, 60}, {hundred, 0, 0, 100, 50, 0},         {fiftyOne, -1, 0, 51, 0, -1},
        {hundred, 120, 120, 100, 0xFFFFFFECu, -1}, {hundred, 100, 100, 100, 0, -1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> r = Page(0, c.handle, c.start);
        SCOPED_TRACE(c.start);
        EXPECT_EQ(dbgtest::GetU32(r, 12), 1u);
        EXPECT_EQ(dbgtest::GetU32(r, 16), 0u);
        EXPECT_EQ(dbgtest::GetU32(r, 24), c.writtenStart);
        EXPECT_EQ(dbgtest::GetU32(r, 28), c.total);
        EXPECT_EQ(dbgtest::GetU32(r, 32), c.count);
        // The count cannot size the reply when it is a negative number in an unsigned word, so a
        // case without values is marked by its firstValue.
        const size_t values = c.firstValue < 0 ? 0 : c.count;
        ASSERT_EQ(r.size(), 36u + values * 12u);
        for (size_t i = 0; i < values; ++i) EXPECT_EQ(RealAt(r, 36 + 12 * i), double(c.firstValue + int32_t(i)));
    }
    // A slot never filled, and an unknown kind: the invalid word, and no body at all.
    EXPECT_EQ(dbgtest::GetU32(Page(0, 9999, 0), 28), 0xFFFFFFFFu);
    // 28 bytes are the header and the four words count, kind, handle and start.
    EXPECT_EQ(Page(9, hundred, 0).size(), 28u);
    Drop(g_DsLists, hundred);
    Drop(g_DsLists, fiftyOne);
}

TEST(DebuggerContainers, GridsAreSentWholeOnlyUpTo400Cells) {
    // 20 * 20 is exactly 400 cells, the largest grid sent whole; 21 * 20 = 420 is the next one up
    // with the same height.
    Held<CDS_Grid> small(g_DsGrids, new CDS_Grid(20, 20));
    Held<CDS_Grid> large(g_DsGrids, new CDS_Grid(21, 20));
    const RValue seven = Real(7);
    small.pool.entries[small.handle]->Store(small.pool.entries[small.handle]->Cell(3, 19), &seven);
    std::vector<uint8_t> r = Page(5, small.handle, -1);
    EXPECT_EQ(dbgtest::GetU32(r, 28), 20u);
    EXPECT_EQ(dbgtest::GetU32(r, 32), 20u);
    ASSERT_EQ(dbgtest::GetU32(r, 36), 20u);
    ASSERT_EQ(r.size(), 40u + 400u * 12u);
    // Column by column, top to bottom.
    EXPECT_EQ(RealAt(r, 40 + 12 * (3 * 20 + 19)), 7.0);
    r = Page(5, large.handle, -1);
    EXPECT_EQ(dbgtest::GetU32(r, 36), 0u);
    EXPECT_EQ(r.size(), 40u);
    // Naming a column gets just that column, 20 cells here, even from a grid too large to be sent
    // whole.
    r = Page(5, large.handle, 3);
    EXPECT_EQ(dbgtest::GetU32(r, 36), 1u);
    EXPECT_EQ(r.size(), 40u + 20u * 12u);
    // A column past the grid sends none rather than reading outside it.
    r = Page(5, large.handle, 21);
    EXPECT_EQ(dbgtest::GetU32(r, 36), 0u);
    EXPECT_EQ(r.size(), 40u);
}

TEST(DebuggerContainers, MapEntriesComeInTheMapsOwnOrder) {
    auto* map = new CDS_Map();
    for (int i = 0; i < 30; ++i) {
        // 101 is prime and i stays below it, so the 30 keys are all different and none replaces
        // another. They are added out of numeric order: 0, 37, 74, 10.
        const RValue key = Real(i * 37 % 101), value = Real(i);
        map->Add(&key, &value);
    }
    Held<CDS_Map> held(g_DsMaps, map);
    std::vector<double> order;
    // The expected order is taken from the map's own walk, so the test assumes nothing about how
    // keys are arranged.
    map->ForEach([&](const CDS_Map::Entry& e) { order.push_back(e.key.val); });
    const std::vector<uint8_t> r = Page(1, held.handle, 25);
    EXPECT_EQ(dbgtest::GetU32(r, 28), 30u);
    ASSERT_EQ(dbgtest::GetU32(r, 32), 5u);
    ASSERT_EQ(r.size(), 36u + 5u * 24u);
    // An entry is 24 bytes, key then value, and only the key is compared. Starting at 25 leaves
    // the last 5 of the 30.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(RealAt(r, 36 + 24 * i), order[25 + i]) << i;
}

TEST(DebuggerContainers, AnElementIsWrittenOnlyWhereItExists) {
    const int32_t list = ListOf(g_DsLists, 3);
    Held<CDS_Queue> queue(g_DsQueues, new CDS_Queue());
    // Sends one string write and returns the reply's result word, 1 when written and 0 when
    // refused. The fifth word selects a string (0 below selects a real), and the length sent
    // counts the closing zero byte.
    auto set = [](uint32_t kind, int32_t handle, int32_t index, const char* text) {
        dbgtest::Bytes p;
        for (uint32_t w : {kind, uint32_t(handle), uint32_t(index), 0u, 1u}) dbgtest::PutU32(p, w);
        dbgtest::PutU32(p, uint32_t(std::strlen(text) + 1));
        for (const char* c = text; *c; ++c) p.push_back(uint8_t(*c));
        p.push_back(0);
        const std::vector<uint8_t> r = Ask(17, p);
        EXPECT_EQ(r.size(), 16u);
        return dbgtest::GetU32(r, 12);
    };
    EXPECT_EQ(set(0, list, 2, "changed"), 1u);
    // The same pointer is read again after the last write, so the test relies on writes replacing
    // the item in place.
    const RValue* item = g_DsLists.Get(list)->GetItem(2);
    ASSERT_EQ(RValue_Kind(item), uint32_t(VALUE_STRING));
    EXPECT_STREQ(item->pRefString->Text(), "changed");
    // Index 3 is one past the last of three items: a write must not append, just as it must not
    // add to the empty queue below.
    EXPECT_EQ(set(0, list, 3, "past"), 0u);
    EXPECT_EQ(set(0, list, -1, "before"), 0u);
    EXPECT_EQ(set(3, queue.handle, 0, "empty"), 0u);
    EXPECT_EQ(queue.pool.Get(queue.handle)->Size(), 0);
    EXPECT_EQ(set(6, list, 0, "kind"), 0u);
    EXPECT_EQ(set(0, 9999, 0, "handle"), 0u);
    // A real replaces the string it finds.
    dbgtest::Bytes p;
    for (uint32_t w : {0u, uint32_t(list), 2u, 0u, 0u}) dbgtest::PutU32(p, w);
    // The bits of the double: exponent 0x401 is 1025, less the bias 1023 gives 2, and with a zero
    // fraction the value is 2 to the power 2.
    dbgtest::PutU64(p, 0x4010000000000000ull);  // 4.0
    EXPECT_EQ(dbgtest::GetU32(Ask(17, p), 12), 1u);
    EXPECT_EQ(RValue_Kind(item), uint32_t(VALUE_REAL));
    EXPECT_EQ(item->val, 4.0);
    Drop(g_DsLists, list);
}
