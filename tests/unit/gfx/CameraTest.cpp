// Cameras and the camera manager: construction, the matrices and the 2D test, following an
// instance (borders, the room clamp, speed limits), Apply's rectangle and the projection it sends,
// the table's ids, growth and room-end sweep, the 2D state cache, and the saved-game section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "HeadlessDevice.h"
#include "ds/Buffer.h"
#include "vm/Code_Convert.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "runtime/Instance.h"

namespace {

// The two host callbacks below answer from these variables, so a test steers what the camera
// manager sees by setting them. SetUp restores the room values before each test and TearDown
// clears the followed instance.
CInstance* s_followed = nullptr;
int32_t s_roomW = 0, s_roomH = 0;
bool s_haveRoom = true;

// The id is ignored: whichever target a camera has, the answer is the instance last placed through
// Instance(), or null if the test placed none.
CInstance* Followed(int32_t) { return s_followed; }
// The size is written even when the answer is false, so a test without a room still offers 1280 x
// 960 here and proves that the return value is what counts.
bool RoomSize(int32_t* w, int32_t* h) {
    *w = s_roomW;
    *h = s_roomH;
    return s_haveRoom;
}

class Cameras : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is a global, so it is emptied before the test as well as after it. Tests
        // count on this when they expect the first camera to get id 0 and the capacity to grow
        // from its starting value.
        g_CameraManager.Shutdown();
        g_CameraHost = {Followed, RoomSize, nullptr, nullptr};
        s_haveRoom = true;
        s_roomW = 1280;
        s_roomH = 960;
    }
    void TearDown() override {
        // The cameras go first, while the host callbacks and the followed instance still exist;
        // only then are the callbacks cleared and the instance deleted.
        g_CameraManager.Shutdown();
        g_CameraHost = {nullptr, nullptr, nullptr, nullptr};
        delete m_instance;
        s_followed = nullptr;
    }
    // Makes the instance on the first call and only moves it on later ones, so a test has at most
    // one. The fixture owns it and deletes it in TearDown.
    CInstance* Instance(float x, float y) {
        if (!m_instance) m_instance = new CInstance(0.0f, 0.0f, 100001, 0, false);
        m_instance->m_x = x;
        m_instance->m_y = y;
        s_followed = m_instance;
        return m_instance;
    }
    // Makes a camera through the manager, which goes on owning it, and builds its matrices at once
    // about the centre of the rectangle: x 100 and width 200 give a centre of 200. One border and
    // one speed serve both axes, and the target is the id that Instance() gives its instance.
    CCamera* View(float x, float y, float w, float h, float border, float speed) {
        CCamera* c = g_CameraManager.Create();
        c->SetX(x);
        c->SetY(y);
        c->SetWidth(w);
        c->SetHeight(h);
        c->m_borderX = c->m_borderY = border;
        c->m_speedX = c->m_speedY = speed;
        c->m_target = 100001;
        c->BuildOrthoMatrices(x + w / 2, y + h / 2);
        return c;
    }
    CInstance* m_instance = nullptr;
};

bool IsIdentity(const Matrix& m) {
    // Elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, which are just the indices
    // divisible by 5.
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    return true;
}
bool IsZero(const Matrix& m) {
    for (float f : m.m)
        if (f != 0.0f) return false;
    return true;
}

TEST_F(Cameras, ANewCameraHasNoSizeIdentityMatricesAndZeroProducts) {
    CCamera* c = g_CameraManager.Create();
    Matrix m;
    c->GetViewMatrix(&m);
    EXPECT_TRUE(IsIdentity(m));
    c->GetProjMatrix(&m);
    EXPECT_TRUE(IsIdentity(m));
    // Both products stay zero although the view and projection are identity: they are not worked
    // out until matrices are set or built.
    c->GetViewProjMatrix(&m);
    EXPECT_TRUE(IsZero(m));
    c->GetInvViewProjMatrix(&m);
    EXPECT_TRUE(IsZero(m));
    EXPECT_EQ(c->GetWidth(), 0.0f);
    EXPECT_EQ(c->m_target, -1);
    EXPECT_TRUE(c->Is2D());
    EXPECT_FALSE(c->IsDirty());
    EXPECT_EQ(c->GetID(), 0);
}

