#include <gtest/gtest.h>

#include <vector>

#include "runtime/Instance.h"
#include "runtime/InstanceList.h"

namespace {

// Instances 0..n-1 (their ids), freed at the end.
struct Made {
    std::vector<CInstance*> inst;
    explicit Made(int32_t n) {
        for (int32_t i = 0; i < n; ++i) inst.push_back(new CInstance(0, 0, i, 0, false));
    }
    ~Made() {
        for (CInstance* i : inst) i->FreeNow(false);
    }
    CInstance* operator[](int32_t i) const { return inst[size_t(i)]; }
};

std::vector<int32_t> Ids(const InstanceList& list) {
    std::vector<int32_t> ids;
    for (CInstance* inst : list) ids.push_back(inst->m_id);
    return ids;
}

}  // namespace

// A removal leaves a hole that walks step over, in every list the instance joined (twice in one
// too); the holes close at CompactAll, not while a walk holds its guard, and each instance keeps
// its places through it. Emptying one list leaves the instance's places in the others.
TEST(InstanceListTest, RemovalsLeaveHolesUntilTheListsAreCompacted) {
    Made m(5);
    InstanceList own, all;
    for (int32_t i = 0; i < 5; ++i) {
        own.Add(m[i]);
        all.Add(m[i]);
    }
    own.Add(m[1]);  // listed twice
    EXPECT_EQ(m[1]->m_listPlaces.count, 3);
    InstanceList::RemoveEverywhere(m[1]);
    InstanceList::RemoveEverywhere(m[3]);
    EXPECT_EQ(m[1]->m_listPlaces.count, 0);
    EXPECT_EQ(Ids(own), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(own.Count(), 3);
    EXPECT_EQ(own.End(), 6);
    EXPECT_EQ(own.At(1), nullptr);
    {
        const InstanceList::WalkGuard walking;
        InstanceList::CompactAll();
        EXPECT_EQ(own.End(), 6);
    }
    InstanceList::CompactAll();
    EXPECT_EQ(own.End(), 3);
    EXPECT_EQ(all.End(), 3);
    EXPECT_EQ(Ids(own), (std::vector<int32_t>{0, 2, 4}));
    InstanceList::RemoveEverywhere(m[2]);  // by the places the compaction moved
    EXPECT_EQ(Ids(own), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{0, 4}));
    own.Add(m[2]);
    EXPECT_EQ(Ids(own), (std::vector<int32_t>{0, 4, 2}));  // appended, the hole left as it is
    own.Clear();
    EXPECT_EQ(own.Count(), 0);
    EXPECT_EQ(m[4]->m_listPlaces.count, 1);
    InstanceList::RemoveEverywhere(m[4]);
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{0}));
    InstanceList::CompactAll();
    EXPECT_EQ(all.End(), 1);
}

// A walk that skips dead instances links each run of two or more (holes among them) and later
// walks jump it at once; a run at the end stays open to what is appended; the compaction drops
// the links.
TEST(InstanceListTest, WalksJumpRunsOfDeadInstancesUntilTheListIsCompacted) {
    Made m(12);
    InstanceList list;
    for (int32_t i = 1; i <= 8; ++i) list.Add(m[i]);
    std::vector<bool> dead(12, false);
    for (int32_t i : {2, 3, 4, 6, 7}) dead[size_t(i)] = true;
    int32_t asked = 0;
    auto walk = [&] {
        std::vector<int32_t> kept;
        asked = 0;
        auto isDead = [&](CInstance* inst) { return ++asked, bool(dead[size_t(inst->m_id)]); };
        for (int32_t i = list.SkipDead(0, isDead); i < list.End(); i = list.SkipDead(i + 1, isDead))
            kept.push_back(list.At(i)->m_id);
        return kept;
    };
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 5, 8}));
    EXPECT_EQ(asked, 8);
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 5, 8}));
    EXPECT_EQ(asked, 5);  // 2..4 and 6..7 each asked once, at their first entry
    dead[8] = true;
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 5}));
    list.Add(m[9]);
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 5, 9}));
    dead[5] = true;  // runs that meet merge
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(asked, 3);
    InstanceList::RemoveEverywhere(m[3]);  // a hole inside a run is dead to the walk
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(asked, 3);
    InstanceList::CompactAll();
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(asked, 8);  // no links left: 1, then 2 and 4..8 one by one, then 9
}
