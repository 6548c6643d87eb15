// Sequences and sprite messages as the player calls them: the tables and lookups are the sequence
// library's (SequenceTables.cpp), and so is the binding of event functions (SequenceLoad.cpp); the
// frame update, events and messages are still the least code of src/standins/ (src/stand_ins.txt).
#pragma once

#include <cstdint>

// The sequences step of game preparation: each sequence's event functions (kinds 0 to 6) become
// methods without a bound self in its "event_create" ... "event_async_system" properties, and each
// moment keyframe's first key gets its function as the method in "event" (an unknown name leaves
// -1); the names read at load are freed, so a second run binds no moment again. Always true.
bool Sequence_PrepareEventFunctions();
void Sequence_FreeAll();
// Raises an event on the room's playing sequences before the instances get it.
void SequenceDispatchEvent(int32_t type, int32_t subtype);
void SequenceManagerUpdate();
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
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceTables.h"

// The event types CallSequenceEvent runs (a step event also names its kind: 0 step, 1 begin,
// 2 end).
inline constexpr int32_t kSequenceEventCreate = 0;
inline constexpr int32_t kSequenceEventDestroy = 1;
inline constexpr int32_t kSequenceEventStep = 3;
inline constexpr int32_t kSequenceEventCleanUp = 12;
