// The helpers native code uses to build and read containers by handle: the map built from an
// entry list, the add forms and their answers, the error each form gives for a bad handle, the
// nested marks, and the queue forms' tolerance of negative handles.
#include <functional>
#include <string>
#include <thread>

#include "DsTestSupport.h"
#include "ds/DS_Locked.h"

namespace {

// Each test makes containers through the handle-taking helpers, then reads the result back through
// the handle tables or further helpers, so that both the answer and the stored state are checked.
// Most tests list their cases in a table and run them in one loop, with Entry turning a stored
// value into text to compare. The tests count on starting with empty tables: handles are given out
// from the lowest free slot, so a few creations leave numbers such as 3, 7 and 9 naming nothing.
class Locked : public DsTest {
protected:
    // The value under a string key of a map ("<absent>" when there is none), with its kind.
    std::string Entry(int32_t map, const char* key) {
        // A handle with no map gives a text instead of a null dereference, so a wrong handle shows
        // up in the failed comparison.
        CDS_Map* m = g_DsMaps.Get(map);
        if (!m) return "<no map>";
        RValue k = S(key);
        CDS_Map::Entry* e = m->Find(&k);
        if (!e) return "<absent>";
        // The kind is part of the answer so that a real 1 ("number 1") and a text 1 ("string 1")
        // cannot pass for each other.
        return std::string(KindName(&e->value)) + " " + TextOf(e->value);
    }
};

TEST_F(Locked, CreateFromListTakesTheTextOverTheRealAndTheFirstOfEqualKeys) {
    struct Case {
        const char* name;
        // Held as a function so that each map is made inside the loop, in table order.
        std::function<int32_t()> make;
        int32_t size;
        std::vector<std::pair<const char*, const char*>> entries;  // key, "kind value"
    };
    // An entry is a triple of key, real and text. A null text leaves the real in force: "a", 1.0,
    // nullptr stores the number 1, while "b", 0.0, "x" stores the string x.
    const Case cases[] = {
        {"text wins over the real",
         [] { return DsMap_CreateFromList(2, "a", 1.0, nullptr, "b", 0.0, "x"); },
         2,
         {{"a", "number 1"}, {"b", "string x"}}},
        {"first duplicate wins",
         [] { return DsMap_CreateFromList(2, "a", 1.0, nullptr, "a", 2.0, nullptr); },
         1,
         {{"a", "number 1"}}},
        {"duplicate text after a real",
         [] { return DsMap_CreateFromList(2, "k", 3.0, nullptr, "k", 0.0, "late"); },
         1,
         {{"k", "number 3"}}},
        {"no entries", [] { return DsMap_CreateFromList(0); }, 0, {}},
        {"negative count", [] { return DsMap_CreateFromList(-4); }, 0, {}},
        {"an entry without a key is passed over",
         [] {
             // A null key drops its whole triple, so reading stays in step: "b" still gets 2 and
             // the size is 1, although the count says 2.
             return DsMap_CreateFromList(2, static_cast<const char*>(nullptr), 1.0, nullptr, "b", 2.0,
                                         nullptr);
         },
         1,
         {{"b", "number 2"}}},
        {"array form",
         [] {
             const DsMapListEntry e[] = {
                 {"id", 7.0, nullptr}, {"url", 0.0, "http://x"}, {"id", 8.0, nullptr}};
             return DsMap_CreateFromEntries(e, 3);
         },
         2,
         {{"id", "number 7"}, {"url", "string http://x"}}},
    };
    for (const Case& c : cases) {
        const int32_t h = c.make();
        // Stops the test on a negative handle, since the lines below dereference the map; 0 is a
        // valid handle.
        ASSERT_GE(h, 0) << c.name;
        EXPECT_TRUE(Ds_Exists(kDsKindMap, h)) << c.name;
        EXPECT_EQ(g_DsMaps.Get(h)->Size(), c.size) << c.name;
        // A mask of 255 means 256 buckets, whatever count was asked for, 0 and -4 included.
        EXPECT_EQ(g_DsMaps.Get(h)->Mask(), 255u) << c.name;
        for (const auto& [key, value] : c.entries) EXPECT_EQ(Entry(h, key), value) << c.name << " " << key;
    }
    // Each took the lowest free slot in turn.
    EXPECT_EQ(g_DsMaps.count, 7);
}

TEST_F(Locked, AddFormsAnswerAndKeepThePresentValue) {
    const int32_t m = DsMap_Create();
    // The Locked forms answer whether the key was newly added, so the repeat gives false and 1.5
    // stays. TryAddReal below answers true for a present key as well.
    EXPECT_TRUE(DsMap_AddRealLocked(m, "r", 1.5));
    EXPECT_FALSE(DsMap_AddRealLocked(m, "r", 9.0));
    EXPECT_TRUE(DsMap_AddStringLocked(m, "s", "one"));
    EXPECT_FALSE(DsMap_AddStringLocked(m, "s", "two"));
    // Bit 40 lies beyond 32 bits, so a value narrowed on its way in would fail the v64 check
    // below. The third argument is what gets stored, not the 123.
    EXPECT_TRUE(DsMap_AddInt64Locked(m, "i", int64_t(1) << 40, 123));
    EXPECT_TRUE(DsMap_TryAddReal(m, "t", 2.0));
    EXPECT_TRUE(DsMap_TryAddReal(m, "t", 3.0));  // present: still true, value kept
    EXPECT_TRUE(DsMap_TryAddBool(m, "b", true));
    DsMap_AddReal(m, "ar", 4.0);
    // This form gives no answer, so only the kept 4 shows that the second add changed nothing.
    DsMap_AddReal(m, "ar", 5.0);
    DsMap_AddInt(m, "ai", -3);
    DsMap_AddInt64(m, "al", 6);
    DsMap_AddString(m, "as", "text");
    const std::pair<const char*, const char*> expected[] = {
        {"r", "number 1.5"}, {"s", "string one"},     {"i", "int64 <int64>"},
        {"t", "number 2"},   {"b", "bool <bool>"},    {"ar", "number 4"},
        {"ai", "number -3"}, {"al", "int64 <int64>"}, {"as", "string text"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Entry(m, key), value) << key;
    // The table above sees only a placeholder text for int64 and bool, so their contents are read
    // from the entries directly.
    RValue k = S("i");
    EXPECT_EQ(g_DsMaps.Get(m)->Find(&k)->value.v64, int64_t(1) << 40);
    k = S("b");
    // A bool keeps its truth as a double in val.
    EXPECT_EQ(g_DsMaps.Get(m)->Find(&k)->value.val, 1.0);
}

TEST_F(Locked, BadHandlesRaiseOrAnswerAsEachFormSays) {
    const int32_t m = DsMap_Create();
    const int32_t l = DsList_Create();
    const std::string kNoSuch = "Data structure with index does not exist.";
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    // The loop compares the raised message, while the expectations inside the calls check the
    // answer given. Negative handles are not treated alike: AddInt raises on -1, but the queue
    // forms accept it quietly and raise only for 3.
    const Case cases[] = {
        {"AddReal", [] { DsMap_AddReal(9, "k", 1.0); }, kNoSuch},
        {"AddInt", [] { DsMap_AddInt(-1, "k", 1); }, kNoSuch},
        {"AddInt64", [] { DsMap_AddInt64(9, "k", 1); }, kNoSuch},
        {"AddString", [] { DsMap_AddString(9, "k", "v"); }, kNoSuch},
        {"AddList to no map", [l] { DsMap_AddList(9, "k", l); }, kNoSuch},
        {"AddList of no list", [m] { DsMap_AddList(m, "k", 7); }, "Invalid list index for value"},
        {"map Clear", [] { DsMap_Clear(9); }, kNoSuch},
        {"map Destroy outside the table", [] { DsMap_Destroy(9); }, kNoSuch},
        {"list AddInt64", [] { DsList_AddInt64(9, 1); }, kNoSuch},
        {"list AddMap", [m] { DsList_AddMap(9, m); }, kNoSuch},
        {"list Clear", [] { DsList_Clear(9); }, kNoSuch},
        {"list Get", [] { EXPECT_EQ(DsList_Get(9), nullptr); }, kNoSuch},
        {"queue Enqueue", [] { DsQueue_Enqueue(3, 1, 1.0, static_cast<const char*>(nullptr)); }, kNoSuch},
        {"queue Size", [] { DsQueue_Size(3); }, kNoSuch},
        {"TryAddReal, no map", [] { EXPECT_FALSE(DsMap_TryAddReal(-1, "k", 1.0)); }, ""},
        {"TryAddBool, no map", [] { EXPECT_FALSE(DsMap_TryAddBool(-1, "k", true)); }, ""},
        {"TryAddReal, no key", [m] { EXPECT_FALSE(DsMap_TryAddReal(m, nullptr, 1.0)); }, ""},
        {"AddRealLocked, no map", [] { EXPECT_FALSE(DsMap_AddRealLocked(9, "k", 1.0)); }, ""},
        {"Get, no map", [] { EXPECT_EQ(DsMap_Get(9), nullptr); }, ""},
        {"Destroy of an emptied slot",
         [] {
             const int32_t h = DsMap_Create();
             DsMap_Destroy(h);
             // The slot is empty by now but still inside the table, unlike handle 9, which raises.
             DsMap_Destroy(h);
         },
         ""},
        {"queue Size of -1", [] { EXPECT_EQ(DsQueue_Size(-1), 0); }, ""},
        {"queue Enqueue on -1", [] { DsQueue_Enqueue(-1, 1, 1.0, static_cast<const char*>(nullptr)); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedMessage(c.call), c.message) << c.name;
    // Some of the failing calls named m as their target, so a size of 0 shows that they left no
    // partial entry behind.
    EXPECT_EQ(g_DsMaps.Get(m)->Size(), 0);
    // The list was offered to a map that does not exist; it must survive that, still empty.
    EXPECT_EQ(g_DsLists.Get(l)->Size(), 0);
    // The lock is free again after every raise.
    std::thread([] { DsLockScope lock; }).join();
}

TEST_F(Locked, NestedMarksOwnTheirContainers) {
    const int32_t list = DsList_Create();
    const int32_t inner = DsMap_Create();
    DsList_AddInt64(list, 5);
    DsList_AddMap(list, inner);
    // The mark is a bit in the item's kind, while val holds the handle as a plain number. The bit
    // alone tells an owned map from an ordinary number such as the 5 in item 0.
    EXPECT_NE(DsList_Get(list)->GetItem(1)->kind & kDsMarkMap, 0u);
    EXPECT_EQ(DsList_Get(list)->GetItem(1)->val, inner);
    EXPECT_EQ(DsList_Get(list)->GetItem(0)->kind & kDsMarkMap, 0u);

    const int32_t outer = DsMap_Create();
    DsMap_AddList(outer, "items", list);
    RValue items = S("items");
    EXPECT_NE(DsMap_Get(outer)->Find(&items)->value.kind & kDsMarkList, 0u);
    // Destroying the owner takes the list and, through it, the inner map.
    DsMap_Destroy(outer);
    EXPECT_FALSE(Ds_Exists(kDsKindList, list));
    EXPECT_FALSE(Ds_Exists(kDsKindMap, inner));

    // New containers reuse the lowest free slot, so m2 can get the number inner had. The existence
    // checks above must therefore come before these creations.
    const int32_t again = DsList_Create();
    const int32_t m2 = DsMap_Create();
    DsList_AddMap(again, m2);
    // Clearing destroys the marked map but leaves the list itself usable under its handle.
    DsList_Clear(again);
    EXPECT_FALSE(Ds_Exists(kDsKindMap, m2));
    EXPECT_EQ(DsList_Get(again)->Size(), 0);
    const int32_t m3 = DsMap_Create();
    DsMap_AddReal(m3, "x", 1.0);
    DsMap_Clear(m3);
    EXPECT_EQ(DsMap_Get(m3)->Size(), 0);
}

TEST_F(Locked, QueueFormsEnqueueTextsOrRealsAndDequeueToUndefined) {
    const int32_t q = DsQueue_Create();
    // After the count come pairs of real and text, where a null text queues the real: three pairs
    // give 1, "two" and 3.
    DsQueue_Enqueue(q, 3, 1.0, static_cast<const char*>(nullptr), 0.0, "two", 3.0,
                    static_cast<const char*>(nullptr));
    EXPECT_EQ(DsQueue_Size(q), 3);
    // No queued item is -7, so finding it unchanged proves that a dequeue on -1 writes nothing.
    RValue out = Real(-7);
    DsQueue_Dequeue(-1, &out);
    EXPECT_EQ(out.val, -7);  // untouched
    const char* expected[] = {"1", "two", "3"};
    for (const char* text : expected) {
        DsQueue_Dequeue(q, &out);
        EXPECT_EQ(TextOf(out), text);
    }
    // The fourth dequeue meets an empty queue and overwrites the 3 left in out with undefined,
    // whereas handle -1 leaves out alone.
    DsQueue_Dequeue(q, &out);
    EXPECT_EQ(RValue_Kind(&out), VALUE_UNDEFINED);
    RValue_Free(&out);
}

}  // namespace
