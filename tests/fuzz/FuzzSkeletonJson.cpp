// Skeleton JSON from outside (sprite_add's ".json" files, sprite records): any bytes give a
// skeleton or a reader error text, never a crash or a reference out of range, and a skeleton that
// is read can be posed by every animation (mixed into the next, with y down and up) without a
// crash. The atlas has the regions the corpus's skeletons name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "skeleton/Skeleton_Atlas.h"
#include "skeleton/Skeleton_Json.h"
#include "skeleton/Skeleton_State.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kAtlas[] =
        "page.png\nsize: 64,32\nhead\n  xy: 2, 4\n  size: 20, 10\narm\n  rotate: true\n"
        "  xy: 24, 2\n  size: 8, 16\nwalk\n  xy: 40, 2\n  size: 8, 8\ncape\n  size: 16, 16\n";
    std::string error;
    static const std::unique_ptr<skeleton::Atlas> atlas =
        skeleton::Atlas::Create(kAtlas, std::strlen(kAtlas), "", &error);
    skeleton::SkeletonJson reader(atlas.get());
    std::unique_ptr<skeleton::SkeletonData> skeletonData =
        reader.ReadSkeletonData(reinterpret_cast<const char*>(data), size);
    if (!skeletonData) {
        if (reader.GetError().empty()) std::abort();
        return 0;
    }
    // Every reference the data holds lies inside it.
    const size_t bones = skeletonData->bones.size(), slots = skeletonData->slots.size();
    for (const auto& b : skeletonData->bones) {
        if (b.parent >= b.index) std::abort();
    }
    for (const auto& s : skeletonData->slots) {
        if (s.bone < 0 || size_t(s.bone) >= bones) std::abort();
    }
    for (const auto& skin : skeletonData->skins) {
        for (const auto& e : skin->entries) {
            if (e.slot < 0 || size_t(e.slot) >= slots) std::abort();
            if (e.attachment->kind != skeleton::AttachmentKind::Mesh) continue;
            const auto* mesh = static_cast<const skeleton::MeshAttachment*>(e.attachment.get());
            for (uint16_t t : mesh->triangles) {
                if (size_t(t) * 2 >= size_t(mesh->worldVerticesLength)) std::abort();
            }
        }
    }
    // Pose it: each animation in turn, mixed from the one before, at a few times.
    skeleton::Skeleton posed(skeletonData.get());
    skeleton::AnimationStateData mixes(skeletonData.get());
    skeleton::AnimationState state(&mixes);
    const skeleton::Animation* previous = nullptr;
    for (const skeleton::Animation& animation : skeletonData->animations) {
        if (previous) mixes.SetMix(previous, &animation, 0.2f);
        state.SetAnimation(0, &animation, true);
        state.SetAnimation(1, previous, false);
        for (float step : {0.0f, 0.05f, 0.3f, 1.7f}) {
            state.Update(step);
            state.Apply(&posed);
            posed.yDown = step > 0.1f;
            posed.UpdateWorldTransform();
            state.TakeEvents();
        }
        previous = &animation;
    }
    return 0;
}
