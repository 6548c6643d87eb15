// Writing and reading a live room's state for saved games. The reader stages each part (a layer
// with its elements, a tile list, an instance record) before it builds anything, so a record that
// ends early or carries impossible counts stops the load with nothing half-made in the room: the
// caller frees the fresh room. Names of restored tile map elements are kept in a table of this
// module for the rest of the run, because elements never own their names.
#include "room/Room_SaveState.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "world/GameHeader.h"
#include "world/Instance_SaveState.h"
#include "world/Object_Main.h"
#include "world/GameHeader.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/VM_Errors.h"

namespace {

// The smallest byte counts of the records, for bounding counts read from a damaged buffer.
constexpr int32_t kMinLayerBytes = 4 + 1 + 4 * 14;
constexpr int32_t kMinInstanceBytes = 180;
// Thirteen numbers and the visible flag, four bytes each, make 56 bytes, so with 560 bytes left a
// count of 11 tiles is refused.
constexpr int32_t kTileBytes = 14 * 4;

std::set<std::string>& ElementNames() {
    // The set only grows. Its strings sit in nodes that don't move on insert, so the pointers
    // KeepName hands out stay valid, and equal names share one copy.
    static std::set<std::string> names;
    return names;
}

const char* KeepName(const char* name) {
    if (!name) return nullptr;
    return ElementNames().insert(name).first->c_str();
}

bool IsNumberKind(const RValue& v) {
    const uint32_t k = RValue_Kind(&v);
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// Meant for the kinds IsNumberKind accepts, which the callers test first, because the default case
// reads the real of whatever kind is left. A real is truncated towards zero, so 2.9 gives 2 and
// -2.9 gives -2; NaN and reals outside int32 give -1, and an int64 keeps its low 32 bits.
int32_t NumberAsInt(const RValue& v) {
    switch (RValue_Kind(&v)) {
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return int32_t(v.v64);
        default: {
            const double d = v.val;
            if (!(d >= -2147483648.0 && d < 2147483648.0)) return -1;
            return int32_t(std::trunc(d));
        }
    }
}

// Layer scripts: a method writes -1, a number itself.
int32_t ScriptNumber(const RValue& v) { return IsNumberKind(v) ? NumberAsInt(v) : -1; }

// ---- sub-records ----

void RoomBackground_SaveState(const RoomBackground& b, BufferRecordWriter& w) {
    // The fields carry no tags, so this order is the format and RoomBackground_LoadState must read
    // in the same one; the same holds for each save and load pair below.
    w.Bool(b.visible);
    w.Bool(b.foreground);
    w.S32(b.index);
    w.F32(b.x);
    w.F32(b.y);
    w.Bool(b.htiled);
    w.Bool(b.vtiled);
    w.F32(b.hspeed);
    w.F32(b.vspeed);
    w.F32(b.xscale);
    w.F32(b.yscale);
    w.S32(b.blend);
    w.F32(b.alpha);
}

void RoomBackground_LoadState(RoomBackground& b, BufferRecordReader& r) {
    b.visible = r.Bool();
    b.foreground = r.Bool();
    b.index = r.S32();
    b.x = r.F32();
    b.y = r.F32();
    b.htiled = r.Bool();
    b.vtiled = r.Bool();
    b.hspeed = r.F32();
    b.vspeed = r.F32();
    b.xscale = r.F32();
    b.yscale = r.F32();
    b.blend = r.S32();
    b.alpha = r.F32();
}

// The view rectangle is written as integers (truncated towards zero).
int32_t Truncate(float f) {
    // NaN fails the comparison too and gives 0, as does a value too large for int32.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
    return int32_t(f);
}

void RoomView_SaveState(const RoomView& v, BufferRecordWriter& w) {
    w.Bool(v.enabled);
    w.S32(Truncate(v.viewX));
    w.S32(Truncate(v.viewY));
    w.S32(Truncate(v.viewW));
    w.S32(Truncate(v.viewH));
    w.S32(v.portX);
    w.S32(v.portY);
    w.S32(v.portW);
    w.S32(v.portH);
    w.F32(v.angle);
    w.S32(v.hborder);
    w.S32(v.vborder);
    w.S32(v.hspeed);
    w.S32(v.vspeed);
    w.S32(v.follow);
    w.S32(v.surfaceId);
    w.S32(v.cameraId);
}

void RoomView_LoadState(RoomView& v, BufferRecordReader& r) {
    v.enabled = r.Bool();
    // The fraction was dropped on saving: a view at 10.7 comes back at 10.0.
    v.viewX = float(r.S32());
    v.viewY = float(r.S32());
    v.viewW = float(r.S32());
    v.viewH = float(r.S32());
    v.portX = r.S32();
    v.portY = r.S32();
    v.portW = r.S32();
    v.portH = r.S32();
    v.angle = r.F32();
    v.hborder = r.S32();
    v.vborder = r.S32();
    v.hspeed = r.S32();
    v.vspeed = r.S32();
    v.follow = r.S32();
    v.surfaceId = r.S32();
    v.cameraId = r.S32();
}

void RoomTile_SaveState(const RoomTile& t, BufferRecordWriter& w) {
    w.F32(t.x);
    w.F32(t.y);
    w.S32(t.backgroundIndex);
    w.S32(t.sourceLeft);
    w.S32(t.sourceTop);
    w.S32(t.width);
    w.S32(t.height);
    w.F32(t.depth);
    w.S32(t.id);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.S32(t.blend);
    w.F32(t.alpha);
    w.Bool(t.visible);
}

void RoomTile_LoadState(RoomTile& t, BufferRecordReader& r) {
    t.x = r.F32();
    t.y = r.F32();
    t.backgroundIndex = r.S32();
    t.sourceLeft = r.S32();
    t.sourceTop = r.S32();
    t.width = r.S32();
    t.height = r.S32();
    t.depth = r.F32();
    t.id = r.S32();
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.blend = r.S32();
    t.alpha = r.F32();
    t.visible = r.Bool();
}

void LayerBackground_SaveState(const LayerBackgroundData& b, BufferRecordWriter& w) {
    w.Bool(b.visible);
    w.Bool(b.foreground);
    w.S32(b.spriteIndex);
    w.Bool(b.htiled);
    w.Bool(b.vtiled);
    w.F32(b.xscale);
    w.F32(b.yscale);
    w.Bool(b.stretch);
    w.S32(int32_t(b.blend));
    w.F32(b.alpha);
    w.F32(b.imageIndex);
    w.F32(b.imageSpeed);
    w.S32(b.speedType);
}

void LayerBackground_LoadState(LayerBackgroundData& b, BufferRecordReader& r) {
    b.visible = r.Bool();
    b.foreground = r.Bool();
    b.spriteIndex = r.S32();
    b.htiled = r.Bool();
    b.vtiled = r.Bool();
    b.xscale = r.F32();
    b.yscale = r.F32();
    b.stretch = r.Bool();
    b.blend = uint32_t(r.S32());
    b.alpha = r.F32();
    b.imageIndex = r.F32();
    b.imageSpeed = r.F32();
    b.speedType = r.S32();
}

// Holds one tile map while its layer is being read. It owns its name and cells, so a record that
// fails midway leaves nothing to free by hand; hasName keeps a missing name apart from an empty
// one.
struct StagedTilemap {
    int32_t tileSet = -1;
    std::string name;
    bool hasName = false;
    float x = 0.0f, y = 0.0f;
    int32_t width = 0, height = 0;
    float frame = 0.0f;
    std::vector<uint32_t> cells;
    uint32_t mask = 0;
};

// Plain values only; no image index or sequence position is in the record.
struct StagedSprite {
    int32_t spriteIndex;
    float imageSpeed;
    int32_t speedType;
    float xscale, yscale, angle;
    uint32_t blend;
    float alpha, x, y;
};

struct StagedTile {
    bool visible;
    int32_t index;
    float x, y;
    int32_t w, h;
    float xscale, yscale, extra;
    uint32_t blend;
    float alpha;
    int32_t xo, yo;
};

// A count read from the buffer that cannot be more than the bytes left allow.
bool CountFits(int32_t count, int32_t minBytes, const BufferRecordReader& r) {
    // The product is taken in 64 bits: 100000000 tiles of 56 bytes come to 5600000000, which would
    // not fit in 32 bits. With a reader that has already failed, no count fits.
    return r.ok && count >= 0 && int64_t(count) * minBytes <= int64_t(r.Remaining());
}

template <class T>
T* Take(CLayerElementBase* e) {
    return static_cast<T*>(e);
}

void Link(CRoom* room, CLayer* layer, CLayerElementBase* e) {
    // Element ids aren't saved, so a loaded element gets a fresh one before it is linked.
    // Activation follows only in the current room; in another room the element is just linked.
    e->m_id = Layer_NextElementId();
    Layer_LinkElement(room, layer, e, false);
    if (room == g_CurrentRoom) Layer_ActivateElement(room, layer, e);
}

}  // namespace

// ---- layers ----

bool Layer_SaveState(const CLayer* layer, IBuffer* buffer) {
    if (!layer || !buffer) return false;
    // The layer's own fields come first, then four groups of elements by kind, each led by its
    // count. Elements keep their order within a group but not between groups, and elements of
    // other kinds are left out.
    BufferRecordWriter w(buffer);
    w.S32(layer->m_id);
    w.String(layer->m_pName);
    w.S32(layer->m_depth);
    w.F32(layer->m_xoffset);
    w.F32(layer->m_yoffset);
    w.F32(layer->m_hspeed);
    w.F32(layer->m_vspeed);
    w.Bool(layer->m_visible);
    w.Bool(layer->m_dynamic);
    w.S32(ScriptNumber(layer->m_beginScript));
    w.S32(ScriptNumber(layer->m_endScript));
    // An effect value that is not a number is saved as -1, in the same way as a script that is a
    // method.
    w.S32(IsNumberKind(layer->m_effect) ? NumberAsInt(layer->m_effect) : -1);
    w.S32(layer->m_shaderID);

    auto count = [&](int32_t kind) {
        int32_t n = 0;
        for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext)
            if (e->m_type == kind) ++n;
        return n;
    };
    auto each = [&](int32_t kind, auto&& write) {
        // The count has to equal the number of records that follow, because the reader relies on
        // it to find the next group. The list is therefore walked twice, once to count and once to
        // write.
        w.S32(count(kind));
        for (const CLayerElementBase* e = layer->m_elements.head; e && w.ok; e = e->m_pNext)
            if (e->m_type == kind) write(e);
    };
    each(eLayerElement_Background, [&](const CLayerElementBase* e) {
        // An element without data still writes a default record, since the count already includes
        // it.
        const LayerBackgroundData* b = static_cast<const CLayerBackgroundElement*>(e)->m_pBackground;
        LayerBackground_SaveState(b ? *b : LayerBackgroundData{}, w);
    });
    each(eLayerElement_Tilemap, [&](const CLayerElementBase* e) {
        const auto* t = static_cast<const CLayerTilemapElement*>(e);
        // Negative sizes are saved as 0, because Layer_ReadSavedLayer refuses a record with a
        // negative side. A map without width also gets height 0.
        const int32_t width = t->m_mapWidth > 0 ? t->m_mapWidth : 0;
        const int32_t height = t->m_mapHeight > 0 && width > 0 ? t->m_mapHeight : 0;
        w.S32(t->m_backgroundIndex);
        w.String(t->m_pName);
        w.F32(t->m_x);
        w.F32(t->m_y);
        w.S32(width);
        w.S32(width > 0 ? height : 0);
        w.F32(t->m_animationFrame);
        const int64_t cells = int64_t(width) * height;
        // Exactly width times height cells must follow, so a map without tile memory writes zeros:
        // a 3 by 2 map takes 6 cells either way.
        for (int64_t i = 0; i < cells && w.ok; ++i) w.U32(t->m_pTiles ? t->m_pTiles[i] : 0u);
        w.U32(t->m_tileMask);
    });
    each(eLayerElement_Sprite, [&](const CLayerElementBase* e) {
        const auto* s = static_cast<const CLayerSpriteElement*>(e);
        w.S32(s->m_spriteIndex);
        w.F32(s->m_imageSpeed);
        w.S32(s->m_playbackSpeedType);
        w.F32(s->m_imageScaleX);
        w.F32(s->m_imageScaleY);
        w.F32(s->m_imageAngle);
        w.U32(s->m_imageBlend);
        w.F32(s->m_imageAlpha);
        w.F32(s->m_x);
        w.F32(s->m_y);
    });
    each(eLayerElement_Tile, [&](const CLayerElementBase* e) {
        const auto* t = static_cast<const CLayerTileElement*>(e);
        w.Bool(t->m_visible);
        w.S32(t->m_index);
        w.F32(t->m_x);
        w.F32(t->m_y);
        w.S32(t->m_w);
        w.S32(t->m_h);
        w.F32(t->m_xscale);
        w.F32(t->m_yscale);
        w.F32(t->m_extra);
        w.U32(t->m_blend);
        w.F32(t->m_alpha);
        w.S32(t->m_xo);
        w.S32(t->m_yo);
    });
    return w.ok;
}

