#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GCTestSupport.h"
#include "runtime/GCIncremental.h"

using namespace gctest;

namespace {
struct Cards : LoadedGame {
    // An array of `length` numbers made in generation 3, as level data that collections have
    // promoted, held by the global object.
    RefDynamicArrayOfRValue* OldArray(int32_t length) {
        GCSetNewObjectGeneration(3);
        auto* array = new RefDynamicArrayOfRValue(length);
        GCSetNewObjectGeneration(0);
        for (int32_t i = 0; i < length; ++i) RValue_SetReal(&array->m_items[i], i);
        RValue list{};
        list.pRefArray = array;
        list.kind = VALUE_ARRAY;
        global->AddValue("level", &list, 0);
        return array;
    }
};

int64_t CardsScannedBy(int32_t generation) {
    const int64_t before = GCCardsScanned();
    GCStep(generation);
    return GCCardsScanned() - before;
}
}  // namespace

TEST_F(Cards, AYoungObjectHeldOnlyThroughADirtyCardSurvivesEveryYoungCollection) {
    RefDynamicArrayOfRValue* array = OldArray(16 * kCardItems);
    KQObjectBase* young = NewPlain();
    StoreElement(array, 2 * kCardItems + 7, young);
    KQObjectBase* garbage = NewPlain();
    // The store leaves the array out of the remembered sets: only its card leads to the object
    // in collections of generations 1 and 2.
    EXPECT_TRUE(Remembered(0, young));
    for (int32_t g : {1, 2}) {
        EXPECT_FALSE(Remembered(g, array)) << g;
        EXPECT_FALSE(Remembered(g, young)) << g;
    }
    for (int32_t generation : {1, 0, 2, 1, 2}) {
        GCStep(generation);
        ASSERT_TRUE(InTable(young)) << "collection of " << generation;
    }
    EXPECT_FALSE(InTable(garbage));
    EXPECT_EQ(array->m_items[2 * kCardItems + 7].pObj, young);
}

TEST_F(Cards, OnlyDirtyCardsAreScannedAndACardIsCleanedOnceNothingInItIsYounger) {
    RefDynamicArrayOfRValue* array = OldArray(16 * kCardItems);
    KQObjectBase* first = NewPlain();
    KQObjectBase* last = NewPlain();
    StoreElement(array, 5, first);
    StoreElement(array, 16 * kCardItems - 1, last);
    // Generation 0's collections find both objects in its remembered set: no card is scanned.
    EXPECT_EQ(CardsScannedBy(0), 0);
    EXPECT_EQ(CardsScannedBy(1), 2);
    // The first element becomes a number (no barrier): its card is scanned once more and found
    // clean; the last card still holds a generation-0 object.
    RValue_SetReal(&array->m_items[5], 1.0);
    EXPECT_EQ(CardsScannedBy(1), 2);
    EXPECT_EQ(CardsScannedBy(1), 1);
    EXPECT_TRUE(InTable(last));
    // A collection of the array's own generation traces it whole and scans no card.
    EXPECT_EQ(CardsScannedBy(3), 0);
    EXPECT_TRUE(InTable(last));
}

