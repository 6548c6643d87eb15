#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Hash.h"

namespace {

// The home slot of every slot (-1 when empty): two tables with equal layouts hold the same
// entries at the same probe lengths.
template <typename Map>
std::vector<int64_t> Homes(const Map& map) {
    std::vector<int64_t> homes;
    for (uint32_t i = 0; i < map.SlotCount(); ++i) {
        uint32_t h = map.Slots()[i].hash;
        homes.push_back(h ? int64_t(h & (map.SlotCount() - 1)) : -1);
    }
    return homes;
}

// Every occupied slot is reachable from its home without crossing an empty slot, stored hashes
// match their keys (what Find and backward-shift deletion rely on), and every empty slot is all
// zero (a reader may test a slot's key and value without its hash).
template <typename Map>
void ExpectWellFormed(const Map& map) {
    const uint32_t mask = map.SlotCount() - 1;
    uint32_t occupied = 0;
    for (uint32_t i = 0; i < map.SlotCount(); ++i) {
        const auto& s = map.Slots()[i];
        if (!s.hash) {
            const typename Map::Slot zero{};
            ASSERT_TRUE(s.key == zero.key && s.value == zero.value) << "leftovers in empty slot " << i;
            continue;
        }
        ++occupied;
        ASSERT_EQ(s.hash, Map::StoredHash(s.key));
        ASSERT_EQ(s.hash & 0x80000000u, 0u);
        for (uint32_t j = s.hash & mask; j != i; j = (j + 1) & mask) {
            ASSERT_NE(map.Slots()[j].hash, 0u) << "gap before slot " << i;
        }
    }
    EXPECT_EQ(occupied, map.Count());
}

// Keys whose stored hash is the key shifted right by 8: the test picks home slots directly.
struct PlacedKey {
    static uint32_t Hash(uint32_t k) { return k >> 8; }
    static bool Equals(uint32_t a, uint32_t b) { return a == b; }
};
constexpr uint32_t Key(uint32_t home, uint32_t id) { return (home << 8) | id; }

int g_releases = 0;
std::vector<std::pair<int32_t, int32_t>> g_released;
void RecordRelease(int32_t* key, int32_t* value) {
    ++g_releases;
    g_released.emplace_back(*key, *value);
}

}  // namespace

TEST(HashTest, KeyHashesPerKind) {
    EXPECT_EQ(CHashTable_HashInt(0), 1u);
    EXPECT_EQ(CHashTable_HashInt(1), 0x9E3779B2u);
    EXPECT_EQ(CHashTable_HashInt(-1), 0x61C88650u);  // 0xFFFFFFFF * 0x9E3779B1 + 1
    EXPECT_EQ(CHashTable_HashInt64(1), 0x9E3779BAu);
    EXPECT_EQ(CHashTable_HashInt64(int64_t(1) << 32), 0x7F4A7C56u);
    EXPECT_EQ(CHashTable_HashPointer(reinterpret_cast<void*>(0x1000)), 449u);
    // The shift is arithmetic.
    EXPECT_EQ(CHashTable_HashPointer(reinterpret_cast<void*>(intptr_t(-64))), 0xFFFFFFFAu);
    EXPECT_EQ(HashString("abc"), 0xB3DD93FAu);
    EXPECT_EQ(HashString(""), 0u);
    EXPECT_TRUE(CHashTable_IntKeyEquals(5, 5));
    EXPECT_FALSE(CHashTable_IntKeyEquals(5, -5));
    EXPECT_TRUE(StringEquals("ab", std::string("ab").c_str()));
    EXPECT_FALSE(StringEquals("ab", "abc"));
    EXPECT_FALSE(StringEquals("ab", nullptr));
    EXPECT_TRUE(StringEquals(nullptr, nullptr));
}

TEST(HashTest, GrowsAtTheInsertMadeAboveTheThreshold) {
    const struct {
        uint32_t slots;
        int32_t threshold;
    } cases[] = {{4, 2}, {8, 4}, {16, 9}, {128, 76}, {256, 153}, {1024, 614}};
    for (const auto& c : cases) {
        CHashTable<int32_t, int32_t> map(c.slots);
        EXPECT_EQ(map.GrowThreshold(), c.threshold) << c.slots;
        // threshold + 1 entries fit; the insert made while holding them doubles the array.
        for (int32_t k = 0; k <= c.threshold; ++k) map.Insert(k, k);
        EXPECT_EQ(map.SlotCount(), c.slots) << c.slots;
        map.Insert(-1, -1);
        EXPECT_EQ(map.SlotCount(), c.slots * 2) << c.slots;
        EXPECT_EQ(map.Count(), uint32_t(c.threshold) + 2);
        for (int32_t k = -1; k <= c.threshold; ++k) ASSERT_EQ(*map.FindValue(k), k);
        ExpectWellFormed(map);
    }
}

