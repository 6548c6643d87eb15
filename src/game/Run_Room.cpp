#include "gfx/GR_Text.h"
#include "game/Run_Room.h"

#include "game/Extension_Start.h"

#include "audio/Audio_Voice.h"
#include "io/Graphics_WindowM.h"

#include <cstring>

#include "game/CommandLine.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "game/GameMain.h"
#include "io/IO.h"
#include "debug/Debug.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "world/Run_Command.h"
#include "game/Run_Main.h"
#include "platform/Console.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Draw.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "motion/Physics.h"
#include "room/Room_Layers.h"
#include "room/Room_Load.h"
#include "room/Room_Neighbours.h"
#include "room/Room_Effects.h"
#include "gfx/Effects.h"
#include "room/Room_ParticleElements.h"
#include "motion/Particle_Effects.h"
#include "world/Instance_Records.h"
#include "world/InstanceTree.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Main.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Surface.h"
#include "game/Room_Draw.h"
#include "vm/VM_Exec.h"

bool g_WaitForDebugger = false;

namespace {

constexpr uint32_t kLiveMask = INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED | INSTFLAG_PERSISTENT;  // 0x43
constexpr int32_t kCarryInitial = 10;
constexpr int32_t kCarryGrowth = 5;
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;

// The game's start ends with the memory in use on the release console.
void ReportMemory() { MemReportTotal(nullptr, nullptr); }
// A persistent room's view cameras survive the room-end sweep.
void CameraSetKept(int32_t cameraId, bool persistent) {
    if (CCamera* camera = g_CameraManager.Get(cameraId)) camera->SetKept(persistent);
}
void CameraRoomStart() { g_CameraManager.RoomStart(); }
void CameraRoomEnd() { g_CameraManager.EndRoom(); }
void SizeBackBuffer(CRoom*) { Room_SetWindowSizeFromRoom(); }
void EffectLayers(CRoom* room, const char* event) { Effects_CallLayerEvent(event, room, false); }
// The window's cursor: the default one, or none.
void CursorDefault() { Window_SetCursor(0); }
void SetWindowCursor(bool visible) { Window_SetCursor(visible ? 0 : -1); }

void DestroyStaleElement(CInstance* instance) { Layer_DestroyStaleInstanceElement(g_CurrentRoom, instance); }

// Back to the render state pushed when the game was prepared.
void GPUStateReset() {
    RenderStateManager::PopState();
    RenderStateManager::PushState();
}
void ApplyInterpolation() { GR_SetInterpolation(GR_D3D_InterpolationOption()); }
void StopAllSoundsHard() { Audio_StopAll(true); }

// The layers are built: room start binds their elements and puts loose instances on layers, room
// end releases the elements and the instances' bodies, a joining instance's stale element goes,
// the game's end stops every sound at once; the particle systems leave and join rooms with their
// layers, the effect presets start every room empty, room end deactivates the virtual buttons,
// and the layer effects are made at run start and called at room start and end. The render-state
// and draw-colour members are graphics'; the game's start reports the memory in use.
const RunRoomHost kDefaultHost = {
    CallExtensionInitFunctions,
    CallExtensionFinalFunctions,
    CameraSetKept,
    CameraRoomStart,
    CameraRoomEnd,
    EffectLayers,
    EffectsManager::InitRoomLayerEffects,
    ParticleSystem_DetachFromRoom,
    ParticleSystem_AttachToRoomLayers,
    Effect_Clear,
    VirtualButtons_DeactivateAll,
    Physics_ReleaseInstanceBody,
    Layer_ReleaseRoomElements,
    Layer_PrepareRoomStart,
    DestroyStaleElement,
    SizeBackBuffer,
    GPUStateReset,
    CursorDefault,
    StopAllSoundsHard,
    GR_Text_Reset,
    RenderStateManager::Reset,
    ReportMemory,
    GR_ResetColour,
    SetWindowCursor,
    ApplyInterpolation,
};
RunRoomHost s_host = kDefaultHost;

// The layer names of the carried instances, parallel to g_CarriedPersistentInstances. The room
// registry owns the instance list; this module sizes it (room for 10 at each room end, 5 more
// beyond the count when full) so both lists grow together.
char** s_carriedNames = nullptr;
int32_t s_carriedNamesCapacity = 0;

char* CopyName(const char* name) {
    if (!name) return nullptr;
    size_t n = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n, MEM_SITE, false));
    std::memcpy(copy, name, n);
    return copy;
}

