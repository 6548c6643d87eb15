#include "services/Buffer_Async.h"

#include <cstring>

#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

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
    if (folder.empty() || IsAbsoluteName(name)) return name;
    return folder + "/" + name;
}

// The whole file from the save area, else the bundle; null when neither has it.
char* ReadFromAreas(const std::string& name, uint32_t* length) {
    if (FileArea_SaveFileExists(name.c_str())) {
        if (char* bytes = FileArea_ReadSaveFile(name.c_str(), length)) return bytes;
    }
    return FileArea_ReadBundleFile(name.c_str(), length);
}

void SaveEntries(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    // The folder is joined as the group's relative name, so the write maps it into the save area
    // once: a full name handed back would be mapped again when the save area lies below the
    // current directory.
    char mapped[kPathCapacity];
    const bool mappable = ResolveSavePath(mapped, sizeof mapped, request->m_groupName.c_str()) == 0 && mapped[0];
    const std::string folder = mappable ? request->m_groupName : std::string();
    for (AsyncBufferEntry* e = request->m_pEntries; e; e = e->next) {
        const std::string path = EntryPath(folder, e->name);
        const void* bytes = e->bytes.empty() ? static_cast<const void*>("") : e->bytes.data();
        if (!WriteSaveFile(path.c_str(), bytes, size_t(e->count))) request->m_saveLoadStatus = 0;
    }
}

void LoadEntries(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    for (AsyncBufferEntry* e = request->m_pEntries; e; e = e->next) {
        uint32_t length = 0;
        char* bytes = ReadFromAreas(EntryPath(request->m_groupName, e->name), &length);
        if (!bytes) bytes = ReadFromAreas(e->name, &length);
        if (!bytes) {
            request->m_saveLoadStatus = 0;
            continue;
        }
        // The script cannot delete the buffer while it loads, yet engine code can.
        IBuffer* buffer = GetBuffer(e->buffer);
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
    for (const char* p = text; *p;) {
        const char* start = ++p;  // past a '/'
        while (*p && *p != '/') ++p;
        const size_t length = size_t(p - start);
        if (length == 0 && *p) return false;
        if ((length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.')) return false;
    }
    size_t n = std::strlen(directory);
    while (n > 1 && directory[n - 1] == '/') --n;
    if (n <= 1) return false;  // a root directory would allow everything
    if (std::strncmp(text, directory, n) != 0) return false;
    return text[n] == '\0' || text[n] == '/';
}

// The allow-list entry opens the file areas to everything below it, so only folders inside the
// save area or the temporary directory are taken.
void AddTempRelocation(const char* text) {
    char* temp = Path_GetTempDirectory();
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

bool NoBadGroupCharacter(const char* name) {
    for (const char c : {' ', '\t', '\r', '\n', '\\', '/'}) {
        if (std::strchr(name, c)) return false;
    }
    return true;
}

std::string TextArg(const RValue* args, int i) {
    const char* text = ArgAsString(args, i);
    return text ? text : "";
}

void SetReal(RValue& result, double d) { RValue_SetReal(&result, d); }

IBuffer* BufferArg(const RValue* args) {
    const int32_t handle = ArgAsInt32(args, 0);
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) RaiseRuntimeError("Illegal Buffer Index %d", handle);
    return buffer;
}

// The buffer of a save or load that joins its pending list, or null after raising: saves and
// loads never share a request.
IBuffer* JoiningBuffer(const RValue* args, const AsyncBufferEntry* otherList) {
    if (otherList) {
        RaiseRuntimeError("mixing async save and loads in the same group");
        return nullptr;
    }
    return BufferArg(args);
}

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, -1);
    IBuffer* buffer = JoiningBuffer(args, g_loadList);
    if (!buffer) return;
    auto* entry = new AsyncBufferEntry;
    entry->buffer = ArgAsInt32(args, 0);
    entry->name = TextArg(args, 1);
    int32_t offset = ArgAsInt32(args, 2);
    const int32_t count = ArgAsInt32(args, 3);
    if (offset < 0) offset = 0;
    entry->offset = offset;
    // The range stays inside the buffer, whatever the script asked for.
    const int64_t available = int64_t(buffer->Size()) - offset;
    const int64_t copied = count < 0 || available <= 0 ? 0 : (count < available ? count : available);
    if (copied > 0) entry->bytes.assign(buffer->Data() + offset, buffer->Data() + offset + copied);
    entry->count = int32_t(copied);
    entry->next = g_saveList;
    g_saveList = entry;
    if (!g_groupOpen) SetReal(result, StartAsyncSaveLoad(true, g_saveList, "default", false, nullptr));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, -1);
    IBuffer* buffer = JoiningBuffer(args, g_saveList);
    if (!buffer) return;
    buffer->AddRef();
    auto* entry = new AsyncBufferEntry;
    entry->buffer = ArgAsInt32(args, 0);
    entry->name = TextArg(args, 1);
    entry->offset = ArgAsInt32(args, 2);
    entry->count = ArgAsInt32(args, 3);
    entry->next = g_loadList;
    g_loadList = entry;
    if (!g_groupOpen) SetReal(result, StartAsyncSaveLoad(false, g_loadList, "default", false, nullptr));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (g_groupOpen) {
        RaiseRuntimeError("only one buffer group at a time");
        return;
    }
    const char* name = ArgAsString(args, 0);
    // "" and "." would put the files in the save area's own folder, ".." beside it.
    if (!name || !NoBadGroupCharacter(name) || !*name || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0) {
        RaiseRuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_groupName = name;
    g_groupOpen = true;
}

void CloseGroup() {
    g_options.accountindex = -1;
    g_groupOpen = false;
    g_groupName.clear();
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, -1);
    if (!g_groupOpen) {
        RaiseRuntimeError("no matching buffer_group_begin");
        return;
    }
    bool mixed = false;
    if (g_loadList) {
        SetReal(result, StartAsyncSaveLoad(false, g_loadList, g_groupName.c_str(), true, &mixed));
    } else if (g_saveList) {
        SetReal(result, StartAsyncSaveLoad(true, g_saveList, g_groupName.c_str(), true, &mixed));
    } else {
        RaiseRuntimeError("no content in group to save");
        return;
    }
    // A refused group is over as well: its entries are gone.
    CloseGroup();
    if (mixed) RaiseRuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
}

