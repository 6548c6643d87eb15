#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "GCTestSupport.h"
#include "platform/Timing.h"
#include "runtime/GCIncremental.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"

using namespace gctest;

namespace {
struct Collector : LoadedGame {};

// Entries of the remembered set the collection started from still to be queued.
uint32_t PendingLeft() { return g_GC.pendingCount - g_GC.pendingCursor; }

// Hangs a chain of n new objects from `from` through "next"; its last object.
KQObjectBase* AddChain(KQObjectBase* from, int n) {
    for (int i = 0; i < n; ++i) {
        KQObjectBase* next = NewPlain();
        from->AddObject("next", next, 0);
        from = next;
    }
    return from;
}
}  // namespace

TEST_F(Collector, StoringAYoungStructIntoTheGlobalObjectRemembersBoth) {
    KQObjectBase* s = NewPlain();
    ASSERT_EQ(global->Generation(), 4);
    ASSERT_EQ(s->Generation(), 0);
    global->AddObject("thing", s, 0);
    EXPECT_TRUE(Remembered(0, s));
    for (int g = 1; g <= 3; ++g) EXPECT_TRUE(Remembered(g, global)) << g;
    EXPECT_FALSE(Remembered(0, global));
    EXPECT_FALSE(Remembered(1, s));
    // The remembered struct is a root of the young collection: it survives while unreferenced
    // elsewhere, and what it holds survives with it.
    KQObjectBase* child = NewPlain();
    s->AddObject("child", child, 0);
    GCStep(0);
    EXPECT_TRUE(InTable(s));
    EXPECT_TRUE(InTable(child));
}

TEST_F(Collector, ARememberedObjectThatDiesLeavesTheSetsAndItsShellIsRememberedAfresh) {
    KQObjectBase* s = NewPlain();
    global->AddObject("thing", s, 0);
    ASSERT_TRUE(Remembered(0, s));
    global->AddReal("thing", 1, 0);
    GCStep(1);  // generation 1's roots do not hold it: it dies and leaves set 0
    EXPECT_FALSE(InTable(s));
    EXPECT_FALSE(Remembered(0, s));
    EXPECT_EQ(g_GC.generations[0].MemberCount(), 0u);
    // Shells are recycled: whatever object takes one is remembered when stored again.
    KQObjectBase* again = NewPlain();
    global->AddObject("again", again, 0);
    EXPECT_TRUE(Remembered(0, again));
    GCStep(0);
    EXPECT_TRUE(InTable(again));
}

TEST_F(Collector, BarrierFromAnOlderContainerStopsWhenTheObjectIsNotYounger) {
    KQObjectBase* a = NewPlain();
    KQObjectBase* b = NewPlain();
    b->SetGeneration(2);
    a->SetGeneration(2);
    GCWriteBarrier(a, b);
    for (int g = 0; g < kGCGenerations; ++g) {
        EXPECT_FALSE(Remembered(g, a));
        EXPECT_FALSE(Remembered(g, b));
    }
    GCWriteBarrier(nullptr, b);
    GCWriteBarrier(a, nullptr);
}

// SetPrototype answers the barrier's no-op itself: a prototype no younger than its object is
// not remembered, a younger one is, as any store of it would be.
TEST_F(Collector, APrototypeYoungerThanItsObjectIsRememberedAndAnOlderOneIsNot) {
    KQObjectBase* older = NewPlain();
    older->SetGeneration(2);
    KQObjectBase* young = NewPlain();
    young->SetPrototype(older);
    for (int g = 0; g < kGCGenerations; ++g) {
        EXPECT_FALSE(Remembered(g, older)) << g;
        EXPECT_FALSE(Remembered(g, young)) << g;
    }
    KQObjectBase* proto = NewPlain();
    older->SetPrototype(proto);
    EXPECT_EQ(older->m_prototype, proto);
    EXPECT_TRUE(Remembered(0, proto));
    EXPECT_TRUE(Remembered(1, older));
    young->SetPrototype(nullptr);
    EXPECT_EQ(young->m_prototype, nullptr);
}

// An owner the sets already hold is not looked up in them again: what it comes to hold later
// lives through it alone in every collection, after promotions have moved the sets under it and
// however often their stamp has come round since it was first remembered.
TEST_F(Collector, WhatAnOldOwnerComesToHoldLaterLivesThroughItAlone) {
    struct Case {
        const char* what;
        int32_t between;     // the collection between the first store and the later ones (-1: none)
        int32_t rearranged;  // further set rearrangements after it
        int32_t then;        // the collection that must keep what was stored last
    };
    const Case cases[] = {
        {"nothing between", -1, 0, 1},
        {"a young collection between", 0, 0, 1},
        {"a promotion between, then generation 1", 2, 0, 1},
        {"a promotion between, then generation 2", 2, 0, 2},
        {"a generation-3 promotion between, then generation 1", 3, 0, 1},
        {"a promotion, then the stamp comes round to the owner's", 3, 254, 1},
    };
    for (const Case& k : cases) {
        GCSetNewObjectGeneration(4);
        KQObjectBase* owner = NewPlain();
        global->AddObject("owner", owner, 0);
        GCSetNewObjectGeneration(0);
        owner->AddObject("held", NewPlain(), 0);
        ASSERT_TRUE(Remembered(1, owner)) << k.what;
        if (k.between >= 0) GCStep(k.between);
        for (int32_t i = 0; i < k.rearranged; ++i) GCRememberedSetsRearranged();
        // Stored again and again (each store replacing the last): only the owner holds the last.
        KQObjectBase* last = nullptr;
        for (int i = 0; i < 3; ++i) {
            last = NewPlain();
            owner->AddObject("held", last, 0);
        }
        KQObjectBase* child = NewPlain();
        last->AddObject("child", child, 0);
        for (int32_t g = 1; g < owner->Generation(); ++g) EXPECT_TRUE(Remembered(g, owner)) << k.what << " " << g;
        GCStep(k.then);
        EXPECT_TRUE(InTable(last)) << k.what;
        EXPECT_TRUE(InTable(child)) << k.what;
        for (int32_t g = 0; g <= 3; ++g) GCStep(g);
        EXPECT_TRUE(InTable(last)) << k.what;
        EXPECT_TRUE(InTable(child)) << k.what;
        global->AddReal("owner", 0, 0);
    }
}

// Stores into an owner the sets already hold, while an incremental collection is under way, of
// objects made before it that nothing else holds: the barrier still hands each to the marking.
TEST_F(Collector, StoresIntoARememberedOwnerDuringIncrementalCollectionsKeepWhatTheyStore) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    for (int32_t target : {0, 1, 2}) {
        GCSetNewObjectGeneration(4);
        KQObjectBase* owner = NewPlain();
        global->AddObject("owner", owner, 0);
        GCSetNewObjectGeneration(0);
        owner->AddObject("held", NewPlain(), 0);
        KQObjectBase* head = NewPlain();
        global->AddObject("list", head, 0);
        AddChain(head, 2000);  // more than a few steps mark
        GCStep(0);             // the pace then sees no growth: a step marks a part of the chain
        std::vector<KQObjectBase*> waiting;
        for (int i = 0; i < 4; ++i) {
            waiting.push_back(NewPlain());
            waiting.back()->AddObject("child", NewPlain(), 0);
        }
        // Out of the sets: only the stores below can keep them.
        for (KQObjectBase* w : waiting) ASSERT_FALSE(Remembered(0, w));
        g_GC.target = target;
        GCStep(-1);
        ASSERT_TRUE(g_GC.collecting) << target;
        ASSERT_FALSE(g_GC.sweeping) << target;
        // One store per step, each into the same owner: "a" keeps the first, "held" the later ones
        // in turn, so that only the first and the last stay.
        owner->AddObject("a", waiting[0], 0);
        for (size_t i = 1; i < waiting.size(); ++i) {
            ASSERT_TRUE(g_GC.collecting) << target << " " << i;
            owner->AddObject("held", waiting[i], 0);
            GCStep(-1);
        }
        int steps = 0;
        while (g_GC.collecting && steps < 10000) {
            GCStep(-1);
            ++steps;
        }
        ASSERT_FALSE(g_GC.collecting) << target;
        for (KQObjectBase* kept : {waiting.front(), waiting.back()}) {
            EXPECT_TRUE(InTable(kept)) << target;
            EXPECT_TRUE(InTable(kept->GetPropertyRefByName("child")->pObj)) << target;
        }
        for (int32_t g = 0; g <= 3; ++g) GCStep(g);
        for (KQObjectBase* kept : {waiting.front(), waiting.back()}) {
            EXPECT_TRUE(InTable(kept)) << target;
            EXPECT_TRUE(InTable(kept->GetPropertyRefByName("child")->pObj)) << target;
        }
        global->AddReal("owner", 0, 0);
        global->AddReal("list", 0, 0);
    }
}

TEST_F(Collector, DisposeRunsOnceThenTheNextCollectionReleases) {
    g_RuntimeJSMode = true;
    KQObjectBase* obj = NewPlain();
    obj->AddObject("dispose", NewNativeFunctionObject(NoOpHandler), 0);
    int32_t slot = obj->m_tableSlot;
    int32_t recycledBefore = KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN);

    GCStep(0);  // the dispose pass ends this collection: nothing is released
    ASSERT_EQ(DisposeCalls().size(), 1u);
    EXPECT_EQ(DisposeCalls()[0], obj);
    EXPECT_TRUE(InTable(obj));
    EXPECT_TRUE(obj->m_flags & OBJFLAG_DISPOSED);
    EXPECT_FALSE(g_GC.collecting);
    EXPECT_EQ(g_GC.sweepLow, 0);
    EXPECT_EQ(g_GC.sweepHigh, 0);

    GCStep(0);
    EXPECT_EQ(DisposeCalls().size(), 1u);  // not run a second time on release
    EXPECT_NE(g_ObjectTable.objects[slot], obj);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), recycledBefore + 1);
    g_RuntimeJSMode = false;
}

