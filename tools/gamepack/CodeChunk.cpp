/*
 * Writes the chunks that hold bytecode and those that refer to it, plus a separate debug file. The
 * order matters: WriteCodeChunk places the assembled blocks and returns their file positions, the
 * Collect functions add these to the operand positions in each Assembly, and WriteVariChunk and
 * WriteFuncChunk then link the operands by patching code words already in the buffer. Each link is
 * the distance from one operand to the next, and the chunk's record holds the start of the chain
 * and its length.
 */
#include "gamepack/CodeChunk.h"

#include "gamepack/Error.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "vm/VM_Opcodes.h"

namespace gamepack {

// Returns, for each block name, every position its bytes were written at. From version 15 on,
// entries naming the same block share one copy, so there is one position. Before that each entry
// carries its own copy, so a block used by two entries has two. All entries are checked before the
// chunk is begun.
std::map<std::string, std::vector<uint32_t>> WriteCodeChunk(FormWriter& form, const std::vector<CodeEntry>& entries,
                                                             const std::map<std::string, std::vector<uint8_t>>& blocks,
                                                             uint32_t bytecodeVersion) {
    const bool newer = bytecodeVersion >= 15;
    for (const CodeEntry& e : entries) {
        auto it = blocks.find(e.block);
        if (it == blocks.end()) throw Error("code entry '" + e.name + "' names no block '" + e.block + "'");
        // Arguments and flags share one 16-bit field, 13 bits for the first and 3 for the second.
        if (e.arguments > 0x1FFF) throw Error("code entry '" + e.name + "': more than 8191 arguments");
        if (e.flags > 7) throw Error("code entry '" + e.name + "': flags are three bits");
        if (!newer && (e.startOffset || e.locals || e.arguments || e.flags))
            throw Error("code entry '" + e.name + "': the older layout has no start offset, locals, arguments or flags");
        // A start offset equal to the block size is accepted.
        if (e.startOffset > it->second.size())
            throw Error("code entry '" + e.name + "': start offset past the end of its block");
    }

    std::map<std::string, std::vector<uint32_t>> placements;
    form.BeginChunk("CODE");
    ByteWriter& out = form.Out();
    std::vector<ByteWriter::Label> records;
    for (size_t i = 0; i < entries.size(); ++i) records.push_back(out.NewLabel("code entry " + std::to_string(i)));
    out.OffsetList(records);

    auto name = [&](const CodeEntry& e) {
        if (e.name.empty()) out.U32(0);
        else form.StringOffset(e.name);
    };

    if (newer) {
        // Blocks follow the records, each once, in order of first use.
        std::vector<std::string> order;
        std::map<std::string, uint32_t> at;
        // Block positions are worked out before any record is written, because records hold the
        // distance to their block. A record is 20 bytes: name, size, two 16-bit fields, distance
        // and start offset. This must change together with the fields written below.
        uint32_t position = out.Position() + 20 * uint32_t(entries.size());
        for (const CodeEntry& e : entries) {
            if (at.count(e.block)) continue;
            // Rounds up to a multiple of 4, as AlignTo does when the blocks are written: 101
            // becomes 104.
            position = (position + 3) & ~3u;
            at[e.block] = position;
            order.push_back(e.block);
            position += uint32_t(blocks.at(e.block).size());
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntry& e = entries[i];
            out.Bind(records[i]);
            name(e);
            out.U32(uint32_t(blocks.at(e.block).size()));
            out.U16(e.locals);
            // Flags sit in the top three bits: 2 arguments with flags 4 give 0x8002.
            out.U16(uint16_t(e.arguments | (uint16_t(e.flags) << 13)));
            // The distance counts from this field itself, whose position is read before it is
            // written. For a single record at 100 the field is at 112 and the block at 120, giving
            // 8.
            out.I32(int32_t(int64_t(at[e.block]) - int64_t(out.Position())));
            out.U32(e.startOffset);
        }
        for (const std::string& block : order) {
            out.AlignTo(4);
            // Guards the distances already written, which would be wrong if a block landed
            // anywhere but its planned position.
            if (out.Position() != at[block]) throw Error("code block layout mismatch");
            placements[block].push_back(out.Position());
            out.Append(blocks.at(block));
        }
    } else {
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntry& e = entries[i];
            // In the older layout the code follows the size word directly inside the record, so no
            // distance is stored and the padding comes before the next record.
            out.AlignTo(4);
            out.Bind(records[i]);
            name(e);
            out.U32(uint32_t(blocks.at(e.block).size()));
            placements[e.block].push_back(out.Position());
            out.Append(blocks.at(e.block));
        }
    }
    form.EndChunk();
    return placements;
}

