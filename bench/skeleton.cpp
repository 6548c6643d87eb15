// Skeletal posing: 500 instances of a 24-bone skeleton, each posed every frame for 600 frames
// through CSkeletonInstance::UpdateWorld (the frame rule's advance, the animation state's apply
// with two animations mixing on track 0 and one on track 1, the world transform), in CPU
// milliseconds per frame. Reference: Cal3D (Debian libcal3d12-dev) with the same bones and keys
// built through its core API, 500 models blending the same two cycles with the same weights,
// mixer and skeleton update only (CalMixer::updateAnimation and updateSkeleton). Both sides'
// bone positions must agree at the end (track 1 keys four leaf bones that Cal3D does not play;
// they are left out of the comparison). Usage: bench_skeleton [--runs N]
#include "sequence/Skeleton.h"

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Scramble.h"
#include "skeleton/Skeleton_Sprite.h"

namespace {

constexpr int kBones = 24;
constexpr int kInstances = 500;
constexpr int kFrames = 600;
constexpr int kKeys = 5;            // at 0, 0.25, 0.5, 0.75 and 1 s; the last repeats the first
constexpr int kFirstTrackOne = 20;  // bones 20..23 (leaves) are keyed by track 1's animation
constexpr double kFps = 30;         // the frame rate without a room
constexpr float kMixSeconds = 40;   // the mix lasts beyond the run: both animations stay in play
constexpr float kPi = 3.14159265358979f;

// The skeleton: bone i under bone (i - 1) / 2, so bones 12..23 are leaves.
int Parent(int i) { return i == 0 ? -1 : (i - 1) / 2; }
float SetupX(int i) { return i == 0 ? 0.0f : float(20 + i % 5); }
float SetupY(int i) { return i == 0 ? 0.0f : float(i % 3 - 1); }
float SetupRotation(int i) { return i == 0 ? 0.0f : float((i * 17) % 50 - 25); }

// Key k of animation a (0 "walk", 1 "run", 2 "wave") on bone i, relative to the setup values.
int Wrapped(int k) { return k == kKeys - 1 ? 0 : k; }
float KeyAngle(int a, int i, int k) { return float((a * 7 + i * 13 + Wrapped(k) * 29) % 61 - 30); }
float KeyX(int a, int i, int k) { return float((a * 5 + i * 3 + Wrapped(k) * 11) % 9 - 4); }
float KeyY(int a, int i, int k) { return float((a * 3 + i * 7 + Wrapped(k) * 5) % 7 - 3); }
float KeyTime(int k) { return float(k) / float(kKeys - 1); }
const char* const kNames[3] = {"walk", "run", "wave"};
// Where instance i starts, in frames.
int Phase(int i) { return i % 30; }

std::string SkeletonJson() {
    std::string j = "{\"bones\":[";
    char text[256];
    for (int i = 0; i < kBones; ++i) {
        if (i == 0) {
            j += "{\"name\":\"b0\"}";
            continue;
        }
        std::snprintf(
            text, sizeof text,
            ",{\"name\":\"b%d\",\"parent\":\"b%d\",\"x\":%g,\"y\":%g,\"rotation\":%g,\"length\":20}", i,
            Parent(i), double(SetupX(i)), double(SetupY(i)), double(SetupRotation(i)));
        j += text;
    }
    // A bounding box on bone 1: the pose step updates the bounds from it.
    j += "],\"slots\":[{\"name\":\"body\",\"bone\":\"b1\",\"attachment\":\"box\"}],"
         "\"skins\":[{\"name\":\"default\",\"attachments\":{\"body\":{\"box\":{\"type\":\"boundingbox\","
         "\"vertexCount\":4,\"vertices\":[-10,-10,30,-10,30,10,-10,10]}}}}],\"animations\":{";
    for (int a = 0; a < 3; ++a) {
        j += a ? ",\"" : "\"";
        j += kNames[a];
        j += "\":{\"bones\":{";
        const int first = a == 2 ? kFirstTrackOne : 1;
        for (int i = first; i < kBones; ++i) {
            std::snprintf(text, sizeof text, "%s\"b%d\":{\"rotate\":[", i == first ? "" : ",", i);
            j += text;
            for (int k = 0; k < kKeys; ++k) {
                std::snprintf(text, sizeof text, "%s{\"time\":%g,\"angle\":%g}", k ? "," : "",
                              double(KeyTime(k)), double(KeyAngle(a, i, k)));
                j += text;
            }
            j += "],\"translate\":[";
            for (int k = 0; k < kKeys; ++k) {
                std::snprintf(text, sizeof text, "%s{\"time\":%g,\"x\":%g,\"y\":%g}", k ? "," : "",
                              double(KeyTime(k)), double(KeyX(a, i, k)), double(KeyY(a, i, k)));
                j += text;
            }
            j += "]}";
        }
        j += "}}";
    }
    j += "}}";
    return j;
}

// ---- ours ----

struct Ours {
    std::unique_ptr<CSkeletonSprite> data;
    CSprite sprite;
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;