TEST_F(Cameras, FollowingKeepsBordersClampsToTheRoomAndLimitsSpeed) {
    // The first row traced: the view spans 0 to 640 and the instance is at 1000, so the right edge
    // must reach 1000 + 32 and x becomes 392. In the room-edge row the border alone would give
    // 1270 + 32 - 640 = 662, which is cut to 1280 - 640 = 640. In the wide-view row 500 - 640 =
    // -140 stands, so the right-edge clamp wins over the left one.
    struct Case {
        const char* what;
        float x, w, border, speed, target, roomW;
        float want;
    } cases[] = {
        {"the instance passes the right border", 0, 640, 32, -1, 1000, 1280, 1000 + 32 - 640},
        {"it passes the left border", 600, 640, 32, -1, 620, 1280, 588},
        {"inside the borders the view stays", 300, 640, 32, -1, 600, 1280, 300},
        {"2 x border >= width centres it", 0, 64, 32, -1, 500, 1280, 500 - 32},
        {"the view never leaves the room's right edge", 0, 640, 32, -1, 1270, 1280, 640},
        {"nor its left edge", 300, 640, 32, -1, 10, 1280, 0},
        {"a view wider than its room ends at a negative x", 0, 640, 32, -1, 100, 500, -140},
        {"speed 0 freezes", 0, 640, 32, 0, 1000, 1280, 0},
        {"a speed limits the move", 0, 640, 32, 50, 1000, 1280, 50},
        {"the limit works leftwards", 600, 640, 32, 50, 100, 1280, 550},
    };
    for (const Case& c : cases) {
        s_roomW = int32_t(c.roomW);
        CCamera* cam = View(c.x, 0, c.w, 480, c.border, c.speed);
        // At y 100 the instance lies between the vertical borders 32 and 448 of a view 480 high,
        // so only the horizontal rule is at work in these cases.
        Instance(c.target, 100);
        cam->Update();
        // An exact comparison is fine here because the positions are whole numbers small enough
        // for a float to hold without rounding.
        EXPECT_EQ(cam->GetX(), c.want) << c.what;
        g_CameraManager.Destroy(cam->GetID());
    }
}

TEST_F(Cameras, WithoutARoomFollowingSkipsTheClampAndAnUpdateScriptOfMinusOneLetsItRun) {
    s_haveRoom = false;
    CCamera* cam = View(0, 0, 640, 480, 32, -1);
    Instance(5000, 100);
    RValue none;
    // The value is given a defined state before RValue_SetReal writes to it, so that call never
    // starts from indeterminate memory.
    none.v64 = 0;
    none.flags = 0;
    none.kind = VALUE_UNDEFINED;
    RValue_SetReal(&none, -1.0);
    cam->SetUpdateScript(&none);
    cam->Update();
    // The result, 4392, lies far outside the 1280 wide room, so it can only come from a follow
    // step that left out the clamp.
    EXPECT_EQ(cam->GetX(), 5000 + 32 - 640);
}

TEST_F(Cameras, RebuildKeepsTheKindOfProjectionAndUpdateDoesAPendingRebuild) {
    CCamera* cam = View(0, 0, 640, 480, 0, -1);
    // With no target, Update has nothing to follow, so the x set below is still there when the
    // matrices are rebuilt.
    cam->m_target = -1;
    cam->BuildPerspectiveMatrices(320, 240);
    EXPECT_FALSE(cam->Is2D());
    cam->SetX(100);
    cam->MarkDirty();
    cam->Update();
    EXPECT_FALSE(cam->IsDirty());
    EXPECT_FALSE(cam->Is2D()) << "still perspective";
    Matrix view;
    cam->GetViewMatrix(&view);
    Matrix inverse = view;
    // Inverting a view matrix gives the camera's own placement, with the eye position in elements
    // 12 to 14. After SetX(100) the centre is 100 + 640 / 2 = 420, so the old 320 here would mean
    // that the rebuild did not happen.
    Matrix_Invert(inverse);
    EXPECT_NEAR(inverse.m[12], 420.0f, 1e-3) << "the eye is over the new centre";
    EXPECT_NEAR(inverse.m[14], -640.0f, 1e-2) << "at minus the width";
    // A view rotated about z stays 2D.
    cam->BuildOrthoMatrices(320, 240);
    cam->SetAngle(30);
    cam->RebuildMatrices();
    EXPECT_TRUE(cam->Is2D());
}

