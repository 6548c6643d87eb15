// Saved games: the container, the load queue and the rebuild. A load runs its sections in the
// saved order, each only when the one before succeeded: the header, the global variables, the
// cameras, the rooms, the virtual buttons. Before it applies anything it keeps a snapshot of the
// first three in a scratch buffer; when a later section before the buttons turns out cut or
// damaged the snapshot is read back, and the rooms themselves are read into rooms aside from the
// live ones, so a failed load leaves the run exactly as it was. The buttons come after the rooms
// have been swapped in; a damaged button part changes no button and the load reports failure.
#include "game/Run_SaveGame.h"

#include <cstring>
#include <string>
#include <vector>

#include "world/GameHeader.h"
#include "world/Instance_SaveState.h"
#include "debug/Debug.h"
#include "vm/Script_Main.h"
#include "world/Object_Main.h"
#include "game/RunState.h"
#include "world/Run_Command.h"
#include "game/Run_Main.h"
#include "game/Run_Room.h"
#include "io/VirtualButtons.h"
#include "gfx/CameraManager.h"
#include "game/VariableHosts.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "world/InstanceTree.h"
#include "room/Room_SaveState.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "platform/FileAreas.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_Global.h"

// The room records call the instance records from the rooms' library, which static links scan
// after this one: these two references pull the instance records in with this module.
extern bool (*const g_SaveGameInstanceWriter)(CInstance*, IBuffer*);
extern bool (*const g_SaveGameInstanceReader)(CInstance*, IBuffer*, bool);
bool (*const g_SaveGameInstanceWriter)(CInstance*, IBuffer*) = CInstance_SaveState;
bool (*const g_SaveGameInstanceReader)(CInstance*, IBuffer*, bool) = CInstance_LoadState;

namespace {

constexpr int32_t kDebugMessageKind = 2;

int32_t s_pendingHandle = -1;    // the queued buffer
int32_t s_temporaryHandle = -1;  // the buffer a file load made (a file load is pending)

bool DebuggerNotices() { return g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0; }

const char* CaptionText(const RefString* caption) { return caption ? caption->Text() : nullptr; }

// Deletes a table buffer when the scope ends, however it ends (a script error may unwind it).
struct BufferScope {
    int32_t handle;
    ~BufferScope() {
        if (handle >= 0) DeleteBuffer(handle);
    }
};

// The run header, staged.
struct Header {
    int32_t gameId = 0, roomIndex = -1, request = kRoomChangeNone, transitionKind = 0;
    int32_t score = 0, showScore = 0, showScoreSet = 0;
    char* captionScore = nullptr;
    int32_t lives = 0, showLives = 0;
    char* captionLives = nullptr;
    double health = 0.0;
    int32_t showHealth = 0;
    char* captionHealth = nullptr;
    int32_t cursorSprite = -1, roomFrameCounter = 0, drawEvents = 1;
    ~Header() {
        MemFree(captionScore);
        MemFree(captionLives);
        MemFree(captionHealth);
    }
};

// The room index of the header read last: the rebuild makes that room current.
int32_t s_savedRoomIndex = -1;

void SetCaption(RefString** caption, const char* text) {
    RefString* fresh = RefString_Create(text ? text : "");
    if (*caption) RefString_Release(*caption);
    *caption = fresh;
}

// A live room that is going away without events: its instances leave every list and go to the
// collector, then the room gives its layers back.
void DisposeRoom(CRoom* room) {
    if (!room) return;
    Room_DeleteActiveInstances(room);
    Room_DeleteInactiveInstances(room);
    delete room;
}

// The current room's elements come alive and its instances join the id map, their objects'
// lists, the spatial index and their layers.
void RegisterCurrentRoom(CRoom* room) {
    for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext)
        for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) Layer_ActivateElement(room, layer, e);
    for (CInstance* inst = room->active.first; inst; inst = Room_InstanceLinks(inst)->next) {
        if (InstanceIdMap.Find(inst->m_id)) continue;
        InstanceIdMap.Add(inst->m_id, inst);
        if (!(inst->m_instFlags & INSTFLAG_DEACTIVATED) && inst->m_pObject) Object_AddInstance(inst->m_pObject, inst);
        InstanceTree_Insert(inst);
        Layer_AddInstance(room, inst);
    }
    for (CInstance* inst = room->inactive.first; inst; inst = Room_InstanceLinks(inst)->next) {
        if (InstanceIdMap.Find(inst->m_id)) continue;
        InstanceIdMap.Add(inst->m_id, inst);
        Layer_AddInstance(room, inst);
    }
}

