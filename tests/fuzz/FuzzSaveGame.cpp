// Saved games from outside (players copy, edit and damage them): a load of any bytes never
// crashes, leaks or reads outside the buffer, and leaves a consistent run. The run is set up
// once: three room slots (the current room with layers holding a tile map, sprite, background
// and tile elements and instances with variables, an empty slot, a persistent room), globals of
// several kinds, score, lives and captions, a camera. Each input is queued as a load from a table
// buffer and performed as the frame step would. A failed load must leave the run exactly as it
// was (or, when only the virtual-button part was damaged, with the rooms swapped in whole); a
// successful one must leave rooms, lists and instances walkable, save again and load its own save
// back to the same bytes. After each input that changed the run the first state is loaded back.
// TARVEX_SAVEFUZZ_CORPUS=<folder> writes the corpus saves of that state into the folder;
// TARVEX_SAVEFUZZ_DUMP=<file> keeps the input that broke a check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "world/GameHeader.h"
#include "world/InstanceTree.h"
#include "vm/Script_Main.h"
#include "world/Object_Main.h"
#include "game/RunState.h"
#include "world/Run_Command.h"
#include "game/Run_Main.h"
#include "game/Run_Room.h"
#include "game/Run_SaveGame.h"
#include "gfx/CameraManager.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "room/Room_Registry.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Slots.h"
#include "vm/Variable_Global.h"

namespace {

struct ProcessEnded {};

DummyConsole s_quiet;

void ThrowInsteadOfExit(int) { throw ProcessEnded{}; }

// The input being tried, written to the file TARVEX_SAVEFUZZ_DUMP names when a check fails.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "FuzzSaveGame: %s (input of %zu bytes)\n", what, s_inputSize);
    if (const char* dump = std::getenv("TARVEX_SAVEFUZZ_DUMP"))
        if (FILE* f = std::fopen(dump, "wb")) {
            if (s_input) std::fwrite(s_input, 1, s_inputSize, f);
            std::fclose(f);
        }
    std::abort();
}

constexpr int32_t kGlobalCount = 4;

void SetText(RValue* cell, const char* text) {
    RValue_Free(cell);
    cell->pRefString = RefString_Create(text);
    cell->flags = 0;
    cell->kind = VALUE_STRING;
}

RValue* Cell(KQObjectBase* owner, int32_t id) {
    RValue* cell = owner->GetPropertyRef(id);
    if (!cell) Broken("no cell");
    return cell;
}

// A real, a text, an array of a real and a text, and one left unset.
void SetGlobals() {
    KQObjectBase* global = g_pGlobalObject;
    RValue_SetReal(Cell(global, 100000), 1.5);
    SetText(Cell(global, 100001), "two");
    RValue* array = Cell(global, 100002);
    RValue_Free(array);
    RefDynamicArrayOfRValue* items = NewArrayObject();
    if (!items || !Array_Grow(items, 2)) Broken("no array");
    RValue_SetReal(&items->m_items[0], 3.0);
    SetText(&items->m_items[1], "four");
    array->pRefArray = items;
    array->flags = 0;
    array->kind = VALUE_ARRAY;
    GlobalDeclaredTable_Resize(kGlobalCount);
    GlobalDeclaredTable.entries[1] = 1;
}

CInstance* Make(CRoom* room, int32_t object, float x, float y) {
    CInstance* inst = Room_CreateInstance(room, x, y, object);
    if (!inst) Broken("no instance");
    if (room != g_CurrentRoom) {
        Room_RemoveInstanceFromHash(inst);
        InstanceTree_Remove(inst);
    }
    return inst;
}

