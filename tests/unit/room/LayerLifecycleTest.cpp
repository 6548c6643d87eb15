// A live room's layers over its life: copies of the definition's layers, activation at room
// start (instances bound, legacy tile blocks built, sequence instances made, loose instances put
// on layers) and release at room end, with the element maps kept free of pooled elements.
#include <vector>

#include "room/LayerFixture.h"
#include "sequence/Sequence.h"
#include "support/SequenceEventRecorder.h"

namespace {

// Keeps two rooms: definition stands for the stored room and room, from LayerTest, for the live
// one. A typical test builds layers in definition, copies them with Layer_CopyRoomLayers,
// activates them with Layer_PrepareRoomStart and undoes that with Layer_ReleaseRoomElements. Tests
// that need no copy build straight in room.
class LayerLifecycle : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        definition = std::make_unique<CRoom>();
        // The layer-script instance and the sequence pools are global, so they outlive a room.
        // Without clearing them here, a leftover script instance would break the tests that expect
        // none, and new sequence instances might not get index 0.
        Layer_ReleaseScriptInstance(false);
        Sequence_FreeAll();
        RecordedSequenceEvents().clear();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the definition was made after the base set-up, so it goes
        // before the base tear-down.
        definition.reset();
        Layer_ReleaseScriptInstance(false);
        LayerTest::TearDown();
        Sequence_FreeAll();
    }
    // Reads the element map directly instead of calling Layer_FindElement, so a stale map entry
    // shows up even when the element cache would hide it. FindValue gives a pointer to the stored
    // pointer, or null for an unknown id.
    CLayerElementBase* Mapped(CRoom* r, int32_t id) {
        CLayerElementBase** e = r->m_LayerElementLookup.FindValue(id);
        return e ? *e : nullptr;
    }
    std::unique_ptr<CRoom> definition;
};

// Gives the definition values that the copy must keep (ids, tiles, indices) next to values it must
// reset (tile mask, sequence direction, the dynamic flag), then checks each on the copied
// elements, which are found by the ids of their originals.
TEST_F(LayerLifecycle, CopiesKeepOrderIdsAndResetTheTileMask) {
    CLayer* back = Layer_Create(definition.get(), 100, "back");
    CLayer* front = Layer_Create(definition.get(), -5, "front");
    CLayer* dyn = Layer_CreateDynamic(definition.get(), 40);
    auto* map = Layer_NewTilemapElement();
    map->m_mapWidth = 2;
    map->m_mapHeight = 1;
    // Two tiles of four bytes each, for the 2 by 1 map. The element owns this buffer, so the copy
    // needs one of its own; sharing it would mean two owners for one allocation.
    map->m_pTiles = static_cast<uint32_t*>(MemAlloc(8, MEM_SITE, false));
    map->m_pTiles[0] = 7;
    map->m_pTiles[1] = 9;
    map->m_tileMask = 0x0F;
    // The last argument is the activate flag. Definition elements are added with false, so nothing
    // is bound or instantiated before the room starts.
    const int32_t mapId = Layer_AddElement(definition.get(), back, map, false);
    auto* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = 3;
    // The copy takes its sequence position from this image index: 1.5 here is expected back as
    // m_sequencePosition 1.5. The direction of -1 set below is not carried over but starts again
    // at 1.
    sprite->m_imageIndex = 1.5f;
    sprite->m_sequenceDir = -1.0f;
    const int32_t spriteId = Layer_AddElement(definition.get(), front, sprite, false);
    auto* inst = Layer_NewInstanceElement();
    inst->m_instanceID = 100123;
    const int32_t instId = Layer_AddElement(definition.get(), dyn, inst, false);
    RValue_SetReal(&front->m_beginScript, 4.0);

    Layer_CopyRoomLayers(room.get(), definition.get());
    ExpectConsistent();
    // Layers are sorted by rising depth, so the order is -5, 40, 100 although they were created as
    // 100, -5, 40. The flag of each pair is the dynamic one, false even for the layer created with
    // Layer_CreateDynamic.
    EXPECT_EQ(LayerOrder(), (std::vector<std::pair<int32_t, bool>>{{-5, false}, {40, false}, {100, false}}));
    EXPECT_STREQ(room->m_Layers.head->m_pName, "front");
    EXPECT_NE(room->m_Layers.head->m_pName, front->m_pName);  // not in the data image: copied
    EXPECT_EQ(room->m_Layers.head->m_id, front->m_id);
    auto* mapCopy = static_cast<CLayerTilemapElement*>(Mapped(room.get(), mapId));
    ASSERT_NE(mapCopy, nullptr);
    EXPECT_NE(mapCopy, map);
    EXPECT_EQ(mapCopy->m_tileMask, 0x7FFFFFFFu);
    ASSERT_NE(mapCopy->m_pTiles, nullptr);
    EXPECT_NE(mapCopy->m_pTiles, map->m_pTiles);
    EXPECT_EQ(mapCopy->m_pTiles[1], 9u);
    auto* spriteCopy = static_cast<CLayerSpriteElement*>(Mapped(room.get(), spriteId));
    ASSERT_NE(spriteCopy, nullptr);
    EXPECT_EQ(spriteCopy->m_spriteIndex, 3);
    EXPECT_EQ(spriteCopy->m_sequencePosition, 1.5f);
    EXPECT_EQ(spriteCopy->m_sequenceDir, 1.0f);
    auto* instCopy = static_cast<CLayerInstanceElement*>(Mapped(room.get(), instId));
    ASSERT_NE(instCopy, nullptr);
    EXPECT_EQ(instCopy->m_instanceID, 100123);
    // Copying carries over only the instance id. The pointer stays null until activation looks the
    // id up.
    EXPECT_EQ(instCopy->m_pInstance, nullptr);
    for (CLayer* l = room->m_Layers.head; l; l = l->m_pNext)
        for (CLayerElementBase* e = l->m_elements.head; e; e = e->m_pNext) EXPECT_FALSE(e->m_bActive);
    // A begin script naming a script index makes the layer-script instance.
    EXPECT_NE(Layer_GetScriptInstance(), nullptr);
    // The dynamic layer of the definition is ordinary in the copy: emptying it keeps it.
    CLayer* dynCopy = Layer_FindById(room.get(), dyn->m_id);
    // Removes the only element with remove-empty set and without destroying an instance. A layer
    // still marked dynamic would be deleted at this point.
    Layer_DestroyElement(room.get(), instId, true, false);
    EXPECT_EQ(Layer_FindById(room.get(), dyn->m_id), dynCopy);
}

