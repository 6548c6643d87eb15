// What the member runs by name (variable_struct_get and its family) find a member by, kept by the
// machine so that a call site can answer the common case without the run; the family fills both
// as its runs look names up:
// - the ids of names by their string records (while the name tables are the same:
//   g_VariableNamesGeneration), an entry per record address's low bits, keeping its record alive
//   (so its address names the same text); found names only;
// - where a member id (by its low bits) was last found in a map's slots: structs made alike hold a
//   member in the same slot, which is checked to hold the id's entry.
#pragma once

#include <cstdint>

#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"

struct VMNameIdEntry {
    RefString* text = nullptr;
    int32_t id = -1;
    uint32_t generation = 0;
};
inline VMNameIdEntry g_VMNameIds[256];
inline uint16_t g_VMMemberSlotHints[256];

[[gnu::always_inline]] inline VMNameIdEntry& VM_NameIdEntryOf(const RefString* text) {
    return g_VMNameIds[(reinterpret_cast<uintptr_t>(text) >> 4) & 255];
}
// The id the cache holds for a string record's name, or -1 when it holds none.
[[gnu::always_inline]] inline int32_t VM_KnownNameId(const RefString* text) {
    const VMNameIdEntry& e = VM_NameIdEntryOf(text);
    return e.text == text && e.generation == g_VariableNamesGeneration ? e.id : -1;
}
// The map's cell of member `id` (whatever it holds) at the id's hinted slot; null when that slot
// holds no cell of the id (an empty slot's key and value are zero, so the value answers for it).
[[gnu::always_inline]] inline RValue* VM_HintedMapCell(const PropertyMap* map, int32_t id) {
    const uint32_t hint = g_VMMemberSlotHints[uint32_t(id) & 255];
    return hint < map->SlotCount() && map->SlotAt(hint).key == id ? map->SlotAt(hint).value : nullptr;
}