TEST_F(Collector, ADisposedObjectReachedAgainSurvivesAndLosesItsDisposeMark) {
    g_RuntimeJSMode = true;
    KQObjectBase* obj = NewPlain();
    obj->AddObject("dispose", NewNativeFunctionObject(NoOpHandler), 0);
    GCStep(0);
    ASSERT_TRUE(obj->m_flags & OBJFLAG_DISPOSED);
    global->AddObject("again", obj, 0);
    GCStep(0);
    EXPECT_TRUE(InTable(obj));
    EXPECT_FALSE(obj->m_flags & OBJFLAG_DISPOSED);  // so the dispose would run again later
    EXPECT_EQ(DisposeCalls().size(), 1u);
    g_RuntimeJSMode = false;
}

TEST_F(Collector, UnreachableFunctionObjectsAreReleasedOnTheMainThreadOnly) {
    GCStartThread();
    GCStep(0);  // the first collection decides the thread flag for the next one
    ASSERT_TRUE(g_GC.threadInUse);
    int32_t requested = GCThread_Requested();
    int32_t live = g_ObjectTable.liveCount;
    CScriptRef* fn = NewNativeFunctionObject(NoOpHandler);
    int32_t fnSlot = fn->m_tableSlot;
    KQObjectBase* plain = NewPlain();
    GCStep(0);
    EXPECT_EQ(g_ObjectTable.objects[fnSlot], nullptr);
    EXPECT_FALSE(InTable(plain));
    EXPECT_EQ(g_ObjectTable.liveCount, live);
    EXPECT_EQ(GCHandOver_Count(), 1);  // the plain object only
    EXPECT_EQ(GCThread_Requested(), requested + 1);
}

TEST_F(Collector, YoungCollectionsPromoteNothingAndGenerationTwoPromotesWithoutMovingAnything) {
    std::vector<KQObjectBase*> kept;
    std::vector<KQObjectBase*> older;
    for (int i = 0; i < 12; ++i) {
        KQObjectBase* o = NewPlain();
        if (i % 3 == 0) {
            global->AddObject(("k" + std::to_string(i)).c_str(), o, 0);
            kept.push_back(o);
        }
    }
    std::vector<int32_t> slots;
    for (KQObjectBase* o : kept) slots.push_back(o->m_tableSlot);

    GCStep(0);
    GCStep(1);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i]->Generation(), 0);
        EXPECT_EQ(kept[i]->m_tableSlot, slots[i]);
    }
    // A generation-1 object, in a slot freed among the young ones, stays in generation 1; an
    // unreachable generation-3 one is outside the collection and stays as it is.
    KQObjectBase* g1 = NewPlain();
    global->AddObject("g1", g1, 0);
    g1->SetGeneration(1);
    GCGeneration_NoteSlot(1, g1->m_tableSlot);
    g_GC.generations[1].Remember(g1);
    KQObjectBase* g3 = NewPlain();
    g3->SetGeneration(3);
    GCGeneration_NoteSlot(3, g3->m_tableSlot);
    const int32_t g1Slot = g1->m_tableSlot;
    const int32_t youngLow = g_GC.generations[0].slotLow;
    const int32_t youngHigh = g_GC.generations[0].slotHigh;

    GCStep(2);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i]->Generation(), 1);
        EXPECT_EQ(kept[i]->m_tableSlot, slots[i]) << "promotion moves nothing";
        EXPECT_EQ(g_ObjectTable.objects[slots[i]], kept[i]);
        EXPECT_TRUE(Remembered(1, kept[i]));
        EXPECT_FALSE(Remembered(0, kept[i]));
    }
    EXPECT_EQ(g1->Generation(), 1);
    EXPECT_EQ(g1->m_tableSlot, g1Slot);
    EXPECT_TRUE(InTable(g3));
    EXPECT_EQ(g3->Generation(), 3);
    EXPECT_EQ(g_GC.generations[0].MemberCount(), 0u);
    // Generation 0 is empty; generation 1's range took the young range in.
    EXPECT_GT(g_GC.generations[0].slotLow, g_GC.generations[0].slotHigh);
    EXPECT_LE(g_GC.generations[1].slotLow, youngLow);
    EXPECT_GE(g_GC.generations[1].slotHigh, youngHigh);
    EXPECT_EQ(global->Generation(), 4);
    // Empty slots carry no generation, whatever promotion did around them.
    for (int32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        if (!g_ObjectTable.objects[s]) { EXPECT_EQ(g_ObjectTable.generations[s], kNoGeneration) << s; }
    }
    // A generation-2 collection again moves generation 0 (new) up, leaving 1 as it is; a
    // generation-3 one moves 1 to 2.
    KQObjectBase* fresh = NewPlain();
    global->AddObject("fresh", fresh, 0);
    GCStep(2);
    EXPECT_EQ(fresh->Generation(), 1);
    EXPECT_EQ(kept[0]->Generation(), 1);
    GCStep(3);
    EXPECT_EQ(fresh->Generation(), 2);
    EXPECT_EQ(kept[0]->Generation(), 2);
    EXPECT_FALSE(InTable(g3));  // covered by this one
}

// One slot among old objects over its life: what dies in it is found by the next collection of
// its generation whether it outlived a collection there, was born there after the slot was freed,
// or was promoted there, though the sweeps and promotions pass over such a word on a summary of it.
TEST_F(Collector, AYoungObjectAmongOldOnesDiesInTheNextCollectionOfItsGeneration) {
    std::vector<KQObjectBase*> row;
    for (int i = 0; i < 64; ++i) row.push_back(NewPlain());
    for (int i = 1; i < 64; ++i) ASSERT_EQ(row[size_t(i)]->m_tableSlot, row[0]->m_tableSlot + i);
    // A table word of 32 slots inside the row; its ninth object stays young, the others are old.
    const int32_t first = row[0]->m_tableSlot;
    const int32_t slot = ((first + 31) & ~31) + 8;
    for (KQObjectBase* o : row) {
        if (o->m_tableSlot == slot) continue;
        // Old before it is stored: not a root of the young collections, which leave it unmarked.
        o->SetGeneration(3);
        GCGeneration_NoteSlot(3, o->m_tableSlot);
        global->AddObject(("old" + std::to_string(o->m_tableSlot)).c_str(), o, 0);
    }
    // Held by a young holder (outside the word), which the global object holds: the holder is
    // remembered, what it holds is not, so a young collection frees what it lets go.
    KQObjectBase* survivor = row[size_t(slot - first)];
    KQObjectBase* holder = NewPlain();
    global->AddObject("holder", holder, 0);
    holder->AddObject("y", survivor, 0);

    GCStep(0);
    ASSERT_TRUE(InTable(survivor));
    holder->AddReal("y", 1, 0);
    GCStep(0);
    EXPECT_FALSE(InTable(survivor)) << "outlived a young collection, then died";

    KQObjectBase* born = NewPlain();
    ASSERT_EQ(born->m_tableSlot, slot);
    GCStep(0);
    EXPECT_FALSE(InTable(born)) << "born among old objects only, died young";

    KQObjectBase* promoted = NewPlain();
    ASSERT_EQ(promoted->m_tableSlot, slot);
    holder->AddObject("p", promoted, 0);
    GCStep(3);
    ASSERT_EQ(promoted->Generation(), 1);
    holder->AddReal("p", 1, 0);
    GCStep(0);
    EXPECT_TRUE(InTable(promoted)) << "generation 1 is outside a young collection";
    GCStep(1);
    EXPECT_FALSE(InTable(promoted)) << "promoted there, then died";
    for (KQObjectBase* o : row) {
        if (o != survivor) {
            EXPECT_TRUE(InTable(o));
        }
    }
}

TEST_F(Collector, NextTargetRule) {
    struct Case {
        const char* what;
        int32_t t;
        int32_t A, B, C, D;
        float E;
        int64_t F;
        int64_t previousF;
        int32_t next;
    };
    const Case cases[] = {
        {"nothing at baseline", 0, 0, 0, 5000, 0, 4096.f, 9000, 0, 0},
        {"small and fast", 0, 100, 0, 200, 0, 4096.f, 500, 0, 0},
        {"small and fast stays 0 whatever the rate", 1, 10, 0, 150, 0, 0.f, 100, 1, 0},
        {"live grew past twice the baseline", 0, 300, 0, 1000, 100, 4096.f, 50, 0, 1},
        {"zero rate escalates", 1, 1000, 0, 1000, 900, 0.f, 900, 0, 2},
        {"little freed relative to the rate", 0, 1000, 0, 1000, 100, 4096.f, 900, 0, 1},
        {"freed well above the rate", 0, 1000, 0, 1000, 100, 0.1f, 900, 0, 0},
        {"much freed: no escalation", 0, 1000, 0, 1000, 5000, 4096.f, 900, 0, 0},
        {"slow relative to the younger one", 1, 1000, 0, 1000, 5000, 4096.f, 900, 100, 2},
        {"ratio escalation from 3 stays at 3", 3, 100, 0, 1000, 0, 4096.f, 900, 0, 3},
        {"ratio escalation from 4 caps at 3", 4, 100, 0, 1000, 0, 4096.f, 900, 0, 3},
        {"below the baseline denominator", 3, 100, 100, 1000, 0, 4096.f, 900, 0, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < kGCGenerations; ++i) g_GC.generations[i].Clear();
        GCGeneration& R = g_GC.generations[c.t];
        R.baselineLive = c.A;
        R.firstFreed = c.B;
        R.lastLive = c.C;
        R.lastFreed = c.D;
        R.baselineRate = c.E;
        R.time = c.F;
        if (c.t > 0) g_GC.generations[c.t - 1].time = c.previousF;
        EXPECT_EQ(GCChooseNextTarget(c.t), c.next) << c.what;
    }
    // Capping at 3 makes generation 3's baseline its last live count.
    g_GC.generations[3].baselineLive = 100;
    g_GC.generations[3].firstFreed = 0;
    g_GC.generations[3].lastLive = 1000;
    g_GC.generations[3].time = 900;
    EXPECT_EQ(GCChooseNextTarget(3), 3);
    EXPECT_EQ(g_GC.generations[3].baselineLive, 1000);
    // A rate test that does not escalate still raises the rate.
    GCGeneration& r0 = g_GC.generations[0];
    r0.baselineLive = 1000;
    r0.firstFreed = 0;
    r0.lastLive = 1000;
    r0.lastFreed = 5000;
    r0.baselineRate = 10.0f;
    r0.time = 900;
    EXPECT_EQ(GCChooseNextTarget(0), 0);
    EXPECT_FLOAT_EQ(r0.baselineRate, 11.0f);
}

