// Thin layer over the operating system's file and environment services: existence tests,
// recursive directory creation and deletion, renaming, the working and temporary directories,
// environment variables and the path-splitting helpers behind the filename builtins.
// Paths are UTF-8; both '\' and '/' separate components (games are written with either), and
// every call that reaches the system sees '/'. No sandbox rules apply here; callers map a
// game's names into its areas first. Every returned char* is a new MemAlloc'd string that the
// caller frees.
#pragma once

#include <cstdint>

// Temporary directory: $TMPDIR, else "/tmp". Recomputed (the old text freed) on every call;
// the result is the stored text, not a copy.
const char* InitTempDirectory();
char* Path_GetTempDirectory();
// Forgets the folder read from TMPDIR; the next call reads it again.
void Files_ForgetTempDirectory();

bool DirectoryExists(const char* path);
// A regular file: directories, devices, pipes and sockets are not files.
bool FileExists(const char* path);
// Creates the directory and every missing parent; true when it exists afterwards.
bool CreateDirectoryTree(const char* path);
// Removes the directory with everything inside it; symbolic links are removed, never followed.
void DeleteDirectoryTree(const char* path);
// Removes the entry `name` (one component) of the open folder, as above; whether it is gone.
bool DeleteDirectoryTreeAt(int parentFd, const char* name);
// 0 on success; fails (and changes nothing) when the new path already exists.
int File_Rename(const char* oldPath, const char* newPath);
// The same between entries (one component each) of open folders.
int File_RenameAt(int fromDirectoryFd, const char* fromName, int toDirectoryFd, const char* toName);

char* GetWorkingDirectory();
// The variable's value, or null when it is unset.
char* Env_GetVariable(const char* name);

// The part before the last separator (with it when keepSeparator); "" when there is none or
// the result would be empty.
char* Path_GetDirectory(const char* path, bool keepSeparator);
// The part after the last separator, or the whole path.
char* Path_GetName(const char* path);
// From the last '.' to the end, dot included, wherever that dot is; "" without a dot.
char* Path_GetExtension(const char* path);
// A leading drive such as "C:", or "".
char* Path_GetDrive(const char* path);

// A Windows name mask: '*' any run of characters, '?' one character, ASCII letters compared
// without case; "*.*" matches every name, also one without a dot.
bool NameMatchesMask(const char* name, const char* mask);
// A directory entry's attribute bits: 1 the owner cannot write, 2 the name starts with '.',
// 16 directory, 32 regular file; -1 when nothing of that name exists.
int32_t File_Attributes(const char* path);
// Calls `visit` for each entry of the mask's directory whose name matches its last component
// (never "." or ".."), in bytewise order of the names: the system lists them in no set order.
void Directory_FindMatching(const char* mask, void (*visit)(const char* name, int32_t attributes, void* user),
                            void* user);
// The same over an open folder (the descriptor is taken over and closed) and a bare pattern.
void Directory_FindMatchingIn(int directoryFd, const char* pattern,
                              void (*visit)(const char* name, int32_t attributes, void* user), void* user);

void Support_ShutdownNoOp();
bool Support_ReturnFalse();

// ---- File areas ---------------------------------------------------------------------------
// Whole-file reads resolved into the read-only bundle area or the writable save area. The
// sandboxed resolvers live with the file services, above this layer: they install themselves
// with FileArea_Install at start-up. Until then (and in tests of this layer) a name resolves
// against the area's root directory, absolute names as they are; both roots default to the
// working directory. ReadSaveFile and ReadBundleFile return a terminated MemAlloc'd copy of the
// whole file (freed by the caller with MemFree) and its size, or null.
struct FileAreaAccess {
    bool (*saveFileExists)(const char* name);
    char* (*readSaveFile)(const char* name, uint32_t* size);
    bool (*bundleFileExists)(const char* name);
    char* (*readBundleFile)(const char* name, uint32_t* size);
};
// Null restores the root-directory resolvers.
void FileArea_Install(const FileAreaAccess* access);
void FileArea_SetRoots(const char* saveRoot, const char* bundleRoot);
bool SaveFileExists(const char* name);
char* ReadSaveFile(const char* name, uint32_t* size);
bool BundleFileExists(const char* name);
char* ReadBundleFile(const char* name, uint32_t* size);
