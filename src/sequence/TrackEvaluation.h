// Evaluating a sequence instance's tracks at its head into a tree of evaluation nodes: each track
// that is evaluated keeps a node (reused by position from pass to pass) with its parameter values,
// its local matrix and what the track drives (sprite, nested sequence, voice, game instance).
// Transforms compose from the root down; colour, gain, pitch, falloff and image values are
// inherited by the children. Audio tracks start, stop and steer their voices; instance tracks
// place and show their instances; sequence tracks recurse into the nested sequence at its local
// time. The room drawing draws the tree. Defined with the rooms (room/Room_TrackEvaluation.cpp):
// it places the instances the tracks drive and reads their sprites. Main thread only.
#pragma once

#include <cstdint>

#include "sequence/SequenceObjects.h"

// What the evaluation reads of the layer element that plays the instance (the room fills it).
struct SequenceElementState {
    int32_t id = -1;
    uint32_t changedFlags = 0;  // 0x4000 position, 0x8000 scale, 0x80000 angle changed by a script
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1.0f;
    float layerX = 0.0f, layerY = 0.0f;
    double fps = 30.0;  // the game's measured frame rate
};

// matrix = matrix x T(-xorigin, -yorigin) S(scalex, scaley) R(rotation) T(posx, posy) (row vectors).
void BuildTrackTransform(float matrix[16], float posx, float posy, float scalex, float scaley, float rotation,
                         float xorigin, float yorigin);

// Evaluates the sibling list from `first` into the nodes at `cursor` (the instance's activeTracks
// or a node's firstChildNode). parentObject: the sequence instance at the top level, the parent
// node below; world: the parent's accumulated transform (restored on return); parentTrack null at
// the top level. `force` re-runs the parameter pass even where the head stands still. The caller
// has pushed the sequence on the track-path stack.
void EvaluateTracks(const SequenceElementState& element, CSequence* sequence, CSequenceInstance* instance,
                    TrackEvalNode** cursor, KQObjectBase* parentObject, float world[16],
                    CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previousHead,
                    float direction, bool force);

// Position, angle and scales of a world matrix as an instance takes them; `rotation` (the node's)
// tells a mirrored matrix's x flip from its y flip.
struct TrackPlacement {
    float x, y, angle, xscale, yscale;
};
TrackPlacement DecomposeTrackMatrix(const float world[16], float rotation);

// The local time of a nested sequence: t placed by `UpdateHeadPosition` under its loop mode and
// length (ping-pong also sets the direction), as the drawing places it.
float NestedSequenceTime(const CSequence* nested, float t, float* direction);
