// View ports and the window-to-room mappings. Window to room runs without rotation below 0.0001
// degrees, room to window only above 0.01: the two thresholds differ on purpose, as the mapping
// rules have them. A view record that is not in use leaves the outputs as they were, so callers
// preset them.
#include "io/ViewPorts.h"

#include <cmath>

#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"

// Converts points between the window, the application surface, the view ports and the room. A
// window point first loses its letterbox bars and is scaled to surface pixels, then goes through
// one port into its view, either by a camera matrix or by scaling and rotation. The records here
// are shared by all the mappings, and g_ViewPortHost supplies the room, surface and camera through
// callbacks. When several ports could match, candidates are tried from the highest index down and
// the first hit wins.
ViewPortRecord g_ViewPorts[kViewPortRecords];
int32_t g_ViewPortCount = 0;
float g_ViewPortScaleX = 1.0f, g_ViewPortScaleY = 1.0f;

namespace {

bool NoRoom(int32_t*, int32_t*) { return false; }
bool NoView(int32_t) { return false; }
// Reports no surface, which makes ComputeLetterbox return without bars.
void NoSurface(int32_t* w, int32_t* h, bool* enabled) {
    *w = *h = -1;
    *enabled = false;
}
bool False() { return false; }
bool NoCamera(int32_t, float*, float*) { return false; }

// Drops the fraction towards zero, so both 2.9 and 2.1 give 2 and -2.9 gives -2.
int32_t Trunc(float v) { return int32_t(v); }
// In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Round(float v) { return int32_t(std::nearbyintf(v)); }
int32_t RoundD(double v) { return int32_t(std::nearbyint(v)); }

// ox and oy are the thickness of one bar, left or top, and at most one of them is set. aw and ah
// are filled even when `on` is false, since the scaling needs them either way.
struct Letterbox {
    int32_t ox = 0, oy = 0;
    float aw = 0, ah = 0;
    bool on = false;
};

Letterbox ComputeLetterbox() {
    Letterbox box;
    int32_t aw = -1, ah = -1;
    bool thisFrame = false;
    g_ViewPortHost.appSurface(&aw, &ah, &thisFrame);
    box.aw = float(aw);
    box.ah = float(ah);
    // The size tests come before the division below, so a surface with no height cannot be divided
    // by.
    if (!g_ViewPortHost.keepAspect() || !thisFrame || aw <= 0 || ah <= 0) return box;
    box.on = true;
    const float cw = float(g_WindowState.clientWidth), ch = float(g_WindowState.clientHeight);
    const float r = box.aw / box.ah;
    // A client area too tall for the surface gets bars above and below: an 1280 by 720 surface in
    // 1920 by 1200 fills 1080 rows, so oy is (1200 - 1080) / 2 = 60. Otherwise the bars are at the
    // sides: 800 by 400 in 1000 by 400 gives ox 100.
    if (ch > cw / r) {
        box.oy = Trunc((ch - (box.ah / box.aw) * cw) * 0.5f);
    } else {
        box.ox = Trunc((cw - r * ch) * 0.5f);
    }
    return box;
}

// The window point in application-surface pixels, before the port is subtracted.
void WindowToPortSpace(const Letterbox& box, int32_t wx, int32_t wy, int32_t* px, int32_t* py) {
    // Both bars are taken off the display size, leaving the part the surface covers. With display
    // 1920 by 1200, oy 60, a 1280 by 720 surface and scales of 1, window point (960, 600) becomes
    // (640, 360).
    const float dw = float(g_WindowState.displayWidth - 2 * box.ox);
    const float dh = float(g_WindowState.displayHeight - 2 * box.oy);
    *px = Trunc(box.aw / dw / g_ViewPortScaleX * float(wx - box.ox));
    *py = Trunc(float(wy - box.oy) * (box.ah / dh / g_ViewPortScaleY));
}

// Only the first eight records can be candidates. The record is read before the index is tested
// against 8, so callers must pass an index within the array.
bool Candidate(int32_t i) { return g_ViewPorts[i].inUse && i < 8 && g_ViewPortHost.viewOnAppSurface(i); }

bool AnyCandidate() {
    for (int32_t i = 0; i < 8; ++i)
        if (Candidate(i)) return true;
    return false;
}

// Maps through candidate i (outputs written as ViewPort_WindowToRoom writes them) and says
// whether the point hits its port.
bool HitAndMap(const Letterbox& box, int32_t i, int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
    // The outputs are written even on a miss; WindowToRoomCoords relies on this for points outside
    // every port.
    ViewPort_WindowToRoom(i, wx, wy, x, y);
    const ViewPortRecord& v = g_ViewPorts[i];
    if (g_ViewPortHost.newerFormat()) {
        int32_t px = 0, py = 0;
        WindowToPortSpace(box, wx, wy, &px, &py);
        // The left and top edges belong to the port, the right and bottom ones do not, so a point
        // at 640 between ports 0 to 640 and 640 to 1280 hits only the second.
        return v.portX <= float(px) && float(px) < v.portX + v.portW && v.portY <= float(py) && float(py) < v.portY + v.portH;
    }
    // The older format tests the mapped room point against the view's unrotated rectangle instead
    // of testing the port.
    return v.viewX <= float(*x) && float(*x) < v.viewX + v.viewW && v.viewY <= float(*y) && float(*y) < v.viewY + v.viewH;
}

}  // namespace

