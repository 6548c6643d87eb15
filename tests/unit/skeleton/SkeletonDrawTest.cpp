// Posed skeletons emitted into the real graphics batch and drawn: vertex colours, region quads,
// the slots' blend modes, the tint-black uniform of a user shader, clipping, and the drawing
// roads (pose, time, copy, collision outlines).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SkeletonDrawSupport.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "skeleton/Skeleton_Clipping.h"
#include "skeleton/Skeleton_State.h"
#include "support/ShaderTable.h"

using namespace skeleton;

namespace {

constexpr float kTolerance = 1e-4f;

std::string OneSlot(const std::string& slotExtra, const std::string& attachmentExtra) {
    return R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r")" + slotExtra +
           R"(}],"skins":[{"name":"default","attachments":{"s":{"r":{"width":32,"height":32)" +
           attachmentExtra + "}}}}]}";
}

// Slots named by `names`, each on a bone of its own `spacing` apart along x (the first at
// `first`), each showing the 32 x 32 region "r"; `slotExtra` goes into every slot's entry.
std::string SideBySide(const std::vector<std::pair<std::string, std::string>>& slots, float first,
                       float spacing) {
    std::string bones = R"({"name":"root"})", list, skins;
    for (size_t i = 0; i < slots.size(); ++i) {
        const std::string& n = slots[i].first;
        char x[32];
        std::snprintf(x, sizeof x, "%g", first + spacing * float(i));
        bones += R"(,{"name":"b_)" + n + R"(","parent":"root","x":)" + x + "}";
        list += std::string(i ? "," : "") + R"({"name":")" + n + R"(","bone":"b_)" + n +
                R"(","attachment":"r")" + slots[i].second + "}";
        skins += std::string(i ? "," : "") + R"(")" + n + R"(":{"r":{"width":32,"height":32}})";
    }
    return R"({"bones":[)" + bones + R"(],"slots":[)" + list +
           R"(],"skins":[{"name":"default","attachments":{)" + skins + "}}]}";
}

// Twice the signed area of the triangles among `vertices` from `first`, `count` of them.
float Area(const std::vector<Vertex24>& vertices, size_t first, size_t count) {
    float area = 0;
    for (size_t i = first; i + 2 < first + count; i += 3) {
        const Vertex24 &a = vertices[i], &b = vertices[i + 1], &c = vertices[i + 2];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area;
}

// Whether the pixel's red, green and blue are those given, each within 2.
bool Near(uint32_t pixel, int r, int g, int b) {
    return std::abs(int(pixel & 0xFF) - r) <= 2 && std::abs(int(pixel >> 8 & 0xFF) - g) <= 2 &&
           std::abs(int(pixel >> 16 & 0xFF) - b) <= 2;
}

// A pixel program that shows the uniform qv_SpineTintBlackColour, held `before` registers into
// its constant buffer (after as many of another uniform).
gamepack::ShaderRecord TintBlackShader(const std::string& name, uint32_t before) {
    gamepack::ShaderRecord s = TintShader(name);
    s.pixel.program.cbuffers = {{"$Globals", 0, 16 * (before + 1)}};
    s.pixel.uniforms = {{"qv_SpineTintBlackColour", 0, 16 * before, 16, 3, 4, 1, 0}};
    if (before) s.pixel.uniforms.push_back({"tint", 0, 0, 16, 3, 4, 1, 0});
    s.pixel.program.code = {"mov o0, cb0[" + std::to_string(before) + "]", "ret"};
    return s;
}

void Use(int32_t index) {
    Shader_SetPending(index < 0 ? nullptr : Shader_Get(index));
    if (g_ShaderChanged) Shader_Commit();
}

}  // namespace

