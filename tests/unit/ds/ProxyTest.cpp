// The collector proxy: made by the first traced value, detached by clearing, and what it keeps
// alive: an array held only by a map survives a full collection and goes once the entry goes.
#include "DsTestSupport.h"
#include "ds/DS_Text.h"
#include "runtime/GCTestSupport.h"

namespace {

struct Proxy : gctest::LoadedGame {};

// Whether the object still holds its table slot (read from the table: a freed object is not read).
bool StillIn(int32_t slot, const KQObjectBase* obj) { return g_ObjectTable.objects[slot] == obj; }

TEST_F(Proxy, MadeByTheFirstTracedValueAndDetachedByClear) {
    CDS_List l;
    RValue n = Real(1);
    l.Add(&n);
    EXPECT_EQ(l.m_proxy, nullptr);
    RValue a = Value(VALUE_ARRAY);
    a.pRefArray = new RefDynamicArrayOfRValue(0);
    RValue_AddRefArray(a.pRefArray);
    l.Add(&a);
    DS_GCProxy* proxy = l.m_proxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(GCContainer_Contains(proxy));
    l.Clear();
    EXPECT_EQ(l.m_proxy, nullptr);
    EXPECT_EQ(proxy->m_kind, -1);
    EXPECT_FALSE(GCContainer_Contains(proxy));
    RValue_Free(&a);
}

TEST_F(Proxy, AnArrayHeldOnlyByAMapSurvivesAFullCollection) {
    auto* map = new CDS_Map;
    auto* array = new RefDynamicArrayOfRValue(0);
    RValue a = Value(VALUE_ARRAY);
    a.pRefArray = array;
    RValue_AddRefArray(array);
    RValue key = Real(1);
    map->Add(&key, &a);
    RValue_Free(&a);  // the map holds the only reference now
    GCStep(4);
    GCStep(4);
    EXPECT_TRUE(gctest::InTable(array));
    const int32_t arraySlot = array->m_tableSlot;
    map->Delete(&key);
    GCStep(4);
    GCStep(4);
    EXPECT_FALSE(StillIn(arraySlot, array));
    // A destroyed container leaves a detached proxy that the next collection frees alone.
    RValue b = Value(VALUE_ARRAY);
    b.pRefArray = new RefDynamicArrayOfRValue(0);
    RValue_AddRefArray(b.pRefArray);
    map->Add(&key, &b);
    RValue_Free(&b);
    DS_GCProxy* proxy = map->m_proxy;
    const int32_t proxySlot = proxy->m_tableSlot;
    delete map;
    EXPECT_EQ(proxy->m_kind, -1);
    GCStep(4);
    GCStep(4);
    EXPECT_FALSE(StillIn(proxySlot, proxy));
}

TEST_F(Proxy, AnArrayHeldOnlyByAGridCellSurvivesAFullCollection) {
    CDS_Grid grid(2, 2);
    auto* array = new RefDynamicArrayOfRValue(0);
    RValue a = Value(VALUE_ARRAY);
    a.pRefArray = array;
    RValue_AddRefArray(array);
    grid.Store(grid.Cell(1, 1), &a);
    RValue_Free(&a);
    ASSERT_NE(grid.m_proxy, nullptr);
    GCStep(4);
    GCStep(4);
    EXPECT_TRUE(gctest::InTable(array));
    // A grid read from a text holds the arrays it made the same way.
    CDS_List list;
    ASSERT_TRUE(DsList_ReadFromString(&list, "2F010000010000000200000001000000000000000000000000000000", false));
    RefDynamicArrayOfRValue* read = list.GetItem(0)->pRefArray;
    GCStep(4);
    GCStep(4);
    EXPECT_TRUE(gctest::InTable(read));
    EXPECT_EQ(read->m_length, 1);
}

TEST_F(Proxy, QueueSlotsBeforeTheHeadAreStillMarked) {
    CDS_Queue q;
    auto* array = new RefDynamicArrayOfRValue(0);
    RValue a = Value(VALUE_ARRAY);
    a.pRefArray = array;
    RValue_AddRefArray(array);
    q.Enqueue(&a);
    RValue_Free(&a);
    RValue n = Real(2);
    q.Enqueue(&n);
    q.Dequeue();
    GCStep(4);
    GCStep(4);
    EXPECT_TRUE(gctest::InTable(array));
}

// One automatic collection of `generation`, through as many steps as it takes.
void AutomaticCollection(int32_t generation) {
    if (!g_GC.collecting) g_GC.target = generation;
    for (int step = 0; step < 100000 && (step == 0 || g_GC.collecting); ++step) GCStep(-1);
}

RValue ObjectValue(KQObjectBase* obj) {
    RValue v = Value(VALUE_OBJECT);
    v.pObj = obj;
    return v;
}

TEST_F(Proxy, AStructAddedToAnOldListOrMapComesThroughTheYoungCollections) {
    CDS_List list;
    CDS_Map map;
    RValue first = ObjectValue(gctest::NewPlain());
    RValue key0 = Real(0);
    list.Add(&first);
    map.Add(&key0, &first);
    // Three explicit collections of everything make the proxies old.
    for (int i = 0; i < 3; ++i) GCStep(4);
    ASSERT_EQ(list.m_proxy->Generation(), 3);
    ASSERT_EQ(map.m_proxy->Generation(), 3);
    // New structs, each holding another, that only the old list or map reaches.
    KQObjectBase* inList = gctest::NewPlain();
    KQObjectBase* inMap = gctest::NewPlain();
    KQObjectBase* nested[2] = {gctest::NewPlain(), gctest::NewPlain()};
    inList->AddObject("inner", nested[0], 0);
    inMap->AddObject("inner", nested[1], 0);
    RValue a = ObjectValue(inList);
    RValue b = ObjectValue(inMap);
    RValue key1 = Real(1);
    list.Add(&a);
    map.Add(&key1, &b);
    for (int32_t generation : {0, 1, 0, 2, 0, 1, 2, 3, 0, 2, 0}) {
        AutomaticCollection(generation);
        for (KQObjectBase* o : {inList, inMap, nested[0], nested[1]})
            ASSERT_TRUE(gctest::InTable(o)) << "collection of " << generation;
    }
    EXPECT_EQ(inList->Generation(), 2);
    EXPECT_EQ(list.GetItem(1)->pObj, inList);
    EXPECT_EQ(map.Find(&key1)->value.pObj, inMap);
    EXPECT_EQ(inMap->GetPropertyRefByName("inner")->pObj, nested[1]);
}

}  // namespace
