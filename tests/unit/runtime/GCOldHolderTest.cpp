// Old holders: automatic collections promote as explicit ones do (generations below g - 1 one up)
// and take their next target from the rule alone, so only explicit collections of everything make
// an object old. A young object that only an old one holds, stored after the holder became old,
// must come through every young and automatic collection; random graphs under the automatic
// schedule, with explicit collections among them, keep exactly the reachable.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "GCTestSupport.h"
#include "runtime/GCIncremental.h"

using namespace gctest;

namespace {

// One automatic collection of `generation`, carried through as many steps as it takes (the
// target set as the next-target rule would have set it).
void AutomaticCollection(int32_t generation) {
    if (!g_GC.collecting) g_GC.target = generation;
    for (int step = 0; step < 100000; ++step) {
        GCStep(-1);
        if (!g_GC.collecting) return;
    }
    FAIL() << "an automatic collection of " << generation << " did not end";
}

// Makes a reachable object of generation 0 old: three explicit collections of everything, each
// moving generations 0..2 one up.
void MakeOld(KQObjectBase* obj) {
    for (int i = 0; i < 3; ++i) GCStep(4);
    ASSERT_EQ(obj->Generation(), 3);
}

RefDynamicArrayOfRValue* HeldArray(KQObjectBase* global, const char* name, int32_t length) {
    auto* array = new RefDynamicArrayOfRValue(length);
    for (int32_t i = 0; i < length; ++i) RValue_SetReal(&array->m_items[i], i);
    RValue list{};
    list.pRefArray = array;
    list.kind = VALUE_ARRAY;
    global->AddValue(name, &list, 0);
    return array;
}

KQObjectBase* Young(double id) {
    KQObjectBase* o = NewPlain();
    o->AddReal("id", id, 0);
    return o;
}

double IdOf(KQObjectBase* obj) {
    RValue* id = obj->GetPropertyRefByName("id");
    return id ? id->val : -1;
}

struct OldHolder : LoadedGame {};

}  // namespace

TEST_F(OldHolder, AutomaticCollectionsPromoteAsExplicitOnesAndKeepTheRulesNextTarget) {
    // Enough objects that the rule looks at its figures (more than 200 marked).
    for (int i = 0; i < 300; ++i) global->AddObject(("k" + std::to_string(i)).c_str(), NewPlain(), 0);
    KQObjectBase* kept = NewPlain();
    global->AddObject("kept", kept, 0);
    // Generation 0 rises in a collection of 2, generation 1 in one of 3; generation 2 stays.
    const struct {
        int32_t generation;
        int32_t expected;
    } steps[] = {{0, 0}, {1, 0}, {2, 1}, {2, 1}, {3, 2}, {3, 2}, {2, 2}};
    for (const auto& step : steps) {
        AutomaticCollection(step.generation);
        EXPECT_EQ(kept->Generation(), step.expected) << "collection of " << step.generation;
    }
    // A zero rate escalates a collection of 2 to 3, and the step keeps that target.
    g_GC.generations[2].baselineRate = 0.0f;
    AutomaticCollection(2);
    EXPECT_EQ(g_GC.target, 3);
    AutomaticCollection(3);
    EXPECT_EQ(kept->Generation(), 2);
    GCStep(4);
    EXPECT_EQ(kept->Generation(), 3);
    EXPECT_EQ(global->Generation(), 4);
}

