// The high-score table: ten (name, value) places in descending order of value, reset at start-up,
// read from "hiscore.dat" in the save area when the "HighScore.." group registers, and written
// back at shutdown only when an entry was added since the last read or write. The file is outside
// input: every read stays inside it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kHighscorePlaces = 10;

// Every place gets the default name "<nobody>" and 0; the changed flag stays as it is.
void HighscoreReset();
// As HighscoreReset (highscore_clear).
void HighscoreClear();
// Puts the entry at the first place whose value is strictly smaller, moving the places below
// down one (place 10 drops out) and setting the changed flag; nothing when no place is smaller.
void HighscoreAdd(const char* name, int32_t value);
// The name (null for an entry without one) and value of places 1 to 10; null and 0 outside.
const char* HighscoreGetName(int32_t place);
int32_t HighscoreGetValue(int32_t place);
// Reads "hiscore.dat": nothing changes unless it starts "HISC" and holds its stored length; the
// places are read in order until one does not fit the file or its name is above 256 bytes, the
// rest keeping their entries. Clears the changed flag in every case.
void HighscoreLoad();
// HighscoreLoad's reading of the file's bytes.
void HighscoreLoadBytes(const uint8_t* bytes, size_t size);
// Writes "hiscore.dat" when the changed flag is set ("HISC", the total length, the ten entries
// with names padded to four bytes by 0xF0) and clears the flag.
void HighscoreSave();
// Whether an entry was added since the last read or write.
bool HighscoreChanged();
// The default table, unchanged (as a fresh process has it).
void Highscore_Forget();
