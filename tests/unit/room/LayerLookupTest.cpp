// Finding layers and elements, the target room, moving elements, and freeing elements and layers.
#include "support/EventRecorder.h"
#include "LayerFixture.h"

#include "sequence/Sequence.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"

using LayerLookupTest = LayerTest;

namespace {
// A bit of m_instFlags tested beside INSTFLAG_DESTROYED. Instances destroyed with their layer
// carry both; one that is only taken off the layer carries neither.
constexpr uint32_t kDestroyBegun = 0x80;

// The (instance, event type) pairs run since the last reset.
std::vector<std::pair<CInstance*, int32_t>> EventsRun() {
    // Also checks that self and other are the same instance for each recorded call, so the pairs
    // can leave other out without losing anything.
    std::vector<std::pair<CInstance*, int32_t>> out;
    for (const PerformEventCall& call : RecordedEventCalls()) {
        EXPECT_EQ(call.self, call.other);
        out.emplace_back(call.self, call.type);
    }
    return out;
}
}  // namespace

// Layer functions can be aimed at a stored room through g_LayerPools.targetRoom. Only an index
// with a room in its table slot redirects them; other values give the current room.
TEST_F(LayerLookupTest, TargetRoomFallsBackToTheCurrentRoom) {
    CRoom stored;
    // Only slot 1 of the three is filled. Targets 0 and 2 are in range but empty, 7 lies past the
    // end, and -1 and -3 are negative, so these five fall back and only 1 yields the stored room.
    Room_TableResize(3);
    g_RoomTable.slots[1] = &stored;
    struct Case {
        int32_t target;
        CRoom* expected;
    };
    const Case cases[] = {{-1, room.get()}, {1, &stored}, {0, room.get()}, {2, room.get()}, {7, room.get()}, {-3, room.get()}};
    for (const Case& c : cases) {
        g_LayerPools.targetRoom = c.target;
        EXPECT_EQ(Layer_GetTargetRoom(), c.expected) << c.target;
    }
    // With no current room to fall back on, the result is null, so callers have to be ready for
    // that.
    g_CurrentRoom = nullptr;
    g_LayerPools.targetRoom = -1;
    EXPECT_EQ(Layer_GetTargetRoom(), nullptr);
    // The stored room is a local variable. Emptying the table drops the slot that points to it
    // before it goes out of scope.
    Room_TableResize(0);
}

// Two layers share a name apart from case. The search walks the layers by rising depth, so the one
// at -5 wins over the one at 200 although it was created later.
TEST_F(LayerLookupTest, FindByNameIgnoresAsciiCaseAndTakesTheFirstInDepthOrder) {
    CLayer* deep = Layer_Create(room.get(), 200, "Instances");
    CLayer* shallow = Layer_Create(room.get(), -5, "INSTANCES");
    Layer_Create(room.get(), -100, nullptr);  // nameless layers never match
    EXPECT_EQ(Layer_FindByName(room.get(), "instances"), shallow);
    EXPECT_EQ(Layer_FindByName(room.get(), "iNsTaNcEs"), shallow);
    // With the shallow match gone, the same search must reach the deeper layer, which shows that
    // it had been hidden and not lost.
    Layer_Destroy(room.get(), shallow->m_id);
    EXPECT_EQ(Layer_FindByName(room.get(), "instances"), deep);
    // The whole name has to match: one letter fewer or one more finds nothing.
    EXPECT_EQ(Layer_FindByName(room.get(), "instance"), nullptr);
    EXPECT_EQ(Layer_FindByName(room.get(), "instancesx"), nullptr);
    EXPECT_EQ(Layer_FindByName(room.get(), nullptr), nullptr);
    EXPECT_EQ(Layer_FindByName(nullptr, "instances"), nullptr);
    // Only ASCII letters fold: bytes above 127 must match exactly.
    Layer_Create(room.get(), 0, "\xC3\x89t\xC3\xA9");
    // The first character differs only in its second byte, 0x89 against 0xA9, an upper and lower
    // case pair in UTF-8 that is not folded. The next check changes only the ASCII t to T and does
    // match.
    EXPECT_EQ(Layer_FindByName(room.get(), "\xC3\xA9t\xC3\xA9"), nullptr);
    EXPECT_NE(Layer_FindByName(room.get(), "\xC3\x89T\xC3\xA9"), nullptr);
    EXPECT_EQ(Layer_FindById(nullptr, deep->m_id), nullptr);
    EXPECT_EQ(Layer_FindById(room.get(), deep->m_id), deep);
}