TEST(HashTest, SlotCountRoundsUpToAPowerOfTwo) {
    CHashTable<int32_t, int32_t> map(100);
    EXPECT_EQ(map.SlotCount(), 128u);
    EXPECT_EQ(map.GrowThreshold(), 76);
    map.Init(0);
    EXPECT_EQ(map.SlotCount(), 1u);
    for (int32_t k = 0; k < 50; ++k) map.Insert(k, k * 3);
    for (int32_t k = 0; k < 50; ++k) ASSERT_EQ(*map.FindValue(k), k * 3);
}

TEST(HashTest, ReplacingCanGrowButKeepsTheCount) {
    g_releases = 0;
    g_released.clear();
    CHashTable<int32_t, int32_t> map(128);
    map.SetReleaseCallback(RecordRelease);
    for (int32_t k = 0; k < 77; ++k) map.Insert(k, k);
    ASSERT_EQ(map.SlotCount(), 128u);
    int32_t* v = map.Insert(40, 4000);
    EXPECT_EQ(map.SlotCount(), 256u);
    EXPECT_EQ(map.Count(), 77u);
    EXPECT_EQ(*v, 4000);
    EXPECT_EQ(*map.FindValue(40), 4000);
    ASSERT_EQ(g_releases, 1);
    EXPECT_EQ(g_released[0], std::make_pair(40, 40));
    ExpectWellFormed(map);
}

TEST(HashTest, DeleteThenReinsertLeavesNoTrace) {
    // A dense 128-slot table with clusters, then each key in turn deleted and put back.
    CHashTable<int32_t, int32_t> map(128);
    std::mt19937 rng(7);
    std::vector<int32_t> keys;
    while (keys.size() < 76) {
        int32_t k = int32_t(rng());
        if (!map.Find(k)) {
            map.Insert(k, k ^ 0x55);
            keys.push_back(k);
        }
    }
    ASSERT_EQ(map.SlotCount(), 128u);
    const std::vector<int64_t> before = Homes(map);
    for (int32_t k : keys) {
        ASSERT_TRUE(map.Delete(k));
        EXPECT_EQ(map.Find(k), nullptr);
        EXPECT_EQ(map.Count(), 75u);
        ExpectWellFormed(map);
        map.Insert(k, k ^ 0x55);
        ASSERT_EQ(Homes(map), before) << "after delete and reinsert of " << k;
    }
    for (int32_t k : keys) ASSERT_EQ(*map.FindValue(k), k ^ 0x55);
    EXPECT_FALSE(map.Delete(int32_t(0x7ABCDEF1)));
}

TEST(HashTest, BackwardShiftAcrossTheWrap) {
    // Homes 6, 6, 7, 7 in an 8-slot table fill slots 6, 7, 0, 1.
    CHashTable<uint32_t, int32_t, PlacedKey> map(8);
    const uint32_t keys[] = {Key(6, 1), Key(6, 2), Key(7, 3), Key(7, 4)};
    for (uint32_t k : keys) map.Insert(k, int32_t(k));
    EXPECT_EQ(Homes(map), (std::vector<int64_t>{7, 7, -1, -1, -1, -1, 6, 6}));
    map.Delete(Key(6, 1));
    EXPECT_EQ(Homes(map), (std::vector<int64_t>{7, -1, -1, -1, -1, -1, 6, 7}));
    for (uint32_t k : {Key(6, 2), Key(7, 3), Key(7, 4)}) EXPECT_EQ(*map.FindValue(k), int32_t(k));
    ExpectWellFormed(map);
}

TEST(HashTest, RobinHoodDisplacesTheRicherResident) {
    CHashTable<uint32_t, int32_t, PlacedKey> map(8);
    map.Insert(Key(2, 1), 1);  // slot 2
    map.Insert(Key(3, 2), 2);  // slot 3
    map.Insert(Key(2, 3), 3);  // distance 1 beats the resident of slot 3 at distance 0
    EXPECT_EQ(Homes(map), (std::vector<int64_t>{-1, -1, 2, 2, 3, -1, -1, -1}));
    EXPECT_EQ(map.Slots()[3].key, Key(2, 3));
    EXPECT_EQ(map.Slots()[4].key, Key(3, 2));
}

