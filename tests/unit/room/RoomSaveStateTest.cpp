// A live room's record in saved games: the settings, slots and tiles, the layers with the four
// saved element kinds, the instance lists; read back into a fresh room. Also what a physics room
// and damaged records do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RoomFixture.h"
#include "game/Instance_SaveState.h"
#include "room/Room_SaveState.h"
#include "runtime/Object.h"
#include "support/BufferCopy.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/VM_Errors.h"

namespace {

int32_t WordAt(const IBuffer& b, int32_t offset) {
    int32_t w = 0;
    std::memcpy(&w, b.Data() + offset, 4);
    return w;
}

class RoomSaveStateTest : public RoomTest {
protected:
    void TearDown() override {
        for (CRoom* r : loaded) {
            for (CInstance* i = r->active.first; i; i = Room_InstanceLinks(i)->next) Keep(i);
            for (CInstance* i = r->inactive.first; i; i = Room_InstanceLinks(i)->next) Keep(i);
            rooms.push_back(r);
        }
        RoomTest::TearDown();
    }
    // A fresh room filled from the buffer's start.
    CRoom* LoadBack(IBuffer& buffer, bool expectOk = true) {
        loaded.push_back(new CRoom());
        buffer.Seek(0, 0);
        EXPECT_EQ(Room_LoadState(loaded.back(), &buffer, false), expectOk);
        return loaded.back();
    }
    std::vector<CRoom*> loaded;
};

TEST_F(RoomSaveStateTest, SettingsSlotsAndAMissingCaptionComeBack) {
    CRoom* room = NewRoom();
    room->width = 800;
    room->speed = 45;
    room->persistent = true;
    room->colour = 0x123456;
    room->backgrounds[2].visible = true;
    room->backgrounds[2].index = 5;
    room->backgrounds[2].alpha = 0.25f;
    room->viewsEnabled = true;
    room->views[1].enabled = true;
    room->views[1].viewX = 10.75f;
    room->views[1].viewW = 320.9f;
    room->views[1].angle = 12.5f;
    room->views[1].cameraId = 3;
    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), 2), std::string("\x04", 2));

    CRoom* back = LoadBack(buffer);
    ASSERT_NE(back->caption, nullptr);
    EXPECT_STREQ(back->caption, "\x04");
    EXPECT_EQ(back->width, 800);
    EXPECT_EQ(back->speed, 45);
    EXPECT_TRUE(back->persistent);
    EXPECT_EQ(back->colour, 0x123456u);
    EXPECT_TRUE(back->backgrounds[2].visible);
    EXPECT_EQ(back->backgrounds[2].index, 5);
    EXPECT_EQ(back->backgrounds[2].alpha, 0.25f);
    EXPECT_TRUE(back->viewsEnabled);
    EXPECT_TRUE(back->views[1].enabled);
    EXPECT_EQ(back->views[1].viewX, 10.0f);  // written as the integer 10
    EXPECT_EQ(back->views[1].viewW, 320.0f);
    EXPECT_EQ(back->views[1].angle, 12.5f);
    EXPECT_EQ(back->views[1].cameraId, 3);
    EXPECT_EQ(buffer.Position(), buffer.UsedSize());
}

TEST_F(RoomSaveStateTest, TilesKeepTheirIdsAndTheCounterStays) {
    CRoom* room = NewRoom();
    room->tiles = MemAllocTyped<RoomTile>(2);
    room->tileCapacity = 2;
    room->tileCount = 2;
    room->tiles[0] = RoomTile{};
    room->tiles[0].id = 40;
    room->tiles[0].x = 16.5f;
    room->tiles[1] = RoomTile{};
    room->tiles[1].id = 41;
    room->tiles[1].visible = false;
    const int32_t counter = g_RoomTileIdCounter;
    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    CRoom* back = LoadBack(buffer);
    ASSERT_EQ(back->tileCount, 2);
    EXPECT_EQ(back->tiles[0].id, 40);
    EXPECT_EQ(back->tiles[0].x, 16.5f);
    EXPECT_FALSE(back->tiles[1].visible);
    EXPECT_EQ(back->lastTileIndex, 1);
    EXPECT_EQ(g_RoomTileIdCounter, counter);
}

