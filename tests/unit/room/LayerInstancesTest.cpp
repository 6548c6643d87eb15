// Layer order by depth, element order within a layer, and instances following their depth.
#include "LayerFixture.h"

using LayerInstancesTest = LayerTest;
using Order = std::vector<std::pair<int32_t, bool>>;

// The list is kept in ascending depth. With 0, 100 and 200 present, a second 100 lands between the
// first 100 and the 200, so layers of equal depth keep their order of creation. The names may be
// null.
TEST_F(LayerInstancesTest, NewLayerGoesAfterTheLayersOfEqualDepth) {
    CLayer* a0 = Layer_Create(room.get(), 0, "a");
    CLayer* a100 = Layer_Create(room.get(), 100, "b");
    CLayer* a200 = Layer_Create(room.get(), 200, "c");
    CLayer* n100 = Layer_Create(room.get(), 100, "d");
    EXPECT_EQ(a100->m_pNext, n100);
    EXPECT_EQ(n100->m_pNext, a200);
    EXPECT_EQ(room->m_Layers.head, a0);
    // The two ends: a depth below all others must replace the head and one above all others the
    // tail.
    CLayer* low = Layer_Create(room.get(), -50, nullptr);
    EXPECT_EQ(room->m_Layers.head, low);
    CLayer* high = Layer_Create(room.get(), 900, nullptr);
    EXPECT_EQ(room->m_Layers.tail, high);
    EXPECT_EQ(n100->m_pName != nullptr && std::string(n100->m_pName) == "d", true);
    ExpectConsistent();
}

