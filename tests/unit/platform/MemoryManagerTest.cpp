#include "platform/MemoryManager.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

uint32_t U32At(const void* p, int offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

bool IsLargeBlock(const void* p) { return U32At(p, -20) == 0xDEADC0DE && U32At(p, -16) == 0xBAADB00B; }

// Made before any test runs (and before the pools are set up); freed by one test.
void* const g_beforeInit = MemAlloc(40, MEM_SITE, true);

class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef TARVEX_SANITIZE
        GTEST_SKIP() << "pools are off in sanitizer builds";
#endif
        MemoryManager_Init();
    }
};

// Resident bytes of this process, from /proc/self/statm (0 when it cannot be read).
uint64_t ResidentBytes() {
    unsigned long long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%llu %llu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return uint64_t(resident) * 4096;
}

}  // namespace

TEST_F(MemoryManagerTest, ZeroSizeGivesNull) {
    EXPECT_EQ(MemAlloc(0, MEM_SITE, false), nullptr);
    EXPECT_EQ(MemAllocAligned(0, 64, MEM_SITE, false), nullptr);
    MemFree(nullptr);  // ignored
}

TEST_F(MemoryManagerTest, SizeClassesAndLargeBlocks) {
    struct Case {
        uint64_t size;
        bool large;
        uintptr_t alignment;
        uint64_t usable;  // the class's size (pool blocks)
    };
    const Case cases[] = {
        {1, false, 8, 8},       {8, false, 8, 8},         {9, false, 16, 16},       {33, false, 16, 48},
        {48, false, 16, 48},    {49, false, 64, 64},      {65, false, 32, 96},      {100, false, 128, 128},
        {136, false, 64, 192},  {176, false, 64, 192},    {216, false, 256, 256},   {225, false, 256, 256},
        {257, false, 128, 384}, {385, false, 512, 512},   {512, false, 512, 512},   {513, true, 1, 513},
        {4096, true, 1, 4096},  {16383, true, 1, 16383},  {16384, false, 16384, 16384}, {16385, true, 1, 16385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        uint64_t bytesBefore = MemLiveLargeBytes();
        uint32_t blocksBefore = MemLiveLargeBlocks();
        void* p = MemAlloc(c.size, MEM_SITE, true);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(MemIsManagedBlock(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
        EXPECT_EQ(MemUsableSize(p), c.usable);
        if (c.large) {
            EXPECT_TRUE(IsLargeBlock(p));
            EXPECT_EQ(U32At(p, -24), c.size);
            EXPECT_EQ(MemLiveLargeBytes(), bytesBefore + c.size);
            EXPECT_EQ(MemLiveLargeBlocks(), blocksBefore + 1);
        }
        MemFree(p);
        if (c.large) {
            EXPECT_EQ(MemLiveLargeBytes(), bytesBefore);
            EXPECT_EQ(MemLiveLargeBlocks(), blocksBefore);
        }
    }
}

TEST_F(MemoryManagerTest, FreedPoolBlockIsHandedOutNext) {
    void* a = MemAlloc(24, MEM_SITE, false);
    void* b = MemAlloc(30, MEM_SITE, false);
    MemFree(a);
    EXPECT_EQ(MemAlloc(17, MEM_SITE, false), a);
    // A block of another class is not handed out for this one.
    void* c = MemAlloc(200, MEM_SITE, false);
    MemFree(c);
    EXPECT_NE(MemAlloc(32, MEM_SITE, false), c);
    MemFree(b);
}

TEST_F(MemoryManagerTest, PoolElementsComeFromHighestAddressFirst) {
    // Blocks freed earlier in the process come back first; far past them every block comes from
    // a fresh page, which hands them out from its highest address down (a page boundary may fall
    // among the last ones).
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 20000; ++i) blocks.push_back(static_cast<uint8_t*>(MemAlloc(64, MEM_SITE, false)));
    int descending = 0;
    for (size_t i = blocks.size() - 200; i + 1 < blocks.size(); ++i) descending += blocks[i] - blocks[i + 1] == 64;
    EXPECT_GE(descending, 197);
    for (uint8_t* p : blocks) MemFree(p);
}

TEST_F(MemoryManagerTest, BlockMadeBeforeInitIsFreedAfterIt) {
    ASSERT_NE(g_beforeInit, nullptr);
    EXPECT_TRUE(IsLargeBlock(g_beforeInit));
    uint64_t before = MemLiveLargeBytes();
    MemFree(g_beforeInit);
    EXPECT_EQ(MemLiveLargeBytes(), before - 40);
}

TEST_F(MemoryManagerTest, ClearedBlocksAreZero) {
    for (uint64_t size : {8u, 300u, 16384u, 20000u}) {
        auto* p = static_cast<uint8_t*>(MemAlloc(size, MEM_SITE, false));
        std::memset(p, 0xAB, size);
        MemFree(p);
        auto* q = static_cast<uint8_t*>(MemAlloc(size, MEM_SITE, true));
        for (uint64_t i = 0; i < size; ++i) ASSERT_EQ(q[i], 0) << size << " at " << i;
        MemFree(q);
    }
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
    uint64_t bytes = MemLiveLargeBytes();
    uint32_t blocks = MemLiveLargeBlocks();
    void* p = MemAllocAligned(1000, 64, MEM_SITE, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_TRUE(MemIsManagedBlock(p));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(static_cast<uint8_t*>(p)[i], 0);
    MemFree(p);
    EXPECT_EQ(MemLiveLargeBytes(), bytes);
    EXPECT_EQ(MemLiveLargeBlocks(), blocks);

    // 40 + 63 bytes come from the 128-byte pool: already aligned, no marker written.
    void* q = MemAllocAligned(40, 64, MEM_SITE, false);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    MemFree(q);
    EXPECT_EQ(MemAlloc(128, MEM_SITE, false), q);
}

TEST_F(MemoryManagerTest, AlignedRequestsTakeAClassAlignedEnough) {
    // Size plus alignment would fit a class between two powers of two whose elements are not all
    // aligned that far (48, 96, 192 and 384 bytes are 16-, 32-, 64- and 128-aligned): the block
    // is a whole element of a larger class, never a pointer into one (freeing finds an element by
    // its class alone).
    struct Case {
        uint64_t size;
        uint32_t alignment;
        uint64_t usable;
    };
    const Case cases[] = {
        {10, 32, 64},  {20, 64, 128},  {50, 128, 256}, {100, 256, 512},
        {20, 16, 48},  {40, 32, 96},   {100, 64, 192}, {300, 128, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " aligned to " << c.alignment);
        auto* p = static_cast<uint8_t*>(MemAllocAligned(c.size, c.alignment, MEM_SITE, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
        EXPECT_NE(U32At(p, -8), 0x1234ABCDu) << "an aligned pointer inside a pool element";
        EXPECT_EQ(MemUsableSize(p), c.usable);
        std::memset(p, 0x5A, c.size);
        MemFree(p);
        // The element went back whole: the next block of its class is the same one.
        EXPECT_EQ(MemAlloc(c.usable, MEM_SITE, false), p);
        MemFree(p);
    }
}

TEST_F(MemoryManagerTest, ReallocRules) {
    // Same element size: the same block comes back (10 bytes live in the 16-byte class).
    void* p = MemAlloc(10, MEM_SITE, true);
    EXPECT_EQ(MemRealloc(p, 16, MEM_SITE), p);

    // Growing moves, keeps the bytes and zeroes the new ones.
    std::memset(p, 0x5A, 16);
    auto* grown = static_cast<uint8_t*>(MemRealloc(p, 1000, MEM_SITE));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], 0x5A);
    for (int i = 16; i < 1000; ++i) ASSERT_EQ(grown[i], 0) << i;

    // Shrinking keeps the head.
    auto* shrunk = static_cast<uint8_t*>(MemRealloc(grown, 12, MEM_SITE));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(shrunk[i], 0x5A);

    // Size 0 frees; null behaves as a cleared allocation.
    EXPECT_EQ(MemRealloc(shrunk, 0, MEM_SITE), nullptr);
    EXPECT_EQ(MemAlloc(12, MEM_SITE, false), shrunk);
    auto* fresh = static_cast<uint8_t*>(MemRealloc(nullptr, 700, MEM_SITE));
    for (int i = 0; i < 700; ++i) ASSERT_EQ(fresh[i], 0);

    void* viaPtr = nullptr;
    EXPECT_NE(MemReallocPtr(&viaPtr, 20, MEM_SITE), nullptr);
    EXPECT_NE(viaPtr, nullptr);
    MemFree(viaPtr);
    MemFree(fresh);
}

TEST_F(MemoryManagerTest, ReallocOfAForeignBlockIsRefused) {
    // A block in the middle of a large allocation is not one of ours.
    auto* big = static_cast<uint8_t*>(MemAlloc(4096, MEM_SITE, true));
    EXPECT_FALSE(MemIsManagedBlock(big + 1024));
    EXPECT_EQ(MemRealloc(big + 1024, 64, MEM_SITE), nullptr);
    MemFree(big);
}

TEST_F(MemoryManagerTest, OutOfMemoryCallsTheCallback) {
    static std::string s_message;
    MemSetOutOfMemoryCallback([](const char* text, bool) { s_message = text; });
    EXPECT_EQ(MemAlloc(uint64_t(1) << 62, MEM_SITE, false), nullptr);
    EXPECT_EQ(s_message, "Memory allocation failed: Attempting to allocate 4611686018427387904 bytes\n");
    // A size whose header would wrap fails the same way.
    s_message.clear();
    EXPECT_EQ(MemAlloc(UINT64_MAX - 8, MEM_SITE, false), nullptr);
    EXPECT_FALSE(s_message.empty());
    MemSetOutOfMemoryCallback(nullptr);
}

TEST_F(MemoryManagerTest, GlobalNew) {
    // new of 0 bytes is a unique block; new storage is zero-filled.
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);
    auto* ints = new int[100];
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ints[i], 0);
    delete[] ints;
    // A failed new throws instead of returning null.
    EXPECT_THROW((void)::operator new(size_t(1) << 62), std::bad_alloc);
    EXPECT_EQ(::operator new(size_t(1) << 62, std::nothrow), nullptr);
    struct alignas(128) Wide {
        char c;
    };
    auto* w = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 128, 0u);
    delete w;
}