TEST_F(LayerLifecycle, NoScriptNoLayerScriptInstance) {
    Layer_Create(definition.get(), 0, "plain");
    Layer_CopyRoomLayers(room.get(), definition.get());
    EXPECT_EQ(Layer_GetScriptInstance(), nullptr);
    // A null room on either side makes the copy do nothing. The count below stays at 1, so neither
    // call added or removed a layer.
    Layer_CopyRoomLayers(nullptr, definition.get());
    Layer_CopyRoomLayers(room.get(), nullptr);
    EXPECT_EQ(room->m_Layers.count, 1);
}

// Stores 70 flat records in the definition and checks that room start spreads them over linked
// blocks of 32 tiles: 32 + 32 + 6 = 70.
TEST_F(LayerLifecycle, LegacyTilesFillBlocksOf32) {
    CLayer* layer = Layer_Create(definition.get(), 0, "tiles");
    auto* tiles = Layer_NewOldTilemapElement();
    std::vector<LegacyTileRecord> records(70);
    // Position, id and depth are derived from the index, so a tile found in a block can be traced
    // back to its record. The colour packs alpha in the top byte (0x80) and the blend colour in
    // the low three (0xFF0000).
    for (int32_t i = 0; i < 70; ++i) records[size_t(i)] = {i, 2 * i, 3, 0, 0, 16, 16, -7, 1000 + i, 1.0f, 1.0f, 0x80FF0000u};
    ASSERT_TRUE(OldTilemap_SetRecords(tiles, records.data(), 70));
    const int32_t id = Layer_AddElement(definition.get(), layer, tiles, false);
    Layer_CopyRoomLayers(room.get(), definition.get());
    Layer_PrepareRoomStart(room.get());
    auto* live = static_cast<CLayerOldTilemapElement*>(Mapped(room.get(), id));
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->m_bActive);
    EXPECT_EQ(live->m_numTiles, 70);
    std::vector<int32_t> counts;
    for (LegacyTileBlock* b = live->m_blocks.head; b; b = b->m_pNext) counts.push_back(b->count);
    EXPECT_EQ(counts, (std::vector<int32_t>{32, 32, 6}));
    // Slot 5 of the third block is record 2 * 32 + 5 = 69, the last one. Hence x 69, y 2 * 69 =
    // 138 and id 1000 + 69 = 1069, with the alpha byte 0x80 turned into 128 / 255.
    const LegacyTile& last = live->m_blocks.tail->tiles[5];
    EXPECT_EQ(last.x, 69.0f);
    EXPECT_EQ(last.y, 138.0f);
    EXPECT_EQ(last.depth, -7.0f);
    EXPECT_EQ(last.tileId, 1069);
    EXPECT_EQ(last.blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(last.alpha, 128.0f / 255.0f);
    EXPECT_TRUE(last.visible);
    // Room end gives the blocks back; a copy of a room that has blocks is active with copies.
    CRoom other;
    // The source is now a started room, not a definition. Its blocks are duplicated, so releasing
    // room below must leave the blocks of other alone.
    Layer_CopyRoomLayers(&other, room.get());
    auto* copied = static_cast<CLayerOldTilemapElement*>(other.m_LayerElementLookup.FindValue(id)[0]);
    EXPECT_TRUE(copied->m_bActive);
    EXPECT_EQ(copied->m_blocks.count, 3);
    EXPECT_EQ(copied->m_blocks.tail->count, 6);
    Layer_ReleaseRoomElements(room.get());
    EXPECT_FALSE(live->m_bActive);
    EXPECT_EQ(live->m_blocks.count, 0);
    // The second room holds its own three blocks and needs its own release before it goes out of
    // scope.
    Layer_ReleaseRoomElements(&other);
}

