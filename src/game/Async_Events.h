// The asynchronous stage of the frame: the platform's pollers, then one walk of the request list
// under "HttpMutex" and "DsMutex" (in that order), holding both while the events' scripts run:
// a download in progress raises its progress event (62) and stays; a finished record is taken
// off the list, builds its map into async_load, raises its subtype, has that map destroyed, is
// cleaned up and deleted, and the walk starts again at the head, so an event posted by an event
// arrives in the same frame. Each record is polled, and raises its progress event, once per
// stage however often the walk restarts. async_load is -1 outside an event. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kAsyncSubtypeFirst = 60;
inline constexpr int32_t kAsyncSubtypeLast = 75;
inline constexpr int32_t kAsyncSubtypeHttp = 62;

// The stage (the frame step's asynchronous stage).
void ProcessAsyncEvents();
// Raises other event (7, subtype) for a subtype from 60 to 75 other than 65: the room's sequences
// first, then every instance whose object has the event, in one event pass, also while a room
// change waits. Any other subtype does nothing.
void PerformAsyncEvent(int32_t subtype);
