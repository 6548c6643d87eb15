// Room drawing's pieces without a device: the older views' following, the view ports and port
// scales, the stable depth sort of legacy tiles, background scrolling, the back buffer's size
// from the room, and single tiles written into the batch (negative frames, empty and
// out-of-range cells).
#include <gtest/gtest.h>

#include <vector>

#include "EventWorld.h"
#include "game/Room_Draw.h"
#include "game/RunState.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "io/ViewPorts.h"
#include "room/Room_LayerDraw.h"
#include "room/Room_Layers.h"
#include "support/BackgroundTable.h"

namespace {

class RoomDraw : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        g_GameHeader.newerFormat = false;
        m_room.width = 1280;
        m_room.height = 480;
    }
    void TearDown() override {
        g_RunGlobals.appSurfaceWidth = g_RunGlobals.appSurfaceHeight = -1;
        EventWorld::TearDown();
    }
    RoomView& Follow(int32_t slot, int32_t target, float x, int32_t border, int32_t speed) {
        m_room.viewsEnabled = true;
        RoomView& v = m_room.views[slot];
        v = RoomView{};
        v.enabled = true;
        v.viewX = x;
        v.viewW = 640;
        v.viewH = 480;
        v.hborder = v.vborder = border;
        v.hspeed = v.vspeed = speed;
        v.follow = target;
        return v;
    }
};

TEST_F(RoomDraw, OlderViewsFollowTheFirstLiveInstanceOfTheirObject) {
    const int32_t obj = AddObject({});
    CInstance* dead = Make(obj, 100.0f, 100.0f);
    dead->m_instFlags |= INSTFLAG_DESTROYED;
    Make(obj, 1000.0f, 100.0f);
    struct Case {
        const char* what;
        float from;
        int32_t border, speed;
        float want;
    } cases[] = {
        {"past the right border", 0, 32, -1, 1000 + 32 - 640},
        {"speed 0 freezes", 0, 32, 0, 0},
        {"a speed limits the move", 0, 32, 100, 100},
        {"borders of half the width centre it, then the room edge stops it", 0, 320, -1, 1280 - 640},
    };
    for (const Case& c : cases) {
        RoomView& v = Follow(0, obj, c.from, c.border, c.speed);
        Room_UpdateViews();
        EXPECT_EQ(v.viewX, c.want) << c.what;
    }
    // A followed value without a live instance leaves the view where it is.
    RoomView& v = Follow(1, obj + 1, 7.0f, 32, -1);
    Room_UpdateViews();
    EXPECT_EQ(v.viewX, 7.0f);
}

TEST_F(RoomDraw, TwoPortsOverAHalfSizeSurfaceGivePortScalesOfOneHalf) {
    g_RunGlobals.appSurfaceWidth = 640;
    g_RunGlobals.appSurfaceHeight = 360;
    m_room.viewsEnabled = true;
    for (int32_t i = 0; i < 2; ++i) {
        RoomView& v = m_room.views[i];
        v.enabled = true;
        v.portX = i * 640;
        v.portY = i * 360;
        v.portW = 640;
        v.portH = 360;
    }
    Room_UpdateViewPorts(&m_room);
    EXPECT_EQ(g_ViewScaleX, 0.5f);
    EXPECT_EQ(g_ViewScaleY, 0.5f);
    EXPECT_TRUE(g_ViewPorts[0].inUse);
    EXPECT_TRUE(g_ViewPorts[1].inUse);
    EXPECT_FALSE(g_ViewPorts[2].inUse);
    EXPECT_EQ(g_ViewPorts[1].portX, 640.0f);
    // Views off: every record is cleared.
    m_room.viewsEnabled = false;
    Room_UpdateViews();
    EXPECT_FALSE(g_ViewPorts[0].inUse);
}

