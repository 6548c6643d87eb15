// The view ports of the frame being drawn and the mappings between window (client) pixels and
// room coordinates through them. The application surface is scaled into the window, with bars
// when its aspect ratio is kept; each of up to eight room views draws into a port rectangle of
// the surface. Mappings made between frames use the records of the last frame drawn. Arithmetic
// is single precision as the mapping rules give it, so results match to the pixel. Main thread
// only.
#pragma once

#include <cstdint>

inline constexpr int32_t kViewPortRecords = 32;

struct ViewPortRecord {
    uint8_t inUse;
    float viewX, viewY, viewW, viewH;
    float portX, portY, portW, portH;
    float angle;
    int32_t surfaceId;
    int32_t cameraId;
};
extern ViewPortRecord g_ViewPorts[kViewPortRecords];
extern int32_t g_ViewPortCount;
// The application surface's size over the box around all visible ports (1 after room start).
extern float g_ViewPortScaleX, g_ViewPortScaleY;

// What the mappings read that others own.
struct ViewPortHost {
    bool (*room)(int32_t* width, int32_t* height);  // false without a current room
    bool (*viewOnAppSurface)(int32_t view);          // the room's view is visible, surface -1
    // The application surface's size (-1 until it exists) and this frame's enabled flag.
    void (*appSurface)(int32_t* width, int32_t* height, bool* enabledThisFrame);
    bool (*keepAspect)();
    bool (*newerFormat)();
    // The camera's matrices (rebuilt when dirty); false without a camera of that id.
    bool (*camera)(int32_t id, float viewProj[16], float invViewProj[16]);
};
extern ViewPortHost g_ViewPortHost;
void ViewPortHost_SetDefaults();

void ViewPorts_Init();
void ViewPort_Set(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                  float viewH, float angle, int32_t surfaceId, int32_t cameraId);
void ViewPort_Clear(int32_t index);

// The letterbox offsets every mapping starts from.
void Window_LetterboxOffsets(int32_t* ox, int32_t* oy);
void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
void ViewPort_WindowToRoom(int32_t index, int32_t wx, int32_t wy, int32_t* x, int32_t* y);
void ViewPort_RoomToWindow(int32_t index, float x, float y, int32_t* wx, int32_t* wy);
void WindowToRoomCoords(int32_t wx, int32_t wy, int32_t* x, int32_t* y);
int32_t WindowToViewPortIndex(int32_t wx, int32_t wy);

int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
int32_t Window_ViewMouseGetX(int32_t index);
int32_t Window_ViewMouseGetY(int32_t index);
int32_t Window_ViewsMouseGetX(int32_t device);
int32_t Window_ViewsMouseGetY(int32_t device);
