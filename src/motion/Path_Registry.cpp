// The path registry and the loader of the "PATH" chunk.
#include "motion/Path_Registry.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vm/DataReader.h"
#include "vm/VM_Errors.h"

namespace {

// Keeps paths in a vector whose position is the path's index, each slot owning its path and name
// through separate heap allocations. Loading builds a whole new table and swaps it in, while
// adding and duplicating append at the end. Lookups go through one bounds-checked getter that
// gives null for a bad index or an empty slot, and the other calls build on that. Growing the
// table moves the slots but not the paths or names, so pointers handed out survive an append,
// though not a delete, clear or load.
struct PathSlot {
    std::unique_ptr<CPath> path;
    std::unique_ptr<std::string> name;  // null: no name
};

std::vector<PathSlot> s_slots;

inline bool Valid(int32_t index) { return index >= 0 && size_t(index) < s_slots.size(); }

// The index is the size before the push, so with three slots the new path gets index 3 and the
// name "__newpath3".
int32_t AppendNamed(std::unique_ptr<CPath> path) {
    const int32_t index = int32_t(s_slots.size());
    char name[256];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    s_slots.push_back({std::move(path), std::make_unique<std::string>(name)});
    return index;
}

}  // namespace

void PathTable_Init() { PathTable_Clear(); }
// Swapping with a temporary also releases the vector's capacity, which clear() would keep.
void PathTable_Clear() { std::vector<PathSlot>().swap(s_slots); }
void PathTable_Free() { PathTable_Clear(); }
void PathTable_FreeAll() { PathTable_Clear(); }

bool PATH_Load(const DataReader& chunk) {
    const uint32_t count = chunk.Count(0, 4, "path");
    // The chunk's paths replace whatever the table held.
    std::vector<PathSlot> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count, so slot 2 is read at 12; 4ull keeps the sum in 64
        // bits.
        const uint32_t record = chunk.U32(4 + 4ull * i);
        if (record == 0) continue;
        // Called for its range check alone: 20 bytes cover the five 32-bit fields read below.
        chunk.ImageBytes(record, 20, "a path record");
        const char* name = chunk.StringOrEmpty(chunk.ImageU32(record));
        const int32_t kind = int32_t(chunk.ImageU32(record + 4ull));
        const bool closed = chunk.ImageU32(record + 8ull) != 0;
        const int32_t precision = int32_t(chunk.ImageU32(record + 12ull));
        const uint32_t points = chunk.ImageU32(record + 16ull);
        // Widened before multiplying, so a huge point count cannot wrap to a small size.
        const uint8_t* bytes = chunk.ImageBytes(record + 20ull, uint64_t(points) * 12, "the points of a path");
        slots[i].path = std::make_unique<CPath>();
        slots[i].path->LoadFromChunk(kind, closed, precision, bytes, points);
        slots[i].name = std::make_unique<std::string>(name);
    }
    s_slots.swap(slots);
    return true;
}

int32_t PathTable_Add() { return AppendNamed(std::make_unique<CPath>()); }

int32_t PathTable_Duplicate(int32_t index) {
    const CPath* source = PathTable_Get(index);
    if (!source) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(source);
    return AppendNamed(std::move(copy));
}

bool PathTable_Assign(int32_t target, int32_t source) {
    // An empty source fails quietly here, even when both indices are equal.
    if (!PathTable_Exists(source) || !Valid(target)) return false;
    if (target == source) {
        RaiseRuntimeError("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = s_slots[size_t(target)];
    if (!slot.path) slot.path = std::make_unique<CPath>();
    slot.path->Assign(s_slots[size_t(source)].path.get());
    return true;
}

bool PathTable_Delete(int32_t index) {
    if (!PathTable_Exists(index)) return false;
    PathSlot& slot = s_slots[size_t(index)];
    // release() gives up ownership first, so the path is not freed twice.
    CPath_Delete(slot.path.release());
    slot.name.reset();
    return true;
}

CPath* PathTable_Get(int32_t index) { return Valid(index) ? s_slots[size_t(index)].path.get() : nullptr; }

bool PathTable_Exists(int32_t index) { return PathTable_Get(index) != nullptr; }

int32_t PathTable_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < s_slots.size(); ++i) {
        const PathSlot& slot = s_slots[i];
        if (slot.path && slot.name && *slot.name == name) return int32_t(i);
    }
    return -1;
}

const char* PathTable_GetName(int32_t index) {
    if (!PathTable_Exists(index)) return "<undefined>";
    const std::string* name = s_slots[size_t(index)].name.get();
    return name ? name->c_str() : nullptr;
}

int32_t PathTable_Count() {
    int32_t live = 0;
    for (const PathSlot& slot : s_slots) live += slot.path ? 1 : 0;
    return live;
}

int32_t PathTable_Size() { return int32_t(s_slots.size()); }
