// A growable little-endian byte buffer whose positions are absolute file offsets, because records
// of the data file point at each other by offset from the file start. Offsets of things not yet
// written are labels: writing one leaves a placeholder, binding it fixes its position, and
// Finish() fills every placeholder; a label still unbound then is an Error. Label 0 is "none"
// and writes the offset 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gamepack {

class ByteWriter {
public:
    using Label = uint32_t;
    static constexpr Label kNone = 0;

    // The name only serves error texts about a label that was never bound.
    Label NewLabel(std::string name = {});
    void Bind(Label label);  // at the current position
    void BindAt(Label label, uint32_t position);
    bool IsBound(Label label) const;
    uint32_t PositionOf(Label label) const;

    uint32_t Position() const { return uint32_t(m_bytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    void U8(uint8_t value);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void I32(int32_t value) { U32(uint32_t(value)); }
    void U64(uint64_t value);
    void F32(float value);
    void F64(double value);
    void Append(const void* data, size_t size);
    void Append(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
    void Tag(std::string_view fourChars);
    void Zeros(size_t count);
    void AlignTo(uint32_t alignment);

    void Offset(Label label);                           // 32-bit absolute offset, resolved at Finish
    void OffsetList(const std::vector<Label>& labels);  // count, then that many offsets
    void PatchU32(uint32_t position, uint32_t value);
    uint32_t U32At(uint32_t position) const;

    // Resolves every placeholder; throws Error naming the first label left unbound.
    std::vector<uint8_t> Finish();

private:
    struct LabelState {
        std::string name;
        bool bound = false;
        uint32_t position = 0;
    };
    struct Fixup {
        uint32_t at;
        Label label;
    };

    std::vector<uint8_t> m_bytes;
    std::vector<LabelState> m_labels{LabelState{"none", true, 0}};
    std::vector<Fixup> m_fixups;
};

}  // namespace gamepack
