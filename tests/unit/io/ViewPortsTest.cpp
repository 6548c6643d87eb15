// Window sizing, tracking sizes, cursors and the window-to-room mappings.
#include <gtest/gtest.h>

#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/ViewPorts.h"

namespace {

// Checks the window's size limits, its cursor choice and the conversion of points between window,
// application surface and room. The sizing and cursor tests call their functions directly, while
// the Mapping tests replace the g_ViewPortHost hooks with answers taken from Scene. A window point
// first loses the letterbox offset and scale, then goes through a view's port into the room.
// Window state, hooks and view records are global, so tests that replace them put them back.
TEST(WindowSize, ARequestLargerThanTheScreenIsClamped) {
    struct Case {
        int32_t w, h, sw, sh, allowance;
        bool keepAspect;
        int32_t wantW, wantH;
    } cases[] = {
        {2000, 1000, 1920, 1080, 39, true, 1920, 960},
        {2000, 1000, 1920, 1080, 39, false, 1920, 1000},
        {1000, 2000, 1920, 1080, 39, true, 520, 1041},
        {1000, 2000, 1920, 1080, 0, false, 1000, 1080},
        {800, 600, 1920, 1080, 39, true, 800, 600},
    };
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        // The allowance is taken off the screen height: 1080 - 39 = 1041. Keeping the aspect then
        // shrinks 1000 x 2000 to a width of 1000 x 1041 / 2000 = 520.5, cut to 520. Without it
        // each side is limited on its own.
        MainWindow_FitSize(&w, &h, c.sw, c.sh, c.allowance, c.keepAspect);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
}

TEST(WindowSize, LimitsBecomeTrackingSizesOfTheOuterWindow) {
    // The window state is global, so it is copied here and restored at the end.
    WindowState saved = g_WindowState;
    g_WindowState.clientWidth = 484;
    g_WindowState.clientHeight = 361;
    g_WindowState.outerWidth = 484 + 16;       // frames of 8 pixels
    g_WindowState.outerHeight = 361 + 23 + 16;  // and a caption of 23
    g_WindowState.minWidth = 0;
    g_WindowState.minHeight = 200;
    g_WindowState.maxWidth = 500;
    g_WindowState.maxHeight = -1;
    MinMaxInfo info;
    // The limits apply to the client area, so the frame is added to them: 200 + 39 = 239 high and
    // 500 + 16 = 516 wide. A minimum of 0 and a maximum of -1 set no tracking size.
    MainWindowProc(nullptr, WM_GETMINMAXINFO, 0, 0, &info);
    EXPECT_FALSE(info.minWidthSet);
    EXPECT_TRUE(info.minHeightSet);
    EXPECT_EQ(info.minTrackHeight, 239);
    EXPECT_TRUE(info.maxWidthSet);
    EXPECT_EQ(info.maxTrackWidth, 516);
    EXPECT_FALSE(info.maxHeightSet);
    g_WindowState = saved;
}

TEST(WindowCursor, KindsSelectImagesAndAreAlwaysRemembered) {
    EXPECT_EQ(Window_CursorIndexForKind(-20), 13);  // help
    EXPECT_EQ(Window_CursorIndexForKind(-21), 10);  // hand
    EXPECT_EQ(Window_CursorIndexForKind(-17), 11);  // no
    EXPECT_EQ(Window_CursorIndexForKind(-5), 1);    // none
    EXPECT_EQ(Window_CursorIndexForKind(5), -1);
    const int32_t before = g_WindowState.currentCursor;
    // Kind 5 has no image, so the getter returns it while the image index in use stays as it was.
    Window_SetCursor(5);
    EXPECT_EQ(Window_GetCursor(), 5);
    EXPECT_EQ(g_WindowState.currentCursor, before);
    Window_SetCursor(-20);
    EXPECT_EQ(Window_GetCursor(), -20);
    EXPECT_EQ(g_WindowState.currentCursor, 13);
}

// A room of 640 x 480, an application surface of 640 x 480 and a 1280 x 720 client.
struct Scene {
    // Static so that the hooks, which capture nothing, can read them and a test can change the
    // answers midway. SetUp does not reset the room size, so a test that changes it must restore
    // it.
    static inline int32_t roomW = 640, roomH = 480;
    static inline bool hasRoom = true, keepAspect = true, newer = false;
    static inline bool visible[8] = {};
};

class Mapping : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_WindowState;
        g_WindowState.displayWidth = g_WindowState.clientWidth = 1280;
        g_WindowState.displayHeight = g_WindowState.clientHeight = 720;
        Scene::hasRoom = true;
        Scene::keepAspect = true;
        Scene::newer = false;
        for (bool& v : Scene::visible) v = false;
        g_ViewPortHost.room = [](int32_t* w, int32_t* h) {
            *w = Scene::roomW;
            *h = Scene::roomH;
            // The size is written either way; the return value tells whether there is a room.
            return Scene::hasRoom;
        };
        g_ViewPortHost.viewOnAppSurface = [](int32_t i) { return Scene::visible[i]; };
        g_ViewPortHost.appSurface = [](int32_t* w, int32_t* h, bool* on) {
            *w = 640;
            *h = 480;
            *on = true;
        };
        g_ViewPortHost.keepAspect = [] { return Scene::keepAspect; };
        g_ViewPortHost.newerFormat = [] { return Scene::newer; };
        ViewPorts_Init();
        g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
    }
    void TearDown() override {
        // The default hooks go back before the view records are initialised again, so that step no
        // longer sees the answers from Scene.
        ViewPortHost_SetDefaults();
        ViewPorts_Init();
        g_WindowState = saved_;
    }
    // View i shows a room rectangle in a port of the application surface.
    static void View(int32_t i, float px, float py, float pw, float ph, float vx, float vy, float vw, float vh, float angle = 0) {
        // The last argument is the camera, and -1 selects none, so the view's own rectangle and
        // angle are used.
        ViewPort_Set(i, px, py, pw, ph, vx, vy, vw, vh, angle, -1, -1);
        Scene::visible[i] = true;
    }
    WindowState saved_;
};