    bool Load() {
        std::string j = SkeletonJson();
        std::string a = "bench.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 8, 8\n";
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
        std::string block = j + a;
        const uint32_t page[3] = {8, 8, 3};
        block.append(reinterpret_cast<const char*>(page), sizeof page);
        block += "img";
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        data = std::make_unique<CSkeletonSprite>();
        if (!data->LoadFromChunk(bytes, uint32_t(j.size()), uint32_t(a.size()), 1, bytes + block.size())) {
            std::fprintf(stderr, "bench_skeleton: %s\n", data->LastError());
            return false;
        }
        sprite.kind = SPRITE_SKELETAL;
        sprite.skeleton = data.get();
        sprite.speedType = SPRITE_SPEED_PER_FRAME;
        return true;
    }
    ~Ours() { sprite.skeleton = nullptr; }

    // Instance i starts Phase(i) frames into the animations: "walk" mixing into "run" on track 0,
    // "wave" on track 1.
    void Start() {
        instances.clear();
        for (int i = 0; i < kInstances; ++i) {
            auto s = std::make_unique<CSkeletonInstance>(&sprite);
            s->SetMix("walk", "run", kMixSeconds);
            s->SelectAnimation("walk");
            s->SelectAnimation("run");
            s->SetAnimationExt("wave", 1);
            s->UpdateWorld(float(Phase(i)), float(i), float(2 * i), 1, 1, 0, nullptr, &sprite, nullptr,
                           false);
            instances.push_back(std::move(s));
        }
    }
    void Frame(int f) {
        for (int i = 0; i < kInstances; ++i)
            instances[size_t(i)]->UpdateWorld(float(Phase(i) + f), float(i), float(2 * i), 1, 1, 0, nullptr,
                                              &sprite, nullptr, false);
    }
    void Position(int i, int bone, float* x, float* y) const {
        const skeleton::Skeleton& s = *instances[size_t(i)]->GetSkeleton();
        *x = s.bones[size_t(bone)].worldX - s.x;
        *y = s.bones[size_t(bone)].worldY - s.y;
    }
};

// ---- Cal3D ----

CalQuaternion TurnAboutZ(float degrees) {
    // Cal3D turns a vector by the conjugate: this quaternion turns counter-clockwise.
    const float h = 0.5f * degrees * kPi / 180;
    return CalQuaternion(0, 0, -std::sin(h), std::cos(h));
}

struct Cal3d {
    CalCoreModel core{"bench"};
    int walk = -1, run = -1;
    std::vector<std::unique_ptr<CalModel>> models;

    bool Load() {
        CalCoreSkeleton* skeleton = new CalCoreSkeleton();
        std::vector<CalCoreBone*> bones;
        for (int i = 0; i < kBones; ++i) {
            CalCoreBone* bone = new CalCoreBone("b" + std::to_string(i));
            bone->setParentId(Parent(i));
            bone->setTranslation(CalVector(SetupX(i), SetupY(i), 0));
            bone->setRotation(TurnAboutZ(SetupRotation(i)));
            bone->setCoreSkeleton(skeleton);
            const int id = skeleton->addCoreBone(bone);
            if (id != i) return false;
            if (i > 0) bones[size_t(Parent(i))]->addChildId(id);
            bones.push_back(bone);
        }
        skeleton->calculateState();
        core.setCoreSkeleton(skeleton);
        for (int a = 0; a < 2; ++a) {
            CalCoreAnimation* animation = new CalCoreAnimation();
            animation->setName(kNames[a]);
            animation->setDuration(1);
            for (int i = 1; i < kBones; ++i) {
                CalCoreTrack* track = new CalCoreTrack();
                track->create();
                track->setCoreBoneId(i);
                for (int k = 0; k < kKeys; ++k) {
                    CalCoreKeyframe* key = new CalCoreKeyframe();
                    key->create();
                    key->setTime(KeyTime(k));
                    key->setTranslation(CalVector(SetupX(i) + KeyX(a, i, k), SetupY(i) + KeyY(a, i, k), 0));
                    key->setRotation(TurnAboutZ(SetupRotation(i) + KeyAngle(a, i, k)));
                    track->addCoreKeyframe(key);
                }
                animation->addCoreTrack(track);
            }
            (a == 0 ? walk : run) = core.addCoreAnimation(animation);
        }
        return walk >= 0 && run >= 0;
    }