bool Layer_ReadSavedLayer(CRoom* room, IBuffer* buffer) {
    if (!room || !buffer) return false;
    // The fields are read one after another without a test of each; r.ok is tested before anything
    // is built from them.
    BufferRecordReader r(buffer);
    const int32_t id = r.S32();
    // The string is this function's to free until the layer takes it over, so each failing return
    // from here on frees it.
    char* name = r.String();
    const int32_t depth = r.S32();
    const float x = r.F32(), y = r.F32(), hspeed = r.F32(), vspeed = r.F32();
    const bool visible = r.Bool();
    const bool dynamic = r.Bool();
    const int32_t beginScript = r.S32();
    const int32_t endScript = r.S32();
    const int32_t effect = r.S32();
    const int32_t shader = r.S32();

    // The four element groups, staged.
    std::vector<LayerBackgroundData> backgrounds;
    std::vector<StagedTilemap> tilemaps;
    std::vector<StagedSprite> sprites;
    std::vector<StagedTile> tiles;
    int32_t n = r.S32();
    // LayerBackground_LoadState reads 13 fields of four bytes, 52 per record. A count that can't
    // fit fails the reader, which also skips the loop and makes the later counts 0.
    if (!CountFits(n, 13 * 4, r)) r.Fail();
    for (int32_t i = 0; r.ok && i < n; ++i) {
        backgrounds.emplace_back();
        LayerBackground_LoadState(backgrounds.back(), r);
    }
    n = r.ok ? r.S32() : 0;
    // A tile map takes at least 30 bytes: six four-byte fields, two bytes allowed for the name and
    // the four-byte mask. Its cells aren't in this figure.
    if (!CountFits(n, 6 * 4 + 2 + 4, r)) r.Fail();
    for (int32_t i = 0; r.ok && i < n; ++i) {
        StagedTilemap t;
        t.tileSet = r.S32();
        char* elementName = r.String();
        if (elementName) {
            // The text is copied so that the string from the reader can be freed at once.
            t.name = elementName;
            t.hasName = true;
            MemFree(elementName);
        }
        t.x = r.F32();
        t.y = r.F32();
        t.width = r.S32();
        t.height = r.S32();
        t.frame = r.F32();
        // Two negative sides would multiply to a positive cell count, so each side is tested by
        // itself.
        if (!r.ok || t.width < 0 || t.height < 0) {
            r.Fail();
            break;
        }
        const int64_t cells = int64_t(t.width) * t.height;
        if (cells * 4 + 4 > int64_t(r.Remaining())) {
            r.Fail();
            break;
        }
        t.cells.resize(size_t(cells));
        for (int64_t c = 0; c < cells && r.ok; ++c) t.cells[size_t(c)] = r.U32();
        t.mask = r.U32();
        tilemaps.push_back(std::move(t));
    }
    n = r.ok ? r.S32() : 0;
    if (!CountFits(n, 10 * 4, r)) r.Fail();
    for (int32_t i = 0; r.ok && i < n; ++i) {
        StagedSprite s{};
        s.spriteIndex = r.S32();
        s.imageSpeed = r.F32();
        s.speedType = r.S32();
        s.xscale = r.F32();
        s.yscale = r.F32();
        s.angle = r.F32();
        s.blend = uint32_t(r.S32());  // written as u32: the same four bytes
        s.alpha = r.F32();
        s.x = r.F32();
        s.y = r.F32();
        sprites.push_back(s);
    }
    n = r.ok ? r.S32() : 0;
    if (!CountFits(n, 13 * 4, r)) r.Fail();
    for (int32_t i = 0; r.ok && i < n; ++i) {
        StagedTile t{};
        t.visible = r.Bool();
        t.index = r.S32();
        t.x = r.F32();
        t.y = r.F32();
        t.w = r.S32();
        t.h = r.S32();
        t.xscale = r.F32();
        t.yscale = r.F32();
        t.extra = r.F32();
        t.blend = r.U32();
        t.alpha = r.F32();
        t.xo = r.S32();
        t.yo = r.S32();
        tiles.push_back(t);
    }
    // Reading ends here with all four groups staged, and only now is a layer made. The name is the
    // one thing to free by hand, as the staged groups clean up after themselves.
    if (!r.ok) {
        MemFree(name);
        return false;
    }

    CLayer* layer = Layer_NewLayer();
    if (!layer) {
        MemFree(name);
        return false;
    }
    // The layer keeps its saved id, unlike its elements, whose ids are new.
    layer->m_id = id;
    layer->m_pName = name;
    layer->m_depth = depth;
    layer->m_xoffset = x;
    layer->m_yoffset = y;
    layer->m_hspeed = hspeed;
    layer->m_vspeed = vspeed;
    layer->m_visible = visible;
    layer->m_dynamic = dynamic;
    RValue value{};
    RValue_SetReal(&value, double(beginScript));
    layer->SetBeginScript(&value);
    RValue_SetReal(&value, double(endScript));
    layer->SetEndScript(&value);
    // The value still holds the end script's real, so all 64 bits are cleared before the 32-bit
    // effect number and its kind go in.
    value.v64 = 0;
    value.v32 = effect;
    value.kind = VALUE_INT32;
    layer->SetEffect(&value);
    Layer_NoteScripts(layer);
    layer->m_shaderID = shader;
    // The layer joins the room before its elements are made, since Link hands both room and layer
    // to the linking and activating calls.
    Layer_InsertByDepth(room, layer);

    for (const LayerBackgroundData& b : backgrounds) {
        CLayerBackgroundElement* e = Layer_NewBackgroundElement();
        // The element points at a heap copy, because the staged vector ends with this function.
        e->m_pBackground = new LayerBackgroundData(b);
        e->m_pName = nullptr;
        Link(room, layer, e);
    }
    for (StagedTilemap& t : tilemaps) {
        CLayerTilemapElement* e = Layer_NewTilemapElement();
        e->m_backgroundIndex = t.tileSet;
        // The staged name ends with this function, so the element's pointer has to come from the
        // kept set.
        e->m_pName = t.hasName ? KeepName(t.name.c_str()) : nullptr;
        e->m_x = t.x;
        e->m_y = t.y;
        e->m_mapWidth = t.width;
        e->m_mapHeight = t.height;
        e->m_animationFrame = t.frame;
        e->m_tileMask = t.mask;
        e->m_pTiles = nullptr;
        // A map without cells keeps a null pointer, which Layer_SaveState accepts.
        if (!t.cells.empty()) {
            e->m_pTiles = MemAllocTyped<uint32_t>(t.cells.size());
            if (e->m_pTiles) std::memcpy(e->m_pTiles, t.cells.data(), t.cells.size() * sizeof(uint32_t));
        }
        Link(room, layer, e);
    }
    for (const StagedSprite& s : sprites) {
        CLayerSpriteElement* e = Layer_NewSpriteElement();
        e->m_pName = nullptr;
        e->m_spriteIndex = s.spriteIndex;
        // Neither the image index nor the sequence position is in the record, so a loaded sprite
        // starts both from 0.
        e->m_imageIndex = 0.0f;
        e->m_sequencePosition = 0.0f;
        e->m_imageSpeed = s.imageSpeed;
        e->m_playbackSpeedType = s.speedType;
        e->m_imageScaleX = s.xscale;
        e->m_imageScaleY = s.yscale;
        e->m_imageAngle = s.angle;
        e->m_imageBlend = s.blend;
        e->m_imageAlpha = s.alpha;
        e->m_x = s.x;
        e->m_y = s.y;
        Link(room, layer, e);
    }
    for (const StagedTile& t : tiles) {
        CLayerTileElement* e = Layer_NewTileElement();
        e->m_pName = nullptr;
        e->m_visible = t.visible;
        e->m_index = t.index;
        e->m_x = t.x;
        e->m_y = t.y;
        e->m_w = t.w;
        e->m_h = t.h;
        e->m_xscale = t.xscale;
        e->m_yscale = t.yscale;
        e->m_extra = t.extra;
        e->m_blend = t.blend;
        e->m_alpha = t.alpha;
        e->m_xo = t.xo;
        e->m_yo = t.yo;
        Link(room, layer, e);
    }
    return true;
}

