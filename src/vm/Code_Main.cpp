// Code entries and the code table. Records are read in place from the data image; every offset a
// record holds is checked against the image before it becomes a pointer, so a damaged file gives
// entries without bytecode instead of wild reads.
#include "vm/Code_Main.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Bytes.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_StackLayout.h"

RefString* const* g_CodeStringRecords = nullptr;
uint32_t g_CodeStringRecordCount = 0;

namespace {

struct CodeImage {
    const uint8_t* base = nullptr;
    size_t size = 0;
    uint32_t version = 0;
    bool hasCode = false;
    uint32_t entryCount = 0;
    const uint8_t* offsets = nullptr;  // entryCount u32 record offsets
    uint32_t stringCount = 0;
    const uint8_t* stringOffsets = nullptr;  // "STRG": stringCount u32 entry offsets
} s_image;

// The string constants as shared records, made on first use: a push hands out a reference to the
// one record instead of copying the text. A record has the shared records' count, so pushing,
// copying and releasing a constant take no atomic step; it is never appended to in place (that
// needs a count of 1). Values may still hold a record when the image goes, so a record once made
// is kept to the end of the process, one per text: a later image's constant of the same text
// takes the kept record instead of a new one, so loading image after image (a game restarted, a
// file loaded again) keeps no more records than there are distinct texts. The kept records are
// reachable to the end (the table is never destroyed), as the process-wide shared records are.
std::vector<RefString*> s_stringRefs;

std::unordered_map<std::string_view, RefString*>& KeptStringRefs() {
    static auto* kept = new std::unordered_map<std::string_view, RefString*>();
    return *kept;
}

void ReleaseStringRefs() {
    g_CodeStringRecords = nullptr;
    g_CodeStringRecordCount = 0;
    s_stringRefs.clear();
}

// The bytecode of all entries as sorted, merged [start, end) image offsets; built on first use
// after the image was set (the load passes ask once per occurrence).
std::vector<std::pair<uint64_t, uint64_t>> s_bytecodeRanges;
bool s_bytecodeRangesMade = false;

CCode* s_listHead = nullptr;
int32_t s_listCount = 0;

CCode** s_table = nullptr;
int32_t s_tableCount = 0;
int32_t s_tableCapacity = 0;

// True when [offset, offset + length) lies inside the image.
bool Fits(uint64_t offset, uint64_t length) { return offset <= s_image.size && length <= s_image.size - offset; }

// A string of the image by its offset: null for 0, or when it is not terminated inside the image.
const char* ImageString(uint32_t offset) {
    if (offset == 0 || offset >= s_image.size) return nullptr;
    const char* text = reinterpret_cast<const char*>(s_image.base + offset);
    return std::memchr(text, 0, s_image.size - offset) ? text : nullptr;
}

}  // namespace

// ---- VMBuffer ----

VMBuffer::~VMBuffer() {
    ReleasePrepared();
    vmlayout::FreeWalks(m_layoutWalks);
    if (m_code && !Code_InImage(m_code)) Code_Free(m_code);
    m_code = nullptr;
}

// VMBuffer::Prepare and VMBuffer::ReleasePrepared live with the execution loops (VM_Exec.cpp),
// which own the shared prepared forms.

// ---- CCode ----

CCode::CCode(uint32_t index, int32_t kindSelector) {
    m_codeIndex = int32_t(index & 0x7FFFFFFF);
    const uint32_t codeIndex = uint32_t(m_codeIndex);
    if (codeIndex < s_image.entryCount) {
        const uint32_t record = ReadU32(s_image.offsets + 4 * codeIndex);
        const bool newer = s_image.version >= 15;
        const uint32_t recordSize = newer ? 20 : 8;
        if (record != 0 && Fits(record, recordSize)) {
            const uint8_t* r = s_image.base + record;
            const uint32_t length = ReadU32(r + 4);
            uint64_t codeAt = record + 8;
            if (newer) codeAt = int64_t(record) + 12 + int32_t(ReadU32(r + 12));
            m_name = ImageString(ReadU32(r));
            if (newer) {
                uint16_t locals, argWord;
                std::memcpy(&locals, r + 8, 2);
                std::memcpy(&argWord, r + 10, 2);
                m_localsCount = locals;
                m_argumentCount = argWord & 0x1FFF;
                m_flags = argWord >> 13;
                m_startOffset = int32_t(ReadU32(r + 16));
            }
            if (codeAt <= s_image.size && Fits(codeAt, length) && length <= 0x7FFFFFFF) {
                m_buffer = new VMBuffer();
                m_buffer->m_entry = this;
                m_buffer->m_code = const_cast<uint8_t*>(s_image.base + codeAt);
                m_buffer->m_size = int32_t(length);
                m_buffer->m_localsCount = m_localsCount;
                m_buffer->m_argumentWord = newer ? int32_t(m_argumentCount | (m_flags << 13)) : 0;
            }
            // A start offset outside the bytecode would start execution in foreign bytes.
            if (m_startOffset < 0 || !m_buffer || m_startOffset > m_buffer->m_size) m_startOffset = 0;
            m_sourceText = DebugFile_GetSourceText(codeIndex);
            uint32_t lineWords = 0;
            if (const uint8_t* lines = DebugFile_GetLineRecord(codeIndex, &lineWords)) {
                m_lineTable = new VMBuffer();
                m_lineTable->m_code = const_cast<uint8_t*>(lines);
                m_lineTable->m_size = int32_t(lineWords * 4);
            }
        }
    }
    if (index & 0x80000000u) m_flags |= kCodeFlagConstructor;
    m_lineSourceText = m_sourceText;
    m_kind = kindSelector + 1;
    m_next = s_listHead;
    s_listHead = this;
    ++s_listCount;
}

