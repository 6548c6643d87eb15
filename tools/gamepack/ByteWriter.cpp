/*
 * Builds the output bytes in memory, with forward references resolved at the end. Offset writes a
 * zero word and notes its position; Bind records where the target landed; Finish joins the two by
 * patching each noted word. Labels are indexes into m_labels, whose entry 0 is the bound "none".
 */
#include "gamepack/ByteWriter.h"

#include <cstring>

#include "gamepack/Error.h"

namespace gamepack {

ByteWriter::Label ByteWriter::NewLabel(std::string name) {
    m_labels.push_back(LabelState{std::move(name), false, 0});
    return Label(m_labels.size() - 1);
}

void ByteWriter::Bind(Label label) { BindAt(label, Position()); }

// Binding is allowed once per label, since a second position would silently redirect every offset
// to it.
void ByteWriter::BindAt(Label label, uint32_t position) {
    if (label == kNone || label >= m_labels.size()) throw Error("binding an invalid label");
    LabelState& state = m_labels[label];
    if (state.bound) throw Error("label '" + state.name + "' bound twice");
    state.bound = true;
    state.position = position;
}

bool ByteWriter::IsBound(Label label) const { return label < m_labels.size() && m_labels[label].bound; }

uint32_t ByteWriter::PositionOf(Label label) const {
    if (!IsBound(label)) throw Error("position of unbound label");
    return m_labels[label].position;
}

void ByteWriter::U8(uint8_t value) { m_bytes.push_back(value); }

void ByteWriter::U16(uint16_t value) {
    U8(uint8_t(value));
    U8(uint8_t(value >> 8));
}

// Lowest byte first whatever the host's order: 0x12345678 becomes 78 56 34 12.
void ByteWriter::U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) U8(uint8_t(value >> shift));
}

void ByteWriter::U64(uint64_t value) {
    U32(uint32_t(value));
    U32(uint32_t(value >> 32));
}

void ByteWriter::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
}

void ByteWriter::F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    U64(bits);
}

void ByteWriter::Append(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void ByteWriter::Tag(std::string_view fourChars) {
    if (fourChars.size() != 4) throw Error("a tag has four characters: '" + std::string(fourChars) + "'");
    Append(fourChars.data(), 4);
}

void ByteWriter::Zeros(size_t count) { m_bytes.resize(m_bytes.size() + count, 0); }

void ByteWriter::AlignTo(uint32_t alignment) {
    if (alignment == 0) return;
    // At position 22 with alignment 4 this adds 2 bytes. The outer remainder turns a full step
    // into 0 when the position is already aligned.
    Zeros((alignment - Position() % alignment) % alignment);
}

void ByteWriter::Offset(Label label) {
    if (label >= m_labels.size()) throw Error("offset to an invalid label");
    // The position is noted before the placeholder word is added, so it points at that word. kNone
    // gets no fixup and stays 0.
    if (label != kNone) m_fixups.push_back(Fixup{Position(), label});
    U32(0);
}

void ByteWriter::OffsetList(const std::vector<Label>& labels) {
    U32(uint32_t(labels.size()));
    for (Label label : labels) Offset(label);
}

void ByteWriter::PatchU32(uint32_t position, uint32_t value) {
    // Widened to 64 bits so that a position near the 32-bit limit cannot wrap and pass the check.
    if (uint64_t(position) + 4 > m_bytes.size()) throw Error("patch outside the written bytes");
    for (int i = 0; i < 4; ++i) m_bytes[position + i] = uint8_t(value >> (8 * i));
}

uint32_t ByteWriter::U32At(uint32_t position) const {
    if (uint64_t(position) + 4 > m_bytes.size()) throw Error("read outside the written bytes");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(m_bytes[position + i]) << (8 * i);
    return value;
}

// The returned bytes are a copy; the buffer and its fixups stay as they are.
std::vector<uint8_t> ByteWriter::Finish() {
    for (const Fixup& fixup : m_fixups) {
        const LabelState& state = m_labels[fixup.label];
        if (!state.bound) throw Error("'" + state.name + "' is referenced but was never written");
        PatchU32(fixup.at, state.position);
    }
    return m_bytes;
}

}  // namespace gamepack