TEST_F(Collector, SmallHeapsKeepTheAutomaticTargetAtZero) {
    for (int frame = 0; frame < 20; ++frame) {
        for (int i = 0; i < 30; ++i) NewPlain();
        GCStep(-1);
        EXPECT_EQ(g_GC.target, 0);
    }
    EXPECT_EQ(g_GC.stepCounter, 20);
    GCStats stats = GCGetStats();
    EXPECT_EQ(stats.numGenerations, 5);
    EXPECT_EQ(stats.gcFrame, 20);
    EXPECT_EQ(stats.objectsCollected, 30);
    EXPECT_EQ(stats.generationCollected, 0);
}

TEST_F(Collector, IncrementalMarkingSpreadsOverFramesWithinTheBudget) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    KQObjectBase* head = NewPlain();
    global->AddObject("list", head, 0);
    KQObjectBase* node = AddChain(head, 400);
    // Make the chain a wide fan-out so the gray queue holds many entries at once.
    for (int i = 0; i < 200; ++i) head->AddObject(("f" + std::to_string(i)).c_str(), NewPlain(), 0);
    KQObjectBase* garbage = NewPlain();
    int steps = 0;
    do {
        GCStep(-1);
        ++steps;
        // Storing a new object into a marked container mid-collection keeps it alive.
        if (steps == 1) {
            ASSERT_TRUE(g_GC.collecting);
            KQObjectBase* late = NewPlain();
            head->AddObject("late", late, 0);
        }
    } while (g_GC.collecting && steps < 1000);
    EXPECT_GT(steps, 1);
    EXPECT_FALSE(InTable(garbage));
    EXPECT_TRUE(InTable(node));
    EXPECT_TRUE(InTable(head->GetPropertyRefByName("late")->pObj));
    EXPECT_EQ(GCGetTargetFrameTime(), 0);
    GCSetTargetFrameTime(-5);
    EXPECT_EQ(GCGetTargetFrameTime(), 0);
}

TEST_F(Collector, TheSweepSpreadsOverFramesAndWhatIsMadeMeanwhileTakesFreedSlotsAndSurvives) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    KQObjectBase* keep = NewPlain();
    global->AddObject("keep", keep, 0);
    std::vector<int32_t> deadSlots;
    for (int i = 0; i < 20000; ++i) deadSlots.push_back(NewPlain()->m_tableSlot);
    int steps = 0;
    while (!g_GC.sweeping && steps < 1000) {
        GCStep(-1);
        ++steps;
    }
    ASSERT_TRUE(g_GC.sweeping);
    ASSERT_TRUE(g_GC.collecting);
    // Made between two steps of the sweep: it takes a slot that the sweep has just freed, inside
    // the window, and the rest of the sweep leaves it (and what it holds) alone.
    const int32_t capacity = g_ObjectTable.capacity;
    KQObjectBase* made = NewPlain();
    KQObjectBase* madeChild = NewPlain();
    made->AddObject("child", madeChild, 0);
    EXPECT_TRUE(made->m_tableSlot >= g_GC.sweepLow && made->m_tableSlot < g_GC.sweepHigh);
    KQObjectBase* madeGarbage = NewPlain();
    global->AddObject("made", made, 0);
    int sweepSteps = 1;
    while (g_GC.collecting && sweepSteps < 100000) {
        GCStep(-1);
        ++sweepSteps;
    }
    EXPECT_FALSE(g_GC.collecting);
    EXPECT_FALSE(g_GC.sweeping);
    EXPECT_GT(sweepSteps, 2);
    EXPECT_EQ(GCGetStats().objectsCollected, 20000);
    EXPECT_EQ(g_ObjectTable.capacity, capacity) << "the sweep's freed slots were reused";
    int32_t emptied = 0;
    for (int32_t slot : deadSlots) emptied += g_ObjectTable.objects[slot] == nullptr;
    EXPECT_EQ(emptied, 20000 - 3);  // three of them hold the objects made meanwhile
    EXPECT_TRUE(InTable(keep));
    EXPECT_TRUE(InTable(made));
    EXPECT_TRUE(InTable(madeChild));
    EXPECT_TRUE(InTable(madeGarbage));  // the next collection's
    GCStep(0);
    EXPECT_FALSE(InTable(madeGarbage));
    EXPECT_TRUE(InTable(made));
    EXPECT_TRUE(InTable(madeChild));
}

TEST_F(Collector, ACompleteCollectionAbandonsASweepUnderWayWithoutLosingAnything) {
    GCSetTargetFrameTime(0);
    std::vector<int32_t> deadSlots;
    for (int i = 0; i < 5000; ++i) deadSlots.push_back(NewPlain()->m_tableSlot);
    KQObjectBase* keep = NewPlain();
    global->AddObject("keep", keep, 0);
    for (int steps = 0; !g_GC.sweeping && steps < 1000; ++steps) GCStep(-1);
    ASSERT_TRUE(g_GC.sweeping);
    GCStep(0);  // complete: the unfinished sweep is settled and a new collection finds the rest
    EXPECT_FALSE(g_GC.collecting);
    for (int32_t slot : deadSlots) EXPECT_EQ(g_ObjectTable.objects[slot], nullptr);
    EXPECT_TRUE(InTable(keep));
}

TEST_F(Collector, HeadlessHasNoAutomaticCollectionButHonoursARequest) {
    GCSetHeadless(true);
    EXPECT_FALSE(GCIsAutomatic());
    KQObjectBase* garbage = NewPlain();
    int32_t counter = g_GC.stepCounter;
    GCStep(-1);
    EXPECT_TRUE(InTable(garbage));
    GCCollectAll();
    EXPECT_TRUE(InTable(garbage));
    EXPECT_EQ(g_GC.stepCounter, counter);

    KQObjectBase* old = NewPlain();
    old->SetGeneration(3);
    GCGeneration_NoteSlot(3, old->m_tableSlot);
    GCRequestCollection();
    GCStep(-1);
    EXPECT_FALSE(InTable(garbage));
    EXPECT_FALSE(InTable(old));  // generations 0 to 3
    EXPECT_EQ(g_GC.lastTarget, 3);
    EXPECT_TRUE(InTable(global));
    GCStep(-1);  // the request is spent
    EXPECT_EQ(g_GC.stepCounter, counter + 1);
}

TEST_F(Collector, EngineRootsAreQueuedWithForceAtEveryStep) {
    static std::vector<KQObjectBase*> roots;
    roots.clear();
    auto enumerate = [](void*) {
        for (KQObjectBase* o : roots) GCAddRoot(o);
    };
    GCAddRootEnumerator(enumerate, nullptr);
    KQObjectBase* held = NewPlain();
    KQObjectBase* child = NewPlain();
    held->AddObject("c", child, 0);
    KQObjectBase* oldHeld = NewPlain();
    oldHeld->SetGeneration(2);  // older than the collection: marked only by force
    KQObjectBase* youngOfOld = NewPlain();
    oldHeld->AddObject("y", youngOfOld, 0);
    g_GC.generations[0].Forget(youngOfOld);  // only the root reaches it
    roots = {held, oldHeld};
    GCStep(0);
    EXPECT_TRUE(InTable(held));
    EXPECT_TRUE(InTable(child));
    EXPECT_TRUE(InTable(youngOfOld));
    EXPECT_EQ(g_GC.generations[0].rootCount, 2);
    roots.clear();
    GCRemoveRootEnumerator(enumerate, nullptr);
    GCStep(0);
    EXPECT_FALSE(InTable(held));
    EXPECT_FALSE(InTable(child));
}

TEST_F(Collector, ReleaseGlobalsMakesEverythingCollectable) {
    KQObjectBase* s = NewPlain();
    global->AddObject("s", s, 0);
    int32_t baseline = g_ObjectTable.liveCount;
    ASSERT_GE(baseline, 3);
    GCReleaseGlobals();
    EXPECT_EQ(g_pGlobalObject, nullptr);
    GCCollectAll();
    EXPECT_EQ(g_ObjectTable.liveCount, 0);
    GCShutdown();
    EXPECT_EQ(g_GC.stepCounter, 0);
    EXPECT_EQ(g_GC.generations[4].MemberCount(), 0u);
}

// Every Array object's "length" is one accessor the container holds: a collection that frees
// every array leaves it to the next ones, whose lengths read and change each its own array.
TEST_F(Collector, ArrayLengthsWorkAfterACollectionThatFreedEveryArray) {
    JS_ResetGlobals();
    JS_InitGlobals();
    auto length = [](KQObjectBase* array) {
        RValue n{{0}, 0, VALUE_UNSET};
        JS_GetValue(array, &n, "length");
        const double d = RValue_Kind(&n) == VALUE_REAL ? n.val : -1;
        RValue_Free(&n);
        return d;
    };
    RValue element{{0}, 0, VALUE_REAL};
    element.val = 7;
    RValue dropped{{0}, 0, VALUE_UNDEFINED};
    JS_CreateArrayObject(&dropped, nullptr, nullptr, 0);
    JS_ArrayPutByName(dropped.pObj, &element, "2");
    ASSERT_EQ(length(dropped.pObj), 3);
    GCCollectAll();
    ASSERT_FALSE(HeldByTable(dropped.pObj));

    RValue a{{0}, 0, VALUE_UNDEFINED}, b{{0}, 0, VALUE_UNDEFINED};
    JS_CreateArrayObject(&a, nullptr, nullptr, 0);
    global->AddValue("a", &a, 0);
    JS_CreateArrayObject(&b, nullptr, nullptr, 0);
    global->AddValue("b", &b, 0);
    JS_ArrayPutByName(a.pObj, &element, "4");
    GCCollectAll();
    ASSERT_TRUE(InTable(a.pObj));
    EXPECT_EQ(length(a.pObj), 5);
    EXPECT_EQ(length(b.pObj), 0);
    RValue two{{0}, 0, VALUE_REAL};
    two.val = 2;
    EXPECT_EQ(JS_PutValue(b.pObj, &two, "length", true), JS_DONE);
    EXPECT_EQ(length(b.pObj), 2);
    EXPECT_EQ(length(a.pObj), 5);
    EXPECT_EQ(JS_ArrayElementStore(b.pObj)->m_slotCount, 2);
    JS_ResetGlobals();
}