TEST(HashTest, FindOfAnAbsentKeyStopsAtARicherResident) {
    // Full tables have no empty slot to stop at: only the early stop ends these probes, also
    // when every resident shares the searched hash.
    CHashTable<uint32_t, int32_t, PlacedKey> full(2);
    full.Insert(Key(1, 1), 1);
    full.Insert(Key(1, 2), 2);
    ASSERT_EQ(full.Count(), full.SlotCount());
    EXPECT_EQ(full.Find(Key(1, 3)), nullptr);
    EXPECT_EQ(full.Find(Key(2, 3)), nullptr);
    EXPECT_EQ(full.Find(Key(1, 2))->value, 2);
    EXPECT_FALSE(full.Delete(Key(1, 3)));
    EXPECT_TRUE(full.Delete(Key(1, 1)));
    EXPECT_EQ(full.Find(Key(1, 2))->value, 2);

    CHashTable<uint32_t, int32_t, PlacedKey> one(1);
    one.Insert(Key(5, 1), 1);
    EXPECT_EQ(one.Find(Key(5, 2)), nullptr);
    EXPECT_EQ(one.Find(Key(5, 1))->value, 1);
}

TEST(HashTest, StringKeysWithTheSameMurmurHashStayApart) {
    ASSERT_EQ(HashString("key76424"), HashString("key215300"));
    CHashTable<const char*, int32_t> map(8);
    map.Insert("key76424", 1);
    map.Insert("key215300", 2);
    // A different pointer to an equal text finds the entry.
    std::string probe = "key215300";
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(*map.FindValue("key76424"), 1);
    EXPECT_EQ(*map.FindValue(probe.c_str()), 2);
    EXPECT_TRUE(map.Delete("key76424"));
    EXPECT_EQ(map.FindValue("key76424"), nullptr);
    EXPECT_EQ(*map.FindValue("key215300"), 2);
}

TEST(HashTest, KeysHashingToZeroAreNotEmptySlots) {
    // 1903481007 and -244002641 hash to 0 in 31 bits, as does the empty text; key 0 has the
    // stored hash 1 that they are moved to.
    ASSERT_EQ(CHashTable_HashInt(1903481007) & 0x7FFFFFFFu, 0u);
    ASSERT_EQ(CHashTable_HashInt(-244002641) & 0x7FFFFFFFu, 0u);
    CHashTable<int32_t, int32_t> ints(8);
    for (int32_t k : {1903481007, -244002641, 0}) ints.Insert(k, k / 2);
    EXPECT_EQ(ints.Count(), 3u);
    int visited = 0;
    for (auto& slot : ints) {
        EXPECT_EQ(slot.value, slot.key / 2);
        ++visited;
    }
    EXPECT_EQ(visited, 3);
    for (int32_t k : {1903481007, -244002641, 0}) EXPECT_EQ(*ints.FindValue(k), k / 2);
    EXPECT_TRUE(ints.Delete(-244002641));
    EXPECT_EQ(*ints.FindValue(1903481007), 1903481007 / 2);
    EXPECT_EQ(ints.FindValue(-244002641), nullptr);
    ExpectWellFormed(ints);

    CHashTable<const char*, int32_t> texts(4);
    texts.Insert("", 9);
    texts.Insert("x", 10);
    EXPECT_EQ(*texts.FindValue(""), 9);
    EXPECT_EQ(texts.Count(), 2u);
    texts.Insert("", 11);
    EXPECT_EQ(texts.Count(), 2u);
    EXPECT_EQ(*texts.FindValue(""), 11);
}

TEST(HashTest, PointerAnd64BitKeys) {
    static int objects[64];
    CHashTable<int*, int32_t> byPointer(4);
    for (int i = 0; i < 64; ++i) byPointer.Insert(&objects[i], i);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(*byPointer.FindValue(&objects[i]), i);
    EXPECT_EQ(byPointer.FindValue(nullptr), nullptr);

    CHashTable<int64_t, int32_t> wide(4);
    // Keys that differ only above bit 32 must not collide into one entry.
    for (int64_t i = 0; i < 40; ++i) wide.Insert(i << 32, int32_t(i));
    EXPECT_EQ(wide.Count(), 40u);
    for (int64_t i = 0; i < 40; ++i) ASSERT_EQ(*wide.FindValue(i << 32), int32_t(i));
    ExpectWellFormed(wide);
}

