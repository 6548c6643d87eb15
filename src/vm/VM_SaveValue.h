// The saved-game encoding of one script value through a buffer's typed writes: the kind word,
// then by kind a double (real, bool), a terminated text (string), a length and the elements in
// turn (array), eight bytes (pointer, int64) or four (int32); other kinds carry nothing more.
// Instance and global variables of saved games use it. Reading never trusts the bytes: lengths
// are checked against what is left, nesting is bounded, and a failed read leaves the value
// undefined. Main thread only.
#pragma once

#include "runtime/RValue.h"

class ValueStream;

// Nesting bound of arrays in both directions (a self-containing array stops here).
inline constexpr int32_t kSaveValueMaxDepth = 1024;

// False when the buffer refused a write, or after the runtime error "Unable to save arrays nested
// more than 1024 deep" (when that returns, errors being suppressed).
bool WriteValueToBuffer(const RValue* value, ValueStream* buffer);
// Reads into `value`, releasing what it held. False when the data is short or malformed (the
// value is then undefined and the buffer position is unspecified).
bool ReadValueFromBuffer(RValue* value, ValueStream* buffer);
