/*
 * Times the parts of a frame as nested marks and draws them, with the frame rate and a small
 * control panel, over the finished picture. All frame state sits in `s_t`: a fixed array of marks
 * and a stack of indices naming the ones still open. A reset empties both and opens the first
 * mark; DebugOverlay_Draw closes it, turns its length into the rate, handles a pointer release and
 * then draws. Draw also clears `started`, so the next BeginTiming or Draw resets the timings by
 * itself. Output goes through g_DebugOverlayDrawer, and each of its members is tested for null
 * before use.
 */
#include "debug/DebugOverlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debug/Debug.h"
#include "platform/Timing.h"

uint32_t g_DebugOverlayFlags = 0;
float g_DebugOverlayLineHeight = 14.0f;
DebugOverlayDrawer g_DebugOverlayDrawer;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kPanelColour = 0xC0000000;
constexpr float kPanelHeight = 100;
constexpr float kBarTop = 10, kBarHeight = 10;

struct Timings {
    DebugOverlayMark marks[kDebugOverlayMaxMarks];
    int32_t open[kDebugOverlayMaxOpen];  // indices of the open marks, innermost last
    int32_t markCount = 0;
    int32_t openCount = 0;
    int32_t ignoredOpen = 0;  // begins ignored (a limit was reached) whose ends are still to come
    bool started = false;
    int64_t frameStart = 0;
    double timeScale = kDebugOverlayTimeScale;
    double fpsReal = 0;
    uint32_t renderedFrames = 0;
    int32_t tapState = 0;
};
Timings s_t;

int64_t (*s_now)() = TimeMicroseconds;
void (*s_resetCounters)() = nullptr;

// The taps that open the panel and show its toggles: cells of a 10 x 10 grid over the window,
// each matched within its tolerance (src/debug/README.md).
struct Tap {
    int32_t column, row, tolerance;
};
constexpr Tap kPanelTaps[] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {9, 9, 1}, {5, 5, 1}};
constexpr Tap kToggleTaps[] = {{0, 9, 1}, {9, 9, 1}, {0, 9, 1}, {9, 9, 1}, {9, 5, 1}, {0, 5, 1}, {9, 5, 1}, {5, 9, 1}};

void WindowSize(float* width, float* height) {
    *width = *height = 0;
    if (g_DebugOverlayDrawer.windowSize) g_DebugOverlayDrawer.windowSize(width, height);
}

// One release at (x, y) in window pixels fed to a sequence: true when it completes it.
template <size_t N>
bool FeedTap(const Tap (&sequence)[N], float x, float y) {
    float width, height;
    WindowSize(&width, &height);
    if (width <= 0 || height <= 0 || x < 0 || y < 0) return false;
    // In a window 1280 wide, x = 1279 gives column 9 and x = 1280 gives column 10, which the next
    // test turns away.
    const int32_t column = int32_t(x / width * 10), row = int32_t(y / height * 10);
    if (column >= 10 || row >= 10) return false;  // outside the window: the sequence waits
    // The progress is shared: seven matched toggle taps followed by CLOSE leave 7, which is past
    // the end of the seven panel taps, so that sequence starts again at 0.
    const int32_t at = s_t.tapState < int32_t(N) ? s_t.tapState : 0;
    const Tap& tap = sequence[at];
    const int32_t dc = column - tap.column, dr = row - tap.row;
    // A miss loses all progress, and the missed tap itself does not count as the first of a new
    // try.
    if (dc < -tap.tolerance || dc > tap.tolerance || dr < -tap.tolerance || dr > tap.tolerance) {
        s_t.tapState = 0;
        return false;
    }
    s_t.tapState = at + 1;
    if (s_t.tapState < int32_t(N)) return false;
    s_t.tapState = 0;
    return true;
}

