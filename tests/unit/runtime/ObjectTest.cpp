#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

namespace {

// A private table so the global one (and objects of other tests) stay untouched.
struct TableFixture : ::testing::Test {
    GCObjectTable table;
    std::vector<KQObjectBase*> objs;
    void SetUp() override { GCObjectTable_Init(&table, 128); }
    void TearDown() override {
        for (KQObjectBase* o : objs) {
            o->m_tableSlot = -1;
            delete o;
        }
        GCObjectTable_Release(&table);
    }
    int32_t Alloc() {
        auto* o = new KQObjectBase(0, VALUE_UNSET);
        objs.push_back(o);
        return GCAllocObjectSlot(&table, o);
    }
};

}  // namespace

TEST_F(TableFixture, FirstObjectsTakeSlotsFromZero) {
    EXPECT_EQ(table.capacity, 128);
    EXPECT_EQ(Alloc(), 0);
    EXPECT_EQ(Alloc(), 1);
    EXPECT_EQ(Alloc(), 2);
    EXPECT_EQ(table.liveCount, 3);
}

TEST_F(TableFixture, The129thLiveObjectGrowsTheTableTo192) {
    for (int i = 0; i < 128; ++i) ASSERT_EQ(Alloc(), i);
    EXPECT_EQ(table.capacity, 128);
    EXPECT_EQ(Alloc(), 128);  // the lowest new index is on top of the free stack
    EXPECT_EQ(table.capacity, 192);
}

TEST_F(TableFixture, EachSlotCarriesItsObjectsGenerationAndAnEmptyOneNone) {
    for (int i = 0; i < 3; ++i) Alloc();
    GCSetNewObjectGeneration(4);  // as while the data file loads
    const int32_t loaded = Alloc();
    GCSetNewObjectGeneration(0);
    EXPECT_EQ(table.generations[0], 0);
    EXPECT_EQ(table.generations[loaded], 4);
    EXPECT_EQ(table.generations[5], kNoGeneration);
    GCObjectTable_RemoveFrom(&table, objs[1]);
    EXPECT_EQ(table.generations[1], kNoGeneration);
    // Grown slots start empty too.
    for (int i = 0; i < 200; ++i) Alloc();
    ASSERT_GT(table.capacity, 128);
    EXPECT_EQ(table.generations[table.capacity - 1], kNoGeneration);
    EXPECT_EQ(table.generations[150], 0);
}

TEST_F(TableFixture, LeavingTheTablePushesTheIndexForTheNextObject) {
    for (int i = 0; i < 4; ++i) Alloc();
    GCObjectTable_RemoveFrom(&table, objs[2]);
    EXPECT_EQ(objs[2]->m_tableSlot, -1);
    EXPECT_EQ(table.objects[2], nullptr);
    EXPECT_EQ(table.liveCount, 3);
    EXPECT_EQ(Alloc(), 2);
    EXPECT_EQ(Alloc(), 4);
}

// A long churn at a nearly full table (objects leave at low slots, new ones arrive) reuses the
// freed slots without growing.
TEST_F(TableFixture, ChurnReusesFreedSlots) {
    for (int i = 0; i < 127; ++i) Alloc();
    for (int round = 0; round < 10000; ++round) {
        KQObjectBase* leaving = table.objects[round % 127];
        ASSERT_NE(leaving, nullptr);
        GCObjectTable_RemoveFrom(&table, leaving);
        ASSERT_EQ(Alloc(), round % 127);
    }
    EXPECT_EQ(table.capacity, 128);
    EXPECT_EQ(Alloc(), 127);
    EXPECT_EQ(table.liveCount, 128);
    EXPECT_EQ(table.capacity, 128);
}

// ---- recycling ----