TEST_F(MemoryManagerTest, UntrustedPoolRefusesForeignBlocks) {
    CBucket<16, 4096, 0> pool;
    void* a = pool.Alloc(true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.InUseCount(), 1u);
    uint64_t outside = 0;
    EXPECT_FALSE(pool.FreeBlock(&outside));
    EXPECT_EQ(pool.InUseCount(), 1u);
    EXPECT_TRUE(pool.FreeBlock(a));
    EXPECT_EQ(pool.InUseCount(), 0u);
    EXPECT_EQ(pool.FreeCount(), 4096u / 16 - 1);
    pool.VerifyFreeList();  // intact: returns
}

// A pool hands out what was given back first, then its newest page's untouched elements in
// address order; a page is added only once those are used up.
TEST_F(MemoryManagerTest, PoolTakesFreedElementsBeforeItsPagesRestAndAddsAPageLast) {
    CBucket<16, 4096, 0> pool;
    auto* a = static_cast<char*>(pool.Alloc(false));
    auto* b = static_cast<char*>(pool.Alloc(false));
    EXPECT_EQ(b, a + 16);
    EXPECT_TRUE(pool.FreeListEmpty());
    ASSERT_TRUE(pool.FreeBlock(a));
    EXPECT_FALSE(pool.FreeListEmpty());
    EXPECT_EQ(pool.FreeCount(), 4096u / 16 - 2);
    EXPECT_EQ(pool.Alloc(false), a);
    EXPECT_EQ(pool.Alloc(false), b + 16);
    std::vector<void*> taken{a, b, b + 16};
    while (pool.FreeCount() > 0) taken.push_back(pool.Alloc(false));
    EXPECT_EQ(taken.size(), 4096u / 16 - 1);
    void* next = pool.Alloc(true);  // a new page
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.FreeCount(), 4096u / 16 - 2);
    taken.push_back(next);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
    for (void* p : taken) EXPECT_TRUE(pool.FreeBlock(p));
    EXPECT_EQ(pool.InUseCount(), 0u);
    pool.VerifyFreeList();
}