// The panel's buttons and the taps, for a release of pointer button 1.
void Buttons(const DebugOverlayFrame& frame) {
    if (!frame.released) return;
    float width, height;
    WindowSize(&width, &height);
    const float x = frame.portX, y = frame.portY;
    if (!(g_DebugOverlayFlags & kDebugOverlayPanel)) {
        if (FeedTap(kPanelTaps, frame.windowX, frame.windowY)) g_DebugOverlayFlags |= kDebugOverlayPanel;
        return;
    }
    // The hit box follows the place where DrawPanel writes the word, so the two have to move
    // together. Both flags go, so the panel next opens without its toggles.
    if (x > width - 80 && x < width - 16 && y >= 81 && y <= 95) {
        // "CLOSE": the release is taken by the button.
        g_DebugOverlayFlags &= ~(kDebugOverlayPanel | kDebugOverlayToggles);
        return;
    }
    if (g_DebugOverlayFlags & kDebugOverlayToggles) {
        if (x >= 11 && x <= 73) {
            if (y >= 11 && y <= 25) g_DebugOverlayFlags ^= kDebugOverlayBars;
            else if (y >= 31 && y <= 45) g_DebugOverlayFlags ^= kDebugOverlayAudio;
        }
        return;
    }
    if (FeedTap(kToggleTaps, frame.windowX, frame.windowY)) g_DebugOverlayFlags |= kDebugOverlayToggles;
}

void DrawMarks(float width) {
    // Pixels per microsecond. At width 1280 this is about 0.0192, so a mark from 10,000 to 20,000
    // us after the frame start is drawn from x = 192, 192 wide. Inner marks begin later and stand
    // later in the array, so they paint over the outer ones.
    const double scale = double(width) / s_t.timeScale;
    for (int32_t i = 0; i < s_t.markCount; ++i) {
        const DebugOverlayMark& m = s_t.marks[i];
        const double left = double(m.start - s_t.frameStart) * scale;
        const double right = double(m.end - s_t.frameStart) * scale;
        DebugOverlay_DrawRect(float(left), kBarTop, float(right - left), kBarHeight, m.colour);
    }
}

void DrawPlain(float x, float y, const char* text) {
    if (g_DebugOverlayDrawer.drawText) g_DebugOverlayDrawer.drawText(x, y, kWhite, text);
}

void DrawPlainCentred(float y, const char* text, float width) {
    const float x = (width - DebugOverlay_TextWidth(text, std::strlen(text)) + 1) / 2;
    DrawPlain(x, y, text);
}

