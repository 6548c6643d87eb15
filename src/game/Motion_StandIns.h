// Least working forms of what instance motion, image animation and the collision tests call in
// modules not built yet: the sprite table (boxes,
// origins, collision kinds, nine-slice boxes, the precise-mask answers), skeleton state, embedded
// sprite sequences and the path table. Each keeps the interface its module will give; the
// "StandIn" functions fill the tables for tests and go away with the stand-in. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

// ---- spatial index ----
// The real index (InstanceTree_MarkDirty, InstanceTree_Update and the rest).
#include "game/InstanceTree.h"
// The earlier stand-in's name for InstanceTree_UpdateCalls.
int32_t InstanceTree_StandInUpdateCount();

// ---- event dispatch (recording) ----
// The real dispatch is Event_Dispatch; this records every PerformEvent call (before its filters)
// for tests written against the earlier stand-in. Reset starts the recording.
struct PerformEventCall {
    CInstance* self;
    CInstance* other;
    int32_t objectIndex;
    int32_t type;
    int32_t subtype;
};
const std::vector<PerformEventCall>& PerformEvent_StandInCalls();
void PerformEvent_StandInReset();

// ---- embedded sprite sequences ----
struct SequenceSpriteKey {
    float key;     // start in sequence frames
    float length;  // in sequence frames
    int32_t imageIndex;
};
enum SequenceSpeedType : int32_t { SEQ_SPEED_PER_SECOND = 0, SEQ_SPEED_PER_FRAME = 1 };
struct CSequence {
    float length = 0.0f;
    float playbackSpeed = 1.0f;
    int32_t speedType = SEQ_SPEED_PER_FRAME;
    int32_t loopMode = 1;  // 0 once, 1 loop, 2 ping-pong
    bool firstTrackIsSpriteFrames = true;
    std::vector<SequenceSpriteKey> spriteFrames;
};
// The image index that the sprite-frames track shows at a frame.
float CSequenceSpriteFramesTrack_GetFrameAt(const CSequence* sequence, float frame);
// Applies the loop mode at the sequence's ends; finished is set when a "once" sequence ends.
void UpdateHeadPosition(const CSequence* sequence, float* frame, float step, bool* finished);

// ---- sprites ----
enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETAL = 2 };
enum SpriteSpeedType : int32_t { SPRITE_SPEED_PER_SECOND = 0, SPRITE_SPEED_PER_FRAME = 1 };
enum SpriteCollisionKind : int32_t { SPRITE_COLLISION_BOX = 0, SPRITE_COLLISION_PRECISE = 1, SPRITE_COLLISION_ROTATED = 2 };
struct SpriteBox {
    int32_t left, top, right, bottom;
};
struct CSprite {
    int32_t frameCount = 1;
    int32_t kind = SPRITE_BITMAP;
    int32_t speedType = SPRITE_SPEED_PER_FRAME;
    float playbackSpeed = 1.0f;
    CSequence* sequence = nullptr;  // the embedded sequence, none for most sprites
    int32_t skeletonAnimationFrames = 0;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t collisionKind = SPRITE_COLLISION_BOX;
    bool nineSliceEnabled = false;
    // Until masks are loaded, every precise test answers this.
    bool standInPreciseAnswer = true;

    // The box for a scale relative to the position: a nine-slice sprite stretches to its scaled
    // size around the origin.
    SpriteBox GetScaledBBox(float xscale, float yscale) const;
    bool PreciseCollisionPoint(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale, float yscale,
                               float angle, int32_t px, int32_t py) const;
    bool PreciseCollisionRectangle(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale,
                                   float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool PreciseCollisionEllipse(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool PreciseCollisionLine(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale, float yscale,
                              float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
};
// Whether the two precise masks overlap.
bool PreciseCollision(const CSprite* a, int32_t frameA, const SpriteBox& boxA, float xa, float ya, float xscaleA,
                      float yscaleA, float angleA, const CSprite* b, int32_t frameB, const SpriteBox& boxB, float xb,
                      float yb, float xscaleB, float yscaleB, float angleB);
// Precise tests run since the last clear.
int32_t Sprite_StandInPreciseCalls();
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_StandInAdd(const CSprite& sprite);
void Sprite_StandInClear();

// ---- skeleton state ----
struct CSkeletonInstance {
    explicit CSkeletonInstance(const CSprite* sprite) : animationFrames(sprite->skeletonAnimationFrames) {}
    float frame = 0.0f;
    int32_t animationFrames;
    // The pose's box (stand-in: set by tests) and the answer of every skeleton collision.
    bool standInHasBox = false;
    SpriteBox standInBox{0, 0, 0, 0};
    bool standInCollideAnswer = true;

    // Fills the instance box for the current pose; false when it cannot.
    bool GetBoundingBox(int32_t box[4]) const;
    bool CollidePoint(int32_t x, int32_t y) const;
    bool CollideRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideSkeleton(const CSkeletonInstance* other) const;
    bool CollideSprite(const CSprite* sprite, int32_t frame, const SpriteBox& box, float x, float y, float xscale,
                       float yscale, float angle) const;
};
// The instance the skeleton system works for while it computes a box.
extern CInstance* g_SkeletonCurrentInstance;
// The current animation's length in frames.
int32_t CSkeletonInstance_GetAnimationFrames(const CSkeletonInstance* skeleton, const CSprite* sprite);

// ---- paths ----
struct PathPoint {
    float x, y, speed;  // speed in percent
};
// A path through its points in straight segments, positions spread by length.
class CPath {
public:
    explicit CPath(std::vector<PathPoint> points);
    float GetLength() const { return m_length; }
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;

private:
    std::vector<PathPoint> m_points;
    std::vector<float> m_cumulative;
    float m_length = 0.0f;
};
CPath* PathTable_Get(int32_t index);
int32_t PathTable_StandInAdd(std::vector<PathPoint> points);
void PathTable_StandInClear();