// Builds a complete file of its own, with its own FormWriter and thus its own offsets. Entries
// without a line table or source get offset 0, so the position in each list still matches the
// entry's index.
std::vector<uint8_t> BuildDebugInfoFile(const std::vector<CodeDebugInfo>& entries) {
    FormWriter form;
    ByteWriter& out = form.Out();
    const uint32_t count = uint32_t(entries.size());

    // DBGI: one record index per entry (entry i uses record i), then the record offsets.
    form.BeginChunk("DBGI");
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i) out.U32(i);
    std::vector<ByteWriter::Label> records;
    for (uint32_t i = 0; i < count; ++i)
        records.push_back(entries[i].hasLineTable ? out.NewLabel("line table " + std::to_string(i)) : ByteWriter::kNone);
    out.OffsetList(records);
    for (uint32_t i = 0; i < count; ++i) {
        if (!entries[i].hasLineTable) continue;
        out.Bind(records[i]);
        // Counts numbers rather than pairs: three line entries give 6.
        out.U32(uint32_t(entries[i].lines.size() * 2));
        for (const auto& [offset, position] : entries[i].lines) {
            out.I32(offset);
            out.I32(position);
        }
    }
    form.EndChunk();

    // SCPT: count, per entry the position of a word holding the text's position (0 = none);
    // texts are {u32 length, bytes, 0} and the position names the first character.
    form.BeginChunk("SCPT");
    out.U32(count);
    std::vector<ByteWriter::Label> slots, texts;
    // Two levels of labels are needed: the list points at a slot, and the slot points at the text.
    // The slots are all written before the first text.
    for (uint32_t i = 0; i < count; ++i) {
        slots.push_back(entries[i].source ? out.NewLabel("source slot " + std::to_string(i)) : ByteWriter::kNone);
        texts.push_back(entries[i].source ? out.NewLabel("source text " + std::to_string(i)) : ByteWriter::kNone);
        out.Offset(slots.back());
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!entries[i].source) continue;
        out.Bind(slots[i]);
        out.Offset(texts[i]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!entries[i].source) continue;
        const std::string& text = *entries[i].source;
        out.U32(uint32_t(text.size()));
        // Bound after the length, so that the offset names the first character. The length leaves
        // out the closing zero.
        out.Bind(texts[i]);
        out.Append(text.data(), text.size());
        out.U8(0);
        out.AlignTo(4);
    }
    form.EndChunk();

    form.BeginChunk("INST");
    out.U32(0);
    form.EndChunk();
    return form.Finish();
}

// ---- variable and function references ----

