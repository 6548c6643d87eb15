#include "platform/FileAreas.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"

WhitelistEntry* g_BundleWhitelist = nullptr;
WhitelistEntry* g_SaveWhitelist = nullptr;

namespace {

constexpr size_t kResolveCapacity = 2048;

struct Locations {
    std::string gameFile;  // as given; empty while unknown
    std::string workingDirectory;
    bool workingDirectoryKnown = false;
    std::string gameDirectory;
    bool gameDirectoryKept = false;
    std::string projectName;  // already reduced to one component
    std::string saveRoot;
    bool saveRootKept = false;
    bool sandboxOff = false;
};

// Guards the locations and serialises whitelist additions; readers of the whitelists take no
// lock because entries are complete before they are published at the head.
Mutex& StateLock() {
    static Mutex lock("FileAreasMutex");
    return lock;
}

Locations& State() {
    static Locations locations;
    return locations;
}

char* CopyText(const std::string& text) {
    char* out = static_cast<char*>(MemAlloc(text.size() + 1, MEM_SITE, false));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

std::string CurrentDirectory() {
    char* cwd = GetWorkingDirectory();
    std::string out = cwd ? cwd : "";
    MemFree(cwd);
    return out;
}

// Folds an absolute '/'-separated name: empty and "." components go, ".." removes the component
// before it (never climbing above the root). A trailing separator is kept.
std::string Fold(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    const size_t n = path.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && path[i] == '/') ++i;
        size_t start = i;
        while (i < n && path[i] != '/') ++i;
        size_t length = i - start;
        if (length == 0) break;
        if (length == 1 && path[start] == '.') continue;
        if (length == 2 && path[start] == '.' && path[start + 1] == '.') {
            size_t cut = out.rfind('/');
            out.resize(cut == std::string::npos ? 0 : cut);
            continue;
        }
        out.push_back('/');
        out.append(path, start, length);
    }
    if (out.empty()) return "/";
    if (path.back() == '/') out.push_back('/');
    return out;
}

// The name as a full, folded name: '\' is a separator, relative names are taken against the
// current directory. False when the current directory cannot be had for a relative name.
bool MakeFullName(const char* name, const std::string& cwd, std::string& out) {
    std::string native(name);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    if (native.empty() || native[0] != '/') {
        if (cwd.empty() || cwd[0] != '/') return false;
        native = cwd + "/" + native;
    }
    out = Fold(native);
    return true;
}

// Whether the name is the directory or lies below it. Directories ending with a separator are
// plain prefixes; others must be followed by a separator, so "/data" does not hold "/dataold".
bool IsUnder(const std::string& name, const std::string& directory) {
    if (directory.empty() || name.compare(0, directory.size(), directory) != 0) return false;
    if (directory.back() == '/') return true;
    return name.size() == directory.size() || name[directory.size()] == '/';
}

bool EqualIgnoringAsciiCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Games are often made on systems whose names ignore case. Walks the components after
// `fixedLength`, replacing each one that does not exist by the directory's entry that equals it
// ignoring ASCII case (the smallest such entry, so the choice does not depend on listing order).
bool FindIgnoringCase(std::string& path, size_t fixedLength) {
    std::string candidate = path;
    size_t i = fixedLength;
    const size_t n = candidate.size();
    while (i < n) {
        while (i < n && candidate[i] == '/') ++i;
        size_t start = i;
        while (i < n && candidate[i] != '/') ++i;
        size_t length = i - start;
        if (length == 0) break;
        if (PathExists(candidate.substr(0, i))) continue;
        DIR* dir = opendir(start ? candidate.substr(0, start).c_str() : "/");
        if (!dir) return false;
        std::string best;
        while (dirent* entry = readdir(dir)) {
            if (std::strlen(entry->d_name) != length) continue;
            if (!EqualIgnoringAsciiCase(entry->d_name, candidate.data() + start, length)) continue;
            if (best.empty() || best.compare(entry->d_name) > 0) best = entry->d_name;
        }
        closedir(dir);
        if (best.empty()) return false;
        candidate.replace(start, length, best);
    }
    path.swap(candidate);
    return true;
}

