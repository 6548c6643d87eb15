#include "debug/DebugOverlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

uint32_t g_DebugOverlayFlags = 0;
float g_DebugOverlayLineHeight = 14.0f;
DebugOverlayDrawer g_DebugOverlayDrawer;

void DebugOverlay_BeginDraw() {
    if (g_DebugOverlayDrawer.beginDraw) g_DebugOverlayDrawer.beginDraw();
}

void DebugOverlay_EndDraw() {
    if (g_DebugOverlayDrawer.endDraw) g_DebugOverlayDrawer.endDraw();
}

void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour) {
    if (g_DebugOverlayDrawer.drawRect) g_DebugOverlayDrawer.drawRect(x, y, width, height, colour);
}

float DebugOverlay_TextWidth(const char* text, size_t length) {
    return g_DebugOverlayDrawer.textWidth && text ? g_DebugOverlayDrawer.textWidth(text, length) : 0.0f;
}

float DebugOverlay_DrawTextShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...) {
    if (!format) return 0.0f;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_DebugOverlayDrawer.drawText) {
        static const float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& offset : kOffsets) g_DebugOverlayDrawer.drawText(x + offset[0], y + offset[1], shadow, text);
        g_DebugOverlayDrawer.drawText(x, y, colour, text);
    }
    return DebugOverlay_TextWidth(text, std::strlen(text)) + 2.0f;
}
