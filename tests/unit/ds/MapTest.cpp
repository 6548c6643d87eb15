// CDS_Map: keys by their exact bits, iteration order through buckets and chains, the set and
// replace rules, walks by neighbour, and the bucket count under copy and at creation.
#include "DsTestSupport.h"

namespace {

class Map : public DsTest {
protected:
    std::vector<std::string> Keys(const CDS_Map& m) {
        std::vector<std::string> keys;
        m.ForEach([&](const CDS_Map::Entry& e) { keys.push_back(TextOf(e.key)); });
        return keys;
    }

    // 129 records of "gold", "gem" and "potion" in turn, never freed (as the code's own texts are);
    // records 64 apart lie 1 KB apart: the same slot of a cache kept by address.
    static RefString* NeverFreedRecords() {
        static const char* const kTexts[] = {"gold", "gem", "potion"};
        static RefString records[129];
        for (size_t k = 0; k < 129; ++k) {
            records[k].m_pText = const_cast<char*>(kTexts[k % 3]);
            records[k].m_length = int32_t(std::strlen(kTexts[k % 3]));
            records[k].m_refCount.store(kRefStringSharedCount);
        }
        return records;
    }
    static RValue KeyOf(RefString* r) {
        RValue v = Value(VALUE_STRING);
        v.pRefString = r;
        return v;
    }
};

// Texts whose records are never freed (as the code's own texts are) keyed and found by their text:
// each record found again after others of its hash slot, a record made anew with the same text,
// and a never-freed record of another text at the same slot none of the first's entry.
TEST_F(Map, NeverFreedTextKeysAreFoundByTheirText) {
    RefString* const records = NeverFreedRecords();
    const auto key = KeyOf;
    CDS_Map m;
    for (size_t k = 0; k < 3; ++k) {
        const RValue v = Real(double(k)), name = key(&records[k]);
        ASSERT_TRUE(m.Add(&name, &v));
    }
    // (records[64] holds "gem", records[65] and records[128] "potion": each after another record of
    // its slot)
    for (const size_t k : {0u, 64u, 1u, 128u, 65u, 0u, 2u}) {
        const RValue name = key(&records[k]);
        const CDS_Map::Entry* e = m.Find(&name);
        ASSERT_NE(e, nullptr) << k;
        EXPECT_EQ(e->value.val, double(k % 3)) << k;
    }
    const RValue fresh = S("potion");
    ASSERT_NE(m.Find(&fresh), nullptr);
    EXPECT_EQ(m.Find(&fresh)->value.val, 2);
}

// The in-line runs' find answers as Find does, for never-freed records met after another record
// of their hash slot, a record made anew and a real; it refuses keys of other kinds.
TEST_F(Map, FindOfATextOrRealKeyAnswersAsFind) {
    RefString* const records = NeverFreedRecords();
    const auto key = KeyOf;
    CDS_Map m;
    const RValue two = Real(2.5), seven = Real(7);
    for (size_t k = 0; k < 3; ++k) {
        const RValue v = Real(double(k)), name = key(&records[k]);
        ASSERT_TRUE(m.Add(&name, &v));
    }
    ASSERT_TRUE(m.Add(&two, &seven));
    std::vector<RValue> present = {S("potion"), S("gem"), two, Int32(2)};
    for (const size_t k : {0u, 64u, 1u, 128u, 65u, 0u, 2u}) present.push_back(key(&records[k]));
    for (const RValue& k : present) {
        uint32_t hash = 0;
        CDS_Map::Entry* e = nullptr;
        const bool kernel = RValue_Kind(&k) != VALUE_INT32;
        EXPECT_EQ(m.FindTextOrReal(&k, hash, e), kernel) << TextOf(k);
        if (!kernel) continue;
        EXPECT_EQ(hash, DsMap_HashKey(&k)) << TextOf(k);
        EXPECT_EQ(e, m.Find(&k)) << TextOf(k);
        EXPECT_NE(e, nullptr) << TextOf(k);
    }
    for (const RValue& k : {S("gems"), Real(2.5 + 1e-12)}) {
        uint32_t hash = 0;
        CDS_Map::Entry* e = m.Find(&two);  // (overwritten with none)
        EXPECT_TRUE(m.FindTextOrReal(&k, hash, e)) << TextOf(k);
        EXPECT_EQ(e, nullptr) << TextOf(k);
    }
    for (const RValue& k : {Value(VALUE_UNDEFINED), Bool(true)}) {
        uint32_t hash = 0;
        CDS_Map::Entry* e = nullptr;
        EXPECT_FALSE(m.FindTextOrReal(&k, hash, e)) << TextOf(k);
    }
}

TEST_F(Map, KeyIdentityFollowsTheBitsOfTheDouble) {
    struct Case {
        const char* what;
        RValue first;
        RValue second;
        bool oneKey;
    };
    const std::vector<Case> cases = {
        {"0 and -0", Real(0.0), Real(-0.0), false},
        {"0.1+0.2 and 0.3", Real(0.1 + 0.2), Real(0.3), false},
        {"int32 5 and real 5", Int32(5), Real(5), true},
        {"int64 5 and real 5", Int64(5), Real(5), true},
        {"bool true and real 1", Bool(true), Real(1), true},
        {"text 5 and number 5", S("5"), Real(5), false},
        {"same text", S("k"), S("k"), true},
    };
    for (const Case& c : cases) {
        CDS_Map m;
        RValue v = Real(1);
        EXPECT_TRUE(m.Add(&c.first, &v)) << c.what;
        EXPECT_EQ(m.Add(&c.second, &v), !c.oneKey) << c.what;
        EXPECT_EQ(m.Size(), c.oneKey ? 1 : 2) << c.what;
    }
}

TEST_F(Map, SetOverwritesTheKeyAndHandsBackTheRightValue) {
    CDS_Map m;
    RValue k32 = Int32(1), kReal = Real(1), v1 = S("one"), v2 = S("two"), out = Value(VALUE_UNDEFINED);
    m.Add(&k32, &v1);
    m.Set(&kReal, &v2, &out);
    EXPECT_EQ(TextOf(out), "one");
    ASSERT_EQ(m.Size(), 1);
    EXPECT_EQ(RValue_Kind(m.FindFirst()), VALUE_REAL);
    RValue fresh = S("new");
    m.Set(&fresh, &v1, &out);
    EXPECT_EQ(TextOf(out), "one");  // the new value for an absent key
    // The same text in another record: one entry, the value replaced, the key's text unchanged.
    RValue again = S("new");
    m.Set(&again, &v2, &out);
    EXPECT_EQ(TextOf(out), "one");
    ASSERT_EQ(m.Size(), 2);
    EXPECT_EQ(TextOf(m.Find(&fresh)->value), "two");
    EXPECT_EQ(TextOf(m.Find(&fresh)->key), "new");
    RValue_Free(&out);
    RValue nullKey = Value(VALUE_NULL);
    EXPECT_EQ(RaisedMessage([&] { m.Set(&nullKey, &v1, nullptr); }), "Illegal key type for ds_map");
    EXPECT_EQ(RaisedMessage([&] { m.Add(&nullKey, &v1); }), "REAL argument incorrect type 12");
}

TEST_F(Map, ReplaceAddsAnAbsentKey) {
    CDS_Map m;
    RValue k = S("k"), a = Real(1), b = Real(2);
    EXPECT_FALSE(m.Replace(&k, &a));
    EXPECT_TRUE(m.Replace(&k, &b));
    EXPECT_EQ(m.Find(&k)->value.val, 2);
}

TEST_F(Map, OneBucketKeepsInsertionOrderAndBadCountsGetTheDefault) {
    CDS_Map one(1);
    for (const char* k : {"z", "a", "m", "b"}) {
        RValue key = S(k), v = Real(0);
        one.Add(&key, &v);
    }
    EXPECT_EQ(Keys(one), (std::vector<std::string>{"z", "a", "m", "b"}));
    RValue a = S("a");
    one.Delete(&a);
    EXPECT_EQ(Keys(one), (std::vector<std::string>{"z", "m", "b"}));
    for (int32_t n : {0, -5}) EXPECT_EQ(CDS_Map(n).Mask(), 255u) << n;
    EXPECT_EQ(CDS_Map(100).Mask(), 99u);  // used as given, not rounded
}

TEST_F(Map, NeighbourWalks) {
    CDS_Map m(1);
    EXPECT_EQ(m.FindFirst(), nullptr);
    EXPECT_EQ(m.FindLast(), nullptr);
    for (const char* k : {"a", "b", "c"}) {
        RValue key = S(k), v = Real(0);
        m.Add(&key, &v);
    }
    RValue a = S("a"), b = S("b"), c = S("c"), x = S("x");
    EXPECT_EQ(TextOf(*m.FindFirst()), "a");
    EXPECT_EQ(TextOf(*m.FindLast()), "c");
    EXPECT_EQ(TextOf(*m.FindNext(&b)), "c");
    EXPECT_EQ(TextOf(*m.FindPrevious(&b)), "a");
    EXPECT_EQ(m.FindNext(&c), nullptr);
    EXPECT_EQ(m.FindPrevious(&a), nullptr);
    EXPECT_EQ(m.FindNext(&x), nullptr);
}

TEST_F(Map, NeighbourWalksFindTheKeyAsTheComparisonMatchesIt) {
    // A text that reads as a number stands for the number's entry.
    CDS_Map one(1);
    RValue k1 = S("k1"), five = Real(5), q = S("q"), v = Real(0);
    for (RValue* key : {&k1, &five, &q}) one.Add(key, &v);
    for (const char* text : {"5", "5.0"}) {
        RValue t = S(text);
        EXPECT_EQ(TextOf(*one.FindNext(&t)), "q") << text;
        EXPECT_EQ(TextOf(*one.FindPrevious(&t)), "k1") << text;
    }
    // A walk by FindNext from FindFirst visits every key once, in the layout's order.
    CDS_Map m;
    for (int i = 0; i < 40; ++i) {
        RValue key = i % 3 == 0 ? Real(i) : S(("key" + std::to_string(i)).c_str());
        m.Add(&key, &v);
    }
    std::vector<const RValue*> order;
    m.ForEach([&](const CDS_Map::Entry& e) { order.push_back(&e.key); });
    std::vector<const RValue*> walked;
    for (const RValue* k = m.FindFirst(); k; k = m.FindNext(k)) walked.push_back(k);
    EXPECT_EQ(walked, order);
}

// FindNext as the walk from the first bucket finds it: the entry after the first one in
// iteration order that compares equal to the key.
const RValue* ScannedNext(const CDS_Map& m, const RValue* key) {
    bool found = false;
    const RValue* next = nullptr;
    m.ForEach([&](const CDS_Map::Entry& e) {
        if (next) return;
        if (found) next = &e.key;
        else if (DsCompareInline(key, &e.key) == 0) found = true;
    });
    return next;
}

TEST_F(Map, FindNextAnswersAsTheWalkFromTheFirstBucketDoes) {
    // Random maps over pools of keys (texts alone, small integers of every number kind, and a mix
    // with texts that read as numbers, fractions, -0, large integers, undefined and keys appended
    // twice), walked with keys deleted as they are handed out, and asked about keys they may not
    // hold, under both precisions: every answer is the scanning walk's.
    RValue v = Real(0);
    std::vector<RValue> texts, integers, mixed;
    for (int i = 0; i < 24; ++i) texts.push_back(S(("t" + std::to_string(i)).c_str()));
    for (int i = 0; i < 24; ++i) {
        integers.push_back(i % 4 == 0 ? Int32(i) : i % 4 == 1 ? Int64(i) : i % 4 == 2 ? Real(i) : Bool(i & 1));
    }
    mixed = {S("5"), S("5.0"), Real(5), Int32(6), Real(6 + 1e-9), Real(2.5), Real(-0.0), Real(0), Int64(int64_t(1) << 40),
             Real(16777217), Int32(16777217), S("x"), S("y"), Value(VALUE_UNDEFINED), Bool(true), S("")};
    const std::vector<RValue>* pools[] = {&texts, &integers, &mixed};
    uint32_t seed = 12345;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const std::vector<RValue>* pool : pools) {
        for (int32_t buckets : {1, 7, 100, 256}) {
            for (double precision : {1e-8, 1.0}) {
                Ds_SetPrecision(precision);
                for (int round = 0; round < 20; ++round) {
                    SCOPED_TRACE("pool " + std::to_string(pool - &texts) + " buckets " + std::to_string(buckets) +
                                 " round " + std::to_string(round));
                    CDS_Map m(buckets);
                    for (int i = 0; i < 30; ++i) {
                        if (rnd(25) == 0) m.Clear();
                        const RValue& k = (*pool)[rnd(uint32_t(pool->size()))];
                        switch (rnd(8)) {
                            case 0: m.AppendUnchecked(&k, &v); break;
                            case 1: m.Delete(&k); break;
                            case 2: m.Set(&k, &v, nullptr); break;
                            default: m.Add(&k, &v); break;
                        }
                    }
                    // A walk, deleting some keys once handed out (the walk goes on from a copy).
                    int steps = 0;
                    for (const RValue* k = m.FindFirst(); k && steps < 100; ++steps) {
                        RValue copy = Value(VALUE_UNDEFINED);
                        RValue_Copy(&copy, k);
                        if (rnd(4) == 0) m.Delete(&copy);
                        const RValue* expected = ScannedNext(m, &copy);
                        k = m.FindNext(&copy);
                        EXPECT_EQ(k, expected);
                        RValue_Free(&copy);
                    }
                    for (const RValue& k : *pool) EXPECT_EQ(m.FindNext(&k), ScannedNext(m, &k)) << TextOf(k);
                }
            }
        }
    }
    Ds_SetPrecision(1e-8);
}

