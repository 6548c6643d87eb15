#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/GC.h"
#include "runtime/GCBlock.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"

namespace {

constexpr uint64_t kPage = 4096;

// The first byte that differs from `value` in [from, to), or -1.
int64_t FirstNot(const uint8_t* p, uint64_t from, uint64_t to, uint8_t value) {
    for (uint64_t i = from; i < to; ++i)
        if (p[i] != value) return int64_t(i);
    return -1;
}

bool PageResident(const void* page) {
    unsigned char in = 0;
    return mincore(const_cast<void*>(page), kPage, &in) == 0 && (in & 1);
}

}  // namespace

// Each step writes its own byte over the whole block and resizes it: the kept bytes are the last
// step's, the rest zero, whichever kinds the sizes are and wherever the kernel puts the block.
// The steps shrink a mapped block and grow it again within its last page and past it, where the
// bytes past the short size still held the long size's.
TEST(GCBlock, AResizedBlockKeepsItsBytesAndZeroesTheRest) {
    const uint64_t sizes[] = {1000,   12000, 20000, 100000, 20001, 20400, 24000,
                              300000, 5000,  70000, 16384,  16383, 40000};
    uint64_t size = sizes[0];
    auto* p = static_cast<uint8_t*>(GCBlock_Alloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FirstNot(p, 0, size, 0), -1);
    for (size_t step = 1; step < std::size(sizes); ++step) {
        const uint8_t mark = uint8_t(0x40 + step);
        std::memset(p, mark, size);
        const uint64_t next = sizes[step];
        p = static_cast<uint8_t*>(GCBlock_Resize(p, size, next));
        ASSERT_NE(p, nullptr) << next;
        const uint64_t kept = size < next ? size : next;
        EXPECT_EQ(FirstNot(p, 0, kept, mark), -1) << size << " to " << next;
        EXPECT_EQ(FirstNot(p, kept, next, 0), -1) << size << " to " << next;
        size = next;
    }
    GCBlock_Free(p, size);
}

// The pages wholly inside the range read as zeros and are no longer resident; the partly covered
// ones and the rest keep their bytes. A range that reaches the block's end takes its last page.
TEST(GCBlock, DiscardGivesBackTheWholePagesInsideTheRangeOnly) {
    const uint64_t bytes = 16 * kPage - 100;
    auto* p = static_cast<uint8_t*>(GCBlock_Alloc(bytes));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, bytes);
    GCBlock_Discard(p, bytes, kPage + 1, 3 * kPage + 100);  // page 2 only
    EXPECT_EQ(FirstNot(p, 0, 2 * kPage, 0xAB), -1);
    EXPECT_FALSE(PageResident(p + 2 * kPage));
    EXPECT_EQ(FirstNot(p, 2 * kPage, 3 * kPage, 0), -1);
    EXPECT_EQ(FirstNot(p, 3 * kPage, bytes, 0xAB), -1);
    GCBlock_Discard(p, bytes, 10 * kPage + 5, bytes);  // pages 11 to 15
    EXPECT_EQ(FirstNot(p, 3 * kPage, 11 * kPage, 0xAB), -1);
    EXPECT_EQ(FirstNot(p, 11 * kPage, bytes, 0), -1);
    GCBlock_Free(p, bytes);

    // A block under the mapped size is the C heap's: left as it is.
    const uint64_t small = kGCMappedBlockBytes - 1;
    auto* q = static_cast<uint8_t*>(GCBlock_Alloc(small));
    ASSERT_NE(q, nullptr);
    std::memset(q, 0xCD, small);
    GCBlock_Discard(q, small, 0, small);
    EXPECT_EQ(FirstNot(q, 0, small, 0xCD), -1);
    GCBlock_Free(q, small);
}

// A private table grown from 128 slots past the mapped size (several growths, each array moving
// from the C heap into a mapping and then grown by the kernel) keeps every object in its slot with
// its generation, and hands out every freed slot again.
TEST(GCBlock, AnObjectTableGrownIntoMappedArraysKeepsEveryEntry) {
    GCObjectTable table;
    GCObjectTable_Init(&table, 128);
    std::vector<KQObjectBase*> objs;
    std::vector<int32_t> generationOf;
    for (int i = 0; i < 9000; ++i) {
        GCSetNewObjectGeneration(i % 5);
        auto* o = new KQObjectBase(0, VALUE_UNSET);
        ASSERT_GE(GCAllocObjectSlot(&table, o), 0);
        objs.push_back(o);
        generationOf.push_back(i % 5);
        if (i % 3 == 2) {  // every third leaves again: its slot goes on the free stack
            GCObjectTable_RemoveFrom(&table, objs[size_t(i - 1)]);
            generationOf[size_t(i - 1)] = -1;
        }
    }
    GCSetNewObjectGeneration(0);
    ASSERT_GT(uint64_t(table.capacity) * sizeof(KQObjectBase*), kGCMappedBlockBytes * 2);
    int32_t live = 0;
    for (size_t i = 0; i < objs.size(); ++i) {
        if (generationOf[i] < 0) {
            EXPECT_EQ(objs[i]->m_tableSlot, -1);
            continue;
        }
        ++live;
        const int32_t slot = objs[i]->m_tableSlot;
        ASSERT_GE(slot, 0);
        EXPECT_EQ(table.objects[slot], objs[i]) << i;
        EXPECT_EQ(table.generations[slot], generationOf[i]) << i;
        EXPECT_LE(table.youngestInWord[slot >> 5], generationOf[i]) << i;
    }
    EXPECT_EQ(table.liveCount, live);
    int32_t empty = 0;
    for (int32_t s = 0; s < table.capacity; ++s) {
        if (table.objects[s]) continue;
        ++empty;
        EXPECT_EQ(table.generations[s], kNoGeneration) << s;
    }
    // Every empty slot is handed out before the table grows again.
    const int32_t capacity = table.capacity;
    for (int32_t i = 0; i < empty; ++i) {
        auto* o = new KQObjectBase(0, VALUE_UNSET);
        objs.push_back(o);
        ASSERT_GE(GCAllocObjectSlot(&table, o), 0);
    }
    EXPECT_EQ(table.capacity, capacity);
    EXPECT_EQ(table.liveCount, capacity);
    for (KQObjectBase* o : objs) {
        o->m_tableSlot = -1;
        delete o;
    }
    GCObjectTable_Release(&table);
}
