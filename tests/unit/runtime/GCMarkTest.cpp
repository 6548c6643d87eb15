// The marking: whatever a holder of each kind reaches is kept, through complete collections and
// through markings spread over frames while the script changes the graph; weak references keep
// nothing; long chains and cycles are marked without recursion; the gray queue stays as short as
// the marking's widest front rather than growing by an entry per object marked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GCTestSupport.h"
#include "runtime/GCIncremental.h"

using namespace gctest;

namespace {

struct Marking : LoadedGame {};

RValue ObjectValue(KQObjectBase* obj) {
    RValue v{};
    v.pObj = obj;
    v.kind = VALUE_OBJECT;
    return v;
}

RValue ArrayValue(RefDynamicArrayOfRValue* array) {
    RValue v{};
    v.pRefArray = array;
    v.kind = VALUE_ARRAY;
    return v;
}

// Copies a value into a field of `owner` as the machine does: the owner named for the barrier.
void Store(KQObjectBase* owner, RValue* field, const RValue& value) {
    GCOwnerScope scope(owner);
    field->kind = VALUE_UNDEFINED;
    RValue_Copy(field, &value);
}

void StoreItem(RefDynamicArrayOfRValue* array, int32_t index, const RValue& value) {
    GCItemOwnerScope scope(array, index);
    RValue_Copy(&array->m_items[index], &value);
}

void Hold(KQObjectBase* global, const char* name, const RValue& value) { global->AddValue(name, &value, 0); }

// Removes a member as variable_struct_remove does: its cell released and back in the pool.
void RemoveMember(KQObjectBase* s, const char* name) {
    const int32_t id = VariableIdOf(name);
    RValue** found = id >= 0 && s->m_propertyMap ? s->m_propertyMap->FindValue(id) : nullptr;
    ASSERT_NE(found, nullptr) << name;
    RValue* cell = *found;
    RValue_Free(cell);
    cell->kind = VALUE_UNDEFINED;
    s->m_propertyMap->Delete(id);
    FreePropertyCell(cell);
}

void LetGo(KQObjectBase* global, const char* name) {
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    global->AddValue(name, &undefined, 0);
}

// Runs the automatic step with no time budget (every check past its minimum stops the marking)
// until the collection under way, or the next one, has finished; the number of steps.
int FinishIncrementally() {
    GCSetTargetFrameTime(0);
    int steps = 0;
    do {
        GCStep(-1);
        ++steps;
    } while (g_GC.collecting && steps < 100000);
    GCSetTargetFrameTime(100);
    return steps;
}

// A struct holding a method value bound to it, as a constructor that binds a method makes them.
KQObjectBase* NewItem(double id) {
    KQObjectBase* item = NewPlain();
    item->AddReal("id", id, 0);
    CScriptRef* method = NewNativeFunctionObject(NoOpHandler);
    Store(method, &method->m_boundSelf, ObjectValue(item));
    item->AddObject("update", method, 0);
    return item;
}

bool BoundTo(KQObjectBase* item) {
    RValue* update = item->GetPropertyRefByName("update");
    if (!update || RValue_Kind(update) != VALUE_OBJECT || !InTable(update->pObj)) return false;
    auto* method = static_cast<CScriptRef*>(update->pObj);
    return RValue_Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj == item;
}

}  // namespace

