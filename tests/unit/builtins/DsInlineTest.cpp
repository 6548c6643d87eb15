// The data-structure accesses the fast loop runs inline (ds_grid_get and ds_grid_set by either
// accessor, ds_list_find_value, ds_list_find_index, ds_list_add of one value, ds_list_size, ds_list_clear, ds_map_find_value and
// ds_map_exists) against their handlers: each program runs in the fast loop and in the
// debug loop (a handler per instruction) from no containers at all, and both must give the same
// value of the same kind or the same error, for cells and elements holding numbers and texts,
// indexes inside and outside, handles of no container, argument kinds the inline forms leave to
// the handler, and a list that grows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "vm/ProgramFile.h"

namespace {

// A program of a table (by its place), the argument x and the outcome both loops must give.
struct ProgramCase {
    size_t program;
    RValue x;
    const char* expected;
};

class DsInlineTest : public BothLoopsTest {
protected:
    void SetUp() override {
        BothLoopsTest::SetUp();
        Builtins_RegisterDs();
        Ds_FreeAll();
    }
    void TearDown() override {
        Ds_FreeAll();
        BothLoopsTest::TearDown();
    }
    std::string BothLoops(const std::string& code, const RValue& x) {
        EXPECT_TRUE(LoadMain(code, 1));
        return Agreed(
            [&] {
                Ds_FreeAll();
                return MainOutcome(x, [](const RValue& result) {
                    ValueText t;
                    ValueToString(t, &result);
                    return std::string(KindName(&result)) + ":" + t.CStr();
                });
            },
            code);
    }
    // Every program with every x in both loops, then the cases' outcomes.
    void Check(const std::vector<std::string>& programs, const std::vector<RValue>& xs,
               const std::vector<ProgramCase>& cases) {
        for (const RValue& x : xs)
            for (const std::string& code : programs) BothLoops(code, x);
        for (const ProgramCase& c : cases) EXPECT_EQ(BothLoops(programs[c.program], c.x), c.expected) << programs[c.program];
    }
};

// x as argument0, then grid 0 of 4 by 3 with 7.5 at (1, 2) and "s" at (2, 2), and list 0 holding
// 10 and "t".
const char* kMake =
    "push.v argument.argument0\npop.v.v local.x\n"
    "pushi.e 3\nconv.i.v\npushi.e 4\nconv.i.v\ncall.i ds_grid_create 2\npop.v.v local.g\n"
    "push.d 7.5\nconv.d.v\npushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\npushl.v g\ncall.i ds_grid_set 4\npopz.v\n"
    "push.s \"s\"\nconv.s.v\npushi.e 2\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v g\ncall.i ds_grid_set 4\npopz.v\n"
    "call.i ds_list_create 0\npop.v.v local.l\n"
    "push.d 10\nconv.d.v\npushl.v l\ncall.i ds_list_add 2\npopz.v\n"
    "push.s \"t\"\nconv.s.v\npushl.v l\ncall.i ds_list_add 2\npopz.v\n";

std::string Real(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }

TEST_F(DsInlineTest, ReadsAndAddsGiveTheHandlersValuesAndErrors) {
    RValue text = Text("1");
    const std::vector<RValue> xs = {::Real(0),    ::Real(1),   ::Real(2),    ::Real(3.9), ::Real(4),
                                    ::Real(-1),   ::Real(0.5), ::Real(5),    text,        Value(VALUE_INT32, 1),
                                    Value(VALUE_UNDEFINED)};
    // The cell (x, 2); the cell (1, 2) of the grid x; element x; the element 1 of the list x; the
    // size of the list x (read from the local, and pushed).
    const std::vector<std::string> reads = {
        std::string(kMake) + Real(2) + "pushl.v x\npushl.v g\ncall.i ds_grid_get 3\nret.v\n",
        std::string(kMake) + Real(2) + Real(1) + "pushl.v x\ncall.i ds_grid_get 3\nret.v\n",
        std::string(kMake) + "pushl.v x\npushl.v l\ncall.i ds_list_find_value 2\nret.v\n",
        std::string(kMake) + Real(0) + "pushl.v x\ncall.i ds_list_find_value 2\nret.v\n",
        std::string(kMake) + "pushl.v x\ncall.i ds_list_size 1\nret.v\n",
        std::string(kMake) + "push.v argument.argument0\ncall.i ds_list_size 1\nret.v\n",
    };
    // x added 20 times (the list grows through the handler, stored inline while it has room), to
    // list x once: the size times 1000 plus the last element.
    const std::vector<std::string> adds = {
        std::string(kMake) +
            "pushi.e 0\npop.v.i local.i\ntop:\npushl.v i\npushi.e 20\nset.i.v lt\nbf out\n"
            "pushl.v x\npushl.v l\ncall.i ds_list_add 2\npopz.v\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\n"
            "b top\nout:\npushl.v l\ncall.i ds_list_size 1\npush.i 1000\nmul.i.v\n"
            "pushi.e 21\nconv.i.v\npushl.v l\ncall.i ds_list_find_value 2\nadd.v.v\nret.v\n",
        std::string(kMake) + Real(3) + "pushl.v x\ncall.i ds_list_add 2\npopz.v\n" + Real(2) +
            "pushi.e 0\nconv.i.v\ncall.i ds_list_find_value 2\nret.v\n",
    };
    // List x cleared, beside list 1 holding 1.5 and 2 and list 2 holding the list 3 marked as a
    // list (list 0 holds a text): the sizes of lists 1 and 0; then the slot a clear left
    // undefined, shown by a store past the end; then the marked list destroyed by its owner's clear.
    const std::string lists = std::string(kMake) + "call.i ds_list_create 0\npop.v.v local.m\n" + Real(1.5) +
                              "pushl.v m\ncall.i ds_list_add 2\npopz.v\n" + Real(2) +
                              "pushl.v m\ncall.i ds_list_add 2\npopz.v\n"
                              "call.i ds_list_create 0\npop.v.v local.o\ncall.i ds_list_create 0\npop.v.v local.k\n"
                              "pushl.v k\npushl.v o\ncall.i ds_list_add 2\npopz.v\n"
                              "pushi.e 0\nconv.i.v\npushl.v o\ncall.i ds_list_mark_as_list 2\npopz.v\n"
                              "pushl.v x\ncall.i ds_list_clear 1\npopz.v\n";
    const std::vector<std::string> clears = {
        lists + "pushl.v m\ncall.i ds_list_size 1\npush.i 10\nmul.i.v\npushl.v l\ncall.i ds_list_size 1\nadd.v.v\nret.v\n",
        lists + Real(7) + "pushi.e 2\nconv.i.v\npushl.v m\ncall.i ds_list_set 3\npopz.v\n"
                          "pushi.e 0\nconv.i.v\npushl.v m\ncall.i ds_list_find_value 2\nret.v\n",
        lists + "pushl.v k\ncall.i ds_list_size 1\nret.v\n",
    };
    for (const RValue& x : xs) {
        for (const std::string& code : reads) BothLoops(code, x);
        for (const std::string& code : adds) BothLoops(code, x);
        for (const std::string& code : clears) BothLoops(code, x);
    }
    struct Case {
        std::string code;
        RValue x;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {reads[0], ::Real(1), "number:7.50"},
        {reads[0], ::Real(2), "string:s"},
        {reads[0], ::Real(3.9), "number:0"},
        {reads[0], ::Real(4), "undefined:undefined"},  // the handler reports it on the console
        {reads[2], ::Real(0.5), "number:10"},
        {reads[2], ::Real(1), "string:t"},
        {reads[2], ::Real(2), "undefined:undefined"},
        {reads[3], ::Real(5), "error:Data structure with index does not exist."},
        {adds[0], ::Real(2.5), "number:22002.50"},
        {reads[4], ::Real(0), "number:2"},
        {reads[5], ::Real(5), "error:Data structure with index does not exist."},
        {clears[0], ::Real(1), "number:2"},
        {clears[0], ::Real(0), "number:20"},
        {clears[0], ::Real(9), "error:Data structure with index does not exist."},
        {clears[1], ::Real(1), "undefined:undefined"},
        {clears[1], ::Real(0), "number:1.50"},
        {clears[2], ::Real(2), "error:Data structure with index does not exist."},
        {clears[2], ::Real(3), "number:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(BothLoops(c.code, c.x), c.expected) << c.code;
    // Map 0 holding "a": 1.5, "b": "t", 2: 7, "l": list 0 (marked as a list) and "s": map 0's
    // handle marked as a map; the value of key x, its presence, and both for the map x.
    const std::string map = std::string(kMake) + "call.i ds_map_create 0\npop.v.v local.m\n" + Real(1.5) +
                            "push.s \"a\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"
                            "push.s \"t\"\nconv.s.v\npush.s \"b\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n" +
                            Real(7) + Real(2) + "pushl.v m\ncall.i ds_map_set 3\npopz.v\n"
                            "pushl.v l\npush.s \"l\"\nconv.s.v\npushl.v m\ncall.i ds_map_add_list 3\npopz.v\n";
    const std::vector<std::string> lookups = {
        map + "pushl.v x\npushl.v m\ncall.i ds_map_find_value 2\nret.v\n",
        map + "pushl.v x\npushl.v m\ncall.i ds_map_exists 2\nret.v\n",
        map + "push.s \"a\"\nconv.s.v\npushl.v x\ncall.i ds_map_find_value 2\nret.v\n",
        map + "push.s \"a\"\nconv.s.v\npushl.v x\ncall.i ds_map_exists 2\nret.v\n",
    };
    RValue a = Text("a"), b = Text("b"), l = Text("l"), none = Text("zz");
    const std::vector<RValue> keys = {a, b, l, none, text, ::Real(2), ::Real(2 + 1e-12), ::Real(3),
                                      Value(VALUE_INT32, 2), Value(VALUE_UNDEFINED), ::Real(0)};
    // Stores by key x (a set's value, a replace's and an add's answers and what they leave), of x
    // as the value under "a" and over the marked "l", and into the map x.
    const std::string v = "push.s \"v\"\nconv.s.v\npushl.v x\npushl.v m\n";
    const std::string find = "pushl.v x\npushl.v m\ncall.i ds_map_find_value 2\nret.v\n";
    const std::vector<std::string> stores = {
        map + v + "call.i ds_map_set 3\npopz.v\n" + find,
        map + v + "call.i ds_map_replace 3\nret.v\n",
        map + v + "call.i ds_map_replace 3\npopz.v\npushl.v m\ncall.i ds_map_size 1\nret.v\n",
        map + v + "call.i ds_map_add 3\nret.v\n",
        map + v + "call.i ds_map_add 3\npopz.v\n" + find,
        map + "pushl.v x\npush.s \"a\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"
              "push.s \"a\"\nconv.s.v\npushl.v m\ncall.i ds_map_find_value 2\nret.v\n",
        map + "pushl.v x\npush.s \"l\"\nconv.s.v\npushl.v m\ncall.i ds_map_replace 3\npopz.v\n"
              "push.s \"l\"\nconv.s.v\npushl.v m\ncall.i ds_map_is_list 2\nret.v\n",
        map + "pushl.v m\npush.s \"a\"\nconv.s.v\npushl.v x\ncall.i ds_map_set 3\npopz.v\n"
              "push.s \"a\"\nconv.s.v\npushl.v m\ncall.i ds_map_find_value 2\nret.v\n",
    };
    for (const RValue& x : keys) {
        for (const std::string& code : lookups) BothLoops(code, x);
        for (const std::string& code : stores) BothLoops(code, x);
    }
    const std::vector<Case> found = {
        {lookups[0], a, "number:1.50"},
        {lookups[0], b, "string:t"},
        {lookups[0], l, "number:0"},
        {lookups[0], none, "undefined:undefined"},
        {lookups[0], ::Real(2), "number:7"},
        {lookups[0], ::Real(2 + 1e-12), "undefined:undefined"},  // another hash
        {lookups[0], Value(VALUE_INT32, 2), "number:7"},
        {lookups[1], a, "number:1"},
        {lookups[1], none, "number:0"},
        {lookups[1], ::Real(3), "number:0"},
        {lookups[2], ::Real(0), "number:1.50"},
        {lookups[3], ::Real(1), "error:Data structure with index does not exist."},
        {stores[0], none, "string:v"},
        {stores[0], ::Real(3), "string:v"},
        {stores[1], a, "number:1"},
        {stores[1], none, "number:0"},
        {stores[2], none, "number:5"},
        {stores[2], b, "number:4"},
        {stores[3], a, "number:0"},
        {stores[3], ::Real(3), "number:1"},
        {stores[4], a, "number:1.50"},
        {stores[4], none, "string:v"},
        {stores[5], b, "string:b"},
        {stores[5], ::Real(2), "number:2"},
        {stores[6], ::Real(2), "bool:0"},
        {stores[7], ::Real(0), "number:0"},
        {stores[7], ::Real(3), "error:Data structure with index does not exist."},
    };
    for (const Case& c : found) EXPECT_EQ(BothLoops(c.code, c.x), c.expected) << c.code;
    // Every lookup and store gave back the key it was handed (the maps went with their last run; the
    // one-character texts are shared records, never counted).
    Ds_FreeAll();
    EXPECT_EQ(none.pRefString->RefCount(), 1);
    for (RValue* held : {&a, &b, &l, &none}) RValue_Free(held);
    // The unchecked accessor the other mode binds: its own answers (undefined outside, silently).
    DsGrid_SelectAccessors(false);
    for (const RValue& x : xs)
        for (const std::string& code : {reads[0], reads[1]}) BothLoops(code, x);
    EXPECT_EQ(BothLoops(reads[0], ::Real(1)), "number:7.50");
    EXPECT_EQ(BothLoops(reads[0], ::Real(4)), "undefined:undefined");
    DsGrid_SelectAccessors(true);
    RValue_Free(&text);
}

TEST_F(DsInlineTest, GridStoresGiveTheHandlersCellsAndErrors) {
    RValue text = Text("1");
    const std::vector<RValue> xs = {::Real(0), ::Real(1),  ::Real(2.5), ::Real(3.9),           ::Real(4),
                                    ::Real(-1), ::Real(5), text,        Value(VALUE_INT32, 1), Value(VALUE_UNDEFINED)};
    // x stored into the cell (1, 0), read back; 5 into the cell (x, 2), read back; 5 into the cell
    // (1, 1) of the grid x; x over the text at (2, 2), read back; x stored over the text and then
    // a number over x (the cell holds a text, x, then a number).
    const std::string get = "call.i ds_grid_get 3\nret.v\n";
    const std::string store = "call.i ds_grid_set 4\npopz.v\n";
    const std::vector<std::string> sets = {
        std::string(kMake) + "pushl.v x\n" + Real(0) + Real(1) + "pushl.v g\n" + store + Real(0) + Real(1) +
            "pushl.v g\n" + get,
        std::string(kMake) + Real(5) + Real(2) + "pushl.v x\npushl.v g\n" + store + Real(2) + "pushl.v x\npushl.v g\n" +
            get,
        std::string(kMake) + Real(5) + Real(1) + Real(1) + "pushl.v x\n" + store + Real(1) + Real(1) +
            "pushi.e 0\nconv.i.v\n" + get,
        std::string(kMake) + "pushl.v x\n" + Real(2) + Real(2) + "pushl.v g\n" + store + Real(2) + Real(2) +
            "pushl.v g\n" + get,
        std::string(kMake) + "pushl.v x\n" + Real(2) + Real(2) + "pushl.v g\n" + store + Real(8) + Real(2) + Real(2) +
            "pushl.v g\n" + store + Real(2) + Real(2) + "pushl.v g\n" + get,
    };
    const std::vector<ProgramCase> cases = {
        {0, ::Real(2.5), "number:2.50"},
        {0, text, "string:1"},
        {0, Value(VALUE_UNDEFINED), "undefined:undefined"},
        {1, ::Real(3.9), "number:5"},
        {1, ::Real(4), "undefined:undefined"},  // the handler reports it on the console
        {2, ::Real(0), "number:5"},
        {2, ::Real(5), "error:Data structure with index does not exist."},
        {3, ::Real(2.5), "number:2.50"},
        {3, text, "string:1"},
        {4, text, "number:8"},
    };
    Check(sets, xs, cases);
    // The unchecked accessor the other mode binds: silent outside and for no grid.
    DsGrid_SelectAccessors(false);
    Check(sets, xs, {{0, ::Real(2.5), "number:2.50"}, {2, ::Real(5), "number:0"}});
    DsGrid_SelectAccessors(true);
    RValue_Free(&text);
}

TEST_F(DsInlineTest, ListSearchesGiveTheHandlersIndexes) {
    RValue one = Text("1"), t = Text("t"), ac = Text("ac");
    const std::vector<RValue> xs = {::Real(10), ::Real(0), ::Real(5), one, t, ac, Value(VALUE_INT32, 10),
                                    Value(VALUE_UNDEFINED)};
    // x searched in list 0 (10 and "t"); "t" searched in the list x; "ac" searched in a list of
    // texts sharing first characters, with x added after them.
    const std::string find = "call.i ds_list_find_index 2\nret.v\n";
    const std::string texts = std::string(kMake) + "call.i ds_list_create 0\npop.v.v local.m\n" +
                              "push.s \"ab\"\nconv.s.v\npushl.v m\ncall.i ds_list_add 2\npopz.v\n"
                              "push.s \"b\"\nconv.s.v\npushl.v m\ncall.i ds_list_add 2\npopz.v\n"
                              "pushl.v x\npushl.v m\ncall.i ds_list_add 2\npopz.v\n";
    const std::vector<std::string> finds = {
        std::string(kMake) + "pushl.v x\npushl.v l\n" + find,
        std::string(kMake) + "push.s \"t\"\nconv.s.v\npushl.v x\n" + find,
        texts + "push.s \"ac\"\nconv.s.v\npushl.v m\n" + find,
        texts + "pushl.v x\npushl.v m\n" + find,
    };
    const std::vector<ProgramCase> cases = {
        {0, ::Real(10), "number:0"},
        {0, t, "number:1"},
        {0, one, "number:-1"},
        {0, Value(VALUE_INT32, 10), "number:0"},
        {1, ::Real(0), "number:1"},
        {1, ::Real(5), "error:Data structure with index does not exist."},
        {2, ac, "number:2"},
        {2, ::Real(10), "number:-1"},
        {3, ac, "number:2"},
        {3, ::Real(0), "number:2"},
    };
    Check(finds, xs, cases);
    for (RValue* v : {&one, &t, &ac}) RValue_Free(v);
}

TEST_F(DsInlineTest, MapWalksGiveTheHandlersKeys) {
    Builtins_RegisterType();  // is_undefined
    RValue ka = Text("ka"), kb = Text("kb"), made = Text("ka"), none = Text("zz");
    const std::vector<RValue> xs = {ka,
                                    kb,
                                    made,
                                    none,
                                    ::Real(0),
                                    ::Real(1),
                                    ::Real(2.5),
                                    ::Real(5),
                                    Value(VALUE_INT32, 2),
                                    Value(VALUE_UNDEFINED)};
    // Map 0 of "ka": 1, "kb": 2, "kc": 3, then 4 set under key x; map 1 empty; map 2 of the reals
    // 1.5: 1, 2: 2, 3: 3 and x: 4; map 3 of "2": 1, "kb": 2 and x: 4 (the text "2" and the number 2
    // are one key to a search, two to the map). A walk from ds_map_find_first by ds_map_find_next
    // of the key just handed out gives each key's value as a digit, in the walk's order (stopped
    // past five digits: a walk of equal keys may go round).
    const std::string maps =
        "push.v argument.argument0\npop.v.v local.x\n"
        "call.i ds_map_create 0\npop.v.v local.m\ncall.i ds_map_create 0\npopz.v\n"
        "call.i ds_map_create 0\npop.v.v local.n\n"
        "pushi.e 1\nconv.i.v\npush.s \"ka\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"
        "pushi.e 2\nconv.i.v\npush.s \"kb\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"
        "pushi.e 3\nconv.i.v\npush.s \"kc\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"
        "pushi.e 4\nconv.i.v\npushl.v x\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"
        "pushi.e 1\nconv.i.v\n" +
        Real(1.5) + "pushl.v n\ncall.i ds_map_set 3\npopz.v\npushi.e 2\nconv.i.v\n" + Real(2) +
        "pushl.v n\ncall.i ds_map_set 3\npopz.v\npushi.e 3\nconv.i.v\n" + Real(3) +
        "pushl.v n\ncall.i ds_map_set 3\npopz.v\n"
        "pushi.e 4\nconv.i.v\npushl.v x\npushl.v n\ncall.i ds_map_set 3\npopz.v\n"
        "call.i ds_map_create 0\npop.v.v local.p\n"
        "pushi.e 1\nconv.i.v\npush.s \"2\"\nconv.s.v\npushl.v p\ncall.i ds_map_set 3\npopz.v\n"
        "pushi.e 2\nconv.i.v\npush.s \"kb\"\nconv.s.v\npushl.v p\ncall.i ds_map_set 3\npopz.v\n"
        "pushi.e 4\nconv.i.v\npushl.v x\npushl.v p\ncall.i ds_map_set 3\npopz.v\n";
    // The walk of map `w`, with `step` run before each ds_map_find_next.
    auto walk = [&](const std::string& w, const std::string& step) {
        return maps + "pushl.v " + w +
               "\ncall.i ds_map_find_first 1\npop.v.v local.k\npushi.e 0\npop.v.i local.t\n"
               "top:\npushl.v k\ncall.i is_undefined 1\nconv.v.b\nbt out\npushl.v t\npush.i 100000\nset.i.v "
               "gt\nbt out\n"
               "pushl.v t\npushi.e 10\nmul.i.v\npushl.v k\npushl.v " +
               w + "\ncall.i ds_map_find_value 2\nadd.v.v\npop.v.v local.t\n" + step + "pushl.v k\npushl.v " +
               w + "\ncall.i ds_map_find_next 2\npop.v.v local.k\nb top\nout:\npushl.v t\nret.v\n";
    };
    const std::vector<std::string> walks = {
        walk("m", ""),
        walk("n", ""),
        walk("x", ""),
        walk("p", ""),
        // key x deleted before each step (the walk's key itself, when x is it), or set anew
        walk("m", "pushl.v x\npushl.v m\ncall.i ds_map_delete 2\npopz.v\n"),
        walk("m", "pushi.e 5\nconv.i.v\npushl.v x\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"),
        // the step from key x without a walk before it; the first key of the map x
        maps + "pushl.v x\npushl.v m\ncall.i ds_map_find_next 2\nret.v\n",
        maps + "pushl.v x\ncall.i ds_map_find_first 1\nret.v\n",
    };
    // (the orders follow the keys' hashes: "kb", "kc", "ka", with "zz" after "kb" and 2.5 first;
    // 2, 3, 1.5, with a text last)
    const std::vector<ProgramCase> cases = {
        {0, none, "number:2431"},
        {0, ka, "number:234"},
        {0, made, "number:234"},
        {0, ::Real(2.5), "number:4231"},
        {1, none, "number:2314"},
        {1, ::Real(2), "number:431"},
        {1, ::Real(2.5), "number:4231"},
        {2, ::Real(1), "number:0"},
        {2, ::Real(5), "error:Data structure with index does not exist."},
        {3, ::Real(2), "number:421212"},
        {3, none, "number:241"},
        {4, kb, "number:4"},
        {4, none, "number:231"},
        {5, kb, "number:431"},
        {6, kb, "string:kc"},
        {6, ka, "undefined:undefined"},
        {6, ::Real(2.5), "string:kb"},
        {7, ::Real(1), "undefined:undefined"},
        {7, ::Real(0), "string:kb"},
        {7, ::Real(7), "error:Data structure with index does not exist."},
    };
    Check(walks, xs, cases);
    // Every step gave back the key it was handed.
    Ds_FreeAll();
    EXPECT_EQ(made.pRefString->RefCount(), 1);
    for (RValue* v : {&ka, &kb, &made, &none}) RValue_Free(v);
}

// A container read by the in-line runs, destroyed, and its handle given to a new one: the handle
// names no container in between and the new one after, whichever read came last.
TEST_F(DsInlineTest, DestroyedHandlesAreNeverFoundAgain) {
    const std::vector<RValue> xs = {::Real(0), ::Real(-0.0), ::Real(1), Value(VALUE_INT32, 0)};
    const std::string list =
        "call.i ds_list_create 0\npop.v.v local.l\n" + Real(7) +
        "pushl.v l\ncall.i ds_list_add 2\npopz.v\npushl.v l\ncall.i ds_list_size 1\npopz.v\n"
        "pushi.e 0\nconv.i.v\npushl.v l\ncall.i ds_list_find_value 2\npopz.v\n"
        "pushl.v l\ncall.i ds_list_destroy 1\npopz.v\n";
    const std::string relist = "call.i ds_list_create 0\npop.v.v local.l\n" + Real(8) +
                               "pushl.v l\ncall.i ds_list_add 2\npopz.v\n" + Real(9) +
                               "pushl.v l\ncall.i ds_list_add 2\npopz.v\n";
    const std::string grid =
        "pushi.e 2\nconv.i.v\npushi.e 2\nconv.i.v\ncall.i ds_grid_create 2\npop.v.v local.g\n" + Real(5) +
        Real(0) + Real(0) + "pushl.v g\ncall.i ds_grid_set 4\npopz.v\n" + Real(0) + Real(0) +
        "pushl.v g\ncall.i ds_grid_get 3\npopz.v\npushl.v g\ncall.i ds_grid_destroy 1\npopz.v\n";
    const std::string regrid =
        "pushi.e 3\nconv.i.v\npushi.e 3\nconv.i.v\ncall.i ds_grid_create 2\npop.v.v local.g\n" + Real(9) +
        Real(0) + Real(0) + "pushl.v g\ncall.i ds_grid_set 4\npopz.v\n";
    const std::string map =
        "call.i ds_map_create 0\npop.v.v local.m\n" + Real(5) +
        "push.s \"a\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n"
        "push.s \"a\"\nconv.s.v\npushl.v m\ncall.i ds_map_find_value 2\npopz.v\n"
        "pushl.v m\ncall.i ds_map_find_first 1\npopz.v\npushl.v m\ncall.i ds_map_destroy 1\npopz.v\n";
    const std::string remap = "call.i ds_map_create 0\npop.v.v local.m\n" + Real(9) +
                              "push.s \"b\"\nconv.s.v\npushl.v m\ncall.i ds_map_set 3\npopz.v\n";
    const std::string x = "push.v argument.argument0\npop.v.v local.x\n";
    const std::string size = "pushl.v x\ncall.i ds_list_size 1\nret.v\n";
    const std::string cell = Real(0) + Real(0) + "pushl.v x\ncall.i ds_grid_get 3\nret.v\n";
    const std::string first = "pushl.v x\ncall.i ds_map_find_first 1\nret.v\n";
    const std::string value = "push.s \"a\"\nconv.s.v\npushl.v x\ncall.i ds_map_find_value 2\nret.v\n";
    const std::vector<std::string> programs = {
        x + list + size, x + list + relist + size, x + grid + cell, x + grid + regrid + cell,
        x + map + first, x + map + remap + first,  x + map + value, x + map + remap + value,
    };
    const char* gone = "error:Data structure with index does not exist.";
    const std::vector<ProgramCase> cases = {
        {0, ::Real(0), gone},          {1, ::Real(0), "number:2"},
        {1, ::Real(-0.0), "number:2"}, {1, ::Real(1), gone},
        {2, ::Real(-0.0), gone},       {3, ::Real(0), "number:9"},
        {4, ::Real(0), gone},          {5, ::Real(0), "string:b"},
        {6, ::Real(0), gone},          {7, ::Real(0), "undefined:undefined"},
    };
    Check(programs, xs, cases);
}

// Six maps read in turn, round after round (more maps than the table remembers), then two of
// them destroyed while remembered and a new map given the first one's handle: each read finds its
// own map, the new map by the old handle, and the destroyed one none.
TEST_F(DsInlineTest, ContainersTakenInTurnAreEachFound) {
    std::string make, readAll;
    const int kMaps = 6;
    for (int k = 0; k < kMaps; ++k) {
        const std::string m = "m" + std::to_string(k);
        make += "call.i ds_map_create 0\npop.v.v local." + m + "\n" + Real(std::pow(10.0, k)) +
                "push.s \"k\"\nconv.s.v\npushl.v " + m + "\ncall.i ds_map_set 3\npopz.v\n";
        if (k != 4)
            readAll += "push.s \"k\"\nconv.s.v\npushl.v " + m +
                       "\ncall.i ds_map_find_value 2\npushl.v t\nadd.v.v\npop.v.v local.t\n";
    }
    const std::string readFourth =
        "push.s \"k\"\nconv.s.v\npushl.v m4\ncall.i ds_map_find_value 2\npushl.v t\nadd.v.v\npop.v.v "
        "local.t\n";
    const std::string rounds =
        "pushi.e 0\npop.v.i local.t\npushi.e 0\npop.v.i local.r\nround:\n"
        "pushl.v r\npushi.e 3\nset.i.v lt\nbf done\n" +
        readAll + readFourth + "pushl.v r\npushi.e 1\nadd.i.v\npop.v.v local.r\nb round\ndone:\n";
    const std::string renew =
        "pushl.v m2\ncall.i ds_map_destroy 1\npopz.v\npushl.v m4\ncall.i ds_map_destroy 1\npopz.v\n"
        "call.i ds_map_create 0\npop.v.v local.r\n" +
        Real(7) + "push.s \"k\"\nconv.s.v\npushl.v r\ncall.i ds_map_set 3\npopz.v\n";
    const std::vector<std::string> programs = {
        make + rounds + "pushl.v t\nret.v\n",
        make + rounds + renew + readAll + "pushl.v t\nret.v\n",
        make + rounds + renew + readAll + readFourth + "pushl.v t\nret.v\n",
    };
    const std::vector<ProgramCase> cases = {
        {0, ::Real(0), "number:333333"},
        {1, ::Real(0), "number:434351"},
        {2, ::Real(0), "error:Data structure with index does not exist."},
    };
    Check(programs, {::Real(0)}, cases);
}

}  // namespace