// Each callback starts as a stub, so the mappings can call them without null checks before a host
// installs its own.
ViewPortHost g_ViewPortHost = {NoRoom, NoView, NoSurface, False, False, NoCamera};

void ViewPortHost_SetDefaults() { g_ViewPortHost = {NoRoom, NoView, NoSurface, False, False, NoCamera}; }

void ViewPorts_Init() {
    for (ViewPortRecord& v : g_ViewPorts) v.inUse = 0;
    g_ViewPortCount = 0;
    // Both application-surface flags belong to graphics; the requested one starts on there.
}

void ViewPort_Set(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                  float viewH, float angle, int32_t surfaceId, int32_t cameraId) {
    if (index < 0 || index >= kViewPortRecords) return;
    ViewPortRecord& v = g_ViewPorts[index];
    // Counts a record only when it was free, so setting the same index twice does not count it
    // twice.
    if (!v.inUse) ++g_ViewPortCount;
    // The record holds the view rectangle before the port, the reverse of the parameter order.
    v = {1, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surfaceId, cameraId};
}

void ViewPort_Clear(int32_t index) {
    if (index < 0 || index >= kViewPortRecords) return;
    // Clearing a free record leaves the count alone, so it cannot go below the number in use.
    if (g_ViewPorts[index].inUse) --g_ViewPortCount;
    g_ViewPorts[index].inUse = 0;
}

void Window_LetterboxOffsets(int32_t* ox, int32_t* oy) {
    const Letterbox box = ComputeLetterbox();
    *ox = box.ox;
    *oy = box.oy;
}

void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    const float cw = float(g_WindowState.clientWidth), ch = float(g_WindowState.clientHeight);
    *x1 = *y1 = 0;
    const Letterbox box = ComputeLetterbox();
    if (!box.on) {
        *x2 = g_WindowState.clientWidth;
        *y2 = g_WindowState.clientHeight;
        return;
    }
    const float r = box.aw / box.ah;
    if (ch > cw / r) {
        // The far edge is measured from the truncated near edge, so an odd spare row goes to the
        // bottom bar: a 1280 by 720 surface in 1920 by 1201 gives y1 60 and y2 1140, with 61 rows
        // below.
        const float h = (box.ah / box.aw) * cw;
        *y1 = Trunc((ch - h) * 0.5f);
        *x2 = g_WindowState.clientWidth;
        *y2 = Trunc(h + float(*y1));
    } else {
        const float w = r * ch;
        *x1 = Trunc((cw - w) * 0.5f);
        *x2 = Trunc(w + float(*x1));
        *y2 = g_WindowState.clientHeight;
    }
}

