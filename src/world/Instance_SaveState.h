// The instance record of saved games: an instance's engine fields, its optional path and timeline
// record, its layer id and its variables, written as typed buffer values back to back. Reading
// stages the whole record before it touches the instance, so a cut or damaged record leaves the
// instance as it was. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class IBuffer;

// Recomputes a dirty bounding box (telling the spatial index when it holds the instance), then
// writes the record; false when the buffer refused a write.
bool CInstance_SaveState(CInstance* instance, IBuffer* buffer);
// Reads a record into an instance the room has made. The object link is made only when asked for
// and the loaded flags do not mark the instance deactivated. False (the instance untouched) when
// the record is cut short or malformed.
bool CInstance_LoadState(CInstance* instance, IBuffer* buffer, bool linkToObject);