TEST_F(SkeletonDrawTest, VertexColourIsSkeletonTimesSlotTimesAttachmentTimesDrawColour) {
    const struct {
        const char* slot;        // slot colour
        const char* attachment;  // attachment colour
        float skeletonRed;
        uint32_t colour;
        float alpha;
        uint32_t packed;
    } cases[] = {
        {"ffffffff", "ffffffff", 1, 0xFFFFFF, 1, 0xFFFFFFFFu},
        // 0.5 x 255 = 127.5 truncates to 127.
        {"ff0000ff", "ffffffff", 1, 0x0000FF, 0.5f, 0x7F0000FFu},
        // red 0.5 x 0.6 x 255 = 76.5, green 0.8 x (128 / 255) x 255 = 102.4, blue 0, alpha 0.3 x 255 = 76.5.
        {"99ffffff", "ffccffff", 0.5f, 0x0080FF, 0.3f, 0x4C00664Cu},
        // Limited before packing: 1.5 x 255 would wrap to 126 in a byte.
        {"ffffffff", "ffffffff", 1, 0xFFFFFF, 1.5f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        CSkeletonSprite* sprite = Load(OneSlot(std::string(R"(,"color":")") + c.slot + "\"",
                                               std::string(R"(,"color":")") + c.attachment + "\""));
        CSkeletonInstance instance(sprite->Data());
        instance.GetSkeleton()->colour.r = c.skeletonRed;
        Fresh();
        sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, c.colour, c.alpha, &instance, nullptr);
        const std::vector<Vertex24> drawn = Batch();
        ASSERT_EQ(drawn.size(), 6u);
        for (const Vertex24& v : drawn) EXPECT_EQ(v.colour, c.packed) << c.slot << " " << c.alpha;
    }
}

TEST_F(SkeletonDrawTest, ARegionIsAQuadOfItsCornersOnItsPageWithTheDrawDepth) {
    CSkeletonSprite* sprite = Load(OneSlot("", ""));
    GR_SetDrawDepth(0.25f);
    Fresh();
    sprite->DrawPose(nullptr, nullptr, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    ASSERT_NE(PageTexture(sprite), nullptr);
    EXPECT_EQ(GR_D3D_BatchView().texture, PageTexture(sprite));
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimTriangleList);
    // Corners bottom left, top left, top right, bottom right (y down), as 0 1 2 2 3 0.
    const float want[6][4] = {{84, 66, 0, 1},  {84, 34, 0, 0},  {116, 34, 1, 0},
                              {116, 34, 1, 0}, {116, 66, 1, 1}, {84, 66, 0, 1}};
    const std::vector<Vertex24> drawn = Batch();
    ASSERT_EQ(drawn.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const Vertex24& v = drawn[size_t(i)];
        EXPECT_NEAR(v.x, want[i][0], kTolerance) << i;
        EXPECT_NEAR(v.y, want[i][1], kTolerance) << i;
        EXPECT_NEAR(v.u, want[i][2], kTolerance) << i;
        EXPECT_NEAR(v.v, want[i][3], kTolerance) << i;
        EXPECT_EQ(v.z, 0.25f);
    }
    // It reaches the GPU as a quad (four vertices through the shared indices) in one draw.
    const Flushed flushed = Flush();
    EXPECT_EQ(flushed.calls, 1);
    EXPECT_EQ(flushed.bytes, 4 * 24);
    EXPECT_EQ(Pixel(90, 50), kRed);
    EXPECT_EQ(Pixel(110, 50), kBlue);
    EXPECT_EQ(Pixel(82, 50), kBlack);
}