// Where a moved layer ends among equals depends on its direction, unlike a new layer, which goes
// after them. From 300 to 100 it stops before both 100s; from 0 to 100 it passes both and stops
// after them.
TEST_F(LayerInstancesTest, ChangeDepthPlacesBeforeOrAfterTheLayersItPasses) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> expected;  // depths in list order; the moved layer marked by -1
    };
    const Case cases[] = {
        {300, 100, {0, -1, 100, 100, 200}},  // moving down: before the 100s it passes
        {0, 100, {100, 100, -1, 200, 300}},  // moving up: after them
        {300, 250, {0, 100, 100, 200, -1}},  // stays in place
        {0, -10, {-1, 100, 100, 200, 300}},
        {0, 1000, {100, 100, 200, 300, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Each case needs the starting depths 0, 100, 100, 200, 300 again, so the room is rebuilt.
        room = std::make_unique<CRoom>();
        CLayer* moved = nullptr;
        for (int32_t d : {0, 100, 100, 200, 300}) {
            // The first layer at the starting depth is the one that moves. A second at that depth
            // would not be created, so the cases start from 0 or 300, which occur once.
            if (d == c.from && !moved) moved = Layer_Create(room.get(), d, nullptr);
            else if (d != c.from) Layer_Create(room.get(), d, nullptr);
        }
        // Merging is off: the layer must survive as itself so that its position can be read.
        Layer_ChangeDepth(room.get(), moved, c.to, false);
        EXPECT_EQ(moved->m_depth, c.to);
        std::vector<int32_t> got;
        for (CLayer* l = room->m_Layers.head; l; l = l->m_pNext) got.push_back(l == moved ? -1 : l->m_depth);
        EXPECT_EQ(got, c.expected);
        ExpectConsistent();
    }
}

// Depth 100.7 is cut to 100, where a fixed layer already lies. The instance does not join it; a
// dynamic layer is made and placed after it, as for any new layer of equal depth.
TEST_F(LayerInstancesTest, InstanceGetsADynamicLayerOfItsTruncatedDepth) {
    CLayer* fixed = Layer_Create(room.get(), 100, "fixed");
    CInstance* a = MakeInstance(100.7f);
    Layer_AddInstance(room.get(), a);
    EXPECT_EQ(LayerOrder(), (Order{{100, false}, {100, true}}));
    CLayer* dyn = fixed->m_pNext;
    EXPECT_EQ(a->m_layerId, dyn->m_id);
    EXPECT_TRUE(a->m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_EQ(a->m_depth, 100.0f);  // an instance on a layer takes the layer's depth
    // A second instance of the same depth finds the dynamic layer just made, so the layer count
    // stays at two.
    CInstance* b = MakeInstance(100.0f);
    Layer_AddInstance(room.get(), b);
    EXPECT_EQ(room->m_Layers.count, 2);
    EXPECT_EQ(b->m_layerId, dyn->m_id);
    EXPECT_EQ(dyn->m_elements.count, 2);
    EXPECT_EQ(Layer_GetInstanceLayerId(room.get(), b->m_id), dyn->m_id);
    // An id with no element in the room answers -1, the same value that marks an instance without
    // a layer.
    EXPECT_EQ(Layer_GetInstanceLayerId(room.get(), 5), -1);
    // An instance naming a layer goes there, whatever its depth.
    CInstance* c = MakeInstance(-40.0f);
    // Setting the layer id before the add chooses the layer. The depth then follows the layer,
    // from -40 to 100, rather than the reverse.
    c->m_layerId = fixed->m_id;
    Layer_AddInstance(room.get(), c);
    EXPECT_EQ(c->m_layerId, fixed->m_id);
    EXPECT_EQ(c->m_depth, 100.0f);
    ExpectConsistent();
}

TEST_F(LayerInstancesTest, OlderFormatGamesPutNoInstanceOnALayer) {
    // The fixture's SetUp turns this flag on. With it off, the add must neither make a layer nor
    // flag the instance; the last line turns it on again before teardown.
    g_GameHeader.newerFormat = false;
    CInstance* a = MakeInstance(10.0f);
    Layer_AddInstance(room.get(), a);
    EXPECT_EQ(room->m_Layers.count, 0);
    EXPECT_FALSE(a->m_instFlags & INSTFLAG_ON_LAYER);
    g_GameHeader.newerFormat = true;
}

// An instance alone on its dynamic layer can keep that layer when its depth changes. From 100 to
// 110 nothing lies between, so the layer moves and keeps its id. At 130 the fixed layer at 120 has
// been passed, and a new dynamic layer replaces the old one.
TEST_F(LayerInstancesTest, LoneInstanceTakesItsDynamicLayerAlongOrLeavesIt) {
    Layer_Create(room.get(), 120, "fixed");
    CInstance* a = MakeInstance(100.0f);
    Layer_AddInstance(room.get(), a);
    // The id is kept rather than the pointer, because the layer is gone after the second move.
    const int32_t first = a->m_layerId;
    a->m_depth = 110.0f;
    Layer_UpdateInstanceDepth(room.get(), a);
    EXPECT_EQ(a->m_layerId, first);
    EXPECT_EQ(Layer_FindById(room.get(), first)->m_depth, 110);
    EXPECT_EQ(LayerOrder(), (Order{{110, true}, {120, false}}));
    a->m_depth = 130.0f;
    // This form takes no room and works on g_CurrentRoom, which SetUp pointed at the same room.
    Layer_UpdateInstanceDepth(a);  // the current room's form
    EXPECT_NE(a->m_layerId, first);
    EXPECT_EQ(Layer_FindById(room.get(), first), nullptr);
    EXPECT_EQ(LayerOrder(), (Order{{120, false}, {130, true}}));
    EXPECT_EQ(Layer_FindById(room.get(), a->m_layerId)->m_depth, 130);
    ExpectConsistent();
}

// Moving the layer along would drag the other instance to a depth it never asked for. The mover
// gets its own dynamic layer at 105 and the shared one stays at 100.
TEST_F(LayerInstancesTest, SharedDynamicLayerStaysWhenOneInstanceMoves) {
    CInstance* a = MakeInstance(100.0f);
    CInstance* b = MakeInstance(100.0f);
    Layer_AddInstance(room.get(), a);
    Layer_AddInstance(room.get(), b);
    const int32_t shared = a->m_layerId;
    a->m_depth = 105.0f;
    Layer_UpdateInstanceDepth(room.get(), a);
    EXPECT_EQ(b->m_layerId, shared);
    EXPECT_NE(a->m_layerId, shared);
    EXPECT_EQ(LayerOrder(), (Order{{100, true}, {105, true}}));
    ExpectConsistent();
}

TEST_F(LayerInstancesTest, MergingDynamicLayersKeepsDeactivatedInstancesLast) {
    CInstance* a = MakeInstance(100.0f);
    CInstance* off = MakeInstance(100.0f);
    CInstance* b = MakeInstance(200.0f);
    for (CInstance* i : {a, off, b}) Layer_AddInstance(room.get(), i);
    // Flagged after the add, so its element still sits among the active ones when the merge
    // begins. The merge has to sort it to the end.
    off->m_instFlags |= INSTFLAG_DEACTIVATED;
    CLayer* low = Layer_FindById(room.get(), a->m_layerId);
    CLayer* high = Layer_FindById(room.get(), b->m_layerId);
    // Saved first, since the merge removes this layer and its id must then find nothing.
    const int32_t lowId = low->m_id;
    Layer_ChangeDepth(room.get(), low, 200, true);
    EXPECT_EQ(Layer_FindById(room.get(), lowId), nullptr);
    EXPECT_EQ(room->m_Layers.count, 1);
    // Fatal if wrong, because the next check casts the tail and reads through it.
    ASSERT_EQ(high->m_elements.count, 3);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(high->m_elements.tail)->m_pInstance, off);
    for (CInstance* i : {a, off, b}) EXPECT_EQ(i->m_layerId, high->m_id);
    ExpectConsistent();
    // Without merge the layer only moves next to the other.
    CInstance* c = MakeInstance(50.0f);
    Layer_AddInstance(room.get(), c);
    // The target depth already has a dynamic layer, yet without the merge flag both remain, side
    // by side at 200.
    Layer_ChangeDepth(room.get(), Layer_FindById(room.get(), c->m_layerId), 200, false);
    EXPECT_EQ(LayerOrder(), (Order{{200, true}, {200, true}}));
    ExpectConsistent();
}

// Active instances come first, then other elements, then deactivated instances. With three active
// and one deactivated, the sprite must land at index 3, between the two groups.
TEST_F(LayerInstancesTest, NonInstanceElementsGoAfterTheActiveInstances) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    std::vector<CInstance*> insts;
    for (int i = 0; i < 4; ++i) {
        insts.push_back(MakeInstance(0.0f));
        Layer_AddInstanceToLayer(room.get(), layer, insts.back());
    }
    insts[3]->m_instFlags |= INSTFLAG_DEACTIVATED;
    // Setting the flag does not move the element by itself; this call does, and the sprite's place
    // depends on it.
    Layer_MoveDeactivatedLast(layer);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    Layer_AddElement(room.get(), layer, sprite, true);
    std::vector<CLayerElementBase*> els = Elements(layer);
    ASSERT_EQ(els.size(), 5u);
    EXPECT_EQ(els[3], sprite);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(els[4])->m_pInstance, insts[3]);
    // In an empty layer, or one led by a non-instance element, it goes to the head.
    CLayer* empty = Layer_Create(room.get(), 1, nullptr);
    CLayerTileElement* t1 = Layer_NewTileElement();
    CLayerTileElement* t2 = Layer_NewTileElement();
    Layer_AddElement(room.get(), empty, t1, false);
    Layer_AddElement(room.get(), empty, t2, false);
    // The second tile leads the first: with no active instance in front, each new element goes to
    // the head.
    EXPECT_EQ(empty->m_elements.head, t2);
    ExpectConsistent();
}

