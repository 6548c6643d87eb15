// Posing: the bones' world transforms by inherit mode, the constraints, and applying an
// animation's timelines at a time with a weight.
#include "skeleton/Skeleton_Pose.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace skeleton {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Radians per degree: multiplying goes to radians, dividing goes back, as Atan2Deg does. The pose
// keeps angles in degrees.
constexpr float kDeg = kPi / 180.0f;

float CosDeg(float degrees) { return std::cos(degrees * kDeg); }
float SinDeg(float degrees) { return std::sin(degrees * kDeg); }
float Atan2Deg(float y, float x) { return std::atan2(y, x) / kDeg; }

// The angle taken into -180..180.
float Wrap180(float degrees) {
    // The remainder keeps the sign of its input and lies strictly between -360 and 360, so one
    // correction by a full turn is enough: 350 becomes -10 and -190 becomes 170. Both 180 and -180
    // stay as they are.
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    if (degrees < -180) degrees += 360;
    return degrees;
}

}  // namespace

// ---- bones ----

void Bone::SetToSetupPose() {
    // Resets the local values alone; the applied values and the world matrix keep their old
    // contents until Skeleton::UpdateWorldTransform runs.
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    shearX = data->shearX;
    shearY = data->shearY;
}

// Builds the world matrix from the applied values, not the local ones, so that constraints can
// change the result without touching the animated pose. The parent's matrix is read as it stands
// and must already be up to date. Columns (a, c) and (b, d) are the bone's x and y axes: rotation
// 90 with scales 2 and 1 gives the axes (0, 2) and (-1, 0).
void Bone::UpdateWorldTransform(const Skeleton& skeleton) {
    const float rx = arotation + ashearX, ry = arotation + 90 + ashearY;
    const float la = CosDeg(rx) * ascaleX, lb = CosDeg(ry) * ascaleY;
    const float lc = SinDeg(rx) * ascaleX, ld = SinDeg(ry) * ascaleY;
    // With y pointing down the vertical flip is folded into the sign of the y scale, so the rest
    // of the method needs no separate case.
    const float sx = skeleton.scaleX, sy = skeleton.yDown ? -skeleton.scaleY : skeleton.scaleY;
    // A root takes the skeleton's position and scale here; its children get them through the
    // root's matrix.
    if (!parent) {
        a = la * sx;
        b = lb * sx;
        c = lc * sy;
        d = ld * sy;
        worldX = ax * sx + skeleton.x;
        worldY = ay * sy + skeleton.y;
        return;
    }
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The position goes through the parent's full matrix whatever the inherit mode; the modes
    // below affect the axes alone.
    worldX = pa * ax + pb * ay + parent->worldX;
    worldY = pc * ax + pd * ay + parent->worldY;
    float qa = 1, qb = 0, qc = 0, qd = 1;  // the part of the parent's transform the bone takes
    bool flips = true;                     // whether the skeleton's flips still apply
    switch (data->inherit) {
        case Inherit::Normal:
            // The parent's matrix already contains the skeleton's scale and flip, so applying them
            // again below would count them twice.
            qa = pa, qb = pb, qc = pc, qd = pd;
            flips = false;
            break;
        case Inherit::OnlyTranslation:
            qa = 1, qb = 0, qc = 0, qd = 1;
            break;
        case Inherit::NoRotationOrReflection:
            // The lengths of the parent's axes, without their directions.
            qa = std::hypot(pa, pc), qb = 0, qc = 0, qd = std::hypot(pb, pd);
            break;
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection: {
            // The direction of the parent's x axis at unit length; a reflected parent (negative
            // determinant) passes its reflection on unless the mode drops it.
            const float angle = std::atan2(pc, pa);
            // These two columns form a pure rotation: the y axis is the x axis turned by a right
            // angle, both of length one.
            qa = std::cos(angle), qc = std::sin(angle), qb = -qc, qd = qa;
            if (data->inherit == Inherit::NoScale) {
                // Negating the second column mirrors the y axis, which gives the taken part a
                // negative determinant like the parent's. The skeleton's own flip is part of the
                // parent's matrix and so is covered by this test.
                if (pa * pd - pb * pc < 0) qb = -qb, qd = -qd;
                flips = false;
            }
            break;
        }
    }
    // The local matrix is multiplied on the left by the taken part, so the bone's own scale and
    // shear act first and the parent's turn after them.
    a = qa * la + qb * lc;
    b = qa * lb + qb * ld;
    c = qc * la + qd * lc;
    d = qc * lb + qd * ld;
    if (flips) {
        // The skeleton's x scale acts on the world x row (a, b) and its y scale on the world y row
        // (c, d), as they do for a root.
        a *= sx, b *= sx;
        c *= sy, d *= sy;
    }
}

// The four getters read the world matrix, so they show constraint results. The scales are lengths
// and hence not negative: a mirrored axis shows up in its rotation, not in the sign of its scale.
float Bone::WorldRotationX() const { return Atan2Deg(c, a); }
float Bone::WorldRotationY() const { return Atan2Deg(d, b); }
float Bone::WorldScaleX() const { return std::hypot(a, c); }
float Bone::WorldScaleY() const { return std::hypot(b, d); }