namespace {

uint32_t WordAt(const ByteWriter& out, uint32_t position) {
    if (uint64_t(position) + 4 > out.Position())
        throw Error("an occurrence at " + std::to_string(position) + " lies past the code written so far");
    uint32_t word;
    std::memcpy(&word, out.Bytes().data() + position, 4);
    return word;
}

// Reversed puts the highest position first, which makes the distances between neighbours negative.
std::vector<uint32_t> Ordered(std::vector<uint32_t> positions, ChainOrder order) {
    std::sort(positions.begin(), positions.end());
    if (order == ChainOrder::Reversed) std::reverse(positions.begin(), positions.end());
    return positions;
}

// Merges the uses of all placed blocks into one record per key and turns block-relative operands
// into file positions. Records follow the map's order of block names, then first use within a
// block, which need not be the order of the code in the file.
template <typename Use, typename Record, typename Key>
std::vector<Record> Collect(const std::map<std::string, Assembly>& code,
                            const std::map<std::string, std::vector<uint32_t>>& placements,
                            const std::vector<Use> Assembly::*uses, Key key) {
    std::vector<Record> records;
    std::map<decltype(key(std::declval<const Use&>())), size_t> at;
    for (const auto& [block, assembly] : code) {
        auto placed = placements.find(block);
        // A block that no code entry placed has no bytes in the file, so its uses are left out,
        // and a name used only there gets no record.
        if (placed == placements.end()) continue;
        for (const Use& use : assembly.*uses) {
            auto [it, fresh] = at.emplace(key(use), records.size());
            if (fresh) {
                Record record;
                record.name = use.name;
                if constexpr (std::is_same_v<Record, VariableRecord>) record.kind = use.kind;
                records.push_back(record);
            }
            // Every copy of the block has operands of its own: operand 8 in a block placed at 100
            // and 200 adds 108 and 208.
            for (uint32_t base : placed->second)
                for (uint32_t operand : use.operands) records[it->second].operands.push_back(base + operand);
        }
    }
    for (Record& record : records) std::sort(record.operands.begin(), record.operands.end());
    return records;
}

}  // namespace

std::vector<VariableRecord> CollectVariables(const std::map<std::string, Assembly>& code,
                                             const std::map<std::string, std::vector<uint32_t>>& placements) {
    // The instance kind is part of the key, so one name used with two kinds yields two records.
    // The compilerId is not set here.
    return Collect<VariableUse, VariableRecord>(code, placements, &Assembly::variables,
                                                [](const VariableUse& u) { return std::make_pair(u.name, u.kind); });
}

std::vector<FunctionRecord> CollectFunctions(const std::map<std::string, Assembly>& code,
                                             const std::map<std::string, std::vector<uint32_t>>& placements) {
    return Collect<FunctionUse, FunctionRecord>(code, placements, &Assembly::functions,
                                                [](const FunctionUse& u) { return u.name; });
}

// The code must already be in the buffer, because the links are patched into its operand words.
// The low bits of such a word take the distance and the bits above them keep the flags.
void WriteVariChunk(FormWriter& form, const std::vector<VariableRecord>& records, uint32_t version,
                    const VariableHeaderValues& header, ChainOrder order) {
    ByteWriter& out = form.Out();
    const uint32_t bits = vm::VarChainBits(version);
    const uint32_t distanceMask = (1u << bits) - 1;
    // Distances are signed, so half the range goes each way: with 29 bits they run from -268435456
    // to 268435455.
    const int64_t limit = int64_t(1) << (bits - 1);
    std::vector<std::vector<uint32_t>> chains;
    // Link first (every check before a byte of the chunk is written).
    for (const VariableRecord& record : records) {
        std::vector<uint32_t> chain = Ordered(record.operands, order);
        for (uint32_t operand : chain) {
            if (operand < 4) throw Error("variable '" + record.name + "': an operand without its instruction word");
            const uint32_t word = WordAt(out, operand);
            // Distance bits are still zero in an unlinked operand. Anything else means another
            // record has already linked this word, and patching it again would break that chain.
            if (word & distanceMask) throw Error("variable '" + record.name + "': operand at " + std::to_string(operand) + " is linked twice");
            if (bits == 29 && (word & vm::kVarCreateArray))
                throw Error("variable '" + record.name + "': bit 28 ('*') has no room before format 15");
        }
        // Operands at 100, 140 and 220 store 40 and 80; in reversed order they store -80 and -40,
        // cut to the field's width. The last operand keeps distance 0, so the end of a chain is
        // known from the record's count.
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const int64_t distance = int64_t(chain[i + 1]) - int64_t(chain[i]);
            if (distance < -limit || distance >= limit) throw Error("variable '" + record.name + "': distance too wide");
            const uint32_t word = WordAt(out, chain[i]);
            out.PatchU32(chain[i], (word & ~distanceMask) | (uint32_t(distance) & distanceMask));
        }
        chains.push_back(std::move(chain));
    }
    form.BeginChunk("VARI");
    if (version >= 15) {
        out.U32(header.globalCount);
        out.U32(header.instanceSlotCount);
        out.U32(header.maxLocalCount);
    }
    for (size_t r = 0; r < records.size(); ++r) {
        const VariableRecord& record = records[r];
        if (record.name.empty()) out.U32(0);
        else form.StringOffset(record.name);
        if (version >= 15) {
            out.I32(record.kind);
            out.I32(record.compilerId);
        }
        out.U32(uint32_t(chains[r].size()));
        // The record names the instruction word just before the first operand, so an operand at
        // 108 is stored as 104. The check for operands below 4 keeps this from wrapping. An unused
        // variable stores 0.
        out.U32(chains[r].empty() ? 0 : chains[r].front() - 4);  // the instruction word
    }
    form.EndChunk();
}

