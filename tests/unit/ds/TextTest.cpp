// The containers' text form: the exact bytes written, the three layouts and the legacy flag,
// the old colon form of maps, write-read-write round trips of every family, and texts that are
// refused whole (foreign ids, counts and sizes the text cannot hold, nesting too deep).
#include <cctype>
#include <climits>
#include <functional>
#include <string>

#include "DsTestSupport.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Text.h"
#include "platform/Console.h"
#include "support/LineConsole.h"

namespace {

class Text : public DsTest {};

std::string Take(char* text) {
    std::string s = text ? text : "";
    MemFree(text);
    return s;
}

// Little-endian int32 and double as hexadecimal.
std::string I(int32_t v) {
    char b[9];
    const uint32_t u = uint32_t(v);
    std::snprintf(b, sizeof b, "%02X%02X%02X%02X", u & 255, u >> 8 & 255, u >> 16 & 255, u >> 24);
    return b;
}
std::string D(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    std::string s;
    for (int i = 0; i < 8; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", unsigned(u >> (8 * i) & 255));
        s += b;
    }
    return s;
}

TEST_F(Text, AListWritesItsExactBytesAndReadsBackInAnyCaseWithTrailingJunk) {
    CDS_List l;
    RValue one = Real(1), ab = Str("ab");
    l.Add(&one);
    l.Add(&ab);
    RValue_Free(&ab);
    const std::string text = Take(DsList_WriteToString(&l));
    EXPECT_EQ(text, "2F0100000200000000000000000000000000F03F01000000020000006162");
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(c));
    for (const std::string& t : {text, lower, text + "zz12", text + "4"}) {
        CDS_List back;
        ASSERT_TRUE(DsList_ReadFromString(&back, t.c_str(), false)) << t;
        EXPECT_EQ(Take(DsList_WriteToString(&back)), text) << t;
    }
}

TEST_F(Text, LayoutsOfArraysAndTheLegacyFlag) {
    struct Case {
        const char* name;
        std::string text;
        bool legacy;
        std::string expect;  // the list as written in the current layout
    };
    const std::string str1 = I(1) + I(1) + "61";  // the string "a"
    const std::vector<Case> cases = {
        {"row layout with count 1 is one-dimensional", I(302) + I(1) + I(2) + I(1) + I(2) + I(0) + D(5) + I(7) + I(9), false,
         I(303) + I(1) + I(2) + I(2) + I(0) + D(5) + I(7) + I(9)},
        {"row layout with two rows", I(302) + I(1) + I(2) + I(2) + I(1) + I(0) + D(1) + I(0), false,
         I(303) + I(1) + I(2) + I(2) + I(2) + I(1) + I(0) + D(1) + I(2) + I(0)},
        {"early layout reads only reals, strings and rows", I(301) + I(3) + I(0) + D(2) + str1 + I(3), false,
         I(303) + I(3) + I(0) + D(2) + str1 + I(5)},
        {"early int32 is whole with zero", I(301) + I(1) + I(7), false, I(303) + I(1) + I(7) + I(0)},
        {"legacy makes every value a string", I(301) + I(1) + I(0) + D(4) + I(1) + "62", true,
         I(303) + I(1) + I(1) + I(1) + "62"},
        {"current array", I(303) + I(1) + I(2) + I(1) + I(13) + D(1), false, I(303) + I(1) + I(2) + I(1) + I(13) + D(1)},
        {"a short text reads zeros", I(303) + I(2) + I(7) + I(3), false, I(303) + I(2) + I(7) + I(3) + I(0) + D(0)},
        {"int64 and ptr keep their payload", I(303) + I(1) + I(10) + "0102030405060708", false,
         I(303) + I(1) + I(10) + "0102030405060708"},
    };
    for (const Case& c : cases) {
        CDS_List l;
        ASSERT_TRUE(DsList_ReadFromString(&l, c.text.c_str(), c.legacy)) << c.name;
        EXPECT_EQ(Take(DsList_WriteToString(&l)), c.expect) << c.name;
    }
}

