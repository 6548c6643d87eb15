#include "platform/EmbeddedImages.h"

#include "platform/Bytes.h"

#include <cstring>


namespace {

const uint8_t* g_table = nullptr;
uint32_t g_count = 0;
// Bytes from the table's start to the end of its furthest image. The images are padded to
// 128-byte boundaries after a 256-byte directory, so this is more than the sum of their sizes.
uint64_t g_extent = 0;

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

bool EmbeddedImages_Contains(const void* pointer) {
    if (!g_table || !pointer) return false;
    auto p = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(g_table);
    return p >= start && p - start < g_extent;
}
