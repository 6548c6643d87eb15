#include "gamepack/CodeChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

std::map<std::string, std::vector<uint32_t>> WriteCodeChunk(FormWriter& form, const std::vector<CodeEntry>& entries,
                                                             const std::map<std::string, std::vector<uint8_t>>& blocks,
                                                             uint32_t bytecodeVersion) {
    const bool newer = bytecodeVersion >= 15;
    for (const CodeEntry& e : entries) {
        auto it = blocks.find(e.block);
        if (it == blocks.end()) throw Error("code entry '" + e.name + "' names no block '" + e.block + "'");
        if (e.arguments > 0x1FFF) throw Error("code entry '" + e.name + "': more than 8191 arguments");
        if (e.flags > 7) throw Error("code entry '" + e.name + "': flags are three bits");
        if (!newer && (e.startOffset || e.locals || e.arguments || e.flags))
            throw Error("code entry '" + e.name + "': the older layout has no start offset, locals, arguments or flags");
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
        uint32_t position = out.Position() + 20 * uint32_t(entries.size());
        for (const CodeEntry& e : entries) {
            if (at.count(e.block)) continue;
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
            out.U16(uint16_t(e.arguments | (uint16_t(e.flags) << 13)));
            out.I32(int32_t(int64_t(at[e.block]) - int64_t(out.Position())));
            out.U32(e.startOffset);
        }
        for (const std::string& block : order) {
            out.AlignTo(4);
            if (out.Position() != at[block]) throw Error("code block layout mismatch");
            placements[block].push_back(out.Position());
            out.Append(blocks.at(block));
        }
    } else {
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntry& e = entries[i];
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

}  // namespace gamepack
