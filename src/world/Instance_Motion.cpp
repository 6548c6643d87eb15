// CInstance's engine behaviour: the coupled motion values (speed and direction against hspeed and
// vspeed), friction, gravity, paths, the sprite and image state and alarms. Direction maths is
// single precision with π as 3.1415927, and every value within 0.0001 of a whole number snaps to
// it (rounding halves to even, never std::round), so a direction of 90 gives exactly 0 and -2.
// Every change that can move the bounding box marks it dirty for the spatial index.
#include "world/Instance_Motion.h"

#include <cmath>
#include <cstdint>

#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObjects.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "world/Collision_Events.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"
#include "world/Event_Stages.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "world/InstanceTree.h"
#include "world/Object_Main.h"
#include "world/Run_Command.h"
#include "world/TimeLine.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

// Integer part of a float without undefined behaviour for NaN or values beyond int32.
int32_t TruncToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

void UpdateIdentityTransform(CInstance* inst) {
    const bool identity = inst->m_imageXScale == 1.0f && inst->m_imageYScale == 1.0f &&
                          inst->m_imageAngle == 0.0f && inst->m_imageBlend == 0xFFFFFFu &&
                          inst->m_imageAlpha == 1.0f;
    if (identity)
        inst->m_instFlags |= INSTFLAG_IDENTITY_TRANSFORM;
    else
        inst->m_instFlags &= ~uint32_t(INSTFLAG_IDENTITY_TRANSFORM);
}

// Frames of a sprite: a skeletal sprite's animation length, else its frame count.
float FrameCountOf(const CSprite* sprite, const CSkeletonInstance* skeleton) {
    if (!sprite) return 0.0f;
    if (sprite->kind == SPRITE_SKELETAL) return float(CSkeletonInstance_GetAnimationFrames(skeleton, sprite));
    return float(sprite->frameCount);
}

// Sequence frames advanced per step of image_speed: the sequence's rate, per game frame or per
// second of the game clock.
// The instance's own factor on its sprite sequence's speed (1: sequence instances carry none yet).
constexpr float kSequenceSpeedFactor = 1.0f;

float SequenceStep(const CSequence* sequence, float imageSpeed) {
    float step = imageSpeed * kSequenceSpeedFactor * sequence->playbackSpeed;
    if (sequence->playbackSpeedType == 0) {  // frames per second
        const double fps = FrameTimer_GetFPS(&g_GameClock);
        step = fps != 0.0 ? float(step / fps) : 0.0f;
    }
    return step;
}

}  // namespace

float SnapToInteger(float value) {
    const float nearest = std::nearbyint(value);
    return std::fabs(value - nearest) < 0.0001f ? nearest + 0.0f : value;
}

namespace {
// The box is out of date; a tracked instance also joins the index's work lists. Inline in the
// position write, the commonest caller.
inline void MarkBoxDirty(CInstance* inst) {
    inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    if (InstanceTree_Tracks(inst)) InstanceTree_MarkDirty(inst);
}
}  // namespace

void CInstance::MarkDirty() { MarkBoxDirty(this); }

PathTimelineState* CInstance::PathTimeline() {
    if (!m_pPathTimeline) m_pPathTimeline = new PathTimelineState();
    return m_pPathTimeline;
}

// ---- position and the coupled motion values ----

namespace {
// A skeletal sprite's instance gets its skeleton at its first position write, as at its first use
// elsewhere. Out of line: the write's common path then calls nothing but the tracked set's mark,
// last, and keeps no registers of its own.
[[gnu::noinline, gnu::cold]] void MakeSkeleton(CInstance* inst) { inst->GetSkeleton(); }
}  // namespace

// The same position leaves the box clean unless a skeleton poses the instance. The box is marked
// after the store (the mark reads no position), so its call is the write's last.
void CInstance::SetPosition(float x, float y) {
    if (!m_pSkeleton) [[likely]] {
        const CSprite* s = Sprite_Get(m_spriteIndex);
        if (s && s->kind == SPRITE_SKELETAL) [[unlikely]]
            MakeSkeleton(this);
        else if (x == m_x && y == m_y)
            return;
    }
    m_x = x;
    m_y = y;
    MarkBoxDirty(this);
}

