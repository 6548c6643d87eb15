#include "platform/FileAreas.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

void CreateParentDirectory(const char* name) {
    if (!name) return;
    char* directory = Path_GetDirectory(name, false);
    if (directory[0]) CreateDirectoryTree(directory);
    MemFree(directory);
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
    if (result.empty() || !Deliver(destination, capacity, result)) {
        g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        return 0;
    }
    if (mapped && whitelisted) g_DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", destination);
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
    FILE* f = OpenFileUtf8(path, "wb");
    if (!f) return false;
    size_t written = count ? std::fwrite(bytes, 1, count, f) : 0;
    bool closed = std::fclose(f) == 0;
    return written == count && closed;
}

bool DeleteSaveFile(const char* name) {
    char path[kResolveCapacity];
    ResolveSavePath(path, sizeof path, name);
    if (!path[0]) return false;
    return unlink(path) == 0;
}

// ---- Files by resolved name ----------------------------------------------------------------

FILE* OpenFileUtf8(const char* resolvedName, const char* mode) {
    if (!resolvedName || !*resolvedName || !mode) return nullptr;
    std::string native(resolvedName);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    FILE* f = std::fopen(native.c_str(), mode);
    if (!f) return nullptr;
    // A directory opens as a stream here but is no file to the game.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

bool CanOpenForRead(const char* resolvedName) {
    FILE* f = OpenFileUtf8(resolvedName, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int64_t GetFileSizeUtf8(const char* resolvedName) {
    FILE* f = OpenFileUtf8(resolvedName, "rb");
    if (!f) return -1;
    int64_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = int64_t(ftello(f));
    std::fclose(f);
    return size;
}

char* ReadWholeFile(const char* resolvedName, uint32_t* size) {
    if (size) *size = 0;
    FILE* f = OpenFileUtf8(resolvedName, "rb");
    if (!f) return nullptr;
    std::setvbuf(f, nullptr, _IOFBF, 32 * 1024);
    off_t end = -1;
    if (fseeko(f, 0, SEEK_END) == 0) end = ftello(f);
    // The size travels as 32 bits; a larger file cannot be described to the caller.
    if (end < 0 || uint64_t(end) >= UINT32_MAX || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    size_t length = size_t(end);
    char* data = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    size_t got = length ? std::fread(data, 1, length, f) : 0;
    std::fclose(f);
    data[got] = '\0';  // a file that shrank while being read gives what was there
    if (size) *size = uint32_t(got);
    return data;
}

namespace {
constexpr FileAreaAccess kSandboxedAccess = {FileArea_SaveFileExists, FileArea_ReadSaveFile,
                                             FileArea_BundleFileExists, FileArea_ReadBundleFile};
}  // namespace

void FileAreas_Install() { FileArea_Install(&kSandboxedAccess); }
