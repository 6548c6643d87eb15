// The builtin table lives in one block of 80-byte records grown 500 at a time. Lookups by name go
// through an index from name to first id, rebuilt after the block moved or grew, since names are
// resolved by the thousand at load. Names too long for the record keep a whole copy beside it.
#include "vm/Code_Function.h"

#include <cstdio>
#include <cstring>

#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "vm/BuiltinBindings.h"
#include "vm/CodeChunks.h"
#include "vm/Code_Main.h"
#include "vm/DataReader.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"

ExtensionFunctionHooks g_ExtensionFunctions = {nullptr, nullptr};

BuiltinFunctionRecord* g_BuiltinRecords = nullptr;
int32_t g_BuiltinCount = 0;

namespace {

int32_t s_capacity = 0;

// Whole copies of names of 64 characters and more, by id.
struct LongName {
    int32_t id;
    char* name;
};
LongName* s_longNames = nullptr;
int32_t s_longCount = 0;

// Name -> first id; keys point at the records' names (or the long copies).
CHashTable<const char*, int32_t> s_index;
bool s_indexValid = false;

constexpr size_t kNameField = sizeof(BuiltinFunctionRecord::name);

const char* LongNameOf(int32_t id) {
    for (int32_t i = 0; i < s_longCount; ++i)
        if (s_longNames[i].id == id) return s_longNames[i].name;
    return nullptr;
}

const char* WholeName(int32_t id) {
    const char* whole = g_BuiltinRecords[id].name[kNameField - 2] ? LongNameOf(id) : nullptr;
    return whole ? whole : g_BuiltinRecords[id].name;
}

void RebuildIndex() {
    s_index.Init(uint32_t(g_BuiltinCount < 64 ? 128 : g_BuiltinCount * 2));
    for (int32_t id = 0; id < g_BuiltinCount; ++id) {
        const char* name = WholeName(id);
        if (!s_index.Contains(name)) s_index.Insert(name, id);
    }
    s_indexValid = true;
}

int32_t FindBuiltin(const char* name) {
    if (!s_indexValid) RebuildIndex();
    int32_t* id = s_index.FindValue(name);
    return id ? *id : -1;
}

const char* ImageName(const uint8_t* image, size_t imageSize, uint32_t offset) {
    if (offset == 0 || offset >= imageSize) return nullptr;
    const char* text = reinterpret_cast<const char*>(image + offset);
    return std::memchr(text, 0, imageSize - offset) ? text : nullptr;
}

[[noreturn]] void UnresolvedFunction(const char* name) {
    try {
        RaiseRuntimeError("Error on load\nUnable to find function %s\n", name);
    } catch (const KQTXLException& error) {
        char* text = UncaughtExceptionText(&error.m_value);
        ShowRuntimeError(text);
        MemFree(text);
    }
    VM_ExitProcess(1);
}

// In newer files an occurrence is the call's operand word (its instruction word just before it),
// in older ones the call's instruction word (its operand just after it). Both words must be
// bytecode: a chain is data from the file, and patching elsewhere would corrupt the image.
inline int64_t CallWordsStart(int64_t occurrence, bool newer) { return newer ? occurrence - 4 : occurrence; }

// Walks the whole chain read-only first, so a bad chain fails the load before anything is written.
void CheckChain(const uint8_t* image, uint32_t first, uint32_t count, bool newer, const char* name) {
    int64_t at = first;
    const int64_t operandAt = newer ? 0 : 4;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t words = CallWordsStart(at, newer);
        if (words < 0 || !Code_BytecodeContains(uint64_t(words), 8))
            Code_FailLoad("Occurrence %u of function %s at offset %lld is not a call in the code\n", i, name,
                          static_cast<long long>(at));
        at += int32_t(ReadU32(image + at + operandAt));
    }
}

// Overwrites each occurrence's operand word with the id, after reading the distance from it.
// Each step is checked again: should the chain come back to an occurrence, the walk reads the id
// written there as a distance, and must stop at the code's edge instead of patching outside it.
void PatchChain(uint8_t* image, uint32_t first, uint32_t count, int32_t id, bool newer, const char* name) {
    int64_t at = first;
    const int64_t operandAt = newer ? 0 : 4;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t words = CallWordsStart(at, newer);
        if (words < 0 || !Code_BytecodeContains(uint64_t(words), 8))
            Code_FailLoad("Occurrence %u of function %s at offset %lld is not a call in the code\n", i, name,
                          static_cast<long long>(at));
        uint8_t* word = image + at + operandAt;
        const int32_t distance = int32_t(ReadU32(word));
        std::memcpy(word, &id, 4);
        at += distance;
    }
}

}  // namespace

// ---- the table ----