// The room remembers the last element it looked up. Elements are pooled and their memory is
// reused, so a cached pointer that outlived its element could later answer for a different one.
TEST_F(LayerLookupTest, ElementCacheNeverReturnsAFreedElement) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CLayerSpriteElement* a = Layer_NewSpriteElement();
    CLayerSpriteElement* b = Layer_NewSpriteElement();
    const int32_t idA = Layer_AddElement(room.get(), layer, a, true);
    const int32_t idB = Layer_AddElement(room.get(), layer, b, true);
    CLayer* found = nullptr;
    EXPECT_EQ(Layer_FindElement(room.get(), idA, &found), a);
    EXPECT_EQ(found, layer);
    EXPECT_EQ(room->m_pLastElementLookedUp, a);
    EXPECT_EQ(Layer_FindElement(room.get(), idA), a);  // the second lookup is a cache hit
    // Destroys the very element the cache holds, so the cache must be cleared along with the map
    // entry.
    Layer_DestroyElement(room.get(), idA, false, false);
    EXPECT_EQ(room->m_pLastElementLookedUp, nullptr);
    EXPECT_EQ(Layer_FindElement(room.get(), idA, &found), nullptr);
    // A failed lookup writes null to the layer output; it does not leave the layer from the
    // earlier call there.
    EXPECT_EQ(found, nullptr);
    // The freed element is taken again for a new id; the old id still finds nothing.
    CLayerSpriteElement* again = Layer_NewSpriteElement();
    // The pool hands back the element freed last, so the address is the same as before. That makes
    // the next lookup a real test: only the id tells the new use from the old one.
    EXPECT_EQ(again, a);
    Layer_AddElement(room.get(), layer, again, true);
    EXPECT_EQ(Layer_FindElement(room.get(), idA), nullptr);
    EXPECT_EQ(Layer_FindElement(room.get(), idB), b);
    EXPECT_EQ(Layer_FindElement(nullptr, idB), nullptr);
    // A freed pooled element has id -1; looking -1 up never finds it.
    Layer_DestroyElement(room.get(), idB, false, false);
    EXPECT_EQ(Layer_FindElement(room.get(), -1), nullptr);
    ExpectConsistent();
}

// Covers three fates in one call: live instances run their events and are destroyed, a deactivated
// one is merely detached, and an instance on another layer is untouched.
TEST_F(LayerLookupTest, DestroyingALayerDestroysItsLiveInstancesWithTheirEvents) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CInstance* a = MakeInstance(0.0f);
    CInstance* b = MakeInstance(0.0f);
    CInstance* off = MakeInstance(0.0f);
    CInstance* c = MakeInstance(0.0f);
    for (CInstance* i : {a, b, off, c}) Layer_AddInstanceToLayer(room.get(), layer, i);
    // Set after the instance was added, so it has a normal, bound element in the middle of the
    // list that the destroy loop has to pass over without running events.
    off->m_instFlags |= INSTFLAG_DEACTIVATED;
    Layer_AddElement(room.get(), layer, Layer_NewTileElement(), true);
    CInstance* elsewhere = MakeInstance(5.0f);
    Layer_AddInstance(room.get(), elsewhere);
    RecordEventCalls();
    // Copied out first, because the layer is destroyed before the id is needed again for the
    // lookup and the second destroy call.
    const int32_t id = layer->m_id;

    Layer_Destroy(room.get(), id);

    // From the head: the elements were pushed at the head, so c comes first.
    using Ev = std::vector<std::pair<CInstance*, int32_t>>;
    // Each instance gets type 1 and then type 12 before the next one starts. The list runs c, off,
    // b, a; off adds no events and neither does the tile element.
    EXPECT_EQ(EventsRun(), (Ev{{c, 1}, {c, 12}, {b, 1}, {b, 12}, {a, 1}, {a, 12}}));
    for (CInstance* i : {a, b, c}) {
        EXPECT_TRUE(i->m_instFlags & INSTFLAG_DESTROYED);
        EXPECT_TRUE(i->m_instFlags & kDestroyBegun);
    }
    // The deactivated instance is only taken off the layer.
    EXPECT_FALSE(off->m_instFlags & (INSTFLAG_DESTROYED | kDestroyBegun));
    for (CInstance* i : {a, b, off, c}) {
        EXPECT_FALSE(i->m_instFlags & INSTFLAG_ON_LAYER);
        EXPECT_EQ(i->m_layerId, -1);
    }
    EXPECT_EQ(Layer_FindById(room.get(), id), nullptr);
    // What remains is the dynamic layer that holds elsewhere, with one entry in each of the two
    // element maps.
    EXPECT_EQ(room->m_Layers.count, 1);
    EXPECT_EQ(room->m_LayerElementLookup.Count(), 1u);
    EXPECT_EQ(room->m_LayerInstanceElementLookup.Count(), 1u);
    EXPECT_TRUE(elsewhere->m_instFlags & INSTFLAG_ON_LAYER);
    ExpectConsistent();
    Layer_Destroy(room.get(), id);  // gone: nothing
    // Still three instances times two events: the second destroy found no layer and ran nothing.
    EXPECT_EQ(RecordedEventCalls().size(), 6u);
}