TEST_F(Marking, WhatEveryKindOfHolderReachesIsKeptAndGoesWithIt) {
    struct Case {
        const char* holder;
        // Makes the holder of `target` and hangs it from the global object as "h".
        std::function<void(KQObjectBase* global, KQObjectBase* target)> build;
        bool kept;
    };
    const Case cases[] = {
        {"struct member",
         [](KQObjectBase* g, KQObjectBase* t) {
             KQObjectBase* s = NewPlain();
             s->AddReal("before", 1, 0);
             s->AddObject("m", t, 0);
             Hold(g, "h", ObjectValue(s));
         },
         true},
        {"struct member past removed ones",
         // A grown map whose members were mostly removed: its slot records are passed up to the
         // last entry, which lies behind the holes.
         [](KQObjectBase* g, KQObjectBase* t) {
             KQObjectBase* s = NewPlain();
             for (int i = 0; i < 24; ++i) s->AddReal(("f" + std::to_string(i)).c_str(), i, 0);
             s->AddObject("m", t, 0);
             for (int i = 0; i < 24; ++i)
                 if (i % 8 != 0) RemoveMember(s, ("f" + std::to_string(i)).c_str());
             Hold(g, "h", ObjectValue(s));
         },
         true},
        {"slot value",
         [](KQObjectBase* g, KQObjectBase* t) {
             KQObjectBase* s = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
             Store(s, &s->m_slots[3], ObjectValue(t));
             Hold(g, "h", ObjectValue(s));
         },
         true},
        {"small array's last item",
         [](KQObjectBase* g, KQObjectBase* t) {
             auto* a = new RefDynamicArrayOfRValue(3);
             StoreItem(a, 2, ObjectValue(t));
             Hold(g, "h", ArrayValue(a));
         },
         true},
        {"large array's item past its first chunks",
         [](KQObjectBase* g, KQObjectBase* t) {
             const int32_t length = 2 * kArrayMarkChunk + 7;
             auto* a = new RefDynamicArrayOfRValue(length);
             for (int32_t i = 0; i < length - 1; ++i) RValue_SetReal(&a->m_items[i], i);
             StoreItem(a, length - 1, ObjectValue(t));
             Hold(g, "h", ArrayValue(a));
         },
         true},
        {"array in an array",
         [](KQObjectBase* g, KQObjectBase* t) {
             auto* outer = new RefDynamicArrayOfRValue(2);
             auto* inner = new RefDynamicArrayOfRValue(1);
             StoreItem(inner, 0, ObjectValue(t));
             StoreItem(outer, 1, ArrayValue(inner));
             Hold(g, "h", ArrayValue(outer));
         },
         true},
        {"method's bound self",
         [](KQObjectBase* g, KQObjectBase* t) {
             CScriptRef* f = NewNativeFunctionObject(NoOpHandler);
             Store(f, &f->m_boundSelf, ObjectValue(t));
             Hold(g, "h", ObjectValue(f));
         },
         true},
        {"method's scope",
         [](KQObjectBase* g, KQObjectBase* t) {
             CScriptRef* f = NewNativeFunctionObject(NoOpHandler);
             Store(f, &f->m_scope, ObjectValue(t));
             Hold(g, "h", ObjectValue(f));
         },
         true},
        {"method's static prototype",
         [](KQObjectBase* g, KQObjectBase* t) {
             CScriptRef* f = NewNativeFunctionObject(NoOpHandler);
             f->m_staticPrototype = t;
             GCWriteBarrier(f, t);
             Hold(g, "h", ObjectValue(f));
         },
         true},
        {"prototype",
         [](KQObjectBase* g, KQObjectBase* t) {
             KQObjectBase* s = NewPlain();
             s->SetPrototype(t);
             Hold(g, "h", ObjectValue(s));
         },
         true},
        {"weak reference",
         [](KQObjectBase* g, KQObjectBase* t) {
             auto* w = new CWeakRef;
             w->SetTarget(t);
             Hold(g, "h", ObjectValue(w));
         },
         false},
    };
    for (const Case& c : cases) {
        for (bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(c.holder) + (incremental ? ", spread over frames" : ", complete"));
            KQObjectBase* target = NewPlain();
            KQObjectBase* child = NewPlain();  // what the target holds is reached through it
            target->AddObject("child", child, 0);
            c.build(global, target);
            for (int round = 0; round < 3; ++round) {
                if (incremental)
                    FinishIncrementally();
                else
                    GCStep(round == 0 ? 0 : 4);
                ASSERT_EQ(InTable(target), c.kept) << "round " << round;
                ASSERT_EQ(InTable(child), c.kept) << "round " << round;
            }
            LetGo(global, "h");
            GCCollectAll();
            EXPECT_FALSE(c.kept && InTable(target));
        }
    }
}

TEST_F(Marking, ALongChainClosedIntoACycleIsMarkedWithoutRecursionOnAShortQueue) {
    constexpr int kLength = 100000;
    std::vector<KQObjectBase*> chain;
    chain.reserve(kLength);
    for (int i = 0; i < kLength; ++i) chain.push_back(NewPlain());
    for (int i = 0; i < kLength; ++i)
        chain[size_t(i)]->AddObject("next", chain[size_t((i + 1) % kLength)], 0);
    Hold(global, "chain", ObjectValue(chain[0]));
    const int32_t live = g_ObjectTable.liveCount;

    GCStep(4);
    GCStep(4);  // the second from the global object alone: the chain is old by now
    for (int i = 0; i < kLength; ++i) ASSERT_TRUE(InTable(chain[size_t(i)])) << i;
    EXPECT_EQ(g_ObjectTable.liveCount, live);
    // A chain has one object gray at a time: the queue reuses its first entries.
    EXPECT_LE(g_GC.grayCapacity, 64);

    LetGo(global, "chain");
    GCCollectAll();
    EXPECT_EQ(g_ObjectTable.liveCount, live - kLength);
}

