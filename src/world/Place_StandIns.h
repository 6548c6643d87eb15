// The place tests of the instance queries, as the planners call them, until the instance
// queries land (src/stand_ins.txt). They live with the instances they test, not among the
// stand-ins, because they call the world.
#pragma once

#include <cstdint>

class CInstance;

// With the instance placed at (x, y) (and put back): no instance of `object` (-3 any) collides.
bool Command_PlaceEmpty(CInstance* instance, float x, float y, int32_t object);
// The same against solid instances only.
bool Command_PlaceFree(CInstance* instance, float x, float y);
// An instance of the object (or its descendants, or that instance id) would collide.
bool Command_PlaceMeeting(CInstance* instance, int32_t object, float x, float y);
