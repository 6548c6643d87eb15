// Primitive drawing on a real context: the draw colour and alpha, the circle table, the vertices
// each shape writes into the batch and the pixels a few of them cover, and the primitives
// scripts build vertex by vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DrawSupport.h"
#include "gfx/GR_Texture.h"
#include "platform/Colour.h"
#include "sprites/Sprite_Class.h"
#include "support/BuiltinCall.h"
#include "vm/VM_Errors.h"

namespace {

using Primitives = DrawOnScreen;

}  // namespace

TEST(DrawColour, AlphaIsAByteOfTheClampedValueAndTheColourCarriesIt) {
    GR_SetAlpha(1.5f);
    EXPECT_EQ(GR_GetAlphaByte(), 255u);
    GR_SetAlpha(0.5f);
    EXPECT_EQ(GR_GetAlphaByte(), 127u);
    EXPECT_EQ(GR_GetAlpha(), 127.0f / 255.0f);
    GR_SetColour(0xFF123456u);  // the top byte given is not the alpha
    EXPECT_EQ(GR_GetColour(), 0x7F123456u);
    GR_SetAlpha(-1.0f);
    EXPECT_EQ(GR_GetColour(), 0x00123456u);
    EXPECT_EQ(GR_MakeColour(0x1FF, 2, -1), 0xFF02FFu);
    GR_SetDefaultColour(0x00FF00u);
    GR_SetAlpha(1.0f);
    GR_SetColour(0);
    GR_ResetColour();
    EXPECT_EQ(GR_GetColour(), 0xFF00FF00u);
    GR_SetDefaultColour(0xFFFFFFFFu);
}

TEST(CircleTable, PrecisionIsAMultipleOfFourFromFourTo64) {
    for (auto [asked, got] : {std::pair{5, 4}, {63, 60}, {100, 64}, {-3, 4}, {64, 64}, {24, 24}}) {
        GR_SetCirclePrecision(asked);
        EXPECT_EQ(GR_GetCirclePrecision(), got) << asked;
    }
    GR_InitCircleTable();
    EXPECT_EQ(GR_GetCirclePrecision(), 24);
}

TEST_F(Primitives, CirclesTakeTheirVertexCountFromThePrecision) {
    GR_InitCircleTable();
    Fresh();
    GR_Draw_Circle(16, 16, 8, false);
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimTriangleList);
    EXPECT_EQ(Count(), 72);
    // Centre and rim, both corners of the box offset by one.
    EXPECT_EQ(Plain()[0].x, 17.0f);
    EXPECT_EQ(Plain()[1].x, 25.0f);
    Fresh();
    GR_Draw_Circle(16, 16, 8, true);
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimLineStrip);
    EXPECT_EQ(Count(), 25);
    GR_SetCirclePrecision(8);
    Fresh();
    GR_Draw_EllipseColour(0, 0, 10, 4, 0x0000FFu, 0x00FF00u, false);
    EXPECT_EQ(Count(), 24);
    EXPECT_EQ(Plain()[0].colour, 0xFF0000FFu);
    EXPECT_EQ(Plain()[1].colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(Plain()[5].y, 3.0f + 2.0f * std::sin(2 * 3.1415927f / 8 * 2));
    GR_InitCircleTable();
    // A filled circle covers its middle, not the box's corner.
    GR_Draw_Circle(16, 16, 8, false);
    EXPECT_EQ(Pixel(16, 16), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
}

TEST_F(Primitives, ARectangleCoversItsFarPixels) {
    GR_Draw_Rectangle(0, 0, 10, 10, false);
    const TexturedVertex* v = Textured();
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimTriangleFan);
    EXPECT_EQ(Count(), 5);
    EXPECT_FLOAT_EQ(v[2].x, 11.01f);
    EXPECT_FLOAT_EQ(v[2].y, 11.01f);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(11, 11), 0xFF000000u);
    EXPECT_EQ(Pixel(12, 12), 0xFF000000u);
    // Corners in any order, a fractional edge not widened, the outline with its corner points.
    Fresh();
    GR_Draw_RectangleColour(20.5f, 20, 14, 14, 1, 2, 3, 4, true);
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimPointList);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Textured()[0].x, 15.0f);  // the offset goes onto the second corner only
    EXPECT_EQ(Textured()[1].x, 20.5f);
    EXPECT_FLOAT_EQ(Textured()[2].y, 20.01f);
    EXPECT_EQ(Textured()[3].colour, 0xFF000004u);
    // A rounded rectangle: centre, four quarters with both ends, the first rim point again.
    Fresh();
    GR_Draw_RoundRect(0, 0, 20, 10, 10, 10, false);
    EXPECT_EQ(Count(), 24 + 6);
    EXPECT_FLOAT_EQ(Textured()[0].x, 11.005f);
    EXPECT_EQ(Textured()[1].x, Textured()[Count() - 1].x);
}