TEST_F(Marking, AWideSetMarkedOverFramesWhileTheScriptReplacesAndMovesItemsKeepsEveryHeldItem) {
    // The collector soak's shape: a global array of items, each a struct and its method value
    // bound to it (a cycle), members with no references beside them; the script replaces items
    // at a cursor and swaps others while collections mark the set a few objects a step.
    constexpr int32_t kItems = 20000;
    auto* live = new RefDynamicArrayOfRValue(kItems);
    for (int32_t i = 0; i < kItems; ++i) StoreItem(live, i, ObjectValue(NewItem(i)));
    Hold(global, "live", ArrayValue(live));
    const int32_t baseline = g_ObjectTable.liveCount - 2 * kItems;
    int32_t cursor = 0;
    double nextId = kItems;
    int collections = 0;
    int markingLeftOver = 0;  // steps that ended with the marking unfinished
    for (int frame = 0; frame < 400; ++frame) {
        for (int k = 0; k < 50; ++k) {
            StoreItem(live, cursor, ObjectValue(NewItem(nextId++)));
            cursor = (cursor + 1) % kItems;
        }
        // Two items swapped without a temporary holding either (each store passes the barrier).
        const int32_t a = (frame * 7919) % kItems;
        const int32_t b = (frame * 104729 + 13) % kItems;
        const RValue va = live->m_items[a];
        const RValue vb = live->m_items[b];
        live->m_items[a] = vb;
        live->m_items[b] = va;
        GCWriteBarrier(live, vb.pObj);
        GCWriteBarrier(live, va.pObj);
        GCSetTargetFrameTime(0);
        GCStep(-1);
        if (!g_GC.collecting) ++collections;
        if (g_GC.collecting && !g_GC.sweeping) ++markingLeftOver;
        // Every item the array holds is whole at every step: in the table and bound to itself.
        if (frame % 50 == 49) {
            for (int32_t i = 0; i < kItems; ++i)
                ASSERT_TRUE(BoundTo(live->m_items[i].pObj)) << "frame " << frame << ", item " << i;
        }
    }
    EXPECT_GE(collections, 2);
    EXPECT_GT(markingLeftOver, 20);
    FinishIncrementally();
    for (int32_t i = 0; i < kItems; ++i) ASSERT_TRUE(BoundTo(live->m_items[i].pObj)) << i;
    // The queue held about the widest front (a chunk of items and their methods), never the set.
    EXPECT_LE(g_GC.grayCapacity, 4 * kArrayMarkChunk);

    // What was replaced goes, with its method; what is held stays.
    GCCollectAll();
    EXPECT_EQ(g_ObjectTable.liveCount, baseline + 2 * kItems);
}

TEST_F(Marking, APrototypeMarkedByTheLastCollectionIsTracedAgainByTheNextThroughItsHolders) {
    // A prototype, and the prototype it has in turn, reached only through their holders' links:
    // each collection finds them unmarked (the last one marked them in its own epoch) and must
    // trace them again, whole or a few objects a step, with what they hold.
    struct Case {
        const char* name;
        int32_t holders;
        bool incremental;
    };
    for (const Case& c : {Case{"one holder, complete collections", 1, false},
                          Case{"many holders, complete collections", 3000, false},
                          Case{"many holders, marked over steps", 3000, true}}) {
        SCOPED_TRACE(c.name);
        KQObjectBase* base = NewPlain();
        KQObjectBase* baseMember = NewPlain();
        base->AddObject("member", baseMember, 0);
        KQObjectBase* proto = NewPlain();
        KQObjectBase* protoMember = NewPlain();
        proto->AddObject("member", protoMember, 0);
        proto->SetPrototype(base);
        auto* holders = new RefDynamicArrayOfRValue(c.holders);
        for (int32_t i = 0; i < c.holders; ++i) {
            KQObjectBase* h = NewPlain();
            h->SetPrototype(proto);
            StoreItem(holders, i, ObjectValue(h));
        }
        Hold(global, "holders", ArrayValue(holders));
        for (int collection = 0; collection < 4; ++collection) {
            if (c.incremental) {
                g_GC.target = 3;
                FinishIncrementally();
            } else {
                GCStep(4);
            }
            for (KQObjectBase* o : {base, baseMember, proto, protoMember})
                ASSERT_TRUE(InTable(o)) << "collection " << collection;
            ASSERT_EQ(proto->m_prototype, base);
            RValue* member = proto->GetPropertyRefByName("member");
            ASSERT_TRUE(member && RValue_Kind(member) == VALUE_OBJECT && member->pObj == protoMember);
        }
        LetGo(global, "holders");
        GCCollectAll();
        for (KQObjectBase* o : {base, baseMember, proto, protoMember}) EXPECT_FALSE(HeldByTable(o));
    }
}

