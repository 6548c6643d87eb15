// Emitting a posed skeleton through a recording graphics host: vertex colours, the slots' blend
// states, the tint-black uniform, clipping, and the drawing roads (pose, time, copy, collision).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "SkeletonDrawSupport.h"
#include "skeleton/Skeleton_Clipping.h"
#include "skeleton/Skeleton_State.h"

using namespace skeleton;

namespace {

constexpr float kTolerance = 1e-4f;

std::string OneSlot(const std::string& slotExtra, const std::string& attachmentExtra) {
    return R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r")" + slotExtra +
           R"(}],"skins":[{"name":"default","attachments":{"s":{"r":{"width":32,"height":32)" +
           attachmentExtra + "}}}}]}";
}

// Twice the signed area of the triangles listed by `first` .. `first + count` vertices.
float Area(size_t first, size_t count) {
    float area = 0;
    for (size_t i = first; i + 2 < first + count; i += 3) {
        const Vertex24 &a = DrawRecord::vertices[i], &b = DrawRecord::vertices[i + 1],
                       &c = DrawRecord::vertices[i + 2];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area;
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
        auto sprite = Load(OneSlot(std::string(R"(,"color":")") + c.slot + "\"",
                                   std::string(R"(,"color":")") + c.attachment + "\""));
        CSkeletonInstance instance(sprite->Data());
        instance.GetSkeleton()->colour.r = c.skeletonRed;
        DrawRecord::Reset();
        sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, c.colour, c.alpha, &instance, nullptr);
        ASSERT_EQ(DrawRecord::vertices.size(), 6u);
        for (const Vertex24& v : DrawRecord::vertices)
            EXPECT_EQ(v.colour, c.packed) << c.slot << " " << c.alpha;
    }
}

TEST_F(SkeletonDrawTest, ARegionIsAQuadOfItsCornersOnItsPageWithTheDrawDepth) {
    auto sprite = Load(OneSlot("", ""));
    sprite->DrawPose(nullptr, nullptr, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    ASSERT_EQ(DrawRecord::allocs.size(), 1u);
    EXPECT_TRUE(DrawRecord::allocs[0].quads);
    EXPECT_EQ(DrawRecord::allocs[0].texture, 7);
    // Corners bottom left, top left, top right, bottom right (y down), as 0 1 2 2 3 0.
    const float want[6][4] = {{84, 66, 0, 1},  {84, 34, 0, 0},  {116, 34, 1, 0},
                              {116, 34, 1, 0}, {116, 66, 1, 1}, {84, 66, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        const Vertex24& v = DrawRecord::vertices[size_t(i)];
        EXPECT_NEAR(v.x, want[i][0], kTolerance) << i;
        EXPECT_NEAR(v.y, want[i][1], kTolerance) << i;
        EXPECT_NEAR(v.u, want[i][2], kTolerance) << i;
        EXPECT_NEAR(v.v, want[i][3], kTolerance) << i;
        EXPECT_EQ(v.z, 0.25f);
    }
}

TEST_F(SkeletonDrawTest, SlotBlendModesSetAndRestoreTheFourStates) {
    auto sprite = Load(R"({"bones":[{"name":"root"}],"slots":[
        {"name":"n","bone":"root","attachment":"r"},{"name":"a","bone":"root","attachment":"r","blend":"additive"},
        {"name":"m","bone":"root","attachment":"r","blend":"multiply"},
        {"name":"s","bone":"root","attachment":"r","blend":"screen"}],
      "skins":[{"name":"default","attachments":{"n":{"r":{"width":32,"height":32}},"a":{"r":{"width":32,"height":32}},
        "m":{"r":{"width":32,"height":32}},"s":{"r":{"width":32,"height":32}}}}]})");
    // Off: the states are neither read nor written.
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    EXPECT_EQ(DrawRecord::stateGets, 0);
    EXPECT_TRUE(DrawRecord::stateSets.empty());
    g_SkeletonBlendModes = true;
    const struct {
        bool premultiplied;
        int32_t pairs[4][2];  // normal, additive, multiply, screen
    } cases[] = {{false, {{5, 6}, {5, 2}, {9, 6}, {2, 4}}}, {true, {{2, 6}, {2, 2}, {9, 6}, {2, 4}}}};
    for (const auto& c : cases) {
        DrawRecord::Reset();
        sprite->SetPremultiplied(c.premultiplied);
        sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
        std::vector<std::pair<int32_t, int32_t>> want;
        for (const auto& p : c.pairs) want.insert(want.end(), {{6, p[0]}, {34, p[0]}, {7, p[1]}, {35, p[1]}});
        want.insert(want.end(), {{6, 106}, {7, 107}, {34, 134}, {35, 135}});
        EXPECT_EQ(DrawRecord::stateSets, want) << c.premultiplied;
        // Each slot's vertices are emitted under its own states.
        EXPECT_EQ(DrawRecord::allocs.size(), 4u);
    }
}