void CInstance::UpdateSpeedDirection() {
    if (m_hspeed == 0.0f) {
        m_direction = m_vspeed > 0.0f ? 270.0f : (m_vspeed < 0.0f ? 90.0f : 0.0f);
    } else {
        const float a = std::atan2(m_vspeed, m_hspeed) * 180.0f / kPi;
        m_direction = a <= 0.0f ? -a : 360.0f - a;
    }
    m_direction = std::fmod(SnapToInteger(m_direction), 360.0f);
    m_speed = SnapToInteger(std::sqrt(m_hspeed * m_hspeed + m_vspeed * m_vspeed));
    MarkDirty();
}

void CInstance::UpdateHVSpeed() {
    const float radians = m_direction * kDegToRad;
    m_hspeed = SnapToInteger(std::cos(radians) * m_speed);
    m_vspeed = SnapToInteger(-std::sin(radians) * m_speed);
    MarkDirty();
}

void CInstance::SetDirection(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    m_direction = d;
    UpdateHVSpeed();
}

void CInstance::SetSpeed(float value) {
    if (value == m_speed) return;
    m_speed = value;
    UpdateHVSpeed();
}

void CInstance::SetHSpeed(float value) {
    if (value == m_hspeed) return;
    m_hspeed = value;
    UpdateSpeedDirection();
}

void CInstance::SetVSpeed(float value) {
    if (value == m_vspeed) return;
    m_vspeed = value;
    UpdateSpeedDirection();
}

void CInstance::AddMotion(float direction, float speed) {
    const float radians = direction * kDegToRad;
    m_hspeed += std::cos(radians) * speed;
    m_vspeed -= std::sin(radians) * speed;
    UpdateSpeedDirection();
}

void CInstance::ApplyFrictionAndGravity() {
    if (m_friction != 0.0f) {
        const float old = m_speed;
        const float next = old > 0.0f ? old - m_friction : old + m_friction;
        if ((old > 0.0f && next < 0.0f) || (old < 0.0f && next > 0.0f))
            m_speed = 0.0f;
        else if (old != 0.0f && next != old)
            m_speed = next;
        if (m_speed != old) UpdateHVSpeed();
    }
    if (m_gravity != 0.0f) {
        const float radians = m_gravityDirection * kDegToRad;
        m_hspeed += std::cos(radians) * m_gravity;
        m_vspeed -= std::sin(radians) * m_gravity;
        UpdateSpeedDirection();
    }
}

// ---- image state ----

void CInstance::SetImageXScale(float value) {
    if (value == m_imageXScale) return;
    m_imageXScale = value;
    UpdateIdentityTransform(this);
    MarkDirty();
}

void CInstance::SetImageYScale(float value) {
    if (value == m_imageYScale) return;
    m_imageYScale = value;
    UpdateIdentityTransform(this);
    MarkDirty();
}

void CInstance::SetImageAngle(float value) {
    if (value == m_imageAngle) return;
    m_imageAngle = value;
    UpdateIdentityTransform(this);
    MarkDirty();
}

void CInstance::SetMaskIndex(int32_t sprite) {
    if (sprite == m_maskIndex) return;
    MarkDirty();
    m_maskIndex = sprite;
}

void CInstance::SetSpriteIndex(int32_t sprite) {
    if (sprite == m_spriteIndex) return;
    m_cachedFrameCount = -1.0f;
    m_spriteIndex = sprite;
    const CSprite* s = Sprite_Get(sprite);
    int32_t frames = 0;
    if (s) {
        frames = s->frameCount;
        CSkeletonInstance_Release(m_pSkeleton);
        m_pSkeleton = s->kind == SPRITE_SKELETAL ? new CSkeletonInstance(s) : nullptr;
    }
    if (TruncToInt(m_imageIndex) >= frames) {
        m_imageIndex = 0.0f;
        if (s && Sequence_HasSpriteFrameKeys(s->sequence))
            m_sequenceFrame = Sequence_FrameForImage(s->sequence, 0.0f);
    }
    MarkDirty();
}