    // The weight of "run" after `seconds` of the mix, as the animation state gives it.
    static float RunWeight(double seconds) { return float(seconds / double(kMixSeconds)); }

    void Start() {
        models.clear();
        for (int i = 0; i < kInstances; ++i) {
            auto m = std::make_unique<CalModel>(&core);
            const double t = double(Phase(i)) / kFps;
            m->getMixer()->blendCycle(walk, 1 - RunWeight(t), 0);
            if (t > 0) m->getMixer()->blendCycle(run, RunWeight(t), 0);
            // The mixer's first update only learns the cycles' duration; the second moves.
            m->getMixer()->updateAnimation(0);
            m->getMixer()->updateAnimation(float(t));
            m->getMixer()->updateSkeleton();
            models.push_back(std::move(m));
        }
    }
    void Frame(int f) {
        for (int i = 0; i < kInstances; ++i) {
            CalMixer* mixer = models[size_t(i)]->getMixer();
            const float w = RunWeight(double(Phase(i) + f) / kFps);
            mixer->blendCycle(walk, 1 - w, 0);
            mixer->blendCycle(run, w, 0);
            mixer->updateAnimation(float(1 / kFps));
            mixer->updateSkeleton();
        }
    }
    void Position(int i, int bone, float* x, float* y) const {
        const CalVector& v = models[size_t(i)]->getSkeleton()->getBone(bone)->getTranslationAbsolute();
        *x = v.x;
        *y = v.y;
    }
};

// The best CPU time of `runs` runs of 600 frames (after one warm-up run), each from a fresh start.
template <typename Side>
double BestFrames(Side& side, int runs) {
    double best = 1e30;
    for (int r = 0; r <= runs; ++r) {
        side.Start();
        const double t0 = CpuSeconds();
        for (int f = 1; f <= kFrames; ++f) side.Frame(f);
        const double s = CpuSeconds() - t0;
        if (r > 0 && s < best) best = s;
    }
    return best;
}

double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    Ours ours;
    Cal3d cal;
    if (!ours.Load() || !cal.Load()) {
        std::fprintf(stderr, "bench_skeleton: the skeletons could not be built\n");
        return 1;
    }
    const double oursSeconds = BestFrames(ours, runs);
    const double calSeconds = BestFrames(cal, runs);

    // Both sides end on the same frame: compare every bone track 0 poses, and sum them.
    double worst = 0, sumOurs = 0, sumCal = 0;
    for (int i = 0; i < kInstances; ++i) {
        for (int b = 0; b < kFirstTrackOne; ++b) {
            float ox, oy, cx, cy;
            ours.Position(i, b, &ox, &oy);
            cal.Position(i, b, &cx, &cy);
            worst = std::max(worst, double(std::max(std::fabs(ox - cx), std::fabs(oy - cy))));
            sumOurs += double(ox) + double(oy);
            sumCal += double(cx) + double(cy);
        }
    }
    const double oursMs = oursSeconds * 1000 / kFrames, calMs = calSeconds * 1000 / kFrames;
    std::printf("skeleton posing: %d instances x %d bones, %d frames (best of %d, CPU time), load %.2f\n",
                kInstances, kBones, kFrames, runs, LoadAverage());
    std::printf("  ours   %.3f ms/frame (advance, apply: 2 mixing + 1 on track 1, world transform)\n",
                oursMs);
    std::printf("  Cal3D  %.3f ms/frame (2 blended cycles, mixer and skeleton update)\n", calMs);
    std::printf("  ratio ours/Cal3D %.2f\n", oursMs / calMs);
    std::printf("  bone positions: checksum ours %.3f, Cal3D %.3f, largest difference %.5f\n", sumOurs,
                sumCal, worst);
    if (!(worst < 0.05)) {
        std::fprintf(stderr, "bench_skeleton: the poses differ (largest difference %g)\n", worst);
        return 1;
    }
    return 0;
}