TEST_F(Text, UnsupportedKindsWarnOnBothSidesAndBecomeUndefined) {
    LineConsole debug(&g_DebugConsole);
    CDS_List l;
    RValue vec = Value(VALUE_VEC3);
    l.Add(&vec);
    const std::string text = Take(DsList_WriteToString(&l));
    EXPECT_EQ(text, I(303) + I(1) + I(4));
    CDS_List back;
    ASSERT_TRUE(DsList_ReadFromString(&back, text.c_str(), false));
    EXPECT_EQ(back.GetItem(0)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"Attempting to WriteValue for unsupported type 4\n",
                                                    "Attempting to ReadValue for unsupported type 4\n"}));
}

TEST_F(Text, RefusedTextsLeaveTheContainerAsItWas) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"foreign id", I(999) + I(0)},
        {"another family's id", I(103) + I(0)},
        {"the lowest id", I(INT32_MIN) + I(0)},  // its distance from the family's ids does not fit an int32
        {"count beyond the text", I(303) + I(1000000) + I(0)},
        {"array count beyond the text", I(303) + I(1) + I(2) + I(0x7FFFFFFF)},
        {"nesting too deep", [] {
             std::string t = I(303) + I(1);
             for (int i = 0; i < 100; ++i) t += I(2) + I(1);
             return t;
         }()},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        CDS_List l;
        RValue keep = Str("kept");
        l.Add(&keep);
        RValue_Free(&keep);
        EXPECT_FALSE(DsList_ReadFromString(&l, text.c_str(), false)) << name;
        ASSERT_EQ(l.Size(), 1) << name;
        EXPECT_EQ(TextOf(*l.GetItem(0)), "kept") << name;
    }
    CDS_Grid g(1, 1);
    const RValue five = Real(5);
    g.Store(g.Cell(0, 0), &five);
    for (const std::string& t : {I(603) + I(65536) + I(65536), I(603) + I(0x7FFFFFFF) + I(0x7FFFFFFF) + I(0)}) {
        EXPECT_FALSE(DsGrid_ReadFromString(&g, t.c_str(), false));
        EXPECT_EQ(g.m_width, 1);
        EXPECT_EQ(g.Cell(0, 0)->val, 5);
    }
    CDS_Queue q;
    // Head beyond tail, or tail beyond the slots, describe no queue.
    for (const std::string& t : {I(203) + I(0) + I(1) + I(1) + I(5), I(203) + I(3) + I(0) + I(1) + I(5)})
        EXPECT_FALSE(DsQueue_ReadFromString(&q, t.c_str(), false));
}

// The readers take arrays exactly as deep as the writer writes them: an array kDsMaxArrayDepth
// levels down, even an empty one, is refused in every layout (it was taken, and writing the
// container back then raised the writer's nesting error); one level less is taken and written back.
TEST_F(Text, ArraysAtTheDepthBoundAreRefusedAsTheWriterRefusesThem) {
    // `levels` arrays of one item each around an empty array, as a list's single value (in the
    // row and early layouts a level is {count 1, then 1 item}).
    auto nested = [](int32_t id, int32_t levels) {
        std::string t = I(id) + I(1);
        for (int32_t i = 0; i < levels; ++i) t += id == 303 ? I(2) + I(1) : I(2) + I(1) + I(1);
        return t + I(2) + I(0);
    };
    struct Case {
        const char* name;
        int32_t id;
        int32_t deepest;  // levels of arrays around the innermost that still write back
    };
    // Rows of the early layout and two-row arrays of the row layout are arrays of their own: a
    // level of one row is two levels of arrays.
    for (const Case& c : {Case{"current", 303, kDsMaxArrayDepth - 1}, Case{"rows of count 1", 302, kDsMaxArrayDepth - 1},
                          Case{"early rows", 301, (kDsMaxArrayDepth - 1) / 2}}) {
        CDS_List kept;
        ASSERT_TRUE(DsList_ReadFromString(&kept, nested(c.id, c.deepest).c_str(), false)) << c.name;
        const std::string written = Take(DsList_WriteToString(&kept));
        ASSERT_FALSE(written.empty()) << c.name;
        CDS_List back;
        ASSERT_TRUE(DsList_ReadFromString(&back, written.c_str(), false)) << c.name;
        EXPECT_EQ(Take(DsList_WriteToString(&back)), written) << c.name;
        CDS_List refused;
        EXPECT_FALSE(DsList_ReadFromString(&refused, nested(c.id, c.deepest + 1).c_str(), false)) << c.name;
        EXPECT_EQ(refused.Size(), 0) << c.name;
    }
    // A map's value (and key) as deep: refused, the map left empty.
    std::string map = I(403) + I(1) + I(0) + D(1);
    for (int32_t i = 0; i < kDsMaxArrayDepth; ++i) map += I(2) + I(1);
    map += I(2) + I(0);
    CDS_Map m;
    EXPECT_FALSE(DsMap_ReadFromString(&m, map.c_str()));
    EXPECT_EQ(m.Size(), 0);
}