CSkeletonInstance* CInstance::GetSkeleton() {
    if (!m_pSkeleton) {
        const CSprite* s = Sprite_Get(m_spriteIndex);
        if (s && s->kind == SPRITE_SKELETAL) m_pSkeleton = new CSkeletonInstance(s);
    }
    return m_pSkeleton;
}

float CInstance::GetImageIndex() {
    if (m_objectKind != OBJECT_KIND_INSTANCE) return 0.0f;
    const CSprite* s = Sprite_Get(m_spriteIndex);
    if (m_pSkeleton && s) {
        const float count = FrameCountOf(s, m_pSkeleton);
        if (count > 0.0f && m_cachedFrameCount > 0.0f && count != m_cachedFrameCount) {
            const float scale = count / m_cachedFrameCount;
            m_imageIndex *= scale;
            m_pSkeleton->frame = std::trunc(m_pSkeleton->frame * scale);
        }
        m_cachedFrameCount = count;
    }
    return m_imageIndex;
}

float CInstance::GetImageNumber() {
    const CSprite* s = Sprite_Get(m_spriteIndex);
    if (!s) return 0.0f;
    return FrameCountOf(s, s->kind == SPRITE_SKELETAL ? GetSkeleton() : nullptr);
}

void CInstance::AdvanceImage() {
    const float index = GetImageIndex();
    const float count = GetImageNumber();
    const CSprite* s = Sprite_Get(m_spriteIndex);
    if (!g_GameHeader.newerFormat || !s) {
        m_imageIndex = index + m_imageSpeed;
    } else if (const CSequence* sequence = s->sequence) {
        const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence);
        if (store && store->GetNumKeyframes() > 0) {
            const double epsilon = Math_GetEpsilon();
            const float wholeCount = std::trunc(count);
            const float shown = Sequence_HeadSpriteFrames(sequence)->GetFrameAt(m_sequenceFrame);
            if (wholeCount > 0.0f && std::fabs(double(index) - double(shown)) > epsilon) {
                // The script moved image_index: find the sequence frame that shows it.
                const int32_t keyCount = store->GetNumKeyframes();
                const KeyframeBase* last = store->keyframes[keyCount - 1];
                const float loopLength = std::trunc(last->frame + last->length);
                const float q = index / wholeCount;
                const float w = std::floor(q);
                const float f = q - w;
                const float k = float(keyCount) * f;
                int32_t i = TruncToInt(k);
                float r = k - float(i);
                if (double(r) + epsilon >= 1.0) {
                    r = 0.0f;
                    ++i;
                }
                if (i < 0) i = 0;
                if (i >= keyCount) i = keyCount - 1;
                const KeyframeBase* key = store->keyframes[i];
                SetSequenceFrame(r * key->length + key->frame + w * loopLength, true);
            }
        }
        SetSequenceFrame(m_sequenceFrame + SequenceStep(sequence, m_imageSpeed), false);
        return;
    } else if (s->speedType == SPRITE_SPEED_PER_FRAME) {
        m_imageIndex = index + m_imageSpeed * s->playbackSpeed;
    } else {
        const double fps = FrameTimer_GetFPS(&g_GameClock);
        if (fps != 0.0) m_imageIndex = index + float(s->playbackSpeed / fps) * m_imageSpeed;
    }
    // Without frames there is no animation to end (a sprite-less instance would otherwise end
    // its animation every step).
    if (count <= 0.0f) return;
    if (m_imageIndex >= count) {
        m_imageIndex -= count;
        PerformEventSafe(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    } else if (m_imageIndex < 0.0f) {
        m_imageIndex += count;
        PerformEventSafe(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
    }
}

void CInstance::SetSequenceFrame(float frame, bool jump) {
    const float previous = m_sequenceFrame;
    m_sequenceFrame = frame;
    const CSprite* s = Sprite_Get(m_spriteIndex);
    const CSequence* sequence = s ? s->sequence : nullptr;
    if (!sequence) return;
    // The direction is the step's sign; what the loop mode makes of it is not kept.
    const float speed = m_imageSpeed * kSequenceSpeedFactor;
    float direction = speed;
    bool finished = false, wrapped = false;
    UpdateHeadPosition(sequence, &m_sequenceFrame, &direction, &finished, &wrapped);
    if (CSequenceSpriteFramesTrack* frames = Sequence_HeadSpriteFrames(sequence))
        m_imageIndex = frames->GetFrameAt(m_sequenceFrame);
    // The messages the head met while playing, queued with the instance's layer element.
    if (sequence->messageEventKeyframes && sequence->messageEventKeyframes->GetNumKeyframes() > 0) {
        const int32_t element = Layer_GetInstanceElementId(g_CurrentRoom, m_id);
        if (element >= 0)
            Sprite_QueueAnimationMessages(sequence, element, FrameTimer_GetFPS(&g_GameClock), speed,
                                          direction, previous, m_sequenceFrame, jump);
    }
    if (wrapped) PerformEventSafe(this, this, EVENT_OTHER, OTHER_ANIMATION_END);
}

// ---- alarms and depth ----

void CInstance::SetAlarm(int32_t index, int32_t value) {
    if (index >= 0 && index < 12) m_alarms[index] = value;
}

int32_t CInstance::GetAlarm(int32_t index) const { return index >= 0 && index < 12 ? m_alarms[index] : -1; }

int32_t CInstance::GetDepth() const {
    // Objects that are not instances answer the drawing depth, which is 0 until drawing exists.
    if (m_objectKind != OBJECT_KIND_INSTANCE) return 0;
    return TruncToInt(m_depth);
}

// ---- paths and timelines ----

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                          int32_t endAction) {
    PathTimelineState* p = PathTimeline();
    p->pathIndex = path;
    if (path < 0) return;
    const CPath* shape = PathTable_Get(path);
    if (!shape || shape->GetLength() <= 0.0f) {
        p->pathIndex = -1;
        return;
    }
    p->pathSpeed = speed;
    p->pathPosition = speed >= 0.0f ? 0.0f : 1.0f;
    p->pathPositionPrevious = p->pathPosition;
    p->pathScale = scale;
    if (scale < 0.0f) {
        p->pathIndex = -1;
        return;
    }
    p->pathOrientation = orientation;
    p->pathEndAction = endAction;
    if (relative) {
        p->pathXOrigin = m_x;
        p->pathYOrigin = m_y;
    } else {
        const float at = speed < 0.0f ? 1.0f : 0.0f;
        SetPosition(shape->GetX(at), shape->GetY(at));
        p->pathXOrigin = shape->GetX(0.0f);
        p->pathYOrigin = shape->GetY(0.0f);
    }
}