// ---- rooms ----

bool Room_SaveState(CRoom* room, IBuffer* buffer) {
    if (!room || !buffer) return false;
    // Tested before the first write, as the record has no place for a physics world.
    if (room->physicsWorld) RaiseRuntimeError("ERROR: game_save unavailable for rooms using physics");
    // The loops below write kRoomSlots backgrounds and views whatever the room uses, so the slots
    // must exist first.
    Room_AllocateSlots(room);
    BufferRecordWriter w(buffer);
    w.String(room->caption);
    w.S32(room->width);
    w.S32(room->height);
    w.S32(room->speed);
    w.Bool(room->persistent);
    w.U32(room->colour);
    w.Bool(room->showColour);
    w.String(room->codeText);
    for (int32_t i = 0; i < kRoomSlots; ++i) RoomBackground_SaveState(room->backgrounds[i], w);
    w.Bool(room->viewsEnabled);
    for (int32_t i = 0; i < kRoomSlots; ++i) RoomView_SaveState(room->views[i], w);
    // A null tile array counts as no tiles, whatever tileCount says.
    const int32_t tileCount = room->tiles ? room->tileCount : 0;
    w.S32(tileCount);
    for (int32_t i = 0; i < tileCount && w.ok; ++i) RoomTile_SaveState(room->tiles[i], w);
    w.S32(room->m_Layers.count);
    // Each layer is written by a writer of its own on the same buffer. Its result goes into w.ok,
    // so a failure ends this loop and keeps the instance loops from starting.
    for (const CLayer* layer = room->m_Layers.head; layer && w.ok; layer = layer->m_pNext)
        w.ok = Layer_SaveState(layer, buffer);
    // Active instances come before inactive ones, the order in which Room_LoadState calls
    // LoadInstances.
    w.S32(room->active.count);
    for (CInstance* inst = room->active.first; inst && w.ok; inst = Room_InstanceLinks(inst)->next)
        w.ok = CInstance_SaveState(inst, buffer);
    w.S32(room->inactive.count);
    for (CInstance* inst = room->inactive.first; inst && w.ok; inst = Room_InstanceLinks(inst)->next)
        w.ok = CInstance_SaveState(inst, buffer);
    return w.ok;
}

