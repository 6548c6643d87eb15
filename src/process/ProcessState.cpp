// See ProcessState.h. One call per library, in the order of the link graph from its top.
#include "process/ProcessState.h"

#include "audio/Audio_State.h"
#include "builtins/Builtins_State.h"
#include "debug/Debug_State.h"
#include "debug/server/Debugger_State.h"
#include "ds/DS_State.h"
#include "game/Game_State.h"
#include "gfx/Gfx_State.h"
#include "io/IO_State.h"
#include "motion/Motion_State.h"
#include "platform/Platform_State.h"
#include "runtime/RuntimeState.h"
#include "sequence/Sequence_State.h"
#include "services/Services_State.h"
#include "skeleton/Skeleton.h"
#include "sprites/Sprites_State.h"
#include "vm/VM_State.h"
#include "world/World_State.h"

// Takes no argument, checks nothing and reports nothing, so each step simply relies on the calls
// above it having finished. The position of a line matters as much as its presence: a library
// added to the program needs its call above those it keeps things in, or its state carries over
// into the next game.
void Process_ResetState() {
    Debugger_ResetState();
    Builtins_ResetState();
    Game_ResetState();
    World_ResetState();
    IO_ResetState();
    Motion_ResetState();
    Skeleton_ResetState();
    Gfx_ResetState();
    Sprites_ResetState();
    Sequence_ResetState();
    Audio_ResetState();
    Services_ResetState();
    DS_ResetState();
    VM_ResetState();
    Runtime_ResetState();
    Debug_ResetState();
    Platform_ResetState();
}
