// The 2D view set-up and the state wrappers: clip rectangles, the view and projection matrices and
// view bounds through the inverse world matrix (on a device: the matrix setters need one), draw
// depth and screen size without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessDevice.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/RenderStateManager.h"
#include "platform/Matrix.h"

namespace {

void Transform(const Matrix& m, float x, float y, float z, float out[3]) {
    float w = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    out[0] = (x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12]) / w;
    out[1] = (x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13]) / w;
    out[2] = (x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]) / w;
}

void SetWorld(const Matrix& m) { GR_D3D_SetMatrices(&m, nullptr, nullptr); }

// The matrix setters change nothing without a device.
struct View2DOnDevice : ::testing::Test {
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(64, 48)); }
    void TearDown() override { GR_D3D_Shutdown(); }
};

}  // namespace

TEST(View2D, ClipRectangles) {
    struct Case {
        float x, y, w, h, angle;
        GRIntRect want;
    } cases[] = {
        {0, 0, 640, 480, 0, {0, 0, 640, 480}},          // trunc(-0.999) is 0, trunc(640.999) is 640
        {0, 0, 100, 50, 45, {-3, -28, 103, 78}},         // rotated about the centre, truncated to zero
        {0, 0, 100, 50, 0.0009f, {0, 0, 100, 50}},       // below 0.001 degrees counts as unrotated
        {-10.5f, 20.25f, 30, 40, 0, {-11, 19, 20, 61}},
        {0, 0, 100, 50, 90, {24, -25, 75, 75}},         // single precision: the left edge is 24.999998
    };
    for (const Case& c : cases) {
        GR_SetView2D(c.x, c.y, c.w, c.h, c.angle);
        GRIntRect r = GR_GetClipRect();
        EXPECT_EQ(r.left, c.want.left) << c.angle;
        EXPECT_EQ(r.top, c.want.top) << c.angle;
        EXPECT_EQ(r.right, c.want.right) << c.angle;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.angle;
        GRView2D v = GR_GetView2D();
        EXPECT_EQ(v.width, c.w);
        EXPECT_EQ(v.angle, c.angle);
    }
    GR_SetClipRect(0, 0, 10, 10, 0);
    EXPECT_EQ(GR_GetClipRect().right, 10);
    EXPECT_EQ(GR_GetView2D().width, 100.0f);  // the clip rectangle alone does not record a view
}

TEST_F(View2DOnDevice, TheViewMapsRoomCornersToClipSpaceWithYDownAndDepthZeroToOne) {
    GR_SetView2D(100, 50, 200, 100, 0);
    Matrix viewProjection;
    Matrix_Multiply(viewProjection, GR_D3D_GetMatrix(0), GR_D3D_GetMatrix(1));
    struct Case {
        float x, y, z, wantX, wantY, wantZ;
    } cases[] = {
        {100, 50, 0, -1, 1, 16000.0f / 31999.0f},   // top-left of the view at the top of clip space
        {300, 150, 0, 1, -1, 16000.0f / 31999.0f},
        {200, 100, -15999, 0, 0, 0},                // just in front of the eye: the near plane
    };
    for (const Case& c : cases) {
        float p[3];
        Transform(viewProjection, c.x, c.y, c.z, p);
        EXPECT_NEAR(p[0], c.wantX, 1e-4);
        EXPECT_NEAR(p[1], c.wantY, 1e-4);
        EXPECT_NEAR(p[2], c.wantZ, 1e-3);
    }
    // Turned by 90 degrees the view's top-left corner comes from the room's bottom-left.
    GR_SetView2D(0, 0, 100, 100, 90);
    Matrix_Multiply(viewProjection, GR_D3D_GetMatrix(0), GR_D3D_GetMatrix(1));
    float p[3];
    Transform(viewProjection, 0, 100, 0, p);
    EXPECT_NEAR(std::fabs(p[0]), 1, 1e-4);
    EXPECT_NEAR(std::fabs(p[1]), 1, 1e-4);
}

