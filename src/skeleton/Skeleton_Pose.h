// A posed skeleton made from shared SkeletonData: bones with their local values and world
// transforms, slots with their attachments, colours and deforms, the draw order, the skin, and
// the IK and transform constraints applied while the world transform is computed. Angles are in
// degrees, counter-clockwise with y up; a skeleton posed y down (its `yDown`) has world y mirrored
// about its y. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skeleton/Skeleton_Data.h"

namespace skeleton {

class Skeleton;

struct Bone {
    const BoneData* data = nullptr;
    Bone* parent = nullptr;
    // False for a bone that only some skins have while the skeleton's skin lacks it: its world
    // transform is not computed.
    bool active = true;
    // Local values (set by animations and scripts).
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // The local values the world transform was last computed from (after constraints).
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // World transform: the bone's x axis is (a, c), its y axis (b, d).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void SetToSetupPose();
    // From the applied local values and the parent's world transform, by the bone's inherit mode.
    void UpdateWorldTransform(const Skeleton& skeleton);
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    // The applied local values that give the present world transform (after a constraint moved
    // the bone in world space); any shear is put on the y axis.
    void UpdateAppliedTransform(const Skeleton& skeleton);
    // A world point in this bone's local space (its parent's space for the bone's own position).
    void WorldToLocal(float worldPointX, float worldPointY, float* localX, float* localY) const;
    void LocalToWorld(float localX, float localY, float* worldPointX, float* worldPointY) const;
};

struct Slot {
    const SlotData* data = nullptr;
    Bone* bone = nullptr;
    Colour colour, dark;
    const Attachment* attachment = nullptr;
    // Vertex offsets of a deform key (empty: none); for unweighted vertices the whole positions.
    std::vector<float> deform;
    void SetAttachment(const Attachment* newAttachment);
};

struct IkConstraint {
    const IkConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Bone* target = nullptr;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false;
    bool active = true;  // see Skeleton::UpdateActive
};

struct TransformConstraint {
    const TransformConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Bone* target = nullptr;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    bool active = true;
};

// Bones placed along the path attachment shown by the target slot, one after another.
struct PathConstraint {
    const PathConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Slot* target = nullptr;
    float position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
    bool active = true;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData* data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData* data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<Slot*> drawOrder;
    std::vector<IkConstraint> ikConstraints;
    std::vector<TransformConstraint> transformConstraints;
    std::vector<PathConstraint> pathConstraints;
    const Skin* skin = nullptr;
    Colour colour;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    // World y mirrored about the skeleton's y (screens, whose y grows downwards); whoever poses
    // the skeleton says which.
    bool yDown = false;

    Bone* FindBone(const char* name);
    Slot* FindSlot(const char* name);
    Bone* RootBone() { return bones.empty() ? nullptr : &bones[0]; }
    // False (skin unchanged) for a name the data lacks.
    bool SetSkin(const char* name);
    void SetSkin(const Skin* newSkin);
    // The skin's attachment of that slot and name, else the default skin's; null for none.
    const Attachment* GetAttachment(int32_t slot, const std::string& name) const;
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void SetToSetupPose();
    // Bones in data order, then each constraint in its order, its bones and their descendants
    // computed again after it.
    void UpdateWorldTransform();

private:
    // Bones and constraints marked as needing a skin are active only while the skin lists them
    // (a listed bone makes its ancestors active too); a constraint whose target's bone is
    // inactive is inactive. Run when the skin changes.
    void UpdateActive();
    void ApplyIk(IkConstraint& ik);
    void ApplyTransform(TransformConstraint& t);
    void ApplyTransformWorld(TransformConstraint& t);
    void ApplyTransformLocal(TransformConstraint& t);
    void ApplyPath(PathConstraint& p);
    // The places along the path of the bones' starts (and of the last bone's tip unless the
    // bones take the path's tangent): x, y and the path's direction in radians, three floats
    // each, written to m_positions; m_spaces holds the distance from one place to the next.
    void PathPositions(const PathConstraint& p, const PathAttachment& path, int32_t spacesCount,
                       bool percentPosition, bool percentSpacing);

    // The constraints in the order they run: (kind, index), kind 0 IK, 1 transform, 2 path.
    struct Step {
        uint8_t kind;
        uint32_t index;
    };
    std::vector<Step> m_steps;
    // Per bone while a constraint runs: 1 computed again from its applied local values, 2 a
    // descendant of a moved bone, 3 moved in world space.
    std::vector<uint8_t> m_dirty;
    // Path constraints' working space.
    std::vector<float> m_spaces, m_lengths, m_positions, m_world, m_curves;
};

// ---- animations ----

// The curve's value at fraction p of the way between two keys.
float CurveValue(const Curve& curve, float p);

struct FiredEvent {
    const EventKey* key;
    int32_t track;
};

// How a timeline's value meets the property: replace it, or move it from its present value
// towards the keyed one by the weight (rotations the short way).
enum class MixMode : uint8_t { Replace, Blend };

// Applies the animation at `time` (seconds, wrapped when looping) with the weight.
void Animation_Apply(const Animation& animation, Skeleton* skeleton, float time, bool loop, float alpha,
                     MixMode mode);
// Applies an animation that a higher track mixes out of: the timelines whose properties the new
// animation keys too fully (the new one blends over them), the others (`unkeyed`, ascending) by
// 1 - weight, so that they fade back to what the tracks below set.
void Animation_ApplyMixingOut(const Animation& animation, const std::vector<int32_t>& unkeyed,
                              Skeleton* skeleton, float time, bool loop, float weight);
// The indices of the timelines of `animation` whose properties `keyed` does not key.
std::vector<int32_t> Animation_Unkeyed(const Animation& animation, const Animation& keyed);
// Moves the properties of those timelines of `animation` towards the setup pose by the weight.
void Animation_FadeToSetup(const Animation& animation, const std::vector<int32_t>& timelines,
                           Skeleton* skeleton, float alpha);

}  // namespace skeleton
