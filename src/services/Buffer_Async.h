// Asynchronous buffer saving and loading: saves and loads collect on two pending lists (alone, or
// between buffer_async_group_begin and buffer_async_group_end) and become one request on the
// asynchronous list, whose poll does all the file work in the next asynchronous stage and whose
// delivery raises the "Save-Load" event (other event 72) with {"id", "status", "error"}.
// Saves go into the group's folder of the save area ("default" for a single save); loads look in
// the save area, then the bundle. File names never leave the file areas' sandbox.
// Invariants: at most one pending list is non-empty; a save holds its own copy of the bytes taken
// when asked for; every pending or requested load holds one reference on its buffer, released by
// the delivery (or when its group is refused). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/AsyncQueue.h"

inline constexpr int32_t kAsyncSubtypeSaveLoad = 72;

// One file of a pending save or load.
struct AsyncBufferEntry {
    AsyncBufferEntry* next = nullptr;
    int32_t buffer = -1;
    std::string name;
    std::vector<uint8_t> bytes;  // a save's copy of its range; empty for a load
    int32_t count = 0;           // a save's bytes copied; a load's count (-1 the whole file)
    int32_t offset = 0;
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Takes the entries over and links itself at the head of the request list.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncBufferEntry* entries, const char* groupName, bool isSave, bool isGroup);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncBufferEntry* m_pEntries;
    std::string m_groupName;
    uint8_t m_isSave;
    int32_t m_saveLoadStatus = 1;  // 1 while every file succeeded
    int32_t m_error = 0;
    uint8_t m_isGroup;
};

// The stored group options; nothing in the player reads them.
struct AsyncGroupOptions {
    std::string subtitle;
    std::string slottitle;
    bool showdialog = true;
    int32_t savepadindex = -1;
    int32_t saveslotsize = -1;
    int32_t vitaOutOfSpaceMsg = 0;
    int32_t accountindex = -1;
    int32_t psCreateBackup = 0;
};
const AsyncGroupOptions& BufferAsync_Options();
AsyncGroupOptions& BufferAsync_MutableOptions();
// The "temprloc" option: opens the file areas to a folder inside the save area or the temporary
// directory (anything else is ignored with a line on the debug console).
void BufferAsync_AllowTempFolder(const char* folder);

// ---- the pending lists and the group (the buffer_*_async builtins) ----
bool BufferAsync_SavesPending();
bool BufferAsync_LoadsPending();
// Joins an entry (now the list's) to the pending saves or loads; outside a group the list becomes
// a request at once: its id, else -1.
int32_t BufferAsync_AddSave(AsyncBufferEntry* entry);
int32_t BufferAsync_AddLoad(AsyncBufferEntry* entry);
bool BufferAsync_GroupOpen();
void BufferAsync_OpenGroup(const char* name);
// Makes the group's pending list (the loads, else the saves) a request and closes the group, a
// refused one too: the request's id, or -1 (nothing pending, or `mixed` set as StartAsyncSaveLoad
// sets it).
int32_t BufferAsync_EndGroup(bool* mixed);

// Makes the request from entries that now belong to it (both pending lists are emptied): its id,
// or -1 when a load group mixes save-area and bundle files (`mixed` set, entries discarded and
// their references released).
int32_t StartAsyncSaveLoad(bool isSave, AsyncBufferEntry* entries, const char* groupName, bool isGroup,
                           bool* mixed);
void AsyncSaveLoadPoll(HTTP_REQ_CONTEXT* request);
int32_t AsyncSaveLoadComplete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

// Drops the pending entries (releasing the loads' references), closes the group and restores the
// default options.
void BufferAsync_Reset();