TEST_F(Text, GridKeepsInt32AndWritesColumnByColumn) {
    CDS_Grid g(2, 1);
    const RValue five = Real(5), five32 = Int32(5);
    g.Store(g.Cell(0, 0), &five);
    g.Store(g.Cell(1, 0), &five32);
    const std::string text = Take(DsGrid_WriteToString(&g));
    EXPECT_EQ(text, I(603) + I(2) + I(1) + I(0) + D(5) + I(7) + I(5));
    CDS_Grid back(0, 0);
    ASSERT_TRUE(DsGrid_ReadFromString(&back, text.c_str(), false));
    EXPECT_EQ(back.Cell(1, 0)->kind, VALUE_INT32);
    EXPECT_EQ(back.Cell(1, 0)->v32, 5);
    CDS_Grid tall(1, 2);
    const RValue a = Real(1), b = Real(2);
    tall.Store(tall.Cell(0, 0), &a);
    tall.Store(tall.Cell(0, 1), &b);
    EXPECT_EQ(Take(DsGrid_WriteToString(&tall)), I(603) + I(1) + I(2) + I(0) + D(1) + I(0) + D(2));
}

TEST_F(Text, MapReaders) {
    CDS_Map* map = DsMap_Get(DsMap_Create());
    EXPECT_TRUE(DsMap_ReadFromString(map, "0:3FF0000000000000:4000000000000000"));
    ASSERT_EQ(map->Size(), 1);
    RValue one = Real(1);
    EXPECT_EQ(map->Find(&one)->value.val, 2);
    // The colon form keeps a key given twice; the current form keeps the first.
    EXPECT_TRUE(DsMap_ReadFromString(map, "0:3FF0000000000000:4000000000000000,0:3FF0000000000000:4008000000000000"));
    EXPECT_EQ(map->Size(), 2);
    const std::string twice = I(403) + I(2) + I(0) + D(1) + I(0) + D(2) + I(0) + D(1) + I(0) + D(3);
    EXPECT_TRUE(DsMap_ReadFromString(map, twice.c_str()));
    ASSERT_EQ(map->Size(), 1);
    EXPECT_EQ(map->Find(&one)->value.val, 2);
    // String keys and values are hexadecimal text; a real of more than 16 digits is refused.
    EXPECT_TRUE(DsMap_ReadFromString(map, "3:6B6579:76616C"));
    RValue key = Str("key");
    EXPECT_EQ(TextOf(map->Find(&key)->value), "val");
    RValue_Free(&key);
    for (const char* bad : {"0:3FF000000000000000:00", "0:3FF:00", "9:00:00", "0:00", "1:6B:00,"})
        EXPECT_FALSE(DsMap_ReadFromString(map, bad)) << bad;
    EXPECT_EQ(map->Size(), 0);
}