TEST_F(Cameras, AStoredSingularMatrixLeavesItsInverseEqualToItself) {
    CCamera* cam = g_CameraManager.Create();
    Matrix singular{};
    // One non-zero element leaves three rows of zeros, so the determinant is 0 and no inverse
    // exists. The expected fallback is a bitwise copy of the input.
    singular.m[0] = 2.0f;
    cam->SetViewMatrix(singular);
    EXPECT_EQ(std::memcmp(cam->m_invView.m, singular.m, sizeof singular.m), 0);
}

TEST_F(Cameras, IdsAreSlotsReusedFromTheSearchStartAndTheTableGrows) {
    for (int i = 0; i < 3; ++i) g_CameraManager.Create();  // 0, 1, 2: capacity 1 -> 2 -> 4
    EXPECT_EQ(g_CameraManager.Capacity(), 4);
    g_CameraManager.SetSearchStartToCache();  // past the last made (2)
    // Frees a slot below the search start, so the next Create has a hole it must pass over: it
    // takes 3, the last slot of the four.
    g_CameraManager.Destroy(1);
    EXPECT_EQ(g_CameraManager.Create()->GetID(), 3) << "slot 1 lies below the search start";
    g_CameraManager.Destroy(3);
    EXPECT_EQ(g_CameraManager.Create()->GetID(), 3) << "a slot at or after the search start is reused";
    EXPECT_EQ(g_CameraManager.Get(1), nullptr);
    EXPECT_EQ(g_CameraManager.Duplicate(1), nullptr) << "no camera is made for a missing id";
    EXPECT_EQ(g_CameraManager.Get(4), nullptr);
    // InsertAt beyond twice the capacity grows to index + 16; below -1 the camera is discarded.
    g_CameraManager.InsertAt(new CCamera(), 20);
    // Index 20 is more than 2 x 4, so doubling would not reach it and the capacity becomes 20 + 16
    // = 36.
    EXPECT_EQ(g_CameraManager.Capacity(), 36);
    EXPECT_EQ(g_CameraManager.Get(20)->GetID(), 20);
    g_CameraManager.InsertAt(new CCamera(), -2);
    EXPECT_EQ(g_CameraManager.Get(-2), nullptr);
}

TEST_F(Cameras, DestroyingTheActiveCameraLeavesNoneActive) {
    CCamera* c = g_CameraManager.Create();
    EXPECT_EQ(g_CameraManager.SetActive(c->GetID()), c);
    g_CameraManager.Destroy(c->GetID());
    // The manager must forget the active camera when it is destroyed, otherwise this would hand
    // back a pointer to a deleted object.
    EXPECT_EQ(g_CameraManager.GetActive(), nullptr);
    EXPECT_EQ(g_CameraManager.SetActive(-1), nullptr);
}