void FreeCarryNames() {
    for (int32_t i = 0; i < g_CarriedPersistentInstances.count && i < s_carriedNamesCapacity; ++i) {
        MemFree(s_carriedNames[i]);
        s_carriedNames[i] = nullptr;
    }
}

// Empties both lists and leaves room for `capacity` entries.
void ResetCarry(int32_t capacity) {
    FreeCarryNames();
    CarriedInstances& c = g_CarriedPersistentInstances;
    c.count = 0;
    if (capacity == 0) {
        CarriedInstances_Clear();
        MemFree(s_carriedNames);
        s_carriedNames = nullptr;
        s_carriedNamesCapacity = 0;
        return;
    }
    c.items = MemReallocTyped(c.items, size_t(capacity));
    c.capacity = capacity;
    s_carriedNames = MemReallocTyped(s_carriedNames, size_t(capacity));
    for (int32_t i = 0; i < capacity; ++i) s_carriedNames[i] = nullptr;
    s_carriedNamesCapacity = capacity;
}

void Carry(CInstance* inst, const char* layerName) {
    CarriedInstances& c = g_CarriedPersistentInstances;
    if (c.count >= c.capacity || c.count >= s_carriedNamesCapacity) {
        const int32_t grown = c.count + kCarryGrowth;
        c.items = MemReallocTyped(c.items, size_t(grown));
        c.capacity = grown;
        s_carriedNames = MemReallocTyped(s_carriedNames, size_t(grown));
        for (int32_t i = s_carriedNamesCapacity; i < grown; ++i) s_carriedNames[i] = nullptr;
        s_carriedNamesCapacity = grown;
    }
    s_carriedNames[c.count] = CopyName(layerName);
    c.items[c.count++] = inst;
}

void RemoveDead() {
    UpdateActiveLists();
    Room_RemoveDeadInstances(g_CurrentRoom);
}

// The name of the layer an instance is on, or none for no layer or a dynamic one.
const char* LayerNameOf(CRoom* room, CInstance* inst) {
    CLayer* layer = inst->m_layerId >= 0 ? Layer_FindById(room, inst->m_layerId) : nullptr;
    if (!layer || layer->m_dynamic) return nullptr;
    return layer->m_pName;
}

void RunCreationEvents(CRoom* room) {
    for (int32_t i = 0; i < room->placedCount; ++i) {
        CInstance* inst = Instance_FindById(room->placedIds[i]);
        if (!inst) continue;
        if (inst->m_instFlags & kInstFlagReplaced) {
            inst->m_instFlags &= ~kInstFlagReplaced;
            continue;
        }
        if (inst->m_instFlags & INSTFLAG_DESTROYED) continue;
        PerformEvent(inst, inst, inst->m_objectIndex, EVENT_PRE_CREATE, 0);
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        if (CCode* pre = CInstance_GetPreCreateCode(inst)) {
            Code_ExecuteChecked(inst, inst, pre, &result, 0);
            RValue_Free(&result);
        }
        PerformEvent(inst, inst, inst->m_objectIndex, EVENT_CREATE, 0);
        if (CCode* creation = CInstance_GetCreationCode(inst)) {
            result = RValue{};
            result.kind = VALUE_UNDEFINED;
            Code_ExecuteChecked(inst, inst, creation, &result, 0);
            RValue_Free(&result);
        }
        inst->m_instFlags |= kInstFlagCreateDone;
    }
    MemFree(room->placedIds);
    room->placedIds = nullptr;
    room->placedCount = 0;
}