// What a failed load puts back: the header, the globals and the cameras as they were.
struct Snapshot {
    Buffer_Standard buffer;
    bool taken = false;
    // Quietly: a run state the save format cannot hold (a global with arrays nested past its
    // bound) gives no snapshot, and the load goes ahead without one rather than being refused.
    void Take() {
        ErrorSuppressionScope quiet;
        taken = Run_WriteHeader(&buffer) && SaveGlobalVariables(&buffer) && g_CameraManager.Serialise(&buffer);
    }
    // Restores the first `sections` sections (1 header, 2 globals, 3 cameras).
    void Restore(int sections) {
        if (!taken) return;
        buffer.Seek(0, 0);
        ErrorSuppressionScope quiet;
        if (sections >= 1 && Run_ReadHeader(&buffer) && sections >= 2 && LoadGlobalVariables(&buffer) && sections >= 3)
            g_CameraManager.Deserialise(&buffer);
    }
};

}  // namespace

// ---- writing ----

bool Run_WriteHeader(IBuffer* buffer) {
    BufferRecordWriter w(buffer);
    const RunGlobals& g = g_RunGlobals;
    w.S32(kSaveGameMark);
    w.S32(g.gameId);
    w.S32(g_CurrentRoomIndex);
    w.S32(g_RoomChangeRequest);
    w.S32(g.transitionKind);
    w.S32(g.score);
    w.Bool(g.showScore != 0);
    w.Bool(g_ShowScoreSetByScript != 0);
    w.String(CaptionText(g.captionScore));
    w.S32(g.lives);
    w.Bool(g.showLives != 0);
    w.String(CaptionText(g.captionLives));
    w.F64(g.health);
    w.Bool(g.showHealth != 0);
    w.String(CaptionText(g.captionHealth));
    w.S32(g.cursorSprite);
    w.S32(g.roomFrameCounter);
    w.Bool(true);  // draw events: always enabled until the drawing builtins can turn them off
    return w.ok;
}

bool Run_ReadHeader(IBuffer* buffer) {
    BufferRecordReader r(buffer);
    if (r.S32() != kSaveGameMark || !r.ok) return false;
    Header h;
    h.gameId = r.S32();
    h.roomIndex = r.S32();
    h.request = r.S32();
    h.transitionKind = r.S32();
    h.score = r.S32();
    h.showScore = r.Bool();
    h.showScoreSet = r.Bool();
    h.captionScore = r.String();
    h.lives = r.S32();
    h.showLives = r.Bool();
    h.captionLives = r.String();
    h.health = r.F64();
    h.showHealth = r.Bool();
    h.captionHealth = r.String();
    h.cursorSprite = r.S32();
    h.roomFrameCounter = r.S32();
    h.drawEvents = r.Bool();
    if (!r.ok) return false;

    RunGlobals& g = g_RunGlobals;
    g.gameId = h.gameId;
    s_savedRoomIndex = h.roomIndex;
    g_RoomChangeRequest = h.request;
    g.transitionKind = h.transitionKind;
    g.score = h.score;
    g.showScore = uint8_t(h.showScore);
    g_ShowScoreSetByScript = uint8_t(h.showScoreSet);
    SetCaption(&g.captionScore, h.captionScore);
    g.lives = h.lives;
    g.showLives = uint8_t(h.showLives);
    SetCaption(&g.captionLives, h.captionLives);
    g.health = h.health;
    g.showHealth = uint8_t(h.showHealth);
    SetCaption(&g.captionHealth, h.captionHealth);
    g.cursorSprite = h.cursorSprite;
    g.roomFrameCounter = h.roomFrameCounter;
    return true;
}