// Taking many at once hands out the elements, and leaves the counts, that as many single takes
// would: the freed ones first, then the page's rest, then a new page's, across the page's end.
TEST_F(MemoryManagerTest, PoolTakesManyAsItTakesOneAtATime) {
    using SmallPool = CBucket<16, 4096, 0>;
    SmallPool one, many;
    std::vector<void*> byOne, byMany;
    const char* base[2] = {};  // each pool's first element
    for (SmallPool* pool : {&one, &many}) {
        std::vector<void*> first;
        for (int i = 0; i < 6; ++i) first.push_back(pool->Alloc(false));
        base[pool == &many] = static_cast<char*>(first[0]);
        for (int i : {4, 1, 3}) ASSERT_TRUE(pool->FreeBlock(first[size_t(i)]));
    }
    const uint32_t counts[] = {2, 5, 0, 120, 130, 7};  // 264 in all: past the first page's 255
    for (uint32_t count : counts) {
        for (uint32_t i = 0; i < count; ++i) byOne.push_back(one.Alloc(false));
        std::vector<void*> got(count + 1, nullptr);
        EXPECT_EQ(many.AllocMany(got.data(), count), count);
        EXPECT_EQ(got[count], nullptr);
        byMany.insert(byMany.end(), got.begin(), got.begin() + count);
        EXPECT_EQ(many.InUseCount(), one.InUseCount());
        EXPECT_EQ(many.FreeCount(), one.FreeCount());
        EXPECT_EQ(many.FreeListEmpty(), one.FreeListEmpty());
    }
    // The same elements of each pool's first page, then of its second (outside the first).
    ASSERT_EQ(byOne.size(), byMany.size());
    for (size_t i = 0; i < byOne.size(); ++i) {
        const ptrdiff_t a = static_cast<char*>(byOne[i]) - base[0], b = static_cast<char*>(byMany[i]) - base[1];
        if (a >= 0 && a < 4096) EXPECT_EQ(a, b) << i;
        else EXPECT_FALSE(b >= 0 && b < 4096) << i;
    }
    std::sort(byMany.begin(), byMany.end());
    EXPECT_EQ(std::adjacent_find(byMany.begin(), byMany.end()), byMany.end());
    many.VerifyFreeList();
}

namespace {
void CorruptAndVerify() {
    using SmallPool = CBucket<16, 4096, 0>;
    SmallPool pool;
    void** a = static_cast<void**>(pool.Alloc(false));
    static uint64_t stray[2];
    pool.FreeBlock(a);
    *a = stray;  // the free element now links to memory outside the pool
    pool.VerifyFreeList();
}
}  // namespace

TEST_F(MemoryManagerTest, CorruptFreeListStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CorruptAndVerify(), "free list corrupt");
}

TEST_F(MemoryManagerTest, TotalReportNamesTheFigure) {
#if defined(TARVEX_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's heap reports no C-heap figures (mallinfo2 reads zero)";
#endif
    struct Seen {
        std::string name;
        int64_t bytes = -1;
    } seen;
    MemReportTotal(
        [](void* user, const char* name, int64_t bytes) {
            auto* s = static_cast<Seen*>(user);
            s->name = name;
            s->bytes = bytes;
        },
        &seen);
    EXPECT_EQ(seen.name, "totalUsed");
    EXPECT_GT(seen.bytes, 0);
}

// ---- reallocation of large blocks -------------------------------------------------------------

