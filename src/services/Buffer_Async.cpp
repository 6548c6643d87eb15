/*
 * Collects buffer saves and loads on two file-wide linked lists and turns a list into one request
 * that does the file work later. BufferAsync_AddSave and BufferAsync_AddLoad push an entry;
 * outside a group StartAsyncSaveLoad runs at once, inside one the list waits for
 * BufferAsync_EndGroup. The request then passes through two callbacks: AsyncSaveLoadPoll reads or
 * writes the files and marks it finished, and AsyncSaveLoadComplete drops the loads' references
 * and builds the result map. Entries belong to the list first and then to the request, whose
 * destructor frees them.
 */
#include "services/Buffer_Async.h"

#include <cstring>

#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"

namespace {

// Heads of singly linked lists, newest entry first. They own their entries until
// StartAsyncSaveLoad hands the chain on.
AsyncBufferEntry* g_saveList = nullptr;
AsyncBufferEntry* g_loadList = nullptr;
bool g_groupOpen = false;
std::string g_groupName;
AsyncGroupOptions g_options;

constexpr int32_t kPathCapacity = 4096;

void FreeEntries(AsyncBufferEntry* entry) {
    while (entry) {
        AsyncBufferEntry* next = entry->next;
        delete entry;
        entry = next;
    }
}

// Lowers the reference a load raised on its buffer, reporting handles that no longer fit.
void ReleaseLoadReference(int32_t handle) {
    int32_t slots = 0;
    CountBuffers(&slots);
    if (handle < 0 || handle >= slots) {
        g_DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", handle);
        return;
    }
    // An index in range can still be an empty slot, as when engine code deleted the buffer during
    // the load.
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) {
        g_DebugConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n",
                               handle);
        return;
    }
    buffer->Release();
    if (buffer->RefCount() < 0) g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
}

void ReleaseLoadReferences(const AsyncBufferEntry* entry) {
    for (; entry; entry = entry->next) ReleaseLoadReference(entry->buffer);
}

// Drive-letter and "\\?\" forms count too, so such a name never gets the group's folder; it
// still goes through the file areas, which refuse it outside the sandbox.
bool IsAbsoluteName(const std::string& name) {
    if (name.size() > 2 && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) return true;
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return true;
    return name.compare(0, 4, "\\\\?\\") == 0;
}

std::string EntryPath(const std::string& folder, const std::string& name) {
    // With folder "default", "a.sav" becomes "default/a.sav", while "/x/a.sav" stays as it is.
    if (folder.empty() || IsAbsoluteName(name)) return name;
    return folder + "/" + name;
}

// The whole file from the save area, else the bundle; null when neither has it.
char* ReadFromAreas(const std::string& name, uint32_t* length) {
    if (FileArea_SaveFileExists(name.c_str())) {
        // A save file that exists but cannot be read falls through to the bundle. The caller frees
        // the returned block with MemFree.
        if (char* bytes = FileArea_ReadSaveFile(name.c_str(), length)) return bytes;
    }
    return FileArea_ReadBundleFile(name.c_str(), length);
}

void SaveEntries(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    // The folder is joined as the group's relative name, so the write maps it into the save area
    // once: a full name handed back would be mapped again when the save area lies below the
    // current directory.
    char mapped[kPathCapacity];
    // The mapped path serves only as a test: when the group name does not resolve to a non-empty
    // path, the files are saved under their own names without a folder.
    const bool mappable = ResolveSavePath(mapped, sizeof mapped, request->m_groupName.c_str()) == 0 && mapped[0];
    const std::string folder = mappable ? request->m_groupName : std::string();
    for (AsyncBufferEntry* e = request->m_pEntries; e; e = e->next) {
        const std::string path = EntryPath(folder, e->name);
        // data() of an empty vector may be null, so an empty save passes the address of "" with a
        // count of 0.
        const void* bytes = e->bytes.empty() ? static_cast<const void*>("") : e->bytes.data();
        // A failed write clears the status for the whole request, yet the loop goes on and the
        // remaining files are still written.
        if (!WriteSaveFile(path.c_str(), bytes, size_t(e->count))) request->m_saveLoadStatus = 0;
    }
}