TEST_F(SkeletonDrawTest, SlotBlendModesDrawEachSlotUnderItsOwnStatesAndRestoreThem) {
    // Normal, additive, multiply and screen side by side over dark grey (32 a channel), at half
    // alpha; each slot's red half is read. Blending is on with the usual alpha states.
    CSkeletonSprite* sprite = Load(SideBySide({{"n", ""},
                                               {"a", R"(,"blend":"additive")"},
                                               {"m", R"(,"blend":"multiply")"},
                                               {"s", R"(,"blend":"screen")"}},
                                              -60, 40));
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    RenderStateManager::SetRenderState(RS_SRCBLEND, 5);
    RenderStateManager::SetRenderState(RS_DESTBLEND, 6);
    const int states[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    int32_t before[4];
    for (int i = 0; i < 4; ++i) before[i] = RenderStateManager::GetRenderState(states[i]);
    const int xs[4] = {32, 72, 112, 152};
    const struct {
        bool modes, premultiplied;
        int red[4], green[4];  // normal, additive, multiply, screen (blue as green)
    } cases[] = {
        // Off: every slot draws under the states as they are.
        {false, false, {143, 143, 143, 143}, {16, 16, 16, 16}},
        {true, false, {143, 159, 48, 255}, {16, 32, 16, 32}},
        {true, true, {255, 255, 48, 255}, {16, 32, 16, 32}},
    };
    for (const auto& c : cases) {
        g_SkeletonBlendModes = c.modes;
        sprite->SetPremultiplied(c.premultiplied);
        GR_Draw_Clear(0xFF202020u);
        sprite->DrawPose(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 0.5f, nullptr, nullptr);
        for (int k = 0; k < 4; ++k) {
            const uint32_t p = Pixel(xs[k], 100);
            EXPECT_TRUE(Near(p, c.red[k], c.green[k], c.green[k]))
                << "slot " << k << " modes " << c.modes << " premultiplied " << c.premultiplied << ": "
                << std::hex << p;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(RenderStateManager::GetRenderState(states[i]), before[i]) << states[i];
    }
}

TEST_F(SkeletonDrawTest, TintBlackReachesTheShaderAndIsUploadedOnlyWhenTheDarkColourChanges) {
    // a and b share a dark colour (0.2, 0.4, 0.6); c has none. The first two shaders show the
    // uniform (at different places in their buffers); the third has no such uniform.
    CSkeletonSprite* sprite =
        Load(SideBySide({{"a", R"(,"dark":"336699")"}, {"b", R"(,"dark":"336699")"}, {"c", ""}}, -40, 40));
    ASSERT_TRUE(LoadShaderRecords(
        {TintBlackShader("sh_dark", 0), TintBlackShader("sh_dark_later", 1), TintShader("sh_plain")}));
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(Shader_Get(i)->errorText, nullptr) << i;
    auto draw = [&] {
        GR_Draw_Clear(kBlack);
        Fresh();
        const int32_t calls = g_GR_DrawCalls;
        sprite->DrawPose(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 0.5f, nullptr, nullptr);
        GR_D3D_FlushBatch();
        return g_GR_DrawCalls - calls;
    };
    // Without a shader nothing is uploaded and nothing breaks the batch: one draw.
    EXPECT_EQ(draw(), 1);
    EXPECT_TRUE(Near(Pixel(52, 100), 255, 0, 0));

    for (int32_t shader : {0, 1, 0}) {
        Use(shader);
        // a's colour is uploaded (the batch flushed before it), b repeats it, c uploads zeros:
        // a and b in one draw, c in another.
        EXPECT_EQ(draw(), 2) << shader;
        for (int x : {60, 100}) EXPECT_TRUE(Near(Pixel(x, 100), 51, 102, 153)) << shader << " " << x;
        EXPECT_EQ(Pixel(140, 100) & 0xFFFFFFu, 0u) << shader;
    }
    // A shader without the uniform: nothing uploaded, the slots drawn by its own program.
    Use(2);
    GR_D3D_SetUniformF(GR_D3D_GetUniformIndex(Shader_Get(2), "tint"), 4, 1, 1, 1, 1);
    EXPECT_EQ(draw(), 1);
    EXPECT_TRUE(Near(Pixel(52, 100), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(68, 100), 0, 0, 255));
}

TEST_F(SkeletonDrawTest, AClipTriangleCutsTheRegionUntilItsEndSlot) {
    // The clip (-16, -16), (16, -16), (-16, 16) (y up) covers the lower left half of the 32 x 32
    // region "in"; "out" comes after the end slot and is drawn whole.
    CSkeletonSprite* sprite = Load(R"({"bones":[{"name":"root"}],"slots":[
        {"name":"clip","bone":"root","attachment":"c"},{"name":"in","bone":"root","attachment":"r"},
        {"name":"out","bone":"root","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"clip":{"c":{"type":"clipping","end":"in","vertexCount":3,
        "vertices":[-16,-16,16,-16,-16,16]}},"in":{"r":{"width":32,"height":32}},"out":{"r":{"width":32,"height":32}}}}]})");
    Fresh();
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    // The clipped triangles, then the six vertices of the whole region.
    const std::vector<Vertex24> drawn = Batch();
    ASSERT_GT(drawn.size(), 6u);
    const size_t clipped = drawn.size() - 6;
    EXPECT_EQ(clipped % 3, 0u);
    EXPECT_NEAR(Area(drawn, 0, clipped), 512, 1e-3);
    for (size_t i = 0; i < clipped; ++i) {
        const Vertex24& v = drawn[i];
        // Inside the clip triangle (y down: x >= -16, y <= 16, x - y <= 0), and its texture
        // coordinates those of the unclipped region at that point.
        EXPECT_GE(v.x, -16 - kTolerance);
        EXPECT_LE(v.y, 16 + kTolerance);
        EXPECT_LE(v.x - v.y, kTolerance);
        EXPECT_NEAR(v.u, (v.x + 16) / 32, kTolerance);
        EXPECT_NEAR(v.v, (v.y + 16) / 32, kTolerance);
    }
    EXPECT_NEAR(Area(drawn, clipped, 6), 1024, 1e-3);
    // Clipped triangles are not quads: the batch goes to the GPU as it stands.
    EXPECT_EQ(Flush().bytes, int32_t(drawn.size()) * 24);
}

