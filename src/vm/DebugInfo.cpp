// The debug-information file's chunks ("DBGI" line tables, "SCPT" source texts) and the line
// lookups over them. Every offset read from the file is checked before use: the file comes from
// outside and a bad one must only lose its information.
#include "vm/DebugInfo.h"

#include "platform/Bytes.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"

namespace {

// Where the tables lie in the caller's bytes. Nothing is copied, so those bytes must outlive their
// use here, until DebugFile_Clear or the next DebugFile_Set. A null table pointer means its chunk
// was not met, and the lookups then return null.
struct DebugFile {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    uint32_t entryCount = 0;          // DBGI: one record index per code entry
    const uint8_t* recordIndices = nullptr;
    uint32_t recordCount = 0;
    const uint8_t* recordOffsets = nullptr;
    uint32_t textCount = 0;           // SCPT: per code entry a position of a text position
    const uint8_t* textTable = nullptr;
    uint32_t instanceCount = 0;       // INST: per placed instance the offset of its entry
    const uint8_t* instanceTable = nullptr;
} s_file;

// Subtracting only after offset is known to be within the file keeps the test free of wrap-around,
// which offset + length would not be.
bool Fits(uint64_t offset, uint64_t length) { return offset <= s_file.size && length <= s_file.size - offset; }

// Source texts are keyed by address; the hash drops the low byte, which allocations share.
struct SourceTextKey {
    static uint32_t Hash(const char* k) { return uint32_t((reinterpret_cast<uintptr_t>(k) >> 8) + 1) & 0x7FFFFFFFu; }
    // Equal texts at two addresses get a table each, and a text changed in place would keep its
    // old table until the cache is cleared.
    static bool Equals(const char* a, const char* b) { return a == b; }
};
CHashTable<const char*, SourceLines*, SourceTextKey>* s_cache = nullptr;

// Holds the result of DebugInfo_GetSourceLine, so each call overwrites the line returned by the
// one before.
char s_lineBuffer[256];

const char kUnknownSourceLine[] = "<unknown source line>";

}  // namespace

// ---- the file ----

bool DebugFile_Set(const uint8_t* bytes, size_t size) {
    // Clearing first means a rejected file also drops the previous one, and its cached line tables
    // go with it.
    DebugFile_Clear();
    if (!bytes || size < 8 || std::memcmp(bytes, "FORM", 4) != 0) return false;
    DebugFile file;
    file.bytes = bytes;
    file.size = size;
    s_file = file;
    // The walk ends at the shorter of the real size and the size the header states. The sum is
    // made in 64 bits so that a stated size near 4 GB cannot wrap to a small end.
    uint64_t end = std::min<uint64_t>(size, uint64_t(ReadU32(bytes + 4)) + 8);
    uint64_t at = 8;
    bool ok = true;
    while (at + 8 <= end) {
        const uint8_t* chunk = bytes + at;
        uint32_t chunkSize = ReadU32(chunk + 4);
        // The loop condition guarantees the 8 header bytes, so the subtraction cannot go below
        // zero. One chunk that overruns the end rejects the whole file.
        if (chunkSize > end - at - 8) {
            ok = false;
            break;
        }
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "DBGI", 4) == 0) {
            uint32_t m = chunkSize >= 4 ? ReadU32(body) : 0;
            // The body is a count m, m record indices, a count n, then n record offsets. With m =
            // 3 the indices fill bytes 4 to 15, n is at 16 and the offsets start at 20. The 64-bit
            // sums keep a huge count from passing the size check by overflow.
            uint64_t afterIndices = 4 + uint64_t(m) * 4;
            if (afterIndices + 4 > chunkSize) {
                ok = false;
                break;
            }
            uint32_t n = ReadU32(body + afterIndices);
            if (afterIndices + 4 + uint64_t(n) * 4 > chunkSize) {
                ok = false;
                break;
            }
            s_file.entryCount = m;
            s_file.recordIndices = body + 4;
            s_file.recordCount = n;
            s_file.recordOffsets = body + afterIndices + 4;
        } else if (std::memcmp(chunk, "SCPT", 4) == 0 || std::memcmp(chunk, "INST", 4) == 0) {
            // A count and that many words.
            uint32_t count = chunkSize >= 4 ? ReadU32(body) : 0;
            // A body shorter than 4 bytes was given count 0 above and still fails here, since 4
            // exceeds its size.
            if (4 + uint64_t(count) * 4 > chunkSize) {
                ok = false;
                break;
            }
            const bool texts = chunk[0] == 'S';
            (texts ? s_file.textCount : s_file.instanceCount) = count;
            (texts ? s_file.textTable : s_file.instanceTable) = body + 4;
        }
        at += 8 + uint64_t(chunkSize);
    }
    // Tables accepted before the bad chunk are dropped too: a file is kept whole or not at all.
    if (!ok) DebugFile_Clear();
    return ok;
}

