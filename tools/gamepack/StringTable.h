// The game's string table ("STRG"): each distinct text once, in order of first use. Bytecode
// names a string by its index; record fields name it by the file offset of its first character
// (just after the entry's length word). Those offsets are labels of the file being written, so a
// record may point at a string before the table itself is written. Interning after the table was
// written is an Error: the string would have no entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gamepack/ByteWriter.h"

namespace gamepack {

class StringTable {
public:
    uint32_t Intern(std::string_view text);
    uint32_t Count() const { return uint32_t(m_texts.size()); }
    const std::string& At(uint32_t index) const { return m_texts.at(index); }

    // Writes the offset of the text's first character, interning it first.
    void WriteTextOffset(ByteWriter& out, std::string_view text);

    // Writes the chunk body: count, offsets of the entries, then the entries
    // {u32 byte length, bytes, 0}. Only once per file.
    void WriteBody(ByteWriter& out);
    bool Written() const { return m_written; }

private:
    ByteWriter::Label TextLabel(ByteWriter& out, uint32_t index);

    std::vector<std::string> m_texts;
    std::unordered_map<std::string, uint32_t> m_index;
    std::vector<ByteWriter::Label> m_textLabels;  // created on first reference
    const ByteWriter* m_labelOwner = nullptr;
    bool m_written = false;
};

}  // namespace gamepack