// An Array object holds its element store, and the record of its entry 0 made when first read,
// in fields of its own: an old array keeps both through every collection, the record made
// after it was promoted included, and both go with the array.
TEST_F(Collector, AnArrayObjectKeepsItsStoreAndItsLaterRecordAndTheyGoWithIt) {
    GCSetNewObjectGeneration(4);
    RValue array{{0}, 0, VALUE_UNDEFINED};
    JS_CreateArrayObject(&array, nullptr, nullptr, 2);
    global->AddValue("arr", &array, 0);
    KQObjectBase* store = JS_ArrayElementStore(array.pObj);
    ASSERT_NE(store, nullptr);
    GCSetNewObjectGeneration(0);
    RValue* entry = JS_FindInternal(array.pObj, 0);
    ASSERT_TRUE(entry && RValue_Kind(entry) == VALUE_OBJECT && entry->pObj);
    KQObjectBase* record = entry->pObj;
    RValue* constructor = record->GetPropertyRefByName("constructor");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->pObj, array.pObj);
    for (int32_t g = 0; g <= 3; ++g) {
        GCStep(g);
        ASSERT_TRUE(InTable(record)) << g;
        ASSERT_TRUE(InTable(store)) << g;
    }
    GCCollectAll();
    EXPECT_TRUE(InTable(record));
    EXPECT_TRUE(InTable(store));
    EXPECT_EQ(JS_FindInternal(array.pObj, 0)->pObj, record);  // made once
    EXPECT_EQ(JS_ArrayElementStore(array.pObj), store);
    // The array's members are its own: none of them is an entry.
    EXPECT_EQ(array.pObj->FindProperty(0), nullptr);
    EXPECT_EQ(array.pObj->FindProperty(1), nullptr);
    global->AddReal("arr", 0, 0);
    GCCollectAll();
    EXPECT_FALSE(HeldByTable(record));
    EXPECT_FALSE(HeldByTable(store));
}

TEST_F(Collector, AnObjectInTheWrongSlotIsReportedAndSweptCleanly) {
    KQObjectBase* obj = NewPlain();
    int32_t slot = obj->m_tableSlot;
    obj->m_tableSlot = slot + 1000;
    GCStep(0);
    EXPECT_EQ(g_ObjectTable.objects[slot], nullptr);  // the slot does not keep a freed object
}

TEST_F(Collector, StructsHeldOnlyByArraysOfAGlobalSurviveEveryCollection) {
    // global.list = [s0, s1, [s2, s3]]: each struct is reachable only through an array, in every
    // position of each (the last one too).
    auto hold = [](RefDynamicArrayOfRValue* array, int32_t i, KQObjectBase* obj) {
        RValue v{};
        v.pObj = obj;
        v.kind = VALUE_OBJECT;
        RValue_Copy(&array->m_items[i], &v);
    };
    auto* inner = new RefDynamicArrayOfRValue(2);
    auto* outer = new RefDynamicArrayOfRValue(3);
    std::vector<KQObjectBase*> structs;
    for (int i = 0; i < 4; ++i) structs.push_back(NewPlain());
    hold(outer, 0, structs[0]);
    hold(outer, 1, structs[1]);
    hold(inner, 0, structs[2]);
    hold(inner, 1, structs[3]);
    RValue innerValue{};
    innerValue.pRefArray = inner;
    innerValue.kind = VALUE_ARRAY;
    RValue_Copy(&outer->m_items[2], &innerValue);
    RValue list{};
    list.pRefArray = outer;
    list.kind = VALUE_ARRAY;
    global->AddValue("list", &list, 0);
    KQObjectBase* garbage = NewPlain();

    for (int32_t generation : {0, 1, 2, 4}) {
        GCStep(generation);
        for (size_t i = 0; i < structs.size(); ++i)
            EXPECT_TRUE(InTable(structs[i])) << "struct " << i << ", collection " << generation;
        EXPECT_TRUE(InTable(outer));
        EXPECT_TRUE(InTable(inner));
    }
    EXPECT_FALSE(InTable(garbage));

    // Once the global lets go, the arrays and the structs go with them.
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    global->AddValue("list", &undefined, 0);
    GCCollectAll();
    for (KQObjectBase* s : structs) EXPECT_FALSE(InTable(s));
}

namespace {
// Stores an object as an array's item, through the barrier as the machine does.
void PutItem(RefDynamicArrayOfRValue* array, int32_t i, KQObjectBase* obj) {
    array->m_items[i].pObj = obj;
    array->m_items[i].kind = VALUE_OBJECT;
    GCWriteBarrier(array, obj);
}

// A new array of three and a bit marking chunks, each item a new object only it holds, held by
// the global object under `name`.
RefDynamicArrayOfRValue* NewHeldArray(KQObjectBase* global, const char* name, std::vector<KQObjectBase*>* items) {
    const int32_t length = 3 * kArrayMarkChunk + 5;
    auto* array = new RefDynamicArrayOfRValue(length);
    for (int32_t i = 0; i < length; ++i) {
        items->push_back(NewPlain());
        PutItem(array, i, items->back());
    }
    RValue list{};
    list.pRefArray = array;
    list.kind = VALUE_ARRAY;
    global->AddValue(name, &list, 0);
    return array;
}
}  // namespace

TEST_F(Collector, ALargeArrayIsMarkedAChunkAStepAndWhatIsStoredMeanwhileSurvives) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    std::vector<KQObjectBase*> items;
    RefDynamicArrayOfRValue* array = NewHeldArray(global, "list", &items);
    const int32_t length = int32_t(items.size());
    auto put = [&](int32_t i, KQObjectBase* obj) { PutItem(array, i, obj); };

    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_FALSE(g_GC.sweeping);
    // Mid-marking, after the first chunk: the last item, in a chunk not read yet, is replaced; the
    // new one is kept, the old one is garbage: the chunk reads the items as they are then.
    KQObjectBase* late = NewPlain();
    KQObjectBase* replaced = items[length - 1];
    put(length - 1, late);
    int steps = 1;
    while (g_GC.collecting && steps < 1000) {
        GCStep(-1);
        ++steps;
    }
    EXPECT_GT(steps, 3) << "a chunk per step";
    EXPECT_TRUE(InTable(late));
    EXPECT_FALSE(InTable(replaced));
    for (int32_t i = 0; i < length - 1; ++i) ASSERT_TRUE(InTable(items[i])) << i;
    EXPECT_TRUE(InTable(array));
}

TEST_F(Collector, WhatIsMadeDuringMarkingEntersUnmarkedAndWhatItComesToHoldIsMarkedThroughTheBarrier) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    KQObjectBase* head = NewPlain();
    global->AddObject("list", head, 0);
    KQObjectBase* last = AddChain(head, 400);
    KQObjectBase* moved = NewPlain();
    last->AddObject("next", moved, 0);
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_FALSE(g_GC.sweeping);
    ASSERT_LT(moved->m_markEpoch, g_GC.markEpoch) << "the chain's end is not reached in one step";
    // Made now, unmarked; the object moved into it from the untraced end of the chain, which then
    // lets go of it, lives because the new one is stored into the global object (the barrier
    // queues it) and traced.
    KQObjectBase* made = NewPlain();
    EXPECT_LT(made->m_markEpoch, g_GC.markEpoch);
    made->AddObject("held", moved, 0);
    last->AddReal("next", 0, 0);
    global->AddObject("made", made, 0);
    int steps = 1;
    while (g_GC.collecting && steps < 10000) {
        GCStep(-1);
        ++steps;
    }
    EXPECT_TRUE(InTable(made));
    EXPECT_TRUE(InTable(moved));
    EXPECT_TRUE(InTable(last));
    EXPECT_EQ(moved->m_markEpoch, g_GC.markEpoch);
    GCStep(0);
    EXPECT_TRUE(InTable(moved));
}

