// The sandboxed file layer: every file name a game uses is resolved into the read-only bundle
// area (the game's directory) or the writable save area (a per-user folder named after the
// game's project), or refused. Names are made full and folded lexically ("." and ".." removed)
// before any area test, so no spelling of a name escapes an area; '\' reads as a separator.
// Below the save root no symbolic link leads out either: names there are looked up from the
// area's folder (openat2 RESOLVE_BENEATH, else a walk that follows no link), when resolved and
// again when opened, so a link planted between the two does not help. Files are opened without
// waiting and only regular files are files; whole-file writes replace the old file in one step.
// Whitelists only ever grow, at their head, and may be read from any thread while one adds.
// Resolvers never write past the capacity they are given: a name that does not fit is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

// Creates the directory part of the name (up to its last separator) with its missing parents
// (inside the save area when the name lies there).
void CreateParentDirectory(const char* name);

// Opens `relative` below the open folder without letting "..", an absolute name or a symbolic
// link lead out of it: openat2 with RESOLVE_BENEATH where the kernel has it (links that stay
// below are followed), else one component at a time following no link at all (`walkOnly` takes
// that way always). The descriptor (close-on-exec), or -1 with errno; EXDEV or ELOOP for a name
// that would leave the folder.
int OpenBeneath(int directoryFd, const char* relative, int flags, unsigned mode, bool walkOnly = false);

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
// false when refused, not opened, not written whole or not closed cleanly (the old file, if any,
// is then still whole: see ReplaceWholeFile).
bool WriteSaveFile(const char* name, const void* bytes, size_t count);
// The same for bytes that arrive in pieces, never held whole: `read` fills at most `capacity`
// bytes at `into` (never more than is still expected; one byte once all have come) and answers
// how many, 0 at the end, or -1 on failure; the file replaces the old one only when every piece
// was written and `read` ended with 0 after exactly `expected` bytes.
using SaveFileReader = int64_t (*)(void* context, void* into, size_t capacity);
bool WriteSaveFileFrom(const char* name, SaveFileReader read, void* context, uint64_t expected);
// Deletes the name's file in the save area; whether the system deleted it.
bool DeleteSaveFile(const char* name);

// ---- Files by resolved name ----------------------------------------------------------------
// Names below the save root are opened inside it (see above); other names as they are.

// The whole file as above; `size` may be null. Null when it does not open, is not a regular
// file, or is larger than a buffer holds (2^31 - 1 bytes; refused before reading).
char* ReadWholeFile(const char* resolvedName, uint32_t* size);
// Writes the bytes to a new file beside the name, flushes it to the disk and renames it over
// the name, so a failure part way leaves the old file whole. False, with nothing changed, when
// the name ends in a separator, its folder does not open, or what stands there is not a regular
// file (a link is replaced) or may not be written by its owner.
bool ReplaceWholeFile(const char* resolvedName, const void* bytes, size_t count);
// The same, for bytes that arrive in pieces (a download): Open makes the new file beside the name
// (false on the same refusals as above), the caller writes `fd`, Commit flushes it and renames it
// over the name (false, the new file removed, when any step fails), Abandon removes it. Each
// opened file ends in exactly one Commit or Abandon.
struct ReplacementFile {
    int fd = -1;
    int folder = -1;
    std::string last, temporary;
    bool hadOld = false;
    unsigned oldMode = 0;
};
bool ReplacementFile_Open(ReplacementFile* file, const char* resolvedName);
bool ReplacementFile_Commit(ReplacementFile* file);
void ReplacementFile_Abandon(ReplacementFile* file);
// Writes all `count` bytes to `fd` (through interrupted writes); false on any failure.
bool WriteAllToFd(int fd, const void* bytes, size_t count);
// A C stream on the file; only regular files open ("w" empties one only then). Null on failure.
FILE* OpenFileUtf8(const char* resolvedName, const char* mode);
// Whether a regular file of that name opens for reading.
bool CanOpenForRead(const char* resolvedName);
// The file's size in bytes, -1 when it does not open.
int64_t GetFileSizeUtf8(const char* resolvedName);
// Folders and entries by resolved name: whether each was done.
bool FileArea_CreateDirectory(const char* resolvedName);
bool FileArea_DirectoryExists(const char* resolvedName);
// Removes the folder and everything in it; links inside are removed, never followed.
bool FileArea_DeleteDirectory(const char* resolvedName);
// Fails (changing nothing) when the new name exists.
bool FileArea_Rename(const char* fromResolved, const char* toResolved);
bool FileArea_DeleteFile(const char* resolvedName);
// Directory_FindMatching (Files.h) with the mask's folder opened as above.
void FileArea_FindMatching(const char* resolvedMask,
                           void (*visit)(const char* name, int32_t attributes, void* user), void* user);