void AddLayers(CRoom* room, bool full) {
    CLayer* tiles = Layer_Create(room, 100, "Tiles");
    auto* map = Layer_NewTilemapElement();
    map->m_backgroundIndex = 0;
    map->m_mapWidth = 3;
    map->m_mapHeight = 2;
    map->m_pTiles = MemAllocTyped<uint32_t>(6);
    for (uint32_t i = 0; i < 6; ++i) map->m_pTiles[i] = i + 1;
    map->m_tileMask = 0x7FFFF;
    Layer_AddElement(room, tiles, map, false);
    if (!full) return;
    CLayer* decor = Layer_Create(room, -10, "Decor");
    RValue_SetReal(&decor->m_beginScript, 2.0);
    auto* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = 1;
    sprite->m_x = 12.0f;
    Layer_AddElement(room, decor, sprite, false);
    auto* bg = Layer_NewBackgroundElement();
    bg->m_pBackground = new LayerBackgroundData();
    bg->m_pBackground->spriteIndex = 0;
    bg->m_pBackground->htiled = true;
    Layer_AddElement(room, decor, bg, false);
    auto* tile = Layer_NewTileElement();
    tile->m_index = 0;
    tile->m_w = tile->m_h = 16;
    Layer_AddElement(room, decor, tile, false);
}

int32_t s_objA = -1, s_objB = -1;

// The state every input starts from.
void BuildRun() {
    g_TraceConsole = &s_quiet;
    g_DebugConsole = &s_quiet;
    g_ReleaseConsole = &s_quiet;
    VM_SetExitHook(ThrowInsteadOfExit);
    g_GameHeader.newerFormat = true;
    g_GameHeader.debugDisabled = 1;
    g_VariableHeader.globalCount = kGlobalCount;
    GCSetGlobalObject(NewScriptObject(kGlobalCount, VALUE_UNSET, OBJECT_KIND_PLAIN, true));
    SetGlobals();

    RunGlobalsInit();
    g_RunGlobals.score = 120;
    g_RunGlobals.lives = 2;
    g_RunGlobals.health = 80.25;
    g_RunGlobals.showScore = 1;
    RefString_Release(g_RunGlobals.captionScore);
    g_RunGlobals.captionScore = RefString_Create("Pts: ");
    g_RunGlobals.roomFrameCounter = 9;
    g_RoomChangeRequest = kRoomChangeNone;
    Object_Init();
    s_objA = Object_Add();
    s_objB = Object_Add();
    Room_Init();
    Room_SetNextInstanceId(100000);
    InstanceTree_Discard();
    g_CameraManager.FreeAll();
    g_CameraManager.Create();
    Run_ResetSaveGameQueue();

    Room_LiveTableResize(3);
    CRoom* current = Room_New();
    CRoom* other = Room_New();
    other->persistent = true;
    g_LiveRooms.slots[0] = current;
    g_LiveRooms.slots[2] = other;
    g_CurrentRoomIndex = 0;
    Run_SetCurrentRoom(current);
    Room_AllocateSlots(current);
    current->views[0].enabled = true;
    current->views[0].viewW = 320.0f;
    current->views[0].viewH = 240.0f;
    current->views[0].cameraId = 0;
    current->tiles = MemAllocTyped<RoomTile>(1);
    current->tiles[0] = RoomTile{};
    current->tiles[0].id = 10000001;
    current->tileCapacity = current->tileCount = 1;
    current->lastTileIndex = 0;
    AddLayers(current, true);
    AddLayers(other, false);

    CInstance* a = Make(current, s_objA, 5.0f, 6.0f);
    RValue_SetReal(a->GetPropertyRef(3), 2.5);
    SetText(a->GetPropertyRef(4), "seven");
    a->SetAlarm(2, 9);
    CInstance* b = Make(current, s_objB, 30.0f, 40.0f);
    b->m_depth = -3.0f;
    b->SetPathIndex(0);
    b->SetPathPosition(0.25f);
    b->SetTimelineIndex(1);
    CInstance* hidden = Make(current, s_objA, 1.0f, 1.0f);
    CInstance_Deactivate(hidden);
    Room_ApplyActivation(current);
    Make(other, s_objB, 70.0f, 80.0f);
}

// The run as a save writes it.
std::vector<uint8_t> SaveBytes() {
    IBuffer buffer(256, kBufferKindGrow, 1);
    if (!Run_WriteSavedGame(&buffer)) Broken("the run could not be saved");
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Position());
}

