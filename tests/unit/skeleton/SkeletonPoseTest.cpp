// Posing worked by hand: world transforms by inherit mode, IK, a transform constraint, curves,
// deform keys, track layering, mixing and queued events (1e-4).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "skeleton/Skeleton_Atlas.h"
#include "skeleton/Skeleton_Json.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_State.h"

using namespace skeleton;

namespace {

constexpr float kTolerance = 1e-4f;

struct Posed {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

Posed Make(const std::string& json) {
    Posed p;
    const char* atlas = "p.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 8, 8\n";
    std::string error;
    p.atlas = Atlas::Create(atlas, std::strlen(atlas), "", &error);
    SkeletonJson reader(p.atlas.get());
    p.data = reader.ReadSkeletonData(json.data(), json.size());
    EXPECT_TRUE(p.data) << reader.GetError();
    if (p.data) p.skeleton = std::make_unique<Skeleton>(p.data.get());
    return p;
}

// root; upper (length 100); lower at x 100 (length 100).
const std::string kArmBones = R"("bones":[{"name":"root"},{"name":"upper","parent":"root","length":100},
    {"name":"lower","parent":"upper","x":100,"length":100},{"name":"target","parent":"root","x":100,"y":100}])";

float Rotation(const Posed& p, const char* bone) { return p.skeleton->FindBone(bone)->arotation; }

// An angle difference taken into -180..180.
float Wrap(float degrees) { return std::remainder(degrees, 360.0f); }

}  // namespace

TEST(SkeletonPose, MixingFadesTheNewAnimationInOverItsDuration) {
    Posed p = Make("{" + kArmBones + R"(,"animations":{
        "a":{"bones":{"upper":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":0}]},"lower":{"rotate":[{"angle":60}]}}},
        "b":{"bones":{"upper":{"rotate":[{"time":0,"angle":90},{"time":1,"angle":90}]}}}}})");
    ASSERT_TRUE(p.skeleton);
    AnimationStateData mixes(p.data.get());
    ASSERT_TRUE(mixes.SetMix("a", "b", 0.4f));
    EXPECT_FALSE(mixes.SetMix("a", "nope", 1));
    AnimationState state(&mixes);
    state.SetAnimation(0, p.data->FindAnimation("a"), true);
    for (int frame = 0; frame < 10; ++frame) state.Update(1.0f / 30);
    TrackEntry* b = state.SetAnimation(0, p.data->FindAnimation("b"), true);
    EXPECT_FLOAT_EQ(b->mixDuration, 0.4f);
    const struct {
        int frames;
        float upper, lowerX, lowerY, lower;  // lower's rotation: only "a" keys it, so it fades to setup
    } steps[] = {{6, 45, 70.7107f, 70.7107f, 30}, {6, 90, 0, 100, 0}};
    for (const auto& s : steps) {
        for (int f = 0; f < s.frames; ++f) state.Update(1.0f / 30);
        state.Apply(p.skeleton.get());
        p.skeleton->UpdateWorldTransform();
        EXPECT_NEAR(p.skeleton->FindBone("upper")->rotation, s.upper, kTolerance);
        EXPECT_NEAR(p.skeleton->FindBone("lower")->worldX, s.lowerX, kTolerance);
        EXPECT_NEAR(p.skeleton->FindBone("lower")->worldY, s.lowerY, kTolerance);
        EXPECT_NEAR(p.skeleton->FindBone("lower")->rotation, s.lower, kTolerance);
    }
    EXPECT_EQ(state.GetCurrent(0)->mixingFrom, nullptr);
    // The same animation again without a mix duration starts over unmixed.
    EXPECT_EQ(state.SetAnimation(0, p.data->FindAnimation("b"), true)->mixingFrom, nullptr);
}