bool CInstance::FollowPath() {
    PathTimelineState* p = m_pPathTimeline;
    if (!p) return false;
    const CPath* shape = PathTable_Get(p->pathIndex);
    if (!shape) return false;
    const float length = shape->GetLength();
    if (length <= 0.0f) return false;

    const float theta = p->pathOrientation * kDegToRad;
    const float sinT = std::sin(theta), cosT = std::cos(theta);
    float px, py, pointSpeed;
    shape->GetPosition(p->pathPosition, &px, &py, &pointSpeed);
    float delta = p->pathSpeed * (pointSpeed / (p->pathScale * 100.0f)) / length;
    // A scale of 0 with a speed of 0 gives 0 / 0: no movement rather than a position of NaN.
    if (!(delta == delta)) delta = 0.0f;
    p->pathPosition = Clamp01(p->pathPosition + delta);

    // The instance stands at the position reached this step; an end action's new position (and
    // origin) takes effect from the next step.
    const float reached = p->pathPosition;
    const float xOrigin = p->pathXOrigin, yOrigin = p->pathYOrigin;
    bool ended = false;
    if (!(reached > 0.0f && reached < 1.0f)) {
        ended = p->pathSpeed != 0.0f;
        const bool atEnd = reached >= 1.0f && p->pathSpeed > 0.0f;
        const bool atStart = reached <= 0.0f && p->pathSpeed < 0.0f;
        if (atEnd || atStart) {
            switch (p->pathEndAction) {
                case 0:
                    p->pathIndex = -1;
                    break;
                case 1:
                    p->pathPosition = atEnd ? 0.0f : 1.0f;
                    break;
                case 2: {
                    const float dx = shape->GetX(1.0f) - shape->GetX(0.0f);
                    const float dy = shape->GetY(1.0f) - shape->GetY(0.0f);
                    const float sx = (sinT * dy + cosT * dx) * p->pathScale;
                    const float sy = (cosT * dy - sinT * dx) * p->pathScale;
                    if (atEnd) {
                        p->pathXOrigin += sx;
                        p->pathYOrigin += sy;
                        p->pathPosition = 0.0f;
                    } else {
                        p->pathXOrigin -= sx;
                        p->pathYOrigin -= sy;
                        p->pathPosition = 1.0f;
                    }
                    break;
                }
                case 3:
                    if (atEnd) {
                        p->pathPosition = 2.0f - reached;
                        p->pathSpeed = -std::fabs(p->pathSpeed);
                    } else {
                        p->pathPosition = -reached;
                        p->pathSpeed = std::fabs(p->pathSpeed);
                    }
                    break;
                default:
                    p->pathPosition = 1.0f;
                    p->pathIndex = -1;
                    break;
            }
        }
    }

    shape->GetPosition(reached, &px, &py, &pointSpeed);
    px -= shape->GetX(0.0f);
    py -= shape->GetY(0.0f);
    const float tx = (cosT * px + sinT * py) * p->pathScale + xOrigin;
    const float ty = (cosT * py - sinT * px) * p->pathScale + yOrigin;
    SetHSpeed(tx - m_x);
    SetVSpeed(ty - m_y);
    if (m_speed != 0.0f) {
        m_speed = 0.0f;
        UpdateHVSpeed();
    }
    SetPosition(tx, ty);
    return ended;
}

