// Skeletal instances placed for a test: the pose box moves with the caller (found through the
// index and by a walk alike), the caller's position, box, index entry and pose are back where
// they were afterwards, an undrawn skeleton keeps its sprite box, and the animation events that
// run inside a pose can neither pull the skeleton from under it nor start the pose again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CollisionScene.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Scramble.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/Sprite_Main.h"
#include "support/SolidPng.h"
#include "world/InstanceTree.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Query.h"

namespace {

// One box polygon, 20 x 20 round the root.
const char* const kBoxJson = R"({"bones":[{"name":"root"}],
"slots":[{"name":"body","bone":"root","attachment":"hit"}],
"skins":[{"name":"default","attachments":{
  "body":{"hit":{"type":"boundingbox","vertexCount":4,"vertices":[-10,-10,10,-10,10,10,-10,10]}}}}],
"animations":{"still":{}}})";
const char* const kAtlas = "p.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 8, 8\n";

struct SkeletonPlace : CollisionScene {
    static inline std::function<void(CInstance*, int32_t)> s_event;
    std::unique_ptr<CSkeletonSprite> data;
    int32_t skeletal = -1;
    SkeletonInstanceHost savedHost{};

    void SetUp() override {
        CollisionScene::SetUp();
        savedHost = g_SkeletonInstanceHost;
        g_SkeletonInstanceHost = {[] { return false; }, [] { return 30.0; }, [] { return 30.0; },
                                  [](CInstance* inst, int32_t, int32_t subtype) {
                                      if (s_event) s_event(inst, subtype);
                                  },
                                  [](CInstance*) -> const CSprite* { return nullptr; }};
        std::string j = kBoxJson, a = kAtlas;
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
        std::string block = j + a;
        const std::string image = SolidPng(8, 8, ~0u);
        const uint32_t record[3] = {8, 8, uint32_t(image.size())};
        block.append(reinterpret_cast<const char*>(record), 12);
        block += image;
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        data = std::make_unique<CSkeletonSprite>();
        ASSERT_TRUE(
            data->LoadFromChunk(bytes, uint32_t(j.size()), uint32_t(a.size()), 1, bytes + block.size()))
            << data->LastError();
        // Its own box is 4 x 4 from the origin, well inside the polygon's 20 x 20.
        CSprite sprite;
        sprite.kind = SPRITE_SKELETAL;
        sprite.width = sprite.height = 4;
        sprite.bboxRight = sprite.bboxBottom = 3;
        sprite.frameCount = 1;
        sprite.SetCollisionKind(SPRITE_COLLISION_PRECISE);
        skeletal = Sprite_AddCopy(sprite);
        CSprite* added = Sprite_Get(skeletal);
        added->kind = SPRITE_SKELETAL;  // a copy takes neither
        added->skeleton = data.get();
        Objects(3, {});
    }
    void TearDown() override {
        s_event = nullptr;
        CSkeletonInstance_FreeRetired();
        if (CSprite* s = Sprite_Get(skeletal)) s->skeleton = nullptr;
        CollisionScene::TearDown();
        data.reset();
        g_SkeletonInstanceHost = savedHost;
        PendingPageTextures.count = PendingPageTextures.current = 0;
    }