TEST(SkeletonPose, KeysFollowTheirCurves) {
    // A symmetric ease gives half at half time; a lopsided one the cubic's value.
    const Curve linear{}, stepped{Curve::Stepped}, ease{Curve::Bezier, 0.25f, 0, 0.75f, 1},
        lopsided{Curve::Bezier, 0.1f, 0.6f, 0.3f, 0.9f};
    EXPECT_FLOAT_EQ(CurveValue(linear, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(CurveValue(stepped, 0.9f), 0);
    EXPECT_NEAR(CurveValue(ease, 0.5f), 0.5f, kTolerance);
    for (float x : {0.1f, 0.35f, 0.5f, 0.8f}) {
        // y at the parameter where x(t) = x, found by fine sampling.
        double bestT = 0, bestError = 1;
        for (int i = 0; i <= 100000; ++i) {
            const double t = i / 100000.0, u = 1 - t;
            const double xt = 3 * u * u * t * 0.1 + 3 * u * t * t * 0.3 + t * t * t;
            if (std::fabs(xt - x) < bestError) bestError = std::fabs(xt - x), bestT = t;
        }
        const double u = 1 - bestT;
        const double y = 3 * u * u * bestT * 0.6 + 3 * u * bestT * bestT * 0.9 + bestT * bestT * bestT;
        EXPECT_NEAR(CurveValue(lopsided, x), y, 0.001) << x;
    }
    // Through a timeline: stepped holds the key, the ease gives half at half time.
    Posed p = Make("{" + kArmBones + R"(,"animations":{"a":{"bones":{"upper":{"rotate":[
        {"time":0,"angle":0,"curve":[0.25,0,0.75,1]},{"time":1,"angle":100,"curve":"stepped"},{"time":2,"angle":0}]}}}}})");
    const Animation& a = *p.data->FindAnimation("a");
    const struct {
        float time, angle;
    } table[] = {{0.5f, 50}, {1.5f, 100}, {2, 0}, {0.25f, 100 * CurveValue(ease, 0.25f)}};
    for (const auto& row : table) {
        Animation_Apply(a, p.skeleton.get(), row.time, false, 1, MixMode::Replace);
        EXPECT_NEAR(p.skeleton->FindBone("upper")->rotation, row.angle, kTolerance) << row.time;
    }
}

TEST(SkeletonPose, InheritModesUnderATurnedScaledParent) {
    Posed p = Make(
        R"({"bones":[{"name":"root"},{"name":"parent","parent":"root","rotation":90,"scaleX":2,"scaleY":2},
        {"name":"normal","parent":"parent","x":10},
        {"name":"onlyTranslation","parent":"parent","x":10,"transform":"onlyTranslation"},
        {"name":"noRotationOrReflection","parent":"parent","x":10,"transform":"noRotationOrReflection"},
        {"name":"noScale","parent":"parent","x":10,"transform":"noScale"},
        {"name":"noScaleOrReflection","parent":"parent","x":10,"transform":"noScaleOrReflection"}]})");
    p.skeleton->UpdateWorldTransform();
    const struct {
        const char* bone;
        float rotation, scaleX, scaleY;
    } table[] = {{"normal", 90, 2, 2},
                 {"onlyTranslation", 0, 1, 1},
                 {"noRotationOrReflection", 0, 2, 2},
                 {"noScale", 90, 1, 1},
                 {"noScaleOrReflection", 90, 1, 1}};
    for (const auto& row : table) {
        const Bone& b = *p.skeleton->FindBone(row.bone);
        EXPECT_NEAR(b.worldX, 0, kTolerance) << row.bone;
        EXPECT_NEAR(b.worldY, 20, kTolerance) << row.bone;
        EXPECT_NEAR(b.WorldRotationX(), row.rotation, kTolerance) << row.bone;
        EXPECT_NEAR(b.WorldScaleX(), row.scaleX, kTolerance) << row.bone;
        EXPECT_NEAR(b.WorldScaleY(), row.scaleY, kTolerance) << row.bone;
    }
}

TEST(SkeletonPose, TwoBoneIkBendsEitherWayAndMixes) {
    const struct {
        const char* bend;
        float mix, upper, lower;
    } table[] = {{"true", 1, 0, 90}, {"false", 1, 90, -90}, {"true", 0.5f, 0, 45}, {"false", 0.5f, 45, -45}};
    for (const auto& row : table) {
        Posed p =
            Make("{" + kArmBones + R"(,"ik":[{"name":"reach","bones":["upper","lower"],"target":"target",
            "bendPositive":)" +
                 row.bend + ",\"mix\":" + std::to_string(row.mix) + "}]}");
        p.skeleton->UpdateWorldTransform();
        EXPECT_NEAR(Rotation(p, "upper"), row.upper, kTolerance) << row.bend << row.mix;
        EXPECT_NEAR(Rotation(p, "lower"), row.lower, kTolerance) << row.bend << row.mix;
        if (row.mix == 1) {
            float x = 0, y = 0;
            p.skeleton->FindBone("lower")->LocalToWorld(100, 0, &x, &y);
            EXPECT_NEAR(x, 100, kTolerance);
            EXPECT_NEAR(y, 100, kTolerance);
        }
    }
}

