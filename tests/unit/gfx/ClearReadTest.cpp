// The matrix block, the lights, clears of the current targets, read-back, writes and copies, on
// a real context (SDL's offscreen driver): pixels and depth are read back from small targets.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "DrawSupport.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "gfx/GR_Texture.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"

namespace {

using ClearRead = DrawOnScreen;

// Queued drawing is flushed first so that it is in the framebuffer before the read. The depth
// starts at -1, outside the range a depth buffer can return, so a read that fails cannot pass for
// a real value. The screen target stays bound for reading afterwards.
float ScreenDepth(int x, int y) {
    GR_D3D_FlushBatch();
    float depth = -1.0f;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GL_ScreenTarget().framebuffer);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// Puts the bytes together with red lowest and alpha highest, whatever the machine's byte order: FF
// 00 00 FF becomes 0xFF0000FF, opaque red. The width is that of the rectangle that was read, not
// of the texture.
uint32_t At(const uint8_t* pixels, int width, int x, int y) {
    const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The tolerance is absolute and applies to each element on its own, so larger elements may need a
// wider one than the default.
bool SameMatrix(const Matrix& a, const Matrix& b, float tolerance = 1e-6f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tolerance) return false;
    return true;
}

}  // namespace

TEST_F(ClearRead, AWholeTargetClearFillsEverythingAndResetsDepthToOneWhateverIsPassed) {
    GR_D3D_Clear(0xFF00FF00u, 0.25f, 0, kClearColour | kClearDepthStencil);
    for (int y : {0, kH / 2, kH - 1})
        for (int x : {0, kW / 2, kW - 1}) {
            EXPECT_EQ(Pixel(x, y), 0xFF00FF00u) << x << "," << y;
            EXPECT_EQ(ScreenDepth(x, y), 1.0f) << x << "," << y;
        }
    // The clear opens the scissor rectangle and the write masks for itself only.
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
    // Makes the zero write mask take effect before the clear, so the clear really has to open it
    // for itself.
    GR_D3D_FlushBatch();
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, kClearColour);
    EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
    // The rectangle covers pixel 3,3, so the red left by the clear survives only if the zero mask
    // is in force again.
    GR_Draw_Rectangle(0, 0, 4, 4, false);
    EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);  // the requested mask still holds for drawing
}

TEST_F(ClearRead, AViewportClearChangesOnlyItsSquareAndFlagsChooseColourOrDepth) {
    struct Case {
        uint32_t flags;
        bool colourChanges, depthChanges;
    } cases[] = {
        {kClearColour | kClearDepthStencil, true, true},
        {kClearColour, true, false},
        {kClearDepthStencil, false, true},
    };
    for (const Case& c : cases) {
        // Each round starts from the full viewport, so the next clear covers the whole target and
        // resets it to black at depth 1 before the small square is tried.
        GR_SetViewport(0, 0, kW, kH);
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, kClearColour | kClearDepthStencil);
        GR_SetViewport(8, 8, 8, 8);
        GR_D3D_Clear(0xFFFF0000u, 0.25f, 0, c.flags);
        SCOPED_TRACE(c.flags);
        // The square starts at 8 and is 8 wide, so 8 and 15 are its first and last pixels, while 7
        // and 16, tested below, are the nearest ones outside.
        EXPECT_EQ(Pixel(8, 8), c.colourChanges ? 0xFFFF0000u : 0xFF000000u);
        EXPECT_EQ(Pixel(15, 15), c.colourChanges ? 0xFFFF0000u : 0xFF000000u);
        // A partial clear draws its depth: the passed one, not 1.0.
        EXPECT_NEAR(ScreenDepth(12, 12), c.depthChanges ? 0.25f : 1.0f, 1e-6);
        for (int p : {7, 16}) {
            EXPECT_EQ(Pixel(p, p), 0xFF000000u);
            EXPECT_EQ(ScreenDepth(p, p), 1.0f);
        }
    }
    // The matrices and states the clear drew with are put back.
    GR_SetViewport(0, 0, kW, kH);
    EXPECT_EQ(GR_D3D_GetMatrix(kMatrixProjection).m[0], 2.0f / kW);
    // All four channel bits are set, 1 + 2 + 4 + 8, so a clear that skipped colour has not left
    // its own mask behind.
    EXPECT_EQ(GR_D3D_StateDescription().colourWriteMask, 15);
}

