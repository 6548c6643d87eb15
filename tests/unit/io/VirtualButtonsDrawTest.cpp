// Visible virtual buttons read back from the screen: opaque white over their window rectangle,
// which is their GUI rectangle scaled from the GUI size to the client area.
#include <gtest/gtest.h>

#include "../gfx/HeadlessDevice.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "io/Display.h"
#include "io/Graphics_WindowM.h"
#include "io/VirtualButtons.h"
#include "platform/MemoryManager.h"

namespace {

class VirtualButtonsDraw : public ::testing::Test {
protected:
    static constexpr int kSize = 64;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(kSize, kSize));
        RenderStateManager::Initialise();
        Start_Frame();
        GR_SetViewport(0, 0, kSize, kSize);
        GR_D3D_FlushBatch();
        GR_Draw_Clear(0xFF000000u);
        m_client[0] = g_WindowState.clientWidth;
        m_client[1] = g_WindowState.clientHeight;
        g_WindowState.clientWidth = g_WindowState.clientHeight = kSize;
        g_GuiLayer = GuiLayer{};
        VirtualButtons_CreateTable();
    }
    void TearDown() override {
        VirtualButtons_FreeTable();
        g_GuiLayer = GuiLayer{};
        g_WindowState.clientWidth = m_client[0];
        g_WindowState.clientHeight = m_client[1];
        GR_D3D_FlushBatch();
        End_Frame(false);
        GR_D3D_Shutdown();
    }
    static void Button(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t flags) {
        VirtualButton* b = VirtualButton_FindFree();
        ASSERT_NE(b, nullptr);
        *b = {flags, b->index, x, y, x + w, y + h, w, h, 0, 0, 'A', 0};
    }
    // Red in the low byte; the window's rows from the top.
    static uint32_t Pixel(int x, int y) {
        GR_D3D_FlushBatch();
        uint8_t* p = GR_D3D_ReadScreen(0, 0, x, y, 1, 1);
        EXPECT_NE(p, nullptr);
        if (!p) return 0;
        const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        MemFree(p);
        return c;
    }
    int32_t m_client[2] = {};
};

TEST_F(VirtualButtonsDraw, VisibleButtonsAreWhiteOverTheirRectangle) {
    Button(16, 8, 16, 16, kVirtualButtonActive | kVirtualButtonVisible);
    Button(40, 40, 8, 8, kVirtualButtonActive);    // hidden: not drawn
    Button(0, 40, 8, 8, kVirtualButtonVisible);    // shown though inactive: drawn
    VirtualButtons_Draw();
    struct Case {
        int x, y;
        uint32_t colour;
    } cases[] = {{17, 9, 0xFFFFFFFFu}, {30, 22, 0xFFFFFFFFu}, {24, 16, 0xFFFFFFFFu}, {15, 16, 0xFF000000u},
                 {33, 16, 0xFF000000u}, {24, 6, 0xFF000000u}, {24, 25, 0xFF000000u}, {44, 44, 0xFF000000u},
                 {4, 44, 0xFFFFFFFFu}};
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(VirtualButtonsDraw, TheGuiSizeScalesTheRectangleToTheClientArea) {
    g_GuiLayer.width = g_GuiLayer.height = 32;
    Button(8, 4, 8, 8, kVirtualButtonActive | kVirtualButtonVisible);  // window (16, 8) to (32, 24)
    VirtualButtons_Draw();
    EXPECT_EQ(Pixel(17, 9), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(30, 22), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(12, 9), 0xFF000000u);
    EXPECT_EQ(Pixel(34, 22), 0xFF000000u);
}

TEST_F(VirtualButtonsDraw, NothingVisibleDrawsNothing) {
    Button(0, 0, 64, 64, kVirtualButtonActive);
    const int32_t depth = RenderStateManager::StackDepth();
    VirtualButtons_Draw();
    EXPECT_EQ(GR_D3D_BatchView().count, 0);
    EXPECT_EQ(Pixel(32, 32), 0xFF000000u);
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
}

}  // namespace