// A marking spread over frames: what the frames make meanwhile and drop dies in that collection,
// not the next one, whether the steps or the collector thread's wait end the marking; what they
// make and keep (stored into a marked container, a young container made meanwhile, an old one, or
// named by the engine only) lives, with what it holds.
namespace {
void YoungDeathsDuringASpreadMarking(KQObjectBase* global, bool wait) {
    static std::vector<KQObjectBase*> roots;
    auto enumerate = [](void*) {
        for (KQObjectBase* o : roots) GCAddRoot(o);
    };
    {
        roots.clear();
        GCAddRootEnumerator(enumerate, nullptr);
        GCSetTargetFrameTime(0);  // every check finds the deadline passed
        if (wait) GCStartThread();
        KQObjectBase* head = NewPlain();
        global->AddObject("list", head, 0);
        AddChain(head, 20000);
        // Garbage, so that free slots lie inside the young generation's range, where the frames'
        // objects land. One collection frees it, so that the next one's pace is not the making
        // of the chain.
        for (int i = 0; i < 4000; ++i) NewPlain();
        GCStep(-1);
        for (int steps = 0; g_GC.collecting && steps < 10000; ++steps) GCStep(-1);
        GCStep(-1);
        for (int steps = 0; head->m_markEpoch != g_GC.markEpoch && steps < 100; ++steps) GCStep(-1);
        ASSERT_TRUE(g_GC.collecting);
        ASSERT_FALSE(g_GC.sweeping) << "the chain's end is not reached yet";
        ASSERT_EQ(head->m_markEpoch, g_GC.markEpoch);
        const uint32_t epoch = g_GC.markEpoch;
        // Frames while the marking is under way: temporary pairs, and a few kept.
        std::vector<KQObjectBase*> temporaries;
        KQObjectBase* inMarked = nullptr;
        KQObjectBase* inYoung = nullptr;
        KQObjectBase* young = nullptr;
        KQObjectBase* named = nullptr;
        KQObjectBase* namedChild = nullptr;
        for (int frame = 0; frame < 3; ++frame) {
            for (int i = 0; i < 50; ++i) {
                KQObjectBase* outer = NewPlain();
                KQObjectBase* inner = NewPlain();
                outer->AddObject("inner", inner, 0);
                temporaries.push_back(outer);
                temporaries.push_back(inner);
                ASSERT_TRUE(inner->m_tableSlot >= g_GC.sweepLow && inner->m_tableSlot < g_GC.sweepHigh);
            }
            if (frame == 0) {
                inMarked = NewPlain();
                head->AddObject("kept", inMarked, 0);
                young = NewPlain();
                inYoung = NewPlain();
                young->AddObject("held", inYoung, 0);
            }
            if (frame == 1) global->AddObject("young", young, 0);
            if (frame == 2) {
                named = NewPlain();
                namedChild = NewPlain();
                named->AddObject("child", namedChild, 0);
                roots = {named};
            }
            if (wait) {
                if (frame == 2) GCMarkWhileIdle(2000000);
            } else {
                GCStep(-1);
            }
            ASSERT_EQ(g_GC.markEpoch, epoch) << "still the same collection";
        }
        int steps = 0;
        while (g_GC.collecting && g_GC.markEpoch == epoch && steps < 10000) {
            GCStep(-1);
            ++steps;
        }
        ASSERT_NE(g_GC.markEpoch == epoch && g_GC.collecting, true);
        for (KQObjectBase* t : temporaries) ASSERT_FALSE(InTable(t));
        for (KQObjectBase* o : {inMarked, young, inYoung, named, namedChild}) EXPECT_TRUE(InTable(o));
        GCRemoveRootEnumerator(enumerate, nullptr);
        roots.clear();
    }
}
}  // namespace

TEST_F(Collector, WhatDiesYoungDuringAMarkingEndedByTheStepsDiesInThatCollection) {
    YoungDeathsDuringASpreadMarking(global, false);
}

TEST_F(Collector, WhatDiesYoungDuringAMarkingEndedInAWaitDiesInThatCollection) {
    YoungDeathsDuringASpreadMarking(global, true);
}

TEST_F(Collector, TheRememberedSetIsQueuedAPartAStepAndAMemberFreedMeanwhileLeavesIt) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    // Old containers, each holding a young object: the young ones are generation 0's remembered
    // set, the roots of its collection.
    constexpr int kCount = 1000;
    std::vector<KQObjectBase*> holders;
    std::vector<KQObjectBase*> young;
    GCSetNewObjectGeneration(4);
    for (int i = 0; i < kCount; ++i) holders.push_back(NewPlain());
    GCSetNewObjectGeneration(0);
    for (int i = 0; i < kCount; ++i) {
        young.push_back(NewPlain());
        young.back()->AddReal("id", i, 0);
        holders[size_t(i)]->AddObject("young", young.back(), 0);
        global->AddObject(("h" + std::to_string(i)).c_str(), holders[size_t(i)], 0);
    }
    KQObjectBase* garbage = NewPlain();
    ASSERT_EQ(g_GC.generations[0].MemberCount(), uint32_t(kCount));
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_GT(PendingLeft(), 0u) << "the set is queued over several steps";
    ASSERT_LT(PendingLeft(), uint32_t(kCount));
    // One still waiting is let go of and freed: it leaves the pending set with the others.
    int freed = -1;
    for (int i = kCount - 1; i >= 0 && freed < 0; --i) {
        if (GCPendingRootWaits(young[size_t(i)])) freed = i;
    }
    ASSERT_GE(freed, 0);
    holders[size_t(freed)]->AddReal("young", 0, 0);
    young[size_t(freed)]->FreeNow(false);
    EXPECT_FALSE(GCPendingRootWaits(young[size_t(freed)]));
    int steps = 1;
    while (g_GC.collecting && steps < 10000) {
        GCStep(-1);
        ++steps;
    }
    EXPECT_GT(steps, 2);
    EXPECT_EQ(PendingLeft(), 0u);
    EXPECT_FALSE(InTable(garbage));
    for (int i = 0; i < kCount; ++i) {
        if (i == freed) continue;
        ASSERT_TRUE(InTable(young[size_t(i)])) << i;
        ASSERT_EQ(young[size_t(i)]->GetPropertyRefByName("id")->val, double(i));
    }
}

namespace {
// Old holders, each holding a young object (generation 0's remembered set), hung from the
// global object under `prefix`; the young ones (the holders in `holdersOut` when given).
std::vector<KQObjectBase*> HoldYoung(KQObjectBase* global, const std::string& prefix, int count,
                                     std::vector<KQObjectBase*>* holdersOut = nullptr) {
    std::vector<KQObjectBase*> holders, young;
    GCSetNewObjectGeneration(4);
    for (int i = 0; i < count; ++i) holders.push_back(NewPlain());
    GCSetNewObjectGeneration(0);
    for (int i = 0; i < count; ++i) {
        young.push_back(NewPlain());
        young.back()->AddReal("id", i, 0);
        holders[size_t(i)]->AddObject("young", young.back(), 0);
        global->AddObject((prefix + std::to_string(i)).c_str(), holders[size_t(i)], 0);
    }
    if (holdersOut) *holdersOut = holders;
    return young;
}
}  // namespace

TEST_F(Collector, AFreedPendingRootsAddressTakenByANewObjectIsNoRoot) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    constexpr int kCount = 1000;
    std::vector<KQObjectBase*> holders;
    std::vector<KQObjectBase*> young = HoldYoung(global, "h", kCount, &holders);
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_GT(PendingLeft(), 0u);
    // The last one still waiting is let go of and freed, and the next new object (garbage from
    // the start) takes its place in memory.
    int freed = -1;
    for (int i = kCount - 1; i >= 0 && freed < 0; --i) {
        if (GCPendingRootWaits(young[size_t(i)])) freed = i;
    }
    ASSERT_GE(freed, 0);
    KQObjectBase* const place = young[size_t(freed)];
    holders[size_t(freed)]->AddReal("young", 0, 0);
    place->FreeNow(false);
    KQObjectBase* newcomer = NewPlain();
    ASSERT_EQ(newcomer, place) << "a freed shell is the next one handed out";
    int steps = 1;
    while (g_GC.collecting && steps < 10000) {
        GCStep(-1);
        ++steps;
    }
    EXPECT_FALSE(InTable(newcomer)) << "queued as a root through the freed member's entry";
    for (int i = 0; i < kCount; ++i) {
        if (i != freed) {
            ASSERT_TRUE(InTable(young[size_t(i)])) << i;
        }
    }
}

// The list of pending roots is cut once the recent collections have needed a sixteenth of it for
// long (a single small one between two large ones leaves it: its pages would be faulted in again),
// and grown again: every member of each collection's set is queued.
TEST_F(Collector, ThePendingRootsListCutAndGrownAgainQueuesEveryMember) {
    const int sizes[] = {6000, 100, 6000};
    for (size_t round = 0; round < std::size(sizes); ++round) {
        const std::string prefix = "r" + std::to_string(round) + "_";
        std::vector<KQObjectBase*> young = HoldYoung(global, prefix, sizes[round]);
        GCCollect(0, 0, true);
        if (round == 1) {
            EXPECT_GE(g_GC.pendingCapacity, 6000u) << "one small collection cuts the list";
            int takes = 1;
            while (g_GC.pendingCapacity >= 6000u && takes < 1000) {
                GCCollect(0, 0, true);
                ++takes;
            }
            EXPECT_LT(g_GC.pendingCapacity, 6000u) << "the larger list is never cut";
            EXPECT_GT(takes, 100) << "the larger list is cut by a few small collections";
        }
        for (int i = 0; i < sizes[round]; ++i) {
            ASSERT_TRUE(InTable(young[size_t(i)])) << round << " " << i;
            ASSERT_EQ(young[size_t(i)]->GetPropertyRefByName("id")->val, double(i));
        }
        // The holders and their young ones go: the next round's set is only its own.
        for (int i = 0; i < sizes[round]; ++i) global->AddReal((prefix + std::to_string(i)).c_str(), 0, 0);
        GCCollect(4, 0, true);
    }
}

namespace {
// A live set for the waits' tests: a chain of 400 from the global object, an array of three and a
// bit chunks whose items only it holds, and a garbage object. The first step leaves marking to do.
struct WaitFixture {
    KQObjectBase* chainEnd = nullptr;
    RefDynamicArrayOfRValue* array = nullptr;
    std::vector<KQObjectBase*> items;
    KQObjectBase* garbage = nullptr;

    void Put(int32_t i, KQObjectBase* obj) { PutItem(array, i, obj); }
    void Build(KQObjectBase* global) {
        KQObjectBase* head = NewPlain();
        global->AddObject("list", head, 0);
        chainEnd = AddChain(head, 400);
        array = NewHeldArray(global, "array", &items);
        garbage = NewPlain();
    }
};
}  // namespace