namespace {

uint64_t SizeWord(const void* p) { return uint64_t(U32At(p, -24)) | uint64_t(U32At(p, -12)) << 32; }

// Large blocks behave the same with and without the pools, so these run in sanitizer builds too
// (where every block is a large one).
class MemoryManagerLargeTest : public ::testing::Test {
protected:
    void SetUp() override { MemoryManager_Init(); }
#ifdef TARVEX_SANITIZE
    static constexpr bool kPools = false;
#else
    static constexpr bool kPools = true;
#endif
};

void Fill(uint8_t* p, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i) p[i] = uint8_t(i * 7 + 3);
}
::testing::AssertionResult Filled(const uint8_t* p, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i)
        if (p[i] != uint8_t(i * 7 + 3)) return ::testing::AssertionFailure() << "byte " << i << " lost";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(MemoryManagerLargeTest, LargeBlocksResizeKeepingContentsHeaderAndStatistics) {
    // Grow past the C library's mapping threshold (remapped there), shrink back into the heap,
    // stay large down to 513 bytes, then leave the large blocks for a pool.
    struct Step {
        uint64_t size;
        bool uncleared;
    };
    const Step steps[] = {{6 << 20, false}, {24 << 20, true}, {100000, false}, {200000, true},
                          {513, false},     {2000, false},    {100, false}};
    uint64_t size = 20000;
    auto* p = static_cast<uint8_t*>(MemAlloc(size, MEM_SITE, false));
    ASSERT_NE(p, nullptr);
    Fill(p, 0, size);
    MemFree(MemAlloc(100, MEM_SITE, false));  // the last step's pool has its page already
    bool wasLarge = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.size);
        // Snapshots right around the call: the test framework's own allocations add pool pages.
        const uint64_t bytes = MemLiveLargeBytes();
        const uint32_t blocks = MemLiveLargeBlocks();
        auto* q = static_cast<uint8_t*>(step.uncleared ? MemReallocUncleared(p, step.size, MEM_SITE)
                                                       : MemRealloc(p, step.size, MEM_SITE));
        const uint64_t bytesAfter = MemLiveLargeBytes();
        const uint32_t blocksAfter = MemLiveLargeBlocks();
        ASSERT_NE(q, nullptr);
        const uint64_t kept = std::min(size, step.size);
        EXPECT_TRUE(Filled(q, 0, kept));
        if (!step.uncleared) {
            for (uint64_t i = kept; i < step.size; ++i) ASSERT_EQ(q[i], 0) << i;
        }
        const bool large = step.size > 512 || !kPools;
        EXPECT_EQ(IsLargeBlock(q), large);
        EXPECT_TRUE(MemIsManagedBlock(q));
        if (large) {
            EXPECT_EQ(SizeWord(q), step.size);
        }
        EXPECT_EQ(bytesAfter, bytes - (wasLarge ? size : 0) + (large ? step.size : 0));
        EXPECT_EQ(blocksAfter, blocks - (wasLarge ? 1 : 0) + (large ? 1 : 0));
        Fill(q, kept, step.size);
        p = q;
        size = step.size;
        wasLarge = large;
    }
    const uint64_t bytes = MemLiveLargeBytes();
    MemFree(p);
    EXPECT_EQ(MemLiveLargeBytes(), bytes - (wasLarge ? size : 0));
}

TEST_F(MemoryManagerLargeTest, UnclearedReallocOfNullAllocates) {
    const uint32_t blocks = MemLiveLargeBlocks();
    void* p = MemReallocUncleared(nullptr, 4096, MEM_SITE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SizeWord(p), 4096u);
    EXPECT_EQ(MemLiveLargeBlocks(), blocks + 1);
    EXPECT_EQ(MemReallocUncleared(p, 4096, MEM_SITE), p);
    EXPECT_EQ(MemReallocUncleared(p, 0, MEM_SITE), nullptr);
    EXPECT_EQ(MemLiveLargeBlocks(), blocks);
}

TEST_F(MemoryManagerLargeTest, AlignedBlockReallocMovesWithItsContents) {
    const uint64_t bytes = MemLiveLargeBytes();
    auto* p = static_cast<uint8_t*>(MemAllocAligned(3000, 256, MEM_SITE, false));
    ASSERT_NE(p, nullptr);
    Fill(p, 0, 3000);
    auto* q = static_cast<uint8_t*>(MemRealloc(p, 40000, MEM_SITE));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(Filled(q, 0, 3000));
    // An aligned block's old size is what the block under it holds past it (up to 3000 + 255).
    for (int i = 3000 + 255; i < 40000; ++i) ASSERT_EQ(q[i], 0) << i;
    MemFree(q);
    EXPECT_EQ(MemLiveLargeBytes(), bytes);
}

TEST_F(MemoryManagerLargeTest, SizesOfFourGigabytesAndMoreAreKept) {
    // Address space only: the pages are never touched (a sanitizer's realloc, ThreadSanitizer's
    // too, would copy them all).
#if defined(TARVEX_SANITIZE) || defined(TARVEX_TSAN)
    GTEST_SKIP() << "sanitizer build";
#endif
    const uint64_t huge = (uint64_t(1) << 32) + 4096;
    const uint64_t bytes = MemLiveLargeBytes();
    auto* p = static_cast<uint8_t*>(MemAlloc(huge, MEM_SITE, false));
    if (!p) GTEST_SKIP() << "no address space for a block of 4 GiB";
    EXPECT_EQ(SizeWord(p), huge);
    EXPECT_EQ(MemLiveLargeBytes(), bytes + huge);
    p[0] = 1;
    // Growing moves the mapping: its untouched pages stay untouched (a copy would make all 4 GiB
    // resident).
    const uint64_t residentBefore = ResidentBytes();
    auto* q = static_cast<uint8_t*>(MemReallocUncleared(p, huge + 8192, MEM_SITE));
    ASSERT_NE(q, nullptr);
    EXPECT_LT(ResidentBytes(), residentBefore + (uint64_t(256) << 20));
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(SizeWord(q), huge + 8192);
    EXPECT_EQ(MemLiveLargeBytes(), bytes + huge + 8192);
    MemFree(q);
    EXPECT_EQ(MemLiveLargeBytes(), bytes);
}

