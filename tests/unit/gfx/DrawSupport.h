// A headless device with the 2D view over a small screen target, states that draw colours
// exactly (no blending, no depth test, no interpolation) and readers of the screen's pixels and
// of the vertices the batch holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "HeadlessDevice.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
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
        ASSERT_NO_FATAL_FAILURE(StartExactFrame(kW, kH));
        g_CornerIdMode = false;
    }
    void TearDown() override {
        g_CornerIdMode = false;
        GR_D3D_FlushBatch();
        End_Frame(false);
        GR_D3D_Shutdown();
    }

    static uint32_t Pixel(int x, int y) { return ScreenPixel(x, y); }
    // The batch's vertices, after an empty start (Fresh) and one draw.
    static void Fresh() { GR_D3D_FlushBatch(); }
    static const TexturedVertex* Textured() {
        return reinterpret_cast<const TexturedVertex*>(GR_D3D_BatchView().vertices);
    }
    static const PlainVertex* Plain() {
        return reinterpret_cast<const PlainVertex*>(GR_D3D_BatchView().vertices);
    }
    static int32_t Count() { return GR_D3D_BatchView().count; }
};