TEST_F(RoomDraw, LegacyTilesSortByDescendingDepthKeepingTheOrderOfEqualDepths) {
    const float depths[] = {5, 10, 5, 20, 10};
    std::vector<RoomTile> tiles(5);
    for (int32_t i = 0; i < 5; ++i) {
        tiles[size_t(i)].depth = depths[i];
        tiles[size_t(i)].id = i;
    }
    m_room.tiles = tiles.data();
    m_room.tileCount = 5;
    Room_SortTilesByDepth(&m_room);
    const int32_t want[] = {3, 1, 4, 0, 2};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(m_room.tiles[i].id, want[i]) << i;
    m_room.tiles = nullptr;
    m_room.tileCount = 0;
}

TEST_F(RoomDraw, BackgroundSlotsScrollByTheirSpeeds) {
    m_room.backgrounds[2].hspeed = 1.5f;
    m_room.backgrounds[2].vspeed = -2.0f;
    Room_ScrollBackgrounds(&m_room);
    Room_ScrollBackgrounds(&m_room);
    EXPECT_EQ(m_room.backgrounds[2].x, 3.0f);
    EXPECT_EQ(m_room.backgrounds[2].y, -4.0f);
    EXPECT_EQ(m_room.backgrounds[0].x, 0.0f);
}

// A tile set of three 2 x 2 tiles in a row with two animation frames each: tile t shows cell
// (t + frame) mod 3.
class TileDraw : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> pixels(8 * 2 * 4, 0xFF);
        m_texture = GR_Texture_CreateFromRGBA(8, 2, pixels.data(), uint32_t(pixels.size()));
        ASSERT_GE(m_texture, 0);
        gamepack::BackgroundRecord b = BackgroundOfSize("ts", 8, 2);
        b.page[10] = uint16_t(m_texture);
        b.tileWidth = b.tileHeight = 2;
        b.columns = 4;
        b.framesPerTile = 2;
        b.tileCount = 3;
        b.frames = {0, 0, 1, 2, 2, 1};
        ASSERT_NO_FATAL_FAILURE(LoadBackgrounds({b}, true));
        GR_D3D_FlushBatch();
    }
    void TearDown() override {
        GR_D3D_FlushBatch();
        Background_Free();
        GR_Texture_Free(m_texture);
    }
    // The left texture coordinate of the first vertex drawn since the last flush, or -1.
    static float DrawnLeftU(uint32_t cell, int32_t frame) {
        GR_D3D_FlushBatch();
        Tile_Draw(Background_Get(0), cell, frame, 10.0f, 20.0f, 5.0f);
        const GRBatchView v = GR_D3D_BatchView();
        if (v.count == 0) return -1.0f;
        float u;
        std::memcpy(&u, v.vertices, 4);
        return u;
    }
    int32_t m_texture = -1;
};

TEST_F(TileDraw, ACellDrawsItsFrameTableEntryAndNegativeFramesCountBack) {
    struct Case {
        uint32_t cell;
        int32_t frame;
        float wantU;  // cell c starts at u = c x 2 / 8
    } cases[] = {
        {1, 0, 0.25f}, {1, 1, 0.5f}, {1, 3, 0.5f}, {1, -1, 0.5f}, {1, -2, 0.25f}, {2, -3, 0.25f},
        {0, 0, -1.0f},            // index 0: nothing
        {0x10000000u, 0, -1.0f},  // index 0 with the mirror bit: nothing
        {3, 0, -1.0f},            // at the tile count: nothing, the table is not read past its end
        {0x7FFFFu, 0, -1.0f},
        {2, 1, 0.25f},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawnLeftU(c.cell, c.frame), c.wantU) << c.cell << " frame " << c.frame;
    // The tile lies at the position with the depth given.
    GR_D3D_FlushBatch();
    Tile_Draw(Background_Get(0), 1, 0, 10.0f, 20.0f, 5.0f);
    const GRBatchView v = GR_D3D_BatchView();
    ASSERT_EQ(v.count, 6);
    float xyz[3];
    std::memcpy(xyz, v.vertices + 12, 12);
    EXPECT_EQ(xyz[0], 10.0f);
    EXPECT_EQ(xyz[1], 20.0f);
    EXPECT_EQ(xyz[2], 5.0f);
}

}  // namespace