// The main thread's wait for its next frame hands the marking to the collector thread, which
// finishes it, sweeps and ends the collection; the main thread's stores afterwards into
// containers the thread marked lose nothing.
TEST_F(Collector, MarkingGoesOnOnTheCollectorThreadWhileTheMainThreadWaits) {
    GCSetTargetFrameTime(0);  // every check finds the deadline passed
    GCStartThread();
    WaitFixture f;
    f.Build(global);
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_FALSE(g_GC.sweeping);
    ASSERT_LT(f.chainEnd->m_markEpoch, g_GC.markEpoch);
    ASSERT_LT(f.items.back()->m_markEpoch, g_GC.markEpoch);

    const int64_t wait = 2000000;
    const int64_t left = GCMarkWhileIdle(wait);
    EXPECT_GT(left, 0) << "the marking ends long before the wait";
    EXPECT_LT(left, wait);
    EXPECT_EQ(g_GC.grayPosition, g_GC.grayCount);
    EXPECT_FALSE(GCArrayItemsPending());
    EXPECT_EQ(f.chainEnd->m_markEpoch, g_GC.markEpoch);
    for (KQObjectBase* item : f.items) ASSERT_EQ(item->m_markEpoch, g_GC.markEpoch);
    EXPECT_LT(f.garbage->m_markEpoch, g_GC.markEpoch) << "never reached";
    EXPECT_FALSE(InTable(f.garbage)) << "and swept in the same wait";
    EXPECT_FALSE(g_GC.collecting) << "which ended the collection";

    // Back on the main thread: an item replaced in the array the thread marked; the new one lives,
    // the old one (marked already) goes with the next collection.
    KQObjectBase* late = NewPlain();
    KQObjectBase* replaced = f.items[100];
    f.Put(100, late);
    int steps = 0;
    while (g_GC.collecting && steps < 1000) {
        GCStep(-1);
        ++steps;
    }
    EXPECT_FALSE(g_GC.collecting);
    EXPECT_TRUE(InTable(late));
    EXPECT_TRUE(InTable(f.chainEnd));
    for (size_t i = 0; i < f.items.size(); ++i) {
        if (i != 100) {
            ASSERT_TRUE(InTable(f.items[i])) << i;
        }
    }
    GCStep(0);
    EXPECT_FALSE(InTable(replaced));
    EXPECT_TRUE(InTable(late));
}

// After a wait the step that starts a collection leaves the remembered set to the collector
// thread's run in the next wait; what is remembered or freed in between is neither lost nor read.
TEST_F(Collector, TheRememberedSetLeftToTheNextWaitLosesNothingRememberedMeanwhile) {
    GCSetTargetFrameTime(0);
    GCStartThread();
    GCSetNewObjectGeneration(4);
    KQObjectBase* holders[3];
    for (int i = 0; i < 3; ++i) {
        holders[i] = NewPlain();
        global->AddObject(("h" + std::to_string(i)).c_str(), holders[i], 0);
    }
    GCSetNewObjectGeneration(0);
    KQObjectBase* kept = NewPlain();
    KQObjectBase* dropped = NewPlain();
    holders[0]->AddObject("young", kept, 0);
    holders[1]->AddObject("young", dropped, 0);
    KQObjectBase* storedLater = NewPlain();  // held by nothing yet
    KQObjectBase* garbage = NewPlain();
    ASSERT_TRUE(Remembered(0, kept));

    EXPECT_EQ(GCMarkWhileIdle(100000), 100000) << "nothing under way yet";
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    EXPECT_TRUE(g_GC.rootsToTake);
    EXPECT_EQ(PendingLeft(), 0u);
    // Before the thread takes the set: one member is let go of and freed, and an object made
    // before the collection is stored into an old holder (remembered and queued by the barrier).
    holders[1]->AddReal("young", 0, 0);
    dropped->FreeNow(false);
    holders[2]->AddObject("young", storedLater, 0);
    EXPECT_LT(GCMarkWhileIdle(2000000), 2000000);
    EXPECT_FALSE(g_GC.rootsToTake);
    EXPECT_EQ(PendingLeft(), 0u);
    EXPECT_EQ(kept->m_markEpoch, g_GC.markEpoch);
    int steps = 0;
    while (g_GC.collecting && steps < 1000) {
        GCStep(-1);
        ++steps;
    }
    EXPECT_TRUE(InTable(kept));
    EXPECT_TRUE(InTable(storedLater));
    EXPECT_FALSE(InTable(garbage));
    EXPECT_EQ(holders[2]->GetPropertyRefByName("young")->pObj, storedLater);
}

// Once the marking is done, the wait ends it as a step would and sweeps on the collector thread:
// the dead leave the table there and are released at once, their shells back by the wait's end;
// the wait then ends the collection and the step after it starts the next. Where a dispose method may
// run, the sweep stays with the steps. The dead (thousands, swept and released in parts) hold
// members of every kind the release treats apart: each string's count comes back once the
// results are taken.
TEST_F(Collector, TheSweepGoesOnOnTheCollectorThreadWhileTheMainThreadWaits) {
    GCSetTargetFrameTime(0);
    GCStartThread();
    WaitFixture f;
    f.Build(global);
    RValue text;
    text.v64 = 0;
    text.flags = 0;
    text.kind = VALUE_UNDEFINED;
    RValue_SetString(&text, "held by the dead");
    std::vector<KQObjectBase*> garbage;
    for (int i = 0; i < 3000; ++i) {
        KQObjectBase* dead = NewPlain();
        dead->AddReal("n", i, 0);
        if (i % 3 == 0) dead->AddValue("s", &text, 0);
        if (i % 3 == 1) dead->AddObject("inner", NewPlain(), 0);
        if (i % 3 == 2) dead->AddObject("items", new RefDynamicArrayOfRValue(2), 0);
        garbage.push_back(dead);
    }
    ASSERT_EQ(text.pRefString->RefCount(), 1001);
    const auto inTable = [&] {
        return std::count_if(garbage.begin(), garbage.end(), [](KQObjectBase* o) { return InTable(o); });
    };
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_EQ(inTable(), 3000);
    const int32_t counter = g_GC.stepCounter;
    const int32_t recycled = KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN);
    EXPECT_LT(GCMarkWhileIdle(2000000), 2000000);
    EXPECT_EQ(inTable(), 0);
    EXPECT_GE(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), recycled + 4000);
    EXPECT_EQ(text.pRefString->RefCount(), 1) << "every dead struct's string given back";
    RValue_Free(&text);
    EXPECT_FALSE(g_GC.collecting) << "the wait ends the collection";
    EXPECT_EQ(g_GC.stepCounter, counter + 1);
    EXPECT_TRUE(InTable(f.chainEnd));
    for (KQObjectBase* item : f.items) ASSERT_TRUE(InTable(item));
    GCStep(-1);
    EXPECT_EQ(g_GC.stepCounter, counter + 1);
    EXPECT_TRUE(g_GC.collecting) << "the step starts the next collection";
    EXPECT_FALSE(g_GC.sweeping);
    EXPECT_FALSE(GCThreadWorkPending());
    KQObjectBase* holder = NewPlain();  // for the engine's root below, made before a long marking
    global->AddObject("holder", holder, 0);
    KQObjectBase* last = AddChain(holder, 3000);
    KQObjectBase* held = NewPlain();
    last->AddObject("next", held, 0);
    for (int i = 0; i < 5000 && g_GC.collecting; ++i) GCStep(-1);
    EXPECT_TRUE(InTable(f.chainEnd));
    for (KQObjectBase* item : f.items) ASSERT_TRUE(InTable(item));

    // An object that only the engine names once the collection is under way (its holder let go of
    // it meanwhile): the wait names the engine's roots again before it ends the marking.
    static KQObjectBase* s_engineHeld = nullptr;
    const GCRootEnumerator enumerate = [](void*) {
        if (s_engineHeld) GCAddRoot(s_engineHeld);
    };
    GCAddRootEnumerator(enumerate, nullptr);
    ASSERT_FALSE(g_GC.collecting);
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_LT(held->m_markEpoch, g_GC.markEpoch);
    s_engineHeld = held;
    last->AddReal("next", 0, 0);
    GCMarkWhileIdle(2000000);
    EXPECT_FALSE(g_GC.collecting);
    EXPECT_TRUE(InTable(held));
    EXPECT_EQ(held->m_markEpoch, g_GC.markEpoch);
    s_engineHeld = nullptr;
    GCRemoveRootEnumerator(enumerate, nullptr);

    // With a dispose member named, the wait leaves the sweep alone.
    GCStep(4);  // nothing under way: what follows is young
    g_RuntimeJSMode = true;
    KQObjectBase* disposable = NewPlain();
    disposable->AddObject("dispose", NewNativeFunctionObject(NoOpHandler), 0);
    garbage.assign(1, disposable);
    for (int i = 0; i < 3000; ++i) garbage.push_back(NewPlain());
    // The first collection to find them dead runs the dispose and ends unswept; the next sweeps.
    for (int i = 0; i < 5000 && !(g_GC.sweeping && DisposeCalls().size() == 1); ++i) GCStep(-1);
    // (A loaded machine can leave no sweep unfinished at a step's end within the loop.)
    if (g_GC.sweeping && inTable() > 0) {
        const auto left = inTable();
        EXPECT_EQ(GCMarkWhileIdle(100000), 100000);
        EXPECT_EQ(inTable(), left);
    }
    g_RuntimeJSMode = false;
}

// A collection of generation 2 that the wait sweeps to its end also ends there: its promotion
// lifts what it found alive, not the next frame's objects, which stay in generation 0 for the
// next collection (of 0) to find dead; with nothing young yet, the step after the wait starts none.
TEST_F(Collector, ACollectionEndedInTheWaitLeavesTheNextFramesObjectsYoung) {
    GCSetTargetFrameTime(0);
    GCStartThread();
    WaitFixture f;
    f.Build(global);
    g_GC.target = 2;
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_EQ(g_GC.collectionGeneration, 2);
    const int32_t counter = g_GC.stepCounter;
    GCMarkWhileIdle(2000000);
    ASSERT_FALSE(g_GC.collecting) << "ended in the wait";
    EXPECT_EQ(g_GC.stepCounter, counter + 1);
    EXPECT_TRUE(g_GC.collectedThisFrame);
    EXPECT_FALSE(InTable(f.garbage));
    EXPECT_EQ(f.chainEnd->Generation(), 1) << "the survivors promoted";
    g_GC.target = 0;  // (the rule's next target aside: a collection of 0 next)
    GCStep(-1);
    EXPECT_FALSE(g_GC.collecting) << "no young object to collect";
    // The next frame: one object kept by an old one, one dropped.
    KQObjectBase* held = NewPlain();
    f.chainEnd->AddObject("held", held, 0);
    KQObjectBase* garbage = NewPlain();
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    EXPECT_EQ(g_GC.collectionGeneration, 0);
    EXPECT_EQ(garbage->Generation(), 0);
    GCMarkWhileIdle(2000000);
    EXPECT_FALSE(g_GC.collecting);
    EXPECT_FALSE(InTable(garbage));
    EXPECT_TRUE(InTable(held));
    EXPECT_TRUE(InTable(f.chainEnd));
    for (KQObjectBase* item : f.items) ASSERT_TRUE(InTable(item));
}

