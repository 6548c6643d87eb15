// Pools, defaults and id counters of layers and elements.
#include "LayerFixture.h"

#include <algorithm>

using LayerPoolsTest = LayerTest;

TEST_F(LayerPoolsTest, RunTimeLayerIdsContinueAboveTheStoredOnesInEveryRoom) {
    // The largest noted id counts, not the latest one: after 3, 17 and 9 the mark stands at 17, so
    // the first layer made below gets 17 + 1 = 18.
    for (int32_t stored : {3, 17, 9}) Layer_NoteStoredLayerId(stored);
    EXPECT_EQ(Layer_Create(room.get(), 0, "a")->m_id, 18);
    CRoom other;
    // The counter is shared between rooms. The second room goes on at 19 instead of starting
    // again, so an id taken in one room is not repeated in the other.
    EXPECT_EQ(Layer_CreateDynamic(&other, 5)->m_id, 19);
    // A floor set below the last id does not hand an id out again; one above it is honoured.
    Layer_SetIdFloor(4);
    // The last id handed out was 19, and a floor of 4 lies below it, so the counter simply goes on
    // to 20.
    EXPECT_EQ(Layer_Create(room.get(), 0, nullptr)->m_id, 20);
    Layer_SetIdFloor(40);
    // A floor names the last id regarded as used, so 40 gives 41. A null room is accepted too: the
    // layer is still made and still takes an id.
    EXPECT_EQ(Layer_Create(nullptr, 0, nullptr)->m_id, 41);
}

TEST_F(LayerPoolsTest, ElementIdsAreNeverHandedOutTwice) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    std::vector<int32_t> ids;
    for (int round = 0; round < 3; ++round) {
        for (int32_t kind = eLayerElement_Background; kind <= eLayerElement_Sequence; ++kind) {
            CLayerElementBase* e = Layer_NewElement(kind);
            ASSERT_NE(e, nullptr);
            // An element from the pool has no id yet. It stays at -1 until Layer_AddElement
            // assigns one, returns it and stores it in the element.
            EXPECT_EQ(e->m_id, -1);
            ids.push_back(Layer_AddElement(room.get(), layer, e, false));
            EXPECT_EQ(ids.back(), e->m_id);
        }
        // Freed elements go back to their pools and come out again with new ids.
        while (CLayerElementBase* e = layer->m_elements.head) Layer_FreeElement(room.get(), layer, e, false);
    }
    // Strictly rising ids across the three rounds rule out duplicates, although the later rounds
    // can reuse the same objects. Reuse of memory must not bring back an old id, because ids are
    // what lookups go by.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
    CInstance* inst = MakeInstance(0);
    Layer_AddInstanceToLayer(room.get(), layer, inst);
    // The layer element that wraps an instance draws its id from the same counter, so it is found
    // at exactly one above the last id of the loop.
    EXPECT_GT(Layer_FindElement(room.get(), ids.back() + 1)->m_id, ids.back());
}

TEST_F(LayerPoolsTest, InstanceElementPoolGrowsByDoublingRefills) {
    Layer_InitPools();
    auto& pool = g_LayerPools.instances;
    // Here free.count is the number of objects ready to be taken, and refill is the number the
    // next refill will add.
    EXPECT_EQ(pool.free.count, 256);
    EXPECT_EQ(pool.refill, 256);
    std::vector<CLayerInstanceElement*> taken;
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) taken.push_back(Layer_NewInstanceElement());
    };
    take(256);
    EXPECT_EQ(pool.free.count, 0);
    take(1);  // the 257th
    // The pool was empty, so this take first added 256 objects and then removed one, leaving 255.
    // The size of the next refill doubled to 512.
    EXPECT_EQ(pool.free.count, 255);
    EXPECT_EQ(pool.refill, 512);
    take(255);
    take(1);  // the 513th
    // The same again with the larger step: 512 added, one taken, 511 left, and the next refill set
    // to 1024.
    EXPECT_EQ(pool.free.count, 511);
    EXPECT_EQ(pool.refill, 1024);
    // Every element taken was a distinct object; all go back to the pool.
    std::sort(taken.begin(), taken.end());
    // Sorting brings equal pointers together, so finding no equal neighbours proves that no object
    // was handed out twice.
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
    for (CLayerInstanceElement* e : taken) Layer_ReturnElementToPool(e);
    // The first fill and both refills together: 256 + 256 + 512 = 1024.
    EXPECT_EQ(pool.free.count, 1024);
}

