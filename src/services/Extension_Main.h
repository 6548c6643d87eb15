// The game's extension packages, read from the data file's "EXTN" chunk. The list has one slot
// per package record of the last chunk read; a slot may be empty (offset 0 in the chunk, or a
// package that start-up dropped), and every walk passes empty slots over.
#pragma once

#include <cstdint>

class CExtensionPackage;
class DataReader;

// Fills the list from the chunk, replacing what an earlier load left. Every count and offset is
// checked against the chunk and the file image: a record that does not fit fails the load through
// the reader (DataFileError naming the chunk).
void LoadExtensionChunk(const DataReader& chunk);

int32_t Extension_PackageCount();
// Null for an empty slot or an index outside the list.
CExtensionPackage* Extension_GetPackage(int32_t index);
// Deletes the slot's package; the slot stays, empty.
void Extension_RemovePackage(int32_t index);
// Deletes every package and empties the list.
void Extension_FreeAll();