TEST_F(Primitives, LinesAndArrows) {
    Fresh();
    GR_Draw_LineWidth(5, 5, 5, 5, 3);
    EXPECT_EQ(Count(), 0);
    GR_Draw_Line(5, 5, 5, 5);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Plain()[0].x, Plain()[1].x);
    EXPECT_EQ(Plain()[0].x, 6.0f);
    // A thick horizontal line is a band of the width around the offset line.
    Fresh();
    GR_Draw_LineWidthColour(2, 10, 20, 10, 4, 0x0000FFu, 0xFF0000u);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Plain()[0].y, 13.0f);
    EXPECT_EQ(Plain()[3].y, 9.0f);
    EXPECT_EQ(Plain()[1].colour, 0xFFFF0000u);
    EXPECT_NE(Pixel(10, 12), 0xFF000000u);
    EXPECT_NE(Pixel(10, 9), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 13), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 8), 0xFF000000u);
    // An arrow of length 4 with head size 10 has a head of length 4.
    Fresh();
    GR_Draw_Arrow(0, 0, 4, 0, 10);
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimTriangleList);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Textured()[0].x, 5.0f);
    EXPECT_EQ(Textured()[1].x, 1.0f);
    EXPECT_FLOAT_EQ(Textured()[1].y - Textured()[2].y, -8.0f / 3.0f);
}

TEST_F(Primitives, HealthBarColoursBlendByAmount) {
    const uint32_t low = 0x0000FFu, high = 0xFF0000u, middle = MergeColour(low, high, 0.5f);
    struct Case {
        float amount;
        uint32_t colour;
        float right;
    } cases[] = {
        {50, middle, 6.01f},
        {75, MergeColour(middle, high, 0.5f), 8.5f},
        {150, high, 11.01f},
        {25, MergeColour(low, middle, 0.5f), 3.5f},
    };
    for (const Case& c : cases) {
        Fresh();
        GR_Draw_Healthbar(0, 0, 10, 4, c.amount, 0x808080u, low, middle, high, 0, false, false);
        ASSERT_EQ(Count(), 5) << c.amount;
        EXPECT_EQ(Textured()[0].colour, 0xFF000000u | c.colour) << c.amount;
        EXPECT_FLOAT_EQ(Textured()[1].x, c.right) << c.amount;
    }
    Fresh();
    GR_Draw_Healthbar(0, 0, 10, 4, 0, 0x808080u, low, middle, high, 0, false, false);
    EXPECT_EQ(Count(), 0);
    // From the bottom: the top edge moves down, over the back.
    GR_Draw_Healthbar(0, 0, 10, 20, 50, 0x808080u, low, middle, high, 3, true, true);
    EXPECT_EQ(Pixel(5, 2), 0xFF808080u);
    EXPECT_EQ(Pixel(5, 15), 0xFF000000u | middle);
}

TEST_F(Primitives, AButtonHasALightAndADarkHalfAndAFace) {
    GR_SetColour(0x0000FFu);
    GR_Draw_Button(0, 0, 20, 20, true);
    EXPECT_EQ(Pixel(1, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(20, 12), 0xFF808080u);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);
}