// Both instances have depth 30 and so share one dynamic layer. The two calls differ in the last
// argument, which decides whether the bound instance is destroyed or only detached.
TEST_F(LayerLookupTest, DestroyingAnElementWithAndWithoutItsInstance) {
    CInstance* kept = MakeInstance(30.0f);
    CInstance* gone = MakeInstance(30.0f);
    Layer_AddInstance(room.get(), kept);
    Layer_AddInstance(room.get(), gone);
    const int32_t layerId = kept->m_layerId;
    RecordEventCalls();
    // The third argument asks for an emptied dynamic layer to be removed, the fourth for the
    // instance to be destroyed. Here the layer still holds the other element, so remove-empty has
    // no effect yet.
    Layer_DestroyElement(room.get(), room->m_LayerInstanceElementLookup.FindValue(kept->m_id)[0]->m_id, true, false);
    EXPECT_TRUE(RecordedEventCalls().empty());
    EXPECT_FALSE(kept->m_instFlags & (INSTFLAG_ON_LAYER | INSTFLAG_DESTROYED));
    EXPECT_NE(Layer_FindById(room.get(), layerId), nullptr);  // one element left
    Layer_DestroyElement(room.get(), room->m_LayerInstanceElementLookup.FindValue(gone->m_id)[0]->m_id, true, true);
    EXPECT_EQ(RecordedEventCalls().size(), 2u);
    EXPECT_TRUE(gone->m_instFlags & INSTFLAG_DESTROYED);
    // The last element of a dynamic layer went with remove-empty set: the layer went too.
    EXPECT_EQ(Layer_FindById(room.get(), layerId), nullptr);
    ExpectConsistent();
}

// Counterpart of the test above: with remove-empty false, a dynamic layer outlives its last
// element.
TEST_F(LayerLookupTest, EmptiedDynamicLayerStaysWithoutRemoveEmpty) {
    const int32_t spriteId = Layer_AddElementAtDepth(room.get(), 8, Layer_NewSpriteElement(), true, true);
    CLayer* layer = nullptr;
    Layer_FindElement(room.get(), spriteId, &layer);
    ASSERT_TRUE(layer && layer->m_dynamic);
    Layer_DestroyElement(room.get(), spriteId, false, false);
    EXPECT_EQ(Layer_FindById(room.get(), layer->m_id), layer);
    EXPECT_EQ(layer->m_elements.count, 0);
    // Remove-empty only acts as part of removing an element. The id is no longer known, so the
    // layer stays although it is empty and the flag is set.
    Layer_DestroyElement(room.get(), spriteId, true, false);  // already gone: nothing
    EXPECT_EQ(Layer_FindById(room.get(), layer->m_id), layer);
}