// The 640 x 480 surface fits 1280 x 720 at a scale of 720 / 480 = 1.5. It becomes 960 wide, and
// the remaining 320 pixels are split into two bars of 160.
TEST_F(Mapping, KeepAspectLetterboxesWithVerticalBars) {
    int32_t ox = -1, oy = -1;
    Window_LetterboxOffsets(&ox, &oy);
    EXPECT_EQ(ox, 160);
    EXPECT_EQ(oy, 0);
    int32_t x1, y1, x2, y2;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 160);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 1120);
    EXPECT_EQ(y2, 720);
    View(0, 0, 0, 640, 480, 0, 0, 640, 480);
    int32_t x = -1, y = -1;
    WindowToRoomCoords(160, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The last pixel inside the picture: (1119 - 160) / 1.5 = 639.3 and 719 / 1.5 = 479.3, both
    // cut down.
    WindowToRoomCoords(1119, 719, &x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    Scene::keepAspect = false;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(x2, 1280);
}

TEST_F(Mapping, ViewOverlapRules) {
    struct Case {
        const char* name;
        int32_t wx, wy;
        int32_t wantX, wantY, wantIndex;
    } cases[] = {
        // Views 0 (left half of the surface, room 0..320) and 1 (overlapping at surface
        // 160..480, room 1000..1320).
        {"inside only view 0", 160 + 60, 0, 60, 0, 0},
        {"inside both: the higher-numbered view", 160 + 400, 0, 1000 + 240, 0, 1},
        {"outside every port: the lowest-numbered candidate", 160 + 900, 0, 900, 0, -1},
    };
    View(0, 0, 0, 320, 480, 0, 0, 320, 480);
    View(1, 160, 0, 320, 480, 1000, 0, 320, 480);
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        // The window scale is (1280 - 2 x 160) / 640 = 1.5 pixels per surface pixel.
        const int32_t wx = 160 + int32_t((c.wx - 160) * 1.5f);
        // The two lookups differ outside every port. Surface x 900 becomes window x 160 + 1350 =
        // 1510, which view 0 still extends to room x 900, while the port index is -1.
        WindowToRoomCoords(wx, c.wy, &x, &y);
        EXPECT_EQ(x, c.wantX) << c.name;
        EXPECT_EQ(y, c.wantY) << c.name;
        EXPECT_EQ(WindowToViewPortIndex(wx, c.wy), c.wantIndex) << c.name;
    }
}

TEST_F(Mapping, WithoutCandidatesThePointIsScaledByTheRoom) {
    // No view is set up in this test, so there is no candidate and the room size alone decides the
    // scale.
    Scene::roomW = 320;
    int32_t x = -1, y = -1;
    WindowToRoomCoords(160 + 480, 360, &x, &y);
    EXPECT_EQ(x, 160);  // 480 x 320 / 960
    EXPECT_EQ(y, 240);  // 360 x 480 / 720
    EXPECT_EQ(WindowToViewPortIndex(400, 300), -1);
    Scene::hasRoom = false;
    WindowToRoomCoords(160 + 480, 360, &x, &y);
    // Without a room only the bar is taken off: 640 - 160 = 480.
    EXPECT_EQ(x, 480);
    Scene::roomW = 640;
}

