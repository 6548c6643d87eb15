// Script vertex buffers drawn on a real OpenGL context (SDL's offscreen driver; llvmpipe reads
// back exactly): buffers larger than one batch reservation in every primitive kind, frozen
// buffers in one draw call, and a frozen buffer whose GPU copy went at graphics shutdown.
// Vertices are in clip space with identity matrices: y = +1 is the top row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "HeadlessDevice.h"
#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "support/LineConsole.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;

// The 24-byte layout: position (x, y, z), colour, texture coordinate.
struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class VertexBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(kW, kH));
        RenderStateManager::Initialise();
        GR_D3D_BeginScene();
        GR_D3D_SetViewport(0, 0, kW, kH);
        Matrix identity;
        Matrix_SetIdentity(identity);
        GR_D3D_SetMatrices(&identity, &identity, &identity);
        for (const auto& [index, value] : {std::pair{RS_ZTESTENABLE, 0}, {RS_ZWRITEENABLE, 0}, {RS_CULLMODE, 0},
                                           {RS_BLENDENABLE, 0}, {RS_ALPHATESTENABLE, 0}, {RS_FOGENABLE, 0},
                                           {RS_LIGHTINGENABLE, 0}, {RS_COLORWRITEENABLE, 15}, {RS_FILLMODE, 3}})
            RenderStateManager::SetRenderState(index, value);
        GR_D3D_FlushBatch();
        ASSERT_TRUE(VertexFormat_Begin());
        VertexFormat_Add(kVertexTypeFloat3, kUsagePosition);
        VertexFormat_Add(kVertexTypeColour, kUsageColour);
        VertexFormat_Add(kVertexTypeFloat2, kUsageTexcoord);
        format = VertexFormat_End();
        ASSERT_EQ(VertexFormat_Find(format)->stride, 24);
        Clear();
    }
    void TearDown() override {
        GR_D3D_FlushBatch();
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        GR_D3D_EndScene();
        GR_D3D_Shutdown();
    }
    static void Clear() {
        GR_D3D_FlushBatch();
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    }
    // A finished buffer holding `vertices`.
    VertexBuffer* Filled(const std::vector<V24>& vertices) {
        const uint32_t bytes = uint32_t(vertices.size() * sizeof(V24));
        VertexBuffer* vb = VertexBuffer_Get(VertexBuffer_Create(bytes > 256 ? bytes : 256));
        EXPECT_NE(vb, nullptr);
        VertexBuffer_Begin(vb, format, VertexFormat_Find(format));
        std::memcpy(vb->data, vertices.data(), bytes);
        vb->writeOffset = bytes;
        vb->vertexCount = int32_t(vertices.size());
        VertexBuffer_End(vb);
        return vb;
    }
    // Which pixels are not black, row by row from the top.
    static std::vector<bool> Lit() {
        GR_D3D_FlushBatch();
        uint8_t* p = GR_D3D_ReadScreen(0, 0, 0, 0, kW, kH);
        std::vector<bool> lit(size_t(kW) * kH, false);
        EXPECT_NE(p, nullptr);
        if (!p) return lit;
        for (size_t i = 0; i < lit.size(); ++i) lit[i] = p[4 * i] | p[4 * i + 1] | p[4 * i + 2];
        MemFree(p);
        return lit;
    }
    static size_t CountLit(const std::vector<bool>& lit) {
        size_t n = 0;
        for (bool b : lit) n += b;
        return n;
    }
    int32_t format = -1;
    LineConsole console{&g_DebugConsole};
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Pixel p's centre in clip space.
float CentreX(int p) { return -1.0f + (2.0f * float(p % kW) + 1.0f) / kW; }
float CentreY(int p) { return 1.0f - (2.0f * float(p / kW) + 1.0f) / kH; }

}  // namespace