TEST_F(SkeletonDrawTest, TintBlackUploadsOnlyWhenTheDarkColourChanges) {
    auto sprite = Load(R"({"bones":[{"name":"root"}],"slots":[
        {"name":"a","bone":"root","attachment":"r","dark":"336699"},{"name":"b","bone":"root","attachment":"r","dark":"336699"},
        {"name":"c","bone":"root","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"a":{"r":{"width":32,"height":32}},"b":{"r":{"width":32,"height":32}},
        "c":{"r":{"width":32,"height":32}}}}]})");
    // No shader: nothing looked up, nothing uploaded, nothing flushed.
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    EXPECT_TRUE(DrawRecord::lookups.empty());
    EXPECT_TRUE(DrawRecord::uploads.empty());
    EXPECT_EQ(DrawRecord::flushes, 0);

    int shaderA = 0, shaderB = 0;
    DrawRecord::shader = &shaderA;
    // Draw colour 0x0000FF: tr 1, tg 0, tb 0; the dark colour (0.2, 0.4, 0.6).
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0x0000FF, 0.5f, nullptr, nullptr);
    EXPECT_EQ(DrawRecord::lookups, std::vector<std::string>{"qv_SpineTintBlackColour"});
    ASSERT_EQ(DrawRecord::uploads.size(), 2u);  // a (b repeats it), then c without a dark colour
    EXPECT_NEAR(DrawRecord::uploads[0][0], 0.2f, kTolerance);
    EXPECT_EQ(DrawRecord::uploads[0][1], 0.0f);
    EXPECT_EQ(DrawRecord::uploads[0][3], 0.5f);
    EXPECT_EQ(DrawRecord::uploads[1], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(DrawRecord::flushes, 2);

    // The same shader is not looked up again; another one is.
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0x0000FF, 0.5f, nullptr, nullptr);
    EXPECT_EQ(DrawRecord::lookups.size(), 1u);
    DrawRecord::shader = &shaderB;
    DrawRecord::uniform = -1;
    DrawRecord::uploads.clear();
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0x0000FF, 0.5f, nullptr, nullptr);
    EXPECT_EQ(DrawRecord::lookups.size(), 2u);
    EXPECT_TRUE(DrawRecord::uploads.empty());  // the shader lacks the uniform
}

TEST_F(SkeletonDrawTest, AClipTriangleCutsTheRegionUntilItsEndSlot) {
    // The clip (-16, -16), (16, -16), (-16, 16) (y up) covers the lower left half of the 32 x 32
    // region "in"; "out" comes after the end slot and is drawn whole.
    auto sprite = Load(R"({"bones":[{"name":"root"}],"slots":[
        {"name":"clip","bone":"root","attachment":"c"},{"name":"in","bone":"root","attachment":"r"},
        {"name":"out","bone":"root","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"clip":{"c":{"type":"clipping","end":"in","vertexCount":3,
        "vertices":[-16,-16,16,-16,-16,16]}},"in":{"r":{"width":32,"height":32}},"out":{"r":{"width":32,"height":32}}}}]})");
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    ASSERT_EQ(DrawRecord::allocs.size(), 2u);
    const DrawRecord::Alloc& clipped = DrawRecord::allocs[0];
    EXPECT_FALSE(clipped.quads);
    EXPECT_EQ(clipped.count % 3, 0u);
    EXPECT_NEAR(Area(clipped.first, clipped.count), 512, 1e-3);
    for (size_t i = clipped.first; i < clipped.first + clipped.count; ++i) {
        const Vertex24& v = DrawRecord::vertices[i];
        // Inside the clip triangle (y down: x >= -16, y <= 16, x - y <= 0), and its texture
        // coordinates those of the unclipped region at that point.
        EXPECT_GE(v.x, -16 - kTolerance);
        EXPECT_LE(v.y, 16 + kTolerance);
        EXPECT_LE(v.x - v.y, kTolerance);
        EXPECT_NEAR(v.u, (v.x + 16) / 32, kTolerance);
        EXPECT_NEAR(v.v, (v.y + 16) / 32, kTolerance);
    }
    EXPECT_TRUE(DrawRecord::allocs[1].quads);
    EXPECT_NEAR(Area(DrawRecord::allocs[1].first, 6), 1024, 1e-3);
}