// Neither instance has a layer element when the room starts, so Layer_PrepareRoomStart has to
// choose a layer for each: by layer id if that names a layer of the room, otherwise by depth.
TEST_F(LayerLifecycle, LooseInstancesGoToTheirLayerOrTheDynamicLayerOfTheirDepth) {
    CLayer* named = Layer_Create(room.get(), 10, "named");
    CInstance* unknown = MakeInstance(25.0f);
    unknown->m_layerId = 7;  // names no layer of this room
    // Depth 99 differs from the layer's depth of 10 on purpose: a valid layer id wins over the
    // depth, so no dynamic layer is made at 99.
    CInstance* onNamed = MakeInstance(99.0f);
    onNamed->m_layerId = named->m_id;
    Layer_PrepareRoomStart(room.get());
    ExpectConsistent();
    EXPECT_TRUE(unknown->m_instFlags & INSTFLAG_ON_LAYER);
    // Placement overwrote the unusable id 7 with that of the new dynamic layer, whose whole-number
    // depth comes from the instance depth 25.0.
    CLayer* dyn = Layer_FindById(room.get(), unknown->m_layerId);
    ASSERT_NE(dyn, nullptr);
    EXPECT_TRUE(dyn->m_dynamic);
    EXPECT_EQ(dyn->m_depth, 25);
    EXPECT_EQ(onNamed->m_layerId, named->m_id);
    EXPECT_EQ(named->m_elements.count, 1);
}

// The loose instance at depth 5 would get a dynamic layer in a newer-format game, as in the test
// above. With the flag off, room start returns without making one.
TEST_F(LayerLifecycle, OlderFormatGamesPrepareNothing) {
    g_GameHeader.newerFormat = false;
    MakeInstance(5.0f);
    Layer_PrepareRoomStart(room.get());
    EXPECT_EQ(room->m_Layers.count, 0);
}

