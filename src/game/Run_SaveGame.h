// Saved games: game_save and game_save_buffer write the whole run state into a buffer (the run
// header, the global variables, the cameras, every live room with its instances, the virtual
// buttons); game_load and game_load_buffer queue such a buffer and the frame step restores it at
// its start. One load waits at a time; a file load owns the temporary buffer it read the file
// into, which goes when the load has been performed. A load that meets a cut or damaged buffer
// stops and leaves the run as it was: the sections read before the rooms are rolled back, and the
// rooms are built aside and swapped in only when all of them have been read. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// Marks a saved game; a load requires exactly this first value.
inline constexpr int32_t kSaveGameMark = 852;
// Size of the buffer game_save writes into (it grows as needed).
inline constexpr int32_t kSaveGameBufferSize = 131072;

// game_save: writes the saved game to the named file of the save area; false when the state
// could not be written or the file not saved.
bool Run_GameSave(const char* fileName);
// game_save_buffer: writes the saved game at the buffer's position; false for no such buffer, and
// false with the position put back when the record could not be written whole.
bool Run_GameSaveBuffer(int32_t handle);
// The saved game's sections in order, into any buffer (game_save's and game_save_buffer's body).
bool Run_WriteSavedGame(IBuffer* buffer);
// The run header (the mark, the game id, the room, the pending room change, the transition kind,
// score, lives, health with their show flags and captions, the cursor, the room frame counter and
// the draw-event flag). Reading stages every value and applies them only when all were read and
// the mark was 852.
bool Run_WriteHeader(IBuffer* buffer);
bool Run_ReadHeader(IBuffer* buffer);
// game_load: reads the file (save area first, then the bundle) into a temporary buffer and
// queues it; warnings for a missing name, a missing file and a file load already queued.
void Run_GameLoad(const char* fileName);
// game_load_buffer: queues the buffer; false when it does not exist or a file load is queued.
bool Run_GameLoadBuffer(int32_t handle);
// Performs the queued load (start of the frame step); false when none was queued or it failed.
bool Run_PerformQueuedLoad();
// The room count, the two id counters and every room, then the new current room and its
// instances registered; false (nothing changed) when the rooms could not all be read.
bool Run_RebuildAfterLoad(IBuffer* buffer);

// The queue, for tests: the pending buffer handle (-1 none) and the temporary buffer (-1 none).
int32_t Run_PendingLoadHandle();
int32_t Run_TemporaryLoadHandle();
// Drops the queue (its temporary buffer deleted): a new run starts with none.
void Run_ResetSaveGameQueue();

// The main loop's "load a saved game" request: loads the file the request named, like game_load.
void SaveGame_QueueLoad();
