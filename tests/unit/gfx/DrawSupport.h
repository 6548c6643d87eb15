// A headless device with the 2D view over a small screen target, states that draw colours
// exactly (no blending, no depth test, no interpolation) and readers of the screen's pixels and
// of the vertices the batch holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "HeadlessDevice.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Quad.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/MemoryManager.h"

struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct PlainVertex {
    float x, y, z;
    uint32_t colour;
};

class DrawOnScreen : public ::testing::Test {
protected:
    static constexpr int kW = 32;
    static constexpr int kH = 32;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(kW, kH));
        RenderStateManager::Initialise();
        Start_Frame();
        GR_SetViewport(0, 0, kW, kH);
        GR_SetView2D(0, 0, float(kW), float(kH), 0);
        const int off[] = {RS_ZTESTENABLE, RS_ZWRITEENABLE, RS_CULLMODE, RS_BLENDENABLE, RS_ALPHATESTENABLE, RS_FOGENABLE,
                           RS_LIGHTINGENABLE};
        for (int index : off) RenderStateManager::SetRenderState(index, 0);
        RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
        RenderStateManager::SetRenderState(RS_FILLMODE, 3);
        GR_SetInterpolation(false);
        GR_D3D_FlushBatch();
        GR_Draw_Clear(0xFF000000u);
        GR_SetColour(0xFFFFFFu);
        GR_SetAlpha(1.0f);
        GR_SetDrawDepth(0.0f);
        g_CornerIdMode = false;
    }
    void TearDown() override {
        g_CornerIdMode = false;
        GR_D3D_FlushBatch();
        End_Frame(false);
        GR_D3D_Shutdown();
    }

    // The screen target's pixel, red in the low byte.
    static uint32_t Pixel(int x, int y) {
        GR_D3D_FlushBatch();
        uint8_t* p = GR_D3D_ReadScreen(0, 0, x, y, 1, 1);
        EXPECT_NE(p, nullptr);
        if (!p) return 0;
        const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        MemFree(p);
        return c;
    }
    // The batch's vertices, after an empty start (Fresh) and one draw.
    static void Fresh() { GR_D3D_FlushBatch(); }
    static const TexturedVertex* Textured() {
        return reinterpret_cast<const TexturedVertex*>(GR_D3D_BatchView().vertices);
    }
    static const PlainVertex* Plain() { return reinterpret_cast<const PlainVertex*>(GR_D3D_BatchView().vertices); }
    static int32_t Count() { return GR_D3D_BatchView().count; }
};
