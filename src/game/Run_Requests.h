// Room and game requests of the scripts: the commands only set the pending room change (the tick
// acts on it after the frame) and report what cannot be done. Ending the game also runs, once per
// loaded game, the game-end functions the data file lists. Beside them the extraction of an
// archive into the save area ("zip_unzip"), which refuses entries that would land outside the
// destination folder (the file builtins register "zip_unzip"). Main thread only.
#pragma once

#include <cstdint>

void Command_RoomGoto(int32_t room);
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
void Command_RoomRestart();
void Command_GameRestart();
void Command_GameEnd();
// Extracts every file entry of the archive to "<folder>/<entry name>" in the save area and
// answers the number of entries (0 when the archive does not open). With a name buffer, slot i
// (`stride` bytes apart, at most stride - 1 characters) receives "<folder>/<name>" for i < count.
int32_t Command_ZipUnzip(const char* archive, const char* folder, int32_t nameCount, int32_t nameStride,
                         char* names);

// Set while the game-end functions run; "game_end" does nothing then.
extern bool g_GameEndRunning;

// Whether a restart the debugger asked for is still pending (the debugger sets it).
extern bool (*g_DebuggerRestartPending)();
