// The sandboxed file layer: every file name a game uses is resolved into the read-only bundle
// area (the game's directory) or the writable save area (a per-user folder named after the
// game's project), or refused. Names are made full and folded lexically ("." and ".." removed)
// before any area test, so no spelling of a name escapes an area; '\' reads as a separator.
// Whitelists only ever grow, at their head, and may be read from any thread while one adds.
// Resolvers never write past the capacity they are given: a name that does not fit is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Game locations --------------------------------------------------------------------------
// The directories the resolvers test against. The game loader owns the facts (the game file's
// name, the project name, the options); it hands them over through the setters, because this
// layer sits below it and cannot ask.

// Records the game file's name as given (by "-game" or beside the executable). The game and
// working directories are taken from it.
void FileAreas_SetGameFile(const char* gameFileName);
// Records the project name that names the save folder. It is reduced to one path component
// (separators and control characters become '_', a name of only dots has them replaced), so
// the data file cannot move the save area elsewhere.
void FileAreas_SetProjectName(const char* projectName);
// The options' sandbox-off bit: names outside both areas are used as they are.
void FileAreas_SetSandboxOff(bool off);
bool FileAreas_SandboxOff();
// Forgets the game locations and empties both whitelists (a switch to another game, tests).
void FileAreas_Reset();

// The working directory (`working_directory`): once the game file is known, its directory as a
// full name ending with '/', kept; null before.
void FileAreas_SetWorkingDirectory();
const char* FileAreas_WorkingDirectory();
// The game directory: the game file's full directory with '/' appended, fixed at the first call
// once the game file is known; before that, the current directory (not kept).
const char* FileAreas_GameDirectory();
// The save root: $XDG_DATA_HOME (default ~/.local/share) + "/" + project name + "/", kept from
// the first call that finds a project name (traced as "SavePrePend = %s\n"); without a project
// name the data folder itself, not kept. The roaming flag chooses the same folder here.
const char* FileAreas_SaveRoot();

// Creates the directory part of the name (up to its last separator) with its missing parents.
void CreateParentDirectory(const char* name);

// ---- Whitelists ------------------------------------------------------------------------------

struct WhitelistEntry {
    WhitelistEntry* next;
    char* path;         // a full, folded name
    uint8_t directory;  // 0 a file, 1 a directory
};

extern WhitelistEntry* g_BundleWhitelist;
extern WhitelistEntry* g_SaveWhitelist;

// Puts an entry for the text (made full and folded as the resolvers make names) at the head of
// the list; returns the entry's stored text.
const char* Whitelist_Add(WhitelistEntry** list, const char* text, bool directory);
// A directory entry matches the entry itself and names below it (never a sibling sharing its
// prefix); a file entry matches the whole name, ASCII letters compared without case.
bool Whitelist_Matches(WhitelistEntry* const* list, const char* fullName);
// As Whitelist_Matches, looking only at directory entries.
bool Whitelist_CoversByDirectory(WhitelistEntry* const* list, const char* fullName);

// ---- Resolvers ------------------------------------------------------------------------------
// Both write a terminated full name into the destination, empty when refused, and return 0;
// -1 for a missing name (and, for the save area, an empty one) or an unusable destination.

int ResolveBundlePath(char* destination, size_t capacity, const char* name);
int ResolveSavePath(char* destination, size_t capacity, const char* name);

// ---- Whole files in the areas ------------------------------------------------------------------

bool FileArea_BundleFileExists(const char* name);
bool FileArea_SaveFileExists(const char* name);
// The whole file as a new MemAlloc'd block with a 0 byte after it (freed with MemFree), its
// size in `size`; null when it does not open.
char* FileArea_ReadBundleFile(const char* name, uint32_t* size);
char* FileArea_ReadSaveFile(const char* name, uint32_t* size);
// Routes the platform layer's whole-file reads (byte streams, CSV, ...) through these areas.
void FileAreas_Install();
// Writes the bytes to the name in the save area, creating the missing parent directories there;
// false when refused, not opened, not written whole or not closed cleanly.
bool WriteSaveFile(const char* name, const void* bytes, size_t count);
// Deletes the name's file in the save area; whether the system deleted it.
bool DeleteSaveFile(const char* name);

// ---- Files by resolved name ----------------------------------------------------------------

// The whole file as above; `size` may be null. Null when it does not open, is not a regular
// file, or does not fit a 32-bit size.
char* ReadWholeFile(const char* resolvedName, uint32_t* size);
// A C stream on the file; directories never open. Null on failure.
FILE* OpenFileUtf8(const char* resolvedName, const char* mode);
bool CanOpenForRead(const char* resolvedName);
// The file's size in bytes, -1 when it does not open.
int64_t GetFileSizeUtf8(const char* resolvedName);