// Layer_Destroy normally destroys the live instances on the layer. An instance with id -14 is
// exempt: it runs no events and does not get the destroyed flag.
TEST_F(LayerLookupTest, InstanceIdMinus14IsNeverDestroyedWithItsElement) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CInstance* special = MakeInstance(0.0f, -14);
    CLayerInstanceElement* e = Layer_NewInstanceElement();
    e->m_instanceID = -14;
    Layer_AddElement(room.get(), layer, e, true);
    RecordEventCalls();
    Layer_Destroy(room.get(), layer->m_id);
    EXPECT_TRUE(RecordedEventCalls().empty());
    EXPECT_FALSE(special->m_instFlags & INSTFLAG_DESTROYED);
}

namespace {
// The observer below is a lambda without captures, so it cannot see the test's locals; the room,
// the layer id and the counter reach it through these variables.
CRoom* s_room = nullptr;
int32_t s_layerId = -1;
int32_t s_reentered = 0;
}  // namespace

// Destroying the layer destroys its sequence instances and what they made; the destroy event of a
// made instance destroys the layer again.
TEST_F(LayerLookupTest, DestroyReachedAgainWhileDestroyingDoesNothing) {
    Sequence_FreeAll();
    SequenceManager::CreateSequence();
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CLayerSequenceElement* seq = Layer_NewSequenceElement();
    seq->m_sequenceIndex = 0;
    const int32_t seqId = Layer_AddElement(room.get(), layer, seq, true);
    EXPECT_EQ(seq->m_instanceIndex, 0);
    ASSERT_EQ(room->m_SequenceElements.count, 1);
    EXPECT_EQ(room->m_SequenceElements.items[0], seqId);
    // A second sequence element, with its default index, gives the layer more to clean up than the
    // one whose destruction leads back into Layer_Destroy.
    Layer_AddElement(room.get(), layer, Layer_NewSequenceElement(), true);
    CInstance* owned = MakeInstance(0.0f);
    CreatedInstanceEntry entry;
    entry.instanceId = owned->m_id;
    entry.owned = true;
    // Registers the instance as made and owned by sequence instance 0. Destroying that sequence
    // instance therefore destroys it too, and its event is what re-enters Layer_Destroy.
    SequenceManager::GetInstance(0)->createdInstances.push_back({TrackPath{}, entry});
    s_room = room.get();
    s_layerId = layer->m_id;
    s_reentered = 0;
    Event_SetDispatchObserver([](CInstance*, CInstance*, int32_t, int32_t type, int32_t) {
        // Only type 1 re-enters. Other events of the same destruction would otherwise raise the
        // counter as well.
        if (type != 1) return;
        ++s_reentered;
        // Runs while the outer call is still taking the same layer apart. It has to return without
        // touching anything, or elements would be freed twice.
        Layer_Destroy(s_room, s_layerId);
    });
    Layer_Destroy(room.get(), layer->m_id);
    Event_SetDispatchObserver(nullptr);
    // Exactly one dispatch: the nested call did not destroy the owned instance again. The zero
    // counts below show that the outer call still finished its work afterwards.
    EXPECT_EQ(s_reentered, 1);
    EXPECT_FALSE(owned->IsLive());
    EXPECT_EQ(room->m_Layers.count, 0);
    EXPECT_EQ(room->m_SequenceElements.count, 0);
    EXPECT_EQ(room->m_LayerElementLookup.Count(), 0u);
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    Sequence_FreeAll();
}

// Activation needs no sequence: the instance plays whatever its index names, here nothing.
TEST_F(LayerLookupTest, SequenceElementWithoutASequenceStillGetsItsInstance) {
    Sequence_FreeAll();
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CLayerSequenceElement* seq = Layer_NewSequenceElement();
    Layer_AddElement(room.get(), layer, seq, true);
    EXPECT_TRUE(seq->m_bActive);
    ASSERT_NE(SequenceManager::GetInstance(seq->m_instanceIndex), nullptr);
    EXPECT_EQ(SequenceManager::GetInstance(seq->m_instanceIndex)->sequenceIndex, -1);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(room->m_SequenceElements.count, 1);
    Layer_Destroy(room.get(), layer->m_id);
    // The instance belongs to the element even without a sequence, so destroying the layer frees
    // it.
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    Sequence_FreeAll();
}

