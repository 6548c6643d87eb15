// Script vertex buffers drawn on a real OpenGL context (SDL's offscreen driver; llvmpipe reads
// back exactly): buffers larger than one batch reservation in every primitive kind, frozen
// buffers in one draw call, and a frozen buffer whose GPU copy went at graphics shutdown.
// Vertices are in clip space with identity matrices: y = +1 is the top row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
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
        ASSERT_NO_FATAL_FAILURE(OpenHeadlessDevice(width, height));
        RenderStateManager::Initialise();
        GR_D3D_BeginScene();
        GR_D3D_SetViewport(0, 0, width, height);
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
    std::vector<bool> Lit() const {
        GR_D3D_FlushBatch();
        uint8_t* p = GR_D3D_ReadScreen(0, 0, 0, 0, width, height);
        std::vector<bool> lit(size_t(width) * height, false);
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
    int width = kW, height = kH;  // of the window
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

// A window whose inner 337 x 118 pixels, 2 in from the left and the top, are cells one pixel wide
// and two tall. A cell is drawn as two triangles: the upper-left half holds the centre of its
// upper pixel, the lower-right half that of its lower one. So each triangle of the shapes below
// lights one pixel of its own, and a triangle lost or torn where two chunks of a large buffer
// meet shows as a pixel out of place.
class VertexBufferSeams : public VertexBuffers {
protected:
    static constexpr int kColumns = 337, kRows = 59, kMargin = 2;
    VertexBufferSeams() {
        width = kColumns + 2 * kMargin;
        height = 2 * kRows + 2 * kMargin;
    }
    // The vertex at window point (x, y), in pixels from the top-left corner.
    V24 At(float x, float y) const {
        return {-1.0f + 2.0f * x / float(width), 1.0f - 2.0f * y / float(height), 0.5f, kWhite, 0, 0};
    }
    // Cell corner (column, row) of the grid, row 0 the top edge and row 1 its bottom.
    V24 Corner(int column, int row) const { return At(float(kMargin + column), float(kMargin + 2 * row)); }
    // The picture when the first `owned` pixels of the grid are lit, taken cell by cell row by row,
    // a cell's upper pixel first.
    std::vector<bool> FirstOwned(int owned) const {
        std::vector<bool> lit(size_t(width) * height, false);
        for (int y = kMargin; y < kMargin + 2 * kRows; ++y)
            for (int x = kMargin; x < kMargin + kColumns; ++x) {
                const int cell = (y - kMargin) / 2 * kColumns + (x - kMargin);
                lit[size_t(y) * width + x] = 2 * cell + (y - kMargin) % 2 < owned;
            }
        return lit;
    }
    // The first pixel where two pictures differ, as "(x, y)", or "" when they are the same.
    std::string FirstDifference(const std::vector<bool>& a, const std::vector<bool>& b) const {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i])
                return "(" + std::to_string(i % size_t(width)) + ", " + std::to_string(i / size_t(width)) +
                       ") " + (a[i] ? "lit" : "dark");
        return a.size() == b.size() ? "" : "sizes differ";
    }
    // Vertices of the 24-byte layout followed by `Extra` floats of a further texture coordinate:
    // wider vertices make the chunks shorter, and a batch holds fewer of them, so chunks are drawn
    // apart and a chunk's odd length shows.
    template <int Extra>
    struct Wide {
        V24 base;
        float extra[Extra];
    };
    template <int Extra>
    VertexBuffer* FilledWide(const std::vector<Wide<Extra>>& vertices) {
        EXPECT_TRUE(VertexFormat_Begin());
        VertexFormat_Add(kVertexTypeFloat3, kUsagePosition);
        VertexFormat_Add(kVertexTypeColour, kUsageColour);
        VertexFormat_Add(kVertexTypeFloat2, kUsageTexcoord);
        VertexFormat_Add(Extra == 3 ? kVertexTypeFloat3 : kVertexTypeFloat4, kUsageTexcoord);
        const int32_t wide = VertexFormat_End();
        EXPECT_EQ(VertexFormat_Find(wide)->stride, int32_t(sizeof(Wide<Extra>)));
        const uint32_t bytes = uint32_t(vertices.size() * sizeof(Wide<Extra>));
        VertexBuffer* vb = VertexBuffer_Get(VertexBuffer_Create(bytes));
        EXPECT_NE(vb, nullptr);
        VertexBuffer_Begin(vb, wide, VertexFormat_Find(wide));
        std::memcpy(vb->data, vertices.data(), bytes);
        vb->writeOffset = bytes;
        vb->vertexCount = int32_t(vertices.size());
        VertexBuffer_End(vb);
        return vb;
    }
};

