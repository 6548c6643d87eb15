#include "platform/EmbeddedImages.h"

#include <cstring>

#include "platform/MemoryManager.h"

namespace {

const uint8_t* g_table = nullptr;
uint32_t g_count = 0;
// Bytes from the table's start to the end of its furthest image. The images are padded to
// 128-byte boundaries after a 256-byte directory, so this is more than the sum of their sizes.
uint64_t g_extent = 0;

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // the table is little-endian, as is every machine this runs on
}

uint32_t ReadU32BigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

void EmbeddedImages_SetTable(const void* table) {
    g_table = static_cast<const uint8_t*>(table);
    g_count = 0;
    g_extent = 0;
    if (!g_table) return;
    g_count = ReadU32(g_table);
    uint64_t extent = 4 + 8 * uint64_t(g_count);
    for (uint32_t i = 0; i < g_count; ++i) {
        const uint8_t* entry = g_table + 4 + 8 * uint64_t(i);
        uint64_t end = uint64_t(ReadU32(entry + 4)) + ReadU32(entry);
        if (end > extent) extent = end;
    }
    g_extent = extent;
}

int EmbeddedImages_Count() { return int(g_count); }

const uint8_t* EmbeddedImages_GetData(int index, uint32_t* size) {
    if (size) *size = 0;
    if (!g_table || index < 0 || uint32_t(index) >= g_count) return nullptr;
    const uint8_t* entry = g_table + 4 + 8 * uint64_t(index);
    if (size) *size = ReadU32(entry);
    return g_table + ReadU32(entry + 4);
}

D3DTexture* EmbeddedImages_CreateTexture(int index) {
    uint32_t size = 0;
    const uint8_t* data = EmbeddedImages_GetData(index, &size);
    if (!data) return nullptr;
    TextureInfo info{};
    return GR_D3D_CreateTextureFromData(data, size, &info, 0, 1);
}

bool EmbeddedImages_Contains(const void* pointer) {
    if (!g_table || !pointer) return false;
    auto p = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(g_table);
    return p >= start && p - start < g_extent;
}

// ---- Texture layer interface ----------------------------------------------------------------

D3DTexture* GR_D3D_CreateTextureFromData(const void* blob, uint32_t size, TextureInfo* info, int formatHint,
                                         int scaled) {
    if (!blob || size < 4) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    TextureInfo read{};
    if (std::memcmp(bytes, "RAW ", 4) == 0) {
        if (size < 16) return nullptr;
        read.width = int32_t(ReadU32(bytes + 4));
        read.height = int32_t(ReadU32(bytes + 8));
        bool sixteen = ReadU32(bytes + 12) == 1;
        read.bitsPerTexel = sixteen ? 16 : 32;
        read.format = sixteen ? 1 : 6;
    } else if (std::memcmp(bytes, "\x89PNG", 4) == 0) {
        // The size comes from the header alone; the pixels are decoded when the GPU copy is made.
        bool headerReadable = size >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0;
        read.width = headerReadable ? int32_t(ReadU32BigEndian(bytes + 16)) : 1;
        read.height = headerReadable ? int32_t(ReadU32BigEndian(bytes + 20)) : 1;
        read.bitsPerTexel = 32;
        read.format = 6;
    } else {
        return nullptr;
    }
    auto* texture = new D3DTexture{blob, size, read, formatHint, scaled};
    if (!texture) return nullptr;
    if (info) *info = read;
    return texture;
}

void GR_D3D_FreeTexture(D3DTexture* texture) {
    if (!texture) return;
    if (texture->blob && !EmbeddedImages_Contains(texture->blob)) MemFree(const_cast<void*>(texture->blob));
    delete texture;
}