// Checks the order that activation leaves behind: the element of the deactivated instance b moves
// behind the others, including the sprite element that was added after it.
TEST_F(LayerLifecycle, DeactivatedInstancesElementsEndLast) {
    CLayer* layer = Layer_Create(definition.get(), 0, "actors");
    CInstance* a = MakeInstance(0.0f);
    CInstance* b = MakeInstance(0.0f);
    CInstance* c = MakeInstance(0.0f);
    // Set before the room starts, because the activation pass reads this flag when it orders the
    // elements.
    b->m_instFlags |= INSTFLAG_DEACTIVATED;
    for (CInstance* inst : {a, b, c}) {
        auto* e = Layer_NewInstanceElement();
        // The element names its instance by id only; Layer_PrepareRoomStart fills in the pointer
        // on the live copy.
        e->m_instanceID = inst->m_id;
        Layer_AddElement(definition.get(), layer, e, false);
    }
    auto* sprite = Layer_NewSpriteElement();
    Layer_AddElement(definition.get(), layer, sprite, false);
    Layer_CopyRoomLayers(room.get(), definition.get());
    Layer_PrepareRoomStart(room.get());
    ExpectConsistent();
    std::vector<CLayerElementBase*> elements = Elements(room->m_Layers.head);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements.back()->m_type, eLayerElement_Instance);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(elements.back())->m_pInstance, b);
    // Stops one short of the end, since the last element has just been shown to be b's. Sprite
    // elements are skipped because only instance elements can be cast to read m_pInstance.
    for (size_t i = 0; i + 1 < elements.size(); ++i) {
        if (elements[i]->m_type == eLayerElement_Instance) {
            EXPECT_NE(static_cast<CLayerInstanceElement*>(elements[i])->m_pInstance, b);
        }
    }
    for (CInstance* inst : {a, b, c}) EXPECT_TRUE(inst->m_instFlags & INSTFLAG_ON_LAYER);
    // Room end: the instances leave their layer, the elements stay for the next start.
    Layer_ReleaseRoomElements(room.get());
    // Release clears the on-layer flag and sets the layer id to -1 for b too, although it is
    // deactivated. All four elements survive with their instance ids, which is what lets the
    // second start bind them again.
    for (CInstance* inst : {a, b, c}) {
        EXPECT_FALSE(inst->m_instFlags & INSTFLAG_ON_LAYER);
        EXPECT_EQ(inst->m_layerId, -1);
    }
    EXPECT_EQ(room->m_Layers.head->m_elements.count, 4);
    Layer_PrepareRoomStart(room.get());
    EXPECT_TRUE(b->m_instFlags & INSTFLAG_ON_LAYER);
    Layer_ReleaseRoomElements(room.get());
}

// Runs one sequence element through three room starts. The element lives on in its layer, while
// the sequence instance it refers to is made at each start and destroyed at each release.
TEST_F(LayerLifecycle, SequenceInstancesAreRemadeAtEachStart) {
    for (int i = 0; i < 3; ++i) SequenceManager::CreateSequence();
    // Three sequences exist, with indices 0 to 2. Events are recorded on the last, the one the
    // element names, so a wrong index would leave the recording empty.
    RecordSequenceEvents(SequenceManager::GetSequence(2));
    CLayer* layer = Layer_Create(definition.get(), 0, "seq");
    auto* seq = Layer_NewSequenceElement();
    seq->m_sequenceIndex = 2;
    seq->m_headPosition = 4.0f;
    seq->m_speedScale = 2.0f;
    const int32_t id = Layer_AddElement(definition.get(), layer, seq, false);
    Layer_CopyRoomLayers(room.get(), definition.get());
    auto* live = static_cast<CLayerSequenceElement*>(Mapped(room.get(), id));
    Layer_PrepareRoomStart(room.get());
    // SetUp emptied the sequence pools, so the first instance gets index 0. The room also lists
    // the element among its sequence elements, and release has to take it off that list again.
    EXPECT_EQ(live->m_instanceIndex, 0);
    EXPECT_EQ(room->m_SequenceElements.count, 1);
    const CSequenceInstance* inst = SequenceManager::GetInstance(0);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->sequenceIndex, 2);
    EXPECT_EQ(inst->headPosition, 4.0f);
    // The last head position starts equal to the head position, both at 4, so the new instance
    // does not begin with a jump from 0.
    EXPECT_EQ(inst->lastHeadPosition, 4.0f);
    EXPECT_EQ(inst->speedScale, 2.0f);
    Layer_ReleaseRoomElements(room.get());
    // Created, then cleaned up and destroyed with the room.
    const auto& calls = RecordedSequenceEvents();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "event_create");
    EXPECT_EQ(calls[1].name, "event_clean_up");
    // The instance is already destroyed here, so only its address is compared; it must not be
    // dereferenced.
    EXPECT_EQ(calls[1].self, inst);
    EXPECT_EQ(calls[1].other, inst);
    EXPECT_EQ(SequenceManager::GetInstance(0), nullptr);
    EXPECT_EQ(room->m_SequenceElements.count, 0);
    EXPECT_FALSE(live->m_bActive);
    // The next start makes a new instance, in the freed slot.
    Layer_PrepareRoomStart(room.get());
    EXPECT_EQ(live->m_instanceIndex, 0);
    Layer_ReleaseRoomElements(room.get());
    // An element whose sequence is gone still plays an instance (of no sequence), at speed 1.
    live->m_sequenceIndex = 9;
    Layer_PrepareRoomStart(room.get());
    EXPECT_TRUE(live->m_bActive);
    ASSERT_NE(SequenceManager::GetInstance(live->m_instanceIndex), nullptr);
    // The element still asks for a speed of 2, but index 9 names no sequence, so that value is not
    // applied and the instance runs at 1.
    EXPECT_EQ(SequenceManager::GetInstance(live->m_instanceIndex)->speedScale, 1.0f);
    Layer_ReleaseRoomElements(room.get());
}

