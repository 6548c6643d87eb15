// Playing a sequence: the head arithmetic of the loop modes, the keyframe range query of one
// track, and the track-path stack that names what a sequence instance made for a nested track.
// Main thread only.
#pragma once

#include <cstdint>

#include "sequence/SequenceObjects.h"

// Applies the sequence's loop mode (0 once, 1 loop, 2 ping-pong) to an advanced head. `finished`
// is always written (true only when a play-once head reaches the end it moves to); `wrapped` is
// only ever set, so callers clear it first. Ping-pong sets the direction from the bounce count's
// parity. Another loop mode or a null sequence changes nothing, not even `finished`.
void UpdateHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);

// The keyframes of the track (the last of its link chain) met between two heads of the sequence
// played at `scale` times its speed; false when the track or sequence is missing or none met.
bool SequenceTrack_FindKeysInRange(float to, float from, float direction, float scale, CSequenceBaseTrack* track,
                                   const CSequence* sequence, int32_t starts[2], int32_t ends[2]);

// ---- the track-path stack ----
// The objects being walked, from the sequence down; a copy keys a sequence instance's maps. The
// objects on it, and the sequence instances a walk holds, are roots of the collector while there.
void TrackPathStack_Push(KQObjectBase* object);
// Lowers the count by one, never below 0.
void TrackPathStack_Pop();
int32_t TrackPathStack_Count();
// Drops the entries above `count` (a walk's exit, however it ends).
void TrackPathStack_Truncate(int32_t count);
bool TrackPathStack_Contains(const KQObjectBase* object);
TrackPath TrackPathStack_Copy();

// Keeps the stack as it was and the sequence instance (with its sequence) alive while a walk runs
// create events: the walk's pushes are undone whatever way it leaves.
class SequenceWalkScope {
public:
    explicit SequenceWalkScope(CSequenceInstance* instance);
    ~SequenceWalkScope();
    SequenceWalkScope(const SequenceWalkScope&) = delete;
    SequenceWalkScope& operator=(const SequenceWalkScope&) = delete;

private:
    int32_t m_count;
    CSequenceInstance* m_instance;
};