void RunRoomCreationCode(CRoom* room) {
    VMErrorSite saved = g_ErrorSite;
    // The error header keys the room-creation header on the event type: with -1 there an error in
    // the code would be reported as a shader compilation failure.
    g_ErrorSite.eventType = kErrorEventRoomCreation;
    g_ErrorSite.eventSubtype = -1;
    g_ErrorSite.objectIndex = -1;
    g_ErrorSite.roomIndex = g_CurrentRoomIndex;
    struct Restore {
        VMErrorSite site;
        ~Restore() {
            g_ErrorSite.eventType = site.eventType;
            g_ErrorSite.eventSubtype = site.eventSubtype;
            g_ErrorSite.objectIndex = site.objectIndex;
            g_ErrorSite.roomIndex = site.roomIndex;
        }
    } restore{saved};
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    CInstance* self;
    if (g_RuntimeJSMode) {
        self = reinterpret_cast<CInstance*>(g_pGlobalObject);
    } else {
        // The code runs as an instance of the internal object that belongs to no room.
        self = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        GCContainer_Add(self);
    }
    Code_ExecuteChecked(self, self, room->creationCode, &result, 0);
    RValue_Free(&result);
}

// A carried instance arrives in the room that is starting.
void PlaceCarried(CRoom* room, CInstance* carried, const char* name) {
    CLayer* layer = nullptr;
    int32_t layerId = -1;
    if (name) {
        layer = Layer_FindByName(room, name);
        if (!layer) layer = Layer_Create(room, int32_t(carried->m_depth), name);
        if (layer) layerId = layer->m_id;
    }
    CInstance* existing = Instance_FindById(carried->m_id);
    if (existing && existing != carried && !(existing->m_instFlags & INSTFLAG_DEACTIVATED)) {
        if (g_GameHeader.newerFormat) {
            existing->m_depth = carried->m_depth;
            Layer_RemoveInstance(room, existing);
        }
        CInstance_CopyFromInstance(existing, carried, true);
        CInstance_CreatePhysicsBody(existing, room);
        existing->m_instFlags &= ~INSTFLAG_ON_LAYER;
        existing->m_instFlags |= kInstFlagReplaced;
        existing->m_layerId = layerId;
        if (layer) {
            Layer_AddInstanceToLayer(room, layer, existing);
            existing->m_depth = float(layer->m_depth);
        }
        existing->m_instFlags &= ~INSTFLAG_IN_COLLISION_INDEX;
        return;
    }
    if (carried->m_pObject) Object_AddInstance(carried->m_pObject, carried);
    // Its box is handed to the spatial index, which takes it in at the next query or collision
    // pass: a carried instance that does not move still meets what lies on it.
    carried->MarkDirty();
    s_host.layerDestroyStaleElement(carried);
    CInstance_CreatePhysicsBody(carried, room);
    if (layer) carried->m_depth = float(layer->m_depth);
    Room_InsertSorted(room, carried);
    InstanceIdMap.Add(carried->m_id, carried);
    carried->m_layerId = layerId;
    carried->m_instFlags &= ~INSTFLAG_ON_LAYER;
    if (layer) Layer_AddInstanceToLayer(room, layer, carried);
    carried->m_instFlags |= kInstFlagReplaced;
    carried->m_instFlags &= ~INSTFLAG_IN_COLLISION_INDEX;
    // A carried object that inherits collision candidacy keeps being found by queries.
    constexpr uint32_t kCandidacy = OBJFLAG_COLLISION_EVENTS | OBJFLAG_QUERY_MARK;
    if (CObject* object = carried->m_pObject; object && !(object->m_flags & kCandidacy)) {
        for (CObject* a = object->m_parent; a && a != object; a = a->m_parent) {
            if (a->m_flags & kCandidacy) {
                object->m_flags |= OBJFLAG_QUERY_MARK;
                break;
            }
        }
    }
}