TEST_F(RoomSaveStateTest, ActiveAndInactiveInstancesAreCountedAndReadIntoTheirLists) {
    CRoom* room = NewRoom();
    g_CurrentRoom = room;
    Keep(Room_CreateInstance(room, 1.0f, 2.0f, 0));
    Keep(Room_CreateInstance(room, 3.0f, 4.0f, 0));
    CInstance* off = Keep(new CInstance(5.0f, 6.0f, 100009, 0, false));
    off->m_instFlags |= INSTFLAG_DEACTIVATED;
    Room_AppendInactive(room, off);
    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    // The instance part: 2, two records, 1, one record.
    int32_t record[3];
    for (int32_t i = 0; i < 3; ++i) {
        IBuffer one;
        ASSERT_TRUE(CInstance_SaveState(i < 2 ? Active(room)[size_t(i)] : off, &one));
        record[i] = one.Position();
    }
    const int32_t end = buffer.Position();
    EXPECT_EQ(WordAt(buffer, end - record[2] - 4 - record[1] - record[0] - 4), 2);
    EXPECT_EQ(WordAt(buffer, end - record[2] - 4), 1);

    g_CurrentRoom = nullptr;
    CRoom* back = LoadBack(buffer);
    const std::vector<CInstance*> active = Active(back);
    const std::vector<CInstance*> inactive = Inactive(back);
    ASSERT_EQ(active.size(), 2u);
    ASSERT_EQ(inactive.size(), 1u);
    EXPECT_EQ(active[0]->m_x, 1.0f);
    EXPECT_EQ(active[1]->m_y, 4.0f);
    EXPECT_EQ(inactive[0]->m_id, 100009);
    EXPECT_TRUE(inactive[0]->m_instFlags & kInstFlagInInactiveList);
    EXPECT_FALSE(active[0]->m_instFlags & kInstFlagInInactiveList);
}

TEST_F(RoomSaveStateTest, ARoomWithAPhysicsWorldCannotBeSaved) {
    CRoom* room = NewRoom();
    room->physicsWorld = new CPhysicsWorld(32.0f, 60);
    IBuffer buffer;
    std::string message;
    try {
        Room_SaveState(room, &buffer);
    } catch (const KQTXLException&) {
        message = "raised";
    }
    EXPECT_EQ(message, "raised");
    EXPECT_EQ(buffer.UsedSize(), 0);
    // With errors suppressed the record is still written.
    ErrorSuppressionScope quiet;
    EXPECT_TRUE(Room_SaveState(room, &buffer));
    EXPECT_GT(buffer.UsedSize(), 0);
}

TEST_F(RoomSaveStateTest, ACutRoomRecordFailsAndTheFreshRoomCanBeFreed) {
    CRoom* room = NewRoom();
    g_CurrentRoom = room;
    Keep(Room_CreateInstance(room, 1.0f, 2.0f, 0));
    IBuffer full;
    ASSERT_TRUE(Room_SaveState(room, &full));
    g_CurrentRoom = nullptr;
    for (int32_t cut = 0; cut < full.Position(); cut += 11) {
        BufferCopy buffer(full.Data(), cut);
        CRoom* back = LoadBack(buffer, false);
        // What was read stays inside the fresh room, which its maker frees.
        for (CInstance* i = back->active.first; i; i = Room_InstanceLinks(i)->next)
            EXPECT_NE(Instance_FindById(i->m_id), i) << cut;
    }
}

// A damaged save may repeat an instance id within a room: the record is refused (the second
// instance could not be found by id), whichever lists the two sit in.
TEST_F(RoomSaveStateTest, ARoomRecordRepeatingAnInstanceIdFails) {
    for (const bool secondInactive : {false, true}) {
        SCOPED_TRACE(secondInactive);
        CRoom* room = NewRoom();
        CInstance* first = Keep(new CInstance(1.0f, 2.0f, 100020, 0, false));
        CInstance* second = Keep(new CInstance(3.0f, 4.0f, 100020, 0, false));
        Room_InsertSorted(room, first);
        if (secondInactive) {
            second->m_instFlags |= INSTFLAG_DEACTIVATED;
            Room_AppendInactive(room, second);
        } else {
            Room_InsertSorted(room, second);
        }
        IBuffer buffer;
        ASSERT_TRUE(Room_SaveState(room, &buffer));
        LoadBack(buffer, false);
        Room_Clear(room);
    }
}

