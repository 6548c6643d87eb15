#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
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

// Whether the mapping holding the address carries the huge-page advice (its "hg" flag).
bool AdvisedForHugePages(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0, to = 0;
        // A mapping's first line starts with its range; its other lines with a field's name.
        if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2) inside = at >= from && at < to;
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.find(" hg") != std::string::npos;
    }
    return false;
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

// Blocks from 4 MB up ask for transparent huge pages, as the C heap's large blocks do; one that
// grows past that size by a remap too.
TEST(GCBlock, LargeBlocksAskForHugePages) {
    const uint64_t mb = uint64_t(1) << 20;
    struct Case {
        uint64_t from, to;  // from 0: allocated at `to`
        bool advised;
    } cases[] = {{0, 4 * mb, true}, {0, 4 * mb - kPage, false}, {mb, 6 * mb, true}, {mb, 3 * mb, false}};
    for (const Case& c : cases) {
        void* p = c.from ? GCBlock_Resize(GCBlock_Alloc(c.from), c.from, c.to) : GCBlock_Alloc(c.to);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(AdvisedForHugePages(p), c.advised) << c.from << " to " << c.to;
        GCBlock_Free(p, c.to);
    }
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