TEST(SkeletonPose, IkScalesToReachAndSoftensNearFullReach) {
    // One bone "arm" (length 100) aimed at "t"; or the arm pair (100 and 100) reaching for "t".
    const struct {
        bool pair;
        const char* options;
        float tx, ty;
        float rotation, scaleX, scaleY;  // of the (first) bone; rotation NAN: not checked
        float tipX, tipY;                // the end of the chain
    } table[] = {
        {false, R"("compress":true)", 50, 0, 0, 0.5f, 1, 50, 0},
        {false, R"("compress":true)", 200, 0, 0, 1, 1, 100, 0},
        {false, R"("stretch":true)", 0, 200, 90, 2, 1, 0, 200},
        {false, R"("stretch":true,"uniform":true,"mix":0.5)", 200, 0, 0, 1.5f, 1.5f, 150, 0},
        {true, R"("stretch":true)", 300, 0, 0, 1.5f, 1, 300, 0},
        {true, R"("stretch":true,"uniform":true)", 0, 300, 90, 1.5f, 1.5f, 0, 300},
        // Softness 20: from 180 on the reach is approached, 200 - 20 e^-(d - 180)/20 (the pair
        // bends, so the first bone's rotation is not checked).
        {true, R"("softness":20)", 190, 0, NAN, 1, 1, 187.86939f, 0},
        {true, R"("softness":20)", 400, 0, NAN, 1, 1, 199.99967f, 0},
        {true, R"("softness":20)", 0, 150, NAN, 1, 1, 0, 150},
    };
    for (const auto& row : table) {
        const std::string bones = row.pair ? R"(["upper","lower"])" : R"(["arm"])";
        Posed p = Make(R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","length":100},
            {"name":"upper","parent":"root","length":100},{"name":"lower","parent":"upper","x":100,"length":100},
            {"name":"t","parent":"root","x":)" +
                       std::to_string(row.tx) + ",\"y\":" + std::to_string(row.ty) +
                       R"(}],"ik":[{"name":"k","target":"t","bones":)" + bones + "," + row.options + "}]}");
        ASSERT_TRUE(p.skeleton) << row.options;
        p.skeleton->UpdateWorldTransform();
        const Bone& first = *p.skeleton->FindBone(row.pair ? "upper" : "arm");
        const Bone& last = *p.skeleton->FindBone(row.pair ? "lower" : "arm");
        if (!std::isnan(row.rotation)) {
            EXPECT_NEAR(first.arotation, row.rotation, 1e-3) << row.options << " " << row.tx;
        }
        EXPECT_NEAR(first.ascaleX, row.scaleX, 1e-4) << row.options << " " << row.tx;
        EXPECT_NEAR(first.ascaleY, row.scaleY, 1e-4) << row.options << " " << row.tx;
        float x = 0, y = 0;
        last.LocalToWorld(100, 0, &x, &y);
        EXPECT_NEAR(x, row.tipX, 1e-3) << row.options << " " << row.tx;
        EXPECT_NEAR(y, row.tipY, 1e-3) << row.options << " " << row.tx;
    }
}

TEST(SkeletonPose, SkinRequiredBonesAndConstraintsActOnlyUnderASkinThatListsThem) {
    // "cape" and the IK need a skin; only "big" lists them (the cape's tip makes its parent active).
    Posed p = Make(R"({"bones":[{"name":"root"},{"name":"upper","parent":"root","length":100},
        {"name":"lower","parent":"upper","x":100,"length":100},{"name":"target","parent":"root","x":100,"y":100},
        {"name":"cape","parent":"root","x":5,"skin":true},{"name":"tip","parent":"cape","x":5,"skin":true}],
        "ik":[{"name":"reach","bones":["upper","lower"],"target":"target","skin":true}],
        "skins":[{"name":"default"},{"name":"small"},{"name":"big","bones":["tip"],"ik":["reach"]}]})");
    ASSERT_TRUE(p.skeleton);
    const struct {
        const char* skin;
        bool active;
        float lower;  // lower's rotation: 90 with the IK, 0 without
    } table[] = {{nullptr, false, 0}, {"small", false, 0}, {"big", true, 90}, {"small", false, 0}};
    for (const auto& row : table) {
        if (row.skin) {
            ASSERT_TRUE(p.skeleton->SetSkin(row.skin));
        }
        p.skeleton->UpdateWorldTransform();
        const char* at = row.skin ? row.skin : "none";
        EXPECT_EQ(p.skeleton->FindBone("cape")->active, row.active) << at;
        EXPECT_EQ(p.skeleton->FindBone("tip")->active, row.active) << at;
        EXPECT_TRUE(p.skeleton->FindBone("lower")->active) << at;
        EXPECT_NEAR(Rotation(p, "lower"), row.lower, kTolerance) << at;
        if (row.active) {
            EXPECT_NEAR(p.skeleton->FindBone("tip")->worldX, 10, kTolerance);
        }
    }
}

