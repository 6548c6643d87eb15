// The room-order queries, the saved-game builtins, the process pause, the timer-period builtins
// and the two surviving transition stubs of the room and game family. The room and game requests themselves (room_goto,
// game_end, ...) are the requests family's (Function_Game.cpp); nothing here
// changes the pending room change. Invariant: answers read the room order only, never the room.
// Main thread only.
#include <cstdint>

#include "builtins/Builtins.h"
#include "game/GameMain.h"
#include "game/Run_SaveGame.h"
#include "platform/Timing.h"
#include "room/Room_Registry.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t room = ArgAsInt32(args, 0);
    const bool hasNext = Room_Exists(room) && room != Room_Last();
    RValue_SetReal(&result, hasNext ? double(Room_Next(room)) : -1.0);
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t room = ArgAsInt32(args, 0);
    const bool hasPrevious = Room_Exists(room) && room != Room_First();
    RValue_SetReal(&result, hasPrevious ? double(Room_Previous(room)) : -1.0);
}

void F_TransitionStub(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, -1.0); }

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // The product is a 32-bit one; the sleep itself is capped at three seconds per call.
    const int32_t microseconds = int32_t(uint32_t(ArgAsInt32(args, 0)) * 1000u);
    SleepMicroseconds(microseconds, false);
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
    SetSchedulerResolution(ArgAsInt32(args, 0));
}

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, double(GetSchedulerResolution()));
}

// The saved-game builtins leave their result unset; their failures are the warnings of the
// operations they call.
void F_GameSave(RValue&, CInstance*, CInstance*, int, RValue* args) { Run_GameSave(ArgAsString(args, 0)); }

void F_GameLoad(RValue&, CInstance*, CInstance*, int, RValue* args) { Run_GameLoad(ArgAsString(args, 0)); }

void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) { Run_GameSaveBuffer(ArgAsInt32(args, 0)); }

void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) { Run_GameLoadBuffer(ArgAsInt32(args, 0)); }

}  // namespace

void Builtins_RegisterRoomGame() {
    RegisterBuiltin("room_next", F_RoomNext, 1, 0);
    RegisterBuiltin("room_previous", F_RoomPrevious, 1, 0);
    RegisterBuiltin("transition_define", F_TransitionStub, 2, 0);
    RegisterBuiltin("transition_exists", F_TransitionStub, 1, 0);
    RegisterBuiltin("game_save", F_GameSave, 1, 0);
    RegisterBuiltin("game_load", F_GameLoad, 1, 0);
    RegisterBuiltin("game_save_buffer", F_GameSaveBuffer, 1, 0);
    RegisterBuiltin("game_load_buffer", F_GameLoadBuffer, 1, 0);
    RegisterBuiltin("sleep", F_Sleep, 1, 0);
    RegisterBuiltin("scheduler_resolution_set", F_SchedulerResolutionSet, 1, 0);
    RegisterBuiltin("scheduler_resolution_get", F_SchedulerResolutionGet, 0, 0);
}
