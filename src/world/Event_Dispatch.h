// Event dispatch: every event that reaches an instance goes through PerformEvent, which applies
// the pending-room-change filters, the nesting limit (32) and keeps the current event (type,
// subtype, owning object) for the scripts and the error headers. Beside it the per-event object
// lists: for each (type, subtype) the ascending indices of the objects that answer it, so a stage
// visits only those objects and only their own instances (the event pass). Invariant: the depth
// and the current event are back to their old values when an event ends, thrown out of or not.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/Instance.h"

class CInstance;
struct CEvent;

inline constexpr int32_t kEventNestingLimit = 32;
inline constexpr int32_t kEventListTypes = 15;     // types 0 to 14
inline constexpr int32_t kEventListSubtypes = 256;

// The run-wide event pass counter (g_EventPassCounter) lives with the instances, which are
// stamped with it when made (runtime/Instance.h).
// Events running inside each other now.
extern int32_t g_EventNestingDepth;
// The scripts' argument_relative value; false while an event's code runs.
extern bool g_ArgumentRelative;

// The current event (event_type, event_number, event_object and the error headers). Kept in the
// machine's error site so that a runtime error names the event it happened in.
int32_t Event_CurrentType();
int32_t Event_CurrentSubtype();
int32_t Event_CurrentObject();

// Runs the event (type, subtype) of the object with that index on self.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with the instance's own object; an exception that leaves the event ends the
// process through the unhandled-exception report. Returns false for a missing instance.
bool PerformEventSafe(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// PerformEvent on every live instance of the room's active list (no room change pending).
void PerformEventAll(int32_t type, int32_t subtype);
// PerformEvent without the room check and the pending-change filters (asynchronous events).
void PerformEventUnchecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// Runs the event's code with argument_relative false, restored afterwards.
void Event_Run(CEvent* event, CInstance* self, CInstance* other);

// How an event's code runs: the machine's checked execution unless replaced (tests script the
// events' effects through it).
using EventCodeRunner = void (*)(CEvent* event, CInstance* self, CInstance* other);
void Event_SetCodeRunner(EventCodeRunner runner);  // null: the machine
// Called at the entry of every PerformEvent, before any filter; null (the default) for none.
using EventDispatchObserver = void (*)(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                                       int32_t subtype);
void Event_SetDispatchObserver(EventDispatchObserver observer);

// ---- per-event object lists ----
struct EventObjectList {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* items = nullptr;
};
// Every list rebuilt (types 0, 1, 14 subtype 0; the bounded subtypes of the others; collision
// lists cleared), then the collision pairs.
void Object_BuildEventLists();
// Clears the 256 counts of the type and fills subtypes 0 to bound.
void Object_BuildEventList(int32_t type, int32_t bound);
void Object_FreeEventLists();
// The list of (type, subtype); an empty list outside the table.
const EventObjectList& EventList_Get(int32_t type, int32_t subtype);
// Shutdown's name for Object_FreeEventLists.
void EventLists_Free();

// ---- instance creation step ----
// The counter's value when the instance was made (stamped by its constructor).
inline uint64_t Instance_GetCreationStep(const CInstance* instance) { return instance->m_creationStep; }

// ---- the event pass ----
// Walks list (type, subtype) for pass value `pass`: each listed object's own instances in link
// order, skipping dead, deactivated and those made after the pass began. The list is read by
// index on every turn, so an event that rebuilds the lists does not leave the walk on freed
// memory; the next node is taken before the call.
using EventPassVisitor = void (*)(CInstance* instance, void* user);
void EventPass_Walk(uint64_t pass, int32_t type, int32_t subtype, EventPassVisitor visit, void* user);
template <class Call>
void EventPass_Walk(uint64_t pass, int32_t type, int32_t subtype, Call& call) {
    EventPass_Walk(pass, type, subtype, [](CInstance* instance, void* user) { (*static_cast<Call*>(user))(instance); },
                   &call);
}
// One whole pass: takes V and raises the counter.
template <class Call>
void EventPass_Run(int32_t type, int32_t subtype, Call call) {
    const uint64_t pass = g_EventPassCounter++;
    EventPass_Walk(pass, type, subtype, call);
}

// One whole pass performing the event on every instance that answers it: what EventPass_Run with
// PerformEventSafe(instance, instance, type, subtype) does, each object's event looked up once
// for its instances (again after an event table changed) and their runs made from one set-up.
void EventPass_Perform(int32_t type, int32_t subtype);

// ---- the with-block host of the machine ----
// Installs the room and id lookups the with-block reads and the game's instance iteration.
void Event_InstallWithHost();
