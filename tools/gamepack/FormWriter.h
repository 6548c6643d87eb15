// Writes a whole data file: "FORM", the 32-bit size of everything after it, then chunks
// {4-character tag, 32-bit body size, body}, little-endian. Chunk bodies are written straight into
// the file's one ByteWriter so that every position is already the absolute offset that records
// use; the size words are patched when a chunk ends. The file's string table lives here too, so
// any chunk can refer to a string whichever chunk ends up holding the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamepack/ByteWriter.h"
#include "gamepack/StringTable.h"

namespace gamepack {

class FormWriter {
public:
    FormWriter();

    ByteWriter& Out() { return m_out; }
    StringTable& Strings() { return m_strings; }

    void BeginChunk(std::string_view tag);
    void EndChunk();
    void AddChunk(std::string_view tag, const std::vector<uint8_t>& body);
    void AddStringChunk();  // "STRG" with every string interned so far

    // Offset of a string's first character, for record fields.
    void StringOffset(std::string_view text) { m_strings.WriteTextOffset(m_out, text); }

    // The label of the texture page list's item `index`: the "TPAG" chunk binds it, and any
    // record (a sprite's frame) may point at it, in whichever order the chunks are written.
    ByteWriter::Label PageItemLabel(uint32_t index);

    std::vector<uint8_t> Finish();

private:
    std::vector<ByteWriter::Label> m_pageItems;
    ByteWriter m_out;
    StringTable m_strings;
    bool m_inChunk = false;
    uint32_t m_chunkSizeAt = 0;
    std::string m_chunkTag;
};

}  // namespace gamepack
