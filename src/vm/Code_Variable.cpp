// The user-name tables and the "VARI" pass. Older data files (format below 15) number their
// "VARI" names in a global-name list of their own; the same names are entered at the same indexes
// into the shared list and map, so that names met later at run time continue one sequence and a
// member named by text gets the same id as the compiled code uses.
#include "vm/Code_Variable.h"

#include "platform/Bytes.h"

#include <cstring>

#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Main.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Opcodes.h"

VariableHeader g_VariableHeader = {0, 0, 0};

namespace {

constexpr int32_t kListStep = 8;
constexpr uint32_t kMapSlots = 128;

int32_t NoBuiltinFind(const char*) { return -1; }
const char* NoBuiltinName(int32_t) { return "<unknown built-in variable>"; }

BuiltinVariableLookup s_builtins = {NoBuiltinFind, NoBuiltinName};

// Name-to-id map of user names; keys are the list's copies.
CHashTable<const char*, int32_t> s_map;
bool s_mapMade = false;

// Entry i names id 100000 + i.
struct NameList {
    char** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
NameList s_instanceNames;
NameList s_globalNames;  // older data files only

char* CopyName(const char* name) {
    size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

void FreeNames(NameList& list) {
    for (int32_t i = 0; i < list.count; ++i) MemFree(list.items[i]);
    list.count = 0;
}

bool Reserve(NameList& list, int32_t capacity) {
    if (capacity <= list.capacity) return true;
    auto* grown = static_cast<char**>(MemRealloc(list.items, uint64_t(capacity) * sizeof(char*), MEM_SITE));
    if (!grown) return false;
    list.items = grown;
    list.capacity = capacity;
    return true;
}

// Appends a copy; the index, or -1 when memory ran out. Growth is by half again (at least the
// step), so that names made one by one at run time do not reallocate each time.
int32_t Append(NameList& list, const char* name) {
    if (list.count == list.capacity) {
        int32_t grow = list.capacity / 2 > kListStep ? list.capacity / 2 : kListStep;
        if (!Reserve(list, list.capacity + grow)) return -1;
    }
    char* copy = CopyName(name);
    if (!copy) return -1;
    list.items[list.count] = copy;
    return list.count++;
}

void EnsureMap() {
    if (s_mapMade) return;
    s_map.Init(kMapSlots);
    s_mapMade = true;
}

int32_t MapFind(const char* name) {
    if (!s_mapMade) return -1;
    int32_t* id = s_map.FindValue(name);
    return id ? *id : -1;
}

// A new user name in the shared list and map.
int32_t AddUserName(const char* name) {
    EnsureMap();
    int32_t index = Append(s_instanceNames, name);
    if (index < 0) return -1;
    int32_t id = kFirstUserVariableId + index;
    s_map.Insert(s_instanceNames.items[index], id);
    return id;
}

// ---- the object runtime's name service ----
// Finding and making agree: a builtin name gives its builtin id both ways, so a member made by
// name is found again by name.
int32_t ServiceFind(const char* name) {
    if (!name) return -1;
    int32_t id = MapFind(name);
    return id >= 0 ? id : s_builtins.find(name);
}
int32_t ServiceMake(const char* name) { return name ? FindOrAddVariableSlot(nullptr, name) : -1; }
const char* ServiceName(int32_t id) { return CodeVariable_NameOf(id); }

// A name of the image by the offset of its first character: null when it is not terminated
// inside the image.
const char* ImageName(const uint8_t* image, size_t imageSize, uint32_t offset) {
    if (offset == 0 || offset >= imageSize) return nullptr;
    const char* text = reinterpret_cast<const char*>(image + offset);
    return std::memchr(text, 0, imageSize - offset) ? text : nullptr;
}

// Walks the whole chain read-only first: every occurrence's instruction word and the
// variable-reference word after it must be bytecode of "CODE", or the load fails before anything
// is written (a chain is data from the file; following it blindly would patch any byte).
void CheckChain(const uint8_t* image, uint32_t first, uint32_t count, uint32_t version, const char* name) {
    int64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (at < 0 || !Code_BytecodeContains(uint64_t(at), 8))
            Code_FailLoad("Occurrence %u of variable %s at offset %lld is not a variable access in the code\n", i,
                          name, static_cast<long long>(at));
        at += vm::VarChainDistance(ReadU32(image + at + 4), version);
    }
}

// Writes the id into the variable-reference word of each occurrence, keeping the flag bits above
// the chain field, and follows the distance read from the word before the write. Before format 15
// the field is 29 bits wide, so bit 28 is the distance's sign and no flag: it is cleared, or a
// chain walking backwards would leave every access it patched marked "make an array".
// Each step is checked again: the walk reads what earlier steps wrote should the chain come back
// to an occurrence, and then must stop at the code's edge instead of patching outside it.
void PatchChain(uint8_t* image, uint32_t first, uint32_t count, int32_t id, uint32_t version, const char* name) {
    CheckChain(image, first, count, version, name);
    const uint32_t keep = version >= 15 ? vm::kVarFlagsMask : (vm::kVarFlagsMask & ~((1u << 29) - 1));
    int64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (at < 0 || !Code_BytecodeContains(uint64_t(at), 8))
            Code_FailLoad(
                "Occurrence %u of variable %s at offset %lld is not a variable access in the code\n", i, name,
                static_cast<long long>(at));
        uint8_t* word = image + at + 4;
        const uint32_t w = ReadU32(word);
        const uint32_t patched = (w & keep) | (uint32_t(id) & vm::kVarIdMask);
        std::memcpy(word, &patched, 4);
        at += vm::VarChainDistance(w, version);
    }
}

}  // namespace

