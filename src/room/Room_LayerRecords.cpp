// The layer records of a room definition: one layer per record, with its elements, in the
// room's depth-ordered list and layer map. Names and tile map cells stay in the data image when
// the records lie in the loaded image (they are then never freed); records read from any other
// buffer get owned copies, so a layer never points into memory it does not outlive. Every read
// goes through the chunk's bounds-checked reader: a damaged record is a data file error, never a
// read outside the image. Element ids are handed out in file order.
#include <cstdio>
#include <cstring>

#include "vm/DataReader.h"
#include "vm/DataReader.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Run_Command.h"
#include "vm/Code_Convert.h"

namespace {

constexpr uint32_t kLayerCommonSize = 36;

// A name kept in place when it lies in the loaded image, else an owned copy.
char* LayerName(const DataReader& r, uint32_t offset) {
    const char* text = r.String(offset);
    if (!text) return nullptr;
    if (DataFile_Contains(text)) return const_cast<char*>(text);
    return MemCopyText(text);
}

// Element names are never owned: a name outside the loaded image is not kept.
const char* ElementName(const DataReader& r, uint32_t offset) {
    const char* text = r.String(offset);
    return text && DataFile_Contains(text) ? text : nullptr;
}

float F32At(const DataReader& r, uint64_t offset) {
    const uint32_t bits = r.ImageU32(offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
int32_t I32At(const DataReader& r, uint64_t offset) { return int32_t(r.ImageU32(offset)); }

void Link(CRoom* room, CLayer* layer, CLayerElementBase* e) {
    e->m_id = Layer_NextElementId();
    Layer_LinkElement(room, layer, e, false);
}

// Calls read(recordOffset) for each entry of a {count, offsets} list (none for offset 0).
template <class F>
void ForEachListed(const DataReader& r, uint32_t list, F read) {
    if (list == 0) return;
    const uint32_t count = r.ImageU32(list);
    // Every offset must lie in the image before any is read.
    r.ImageBytes(uint64_t(list) + 4, uint64_t(count) * 4, "a layer list");
    for (uint32_t i = 0; i < count; ++i) read(r.ImageU32(uint64_t(list) + 4 + uint64_t(i) * 4));
}

void ReadBackground(CRoom* room, CLayer* layer, const DataReader& r, uint32_t at) {
    auto* e = Layer_NewBackgroundElement();
    auto* d = new LayerBackgroundData();
    d->visible = r.ImageU32(at) != 0;
    d->foreground = r.ImageU32(at + 4) != 0;
    d->spriteIndex = I32At(r, at + 8);
    d->htiled = r.ImageU32(at + 12) != 0;
    d->vtiled = r.ImageU32(at + 16) != 0;
    d->stretch = r.ImageU32(at + 20) != 0;
    const uint32_t colour = r.ImageU32(at + 24);
    d->blend = colour & 0xFFFFFF;
    d->alpha = float(colour >> 24) / 255.0f;
    d->imageIndex = F32At(r, at + 28);
    d->imageSpeed = F32At(r, at + 32);
    d->speedType = I32At(r, at + 36);
    d->xscale = d->yscale = 1.0f;
    e->m_pBackground = d;
    e->m_pName = layer->m_pName && DataFile_Contains(layer->m_pName) ? layer->m_pName : nullptr;
    Link(room, layer, e);
}

void ReadInstances(CRoom* room, CLayer* layer, const DataReader& r, uint32_t at) {
    const uint32_t count = r.ImageU32(at);
    r.ImageBytes(uint64_t(at) + 4, uint64_t(count) * 4, "the layer's instance ids");
    for (uint32_t i = 0; i < count; ++i) {
        auto* e = Layer_NewInstanceElement();
        e->m_instanceID = I32At(r, uint64_t(at) + 4 + uint64_t(i) * 4);
        Link(room, layer, e);
    }
}

void ReadAssets(CRoom* room, CLayer* layer, const DataReader& r, uint32_t at) {
    ForEachListed(r, r.ImageU32(at), [&](uint32_t t) {
        r.ImageBytes(t, 48, "a legacy tile record");
        auto* e = Layer_NewTileElement();
        e->m_x = float(I32At(r, t));
        e->m_y = float(I32At(r, t + 4));
        e->m_index = I32At(r, t + 8);
        e->m_xo = I32At(r, t + 12);
        e->m_yo = I32At(r, t + 16);
        e->m_w = I32At(r, t + 20);
        e->m_h = I32At(r, t + 24);
        e->m_xscale = F32At(r, t + 36);
        e->m_yscale = F32At(r, t + 40);
        const uint32_t colour = r.ImageU32(t + 44);
        e->m_blend = colour & 0xFFFFFF;
        e->m_alpha = float(colour >> 24) / 255.0f;
        e->m_visible = true;
        e->m_extra = 0.0f;
        Link(room, layer, e);
    });
    ForEachListed(r, r.ImageU32(at + 4), [&](uint32_t s) {
        r.ImageBytes(s, 44, "a sprite record");
        auto* e = Layer_NewSpriteElement();
        e->m_pName = ElementName(r, r.ImageU32(s));
        e->m_spriteIndex = I32At(r, s + 4);
        e->m_x = float(I32At(r, s + 8));
        e->m_y = float(I32At(r, s + 12));
        e->m_imageScaleX = F32At(r, s + 16);
        e->m_imageScaleY = F32At(r, s + 20);
        const uint32_t colour = r.ImageU32(s + 24);
        e->m_imageBlend = colour & 0xFFFFFF;
        e->m_imageAlpha = float(colour >> 24) / 255.0f;
        e->m_imageSpeed = F32At(r, s + 28);
        e->m_playbackSpeedType = I32At(r, s + 32);
        e->m_imageIndex = F32At(r, s + 36);
        e->m_sequencePosition = e->m_imageIndex;
        e->m_imageAngle = F32At(r, s + 40);
        Link(room, layer, e);
    });
    ForEachListed(r, r.ImageU32(at + 8), [&](uint32_t s) {
        r.ImageBytes(s, 44, "a sequence record");
        auto* e = Layer_NewSequenceElement();
        e->m_pName = ElementName(r, r.ImageU32(s));
        e->m_sequenceIndex = I32At(r, s + 4);
        e->m_x = float(I32At(r, s + 8));
        e->m_y = float(I32At(r, s + 12));
        e->m_scaleX = F32At(r, s + 16);
        e->m_scaleY = F32At(r, s + 20);
        const uint32_t colour = r.ImageU32(s + 24);
        e->m_blend = colour & 0xFFFFFF;
        e->m_alpha = float(colour >> 24) / 255.0f;
        e->m_speedScale = F32At(r, s + 28);
        e->m_speedType = I32At(r, s + 32);
        e->m_headPosition = F32At(r, s + 36);
        e->m_angle = F32At(r, s + 40);
        Link(room, layer, e);
    });
}

void ReadTilemap(CRoom* room, CLayer* layer, const DataReader& r, uint32_t at) {
    auto* e = Layer_NewTilemapElement();
    e->m_backgroundIndex = I32At(r, at);
    const int32_t w = I32At(r, at + 4);
    const int32_t h = I32At(r, at + 8);
    // A negative size is a damaged record: the map is taken as empty.
    e->m_mapWidth = w > 0 && h > 0 ? w : 0;
    e->m_mapHeight = w > 0 && h > 0 ? h : 0;
    e->m_x = e->m_y = 0.0f;
    e->m_pName = layer->m_pName && DataFile_Contains(layer->m_pName) ? layer->m_pName : nullptr;
    const uint64_t bytes = uint64_t(e->m_mapWidth) * uint64_t(e->m_mapHeight) * 4;
    if (bytes > 0) {
        uint8_t* cells = r.ImageBytes(uint64_t(at) + 12, bytes, "the tile map cells");
        if (DataFile_Contains(cells)) {
            e->m_pTiles = reinterpret_cast<uint32_t*>(cells);
        } else {
            e->m_pTiles = static_cast<uint32_t*>(MemAlloc(bytes, MEM_SITE, false));
            std::memcpy(e->m_pTiles, cells, bytes);
        }
    }
    Link(room, layer, e);
}

bool HasImageSuffix(const char* text) { return std::strstr(text, ".png") || std::strstr(text, ".jpg"); }

// One value step of a parameter: values grow by `step` zeroed entries.
void Grow(LayerEffectParam& p, int32_t step) {
    const size_t size = p.type == 4 ? sizeof(char*) : sizeof(float);
    const int32_t count = p.count + step;
    p.values = MemRealloc(p.values, size * size_t(count), MEM_SITE);
    std::memset(static_cast<uint8_t*>(p.values) + size * size_t(p.count), 0, size * size_t(step));
    p.count = count;
}

LayerEffectInfo* ReadEffect(const DataReader& r, uint32_t at) {
    auto* info = new LayerEffectInfo();
    const char* type = r.String(r.ImageU32(at));
    info->effectType = MemCopyText(type ? type : "");
    const uint32_t count = r.ImageU32(at + 4);
    const uint64_t props = uint64_t(at) + 8;
    r.ImageBytes(props, uint64_t(count) * 12, "the effect properties");
    auto used = [&](uint32_t i, const char** name, const char** value, int32_t* kind) {
        const uint64_t p = props + uint64_t(i) * 12;
        *kind = I32At(r, p);
        *name = r.StringOrEmpty(r.ImageU32(p + 4));
        *value = r.String(r.ImageU32(p + 8));
        return *value && !HasImageSuffix(*value);
    };
    // Parameters are counted by distinct names among the used properties.
    int32_t params = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char *name, *value;
        int32_t kind;
        if (!used(i, &name, &value, &kind)) continue;
        bool seen = false;
        for (uint32_t j = 0; j < i && !seen; ++j) {
            const char *n2, *v2;
            int32_t k2;
            seen = used(j, &n2, &v2, &k2) && std::strcmp(n2, name) == 0;
        }
        if (!seen) ++params;
    }
    info->params = params ? static_cast<LayerEffectParam*>(MemAlloc(sizeof(LayerEffectParam) * size_t(params), MEM_SITE, true)) : nullptr;
    const char* previous = nullptr;
    int32_t current = -1;
    int32_t step = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const char *name, *value;
        int32_t kind;
        if (!used(i, &name, &value, &kind)) continue;
        if (!previous || std::strcmp(previous, name) != 0) {
            // Properties of one parameter stand together; a name met again later cannot start a
            // parameter beyond the counted ones.
            if (current + 1 >= params) break;
            ++current;
            LayerEffectParam& p = info->params[current];
            p.name = MemCopyText(name);
            p.type = kind == 2 ? 4 : 1;
            step = kind == 1 ? 4 : 1;
            previous = name;
        }
        LayerEffectParam& p = info->params[current];
        const int32_t first = p.count;
        Grow(p, step);
        if (p.type == 4) {
            static_cast<char**>(p.values)[first] = MemCopyText(value);
        } else if (kind == 1) {
            if (value[0] == '#') {
                char text[16];
                std::snprintf(text, sizeof text, "0x%s", value + 1);
                bool failed = false;
                const double number = StringToReal(text, false, &failed);
                const uint32_t colour = number >= 0.0 && number < 4294967296.0 ? uint32_t(number) : 0;
                auto* out = static_cast<float*>(p.values) + first;
                for (int b = 0; b < 4; ++b) out[b] = float((colour >> (8 * b)) & 0xFF) / 255.0f;
            }
        } else {
            bool failed = false;
            static_cast<float*>(p.values)[first] = float(StringToReal(value, false, &failed));
        }
    }
    info->paramCount = current + 1;
    return info;
}

}  // namespace

