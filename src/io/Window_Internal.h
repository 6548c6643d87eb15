// What the window modules share among themselves and nothing else includes.
#pragma once

#include <cstdint>

void Window_SetPhysicalKey(int32_t key, bool down);
// Shows the cursor image (an SDL cursor) or hides the pointer.
void Window_ShowCursorImage(bool visible, void* image);
void* Window_CursorImage(int32_t index);
// Hands the size limits to the platform as tracking sizes (WM_GETMINMAXINFO's answer).
void MainWindow_ApplyLimits();