TEST_F(ClearRead, ReadingAroundATextureCornerFillsTheOutsideWithTransparentBlack) {
    D3DTexture* t = GR_D3D_CreateTexture(100, 100, 0, kTexCreateRenderTarget, kTexFormatRGBA);
    std::vector<uint32_t> pixels(100 * 100);
    // Each texel records its own position, with x in the red byte and y in the green: texel 3,7 is
    // 0xFF000703. A shifted or flipped read therefore shows up as a wrong value.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) pixels[size_t(y * 100 + x)] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    GR_D3D_WriteTexture(reinterpret_cast<const uint8_t*>(pixels.data()), t, 0, 0, 100, 100);

    // The rectangle runs from -10 to 9 on both axes, so its first ten columns and rows lie outside
    // and texel 0,0 lands at 10,10 in the result. The caller owns the returned block and releases
    // it with MemFree.
    uint8_t* corner = GR_D3D_ReadTexture(t, -10, -10, 20, 20);
    ASSERT_NE(corner, nullptr);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint32_t want = x < 10 || y < 10 ? 0u : 0xFF000000u | uint32_t(y - 10) << 8 | uint32_t(x - 10);
            ASSERT_EQ(At(corner, 20, x, y), want) << x << "," << y;
        }
    MemFree(corner);
    uint8_t* far = GR_D3D_ReadTextureRect(t, 95, 98, 10, 4);
    ASSERT_NE(far, nullptr);
    // Column 4 is 95 + 4 = 99 and row 1 is 98 + 1 = 99, the texture's last texel. One step further
    // either way reaches 100 and must read as 0.
    EXPECT_EQ(At(far, 10, 4, 1), 0xFF000000u | 99u << 8 | 99u);
    EXPECT_EQ(At(far, 10, 5, 1), 0u);
    EXPECT_EQ(At(far, 10, 4, 2), 0u);
    MemFree(far);
    // A rectangle with no overlap gives null, not a block of zeros. Both calls only just miss: one
    // starts at 100, the other ends where 0 begins.
    EXPECT_EQ(GR_D3D_ReadTexture(t, 100, 0, 5, 5), nullptr);
    EXPECT_EQ(GR_D3D_ReadTexture(t, -5, -5, 5, 5), nullptr);

    // A write that hangs over the edge lands only where it overlaps.
    const uint32_t block[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    GR_D3D_WriteTexture(reinterpret_cast<const uint8_t*>(block), t, 99, -1, 2, 2);
    uint8_t* edge = GR_D3D_ReadTexture(t, 98, 0, 2, 1);
    ASSERT_NE(edge, nullptr);
    // The neighbour keeps its old value, so the clipped write has not slid sideways to fit inside
    // the texture.
    EXPECT_EQ(At(edge, 2, 0, 0), 0xFF000000u | 98u);
    EXPECT_EQ(At(edge, 2, 1, 0), 0xFFFF0000u);  // the block's bottom-left
    MemFree(edge);
    GR_D3D_FreeTexture(t);
}

