/*
 * Tries an SDL box first and falls back to standard error; the headless flag and caption are read
 * at each call, so setters affect only later boxes.
 */
#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool s_headless = false;

// Built on first use, so static objects of other files can set it before main.
std::string& Caption() {
    static std::string caption;
    return caption;
}
}  // namespace

void MessageBox_SetHeadless(bool headless) { s_headless = headless; }
bool MessageBox_IsHeadless() { return s_headless; }
void MessageBox_SetCaption(const std::string& caption) { Caption() = caption; }
const std::string& MessageBox_GetCaption() { return Caption(); }

bool MessageBox_HasDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // These drivers show no window, so they outrank a set DISPLAY.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void GR_D3D_BeforeMessageBox() {}

int ShowMessageBox(const char* utf8Text) {
    const char* text = utf8Text ? utf8Text : "";
    GR_D3D_BeforeMessageBox();
    if (!s_headless && MessageBox_HasDisplay()) {
        // Non-zero means SDL failed to show the box; the text then still reaches standard error
        // below.
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, Caption().c_str(), text, nullptr) == 0)
            return kMessageBoxOk;
    }
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    return kMessageBoxOk;
}