std::vector<CRoom*> LiveRooms() {
    std::vector<CRoom*> rooms;
    for (int32_t i = 0; i < g_LiveRooms.count; ++i) rooms.push_back(g_LiveRooms.slots[i]);
    return rooms;
}

struct RunPrint {
    std::vector<uint8_t> bytes;
    std::vector<CRoom*> rooms;
    CRoom* current;
    bool operator==(const RunPrint&) const = default;
};

RunPrint Print() { return RunPrint{SaveBytes(), LiveRooms(), g_CurrentRoom}; }

// Performs a load of the bytes through the queue; false when it failed or raised.
bool Load(const uint8_t* data, size_t size) {
    const int32_t handle = CreateBuffer(int32_t(size), kBufferKindGrow, 1);
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) Broken("no buffer");
    buffer->WriteBytes(data, 1, int32_t(size));
    buffer->Seek(0, 0);
    if (!Run_GameLoadBuffer(handle)) Broken("the load was not queued");
    bool ok = false;
    try {
        ok = Run_PerformQueuedLoad();
    } catch (const KQTXLException&) {
    } catch (const ProcessEnded&) {
    }
    if (Run_PendingLoadHandle() != -1) Broken("the queue was not emptied");
    DeleteBuffer(handle);
    return ok;
}

bool ValueWhole(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_STRING: return v->pRefString != nullptr;
        case VALUE_ARRAY:
            if (!v->pRefArray) return false;
            for (int32_t i = 0; i < v->pRefArray->m_length; ++i)
                if (!ValueWhole(&v->pRefArray->m_items[i])) return false;
            return true;
        case VALUE_OBJECT:
        case VALUE_ACCESSOR:
        case VALUE_ITERATOR: return v->pObj != nullptr;
        default: return true;
    }
}

void WalkInstances(CRoom* room, const RoomInstanceList& list, bool current) {
    int32_t n = 0;
    CInstance* prev = nullptr;
    for (CInstance* inst = list.first; inst; inst = Room_InstanceLinks(inst)->next) {
        if (++n > list.count) Broken("an instance list runs past its count");
        if (Room_InstanceLinks(inst)->prev != prev) Broken("an instance list is broken backwards");
        if (current && !InstanceIdMap.Find(inst->m_id)) Broken("a current instance is not in the id map");
        if (const PropertyMap* map = inst->m_propertyMap)
            for (uint32_t s = 0; s < map->SlotCount(); ++s)
                if (map->Slots()[s].hash != 0 && !ValueWhole(map->Slots()[s].value))
                    Broken("a variable holds a kind without its payload");
        prev = inst;
    }
    if (n != list.count || list.last != prev) Broken("an instance list does not end where it says");
    (void)room;
}

void WalkRun() {
    for (int32_t i = 0; i < g_LiveRooms.count; ++i) {
        CRoom* room = g_LiveRooms.slots[i];
        if (!room) continue;
        int32_t layers = 0;
        for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext) {
            if (++layers > room->m_Layers.count) Broken("a layer list runs past its count");
            for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext)
                if (e->m_pLayer != layer) Broken("an element is on another layer");
        }
        WalkInstances(room, room->active, room == g_CurrentRoom);
        WalkInstances(room, room->inactive, room == g_CurrentRoom);
    }
    if (g_CurrentRoom && (g_CurrentRoomIndex < 0 || g_CurrentRoomIndex >= g_LiveRooms.count ||
                          g_LiveRooms.slots[g_CurrentRoomIndex] != g_CurrentRoom))
        Broken("the current room is not at its index");
    if (const KQObjectBase* global = g_pGlobalObject)
        if (const PropertyMap* map = global->m_propertyMap)
            for (uint32_t s = 0; s < map->SlotCount(); ++s)
                if (map->Slots()[s].hash != 0 && !ValueWhole(map->Slots()[s].value))
                    Broken("a global holds a kind without its payload");
}

RunPrint s_start;
std::vector<uint8_t> s_startBytes;  // the first state as saved: every restore must give it back