bool Run_WriteSavedGame(IBuffer* buffer) {
    if (!buffer) return false;
    if (!Run_WriteHeader(buffer) || !SaveGlobalVariables(buffer) || !g_CameraManager.Serialise(buffer)) return false;
    BufferRecordWriter w(buffer);
    const int32_t count = g_LiveRooms.count > 0 ? g_LiveRooms.count : 0;
    w.S32(count);
    w.S32(g_RoomInstanceIdCounter);
    w.S32(g_RoomTileIdCounter);
    for (int32_t i = 0; i < count && w.ok; ++i) {
        CRoom* room = g_LiveRooms.slots[i];
        w.S32(room ? 1 : 0);
        if (room && w.ok) w.ok = Room_SaveState(room, buffer);
    }
    return w.ok && SaveVirtualButtonState(buffer);
}

bool Run_GameSave(const char* fileName) {
    BufferScope scope{CreateBuffer(kSaveGameBufferSize, kBufferKindGrow, 1)};
    IBuffer* buffer = GetBuffer(scope.handle);
    if (!buffer) return false;
    const bool written = Run_WriteSavedGame(buffer);
    if (DebuggerNotices()) Debug_AddMessage(kDebugMessageKind, "Save game");
    if (!written || !fileName) return false;
    return WriteSaveFile(fileName, buffer->Data(), size_t(buffer->Position()));
}

bool Run_GameSaveBuffer(int32_t handle) {
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) return false;
    // A save that stops part way (a value it cannot write raises a runtime error, which may
    // unwind from here) puts the position back where it was, so the next save or write there does
    // not follow a cut record.
    struct PositionScope {
        int32_t handle;
        int32_t position;
        bool done = false;
        ~PositionScope() {
            if (IBuffer* b = done ? nullptr : GetBuffer(handle)) b->Seek(0, position);
        }
    } scope{handle, buffer->Position()};
    scope.done = Run_WriteSavedGame(buffer);
    if (DebuggerNotices()) Debug_AddMessage(kDebugMessageKind, "Save game");
    return scope.done;
}

// ---- the queue ----

