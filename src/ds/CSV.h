// The comma-separated-values loader behind load_csv: reads a whole file into a new ds_grid of
// (columns of the first line) x (non-empty lines), one string cell per field. Lines end at any
// run of CR and LF, so empty lines vanish; quoted fields may hold commas and a doubled quote
// stands for one quote. Nothing is converted to a number.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the file from the save area when it exists there, else from the bundle area.
// The new grid's handle, or -1 for a missing, unreadable or empty file (or one of line breaks
// only), or when the grid cannot be made or filled.
int32_t LoadCsvToGrid(const char* path);

// The same for text already in memory (length bytes; the text need not be terminated).
int32_t LoadCsvTextToGrid(const char* text, size_t length);
