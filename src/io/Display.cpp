#include "io/Display.h"

#include <SDL.h>

#include "gfx/gl/GR_D3D_Device.h"
#include "io/IO.h"

GuiLayer g_GuiLayer;

void TransformToGui(float x, float y, float* guiX, float* guiY) {
    const float* m = g_GuiLayer.windowToGui.m;
    *guiX = x * m[0] + y * m[4] + m[12];
    *guiY = x * m[1] + y * m[5] + m[13];
}

namespace {

constexpr float kDefaultDpi = 96.0f;

// A DPI of 0 or below would make inch distances infinite.
float ScreenDpi(bool vertical) {
    float h = 0.0f, v = 0.0f;
    if ((SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) == 0) return kDefaultDpi;
    if (SDL_GetDisplayDPI(0, nullptr, &h, &v) != 0) return kDefaultDpi;
    const float dpi = vertical ? v : h;
    return dpi > 0.0f ? dpi : kDefaultDpi;
}

}  // namespace

float Display_GetDpiX() { return ScreenDpi(false); }
float Display_GetDpiY() { return ScreenDpi(true); }

// The device's multisample support: bit n set for each n-sample level it offers; 0 before it is
// made.
int32_t IO_DisplayAA() { return GR_D3D_HasDevice() ? int32_t(GR_D3D_GetMultisampleSupport()) : 0; }

// The back buffer is the window-sized screen target the device draws into.
void IO_BackBufferSize(int32_t* width, int32_t* height) {
    const bool device = GR_D3D_HasDevice();
    *width = device ? GR_D3D_GetWindowWidth() : 0;
    *height = device ? GR_D3D_GetWindowHeight() : 0;
}