void Layer_ReadRoomLayers(CRoom* room, const DataReader& r, uint32_t listOffset) {
    if (!room || listOffset == 0) return;
    const uint32_t count = r.ImageU32(listOffset);
    if (count == 0) return;
    r.ImageBytes(uint64_t(listOffset) + 4, uint64_t(count) * 4, "the layer list");
    Layer_InitPools();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = r.ImageU32(uint64_t(listOffset) + 4 + uint64_t(i) * 4);
        r.ImageBytes(at, kLayerCommonSize, "a layer record");
        CLayer* layer = Layer_NewLayer();
        layer->m_pName = LayerName(r, r.ImageU32(at));
        layer->m_id = I32At(r, at + 4);
        const uint32_t type = r.ImageU32(at + 8);
        layer->m_depth = I32At(r, at + 12);
        layer->m_xoffset = F32At(r, at + 16);
        layer->m_yoffset = F32At(r, at + 20);
        layer->m_hspeed = F32At(r, at + 24);
        layer->m_vspeed = F32At(r, at + 28);
        layer->m_visible = r.ImageU32(at + 32) != 0;
        // Inserted before its elements are read, so a damaged element leaves a whole room behind.
        Layer_InsertByDepth(room, layer);
        Layer_NoteStoredLayerId(layer->m_id);
        const uint32_t tail = at + kLayerCommonSize;
        switch (type) {
            case 1: ReadBackground(room, layer, r, tail); break;
            case 2: ReadInstances(room, layer, r, tail); break;
            case 3: ReadAssets(room, layer, r, tail); break;
            case 4: ReadTilemap(room, layer, r, tail); break;
            case 6: layer->m_pInitialEffectInfo = ReadEffect(r, tail); break;
            default: break;
        }
    }
}

void Layer_LoadRoomLayers(CRoom* room, const DataReader& chunk, uint32_t layerListOffset) {
    Layer_ReadRoomLayers(room, chunk, layerListOffset);
}