TEST_F(LayerPoolsTest, FirstAllocationsPerPool) {
    // Taking any object fills every pool once.
    Layer_NewTileElement();
    const LayerPools& p = g_LayerPools;
    EXPECT_TRUE(p.initialised);
    EXPECT_EQ(p.globalTileMask, 0x7FFFFFFFu);
    EXPECT_EQ(p.layers.free.count, 32);
    EXPECT_EQ(p.backgrounds.free.count, 32);
    EXPECT_EQ(p.instances.free.count, 256);
    EXPECT_EQ(p.oldTilemaps.free.count, 32);
    EXPECT_EQ(p.sprites.free.count, 64);
    EXPECT_EQ(p.tilemaps.free.count, 32);
    EXPECT_EQ(p.particles.free.count, 32);
    // One tile element is already out, so this count is one short, while the pools nothing was
    // taken from are still full.
    EXPECT_EQ(p.tiles.free.count, 1023);
    EXPECT_EQ(p.sequences.free.count, 32);
    EXPECT_EQ(p.tileBlocks.free.count, 32);
    Layer_InitPools();  // a second call changes nothing
    EXPECT_EQ(p.tiles.free.count, 1023);
}

TEST_F(LayerPoolsTest, ElementsComeOutOfThePoolInTheirDefaultState) {
    CLayer* layer = Layer_Create(room.get(), 0, "l");
    // A tile map used with a changed mask and cells comes back out clean.
    CLayerTilemapElement* used = Layer_NewTilemapElement();
    used->m_tileMask = 0x0F;
    used->m_mapWidth = used->m_mapHeight = 2;
    // Four cells for the 2 x 2 map. They come from MemAlloc because the element takes them over,
    // and the test does not free them itself.
    used->m_pTiles = static_cast<uint32_t*>(MemAlloc(4 * sizeof(uint32_t), MEM_SITE, true));
    Layer_AddElement(room.get(), layer, used, true);
    // Freeing takes the element off its layer and puts it back in the pool. The checks below then
    // look for leftovers: the mask, the cells, the active flag and the link to the layer.
    Layer_FreeElement(room.get(), layer, used, false);
    CLayerTilemapElement* tm = Layer_NewTilemapElement();
    EXPECT_EQ(tm, used);  // taken from the head where it was returned
    EXPECT_EQ(tm->m_type, eLayerElement_Tilemap);
    EXPECT_EQ(tm->m_id, -1);
    EXPECT_EQ(tm->m_tileMask, 0x7FFFFFFFu);
    EXPECT_EQ(tm->m_pTiles, nullptr);
    EXPECT_EQ(tm->m_mapWidth, 0);
    EXPECT_EQ(tm->m_backgroundIndex, -1);
    EXPECT_FALSE(tm->m_bActive);
    EXPECT_EQ(tm->m_pLayer, nullptr);

    CLayerSpriteElement* sp = Layer_NewSpriteElement();
    EXPECT_EQ(sp->m_spriteIndex, -1);
    EXPECT_EQ(sp->m_sequenceDir, 1.0f);
    EXPECT_EQ(sp->m_imageBlend, 0xFFFFFFFFu);
    CLayerSequenceElement* sq = Layer_NewSequenceElement();
    EXPECT_EQ(sq->m_instanceIndex, -1);
    EXPECT_EQ(sq->m_speedScale, 1.0f);
    CLayerInstanceElement* ie = Layer_NewInstanceElement();
    EXPECT_EQ(ie->m_instanceID, -1);
    EXPECT_EQ(ie->m_pInstance, nullptr);
    // Kinds on either side of the valid range give null, so a caller with an unchecked kind has to
    // test the result.
    EXPECT_EQ(Layer_NewElement(0), nullptr);
    EXPECT_EQ(Layer_NewElement(9), nullptr);
}

