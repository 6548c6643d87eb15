// A deliberately separate, minimal reader of the FORM container for the tests: it walks chunks
// by their size words only, so a writer bug cannot be hidden by sharing code with the writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ChunkView {
    std::string tag;
    uint32_t body;  // file offset of the body
    uint32_t size;
};

inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, uint32_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes.at(at + i)) << (8 * i);
    return v;
}

inline float ReadF32(const std::vector<uint8_t>& bytes, uint32_t at) {
    const uint32_t bits = ReadU32(bytes, at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Empty when the container is malformed (bad magic, size word, or a chunk past the end).
inline std::vector<ChunkView> WalkChunks(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "FORM", 4) != 0 ||
        ReadU32(bytes, 4) != bytes.size() - 8)
        return {};
    std::vector<ChunkView> chunks;
    uint32_t at = 8;
    while (at < bytes.size()) {
        if (at + 8 > bytes.size()) return {};
        ChunkView chunk{std::string(bytes.begin() + at, bytes.begin() + at + 4), at + 8,
                        ReadU32(bytes, at + 4)};
        if (uint64_t(chunk.body) + chunk.size > bytes.size()) return {};
        chunks.push_back(chunk);
        at = chunk.body + chunk.size;
    }
    return chunks;
}

// The text whose first character is at `at`, as a record field points at it: the entry's length
// word sits just before, the terminating zero just after.
inline std::string TextAt(const std::vector<uint8_t>& bytes, uint32_t at) {
    uint32_t length = ReadU32(bytes, at - 4);
    if (bytes.at(at + length) != 0) return "<no terminator>";
    return std::string(bytes.begin() + at, bytes.begin() + at + length);
}

// Entry `index` of the STRG chunk, found the way the loader does: count, then offsets.
inline std::string StringEntry(const std::vector<uint8_t>& bytes, const ChunkView& strg, uint32_t index) {
    if (index >= ReadU32(bytes, strg.body)) return "<out of range>";
    return TextAt(bytes, ReadU32(bytes, strg.body + 4 + 4 * index) + 4);
}
