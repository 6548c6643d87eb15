// The game's data file: found, mapped whole copy-on-write (the data image, alive for the run:
// loaders keep pointers into it and patch it, the file never changes) and checked as a "FORM"
// container whose size word is the file length minus 8 and whose chunk headers fit the file, with
// "options.ini" and the debug-information file beside it. The first pass over the chunks reads
// the header (which registers the builtin families), the strings, the code entries and the
// variables; the full walk hands every chunk, in file order, to the loader of its subsystem.
// Loaders read through one bounds-checked reader (DataReader.h): a chunk whose offsets leave the
// file fails the load with a message naming the chunk, as does an unknown tag (after the rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct IniFile;

// Finds and reads the game; ends the process with exit code 1 when there is none to read.
void CorvaneLoadGame();
// The open-file dialog that asks for a game when none was found: the chosen path (UTF-8) and
// true, or false when the player cancelled or no dialog could show (no display or no zenity).
bool OpenGameFileDialog(std::string* path);

// The data image itself (GameImage, GameImageSize, DataFile_Contains) is the data reader's.
#include "vm/DataReader.h"

// True when the bytes are a FORM whose size word is the size minus 8 and whose chunks, each
// {tag, size, body}, fill the rest exactly.
bool DataFile_IsWellFormed(const uint8_t* image, size_t size);

// The debug-information file of a game path: its last '.' (in the last path component) and what
// follows replaced by ".kqdebug"; empty when the name has no '.'.
std::string DebugFileNameFor(const std::string& gamePath);
// "options.ini" beside a game path: everything after its last '/' (or, without one, its last
// '\') replaced by "/options.ini"; empty when the path has no separator.
std::string OptionsIniPathFor(const std::string& gamePath);
// Reads an "options.ini": the virtual buttons, then the options. The object is kept for the run.
void LoadOptionsIni(const char* path);
IniFile* GameFile_OptionsIni();

// First pass: string, code and variable tables and the general header (which registers the
// builtin families). The image is patched in place.
void Code_Load(uint8_t* image, size_t size);
// Second pass; false when the image is missing or malformed, a chunk's data does not fit, the
// first pass failed, or a chunk tag is unknown.
bool LoadGameData();
bool ProcessChunks(uint8_t* image, size_t size);
// True when the first pass met a chunk whose data does not fit.
bool Code_LoadFailed();
void FreeGameData();