TEST(HashTest, AgreesWithAModelUnderRandomOperations) {
    MemoryManager_Init();  // slot arrays from the pools as well as the C heap
    CHashTable<int64_t, int64_t> map(4);
    std::map<int64_t, int64_t> model;
    std::mt19937_64 rng(12345);
    for (int step = 0; step < 40000; ++step) {
        int64_t key = int64_t(rng() % 3000) - 1500;
        switch (rng() % 4) {
            case 0:
            case 1:
                map.Insert(key, step);
                model[key] = step;
                break;
            case 2:
                ASSERT_EQ(map.Delete(key), model.erase(key) == 1);
                break;
            default: {
                auto it = model.find(key);
                int64_t* v = map.FindValue(key);
                ASSERT_EQ(v != nullptr, it != model.end());
                if (v) {
                    ASSERT_EQ(*v, it->second);
                }
            }
        }
        if (step % 4000 == 0) ExpectWellFormed(map);
    }
    ASSERT_EQ(map.Count(), model.size());
    ExpectWellFormed(map);
    size_t visited = 0;
    for (auto& slot : map) {
        ASSERT_EQ(model.at(slot.key), slot.value);
        ++visited;
    }
    EXPECT_EQ(visited, model.size());
}

TEST(HashTest, ReleaseCallbackOnDeleteAndDestroy) {
    g_releases = 0;
    g_released.clear();
    {
        CHashTable<int32_t, int32_t> map(8);
        map.SetReleaseCallback(RecordRelease);
        for (int32_t k = 1; k <= 5; ++k) map.Insert(k, k * 10);
        map.Delete(3);
        EXPECT_EQ(g_released, (std::vector<std::pair<int32_t, int32_t>>{{3, 30}}));
        map.Delete(3);  // absent: no call
        EXPECT_EQ(g_releases, 1);
    }
    EXPECT_EQ(g_releases, 5);
}

TEST(HashTest, EmptyMapsAllocateOnFirstInsert) {
    static constinit CHashTable<int32_t, int32_t> s_global;
    EXPECT_EQ(s_global.FindValue(3), nullptr);
    EXPECT_FALSE(s_global.Delete(3));
    EXPECT_EQ(s_global.begin(), s_global.end());
    s_global.Insert(3, 33);
    EXPECT_EQ(s_global.SlotCount(), 8u);
    EXPECT_EQ(*s_global.FindValue(3), 33);

    CHashTable<int32_t, int32_t> moved(std::move(s_global));
    EXPECT_EQ(*moved.FindValue(3), 33);
    EXPECT_EQ(s_global.Count(), 0u);
    EXPECT_EQ(s_global.FindValue(3), nullptr);
    moved.Destroy();
    EXPECT_EQ(moved.FindValue(3), nullptr);
    moved.Insert(4, 44);
    EXPECT_EQ(*moved.FindValue(4), 44);
    moved.Clear();
    EXPECT_EQ(moved.Count(), 0u);
    EXPECT_EQ(moved.FindValue(4), nullptr);
}

TEST(HashTest, ChainedMapBucketsByKeyBits) {
    struct Item {
        int id;
    };
    Item items[6] = {{0}, {1}, {2}, {3}, {4}, {5}};
    CHash<Item> map(100);  // rounds up to 128 buckets
    EXPECT_EQ(map.BucketCount(), 128u);
    EXPECT_EQ(map.Find(7), nullptr);
    // 5, 133 and -123 share bucket 5 (key & 127); duplicates are kept in order.
    EXPECT_TRUE(map.Add(5, &items[0]));
    EXPECT_TRUE(map.Add(133, &items[1]));
    EXPECT_TRUE(map.Add(-123, &items[2]));
    EXPECT_TRUE(map.Add(133, &items[3]));
    EXPECT_TRUE(map.Add(100000, &items[4]));
    EXPECT_EQ(map.Count(), 5u);
    EXPECT_EQ(map.Find(133), &items[1]);
    EXPECT_EQ(map.Find(-123), &items[2]);
    EXPECT_EQ(map.Find(100000), &items[4]);

    EXPECT_TRUE(map.Remove(133));
    EXPECT_EQ(map.Find(133), &items[3]);
    EXPECT_TRUE(map.Remove(5));    // the first node of its bucket
    EXPECT_TRUE(map.Remove(133));  // now the last one
    EXPECT_FALSE(map.Remove(133));
    EXPECT_EQ(map.Find(-123), &items[2]);
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_TRUE(map.Add(5, &items[5]));  // appends after the remaining node

    std::vector<std::pair<int32_t, int>> seen;
    map.ForEach([&](int32_t key, Item* item) { seen.emplace_back(key, item->id); });
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{{-123, 2}, {5, 5}, {100000, 4}}));
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Find(5), nullptr);
}

