// What show_debug_message prints: a value's text on the release console, long texts in pieces
// the console can carry (it cuts a single line at 4,095 bytes), and, in a debug build of a
// newer-format game, the whole text queued for a connected debugger.
#pragma once

#include "runtime/RValue.h"

// The text of one value, and a text that is already made.
void ShowDebugMessage(const RValue* value);
void ShowDebugMessageText(const char* text);