TEST(SkeletonPose, TransformConstraintMovesTowardsItsTarget) {
    Posed p = Make(R"({"bones":[{"name":"root"},{"name":"leader","parent":"root","x":50,"y":20,"rotation":30},
        {"name":"follower","parent":"root"},{"name":"child","parent":"follower","x":10}],
        "transform":[{"name":"t","bones":["follower"],"target":"leader","translateMix":0.5,"scaleMix":0,"shearMix":0}]})");
    p.skeleton->UpdateWorldTransform();
    const Bone& f = *p.skeleton->FindBone("follower");
    EXPECT_NEAR(f.worldX, 25, kTolerance);
    EXPECT_NEAR(f.worldY, 10, kTolerance);
    EXPECT_NEAR(f.WorldRotationX(), 30, kTolerance);
    // Its child follows the moved bone.
    const Bone& c = *p.skeleton->FindBone("child");
    EXPECT_NEAR(c.worldX, 25 + 10 * std::cos(30 * 3.14159265f / 180), kTolerance);
    EXPECT_NEAR(c.worldY, 10 + 10 * std::sin(30 * 3.14159265f / 180), kTolerance);
}

TEST(SkeletonPose, TransformConstraintFormsAndShear) {
    // Target t: (20, 10), 30 degrees, x scale 2, shear 10. Follower f: (5, 0), 10 degrees, x scale
    // 1.5. Under an unturned root the follower's applied local values are its world values.
    const struct {
        const char* form;
        float rotate, translate, scale, shear;
        const char* offsets;
        float x, y, rotation, scaleX, shearY;
    } table[] = {
        {R"("local":true)", 0.5f, 0.5f, 0.5f, 0.5f, "", 12.5f, 5, 20, 1.75f, 5},
        {R"("local":true,"relative":true)", 0.5f, 0.5f, 0.5f, 0.5f, "", 15, 5, 25, 2.25f, 5},
        {R"("local":false)", 0.5f, 0.5f, 0.5f, 0.5f, "", 12.5f, 5, 20, 1.75f, 5},
        {R"("relative":true)", 1, 1, 1, 1, "", 25, 10, 40, 3, 10},
        {R"("local":false)", 0, 0, 0, 1, "", 5, 0, 10, 1.5f, 10},
        {R"("local":false)", 1, 1, 0, 0, R"(,"rotation":15,"x":10)", 37.320508f, 20, 45, 1.5f, 0},
        {R"("local":true)", 1, 0, 0, 1, R"(,"rotation":15,"shearY":-4)", 5, 0, 45, 1.5f, 6},
    };
    for (const auto& row : table) {
        Posed p = Make(R"({"bones":[{"name":"root"},{"name":"t","parent":"root","x":20,"y":10,"rotation":30,
            "scaleX":2,"shearY":10},{"name":"f","parent":"root","x":5,"rotation":10,"scaleX":1.5},
            {"name":"child","parent":"f","x":10}],"transform":[{"name":"c","bones":["f"],"target":"t",)" +
                       std::string(row.form) + ",\"rotateMix\":" + std::to_string(row.rotate) +
                       ",\"translateMix\":" + std::to_string(row.translate) +
                       ",\"scaleMix\":" + std::to_string(row.scale) +
                       ",\"shearMix\":" + std::to_string(row.shear) + row.offsets + "}]}");
        ASSERT_TRUE(p.skeleton);
        p.skeleton->UpdateWorldTransform();
        const Bone& f = *p.skeleton->FindBone("f");
        const std::string at = std::string(row.form) + row.offsets + " " + std::to_string(row.rotate);
        EXPECT_NEAR(f.worldX, row.x, kTolerance) << at;
        EXPECT_NEAR(f.worldY, row.y, kTolerance) << at;
        EXPECT_NEAR(f.WorldRotationX(), row.rotation, kTolerance) << at;
        EXPECT_NEAR(f.WorldScaleX(), row.scaleX, kTolerance) << at;
        EXPECT_NEAR(f.WorldScaleY(), 1, kTolerance) << at;
        EXPECT_NEAR(f.WorldRotationY() - f.WorldRotationX() - 90, row.shearY, kTolerance) << at;
        // The applied values agree with the world transform, whichever form moved it.
        EXPECT_NEAR(f.ax, row.x, kTolerance) << at;
        EXPECT_NEAR(f.ay, row.y, kTolerance) << at;
        EXPECT_NEAR(f.arotation, row.rotation, kTolerance) << at;
        EXPECT_NEAR(f.ascaleX, row.scaleX, kTolerance) << at;
        EXPECT_NEAR(f.ashearY, row.shearY, kTolerance) << at;
        // The child follows along the moved x axis.
        const Bone& child = *p.skeleton->FindBone("child");
        const float turn = row.rotation * 3.14159265f / 180;
        EXPECT_NEAR(child.worldX, row.x + 10 * row.scaleX * std::cos(turn), kTolerance) << at;
        EXPECT_NEAR(child.worldY, row.y + 10 * row.scaleX * std::sin(turn), kTolerance) << at;
    }
}