// The way back from UpdateWorldTransform: finds applied values from a world matrix that a
// constraint has changed directly. The parent's world matrix must be final before this runs,
// because the result is relative to it.
void Bone::UpdateAppliedTransform(const Skeleton& skeleton) {
    // The local matrix: the world one taken out of the parent's (or the skeleton's flips).
    float la, lb, lc, ld;
    const float dx = parent ? worldX - parent->worldX : worldX - skeleton.x;
    const float dy = parent ? worldY - parent->worldY : worldY - skeleton.y;
    if (!parent) {
        const float sx = skeleton.scaleX, sy = skeleton.yDown ? -skeleton.scaleY : skeleton.scaleY;
        // A scale of zero cannot be undone; using 0 as its inverse gives zero local values in that
        // direction instead of infinities.
        const float ix = sx != 0 ? 1 / sx : 0, iy = sy != 0 ? 1 / sy : 0;
        ax = dx * ix, ay = dy * iy;
        la = a * ix, lb = b * ix, lc = c * iy, ld = d * iy;
    } else {
        const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
        // A parent squashed to a line or a point has no inverse. With 0 in its place, position and
        // axes come out as zero and no division by zero spreads through the pose.
        const float det = pa * pd - pb * pc;
        const float inv = det != 0 ? 1 / det : 0;
        ax = (dx * pd - dy * pb) * inv;
        ay = (dy * pa - dx * pc) * inv;
        la = (pd * a - pb * c) * inv;
        lb = (pd * b - pb * d) * inv;
        lc = (pa * c - pc * a) * inv;
        ld = (pa * d - pc * b) * inv;
    }
    // x axis: rotation and x scale; y axis: its length (negative when reflected) and its angle
    // from the right angle above the x axis as the shear.
    const float sign = la * ld - lb * lc < 0 ? -1.0f : 1.0f;
    // The x shear is folded into the rotation, since both turn the x axis. A bone with rotation
    // 30, x shear 10 and no y shear comes back as rotation 40 with y shear -10, which is the same
    // matrix.
    ashearX = 0;
    ascaleX = std::hypot(la, lc);
    ascaleY = std::hypot(lb, ld) * sign;
    // Multiplying by the sign undoes the mirroring before the angle is taken, as the negative y
    // scale will put it back. For axes (1, 0) and (0, -1) the sign is -1, the angle 90, the y
    // scale -1 and the shear 0.
    const float yAngle = Atan2Deg(ld * sign, lb * sign);
    if (ascaleX > 1e-4f) {
        arotation = Atan2Deg(lc, la);
        ashearY = Wrap180(yAngle - arotation - 90);
    } else {
        // With practically no x axis there is no angle to read from it, so the rotation is chosen
        // to make the y axis, at rotation + 90, point where it did.
        ascaleX = 0;
        arotation = yAngle - 90;
        ashearY = 0;
    }
}

// Applies the inverse of the bone's world matrix. A matrix without an inverse gives (0, 0) for
// every point.
void Bone::WorldToLocal(float wx, float wy, float* lx, float* ly) const {
    const float det = a * d - b * c;
    const float inv = det != 0 ? 1 / det : 0;
    const float x0 = wx - worldX, y0 = wy - worldY;
    *lx = (x0 * d - y0 * b) * inv;
    *ly = (y0 * a - x0 * c) * inv;
}

// A point given along the bone's axes, in its own scaled units: (0, 0) is the bone's origin and
// (data->length, 0) its tip.
void Bone::LocalToWorld(float lx, float ly, float* wx, float* wy) const {
    *wx = lx * a + ly * b + worldX;
    *wy = lx * c + ly * d + worldY;
}

void Slot::SetAttachment(const Attachment* newAttachment) {
    // Deformed vertices belong to the attachment they were made for, so they are dropped on a
    // change. Setting the same attachment again keeps them, which lets an attachment timeline run
    // each frame without undoing a deform.
    if (attachment == newAttachment) return;
    attachment = newAttachment;
    deform.clear();
}

// ---- skeleton ----

Skeleton::Skeleton(const SkeletonData* skeletonData) : data(skeletonData) {
    // The bones and slots get their full size once, before pointers to them are taken. Parents,
    // slots, constraints and the draw order all point into these vectors, so resizing either one
    // later would leave those pointers dangling. The entries also point into the skeleton data,
    // which has to outlive the skeleton.
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data->bones[i];
        // A negative parent index marks a root. Taking the address of a parent entry is fine in
        // any order because the vector already has its final size.
        bones[i].parent = data->bones[i].parent >= 0 ? &bones[size_t(data->bones[i].parent)] : nullptr;
    }
    slots.resize(data->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data->slots[i];
        slots[i].bone = &bones[size_t(data->slots[i].bone)];
    }
    for (const IkConstraintData& ikData : data->ikConstraints) {
        IkConstraint ik;
        ik.data = &ikData;
        for (int32_t bone : ikData.bones) ik.bones.push_back(&bones[size_t(bone)]);
        ik.target = &bones[size_t(ikData.target)];
        ikConstraints.push_back(ik);
    }
    for (const TransformConstraintData& tData : data->transformConstraints) {
        TransformConstraint t;
        t.data = &tData;
        for (int32_t bone : tData.bones) t.bones.push_back(&bones[size_t(bone)]);
        t.target = &bones[size_t(tData.target)];
        transformConstraints.push_back(t);
    }
    for (const PathConstraintData& pData : data->pathConstraints) {
        PathConstraint p;
        p.data = &pData;
        for (int32_t bone : pData.bones) p.bones.push_back(&bones[size_t(bone)]);
        // A path constraint aims at a slot rather than a bone, since the curves come from the
        // attachment the slot shows.
        p.target = &slots[size_t(pData.target)];
        pathConstraints.push_back(p);
    }
    // The constraints in their order (ties: IK, then transform, then path).
    for (size_t i = 0; i < ikConstraints.size(); ++i) m_steps.push_back({0, uint32_t(i)});
    for (size_t i = 0; i < transformConstraints.size(); ++i) m_steps.push_back({1, uint32_t(i)});
    for (size_t i = 0; i < pathConstraints.size(); ++i) m_steps.push_back({2, uint32_t(i)});
    // Steps hold a kind and an index, so the order value is looked up in the vector that the kind
    // selects.
    const auto order = [this](const Step& s) {
        if (s.kind == 0) return ikConstraints[s.index].data->order;
        if (s.kind == 1) return transformConstraints[s.index].data->order;
        return pathConstraints[s.index].data->order;
    };
    // The stable sort is what keeps the tie rule: entries of equal order stay as pushed. An IK
    // constraint of order 1 with transform constraints of orders 0 and 1 runs as transform 0, IK,
    // transform 1.
    std::stable_sort(m_steps.begin(), m_steps.end(),
                     [&](const Step& l, const Step& r) { return order(l) < order(r); });
    UpdateActive();
    SetToSetupPose();
}

