// Writer of the backgrounds chunk ("BGND") and its description block: per background its name,
// three flags, its own texture page item (written after the record, or none) and, in newer-format
// games from tile data version 2 (`page` gives its own item, `pageindex` one of the pages list), the tile-set fields, the frame time and the frame table
// (frames per tile entries per tile: the cell drawn at each animation frame).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct BackgroundRecord {
    bool hole = false;  // an entry whose offset is 0
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    bool pageItem = true;
    int32_t pageIndex = -1;  // 0 or more: the item of the "TPAG" list (the texture chunk binds it)
    // source x, y, w, h, target x, y, w, h, bounding w, h, texture (a TXTR record index)
    uint16_t page[11] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
    int32_t tileVersion = 2;  // below 2: no tile data is read
    int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0, tileCount = 0;
    int64_t frameTime = 0;
    std::vector<uint32_t> frames;  // tileCount x framesPerTile entries
};

// `newerFormat`: the tile-set part follows the record (the player reads it only in such games).
void WriteBackgroundChunk(FormWriter& form, const std::vector<BackgroundRecord>& backgrounds, bool newerFormat);

// The lines of one "backgrounds newer|older" block (README).
class BackgroundsBlock {
public:
    explicit BackgroundsBlock(bool newerFormat) : m_newer(newerFormat) {}
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form);

private:
    bool m_newer;
    std::vector<BackgroundRecord> m_backgrounds;
};

}  // namespace gamepack