CCode::~CCode() {
    for (CCode** link = &s_listHead; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            --s_listCount;
            break;
        }
    }
    VM_FreeSpareLocals(this);
    VM_FreeConstructorPrefix(this);
    VMRegister_Free(this);
    // Call sites that resolved this entry check their callee again (a new entry may take its address).
    ++g_VMCodeEpoch;
    if (m_buffer) m_buffer->m_entry = nullptr;
    delete m_buffer;
    m_buffer = nullptr;
    // The line table's bytes belong to the debug-information file; the buffer object is ours.
    if (m_lineTable) m_lineTable->m_code = nullptr;
    delete m_lineTable;
    m_lineTable = nullptr;
}

// ---- the image ----

bool Code_SetImage(const uint8_t* image, size_t size) {
    Code_ClearImage();
    if (!image || size < 8 || std::memcmp(image, "FORM", 4) != 0) return false;
    uint64_t end = std::min<uint64_t>(size, uint64_t(ReadU32(image + 4)) + 8);
    s_image.base = image;
    s_image.size = size;
    uint64_t at = 8;
    while (at + 8 <= end) {
        const uint8_t* chunk = image + at;
        uint32_t chunkSize = ReadU32(chunk + 4);
        if (chunkSize > end - at - 8) break;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "GEN8", 4) == 0 && chunkSize >= 2) {
            s_image.version = body[1];
        } else if (std::memcmp(chunk, "STRG", 4) == 0 && chunkSize >= 4) {
            uint32_t count = ReadU32(body);
            if (uint64_t(count) * 4 + 4 > chunkSize) count = (chunkSize - 4) / 4;
            s_image.stringCount = count;
            s_image.stringOffsets = body + 4;
        } else if (std::memcmp(chunk, "CODE", 4) == 0) {
            s_image.hasCode = chunkSize > 0;
            uint32_t count = chunkSize >= 4 ? ReadU32(body) : 0;
            if (uint64_t(count) * 4 + 4 > chunkSize) count = (chunkSize >= 4 ? chunkSize - 4 : 0) / 4;
            s_image.entryCount = count;
            s_image.offsets = body + 4;
        }
        at += 8 + uint64_t(chunkSize);
    }
    return true;
}

void Code_ClearImage() {
    ReleaseStringRefs();
    s_image = CodeImage{};
    s_bytecodeRanges.clear();
    s_bytecodeRangesMade = false;
}
bool Code_HasCodeChunk() { return s_image.hasCode; }
uint32_t Code_EntryCount() { return s_image.entryCount; }
uint32_t Code_BytecodeVersion() { return s_image.version; }

const char* Code_GetString(int32_t index, int32_t* length) {
    if (index < 0 || uint32_t(index) >= s_image.stringCount) return nullptr;
    const uint32_t entry = ReadU32(s_image.stringOffsets + 4 * uint32_t(index));
    if (!Fits(entry, 4)) return nullptr;
    const uint32_t n = ReadU32(s_image.base + entry);
    if (!Fits(uint64_t(entry) + 4, uint64_t(n) + 1) || n > 0x7FFFFFFF) return nullptr;
    if (length) *length = int32_t(n);
    return reinterpret_cast<const char*>(s_image.base + entry + 4);
}

RefString* Code_StringRef(int32_t index) {
    RefString* s = Code_StringPeek(index);
    if (s) RefString_AddRef(s);
    return s;
}