void ViewPort_WindowToRoom(int32_t i, int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
    if (i < 0 || i >= kViewPortRecords) return;
    const ViewPortRecord& v = g_ViewPorts[i];
    // A port without width or height would be divided by below, so it too leaves the outputs
    // alone.
    if (!v.inUse || v.portW == 0.0f || v.portH == 0.0f) return;
    const Letterbox box = ComputeLetterbox();
    int32_t px = 0, py = 0;
    WindowToPortSpace(box, wx, wy, &px, &py);
    px -= Trunc(v.portX);
    py -= Trunc(v.portY);
    if (g_ViewPortHost.newerFormat()) {
        float viewProj[16], m[16];
        // Without a camera the answer is the point in pixels from the port's corner, with no view
        // applied.
        if (!g_ViewPortHost.camera(v.cameraId, viewProj, m)) {
            *x = px;
            *y = py;
            return;
        }
        // Turns the port into the range -1 to 1, so pixel 320 of a 640-wide port gives 0, which
        // the second matrix carries back to the room. The 0.5 added before truncation rounds
        // positive results to the nearest whole number.
        const float nx = float(px) / v.portW * 2.0f - 1.0f, ny = float(py) / v.portH * 2.0f - 1.0f;
        *x = Trunc(m[0] * nx + m[4] * ny + m[12] + 0.5f);
        *y = Trunc(m[1] * nx + m[5] * ny + m[13] + 0.5f);
        return;
    }
    const float u = float(px) * v.viewW / v.portW, w = float(py) * v.viewH / v.portH;
    if (std::fabs(v.angle) < 0.0001f) {
        *x = Round(v.viewX + u);
        *y = Round(v.viewY + w);
        return;
    }
    // The angle is negated to undo the view's rotation, about the view's centre. With an angle of
    // 90, a point 10 to the right of the centre maps to 10 further along y.
    const double a = double(-v.angle * 3.1415927f / 180.0f);
    const double du = double(u) - double(v.viewW) * 0.5, dv = double(w) - double(v.viewH) * 0.5;
    *x = RoundD(std::cos(a) * du + (double(v.viewX) + double(v.viewW) * 0.5) + std::sin(a) * dv);
    *y = RoundD((double(v.viewY) + double(v.viewH) * 0.5) - std::sin(a) * du + std::cos(a) * dv);
}

void ViewPort_RoomToWindow(int32_t i, float x, float y, int32_t* wx, int32_t* wy) {
    *wx = Round(x);
    *wy = Round(y);
    // The outputs already hold the rounded room point, so every early return from here on answers
    // with that.
    if (i < 0 || i >= kViewPortRecords) return;
    const ViewPortRecord& v = g_ViewPorts[i];
    if (!v.inUse || v.viewW == 0.0f || v.viewH == 0.0f) return;
    if (g_ViewPortHost.newerFormat()) {
        float m[16], inverse[16];
        if (!g_ViewPortHost.camera(v.cameraId, m, inverse)) return;
        // Applies the room-to-view matrix at depth 0; dividing by w below gives -1 to 1, which is
        // then spread over the port. The letterbox bars and the window's scale are not added back.
        const float cx = m[0] * x + m[4] * y + m[12], cy = m[1] * x + m[5] * y + m[13], w = m[3] * x + m[7] * y + m[15];
        *wx = Trunc((cx / w * 0.5f + 0.5f) * v.portW + v.portX);
        *wy = Trunc((cy / w * 0.5f + 0.5f) * v.portH + v.portY);
        return;
    }
    const float du = (x - v.viewX) * v.portW / v.viewW, dv = (y - v.viewY) * v.portH / v.viewH;
    if (std::fabs(v.angle) < 0.01f) {
        *wx = Round(v.portX + du);
        *wy = Round(dv + v.portY);
        return;
    }
    // Rotates after scaling, about the port's centre, with the sign opposite to
    // ViewPort_WindowToRoom.
    const float a = v.angle * 3.1415927f / 180.0f;
    const float hu = du - v.portW * 0.5f, hv = dv - v.portH * 0.5f;
    *wx = Round(std::cos(a) * hu + (v.portW * 0.5f + v.portX) + std::sin(a) * hv);
    *wy = Round((v.portH * 0.5f + v.portY) - std::sin(a) * hu + std::cos(a) * hv);
}

