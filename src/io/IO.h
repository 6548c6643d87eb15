// The window, input and dialogs layer, as its callers use it until it lands (src/stand_ins.txt;
// the least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

struct IniFile;

inline constexpr int kPointerInputBlockSize = 2560;
extern uint8_t g_PointerInputBlock[kPointerInputBlockSize];  // written by the window procedure
void* CreateMainWindow(int32_t width, int32_t height);
void* MainWindow_Handle();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
void MainWindow_Destroy();
void ViewPorts_Init();
void IO_Init();
void IO_Shutdown();
void Gesture_FreeAll();
void InputQuery_FreeAll();
// Reads the "IO_VIRTUAL_BUTTONS" section of options.ini.
void LoadVirtualButtons(IniFile* ini);
int32_t VirtualButtons_Count();  // buttons the section defined
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
extern int32_t g_DisplayChangeCountdown;  // pending display change, set by the window layer
void IOUpdate();
void IO_Clear();
void VirtualButtons_Draw();
bool Window_IsMainWindowActive();
void Gamepad_ReportAllConnected();  // each connected gamepad again as a system event