TEST(SkeletonPose, PathConstraintsPlaceBonesAlongThePath) {
    // Bones b1, b2, b3 of length 20 in a chain from (0, 50), pointing up. Paths on the root:
    // "line" from (0, 0) to (100, 0) with handles at the thirds (its parameter moves evenly);
    // "uneven" the same line with both handles near the end (x(0.5) = 81.875); "loop" closed,
    // out to (100, 0) and back (200 long).
    const std::string paths = R"("line":{"type":"path","vertexCount":6,"lengths":[100,100],
            "vertices":[-10,0,0,0,33.333333,0, 66.666667,0,100,0,110,0]},
        "uneven":{"type":"path","vertexCount":6,"lengths":[100,100],"constantSpeed":CONSTANT,
            "vertices":[-10,0,0,0,90,0, 95,0,100,0,110,0]},
        "loop":{"type":"path","closed":true,"vertexCount":6,"lengths":[100,200],
            "vertices":[33.333333,0,0,0,33.333333,0, 66.666667,0,100,0,66.666667,0]})";
    const struct {
        const char* path;
        bool constantSpeed;
        const char* constraint;
        float x1, y1, r1, s1, x2, y2, r2;
    } table[] = {
        // Fixed position, spacing by bone length, chain: one bone after another along the line.
        {"line", true, R"("positionMode":"fixed","position":10,"rotateMode":"chain")", 10, 0, 0, 1, 30, 0, 0},
        {"line", true, R"("position":0.5,"spacingMode":"percent","spacing":0.1)", 50, 0, 0, 1, 60, 0, 0},
        // Moved half way, not turned; the bones below move with the one they hang on.
        {"line", true,
         R"("positionMode":"fixed","position":10,"rotateMode":"chain","rotateMix":0,"translateMix":0.5)", 5,
         25, 90, 1, 15, 35, 90},
        // Turned half way; the next bone still starts on the path.
        {"line", true, R"("positionMode":"fixed","position":10,"rotateMode":"chain","rotateMix":0.5)", 10, 0,
         45, 1, 30, 0, 45},
        {"line", true, R"("positionMode":"fixed","position":10,"rotation":90)", 10, 0, 90, 1, 30, 0, 90},
        // Stretched to reach the next place 30 on.
        {"line", true, R"("positionMode":"fixed","spacing":10,"rotateMode":"chainScale")", 0, 0, 0, 1.5f, 30,
         0, 0},
        // Past the ends the path goes on straight.
        {"line", true, R"("positionMode":"fixed","position":120)", 120, 0, 0, 1, 140, 0, 0},
        {"line", true, R"("positionMode":"fixed","position":-30)", -30, 0, 0, 1, -10, 0, 0},
        // Constant speed measures along the curve; without it the parameter follows the distance.
        {"uneven", true, R"("position":0.5)", 50, 0, 0, 1, 70, 0, 0},
        {"uneven", false, R"("position":0.5)", 81.875f, 0, 0, 1, 93.205f, 0, 0},
        // A closed path wraps: three quarters round is on the way back.
        {"loop", true, R"("position":0.75,"spacingMode":"fixed","spacing":10)", 50, 0, 180, 1, 40, 0, 180},
        {"loop", true, R"("position":1.25,"spacingMode":"fixed","spacing":10)", 50, 0, 0, 1, 60, 0, 0},
        {"loop", false, R"("position":0.75,"spacingMode":"fixed","spacing":10)", 50, 0, 180, 1, 40, 0, 180},
    };
    for (const auto& row : table) {
        std::string attachments = paths;
        attachments.replace(attachments.find("CONSTANT"), 8, row.constantSpeed ? "true" : "false");
        Posed p =
            Make(R"({"bones":[{"name":"root"},{"name":"b1","parent":"root","y":50,"rotation":90,"length":20},
            {"name":"b2","parent":"b1","x":20,"length":20},{"name":"b3","parent":"b2","x":20,"length":20}],
            "slots":[{"name":"p","bone":"root","attachment":")" +
                 std::string(row.path) + R"("}],
            "skins":[{"name":"default","attachments":{"p":{)" +
                 attachments + R"(}}}],
            "path":[{"name":"c","bones":["b1","b2","b3"],"target":"p",)" +
                 row.constraint + "}]}");
        ASSERT_TRUE(p.skeleton) << row.constraint;
        p.skeleton->UpdateWorldTransform();
        const Bone& b1 = *p.skeleton->FindBone("b1");
        const Bone& b2 = *p.skeleton->FindBone("b2");
        const std::string at =
            std::string(row.path) + (row.constantSpeed ? " " : " uneven ") + row.constraint;
        // Constant speed samples the curve: within half a pixel on the uneven line.
        const float near = std::string(row.path) == "uneven" ? 0.5f : 1e-3f;
        EXPECT_NEAR(b1.worldX, row.x1, near) << at;
        EXPECT_NEAR(b1.worldY, row.y1, near) << at;
        EXPECT_NEAR(std::fabs(Wrap(b1.WorldRotationX() - row.r1)), 0, 1e-2) << at;
        EXPECT_NEAR(b1.WorldScaleX(), row.s1, 1e-3) << at;
        EXPECT_NEAR(b2.worldX, row.x2, near) << at;
        EXPECT_NEAR(b2.worldY, row.y2, near) << at;
        EXPECT_NEAR(std::fabs(Wrap(b2.WorldRotationX() - row.r2)), 0, 1e-2) << at;
        // The applied values follow the world transform the constraint set.
        EXPECT_NEAR(std::fabs(Wrap(b1.arotation - row.r1)), 0, 1e-2) << at;
    }
}

TEST(SkeletonPose, PathConstraintsNeedAPathAndMoveWithTheirKeys) {
    Posed p =
        Make(R"({"bones":[{"name":"root"},{"name":"b1","parent":"root","y":50,"rotation":90,"length":20}],
        "slots":[{"name":"p","bone":"root","attachment":"line"},{"name":"q","bone":"root","attachment":"box"}],
        "skins":[{"name":"default","attachments":{"p":{"line":{"type":"path","vertexCount":6,"lengths":[100,100],
            "vertices":[-10,0,0,0,33.333333,0, 66.666667,0,100,0,110,0]}},
            "q":{"box":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,10,0,0,10]}}}}],
        "path":[{"name":"c","bones":["b1"],"target":"p","position":0.25},{"name":"d","bones":["b1"],"target":"q"}],
        "animations":{"slide":{"path":{"c":{"position":[{"time":0,"position":0.25},{"time":1,"position":0.75}]}}}}})");
    ASSERT_TRUE(p.skeleton);
    const Bone& b1 = *p.skeleton->FindBone("b1");
    // The second constraint's slot shows no path: it leaves the bone where the first put it.
    p.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(b1.worldX, 25, 1e-3);
    EXPECT_NEAR(b1.worldY, 0, 1e-3);
    Animation_Apply(*p.data->FindAnimation("slide"), p.skeleton.get(), 0.5f, false, 1, MixMode::Replace);
    p.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(b1.worldX, 50, 1e-3);
    // A path shrunk to a point (all its vertices on one place) puts the bone there.
    Slot& slot = *p.skeleton->FindSlot("p");
    slot.deform.assign(12, 7.0f);
    p.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(b1.worldX, 7, 1e-3);
    EXPECT_NEAR(b1.worldY, 7, 1e-3);
    EXPECT_TRUE(std::isfinite(b1.a) && std::isfinite(b1.c));
    // No path shown: the bone stays where its parent puts it.
    slot.SetAttachment(nullptr);
    p.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(b1.worldX, 0, 1e-3);
    EXPECT_NEAR(b1.worldY, 50, 1e-3);
}