void WindowToRoomCoords(int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
    int32_t roomW = 0, roomH = 0;
    const bool room = g_ViewPortHost.room(&roomW, &roomH);
    const Letterbox box = ComputeLetterbox();
    if (room && AnyCandidate()) {
        for (int32_t i = kViewPortRecords - 1; i >= 0; --i)
            if (Candidate(i) && HitAndMap(box, i, wx, wy, x, y)) return;
        return;  // the outputs hold the mapping through the lowest-numbered candidate
    }
    // With no usable view the whole room is stretched over the area inside the bars: a 640-wide
    // room on a 1280-wide display turns 100 into 50. Without a room the factors stay 1 and only
    // the bars are subtracted.
    float fx = 1.0f, fy = 1.0f;
    if (room) {
        fx = float(roomW) / float(g_WindowState.displayWidth - 2 * box.ox);
        fy = float(roomH) / float(g_WindowState.displayHeight - 2 * box.oy);
    }
    *x = Trunc(float(wx - box.ox) * fx);
    *y = Trunc(float(wy - box.oy) * fy);
}

int32_t WindowToViewPortIndex(int32_t wx, int32_t wy) {
    int32_t roomW = 0, roomH = 0;
    if (!g_ViewPortHost.room(&roomW, &roomH) || !AnyCandidate()) return -1;
    const Letterbox box = ComputeLetterbox();
    for (int32_t i = kViewPortRecords - 1; i >= 0; --i) {
        // Scratch outputs, since only the index is wanted. Unlike WindowToRoomCoords, a point
        // outside every port gives -1 and not the lowest candidate.
        int32_t x = 0, y = 0;
        if (Candidate(i) && HitAndMap(box, i, wx, wy, &x, &y)) return i;
    }
    return -1;
}

int32_t Window_MouseGetX() { return IO_GetRawMouseX(0); }
int32_t Window_MouseGetY() { return IO_GetRawMouseY(0); }

// A record not in use leaves the mapping's outputs untouched: they start at 0 so the answer is
// settled (0) instead of whatever the stack held.
int32_t Window_ViewMouseGetX(int32_t index) {
    int32_t x = 0, y = 0;
    // Both raw coordinates are needed for one result, as in a rotated view each room coordinate
    // depends on both.
    ViewPort_WindowToRoom(index, IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
    return x;
}
int32_t Window_ViewMouseGetY(int32_t index) {
    int32_t x = 0, y = 0;
    ViewPort_WindowToRoom(index, IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
    return y;
}

namespace {
// A device's position in the room (its window position without a room); 0 above device 9.
void ViewsMouse(int32_t device, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (device < 0 || device >= kPointerDevices) return;
    int32_t w = 0, h = 0;
    if (!g_ViewPortHost.room(&w, &h)) {
        *x = IO_GetRawMouseX(device);
        *y = IO_GetRawMouseY(device);
        return;
    }
    WindowToRoomCoords(IO_GetRawMouseX(device), IO_GetRawMouseY(device), x, y);
}
}  // namespace

int32_t Window_ViewsMouseGetX(int32_t device) {
    // Left unset here because ViewsMouse writes 0 to both before any of its returns.
    int32_t x, y;
    ViewsMouse(device, &x, &y);
    return x;
}
int32_t Window_ViewsMouseGetY(int32_t device) {
    int32_t x, y;
    ViewsMouse(device, &x, &y);
    return y;
}