void DebugFile_Clear() {
    s_file = DebugFile{};
    // The tables are keyed by text address: a later file may hold other texts at the same ones.
    if (s_cache) {
        for (auto& slot : *s_cache) SourceLines_Free(slot.value);
        s_cache->Clear();
    }
}
bool DebugFile_Present() { return s_file.bytes != nullptr; }

const uint8_t* DebugFile_Bytes(size_t* size) {
    *size = s_file.bytes ? s_file.size : 0;
    return s_file.bytes;
}

// Follows two offsets: the table gives the entry's place in the file, and the entry's first word
// gives the name's. The returned text lies in the file's bytes and is not the caller's to free.
const char* DebugFile_InstanceName(uint32_t j) {
    if (!s_file.instanceTable || j >= s_file.instanceCount) return nullptr;
    const uint32_t entry = ReadU32(s_file.instanceTable + 4 * uint64_t(j));
    if (!Fits(entry, 4)) return nullptr;
    const uint32_t name = ReadU32(s_file.bytes + entry);
    if (name == 0 || !Fits(name, 1)) return nullptr;
    // The name must end inside the file.
    const void* end = std::memchr(s_file.bytes + name, 0, s_file.size - name);
    return end ? reinterpret_cast<const char*>(s_file.bytes + name) : nullptr;
}

// Goes from code index to record index to record offset, so several code entries may share one
// record. The record starts with its word count; the result points past it, and words stays 0 on
// each null return.
const uint8_t* DebugFile_GetLineRecord(uint32_t codeIndex, uint32_t* words) {
    *words = 0;
    if (!s_file.recordIndices || codeIndex >= s_file.entryCount) return nullptr;
    uint32_t record = ReadU32(s_file.recordIndices + 4 * codeIndex);
    if (record >= s_file.recordCount) return nullptr;
    uint32_t offset = ReadU32(s_file.recordOffsets + 4 * record);
    // The records are read as arrays of word pairs: one off a word boundary is no record.
    if (offset == 0 || (offset & 3) != 0 || !Fits(offset, 4)) return nullptr;
    uint32_t count = ReadU32(s_file.bytes + offset);
    // The count is capped as well as fitted: 0x1FFFFFFF words are 0x7FFFFFFC bytes, which still
    // fits a signed 32-bit size such as VMBuffer's m_size.
    if (!Fits(uint64_t(offset) + 4, uint64_t(count) * 4) || count > 0x1FFFFFFF) return nullptr;
    *words = count;
    return s_file.bytes + offset + 4;
}

const char* DebugFile_GetSourceText(uint32_t codeIndex) {
    if (!s_file.textTable || codeIndex >= s_file.textCount) return nullptr;
    // The table's word is not the text's offset but the place of a word that holds it, so both
    // steps are checked.
    uint32_t at = ReadU32(s_file.textTable + 4 * codeIndex);
    if (at == 0 || !Fits(at, 4)) return nullptr;
    uint32_t textAt = ReadU32(s_file.bytes + at);
    if (textAt == 0 || textAt >= s_file.size) return nullptr;
    const char* text = reinterpret_cast<const char*>(s_file.bytes + textAt);
    return std::memchr(text, 0, s_file.size - textAt) ? text : nullptr;
}

// ---- lookups ----

const LineTableEntry* DebugInfo_FindEntry(const VMBuffer* lineTable, int32_t codeOffset) {
    if (!lineTable || !lineTable->m_code) return nullptr;
    auto* entries = reinterpret_cast<const LineTableEntry*>(lineTable->m_code);
    int32_t count = lineTable->m_size / 8;
    const LineTableEntry* found = nullptr;
    // Entries must be in ascending code offset, because the scan stops at the first larger one.
    // With offsets 0, 8 and 20, code offset 12 finds the entry at 8. An offset before the first
    // entry finds none.
    for (int32_t i = 0; i < count && entries[i].codeOffset <= codeOffset; ++i) found = &entries[i];
    return found;
}