TEST(SkeletonPose, DeformKeysMoveTheShownMeshesVertices) {
    Posed p = Make(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"m"}],
        "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","path":"r","uvs":[0,0,1,0,0,1],
        "vertices":[0,0,8,0,0,8],"triangles":[0,1,2]}}}}],
        "animations":{"d":{"deform":{"default":{"s":{"m":[{"time":0,"vertices":[1,2]},{"time":1,"offset":2,"vertices":[3,4]}]}}}}}})");
    const Animation& d = *p.data->FindAnimation("d");
    Animation_Apply(d, p.skeleton.get(), 0.5f, false, 1, MixMode::Replace);
    const std::vector<float> expected = {0.5f, 1, 9.5f, 2, 0, 8};
    ASSERT_EQ(p.skeleton->slots[0].deform.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(p.skeleton->slots[0].deform[i], expected[i], kTolerance) << i;
    // Another attachment shown: the key leaves it alone.
    p.skeleton->slots[0].SetAttachment(nullptr);
    Animation_Apply(d, p.skeleton.get(), 0.5f, false, 1, MixMode::Replace);
    EXPECT_TRUE(p.skeleton->slots[0].deform.empty());
}

TEST(SkeletonPose, AHigherTrackOverridesOnlyWhatItKeys) {
    Posed p = Make("{" + kArmBones + R"(,"animations":{
        "a":{"bones":{"upper":{"rotate":[{"angle":30}]},"lower":{"rotate":[{"angle":10}]}}},
        "c":{"bones":{"lower":{"rotate":[{"angle":50}]}}},"d":{"bones":{"upper":{"rotate":[{"angle":70}]}}}}})");
    AnimationStateData mixes(p.data.get());
    AnimationState state(&mixes);
    state.SetAnimation(0, p.data->FindAnimation("a"), true);
    state.SetAnimation(1, p.data->FindAnimation("c"), true);
    state.Update(0.1f);
    state.Apply(p.skeleton.get());
    EXPECT_NEAR(p.skeleton->FindBone("upper")->rotation, 30, kTolerance);
    EXPECT_NEAR(p.skeleton->FindBone("lower")->rotation, 50, kTolerance);
    // Track 1 mixing from "c" into "d" (0.4 s): "d"'s upper blends in over track 0's, and the
    // lower that only "c" keys goes back to track 0's, each by the mix's weight.
    ASSERT_TRUE(mixes.SetMix("c", "d", 0.4f));
    state.SetAnimation(1, p.data->FindAnimation("d"), true);
    const struct {
        float seconds, upper, lower;
    } steps[] = {{0.2f, 30 + (70 - 30) * 0.5f, 10 + (50 - 10) * 0.5f}, {0.2f, 70, 10}};
    for (const auto& step : steps) {
        state.Update(step.seconds);
        state.Apply(p.skeleton.get());
        EXPECT_NEAR(p.skeleton->FindBone("upper")->rotation, step.upper, kTolerance);
        EXPECT_NEAR(p.skeleton->FindBone("lower")->rotation, step.lower, kTolerance);
    }
    state.ClearTrack(1);
    state.Apply(p.skeleton.get());
    EXPECT_NEAR(p.skeleton->FindBone("lower")->rotation, 10, kTolerance);
    // A delta that is not finite leaves the tracks where they were.
    const double before = state.GetCurrent(0)->trackTime;
    state.Update(std::nanf(""));
    EXPECT_EQ(state.GetCurrent(0)->trackTime, before);
}