TEST_F(Text, QueueKeepsHeadTailAndOrder) {
    CDS_Queue q;
    for (int i = 1; i <= 4; ++i) {
        RValue v = Real(i);
        q.Enqueue(&v);
    }
    q.Dequeue();
    q.Dequeue();
    const std::string text = Take(DsQueue_WriteToString(&q));
    CDS_Queue back;
    ASSERT_TRUE(DsQueue_ReadFromString(&back, text.c_str(), false));
    EXPECT_EQ(back.m_head, q.m_head);
    EXPECT_EQ(back.m_tail, q.m_tail);
    EXPECT_EQ(back.Dequeue()->val, 3);
    EXPECT_EQ(back.Dequeue()->val, 4);
    EXPECT_TRUE(back.Empty());
}

// Write, read, write: the same text for every family, values of every written kind.
TEST_F(Text, RoundTripsOfEveryFamily) {
    auto values = [] {
        RValue arr = Value(VALUE_ARRAY);
        arr.pRefArray = NewArrayObject();
        arr.pRefArray->SetLength(2);
        arr.pRefArray->m_items[0] = Real(1);
        InitStringValue(&arr.pRefArray->m_items[1], "in");
        return std::vector<RValue>{Real(1.5), Str("s"), arr, Int32(-3), Int64(1LL << 40), Bool(true), Value(VALUE_UNDEFINED)};
    };
    struct Family {
        const char* name;
        std::function<std::string(const std::vector<RValue>&)> fill;
        std::function<std::string(const std::string&)> cycle;
    };
    const std::vector<Family> families = {
        {"stack", [](const std::vector<RValue>& v) { CDS_Stack c; for (auto& x : v) c.Push(&x); return Take(DsStack_WriteToString(&c)); },
         [](const std::string& t) { CDS_Stack c; EXPECT_TRUE(DsStack_ReadFromString(&c, t.c_str(), false)); return Take(DsStack_WriteToString(&c)); }},
        {"queue", [](const std::vector<RValue>& v) { CDS_Queue c; for (auto& x : v) c.Enqueue(&x); c.Dequeue(); return Take(DsQueue_WriteToString(&c)); },
         [](const std::string& t) { CDS_Queue c; EXPECT_TRUE(DsQueue_ReadFromString(&c, t.c_str(), false)); return Take(DsQueue_WriteToString(&c)); }},
        {"list", [](const std::vector<RValue>& v) { CDS_List c; for (auto& x : v) c.Add(&x); return Take(DsList_WriteToString(&c)); },
         [](const std::string& t) { CDS_List c; EXPECT_TRUE(DsList_ReadFromString(&c, t.c_str(), false)); return Take(DsList_WriteToString(&c)); }},
        {"map", [](const std::vector<RValue>& v) { CDS_Map c; for (size_t i = 0; i < v.size(); ++i) { RValue k = Real(double(i)); c.Add(&k, &v[i]); } return Take(DsMap_WriteToString(&c)); },
         [](const std::string& t) { CDS_Map c; EXPECT_TRUE(DsMap_ReadFromString(&c, t.c_str())); return Take(DsMap_WriteToString(&c)); }},
        {"priority", [](const std::vector<RValue>& v) { CDS_Priority c; for (size_t i = 0; i < v.size(); ++i) { RValue p = Real(double(i)); c.Add(&v[i], &p); } return Take(DsPriority_WriteToString(&c)); },
         [](const std::string& t) { CDS_Priority c; EXPECT_TRUE(DsPriority_ReadFromString(&c, t.c_str(), false)); return Take(DsPriority_WriteToString(&c)); }},
        {"grid", [](const std::vector<RValue>& v) { CDS_Grid c(int32_t(v.size()), 2); for (size_t i = 0; i < v.size(); ++i) c.Store(c.Cell(int64_t(i), 1), &v[i]); return Take(DsGrid_WriteToString(&c)); },
         [](const std::string& t) { CDS_Grid c(0, 0); EXPECT_TRUE(DsGrid_ReadFromString(&c, t.c_str(), false)); return Take(DsGrid_WriteToString(&c)); }},
    };
    for (const Family& f : families) {
        std::vector<RValue> v = values();
        const std::string text = f.fill(v);
        for (RValue& x : v) RValue_Free(&x);
        EXPECT_EQ(f.cycle(text), text) << f.name;
    }
}

}  // namespace
