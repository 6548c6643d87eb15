// Fills the background table from a "BGND" chunk that gamepack writes, as a loaded game has it.
// The data file stays alive (page items and frame tables are used in place) until the next fill.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChunkFinder.h"
#include "gamepack/BackgroundChunk.h"
#include "sprites/Background.h"

inline void LoadBackgrounds(const std::vector<gamepack::BackgroundRecord>& records, bool newerFormat) {
    static std::vector<uint8_t> s_image;
    gamepack::FormWriter form;
    gamepack::WriteBackgroundChunk(form, records, newerFormat);
    form.AddStringChunk();
    s_image = form.Finish();
    const ChunkView chunk = FindChunk(s_image, "BGND");
    std::string why;
    ASSERT_TRUE(BGND_Load(s_image.data() + chunk.bodyOffset, chunk.size, s_image.data(), s_image.size(), newerFormat,
                          &why))
        << why;
}

// A background of that size (its page item's bounding size) and name.
inline gamepack::BackgroundRecord BackgroundOfSize(const std::string& name, uint16_t width, uint16_t height) {
    gamepack::BackgroundRecord b;
    b.name = name;
    const uint16_t page[11] = {0, 0, width, height, 0, 0, width, height, width, height, 0};
    for (int i = 0; i < 11; ++i) b.page[i] = page[i];
    return b;
}