// A crossfade a quarter and three quarters through (half way, fading either way looks the same):
// what both animations key blends from the old pose by the mix's weight, what only the old one
// keys fades from it to the setup pose by 1 - weight, on the first track as on a higher one.
TEST(SkeletonPose, ACrossfadeOnAnyTrackFadesOutWhatOnlyTheOldAnimationKeys) {
    Posed p = Make("{" + kArmBones + R"(,"animations":{
        "old":{"bones":{"upper":{"rotate":[{"angle":20}]},"lower":{"rotate":[{"angle":60}]}}},
        "new":{"bones":{"upper":{"rotate":[{"angle":100}]}}}}})");
    const struct {
        int32_t track;
        float seconds, upper, lower;
    } rows[] = {{0, 0.1f, 40, 45}, {0, 0.3f, 80, 15}, {1, 0.1f, 40, 45}, {1, 0.3f, 80, 15}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "track " << row.track << " after " << row.seconds);
        AnimationStateData mixes(p.data.get());
        ASSERT_TRUE(mixes.SetMix("old", "new", 0.4f));
        AnimationState state(&mixes);
        state.SetAnimation(row.track, p.data->FindAnimation("old"), true);
        state.Update(0.5f);
        state.SetAnimation(row.track, p.data->FindAnimation("new"), true);
        state.Update(row.seconds);
        state.Apply(p.skeleton.get());
        EXPECT_NEAR(p.skeleton->FindBone("upper")->rotation, row.upper, kTolerance);
        EXPECT_NEAR(p.skeleton->FindBone("lower")->rotation, row.lower, kTolerance);
    }
}

TEST(SkeletonPose, YDownMirrorsWorldYAboutTheSkeleton) {
    Posed p = Make(R"({"bones":[{"name":"root"},{"name":"up","parent":"root","y":5,"rotation":30}]})");
    p.skeleton->y = 10;
    p.skeleton->yDown = true;
    p.skeleton->UpdateWorldTransform();
    p.skeleton->yDown = false;
    const Bone& up = *p.skeleton->FindBone("up");
    EXPECT_NEAR(up.worldY, 5, kTolerance);
    EXPECT_NEAR(up.WorldRotationX(), -30, kTolerance);
    p.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(up.worldY, 15, kTolerance);
}