// The indexed map answers and orders exactly as the plain chained map over a long random run of
// adds (many keys per bucket, repeated keys), removals and clears, through several index growths
// and the shifts a removal makes in a full probe run.
TEST(HashTest, IndexedMapFindsAndOrdersAsTheChainedMap) {
    std::vector<int> values(64);
    CHash<int> plain(16);
    CIndexedHash<int> indexed(16);
    std::mt19937 rng(7);
    std::vector<int32_t> keys;
    for (int32_t k = 0; k < 1500; ++k) keys.push_back(k % 3 ? 100000 + k : int32_t(rng()));
    auto sameOrder = [&] {
        std::vector<std::pair<int32_t, int*>> a, b;
        plain.ForEach([&](int32_t k, int* v) { a.emplace_back(k, v); });
        indexed.ForEach([&](int32_t k, int* v) { b.emplace_back(k, v); });
        return a == b;
    };
    for (int step = 0; step < 20000; ++step) {
        const int32_t key = keys[rng() % (step < 8000 ? keys.size() : 40)];
        switch (rng() % 5) {
            case 0:
            case 1:
            case 2: {
                int* v = &values[rng() % values.size()];
                ASSERT_EQ(plain.Add(key, v), indexed.Add(key, v));
                break;
            }
            case 3: ASSERT_EQ(plain.Remove(key), indexed.Remove(key)) << step; break;
            default: break;
        }
        ASSERT_EQ(plain.Find(key), indexed.Find(key)) << step;
        if (step == 12000) {
            plain.Clear();
            indexed.Clear();
        }
        if (step % 997 == 0) {
            ASSERT_TRUE(sameOrder()) << step;
        }
    }
    for (int32_t key : keys) ASSERT_EQ(plain.Find(key), indexed.Find(key));
    EXPECT_EQ(plain.Count(), indexed.Count());
    EXPECT_TRUE(sameOrder());
    // A null value added under a key that exists later is found as the plain map finds it.
    ASSERT_TRUE(plain.Add(5, nullptr) && indexed.Add(5, nullptr));
    ASSERT_TRUE(plain.Add(5, &values[1]) && indexed.Add(5, &values[1]));
    EXPECT_EQ(indexed.Find(5), plain.Find(5));
    EXPECT_EQ(indexed.Find(keys[1]), plain.Find(keys[1]));
}

TEST(HashTest, CopyFromCopiesSlotForSlotAndReusesSlotsOfTheSameSize) {
    CHashTable<int32_t, int32_t> source(64);
    for (int32_t k = 0; k < 30; ++k) source.Insert(k, k * 7);
    CHashTable<int32_t, int32_t> copy;
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.SlotCount(), source.SlotCount());
    EXPECT_EQ(copy.Count(), 30u);
    for (uint32_t i = 0; i < source.SlotCount(); ++i) {
        EXPECT_EQ(copy.SlotAt(i).hash, source.SlotAt(i).hash) << i;
        EXPECT_EQ(copy.SlotAt(i).key, source.SlotAt(i).key) << i;
    }
    ExpectWellFormed(copy);
    // Independent of its source afterwards.
    for (int32_t k = 0; k < 30; k += 2) copy.Delete(k);
    EXPECT_EQ(source.Count(), 30u);
    EXPECT_EQ(*source.FindValue(4), 28);
    EXPECT_FALSE(copy.Contains(4));
    EXPECT_EQ(*copy.FindValue(5), 35);
    // A second copy of a table of the same size keeps the block; another size takes a new one.
    const auto* block = copy.Slots();
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.Slots(), block);
    EXPECT_EQ(copy.Count(), 30u);
    ExpectWellFormed(copy);
    CHashTable<int32_t, int32_t> larger(256);
    larger.Insert(1000, 1);
    ASSERT_TRUE(copy.CopyFrom(larger));
    EXPECT_EQ(copy.SlotCount(), 256u);
    EXPECT_EQ(copy.Count(), 1u);
    EXPECT_FALSE(copy.Contains(5));
    EXPECT_EQ(*copy.FindValue(1000), 1);
}

