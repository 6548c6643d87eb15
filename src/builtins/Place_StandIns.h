// What the planners call in modules not built yet: the place tests of the instance queries and
// the filled rectangle of the primitive drawing, with a recorder for the drawing. See
// src/stand_ins.txt.
#pragma once

#include <cstdint>

class CInstance;

// With the instance placed at (x, y) (and put back): no instance of `object` (-3 any) collides.
bool Command_PlaceEmpty(CInstance* instance, float x, float y, int32_t object);
// The same against solid instances only.
bool Command_PlaceFree(CInstance* instance, float x, float y);
// An instance of the object (or its descendants, or that instance id) would collide.
bool Command_PlaceMeeting(CInstance* instance, int32_t object, float x, float y);

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
using RectangleRecorder = void (*)(float x1, float y1, float x2, float y2, uint32_t colour, bool outline);
void GR_Draw_StandInSetRectangleRecorder(RectangleRecorder recorder);
