// A skeleton's bounding boxes as collision shapes: the instance box, the point, line, rectangle,
// ellipse, skeleton and sprite tests (shapes inside a polygon collide too), the bounds queries,
// and slot picking at a point in either winding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ds/DS_List.h"
#include "motion/Path_Registry.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "sequence/Skeleton.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Bounds.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Scramble.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/Sprite_Main.h"
#include "support/SolidPng.h"

namespace {

std::vector<int32_t> g_events;  // other-event subtypes run on the owner
void Record(CInstance*, int32_t, int32_t subtype) { g_events.push_back(subtype); }

// "body" shows the box "hit", 20 x 20 round the root; "inner" can show "core" (4 x 4) or the
// one-point "dot". "bare" has no bounding box at all.
const char* const kBoxes = R"({"bones":[{"name":"root"}],
"slots":[{"name":"body","bone":"root","attachment":"hit"},{"name":"inner","bone":"root"}],
"skins":[{"name":"default","attachments":{
  "body":{"hit":{"type":"boundingbox","vertexCount":4,"vertices":[-10,-10,10,-10,10,10,-10,10]}},
  "inner":{"core":{"type":"boundingbox","vertexCount":4,"vertices":[-2,-2,2,-2,2,2,-2,2]},
           "dot":{"type":"boundingbox","vertexCount":1,"vertices":[0,0]}}}}],
"animations":{"still":{}}})";
const char* const kBare = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r"}],
"skins":[{"name":"default","attachments":{"s":{"r":{"width":8,"height":8}}}}]})";
// "back" (drawn first) covers x -10..10, "front" 0..20, both y -10..10 round the root.
const char* const kRegions = R"({"bones":[{"name":"root"}],
"slots":[{"name":"back","bone":"root","attachment":"r"},{"name":"front","bone":"root","attachment":"f"}],
"skins":[{"name":"default","attachments":{"back":{"r":{"width":20,"height":20}},
  "front":{"f":{"path":"r","x":10,"width":20,"height":20}}}}],
"animations":{"still":{}}})";
const char* const kAtlas = "p.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 8, 8\n";

class SkeletonBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedHost = g_SkeletonInstanceHost;
        g_SkeletonInstanceHost = {[] { return false; }, [] { return 30.0; }, [] { return 30.0; }, Record,
                                  [](CInstance*) -> const CSprite* { return nullptr; }};
        g_events.clear();
    }
    void TearDown() override {
        for (auto& s : m_sprites) s->skeleton = nullptr;
        g_SkeletonInstanceHost = m_savedHost;
        PendingPageTextures.count = PendingPageTextures.current = 0;  // later loads read page files
    }
    const CSprite* Load(const char* json) {
        std::string j = json, a = kAtlas;
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
        std::string block = j + a;
        const std::string image = SolidPng(8, 8, ~0u);
        const uint32_t record[3] = {8, 8, uint32_t(image.size())};
        block.append(reinterpret_cast<const char*>(record), 12);
        block += image;
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        auto data = std::make_unique<CSkeletonSprite>();
        EXPECT_TRUE(
            data->LoadFromChunk(bytes, uint32_t(j.size()), uint32_t(a.size()), 1, bytes + block.size()))
            << data->LastError();
        auto sprite = std::make_unique<CSprite>();
        sprite->kind = SPRITE_SKELETAL;
        sprite->skeleton = data.get();
        m_data.push_back(std::move(data));
        m_sprites.push_back(std::move(sprite));
        return m_sprites.back().get();
    }
    static SkeletonPose At(float x, float y, float scale = 1, float angle = 0) {
        SkeletonPose p;
        p.x = x;
        p.y = y;
        p.xscale = p.yscale = scale;
        p.angle = angle;
        return p;
    }
    // A skeleton whose box polygon has been shown by a first pose at (100, 100).
    std::unique_ptr<CSkeletonInstance> Posed(const char* json, SkeletonPose pose = At(100, 100)) {
        auto s = std::make_unique<CSkeletonInstance>(Load(json));
        s->UpdateWorld(pose.frame, pose.x, pose.y, pose.xscale, pose.yscale, pose.angle, nullptr, nullptr,
                       nullptr, true);
        return s;
    }
    static std::vector<std::string> Names(CDS_List& list) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.Size(); ++i) names.push_back(list.GetItem(i)->pRefString->m_pText);
        return names;
    }

    std::vector<std::unique_ptr<CSkeletonSprite>> m_data;
    std::vector<std::unique_ptr<CSprite>> m_sprites;
    SkeletonInstanceHost m_savedHost{};
};