TEST_F(View2DOnDevice, ViewBoundsFollowTheInverseWorldAndOnlyWhenStale) {
    Matrix world;
    Matrix_SetIdentity(world);
    world.m[12] = 10;  // translate by (10, 20)
    world.m[13] = 20;
    SetWorld(world);
    GR_SetView2D(0, 0, 100, 50, 0);
    GR_InvalidateViewBounds();
    GR_UpdateViewBounds();
    GRIntRect b = GR_GetViewBounds();
    EXPECT_EQ(b.left, -10);
    EXPECT_EQ(b.top, -20);
    EXPECT_EQ(b.right, 90);
    EXPECT_EQ(b.bottom, 30);
    // Not stale: a new world is not picked up.
    Matrix_SetIdentity(world);
    SetWorld(world);
    GR_UpdateViewBounds();
    EXPECT_EQ(GR_GetViewBounds().left, -10);
    // A singular world maps the clip rectangle through itself, uninverted.
    Matrix singular;
    Matrix_SetIdentity(singular);
    singular.m[0] = 2;
    singular.m[5] = 0;
    singular.m[12] = 1;
    SetWorld(singular);
    GR_InvalidateViewBounds();
    GR_UpdateViewBounds();
    b = GR_GetViewBounds();
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.right, 201);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, 0);
    Matrix_SetIdentity(world);
    SetWorld(world);
}

TEST(View2D, MatrixInvert) {
    Matrix m;
    Matrix_SetRotationZ(m, 30);
    m.m[12] = 5;
    m.m[13] = -7;
    Matrix original = m;
    ASSERT_TRUE(Matrix_Invert(m));
    Matrix product;
    Matrix_Multiply(product, original, m);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << i;
    Matrix zero = {};
    EXPECT_FALSE(Matrix_Invert(zero));
    for (float v : zero.m) EXPECT_EQ(v, 0.0f);
}

TEST_F(View2DOnDevice, Projection2DSetsTheMatricesAndCullingOffButNotTheRecordedView) {
    GR_SetView2D(0, 0, 640, 480, 0);
    g_SpriteCullingOff = false;
    GR_SetProjection2D(0, 0, 32, 16, 0);
    EXPECT_TRUE(g_SpriteCullingOff);
    EXPECT_EQ(GR_GetView2D().width, 640.0f);
    EXPECT_EQ(GR_GetClipRect().right, 640);
    EXPECT_NEAR(GR_D3D_GetMatrix(1).m[0], 2.0f / 32.0f, 1e-7);
    g_SpriteCullingOff = false;
}

TEST(View2D, DrawDepthIsClamped) {
    struct Case {
        float in, want;
    } cases[] = {{20000, 16000}, {-20000, -16000}, {123.5f, 123.5f}, {16000, 16000}};
    for (const Case& c : cases) {
        GR_SetDrawDepth(c.in);
        EXPECT_EQ(GR_GetDrawDepth(), c.want);
    }
}

TEST(View2D, WithoutADeviceTheScreenSizeIsClampedAndTheViewportUntouched) {
    GR_SetScreenSize(800, 300);  // the display limit is 640 x 480 until a device says otherwise
    int32_t w = 0, h = 0;
    GR_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(GR_GetClipRect().right, 640);
    int32_t vx, vy, vw, vh, before;
    GR_GetViewport(nullptr, nullptr, &before, nullptr);
    GR_SetViewport(1, 2, 3, 4);
    GR_GetViewport(&vx, &vy, &vw, &vh);
    EXPECT_EQ(vw, before);
    // The same size again changes nothing, not even the 2D view.
    GR_SetView2D(5, 5, 10, 10, 0);
    GR_SetScreenSize(640, 300);
    EXPECT_EQ(GR_GetView2D().x, 5.0f);
}

TEST(StateWrappers, BlendModes) {
    struct Case {
        int32_t mode, src, dest;
    } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}, {-1, 5, 6}};
    for (const Case& c : cases) {
        GR_SetBlendMode(c.mode);
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), c.src) << c.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA), c.src) << c.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), c.dest) << c.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), c.dest) << c.mode;
    }
}

TEST(StateWrappers, InterpolationRepeatAndLightingSetEveryStage) {
    GR_SetInterpolation(false);
    GR_SetTextureRepeat(true);
    for (int stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MAGFILTER), 0);
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MINFILTER), 0);
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_ADDRESSU), 0);
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_ADDRESSV), 0);
    }
    EXPECT_FALSE(GR_GetInterpolation());
    EXPECT_TRUE(GR_GetTextureRepeat());
    GR_SetInterpolation(true);
    GR_SetTextureRepeat(false);
    EXPECT_TRUE(GR_GetInterpolation());
    EXPECT_FALSE(GR_GetTextureRepeat());
    EXPECT_EQ(RenderStateManager::GetSamplerState(7, SS_ADDRESSV), 1);
    GR_SetLighting(0x102);  // the low byte
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_LIGHTINGENABLE), 2);
}

TEST(FrameWithoutDevice, FrameOperationsDoNothing) {
    Start_Frame();
    End_Frame(true);
    EXPECT_EQ(GR_Draw_GetPixel(0, 0), 0u);
    EXPECT_FALSE(GR_ApplySwapInterval(1));
}
