// What the window, input and view-port modules read of the game: the header and option flags, the
// command line, the current room and its views, the application surface and the cameras; and the
// builtin variables of the keyboard and mouse over the input state. Installed at start-up.
#pragma once

void IOHosts_Install();

// The pause event the window asks for when the application loses the focus: the request is kept
// until the pause stage (not built yet) takes it.
void RequestPauseEvent();
bool PauseEvent_TakeRequest();