// Insertion depends on the instance's state: the inactive one goes behind the tile, while the
// active one, though added last, goes to the front. The order is active, tile, inactive.
TEST_F(LayerInstancesTest, InstanceInTheInactiveListIsLinkedAtTheEnd) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CLayerTileElement* tile = Layer_NewTileElement();
    Layer_AddElement(room.get(), layer, tile, false);
    CInstance* inactive = MakeInstance(0.0f);
    inactive->m_instFlags |= INSTFLAG_DEACTIVATED | kInstFlagInInactiveList;
    Layer_AddInstanceToLayer(room.get(), layer, inactive);
    CInstance* active = MakeInstance(0.0f);
    Layer_AddInstanceToLayer(room.get(), layer, active);
    std::vector<CLayerElementBase*> els = Elements(layer);
    ASSERT_EQ(els.size(), 3u);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(els[0])->m_pInstance, active);
    EXPECT_EQ(els[1], tile);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(els[2])->m_pInstance, inactive);
    // Reactivated: the reorder puts its element at the front.
    inactive->m_instFlags &= ~uint32_t(INSTFLAG_DEACTIVATED | kInstFlagInInactiveList);
    // Clearing the flags leaves the element where it was, so the reorder has to follow it.
    Layer_ReorderInstanceElement(room.get(), inactive);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->m_elements.head)->m_pInstance, inactive);
    ExpectConsistent();
}