TEST_F(Marking, AnObjectOlderThanTheCollectionIsLeftUnmarkedUnlessItIsARoot) {
    // A young holder reached from the global object holds an object of generation 2 (not
    // remembered: it is the older one). A collection of a younger generation refuses it when the
    // holder's marking queues it, and nothing looks at its generation after that; one of its own
    // generation marks it; a remembered root of the collected generation is marked however old.
    struct Case {
        const char* name;
        int32_t collected;
        bool rememberedByYoung;
        bool marked;
    };
    for (const Case& c : {Case{"held by a young object, young collection", 0, false, false},
                          Case{"held by a young object, collection of its generation", 2, false, true},
                          Case{"a root of the young collection", 0, true, true}}) {
        SCOPED_TRACE(c.name);
        KQObjectBase* holder = NewPlain();
        Hold(global, "holder", ObjectValue(holder));
        KQObjectBase* old = NewPlain();
        old->SetGeneration(2);
        GCGeneration_NoteSlot(2, old->m_tableSlot);
        holder->AddObject("old", old, 0);
        ASSERT_FALSE(Remembered(0, old)) << "a store of an older object into a young one remembers nothing";
        if (c.rememberedByYoung) g_GC.generations[0].Remember(old);
        GCStep(c.collected);
        ASSERT_TRUE(InTable(old));
        EXPECT_EQ(old->m_markEpoch == g_GC.markEpoch, c.marked);
        EXPECT_EQ(holder->m_markEpoch, g_GC.markEpoch);
        LetGo(global, "holder");
        GCCollectAll();
    }
}

namespace {
// A holder that marks the object its value names without tracing it (GCMarkValueThisOnly), as a
// holder that only keeps its entries' objects from being freed does.
class ThisOnlyHolder : public KQObjectBase {
public:
    ThisOnlyHolder() : KQObjectBase(0, VALUE_UNSET) {
        m_freeDeletes = true;
        held.kind = VALUE_UNDEFINED;
        EnterCollector(OBJECT_KIND_CONTAINER);
    }
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override {
        if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
        GCMarkValueThisOnly(&held);
        return true;
    }
    void Free(bool keepSmallMap) override {
        KQObjectBase::Free(keepSmallMap);
        delete this;
    }
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override {
        FreeContents(keepSmallMap, deferred);
        if (deferred)
            deferred->AddArray(this);
        else
            delete this;
    }
    RValue held{};
};
}  // namespace

TEST_F(Marking, AnObjectMarkedWhileItsEntryWaitedLeavesTheQueueUngrayAndIsTracedByTheNextCollection) {
    // An array holds a holder and then a struct; the holder's marking marks the struct alone while
    // the struct's entry waits behind it in the queue. That entry is passed by, and the struct must
    // come out of the collection ungray: the next collection (the holder then names nothing) would
    // otherwise take it for queued already, and free it and what it holds while the array still
    // holds it.
    auto* holder = new ThisOnlyHolder();
    KQObjectBase* item = NewPlain();
    KQObjectBase* child = NewPlain();
    item->AddObject("child", child, 0);
    holder->held = ObjectValue(item);
    auto* pair = new RefDynamicArrayOfRValue(2);
    StoreItem(pair, 0, ObjectValue(holder));
    StoreItem(pair, 1, ObjectValue(item));
    Hold(global, "pair", ArrayValue(pair));
    Hold(global, "child", ObjectValue(child));  // the first collection does not trace the item
    GCCollectAll();
    ASSERT_TRUE(InTable(item));
    EXPECT_EQ(item->m_markEpoch, g_GC.markEpoch);
    EXPECT_EQ(item->m_flags & OBJFLAG_GRAY, 0u);
    holder->held = RValue{};
    holder->held.kind = VALUE_UNDEFINED;
    LetGo(global, "child");
    GCCollectAll();
    ASSERT_TRUE(InTable(item));
    ASSERT_TRUE(InTable(child));
    EXPECT_EQ(item->m_markEpoch, g_GC.markEpoch);
    EXPECT_EQ(child->m_markEpoch, g_GC.markEpoch);
    LetGo(global, "pair");
    GCCollectAll();
}
