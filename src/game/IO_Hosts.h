// What the window, input and view-port modules read of the game: the header and option flags, the
// command line, the current room and its views, the application surface and the cameras; and the
// builtin variables of the keyboard and mouse over the input state. Installed at start-up.
#pragma once

void IOHosts_Install();

// The pause event the window asks for when the application loses the focus: the request is kept
// until the platform tick of the next step takes it; that step is the paused one (os_is_paused),
// and the step after it ends the pause. A second request before the tick changes nothing.
void RequestPauseEvent();
bool PauseEvent_IsPaused();
// Once per game step: the pause event's registration and, a step later, its unregistration,
// each announced on the debug console. (The achievement sender it would also advance has no
// service on this platform.)
void PlatformFunctions_Tick();
