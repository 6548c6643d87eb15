// Sequences and sprite messages as the player calls them: the tables and lookups, the evaluation,
// the event functions and the queues are the sequence library's (SequenceTables.cpp,
// SequenceLoad.cpp, TrackEvaluation.cpp, SequenceEvents.cpp); what walks the room's elements and
// instances is the rooms' (room/Room_SequenceEvents.cpp, room/Room_SequenceUpdate.cpp).
#pragma once

#include <cstdint>

// The sequences step of game preparation: each sequence's event functions (kinds 0 to 6) become
// methods without a bound self in its "event_create" ... "event_async_system" properties, and each
// moment keyframe's first key gets its function as the method in "event" (an unknown name leaves
// -1); the names read at load are freed, so a second run binds no moment again. Always true.
bool Sequence_PrepareEventFunctions();
void Sequence_FreeAll();
// Runs the event function of (type, subtype): the three steps (3; 0 step, 1 begin, 2 end), the
// system event (7, 75) and the broadcast message (7, 76), on every sequence instance of the current
// room's sequence elements, in the room's order, that is neither paused nor finished.
void SequenceDispatchEvent(int32_t type, int32_t subtype);
// The frame update of the current room's sequence elements, in the room's order: each playing
// instance's head moves, its tracks are evaluated, the messages and moments met are queued; then
// the messages are raised and the moments run (a moment's script error leaves as the exception).
// Without a current room nothing happens.
void SequenceManagerUpdate();
// Raise each queued message string as a broadcast message (other event 76) with event_data a map
// {"event_type", "element_id", "message"}: the sequences' "event_broadcast_message" first, then the
// instances that existed before the broadcast. SpriteMessages_Clear empties the sprite queue.
void RaiseSequenceMessages();
void RaiseSpriteMessages();
void SpriteMessages_Clear();

// Sequences and animation curves by name (the lowest index whose name equals the text byte for
// byte, or -1) and by index (whether it exists, its name: null when none).
int32_t Sequence_Find(const char* name);
bool Sequence_Exists(int32_t index);
const char* Sequence_GetName(int32_t index);
int32_t AnimCurve_Find(const char* name);
bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_GetName(int32_t index);

// ---- the sequence manager (sequence/SequenceTables.h) and the event types it runs ----
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceTables.h"
#include "sequence/TrackEvaluation.h"

// The event types CallSequenceEvent runs (a step event also names its kind: 0 step, 1 begin,
// 2 end).
inline constexpr int32_t kSequenceEventCreate = 0;
inline constexpr int32_t kSequenceEventDestroy = 1;
inline constexpr int32_t kSequenceEventStep = 3;
inline constexpr int32_t kSequenceEventCleanUp = 12;