// The names and facts the profiler's report and records read of the game.
void Run_InstallProfilerHost() {
    ProfilerHost& host = Profiler_Host();
    host.builtinCount = BuiltinFunctionCount;
    host.builtinName = BuiltinFunctionName;
    host.codeCount = Code_TableCount;
    host.codeAt = [](int32_t i, int32_t* codeIndex, const char** name) {
        const CCode* code = Code_Get(i);
        if (!code) return false;
        *codeIndex = code->m_codeIndex;
        *name = code->m_name;
        return true;
    };
    host.newerFormat = [] { return g_GameHeader.newerFormat; };
    host.gameFileName = [] { return GamePath().c_str(); };
}

}  // namespace

RunRoomHost& Run_RoomHost() { return s_host; }
void Run_ResetRoomHost() { s_host = kDefaultHost; }

int32_t Run_CarriedCount() { return g_CarriedPersistentInstances.count; }
const char* Run_CarriedLayerName(int32_t i) {
    return i >= 0 && i < g_CarriedPersistentInstances.count && i < s_carriedNamesCapacity ? s_carriedNames[i] : nullptr;
}

void Run_SetCurrentRoom(CRoom* room) { g_CurrentRoom = room; }

void SwitchRoom(int32_t room) {
    if (g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0) {
        const char* from = Room_GetName(g_CurrentRoomIndex);
        const char* to = Room_GetName(room);
        Debug_AddMessage(2, "Room switch from %s to %s", from ? from : "", to ? to : "");
    }
    RoomEnd(false);
    RoomStart(room, false);
}

void RoomEnd(bool gameEnding) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    for (int32_t i = 0; i < kRoomSlots; ++i) {
        if (room->views && room->views[i].cameraId != -1) s_host.cameraSetRoomPersistent(room->views[i].cameraId, room->persistent);
    }
    if (g_GameHeader.newerFormat) s_host.cameraRoomEnd();
    RemoveDead();

    // A room change asked for by the room-end events is dropped: the one that ends this room stands.
    const int32_t kept = g_RoomChangeRequest;
    g_RoomChangeRequest = kRoomChangeNone;
    s_host.effectLayers(room, "room_end");
    PerformEventAll(EVENT_OTHER, kOtherRoomEnd);
    RemoveDead();
    if (gameEnding) {
        Room_CleanUpPersistentInstances(room);
        PerformEventAll(EVENT_OTHER, kOtherGameEnd);
        RemoveDead();
    }
    g_RoomChangeRequest = kept;

    s_host.particlesLeaveRoom(room);
    s_host.virtualButtonsDeactivate();
    Room_ApplyActivation(room);

    ResetCarry(kCarryInitial);
    for (CInstance* inst = room->active.first; inst;) {
        CInstance* next = Room_InstanceLinks(inst)->next;
        s_host.destroyPhysicsBody(inst);
        if ((inst->m_instFlags & kLiveMask) == INSTFLAG_PERSISTENT) Carry(inst, LayerNameOf(room, inst));
        inst = next;
    }
    // Carried instances leave the room in both kinds of room: the clear of a non-persistent room
    // deletes whatever it still holds.
    for (int32_t i = 0; i < g_CarriedPersistentInstances.count; ++i) {
        CInstance* inst = g_CarriedPersistentInstances.items[i];
        const int32_t layerId = inst->m_layerId;
        Room_DeleteInstanceKeepObject(room, inst);
        inst->m_layerId = layerId;
    }
    RemoveDead();
    g_ActiveListChanged = true;
    g_InactiveListChanged = true;

    if (!room->persistent) {
        s_host.layersReleaseElements(room);
        // The carried instances are out of the room already; the clear must not touch them again.
        CarriedInstances carried = g_CarriedPersistentInstances;
        g_CarriedPersistentInstances = CarriedInstances{};
        Room_Clear(room);
        g_CarriedPersistentInstances = carried;
        delete room;
        if (g_CurrentRoomIndex >= 0 && g_CurrentRoomIndex < g_LiveRooms.count && g_LiveRooms.slots[g_CurrentRoomIndex] == room)
            g_LiveRooms.slots[g_CurrentRoomIndex] = nullptr;
        g_CurrentRoom = nullptr;
    } else {
        for (CInstance* inst = room->active.first; inst;) {
            CInstance* next = Room_InstanceLinks(inst)->next;
            if ((inst->m_instFlags & kLiveMask) == 0) {
                Object_RemoveInstance(inst);
                const int32_t layerId = inst->m_layerId;
                Layer_RemoveInstance(room, inst);
                inst->m_layerId = layerId;
                Room_RemoveInstanceFromHash(inst);
            }
            inst = next;
        }
        s_host.layersReleaseElements(room);
        InstanceTree_Reset();
    }
    g_ActivationPending = false;
}