namespace {

// Reads `count` instance records into the room's active or inactive list. Ids are unique within a
// room: a record repeating one (a damaged save) fails the room, since the second instance could be
// neither found by id nor kept out of the room's lists.
bool LoadInstances(CRoom* room, BufferRecordReader& r, bool active, bool registerInstances,
                   std::set<int32_t>& ids) {
    const int32_t count = r.S32();
    if (!CountFits(count, kMinInstanceBytes, r)) return false;
    for (int32_t i = 0; i < count; ++i) {
        // A blank instance at 0, 0 is made first, and CInstance_LoadState then fills it from the
        // buffer.
        auto* inst = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        if (!CInstance_LoadState(inst, r.buffer, registerInstances)) {
            // Never in a list or the collector's container: it goes at once.
            delete inst;
            return false;
        }
        // The set is shared by the active and inactive passes, so an id repeated across the two
        // lists is caught too.
        if (!ids.insert(inst->m_id).second) {
            delete inst;
            return false;
        }
        // An instance not linked now keeps its object for the link its room makes on entry.
        if (!inst->m_pObject) inst->m_pObject = Object_Get(inst->m_objectIndex);
        // Once the instance is in the collector's container and a room list, a later failing
        // record no longer deletes it here; it stays with the room.
        GCContainer_Add(inst);
        if (active) {
            Room_InsertSorted(room, inst);
        } else {
            Room_AppendInactive(room, inst);
        }
        // Without registration this function puts the instance in neither the id map nor a layer,
        // only in the room's list.
        if (registerInstances) {
            InstanceIdMap.Add(inst->m_id, inst);
            Layer_AddInstance(room, inst);
        }
    }
    return true;
}

}  // namespace

