// What the game hands the window and view-port modules: the cameras' matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "game/IO_Hosts.h"
#include "gfx/CameraManager.h"
#include "io/Graphics_WindowM.h"
#include "io/ViewPorts.h"

namespace {

TEST(IOHosts, ACameraGivesBothMatricesAndIsBroughtUpToDate) {
    g_CameraManager.FreeAll();
    // A 640 x 480 view at (100, 50), matrices not built yet: room = clip x 320 + 420, clip y 240 + 290.
    CCamera* camera = g_CameraManager.Create();
    camera->SetX(100.0f);
    camera->SetY(50.0f);
    camera->SetWidth(640.0f);
    camera->SetHeight(480.0f);
    camera->MarkDirty();
    const int32_t id = camera->GetID();
    IOHosts_Install();
    float forward[16], back[16];
    ASSERT_TRUE(g_ViewPortHost.camera(id, forward, back));
    EXPECT_FALSE(camera->IsDirty());
    EXPECT_FLOAT_EQ(forward[0], 1 / 320.0f);
    EXPECT_FLOAT_EQ(std::fabs(forward[5]), 1 / 240.0f);
    EXPECT_FLOAT_EQ(forward[12], -420 / 320.0f);
    EXPECT_FLOAT_EQ(std::fabs(forward[13]), 290 / 240.0f);
    EXPECT_FLOAT_EQ(back[12], 420.0f);
    EXPECT_FLOAT_EQ(back[13], 290.0f);
    EXPECT_FALSE(g_ViewPortHost.camera(id + 1, forward, back));
    g_CameraManager.FreeAll();
    WindowHost_SetDefaults();
    ViewPortHost_SetDefaults();
}

}  // namespace
