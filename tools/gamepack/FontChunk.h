// Writer of the fonts chunk ("FONT") and its description block: a count, one record offset per
// font (0 for a hole), and records {name, face name, size (a float from format 17, an integer
// before), bold, italic, packed first/charset/anti-aliasing word, last, texture page item offset,
// x and y scale, ascender offset (format 17 and later), glyph count, glyph offsets}; after each
// record its 22-byte page item and its glyphs {character, x, y, width, height, shift, offset,
// pair count, pairs}. Fields are written as given, so tests can store out-of-order glyphs too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct FontGlyphRecord {
    int32_t ch = 0, x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<std::pair<int32_t, int32_t>> kerning;  // {other character, amount}
};

struct FontRecord {
    bool hole = false;
    std::string name, face;
    float size = 12.0f;
    bool bold = false, italic = false;
    uint32_t first = 32;
    uint32_t charset = 0;    // stored in bits 16-23
    uint32_t antialias = 0;  // stored plus 1 in bits 24-31 when given
    bool antialiasGiven = false;
    int32_t last = 127;
    float xScale = 1.0f, yScale = 1.0f;
    int32_t ascender = 0;
    // The page item's eleven fields; none writes offset 0.
    std::optional<std::vector<int32_t>> page;
    std::vector<FontGlyphRecord> glyphs;
};

// Answers the labels of the page items written, in font order (for a "TPAG" list of them).
std::vector<ByteWriter::Label> WriteFontChunk(FormWriter& form, const std::vector<FontRecord>& fonts,
                                              uint32_t version);

// The lines of one "fonts VERSION [pages]" block (README); Finish writes the chunk and, with
// `pages`, a "TPAG" chunk listing the fonts' page items, so that the player gives them the
// texture ids of their "TXTR" entries.
class FontsBlock {
public:
    FontsBlock(uint32_t version, bool pages) : m_version(version), m_pages(pages) {}
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form);

private:
    uint32_t m_version;
    bool m_pages;
    std::vector<FontRecord> m_fonts;
};

}  // namespace gamepack