    // What the first draw does: the skeleton posed where the instance is, its box and index
    // entry following.
    CInstance* Drawn(int32_t object, float x, float y) {
        CInstance* inst = Make(object, x, y, false, skeletal);
        CSkeletonInstance* skeleton = inst->GetSkeleton();
        skeleton->UpdateWorld(0, x, y, 1, 1, 0, nullptr, nullptr, nullptr, true);
        const int32_t old[4] = {inst->m_bboxLeft, inst->m_bboxTop, inst->m_bboxRight, inst->m_bboxBottom};
        int32_t box[4];
        EXPECT_TRUE(skeleton->LastBoundingBox(box));
        inst->m_bboxLeft = box[0];
        inst->m_bboxTop = box[1];
        inst->m_bboxRight = box[2];
        inst->m_bboxBottom = box[3];
        InstanceTree_Update(inst, old);
        return inst;
    }
    static std::tuple<int32_t, int32_t, int32_t, int32_t> Box(const CInstance* i) {
        return {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
    }
    // The left and top of the skeleton's bounds as its current pose leaves them.
    static std::pair<float, float> PosedAt(CInstance* i) {
        float l = 0, t = 0, r = 0, b = 0;
        EXPECT_TRUE(i->m_pSkeleton->GetMinMax(&l, &t, &r, &b));
        return {l, t};
    }
};

TEST_F(SkeletonPlace, ThePoseBoxMovesWithTheCallerAndComesBack) {
    // The skeletons' polygons: A 90..110 by 90..110, B 115..135 by 94..114; the bitmap C
    // covers 100..115 by 60..75. Object targets of one instance walk, -3 searches the index.
    CInstance* a = Drawn(0, 100, 100);
    CInstance* b = Drawn(1, 125, 104);
    CInstance* c = Make(2, 100, 60);
    ASSERT_EQ(Box(a), std::make_tuple(90, 90, 110, 110));
    const struct {
        CInstance* mover;
        float x, y;
        int32_t target;
        bool meets;
    } cases[] = {
        {a, 104, 100, 1, false}, {a, 108, 100, 1, true},  {a, 108, 100, -3, true},  // skeleton to skeleton
        {b, 122, 104, 0, false}, {b, 119, 104, 0, true},  {b, 119, 104, -3, true},
        {a, 100, 96, 2, false},  {a, 100, 80, 2, true},   {a, 100, 80, -3, true},  // skeleton to bitmap
        {c, 100, 60, 0, false},  {c, 111, 80, 0, false},  {c, 100, 80, 0, true},   // bitmap to skeleton
        {c, 100, 80, -3, true},  {a, 100, 96, -3, false},
    };
    for (const auto& k : cases) {
        const std::string at = Name(k.mover) + " at " + std::to_string(int(k.x)) + "," +
                               std::to_string(int(k.y)) + " for " + std::to_string(k.target);
        const auto box = Box(k.mover);
        const float x = k.mover->m_x, y = k.mover->m_y;
        EXPECT_EQ(Command_PlaceMeeting(k.mover, k.target, k.x, k.y), k.meets) << at;
        EXPECT_EQ(std::make_pair(k.mover->m_x, k.mover->m_y), std::make_pair(x, y)) << at;
        EXPECT_EQ(Box(k.mover), box) << at;
        EXPECT_EQ(PosedAt(a), std::make_pair(90.0f, 90.0f)) << at;
        EXPECT_EQ(PosedAt(b), std::make_pair(115.0f, 94.0f)) << at;
    }
    // The index holds the pose boxes where the skeletons are.
    EXPECT_EQ(FoundAt(91, 91, 91, 91), "A");
    EXPECT_EQ(FoundAt(116, 95, 116, 95), "B");
    // The other place tests and instance_place take the same box.
    EXPECT_FALSE(Command_PlaceEmpty(a, 108, 100, -3));
    EXPECT_TRUE(Command_PlaceEmpty(a, 100, 140, -3));
    EXPECT_EQ(PosedAt(a), std::make_pair(90.0f, 90.0f));
    EXPECT_EQ(Command_InstancePlace(b, 119, 104, -3, nullptr), a);
    EXPECT_EQ(Command_InstancePlace(a, 100, 80, 2, nullptr), c);
}

TEST_F(SkeletonPlace, AnUndrawnSkeletonKeepsItsSpriteBox) {
    CInstance* a = Make(0, 100, 100, false, skeletal);
    ASSERT_NE(a->GetSkeleton(), nullptr);
    a->SetPosition(50, 50);
    CInstance_UpdatePlaceBox(a, false);
    EXPECT_EQ(Box(a), std::make_tuple(50, 50, 53, 53));
    // Once a pose has shown its polygon, the pose box takes over, at the instance's position.
    a->m_pSkeleton->UpdateWorld(0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr, true);
    CInstance_UpdatePlaceBox(a, false);
    EXPECT_EQ(Box(a), std::make_tuple(40, 40, 60, 60));
    EXPECT_EQ(a->m_instFlags & (INSTFLAG_BBOX_DIRTY | kInstFlagPreciseMask), kInstFlagPreciseMask);
    // A bitmap instance's clean box is left as it is.
    CInstance* bitmap = Make(1, 0, 0);
    bitmap->m_bboxLeft = 7;
    CInstance_UpdatePlaceBox(bitmap, false);
    EXPECT_EQ(bitmap->m_bboxLeft, 7);
}

TEST_F(SkeletonPlace, ASpriteChangeInsideAPoseKeepsTheSkeletonUntilTheStepFreesIt) {
    CInstance* a = Drawn(0, 100, 100);
    CSkeletonInstance* posed = a->m_pSkeleton;
    std::vector<int32_t> runs;
    s_event = [&](CInstance* inst, int32_t subtype) {
        runs.push_back(subtype);
        inst->SetSpriteIndex(box16);
    };
    ASSERT_NE(posed->UpdateWorld(1, 110, 100, 1, 1, 0, a, nullptr, nullptr, true), nullptr);
    EXPECT_EQ(runs, std::vector<int32_t>{58});
    EXPECT_EQ(a->m_pSkeleton, nullptr);
    EXPECT_EQ(CSkeletonInstance_RetiredCount(), 1);
    float l, t, r, b;
    EXPECT_TRUE(posed->GetMinMax(&l, &t, &r, &b));  // the pose finished on it
    EXPECT_EQ(l, 100.0f);
    CSkeletonInstance_FreeRetired();
    EXPECT_EQ(CSkeletonInstance_RetiredCount(), 0);
    // Outside any event a sprite change frees the skeleton at once.
    s_event = nullptr;
    a->SetSpriteIndex(skeletal);
    ASSERT_NE(a->GetSkeleton(), nullptr);
    a->SetSpriteIndex(box16);
    EXPECT_EQ(CSkeletonInstance_RetiredCount(), 0);
}

TEST_F(SkeletonPlace, TestsInsideTheAnimationUpdateEventDoNotRunItAgain) {
    CInstance* a = Drawn(0, 100, 100);
    CInstance* b = Drawn(1, 125, 104);
    int32_t runs = 0;
    bool met = false, point = false;
    s_event = [&](CInstance* inst, int32_t) {
        ++runs;
        point = CInstance_CollisionPoint(inst, 100, 100, true);
        met = Command_PlaceMeeting(inst, 1, 108, 100);  // poses B meanwhile
    };
    a->m_pSkeleton->UpdateWorld(0, 100, 100, 1, 1, 0, a, nullptr, a, true);  // as A's own sprite is drawn
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(point);
    EXPECT_TRUE(met);
    // A later pose runs it again.
    a->m_pSkeleton->UpdateWorld(0, 100, 100, 1, 1, 0, a, nullptr, a, true);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Box(b), std::make_tuple(115, 94, 135, 114));
}

}  // namespace
