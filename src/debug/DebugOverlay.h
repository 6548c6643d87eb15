// The debug overlay: the frame's timing marks and the real frame rate they give, and what is drawn
// over each rendered frame: the strip of timing bars with the frame-rate line, the information
// panel with its two toggles, and the views other subsystems add (the audio library's under flag
// 16, the sync groups' under 32). Drawing goes through the drawer the game installs (filled
// rectangles and text in the overlay's built-in font, in window pixels with the origin at the top
// left, between a begin and an end that save and restore the render states); until one is
// installed every call draws nothing and text measures 0 wide.
// `g_DebugOverlayFlags` chooses what is drawn: 1 the panel, 2 the bars and the frame-rate line,
// 8 the panel's toggles, 16 the audio library's view, 32 the sync-group view. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kDebugOverlayPanel = 1;
inline constexpr uint32_t kDebugOverlayBars = 2;
inline constexpr uint32_t kDebugOverlayToggles = 8;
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
    // The size the window was last given, in pixels.
    void (*windowSize)(float* width, float* height) = nullptr;
};
extern DebugOverlayDrawer g_DebugOverlayDrawer;

void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);
// The formatted text, first four copies one pixel off diagonally in the shadow colour, then in
// the colour; the text's width + 2 (0 without a format).
float DebugOverlay_DrawTextShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The text shadowed and centred across the window: x = (window width - text width + 1) / 2.
float DebugOverlay_DrawTextCentred(float y, uint32_t shadow, uint32_t colour, const char* text);
// The width of the text's first characters (at most `length`).
float DebugOverlay_TextWidth(const char* text, size_t length);

// ---- timing marks ----
// Each frame holds up to 1,024 marks; the first is "Total" (colour 0xFF000080), opened when the
// frame's timings reset and ended when the overlay draws. Marks nest: at most 620 are open at
// once. A begin that finds either limit reached is ignored, and so is the end that pairs with it,
// so the marks further out still end where their own ends are.
inline constexpr int32_t kDebugOverlayMaxMarks = 1024;
inline constexpr int32_t kDebugOverlayMaxOpen = 620;
inline constexpr uint32_t kDebugOverlayTotalColour = 0xFF000080;
// The time that spans the window's width in the bar strip.
inline constexpr double kDebugOverlayTimeScale = 66666.664;

struct DebugOverlayMark {
    int64_t start;  // microseconds
    int64_t end;
    uint32_t colour;
    const char* name;
};

// The clock the marks read (microseconds); null puts back the process clock.
void DebugOverlay_SetClock(int64_t (*now)());
// Called with every reset of the timings: the back end's per-frame counters start again.
void DebugOverlay_SetFrameCountersReset(void (*reset)());
// Time scale back to its start value, no mark open, timings not started (the graphics start).
void DebugOverlay_InitTimings();
// The frame starts now: no marks, "Total" opened, the per-frame counters reset.
void DebugOverlay_ResetTimings();
// DebugOverlay_BeginTiming and DebugOverlay_EndTiming: debug/Debug.h.
int32_t DebugOverlay_MarkCount();
const DebugOverlayMark* DebugOverlay_Marks();
int32_t DebugOverlay_OpenCount();
int64_t DebugOverlay_FrameStart();
bool DebugOverlay_TimingsStarted();
// Frames the overlay has drawn since the process started.
uint32_t DebugOverlay_RenderedFrames();
// DebugOverlay_FpsReal: debug/Debug.h.

// ---- drawing a frame ----
// What the overlay reads of the running game when it draws a frame; the game fills it.
struct DebugOverlayFrame {
    // A release of pointer button 1 in this step, where it was in window pixels, and that
    // position scaled to the port (the room, view 0 or the window).
    bool released = false;
    float windowX = 0, windowY = 0;
    float portX = 0, portY = 0;
    bool debuggerPaused = false;
    int32_t textureBinds = 0, drawCalls = 0;  // this frame's, as the back end counted them
    const char* gameName = nullptr;           // null: no general header loaded
    int32_t versionMajor = 0, versionMinor = 0;
    bool markedObjects = false;  // an object record carried the mark ('*' on the version line)
    void (*drawViews)() = nullptr;  // the other subsystems' views (flags 16 and 32)
};
// The scene's end: the frame's marks are closed and measured, the pointer works the panel, and
// the bars, the frame-rate line, the panel and the views are drawn as the flags ask.
void DebugOverlay_Draw(const DebugOverlayFrame& frame);
// The tap sequences' progress (both share it).
int32_t DebugOverlay_TapState();
// Back to a fresh process: flags 0, no marks, no rate, no taps.
void DebugOverlay_ResetState();