void LoadEntries(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    for (AsyncBufferEntry* e = request->m_pEntries; e; e = e->next) {
        uint32_t length = 0;
        // For group "default" and name "a.sav" the order is default/a.sav in the save area, then
        // in the bundle, then plain a.sav in the same two places.
        char* bytes = ReadFromAreas(EntryPath(request->m_groupName, e->name), &length);
        if (!bytes) bytes = ReadFromAreas(e->name, &length);
        if (!bytes) {
            request->m_saveLoadStatus = 0;
            continue;
        }
        // The script cannot delete the buffer while it loads, yet engine code can.
        IBuffer* buffer = GetBuffer(e->buffer);
        // CopyToBuffer takes the length as int32_t, and anything above 0x7FFFFFFF would turn
        // negative in the cast.
        if (buffer && length <= 0x7FFFFFFF) {
            CopyToBuffer(buffer, reinterpret_cast<const uint8_t*>(bytes), int32_t(length), 0, e->count, e->offset,
                         true, false, false);
        }
        MemFree(bytes);
    }
}

// Whether the text is a full name with nothing to fold ("." or ".." components, doubled or
// backward separators) lying at or below the directory.
bool IsPlainNameUnder(const char* text, const char* directory) {
    if (!text || text[0] != '/' || !directory || directory[0] != '/') return false;
    if (std::strchr(text, '\\')) return false;
    // Each round takes one component: "/a/b" yields "a" and "b". "/a//b" is refused for its empty
    // middle component, while the empty one after the last slash of "/a/" is accepted because the
    // text ends there.
    for (const char* p = text; *p;) {
        const char* start = ++p;  // past a '/'
        while (*p && *p != '/') ++p;
        const size_t length = size_t(p - start);
        if (length == 0 && *p) return false;
        if ((length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.')) return false;
    }
    // Trailing slashes are cut so that text[n] below is the character just after the directory:
    // "/tmp/" counts as 4 characters.
    size_t n = std::strlen(directory);
    while (n > 1 && directory[n - 1] == '/') --n;
    if (n <= 1) return false;  // a root directory would allow everything
    if (std::strncmp(text, directory, n) != 0) return false;
    // The prefix must end at a component boundary: under "/tmp", "/tmp/x" passes but "/tmpx" does
    // not.
    return text[n] == '\0' || text[n] == '/';
}

// The allow-list entry opens the file areas to everything below it, so only folders inside the
// save area or the temporary directory are taken.
void AddTempRelocation(const char* text) {
    char* temp = Path_GetTempDirectory();
    // A null text fails both tests and is then reported as an empty name.
    const bool allowed = IsPlainNameUnder(text, FileAreas_SaveRoot()) || IsPlainNameUnder(text, temp);
    MemFree(temp);
    if (!allowed) {
        g_DebugConsole->Output("temprloc '%s' ignored: only folders inside the save area or the temporary "
                               "directory can be allowed\n",
                               text ? text : "");
        return;
    }
    Whitelist_Add(&g_SaveWhitelist, text, true);
}

// Of the stored options only accountindex goes back to its default here; the others carry over
// into the next group until BufferAsync_Reset.
void CloseGroup() {
    g_options.accountindex = -1;
    g_groupOpen = false;
    g_groupName.clear();
}

}  // namespace

// The group name is copied because BufferAsync_EndGroup passes a pointer into g_groupName and
// clears that string right afterwards. A null name becomes empty, which means no folder.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncBufferEntry* entries, const char* groupName,
                                                         bool isSave, bool isGroup)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoadComplete, nullptr, nullptr, false),
      m_pEntries(entries),
      m_groupName(groupName ? groupName : ""),
      m_isSave(isSave ? 1 : 0),
      m_isGroup(isGroup ? 1 : 0) {
    m_pPoll = AsyncSaveLoadPoll;
}

// Frees the entries with their copied bytes. The loads' buffer references are not touched here;
// AsyncSaveLoadComplete has that task.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() { FreeEntries(m_pEntries); }

const AsyncGroupOptions& BufferAsync_Options() { return g_options; }
AsyncGroupOptions& BufferAsync_MutableOptions() { return g_options; }
void BufferAsync_AllowTempFolder(const char* folder) { AddTempRelocation(folder); }

bool BufferAsync_SavesPending() { return g_saveList != nullptr; }
bool BufferAsync_LoadsPending() { return g_loadList != nullptr; }