TEST_F(Mapping, RotationThresholdsDifferByDirection) {
    // With the client as large as the surface and the view showing the room one to one, only
    // rotation can move a point.
    Scene::keepAspect = false;
    g_WindowState.displayWidth = g_WindowState.clientWidth = 640;
    g_WindowState.displayHeight = g_WindowState.clientHeight = 480;
    View(0, 0, 0, 640, 480, 0, 0, 640, 480, 0.00005f);
    int32_t x = -1, y = -1;
    ViewPort_WindowToRoom(0, 600, 20, &x, &y);
    EXPECT_EQ(x, 600);  // no rotation below 0.0001
    EXPECT_EQ(y, 20);
    // An angle of 0.005 lies between the two thresholds: too small for this direction, yet above
    // the 0.0001 used for window to room.
    View(0, 0, 0, 640, 480, 0, 0, 640, 480, 0.005f);
    ViewPort_RoomToWindow(0, 600.0f, 20.0f, &x, &y);
    EXPECT_EQ(x, 600);  // no rotation below 0.01
    View(0, 0, 0, 640, 480, 0, 0, 640, 480, 90.0f);
    // The point lies 240 above the centre (320, 240). A quarter turn puts it 240 to the left, at
    // (80, 240), and the opposite call brings it back.
    ViewPort_RoomToWindow(0, 320.0f, 0.0f, &x, &y);
    EXPECT_EQ(x, 80);  // the top centre turns to the left centre
    EXPECT_EQ(y, 240);
    ViewPort_WindowToRoom(0, 80, 240, &x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 0);
}

TEST_F(Mapping, RecordsNotInUse) {
    int32_t x = 7, y = 7;
    // Record 3 is not in use, so the point passes through with nothing but rounding.
    ViewPort_RoomToWindow(3, 10.6f, 2.5f, &x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 2);  // ties to even
    ViewPort_WindowToRoom(40, 1, 1, &x, &y);
    EXPECT_EQ(x, 11);  // out of range: unchanged
    View(5, 0, 0, 0, 480, 0, 0, 640, 480);  // zero-sized port
    ViewPort_WindowToRoom(5, 1, 1, &x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(Window_ViewMouseGetX(6), 0);  // settled, not whatever was left in the outputs
    EXPECT_EQ(Window_ViewsMouseGetX(10), 0);
    EXPECT_EQ(g_ViewPortCount, 1);
    ViewPort_Clear(5);
    // Clearing a record that is already clear must not lower the count a second time.
    ViewPort_Clear(5);
    EXPECT_EQ(g_ViewPortCount, 0);
}

TEST_F(Mapping, CamerasMapNewerFormatViews) {
    Scene::newer = true;
    Scene::keepAspect = false;
    g_WindowState.displayWidth = g_WindowState.clientWidth = 640;
    g_WindowState.displayHeight = g_WindowState.clientHeight = 480;
    // A camera showing room 100..740 x 50..530: clip x = (room x - 420) / 320, y = (room y - 290) / 240.
    g_ViewPortHost.camera = [](int32_t id, float viewProj[16], float inverse[16]) {
        // Only camera 4 exists; for other IDs the outputs stay untouched and the refusal is
        // reported.
        if (id != 4) return false;
        const float forward[16] = {1 / 320.0f, 0, 0, 0, 0, 1 / 240.0f, 0, 0, 0, 0, 1, 0, -420 / 320.0f, -290 / 240.0f, 0, 1};
        // The inverse of the matrix above, with the translation in elements 12 and 13: room x =
        // 320 x clip x + 420. The window's centre has clip 0, hence room (420, 290), and room
        // (100, 50) gives clip (-1, -1), the top left corner.
        const float back[16] = {320, 0, 0, 0, 0, 240, 0, 0, 0, 0, 1, 0, 420, 290, 0, 1};
        for (int i = 0; i < 16; ++i) viewProj[i] = forward[i], inverse[i] = back[i];
        return true;
    };
    ViewPort_Set(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, 4);
    int32_t x = 0, y = 0;
    ViewPort_WindowToRoom(0, 320, 240, &x, &y);
    EXPECT_EQ(x, 420);
    EXPECT_EQ(y, 290);
    ViewPort_RoomToWindow(0, 100.0f, 50.0f, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ViewPort_Set(1, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, 9);  // no such camera
    // With the camera refused, the view's own rectangle is used, so 320 stays 320 instead of
    // becoming 420.
    ViewPort_WindowToRoom(1, 320, 240, &x, &y);
    EXPECT_EQ(x, 320);
    // Newer games hit-test the port rectangles themselves.
    ViewPort_Set(0, 0, 0, 320, 480, 0, 0, 640, 480, 0, -1, 4);
    ViewPort_Set(1, 160, 0, 320, 480, 0, 0, 640, 480, 0, -1, 4);
    // ViewPort_Set does not touch the visible flags, and the hit test asks for them through the
    // hook.
    Scene::visible[0] = Scene::visible[1] = true;
    EXPECT_EQ(WindowToViewPortIndex(100, 10), 0);
    // Window x 200 lies in both ports, 0 to 320 and 160 to 480, and the higher-numbered view wins.
    EXPECT_EQ(WindowToViewPortIndex(200, 10), 1);
    EXPECT_EQ(WindowToViewPortIndex(600, 10), -1);
}

}  // namespace
