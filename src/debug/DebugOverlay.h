// The debug overlay's drawing interface, as the views drawn over the game use it: filled
// rectangles and shadowed text in the overlay's built-in font, in window pixels with the origin at
// the top left, between a begin and an end that save and restore the render states. The overlay
// itself (its font, its batch and its frame hook) installs the drawer; until one is installed
// every call draws nothing and text measures 0 wide.
// `g_DebugOverlayFlags` chooses the views drawn each frame: 16 the audio library's view, 32 the
// sync-group view. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kDebugOverlayAudio = 16;
inline constexpr uint32_t kDebugOverlaySyncGroup = 32;

extern uint32_t g_DebugOverlayFlags;
// The built-in font's glyph height + 2; views advance by it from line to line.
extern float g_DebugOverlayLineHeight;

struct DebugOverlayDrawer {
    void (*beginDraw)() = nullptr;
    void (*endDraw)() = nullptr;
    void (*drawRect)(float x, float y, float width, float height, uint32_t colour) = nullptr;
    void (*drawText)(float x, float y, uint32_t colour, const char* text) = nullptr;
    float (*textWidth)(const char* text, size_t length) = nullptr;
};
extern DebugOverlayDrawer g_DebugOverlayDrawer;

void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);
// The formatted text, first four copies one pixel off diagonally in the shadow colour, then in
// the colour; the text's width + 2 (0 without a format).
float DebugOverlay_DrawTextShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The width of the text's first characters (at most `length`).
float DebugOverlay_TextWidth(const char* text, size_t length);