// Two checks stand against a double add. The flag on the instance ends the call silently; if the
// flag is lost, the element the room holds for that id is found and a warning is printed. Either
// way the instance stays on its first layer.
TEST_F(LayerInstancesTest, AddingAnInstanceTwiceWarnsAndChangesNothing) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CLayer* other = Layer_Create(room.get(), 5, "o");
    CInstance* a = MakeInstance(0.0f);
    Layer_AddInstanceToLayer(room.get(), layer, a);
    // The instance lost its flag, but the room still holds its bound element.
    a->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
    Layer_AddInstanceToLayer(room.get(), other, a);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "Attempting to add instance " + std::to_string(a->m_id) + " multiple times to a layer\n");
    EXPECT_EQ(a->m_layerId, layer->m_id);
    EXPECT_EQ(other->m_elements.count, 0);
    EXPECT_EQ(layer->m_elements.count, 1);
    // Flagged as on a layer: nothing at all.
    a->m_instFlags |= INSTFLAG_ON_LAYER;
    Layer_AddInstanceToLayer(room.get(), other, a);
    EXPECT_EQ(console.lines.size(), 1u);
}

TEST_F(LayerInstancesTest, RemovingFromTheWrongLayerWarnsAndChangesNothing) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CLayer* other = Layer_Create(room.get(), 5, "o");
    CInstance* a = MakeInstance(0.0f);
    Layer_AddInstanceToLayer(room.get(), layer, a);
    // The instance really lies on the other layer, at depth 0. The call must not unlink anything
    // there or clear the instance's flag.
    Layer_RemoveInstanceFromLayer(room.get(), other, a);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "Layer system integrity compromised, instance " + std::to_string(a->m_id) +
                                    " not on layer " + std::to_string(other->m_id) + "\n");
    EXPECT_TRUE(a->m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_EQ(layer->m_elements.count, 1);
    // The right layer: the element goes back to its pool and the instance names no layer.
    Layer_RemoveInstance(room.get(), a);
    EXPECT_FALSE(a->m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_EQ(a->m_layerId, -1);
    EXPECT_EQ(layer->m_elements.count, 0);
    // The lookup by instance id must be emptied too, or a later add would find a stale element.
    EXPECT_EQ(room->m_LayerInstanceElementLookup.Count(), 0u);
    EXPECT_NE(Layer_FindById(room.get(), layer->m_id), nullptr);  // not dynamic: stays
    ExpectConsistent();
}

// The instance claims layer 77, which this room does not have. There is nothing to unlink, but its
// flag and layer id must still be cleared so that it can be added again.
TEST_F(LayerInstancesTest, RemoveInstanceWhoseLayerIsGoneClearsItsState) {
    CInstance* a = MakeInstance(0.0f);
    a->m_instFlags |= INSTFLAG_ON_LAYER;
    a->m_layerId = 77;
    Layer_RemoveInstance(room.get(), a);
    EXPECT_FALSE(a->m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_EQ(a->m_layerId, -1);
}

// Fault mended: a reused element lying on another layer moves to the instance's layer.
TEST_F(LayerInstancesTest, ReusedElementMovesToTheInstancesLayer) {
    CLayer* stored = Layer_Create(room.get(), 0, "stored");
    CLayer* target = Layer_Create(room.get(), 10, "target");
    // An element made for an instance id whose instance did not exist when it was activated.
    CLayerInstanceElement* e = Layer_NewInstanceElement();
    // The id that the instance created below will carry. Until then no instance answers to it, so
    // activation finds nothing to bind and the element stays inactive despite the true argument.
    e->m_instanceID = 100000;
    Layer_AddElement(room.get(), stored, e, true);
    EXPECT_FALSE(e->m_bActive);
    CInstance* a = MakeInstance(3.0f, 100000);
    // The add finds the waiting element by instance id and uses it instead of making another. It
    // must also be unlinked from the first layer, or the instance and its element would name
    // different layers.
    Layer_AddInstanceToLayer(room.get(), target, a);
    EXPECT_EQ(a->m_layerId, target->m_id);
    EXPECT_EQ(e->m_pLayer, target);
    EXPECT_EQ(e->m_pInstance, a);
    EXPECT_EQ(stored->m_elements.count, 0);
    EXPECT_EQ(target->m_elements.head, e);
    EXPECT_EQ(Layer_GetInstanceLayerId(room.get(), a->m_id), target->m_id);
    ExpectConsistent();
    // And it can leave again cleanly.
    Layer_RemoveInstance(room.get(), a);
    EXPECT_EQ(target->m_elements.count, 0);
    ExpectConsistent();
}

TEST_F(LayerInstancesTest, ActivatingASecondElementReturnsTheOlderOneToThePool) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CInstance* a = MakeInstance(0.0f);
    Layer_AddInstanceToLayer(room.get(), layer, a);
    // The lookup yields a pointer to the stored element pointer, so index 0 reads the value
    // itself. It is copied here because the entry is replaced below.
    CLayerInstanceElement* older = room->m_LayerInstanceElementLookup.FindValue(a->m_id)[0];
    // Read before the element returns to its pool, where its id becomes -1.
    const int32_t olderId = older->m_id;
    // Finding it once matters: a cached entry that outlived the element would make the later
    // lookup by the old id succeed.
    EXPECT_EQ(Layer_FindElement(room.get(), olderId), older);  // now in the cache
    CLayerInstanceElement* newer = Layer_NewInstanceElement();
    newer->m_instanceID = a->m_id;
    // Activation binds the new element to an instance that already has one. An instance keeps a
    // single bound element, so the count stays at one and the room's lookup names the newer.
    Layer_AddElement(room.get(), layer, newer, true);
    EXPECT_TRUE(newer->m_bActive);
    EXPECT_EQ(newer->m_pInstance, a);
    EXPECT_EQ(older->m_id, -1);  // back in its pool
    EXPECT_EQ(Layer_FindElement(room.get(), olderId), nullptr);
    EXPECT_EQ(room->m_LayerInstanceElementLookup.FindValue(a->m_id)[0], newer);
    EXPECT_EQ(layer->m_elements.count, 1);
    ExpectConsistent();
}

TEST_F(LayerInstancesTest, AddElementAtDepth) {
    CLayer* fixed = Layer_Create(room.get(), 40, "fixed");
    // The result is the id of the element, not of the layer. A fixed layer will do here because
    // the dynamic argument is false.
    const int32_t onFixed = Layer_AddElementAtDepth(room.get(), 40, Layer_NewSpriteElement(), false, false);
    ASSERT_NE(fixed->m_elements.head, nullptr);
    EXPECT_EQ(onFixed, fixed->m_elements.head->m_id);
    // No layer lies at 41, and without the dynamic argument none is made, so the add fails with
    // -1.
    EXPECT_EQ(Layer_AddElementAtDepth(room.get(), 41, Layer_NewSpriteElement(), false, false), -1);
    // With dynamic set only a dynamic layer will do; one is made and then found again.
    const int32_t first = Layer_AddElementAtDepth(room.get(), 40, Layer_NewSpriteElement(), false, true);
    const int32_t second = Layer_AddElementAtDepth(room.get(), 40, Layer_NewSpriteElement(), false, true);
    CLayer* l1 = nullptr;
    CLayer* l2 = nullptr;
    // The optional third argument receives the layer holding the element. Both ids must lead to
    // the same dynamic layer, which shows that the second add reused it.
    Layer_FindElement(room.get(), first, &l1);
    Layer_FindElement(room.get(), second, &l2);
    EXPECT_TRUE(l1 && l1->m_dynamic);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(LayerOrder(), (Order{{40, false}, {40, true}}));
    // A null room or a null layer gives -1 instead of an element id.
    EXPECT_EQ(Layer_AddElementAtDepth(nullptr, 40, Layer_NewSpriteElement(), false, true), -1);
    EXPECT_EQ(Layer_AddElement(room.get(), nullptr, Layer_NewSpriteElement(), false), -1);
    ExpectConsistent();
}

TEST_F(LayerInstancesTest, FindInstanceById) {
    // Negative ids and ids that no instance is registered under both give null. The fixture
    // numbers from 100000, so the next id up is still free.
    EXPECT_EQ(Instance_FindById(-5), nullptr);
    CInstance* a = MakeInstance(0.0f);
    EXPECT_EQ(Instance_FindById(a->m_id), a);
    EXPECT_EQ(Instance_FindById(a->m_id + 1), nullptr);
}
