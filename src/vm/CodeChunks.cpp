#include "vm/CodeChunks.h"

#include "platform/Bytes.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/MappedFile.h"
#include "vm/DataReader.h"
#include "vm/VM_Opcodes.h"

CodeIdList g_GlobalScripts;
CodeIdList g_GameEndScripts;

namespace {

struct Tables {
    uint8_t* image = nullptr;
    uint32_t stringCount = 0;
    const uint8_t* stringOffsets = nullptr;
    bool hasCode = false;
    uint32_t codeCount = 0;
    const uint8_t* codeOffsets = nullptr;
    // The bytecode of every entry as sorted, merged [start, end) ranges of the image.
    std::vector<std::pair<uint64_t, uint64_t>> bytecode;
    uint64_t bytecodeBytes = 0;
} s_tables;

// One occurrence of a variable or function chain: the instruction and operand bytes it stands
// for. The variable chains' occurrences stay until the function chains are checked against them.
struct Occurrence {
    uint64_t start;  // the instruction word
    uint64_t at;     // the occurrence as the chain names it
    const char* name;
};
std::vector<Occurrence> s_occurrences;

// Where an entry's bytecode lies: {image offset, length}. The record must fit in the image.
std::pair<uint64_t, uint32_t> EntryBytecode(const DataReader& chunk, uint32_t record, uint32_t version, uint32_t index) {
    if (version >= 15) {
        const uint8_t* r = chunk.ImageBytes(record, 20, "a code record");
        const uint32_t length = ReadU32(r + 4);
        const int64_t at = int64_t(record) + 12 + int32_t(ReadU32(r + 12));
        if (at < 0 || !chunk.InImage(uint64_t(at), length))
            chunk.Fail("the bytecode of code entry %u (%u bytes at %lld) lies outside the file", index, length,
                       static_cast<long long>(at));
        if (ReadU32(r + 16) > length) chunk.Fail("code entry %u starts beyond its bytecode", index);
        return {uint64_t(at), length};
    }
    const uint8_t* r = chunk.ImageBytes(record, 8, "a code record");
    const uint32_t length = ReadU32(r + 4);
    if (!chunk.InImage(uint64_t(record) + 8, length))
        chunk.Fail("the bytecode of code entry %u (%u bytes) lies outside the file", index, length);
    return {uint64_t(record) + 8, length};
}

void MergeRanges(std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t* total) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto& r : ranges) {
        if (r.first == r.second) continue;
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    *total = 0;
    for (const auto& r : merged) *total += r.second - r.first;
    ranges = std::move(merged);
}

// Walks one occurrence chain read-only. `operandAt` is the operand word's position relative to
// the occurrence; `span` bytes from `spanAt` must be bytecode.
struct ChainShape {
    int32_t operandAt;  // operand word = occurrence + operandAt
    int32_t spanAt;     // the instruction and operand start here, relative to the occurrence
    uint32_t span;
    uint32_t distanceBits;  // 0: the whole word is the distance
};

void CheckChain(const DataReader& chunk, const char* name, uint32_t first, uint32_t count, const ChainShape& shape,
                uint64_t* occurrences) {
    *occurrences += count;
    // Occurrences are distinct instructions with their operands, so there cannot be more of them
    // than the bytecode has room for.
    if (*occurrences > s_tables.bytecodeBytes / shape.span)
        chunk.Fail("the occurrences of %s exceed what the bytecode can hold", name);
    int64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t start = at + shape.spanAt;
        if (start < 0 || !Bytecode_Contains(uint64_t(start), shape.span))
            chunk.Fail("occurrence %u of %s at offset %lld lies outside the bytecode", i, name, static_cast<long long>(at));
        s_occurrences.push_back({uint64_t(start), uint64_t(at), name});
        const uint32_t word = ReadU32(chunk.Image() + at + shape.operandAt);
        if (shape.distanceBits == 0) {
            at += int32_t(word);
        } else {
            const uint32_t bits = shape.distanceBits;
            const uint32_t raw = word & ((1u << bits) - 1);
            at += (raw & (1u << (bits - 1))) ? int64_t(raw) - (int64_t(1) << bits) : int64_t(raw);
        }
    }
}

// The patch passes overwrite each occurrence's operand word after reading the distance from it,
// so every occurrence of every chain must be an instruction of its own: a chain that comes back
// to an occurrence (a distance of 0, any cycle) or meets another chain would read an id as a
// distance and walk to an offset nobody checked.
void CheckOccurrencesDistinct(const DataReader& chunk, uint32_t span) {
    // Stable: of two occurrences at one offset the one met first is named first.
    std::stable_sort(s_occurrences.begin(), s_occurrences.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    for (size_t i = 1; i < s_occurrences.size(); ++i) {
        const Occurrence& before = s_occurrences[i - 1];
        const Occurrence& after = s_occurrences[i];
        if (after.start == before.start && after.name == before.name)
            chunk.Fail("the chain of %s comes back to its occurrence at offset %llu", after.name,
                       static_cast<unsigned long long>(after.at));
        if (after.start - before.start < span)
            chunk.Fail("the occurrences of %s at offset %llu and of %s at offset %llu share an instruction",
                       before.name, static_cast<unsigned long long>(before.at), after.name,
                       static_cast<unsigned long long>(after.at));
    }
}

const char* RecordName(const DataReader& chunk, uint32_t offset) {
    const char* name = chunk.String(offset);
    return name ? name : "<no name>";
}

}  // namespace

