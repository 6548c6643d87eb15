#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/List.h"
#include "platform/MemoryManager.h"
#include "platform/cARRAY.h"

namespace {

int g_destroyed = 0;

struct Counted {
    explicit Counted(int v) : value(v) {}
    ~Counted() { ++g_destroyed; }
    int value;
};

template <typename T>
std::vector<T> Items(const SLinkedList<T>& list) {
    std::vector<T> out;
    for (const T& item : list) out.push_back(item);
    return out;
}

// Walks from the last node back to the first, checking the links agree with the forward walk.
template <typename T>
std::vector<T> ItemsBackward(const SLinkedList<T>& list) {
    std::vector<T> out;
    for (auto* n = list.Last(); n; n = n->prev) out.insert(out.begin(), n->item);
    return out;
}

}  // namespace

TEST(ContainersTest, ListStartsAt32AndDoubles) {
    List<int64_t> list;
    EXPECT_EQ(list.Capacity(), 32);
    for (int64_t i = 0; i < 32; ++i) ASSERT_TRUE(list.Add(i * i));
    EXPECT_EQ(list.Capacity(), 32);
    ASSERT_TRUE(list.Add(-1));
    EXPECT_EQ(list.Capacity(), 64);
    for (int64_t i = 33; i < 65; ++i) list.Add(i);
    EXPECT_EQ(list.Capacity(), 128);
    EXPECT_EQ(list.Count(), 65);
    for (int64_t i = 0; i < 32; ++i) ASSERT_EQ(list[int32_t(i)], i * i);
    EXPECT_EQ(list[32], -1);
    int64_t sum = 0;
    for (int64_t v : list) sum += v;
    EXPECT_GT(sum, 0);
}

TEST(ContainersTest, LinkedListRemovalRepairsBothEnds) {
    SLinkedList<int> list;
    for (int i = 1; i <= 5; ++i) ASSERT_NE(list.Add(i), nullptr);
    EXPECT_EQ(list.Count(), 5);
    const struct {
        int remove;
        bool found;
        std::vector<int> left;
    } steps[] = {
        {3, true, {1, 2, 4, 5}},  // middle
        {1, true, {2, 4, 5}},     // first
        {5, true, {2, 4}},        // last
        {7, false, {2, 4}},       // absent
        {2, true, {4}},          {4, true, {}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list.Remove(s.remove), s.found) << s.remove;
        EXPECT_EQ(Items(list), s.left) << s.remove;
        EXPECT_EQ(ItemsBackward(list), s.left) << s.remove;
        EXPECT_EQ(list.Count(), int(s.left.size()));
    }
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    list.Add(8);
    list.Add(8);
    EXPECT_TRUE(list.Remove(8));  // the first of two equal items
    EXPECT_EQ(Items(list), std::vector<int>{8});
    EXPECT_EQ(list.First(), list.Last());
}

TEST(ContainersTest, LinkedListWalksJumpRunsOfDeadItemsUntilANodeGoes) {
    SLinkedList<int> list;
    for (int i = 1; i <= 8; ++i) list.Add(i);
    std::vector<bool> dead(12, false);
    for (int i : {2, 3, 4, 6, 7}) dead[size_t(i)] = true;
    int asked = 0;
    auto walk = [&] {
        std::vector<int> kept;
        asked = 0;
        auto isDead = [&](int v) { return ++asked, bool(dead[size_t(v)]); };
        for (auto* n = list.SkipDead(list.First(), isDead); n; n = list.SkipDead(n->next, isDead)) kept.push_back(n->item);
        return kept;
    };
    EXPECT_EQ(walk(), (std::vector<int>{1, 5, 8}));
    EXPECT_EQ(asked, 8);
    EXPECT_EQ(walk(), (std::vector<int>{1, 5, 8}));
    EXPECT_EQ(asked, 5);  // 2..4 and 6..7 each asked once, at their first node
    // A run at the end stays open to what is appended.
    dead[8] = true;
    EXPECT_EQ(walk(), (std::vector<int>{1, 5}));
    list.Add(9);
    EXPECT_EQ(walk(), (std::vector<int>{1, 5, 9}));
    // Runs that meet merge; a node removed (here the end of a linked run) drops every link.
    dead[5] = true;
    EXPECT_EQ(walk(), (std::vector<int>{1, 9}));
    EXPECT_EQ(walk(), (std::vector<int>{1, 9}));
    EXPECT_EQ(asked, 3);
    ASSERT_TRUE(list.Remove(8));
    dead[3] = false;  // only allowed because its run's links are gone
    EXPECT_EQ(walk(), (std::vector<int>{1, 3, 9}));
    EXPECT_EQ(asked, 8);
    EXPECT_EQ(list.Count(), 8);
}

