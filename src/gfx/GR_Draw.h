// Primitive drawing and the drawing state, as their callers use them until those modules land:
// the draw colour, clears, the circle table, vertex formats, text, and the filled or outlined
// rectangle with a recorder tests set to see what would be drawn (src/stand_ins.txt; the least
// code lives in src/standins/).
#pragma once

#include <cstdint>

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
using RectangleRecorder = void (*)(float x1, float y1, float x2, float y2, uint32_t colour, bool outline);
void GR_Draw_StandInSetRectangleRecorder(RectangleRecorder recorder);

void GR_InitCircleTable();
void GR_Draw_Clear(uint32_t colour);
// The current draw colour (alpha << 24 | blue, green, red), the colour of engine primitive vertices
// that name none of their own; GR_SetColour keeps the current alpha.
void GR_SetColour(uint32_t colour);
uint32_t GR_GetColour();
void VertexFormat_FreeAll();
void GR_Text_Shutdown();