// A generation's time counts what its collection did in a wait, the marking and the sweep's walk,
// not the thread's release of the dead the sweep handed over: dead structs of many members take
// far longer to release than to find, and the time the next-target rule reads stays a small part
// of the wait.
TEST_F(Collector, AGenerationsTimeInAWaitLeavesOutTheReleaseOfWhatItsSweepFound) {
    GCSetTargetFrameTime(0);
    GCStartThread();
    WaitFixture f;
    f.Build(global);
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int m = 0; m < 192; ++m) n.push_back("m" + std::to_string(m));
        return n;
    }();
    for (int i = 0; i < 12000; ++i) {
        KQObjectBase* dead = NewPlain();
        // (Many members each: their release outweighs the sweep's walk many times over, so that a
        // pass preempted on a loaded machine still leaves F far below the wait.)
        for (int m = 0; m < 192; ++m) dead->AddReal(names[size_t(m)].c_str(), i + m, 0);
    }
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    const int32_t g = g_GC.collectionGeneration;
    const int64_t start = TimeMicroseconds();
    GCMarkWhileIdle(2000000);
    const int64_t spent = TimeMicroseconds() - start;
    ASSERT_FALSE(g_GC.collecting) << "marked, swept and ended in the wait";
    EXPECT_LT(g_GC.generations[g].time * 3, spent)
        << "F " << g_GC.generations[g].time << " of a wait of " << spent;
    GCStep(-1);
    EXPECT_FALSE(g_GC.sweeping);
    EXPECT_TRUE(InTable(f.chainEnd));
}

// A step after a wait in which the collector thread marked leaves the pace to the waits: it marks
// to its deadline only, below the minimum V the recent growth asks for. It still counts on the
// last wait for two steps after late frames (no wait), not for a third, and not once the table
// has grown by more than half its live count (at least 16,384 objects) since the collection began.
TEST_F(Collector, AStepAfterAWaitLeavesThePaceToTheWaitsWithinLimits) {
#if defined(TARVEX_TSAN)
    GTEST_SKIP() << "marking rates under ThreadSanitizer are a fraction of the waits' measure";
#endif
    GCSetTargetFrameTime(0);  // every check finds the deadline passed: a step marks its minimum
    GCStartThread();
    KQObjectBase* head = NewPlain();
    global->AddObject("list", head, 0);
    AddChain(head, 200000);
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    constexpr int32_t kV = 1000;
    // The recent growth that makes V of the next step kV (nothing grew since the last step).
    const auto setV = [] {
        g_GC.smoothedGrowth = float(kV) / 0.98f + 1.0f;
        g_GC.previousObjectCount = g_ObjectTable.liveCount;
        g_GC.liveAfterStep = g_ObjectTable.liveCount;
    };
    const auto stepMarks = [&] {
        setV();
        const int32_t before = g_GC.markedCount;
        GCStep(-1);
        return g_GC.markedCount - before;
    };
    // Waits long enough for the thread to mark more than V in each (it measures its rate in the
    // first and is expected to do as well in the next), short enough that the waits together
    // leave most of the chain unmarked (a 5 ms wait marks a third of it on a fast machine).
    const auto waitMarks = [&] {
        int32_t most = 0;
        for (int i = 0; i < 40 && most <= 2 * kV; ++i) {
            const int32_t before = g_GC.markedCount;
            GCMarkWhileIdle(1500);
            most = std::max(most, g_GC.markedCount - before);
        }
        return most;
    };
    ASSERT_GT(waitMarks(), 2 * kV);
    ASSERT_GT(waitMarks(), 2 * kV);
    EXPECT_LT(stepMarks(), 100) << "after a wait";
    EXPECT_LT(stepMarks(), 100) << "first late step";
    EXPECT_LT(stepMarks(), 100) << "second late step";
    EXPECT_GE(stepMarks(), kV) << "third late step";
    ASSERT_GT(waitMarks(), 2 * kV);
    EXPECT_LT(stepMarks(), 100) << "after a wait again";
    // The table grows by more than the debt allowed since the collection's start: the step after
    // the wait marks V again.
    std::vector<KQObjectBase*> made;
    for (int i = 0; i < 16385 + g_ObjectTable.liveCount / 2; ++i) made.push_back(NewPlain());
    // (A short wait: a long one on a fast machine can end the marking, and the step then starts
    // the next collection.)
    GCMarkWhileIdle(1000);
    ASSERT_TRUE(g_GC.collecting);
    ASSERT_FALSE(g_GC.sweeping);
    EXPECT_GE(stepMarks(), kV) << "past the debt";
}

// The main thread sleeps while the collector thread works in its wait: it spends next to none of
// the wait's CPU time.
TEST_F(Collector, TheMainThreadSleepsWhileTheThreadWorksInItsWait) {
    GCSetTargetFrameTime(0);
    GCStartThread();
    KQObjectBase* head = NewPlain();
    global->AddObject("list", head, 0);
    AddChain(head, 100000);
    GCStep(-1);
    ASSERT_TRUE(g_GC.collecting);
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    };
    const int64_t offered = 20000;
    const int32_t marked = g_GC.markedCount;
    int64_t spent = 0;
    int64_t used = 0;
    int32_t waits = 0;
    // A busy machine may give the thread no processor within one wait: the waits go on until it
    // has marked, and the main thread's share is judged over all of them.
    while (g_GC.markedCount == marked && waits < 100) {
        const int64_t before = cpu();
        spent += offered - GCMarkWhileIdle(offered);
        used += cpu() - before;
        ++waits;
    }
    ASSERT_GT(g_GC.markedCount, marked) << "the thread marked";
    EXPECT_LT(used, spent / 2 + 1000 * waits) << "spent " << spent << " us in " << waits << " waits";
}

// Waits that leave the marking where it is: the whole wait comes back to be slept.
TEST_F(Collector, AWaitWithNothingToHandOverIsSleptWhole) {
    GCSetTargetFrameTime(0);
    WaitFixture f;
    f.Build(global);
    struct Case {
        const char* name;
        bool thread;
        bool multithreaded;
        bool collecting;
        int64_t wait;
    };
    const Case cases[] = {
        {"no collection under way", true, true, false, 100000},
        {"no collector thread", false, true, true, 100000},
        {"release on the main thread", true, false, true, 100000},
        {"a wait too short", true, true, true, 500},
    };
    for (const Case& c : cases) {
        if (c.thread) GCStartThread();
        else GCStopThread();
        GCSetMultithreaded(c.multithreaded);
        if (c.collecting) GCStep(-1);
        ASSERT_EQ(g_GC.collecting, c.collecting) << c.name;
        const uint32_t before = f.chainEnd->m_markEpoch;
        EXPECT_EQ(GCMarkWhileIdle(c.wait), c.wait) << c.name;
        EXPECT_EQ(f.chainEnd->m_markEpoch, before) << c.name;
        GCStep(0);  // a complete collection ends the one under way
        ASSERT_FALSE(g_GC.collecting);
    }
    GCSetMultithreaded(true);
    EXPECT_TRUE(InTable(f.chainEnd));
    EXPECT_FALSE(InTable(f.garbage));
}

// The remembered sets keep the address alone and hash it again where needed: the same inserts and
// deletions leave the same members in the same slots as the pointer map they replaced (the order
// the marking takes its roots in), through growth, collisions on one home and runs that wrap past
// the last slot; and a walk that takes members at a cursor and deletes them there sees each once.
TEST(CollectorSets, AnObjectSetKeepsEveryMemberWhereThePointerMapWould) {
    struct Case {
        const char* name;
        uintptr_t stride;  // between the fake addresses (keys only, never read); 0: scattered
    };
    const Case cases[] = {
        {"one home each", 64},
        {"eight addresses to a home", 8},
        {"homes a power of two apart (long runs, wrapping)", uintptr_t(64) << 10},
        {"scattered (neighbouring homes)", 0},
    };
    for (const Case& c : cases) {
        auto fake = [&](uint32_t i) {
            const uintptr_t step =
                c.stride ? uintptr_t(i) * c.stride : uintptr_t(i * 2654435761u & 0xFFFFFFu) * 16;
            return reinterpret_cast<KQObjectBase*>(0x100000 + step);
        };
        GCObjectSet set;
        CHashTable<KQObjectBase*, KQObjectBase*> map;
        auto same = [&](const char* when) {
            ASSERT_EQ(set.Count(), map.Count()) << c.name << " " << when;
            ASSERT_EQ(set.SlotCount(), map.SlotCount()) << c.name << " " << when;
            for (uint32_t i = 0; i < set.SlotCount(); ++i)
                ASSERT_EQ(set.SlotAt(i), map.SlotAt(i).hash ? map.SlotAt(i).key : nullptr)
                    << c.name << " " << when << " slot " << i;
        };
        constexpr uint32_t kMade = 2457;  // 4,096 slots at their fullest
        // Made out of address order, so that members displace one another.
        for (uint32_t i = 0; i < kMade; ++i) {
            ASSERT_TRUE(set.Insert(fake(i * 7919 % kMade)));
            map.Insert(fake(i * 7919 % kMade), fake(i * 7919 % kMade));
        }
        ASSERT_TRUE(set.Insert(fake(7)));  // a member again: no second entry
        same("grown");
        for (uint32_t i = 0; i < kMade; i += 3) {
            ASSERT_TRUE(set.Delete(fake(i)));
            map.Delete(fake(i));
        }
        EXPECT_FALSE(set.Delete(fake(0)));
        same("a third deleted");
        for (uint32_t i = 0; i < kMade; ++i)
            ASSERT_EQ(set.Contains(fake(i)), i % 3 != 0) << c.name << " " << i;
        EXPECT_FALSE(set.Contains(fake(kMade)));

        GCObjectSet copy;
        ASSERT_TRUE(copy.CopyFrom(set));
        std::map<KQObjectBase*, int> seen;
        uint32_t cursor = 0;
        while (copy.Count() != 0 && cursor < copy.SlotCount()) {
            KQObjectBase* obj = copy.SlotAt(cursor);
            if (!obj) {
                ++cursor;
                continue;
            }
            ++seen[obj];
            ASSERT_TRUE(copy.Delete(obj));
        }
        EXPECT_EQ(copy.Count(), 0u) << c.name;
        EXPECT_EQ(seen.size(), size_t(kMade - kMade / 3)) << c.name;
        for (uint32_t i = 0; i < kMade; ++i)
            ASSERT_EQ(seen[fake(i)], i % 3 != 0 ? 1 : 0) << c.name << " " << i;
        EXPECT_EQ(set.Count(), kMade - kMade / 3) << c.name << ": the copy's walk leaves the set alone";
    }
}

