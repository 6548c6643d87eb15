/*
 * Numbers texts in the order they arrive and ties each number to a label at the text's first
 * character. The texts and their labels are parallel vectors, and a map leads from a text back to
 * its index. References may be written before or after the body, but the text itself must be
 * interned before WriteBody runs.
 */
#include "gamepack/StringTable.h"

#include "gamepack/Error.h"

namespace gamepack {

uint32_t StringTable::Intern(std::string_view text) {
    std::string key(text);
    auto it = m_index.find(key);
    if (it != m_index.end()) return it->second;
    if (m_written) throw Error("string \"" + key + "\" is used after the string table was written");
    uint32_t index = uint32_t(m_texts.size());
    m_texts.push_back(key);
    m_index.emplace(std::move(key), index);
    // Keeps the labels in step with the texts; the real label needs a writer, which Intern does
    // not have.
    m_textLabels.push_back(ByteWriter::kNone);
    return index;
}

ByteWriter::Label StringTable::TextLabel(ByteWriter& out, uint32_t index) {
    // Labels are positions in one particular file; mixing writers would point into the wrong one.
    if (m_labelOwner && m_labelOwner != &out) throw Error("one string table serves one file");
    m_labelOwner = &out;
    if (m_textLabels[index] == ByteWriter::kNone)
        m_textLabels[index] = out.NewLabel("string \"" + m_texts[index] + "\"");
    return m_textLabels[index];
}

void StringTable::WriteTextOffset(ByteWriter& out, std::string_view text) {
    out.Offset(TextLabel(out, Intern(text)));
}

void StringTable::WriteBody(ByteWriter& out) {
    if (m_written) throw Error("the string table is written twice");
    m_written = true;
    std::vector<ByteWriter::Label> entries;
    for (uint32_t i = 0; i < Count(); ++i)
        entries.push_back(out.NewLabel("string entry " + std::to_string(i)));
    out.OffsetList(entries);
    for (uint32_t i = 0; i < Count(); ++i) {
        out.Bind(entries[i]);
        out.U32(uint32_t(m_texts[i].size()));
        // A text named so far by index alone gets its label here.
        out.Bind(TextLabel(out, i));
        out.Append(m_texts[i].data(), m_texts[i].size());
        out.U8(0);
    }
}

}  // namespace gamepack