// Works the flags out from scratch from the data and the current skin, so it has to run again
// whenever the skin changes.
void Skeleton::UpdateActive() {
    for (Bone& bone : bones) bone.active = !bone.data->skinRequired;
    if (skin) {
        for (int32_t index : skin->bones) {
            // A listed bone takes its place from its parents' matrices, so inactive parents are
            // switched on with it. The climb ends at the root or at the first bone already active.
            for (Bone* b = &bones[size_t(index)]; b && !b->active; b = b->parent) b->active = true;
        }
    }
    // Items that do not require a skin pass at once; the others pass when the current skin's list
    // contains their index. The member pointer selects which of the skin's lists is searched.
    auto listed = [this](bool required, const std::vector<int32_t> Skin::*list, size_t index) {
        if (!required) return true;
        if (!skin) return false;
        const std::vector<int32_t>& l = skin->*list;
        return std::find(l.begin(), l.end(), int32_t(index)) != l.end();
    };
    for (size_t i = 0; i < ikConstraints.size(); ++i) {
        IkConstraint& c = ikConstraints[i];
        // An inactive target's world matrix is not kept up to date, so a constraint following it
        // is switched off as well.
        c.active = c.target->active && listed(c.data->skinRequired, &Skin::ikConstraints, i);
    }
    for (size_t i = 0; i < transformConstraints.size(); ++i) {
        TransformConstraint& c = transformConstraints[i];
        c.active = c.target->active && listed(c.data->skinRequired, &Skin::transformConstraints, i);
    }
    for (size_t i = 0; i < pathConstraints.size(); ++i) {
        PathConstraint& c = pathConstraints[i];
        c.active = c.target->bone->active && listed(c.data->skinRequired, &Skin::pathConstraints, i);
    }
}

Bone* Skeleton::FindBone(const char* name) {
    // Lookups by name go through the data and use its index here, which works because bones and
    // slots stand in the same order in both. An unknown name gives null.
    const int32_t i = data->FindBone(name);
    return i < 0 ? nullptr : &bones[size_t(i)];
}

Slot* Skeleton::FindSlot(const char* name) {
    const int32_t i = data->FindSlot(name);
    return i < 0 ? nullptr : &slots[size_t(i)];
}

bool Skeleton::SetSkin(const char* name) {
    const Skin* found = data->FindSkin(name);
    // An unknown name leaves the current skin in place and returns false.
    if (!found) return false;
    SetSkin(found);
    return true;
}

// Null is accepted and removes the skin. When either the old or the new skin is null, slots keep
// what they show; SetSlotsToSetupPose then picks attachments through the new choice of skin.
void Skeleton::SetSkin(const Skin* newSkin) {
    // Slots showing the old skin's attachment take the new skin's of the same name.
    if (newSkin && skin) {
        for (Slot& slot : slots) {
            if (!slot.attachment) continue;
            // A slot stores just the attachment pointer, so the old skin's entries are searched
            // for it to learn the name it is filed under. That name may have no match in the new
            // skin, and the slot then keeps its old attachment.
            for (const Skin::Entry& e : skin->entries) {
                if (e.slot != slot.data->index || e.attachment.get() != slot.attachment) continue;
                if (const Attachment* other = newSkin->GetAttachment(e.slot, e.name))
                    slot.SetAttachment(other);
                break;
            }
        }
    }
    skin = newSkin;
    // Has to follow the assignment above, as it reads the current skin.
    UpdateActive();
}

// The current skin wins and the default skin fills its gaps; null means that neither has the name
// for this slot.
const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
    if (skin) {
        if (const Attachment* a = skin->GetAttachment(slot, name)) return a;
    }
    return data->defaultSkin ? data->defaultSkin->GetAttachment(slot, name) : nullptr;
}

// Constraint settings are reset along with the bones, because timelines change them too and a mix
// left from an earlier animation would go on acting.
void Skeleton::SetBonesToSetupPose() {
    for (Bone& bone : bones) bone.SetToSetupPose();
    for (IkConstraint& ik : ikConstraints) {
        ik.mix = ik.data->mix;
        ik.softness = ik.data->softness;
        ik.bendDirection = ik.data->bendDirection;
        ik.compress = ik.data->compress;
        ik.stretch = ik.data->stretch;
    }
    for (TransformConstraint& t : transformConstraints) {
        t.rotateMix = t.data->rotateMix;
        t.translateMix = t.data->translateMix;
        t.scaleMix = t.data->scaleMix;
        t.shearMix = t.data->shearMix;
    }
    for (PathConstraint& p : pathConstraints) {
        p.position = p.data->position;
        p.spacing = p.data->spacing;
        p.rotateMix = p.data->rotateMix;
        p.translateMix = p.data->translateMix;
    }
}

