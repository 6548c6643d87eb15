// The saved-game section of a subsystem that is not built yet, written from the state its
// stand-in keeps and in the exact layout that subsystem gives it, so that the real module can
// take the names over without changing a saved game: the virtual touch-screen buttons (852, a
// count, then one record per button). The reader checks the whole section and changes nothing
// when it is cut short or damaged. (The cameras' section is the camera manager's.) Main thread
// only.
#pragma once

#include <cstdint>

class IBuffer;

// The virtual-button part: 852, the button count, then per button s16 flags, s16 index and ten
// s32 (left, top, right, bottom, width, height, u, v, key, mouse button).
bool SaveVirtualButtonState(IBuffer* buffer);
// False, nothing changed, when the part does not start with 852 or is cut short.
bool LoadVirtualButtonState(IBuffer* buffer);
// The table size of the virtual buttons: a saved count above it is read but not kept.
inline constexpr int32_t kVirtualButtonTableSize = 128;