TEST_F(Cameras, RoomEndSweepsTemporaryCamerasThatAreNotKept) {
    CCamera* view = g_CameraManager.Create();
    g_CameraManager.SetSearchStartToCache();
    CCamera* copy = g_CameraManager.Duplicate(view->GetID());
    CCamera* kept = g_CameraManager.Duplicate(view->GetID());
    CCamera* duplicatedRoom = g_CameraManager.Duplicate(view->GetID());
    ASSERT_TRUE(copy && kept && duplicatedRoom);
    EXPECT_TRUE(copy->IsTemporary());
    kept->SetKept(true);
    duplicatedRoom->SetTemporary(false);  // room_duplicate's mark: the copy's cameras survive room ends
    // The ids are taken before the sweep because the pointer to a swept camera is dead afterwards
    // and must not be used to ask for its id.
    const int32_t ids[3] = {copy->GetID(), kept->GetID(), duplicatedRoom->GetID()};
    g_CameraManager.EndRoom();
    EXPECT_EQ(g_CameraManager.Get(ids[0]), nullptr);
    EXPECT_NE(g_CameraManager.Get(ids[1]), nullptr);
    EXPECT_NE(g_CameraManager.Get(ids[2]), nullptr);
    EXPECT_NE(g_CameraManager.Get(view->GetID()), nullptr);
}

TEST_F(Cameras, ADuplicateCopiesTheViewAndIsBuiltAlready) {
    CCamera* source = View(10, 20, 320, 200, 16, 4);
    source->SetAngle(45);
    // Brings the source's matrices in line with its new angle before it is copied, so the bitwise
    // comparison at the end covers a rotated view.
    source->RebuildMatrices();
    CCamera* copy = g_CameraManager.Duplicate(source->GetID());
    EXPECT_EQ(copy->GetX(), 10.0f);
    EXPECT_EQ(copy->m_borderX, 16.0f);
    EXPECT_EQ(copy->m_target, 100001);
    EXPECT_FALSE(copy->IsDirty());
    EXPECT_EQ(std::memcmp(copy->m_viewProjection.m, source->m_viewProjection.m, sizeof(Matrix)), 0);
}

TEST_F(Cameras, TheSavedSectionRoundTripsAndAMethodScriptComesBackAsNone) {
    CCamera* a = View(1, 2, 30, 40, 5, 6);
    a->SetAngle(12);
    a->MarkDirty();
    RValue script;
    script.v64 = 0;
    script.flags = 0;
    script.kind = VALUE_UNDEFINED;
    RValue_SetReal(&script, 7.0);
    a->SetBeginScript(&script);
    g_CameraManager.Create();
    CCamera* c = g_CameraManager.Create();
    c->SetY(99);
    g_CameraManager.Destroy(1);  // an empty slot between
    IBuffer saved;
    ASSERT_TRUE(g_CameraManager.Serialise(&saved));
    g_CameraManager.FreeAll();
    // This camera takes slot 0, the same slot as the first saved one, so reading x back as 1 and
    // not -5 shows that loading replaces what is in the table.
    CCamera* later = g_CameraManager.Create();
    later->SetX(-5);
    // Serialise leaves the position at the end of what it wrote, so the buffer is rewound before
    // it is read.
    saved.Seek(0, 0);
    ASSERT_TRUE(g_CameraManager.Deserialise(&saved));
    CCamera* back = g_CameraManager.Get(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetX(), 1.0f) << "the camera made after the save is gone";
    EXPECT_EQ(back->GetAngle(), 12.0f);
    EXPECT_TRUE(back->IsDirty());
    EXPECT_EQ(RValueToReal(&back->m_beginScript), 7.0);
    EXPECT_EQ(g_CameraManager.Get(1), nullptr);
    ASSERT_NE(g_CameraManager.Get(2), nullptr);
    EXPECT_EQ(g_CameraManager.Get(2)->GetY(), 99.0f);
}