TEST_F(SkeletonDrawTest, AConcaveClipPolygonClipsAsTheUnionOfItsConvexParts) {
    // An L: the 32 x 32 square from (0, 0) less its quarter x > 16, y > 16 (y up).
    CSkeletonSprite* sprite = Load(R"({"bones":[{"name":"root"}],"slots":[
        {"name":"clip","bone":"root","attachment":"c"},{"name":"in","bone":"root","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"clip":{"c":{"type":"clipping","vertexCount":6,
        "vertices":[0,0,32,0,32,16,16,16,16,32,0,32]}},"in":{"r":{"x":16,"y":16,"width":32,"height":32}}}}]})");
    Fresh();
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    const std::vector<Vertex24> drawn = Batch();
    EXPECT_NEAR(Area(drawn, 0, drawn.size()), 768, 1e-3);
    for (const Vertex24& v : drawn)  // y down: the missing quarter is y < -16
        EXPECT_FALSE(v.x > 16 + kTolerance && v.y < -16 - kTolerance) << v.x << ", " << v.y;
    // The L's triangulation merges into convex parts only.
    const std::vector<float> l = {0, 0, 32, 0, 32, 16, 16, 16, 16, 32, 0, 32};
    const auto parts = Skeleton_ConvexParts(l, Skeleton_Triangulate(l));
    EXPECT_GE(parts.size(), 2u);
    EXPECT_LT(parts.size(), 4u);
    for (const auto& p : parts) {
        const size_t n = p.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t j = (k + 1) % n, m = (k + 2) % n;
            EXPECT_GE((p[2 * j] - p[2 * k]) * (p[2 * m + 1] - p[2 * k + 1]) -
                          (p[2 * j + 1] - p[2 * k + 1]) * (p[2 * m] - p[2 * k]),
                      -kTolerance);
        }
    }
}

TEST_F(SkeletonDrawTest, DrawPoseSetsTrackZeroOnlyForAnotherKnownName) {
    CSkeletonSprite* sprite = Load(R"({"bones":[{"name":"root"}],"animations":{
        "a":{"bones":{"root":{"rotate":[{"time":0,"angle":0},{"time":2,"angle":90}]}}},
        "b":{"bones":{"root":{"rotate":[{"time":0,"angle":0},{"time":2,"angle":90}]}}}}})");
    CSkeletonInstance instance(sprite->Data());
    sprite->DrawPose("b", nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, &instance, nullptr);
    EXPECT_STREQ(instance.GetAnimationName(0), "b");
    sprite->DrawPose("b", nullptr, 15, 0, 0, 1, 1, 0, 0xFFFFFF, 1, &instance, nullptr);
    const double time = instance.GetState()->GetCurrent(0)->trackTime;
    EXPECT_NEAR(time, 0.5, 1e-6);  // 15 frames at 30 a second, not started again
    sprite->DrawPose("nope", nullptr, 15, 0, 0, 1, 1, 0, 0xFFFFFF, 1, &instance, nullptr);
    EXPECT_STREQ(instance.GetAnimationName(0), "b");
    EXPECT_NEAR(instance.GetState()->GetCurrent(0)->trackTime, time, 1e-6);
    sprite->DrawPose("a", nullptr, 15, 0, 0, 1, 1, 0, 0xFFFFFF, 1, &instance, nullptr);
    EXPECT_STREQ(instance.GetAnimationName(0), "a");
}

