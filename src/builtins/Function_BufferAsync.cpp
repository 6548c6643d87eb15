// The buffer_save_async, buffer_load_async and buffer_async_group_* builtins, registered after the
// buffer family: each save or load joins the pending list of services/Buffer_Async.h, alone or in
// the open group; the requests and their file work are the service's. Main thread only.
#include <cstring>
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "ds/Buffer_Table.h"
#include "platform/Console.h"
#include "services/Buffer_Async.h"

namespace {

// Tests the whole name against six characters, so "my save" fails at the space and "a/b" at the
// slash. An empty name passes, which is why F_BufferAsyncGroupBegin tests for it separately, and
// name must not be null because strchr reads through it.
bool NoBadGroupCharacter(const char* name) {
    for (const char c : {' ', '\t', '\r', '\n', '\\', '/'}) {
        if (std::strchr(name, c)) return false;
    }
    return true;
}

// Turns a null from ParamText into an empty text, since a std::string must not be built from a
// null pointer.
std::string TextArg(const RValue* args, int argc, int i) {
    const char* text = ParamText(args, argc, i);
    return text ? text : "";
}

IBuffer* BufferArg(const RValue* args, int argc) {
    const int32_t handle = ParamI32(args, argc, 0);
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) RaiseRuntimeError("Illegal Buffer Index %d", handle);
    return buffer;
}

// The buffer of a save or load that joins its pending list, or null after raising: saves and
// loads never share a request.
IBuffer* JoiningBuffer(const RValue* args, int argc, bool otherPending) {
    // The kind of request is checked before the buffer is looked up, so a call that is wrong in
    // both ways raises only the mixing error.
    if (otherPending) {
        RaiseRuntimeError("mixing async save and loads in the same group");
        return nullptr;
    }
    return BufferArg(args, argc);
}

BUILTIN(F_BufferSaveAsync) {
    // The script sees this -1 after an error, and also when the save joins an open group.
    SetReal(result, -1);
    IBuffer* buffer = JoiningBuffer(args, argc, BufferAsync_LoadsPending());
    if (!buffer) return;
    auto* entry = new AsyncBufferEntry;
    entry->buffer = ParamI32(args, argc, 0);
    entry->name = TextArg(args, argc, 1);
    int32_t offset = ParamI32(args, argc, 2);
    const int32_t count = ParamI32(args, argc, 3);
    // Only the offset moves; the count is not shortened to match. Offset -10 with count 20
    // therefore saves bytes 0 to 19.
    if (offset < 0) offset = 0;
    entry->offset = offset;
    // The range stays inside the buffer, whatever the script asked for.
    const int64_t available = int64_t(buffer->Size()) - offset;
    // With a buffer of 100 bytes, offset 90 and count 20, 10 bytes are available and 10 are
    // copied. Offset 120 makes available -20, and that or a negative count gives 0.
    const int64_t copied = count < 0 || available <= 0 ? 0 : (count < available ? count : available);
    // The bytes are copied now, so what the script writes to the buffer afterwards does not change
    // this entry. With nothing to copy the vector stays empty, but the entry is still queued.
    if (copied > 0) entry->bytes.assign(buffer->Data() + offset, buffer->Data() + offset + copied);
    entry->count = int32_t(copied);
    const bool grouped = BufferAsync_GroupOpen();
    const int32_t id = BufferAsync_AddSave(entry);
    // A grouped save has no id of its own to report; the script gets the group's from
    // buffer_async_group_end.
    if (!grouped) SetReal(result, id);
}