// A size a script chose is tried quietly: a refusal reports nothing, so the caller raises its
// own error; a granted block is an ordinary one.
TEST_F(MemoryManagerTest, TryAllocRefusesQuietlyAndOtherwiseAllocates) {
    static int s_reports = 0;
    MemSetOutOfMemoryCallback([](const char*, bool) { ++s_reports; });
    EXPECT_EQ(MemTryAlloc(uint64_t(1) << 62, MEM_SITE, true), nullptr);
    EXPECT_EQ(MemTryAlloc(UINT64_MAX - 8, MEM_SITE, false), nullptr);
    EXPECT_EQ(MemTryAlloc(0, MEM_SITE, true), nullptr);
    EXPECT_EQ(s_reports, 0);
    MemSetOutOfMemoryCallback(nullptr);
    for (uint64_t size : {uint64_t(24), uint64_t(50000)}) {
        auto* p = static_cast<uint8_t*>(MemTryAlloc(size, MEM_SITE, true));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::all_of(p, p + size, [](uint8_t b) { return b == 0; }));
        MemFree(p);
    }
}

TEST_F(MemoryManagerTest, FailedLargeReallocKeepsTheBlockAndReportsWithoutTheLock) {
    static std::string s_message;
    static bool s_lockFree = false;
    // The callback raises a script error at run time, so it must run with the lock released:
    // a thread started beforehand (so that it allocates nothing in between) takes the lock.
    static std::atomic<int> s_probe{0};  // 1 asked, 2 answered, 3 finish
    std::thread prober([] {
        for (int state; (state = s_probe.load()) != 3; std::this_thread::yield()) {
            if (state != 1) continue;
            (void)MemLiveLargeBlocks();
            s_probe = 2;
        }
    });
    MemSetOutOfMemoryCallback([](const char* text, bool) {
        s_message = text;
        s_probe = 1;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (s_probe.load() != 2)
            if (std::chrono::steady_clock::now() > give_up) std::abort();  // deadlocked: the lock is held
        s_lockFree = true;
    });
    auto* p = static_cast<uint8_t*>(MemAlloc(50000, MEM_SITE, false));
    Fill(p, 0, 50000);
    const uint64_t request = uint64_t(1) << 62;
    for (bool uncleared : {false, true}) {
        SCOPED_TRACE(uncleared);
        s_message.clear();
        s_lockFree = false;
        void* q = uncleared ? MemReallocUncleared(p, request, MEM_SITE) : MemRealloc(p, request, MEM_SITE);
        EXPECT_EQ(q, nullptr);
        EXPECT_EQ(s_message, "Memory allocation failed: Attempting to allocate 4611686018427387904 bytes\n");
        EXPECT_TRUE(s_lockFree);
        EXPECT_TRUE(IsLargeBlock(p));
        EXPECT_EQ(SizeWord(p), 50000u);
        EXPECT_TRUE(Filled(p, 0, 50000));
    }
    // A request whose header would wrap fails the same way.
    s_message.clear();
    EXPECT_EQ(MemRealloc(p, UINT64_MAX - 8, MEM_SITE), nullptr);
    EXPECT_FALSE(s_message.empty());
    EXPECT_TRUE(Filled(p, 0, 50000));

    // Without a callback (whose report allocates) the statistics show the failure changed nothing.
    MemSetOutOfMemoryCallback(nullptr);
    const uint64_t bytes = MemLiveLargeBytes();
    const uint32_t blocks = MemLiveLargeBlocks();
    EXPECT_EQ(MemRealloc(p, request, MEM_SITE), nullptr);
    EXPECT_EQ(MemLiveLargeBytes(), bytes);
    EXPECT_EQ(MemLiveLargeBlocks(), blocks);
    EXPECT_EQ(SizeWord(p), 50000u);
    MemFree(p);
    EXPECT_EQ(MemLiveLargeBytes(), bytes - 50000);
    s_probe = 3;
    prober.join();
}

// ---- threads: each keeps its own cache of pool blocks ----

TEST_F(MemoryManagerTest, BlocksFreedOnAnotherThreadServeLaterAllocations) {
    // The collector's shape: the main thread makes blocks, another thread frees them and ends.
    constexpr int kCount = 10000;
    std::vector<uint8_t*> made;
    for (int i = 0; i < kCount; ++i) {
        auto* p = static_cast<uint8_t*>(MemAlloc(48, MEM_SITE, false));
        std::memset(p, i & 0xFF, 48);
        made.push_back(p);
    }
    std::atomic<int> damaged{0};
    std::thread freer([&] {
        for (int i = 0; i < kCount; ++i) {
            if (made[size_t(i)][47] != (i & 0xFF)) ++damaged;
            MemFree(made[size_t(i)]);
        }
    });
    freer.join();
    EXPECT_EQ(damaged.load(), 0);
    // Its cache went back to the shared lists when it ended: the same blocks come back here.
    std::vector<uint8_t*> again;
    for (int i = 0; i < kCount; ++i) again.push_back(static_cast<uint8_t*>(MemAlloc(48, MEM_SITE, true)));
    std::sort(made.begin(), made.end());
    int reused = 0;
    for (uint8_t* p : again) {
        reused += std::binary_search(made.begin(), made.end(), p);
        EXPECT_TRUE(MemIsManagedBlock(p));
        EXPECT_EQ(p[47], 0);
    }
    EXPECT_GE(reused, kCount - 1000);
    for (uint8_t* p : again) MemFree(p);
}