// ---- lifecycle ----

void CodeVariable_SetBuiltinLookup(const BuiltinVariableLookup& lookup) {
    s_builtins.find = lookup.find ? lookup.find : NoBuiltinFind;
    s_builtins.name = lookup.name ? lookup.name : NoBuiltinName;
}

void CodeVariable_ResetBuiltinLookup() { s_builtins = {NoBuiltinFind, NoBuiltinName}; }

void CodeVariable_Init() {
    FreeNames(s_instanceNames);
    Reserve(s_instanceNames, kListStep);
    CodeVariable_InstallRuntimeServices();
}

void CodeVariable_InstallRuntimeServices() {
    ++g_VariableNamesGeneration;
    g_RuntimeServices.findVariableId = ServiceFind;
    g_RuntimeServices.makeVariableId = ServiceMake;
    g_RuntimeServices.variableName = ServiceName;
}

void InitVariableTables(int32_t expectedCount) {
    ++g_VariableNamesGeneration;
    s_map.Destroy();
    FreeNames(s_instanceNames);
    FreeNames(s_globalNames);
    Reserve(s_instanceNames, expectedCount > 0 ? expectedCount : kListStep);
    s_map.Init(kMapSlots);
    s_mapMade = true;
}

// ---- lookups and creation ----

int32_t FindOrAddInstanceVariable(const char* name) {
    if (!name) return -1;
    int32_t id = MapFind(name);
    if (id >= 0) return id;
    id = s_builtins.find(name);
    if (id >= 0) return id;
    return AddUserName(name);
}

int32_t FindOrAddGlobalVariable(const char* name) {
    if (!name) return -1;
    int32_t id = s_builtins.find(name);
    if (id >= 0) return id;
    // The map holds every global name at its global index, so it answers "the first equal entry".
    id = MapFind(name);
    const int32_t mapped = id - kFirstUserVariableId;
    if (id >= 0 && mapped < s_globalNames.count && std::strcmp(s_globalNames.items[mapped], name) == 0) return id;
    const bool inStep = s_instanceNames.count == s_globalNames.count;
    int32_t index = Append(s_globalNames, name);
    if (index < 0) return -1;
    if (inStep) AddUserName(name);
    return kFirstUserVariableId + index;
}

int32_t FindOrAddVariableSlot(KQObjectBase*, const char* name) {
    if (!name) return -1;
    int32_t id = MapFind(name);
    if (id >= 0) return id;
    id = s_builtins.find(name);
    if (id >= 0) return id;
    return AddUserName(name);
}

int32_t FindSlotByName(const char* name) { return name ? MapFind(name) : -1; }

int32_t FindObjectSlotByName(KQObjectBase*, const char* name) { return FindSlotByName(name); }

int32_t FindVariableForDebugger(const char* name, int32_t kind) {
    if (!name) return -1;
    int32_t id = s_builtins.find(name);
    if (id >= 0) return id;
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 4: return MapFind(name);
        default: return -1;
    }
}

const char* CodeVariable_NameOf(int32_t id) {
    if (id < kFirstUserVariableId) return s_builtins.name(id);
    const int32_t index = id - kFirstUserVariableId;
    if (index < s_instanceNames.count && s_instanceNames.items[index]) return s_instanceNames.items[index];
    if (Code_BytecodeVersion() < 15 && index < s_globalNames.count) return s_globalNames.items[index];
    return "<unknown variable>";
}

int32_t CodeVariable_UserNameCount() { return s_instanceNames.count; }

// ---- the "VARI" pass ----

bool VARI_Load(const uint8_t* chunk, uint32_t size, uint8_t* image, size_t imageSize) {
    g_VariableHeader = {0, 0, 0};
    if (!chunk || size < 32) {
        InitVariableTables(0);
        return false;
    }
    const uint32_t version = Code_BytecodeVersion();
    if (version >= 15) {
        g_VariableHeader.globalCount = int32_t(ReadU32(chunk));
        g_VariableHeader.instanceSlotCount = int32_t(ReadU32(chunk + 4));
        if (g_VariableHeader.instanceSlotCount == 0) g_VariableHeader.instanceSlotCount = 2;
        g_VariableHeader.maxLocalCount = int32_t(ReadU32(chunk + 8));
        // New locals structs take this many cells; without them a script's locals cannot be set.
        VMLocalsSlotCount = g_VariableHeader.maxLocalCount;
        InitVariableTables(int32_t((size - 12 + 19) / 20));
        if (g_RuntimeJSMode) FindOrAddInstanceVariable("arguments");
        for (uint32_t at = 12; size - at >= 20; at += 20) {
            const uint8_t* record = chunk + at;
            const uint32_t nameOffset = ReadU32(record);
            if (nameOffset == 0) break;
            const char* name = ImageName(image, imageSize, nameOffset);
            if (!name) Code_FailLoad("Unreadable variable name at offset %u\n", nameOffset);
            const int32_t id = FindOrAddInstanceVariable(name);
            PatchChain(image, ReadU32(record + 16), ReadU32(record + 12), id, version, name);
        }
    } else {
        InitVariableTables(int32_t(size / 12));
        for (uint32_t at = 0; size - at >= 12; at += 12) {
            const uint8_t* record = chunk + at;
            const char* name = ImageName(image, imageSize, ReadU32(record));
            if (ReadU32(record) == 0) continue;  // an empty record of an older list names nothing
            if (!name) Code_FailLoad("Unreadable variable name at offset %u\n", ReadU32(record));
            const int32_t id = FindOrAddGlobalVariable(name);
            PatchChain(image, ReadU32(record + 8), ReadU32(record + 4), id, version, name);
        }
    }
    return true;
}