TEST_F(Map, AssignKeepsTheDestinationsBuckets) {
    CDS_Map src, dst(16);
    for (int i = 0; i < 40; ++i) {
        RValue k = Real(i), v = Real(i * 2);
        src.Add(&k, &v);
    }
    dst.Assign(&src);
    EXPECT_EQ(dst.Mask(), 15u);
    EXPECT_EQ(dst.Size(), 40);
    uint32_t lastBucket = 0;
    dst.ForEach([&](const CDS_Map::Entry& e) {
        const uint32_t bucket = DsMap_HashKey(&e.key) & 15u;
        EXPECT_GE(bucket, lastBucket);  // iteration follows the 16-bucket layout
        lastBucket = bucket;
        EXPECT_EQ(e.value.val, e.key.val * 2);
    });
}

}  // namespace

// A text stored into a container turns shared (an atomic count) before it goes in, key and value
// alike: services copy and release map entries on their own threads, under the lock.
TEST_F(Map, StoredTextsCountAtomically) {
    CDS_Map m;
    RValue key = S("key"), value = S("value");
    ASSERT_LT(key.pRefString->m_refCount.load(), kRefStringAtomic);  // made here: plain
    m.Add(&key, &value);
    for (const RValue* v : {&key, &value}) {
        EXPECT_EQ(v->pRefString->m_refCount.load(), kRefStringAtomic + 2);
        EXPECT_EQ(v->pRefString->RefCount(), 2);
    }
}