TEST(ObjectRecycling, ShellsReturnPerKindAndKeepTheirSlotCapacity) {
    KQObjectBase* plain = NewScriptObject(8, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    ASSERT_NE(plain->m_slots, nullptr);
    EXPECT_EQ(plain->m_slotCapacity, 8);
    EXPECT_GE(plain->m_tableSlot, 0);
    int32_t plainsBefore = KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN);
    int32_t accessorsBefore = KQObjectBase_RecycledCount(OBJECT_KIND_ACCESSOR);
    plain->SetClassName("X");
    plain->FreeNow(true);
    EXPECT_EQ(plain->m_tableSlot, -1);
    EXPECT_EQ(KQObjectBase_RecycleHead(OBJECT_KIND_PLAIN), plain);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), plainsBefore + 1);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_ACCESSOR), accessorsBefore);
    EXPECT_EQ(plain->ClassName(), nullptr);
    EXPECT_EQ(plain->m_flags, uint32_t(OBJFLAG_EXTENSIBLE));

    // An accessor request does not take the plain shell.
    KQObjectBase* acc = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    EXPECT_NE(acc, plain);

    KQObjectBase* again = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    EXPECT_EQ(again, plain);
    EXPECT_EQ(again->m_slotCapacity, 8);  // larger than the request: kept
    EXPECT_EQ(again->m_slotCount, 2);
    EXPECT_EQ(again->m_slots[0].kind, uint32_t(VALUE_UNSET));
    EXPECT_GE(again->m_tableSlot, 0);
    again->FreeNow(false);
    acc->FreeNow(false);
}

TEST(ObjectRecycling, ReusedShellAsStructLosesItsSlotArray) {
    KQObjectBase* o = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    o->FreeNow(true);
    KQObjectBase* s = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    ASSERT_EQ(s, o);
    EXPECT_EQ(s->m_slots, nullptr);  // members of a struct live in its map
    RValue* cell = s->GetPropertyRef(2);
    EXPECT_NE(cell, nullptr);
    EXPECT_NE(s->m_propertyMap, nullptr);
    s->FreeNow(false);
}

// A holder's last release frees an array whose count was never raised, its shell and items kept
// for the next one; an array whose count was ever raised (a copy was made) stays for the
// collector, whatever its count.
TEST(ObjectRecycling, ALastReleaseFreesOnlyAnArrayThatNeverHadASecondHolder) {
    const int32_t live = g_ObjectTable.liveCount;
    RefDynamicArrayOfRValue* a = Array_NewSole();
    EXPECT_EQ(a->m_refCount, 1);
    a->SetLength(3);
    RValue_SetString(&a->m_items[1], "text");
    a->m_owner = 7;
    EXPECT_EQ(g_ObjectTable.liveCount, live + 1);
    Array_ReleaseFinal(a);
    EXPECT_EQ(g_ObjectTable.liveCount, live);
    EXPECT_EQ(a->m_tableSlot, -1);

    RefDynamicArrayOfRValue* again = Array_NewSole();
    ASSERT_EQ(again, a);  // the kept shell, as new
    EXPECT_GE(again->m_tableSlot, 0);
    EXPECT_EQ(again->m_length, 0);
    EXPECT_EQ(again->m_refCount, 1);
    EXPECT_EQ(again->m_owner, 0);
    EXPECT_GE(again->m_itemCapacity, 3);  // its item block kept
    again->SetLength(2);
    EXPECT_EQ(RValue_Kind(&again->m_items[1]), uint32_t(VALUE_UNDEFINED));

    // Copied once and the copy released: the count is 1 again, but the array is no longer sure
    // to have had one holder at a time.
    RValue held;
    held.pRefArray = again;
    held.flags = 0;
    held.kind = VALUE_ARRAY;
    RValue copy;
    RValue_AddRef(&copy, &held);
    copy.flags = 0;
    copy.kind = VALUE_ARRAY;
    RValue_Free(&copy);
    EXPECT_EQ(again->m_refCount, 1);
    Array_ReleaseFinal(again);
    EXPECT_EQ(again->m_refCount, 0);
    EXPECT_GE(again->m_tableSlot, 0);
    EXPECT_EQ(g_ObjectTable.liveCount, live + 1);
    again->FreeNow(true);
    EXPECT_EQ(g_ObjectTable.liveCount, live);
}

