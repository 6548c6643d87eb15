// Code entries: one CCode per piece of game code (event, script, room or instance creation code,
// timeline moment), wrapping an entry of the data file's "CODE" chunk. Bytecode is never copied:
// a VMBuffer points into the loaded data image, and several entries may share one block through
// their relative bytecode positions and start offsets. Every live CCode is on one global list
// (newest first) that the debugger and profiler walk; the code table hands out CCodes by index.
// Invariants: a CCode's buffer bytes inside the image are never freed by it; an entry whose record
// is missing or does not fit in the image has no bytecode rather than a bad pointer.
#pragma once

#include <cstddef>
#include <cstdint>

struct RefString;

class KQObjectBase;

// Entry flags (bits 13-15 of the argument word, read as 1, 2 and 4), and the constructor mark.
inline constexpr uint32_t kCodeFlagArgumentsObject = 1;
inline constexpr uint32_t kCodeFlagLocalsOutlive = 2;
inline constexpr uint32_t kCodeFlagNoLocals = 4;
inline constexpr uint32_t kCodeFlagConstructor = 0x80000000u;

// The local cache's entries (a run's context keeps two caches of locals' cells by id) and the
// multiplier of its hash that takes an id's low bits as its entry.
inline constexpr int32_t kVMLocalCacheBits = 5;
inline constexpr uint32_t kLocalHashIdentity = 1u << (32 - kVMLocalCacheBits);

class VMBuffer {
public:
    VMBuffer() = default;
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Builds (or shares, when another buffer over the same bytecode has) the handler array and
    // offset map the loops run from. No effect once prepared. Defined with the loops.
    void Prepare();
    // Gives up this buffer's hold on its prepared form; the last holder frees it.
    void ReleasePrepared();

    int32_t m_size = 0;
    int32_t m_localsCount = 0;
    int32_t m_argumentWord = 0;
    uint8_t* m_code = nullptr;
    void* m_preparedHandlers = nullptr;  // allocated with Code_Alloc by the interpreter
    int32_t* m_offsetMap = nullptr;      // likewise
    int32_t m_instructionCount = 0;      // entries of the handler array before its terminal null
    void* m_preparedFast = nullptr;      // the fast loop's records, one per handler entry, then its switch tables
    // No instruction of the code can reach a locals struct (see LeavesLocalsAlone): script calls
    // into it make none while no debugger could look at one.
    bool m_localsUnused = false;
    // Every instruction that reaches a locals struct is a plain read or write of one local (see
    // ReadsOrWritesLocalOnly): nothing can keep or list a call's struct, so its return may keep the
    // struct for the code's next call (VM_ReleaseCallLocals).
    bool m_localsPrivate = false;
    // What reaches a locals struct is only function-value calls (see LocalsForCallsOnly): a struct
    // made for a call would stay empty and unlinked, which a closure "@@script_ref@@" made of it
    // could not tell from none, so the fast loop's calls make none.
    bool m_localsForCallsOnly = false;
    // The multiplier of the local cache's hash for this code (see vmfast::LocalCacheSlot), chosen
    // when the code is prepared so that the locals it names take entries of their own.
    uint32_t m_localHash = kLocalHashIdentity;
    // The stack walks of this code made for unwinding (see vmlayout::LayoutAtIn), kept while the
    // buffer lives: a caught exception walks the same code again and again.
    void* m_layoutWalks = nullptr;
    // The code entry this buffer is the bytecode of (null for code from elsewhere).
    class CCode* m_entry = nullptr;
};

class CCode {
public:
    // Bits 0-30 of `index` are the code index; bit 31 is a mark kept in the flags (constructors).
    CCode(uint32_t index, int32_t kindSelector);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* m_next = nullptr;
    int32_t m_kind = 0;
    const char* m_sourceText = nullptr;
    VMBuffer* m_buffer = nullptr;
    VMBuffer* m_lineTable = nullptr;
    const char* m_lineSourceText = nullptr;
    const char* m_name = nullptr;
    int32_t m_codeIndex = 0;
    int32_t m_startOffset = 0;
    int32_t m_localsCount = 0;
    int32_t m_argumentCount = 0;
    uint32_t m_flags = 0;
    KQObjectBase* m_static = nullptr;
    // Locals structs of returned calls kept for the next calls (VM_TakeCallLocals), linked through
    // m_next, outside the collector, every cell unset.
    KQObjectBase* m_spareLocals = nullptr;
    int32_t m_spareLocalsCount = 0;
    // A constructor's leading member stores, as the fast loop's `new` makes them at once (see
    // VM_EnterConstruction); null until its first such construction.
    struct VMConstructorPrefix* m_constructorPrefix = nullptr;
    // The register form, when its runs take it (VM_RegisterRun.h); made when the buffer is prepared.
    struct VMRegisterCode* m_register = nullptr;
};

// ---- the loaded data image, as the code entries need it ----
// The game loader owns the image; it tells this module where it is once the file is read. Walks
// the FORM chunks for "GEN8" (bytecode version: byte 1 of its body) and "CODE". Returns false for
// an image that is not a well-formed FORM, in which case no code entries exist.
bool Code_SetImage(const uint8_t* image, size_t size);
// Forgets the image (the code table and live CCodes stay; their buffers still point into it).
void Code_ClearImage();
bool Code_HasCodeChunk();
uint32_t Code_EntryCount();
uint32_t Code_BytecodeVersion();
bool Code_InImage(const void* p);
// True when the `size` bytes at image offset `offset` lie inside the bytecode of one stretch of
// code entries of "CODE" (the load passes patch operands only there).
bool Code_BytecodeContains(uint64_t offset, uint64_t size);
// Ends the process through the load-failure path: "Error on load\n" and the formatted text are
// reported as a runtime error (message box, release console), then exit code 1.
[[noreturn]] void Code_FailLoad(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Entry `index` of the image's string table ("STRG": entries {u32 length, bytes, 0}): its text
// and length, or null when the index or the entry lies outside the image.
const char* Code_GetString(int32_t index, int32_t* length);
// Entry `index` as a string record shared by every push of it: a new reference (the caller
// releases it), or null where Code_GetString gives null.
RefString* Code_StringRef(int32_t index);
// The same record without a reference added (null as above): valid while the string table is.
// A record made already is read inline (g_CodeStringRecords, by index, null where none is made
// yet; as many as g_CodeStringRecordCount); Code_StringPeekMake makes the others.
extern RefString* const* g_CodeStringRecords;
extern uint32_t g_CodeStringRecordCount;
RefString* Code_StringPeekMake(int32_t index);
inline RefString* Code_StringPeek(int32_t index) {
    if (uint32_t(index) < g_CodeStringRecordCount)
        if (RefString* s = g_CodeStringRecords[index]) return s;
    return Code_StringPeekMake(index);
}

// ---- the global list and the code table ----
CCode* Code_ListHead();
int32_t Code_ListCount();

// Appends a CCode (a null entry without a "CODE" chunk or for index -1); returns its table index.
int32_t Code_Add(int32_t codeIndex, int32_t kindSelector);
// Null for an index outside 0 .. count - 1.
CCode* Code_Get(int32_t tableIndex);
int32_t Code_TableCount();
// Deletes every CCode of the table and empties it (tests and a game restart).
void Code_FreeTable();

void* Code_Alloc(size_t size);
void* Code_Realloc(void* block, size_t size);
void Code_Free(void* block);
void VM_Free(void* block);
void CodeMain_Shutdown();