TEST_F(OldHolder, AYoungObjectOnlyAnOldOneHoldsComesThroughEveryYoungAndAutomaticCollection) {
    // Each case makes its holder old, then stores a new object (itself holding another) the way a
    // script does; the collections that follow never mark the holder, only what it was written.
    struct Case {
        const char* what;
        KQObjectBase* (*makeHolder)(KQObjectBase* root, int index);
        void (*write)(KQObjectBase* holder, KQObjectBase* young);
        KQObjectBase* (*read)(KQObjectBase* holder);
    };
    const Case cases[] = {
        {"member store",
         [](KQObjectBase* root, int index) {
             KQObjectBase* h = NewPlain();
             root->AddObject(("holder" + std::to_string(index)).c_str(), h, 0);
             return h;
         },
         [](KQObjectBase* h, KQObjectBase* y) { h->AddObject("held", y, 0); },
         [](KQObjectBase* h) {
             RValue* v = h->GetPropertyRefByName("held");
             return v && RValue_Kind(v) == VALUE_OBJECT ? v->pObj : nullptr;
         }},
        {"small array element",
         [](KQObjectBase* root, int index) -> KQObjectBase* {
             return HeldArray(root, ("holder" + std::to_string(index)).c_str(), 8);
         },
         [](KQObjectBase* h, KQObjectBase* y) {
             StoreElement(static_cast<RefDynamicArrayOfRValue*>(h), 5, y);
         },
         [](KQObjectBase* h) { return static_cast<RefDynamicArrayOfRValue*>(h)->m_items[5].pObj; }},
        {"large array element (a card)",
         [](KQObjectBase* root, int index) -> KQObjectBase* {
             return HeldArray(root, ("holder" + std::to_string(index)).c_str(), 6 * kCardItems);
         },
         [](KQObjectBase* h, KQObjectBase* y) {
             StoreElement(static_cast<RefDynamicArrayOfRValue*>(h), 4 * kCardItems + 3, y);
         },
         [](KQObjectBase* h) {
             return static_cast<RefDynamicArrayOfRValue*>(h)->m_items[4 * kCardItems + 3].pObj;
         }},
        {"method bound to a new struct",
         [](KQObjectBase* root, int index) -> KQObjectBase* {
             CScriptRef* fn = NewNativeFunctionObject(NoOpHandler);
             root->AddObject(("holder" + std::to_string(index)).c_str(), fn, 0);
             return fn;
         },
         [](KQObjectBase* h, KQObjectBase* y) {
             // As the method builtin binds its receiver.
             auto* fn = static_cast<CScriptRef*>(h);
             RValue_SetObject(&fn->m_boundSelf, y);
             GCWriteBarrier(fn, y);
         },
         [](KQObjectBase* h) { return static_cast<CScriptRef*>(h)->m_boundSelf.pObj; }},
    };
    int index = 0;
    for (const Case& c : cases) {
        KQObjectBase* holder = c.makeHolder(global, index++);
        MakeOld(holder);
        ASSERT_EQ(holder->Generation(), 3) << c.what;
        KQObjectBase* young = Young(100 + index);
        KQObjectBase* inner = Young(200 + index);
        young->AddObject("inner", inner, 0);
        c.write(holder, young);
        KQObjectBase* garbage = Young(-1);
        const int32_t garbageSlot = garbage->m_tableSlot;
        // Young and automatic collections in a game's order, the old holder never collected; the
        // new object rises to generation 2 on the way.
        for (int32_t generation : {0, 1, 0, 2, 0, 1, 2, 3, 0, 2, 0, 3, 1, 0}) {
            AutomaticCollection(generation);
            ASSERT_TRUE(InTable(young)) << c.what << ", collection of " << generation;
            ASSERT_TRUE(InTable(inner)) << c.what << ", collection of " << generation;
            ASSERT_EQ(c.read(holder), young) << c.what;
            ASSERT_EQ(IdOf(young), 100 + index) << c.what;
            ASSERT_EQ(IdOf(inner), 200 + index) << c.what;
        }
        EXPECT_EQ(young->Generation(), 2) << c.what;
        EXPECT_EQ(holder->Generation(), 3) << c.what;
        EXPECT_NE(g_ObjectTable.objects[garbageSlot], garbage) << c.what;
        // Made old with its holder by an explicit collection, then the old generation's own.
        GCStep(4);
        EXPECT_EQ(young->Generation(), 3) << c.what;
        AutomaticCollection(3);
        ASSERT_TRUE(InTable(young)) << c.what;
        ASSERT_TRUE(InTable(inner)) << c.what;
        ASSERT_EQ(c.read(holder), young) << c.what;
    }
}

namespace {

constexpr int kEdges = 3;
constexpr int kRootSlots = GraphModel::kRootSlots;
constexpr int32_t kLargeItems = 8 * kCardItems;
constexpr int32_t kSmallItems = 16;

struct Model : GraphModel {
    std::vector<KQObjectBase*> large = std::vector<KQObjectBase*>(kLargeItems, nullptr);
    std::vector<KQObjectBase*> small = std::vector<KQObjectBase*>(kSmallItems, nullptr);

    std::unordered_set<KQObjectBase*> Reachable() const {
        return ReachableIn(edges, {&globalRoots, &engineRoots, &large, &small});
    }
};

}  // namespace