// A map emptied back to fewer slots keeps its array and grows back within it, and every layout
// on the way is the one a fresh map given the same inserts has: the order a struct's members
// are listed in does not depend on what its recycled map held before. The keys include runs
// with one home and runs that wrap past the last slot (where a grow re-places in slot order).
TEST(HashTest, AMapClearedToFewerSlotsGrowsWithinItsArrayAsAFreshMapGrows) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const uint32_t homes = round % 3 == 0 ? 2 : round % 3 == 1 ? 8 : 32;
        const int count = 1 + round % 10;
        std::vector<uint32_t> keys;
        while (int(keys.size()) < count) {
            const uint32_t k = Key(uint32_t(random() % homes) + (round % 2 ? 6 : 0), uint32_t(random() % 256));
            bool seen = false;
            for (uint32_t have : keys) seen = seen || have == k;
            if (!seen) keys.push_back(k);
        }
        CHashTable<uint32_t, int32_t, PlacedKey> fresh(8);
        CHashTable<uint32_t, int32_t, PlacedKey> reused(8);
        for (uint32_t i = 0; i < 10; ++i) reused.Insert(Key(i, 255 - i), 0);  // grown to 16
        ASSERT_EQ(reused.SlotCount(), 16u);
        const auto* array = reused.Slots();
        reused.ClearTo(8);
        ASSERT_EQ(reused.SlotCount(), 8u);
        ASSERT_EQ(reused.Count(), 0u);
        ASSERT_EQ(reused.Capacity(), 16u);
        for (int i = 0; i < count; ++i) {
            fresh.Insert(keys[i], i);
            reused.Insert(keys[i], i);
            ASSERT_EQ(Homes(reused), Homes(fresh)) << "round " << round << " insert " << i;
            for (uint32_t s = 0; s < fresh.SlotCount(); ++s) ASSERT_EQ(reused.Slots()[s].key, fresh.Slots()[s].key);
            ExpectWellFormed(reused);
        }
        EXPECT_EQ(reused.Slots(), array);  // never more than 16 slots: no new array
        for (int i = 0; i < count; ++i) EXPECT_EQ(*reused.FindValue(keys[i]), i);
    }
    // Emptied to more slots than the array has, or to a size that is no power of two: a new array.
    CHashTable<int32_t, int32_t> map(8);
    map.Insert(1, 1);
    map.ClearTo(32);
    EXPECT_EQ(map.SlotCount(), 32u);
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Capacity(), 32u);
    EXPECT_EQ(map.FindValue(1), nullptr);
}

// Growing in probe order lays the larger map out as a map of that size with the same inserts,
// also when entries of one home wrapped past the last slot (slot order would swap them), both
// into a new array and within an array that ClearTo kept.
TEST(HashTest, GrowingInProbeOrderLaysOutAsAMapThatStartedLarger) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;  // home slot in the eight-slot map, by PlacedKey
    };
    const Case cases[] = {
        {"one home wrapping", {Key(3, 1), Key(3, 2), Key(3, 3)}},
        {"two homes of one small home, wrapping", {Key(7, 1), Key(3, 2), Key(7, 3)}},
        {"wrapping run before an entry of the small map's slot 0", {Key(3, 1), Key(7, 2), Key(4, 3)}},
        {"no wrap", {Key(1, 1), Key(2, 2), Key(5, 3)}},
        {"full run", {Key(2, 1), Key(6, 2), Key(2, 3)}},
    };
    for (const Case& c : cases) {
        for (bool keptArray : {false, true}) {
            CHashTable<uint32_t, int32_t, PlacedKey> large(8);
            CHashTable<uint32_t, int32_t, PlacedKey> small(keptArray ? 16 : 4);
            if (keptArray) small.ClearTo(4);
            for (size_t i = 0; i < c.keys.size(); ++i) {
                large.Insert(c.keys[i], int32_t(i));
                small.Insert(c.keys[i], int32_t(i));
            }
            ASSERT_EQ(small.SlotCount(), 4u) << c.name;
            ASSERT_TRUE(small.GrowInProbeOrder()) << c.name;
            ASSERT_EQ(small.SlotCount(), 8u) << c.name;
            ExpectWellFormed(small);
            for (uint32_t s = 0; s < 8; ++s)
                EXPECT_EQ(small.Slots()[s].key, large.Slots()[s].key)
                    << c.name << ", slot " << s << (keptArray ? ", kept array" : "");
        }
    }
}
