// World vertices of attachments worked by hand: a region's corners on its bone, a weighted mesh
// on two bones (with and without a deform key) and an unweighted box read from a start (1e-4).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "skeleton/Skeleton_Atlas.h"
#include "skeleton/Skeleton_Json.h"
#include "skeleton/Skeleton_Vertices.h"

using namespace skeleton;

namespace {

constexpr float kTolerance = 1e-4f;

// b1 at (10, 0) unturned; b2 at (0, 20) turned 90 degrees (its x axis points up the world y).
// The mesh's v0 hangs on b1 at (5, 0); v1 half on b1 at (0, 10), half on b2 at (10, 0); v2 on b2
// at (0, 5). The deform key moves v0's b1 position by (1, 2) and v1's by (2, 0).
const char* kJson = R"({"bones":[{"name":"root"},{"name":"b1","parent":"root","x":10},
    {"name":"b2","parent":"root","y":20,"rotation":90}],
  "slots":[{"name":"s","bone":"root","attachment":"m"},{"name":"box","bone":"b2","attachment":"bb"},
    {"name":"quad","bone":"b1","attachment":"r"}],
  "skins":[{"name":"default","attachments":{
    "s":{"m":{"type":"mesh","path":"r","uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"hull":3,
      "vertices":[1,1,5,0,1, 2,1,0,10,0.5,2,10,0,0.5, 1,2,0,5,1]}},
    "box":{"bb":{"type":"boundingbox","vertexCount":2,"vertices":[1,0,0,1]}},
    "quad":{"r":{"width":4,"height":2}}}}],
  "animations":{"bend":{"deform":{"default":{"s":{"m":[{"time":0,"vertices":[1,2,2,0]}]}}}}}})";

struct Posed {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

Posed Make() {
    Posed p;
    const char* atlas = "p.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 8, 8\n";
    std::string error;
    p.atlas = Atlas::Create(atlas, std::strlen(atlas), "", &error);
    SkeletonJson reader(p.atlas.get());
    p.data = reader.ReadSkeletonData(kJson, std::strlen(kJson));
    EXPECT_TRUE(p.data) << reader.GetError();
    if (!p.data) return p;
    p.skeleton = std::make_unique<Skeleton>(p.data.get());
    p.skeleton->UpdateWorldTransform();
    return p;
}

void ExpectPoints(const float* got, const std::vector<float>& want) {
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], kTolerance) << "float " << i;
}

}  // namespace

TEST(SkeletonVertices, AWeightedMeshSumsItsBonesAndADeformKeyMovesIt) {
    Posed p = Make();
    ASSERT_TRUE(p.skeleton);
    const Slot& slot = *p.skeleton->FindSlot("s");
    const auto& mesh = static_cast<const VertexAttachment&>(*slot.attachment);
    ASSERT_TRUE(mesh.IsWeighted());
    float out[6] = {};
    ComputeWorldVertices(mesh, *p.skeleton, slot, 0, 6, out, 0, 2);
    ExpectPoints(out, {15, 0, 5, 20, -5, 20});
    // From the second vertex on, written three floats apart.
    float spaced[6] = {};
    ComputeWorldVertices(mesh, *p.skeleton, slot, 2, 4, spaced, 1, 3);
    ExpectPoints(spaced + 1, {5, 20});
    ExpectPoints(spaced + 4, {-5, 20});

    Animation_Apply(*p.data->FindAnimation("bend"), p.skeleton.get(), 0, false, 1, MixMode::Replace);
    p.skeleton->UpdateWorldTransform();
    ComputeWorldVertices(mesh, *p.skeleton, slot, 0, 6, out, 0, 2);
    ExpectPoints(out, {16, 2, 6, 20, -5, 20});
}

TEST(SkeletonVertices, UnweightedVerticesAndRegionCornersFollowTheirBone) {
    Posed p = Make();
    ASSERT_TRUE(p.skeleton);
    const Slot& box = *p.skeleton->FindSlot("box");
    float out[4] = {};
    ComputeWorldVertices(static_cast<const VertexAttachment&>(*box.attachment), *p.skeleton, box, 0, 4, out,
                         0, 2);
    ExpectPoints(out, {0, 21, -1, 20});
    float second[2] = {};
    ComputeWorldVertices(static_cast<const VertexAttachment&>(*box.attachment), *p.skeleton, box, 2, 2,
                         second, 0, 2);
    ExpectPoints(second, {-1, 20});

    // The 4 x 2 quad about b1's origin, corners bottom left, top left, top right, bottom right.
    const Slot& quad = *p.skeleton->FindSlot("quad");
    float corners[8] = {};
    ComputeWorldVertices(static_cast<const RegionAttachment&>(*quad.attachment), *quad.bone, corners, 0, 2);
    ExpectPoints(corners, {8, -1, 8, 1, 12, 1, 12, -1});
}
