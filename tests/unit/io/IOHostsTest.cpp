// What the game hands the window and view-port modules: the cameras' matrices.
#include <gtest/gtest.h>

#include "game/IO_Hosts.h"
#include "gfx/CameraManager.h"
#include "io/Graphics_WindowM.h"
#include "io/ViewPorts.h"

namespace {

TEST(IOHosts, ACameraGivesBothMatricesAndIsBroughtUpToDate) {
    Camera_StandInClear();
    // Room = clip x 320 + 420, clip y 240 + 290.
    const float inverse[16] = {320, 0, 0, 0, 0, 240, 0, 0, 0, 0, 1, 0, 420, 290, 0, 1};
    const int32_t id = Camera_StandInAdd(inverse);
    IOHosts_Install();
    float forward[16], back[16];
    ASSERT_TRUE(g_ViewPortHost.camera(id, forward, back));
    EXPECT_EQ(Camera_StandInUpdateCount(), 1);
    EXPECT_FLOAT_EQ(forward[0], 1 / 320.0f);
    EXPECT_FLOAT_EQ(forward[5], 1 / 240.0f);
    EXPECT_FLOAT_EQ(forward[12], -420 / 320.0f);
    EXPECT_FLOAT_EQ(forward[13], -290 / 240.0f);
    EXPECT_EQ(back[12], 420.0f);
    EXPECT_FALSE(g_ViewPortHost.camera(id + 1, forward, back));
    Camera_StandInClear();
    WindowHost_SetDefaults();
    ViewPortHost_SetDefaults();
}

}  // namespace
