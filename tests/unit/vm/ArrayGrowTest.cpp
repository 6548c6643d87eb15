// Growth of script arrays: the capacity steps, the elements kept across moves of the item block
// (large blocks are resized where they lie, without clearing), and the new elements' value.
#include "VmTestSupport.h"
#include "platform/MemoryManager.h"
#include "vm/VM_Slots.h"

namespace {

using ArrayGrow = VmTest;

struct ArrayHold {
    RefDynamicArrayOfRValue* array = NewArrayObject();
    ~ArrayHold() { array->FreeNow(false); }
};

bool IsRealZero(const RValue& v) {
    return (v.kind & kKindMask) == VALUE_REAL && v.val == 0.0 && v.flags == 0;
}

}  // namespace

TEST_F(ArrayGrow, AppendingDoublesThenQuadruplesAndKeepsEveryElement) {
    ArrayHold hold;
    RefDynamicArrayOfRValue* a = hold.array;
    std::vector<int32_t> capacities;
    const int32_t n = 300000;  // past 65,536 and through item blocks the C library maps
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(Array_Grow(a, i + 1));
        ASSERT_EQ(a->m_length, i + 1);
        ASSERT_TRUE(IsRealZero(a->m_items[i])) << i;
        a->m_items[i] = Real(i);
        if (capacities.empty() || capacities.back() != a->m_itemCapacity)
            capacities.push_back(a->m_itemCapacity);
    }
    std::vector<int32_t> expected;
    for (int32_t c = 1; c <= 65536; c *= 2) expected.push_back(c);
    expected.push_back(262144);
    expected.push_back(1048576);
    EXPECT_EQ(capacities, expected);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(a->m_items[i].val, double(i)) << i;
    EXPECT_TRUE(MemIsManagedBlock(a->m_items));
}

TEST_F(ArrayGrow, LeapsFillTheGapWithRealZero) {
    // (from length, to length, capacity after)
    struct Case {
        int32_t from, to, capacity;
    };
    const Case cases[] = {
        {0, 1, 1},              // first element
        {3, 5, 6},              // doubling (the capacity is the first length, 3)
        {10, 1000, 1000},       // the request beyond twice the capacity
        {70000, 70001, 280000}, // four times over from 65,536
        {5, 5, 5},              // no growth asked: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        ArrayHold hold;
        RefDynamicArrayOfRValue* a = hold.array;
        if (c.from > 0) {
            ASSERT_TRUE(Array_Grow(a, c.from));
            for (int32_t i = 0; i < c.from; ++i) a->m_items[i] = Real(i + 0.5);
        }
        ASSERT_TRUE(Array_Grow(a, c.to));
        EXPECT_EQ(a->m_length, c.to);
        EXPECT_EQ(a->m_itemCapacity, c.capacity);
        for (int32_t i = 0; i < c.from; ++i) ASSERT_EQ(a->m_items[i].val, i + 0.5) << i;
        for (int32_t i = c.from; i < c.to; ++i) ASSERT_TRUE(IsRealZero(a->m_items[i])) << i;
    }
}

TEST_F(ArrayGrow, ALengthBeyondTheItemLimitFailsAndChangesNothing) {
    ArrayHold hold;
    RefDynamicArrayOfRValue* a = hold.array;
    ASSERT_TRUE(Array_Grow(a, 3));
    a->m_items[2] = Real(7);
    RValue* items = a->m_items;
    EXPECT_FALSE(Array_Grow(a, 0x7FFFFFFF / int32_t(sizeof(RValue)) + 1));
    EXPECT_EQ(a->m_length, 3);
    EXPECT_EQ(a->m_itemCapacity, 3);
    EXPECT_EQ(a->m_items, items);
    EXPECT_EQ(a->m_items[2].val, 7.0);
}

TEST_F(ArrayGrow, StoringAnElementOfTheSameArrayPastItsEndReadsItBeforeTheMove) {
    // a[big] = a[j]: the value lives in the item block that the growth resizes or moves.
    for (int32_t big : {5, 100, 200000}) {
        SCOPED_TRACE(big);
        ArrayHold hold;
        RefDynamicArrayOfRValue* a = hold.array;
        ASSERT_TRUE(Array_Grow(a, 4));
        for (int32_t i = 0; i < 4; ++i) a->m_items[i] = Real(10 + i);
        RValue arrayValue = Value(VALUE_ARRAY);
        arrayValue.pRefArray = a;
        ArraySetElement(&arrayValue, &a->m_items[3], nullptr, big);
        ASSERT_EQ(a->m_length, big + 1);
        EXPECT_EQ(a->m_items[big].val, 13.0);
        EXPECT_EQ(a->m_items[3].val, 13.0);
        EXPECT_TRUE(IsRealZero(a->m_items[big - 1]));
    }
}