// Moves a plain element and then a deactivated instance's element. A move must update the lists of
// both layers, what lookups report as the layer and, for an instance, its own m_layerId.
TEST_F(LayerLookupTest, MovingElementsBetweenLayers) {
    CLayer* from = Layer_Create(room.get(), 0, "from");
    CLayer* to = Layer_Create(room.get(), 10, "to");
    CInstance* resident = MakeInstance(10.0f);
    Layer_AddInstanceToLayer(room.get(), to, resident);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    const int32_t spriteId = Layer_AddElement(room.get(), from, sprite, true);
    CInstance* mover = MakeInstance(0.0f);
    Layer_AddInstanceToLayer(room.get(), from, mover);
    // Deactivated only after it was put on the layer, so the move itself has to take account of
    // the flag.
    mover->m_instFlags |= INSTFLAG_DEACTIVATED;

    Layer_MoveElement(room.get(), sprite, to);
    EXPECT_EQ(Elements(to).back(), sprite);  // after the active instance
    CLayer* found = nullptr;
    EXPECT_EQ(Layer_FindElement(room.get(), spriteId, &found), sprite);
    EXPECT_EQ(found, to);

    CLayerElementBase* moverElement = room->m_LayerInstanceElementLookup.FindValue(mover->m_id)[0];
    Layer_MoveElement(room.get(), moverElement, to);
    EXPECT_EQ(mover->m_layerId, to->m_id);
    EXPECT_EQ(to->m_elements.tail, moverElement);  // deactivated: reordered to the end
    EXPECT_EQ(from->m_elements.count, 0);
    Layer_MoveElement(room.get(), moverElement, to);  // already there: nothing
    // The resident, the sprite and the mover. Moving an element to the layer it is already on
    // neither duplicates nor drops it.
    EXPECT_EQ(to->m_elements.count, 3);
    ExpectConsistent();
}

// Hangs separately allocated data on a background element, a legacy tile element and the layer
// itself, then checks that one Layer_Destroy releases it and clears the pointers.
TEST_F(LayerLookupTest, FreeingReleasesWhatElementsOwn) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    CLayerBackgroundElement* bg = Layer_NewBackgroundElement();
    // The element takes ownership, so the test does not delete this itself.
    bg->m_pBackground = new LayerBackgroundData();
    Layer_AddElement(room.get(), layer, bg, true);
    CLayerOldTilemapElement* old = Layer_NewOldTilemapElement();
    LegacyTileRecord record{};
    ASSERT_TRUE(OldTilemap_SetRecords(old, &record, 1));
    Layer_AddElement(room.get(), layer, old, true);
    layer->m_pInitialEffectInfo = new LayerEffectInfo();
    layer->m_pInitialEffectInfo->paramCount = 1;
    layer->m_pInitialEffectInfo->params = MemAllocTyped<LayerEffectParam>(1);
    // Parameters of type 4 hold an array of separately allocated strings. Freeing the effect info
    // therefore has to go down four levels: the strings, the value array, the parameters and the
    // info.
    layer->m_pInitialEffectInfo->params[0].type = 4;
    layer->m_pInitialEffectInfo->params[0].count = 1;
    auto** texts = MemAllocTyped<char*>(1);
    texts[0] = static_cast<char*>(MemAlloc(4, MEM_SITE, true));
    layer->m_pInitialEffectInfo->params[0].values = texts;
    // Read after activation, when the single record already occupies one block. Destroying the
    // layer must raise the free count by exactly that one.
    const int32_t blocks = g_LayerPools.tileBlocks.free.count;
    // Everything owned goes (the sanitizer builds see any leak or double free).
    Layer_Destroy(room.get(), layer->m_id);
    // The elements and the layer can still be read here because they went back to their pools.
    // Their owned pointers must be null, or a later user of the pooled object would inherit them.
    EXPECT_EQ(bg->m_pBackground, nullptr);
    EXPECT_EQ(old->m_pTiles, nullptr);
    EXPECT_EQ(g_LayerPools.tileBlocks.free.count, blocks + 1);
    EXPECT_EQ(layer->m_pInitialEffectInfo, nullptr);
}
