#include "game/Run_Requests.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "debug/Debug.h"
#include "game/RunState.h"
#include "game/Run_Main.h"
#include "game/ZipLibrary.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "room/Room_Class.h"
#include "runtime/GC.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/CodeChunks.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"

bool g_GameEndRunning = false;

namespace {
bool NoRestartPending() { return false; }
}  // namespace

bool (*g_DebuggerRestartPending)() = NoRestartPending;

void Command_RoomGoto(int32_t room) {
    if (g_RoomChangeRequest == kRoomChangeQuit || g_RoomChangeRequest == kRoomChangeEndGame) {
        g_DebugConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    g_RunGlobals.transitionKind = 0;
    g_RoomChangeRequest = room;
    if (!Room_Exists(room)) {
        // The quit is requested before the error is raised: the report may not come back.
        g_RoomChangeRequest = kRoomChangeQuit;
        RaiseRuntimeError("Unexisting room number: %d", room);
    }
}

void Command_RoomGotoNext() {
    if (g_CurrentRoomIndex == Room_Last()) {
        g_RoomChangeRequest = kRoomChangeQuit;
        RaiseRuntimeError("Moving to next room after the last room.");
        return;
    }
    Command_RoomGoto(Room_Next(g_CurrentRoomIndex));
}

void Command_RoomGotoPrevious() {
    if (g_CurrentRoomIndex == Room_First()) {
        g_RoomChangeRequest = kRoomChangeQuit;
        RaiseRuntimeError("Moving to previous room before the first room.");
        return;
    }
    Command_RoomGoto(Room_Previous(g_CurrentRoomIndex));
}

void Command_RoomRestart() { Command_RoomGoto(g_CurrentRoomIndex); }

void Command_GameRestart() {
    g_RoomChangeRequest = kRoomChangeRestart;
    if (g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0) Debug_AddMessage(2, "Game restarted");
}

void Command_GameEnd() {
    if (g_DebuggerRestartPending()) return;
    g_GameEndRunning = true;
    struct Clear {
        ~Clear() { g_GameEndRunning = false; }
    } clear;
    auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
    // The list is emptied before the functions run, so one that ends the game again (or raises)
    // cannot run the list a second time.
    const CodeIdList list = g_GameEndScripts;
    g_GameEndScripts.count = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        CCode code(uint32_t(list.At(i)), 0);
        RValue result;
        result.v64 = 0;
        result.flags = 0;
        result.kind = VALUE_UNDEFINED;
        Code_ExecuteChecked(global, global, &code, &result, 0);
        RValue_Free(&result);
    }
    g_RoomChangeRequest = kRoomChangeEndGame;
}

namespace {

// An entry name that would leave the destination folder: absolute, or with a ".." segment.
bool UnsafeEntryName(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return true;
    if (std::strchr(name, ':')) return true;  // a drive letter
    const char* s = name;
    while (*s) {
        const char* end = s;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - s == 2 && s[0] == '.' && s[1] == '.') return true;
        s = *end ? end + 1 : end;
    }
    return false;
}

// The archive as the scripts name it: a save-area file, else a bundle file. A name that neither
// area admits opens nothing.
// Set by Command_ZipUnzip's first call: libzip's functions, or null when it cannot be opened.
const ZipFunctions* s_zip = nullptr;

zip_t* OpenArchive(const char* path) {
    char resolved[4096];
    int error = 0;
    if (ResolveSavePath(resolved, sizeof resolved, path) == 0 && resolved[0] &&
        GetFileSizeUtf8(resolved) >= 0) {
        if (zip_t* z = s_zip->open(resolved, ZIP_RDONLY, &error)) return z;
    }
    if (ResolveBundlePath(resolved, sizeof resolved, path) == 0 && resolved[0] &&
        GetFileSizeUtf8(resolved) >= 0) {
        if (zip_t* z = s_zip->open(resolved, ZIP_RDONLY, &error)) return z;
    }
    return nullptr;
}

}  // namespace

int32_t Command_ZipUnzip(const char* archive, const char* folder, int32_t nameCount, int32_t nameStride,
                         char* names) {
    if (!archive || !folder) return 0;
    std::string loadError;
    if (!s_zip && !(s_zip = Zip_Load(&loadError))) {
        g_DebugConsole->Output("Unable to open %s for decompression: %s\n", archive, loadError.c_str());
        return 0;
    }
    zip_t* z = OpenArchive(archive);
    if (!z) {
        g_DebugConsole->Output("Unable to open %s for decompression\n", archive);
        return 0;
    }
    const zip_int64_t entries = s_zip->get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = s_zip->get_name(z, zip_uint64_t(i), 0);
        if (!name) continue;
        if (names && nameStride > 0 && i < nameCount)
            std::snprintf(names + size_t(i) * size_t(nameStride), size_t(nameStride), "%s/%s", folder, name);
        if (UnsafeEntryName(name)) {
            g_DebugConsole->Output("UNZIP: Skipping entry outside the destination folder: %s\n", name);
            continue;
        }
        zip_stat_t st;
        s_zip->stat_init(&st);
        if (s_zip->stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size == 0)
            continue;
        // Entries are opened by index: two names that differ only in case are two entries.
        zip_file_t* f = s_zip->fopen_index(z, zip_uint64_t(i), 0);
        if (!f) continue;
        char target[4096];
        std::snprintf(target, sizeof target, "%s/%s", folder, name);
        // Written as it is read, never held whole: the size is only what the archive claims, and
        // an entry that ends short of it or runs past it is not written.
        const SaveFileReader read = [](void* file, void* into, size_t capacity) -> int64_t {
            const zip_int64_t n = s_zip->fread(static_cast<zip_file_t*>(file), into, capacity);
            if (n > 0 && uint64_t(n) < capacity) std::printf("read underflow detected\n");
            return n;
        };
        const bool written = WriteSaveFileFrom(target, read, f, st.size);
        s_zip->fclose(f);
        if (!written) g_DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    s_zip->close(z);
    return int32_t(entries);
}