// ---- layers (newer-format games) ----

class LayerSaveStateTest : public RoomSaveStateTest {
protected:
    void SetUp() override {
        RoomSaveStateTest::SetUp();
        g_GameHeader.newerFormat = true;
    }
};

TEST_F(LayerSaveStateTest, LayersAndTheirSavedElementsComeBackWithNewIds) {
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 100, "Tiles");
    layer->m_xoffset = 3.5f;
    layer->m_vspeed = -1.0f;
    layer->m_shaderID = 4;
    RValue_SetUndefined(&layer->m_effect);
    RValue_SetReal(&layer->m_beginScript, 6.0);
    auto* map = Layer_NewTilemapElement();
    map->m_backgroundIndex = 2;
    map->m_mapWidth = 3;
    map->m_mapHeight = 2;
    map->m_pTiles = MemAllocTyped<uint32_t>(6);
    for (uint32_t i = 0; i < 6; ++i) map->m_pTiles[i] = 10 + i;
    map->m_tileMask = 0xFFFF;
    Layer_AddElement(room, layer, map, false);
    auto* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = 7;
    sprite->m_imageIndex = 3.0f;
    sprite->m_imageBlend = 0x80FF0000u;
    Layer_AddElement(room, layer, sprite, false);
    auto* bg = Layer_NewBackgroundElement();
    bg->m_pBackground = new LayerBackgroundData();
    bg->m_pBackground->spriteIndex = 9;
    bg->m_pBackground->stretch = true;
    Layer_AddElement(room, layer, bg, false);
    auto* tile = Layer_NewTileElement();
    tile->m_index = 11;
    tile->m_extra = 0.5f;
    Layer_AddElement(room, layer, tile, false);
    CLayer* deep = Layer_Create(room, -50, "Top");
    const int32_t oldSpriteId = sprite->m_id;

    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    CRoom* back = LoadBack(buffer);
    ASSERT_EQ(back->m_Layers.count, 2);
    CLayer* first = back->m_Layers.head;
    EXPECT_EQ(first->m_id, deep->m_id);
    CLayer* l = Layer_FindById(back, layer->m_id);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->m_pName, "Tiles");
    EXPECT_EQ(l->m_depth, 100);
    EXPECT_EQ(l->m_xoffset, 3.5f);
    EXPECT_EQ(l->m_vspeed, -1.0f);
    EXPECT_EQ(l->m_shaderID, 4);
    EXPECT_EQ(RValue_Kind(&l->m_effect), uint32_t(VALUE_INT32));  // undefined comes back as -1
    EXPECT_EQ(l->m_effect.v32, -1);
    EXPECT_EQ(l->m_beginScript.val, 6.0);

    std::vector<CLayerElementBase*> elements;
    for (CLayerElementBase* e = l->m_elements.head; e; e = e->m_pNext) elements.push_back(e);
    ASSERT_EQ(elements.size(), 4u);
    int32_t found = 0;
    for (CLayerElementBase* e : elements) {
        EXPECT_NE(e->m_id, oldSpriteId);
        EXPECT_EQ(Layer_FindElement(back, e->m_id), e);
        if (e->m_type == eLayerElement_Tilemap) {
            auto* t = static_cast<CLayerTilemapElement*>(e);
            EXPECT_EQ(t->m_mapWidth * t->m_mapHeight, 6);
            EXPECT_EQ(t->m_pTiles[5], 15u);
            EXPECT_EQ(t->m_tileMask, 0xFFFFu);
            ++found;
        } else if (e->m_type == eLayerElement_Sprite) {
            auto* s = static_cast<CLayerSpriteElement*>(e);
            EXPECT_EQ(s->m_spriteIndex, 7);
            EXPECT_EQ(s->m_imageIndex, 0.0f);
            EXPECT_EQ(s->m_imageBlend, 0x80FF0000u);
            EXPECT_EQ(s->m_pName, nullptr);
            ++found;
        } else if (e->m_type == eLayerElement_Background) {
            auto* b = static_cast<CLayerBackgroundElement*>(e);
            ASSERT_NE(b->m_pBackground, nullptr);
            EXPECT_EQ(b->m_pBackground->spriteIndex, 9);
            EXPECT_TRUE(b->m_pBackground->stretch);
            ++found;
        } else if (e->m_type == eLayerElement_Tile) {
            auto* t = static_cast<CLayerTileElement*>(e);
            EXPECT_EQ(t->m_index, 11);
            EXPECT_EQ(t->m_extra, 0.5f);
            ++found;
        }
    }
    EXPECT_EQ(found, 4);
}

