// Untextured shapes in the current draw colour (points, lines, thick lines, rectangles,
// triangles, circles, ellipses, rounded rectangles, arrows, buttons, health bars), screen
// clears, the draw colour and alpha, the circle table, and the primitives scripts build vertex by
// vertex. Shapes write straight into the batch with the white texture, so consecutive shapes of
// one kind share a draw call; z is the draw depth. Shapes add (1, 1) to the coordinates as each
// states below, as the drawing builtins have always placed them. Colours are 0xBBGGRR; a
// colour-taking form puts the draw alpha over its colours. Main thread only.
#pragma once

#include <cstdint>

struct TexturePageEntry;

// ---- draw colour and alpha ----
// The draw colour holds the draw alpha in its top byte; it starts opaque black.
void GR_SetColour(uint32_t colour);
uint32_t GR_GetColour();
// Alpha clamped to 0..1, stored as the integer part of alpha x 255.
void GR_SetAlpha(float alpha);
float GR_GetAlpha();
uint32_t GR_GetAlphaByte();
uint32_t GR_MakeColour(int32_t red, int32_t green, int32_t blue);
// The game's default draw colour ("@@DrawColour" of the options; 0xFFFFFFFF without it). Setting
// it also makes it the current colour; the reset brings the current colour back to it (under the
// draw alpha).
void GR_SetDefaultColour(uint32_t colour);
uint32_t GR_GetDefaultColour();
void GR_ResetColour();

// ---- circle table ----
void GR_InitCircleTable();  // precision 24
// At least 4; below 65 rounded down to a multiple of 4, else 64.
void GR_SetCirclePrecision(int32_t precision);
int32_t GR_GetCirclePrecision();

// ---- clears ----
// Colour (as given, alpha in the top byte), depth 1.0 and stencil 0 of the current targets.
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);

// ---- shapes ----
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Colours of the top-left, top-right, bottom-right and bottom-left corners.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline);
void GR_Draw_Circle(float x, float y, float radius, bool outline);
void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t rim, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float xRadius, float yRadius, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xRadius, float yRadius, uint32_t centre,
                             uint32_t rim, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// Direction 0 fills from the left, 1 from the right, 2 from the top, 3 from the bottom.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                       uint32_t middle, uint32_t maximum, int32_t direction, bool showBack, bool showBorder);

// ---- primitives built by scripts ----
inline constexpr int32_t kPrimitiveMaxVertices = 1001;
// Kind 1 point list .. 6 triangle fan. A texture id: -1 untextured; any other id that names no
// texture raises "Illegal texture supplied." and leaves the primitive untextured.
void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture);
// A texture page entry: its page, with texture coordinates mapped onto the entry.
void GR_Draw_PrimitiveBegin(int32_t kind, TexturePageEntry* entry);
// Beyond 1001 held vertices a vertex is ignored. Plain vertices take the draw colour; the
// colour forms take their own alpha.
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Submits the whole primitives the held vertices make; they stay held until the next begin.
void GR_Draw_PrimitiveEnd();
// Texture coordinates given for a page entry, mapped onto its page.
void GR_Primitive_MapUV(float* u, float* v);
