// show_debug_message(value): the value's text on the release console (and for a connected
// debugger), as game/DebugMessage.h prints it; the result stays undefined. The "Misc.." family
// registers it between alarm_get and debug_get_callstack.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/DebugMessage.h"

BUILTIN(F_ShowDebugMessage) {
    // The table registers one argument; a call without any has nothing to print.
    if (argc < 1 || !args) return;
    ShowDebugMessage(&args[0]);
}