TEST_F(MemoryManagerTest, BlocksFreedByARunningThreadComeBackWholeAndOnce) {
    // The collector thread's frees reach the main thread in batches while it still runs: each
    // block comes back once, and all but what the freeing thread's own cache holds come back.
    constexpr int kCount = 20000;
    std::vector<uint8_t*> made;
    for (int i = 0; i < kCount; ++i) made.push_back(static_cast<uint8_t*>(MemAlloc(40, MEM_SITE, false)));
    std::atomic<bool> freed{false}, done{false};
    std::thread freer([&] {
        for (uint8_t* p : made) MemFree(p);
        freed = true;
        while (!done) std::this_thread::yield();
    });
    while (!freed) std::this_thread::yield();
    std::vector<uint8_t*> again;
    for (int i = 0; i < kCount; ++i) {
        auto* p = static_cast<uint8_t*>(MemAlloc(48, MEM_SITE, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0] | p[47], 0);
        std::memset(p, 0x5A, 48);
        again.push_back(p);
    }
    done = true;
    freer.join();
    std::vector<uint8_t*> sortedAgain = again;
    std::sort(sortedAgain.begin(), sortedAgain.end());
    EXPECT_EQ(std::adjacent_find(sortedAgain.begin(), sortedAgain.end()), sortedAgain.end());
    std::sort(made.begin(), made.end());
    int reused = 0;
    for (uint8_t* p : again) reused += std::binary_search(made.begin(), made.end(), p);
    EXPECT_GE(reused, kCount - 300);  // the freeing thread keeps up to two batches (256)
    for (uint8_t* p : again) MemFree(p);
}