bool EntryMatches(const WhitelistEntry* entry, const std::string& name) {
    const char* path = entry->path;
    size_t length = std::strlen(path);
    if (length == 0) return false;
    if (entry->directory) {
        if (name.compare(0, length, path) != 0) return false;
        return path[length - 1] == '/' || name.size() == length || name[length] == '/';
    }
    return name.size() == length && EqualIgnoringAsciiCase(name.data(), path, length);
}

bool ListMatches(WhitelistEntry* const* list, const std::string& name, bool directoriesOnly) {
    if (!list) return false;
    for (const WhitelistEntry* e = __atomic_load_n(list, __ATOMIC_ACQUIRE); e; e = e->next) {
        if (directoriesOnly && !e->directory) continue;
        if (EntryMatches(e, name)) return true;
    }
    return false;
}

void FreeList(WhitelistEntry** list) {
    WhitelistEntry* e = __atomic_exchange_n(list, nullptr, __ATOMIC_ACQ_REL);
    while (e) {
        WhitelistEntry* next = e->next;
        MemFree(e->path);
        MemFree(e);
        e = next;
    }
}

std::string ReduceToComponent(const char* name) {
    std::string out = name ? name : "";
    bool onlyDots = true;
    for (char& c : out) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
        if (c != '.') onlyDots = false;
    }
    if (onlyDots) {
        for (char& c : out) c = '_';
    }
    return out;
}

std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // Relative values are ignored, as the XDG base-directory rules say.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.local/share";
    }
    std::string folded = Fold(base);
    if (folded.back() == '/' && folded.size() > 1) folded.pop_back();
    return folded;
}

// Gives the result to the caller when it fits; the caller reports a refusal otherwise.
bool Deliver(char* destination, size_t capacity, const std::string& result) {
    if (result.size() + 1 > capacity) {
        destination[0] = '\0';
        return false;
    }
    std::memcpy(destination, result.c_str(), result.size() + 1);
    return true;
}

// Directories that are not yet fixed are handed out from per-thread storage.
thread_local std::string t_unkeptGameDirectory;
thread_local std::string t_unkeptSaveRoot;

}  // namespace

// ---- Game locations --------------------------------------------------------------------------

void FileAreas_SetGameFile(const char* gameFileName) {
    MutexLock guard(StateLock());
    State().gameFile = gameFileName ? gameFileName : "";
}

void FileAreas_SetProjectName(const char* projectName) {
    MutexLock guard(StateLock());
    State().projectName = ReduceToComponent(projectName);
}

void FileAreas_SetSandboxOff(bool off) {
    MutexLock guard(StateLock());
    State().sandboxOff = off;
}

bool FileAreas_SandboxOff() {
    MutexLock guard(StateLock());
    return State().sandboxOff;
}

void FileAreas_Reset() {
    MutexLock guard(StateLock());
    State() = Locations{};
    FreeList(&g_BundleWhitelist);
    FreeList(&g_SaveWhitelist);
}

namespace {

// The game file's directory as a full folded name ending with '/'; empty while unknown.
std::string GameFileDirectory(const Locations& s) {
    if (s.gameFile.empty()) return {};
    char* directory = Path_GetDirectory(s.gameFile.c_str(), true);
    std::string full;
    bool ok = MakeFullName(directory[0] ? directory : ".", CurrentDirectory(), full);
    MemFree(directory);
    if (!ok) return {};
    if (full.back() != '/') full.push_back('/');
    return full;
}

}  // namespace

void FileAreas_SetWorkingDirectory() {
    MutexLock guard(StateLock());
    Locations& s = State();
    if (s.workingDirectoryKnown) return;
    s.workingDirectory = GameFileDirectory(s);
    s.workingDirectoryKnown = !s.workingDirectory.empty();
}

const char* FileAreas_WorkingDirectory() {
    MutexLock guard(StateLock());
    return State().workingDirectoryKnown ? State().workingDirectory.c_str() : nullptr;
}