TEST_F(SkeletonBoundsTest, WithoutBoxesNothingCollides) {
    auto s = Posed(kBare);
    const SkeletonPose p = At(100, 100);
    int32_t box[4] = {7, 7, 7, 7};
    EXPECT_FALSE(s->GetBoundingBox(box, p));
    EXPECT_EQ(box[0], 7);
    EXPECT_EQ(s->GetNumBounds(), 0);
    float m[4];
    EXPECT_FALSE(s->GetMinMax(&m[0], &m[1], &m[2], &m[3]));
    EXPECT_FALSE(s->CollidePoint(p, 100, 100));
    EXPECT_FALSE(s->CollideLine(p, 0, 0, 200, 200));
    EXPECT_FALSE(s->CollideRectangle(p, 0, 0, 200, 200));
    EXPECT_FALSE(s->CollideEllipse(p, 0, 0, 200, 200));
    auto boxed = Posed(kBoxes);
    EXPECT_FALSE(s->CollideSkeleton(p, boxed.get(), p));
    EXPECT_FALSE(boxed->CollideSkeleton(p, s.get(), p));
    CSprite solid;
    solid.frameCount = 1;
    solid.width = solid.height = 300;
    EXPECT_FALSE(s->CollideSprite(p, &solid, 0, SpriteBox{0, 0, 299, 299}, 0, 0, 1, 1, 0));
}

TEST_F(SkeletonBoundsTest, InstanceBoxIsTheBoundsPlusAHalfTruncated) {
    auto s = std::make_unique<CSkeletonInstance>(Load(kBoxes));
    int32_t box[4];
    EXPECT_FALSE(s->GetBoundingBox(box, At(100, 100)));  // no pose has shown a box yet
    s->UpdateWorld(0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr, true);
    const struct {
        SkeletonPose pose;
        int32_t left, top, right, bottom;
    } cases[] = {
        {At(100, 100), 90, 90, 110, 110},
        {At(100.7f, 50.2f), 91, 40, 111, 60},        // 90.7 + 0.5 = 91.2; 40.2 + 0.5 = 40.7
        {At(-100.7f, -50.2f), -110, -59, -90, -39},  // -110.7 + 0.5 = -110.2 truncates toward zero
        {At(0, 0, 2), -19, -19, 20, 20},             // -20 + 0.5 = -19.5 -> -19
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(s->GetBoundingBox(box, c.pose));
        EXPECT_EQ(box[0], c.left) << c.pose.x;
        EXPECT_EQ(box[1], c.top) << c.pose.y;
        EXPECT_EQ(box[2], c.right) << c.pose.x;
        EXPECT_EQ(box[3], c.bottom) << c.pose.y;
    }
}

