// Surfaces: render-target textures addressed by small integer ids, which scripts and the engine
// create, draw into (as the target of one of four colour slots), draw like images, read back,
// resize and free. Ids come from a counter that runs ahead and never reuses an id while running.
// The surface stack saves the drawing set-up (viewport, view, camera matrices, sprite culling,
// the four target ids) at each slot-0 target change and restores it on reset; at most 17 entries,
// and at most 8 of them may change the render target. The application surface is one of the
// surfaces: its size is kept apart from its record. Main thread only.
#pragma once

#include <cstdint>

class TBitmap;

struct Surface {
    int32_t id;
    int32_t textureId;  // -1 while it has none
    int32_t width, height;
};

inline constexpr uint32_t kNoAppSurface = 0xFEEEDEADu;

// The application surface: its id (kNoAppSurface: none) and the size room drawing gave it.
struct AppSurfaceSize {
    int32_t id = int32_t(kNoAppSurface);
    int32_t width = -1, height = -1;
};
extern AppSurfaceSize g_AppSurface;

// While the GUI events run, a reset that empties the stack restores the GUI projection through
// this hook (room drawing installs it).
extern bool g_DrawingGUI;
extern void (*g_RestoreGUIProjection)();

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
bool GR_Surface_Exists(int32_t id);
Surface* GR_Surface_Get(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
void GR_Surface_Free(int32_t id, bool force);
void GR_Surface_FreeAll();
// Calls `visit` for every surface, bucket by bucket in map order.
void GR_Surface_ForEach(void (*visit)(const Surface& surface, void* user), void* user);
Surface* GR_Surface_FreeTexture(int32_t id);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
// width x height 32-bit pixels (format 7) from the surface; null without a device or surface.
TBitmap* GR_Surface_GetPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// Gives buffers (buffer_get_surface, buffer_set_surface) the surfaces; vertex buffers stay theirs.
void GR_InstallBufferSurfaceHost();
bool GR_Surface_SetTarget(int32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetExt(int32_t slot);
bool GR_Surface_IsTarget(int32_t id);
// Entries on the surface stack.
int32_t GR_Surface_StackDepth();
// The table and the counter back to start (tests; the surfaces must be freed first).
void GR_Surface_ResetTable();

void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha);