TEST_F(OldHolder, RandomGraphsUnderTheAutomaticScheduleKeepTheReachableAndReleaseTheRest) {
    Model model;
    GCAddRootEnumerator(EnumerateModelEngineRoots, &model);
    GCStartThread();
    std::mt19937 rng(20261216);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    // A large array (cards) and a small one (remembered whole), both old after the first steps.
    RefDynamicArrayOfRValue* large = HeldArray(global, "large", kLargeItems);
    RefDynamicArrayOfRValue* small = HeldArray(global, "small", kSmallItems);
    GCStep(4);
    GCStep(4);
    GCStep(4);
    ASSERT_EQ(large->Generation(), 3);
    const int32_t baseline = g_ObjectTable.liveCount;
    double nextId = 1;
    int64_t created = 0;
    std::vector<KQObjectBase*> live;
    int oldWrites = 0;
    int oldObjects = 0;

    for (int step = 0; step < 600; ++step) {
        for (int i = 0; i < 25; ++i) {
            KQObjectBase* o = NewPlain();
            ++created;
            model.edges[o] = std::vector<KQObjectBase*>(kEdges, nullptr);
            model.ids[o] = nextId;
            o->AddReal("id", nextId++, 0);
            const int where = pick(12);
            if (where == 0) {
                model.engineRoots[size_t(pick(kRootSlots))] = o;
            } else if (where == 1 || live.empty()) {
                const int r = pick(kRootSlots);
                model.globalRoots[size_t(r)] = o;
                global->AddObject(RootName(r).c_str(), o, 0);
            } else if (where == 2) {
                const int32_t at = pick(kLargeItems);
                model.large[size_t(at)] = o;
                StoreElement(large, at, o);
            } else if (where == 3) {
                const int32_t at = pick(kSmallItems);
                model.small[size_t(at)] = o;
                StoreElement(small, at, o);
            } else if (where < 10) {
                KQObjectBase* from = live[size_t(pick(int(live.size())))];
                const int e = pick(kEdges);
                model.edges[from][size_t(e)] = o;
                from->AddObject(EdgeName(e).c_str(), o, 0);
                oldWrites += from->Generation() == 3;
            }
            live.push_back(o);
        }
        // Links and unlinks among the reachable, old ones included; array elements dropped.
        for (int i = 0; i < 20 && !live.empty(); ++i) {
            KQObjectBase* from = live[size_t(pick(int(live.size())))];
            const int e = pick(kEdges);
            if (pick(3) == 0) {
                model.edges[from][size_t(e)] = nullptr;
                from->AddReal(EdgeName(e).c_str(), 0, 0);
            } else {
                KQObjectBase* to = live[size_t(pick(int(live.size())))];
                model.edges[from][size_t(e)] = to;
                from->AddObject(EdgeName(e).c_str(), to, 0);
                oldWrites += from->Generation() == 3 && to->Generation() < 3;
            }
        }
        for (int i = 0; i < 10; ++i) {
            const int32_t at = pick(kLargeItems);
            model.large[size_t(at)] = nullptr;
            RValue_SetReal(&large->m_items[at], at);
        }
        if (pick(4) == 0) {
            const int32_t at = pick(kSmallItems);
            model.small[size_t(at)] = nullptr;
            RValue_SetReal(&small->m_items[at], at);
        }
        if (pick(5) == 0) {
            const int r = pick(kRootSlots);
            model.globalRoots[size_t(r)] = nullptr;
            global->AddReal(RootName(r).c_str(), 0, 0);
        }
        if (pick(5) == 0) model.engineRoots[size_t(pick(kRootSlots))] = nullptr;

        // Automatic steps of every generation, some with no budget (spread over steps and the
        // thread's waits), now and then an explicit collection or a request.
        GCSetTargetFrameTime(pick(3) == 0 ? 0 : 100);
        const int kind = pick(40);
        if (kind == 0) {
            GCStep(pick(5));
        } else if (kind == 1) {
            GCRequestCollection();
            GCStep(-1);
        } else {
            if (!g_GC.collecting) g_GC.target = kind < 12 ? 0 : kind < 22 ? 1 : kind < 36 ? 2 : 3;
            GCStep(-1);
        }
        if (pick(3) == 0) GCMarkWhileIdle(3000);

        std::unordered_set<KQObjectBase*> reachable = model.Reachable();
        for (KQObjectBase* o : reachable) {
            ASSERT_TRUE(InTable(o)) << "step " << step;
            ASSERT_EQ(IdOf(o), model.ids[o]) << "step " << step;
        }
        ForgetUnreachable(model.edges, model.ids, reachable);
        live.assign(reachable.begin(), reachable.end());
        for (KQObjectBase* o : live) oldObjects += o->Generation() == 3;
    }
    GCCollectAll();
    std::unordered_set<KQObjectBase*> reachable = model.Reachable();
    for (KQObjectBase* o : reachable) EXPECT_TRUE(InTable(o));
    EXPECT_EQ(g_ObjectTable.liveCount, baseline + int32_t(reachable.size()));
    EXPECT_GT(created - int64_t(reachable.size()), 5000);
    EXPECT_GT(oldWrites, 100);     // old objects were written young ones
    EXPECT_GT(oldObjects, 10000);  // and the graph lived in the old generation
    GCRemoveRootEnumerator(EnumerateModelEngineRoots, &model);
}