void RoomStart(int32_t n, bool gameStarting) {
    if (n < 0) return;
    g_RoomChangeRequest = kRoomChangeNone;
    if (gameStarting) IO_Clear();
    s_host.particlesClearEffects();
    // The layers' own room-start work needs the room's instances: Layer_PrepareRoomStart, below.
    if (g_LiveRooms.count < n + 1) Room_LiveTableResize(n + 1);

    g_CurrentRoomIndex = n;
    CRoom* room = g_LiveRooms.slots[n];
    const bool fresh = room == nullptr;
    if (fresh) {
        room = Room_New();
        g_LiveRooms.slots[n] = room;
        Run_SetCurrentRoom(room);
        Room_Copy(room, Room_Get(n), false, true);
    } else {
        Run_SetCurrentRoom(room);
        for (CInstance* inst = room->active.first; inst; inst = Room_InstanceLinks(inst)->next) {
            if (inst->m_pObject) Object_AddInstance(inst->m_pObject, inst);
            CInstance_CreatePhysicsBody(inst, room);
            InstanceIdMap.Add(inst->m_id, inst);
            inst->m_instFlags &= ~INSTFLAG_IN_COLLISION_INDEX;
            InstanceTree_Insert(inst);
        }
        for (CInstance* inst = room->inactive.first; inst; inst = Room_InstanceLinks(inst)->next) {
            CInstance_CreatePhysicsBody(inst, room);
            inst->m_instFlags &= ~INSTFLAG_IN_COLLISION_INDEX;
        }
        InstanceTree_Rebuild(false);
    }
    if (!InstanceTree_Get()) InstanceTree_Rebuild(false);
    if (g_GameHeader.newerFormat) s_host.cameraRoomStart();
    s_host.layersPrepareRoom(room);
    s_host.particlesJoinRoom(room);
    s_host.sizeBackBuffer(room);

    for (int32_t i = 0; i < g_CarriedPersistentInstances.count; ++i)
        PlaceCarried(room, g_CarriedPersistentInstances.items[i], Run_CarriedLayerName(i));
    ResetCarry(0);

    if (fresh) RunCreationEvents(room);
    RemoveDead();
    if (gameStarting) {
        PerformEventAll(EVENT_OTHER, kOtherGameStart);
        RemoveDead();
    }
    if (fresh && room->creationCode) RunRoomCreationCode(room);
    PerformEventAll(EVENT_OTHER, kOtherRoomStart);
    s_host.effectLayers(g_CurrentRoom, "room_start");
    RemoveDead();
}

void GameStart() {
    s_host.gpuStateReset();
    Object_BuildEventLists();
    if (!s_host.extensionsInit()) return;
    for (int32_t i = 0; i < g_LiveRooms.count; ++i) g_LiveRooms.slots[i] = nullptr;
    Room_LiveTableResize(Room_Count());
    for (int32_t i = 0; i < g_LiveRooms.count; ++i) g_LiveRooms.slots[i] = nullptr;
    ResetCarry(0);
    if (!g_WaitForDebugger) {
        if (g_RoomChangeRequest == kRoomChangeNone || g_RoomChangeRequest == kRoomChangeRestart)
            g_RoomChangeRequest = Room_First();
        RoomStart(g_RoomChangeRequest, true);
        if (g_RoomChangeRequest >= 0) SwitchRoom(g_RoomChangeRequest);
    }
    s_host.reportMemory();
}