void WriteCorpus(const char* folder) {
    auto write = [&](const char* name) {
        const std::vector<uint8_t> bytes = SaveBytes();
        const std::string path = std::string(folder) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) Broken("cannot write the corpus");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write("start.sav");
    // The persistent room current, a room change pending, other globals.
    g_RoomChangeRequest = 1;
    g_CurrentRoomIndex = 2;
    Run_SetCurrentRoom(g_LiveRooms.slots[2]);
    RValue_SetReal(Cell(g_pGlobalObject, 100003), -7.0);
    write("other_room.sav");
    // Values a save of this game never holds: two instances with one id, an object index past
    // the table, two layers with one id, an empty tile map a thousand cells wide, a current room
    // index naming the empty slot.
    {
        CRoom* current = g_LiveRooms.slots[0];
        CInstance* first = current->active.first;
        CInstance* second = Room_InstanceLinks(first)->next;
        const int32_t secondId = second->m_id, objectIndex = first->m_objectIndex;
        CLayer* top = Layer_FindByName(current, "Decor");
        CLayer* tiles = Layer_FindByName(current, "Tiles");
        CLayerElementBase* e = tiles ? tiles->m_elements.head : nullptr;
        while (e && e->m_type != eLayerElement_Tilemap) e = e->m_pNext;
        if (!top || !e) Broken("the layers are not as built");
        const int32_t layerId = top->m_id;
        auto* map = static_cast<CLayerTilemapElement*>(e);
        second->m_id = first->m_id;
        first->m_objectIndex = 999;
        top->m_id = tiles->m_id;
        map->m_mapHeight = 0;
        map->m_mapWidth = 1000;
        write("odd_values.sav");
        map->m_mapWidth = 3;
        map->m_mapHeight = 2;
        top->m_id = layerId;
        first->m_objectIndex = objectIndex;
        second->m_id = secondId;
    }
    g_CurrentRoomIndex = 1;
    write("empty_slot_current.sav");
    // No current room, no rooms at all.
    Run_SetCurrentRoom(nullptr);
    g_CurrentRoomIndex = -1;
    std::vector<CRoom*> rooms = LiveRooms();
    for (int32_t i = 0; i < g_LiveRooms.count; ++i) g_LiveRooms.slots[i] = nullptr;
    write("no_rooms.sav");
    for (size_t i = 0; i < rooms.size(); ++i) g_LiveRooms.slots[i] = rooms[i];
    if (!Load(s_start.bytes.data(), s_start.bytes.size())) Broken("the start state does not load");
}

void Setup() {
    BuildRun();
    s_start = Print();
    // A first load makes the run the one loads produce (new room objects, registered instances).
    if (!Load(s_start.bytes.data(), s_start.bytes.size())) Broken("the start state does not load");
    s_start = Print();
    WalkRun();
    if (const char* folder = std::getenv("TARVEX_SAVEFUZZ_CORPUS")) WriteCorpus(folder);
    s_start = Print();
    s_startBytes = s_start.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size > 0x7FFFFFFF) return 0;
    s_input = data;
    s_inputSize = size;
    const bool loaded = Load(data, size);
    const RunPrint after = Print();
    if (!loaded && !(after == s_start)) {
        // Only a damaged virtual-button part fails after the rooms went in: then all of them did.
        for (CRoom* old : s_start.rooms)
            if (old)
                for (CRoom* now : after.rooms)
                    if (now == old) Broken("a failed load left part of the rooms applied");
    }
    WalkRun();
    if (loaded) {
        // What loaded saves again, and that save loads to the same bytes.
        if (!Load(after.bytes.data(), after.bytes.size())) Broken("a loaded run does not load its own save");
        WalkRun();
        if (SaveBytes() != after.bytes) Broken("a loaded run's save changes when loaded again");
    }
    if (!(Print() == s_start)) {
        if (!Load(s_start.bytes.data(), s_start.bytes.size())) Broken("the start state does not load");
        s_start = Print();
        if (s_start.bytes != s_startBytes) Broken("the start state came back different");
    }
    return 0;
}