TEST_F(Cards, StoresAfterTheArrayGrowsOrShrinksAcrossACardBoundarySurvive) {
    struct Case {
        int32_t length;      // when the first object is stored (at element 10)
        int32_t resized;     // then the new length
        int32_t index;       // where the second object goes
        bool rememberedWhole;  // too short for cards by then
    };
    const Case cases[] = {
        {kCardMinItems, kCardMinItems + kCardItems + 20, kCardMinItems + kCardItems + 19, false},
        {kCardMinItems + kCardItems + 20, kCardMinItems + 3, kCardMinItems + 2, false},
        {kCardMinItems + 10, kCardMinItems - 1, kCardMinItems - 2, true},
    };
    for (const Case& c : cases) {
        RefDynamicArrayOfRValue* array = OldArray(c.length);
        KQObjectBase* first = NewPlain();
        StoreElement(array, 10, first);
        array->SetLength(c.resized);
        for (int32_t i = std::min(c.length, c.resized); i < c.resized; ++i) RValue_SetReal(&array->m_items[i], i);
        KQObjectBase* second = NewPlain();
        StoreElement(array, c.index, second);
        EXPECT_EQ(Remembered(1, array), c.rememberedWhole) << c.length << " -> " << c.resized;
        for (int32_t generation : {1, 2, 1}) {
            GCStep(generation);
            ASSERT_TRUE(InTable(first)) << c.length << " -> " << c.resized << ", collection " << generation;
            ASSERT_TRUE(InTable(second)) << c.length << " -> " << c.resized << ", collection " << generation;
        }
    }
}

TEST_F(Cards, ElementsMovedWithoutTheBarrierKeepTheirObjectsFound) {
    // A deletion's shift moves the object from a dirty card into a clean one below it; the move
    // is noted as the array builtins note theirs.
    RefDynamicArrayOfRValue* array = OldArray(8 * kCardItems);
    KQObjectBase* young = NewPlain();
    const int32_t from = 3 * kCardItems + 4;
    const int32_t shift = 2 * kCardItems;
    StoreElement(array, from, young);
    const int32_t length = array->m_length;
    std::memmove(&array->m_items[from - shift], &array->m_items[from], sizeof(RValue) * size_t(length - from));
    for (int32_t i = length - shift; i < length; ++i) {
        array->m_items[i] = RValue{};
        array->m_items[i].kind = VALUE_UNDEFINED;
    }
    GCNoteItemsMoved(array, from - shift, length - shift);
    for (int32_t generation : {1, 2}) {
        GCStep(generation);
        ASSERT_TRUE(InTable(young)) << generation;
    }
}

TEST_F(Cards, AnArrayThatDiesWithDirtyCardsLeavesNothingBehind) {
    RefDynamicArrayOfRValue* array = OldArray(8 * kCardItems);
    KQObjectBase* young = NewPlain();
    StoreElement(array, 100, young);
    // The global lets go of the array mid-way through a collection whose card scans are queued.
    GCSetTargetFrameTime(0);
    g_GC.target = 1;
    GCStep(-1);
    const int32_t slot = array->m_tableSlot;
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    global->AddValue("level", &undefined, 0);
    GCCollectAll();
    EXPECT_NE(g_ObjectTable.objects[slot], array);  // deleted: only its old slot is looked at
    EXPECT_FALSE(InTable(young));
    EXPECT_FALSE(GCCardScansPending());
    EXPECT_EQ(CardsScannedBy(1), 0);
}

TEST_F(Cards, ACollectionGivenUpAfterItsCardScanLeavesTheCardToTheNextOne) {
    RefDynamicArrayOfRValue* array = OldArray(16 * kCardItems);
    KQObjectBase* young = NewPlain();
    StoreElement(array, 3 * kCardItems + 1, young);
    // An automatic collection of generation 2 whose deadline is always past (a budget of 0 is
    // not: a step that reads the clock within the microsecond it started goes on), a step at a
    // time, until it has scanned the card; then an explicit collection gives it up before its
    // promotion.
    g_GC.budget = -1;
    g_GC.target = 2;
    const int64_t before = GCCardsScanned();
    for (int i = 0; i < 1000 && GCCardsScanned() == before; ++i) GCStep(-1);
    ASSERT_GT(GCCardsScanned(), before);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_EQ(g_GC.collectionGeneration, 2);
    for (int32_t generation : {1, 0, 1}) {
        GCStep(generation);
        ASSERT_TRUE(InTable(young)) << "collection of " << generation;
    }
    EXPECT_EQ(young->Generation(), 0);
    EXPECT_EQ(array->m_items[3 * kCardItems + 1].pObj, young);
}