// Links like WriteVariChunk, but the distance fills the whole operand word, so the word must be 0
// beforehand and there are no flags to keep.
void WriteFuncChunk(FormWriter& form, const std::vector<FunctionRecord>& records, uint32_t version, ChainOrder order) {
    ByteWriter& out = form.Out();
    const bool newer = version >= 15;
    std::vector<std::vector<uint32_t>> chains;
    for (const FunctionRecord& record : records) {
        std::vector<uint32_t> chain = Ordered(record.operands, order);
        for (uint32_t operand : chain) {
            if (WordAt(out, operand) != 0)
                throw Error("function '" + record.name + "': operand at " + std::to_string(operand) + " is linked twice");
            if (!newer && operand < 4) throw Error("function '" + record.name + "': an operand without its call");
        }
        // A step from 300 back to 260 is stored as -40, or 0xFFFFFFD8. The last operand stays 0.
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            out.PatchU32(chain[i], uint32_t(int32_t(int64_t(chain[i + 1]) - int64_t(chain[i]))));
        chains.push_back(std::move(chain));
    }
    form.BeginChunk("FUNC");
    if (newer) out.U32(uint32_t(records.size()));
    for (size_t r = 0; r < records.size(); ++r) {
        form.StringOffset(records[r].name);
        out.U32(uint32_t(chains[r].size()));
        // From version 15 on the chain starts at the operand itself, before that at the word in
        // front of it, which is why only the older format rejects operands below 4.
        out.U32(chains[r].empty() ? 0 : chains[r].front() - (newer ? 0 : 4));
    }
    form.EndChunk();
}

// An empty script keeps its place in the list with offset 0 and has no record, so later scripts
// keep their indexes.
void WriteScriptChunk(FormWriter& form, const std::vector<ScriptRecord>& scripts) {
    ByteWriter& out = form.Out();
    form.BeginChunk("SCPT");
    std::vector<ByteWriter::Label> labels;
    for (size_t i = 0; i < scripts.size(); ++i)
        labels.push_back(scripts[i].empty ? ByteWriter::kNone : out.NewLabel("script " + std::to_string(i)));
    out.OffsetList(labels);
    for (size_t i = 0; i < scripts.size(); ++i) {
        const ScriptRecord& script = scripts[i];
        if (script.empty) continue;
        out.Bind(labels[i]);
        form.StringOffset(script.name);
        // The same word holds either the offset of the script's text or its code index; the text
        // wins when present.
        if (script.text) form.StringOffset(*script.text);
        else out.U32(script.codeIndex);
    }
    form.EndChunk();
}

void WriteGlobChunk(FormWriter& form, const std::vector<uint32_t>& codeIndexes) {
    ByteWriter& out = form.Out();
    form.BeginChunk("GLOB");
    out.U32(uint32_t(codeIndexes.size()));
    for (uint32_t index : codeIndexes) out.U32(index);
    form.EndChunk();
}

}  // namespace gamepack
