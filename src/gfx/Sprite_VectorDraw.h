// The switches of vector sprite drawing (gfx/Sprite_VectorDraw.cpp), set by the drawing builtins:
// the anti-aliasing fringe (off at start) and its level, 0..1, in screen pixels (1 at start).
// Main thread only.
#pragma once

extern bool g_SwfAntialias;
extern float g_SwfAntialiasLevel;
