// Primitive drawing until it lands: nothing is drawn, a test's recorder sees the rectangle.
#include "gfx/GR_Draw.h"

namespace {
RectangleRecorder s_rectangleRecorder = nullptr;
}  // namespace

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t, uint32_t,
                             uint32_t, bool outline) {
    if (s_rectangleRecorder) s_rectangleRecorder(x1, y1, x2, y2, c1, outline);
}

void GR_Draw_StandInSetRectangleRecorder(RectangleRecorder recorder) { s_rectangleRecorder = recorder; }
