// What instance motion and image animation call of a sprite's embedded sequence
// (src/sequence/SpriteSequence.cpp). An instance's skeleton is the skeletal layer's
// (skeleton/Skeleton.h). Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MathUtil.h"

// ---- embedded sprite sequences (SpriteSequence.cpp) ----
class CSequence;
class CSequenceSpriteFramesTrack;
class IKeyframeStore;
// The sprite-frames track at the head of the sequence's track list (the track read last), or null
// when the head is another kind of track or there is none.
CSequenceSpriteFramesTrack* Sequence_HeadSpriteFrames(const CSequence* sequence);
// That track's keyframes (the store at the end of its link chain), or null.
IKeyframeStore* Sequence_SpriteFramesStore(const CSequence* sequence);
// Whether the head of the sequence's track list is a sprite-frames track with keyframes.
bool Sequence_HasSpriteFrameKeys(const CSequence* sequence);
// The sequence frame that shows image index i (a sequence with sprite-frame keys): the keyframe
// at PositiveFmod(i, key count) truncated, its frame plus the fraction times its length.
float Sequence_FrameForImage(const CSequence* sequence, float imageIndex);
// The image index of the first key of the head track's keyframe that holds the frame
// (FindKeyframeAt with the sequence's length); -1 when none holds it.
float Sequence_SpriteKeyAt(const CSequence* sequence, float frame);
