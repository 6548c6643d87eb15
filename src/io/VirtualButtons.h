// Virtual buttons: up to 128 rectangles in GUI coordinates that act as a key, or as a mouse
// button of device 0, while a pointer presses them. They come from the options' button section
// at load and from the virtual_key_ builtins; room end deactivates them all. The table is made by
// the first of IO_Init and the options' load (the options are read before the input starts) and
// freed by IO_Shutdown; without it every operation does nothing. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;
struct IniFile;

inline constexpr int32_t kVirtualButtonTableSize = 128;
inline constexpr uint16_t kVirtualButtonActive = 1;
inline constexpr uint16_t kVirtualButtonVisible = 2;

struct VirtualButton {
    uint16_t flags;  // kVirtualButtonActive | kVirtualButtonVisible
    int16_t index;   // the record's position; scripts see index + 1
    int32_t left, top, right, bottom, width, height;
    int32_t u, v;         // texture position from the options (kept, not drawn)
    int32_t key;          // key code; 0 = none, the mouse button acts instead
    int32_t mouseButton;  // 1 to 5; 0 = none
};

// A new empty table (any old one freed); Ensure makes one only when there is none.
void VirtualButtons_CreateTable();
void VirtualButtons_EnsureTable();
void VirtualButtons_FreeTable();
// The record at an index of the table (null without a table or outside it).
VirtualButton* VirtualButton_Get(int32_t index);
// The table's size, or the count a saved game gave; 0 without a table.
int32_t VirtualButtons_Count();
// The lowest record below the count whose flags are 0, or null.
VirtualButton* VirtualButton_FindFree();
void VirtualButton_Delete(int32_t index);
void VirtualButtons_DeactivateAll();
// The "IO_VIRTUAL_BUTTONS" section and its "IO_BUTTON_n" sections of options.ini.
void LoadVirtualButtons(IniFile* ini);
// Once per step after the swap: pressed pointer records of the snapshot against active buttons.
void VirtualButtons_Step();
// The visible buttons as opaque white rectangles over the window, after each step.
void VirtualButtons_Draw();
// The saved-game part: 852, the count, then per button s16 flags, s16 index and ten s32 (left,
// top, right, bottom, width, height, u, v, key, mouse button).
bool SaveVirtualButtonState(IBuffer* buffer);
// False, nothing changed, when the part does not start with 852, is cut short or holds a
// negative count; a count above the table's size keeps the first 128 records and reads over the
// rest. Without a table the part is read over.
bool LoadVirtualButtonState(IBuffer* buffer);
// The texture name the options gave (kept, not used).
const char* VirtualButtons_TextureName();
