/*
 * Wraps POSIX calls for paths, folders, whole-file reads and wildcard listings, accepting '\' as a
 * separator in path arguments and returning text in MemAlloc blocks that the caller owns.
 * Path-based calls convert the name and then share descriptor-based workers: recursive deletion,
 * renaming and listing each have a form that starts from an open folder. Save and bundle reads go
 * through a replaceable table of functions; the default table joins names to two stored roots, so
 * the roots must be set before relative names resolve below them. The temp folder and the roots
 * are shared state, each behind its own mutex.
 */
#include "platform/Files.h"

#include <algorithm>
#include <atomic>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/MemoryManager.h"
#include "platform/Thread.h"

namespace {

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Allocates one byte more than the length for the terminator, so part of a longer text can be
// copied. Null when the allocation fails; otherwise the caller owns the block.
char* CopyText(const char* text, size_t length) {
    char* out = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    if (!out) return nullptr;
    if (length) std::memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

char* CopyText(const char* text) { return CopyText(text, std::strlen(text)); }

// The form the system call takes: '\' written by a game means a directory separator.
std::string NativePath(const char* path) {
    // The path must not be null. Because '\' is always converted, a file whose real name contains
    // a backslash cannot be reached through these functions.
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

// Drops trailing separators, keeping a lone root "/".
void StripTrailingSeparators(std::string& path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

// Separators are ASCII and never occur inside a UTF-8 multi-byte sequence, so a byte search
// finds the same positions as a code-point walk.
const char* LastSeparator(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        if (IsSeparator(*p)) last = p;
    }
    return last;
}

// The mutex is built on first use, so a call made during static initialisation still finds it
// ready. It guards g_tempDirectory.
Mutex& TempLock() {
    static Mutex lock("TempDirectoryMutex");
    return lock;
}
char* g_tempDirectory = nullptr;

}  // namespace

// Reads TMPDIR again and replaces the stored text. The returned pointer is the stored block
// itself, not a copy: it is valid only until the next call here or to Files_ForgetTempDirectory,
// and the caller must not free it.
const char* InitTempDirectory() {
    const char* value = std::getenv("TMPDIR");
    if (!value || !*value) value = "/tmp";
    char* copy = CopyText(value);
    MutexLock guard(TempLock());
    MemFree(g_tempDirectory);
    g_tempDirectory = copy;
    return g_tempDirectory;
}

void Files_ForgetTempDirectory() {
    MutexLock guard(TempLock());
    MemFree(g_tempDirectory);
    g_tempDirectory = nullptr;
}

// Fills the stored value on first use, then hands out a separate copy made under the lock, so a
// later replacement cannot invalidate what the caller holds.
char* Path_GetTempDirectory() {
    MutexLock guard(TempLock());
    if (!g_tempDirectory) {
        const char* value = std::getenv("TMPDIR");
        g_tempDirectory = CopyText(value && *value ? value : "/tmp");
    }
    return CopyText(g_tempDirectory);
}

bool DirectoryExists(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Follows links, so a link to a regular file counts, while folders, pipes and devices do not.
bool FileExists(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateDirectoryTree(const char* path) {
    if (!path || !*path) return false;
    std::string native = NativePath(path);
    StripTrailingSeparators(native);
    struct stat st;
    // Something already there settles the answer: success for a folder, or a link to one, and
    // failure for anything else.
    if (stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);

    // Create each missing level from the top down. A relative path's first component has the
    // current directory as its parent, which always exists.
    for (size_t i = 1; i <= native.size(); ++i) {
        // Stops only where a component ends. For "a/b" the levels are "a" at i = 1 and "a/b" at i
        // = 3, the end of the text counting as a separator.
        if (i < native.size() && native[i] != '/') continue;
        if (native[i - 1] == '/') continue;  // the root, or a doubled separator
        std::string level = native.substr(0, i);
        if (mkdir(level.c_str(), 0777) == 0) continue;
        // A level that already exists, perhaps just made by another process, is accepted if it is
        // a folder. errno is tested first because the stat call may overwrite it.
        if (errno != EEXIST || stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

namespace {

// Grants the owner full access to a directory so that its entries can be listed and removed:
// the counterpart of clearing a read-only attribute before a delete.
bool MakeRemovable(int parentFd, const char* name) {
    // True only when the mode was really changed. A folder that already grants its owner
    // everything gives false, since opening it again would fail the same way.
    struct stat st;
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & S_IRWXU) == S_IRWXU) return false;
    return fchmodat(parentFd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0;
}

// Deletes depth first: the contents go before the folder, because AT_REMOVEDIR needs it empty.
// Working from descriptors keeps each step tied to the folder that was opened, even if a parent is
// renamed meanwhile. The first failure stops the work, and what was already removed stays removed.
bool RemoveTreeAt(int parentFd, const char* name) {
    // O_NOFOLLOW makes a link in the last component fail to open, so the folder it points to is
    // not emptied.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parentFd, name, flags);
    if (fd < 0 && errno == EACCES && MakeRemovable(parentFd, name)) fd = openat(parentFd, name, flags);
    if (fd < 0) return false;
    struct stat st;
    // A folder can be readable yet lack the write or search right needed to unlink its entries, so
    // the owner's rights are completed before listing.
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    // On success the stream owns fd and closedir closes it; only when this fails must fd be closed
    // by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it first tells the two apart.
        errno = 0;
        dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* entryName = entry->d_name;
        // Only these two are skipped: the listing order is arbitrary, so no position is special.
        if (entryName[0] == '.' && (entryName[1] == '\0' || (entryName[1] == '.' && entryName[2] == '\0'))) {
            continue;
        }
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not report entry types, so the entry itself is examined, without
        // following a link.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat entrySt;
            isDirectory = fstatat(dirfd(dir), entryName, &entrySt, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISDIR(entrySt.st_mode);
        }
        // A link is not a directory entry type, so it is unlinked itself and its target is left
        // alone.
        ok = isDirectory ? RemoveTreeAt(dirfd(dir), entryName) : unlinkat(dirfd(dir), entryName, 0) == 0;
        if (!ok) break;
    }
    closedir(dir);
    return ok && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

void DeleteDirectoryTree(const char* path) {
    if (!path || !*path) return;
    std::string native = NativePath(path);
    // A trailing '/' would make the system resolve a link before O_NOFOLLOW applies, so it has to
    // go first.
    StripTrailingSeparators(native);
    if (native == "/") return;  // never the whole file system
    RemoveTreeAt(AT_FDCWD, native.c_str());
}

bool DeleteDirectoryTreeAt(int parentFd, const char* name) {
    // Accepts a single component only, so the deletion stays directly below parentFd. Only '/' is
    // tested because the name reaches the system unconverted, where '\' is an ordinary character.
    if (!name || !*name || std::strchr(name, '/')) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return RemoveTreeAt(parentFd, name);
}

// Returns 0 on success and -1 otherwise, and refuses an existing target. The names are passed on
// unconverted.
int File_RenameAt(int fromDirectoryFd, const char* fromName, int toDirectoryFd, const char* toName) {
    if (!fromName || !toName || !*fromName || !*toName) return -1;
    if (renameat2(fromDirectoryFd, fromName, toDirectoryFd, toName, RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the flag is unsupported; others, such as an existing target, are
    // final.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace flag: test first (not atomic, the best it allows).
    struct stat st;
    // Not following links makes even a dangling link count as an existing name. EEXIST matches
    // what the flagged call reports.
    if (fstatat(toDirectoryFd, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(fromDirectoryFd, fromName, toDirectoryFd, toName) == 0 ? 0 : -1;
}

int File_Rename(const char* oldPath, const char* newPath) {
    if (!oldPath || !newPath || !*oldPath || !*newPath) return -1;
    return File_RenameAt(AT_FDCWD, NativePath(oldPath).c_str(), AT_FDCWD, NativePath(newPath).c_str());
}

char* GetWorkingDirectory() {
    // getcwd with a null buffer sizes the result by the directory's real byte length.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return CopyText("");
    // getcwd's block comes from malloc, so it is copied into a MemAlloc block and released with
    // free; the two allocators must not be mixed.
    char* out = CopyText(cwd);
    std::free(cwd);
    return out;
}

// Null means the variable is not set, while a variable set to nothing gives an empty string. The
// copy stays valid if the environment changes later.
char* Env_GetVariable(const char* name) {
    if (!name || !*name) return nullptr;
    const char* value = std::getenv(name);
    return value ? CopyText(value) : nullptr;
}

char* Path_GetDirectory(const char* path, bool keepSeparator) {
    if (!path) return CopyText("");
    const char* last = LastSeparator(path);
    if (!last) return CopyText("");
    // For "a/b.txt" the separator is at offset 1, giving "a", or "a/" when it is kept. For "/x"
    // the result without the separator is empty.
    return CopyText(path, size_t(last - path) + (keepSeparator ? 1 : 0));
}

char* Path_GetName(const char* path) {
    if (!path) return CopyText("");
    const char* last = LastSeparator(path);
    return CopyText(last ? last + 1 : path);
}

char* Path_GetExtension(const char* path) {
    if (!path) return CopyText("");
    const char* dot = std::strrchr(path, '.');
    return CopyText(dot ? dot : "");
}

char* Path_GetDrive(const char* path) {
    const bool letter = path && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (letter && path[1] == ':') return CopyText(path, 2);
    return CopyText("");
}

namespace {

inline unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The bytes of the UTF-8 character at p (1 for a stray continuation byte).
size_t CharLength(const char* p) {
    const auto c = static_cast<unsigned char>(*p);
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    for (size_t i = 1; i < n; ++i) {
        // The terminating 0 is not a continuation byte, so a sequence cut short at the end of the
        // text never leads past it.
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
    }
    return n;
}

// The bits add up: a writable folder named ".cfg" gives 2 + 16 = 18. Bit 1 looks at the owner's
// write permission alone, not at whether this process may write.
int32_t AttributesOf(const struct stat& st, const char* name) {
    int32_t bits = 0;
    if (!(st.st_mode & S_IWUSR)) bits |= 1;
    if (name[0] == '.') bits |= 2;
    if (S_ISDIR(st.st_mode)) bits |= 16;
    if (S_ISREG(st.st_mode)) bits |= 32;
    return bits;
}

}  // namespace

bool NameMatchesMask(const char* name, const char* mask) {
    if (!name || !mask) return false;
    // Special-cased because the general matching would demand a dot, and this mask has to accept
    // names without one.
    if (std::strcmp(mask, "*.*") == 0) return true;
    // Iterative wildcard matching: on a mismatch after a '*', that star takes one more character.
    const char* n = name;
    const char* m = mask;
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*n) {
        if (*m == '*') {
            starMask = ++m;
            starName = n;
        } else if (*m == '?') {
            n += CharLength(n);
            ++m;
        } else if (*m && FoldAscii(static_cast<unsigned char>(*m)) == FoldAscii(static_cast<unsigned char>(*n))) {
            ++m;
            ++n;
        } else if (starMask) {
            // With name "aab" and mask "*ab", the second 'a' fails against 'b'; the star then
            // takes the first 'a', matching resumes at "ab" and succeeds. Only the latest star
            // needs remembering. Stepping by whole characters keeps a retry from starting inside a
            // UTF-8 sequence.
            m = starMask;
            starName += CharLength(starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (*m == '*') ++m;
    return *m == '\0';
}

int32_t File_Attributes(const char* path) {
    if (!path || !*path) return -1;
    std::string native = NativePath(path);
    // Without this, "x/.cfg/" would leave an empty last component, and the leading dot would be
    // missed.
    StripTrailingSeparators(native);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) return -1;
    const char* name = LastSeparator(native.c_str());
    return AttributesOf(st, name ? name + 1 : native.c_str());
}

void Directory_FindMatching(const char* mask, void (*visit)(const char* name, int32_t attributes, void* user),
                            void* user) {
    if (!mask || !*mask || !visit) return;
    std::string native = NativePath(mask);
    const size_t cut = native.rfind('/');
    const std::string directory = cut == std::string::npos ? "." : cut == 0 ? "/" : native.substr(0, cut);
    const std::string pattern = cut == std::string::npos ? native : native.substr(cut + 1);
    if (pattern.empty()) return;
    // Ownership of the descriptor passes to the callee, which also accepts the -1 of a failed
    // open.
    Directory_FindMatchingIn(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), pattern.c_str(),
                             visit, user);
}

void Directory_FindMatchingIn(int directoryFd, const char* pattern,
                              void (*visit)(const char* name, int32_t attributes, void* user), void* user) {
    if (directoryFd < 0) return;
    if (!pattern || !*pattern || !visit) {
        close(directoryFd);
        return;
    }
    DIR* dir = fdopendir(directoryFd);
    if (!dir) {
        close(directoryFd);
        return;
    }
    // Matches are gathered and the folder closed before the first visit, so a visitor may delete
    // or rename entries without disturbing the listing. Sorting replaces the system's arbitrary
    // order with byte order of the names.
    std::vector<std::pair<std::string, int32_t>> found;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!NameMatchesMask(name, pattern)) continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, 0) != 0) continue;  // a dangling link names nothing
        found.emplace_back(name, AttributesOf(st, name));
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    for (const auto& [name, attributes] : found) visit(name.c_str(), attributes, user);
}

void Support_ShutdownNoOp() {}

bool Support_ReturnFalse() { return false; }

// ---- File areas ---------------------------------------------------------------------------

namespace {

// The lock guards both roots. An empty root, the initial state, leaves relative names relative to
// the current directory.
struct FileAreas {
    Mutex lock{"FileAreaMutex"};
    std::string saveRoot;
    std::string bundleRoot;
};

FileAreas& Areas() {
    static FileAreas areas;
    return areas;
}

// The member pointer selects which root to use. The joined name is built under the lock, so
// FileArea_SetRoots cannot change the root midway. Roots "/d" and "/d/" both turn "a.txt" into
// "/d/a.txt"; a name starting with a separator skips the root.
std::string ResolveInArea(const std::string FileAreas::*root, const char* name) {
    std::string native = NativePath(name);
    if (!native.empty() && native[0] == '/') return native;
    FileAreas& areas = Areas();
    MutexLock guard(areas.lock);
    const std::string& base = areas.*root;
    if (base.empty()) return native;
    return base.back() == '/' ? base + native : base + '/' + native;
}

// Opens a regular file for reading; -1 for anything else. The open does not wait: a named pipe
// without a writer (or a device) would otherwise hold the caller for ever before fstat sees it.
int OpenRegularFile(const std::string& path, struct stat* st) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool AreaFileExists(const std::string FileAreas::*root, const char* name) {
    if (!name || !*name) return false;
    struct stat st;
    int fd = OpenRegularFile(ResolveInArea(root, name), &st);
    if (fd < 0) return false;
    close(fd);
    return true;
}

char* ReadAreaFile(const std::string FileAreas::*root, const char* name, uint32_t* size) {
    // Cleared first, so every failure reports size 0 along with null.
    if (size) *size = 0;
    if (!name || !*name) return nullptr;
    struct stat st;
    int fd = OpenRegularFile(ResolveInArea(root, name), &st);
    if (fd < 0) return nullptr;
    // No buffer holds more than 2^31 - 1 bytes: a larger file is refused before anything is read.
    if (uint64_t(st.st_size) > uint64_t(INT32_MAX)) {
        close(fd);
        return nullptr;
    }
    size_t capacity = size_t(st.st_size);
    char* data = static_cast<char*>(MemAlloc(capacity + 1, MEM_SITE, false));
    if (!data) {
        close(fd);
        return nullptr;
    }
    size_t length = 0;
    // A read may deliver less than asked, so it repeats until the size seen at opening is reached.
    // Bytes appended since then are not read, which keeps the block from overflowing.
    while (length < capacity) {
        ssize_t got = read(fd, data + length, capacity - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            MemFree(data);
            close(fd);
            return nullptr;
        }
        if (got == 0) break;  // the file shrank while being read
        length += size_t(got);
    }
    close(fd);
    data[length] = '\0';
    if (size) *size = uint32_t(length);
    return data;
}

}  // namespace

void FileArea_SetRoots(const char* saveRoot, const char* bundleRoot) {
    FileAreas& areas = Areas();
    MutexLock guard(areas.lock);
    areas.saveRoot = saveRoot ? NativePath(saveRoot) : std::string();
    areas.bundleRoot = bundleRoot ? NativePath(bundleRoot) : std::string();
}

namespace {
bool RootSaveFileExists(const char* name) { return AreaFileExists(&FileAreas::saveRoot, name); }
char* RootReadSaveFile(const char* name, uint32_t* size) { return ReadAreaFile(&FileAreas::saveRoot, name, size); }
bool RootBundleFileExists(const char* name) { return AreaFileExists(&FileAreas::bundleRoot, name); }
char* RootReadBundleFile(const char* name, uint32_t* size) {
    return ReadAreaFile(&FileAreas::bundleRoot, name, size);
}
constexpr FileAreaAccess kRootAccess = {RootSaveFileExists, RootReadSaveFile, RootBundleFileExists,
                                        RootReadBundleFile};
// Starts at the root-based table, so reads work before anything is installed.
std::atomic<const FileAreaAccess*> s_access{&kRootAccess};
}  // namespace

// Only the pointer is stored, so the table must outlive its use. Null restores the root-based
// functions. Each call below loads the pointer afresh, so a swap affects later calls and not one
// already running.
void FileArea_Install(const FileAreaAccess* access) { s_access.store(access ? access : &kRootAccess); }

bool SaveFileExists(const char* name) { return s_access.load()->saveFileExists(name); }
char* ReadSaveFile(const char* name, uint32_t* size) { return s_access.load()->readSaveFile(name, size); }
bool BundleFileExists(const char* name) { return s_access.load()->bundleFileExists(name); }
char* ReadBundleFile(const char* name, uint32_t* size) { return s_access.load()->readBundleFile(name, size); }
