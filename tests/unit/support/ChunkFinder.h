// The view of one chunk in a data file built by gamepack ("FORM", its size, then {tag, size,
// body} records), for handing that chunk to its loader through a DataReader. A tag the file does
// not hold gives an empty view.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vm/DataReader.h"

inline ChunkView FindChunk(const std::vector<uint8_t>& image, const char* tag) {
    ChunkView chunk{};
    for (uint32_t at = 8; at + 8 <= image.size();) {
        uint32_t size;
        std::memcpy(&size, &image[at + 4], 4);
        if (std::memcmp(&image[at], tag, 4) == 0) {
            std::memcpy(chunk.tag, tag, 4);
            chunk.bodyOffset = at + 8;
            chunk.size = size;
        }
        at += 8 + size;
    }
    return chunk;
}
