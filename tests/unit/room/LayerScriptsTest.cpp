// A layer's script values and what keeps them alive: the collector proxy made for an object value
// (kept while the layer lives, detached when it is freed) and the one layer-script instance.
#include <memory>

#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "runtime/GCTestSupport.h"
#include "runtime/Instance.h"
#include "support/BuiltinCall.h"

using namespace gctest;

namespace {

class LayerScripts : public LoadedGame {
protected:
    void SetUp() override {
        LoadedGame::SetUp();
        room = std::make_unique<CRoom>();
    }
    // Teardown runs against the order of setup: the room and its layers go first, then the shared
    // script instance, and the game last, while what they rely on still exists.
    void TearDown() override {
        room.reset();
        Layer_ReleaseScriptInstance(false);
        LoadedGame::TearDown();
    }
    // The returned value does not root its object. Until a layer stores it, a collection could
    // free it, so no test collects in between.
    static RValue Method() {
        RValue v{};
        v.pObj = NewNativeFunctionObject(NoOpHandler);
        v.kind = VALUE_OBJECT;
        return v;
    }
    // Compares addresses only and never follows obj, so it can be asked about an object that has
    // already been freed.
    static bool SlotHolds(int32_t slot, const KQObjectBase* obj) { return g_ObjectTable.objects[slot] == obj; }
    std::unique_ptr<CRoom> room;
};

TEST_F(LayerScripts, AMethodMakesTheProxyWhichStaysAndKeepsTheMethodAlive) {
    CLayer* layer = Layer_Create(room.get(), 0, "L");
    RValue method = Method();
    // The slot is noted while the method is surely alive; reading it from the object after a
    // collection would touch freed memory.
    const int32_t slot = method.pObj->m_tableSlot;
    layer->SetBeginScript(&method);
    Layer_GCProxy* proxy = layer->m_gcProxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->m_objectKind, int32_t(OBJECT_KIND_CONTAINER));
    EXPECT_TRUE(GCContainer_Contains(proxy));
    EXPECT_TRUE(layer->HasBeginScript());
    GCCollectAll();
    // The test holds the method only through the layer, so its survival shows that the collector
    // reaches it by way of the proxy.
    EXPECT_TRUE(SlotHolds(slot, method.pObj));
    // A script index afterwards keeps the proxy; the method is then left to the collector.
    RValue index = ArgReal(2);
    layer->SetBeginScript(&index);
    EXPECT_EQ(layer->m_gcProxy, proxy);
    GCCollectAll();
    EXPECT_FALSE(SlotHolds(slot, method.pObj));
    EXPECT_TRUE(GCContainer_Contains(proxy));
}

TEST_F(LayerScripts, NumbersMakeNoProxyAndNameAScriptFromZero) {
    struct Case {
        double value;
        bool names;
    };
    // Zero is a valid script index, so the limit lies between -1 and 0. Negative numbers are
    // stored as they are but name nothing.
    const Case cases[] = {{-1, false}, {0, true}, {7, true}, {-3, false}};
    CLayer* layer = Layer_Create(room.get(), 0, "L");
    for (const Case& c : cases) {
        RValue v = ArgReal(c.value);
        layer->SetEndScript(&v);
        layer->SetEffect(&v);
        EXPECT_EQ(layer->HasEndScript(), c.names) << c.value;
    }
    EXPECT_EQ(layer->m_gcProxy, nullptr);
    // Neither a text nor a plain struct is a script reference: nothing is stored.
    RValue text = ArgText("scr");
    EXPECT_THROW(layer->SetBeginScript(&text), KQTXLException);
    RValue plain{};
    plain.pObj = NewPlain();
    plain.kind = VALUE_OBJECT;
    EXPECT_THROW(layer->SetEndScript(&plain), KQTXLException);
    // The begin script was never set and keeps its default. The end script still holds -3 from the
    // last case of the loop: a rejected value leaves the old one in place.
    EXPECT_EQ(layer->m_beginScript.val, -1.0);
    EXPECT_EQ(layer->m_endScript.val, -3.0);
    EXPECT_EQ(layer->m_gcProxy, nullptr);
    // The text value owns its string and must be freed by hand, while the plain object is left to
    // the collector.
    RValue_Free(&text);
}

TEST_F(LayerScripts, AFreedLayersProxyIsDetachedAndCollectedOnEitherThread) {
    // Both collector modes must give the same result, so the whole sequence runs once for each.
    for (bool threaded : {false, true}) {
        GCSetMultithreaded(threaded);
        CLayer* layer = Layer_Create(room.get(), 0, "L");
        RValue method = Method();
        const int32_t methodSlot = method.pObj->m_tableSlot;
        layer->SetEffect(&method);
        Layer_GCProxy* proxy = layer->m_gcProxy;
        ASSERT_NE(proxy, nullptr);
        // Both slots have to be read before the collection, after which neither object may be
        // touched.
        const int32_t proxySlot = proxy->m_tableSlot;
        Layer_Destroy(room.get(), layer->m_id);
        // Destroying the layer only cuts the link and takes the proxy out of the container. The
        // proxy object itself remains until the next collection, so it can still be read here.
        EXPECT_EQ(proxy->m_pLayer, nullptr) << threaded;
        EXPECT_FALSE(GCContainer_Contains(proxy)) << threaded;
        GCCollectAll();
        EXPECT_FALSE(SlotHolds(proxySlot, proxy)) << threaded;
        // The method was reachable only through the proxy, so one collection is enough for both.
        EXPECT_FALSE(SlotHolds(methodSlot, method.pObj)) << threaded;
    }
}

TEST_F(LayerScripts, LayersShareOneScriptInstanceRootedUntilRoomEnd) {
    CLayer* a = Layer_Create(room.get(), 0, "a");
    CLayer* b = Layer_Create(room.get(), 1, "b");
    RValue zero = ArgReal(0);
    RValue method = Method();
    a->SetBeginScript(&zero);
    // Setting a script does not create the instance; noting the layer does. The number 0 already
    // counts as a script.
    Layer_NoteScripts(a);
    CInstance* inst = Layer_GetScriptInstance();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->m_id, 0);
    b->SetEndScript(&method);
    Layer_NoteScripts(b);
    // The second layer finds the instance already there and shares it.
    EXPECT_EQ(Layer_GetScriptInstance(), inst);
    const int32_t slot = inst->m_tableSlot;
    GCCollectAll();
    EXPECT_TRUE(SlotHolds(slot, inst));
    // With the collector on, room end only forgets it; the next collection frees it.
    Layer_ReleaseRoomElements(room.get());
    EXPECT_EQ(Layer_GetScriptInstance(), nullptr);
    // The pointer is cleared at once, but the object still occupies its slot, so forgetting it and
    // freeing it are two separate steps.
    EXPECT_TRUE(SlotHolds(slot, inst));
    GCCollectAll();
    EXPECT_FALSE(SlotHolds(slot, inst));
    // With it off, room end deletes it at once.
    GCSetAutomatic(false);
    Layer_NoteScripts(a);
    // After a release, noting a layer with a script makes a new instance.
    CInstance* second = Layer_GetScriptInstance();
    const int32_t secondSlot = second->m_tableSlot;
    Layer_ReleaseRoomElements(room.get());
    EXPECT_EQ(Layer_GetScriptInstance(), nullptr);
    EXPECT_FALSE(SlotHolds(secondSlot, second));
    // This setting is global, so it is switched back on for the tests that follow.
    GCSetAutomatic(true);
}

}  // namespace