// A remembered set's block follows its members once it is far too large for them (the marking's
// copy of the set is made its size), and a drained joining set's large block goes; small blocks,
// sets that fill a sixteenth of theirs and joining sets with members keep their blocks.
TEST(CollectorSets, LargeBlocksFollowTheirSets) {
    // Keys only, never read.
    auto fake = [](uint32_t i) { return reinterpret_cast<KQObjectBase*>(0x10000 + uintptr_t(i) * 64); };
    struct Case {
        const char* name;
        uint32_t made;      // members the set grew to
        uint32_t kept;      // members left after the others are forgotten (made: all)
        uint32_t joining;   // members the joining set grew to before it drained
        uint32_t joinKept;  // of them, still joining
        bool remShrinks;
        bool joinDropped;
    };
    const Case cases[] = {
        {"a large set left with few members", 20000, 100, 0, 0, true, false},
        {"a large set left a sixteenth full", 20000, 0, 0, 0, false, false},
        {"a small set left nearly empty", kGCKeptSetSlots / 2, 1, 0, 0, false, false},
        {"a large joining set drained", 0, 0, 20000, 0, false, true},
        {"a small joining set drained", 0, 0, kGCKeptSetSlots / 2, 0, false, false},
        {"a large joining set with members", 0, 0, 20000, 10, false, false},
    };
    for (const Case& c : cases) {
        GCGeneration gen;
        gen.remembered.Init(16);
        gen.joining.Init(16);
        for (uint32_t i = 0; i < c.made; ++i) gen.remembered.Insert(fake(i));
        const uint32_t slots = gen.remembered.SlotCount();
        // "A sixteenth full": exactly the count at which the block is not too large.
        const uint32_t kept = c.kept != 0 ? c.kept : (c.made != 0 ? slots / 16 : 0);
        for (uint32_t i = kept; i < c.made; ++i) gen.Forget(fake(i));
        for (uint32_t i = 0; i < c.joining; ++i) gen.joining.Insert(fake(100000 + i));
        const uint32_t joinSlots = gen.joining.SlotCount();
        for (uint32_t i = c.joinKept; i < c.joining; ++i) gen.joining.Delete(fake(100000 + i));
        GCShrinkRememberedSet(gen);
        if (c.remShrinks) {
            EXPECT_LE(gen.remembered.SlotCount(), 4 * kept) << c.name;
        } else {
            EXPECT_EQ(gen.remembered.SlotCount(), slots) << c.name;
        }
        EXPECT_EQ(gen.remembered.Count(), kept) << c.name;
        for (uint32_t i = 0; i < kept; ++i)
            EXPECT_TRUE(gen.remembered.Contains(fake(i))) << c.name << " " << i;
        if (c.joinDropped) {
            EXPECT_LE(gen.joining.SlotCount(), 16u) << c.name;
        } else {
            EXPECT_EQ(gen.joining.SlotCount(), joinSlots) << c.name;
        }
        EXPECT_EQ(gen.joining.Count(), c.joinKept) << c.name;
        for (uint32_t i = 0; i < c.joinKept; ++i)
            EXPECT_TRUE(gen.joining.Contains(fake(100000 + i))) << c.name;
        // Either set grows back from where it was left.
        gen.joining.Insert(fake(200000));
        gen.remembered.Insert(fake(200001));
        EXPECT_TRUE(gen.Contains(fake(200000)) && gen.Contains(fake(200001))) << c.name;
    }
}

// A set that grows to mapped sizes hands the blocks it outgrows, and its last when dropped, to the
// reserve; the next set to grow through those sizes takes them back empty (none of the old
// members found in it); one that stays below the mapped sizes never touches the reserve; a
// reserved block no set takes for kReserveIdleCycles cycles is unmapped, and a block given back
// meanwhile starts its count again.
TEST(CollectorSets, GrownSetsReuseReservedBlocksAndIdleOnesAreUnmapped) {
    auto fake = [](uint32_t i) { return reinterpret_cast<KQObjectBase*>(0x10000 + uintptr_t(i) * 64); };
    const uint32_t firstMapped = uint32_t(kGCMappedBlockBytes / sizeof(KQObjectBase*));
    auto bytesFrom = [&](uint32_t lowSlots, uint32_t highSlots) {  // classes lowSlots..highSlots
        uint64_t b = 0;
        for (uint32_t s = lowSlots; s <= highSlots; s <<= 1) b += uint64_t(s) * sizeof(KQObjectBase*);
        return b;
    };
    for (int32_t i = 0; i < GCObjectSet::kReserveIdleCycles; ++i) GCObjectSet::AgeReserve();
    ASSERT_EQ(GCObjectSet::ReservedBytes(), 0u);

    {  // a run that stays small
        GCObjectSet small;
        for (uint32_t i = 0; i < firstMapped / 4; ++i) small.Insert(fake(i));
        ASSERT_LT(small.SlotCount(), firstMapped);
    }
    EXPECT_EQ(GCObjectSet::ReservedBytes(), 0u);

    const uint32_t members = firstMapped * 2;
    auto* first = new GCObjectSet();
    for (uint32_t i = 0; i < members; ++i) first->Insert(fake(i));
    const uint32_t top = first->SlotCount();
    ASSERT_GE(top, firstMapped * 4);
    EXPECT_EQ(GCObjectSet::ReservedBytes(), bytesFrom(firstMapped, top / 2));
    delete first;  // dropped with its members in its slots
    EXPECT_EQ(GCObjectSet::ReservedBytes(), bytesFrom(firstMapped, top));
    {  // a set made at a reserved size takes that block, emptied (stale members would overfill it)
        GCObjectSet made(top);
        ASSERT_EQ(made.SlotCount(), top);
        EXPECT_EQ(GCObjectSet::ReservedBytes(), bytesFrom(firstMapped, top / 2));
        uint32_t left = 0;
        for (uint32_t s = 0; s < top; ++s) left += made.SlotAt(s) ? 1 : 0;
        ASSERT_EQ(left, 0u);
    }
    EXPECT_EQ(GCObjectSet::ReservedBytes(), bytesFrom(firstMapped, top));

    GCObjectSet second;
    for (uint32_t i = 0; i < members; ++i) second.Insert(fake(members + i));
    ASSERT_EQ(second.SlotCount(), top);
    EXPECT_EQ(GCObjectSet::ReservedBytes(), bytesFrom(firstMapped, top / 2));
    EXPECT_EQ(second.Count(), members);
    uint32_t stale = 0, lost = 0;
    for (uint32_t i = 0; i < members; ++i) {
        stale += second.Contains(fake(i)) ? 1 : 0;
        lost += second.Contains(fake(members + i)) ? 0 : 1;
    }
    EXPECT_EQ(stale, 0u);
    EXPECT_EQ(lost, 0u);
    uint32_t filled = 0;
    for (uint32_t s = 0; s < second.SlotCount(); ++s) filled += second.SlotAt(s) ? 1 : 0;
    EXPECT_EQ(filled, members);

    for (int32_t i = 0; i + 1 < GCObjectSet::kReserveIdleCycles; ++i) GCObjectSet::AgeReserve();
    EXPECT_EQ(GCObjectSet::ReservedBytes(), bytesFrom(firstMapped, top / 2));
    second.Destroy();  // its block starts a count of its own
    GCObjectSet::AgeReserve();
    EXPECT_EQ(GCObjectSet::ReservedBytes(), bytesFrom(top, top));
    for (int32_t i = 0; i + 1 < GCObjectSet::kReserveIdleCycles; ++i) GCObjectSet::AgeReserve();
    EXPECT_EQ(GCObjectSet::ReservedBytes(), 0u);
}

// A set that promotion hands over joins its generation's set a part per step; members forgotten
// meanwhile (dead objects) leave it wherever they are, and none is lost or kept by the walk.
TEST(CollectorSets, AJoiningSetMovesOverInPartsWhileMembersAreForgotten) {
    GCGeneration gen;
    gen.remembered.Init(16);
    gen.joining.Init(16);
    std::vector<KQObjectBase*> members;
    for (uintptr_t i = 0; i < 5000; ++i) {
        auto* fake = reinterpret_cast<KQObjectBase*>(0x10000 + i * 64);  // keys only, never read
        members.push_back(fake);
        gen.joining.Insert(fake);
    }
    gen.remembered.Insert(members[0]);  // in both: still one member
    std::vector<KQObjectBase*> forgotten;
    int32_t rounds = 0;
    while (gen.joining.Count() != 0 && rounds < 1000) {
        gen.JoinSome(97);
        // Forget a few: some already moved, some still joining, anywhere in the table.
        for (int k = 0; k < 3; ++k) {
            KQObjectBase* victim = members[size_t((rounds * 7919 + k * 104729) % 5000)];
            gen.Forget(victim);
            forgotten.push_back(victim);
        }
        ++rounds;
    }
    EXPECT_EQ(gen.joining.Count(), 0u);
    EXPECT_GT(rounds, 10);
    uint32_t expected = 0;
    for (KQObjectBase* m : members) {
        const bool gone = std::find(forgotten.begin(), forgotten.end(), m) != forgotten.end();
        EXPECT_EQ(gen.Contains(m), !gone);
        expected += !gone;
    }
    EXPECT_EQ(gen.MemberCount(), expected);
    EXPECT_EQ(gen.JoinSome(10), 0);
}
