// The builtin show_debug_message: a value's text on the release console, long texts in pieces
// the console can carry (it cuts a single line at 4,095 bytes), and, in a debug build of a
// newer-format game, the whole text queued for a connected debugger. The handler has the builtin
// form; the direct calls serve engine code and tests until the builtin table registers it.
#pragma once

#include "runtime/Object.h"
#include "runtime/RValue.h"

// show_debug_message(value): the result stays undefined.
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The same for one value, and for a text that is already made.
void ShowDebugMessage(const RValue* value);
void ShowDebugMessageText(const char* text);