TEST_F(ClearRead, AWriteIntoAPixelTextureSurvivesItsGpuCopy) {
    std::vector<uint32_t> black(4 * 4, 0xFF000000u);
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(black.data(), 4, 4, nullptr);
    // Makes the GPU copy before the write, so that there are two copies for the write to keep in
    // step.
    GR_D3D_EnsureTexture(t, true, -1);
    const uint32_t red = 0xFF0000FFu;
    GR_D3D_WriteTexture(reinterpret_cast<const uint8_t*>(&red), t, 2, 1, 1, 1);
    GR_D3D_FlushTexture(t);  // the GPU copy goes; the next use makes it from the CPU copy
    uint8_t* p = GR_D3D_ReadTexture(t, 2, 1, 1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(At(p, 1, 0, 0), red);
    MemFree(p);
    GR_D3D_FreeTexture(t);
}

TEST_F(ClearRead, SixteenBitTexturesReadBackAsOpaqueBytes) {
    // "RAW " 2 x 1, format 1: red, blue.
    const uint8_t blob[20] = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00};
    D3DTexture* t = GR_D3D_CreateTextureFromData(blob, sizeof blob, nullptr, 0, 1);
    // The blob is a local array and not heap memory, so the texture is marked as borrowing it
    // before it is freed.
    t->flags |= kTexBlobLent;
    // Asks for three columns of a texture two wide, so the last one must come back as transparent
    // black. The texel bytes 0x00, 0xF8 read as 0xF800, with the five red bits full, which must
    // widen to 255 and not stop at 248.
    uint8_t* p = GR_D3D_ReadTexture(t, 0, 0, 3, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(At(p, 3, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(p, 3, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(At(p, 3, 2, 0), 0u);
    MemFree(p);
    GR_D3D_FreeTexture(t);
}

TEST_F(ClearRead, ACopyDrawsTheSourceRectangleAndPutsTheMatricesBack) {
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};  // red green / blue white
    D3DTexture* source = GR_D3D_CreateTextureFromPixels(texels, 2, 2, nullptr);
    Matrix before[5];
    for (int i = 0; i < 5; ++i) before[i] = GR_D3D_GetMatrix(i);
    // Takes the source's right column, from 1,0 and 1 x 2 in size, so green lands at 3,5 and white
    // at 3,6. The pixels to the right and below are then tested to show that nothing spills over.
    GR_D3D_CopyTextureRect(GR_D3D_ScreenTarget(), 3, 5, source, 1, 0, 1, 2);
    EXPECT_EQ(Pixel(3, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(3, 6), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(4, 5), 0xFF000000u);
    EXPECT_EQ(Pixel(3, 7), 0xFF000000u);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameMatrix(GR_D3D_GetMatrix(i), before[i])) << i;
    GR_D3D_FreeTexture(source);
}

TEST_F(ClearRead, SettingTheWorldRecomputesItsProducts) {
    Matrix view, projection, identity;
    Matrix_SetRotationZ(view, 30);
    view.m[12] = 5;
    Matrix_SetOrtho(projection, 64, -32, 1, 100);
    Matrix_SetIdentity(identity);
    // The null leaves the world matrix as it was. The world is then set by itself, which must
    // refresh both products from the view and projection stored here.
    GR_D3D_SetMatrices(nullptr, &view, &projection);
    GR_D3D_SetMatrix(kMatrixWorld, identity);
    Matrix viewProjection;
    Matrix_Multiply(viewProjection, view, projection);
    EXPECT_TRUE(SameMatrix(GR_D3D_GetMatrix(kMatrixWorldView), view));
    EXPECT_TRUE(SameMatrix(GR_D3D_GetMatrix(kMatrixWorldViewProjection), viewProjection));
    // A translated world goes in front of the view in both products.
    Matrix world = identity;
    world.m[13] = 7;
    GR_D3D_SetMatrix(kMatrixWorld, world);
    Matrix worldView, all;
    // The order matters: the world comes first, then the view, then the projection, as suits row
    // vectors with the translation in elements 12 to 14.
    Matrix_Multiply(worldView, world, view);
    Matrix_Multiply(all, worldView, projection);
    EXPECT_TRUE(SameMatrix(GR_D3D_GetMatrix(kMatrixWorldView), worldView));
    EXPECT_TRUE(SameMatrix(GR_D3D_GetMatrix(kMatrixWorldViewProjection), all, 1e-5f));
    Matrix out;
    GR_D3D_GetMatrix(kMatrixWorld, &out);
    EXPECT_TRUE(SameMatrix(out, world));
    // Only 0..2 can be set; invalidating marks the view bounds stale.
    GR_D3D_SetMatrix(3, identity);
    EXPECT_TRUE(SameMatrix(GR_D3D_GetMatrix(kMatrixWorldView), worldView));
    GR_InvalidateViewBounds();
    GR_UpdateViewBounds();
    // With the world shifted by 7 in y, the point that now lands on the old top edge at 0 is -7.
    // Putting the identity back below returns it to 0.
    EXPECT_EQ(GR_GetViewBounds().top, -7);
    GR_D3D_SetMatrixAndInvalidate(kMatrixWorld, identity);
    GR_UpdateViewBounds();
    EXPECT_EQ(GR_GetViewBounds().top, 0);
}

TEST_F(ClearRead, LightSettersFillTheirSlotsAndIgnoreIndicesAboveSeven) {
    GR_D3D_SetLightPoint(2, 1, 2, 3, 50, 0x0000FFu);
    GR_D3D_EnableLight(2, true);
    // A reference into the live table, read before the slot is changed to a directional light
    // further down.
    const GRLight& l = GR_D3D_Lighting().lights[2];
    EXPECT_EQ(l.type, 1);
    EXPECT_EQ(l.enabled, 1);
    EXPECT_EQ(l.x, 1.0f);
    EXPECT_EQ(l.range, 50.0f);
    EXPECT_EQ(l.colour[0], 1.0f);
    EXPECT_EQ(l.colour[2], 0.0f);
    EXPECT_EQ(l.colour[3], 1.0f);
    GR_D3D_SetLightDirectional(2, 0, 0, 1, 0x808080u);
    EXPECT_EQ(GR_D3D_Lighting().lights[2].type, 0);
    EXPECT_EQ(GR_D3D_Lighting().lights[2].enabled, 1);  // the setters leave the enabled byte
    EXPECT_FLOAT_EQ(GR_D3D_Lighting().lights[2].colour[1], 128.0f / 255.0f);
    GR_D3D_SetAmbient(0x00FF00u);
    EXPECT_EQ(GR_D3D_Lighting().ambient[1], 1.0f);
    EXPECT_EQ(GR_D3D_Lighting().ambient[3], 1.0f);

    GRLighting before;
    // Copied with memcpy so that any padding bytes match as well; the memcmp below compares those
    // too, and a plain assignment need not carry them over.
    std::memcpy(&before, &GR_D3D_Lighting(), sizeof before);
    GR_D3D_SetLightPoint(8, 1, 1, 1, 1, 0xFFFFFFu);
    GR_D3D_SetLightDirectional(9, 1, 1, 1, 0xFFFFFFu);
    EXPECT_EQ(std::memcmp(&before, &GR_D3D_Lighting(), sizeof before), 0);
}

// A plain TEST without the fixture, so no device is opened. The view is moved by 10 to make sure
// that a setter which did store it would be noticed.
TEST(MatricesWithoutDevice, SettersDoNothing) {
    Matrix before = GR_D3D_GetMatrix(kMatrixView);
    Matrix moved = before;
    moved.m[12] += 10;
    GR_D3D_SetMatrix(kMatrixView, moved);
    GR_D3D_SetMatrices(nullptr, &moved, nullptr);
    EXPECT_EQ(GR_D3D_GetMatrix(kMatrixView).m[12], before.m[12]);
    GR_D3D_Clear(0, 1.0f, 0, 3);  // no device: nothing to clear, no crash
    EXPECT_EQ(GR_D3D_ReadScreen(0, 0, 0, 0, 1, 1), nullptr);
}

TEST_F(ClearRead, ATextureIsReadBackWholeOnTheMainThreadOnly) {
    // The read-back works on the main thread alone, so the thread running the test has to be
    // registered before the first call.
    Thread_MarkMainThread();
    std::vector<uint8_t> rgba(4 * 4 * 4);
    // The 64 bytes run from 1 to 63 x 3 + 1 = 190 without wrapping, so all of them differ and a
    // swapped channel or row cannot go unseen.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 3 + 1);
    const int32_t id = GR_Texture_CreateFromRGBA(4, 4, rgba.data(), uint32_t(rgba.size()));
    ASSERT_GE(id, 0);
    int32_t w = 0, h = 0;
    uint8_t* pixels = GR_Texture_ReadBack(id, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), pixels));
    MemFree(pixels);
    // No GL context is current on another thread (the debugger's keep-alive thread).
    uint8_t* elsewhere = reinterpret_cast<uint8_t*>(1);
    std::thread other([&] { elsewhere = GR_Texture_ReadBack(id, &w, &h); });
    // The thread writes to elsewhere, w and h by reference, so they may be read only after the
    // join. The odd starting pointer shows that the null was really returned, and w falling from 4
    // to 0 that a refusal clears the size.
    other.join();
    EXPECT_EQ(elsewhere, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(GR_Texture_ReadBack(-1, &w, &h), nullptr);
    GR_Texture_Free(id);
}