TEST_F(VertexBuffers, ALargeTriangleListGoesInWholeTrianglesAndEveryOneIsDrawn) {
    // 40,000 vertices of 24 bytes: chunks of 16383 (16384 cut to whole triangles), 16383 and 7234.
    // Triangle t covers pixel t alone, so a chunk that split a triangle or went missing shows.
    const int kTriangles = 13333;
    std::vector<V24> v;
    const float d = 1.0f / kW;
    for (int t = 0; t < kTriangles; ++t) {
        const float cx = CentreX(t), cy = CentreY(t);
        v.push_back({cx - d, cy - d, 0.5f, kWhite, 0, 0});
        v.push_back({cx + 2 * d, cy - d, 0.5f, kWhite, 0, 0});
        v.push_back({cx - d, cy + 2 * d, 0.5f, kWhite, 0, 0});
    }
    v.push_back(v[0]);  // 40,000: one vertex short of a triangle, which is not drawn
    ASSERT_EQ(v.size(), 40000u);
    VertexBuffer_Submit(Filled(v), kPrimTriangleList, nullptr);
    const std::vector<bool> lit = Lit();
    for (int p = 0; p < kW * kH; ++p) ASSERT_EQ(lit[size_t(p)], p < kTriangles) << "pixel " << p;
}

TEST_F(VertexBuffers, LargeStripsAndFansAreDrawnWholeAsTheirSmallFormsAre) {
    // A strip zig-zagging over the middle band, and a fan around the centre: each once with few
    // vertices (one reservation) and once with 20,000 (chunks joined by repeated vertices), with
    // back faces culled so a chunk whose triangles turned round would vanish.
    struct Shape {
        const char* what;
        int kind;
        std::vector<V24> (*make)(int n);
    };
    const Shape shapes[] = {
        {"triangle strip", kPrimTriangleStrip, [](int n) {
             std::vector<V24> v;
             for (int i = 0; i < n; ++i) {
                 const float x = -0.9f + 1.8f * float(i / 2) / float(n / 2 - 1);
                 v.push_back({x, i % 2 ? -0.5f : 0.5f, 0.5f, kWhite, 0, 0});
             }
             return v;
         }},
        {"line strip", kPrimLineStrip, [](int n) {
             std::vector<V24> v;
             for (int i = 0; i < n; ++i) v.push_back({-0.9f + 1.8f * float(i) / float(n - 1), CentreY(64 * kW), 0.5f, kWhite, 0, 0});
             return v;
         }},
        {"triangle fan", kPrimTriangleFan, [](int n) {
             // The centre, then the square of half-size 0.8 walked round (corners included, the
             // first rim vertex repeated last): the same square whatever n - 2 (a multiple of 4).
             std::vector<V24> v{{0, 0, 0.5f, kWhite, 0, 0}};
             const int m = (n - 2) / 4;
             for (int k = 0; k <= 4 * m; ++k) {
                 const int side = (k / m) % 4;
                 const float t = -0.8f + 1.6f * float(k % m) / float(m);
                 const float xy[4][2] = {{t, -0.8f}, {0.8f, t}, {-t, 0.8f}, {-0.8f, -t}};
                 v.push_back({xy[side][0], xy[side][1], 0.5f, kWhite, 0, 0});
             }
             return v;
         }},
    };
    for (const int cull : {1, 2}) {
        for (const Shape& s : shapes) {
            RenderStateManager::SetRenderState(RS_CULLMODE, cull);
            Clear();
            VertexBuffer_Submit(Filled(s.make(s.kind == kPrimTriangleStrip ? 64 : 602)), s.kind, nullptr);
            const std::vector<bool> small = Lit();
            Clear();
            VertexBuffer_Submit(Filled(s.make(20002)), s.kind, nullptr);
            const std::vector<bool> large = Lit();
            if (s.kind != kPrimLineStrip) {
                EXPECT_EQ(CountLit(large), CountLit(small)) << s.what << ", cull " << cull;
                EXPECT_EQ(large, small) << s.what << ", cull " << cull;
            } else {
                EXPECT_GT(CountLit(large), size_t(kW) * 8 / 10) << s.what;
            }
            VertexBuffer_DeleteAll();
        }
    }
    // Either cull mode shows the shapes in one of the two passes, so nothing above compared two
    // empty pictures.
    RenderStateManager::SetRenderState(RS_CULLMODE, 0);
    Clear();
    VertexBuffer_Submit(Filled(shapes[0].make(20000)), kPrimTriangleStrip, nullptr);
    EXPECT_GT(CountLit(Lit()), size_t(kW) * kH / 3);
}

