// How a playing sequence talks to the game: its event functions (the "event_*" properties of the
// sequence, called with the sequence instance as self and other), the moments and messages its
// head passes, collected into three queues during a step, and the raising of the messages as
// broadcasts (src/room/Room_SequenceEvents.cpp, which reaches the room's elements and instances).
// The queues keep what they hold alive until emptied: a broadcast handler or a moment may destroy
// sequences, replace keyframes or run the collector. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "sequence/SequenceObjects.h"

// One queued keyframe: a message keyframe with the element (or sprite message) id, or a moment
// keyframe with the sequence instance that met it.
struct SequenceQueueEntry {
    KeyframeBase* keyframe = nullptr;
    int32_t id = -1;
    CSequenceInstance* instance = nullptr;
};
extern std::vector<SequenceQueueEntry> g_SequenceMessageQueue;
extern std::vector<SequenceQueueEntry> g_MomentQueue;
extern std::vector<SequenceQueueEntry> g_SpriteMessageQueue;

// The name of the event function of (type, subtype) as CallSequenceEvent (dispatch false) or
// SequenceDispatchEvent (dispatch true) builds it; null for any other pair.
const char* SequenceEventName(int32_t type, int32_t subtype, bool dispatch);

// Calls the sequence's property `name` when it holds a function: unbound, the instance as self and
// other, no arguments, the result dropped. Anything else (the -1 of an unbound event) is skipped.
void Sequence_CallEventFunction(CSequenceInstance* instance, const char* name);

// The keyframes of the sequence's message (moment) store that the instance's head met in its last
// move, appended in the order met with the element id (the instance).
void Sequence_QueueMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
void Sequence_QueueMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);

// The head's step per game frame: the playback speed, per second (type 0) divided by fps, scaled
// by a factor other than 0.
float StepPerFrame(const CSequence* sequence, double fps, float factor);

// The message keyframes of a sprite's embedded sequence met from `from` to `to`, appended with the
// id. speedFactor multiplies the step when not 0: the step is the distance the head moves in a
// frame, which tells a ping-pong head's bounce from a straight move.
void Sprite_QueueSequenceMessages(const CSequence* sequence, int32_t id, double fps, float speedFactor,
                                  float direction, float from, float to);

// The messages the image animation of a sprite's embedded sequence met: the head moved `speed`
// times the sequence's step (the image speed times the shower's own factor, signed) from `from`
// to `to` and now runs in `direction`. The step counts the playback speed once, its factor being
// the speed's size. A head that stands or jumped (a script moved it) meets none.
void Sprite_QueueAnimationMessages(const CSequence* sequence, int32_t id, double fps, float speed, float direction,
                                   float from, float to, bool jump);

// Runs the queued moments in order: each moment key's "event" function, unbound, with the entry's
// sequence instance as self and other.
void Sequence_RunMoments();