TEST_F(Cameras, ADamagedSectionChangesNothing) {
    g_CameraManager.Create()->SetX(3);
    IBuffer saved;
    ASSERT_TRUE(g_CameraManager.Serialise(&saved));
    // The position after Serialise is the length of the section. The bytes are copied out so that
    // each round below can build its own shortened buffer.
    const std::vector<uint8_t> bytes(saved.Data(), saved.Data() + saved.Position());
    g_CameraManager.FreeAll();
    g_CameraManager.Create()->SetX(8);
    // The cuts run from an empty buffer to one that lacks just its last byte. Each must stay below
    // bytes.size(), since that many bytes are read straight from the vector.
    for (size_t cut : {size_t(0), size_t(4), size_t(8), size_t(100), bytes.size() - 1}) {
        IBuffer part;
        part.WriteBytes(bytes.data(), 1, int32_t(cut));
        part.Seek(0, 0);
        EXPECT_FALSE(g_CameraManager.Deserialise(&part)) << cut;
        ASSERT_NE(g_CameraManager.Get(0), nullptr);
        EXPECT_EQ(g_CameraManager.Get(0)->GetX(), 8.0f) << cut;
    }
    // A count the buffer cannot hold is refused before anything is made.
    IBuffer huge;
    // The largest int32_t, followed by no camera data at all. Multiplying it by a record size in
    // 32 bits would overflow, so the refusal must not depend on such a product.
    const int32_t count = 0x7FFFFFFF;
    huge.WriteBytes(&count, 4, 1);
    huge.Seek(0, 0);
    EXPECT_FALSE(g_CameraManager.Deserialise(&huge));
}

struct CamerasOnDevice : Cameras {
    void SetUp() override {
        Cameras::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(64, 48));
    }
    void TearDown() override {
        // The reverse of SetUp: the device closes first, then the base fixture removes the cameras
        // and the host callbacks.
        GR_D3D_Shutdown();
        Cameras::TearDown();
    }
};

TEST_F(CamerasOnDevice, ApplySendsTheProjectionWithItsSecondColumnNegatedAndTheViewRectangle) {
    CCamera* cam = View(100, 50, 200, 100, 0, -1);
    cam->SetAngle(90);
    cam->MarkDirty();
    cam->Apply();
    Matrix projection;
    cam->GetProjMatrix(&projection);
    const Matrix& sent = GR_D3D_GetMatrix(kMatrixProjection);
    // Elements 4r to 4r + 3 form row r, so 4r + 1 walks down the second column, the one that
    // yields clip-space y. Negating it flips the picture vertically, while the camera's own
    // projection keeps its sign.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(sent.m[4 * r], projection.m[4 * r]);
        EXPECT_EQ(sent.m[4 * r + 1], -projection.m[4 * r + 1]);
        EXPECT_EQ(sent.m[4 * r + 2], projection.m[4 * r + 2]);
    }
    const GRView2D v = GR_GetView2D();
    EXPECT_NEAR(v.x, 100.0f, 1e-2);
    EXPECT_NEAR(v.y, 50.0f, 1e-2);
    EXPECT_NEAR(v.width, 200.0f, 1e-2);
    EXPECT_NEAR(v.height, 100.0f, 1e-2);
    // The angle is read back from the matrices clockwise: 360 - 90 (the culling box is the same).
    EXPECT_NEAR(v.angle, 270.0f, 1e-2);
    // A perspective camera hands the whole room to the culling rectangle.
    cam->BuildPerspectiveMatrices(200, 100);
    cam->Apply();
    const GRView2D p = GR_GetView2D();
    EXPECT_EQ(p.width, 1280.0f);
    EXPECT_EQ(p.height, 960.0f);
    EXPECT_EQ(p.angle, 0.0f);
}

TEST_F(CamerasOnDevice, TheDefaultViewReusesACachedStateAndBecomesActive) {
    Room_CreateDefaultCamera();
    Camera_ClearCache();
    Camera_SetDefaultView(0, 0, 64, 48, 0);
    CCamera* def = g_CameraManager.Get(g_DefaultCameraId);
    EXPECT_EQ(g_CameraManager.GetActive(), def);
    // Kept by value, because the next call overwrites the default camera's matrices in place.
    const Matrix first = def->m_viewProjection;
    Camera_SetDefaultView(10, 10, 32, 32, 0);
    Camera_SetDefaultView(0, 0, 64, 48, 0);
    EXPECT_EQ(std::memcmp(def->m_viewProjection.m, first.m, sizeof first.m), 0);
    EXPECT_EQ(def->GetWidth(), 64.0f);
}

}  // namespace