void CInstance::SetPathIndex(int32_t value) { PathTimeline()->pathIndex = value; }
void CInstance::SetPathSpeed(float value) { PathTimeline()->pathSpeed = value; }
void CInstance::SetPathScale(float value) { PathTimeline()->pathScale = value; }
void CInstance::SetPathOrientation(float value) { PathTimeline()->pathOrientation = value; }
void CInstance::SetPathEndAction(int32_t value) { PathTimeline()->pathEndAction = value; }
void CInstance::SetPathXOrigin(float value) { PathTimeline()->pathXOrigin = value; }
void CInstance::SetPathYOrigin(float value) { PathTimeline()->pathYOrigin = value; }
void CInstance::SetPathPosition(float value) { PathTimeline()->pathPosition = Clamp01(value); }
void CInstance::SetPathPositionPrevious(float value) {
    PathTimeline()->pathPositionPrevious = Clamp01(value);
}
void CInstance::SetTimelineIndex(int32_t value) { PathTimeline()->timelineIndex = value; }
void CInstance::SetTimelinePosition(float value) { PathTimeline()->timelinePosition = value; }
void CInstance::SetTimelinePrevPosition(float value) { PathTimeline()->timelinePrevPosition = value; }
void CInstance::SetTimelineSpeed(float value) { PathTimeline()->timelineSpeed = value; }

void Command_SetSprite(CInstance* instance, int32_t sprite) {
    if (!Sprite_Exists(sprite)) {
        RaiseRuntimeError("Setting instance to non-existing sprite: %d", sprite);
        return;
    }
    if (instance) instance->SetSpriteIndex(sprite);
}
