// Primitive drawing, as its callers use it until the primitive drawing lands: the filled or
// outlined rectangle, with a recorder tests set to see what would be drawn (src/stand_ins.txt;
// the least code lives in src/standins/GR_Draw_StandIns.cpp).
#pragma once

#include <cstdint>

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
using RectangleRecorder = void (*)(float x1, float y1, float x2, float y2, uint32_t colour, bool outline);
void GR_Draw_StandInSetRectangleRecorder(RectangleRecorder recorder);
