// The game's data file: found, read whole into one allocation (the data image, alive for the
// run) and checked as a "FORM" container whose size word and chunk headers fit the file, with
// "options.ini" and the debug-information file beside it. The first pass over the chunks
// registers the builtins when it meets the general header; the full walk hands chunks to their
// loaders. A file that is not a well-formed container fails the load with a clear message.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Finds and reads the game; ends the process with exit code 1 when there is none to read.
void CorvaneLoadGame();

const uint8_t* GameImage();
size_t GameImageSize();

// True when the bytes are a FORM whose size word is the size minus 8 and whose chunks, each
// {tag, size, body}, fill the rest exactly.
bool DataFile_IsWellFormed(const uint8_t* image, size_t size);

// First pass: string, code and variable tables and the general header (which registers the
// builtin families).
void Code_Load(const uint8_t* image, size_t size);
// Second pass; false when the image is missing or malformed, or a chunk has no loader.
bool LoadGameData();
bool ProcessChunks(const uint8_t* image, size_t size);
void FreeGameData();
