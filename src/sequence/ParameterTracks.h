// Parameter tracks: the real and colour children of a track that drive one property of its
// evaluation node each (position, scale, rotation, origin, colours, gain, pitch, falloff, image
// speed and index, width, height), chosen by the child's subType. A parameter track keeps its
// keyframes as rows of samples, one row per channel, built lazily and rebuilt only when its
// keyframe store reports a change (checked at most once per value of the change counter); a
// value is a bisection over a row. The parameter pass reads every child of a track into the
// track's node, honouring creation-only children through the node's creation and set masks.
// Main thread only.
#pragma once

#include <cstdint>

#include "sequence/SequenceObjects.h"

// The property a parameter track drives.
enum TrackSubType : int32_t {
    kSubTypeNone = 0,
    kSubTypeGain = 5,
    kSubTypePitch = 6,
    kSubTypeFalloff = 7,
    kSubTypeRotation = 8,
    kSubTypeBlendAdd = 9,
    kSubTypeBlendMultiply = 10,
    kSubTypeMask = 12,
    kSubTypeSubject = 13,
    kSubTypePosition = 14,
    kSubTypeScale = 15,
    kSubTypeOrigin = 16,
    kSubTypeImageSpeed = 17,
    kSubTypeImageIndex = 18,
    kSubTypeImageAngle = 19,
    kSubTypeImageBlend = 20,
    kSubTypeWidth = 22,
    kSubTypeHeight = 23,
};

// Sets the track's subType from its name (letter case ignored; no name or another name: 0).
void TrackSubTypeFromName(CSequenceBaseTrack* track);

// A new {0, 0} sample at the end of the track's row (the row must exist).
CurveSample* ParameterRow_Append(CSequenceParameterTrack* track, int32_t row);

// Appends the samples of the curve's channel to the track's row, mapped onto a keyframe: x onto
// [start, start + span], y times the value scale.
void CurveChannelToRow(CAnimCurve* curve, CSequenceParameterTrack* track, int32_t curveChannel, int32_t row,
                       float start, float span, float valueScale);

// GetValue of the last track of the link chain from `track` (false when that is no parameter
// track).
bool GetLinkedValue(CSequenceBaseTrack* track, int32_t channel, float time, float length, void* out);

// The parameter pass of one track at the head: every enabled real and colour child writes its
// property into the node. inheritedMask: the parent node's (~setMask | creationMask), all bits
// set for a node without a parent.
void EvaluateParameterTracks(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                             uint32_t inheritedMask);