TEST_F(MemoryManagerTest, ThreadsAllocatingAndFreeingAtOnceKeepEveryBlockIntact) {
    // Four threads make blocks of every class, write them whole, and hand half of them to the
    // next thread, which checks and frees them; nothing may be handed out twice.
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    struct Mailbox {
        std::mutex lock;
        std::vector<std::pair<uint8_t*, uint32_t>> blocks;
    };
    Mailbox boxes[kThreads];
    std::atomic<int> damaged{0};
    // A block travels with its size (low 24 bits) and the byte its maker wrote (high 8 bits).
    auto check = [&](uint8_t* p, uint32_t tag) {
        const uint32_t size = tag & 0xFFFFFF;
        const uint8_t mark = uint8_t(tag >> 24);
        if (p[0] != mark || p[size / 2] != mark || p[size - 1] != mark) ++damaged;
        MemFree(p);
    };
    auto worker = [&](int index) {
        const uint32_t sizes[] = {8, 16, 24, 64, 100, 256, 512, 16384, 700};
        std::vector<std::pair<uint8_t*, uint32_t>> mine, inbox;
        for (int round = 0; round < kRounds; ++round) {
            const uint32_t size = sizes[uint32_t(round * 7 + index) % 9];
            auto* p = static_cast<uint8_t*>(MemAlloc(size, MEM_SITE, false));
            const uint8_t mark = uint8_t(round * kThreads + index);
            std::memset(p, mark, size);
            const uint32_t tag = size | uint32_t(mark) << 24;
            if (round & 1) {
                std::lock_guard<std::mutex> hold(boxes[(index + 1) % kThreads].lock);
                boxes[(index + 1) % kThreads].blocks.push_back({p, tag});
            } else {
                mine.push_back({p, tag});
            }
            if (round % 64 == 63) {
                {
                    std::lock_guard<std::mutex> hold(boxes[index].lock);
                    inbox.swap(boxes[index].blocks);
                }
                for (auto& [q, t] : inbox) check(q, t);
                inbox.clear();
                for (auto& [q, t] : mine) check(q, t);
                mine.clear();
            }
        }
        for (auto& [q, t] : mine) check(q, t);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
    for (std::thread& t : threads) t.join();
    for (Mailbox& box : boxes)
        for (auto& [q, t] : box.blocks) check(q, t);
    EXPECT_EQ(damaged.load(), 0);
}

// Pools' pages: zeroed, aligned, never overlapping; after a prefault the next pages cut are
// resident before anything touches them, and the window ahead grows with what was cut.
TEST_F(MemoryManagerTest, PoolPagesComeZeroedAndThoseAheadAreMadeResidentOnRequest) {
    const auto resident = [](const void* p, size_t bytes) {
        const uintptr_t page = 4096;
        const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
        std::vector<unsigned char> in((to - from) / page);
        if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return false;
        return std::all_of(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
    };
    // The window ahead is at most an eighth of what the pools have cut: cut enough first (left
    // untouched, so never resident) that an eighth exceeds the 3 MB demand below, however little
    // the tests before this one cut.
    if (MemPageBytes() < (uint64_t(32) << 20)) {
        ASSERT_NE(MemAllocPage((uint64_t(32) << 20) - MemPageBytes()), nullptr);
    }
    const uint64_t cutBefore = MemPageBytes();
    uint8_t* a = static_cast<uint8_t*>(MemAllocPage(100000));
    uint8_t* b = static_cast<uint8_t*>(MemAllocPage(3000000));  // a demand above the window's floor
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_TRUE(b >= a + 100000 || b + 3000000 <= a);
    EXPECT_TRUE(std::all_of(a, a + 100000, [](uint8_t c) { return c == 0; }));
    EXPECT_GE(MemPageBytes(), cutBefore + 3100000);
    std::memset(b, 1, 3000000);
    if (!MemPrefaultPages(INT64_MAX)) FAIL() << "no deadline: the window is made resident whole";
    // The next 3 MB cut (the window follows the 3 MB demand) are resident untouched.
    uint8_t* c = static_cast<uint8_t*>(MemAllocPage(3000000));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(resident(c, 3000000));
    EXPECT_TRUE(std::all_of(c, c + 3000000, [](uint8_t v) { return v == 0; }));
}

TEST_F(MemoryManagerTest, PagesAheadOfAnOrdinaryPageShrinkBelowAHugePage) {
    // While the pools' next page is an ordinary one, the window made resident ahead shrinks, when
    // the pools stop growing, to 512 KB (or an eighth of what was cut), not to a whole huge page.
    // Run in a fresh process, whose pools have cut next to nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        constexpr uint64_t kKb = 1024;
        // The first call makes a huge page's worth resident ahead; the window then shrinks.
        for (int i = 0; i < 64; ++i)
            if (!MemPrefaultPages(INT64_MAX)) std::_Exit(3);  // nothing cut meanwhile
        // Cut past what that first call made resident; the window follows from there.
        auto* first = static_cast<uint8_t*>(MemAllocPage(3072 * kKb));
        if (!first || MemPageBytes() > (uint64_t(8) << 20)) std::_Exit(2);
        const uint64_t window = std::max<uint64_t>(512 * kKb, MemPageBytes() / 8);
        if (!MemPrefaultPages(INT64_MAX)) std::_Exit(3);
        auto* next = static_cast<uint8_t*>(MemAllocPage(2048 * kKb));
        if (next != first + 3072 * kKb) std::_Exit(4);  // not the same mapping: nothing to look at
        // The window is resident; from a page past it to the end of the next 2 MB, nothing is.
        unsigned char in = 0;
        if (mincore(next, 4096, &in) != 0 || !(in & 1)) std::_Exit(5);
        const uintptr_t from = (reinterpret_cast<uintptr_t>(next) + window + 8191) & ~uintptr_t(4095);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(next) + 2048 * kKb) & ~uintptr_t(4095);
        std::vector<unsigned char> pages((to - from) / 4096);
        if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) std::_Exit(7);
        const bool beyond =
            std::any_of(pages.begin(), pages.end(), [](unsigned char c) { return (c & 1) != 0; });
        std::_Exit(beyond ? 1 : 0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerTest, PagesAheadAreAtMostAnEighthOfWhatWasCut) {
    // A burst far larger than what the pools hold (a small game's start-up) leaves at most an
    // eighth of the pages cut so far (at least a huge page) resident ahead, not the whole burst.
    // Run in a fresh process, whose pools have cut next to nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        constexpr uint64_t kMb = uint64_t(1) << 20;
        auto* burst = static_cast<uint8_t*>(MemAllocPage(32 * kMb));
        const uint64_t window = std::max<uint64_t>(2 * kMb, MemPageBytes() / 8);
        if (!burst || window + 4 * kMb >= 16 * kMb) std::_Exit(2);
        if (!MemPrefaultPages(INT64_MAX)) std::_Exit(3);
        auto* next = static_cast<uint8_t*>(MemAllocPage(16 * kMb));
        if (next != burst + 32 * kMb) std::_Exit(4);  // not the same mapping: nothing to look at
        // Beyond the window and the huge page it may end in, nothing was touched.
        const uint8_t* beyond = next + ((window + 4 * kMb) & ~(2 * kMb - 1));
        const size_t pages = size_t(next + 16 * kMb - beyond) / 4096;
        std::vector<unsigned char> in(pages);
        if (mincore(const_cast<uint8_t*>(beyond), pages * 4096, in.data()) != 0) std::_Exit(5);
        std::_Exit(std::any_of(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }) ? 1 : 0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerTest, PagesAheadGoOnPastACutThatEndsInsideAPage) {
    // The pools cut by 16 bytes, so the window's end (the next page plus the window) lies inside a
    // page; the next call starts where that one ended and must still be served: the pages ahead
    // of the next cut are resident, call after call. Run in a fresh process, whose pools have cut
    // next to nothing (its first pages are ordinary ones, which no fault makes resident by 2 MB).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        const auto resident = [](const uint8_t* at, size_t bytes) {
            const uintptr_t from = reinterpret_cast<uintptr_t>(at) & ~uintptr_t(4095);
            const uintptr_t to = (reinterpret_cast<uintptr_t>(at) + bytes + 4095) & ~uintptr_t(4095);
            std::vector<unsigned char> in((to - from) / 4096);
            if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) std::_Exit(5);
            return std::all_of(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
        };
        auto* first = static_cast<uint8_t*>(MemAllocPage(3000016));
        if (!first) std::_Exit(2);
        for (int round = 0; round < 4; ++round) {
            if (!MemPrefaultPages(INT64_MAX)) std::_Exit(3);
            // Past the window just made resident, so that the next call has a range of its own.
            auto* past = static_cast<uint8_t*>(MemAllocPage(600016 + 48 * uint64_t(round)));
            if (!past) std::_Exit(2);
            if (!MemPrefaultPages(INT64_MAX)) std::_Exit(3);
            auto* next = static_cast<uint8_t*>(MemAllocPage(8192));
            if (next != past + 600016 + 48 * round) std::_Exit(4);  // another mapping: nothing to look at
            if (!resident(next, 8192)) std::_Exit(10 + round);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerTest, APoolPageIsWrittenOnlyAsItsElementsAreTaken) {
    // A size class's fresh page hands out its elements from the top down and writes none it has
    // not handed out (or put in the taking thread's cache): the rest of the page stays untouched,
    // so a process that holds little has little resident. The pools' first tens of megabytes are
    // ordinary pages, where that shows: at the very start and with 12 MB cut before the page.
    // Run in a fresh process, whose pools have cut next to nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [](uint64_t cutFirst) {
        constexpr uint32_t kSize = 16384, kPerPage = 262144 / kSize, kBatch = 4;
        if (MemPageBytes() > (uint64_t(2) << 20)) std::_Exit(2);
        if (cutFirst > 0 && !MemAllocPage(cutFirst)) std::_Exit(7);
        // Taken until one comes from a page of its own: the first element of a fresh page.
        uint8_t* previous = nullptr;
        uint8_t* top = nullptr;
        for (uint32_t i = 0; i < 2 * kPerPage + 1 && !top; ++i) {
            auto* p = static_cast<uint8_t*>(MemAlloc(kSize, MEM_SITE, false));
            if (!p) std::_Exit(3);
            if (previous && p != previous - kSize && reinterpret_cast<uintptr_t>(p + kSize) % 65536 == 0)
                top = p;
            previous = p;
        }
        if (!top) std::_Exit(4);
        // The batch taken with it lies just below; the page's other elements were never written.
        const uint8_t* pageStart = top + kSize - 262144;
        const size_t untouched = size_t(kPerPage - kBatch) * kSize;
        std::vector<unsigned char> in(untouched / 4096);
        if (mincore(const_cast<uint8_t*>(pageStart), untouched, in.data()) != 0) std::_Exit(5);
        if (std::any_of(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; })) std::_Exit(1);
        // They are handed out all the same, each once, down to the page's start.
        std::vector<uint8_t*> rest;
        for (uint32_t i = 1; i < kPerPage; ++i)
            rest.push_back(static_cast<uint8_t*>(MemAlloc(kSize, MEM_SITE, true)));
        for (uint32_t i = 0; i < rest.size(); ++i)
            if (rest[i] != top - size_t(i + 1) * kSize || rest[i][kSize - 1] != 0) std::_Exit(6);
        std::_Exit(0);
    };
    EXPECT_EXIT(run(0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run(uint64_t(12) << 20), testing::ExitedWithCode(0), "");
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

bool PageResident(const void* page) {
    unsigned char in = 0;
    return mincore(const_cast<void*>(page), 4096, &in) == 0 && (in & 1) != 0;
}

// The AnonHugePages figure (KB) of the mapping holding `address` (/proc/self/smaps); -1 when none.
long HugeKbAt(const void* address) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return -1;
    const auto at = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool inside = false;
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {  // a mapping's first line
            inside = at >= from && at < to;
            continue;
        }
        if (inside && std::sscanf(line, "AnonHugePages: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return inside ? kb : -1;
}

// Whether this kernel collapses a range into a huge page on request: a huge page written but
// for one 4 KB page, whose hole is resident once collapsed.
bool KernelCollapses() {
    void* m = mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    auto* range = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m) + kHugePage - 1) &
                                             ~uintptr_t(kHugePage - 1));
    std::memset(range, 1, kHugePage - 4096);
    const bool collapsed =
        madvise(range, kHugePage, 25 /* collapse */) == 0 && PageResident(range + kHugePage - 4096);
    munmap(m, 2 * kHugePage);
    return collapsed;
}

}  // namespace