void RegisterBuiltin(const char* name, BuiltinHandler handler, int32_t argumentCount, int32_t) {
    if (!name) name = "";
    if (g_BuiltinCount == s_capacity) {
        const int32_t capacity = s_capacity + kBuiltinTableGrowth;
        auto* grown = static_cast<BuiltinFunctionRecord*>(
            MemRealloc(g_BuiltinRecords, uint64_t(capacity) * sizeof(BuiltinFunctionRecord), MEM_SITE));
        if (!grown) return;  // the allocator has reported it
        g_BuiltinRecords = grown;
        s_capacity = capacity;
        if (g_BuiltinCount > 0) BuiltinBindings_Changed();  // the records (their names) may have moved
    }
    const int32_t id = g_BuiltinCount++;
    BuiltinFunctionRecord& record = g_BuiltinRecords[id];
    std::memset(record.name, 0, kNameField);
    const size_t length = std::strlen(name);
    std::memcpy(record.name, name, length < kNameField ? length : kNameField - 1);
    if (length >= kNameField) {
        auto* grown = static_cast<LongName*>(MemRealloc(s_longNames, uint64_t(s_longCount + 1) * sizeof(LongName), MEM_SITE));
        char* copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
        if (grown && copy) {
            std::memcpy(copy, name, length + 1);
            s_longNames = grown;
            s_longNames[s_longCount++] = {id, copy};
        } else {
            if (grown) s_longNames = grown;
            MemFree(copy);
        }
    }
    record.handler = handler;
    record.argumentCount = argumentCount;
    record.reserved = -1;
    s_indexValid = false;
}

void ReplaceBuiltin(const char* name, BuiltinHandler handler) {
    if (!name) return;
    const int32_t id = FindBuiltin(name);
    if (id < 0 || g_BuiltinRecords[id].handler == handler) return;
    g_BuiltinRecords[id].handler = handler;
    BuiltinBindings_Changed();
}

namespace {
int32_t s_codeHeld = 0;  // buffers holding a prepared form
}  // namespace

bool g_BuiltinBindingsChanged = false;
uint64_t g_BuiltinBindingsEpoch = 1;

void BuiltinBindings_Changed() {
    ++g_BuiltinBindingsEpoch;
    if (s_codeHeld > 0) g_BuiltinBindingsChanged = true;
}

void BuiltinBindings_CodeHeld(int32_t delta) {
    s_codeHeld += delta;
    if (s_codeHeld <= 0) {
        s_codeHeld = 0;
        g_BuiltinBindingsChanged = false;
    }
}

void GetBuiltinRecord(int32_t id, BuiltinFunctionRecord** record, BuiltinHandler* handler, int32_t* argumentCount) {
    if (id < 0 || id >= g_BuiltinCount) return;
    if (record) *record = &g_BuiltinRecords[id];
    if (handler) *handler = g_BuiltinRecords[id].handler;
    if (argumentCount) *argumentCount = g_BuiltinRecords[id].argumentCount;
}

const char* BuiltinFunctionName(int32_t id) { return id >= 0 && id < g_BuiltinCount ? WholeName(id) : nullptr; }
int32_t BuiltinFunctionCount() { return g_BuiltinCount; }
int32_t BuiltinFunctionCapacity() { return s_capacity; }

void CodeFunction_FreeTable() {
    if (g_BuiltinCount > 0) BuiltinBindings_Changed();
    for (int32_t i = 0; i < s_longCount; ++i) MemFree(s_longNames[i].name);
    MemFree(s_longNames);
    s_longNames = nullptr;
    s_longCount = 0;
    MemFree(g_BuiltinRecords);
    g_BuiltinRecords = nullptr;
    g_BuiltinCount = 0;
    s_capacity = 0;
    s_index.Destroy();
    s_indexValid = false;
}

// ---- names to ids ----

bool FindFunctionByName(const char* name, int32_t* id) {
    *id = -1;
    if (!name || !*name) return false;
    int32_t found = Script_Find(name);
    if (found >= 0) {
        *id = kScriptFunctionIdBase + found;
        return true;
    }
    if (g_ExtensionFunctions.find) {
        found = g_ExtensionFunctions.find(name);
        if (found >= 0) {
            *id = kExtensionFunctionIdBase + found;
            return true;
        }
    }
    found = FindBuiltin(name);
    if (found >= 0) {
        *id = found;
        return true;
    }
    return false;
}

const char* FunctionNameOf(int32_t id) {
    if (id >= 0 && id < kScriptFunctionIdBase) {
        const char* name = BuiltinFunctionName(id);
        return name ? name : "<unknown>";
    }
    if (id >= kScriptFunctionIdBase && id < kCallFunctionPointerId) return Script_GetName(id - kScriptFunctionIdBase);
    if (id == kCallFunctionPointerId) return "<script by id>";
    return "<unknown>";
}

bool FUNC_Load(const uint8_t* chunk, uint32_t size, uint8_t* image, size_t imageSize) {
    if (!chunk) return true;
    const bool newer = Code_BytecodeVersion() >= 15;
    uint32_t at = 0;
    uint32_t records = size / 12;
    if (newer) {
        if (size < 4) return true;
        const uint32_t declared = ReadU32(chunk);
        at = 4;
        records = declared < (size - 4) / 12 ? declared : (size - 4) / 12;
    }
    for (uint32_t i = 0; i < records; ++i, at += 12) {
        const uint8_t* record = chunk + at;
        const char* name = ImageName(image, imageSize, ReadU32(record));
        int32_t id = -1;
        if (!name || !FindFunctionByName(name, &id)) UnresolvedFunction(name ? name : "<unreadable name>");
        CheckChain(image, ReadU32(record + 8), ReadU32(record + 4), newer, name);
        PatchChain(image, ReadU32(record + 8), ReadU32(record + 4), id, newer, name);
    }
    return true;
}

bool FUNC_Load(const DataReader& chunk, uint32_t version) {
    FUNC_Check(chunk, version);
    return FUNC_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize());
}
