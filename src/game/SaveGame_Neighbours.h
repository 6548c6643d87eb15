// The saved-game sections of two subsystems that are not built yet, written from the state their
// stand-ins keep and in the exact layout those subsystems give them, so that the real modules can
// take the names over without changing a saved game: the cameras (the capacity, then per table
// slot a presence flag and a camera record) and the virtual touch-screen buttons (852, a count,
// then one record per button). Readers stage the whole section first and change nothing when it
// is cut short or damaged. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// Every camera of the table; false when the buffer refused a write.
bool CCameraManager_Serialise(IBuffer* buffer);
// Replaces every camera by the saved ones; false (nothing changed) for a damaged section.
bool CCameraManager_Deserialise(IBuffer* buffer);

// The virtual-button part: 852, the button count, then per button s16 flags, s16 index and ten
// s32 (left, top, right, bottom, width, height, u, v, key, mouse button).
bool SaveVirtualButtonState(IBuffer* buffer);
// False, nothing changed, when the part does not start with 852 or is cut short.
bool LoadVirtualButtonState(IBuffer* buffer);
// The table size of the virtual buttons: a saved count above it is read but not kept.
inline constexpr int32_t kVirtualButtonTableSize = 128;