// Makes two passes: one counts newlines to size the array, the other fills it. Positions count
// decoded characters, not bytes. The caller owns the result and releases it with SourceLines_Free,
// unless it came through SourceLines_Get, whose cache owns it.
SourceLines* SourceLines_Build(const char* text) {
    int32_t newlines = 0;
    for (const char* p = text; *p;) {
        if (Utf8_DecodeChar(&p) == '\n') ++newlines;
    }
    auto* lines = static_cast<SourceLines*>(MemAlloc(sizeof(SourceLines), MEM_SITE, true));
    // One entry for the first line, one for each newline and one closing entry.
    lines->entries = static_cast<SourceLineEntry*>(MemAlloc(sizeof(SourceLineEntry) * size_t(newlines + 2), MEM_SITE, true));
    lines->byteLength = int64_t(std::strlen(text));
    lines->lineCount = newlines + 1;
    int32_t n = 0;
    lines->entries[n++] = SourceLineEntry{0, 1, nullptr};
    int32_t index = 0;
    int32_t line = 1;
    char* fileName = nullptr;
    for (const char* p = text; *p; ++index) {
        if (Utf8_DecodeChar(&p) != '\n') continue;
        // One character may stand between the newline and the directive (the compiler's marker).
        const char* directive = p;
        if (*directive) Utf8_DecodeChar(&directive);
        if (std::strncmp(directive, "#line ", 6) == 0) {
            const char* name = directive + 6;
            const char* nameEnd = name;
            while (*nameEnd && *nameEnd != ' ' && *nameEnd != '\t' && *nameEnd != '\r' && *nameEnd != '\n') ++nameEnd;
            const char* number = nameEnd;
            while (*number == ' ' || *number == '\t') ++number;
            fileName = static_cast<char*>(MemAlloc(size_t(nameEnd - name) + 1, MEM_SITE, false));
            std::memcpy(fileName, name, size_t(nameEnd - name));
            fileName[nameEnd - name] = 0;
            line = int32_t(std::strtol(number, nullptr, 10)) - 1;
        }
        ++line;
        lines->entries[n++] = SourceLineEntry{index, line, fileName};
    }
    // The closing entry holds the text's character count, giving the last line an upper bound.
    // "a\nb" yields indexes 0, 1 and 3 with lineCount 2. Its file name stays null, as the last
    // real entry already carries it.
    lines->entries[n] = SourceLineEntry{index, line, nullptr};
    return lines;
}

void SourceLines_Free(SourceLines* lines) {
    if (!lines) return;
    // Names are shared by the entries that follow a directive: free each distinct one once.
    char* last = nullptr;
    // Comparing with the last name alone is enough, since entries sharing a name are consecutive.
    for (int32_t i = 0; i <= lines->lineCount; ++i) {
        char* name = lines->entries[i].fileName;
        if (name && name != last) MemFree(name);
        if (name) last = name;
    }
    MemFree(lines->entries);
    MemFree(lines);
}

// Builds the table on the first request for an address and keeps it. The result belongs to the
// cache and is valid until DebugFile_Clear, so callers must not hold it across a change of file.
const SourceLines* SourceLines_Get(const char* text) {
    if (!text) return nullptr;
    if (!s_cache) s_cache = new CHashTable<const char*, SourceLines*, SourceTextKey>(128);
    if (SourceLines** found = s_cache->FindValue(text)) return *found;
    SourceLines* lines = SourceLines_Build(text);
    s_cache->Insert(text, lines);
    return lines;
}

int32_t SourceLinesCache_Count() { return s_cache ? int32_t(s_cache->Count()) : 0; }

int32_t DebugInfo_GetLine(const LineTableEntry* entry, const char* sourceText, char** fileName) {
    if (!entry || !sourceText) return -1;
    const SourceLines* lines = SourceLines_Get(sourceText);
    const int32_t position = entry->sourcePosition;
    int32_t lo = 0, hi = lines->lineCount - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        const SourceLineEntry& e = lines->entries[mid];
        if (position < e.index) {
            hi = mid - 1;
        } else if (position >= lines->entries[mid + 1].index) {
            lo = mid + 1;
        } else {
            // The caller gets a duplicate because the table's own name is freed with the cache.
            // Without a #line name, fileName is left untouched, so the caller should set it
            // beforehand.
            if (fileName && e.fileName) *fileName = DuplicateString(e.fileName);
            return e.line;
        }
    }
    return -1;
}

const char* DebugInfo_GetSourceLine(const LineTableEntry* entry, const char* sourceText) {
    if (!entry || !sourceText) return kUnknownSourceLine;
    const SourceLines* lines = SourceLines_Get(sourceText);
    int32_t total = lines->entries[lines->lineCount].index;
    int32_t position = entry->sourcePosition;
    // A position past the end shows the last line: for "a\nb", 9 becomes 2 and gives "b". An empty
    // text makes this -1, the loop below does not run and the result is an empty string.
    if (position >= total) position = total - 1;
    const char* p = sourceText;
    const char* lineStart = sourceText;
    // Steps by characters, as the stored position counts them; lineStart ends up just after the
    // last newline before the position.
    for (int32_t i = 0; i < position && *p; ++i) {
        if (Utf8_DecodeChar(&p) == '\n') lineStart = p;
    }
    char* out = s_lineBuffer;
    // Leaves one byte for the terminator, so at most 255 bytes of text are written.
    char* const limit = s_lineBuffer + sizeof s_lineBuffer - 1;
    for (p = lineStart; *p;) {
        uint32_t c = Utf8_DecodeChar(&p);
        if (c == '\n') break;
        // The character's UTF-8 length is worked out before encoding, so a long line is cut
        // between characters and never inside one.
        const int32_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (out + bytes > limit) break;
        Utf8_EncodeChar(&out, c);
    }
    *out = 0;
    return s_lineBuffer;
}