int32_t BufferAsync_AddSave(AsyncBufferEntry* entry) {
    // Pushing at the head reverses the order: a group that asked for a and then b handles b first.
    entry->next = g_saveList;
    g_saveList = entry;
    return g_groupOpen ? -1 : StartAsyncSaveLoad(true, g_saveList, "default", false, nullptr);
}

// The entry must arrive with a reference already raised on its buffer: nothing here raises one,
// yet delivery, refusal and reset each lower it.
int32_t BufferAsync_AddLoad(AsyncBufferEntry* entry) {
    entry->next = g_loadList;
    g_loadList = entry;
    return g_groupOpen ? -1 : StartAsyncSaveLoad(false, g_loadList, "default", false, nullptr);
}

bool BufferAsync_GroupOpen() { return g_groupOpen; }

void BufferAsync_OpenGroup(const char* name) {
    // A null name opens a group with an empty name, so its files get no folder.
    g_groupName = name ? name : "";
    g_groupOpen = true;
}

int32_t BufferAsync_EndGroup(bool* mixed) {
    int32_t id = -1;
    if (g_loadList) {
        id = StartAsyncSaveLoad(false, g_loadList, g_groupName.c_str(), true, mixed);
    } else if (g_saveList) {
        id = StartAsyncSaveLoad(true, g_saveList, g_groupName.c_str(), true, mixed);
    }
    // This has to follow the start of the request, which still reads g_groupName.
    CloseGroup();
    return id;
}

int32_t StartAsyncSaveLoad(bool isSave, AsyncBufferEntry* entries, const char* groupName, bool isGroup,
                           bool* mixed) {
    // Both heads are cleared without freeing anything, since `entries` now holds the chain. This
    // counts on the other list being empty; entries waiting there would be lost.
    g_saveList = nullptr;
    g_loadList = nullptr;
    if (!isSave) {
        int32_t files = 0;
        int32_t bundleFiles = 0;
        for (const AsyncBufferEntry* e = entries; e; e = e->next) ++files;
        // A single file cannot be mixed, so the bundle is not searched for it and the line below
        // logs 0 bundle files.
        if (files > 1) {
            for (const AsyncBufferEntry* e = entries; e; e = e->next) {
                g_DebugConsole->Output("LOAD: checking file %s\n", e->name.c_str());
                if (FileArea_BundleFileExists(e->name.c_str())) ++bundleFiles;
            }
        }
        g_DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, bundleFiles);
        // With three files, one or two in the bundle refuse the group; none or all three let it go
        // on. The test uses the plain names, without the group's folder.
        if (bundleFiles > 0 && bundleFiles < files) {
            // References go first, because the buffer handles are read from the entries that are
            // freed next.
            ReleaseLoadReferences(entries);
            FreeEntries(entries);
            if (mixed) *mixed = true;
            return -1;
        }
    }
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, groupName, isSave, isGroup);
    return request->m_id;
}

void AsyncSaveLoadPoll(HTTP_REQ_CONTEXT* base) {
    // A finished request is left alone, so a further poll cannot repeat its reads or writes.
    if (base->m_state.load(std::memory_order_acquire) == kHttpStateFinished) return;
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (request->m_isSave) {
        SaveEntries(request);
    } else {
        LoadEntries(request);
    }
    // Stored last and with release order: a thread that sees the finished state through an acquire
    // load also sees the status and the buffer contents written before it.
    request->m_state.store(kHttpStateFinished, std::memory_order_release);
}

int32_t AsyncSaveLoadComplete(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncLoad) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // The references are dropped whatever the status, as a failed load raised them just the same.
    if (!request->m_isSave) ReleaseLoadReferences(request->m_pEntries);
    *asyncLoad = DsMap_CreateFromList(3, "id", double(request->m_id), nullptr, "status",
                                      double(request->m_saveLoadStatus), nullptr, "error", double(request->m_error),
                                      nullptr);
    return kAsyncSubtypeSaveLoad;
}

// Only entries still pending are dropped; a request already made owns its own chain and is not
// affected.
void BufferAsync_Reset() {
    ReleaseLoadReferences(g_loadList);
    FreeEntries(g_loadList);
    FreeEntries(g_saveList);
    g_loadList = nullptr;
    g_saveList = nullptr;
    g_groupOpen = false;
    g_groupName.clear();
    g_options = AsyncGroupOptions{};
}
