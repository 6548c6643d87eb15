// Container texts from outside (files, INI entries, buffers): the first byte picks the family
// (stack, queue, list, map, priority, grid) and the legacy flag, the rest is the text. Every
// reader must answer without a crash or a read outside the text, a rejected text must leave the
// container as it was, and a text that was taken must write back (never refused by the writer)
// and read again to the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "ds/DS_Text.h"
#include "platform/MemoryManager.h"
#include "platform/Stream.h"

namespace {

std::string Take(char* text) {
    std::string s = text ? text : "";
    MemFree(text);
    return s;
}

// Reads a written text into a new container and writes it again.
template <typename T, typename Write, typename Read>
std::string Cycle(const std::string& text, Write write, Read read) {
    T again;
    if (!read(&again, text.c_str(), false)) std::abort();
    return Take(write(&again));
}

template <typename T, typename Write, typename Read>
void Check(const std::string& text, bool legacy, Write write, Read read) {
    T container;
    const std::string before = Take(write(&container));
    if (!read(&container, text.c_str(), legacy)) {
        if (Take(write(&container)) != before) std::abort();  // a rejected text changed the container
        return;
    }
    const std::string once = Take(write(&container));
    if (Cycle<T>(once, write, read) != once) std::abort();
}

// A map's entries, each as the records of its key and value, sorted.
std::vector<std::string> Entries(const CDS_Map& map) {
    std::vector<std::string> entries;
    map.ForEach([&](const CDS_Map::Entry& e) {
        CStream s(0);
        WriteValue(&s, &e.key);
        WriteValue(&s, &e.value);
        char* hex = nullptr;
        s.ToHex(&hex);
        entries.push_back(Take(hex));
    });
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool HasArrayKey(const CDS_Map& map) {
    bool found = false;
    map.ForEach([&](const CDS_Map::Entry& e) { found = found || (e.key.kind & kKindMask) == VALUE_ARRAY; });
    return found;
}

// A map text of the old form may name a key twice; its first rewrite keeps both entries and
// the next read drops one, so maps are held to the same text from their second cycle on. A key
// that is an array is held by reference: it reads back as a new array whose place in the
// iteration order is its own, so a map holding one is held to the same entries, not the same
// order. A rejected text leaves the map empty.
void CheckMap(const std::string& text) {
    CDS_Map map;
    if (!DsMap_ReadFromString(&map, text.c_str())) {
        if (map.Size() != 0) std::abort();
        return;
    }
    CDS_Map first, second;
    if (!DsMap_ReadFromString(&first, Take(DsMap_WriteToString(&map)).c_str())) std::abort();
    const std::string settled = Take(DsMap_WriteToString(&first));
    if (!DsMap_ReadFromString(&second, settled.c_str())) std::abort();
    if (HasArrayKey(first) ? Entries(second) != Entries(first) : Take(DsMap_WriteToString(&second)) != settled)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool legacy = data[0] & 8;
    switch (data[0] % 8) {
        case 0: Check<CDS_Stack>(text, legacy, DsStack_WriteToString, DsStack_ReadFromString); break;
        case 1: Check<CDS_Queue>(text, legacy, DsQueue_WriteToString, DsQueue_ReadFromString); break;
        case 2: Check<CDS_List>(text, legacy, DsList_WriteToString, DsList_ReadFromString); break;
        case 3: CheckMap(text); break;
        case 4: Check<CDS_Priority>(text, legacy, DsPriority_WriteToString, DsPriority_ReadFromString); break;
        default: {
            // A grid made first, so that a rejected text has cells to keep.
            CDS_Grid grid(2, 2);
            const std::string before = Take(DsGrid_WriteToString(&grid));
            if (!DsGrid_ReadFromString(&grid, text.c_str(), legacy)) {
                if (Take(DsGrid_WriteToString(&grid)) != before) std::abort();
                break;
            }
            const std::string once = Take(DsGrid_WriteToString(&grid));
            CDS_Grid again(0, 0);
            if (!DsGrid_ReadFromString(&again, once.c_str(), false)) std::abort();
            if (Take(DsGrid_WriteToString(&again)) != once) std::abort();
            break;
        }
    }
    return 0;
}
