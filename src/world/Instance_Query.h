// The questions scripts ask about the instances of a target: which instance lies at a point or
// overlaps a shape, would the caller meet something at another position, which instance is
// nearest or furthest, how many there are. Targets here are -3 (the room's active list), an object
// index (its own and its descendants' instances) or an instance id; callers resolve -1 and -2.
// Dead and deactivated instances never answer. Without a list a shape query answers the first
// instance found; with one every instance found is appended (as a pointer value) and the answer is
// none. The rectangle, line and place queries search the spatial index when its preparation
// chooses it, the others walk the instances. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CDS_List;

// The caller of a builtin that acts on it, as an instance (Instance_Of); for a struct or none
// raises "current self is not an instance" and answers null (also when the error is suppressed).
CInstance* Instance_RequireSelf(CInstance* self);

// ---- shapes (not-self: the caller is never found) ----
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notSelf,
                                  CDS_List* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notSelf, CDS_List* list);
// The ellipse inscribed in the rectangle (a circle passed as its bounding square).
CInstance* Command_CollisionCircle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                   bool precise, bool notSelf, CDS_List* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notSelf, CDS_List* list);
// Precise point tests that may answer any instance, the caller included.
CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list);
bool Command_PositionMeeting(float x, float y, int32_t target);
// The same at the whole pixel (x, y) through the index when its preparation chooses it, else
// Command_PositionMeeting; false when nothing can match.
bool Command_PositionMeetingPixel(int32_t x, int32_t y, float exactX, float exactY, int32_t target);

// ---- the caller moved to (x, y) for the test and put back ----
// The caller ends with its old position, box and index entry.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// True (free) when no instance of the target would meet the caller there; true without a room.
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// True (free) when no solid instance would meet the caller there; true while no index exists.
bool Command_PlaceFree(CInstance* self, float x, float y);

// ---- distance and count (-3 or an object; an id answers none) ----
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// An object's count includes instances changing into it and being reactivated in this step, not
// those changing away.
int32_t Command_InstanceNumber(int32_t target);