void GameEnd() {
    try {
        RoomEnd(true);
        // The persistent instances carried out of the last room have no room to go to: the
        // collector takes them, or every restart would keep the previous run's ones alive.
        for (int32_t i = 0; i < g_CarriedPersistentInstances.count; ++i) GCContainer_Remove(g_CarriedPersistentInstances.items[i]);
        ResetCarry(0);
        for (int32_t i = 0; i < g_LiveRooms.count; ++i) {
            CRoom* room = g_LiveRooms.slots[i];
            if (!room) continue;
            g_LiveRooms.slots[i] = nullptr;
            Room_Clear(room);
            delete room;
        }
        Room_LiveTableResize(0);
        Run_SetCurrentRoom(nullptr);
    } catch (const KQTXLException& e) {
        UncaughtExceptionReport(&e.m_value);
    }
    // A failing extension must not leave sounds playing, the render state changed or the index
    // holding instances of rooms that no longer exist.
    if (!s_host.extensionsFinal()) g_DebugConsole->Output("Extension final functions reported failure\n");
    s_host.cursorDefault();
    s_host.stopAllSounds();
    s_host.textStateReset();
    s_host.renderStateDefaults();
    InstanceTree_Reset();
    // Surfaces end with the game: a restart starts without any, the application surface too.
    GR_Surface_FreeAll();
    g_RunGlobals.appSurfaceId = kNoAppSurface;
    Room_ResetDrawState();
    // The effect descriptions and the effects' hidden instance stay: game_restart does not read the
    // data file or make the layer effects again, and the layers' effect instances still use both.
    // They are cleared with the data file (GameFile.cpp).
    GCStep(4);
}

void Run_Start() {
    g_RuntimeGameRunning = true;
    s_host.effectsCreateRoomInstances();
    MainLoop_Init();
    if (!g_Running) {
        g_Running = 1;
        GameStart();
    }
    g_DebuggerPaused = 0;
    ProcessMessages();
    // A quit that came while the game was starting (taken by the start-up's own message passes,
    // before the run was set) ends the game before its first frame.
    if (g_Quit) g_Running = 0;
    g_ReleaseConsole->Output("**********************************.\n");
    g_ReleaseConsole->Output("Entering main loop.\n");
    g_ReleaseConsole->Output("**********************************.\n");
    const int64_t now = Run_Clock();
    g_Pacing.lastFrameStart = now;
    g_Pacing.fpsSecondStart = now;
    g_Pacing.fps = 0;
    g_Pacing.fpsCount = 0;
    if (g_GameHeader.debugDisabled == 0) {
        const CommandLineSettings& cl = CommandLine();
        Run_InstallProfilerHost();
        Profiler_Init(cl.profileDumpFile.empty() ? nullptr : cl.profileDumpFile.c_str(), cl.profileDumpFrames);
    }
    if (g_WaitForDebugger) {
        g_DebuggerPaused = 1;
        g_ReleaseConsole->Output("...Waiting for debugger to connect...\n");
    }
}

void Run_ResetState() {
    if (g_GameHeader.newerFormat) {
        s_host.resetDrawColour();
        FrameTimer_SetRate(&g_GameClock, double(g_GeneralHeader.gameSpeed));
    }
    g_RunGlobals.lives = -1;
    g_RunGlobals.score = 0;
    g_RunGlobals.roomFrameCounter = 0;
    g_RunGlobals.transitionKind = 0;
    g_RunGlobals.cursorSprite = -1;
    s_host.setWindowCursor(g_Options.Flag(kOptionShowCursor));
    s_host.applyInterpolation();
}

void Run_FreeCarriedInstances() {
    CarriedInstances& c = g_CarriedPersistentInstances;
    for (int32_t i = 0; i < c.count; ++i) {
        CInstance* inst = c.items[i];
        if (!inst || GCContainer_Contains(inst)) continue;
        delete inst;
    }
    ResetCarry(0);
}