TEST_F(MemoryManagerTest, AnOrdinaryPoolPageNearlyAllResidentIsCollapsed) {
    // The pools' first pages are ordinary; the waits' prefaulting collapses each of their huge
    // pages that is cut whole and nearly all resident (a 4 KB hole in it then becomes resident),
    // its contents kept, and leaves one half untouched as it is, as well as one not cut whole.
    // Run in a fresh process, whose pools have cut next to nothing.
    if (!KernelCollapses()) GTEST_SKIP() << "this kernel does not collapse pages into huge pages";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        auto* cut = static_cast<uint8_t*>(MemAllocPage(3 * kHugePage));
        if (!cut || MemPageBytes() > (uint64_t(16) << 20)) std::_Exit(2);
        uint8_t* full = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(cut) + kHugePage - 1) &
                                                   ~uintptr_t(kHugePage - 1));
        uint8_t* half = full + kHugePage;
        uint8_t* hole = full + 100 * 4096;
        for (size_t at = 0; at < kHugePage; at += 4096)
            if (full + at != hole) std::memset(full + at, int(at / 4096), 4096);
        std::memset(half, 7, kHugePage / 2);
        // The next huge page, written but for its last 4 KB page, cut only up to that page.
        uint8_t* partlyCut = half + kHugePage;
        const size_t rest = size_t(partlyCut + kHugePage - 4096 - (cut + 3 * kHugePage));
        auto* more = static_cast<uint8_t*>(MemAllocPage(rest));
        if (more != cut + 3 * kHugePage) std::_Exit(3);
        std::memset(partlyCut, 9, kHugePage - 4096);
        if (!MemPrefaultPages(INT64_MAX)) std::_Exit(4);
        if (!PageResident(hole) || hole[0] != 0 || hole[4095] != 0) std::_Exit(1);
        for (size_t at = 0; at < kHugePage; at += 4096)
            if (full + at != hole &&
                (full[at] != uint8_t(at / 4096) || full[at + 4095] != uint8_t(at / 4096)))
                std::_Exit(5);
        if (PageResident(half + kHugePage / 2) || half[kHugePage / 2 - 1] != 7) std::_Exit(6);
        // The one huge page of the pools' ordinary part collapsed is the first: the page not cut
        // whole, resident for the window ahead, stays ordinary.
        if (HugeKbAt(full) != 2048) std::_Exit(7);
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}
