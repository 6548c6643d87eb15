// The room-order queries, the saved-game builtins, the process pause, the timer-period builtins
// and the two surviving transition stubs of the room and game family. The room and game requests themselves (room_goto,
// game_end, ...) are the requests family's (Function_Game.cpp); nothing here
// changes the pending room change. Invariant: answers read the room order only, never the room.
// Main thread only.
#include <cstdint>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/GameMain.h"
#include "game/Run_SaveGame.h"
#include "platform/Timing.h"
#include "room/Room_Registry.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

BUILTIN(F_RoomNext) {
    const int32_t room = ParamI32(args, argc, 0);
    const bool hasNext = Room_Exists(room) && room != Room_Last();
    SetReal(result, hasNext ? double(Room_Next(room)) : -1.0);
}

BUILTIN(F_RoomPrevious) {
    const int32_t room = ParamI32(args, argc, 0);
    const bool hasPrevious = Room_Exists(room) && room != Room_First();
    SetReal(result, hasPrevious ? double(Room_Previous(room)) : -1.0);
}

BUILTIN(F_TransitionStub) { SetReal(result, -1.0); }

BUILTIN(F_Sleep) {
    // The product is a 32-bit one; the sleep itself is capped at three seconds per call.
    const int32_t microseconds = int32_t(uint32_t(ParamI32(args, argc, 0)) * 1000u);
    SleepMicroseconds(microseconds, false);
}

BUILTIN(F_SchedulerResolutionSet) { SetSchedulerResolution(ParamI32(args, argc, 0)); }

BUILTIN(F_SchedulerResolutionGet) { SetReal(result, double(GetSchedulerResolution())); }

// The saved-game builtins leave their result unset; their failures are the warnings of the
// operations they call.
BUILTIN(F_GameSave) { Run_GameSave(ParamText(args, argc, 0)); }

BUILTIN(F_GameLoad) { Run_GameLoad(ParamText(args, argc, 0)); }

BUILTIN(F_GameSaveBuffer) { Run_GameSaveBuffer(ParamI32(args, argc, 0)); }

BUILTIN(F_GameLoadBuffer) { Run_GameLoadBuffer(ParamI32(args, argc, 0)); }

}  // namespace

const BuiltinRow kRows[] = {
    {"room_next", F_RoomNext, 1},
    {"room_previous", F_RoomPrevious, 1},
    {"transition_define", F_TransitionStub, 2},
    {"transition_exists", F_TransitionStub, 1},
    {"game_save", F_GameSave, 1},
    {"game_load", F_GameLoad, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"sleep", F_Sleep, 1},
    {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
    {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
};

void Builtins_RegisterRoomGame() { RegisterRows(kRows); }
