// CDS_List: growth, the slot contents that Set past the end reveals, the edges of insert and
// delete, search by comparison, and the merge sort over orderings that are not consistent.
#include <algorithm>
#include <cmath>
#include <limits>

#include "DsTestSupport.h"

namespace {

class List : public DsTest {};

TEST_F(List, CapacityGrowsBySixteenThenByAnEighth) {
    CDS_List l;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 200; ++i) {
        RValue v = Real(i);
        l.Add(&v);
        if (capacities.empty() || capacities.back() != l.m_capacity) capacities.push_back(l.m_capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(l.GetItem(i)->val, i);
}

TEST_F(List, SetPastTheEndShowsZerosOnANewListAndUndefinedAfterClear) {
    CDS_List fresh;
    RValue x = Real(9);
    fresh.Set(5, &x, nullptr);
    EXPECT_EQ(fresh.Size(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fresh.GetItem(i)->kind, VALUE_REAL);
        EXPECT_EQ(fresh.GetItem(i)->val, 0);
    }
    CDS_List cleared;
    for (int i = 0; i < 6; ++i) cleared.Add(&x);
    cleared.Clear();
    cleared.Set(5, &x, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cleared.GetItem(i)->kind, VALUE_UNDEFINED);
}

TEST_F(List, SetHandsBackTheSlotsFormerContent) {
    CDS_List l;
    RValue a = Real(1), b = Real(2);
    l.Add(&a);
    RValue out = Value(VALUE_UNDEFINED);
    l.Set(0, &b, &out);
    EXPECT_EQ(out.val, 1);
    l.Set(3, &b, &out);
    EXPECT_EQ(out.kind, VALUE_REAL);  // the zeroed slot
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(RaisedMessage([&] { l.Set(-1, &a, &out); }), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(l.Size(), 4);
}

TEST_F(List, InsertAndDeleteEdges) {
    CDS_List l;
    RValue v[4] = {Real(0), Real(1), Real(2), Real(3)};
    for (int i = 0; i < 3; ++i) l.Add(&v[i]);
    l.Insert(3, &v[3]);  // at count: appends
    l.Insert(5, &v[0]);  // beyond: nothing
    l.Insert(-1, &v[0]);
    ASSERT_EQ(l.Size(), 4);
    EXPECT_EQ(l.GetItem(3)->val, 3);
    l.Delete(1);
    ASSERT_EQ(l.Size(), 3);
    EXPECT_EQ(l.GetItem(1)->val, 2);
    EXPECT_EQ(l.GetItem(2)->val, 3);
    EXPECT_EQ(l.m_values[3].kind, VALUE_REAL);  // the vacated slot is the number 0
    EXPECT_EQ(l.GetItem(-1), nullptr);
    EXPECT_EQ(l.GetItem(3), nullptr);
}

TEST_F(List, FindIndexComparesANumberWithTextByConversion) {
    CDS_List l;
    RValue a = Real(1), t = S("3");
    l.Add(&a);
    l.Add(&t);
    RValue three = Real(3), four = Real(4);
    EXPECT_EQ(l.FindIndex(&three), 1);
    EXPECT_EQ(l.FindIndex(&four), -1);
}

TEST_F(List, FindIndexOfATextFindsTheFirstEqualEntry) {
    // Entries: a number, texts sharing a first character, the empty text, a text that reads as
    // a number, and the same text twice (two records).
    CDS_List l;
    RValue entries[] = {Real(5), S("apple"), S("apricot"), S(""), S("7"), S("pear"), S("pear")};
    for (RValue& e : entries) l.Add(&e);
    struct Case {
        RValue text;
        int32_t expected;
    };
    const Case cases[] = {
        {S("apricot"), 2},  // another record, past one of the same first character
        {S("apri"), -1},    {S("apricots"), -1}, {S(""), 3},    {S("7"), 4},
        {S("5"), 0},        // a text that reads as a number entry
        {S("pear"), 5},     {S("peach"), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(l.FindIndex(&c.text), c.expected) << TextOf(c.text);
    EXPECT_EQ(l.FindIndex(l.GetItem(6)), 5);  // the record of a later entry finds an earlier equal one
    EXPECT_EQ(l.FindIndex(l.GetItem(2)), 2);
    // An unset entry: the search asked to stop there does, before the comparison that raises.
    RValue unset = Value(VALUE_UNSET);
    l.Insert(1, &unset);
    for (const Case& c : {Case{S("apple"), -1}, Case{Real(5), 0}, Case{S("5"), 0}, Case{Real(6), -1}}) {
        bool awkward = false;
        const int32_t expected = c.expected == 0 ? 0 : -1;
        EXPECT_EQ(l.FindIndex(&c.text, &awkward), expected) << TextOf(c.text);
        EXPECT_EQ(awkward, expected < 0) << TextOf(c.text);
    }
    RValue six = Real(6);
    EXPECT_EQ(RaisedMessage([&] { l.FindIndex(&six); }), "Cannot compare unset variables");
}

// Texts that share their first character and more, past the sixteenth byte too: the search finds
// the equal entry of another record, and the sort orders by bytes (unsigned), equal texts in the
// order they were added.
TEST_F(List, TextsSharingTheirStartAreFoundAndSortedByTheirBytes) {
    CDS_List l;
    RValue entries[] = {S("shield"),           S("sword"), S("\xC3pee"),           S("inventory_slot_17"),
                        S("inventory_slot_1"), S("sword"), S("inventory_slot_16"), S("s")};
    for (RValue& e : entries) l.Add(&e);
    struct Case {
        RValue text;
        int32_t expected;
    };
    const Case cases[] = {
        {S("sword"), 1},
        {S("swore"), -1},
        {S("inventory_slot_16"), 6},
        {S("inventory_slot_1"), 4},
        {S("inventory_slot_17"), 3},
        {S("inventory_slot_18"), -1},
        {S("inventory_slot_"), -1},
        {S("s"), 7},
        {S("\xC3pee"), 2},
        {S("\xC3"), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(l.FindIndex(&c.text), c.expected) << TextOf(c.text);

    const RefString* firstSword = entries[1].pRefString;
    const RefString* secondSword = entries[5].pRefString;
    l.Sort(true);
    const char* ascending[] = {
        "inventory_slot_1", "inventory_slot_16", "inventory_slot_17", "s", "shield", "sword", "sword",
        "\xC3pee"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TextOf(*l.GetItem(i)), ascending[i]) << i;
    EXPECT_EQ(l.GetItem(5)->pRefString, firstSword);
    EXPECT_EQ(l.GetItem(6)->pRefString, secondSword);
    l.Sort(false);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TextOf(*l.GetItem(i)), ascending[7 - i]) << i;
    EXPECT_EQ(l.GetItem(1)->pRefString, firstSword);
    EXPECT_EQ(l.GetItem(2)->pRefString, secondSword);
}

TEST_F(List, SortOrdersBothWaysAndSurvivesInconsistentComparisons) {
    CDS_List l;
    for (double d : {3.0, 1.0, 2.0, 5.0, 4.0}) {
        RValue v = Real(d);
        l.Add(&v);
    }
    l.Sort(true);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(l.GetItem(i)->val, i + 1);
    l.Sort(false);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(l.GetItem(i)->val, 5 - i);

    // NaN, undefined, texts and arrays give answers that are no order at all (a NaN is "after"
    // everything from both sides); every record must still come out exactly once.
    CDS_List mixed;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<RValue> items = {Real(nan), Value(VALUE_UNDEFINED), S("b"), Real(2), S("a"), Real(nan), Int32(1),
                                 Value(VALUE_UNDEFINED), S("10"), Real(-1)};
    for (int round = 0; round < 30; ++round)
        for (const RValue& v : items) mixed.Add(&v);
    for (int dir = 0; dir < 2; ++dir) {
        mixed.Sort(dir == 0);
        ASSERT_EQ(mixed.Size(), 300);
        int nans = 0, undefs = 0, texts = 0;
        for (int i = 0; i < mixed.Size(); ++i) {
            const RValue* e = mixed.GetItem(i);
            nans += RValue_Kind(e) == VALUE_REAL && std::isnan(e->val);
            undefs += RValue_Kind(e) == VALUE_UNDEFINED;
            texts += RValue_Kind(e) == VALUE_STRING;
        }
        EXPECT_EQ(nans, 60);
        EXPECT_EQ(undefs, 60);
        EXPECT_EQ(texts, 90);
    }
}

TEST_F(List, AssignCopiesEntriesWithTheirMarks) {
    CDS_List src, dst;
    RValue marked = Value(VALUE_REAL | kDsMarkMap), text = S("t");
    src.Add(&marked);
    src.Add(&text);
    dst.Assign(&src);
    ASSERT_EQ(dst.Size(), 2);
    EXPECT_EQ(dst.GetItem(0)->kind, VALUE_REAL | kDsMarkMap);
    EXPECT_EQ(TextOf(*dst.GetItem(1)), "t");
    EXPECT_EQ(dst.m_capacity, src.m_capacity);
    // The marks name no live map: nothing to destroy when the lists go.
}

}  // namespace