TEST_F(Primitives, UserPrimitivesSubmitWholePrimitivesOnly) {
    // Seven vertices of a triangle list are two whole triangles.
    GR_Draw_PrimitiveBegin(kPrimTriangleList, -1);
    for (int i = 0; i < 7; ++i) GR_Draw_Vertex(float(i), float(i % 2));
    Fresh();
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(Count(), 6);
    struct Case {
        int32_t kind, vertices, submitted;
    } cases[] = {{kPrimPointList, 3, 3}, {kPrimLineList, 5, 4}, {kPrimLineStrip, 1, 0}, {kPrimLineStrip, 3, 3},
                 {kPrimTriangleStrip, 2, 0}, {kPrimTriangleStrip, 5, 5}, {kPrimTriangleFan, 4, 4}, {7, 6, 0}, {0, 6, 0}};
    for (const Case& c : cases) {
        GR_Draw_PrimitiveBegin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_Draw_Vertex(float(i), 0);
        Fresh();
        GR_Draw_PrimitiveEnd();
        EXPECT_EQ(Count(), c.submitted) << c.kind << " " << c.vertices;
    }
    // More than 1001 vertices: the rest are ignored.
    GR_Draw_PrimitiveBegin(kPrimPointList, -1);
    for (int i = 0; i < 1010; ++i) GR_Draw_VertexColour(float(i), 0, 0x00FF00u, 0.5f);
    Fresh();
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(Count(), kPrimitiveMaxVertices);
    EXPECT_EQ(Textured()[1000].x, 1000.0f);
    EXPECT_EQ(Textured()[0].colour, 0x7F00FF00u);
}

TEST_F(Primitives, UserPrimitiveTexturesAreIdsOrPageEntries) {
    std::string message;
    try {
        GR_Draw_PrimitiveBegin(kPrimTriangleList, 500);
    } catch (const KQTXLException& e) {
        message = RaisedMessage(e);
    }
    EXPECT_NE(message.find("Illegal texture supplied."), std::string::npos) << message;
    GR_Draw_VertexTexture(0, 0, 0.5f, 0.5f);
    Fresh();
    GR_Draw_PrimitiveEnd();  // one vertex of a triangle list: nothing
    EXPECT_EQ(Count(), 0);

    const uint8_t pixels[16 * 4] = {};
    const int32_t id = GR_Texture_CreateFromRGBA(4, 4, pixels, sizeof pixels);
    // An 2 x 2 entry at (2, 0) of the 4 x 4 page: u 0..1 maps to 0.5..1.
    TexturePageEntry entry{2, 0, 2, 2, 0, 0, 2, 2, 2, 2, int16_t(id)};
    GR_Draw_PrimitiveBegin(kPrimTriangleStrip, &entry);
    GR_Draw_VertexTexture(0, 0, 0, 0);
    GR_Draw_VertexTexture(1, 0, 1, 0);
    GR_Draw_VertexTextureColour(0, 1, 0, 1, 0xFFu, 1.0f);
    Fresh();
    GR_Draw_PrimitiveEnd();
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(GR_D3D_BatchView().texture, GR_Texture_GetHandle(id));
    EXPECT_EQ(Textured()[0].u, 0.5f);
    EXPECT_EQ(Textured()[1].u, 1.0f);
    EXPECT_EQ(Textured()[2].v, 0.5f);
    EXPECT_EQ(Textured()[2].colour, 0xFF0000FFu);
    // A plain id uses its coordinates as given.
    GR_Draw_PrimitiveBegin(kPrimPointList, id);
    GR_Draw_VertexTexture(3, 3, 0.25f, 0.75f);
    Fresh();
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(Textured()[0].u, 0.25f);
    GR_Texture_Free(id);
}

TEST_F(Primitives, ClearsFillTheTargetWithTheColourAsGiven) {
    GR_Draw_ClearAlpha(0x00FF00u, 0.5f);
    EXPECT_EQ(Pixel(0, 0), 0x7F00FF00u);
    GR_Draw_Clear(0xFF0000FFu);
    EXPECT_EQ(Pixel(kW - 1, kH - 1), 0xFF0000FFu);
}