TEST_F(SkeletonBoundsTest, PointLineAndRectangle) {
    auto s = Posed(kBoxes);
    const SkeletonPose p = At(100, 100);
    EXPECT_TRUE(s->CollidePoint(p, 100, 100));
    EXPECT_TRUE(s->CollidePoint(p, 109, 91));
    EXPECT_FALSE(s->CollidePoint(p, 111, 100));
    EXPECT_FALSE(s->CollidePoint(p, 100, 89));
    const struct {
        int32_t x1, y1, x2, y2;
        bool line, rectangle;
    } cases[] = {
        {80, 100, 120, 100, true, true},  // straight through
        {95, 95, 105, 105, true, true},   // wholly inside the polygon: no edge crossed
        {50, 50, 150, 150, true, true},   // the diagonal crosses; the rectangle holds the polygon
        {50, 150, 150, 50, true, true},     {80, 80, 85, 120, false, false},  // beside it
        {80, 80, 95, 85, false, false},                                       // above it
        {80, 95, 95, 130, false, true},  // the line passes the corner; the rectangle's top edge crosses
        {120, 120, 130, 130, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s->CollideLine(p, c.x1, c.y1, c.x2, c.y2), c.line)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(s->CollideRectangle(p, c.x1, c.y1, c.x2, c.y2), c.rectangle)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(SkeletonBoundsTest, EllipseSamplesIntegerPoints) {
    auto s = Posed(kBoxes);
    const struct {
        SkeletonPose pose;
        int32_t left, top, right, bottom;
        bool hit;
    } cases[] = {
        // scale 1, angle 0: the box is 90..110
        {At(100, 100), 80, 95, 92, 105, true},   // its right end (92, 100) is inside
        {At(100, 100), 70, 95, 88, 105, false},  // ends at x 88
        {At(100, 100), 78, 78, 94, 94, true},    // (91, 91) lies in both
        {At(100, 100), 70, 70, 93, 93, false},   // the rectangles overlap, the ellipse stops short
        {At(100, 100), 95, 95, 105, 105, true},  // wholly inside
        // scale 2, angle 30: a square of side 40 turned; the x axis leaves it 23.09 from the centre
        {At(100, 100, 2, 30), 95, 95, 105, 105, true},
        {At(100, 100, 2, 30), 120, 98, 124, 102, true},  // (121, 100), (122, 100) inside
        {At(100, 100, 2, 0), 120, 98, 124, 102, false},  // unturned the side is at 120
        {At(100, 100, 2, 30), 124, 98, 128, 102, false},
        {At(100, 100, 2, 30), 200, 200, 210, 210, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s->CollideEllipse(c.pose, c.left, c.top, c.right, c.bottom), c.hit)
            << c.pose.xscale << "/" << c.pose.angle << ": " << c.left << "," << c.top << " " << c.right << ","
            << c.bottom;
    }
}

TEST_F(SkeletonBoundsTest, SkeletonAgainstSkeletonCountsContainment) {
    auto a = Posed(kBoxes);
    auto b = Posed(kBoxes);
    const struct {
        SkeletonPose other;
        float otherScale;
        bool hit;
    } cases[] = {
        {At(115, 100), 1, true},     // edges cross
        {At(100, 100), 0.2f, true},  // the other's polygon (4 x 4) lies inside ours
        {At(100, 100), 3, true},     // ours lies inside the other's
        {At(125, 100), 0.2f, false}, {At(200, 200), 1, false},
    };
    for (const auto& c : cases) {
        SkeletonPose other = c.other;
        other.xscale = other.yscale = c.otherScale;
        EXPECT_EQ(a->CollideSkeleton(At(100, 100), b.get(), other), c.hit) << other.x << " x" << c.otherScale;
    }
}

TEST_F(SkeletonBoundsTest, SpriteMaskSampledOverTheOverlap) {
    auto s = Posed(kBoxes);
    // A 10 x 10 sprite, origin 0, solid only in its left column.
    CSprite sprite;
    sprite.frameCount = 2;
    sprite.width = sprite.height = 10;
    sprite.masks.assign(1, std::vector<uint8_t>(100, 0));
    for (int y = 0; y < 10; ++y) sprite.masks[0][size_t(y) * 10] = 1;
    const SkeletonPose p = At(100, 100);
    const struct {
        float x, y, xscale, angle;
        int32_t image;
        bool hit;
    } cases[] = {
        {105, 95, 1, 0, 0, true},   {105, 95, 1, 0, -3, true},  // the image wraps to the one mask
        {111, 95, 1, 0, 0, false},                              // the solid column is at x 111, past the box
        {120, 95, -1, 0, 0, false},                             // mirrored: the column is at 120
        {109, 95, -1, 0, 0, true},                              // mirrored: the column is at 109
        {95, 85, 1, 0, 0, true},    // the column x 95, y 85..94 reaches into the box
        {95, 85, 1, 90, 0, false},  // turned: it is the row y 85, x 95..104
        {95, 95, 1, 90, 0, true},
    };
    for (const auto& c : cases) {
        const SpriteBox box{int32_t(c.x) - 11, 85, int32_t(c.x) + 11, 115};
        EXPECT_EQ(s->CollideSprite(p, &sprite, c.image, box, c.x, c.y, c.xscale, 1, c.angle), c.hit)
            << c.x << " x" << c.xscale << " a" << c.angle;
    }
    CSprite empty;
    EXPECT_FALSE(s->CollideSprite(p, &empty, 0, SpriteBox{0, 0, 300, 300}, 100, 100, 1, 1, 0));
    EXPECT_FALSE(s->CollideSprite(p, nullptr, 0, SpriteBox{0, 0, 300, 300}, 100, 100, 1, 1, 0));
}

TEST_F(SkeletonBoundsTest, BoundsQueriesAndTheIndexCheckedAfterUpdate) {
    auto s = Posed(kBoxes);
    s->SetSlotAttachment("inner", "core", false);
    EXPECT_EQ(s->GetNumBounds(), 2);
    float m[4];
    ASSERT_TRUE(s->GetMinMax(&m[0], &m[1], &m[2], &m[3]));
    EXPECT_FLOAT_EQ(m[0], 90);
    EXPECT_FLOAT_EQ(m[3], 110);
    std::string name;
    int32_t count = 0;
    std::vector<float> points;
    ASSERT_TRUE(s->GetBounds(1, &name, &count, &points));
    EXPECT_EQ(name, "core");
    EXPECT_EQ(count, 4);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_FLOAT_EQ(points[0], 98);
    EXPECT_FALSE(s->GetBounds(2, &name, &count, &points));
    EXPECT_FALSE(s->GetBounds(-1, &name, &count, &points));
    // Box 1 was there at the last update and is gone after this one.
    s->SetSlotAttachment("inner", nullptr, false);
    EXPECT_FALSE(s->GetBounds(1, &name, &count, &points));
    EXPECT_EQ(s->GetNumBounds(), 1);
}

TEST_F(SkeletonBoundsTest, FindSlotAtPointListsTopmostFirstInEitherWinding) {
    const CSprite* sprite = Load(kRegions);
    CSkeletonSprite* data = sprite->skeleton;
    CDS_List list;
    const struct {
        float xscale, px, py;
        std::vector<std::string> slots;
    } cases[] = {
        {1, 105, 100, {"front", "back"}},
        {1, 95, 100, {"back"}},
        {1, 115, 105, {"front"}},
        {1, 90, 100, {}},   // on back's left edge
        {1, 100, 110, {}},  // on both bottom edges
        {1, 125, 100, {}},
        {-1, 95, 100, {"front", "back"}},  // mirrored: front covers 80..100
        {-1, 85, 100, {"front"}},
        {-1, 115, 100, {}},
    };
    for (const auto& c : cases) {
        SkeletonPose p = At(100, 100);
        p.xscale = c.xscale;
        data->FindSlotAtPoint(nullptr, nullptr, nullptr, p, nullptr, c.px, c.py, &list);
        EXPECT_EQ(Names(list), c.slots) << c.xscale << ": " << c.px << "," << c.py;
    }
    data->FindSlotAtPoint(nullptr, nullptr, nullptr, At(100, 100), nullptr, 105, 100, nullptr);  // no list
}

TEST_F(SkeletonBoundsTest, FindSlotAtPointOnBoxesAndOnTheInstance) {
    const CSprite* sprite = Load(kBoxes);
    CSkeletonSprite* data = sprite->skeleton;
    CSkeletonInstance own(sprite);
    own.SetSlotAttachment("inner", "dot", false);
    CInstance inst(0, 0, 100001, 3, false);
    CDS_List list;
    data->FindSlotAtPoint(&own, nullptr, nullptr, At(100, 100), &inst, 100, 100, &list);
    EXPECT_EQ(Names(list), std::vector<std::string>{"body"});  // the one-point "dot" holds nothing
    EXPECT_EQ(g_events, std::vector<int32_t>{58});
    EXPECT_EQ(own.GetSkeleton()->x, 100);  // the instance's own skeleton was posed
    data->FindSlotAtPoint(&own, nullptr, nullptr, At(100, 100), nullptr, 120, 100, &list);
    EXPECT_TRUE(Names(list).empty());  // cleared first
    // Without an instance a temporary skeleton is posed; the instance's stays.
    data->FindSlotAtPoint(nullptr, nullptr, nullptr, At(300, 300), nullptr, 300, 300, &list);
    EXPECT_EQ(Names(list), std::vector<std::string>{"body"});
    EXPECT_EQ(own.GetSkeleton()->x, 100);
}

}  // namespace