TEST(SkeletonPose, EventsAreQueuedOncePerPassAndTakenAfterwards) {
    Posed p = Make(R"({"bones":[{"name":"root"}],"events":{"hit":{"int":3,"string":"bang"}},
        "animations":{"e":{"bones":{"root":{"rotate":[{"time":1}]}},"events":[{"time":0.5,"name":"hit","float":2}]}}})");
    AnimationStateData mixes(p.data.get());
    AnimationState state(&mixes);
    state.SetAnimation(0, p.data->FindAnimation("e"), true);
    std::vector<QueuedEvent> all;
    for (int frame = 0; frame <= 20; ++frame) {
        state.Update(1.0f / 30);
        for (const QueuedEvent& e : state.TakeEvents()) all.push_back(e);
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].data->name, "hit");
    EXPECT_EQ(all[0].track, 0);
    EXPECT_EQ(all[0].key->intValue, 3);
    EXPECT_FLOAT_EQ(all[0].key->floatValue, 2);
    EXPECT_EQ(all[0].key->stringValue, "bang");
    // Looping on: the key fires again on the next pass.
    for (int frame = 0; frame < 30; ++frame) state.Update(1.0f / 30);
    EXPECT_EQ(state.TakeEvents().size(), 1u);
    EXPECT_TRUE(state.TakeEvents().empty());
}

// Steps of 0.25 s land exactly on the keys' times: a key at a step's end is queued by that step,
// never lost; a looping animation wraps exactly on a step's end, so its key at 0 (or at its
// end) is queued once a pass; a key on a higher track alike. Each row: the updates (1 to 9)
// that queue the key.
TEST(SkeletonPose, AnEventExactlyAtAStepsEndIsQueuedByThatStep) {
    const struct {
        const char* time;
        bool loop;
        int32_t track;
        std::vector<int32_t> updates;
    } rows[] = {
        {"0.5", false, 0, {2}}, {"0.5", true, 0, {2, 6}}, {"0", true, 0, {1, 4, 8}},
        {"1", false, 0, {4}},   {"1", true, 0, {4, 8}},   {"0.5", true, 1, {2, 6}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "key at " << row.time << (row.loop ? " looping" : "") << " on track " << row.track);
        Posed p = Make(std::string(R"({"bones":[{"name":"root"}],"events":{"hit":{}},
            "animations":{"e":{"bones":{"root":{"rotate":[{"time":1}]}},"events":[{"time":)") +
                       row.time + R"(,"name":"hit"}]}}})");
        AnimationStateData mixes(p.data.get());
        AnimationState state(&mixes);
        state.SetAnimation(row.track, p.data->FindAnimation("e"), row.loop);
        std::vector<int32_t> updates;
        for (int32_t update = 1; update <= 9; ++update) {
            state.Update(0.25f);
            for (const QueuedEvent& e : state.TakeEvents()) {
                updates.push_back(update);
                EXPECT_EQ(e.track, row.track);
            }
        }
        EXPECT_EQ(updates, row.updates);
    }
}

TEST(SkeletonPose, FrameRuleTurnsFrameChangesIntoSeconds) {
    // E = 30 frames of a 1 s animation: (stored frame, direction, new frame) -> seconds, direction.
    const struct {
        float stored;
        int32_t direction;
        float frame;
        double seconds;
        int32_t after;
    } table[] = {
        {0, 0, 1, 1.0 / 30, 1},    {1, 1, 2, 1.0 / 30, 1},    {29, 1, 30, 1.0 / 30, 0},
        {29, 0, 0, 1.0 / 30, 0},   {0, -1, -1, -1.0 / 30, 0}, {10, 1, 9, 29.0 / 30, -1},
        {9, -1, 8, -1.0 / 30, -1}, {5, 1, 5, 0, 1},           {5, 0, 35, 0, 0},
    };
    for (const auto& row : table) {
        int32_t direction = row.direction;
        EXPECT_NEAR(Skeleton_FrameAdvance(row.stored, &direction, row.frame, 30, 1, false), row.seconds, 1e-6)
            << row.stored << " " << row.direction << " " << row.frame;
        EXPECT_EQ(direction, row.after) << row.stored << " " << row.direction << " " << row.frame;
    }
    // Forced, the same frame recomputes (nothing to advance); no frames, no step.
    int32_t direction = 1;
    EXPECT_EQ(Skeleton_FrameAdvance(5, &direction, 5, 30, 1, true), 0);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(Skeleton_FrameAdvance(0, &direction, 3, 0, 1, true), 0);
    EXPECT_EQ(Skeleton_FrameAdvance(0, &direction, std::nanf(""), 30, 1, true), 0);
}