TEST_F(LayerPoolsTest, LayersComeOutOfThePoolInTheirDefaultState) {
    CLayer* layer = Layer_Create(room.get(), 7, "Named");
    layer->m_visible = false;
    layer->m_shaderID = 3;
    // The id is copied first, because destroying the layer resets the object that holds it.
    const int32_t id = layer->m_id;
    Layer_Destroy(room.get(), id);
    CLayer* fresh = Layer_NewLayer();
    EXPECT_EQ(fresh, layer);
    EXPECT_EQ(fresh->m_id, -1);
    EXPECT_EQ(fresh->m_depth, 0);
    EXPECT_TRUE(fresh->m_visible);
    EXPECT_FALSE(fresh->m_dynamic);
    EXPECT_FALSE(fresh->m_deleting);
    EXPECT_EQ(fresh->m_pName, nullptr);
    EXPECT_EQ(fresh->m_shaderID, -1);
    // The begin and end scripts default to the number -1, which names no script, while the effect
    // defaults to undefined. Code that asks whether one is set must treat them differently.
    EXPECT_EQ(RValue_Kind(&fresh->m_beginScript), uint32_t(VALUE_REAL));
    EXPECT_EQ(fresh->m_beginScript.val, -1.0);
    EXPECT_EQ(fresh->m_endScript.val, -1.0);
    EXPECT_EQ(RValue_Kind(&fresh->m_effect), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(fresh->m_elements.count, 0);
}

TEST_F(LayerPoolsTest, LegacyTileBlocksHoldThirtyTwoEntriesEach) {
    CLayer* layer = Layer_Create(room.get(), 0, "tiles");
    std::vector<LegacyTileRecord> records(70);
    // Each record carries its index in x, y and tile id, so a tile that lands in the wrong block
    // or slot shows up. The top byte of the colour is the alpha.
    for (int32_t i = 0; i < 70; ++i) records[size_t(i)] = {i, 2 * i, 5, 1, 2, 16, 16, -3, 1000 + i, 1.0f, 2.0f, 0x80112233u};
    CLayerOldTilemapElement* e = Layer_NewOldTilemapElement();
    ASSERT_TRUE(OldTilemap_SetRecords(e, records.data(), 70));
    Layer_AddElement(room.get(), layer, e, true);
    EXPECT_TRUE(e->m_bActive);
    EXPECT_EQ(e->m_numTiles, 70);
    // 70 tiles fill two blocks of 32 and leave 6 for a third, so only the tail is partly filled.
    ASSERT_EQ(e->m_blocks.count, 3);
    EXPECT_EQ(e->m_blocks.head->count, 32);
    EXPECT_EQ(e->m_blocks.head->m_pNext->count, 32);
    EXPECT_EQ(e->m_blocks.tail->count, 6);
    // Two full blocks come before the tail, so its slot 5 is tile 64 + 5 = 69.
    const LegacyTile& t = e->m_blocks.tail->tiles[5];  // tile 69
    EXPECT_EQ(t.x, 69.0f);
    EXPECT_EQ(t.y, 138.0f);
    EXPECT_EQ(t.tileId, 1069);
    EXPECT_EQ(t.depth, -3.0f);
    // The colour 0x80112233 is split: the low 24 bits become the blend, and the top byte 0x80 =
    // 128 becomes the alpha 128 / 255.
    EXPECT_EQ(t.blend, 0x112233u);
    EXPECT_FLOAT_EQ(t.alpha, 128.0f / 255.0f);
    EXPECT_TRUE(t.visible);
    const int32_t freeBlocks = g_LayerPools.tileBlocks.free.count;
    Layer_ReleaseElement(room.get(), e);
    EXPECT_EQ(g_LayerPools.tileBlocks.free.count, freeBlocks + 3);
    // A returned block must have its count back at 0, or its next user would start with tiles that
    // are not its own.
    EXPECT_EQ(g_LayerPools.tileBlocks.free.head->count, 0);
    EXPECT_EQ(e->m_blocks.count, 0);
    EXPECT_FALSE(e->m_bActive);
}