TEST_F(VertexBuffers, AFrozenBufferDrawsInOneCallFromItsGpuBufferAlone) {
    // Two triangles covering the left half; the data block is gone after the freeze.
    const std::vector<V24> v = {{-1, 1, 0.5f, 0xFF0000FFu, 0, 0}, {0, 1, 0.5f, 0xFF0000FFu, 0, 0},
                                {-1, -1, 0.5f, 0xFF0000FFu, 0, 0}, {0, 1, 0.5f, 0xFF0000FFu, 0, 0},
                                {0, -1, 0.5f, 0xFF0000FFu, 0, 0}, {-1, -1, 0.5f, 0xFF0000FFu, 0, 0}};
    VertexBuffer* vb = Filled(v);
    ASSERT_TRUE(VertexBuffer_Freeze(vb));
    EXPECT_TRUE(vb->frozen);
    EXPECT_EQ(vb->data, nullptr);
    GR_D3D_FlushBatch();
    const int32_t before = g_GR_DrawCalls;
    VertexBuffer_Submit(vb, kPrimTriangleList, nullptr);
    EXPECT_EQ(g_GR_DrawCalls - before, 1);
    const std::vector<bool> lit = Lit();
    for (int p = 0; p < kW * kH; ++p) ASSERT_EQ(lit[size_t(p)], p % kW < kW / 2) << "pixel " << p;
    // Submitting it as a fan (which a frozen buffer cannot draw) draws nothing.
    Clear();
    VertexBuffer_Submit(vb, kPrimTriangleFan, nullptr);
    EXPECT_EQ(CountLit(Lit()), 0u);
}

TEST_F(VertexBuffers, AFrozenBufferWhoseGpuCopyWentDrawsNothingAndSaysSoOnce) {
    VertexBuffer* vb = Filled({{-1, 1, 0.5f, kWhite, 0, 0}, {1, 1, 0.5f, kWhite, 0, 0}, {-1, -1, 0.5f, kWhite, 0, 0}});
    ASSERT_TRUE(VertexBuffer_Freeze(vb));
    VertexBuffer_ReleaseAllGPU();
    EXPECT_TRUE(vb->frozen);
    EXPECT_EQ(vb->gpu, nullptr);
    LineConsole release{&g_ReleaseConsole};
    for (int i = 0; i < 3; ++i) VertexBuffer_Submit(vb, kPrimTriangleList, nullptr);
    EXPECT_EQ(CountLit(Lit()), 0u);
    EXPECT_EQ(release.CountOf("lost its GPU copy"), 1u);
}

TEST(VertexBufferTable, IdsTakeTheLowestEmptySlotAndGrowthAddsHalfAndAVertex) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(VertexBuffer_Create(256));
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), 39);
    EXPECT_EQ(VertexBuffer_TableSize(), 64);  // 32 slots, then doubled
    ASSERT_TRUE(VertexBuffer_Delete(7));
    ASSERT_TRUE(VertexBuffer_Delete(3));
    EXPECT_FALSE(VertexBuffer_Delete(3));
    EXPECT_EQ(VertexBuffer_Get(3), nullptr);
    EXPECT_EQ(VertexBuffer_Get(-1), nullptr);
    EXPECT_EQ(VertexBuffer_Get(64), nullptr);
    EXPECT_EQ(VertexBuffer_Create(256), 3);
    EXPECT_EQ(VertexBuffer_Create(256), 7);

    VertexBuffer* vb = VertexBuffer_Get(0);
    vb->writeOffset = 240;
    EXPECT_TRUE(VertexBuffer_Grow(vb, 16));  // fits exactly: no growth
    EXPECT_EQ(vb->capacity, 256u);
    vb->data[255] = 9;
    EXPECT_TRUE(VertexBuffer_Grow(vb, 24));  // 24 + 256 + 128
    EXPECT_EQ(vb->capacity, 408u);
    EXPECT_EQ(vb->data[255], 9);
    EXPECT_EQ(vb->data[407], 0);
    vb->writeOffset = 0x7FFFFF00u;  // growth past 2 GB is refused and changes nothing
    EXPECT_FALSE(VertexBuffer_Grow(vb, 0x1000));
    EXPECT_EQ(vb->capacity, 408u);
    VertexBuffer_DeleteAll();
    EXPECT_EQ(VertexBuffer_TableSize(), 0);
}