// An instance may have just one active element. Activating a second for the same instance takes
// the first off the layer and returns it to its pool, so each lookup that could still reach the
// first must drop it.
TEST_F(LayerLifecycle, ActivatingASecondElementOfAnInstancePoolsTheFirstAndForgetsIt) {
    CLayer* layer = Layer_Create(room.get(), 0, "actors");
    CInstance* inst = MakeInstance(0.0f);
    Layer_AddInstanceToLayer(room.get(), layer, inst);
    CLayerInstanceElement* first = static_cast<CLayerInstanceElement*>(layer->m_elements.head);
    const int32_t firstId = first->m_id;
    ASSERT_EQ(Layer_FindElement(room.get(), firstId), first);  // also fills the element cache
    auto* second = Layer_NewInstanceElement();
    second->m_instanceID = inst->m_id;
    // Adding with the activate flag binds the element at once, and that binding is what pushes out
    // the first element. Added inactive, it would leave the first in place.
    const int32_t secondId = Layer_AddElement(room.get(), layer, second, true);
    EXPECT_TRUE(second->m_bActive);
    EXPECT_EQ(second->m_pInstance, inst);
    EXPECT_EQ(layer->m_elements.count, 1);
    // No lookup yields the pooled element: not the element map, the instance map nor the cache.
    EXPECT_EQ(Mapped(room.get(), firstId), nullptr);
    EXPECT_EQ(Layer_FindElement(room.get(), firstId), nullptr);
    EXPECT_NE(room->m_pLastElementLookedUp, first);
    // This map is keyed by instance id, so both elements share one key. The entry must point to
    // the second; removing the first after registering the second could wipe it out.
    CLayerInstanceElement** byInstance = room->m_LayerInstanceElementLookup.FindValue(inst->m_id);
    ASSERT_NE(byInstance, nullptr);
    EXPECT_EQ(*byInstance, second);
    EXPECT_EQ(Mapped(room.get(), secondId), second);
    ExpectConsistent();
}

// Deletes the instance rather than its element, and checks that the element follows through every
// route: the layer list, the element map, the instance map and the cache.
TEST_F(LayerLifecycle, AnInstanceDeletedAtRoomEndTakesItsElementOutOfEveryLookup) {
    CLayer* layer = Layer_Create(room.get(), 0, "actors");
    CInstance* inst = MakeInstance(0.0f);
    Layer_AddInstanceToLayer(room.get(), layer, inst);
    CLayerElementBase* e = layer->m_elements.head;
    const int32_t id = e->m_id;
    // Puts the element in the cache first; otherwise the later check that the cache has dropped it
    // would prove nothing.
    ASSERT_EQ(Layer_FindElement(room.get(), id), e);
    Room_DeleteInstance(room.get(), inst, false);
    EXPECT_EQ(layer->m_elements.count, 0);
    EXPECT_EQ(e->m_id, -1);  // back in its pool
    EXPECT_EQ(Mapped(room.get(), id), nullptr);
    EXPECT_EQ(room->m_LayerInstanceElementLookup.FindValue(inst->m_id), nullptr);
    EXPECT_NE(room->m_pLastElementLookedUp, e);
    EXPECT_EQ(Layer_FindElement(room.get(), id), nullptr);
}

// An element whose instance id finds nothing is kept but left inactive, and the next room start
// tries it again. Once an instance with id 123456 exists, the same element is bound to it.
TEST_F(LayerLifecycle, InstanceElementsOfMissingInstancesStayInactive) {
    CLayer* layer = Layer_Create(room.get(), 0, "actors");
    auto* e = Layer_NewInstanceElement();
    e->m_instanceID = 123456;
    Layer_AddElement(room.get(), layer, e, false);
    Layer_PrepareRoomStart(room.get());
    EXPECT_FALSE(e->m_bActive);
    CInstance* late = MakeInstance(0.0f, 123456);
    Layer_PrepareRoomStart(room.get());
    EXPECT_TRUE(e->m_bActive);
    EXPECT_EQ(e->m_pInstance, late);
    Layer_ReleaseRoomElements(room.get());
}

}  // namespace