void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    if (RValue_Kind(&args[0]) != VALUE_STRING) return;
    const char* option = ArgAsString(args, 0);
    if (!option) return;
    if (std::strcmp(option, "subtitle") == 0) {
        g_options.subtitle = TextArg(args, 1);
        SetReal(result, 1);
    } else if (std::strcmp(option, "slottitle") == 0) {
        g_options.slottitle = TextArg(args, 1);
        SetReal(result, 1);
    } else if (std::strcmp(option, "showdialog") == 0) {
        g_options.showdialog = ArgAsBool(args, 1);
        SetReal(result, 1);
    } else if (std::strcmp(option, "temprloc") == 0) {
        AddTempRelocation(ArgAsString(args, 1));
    } else if (std::strcmp(option, "savepadindex") == 0) {
        g_options.savepadindex = ArgAsInt32(args, 1);
    } else if (std::strcmp(option, "saveslotsize") == 0) {
        g_options.saveslotsize = ArgAsInt32(args, 1);
    } else if (std::strcmp(option, "vita_outofspace_msg") == 0) {
        g_options.vitaOutOfSpaceMsg = ArgAsInt32(args, 1);
    } else if (std::strcmp(option, "accountindex") == 0) {
        g_options.accountindex = ArgAsInt32(args, 1);
    } else if (std::strcmp(option, "ps_create_backup") == 0) {
        g_options.psCreateBackup = ArgAsInt32(args, 1);
    } else {
        g_DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncBufferEntry* entries, const char* groupName,
                                                         bool isSave, bool isGroup)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoadComplete, nullptr, nullptr, false),
      m_pEntries(entries),
      m_groupName(groupName ? groupName : ""),
      m_isSave(isSave ? 1 : 0),
      m_isGroup(isGroup ? 1 : 0) {
    m_pPoll = AsyncSaveLoadPoll;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() { FreeEntries(m_pEntries); }

const AsyncGroupOptions& BufferAsync_Options() { return g_options; }

int32_t StartAsyncSaveLoad(bool isSave, AsyncBufferEntry* entries, const char* groupName, bool isGroup,
                           bool* mixed) {
    g_saveList = nullptr;
    g_loadList = nullptr;
    if (!isSave) {
        int32_t files = 0;
        int32_t bundleFiles = 0;
        for (const AsyncBufferEntry* e = entries; e; e = e->next) ++files;
        if (files > 1) {
            for (const AsyncBufferEntry* e = entries; e; e = e->next) {
                g_DebugConsole->Output("LOAD: checking file %s\n", e->name.c_str());
                if (FileArea_BundleFileExists(e->name.c_str())) ++bundleFiles;
            }
        }
        g_DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, bundleFiles);
        if (bundleFiles > 0 && bundleFiles < files) {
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
    if (base->m_state.load(std::memory_order_acquire) == kHttpStateFinished) return;
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (request->m_isSave) {
        SaveEntries(request);
    } else {
        LoadEntries(request);
    }
    request->m_state.store(kHttpStateFinished, std::memory_order_release);
}

int32_t AsyncSaveLoadComplete(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncLoad) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!request->m_isSave) ReleaseLoadReferences(request->m_pEntries);
    *asyncLoad = DsMap_CreateFromList(3, "id", double(request->m_id), nullptr, "status",
                                      double(request->m_saveLoadStatus), nullptr, "error", double(request->m_error),
                                      nullptr);
    return kAsyncSubtypeSaveLoad;
}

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

void InitBufferAsyncFunctions() {
    RegisterBuiltin("buffer_save_async", F_BufferSaveAsync, 4, 0);
    RegisterBuiltin("buffer_load_async", F_BufferLoadAsync, 4, 0);
    RegisterBuiltin("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, 0);
    RegisterBuiltin("buffer_async_group_end", F_BufferAsyncGroupEnd, 0, 0);
    RegisterBuiltin("buffer_async_group_option", F_BufferAsyncGroupOption, 2, 0);
}
