// The audio library's debug view and the switches of the overlay's audio views. The overlay
// draws DrawAudioDebug each frame while its flag 16 is set (Audio_SetDebug, "-audiodebug") and
// the sync-group view while flag 32 is set (Audio_SetSyncGroupDebug). Main thread only.
#pragma once

// Replaces the whole overlay flags word: 16 when on, 0 when off.
void Audio_SetDebug(bool on);
// A row per playing, paused or stopped source of the current context: ids, buffers, gain, the
// current buffer's name and the offset, then a bar per queued buffer with a marker at the
// offset in the current one. Nothing without a current context.
void DrawAudioDebug();