TEST_F(LayerSaveStateTest, ATileMapWritesItsCellsBetweenTheFrameAndTheMask) {
    for (const auto& [w, h] : {std::pair{3, 2}, std::pair{10, 10}}) {
        CRoom* room = NewRoom();
        CLayer* layer = Layer_Create(room, 0, nullptr);
        auto* map = Layer_NewTilemapElement();
        map->m_mapWidth = w;
        map->m_mapHeight = h;
        map->m_pTiles = MemAllocTyped<uint32_t>(size_t(w * h));
        for (int32_t i = 0; i < w * h; ++i) map->m_pTiles[i] = uint32_t(i + 1);
        map->m_tileMask = 0xABCD;
        Layer_AddElement(room, layer, map, false);
        IBuffer buffer;
        ASSERT_TRUE(Layer_SaveState(layer, &buffer));
        // id, name (0x04 and its zero), depth, 4 floats, 6 numbers, 0 backgrounds, 1 tile map:
        const int32_t mapAt = 4 + 2 + 4 + 16 + 24 + 4 + 4;
        // tile set, name (0x04, 0), x, y, width, height, frame
        const int32_t cellsAt = mapAt + 4 + 2 + 4 * 5;
        EXPECT_EQ(WordAt(buffer, mapAt + 4 + 2 + 8), w);
        EXPECT_EQ(WordAt(buffer, cellsAt), 1);
        EXPECT_EQ(WordAt(buffer, cellsAt + 4 * (w * h - 1)), w * h);
        EXPECT_EQ(WordAt(buffer, cellsAt + 4 * w * h), 0xABCD);
    }
}

TEST_F(LayerSaveStateTest, AMethodScriptIsWrittenAsMinusOne) {
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 0, "L");
    auto* method = new KQObjectBase(0, VALUE_UNSET);  // outside the collector: deleted here
    RValue_Free(&layer->m_endScript);
    layer->m_endScript.pObj = method;
    layer->m_endScript.flags = 0;
    layer->m_endScript.kind = VALUE_OBJECT;
    IBuffer buffer;
    ASSERT_TRUE(Layer_SaveState(layer, &buffer));
    layer->m_endScript.kind = VALUE_REAL;
    layer->m_endScript.val = -1.0;
    delete method;
    EXPECT_EQ(WordAt(buffer, 4 + 2 + 4 + 16 + 4 + 4 + 4), -1);  // after the begin script
    CRoom* back = NewRoom();
    buffer.Seek(0, 0);
    ASSERT_TRUE(Layer_ReadSavedLayer(back, &buffer));
    EXPECT_EQ(back->m_Layers.head->m_endScript.val, -1.0);
}

TEST_F(LayerSaveStateTest, ACutLayerRecordAddsNoLayer) {
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 0, "L");
    auto* sprite = Layer_NewSpriteElement();
    Layer_AddElement(room, layer, sprite, false);
    IBuffer full;
    ASSERT_TRUE(Layer_SaveState(layer, &full));
    for (int32_t cut = 0; cut < full.Position(); cut += 3) {
        BufferCopy buffer(full.Data(), cut);
        CRoom* back = NewRoom();
        EXPECT_FALSE(Layer_ReadSavedLayer(back, &buffer)) << cut;
        EXPECT_EQ(back->m_Layers.count, 0) << cut;
    }
}

}  // namespace