void Run_GameLoad(const char* fileName) {
    if (!fileName) {
        g_DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    char path[4096] = "";
    if (FileArea_SaveFileExists(fileName)) ResolveSavePath(path, sizeof path, fileName);
    else ResolveBundlePath(path, sizeof path, fileName);
    uint32_t size = 0;
    char* bytes = path[0] ? ReadWholeFile(path, &size) : nullptr;
    if (!bytes) {
        g_DebugConsole->Output("WARNING: Game load failed, %s not found\n", path[0] ? path : fileName);
        return;
    }
    if (s_temporaryHandle != -1) {
        // The queued file load stands; the bytes just read are not kept.
        MemFree(bytes);
        g_DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return;
    }
    const int32_t handle = CreateBuffer(int32_t(size), kBufferKindGrow, 1);
    IBuffer* buffer = GetBuffer(handle);
    if (buffer) {
        buffer->WriteBytes(bytes, 1, int32_t(size));
        buffer->Seek(0, 0);
        s_pendingHandle = handle;
        s_temporaryHandle = handle;
        if (DebuggerNotices()) Debug_AddMessage(kDebugMessageKind, "Load game");
    } else {
        g_DebugConsole->Output("WARNING: No buffer available for %d\n", handle);
    }
    MemFree(bytes);
}

bool Run_GameLoadBuffer(int32_t handle) {
    if (s_temporaryHandle != -1) {
        g_DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!GetBuffer(handle)) {
        g_DebugConsole->Output("WARNING: No buffer available for %d\n", handle);
        return false;
    }
    s_pendingHandle = handle;
    if (DebuggerNotices()) Debug_AddMessage(kDebugMessageKind, "Load game");
    return true;
}

int32_t Run_PendingLoadHandle() { return s_pendingHandle; }
int32_t Run_TemporaryLoadHandle() { return s_temporaryHandle; }

void Run_ResetSaveGameQueue() {
    if (s_temporaryHandle != -1) DeleteBuffer(s_temporaryHandle);
    s_temporaryHandle = -1;
    s_pendingHandle = -1;
}

// ---- loading ----

bool Run_RebuildAfterLoad(IBuffer* buffer) {
    BufferRecordReader r(buffer);
    const int32_t count = r.S32();
    const int32_t lastInstanceId = r.S32();
    const int32_t lastTileId = r.S32();
    if (!r.ok || count < 0 || int64_t(count) * 4 > r.Remaining()) return false;

    // The saved rooms, built aside.
    std::vector<CRoom*> staged(size_t(count), nullptr);
    auto discard = [&] {
        for (CRoom* room : staged) DisposeRoom(room);
        return false;
    };
    for (int32_t i = 0; i < count; ++i) {
        if (!r.Bool()) {
            if (!r.ok) return discard();
            continue;
        }
        staged[size_t(i)] = new CRoom();
        if (!Room_LoadState(staged[size_t(i)], buffer, false)) return discard();
    }

    // The run's rooms and instances go.
    if (g_CurrentRoom) {
        Room_DeleteActiveInstances(g_CurrentRoom);
        Room_DeleteInactiveInstances(g_CurrentRoom);
    }
    Object_ResetAllInstanceLists();
    CInstance_DeleteAll();
    g_RoomInstanceIdCounter = lastInstanceId;
    g_RoomTileIdCounter = lastTileId;
    for (int32_t i = 0; i < g_LiveRooms.count; ++i) {
        CRoom* room = g_LiveRooms.slots[i];
        if (!room) continue;
        g_LiveRooms.slots[i] = nullptr;
        // The cameras were restored already: freeing the room must leave them.
        if (g_GameHeader.newerFormat && room->views)
            for (int32_t v = 0; v < kRoomSlots; ++v) room->views[v].cameraId = -1;
        if (room == g_CurrentRoom) Run_SetCurrentRoom(nullptr);
        DisposeRoom(room);
    }
    Room_LiveTableResize(count);
    for (int32_t i = 0; i < count; ++i) g_LiveRooms.slots[i] = staged[size_t(i)];

    // The saved current room.
    g_CurrentRoomIndex = s_savedRoomIndex;
    CRoom* current = s_savedRoomIndex >= 0 && s_savedRoomIndex < count ? staged[size_t(s_savedRoomIndex)] : nullptr;
    Run_SetCurrentRoom(current);
    if (current) {
        Run_RoomHost().sizeBackBuffer(current);
        RegisterCurrentRoom(current);
    }
    InstanceTree_Rebuild(false);
    return true;
}

bool Run_PerformQueuedLoad() {
    if (s_pendingHandle == -1) return false;
    const int32_t handle = s_pendingHandle;
    s_pendingHandle = -1;
    // The temporary buffer goes when the load is done, whatever its outcome.
    BufferScope temporary{s_temporaryHandle};
    s_temporaryHandle = -1;

    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) return false;
    if (buffer->Position() != 0) buffer->Seek(0, 0);

    Snapshot snapshot;
    snapshot.Take();
    int applied = 0;
    try {
        if (!Run_ReadHeader(buffer)) return false;
        applied = 1;
        if (!LoadGlobalVariables(buffer)) {
            snapshot.Restore(1);
            return false;
        }
        applied = 2;
        if (!g_CameraManager.Deserialise(buffer)) {
            snapshot.Restore(2);
            return false;
        }
        applied = 3;
        if (!Run_RebuildAfterLoad(buffer)) {
            snapshot.Restore(3);
            return false;
        }
    } catch (...) {
        snapshot.Restore(applied);
        throw;
    }
    return LoadVirtualButtonState(buffer);
}

// The main loop's "load a saved game" request queues the named file like game_load; the frame
// step performs it.
void SaveGame_QueueLoad() { Run_GameLoad(g_QueuedLoadName.empty() ? nullptr : g_QueuedLoadName.c_str()); }