// A release that brings an array's count to 0 lists it, and the list's free takes the arrays still
// at 0 (a holder found again keeps one); an array with an element reference, or met while the
// collector works, is never listed; a listed array deleted otherwise leaves the list.
TEST(ObjectRecycling, TheZeroCountListFreesOnlyArraysStillUnheld) {
    Array_ForgetZeroCounted();  // what earlier tests' releases listed
    const int32_t live = g_ObjectTable.liveCount;
    auto release = [](RefDynamicArrayOfRValue* a) {
        RValue v;
        v.pRefArray = a;
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        RValue_Free(&v);
    };
    RefDynamicArrayOfRValue* a = Array_NewSole();
    RefDynamicArrayOfRValue* held = Array_NewSole();
    RefDynamicArrayOfRValue* referenced = Array_NewSole();
    held->IncRef();
    referenced->m_arrayFlags |= kArrayElementReferenced;
    a->SetLength(1);
    held->SetLength(1);
    a->m_items[0].pRefArray = held;  // a holds held (the count IncRef gave it)
    a->m_items[0].kind = VALUE_ARRAY;
    release(held);                   // 2 -> 1: not listed
    release(referenced);
    EXPECT_EQ(g_ArrayZeroCount, 0);
    release(a);
    EXPECT_EQ(g_ArrayZeroCount, 1);
    Array_FreeZeroCounted();  // a goes, and held with it (its count reached 0 in a's release)
    EXPECT_EQ(g_ArrayZeroCount, 0);
    EXPECT_EQ(g_ObjectTable.liveCount, live + 1);  // only the referenced one is left
    EXPECT_EQ(referenced->m_tableSlot >= 0, true);
    referenced->FreeNow(true);

    // Listed, then a holder takes it again: not freed.
    RefDynamicArrayOfRValue* back = Array_NewSole();
    release(back);
    back->IncRef();
    Array_FreeZeroCounted();
    EXPECT_GE(back->m_tableSlot, 0);
    EXPECT_EQ(back->m_arrayFlags & kArrayZeroListed, 0u);
    // Listed and then deleted by another way: the list forgets it.
    release(back);
    EXPECT_EQ(g_ArrayZeroCount, 1);
    back->FreeNow(true);
    EXPECT_EQ(g_ArrayZeroCount, 0);
    Array_FreeZeroCounted();

    // While the collector works, the list is empty and takes nothing.
    RefDynamicArrayOfRValue* late = Array_NewSole();
    RefDynamicArrayOfRValue* early = Array_NewSole();
    release(early);
    {
        ArrayZeroListClosed closed;
        EXPECT_EQ(g_ArrayZeroCount, 0);
        EXPECT_EQ(early->m_arrayFlags & kArrayZeroListed, 0u);
        release(late);
        EXPECT_EQ(g_ArrayZeroCount, 0);
    }
    Array_FreeZeroCounted();
    EXPECT_EQ(g_ObjectTable.liveCount, live + 2);  // left to the collector
    early->FreeNow(true);
    late->FreeNow(true);
    EXPECT_EQ(g_ObjectTable.liveCount, live);
}

namespace {
int g_functionDeletes = 0;
struct CountedFunction : CScriptRef {
    CountedFunction() : CScriptRef(0, VALUE_UNSET) {}
    ~CountedFunction() override { ++g_functionDeletes; }
};
}  // namespace

TEST(ObjectRecycling, FreeNowDeletesAFunctionObject) {
    int32_t before = KQObjectBase_RecycledCount(OBJECT_KIND_FUNCTION);
    int32_t live = g_ObjectTable.liveCount;
    auto* fn = new CountedFunction;
    EXPECT_EQ(fn->m_objectKind, OBJECT_KIND_FUNCTION);
    EXPECT_EQ(g_ObjectTable.liveCount, live + 1);
    g_functionDeletes = 0;
    fn->FreeNow(true);
    EXPECT_EQ(g_functionDeletes, 1);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_FUNCTION), before);
    EXPECT_EQ(g_ObjectTable.liveCount, live);
}

