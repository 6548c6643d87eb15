// The debug overlay over the graphics layer (the drawer of debug/DebugOverlay.h and the graphics
// hooks that create its font, reset the frame's timings at each scene's begin and draw the
// overlay at each scene's end).
#pragma once

#include <cstddef>
#include <cstdint>

// Installs the drawer and the graphics hooks; the game does it once at start.
void DebugOverlay_InstallDrawer();
// Creates the font texture when absent and sets the line height (the glyph height of '@' + 2).
void DebugOverlay_Init();
// The views the flags word asks for, inside the overlay's window space: the audio library's (16),
// then the sync groups' (32).
void DebugOverlay_DrawViews();
// One pass of text in the built-in font from (x, y) cut to integers: a tab moves the pen to the
// next multiple of 64, every other character advances it by its width, and the characters from
// '!' to 136 are drawn. The pen's advance.
float DebugOverlay_TextPass(float x, float y, uint32_t colour, const char* text);
// The advance of the first characters of the text (at most `length`, stopping at its end).
float DebugOverlay_FontTextWidth(const char* text, size_t length);
