// Reading "ROOM" records into definition rooms and building rooms from definitions. Lists of the
// data file are a 32-bit count and that many offsets; only the first eight background and view
// records fill the eight slots. The instance records are patched in place once (their code ids
// become code-table slots), so a room's records can be built from again and again.
#include "room/Room_Load.h"
#include "sprites/Background.h"
#include "gfx/CameraManager.h"

#include <cmath>
#include <cstring>

#include "platform/MappedFile.h"
#include "vm/DataReader.h"
#include "world/GameHeader.h"
#include "world/Object_Main.h"
#include "world/GameHeader.h"
#include "world/Run_Command.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "motion/Physics.h"
#include "platform/Console.h"
#include "world/Instance_Records.h"
#include "world/InstanceTree.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"

namespace {

// Each size covers the last field read below: a background record ends with the 4 bytes at offset
// 36, a view record with those at 52.
constexpr uint32_t kBackgroundRecordSize = 40;
constexpr uint32_t kViewRecordSize = 56;

// The room keeps its gravity as whole numbers, truncated toward zero; a stored value that is not
// a number, or beyond an int32, is held at 0 or at the int32 limit instead of being undefined.
int32_t TruncateGravity(float v) {
    if (!std::isfinite(v)) return std::isnan(v) ? 0 : (v > 0.0f ? INT32_MAX : INT32_MIN);
    // 2147483520 is the largest float below 2^31. Whatever passes both limit tests fits an int32,
    // so the cast at the end is defined; 9.8 becomes 9 and -9.8 becomes -9.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// The checks of one record, each failure naming the room.
struct RecordReader {
    // The reader is held by reference, so a RecordReader must not outlive it. The name starts as
    // null and is filled in once the room's name has been read; until then a failure prints an
    // empty one.
    const DataReader& chunk;
    int32_t index;
    const char* name;

    // Does not return, so callers use the checked bytes without testing a result. The casts to
    // unsigned long long match the %llu conversions.
    [[noreturn]] void Fail(const char* what, uint64_t offset, uint64_t size) const {
        chunk.Fail("room %d (\"%s\"): %s at offset %llu (%llu bytes) lies outside the file", index, name ? name : "",
                   what, static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
    }
    // Offset 0 is refused as well as a range outside the image, so a list that may be absent has
    // to be tested for 0 before it gets here. Both arguments are 64 bits wide so that sums and
    // products made by the callers do not wrap.
    const uint8_t* Bytes(uint64_t offset, uint64_t size, const char* what) const {
        if (offset == 0 || !chunk.InImage(offset, size)) Fail(what, offset, size);
        return chunk.Image() + offset;
    }
    // The offsets of a list; the count is checked against the image before any entry is read.
    uint32_t ListCount(uint32_t listOffset, const char* what) const {
        const uint8_t* p = Bytes(listOffset, 4, what);
        uint32_t count;
        std::memcpy(&count, p, 4);
        // The product is widened first: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
        // and pass. With a list at 1000 and a count of 3, this checks the 12 bytes from 1004.
        Bytes(uint64_t(listOffset) + 4, uint64_t(count) * 4, what);
        return count;
    }
    // Makes no check of its own: ListCount must have accepted the list, and i must be below the
    // count it returned. For a list at 1000, entry 2 is read at 1012. The value is itself an
    // unchecked offset, to be passed through Bytes.
    uint32_t ListEntry(uint32_t listOffset, uint32_t i) const {
        uint32_t v;
        std::memcpy(&v, chunk.Image() + listOffset + 4 + 4ull * i, 4);
        return v;
    }
};

// Copies the bytes out instead of casting the pointer, because a record in the image need not be
// aligned for an int32. The caller must already have checked the range.
int32_t I32At(const uint8_t* p, uint32_t at) {
    int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
float F32At(const uint8_t* p, uint32_t at) {
    float v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// A null text stays null. The copy belongs to the caller and is released with MemFree.
char* OwnedCopy(const char* text) { return text ? DuplicateString(text) : nullptr; }

// One allocation holds the header, the pointers and, if recordBytes is not 0, the records behind
// them, so a single MemFree releases it all. The pointers are left for the caller to set. With
// recordBytes 0 they refer to records kept elsewhere, such as in the data image.
RoomRecordList* NewPointerList(int64_t count, size_t recordBytes) {
    const size_t size = sizeof(RoomRecordList) + size_t(count) * sizeof(uint8_t*) + recordBytes;
    auto* list = static_cast<RoomRecordList*>(MemAlloc(size, MEM_SITE, true));
    if (list) list->count = count;
    return list;
}

// An owned list {count, pointers, records} holding copies of `count` records of another list,
// with room for `spare` more.
RoomRecordList* CopyOwnedList(const RoomRecordList* source, int64_t spare) {
    const int64_t count = source ? source->count : 0;
    // This sets the count to include the spare entries; it is put back to the number of real
    // records before returning.
    RoomRecordList* list = NewPointerList(count + spare, size_t(count + spare) * kRoomRecordSize);
    if (!list) return nullptr;
    uint8_t* records = reinterpret_cast<uint8_t*>(list->Items() + count + spare);
    // Spare entries get their pointers too, so a caller can write through Items()[count] and then
    // raise the count. With two source records and one spare, the pointers lead to bytes 0, 48 and
    // 96 of the record area and the count is 2.
    for (int64_t i = 0; i < count + spare; ++i) list->Items()[i] = records + i * kRoomRecordSize;
    for (int64_t i = 0; i < count; ++i) std::memcpy(list->Items()[i], source->Items()[i], kRoomRecordSize);
    list->count = count;
    return list;
}

// Stores the pointer's own bytes in the record. Owned records use offsets 88 and 96, which with
// 8-byte pointers exactly fills the 104 bytes of kOwnedRoomRecordSize.
void StoreListPointer(uint8_t* record, uint32_t at, RoomRecordList* list) { std::memcpy(record + at, &list, sizeof list); }

// Recomputes the flag from the current scale, angle, blend and alpha. It has to run after those
// fields are assigned directly, or the flag would describe the old values.
void RefreshIdentity(CInstance* inst) {
    const bool identity = inst->m_imageXScale == 1.0f && inst->m_imageYScale == 1.0f && inst->m_imageAngle == 0.0f &&
                          inst->m_imageBlend == 0xFFFFFF && inst->m_imageAlpha == 1.0f;
    if (identity) inst->m_instFlags |= INSTFLAG_IDENTITY_TRANSFORM;
    else inst->m_instFlags &= ~uint32_t(INSTFLAG_IDENTITY_TRANSFORM);
}

// Discards the old tiles, so a caller must refill the array. The capacity is 0 when the allocation
// fails, which keeps loops bounded by it away from a null array. tileCount is left to the caller.
void SetTileCapacity(CRoom* room, int32_t count) {
    MemFree(room->tiles);
    room->tiles = count > 0 ? MemAllocTyped<RoomTile>(size_t(count)) : nullptr;
    room->tileCapacity = room->tiles ? count : 0;
}

// Turns the source's stored records into live instances and tiles of dst. Room_Copy calls it after
// dst has its layers and physics world, since both are used here.
void BuildInstances(CRoom* dst, CRoom* src) {
    const int64_t n = src->instanceRecords ? src->instanceRecords->count : 0;
    MemFree(dst->placedIds);
    dst->placedIds = n > 0 ? MemAllocTyped<int32_t>(size_t(n)) : nullptr;
    dst->placedCount = 0;
    for (int64_t i = 0; i < n; ++i) {
        RoomInstanceRecord r;
        std::memcpy(&r, src->instanceRecords->Items()[i], sizeof r);
        // A record without an object is skipped, and so is one whose id a carried instance already
        // holds; building it would give two instances the same id. placedCount can therefore end
        // up below the number of records.
        if (r.objectIndex < 0 || CarriedInstances_HoldsId(r.id)) continue;
        auto* inst = new CInstance(float(r.x), float(r.y), r.id, r.objectIndex, true);
        CInstance_SetupForObject(inst);
        // These fields hold code-table slots, not the file's code ids, because loading has
        // replaced them; records added at run time hold -1 for no code.
        CInstance_SetCreationCodes(inst, Code_Get(r.creationCode), Code_Get(r.preCreateCode));
        inst->SetImageXScale(r.xscale);
        inst->SetImageYScale(r.yscale);
        inst->m_imageSpeed = r.imageSpeed;
        inst->m_imageIndex = float(r.imageIndex);
        // The colour packs the blend into the low 24 bits and the alpha into the top byte:
        // 0x80FFFFFF gives a white blend and an alpha of 128/255, about 0.5.
        inst->m_imageBlend = r.colour & 0xFFFFFF;
        RefreshIdentity(inst);
        inst->m_imageAlpha = float(r.colour >> 24) / 255.0f;
        RefreshIdentity(inst);
        inst->SetImageAngle(r.angle);
        CInstance_CreatePhysicsBody(inst, dst);
        // The layer is looked up by instance id among dst's own layers, so these must have been
        // copied already. An instance for which no layer is found still joins the room.
        if (CLayer* layer = Layer_FindById(dst, Layer_GetInstanceLayerId(dst, r.id))) Layer_AddInstanceToLayer(dst, layer, inst);
        GCContainer_Add(inst);
        Room_InsertSorted(dst, inst);
        InstanceIdMap.Add(inst->m_id, inst);
        InstanceTree_Insert(inst);
        // Notes the ids actually built, in record order; skipped records leave no gap.
        if (dst->placedIds) dst->placedIds[dst->placedCount++] = r.id;
    }
    const int32_t tiles = src->tileRecords ? int32_t(src->tileRecords->count) : 0;
    dst->tileCount = tiles;
    SetTileCapacity(dst, tiles);
    // Bounded by the capacity rather than the record count, so nothing is written if the tile
    // array could not be allocated.
    for (int32_t i = 0; i < dst->tileCapacity; ++i) {
        RoomTileRecord r;
        std::memcpy(&r, src->tileRecords->Items()[i], sizeof r);
        RoomTile& t = dst->tiles[i];
        t = RoomTile{};
        t.x = float(r.x);
        t.y = float(r.y);
        t.backgroundIndex = r.backgroundIndex;
        t.sourceLeft = r.sourceLeft;
        t.sourceTop = r.sourceTop;
        t.width = r.width;
        t.height = r.height;
        t.depth = float(r.depth);
        t.id = r.id;
        t.xscale = r.xscale;
        t.yscale = r.yscale;
        t.blend = int32_t(r.colour & 0xFFFFFF);
        t.alpha = float(r.colour >> 24) / 255.0f;
        t.visible = true;
    }
}

// Duplicates the instances already living in src, active and inactive, into the matching lists of
// dst. Copies are new objects, so the two rooms do not share instances.
void CopyLiveInstances(CRoom* dst, const CRoom* src) {
    const int32_t internal = Object_InternalIndex();
    for (CInstance* s = src->active.first; s; s = Room_InstanceLinks(s)->next) {
        auto* inst = new CInstance(0.0f, 0.0f, 0, internal, false);
        // The new instance starts with id 0 and a placeholder object, and this call fills it from
        // the original. It must come before the sorted insertion and the id map, which work from
        // the filled-in instance.
        CInstance_CopyFromInstance(inst, s, true);
        GCContainer_Add(inst);
        Room_InsertSorted(dst, inst);
        InstanceIdMap.Add(inst->m_id, inst);
    }
    // Inactive instances are appended without sorting, so they keep the order of the source list.
    for (CInstance* s = src->inactive.first; s; s = Room_InstanceLinks(s)->next) {
        auto* inst = new CInstance(0.0f, 0.0f, 0, internal, false);
        CInstance_CopyFromInstance(inst, s, true);
        GCContainer_Add(inst);
        Room_AppendInactive(dst, inst);
        InstanceIdMap.Add(inst->m_id, inst);
    }
}

}  // namespace

bool ROOM_Load(const DataReader& chunk) {
    // Every instance record's code ids are patched in place: the chunk's pages are made the
    // process's own in one go rather than mapped for reading and then copied one by one.
    OwnMappedPages(chunk.Body(), chunk.Size());
    const uint32_t count = chunk.Count(0, 4, "room");
    Room_TableResize(int32_t(count));
    Room_NamesResize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count, so room 2 has its offset at byte 12.
        const uint32_t offset = chunk.U32(4 + 4ull * i);
        if (g_RoomNames.items[i]) {
            MemFree(g_RoomNames.items[i]);
            g_RoomNames.items[i] = nullptr;
        }
        // A zero offset marks an unused room index. The slot stays null instead of being closed
        // up, so later rooms keep their numbers.
        if (offset == 0) {
            g_RoomTable.slots[i] = nullptr;
            continue;
        }
        CRoom* room = Room_New();
        g_RoomTable.slots[i] = room;
        CRoom_LoadFromChunk(room, chunk, offset, int32_t(i));
        // The name table gets its own copy, separate from room->name, so each can be freed on its
        // own.
        g_RoomNames.items[i] = OwnedCopy(room->name);
    }
    g_CameraManager.SetSearchStartToCache();
    return true;
}

// Checks the record in two steps, since its full size depends on a field inside it, then fills the
// room from it. Backgrounds and views are copied into the room, while instance and tile records
// stay in the image and are reached through pointer lists. A failed check leaves through
// RecordReader::Fail, so a false return does not occur.
bool CRoom_LoadFromChunk(CRoom* room, const DataReader& chunk, uint32_t recordOffset, int32_t index) {
    RecordReader rr{chunk, index, nullptr};
    // Forty bytes are enough to reach the layer format at offset 38, which decides how much more
    // has to be checked.
    const uint8_t* rec = rr.Bytes(recordOffset, 40, "the record");
    const uint32_t nameOffset = uint32_t(I32At(rec, 0));
    // Set before the full check so that later failures can name the room.
    rr.name = chunk.String(nameOffset);
    const int16_t layerFormat = int16_t(rec[38] | (rec[39] << 8));
    const uint32_t version = g_GeneralHeader.version;
    // Later tests override earlier ones. Version 6 adds the physics fields up to byte 88, a layer
    // format above 1 adds the layer list at 88, and one above 2 the sequence list at 92. Version 6
    // with layer format 3 thus needs 96 bytes.
    uint32_t recordSize = 56;
    if (version >= 6) recordSize = 88;
    if (layerFormat > 1) recordSize = 92;
    if (layerFormat > 2) recordSize = 96;
    rec = rr.Bytes(recordOffset, recordSize, "the record");

    Room_SetDefaults(room);
    room->m_LayerLookup.Init(128);
    room->m_LayerElementLookup.Init(128);
    room->m_LayerInstanceElementLookup.Init(128);
    // Points into the data image, so a definition does not own its record; Room_NewRecord relies
    // on ownsRecords to tell the two cases apart.
    room->record = chunk.Image() + recordOffset;
    room->imageBase = chunk.Image();

    MemFree(room->name);
    room->name = OwnedCopy(rr.name);
    room->caption = OwnedCopy(chunk.String(uint32_t(I32At(rec, 4))));
    room->width = I32At(rec, 8);
    room->height = I32At(rec, 12);
    room->speed = I32At(rec, 16);
    room->persistent = I32At(rec, 20) != 0;
    room->colour = uint32_t(I32At(rec, 24));
    room->showColour = I32At(rec, 28) != 0;
    if (Code_HasCodeChunk()) {
        room->codeText = DuplicateString("");
        const int32_t codeId = I32At(rec, 32);
        // An id of -1 means no creation code. The flag marks this room as the owner of the new
        // CCode; Room_Copy passes on the pointer without setting it.
        room->creationCode = codeId == -1 ? nullptr : new CCode(uint32_t(codeId), 0);
        room->ownsCreationCode = room->creationCode != nullptr;
    }
    const uint16_t flags = uint16_t(rec[36] | (rec[37] << 8));
    room->viewsEnabled = (flags & 1) != 0;
    room->clearWithWindowColour = (flags & 2) != 0;
    // This bit works the other way round: set means do not clear. Flags of 5 enable the views and
    // switch clearing of the display buffer off.
    room->clearDisplayBuffer = (flags & 4) == 0;
    room->layerFormatVersion = layerFormat;

    room->physics = false;
    if (version >= 6) {
        room->physics = I32At(rec, 56) != 0;
        room->gravityX = TruncateGravity(F32At(rec, 76));
        room->gravityY = TruncateGravity(F32At(rec, 80));
        room->pixelsPerMetre = F32At(rec, 84);
        // A scale that is not a positive number would put every body at infinity or nowhere.
        if (room->physics && !(std::isfinite(room->pixelsPerMetre) && room->pixelsPerMetre > 0.0f)) {
            g_DebugConsole->Output("Room %s: no physics world, its pixels to metres (%g) is not a positive number\n",
                                   room->name ? room->name : "", double(room->pixelsPerMetre));
        } else if (room->physics) {
            // With the newer format the world runs at the game-wide speed; otherwise it takes the
            // speed of the room.
            const int32_t updateSpeed =
                g_GameHeader.newerFormat ? int32_t(g_GeneralHeader.gameSpeed) : room->speed;
            auto* world = new CPhysicsWorld(room->pixelsPerMetre, updateSpeed);
            world->SetGravity(float(room->gravityX), float(room->gravityY));
            room->physicsWorld = world;
        }
    }

    const uint32_t bgList = uint32_t(I32At(rec, 40));
    // An offset of 0 fails here, unlike for the instance and tile lists below: even a room without
    // backgrounds needs a list with a count of 0. The view list follows the same rule.
    const uint32_t bgCount = rr.ListCount(bgList, "the background list");
    for (uint32_t k = 0; k < bgCount && k < uint32_t(kRoomSlots); ++k) {
        const uint8_t* b = rr.Bytes(rr.ListEntry(bgList, k), kBackgroundRecordSize, "a background record");
        RoomBackground& s = room->backgrounds[k];
        s.visible = I32At(b, 0) != 0;
        s.foreground = I32At(b, 4) != 0;
        s.index = I32At(b, 8);
        s.x = float(I32At(b, 12));
        s.y = float(I32At(b, 16));
        s.htiled = I32At(b, 20) != 0;
        s.vtiled = I32At(b, 24) != 0;
        s.hspeed = float(I32At(b, 28));
        s.vspeed = float(I32At(b, 32));
        s.blend = 0xFFFFFF;
        s.alpha = 1.0f;
        // A non-zero last field asks for stretching to the room: a room 1024 wide with a
        // background 256 wide gets an xscale of 4. Without the field, or without a background at
        // that index, the scales keep their earlier values. The size tests avoid a division by
        // zero.
        const CBackground* background = I32At(b, 36) != 0 ? Background_Get(s.index) : nullptr;
        if (background) {
            if (background->GetWidth() > 0) s.xscale = float(room->width) / float(background->GetWidth());
            if (background->GetHeight() > 0) s.yscale = float(room->height) / float(background->GetHeight());
        }
    }

    const uint32_t viewList = uint32_t(I32At(rec, 44));
    const uint32_t viewCount = rr.ListCount(viewList, "the view list");
    for (uint32_t k = 0; k < viewCount && k < uint32_t(kRoomSlots); ++k) {
        const uint8_t* v = rr.Bytes(rr.ListEntry(viewList, k), kViewRecordSize, "a view record");
        RoomView& s = room->views[k];
        s.enabled = I32At(v, 0) != 0;
        s.viewX = float(I32At(v, 4));
        s.viewY = float(I32At(v, 8));
        s.viewW = float(I32At(v, 12));
        s.viewH = float(I32At(v, 16));
        s.portX = I32At(v, 20);
        s.portY = I32At(v, 24);
        s.portW = I32At(v, 28);
        s.portH = I32At(v, 32);
        s.angle = 0.0f;
        s.hborder = I32At(v, 36);
        s.vborder = I32At(v, 40);
        s.hspeed = I32At(v, 44);
        s.vspeed = I32At(v, 48);
        s.follow = I32At(v, 52);
        if (g_GameHeader.newerFormat) {
            // The camera is built from the raw view record, and the view keeps just its id, with
            // -1 standing for no camera.
            CCamera* camera = g_CameraManager.CreateFromRoomView(v);
            s.cameraId = camera ? camera->GetID() : -1;
        }
    }

    // Every record of both lists is checked before any is patched or kept.
    const uint32_t instList = uint32_t(I32At(rec, 48));
    // An offset of 0 means no list here and counts as zero records.
    const uint32_t instCount = instList ? rr.ListCount(instList, "the instance list") : 0;
    for (uint32_t k = 0; k < instCount; ++k) rr.Bytes(rr.ListEntry(instList, k), kRoomRecordSize, "an instance record");
    const uint32_t tileList = uint32_t(I32At(rec, 52));
    const uint32_t tileCount = tileList ? rr.ListCount(tileList, "the tile list") : 0;
    for (uint32_t k = 0; k < tileCount; ++k) rr.Bytes(rr.ListEntry(tileList, k), kRoomRecordSize, "a tile record");

    room->ownsRecordLists = true;
    if (instCount > 0) {
        // No record space is asked for: the entries point at the records in the image.
        room->instanceRecords = NewPointerList(instCount, 0);
        for (uint32_t k = 0; k < instCount; ++k) {
            uint8_t* r = chunk.Image() + rr.ListEntry(instList, k);
            room->instanceRecords->Items()[k] = r;
            // Offsets 16 and 44 are creationCode and preCreateCode. Each file id is exchanged for
            // its code-table slot in the image itself, so this must happen once per record; a
            // second pass would take slots for ids.
            StoreU32(r + 16, uint32_t(Code_Add(I32At(r, 16), 0)));
            StoreU32(r + 44, uint32_t(Code_Add(I32At(r, 44), 0)));
        }
    } else if (instList != 0) {
        // An empty list gets its offset cleared in the record, so that Room_Copy's test of this
        // field sees no instances.
        StoreU32(chunk.Image() + recordOffset + 48, 0);
    }
    room->tileRecords = NewPointerList(tileCount, 0);
    for (uint32_t k = 0; k < tileCount; ++k) room->tileRecords->Items()[k] = chunk.Image() + rr.ListEntry(tileList, k);
    room->tileCount = int32_t(tileCount);

    if (layerFormat > 1) {
        // Offset 88 may be read because a layer format above 1 made the checked record at least 92
        // bytes long; the sequence list below has the same cover up to 96.
        room->layerListOffset = uint32_t(I32At(rec, 88));
        Layer_LoadRoomLayers(room, chunk, room->layerListOffset);
    }
    if (layerFormat > 2) {
        room->sequenceListOffset = uint32_t(I32At(rec, 92));
        SequenceManager_AddRoomSequences(room, chunk, room->sequenceListOffset);
    }
    return true;
}

// Fills dst from src in an order that matters: slots, then settings, physics world and layers,
// then record lists, and instances last because they use what came before. A dst that owns its
// records gets private copies of the lists; any other borrows those of src, which must then
// outlive that use.
void Room_Copy(CRoom* dst, CRoom* src, bool reset, bool buildInstances) {
    if (!dst || !src) return;
    if (reset) Room_SetDefaults(dst);
    Room_AllocateSlots(dst);
    MemFree(dst->caption);
    dst->caption = OwnedCopy(src->caption);
    dst->width = src->width;
    dst->height = src->height;
    dst->speed = src->speed;
    dst->persistent = src->persistent;
    dst->colour = src->colour;
    dst->showColour = src->showColour;
    MemFree(dst->codeText);
    dst->codeText = OwnedCopy(src->codeText);
    dst->creationCode = src->creationCode;
    dst->physics = src->physics;
    dst->gravityX = src->gravityX;
    dst->gravityY = src->gravityY;
    dst->pixelsPerMetre = src->pixelsPerMetre;
    for (int32_t i = 0; i < kRoomSlots; ++i) dst->backgrounds[i] = src->backgrounds[i];
    dst->viewsEnabled = src->viewsEnabled;
    dst->clearWithWindowColour = src->clearWithWindowColour;
    dst->clearDisplayBuffer = src->clearDisplayBuffer;
    for (int32_t i = 0; i < kRoomSlots; ++i) {
        // The surface belongs to the destination's view, so its id is kept across the assignment.
        const int32_t surface = dst->views[i].surfaceId;
        dst->views[i] = src->views[i];
        dst->views[i].surfaceId = surface;
        if (g_GameHeader.newerFormat)
        {
            // Each room gets its own camera, so changes made while the copy runs do not reach the
            // source's camera.
            CCamera* copy = src->views[i].cameraId >= 0 ? g_CameraManager.Duplicate(src->views[i].cameraId) : nullptr;
            dst->views[i].cameraId = copy ? copy->GetID() : -1;
        }
    }
    if (src->physicsWorld) {
        delete dst->physicsWorld;
        dst->physicsWorld = CPhysicsWorld::CreateCopy(src->physicsWorld);
    }
    Layer_CopyRoomLayers(dst, src);
    dst->layerFormatVersion = src->layerFormatVersion;
    dst->layerListOffset = src->layerListOffset;
    dst->sequenceListOffset = src->sequenceListOffset;

    if (dst->ownsRecords) {
        auto* rec = static_cast<uint8_t*>(MemAlloc(kOwnedRoomRecordSize, MEM_SITE, true));
        // Bytes 16 to 19 are the room speed, the one plain field carried over into the owned
        // record.
        if (src->record) std::memcpy(rec + 16, src->record + 16, 4);
        // Records added at run time count as present even when the data file's list was empty.
        const bool hasInstances = (src->record && I32At(src->record, 48) != 0) || RoomRecords_Count(src, false) > 0;
        const bool hasTiles = src->record && I32At(src->record, 52) != 0;
        RoomRecordList* instances = CopyOwnedList(hasInstances ? src->instanceRecords : nullptr, 0);
        RoomRecordList* tiles = CopyOwnedList(hasTiles ? src->tileRecords : nullptr, 0);
        // In an owned record these two fields hold the offsets, within the record itself, at which
        // the list pointers are stored. Being non-zero, they also mark the lists as present.
        StoreU32(rec + 48, 88);
        StoreU32(rec + 52, 96);
        StoreListPointer(rec, 88, instances);
        StoreListPointer(rec, 96, tiles);
        // The old lists are released after the new copies exist, and only if dst owned them;
        // borrowed ones still belong to another room.
        if (dst->ownsRecordLists) {
            MemFree(dst->instanceRecords);
            MemFree(dst->tileRecords);
        }
        MemFree(dst->record);
        dst->record = rec;
        dst->imageBase = nullptr;
        dst->instanceRecords = instances;
        dst->tileRecords = tiles;
        dst->ownsRecordLists = true;
        dst->tileCount = tiles ? int32_t(tiles->count) : 0;
    } else {
        dst->record = src->record;
        dst->imageBase = src->imageBase;
        dst->instanceRecords = src->instanceRecords;
        dst->tileRecords = src->tileRecords;
        // The lists are shared from here on. This flag keeps them from being freed through dst and
        // makes later edits copy them first.
        dst->ownsRecordLists = false;
    }

    if (buildInstances && src->record) {
        BuildInstances(dst, src);
    } else if (!dst->ownsRecords) {
        SetTileCapacity(dst, src->tileCount);
        dst->tileCount = dst->tileCapacity;
        for (int32_t i = 0; i < dst->tileCount && i < src->tileCapacity; ++i) dst->tiles[i] = src->tiles[i];
    }
    CopyLiveInstances(dst, src);
}

// Gives a run-time room an owned record with two empty lists, replacing whatever it had. Old lists
// and record are freed only where the ownership flags allow it, since they may be borrowed or lie
// in the data image.
void Room_NewRecord(CRoom* room) {
    if (!room) return;
    auto* rec = static_cast<uint8_t*>(MemAlloc(kOwnedRoomRecordSize, MEM_SITE, true));
    RoomRecordList* instances = NewPointerList(0, 0);
    RoomRecordList* tiles = NewPointerList(0, 0);
    // Offset 16 is where the loader reads the speed, so the record says 30; room->speed itself is
    // not touched.
    StoreU32(rec + 16, 30);
    StoreU32(rec + 48, 88);
    StoreU32(rec + 52, 96);
    StoreListPointer(rec, 88, instances);
    StoreListPointer(rec, 96, tiles);
    if (room->ownsRecordLists) {
        MemFree(room->instanceRecords);
        MemFree(room->tileRecords);
    }
    if (room->ownsRecords) MemFree(room->record);
    room->record = rec;
    room->ownsRecords = true;
    room->ownsRecordLists = true;
    room->instanceRecords = instances;
    room->tileRecords = tiles;
}

// Appends by copying the whole list into a block one record larger, so each addition costs time in
// proportion to the list. Returns the new instance id, or -1 for a null room or a failed
// allocation, in which case the old list stays in place and no id is used up.
int32_t Room_AddInstanceRecord(CRoom* room, float x, float y, int32_t objectIndex) {
    if (!room) return -1;
    RoomRecordList* grown = CopyOwnedList(room->instanceRecords, 1);
    if (!grown) return -1;
    RoomInstanceRecord r{};
    // Positions are stored whole and truncated toward zero: 10.7 becomes 10 and -3.5 becomes -3.
    r.x = int32_t(x);
    r.y = int32_t(y);
    r.objectIndex = objectIndex;
    r.id = Room_TakeInstanceId();
    r.creationCode = kRoomRecordNoCode;
    r.xscale = 1.0f;
    r.yscale = 1.0f;
    r.imageSpeed = 1.0f;
    r.imageIndex = 0;
    r.colour = 0xFFFFFFFF;
    r.angle = 0.0f;
    r.preCreateCode = kRoomRecordNoCode;
    // Items()[count] is the spare entry that CopyOwnedList prepared. The record is written before
    // the count is raised to include it.
    std::memcpy(grown->Items()[grown->count], &r, sizeof r);
    ++grown->count;
    // One flag covers both lists. If they were borrowed, the tile list has to be copied as well
    // before the flag is set, or a later MemFree would release the other room's list.
    if (room->ownsRecordLists) MemFree(room->instanceRecords);
    else if (room->tileRecords) room->tileRecords = CopyOwnedList(room->tileRecords, 0);  // now ours too
    room->instanceRecords = grown;
    room->ownsRecordLists = true;
    if (room->record && room->ownsRecords) {
        StoreU32(room->record + 48, 88);
        // The list pointer in the owned record must follow the replacement, as the list it named
        // before may just have been freed.
        StoreListPointer(room->record, 88, grown);
    }
    return r.id;
}

// The empty list is allocated first, so a failed allocation leaves the room as it was. Tiles are
// kept, and a borrowed tile list is copied for the same ownership reason as when adding a record.
void Room_ClearInstanceRecords(CRoom* room) {
    if (!room) return;
    RoomRecordList* empty = NewPointerList(0, 0);
    if (!empty) return;
    if (room->ownsRecordLists) MemFree(room->instanceRecords);
    else if (room->tileRecords) room->tileRecords = CopyOwnedList(room->tileRecords, 0);
    room->instanceRecords = empty;
    room->ownsRecordLists = true;
    if (room->record && room->ownsRecords) StoreListPointer(room->record, 88, empty);
}

int64_t RoomRecords_Count(const CRoom* room, bool tiles) {
    const RoomRecordList* list = room ? (tiles ? room->tileRecords : room->instanceRecords) : nullptr;
    return list ? list->count : 0;
}

// Returns a copy, so changing it does not alter the room. An index out of range gives an all-zero
// record, whose object index and code fields of 0 look like real values; compare the index with
// RoomRecords_Count to tell them apart.
RoomInstanceRecord Room_GetInstanceRecord(const CRoom* room, int32_t index) {
    RoomInstanceRecord r{};
    if (index >= 0 && index < RoomRecords_Count(room, false)) std::memcpy(&r, room->instanceRecords->Items()[index], sizeof r);
    return r;
}

// Follows the same rules for tiles: a copy of the record, or all zeros, scales included, when the
// index is out of range.
RoomTileRecord Room_GetTileRecord(const CRoom* room, int32_t index) {
    RoomTileRecord r{};
    if (index >= 0 && index < RoomRecords_Count(room, true)) std::memcpy(&r, room->tileRecords->Items()[index], sizeof r);
    return r;
}
