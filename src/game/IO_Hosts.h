// What the window, input and view-port modules read of the game: the header and option flags, the
// command line, the current room and its views, the application surface and the cameras; and the
// builtin variables of the keyboard and mouse over the input state. Installed at start-up.
#pragma once

#include <cstdint>

struct RValue;

void IOHosts_Install();

// The pause event the window asks for when the application loses the focus: the request is kept
// until the platform tick of the next step takes it; that step is the paused one (os_is_paused),
// and the step after it ends the pause. A second request before the tick changes nothing.
void RequestPauseEvent();
bool PauseEvent_IsPaused();
// Once per game step: the platform family's own step (the achievement sender), then the pause
// event's registration and, a step later, its unregistration, each announced on the debug console.
void PlatformFunctions_Tick();
// The platform family's step the tick runs first (none until the family registers).
void PlatformFunctions_SetTickHook(void (*hook)());

// The script callbacks other threads queue: a script id (100000 + index, or the index), its
// argument count and values; a string keeps its text, any other value is queued as the real its
// 8-byte payload reads as. The asynchronous stage runs them in order (ScriptCallbacks_RunQueued)
// with no self or other; an error a callback leaves uncaught goes on from there. Any thread.
void PlatformFunctions_QueueCallback(int32_t scriptId, int32_t count, const RValue* values);
void ScriptCallbacks_RunQueued();
// Forgets the callbacks' queue (its container went with the others): the next callback makes one.
void ScriptCallbacks_Forget();
