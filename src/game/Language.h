// The language table of the "LANG" chunk: entry names and, per language, a name, a region and
// one text per entry, all texts of the data image. A current language is chosen by name and
// region (an exact region first, else a language of that name with an empty region, else the
// first of that name, else language 0). A record without a region text counts as the empty
// region. The table lives for the run; main thread only.
#pragma once

#include <cstdint>

class DataReader;

// Builds the table; with no languages or no entries it is empty and no language is current.
// Throws DataFileError.
void LANG_Load(const DataReader& chunk);
void Language_Clear();

// Copies (MemAlloc'd) of the current language's name and region, or null for both when none is
// current; nothing when an out-argument is missing.
void Language_GetCurrent(char** name, char** region);
// Nothing when an argument is missing or the table is empty.
void Language_Select(const char* name, const char* region);

int32_t Language_Current();  // -1 when none
int32_t Language_Count();
int32_t Language_EntryCount();
// Text of entry e in language l, or null.
const char* Language_Text(int32_t language, int32_t entry);
const char* Language_EntryName(int32_t entry);
