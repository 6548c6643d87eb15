// Visible virtual buttons read back from the screen: opaque white over their window rectangle,
// which is their GUI rectangle scaled from the GUI size to the client area.
#include <gtest/gtest.h>

#include "../gfx/DrawSupport.h"
#include "io/Display.h"
#include "io/Graphics_WindowM.h"
#include "io/VirtualButtons.h"

namespace {

// Keeps the button table and GUI layer fresh for each test, and forces the client area to the size
// of the read-back surface, so one GUI unit is one pixel unless a test sets a GUI size.
class VirtualButtonsDraw : public DrawOnScreen {
protected:
    void SetUp() override {
        // A fatal failure in the base only returns from the base's SetUp; the macro makes this one
        // stop too.
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        m_client[0] = g_WindowState.clientWidth;
        m_client[1] = g_WindowState.clientHeight;
        g_WindowState.clientWidth = kW;
        g_WindowState.clientHeight = kH;
        g_GuiLayer = GuiLayer{};
        VirtualButtons_CreateTable();
    }
    void TearDown() override {
        VirtualButtons_FreeTable();
        g_GuiLayer = GuiLayer{};
        g_WindowState.clientWidth = m_client[0];
        g_WindowState.clientHeight = m_client[1];
        DrawOnScreen::TearDown();
    }
    static void Button(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t flags) {
        // The record is then overwritten whole, so its own index is passed back in to keep its
        // place in the table.
        VirtualButton* b = VirtualButton_FindFree();
        ASSERT_NE(b, nullptr);
        *b = {flags, b->index, x, y, x + w, y + h, w, h, 0, 0, 'A', 0};
    }
    int32_t m_client[2] = {};
};

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

TEST_F(VirtualButtonsDraw, VisibleButtonsAreWhiteOverTheirRectangle) {
    Button(8, 4, 8, 8, kVirtualButtonActive | kVirtualButtonVisible);
    Button(20, 20, 4, 4, kVirtualButtonActive);  // hidden: not drawn
    Button(0, 20, 4, 4, kVirtualButtonVisible);  // shown though inactive: drawn
    VirtualButtons_Draw();
    // The first button fills x 8 to 15 and y 4 to 11: (15, 11) is its last white pixel, while (16,
    // 8) and (12, 12) lie just past it. (22, 22) is inside the hidden button.
    struct Case {
        int x, y;
        uint32_t colour;
    } cases[] = {{8, 4, kWhite},  {15, 11, kWhite}, {7, 8, kBlack},  {16, 8, kBlack}, {12, 3, kBlack},
                 {12, 12, kBlack}, {22, 22, kBlack}, {2, 22, kWhite}};
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(VirtualButtonsDraw, TheGuiSizeScalesTheRectangleToTheClientArea) {
    // With GUI x 4 shown at window x 8 the factor is two, so the right edge 4 + 4 = 8 lands on 16
    // and column 15 is the last white one.
    g_GuiLayer.width = g_GuiLayer.height = 16;
    Button(4, 2, 4, 4, kVirtualButtonActive | kVirtualButtonVisible);  // window (8, 4) to (16, 12)
    VirtualButtons_Draw();
    EXPECT_EQ(Pixel(8, 4), kWhite);
    EXPECT_EQ(Pixel(15, 11), kWhite);
    EXPECT_EQ(Pixel(6, 4), kBlack);
    EXPECT_EQ(Pixel(17, 11), kBlack);
}

TEST_F(VirtualButtonsDraw, NothingVisibleDrawsNothingAndStatesComeBack) {
    Button(0, 0, kW, kH, kVirtualButtonActive);
    // Taken before either draw, so a state push left without its pop would show in the last
    // comparison.
    const int32_t depth = RenderStateManager::StackDepth();
    VirtualButtons_Draw();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Pixel(16, 16), kBlack);
    // Culling is off while the buttons draw and comes back after.
    RenderStateManager::SetRenderState(RS_CULLMODE, 2);
    Button(0, 0, 2, 2, kVirtualButtonVisible);
    VirtualButtons_Draw();
    EXPECT_EQ(Pixel(1, 1), kWhite);
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_CULLMODE), 2);
}

}  // namespace