TEST_F(SkeletonDrawTest, AConcaveClipPolygonClipsAsTheUnionOfItsConvexParts) {
    // An L: the 32 x 32 square from (0, 0) less its quarter x > 16, y > 16 (y up).
    auto sprite = Load(R"({"bones":[{"name":"root"}],"slots":[
        {"name":"clip","bone":"root","attachment":"c"},{"name":"in","bone":"root","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"clip":{"c":{"type":"clipping","vertexCount":6,
        "vertices":[0,0,32,0,32,16,16,16,16,32,0,32]}},"in":{"r":{"x":16,"y":16,"width":32,"height":32}}}}]})");
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    ASSERT_EQ(DrawRecord::allocs.size(), 1u);
    const DrawRecord::Alloc& a = DrawRecord::allocs[0];
    EXPECT_NEAR(Area(a.first, a.count), 768, 1e-3);
    for (size_t i = a.first; i < a.first + a.count; ++i) {
        const Vertex24& v = DrawRecord::vertices[i];  // y down: the missing quarter is y < -16
        EXPECT_FALSE(v.x > 16 + kTolerance && v.y < -16 - kTolerance) << v.x << ", " << v.y;
    }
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
    auto sprite = Load(R"({"bones":[{"name":"root"}],"animations":{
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
    auto sprite = Load(R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"}],
      "slots":[{"name":"s","bone":"arm","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"s":{"r":{"x":10,"width":2,"height":2}}}}],
      "animations":{"turn":{"bones":{"arm":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":90}]}}}}})");
    // 0.26 s at 30 frames a second: frame floor(7.8 + 0.5) = 8, so 24 degrees (not 23.4).
    sprite->DrawAtTime(nullptr, nullptr, 0.26f, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    ASSERT_EQ(DrawRecord::vertices.size(), 6u);
    float cx = 0, cy = 0;
    for (int i : {0, 1, 2, 4}) {
        cx += DrawRecord::vertices[size_t(i)].x / 4;
        cy += DrawRecord::vertices[size_t(i)].y / 4;
    }
    const float angle = 24 * 3.14159265f / 180;
    EXPECT_NEAR(cx, 10 * std::cos(angle), 1e-3);
    EXPECT_NEAR(cy, -10 * std::sin(angle), 1e-3);
}

TEST_F(SkeletonDrawTest, DrawCollisionOutlinesBoxAndPolygonsInTheDrawColour) {
    auto sprite = Load(R"({"bones":[{"name":"root"}],"slots":[{"name":"b","bone":"root","attachment":"box"}],
      "skins":[{"name":"default","attachments":{"b":{"box":{"type":"boundingbox","vertexCount":3,
        "vertices":[0,0,10,0,0,20]}}}}]})");
    sprite->DrawCollision(nullptr, 0, 100, 100, 1, 1, 0, 0x00FF00, nullptr, nullptr);
    // y down: the triangle (100, 100), (110, 100), (100, 80) in a box from (100, 80) to (110, 100).
    const std::vector<std::array<float, 4>> want = {
        {100, 80, 100, 100},  {100, 100, 110, 100}, {110, 100, 110, 80}, {110, 80, 100, 80},
        {100, 100, 110, 100}, {110, 100, 100, 80},  {100, 80, 100, 100}};
    EXPECT_EQ(DrawRecord::lines, want);
    // Under a user shader the lines go into the batch, coloured with the draw colour.
    int shader = 0;
    DrawRecord::shader = &shader;
    DrawRecord::vertices.clear();
    sprite->DrawCollision(nullptr, 0, 100, 100, 1, 1, 0, 0x00FF00, nullptr, nullptr);
    ASSERT_EQ(DrawRecord::vertices.size(), 14u);
    for (const Vertex24& v : DrawRecord::vertices) EXPECT_EQ(v.colour, 0xFF00FFFFu);
    EXPECT_EQ(DrawRecord::vertices[2].x, 100.0f);
    EXPECT_EQ(DrawRecord::vertices[3].x, 110.0f);
}

TEST_F(SkeletonDrawTest, DrawInstanceShowsTheSourcesCreatedAttachments) {
    auto sprite = Load(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r"},
        {"name":"t","bone":"root","attachment":"r"}],
      "skins":[{"name":"default","attachments":{"s":{"r":{"width":32,"height":32}},"t":{"r":{"width":32,"height":32}}}}]})");
    CSkeletonInstance source(sprite->Data());
    const float white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(source.CreateAttachment("made", "page", 9, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0, white));
    source.SetSlotAttachment("s", "made", true);
    source.SetSlotAttachment("t", nullptr, false);
    sprite->DrawInstance(source, nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    // The copy shows "made" (its own copy, on texture 9) in s and nothing in t.
    ASSERT_EQ(DrawRecord::allocs.size(), 1u);
    EXPECT_EQ(DrawRecord::allocs[0].texture, 9);
    EXPECT_STREQ(source.GetAttachment("s"), "made");
}

TEST_F(SkeletonDrawTest, APageWithoutTextureDrawsNothing) {
    g_SkeletonTextureHost.createFromImage = nullptr;  // pages get no texture
    auto sprite = Load(OneSlot("", ""));
    LineConsole debug(&g_DebugConsole);
    sprite->DrawPose(nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    EXPECT_TRUE(DrawRecord::allocs.empty());
    EXPECT_TRUE(debug.lines.empty());
}