void DrawPanel(const DebugOverlayFrame& frame, float width) {
    DebugOverlay_DrawRect(0, 0, width, kPanelHeight, kPanelColour);
    char line[512];
    std::snprintf(line, sizeof line, "Ondrel Games Corvane v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                  frame.markedObjects ? '*' : ' ');
    DrawPlainCentred(40, line, width);
    if (frame.gameName) {
        std::snprintf(line, sizeof line, "Game : %s v%d.%d", frame.gameName, frame.versionMajor, frame.versionMinor);
        DrawPlainCentred(54, line, width);
    }
    DrawPlain(width - 80, 80, "CLOSE");
    if (g_DebugOverlayFlags & kDebugOverlayToggles) {
        DrawPlain(10, 10, g_DebugOverlayFlags & kDebugOverlayBars ? "FPS : ON" : "FPS : OFF");
        DrawPlain(10, 30, g_DebugOverlayFlags & kDebugOverlayAudio ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

}  // namespace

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

float DebugOverlay_DrawTextCentred(float y, uint32_t shadow, uint32_t colour, const char* text) {
    if (!text) return 0.0f;
    float width, height;
    WindowSize(&width, &height);
    const float x = (width - DebugOverlay_TextWidth(text, std::strlen(text)) + 1) / 2;
    // Passed as an argument, not as the format, so a percent sign in the text is drawn as it is.
    return DebugOverlay_DrawTextShadowed(x, y, shadow, colour, "%s", text);
}

// ---- timing marks ----

void DebugOverlay_SetClock(int64_t (*now)()) { s_now = now ? now : TimeMicroseconds; }
void DebugOverlay_SetFrameCountersReset(void (*reset)()) { s_resetCounters = reset; }

// The old marks stay in place; clearing `started` makes the next begin or draw empty them.
void DebugOverlay_InitTimings() {
    s_t.timeScale = kDebugOverlayTimeScale;
    s_t.openCount = 0;
    s_t.ignoredOpen = 0;
    s_t.started = false;
}

void DebugOverlay_ResetTimings() {
    // Set before BeginTiming is called below, which would otherwise call this function again
    // without end.
    s_t.started = true;
    s_t.openCount = 0;
    s_t.ignoredOpen = 0;
    s_t.frameStart = s_now();
    // The count is 0 here so that "Total" lands in marks[0], where DebugOverlay_Draw looks for it.
    s_t.markCount = 0;
    if (s_resetCounters) s_resetCounters();
    DebugOverlay_BeginTiming(kDebugOverlayTotalColour, "Total");
}

void DebugOverlay_BeginTiming(uint32_t colour, const char* name) {
    if (!s_t.started) DebugOverlay_ResetTimings();
    // While a begin is being ignored the limit that caused it still holds, since ends are charged
    // to the ignored begins first; the ignored ones are therefore the innermost.
    if (s_t.markCount >= kDebugOverlayMaxMarks || s_t.openCount >= kDebugOverlayMaxOpen) {
        ++s_t.ignoredOpen;
        return;
    }
    const int64_t now = s_now();
    // The end starts equal to the start, so a mark that is not ended is 0 wide when drawn. Only
    // the name's pointer is kept.
    s_t.marks[s_t.markCount] = {now, now, colour, name};
    s_t.open[s_t.openCount++] = s_t.markCount++;
}

void DebugOverlay_EndTiming() {
    // With 620 open and two begins ignored, the next two ends only count down and the third closes
    // the 620th mark.
    if (s_t.ignoredOpen > 0) {
        --s_t.ignoredOpen;
        return;
    }
    if (s_t.openCount == 0) return;
    s_t.marks[s_t.open[--s_t.openCount]].end = s_now();
}

int32_t DebugOverlay_MarkCount() { return s_t.markCount; }
const DebugOverlayMark* DebugOverlay_Marks() { return s_t.marks; }
int32_t DebugOverlay_OpenCount() { return s_t.openCount; }
int64_t DebugOverlay_FrameStart() { return s_t.frameStart; }
bool DebugOverlay_TimingsStarted() { return s_t.started; }
uint32_t DebugOverlay_RenderedFrames() { return s_t.renderedFrames; }
double DebugOverlay_FpsReal() { return s_t.fpsReal; }
int32_t DebugOverlay_TapState() { return s_t.tapState; }

// The clock and the counter hook are not part of Timings, so they stay installed.
void DebugOverlay_ResetState() {
    const uint32_t frames = s_t.renderedFrames;
    s_t = Timings{};
    s_t.renderedFrames = frames;  // a stamp of the caches: it only ever grows
    g_DebugOverlayFlags = 0;
}

// ---- drawing a frame ----

void DebugOverlay_Draw(const DebugOverlayFrame& frame) {
    // A frame that began no mark still gets a "Total", so marks[0] is valid below.
    if (!s_t.started) DebugOverlay_ResetTimings();
    // The innermost open mark ends with the frame (normally "Total"); so do the ignored ones.
    s_t.ignoredOpen = 0;
    DebugOverlay_EndTiming();
    // Counts frames on which nothing is shown too.
    ++s_t.renderedFrames;
    s_t.openCount = 0;

    // Runs before the flags are read for drawing, so a release changes this same frame.
    Buttons(frame);

    // The line drawn below shows the frame before: after one of 16,667 us the rate is about 59.999
    // and is printed as 59.
    const double previousRate = s_t.fpsReal;
    const DebugOverlayMark& total = s_t.marks[0];
    const int64_t duration = total.end - total.start;
    // A length of 0 gives the rate 0 instead of a division by zero.
    s_t.fpsReal = duration > 0 ? 1000000.0 / double(duration) : 0.0;
    // Nothing to show: the game's render states and batch are left as they are.
    constexpr uint32_t kDrawn = kDebugOverlayPanel | kDebugOverlayBars | kDebugOverlayAudio | kDebugOverlaySyncGroup;
    if (!(g_DebugOverlayFlags & kDrawn)) {
        s_t.started = false;
        return;
    }
    DebugOverlay_BeginDraw();
    float width, height;
    WindowSize(&width, &height);
    if (g_DebugOverlayFlags & kDebugOverlayBars) {
        if (!frame.debuggerPaused) DrawMarks(width);
        DebugOverlay_DrawTextShadowed(0, 0, kBlack, kWhite, "%dfps\t\t(%d)(%d)", int32_t(previousRate),
                                      frame.textureBinds, frame.drawCalls);
    }
    if (g_DebugOverlayFlags & kDebugOverlayPanel) DrawPanel(frame, width);
    // Called whichever flag brought the drawing here, with no argument, so the views have to read
    // the flags themselves.
    if (frame.drawViews) frame.drawViews();
    DebugOverlay_EndDraw();
    s_t.started = false;
}

// The font texture lives in the texture table, which the graphics release empties itself.
void DebugOverlay_Shutdown() {}