BUILTIN(F_BufferLoadAsync) {
    SetReal(result, -1);
    IBuffer* buffer = JoiningBuffer(args, argc, BufferAsync_SavesPending());
    if (!buffer) return;
    // The load keeps a reference because its data goes into the buffer after this call. A save
    // takes none, having copied its bytes.
    buffer->AddRef();
    auto* entry = new AsyncBufferEntry;
    entry->buffer = ParamI32(args, argc, 0);
    entry->name = TextArg(args, argc, 1);
    // Offset and count are passed on as the script gave them, without the clamping a save does
    // here.
    entry->offset = ParamI32(args, argc, 2);
    entry->count = ParamI32(args, argc, 3);
    const bool grouped = BufferAsync_GroupOpen();
    const int32_t id = BufferAsync_AddLoad(entry);
    if (!grouped) SetReal(result, id);
}

BUILTIN(F_BufferAsyncGroupBegin) {
    // Groups do not nest, and the one already open is left as it was.
    if (BufferAsync_GroupOpen()) {
        RaiseRuntimeError("only one buffer group at a time");
        return;
    }
    // The null test has to stay first in the condition below, because the other tests read the
    // text.
    const char* name = ParamText(args, argc, 0);
    // "" and "." would put the files in the save area's own folder, ".." beside it.
    if (!name || !NoBadGroupCharacter(name) || !*name || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0) {
        RaiseRuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    BufferAsync_OpenGroup(name);
}

BUILTIN(F_BufferAsyncGroupEnd) {
    SetReal(result, -1);
    if (!BufferAsync_GroupOpen()) {
        RaiseRuntimeError("no matching buffer_group_begin");
        return;
    }
    // An empty group is refused before BufferAsync_EndGroup is reached.
    if (!BufferAsync_LoadsPending() && !BufferAsync_SavesPending()) {
        RaiseRuntimeError("no content in group to save");
        return;
    }
    bool mixed = false;
    // The call has to come before the test of mixed, which it fills in; its return value stays the
    // result even when the error is raised.
    SetReal(result, BufferAsync_EndGroup(&mixed));
    // A refused group is over as well: its entries are gone.
    if (mixed) RaiseRuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
}

BUILTIN(F_BufferAsyncGroupOption) {
    // Only subtitle, slottitle and showdialog change this to 1. The other known options store
    // their value and still return 0, so 0 does not mean that an option was refused.
    SetReal(result, 0);
    if (ArgKind(args, argc, 0) != VALUE_STRING) return;
    const char* option = ParamText(args, argc, 0);
    if (!option) return;
    // This is a reference to the service's own options, so the assignments below take effect
    // directly. No open group is required here.
    AsyncGroupOptions& options = BufferAsync_MutableOptions();
    if (std::strcmp(option, "subtitle") == 0) {
        options.subtitle = TextArg(args, argc, 1);
        SetReal(result, 1);
    } else if (std::strcmp(option, "slottitle") == 0) {
        options.slottitle = TextArg(args, argc, 1);
        SetReal(result, 1);
    } else if (std::strcmp(option, "showdialog") == 0) {
        options.showdialog = ParamFlag(args, argc, 1);
        SetReal(result, 1);
    } else if (std::strcmp(option, "temprloc") == 0) {
        BufferAsync_AllowTempFolder(ParamText(args, argc, 1));
    } else if (std::strcmp(option, "savepadindex") == 0) {
        options.savepadindex = ParamI32(args, argc, 1);
    } else if (std::strcmp(option, "saveslotsize") == 0) {
        options.saveslotsize = ParamI32(args, argc, 1);
    } else if (std::strcmp(option, "vita_outofspace_msg") == 0) {
        options.vitaOutOfSpaceMsg = ParamI32(args, argc, 1);
    } else if (std::strcmp(option, "accountindex") == 0) {
        options.accountindex = ParamI32(args, argc, 1);
    } else if (std::strcmp(option, "ps_create_backup") == 0) {
        options.psCreateBackup = ParamI32(args, argc, 1);
    } else {
        // An unknown name is only logged; no runtime error is raised and the script carries on.
        g_DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

const BuiltinRow kRows[] = {
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
};

}  // namespace

void Builtins_RegisterBufferAsync() { RegisterRows(kRows); }