void STRG_Keep(const DataReader& chunk) {
    const uint32_t count = chunk.Count(0, 4, "string");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = chunk.U32(4 + 4ull * i);
        const uint32_t length = chunk.ImageU32(entry);
        const uint8_t* text = chunk.ImageBytes(uint64_t(entry) + 4, uint64_t(length) + 1, "a string");
        if (text[length] != 0) chunk.Fail("string %u does not end after its %u bytes", i, length);
    }
    s_tables.image = chunk.Image();
    s_tables.stringCount = count;
    s_tables.stringOffsets = chunk.Body() + 4;
}

void CODE_Keep(const DataReader& chunk, uint32_t version) {
    const uint32_t count = chunk.Count(0, 4, "code entry");
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = chunk.U32(4 + 4ull * i);
        if (record == 0) continue;
        auto [at, length] = EntryBytecode(chunk, record, version, i);
        ranges.push_back({at, at + length});
    }
    MergeRanges(ranges, &s_tables.bytecodeBytes);
    s_occurrences = {};
    // The variable and function passes patch operands all through the bytecode: its pages are
    // made the process's own in one go, before the chain checks read them.
    for (const auto& [from, to] : ranges) OwnMappedPages(chunk.Image() + from, to - from);
    s_tables.image = chunk.Image();
    s_tables.hasCode = true;
    s_tables.codeCount = count;
    s_tables.codeOffsets = chunk.Body() + 4;
    s_tables.bytecode = std::move(ranges);
}

void VARI_Check(const DataReader& chunk, uint32_t version) {
    if (chunk.Size() < 32) return;  // the variable pass empties its tables for such a chunk
    uint64_t occurrences = 0;
    if (version >= 15) {
        const ChainShape shape{4, 0, 8, vm::VarChainBits(version)};
        for (uint64_t at = 12; chunk.Size() - at >= 20; at += 20) {
            const uint32_t nameOffset = chunk.U32(at);
            if (nameOffset == 0) break;
            CheckChain(chunk, RecordName(chunk, nameOffset), chunk.U32(at + 16), chunk.U32(at + 12), shape, &occurrences);
        }
    } else {
        const ChainShape shape{4, 0, 8, vm::VarChainBits(version)};
        for (uint64_t at = 0; chunk.Size() - at >= 12; at += 12) {
            const uint32_t nameOffset = chunk.U32(at);
            if (nameOffset == 0) continue;
            CheckChain(chunk, RecordName(chunk, nameOffset), chunk.U32(at + 8), chunk.U32(at + 4), shape, &occurrences);
        }
    }
    CheckOccurrencesDistinct(chunk, 8);
}

void FUNC_Check(const DataReader& chunk, uint32_t version) {
    uint64_t occurrences = 0;
    if (version >= 15) {
        // The operand word itself is the occurrence; its call instruction is the word before it.
        const ChainShape shape{0, -4, 8, 0};
        const uint32_t count = chunk.Count(0, 12, "function");
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = 4 + 12ull * i;
            CheckChain(chunk, RecordName(chunk, chunk.U32(at)), chunk.U32(at + 8), chunk.U32(at + 4), shape, &occurrences);
        }
    } else {
        const ChainShape shape{4, 0, 8, 0};
        for (uint64_t at = 0; chunk.Size() - at >= 12; at += 12)
            CheckChain(chunk, RecordName(chunk, chunk.U32(at)), chunk.U32(at + 8), chunk.U32(at + 4), shape, &occurrences);
    }
    // Against the variable chains' occurrences too: a call's operand patched as a variable
    // reference first would be read here as a distance.
    CheckOccurrencesDistinct(chunk, 8);
    s_occurrences = {};
}

void SCPT_Check(const DataReader& chunk) {
    const uint32_t count = chunk.Count(0, 4, "script");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = chunk.U32(4 + 4ull * i);
        if (record == 0) continue;
        chunk.ImageBytes(record, 8, "a script record");
        chunk.String(chunk.ImageU32(record));
        if (!s_tables.hasCode) chunk.String(chunk.ImageU32(uint64_t(record) + 4));
    }
}

void CODE_RewriteOldBytecode(const DataReader& chunk, uint32_t version) {
    if (version >= 15) return;
    const uint32_t count = chunk.Count(0, 4, "code entry");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = chunk.U32(4 + 4ull * i);
        if (record == 0) continue;
        auto [at, length] = EntryBytecode(chunk, record, version, i);
        if (length >= 1) vm::RenumberOldCode(chunk.Image() + at, length);
    }
}

int32_t CodeIdList::At(uint32_t i) const { return i < count ? int32_t(ReadU32(ids + 4 * size_t(i))) : -1; }

CodeIdList CodeIdList_Keep(const DataReader& chunk) {
    CodeIdList list;
    list.count = chunk.Count(0, 4, "code id");
    list.ids = chunk.Body() + 4;
    return list;
}

uint32_t StringTable_Count() { return s_tables.stringCount; }

const char* StringTable_Get(uint32_t i) {
    if (i >= s_tables.stringCount) return nullptr;
    return reinterpret_cast<const char*>(s_tables.image + ReadU32(s_tables.stringOffsets + 4 * size_t(i)) + 4);
}

uint32_t CodeTable_Count() { return s_tables.codeCount; }
bool CodeTable_Present() { return s_tables.hasCode; }

bool Bytecode_Contains(uint64_t offset, uint64_t size) {
    const auto& ranges = s_tables.bytecode;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(offset, UINT64_MAX));
    if (it == ranges.begin()) return false;
    --it;
    return offset >= it->first && offset <= it->second && size <= it->second - offset;
}

void CodeChunks_Clear() {
    s_tables = Tables{};
    s_occurrences = {};
    g_GlobalScripts = CodeIdList{};
    g_GameEndScripts = CodeIdList{};
}