TEST(ObjectRecycling, BareObjectOfAnUnrecycledKindIsDeleted) {
    int32_t live = g_ObjectTable.liveCount;
    int32_t before = KQObjectBase_RecycledCount(OBJECT_KIND_INSTANCE);
    KQObjectBase* store = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_INSTANCE, true);
    store->FreeNow(false);
    EXPECT_EQ(g_ObjectTable.liveCount, live);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_INSTANCE), before);
}

// ---- dispose ----

namespace {
struct DisposeCall {
    KQObjectBase* self;
    void* function;  // the called value's object (the value itself lives only for the call)
    int argc;
    double xAtCall;
};
std::vector<DisposeCall> g_calls;

int RecordCall(RValue* result, KQObjectBase* self, const RValue* function, int argc, RValue*) {
    RValue* x = self->GetPropertyRefByName("x");
    g_calls.push_back({self, function ? static_cast<void*>(function->pObj) : nullptr, argc, x && RValue_Kind(x) == VALUE_REAL ? x->val : -1});
    if (result) RValue_SetUndefined(result);
    return 0;
}

struct DisposeFixture : ::testing::Test {
    void SetUp() override {
        g_calls.clear();
        g_RuntimeServices.callFunction = RecordCall;
        g_RuntimeGameRunning = true;
    }
    void TearDown() override {
        g_RuntimeGameRunning = false;
        RuntimeServices_SetDefaults();
    }
};
}  // namespace

// Outside a running game (before the start, and at shutdown, when the scripts are gone) no
// dispose is looked up, so none runs.
TEST_F(DisposeFixture, NoDisposeRunsOutsideARunningGame) {
    g_RuntimeGameRunning = false;
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    obj->AddObject("dispose", NewNativeFunctionObject(nullptr), 0);
    obj->FreeNow(false);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(DisposeFixture, CallableDisposeOnThePrototypeRunsBeforeTheContentsGo) {
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    CScriptRef* fn = NewNativeFunctionObject(nullptr);
    proto->AddObject("dispose", fn, 6);
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    obj->SetPrototype(proto);
    obj->AddReal("x", 5.0, 0);
    obj->FreeNow(false);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].self, obj);
    EXPECT_EQ(g_calls[0].function, static_cast<void*>(fn));
    EXPECT_EQ(g_calls[0].argc, 0);
    EXPECT_EQ(g_calls[0].xAtCall, 5.0);
    proto->FreeNow(false);
    fn->FreeNow(false);
}

TEST_F(DisposeFixture, NoCallWithoutACallableDisposeOrWithASlotArray) {
    KQObjectBase* notCallable = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    notCallable->AddReal("dispose", 1.0, 0);
    notCallable->FreeNow(false);

    CScriptRef* fn = NewNativeFunctionObject(nullptr);
    KQObjectBase* withSlots = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    withSlots->AddObject("dispose", fn, 0);  // into the map: "dispose" has a large id
    withSlots->FreeNow(false);

    KQObjectBase* other = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    other->AddObject("dispose", fn, 0);
    other->FreeNow(false);
    EXPECT_TRUE(g_calls.empty());
    fn->FreeNow(false);
}

// ---- weak references ----

namespace {
std::vector<std::string> g_errors;
void RecordError(const char* message) { g_errors.push_back(message); }

RValue ReadRef(CWeakRef* w, int32_t index = kNoArrayIndex) {
    RValue* cell = w->GetPropertyRefByName("ref");
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNDEFINED;
    if (cell && RValue_Kind(cell) == VALUE_OBJECT) PropertyObject_Get(cell->pObj, index, &out);
    return out;
}
}  // namespace

