// See IO_State.h.
#include "io/IO_State.h"

#include <cstring>

#include "io/Gesture.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/InputQuery.h"
#include "io/InputReplay.h"
#include "io/ViewPorts.h"
#include "io/VirtualButtons.h"

void IO_ResetState() {
    InputFile_Close();
    InputQuery_FreeAll();
    VirtualButtons_FreeTable();
    Gesture_Reset();
    Window_ResetPhysicalKeys();
    g_InputState = InputState{};
    // This must follow the assignment above, which zeroes keyMap along with everything else;
    // called before it, whatever this puts into the map would be wiped again by the blank state.
    IO_ResetKeyMap();
    std::memset(g_PointerInputBlock, 0, sizeof g_PointerInputBlock);
    std::memset(g_PointerInputSnapshot, 0, sizeof g_PointerInputSnapshot);
    ViewPorts_Init();
}
