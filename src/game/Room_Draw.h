// Room drawing through views, once per frame from the drawing stage: the application surface's
// upkeep, the pre-draw event, the room through each visible view (camera or 2D view, viewport,
// the view's surface) or once through the whole room, the post-draw event, the application
// surface onto the back buffer (letterboxed when the aspect is kept), the GUI events in window
// space and the cursor sprite. DrawTheRoom draws the room for one view set-up: layer by layer in
// newer-format games, else the legacy backgrounds, then instances, legacy tiles and particle
// systems merged by depth, then the foreground backgrounds. Also the view update before the
// views are drawn, background scrolling, the GUI transform and the back buffer's size from the
// room. It lives with the runner because the application surface, the cursor and the view index
// are run globals. Main thread only.
#pragma once

#include <cstdint>

#include "gfx/GR_Frame.h"

struct CRoom;
struct CLayer;
struct Matrix;

extern float g_ViewScaleX, g_ViewScaleY;
// The room-space rectangle being drawn; every draw of a view reads it for culling.
extern GRIntRect g_VisibleArea;
// Time spent in view clears and in leaving the application surface (microseconds).
extern int64_t g_RenderTargetTime;

void DrawRoom();
void DrawTheRoom(const GRIntRect& area);
void Room_DrawLayers(const GRIntRect& area);
void Room_DrawInstancesByDepth(const GRIntRect& area);
void Room_DrawInstancesWithParticles();
void Room_PerformDrawEvent(const GRIntRect& area, int32_t type, int32_t subtype);
bool Room_PerformDrawEventWithClear(const GRIntRect& area, int32_t type, int32_t subtype, bool clear);
void Room_UpdateViews();
// The view-port records 0..7 of the frame and the port scales (application surface over the box
// around the visible ports).
void Room_UpdateViewPorts(CRoom* room);
// The cursor sprite at the mouse position in window pixels (none for a missing sprite).
void Room_DrawCursor(int32_t sprite, int32_t frame, int32_t backBufferWidth, int32_t backBufferHeight);
void Room_ScrollBackgrounds(CRoom* room);
void Room_SortTilesByDepth(CRoom* room);
void Room_SetWindowSizeFromRoom();

// ---- the GUI ----
struct GUIMatrices {
    float scaleX, scaleY, offsetX, offsetY;
};
// The GUI view matrix, its inverse, scales and offsets, and the GUI visible area.
void Room_BuildGUIMatrices(Matrix* view, Matrix* inverse, GUIMatrices* out, GRIntRect* area);
void Room_ApplyGUIView();
void Room_RestoreGUIProjection();
// display_set_gui_size and display_set_gui_maximise (an unset offset is 2147483648.0).
void Room_SetGUISize(int32_t width, int32_t height);
void Room_SetGUIMaximise(float xScale, float yScale, float xOffset, float yOffset);
// The GUI state back to its start (the scales 1, sizes -1, offsets unset).
void Room_ResetDrawState();
// The GUI's inverse matrix of the last GUI stage (window points into GUI space).
const Matrix& Room_GUIInverse();

void Room_DrawAppSurfaceLetterboxed(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                    bool resetStates);
// surface_resize of the application surface: applied by the next frame's upkeep.
void Room_RequestAppSurfaceResize(int32_t width, int32_t height);