RefString* Code_StringPeekMake(int32_t index) {
    if (index < 0 || uint32_t(index) >= s_image.stringCount) return nullptr;
    if (s_stringRefs.size() != s_image.stringCount) {
        s_stringRefs.assign(s_image.stringCount, nullptr);
        g_CodeStringRecords = s_stringRefs.data();
        g_CodeStringRecordCount = uint32_t(s_stringRefs.size());
    }
    RefString*& s = s_stringRefs[size_t(index)];
    if (!s) {
        int32_t length = 0;
        const char* text = Code_GetString(index, &length);
        if (!text) return nullptr;
        auto& kept = KeptStringRefs();
        const auto found = kept.find(std::string_view(text, size_t(length)));
        if (found != kept.end()) {
            s = found->second;
        } else {
            s = RefString_CreateLen(text, length);
            if (s && RefString_TextInline(s)) {
                s->m_refCount.store(kRefStringSharedCount, std::memory_order_relaxed);
                kept.emplace(std::string_view(s->m_pText, size_t(length)), s);
            }
        }
    }
    return s;
}

bool Code_InImage(const void* p) {
    auto* b = static_cast<const uint8_t*>(p);
    return s_image.base && b >= s_image.base && b < s_image.base + s_image.size;
}

namespace {
void MakeBytecodeRanges() {
    s_bytecodeRanges.clear();
    s_bytecodeRangesMade = true;
    const bool newer = s_image.version >= 15;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.reserve(s_image.entryCount);
    for (uint32_t i = 0; i < s_image.entryCount; ++i) {
        const uint32_t record = ReadU32(s_image.offsets + 4 * uint64_t(i));
        if (record == 0 || !Fits(record, newer ? 20 : 8)) continue;
        const uint8_t* r = s_image.base + record;
        const uint32_t length = ReadU32(r + 4);
        const int64_t at = newer ? int64_t(record) + 12 + int32_t(ReadU32(r + 12)) : int64_t(record) + 8;
        if (at < 0 || length == 0 || !Fits(uint64_t(at), length)) continue;
        ranges.push_back({uint64_t(at), uint64_t(at) + length});
    }
    std::sort(ranges.begin(), ranges.end());
    for (const auto& range : ranges) {
        if (!s_bytecodeRanges.empty() && range.first <= s_bytecodeRanges.back().second)
            s_bytecodeRanges.back().second = std::max(s_bytecodeRanges.back().second, range.second);
        else
            s_bytecodeRanges.push_back(range);
    }
}
}  // namespace

bool Code_BytecodeContains(uint64_t offset, uint64_t size) {
    if (!s_bytecodeRangesMade) MakeBytecodeRanges();
    if (offset + size < offset) return false;
    // The last stretch starting at or before the offset is the only one that can hold it.
    auto it = std::upper_bound(s_bytecodeRanges.begin(), s_bytecodeRanges.end(),
                               std::make_pair(offset, UINT64_MAX));
    if (it == s_bytecodeRanges.begin()) return false;
    --it;
    return offset >= it->first && offset + size <= it->second;
}

void Code_FailLoad(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    bool shown = false;
    try {
        RaiseRuntimeError("Error on load\n%s", text);
    } catch (const KQTXLException& error) {
        char* report = UncaughtExceptionText(&error.m_value);
        ShowRuntimeError(report);
        MemFree(report);
        shown = true;
    }
    // Suppressed errors do not throw; the reason still has to reach the user.
    if (!shown) ReleaseConsole_WriteWhole("Error on load\n", text);
    VM_ExitProcess(1);
}

// ---- list and table ----

CCode* Code_ListHead() { return s_listHead; }
int32_t Code_ListCount() { return s_listCount; }

int32_t Code_Add(int32_t codeIndex, int32_t kindSelector) {
    if (s_tableCount == s_tableCapacity) {
        int32_t capacity = s_tableCapacity == 0 ? int32_t(s_image.entryCount) : (s_tableCapacity * 3 + 1) / 2;
        if (capacity <= s_tableCount) capacity = s_tableCount + 1;
        auto* grown = static_cast<CCode**>(Code_Realloc(s_table, size_t(capacity) * sizeof(CCode*)));
        if (!grown) return -1;
        s_table = grown;
        s_tableCapacity = capacity;
    }
    CCode* code = nullptr;
    if (s_image.hasCode && codeIndex != -1) code = new CCode(uint32_t(codeIndex), kindSelector);
    s_table[s_tableCount] = code;
    return s_tableCount++;
}

CCode* Code_Get(int32_t tableIndex) {
    return tableIndex >= 0 && tableIndex < s_tableCount ? s_table[tableIndex] : nullptr;
}

int32_t Code_TableCount() { return s_tableCount; }

void Code_FreeTable() {
    for (int32_t i = 0; i < s_tableCount; ++i) delete s_table[i];
    Code_Free(s_table);
    s_table = nullptr;
    s_tableCount = 0;
    s_tableCapacity = 0;
}

// ---- memory ----

void* Code_Alloc(size_t size) { return MemAlloc(size, MEM_SITE, true); }
void* Code_Realloc(void* block, size_t size) { return MemRealloc(block, size, MEM_SITE); }
void Code_Free(void* block) {
    if (block) MemFree(block);
}
void VM_Free(void* block) {
    if (block) MemFree(block);
}
void CodeMain_Shutdown() {}