const char* FileAreas_GameDirectory() {
    MutexLock guard(StateLock());
    Locations& s = State();
    if (!s.gameDirectoryKept) {
        s.gameDirectory = GameFileDirectory(s);
        s.gameDirectoryKept = !s.gameDirectory.empty();
    }
    if (s.gameDirectoryKept) return s.gameDirectory.c_str();
    t_unkeptGameDirectory = Fold(CurrentDirectory() + "/");
    return t_unkeptGameDirectory.c_str();
}

const char* FileAreas_SaveRoot() {
    MutexLock guard(StateLock());
    Locations& s = State();
    if (s.saveRootKept) return s.saveRoot.c_str();
    if (s.projectName.empty()) {
        t_unkeptSaveRoot = DataHome() + "/";
        return t_unkeptSaveRoot.c_str();
    }
    s.saveRoot = DataHome() + "/" + s.projectName + "/";
    s.saveRootKept = true;
    g_TraceConsole->Output("SavePrePend = %s\n", s.saveRoot.c_str());
    return s.saveRoot.c_str();
}

// ---- Opening below an area's folder -------------------------------------------------------------

namespace {

// -1 not tried yet, 0 the kernel lacks openat2 (or a filter refuses it), 1 it has it.
std::atomic<int> s_haveOpenat2{-1};

void CloseKeepingErrno(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
}

// One component at a time from the folder, following no link: a link anywhere on the way is
// ELOOP, "..", which folded names never hold, EXDEV.
int WalkBeneath(int directoryFd, const char* relative, int flags, mode_t mode) {
    std::string rest(relative);
    int at = directoryFd;
    size_t i = 0;
    for (;;) {
        while (i < rest.size() && rest[i] == '/') ++i;
        size_t end = rest.find('/', i);
        if (end == std::string::npos) end = rest.size();
        std::string component = rest.substr(i, end - i);
        size_t next = end;
        while (next < rest.size() && rest[next] == '/') ++next;
        const bool last = next >= rest.size();
        if (component == "..") {
            if (at != directoryFd) CloseKeepingErrno(at);
            errno = EXDEV;
            return -1;
        }
        if (component.empty()) component = ".";
        if (last) {
            int fd = openat(at, component.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0 && (flags & O_PATH)) {
                // O_PATH with O_NOFOLLOW opens a final link itself instead of refusing it.
                struct stat st;
                if (fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
                    close(fd);
                    fd = -1;
                    errno = ELOOP;
                }
            }
            if (at != directoryFd) CloseKeepingErrno(at);
            return fd;
        }
        const int fd = openat(at, component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (at != directoryFd) CloseKeepingErrno(at);
        if (fd < 0) return -1;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            const bool link = S_ISLNK(st.st_mode);
            close(fd);
            errno = link ? ELOOP : ENOTDIR;
            return -1;
        }
        at = fd;
        i = next;
    }
}

bool IsEscape(int error) { return error == EXDEV || error == ELOOP; }

// The save root as the resolvers see it, without keeping it or tracing it.
std::string CurrentSaveRoot() {
    MutexLock guard(StateLock());
    const Locations& s = State();
    if (s.saveRootKept) return s.saveRoot;
    if (s.projectName.empty()) return DataHome() + "/";
    return DataHome() + "/" + s.projectName + "/";
}

// Where a resolved name must stay: below the save root when it lies there (the one folder that
// downloads, unpacked archives and other programs fill, so links in it are not trusted), else
// nowhere in particular (the game's own folder, whitelisted names, a sandbox turned off).
struct Placement {
    std::string native;    // the name with '/' separators
    std::string root;      // the area's folder, empty when the name is not confined
    std::string relative;  // the name below the root; "." for the root itself
};

Placement Place(const char* resolvedName) {
    Placement p;
    p.native = resolvedName;
    for (char& c : p.native) {
        if (c == '\\') c = '/';
    }
    const std::string saveRoot = CurrentSaveRoot();
    if (saveRoot.size() > 1 && IsUnder(p.native, saveRoot)) {
        p.root = saveRoot;
        size_t at = saveRoot.size();
        while (at < p.native.size() && p.native[at] == '/') ++at;
        p.relative = p.native.substr(at);
        if (p.relative.empty()) p.relative = ".";
    }
    return p;
}

int OpenPlaced(const Placement& p, int flags, mode_t mode) {
    if (p.root.empty()) return open(p.native.c_str(), flags | O_CLOEXEC, mode);
    const int rootFd = open(p.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return -1;
    const int fd = OpenBeneath(rootFd, p.relative.c_str(), flags, mode);
    CloseKeepingErrno(rootFd);
    return fd;
}

// The folder holding the name, opened as OpenPlaced opens, and the name's last component; -1
// (EISDIR) for a name that ends in a separator or is an area's folder itself.
int OpenPlacedParent(const char* resolvedName, std::string* last) {
    Placement p = Place(resolvedName);
    if (p.native.size() > 1 && p.native.back() == '/') {
        errno = EISDIR;
        return -1;
    }
    const size_t cut = p.native.rfind('/');
    *last = cut == std::string::npos ? p.native : p.native.substr(cut + 1);
    if (last->empty() || *last == "." || *last == ".." || p.relative == ".") {
        errno = EISDIR;
        return -1;
    }
    Placement parent = p;
    parent.native = cut == std::string::npos ? "." : cut == 0 ? "/" : p.native.substr(0, cut);
    if (!p.root.empty()) {
        const size_t slash = p.relative.rfind('/');
        parent.relative = slash == std::string::npos ? "." : p.relative.substr(0, slash);
    }
    return OpenPlaced(parent, O_PATH | O_DIRECTORY, 0);
}

// Opens for reading without waiting (a named pipe without a writer would hold the caller for
// ever) and keeps only a regular file; the descriptor is left blocking again.
int OpenRegularForRead(const char* resolvedName, struct stat* st) {
    if (!resolvedName || !*resolvedName) {
        errno = ENOENT;
        return -1;
    }
    const int fd = OpenPlaced(Place(resolvedName), O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) return -1;
    st->st_mode = 0;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Creates every missing folder of the name below the area's root, each level opened from the
// root so that no link leads the next one out.
bool CreatePlacedDirectory(const Placement& p) {
    if (p.root.empty()) return CreateDirectoryTree(p.native.c_str());
    const int rootFd = open(p.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0 && !(errno == ENOENT && CreateDirectoryTree(p.root.c_str()))) return false;
    const int root = rootFd >= 0 ? rootFd : open(p.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return false;
    bool ok = true;
    const std::string& relative = p.relative;
    for (size_t end = 0; ok && end <= relative.size(); ++end) {
        if (end < relative.size() && relative[end] != '/') continue;
        if (end == 0 || relative[end - 1] == '/') continue;
        const std::string level = relative.substr(0, end);
        int fd = OpenBeneath(root, level.c_str(), O_PATH | O_DIRECTORY, 0);
        if (fd < 0 && errno == ENOENT) {
            const size_t slash = level.rfind('/');
            const std::string above = slash == std::string::npos ? "." : level.substr(0, slash);
            const std::string name = slash == std::string::npos ? level : level.substr(slash + 1);
            const int parent = OpenBeneath(root, above.c_str(), O_PATH | O_DIRECTORY, 0);
            if (parent >= 0) {
                if (mkdirat(parent, name.c_str(), 0777) == 0 || errno == EEXIST)
                    fd = OpenBeneath(root, level.c_str(), O_PATH | O_DIRECTORY, 0);
                CloseKeepingErrno(parent);
            }
        }
        if (fd < 0)
            ok = false;
        else
            close(fd);
    }
    CloseKeepingErrno(root);
    return ok;
}

}  // namespace

int OpenBeneath(int directoryFd, const char* relative, int flags, unsigned mode, bool walkOnly) {
    if (!relative || !*relative) {
        errno = ENOENT;
        return -1;
    }
    if (relative[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    if (!(flags & O_CREAT) && (flags & O_TMPFILE) != O_TMPFILE) mode = 0;
    if (!walkOnly && s_haveOpenat2.load(std::memory_order_relaxed) != 0) {
        open_how how{};
        how.flags = uint64_t(unsigned(flags | O_CLOEXEC));
        how.mode = mode;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = syscall(SYS_openat2, directoryFd, relative, &how, sizeof how);
        // EAGAIN: a rename elsewhere raced the lookup of "..", which the kernel will not vouch for.
        for (int retry = 0; fd < 0 && errno == EAGAIN && retry < 8; ++retry)
            fd = syscall(SYS_openat2, directoryFd, relative, &how, sizeof how);
        if (fd >= 0) {
            s_haveOpenat2.store(1, std::memory_order_relaxed);
            return int(fd);
        }
        // Without the call (an older kernel, or a filter that answers EPERM to calls it does not
        // know) the walk below decides; it refuses more, never less.
        if (errno != ENOSYS && !(errno == EPERM && s_haveOpenat2.load(std::memory_order_relaxed) < 0))
            return -1;
        s_haveOpenat2.store(0, std::memory_order_relaxed);
    }
    return WalkBeneath(directoryFd, relative, flags, mode);
}

void CreateParentDirectory(const char* name) {
    if (!name) return;
    char* directory = Path_GetDirectory(name, false);
    if (directory[0]) CreatePlacedDirectory(Place(directory));
    MemFree(directory);
}

bool FileArea_CreateDirectory(const char* resolvedName) {
    if (!resolvedName || !*resolvedName) return false;
    Placement p = Place(resolvedName);
    while (p.native.size() > 1 && p.native.back() == '/') p.native.pop_back();
    while (p.relative.size() > 1 && p.relative.back() == '/') p.relative.pop_back();
    return CreatePlacedDirectory(p);
}

bool FileArea_DirectoryExists(const char* resolvedName) {
    if (!resolvedName || !*resolvedName) return false;
    const int fd = OpenPlaced(Place(resolvedName), O_PATH | O_DIRECTORY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool FileArea_DeleteDirectory(const char* resolvedName) {
    std::string native = resolvedName ? resolvedName : "";
    while (native.size() > 1 && (native.back() == '/' || native.back() == '\\')) native.pop_back();
    std::string last;
    const int parent = native.empty() ? -1 : OpenPlacedParent(native.c_str(), &last);
    if (parent < 0) return false;
    // O_PATH descriptors cannot list; the folder is opened again for the removal below it.
    const int listable = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(parent);
    if (listable < 0) return false;
    const bool done = DeleteDirectoryTreeAt(listable, last.c_str());
    CloseKeepingErrno(listable);
    return done;
}

bool FileArea_Rename(const char* fromResolved, const char* toResolved) {
    std::string fromName, toName;
    const int from = fromResolved && *fromResolved ? OpenPlacedParent(fromResolved, &fromName) : -1;
    if (from < 0) return false;
    const int to = toResolved && *toResolved ? OpenPlacedParent(toResolved, &toName) : -1;
    const bool done = to >= 0 && File_RenameAt(from, fromName.c_str(), to, toName.c_str()) == 0;
    CloseKeepingErrno(from);
    if (to >= 0) CloseKeepingErrno(to);
    return done;
}

bool FileArea_DeleteFile(const char* resolvedName) {
    std::string last;
    const int parent = resolvedName && *resolvedName ? OpenPlacedParent(resolvedName, &last) : -1;
    if (parent < 0) return false;
    const bool done = unlinkat(parent, last.c_str(), 0) == 0;
    CloseKeepingErrno(parent);
    return done;
}

void FileArea_FindMatching(const char* resolvedMask,
                           void (*visit)(const char* name, int32_t attributes, void* user), void* user) {
    if (!resolvedMask || !*resolvedMask || !visit) return;
    const Placement p = Place(resolvedMask);
    const size_t cut = p.native.rfind('/');
    if (cut == std::string::npos || p.root.empty()) {
        Directory_FindMatching(resolvedMask, visit, user);
        return;
    }
    const std::string pattern = p.native.substr(cut + 1);
    Placement folder = p;
    folder.native = cut == 0 ? "/" : p.native.substr(0, cut);
    const size_t slash = p.relative.rfind('/');
    folder.relative = slash == std::string::npos ? "." : p.relative.substr(0, slash);
    if (p.relative == ".") return;  // the mask names the root folder itself
    const int fd = OpenPlaced(folder, O_RDONLY | O_DIRECTORY, 0);
    Directory_FindMatchingIn(fd, pattern.c_str(), visit, user);
}

// ---- Whitelists ------------------------------------------------------------------------------

const char* Whitelist_Add(WhitelistEntry** list, const char* text, bool directory) {
    if (!list || !text || !*text) return nullptr;
    std::string full;
    if (!MakeFullName(text, CurrentDirectory(), full)) full = text;
    if (directory && full.size() > 1 && full.back() == '/') full.pop_back();
    auto* entry = static_cast<WhitelistEntry*>(MemAlloc(sizeof(WhitelistEntry), MEM_SITE, true));
    entry->path = CopyText(full);
    entry->directory = directory ? 1 : 0;
    MutexLock guard(StateLock());
    entry->next = __atomic_load_n(list, __ATOMIC_ACQUIRE);
    __atomic_store_n(list, entry, __ATOMIC_RELEASE);
    return entry->path;
}

bool Whitelist_Matches(WhitelistEntry* const* list, const char* fullName) {
    return fullName && ListMatches(list, fullName, false);
}

bool Whitelist_CoversByDirectory(WhitelistEntry* const* list, const char* fullName) {
    return fullName && ListMatches(list, fullName, true);
}

// ---- Resolvers ------------------------------------------------------------------------------

int ResolveBundlePath(char* destination, size_t capacity, const char* name) {
    if (!destination || capacity == 0) return -1;
    destination[0] = '\0';
    if (!name) return -1;
    if (!*name) return 0;  // names nothing: resolved to nothing

    const std::string cwd = CurrentDirectory();
    std::string full;
    if (!MakeFullName(name, cwd, full)) return 0;
    const std::string gameDirectory = FileAreas_GameDirectory();
    const char* working = FileAreas_WorkingDirectory();

    std::string result;
    if (IsUnder(full, cwd)) {
        // The rest keeps its leading separator, as the area layout has always given it.
        result = IsUnder(full, gameDirectory) ? full : gameDirectory + full.substr(cwd.size());
    } else if (working && IsUnder(full, working)) {
        result = gameDirectory + full.substr(std::strlen(working));
    } else if (FileAreas_SandboxOff() || Whitelist_Matches(&g_BundleWhitelist, full.c_str())) {
        result = full;
    } else {
        return 0;
    }
    if (IsUnder(result, gameDirectory) && !PathExists(result)) FindIgnoringCase(result, gameDirectory.size());
    Deliver(destination, capacity, result);
    return 0;
}

namespace {

bool LeadsOutOfArea(const std::string& resolved) {
    const int fd = OpenPlaced(Place(resolved.c_str()), O_PATH, 0);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return IsEscape(errno);
}

}  // namespace

int ResolveSavePath(char* destination, size_t capacity, const char* name) {
    if (!destination || capacity == 0) return -1;
    destination[0] = '\0';
    if (!name || !*name) return -1;

    const std::string cwd = CurrentDirectory();
    std::string full;
    if (!MakeFullName(name, cwd, full)) {
        g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", name);
        return 0;
    }
    const bool whitelisted = Whitelist_Matches(&g_SaveWhitelist, full.c_str());
    const std::string saveRoot = FileAreas_SaveRoot();
    const char* working = FileAreas_WorkingDirectory();

    std::string result;
    bool mapped = true;
    // A name already in the save area stays: resolving a resolved name again must give it back,
    // also when the save area lies below the current or working directory.
    if (IsUnder(full, saveRoot)) {
        result = full;
    } else if (IsUnder(full, cwd)) {
        size_t rest = cwd.size();
        while (rest < full.size() && full[rest] == '/') ++rest;
        result = saveRoot + full.substr(rest);
    } else if (working && IsUnder(full, working)) {
        result = saveRoot + full.substr(std::strlen(working));
    } else {
        mapped = false;
        if (FileAreas_SandboxOff() || whitelisted) result = full;
    }
    // A symbolic link in the save area must not lead the name out of it: the whole name is
    // looked up from the area's folder, and a link that would leave it refuses the name.
    if (!result.empty() && IsUnder(result, saveRoot) && LeadsOutOfArea(result)) result.clear();
    if (result.empty() || !Deliver(destination, capacity, result)) {
        g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        return 0;
    }
    if (mapped && whitelisted)
        g_DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", destination);
    return 0;
}

// ---- Whole files in the areas ------------------------------------------------------------------

bool FileArea_BundleFileExists(const char* name) {
    char path[kResolveCapacity];
    ResolveBundlePath(path, sizeof path, name);
    return CanOpenForRead(path);
}

bool FileArea_SaveFileExists(const char* name) {
    char path[kResolveCapacity];
    ResolveSavePath(path, sizeof path, name);
    return CanOpenForRead(path);
}

char* FileArea_ReadBundleFile(const char* name, uint32_t* size) {
    char path[kResolveCapacity];
    ResolveBundlePath(path, sizeof path, name);
    return ReadWholeFile(path, size);
}

char* FileArea_ReadSaveFile(const char* name, uint32_t* size) {
    char path[kResolveCapacity];
    ResolveSavePath(path, sizeof path, name);
    return ReadWholeFile(path, size);
}

bool WriteSaveFile(const char* name, const void* bytes, size_t count) {
    char path[kResolveCapacity];
    ResolveSavePath(path, sizeof path, name);
    if (!path[0] || (!bytes && count)) return false;
    CreateParentDirectory(path);
    return ReplaceWholeFile(path, bytes, count);
}

bool WriteSaveFileFrom(const char* name, SaveFileReader read, void* context, uint64_t expected) {
    char path[kResolveCapacity];
    ResolveSavePath(path, sizeof path, name);
    if (!path[0] || !read) return false;
    CreateParentDirectory(path);
    ReplacementFile file;
    if (!ReplacementFile_Open(&file, path)) return false;
    uint8_t piece[64 * 1024];
    uint64_t written = 0;
    for (;;) {
        // Asked for no more than is still to come; past the end, for one byte that must not come.
        const uint64_t left = expected - written;
        const int64_t got =
            read(context, piece, left == 0 ? 1 : size_t(left < sizeof piece ? left : sizeof piece));
        if (got == 0 && written == expected) return ReplacementFile_Commit(&file);
        if (got <= 0 || uint64_t(got) > expected - written || !WriteAllToFd(file.fd, piece, size_t(got)))
            break;
        written += uint64_t(got);
    }
    ReplacementFile_Abandon(&file);
    return false;
}

bool DeleteSaveFile(const char* name) {
    char path[kResolveCapacity];
    ResolveSavePath(path, sizeof path, name);
    if (!path[0]) return false;
    return FileArea_DeleteFile(path);
}

// ---- Files by resolved name ----------------------------------------------------------------

namespace {

std::atomic<uint32_t> s_replaceCounter{0};

// A new name beside `last` for the bytes on their way in; hidden, and short enough for any name.
std::string TemporaryName(const std::string& last) {
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%d.%u.tmp", int(getpid()), s_replaceCounter.fetch_add(1));
    return "." + last.substr(0, 180) + tail;
}

}  // namespace

bool WriteAllToFd(int fd, const void* data, size_t count) {
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

bool ReplacementFile_Open(ReplacementFile* file, const char* resolvedName) {
    if (!file || file->fd >= 0 || !resolvedName || !*resolvedName) return false;
    const int folder = OpenPlacedParent(resolvedName, &file->last);
    if (folder < 0) return false;
    // What stands there now must be a file the game may write: a folder, pipe, device or socket
    // is never replaced, and a file the owner may not write stays as it is.
    // A link (only one that stays in the area gets this far) is replaced by the file itself.
    struct stat old;
    file->hadOld =
        fstatat(folder, file->last.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(old.st_mode);
    if (file->hadOld &&
        (!S_ISREG(old.st_mode) || faccessat(folder, file->last.c_str(), W_OK, AT_EACCESS) != 0)) {
        CloseKeepingErrno(folder);
        if (!S_ISREG(old.st_mode)) errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    file->oldMode = file->hadOld ? unsigned(old.st_mode & 07777) : 0;
    // The bytes go to a new file in the same folder, reach the disk, and only then take the old
    // file's name in one step: a full disk, a size limit or a crash part way leaves the old file.
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        file->temporary = TemporaryName(file->last);
        fd = openat(folder, file->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        CloseKeepingErrno(folder);
        return false;
    }
    file->fd = fd;
    file->folder = folder;
    return true;
}

bool ReplacementFile_Commit(ReplacementFile* file) {
    if (!file || file->fd < 0) return false;
    if (file->hadOld) fchmod(file->fd, mode_t(file->oldMode));
    bool ok = fsync(file->fd) == 0;
    ok = close(file->fd) == 0 && ok;
    file->fd = -1;
    ok = ok && renameat(file->folder, file->temporary.c_str(), file->folder, file->last.c_str()) == 0;
    if (!ok) {
        const int saved = errno;
        unlinkat(file->folder, file->temporary.c_str(), 0);
        errno = saved;
    }
    CloseKeepingErrno(file->folder);
    file->folder = -1;
    return ok;
}

void ReplacementFile_Abandon(ReplacementFile* file) {
    if (!file || file->fd < 0) return;
    const int saved = errno;
    close(file->fd);
    file->fd = -1;
    unlinkat(file->folder, file->temporary.c_str(), 0);
    close(file->folder);
    file->folder = -1;
    errno = saved;
}

bool ReplaceWholeFile(const char* resolvedName, const void* bytes, size_t count) {
    if (!bytes && count) return false;
    ReplacementFile file;
    if (!ReplacementFile_Open(&file, resolvedName)) return false;
    if (!WriteAllToFd(file.fd, bytes, count)) {
        ReplacementFile_Abandon(&file);
        return false;
    }
    return ReplacementFile_Commit(&file);
}

FILE* OpenFileUtf8(const char* resolvedName, const char* mode) {
    if (!resolvedName || !*resolvedName || !mode) return nullptr;
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = plus ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w') flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
    if (mode[0] == 'a') flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    // Opened without waiting and kept only as a regular file: a named pipe, socket or device in
    // an area is no file to the game (and a pipe would hold the open for ever). A directory is
    // refused as well; "w" empties the file only once it is known to be one.
    const int fd = OpenPlaced(Place(resolvedName), flags | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
        CloseKeepingErrno(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) CloseKeepingErrno(fd);
    return f;
}

bool CanOpenForRead(const char* resolvedName) {
    struct stat st;
    const int fd = OpenRegularForRead(resolvedName, &st);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int64_t GetFileSizeUtf8(const char* resolvedName) {
    struct stat st;
    const int fd = OpenRegularForRead(resolvedName, &st);
    if (fd < 0) return -1;
    close(fd);
    return int64_t(st.st_size);
}

char* ReadWholeFile(const char* resolvedName, uint32_t* size) {
    if (size) *size = 0;
    struct stat st;
    const int fd = OpenRegularForRead(resolvedName, &st);
    if (fd < 0) return nullptr;
    // No buffer holds more than 2^31 - 1 bytes: a larger file is refused before anything is read
    // (reading it whole first would take its size in memory for nothing).
    if (uint64_t(st.st_size) > uint64_t(INT32_MAX)) {
        close(fd);
        errno = EFBIG;
        return nullptr;
    }
    const size_t capacity = size_t(st.st_size);
    char* data = static_cast<char*>(MemAlloc(capacity + 1, MEM_SITE, false));
    if (!data) {
        close(fd);
        return nullptr;
    }
    size_t length = 0;
    while (length < capacity) {
        const ssize_t got = read(fd, data + length, capacity - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            MemFree(data);
            CloseKeepingErrno(fd);
            return nullptr;
        }
        if (got == 0) break;  // a file that shrank while being read gives what was there
        length += size_t(got);
    }
    close(fd);
    data[length] = '\0';
    if (size) *size = uint32_t(length);
    return data;
}

namespace {
constexpr FileAreaAccess kSandboxedAccess = {FileArea_SaveFileExists, FileArea_ReadSaveFile,
                                             FileArea_BundleFileExists, FileArea_ReadBundleFile};
}  // namespace

void FileAreas_Install() { FileArea_Install(&kSandboxedAccess); }