bool Room_LoadState(CRoom* room, IBuffer* buffer, bool registerInstances) {
    if (!room || !buffer) return false;
    Room_AllocateSlots(room);
    BufferRecordReader r(buffer);
    char* caption = r.String();
    const int32_t width = r.S32();
    const int32_t height = r.S32();
    const int32_t speed = r.S32();
    const bool persistent = r.Bool();
    const uint32_t colour = r.U32();
    const bool showColour = r.Bool();
    char* codeText = r.String();
    // Local copies take the records, so a buffer that ends early leaves the room's own fields as
    // they were.
    RoomBackground backgrounds[kRoomSlots];
    for (RoomBackground& b : backgrounds) RoomBackground_LoadState(b, r);
    const bool viewsEnabled = r.Bool();
    RoomView views[kRoomSlots];
    for (RoomView& v : views) RoomView_LoadState(v, r);
    const int32_t tileCount = r.S32();
    std::vector<RoomTile> tiles;
    if (!CountFits(tileCount, kTileBytes, r)) r.Fail();
    for (int32_t i = 0; r.ok && i < tileCount; ++i) {
        tiles.emplace_back();
        RoomTile_LoadState(tiles.back(), r);
    }
    if (!r.ok) {
        MemFree(caption);
        MemFree(codeText);
        return false;
    }

    // The room takes over the two new strings, so its old ones are freed first.
    MemFree(room->caption);
    room->caption = caption;
    MemFree(room->codeText);
    room->codeText = codeText;
    room->width = width;
    room->height = height;
    room->speed = speed;
    room->persistent = persistent;
    room->colour = colour;
    room->showColour = showColour;
    for (int32_t i = 0; i < kRoomSlots; ++i) {
        room->backgrounds[i] = backgrounds[i];
        room->views[i] = views[i];
    }
    room->viewsEnabled = viewsEnabled;
    MemFree(room->tiles);
    // The list is put into a valid empty state before the allocation, so the failing return below
    // leaves no pointer to freed memory. With no tiles, lastTileIndex stays -1.
    room->tiles = nullptr;
    room->tileCount = room->tileCapacity = 0;
    room->lastTileIndex = -1;
    if (tileCount > 0) {
        room->tiles = MemAllocTyped<RoomTile>(size_t(tileCount));
        if (!room->tiles) return false;
        room->tileCapacity = tileCount;
        // The count rises with each copied tile and lastTileIndex trails it by one: three tiles
        // end with a count of 3 and an index of 2.
        for (const RoomTile& t : tiles) {
            room->tiles[room->tileCount] = t;
            room->lastTileIndex = room->tileCount++;
        }
    }

    // The reader goes on where the tiles ended. Layer_ReadSavedLayer opens its own reader on the
    // same buffer, so the position is shared through the buffer and the instance count is read
    // right after the last layer.
    const int32_t layerCount = r.S32();
    // A failure from here on returns with the room partly filled, so the caller must not go on
    // using it.
    if (!CountFits(layerCount, kMinLayerBytes, r)) return false;
    for (int32_t i = 0; i < layerCount; ++i)
        if (!Layer_ReadSavedLayer(room, buffer)) return false;
    std::set<int32_t> ids;
    if (!LoadInstances(room, r, true, registerInstances, ids)) return false;
    return LoadInstances(room, r, false, registerInstances, ids);
}