TEST(WeakRef, RefReadsTheTargetUntilItIsReleased) {
    auto* w = new CWeakRef;
    EXPECT_STREQ(w->ClassName(), "WeakRef");
    EXPECT_EQ(w->m_objectKind, OBJECT_KIND_WEAKREF);
    EXPECT_EQ(w->m_prototype, Runtime_SharedStructPrototype());
    KQObjectBase* target = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    w->SetTarget(target);
    RValue r = ReadRef(w);
    EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(r.pObj, target);

    target->FreeNow(false);
    EXPECT_EQ(w->m_target, nullptr);
    r = ReadRef(w);
    EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED));

    g_errors.clear();
    g_pRaiseRuntimeError = RecordError;
    ReadRef(w, 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "trying to index a property which is not an array");
    w->FreeNow(false);
}

TEST(WeakRef, FreedWeakRefLeavesItsLivingTargetsList) {
    KQObjectBase* target = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    auto* a = new CWeakRef;
    auto* b = new CWeakRef;
    a->SetTarget(target);
    b->SetTarget(target);
    ASSERT_EQ(target->WeakRefCount(), 2);
    a->FreeNow(false);
    ASSERT_EQ(target->WeakRefCount(), 1);
    EXPECT_EQ(target->WeakRefs()[0], b);
    delete b;
    EXPECT_EQ(target->WeakRefCount(), 0);
    target->FreeNow(false);  // clears no dangling weak reference
}

TEST(WeakRef, RetargetingMovesTheEntry) {
    KQObjectBase* t1 = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* t2 = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    auto* w = new CWeakRef;
    w->SetTarget(t1);
    w->SetTarget(t2);
    EXPECT_EQ(t1->WeakRefCount(), 0);
    EXPECT_EQ(t2->WeakRefCount(), 1);
    w->FreeNow(false);
    t1->FreeNow(false);
    t2->FreeNow(false);
}

// ---- object container ----