TEST_F(SkeletonDrawTest, DrawAtTimePosesTheRoundedFrame) {
    // The region's centre hangs 10 units along the bone, which turns 90 degrees a second.
    CSkeletonSprite* sprite = Load(R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"}],
      "slots":[{"name":"s","bone":"arm","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"s":{"r":{"x":10,"width":2,"height":2}}}}],
      "animations":{"turn":{"bones":{"arm":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":90}]}}}}})");
    // 0.26 s at 30 frames a second: frame floor(7.8 + 0.5) = 8, so 24 degrees (not 23.4).
    Fresh();
    sprite->DrawAtTime(nullptr, nullptr, 0.26f, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const std::vector<Vertex24> drawn = Batch();
    ASSERT_EQ(drawn.size(), 6u);
    float cx = 0, cy = 0;
    for (int i : {0, 1, 2, 4}) {
        cx += drawn[size_t(i)].x / 4;
        cy += drawn[size_t(i)].y / 4;
    }
    const float angle = 24 * 3.14159265f / 180;
    EXPECT_NEAR(cx, 10 * std::cos(angle), 1e-3);
    EXPECT_NEAR(cy, -10 * std::sin(angle), 1e-3);
}

TEST_F(SkeletonDrawTest, DrawCollisionOutlinesBoxAndPolygonsInTheDrawColour) {
    CSkeletonSprite* sprite =
        Load(R"({"bones":[{"name":"root"}],"slots":[{"name":"b","bone":"root","attachment":"box"}],
      "skins":[{"name":"default","attachments":{"b":{"box":{"type":"boundingbox","vertexCount":3,
        "vertices":[0,0,10,0,0,20]}}}}]})");
    GR_SetColour(0xFF00FFu);  // the colour argument is not what outlines take
    // y down: the triangle (100, 100), (110, 100), (100, 80) in a box from (100, 80) to (110, 100).
    const float want[7][4] = {{100, 80, 100, 100}, {100, 100, 110, 100}, {110, 100, 110, 80},
                              {110, 80, 100, 80},  {100, 100, 110, 100}, {110, 100, 100, 80},
                              {100, 80, 100, 100}};
    // Without a user shader they are the graphics layer's plain lines (a pixel on, as every
    // plain line is).
    Fresh();
    sprite->DrawCollision(nullptr, 0, 100, 100, 1, 1, 0, 0x00FF00, nullptr, nullptr);
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimLineList);
    const std::vector<Vertex16> plain = PlainBatch();
    ASSERT_EQ(plain.size(), 14u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(plain[2 * i].x - 1, want[i][0]) << i;
        EXPECT_EQ(plain[2 * i].y - 1, want[i][1]) << i;
        EXPECT_EQ(plain[2 * i + 1].x - 1, want[i][2]) << i;
        EXPECT_EQ(plain[2 * i + 1].y - 1, want[i][3]) << i;
        EXPECT_EQ(plain[2 * i].colour, 0xFFFF00FFu) << i;
    }
    // Under a user shader they go into the batch in the textured format, in the draw colour.
    ASSERT_TRUE(LoadShaderRecords({TintShader("sh_tint")}));
    Use(0);
    Fresh();
    sprite->DrawCollision(nullptr, 0, 100, 100, 1, 1, 0, 0x00FF00, nullptr, nullptr);
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimLineList);
    const std::vector<Vertex24> textured = Batch();
    ASSERT_EQ(textured.size(), 14u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(textured[2 * i].x, want[i][0]) << i;
        EXPECT_EQ(textured[2 * i].y, want[i][1]) << i;
        EXPECT_EQ(textured[2 * i + 1].x, want[i][2]) << i;
        EXPECT_EQ(textured[2 * i + 1].y, want[i][3]) << i;
    }
    for (const Vertex24& v : textured) EXPECT_EQ(v.colour, 0xFFFF00FFu);
}

TEST_F(SkeletonDrawTest, DrawInstanceShowsTheSourcesCreatedAttachments) {
    CSkeletonSprite* sprite =
        Load(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r"},
        {"name":"t","bone":"root","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"s":{"r":{"width":32,"height":32}},"t":{"r":{"width":32,"height":32}}}}]})");
    std::vector<uint32_t> green(64, 0xFF00FF00u);
    const int32_t texture =
        GR_Texture_CreateFromRGBA(8, 8, reinterpret_cast<const uint8_t*>(green.data()), 256);
    ASSERT_GE(texture, 0);
    CSkeletonInstance source(sprite->Data());
    const float white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(source.CreateAttachment("made", "page", texture, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0, white));
    source.SetSlotAttachment("s", "made", true);
    source.SetSlotAttachment("t", nullptr, false);
    Fresh();
    sprite->DrawInstance(source, nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    // The copy shows "made" (its own copy, on the made texture) in s and nothing in t.
    EXPECT_EQ(GR_D3D_BatchView().texture, GR_Texture_GetHandle(texture));
    EXPECT_EQ(Batch().size(), 6u);
    EXPECT_EQ(Pixel(100, 100), 0xFF00FF00u);
    EXPECT_EQ(Pixel(90, 100), kBlack);  // the flag region is not drawn
    EXPECT_STREQ(source.GetAttachment("s"), "made");
    GR_Texture_Free(texture);
}