TEST_F(VertexBufferSeams, AStripOfFortyThousandVerticesCoversItsAreaAcrossEveryChunkSeam) {
    // Row by row, each row's bottom and top corners in turn; a row is joined to the next by its
    // last vertex and the next row's first repeated (four empty triangles). 59 rows of 676
    // vertices and 58 joins are 40,000 vertices: chunks of 16,384 overlapping by two, whose seams
    // fall in rows 24 and 48.
    std::vector<V24> v;
    for (int row = 0; row < kRows; ++row) {
        if (row > 0) {
            v.push_back(v.back());
            v.push_back(Corner(0, row));
        }
        for (int column = 0; column <= kColumns; ++column) {
            v.push_back(Corner(column, row));
            v.push_back(Corner(column, row + 1));
        }
    }
    ASSERT_EQ(v.size(), 40000u);
    VertexBuffer_Submit(Filled(v), kPrimTriangleStrip, nullptr);
    EXPECT_EQ(FirstDifference(Lit(), FirstOwned(2 * kColumns * kRows)), "");
}

TEST_F(VertexBufferSeams, AListOfFortyThousandVerticesDrawsEachTriangleWholeAcrossEveryChunkSeam) {
    // Cell by cell, the upper-left triangle then the lower-right one: 13,333 triangles and one
    // vertex over (not drawn). Vertices of 36 bytes: a reservation holds 16,384 of them, which is
    // no whole number of triangles, so the chunks are cut to 16,383; a chunk cut elsewhere would
    // draw triangles of the corners of two cells from its seam on.
    ASSERT_NE((GR_D3D_GetVertexBufferSize() / 36) % 3, 0);
    std::vector<Wide<3>> v;
    for (int cell = 0; v.size() < 40000; ++cell) {
        const int column = cell % kColumns, row = cell / kColumns;
        for (const V24& corner :
             {Corner(column, row), Corner(column + 1, row), Corner(column, row + 1), Corner(column + 1, row),
              Corner(column + 1, row + 1), Corner(column, row + 1)})
            if (v.size() < 40000) v.push_back({corner, {0, 0, 0}});
    }
    VertexBuffer_Submit(FilledWide(v), kPrimTriangleList, nullptr);
    EXPECT_EQ(FirstDifference(Lit(), FirstOwned(13333)), "");
}

TEST_F(VertexBufferSeams, ALineStripOfFortyThousandVerticesLightsEveryPixelOfItsPathAcrossEveryChunkSeam) {
    // Through the pixel centres row by row, left to right then back: each segment lights the
    // pixel it starts on, so the path lights its pixels in order but the last. Chunks of 16,384
    // vertices overlap by one, or a segment would be missing at each seam.
    const int kVertices = 40000;
    std::vector<V24> v;
    std::vector<bool> expected(size_t(width) * height, false);
    for (int k = 0; k < kVertices; ++k) {
        const int row = k / width, column = row % 2 ? width - 1 - k % width : k % width;
        v.push_back(At(float(column) + 0.5f, float(row) + 0.5f));
        if (k + 1 < kVertices) expected[size_t(row) * width + column] = true;
    }
    VertexBuffer_Submit(Filled(v), kPrimLineStrip, nullptr);
    // The steps down at the rows' ends pass through a pixel corner, which the rules of line
    // rasterisation leave to the implementation: the two end columns are not judged.
    std::vector<bool> lit = Lit();
    for (int row = 0; row < height; ++row)
        for (const int column : {0, width - 1})
            lit[size_t(row) * width + column] = expected[size_t(row) * width + column];
    EXPECT_EQ(FirstDifference(lit, expected), "");
}

TEST_F(VertexBufferSeams, AListOfLinesOfWideVerticesDrawsEachLineWholeAcrossEveryChunkSeam) {
    // Vertices of 40 bytes: a reservation holds an odd number of them, so the chunks are cut to
    // whole lines. Line k runs from the centre of window pixel k (row by row) to the centre of the
    // pixel right of it, and lights pixel k alone.
    ASSERT_NE((GR_D3D_GetVertexBufferSize() / 40) % 2, 0);
    const int kLines = 20000;
    std::vector<Wide<4>> v;
    std::vector<bool> expected(size_t(width) * height, false);
    for (int k = 0; k < kLines; ++k) {
        const float x = float(k % width) + 0.5f, y = float(k / width) + 0.5f;
        v.push_back({At(x, y), {0, 0, 0, 0}});
        v.push_back({At(x + 1.0f, y), {0, 0, 0, 0}});
        expected[size_t(k)] = true;
    }
    VertexBuffer_Submit(FilledWide(v), kPrimLineList, nullptr);
    EXPECT_EQ(FirstDifference(Lit(), expected), "");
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
