// Surfaces on a device: ids, the surface stack's two limits and their texts, what a reset
// restores, resizing a target, read-back outside the surface, the application surface's size, and
// drawing a surface.
#include <gtest/gtest.h>

#include <string>

#include "HeadlessDevice.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Surface.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "sprites/TBitmap.h"
#include "support/BuiltinCall.h"
#include "vm/VM_Errors.h"

namespace {

// Drives the surface functions against a real 64 x 48 device, comparing return values, raised
// texts and pixels read back. The fixture opens the device and empties the surface table before a
// test. Afterwards it pops leftover stack entries, empties the table again and shuts the device
// down. The tests share that table, the surface stack and the application surface's record, so a
// target set with GR_Surface_SetTarget has to be reset before its surface is resized or the screen
// is drawn to.
struct Surfaces : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(64, 48));
        GR_Surface_ResetTable();
    }
    // Tests may end with surfaces still set: the ninth-change test leaves 7 of its 9 entries. They
    // are popped while the device still exists.
    void TearDown() override {
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        GR_Surface_ResetTable();
        GR_D3D_Shutdown();
    }
};

// The message a call raised ("" when none).
template <typename F>
std::string Raised(F call) {
    // Only a KQTXLException becomes text. The empty result for a call that raised nothing makes
    // Has fail, so a missing error is noticed.
    try {
        call();
    } catch (const KQTXLException& e) {
        return RaisedMessage(e);
    }
    return "";
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST_F(Surfaces, SeventeenEntriesAndEightTargetChangesFitTheEighteenthFails) {
    int32_t ids[9];
    for (int32_t& id : ids) id = GR_Surface_Create(4, 4, -1);
    EXPECT_EQ(ids[1], ids[0] + 1);
    // Eight changes of target, then nine pushes of the same target: 17 entries.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[i])) << i;
    // Repeating the current target adds an entry but uses up no target change, which is how the
    // depth gets from 8 to 17.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[7])) << i;
    EXPECT_EQ(GR_Surface_StackDepth(), 17);
    EXPECT_TRUE(Has(Raised([&] { GR_Surface_SetTarget(0, ids[7]); }),
                    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."))
        << "the eighteenth";
    EXPECT_EQ(GR_Surface_StackDepth(), 17);
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(GR_Surface_ResetTarget()) << i;
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_TRUE(Has(Raised([] { GR_Surface_ResetTarget(); }),
                    "Unbalanced surface stack. you are trying to pop a surface that has not been set."));
}

TEST_F(Surfaces, ANinthTargetChangeFailsButItsEntryStaysForTheReset) {
    int32_t ids[9];
    for (int32_t& id : ids) id = GR_Surface_Create(4, 4, -1);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[i]));
    // The lower-case "surface" matters. Has is case-sensitive, so this text cannot be mistaken for
    // the one raised by the eighteenth entry.
    EXPECT_TRUE(Has(Raised([&] { GR_Surface_SetTarget(0, ids[8]); }), "surface stack is full - ensure"));
    EXPECT_EQ(GR_Surface_StackDepth(), 9);
    EXPECT_EQ(GR_Surface_GetTarget(), ids[7]) << "the failed call changed no target";
    ASSERT_TRUE(GR_Surface_ResetTarget());  // pops the failed call's entry only
    EXPECT_EQ(GR_Surface_GetTarget(), ids[7]);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), ids[6]);
}

TEST_F(Surfaces, TargetsResizingAndSlots) {
    const int32_t a = GR_Surface_Create(8, 8, -1);
    EXPECT_EQ(GR_Surface_Create(8, 8, 99), -1) << "an id without a record";
    EXPECT_EQ(GR_Surface_GetTargetExt(4), -1);
    EXPECT_EQ(GR_Surface_GetTargetExt(-1), -1);
    EXPECT_FALSE(GR_Surface_SetTarget(4, a));
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    EXPECT_TRUE(GR_Surface_IsTarget(a));
    EXPECT_TRUE(Has(Raised([&] { GR_Surface_Resize(a, 16, 16); }), "It can not be resized until"));
    GR_Surface_ResetTarget();
    EXPECT_TRUE(GR_Surface_Resize(a, 16, 2));
    EXPECT_EQ(GR_Surface_GetWidth(a), 16);
    EXPECT_EQ(GR_Surface_GetHeight(a), 2);
    EXPECT_TRUE(Has(Raised([] { GR_Surface_SetTarget(0, 12345); }), "Trying to set a surface target that does not exist."));
    EXPECT_EQ(GR_Surface_GetWidth(12345), -1);
}

TEST_F(Surfaces, TheApplicationSurfaceAnswersItsStoredSize) {
    const int32_t id = GR_Surface_Create(32, 24, -1);
    // The stored 640 x 480 differs from the real 32 x 24, so the width read below shows which of
    // the two is answered.
    g_AppSurface.id = id;
    g_AppSurface.width = 640;
    g_AppSurface.height = 480;
    EXPECT_EQ(GR_Surface_GetWidth(id), 640);
    GR_Surface_Free(id, false);
    EXPECT_TRUE(GR_Surface_Exists(id)) << "only a forced free takes the application surface";
    GR_Surface_FreeAll();
    EXPECT_EQ(uint32_t(g_AppSurface.id), kNoAppSurface);
}

TEST_F(Surfaces, ReadBackOutsideTheSurfaceKeepsTheInsideInPlace) {
    const int32_t id = GR_Surface_Create(4, 2, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_Draw_Clear(0xFF0000FFu);  // red, opaque
    GR_Surface_ResetTarget();
    // Result column c is surface column c - 2, so columns 0 and 1 fall outside and columns 2 and 3
    // are the surface's 0 and 1. At four bytes a pixel, column 2 starts at byte 8. The caller
    // deletes the bitmap.
    TBitmap* b = GR_Surface_GetPixels(id, -2, 0, 4, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 4);
    const uint8_t* row = b->GetScanline(0, nullptr, nullptr);
    EXPECT_EQ(row[0], 0);  // column 0 lies outside: zero
    EXPECT_EQ(row[7], 0);
    EXPECT_EQ(row[8], 255);  // column 2 is the surface's column 0: red
    EXPECT_EQ(row[11], 255);
    EXPECT_EQ(row[15], 255);
    delete b;
}

TEST_F(Surfaces, ASurfaceFilledRedAboveAndBlueBelowDrawsWhereItIsPut) {
    const int32_t id = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_SetColour(0xFF0000FFu);
    GR_Draw_Rectangle(0, 0, 8, 4, false);
    GR_SetColour(0xFFFF0000u);
    GR_Draw_Rectangle(0, 4, 8, 8, false);
    GR_Surface_ResetTarget();
    GR_Draw_Clear(0xFF000000u);
    // Drawn at (10, 10), screen pixel (12, 11) is surface pixel (2, 1) in the red half and (12,
    // 16) is (2, 6) in the blue half.
    GR_Surface_Draw(id, 10, 10);
    // Sends batched drawing to the device before pixels are read.
    GR_D3D_FlushBatch();
    EXPECT_EQ(GR_Draw_GetPixel(12, 11) & 0xFFFFFF, 0x0000FFu) << "red above";
    EXPECT_EQ(GR_Draw_GetPixel(12, 16) & 0xFFFFFF, 0xFF0000u) << "blue below";
    EXPECT_EQ(GR_Draw_GetPixel(9, 9) & 0xFFFFFF, 0u) << "nothing outside";
}

}  // namespace
