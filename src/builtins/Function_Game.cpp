// The room and game requests (room_goto, room_goto_next, room_goto_previous, room_restart,
// game_restart, game_end), of the "Game.." group. Each hands its request to the run
// (game/Run_Requests.h), which only sets the pending room change for the tick to act on after the
// frame and reports what cannot be done; the room-order queries and saved games are the room and
// game family's (Function_RoomGame.cpp). Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/Run_Requests.h"
#include "platform/Console.h"
#include "vm/VM_Errors.h"

namespace {

BUILTIN(F_RoomGoto) { Command_RoomGoto(ParamI32(args, argc, 0)); }
BUILTIN(F_RoomGotoNext) { Command_RoomGotoNext(); }
BUILTIN(F_RoomGotoPrevious) { Command_RoomGotoPrevious(); }
BUILTIN(F_RoomRestart) { Command_RoomRestart(); }
BUILTIN(F_GameRestart) { Command_GameRestart(); }

// game_end([code]): nothing while the game-end functions run.
BUILTIN(F_GameEnd) {
    if (g_GameEndRunning) return;
    // Without an argument the code an earlier call stored stays: game_end(3) then game_end() exits with 3.
    if (HasArg(argc, 0)) g_ProgramExitCode = ParamI32(args, argc, 0);
    g_ReleaseConsole->Output("###game_end###%d\n", g_ProgramExitCode);
    Command_GameEnd();
}

const BuiltinRow kRows[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_restart", F_RoomRestart, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_end", F_GameEnd, -1},  // the exit code is optional
};

}  // namespace

void Builtins_RegisterGameRequests() { RegisterRows(kRows); }
