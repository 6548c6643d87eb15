// Least working forms of what instance motion and image animation call in modules not built yet:
// the spatial index's dirty queue, event dispatch, the sprite table, skeleton state, embedded
// sprite sequences and the path table. Each keeps the interface its module will give; the
// "StandIn" functions fill the tables for tests and go away with the stand-in. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

// ---- spatial index ----
// Counts the calls; the index itself batches the work.
void InstanceTree_MarkDirty(CInstance* instance);
int32_t InstanceTree_StandInDirtyCount();

// ---- event dispatch ----
// Records each call (PerformEventSafe of the frame step forwards here).
struct PerformEventCall {
    CInstance* self;
    CInstance* other;
    int32_t objectIndex;
    int32_t type;
    int32_t subtype;
};
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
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
struct CSprite {
    int32_t frameCount = 1;
    int32_t kind = SPRITE_BITMAP;
    int32_t speedType = SPRITE_SPEED_PER_FRAME;
    float playbackSpeed = 1.0f;
    CSequence* sequence = nullptr;  // the embedded sequence, none for most sprites
    int32_t skeletonAnimationFrames = 0;
};
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_StandInAdd(const CSprite& sprite);
void Sprite_StandInClear();

// ---- skeleton state ----
struct CSkeletonInstance {
    explicit CSkeletonInstance(const CSprite* sprite) : animationFrames(sprite->skeletonAnimationFrames) {}
    float frame = 0.0f;
    int32_t animationFrames;
};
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