TEST(ContainersTest, ClassArrayDeletesOnlyAtLengthZero) {
    // With the pools on, reallocation moves between size classes whose blocks hold stale bytes.
    MemoryManager_Init();
    g_destroyed = 0;
    cARRAY_CLASS<Counted> array;
    ASSERT_TRUE(array.SetLength(4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(array[i], nullptr);
        array[i] = new Counted(i);
    }
    // Shrinking drops the cut-off items without deleting them.
    Counted* dropped = array[3];
    ASSERT_TRUE(array.SetLength(3));
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(array.Get(3), nullptr);
    // Growing again brings back nulls, not the dropped item.
    ASSERT_TRUE(array.SetLength(6));
    EXPECT_EQ(array[3], nullptr);
    EXPECT_EQ(array[5], nullptr);
    EXPECT_EQ(array[1]->value, 1);
    // The current length is a no-op.
    ASSERT_TRUE(array.SetLength(6));
    EXPECT_EQ(array[2]->value, 2);

    array.SetLength(0);
    EXPECT_EQ(g_destroyed, 3);
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(array.Items(), nullptr);
    delete dropped;

    // A negative length counts as 0.
    array.SetLength(2);
    array[0] = new Counted(9);
    array.SetLength(-5);
    EXPECT_EQ(g_destroyed, 5);
    EXPECT_EQ(array.Length(), 0);
    EXPECT_FALSE(array.Set(0, nullptr));
}

TEST(ContainersTest, NoDeleteArrayLeavesItemsToTheirOwner) {
    g_destroyed = 0;
    Counted a(1), b(2);
    {
        cARRAY_CLASS_NO_DELETE<Counted> array;
        array.SetLength(2);
        array.Set(0, &a);
        array.Set(1, &b);
        array.SetLength(0);
        EXPECT_EQ(array.Length(), 0);
        array.SetLength(1);
        array.Set(0, &a);
    }  // destruction frees the array only
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(a.value + b.value, 3);
}

TEST(ContainersTest, MemoryArrayFreesOnlyManagedItems) {
    // Items big enough to be tracked large blocks; the static image stands for the loaded game
    // data, with a text inside it.
    static char image[256];
    char* gameData = image + 64;
    std::strcpy(gameData, "name inside the data image");
    const uint32_t blocksBefore = MemLiveLargeBlocks();
    cARRAY_MEMORY<char> array;
    array.SetLength(3);
    array[0] = static_cast<char*>(MemAlloc(100000, MEM_SITE, true));
    array[1] = gameData;
    array[2] = static_cast<char*>(MemAlloc(100000, MEM_SITE, true));
    EXPECT_GE(MemLiveLargeBlocks(), blocksBefore + 2);  // the array itself may be a pool block
    array.SetLength(0);
    EXPECT_EQ(MemLiveLargeBlocks(), blocksBefore);
    EXPECT_STREQ(gameData, "name inside the data image");
}

TEST(ContainersTest, StructureArrayZeroFillsNewRecords) {
    struct Record {
        int32_t a;
        double b;
    };
    cARRAY_STRUCTURE<Record> array;
    array.SetLength(3);
    for (int i = 0; i < 3; ++i) array[i] = {i + 1, 0.5 * i};
    array.SetLength(1);
    array.SetLength(4);
    EXPECT_EQ(array[0].a, 1);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(array[i].a, 0);
        EXPECT_EQ(array[i].b, 0.0);
    }
    array.SetLength(0);
    EXPECT_EQ(array.Items(), nullptr);
    EXPECT_EQ(array.Length(), 0);
}

TEST(ContainersTest, SlotListReusesTheFirstFreeEntry) {
    int items[12] = {};
    cARRAY_SLOTS<int> slots;
    EXPECT_EQ(slots.Capacity(), 8);
    EXPECT_EQ(slots.Step(), 8);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(slots.Add(&items[i]), i);
    EXPECT_EQ(slots.Capacity(), 8);
    EXPECT_EQ(slots.Add(&items[8]), 8);  // grows by the step
    EXPECT_EQ(slots.Capacity(), 16);
    EXPECT_EQ(slots.Remove(5), &items[5]);
    EXPECT_EQ(slots.Remove(2), &items[2]);
    EXPECT_EQ(slots.Add(&items[9]), 2);
    EXPECT_EQ(slots.Add(&items[10]), 5);
    EXPECT_EQ(slots.Add(&items[11]), 9);
    EXPECT_EQ(slots.Count(), 10);
    EXPECT_EQ(slots.Get(9), &items[11]);
    EXPECT_EQ(slots.Get(10), nullptr);
    EXPECT_EQ(slots.Remove(-1), nullptr);

    // Without a step a full list refuses the item instead of writing past its array.
    cARRAY_SLOTS<int> fixed(2, 0);
    EXPECT_EQ(fixed.Add(&items[0]), 0);
    EXPECT_EQ(fixed.Add(&items[1]), 1);
    EXPECT_EQ(fixed.Add(&items[2]), -1);
    EXPECT_EQ(fixed.Count(), 2);
}