void Skeleton::SetSlotsToSetupPose() {
    // The draw order returns to the order of the slots in the data, undoing a draw order timeline.
    drawOrder.clear();
    for (Slot& slot : slots) {
        drawOrder.push_back(&slot);
        slot.colour = slot.data->colour;
        slot.dark = slot.data->dark;
        slot.SetAttachment(slot.data->hasAttachment ? GetAttachment(slot.data->index, slot.data->attachment)
                                                    : nullptr);
        // Needed although SetAttachment clears deforms: it returns early when the setup attachment
        // is already shown, and a deform from an animation would remain.
        slot.deform.clear();
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// First poses the bones without constraints, then runs the constraints one by one, repairing the
// affected bones after each. Constraints write applied values and world matrices but not the local
// pose, so calling this twice on the same pose does not add their effect twice. Call it after
// animations have been applied.
void Skeleton::UpdateWorldTransform() {
    for (Bone& bone : bones) {
        // Starting from the local values on each call discards what constraints did last time.
        // Inactive bones are copied too, though their world matrices are not recomputed. A single
        // pass suffices because parents stand before their children.
        bone.ax = bone.x, bone.ay = bone.y, bone.arotation = bone.rotation;
        bone.ascaleX = bone.scaleX, bone.ascaleY = bone.scaleY, bone.ashearX = bone.shearX,
        bone.ashearY = bone.shearY;
        if (bone.active) bone.UpdateWorldTransform(*this);
    }
    if (m_steps.empty()) return;
    m_dirty.resize(bones.size());
    for (const Step& s : m_steps) {
        const bool active = s.kind == 0   ? ikConstraints[s.index].active
                            : s.kind == 1 ? transformConstraints[s.index].active
                                          : pathConstraints[s.index].active;
        if (!active) continue;
        // Marks for one constraint: 0 is untouched, 1 means applied values changed and the world
        // matrix must follow, 2 means an ancestor moved, 3 means the world matrix was changed
        // directly and the applied values must follow. They are cleared so that one constraint's
        // marks do not make the next repair unrelated bones.
        std::fill(m_dirty.begin(), m_dirty.end(), 0);
        if (s.kind == 0)
            ApplyIk(ikConstraints[s.index]);
        else if (s.kind == 1)
            ApplyTransform(transformConstraints[s.index]);
        else
            ApplyPath(pathConstraints[s.index]);
        // Bones moved in world space take the local values of their new place, so that later
        // constraints read them; descendants of a moved bone follow it.
        for (size_t i = 0; i < bones.size(); ++i) {
            // Going from parents to children, a bone finds its parent's mark and matrix already
            // settled. If bone 1 is marked 1, its child 2 becomes 2, and so does that bone's child
            // 3. A mark of 3 is left out of the recomputation below, since its matrix is the
            // constraint's result; its children are still carried along.
            Bone& bone = bones[i];
            if (m_dirty[i] == 3)
                bone.UpdateAppliedTransform(*this);
            else if (m_dirty[i] == 0 && bone.parent && m_dirty[size_t(bone.parent->data->index)])
                m_dirty[i] = 2;
            if ((m_dirty[i] == 1 || m_dirty[i] == 2) && bone.active) bone.UpdateWorldTransform(*this);
        }
    }
}

void Skeleton::ApplyIk(IkConstraint& ik) {
    // Leaving before a mark is set means the repair pass changes nothing.
    if (ik.mix == 0 || ik.bones.empty()) return;
    Bone& first = *ik.bones[0];
    // The target in the space the first bone's position is given in.
    float tx = 0, ty = 0;
    // The parent's inverse brings the target into its space. A root has no parent, so the
    // skeleton's position, scale and flip are undone instead, with zero scales guarded.
    if (first.parent) {
        first.parent->WorldToLocal(ik.target->worldX, ik.target->worldY, &tx, &ty);
    } else {
        const float sy = yDown ? -scaleY : scaleY;
        tx = scaleX != 0 ? (ik.target->worldX - x) / scaleX : 0;
        ty = sy != 0 ? (ik.target->worldY - y) / sy : 0;
    }
    // From here on the target is measured from the first bone's origin, so its direction is the
    // aim and its length the distance to cover.
    tx -= first.ax;
    ty -= first.ay;
    float dist = std::hypot(tx, ty);
    const bool uniform = ik.data->uniform;
    if (ik.bones.size() == 1) {
        const float aim = Atan2Deg(ty, tx);
        // Wrapping the difference takes the shorter way round: from 170 towards -170 the
        // difference is 20, not -340, and a full mix ends at 190, the same direction.
        first.arotation += Wrap180(aim - first.arotation) * ik.mix;
        // Scaled along its length to reach a target nearer (compress) or farther (stretch).
        const float length = first.data->length * first.ascaleX;
        // Practically zero lengths are left out because the factor divides by the length.
        if ((ik.compress || ik.stretch) && length > 1e-4f &&
            ((ik.compress && dist < length) || (ik.stretch && dist > length))) {
            // At mix 0 the factor is 1 and at mix 1 the tip reaches the target. For length 100,
            // distance 150 and mix 0.5 it is 1.25, giving a length of 125.
            const float k = (dist / length - 1) * ik.mix + 1;
            first.ascaleX *= k;
            if (uniform) first.ascaleY *= k;
        }
        m_dirty[size_t(first.data->index)] = 1;
        return;
    }
    // Two bones: the triangle of the first bone's reach, the second's length and the distance,
    // both lengths in the space the first bone's position is given in (its x scale taken as its
    // scale).
    Bone& second = *ik.bones[1];
    // Absolute values keep the triangle's sides positive for mirrored bones. The second bone's
    // origin is given in the first bone's space, so its distance is multiplied by the first's
    // scale, as is the second's own length.
    const float parentScale = std::fabs(first.ascaleX);
    const float l1 = std::hypot(second.ax, second.ay) * parentScale;
    const float l2 = second.data->length * std::fabs(second.ascaleX) * parentScale;
    const float reach = l1 + l2;
    if (ik.stretch && dist > reach && reach > 0) {
        // Out of reach: the first bone grows until the straightened pair reaches the target.
        const float k = (dist / reach - 1) * ik.mix + 1;
        first.ascaleX *= k;
        if (uniform) first.ascaleY *= k;
    } else if (ik.softness > 0 && dist > reach - ik.softness && dist > 0) {
        // Near full reach the bones straighten ever more slowly: the distance used approaches the
        // reach without getting there, smoothly from `softness` short of it.
        const float start = reach - ik.softness;
        // The curve joins without a jump. With reach 100 and softness 20 it begins at distance 80,
        // where the result is 80 as well; at distance 100 it is about 92.6, so the pair is still
        // slightly bent.
        const float soft = reach - ik.softness * std::exp(-(dist - start) / ik.softness);
        // Shortening both parts by the same ratio keeps the aim's direction; the distance must be
        // non-zero here, which the condition above ensures.
        tx *= soft / dist;
        ty *= soft / dist;
        dist = soft;
    }
    float a1, a2;
    // Without two real sides there is no triangle and the cosine would divide by zero, so the
    // first bone points straight at the target and the second is not bent.
    if (l1 == 0 || l2 == 0) {
        a1 = std::atan2(ty, tx);
        a2 = 0;
    } else {
        // The law of cosines for the bend at the joint, where 0 is straight. Sides of 50 and 50
        // with distance 70.7 give cosine 0 and a bend of 90 degrees; the first bone then aims 45
        // degrees to one side of the target.
        float cosine = (dist * dist - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        // Beyond the reach the value exceeds 1, and nearer than the difference of the sides it
        // drops below -1. Clamping turns these into a straight and a fully folded pair, where acos
        // would give not-a-number.
        cosine = std::clamp(cosine, -1.0f, 1.0f);
        // The bend direction's sign selects which of the two mirrored solutions is used, and the
        // correction in the next line follows it.
        a2 = std::acos(cosine) * float(ik.bendDirection);
        a1 = std::atan2(ty, tx) - std::atan2(l2 * std::sin(a2), l1 + l2 * std::cos(a2));
    }
    // The triangle's first side runs to the second bone's origin, which may lie off the first
    // bone's x axis. The first rotation gives up that angle and the second gets it back, so their
    // sum still equals a1 + a2.
    const float offset = std::atan2(second.ay, second.ax);
    const float r1 = (a1 - offset) / kDeg, r2 = (a2 + offset) / kDeg;
    first.arotation += Wrap180(r1 - first.arotation) * ik.mix;
    second.arotation += Wrap180(r2 - second.arotation) * ik.mix;
    // Both are marked as changed in their applied values; the caller rebuilds their matrices and
    // those of their descendants.
    m_dirty[size_t(first.data->index)] = 1;
    m_dirty[size_t(second.data->index)] = 1;
}

void Skeleton::ApplyTransform(TransformConstraint& t) {
    // With no mix in effect no bone is marked, so none is recomputed.
    if (t.rotateMix == 0 && t.translateMix == 0 && t.scaleMix == 0 && t.shearMix == 0) return;
    if (t.data->local)
        ApplyTransformLocal(t);
    else
        ApplyTransformWorld(t);
}

// World forms: the bones' world transforms are turned, moved, scaled and sheared towards the
// target's (absolute), or by the target's (relative: the target's rotation, position, scale above
// 1 and shear are added to the bone's). A reflected target turns the offsets the other way.
void Skeleton::ApplyTransformWorld(TransformConstraint& t) {
    const TransformConstraintData& d = *t.data;
    const Bone& target = *t.target;
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    // A zero determinant counts as reflected, since the test asks for a positive one.
    const float reflect = ta * td - tb * tc > 0 ? 1.0f : -1.0f;
    const float offsetRotation = d.offsetRotation * reflect, offsetShearY = d.offsetShearY * reflect;
    const float targetRotation = Atan2Deg(tc, ta);
    // The angle from the target's x axis to its y axis, less the right angle: its shear.
    const float targetShear = Wrap180(Atan2Deg(td, tb) - targetRotation - 90);
    for (Bone* bone : t.bones) {
        if (t.rotateMix != 0) {
            // Absolute turning covers the gap between bone and target: target 90, bone 30, no
            // offset and mix 0.5 turn the bone by 30, to 60. Relative turning ignores where the
            // bone points.
            const float turn = d.relative ? targetRotation + offsetRotation
                                          : targetRotation - Atan2Deg(bone->c, bone->a) + offsetRotation;
            const float delta = Wrap180(turn) * t.rotateMix;
            const float cs = CosDeg(delta), sn = SinDeg(delta);
            const float a = bone->a, b = bone->b, c = bone->c, dd = bone->d;
            // The turn multiplies the matrix from the left, so both axes rotate together and keep
            // their lengths and the angle between them. The bone's position stays where it is.
            bone->a = cs * a - sn * c;
            bone->b = cs * b - sn * dd;
            bone->c = sn * a + cs * c;
            bone->d = sn * b + cs * dd;
        }
        if (t.translateMix != 0) {
            float tx = 0, ty = 0;
            // The offset is a point in the target's own space, so it turns and scales with the
            // target; with offsets of zero it is the target's origin.
            target.LocalToWorld(d.offsetX, d.offsetY, &tx, &ty);
            if (d.relative) {
                bone->worldX += tx * t.translateMix;
                bone->worldY += ty * t.translateMix;
            } else {
                bone->worldX += (tx - bone->worldX) * t.translateMix;
                bone->worldY += (ty - bone->worldY) * t.translateMix;
            }
        }
        if (t.scaleMix != 0) {
            const float tsx = std::hypot(ta, tc), tsy = std::hypot(tb, td);
            if (d.relative) {
                // A target of scale 1 without an offset leaves the bone as it is; a target of 1.5
                // with full mix multiplies the bone's scale by 1.5.
                const float kx = (tsx - 1 + d.offsetScaleX) * t.scaleMix + 1;
                const float ky = (tsy - 1 + d.offsetScaleY) * t.scaleMix + 1;
                bone->a *= kx, bone->c *= kx;
                bone->b *= ky, bone->d *= ky;
            } else {
                // The wanted length is worked out first and then divided by the present one, since
                // an axis can just be multiplied. From 2 towards 4 at mix 0.5 the length becomes
                // 3, a factor of 1.5. An axis of almost no length is skipped: it would divide by
                // zero.
                const float sx = bone->WorldScaleX(), sy = bone->WorldScaleY();
                if (sx > 1e-5f) {
                    const float k = (sx + (tsx - sx + d.offsetScaleX) * t.scaleMix) / sx;
                    bone->a *= k, bone->c *= k;
                }
                if (sy > 1e-5f) {
                    const float k = (sy + (tsy - sy + d.offsetScaleY) * t.scaleMix) / sy;
                    bone->b *= k, bone->d *= k;
                }
            }
        }
        if (t.shearMix != 0) {
            // The y axis turns about the bone's (already turned) x axis, keeping its length.
            const float boneRotation = Atan2Deg(bone->c, bone->a);
            const float yAngle = Atan2Deg(bone->d, bone->b);
            const float boneShear = Wrap180(yAngle - boneRotation - 90);
            // placeholder
            const float towards =
                d.relative ? targetShear + offsetShearY : Wrap180(targetShear - boneShear + offsetShearY);
            const float r = yAngle + towards * t.shearMix;
            const float length = std::hypot(bone->b, bone->d);
            bone->b = CosDeg(r) * length;
            bone->d = SinDeg(r) * length;
        }
        // The world matrix now holds the result, so mark 3 asks for applied values to be derived
        // from it rather than the matrix to be rebuilt.
        m_dirty[size_t(bone->data->index)] = 3;
    }
}

// Local forms: the bones' applied local values move towards the target's (absolute) or take the
// target's added (relative), and the world transform is computed again from them.
void Skeleton::ApplyTransformLocal(TransformConstraint& t) {
    // Reads the target's applied values, so what earlier constraints did to the target is
    // included.
    const TransformConstraintData& d = *t.data;
    const Bone& target = *t.target;
    for (Bone* bone : t.bones) {
        if (d.relative) {
            bone->arotation += (target.arotation + d.offsetRotation) * t.rotateMix;
            bone->ax += (target.ax + d.offsetX) * t.translateMix;
            bone->ay += (target.ay + d.offsetY) * t.translateMix;
            // Scale is combined by multiplying, with 1 as the neutral value: a target of 1.5 at
            // mix 0.5 and no offset gives a factor of 1.25.
            bone->ascaleX *= (target.ascaleX - 1 + d.offsetScaleX) * t.scaleMix + 1;
            bone->ascaleY *= (target.ascaleY - 1 + d.offsetScaleY) * t.scaleMix + 1;
            bone->ashearY += (target.ashearY + d.offsetShearY) * t.shearMix;
        } else {
            // Angles are wrapped to take the shorter way, while positions and scales move in a
            // straight line. At full mix each value ends at the target's plus the offset.
            bone->arotation += Wrap180(target.arotation - bone->arotation + d.offsetRotation) * t.rotateMix;
            bone->ax += (target.ax - bone->ax + d.offsetX) * t.translateMix;
            bone->ay += (target.ay - bone->ay + d.offsetY) * t.translateMix;
            bone->ascaleX += (target.ascaleX - bone->ascaleX + d.offsetScaleX) * t.scaleMix;
            bone->ascaleY += (target.ascaleY - bone->ascaleY + d.offsetScaleY) * t.scaleMix;
            bone->ashearY += Wrap180(target.ashearY - bone->ashearY + d.offsetShearY) * t.shearMix;
        }
        // Applied values changed here, so mark 1 has the caller rebuild the world matrix.
        m_dirty[size_t(bone->data->index)] = 1;
    }
}

// ---- animations ----

float CurveValue(const Curve& curve, float p) {
    switch (curve.type) {
        case Curve::Linear:
            return p;
        case Curve::Stepped:
            // A fraction of zero holds the key's value until the next key is reached.
            return 0;
        case Curve::Bezier:
            break;
    }
    // Solve x(t) = p for the cubic through (0,0), (cx1,cy1), (cx2,cy2), (1,1) by bisection (x is
    // monotonic for controls within 0..1), then give y(t).
    auto cubic = [](float c1, float c2, float t) {
        // The end points are 0 and 1, so the first term of the cubic vanishes and the last is
        // plain t cubed.
        const float u = 1 - t;
        return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
    };
    float lo = 0, hi = 1, t = p;
    // Halving 40 times narrows t to about a millionth of a millionth, finer than float can use,
    // and the fixed count guarantees an end.
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (cubic(curve.cx1, curve.cx2, t) < p)
            lo = t;
        else
            hi = t;
    }
    // With controls (0.25, 1) and (0.75, 1), p = 0.5 is reached at t = 0.5 and gives 0.875.
    return cubic(curve.cy1, curve.cy2, (lo + hi) / 2);
}

namespace {

// The key at or before `time` (-1 before the first) and the fraction to the next, curved.
int32_t KeyAt(const Timeline& t, float time, float* fraction) {
    *fraction = 0;
    // Before the first key the timeline has no say, and the caller leaves the property as it is.
    if (t.times.empty() || time < t.times[0]) return -1;
    // Finds the first key later than the time, which requires ascending times; the one before it
    // is the current key. For keys at 0, 1 and 2 and time 1.5 that is key 1 with fraction 0.5. At
    // or past the last key the fraction stays 0, so its value is held.
    const auto next = std::upper_bound(t.times.begin(), t.times.end(), time);
    const int32_t k = int32_t(next - t.times.begin()) - 1;
    if (size_t(k) + 1 < t.times.size()) {
        const float span = t.times[size_t(k) + 1] - t.times[size_t(k)];
        const float p = span > 0 ? (time - t.times[size_t(k)]) / span : 0;
        *fraction = t.curves.empty() ? p : CurveValue(t.curves[size_t(k)], p);
    }
    return k;
}

float ValueAt(const Timeline& t, int32_t k, float fraction, int32_t channel) {
    // Values lie key after key, `stride` numbers for each: with stride 2, channel 1 of key 3 is at
    // index 7. The last key has no successor to blend with.
    const float v0 = t.values[size_t(k) * size_t(t.stride) + size_t(channel)];
    if (size_t(k) + 1 >= t.times.size()) return v0;
    const float v1 = t.values[size_t(k + 1) * size_t(t.stride) + size_t(channel)];
    return v0 + (v1 - v0) * fraction;
}

void Set(float* property, float value, float alpha, MixMode mode) {
    *property = mode == MixMode::Replace && alpha >= 1 ? value : *property + (value - *property) * alpha;
}

// Blends along the shorter way round: from 350 towards 10 at half weight it gives 360, not 180. A
// full replacement stores the value as it is, unwrapped.
void SetAngle(float* property, float value, float alpha, MixMode mode) {
    if (mode == MixMode::Replace && alpha >= 1)
        *property = value;
    else
        *property += Wrap180(value - *property) * alpha;
}

// Blends one timeline's value into the local pose or, with `toSetup`, blends the setup value in
// its place. It writes no applied values or world matrices.
void ApplyTimeline(const Timeline& t, Skeleton* s, float time, float alpha, MixMode mode, bool toSetup) {
    if (t.times.empty()) return;
    float f = 0;
    // Fading to setup does not depend on the time; key 0 just serves as a valid index, so the fade
    // also works before the first key.
    const int32_t k = toSetup ? 0 : KeyAt(t, time, &f);
    if (k < 0) return;
    switch (t.kind) {
        case TimelineKind::Rotate: {
            Bone& bone = s->bones[size_t(t.target)];
            // Keys hold turns relative to the setup rotation, so an offset of 0 stands for the
            // setup pose.
            SetAngle(&bone.rotation, bone.data->rotation + (toSetup ? 0 : ValueAt(t, k, f, 0)), alpha, mode);
            break;
        }
        case TimelineKind::Translate:
        case TimelineKind::Scale:
        case TimelineKind::Shear: {
            Bone& bone = s->bones[size_t(t.target)];
            const BoneData& b = *bone.data;
            const float vx = toSetup ? 0 : ValueAt(t, k, f, 0), vy = toSetup ? 0 : ValueAt(t, k, f, 1);
            if (t.kind == TimelineKind::Translate) {
                Set(&bone.x, b.x + vx, alpha, mode);
                Set(&bone.y, b.y + vy, alpha, mode);
            } else if (t.kind == TimelineKind::Scale) {
                // Scale keys multiply the setup scale. The zero used for translation and shear
                // when fading to setup would collapse the bone here, hence the separate case.
                Set(&bone.scaleX, toSetup ? b.scaleX : b.scaleX * vx, alpha, mode);
                Set(&bone.scaleY, toSetup ? b.scaleY : b.scaleY * vy, alpha, mode);
            } else {
                Set(&bone.shearX, b.shearX + vx, alpha, mode);
                Set(&bone.shearY, b.shearY + vy, alpha, mode);
            }
            break;
        }
        case TimelineKind::Attachment: {
            // Attachments cannot be blended, so the switch happens from half weight on. Fading to
            // setup leaves the shown attachment alone.
            if (toSetup || alpha < 0.5f) break;
            Slot& slot = s->slots[size_t(t.target)];
            // A key without a name hides the slot's attachment. Names are looked up when applied,
            // so the same animation works with whichever skin is set.
            slot.SetAttachment(t.hasName[size_t(k)] ? s->GetAttachment(t.target, t.names[size_t(k)])
                                                    : nullptr);
            break;
        }
        case TimelineKind::Colour:
        case TimelineKind::TwoColour: {
            Slot& slot = s->slots[size_t(t.target)];
            const Colour& l = slot.data->colour;
            // Colour keys hold final values, unlike bone keys, so the setup colour matters just
            // when fading to setup.
            Set(&slot.colour.r, toSetup ? l.r : ValueAt(t, k, f, 0), alpha, mode);
            Set(&slot.colour.g, toSetup ? l.g : ValueAt(t, k, f, 1), alpha, mode);
            Set(&slot.colour.b, toSetup ? l.b : ValueAt(t, k, f, 2), alpha, mode);
            Set(&slot.colour.a, toSetup ? l.a : ValueAt(t, k, f, 3), alpha, mode);
            if (t.kind == TimelineKind::TwoColour) {
                const Colour& dk = slot.data->dark;
                // The dark colour uses channels 4 to 6, after the four of the light one; its alpha
                // is not changed.
                Set(&slot.dark.r, toSetup ? dk.r : ValueAt(t, k, f, 4), alpha, mode);
                Set(&slot.dark.g, toSetup ? dk.g : ValueAt(t, k, f, 5), alpha, mode);
                Set(&slot.dark.b, toSetup ? dk.b : ValueAt(t, k, f, 6), alpha, mode);
            }
            break;
        }
        case TimelineKind::Deform: {
            Slot& slot = s->slots[size_t(t.target)];
            const Attachment* shown = slot.attachment;
            const auto* mesh = shown && shown->kind == AttachmentKind::Mesh
                                   ? static_cast<const MeshAttachment*>(shown)
                                   : nullptr;
            // A deform fits the attachment it was made for, or a mesh that inherits deforms from
            // it. Timelines applied earlier may have changed what the slot shows, so this is
            // checked at the moment of applying.
            const bool applies =
                shown == t.attachment || (mesh && mesh->deformInherit && mesh->parentMesh == t.attachment);
            if (!applies) break;
            // The next key's offsets are read at the same indices, so its list must be at least as
            // long as this one.
            const std::vector<float>& from = t.deforms[size_t(k)];
            const std::vector<float>* to =
                size_t(k) + 1 < t.deforms.size() ? &t.deforms[size_t(k) + 1] : nullptr;
            const bool weighted = t.attachment->IsWeighted();
            if (slot.deform.size() != from.size()) {
                // First deform of this attachment: from the setup vertices.
                slot.deform.assign(from.size(), 0.0f);
                // Without weights the slot keeps whole vertex positions, so blending has to start
                // from the setup ones; with weights it keeps offsets, for which zeros are the
                // setup state.
                if (!weighted) slot.deform = t.attachment->vertices;
            }
            for (size_t i = 0; i < from.size(); ++i) {
                // Offsets from 2 to 6 at fraction 0.25 give 3; past the last key its own offsets
                // are held.
                const float offset = toSetup ? 0 : (to ? from[i] + ((*to)[i] - from[i]) * f : from[i]);
                Set(&slot.deform[i], weighted ? offset : t.attachment->vertices[i] + offset, alpha, mode);
            }
            break;
        }
        case TimelineKind::DrawOrder: {
            // An order cannot be blended either, so it takes effect from half weight on and is not
            // touched when fading to setup.
            if (toSetup || alpha < 0.5f) break;
            // Entry i is the index of the slot drawn at place i; an empty list stands for the
            // setup order.
            const std::vector<int32_t>& order = t.drawOrders[size_t(k)];
            s->drawOrder.clear();
            for (size_t i = 0; i < s->slots.size(); ++i)
                s->drawOrder.push_back(&s->slots[order.empty() ? i : size_t(order[i])]);
            break;
        }
        case TimelineKind::Event:
            break;  // fired by the animation state
        case TimelineKind::Ik: {
            IkConstraint& ik = s->ikConstraints[size_t(t.target)];
            Set(&ik.mix, toSetup ? ik.data->mix : ValueAt(t, k, f, 0), alpha, mode);
            Set(&ik.softness, toSetup ? ik.data->softness : ValueAt(t, k, f, 1), alpha, mode);
            if (!toSetup && alpha >= 0.5f) {
                // The bend direction and the two flags are taken from the current key without
                // blending, at half weight or more. An IK key has five numbers, and the literal 5
                // has to agree with the timeline's stride.
                ik.bendDirection = t.values[size_t(k) * 5 + 2] < 0 ? -1 : 1;
                ik.compress = t.values[size_t(k) * 5 + 3] != 0;
                ik.stretch = t.values[size_t(k) * 5 + 4] != 0;
            }
            break;
        }
        case TimelineKind::Transform: {
            TransformConstraint& c = s->transformConstraints[size_t(t.target)];
            Set(&c.rotateMix, toSetup ? c.data->rotateMix : ValueAt(t, k, f, 0), alpha, mode);
            Set(&c.translateMix, toSetup ? c.data->translateMix : ValueAt(t, k, f, 1), alpha, mode);
            Set(&c.scaleMix, toSetup ? c.data->scaleMix : ValueAt(t, k, f, 2), alpha, mode);
            Set(&c.shearMix, toSetup ? c.data->shearMix : ValueAt(t, k, f, 3), alpha, mode);
            break;
        }
        case TimelineKind::PathPosition:
        case TimelineKind::PathSpacing:
        case TimelineKind::PathMix: {
            PathConstraint& p = s->pathConstraints[size_t(t.target)];
            if (t.kind == TimelineKind::PathPosition) {
                // Path and transform settings are keyed as final values, so fading to setup uses
                // the constraint's data directly.
                Set(&p.position, toSetup ? p.data->position : ValueAt(t, k, f, 0), alpha, mode);
            } else if (t.kind == TimelineKind::PathSpacing) {
                Set(&p.spacing, toSetup ? p.data->spacing : ValueAt(t, k, f, 0), alpha, mode);
            } else {
                Set(&p.rotateMix, toSetup ? p.data->rotateMix : ValueAt(t, k, f, 0), alpha, mode);
                Set(&p.translateMix, toSetup ? p.data->translateMix : ValueAt(t, k, f, 1), alpha, mode);
            }
            break;
        }
    }
}

}  // namespace

namespace {

// The time within the animation: wrapped when looping.
float AnimationTime(const Animation& animation, float time, bool loop) {
    if (loop && animation.duration > 0) {
        // For a duration of 2, time 5 becomes 1 and time -0.5 becomes 1.5; exactly 2 becomes 0. An
        // animation without duration is not wrapped, which avoids a remainder by zero.
        time = std::fmod(time, animation.duration);
        if (time < 0) time += animation.duration;
    }
    return time;
}

}  // namespace

void Animation_Apply(const Animation& animation, Skeleton* skeleton, float time, bool loop, float alpha,
                     MixMode mode) {
    // An infinite or not-a-number time has no place among the keys; the pose is left untouched.
    if (!std::isfinite(time)) return;
    time = AnimationTime(animation, time, loop);
    // Timelines run in list order and change the local pose; Skeleton::UpdateWorldTransform has to
    // follow before the bones' world matrices show it.
    for (const Timeline& t : animation.timelines) ApplyTimeline(t, skeleton, time, alpha, mode, false);
}

void Animation_ApplyMixingOut(const Animation& animation, const std::vector<int32_t>& unkeyed,
                              Skeleton* skeleton, float time, bool loop, float weight) {
    if (!std::isfinite(time)) return;
    time = AnimationTime(animation, time, loop);
    // The walk relies on `unkeyed` being in ascending order, as Animation_Unkeyed returns it, so
    // one cursor replaces a search for each timeline.
    size_t next = 0;  // into unkeyed
    for (size_t i = 0; i < animation.timelines.size(); ++i) {
        const bool fading = next < unkeyed.size() && size_t(unkeyed[next]) == i;
        if (fading) ++next;
        // Properties that the other animation keys too are applied in full, giving it a complete
        // pose to blend over; the rest fade as `weight` rises. At weight 0.25 a fading timeline
        // acts with 0.75, and past 0.5 its attachment and draw order switches stop.
        ApplyTimeline(animation.timelines[i], skeleton, time, fading ? 1 - weight : 1.0f, MixMode::Blend,
                      false);
    }
}

std::vector<int32_t> Animation_Unkeyed(const Animation& animation, const Animation& keyed) {
    // Sorted keys of what `keyed` keys, so that each timeline is looked up, not compared with all.
    using Key = std::tuple<TimelineKind, int32_t, const VertexAttachment*>;
    auto keyOf = [](const Timeline& t) {
        // A target index has meaning just together with the kind, as bones, slots and constraints
        // are numbered separately. A slot can have deforms for several attachments, so for these
        // the attachment is part of the key.
        return Key{t.kind, t.target, t.kind == TimelineKind::Deform ? t.attachment : nullptr};
    };
    std::vector<Key> keys;
    keys.reserve(keyed.timelines.size());
    for (const Timeline& t : keyed.timelines) keys.push_back(keyOf(t));
    std::sort(keys.begin(), keys.end());
    std::vector<int32_t> unkeyed;
    for (size_t i = 0; i < animation.timelines.size(); ++i) {
        // Indices are collected in ascending order, which Animation_ApplyMixingOut depends on.
        if (!std::binary_search(keys.begin(), keys.end(), keyOf(animation.timelines[i])))
            unkeyed.push_back(int32_t(i));
    }
    return unkeyed;
}

void Animation_FadeToSetup(const Animation& animation, const std::vector<int32_t>& timelines,
                           Skeleton* skeleton, float alpha) {
    // The indices refer to this animation's timelines. Each call moves the properties from their
    // present value towards setup by `alpha`, so 1 lands on the setup value; the time passed is
    // not used.
    for (int32_t i : timelines)
        ApplyTimeline(animation.timelines[size_t(i)], skeleton, 0, alpha, MixMode::Blend, true);
}

}  // namespace skeleton
