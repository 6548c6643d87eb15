#include "gamepack/FormWriter.h"

#include <string>

#include "gamepack/Error.h"

namespace gamepack {

FormWriter::FormWriter() {
    m_out.Tag("FORM");
    m_out.U32(0);  // patched by Finish
}

void FormWriter::BeginChunk(std::string_view tag) {
    if (m_inChunk) throw Error("chunk " + std::string(tag) + " begun inside chunk " + m_chunkTag);
    m_out.Tag(tag);
    m_chunkTag = tag;
    m_chunkSizeAt = m_out.Position();
    m_out.U32(0);
    m_inChunk = true;
}

void FormWriter::EndChunk() {
    if (!m_inChunk) throw Error("chunk ended that was never begun");
    m_out.PatchU32(m_chunkSizeAt, m_out.Position() - m_chunkSizeAt - 4);
    m_inChunk = false;
}

void FormWriter::AddChunk(std::string_view tag, const std::vector<uint8_t>& body) {
    BeginChunk(tag);
    m_out.Append(body);
    EndChunk();
}

void FormWriter::AddStringChunk() {
    BeginChunk("STRG");
    m_strings.WriteBody(m_out);
    EndChunk();
}

ByteWriter::Label FormWriter::PageItemLabel(uint32_t index) {
    while (m_pageItems.size() <= index)
        m_pageItems.push_back(m_out.NewLabel("page item " + std::to_string(m_pageItems.size())));
    return m_pageItems[index];
}

std::vector<uint8_t> FormWriter::Finish() {
    if (m_inChunk) throw Error("chunk " + m_chunkTag + " was never ended");
    m_out.PatchU32(4, m_out.Position() - 8);
    return m_out.Finish();
}

}  // namespace gamepack
