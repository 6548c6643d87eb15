// Writer of the sprites chunk ("SPRT") and its description block. Each sprite is written in the
// classic layout (frame count at offset 56) or the extended one (-1 there, then layout version,
// kind, and in newer-format games speed, speed type, sequence and nine-slice offsets), followed
// by its frame list, its packed collision masks and, after the record, one texture page item per
// frame and the nine-slice words. Masks are given as text rows, '#' solid and '.' empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <map>

#include "gamepack/FormWriter.h"
#include "gamepack/SequenceChunk.h"
#include "gamepack/VectorSprite.h"
#include "gamepack/Text.h"

namespace gamepack {

struct NineSliceDescription {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int32_t tileModes[5] = {};  // left, top, right, bottom edges, centre
};

// The skeleton block of a skeletal sprite: its JSON and atlas texts (written scrambled) and its
// page images (encoded files with their pixel size). Layout versions 0 and 1 hold one image with
// its size in the block head; later versions a page count and one record per page.
struct SkeletonDescription {
    uint32_t version = 2;
    std::vector<uint8_t> json, atlas;
    struct Page {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<Page> pages;
};

struct SpriteRecord {
    bool hole = false;  // an entry whose offset is 0
    std::string name;
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t bboxMode = 0;
    int32_t collisionKind = 0;  // 0 box, 1 precise, 2 rotated rectangle
    bool transparent = true, smooth = false, preload = true;
    int32_t frames = 1;
    bool extended = false;        // the extended layout
    int32_t layoutVersion = 1;    // extended layout only
    bool countInList = false;     // classic layout in a newer game: 0 at offset 56, the count in the list
    bool pageItems = true;        // false: every frame's item offset is 0
    std::vector<uint32_t> pages;  // when given: frame f points at item pages[f] of the "TPAG" list
    float speed = 30.0f;
    int32_t speedType = 0;
    std::optional<NineSliceDescription> nineSlice;  // extended layout version 3 and later
    std::vector<std::string> maskRows;  // height rows per mask
    // Masks already packed (whole masks of height rows of ceil(width / 8) bytes), written after
    // those of maskRows: large generated files need not spell every pixel as text.
    std::vector<uint8_t> packedMasks;
    // A skeletal sprite (kind 2, extended layout): the block stands where the frames would.
    std::optional<SkeletonDescription> skeleton;
    // A vector sprite (extended layout, kind 1): its data and, for data version 8 and later, the
    // "TPAG" item index of each of its texture pages (-1: offset 0).
    std::optional<VectorSprite> vector;
    std::vector<int32_t> vectorPages;
    // An embedded sequence (newer games, extended layout version 2 and later), written after the
    // sprite's data.
    std::optional<SequenceRecord> sequence;
};

// `newerFormat`: the game's header marks the newer format (its major version above 1), which
// decides the extended layout's fields and where the bitmap frame count stands.
void WriteSpriteChunk(FormWriter& form, const std::vector<SpriteRecord>& sprites, bool newerFormat);

// The lines of one "sprites newer|older" block (README). Errors are thrown as Error for the line
// being read; the mask rows are checked at Finish.
class SpritesBlock {
public:
    // Files named by `skeleton` lines are read relative to `base`; `vectors`: the "vector" blocks a
    // sprite's `vector "NAME"` field may name (may be null).
    explicit SpritesBlock(bool newerFormat, std::filesystem::path base = {},
                          const std::map<std::string, VectorSprite>* vectors = nullptr)
        : m_newer(newerFormat), m_base(std::move(base)), m_vectors(vectors) {}
    // The "embedded" blocks a sprite's `sequence "NAME"` field may name (may be null).
    void SetSequences(const std::map<std::string, SequenceRecord>* sequences) { m_sequences = sequences; }
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form);

private:
    const std::map<std::string, SequenceRecord>* m_sequences = nullptr;
    bool m_newer;
    std::filesystem::path m_base;
    const std::map<std::string, VectorSprite>* m_vectors;
    std::vector<SpriteRecord> m_sprites;
};

}  // namespace gamepack