TEST(ObjectContainer, ShrinksBelowAQuarterFull) {
    GCContainer_Create();
    uint32_t base = GCContainer_Count();
    std::vector<KQObjectBase*> held;
    // Fill to exactly 21 entries in a fresh-sized set of 64 slots.
    while (GCContainer_Count() < 21) {
        held.push_back(NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
        GCContainer_Add(held.back());
    }
    ASSERT_EQ(GCContainer_SlotCount(), 64u);
    size_t next = 0;
    while (GCContainer_Count() > 16) GCContainer_Remove(held[next++]);
    EXPECT_EQ(GCContainer_SlotCount(), 64u);  // 16 entries: 64 is not more than 4 x 16
    GCContainer_Remove(held[next++]);
    EXPECT_EQ(GCContainer_Count(), 15u);
    EXPECT_EQ(GCContainer_SlotCount(), 32u);
    for (size_t i = next; i < held.size(); ++i) EXPECT_TRUE(GCContainer_Contains(held[i]));
    for (size_t i = next; i < held.size(); ++i) GCContainer_Remove(held[i]);
    for (KQObjectBase* o : held) o->FreeNow(false);
    GCContainer_Remove(nullptr);
    EXPECT_EQ(GCContainer_Count(), base);
}

// ---- plain structs ----

TEST(PlainStruct, MakeStructObjectSharesTheObjectPrototype) {
    GCContainer_Create();
    KQObjectBase* a = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* b = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(a);
    MakeStructObject(b);
    EXPECT_STREQ(a->ClassName(), "Object");
    ASSERT_NE(a->m_prototype, nullptr);
    EXPECT_EQ(a->m_prototype, b->m_prototype);
    KQObjectBase* proto = a->m_prototype;
    EXPECT_STREQ(proto->ClassName(), "[[Object]]");
    EXPECT_EQ(proto->m_prototype, nullptr);
    EXPECT_TRUE(GCContainer_Contains(proto));
    RValue* toString = proto->GetPropertyRefByName("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_TRUE(RValue_IsFunctionObject(toString));
    EXPECT_EQ(toString->flags, 6u);

    a->AddReal("score", 12.0, 7);
    RValue text;
    text.v64 = 0;
    text.flags = 0;
    text.kind = VALUE_UNDEFINED;
    auto* fn = static_cast<CScriptRef*>(toString->pObj);
    fn->m_nativeFunction(text, reinterpret_cast<CInstance*>(a), nullptr, 0, nullptr);
    ASSERT_EQ(RValue_Kind(&text), uint32_t(VALUE_STRING));
    EXPECT_STREQ(text.pRefString->Text(), "{ score : 12 }");
    fn->m_nativeFunction(text, reinterpret_cast<CInstance*>(b), nullptr, 0, nullptr);
    EXPECT_STREQ(text.pRefString->Text(), "{  }");

    a->AddObject("self", a, 7);  // a struct that contains itself
    a->GetPropertyRefByName("score")->kind = VALUE_UNSET;
    fn->m_nativeFunction(text, reinterpret_cast<CInstance*>(a), nullptr, 0, nullptr);
    EXPECT_STREQ(text.pRefString->Text(), "{ self : \"Warning: recursive struct found\" }");
    RValue_Free(&text);
    a->FreeNow(false);
    b->FreeNow(false);
}

// A class's accessors live on its shared prototype without a store of their own: written as text,
// a struct of the class has them read it (no accessor is handed nothing to read).
namespace {
const KQObjectBase* g_textReceiver = nullptr;
bool ReadWhetherReceiver(void* store, int32_t, RValue* out) {
    RValue_SetReal(out, store && store == g_textReceiver ? 1.0 : 0.0);
    return true;
}
}  // namespace

TEST(PlainStruct, TextOfAClassStructReadsThePrototypesAccessorsForIt) {
    GCContainer_Create();
    KQObjectBase* prototype = nullptr;
    const BuiltinPropertyRow rows[] = {
        {"mine", reinterpret_cast<BuiltinHandler>(reinterpret_cast<void*>(&ReadWhetherReceiver)), nullptr}};
    KQObjectBase* a = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* b = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    a->SetupBuiltinClass(&prototype, "Thing", "ThingPrototype", rows, 1);
    b->SetupBuiltinClass(&prototype, "Thing", "ThingPrototype", rows, 1);
    RValue text{};
    text.kind = VALUE_UNDEFINED;
    for (KQObjectBase* obj : {a, b}) {
        g_textReceiver = obj;
        StructToStringWithPrototypes(text, reinterpret_cast<CInstance*>(obj), nullptr, 0, nullptr);
        ASSERT_EQ(RValue_Kind(&text), uint32_t(VALUE_STRING));
        EXPECT_NE(std::string(text.pRefString->Text()).find("mine : 1"), std::string::npos) << text.pRefString->Text();
    }
    g_textReceiver = nullptr;
    RValue_Free(&text);
    a->FreeNow(false);
    b->FreeNow(false);
    GCContainer_Remove(prototype);
}

// ---- property hook sets ----

namespace {
void HookGetA(KQObjectBase*, RValue*, const char*) {}
void HookGetB(KQObjectBase*, RValue*, const char*) {}
void HookDelete(KQObjectBase*, RValue*, const char*, bool) {}
int HookDefine(KQObjectBase*, const char*, RValue*, bool) { return 0; }
}  // namespace

TEST(PropertyHookSets, EachObjectReadsBackItsOwnSetAndEqualSetsShareOneRecord) {
    struct Case {
        GetOwnPropertyHook getOwn;
        DeletePropertyHook del;
        DefineOwnPropertyHook define;
    };
    const Case cases[] = {
        {HookGetA, HookDelete, HookDefine}, {HookGetB, HookDelete, HookDefine}, {HookGetA, nullptr, nullptr},
        {nullptr, HookDelete, nullptr},     {nullptr, nullptr, HookDefine},     {HookGetB, nullptr, HookDefine},
    };
    std::vector<KQObjectBase*> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(made.size());
        KQObjectBase* a = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        KQObjectBase* b = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        a->SetHooks(c.getOwn, c.del, c.define);
        b->SetHooks(c.getOwn, c.del, c.define);
        EXPECT_EQ(a->GetOwnHook(), c.getOwn);
        EXPECT_EQ(a->DeleteHook(), c.del);
        EXPECT_EQ(a->DefineHook(), c.define);
        EXPECT_EQ(a->Hooks(), b->Hooks());
        // Every earlier case is a different set, held in a different record.
        for (KQObjectBase* earlier : made) EXPECT_NE(earlier->Hooks(), a->Hooks());
        made.push_back(a);
        b->FreeNow(false);
    }
    for (KQObjectBase* o : made) o->FreeNow(false);
}

TEST(PropertyHookSets, ChangingOneHookKeepsTheOthersAndNoHooksIsNoRecord) {
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    EXPECT_EQ(obj->Hooks(), nullptr);
    obj->SetHooks(HookGetA, HookDelete, HookDefine);
    const PropertyHooks* before = obj->Hooks();
    obj->SetGetOwnHook(HookGetB);
    EXPECT_EQ(obj->GetOwnHook(), HookGetB);
    EXPECT_EQ(obj->DeleteHook(), HookDelete);
    EXPECT_EQ(obj->DefineHook(), HookDefine);
    // The shared record of the first set is untouched (other objects hold it).
    EXPECT_EQ(before->getOwn, HookGetA);
    obj->SetHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(obj->Hooks(), nullptr);
    EXPECT_EQ(obj->GetOwnHook(), nullptr);
    // A released shell comes back without hooks.
    obj->SetHooks(HookGetA, nullptr, nullptr);
    obj->FreeNow(false);
    KQObjectBase* again = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    EXPECT_EQ(again->Hooks(), nullptr);
    again->FreeNow(false);
}

// A check inside a child process: each failure is told on stderr with its index and counted for
// the child's exit status.
namespace {
struct ChildChecks {
    int failures = 0;
    void operator()(bool ok, const char* what, int i) {
        if (ok) return;
        std::fprintf(stderr, "%s at %d\n", what, i);
        ++failures;
    }
};
}  // namespace

// Class names are kept as numbers of a process-wide list with the names past its room in the
// object's side record: every object reads back the very pointer it was given (names of equal
// text at other addresses included), and the side record goes once it holds nothing. Run in a
// child process: the names fill the list for good.
TEST(ClassNames, EachObjectReadsBackItsOwnNamePastTheNumberedOnes) {
    EXPECT_EXIT(
        {
            ChildChecks check;
            constexpr int kNames = 300;
            static std::string names[kNames];
            std::vector<KQObjectBase*> made;
            for (int i = 0; i < kNames; ++i) {
                names[i] = "Same";
                KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
                obj->SetClassName(names[i].c_str());
                made.push_back(obj);
            }
            for (int i = 0; i < kNames; ++i) check(made[i]->ClassName() == names[i].c_str(), "name", i);
            // The last names lie in the side record: a numbered name, or none, drops it.
            KQObjectBase* last = made.back();
            check(last->m_extras != nullptr, "a side record for a name past the list", 0);
            int numbered = 0;
            while (numbered < kNames && made[numbered]->m_extras) ++numbered;
            check(numbered < kNames - 1, "numbered names", numbered);
            last->SetClassName(names[numbered].c_str());
            check(last->m_extras == nullptr && last->ClassName() == names[numbered].c_str(), "numbered again",
                  0);
            // "Object" has its number however full the list: a struct's set-up takes it, and an
            // object whose name lay in the side record drops the record for it.
            KQObjectBase* plain = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            MakeStructObject(plain);
            check(!plain->m_extras && plain->ClassName() && !std::strcmp(plain->ClassName(), "Object"),
                  "plain", 0);
            last->SetClassName(names[kNames - 1].c_str());
            last->SetObjectClassName();
            check(!last->m_extras && last->ClassName() == plain->ClassName(), "Object past the list", 0);
            last->SetClassName(names[kNames - 1].c_str());
            last->SetClassName(plain->ClassName());
            check(!last->m_extras && last->m_classNameNumber == KQObjectBase::kObjectClassNumber,
                  "Object by its pointer past the list", 0);
            last->SetClassName(names[kNames - 1].c_str());
            last->SetClassName(nullptr);
            check(last->m_extras == nullptr && last->ClassName() == nullptr, "no name", 0);
            // A released shell comes back nameless, with no side record.
            made[kNames - 2]->FreeNow(false);
            KQObjectBase* again = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            check(again == made[kNames - 2] && !again->ClassName() && !again->m_extras, "shell", 0);
            std::fflush(stderr);
            std::_Exit(check.failures);
        },
        ::testing::ExitedWithCode(0), "");
}

// A scope's outer link lives in the side record, made by the first link and gone with the last;
// a released struct comes back without one.
TEST(ScopeLinks, TheOuterScopeIsKeptUntilClearedOrReleased) {
    KQObjectBase* outer = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* scope = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    EXPECT_EQ(scope->OuterScope(), nullptr);
    scope->SetOuterScope(outer);
    EXPECT_EQ(scope->OuterScope(), outer);
    EXPECT_EQ(scope->m_prototype, nullptr);
    scope->SetOuterScope(nullptr);
    EXPECT_EQ(scope->OuterScope(), nullptr);
    EXPECT_EQ(scope->m_extras, nullptr);
    scope->SetOuterScope(outer);
    scope->FreeNow(false);
    KQObjectBase* again = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    ASSERT_EQ(again, scope);
    EXPECT_EQ(again->OuterScope(), nullptr);
    EXPECT_EQ(again->m_extras, nullptr);
    again->FreeNow(false);
    outer->FreeNow(false);
}

// A game's class names go with it (ClassNames_ResetGame) and the engine's stay: games one after
// another in one process each have the whole list, however many names each gives. Run in a child
// process: the reset forgets the names of every game's object alive in this one.
TEST(ClassNames, AGamesNamesGoWithItAndTheEnginesStay) {
    EXPECT_EXIT(
        {
            ChildChecks check;
            static const char kEngine[] = "EngineClass";
            KQObjectBase* engine = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
            engine->SetClassName(kEngine);
            constexpr int kGames = 3;
            constexpr int kNames = 200;
            static std::string names[kGames][kNames];
            for (int g = 0; g < kGames; ++g) {
                const uint32_t generation = g_ClassNamesGeneration;
                std::vector<KQObjectBase*> made;
                for (int i = 0; i < kNames; ++i) {
                    names[g][i] = "Same";
                    const char* name = names[g][i].c_str();
                    const uint8_t number = ClassNames_GameNumber(name);
                    check(number == ClassNames_GameNumber(name), "one number per name", i);
                    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
                    obj->SetGameClassName(name, number);
                    made.push_back(obj);
                }
                for (int i = 0; i < kNames; ++i) {
                    check(made[i]->ClassName() == names[g][i].c_str(), "the game's name", g * 1000 + i);
                    check(made[i]->m_extras == nullptr, "a numbered name", g * 1000 + i);
                }
                for (KQObjectBase* obj : made) obj->FreeNow(false);
                ClassNames_ResetGame();
                check(g_ClassNamesGeneration != generation, "a new generation", g);
                check(engine->ClassName() == kEngine, "the engine's name", g);
                KQObjectBase* again = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
                again->SetClassName(kEngine);
                check(again->m_classNameNumber == engine->m_classNameNumber, "the engine's number", g);
                // "Object" keeps its number through each reset, given by its pointer too.
                MakeStructObject(again);
                check(again->m_classNameNumber == KQObjectBase::kObjectClassNumber && again->ClassName() &&
                          !std::strcmp(again->ClassName(), "Object"),
                      "a struct's class", g);
                const char* object = again->ClassName();
                again->SetClassName(kEngine);
                again->SetClassName(object);
                check(again->m_classNameNumber == KQObjectBase::kObjectClassNumber, "Object's number", g);
                again->FreeNow(false);
            }
            std::fflush(stderr);
            std::_Exit(check.failures);
        },
        ::testing::ExitedWithCode(0), "");
}
